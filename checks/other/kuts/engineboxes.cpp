// Boxes 7 to 15 of a vehicle card: engine model and number (7), chassis (8),
// body and cabin (9), colour (10), engine power (11), engine volume (12),
// engine type with the ecological class (13), maximum (14) and unladen (15)
// mass. Power and volume are held against the goods item's supplementary
// quantities and the declaration's vehicle row.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/numbers/chartests.h"
#include "checklib/numbers/vehicles.h"
#include "checks/other/kuts/boxcheck.h"
#include "checks/other/kuts/fewwords.h"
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

}  // namespace

bool RoundsTo(int decimals, double value, double rounded) {
  // A value and a rounded number above 0, below 10^9 units of the last
  // decimal kept: the rounding takes the value's first 15 significant
  // digits (within 10^-6 units of the value), cuts them after the decimals
  // and goes up when the first digit cut is 5 or more (a 4 only when nines
  // follow, or far to the right). Where the value lies below the rounded
  // number by less than half a unit, that digit is 5 or more; above it by
  // less than 0.4 units, 3 or less: the rounding gives the rounded number.
  // Half a unit above it or more, or 0.6 units below it or more, it gives
  // another. The rounded number must be the nearest double of its units
  // (as the rounding reads its text back); anything else goes the full way.
  static constexpr double kScales[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  constexpr double kMargin = 1e-5;  // beyond the digits' 10^-6 units
  if (decimals >= 0 && decimals <= 6 && value > 0 && rounded > 0) {
    const double scale = kScales[decimals];
    const double scaled = value * scale;
    const double roundedScaled = rounded * scale;
    if (scaled < 1e9 && roundedScaled < 1e9) {
      const double units = std::floor(roundedScaled + 0.5);
      if (units / scale == rounded) {
        const double off = scaled - units;
        if (off > -0.5 + kMargin && off < 0.4 - kMargin) return true;
        if (off >= 0.5 + kMargin || off <= -0.6 - kMargin) return false;
      }
    }
  }
  return Round(decimals, value) == rounded;
}

namespace {

// The value as a finding shows it: half up, trailing zeros kept.
std::string RoundedText(int decimals, double value) {
  return FormatRounded(decimals, TRoundMode::HalfUp, TTrailingZeros::Keep, value);
}

// The lists of the engine-type and category rules, each split once.
const TFewWords kTypes1("1");
const TFewWords kTypes2("2");
const TFewWords kTypes4("4");
const TFewWords kPetrolOrDiesel("1,2");
const TFewWords kDieselOrGas("2,3");
const TFewWords kEcoCategories("B,C,D");
const TFewWords kLightCategories("M1G,M2,M3,N1,N2");
const TFewWords kHeavyCategories("M1G,M2,M3");
const TFewWords kOffRoadHeavy("M2G,M3G,N2G,N3G");
const TFewWords kPetrolHeavy("M2,M3,N1,N2");

// The value in the list (as ListMatch over the written list answers).
bool InList(std::string_view value, const TFewWords& list) {
  return !value.empty() && InFewWords(value, list);
}

// A filled value that is a number, fractions allowed; without findings.
bool IsNumberBox(TKutsCheck& check, std::string_view box) {
  return Required(check, TReport::Silent, box) && Numeric(check, TReport::Silent, box, TNumericMode::AnyNumber);
}

// The goods item's first supplementary quantity in the unit, else its second.
double QuantityInUnit(const TGtdTovar& goods, std::string_view unit) {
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
  const int word = ClassifyNoNumberWord(value);
  if (word == 1 || (ordinaryToo && word == 3)) AddError(check.rt, box, code, kNoNumber, nullptr, 2);
  if (word == 2) AddError(check.rt, box, code, kNotFitted, nullptr, 2);
}

// Whether every byte of the text is below 0x80, eight at a time (the last
// eight overlapping those before), in line.
[[gnu::always_inline]] inline bool PlainAscii(std::string_view text) {
  const char* p = text.data();
  const std::size_t n = text.size();
  std::uint64_t high = 0;
  if (n >= 8) {
    std::uint64_t w;
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::memcpy(&w, p + i, 8);
      high |= w;
    }
    std::memcpy(&w, p + n - 8, 8);
    high |= w;
  } else {
    for (std::size_t i = 0; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
  }
  return (high & 0x8080808080808080ULL) == 0;
}

// Chassis, body and cabin numbers against the declaration's vehicle row.
// The names are the callers' literals: the card's field lookups know them
// by their address.
void CheckNumberAgainstRow(TKutsCheck& check, TFieldName field, TFieldName rowField) {
  TRuntime& rt = check.rt;
  // The row's text, kept for the check (without a row: empty); no other
  // field of the row is read before it is compared.
  const std::string& expected = check.DeclField(rowField);
  if (Required(check, TReport::Silent, field)) {
    const std::string& value = check.Field(field);
    // (A value of plain ASCII holds no word of a missing number, and the
    // word itself is not misspelt: the usual values are not looked at for
    // one.)
    if (!PlainAscii(value) && value != std::string_view(kNoNumber))
      ReportMisspeltNoNumber(check, field.View(), value, 471, false);
    if (!expected.empty() && expected != value) AddError(rt, field.View(), 53, expected);
  } else if (!expected.empty()) {
    AddError(rt, field.View(), 1, expected);
  } else {
    AddError(rt, field.View(), 0, kNoNumber);
  }
}

}  // namespace

void CheckBox7(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  if (IsTrailer(check)) {
    for (const char* field : {"MODDVIG", "NUMDVIG"})
      if (Required(check, TReport::Silent, field)) ReportMisspeltNoNumber(check, field, check.Field(field), 463, true);
    return;
  }
  Required(check, TReport::Report, "MODDVIG", 0);
  if (check.info->VehicleKind == TCardVehicleKind::Chassis) {
    Required(check, TReport::Report, "NUMDVIG", 0);
    return;
  }
  if (!Required(check, TReport::Report, "NUMDVIG")) return;
  const std::string& rowEngine = check.DeclField("NDV");
  if (check.HasDeclRow() && !rowEngine.empty() && rowEngine != check.Field("NUMDVIG"))
    AddError(rt, "NUMDVIG", 53, rowEngine);
}

void CheckBox8(TKutsCheck& check) { CheckNumberAgainstRow(check, "SHASSI", "NSH"); }

void CheckBox9(TKutsCheck& check) {
  CheckNumberAgainstRow(check, "KUZOV", "NKUZ");
  CheckNumberAgainstRow(check, "KABINA", "KABINA");
}

void CheckBox10(TKutsCheck& check) {
  if (Required(check, TReport::Silent, "ZVET")) InReference(check, TReport::Report, "ZVET", "Zvet.dbf", "Kod");
}

void CheckBox11(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const TGTDSetup& setup = rt.GTDSetup;
  const int hpDecimals = setup.PowerFormat, kwDecimals = setup.PowerFormat2;
  const double kvt2 = check.horsePowerPerKilowatt;

  double horsePower = 0, kilowatts = 0;
  if (const TGtdTovar* goods = check.cardGoodsItem) {
    // Several vehicles of the item: the vehicle row's power stands for the
    // item's quantity in the unit of the setting AvtoKvt.
    const bool rowPower =
        goods->CarCount != 1 && std::string_view(goods->TnvedCode).substr(0, 4) != "8716" && check.HasDeclRow();
    const double power = rowPower ? CardNumber(check.DeclField("Prim")) : 0;
    horsePower = Round(hpDecimals, rowPower && !setup.AvtoKvt ? power : QuantityInUnit(*goods, kHorsePower));
    kilowatts = Round(kwDecimals, rowPower && setup.AvtoKvt ? power : QuantityInUnit(*goods, kKilowatt));
  }

  const bool hpFilled = Required(check, TReport::Silent, "PowerLs");
  const bool kwFilled = Required(check, TReport::Silent, "PowerKW");
  if (!hpFilled && !kwFilled && horsePower == 0 && kilowatts == 0) {
    if (check.info->VehicleKind == TCardVehicleKind::Vehicle && !IsTrailer(check)) {
      Required(check, TReport::Report, "PowerLs");
      Required(check, TReport::Report, "PowerKW");
    }
    return;
  }
  // The boxes' numbers rounded as the tests compare them, each worked out
  // once (the two spellings of a name name the same field).
  std::optional<double> hpBox, kwBox;
  const auto hpBoxValue = [&] {
    if (!hpBox) hpBox = Round(hpDecimals, CardNumber(check.Field("PowerLs")));
    return *hpBox;
  };
  const auto kwBoxValue = [&] {
    if (!kwBox) kwBox = Round(kwDecimals, CardNumber(check.Field("PowerKw")));
    return *kwBox;
  };
  if (horsePower == 0 && kilowatts == 0) {
    if (IsNumberBox(check, "PowerLs"))
      horsePower = hpBoxValue();
    else if (IsNumberBox(check, "PowerKw"))
      kilowatts = kwBoxValue();
  }
  if (IsTrailer(check)) {
    if (hpFilled) AddError(rt, "PowerLs", 463);
    if (kwFilled) AddError(rt, "PowerKw", 463);
    return;
  }
  if (horsePower != 0 && !RoundsTo(hpDecimals, horsePower, hpBoxValue()))
    AddError(rt, "PowerLs", 53, RoundedText(hpDecimals, horsePower));
  if (kilowatts != 0 && !RoundsTo(kwDecimals, kilowatts, kwBoxValue()))
    AddError(rt, "PowerKW", 53, RoundedText(kwDecimals, kilowatts));

  if (horsePower != 0) {
    const double derived = horsePower / kvt2;
    // The text only for a finding; the test compares rounded numbers.
    const auto text = [&] { return RoundedText(kwDecimals, derived); };
    if (kwFilled) {
      if (!Numeric(check, TReport::Silent, "PowerKw", TNumericMode::AnyNumber))
        AddError(rt, "PowerKw", 8, text());
      else if (!RoundsTo(kwDecimals, derived, kwBoxValue()))
        AddError(rt, "PowerKw", 101, text());
    } else {
      AddError(rt, "PowerKw", 1, text());
    }
  } else if (kilowatts != 0) {
    const double derived = kvt2 * kilowatts;
    // The text only for a finding; the test compares rounded numbers.
    const auto text = [&] { return RoundedText(hpDecimals, derived); };
    if (hpFilled) {
      if (!Numeric(check, TReport::Silent, "PowerLS", TNumericMode::AnyNumber))
        AddError(rt, "PowerLs", 8, text());
      else if (!RoundsTo(hpDecimals, derived, hpBoxValue()))
        AddError(rt, "Powerls", 101, text());
    } else {
      AddError(rt, "PowerLs", 1, text());
    }
  }
}

void CheckBox12(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const int volumeDecimals = rt.GTDSetup.VolumeFormat;
  if (IsTrailer(check) || StartsWithAny(check.cardCode, {"8703901", "87038", "870911", "842710"})) {
    if (Required(check, TReport::Silent, "OBDVIG")) AddError(rt, "OBDVIG", 463);
    return;
  }
  double volume = 0;
  if (const TGtdTovar* goods = check.cardGoodsItem) {
    // Several vehicles of the item: the vehicle row's volume.
    volume = goods->CarCount != 1 && check.HasDeclRow()
                 ? Round(volumeDecimals, CardNumber(check.DeclField("Obem")))
                 : Round(volumeDecimals, QuantityInUnit(*goods, kCubicCm));
  }
  const bool petrolOrDiesel = InList(check.Field("TIPDV"), kPetrolOrDiesel);
  if (volume != 0) {
    // The text for a finding and for the comparison of two numbers that
    // differ: one number (not 0) gives one text.
    const auto text = [&] { return RoundedText(volumeDecimals, volume); };
    if (!Required(check, TReport::Silent, "OBDVIG")) {
      if (petrolOrDiesel) AddError(rt, "OBDVIG", 1, text());
    } else if (!Numeric(check, TReport::Silent, "OBDVIG", TNumericMode::AnyNumber)) {
      AddError(rt, "OBDVIG", 8, text());
    } else if (const double boxVolume = CardNumber(check.Field("OBDVIG"));
               boxVolume != volume && RoundedText(volumeDecimals, boxVolume) != text()) {
      AddError(rt, "OBDVIG", 53, text());
    }
    return;
  }
  const TCardVehicleKind kind = check.info->VehicleKind;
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
  const TFewWords* Allowed;  // the types allowed
  const char* Expected;  // the required value of the finding
  const char* NotPrefix; // a prefix that takes the code out of the row
};

const TEngineRule kEngineRules[] = {
    {{"87032", "87043", "8702901", "8702903"}, &kTypes1, "1", nullptr},
    {{"87021", "87033", "87042", "8704101"}, &kTypes2, "2", nullptr},
    {{"8703901", "87038", "870911", "842710"}, &kTypes4, "4", nullptr},
    {{"8711"}, &kPetrolOrDiesel, "1", "87119"},
};

void CheckEngineType(TKutsCheck& check, const std::string& engineType) {
  for (const TEngineRule& rule : kEngineRules) {
    if (!StartsWithAny(check.cardCode, rule.Prefixes)) continue;
    if (rule.NotPrefix && StartsWithAny(check.cardCode, {rule.NotPrefix})) continue;
    if (!InList(engineType, *rule.Allowed)) AddError(check.rt, "TIPDV", 461, rule.Expected);
    return;
  }
}

// The rules of the ecological class, the first that holds decides.
enum class TMassRule : std::uint8_t { Any, UpTo3500, Above3500 };

struct TEcoRule {
  bool (*Category)(const std::string& category, double mass);
  const TFewWords* EngineTypes;  // none: any
  TMassRule Mass;
  int MinClass;
  bool From2018;
};

bool AnyCategory(const std::string&, double) { return true; }
bool IsM1(const std::string& category, double) { return category == "M1"; }
bool LightCategories(const std::string& category, double) { return InList(category, kLightCategories); }
bool HeavyCategories(const std::string& category, double) {
  return InList(category, kHeavyCategories) || category.substr(0, 1) == "N";
}
bool OffRoadHeavy(const std::string& category, double mass) {
  return (category == "M1G" && mass > 3500) || InList(category, kOffRoadHeavy);
}
bool PetrolHeavy(const std::string& category, double mass) {
  return (category == "M1" && mass > 3500) || InList(category, kPetrolHeavy);
}

const TEcoRule kEcoRules[] = {
    {IsM1, &kDieselOrGas, TMassRule::Any, 5, false},
    {LightCategories, &kDieselOrGas, TMassRule::UpTo3500, 4, false},
    {AnyCategory, nullptr, TMassRule::Any, 5, true},
    {HeavyCategories, &kDieselOrGas, TMassRule::Above3500, 4, false},
    {OffRoadHeavy, &kTypes2, TMassRule::Any, 4, false},
    {PetrolHeavy, &kTypes1, TMassRule::Any, 4, false},
    {AnyCategory, nullptr, TMassRule::Any, 3, false},
};

// The highest class a rule asks for: a class at or above it passes every rule.
int HighestEcoClass() {
  int highest = 0;
  for (const TEcoRule& rule : kEcoRules) highest = std::max(highest, rule.MinClass);
  return highest;
}

bool EcoRuleHolds(const TEcoRule& rule, const std::string& category, const std::string& engineType, double mass,
                  int eco, bool from2018) {
  if (eco >= rule.MinClass) return false;
  if (!rule.Category(category, mass)) return false;
  if (rule.EngineTypes && !InList(engineType, *rule.EngineTypes)) return false;
  if (rule.Mass == TMassRule::UpTo3500 && mass > 3500) return false;
  if (rule.Mass == TMassRule::Above3500 && mass <= 3500) return false;
  if (rule.From2018 && !from2018) return false;
  return eco < rule.MinClass;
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
  if (Required(check, TReport::Report, "TIPDV") && InReference(check, TReport::Report, "TIPDV", "Tipdv.dbf", "kod"))
    CheckEngineType(check, engineType);
  if (engineType == "4") {
    Empty(check, TReport::Report, "EKOCLASS", 463);
    return;
  }
  const bool needed =
      kind == TCardVehicleKind::Vehicle && InList(info.Category, kEcoCategories) && info.VehicleType != "99";
  if (Required(check, needed ? TReport::Report : TReport::Silent, "EKOCLASS"))
    Numeric(check, TReport::Report, "EKOCLASS", TNumericMode::IntegerOnly);
  if (kind != TCardVehicleKind::Vehicle) return;

  const int eco = static_cast<int>(CardNumber(check.Field("EKOCLASS")));
  rt.CheckState.ObjectText.clear();
  // No rule holds for a class at or above the highest they ask for: the
  // category is not needed.
  static const int highestClass = HighestEcoClass();
  if (eco >= highestClass) return;
  const TGTDSetup& setup = rt.GTDSetup;
  const double mass = CardNumber(check.Field("MaxMass"));
  TVehicleFigures figures;
  figures.MassKg = mass;
  figures.PowerHp = static_cast<int>(Round(setup.PowerFormat, CardNumber(check.Field("PowerLs"))));
  figures.EngineVolume = static_cast<int>(Round(setup.VolumeFormat, CardNumber(check.Field("OBDVIG"))));
  const std::string category =
      GetVehicleCategory(check.cardCode, static_cast<TVehicleKind>(kind), figures);
  // The declaration date is the check's: compared with 2018 once.
  if (check.declFrom2018 < 0)
    check.declFrom2018 = CompareDateTexts(info.DeclDate, "01-01-2018", TDateOrder::GreaterOrEqual) ? 1 : 0;
  const bool from2018 = check.declFrom2018 == 1;
  for (const TEcoRule& rule : kEcoRules) {
    if (!EcoRuleHolds(rule, category, engineType, mass, eco, from2018)) continue;
    AddError(rt, "EKOCLASS", 465, {},
             std::make_unique<TOrder>(TOrder{
                 "11sr0877", "",
                 "Решение 877 от 09.12.11 (Техрегламент "_w
                 "\"О безопасности колесных транспортных средств\")"_w}));
    return;
  }
}

void CheckBox14(TKutsCheck& check) {
  const bool trailer = check.cardCode.substr(0, 4) == "8716";
  if (!Required(check, trailer ? TReport::Report : TReport::Silent, "MaxMass")) return;
  if (!Numeric(check, TReport::Report, "MaxMass", TNumericMode::AnyNumber)) return;
  const double minMass = CardNumber(check.Field("MinMass"));
  if (minMass != 0 && CardNumber(check.Field("MaxMass")) < minMass) AddError(check.rt, "MaxMass", 480);
}

void CheckBox15(TKutsCheck& check) {
  if (!Required(check, TReport::Report, "MinMass")) return;
  if (!Numeric(check, TReport::Report, "MinMass", TNumericMode::AnyNumber)) return;
  const double maxMass = CardNumber(check.Field("MaxMass"));
  if (maxMass != 0 && maxMass < CardNumber(check.Field("MinMass"))) AddError(check.rt, "MinMass", 466);
}

}  // namespace ferian
