// Numbers and dates in text form, as the whole program reads and writes them.
//
// Numbers are written and read with a point as the decimal separator; a text
// that is no number reads as 0. Amounts are rounded with the rounding modes of
// the declaration program (its setting RoundMethod).
//
// Dates reach the checks as display texts DD.MM.YYYY and are compared in the
// form YYYYMMDD; a two-digit year above 70 means 19.., 70 or below 20...
// An invalid date gives the empty comparison text, which sorts before every
// valid date.
//
// The rest-day calendar (weekends, public holidays and working Saturdays and
// Sundays) comes from the sections "Date."+year of ChkDoc.ini.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/datetime.h"

namespace ferian {

class TRuntime;

// ---- formats ------------------------------------------------------------------

inline constexpr const char* kShortDateFormat = "dd/mm/yy";
inline constexpr const char* kLongDateFormat = "dd/mm/yyyy";
inline constexpr char kDateSeparator = '.';
inline constexpr char kDecimalSeparator = '.';

// Fixes the number and date formats of the run and writes them to the log.
void SetupFormats(TRuntime& rt);

// ---- numbers ------------------------------------------------------------------

// Reads a number written with the given decimal separator: blanks around it,
// an optional sign, digits with at most one separator, an optional exponent.
// False (value untouched) for anything else.
bool TryTextToFloat(std::string_view text, char decimalSeparator, double& value);

// TryTextToFloat with a point; when that fails, once more with the text's first
// "." changed into "," (or, without a point, its first "," into "."), so that
// 12,5 reads as 12.5. False when neither reading succeeds.
bool TryTextToFloatEitherSeparator(std::string_view text, double& value);

// Powers of ten that a double holds exactly.
inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// A short plain decimal: an optional sign and 1 to 15 digits with at most one
// separator (either of the two given), nothing else. Its digits are a whole
// number exact in a double and its decimals a power of ten exact too, so their
// quotient, rounded once, is the nearest double of the decimal: the reading of
// the general grammar, without its trimming, exponent and separator swaps.
// False (value untouched) for any other text.
inline bool ReadShortDecimal(std::string_view t, char separator, char otherSeparator, double& value) {
  const std::size_t n = t.size();
  if (n == 0 || n > 17) return false;
  const bool negative = t[0] == '-';
  const std::size_t start = negative || t[0] == '+' ? 1 : 0;
  const char* p = t.data() + start;
  const char* const end = t.data() + n;
  std::int64_t digits = 0;
  unsigned digit = 0;
  while (p != end && (digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0') < 10) {
    digits = digits * 10 + digit;
    ++p;
  }
  std::size_t decimals = 0;
  const bool hasSeparator = p != end;
  if (hasSeparator) {
    if (*p != separator && *p != otherSeparator) return false;
    const char* const point = p++;
    while (p != end && (digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0') < 10) {
      digits = digits * 10 + digit;
      ++p;
    }
    if (p != end) return false;
    decimals = static_cast<std::size_t>(end - point - 1);
  }
  const std::size_t count = n - start - (hasSeparator ? 1 : 0);
  if (count == 0 || count > 15) return false;
  // Over 1 the quotient is the whole number itself.
  const double parsed = decimals != 0 ? static_cast<double>(digits) / kExactPowersOfTen[decimals]
                                      : static_cast<double>(digits);
  value = negative ? -parsed : parsed;
  return true;
}

// The value as the C library's "%.15G" writes it in the "C" locale, whatever
// the process locale says: at most 15 significant digits without trailing
// zeros, a point, and an exponent of at least two digits from 1E+15 on and
// below 1E-04 (1.5E+20, 1E-05); INF and NAN for the non-finite.
std::string GeneralFloatText(double value);

// The tolerant number reader: trimmed; empty reads as 0; when the text is no
// number with a point, its first "." becomes "," (or, without a point, its
// first "," becomes ".") and it is read once more; otherwise 0.
double TextToFloat(std::string_view text);
double TextToNumber(std::string_view text);

// The rounding modes of the declaration program. Rounding works on the
// magnitude, so "up" is away from zero. A setting value outside 1..4 truncates.
enum class TRoundMode : int {
  Truncate = 0,
  HalfUp = 1,      // half up, with the repair of floating-point noise (…4999999 counts as …5)
  NoiseOnly = 2,   // only the noise repair; otherwise cut off
  Up = 3,          // up when anything non-zero is dropped
  WholeUp = 4,     // a whole number, up when the hundredths are not 00
};
// The mode a setting value (RoundMethod) stands for.
inline TRoundMode RoundModeFromSetting(long long value) {
  return (value >= 1 && value <= 4) ? static_cast<TRoundMode>(value) : TRoundMode::Truncate;
}

// Whether FormatRounded removes the trailing zeros of the fraction.
enum class TTrailingZeros { Keep, Strip };

// The value rounded to the decimals (0..255) in the mode, as a text with a
// point; empty for a value that is not a finite number. A negative value keeps
// its minus sign even when it rounds to zero ("-0.00").
std::string FormatRounded(int decimals, TRoundMode mode, TTrailingZeros zeros, double value);
// The value rounded the same way (trailing zeros kept); 0 for a non-finite value.
double RoundValue(TRoundMode mode, int decimals, double value);
// The nearest whole number, halves to the even neighbour, decided on the
// value's decimal text of 15 significant digits (2.5 gives 2, 3.5 gives 4,
// a computed 0.5 + 1 gives 2); from 10^15 on, where those digits end before
// the units, on the value as held (a whole number stays as it is); 0 for a
// value that is not a finite number.
// Values of any size stay doubles: no integer conversion can overflow.
double RoundHalfEven(double value);
// Amounts computed from decimal numbers carry binary remainders: 150.001 -
// 150 is 0.00099999999999909, 0.1 + 0.2 - 0.3 is 5.6e-17. These read such a
// result at the places a double carries for numbers of the operands' size
// (15 significant digits of the largest operand, at most 15 places), where a
// remainder is gone and every digit the operands could hold is kept.
//
// The result rid of its remainder (largest: the largest operand's magnitude).
double DecimalResult(double value, double largest);
// a - b rid of its remainder: 256.011 - 256 is 0.011 as the literal reads.
double DecimalDifference(double a, double b);
// Whether |a - b| is more than the threshold, compared so: 150.001 against
// 150 differs by 0.001, which is not more than 0.001; 1000.0011 against
// 1000 differs by more. A difference that is not a finite number is more.
bool DiffersByMore(double a, double b, double threshold);
// A running sum of decimal numbers whose value is rid of its remainder:
// amounts that cancel each other out sum to 0.
class TDecimalSum {
 public:
  TDecimalSum& operator+=(double term);
  TDecimalSum& operator-=(double term) { return *this += -term; }
  double Value() const { return DecimalResult(sum_, largest_); }

 private:
  double sum_ = 0;
  double largest_ = 0;
};
// Reads the text with TextToFloat, rounds it, writes it back.
void RoundValueText(std::string& text, TRoundMode mode, int decimals);
// With a point in the text, trailing zeros and then a trailing point removed;
// a text without a point keeps its zeros.
std::string StripTrailingZeros(std::string_view text);

// ---- date texts ---------------------------------------------------------------

// DD.MM.YYYY of a date.
std::string DateToDisplayText(TDateTime date);
// YYYYMMDD of a date (the year as a plain number).
std::string DateToYmd(TDateTime date);
// The comparison form of a date text: D.MM.YY, DD.MM.YY, DD.MM.YYYY or
// YYYY.MM.DD (separators blank, '-', '.', '/'); empty for any other layout.
// The digits are not validated here.
std::string DateTextToYmd(std::string_view text);
// DD.MM.YYYY of an eight-character YYYYMMDD text; empty otherwise.
std::string YmdToDisplayDate(std::string_view ymd);
// Whether the text is a real calendar date in one of the accepted layouts.
bool IsValidDateText(std::string_view text);
// For a valid date text, its display form and true; otherwise empty and false.
bool NormalizeDateText(std::string_view text, std::string& display);
// The date of a valid date text.
bool TryDateTextToDate(std::string_view text, TDateTime& date);
// Dates typed without separators (YYYYMMDD, DDMMYYYY, DDMMYY, DDMMY) in
// display form; a valid date text comes back unchanged; empty otherwise.
std::string NormalizeShortDate(std::string_view text);
// A phrase such as "5 МАЯ", "КОНЕЦ ФЕВРАЛЯ" or "НАЧАЛА МАЯ" (upper case, month
// in the genitive) as a date of the reference date's year; empty when it is no date.
std::string MonthPhraseToDate(std::string_view phrase, TDateTime referenceDate);

// ---- date logic ----------------------------------------------------------------

// Whether the two directions of CompareDateTexts are asked for.
enum class TDateOrder { LessOrEqual, GreaterOrEqual };
// a <= b (LessOrEqual) or a >= b (GreaterOrEqual), compared as YYYYMMDD texts.
bool CompareDateTexts(std::string_view a, std::string_view b, TDateOrder order);
// from <= date <= to; a side is tested only when its bound and the date are
// both valid dates, so an empty or invalid bound is open and an invalid date
// lies in every range.
bool DateInRange(std::string_view from, std::string_view to, std::string_view date);
// What DateInRange compares of a date text: YYYYMMDD of a valid date, empty
// otherwise; and DateInRange over texts already in that form.
std::string DateRangeKey(std::string_view text);
bool DateKeysInRange(std::string_view fromKey, std::string_view toKey, std::string_view dayKey);
// The date n days later (earlier) in display form; the text unchanged when it
// is not a valid date.
std::string AddDays(std::string_view date, int n);
std::string SubtractDays(std::string_view date, int n);
// The same day one year later in display form, as the calendar adds a year:
// 29 February becomes 28 February of a year without a leap day. Empty when
// the text is no date. A document that serves a year runs out on that day.
std::string OneYearLater(std::string_view date);
// Whole days between the two dates, never negative; 0 when either is not a
// valid date.
int DaysBetweenTexts(std::string_view a, std::string_view b);

// ---- rest days ----------------------------------------------------------------

// Reads Holidays and Workdays of the section "Date."+year of ParvekDir +
// ChkDoc.ini into the runtime's calendar (missing keys give empty lists).
void ReadRestDays(TRuntime& rt, int year);
// Whether the date is a rest day: a day listed under Workdays works; else a day
// listed under Holidays rests; else Saturdays and Sundays rest. The calendar of
// the date's year is read when another one is loaded. An invalid date works.
bool IsRestDay(TRuntime& rt, std::string_view date);
// For a valid date from 01.01.2010 on: the first day of the run of rest days
// just before the date, or the date itself when the day before it works (the
// day whose exchange rate applies). Earlier or invalid dates come back unchanged.
std::string SkipBackRestDays(TRuntime& rt, std::string_view date);

}  // namespace ferian
