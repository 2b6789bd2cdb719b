/*
 * Turns reference data and run settings into answers for declaration checks: country attributes,
 * the VAT rate text, price and mass limits, archive identifiers and document links. Country
 * records and the VAT rate live in DeclarationRunState, so SetVatRateText has to run before
 * StandardVatRate can return the rate for a date. A limit check starts in CheckTn2Price, which
 * fetches a limit text and hands it to a per-piece or a per-currency check. Both take the operator
 * and the number from that same text, then report through CheckState.ObjectText and AddError.
 */
#include "checklib/declaration/countries.h"

#include "checklib/declaration/holders.h"
#include "checklib/declaration/declinfo.h"
#include "checklib/declaration/state.h"
#include "checklib/numbers/chartests.h"
#include "core/dbf/dbf.h"
#include "core/documents/xmldoc.h"
#include "core/findings/adderror.h"
#include "core/findings/checkdoc.h"
#include "core/refs/refdb.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

const char* const kCountryRef = "Countrs.dbf";

bool Holds(const std::string& text, const char* word) { return text.find(word) != std::string::npos; }

std::string CountryRefValue(TRuntime& rt, std::string_view code, std::string_view column, std::string_view date) {
  return GetRefFieldValue(rt, kCountryRef, {"Alfa2"}, {LiteralKey(code)}, column, date);
}

// An empty code returns before any lookup, leaving the other fields at their TCountry defaults.
TCountry ReadCountry(TRuntime& rt, const std::string& code, const std::string& date) {
  TCountry country;
  country.Code = code;
  if (code.empty()) return country;
  country.DigitalCode = Trim(CountryRefValue(rt, code, "Code", date));
  // Hong Kong and Macao share the groups of China.
  const bool chinese = ListMatch(code, "HK,MO", BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Exact);
  // Only the description is borrowed from the CN row, so for HK and MO the group and the flags
  // below come from China while DigitalCode stays their own.
  const std::string descr = AnsiUpperCase(CountryRefValue(rt, chinese ? "CN" : code, "Descr", date));
  // The first match wins, so the order matters: a description containing "НЕРАЗВИВ" also contains
  // "РАЗВИВ" and must be caught by the second test to get group 2.
  if (Holds(descr, "СНГ"_w))
    country.Group = 1;
  else if (Holds(descr, "НЕРАЗВ"_w))
    country.Group = 2;
  else if (Holds(descr, "РАЗВИВ"_w))
    country.Group = 3;
  // With RnbAll set, the description is not consulted and Rnb keeps its default.
  if (!rt.GTDSetup.RnbAll) country.Rnb = Holds(descr, "РНБ"_w);
  country.Ts = Holds(descr, "ТС"_w);
  country.Eek = Holds(descr, "ЕЭК"_w);
  country.Offshore = Holds(descr, "ОФФШОР"_w);
  country.Eu = Holds(descr, "EU");
  country.Unfriendly = Holds(descr, "НЕДРУЖ"_w);
  return country;
}

// The operator of a limit text: the trimmed text before its first digit.
std::string LimitOperator(std::string_view text) {
  // For "<= 3.5" the scan stops at the 3 and the result is "<=". A text without digits is returned
  // whole, and any result other than the four operators makes BreaksLimit return false.
  std::size_t digit = 0;
  while (digit < text.size() && !(text[digit] >= '0' && text[digit] <= '9')) ++digit;
  return Trim(text.substr(0, digit));
}

// Whether a value breaks a limit under the operator; no operator never breaks it.
bool BreaksLimit(std::string_view op, double value, double threshold) {
  // The operator states what the value must satisfy, so each line tests the opposite: with "<" and
  // a threshold of 100, a value of exactly 100 breaks the limit.
  if (op == "<") return value >= threshold;
  if (op == ">") return value <= threshold;
  if (op == "<=") return value > threshold;
  if (op == ">=") return value < threshold;
  return false;
}

std::string Amount2(double value) {
  return FormatRounded(2, TRoundMode::HalfUp, TTrailingZeros::Strip, value);
}

// The quantity a limit's unit names: net mass, gross mass, or the first
// additional quantity in pieces or in litres of pure alcohol.
double LimitQuantity(const TGtdTovar& goods, std::string_view unit) {
  // The first slot whose unit code matches decides, even if its quantity is zero; no match gives
  // 0, which CheckPriceByRate reports as error 762.
  auto byUnitCode = [&](std::string_view code) {
    if (goods.AddUnit == code) return goods.AddQty;
    if (goods.Unit2 == code) return goods.Qty2;
    if (goods.Unit3 == code) return goods.Qty3;
    return 0.0;
  };
  if (unit == "КГ"_w) return goods.NetMass;
  if (unit == "КГ.Б."_w) return goods.GrossMass;
  if (unit == "ШТ"_w) return byUnitCode("796");
  if (unit == "Л.СП."_w) return byUnitCode("831");
  return 0;
}

// Selects the report for a broken limit: Price gives error 737 with the limit text alone, Price2
// gives 781 with the order and the goods item's own price per unit added.
enum class TLimitKind { Price, Price2 };

// CheckPriceByRate: the customs value against a limit per unit in a currency.
void CheckPriceByRate(TRuntime& rt, const TGtdInfo& info, const TGtdTovar& goods, const std::string& priceText,
                      TLimitKind kind, std::string_view box, const TOrderPtr& order) {
  const std::string op = LimitOperator(priceText);
  const std::string currency = GetCurrencyCode(priceText);
  const std::string unit = GetRateUnit(priceText);
  const double limit = ParseNumber(rt, priceText);
  if (limit <= 0) return;
  double rate = 0;
  // The rate is brought to one currency unit: 4500 for 100 units gives 45. Zero units, or a
  // currency other than these three, leave it at 0 and the check ends silently below.
  if (currency == "978")
    rate = info.EurUnits > 0 ? info.EurRate / info.EurUnits : 0;
  else if (currency == "840")
    rate = info.UsdUnits > 0 ? info.UsdRate / info.UsdUnits : 0;
  else if (currency == "643")
    rate = 1;
  if (rate <= 0) return;
  const double quantity = LimitQuantity(goods, unit);
  if (quantity <= 0) {
    rt.CheckState.ObjectText = unit;
    AddError(rt, box, 762, {}, CopyOrder(order));
    return;
  }
  rt.CheckState.ObjectText = priceText;
  // A limit of 2.5 at a rate of 90 for 100 units of quantity gives a threshold of 22500, in the
  // same terms as CustomsValue.
  const double threshold = RoundValue(TRoundMode::HalfUp, 2, limit * rate * quantity);
  if (!BreaksLimit(op, goods.CustomsValue, threshold)) return;
  if (kind == TLimitKind::Price2) {
    // Reverses the threshold's multiplication to show the declared price per unit: 18000 / 90 /
    // 100 gives 2. Both divisors are known to be positive here.
    rt.CheckState.ObjectText += ", в товаре - "_w + Amount2(goods.CustomsValue / rate / quantity) + currency + "/" + unit;
    AddError(rt, box, 781, {}, CopyOrder(order));
  } else {
    AddError(rt, box, 737);
  }
}

// CheckMassPerPiece: the net mass per piece against a limit in КГ/ШТ.
void CheckMassPerPiece(TRuntime& rt, const TGtdTovar& goods, const std::string& priceText, std::string_view box,
                       const TOrderPtr& order) {
  const std::string op = LimitOperator(priceText);
  const double limit = ParseNumber(rt, priceText);
  if (limit <= 0) return;
  // AddQty serves as the piece count, so this test also protects the division below.
  if (goods.AddQty <= 0) {
    AddError(rt, box, 741, {}, CopyOrder(order));
    return;
  }
  // The mass without packing is preferred when filled; otherwise a NetMass of 50 over 200 pieces
  // gives 0.25.
  const double mass = (goods.NetMassNoPack > 0 ? goods.NetMassNoPack : goods.NetMass) / goods.AddQty;
  rt.CheckState.ObjectText = priceText;
  if (!BreaksLimit(op, mass, limit)) return;
  rt.CheckState.ObjectText += ", в товаре - "_w + FloatToText(mass) + "КГ/ШТ"_w;
  AddError(rt, box, 821, {}, CopyOrder(order));
}

}  // namespace

void GetCountryInfo(TRuntime& rt, TDBFFile* header, std::string_view box, std::string_view date, TCountry& country) {
  // With a table the box is a field of its current record (a field it
  // lacks holds no code); without one the argument is the code itself.
  const std::string code = Trim(header ? GetRowFieldValue(*header, box) : std::string(box));
  std::string dateText(date);
  // The date argument may be a date or the name of a header field holding one. Without a header,
  // text that is not a valid date becomes empty.
  if (!dateText.empty() && !IsValidDateText(dateText)) dateText = header ? GetRowFieldValue(*header, date) : std::string();
  std::unordered_map<std::string, TCountry>& known = DeclarationRunState(rt).Countries;
  // The key uses the resolved date, so one country can have a separate entry for each date on
  // which it is asked for.
  const std::string key = code + "|" + dateText;
  const auto it = known.find(key);
  if (it != known.end()) {
    country = it->second;
    return;
  }
  country = ReadCountry(rt, code, dateText);
  known.emplace(key, country);
}

std::string GetVatRateText(std::string_view date) {
  return CompareDateTexts(date, "01.01.2019", TDateOrder::LessOrEqual) ? "18%" : "20%";
}

void SetVatRateText(TRuntime& rt, std::string_view date) {
  DeclarationRunState(rt).StandardVatRate = GetVatRateText(date);
}

const std::string& StandardVatRate(TRuntime& rt) { return DeclarationRunState(rt).StandardVatRate; }

bool IsIndustrialAssembly(std::string_view text) {
  return AnsiUpperCase(text).find("ДЛЯ ПРОМЫШЛЕННОЙ СБОРКИ"_w) != std::string::npos;
}

bool IsNewRulesDate(TRuntime& rt, std::string_view date) {
  // The IntelW setting turns the new rules on whatever the date.
  return CompareDateTexts(date, "01.04.2025", TDateOrder::GreaterOrEqual) || rt.GTDSetup.IntelW;
}

bool IsFeatureCodeListA(std::string_view code) {
  return ListMatch(code, "018,024,026,028,031,038,040,042,048,050,051,055,057,058", BlankCommaSemicolon());
}

bool IsFeatureCodeListB(std::string_view code) { return ListMatch(code, "022,041,052,053,054", BlankCommaSemicolon()); }

void CheckTn2Price(TRuntime& rt, const TGtdInfo& info, const TGtdTovar& goods, std::string_view box,
                   const TTariffValueLookup& lookup) {
  if (!lookup) return;
  std::string price;
  TOrderPtr order;
  const int answer = lookup(rt, "tn2price.dbf", goods, info.DeclDate, "Price", price, order);
  price = Trim(price);
  if (answer == 2 && !price.empty()) {
    // The mark of a mass per piece, as the reference writes it (in capitals).
    if (price.find("КГ/ШТ"_w) != std::string::npos) {
      if (goods.NetMass + goods.NetMassNoPack > 0) CheckMassPerPiece(rt, goods, price, box, order);
    } else if (goods.CustomsValue > 0) {
      CheckPriceByRate(rt, info, goods, price, TLimitKind::Price, box, order);
    }
    // A Price that was found ends the check even if the mass or customs value was missing, so
    // Price2 is consulted only when Price gave nothing.
    return;
  }
  if (goods.CustomsValue <= 0) return;
  std::string price2;
  // The order from the first lookup is released before the variable is passed to the second.
  FreeOrder(order);
  if (lookup(rt, "tn2price.dbf", goods, info.DeclDate, "Price2", price2, order) == 2 && !Trim(price2).empty())
    CheckPriceByRate(rt, info, goods, Trim(price2), TLimitKind::Price2, box, order);
}

int CheckArchDocId(TRuntime& rt, bool report, std::string_view edDoc) {
  // The argument may be a file name containing a GUID or the document identifier itself.
  std::string docId = GuidFromFileName(edDoc);
  if (docId.empty()) docId = std::string(edDoc);
  const std::string archId = Trim(DeclDatabaseOf(rt).GetDocsField(rt, docId, "ARCHDOCID"));
  int code = 0;
  if (archId.empty())
    code = 607;
  else if (!IsGuidText(archId))
    code = 608;
  // Without report the caller still gets the code, 0 meaning that the identifier is present and
  // well formed, but no error is added.
  if (report && code != 0) AddError(rt, "G442", code, {}, nullptr, 0, GuidFromFileName(edDoc));
  return code;
}

bool IsLinkedDocCheck(const TRuntime& rt) {
  const TCheckDoc* doc = rt.CheckState.CurrentDoc;
  return doc != nullptr && doc->Parent != nullptr;
}

bool IsLinkedToGtd(const TRuntime& rt) {
  // The left operand must stay first: it establishes that CurrentDoc and Parent are not null
  // before they are dereferenced.
  return IsLinkedDocCheck(rt) && GetCheckedDocKindOf(*rt.CheckState.CurrentDoc->Parent) == "GTD";
}

}  // namespace ferian
