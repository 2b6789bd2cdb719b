#include "core/text/numdates.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/textview.h"

namespace ferian {

// ---- formats ------------------------------------------------------------------

void SetupFormats(TRuntime& rt) {
  // The number and date texts of the whole program are formed and read by our
  // own routines (never by the C locale), so fixing the formats only means
  // telling the log which ones are in force.
  rt.WriteLog("---Установка форматов---"_w);
  rt.WriteLog(std::string("ShortDateFormat: ") + kShortDateFormat);
  rt.WriteLog(std::string("LongDateFormat: ") + kLongDateFormat);
  rt.WriteLog(std::string("DateSeparator: ") + kDateSeparator);
  rt.WriteLog(std::string("DecimalSeparator: ") + kDecimalSeparator);
  rt.WriteLog("Charsets: RUSSIAN_CHARSET");
  rt.WriteLog("");
}

// ---- numbers ------------------------------------------------------------------

bool TryTextToFloat(std::string_view text, char decimalSeparator, double& value) {
  // A blank separator would meet the trimming of the grammar: read generally.
  if (static_cast<unsigned char>(decimalSeparator) > 32 &&
      ReadShortDecimal(text, decimalSeparator, decimalSeparator, value))
    return true;
  // Most texts come trimmed already.
  const bool trimmed = !text.empty() && static_cast<unsigned char>(text.front()) > 32 &&
                       static_cast<unsigned char>(text.back()) > 32;
  const std::string_view t = trimmed ? text : TrimmedView(text);
  // Grammar: [sign] digits [sep digits] [(e|E) [sign] digits], at least one
  // mantissa digit. One pass checks it and keeps the digits' value while they
  // are few enough to be exact.
  const std::size_t n = t.size();
  std::size_t i = 0;
  bool negative = false;
  if (i < n && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int mantissaDigits = 0, fractionDigits = 0;
  std::uint64_t mantissa = 0;
  while (i < n && t[i] >= '0' && t[i] <= '9') {
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(t[i++] - '0');
    ++mantissaDigits;
  }
  std::size_t separatorAt = std::string_view::npos;
  if (i < n && t[i] == decimalSeparator) {
    separatorAt = i++;
    while (i < n && t[i] >= '0' && t[i] <= '9') {
      mantissa = mantissa * 10 + static_cast<std::uint64_t>(t[i++] - '0');
      ++mantissaDigits;
      ++fractionDigits;
    }
  }
  if (mantissaDigits == 0) return false;
  const std::size_t mantissaEnd = i;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    int exponentDigits = 0;
    while (i < n && t[i] >= '0' && t[i] <= '9') {
      ++i;
      ++exponentDigits;
    }
    if (exponentDigits == 0) return false;
  }
  if (i != n) return false;
  if (mantissaEnd == n && mantissaDigits <= 15) {
    // Up to 15 digits and no exponent: the whole digits and the power of ten
    // are exact doubles, so their quotient is the nearest double of the
    // decimal, as from_chars reads it.
    const double parsed = static_cast<double>(mantissa) / kExactPowersOfTen[fractionDigits];
    value = negative ? -parsed : parsed;
    return true;
  }
  // The same text with '.' as separator, for from_chars (the sign left out).
  std::string plain(t.substr(t[0] == '+' || t[0] == '-' ? 1 : 0));
  if (separatorAt != std::string_view::npos) plain[separatorAt - (n - plain.size())] = '.';
  for (char& c : plain)
    if (c == 'E') c = 'e';
  double parsed = 0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
  if (end != plain.data() + plain.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    // Too small rounds to zero; too large is no number.
    if (plain.find("e-") == std::string::npos) return false;
    parsed = 0;
  } else if (ec != std::errc()) {
    return false;
  }
  if (!std::isfinite(parsed)) return false;
  value = negative ? -parsed : parsed;
  return true;
}

bool TryTextToFloatEitherSeparator(std::string_view text, double& value) {
  // A short plain decimal with a point or a comma reads the same either way.
  if (ReadShortDecimal(text, kDecimalSeparator, ',', value)) return true;
  if (TryTextToFloat(text, kDecimalSeparator, value)) return true;
  // With its first "." made ",", a text is read with a point in vain (a
  // comma is no part of that grammar). Without a point, the text with its
  // first "," made "." reads with a point exactly as the text itself reads
  // with a comma: its first comma is the only separator either accepts.
  if (text.find('.') != std::string_view::npos || text.find(',') == std::string_view::npos) return false;
  return TryTextToFloat(text, ',', value);
}

std::string GeneralFloatText(double value) {
  // to_chars with a precision writes as printf does in the "C" locale; the
  // longest text ("-1.23456789012345e-308") fits.
  char buf[32];
  const auto written = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  for (char* c = buf; c != written.ptr; ++c)
    if (*c >= 'a' && *c <= 'z') *c = static_cast<char>(*c - 'a' + 'A');
  return std::string(buf, written.ptr);
}

namespace {

// TextToFloat for texts other than short plain decimals, apart so that the
// short ones take no frame of the general reading.
[[gnu::noinline]] double TextToFloatGeneral(std::string_view text) {
  // Most texts come trimmed already.
  const bool trimmed = !text.empty() && static_cast<unsigned char>(text.front()) > 32 &&
                       static_cast<unsigned char>(text.back()) > 32;
  const std::string_view t = trimmed ? text : TrimmedView(text);
  double value = 0;
  return !t.empty() && TryTextToFloatEitherSeparator(t, value) ? value : 0;
}

}  // namespace

namespace {

// A text of four to eight digits alone (a year, a mass, a volume) read four
// digits at a time: its first and last four (overlapping in a shorter text)
// tested as digits word-wise and each made a number of four digits. Its
// whole number is below 10^8, an exact double: the reading of the general
// grammar. False (value untouched) for any other text.
inline bool ReadFourToEightDigits(std::string_view t, double& value) {
  const std::size_t n = t.size();
  if (n - 4 > 4) return false;
  std::uint32_t head, tail;
  std::memcpy(&head, t.data(), sizeof head);
  std::memcpy(&tail, t.data() + n - 4, sizeof tail);
  // A byte is a digit when taking '0' from it borrows nothing and adding
  // 0x46 carries nothing into its high bit.
  const auto digits = [](std::uint32_t word) {
    return (((word - 0x30303030U) | (word + 0x46464646U)) & 0x80808080U) == 0;
  };
  if (!digits(head) || !digits(tail)) return false;
  // Four digit values, the first in the lowest byte, as one number: pairs
  // first (no byte passes 99), then the two pairs.
  const auto number = [](std::uint32_t word) {
    word = (word * 10 + (word >> 8)) & 0x00FF00FFU;
    return (word & 0xFFU) * 100 + (word >> 16);
  };
  std::uint32_t whole = number(tail - 0x30303030U);
  // The first n - 4 digits, moved up so that zeros lead them.
  if (n > 4) whole += number((head - 0x30303030U) << (8 * (8 - n))) * 10000;
  value = static_cast<double>(whole);
  return true;
}

}  // namespace

double TextToFloat(std::string_view text) {
  // A short plain decimal (a commodity code, a row number, a mass, a
  // volume): read without the general grammar.
  double value = 0;
  if (ReadFourToEightDigits(text, value)) return value;
  if (text.empty() || ReadShortDecimal(text, kDecimalSeparator, ',', value)) return value;
  return TextToFloatGeneral(text);
}

double TextToNumber(std::string_view text) { return TextToFloat(text); }

namespace {

constexpr int kSignificantDigits = 15;
constexpr int kShortDecimals = 6;
constexpr double kMillion = 1e6;

// Whether the magnitude (below 10^9) is the nearest double of a decimal
// with at most six decimals, and that decimal in millionths (below 10^15,
// so at most 15 digits). The millionths are the scaled magnitude's nearest
// whole number; that their decimal reads back as the magnitude is tested
// exactly (both are exact doubles and the quotient is rounded to the
// nearest), so a wrong guess only answers false.
bool ShortDecimal(double magnitude, std::uint64_t& millionths) {
  if (!(magnitude < 1e9)) return false;
  const auto whole = static_cast<std::uint64_t>(magnitude * kMillion + 0.5);
  if (static_cast<double>(whole) / kMillion != magnitude) return false;
  millionths = whole;
  return true;
}

__extension__ typedef unsigned __int128 TUint128;

// 5^0 to 5^27, the powers of five below 2^64.
constexpr auto kPowersOfFive = [] {
  std::array<std::uint64_t, 28> powers{};
  powers[0] = 1;
  for (std::size_t k = 1; k < powers.size(); ++k) powers[k] = powers[k - 1] * 5;
  return powers;
}();

// The 15 significant digits of a normal magnitude between 10^-13 and 10^15,
// rounded from its exact binary value, as a whole number of 15 digits, and
// the power of ten of the first digit. The magnitude is m * 2^e (m of 53
// bits), so m * 5^p * 2^(e + p) is it times 10^p: with 5^p below 2^64 the
// product, the whole part and the dropped rest are exact in 128 bits, and
// the rounding to the nearest is decided exactly. False where the general
// conversion is left to decide: outside that range, or exactly half way.
bool ExactSignificantDigits(double magnitude, std::uint64_t& whole, int& exponent) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &magnitude, sizeof bits);
  const int biased = static_cast<int>(bits >> 52) & 0x7FF;
  if (biased == 0 || biased == 0x7FF) return false;
  const std::uint64_t mantissa = (bits & ((1ull << 52) - 1)) | (1ull << 52);
  const int binaryExponent = biased - 1075;
  // floor(log10(2^(biased - 1023))): the power of ten of the first digit or one less.
  int decimal = ((biased - 1023) * 78913) >> 18;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int power = kSignificantDigits - 1 - decimal;
    if (power < 0 || power > 27) return false;
    const TUint128 product = static_cast<TUint128>(mantissa) * kPowersOfFive[power];
    const int shift = binaryExponent + power;  // magnitude * 10^power = product * 2^shift
    if (shift >= 0) return false;              // a whole magnitude near 10^15
    const int right = -shift;
    if (right >= 127) return false;
    const TUint128 one = 1;
    const TUint128 wholePart = product >> right;
    const TUint128 rest = product & ((one << right) - 1);
    const TUint128 half = one << (right - 1);
    if (wholePart >= 1000000000000000ull) {
      ++decimal;  // the first digit is one place higher
      continue;
    }
    if (wholePart < 100000000000000ull || rest == half) return false;
    whole = static_cast<std::uint64_t>(wholePart) + (rest > half ? 1 : 0);
    exponent = decimal;
    if (whole == 1000000000000000ull) {
      whole = 100000000000000ull;
      ++exponent;
    }
    return true;
  }
  return false;
}

// The 15 significant digits of a finite magnitude and the power of ten of
// the first, as to_chars writes them in scientific notation with 14
// decimals (zero: fifteen zeros, power 0).
//
// Most magnitudes are typed or already rounded: short decimals (see
// ShortDecimal). Their 15 digits are the decimal's (a decimal of 15 digits
// comes back from its nearest double unchanged), written without the
// general conversion.
int SignificantDigits(double magnitude, char (&digits)[kSignificantDigits]) {
  if (magnitude == 0) {
    std::memset(digits, '0', kSignificantDigits);
    return 0;
  }
  if (std::uint64_t millionths = 0; ShortDecimal(magnitude, millionths)) {
    char reversed[kSignificantDigits];
    int length = 0;
    for (; millionths != 0; millionths /= 10) reversed[length++] = static_cast<char>('0' + millionths % 10);
    for (int at = 0; at < length; ++at) digits[at] = reversed[length - 1 - at];
    std::memset(digits + length, '0', static_cast<std::size_t>(kSignificantDigits - length));
    return length - 1 - kShortDecimals;
  }
  std::uint64_t whole = 0;
  if (int exponent = 0; ExactSignificantDigits(magnitude, whole, exponent)) {
    for (int at = kSignificantDigits - 1; at >= 0; --at, whole /= 10) digits[at] = static_cast<char>('0' + whole % 10);
    return exponent;
  }
  char sci[64];
  const auto res = std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific, kSignificantDigits - 1);
  const char* ePos = std::find(sci, res.ptr, 'e');
  int count = 0;
  digits[count++] = sci[0];
  for (const char* c = sci + 2; c < ePos && count < kSignificantDigits; ++c) digits[count++] = *c;
  const char* c = ePos + 1;
  const bool negativeExponent = *c == '-';
  if (*c == '+' || *c == '-') ++c;
  int exponent = 0;
  for (; c < res.ptr; ++c) exponent = exponent * 10 + (*c - '0');
  return negativeExponent ? -exponent : exponent;
}

// Adds one unit of the last digit of a decimal text ("2.34" -> "2.35",
// "9.99" -> "10.00", "2." -> "3.").
std::string IncrementLastDigit(std::string text) {
  int k = static_cast<int>(text.size()) - 1;
  while (k >= 0) {
    if (text[static_cast<std::size_t>(k)] == '.') {
      --k;
      continue;
    }
    char& digit = text[static_cast<std::size_t>(k)];
    if (digit != '9') {
      ++digit;
      return text;
    }
    digit = '0';
    --k;
  }
  return "1" + text;
}

// A decimal text of a value on one buffer, with the rounding steps of
// FormatRounded and RoundValue (asked often enough for temporary strings to
// count): the magnitude from the value's first 15 significant digits, the
// decimal that the value stands for (a typed 0.1 stays 0.1, a computed
// 0.1 + 0.2 is 0.3) rather than the binary noise of a longer expansion.
class TRoundBuffer {
 public:
  // The magnitude in fixed notation with the decimals (at most 320), further
  // digits zeros; rounded half up where the 15 digits reach further.
  void SetMagnitude(double value, int decimals) {
    char digits[kSignificantDigits];
    const int count = kSignificantDigits;
    const int exponent = SignificantDigits(std::fabs(value), digits);
    len_ = 0;
    if (exponent >= 0) {
      const int intLen = exponent + 1;
      for (int k = 0; k < intLen; ++k) Put(k < count ? digits[k] : '0');
      Put('.');
      for (int k = intLen; k < count; ++k) Put(digits[k]);
    } else {
      Put('0');
      Put('.');
      for (int k = 0; k < -exponent - 1; ++k) Put('0');
      for (int k = 0; k < count; ++k) Put(digits[k]);
    }
    const auto want = static_cast<std::size_t>(decimals);
    if (len_ - Point() - 1 > want) {
      const std::size_t keepEnd = Point() + 1 + want;
      const bool up = buf_[keepEnd] >= '5';
      len_ = keepEnd;
      if (up) IncrementLast();
    }
    const std::size_t have = len_ - Point() - 1;
    for (std::size_t k = have; k < want; ++k) Put('0');
    std::size_t lead = 0;
    while (lead + 1 < len_ && buf_[lead] == '0' && buf_[lead + 1] != '.') ++lead;
    if (lead > 0) {
      std::memmove(buf_, buf_ + lead, len_ - lead);
      len_ -= lead;
    }
  }

  // The cut and carry of the mode on the magnitude, trailing zeros kept, a
  // point left without decimals dropped.
  void Round(int decimals, TRoundMode mode) {
    const int p = static_cast<int>(Point()) + 1;
    const int i = p + decimals + 1;
    const int last = static_cast<int>(len_);
    bool up = false;
    if (i <= last) {
      switch (mode) {
        case TRoundMode::HalfUp: up = At(i) == '4' ? NinesUp(i) : At(i) >= '5'; break;
        case TRoundMode::NoiseOnly: up = NinesUp(i); break;
        case TRoundMode::Up:
          for (int k = i; k <= last && !up; ++k) up = At(k) > '0';
          break;
        case TRoundMode::WholeUp: up = !(At(p + 1) == '0' && At(p + 2) == '0'); break;
        default: break;
      }
    }
    if (p + decimals < last) len_ = static_cast<std::size_t>(p + decimals);
    if (up) IncrementLast();
    if (len_ > 0 && buf_[len_ - 1] == '.') --len_;
  }

  std::string Text() const { return std::string(buf_, len_); }
  std::string_view View() const { return std::string_view(buf_, len_); }

  // The number of the text as TryTextToFloat reads it; 0 for none.
  double Number(bool negative) const {
    double parsed = 0;
    const auto [end, ec] = std::from_chars(buf_, buf_ + len_, parsed);
    if (end != buf_ + len_ || ec != std::errc() || !std::isfinite(parsed)) return 0;
    return negative ? -parsed : parsed;
  }

 private:
  void Put(char c) { buf_[len_++] = c; }
  std::size_t Point() const { return static_cast<std::size_t>(std::find(buf_, buf_ + len_, '.') - buf_); }
  char At(int pos) const { return pos >= 1 && pos <= static_cast<int>(len_) ? buf_[pos - 1] : '0'; }
  bool NinesUp(int i) const {
    int j = i + 1;
    while (j < static_cast<int>(len_) && At(j) == '9') ++j;
    return j - i > 5 || j > 17;
  }
  void IncrementLast() {
    for (std::size_t k = len_; k-- > 0;) {
      if (buf_[k] == '.') continue;
      if (buf_[k] != '9') {
        ++buf_[k];
        return;
      }
      buf_[k] = '0';
    }
    std::memmove(buf_ + 1, buf_, len_);
    buf_[0] = '1';
    ++len_;
  }

  // The longest text: 309 whole digits, the point, 320 decimals and a
  // carry ("0." and 323 zeros before the 15 digits of the smallest value
  // are shorter).
  char buf_[704];
  std::size_t len_ = 0;
};

std::string FixedMagnitudeText(double value, int decimals) {
  TRoundBuffer text;
  text.SetMagnitude(value, decimals);
  return text.Text();
}

// The magnitude of a finite value rounded by the mode: decimals 0 to 255,
// none for whole-up.
void RoundMagnitude(TRoundBuffer& text, int decimals, TRoundMode mode, double value) {
  decimals = std::clamp(decimals, 0, 255);
  if (mode == TRoundMode::WholeUp) decimals = 0;
  text.SetMagnitude(value, mode == TRoundMode::WholeUp ? 5 : 20);
  text.Round(decimals, mode);
}

// The text of a short decimal with no more decimals than asked, in a mode
// that only looks at the dropped digits (all zeros here): the decimal itself
// with the decimals asked, as the general rounding writes it (which gives at
// most 20 decimals). False when the value is not such a decimal.
bool FormatOwnRounding(int decimals, TRoundMode mode, double magnitude, char* out, std::size_t& length) {
  if (mode == TRoundMode::NoiseOnly || mode == TRoundMode::WholeUp) return false;
  decimals = std::clamp(decimals, 0, 20);
  std::uint64_t millionths = 0;
  if (!ShortDecimal(magnitude, millionths)) return false;
  // In millionths: the unit of the first decimal dropped when `decimals` are kept.
  static constexpr std::uint32_t kDroppedUnit[kShortDecimals + 1] = {1000000, 100000, 10000, 1000, 100, 10, 1};
  const auto whole = static_cast<std::uint32_t>(millionths / 1000000);
  const auto fraction = static_cast<std::uint32_t>(millionths % 1000000);
  if (decimals < kShortDecimals && fraction % kDroppedUnit[decimals] != 0) return false;
  // The whole part has at most nine digits (the magnitude is below 10^9).
  length = static_cast<std::size_t>(std::to_chars(out, out + 9, whole).ptr - out);
  if (decimals == 0) return true;
  out[length++] = '.';
  // The millionths' digits that are asked, then zeros.
  const int given = std::min(decimals, kShortDecimals);
  for (int at = 0; at < given; ++at) out[length++] = static_cast<char>('0' + fraction / kDroppedUnit[at + 1] % 10);
  for (int at = given; at < decimals; ++at) out[length++] = '0';
  return true;
}

}  // namespace

std::string FormatRounded(int decimals, TRoundMode mode, TTrailingZeros zeros, double value) {
  if (!std::isfinite(value)) return {};
  const std::size_t sign = std::signbit(value) ? 1 : 0;
  // As StripTrailingZeros, on the digits in place.
  const auto strip = [zeros](std::string_view digits) {
    if (zeros == TTrailingZeros::Strip) {
      if (digits.find('.') != std::string_view::npos)
        while (!digits.empty() && digits.back() == '0') digits.remove_suffix(1);
      while (!digits.empty() && digits.back() == '.') digits.remove_suffix(1);
    }
    return digits;
  };
  // The short text formed after a minus sign, so that it is copied once.
  char own[32];
  own[0] = '-';
  std::size_t ownLength = 0;
  if (FormatOwnRounding(decimals, mode, std::fabs(value), own + 1, ownLength)) {
    const std::string_view digits = strip(std::string_view(own + 1, ownLength));
    return std::string(own + 1 - sign, digits.size() + sign);
  }
  TRoundBuffer rounded;
  RoundMagnitude(rounded, decimals, mode, value);
  const std::string_view digits = strip(rounded.View());
  std::string text;
  text.reserve(digits.size() + sign);
  if (sign != 0) text += '-';
  text += digits;
  return text;
}

namespace {

// A magnitude that is the nearest double of a decimal of at most 15
// significant digits and at most the decimals asked is its own rounding in a
// mode that only looks at the dropped digits: its first 15 digits are that
// decimal (15 digits go through a double and back unchanged), nothing but
// zeros is dropped, and the decimal reads back as the magnitude. The decimal
// k / 10^decimals is tried with k the scaled magnitude's nearest whole number;
// the division of two exact doubles is rounded to the nearest, so the test is
// exact.
bool IsOwnRounding(TRoundMode mode, int decimals, double magnitude) {
  if (mode != TRoundMode::HalfUp && mode != TRoundMode::Truncate && mode != TRoundMode::Up) return false;
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  if (decimals < 0 || decimals > 15) return false;
  const double scale = kPowers[decimals];
  const double product = magnitude * scale;
  if (!(product < 1e15)) return false;
  // Half up rather than to the even neighbour: they differ only where the
  // product is a whole number and a half, which no candidate passes (the
  // product of a passing k differs from k by less than a quarter).
  const auto scaled = static_cast<double>(static_cast<std::uint64_t>(product + 0.5));
  return scaled < 1e15 && scaled / scale == magnitude;
}

}  // namespace

double RoundValue(TRoundMode mode, int decimals, double value) {
  if (!std::isfinite(value)) return 0;
  if (IsOwnRounding(mode, decimals, std::fabs(value))) return value;
  TRoundBuffer text;
  RoundMagnitude(text, decimals, mode, value);
  return text.Number(std::signbit(value));
}

double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return 0;
  // From 10^15 on the 15 digits end before the units and would change whole
  // digits (4503599627370497 is no 4503599627370500): such a value is held
  // whole or with a binary fraction of a few places, no decimal's noise, and
  // is rounded as it is held; a whole number stays as it is.
  if (std::fabs(value) >= 1e15) return std::nearbyint(value);
  // Enough decimals to hold every significant digit of the 15 kept.
  const std::string text = FixedMagnitudeText(value, 320);
  const std::size_t point = text.find('.');
  std::string whole = text.substr(0, point);
  const std::string fraction = point == std::string::npos ? std::string() : text.substr(point + 1);
  const std::size_t nonZero = fraction.find_first_not_of('0', 1);
  bool up = false;
  if (!fraction.empty() && fraction[0] > '5') {
    up = true;
  } else if (!fraction.empty() && fraction[0] == '5') {
    // Exactly a half goes to the even neighbour; more than a half goes up.
    up = nonZero != std::string::npos || (whole.back() - '0') % 2 == 1;
  }
  if (up) whole = IncrementLastDigit(whole);
  double magnitude = 0;  // at most 10^15
  std::from_chars(whole.data(), whole.data() + whole.size(), magnitude);
  return value < 0 ? -magnitude : magnitude;
}

namespace {

// 10 to the power of the places kept for operands of this magnitude.
double CarriedScale(double largest) {
  const double magnitude = std::fabs(largest);
  if (!(magnitude > 0) || !std::isfinite(magnitude)) return 1e15;
  const int places = std::clamp(14 - static_cast<int>(std::floor(std::log10(magnitude))), 0, 15);
  return std::pow(10.0, places);
}

}  // namespace

double DecimalResult(double value, double largest) {
  if (!std::isfinite(value)) return value;
  const double scale = CarriedScale(std::max(std::fabs(largest), std::fabs(value)));
  const double units = std::round(value * scale);
  return units == 0 ? 0.0 : units / scale;
}

double DecimalDifference(double a, double b) { return DecimalResult(a - b, std::max(std::fabs(a), std::fabs(b))); }

bool DiffersByMore(double a, double b, double threshold) {
  const double difference = std::fabs(a - b);
  if (!std::isfinite(difference)) return true;
  const double scale = CarriedScale(std::max(std::fabs(a), std::fabs(b)));
  return std::round(difference * scale) > std::round(threshold * scale);
}

TDecimalSum& TDecimalSum::operator+=(double term) {
  sum_ += term;
  largest_ = std::max(largest_, std::fabs(term));
  return *this;
}

void RoundValueText(std::string& text, TRoundMode mode, int decimals) {
  text = FormatRounded(decimals, mode, TTrailingZeros::Keep, TextToFloat(text));
}

std::string StripTrailingZeros(std::string_view text) {
  std::string out(text);
  if (out.find('.') != std::string::npos)
    while (!out.empty() && out.back() == '0') out.pop_back();
  while (!out.empty() && out.back() == '.') out.pop_back();
  return out;
}

// ---- date texts ---------------------------------------------------------------

namespace {

bool IsDateSeparator(char c, bool blankToo) { return c == '-' || c == '.' || c == '/' || (blankToo && c == ' '); }

std::string TwoDigits(int n) { return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10); }

std::string FourDigits(int n) { return TwoDigits(n / 100) + TwoDigits(n % 100); }

// The last `width` digits of n into out, as TwoDigits and FourDigits write them.
void WriteDigits(char* out, int n, int width) {
  for (int at = width - 1; at >= 0; --at, n /= 10) out[at] = static_cast<char>('0' + n % 10);
}

// The value of a decimal digit; above 9 for any other character.
inline unsigned DigitValue(char c) { return static_cast<unsigned>(static_cast<unsigned char>(c)) - '0'; }

// A number field of a display date: leading blanks, then digits only.
bool ReadDateField(std::string_view field, int& value) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  if (i == field.size()) return false;
  int n = 0;
  for (; i < field.size(); ++i) {
    const unsigned digit = DigitValue(field[i]);
    if (digit > 9) return false;
    n = n * 10 + static_cast<int>(digit);
  }
  value = n;
  return true;
}

// The number of two characters as TryStrToInt reads it; false when they are
// no number. Two digits are read here directly.
bool ReadTwoCharNumber(std::string_view twoChars, long long& value) {
  const unsigned tens = DigitValue(twoChars[0]), units = DigitValue(twoChars[1]);
  if (tens <= 9 && units <= 9) {
    value = tens * 10 + units;
    return true;
  }
  return TryStrToInt(twoChars, value);
}

// The year, month and day written in a date text of an accepted layout, read
// in place: the display text that DateTextToYmd and YmdToDisplayDate make of
// it, its day, month and year parts of the text (the century of a two-digit
// year put before it). Whether they form a calendar date is not asked here.
// The display form DD.MM.YYYY with digits only, the common text, read at
// once: what ReadDateFields reads of it; false for any other text.
inline bool ReadDisplayDigits(std::string_view text, int& year, int& month, int& day) {
  if (text.size() != 10 || !IsDateSeparator(text[2], true) || !IsDateSeparator(text[5], true)) return false;
  const unsigned d0 = DigitValue(text[0]), d1 = DigitValue(text[1]), m0 = DigitValue(text[3]),
                 m1 = DigitValue(text[4]), y0 = DigitValue(text[6]), y1 = DigitValue(text[7]),
                 y2 = DigitValue(text[8]), y3 = DigitValue(text[9]);
  if (((d0 <= 9) & (d1 <= 9) & (m0 <= 9) & (m1 <= 9) & (y0 <= 9) & (y1 <= 9) & (y2 <= 9) & (y3 <= 9)) == 0)
    return false;
  day = static_cast<int>(d0 * 10 + d1);
  month = static_cast<int>(m0 * 10 + m1);
  year = static_cast<int>(((y0 * 10 + y1) * 10 + y2) * 10 + y3);
  return true;
}

bool ReadDateFields(std::string_view text, int& year, int& month, int& day) {
  if (ReadDisplayDigits(text, year, month, day)) return true;
  char padded[8];
  if (text.size() == 7 && IsDateSeparator(text[1], false)) {
    padded[0] = '0';
    std::memcpy(padded + 1, text.data(), 7);
    text = std::string_view(padded, 8);
  }
  std::string_view dayText, monthText, yearText;
  char withCentury[4];
  if (text.size() == 8) {
    const std::string_view yy = text.substr(6, 2);
    long long twoDigits = 0;
    const bool nineteen = ReadTwoCharNumber(yy, twoDigits) && twoDigits > 70;
    withCentury[0] = nineteen ? '1' : '2';
    withCentury[1] = nineteen ? '9' : '0';
    withCentury[2] = yy[0];
    withCentury[3] = yy[1];
    yearText = std::string_view(withCentury, 4);
    monthText = text.substr(3, 2);
    dayText = text.substr(0, 2);
  } else if (text.size() == 10 && IsDateSeparator(text[2], true) && IsDateSeparator(text[5], true)) {
    yearText = text.substr(6, 4);
    monthText = text.substr(3, 2);
    dayText = text.substr(0, 2);
  } else if (text.size() == 10 && IsDateSeparator(text[4], true) && IsDateSeparator(text[7], true)) {
    yearText = text.substr(0, 4);
    monthText = text.substr(5, 2);
    dayText = text.substr(8, 2);
  } else {
    return false;
  }
  return ReadDateField(dayText, day) && ReadDateField(monthText, month) && ReadDateField(yearText, year);
}

// Whether the fields are a calendar date, as IsValidDate tells; a day up to
// the 28th of a month of a four-digit year is one without asking.
inline bool IsCalendarDate(int year, int month, int day) {
  if (year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 28) return true;
  return IsValidDate(year, month, day);
}

// The fields of a date text that is a real calendar date (one that
// TryEncodeDate accepts, so that its date decodes to the same fields).
bool ReadValidDate(std::string_view text, int& year, int& month, int& day) {
  return ReadDateFields(text, year, month, day) && IsCalendarDate(year, month, day);
}

// YYYYMMDD of a valid date text as a number, -1 for an invalid one: the
// order of the comparison texts (a valid year has four digits, and the
// empty text of an invalid date sorts first).
long long ComparisonNumber(std::string_view text) {
  int year = 0, month = 0, day = 0;
  if (ReadDisplayDigits(text, year, month, day)) {
    if (!IsCalendarDate(year, month, day)) return -1;
  } else if (!ReadValidDate(text, year, month, day)) {
    return -1;
  }
  return year * 10000LL + month * 100LL + day;
}

// The comparison form of a valid date text, empty for an invalid one.
std::string ComparisonText(std::string_view text) {
  int year = 0, month = 0, day = 0;
  if (!ReadValidDate(text, year, month, day)) return {};
  char ymd[8];
  WriteDigits(ymd, year, 4);
  WriteDigits(ymd + 4, month, 2);
  WriteDigits(ymd + 6, day, 2);
  return std::string(ymd, sizeof ymd);
}

}  // namespace

std::string DateToYmd(TDateTime date) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  return std::to_string(year) + TwoDigits(month) + TwoDigits(day);
}

namespace {

// DD.MM.YYYY of a day into text (the year always with four digits, so that
// a date before the year 1000 still has a display form), the digits as
// TwoDigits and FourDigits write them.
void AssignDisplayFields(int year, int month, int day, std::string& text) {
  const auto digit = [](int n) { return static_cast<char>('0' + n % 10); };
  const char display[10] = {digit(day / 10),    digit(day),       kDateSeparator,    digit(month / 10),
                            digit(month),       kDateSeparator,   digit(year / 1000), digit(year / 100),
                            digit(year / 10),   digit(year)};
  text.assign(display, sizeof display);
}

void AssignDisplayText(TDateTime date, std::string& text) {
  int year = 0, month = 0, day = 0;
  DecodeDate(date, year, month, day);
  AssignDisplayFields(year, month, day, text);
}

}  // namespace

std::string DateToDisplayText(TDateTime date) {
  std::string text;
  AssignDisplayText(date, text);
  return text;
}

std::string DateTextToYmd(std::string_view text) {
  char padded[8];
  if (text.size() == 7 && IsDateSeparator(text[1], false)) {
    padded[0] = '0';
    std::memcpy(padded + 1, text.data(), 7);
    text = std::string_view(padded, 8);
  }
  if (text.size() == 8) {
    const std::string_view yy = text.substr(6, 2);
    long long year = 0;
    const bool nineteen = ReadTwoCharNumber(yy, year) && year > 70;
    const char ymd[8] = {nineteen ? '1' : '2', nineteen ? '9' : '0', yy[0], yy[1], text[3], text[4], text[0], text[1]};
    return std::string(ymd, sizeof ymd);
  }
  if (text.size() == 10) {
    if (IsDateSeparator(text[2], true) && IsDateSeparator(text[5], true)) {
      const char ymd[8] = {text[6], text[7], text[8], text[9], text[3], text[4], text[0], text[1]};
      return std::string(ymd, sizeof ymd);
    }
    if (IsDateSeparator(text[4], true) && IsDateSeparator(text[7], true)) {
      const char ymd[8] = {text[0], text[1], text[2], text[3], text[5], text[6], text[8], text[9]};
      return std::string(ymd, sizeof ymd);
    }
  }
  return {};
}

std::string YmdToDisplayDate(std::string_view ymd) {
  if (ymd.size() != 8) return {};
  return std::string(ymd.substr(6, 2)) + kDateSeparator + std::string(ymd.substr(4, 2)) + kDateSeparator +
         std::string(ymd.substr(0, 4));
}

bool TryDateTextToDate(std::string_view text, TDateTime& date) {
  int year = 0, month = 0, day = 0;
  return ReadDateFields(text, year, month, day) && TryEncodeDate(year, month, day, date);
}

bool IsValidDateText(std::string_view text) {
  int year = 0, month = 0, day = 0;
  return ReadValidDate(text, year, month, day);
}

bool NormalizeDateText(std::string_view text, std::string& display) {
  int year = 0, month = 0, day = 0;
  if (!ReadValidDate(text, year, month, day)) {
    display.clear();
    return false;
  }
  AssignDisplayFields(year, month, day, display);
  return true;
}

std::string NormalizeShortDate(std::string_view text) {
  // DDMMYY of digits, the date part of registration numbers, read at once:
  // the display text that the general way below forms of it.
  if (text.size() == 6) {
    const unsigned d0 = DigitValue(text[0]), d1 = DigitValue(text[1]), m0 = DigitValue(text[2]),
                   m1 = DigitValue(text[3]), y0 = DigitValue(text[4]), y1 = DigitValue(text[5]);
    if (((d0 <= 9) & (d1 <= 9) & (m0 <= 9) & (m1 <= 9) & (y0 <= 9) & (y1 <= 9)) != 0) {
      const int yy = static_cast<int>(y0 * 10 + y1);
      const bool upTo70 = yy <= 70;
      if (!IsCalendarDate((upTo70 ? 2000 : 1900) + yy, static_cast<int>(m0 * 10 + m1), static_cast<int>(d0 * 10 + d1)))
        return {};
      const char display[10] = {text[0], text[1], kDateSeparator, text[2], text[3], kDateSeparator,
                                upTo70 ? '2' : '1', upTo70 ? '0' : '9', text[4], text[5]};
      return std::string(display, sizeof display);
    }
  }
  if (IsValidDateText(text)) return std::string(text);
  // The text as a date with separators, formed on the stack: the forms
  // YYYYMMDD (else DDMMYYYY), DDMMYY (a year up to 70 is 20..) and DDMMY
  // (199.).
  char candidate[10];
  std::size_t length = 0;
  const auto form = [&](std::initializer_list<std::string_view> parts) {
    length = 0;
    for (const std::string_view part : parts) {
      std::memcpy(candidate + length, part.data(), part.size());
      length += part.size();
    }
  };
  if (text.size() == 8) {
    form({text.substr(6, 2), ".", text.substr(4, 2), ".", text.substr(0, 4)});  // YYYYMMDD
    if (!IsValidDateText(std::string_view(candidate, length)))
      form({text.substr(0, 2), ".", text.substr(2, 2), ".", text.substr(4, 4)});
  } else if (text.size() == 6) {
    long long yy = 0;
    const bool upTo70 = ReadTwoCharNumber(text.substr(4, 2), yy) && yy <= 70;
    form({text.substr(0, 2), ".", text.substr(2, 2), ".", upTo70 ? "20" : "19", text.substr(4, 2)});
  } else if (text.size() == 5) {
    form({text.substr(0, 2), ".", text.substr(2, 2), ".199", text.substr(4, 1)});
  }
  std::string display;
  return NormalizeDateText(std::string_view(candidate, length), display) ? display : std::string();
}

std::string MonthPhraseToDate(std::string_view phrase, TDateTime referenceDate) {
  static const char* const kMonths[12] = {
      "ЯНВАРЯ"_w, "ФЕВРАЛЯ"_w, "МАРТА"_w,    "АПРЕЛЯ"_w,  "МАЯ"_w,    "ИЮНЯ"_w,
      "ИЮЛЯ"_w,   "АВГУСТА"_w, "СЕНТЯБРЯ"_w, "ОКТЯБРЯ"_w, "НОЯБРЯ"_w, "ДЕКАБРЯ"_w,
  };
  std::string text = AnsiUpperCase(Trim(phrase));
  int month = 0;
  for (int m = 0; m < 12; ++m) {
    const std::size_t at = text.find(kMonths[m]);
    if (at == std::string::npos) continue;
    month = m + 1;
    text.replace(at, std::string_view(kMonths[m]).size(), std::to_string(month));
    break;
  }
  const std::size_t blank = text.find(' ');
  if (blank != std::string::npos) text.insert(blank, 1, kDateSeparator);
  text = RemoveChar(text, ' ');
  int year = 0, refMonth = 0, refDay = 0;
  DecodeDate(referenceDate, year, refMonth, refDay);
  const std::size_t sep = text.find(kDateSeparator);
  if (sep != std::string::npos) {
    std::string head = text.substr(0, sep);
    std::string tail = text.substr(sep + 1);
    if (head.size() < 2) head = "0" + head;
    if (tail.size() < 2) tail = "0" + tail;
    if (head == "КОНЕЦ"_w) {
      switch (month) {
        case 1: case 3: case 5: case 7: case 8: case 10: case 12: head = "31"; break;
        case 2: head = year % 4 == 0 ? "29" : "28"; break;
        default: head = "30"; break;
      }
    } else if (head == "НАЧАЛА"_w) {
      head = "01";
    }
    text = head + kDateSeparator + tail;
  }
  text += kDateSeparator + FourDigits(year);
  std::string display;
  return NormalizeDateText(text, display) ? display : std::string();
}

// ---- date logic ----------------------------------------------------------------

bool CompareDateTexts(std::string_view a, std::string_view b, TDateOrder order) {
  const long long ka = ComparisonNumber(a), kb = ComparisonNumber(b);
  return order == TDateOrder::LessOrEqual ? ka <= kb : ka >= kb;
}

bool DateInRange(std::string_view from, std::string_view to, std::string_view date) {
  const std::string day = ComparisonText(date);
  if (day.empty()) return true;
  return DateKeysInRange(ComparisonText(from), ComparisonText(to), day);
}

std::string DateRangeKey(std::string_view text) { return ComparisonText(text); }

bool DateKeysInRange(std::string_view fromKey, std::string_view toKey, std::string_view dayKey) {
  if (dayKey.empty()) return true;
  if (!fromKey.empty() && fromKey > dayKey) return false;
  if (!toKey.empty() && toKey < dayKey) return false;
  return true;
}

std::string AddDays(std::string_view date, int n) {
  TDateTime value = 0;
  if (!TryDateTextToDate(date, value)) return std::string(date);
  const TDateTime moved = value + n;
  int year = 0, month = 0, day = 0;
  DecodeDate(moved, year, month, day);
  if (!IsValidDate(year, month, day)) return std::string(date);
  return DateToDisplayText(moved);
}

std::string SubtractDays(std::string_view date, int n) { return AddDays(date, -n); }

std::string OneYearLater(std::string_view date) {
  TDateTime value = 0;
  if (!TryDateTextToDate(date, value)) return {};
  int year = 0, month = 0, day = 0;
  DecodeDate(value, year, month, day);
  ++year;
  if (month == 2 && day == 29 && !IsValidDate(year, month, day)) day = 28;
  if (!IsValidDate(year, month, day)) return {};
  return DateToDisplayText(EncodeDate(year, month, day));
}

int DaysBetweenTexts(std::string_view a, std::string_view b) {
  TDateTime da = 0, db = 0;
  if (!TryDateTextToDate(a, da) || !TryDateTextToDate(b, db)) return 0;
  return static_cast<int>(std::fabs(std::floor(db) - std::floor(da)));
}

}  // namespace ferian
