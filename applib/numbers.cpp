/*
 * Reads numbers and booleans out of loosely written text, and turns variants into text, floats or
 * rounded integers. The tolerant number readers share one path: NormaliseSeparators settles which
 * separator is the decimal one, KeepChars drops what cannot belong to a number, and a core reader
 * judges the rest. Variants go through visitors that pick the conversion by the type held.
 * Decimals are written and rounded from their digits, so no binary fraction blurs them before a
 * float is asked for.
 */
#include "applib/numbers.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "applib/strings.h"
#include "core/text/text.h"
#include "core/text/textutil.h"

namespace ferian::applib {

namespace {

// The decimal's own digits, as text with a point.
std::string DecimalText(const TDecimal& d) {
  // Negating in unsigned arithmetic gives the magnitude even for the lowest 64-bit mantissa, whose
  // positive counterpart does not fit the signed type.
  const auto raw = static_cast<unsigned long long>(d.mantissa);
  std::string digits = std::to_string(d.mantissa < 0 ? 0ULL - raw : raw);
  if (d.scale <= 0) return (d.mantissa < 0 ? "-" : "") + digits;
  const auto scale = static_cast<std::size_t>(d.scale);
  // Zeros go in front until one digit stands before the point: mantissa 5 with scale 3 becomes
  // "0005", then "0.005".
  if (digits.size() <= scale) digits.insert(0, scale - digits.size() + 1, '0');
  digits.insert(digits.size() - scale, ".");
  return (d.mantissa < 0 ? "-" : "") + digits;
}

// Rounded half to even into a 64-bit integer; false when out of range.
bool RoundHalfEven(double v, std::int64_t& result) {
  if (!std::isfinite(v)) return false;
  const double r = std::nearbyint(v);  // the default rounding mode: half to even
  // The bound is 2^63: its negative is still a valid integer, while the positive is one past the
  // largest, hence ">=". The test must come before the cast, which is undefined for a value out of
  // range.
  if (r < -9.2233720368547758e18 || r >= 9.2233720368547758e18) return false;
  result = static_cast<std::int64_t>(r);
  return true;
}

// The decimal rounded half to even on its digits, without the float's noise.
std::int64_t RoundDecimal(const TDecimal& d) {
  if (d.scale <= 0) return d.mantissa;
  std::int64_t divisor = 1;
  for (int i = 0; i < d.scale && i < 18; ++i) divisor *= 10;
  if (d.scale > 18) return 0;
  std::int64_t whole = d.mantissa / divisor;
  const std::int64_t rest = d.mantissa % divisor;  // same sign as the mantissa
  // The rest is below 10^18 in size, so doubling it cannot overflow. Mantissa 25 with scale 1
  // gives whole 2 and twice 10, a tie that stays at the even 2; 35 gives the odd 3 and goes to 4.
  const std::int64_t twice = (rest < 0 ? -rest : rest) * 2;
  const bool odd = whole % 2 != 0;
  if (twice > divisor || (twice == divisor && odd)) whole += d.mantissa < 0 ? -1 : 1;
  return whole;
}

// The separators of the tolerant readers: the last "." or "," (or the run's
// decimal separator) becomes the decimal separator; earlier ones become
// blanks (kept) or are deleted (dropped).
enum class TEarlierSeparators { Blank, Drop };
std::string NormaliseSeparators(std::string_view text, TEarlierSeparators earlier) {
  std::string out;
  out.reserve(text.size());
  bool decimalSeen = false;
  // Going backwards makes the first separator met the last one of the text. "1,234.56" becomes "1
  // 234.56" with Blank and "1234.56" with Drop; the output is built reversed and turned round at
  // the end.
  for (std::size_t i = text.size(); i-- > 0;) {
    const char c = text[i];
    if (c == '.' || c == ',' || c == kSystemDecimalSeparator) {
      if (!decimalSeen) {
        decimalSeen = true;
        out += kSystemDecimalSeparator;
      } else if (earlier == TEarlierSeparators::Blank) {
        out += ' ';
      }
      continue;
    }
    out += c;
  }
  return std::string(out.rbegin(), out.rend());
}

bool IsWordOf(std::string_view text, std::initializer_list<std::string_view> words) {
  for (std::string_view w : words)
    if (AnsiSameText(text, w)) return true;
  return false;
}

}  // namespace

// ---- variants ---------------------------------------------------------------------

std::string TVariant::AsText() const {
  struct {
    std::string operator()(Unassigned) const { return {}; }
    std::string operator()(Null) const { return {}; }
    std::string operator()(bool v) const { return v ? "True" : "False"; }
    std::string operator()(std::int64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const {
      char buf[64];
      // Fifteen significant digits hide binary noise: 0.1 + 0.2 reads "0.3".
      const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
      return ec == std::errc() ? std::string(buf, end) : std::string();
    }
    std::string operator()(const TDecimal& v) const { return StripTrailingZeros(DecimalText(v)); }
    std::string operator()(const std::string& v) const { return v; }
  } visitor;
  return std::visit(visitor, value_);
}

double TVariant::AsFloat() const {
  struct {
    double operator()(Unassigned) const { return 0; }
    double operator()(Null) const { return 0; }
    double operator()(bool v) const { return v ? 1 : 0; }
    double operator()(std::int64_t v) const { return static_cast<double>(v); }
    double operator()(double v) const { return v; }
    double operator()(const TDecimal& v) const { return StrToFloatDef(DecimalText(v), 0); }
    double operator()(const std::string& v) const { return StrToFloatDef(v, 0); }
  } visitor;
  return std::visit(visitor, value_);
}

TVariant VarOrDefault(const TVariant& value, const TVariant& def, bool allowEmpty) {
  if (value.IsUnassigned() || value.IsNull()) return def;
  if (allowEmpty) return value;
  if (value.AsText().empty()) return def;
  // Texts leave before the zero test, so the text "0" is kept while the integer 0 and the boolean
  // false give way to the default.
  if (value.IsString()) return value;
  return value.AsFloat() == 0 ? def : value;
}

TVariant VarRoundToInt64(const TVariant& value) {
  if (value.IsUnassigned() || value.IsNull() || value.IsInt64()) return value;
  if (value.IsDecimal()) return TVariant(RoundDecimal(value.AsDecimal()));
  std::int64_t rounded = 0;
  // NaN, infinities and values beyond 64 bits throw; unreadable text does not, since AsFloat reads
  // it as 0.
  if (!RoundHalfEven(value.AsFloat(), rounded)) throw std::range_error("VarRoundToInt64: " + value.AsText());
  return TVariant(rounded);
}

// ---- numbers and booleans ------------------------------------------------------------

bool IsNumber(std::string_view text) {
  // The loop below skips leading blanks only, so a trailing blank or control character is refused
  // here. That also catches a text of nothing but blanks.
  if (text.empty() || static_cast<unsigned char>(text.back()) <= ' ') return false;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  double ignored = 0;
  return ferian::TryTextToFloat(text.substr(i), '.', ignored);
}

bool TryTextToFloat(std::string_view text, double& value) {
  static const TCharSet kNumberChars("0123456789+-Ee.");
  value = 0;
  // "1.234,50 kg" becomes "1 234.50 kg" and then "1234.50": the blanks left by the earlier
  // separators are dropped here with the letters.
  const std::string rest = KeepChars(NormaliseSeparators(text, TEarlierSeparators::Blank), kNumberChars);
  if (rest.empty()) return false;
  return TryStrToFloat(rest, value);
}

bool TryTextToInt(std::string_view text, std::int64_t& value) {
  double v = 0;
  // RoundHalfEven leaves its result alone on failure, so the 0 has to be set beforehand.
  value = 0;
  return TryTextToFloat(text, v) && RoundHalfEven(v, value);
}

bool TryTextToBool(std::string_view text, bool& value) {
  double number = 0;
  if (TryStrToFloat(text, number)) {
    value = number != 0;
    return true;
  }
  if (IsWordOf(text, {"True", "Yes", "On", "Истина"_w, "Да"_w, "Вкл"_w})) {
    value = true;
    return true;
  }
  if (IsWordOf(text, {"False", "No", "Off", "Ложь"_w, "Нет"_w, "Выкл"_w})) {
    value = false;
    return true;
  }
  return false;
}

bool TextMeansYes(std::string_view text) {
  if (text.empty()) return false;
  static const TCharSet kYes("-1TY" + std::string("Д"_w));
  return kYes.Has(UpCaseChar1251(text.front()));
}

double StrToFloatLoose(std::string_view text, double def) {
  static const TCharSet kDigitsAndPoint("0123456789.");
  // With no sign in the set, "-1,234.56" reads as 1234.56.
  const std::string rest = KeepChars(NormaliseSeparators(text, TEarlierSeparators::Drop), kDigitsAndPoint);
  return StrToFloatDef(rest, def);
}

std::string RoundToStr(int decimals, int mode, bool stripZeros, double value) {
  return FormatRounded(decimals, RoundModeFromSetting(mode), stripZeros ? TTrailingZeros::Strip : TTrailingZeros::Keep,
                       value);
}

}  // namespace ferian::applib
