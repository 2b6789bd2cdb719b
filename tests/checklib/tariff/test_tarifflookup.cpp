// Tariff measure lookups: the decision among a code row's answers (the
// declaration program's marks, remembered answers, the user's choice, the
// companion program), the ST_ACC.DBF power rule, IgnoreOrder of ST_IMP.DBF,
// the memo form, the field values of the special tables and the missing table.
#include <gtest/gtest.h>

#include "checklib/declaration/gtdmarks.h"
#include "checklib/tariff/tarifflookup.h"
#include "core/dbf/dbf.h"
#include "core/refs/refs.h"
#include "core/text/w1251.h"
#include "tests/checklib/tariff_fixture.h"

using namespace ferian;
using ferian::testing::TariffFixture;
using ferian::testing::U8;

namespace {

class TariffLookup : public TariffFixture {
 protected:
  void SetUp() override {
    Declaration();
    Tariff("LICENZ.DBF", U8(u8"row * | 1001 | Постановление один | L1\n"
                            u8"row * | 1002 | Постановление два | L2\n"
                            u8"row 8471300000 | 8471300000 | Нужна ли лицензия? | L1 | | | | | MSGQ\n"
                            u8"row - | * | Требуется | L1 | | | | | MSGY\n"
                            u8"row - | - | Не требуется | L2 | | | | | MSGN\n"));
  }

  // CheckGTD.$$$ of the declaration "KEY1" with one marks line per goods item.
  void Marks(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& record : std::vector<std::string>{"KEY1"}) {
      bytes += static_cast<char>(record.size());
      bytes += record;
    }
    for (const std::string& line : lines) {
      bytes += static_cast<char>(line.size());
      bytes += line;
    }
    dir.Write("docs/CheckGTD.$$$", bytes);
    LoadCheckGtdMarks(rt, "KEY1");
  }

  std::uint8_t Lookup(std::string_view table, const TGtdTovar& goods) {
    return IsGoodsInRef(rt, table, goods, "20.01.2026", order, kTariffModeNormal);
  }

  TOrderPtr order;
};

TEST_F(TariffLookup, DecisionAmongTwoAnswers) {
  struct TCase {
    const char* name;
    int askId;
    bool useZrvAsk;
    bool sibling;
    const char* marks;
    int line;  // the grid line the user chooses
    std::uint8_t outcome;
    std::int32_t chosenRow;
    int asked;
    const char* act;
  };
  const TCase cases[] = {
      {"no question, nothing recorded", 0, false, false, "", 1, 1, 5, 0, "1002"},
      {"recorded yes", 0, true, false, "\\LICENZ=1", 0, 2, 4, 0, "1001"},
      {"recorded no", 0, true, false, "\\LICENZ=2", 0, 0, 5, 0, "1002"},
      {"recorded mark names no answer", 0, true, false, "\\LICENZ=7", 0, 1, 5, 0, "1002"},
      {"marks not used", 0, false, false, "\\LICENZ=1", 0, 1, 5, 0, "1002"},
      {"companion program: never definitive", 0, true, true, "\\LICENZ=1", 1, 1, 5, 0, "1002"},
      {"user says yes", 1, true, false, "", 1, 2, 4, 1, "1001"},
      {"user says no", 1, true, false, "", 2, 0, 5, 1, "1002"},
      {"user chooses nothing", 1, true, false, "", 0, 1, 5, 1, "1002"},
      {"companion program: nobody asked", 1, true, true, "", 1, 1, 5, 0, "1002"},
  };
  for (const TCase& c : cases) {
    rt.ResetStates();
    rt.settings.RefAskId = c.askId;
    rt.settings.UseZrvAsk = c.useZrvAsk;
    rt.settings.RefAskOnce = false;
    rt.SiblingPresent = c.sibling;
    Marks({c.marks});
    fake->Line = c.line;
    fake->Asked = 0;
    EXPECT_EQ(Lookup("LICENZ.DBF", Goods(1, "8471300000")), c.outcome) << c.name;
    EXPECT_EQ(Info().ChosenRow, c.chosenRow) << c.name;
    EXPECT_EQ(Info().FirstRow, 3) << c.name;
    EXPECT_EQ(Info().MsgText, c.chosenRow == 4 ? "MSGY" : "MSGN") << c.name;
    EXPECT_EQ(Info().Outcome, c.outcome) << c.name;
    EXPECT_EQ(Info().AnswerChosen, c.outcome != 1) << c.name;
    EXPECT_EQ(fake->Asked, c.asked) << c.name;
    ASSERT_TRUE(order != nullptr) << c.name;
    EXPECT_EQ(order->Code, c.act) << c.name;
  }
}

// The act of an answer is the one its own table's list names for the mark,
// lookup after lookup, when tables with the same marks take turns.
TEST_F(TariffLookup, ActOfTheSameMarkFollowsTheTable) {
  Tariff("ACTS_A.DBF", U8(u8"row * | 1001 | Акт A | L1\n"
                          u8"row 8471300000 | 8471300000 | Вопрос | L1\n"
                          u8"row - | * | Да | L1\n"));
  Tariff("ACTS_B.DBF", U8(u8"row * | 2000 | Другой акт | L0\n"
                          u8"row * | 2001 | Акт B | L1\n"
                          u8"row 8471300000 | 8471300000 | Вопрос | L1\n"
                          u8"row - | * | Да | L1\n"));
  const struct {
    const char* Table;
    const char* Act;
  } cases[] = {{"ACTS_A.DBF", "1001"}, {"ACTS_B.DBF", "2001"}, {"ACTS_A.DBF", "1001"}, {"ACTS_A.DBF", "1001"},
               {"ACTS_B.DBF", "2001"}};
  for (const auto& c : cases) {
    EXPECT_EQ(Lookup(c.Table, Goods(1, "8471300000")), 2) << c.Table;
    ASSERT_TRUE(order != nullptr) << c.Table;
    EXPECT_EQ(order->Code, c.Act) << c.Table;
  }
}

// A table object read anew from another file (its path changes with its
// content) has the legal-act list and the search of the file now read.
TEST_F(TariffLookup, TableReadAnewHasItsNewFilesActs) {
  const std::string pathA = Tariff("READ_A.DBF", U8(u8"row * | 1001 | Акт A | L1\n"
                                                    u8"row 8471300000 | 8471300000 | Вопрос | L1\n"
                                                    u8"row - | * | Да | L1\n"));
  const std::string pathB = Tariff("READ_B.DBF", U8(u8"row * | 2001 | Акт B | L1\n"
                                                    u8"row 8471000000 | 8471999999 | Вопрос | L1\n"
                                                    u8"row - | * | Да | L1\n"));
  TDBFFile table(rt);
  const TGtdTovar goods = Goods(1, "8471300000");
  const struct {
    const std::string* Path;
    const char* Act;
  } cases[] = {{&pathA, "1001"}, {&pathA, "1001"}, {&pathB, "2001"}, {&pathB, "2001"}, {&pathA, "1001"}};
  for (const auto& c : cases) {
    if (table.FileName() != *c.Path) {
      ASSERT_TRUE(table.OpenTable(*c.Path, false)) << *c.Path;
    }
    SetCurrentTariffTable(rt, &table);
    LoadTarifOrders(rt);
    const TTariffQuery query = TariffQueryOf(rt, goods, "20.01.2026", 1);
    std::vector<std::int32_t> codeRows;
    std::vector<std::int32_t> chosenRows;
    EXPECT_EQ(SearchTariffTable(rt, query, order, codeRows, chosenRows), 2) << *c.Path;
    ASSERT_TRUE(order != nullptr) << *c.Path;
    EXPECT_EQ(order->Code, c.Act) << *c.Path;
  }
}

// The link is the act of the last code row that decided one (none when
// that row's answer names no act), and the caller's own copy: changing it
// changes neither the table's act nor the next lookup's link.
TEST_F(TariffLookup, LinkIsTheLastDecidingRowsActInTheCallersOwnCopy) {
  // Rows are evaluated from the last up: the lower row answers "no" with
  // act L1, the upper one "yes" with a mark that names no act.
  Tariff("LINKS_A.DBF", U8(u8"row * | 1001 | Акт | L1\n"
                           u8"row 8471300000 | 8471300000 | Вопрос | L9\n"
                           u8"row - | * | Да | L9\n"
                           u8"row 8471000000 | 8471999999 | Вопрос | L1\n"
                           u8"row - | - | Нет | L1\n"));
  // The same the other way round: the upper row's act stands.
  Tariff("LINKS_B.DBF", U8(u8"row * | 1001 | Акт | L1\n"
                           u8"row 8471300000 | 8471300000 | Вопрос | L1\n"
                           u8"row - | * | Да | L1\n"
                           u8"row 8471000000 | 8471999999 | Вопрос | L9\n"
                           u8"row - | - | Нет | L9\n"));
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(Lookup("LINKS_A.DBF", Goods(1, "8471300000")), 2);
    EXPECT_EQ(order, nullptr);
    EXPECT_FALSE(Info().ActLinked);
    EXPECT_EQ(Lookup("LINKS_B.DBF", Goods(1, "8471300000")), 2);
    ASSERT_NE(order, nullptr);
    EXPECT_EQ(order->Code, "1001");
    EXPECT_TRUE(Info().ActLinked);
    order->Code = "changed";
    order->Title.clear();
    TOrderPtr kept = std::move(order);
    EXPECT_EQ(Lookup("LINKS_B.DBF", Goods(2, "8471300000")), 2);
    ASSERT_NE(order, nullptr);
    EXPECT_NE(order.get(), kept.get());
    EXPECT_EQ(order->Code, "1001");
    EXPECT_EQ(order->Title, "Акт"_w);
  }
}

TEST_F(TariffLookup, QuestionShowsTheGoodsAndEveryAnswer) {
  rt.settings.RefAskId = 1;
  fake->Line = 1;
  Lookup("LICENZ.DBF", Goods(3, "8471300000", "Ноутбуки"_w));
  ASSERT_EQ(fake->Asked, 1);
  EXPECT_EQ(fake->Last.GoodsLine, "Товар №3 Код товара: 8471300000"_w);
  EXPECT_EQ(fake->Last.GoodsDescription, "Ноутбуки"_w);
  EXPECT_EQ(fake->Last.Title, "Нужна ли лицензия?"_w);
  EXPECT_EQ(fake->Last.OrderMark, "L1");
  EXPECT_FALSE(fake->Last.MemoForm);
  ASSERT_EQ(fake->LastAnswers.size(), 2u);
  EXPECT_EQ(fake->LastAnswers[0].Text, "Требуется"_w);
  EXPECT_EQ(fake->LastAnswers[0].Numbers, ",1");
  EXPECT_EQ(fake->LastAnswers[1].MaxCode, "-");
  EXPECT_EQ(fake->LastAnswers[1].Offset, 2);
  EXPECT_NE(fake->Last.Orders, nullptr);
}

// A chooser that looks up another table while the question is open.
class TNestingChooser : public IRefRowChooser {
 public:
  explicit TNestingChooser(TRuntime& rt) : rt_(rt) {}
  int ChooseAnswerRow(const TRefRowQuestion&) override {
    TGtdTovar goods;
    goods.GoodsNo = 7;
    goods.TnvedCode = "8471300000";
    TOrderPtr order;
    InnerOutcome = IsGoodsInRef(rt_, "OTHER.DBF", goods, "20.01.2026", order, kTariffModeNormal);
    InnerAct = order ? order->Code : std::string();
    return Line;
  }
  int Line = 1;
  std::uint8_t InnerOutcome = 0;
  std::string InnerAct;

 private:
  TRuntime& rt_;
};

// A lookup run inside the question of another keeps the outer lookup's
// answer: its table, act, rows and lookup state.
TEST_F(TariffLookup, LookupInsideTheQuestionKeepsTheOuterAnswer) {
  Tariff("OTHER.DBF", U8(u8"row * | 2001 | Другой акт | O1\n"
                         u8"row 8471 | 8471 | Другая | O1 | | | | | MSGO\n"));
  rt.settings.RefAskId = 1;
  rt.settings.RefAskOnce = false;
  for (const int line : {1, 2}) {
    fake->Line = line;
    const std::uint8_t plain = Lookup("LICENZ.DBF", Goods(1, "8471300000"));
    ASSERT_NE(order, nullptr);
    const std::string plainAct = order->Code;
    const TRefInfo plainInfo = Info();

    auto chooser = std::make_unique<TNestingChooser>(rt);
    TNestingChooser* nesting = chooser.get();
    nesting->Line = line;
    std::unique_ptr<IRefRowChooser> kept = std::move(rt.refChooser);
    rt.refChooser = std::move(chooser);
    const std::uint8_t nested = Lookup("LICENZ.DBF", Goods(1, "8471300000"));
    EXPECT_EQ(nesting->InnerOutcome, 2);
    EXPECT_EQ(nesting->InnerAct, "2001");
    rt.refChooser = std::move(kept);
    EXPECT_EQ(nested, plain) << line;
    ASSERT_NE(order, nullptr) << line;
    EXPECT_EQ(order->Code, plainAct) << line;
    EXPECT_EQ(Info().RefName, plainInfo.RefName) << line;
    EXPECT_EQ(Info().FirstRow, plainInfo.FirstRow) << line;
    EXPECT_EQ(Info().ChosenRow, plainInfo.ChosenRow) << line;
    EXPECT_EQ(Info().MsgText, plainInfo.MsgText) << line;
    EXPECT_EQ(Info().Outcome, plainInfo.Outcome) << line;
    EXPECT_EQ(Info().AnswerChosen, plainInfo.AnswerChosen) << line;
    EXPECT_EQ(Info().ActLinked, plainInfo.ActLinked) << line;
    // The next lookup of the outer table answers as before.
    EXPECT_EQ(Lookup("LICENZ.DBF", Goods(2, "8471300000")), plain) << line;
  }
}

TEST_F(TariffLookup, OneQuestionForTwoGoodsWithRefAskOnce) {
  rt.settings.RefAskId = 1;
  rt.settings.RefAskOnce = true;
  fake->Line = 2;
  EXPECT_EQ(Lookup("LICENZ.DBF", Goods(1, "8471300000")), 0);
  EXPECT_EQ(Lookup("LICENZ.DBF", Goods(2, "8471300000")), 0);
  EXPECT_EQ(fake->Asked, 1);
  EXPECT_EQ(GetRememberedAnswer(rt, "LICENZ.DBF", 3), 2);
  // Without RefAskOnce every goods item is asked.
  rt.settings.RefAskOnce = false;
  EXPECT_EQ(Lookup("LICENZ.DBF", Goods(3, "8471300000")), 0);
  EXPECT_EQ(fake->Asked, 2);
  // Remembered answers serve runs without questions too, never with the companion program.
  rt.settings.RefAskId = 0;
  rt.settings.RefAskOnce = true;
  EXPECT_EQ(Lookup("LICENZ.DBF", Goods(4, "8471300000")), 0);
  rt.SiblingPresent = true;
  EXPECT_EQ(Lookup("LICENZ.DBF", Goods(5, "8471300000")), 1);
}

TEST_F(TariffLookup, RecordedMarksByOccurrence) {
  // Two code rows answer for one goods item: the first evaluated reads the
  // first mark, the second the mark of occurrence 2.
  Tariff("TWICE.DBF", "row 8471300000 | 8471300000 | Q1 | A1\n"
                      "row - | * | Yes\n"
                      "row - | - | No\n"
                      "row 8471000000 | 8471999999 | Q2 | A2\n"
                      "row - | * | Yes\n"
                      "row - | - | No\n");
  Marks({"\\TWICE=2\\2TWICE=1"});
  TGtdTovar goods = Goods(1, "8471300000");
  EXPECT_EQ(IsGoodsInRef(rt, "TWICE.DBF", goods, "20.01.2026", order, 2), 2);
  EXPECT_EQ(Info().FirstRow, 1);
  EXPECT_EQ(Info().ChosenRow, 2);
}

// A recorded rate mark names the answer whose tax code, rate and preference
// it writes; its words are read as recorded, the row's values in capitals.
TEST_F(TariffLookup, RecordedRateMarks) {
  Tariff("DUTY.DBF", U8(u8"row * | 1001 | Act | D1\n"
                        u8"row 8471300000 | 8471300000 | Duty | D1 | | | | | | | 2010\n"
                        u8"row - | * | Ten | D1 | | | | | | | 2010 | 10%\n"
                        u8"row - | * | Five | D1 | | | | | | | 2010 | 5 ЕВРО/КГ | | | | | ОО\n"),
         "field TaxCode C 4\nfield Stavka1 C 20\nfield Stavka2 C 20\nfield Prim C 1\nfield Base C 1\n"
         "field BasePrice C 10\nfield Pref C 2\n");
  struct TCase {
    const char8_t* marks;
    std::uint8_t outcome;
    std::int32_t chosenRow;
  };
  const TCase cases[] = {
      {u8"\\!DUTY=5 ЕВРО/КГ,КОД 2010,ПРЕФ. ОО", 2, 4},
      {u8"\\!DUTY=5 ЕВРО/КГ,код 2010,преф. оо", 1, 3},
      {u8"\\!DUTY=5 евро/кг,КОД 2010,ПРЕФ. ОО", 1, 3},
  };
  for (const TCase& c : cases) {
    rt.ResetStates();
    rt.settings.RefAskId = 0;
    rt.settings.UseZrvAsk = true;
    rt.settings.RefAskOnce = false;
    Marks({Utf8ToWin1251(U8(c.marks))});
    EXPECT_EQ(Lookup("DUTY.DBF", Goods(1, "8471300000")), c.outcome) << U8(c.marks);
    EXPECT_EQ(Info().ChosenRow, c.chosenRow) << U8(c.marks);
  }
}

TEST_F(TariffLookup, MemoFormAnswersYesOrNo) {
  const std::string fields = "field MinCode C 12\nfield MaxCode C 12\nfield Name2 C 60\n"
                             "field Order C 20\nfield Ref C 30\nfield MSG C 10\n";
  std::string bytes, error;
  ASSERT_TRUE(BuildDbfFromText(fields + "row * | 2001 | Act | S1\n"
                                        "row 8517130000 | 8517130000 | Phones | S1 | 1,+\n"
                                        "row | | | | 2\n",
                               bytes, error))
      << error;
  dir.Write("ref/SOOTV_M.DBF", bytes);
  dir.Write("ref/SOOTV_M.mem", "[S1;1]First\r\n[S1;2]Second\r\n");
  struct TCase {
    const char* marks;
    std::uint8_t outcome;
  };
  for (const TCase c : {TCase{"\\!SOOTV_M=-", 0}, TCase{"\\!SOOTV_M=+", 2}, TCase{"", 1}}) {
    rt.ResetStates();
    Marks({c.marks});
    EXPECT_EQ(Lookup("SOOTV_M.DBF", Goods(1, "8517130000")), c.outcome) << c.marks;
    EXPECT_EQ(Info().ChosenRow, 2) << c.marks;  // the code row itself
  }
  rt.settings.RefAskId = 1;
  fake->Line = 1;
  EXPECT_EQ(Lookup("SOOTV_M.DBF", Goods(1, "8517130000")), 2);
  EXPECT_TRUE(fake->Last.MemoForm);
  EXPECT_EQ(fake->Last.Ref, "1,2");
  ASSERT_EQ(fake->LastAnswers.size(), 2u);
  EXPECT_EQ(fake->LastAnswers[0].Text, "Да, документ требуется"_w);
  EXPECT_EQ(fake->LastAnswers[1].Text, "Нет, документ не требуется"_w);
}

TEST_F(TariffLookup, PowerRuleOfExciseRates) {
  Tariff("ST_ACC.DBF", U8(u8"row 8703000000 | 8703999999 | Легковые | A1\n"
                          u8"row - | * | Мощностью ДО 90 ЛС | A1\n"
                          u8"row - | * | Мощностью СВЫШЕ 90 ЛС | A2\n"
                          u8"row 8711000000 | 8711999999 | Мотоциклы | A1\n"
                          u8"row - | * | Свыше 50 кВт | A1\n"
                          u8"row - | * | Прочие | A2\n"));
  struct TCase {
    const char* code;
    const char* description;
    double power;
    const char* unit;
    std::uint8_t outcome;
    std::int32_t chosenRow;
  };
  const TCase cases[] = {
      {"8703239000", "Автомобиль ЛЕГКОВОЙ"_w, 150, "251", 2, 2},  // 90 < 150
      {"8703239000", "Автомобиль легковой"_w, 60, "251", 2, 2},   // up to 90, 90 > 60
      {"8703239000", "Автобус"_w, 150, "251", 1, 1},             // not a car
      {"8703239000", "Автомобиль легковой"_w, 150, "214", 1, 1},  // no answer in kW
      {"8703239000", "Автомобиль легковой"_w, 0, "251", 1, 1},    // no power
      {"8711400000", "Мотоцикл"_w, 70, "214", 2, 5},
  };
  for (const TCase& c : cases) {
    TGtdTovar goods = Goods(1, c.code, c.description);
    goods.AddQty = c.power;
    goods.AddUnit = c.unit;
    EXPECT_EQ(Lookup("ST_ACC.DBF", goods), c.outcome) << c.code << " " << c.power;
    if (c.outcome == 2) {
      EXPECT_EQ(Info().ChosenRow, c.chosenRow) << c.code << " " << c.power;
    }
  }
  // The second pair when the first has no power.
  TGtdTovar goods = Goods(1, "8703239000", "Легковой"_w);
  goods.AddQty = 5;
  goods.AddUnit = "796";
  goods.Qty2 = 150;
  goods.Unit2 = "251";
  EXPECT_EQ(Lookup("ST_ACC.DBF", goods), 2);
}

TEST_F(TariffLookup, IgnoredOrdersOfImportTable) {
  Tariff("ST_IMP.DBF", "row * | 1001 | Act | I1\n"
                       "row * | 1002 | Act two | I2\n"
                       "row 8471000000 | 8471999999 | Q | I1\n"
                       "row - | * | Yes | I1\n"
                       "row - | - | No | I2\n"
                       "row 8517000000 | 8517999999 | Q | I1\n"
                       "row - | * | Yes | I1\n");
  EXPECT_EQ(Lookup("ST_IMP.DBF", Goods(1, "8471300000")), 1);
  rt.GTDSetup.IgnoreOrder = "I2";
  // The "no" answer is disabled: the one enabled answer decides.
  EXPECT_EQ(Lookup("ST_IMP.DBF", Goods(1, "8471300000")), 2);
  EXPECT_EQ(Info().ChosenRow, 4);
  EXPECT_EQ(Lookup("ST_IMP.DBF", Goods(1, "8517130000")), 2);
  rt.GTDSetup.IgnoreOrder = "I1";
  // A single answer whose act is set aside answers no.
  EXPECT_EQ(Lookup("ST_IMP.DBF", Goods(1, "8517130000")), 0);
  // Other tables keep the answers of those marks.
  Tariff("ST_OTH.DBF", "row * | 1001 | Act | I1\nrow 8517 | 8517 | Q | I1\nrow - | * | Yes | I1\n");
  EXPECT_EQ(Lookup("ST_OTH.DBF", Goods(1, "8517130000")), 2);
}

TEST_F(TariffLookup, AnswerRowsOfExtraOsvInheritTheirUpperCode) {
  // Without the setting, an answer row with an empty MaxCode continues the
  // answer above; with it, it repeats that answer's upper code as a new one.
  Tariff("OSV_TR.DBF", "row 8471 | 8471 | Q | O1\n"
                       "row - | - | No\n"
                       "row -A | | Also no\n");
  rt.settings.RefAskId = 1;
  fake->Line = 1;
  EXPECT_EQ(Lookup("OSV_TR.DBF", Goods(1, "8471300000")), 0);  // a single answer: no
  EXPECT_EQ(fake->Asked, 0);
  rt.GTDSetup.ExtraOsv_nds = "OSV_TR";  // a bare name, as the VAT tables are written
  FreeReferences(rt);
  EXPECT_EQ(Lookup("OSV_TR.DBF", Goods(1, "8471300000")), 0);
  EXPECT_EQ(fake->Asked, 1);
  ASSERT_EQ(fake->LastAnswers.size(), 2u);
  EXPECT_EQ(fake->LastAnswers[1].MaxCode, "-");
}

TEST_F(TariffLookup, CodeLookupNeverAsks) {
  rt.settings.RefAskId = 1;
  fake->Line = 1;
  TOrderPtr link;
  EXPECT_TRUE(IsCodeInRef(rt, "LICENZ.DBF", "84713", "20.01.2026", link, TOrderResult::Keep, 1));
  EXPECT_EQ(fake->Asked, 0);
  EXPECT_EQ(rt.settings.RefAskId, 1);
  EXPECT_NE(link, nullptr);
  EXPECT_TRUE(IsCodeInRef(rt, "LICENZ.DBF", "8471300000", "20.01.2026", link, TOrderResult::Free, 1));
  EXPECT_EQ(link, nullptr);
  EXPECT_FALSE(IsCodeInRef(rt, "LICENZ.DBF", "8517", "20.01.2026", link, TOrderResult::Free, 1));
  EXPECT_FALSE(IsCodeInRef(rt, "NOSUCH.DBF", "8517", "20.01.2026", link, TOrderResult::Free, 1));
  EXPECT_EQ(rt.settings.RefAskId, 1);
}

// A link that is freed is never handed out, but the lookup reads the same:
// outcome, rows, message and whether the table's act list gave the link.
TEST_F(TariffLookup, FreedCodeLinkLeavesTheSameLookupState) {
  for (const char* code : {"84713", "8471300000", "8517", "0101"}) {
    TOrderPtr kept;
    const bool keptFound = IsCodeInRef(rt, "LICENZ.DBF", code, "20.01.2026", kept, TOrderResult::Keep, 1);
    const TRefInfo keptInfo = Info();
    TOrderPtr freed = std::make_unique<TOrder>();
    const bool freedFound = IsCodeInRef(rt, "LICENZ.DBF", code, "20.01.2026", freed, TOrderResult::Free, 1);
    EXPECT_EQ(freed, nullptr) << code;
    EXPECT_EQ(freedFound, keptFound) << code;
    EXPECT_EQ(Info().ActLinked, kept != nullptr) << code;
    EXPECT_EQ(Info().ActLinked, keptInfo.ActLinked) << code;
    EXPECT_EQ(Info().RowFound, keptInfo.RowFound) << code;
    EXPECT_EQ(Info().FirstRow, keptInfo.FirstRow) << code;
    EXPECT_EQ(Info().ChosenRow, keptInfo.ChosenRow) << code;
    EXPECT_EQ(Info().MsgText, keptInfo.MsgText) << code;
    EXPECT_EQ(Info().GroupTitle, keptInfo.GroupTitle) << code;
  }
}

TEST_F(TariffLookup, MissingTableRecords26OnBox33) {
  EXPECT_EQ(Lookup("NOSUCH.DBF", Goods(1, "8471300000")), 0);
  EXPECT_TRUE(Info().RefMissing);
  ASSERT_EQ(doc.Errors.DocErrors().size(), 1u);
  EXPECT_EQ(doc.Errors.DocError(0).Code, 26);
  // The other lookups answer quietly.
  std::string value;
  EXPECT_EQ(GetRefValue(rt, "NOSUCH.DBF", Goods(1, "8471300000"), "20.01.2026", "Name", value,
                        order, 1),
            0);
  EXPECT_TRUE(Info().RefMissing);
  EXPECT_EQ(doc.Errors.DocErrors().size(), 1u);
}

// A code row with one answer row takes that answer whether or not its
// dates and condition hold for the goods item ("-" answers no).
TEST_F(TariffLookup, OneAnswerDecidesWhetherOrNotItHolds) {
  struct TCase {
    const char* name;
    const char8_t* answer;  // the answer row past its lower code
    std::uint8_t outcome;
  };
  const TCase cases[] = {
      {"holds", u8"* | Требуется | L1 | | | | 33_1=8471* | MSGA", 2},
      {"condition fails", u8"* | Требуется | L1 | | | | 33_1=9403* | MSGA", 2},
      {"dates end before", u8"* | Требуется | L1 | | 20000101 | 20101231 | | MSGA", 2},
      {"says no, condition fails", u8"- | Не требуется | L1 | | | | 33_1=9403* | MSGA", 0},
  };
  int tableNo = 0;
  for (const TCase& c : cases) {
    // (A table of its own per case.)
    const std::string table = "ONEANS" + std::to_string(++tableNo) + ".DBF";
    Tariff(table, U8(u8"row * | 1001 | Постановление один | L1\n"
                     u8"row 8471300000 | 8471300000 | Нужна ли лицензия? | L1 | | | | | MSGQ\n") +
                      "row - | " + U8(c.answer) + "\n");
    EXPECT_EQ(Lookup(table, Goods(1, "8471300000")), c.outcome) << c.name;
    EXPECT_EQ(Info().FirstRow, 2) << c.name;
    EXPECT_EQ(Info().ChosenRow, 3) << c.name;
    EXPECT_EQ(Info().MsgText, "MSGA") << c.name;
    ASSERT_TRUE(order != nullptr) << c.name;
    EXPECT_EQ(order->Code, "1001") << c.name;
  }
}

// ST_EXP.DBF: a second row answering yes for the act 23PS1538 answers
// "possibly" only, also when the first row's condition looked up a table of
// its own (REF(...), which names that table in the lookup state).
TEST_F(TariffLookup, ExportRuleKeepsItsTableAfterAConditionsLookup) {
  Tariff("ST_EXP.DBF", U8(u8"row * | 1001 | Постановление | 23PS1538\n"
                          u8"row 8471 | 8471 | Второй | 23PS1538\n"
                          u8"row 847130 | 847130 | Первый | L1 | | | | REF(OTHER,KEY,1,VAL)!=X\n"
                          u8"row - | * | Требуется | L1\n"
                          u8"row - | - | Не требуется | L1\n"));
  EXPECT_EQ(Lookup("ST_EXP.DBF", Goods(1, "8471300000")), 1);
}

TEST_F(TariffLookup, GroupTitleOfTheFirstCodeRow) {
  Tariff("GROUPS.DBF", U8(u8"row | H | Раздел XVI\n"
                          u8"row | H | Группа 84\n"
                          u8"row 8471 | 8471 | Машины | P1\n"));
  EXPECT_EQ(Lookup("GROUPS.DBF", Goods(1, "8471300000")), 2);
  EXPECT_EQ(Info().GroupTitle, "Раздел XVI Группа 84"_w);
}

TEST_F(TariffLookup, FieldValuesOfTheSpecialTables) {
  const std::string extra = "field Inform C 20\nfield Recomm C 20\nfield Place C 20\nfield Unit C 20\n";
  Tariff("GR31_FTS.DBF", "row 8471 | 8471 | Q | | | | | | | | Inf1 | Rec1\n"
                         "row | | | | | | | | | | Inf2 | Rec2\n"
                         "row 8517 | 8517 | Q | | | | | | | | Inf3 | Rec3\n",
         extra);
  Tariff("PLACE_IM.DBF", "row 8471 | 8471 | Q | | | | | | | | | | P1\n"
                         "row | | | | | | | | | | | | P2\n"
                         "row -x | | | | | | | | | | | | P1\n"
                         "row 8517 | 8517 | Q | | | | | | | | | | P3\n",
         extra);
  Tariff("INFO.DBF", "row 8471 | 8471 | Q | | | | | | | | | | A\n"
                     "row - | * | Yes | | | | | | | | | | B\n"
                     "row | | | | | | | | | | | | C\n"
                     "row 8517 | 8517 | Q | | | | | | | | | | D\n",
         extra);
  Tariff("TNVED14.DBF", "row 8471 | 8471 | Q | | | | | | | | | | | 796,112\n"
                        "row - | * | Pieces | | | | | | | | | | | 796\n"
                        "row - | * | Pairs | | | | | | | | | | | 112,715\n",
         extra);
  struct TCase {
    const char* table;
    const char* field;
    const char* current;
    std::uint8_t outcome;
    const char* value;
  };
  const TCase cases[] = {
      {"GR31_FTS.DBF", "Inform+Recomm", "", 2, "Inf1 Inf2|Rec1 Rec2"},
      {"PLACE_IM.DBF", "Place", "", 2, "P1 P2"},
      {"INFO.DBF", "Place", "", 2, "A B C"},
      {"TNVED14.DBF", "Unit", "", 1, "796,112,715"},
      // The current value chooses the answer; its words are already listed.
      {"TNVED14.DBF", "Unit", "112,715", 2, "796,112"},
  };
  for (const TCase& c : cases) {
    std::string value = c.current;
    EXPECT_EQ(GetRefValue(rt, c.table, Goods(1, "8471300000"), "20.01.2026", c.field, value, order, 1),
              c.outcome)
        << c.table;
    EXPECT_EQ(value, c.value) << c.table;
  }
  std::string values = "x";
  EXPECT_EQ(GetAllRefValues(rt, "TNVED14.DBF", Goods(1, "8471300000"), "20.01.2026", "Unit", values,
                            ';', 1),
            1);
  EXPECT_EQ(values, "796,112;112,715");  // words split by the separator only
  EXPECT_TRUE(Has(Log(), "Получены все значения поля Unit из справочника: 796,112;112,715"_w));
}

}  // namespace
