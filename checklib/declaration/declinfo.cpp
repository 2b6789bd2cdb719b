/*
 * Reads and rewrites short rate texts and finds the goods quantity a specific rate applies to.
 * NumberStop finds where a number ends, and the reading and scaling routines cut the text there
 * before converting it. Scaling works in layers: ScaleStavka chooses the rates, ScaleRateText
 * splits a combined rate at its sign, ScaleNumberText changes one number. For a quantity, the
 * letters give the unit, the item's declared amounts are tried in a fixed order, and UnitFactor
 * converts the one found. Nothing is kept between calls.
 */
#include "checklib/declaration/declinfo.h"

#include <algorithm>
#include <vector>

#include "checklib/declaration/holders.h"
#include "core/dbf/dbf.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Where the number conversion stops: the index of the first character that is
// no part of a number written with the separator, a point unless told
// ([blanks][sign]digits[.digits][E[sign]digits]); npos when the whole text is
// a number. A text without a digit stops where its digits would have to be.
std::size_t NumberStop(std::string_view text, char separator = '.') {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::size_t digitsFrom = i;
  while (i < text.size() && IsDigit(text[i])) ++i;
  std::size_t digits = i - digitsFrom;
  if (i < text.size() && text[i] == separator) {
    ++i;
    const std::size_t fractionFrom = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    digits += i - fractionFrom;
  }
  if (digits == 0) return digitsFrom;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    // The exponent is scanned with a second index, and i moves only once a digit is found. In
    // "2EUR" no digit follows the E, so the number ends at index 1.
    std::size_t j = i + 1;
    if (j < text.size() && (text[j] == '+' || text[j] == '-')) ++j;
    if (j < text.size() && IsDigit(text[j])) {
      while (j < text.size() && IsDigit(text[j])) ++j;
      i = j;
    }
  }
  return i == text.size() ? std::string_view::npos : i;
}

// A failed conversion becomes 0, so callers cannot tell an unreadable text from a real zero.
// ScaleNumberText calls TryTextToFloat itself because it must leave such a text alone.
double ReadNumber(std::string_view text) {
  double value = 0;
  return TryTextToFloat(text, '.', value) ? value : 0;
}

TRoundMode DeclRoundMode(const TRuntime& rt) { return RoundModeFromSetting(rt.GTDSetup.RoundMethod); }

bool IsOneOf(std::string_view value, std::initializer_list<std::string_view> list) {
  for (std::string_view item : list)
    if (value == item) return true;
  return false;
}

// The net mass of an item for a rate: box 38; the second net mass when that
// is 0 or when Netto2 prefers it; the gross mass when still 0.
double MassOf(const TRuntime& rt, const TGtdTovar& goods) {
  double mass = goods.NetMass;
  // The nonzero test keeps Netto2 from replacing a declared box 38 with an unset second mass. With
  // masses 100 and 95, Netto2 gives 95; without it the result is 100.
  if (mass == 0 || (rt.GTDSetup.Netto2 && goods.NetMassNoPack != 0)) mass = goods.NetMassNoPack;
  if (mass == 0) mass = goods.GrossMass;
  return mass;
}

// Whether a further quantity in its unit serves the rate's unit: both among
// the power units, both among the small volume units, or the same unit.
bool UnitServes(std::string_view unit, std::string_view quantityUnit) {
  const bool power = IsOneOf(unit, {"251", "214"}) && IsOneOf(quantityUnit, {"251", "214"});
  const bool volume = IsOneOf(unit, {"111", "112"}) && IsOneOf(quantityUnit, {"111", "112"});
  return power || volume || unit == quantityUnit;
}

// The unit of a rate from its base letter and specifics, when the base letter
// does not name the quantity itself.
std::string UnitFromLetters(std::string_view base, std::string_view prim) {
  struct TRow {
    const char* Base;  // nullptr: any
    const char* Prim;  // nullptr: any
    const char* Unit;
  };
  // The first matching row wins, so row order matters: M, K and G decide the unit before any
  // specifics are looked at, and V meets its own two rows before the shared ones. V with "Л"
  // passes both and gets "112".
  static const TRow kRows[] = {
      {"M", nullptr, "168"},       {"K", nullptr, "166"},       {"G", nullptr, "163"},
      {"V", "О"_w, "117"},         {"V", "В"_w, "118"},         {nullptr, "К"_w, "113"},
      {nullptr, "П"_w, "831"},     {nullptr, "Д"_w, "251"},     {nullptr, "М"_w, "214"},
      {nullptr, "Ф"_w, "112"},     {nullptr, "Л"_w, "112"},     {nullptr, "Ж"_w, "111"},
      {nullptr, "Ш"_w, "796"},     {nullptr, "Т"_w, "798"},     {nullptr, "X", "111"},
      {nullptr, "Г"_w, "???"},     {nullptr, "Z", ""},
  };
  for (const TRow& row : kRows) {
    if (row.Base != nullptr && base != row.Base) continue;
    if (row.Prim != nullptr && prim != row.Prim) continue;
    return row.Unit;
  }
  return "166";
}

// The factor from the unit a quantity is declared in to the rate's unit.
double UnitFactor(std::string_view from, std::string_view to) {
  struct TPair {
    const char* From;
    const char* To;
    double Factor;
  };
  // Factors multiply the declared quantity: 1500 kg ("166") for a rate per tonne ("168") give 1500
  // * 0.001 = 1.5. Identical units, and pairs without a row, leave the quantity unchanged.
  static const TPair kPairs[] = {
      {"166", "168", 0.001}, {"168", "166", 1000}, {"166", "163", 1000}, {"163", "166", 0.001},
      {"798", "796", 1000},  {"796", "798", 0.001}, {"797", "796", 100},  {"796", "797", 0.01},
      {"112", "111", 1000},  {"111", "112", 0.001},
  };
  for (const TPair& pair : kPairs)
    if (from == pair.From && to == pair.To) return pair.Factor;
  return 1;
}

}  // namespace

double ParseNumber(TRuntime& rt, std::string_view text) {
  std::size_t first = 0;
  while (first < text.size() && !IsDigit(text[first])) ++first;
  std::string number(text.substr(first));
  if (number.empty()) return 0;
  std::size_t stop = NumberStop(number);
  // NumberStop is called with the point as separator, so a stop at a comma is retried with a point
  // in its place. "1,5%" first stops at index 1, becomes "1.5%", then stops at index 3 and gives
  // 1.5.
  if (stop != std::string::npos && (number[stop] == '.' || number[stop] == ',')) {
    number[stop] = number[stop] == '.' ? ',' : '.';
    stop = NumberStop(number);
  }
  if (stop != std::string::npos) number = Trim(std::string_view(number).substr(0, stop));
  return RoundValue(DeclRoundMode(rt), 8, ReadNumber(number));
}

double ParseLeadingNumber(std::string_view text) {
  const std::size_t stop = NumberStop(text);
  return ReadNumber(stop == std::string_view::npos ? text : text.substr(0, stop));
}

void ScaleNumberText(std::string& text, double factor) {
  // Tables and declarations write a rate's fraction after a comma as often as
  // after a point ("0,5 ЕВРО/КГ"): the number is read whole either way and
  // written back with the text's own separator. Read only up to the comma,
  // the fraction would stay unscaled in the rest.
  char separator = '.';
  std::size_t stop = NumberStop(text);
  // A comma counts as the separator only when a digit follows it. With factor 0.5, "0,5 ЕВРО/КГ"
  // stops at index 3 on the second scan and ends up as "0,25 ЕВРО/КГ".
  if (stop != std::string::npos && stop + 1 < text.size() && text[stop] == ',' && IsDigit(text[stop + 1])) {
    separator = ',';
    stop = NumberStop(text, separator);
  }
  const std::string_view number = stop == std::string::npos ? std::string_view(text) : std::string_view(text).substr(0, stop);
  double value = 0;
  if (!TryTextToFloat(number, separator, value)) return;
  const std::string rest = stop == std::string::npos ? std::string() : text.substr(stop);
  std::string scaled = FormatRounded(5, TRoundMode::HalfUp, TTrailingZeros::Strip, value * factor);
  if (separator == ',') std::replace(scaled.begin(), scaled.end(), '.', ',');
  text = scaled + rest;
}

void ScaleRateText(std::string& rateText, double factor) {
  // A minus splits the text only when it holds no plus at all. With factor 0.5, "5% + 0,2 ЕВРО/КГ"
  // becomes "2.5%+0,1 ЕВРО/КГ", each side keeping its own separator.
  std::size_t sign = rateText.find('+');
  if (sign == std::string::npos) sign = rateText.find('-');
  if (sign == std::string::npos) {
    ScaleNumberText(rateText, factor);
    return;
  }
  std::string left = Trim(std::string_view(rateText).substr(0, sign));
  std::string right = Trim(std::string_view(rateText).substr(sign + 1));
  ScaleNumberText(left, factor);
  ScaleNumberText(right, factor);
  rateText = left + rateText[sign] + right;
}

void ScaleStavka(TStavka& rate, double factor) {
  // In this branch Rate1 to Rate3 stay as they were. Comparing a single char relies on a Cyrillic
  // letter taking one byte in Windows-1251.
  if (!rate.Pref.empty() && rate.Pref[0] != "О"_w[0]) {
    for (std::string* applied : {&rate.Applied1, &rate.Applied2, &rate.Applied3})
      if (!applied->empty()) ScaleRateText(*applied, factor);
    return;
  }
  if (!rate.Rate1.empty()) ScaleRateText(rate.Rate1, factor);
  if (!rate.Rate2.empty()) ScaleRateText(rate.Rate2, factor);
  if (!rate.Rate3.empty()) ScaleRateText(rate.Rate3, factor);
  // The applied rates are overwritten even where a rate is empty, so no earlier applied value
  // survives. Calling the method twice scales twice, in both branches.
  rate.Applied1 = rate.Rate1;
  rate.Applied2 = rate.Rate2;
  rate.Applied3 = rate.Rate3;
}

std::string GetCurrencyCode(std::string_view rateText) {
  const std::string upper = AnsiUpperCase(rateText);
  if (upper.find("ЕВ"_w) != std::string::npos) return "978";
  if (upper.find("ДОЛ"_w) != std::string::npos || upper.find('$') != std::string::npos) return "840";
  if (upper.find("РУБ"_w) != std::string::npos) return "643";
  return {};
}

std::string GetRateUnit(std::string_view rateText) {
  const std::size_t slash = rateText.find('/');
  if (slash == std::string_view::npos) return {};
  return AnsiUpperCase(Trim(rateText.substr(slash + 1)));
}

// Some base letters lead straight to a quantity; K, M, G, and V with specifics, first get a unit
// and then search the declared amounts for it. The local source records the unit of the amount
// picked, for the conversion at the end. A rate text without "/" returns only the currency.
TRateQuantity GetGoodsQuantityForUnit(TRuntime& rt, const TGtdTovar& goods, std::string_view rateText,
                                      std::string_view specifics, std::string_view baseLetter) {
  TRateQuantity result;
  result.Currency = GetCurrencyCode(rateText);
  const std::size_t slash = rateText.find('/');
  if (slash == std::string_view::npos) return result;

  const std::string& expected1 = goods.TnvedUnits[0];
  const std::string& expected2 = goods.TnvedUnits[2];
  const bool hasExpected = !expected1.empty() || !expected2.empty();
  std::string& unit = result.Unit;
  double& quantity = result.Quantity;
  std::string source;

  const std::string_view b = baseLetter;
  const std::string_view p = specifics;
  const bool massLetter = b == "K" || b == "M" || b == "G";
  if (!massLetter && !(b == "V" && !p.empty())) {
    auto bySupplementaryUnit = [&] {
      quantity = goods.AddQty;
      // The item's own unit is kept only if it is one of the two expected ones; otherwise the
      // first expected unit is used. Since source equals unit, the factor is 1.
      unit = (goods.AddUnit == expected1 || goods.AddUnit == expected2) ? goods.AddUnit : expected1;
      source = unit;
    };
    if (b == "Q") {
      bySupplementaryUnit();
    } else if (b == "N") {
      unit = "168", source = "166", quantity = MassOf(rt, goods);
    } else if (b == "B") {
      unit = "168", source = "166", quantity = goods.GrossMass;
    } else if (b == "T") {
      unit = "796", source = goods.AddUnit, quantity = goods.AddQty;
    } else if (b == "W") {
      unit = "166", source = "166", quantity = MassOf(rt, goods);
    } else if (hasExpected) {
      bySupplementaryUnit();
    } else {
      unit = "166", source = "166", quantity = MassOf(rt, goods);
    }
  } else {
    unit = UnitFromLetters(b, p);
    // Litres counted in pieces: the rate text names them "/ШТ", in capitals.
    if (p == "Л"_w && rateText.substr(slash + 1, 2) == "ШТ"_w) unit = "796";

    if (goods.AddQty == 0 || unit != goods.AddUnit) {
      if (UnitServes(unit, goods.Unit3)) {
        quantity = goods.Qty3, source = goods.Unit3;
      } else if (UnitServes(unit, goods.Unit2)) {
        quantity = goods.Qty2, source = goods.Unit2;
      }
    }
    // For M the second net mass replaces a further quantity already found; for K it only fills a
    // gap. G does not take this step, since its unit is "163".
    if (goods.NetMassNoPack != 0 && (unit == "168" || unit == "166") &&
        (b == "M" || (b == "K" && quantity == 0))) {
      quantity = goods.NetMassNoPack, source = "166";
    }
    // A set source means an amount in a fitting unit was found, and it stands here even when it is
    // 0.
    if (quantity == 0 && source.empty()) {
      if (IsOneOf(unit, {"163", "166", "168"})) {
        source = "166";
        // V with specifics that have no row arrives here with unit "166" and starts from the gross
        // mass, while K, M and G start from the second net mass.
        if (!massLetter) {
          quantity = goods.GrossMass;
          if (quantity == 0) quantity = goods.NetMass;
          if (quantity == 0 || (rt.GTDSetup.Netto2 && goods.NetMassNoPack != 0)) quantity = goods.NetMassNoPack;
        } else {
          quantity = goods.NetMassNoPack;
          if (quantity == 0) quantity = goods.NetMass;
          if (quantity == 0) quantity = goods.GrossMass;
        }
      } else if ((IsOneOf(unit, {"796", "798"}) && IsOneOf(goods.AddUnit, {"796", "798"})) ||
                 (IsOneOf(unit, {"251", "214"}) && IsOneOf(goods.AddUnit, {"251", "214"})) ||
                 unit == goods.AddUnit) {
        quantity = goods.AddQty, source = goods.AddUnit;
      }
    }
  }
  // Last resort for both branches: quantity 2 if it is nonzero, else quantity 3, in whatever unit
  // it was declared.
  if (quantity == 0 && source.empty()) {
    if (goods.Qty2 != 0)
      quantity = goods.Qty2, source = goods.Unit2;
    else
      quantity = goods.Qty3, source = goods.Unit3;
  }
  quantity = RoundValue(DeclRoundMode(rt), 9, quantity * UnitFactor(source, unit));
  return result;
}

TRateBase GetRateBase(TRuntime& rt, const TGtdTovar& goods, std::string_view rateText,
                      std::string_view specifics, std::string_view baseLetter) {
  TRateBase base;
  // A "%" anywhere makes the rate ad valorem, so "5%+0,2 ЕВРО/КГ" keeps the defaults, with no
  // currency or unit. An empty text does the same.
  if (rateText.empty() || rateText.find('%') != std::string_view::npos) return base;
  base.Mark = "*";
  const TRateQuantity quantity = GetGoodsQuantityForUnit(rt, goods, rateText, specifics, baseLetter);
  base.Currency = quantity.Currency;
  base.Unit = quantity.Unit;
  return base;
}

void ExpandPrefCode(std::string& code) {
  if (code.size() == 2) return;
  if (code.size() != 1) {
    code = "ОО"_w;
    return;
  }
  static const std::pair<const char*, const char*> kCodes[] = {
      {"Г"_w, "ГГ"_w}, {"З"_w, "ЛК"_w}, {"К"_w, "ЛС"_w}, {"Л"_w, "ЛМ"_w},
      {"М"_w, "ЛП"_w}, {"Н"_w, "ЛД"_w}, {"Х"_w, "ХТ"_w}, {"Ш"_w, "НИ"_w},
  };
  for (const auto& [letter, expanded] : kCodes)
    if (code == letter) {
      code = expanded;
      return;
    }
  code = "ОО"_w;
}

// The flag is left alone when no row matches, so the caller must set its starting value. If
// several calls share a flag, the last one that finds a row decides.
void MarkIfDoc44Present(std::uint8_t& flag, TDBFFile& doc44Table, std::string_view codeList, int goodsNo,
                        std::uint8_t value) {
  // Lists are allowed for the code (pair 1), not for the goods number.
  if (doc44Table.Locate({"G32", "G441"}, {IntToStr(goodsNo), std::string(codeList)}, false, 1 << 1))
    flag = value;
}

}  // namespace ferian
