// The number and date texts of the script built-ins (Format, FormatFloat,
// FormatDateTime, FloatToStr, Str, IntToHex, StrToDate, DateToStr, Val,
// StrToInt, StrToFloat), written the way the declaration program's platform
// writes them under the process formats fixed at start-up: short date
// "dd/mm/yy" and long date "dd/mm/yyyy" with "." between the parts, "." as
// the decimal separator, and the Russian names, times, currency and
// thousands separator of the system the program ran on.
//
// Real numbers are first taken to their 15 significant decimal digits (the
// platform's digits of a double); every later rounding is half away from
// zero on those digits, so that 1.005 rounds to 1.01 and never by the binary
// noise of the double.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "script/engine/registry.h"
#include "script/engine/variant.h"

namespace ferian::script {

// The platform's conversion error (a text that is no number or date, a
// format that does not fit its arguments): it ends the script run.
class EConvertError : public EScriptRunError {
 public:
  using EScriptRunError::EScriptRunError;
};

// The process formats the built-ins write and read with.
struct TScriptFormats {
  char DecimalSeparator = '.';
  char ThousandSeparator = '\xA0';  // the no-break space of the Russian settings
  char DateSeparator = '.';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "dd/mm/yy";
  std::string LongDateFormat = "dd/mm/yyyy";
  std::string ShortTimeFormat = "h:nn";
  std::string LongTimeFormat = "h:nn:ss";
  std::string TimeAMString;  // empty in the Russian settings
  std::string TimePMString;
  std::string CurrencyString;  // "р."
  int CurrencyFormat = 3;      // "1 р."
  int NegCurrFormat = 8;       // "-1 р."
  int CurrencyDecimals = 2;
  std::array<std::string, 12> ShortMonthNames;
  std::array<std::string, 12> LongMonthNames;
  std::array<std::string, 7> ShortDayNames;  // Sunday first
  std::array<std::string, 7> LongDayNames;
};
const TScriptFormats& ScriptFormats();

// ---- numbers -------------------------------------------------------------------------------

// FloatToStr: at most 15 significant digits, an exponent (1E20, 1E-5) only
// outside the fixed range.
std::string FloatToStrText(double value);
// FormatFloat with the pattern (sections ';', placeholders '0' and '#', '.',
// ',' for thousands, E+00 / E-00, quoted text); an empty pattern writes as
// FloatToStr.
std::string FormatFloatText(std::string_view pattern, double value);
// Str(X, S) without a width: " 1.50000000000000E+0000" (sign place, 15
// digits, a signed four-digit exponent).
std::string StrRealText(double value);
// IntToHex of a 32-bit value: upper-case digits, at least `digits` of them
// (at most 32); a negative value is written as its 32-bit pattern.
std::string IntToHexText(std::int32_t value, int digits);
// Format: the platform's "%[index:][-][width][.prec]type" directives (d u x e
// f g n m s p, '*' for index, width or precision) over the list's elements.
// An element acts as the argument of its own kind: integers for d, u and x,
// numbers for e, f, g, n and m, and every element as text for s. A directive
// that does not fit its element, or has none, raises EConvertError.
std::string FormatText(std::string_view format, const std::vector<Variant>& args);

// Val: reads the real number of the text (leading blanks, sign, digits, one
// point, exponent). Returns 0 when the whole text is a number, else the
// 1-based position of the first character that is not (value then 0).
int ValText(std::string_view text, double& value);
// StrToInt (leading blanks, sign, '$' or 0x for hexadecimal) and StrToFloat
// (blanks around it, '.' as separator); EConvertError for anything else.
std::int32_t StrToIntValue(std::string_view text);
double StrToFloatValue(std::string_view text);

// ---- dates ---------------------------------------------------------------------------------

// FormatDateTime with the platform's pattern letters (c d dd ddd dddd ddddd
// dddddd m mm mmm mmmm yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm / :
// and quoted text); an empty pattern means "c".
std::string FormatDateTimeText(std::string_view pattern, double dateTime);
// DateToStr: the short date form "dd.mm.yy".
std::string DateToStrText(double date);
// StrToDate: day, month and year in the order of the short date format,
// separated by the date separator (blanks allowed around the numbers); two
// numbers mean day and month of the current year; a year of at most two
// digits falls in the 100 years from currentYear - 50 to currentYear + 49.
bool TryStrToDateValue(std::string_view text, int currentYear, double& date);
// The same, raising EConvertError "'<text>' is not a valid date".
double StrToDateValue(std::string_view text, int currentYear);
// A date with an optional time of day after it ("dd.mm.yy h:nn[:ss]"), as
// a text is read into a date value.
bool TryStrToDateTimeValue(std::string_view text, int currentYear, double& dateTime);
// EncodeDate, raising EConvertError for an invalid date.
double EncodeDateValue(int year, int month, int day);

}  // namespace ferian::script
