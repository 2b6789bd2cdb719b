/*
 * Pins down how numbers, yes/no words and variants are read, rounded and written. Most tests run a
 * table of inputs through one function, so a new rule usually means a new row. Two kinds of
 * rounding are kept apart: RoundToStr picks its rule by a mode number, while the conversions to
 * whole numbers send a half to the even neighbour. Failed reads are checked for what they leave in
 * the output as well as for the returned flag.
 */
#include "applib/numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/text/w1251.h"

namespace ferian::applib {
namespace {

// Mode 1 rounds a half away from zero (-0.005 gives -0.01), mode 2 cuts digits off and mode 3
// rounds up (2.341 gives 2.35). Mode 4 rounds up to a whole number whatever the decimals say, but
// lets a tiny excess pass: 7.001 gives 7 and 7.01 gives 8. The unknown mode 9 gives the same
// result as mode 0.
TEST(AppNumbers, RoundToStr) {
  struct Case {
    int decimals;
    int mode;
    bool strip;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {2, 1, false, 2.345, "2.35"},  {2, 3, false, 2.341, "2.35"}, {0, 4, false, 7.001, "7"},
      {0, 4, false, 7.01, "8"},      {2, 4, false, 7.01, "8"},     {2, 1, true, 1.5, "1.5"},
      {2, 1, false, 1.5, "1.50"},    {2, 1, false, -0.005, "-0.01"}, {2, 2, false, 1.2341, "1.23"},
      {2, 2, false, 0.285, "0.28"},  {0, 0, false, 2.9, "2"},      {0, 9, false, 2.9, "2"},
      {3, 1, false, 0.1 + 0.2, "0.300"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RoundToStr(c.decimals, c.mode, c.strip, c.value), c.text)
        << c.decimals << " " << c.mode << " " << c.value;
  // Values that are not finite have no digits to show and give an empty text.
  EXPECT_EQ(RoundToStr(2, 1, false, std::nan("")), "");
  EXPECT_EQ(RoundToStr(2, 1, false, std::numeric_limits<double>::infinity()), "");
}

TEST(AppNumbers, TolerantNumberReader) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // Spaces and repeated points count as thousands separators, a comma or a single point as the
  // decimal mark, and text after the number is ignored. So "1.234.567,8" reads as 1234567.8.
  const Case cases[] = {
      {"1 234,56", true, 1234.56}, {"1.234.567,8", true, 1234567.8}, {"", false, 0},
      {"abc", false, 0},           {"12.5", true, 12.5},            {"-3,25 руб"_w, true, -3.25},
      {"1e3", true, 1000},         {"+-1", false, 0},
  };
  for (const Case& c : cases) {
    // Starting from -1 shows that a failed read sets the output to 0 and does not leave it
    // untouched.
    double value = -1;
    EXPECT_EQ(TryTextToFloat(c.text, value), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
  }
  std::int64_t whole = 0;
  EXPECT_TRUE(TryTextToInt("2,5", whole));
  EXPECT_EQ(whole, 2);  // a half goes to the even neighbour
  EXPECT_TRUE(TryTextToInt("3.5", whole));
  EXPECT_EQ(whole, 4);
  // 1e30 is a readable number but does not fit in 64 bits, so the read fails.
  EXPECT_FALSE(TryTextToInt("1e30", whole));

  EXPECT_DOUBLE_EQ(StrToFloatLoose("-12,5", 0), 12.5);
  // The loose reader also skips grouping points and trailing text. Its second argument comes back
  // only when no number is found, as with "none".
  EXPECT_DOUBLE_EQ(StrToFloatLoose("1.234,5 kg", 0), 1234.5);
  EXPECT_DOUBLE_EQ(StrToFloatLoose("none", 7), 7);

  // IsNumber is the strict check: leading spaces, a sign and an exponent pass, but a decimal
  // comma, a trailing space or an empty text does not.
  EXPECT_TRUE(IsNumber("12.5"));
  EXPECT_TRUE(IsNumber("  -1e2"));
  EXPECT_FALSE(IsNumber("12,5"));
  EXPECT_FALSE(IsNumber("12 "));
  EXPECT_FALSE(IsNumber(""));
}

TEST(AppNumbers, Booleans) {
  struct Case {
    const char* text;
    bool ok;
    bool value;
  };
  const Case cases[] = {
      {"вкл"_w, true, true},  {"2", true, true},      {"0", true, false},  {"maybe", false, false},
      {"TRUE", true, true},   {"off", true, false},   {"ЛОЖЬ"_w, true, false}, {"Да"_w, true, true},
      {"нет"_w, true, false}, {"", false, false},
  };
  for (const Case& c : cases) {
    bool value = false;
    EXPECT_EQ(TryTextToBool(c.text, value), c.ok) << c.text;
    // The value is compared only after a successful read, so the table makes no promise about the
    // output on failure.
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
  EXPECT_TRUE(TextMeansYes("-"));
  EXPECT_TRUE(TextMeansYes("да"_w));
  EXPECT_TRUE(TextMeansYes("yes"));
  EXPECT_TRUE(TextMeansYes("1"));
  EXPECT_FALSE(TextMeansYes("N"));
  EXPECT_FALSE(TextMeansYes(""));
  EXPECT_EQ(BoolToDigit(true), "1");
  EXPECT_EQ(BoolToDigit(false), "0");
}

// Unassigned and Null give the default under either flag value tried here. With false as the last
// argument, an empty text, a numeric zero and a false value give it too; with true, an empty text
// is kept.
TEST(AppNumbers, VariantDefaults) {
  const TVariant def("def");
  EXPECT_EQ(VarOrDefault(TVariant(), def, true), def);
  EXPECT_EQ(VarOrDefault(TVariant(TVariant::Null{}), def, false), def);
  EXPECT_EQ(VarOrDefault(TVariant(""), def, true), TVariant(""));
  EXPECT_EQ(VarOrDefault(TVariant(""), def, false), def);
  EXPECT_EQ(VarOrDefault(TVariant("0"), def, false), TVariant("0"));  // a text stays
  EXPECT_EQ(VarOrDefault(TVariant(0), def, false), def);
  EXPECT_EQ(VarOrDefault(TVariant(0.0), def, false), def);
  EXPECT_EQ(VarOrDefault(TVariant(false), def, false), def);
  EXPECT_EQ(VarOrDefault(TVariant(5), def, false), TVariant(5));
}

TEST(AppNumbers, VariantRounding) {
  // Unassigned and Null pass through as they are instead of turning into 0, so a missing value
  // stays missing.
  EXPECT_TRUE(VarRoundToInt64(TVariant()).IsUnassigned());
  EXPECT_TRUE(VarRoundToInt64(TVariant(TVariant::Null{})).IsNull());
  EXPECT_EQ(VarRoundToInt64(TVariant(std::int64_t{1} << 60)), TVariant(std::int64_t{1} << 60));
  EXPECT_EQ(VarRoundToInt64(TVariant(2.5)), TVariant(std::int64_t{2}));
  EXPECT_EQ(VarRoundToInt64(TVariant(-3.5)), TVariant(std::int64_t{-4}));
  // Text goes through the tolerant reading first, so the decimal comma is accepted: "7,5" is 7.5,
  // and the half goes to the even 8.
  EXPECT_EQ(VarRoundToInt64(TVariant("7,5")), TVariant(std::int64_t{8}));
  // A decimal rounds on its own digits: 12.5 and -12.5 go to 12 and -12, 12.51 to 13.
  EXPECT_EQ(VarRoundToInt64(TVariant(TDecimal{125, 1})), TVariant(std::int64_t{12}));
  EXPECT_EQ(VarRoundToInt64(TVariant(TDecimal{-125, 1})), TVariant(std::int64_t{-12}));
  EXPECT_EQ(VarRoundToInt64(TVariant(TDecimal{1251, 2})), TVariant(std::int64_t{13}));
  EXPECT_EQ(VarRoundToInt64(TVariant(TDecimal{135, 1})), TVariant(std::int64_t{14}));
  // The second number of a decimal counts its fractional digits, so {-5, 3} is -0.005 and keeps
  // its sign and leading zeros.
  EXPECT_EQ(TVariant(TDecimal{-5, 3}).AsText(), "-0.005");
  // As a double this sum is slightly above 0.3, and the text form must not show that tail.
  EXPECT_EQ(TVariant(0.1 + 0.2).AsText(), "0.3");
}

}  // namespace
}  // namespace ferian::applib
