/*
 * Tests how ChooseRegimeGTD picks a procedure for a goods declaration. Each test appends
 * procedures to the fixture's list and calls Choose, which reopens the declaration, sets its date
 * and runs the selection with a callback that records each condition and answers from a given set.
 * The tests then read the chosen key, the conditions asked, the messages shown or the log written
 * since the mark.
 */
#include <gtest/gtest.h>

#include <set>

#include "checks/goods/frame/frame.h"
#include "core/startup/settings.h"
#include "tests/checks/goods/goods_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

// Procedures whose conditions are named by the test: a condition holds when
// it is in the set.
class RegimeTest : public GoodsFixture {
 protected:
  void Choose(std::set<std::string> holding, std::string_view declDate = "20.01.2026") {
    Open();
    doc.Tables->MainTable()->SetFieldText("G072", declDate);
    asked.clear();
    MarkLog();
    ChooseRegimeGTD(rt, unit, [&, holding](TRuntime&, TGtdUnit&, const std::string& condition) {
      asked.push_back(condition);
      return holding.count(condition) > 0;
    });
  }
  std::string Chosen() const { return unit.ChosenRegime ? unit.ChosenRegime->Key : "none"; }

  std::vector<std::string> asked;
};

}  // namespace

TEST_F(RegimeTest, TheLaterOfTwoHoldingProceduresWins) {
  AddRegime("A", "QV_A", "1_1=IM");
  AddRegime("B", "QV_B", "1_2=40");
  Choose({"1_1=IM", "1_2=40"});
  EXPECT_EQ(Chosen(), "QV_B");
  // The list is tried from its end and the search stops at the first match, so A's condition is
  // never evaluated.
  EXPECT_EQ(asked, std::vector<std::string>{"1_2=40"});
}

TEST_F(RegimeTest, CommasJoinTermsAsAnd) {
  AddRegime("A", "QV_A", "11_1=RU,1_2=40|1_1=EK");
  // The callback gets the whole expression as one string, with the comma already turned into "&",
  // so the set must hold that exact text.
  Choose({"11_1=RU&1_2=40|1_1=EK"});
  EXPECT_EQ(Chosen(), "QV_A");
}

TEST_F(RegimeTest, ProcedureOf2017OnlyUpToTheEndOf2017) {
  struct Case {
    const char* date;
    const char* chosen;
  } cases[] = {{"31.12.2017", "QV_A17"}, {"01.01.2018", "QV_B"}, {"15.06.2016", "QV_A17"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    // Keeps only the fixture's first procedure, dropping what the previous case added.
    kind.Regimes.resize(1);
    AddRegime("B", "QV_B", "X");
    // Added last, so tried first: on 01.01.2018 its condition X still holds, yet the date rules it
    // out and B wins.
    AddRegime("A", "QV_A17", "X");
    Choose({"X"}, c.date);
    EXPECT_EQ(Chosen(), c.chosen);
  }
}

TEST_F(RegimeTest, NoProcedureFitsEndsOnTheFirstWithoutMessage) {
  AddRegime("A", "QV_A", "1_1=IM");
  Choose({});
  EXPECT_EQ(Chosen(), "QV_");
  EXPECT_TRUE(static_cast<THeadlessMessages&>(*rt.messages).Shown().empty());
  EXPECT_EQ(unit.CheckedBoxes.Items().size(), kind.Boxes.size());
}

TEST_F(RegimeTest, FirstProcedureRefusedToo) {
  kind.Regimes.front().Types = "1_1=EK";
  AddRegime("A", "QV_A", "1_1=IM");
  Choose({});
  // The first procedure stays chosen even though its own condition fails; only the message and log
  // line tell this from a normal fallback.
  EXPECT_EQ(Chosen(), "QV_");
  const auto& shown = static_cast<THeadlessMessages&>(*rt.messages).Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::string("Неизвестный таможенный режим ДТ"_w));
  EXPECT_NE(NewLog().find("Неизвестный таможенный режим ДТ"_w), std::string::npos);
}

TEST_F(RegimeTest, LogLines) {
  AddRegime("Выпуск"_w, "QV_ИМ40"_w, "1_1=IM");
  kind.Regimes.back().Boxes = "1,2";
  Choose({"1_1=IM"});
  const std::string now = LogNowText(rt);
  const std::string blanks(15, ' ');
  EXPECT_EQ(NewLog(), "\r\nВыбор режима ДТ\r\nСтарт "_w + now + "\r\nВыбран режим : Выпуск\r\n"_w + blanks +
                          "QV_ИМ40\r\n"_w + blanks + "1,2\r\nСтоп "_w + now + "\r\n");
}
