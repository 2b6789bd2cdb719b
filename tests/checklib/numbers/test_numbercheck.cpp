#include "checklib/numbers/numbercheck.h"

#include <gtest/gtest.h>

#include "checklib/numbers/chartests.h"
#include "core/dbf/dbfview.h"
#include "core/findings/adderror.h"
#include "core/text/text.h"
#include "tests/checklib/numbers_fixture.h"

using namespace ferian;
using ferian::testing::NumbersFixture;

namespace {

struct NumberCheck : NumbersFixture {
  NumberCheck() {
    Document(std::string_view("field G071 C 8\nfield EMPTY C 5\nrow 10702010 |\n"));
  }
};

}  // namespace

// A box of the document gives its value and takes the findings; an argument
// that is no box is the value itself and records nothing, whatever the flag.
TEST_F(NumberCheck, BoxOrValue) {
  struct Case {
    const char* box;
    bool report;
    const char* value;
    const char* boxId;
    bool reporting;
  };
  const Case cases[] = {
      {"G071", true, "10702010", "G071", true},  {" G071 ", true, "10702010", "G071", true},
      {"G071", false, "10702010", "G071", false}, {"EMPTY", true, "", "EMPTY", true},
      {"1234567890", true, "1234567890", "", false}, {"", true, "", "", false},
      // A name blank or with a control byte at one end only.
      {"G071  ", true, "10702010", "G071", true},  {"\tG071", true, "10702010", "G071", true},
      {" ", true, " ", "", false},
  };
  for (const Case& c : cases) {
    const TNumberCheck check(rt, c.report, c.box);
    EXPECT_EQ(check.Value(), c.value) << c.box;
    EXPECT_EQ(check.BoxId(), c.boxId) << c.box;
    EXPECT_EQ(check.Reporting(), c.reporting) << c.box;
    check.AddNumberError(32, "0000");
  }
  EXPECT_EQ(Findings(), (std::vector<std::string>{"G071:32:0000", "G071:32:0000", "EMPTY:32:0000", "G071:32:0000",
                                                  "G071:32:0000"}));
  // The view alike, its object text given with the finding.
  ClearFindings();
  for (const Case& c : cases) {
    const TNumberView view(rt, c.report, c.box);
    EXPECT_EQ(view.Value(), c.value) << c.box;
    EXPECT_EQ(view.BoxId(), c.boxId) << c.box;
    EXPECT_EQ(view.Reporting(), c.reporting) << c.box;
    view.AddNumberError("ИНН"_w, 32, "0000");
  }
  EXPECT_EQ(Findings(), (std::vector<std::string>{"G071:32:0000", "G071:32:0000", "EMPTY:32:0000", "G071:32:0000",
                                                  "G071:32:0000"}));
  EXPECT_NE(Finding(0).Message.find("ИНН"_w), std::string::npos) << Finding(0).Message;
}

// The box is read as GetFieldValue reads it: the table's field upper case and
// trimmed, a numeric field as its text, a box the table lacks (or a document
// without a table under check) the argument itself.
TEST_F(NumberCheck, ReadsTheBoxAsTheFieldValue) {
  Document(std::u8string_view(u8"field NUMODOB C 40\nfield BLANK C 10\nfield LATIN C 10\nfield MASS N 10 2\n"
                              u8"field G071 C 8\nrow тс ru д-de.ая46.в.12345 | | ab12 | 12.5 | 10702010\n"));
  struct Case {
    const char* box;
    std::string value;
    const char* boxId;
  };
  const Case cases[] = {
      {"NUMODOB", "ТС RU Д-DE.АЯ46.В.12345"_w, "NUMODOB"},
      {" numodob ", "ТС RU Д-DE.АЯ46.В.12345"_w, "numodob"},
      {"BLANK", "", "BLANK"},
      {"LATIN", "AB12", "LATIN"},
      {"MASS", "12.50", "MASS"},
      {"G071", "10702010", "G071"},
      {"NOSUCH", "NOSUCH", ""},
      {" 10702010/150624/0001234 ", " 10702010/150624/0001234 ", ""},
  };
  for (const Case& c : cases) {
    const TNumberCheck check(rt, true, c.box);
    EXPECT_EQ(check.Value(), c.value) << c.box;
    EXPECT_EQ(check.BoxId(), c.boxId) << c.box;
    // The same read twice (the table answers the second from the name's address).
    const TNumberCheck again(rt, true, c.box);
    EXPECT_EQ(again.Value(), c.value) << c.box;
    const TNumberView view(rt, true, c.box);
    EXPECT_EQ(view.Value(), c.value) << c.box;
    EXPECT_EQ(view.BoxId(), c.boxId) << c.box;
    if (check.IsBox()) {
      EXPECT_EQ(check.Value(), GetFieldValue(rt, Trim(c.box))) << c.box;
    }
  }
  // Without a table under check (and no model) every box is its own value.
  rt.CheckState.CurrentTable = nullptr;
  const TNumberCheck literal(rt, true, "NUMODOB");
  EXPECT_EQ(literal.Value(), "NUMODOB");
  EXPECT_FALSE(literal.IsBox());
}

// A text box reads as before, a number of Cyrillic, Latin or mixed-case
// letters alike: the value equals the field read upper-cased (on a second
// copy of the table read in the same order, so that the code page guess goes
// the same way), whatever the table's code page.
TEST_F(NumberCheck, TextBoxesReadAsTheFieldUpperCased) {
  const char8_t* texts[] = {
      u8"ТС RU Д-DE.АЯ46.В.12345", u8"тс ru д-de.ая46.в.12345", u8"Тс Ru Д-De.Ая46.в.12345", u8"ЕАЭС RU C-CN.АД07.В.01234",
      u8"еаэс ru c-cn.ад07.в.01234", u8"ABC-12/345", u8"abc-12/345", u8"AbC", u8"a", u8"z", u8"Z", u8"я", u8"ё",
      u8"Ё", u8"@[]^_`{}~", u8"abcdefg", u8"abcdefgh", u8"ABCDEFGHi", u8"iABCDEFGHIJKLMNO", u8"ABCDEFGHIJKLMNOPq",
      u8"1234567890123456", u8"№ 12/a", u8"not_found", u8"NOT_FOUND", u8"\\s"};
  for (const char* codePage : {"", "codepage 1251\n", "codepage 866\n"}) {
    std::string description = std::string(codePage) + "field T C 40\nfield G071 C 8\n";
    for (const char8_t* text : texts)
      description += "row " + std::string(reinterpret_cast<const char*>(text)) + " | 10702010\n";
    Document(std::string_view(description));
    TDBFFile old(rt);
    ASSERT_TRUE(old.OpenTable(Table("docs/OLD.DBF", std::string_view(description)), false));
    const TFieldRec* field = old.FindFieldRec("T");
    ASSERT_NE(field, nullptr);
    for (int row = 1; row <= static_cast<int>(std::size(texts)); ++row) {
      ASSERT_TRUE(docTable->GoToRecord(row));
      ASSERT_TRUE(old.GoToRecord(row));
      const TNumberCheck check(rt, true, "T");
      std::string room;
      // A value typed as "NOT_FOUND" is a value of the box like any other.
      const std::string expected(GetFieldView(rt, old, *field, true, room));
      EXPECT_EQ(check.Value(), expected) << codePage << row;
      EXPECT_EQ(check.BoxId(), "T") << codePage << row;
      // The view reads alike, a value upper-cased in its own room.
      const TNumberView view(rt, true, "T");
      EXPECT_EQ(view.Value(), check.Value()) << codePage << row;
      EXPECT_EQ(view.BoxId(), check.BoxId()) << codePage << row;
    }
  }
}

// The object text is set right before the finding and shows as "%TXT".
TEST_F(NumberCheck, ObjectTextFeedsTheTemplate) {
  TNumberCheck check(rt, true, "G071");
  check.About("лицензии"_w);
  check.AddNumberError(32, "00000/000000");
  ASSERT_EQ(FindingCount(), 1);
  EXPECT_NE(Finding(0).Message.find("лицензии"_w), std::string::npos) << Finding(0).Message;
  EXPECT_TRUE(rt.CheckState.ObjectText.empty());
  // A silent check leaves the state's object text alone.
  TNumberCheck silent(rt, false, "G071");
  silent.About("ИНН"_w);
  silent.AddNumberError(9);
  EXPECT_TRUE(rt.CheckState.ObjectText.empty());
  EXPECT_EQ(FindingCount(), 1);
}

TEST_F(NumberCheck, LinkIsTakenOverByTheFinding) {
  const TNumberCheck check(rt, true, "G071");
  TOrderPtr link = MakeActLink("12a00138", "title");
  const TOrderPtr copy = CopyOrder(link);
  check.AddNumberError(32, {}, std::move(link), 2);
  ASSERT_EQ(FindingCount(), 1);
  ASSERT_NE(Finding(0).Order, nullptr);
  EXPECT_EQ(Finding(0).Order->Code, "12a00138");
  EXPECT_EQ(Finding(0).Order->Text2, "");
  EXPECT_EQ(Finding(0).Order->Title, "title");
  EXPECT_EQ(Finding(0).Level, 2);
  EXPECT_EQ(copy->Code, "12a00138");
}

TEST_F(NumberCheck, StartLineInTheLog) {
  LogNumberCheck(rt, "лицензии"_w);
  EXPECT_NE(Log().find("15.06.24 10:30:00 Проверка номера лицензии\r\n"_w), std::string::npos) << Log();
}

TEST(NumberDigits, GroupsReadAsNumbers) {
  struct Case {
    const char* text;
    bool number;
  };
  const Case cases[] = {{"12345", true}, {"00012", true}, {"12.5", true}, {"12,5", true}, {" 12", true},
                        {"", false},     {"1A", false},   {".", false},   {"-", false},    {"1 2", false}};
  for (const Case& c : cases) EXPECT_EQ(IsDigitGroup(c.text), c.number) << '"' << c.text << '"';
  EXPECT_TRUE(IsDigitGroup("10702/010", 1, 5));
  EXPECT_FALSE(IsDigitGroup("10702/010", 5, 2));
  EXPECT_FALSE(IsDigitGroup("107", 5, 2));  // beyond the end: empty
  // Groups of digits alone answer as the number reading does, up to its end
  // (too many digits for a double are no number), and a part as its copy.
  for (const std::size_t length : {1, 15, 16, 300, 301, 308, 309, 400}) {
    for (const char digit : {'0', '9'}) {
      const std::string group(length, digit);
      EXPECT_EQ(IsDigitGroup(group), IsFloatText(group, TFraction::Allowed)) << length << digit;
    }
  }
  const std::string value = "10130010/150624/0001234";
  for (int from = -1; from <= 25; ++from)
    for (int count = -1; count <= 25; ++count)
      EXPECT_EQ(IsDigitGroup(value, from, count), IsDigitGroup(Copy(value, from, count))) << from << " " << count;
  EXPECT_EQ(DigitValue('7'), 7);
  EXPECT_EQ(DigitValue('A'), -1);
  EXPECT_TRUE(AllDigits("0123456789"));
  EXPECT_FALSE(AllDigits("12.5"));
  EXPECT_FALSE(AllDigits(""));
}

// Digits of every length up to twenty, each place taken in turn by every
// byte: only the ten digits leave the text all digits (the test reads eight
// characters at a time).
TEST(NumberDigits, AllDigitsOverEveryByteAtEveryPlace) {
  for (std::size_t length = 1; length <= 20; ++length) {
    const std::string digits = std::string("98765432109876543210").substr(0, length);
    EXPECT_TRUE(AllDigits(digits)) << length;
    for (std::size_t at = 0; at < length; ++at)
      for (int byte = 0; byte < 256; ++byte) {
        std::string text = digits;
        text[at] = static_cast<char>(byte);
        EXPECT_EQ(AllDigits(text), byte >= '0' && byte <= '9') << length << " " << at << " " << byte;
      }
  }
}
