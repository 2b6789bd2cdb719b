// Tariff tables: codes filled up and extended, the .mem texts, the .inx
// index and its age, the legal-act lists, ignored marks, the search's stop
// rules and its log.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "checklib/tariff/tariff.h"
#include "core/refs/refs.h"
#include "core/startup/legalacts.h"
#include "tests/checklib/tariff_fixture.h"
#include "tests/support/inx_file.h"

using namespace ferian;
using ferian::testing::TariffFixture;
using ferian::testing::TInxEntry;
using ferian::testing::U8;

namespace {

// Runs one search of a tariff table the way a lookup does, but returns the raw outcome and leaves
// the act and both row lists in members for the test to check. An outcome of 0 is no, 1 is
// possibly and 2 is yes. State in rt lasts from one Search to the next within a test, so tests
// that change a table or its index reset it themselves.
class TariffSearch : public TariffFixture {
 protected:
  // Makes the table current as a lookup does and searches it.
  std::uint8_t Search(std::string_view name, std::string_view code, std::uint8_t mode = 1,
                      bool stopAtPossible = false) {
    ResetLookupState(rt, name);
    std::string path(name);
    TDBFFile* table = nullptr;
    // The ASSERT_ macros cannot be used in a function that returns a value, so a failure here is
    // only recorded. The table is opened only if its file was found.
    EXPECT_TRUE(FindReferenceFile(rt, path) && OpenReference(rt, path, table));
    // The table has to be current before the acts are loaded: LoadTarifOrders gets only rt and
    // takes the table from there.
    SetCurrentTariffTable(rt, table);
    LoadTarifOrders(rt);
    // Kept in a member because the query holds a pointer to it.
    goods = Goods(1, code);
    TTariffQuery query;
    query.Goods = &goods;
    query.GoodsNo = 1;
    query.GoodsCode = code;
    // A fixed day, so outcomes do not depend on when the tests run. It lies inside the 2020 to
    // 2030 period that the ignored-mark tests use.
    query.Date = "20.01.2026";
    query.Mode = mode;
    query.StopAtPossible = stopAtPossible;
    return SearchTariffTable(rt, query, order, codeRows, chosenRows);
  }

  TGtdTovar goods;
  TOrderPtr order;
  // Record numbers, counted from 1, of the code rows that matched, in the order they were
  // evaluated: the last row of the table first.
  std::vector<std::int32_t> codeRows;
  // The row that stands for the answer of each code row in codeRows. A code row without answer
  // rows stands for itself.
  std::vector<std::int32_t> chosenRows;
};

TEST(TariffCodes, FilledUpAndExtended) {
  struct TCase {
    const char* code;
    // Asks for the trailing zeros of a full ten-digit code to become nines in the upper bound:
    // 8703210010 gives 8703210019. A shorter code is only filled up with nines, its own zeros left
    // alone: 87030000 gives 8703000099.
    bool extend;
    const char* min;
    const char* max;
  };
  const TCase cases[] = {
      {"8703", false, "8703000000", "8703999999"},
      {"8703000000", true, "8703000000", "8703999999"},
      {"8700000000", true, "8700000000", "8700999999"},  // never below the fifth digit
      {"8703000000", false, "8703000000", "8703000000"},
      {"87030000", true, "8703000000", "8703000099"},
      {"8703210010", true, "8703210010", "8703210019"},
      {"*", true, "*", "*"},
      {"-", true, "-", "-"},
      {"1001.5", true, "1001.5", "1001.5"},  // a fraction is no code
      {"", true, "", ""},
  };
  for (const TCase& c : cases) {
    // The lower bound is filled with zeros and has no extended form: 8703 gives 8703000000. Text
    // that is not all digits comes back unchanged from both functions.
    EXPECT_EQ(FillMinCode(c.code), c.min) << c.code;
    EXPECT_EQ(FillMaxCode(c.code, c.extend), c.max) << c.code << " " << c.extend;
  }
}

// A commodity code's numbers: ten digits read at once give what the digits
// say; any other code is read as a number and by its leading digits.
TEST(TariffCodes, CodeNumbersOfEveryForm) {
  struct TCase {
    const char* code;
    // The value of the whole text, or 0 when some character keeps it from being a number.
    double number;
    // The value of the digits before the first other character. It needs 64 bits, as 9999999999
    // does not fit in 32.
    std::uint64_t lead;
  };
  // Several cases are ten characters long but not all digits, so length alone must not choose the
  // quick reading. The characters ":" and "/" stand directly after "9" and before "0" in ASCII and
  // catch a digit test that is off by one. A leading space is skipped, while a space inside ends
  // the leading digits: "8703 39019" gives 0 and 8703.
  const TCase cases[] = {
      {"0101210000", 101210000, 101210000},     {"8703239019", 8703239019.0, 8703239019u},
      {"9999999999", 9999999999.0, 9999999999u}, {"0000000000", 0, 0},
      {"1234567891", 1234567891, 1234567891},   {"870323901:", 0, 870323901},
      {"87032/9019", 0, 87032},                  {"8703 39019", 0, 8703},
      {"87032390", 87032390, 87032390},          {"87032390190", 87032390190.0, 87032390190u},
      {"", 0, 0},                                {" 870323901", 870323901, 870323901},
  };
  for (const TCase& c : cases) {
    // Neither start value is expected by any case, so an output the function leaves unwritten
    // fails the test, also for the empty code.
    double number = -1;
    std::uint64_t lead = 1;
    ReadCodeNumbers(c.code, number, lead);
    EXPECT_EQ(number, c.number) << c.code;
    EXPECT_EQ(lead, c.lead) << c.code;
  }
}

TEST(TariffCodes, IndexEntriesAndTheirExtension) {
  TIndex index;
  // Each triple is the lower code, the upper code and the table row, packed into the raw bytes
  // that the accessors decode.
  index.Entries = ferian::testing::InxBytes(
      {{8703000000, 8703000000, 7}, {8471300000, 8471300000, 65535}, {0, 0, 1}});
  // Entries are numbered from 1, so 1 to 3 are valid here.
  index.Count = 3;
  EXPECT_EQ(IndexEntryMinCode(index, 1), 8703000000u);
  EXPECT_EQ(IndexEntryMaxCode(index, 1, false), 8703000000u);
  EXPECT_EQ(IndexEntryMaxCode(index, 1, true), 8703999999u);
  // The five trailing zeros of 8471300000 become nines; the 3 before them stops the extension.
  EXPECT_EQ(IndexEntryMaxCode(index, 2, true), 8471399999u);
  // The largest unsigned 16-bit number: reading the row as signed would give -1.
  EXPECT_EQ(IndexEntryRow(index, 2), 65535u);
  // The zero code follows the same rule as the others: its first four digits stay, so 0000000000
  // becomes 0000999999, which is 999999 as a number.
  EXPECT_EQ(IndexEntryMaxCode(index, 3, true), 999999u);
  EXPECT_EQ(IndexEntryRow(index, 4), 0u);  // beyond the entries
}

TEST_F(TariffFixture, MemTextsByKeyWithoutRegardToCase) {
  // The second section ends with the file instead of a line break, and its last line must still be
  // read. Line breaks inside a section are dropped, which joins "text" and "more" into "textmore".
  const std::string path = dir.Write("ref/SOOTV_M.mem", "[A;1]text\r\nmore\r\n[B;2]other\r\nlast");
  EXPECT_EQ(ReadMemText(path, "a;1"), "textmore");
  EXPECT_EQ(ReadMemText(path, "B;2"), "otherlast");
  EXPECT_EQ(ReadMemText(path, "C;3"), "");
  // A missing file reads like a missing key: empty text and no error.
  EXPECT_EQ(ReadMemText(dir.File("ref/none.mem"), "A;1"), "");
}

TEST_F(TariffFixture, LegalActsAtTheTopCommentsAtTheBottom) {
  // Of these fourteen rows five become acts and two become comments. The "*" row with the code
  // 00000000 is no act although it stands at the top, and the "*" row 1003 is none because it
  // follows the first code row, 8471000000.
  Tariff("TARIF.DBF", U8(u8"row * | 1001 | Постановление о запрете | P1\n"
                         u8"row * | 1002 | Решение о лицензии\n"
                         u8"row * | 00000000 | Не акт | Z0\n"
                         u8"row | | Акт девять | =ACT9\n"
                         u8"row | H | Машины\n"
                         u8"row 8471000000 | 8471999999 | Вычислительные машины | P1\n"
                         u8"row * | 1003 | После первого кода | P3\n"
                         u8"row -1 | * | Да\n"
                         u8"row | | Акт среди кодов | =ACT10\n"
                         u8"row 8517000000 | 8517999999 | Телефоны | =ACT11\n"
                         u8"row | | Без названия | =\n"
                         u8"row | | | =ACT12\n"
                         u8"row * | | Примечание к ответу | +\n"
                         u8"row * | | Второе примечание | p\n"));
  std::string path = "TARIF.DBF";
  TDBFFile* table = nullptr;
  ASSERT_TRUE(FindReferenceFile(rt, path) && OpenReference(rt, path, table));
  SetCurrentTariffTable(rt, table);
  LoadTarifOrders(rt);
  const TTarifOrdList* list = CurrentTarifOrders(rt);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 5);
  // A "*" row takes its act's code from the upper-code column and its mark from the order column.
  // An "=" row has a single text after the sign, which serves as both code and mark.
  EXPECT_EQ(list->GetOrder(0)->Code, "1001");
  EXPECT_EQ(list->GetOrder(0)->Text2, "P1");
  EXPECT_EQ(list->GetOrder(0)->Title, "Постановление о запрете"_w);
  EXPECT_EQ(list->GetOrder(1)->Text2, "1002");  // no mark: the code is the mark
  EXPECT_EQ(list->GetOrder(2)->Code, "ACT9");
  EXPECT_EQ(list->GetOrder(2)->Text2, "ACT9");
  // An "=" row defines its act below the first code row too, a code row's own
  // "=" mark included; a "*" row there is no act, nor an "=" without code or title.
  EXPECT_EQ(list->GetOrder(3)->Code, "ACT10");
  EXPECT_EQ(list->GetOrder(3)->Text2, "ACT10");
  EXPECT_EQ(list->GetOrder(3)->Title, "Акт среди кодов"_w);
  EXPECT_EQ(list->GetOrder(4)->Code, "ACT11");
  EXPECT_EQ(list->GetOrder(4)->Title, "Телефоны"_w);
  EXPECT_EQ(list->IndexOfOrder("1003"), -1);
  EXPECT_EQ(list->IndexOfOrder("ACT12"), -1);
  ASSERT_EQ(list->CommentCount(), 2);
  // Comments are held from the bottom row up, so the last row, "p", is number 0 and "+" above it
  // is number 1. The next check finds "p" by "P", so case does not count.
  EXPECT_EQ(list->IndexOfOrderComment("+"), 1);
  EXPECT_EQ(list->GetOrderComment(list->IndexOfOrderComment("P"))->Text, "Второе примечание"_w);
  // Built once: the next lookup of the table finds the same list.
  LoadTarifOrders(rt);
  EXPECT_EQ(CurrentTarifOrders(rt), list);
}

// A table in code page 866 that its header does not name: the first title
// read switches it, and the acts keep their marks' case as written.
TEST_F(TariffFixture, LegalActsOfATableInCodePage866) {
  std::string bytes;
  std::string error;
  ASSERT_TRUE(BuildDbfFromText("codepage 866\n" + std::string(ferian::testing::kTariffFields) +
                                   U8(u8"row * | 1001 | Постановление о запрете | p1\n"
                                      u8"row | | Акт девять | = act9 \n"
                                      u8"row 8471000000 | 8471999999 | Машины | p1\n"
                                      u8"row * | | Примечание | p\n"),
                               bytes, error))
      << error;
  std::string path = dir.Write("ref/TARIF.DBF", bytes);
  TDBFFile* table = nullptr;
  ASSERT_TRUE(FindReferenceFile(rt, path) && OpenReference(rt, path, table));
  SetCurrentTariffTable(rt, table);
  LoadTarifOrders(rt);
  EXPECT_TRUE(table->IsDosCodePage());
  const TTarifOrdList* list = CurrentTarifOrders(rt);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Count(), 2);
  EXPECT_EQ(list->GetOrder(0)->Title, "Постановление о запрете"_w);
  EXPECT_EQ(list->GetOrder(0)->Code, "1001");
  EXPECT_EQ(list->GetOrder(0)->Text2, "p1");
  EXPECT_EQ(list->GetOrder(1)->Title, "Акт девять"_w);
  // The spaces around the mark are cut off: "= act9 " gives "act9".
  EXPECT_EQ(list->GetOrder(1)->Code, "act9");
  EXPECT_EQ(list->GetOrder(1)->Text2, "act9");
  ASSERT_EQ(list->CommentCount(), 1);
  EXPECT_EQ(list->GetOrderComment(list->IndexOfOrderComment("P"))->Text, "Примечание"_w);
}

TEST_F(TariffFixture, IgnoredMarksByPeriodAndAnswer) {
  struct TCase {
    // The form is mark=from|to|answer, with the mark compared without regard to case. Within the
    // period the answers 1 and 2 set the mark aside, while 0, 6 and a missing answer do not.
    const char* entry;
    const char* date;
    bool ignored;
  };
  const TCase cases[] = {
      {"P1=01.01.2020|31.12.2030|1", "20.01.2026", true},
      {"P1=01.01.2020|31.12.2030|0", "20.01.2026", false},
      {"P1=01.01.2020|31.12.2030|6", "20.01.2026", false},
      {"P1=01.01.2020|31.12.2030", "20.01.2026", false},  // no answer reads "0"
      {"P1=01.01.2020|31.12.2030|2", "01.01.2031", false},
      {"P1=|31.12.2030|2", "20.01.2026", true},  // an empty bound is open
      {"p1=01.01.2020|31.12.2030|2", "20.01.2026", true},
      {"P2=01.01.2020|31.12.2030|2", "20.01.2026", false},
  };
  for (const TCase& c : cases) {
    // The whole list is replaced, so each case is judged by its own entry alone.
    rt.GTDSetup.IgnoreOrders = {c.entry};
    EXPECT_EQ(IsOrderIgnored(rt, "P1", c.date), c.ignored) << c.entry << " " << c.date;
  }
  EXPECT_FALSE(IsOrderIgnored(rt, "", "20.01.2026"));
}

TEST_F(TariffSearch, IgnoredMarkKeepsItsRowsOut) {
  Tariff("TARIF.DBF", "row * | 1001 | Act | P1\nrow 8471 | 8471 | Machines | P1\n");
  EXPECT_EQ(Search("TARIF.DBF", "8471300000"), 2);
  // The setting takes effect on the next search of the table already loaded. The date of the query
  // lies in the period, so row 2 with its mark P1 is passed over and the outcome falls from 2 to
  // 0.
  rt.GTDSetup.IgnoreOrders = {"P1=01.01.2020|31.12.2030|1"};
  EXPECT_EQ(Search("TARIF.DBF", "8471300000"), 0);
  EXPECT_TRUE(Info().RowFound == false);
}

TEST_F(TariffSearch, Index999AndTheTablesItSpares) {
  struct TCase {
    const char* table;
    bool index999;
    const char* extraField;
    std::uint8_t outcome;
  };
  // The row's upper code is 8703000000, below the 8703239000 searched for. Only with Index999 is
  // it extended to 8703999999, which makes the row match. PREFER, PLACE_IM and tables with a
  // STAVKA1 or STAVKA2 field keep the upper code as written even then.
  const TCase cases[] = {
      {"TARIF.DBF", true, "", 2},
      {"TARIF.DBF", false, "", 0},
      {"PREFER.DBF", true, "", 0},
      {"PLACE_IM.DBF", true, "", 0},   // a part of PLACE_IMP
      {"RATES.DBF", true, "field STAVKA1 C 10\n", 0},
      {"RATES2.DBF", true, "field STAVKA2 C 10\n", 0},
  };
  for (const TCase& c : cases) {
    Tariff(c.table, "row 8703 | 8703000000 | Cars | C1\n", c.extraField);
    rt.GTDSetup.Index999 = c.index999;
    EXPECT_EQ(Search(c.table, "8703239000"), c.outcome) << c.table << " " << c.index999;
  }
}

TEST_F(TariffSearch, IndexOfTheTablesAgeOnly) {
  const std::string table = Tariff("TARIF.DBF", "row * | 1001 | Act | P1\n"
                                                "row 8471 | 8471 | Machines | P1\n"
                                                "row 8517 | 8517 | Phones | P1\n");
  struct TCase {
    // How far the index file's time is moved from the table's. One step either way is enough for
    // the index to be refused, so a newer index is not accepted either.
    long shift;
    bool indexed;
  };
  for (const TCase c : {TCase{0, true}, TCase{1, false}, TCase{-1, false}}) {
    // Drops what the previous turn left in rt, so the index is judged anew with its new time.
    rt.ResetStates();
    // The last entry names row 99 of a table with three rows. It has to be skipped without harm to
    // the search, which still finds row 3 alone.
    ASSERT_TRUE(ferian::testing::WriteInxFile(dir.File("ref/TARIF.inx"),
                                              {{8471000000, 8471999999, 2},
                                               {8517000000, 8517999999, 3},
                                               {8517000000, 8517999999, 99}},
                                              table, c.shift));
    // The log only grows, so the text from before the search is measured here and cut off below;
    // otherwise lines of an earlier turn would satisfy the checks.
    const std::string before = Log();
    // The outcome and the row are the same with and without the index; only the log tells which
    // way was taken.
    EXPECT_EQ(Search("TARIF.DBF", "8517130000"), 2) << c.shift;
    EXPECT_EQ(codeRows, std::vector<std::int32_t>{3});
    const std::string lines = Log().substr(before.size());
    EXPECT_EQ(Has(lines, "    С использованием инд. файла "_w + dir.File("ref/TARIF.inx")), c.indexed)
        << c.shift;
    EXPECT_EQ(Has(lines, "    Без использования инд. файла"_w), !c.indexed) << c.shift;
  }
}

TEST_F(TariffSearch, IndexPassVisitsOnlyItsEntries) {
  // The index is the table builder's word: a row it does not list is not searched.
  const std::string table = Tariff("TARIF.DBF", "row 8471 | 8471 | Machines | P1\n"
                                                "row 8517 | 8517 | Phones | P1\n");
  // The index has the table's age and is therefore used, but its one entry covers row 1 only, so
  // row 2 with the code 8517 stays unseen.
  ASSERT_TRUE(ferian::testing::WriteInxFile(dir.File("ref/TARIF.inx"),
                                            {{8471000000, 8471999999, 1}}, table, 0));
  EXPECT_EQ(Search("TARIF.DBF", "8517130000"), 0);
  EXPECT_EQ(Search("TARIF.DBF", "8471300000"), 2);
}

TEST_F(TariffSearch, DamagedIndexLeadsToTheFullPass) {
  const std::string table = Tariff("TARIF.DBF", "row 8471 | 8471 | Machines | P1\n");
  for (const std::string& bytes : {std::string("\x01\x02\x03", 3), std::string()}) {
    rt.ResetStates();
    // The shift is 0, so the age is in order and only the content can be the reason to refuse the
    // index.
    ASSERT_TRUE(ferian::testing::WriteInxBytes(dir.File("ref/TARIF.inx"), bytes, table, 0));
    const std::string before = Log();
    EXPECT_EQ(Search("TARIF.DBF", "8471300000"), 2);
    EXPECT_TRUE(Has(Log().substr(before.size()), "    Без использования инд. файла"_w));
  }
}

// Fails once, as a broken window or a lost resource would.
class TFailingChooser : public IRefRowChooser {
 public:
  int ChooseAnswerRow(const TRefRowQuestion&) override {
    // The counter is compared before it is lowered: the first call sees 1 and throws, the second
    // sees 0 and goes on to return 0, which chooses no answer.
    if (Failures-- > 0) throw std::runtime_error("chooser failed");
    return 0;
  }
  int Failures = 1;
};

// An error during the pass by the index falls back to the rows for that
// search only: the next search of the table loads the index again.
TEST_F(TariffSearch, ErrorInTheIndexPassDropsTheIndexForThatSearchOnly) {
  const std::string table = Tariff("TARIF.DBF", "row 8471 | 8471 | Machines | P1\n"
                                                "row - | * | Yes\n"
                                                "row - | - | No\n");
  ASSERT_TRUE(ferian::testing::WriteInxFile(dir.File("ref/TARIF.inx"), {{8471000000, 8471999999, 1}}, table, 0));
  // With questions on, the two answer rows make the search call the chooser, which puts the error
  // inside the index pass.
  rt.settings.RefAskId = 1;
  rt.refChooser = std::make_unique<TFailingChooser>();
  std::string before = Log();
  // The index pass throws, the pass over the rows asks again, and this time the chooser picks
  // nothing, so the outcome is possibly.
  EXPECT_EQ(Search("TARIF.DBF", "8471300000"), 1);
  std::string lines = Log().substr(before.size());
  EXPECT_TRUE(Has(lines, "    Произошла ошибка...\r\n    Без использования инд. файла"_w)) << lines;
  before = Log();
  EXPECT_EQ(Search("TARIF.DBF", "8471300000"), 1);
  lines = Log().substr(before.size());
  EXPECT_TRUE(Has(lines, "    С использованием инд. файла "_w + dir.File("ref/TARIF.inx"))) << lines;
  EXPECT_FALSE(Has(lines, "    Без использования инд. файла"_w)) << lines;
}

TEST_F(TariffSearch, SecondExportRowOfTheSpecialMarkOnlyPossibly) {
  // Search order is last row first: the code row of 847130 answers first
  // (two answers, nobody to ask: possibly), then the row of 8471.
  for (const char* mark : {"23PS1538", "EX1"}) {
    rt.ResetStates();
    // The table is written again under the same name with another mark, so the one already loaded
    // must be let go first.
    FreeReferences(rt);
    Tariff("ST_EXP.DBF", std::string("row 8471 | 8471 | First | ") + mark + "\n" +
                             "row 847130 | 847130 | Second | EX2\n"
                             "row - | * | Yes\n"
                             "row - | - | No\n");
    // Row 2 gives possibly in both turns. Row 1 then answers yes, which makes the outcome 2 for
    // EX1; for 23PS1538 that yes counts as possibly only, so the outcome stays 1 and both rows
    // stay listed.
    EXPECT_EQ(Search("ST_EXP.DBF", "8471300000"), std::string(mark) == "EX1" ? 2 : 1) << mark;
    // Mode 1 keeps only the last match of a yes.
    const std::vector<std::int32_t> expected =
        std::string(mark) == "EX1" ? std::vector<std::int32_t>{1} : std::vector<std::int32_t>{2, 1};
    EXPECT_EQ(codeRows, expected) << mark;
  }
}

TEST_F(TariffSearch, ModeOneKeepsTheLastMatchOfAYes) {
  Tariff("TARIF.DBF", "row 8471 | 8471 | First | A1\n"
                      "row 847130 | 847130 | Second | A2\n"
                      "row - | * | Yes\n"
                      "row - | - | No\n");
  // Row 2 comes first and is only possible, having two answers and nobody to ask. Row 1 then gives
  // yes, and mode 1 drops row 2 from both lists.
  EXPECT_EQ(Search("TARIF.DBF", "8471300000", 1), 2);
  EXPECT_EQ(codeRows, std::vector<std::int32_t>{1});
  EXPECT_EQ(chosenRows, std::vector<std::int32_t>{1});
  // Mode 2 gives the same outcome but keeps every matching row, in the order of evaluation.
  EXPECT_EQ(Search("TARIF.DBF", "8471300000", 2), 2);
  EXPECT_EQ(codeRows, (std::vector<std::int32_t>{2, 1}));
  // Stopping at the first "possibly".
  EXPECT_EQ(Search("TARIF.DBF", "8471300000", 1, true), 1);
  EXPECT_EQ(codeRows, std::vector<std::int32_t>{2});
  EXPECT_EQ(chosenRows, std::vector<std::int32_t>{4});  // the no-answer stands for it
}

TEST_F(TariffSearch, EmptyCodeCancelsTheSearch) {
  // The range takes in every ten-digit code, so an outcome of 0 can only come from the search
  // being cancelled.
  Tariff("TARIF.DBF", "row 0 | 9999999999 | Everything | A1\n");
  for (const char* code : {"0000000000", "", "ABC"}) {
    const std::string before = Log();
    EXPECT_EQ(Search("TARIF.DBF", code), 0) << code;
    const std::string lines = Log().substr(before.size());
    EXPECT_TRUE(Has(lines, " Передан пустой код ТНВЭД, поиск отменен.\r\nИтоговый результат: \"Нет\"\r\n"_w))
        << code;
    // No row may have been selected: the search must stop before the pass, not merely find
    // nothing.
    EXPECT_FALSE(Has(lines, "Выбор строки"_w));
  }
}

TEST_F(TariffSearch, LogLinesOfASearch) {
  rt.clock.Fix(EncodeDate(2026, 1, 20) + EncodeTime(10, 11, 12, 0));
  Tariff("TARIF.DBF", "row 8471 | 8471 | First | A1\n"
                      "row 8517 | 8517 | Second | A2\n");
  const std::string path = dir.File("ref/TARIF.DBF");
  State().UseRanges = false;
  EXPECT_EQ(Search("TARIF.DBF", "8471300000"), 2);
  const std::string log = Log();
  // Rows are logged from the last to the first: row 2 (8517) does not hold 8471300000, row 1
  // (8471) does. No index was written for this table, hence the line saying that none is used.
  const std::string expected =
      " Обработка тарифного справочника "_w + path + ", код ТНВЭД: 8471300000\r\n"_w +
      "    Без использования инд. файла\r\n"_w +
      "    Выбор строки справочника:2 Ok\r\n"_w +
      "    Проверка вхождения: Результат \"Нет\"\r\n"_w +
      "    Выбор строки справочника:1 Ok\r\n"_w +
      "    Проверка вхождения: Результат \"Да\"\r\n"_w +
      "Итоговый результат: \"Да\"\r\n"_w +
      "Cтрока справочника: 1\r\n"_w;
  EXPECT_TRUE(Has(log, expected)) << log;
  EXPECT_TRUE(Has(log, " Обработка тарифного справочника "_w + path + " завершена\r\n"_w));
  // With the log on the ranges do not shorten it: the row that cannot
  // match is evaluated and logged as well.
  State().UseRanges = true;
  const std::string before = Log();
  EXPECT_EQ(Search("TARIF.DBF", "8471300000"), 2);
  const std::string lines = Log().substr(before.size());
  EXPECT_TRUE(Has(lines, expected)) << lines;
}

TEST_F(TariffSearch, HeadingsAboveTheRow) {
  // Rows count from 1: the empty row is 3, the two headings after it are 4 and 5, and the code
  // rows are 6 and 8.
  Tariff("TARIF.DBF", U8(u8"row * | 1001 | Акт | P1\n"
                         u8"row | H | Раздел XV\n"
                         u8"row | | | | | | | | | \n"
                         u8"row | H | Раздел XVI\n"
                         u8"row | H | Группа 84\n"
                         u8"row 8471 | 8471 | Машины | P1\n"
                         u8"row - | * | Да\n"
                         u8"row 8473 | 8473 | Части | P1\n"));
  ASSERT_EQ(Search("TARIF.DBF", "8473300000"), 2);
  // Going up from row 8, the code row 6 and its answer row 7 do not end the walk, but the empty
  // row 3 does, so the heading in row 2 is left out. The titles are joined from top to bottom.
  EXPECT_EQ(GetRowHeadings(rt, 8), "Раздел XVI Группа 84"_w);
  EXPECT_EQ(GetRowHeadings(rt, 2), "");
  // The call leaves the table standing on the row it was asked about, not on the row the search
  // found.
  EXPECT_EQ(CurrentTariffTable(rt)->RecNo(), 2);
}

TEST_F(TariffFixture, MemoFormNeedsItsMemFileAndNoName) {
  // The field list has no Name field, only Name2; that is one condition of the memo form.
  const std::string fields = "field MinCode C 12\nfield MaxCode C 12\nfield Name2 C 60\n";
  std::string bytes, error;
  ASSERT_TRUE(BuildDbfFromText(fields + "row 8471 | 8471 | Q\n", bytes, error)) << error;
  const std::string memo = dir.Write("ref/SOOTV_M.DBF", bytes);
  const std::string other = dir.Write("ref/SOOTV_X.DBF", bytes);
  TDBFFile table(rt);
  ASSERT_TRUE(table.OpenTable(memo, false));
  EXPECT_FALSE(IsMemoFormTable(table));
  // The answer for the open table changes as soon as its .mem file exists, and the file is found
  // although its name differs in case.
  dir.Write("ref/sootv_m.MEM", "[A]a\r\n");
  EXPECT_TRUE(IsMemoFormTable(table));
  TDBFFile otherTable(rt);
  ASSERT_TRUE(otherTable.OpenTable(other, false));
  dir.Write("ref/SOOTV_X.mem", "[A]a\r\n");
  // This table has the same bytes and a .mem file of its own, yet it is not of the memo form: the
  // table's name counts as well.
  EXPECT_FALSE(IsMemoFormTable(otherTable));
}

}  // namespace

namespace {

// A table's index is found whatever the case of its name, the folder listed
// once for the tables that lie in it.
TEST_F(TariffSearch, IndexFoundInAnyCaseOfItsName) {
  const std::string table = Tariff("TARIF.DBF", "row 8471 | 8471 | Machines | P1\n"
                                                "row 8517 | 8517 | Phones | P1\n");
  const std::string other = Tariff("OTHER.DBF", "row 8471 | 8471 | Machines | P1\n"
                                                "row 8517 | 8517 | Phones | P1\n");
  // Each index lists only one of its table's two rows, so an outcome of 0 for the other row's code
  // proves that the index was found and used.
  ASSERT_TRUE(ferian::testing::WriteInxFile(dir.File("ref/tarif.INX"), {{8471000000, 8471999999, 1}}, table, 0));
  ASSERT_TRUE(ferian::testing::WriteInxFile(dir.File("ref/Other.Inx"), {{8517000000, 8517999999, 2}}, other, 0));
  const std::string before = Log();
  // The index is the table builder's word: a row it does not list is not searched.
  EXPECT_EQ(Search("TARIF.DBF", "8517130000"), 0);
  EXPECT_EQ(Search("OTHER.DBF", "8517130000"), 2);
  EXPECT_EQ(Search("OTHER.DBF", "8471300000"), 0);
  const std::string lines = Log().substr(before.size());
  // The log gives the index name as the file is spelled in the folder, not as derived from the
  // table's name.
  EXPECT_TRUE(Has(lines, "    С использованием инд. файла "_w + dir.File("ref/tarif.INX")));
  EXPECT_TRUE(Has(lines, "    С использованием инд. файла "_w + dir.File("ref/Other.Inx")));
  EXPECT_FALSE(Has(lines, "    Без использования инд. файла"_w));
}

// A table without an index is told so by its folder's listing; an index
// written into the folder afterwards is found (the folder listed again).
TEST_F(TariffSearch, IndexWrittenAfterTheFolderWasListedIsFound) {
  Tariff("TARIF.DBF", "row 8471 | 8471 | Machines | P1\n");
  const std::string other = Tariff("OTHER.DBF",
                                   "row 8471 | 8471 | Machines | P1\n"
                                   "row 8517 | 8517 | Phones | P1\n");
  std::string before = Log();
  // This search finds no index for TARIF.DBF and leaves the folder listed, before the index of the
  // other table exists.
  EXPECT_EQ(Search("TARIF.DBF", "8471300000"), 2);
  EXPECT_TRUE(Has(Log().substr(before.size()), "    Без использования инд. файла"_w));
  ASSERT_TRUE(
      ferian::testing::WriteInxFile(dir.File("ref/other.inx"), {{8517000000, 8517999999, 2}}, other, 0));
  before = Log();
  // Row 1 would match in a pass over the rows and give 2. The outcome is 0 because the new index
  // lists row 2 only.
  EXPECT_EQ(Search("OTHER.DBF", "8471300000"), 0);
  const std::string lines = Log().substr(before.size());
  EXPECT_TRUE(Has(lines, "    С использованием инд. файла "_w + dir.File("ref/other.inx")));
}

}  // namespace
