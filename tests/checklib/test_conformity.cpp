/*
 * Checks how conformity document numbers are split at their union prefix, sorted into schemes,
 * types and countries, and how the country of a number is weighed against the origin of the goods.
 * The first two tests are plain tables run through free functions; the others need a run, and one
 * of them a small country table as well. Output arguments are mostly seeded with a marker, so that
 * a cleared result can be told from an untouched one.
 */
#include "checklib/conformity.h"

#include <gtest/gtest.h>

#include "tests/checklib/numbers_fixture.h"

using namespace ferian;
using ferian::testing::NumbersFixture;
using ferian::testing::W;

// A prefix counts only with a fitting country after it: "ТС RU" splits, while "ТС DE" and a bare
// "ТС" do not. The prefix comes back in one spelling, so Latin "TC N RU" still yields the Cyrillic
// "ТС " without the number sign.
TEST(Conformity, UnionPrefixes) {
  struct Case {
    const char8_t* number;
    bool found;
    const char8_t* prefix;
  };
  const Case cases[] = {
      {u8"ТС RU С-CN.АБ12.В.00001", true, u8"ТС "},
      {u8"TC N RU С-CN.АБ12.В.00001", true, u8"ТС "},  // Latin look-alikes
      {u8"ЕАЭС KZ Д-KZ.АБ12.В.00001", true, u8"ЕАЭС "},
      {u8"ЕАЭС № RU Д-CN.АБ12.В.00001", true, u8"ЕАЭС "},
      {u8"РОСС RU Д-CN.АБ12.В.00001", true, u8"РОСС "},
      {u8"ВП RU С-CN.АБ12.В.00001", true, u8"ВП "},
      {u8"РОСС RU.0001.11АЯ46", false, u8""},
      {u8"ТС DE С-DE.АБ12.В.00001", false, u8""},
      {u8"ТС", false, u8""},
      {u8"С-CN.АБ12.В.00001", false, u8""},
  };
  for (const Case& c : cases) {
    // The seed proves that a refusal empties the prefix instead of leaving the old value.
    std::string prefix = "x";
    EXPECT_EQ(SplitConformityPrefix(W(c.number), prefix), c.found) << reinterpret_cast<const char*>(c.number);
    EXPECT_EQ(prefix, W(c.prefix)) << reinterpret_cast<const char*>(c.number);
  }
}

// Only numbers with a leading union or country part get shorter: "RU Д-CN..." loses its "RU ",
// while "РОСС CN.АЯ46.Д00001" stays whole. Type 0 means none was told, which also holds for the KZ
// and BY numbers in spite of their Д.
TEST(Conformity, SchemesTypesAndCountries) {
  struct Case {
    const char8_t* number;
    int scheme;
    const char8_t* stripped;
    int type;
    const char* country;
  };
  const Case cases[] = {
      {u8"ТС RU С-CN.АБ12.В.00001", 7, u8"С-CN.АБ12.В.00001", 1, "RU"},
      {u8"ЕАЭС N RU Д-CN.АБ12.В.00001/19", 7, u8"Д-CN.АБ12.В.00001/19", 2, "RU"},
      {u8"ТС RU Е-CN.АБ12.В.00001", 7, u8"Е-CN.АБ12.В.00001", 3, "RU"},
      {u8"ЕАЭС N KZ Д-KZ.АБ12.В.00001", 8, u8"Д-KZ.АБ12.В.00001", 0, "KZ"},
      {u8"ЕАЭС № BY Д-BY.АБ12.В.00001", 8, u8"Д-BY.АБ12.В.00001", 0, "BY"},
      {u8"РОСС RU Д-CN.АБ12.В.00001", 9, u8"Д-CN.АБ12.В.00001", 2, "RU"},
      {u8"ВП RU С-CN.АБ12.В.00001", 10, u8"С-CN.АБ12.В.00001", 1, "RU"},
      {u8"С-CN.АБ12.В.00001", 3, u8"С-CN.АБ12.В.00001", 1, "RU"},
      {u8"RU Д-CN.АБ12.В.00001/19", 3, u8"Д-CN.АБ12.В.00001/19", 2, "RU"},
      {u8"РОСС CN.АЯ46.Д00001", 4, u8"РОСС CN.АЯ46.Д00001", 2, "RU"},
      {u8"POCC CN.АЯ46.В00001", 4, u8"POCC CN.АЯ46.В00001", 1, "RU"},
      {u8"РОСС CN.АЯ46.E00001", 4, u8"РОСС CN.АЯ46.E00001", 3, "RU"},
      {u8"ССПБ.CN.ОП001.В.00123", 2, u8"ССПБ.CN.ОП001.В.00123", 1, "RU"},
      {u8"ССФЖТ CN.АЯ46.Б.00123", 5, u8"ССФЖТ CN.АЯ46.Б.00123", 1, "RU"},
      {u8"E-DE.MT01.00123", 6, u8"E-DE.MT01.00123", 3, "RU"},
      {u8"123-12/45678", 1, u8"123-12/45678", 0, "RU"},
      {u8"12345", 0, u8"12345", 0, "RU"},
      {u8"", 0, u8"", 0, "RU"},
  };
  for (const Case& c : cases) {
    const std::string number = W(c.number);
    std::string copy = number;
    // Restore has to run first, because KeepStripped leaves the copy cut. Type and country are
    // asked of the untouched number, prefix included.
    EXPECT_EQ(ClassifyConformityNumber(copy, TConformityStrip::Restore), c.scheme) << reinterpret_cast<const char*>(c.number);
    EXPECT_EQ(copy, number);
    EXPECT_EQ(ClassifyConformityNumber(copy, TConformityStrip::KeepStripped), c.scheme);
    EXPECT_EQ(copy, W(c.stripped)) << reinterpret_cast<const char*>(c.number);
    EXPECT_EQ(GetConformityDocType(number), c.type) << reinterpret_cast<const char*>(c.number);
    EXPECT_EQ(GetConformityCountry(number), c.country) << reinterpret_cast<const char*>(c.number);
  }
}

namespace {

struct NumberCountries : NumbersFixture {
  NumberCountries() { Table("ref/Countrs.dbf", std::string_view("field ALFA2 C 2\nrow RU\nrow CN\nrow DE\nrow EU\n")); }
  // Joins code and text, so "0:-" means no finding and a text that was never written.
  std::string Run(const char* country, const char* origin) {
    int code = 0;
    std::string text = "-";
    CheckNumberCountry(rt, country, origin, code, text);
    return std::to_string(code) + ":" + text;
  }
};

}  // namespace

// Code 30 is a known country that differs from the origin, code 29 a country absent from the
// table. The text names the origin, or the country itself when the origin is "00" or empty.
TEST_F(NumberCountries, AgainstTheOrigin) {
  EXPECT_EQ(Run("CN", "DE"), "30:DE");
  EXPECT_EQ(Run("CN", "CN"), "0:-");
  EXPECT_EQ(Run("cn", "CN"), "0:-");
  EXPECT_EQ(Run("XX", "DE"), "29:DE");
  EXPECT_EQ(Run("XX", "00"), "29:XX");
  EXPECT_EQ(Run("XX", ""), "29:XX");
  EXPECT_EQ(Run("CN", "00"), "0:-");
  EXPECT_EQ(Run("CN", "ZZ"), "0:-");  // an origin the reference lacks
  EXPECT_EQ(Run("DE", "EU"), "0:-");  // a country of the union of the setting
  EXPECT_EQ(Run("CN", "EU"), "30:EU");
}

// The same XX against DE gives 29 in NumberCountries; with no country table to look in, nothing is
// reported.
TEST_F(NumbersFixture, NumberCountryWithoutTheReference) {
  int code = 0;
  std::string text;
  CheckNumberCountry(rt, "XX", "DE", code, text);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(text, "");
}

// Kinds 01205 and 01206 pass with any number, even an empty one. For 01191 and 01401 the form of
// the number decides, and 01999 fails even with a number that 01191 accepts.
TEST_F(NumbersFixture, RegistryCheckableNumbers) {
  EXPECT_TRUE(IsRegistryCheckable(rt, "01206", "anything"));
  EXPECT_TRUE(IsRegistryCheckable(rt, "01205", ""));
  EXPECT_TRUE(IsRegistryCheckable(rt, "01191", W(u8"ТС RU С-CN.АБ12.В.00001")));
  EXPECT_TRUE(IsRegistryCheckable(rt, "01401", W(u8"РОСС CN.АЯ46.Д00001")));
  EXPECT_FALSE(IsRegistryCheckable(rt, "01401", W(u8"ЕАЭС N KZ Д-KZ.АБ12.В.00001")));
  EXPECT_FALSE(IsRegistryCheckable(rt, "01191", "12345"));
  EXPECT_FALSE(IsRegistryCheckable(rt, "01191", W(u8"ССПБ.CN.ОП001.В.00123")));
  EXPECT_FALSE(IsRegistryCheckable(rt, "01999", W(u8"ТС RU С-CN.АБ12.В.00001")));
  // Switched off last, since the checks above need it on; it then overrules even 01206.
  rt.settings.CheckReestr = false;
  EXPECT_FALSE(IsRegistryCheckable(rt, "01206", "anything"));
}
