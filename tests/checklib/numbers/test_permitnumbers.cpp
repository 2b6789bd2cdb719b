/*
 * Feeds permit numbers through the number checks and compares the findings, written as
 * box:code:wanted value, with the exact list expected. A case writes a one-row document table,
 * runs one check on its boxes by name and reads back what was recorded. Licences, sanitary
 * conclusions, state registrations and numbers holding a date need no reference table, while the
 * mask and certificate tests first write small tables under ref/. Findings are cleared before each
 * such run, so a list or a look at Finding(0) concerns the latest run only.
 */
#include "checklib/numbers/permitnumbers.h"

#include <gtest/gtest.h>

#include "core/refs/refdb.h"
#include "tests/checklib/numbers_fixture.h"

using namespace ferian;
using ferian::testing::NumbersFixture;
using ferian::testing::W;

namespace {

using TFound = std::vector<std::string>;

// Each case puts the number into NUM and the date into DAT.
struct PermitNumbers : NumbersFixture {
  // The check is passed as a callable because the boxes have to exist before it reads them: the
  // table is built first, then the check runs with box names. An empty date leaves DAT blank,
  // which is how the cases without a date are made.
  template <class TCheck>
  TFound Run(const char8_t* number, const char* date, TCheck check) {
    ClearFindings();
    Document(std::u8string(u8"field NUM C 40\nfield DAT D\nrow ") + number + u8" | " +
             std::u8string(reinterpret_cast<const char8_t*>(date)) + u8"\n");
    check();
    return Findings();
  }
};

}  // namespace

TEST_F(PermitNumbers, Licences) {
  auto check = [this] { CheckLicenceNumber(rt, "NUM", "DAT"); };
  struct Case {
    const char8_t* number;
    const char* date;
    const char8_t* finding;
  };
  // The number reads as three digits, two country letters, a two-digit year, three digits and six
  // digits, with an optional leading Л. The wanted value is the corrected number: year 23 against
  // 01.02.2024 becomes 24. Where several parts are wrong one finding remains but its text carries
  // the corrections together, so L123RU23… is reported once, as 78, with both Л and 24 in place.
  const Case cases[] = {
      {u8"123RU24001123456", "01.02.2024", u8""},
      {u8"Л123RU24001123456", "01.02.2024", u8""},
      {u8"L123RU24001123456", "01.02.2024", u8"NUM:95:Л123RU24001123456"},  // a Latin L
      {u8"L123RU23001123456", "01.02.2024", u8"NUM:78:Л123RU24001123456"},  // a later code wins
      {u8"123RU23001123456", "01.02.2024", u8"NUM:78:123RU24001123456"},
      {u8"123RU2400112345X", "01.02.2024", u8"NUM:79:123RU24001NNNNNN"},
      {u8"123DE24001123456", "01.02.2024", u8"NUM:29:123RU24001123456"},
      {u8"123RU23001123456", "", u8""},  // without a date the year is not compared
      {u8"12345", "", u8"NUM:32:КККССГГПППНННННН"},
      {u8"", "", u8"NUM:1:КККССГГПППНННННН"},
  };
  for (const Case& c : cases) {
    // An empty finding stands for an empty list, and the whole list is compared, so an extra
    // finding fails a case just as a missing one does.
    const TFound want = c.finding[0] ? TFound{W(c.finding)} : TFound{};
    EXPECT_EQ(Run(c.number, c.date, check), want) << reinterpret_cast<const char*>(c.number);
  }
  // The loop ended on the empty number, whose finding is 1, so the wrong country is run again to
  // have its finding at index 0.
  Run(u8"123DE24001123456", "01.02.2024", check);
  ASSERT_NE(Finding(0).Order, nullptr);
  EXPECT_EQ(Finding(0).Order->Code, "09a00002");
  EXPECT_EQ(Finding(0).Order->Title, "Соглашение от 09.06.09 (О правилах лицензирования)"_w);
  EXPECT_NE(Finding(0).Message.find("лицензии"_w), std::string::npos) << Finding(0).Message;
  EXPECT_NE(Log().find(" Проверка номера лицензии"_w), std::string::npos);
}

TEST_F(PermitNumbers, SanitaryConclusions) {
  auto check = [this] { CheckSanitaryConclusionNumber(rt, "NUM", "DAT"); };
  struct Case {
    const char8_t* number;
    const char* date;
    const char8_t* finding;
  };
  // For finding 34 the wanted value is the number with its month and year taken from the date:
  // 04.24 against 01.06.2024 gives 06.24. The one-digit month passes with a March date, yet the
  // same form without a date is finding 33.
  const Case cases[] = {
      {u8"77.01.03.000.М.012345.06.24", "01.06.2024", u8""},
      {u8"77.01.03.000.М.012345.3.24", "01.03.2024", u8""},  // month padded to 03
      {u8"77.01.03.000.М.01234.06.24", "01.06.2024", u8"NUM:33:XX.XX.XX.XXX.A.XXXXXX.XX.XX"},
      {u8"77.01.03.000.М.012345.04.24", "01.06.2024", u8"NUM:34:77.01.03.000.М.012345.06.24"},
      {u8"77.01.03.000.М.012345.06.23", "01.06.2024", u8"NUM:34:77.01.03.000.М.012345.06.24"},
      {u8"77.01.03.000.Х.012345.06.24", "01.06.2024", u8"NUM:62:XX.XX.XX.XXX.A.XXXXXX.XX.XX"},
      {u8"77.01.03.00.М.012345.06.24", "", u8"NUM:32:XX.XX.XX.XXX.A.XXXXXX.XX.XX"},
      {u8"77.01.03.000.М.012345.6.24", "", u8"NUM:33:XX.XX.XX.XXX.A.XXXXXX.XX.XX"},
      {u8"77.01.03.000.М.012345.13.24", "", u8"NUM:32:XX.XX.XX.XXX.A.XXXXXX.XX.XX"},
      {u8"77.01.03.000.М.012345.06.4", "", u8"NUM:33:XX.XX.XX.XXX.A.XXXXXX.XX.XX"},
      {u8"77.01.03", "", u8"NUM:32:XX.XX.XX.XXX.A.XXXXXX.XX.XX"},
      {u8"", "", u8"NUM:1:XX.XX.XX.XXX.A.XXXXXX.XX.XX"},
  };
  for (const Case& c : cases) {
    const TFound want = c.finding[0] ? TFound{W(c.finding)} : TFound{};
    EXPECT_EQ(Run(c.number, c.date, check), want) << reinterpret_cast<const char*>(c.number);
  }
  Run(u8"77.01.03", "", check);
  EXPECT_EQ(Finding(0).Order->Code, "00_ms381");
  EXPECT_NE(Finding(0).Message.find("санэпидзаключения"_w), std::string::npos) << Finding(0).Message;
}

TEST_F(PermitNumbers, StateRegistrations) {
  auto check = [this] { CheckStateRegistrationNumber(rt, "NUM", "DAT"); };
  struct Case {
    const char8_t* number;
    const char* date;
    const char8_t* finding;
    const char* act;
  };
  // The act tells which form the number was judged by: 10sr0299 goes with the form led by a
  // country code, 00_ms381 with the old one that starts with digits. A number as short as 77.01.34
  // is reported against the newer form although it has no country code.
  const Case cases[] = {
      {u8"RU.77.01.34.008.Е.000123.06.24", "01.06.2024", u8"", ""},
      {u8"KZ.77.01.34.008.E.000123.06.24", "01.06.2024", u8"", ""},
      {u8"KZ 77.01.34.008.E.000123.06.24", "01.06.2024", u8"NUM:66:RU.XX.XX.XX.XXX.E.XXXXXX.XX.XX", "10sr0299"},
      {u8"DE.77.01.34.008.E.000123.06.24", "01.06.2024", u8"NUM:29:RU.XX.XX.XX.XXX.E.XXXXXX.XX.XX", "10sr0299"},
      {u8"KZ.77.01.34.008.Т.000123.06.24", "01.06.2024", u8"NUM:77:KZ.XX.XX.XX.XXX.E.XXXXXX.XX.XX", "10sr0299"},
      {u8"RU.77.01.34.008.R.000123.05.24", "01.06.2024", u8"NUM:34:RU.77.01.34.008.R.000123.06.24", "10sr0299"},
      {u8"77.01.34.8.У.000123.06.24", "01.06.2024", u8"", ""},  // old form, part 4 of one digit
      {u8"77.01.34.008.E.000123.06.24", "01.06.2024", u8"NUM:62:XX.XX.XX.XXX.У.XXXXXX.XX.XX", "00_ms381"},
      {u8"77.01.34", "", u8"NUM:32:RU.XX.XX.XX.XXX.E.XXXXXX.XX.XX", "10sr0299"},
  };
  for (const Case& c : cases) {
    const TFound want = c.finding[0] ? TFound{W(c.finding)} : TFound{};
    EXPECT_EQ(Run(c.number, c.date, check), want) << reinterpret_cast<const char*>(c.number);
    if (c.act[0]) {
      ASSERT_EQ(FindingCount(), 1);
      EXPECT_EQ(Finding(0).Order->Code, c.act);
    }
  }
}

TEST_F(PermitNumbers, NumberCarryingItsDate) {
  // The finding's text is what stands before the word ОТ, or a general phrase when nothing does.
  // ОТ has to be a word of its own, which is why ОТЧЕТ 5 passes.
  auto check = [this] { CheckDocNumberHasNoDate(rt, "NUM"); };
  EXPECT_EQ(Run(u8"12345 ОТ 01.02.2024", "", check), TFound{"NUM:569:12345"});
  EXPECT_EQ(Run(u8"12345 OT 01.02.2024", "", check), TFound{"NUM:569:12345"});  // Latin look-alikes
  EXPECT_EQ(Run(u8"12345 ОТ", "", check), TFound{"NUM:569:12345"});
  EXPECT_EQ(Run(u8"ОТ", "", check), TFound{W(u8"NUM:569:Номер документа")});
  EXPECT_EQ(Run(u8"ОТЧЕТ 5", "", check), TFound{});
  EXPECT_EQ(Run(u8"12345", "", check), TFound{});
  EXPECT_EQ(Run(u8"1", "", check), TFound{});
}

namespace {

// Being a raw string, this keeps both backslashes, and the table description turns each pair into
// one, as the finding's [A-Z]{2}\d{6} shows. PRIZNAK 1 limits a mask to export, 3 leaves it open
// to import as well, and P_DOP 1 makes it depend on a row of the permission table. Row 007 is a
// broken expression on purpose. The row of 01999 would add its example 1 to the variants if the
// document code were not compared.
const char8_t* const kMasks = u8R"(field KOD C 5
field PRIZNAK C 1
field P_DOP C 1
field N_MSK C 3
field K_MASKA C 60
field DATBEG D
field DATEND D
field EXAMPLE C 40
row 01191 | 3 | 0 | 001 | \\d{5}-\\d{2} | | | 12345-67
row 01191 | 3 | 0 | 002 | [A-Z]{2}\\d{6} | | |
row 01191 | 3 | 0 | 003 | OLD\\d{3} | 01.01.2010 | 31.12.2020 | OLD123
row 01191 | 3 | 0 | 008 | NEW\\d{3} | 01.01.2025 | | NEW123
row 01191 | 1 | 0 | 004 | EXP\\d{3} | | | EXP123
row 01191 | 2 | 1 | 005 | PRM\\d{3} | | | PRM123
row 01191 | 3 | 0 | 006 | ZZZ\\d | | | ОБЯЗАТЕЛЬНО ПО МАСКЕ
row 01191 | 3 | 0 | 007 | ([ | | |
row 01191 | 3 | 0 | 009 | YYY\\d | | | обязательно по маске
row 01999 | 3 | 0 | 001 | \\d+ | | | 1
)";

// Opens mask 005 for a single commodity code during 2024 only, so another code or a date in 2025
// shuts it again.
const char8_t* const kMaskPermissions = u8R"(field KOD C 5
field N_MSK C 3
field KODT C 10
field DATBEG D
field DATEND D
row 01191 | 005 | 8471300000 | 01.01.2024 | 31.12.2024
)";

struct Masks : PermitNumbers {
  Masks() {
    Table("ref/d44_Mask.dbf", std::u8string_view(kMasks));
    Table("ref/mask44dop.DBF", std::u8string_view(kMaskPermissions));
  }
  // The defaults describe the case in which mask 005 is permitted: import, the listed commodity
  // code and a date inside 2024. A test changes one of them to see that condition alone refuse the
  // number.
  bool Check(const char* number, const char8_t* direction = u8"ИМ", const char* tnved = "8471300000",
             const char* date = "15.06.2024") {
    ClearFindings();
    Document(std::string("field NUM C 40\nrow ") + number + "\n");
    return CheckDocNumberByMasks(rt, W(direction), tnved, "01191", "NUM", date);
  }
};

}  // namespace

TEST_F(Masks, ByDirectionValidityAndPermission) {
  EXPECT_TRUE(Check("12345-67"));
  EXPECT_TRUE(Check("AB123456"));  // only the second mask fits
  EXPECT_FALSE(Check("EXP123"));   // an export mask
  EXPECT_TRUE(Check("EXP123", u8"ЭК"));
  EXPECT_TRUE(Check("PRM123"));  // permitted for the commodity code
  EXPECT_FALSE(Check("PRM123", u8"ИМ", "8471490000"));
  EXPECT_FALSE(Check("PRM123", u8"ИМ", "8471300000", "15.06.2025"));
  EXPECT_TRUE(Check("12345-67", u8"ИМ", "8471300000", ""));
  // With no date the permission's validity is not compared; 01.01.2023 is refused because the row
  // starts a year later.
  EXPECT_TRUE(IsMaskAllowedForGoods(rt, "01191", "8471300000", "", "005"));
  EXPECT_FALSE(IsMaskAllowedForGoods(rt, "01191", "8471300000", "01.01.2023", "005"));
}

TEST_F(Masks, VariantsAndValidityNote) {
  EXPECT_FALSE(Check("XXX"));
  ASSERT_EQ(FindingCount(), 1);
  EXPECT_EQ(Finding(0).Code, 554);
  // The variants keep the table's order and show the example, or the mask itself where there is
  // none. Left out are the export mask 004, masks 003 and 008, which are not valid on 15.06.2024,
  // and 006, whose example is the upper-case phrase. The same phrase in small letters, in row 009,
  // is listed as it stands. That 009 follows 007 also shows that a broken mask does not end the
  // walk.
  EXPECT_EQ(Finding(0).RequiredValue,
            "Варианты написания номера : 12345-67; [A-Z]{2}\\d{6}; PRM123; ([; обязательно по маске"_w);
  EXPECT_EQ(Finding(0).Order->Code, "14p05428");
  EXPECT_NE(Finding(0).Message.find("(По поводу несоответствия маскам необходимо обращаться в ЦИТТУ ФТС РФ)"_w),
            std::string::npos)
      << Finding(0).Message;
  EXPECT_NE(Log().find("(["), std::string::npos);  // the bad mask is named in the log

  EXPECT_FALSE(Check("OLD123"));  // fits only a mask that ended before the date
  EXPECT_NE(Finding(0).Message.find("(срок действия подходящей маски по 31.12.2020)"_w), std::string::npos)
      << Finding(0).Message;
  EXPECT_FALSE(Check("NEW123"));  // fits only a mask that starts later
  EXPECT_NE(Finding(0).Message.find("(срок действия подходящей маски c 01.01.2025)"_w), std::string::npos)
      << Finding(0).Message;
  ClearFindings();
  // XXX names no box of the table, so it is judged as the number itself: the answer is still
  // false, but there is no box to hold a finding.
  EXPECT_FALSE(CheckDocNumberByMasks(rt, "ИМ"_w, "8471300000", "01191", "XXX", "15.06.2024"));  // a literal
  EXPECT_EQ(FindingCount(), 0);
  EXPECT_TRUE(CheckDocNumberByMasks(rt, "ИМ"_w, "8471300000", "01000", "NUM", "15.06.2024"));  // no mask
}

// Without the tables the two functions answer in opposite ways: no masks means nothing to break,
// so the number passes, while no permission row means not permitted.
TEST_F(PermitNumbers, MasksWithoutTheReference) {
  Document(std::string_view("field NUM C 40\nrow XXX\n"));
  EXPECT_TRUE(CheckDocNumberByMasks(rt, "ИМ"_w, "8471300000", "01191", "NUM", "15.06.2024"));
  EXPECT_FALSE(IsMaskAllowedForGoods(rt, "01191", "8471300000", "", "005"));
  EXPECT_EQ(FindingCount(), 0);
}

namespace {

// Links a contract and commodity code to a certificate by ID. Row 1 has a two-digit year and still
// matches a contract of 01.02.2020. Row 2 has the short code 8471: its certificate, of 2023, would
// be the newest, but the test expects the one of 2021, so a shorter code does not match.
const char8_t* const kMySert = u8R"(field KONTR C 40
field ID C 10
field TNVED C 10
row К-15 ОТ 01.02.20 | 1 | 8471300000
row К-15 ОТ 01.02.2020 | 2 | 8471
row К-15 ОТ 01.02.2020 | 3 | 8471300000
row К-20 | 4 | 8471300000
row К-20 | 5 | 8471300000
)";

// G442, G443, G446 and G447 are compared with the boxes NUM, DAT, BEG and FIN. N5 is dated
// 01.03.2025, after the fixture's today, so that it must be passed over in favour of N4.
const char8_t* const kAllSert = u8R"(field ID C 10
field G441 C 5
field G442 C 40
field G443 D
field G446 D
field G447 D
row 1 | 01191 | ТС RU С-CN.АБ12.В.00001 | 01.03.2020 | 01.03.2020 | 28.02.2025
row 2 | 01191 | ТС RU С-CN.АБ12.В.00009 | 01.03.2023 | 01.03.2023 | 28.02.2028
row 3 | 01191 | ТС RU С-CN.АБ12.В.00002 | 01.03.2021 | 01.03.2021 | 28.02.2026
row 4 | 01191 | N4 | 01.03.2021 | |
row 5 | 01191 | N5 | 01.03.2025 | |
)";

struct OwnCertificates : NumbersFixture {
  OwnCertificates() {
    Table("ref/MySert.dbf", std::u8string_view(kMySert));
    Table("ref/AllSert.dbf", std::u8string_view(kAllSert));
  }
  TFound Run(const char8_t* row, const char8_t* contract) {
    ClearFindings();
    Document(std::u8string(u8"field NUM C 40\nfield DAT D\nfield BEG D\nfield FIN D\nrow ") + row + u8"\n");
    CheckOwnCertificates(rt, "8471300000", W(contract), "01191", {"NUM", "DAT", "BEG", "FIN"});
    return Findings();
  }
};

}  // namespace

TEST_F(OwnCertificates, FromTheReferenceFiles) {
  // The contract's date after " ОТ " is compared as a date; a newer certificate wins.
  EXPECT_EQ(Run(u8"ТС RU С-CN.АБ12.В.00001 | 01.03.2020 | 01.03.2020 | 28.02.2025", u8"к-15 от 01.02.2020"),
            TFound{W(u8"NUM:277:ТС RU С-CN.АБ12.В.00002")});
  // When a box differs from the certificate's own row, that is the sole finding, and the newer
  // certificate of 2021 is not named.
  EXPECT_EQ(Run(u8"ТС RU С-CN.АБ12.В.00001 | 01.03.2020 | 01.03.2020 | 27.02.2025", u8"К-15 ОТ 01.02.2020"),
            TFound{"FIN:276:28.02.2025"});
  EXPECT_EQ(Run(u8"ТС RU С-CN.АБ12.В.00001 | 01.03.2020 | 01.03.2020 |", u8"К-15 ОТ 01.02.2020"),
            TFound{"FIN:1:28.02.2025"});
  EXPECT_EQ(Run(u8"ТС RU С-CN.АБ12.В.00001 | 02.03.2020 | 01.03.2020 | 28.02.2025", u8"К-15 ОТ 01.02.2020"),
            TFound{"DAT:276:01.03.2020"});
  // Certificates dated after today are no newer candidates.
  EXPECT_EQ(Run(u8"N1 | 01.01.2021 | |", u8"К-20"), TFound{"NUM:277:N4"});
  // N1 is now dated a month after N4, and N5 lies in the future, so no newer certificate is left
  // to name.
  EXPECT_EQ(Run(u8"N1 | 01.04.2021 | |", u8"К-20"), TFound{});
  EXPECT_EQ(Run(u8"N1 | 01.04.2021 | |", u8"К-99"), TFound{});
  EXPECT_NE(Log().find(" Обработка файловой версии справочника сертификатов"_w), std::string::npos);
  EXPECT_NE(Log().find(" Обработка справочника сертификатов завершена"_w), std::string::npos);
}

TEST_F(OwnCertificates, FromTheDeclarationDatabase) {
  // Records the arguments of the one call of interest and reports nothing itself. The log is
  // reached by pointer because the runtime takes ownership of the fake, while the test still has
  // to read the calls.
  struct TFakeDb : TDisconnectedDeclDatabase {
    std::vector<std::string>* calls;
    explicit TFakeDb(std::vector<std::string>* log) : calls(log) {}
    void FindSqlCertificate(TRuntime&, std::string_view tnved, std::string_view contract, std::string_view docCode,
                            const TSqlCertificateBoxes& boxes) override {
      // The boxes arrive as names, not values, hence NUMDATBEGFIN in the expected call.
      calls->push_back(std::string(tnved) + "|" + std::string(contract) + "|" + std::string(docCode) + "|" +
                       boxes.Number + boxes.Date + boxes.StartDate + boxes.EndDate);
    }
  };
  std::vector<std::string> calls;
  rt.DeclDatabase = std::make_unique<TFakeDb>(&calls);
  rt.GTDSetup.SqlMode = true;
  rt.GTDSetup.SertSQL = true;
  Run(u8"ТС RU С-CN.АБ12.В.00001 | 01.03.2020 | 01.03.2020 | 28.02.2025", u8"К-20");
  EXPECT_EQ(calls, std::vector<std::string>{W(u8"8471300000|К-20|01191|NUMDATBEGFIN")});
  EXPECT_EQ(FindingCount(), 0);
  // SqlMode stays on, so this switch alone sends the check back to the reference files; the call
  // count of 1 confirms that the database was not asked again.
  rt.GTDSetup.SertSQL = false;  // the files again
  EXPECT_EQ(Run(u8"N1 | 01.01.2021 | |", u8"К-20"), TFound{"NUM:277:N4"});
  EXPECT_EQ(calls.size(), 1u);
}
