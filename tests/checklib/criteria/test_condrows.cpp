// A criterion's condition as the editor's rows and back.
#include "checklib/criteria/condrows.h"

#include <gtest/gtest.h>

#include "checklib/criteria/usercond.h"
#include "core/text/text.h"
#include "core/zorvel/errcatalog.h"

using namespace ferian;

namespace {

const std::string& Op(int index) { return UserErrOperatorCaptions()[static_cast<std::size_t>(index)]; }
const std::string& And() { return CondJoinCaptions()[0]; }
const std::string& Or() { return CondJoinCaptions()[1]; }

}  // namespace

TEST(CondRows, EveryOperationRoundTrips) {
  const auto& captions = UserErrOperatorCaptions();
  ASSERT_EQ(captions.size(), 20u);
  for (int i = 0; i < 20; ++i) {
    const std::string keyword = ExtractBracketArg(Op(i));
    const bool value = CondOperationHasValue(i);
    EXPECT_EQ(value, i < 6 || i > 9) << i;
    const std::string text = "DBR.G011 " + keyword + (value ? " 10,20" : "");
    const std::vector<TCondRow> rows = ConditionRows(text);
    ASSERT_EQ(rows.size(), 1u) << text;
    EXPECT_EQ(rows[0], (TCondRow{"DBR.G011", Op(i), value ? "10,20" : "", ""})) << text;
    EXPECT_EQ(BuildCondition(rows), text);
  }
}

TEST(CondRows, ConditionsRoundTripAsTheEditorShowsThem) {
  struct Case {
    const char* text;
    std::vector<TCondRow> rows;
  };
  const Case cases[] = {
      // An INLIST with a comma list joined by OR to a comparison.
      {"DBR.G011 INLIST ИМ,ЭК OR DBR.G012 = 40"_w,
       {{"DBR.G011", Op(10), "ИМ,ЭК"_w, Or()}, {"DBR.G012", Op(0), "40", ""}}},
      // Both joins, a value-less operation in the middle (its blank and the join's).
      {"G33 NOTMASK 87* AND G31 EMPTY  OR G46 >= 1000"_w,
       {{"G33", Op(19), "87*", And()}, {"G31", Op(6), "", Or()}, {"G46", Op(2), "1000", ""}}},
      // A value ending in the letters OR and AND is kept whole.
      {"DBRTOVAR.G31_MARK = MOTOR AND DBRTOVAR.G31_FIRM <> BRAND"_w,
       {{"DBRTOVAR.G31_MARK", Op(0), "MOTOR", And()}, {"DBRTOVAR.G31_FIRM", Op(5), "BRAND", ""}}},
      // A field compared with a field; NOTINREF tried before INREF.
      {"DBR.G221 NOTINREF Currency.dbf.Vnm OR DBR.G221 <> DBR.G222",
       {{"DBR.G221", Op(15), "Currency.dbf.Vnm", Or()}, {"DBR.G221", Op(5), "DBR.G222", ""}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConditionRows(c.text), c.rows) << c.text;
    EXPECT_EQ(BuildCondition(c.rows), c.text) << c.text;
  }
  EXPECT_EQ(ConditionRows(""), (std::vector<TCondRow>{TCondRow{}}));
}

TEST(CondRows, BuildingSkipsEmptyRowsAndTheirJoins) {
  // Lower-case joins are read; rows without field or operation add nothing.
  EXPECT_EQ(ConditionRows("A = 1 or B FULL"), (std::vector<TCondRow>{{"A", Op(0), "1", Or()}, {"B", Op(7), "", ""}}));
  EXPECT_EQ(BuildCondition({{"A", Op(0), "1", And()}, {"", "", "", Or()}, {"B", Op(7), "", ""}}), "A = 1 AND B FULL");
  EXPECT_EQ(BuildCondition({{"A", Op(0), "1", Or()}, {"", "", "", ""}}), "A = 1");
  EXPECT_EQ(BuildCondition({{"A", Op(0), "", ""}}), "A =");   // an empty value is a blank
  EXPECT_EQ(BuildCondition({{"A", "", "1", ""}, {"", Op(0), "1", ""}}), "");
  // Only the capital joins the editor writes are taken off the end.
  EXPECT_EQ(BuildCondition({{"A", Op(0), "either or", ""}}), "A = either or");
  EXPECT_EQ(BuildCondition({{"A", Op(0), "1", And()}, {"B", Op(0), "and", ""}}), "A = 1 AND B = and");
}

TEST(CondRows, AddingAndDeletingRows) {
  std::vector<TCondRow> rows = {{"A", Op(0), "1", ""}};
  EXPECT_EQ(AddCondRow(rows), 1);
  EXPECT_EQ(rows[0].Join, And());
  EXPECT_EQ(rows[1], TCondRow{});
  rows[1] = {"B", Op(7), "", ""};
  AddCondRow(rows);
  DeleteCondRow(rows, 2);
  EXPECT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[1].Join, "");
  DeleteCondRow(rows, 0);
  EXPECT_EQ(rows, (std::vector<TCondRow>{{"B", Op(7), "", ""}}));
  DeleteCondRow(rows, 0);  // the only row is cleared
  EXPECT_EQ(rows, (std::vector<TCondRow>{TCondRow{}}));
}

TEST(CondRows, OkChecksItsInputInOrder) {
  TUserError err{"DBR", "G011", "Старое"_w, 1, "G011 FULL", true};
  TUserErrorInput input = UserErrorInput(err);
  EXPECT_EQ(input.Field, "DBR.G011");
  EXPECT_EQ(input.Rows, (std::vector<TCondRow>{{"G011", Op(7), "", ""}}));
  struct Case {
    std::string message, field;
    std::vector<TCondRow> rows;
    std::string error;
  } cases[] = {
      {"", "DBR.G011", input.Rows, "Не указан текст сообщения"_w},
      {"Страна|код"_w, "DBR.G011", input.Rows, "Текст сообщения не может содержать символ \"|\""_w},
      {"Текст"_w, "", input.Rows, "Не указано проверяемое поле"_w},
      {"Текст"_w, "DBR.G011", {TCondRow{}, TCondRow{}}, "Не задано условие"_w},
  };
  for (const Case& c : cases) {
    TUserErrorInput bad = input;
    bad.Message = c.message;
    bad.Field = c.field;
    bad.Rows = c.rows;
    EXPECT_EQ(StoreUserErrorInput(bad, err), c.error);
    EXPECT_EQ(err.Message, "Старое"_w);  // unchanged
  }
  input.Message = "Новое"_w;
  input.Field = "DBRTOVAR.G33";
  input.Level = 4;
  input.Enabled = false;
  input.Rows = {{"DBRTOVAR.G33", Op(18), "8703*", ""}};
  EXPECT_EQ(StoreUserErrorInput(input, err), "");
  EXPECT_EQ(err.Table, "DBRTOVAR");
  EXPECT_EQ(err.Field, "G33");
  EXPECT_EQ(err.Message, "Новое"_w);
  EXPECT_EQ(err.Level, 4);
  EXPECT_FALSE(err.Enabled);
  EXPECT_EQ(err.Condition, "DBRTOVAR.G33 MASK 8703*");
}
