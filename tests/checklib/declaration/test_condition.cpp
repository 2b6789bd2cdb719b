// The condition evaluator over the goods-declaration holders (object mode)
// and over header and goods tables (table mode).
#include "checklib/declaration/condition.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "checklib/declaration/holders.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/text/listmatch.h"
#include "tests/core/refs/refs_fixture.h"

using namespace ferian;
using ferian::testing::RefsFixture;

namespace {

const char8_t* const kCountries =
    u8"field CODE C 3\n"
    u8"field ALFA2 C 2\n"
    u8"field DESCR C 40\n"
    u8"row 156 | CN | РАЗВИВ\n"
    u8"row 276 | DE | EU\n"
    u8"row 643 | RU | ТС ЕЭК СНГ\n";

// Header and goods tables of a document of another kind than GTD.
const char8_t* const kHeader =
    u8"field G011 C 2\n"
    u8"field G0121 C 2\n"
    u8"field G07 C 3\n"
    u8"field G11 C 2\n"
    u8"field G15A C 2\n"
    u8"field G17A C 2\n"
    u8"field G021 C 30\n"
    u8"field G022 C 30\n"
    u8"field G081 C 30\n"
    u8"field G082 C 30\n"
    u8"field G08SM14 C 1\n"
    u8"field G091 C 30\n"
    u8"field G141 C 30\n"
    u8"row ИМ | 40 | ВДТ | DE | CN | | ООО РОМАШКА | | ООО ВАСИЛЕК | см. графу 14 | | ПБОЮЛ | 7701234567\n";
const char8_t* const kGoods =
    u8"field G33 C 10\n"
    u8"field G34 C 2\n"
    u8"field G37 C 7\n"
    u8"row 8703231940 | CN | 4000000\n"
    u8"row | DE | 4000001\n";

struct Case {
  const char* condition;
  bool want;
  std::uint32_t kinds = 0;  // checked when not 0
  std::uint8_t mode = 1;
  bool defaultResult = false;
};

class Condition : public RefsFixture {
 protected:
  void SetUp() override {
    Table("ref/Countrs.dbf", ferian::testing::U8(kCountries));
    rt.GTDSetup.UserDefValues = {"Y=5", "EMPTY="};
    info.Direction = "ИМ"_w;
    info.Procedure = "51";
    info.DeclType = "ВДТ"_w;
    info.FormKind = "ЭД"_w;
    info.DeclDate = "15.03.2024";
    info.TradingCountry.Code = "DE";
    info.TradingCountry.Eu = true;
    info.DispatchCountry.Code = "CN";
    goods.TnvedCode = "8703231940";
    goods.ProcedureCode = "4000001";
    goods.Origin.Code = "CN";
    goods.Origin.Group = 3;
  }

  void Check(const Case& c, const TGtdInfo* header, const TGtdTovar* item) {
    std::uint32_t kinds = 0xFFFFFFFF;
    const bool got = EvaluateCondition(rt, c.condition,
                                       header, item, kinds, TConditionOptions{c.defaultResult, c.mode});
    EXPECT_EQ(got, c.want) << c.condition;
    if (c.kinds != 0) {
      EXPECT_EQ(kinds, c.kinds) << c.condition;
    }
    // The condition parsed once answers as its text, evaluation after evaluation.
    const std::shared_ptr<const TParsedCondition> parsed = ParseCondition(c.condition);
    for (int round = 0; round < 2; ++round) {
      std::uint32_t parsedKinds = 0xFFFFFFFF;
      EXPECT_EQ(EvaluateCondition(rt, *parsed, header, item, parsedKinds,
                                  TConditionOptions{c.defaultResult, c.mode}),
                got)
          << c.condition;
      EXPECT_EQ(parsedKinds, kinds) << c.condition;
    }
  }

  TGtdInfo info;
  TGtdTovar goods;
};

constexpr std::uint32_t K(std::uint8_t kind) { return CondKindBit(kind); }

TEST_F(Condition, ObjectMode) {
  const Case cases[] = {
      {"1_1=ИМ&1_2=40,51"_w, true, K(4) | K(5)},
      {"1_1=ЭК&1_2=40,51"_w, false, K(4)},
      {"33_1=8703*"_w, true, K(13)},
      {"33_1=8703[2]*"_w, false},                  // "[" makes the item no mask
      {"1_1=ЭК|1_2=51"_w, true},                   // alternatives
      {"1_1=ЭК&&1_2=51"_w, true},
      {"1_1=ЭК|1_2=10"_w, false},
      {"|1_1=ЭК"_w, true},                          // an empty first alternative
      {"&&1_1=ЭК"_w, true},
      {"   "_w, true},
      {""_w, false},                                // no condition: the default
      {""_w, true, 0, 1, true},
      {"NOT_FOUND"_w, true, 0, 1, true},
      {"@MMDD>=0401"_w, false, K(19)},              // 0315 and 0401 compared as texts
      {"TODAY<02.04.2024"_w, true, K(19)},          // dates compared as dates
      {"TODAY=15.03.2024"_w, true},
      {"34_1=РАЗВИВ"_w, true, K(14)},
      {"34_1={РАЗВИВ}"_w, true},
      {"34_1=СНГ"_w, false},
      {"34_1!=ЕЭК,СНГ"_w, true},
      {"34_1!=РАЗВИВ"_w, true},                  // the type holds, so the code is compared: CN is no РАЗВИВ
      {"34_1=CN"_w, true},
      {"COUNTRY=CN,DE"_w, true, K(14)},
      {"11_1=EU"_w, true, K(17)},                   // the trading country carries the EU flag
      {"11_1!=EU"_w, false},
      {"11_1=DE"_w, true},
      {"17A_1=RU"_w, true, K(15)},                  // an import declaration: ours
      {"15A_1=CN"_w, true, K(16)},                  // the foreign country
      {"15A_1=EU"_w, false},
      {"COPY(37_1,5,2)=001"_w, true, K(8)},         // read as three characters
      {"COPY(37_1,5,2)=00"_w, false},
      {"COPY(33_1,1,4)=8703"_w, true, K(13)},
      {"COPY(33_1,9)=40"_w, true},                  // no count: up to the end
      {"COPY(33_1,20,2)=*"_w, false},               // beyond the end: empty
      {"COPY(33_1,1,-1)=8703231940"_w, false},      // a count below 0: no character
      {"COPY(33_1,1,-1)!=*"_w, true},
      {"%USERDEFS_X=1"_w, false, K(3)},             // no definition reads "0"
      {"%USERDEFS_X=0"_w, true, K(3)},
      {"%y=5"_w, true, K(3)},                       // names without regard to case
      {"%EMPTY=0"_w, true},
      {"8703"_w, false, K(2)},                      // no operator
      {"8703"_w, true, K(2), 2},                    // with mode 2 it holds
      {"XYZ=1"_w, false, K(2)},                     // an unrecognised operand
      {"33_1>9"_w, false},                          // ordered operators compare texts
      {"33_1<9"_w, true},
      {"33_1<>8703231940"_w, false},
      {"33_1>=8703231940"_w, true},
      {"33_1<=8703231939"_w, false},
      {"1_3=ВДТ&1_31=ЭД"_w, true, K(7) | K(6)},
      {"1_1=ЭК"_w, true, 0, 0},                     // mode 0: every term holds
      {"33_1=9999&1_1=ИМ"_w, true, K(13) | K(4), 13},  // terms of the mode's kind hold
      {"REF(Countrs,Alfa2,34_1,Code)=156"_w, true, K(14)},
      {"REF( Countrs , Alfa2 , 11_1 , Code )=276"_w, true, K(17)},
      {"REF(Countrs,Alfa2,RU,Descr)=ЕЭК"_w, true},  // a literal key; a word of the value
      {"1_2=33_1"_w, false, K(13)},                 // a right side naming an operand sets the kind
      {"mycountry=RU"_w, true, K(18)},              // conditions are upper-cased
  };
  for (const Case& c : cases) Check(c, &info, &goods);
}

TEST_F(Condition, ObjectModeWithoutGoodsItemAndEmptyCode) {
  Check({"34_1=РАЗВИВ"_w, true}, &info, nullptr);  // without a goods item a country type holds
  Check({"34_1=CN"_w, false}, &info, nullptr);
  goods.TnvedCode.clear();
  Check({"33_1=*"_w, false}, &info, &goods);        // an empty value equals nothing
  Check({"33_1!=*"_w, true}, &info, &goods);
}

// A condition is parsed once per text; its operands are read anew on every
// evaluation.
TEST_F(Condition, ParsedOnceReadAnew) {
  const Case cases[] = {
      {"33_1=8703*&34_1=РАЗВИВ"_w, true, K(13) | K(14)},
      {"COPY(33_1,1,4)=8703|1_1=ЭК"_w, true, K(13)},
      {"REF(Countrs,Alfa2,34_1,Code)=156"_w, true, K(14)},
  };
  for (const Case& c : cases) Check(c, &info, &goods);
  goods.TnvedCode = "8471300000";
  goods.Origin.Code = "DE";
  goods.Origin.Group = 0;
  Check({"33_1=8703*&34_1=РАЗВИВ"_w, false, K(13)}, &info, &goods);
  Check({"COPY(33_1,1,4)=8703|1_1=ЭК"_w, false, K(13) | K(4)}, &info, &goods);
  Check({"REF(Countrs,Alfa2,34_1,Code)=156"_w, false, K(14)}, &info, &goods);
  Check({"REF(Countrs,Alfa2,34_1,Code)=276"_w, true, K(14)}, &info, &goods);
}

// A written list compared with a value of one word (split once when the
// condition is parsed) answers as the list test of the two texts: equal
// words in any case, masks on either side, any of the list's words.
TEST_F(Condition, WrittenListsMatchOneWordValuesAsTheListTest) {
  const struct {
    const char* Code;
    const char* Condition;
    bool Want;
  } cases[] = {
      {"8703231940", "33_1=8471300000,8703231940;9999", true},
      {"8703231940", "33_1=  8471*  ,  8703*  ", true},
      {"8703231940", "33_1=?703231940", true},
      {"8703231940", "33_1=8703", false},
      {"8703231940", "33_1<>8471*,8702*", true},
      {"8703*", "33_1=8703231940", true},
      {"8703*", "33_1=8704231940", false},
      {"8703231940", "33_1=", false},
      {"", "33_1=8703231940", false},
      {"8703 231940", "33_1=8703,231940", true},
      {"8703 231940", "33_1=8703,231941", false},
  };
  for (const auto& c : cases) {
    goods.TnvedCode = c.Code;
    Check({c.Condition, c.Want}, &info, &goods);
  }
  // A code of digits alone against lists of every kind of word: ranges,
  // masks with wildcards anywhere, leading parts, blanks around words,
  // lower case; the answer is the list test's.
  const char* const lists[] = {"8703231940",  "8703*",       "87*",         "*",          "8703-8704",
                               "[87]03*",     "87?3231940",  "87*19*0",     "87*19*1",    "8703??1940",
                               "?*",          "8704*,8703*", " 8703 ; 84*", "870323194*", "8703231940*",
                               "8703231940?", "a*,8703*",    "87*-",        "**",         "8703231",
                               "8703*,*",     "0*",          "87032319400", "8704;8703*", "8703231940,8471*"};
  const char* const codes[] = {"8703231940", "8703", "0000000000", "87032319401", "8703231940 ", "8703a"};
  for (const char* list : lists) {
    for (const char* code : codes) {
      goods.TnvedCode = code;
      const bool want = ListMatch(code, list, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Allowed);
      Check({(std::string("33_1=") + list).c_str(), want}, &info, &goods);
      Check({(std::string("33_1!=") + list).c_str(), !want}, &info, &goods);
    }
  }
  // The code's kind is reported, and a failing code term holds in the code's mode.
  goods.TnvedCode = "8703231940";
  Check({"33_1=8471*", false, CondKindBit(kCondKindTnved)}, &info, &goods);
  Check({"33_1=8471*&1_2=51", true, 0, kCondKindTnved}, &info, &goods);
  Check({"33_1=8703*&1_2=40", false, CondKindBit(kCondKindTnved) | CondKindBit(kCondKindProcedure)}, &info,
        &goods);
  // Without the declaration's holder the code is read from no table: empty.
  Check({"33_1=8703*", false}, nullptr, &goods);
  info.TradingCountry.Eu = false;
  info.DispatchCountry.Code = "cn";
  Check({"15A_1=CN,DE"_w, true}, &info, &goods);
  Check({"15A_1=C?"_w, true}, &info, &goods);
  Check({"15A_1=DE"_w, false}, &info, &goods);
}

TEST_F(Condition, EuRuleUsesTheForeignCountryForTheCountryBoxes) {
  info.DispatchCountry.Eu = true;
  Check({"15A_1=EU"_w, true}, &info, &goods);
  Check({"17A_1=EU"_w, true}, &info, &goods);
  info.DispatchCountry.Eu = false;
  info.TradingCountry.Eu = false;
  Check({"11_1=EU"_w, false}, &info, &goods);
}

TEST_F(Condition, ObjectModeReadsParticipantsFromTheMainTableOfTheContext) {
  const std::string head = Table("docs/DBR.DBF", ferian::testing::U8(kHeader));
  doc.Tables = MakeOwned<TDBFBase>(rt);
  ASSERT_TRUE(doc.Tables->OpenTables(false, {head}, ""));
  doc.Tables->MainTable()->GoToRecord(1);
  rt.CheckState.StartDocument(&doc);
  const Case cases[] = {
      {"2_6=ООО РОМАШКА"_w, true, K(10)},
      {"8_6=7701234567", true, K(9)},
      {"COPY(9_4,1,2)=ПБОЮЛ"_w, true, K(11)},
      {"17A_1=RU", true, K(15)},  // the table's empty G17A of an import
      {"15A_1=CN", true, K(16)},
      {"MYCOUNTRY=RU", true, K(18)},
      {"1_2=51", true, K(5)},     // the holder, not the table, gives the procedure
  };
  for (const Case& c : cases) Check(c, &info, &goods);
}

class ConditionOnTables : public Condition {
 protected:
  void SetUp() override {
    Condition::SetUp();
    header = Open("docs/Head.dbf", ferian::testing::U8(kHeader));
    goodsTable = Open("docs/Goods.dbf", ferian::testing::U8(kGoods));
  }
  std::unique_ptr<TDBFFile> Open(std::string_view path, std::string_view description) {
    auto table = std::make_unique<TDBFFile>(rt);
    EXPECT_TRUE(table->OpenTable(Table(path, description), false));
    table->GoToRecord(1);
    return table;
  }
  void CheckTables(const Case& c, TDBFFile* head, TDBFFile* item) {
    std::uint32_t kinds = 0xFFFFFFFF;
    const bool got = EvaluateCondition(rt, c.condition,
                                       head, item, kinds, TConditionOptions{c.defaultResult, c.mode});
    EXPECT_EQ(got, c.want) << c.condition;
    if (c.kinds != 0) {
      EXPECT_EQ(kinds, c.kinds) << c.condition;
    }
  }
  std::unique_ptr<TDBFFile> header;
  std::unique_ptr<TDBFFile> goodsTable;
};

TEST_F(ConditionOnTables, TableMode) {
  const Case cases[] = {
      {"1_1=ИМ&1_2=40,51"_w, true, K(4) | K(5)},
      {"1_3=ВДТ"_w, true, K(7)},
      {"1_31=ЭД"_w, false, K(6)},                   // a missing field reads NOT_FOUND
      {"33_1=8703*&34_1=CN&37_1=4000000"_w, true, K(13) | K(14) | K(8)},
      {"34_1=РАЗВИВ"_w, true},                      // country types hold in table mode
      {"34_1=ЕЭК"_w, true},
      {"11_1=DE"_w, true, K(17)},
      {"11_1=EU"_w, false},                         // no EU rule in table mode
      {"2_6=ООО"_w, true, K(10)},                   // a word of the value
      {"2_6=ООО РОМАШКА"_w, true},
      {"8_6=7701234567"_w, true, K(9)},             // box 8 refers to box 14 by its text
      {"COPY(9_4,1,2)=ПБОЮЛ"_w, true, K(11)},
      {"COPY( 14_4 , 1 , 2 )=7701234567"_w, true, K(12)},
      {"17A_1=RU"_w, true, K(15)},                  // empty for an import: ours
      {"15A_1=CN"_w, true, K(16)},
      {"MYCOUNTRY=RU"_w, true, K(18)},
      {"TODAY=01.03.2024"_w, false},
  };
  for (const Case& c : cases) CheckTables(c, header.get(), goodsTable.get());
}

TEST_F(ConditionOnTables, SecondGoodsRecordAndNoTables) {
  goodsTable->GoToRecord(2);
  CheckTables({"33_1=*"_w, false}, header.get(), goodsTable.get());
  CheckTables({"33_1!=*"_w, true}, header.get(), goodsTable.get());
  CheckTables({"COPY(37_1,5,2)=001"_w, true}, header.get(), goodsTable.get());
  // Without any header a box of the header is no operand.
  CheckTables({"1_1=ИМ"_w, false, K(2)}, static_cast<TDBFFile*>(nullptr), goodsTable.get());
  CheckTables({"34_1=DE"_w, true, K(14)}, static_cast<TDBFFile*>(nullptr), goodsTable.get());
  CheckTables({"MYCOUNTRY=RU"_w, false, K(2)}, static_cast<TDBFFile*>(nullptr), nullptr);
}

}  // namespace
