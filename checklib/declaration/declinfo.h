// Rate texts and quantities. Tariff tables and declarations write rates as
// short texts: an ad valorem rate (10%), a specific rate (0,5 ЕВРО/КГ:
// amount, currency word, "/", unit word), a combined rate (5%+0,2 ЕВРО/КГ),
// qualified by the letters of the table columns Base and Prim. These
// routines read such texts (leading number, currency code, unit code), give
// the goods quantity a specific rate applies to, scale the numbers inside a
// rate text, expand one-letter preference codes and mark a goods item whose
// box-44 documents hold a code.
//
// Unit codes are those of the Russian classification of units of measure:
// "166" kilogram, "168" tonne, "163" gram, "112" litre, "111" cubic
// centimetre, "113" cubic metre, "117", "118", "831" litre of pure alcohol,
// "251" horsepower, "214" kilowatt, "796" piece, "797" hundred pieces, "798"
// thousand pieces. Currency codes: "978" euro, "840" US dollar, "643" rouble.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ferian {

class TRuntime;
class TDBFFile;
struct TGtdTovar;
struct TStavka;

// ParseNumber: the number a rate text begins with ("1,5%" and "1.5%" give
// 1.5, "5%+0,2" gives 5, a text without digits 0), rounded to 8 decimals in
// the declaration program's rounding mode.
double ParseNumber(TRuntime& rt, std::string_view text);
// ParseLeadingNumber: the text as a number, or the number before the first
// character that is no part of one; 0 when there is none. Not rounded.
double ParseLeadingNumber(std::string_view text);

// ScaleNumberText: the leading number of the text (its fraction after a
// point or a comma, written back with the same separator) multiplied by the
// factor, rounded to 5 decimals, in front of the unchanged rest. A text that
// begins with no number stays as it is.
void ScaleNumberText(std::string& text, double factor);
// ScaleRateText: each side of the first "+" (else "-") scaled, joined again
// by the sign without blanks; without a sign the whole text.
void ScaleRateText(std::string& rateText, double factor);
// ScaleStavka: a preferential rate (preference not empty and not "О...")
// scales its applied rates; any other scales rates 1 to 3 into the applied ones.
void ScaleStavka(TStavka& rate, double factor);

// GetCurrencyCode: "978" for a text holding "ЕВ", else "840" for "ДОЛ" or
// "$", else "643" for "РУБ", else empty.
std::string GetCurrencyCode(std::string_view rateText);
// GetRateUnit: the text after the first "/", trimmed and upper-cased; empty
// without "/".
std::string GetRateUnit(std::string_view rateText);

// What a specific rate applies to: its currency code, the unit code and the
// goods quantity in that unit.
struct TRateQuantity {
  std::string Currency;
  std::string Unit;
  double Quantity = 0;
};

// GetGoodsQuantityForUnit: the unit a rate text asks for (from the base
// letter and its specifics) and the goods item's quantity in it, converted
// from the unit the quantity is declared in.
TRateQuantity GetGoodsQuantityForUnit(TRuntime& rt, const TGtdTovar& goods, std::string_view rateText,
                                      std::string_view specifics, std::string_view baseLetter);

// The base of a rate: "%" for an ad valorem rate (no currency, no unit),
// "*" for a specific one with its currency and unit codes.
struct TRateBase {
  std::string Mark = "%";
  std::string Currency;
  std::string Unit;
};
// GetRateBase: the base of a rate text for a goods item.
TRateBase GetRateBase(TRuntime& rt, const TGtdTovar& goods, std::string_view rateText,
                      std::string_view specifics, std::string_view baseLetter);

// ExpandPrefCode: a one-letter preference code as its two letters ("З"
// "ЛК", ...; another letter "ОО"); two letters stay; any other length "ОО".
void ExpandPrefCode(std::string& code);

// MarkIfDoc44Present: sets the flag to the value when the box-44 table has a
// row of the goods item whose G441 matches the code list (comma list, masks).
void MarkIfDoc44Present(std::uint8_t& flag, TDBFFile& doc44Table, std::string_view codeList, int goodsNo,
                        std::uint8_t value);

}  // namespace ferian
