/*
 * Turns numbers, dates and currency into text and back for the script's formatting and conversion
 * routines. A real first becomes a TDigits record in BaseDigits, is cut to the wanted length by
 * RoundDigits, and is then laid out by FixedText, GeneralText, ExponentText or the picture in
 * ApplySection. FormatFloatText picks the section of a picture, FormatText walks a directive
 * string and takes its arguments in turn, and AppendDateTime expands date pictures, calling itself
 * for nested formats. The parsers move an index through the text and report failure by a result or
 * by EConvertError. Separators, names and currency layout come from the one shared ScriptFormats
 * record.
 */
#include "script/engine/builtins_format.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>

#include "core/text/datetime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian::script {

namespace {

// Fields not assigned here, such as ThousandSeparator and TimeSeparator, keep what the struct's
// own declaration gives them.
TScriptFormats MakeFormats() {
  TScriptFormats f;
  f.ShortDateFormat = kShortDateFormat;
  f.LongDateFormat = kLongDateFormat;
  f.DateSeparator = kDateSeparator;
  f.DecimalSeparator = kDecimalSeparator;
  f.CurrencyString = "р."_w;
  f.ShortMonthNames = {"янв"_w, "фев"_w, "мар"_w, "апр"_w, "май"_w, "июн"_w,
                       "июл"_w, "авг"_w, "сен"_w, "окт"_w, "ноя"_w, "дек"_w};
  f.LongMonthNames = {"Январь"_w, "Февраль"_w, "Март"_w,     "Апрель"_w,  "Май"_w,    "Июнь"_w,
                      "Июль"_w,   "Август"_w,  "Сентябрь"_w, "Октябрь"_w, "Ноябрь"_w, "Декабрь"_w};
  // Sunday must stay first: AppendDateTime indexes both day tables with DayOfWeek(value) - 1.
  f.ShortDayNames = {"Вс"_w, "Пн"_w, "Вт"_w, "Ср"_w, "Чт"_w, "Пт"_w, "Сб"_w};
  f.LongDayNames = {"воскресенье"_w, "понедельник"_w, "вторник"_w, "среда"_w,
                    "четверг"_w,     "пятница"_w,     "суббота"_w};
  return f;
}

// ---- decimal digits of a real ------------------------------------------------------------

// |value| = 0.Digits x 10^Exponent; no leading or trailing zero digits; no
// digits for zero.
struct TDigits {
  // Kept apart from the digits, so a negative value that rounds to nothing still has it set; the
  // layout functions decide whether to show it.
  bool Negative = false;
  std::string Digits;
  // Where the point falls, counted from the first digit: 123.45 is "12345" with 3, 0.00123 is
  // "123" with -2.
  int Exponent = 0;
};

// Dropping zeros at the end leaves the value unchanged, since the digits are a fraction. DigitAt
// supplies them again on output.
void StripTrailingZeroDigits(TDigits& d) {
  while (!d.Digits.empty() && d.Digits.back() == '0') d.Digits.pop_back();
  // Zero thus has a single form, no digits and exponent 0, which callers test with Digits.empty().
  if (d.Digits.empty()) d.Exponent = 0;
}

// The value's digits, correctly rounded to `significant` (15..18) digits.
TDigits BaseDigits(double value, int significant) {
  TDigits d;
  d.Negative = value < 0;
  // Infinities and NaN come back looking like zero, so callers test isfinite first.
  if (value == 0 || !std::isfinite(value)) return d;
  // d.ddd...e[+-]xx, whatever the process locale.
  char buf[64];
  // The precision counts digits after the point, hence one less. With 15, 1234.5 is written as
  // 1.23450000000000e+03, giving the digits "12345" and the exponent 4.
  const auto written =
      std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, significant - 1);
  const std::string_view text(buf, static_cast<std::size_t>(written.ptr - buf));
  const std::size_t e = text.find('e');
  d.Digits.push_back(text[0]);
  // Index 1 is the point, which is there because at least 15 digits are asked for.
  for (std::size_t i = 2; i < e; ++i) d.Digits.push_back(text[i]);
  // from_chars accepts no plus sign, so the sign is stepped over here and applied by hand below.
  const std::size_t digitsAt = e + 2;  // after the exponent's sign
  int exponent = 0;
  std::from_chars(text.data() + digitsAt, text.data() + text.size(), exponent);
  // One is added because d.ddd becomes 0.dddd.
  d.Exponent = (text[e + 1] == '-' ? -exponent : exponent) + 1;
  StripTrailingZeroDigits(d);
  return d;
}

// Keeps the first `keep` digits, rounding half away from zero.
void RoundDigits(TDigits& d, int keep) {
  // With no digit to drop the value is already exact at this length; callers pad with zeros
  // through DigitAt.
  if (d.Digits.empty() || keep >= static_cast<int>(d.Digits.size())) return;
  // The first digit lies more than one place below the last one kept, so the value rounds to zero:
  // 0.004 to one decimal has exponent -2 and keep -1.
  if (keep < 0) {
    d.Digits.clear();
    d.Exponent = 0;
    return;
  }
  // Only the first dropped digit decides, and it is a decimal digit of the value already rounded
  // by BaseDigits. So 2.675 to two decimals gives 2.68, although the nearest double lies slightly
  // below 2.675.
  const bool up = d.Digits[static_cast<std::size_t>(keep)] >= '5';
  d.Digits.resize(static_cast<std::size_t>(keep));
  if (up) {
    // The carry runs left through the nines. With keep 0 the loop does not run and i is -1, so 0.6
    // becomes the digit "1" with exponent 1.
    int i = keep - 1;
    while (i >= 0 && d.Digits[static_cast<std::size_t>(i)] == '9') d.Digits[static_cast<std::size_t>(i--)] = '0';
    if (i < 0) {
      // The carry left the front, so the number grows by a place: "999" with exponent 1 (9.99)
      // kept to two digits becomes "100" with exponent 2, stripped to "1", which is 10.
      d.Digits.insert(d.Digits.begin(), '1');
      ++d.Exponent;
    } else {
      ++d.Digits[static_cast<std::size_t>(i)];
    }
  }
  StripTrailingZeroDigits(d);
}

// Positions outside the stored digits read as '0' on both sides. This restores stripped zeros and
// gives the zeros after the point: 0.05 is "5" with exponent -1, so its two decimals are read at
// -1 and 0 as "05".
char DigitAt(const TDigits& d, int index) {
  return index >= 0 && index < static_cast<int>(d.Digits.size()) ? d.Digits[static_cast<std::size_t>(index)] : '0';
}

// The integer digits of a rounded value ("" for a value below 1).
std::string IntegerDigits(const TDigits& d) {
  std::string text;
  // Runs by the exponent, not by the digit count: "12" with exponent 4 gives "1200".
  for (int i = 0; i < d.Exponent; ++i) text.push_back(DigitAt(d, i));
  return text;
}

std::string GroupThousands(const std::string& digits, char separator) {
  std::string text;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    text.push_back(digits[i]);
    // Digits still to come; a separator follows when they form whole groups of three, so never
    // after the last digit.
    const std::size_t fromRight = n - 1 - i;
    if (fromRight > 0 && fromRight % 3 == 0) text.push_back(separator);
  }
  return text;
}

// The width counts digits only; a minus is added on top, so -5 at width 2 is "-05".
std::string PadNumber(long long value, int width) {
  std::string text = std::to_string(value < 0 ? -value : value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  return value < 0 ? "-" + text : text;
}

std::string NonFiniteText(double value) {
  if (std::isnan(value)) return "NAN";
  return value < 0 ? "-INF" : "INF";
}

// ffFixed / ffNumber: the value with `decimals` digits after the point.
std::string FixedText(double value, int decimals, bool thousands) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  TDigits d = BaseDigits(value, 15);
  // The exponent is the number of integer digits, so this sum is how many digits survive: 1234.567
  // with two decimals keeps 4 + 2 and becomes 1234.57.
  RoundDigits(d, d.Exponent + decimals);
  std::string intPart = IntegerDigits(d);
  if (intPart.empty()) intPart = "0";
  if (thousands) intPart = GroupThousands(intPart, ScriptFormats().ThousandSeparator);
  // A value that rounds to zero loses its sign here (FormatFloat keeps it).
  std::string text = d.Negative && !d.Digits.empty() ? "-" + intPart : intPart;
  if (decimals > 0) {
    text.push_back(ScriptFormats().DecimalSeparator);
    // Starts at the first digit after the point; the index is negative for values below 0.1, where
    // DigitAt returns the leading zeros.
    for (int j = 0; j < decimals; ++j) text.push_back(DigitAt(d, d.Exponent + j));
  }
  return text;
}

// ffGeneral: the shortest of fixed and scientific with `precision` digits;
// the exponent has at least `expDigits` digits and a sign only when negative.
std::string GeneralText(double value, int precision, int expDigits) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  // At least 15 digits are taken even for a smaller precision, and RoundDigits then shortens them
  // in decimal, so halves round away from zero.
  TDigits d = BaseDigits(value, std::clamp(precision, 15, 18));
  RoundDigits(d, precision);
  // Tested before the sign is written, so zero is a plain "0".
  if (d.Digits.empty()) return "0";
  std::string text = d.Negative ? "-" : "";
  // Scientific form is used when the integer part needs more digits than the precision gives, or
  // when more than three zeros follow the point. At precision 15, 1E15 has exponent 16 and is
  // scientific; 0.0001 has exponent -3 and stays fixed, 0.00001 becomes 1E-5.
  if (d.Exponent > precision || d.Exponent < -3) {
    text.push_back(d.Digits[0]);
    if (d.Digits.size() > 1) {
      text.push_back(ScriptFormats().DecimalSeparator);
      text.append(d.Digits, 1, std::string::npos);
    }
    // One digit stands before the separator here, while TDigits counts from in front of it.
    const int exponent = d.Exponent - 1;
    text += 'E';
    if (exponent < 0) text += '-';
    text += PadNumber(std::abs(exponent), expDigits);
    return text;
  }
  const std::string intPart = IntegerDigits(d);
  text += intPart.empty() ? "0" : intPart;
  // Digits remain after the integer part only when there are more of them than the exponent;
  // otherwise no separator is written.
  if (static_cast<int>(d.Digits.size()) > d.Exponent) {
    text.push_back(ScriptFormats().DecimalSeparator);
    // A negative exponent is the number of zeros after the point: 0.0012 is "12" with -2, so "0",
    // the separator, "00" and "12".
    for (int i = std::min(d.Exponent, 0); i < 0; ++i) text.push_back('0');
    text.append(d.Digits, static_cast<std::size_t>(std::max(d.Exponent, 0)), std::string::npos);
  }
  return text;
}

// ffExponent: "d.ddd" with `precision` digits, 'E', a sign and at least
// `expDigits` exponent digits.
std::string ExponentText(double value, int precision, int expDigits, bool signPlace) {
  if (!std::isfinite(value)) return (signPlace && !(value < 0) ? " " : "") + NonFiniteText(value);
  TDigits d = BaseDigits(value, std::clamp(precision, 15, 18));
  RoundDigits(d, precision);
  // With signPlace a blank stands where a minus would, so both signs give the same width.
  std::string text = d.Negative ? "-" : (signPlace ? " " : "");
  text.push_back(d.Digits.empty() ? '0' : d.Digits[0]);
  if (precision > 1) {
    text.push_back(ScriptFormats().DecimalSeparator);
    // Missing digits are written as zeros, so the mantissa has exactly the asked precision, unlike
    // in GeneralText.
    for (int i = 1; i < precision; ++i) text.push_back(DigitAt(d, i));
  }
  // Zero has no leading digit to place, so its exponent is written as 0 and not as -1.
  const int exponent = d.Digits.empty() ? 0 : d.Exponent - 1;
  text += 'E';
  text += exponent < 0 ? '-' : '+';
  text += PadNumber(std::abs(exponent), expDigits);
  return text;
}

std::string CurrencyText(double value, int decimals) {
  const TScriptFormats& f = ScriptFormats();
  // The magnitude is formatted alone, because the layouts below place the minus or the brackets
  // themselves.
  std::string number = FixedText(std::fabs(value), decimals, true);
  const std::string& cur = f.CurrencyString;
  // Written as a negated test so that NaN takes the positive layouts.
  if (!(value < 0)) {
    switch (f.CurrencyFormat) {
      case 0: return cur + number;
      case 1: return number + cur;
      case 2: return cur + " " + number;
      default: return number + " " + cur;
    }
  }
  // Layout numbers not listed fall to the default, which is the same as 8.
  switch (f.NegCurrFormat) {
    case 0: return "(" + cur + number + ")";
    case 1: return "-" + cur + number;
    case 4: return "(" + number + cur + ")";
    case 5: return "-" + number + cur;
    case 8: return "-" + number + " " + cur;
    case 9: return "-" + cur + " " + number;
    default: return "-" + number + " " + cur;
  }
}

// ---- FormatFloat ---------------------------------------------------------------------------

struct TPatternInfo {
  int IntPlaces = 0;     // '0' and '#' before the point
  int MinInt = 0;        // from the first '0' before the point
  int DecPlaces = 0;     // '0' and '#' after the point
  int MinDec = 0;        // up to the last '0' after the point
  // Set by a comma anywhere before the exponent and outside quotes; its position does not matter.
  bool Thousands = false;
  bool Scientific = false;
  // The zeros after the exponent's sign: the fewest exponent digits to show.
  int ExpDigits = 0;
};

bool IsQuote(char c) { return c == '"' || c == '\''; }

// The character at i must be the opening quote. An unclosed quote runs to the end of the text, and
// the result is always past i, so the loops that use it advance.
std::size_t SkipQuoted(std::string_view s, std::size_t i) {
  const char q = s[i];
  const std::size_t end = s.find(q, i + 1);
  return end == std::string_view::npos ? s.size() : end + 1;
}

// An E without a sign after it is ordinary text.
bool IsExponentAt(std::string_view s, std::size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

// Measures a section before any digit is produced, because the integer digits are placed from the
// right. "#,##0.00##" gives IntPlaces 4, MinInt 1, DecPlaces 4, MinDec 2 and Thousands.
TPatternInfo AnalysePattern(std::string_view s) {
  TPatternInfo info;
  bool afterPoint = false;
  int firstZero = -1;
  for (std::size_t i = 0; i < s.size();) {
    const char c = s[i];
    if (IsQuote(c)) {
      i = SkipQuoted(s, i);
      continue;
    }
    if (c == '0' || c == '#') {
      if (afterPoint) {
        ++info.DecPlaces;
        // Overwritten at each '0', so a '#' in front of a later '0' is also a place that must be
        // shown.
        if (c == '0') info.MinDec = info.DecPlaces;
      } else {
        if (c == '0' && firstZero < 0) firstZero = info.IntPlaces;
        ++info.IntPlaces;
      }
    } else if (c == '.' && !afterPoint) {
      afterPoint = true;
    } else if (c == ',') {
      info.Thousands = true;
    } else if (IsExponentAt(s, i)) {
      info.Scientific = true;
      i += 2;
      while (i < s.size() && s[i] == '0') {
        ++info.ExpDigits;
        ++i;
      }
      // Placeholders after the exponent are not counted; ApplySection copies them as plain text
      // once exponentDone is set.
      break;
    }
    ++i;
  }
  // All places from the first '0' on are obligatory: "#0##" has four places, the first '0' at 1,
  // so at least three digits.
  info.MinInt = firstZero < 0 ? 0 : info.IntPlaces - firstZero;
  return info;
}

// Returns one to three views into the pattern, which must outlive them. Empty sections are kept,
// because FormatFloatText gives them a meaning.
std::vector<std::string_view> SplitSections(std::string_view pattern) {
  std::vector<std::string_view> sections;
  std::size_t start = 0;
  for (std::size_t i = 0; i < pattern.size();) {
    if (IsQuote(pattern[i])) {
      i = SkipQuoted(pattern, i);
      continue;
    }
    // After two splits a further semicolon stays in the third section as text.
    if (pattern[i] == ';' && sections.size() < 2) {
      sections.push_back(pattern.substr(start, i - start));
      start = i + 1;
    }
    ++i;
  }
  sections.push_back(pattern.substr(start));
  return sections;
}

std::string ApplySection(std::string_view section, double magnitude, bool minus) {
  const TScriptFormats& f = ScriptFormats();
  const TPatternInfo info = AnalysePattern(section);
  std::string intDigits;  // the digits the integer placeholders show
  std::string fraction;
  std::string exponentText;
  if (info.Scientific) {
    // A mantissa needs an integer digit even when the section has no place for one.
    const int intCount = std::max(info.IntPlaces, 1);
    TDigits d = BaseDigits(magnitude, 15);
    RoundDigits(d, intCount + info.DecPlaces);
    for (int i = 0; i < intCount; ++i) intDigits.push_back(DigitAt(d, i));
    for (int j = 0; j < info.DecPlaces; ++j) fraction.push_back(DigitAt(d, intCount + j));
    // Read after rounding, which may have raised it. With "0.00E+00", 1234.5 keeps 3 digits "123",
    // and 4 - 1 leaves the exponent 3: 1.23E+03.
    const int exponent = d.Digits.empty() ? 0 : d.Exponent - intCount;
    exponentText = PadNumber(std::abs(exponent), info.ExpDigits);
    exponentText.insert(0, exponent < 0 ? "-" : "+");
  } else {
    TDigits d = BaseDigits(magnitude, 15);
    // From 1E18 up the picture is given up, literal text included, and the general form is
    // returned.
    if (d.Exponent > 18) return (minus ? "-" : "") + GeneralText(magnitude, 15, 0);
    RoundDigits(d, d.Exponent + info.DecPlaces);
    intDigits = IntegerDigits(d);
    for (int j = 0; j < info.DecPlaces; ++j) fraction.push_back(DigitAt(d, d.Exponent + j));
  }
  // A value below 1 has no integer digits here, so "0.0" gains a "0" while "#.0" shows none.
  if (static_cast<int>(intDigits.size()) < info.MinInt)
    intDigits.insert(0, static_cast<std::size_t>(info.MinInt) - intDigits.size(), '0');
  while (static_cast<int>(fraction.size()) > info.MinDec && fraction.back() == '0') fraction.pop_back();

  const bool thousands = info.Thousands && !info.Scientific;
  const int intCount = static_cast<int>(intDigits.size());
  std::string out = minus ? "-" : "";
  // Groups are counted from the right end of the digits shown, not of the placeholders, so digits
  // beyond the picture are grouped too.
  auto emitDigit = [&](int j) {
    out.push_back(intDigits[static_cast<std::size_t>(j)]);
    const int fromRight = intCount - 1 - j;
    if (thousands && fromRight > 0 && fromRight % 3 == 0) out.push_back(f.ThousandSeparator);
  };
  int intIndex = 0, decIndex = 0;
  bool afterPoint = false, exponentDone = false;
  for (std::size_t i = 0; i < section.size();) {
    const char c = section[i];
    if (IsQuote(c)) {
      const std::size_t end = SkipQuoted(section, i);
      // Leaves out the closing quote when there is one. The test end > i + 1 keeps a lone quote at
      // the end of the section from being taken as its own closing quote.
      const std::size_t textEnd = end <= section.size() && end > i + 1 && section[end - 1] == c ? end - 1 : end;
      out.append(section.substr(i + 1, textEnd - i - 1));
      i = end;
      continue;
    }
    if ((c == '0' || c == '#') && !exponentDone) {
      if (afterPoint) {
        // Trailing zeros under '#' were trimmed from the fraction, so later places may have no
        // digit and show nothing.
        if (decIndex < static_cast<int>(fraction.size())) out.push_back(fraction[static_cast<std::size_t>(decIndex)]);
        ++decIndex;
      } else {
        // Placeholders and digits are matched from the right. For 12345 in "00-00" the first place
        // has three to its right, so upTo is 1: digit 0 goes out in front, then digit 1, and the
        // result is 123-45.
        const int fromRight = info.IntPlaces - 1 - intIndex;
        const int upTo = intCount - 1 - fromRight;  // the digit this placeholder shows
        if (intIndex == 0)
          for (int j = 0; j < upTo; ++j) emitDigit(j);
        // A negative upTo means the number is shorter than the picture; the place stays empty.
        if (upTo >= 0 && upTo < intCount) emitDigit(upTo);
        ++intIndex;
      }
    } else if (c == '.' && !afterPoint && !exponentDone) {
      // Without integer places no placeholder would write these digits, so they go out before the
      // point: ".00" shows 12.5 with its "12".
      if (info.IntPlaces == 0)
        for (int j = 0; j < intCount; ++j) emitDigit(j);
      afterPoint = true;
      // "0.##" shows 3 without a separator, as no decimal is left.
      if (!fraction.empty()) out.push_back(f.DecimalSeparator);
    } else if (c == ',' && !exponentDone) {
      // placed by the thousands grouping
    } else if (info.Scientific && !exponentDone && IsExponentAt(section, i)) {
      out.push_back(c);
      // "E+" always shows the sign, "E-" only a minus; exponentText begins with its sign, which
      // substr(1) removes.
      out += section[i + 1] == '+' || exponentText[0] == '-' ? exponentText : exponentText.substr(1);
      i += 2;
      while (i < section.size() && section[i] == '0') ++i;
      exponentDone = true;
      continue;
    } else {
      out.push_back(c);
    }
    ++i;
  }
  return out;
}

// ---- Format ----------------------------------------------------------------------------------

bool IsIntegerKind(std::uint16_t t) {
  return t == varSmallint || t == varInteger || t == varShortInt || t == varByte || t == varWord ||
         t == varLongWord || t == varInt64;
}
// Dates and currency count as numbers for the real directives; strings are not converted.
bool IsNumberKind(std::uint16_t t) {
  return IsIntegerKind(t) || t == varSingle || t == varDouble || t == varDate || t == varCurrency;
}

// Declared noreturn, so callers go on after it as if the check had passed.
[[noreturn]] void InvalidFormat(std::string_view format) {
  throw EConvertError("Format '" + std::string(format) + "' invalid or incompatible with argument");
}

std::string HexDigits(std::uint64_t value) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  // Tested at the end so that zero still gives one digit.
  do {
    text.insert(text.begin(), kHex[value & 15]);
    value >>= 4;
  } while (value != 0);
  return text;
}

std::string PadLeftZeros(std::string digits, int width) {
  // A width of -1, a directive without precision, leaves the digits as they are.
  if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
  return digits;
}

// ---- dates -------------------------------------------------------------------------------

int CountRun(std::string_view s, std::size_t i, char lower) {
  int n = 0;
  while (i + static_cast<std::size_t>(n) < s.size() &&
         LoCaseChar(s[i + static_cast<std::size_t>(n)]) == lower)
    ++n;
  return n;
}

// i must not exceed the size, or the subtraction would wrap.
bool StartsTextAt(std::string_view s, std::size_t i, std::string_view word) {
  return s.size() - i >= word.size() && SameText(s.substr(i, word.size()), word);
}

// Whether an am/pm marker follows in the pattern (the hours then count to 12).
bool HasAmPmAfter(std::string_view s, std::size_t i) {
  while (i < s.size()) {
    if (IsQuote(s[i])) {
      i = SkipQuoted(s, i);
      continue;
    }
    // Only markers after the hour count, wherever they stand; quoted ones were skipped above.
    if (StartsTextAt(s, i, "am/pm") || StartsTextAt(s, i, "a/p") || StartsTextAt(s, i, "ampm")) return true;
    ++i;
  }
  return false;
}

void AppendDateTime(std::string& out, std::string_view pattern, double value, int depth) {
  const TScriptFormats& f = ScriptFormats();
  // The formats inserted by c, t and long runs of d may contain such letters themselves; the limit
  // ends a format that refers to itself.
  if (depth > 3) return;
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
  DecodeDate(value, year, month, day);
  DecodeTime(value, hour, minute, second, msec);
  // True while a following m or mm means minutes. Separators and quoted text leave it alone, so
  // "hh:mm" shows minutes and "dd/mm" the month.
  bool afterHour = false;
  for (std::size_t i = 0; i < pattern.size();) {
    const char c = pattern[i];
    const char lower = LoCaseChar(c);
    if (IsQuote(c)) {
      const std::size_t end = SkipQuoted(pattern, i);
      const std::size_t textEnd = end > i + 1 && pattern[end - 1] == c ? end - 1 : end;
      out.append(pattern.substr(i + 1, textEnd - i - 1));
      i = end;
      continue;
    }
    int run = 1;
    bool hourToken = false;
    switch (lower) {
      case 'c':
        AppendDateTime(out, f.ShortDateFormat, value, depth + 1);
        // The time is added only when the value has a fraction, so a date at midnight shows the
        // date alone.
        if (std::fabs(value - std::trunc(value)) != 0) {
          out.push_back(' ');
          AppendDateTime(out, f.LongTimeFormat, value, depth + 1);
        }
        break;
      case 'd':
        // Only the capped run is consumed; a seventh d starts a new token.
        run = std::min(CountRun(pattern, i, 'd'), 6);
        switch (run) {
          case 1: out += std::to_string(day); break;
          case 2: out += PadNumber(day, 2); break;
          case 3: out += f.ShortDayNames[static_cast<std::size_t>(DayOfWeek(value) - 1)]; break;
          case 4: out += f.LongDayNames[static_cast<std::size_t>(DayOfWeek(value) - 1)]; break;
          case 5: AppendDateTime(out, f.ShortDateFormat, value, depth + 1); break;
          default: AppendDateTime(out, f.LongDateFormat, value, depth + 1); break;
        }
        break;
      case 'm':
        run = std::min(CountRun(pattern, i, 'm'), 4);
        // Three or more letters always mean the month, as minutes have no name.
        if (afterHour && run <= 2) {
          out += run == 1 ? std::to_string(minute) : PadNumber(minute, 2);
        } else {
          switch (run) {
            case 1: out += std::to_string(month); break;
            case 2: out += PadNumber(month, 2); break;
            case 3: out += f.ShortMonthNames[static_cast<std::size_t>(month - 1)]; break;
            default: out += f.LongMonthNames[static_cast<std::size_t>(month - 1)]; break;
          }
        }
        break;
      case 'y':
        run = CountRun(pattern, i, 'y');
        out += run <= 2 ? PadNumber(year % 100, 2) : PadNumber(year, 4);
        break;
      case 'h': {
        run = std::min(CountRun(pattern, i, 'h'), 2);
        int shown = hour;
        if (HasAmPmAfter(pattern, i + static_cast<std::size_t>(run))) {
          // Both 0 and 12 are shown as 12, and 13 as 1.
          shown = hour % 12;
          if (shown == 0) shown = 12;
        }
        out += run == 1 ? std::to_string(shown) : PadNumber(shown, 2);
        hourToken = true;
        break;
      }
      case 'n':
        run = std::min(CountRun(pattern, i, 'n'), 2);
        out += run == 1 ? std::to_string(minute) : PadNumber(minute, 2);
        break;
      case 's':
        run = std::min(CountRun(pattern, i, 's'), 2);
        out += run == 1 ? std::to_string(second) : PadNumber(second, 2);
        break;
      case 'z':
        run = CountRun(pattern, i, 'z') >= 3 ? 3 : 1;
        out += run == 1 ? std::to_string(msec) : PadNumber(msec, 3);
        break;
      case 't':
        run = std::min(CountRun(pattern, i, 't'), 2);
        // The nested call starts with its own afterHour, so the inserted format is read on its
        // own.
        AppendDateTime(out, run == 1 ? f.ShortTimeFormat : f.LongTimeFormat, value, depth + 1);
        break;
      case 'a':
        if (StartsTextAt(pattern, i, "am/pm")) {
          run = 5;
          // The marker is copied from the pattern, so its case is kept: "AM/PM" gives AM or PM,
          // "am/pm" gives am or pm.
          out += hour < 12 ? std::string(pattern.substr(i, 2)) : std::string(pattern.substr(i + 3, 2));
        } else if (StartsTextAt(pattern, i, "a/p")) {
          run = 3;
          out.push_back(hour < 12 ? pattern[i] : pattern[i + 2]);
        } else if (StartsTextAt(pattern, i, "ampm")) {
          run = 4;
          out += hour < 12 ? f.TimeAMString : f.TimePMString;
        } else {
          out.push_back(c);
        }
        break;
      case '/': out.push_back(f.DateSeparator); break;
      case ':': out.push_back(f.TimeSeparator); break;
      default: out.push_back(c); break;
    }
    // Letters other than h end the hours' claim on a following "m".
    if (hourToken) afterHour = true;
    else if (IsLatinLetter(c)) afterHour = false;
    // Advances by the letters the token used, which may be fewer than the equal letters in a row.
    i += static_cast<std::size_t>(run);
  }
}

// Reads an unsigned number of at most 9 digits; the count of digits read.
int ScanNumber(std::string_view s, std::size_t& i, int& value) {
  // Nine digits always fit an int. Further digits stay in the text, where the caller finds them
  // instead of a separator or the end.
  int digits = 0;
  value = 0;
  while (i < s.size() && IsDigitChar(s[i]) && digits < 9) {
    value = value * 10 + (s[i] - '0');
    ++i;
    ++digits;
  }
  return digits;
}

void SkipBlanks(std::string_view s, std::size_t& i) {
  while (i < s.size() && s[i] == ' ') ++i;
}

// Reads two or three numbers and leaves i behind them, so a time may follow. After a failure i may
// stand anywhere and date must not be used.
bool ScanDate(std::string_view s, std::size_t& i, int currentYear, double& date) {
  const char sep = ScriptFormats().DateSeparator;
  int numbers[3] = {0, 0, 0};
  int yearDigits = 0;
  int count = 0;
  for (; count < 3; ++count) {
    SkipBlanks(s, i);
    if (count > 0) {
      // A missing separator is no failure here: in "12/05 10:30" the loop ends with two numbers
      // and the rest is left for the time.
      if (i >= s.size() || s[i] != sep) break;
      ++i;
      SkipBlanks(s, i);
    }
    const int digits = ScanNumber(s, i, numbers[count]);
    if (digits == 0) return false;
    // The digits typed are counted, not the value, so "0005" is the year 5 while "05" gets a
    // century.
    if (count == 2) yearDigits = digits;
  }
  if (count < 2) return false;
  // The short date format "dd/mm/yy": day, month, year.
  const int day = numbers[0], month = numbers[1];
  int year = count == 3 ? numbers[2] : currentYear;
  if (count == 3 && yearDigits <= 2) {
    // Places a short year in the hundred years from 50 before the current one. With 2024 the pivot
    // is 1974: 80 becomes 1980, while 30 becomes 1930, lies below the pivot and moves to 2030.
    const int pivot = currentYear - 50;
    year += pivot / 100 * 100;
    if (year < pivot) year += 100;
  }
  return TryEncodeDate(year, month, day, date);
}

}  // namespace

const TScriptFormats& ScriptFormats() {
  // Built at the first call and shared from then on, so references to it stay valid during a run.
  static const TScriptFormats formats = MakeFormats();
  return formats;
}

// ---- numbers -------------------------------------------------------------------------------

std::string FloatToStrText(double value) { return GeneralText(value, 15, 0); }

std::string FormatFloatText(std::string_view pattern, double value) {
  if (!std::isfinite(value)) return NonFiniteText(value);
  if (pattern.empty()) return FloatToStrText(value);
  const std::vector<std::string_view> sections = SplitSections(pattern);
  std::string_view section = sections[0];
  bool minus = value < 0;
  // The section is chosen by the value before rounding. An empty or absent section for zero or
  // negatives falls back to the first.
  if (value == 0 && sections.size() >= 3 && !sections[2].empty()) {
    section = sections[2];
  } else if (value < 0 && sections.size() >= 2 && !sections[1].empty()) {
    section = sections[1];
    // The negative section writes its own sign: "0;(0)" shows -5 as (5). In the fallback to the
    // first section the minus is kept.
    minus = false;
  }
  if (section.empty()) return FloatToStrText(value);
  return ApplySection(section, std::fabs(value), minus);
}

// 1.5 gives " 1.50000000000000E+0000".
std::string StrRealText(double value) { return ExponentText(value, 15, 4, true); }

std::string IntToHexText(std::int32_t value, int digits) {
  // Made unsigned at 32 bits first, so -1 gives eight F digits. The digit count only pads and
  // never cuts.
  return PadLeftZeros(HexDigits(static_cast<std::uint32_t>(value)), std::clamp(digits, 0, 32));
}

std::string FormatText(std::string_view format, const std::vector<Variant>& args) {
  std::string out;
  // The next argument to take; a "*" and an index such as "1:" move it as well.
  std::size_t next = 0;
  auto takeArg = [&]() -> const Variant& {
    if (next >= args.size()) throw EConvertError("No argument for format '" + std::string(format) + "'");
    return args[next++];
  };
  // A number of the directive: digits, or '*' for the next argument; -1 when none.
  auto readNumber = [&](std::size_t& i) -> int {
    if (i < format.size() && format[i] == '*') {
      ++i;
      const Variant& v = takeArg();
      if (!IsIntegerKind(v.Type())) InvalidFormat(format);
      // A negative "*" value becomes -1, the same as no number.
      return static_cast<int>(std::clamp<std::int64_t>(v.AsInt64(), -1, 100000));
    }
    if (i >= format.size() || !IsDigitChar(format[i])) return -1;
    long long n = 0;
    while (i < format.size() && IsDigitChar(format[i])) {
      // Held at 100000 at each step, so a long row of digits cannot overflow.
      n = std::min<long long>(n * 10 + (format[i] - '0'), 100000);
      ++i;
    }
    return static_cast<int>(n);
  };
  for (std::size_t i = 0; i < format.size();) {
    const char c = format[i++];
    if (c != '%') {
      out.push_back(c);
      continue;
    }
    if (i >= format.size()) InvalidFormat(format);
    if (format[i] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    // This number may be an argument index or the width; only a colon after it tells. "%1:5d"
    // reads 1, sees the colon, sets next to 1 and then reads the width 5.
    int width = readNumber(i);
    if (i < format.size() && format[i] == ':') {
      if (width < 0) InvalidFormat(format);
      // Later directives without an index go on from this argument.
      next = static_cast<std::size_t>(width);
      ++i;
      width = -1;
    }
    bool left = false;
    if (width < 0 && i < format.size() && format[i] == '-') {
      left = true;
      ++i;
    }
    if (width < 0) width = readNumber(i);
    int prec = -1;
    if (i < format.size() && format[i] == '.') {
      ++i;
      // A point without digits means precision 0, while no point at all leaves -1, the default of
      // the directive.
      prec = std::max(readNumber(i), 0);
    }
    if (i >= format.size()) InvalidFormat(format);
    const char type = LoCaseChar(format[i++]);
    const Variant& arg = takeArg();
    const std::uint16_t kind = arg.Type();
    std::string text;
    switch (type) {
      case 'd':
      case 'u':
      case 'x': {
        if (!IsIntegerKind(kind)) InvalidFormat(format);
        const std::int64_t v = arg.AsInt64();
        const bool wide = kind == varInt64;
        if (type == 'd') {
          // The magnitude is formed in unsigned arithmetic, so the lowest Int64 has one too. The
          // precision counts digits without the sign: -5 with "%.3d" is -005.
          text = PadLeftZeros(std::to_string(v < 0 ? -static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v)),
                              prec);
          if (v < 0) text.insert(0, "-");
        } else {
          // Narrower kinds are shown as 32 bits, so -1 in an Integer gives FFFFFFFF under %x; only
          // an Int64 shows 64 bits.
          const std::uint64_t u = wide ? static_cast<std::uint64_t>(v) : static_cast<std::uint32_t>(v);
          text = PadLeftZeros(type == 'u' ? std::to_string(u) : HexDigits(u), prec);
        }
        break;
      }
      case 'e':
      case 'f':
      case 'g':
      case 'n':
      case 'm': {
        if (!IsNumberKind(kind)) InvalidFormat(format);
        const double v = arg.AsDouble();
        // For e and g a precision outside 1 to 18 means 15; f, n and m cap it at 18 and accept 0.
        if (type == 'e') text = ExponentText(v, prec < 1 || prec > 18 ? 15 : prec, 3, false);
        else if (type == 'g') text = GeneralText(v, prec < 1 || prec > 18 ? 15 : prec, 0);
        else if (type == 'f') text = FixedText(v, prec < 0 ? 2 : std::min(prec, 18), false);
        else if (type == 'n') text = FixedText(v, prec < 0 ? 2 : std::min(prec, 18), true);
        else text = CurrencyText(v, prec < 0 ? ScriptFormats().CurrencyDecimals : std::min(prec, 18));
        break;
      }
      case 's':
        if (arg.IsArray()) InvalidFormat(format);
        text = arg.AsString();
        // For strings the precision is the greatest length.
        if (prec >= 0 && static_cast<std::size_t>(prec) < text.size()) text.resize(static_cast<std::size_t>(prec));
        break;
      default: InvalidFormat(format);
    }
    // The width only pads; longer text is kept whole.
    if (width > 0 && static_cast<int>(text.size()) < width) {
      const std::string pad(static_cast<std::size_t>(width) - text.size(), ' ');
      text = left ? text + pad : pad + text;
    }
    // Called with the size the result is about to have, before the text is appended.
    CheckTextSize(out.size() + text.size());
    out += text;
  }
  return out;
}

// Returns 0 for a number, otherwise the position, counted from 1, of the character where reading
// stopped; value is then 0. The point is the decimal sign whatever ScriptFormats says.
int ValText(std::string_view text, double& value) {
  value = 0;
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  const std::size_t start = i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  int digits = 0;
  while (i < text.size() && IsDigitChar(text[i])) {
    ++i;
    ++digits;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigitChar(text[i])) {
      ++i;
      ++digits;
    }
  }
  // Digits on either side of the point will do, but one is needed: "abc" gives 1 and "-" gives 2.
  if (digits == 0) return static_cast<int>(i) + 1;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    int expDigits = 0;
    while (i < text.size() && IsDigitChar(text[i])) {
      ++i;
      ++expDigits;
    }
    // An exponent mark needs digits: "1e" gives 3.
    if (expDigits == 0) return static_cast<int>(i) + 1;
  }
  // Blanks are skipped only in front, so "12 " gives 3.
  if (i != text.size()) return static_cast<int>(i) + 1;
  double parsed = 0;
  if (!TryTextToFloat(text.substr(start), '.', parsed)) return static_cast<int>(start) + 1;
  value = parsed;
  return 0;
}

std::int32_t StrToIntValue(std::string_view text) {
  auto fail = [&]() -> std::int32_t {
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  };
  std::size_t i = 0;
  SkipBlanks(text, i);
  bool negative = false;
  // The sign comes before the prefix: "-$10" is -16.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  bool hex = false;
  if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    hex = true;
    i += 2;
  }
  // A sign or prefix alone, or empty text, is no number.
  if (i >= text.size()) return fail();
  std::uint64_t acc = 0;
  for (; i < text.size(); ++i) {
    const char ch = text[i];
    int digit = -1;
    if (IsDigitChar(ch)) digit = ch - '0';
    else if (hex && ch >= 'a' && ch <= 'f') digit = ch - 'a' + 10;
    else if (hex && ch >= 'A' && ch <= 'F') digit = ch - 'A' + 10;
    if (digit < 0) return fail();
    acc = acc * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    // Tested after each digit, so the 64-bit sum stays far from overflowing however long the text
    // is.
    if (acc > 0xFFFFFFFFull) return fail();
  }
  if (hex) {
    // Hex covers all 32 bits and is taken as a bit pattern: "$FFFFFFFF" is -1.
    const std::int32_t pattern = static_cast<std::int32_t>(static_cast<std::uint32_t>(acc));
    // Negated as unsigned, since the pattern $80000000 has no positive Int32 counterpart.
    return negative ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(pattern)) : pattern;
  }
  // The negative range reaches one further: 2147483648 is accepted only with a minus.
  if (acc > (negative ? 2147483648ull : 2147483647ull)) return fail();
  return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(acc)) : static_cast<std::int32_t>(acc);
}

double StrToFloatValue(std::string_view text) {
  double value = 0;
  // Expects the script's own decimal separator, unlike ValText.
  if (!TryTextToFloat(text, ScriptFormats().DecimalSeparator, value))
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
  return value;
}

// ---- dates ---------------------------------------------------------------------------------

std::string FormatDateTimeText(std::string_view pattern, double dateTime) {
  std::string out;
  // An empty pattern means "c": the short date, and the time if there is one.
  AppendDateTime(out, pattern.empty() ? std::string_view("c") : pattern, dateTime, 0);
  return out;
}

std::string DateToStrText(double date) { return FormatDateTimeText(ScriptFormats().ShortDateFormat, date); }

bool TryStrToDateValue(std::string_view text, int currentYear, double& date) {
  std::size_t i = 0;
  double value = 0;
  if (!ScanDate(text, i, currentYear, value)) return false;
  SkipBlanks(text, i);
  // Only blanks may follow the date. The caller's variable is written on success alone.
  if (i != text.size()) return false;
  date = value;
  return true;
}

double StrToDateValue(std::string_view text, int currentYear) {
  double date = 0;
  if (!TryStrToDateValue(text, currentYear, date)) throw EConvertError("'" + std::string(text) + "' is not a valid date");
  return date;
}

bool TryStrToDateTimeValue(std::string_view text, int currentYear, double& dateTime) {
  std::size_t i = 0;
  double date = 0;
  if (!ScanDate(text, i, currentYear, date)) return false;
  SkipBlanks(text, i);
  // A date without a time is accepted.
  if (i == text.size()) {
    dateTime = date;
    return true;
  }
  const char sep = ScriptFormats().TimeSeparator;
  int parts[3] = {0, 0, 0};
  int count = 0;
  for (; count < 3; ++count) {
    if (count > 0) {
      // Seconds may be left out; blanks around the time separator are not accepted.
      if (i >= text.size() || text[i] != sep) break;
      ++i;
    }
    if (ScanNumber(text, i, parts[count]) == 0) return false;
  }
  SkipBlanks(text, i);
  // Hours and minutes are the least a time needs. ScanNumber reads no sign, so only upper limits
  // are tested.
  if (count < 2 || i != text.size() || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return false;
  const double time = EncodeTime(parts[0], parts[1], parts[2], 0);
  // Before day zero the fraction still counts the time as a magnitude, so it is taken away from
  // the date: day -2 at 06:00 is -2.25.
  dateTime = date < 0 ? date - time : date + time;
  return true;
}

double EncodeDateValue(int year, int month, int day) {
  double date = 0;
  if (!TryEncodeDate(year, month, day, date)) throw EConvertError("Invalid argument to date encode");
  return date;
}

}  // namespace ferian::script
