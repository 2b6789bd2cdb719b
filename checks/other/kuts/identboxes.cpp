// The first boxes of a vehicle card: the declaration it belongs to (NGTD),
// the card number (HOMEP), the goods number (NTOV), the identification
// number (1), brand and model (2), vehicle type (3), category (4), seats (5)
// and year of manufacture (6).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/goods/transportdocs.h"
#include "checklib/numbers/chartests.h"
#include "checklib/numbers/vehicles.h"
#include "checks/other/kuts/kuts.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/refs/refcheck.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"

namespace ferian {

namespace {

// "GOD" against the model year of the VIN, the year moved back by whole
// thirty-year cycles of the year code; the model year of a match, 0 when
// the two agree.
int ModelYearMismatch(int modelYear, int year) {
  // With model year 1985, a card year of 2018 goes back one cycle to 1988, three years off, so the
  // result is 1985 + 30 = 2015. A card year of 2016 goes back to 1986, one year off, which is
  // accepted as agreement.
  if (year > 1979) {
    int cycles = 0;
    while (std::abs(modelYear - year) >= 30) {
      year -= 30;
      ++cycles;
    }
    if (std::abs(modelYear - year) == 29) ++cycles;
    const int difference = std::abs(modelYear - year);
    // A difference of 29 is one year off the neighbouring cycle: model year 1985 also stands for
    // 2015, so 2014 agrees with it.
    return difference > 1 && difference != 29 ? modelYear + 30 * cycles : 0;
  }
  // Years up to 1979 are held against the cycle before: model year 1985 stands for 1955 here, give
  // or take one year.
  return std::abs(modelYear - 30 - year) > 1 ? modelYear - 30 : 0;
}

}  // namespace

namespace {

// The text read as a finite number, with "." or "," as the decimal separator.
bool IsNumber(std::string_view text, double& value) {
  // Infinity and not-a-number are refused, so callers can test the range and convert to an
  // integer.
  return TryTextToFloatEitherSeparator(text, value) && std::isfinite(value);
}

}  // namespace

void CheckBoxNGTD(TKutsCheck& check) {
  // A linked card skips these boxes; they are checked only on a card that is not linked.
  if (check.linked) return;
  TRuntime& rt = check.rt;
  Required(check, TReport::Report, "G071");
  Required(check, TReport::Report, "G073");
  // Eight zeros are accepted as a code without a look into the reference.
  if (check.Field("G071") != "00000000") InReference(check, TReport::Report, "G071", "tam.dbf", "CODE");
  if (check.Field("G073").size() != 7) AddError(rt, "G073", 115);
  const std::string& declDate = check.info->DeclDate;
  if (Required(check, TReport::Silent, "G072")) {
    // Both dates are converted before they are compared, so it is the dates that must agree and
    // not their spelling.
    if (DateTextToYmd(check.Field("G072")) != DateTextToYmd(declDate)) AddError(rt, "G072", 335, declDate);
  } else {
    AddError(rt, "G072", 1, declDate);
  }
}

void CheckBoxHOMEP(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  if (!Required(check, TReport::Report, "NUMCARD")) return;
  // A number of the wrong form ends the check: the parts taken below and the search for duplicates
  // rely on the form.
  if (!CheckDtNumber(rt, false, "NUMCARD")) {
    rt.CheckState.ObjectText = "Карточки"_w;
    AddError(rt, "NUMCARD", 32, "00000000/000000/0000000");
    return;
  }
  const std::string numCard = check.Field("NUMCARD");
  // The serial is expected to repeat the goods number only if the setting asks for it and there
  // are as many cards as goods items.
  if (check.linked && rt.GTDSetup.NumByTovar && check.mainInfo &&
      static_cast<int>(check.mainInfo->Goods.size()) == check.cardTable->RecordCount()) {
    const std::vector<std::string> parts = SplitText(numCard, "/");
    const std::string serial = parts.size() > 2 ? parts[2] : std::string();
    // Compared as numbers, so that the serial "0000012" agrees with goods number "12".
    if (TextToFloat(serial) != TextToFloat(check.goodsNo)) {
      std::string padded = check.goodsNo;
      if (padded.size() < 7) padded.insert(0, 7 - padded.size(), '0');
      // The first 16 characters are the 8 and 6 digit parts with both slashes; the goods number,
      // padded to seven digits, takes the place of the serial.
      AddError(rt, "NUMCARD", 454, numCard.substr(0, 16) + padded);
    }
  }
  std::string priorG32;
  if (check.EarlierCardWithSame("NUMCARD", priorG32)) {
    // The goods number of the earlier card goes into ObjectText, which has to be set before the
    // finding is raised.
    rt.CheckState.ObjectText = priorG32;
    AddError(rt, "NUMCARD", 455);
  }
}

void CheckBoxNTOV(TKutsCheck& check) {
  if (!FilledAndNumeric(check, "G32", TNumericMode::IntegerOnly)) return;
  // What remains is a linked card for which no goods item was found.
  if (!check.linked || check.cardGoodsItem) return;
  std::string required = check.HasDeclRow() ? check.DeclField("G32") : std::string();
  // A row number equal to the card's own would offer the value just refused, so the finding goes
  // out without one.
  if (required == check.Field("G32")) required.clear();
  AddError(check.rt, "G32", 211, required);
}

void CheckBox1(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const TCardVehicleKind kind = check.info->VehicleKind;
  if (!Required(check, TReport::Silent, "VIN")) {
    AddError(rt, "Vin", kind == TCardVehicleKind::Machine ? 471 : 468);
    return;
  }
  // A VIN that fails its own check is not searched for duplicates or compared with the year.
  if (!CheckVin(rt, static_cast<TVehicleKind>(kind), "VIN")) return;
  std::string priorG32;
  if (check.EarlierCardWithSame("VIN", priorG32)) {
    rt.CheckState.ObjectText = "идентификационного номера ТС|"_w + priorG32;
    AddError(rt, "VIN", 464);
  }
  // Machines get 0, which the test for 1979 below turns away, so their VIN is not held against the
  // year.
  const int modelYear = kind == TCardVehicleKind::Machine ? 0 : GetVinModelYear(check.Field("VIN"));
  double year = 0;
  // The year is tested silently, as box 6 reports on it. Fractions and sizes beyond a million are
  // dropped before the conversion to an integer; IsNumber must come before those tests because it
  // sets the year.
  if (!Required(check, TReport::Silent, "GOD") || !Numeric(check, TReport::Silent, "GOD", TNumericMode::AnyNumber) ||
      !IsNumber(check.Field("GOD"), year) || modelYear <= 1979 || year != std::floor(year) || std::fabs(year) > 1e6)
    return;
  // Box 6 makes the same comparison and reports it on the year, with the expected value; here the
  // VIN is marked without one.
  if (ModelYearMismatch(modelYear, static_cast<int>(year)) != 0) AddError(rt, "VIN", 460);
}

void CheckBox2(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  Required(check, TReport::Report, "MODEL");
  if (!check.cardTable) return;
  const std::string code = check.Field("KODMRK");
  if (InReference(check, TReport::Silent, "KODMRK", "AvtoMark.Dbf", "Code") && !code.empty()) {
    // Code 999 is accepted with any brand name.
    if (code == "999") return;
    // The names trimmed: a reference served by the database pads them to the
    // column's width.
    const auto name = [&](const char* column) {
      return Trim(GetRefFieldValue(rt, "AvtoMark.Dbf", {"Code"}, {LiteralKey(code)}, column));
    };
    const std::string carName = name("NAMEMRKCAR");
    const std::string rusName = name("NAMEMRKRUS");
    // The reference's names are compared as a reference row is: "Lada" is
    // its "LADA".
    const std::string cardName = check.Field("NAMEMRKCAR");
    // Either of the reference's two names will do; the setting MrkRus only chooses which one the
    // finding offers.
    if (!SameRefValue(carName, cardName) && !SameRefValue(rusName, cardName))
      AddError(rt, "NAMEMRKCAR", 5, rt.GTDSetup.MrkRus ? rusName : carName);
    return;
  }
  // Without the reference a code that was not found proves nothing, so no finding is raised.
  if (rt.CheckState.RefInfo.RefMissing) return;
  AddError(rt, "KODMRK", code.empty() ? 1 : 4, "999");
}

namespace {

// The vehicle type a vehicle's commodity code allows: the first row whose
// code prefix matches decides.
struct TTypeRule {
  std::vector<std::string_view> Prefixes;
  std::vector<std::string_view> WrongTypes;  // whole types that are wrong
  const char* FirstChars;                    // first characters, as a list
  bool FirstCharsAllowed;                    // the list names the allowed ones
  const char* Expected;
};

// The order matters: 87031 also begins with 8703, so its row has to come first or the passenger
// car row would decide for it.
const TTypeRule kTypeRules[] = {
    {{"8702"}, {"20"}, "0, 7, 8, 9", false, "40"},
    {{"87031", "8711"}, {}, "7", true, "70"},
    {{"8703"}, {"40"}, "0, 7, 8, 9", false, "20"},
    {{"8704"}, {"20", "40"}, "7, 8, 9", false, "09"},
    {{"8716"}, {}, "8, 9", true, "80"},
};

// Whole types are tested before the first character. Under 8703, "40" is wrong as a whole type and
// "09" by its first character, while "21" passes.
bool TypeIsWrong(const TTypeRule& rule, const std::string& type) {
  for (std::string_view wrong : rule.WrongTypes)
    if (type == wrong) return true;
  const bool listed = ListMatch(type.substr(0, 1), rule.FirstChars, BlankCommaSemicolon());
  return rule.FirstCharsAllowed ? !listed : listed;
}

}  // namespace

void CheckBox3(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const bool vehicle = check.info->VehicleKind == TCardVehicleKind::Vehicle;
  if (!Required(check, vehicle ? TReport::Report : TReport::Silent, "TIPTS")) return;
  if (!InReference(check, TReport::Report, "TIPTS", "TipTS.Dbf", "KOD")) return;
  const std::string& type = check.info->VehicleType;
  // Type 99 is accepted for every kind and every commodity code, so this test comes before both
  // rules below.
  if (type == "99") return;
  // Anything that is not a vehicle must have type 99.
  if (!vehicle) {
    AddError(rt, "TIPTS", 461, "99", nullptr, 2);
    return;
  }
  for (const TTypeRule& rule : kTypeRules) {
    if (std::none_of(rule.Prefixes.begin(), rule.Prefixes.end(),
                     [&](std::string_view prefix) { return check.cardCode.starts_with(prefix); }))
      continue;
    if (TypeIsWrong(rule, type)) AddError(rt, "TIPTS", 461, rule.Expected);
    // The first matching row ends the search whether or not it gave a finding; a code outside the
    // table is not restricted.
    return;
  }
}

void CheckBox4(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const std::string_view expected = CategoryOfCode(check.cardCode);
  const bool needed = check.info->VehicleKind == TCardVehicleKind::Vehicle && check.info->VehicleType != "99";
  if (Required(check, TReport::Silent, "KATEGTS")) {
    // When the commodity code gives no expected category, being in the reference is enough.
    if (InReference(check, TReport::Report, "KATEGTS", "TSKAT.Dbf", "KOD") && !expected.empty() &&
        expected != check.info->Category)
      AddError(rt, "KATEGTS", 461, expected);
  } else if (needed) {
    AddError(rt, "KATEGTS", 1, expected);
  }
  // The version is tested first, so that for versions below 5145 the box is not even demanded.
  if (GetEdVersionNumber(rt.EdVersion) >= 5145 && Required(check, needed ? TReport::Report : TReport::Silent, "KATEG3"))
    InReference(check, TReport::Report, "KATEG3", "Kateg3.Dbf", "Kateg");
}

void CheckBox5(TKutsCheck& check) {
  // For category "E" a filled seats box is the finding; for all others an empty one is.
  if (check.info->Category == "E") {
    Empty(check, TReport::Report, "Mest");
    return;
  }
  if (Required(check, TReport::Report, "Mest")) Numeric(check, TReport::Report, "Mest", TNumericMode::IntegerOnly);
}

void CheckBox6(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  if (!FilledAndNumeric(check, "GOD", TNumericMode::IntegerOnly)) return;
  const std::string godText = check.Field("GOD");
  const double godValue = TextToFloat(godText);
  // Keeps the conversion to an integer within its range.
  if (std::fabs(godValue) > 1e6) return;
  const int god = static_cast<int>(godValue);

  double declYearValue = 0;
  // The year of the declaration's date ("DD-MM-YYYY"): its characters 7 to 10.
  const std::string_view declDate = check.info->DeclDate;
  // The length test keeps substr within the text; a date with a two-digit year gives just those
  // two digits.
  const std::string_view declYearText = declDate.size() >= 7 ? declDate.substr(6, 4) : std::string_view();
  if (IsNumber(declYearText, declYearValue) && std::fabs(declYearValue) < 1e6) {
    int declYear = static_cast<int>(declYearValue);
    // Two-digit years: 71 to 99 become 1971 to 1999, and 0 to 70 become 2000 to 2070.
    if (declYear < 100) declYear += declYear > 70 ? 1900 : 2000;
    // One year ahead is allowed: for a declaration of 2020, 2021 passes and 2022 gets 157. The VIN
    // is then not compared, so the year gets one of the two findings at most.
    if (god > declYear + 1) {
      AddError(rt, "GOD", 157, IntToStr(declYear));
    } else if (check.info->VehicleKind != TCardVehicleKind::Machine) {
      const int modelYear = GetVinModelYear(check.Field("VIN"));
      if (modelYear > 1979) {
        const int expected = ModelYearMismatch(modelYear, god);
        if (expected != 0) AddError(rt, "GOD", 460, IntToStr(expected));
      }
    }
  }
  if (check.HasDeclRow()) {
    const std::string rowYear = check.DeclField("Year");
    // Compared as text and apart from the tests above, so 53 can come on top of 157 or 460.
    if (rowYear != godText) AddError(rt, "GOD", 53, rowYear);
  }
}

}  // namespace ferian
