/*
 * Exercises the checks of transport and customs document numbers, sheet counts and deal passports,
 * some as plain functions over strings and most as checks over a box of a one-row table. A
 * fixture's Run clears the findings, builds the table, calls the check with the box's name and
 * returns what was recorded as text, so a case is a number with its expected codes. The findings
 * of the last Run stay in the fixture, where tests read message, level and order. The next Run
 * discards them, so such reads have to come before it.
 */
#include "checklib/goods/transportdocs.h"

#include <gtest/gtest.h>

#include "checklib/declaration/holders.h"
#include "core/dbf/dbfbase.h"
#include "tests/checklib/numbers_fixture.h"

using namespace ferian;
using ferian::testing::NumbersFixture;
using ferian::testing::W;

namespace {

// Each case puts the value into the box NUM and runs the check on it.
struct TransportDocs : NumbersFixture {
  // The check is a callable that takes a box name and answers whether the number is good. Run
  // compares that answer itself and returns the findings, so a caller tests both results in one
  // line.
  template <class TCheck>
  std::vector<std::string> Run(std::string_view value, TCheck check, bool expected) {
    // Without this the findings of an earlier value would be returned with those of this one.
    ClearFindings();
    // The value fills two boxes of the same row. NUM is the one Run checks; G442R holds a copy for
    // a test that needs a box with that name after Run has returned.
    Document(std::string("field NUM C 30\nfield G442R C 30\nrow ") + std::string(value) + " | " +
             std::string(value) + "\n");
    // The check gets the name of the box and not the value, so it has to read the number from the
    // table's current row.
    EXPECT_EQ(check("NUM"), expected) << value;
    return Findings();
  }
  // A value with Russian letters, written in UTF-8 as the table description is.
  template <class TCheck>
  std::vector<std::string> Run(const char8_t* value, TCheck check, bool expected) {
    // Only the pointer type changes; the bytes stay UTF-8 and take the same path as a plain value.
    return Run(std::string_view(reinterpret_cast<const char*>(value)), check, expected);
  }
};

using TFound = std::vector<std::string>;

}  // namespace

// Tests the two string functions without a table. For CSQU3054383 the letters count 13, 30, 28 and
// 32, and the weights double from 1 to 512: 441 for the letters and 5744 for the digits make 6185,
// which leaves 3 modulo 11, the last digit.
TEST(ContainerNumbers, CheckDigitAndClassification) {
  struct Case {
    const char* number;
    int code;
  };
  // Code 0 is a good number, 9 a wrong check digit, 42 a wrong length, 8 a letter among nine
  // characters, 49 a wrong character in the four-letter prefix and 80 one in the digits after it.
  // An empty string counts as a wrong length here, while an empty box gets code 1 from the box
  // check.
  const Case cases[] = {
      {"CSQU3054383", 0},  // the example of ISO 6346
      {"CSQU3054384", 9},  {"CSU3054383", 42},  {"MSKU1234565", 0}, {"MSKU1234567", 9},
      {"123456780", 0},    {"123456781", 9},    {"12345678A", 8},   {"1SQU3054383", 49},
      {"CSQU30543A3", 80}, {"", 42},            {"CSQU305438", 42},
      // A tenth or twelfth digit after a valid nine: no container number.
      {"1234567800", 42},  {"0000000000", 42},  {"123456780000", 42},
  };
  for (const Case& c : cases) {
    // No case expects -1, so a classifier that leaves the code unset fails the comparison.
    int code = -1;
    EXPECT_EQ(ClassifyContainerNumber(c.number, code), c.code == 0) << c.number;
    EXPECT_EQ(code, c.code) << c.number;
    // The short form has to agree with the classification in each row: it is false for a wrong
    // length or character too, not just for a wrong digit.
    EXPECT_EQ(ContainerCheckDigitValid(c.number), c.code == 0) << c.number;
  }
  int code = -1;
  // The fourth place holds a Cyrillic letter. The expected code is 49 and not 42: the letter is
  // one byte in the program's code page, so the length is still eleven and the prefix test is the
  // one that fails.
  const std::string cyrillic = "CSQ"_w + std::string("У"_w) + "3054383";
  EXPECT_FALSE(ClassifyContainerNumber(cyrillic, code));
  EXPECT_EQ(code, 49);
  EXPECT_FALSE(ContainerCheckDigitValid(cyrillic));
}

// The box check records the classifier's code as the finding's code, so the numbers of the test
// above return here as NUM:9, NUM:42 and NUM:49. The empty box is the exception with code 1.
TEST_F(TransportDocs, ContainerBox) {
  auto check = [this](std::string_view box) { return CheckContainerNumber(rt, true, box); };
  EXPECT_EQ(Run("csqu3054383", check, true), TFound{});  // upper-cased first
  EXPECT_EQ(Run("CSQU3054384", check, false), TFound{"NUM:9"});
  EXPECT_EQ(Run("CSU3054383", check, false), TFound{"NUM:42"});
  EXPECT_EQ(Run("1234567800", check, false), TFound{"NUM:42"});
  EXPECT_EQ(Run(u8"СSQU3054383", check, false), TFound{"NUM:49"});
  EXPECT_EQ(Run("", check, false), TFound{"NUM:1"});
  // Repeats the wrong digit because the Run before it left the finding of the empty box, and the
  // message wanted is that of code 9.
  Run("CSQU3054384", check, false);
  EXPECT_NE(Finding(0).Message.find("номер контейнера"_w), std::string::npos) << Finding(0).Message;
  EXPECT_FALSE(CheckContainerNumber(rt, true, "CSQU3054384"));  // a literal: silent
  // This one finding is what the last Run left; the literal failed the check but added nothing.
  EXPECT_EQ(FindingCount(), 1);
}

// The digits are weighted 2, 1, 2, 1 and so on, and two-digit products count as the sum of their
// digits. For 51234565 the first seven give 1+1+4+3+8+5+3 = 25, and the last digit 5 fills this up
// to 30. In a box, 9 is a wrong check digit, 69 a character that is no digit and 68 a wrong
// length.
TEST_F(TransportDocs, Wagons) {
  EXPECT_TRUE(WagonCheckDigitValid("51234565"));
  EXPECT_TRUE(WagonCheckDigitValid("61300117"));
  EXPECT_FALSE(WagonCheckDigitValid("51234566"));
  auto check = [this](std::string_view box) { return VerifyWagonNumber(rt, true, box); };
  EXPECT_EQ(Run("29012341", check, true), TFound{});
  EXPECT_EQ(Run("29012342", check, false), TFound{"NUM:9"});
  EXPECT_EQ(Run("2901234A", check, false), TFound{"NUM:69"});
  EXPECT_EQ(Run("2901234", check, false), TFound{"NUM:68"});
  EXPECT_EQ(Run("", check, false), TFound{"NUM:1"});
  Run("2901234", check, false);
  EXPECT_NE(Finding(0).Message.find("номер вагона"_w), std::string::npos) << Finding(0).Message;
  // The message above names the wagon number, yet the shared object text is empty afterwards. A
  // text left behind could turn up in the findings of a later check.
  EXPECT_TRUE(rt.CheckState.ObjectText.empty());
}

// A wrong number is answered with code 32 and the layout it should have. Question marks in the
// date part mean that the shape is right and the date is impossible, as with 31 February; zeros
// mean that the shape itself is wrong.
TEST_F(TransportDocs, TransitDeclarations) {
  auto shortForm = [this](std::string_view box) {
    return CheckTransitDeclNumber(rt, true, box, TTransitNumberForm::ShortOnly);
  };
  auto longForm = [this](std::string_view box) {
    return CheckTransitDeclNumber(rt, true, box, TTransitNumberForm::LongAllowed);
  };
  EXPECT_EQ(Run("10702020/150624/0001234", shortForm, true), TFound{});
  // The question marks are escaped because two of them before a slash form a trigraph for a
  // backslash where a compiler still honours trigraphs. The string itself holds plain question
  // marks.
  EXPECT_EQ(Run("10702020/310224/0001234", shortForm, false), TFound{"NUM:32:00000000/\?\?\?\?\?\?/0000000"});
  EXPECT_EQ(Run("10702020/150624-0001234", shortForm, false), TFound{"NUM:32:00000000/000000/0000000"});
  EXPECT_EQ(Run("10702020/20240615/0001234", shortForm, false), TFound{"NUM:32:00000000/000000/0000000"});
  // The number that the short form refused one line above passes here, so the eight-digit date
  // depends on the form alone. The layout reported for a wrong shape also changes to eight digits.
  EXPECT_EQ(Run("10702020/20240615/0001234", longForm, true), TFound{});
  EXPECT_EQ(Run("10702020/20240231/0001234", longForm, false), TFound{"NUM:32:00000000/\?\?\?\?\?\?\?\?/0000000"});
  EXPECT_EQ(Run("1070202", longForm, false), TFound{"NUM:32:00000000/00000000/0000000"});
  EXPECT_EQ(Run("", longForm, false), TFound{"NUM:1"});
  Run("1070202", longForm, false);
  EXPECT_NE(Finding(0).Message.find("Транзитной Декларации"_w), std::string::npos) << Finding(0).Message;
  EXPECT_NE(Log().find(" Проверка номера Транзитной Декларации"_w), std::string::npos);
}

// Two Latin letters with eight digits pass, and so do the eight digits alone. The Cyrillic letter
// looks like the Latin X but is refused with the same layout as a missing digit.
TEST_F(TransportDocs, TirCarnets) {
  auto check = [this](std::string_view box) { return CheckTirCarnetNumber(rt, true, box); };
  EXPECT_EQ(Run("XZ12345678", check, true), TFound{});
  EXPECT_EQ(Run("12345678", check, true), TFound{});
  EXPECT_EQ(Run(u8"ХZ12345678", check, false), TFound{"NUM:32:CC00000000"});  // a Cyrillic letter
  EXPECT_EQ(Run("XZ1234567", check, false), TFound{"NUM:32:CC00000000"});
  EXPECT_EQ(Run("", check, false), TFound{"NUM:1"});
  EXPECT_NE(Log().find(" Проверка номера TIR"_w), std::string::npos);
}

// Three lengths are accepted, 19, 20 and 23 characters, which differ in the customs code (5 or 8
// digits) and the date (5 or 6). In the five-digit date 15069 the last digit is the year, so it
// reads 15.06.1999.
TEST_F(TransportDocs, GoodsDeclarations) {
  auto check = [this](std::string_view box) { return CheckDtNumber(rt, true, box); };
  const std::string plain = "NUM:32:00000000/000000/0000000";
  const std::string marked = "NUM:32:00000000/\?\?\?\?\?\?/0000000";
  EXPECT_EQ(Run("10702/15069/1234567", check, true), TFound{});         // 19: DDMMY of 199x
  EXPECT_EQ(Run("10702/150624/1234567", check, true), TFound{});        // 20
  EXPECT_EQ(Run("10702020/150624/1234567", check, true), TFound{});     // 23
  EXPECT_EQ(Run("10702020/310224/1234567", check, false), TFound{marked});  // 31 February
  EXPECT_EQ(Run("10702020/15AB24/1234567", check, false), TFound{marked});
  EXPECT_EQ(Run("10702020/150624/123456X", check, false), TFound{plain});
  EXPECT_EQ(Run("10702020-150624/1234567", check, false), TFound{plain});
  EXPECT_EQ(Run("10702020/150624/123456", check, false), TFound{plain});
  EXPECT_EQ(Run("", check, false), TFound{"NUM:1"});
  // The date part's answer is kept for the next number: the same date part
  // again, then another, each answers as the first time.
  for (int round = 0; round < 2; ++round) {
    // The second number of each pair has the date part just answered, while the step to the next
    // pair has to replace the kept answer. The second round returns to 150624 when 15069 was the
    // last part asked, so an answer kept for the wrong part would show.
    EXPECT_EQ(Run("10702020/150624/1234567", check, true), TFound{});
    EXPECT_EQ(Run("10702020/150624/7654321", check, true), TFound{});
    EXPECT_EQ(Run("10702020/310224/1234567", check, false), TFound{marked});
    EXPECT_EQ(Run("10702020/310224/7654321", check, false), TFound{marked});
    EXPECT_EQ(Run("10702/15069/1234567", check, true), TFound{});
  }
  // Silent (as the vehicle cards ask it), or on a number that is no box:
  // the same answers, nothing recorded; a box in lower case reads upper-cased.
  auto silent = [this](std::string_view box) { return CheckDtNumber(rt, false, box); };
  // Ignores the box name it is given, so Run still supplies the table and compares the answer, but
  // the number checked is the literal. That is why the box can be empty below without a finding of
  // code 1.
  auto literal = [this](std::string_view) { return CheckDtNumber(rt, true, "10702020/150624/1234567"); };
  auto badLiteral = [this](std::string_view) { return CheckDtNumber(rt, true, "10702020/310224/1234567"); };
  EXPECT_EQ(Run("10702020/150624/1234567", silent, true), TFound{});
  EXPECT_EQ(Run("10702/15069/1234567", silent, true), TFound{});
  EXPECT_EQ(Run("10702020/310224/1234567", silent, false), TFound{});
  EXPECT_EQ(Run("10702020/150624/123456X", silent, false), TFound{});
  EXPECT_EQ(Run("", silent, false), TFound{});
  EXPECT_EQ(Run("", literal, true), TFound{});
  EXPECT_EQ(Run("", badLiteral, false), TFound{});
  EXPECT_EQ(Run("10702020/150624/123456x", check, false), TFound{plain});
  EXPECT_EQ(Run(u8"10702020/150624/123456ж", check, false), TFound{plain});
  Run("10702020/310224/1234567", check, false);
  EXPECT_NE(Finding(0).Message.find("ДТ"_w), std::string::npos);
  // Drops the finding of the Run above but keeps its table, whose box G442R holds the same
  // impossible date. The next call therefore differs only in the box name, which selects another
  // object text.
  ClearFindings();
  EXPECT_FALSE(CheckDtNumber(rt, true, "G442R"));
  ASSERT_EQ(FindingCount(), 1);
  EXPECT_NE(Finding(0).Message.find("ДТ с которой ранее подавался документ"_w), std::string::npos)
      << Finding(0).Message;
}

// The date comes back as DD.MM.YYYY from a box or a literal, and 150624 and 20240615 give the same
// day. The answer is empty when the number does not have exactly three parts or the date does not
// exist.
TEST_F(TransportDocs, DateOfADeclarationNumber) {
  Document(std::string_view("field NUM C 30\nrow 10702020/150624/1234567\n"));
  EXPECT_EQ(GetDeclNumberDate(rt, "NUM"), "15.06.2024");
  EXPECT_EQ(GetDeclNumberDate(rt, "10702020/20240615/1234567"), "15.06.2024");
  EXPECT_EQ(GetDeclNumberDate(rt, "10702020/150624"), "");
  EXPECT_EQ(GetDeclNumberDate(rt, "10702020/150624/1/2"), "");
  EXPECT_EQ(GetDeclNumberDate(rt, "10702020/310224/1234567"), "");
}

// The letters before the last seven digits must be Cyrillic. The Latin pair that looks the same
// gets its own code 39, while another Cyrillic pair gets the general code 32.
TEST_F(TransportDocs, CustomsReceipts) {
  auto check = [this](std::string_view box) { return CheckCustomsReceiptNumber(rt, true, box); };
  const std::string layout = W(u8"00000000/000000/ТР-0000000");
  EXPECT_EQ(Run(u8"10702020/150624/ТР-0001234", check, true), TFound{});
  EXPECT_EQ(Run("10702020/150624/TP-0001234", check, false), TFound{"NUM:39:" + layout});
  EXPECT_EQ(Run(u8"10702020/310224/ТР-0001234", check, false),
            TFound{W(u8"NUM:32:00000000/\?\?\?\?\?\?/ТР-0000000")});
  EXPECT_EQ(Run(u8"10702020/150624/ТР-00012X4", check, false), TFound{"NUM:32:" + layout});
  EXPECT_EQ(Run(u8"10702020/150624/ТТ-0001234", check, false), TFound{"NUM:32:" + layout});
  EXPECT_EQ(Run(u8"10702020/150624/ТР-", check, false), TFound{"NUM:32:" + layout});
  EXPECT_EQ(Run("", check, false), TFound{"NUM:1"});
  EXPECT_NE(Log().find(" Проверка номера Таможенной расписки"_w), std::string::npos);
  // A date part that is no valid date gives the layout that marks it, also
  // in a number too short or without its slashes.
  const std::string badDate = W(u8"00000000/\?\?\?\?\?\?/ТР-0000000");
  struct TCase {
    const char8_t* number;
    std::string layout;
  };
  // The date is judged first, by its place after the eight-digit code and one separator, whatever
  // the separator is. So 1070, which has no date at all, gets the marked layout, and
  // 10702020-150624-ТР-0001234 gets the plain one because its date is good. The transit check
  // differs: its short number 1070202 gets the plain layout.
  const TCase cases[] = {
      {u8"10702020/310224/ТР-", badDate},        {u8"10702020/310224", badDate},
      {u8"10702020-310224-ТР-0001234", badDate}, {u8"1070", badDate},
      {u8"10702020-150624-ТР-0001234", layout},  {u8"10702020/150624", layout},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Run(c.number, check, false), TFound{"NUM:32:" + c.layout}) << reinterpret_cast<const char*>(c.number);
}

// An undivided waybill number may contain letters, and lengths 8, 11 and 14 pass while 7 does not.
// A divided one needs a three-character prefix, eight digits at the end and, if there is a middle
// part, two characters there.
TEST_F(TransportDocs, AirWaybillsAndKiz) {
  auto awb = [this](std::string_view box) { return CheckAirWaybillNumber(rt, true, box); };
  for (const char* valid : {"12345678", "12345678901", "ABCDEFGHIJKLMN", "555-12345678", "555 12345678",
                            "555-XX-12345678"})
    EXPECT_EQ(Run(valid, awb, true), TFound{}) << valid;
  for (const char* wrong : {"555-1234567A", "1234567", "55-12345678", "555-X-1234567", "1-2-3-4"})
    EXPECT_EQ(Run(wrong, awb, false), TFound{"NUM:32"}) << wrong;
  // The loop ended with another wrong number, so the value is run again to make the level and
  // message below belong to it.
  Run("555-1234567A", awb, false);
  EXPECT_EQ(Finding(0).Level, 2);
  EXPECT_NE(Finding(0).Message.find("Авианакладной"_w), std::string::npos);
  EXPECT_EQ(Run("", awb, false), TFound{"NUM:1"});

  auto kiz = [this](std::string_view box) { return CheckKizNumber(rt, true, box); };
  EXPECT_EQ(Run("RU-123456-AAA1234567", kiz, true), TFound{});
  EXPECT_EQ(Run("RU 123456 AAA1234567", kiz, true), TFound{});
  EXPECT_EQ(Run("RU-12345-AAA1234567", kiz, false), TFound{"NUM:32"});
  EXPECT_EQ(Finding(0).Level, 2);
  EXPECT_NE(Finding(0).Message.find("КИЗ"_w), std::string::npos);
  EXPECT_EQ(Run("", kiz, false), TFound{"NUM:1"});
}

// The expected values follow one rule: the first sheet carries one goods item and each further
// sheet three. Item 5 lies on sheet 1 + 4/3 rounded up = 3, and 8 items need 1 + 7/3 rounded up =
// 4 sheets. No items at all still need one sheet.
TEST_F(TransportDocs, Sheets) {
  // Seven goods items lie on sheets 1, 2, 2, 2, 3, 3, 3.
  const int sheets[] = {1, 2, 2, 2, 3, 3, 3};
  for (int goodsNo = 1; goodsNo <= 7; ++goodsNo)
    EXPECT_EQ(ExpectedSheetNumber({7, goodsNo, 3}), sheets[goodsNo - 1]) << goodsNo;
  // With a total of one item the sheet is 1 whatever the item number; by its number alone item 5
  // would lie on sheet 3.
  EXPECT_EQ(ExpectedSheetNumber({1, 5, 3}), 1);
  struct Total {
    int goods, sheets;
  };
  for (const Total& t : {Total{0, 1}, Total{1, 1}, Total{2, 2}, Total{4, 2}, Total{5, 3}, Total{7, 3}, Total{8, 4}})
    EXPECT_EQ(ExpectedSheetTotal({t.goods, 0, 3}), t.sheets) << t.goods;

  // The row gives two values for four fields, so EMPTY and EMPTY2 stay empty.
  Document(std::string_view("field TOTAL N 3\nfield SHEET N 3\nfield EMPTY C 3\nfield EMPTY2 C 3\nrow 3 | 2\n"));
  // TOTAL holds 3, which is right for 7 items and silent; the next call has 8 items and records
  // code 12 with the expected 4. SHEET holds 2, right for item 4 and wrong for item 5, which gives
  // code 13 with 3. Empty boxes get code 1 but still state the expected number.
  CheckSheetTotal(rt, {7, 0, 3}, "TOTAL");
  CheckSheetTotal(rt, {8, 0, 3}, "TOTAL");
  CheckSheetTotal(rt, {8, 0, 3}, "EMPTY");
  CheckSheetNumber(rt, {7, 4, 3}, "SHEET");
  CheckSheetNumber(rt, {7, 5, 3}, "SHEET");
  CheckSheetNumber(rt, {7, 5, 3}, "EMPTY2");
  CheckSheetNumber(rt, {7, 5, 3}, "7");  // a literal: nothing recorded
  EXPECT_EQ(Findings(), (TFound{"TOTAL:12:4", "EMPTY:1:4", "SHEET:13:3", "EMPTY2:1:3"}));
}

namespace {

// Returns each finding as its code and, where it has one, the code of the order it refers to, such
// as 166/17a00181. The order shows which set of rules was applied.
struct DealPassports : NumbersFixture {
  // Checks the number as box PS of a declaration whose declarant (box 9) has
  // the taxpayer number given; returns the findings with their links.
  std::vector<std::string> Run(const char* number, TDealPassportDecl decl, const char* declarantInn = "7707083893") {
    ClearFindings();
    Document(std::string("field PS C 30\nfield G091 C 12\nrow ") + number + " | " + declarantInn + "\n");
    // The declaration is a copy, and its empty fields become an import under procedure 40 of
    // 15.06.2024. A case therefore states just what it varies, and an empty direction, procedure
    // or date cannot be tested through Run.
    if (decl.Direction.empty()) decl.Direction = "ИМ"_w;
    if (decl.Procedure.empty()) decl.Procedure = "40";
    if (decl.DeclDate.empty()) decl.DeclDate = "15.06.2024";
    // Has to follow the call that builds the table, since the declarant's number in G091 is read
    // from this table.
    decl.HeaderTable = docTable.get();
    CheckDealPassportNumber(rt, "PS", decl);
    std::vector<std::string> out;
    for (const auto& e : doc.Errors.DocErrors())
      out.push_back(std::to_string(e->Code) + (e->Order ? "/" + e->Order->Code : std::string()));
    return out;
  }
};

using TCodes = std::vector<std::string>;

}  // namespace

TEST_F(DealPassports, BothSidesOfTheRuleDate) {
  struct Case {
    const char* number;
    const char* contractDate;
    TCodes codes;
  };
  // The number begins with year and month, so 1803 is March 2018. The new rules apply when either
  // that month or the contract date reaches 1 March 2018; the old ones need both to be earlier, or
  // no contract date. Thus 0605 with a contract of 01.03.2018 is judged by the new rules, and 1803
  // with one of 28.02.2018 is too. Codes 168 and 170 carry no order.
  const Case cases[] = {
      {"06050001/1481/0001/2/0", "", {}},                      // old rules by the month of the number
      {"18020001/1481/0001/2/0", "", {}},                      // February 2018: still the old rules
      {"18030001/1481/0001/2/1", "", {}},                      // March 2018: the new rules
      {"18030001/1481/0001/2/0", "", {"166/17a00181"}},        // resident kind 0 is gone
      {"18030001/1481/0001/2/0", "28.02.2018", {"166/17a00181"}},  // an earlier contract: the number's month decides
      {"06050001/1481/0001/2/0", "01.03.2018", {"166/17a00181"}},
      {"0605A0B1/1481/0001/2/0", "", {}},                      // letters at 5 and 7 under the old rules
      {"1803A0B1/1481/0001/2/1", "", {"15/17a00181"}},
      {"1803A0B1/1481/0001/2/1", "01.02.2018", {"15/17a00181"}},
      {"0605A0B1/1481/0001/2/1", "01.02.2018", {}},            // both before the rule date: old rules
      {"06050001/1481/0001/2", "", {"15/12a00138"}},
      {"18030001/1481/0001/5/1", "", {"164/17a00181"}},        // kind 5 only under the old rules
      {"06050001/1481/0001/5/0", "", {"165/12a00138"}},        // import with kind 5
      {"06050001/1481/0001/7/0", "", {"164/12a00138"}},
      {"06050001/1481/0001/2/4", "", {"166/12a00138", "179/12a00138"}},
      {"06050001/1481/0001/2/2", "", {"179/12a00138"}},        // a legal person as declarant
      {"30010001/1481/0001/2/1", "", {"169/17a00181"}},        // a year to come
      {"06130001/1481/0001/2/1", "", {"169/12a00138"}},        // month 13
      {"04010001/1481/0001/2/1", "", {"168"}},                 // before June 2004
      {"24070001/1481/0001/2/1", "", {"170"}},                 // after the declaration
  };
  for (const Case& c : cases) {
    TDealPassportDecl decl;
    decl.ContractDate = c.contractDate;
    EXPECT_EQ(Run(c.number, decl), c.codes) << c.number << " " << c.contractDate;
  }
}

// The fourth part of the number is the contract kind, which must suit direction and procedure. The
// month 0605 keeps the cases under the old rules, hence the one order code.
TEST_F(DealPassports, ContractKindByDirectionAndProcedure) {
  struct Case {
    const char8_t* direction;
    const char* procedure;
    const char* features;
    const char* kind;
    bool finding;
  };
  // The features are a list: 131 lifts the finding for kind 1 on import although it stands second
  // in 005,131. On export the feature 044 works the other way and makes kind 2 wrong under
  // procedure 31.
  const Case cases[] = {
      {u8"ИМ", "40", "", "2", false}, {u8"ИМ", "40", "", "1", true},   {u8"ИМ", "51", "", "3", false},
      {u8"ИМ", "51", "", "1", true},  {u8"ИМ", "60", "", "1", false},  {u8"ИМ", "40", "005,131", "1", false},
      {u8"ЭК", "10", "", "1", false}, {u8"ЭК", "10", "", "2", true},   {u8"ЭК", "21", "", "4", false},
      {u8"ЭК", "31", "", "2", false}, {u8"ЭК", "31", "044", "2", true}, {u8"ЭК", "23", "", "2", true},
  };
  for (const Case& c : cases) {
    TDealPassportDecl decl;
    decl.Direction = W(c.direction);
    decl.Procedure = c.procedure;
    decl.Features = c.features;
    // Resident kind 0 is valid under the old rules and is not compared with the declarant, so no
    // finding but that of the contract kind can appear.
    const std::string number = std::string("06050001/1481/0001/") + c.kind + "/0";
    EXPECT_EQ(Run(number.c_str(), decl), c.finding ? TCodes{"165/12a00138"} : TCodes{})
        << c.procedure << " " << c.features << " " << c.kind;
  }
}

// The length of the declarant's number tells who declares: 12 digits a natural person, 10 a legal
// one. Kind 1 belongs to a legal person, so a natural one gets 180; kinds 2 and 3 suit the natural
// person.
TEST_F(DealPassports, ResidentKindAgainstTheDeclarant) {
  EXPECT_EQ(Run("06050001/1481/0001/2/1", {}, "500123456750"), TCodes{"180/12a00138"});
  EXPECT_EQ(Run("06050001/1481/0001/2/2", {}, "500123456750"), TCodes{});
  EXPECT_EQ(Run("06050001/1481/0001/2/3", {}, "500123456750"), TCodes{});
  EXPECT_EQ(Run("06050001/1481/0001/2/1", {}, "7707083893"), TCodes{});
  EXPECT_EQ(Run("06050001/1481/0001/2/0", {}, "500123456750"), TCodes{});
}

// A resident kind that is none of the allowed ones is still compared with the
// declarant: every kind other than "0" is.
TEST_F(DealPassports, UnknownResidentKindAgainstTheDeclarant) {
  EXPECT_EQ(Run("06050001/1481/0001/2/4", {}, "7707083893"), (TCodes{"166/12a00138", "179/12a00138"}));
  EXPECT_EQ(Run("06050001/1481/0001/2/4", {}, "500123456750"), (TCodes{"166/12a00138", "180/12a00138"}));
}

TEST_F(DealPassports, TextsLinksAndSilentValues) {
  Run("1803A0B1/1481/0001/2/1", {});
  ASSERT_EQ(FindingCount(), 1);
  EXPECT_EQ(Finding(0).RequiredValue, "XXXXXXXX/XXXX/XXXX/X/X");
  EXPECT_EQ(Finding(0).Order->Title,
            "Инструкция 181-И ЦБ от 16.08.17 (Порядок представления документов и информации при осуществлении валютных операций)"_w);
  EXPECT_NE(Finding(0).Message.find("Уникальный номера контакта"_w), std::string::npos) << Finding(0).Message;
  // Month 0605 switches to the old rules, so title and object name change with it. Finding 0 is
  // the one for the unknown kind, which precedes the declarant's and lists the allowed kinds.
  Run("06050001/1481/0001/2/4", {});
  EXPECT_EQ(Finding(0).Order->Title,
            "Инструкция 138-И ЦБ от 04.06.12 (о порядке валютного контроля и оформления ПС)"_w);
  EXPECT_NE(Finding(0).Message.find("Паспорта сделки"_w), std::string::npos) << Finding(0).Message;
  EXPECT_NE(Finding(0).Message.find("\"0,1,2,3\""), std::string::npos) << Finding(0).Message;
  // The number each finding names: after the resident kind's finding the
  // registration number, for the declarant's finding too.
  const struct {
    const char* number;
    TCodes codes;
    const char* declarantInn;
  } texts[] = {
      {"18030001/1481/0001/2/0", {"166/17a00181"}, "7707083893"},
      {"18030001/0001/0000/2/5", {"166/17a00181", "179/17a00181"}, "7707083893"},
      {"18030001/0001/0000/2/5", {"166/17a00181", "180/17a00181"}, "500123456750"},
  };
  for (const auto& t : texts) {
    EXPECT_EQ(Run(t.number, {}, t.declarantInn), t.codes) << t.number;
    // Goes through all findings of the row because the declarant's comes second and has to carry
    // the same object name as the first.
    for (int i = 0; i < FindingCount(); ++i) {
      EXPECT_NE(Finding(i).Message.find("Рег. номера контакта"_w), std::string::npos) << Finding(i).Message;
      EXPECT_EQ(Finding(i).Message.find("Уникальный"_w), std::string::npos) << Finding(i).Message;
    }
  }
  EXPECT_EQ(Run("", {}), TCodes{"1"});
  ClearFindings();
  // Kinds 9 and 9 would give findings in a box. The declaration is left empty without harm, since
  // a literal is passed over before anything is compared.
  CheckDealPassportNumber(rt, "06050001/1481/0001/9/9", TDealPassportDecl{});  // a literal is not checked
  EXPECT_EQ(FindingCount(), 0);
  EXPECT_NE(Log().find(" Проверка номера ПС"_w), std::string::npos);
}

// Every finding of the number checks shows its object text and required
// value in the text protocol.
TEST_F(TransportDocs, TextProtocolShowsObjectTextAndRequiredValue) {
  // Both boxes are wrong, one by its date and one by its check digit, and stand in one document
  // because the protocol is read once for both findings.
  Document(std::u8string_view(u8"field G071 C 30\nfield CONT C 11\nrow 10702020/310224/0001234 | CSQU3054384\n"));
  CheckTransitDeclNumber(rt, true, "G071", TTransitNumberForm::ShortOnly);
  CheckContainerNumber(rt, true, "CONT");
  const std::string protocol = TextProtocol();
  EXPECT_NE(protocol.find("Транзитной Декларации"_w), std::string::npos) << protocol;
  EXPECT_NE(protocol.find("00000000/\?\?\?\?\?\?/0000000"), std::string::npos) << protocol;
  EXPECT_NE(protocol.find("номер контейнера"_w), std::string::npos) << protocol;
}

// The declaration under check: its data holder and its main table's declarant.
TEST_F(DealPassports, FromTheDeclarationUnderCheck) {
  const std::string path =
      Table("docs/DBR.DBF", std::string_view("field G071 C 8\nfield G091 C 12\nfield G44PS C 30\n"
                                             "row 10702010 | 500123456750 | 18030001/1481/0001/1/1\n"));
  // Replaces the fixture's usual table setup: this overload is given no header table, so the
  // declarant must be found through the document. The tables have to be open before the document
  // becomes current and its main table is placed on record 1.
  doc.Tables = MakeOwned<TDBFBase>(rt);
  ASSERT_TRUE(doc.Tables->OpenTables(false, {path}, ""));
  rt.CheckState.StartDocument(&doc);
  rt.CheckState.CurrentTable = doc.Tables->MainTable();
  rt.CheckState.CurrentTable->GoToRecord(1);
  TGtdInfo info;
  // Export under procedure 10 accepts contract kind 1, which leaves the resident kind against the
  // 12-digit declarant as the single finding.
  info.Direction = "ЭК"_w;
  info.Procedure = "10";
  info.DeclDate = "15.06.2024";
  info.ContractDate = "01.04.2018";
  CheckDealPassportNumber(rt, "G44PS", info);
  ASSERT_EQ(FindingCount(), 1);  // a natural person declares with resident kind 1
  EXPECT_EQ(Finding(0).Code, 180);
  info.Direction = "ИМ"_w;  // kind 1 on import
  ClearFindings();
  CheckDealPassportNumber(rt, "G44PS", info);
  // The contract kind is checked before the resident kind, so its finding comes first.
  EXPECT_EQ(Finding(0).Code, 165);
  // The declaration's features (box 37) exempt the contract kind on import.
  struct TCase {
    const char* features;
    bool kindTested;
  };
  for (const TCase& c : {TCase{"000", true}, TCase{"131", false}, TCase{"044", false}, TCase{"139", true}}) {
    info.Features = c.features;
    ClearFindings();
    CheckDealPassportNumber(rt, "G44PS", info);
    bool kind165 = false;
    // The resident kind's finding is there with or without the exemption, so neither the count nor
    // the first finding would tell; code 165 has to be looked for.
    for (int i = 0; i < FindingCount(); ++i) kind165 = kind165 || Finding(i).Code == 165;
    EXPECT_EQ(kind165, c.kindTested) << c.features;
  }
}
