/*
 * Checks tax numbers, the question whether a participant is a person, identity documents,
 * warehouse licences and representatives' certificates, from bare check-digit functions up to
 * checks that record findings. The latter run against a small table written by the fixture: an
 * argument that names a field of the table is read as a box, another is taken as the value itself.
 * A result is judged twice, by the return value and by the findings, which Findings() gives as
 * box, code and, for some, a text to suggest. Findings pile up in the shared runtime, so loops
 * over cases clear them before each check.
 */
#include "checklib/numbers/taxnumbers.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "tests/checklib/numbers_fixture.h"
#include "tests/support/served_operator_register.h"

using namespace ferian;
using ferian::testing::NumbersFixture;
using ferian::testing::TServedRegister;
using ferian::testing::W;

TEST(TaxNumbers, InnCheckDigits) {
  struct Case {
    const char* inn;
    bool valid;
  };
  // Ten digits carry one check digit, twelve carry two. For 7707083893 the weighted sum of the
  // first nine digits is 267, and 267 mod 11 is 3, the last digit. For 500123456750 the first sum
  // is 214, remainder 5, the eleventh digit; the second is 219, remainder 10, which is written as
  // 0.
  const Case cases[] = {
      {"7707083893", true},    {"7707083894", false},  // tenth digit
      {"500123456750", true},  {"500123456751", false},  // twelfth wrong, eleventh right
      {"500123456850", false},                          // eleventh wrong
      {"77070838", false},     {"77070838931", false}, {"", false},
      {"77070A3893", false},   {"7707083 93", false},  {"-707083893", false},
  };
  for (const Case& c : cases) EXPECT_EQ(InnChecksumValid(c.inn), c.valid) << c.inn;
}

TEST(TaxNumbers, OgrnCheckDigit) {
  struct Case {
    const char* ogrn;
    bool valid;
  };
  // The last digit is the first twelve taken as one number, mod 11, then mod 10: 102770013219
  // leaves 5, and 102770013224 leaves 10, so its check digit is 0.
  const Case cases[] = {
      {"1027700132195", true},  {"1027700132196", false},
      {"1027700132240", true},  // remainder 10 counts as 0
      {"1027700132241", false},
      {"304500116000157", false},  // an individual entrepreneur's number has no check here
      {"10277001321", false},   {"", false},
      {"10277A0132195", false}, {"102770013219A", false},
  };
  for (const Case& c : cases) EXPECT_EQ(OgrnChecksumValid(c.ogrn), c.valid) << c.ogrn;
}

namespace {

// The row holds a wrong INN, a right one and a wrong OGRN; the closing separator leaves EMPTY
// blank. Tests that need other values write their own table over this document or beside it.
struct TaxNumberChecks : NumbersFixture {
  TaxNumberChecks() {
    Document(std::string_view(
        "field G081 C 12\nfield G091 C 12\nfield G090 C 15\nfield EMPTY C 5\n"
        "row 7707083894 | 500123456750 | 1027700132196 |\n"));
  }
};

}  // namespace

// An empty box gives code 1, a wrong number code 9 with "ИНН"; a literal that
// is no box is checked silently.
TEST_F(TaxNumberChecks, InnAndOgrnBoxes) {
  EXPECT_FALSE(CheckInn(rt, true, "G081"));
  EXPECT_TRUE(CheckInn(rt, true, "G091"));
  EXPECT_FALSE(CheckInn(rt, true, "EMPTY"));
  // With false as the second argument the verdict stays the same but nothing is recorded, so G081
  // appears only once in the list below.
  EXPECT_FALSE(CheckInn(rt, false, "G081"));
  EXPECT_TRUE(CheckInn(rt, true, "7707083893"));
  EXPECT_FALSE(CheckInn(rt, true, "7707083894"));
  EXPECT_FALSE(CheckOgrn(rt, true, "G090"));
  EXPECT_TRUE(CheckOgrn(rt, true, "1027700132195"));
  EXPECT_FALSE(CheckOgrn(rt, true, "1027700132196"));
  // Six of the nine calls fail, yet only the three made on a box with recording on leave a
  // finding, in the order of the calls.
  EXPECT_EQ(Findings(), (std::vector<std::string>{"G081:9", "EMPTY:1", "G090:9"}));
  EXPECT_NE(Finding(0).Message.find("ИНН"_w), std::string::npos) << Finding(0).Message;
  EXPECT_NE(Finding(2).Message.find("ОГРН"_w), std::string::npos) << Finding(2).Message;
  EXPECT_EQ(Finding(1).Message.find("ИНН"_w), std::string::npos) << Finding(1).Message;
}

TEST_F(TaxNumberChecks, PersonParticipant) {
  struct Case {
    const char8_t* row;  // G082 | G08SM14 | G087 | G081 | G080 | G08822 | G142 | G141 | G140 | G504 | G501
    const char* box;
    bool person;
  };
  // A 12-digit INN, a 15-digit number, nine zeros in G087 or an identity document alone make a
  // person. A reference to box 14, by the text in G082 or by a 1 in G08SM14, moves the question to
  // the G14 fields: there 500123456750 decides, although G081 holds a 10-digit INN. Box "08" reads
  // the same fields as "8". The two rows for box 50 swap their numbers to show that G504 decides
  // and G501 does not.
  const Case cases[] = {
      {u8" |  |  | 500123456750 |  |  |  |  |  |  | ", "8", true},          // 12-digit INN
      {u8" |  |  | 7707083893 |  |  |  |  |  |  | ", "8", false},           // 10-digit INN
      {u8" |  |  | 77070838931 |  |  |  |  |  |  | ", "8", false},          // 11 characters
      {u8" |  | 000000000 | 7707083893 |  |  |  |  |  |  | ", "8", true},  // no INN mark
      {u8" |  |  |  | 304500116000157 |  |  |  |  |  | ", "8", true},      // 15-digit OGRNIP
      {u8" |  |  |  | 1027700132195 |  |  |  |  |  | ", "8", false},        // 13-digit OGRN
      {u8" |  |  |  |  | 123456 |  |  |  |  | ", "8", true},                // identity document only
      {u8" |  |  |  |  |  |  |  |  |  | ", "8", false},                      // nothing
      {u8"СМ. ГРАФУ 14 |  |  | 7707083893 |  |  |  | 500123456750 |  |  | ", "08", true},
      {u8"ООО РОМАШКА |  1 |  | 7707083893 |  |  |  | 500123456750 |  |  | ", "8", true},
      {u8"СМ. ГРАФУ 14 |  |  |  |  |  |  | 7707083893 |  |  | ", "8", false},
      {u8" |  |  |  |  |  |  |  |  | 500123456750 | 7707083893", "50", true},  // box 50: suffix 4
      {u8" |  |  |  |  |  |  |  |  | 7707083893 | 500123456750", "50", false},
  };
  for (const Case& c : cases) {
    const std::string path =
        Table("docs/HDR.DBF", std::u8string(u8"field G082 C 20\nfield G08SM14 C 1\nfield G087 C 9\n"
                                            u8"field G081 C 12\nfield G080 C 15\nfield G08822 C 10\n"
                                            u8"field G142 C 20\nfield G141 C 12\nfield G140 C 15\n"
                                            u8"field G504 C 12\nfield G501 C 12\nrow ") +
                                  c.row + u8"\n");
    // Declared inside the loop, so the object is gone before the next case writes a table to the
    // same path.
    TDBFFile header(rt);
    ASSERT_TRUE(header.OpenTable(path, false));
    header.GoToRecord(1);
    EXPECT_EQ(IsPersonParticipant(c.box, &header), c.person) << reinterpret_cast<const char*>(c.row);
  }
  EXPECT_FALSE(IsPersonParticipant("8", nullptr));
  // A table with fields but no row: there is no record to go to, and the answer is no, as it is
  // for a null header.
  const std::string empty = Table("docs/EMPTYHDR.DBF", std::string_view("field G081 C 12\n"));
  TDBFFile header(rt);
  ASSERT_TRUE(header.OpenTable(empty, false));
  EXPECT_FALSE(IsPersonParticipant("8", &header));
}

namespace {

// A kind can be asked by its two-character KOD or its seven-character CODE7, so "21" and "RU01001"
// both lead to the first row.
const char8_t* const kNsDul = u8R"(field KOD C 2
field CODE7 C 7
field KRNAME C 30
field ABBREV C 10
row 21 | RU01001 | ПАСПОРТ ГРАЖДАНИНА РФ | ПАСПОРТ
row 10 | RU01010 | ИНОСТРАННЫЙ ПАСПОРТ | ИН.ПАСП
)";

struct IdentityDocuments : NumbersFixture {
  IdentityDocuments() { Table("ref/ns_dul.dbf", std::u8string_view(kNsDul)); }
  void Run(const char8_t* row, const char* documentDate = "15.06.2024") {
    ClearFindings();
    Document(std::u8string(u8"field KIND C 7\nfield ABBR C 30\nfield SER C 10\nfield NUM C 10\n"
                           u8"field ORG C 20\nfield ISS D\nfield EXP D\nrow ") +
             row + u8"\n");
    // The names go by position, in the order of the fields above. The document date is the day
    // against which issue and expiry are compared.
    CheckIdentityDocument(rt, {"KIND", "ABBR", "SER", "NUM", "ORG", "ISS", "EXP"}, documentDate);
  }

  struct TCase {
    const char8_t* row;  // KIND | ABBR | SER | NUM | ORG | ISS | EXP
    std::vector<std::string> findings;
  };
  // The span only borrows the cases. The vector that NameCases() returns lives until the end of
  // the calling statement, long enough for this loop, but the span must not be kept.
  void RunCases(std::span<const TCase> cases) {
    for (const TCase& c : cases) {
      Run(c.row);
      EXPECT_EQ(Findings(), c.findings) << reinterpret_cast<const char*>(c.row);
    }
  }
  // The kind's name and abbreviation, as written and in small letters, wrong
  // and missing: the same answers whether the register is a file or is
  // served by the database.
  static std::vector<TCase> NameCases() {
    return {
        {u8"21 | ПАСПОРТ | 45 06 | 123456 | УФМС | 01.02.2010 | ", {}},
        {u8"RU01001 | паспорт гражданина рф | 45 06 | 123456 | УФМС | 01.02.2010 | ", {}},
        {u8"21 | ПАСП | 45 06 | 123456 | УФМС | 01.02.2010 | ", {W(u8"ABBR:5:ПАСПОРТ ГРАЖДАНИНА РФ")}},
        {u8"21 |  | 45 06 | 123456 | УФМС | 01.02.2010 | ", {W(u8"ABBR:1:ПАСПОРТ ГРАЖДАНИНА РФ")}},
    };
  }
};

}  // namespace

TEST_F(IdentityDocuments, ByKindSeriesAndDates) {
  RunCases(NameCases());
  // Series "4506" is suggested back regrouped as "45 06", while "45-06" gets only the pattern "00
  // 00". Issue on the document date's next day is reported, expiry on the document date itself is
  // not. An expiry before the issue date gives 203 alone, even when it is also before the document
  // date. Kind 21 takes no expiry date, so a filled one is reported and a blank one is not. An
  // unknown kind stops at KIND: the blank abbreviation and series beside it draw nothing.
  const TCase cases[] = {
      {u8"21 | ПАСПОРТ | 4506 | 123456 | УФМС | 01.02.2010 | ", {"SER:202:45 06"}},
      {u8"21 | ПАСПОРТ | 45-06 | 123456 | УФМС | 01.02.2010 | ", {"SER:202:00 00"}},
      {u8"21 | ПАСПОРТ |  |  |  |  | ", {"SER:1", "NUM:1", "ORG:1", "ISS:1"}},
      {u8"10 | ИН.ПАСП |  | 123456 | MID | 01.02.2010 | ", {}},  // no series needed
      {u8"21 | ПАСПОРТ | 45 06 | 123456 | УФМС | 16.06.2024 | ", {"ISS:157:15.06.2024"}},
      {u8"10 | ИН.ПАСП |  | 1 | MID | 01.02.2020 | 01.02.2019", {"EXP:203:01.02.2020"}},
      {u8"10 | ИН.ПАСП |  | 1 | MID | 01.02.2020 | 14.06.2024", {"EXP:156:15.06.2024"}},
      {u8"10 | ИН.ПАСП |  | 1 | MID | 01.02.2020 | 15.06.2024", {}},
      {u8"21 | ПАСПОРТ | 45 06 | 1 | УФМС | 01.02.2020 | 15.06.2024", {"EXP:2"}},
      {u8"99 |  | | 1 | X | 01.02.2020 | ", {"KIND:4"}},
  };
  RunCases(cases);
  // Run again because the texts compared above carry the code but not the level.
  Run(u8"21 | ПАСПОРТ | 45 06 | 1 | УФМС | 01.02.2020 | 15.06.2024");
  ASSERT_EQ(FindingCount(), 1);
  EXPECT_EQ(Finding(0).Level, 2);
}

// The register of identity documents served by the database gives the kind's
// name and abbreviation padded to the column's width: a box that holds either
// is not reported, and a box of another kind is told the name without the
// padding.
TEST_F(IdentityDocuments, ARegisterServedByTheDatabase) {
  rt.GTDSetup.SqlRef = "ns_dul";
  // Every kind asked is the passport, kept as typed and padded to the column's
  // width; it answers as the reference file does, in capitals.
  rt.RefDatabase = std::make_unique<TServedRegister>(
      "ns_dul",
      TServedRegister::TRow{{"KRNAME", W(u8"Паспорт гражданина РФ     ")}, {"ABBREV", W(u8"Паспорт   ")}});
  // The expected texts are in capitals and unpadded, so the served name has to be trimmed and
  // raised to upper case before it is suggested.
  RunCases(NameCases());
}

// The table has no expiry field and the check is given no name for one; the absence itself must
// not be reported.
TEST_F(IdentityDocuments, NoExpiryBoxNamed) {
  Document(std::u8string_view(u8"field KIND C 7\nfield ABBR C 30\nfield SER C 10\nfield NUM C 10\n"
                              u8"field ORG C 20\nfield ISS D\nrow 21 | ПАСПОРТ | 45 06 | 1 | X | 01.01.2020\n"));
  CheckIdentityDocument(rt, {"KIND", "ABBR", "SER", "NUM", "ORG", "ISS", ""}, "15.06.2024");
  EXPECT_TRUE(Findings().empty()) << ::testing::PrintToString(Findings());
}

TEST_F(TaxNumberChecks, WarehouseLayouts) {
  struct Case {
    TWarehouseDocKind kind;
    const char* value;
    int layout;
    bool finding;
  };
  using K = TWarehouseDocKind;
  // The layout returned is the one tried, not a verdict: "10702/123456A" and "10702/1234561" both
  // give 1, and only the second is reported. The kind steers the choice too: "12345/678" is layout
  // 3 for a certificate but 4 when the kind is empty. With 0 no layout was tried, so nothing is
  // reported, not even for an empty number.
  const Case cases[] = {
      {K::Licence11, "10702/123456A", 1, false},  {K::Licence11, "10702/1234560", 1, false},
      {K::Licence11, "10702/1234561", 1, true},   {K::Licence11, "10702/123456", 2, false},
      {K::Licence11, "10702/1234X", 2, true},  {K::Licence11, "10702/12345", 2, false},     {K::Empty, "10702/123456A", 1, false},
      {K::Empty, "10702/123456", 2, false},     {K::Empty, "10702/123456/12345/1", 2, false},
      {K::Empty, "10702/123456/1234X/1", 2, true}, {K::Empty, "10702/123456-12345/1", 2, true},
      {K::Certificate21, "12345/6789", 3, false}, {K::Certificate21, "12345/6789A", 3, false},
      {K::Certificate21, "12345/6789", 3, false}, {K::Certificate21, "12345/678", 3, false},
      {K::Certificate21, "12345/678/A", 4, false}, {K::Certificate21, "12345/6A", 3, true},
      {K::Empty, "12345/6789", 3, false},       {K::Empty, "12345/678", 4, false},
      {K::Empty, "12345/678/0", 4, false},      {K::Empty, "12345/678/5", 3, true},
      {K::Empty, "1234567890", 0, false},       {K::Empty, "", 0, false},
      // Any other kind of place: no layout applies, whatever the number.
      {K::Other, "10000/0011", 0, false},       {K::Other, "10216/100120", 0, false},
      {K::Other, "10702/123456A", 0, false},    {K::Other, "12345/6A", 0, false},
  };
  for (const Case& c : cases) {
    ClearFindings();
    EXPECT_EQ(VerifyWarehouseLicence(rt, true, c.kind, c.value), c.layout) << c.value;
    EXPECT_TRUE(Findings().empty()) << c.value;  // a literal is checked silently
  }
  // Through a box: a layout tried and not matched records code 32.
  for (const Case& c : cases) {
    ClearFindings();
    Document(std::string("field LIC C 25\nrow ") + c.value + "\n");
    EXPECT_EQ(VerifyWarehouseLicence(rt, true, c.kind, "LIC"), c.layout) << c.value;
    EXPECT_EQ(FindingCount(), c.finding ? 1 : 0) << c.value;
  }
  Document(std::string_view("field LIC C 25\nrow 12345/6A\n"));
  ClearFindings();
  VerifyWarehouseLicence(rt, true, TWarehouseDocKind::Certificate21, "LIC");
  ASSERT_EQ(FindingCount(), 1);
  EXPECT_EQ(Finding(0).Code, 32);
  EXPECT_NE(Finding(0).Message.find("лицензии/свидетельства склада"_w), std::string::npos);
  EXPECT_NE(Log().find("Проверка номера лицензии"_w), std::string::npos);
  // Blanks around the kind are dropped. Empty and Other must stay apart: for an empty kind the
  // layout is chosen from the number, for another kind none is tried.
  EXPECT_EQ(WarehouseDocKindOf(" 11"), TWarehouseDocKind::Licence11);
  EXPECT_EQ(WarehouseDocKindOf("21"), TWarehouseDocKind::Certificate21);
  EXPECT_EQ(WarehouseDocKindOf("31"), TWarehouseDocKind::Other);
  EXPECT_EQ(WarehouseDocKindOf(" "), TWarehouseDocKind::Empty);
}

TEST_F(TaxNumberChecks, RepresentativeCertificates) {
  struct Case {
    const char* value;
    bool valid;
    const char* finding;
  };
  // Valid does not mean without a finding: "1234/05" passes but is reported with 283 and the
  // suggestion "1234". An empty box gets 32 here, not the code 1 that CheckInn gives.
  const Case cases[] = {
      {"1234", true, ""},         {"1234/05", true, "CERT:283:1234"}, {"123", false, "CERT:32"},
      {"1234/5", false, "CERT:32"}, {"12345/6", false, "CERT:32"},    {"", false, "CERT:32"},
      {"12A4", false, "CERT:32"},
  };
  for (const Case& c : cases) {
    ClearFindings();
    Document(std::string("field CERT C 10\nrow ") + c.value + "\n");
    EXPECT_EQ(CheckRepresentativeCertificate(rt, true, "CERT"), c.valid) << c.value;
    // An empty expected text stands for no finding at all, so it becomes an empty list and not a
    // list with one empty string.
    EXPECT_EQ(Findings(), c.finding[0] ? std::vector<std::string>{c.finding} : std::vector<std::string>{})
        << c.value;
    // The same value passed directly must get the same verdict as through the box.
    EXPECT_EQ(CheckRepresentativeCertificate(rt, true, c.value), c.valid) << c.value;
  }
  Document(std::string_view("field CERT C 10\nrow 123\n"));
  ClearFindings();
  CheckRepresentativeCertificate(rt, true, "CERT");
  EXPECT_NE(Finding(0).Message.find("свидетельства там.представителя."_w), std::string::npos);
}
