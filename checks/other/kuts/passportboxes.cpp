// The last boxes of a vehicle card: the vehicle passport, electronic or on
// paper (23), and the commodity code with the tariff-code test of vehicles,
// the additional data of self-propelled machines and the card form (D); with
// the mileage and age of the vehicle that the tariff tests read.
#include <string>
#include <string_view>
#include <vector>

#include "checklib/nomenclature/tnved.h"
#include "checklib/numbers/chartests.h"
#include "checklib/numbers/vehicles.h"
#include "checks/other/kuts/kuts.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// A whole number of the text; 0 for any other text.
int WholeNumber(const std::string& text) {
  if (text.empty() || !IsFloatText(text, TFraction::NotAllowed)) return 0;
  const double value = TextToFloat(text);
  // The bounds are tested before the cast because converting a double outside the range of int is
  // undefined. A text of 2500000000 therefore gives 0, the same as an empty text, and callers
  // cannot tell either from a real zero.
  return value > -1e9 && value < 1e9 ? static_cast<int>(value) : 0;
}

// The card forms: the letter and the title of each.
struct TCardForm {
  const char* Letter;
  const char* Title;
};
const TCardForm kVehicleForm = {"А"_w, "КАРТОЧКА ТРАНСПОРТНОГО СРЕДСТВА"_w};
const TCardForm kMachineForm = {"С"_w, "КАРТОЧКА САМОХОДНОЙ МАШИНЫ"_w};
const TCardForm kChassisForm = {"Ш"_w, "КАРТОЧКА ШАССИ ТРАНСПОРТНОГО СРЕДСТВА"_w};

// The kind decides the form, except that a Vehicle of type "99" takes the machine form. A kind of
// None also falls to the machine form through the default.
const TCardForm& ExpectedForm(const TKUTSInfo& info) {
  switch (info.VehicleKind) {
    case TCardVehicleKind::Vehicle: return info.VehicleType == "99" ? kMachineForm : kVehicleForm;
    case TCardVehicleKind::Chassis: return kChassisForm;
    default: return kMachineForm;
  }
}

// The tariff-code test of a vehicle: the codes of the vehicle tariff table
// that fit the card against the card's code.
void CheckVehicleTariffCode(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const TCardVehicleKind kind = check.info->VehicleKind;
  TVehicleUse use;
  use.MileageKm = GetMileageKUTS(check);
  use.AgeYears = GetVehicleAgeKUTS(check, kind);
  // The age code test works on the same mileage and age as the tariff query below; when it returns
  // false, the table is not searched.
  if (!CheckVehicleAgeCode(rt, true, use, "G33")) return;
  TVehicleTariffQuery query;
  const std::string engineKind = check.Field("TIPDV"), engineVolume = check.Field("OBDVIG");
  const std::string mass = check.Field("MaxMass"), ecoClass = check.Field("EKOCLASS"), seats = check.Field("MEST");
  query.EngineKind = engineKind;
  query.EngineVolume = engineVolume;
  query.AgeYears = use.AgeYears;
  query.MileageKm = use.MileageKm;
  query.VehicleType = check.info->VehicleType;
  query.Mass = mass;
  query.EcoClass = ecoClass;
  query.Seats = seats;
  const TVehicleTariffCodes codes = FindVehicleTariffCode(rt, query);
  // With no code found in the table there is nothing to hold the card's code against, so no
  // finding is made.
  if (codes.Codes.empty()) return;
  // The codes' list split only for a finding.
  if (!ListMatch(check.cardCode, codes.Codes, BlankCommaSemicolon())) {
    AddError(rt, "G33", 488, Trim(SplitText(codes.Codes, ",").front()));
  } else if (codes.Count > 2) {
    // The card's code is in the list here. Count is a separate value from the size of the split
    // list, so the size is tested before the second code is read.
    const std::vector<std::string> list = SplitText(codes.Codes, ",");
    if (list.size() > 1) AddError(rt, "G33", 489, Trim(list[1]));
  }
}

}  // namespace

int GetMileageKUTS(TKutsCheck& check) {
  // A declaration row takes precedence even when its Probeg is blank: the result is then 0, and
  // WORK is not consulted.
  return WholeNumber(check.HasDeclRow() ? check.DeclField("Probeg") : check.Field("WORK"));
}

// For a declaration of 2024, a GOD of 2020 gives 4, 2025 gives 0, and both 2026 and 1979 give -1.
int GetVehicleAgeKUTS(TKutsCheck& check, TCardVehicleKind kind) {
  int year = WholeNumber(check.Field("GOD"));
  // The VIN stands in only when GOD yields 0. A filled but too early year such as 1975 stays as it
  // is and ends in -1.
  if (year == 0 && kind != TCardVehicleKind::Machine) year = GetVinModelYear(check.Field("VIN"));
  const int declYear = WholeNumber(DateTextToYmd(check.info->DeclDate).substr(0, 4));
  if (declYear > 0 && year > 1979 && year <= declYear + 1) return year > declYear ? 0 : declYear - year;
  return -1;
}

void CheckBox23(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const std::string& declDate = check.info->DeclDate;
  std::string priorG32;
  if (Required(check, TReport::Silent, "EPTS")) {
    const std::string epts = check.Field("EPTS");
    // The repeat test comes before the form test, so a repeated number gets 464 alone, even if it
    // is also malformed.
    if (check.EarlierCardWithSame("EPTS", priorG32)) {
      rt.CheckState.ObjectText = "номера ЭПТС|"_w + priorG32;
      AddError(rt, "EPTS", 464);
    } else if (epts.size() != 15 || !IsFloatText(epts, TFraction::NotAllowed)) {
      AddError(rt, "EPTS", 32);
    }
    Empty(check, TReport::Report, "NUMPTS");
    Empty(check, TReport::Report, "DATPTS");
    return;
  }
  if (Required(check, TReport::Silent, "NUMPTS")) {
    if (check.EarlierCardWithSame("NUMPTS", priorG32)) {
      rt.CheckState.ObjectText = "номера ПТС|"_w + priorG32;
      AddError(rt, "NUMPTS", 464);
    }
    // A blank DATPTS passes without a finding, and a passport issued on the declaration date
    // itself is accepted.
    const std::string issued = check.Field("DATPTS");
    if (!issued.empty() && !CompareDateTexts(issued, declDate, TDateOrder::LessOrEqual))
      AddError(rt, "DATPTS", 157, declDate);
    return;
  }
  AddError(rt, "EPTS", 462);
}

void CheckBoxD(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const TKUTSInfo& info = *check.info;
  // A code that differs from the expected one gets this finding alone; the nomenclature and tariff
  // tests run only on a matching code.
  if (check.Field("G33") != check.cardCode) {
    AddError(rt, "G33", 53, check.cardCode);
  } else if (CheckTnvedCode(rt, BoxKey("G33"), info.DeclDate, nullptr, 10, true, TMergeFinding::Allowed) &&
             info.VehicleKind == TCardVehicleKind::Vehicle) {
    CheckVehicleTariffCode(check);
  }

  // Type "99" is included here to agree with ExpectedForm, which asks such a vehicle for the
  // machine form.
  if (info.VehicleKind == TCardVehicleKind::Machine || info.VehicleType == "99") {
    for (const char* field : {"NUMKPER", "NUMMOST"})
      if (!Required(check, TReport::Silent, field)) AddError(rt, field, 1, "ОТСУТСТВУЕТ"_w);
    // Numeric runs only on a filled box, so an empty one gets a single finding.
    for (const char* field : {"MAXSPEED", "Width", "Height", "Length"})
      if (Required(check, TReport::Report, field)) Numeric(check, TReport::Report, field, TNumericMode::AnyNumber);
    if (Required(check, TReport::Silent, "WORK"))
      Numeric(check, TReport::Report, "WORK", TNumericMode::AnyNumber);
    else
      AddError(rt, "WORK", 1, {}, nullptr, 2);
  }

  if (!Required(check, TReport::Report, "P_TS")) return;
  const TCardForm& expected = ExpectedForm(info);
  std::string form = check.Field("P_TS");
  // A Latin A or C typed for the Cyrillic letter is accepted this way. The chassis letter Ш has no
  // Latin lookalike, so that form is compared as entered.
  if (info.VehicleKind != TCardVehicleKind::Chassis) form = ReplaceLatinLookalikes(form, TLookalikeWords::All);
  if (form == expected.Letter) return;
  AddError(rt, "P_TS", 101, rt.GtProtocolMode ? expected.Title : expected.Letter);
}

}  // namespace ferian
