// What box 47 declares for a payment, the preference marks of Pref.Dbf, the
// re-import rule of the customs fee and the excise units.
#include "checks/goods/payments/declared.h"

#include <gtest/gtest.h>

#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/tariff/rates.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/payments/amounts.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"
#include "core/zorvel/zrvsetup.h"
#include "tests/checks/goods/goodsloop_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

class DeclaredPaymentTest : public GoodsLoopFixture {
 protected:
  DeclaredPaymentTest() {
    // The payment kinds: 2010 a duty, 4010 an excise, 5010 the VAT.
    dir.Write("zrv/Taxinfo.dat", AnsiToOemText("[NewCodes]\r\n1010=1;Fee\r\n2010=3;Duty\r\n4010=5;Excise\r\n"
                                               "5010=7;VAT\r\n"));
    goods.GoodsNo = 1;
    goods.PreferenceCode = "ОООГЛЭЭ"_w;  // fee ОО, duty ОГ, excise Л, VAT ЭЭ
    goods.Origin.Code = "CN";
    goods.ProcedureCode = "4000000";
  }
  void Box47(const char8_t* rows) {
    SubTable("DBRPLATR.DBF",
             U8(u8"field G32 N 3\nfield G471 C 4\nfield G473 C 30\nfield G4732 C 3\nfield G4733 C 3\n"
                u8"field G473_2 C 30\nfield G4732_2 C 3\nfield G4733_2 C 3\nfield G473_3 C 30\n"
                u8"field G4732_3 C 3\nfield G4733_3 C 3\n") +
                 U8(rows));
    Open();
    unit.Info = &info;
  }
  std::string Part(const TRatePart& part) const {
    return Win1251ToUtf8(part.Text) + "/" + part.Currency + "/" + part.Unit;
  }

  TGtdTovar goods;
};

TEST_F(DeclaredPaymentTest, LoadsTheFirstRowItsLinesAndTheFollowingRow) {
  Box47(
      u8"row 1 | 1010 | 30000 | | | 0 | 978 | 166 | | 643 | 112\n"
      u8"row 1 | 2010 | 10%+0.5 ЕВРО/КГ | | | 1 | 978 | 166 | 0.2 | 978 | 166\n"
      u8"row 2 | 2010 | 7% | | | | | | | |\n"
      u8"row 1 | 2010 | 0 | 978 | 166 | | | | | |\n"
      u8"row 1 | 2010 | 5% | | | | | | | |\n"
      u8"row 1 | 4010 | 100 РУБ/Л | 643 | 112 | | | | | |\n");
  LoadDeclaredPaymentGTD(rt, unit, "2010", goods);
  const TSelectStavka& declared = DeclaredStavka(rt);
  EXPECT_EQ(declared.Kind, "2010");
  EXPECT_EQ(Part(declared.Rate1[0]), U8(u8"10%+0.5 ЕВРО/КГ//"));
  // The following row of the item: a rate of 0 reads as none, without its currency.
  EXPECT_EQ(Part(declared.Rate1[1]), "//");
  EXPECT_EQ(Part(declared.Rate2[0]), "1/978/166");
  EXPECT_EQ(Part(declared.Rate2[1]), "0.2/978/166");
  EXPECT_EQ(Win1251ToUtf8(declared.Pref), U8(u8"ОГ"));

  // A list of codes finds the first row but no following row; the excise
  // takes the fifth character of box 36, the VAT the sixth and seventh.
  LoadDeclaredPaymentGTD(rt, unit, "4?10,2010", goods);
  EXPECT_EQ(DeclaredStavka(rt).Kind, "2010");
  EXPECT_EQ(Part(DeclaredStavka(rt).Rate1[1]), "//");
  LoadDeclaredPaymentGTD(rt, unit, "4??0", goods);
  EXPECT_EQ(Part(DeclaredStavka(rt).Rate1[0]), U8(u8"100 РУБ/Л/643/112"));
  EXPECT_EQ(Win1251ToUtf8(DeclaredStavka(rt).Pref), U8(u8"Л"));
  // Nothing declared: every member cleared, the preference part of the codes.
  LoadDeclaredPaymentGTD(rt, unit, "5010", goods);
  EXPECT_EQ(DeclaredStavka(rt).Kind, "");
  EXPECT_EQ(DeclaredStavka(rt).Rate1[0].Text, "");
  EXPECT_EQ(Win1251ToUtf8(DeclaredStavka(rt).Pref), U8(u8"ЭЭ"));
  // Lines 2 and 3 keep their currency and unit beside a rate of 0 or none.
  LoadDeclaredPaymentGTD(rt, unit, "1010", goods);
  EXPECT_EQ(Part(DeclaredStavka(rt).Rate1[0]), "30000//");
  EXPECT_EQ(Part(DeclaredStavka(rt).Rate2[0]), "/978/166");
  EXPECT_EQ(Part(DeclaredStavka(rt).Rate2[1]), "/643/112");
}

// The excise and VAT parts of a declared payment are the characters of box
// 36 as they stand (the fifth; the sixth and seventh), so a box 36 too short
// for them gives an empty or a shorter part, not the "no preference" letters.
TEST_F(DeclaredPaymentTest, ShortBox36GivesEmptyExciseAndVatParts) {
  Box47(u8"row 1 | 4010 | 100 РУБ/Л | 643 | 112 | | | | | |\n"
        u8"row 1 | 5010 | 20% | | | | | | | |\n");
  struct TCase {
    const char8_t* box36;
    const char8_t* excise;
    const char8_t* vat;
  };
  const TCase cases[] = {
      {u8"", u8"", u8""},
      {u8"ОООГ", u8"", u8""},
      {u8"ОООГЛ", u8"Л", u8""},
      {u8"ОООГЛЭ", u8"Л", u8"Э"},
      {u8"ОООГЛЭЭ", u8"Л", u8"ЭЭ"},
  };
  for (const TCase& c : cases) {
    goods.PreferenceCode = Utf8ToWin1251(U8(c.box36));
    LoadDeclaredPaymentGTD(rt, unit, "4??0", goods);
    EXPECT_EQ(Win1251ToUtf8(DeclaredStavka(rt).Pref), U8(c.excise)) << U8(c.box36);
    LoadDeclaredPaymentGTD(rt, unit, "5010", goods);
    EXPECT_EQ(Win1251ToUtf8(DeclaredStavka(rt).Pref), U8(c.vat)) << U8(c.box36);
  }
}

TEST_F(DeclaredPaymentTest, TheFollowingRowOfTheSameCode) {
  const char* const kExcise = "excise";  // the excise's own load
  struct TCase {
    const char* codes;
    const char8_t* rows;
    const char* following;  // rate/currency/unit of the following row
  };
  const TCase cases[] = {
      {"2010", u8"row 1 | 2010 | 10% | | | | | | | |\nrow 1 | 1010 | 500 | | | | | | | |\nrow 1 | 2010 | 5% | | | | | | | |\n",
       "5%//"},
      // The excise: the next row of any of its codes follows the first.
      {kExcise, u8"row 1 | 4010 | 5 | | * | | | | | |\nrow 1 | 4010 | 21 | | % | | | | | |\n", "21//%"},
      {kExcise, u8"row 1 | 4010 | 5 | | * | | | | | |\nrow 1 | 4020 | 9 | | % | | | | | |\n", "9//%"},
      // Another payment of the 4000s is no excise, first row or following.
      {kExcise, u8"row 1 | 4010 | 5 | | * | | | | | |\nrow 1 | 4510 | 9 | | % | | | | | |\n", "//"},
      {kExcise, u8"row 1 | 4510 | 9 | | % | | | | | |\nrow 1 | 4010 | 5 | | * | | | | | |\n", "//"},
      // A mask taken as one value finds any code it matches.
      {"4??0", u8"row 1 | 4010 | 5 | | * | | | | | |\nrow 1 | 4510 | 9 | | % | | | | | |\n", "9//%"},
      // A list of codes finds no following row, not even of the same code.
      {"2040,2140,2070", u8"row 1 | 2040 | 5% | | | | | | | |\nrow 1 | 2040 | 6% | | | | | | | |\n", "//"},
      {"3010,3020", u8"row 1 | 3010 | 5% | | | | | | | |\nrow 1 | 3010 | 6% | | | | | | | |\n", "//"},
  };
  for (const TCase& c : cases) {
    subTables.clear();
    Box47(c.rows);
    if (c.codes == kExcise)
      LoadDeclaredExciseGTD(rt, unit, goods);
    else
      LoadDeclaredPaymentGTD(rt, unit, c.codes, goods);
    EXPECT_EQ(Part(DeclaredStavka(rt).Rate1[1]), c.following) << c.codes << " " << U8(c.rows);
  }
}

TEST_F(DeclaredPaymentTest, PreferenceMarksOfPrefDbf) {
  RefTable("Pref.Dbf", U8(u8"field Type C 1\nfield Code C 3\nfield 37_1 C 60\nfield Cond C 100\n"
                          u8"field _date1 D\nfield _date2 D\n"
                          u8"row 2 | АА | | 34_1=CN | 01.01.2020 |\n"
                          u8"row 2 | ББ | 4000??? | 34_1=CN | 01.01.2020 |\n"
                          u8"row 2 | ВВ | | | 01.01.2020 |\n"
                          u8"row 2 | ЕЕ | | 34_1=DE | 01.01.2020 | 31.12.2019\n"
                          u8"row 3 | Д | | 34_1=CN | 01.01.2020 |\n"
                          u8"row 4 | ЖЖЖ | | 34_1=CN | 01.01.2020 |\n"
                          u8"row 2 | ЗЗ | | ((((34_1=KP&&&(((= | 01.01.2020 |\n"
                          u8"row 2 | НС | 4000??? | 34_1=AF | 01.01.2020 |\n"));
  struct TCase {
    const char* origin;
    const char* procedure;
    int group;
    const char8_t* mark;
    const char8_t* expected;
  };
  const TCase cases[] = {
      {"CN", "4000000", 2, u8"ОО", u8"ББ"},  // a row with matching masks wins over an earlier one
      {"CN", "1000000", 2, u8"ОО", u8"АА"},  // else the first row without masks
      {"DE", "4000000", 2, u8"ОО", u8"ОО"},  // expired on the declaration date
      {"CN", "4000000", 3, u8"О", u8"Д"},
      {"CN", "4000000", 3, u8"-", u8"-"},  // no payment stays
      {"CN", "4000000", 2, u8"--", u8"--"},
      {"CN", "4000000", 4, u8"ОО", u8"ОО"},  // three letters are no mark
      {"KP", "4000000", 2, u8"ОО", u8"ОО"},  // an unreadable condition holds for nobody
      {"AF", "4000000", 2, u8"ОО", u8"НС"},  // "НС" clears its masks
      {"US", "4000000", 1, u8"Х", u8"ОО"},   // a mark of one letter for a fee
  };
  Open();
  for (const TCase& c : cases) {
    goods.Origin.Code = c.origin;
    goods.ProcedureCode = c.procedure;
    std::string mark = Utf8ToWin1251(U8(c.mark));
    FindPrefCodeGTD(rt, info, mark, c.group, goods);
    EXPECT_EQ(Win1251ToUtf8(mark), U8(c.expected)) << c.origin << " " << c.procedure << " " << c.group;
  }
}

TEST(PrefProcedureMasks, ByCode) {
  struct TCase {
    const char8_t* code;
    const char* masks;
    const char* expected;
  };
  const TCase cases[] = {
      {u8"НС", "4000???", ""},  {u8"ВА", "", "23?????, ??23???, 53?????, ??53???"},
      {u8"ОВ", "1", "3100???"}, {u8"ЗК", "4078???", "4078???,6078???"},
      {u8"ЛД", "", ",6010129"}, {u8"ГГ", "4000???", "4000???"},
  };
  for (const TCase& c : cases) {
    std::string masks = c.masks;
    AddPrefProcedureMasksGTD(2, Utf8ToWin1251(U8(c.code)), masks);
    EXPECT_EQ(masks, c.expected) << U8(c.code);
  }
}

TEST_F(DeclaredPaymentTest, ReimportPayingTheFeeOnly) {
  struct TCase {
    const char* procedure;
    int remSborOnly;
    const char* deal;
    bool feeOnly;
  };
  const TCase cases[] = {
      {"6021044", 1, "010", true},  {"6023044", 0, "018", true},  {"6023044", 0, "028", true},
      {"6023044", 0, "010", false}, {"6023044", 2, "018", false}, {"6021000", 1, "018", false},
  };
  Open();
  unit.Info = &info;
  for (const TCase& c : cases) {
    goods.ProcedureCode = c.procedure;
    rt.GTDSetup.RemSborOnly = c.remSborOnly;
    info.DealNature = c.deal;
    EXPECT_EQ(IsReimportFeeOnlyGTD(rt, unit, goods), c.feeOnly) << c.procedure << " " << c.remSborOnly;
    std::string excise = "О"_w;
    std::string duty = "ОО"_w;
    SetReimportPrefGTD(rt, unit, excise, 3, goods);
    SetReimportPrefGTD(rt, unit, duty, 2, goods);
    EXPECT_EQ(excise, c.feeOnly ? "-" : std::string("О"_w));
    EXPECT_EQ(duty, c.feeOnly ? "--" : std::string("ОО"_w));
  }
}

TEST(ExciseUnit, PiecesLitresAndMillilitres) {
  TRuntime rt;
  rt.GTDSetup.RoundMethod = 1;
  struct TCase {
    const char8_t* rate;
    bool ml2404;
    const char* kind;
    const char8_t* note;
    const char8_t* rewritten;
  };
  const TCase cases[] = {
      {u8"100 РУБ/ШТ", false, "4270", u8"Ш", u8"100 РУБ/ШТ"},
      {u8"523 РУБ/Л", true, "4280", u8"Ж", u8"0.523РУБ/МЛ"},  // the fraction kept
      {u8"523 РУБ/Л", false, "4280", u8"Л", u8"523 РУБ/Л"},
      {u8"0.523 РУБ/МЛ", false, "4280", u8"Л", u8"523РУБ/Л"},
      {u8"0.5235 РУБ/МЛ", false, "4280", u8"Л", u8"523.5РУБ/Л"},
      {u8"0.523 РУБ/МЛ", true, "4280", u8"Ж", u8"0.523 РУБ/МЛ"},
      {u8"1000 РУБ/Л", true, "4280", u8"Ж", u8"1РУБ/МЛ"},  // a whole number stays whole
      // The units are searched as written.
      {u8"100 руб/шт", false, "4280", u8"", u8"100 руб/шт"},
      {u8"523 руб/л", true, "4280", u8"", u8"523 руб/л"},
      // A converted rate keeps its own currency.
      {u8"2 ЕВРО/Л", true, "4280", u8"Ж", u8"0.002ЕВРО/МЛ"},
      {u8"0.002 ЕВРО/МЛ", false, "4280", u8"Л", u8"2ЕВРО/Л"},
      // A small rate is written without an exponent, whose sign would split it.
      {u8"0.0005 РУБ/Л", true, "4280", u8"Ж", u8"0.0000005РУБ/МЛ"},
  };
  for (const TCase& c : cases) {
    rt.GTDSetup.ml2404 = c.ml2404;
    TStavka rate;
    rate.Rate1 = Utf8ToWin1251(U8(c.rate));
    SetExciseUnitGTD(rt, rate);
    EXPECT_EQ(rate.Kind, c.kind) << U8(c.rate);
    EXPECT_EQ(Win1251ToUtf8(rate.BaseSpecifics), U8(c.note)) << U8(c.rate);
    EXPECT_EQ(Win1251ToUtf8(rate.Rate1), U8(c.rewritten)) << U8(c.rate) << " " << c.ml2404;
  }
}

// A rate rewritten per millilitre is charged as the rate it was: in its own
// currency, and as one term.
TEST(ExciseUnit, TheRewrittenRateChargesAsBefore) {
  TRuntime rt;
  rt.GTDSetup.RoundMethod = 1;
  rt.GTDSetup.ml2404 = true;
  TGtdInfo info;
  info.EurRate = 90.5;
  info.EurUnits = 1;
  TGtdTovar goods;
  goods.GoodsNo = 1;
  goods.NetMass = 1000000;
  const auto amount = [&](const char8_t* text) {
    TStavka rate;
    rate.Rate1 = Utf8ToWin1251(U8(text));
    SetExciseUnitGTD(rt, rate);
    return EvalSimpleRateGTD(rt, info, rate.Rate1, rate.BaseSpecifics, rate.BaseLetter, TNegate::No, goods);
  };
  EXPECT_DOUBLE_EQ(amount(u8"0.05 РУБ/Л"), 50);       // 1,000,000 × 0.00005
  EXPECT_DOUBLE_EQ(amount(u8"2 ЕВРО/Л"), 181000);     // 1,000,000 × 0.002 × 90.5
}

}  // namespace
