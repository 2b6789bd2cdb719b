#include "core/text/numdates.h"

#include <gtest/gtest.h>

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iomanip>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/text.h"
#include "core/files/textfiles.h"
#include "tests/support/locale_guard.h"
#include "tests/support/temp_dir.h"

using namespace ferian;

// ---- numbers ------------------------------------------------------------------

TEST(Numbers, TextToFloat) {
  struct Case {
    const char* text;
    double want;
  } cases[] = {
      {"12.5", 12.5},   {"12,5", 12.5},   {" -3.25 ", -3.25}, {"1.234,5", 0}, {"1,234.5", 0},
      {"", 0},          {"   ", 0},       {"abc", 0},         {"1E3", 1000},  {"+.5", 0.5},
      {"5.", 5},        {".", 0},         {"1e", 0},          {"1e999", 0},   {"1 000", 0},
      {"0,00", 0},      {"-0,5", -0.5},   {"12.5.1", 0},
      // Whole numbers: the short ones are read directly, the long ones by the grammar.
      {"8703210000", 8703210000.0}, {"0000000007", 7}, {"999999999999999", 999999999999999.0},
      {"12345678901234567", 12345678901234567.0}, {"8703 ", 8703}, {"87O3", 0},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TextToFloat(c.text), c.want) << "'" << c.text << "'";
  EXPECT_DOUBLE_EQ(TextToNumber("7,75"), 7.75);
}

// The reading shared by TextToFloat and IsFloatText: a point, else the other separator once.
TEST(Numbers, TryTextToFloatEitherSeparator) {
  struct Case {
    const char* text;
    bool reads;
    double want;
  } cases[] = {
      {"12.5", true, 12.5}, {"12,5", true, 12.5},  {" -0,5 ", true, -0.5}, {"1.234,5", false, 0},
      {"1,234.5", false, 0}, {"1,2,3", false, 0},   {",", false, 0},        {"", false, 0},
      {"1E3", true, 1000},   {"x", false, 0},
  };
  for (const auto& c : cases) {
    double value = -7;
    EXPECT_EQ(TryTextToFloatEitherSeparator(c.text, value), c.reads) << "'" << c.text << "'";
    EXPECT_DOUBLE_EQ(value, c.reads ? c.want : -7) << "'" << c.text << "'";  // untouched on failure
  }
}

namespace {

// The general reading the number readers keep to, written out plainly: the
// trimmed text checked against the grammar, its digits gathered with a
// point and read by from_chars.
bool GeneralTextToFloat(std::string_view text, char decimalSeparator, double& value) {
  const std::string t = Trim(text);
  std::string plain;
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int mantissaDigits = 0;
  while (i < t.size() && IsDigitChar(t[i])) {
    plain.push_back(t[i++]);
    ++mantissaDigits;
  }
  if (i < t.size() && t[i] == decimalSeparator) {
    plain.push_back('.');
    ++i;
    while (i < t.size() && IsDigitChar(t[i])) {
      plain.push_back(t[i++]);
      ++mantissaDigits;
    }
  }
  if (mantissaDigits == 0) return false;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    plain.push_back('e');
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) plain.push_back(t[i++]);
    int exponentDigits = 0;
    while (i < t.size() && IsDigitChar(t[i])) {
      plain.push_back(t[i++]);
      ++exponentDigits;
    }
    if (exponentDigits == 0) return false;
  }
  if (i != t.size()) return false;
  double parsed = 0;
  const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), parsed);
  if (end != plain.data() + plain.size()) return false;
  if (ec == std::errc::result_out_of_range) {
    if (plain.find("e-") == std::string::npos) return false;
    parsed = 0;
  } else if (ec != std::errc()) {
    return false;
  }
  if (!std::isfinite(parsed)) return false;
  value = negative ? -parsed : parsed;
  return true;
}

bool GeneralEitherSeparator(std::string_view text, double& value) {
  if (GeneralTextToFloat(text, '.', value)) return true;
  std::string swapped(text);
  const std::size_t point = swapped.find('.');
  if (point != std::string::npos) {
    swapped[point] = ',';
  } else {
    const std::size_t comma = swapped.find(',');
    if (comma == std::string::npos) return false;
    swapped[comma] = '.';
  }
  return GeneralTextToFloat(swapped, '.', value);
}

// The same answer, the same bits (a negative zero too), the value untouched
// on failure.
void ExpectSameReading(const std::string& text) {
  for (const char separator : {'.', ',', 'e'}) {
    double fast = -7.25, general = -7.25;
    const bool fastReads = TryTextToFloat(text, separator, fast);
    ASSERT_EQ(fastReads, GeneralTextToFloat(text, separator, general)) << "'" << text << "' " << separator;
    ASSERT_EQ(std::memcmp(&fast, &general, sizeof fast), 0) << "'" << text << "' " << separator;
  }
  double fast = -7.25, general = -7.25;
  ASSERT_EQ(TryTextToFloatEitherSeparator(text, fast), GeneralEitherSeparator(text, general)) << "'" << text << "'";
  ASSERT_EQ(std::memcmp(&fast, &general, sizeof fast), 0) << "'" << text << "'";
  // The tolerant reader: 0 for what reads as no number.
  const std::string trimmed = Trim(text);
  general = 0;
  if (trimmed.empty() || !GeneralEitherSeparator(trimmed, general)) general = 0;
  fast = TextToFloat(text);
  ASSERT_EQ(std::memcmp(&fast, &general, sizeof fast), 0) << "'" << text << "'";
}

}  // namespace

// The number readers (the short whole digits read without from_chars) give
// the general reading for every text of up to four characters of digits,
// blanks, separators, signs, exponents, letters and bytes above 0x7F, and for
// long and random digit texts.
TEST(Numbers, NumberReadingAsTheGeneralReading) {
  const std::string alphabet = std::string("019.,+-eE x\t") + "\xC0\x80";
  std::vector<std::string> texts{""};
  for (std::size_t length = 1, from = 0; length <= 4; ++length) {
    const std::size_t to = texts.size();
    for (std::size_t i = from; i < to; ++i)
      for (const char c : alphabet) texts.push_back(texts[i] + c);
    from = to;
  }
  for (const char* text :
       {"999999999999999", "9999999999999999", "12345678901234567", "0.000000000000001", "0.0000000000000001",
        "123456789012345.5", "1234567.12345678", "9007199254740993", "-0", "-0.0", "+0,0", "1e400", "1e-400",
        "-1E-400", "1e308", "1.7976931348623157e308", "1.7976931348623159e308", "4.9e-324", "2.5e-324",
        "0.1", "0.3", "75.1", "55.2", " 1643010.5 ", "00000000000000000001", ".5", "5.", "+.5", "-5.",
        "0000000000000.1", "1,5e3", "1.5e+03", "  -12,50\t", "1 000", "12\xC0", "\xC0" "12"})
    texts.push_back(text);
  std::mt19937 random(20261214);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    if (random() % 4 == 0) text += random() % 2 ? '-' : '+';
    const int digits = 1 + static_cast<int>(random() % 20);
    const int point = static_cast<int>(random() % (digits + 2));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += random() % 3 ? '.' : ',';
      text += static_cast<char>('0' + random() % 10);
    }
    if (random() % 8 == 0) text += "e" + std::to_string(static_cast<int>(random() % 40) - 20);
    texts.push_back(text);
  }
  // Short decimals with a byte put in or changed: blanks, a second
  // separator, a sign inside, letters and bytes above 0x7F.
  const std::string bytes = std::string(" \t.,+-eEx0") + "\xC0\x80";
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    if (random() % 3 == 0) text += random() % 2 ? '-' : '+';
    const int digits = 1 + static_cast<int>(random() % 17);
    const int point = static_cast<int>(random() % (digits + 2));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += random() % 2 ? '.' : ',';
      text += static_cast<char>('0' + random() % 10);
    }
    if (random() % 2 == 0) {
      const std::size_t at = random() % (text.size() + 1);
      const char byte = bytes[random() % bytes.size()];
      if (random() % 2 == 0 && at < text.size())
        text[at] = byte;
      else
        text.insert(at, 1, byte);
    }
    texts.push_back(text);
  }
  for (const char* text : {"-0", "+0", "-0,0", "-.0", "-0.", ".", "-", "+,", "1.2,3", "1,2.3", "5 ", " 5", "1 5"})
    texts.push_back(text);
  // Digits of three to nine characters (those of four to eight are read four
  // at a time), each place taken in turn by every byte.
  for (std::size_t length = 3; length <= 9; ++length) {
    const std::string digits = std::string("907162534").substr(0, length);
    texts.push_back(digits);
    for (std::size_t at = 0; at < length; ++at)
      for (int byte = 0; byte < 256; ++byte) {
        std::string text = digits;
        text[at] = static_cast<char>(byte);
        texts.push_back(text);
      }
  }
  for (const char* text : {"0000", "00000000", "99999999", "10000000", "00010000", "1998", "3500", "12345", "123456"})
    texts.push_back(text);
  for (const std::string& text : texts) ExpectSameReading(text);
  // A blank or a letter as the separator asked.
  for (const char* text : {" 5", "5 ", "1 5", "- 5", "1e5", "e5", "5e", "1e5e2", "1x5"})
    for (const char separator : {' ', '\t', 'e', 'x', '-'}) {
      double fast = -7.25, general = -7.25;
      ASSERT_EQ(TryTextToFloat(text, separator, fast), GeneralTextToFloat(text, separator, general))
          << "'" << text << "' " << separator;
      ASSERT_EQ(std::memcmp(&fast, &general, sizeof fast), 0) << "'" << text << "' " << separator;
    }
}

TEST(Numbers, FormatRoundedModes) {
  const auto keep = TTrailingZeros::Keep;
  struct Case {
    int decimals;
    TRoundMode mode;
    double value;
    const char* want;
  } cases[] = {
      // half up with the repair of floating-point noise
      {2, TRoundMode::HalfUp, 2.345, "2.35"},
      {2, TRoundMode::HalfUp, 2.344999999, "2.35"},  // a 4 and six nines
      {2, TRoundMode::HalfUp, 2.3449999, "2.34"},    // a 4 and four nines
      {2, TRoundMode::HalfUp, 2.344, "2.34"},
      {2, TRoundMode::HalfUp, 1.005, "1.01"},        // 1.00499999999999989...
      {2, TRoundMode::HalfUp, 0.125, "0.13"},
      {0, TRoundMode::HalfUp, 2.5, "3"},
      {0, TRoundMode::HalfUp, 9.5, "10"},
      {2, TRoundMode::HalfUp, 9.999, "10.00"},
      {3, TRoundMode::HalfUp, 0.0005, "0.001"},
      {2, TRoundMode::HalfUp, 123456.785, "123456.79"},
      // noise repair only
      {2, TRoundMode::NoiseOnly, 2.349, "2.34"},
      {2, TRoundMode::NoiseOnly, 2.3399999999, "2.34"},
      {2, TRoundMode::NoiseOnly, 2.345, "2.34"},
      // up whenever something is dropped
      {2, TRoundMode::Up, 2.341, "2.35"},
      {2, TRoundMode::Up, 2.34, "2.34"},
      {0, TRoundMode::Up, 7.0001, "8"},
      // whole number, up at a hundredth
      {2, TRoundMode::WholeUp, 2.01, "3"},
      {2, TRoundMode::WholeUp, 2.004, "2"},
      {0, TRoundMode::WholeUp, 2.0, "2"},
      // truncation for any other mode
      {2, TRoundMode::Truncate, 2.349, "2.34"},
      {2, RoundModeFromSetting(7), 2.349, "2.34"},
      {2, RoundModeFromSetting(3), 2.341, "2.35"},
      // negative values round their magnitude, and keep the sign even at zero
      {2, TRoundMode::HalfUp, -2.345, "-2.35"},
      {2, TRoundMode::HalfUp, -0.001, "-0.00"},
      {2, TRoundMode::Up, -2.341, "-2.35"},
      {2, TRoundMode::HalfUp, 0.0, "0.00"},
      // large and small magnitudes stay in fixed notation
      {2, TRoundMode::HalfUp, 1e20, "100000000000000000000.00"},
      {2, TRoundMode::HalfUp, 1e-7, "0.00"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FormatRounded(c.decimals, c.mode, keep, c.value), c.want)
        << c.value << " mode " << static_cast<int>(c.mode) << " decimals " << c.decimals;
}

// Every mode rounds the decimal the value stands for (at most 15 significant
// digits), typed or computed, never the binary noise of a longer expansion.
TEST(Numbers, FormatRoundedWorksOnTheDecimalText) {
  const double sum = 0.1 + 0.2;          // 0.30000000000000004 in binary
  const double product = 1.1 * 3;        // 3.3000000000000003
  const double hundredfold = 4.35 * 100;  // 434.99999999999994
  struct Case {
    int decimals;
    TRoundMode mode;
    double value;
    const char* want;
  } cases[] = {
      {1, TRoundMode::HalfUp, 0.1, "0.1"},
      {2, TRoundMode::HalfUp, 1.005, "1.01"},
      {2, TRoundMode::HalfUp, 0.285, "0.29"},
      {2, TRoundMode::HalfUp, 2.675, "2.68"},
      {1, TRoundMode::HalfUp, sum, "0.3"},
      {0, TRoundMode::HalfUp, hundredfold, "435"},
      {2, TRoundMode::NoiseOnly, 1.005, "1.00"},
      {2, TRoundMode::NoiseOnly, 0.285, "0.28"},
      {2, TRoundMode::NoiseOnly, 2.345, "2.34"},
      {1, TRoundMode::NoiseOnly, sum, "0.3"},
      {0, TRoundMode::NoiseOnly, hundredfold, "435"},
      {1, TRoundMode::Up, 0.1, "0.1"},
      {2, TRoundMode::Up, 2.35, "2.35"},
      {1, TRoundMode::Up, 0.7, "0.7"},
      {1, TRoundMode::Up, sum, "0.3"},
      {1, TRoundMode::Up, product, "3.3"},
      {0, TRoundMode::Up, hundredfold, "435"},
      {2, TRoundMode::Up, 2.351, "2.36"},
      {2, TRoundMode::WholeUp, 2.01, "3"},
      {2, TRoundMode::WholeUp, sum * 10, "3"},  // 3.0000000000000004: the hundredths are 00
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRounded(c.decimals, c.mode, TTrailingZeros::Keep, c.value), c.want)
        << c.value << " mode " << static_cast<int>(c.mode) << " decimals " << c.decimals;
    EXPECT_EQ(RoundValue(c.mode, c.decimals, c.value), TextToFloat(c.want)) << c.value;
  }
}

TEST(Numbers, FormatRoundedTrailingZerosAndBadValues) {
  EXPECT_EQ(FormatRounded(2, TRoundMode::HalfUp, TTrailingZeros::Keep, 2.5), "2.50");
  EXPECT_EQ(FormatRounded(2, TRoundMode::HalfUp, TTrailingZeros::Strip, 2.5), "2.5");
  EXPECT_EQ(FormatRounded(2, TRoundMode::HalfUp, TTrailingZeros::Strip, 100), "100");
  EXPECT_EQ(FormatRounded(0, TRoundMode::HalfUp, TTrailingZeros::Keep, 100), "100");
  EXPECT_EQ(FormatRounded(2, TRoundMode::HalfUp, TTrailingZeros::Keep, std::nan("")), "");
  EXPECT_EQ(FormatRounded(2, TRoundMode::HalfUp, TTrailingZeros::Keep, std::numeric_limits<double>::infinity()), "");
}

TEST(Numbers, RoundValueAndText) {
  EXPECT_DOUBLE_EQ(RoundValue(TRoundMode::HalfUp, 2, 2.345), 2.35);
  EXPECT_DOUBLE_EQ(RoundValue(TRoundMode::Up, 0, 2.01), 3);
  EXPECT_DOUBLE_EQ(RoundValue(TRoundMode::HalfUp, 2, std::nan("")), 0);
  const double negZero = RoundValue(TRoundMode::HalfUp, 2, -0.001);
  EXPECT_EQ(negZero, 0.0);
  std::string text = "12,345";
  RoundValueText(text, TRoundMode::HalfUp, 2);
  EXPECT_EQ(text, "12.35");
  text = "abc";
  RoundValueText(text, TRoundMode::HalfUp, 1);
  EXPECT_EQ(text, "0.0");
}

// Differences and sums of decimal numbers without their binary remainders.
TEST(Numbers, DecimalDifferencesAndSums) {
  struct TCase {
    double a, b, threshold;
    bool more;
  };
  const TCase cases[] = {
      {150.001, 150, 0.001, false},    {149.999, 150, 0.001, false},   {1000.001, 1000, 0.001, false},
      {999.999, 1000, 0.001, false},   {1000.0011, 1000, 0.001, true}, {149.9989, 150, 0.001, true},
      {1000.0004, 1000, 0.001, false}, {1000.002, 1000, 0.001, true},  {1e9 + 0.001, 1e9, 0.001, false},
      {1e9 + 0.002, 1e9, 0.001, true}, {0.024, 0.01, 0.014, false},    {0.0241, 0.01, 0.014, true},
      {0.3, 0.1 + 0.2, 0, false},      {100.02, 100, 0.014, true},     {0, 0, 0, false},
      {INFINITY, 1, 0.001, true},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(DiffersByMore(c.a, c.b, c.threshold), c.more) << c.a << " " << c.b << " " << c.threshold;
    EXPECT_EQ(DiffersByMore(c.b, c.a, c.threshold), c.more) << c.b << " " << c.a << " " << c.threshold;
  }
  // Amounts that cancel each other out sum to 0; a real amount stays whole.
  TDecimalSum zero;
  zero += 0.1, zero += 0.2, zero -= 0.3;
  EXPECT_EQ(zero.Value(), 0.0);
  TDecimalSum large;
  large += 0.1, large += 100000000, large -= 100000000, large -= 0.1;  // -5.96e-9 as doubles
  EXPECT_EQ(large.Value(), 0.0);
  TDecimalSum left;
  left += 100000000.1, left -= 100000000;  // 0.0999999940 as doubles
  EXPECT_EQ(left.Value(), 0.1);
  TDecimalSum small;
  small += 0.4;
  EXPECT_EQ(small.Value(), 0.4);
  TDecimalSum tiny;
  tiny += 0.000001, tiny += 0.1, tiny -= 0.1;
  EXPECT_EQ(tiny.Value(), 0.000001);
  TDecimalSum three;
  three += 0.1, three += 0.2;
  EXPECT_EQ(three.Value(), 0.3);
  EXPECT_EQ(DecimalResult(5.551115123125783e-17, 0.3), 0.0);
  EXPECT_EQ(DecimalDifference(258.311, 258.3), 0.011);
  EXPECT_EQ(DecimalDifference(256.001, 255.99), 0.011);
  EXPECT_LT(DecimalDifference(258.3109, 258.3), 0.011);
}

TEST(Numbers, StripTrailingZeros) {
  EXPECT_EQ(StripTrailingZeros("2.500"), "2.5");
  EXPECT_EQ(StripTrailingZeros("2.000"), "2");
  EXPECT_EQ(StripTrailingZeros("100"), "100");
  EXPECT_EQ(StripTrailingZeros("100."), "100");
  EXPECT_EQ(StripTrailingZeros(""), "");
}

// ---- date texts ---------------------------------------------------------------

TEST(DateTexts, TwoDigitYearPivots) {
  struct Case {
    const char* text;
    const char* ymd;
  } cases[] = {
      {"01.02.70", "20700201"},   {"01.02.71", "19710201"},   {"01.02.00", "20000201"},
      {"01.02.99", "19990201"},   {"5.03.21", "20210305"},    {"5/03/71", "19710305"},
      {"05.03.2021", "20210305"}, {"2021-03-05", "20210305"}, {"05 03 2021", "20210305"},
      {"2021/03/05", "20210305"}, {"5 03.21", ""},            {"05032021X", ""},
      {"", ""},                   {"050321", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DateTextToYmd(c.text), c.ymd) << c.text;
  // DDMMYY typed without separators: 70 or below in the 2000s, above 70 in the 1900s
  EXPECT_EQ(NormalizeShortDate("010270"), "01.02.2070");
  EXPECT_EQ(NormalizeShortDate("010271"), "01.02.1971");
}

namespace {

// The date of a display text DD.MM.YYYY, read as the date readers read it:
// each part leading blanks and then digits only.
bool GeneralDisplayTextToDate(std::string_view display, TDateTime& date) {
  if (display.size() != 10) return false;
  const auto part = [](std::string_view field, int& value) {
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    if (i == field.size()) return false;
    int n = 0;
    for (; i < field.size(); ++i) {
      if (field[i] < '0' || field[i] > '9') return false;
      n = n * 10 + (field[i] - '0');
    }
    value = n;
    return true;
  };
  int day = 0, month = 0, year = 0;
  if (!part(display.substr(0, 2), day) || !part(display.substr(3, 2), month) || !part(display.substr(6, 4), year))
    return false;
  return TryEncodeDate(year, month, day, date);
}

std::string GeneralTwoDigits(int n) {
  return std::string(1, static_cast<char>('0' + n / 10 % 10)) + static_cast<char>('0' + n % 10);
}

}  // namespace

// A date text reads as the display text that DateTextToYmd and
// YmdToDisplayDate make of it, and a date's display text is YmdToDisplayDate
// of its four-digit year, month and day: over random texts of digits, blanks
// and separators of five to eleven characters and the usual forms.
TEST(DateTexts, ReadingAsTheDisplayText) {
  std::vector<std::string> texts{"",           "15.06.2024", "15/06/2024", "2024-06-15", "2024.06.15", "15.06.24",
                                 "15.06.71",   "15.06.70",   "1.06.2024",  "1.6.24",     "5.06.24",    "29.02.2023",
                                 "29.02.2024", "31.04.2024", " 5. 6.2024", "05 06 2024", "2024 06 15", "15.06.2 4",
                                 "15.06.-1",   "15.06.+5",   "00.00.0000", "01.01.0001", "31.12.9999", "1-06-24",
                                 "1/06/24",    "1 06 24",    "15062024",   "150624",     "1.2.3",      "15.06.2024 "};
  const std::string alphabet = "0123 .-/9";
  std::mt19937 random(1214);
  for (int i = 0; i < 30000; ++i) {
    std::string text;
    const int length = 5 + static_cast<int>(random() % 7);
    for (int c = 0; c < length; ++c) text += alphabet[random() % alphabet.size()];
    texts.push_back(text);
  }
  for (int i = 0; i < 3000; ++i) {
    // Mostly valid dates in the usual forms.
    const int day = 1 + static_cast<int>(random() % 31), month = 1 + static_cast<int>(random() % 12);
    const int year = 1900 + static_cast<int>(random() % 200);
    texts.push_back(GeneralTwoDigits(day) + "." + GeneralTwoDigits(month) + "." + std::to_string(year));
    texts.push_back(GeneralTwoDigits(day) + "/" + GeneralTwoDigits(month) + "/" + GeneralTwoDigits(year % 100));
    texts.push_back(std::to_string(year) + "-" + GeneralTwoDigits(month) + "-" + GeneralTwoDigits(day));
  }
  for (const std::string& text : texts) {
    TDateTime fast = -1, general = -1;
    const bool reads = TryDateTextToDate(text, fast);
    ASSERT_EQ(reads, GeneralDisplayTextToDate(YmdToDisplayDate(DateTextToYmd(text)), general)) << "'" << text << "'";
    ASSERT_EQ(fast, general) << "'" << text << "'";
    ASSERT_EQ(IsValidDateText(text), reads) << "'" << text << "'";
    std::string display = "old";
    ASSERT_EQ(NormalizeDateText(text, display), reads) << "'" << text << "'";
    if (!reads) {
      ASSERT_EQ(display, "") << "'" << text << "'";
      continue;
    }
    int year = 0, month = 0, day = 0;
    DecodeDate(fast, year, month, day);
    const std::string expected = YmdToDisplayDate(GeneralTwoDigits(year / 100) + GeneralTwoDigits(year % 100) +
                                                  GeneralTwoDigits(month) + GeneralTwoDigits(day));
    ASSERT_EQ(display, expected) << "'" << text << "'";
    ASSERT_EQ(DateToDisplayText(fast), expected) << "'" << text << "'";
  }
}

TEST(DateTexts, DisplayAndValidity) {
  EXPECT_EQ(YmdToDisplayDate("20210305"), "05.03.2021");
  EXPECT_EQ(YmdToDisplayDate("2021035"), "");
  EXPECT_EQ(DateToDisplayText(EncodeDate(2021, 3, 5)), "05.03.2021");
  EXPECT_EQ(DateToYmd(EncodeDate(2021, 3, 5)), "20210305");
  struct Case {
    const char* text;
    bool valid;
    const char* display;
  } cases[] = {
      {"05.03.2021", true, "05.03.2021"}, {"5.3.2021", false, ""},         {"29.02.2024", true, "29.02.2024"},
      {"29.02.2023", false, ""},          {"31.04.2021", false, ""},       {"2021-03-05", true, "05.03.2021"},
      {"05.03.21", true, "05.03.2021"},   {"ab.cd.efgh", false, ""},       {"00.03.2021", false, ""},
      {"", false, ""},                    {"5.03.21", true, "05.03.2021"}, {"05-13-2021", false, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsValidDateText(c.text), c.valid) << c.text;
    std::string display = "junk";
    EXPECT_EQ(NormalizeDateText(c.text, display), c.valid) << c.text;
    EXPECT_EQ(display, c.display) << c.text;
  }
}

TEST(DateTexts, NormalizeShortDate) {
  struct Case {
    const char* text;
    const char* want;
  } cases[] = {
      {"050321", "05.03.2021"},   {"19990305", "05.03.1999"}, {"05032021", "05.03.2021"},
      {"05039", "05.03.1999"},    {"20210305", "20210305"},   // already a valid DD?MM?YY text
      {"05.03.2021", "05.03.2021"}, {"310221", ""},           {"abc", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeShortDate(c.text), c.want) << c.text;
}

TEST(DateTexts, MonthPhraseToDate) {
  const TDateTime in2024 = EncodeDate(2024, 6, 1);
  const TDateTime in2023 = EncodeDate(2023, 6, 1);
  struct Case {
    const char* phrase;
    TDateTime reference;
    const char* want;
  } cases[] = {
      {"КОНЕЦ ФЕВРАЛЯ"_w, in2024, "29.02.2024"}, {"КОНЕЦ ФЕВРАЛЯ"_w, in2023, "28.02.2023"},
      {"КОНЕЦ АПРЕЛЯ"_w, in2024, "30.04.2024"},  {"КОНЕЦ ДЕКАБРЯ"_w, in2024, "31.12.2024"},
      {"НАЧАЛА МАЯ"_w, in2024, "01.05.2024"},    {"5 МАЯ"_w, in2024, "05.05.2024"},
      {"15 ИЮЛЯ"_w, in2024, "15.07.2024"},       {"31 ИЮНЯ"_w, in2024, ""},
      {"КОНЕЦ МЕСЯЦА"_w, in2024, ""},            {"", in2024, ""},
      // Trimmed and in capitals first: blanks around it and small letters
      // name the same day.
      {"  5 мая "_w, in2024, "05.05.2024"},      {"конец Февраля"_w, in2024, "29.02.2024"},
      {" начала июня"_w, in2023, "01.06.2023"},
  };
  for (const auto& c : cases) EXPECT_EQ(MonthPhraseToDate(c.phrase, c.reference), c.want) << Win1251ToUtf8(c.phrase);
}

// ---- date logic ----------------------------------------------------------------

// The comparison of two date texts is the order of their range keys, for
// every pair of valid, invalid, short-year and far dates in both orders.
TEST(DateLogic, CompareFollowsTheRangeKeys) {
  const char* dates[] = {"",           "31.12.2017", "01.01.2018", "01.01.18",   "2018-01-01", "31.02.2021",
                         "abc",        "01.01.1900", "15/06/2024", "15.06.0001", "31.12.9999", "01.01.10000",
                         "29.02.2024", "29.02.2023", "1.1.2000",   "01.01.00",   "01.01.89",   "01.01.90"};
  for (const char* a : dates)
    for (const char* b : dates) {
      const std::string keyA = DateRangeKey(a), keyB = DateRangeKey(b);
      EXPECT_EQ(CompareDateTexts(a, b, TDateOrder::LessOrEqual), keyA <= keyB) << a << " " << b;
      EXPECT_EQ(CompareDateTexts(a, b, TDateOrder::GreaterOrEqual), keyA >= keyB) << a << " " << b;
    }
}

TEST(DateLogic, CompareAndRange) {
  EXPECT_TRUE(CompareDateTexts("31.12.2017", "01.01.2018", TDateOrder::LessOrEqual));
  EXPECT_FALSE(CompareDateTexts("31.12.2017", "01.01.2018", TDateOrder::GreaterOrEqual));
  EXPECT_TRUE(CompareDateTexts("01.01.18", "2018-01-01", TDateOrder::GreaterOrEqual));
  // an invalid date is the empty text, before every valid one
  EXPECT_TRUE(CompareDateTexts("", "01.01.1900", TDateOrder::LessOrEqual));
  EXPECT_TRUE(CompareDateTexts("31.02.2021", "01.01.1900", TDateOrder::LessOrEqual));
  struct Case {
    const char* from;
    const char* to;
    const char* date;
    bool want;
  } cases[] = {
      {"", "", "05.03.2021", true},
      {"01.01.2021", "31.12.2021", "05.03.2021", true},
      {"01.01.2021", "31.12.2021", "01.01.2021", true},  // bounds inclusive
      {"01.01.2021", "31.12.2021", "31.12.2021", true},
      {"01.01.2021", "31.12.2020", "05.03.2021", false},  // after to
      {"06.03.2021", "", "05.03.2021", false},            // before from
      {"xx", "31.12.2021", "05.03.2021", true},           // invalid bound is open
      {"01.01.2022", "31.12.2021", "garbage", true},      // invalid date lies in every range
      {"01.01.21", "31.12.21", "2021-06-30", true},
  };
  for (const auto& c : cases) EXPECT_EQ(DateInRange(c.from, c.to, c.date), c.want) << c.from << ".." << c.to << " " << c.date;
}

TEST(DateLogic, ArithmeticAndDistance) {
  EXPECT_EQ(AddDays("28.02.2024", 1), "29.02.2024");
  EXPECT_EQ(AddDays("31.12.2021", 1), "01.01.2022");
  EXPECT_EQ(AddDays("05.03.21", 0), "05.03.2021");
  EXPECT_EQ(SubtractDays("01.03.2023", 1), "28.02.2023");
  EXPECT_EQ(AddDays("bad", 5), "bad");
  EXPECT_EQ(SubtractDays("01.01.0001", 1), "01.01.0001");
  // never negative, whatever the order
  EXPECT_EQ(DaysBetweenTexts("01.03.2021", "05.03.2021"), 4);
  EXPECT_EQ(DaysBetweenTexts("05.03.2021", "01.03.2021"), 4);
  EXPECT_EQ(DaysBetweenTexts("01.01.2021", "01.01.2022"), 365);
  EXPECT_EQ(DaysBetweenTexts("", "01.01.2022"), 0);
}

// A year of validity ends on the same day a year later; 29 February on
// 28 February of a year without a leap day.
TEST(DateLogic, OneYearLater) {
  const struct {
    const char* date;
    const char* later;
  } cases[] = {
      {"20.01.2025", "20.01.2026"}, {"29.02.2024", "28.02.2025"}, {"28.02.2023", "28.02.2024"},
      {"29.02.2028", "28.02.2029"}, {"2024-02-29", "28.02.2025"}, {"31.12.99", "31.12.2000"},
      {"30.02.2024", ""},           {"", ""},                     {"bad", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(OneYearLater(c.date), c.later) << c.date;
}

// ---- rest days ----------------------------------------------------------------

namespace {

// A runtime whose program data folder holds a ChkDoc.ini with the calendar.
struct TCalendarFixture {
  ferian::testing::TempDir dir;
  TRuntime rt;
  explicit TCalendarFixture(std::string_view ini) {
    dir.Write("Parvek/CHKDOC.INI", ini);
    rt.ParvekDir = dir.Path() + "Parvek/";
  }
};

}  // namespace

TEST(RestDays, WeekendsHolidaysAndWorkingSaturdays) {
  // 2021: 01.01 to 08.01 holidays, 23.02 a Tuesday holiday, 20.02 a working Saturday.
  TCalendarFixture f("[Date.2021]\r\nHolidays=01.01 02.01,03.01;04.01 05.01 06.01 07.01 08.01 23.02\r\n"
                     "Workdays=20.02\r\n[Date.2020]\r\nHolidays=31.12\r\n");
  struct Case {
    const char* date;
    bool rest;
  } cases[] = {
      {"06.03.2021", true},   // Saturday
      {"07.03.2021", true},   // Sunday
      {"09.03.2021", false},  // Tuesday
      {"23.02.2021", true},   // holiday on a Tuesday
      {"20.02.2021", false},  // working Saturday
      {"31.12.2020", true},   // the calendar of another year is read
      {"30.12.2020", false},
      {"bad", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsRestDay(f.rt, c.date), c.rest) << c.date;
}

TEST(RestDays, SkipBack) {
  TCalendarFixture f("[Date.2021]\r\nHolidays=01.01 04.01 05.01 06.01 07.01 08.01 22.02 23.02\r\n"
                     "Workdays=20.02\r\n[Date.2020]\r\nHolidays=31.12\r\n");
  struct Case {
    const char* date;
    const char* want;
  } cases[] = {
      {"15.03.2021", "13.03.2021"},  // Monday after an ordinary weekend: the Saturday
      {"10.03.2021", "10.03.2021"},  // Wednesday: itself
      {"24.02.2021", "21.02.2021"},  // over 23.02 and 22.02 (holidays) and Sunday 21.02, stopped by working Saturday 20.02
      {"11.01.2021", "31.12.2020"},  // over the New Year run back into the old year
      {"13.03.2021", "13.03.2021"},  // the date itself is never tested: Friday before it works
      {"31.12.2009", "31.12.2009"},  // before 2010 unchanged
      {"garbage", "garbage"},
      {"15.03.21", "13.03.2021"},
  };
  for (const auto& c : cases) EXPECT_EQ(SkipBackRestDays(f.rt, c.date), c.want) << c.date;
}

TEST(RestDays, CalendarOfEveryDayStillEnds) {
  TCalendarFixture f("[Date.2021]\r\nHolidays=*\r\n[Date.2020]\r\nHolidays=*\r\n");
  EXPECT_FALSE(SkipBackRestDays(f.rt, "15.03.2021").empty());
}

// The calendar under its usual name is the program's kept ChkDoc.ini: read
// once, and again when it is rewritten.
TEST(RestDays, KeptCalendarIsReadAgainWhenRewritten) {
  ferian::testing::TempDir dir;
  dir.Write("Parvek/ChkDoc.ini", "[Date.2021]\r\nHolidays=09.03\r\n");
  TRuntime rt;
  rt.ParvekDir = dir.Path() + "Parvek/";
  EXPECT_TRUE(IsRestDay(rt, "09.03.2021"));
  ReadRestDays(rt, 2021);
  EXPECT_EQ(rt.RestHolidays, "09.03");
  dir.Write("Parvek/ChkDoc.ini", "[Date.2021]\r\nHolidays=10.03 11.03\r\n");
  ReadRestDays(rt, 2021);
  EXPECT_EQ(rt.RestHolidays, "10.03 11.03");
  EXPECT_FALSE(IsRestDay(rt, "09.03.2021"));
  EXPECT_TRUE(IsRestDay(rt, "11.03.2021"));
}

TEST(RestDays, MissingFileMeansWeekendsOnly) {
  TRuntime rt;
  rt.ParvekDir = "/nonexistent-folder/";
  EXPECT_TRUE(IsRestDay(rt, "06.03.2021"));
  EXPECT_FALSE(IsRestDay(rt, "01.01.2021"));  // a Friday; no holidays known
  ReadRestDays(rt, 2021);
  EXPECT_EQ(rt.RestDaysYear, 2021);
  EXPECT_TRUE(rt.RestHolidays.empty());
}

// ---- formats ------------------------------------------------------------------

TEST(Formats, SetupFormatsLogsEveryLine) {
  ferian::testing::TempDir dir;
  TRuntime rt;
  ASSERT_TRUE(rt.log.Open(dir.File("Dolmex.log")));
  SetupFormats(rt);
  rt.log.Close();
  const std::string expected = std::string("---Установка форматов---"_w) +
                               "\r\nShortDateFormat: dd/mm/yy\r\nLongDateFormat: dd/mm/yyyy\r\n"
                               "DateSeparator: .\r\nDecimalSeparator: .\r\nCharsets: RUSSIAN_CHARSET\r\n\r\n";
  EXPECT_EQ(LoadFileToString(dir.File("Dolmex.log")), expected);
}

TEST(Numbers, PointWhateverTheLocale) {
  // A window toolkit may switch the process to the user's locale, whose decimal
  // separator can be a comma; number texts must still read and write with a point.
  struct Case {
    const char* what;
    std::function<std::string()> text;
    std::string want;
  };
  const auto written = [](double value) { return GeneralFloatText(value); };
  const std::vector<Case> cases = {
      {"TextToFloat", [&] { return written(TextToFloat("12.5")); }, "12.5"},
      {"TextToFloat comma", [&] { return written(TextToFloat("12,5")); }, "12.5"},
      {"TextToFloat exponent", [&] { return written(TextToFloat("1.5E3")); }, "1500"},
      {"StrToFloatDef", [&] { return written(StrToFloatDef("12.5", 0)); }, "12.5"},
      {"TryTextToFloat", [&] {
         double value = 0;
         return TryTextToFloat("-0.125", '.', value) ? written(value) : std::string("no number");
       }, "-0.125"},
      {"FormatRounded", [] { return FormatRounded(2, TRoundMode::HalfUp, TTrailingZeros::Keep, 2.345); }, "2.35"},
      {"RoundValue", [&] { return written(RoundValue(TRoundMode::HalfUp, 1, 78.35)); }, "78.4"},
      {"RoundHalfEven", [&] { return written(RoundHalfEven(1234567.5)) + " " + written(RoundHalfEven(2.5)); }, "1234568 2"},
      {"GeneralFloatText", [&] { return written(78.315); }, "78.315"},
      {"GeneralFloatText exponent", [&] { return written(-1.5e20); }, "-1.5E+20"},
      {"GeneralFloatText small", [&] { return written(0.00001); }, "1E-05"},
      {"GeneralFloatText noise", [&] { return written(0.1 + 0.2); }, "0.3"},
  };
  ferian::testing::TNumericLocale russian(ferian::testing::kRussianLocale);
  if (!russian.Active()) GTEST_SKIP() << "no Russian locale installed";
  ASSERT_EQ(ferian::testing::TNumericLocale::DecimalPoint(), ',');
  for (const Case& c : cases) EXPECT_EQ(c.text(), c.want) << c.what;
}

// GeneralFloatText writes what the C library's "%.15G" writes in the "C"
// locale, byte for byte: typed and computed amounts, every magnitude and the
// boundaries of the exponent form, the non-finite.
TEST(Numbers, GeneralFloatTextIsTheClassicPrintfText) {
  // The C library's own text, in the "C" locale (the tests run in one whose
  // decimal separator is a comma).
  ferian::testing::TNumericLocale classic("C");
  ASSERT_EQ(ferian::testing::TNumericLocale::DecimalPoint(), '.');
  std::vector<double> values = {0.0, -0.0, 1, -1, 0.5, 78.315, 809307.41, 13854.96, 60.5, 0.1 + 0.2, 1e15, 1e15 - 1,
                                999999999999999.5, 1e-4, 1e-5, 0.000099999999999999995, 5e-324, 1.7976931348623157e308,
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  std::mt19937_64 random(164);
  std::uniform_real_distribution<double> power(-12, 18);
  for (int i = 0; i < 20000; ++i) {
    const double value = std::pow(10.0, power(random));
    values.push_back(value);
    values.push_back(-std::round(value * 100) / 100);
    std::uint64_t bits = random();
    double any = 0;
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);
  }
  for (const double value : values) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "%.15G", value);
    ASSERT_EQ(GeneralFloatText(value), expected) << std::hexfloat << value;
  }
}

// Formed while this file's statics are built, before or after the date
// routines' own file: the day count must not depend on that order.
static const TDateTime kDateAtStart = EncodeDate(1900, 1, 1);

TEST(Dates, RightDuringStaticInitialisation) {
  EXPECT_EQ(kDateAtStart, 2.0);
  EXPECT_EQ(EncodeDate(1899, 12, 30), 0.0);
}

// RoundValue forms its digits on a buffer of its own: it must give, bit for
// bit, the number of the text FormatRounded gives, for every mode and number
// of decimals, on halves, noise, negatives, huge and tiny values.
TEST(Numbers, RoundValueReadsAsFormatRoundedText) {
  const auto viaText = [](TRoundMode mode, int decimals, double value) {
    if (!std::isfinite(value)) return 0.0;
    double result = 0;
    return TryTextToFloat(FormatRounded(decimals, mode, TTrailingZeros::Keep, value), '.', result) ? result : 0.0;
  };
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.5, 2.5, 0.125, 0.005, 1.005, 2.675, 1.0049999999,
                                1.00499999999999, 0.045, 4.4999999999, 999.995, 9.9999999999999, 99999999999999.95,
                                123456789012.345678, 1e15, 1e16 + 2, 1e22, 1.7976931348623157e308, 1e-300,
                                5e-324, 2.2250738585072014e-308, 1e-5, 0.00001234, 0.1 + 0.2, 1234.5678, 7e-21};
  for (int k = -250; k <= 250; ++k) {
    values.push_back(k / 2.0);
    values.push_back(k / 200.0);
    values.push_back(k / 2000.0);
    values.push_back(k * 0.001 + 0.0005);
    values.push_back(k * 1234.5675);
    values.push_back(k * 0.01 * 1.1);
  }
  std::mt19937_64 random(20261214);
  for (int k = 0; k < 1200; ++k) {
    std::uint64_t bits = random();
    double any = 0;
    std::memcpy(&any, &bits, sizeof any);
    values.push_back(any);
    values.push_back(std::ldexp(static_cast<double>(random() % 10000000), static_cast<int>(random() % 80) - 60));
    values.push_back(static_cast<double>(static_cast<std::int64_t>(random() % 200000000) - 100000000) / 10000);
  }
  // Typed decimals of up to 16 digits and their neighbours: the values that
  // are their own rounding, and the ones just beside them.
  for (int k = 0; k < 1200; ++k) {
    const int decimals = static_cast<int>(random() % 17);
    const std::uint64_t digits = random() % (k % 2 ? 10000000000000000ull : 100000000ull);
    const double typed = static_cast<double>(digits) / std::pow(10.0, decimals);
    values.push_back(typed);
    values.push_back(-typed);
    values.push_back(std::nextafter(typed, 0.0));
    values.push_back(std::nextafter(typed, 1e300));
  }
  const TRoundMode modes[] = {TRoundMode::Truncate, TRoundMode::HalfUp, TRoundMode::NoiseOnly, TRoundMode::Up,
                              TRoundMode::WholeUp};
  const int decimalsList[] = {-3, 0, 1, 2, 3, 4, 6, 8, 12, 15, 19, 20, 21, 30, 255, 300};
  int mismatches = 0;
  for (double value : values)
    for (TRoundMode mode : modes)
      for (int decimals : decimalsList) {
        const double want = viaText(mode, decimals, value);
        const double got = RoundValue(mode, decimals, value);
        if (std::memcmp(&want, &got, sizeof want) != 0 && ++mismatches <= 10)
          ADD_FAILURE() << "mode " << static_cast<int>(mode) << " decimals " << decimals << " value "
                        << std::setprecision(17) << value << ": " << got << " instead of " << want;
      }
  EXPECT_EQ(mismatches, 0);
}
