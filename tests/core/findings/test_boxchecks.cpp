/*
 * Pins down how the box checks judge the fields of a table record and which findings they leave on
 * the checked document. The fixture writes an error catalogue and a one-row table into a temporary
 * folder, loads both, and hangs document and table on the runtime's check state, through which the
 * checks reach them without taking them as arguments. A check returns its answer and, when told to
 * report, also adds findings that the tests read back as path and code. With a current record an
 * item names a field; without one the item is itself the text under test. The closing tests
 * compare the bare value rules with plain reference versions over a generated sweep of texts.
 */
#include "core/findings/boxchecks.h"

#include <gtest/gtest.h>

#include "core/findings/checkdoc.h"
#include "core/dbf/dbf.h"
#include "core/zorvel/errcatalog.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textview.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;
using ferian::testing::WriteDbf;

namespace {

// The checks work on single-byte Windows-1251 text, where ё or № is one char, while the literals
// here are UTF-8. The cast is needed because char8_t does not convert to char by itself.
std::string W(const char8_t* utf8) { return Utf8ToWin1251(reinterpret_cast<const char*>(utf8)); }

// A finding's message comes from the line with its code: %S becomes the field name, %TXT the
// object text of the check state and %F the field's value as read. LAT failing with code 20 and
// object text XYZ gives "Недопустимые символы в LAT (XYZ)".
const char8_t* const kCatalogue = u8R"([ErrText]
1=Не заполнена %S
20=Недопустимые символы в %S (%TXT)
21=Должна быть пустой %S
22=Не число в %S
98=Не целое число в %S
99=Графа %S: %F
)";

// Row values follow the order of the field lines, so a new field needs its value at the same
// position. NUM0 and TXT0 both hold 0 and differ just in type, which is what separates "not
// filled" from "filled".
const char8_t* const kRecord = u8R"(
field NUM0 N 5
field NUM5 N 5
field TXT0 C 5
field EMPTY C 5
field LAT C 5
field LAT2 C 5
field CYR C 5
field SPEC C 5
field INT C 5
field FRAC C 5
field BAD C 5
field COMMA C 5
field NUMX N 5
row 0 | 5 | 0 | | abc | Zx | ёж | №1 | 12 | 12.5 | x | 3,0 | ***
)";

// The check state keeps plain pointers to doc and table, so both must outlive the checks. Members
// are destroyed in reverse order, which lets the table go before the runtime it was built with.
struct BoxChecks : ::testing::Test {
  TempDir dir;
  TRuntime rt;
  TCheckDoc doc;
  std::unique_ptr<TDBFFile> table;

  void SetUp() override {
    // The catalogue has to be on disk and ParvekDir set before ReadUserErrorTexts, which gets
    // nothing but the runtime to find it by.
    dir.Write("Parvek/Errors.Chk", W(kCatalogue));
    rt.ParvekDir = dir.File("Parvek/");
    ReadUserErrorTexts(rt);
    doc.KindCode = "GTD";
    rt.CheckState.StartDocument(&doc);
    table = std::make_unique<TDBFFile>(rt);
    ASSERT_TRUE(table->OpenTable(WriteDbf(dir, "DBR.DBF", std::u8string_view(kRecord)), false));
    // Record numbers start at 1. Tests that want items taken as plain texts move to record 0
    // afterwards, which leaves no current record.
    ASSERT_TRUE(table->GoToRecord(1));
    rt.CheckState.CurrentTable = table.get();
  }

  // Gives each finding as path and code in the order recorded, for example "NUM0:1", so a
  // comparison covers order and number of findings as well.
  std::vector<std::string> Findings() const {
    std::vector<std::string> out;
    for (const auto& e : doc.Errors.DocErrors()) out.push_back(e->FieldPath + ":" + std::to_string(e->Code));
    return out;
  }
};

}  // namespace

TEST_F(BoxChecks, RequiredBoxesNumericZeroFailsTextZeroPasses) {
  // One failing box does not end the check: NUM0 and EMPTY are both reported by a single call,
  // while TXT0 passes because its "0" is text.
  EXPECT_FALSE(CheckRequiredBoxes(rt, true, {"NUM0", "NUM5", "TXT0", "EMPTY"}, 1, 0, nullptr));
  EXPECT_EQ(Findings(), (std::vector<std::string>{"NUM0:1", "EMPTY:1"}));
  EXPECT_TRUE(CheckRequiredBoxes(rt, true, {"NUM5", "TXT0"}, 1, 0, nullptr));
}

// A numeric field that holds no number (an overflowed "***") reads as 0: the
// box counts as not filled, and as not empty for CheckEmptyBoxes.
TEST_F(BoxChecks, NumericFieldWithoutANumberReadsAsZero) {
  EXPECT_FALSE(CheckRequiredBoxes(rt, true, {"NUMX"}, 1, 0, nullptr));
  EXPECT_EQ(Findings(), (std::vector<std::string>{"NUMX:1"}));
  // The box passes as empty, so code 21 adds nothing and the list still holds just the finding of
  // the call above. The raw text "***" is judged differently by IsEmptyBoxValue, which answers
  // false for it; here the field is read as 0 first.
  EXPECT_TRUE(CheckEmptyBoxes(rt, true, {"NUMX"}, 21, 0, nullptr, ""));
  EXPECT_EQ(Findings(), (std::vector<std::string>{"NUMX:1"}));
}

TEST_F(BoxChecks, ValueTestsOverItemsThatAreNoBoxes) {
  struct Case {
    const char8_t* value;
    bool latinFree, cyrillicFree, specialFree, number, integer;
  };
  // The flags are the expected answers, true meaning the check passes. "1E3" shows that the tests
  // are independent: it reads as a number and has no separator, so it counts as whole, yet its E
  // fails the Latin test. " 7.25 " passes because blanks around a number are ignored.
  const Case cases[] = {
      {u8"ё", true, false, true, false, false},        {u8"Ё", true, false, true, false, false},
      {u8"я", true, false, true, false, false},        {u8"Q", false, true, true, false, false},
      {u8"@", true, true, false, false, false},        {u8"№", true, true, false, false, false},
      {u8"-12", true, true, true, true, true},         {u8"1,5", true, true, true, true, false},
      {u8" 7.25 ", true, true, true, true, false},     {u8".", true, true, true, false, false},
      {u8"1.2.3", true, true, true, false, false},     {u8"12e", false, true, true, false, false},
      // a whole number holds no decimal separator, even with zero decimals
      {u8"12.00", true, true, true, true, false},      {u8"3,0", true, true, true, true, false},
      {u8"1E3", false, true, true, true, true},         {u8",", true, true, true, false, false},
  };
  // Without a current record an item is tested as a text of its own.
  table->GoToRecord(0);
  for (const Case& c : cases) {
    const TBoxList items{W(c.value)};
    // Failure output uses the UTF-8 form, as the tested text itself is in Windows-1251.
    const std::string v = reinterpret_cast<const char*>(c.value);
    EXPECT_EQ(CheckNoLatin(rt, true, items, 20), c.latinFree) << v;
    EXPECT_EQ(CheckNoCyrillic(rt, true, items, 20), c.cyrillicFree) << v;
    EXPECT_EQ(CheckNoSpecialChars(rt, true, items, 20), c.specialFree) << v;
    EXPECT_EQ(CheckNumericBoxes(rt, true, items, TNumericMode::AnyNumber, 22), c.number) << v;
    EXPECT_EQ(CheckNumericBoxes(rt, true, items, TNumericMode::IntegerOnly, 22), c.integer) << v;
  }
  EXPECT_TRUE(Findings().empty());  // no box to attach a finding to
}

// A field the table lacks is an empty box, whether a test reports or only
// answers, and gets no finding; without a current record an item is tested
// as a text of its own.
TEST_F(BoxChecks, ItemThatIsNoFieldIsAnEmptyBox) {
  EXPECT_FALSE(CheckRequiredBoxes(rt, true, {"some text"}, 1, 0, nullptr));
  EXPECT_FALSE(CheckRequiredBoxes(rt, false, {"G99"}, 1, 0, nullptr));
  // NUM5 is filled, but the missing G99 alone makes the whole call fail.
  EXPECT_FALSE(CheckRequiredBoxes(rt, true, {"G99", "NUM5"}, 1, 0, nullptr));
  EXPECT_TRUE(CheckEmptyBoxes(rt, true, {"G99"}, 2, 0, nullptr, ""));
  // Q1 is looked up as a field here and, being absent, has no characters to object to. The same
  // item fails further down, once no record is current and its Q is tested as text.
  EXPECT_TRUE(CheckNoLatin(rt, true, {"Q1"}, 20));
  // An empty box is no number, so it fails the numeric check even though it passes the character
  // checks.
  EXPECT_FALSE(CheckNumericBoxes(rt, true, {"G99"}, TNumericMode::AnyNumber, 8));
  EXPECT_FALSE(CheckRequiredNumberBox(rt, "G99", 1, TNumericMode::AnyNumber));
  EXPECT_TRUE(Findings().empty());
  // From here the answers turn round: "some text" is now a filled value, and just the empty string
  // still fails as required.
  table->GoToRecord(0);
  EXPECT_TRUE(CheckRequiredBoxes(rt, true, {"some text"}, 1, 0, nullptr));
  EXPECT_FALSE(CheckRequiredBoxes(rt, true, {""}, 1, 0, nullptr));
  EXPECT_FALSE(CheckNoLatin(rt, true, {"Q1"}, 20));
  EXPECT_TRUE(Findings().empty());  // nothing to attach a finding to
}

TEST_F(BoxChecks, EachFindingGetsItsOwnCopyOfTheLink) {
  const TOrder link{"ACT", "", "title"};
  // The link lives on this test's stack while the findings stay in the document, so they must not
  // point at it. The 2 before it is the level that the findings carry.
  EXPECT_FALSE(CheckRequiredBoxes(rt, true, {"NUM0", "EMPTY"}, 1, 2, &link));
  ASSERT_EQ(doc.Errors.DocErrorCount(), 2);
  const TDocError& first = doc.Errors.DocError(0);
  const TDocError& second = doc.Errors.DocError(1);
  ASSERT_NE(first.Order, nullptr);
  ASSERT_NE(second.Order, nullptr);
  // Separate copies mean that removing one finding cannot take the link away from the other.
  EXPECT_NE(first.Order.get(), second.Order.get());
  EXPECT_NE(first.Order.get(), &link);
  EXPECT_EQ(second.Order->Code, "ACT");
  EXPECT_EQ(first.Level, 2);
}

TEST_F(BoxChecks, EmptyBoxesTakeTheRequiredValue) {
  // NUM0 counts as empty because a numeric 0 is an empty value, so just NUM5 and LAT are reported.
  // The last argument is carried unchanged into each finding as its required value.
  EXPECT_FALSE(CheckEmptyBoxes(rt, true, {"NUM0", "NUM5", "LAT", "EMPTY"}, 21, 0, nullptr, "\x01"));
  EXPECT_EQ(Findings(), (std::vector<std::string>{"NUM5:21", "LAT:21"}));
  EXPECT_EQ(doc.Errors.DocError(0).RequiredValue, "\x01");
  EXPECT_TRUE(CheckEmptyBoxes(rt, true, {"NUM0", "EMPTY"}, 21, 0, nullptr, ""));
}

TEST_F(BoxChecks, ObjectTextServesEveryFindingAndIsClearedAfterwards) {
  // The text must survive until the last box is done, since LAT and LAT2 both need it with a
  // passing box between them. The check then clears it, so a caller has to set it again before
  // another check that should show it.
  rt.CheckState.ObjectText = "XYZ";
  EXPECT_FALSE(CheckNoLatin(rt, true, {"LAT", "CYR", "LAT2"}, 20));
  ASSERT_EQ(doc.Errors.DocErrorCount(), 2);
  EXPECT_EQ(doc.Errors.DocError(0).Message, "Недопустимые символы в LAT (XYZ)"_w);
  EXPECT_EQ(doc.Errors.DocError(1).Message, "Недопустимые символы в LAT2 (XYZ)"_w);
  EXPECT_EQ(rt.CheckState.ObjectText, "");
}

TEST_F(BoxChecks, CharacterClasses) {
  struct Case {
    // The three character checks share this signature, which lets one loop drive them: runtime,
    // whether to report, boxes, code.
    bool (*check)(TRuntime&, bool, const TBoxList&, int);
    TBoxList boxes;
    std::vector<std::string> failing;
  };
  const Case cases[] = {
      {CheckNoLatin, {"LAT", "CYR", "INT", "LAT2"}, {"LAT:20", "LAT2:20"}},
      {CheckNoCyrillic, {"LAT", "CYR", "SPEC"}, {"CYR:20"}},
      {CheckNoSpecialChars, {"SPEC", "LAT", "FRAC", "INT"}, {"SPEC:20"}},
  };
  for (const Case& c : cases) {
    doc.Errors.ClearDocErrors();
    EXPECT_FALSE(c.check(rt, true, c.boxes, 20));
    EXPECT_EQ(Findings(), c.failing);
    // Without this second clearing the findings of the reporting call would hide whether the
    // silent call recorded something.
    doc.Errors.ClearDocErrors();
    EXPECT_FALSE(c.check(rt, false, c.boxes, 20));  // only a test: nothing recorded
    EXPECT_TRUE(Findings().empty());
  }
}

TEST(SpecialChars, ListOfTheCheck) {
  for (char c : std::string("!#$%&()*+/:;<=>?[\\]^{|}~@")) EXPECT_TRUE(IsSpecialChar(c)) << c;
  EXPECT_TRUE(IsSpecialChar("№"_w[0]));
  // Point, comma, hyphen, underscore, quotes and blank are ordinary characters, so "12.5" in FRAC
  // passes the check.
  for (char c : std::string("aZ09 .,-_\"'")) EXPECT_FALSE(IsSpecialChar(c)) << c;
}

TEST_F(BoxChecks, NumericBoxes) {
  // Two codes come out of one call. A text that is no number, "x", gets the caller's code 22; a
  // number with a separator, "12.5", gets 98, which the check supplies itself.
  EXPECT_FALSE(CheckNumericBoxes(rt, true, {"INT", "FRAC", "BAD", "COMMA"}, TNumericMode::IntegerOnly, 22));
  // "3,0" holds a decimal separator: no whole number.
  EXPECT_EQ(Findings(), (std::vector<std::string>{"FRAC:98", "BAD:22", "COMMA:98"}));
  doc.Errors.ClearDocErrors();
  EXPECT_TRUE(CheckNumericBoxes(rt, true, {"INT", "FRAC", "COMMA"}, TNumericMode::AnyNumber, 22));
  EXPECT_FALSE(CheckNumericBoxes(rt, false, {"INT", "FRAC", "BAD"}, TNumericMode::IntegerOnly, 22));
  EXPECT_TRUE(Findings().empty());
}

// Values that the stored bytes do not show as they are: lower case read
// upper-cased, a table in code page 866, dates; the finding's message holds
// the value as the field reader gives it.
TEST_F(BoxChecks, FormedValuesAreTestedAndShownAsRead) {
  // Both passes expect the same four messages, so the table's code page must not show in the
  // values read.
  for (const bool dos : {false, true}) {
    doc.Errors.ClearDocErrors();
    // This table lives for one pass only. The check state points at it meanwhile, so the pointer
    // has to be set back to the fixture's table before the pass ends.
    TDBFFile t(rt);
    const std::string description = std::string(dos ? "codepage 866\n" : "") +
                                    reinterpret_cast<const char*>(u8R"(field A C 12
field B C 12
field D D
field N N 6 2
row abc | Компьютеры | 05.03.2021 | 3
)");
    ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "F.DBF", description), false));
    ASSERT_TRUE(t.GoToRecord(1));
    rt.CheckState.CurrentTable = &t;
    // The four boxes are all filled, so each gets a finding with code 99, whose catalogue text
    // shows the value.
    EXPECT_FALSE(CheckEmptyBoxes(rt, true, {"A", "B", "D", "N"}, 99, 0, nullptr, ""));
    std::vector<std::string> messages;
    for (const auto& e : doc.Errors.DocErrors()) messages.push_back(e->Message);
    EXPECT_EQ(messages, (std::vector<std::string>{W(u8"Графа A: ABC"), W(u8"Графа B: КОМПЬЮТЕРЫ"),
                                                  W(u8"Графа D: 05.03.2021"), W(u8"Графа N: 3.00")}))
        << dos;
    EXPECT_FALSE(CheckNoCyrillic(rt, false, {"B"}, 20)) << dos;
    EXPECT_TRUE(CheckNoLatin(rt, false, {"B", "D", "N"}, 20)) << dos;
    // N has two decimals, so the stored 3 is read as "3.00" and its separator rules out a whole
    // number.
    EXPECT_FALSE(CheckNumericBoxes(rt, false, {"N"}, TNumericMode::IntegerOnly, 22)) << dos;
    EXPECT_TRUE(CheckNumericBoxes(rt, false, {"N"}, TNumericMode::AnyNumber, 22)) << dos;
    // Without a current record every item is only a text.
    EXPECT_FALSE(t.GoToRecord(5));
    // "A" and "D" are now filled texts of their own, and "N" is a letter rather than a number. The
    // count stays at the four findings made while the record was current.
    EXPECT_TRUE(CheckRequiredBoxes(rt, true, {"A", "D"}, 1, 0, nullptr));
    EXPECT_FALSE(CheckNumericBoxes(rt, true, {"N"}, TNumericMode::AnyNumber, 22));
    EXPECT_EQ(doc.Errors.DocErrorCount(), 4);
    rt.CheckState.CurrentTable = table.get();
  }
}

// The empty-value rule as a value: blank, or 0 in a numeric field; a value
// that reads as no number is filled. The box tests apply the same rule.
TEST_F(BoxChecks, EmptyValueRule) {
  struct Case {
    const char* value;
    bool emptyAsNumber, emptyAsText;
  };
  // "0" is empty just as a number; as text it is a filled value. "1e-400" is too small for a
  // double and counts as filled, not as 0.
  const Case cases[] = {
      {"", true, true},          {"   ", true, true},      {"0", true, false},     {" 0.00 ", true, false},
      {"00", true, false},       {".0", true, false},      {"0.", true, false},    {"0,0", true, false},
      {"-0", true, false},       {"0e5", true, false},     {"5", false, false},    {"0.01", false, false},
      {"10", false, false},      {"1.2.3", false, false},  {".", false, false},    {"***", false, false},
      {"abc", false, false},     {"+0", true, false},      {"1e-400", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsEmptyBoxValue(c.value, true), c.emptyAsNumber) << c.value;
    EXPECT_EQ(IsEmptyBoxValue(c.value, false), c.emptyAsText) << c.value;
  }
}

// Names as texts, as a constant array of views and as written at the call
// give the same answers and findings.
TEST_F(BoxChecks, NameListsOfEveryFormAnswerAlike) {
  // Q1 is not a field of the table, so it takes part as an empty box that never gets a finding.
  static constexpr std::string_view kNames[] = {"NUM0", "NUM5", "TXT0", "EMPTY", "LAT", "Q1"};
  const TBoxList texts(std::begin(kNames), std::end(kNames));
  std::vector<std::vector<std::string>> findings;
  // Braced initialisers are evaluated left to right, so the six checks run in a fixed order. The
  // expected findings depend on that, because earlier findings decide what later ones merge into.
  const auto run = [&](const auto& names) {
    doc.Errors.ClearDocErrors();
    std::vector<bool> answers = {CheckRequiredBoxes(rt, true, names, 1, 0, nullptr),
                                 CheckEmptyBoxes(rt, true, names, 21, 0, nullptr, ""),
                                 CheckNoLatin(rt, true, names, 20),
                                 CheckNoCyrillic(rt, true, names, 20),
                                 CheckNoSpecialChars(rt, true, names, 20),
                                 CheckNumericBoxes(rt, true, names, TNumericMode::IntegerOnly, 22)};
    findings.push_back(Findings());
    return answers;
  };
  const std::vector<bool> asTexts = run(texts);
  EXPECT_EQ(run(TBoxNames(kNames)), asTexts);
  doc.Errors.ClearDocErrors();
  // The calls are spelled out again because a braced list cannot be passed to the lambda's auto
  // parameter.
  const std::vector<bool> written = {
      CheckRequiredBoxes(rt, true, {"NUM0", "NUM5", "TXT0", "EMPTY", "LAT", "Q1"}, 1, 0, nullptr),
      CheckEmptyBoxes(rt, true, {"NUM0", "NUM5", "TXT0", "EMPTY", "LAT", "Q1"}, 21, 0, nullptr, ""),
      CheckNoLatin(rt, true, {"NUM0", "NUM5", "TXT0", "EMPTY", "LAT", "Q1"}, 20),
      CheckNoCyrillic(rt, true, {"NUM0", "NUM5", "TXT0", "EMPTY", "LAT", "Q1"}, 20),
      CheckNoSpecialChars(rt, true, {"NUM0", "NUM5", "TXT0", "EMPTY", "LAT", "Q1"}, 20),
      CheckNumericBoxes(rt, true, {"NUM0", "NUM5", "TXT0", "EMPTY", "LAT", "Q1"}, TNumericMode::IntegerOnly, 22)};
  findings.push_back(Findings());
  EXPECT_EQ(written, asTexts);
  // The Latin check fails on LAT alone, and the numeric check on EMPTY, LAT and Q1. Nothing in the
  // record's listed boxes is Cyrillic or special, hence the two true answers.
  EXPECT_EQ(asTexts, (std::vector<bool>{false, false, false, true, true, false}));
  // LAT's later findings merge into its first one (one finding per place).
  EXPECT_EQ(findings[0],
            (std::vector<std::string>{"NUM0:1", "EMPTY:1", "NUM5:21", "TXT0:21", "LAT:21", "EMPTY:22"}));
  EXPECT_EQ(findings[1], findings[0]);
  EXPECT_EQ(findings[2], findings[0]);
}

namespace {

// The number and empty rules read in full, as the general route reads every
// text: the answers the rules give for every text.
bool NumericAsReadInFull(std::string_view value, TNumericMode mode) {
  const std::string_view trimmed = TrimmedView(value);
  double number = 0;
  // A lone separator is refused before the conversion, so the result does not hang on how the
  // converter reads it.
  if (trimmed == "." || trimmed == "," || !TryTextToFloatEitherSeparator(trimmed, number)) return false;
  // Wholeness is judged by the text and not by the value: "12.00" equals 12 but is refused, while
  // "1E3" is accepted.
  return mode != TNumericMode::IntegerOnly || trimmed.find_first_of(".,") == std::string_view::npos;
}

bool EmptyAsReadInFull(std::string_view value, bool numericField) {
  const std::string trimmed = Trim(value);
  if (trimmed.empty()) return true;
  if (!numericField) return false;
  double number = 0;
  // The conversion's answer must be tested first. The variable starts at 0, so a text that could
  // not be read might otherwise pass as zero.
  return TryStrToFloat(trimmed, number) && number == 0;
}

// Every text of up to four characters of the given ones, and the long and
// odd texts that lie at the rules' edges.
std::vector<std::string> SweepTexts() {
  // The last entry is split into two literals because a hex escape takes in every hex digit after
  // it and would swallow the 1.
  std::vector<std::string> texts = {"",
                                    ".",
                                    ",",
                                    ".5",
                                    "5.",
                                    "5,",
                                    "1.2.3",
                                    "1,2.3",
                                    "007",
                                    "75.1",
                                    "75,1",
                                    " 75.1 ",
                                    "\t12",
                                    "12\x01",
                                    "-75.1",
                                    "+0",
                                    "1e5",
                                    "1E-400",
                                    "1e400",
                                    "0x10",
                                    "inf",
                                    "nan",
                                    "\xB9" "1"};
  const std::string chars = "019.,- +eE";
  std::vector<std::string> level = {""};
  for (int length = 1; length <= 4; ++length) {
    // Each round appends the ten characters to every text of the previous length, giving 10, 100,
    // 1000 and 10000 texts. The new ones are copied into the result before the move, which leaves
    // next without its contents.
    std::vector<std::string> next;
    for (const std::string& head : level)
      for (const char c : chars) next.push_back(head + c);
    texts.insert(texts.end(), next.begin(), next.end());
    level = std::move(next);
  }
  // Runs of 13 to 66 digits, with a separator at each end, in the middle,
  // or none; all zeros and not.
  for (std::size_t length = 13; length <= 66; ++length)
    for (const char digit : {'0', '7'})
      for (const std::string& run : {std::string(length, digit), std::string(length - 1, '0') + '1'}) {
        // The run of zeros ending in 1 catches a zero test that stops before the last digit.
        texts.push_back(run);
        for (const char separator : {'.', ','}) {
          texts.push_back(separator + run);
          texts.push_back(run + separator);
          // A run of 13 is split into 6 and 7 digits around the separator.
          texts.push_back(run.substr(0, length / 2) + separator + run.substr(length / 2));
          texts.push_back(run + separator + separator);
        }
        texts.push_back(" " + run);
        texts.push_back("-" + run);
      }
  // Far beyond the largest double, about 1.8e308, so this is digits throughout and still no
  // readable number.
  texts.push_back(std::string(400, '9'));
  texts.push_back(std::string(400, '9') + ".5");
  return texts;
}

}  // namespace

// The rules' short ways for plain decimals answer as the full reading does,
// for every text and mode.
TEST(BoxValueRules, AnswerAsTheFullReadingForEveryText) {
  // Both sides get the same text, and a failure prints it in quotes so that blanks at its ends can
  // be seen.
  for (const std::string& text : SweepTexts()) {
    for (const TNumericMode mode : {TNumericMode::AnyNumber, TNumericMode::IntegerOnly})
      EXPECT_EQ(IsNumericBoxValue(text, mode), NumericAsReadInFull(text, mode))
          << '"' << text << "\" " << static_cast<int>(mode);
    for (const bool numericField : {true, false})
      EXPECT_EQ(IsEmptyBoxValue(text, numericField), EmptyAsReadInFull(text, numericField))
          << '"' << text << "\" " << numericField;
  }
  // The edges themselves.
  EXPECT_TRUE(IsNumericBoxValue(std::string(15, '9'), TNumericMode::IntegerOnly));
  // Sixteen nines lie above 2^53 and round to 1e16 in a double, yet the box is whole because it
  // holds no separator.
  EXPECT_TRUE(IsNumericBoxValue(std::string(16, '9'), TNumericMode::IntegerOnly));
  EXPECT_TRUE(IsNumericBoxValue("12345678.9012345", TNumericMode::AnyNumber));
  EXPECT_FALSE(IsNumericBoxValue("12345678.9012345", TNumericMode::IntegerOnly));
  EXPECT_FALSE(IsNumericBoxValue(std::string(400, '9'), TNumericMode::AnyNumber));
  // The longest run of zeros still read as 0; one more zero makes the value count as filled.
  EXPECT_TRUE(IsEmptyBoxValue(std::string(64, '0'), true));
  EXPECT_FALSE(IsEmptyBoxValue(std::string(65, '0'), true));  // too long to read
  EXPECT_FALSE(IsEmptyBoxValue(std::string(64, '0') + '1', true));
}
