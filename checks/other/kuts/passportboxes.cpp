// The last boxes of a vehicle card: the vehicle passport, electronic or on
// paper (23), and the commodity code with the tariff-code test of vehicles,
// the additional data of self-propelled machines and the card form (D); with
// the mileage and age of the vehicle that the tariff tests read.
#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "checklib/nomenclature/tnved.h"
#include "checklib/numbers/chartests.h"
#include "checklib/numbers/numbercheck.h"
#include "checklib/numbers/vehicles.h"
#include "checks/other/kuts/boxcheck.h"
#include "checks/other/kuts/kuts.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfview.h"
#include "core/dbf/lastfield.h"
#include "core/findings/adderror.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textview.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// A whole number of the text; 0 for any other text.
int WholeNumber(const std::string& text) {
  // No text is no number (a row or card without the box).
  if (text.empty()) return 0;
  // Up to nine digits alone: the number as written (what the number reading gives).
  if (text.size() <= 9 && AllDigits(text)) {
    int value = 0;
    for (const char c : text) value = value * 10 + (c - '0');
    return value;
  }
  if (!IsFloatText(text, TFraction::NotAllowed)) return 0;
  const double value = TextToFloat(text);
  return value > -1e9 && value < 1e9 ? static_cast<int>(value) : 0;
}

// A date after the declaration's date.
bool IsAfter(const std::string& date, const std::string& declDate) {
  return !CompareDateTexts(date, declDate, TDateOrder::LessOrEqual);
}

// The card forms: the letter and the title of each.
struct TCardForm {
  const char* Letter;
  const char* Title;
};
const TCardForm kVehicleForm = {"А"_w, "КАРТОЧКА ТРАНСПОРТНОГО СРЕДСТВА"_w};
const TCardForm kMachineForm = {"С"_w, "КАРТОЧКА САМОХОДНОЙ МАШИНЫ"_w};
const TCardForm kChassisForm = {"Ш"_w, "КАРТОЧКА ШАССИ ТРАНСПОРТНОГО СРЕДСТВА"_w};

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
  // The box's value as the commodity-code check has just read it.
  if (!CheckVehicleAgeCode(rt, true, use, "G33", check.cardCodeAnswer.Code(), check.vehicleCodeLists)) return;
  TVehicleTariffQuery query;
  query.EngineKind = check.Field("TIPDV");
  query.EngineVolume = check.Field("OBDVIG");
  query.AgeYears = use.AgeYears;
  query.MileageKm = use.MileageKm;
  query.VehicleType = check.info->VehicleType;
  query.Mass = check.Field("MaxMass");
  query.EcoClass = check.Field("EKOCLASS");
  query.Seats = check.Field("MEST");
  const TVehicleTariffCodes codes = FindVehicleTariffCode(rt, query);
  if (codes.Codes.empty()) return;
  // The codes' list split only for a finding.
  if (!ListMatch(check.cardCode, codes.Codes, BlankCommaSemicolon())) {
    AddError(rt, "G33", 488, Trim(SplitText(codes.Codes, ",").front()));
  } else if (codes.Count > 2) {
    const std::vector<std::string> list = SplitText(codes.Codes, ",");
    if (list.size() > 1) AddError(rt, "G33", 489, Trim(list[1]));
  }
}

// The year of the declaration date as a whole number (0 for none).
int DeclarationYear(const std::string& declDate) {
  return WholeNumber(DateTextToYmd(declDate).substr(0, 4));
}

// The card's commodity code as the shared read of the box gives it, when it
// is the card field's stored bytes: a text field of the card under check
// whose trimmed bytes are digits alone (plain ASCII without a letter, read as
// stored, upper-cased or not, in either code page). None (null data) for any
// other, read then by the code check itself.
std::string_view StoredCardCode(TKutsCheck& check) {
  const int at = check.FieldNumber(TFieldName("G33"));
  if (at < 0 || !check.OnTestedRecord()) return {};
  const TFieldRec& field = check.cardTable->Fields()[static_cast<std::size_t>(at)];
  const std::string_view record = check.cardTable->CurrentRecordBytes();
  if (field.Type != 'C' || field.Offset >= record.size()) return {};
  const std::size_t length = std::min<std::size_t>(field.Length, record.size() - field.Offset);
  if (length > 255) return {};
  const std::string_view code = TrimmedViewInLine(record.substr(field.Offset, length));
  if (code.empty() || !AllDigits(code)) return {};
  // Noted as the shared read notes the field it reads.
  NoteLastFieldName(check.rt.CheckState.LastField, field.Name);
  return code;
}

// The commodity code check of the card's box, through the answer the check
// keeps.
bool CheckCardCode(TKutsCheck& check, std::string_view date) {
  if (const std::string_view code = StoredCardCode(check); code.data())
    return CheckTnvedCodeOfValue(check.rt, "G33", code, date, 10, true, TMergeFinding::Allowed,
                                 check.cardCodeAnswer);
  return CheckTnvedCode(check.rt, "G33", date, 10, true, TMergeFinding::Allowed, check.cardCodeAnswer);
}

}  // namespace

int GetMileageKUTS(TKutsCheck& check) {
  return WholeNumber(check.HasDeclRow() ? check.DeclField("Probeg") : check.Field("WORK"));
}

int GetVehicleAgeKUTS(TKutsCheck& check, TCardVehicleKind kind) {
  int year = WholeNumber(check.Field("GOD"));
  if (year == 0 && kind != TCardVehicleKind::Machine) year = GetVinModelYear(check.Field("VIN"));
  if (check.declYear < 0) check.declYear = DeclarationYear(check.info->DeclDate);
  const int declYear = check.declYear;
  if (declYear > 0 && year > 1979 && year <= declYear + 1) return year > declYear ? 0 : declYear - year;
  return -1;
}

void CheckBox23(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const std::string& declDate = check.info->DeclDate;
  if (Required(check, TReport::Silent, "EPTS")) {
    const std::string& epts = check.Field("EPTS");
    const auto prior = check.seenEpts.find(check.UpperKey(epts));
    if (prior != check.seenEpts.end()) {
      rt.CheckState.ObjectText.assign("номера ЭПТС|"_w).append(prior->second);
      AddError(rt, "EPTS", 464);
    } else if (epts.size() != 15 || !(AllDigits(epts) || IsFloatText(epts, TFraction::NotAllowed))) {
      // Fifteen digits alone are a whole number; any other text of fifteen
      // characters is read as one.
      AddError(rt, "EPTS", 32);
    }
    Empty(check, TReport::Report, "NUMPTS");
    Empty(check, TReport::Report, "DATPTS");
    return;
  }
  if (Required(check, TReport::Silent, "NUMPTS")) {
    const auto prior = check.seenNumPts.find(check.UpperKey(check.Field("NUMPTS")));
    if (prior != check.seenNumPts.end()) {
      rt.CheckState.ObjectText.assign("номера ПТС|"_w).append(prior->second);
      AddError(rt, "NUMPTS", 464);
    }
    const std::string issued = check.Field("DATPTS");
    if (!issued.empty() && IsAfter(issued, declDate)) AddError(rt, "DATPTS", 157, declDate);
    return;
  }
  AddError(rt, "EPTS", 462);
}

void CheckBoxD(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const TKUTSInfo& info = *check.info;
  if (check.Field("G33") != check.cardCode) {
    AddError(rt, "G33", 53, check.cardCode);
  } else if (CheckCardCode(check, info.DeclDate) && info.VehicleKind == TCardVehicleKind::Vehicle) {
    CheckVehicleTariffCode(check);
  }

  if (info.VehicleKind == TCardVehicleKind::Machine || info.VehicleType == "99") {
    for (const char* field : {"NUMKPER", "NUMMOST"})
      if (!Required(check, TReport::Silent, field)) AddError(rt, field, 1, "ОТСУТСТВУЕТ"_w);
    for (const char* field : {"MAXSPEED", "Width", "Height", "Length"})
      if (Required(check, TReport::Report, field)) Numeric(check, TReport::Report, field, TNumericMode::AnyNumber);
    if (Required(check, TReport::Silent, "WORK"))
      Numeric(check, TReport::Report, "WORK", TNumericMode::AnyNumber);
    else
      AddError(rt, "WORK", 1, {}, nullptr, 2);
  }

  if (!Required(check, TReport::Report, "P_TS")) return;
  const TCardForm& expected = ExpectedForm(info);
  const std::string& form = check.Field("P_TS");
  // The expected letter is a Cyrillic one that the look-alike letters leave
  // as it is: only another text is read with them replaced.
  if (form == expected.Letter) return;
  if (info.VehicleKind != TCardVehicleKind::Chassis &&
      ReplaceLatinLookalikes(form, TLookalikeWords::All) == expected.Letter)
    return;
  AddError(rt, "P_TS", 101, rt.GtProtocolMode ? expected.Title : expected.Letter);
}

}  // namespace ferian
