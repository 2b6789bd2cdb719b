// Boxes 7 to 15 of a vehicle card: engine model and number (7), chassis (8),
// body and cabin (9), colour (10), engine power (11), engine volume (12),
// engine type with the ecological class (13), maximum (14) and unladen (15)
// mass. Power and volume are held against the goods item's supplementary
// quantities and the declaration's vehicle row.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <initializer_list>
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/numbers/chartests.h"
#include "checklib/numbers/vehicles.h"
#include "checks/other/kuts/kuts.h"
#include "core/findings/adderror.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Checks the engine, number, colour and mass boxes of one vehicle card, each CheckBox function
// taking the shared TKutsCheck and raising its findings through AddError. A function first settles
// whether the box applies at all, with category "E" turned away early in boxes 7, 11, 12 and 13,
// then finds the expected value in the goods item or the declaration row, and last compares the
// box with it. In the power and volume checks a zero means that no value is known. The engine type
// and the ecological class are judged by tables of rules, searched from the top. No function keeps
// a result for the next one, but several read the same boxes, so one contradiction can show up
// under two of them.
constexpr const char* kNoNumber = "ОТСУТСТВУЕТ"_w;
constexpr const char* kNotFitted = "НЕ УСТАНОВЛЕНО"_w;

// Units of the supplementary quantities.
constexpr const char* kHorsePower = "251";
constexpr const char* kKilowatt = "214";
constexpr const char* kCubicCm = "111";

// Nothing to round in a zero (a quantity or a box left empty).
double Round(int decimals, double value) {
  return value == 0 ? value : RoundValue(TRoundMode::HalfUp, decimals, value);
}

// The value as a finding shows it: half up, trailing zeros kept.
std::string RoundedText(int decimals, double value) {
  return FormatRounded(decimals, TRoundMode::HalfUp, TTrailingZeros::Keep, value);
}

bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
  for (std::string_view prefix : prefixes)
    if (text.starts_with(prefix)) return true;
  return false;
}

// The value in the list of codes (ListMatch).
bool InList(std::string_view value, std::string_view list) {
  // An empty value is in no list; ListMatch is not asked about it.
  return !value.empty() && ListMatch(value, list, BlankCommaSemicolon());
}

// The two numbers alike when rounded half up to the decimals.
bool SameRounded(int decimals, double a, double b) { return Round(decimals, a) == Round(decimals, b); }

// A filled value that is a number, fractions allowed; without findings.
bool IsNumberBox(TKutsCheck& check, std::string_view box) {
  return Required(check, TReport::Silent, box) && Numeric(check, TReport::Silent, box, TNumericMode::AnyNumber);
}

// The goods item's first supplementary quantity in the unit, else its second.
double QuantityInUnit(const TGtdTovar& goods, std::string_view unit) {
  // The first unit that matches decides, even when its quantity is 0; the second is then not
  // looked at. Callers take a result of 0 as "nothing declared".
  if (goods.AddUnit == unit) return goods.AddQty;
  if (goods.Unit2 == unit) return goods.Qty2;
  return 0;
}

bool IsTrailer(const TKutsCheck& check) { return check.info->Category == "E"; }

// The words that stand for a missing number, misspelt: 1 for "ОТСУТСТВУЕТ",
// 2 for "НЕ УСТАНОВЛЕНО"; other values are left alone. The value is the
// box's text.
void ReportMisspeltNoNumber(TKutsCheck& check, std::string_view box, std::string_view value, int code,
                            bool ordinaryToo) {
  // Word 3 is reported just where the caller sets ordinaryToo, which box 7 does for trailers; the
  // chassis, body and cabin checks pass false.
  const int word = ClassifyNoNumberWord(value);
  if (word == 1 || (ordinaryToo && word == 3)) AddError(check.rt, box, code, kNoNumber, nullptr, 2);
  if (word == 2) AddError(check.rt, box, code, kNotFitted, nullptr, 2);
}

// Chassis, body and cabin numbers against the declaration's vehicle row.
void CheckNumberAgainstRow(TKutsCheck& check, std::string_view field, std::string_view rowField) {
  TRuntime& rt = check.rt;
  // An empty expected number switches the comparison off and also decides which finding an empty
  // box gets below.
  const std::string expected = check.DeclField(rowField);
  if (Required(check, TReport::Silent, field)) {
    const std::string value = check.Field(field);
    ReportMisspeltNoNumber(check, field, value, 471, false);
    // An exact comparison of texts. It does not depend on the spelling check above, so one box can
    // get both findings.
    if (!expected.empty() && expected != value) AddError(rt, field, 53, expected);
  } else if (!expected.empty()) {
    AddError(rt, field, 1, expected);
  } else {
    // Neither the card nor the row has a number: the finding offers the word for a missing number
    // instead of a value.
    AddError(rt, field, 0, kNoNumber);
  }
}

}  // namespace

void CheckBox7(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  // A trailer's engine boxes may stay empty. What they hold is only tested for the words that
  // stand for a missing number, and the comparison with the row is left out.
  if (IsTrailer(check)) {
    for (const char* field : {"MODDVIG", "NUMDVIG"})
      if (Required(check, TReport::Silent, field)) ReportMisspeltNoNumber(check, field, check.Field(field), 463, true);
    return;
  }
  Required(check, TReport::Report, "MODDVIG", 0);
  // A chassis must have its engine number box filled, but the number is not held against the
  // declaration row.
  if (check.info->VehicleKind == TCardVehicleKind::Chassis) {
    Required(check, TReport::Report, "NUMDVIG", 0);
    return;
  }
  if (!Required(check, TReport::Report, "NUMDVIG")) return;
  const std::string rowEngine = check.DeclField("NDV");
  // The row's number counts only when there is a row and the number in it is filled; otherwise any
  // filled number passes.
  if (check.HasDeclRow() && !rowEngine.empty() && rowEngine != check.Field("NUMDVIG"))
    AddError(rt, "NUMDVIG", 53, rowEngine);
}

void CheckBox8(TKutsCheck& check) { CheckNumberAgainstRow(check, "SHASSI", "NSH"); }

void CheckBox9(TKutsCheck& check) {
  CheckNumberAgainstRow(check, "KUZOV", "NKUZ");
  CheckNumberAgainstRow(check, "KABINA", "KABINA");
}

void CheckBox10(TKutsCheck& check) {
  // The colour is optional: an empty box gives no finding, a filled one must be in the reference.
  if (Required(check, TReport::Silent, "ZVET")) InReference(check, TReport::Report, "ZVET", "Zvet.dbf", "Kod");
}

// Works in three steps: find the declared power, or take the card's own when none is declared;
// compare each box with its declared figure; then convert one unit into the other and test the
// second box against the result. Horsepower leads whenever it is known, kilowatts otherwise.
void CheckBox11(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const TGTDSetup& setup = rt.GTDSetup;
  const int hpDecimals = setup.PowerFormat, kwDecimals = setup.PowerFormat2;
  // (The settings reader never leaves kvt2 at 0; a fixture may.)
  const double kvt2 = TextToFloat(setup.kvt2) == 0 ? 1.35962 : TextToFloat(setup.kvt2);

  double horsePower = 0, kilowatts = 0;
  if (const TGtdTovar* goods = check.cardGoodsItem) {
    // Several vehicles of the item: the vehicle row's power stands for the
    // item's quantity in the unit of the setting AvtoKvt.
    const bool rowPower =
        goods->CarCount != 1 && std::string_view(goods->TnvedCode).substr(0, 4) != "8716" && check.HasDeclRow();
    const double power = rowPower ? TextToFloat(check.DeclField("Prim")) : 0;
    // When the row's power is used, it goes to exactly one of the two units: horsepower with
    // AvtoKvt off, kilowatts with it on. The other unit still comes from the goods item's
    // quantities.
    horsePower = Round(hpDecimals, rowPower && !setup.AvtoKvt ? power : QuantityInUnit(*goods, kHorsePower));
    kilowatts = Round(kwDecimals, rowPower && setup.AvtoKvt ? power : QuantityInUnit(*goods, kKilowatt));
  }

  const bool hpFilled = Required(check, TReport::Silent, "PowerLs");
  const bool kwFilled = Required(check, TReport::Silent, "PowerKW");
  // With nothing declared and nothing filled there is nothing to compare. Both boxes are then
  // demanded, but just for a vehicle that is not a trailer.
  if (!hpFilled && !kwFilled && horsePower == 0 && kilowatts == 0) {
    if (check.info->VehicleKind == TCardVehicleKind::Vehicle && !IsTrailer(check)) {
      Required(check, TReport::Report, "PowerLs");
      Required(check, TReport::Report, "PowerKW");
    }
    return;
  }
  const double hpBox = TextToFloat(check.Field("PowerLs"));
  const double kwBox = TextToFloat(check.Field("PowerKw"));
  // Without declared power the card's own figure becomes the base, horsepower first and kilowatts
  // if that box holds no number. The comparison with the declared figure then agrees by itself,
  // and the conversion below tests the two boxes against each other.
  if (horsePower == 0 && kilowatts == 0) {
    if (IsNumberBox(check, "PowerLs"))
      horsePower = Round(hpDecimals, hpBox);
    else if (IsNumberBox(check, "PowerKw"))
      kilowatts = Round(kwDecimals, kwBox);
  }
  // Filled power boxes are findings on a trailer, whatever the goods item declares; the return
  // keeps the comparisons from adding more.
  if (IsTrailer(check)) {
    if (hpFilled) AddError(rt, "PowerLs", 463);
    if (kwFilled) AddError(rt, "PowerKw", 463);
    return;
  }
  // Both sides are rounded to the set decimals first: with one decimal, 150.04 declared and 150 in
  // the box agree.
  if (horsePower != 0 && !SameRounded(hpDecimals, horsePower, hpBox))
    AddError(rt, "PowerLs", 53, RoundedText(hpDecimals, horsePower));
  // If the goods item declares both units, the kilowatt box is held against its own quantity here
  // and against the converted horsepower below, so it can get both 53 and 101.
  if (kilowatts != 0 && !SameRounded(kwDecimals, kilowatts, kwBox))
    AddError(rt, "PowerKW", 53, RoundedText(kwDecimals, kilowatts));

  if (horsePower != 0) {
    // kvt2 is the horsepower in one kilowatt: with 1.35962, 100 hp gives 73.55 kW at two decimals.
    const double derived = horsePower / kvt2;
    const std::string text = RoundedText(kwDecimals, derived);
    // Empty, not a number, wrong number: the branches are tried in this order, so the conversion
    // gives at most one finding, and that finding carries the converted value.
    if (!kwFilled)
      AddError(rt, "PowerKw", 1, text);
    else if (!Numeric(check, TReport::Silent, "PowerKw", TNumericMode::AnyNumber))
      AddError(rt, "PowerKw", 8, text);
    else if (!SameRounded(kwDecimals, derived, kwBox))
      AddError(rt, "PowerKw", 101, text);
  } else if (kilowatts != 0) {
    // The same conversion the other way: with 1.35962, 100 kW gives 135.96 hp at two decimals.
    const double derived = kvt2 * kilowatts;
    const std::string text = RoundedText(hpDecimals, derived);
    if (!hpFilled)
      AddError(rt, "PowerLs", 1, text);
    else if (!Numeric(check, TReport::Silent, "PowerLS", TNumericMode::AnyNumber))
      AddError(rt, "PowerLs", 8, text);
    else if (!SameRounded(hpDecimals, derived, hpBox))
      AddError(rt, "Powerls", 101, text);
  }
}

void CheckBox12(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const int volumeDecimals = rt.GTDSetup.VolumeFormat;
  // These prefixes are the same as in the kEngineRules row that requires type 4, so the two lists
  // have to change together. An engine volume is a finding for such codes and for trailers.
  if (IsTrailer(check) || StartsWithAny(check.cardCode, {"8703901", "87038", "870911", "842710"})) {
    if (Required(check, TReport::Silent, "OBDVIG")) AddError(rt, "OBDVIG", 463);
    return;
  }
  double volume = 0;
  if (const TGtdTovar* goods = check.cardGoodsItem) {
    // Several vehicles of the item: the vehicle row's volume.
    volume = goods->CarCount != 1 && check.HasDeclRow()
                 ? Round(volumeDecimals, TextToFloat(check.DeclField("Obem")))
                 : Round(volumeDecimals, QuantityInUnit(*goods, kCubicCm));
  }
  // Types 1 and 2 make an empty volume box a finding; for other types, or an empty type, it may
  // stay empty.
  const bool petrolOrDiesel = InList(check.Field("TIPDV"), "1,2");
  if (volume != 0) {
    const std::string text = RoundedText(volumeDecimals, volume);
    if (!Required(check, TReport::Silent, "OBDVIG")) {
      if (petrolOrDiesel) AddError(rt, "OBDVIG", 1, text);
    } else if (!Numeric(check, TReport::Silent, "OBDVIG", TNumericMode::AnyNumber)) {
      // Text that is no number is reported here, before the comparison below would convert it.
      AddError(rt, "OBDVIG", 8, text);
    } else if (RoundedText(volumeDecimals, TextToFloat(check.Field("OBDVIG"))) != text) {
      // The rounded texts are compared, both made with the same decimals: with none, a declared
      // 1998.4 and a box of 1998 are both "1998".
      AddError(rt, "OBDVIG", 53, text);
    }
    return;
  }
  const TCardVehicleKind kind = check.info->VehicleKind;
  // No volume is declared from here on. Kinds other than a vehicle or a chassis go on only when
  // the card has an engine number.
  if (kind != TCardVehicleKind::Vehicle && kind != TCardVehicleKind::Chassis &&
      !Required(check, TReport::Silent, "NUMDVIG"))
    return;
  if (Required(check, petrolOrDiesel ? TReport::Report : TReport::Silent, "OBDVIG"))
    Numeric(check, TReport::Report, "OBDVIG", TNumericMode::AnyNumber);
}

namespace {

// The engine type that a commodity code requires: the first row that
// matches decides.
struct TEngineRule {
  std::initializer_list<std::string_view> Prefixes;
  const char* Allowed;    // the types allowed, as a list
  const char* Expected;   // the required value of the finding
  const char* NotPrefix;  // a prefix that takes the code out of the row
};

// No prefix here begins another row's prefix, so the order does not matter at present; an
// overlapping row would have to stand before the more general one. Codes that match no row are not
// restricted.
const TEngineRule kEngineRules[] = {
    {{"87032", "87043", "8702901", "8702903"}, "1", "1", nullptr},
    {{"87021", "87033", "87042", "8704101"}, "2", "2", nullptr},
    {{"8703901", "87038", "870911", "842710"}, "4", "4", nullptr},
    {{"8711"}, "1,2", "1", "87119"},
};

void CheckEngineType(TKutsCheck& check, const std::string& engineType) {
  for (const TEngineRule& rule : kEngineRules) {
    if (!StartsWithAny(check.cardCode, rule.Prefixes)) continue;
    // A code with the excluded prefix goes on to later rows: 87119 leaves the 8711 row and, as
    // that is the last one, ends without a finding.
    if (rule.NotPrefix && check.cardCode.starts_with(rule.NotPrefix)) continue;
    if (!InList(engineType, rule.Allowed)) AddError(check.rt, "TIPDV", 461, rule.Expected);
    return;
  }
}

// The rules of the ecological class, the first that holds decides.
enum class TMassRule : std::uint8_t { Any, UpTo3500, Above3500 };

// One condition set under which an ecological class is too low. A row holds when the class is
// below MinClass and all its other conditions are met; holding means a finding.
struct TEcoRule {
  // Gets the mass too, as some categories count only above 3500 whatever the row's Mass says.
  bool (*Category)(const std::string& category, double mass);
  const char* EngineTypes;  // none: any
  TMassRule Mass;
  int MinClass;
  bool From2018;
};

bool AnyCategory(const std::string&, double) { return true; }
bool IsM1(const std::string& category, double) { return category == "M1"; }
bool LightCategories(const std::string& category, double) { return InList(category, "M1G,M2,M3,N1,N2"); }
bool HeavyCategories(const std::string& category, double) {
  // The first letter takes in N1, N2 and N3 as well as N2G and N3G.
  return InList(category, "M1G,M2,M3") || category.substr(0, 1) == "N";
}
bool OffRoadHeavy(const std::string& category, double mass) {
  // M1G has to be above 3500 here; the other off-road categories match at any mass.
  return (category == "M1G" && mass > 3500) || InList(category, "M2G,M3G,N2G,N3G");
}
bool PetrolHeavy(const std::string& category, double mass) {
  return (category == "M1" && mass > 3500) || InList(category, "M2,M3,N1,N2");
}

// Every row leads to the same finding 465, so the table works as one "or". For example, N1 of type
// 2 at 2000 kg with class 4 passes the second row, but the third catches it from 2018 on. Class 5
// passes all the rows, and the last one catches any class below 3.
const TEcoRule kEcoRules[] = {
    {IsM1, "2,3", TMassRule::Any, 5, false},
    {LightCategories, "2,3", TMassRule::UpTo3500, 4, false},
    {AnyCategory, nullptr, TMassRule::Any, 5, true},
    {HeavyCategories, "2,3", TMassRule::Above3500, 4, false},
    {OffRoadHeavy, "2", TMassRule::Any, 4, false},
    {PetrolHeavy, "1", TMassRule::Any, 4, false},
    {AnyCategory, nullptr, TMassRule::Any, 3, false},
};

bool EcoRuleHolds(const TEcoRule& rule, const std::string& category, const std::string& engineType, double mass,
                  int eco, bool from2018) {
  if (eco >= rule.MinClass) return false;
  if (!rule.Category(category, mass)) return false;
  if (rule.EngineTypes && !InList(engineType, rule.EngineTypes)) return false;
  // Exactly 3500 belongs to UpTo3500, so the two mass rules never both hold.
  if (rule.Mass == TMassRule::UpTo3500 && mass > 3500) return false;
  if (rule.Mass == TMassRule::Above3500 && mass <= 3500) return false;
  return !rule.From2018 || from2018;
}

}  // namespace

void CheckBox13(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const TKUTSInfo& info = *check.info;
  if (IsTrailer(check)) {
    if (Required(check, TReport::Silent, "TIPDV")) AddError(rt, "TIPDV", 463);
    if (Required(check, TReport::Silent, "EKOCLASS")) AddError(rt, "EKOCLASS", 463);
    return;
  }
  const TCardVehicleKind kind = info.VehicleKind;
  if (kind != TCardVehicleKind::Vehicle && kind != TCardVehicleKind::Chassis &&
      !Required(check, TReport::Silent, "NUMDVIG"))
    return;
  const std::string engineType = check.Field("TIPDV");
  // The type is held against the commodity code only once it is filled and found in the reference,
  // so an unknown type gets no second finding from the table.
  if (Required(check, TReport::Report, "TIPDV") && InReference(check, TReport::Report, "TIPDV", "Tipdv.dbf", "kod"))
    CheckEngineType(check, engineType);
  // Type 4 must leave the class empty, and the class rules below are not reached.
  if (engineType == "4") {
    Empty(check, TReport::Report, "EKOCLASS", 463);
    return;
  }
  // The class is demanded for a vehicle of category B, C or D whose type is not 99. Elsewhere it
  // may stay empty, though a filled one must still be a whole number.
  const bool needed = kind == TCardVehicleKind::Vehicle && InList(info.Category, "B,C,D") && info.VehicleType != "99";
  if (Required(check, needed ? TReport::Report : TReport::Silent, "EKOCLASS"))
    Numeric(check, TReport::Report, "EKOCLASS", TNumericMode::IntegerOnly);
  if (kind != TCardVehicleKind::Vehicle) return;

  // A class that reads as 0 is below every MinClass, so the last row of kEcoRules gives 465 even
  // if no earlier one holds.
  const int eco = static_cast<int>(TextToFloat(check.Field("EKOCLASS")));
  auto link = std::make_unique<TOrder>(TOrder{
      "11sr0877", "",
      "Решение 877 от 09.12.11 (Техрегламент "_w "\"О безопасности колесных транспортных средств\")"_w});
  const TGTDSetup& setup = rt.GTDSetup;
  const double mass = TextToFloat(check.Field("MaxMass"));
  TVehicleFigures figures;
  figures.MassKg = mass;
  // Rounded to the set decimals and then cut to a whole number: 149.6 becomes 150 with no decimals
  // set, but 149 with one.
  figures.PowerHp = static_cast<int>(Round(setup.PowerFormat, TextToFloat(check.Field("PowerLs"))));
  figures.EngineVolume = static_cast<int>(Round(setup.VolumeFormat, TextToFloat(check.Field("OBDVIG"))));
  // This category (M1, N2 and so on) is worked out from the code and the figures; it is not the
  // letter in info.Category that was used above.
  const std::string category = GetVehicleCategory(check.cardCode, static_cast<TVehicleKind>(kind), figures);
  // ObjectText is shared between checks; clearing it keeps a text set for an earlier finding from
  // still being there when 465 is raised.
  rt.CheckState.ObjectText.clear();
  const bool from2018 = CompareDateTexts(info.DeclDate, "01-01-2018", TDateOrder::GreaterOrEqual);
  for (const TEcoRule& rule : kEcoRules) {
    if (!EcoRuleHolds(rule, category, engineType, mass, eco, from2018)) continue;
    // The finding takes over the link, which is empty afterwards, so the loop has to end here.
    AddError(rt, "EKOCLASS", 465, {}, std::move(link));
    return;
  }
}

void CheckBox14(TKutsCheck& check) {
  // Here a trailer is told by its commodity code, not by category "E" as in the engine boxes.
  const bool trailer = check.cardCode.starts_with("8716");
  if (!Required(check, trailer ? TReport::Report : TReport::Silent, "MaxMass")) return;
  if (!Numeric(check, TReport::Report, "MaxMass", TNumericMode::AnyNumber)) return;
  const double minMass = TextToFloat(check.Field("MinMass"));
  // An unladen mass of 0 means there is nothing to compare, and equal masses pass. With 1500
  // maximum and 1600 unladen, this box gets 480 and box 15 gets 466.
  if (minMass != 0 && TextToFloat(check.Field("MaxMass")) < minMass) AddError(check.rt, "MaxMass", 480);
}

void CheckBox15(TKutsCheck& check) {
  // An unladen mass that is not given as a number is above no maximum mass.
  if (!FilledAndNumeric(check, "MinMass", TNumericMode::AnyNumber)) return;
  const double maxMass = TextToFloat(check.Field("MaxMass"));
  // The mirror of the test in box 14; a maximum mass of 0 counts as not given.
  if (maxMass != 0 && maxMass < TextToFloat(check.Field("MinMass"))) AddError(check.rt, "MinMass", 466);
}

}  // namespace ferian
