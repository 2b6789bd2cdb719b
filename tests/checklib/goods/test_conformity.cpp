/*
 * Checks how numbers of conformity documents are split, classified, compared with a country of
 * origin and turned into findings. The first tests call the parsing helpers directly, the next
 * ones compare countries through a reference table, and the last group puts a number and a date
 * into a document and runs the whole check on it. Expected texts are written in UTF-8 and go
 * through W, since the checks work on single-byte Windows-1251 strings. The fixtures share the
 * runtime rt: its reference folder and settings can be changed between two calls, and the later
 * calls must follow. Findings pile up in the fixture, so Run clears them before it builds each new
 * document.
 */
#include "checklib/goods/conformity.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "checklib/declaration/holders.h"
#include "core/refs/refs.h"
#include "tests/checklib/numbers_fixture.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::NumbersFixture;
using ferian::testing::W;

// A prefix counts only when a union country follows it as a part of its own. "ТС DE" fails because
// DE is no union country, "ТС" alone because no country follows, and "РОСС RU.0001.11АЯ46" because
// RU runs on into a dot. The reported prefix is the Cyrillic spelling with one trailing blank,
// without "N" or "№", even when the input had Latin letters.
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
    // The start value "x" differs from each expected prefix, so a call that finds nothing has to
    // empty the string itself; leaving it untouched would fail the row.
    std::string prefix = "x";
    EXPECT_EQ(SplitConformityPrefix(W(c.number), prefix), c.found) << reinterpret_cast<const char*>(c.number);
    EXPECT_EQ(prefix, W(c.prefix)) << reinterpret_cast<const char*>(c.number);
  }
}

TEST(Conformity, SchemesTypesAndCountries) {
  struct Case {
    const char8_t* number;
    // The same ending gets another scheme by what stands before it: "Д-CN.АБ12.В.00001" is 7 after
    // "ЕАЭС N RU", 9 after "РОСС RU" and 3 with no union prefix. A union prefix with KZ or BY
    // gives 8, and 0 stands for a number that fits no scheme, the empty one included.
    int scheme;
    // The number without its union prefix and country; "RU Д-CN…" loses its "RU " as well.
    // National forms such as "РОСС CN.АЯ46.Д00001" keep their start, because there it belongs to
    // the layout.
    const char8_t* stripped;
    // 1, 2 and 3 follow the letter of the number, wherever its scheme puts it: "С-CN…" gives 1,
    // "РОСС CN.АЯ46.Д00001" gives 2 from the last group. Numbers of KZ and BY give 0 even though
    // they carry a "Д".
    int type;
    // RU is also the answer when the number names no union country, so an RU here does not prove
    // that the number contains one.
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
    // Restore has to come first: it must hand the number back whole, which the next line tests,
    // and KeepStripped then needs that whole number to classify. After KeepStripped the copy is
    // shortened, so the type and country below are asked of the untouched original.
    EXPECT_EQ(ClassifyConformityNumber(copy, TConformityStrip::Restore), c.scheme) << reinterpret_cast<const char*>(c.number);
    EXPECT_EQ(copy, number);
    EXPECT_EQ(ClassifyConformityNumber(copy, TConformityStrip::KeepStripped), c.scheme);
    EXPECT_EQ(copy, W(c.stripped)) << reinterpret_cast<const char*>(c.number);
    EXPECT_EQ(GetConformityDocType(number), c.type) << reinterpret_cast<const char*>(c.number);
    EXPECT_EQ(GetConformityCountry(number), c.country) << reinterpret_cast<const char*>(c.number);
  }
}

namespace {

// Builds a countries reference of RU, CN, DE and EU, leaving out XX and ZZ so that the tests have
// codes it does not know.
struct NumberCountries : NumbersFixture {
  NumberCountries() { Table("ref/Countrs.dbf", std::string_view("field ALFA2 C 2\nrow RU\nrow CN\nrow DE\nrow EU\n")); }
  std::string Run(const char* country, const char* origin) {
    // The start values 0 and "-" show whether the check wrote anything: "0:-" means that it passed
    // and left both outputs alone.
    int code = 0;
    std::string text = "-";
    CheckNumberCountry(rt, country, origin, code, text);
    return std::to_string(code) + ":" + text;
  }
};

}  // namespace

// The country of the number is looked up first, and 29 says the reference lacks it. Only a known
// country is then compared with the origin, and 30 says they differ. The text is the origin to be
// written instead; when the origin is "00" or empty there is nothing to suggest, so it is the
// number's own country: XX with DE gives "29:DE", XX with "00" gives "29:XX".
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
  EXPECT_EQ(Run(" de ", "cn"), "30:CN");  // trimmed, in any case
  EXPECT_EQ(Run("C?", "DE"), "30:DE");    // a pattern, searched record by record
}

// Another reference folder is followed at the next number.
TEST_F(NumberCountries, ReferenceFollowsTheFolder) {
  EXPECT_EQ(Run("CN", "DE"), "30:DE");
  EXPECT_EQ(Run("XX", "DE"), "29:DE");
  // Kept so that the end of the test can return to the first folder and show that its reference is
  // read again after two other states.
  const std::string first = rt.RefDir;
  rt.RefDir = dir.File("ref2/");
  ForceDirectories(rt.RefDir);
  EXPECT_EQ(Run("XX", "DE"), "0:-");  // no countries reference there
  Table("ref2/Countrs.dbf", std::string_view("field ALFA2 C 2\nrow XX\n"));
  EXPECT_EQ(Run("XX", "DE"), "0:-");  // the origin is not in this one
  // CN is missing from this reference, so 29 comes before the origin is considered. XX above is
  // present, and its comparison is dropped because DE is not, which gives no finding.
  EXPECT_EQ(Run("CN", "DE"), "29:DE");
  rt.RefDir = first;
  EXPECT_EQ(Run("CN", "DE"), "30:DE");
}

// The EU setting, a record of the reference and the reference folder
// changed between two asks are followed.
TEST_F(NumberCountries, ChangesBetweenTwoAsksFollowed) {
  // The setting of the EU countries changed between two asks.
  EXPECT_EQ(Run("DE", "EU"), "0:-");
  // DE passed for the origin EU only through this setting. With FR in its place DE is an ordinary
  // country again and differs from the origin.
  rt.settings.EuCountryCode = "FR";
  EXPECT_EQ(Run("DE", "EU"), "30:EU");
  // A record of the reference written between two asks.
  EXPECT_EQ(Run("CN", "DE"), "30:DE");
  TDBFFile* table = nullptr;
  ASSERT_TRUE(OpenReference(rt, dir.File("ref/Countrs.dbf"), table));
  // Records count from one, so this is the CN row. Turning it into KZ removes CN from the
  // reference, and the finding moves from 30 (differs from the origin) to 29 (unknown).
  ASSERT_TRUE(table->GoToRecord(2));
  table->SetFieldText("ALFA2", "KZ");
  EXPECT_EQ(Run("CN", "DE"), "29:DE");
  // Another folder's reference between two asks.
  rt.RefDir = dir.File("ref2/");
  ForceDirectories(rt.RefDir);
  Table("ref2/Countrs.dbf", std::string_view("field ALFA2 C 2\nrow CN\n"));
  // CN is known here but the origin DE is not, so the comparison is dropped. Had the first folder
  // still been in use, where CN is now KZ, the answer would be 29.
  EXPECT_EQ(Run("CN", "DE"), "0:-");
}

// With no countries table at all, even a code such as XX gives no finding: a missing reference
// switches the test off instead of rejecting the number.
TEST_F(NumbersFixture, NumberCountryWithoutTheReference) {
  int code = 0;
  std::string text;
  CheckNumberCountry(rt, "XX", "DE", code, text);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(text, "");
}

// The document codes 01206 and 01205 are enough by themselves, even with an empty number. For
// 01191 and 01401 the number decides as well: the RU union form and the "РОСС CN." form qualify,
// while the KZ form, the fire form "ССПБ" and a plain "12345" do not. 01999 is refused with the
// very number that 01191 accepts.
TEST_F(NumbersFixture, RegistryCheckableNumbers) {
  EXPECT_TRUE(IsRegistryCheckable(rt, "01206", "anything"));
  EXPECT_TRUE(IsRegistryCheckable(rt, "01205", ""));
  EXPECT_TRUE(IsRegistryCheckable(rt, "01191", W(u8"ТС RU С-CN.АБ12.В.00001")));
  EXPECT_TRUE(IsRegistryCheckable(rt, "01401", W(u8"РОСС CN.АЯ46.Д00001")));
  EXPECT_FALSE(IsRegistryCheckable(rt, "01401", W(u8"ЕАЭС N KZ Д-KZ.АБ12.В.00001")));
  EXPECT_FALSE(IsRegistryCheckable(rt, "01191", "12345"));
  EXPECT_FALSE(IsRegistryCheckable(rt, "01191", W(u8"ССПБ.CN.ОП001.В.00123")));
  EXPECT_FALSE(IsRegistryCheckable(rt, "01999", W(u8"ТС RU С-CN.АБ12.В.00001")));
  // The setting outranks the document code: 01206 was accepted above with the same text.
  rt.settings.CheckReestr = false;
  EXPECT_FALSE(IsRegistryCheckable(rt, "01206", "anything"));
}

// ---- the number against its scheme ------------------------------------------------------

namespace {

// Adds the tables the whole check reads to the numbers fixture. XX is left out of the countries on
// purpose, as the rows expecting finding 29 rely on it.
struct ConformityNumbers : NumbersFixture {
  ConformityNumbers() {
    Table("ref/Countrs.dbf", std::string_view("field ALFA2 C 2\nrow RU\nrow CN\nrow DE\nrow EU\nrow KZ\nrow BY\n"));
    std::string error;
    EXPECT_TRUE(BuildDbfFile(std::string(FERIAN_SOURCE_DIR) + "/samples/zorvel/Ref/safe_ots.dbf.txt",
                             rt.RefDir + "safe_ots.dbf", error))
        << error;
  }
  // What one run of the check gave. The link and message describe the first finding only; both
  // stay empty without a finding, and the link also when the finding has no order attached.
  struct Outcome {
    bool clean = false;
    std::vector<std::string> findings;
    std::string link;    // act code of the first finding's link
    std::string message;  // message of the first finding
  };
  // The number and date as boxes NUM and DAT of the document under check.
  Outcome Run(const std::string& number, const char* date, const char* origin = "CN", const char* box = "NUM",
              const char* tnved = "8517620000") {
    ClearFindings();
    // The number is in Windows-1251 while the table description is UTF-8, hence the conversion.
    // The bar separates the columns, so a number containing " | " would spill into DAT.
    Document("field " + std::string(box) + " C 60\nfield DAT C 10\nrow " + Win1251ToUtf8(number) + " | " + date + "\n");
    Outcome out;
    out.clean = CheckConformityDocNumber(rt, box, "DAT", origin, tnved, "15.06.2024", docs);
    out.findings = Findings();
    if (FindingCount() > 0 && Finding(0).Order) out.link = Finding(0).Order->Code;
    if (FindingCount() > 0) out.message = Finding(0).Message;
    return out;
  }
  // The documents of the goods item, passed to each run. Run does not reset them, so an entry
  // added by a test stays in force for its later runs; the other tests start with an empty list.
  std::vector<TDoc44> docs;
};

// One row of the number tables. The link is compared only when a finding is expected, so it says
// nothing in the passing rows.
struct NumberCase {
  const char8_t* number;
  const char* date;
  const char* origin;
  const char8_t* finding;  // "code:required value", empty for none
  const char* link;
};

// Runs each row as a document of its own. A failing row must give exactly one finding, so its
// date, origin and other parts have to be faultless: a second fault in the same row would change
// the list and fail the test.
void RunCases(ConformityNumbers& f, const std::vector<NumberCase>& cases) {
  for (const NumberCase& c : cases) {
    const std::string number = W(c.number);
    const auto out = f.Run(number, c.date, c.origin);
    const std::string finding = W(c.finding);
    SCOPED_TRACE(reinterpret_cast<const char*>(c.number));
    if (finding.empty()) {
      EXPECT_TRUE(out.clean);
      EXPECT_EQ(out.findings, std::vector<std::string>{});
    } else {
      EXPECT_FALSE(out.clean);
      EXPECT_EQ(out.findings, std::vector<std::string>{"NUM:" + finding});
      EXPECT_EQ(out.link, c.link);
    }
  }
}

}  // namespace

// A number that passed is tested for its country again: a countries
// reference that lacks the country now gives the finding.
TEST_F(ConformityNumbers, NumberPassedBeforeFollowsTheCountriesReference) {
  EXPECT_TRUE(Run(W(u8"Е-DE.МТ01.00123"), "", "DE").clean);
  EXPECT_TRUE(Run(W(u8"Е-DE.МТ01.00123"), "", "DE").clean);
  rt.RefDir = dir.File("ref2/");
  ForceDirectories(rt.RefDir);
  Table("ref2/Countrs.dbf", std::string_view("field ALFA2 C 2\nrow CN\n"));
  // The required value is the number with its country replaced by the origin. DE is unknown in
  // this folder, so origin CN yields "Е-CN.МТ01.00123"; with origin DE, the next run gets its own
  // number back as the required value.
  const Outcome out = Run(W(u8"Е-DE.МТ01.00123"), "", "CN");
  EXPECT_FALSE(out.clean);
  EXPECT_EQ(out.findings, std::vector<std::string>{"NUM:" + W(u8"29:Е-CN.МТ01.00123")});
  EXPECT_EQ(Run(W(u8"Е-DE.МТ01.00123"), "", "DE").findings,
            std::vector<std::string>{"NUM:" + W(u8"29:Е-DE.МТ01.00123")});
}

// Each kind of fault in the start has its own code, and the required value shows the start
// repaired with the rest as a layout: "ТС N С-CN…" lacks the country and gives 722 with "ТС N RU
// С-ХХ…". The 2018 dates of the "ТС … С" rows lie before 01.01.2019, from which finding 97 would
// appear. An empty number gives the bare code 1 with no required value.
TEST_F(ConformityNumbers, PrefixForms) {
  RunCases(*this, {
      {u8"ТС RU С-CN.АБ12.В.00001", "01.06.2018", "CN", u8"", ""},
      {u8"ТС RUС-CN.АБ12.В.00001", "01.06.2018", "CN", u8"723:ТС RU С-ХХ.ХХХХ.Х.ХХХХХ", ""},
      {u8"ТС N С-CN.АБ12.В.00001", "01.06.2018", "CN", u8"722:ТС N RU С-ХХ.ХХХХ.Х.ХХХХХ", ""},
      {u8"ЕАЭС № RU Д-CN.АБ12.В.00001", "01.06.2018", "CN", u8"759:ЕАЭС N RU Д-ХХ.ХХХХ.Х.ХХХХХ", ""},
      {u8"ТСRU С-CN.АБ12.В.00001", "01.06.2018", "CN", u8"726:ТС RU С-ХХ.ХХХХ.Х.ХХХХХ", ""},
      {u8"ТС N РОСС CN.АЯ46.Д00001", "01.06.2018", "CN", u8"743:РОСС ХХ.ХХХХ.CХХХХX", ""},
      {u8"RU Д-CN.АБ12.В.00001", "01.06.2015", "CN", u8"742:ТС RU Д-ХХ.ХХХХ.Х.ХХХХХ", ""},
      {u8"KZ Д-KZ.АБ12.В.00001", "01.06.2015", "CN", u8"742:ТС KZ ", ""},
      // Another union country: not examined further.
      {u8"ЕАЭС N KZ Д-KZ.АБ12.В.00001/19", "01.06.2020", "CN", u8"", ""},
      {u8"ЕАЭС N KZ Д-KZ", "01.06.2020", "CN", u8"", ""},
      // A country that is no union country after the prefix.
      {u8"ЕАЭС N DE Д-DE.АБ12.В.00001", "01.06.2018", "DE", u8"724:ЕАЭС N ?? Д-ХХ.ХХХХ.Х.ХХХХХ", ""},
      {u8"", "01.06.2018", "CN", u8"1", ""},
  });
}

TEST_F(ConformityNumbers, YearsDatesAndUnionForms) {
  RunCases(*this, {
      {u8"ЕАЭС N RU Д-CN.АБ12.В.00001/19", "15.03.2020", "CN", u8"34:ЕАЭС N RU Д-ХХ.ХХХХ.Х.ХХХХХ/20", "18p40669"},
      {u8"ЕАЭС N RU Д-CN.АБ12.В.00001/20", "15.03.2020", "CN", u8"", ""},
      {u8"RU Д-CN.АБ12.В.00001/19", "15.03.2020", "CN", u8"34:RU Д-ХХ.ХХХХ.Х.ХХХХХ/20", "18p40669"},
      {u8"РОСС CN.АЯ46.В00001/19", "15.03.2020", "CN", u8"34:RU РОСС ХХ.ХХХХ.CХХХХX/20", "18p40669"},
      // The union forms of 2012 lost their force.
      {u8"ТС RU Д-CN.АБ12.В.00001", "23.12.2016", "CN", u8"40:ТС RU Д-ХХ.ХХХХ.Х.ХХХХХ", "16kr0154"},
      {u8"ТС RU Д-CN.АБ12.В.00001", "22.12.2016", "CN", u8"", ""},
      {u8"ТС RU С-CN.АБ12.В.00001", "01.01.2019", "CN", u8"97:ТС RU С-ХХ.ХХХХ.Х.ХХХХХ", "16kr0154"},
      {u8"ТС RU С-CN.АБ12.В.00001", "31.12.2018", "CN", u8"", ""},
      {u8"ТС RU С-CN.АБ12.В.00001", "", "CN", u8"", ""},
      // The country of the number against the origin.
      {u8"ТС RU С-CN.АБ12.В.00001", "01.06.2018", "DE", u8"30:ТС RU С-DE.АБ12.В.00001", "12kr0293"},
      {u8"ЕАЭС RU С-XX.АБ12.В.00001", "01.06.2018", "DE", u8"29:ЕАЭС RU С-DE.АБ12.В.00001", "16kr0154"},
      {u8"ЕАЭС RU С-XX.АБ12.В.00001", "01.06.2018", "00", u8"29:ЕАЭС RU С-XX.АБ12.В.00001", "16kr0154"},
      {u8"РОСС RU Д-CN.АБ12.В.00001", "01.06.2018", "CN", u8"", ""},
  });
}

TEST_F(ConformityNumbers, UnionAndTypeApprovalLayouts) {
  RunCases(*this, {
      {u8"С-CN.АБ12.В.00001", "", "CN", u8"", ""},
      {u8"Д-CN.АБ123.В.00001", "", "CN", u8"", ""},
      {u8"C-CN.АБ12.В.00001", "", "CN", u8"63:С-ХХ.ХХХХ.Х.ХХХХХ", "06a00053"},  // Latin C
      {u8"А-CN.АБ12.В.0000A", "", "CN", u8"45:А-CN.АБ12.В.XXXXX", "06a00053"},
      {u8"С-CN.AB12.В.00001", "", "CN", u8"65:С-CN.????.В.00001", "06a00053"},
      // Latin is looked for at 6-9 only, also in a five-character group.
      {u8"С-CN.АБ1BZ.В.00001", "", "CN", u8"65:С-CN.?????.В.00001", "06a00053"},
      {u8"С-CN.АБ12Z.В.00001", "", "CN", u8"", ""},
      {u8"С-CN.АBZ1Z.В.00001", "", "CN", u8"", ""},
      {u8"С-CN.АБ12.Д.00001", "", "CN", u8"44:С-CN.АБ12.?.00001", "06a00053"},
      {u8"ТС RU С-CN.АБ12.В.0 001", "", "CN", u8"32:ТС RU С-ХХ.ХХХХ.Х.ХХХХХ", "12kr0293"},
      {u8"ТС RU Е-CN.АБ12.В.1", "", "CN", u8"32:ТС RU Е-ХХ.ХХХХ.Х.ХХХХХ", "12kr0293"},
      {u8"Е-DE.МТ01.00123", "", "DE", u8"", ""},
      {u8"Е-DE.МТ01.00123.И1", "", "DE", u8"", ""},
      {u8"E-DE.МТ01.00123", "", "DE", u8"63:Е-ХХ.ХХХХ.ХХХХХ", ""},  // Latin E
      {u8"Е-DE.MT01.00123", "", "DE", u8"65:Е-DE.????.00123", ""},
      {u8"Е-DE.МТ01.0012A", "", "DE", u8"45:Е-DE.МТ01.XXXXX", ""},
      {u8"Е-DE.МТ01.00123.Х1", "", "DE", u8"32:Е-DE.МТ01.00123.??", ""},
      {u8"Е-DE.МТ01.00123", "", "CN", u8"30:Е-CN.МТ01.00123", ""},
  });
}

// A first part in look-alike letters whose length is not 7 (8 for the railway
// word) is compared whole with the word: no look-alike of it (64, 93).
TEST_F(ConformityNumbers, WrongStartByTheWholeFirstPart) {
  // Latin letters decide the code here: the Cyrillic "РОССCN", also without its blank, gives 61
  // and a bare layout in the next test, while these rows get the number itself back, spelled in
  // Cyrillic and with the blank put in.
  RunCases(*this, {
      {u8"POCCCN.АЯ46.В00001", "", "CN", u8"64:РОСС CN.АЯ46.В00001", "98gst012"},
      {u8"CCФЖТCN.АЯ46.Б.00123", "", "CN", u8"93:ССФЖТ CN.АЯ46.Б.00123", ""},
  });
}

// The letter before the last digits has two findings: a Latin "B" gives 44, a Cyrillic letter
// outside the permitted ones, such as "Ж", gives 91. Six digits instead of five give 33, and the
// required value cuts the sixth: "В000012" becomes "В00001". "РОСС RU." passes with the origin DE,
// so RU in this form is not held against the origin, whereas CN gives 30.
TEST_F(ConformityNumbers, NationalRailFireAndRefusalLayouts) {
  RunCases(*this, {
      {u8"РОСС CN.АЯ46.В00001", "", "CN", u8"", ""},
      {u8"РОСС CN.АЯ46.B00001", "", "CN", u8"44:РОСС CN.АЯ46.?00001", "98gst012"},  // Latin B
      {u8"РОСС CN.АЯ46.Ж00001", "", "CN", u8"91:РОСС CN.АЯ46.?00001", "98gst012"},
      {u8"РОСС CN.AB46.В00001", "", "CN", u8"65:РОСС CN.????.В00001", "98gst012"},
      {u8"РОСС CN.АЯ46.В0001A", "", "CN", u8"45:РОСС CN.АЯ46.ВXXXXX", "98gst012"},
      {u8"РОСС CN.АЯ46.В000012", "", "CN", u8"33:РОСС CN.АЯ46.В00001", "98gst012"},
      {u8"РОССCN.АЯ46.В00001", "", "CN", u8"61:РОСС ХХ.ХХХХ.CХХХХX", "98gst012"},
      {u8"РОСС CN.АЯ46.В00001", "", "DE", u8"30:РОСС DE.АЯ46.В00001", "98gst012"},
      {u8"РОСС RU.АЯ46.В00001", "", "DE", u8"", ""},
      {u8"РОСС CN.АЯ46.ВЕ1234.01.02.0003", "", "CN", u8"", ""},
      {u8"POCC CN.АЯ46.ВЕ1234.01.02.0003", "", "CN", u8"48:РОСС CN.АЯ46.ВЕ1234.01.02.0003", ""},
      {u8"РОСС CN.АЯ46.ВЕ1234.01.02.00030", "", "CN", u8"32:РОСС ХХ.ХХХХ.XXCCХХ.ХХ.XX.XXXX", ""},
      {u8"ССФЖТ CN.АЯ46.Б.00123", "", "CN", u8"", ""},
      {u8"ССФЖТCN.АЯ46.Б.00123", "", "CN", u8"81:ССФЖТ XX.XXXX.X.XXXXX(Д)", ""},
      {u8"ССФЖТ CN.АЯ46.Б.0012A", "", "CN", u8"45:ССФЖТ CN.АЯ46.Б.XXXXX", ""},
      {u8"CCФЖТ CN.АЯ46.Б.00123", "", "CN", u8"92:ССФЖТ CN.АЯ46.Б.00123", ""},  // Latin CC
      {u8"ССПБ.CN.ОП001.В.00123", "", "CN", u8"", ""},
      {u8"CCПБ.CN.ОП001.В.00123", "", "CN", u8"82:ССПБ.XX.XXXXX.X.XXXXX", ""},
      {u8"ССПБ.CN.OP001.В.00123", "", "CN", u8"65:ССПБ.CN.?????.В.00123", ""},
      {u8"ССПБ.CN.ОП001.В.0012A", "", "CN", u8"45:ССПБ.CN.ОП001.В.XXXXX", ""},
      {u8"ССПБ.CN.ОП.В.001", "", "CN", u8"32:ССПБ.XX.XXXXX.X.XXXXX", ""},
      {u8"123-АБ/45678", "", "CN", u8"", ""},
      {u8"123-AB/45678", "", "CN", u8"32:ХХX-AA/ХХХХХ", ""},
      {u8"123-АБ/456", "", "CN", u8"32:ХХX-AA/ХХХХХ", ""},
      {u8"12345", "", "CN", u8"", ""},
  });
}

// The numbers are faulty on purpose, since the object is named only in a finding's message. The
// word follows the leading letter, not the one inside: "С-CN.АБ12.Д.00001" is still called a
// certificate. In the "РОСС" form it follows the letter of the last group, and a Latin "E" there
// is read like the Cyrillic one.
TEST_F(ConformityNumbers, ObjectTexts) {
  struct Case {
    const char8_t* number;
    const char8_t* object;
  };
  const Case cases[] = {
      {u8"С-CN.АБ12.Д.00001", u8"сертификата"},
      {u8"Д-CN.АБ12.Д.00001", u8"декларации"},
      {u8"А-CN.АБ12.Д.00001", u8"свид-ва о безопасности ТС"},
      {u8"К-CN.АБ12.Д.00001", u8"одобрения типа ТС"},
      {u8"РОСС CN.АЯ46.Д0001A", u8"декларации"},
      {u8"РОСС CN.АЯ46.E0001A", u8"одобрения типа ТС"},
      {u8"Е-DE.МТ01.0012A", u8"одобрения типа ТС"},
      {u8"123-AB/45678", u8"отказного письма"},
      {u8"ССПБ.CN.ОП001.В.0012A", u8"пожарного сертификата"},
  };
  for (const Case& c : cases) {
    const auto out = Run(W(c.number), "");
    EXPECT_EQ(out.findings.size(), 1u) << reinterpret_cast<const char*>(c.number);
    EXPECT_NE(out.message.find(W(c.object)), std::string::npos) << reinterpret_cast<const char*>(c.number);
  }
}

TEST_F(ConformityNumbers, SchemeLettersByGoodsAndDocuments) {
  // Goods confirmed by scheme "Е": the letter must be "Е".
  auto out = Run(W(u8"РОСС CN.АЯ46.В00001"), "", "CN", "NUM", "8471300000");
  EXPECT_EQ(out.findings, std::vector<std::string>{W(u8"NUM:46:РОСС CN.АЯ46.Е00001")});
  EXPECT_EQ(out.link, "98gst012");
  EXPECT_TRUE(Run(W(u8"РОСС CN.АЯ46.Е00001"), "", "CN", "NUM", "8471300000").clean);
  EXPECT_TRUE(Run(W(u8"РОСС CN.АЯ46.В00001"), "", "CN", "NUM", "8517620000").clean);
  // A certificate the goods item needs: letters "А,В,Е,У,Д" only.
  docs.push_back(TDoc44{2, "01191", "", 0, nullptr});
  // "С" is outside the permitted letters, so with the 01191 entry in the list finding 47 masks it
  // with "?". The goods code is the default one here, so the rule on "Е" plays no part.
  out = Run(W(u8"РОСС CN.АЯ46.С00001"), "");
  EXPECT_EQ(out.findings, std::vector<std::string>{W(u8"NUM:47:РОСС CN.АЯ46.?00001")});
  EXPECT_EQ(out.link, "01sp1836");
  EXPECT_TRUE(Run(W(u8"РОСС CN.АЯ46.У00001"), "").clean);
  // With State 0 the entry no longer calls for the certificate, and the same number that gave 47
  // passes although the entry is still in the list.
  docs[0].State = 0;
  EXPECT_TRUE(Run(W(u8"РОСС CN.АЯ46.С00001"), "").clean);
}

// The box name NUMODOB selects this reading: "DE.МТ01.В.00001" is checked as "С-DE.МТ01.В.00001".
// The added "С" would normally make the message speak of a certificate, but for this box it must
// name a vehicle type approval.
TEST_F(ConformityNumbers, TypeApprovalOfAVehicleCard) {
  // Written without its start "С-", which the check adds and leaves out of the layout.
  auto out = Run(W(u8"DE.МТ01.В.00001"), "", "DE", "NUMODOB");
  EXPECT_TRUE(out.clean);
  out = Run(W(u8"DE.МТ01.Ж.00001"), "", "DE", "NUMODOB");
  EXPECT_EQ(out.findings, std::vector<std::string>{W(u8"NUMODOB:44:DE.МТ01.?.00001")});
  EXPECT_NE(out.message.find(W(u8"одобрения типа ТС")), std::string::npos);
}

// A first argument that names no box is taken as the number itself. There is then no box to attach
// a finding to, so the return value alone tells the result: the first call returns false and the
// finding count still stays 0.
TEST_F(ConformityNumbers, LiteralNumbersAndTheLog) {
  Document(std::string_view("field NUM C 60\nrow x\n"));
  EXPECT_FALSE(CheckConformityDocNumber(rt, W(u8"ТС RU С-CN.АБ12.Д.00001"), "", "CN", "", "", docs));
  EXPECT_TRUE(CheckConformityDocNumber(rt, W(u8"ТС RU С-CN.АБ12.В.00001"), "", "CN", "", "", docs));
  EXPECT_EQ(FindingCount(), 0);
  EXPECT_NE(Log().find(W(u8" Проверка номера сертификата соответствия")), std::string::npos);
}

// Cuts pieces out of one number per layout, from each start and in lengths 0, 3, 6 and so on, so
// that groups end in odd places. "ССФЖТ CN.АЯ46.Б.00123" has 21 characters, which makes 8 pieces
// from its first one. One byte per character means that a cut cannot split a letter.
TEST_F(ConformityNumbers, MalformedNumbersNeverThrow) {
  const char8_t* seeds[] = {u8"ЕАЭС N RU Д-CN.АБ12.В.00001/19", u8"РОСС CN.АЯ46.ВЕ1234.01.02.0003",
                            u8"ССФЖТ CN.АЯ46.Б.00123", u8"ССПБ.CN.ОП001.В.00123", u8"Е-DE.МТ01.00123.И1",
                            u8"№ RU 123-АБ/45678", u8"ТС N РОСС CN.АЯ46.Д00001"};
  Document(std::string_view("field NUM C 60\nrow x\n"));
  for (const char8_t* seed : seeds) {
    const std::string number = W(seed);
    for (std::size_t from = 0; from < number.size(); ++from)
      for (std::size_t length = 0; from + length <= number.size(); length += 3) {
        const std::string part = number.substr(from, length);
        // The piece serves as the date too, so that empty and garbled dates meet the date tests as
        // well. Results are ignored; the test asks only that nothing is thrown.
        EXPECT_NO_THROW(CheckConformityDocNumber(rt, part, part, "CN", "", "", docs)) << part;
      }
  }
}
