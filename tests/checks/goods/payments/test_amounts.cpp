// The amount of a payment rate: the simple amounts of the box-33 rates under
// every rounding mode, the composite and specific terms, the choice among
// rates 1 to 3, the box-47 side with its bases, sums and error codes, and
// bad rate texts.
#include "checks/goods/payments/amounts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gtdunit.h"
#include "core/dbf/dbf.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"
#include "core/zorvel/zrvsetup.h"
#include "tests/checks/goods/goods_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

class SimpleAmountTest : public ::testing::Test {
 protected:
  SimpleAmountTest() {
    rt.GTDSetup.RoundMethod = 1;
    rt.GTDSetup.RoundBase2 = true;
    info.EurRate = 90.5;
    info.EurUnits = 1;
    info.UsdRate = 80;
    info.UsdUnits = 1;
    goods.GoodsNo = 1;
    goods.NetMass = 100;
  }
  double Simple(const char8_t* text, const char* prim = "", const char* base = "") {
    return EvalSimpleRateGTD(rt, info, Utf8ToWin1251(U8(text)), prim, base, TNegate::No, goods);
  }

  TRuntime rt;
  TGtdInfo info;
  TGtdTovar goods;
};

TEST_F(SimpleAmountTest, AdValoremUnderTheRoundingModes) {
  // Values exact in decimal but not in binary, rounded to 2 places before
  // the rate applies and after it.
  struct TCase {
    double value;
    int mode;
    double amount;
  };
  const TCase cases[] = {
      {1234.565, 1, 123.46}, {1234.565, 2, 123.45}, {1234.565, 3, 123.46}, {2.675, 1, 0.27},
      {2.675, 2, 0.26},      {2.675, 3, 0.27},      {1.005, 1, 0.1},       {1.005, 2, 0.1},
      {1.005, 3, 0.11},      {0.285, 1, 0.03},      {0.285, 2, 0.02},      {0.285, 3, 0.03},
  };
  for (const TCase& c : cases) {
    rt.GTDSetup.RoundMethod = c.mode;
    goods.CustomsValue = c.value;
    EXPECT_DOUBLE_EQ(Simple(u8"10%"), c.amount) << c.value << " mode " << c.mode;
  }
  // Mode 4 gives a finite amount too.
  rt.GTDSetup.RoundMethod = 4;
  EXPECT_TRUE(std::isfinite(Simple(u8"10%")));
}

TEST_F(SimpleAmountTest, SpecificCompositeAndListTerms) {
  goods.CustomsValue = 1000;
  EXPECT_DOUBLE_EQ(Simple(u8"0.5 ЕВРО/КГ"), 4525);  // 100 kg × 0.5 × 90.5
  EXPECT_DOUBLE_EQ(Simple(u8"0.5 ДОЛ/КГ"), 4000);
  EXPECT_DOUBLE_EQ(Simple(u8"2 РУБ/КГ"), 200);
  EXPECT_DOUBLE_EQ(Simple(u8"3 ЕВРО"), 271.5);  // no "/": a fixed amount
  EXPECT_DOUBLE_EQ(Simple(u8"10%+0.5 ЕВРО/КГ"), 4625);
  EXPECT_DOUBLE_EQ(Simple(u8"10%-0.5 ЕВРО/КГ"), -4425);
  EXPECT_DOUBLE_EQ(Simple(u8"10%", "Z"), 0);  // note "Z": no base of its own
  info.ListDeclaring = true;
  info.CustomsValueTotal = 5000;
  EXPECT_DOUBLE_EQ(Simple(u8"10%"), 500);
}

TEST_F(SimpleAmountTest, MissingAndBrokenCurrencyRates) {
  info.EurRate = 0;
  EXPECT_DOUBLE_EQ(Simple(u8"0.5 ЕВРО/КГ"), 0);
  info.EurRate = std::numeric_limits<double>::infinity();
  EXPECT_DOUBLE_EQ(Simple(u8"0.5 ЕВРО/КГ"), 0);
  info.EurRate = 90.5;
  info.EurUnits = 0;  // a unit count below 1 counts as 1
  EXPECT_DOUBLE_EQ(Simple(u8"0.5 ЕВРО/КГ"), 4525);
}

TEST_F(SimpleAmountTest, BadRateTextsGiveNoCrash) {
  goods.CustomsValue = 1000;
  EXPECT_DOUBLE_EQ(Simple(u8"беспошлинно"), 0);
  EXPECT_DOUBLE_EQ(Simple(u8"+"), 0);
  EXPECT_DOUBLE_EQ(Simple(u8"5%+"), 50);
  EXPECT_DOUBLE_EQ(Simple(u8"ЕВРО/"), 0);
  EXPECT_DOUBLE_EQ(Simple(u8"1E400%"), 0);
  std::string longText;
  while (longText.size() < 10000) longText += "1%+";
  const double amount = EvalSimpleRateGTD(rt, info, longText, "", "", TNegate::No, goods);
  EXPECT_TRUE(std::isfinite(amount));
}

TEST_F(SimpleAmountTest, RateTwoAboveAndRateThreeAsCap) {
  goods.CustomsValue = 1000;
  struct TCase {
    const char8_t* rate2;
    const char8_t* rate3;
    double amount;
  };
  const TCase cases[] = {
      {u8"", u8"", 100},                      // rate 1 alone: 10 %
      {u8"1 РУБ/КГ", u8"", 100},              // rate 2 gives exactly as much: no change
      {u8"2 РУБ/КГ", u8"", 200},              // rate 2 gives more
      {u8"2 РУБ/КГ", u8"1.5 РУБ/КГ", 150},    // and rate 3 caps it
      {u8"2 РУБ/КГ", u8"0 РУБ/КГ", 200},      // a rate 3 of 0 is no cap
      {u8"0.5 РУБ/КГ", u8"0.2 РУБ/КГ", 100},  // rate 3 only after rate 2 took over
  };
  for (const TCase& c : cases) {
    TStavka rate;
    rate.Rate1 = "10%";
    rate.Rate2 = Utf8ToWin1251(U8(c.rate2));
    rate.Rate3 = Utf8ToWin1251(U8(c.rate3));
    EXPECT_DOUBLE_EQ(CalcRateAmountGTD(rt, info, goods, rate, TUsePrefRates::No), c.amount) << U8(c.rate2);
  }
  TStavka rate;
  rate.Rate1 = "10%";
  rate.Applied1 = "5%";
  EXPECT_DOUBLE_EQ(CalcRateAmountGTD(rt, info, goods, rate, TUsePrefRates::Yes), 50);
  EXPECT_DOUBLE_EQ(CalcRateAmountGTD(rt, info, goods, rate, TUsePrefRates::No), 100);
}

TEST(PrefRatePredicates, RowsModeSpecificsAndAppliedRates) {
  TStavka rate;
  rate.Rate1 = "10%";
  rate.Rate2 = "1 ЕВРО/КГ"_w;
  EXPECT_FALSE(UsesPrefRatesGTD(2, "ИУ"_w, rate));  // no applied rate
  rate.Applied1 = "10%";
  rate.Applied2 = "1 ЕВРО/КГ"_w;
  EXPECT_TRUE(UsesPrefRatesGTD(2, "ИУ"_w, rate));
  EXPECT_TRUE(UsesPrefRatesGTD(2, "УМ"_w, rate));
  EXPECT_FALSE(UsesPrefRatesGTD(1, "ИУ"_w, rate));
  EXPECT_FALSE(UsesPrefRatesGTD(2, "УН"_w, rate));
  EXPECT_TRUE(PrefRatesEqualGTD(2, "ИУ"_w, rate));
  rate.Applied1 = "7.5%";
  EXPECT_FALSE(PrefRatesEqualGTD(2, "ИУ"_w, rate));
}

// The box-47 side: the declaration's payment rows in a kit-built table.
class RateExpressionTest : public GoodsFixture {
 protected:
  RateExpressionTest() {
    rt.GTDSetup.RoundMethod = 1;
    rt.GTDSetup.RoundBase2 = true;
    rt.GTDSetup.TrigPerNds = true;
    info.Procedure = "40";
    info.PrevProcedure = "00";
    info.EurRate = 90.5;
    info.EurUnits = 1;
    info.UsdRate = 80;
    info.UsdUnits = 1;
    goods.GoodsNo = 1;
    goods.NetMass = 100;
    goods.CustomsValue = 1000;
  }
  void Rows(const char8_t* rows) {
    SubTable("DBRPLATR.DBF", U8(u8"field G32 N 3\nfield G471 C 4\nfield G472 N 17 2\nfield G473 C 30\n"
                                u8"field G4731 C 1\nfield G4733 C 3\nfield G474 N 17 2\nfield G475 C 2\n") +
                                 U8(rows));
    Open();
    unit.Info = &info;
  }
  // Evaluates the rate for row recNo of box 47.
  bool Eval(int recNo, const char8_t* text, TRateEvalBlock& block, const char* prim = "") {
    unit.Table(TGtdTable::PlatR)->GoToRecord(recNo);
    return EvalRateExpressionGTD(rt, unit, goods, Utf8ToWin1251(U8(text)), prim, "", block);
  }

  TGtdInfo info;
  TGtdTovar goods;
};

TEST_F(RateExpressionTest, VatBaseWithDutiesAndExcises) {
  Rows(
      u8"row 1 | 2010 | 1000 | 10% | % | | 100 | ИУ\n"
      u8"row 1 | 4010 | 1100 | 5% | % | | 55 | ИУ\n"
      u8"row 1 | 5010 | 1155 | 20% | % | | 231 | ИУ\n"
      u8"row 2 | 2010 | 500 | 10% | % | | 50 | ИУ\n");
  TRateEvalBlock vat;
  vat.Code = "5010";
  vat.Group = 4;
  vat.Specifics = "ИУ"_w;
  EXPECT_TRUE(Eval(3, u8"20%", vat));
  EXPECT_DOUBLE_EQ(vat.Base, 1155);  // value, the item's own duty and excise
  EXPECT_DOUBLE_EQ(vat.Amount, 231);
  EXPECT_DOUBLE_EQ(vat.RateValue, 20);
  EXPECT_EQ(unit.Table(TGtdTable::PlatR)->RecNo(), 3);  // the row under check is current again
  TRateEvalBlock excise;
  excise.Code = "4010";
  excise.Group = 3;
  excise.Specifics = "ИУ"_w;
  EXPECT_TRUE(Eval(2, u8"5%", excise));
  EXPECT_DOUBLE_EQ(excise.Base, 1100);
  EXPECT_DOUBLE_EQ(SumPaymentAmountsGTD(rt, unit, goods, "2010", "ИУ"_w), 100);
}

TEST_F(RateExpressionTest, SumsBySpecifics) {
  Rows(
      u8"row 1 | 2010 | 1000 | 10% | % | | 100 | УН\n"
      u8"row 1 | 2010 | 1000 | 5% | % | | 50 | ИУ\n"
      u8"row 1 | 2010 | 1000 | 1% | % | | 10 | ОП\n");
  EXPECT_DOUBLE_EQ(SumPaymentAmountsGTD(rt, unit, goods, "2010", "УН"_w), 100);  // all less the paid ones
  EXPECT_DOUBLE_EQ(SumPaymentAmountsGTD(rt, unit, goods, "2010", "ИУ"_w), 60);
  EXPECT_DOUBLE_EQ(SumPaymentAmountsGTD(rt, unit, goods, "2010", "ТР"_w), 160);
  EXPECT_DOUBLE_EQ(SumPaymentAmountsGTD(rt, unit, goods, "20?0", ""), 160);
  info.Procedure = "53";
  Rows(u8"row 1 | 2010 | 1000 | 3% | % | | 30 | УР\nrow 1 | 2010 | 1000 | 3% | % | | 20 | ИУ\n");
  EXPECT_DOUBLE_EQ(SumPaymentAmountsGTD(rt, unit, goods, "2010", "УР"_w), 30);
}

TEST_F(RateExpressionTest, CompositeSpecificAndErrorCodes) {
  Rows(
      u8"row 1 | 2010 | 1000 | 10% | % | | 4625 | ИУ\n"
      u8"row 1 | 2010 | 0 | 1 | * | 214 | 0 | ИУ\n");
  TRateEvalBlock block;
  block.Code = "2010";
  block.Group = 2;
  block.Specifics = "ИУ"_w;
  EXPECT_TRUE(Eval(1, u8"10%+0.5 ЕВРО/КГ", block));
  EXPECT_DOUBLE_EQ(block.Amount, 4625);
  EXPECT_DOUBLE_EQ(block.Base, 1000);  // the left term's
  EXPECT_DOUBLE_EQ(block.RateValue, 10);
  TRateEvalBlock minus = TRateEvalBlock{};
  minus.Code = "2010";
  EXPECT_TRUE(Eval(1, u8"10%-0.5 ЕВРО/КГ", minus));
  EXPECT_DOUBLE_EQ(minus.Amount, -4425);
  // A missing euro rate: 670; a missing dollar rate: 669.
  info.EurRate = 0;
  TRateEvalBlock euro;
  euro.Code = "2010";
  Eval(1, u8"0.5 ЕВРО/КГ", euro);
  EXPECT_EQ(euro.ErrorCode, 670);
  EXPECT_DOUBLE_EQ(euro.Amount, 0);
  info.UsdRate = 0;
  TRateEvalBlock dollar;
  dollar.Code = "2010";
  Eval(1, u8"0.5 ДОЛ/КГ", dollar);
  EXPECT_EQ(dollar.ErrorCode, 669);
  // A left term that cannot be verified leaves the right one alone.
  goods.CustomsValue = 0;
  TRateEvalBlock unverifiable;
  unverifiable.Code = "2010";
  EXPECT_FALSE(Eval(1, u8"10%+2 РУБ/КГ", unverifiable, "Z"));
  EXPECT_DOUBLE_EQ(unverifiable.Amount, 100);  // 10 % of the declared base only
}

TEST_F(RateExpressionTest, TemporaryImportAndHorsepower) {
  info.Procedure = "53";
  goods.AddQty = 150;
  goods.AddUnit = "251";
  goods.TnvedUnits[0] = "251";
  Rows(
      u8"row 1 | 2010 | 1000 | 10% | % | | 100.555 | УР\n"
      u8"row 1 | 2010 | 100.555 | 3% | % | | 3.01665 | ВВ\n"
      u8"row 1 | 2010 | 150 | 2 | * | 214 | 400 | ИУ\n");
  TRateEvalBlock vv;
  vv.Code = "2010";
  vv.Group = 2;
  vv.Specifics = "ВВ"_w;
  EXPECT_TRUE(Eval(2, u8"3%", vv));
  EXPECT_DOUBLE_EQ(vv.Base, 100.56);    // the conditional rows, rounded
  EXPECT_DOUBLE_EQ(vv.Amount, 3.0168);  // not rounded without RoundVV
  rt.GTDSetup.RoundVV = true;
  TRateEvalBlock rounded = TRateEvalBlock{};
  rounded.Code = "2010";
  rounded.Specifics = "ВВ"_w;
  Eval(2, u8"3%", rounded);
  EXPECT_DOUBLE_EQ(rounded.Amount, 3.02);
  // A rate per horsepower declared per kilowatt: the amount divided by 0.75.
  info.Procedure = "40";
  TRateEvalBlock power;
  power.Code = "2010";
  power.Specifics = "ИУ"_w;
  EXPECT_TRUE(Eval(3, u8"2 РУБ/ЛС", power, ""));
  EXPECT_DOUBLE_EQ(power.Base, 150);
  EXPECT_DOUBLE_EQ(power.Amount, 400);  // 150 × 2 / 0.75
}

TEST_F(RateExpressionTest, BasePriceDeductedFromTheAdValoremBase) {
  // 100 kg net (80 kg without packing), customs value 100000.
  goods.NetMass = 100;
  goods.NetMassNoPack = 80;
  goods.CustomsValue = 100000;
  Rows(u8"row 1 | 2010 | 0 | 10% | % | | 0 | ИУ\n");
  struct TCase {
    const char8_t* basePrice;
    double base;
  };
  const TCase cases[] = {
      {u8"5 ЕВРО/КГ", 100000 - 5 * 90.5 * 80},
      {u8"5 ДОЛ/КГ", 100000 - 5 * 80.0 * 80},
      {u8"5 РУБ/КГ", 100000 - 5 * 80.0},
      {u8"500 РУБ/Т", 100000 - 500 * 0.08},
      {u8"0.5 РУБ/Г", 100000 - 0.5 * 80000},
      {u8"0.0001 РУБ/МГ", 100000 - 0.0001 * 80000000},
      {u8"100 РУБ/ШТ", 100000 - 100},  // any other unit: one
      {u8"100 ЮАНЬ/КГ", 100000},       // another currency deducts nothing
      {u8"abc/КГ", 100000},            // no number, no base price
  };
  for (const TCase& c : cases) {
    TRateEvalBlock block;
    block.Code = "2010";
    block.Group = 2;
    block.Specifics = "ИУ"_w;
    block.BasePrice = Utf8ToWin1251(U8(c.basePrice));
    EXPECT_TRUE(Eval(1, u8"10%", block)) << U8(c.basePrice);
    EXPECT_DOUBLE_EQ(block.Base, c.base) << U8(c.basePrice);
  }
}

TEST_F(RateExpressionTest, VietnameseAddendOfTheVatBase) {
  goods.Origin.Code = "VN";
  Rows(
      u8"row 1 | 2010 | 1000 | 10% | % | | 100 | ИУ\n"
      u8"row 1 | 2110 | 1000 | 1% | % | | 10 | ИУ\n"
      u8"row 1 | 5010 | 1110 | 20% | % | | 222 | ИУ\n");
  TRateEvalBlock vat;
  vat.Code = "5010";
  vat.Group = 4;
  vat.Specifics = "ИУ"_w;
  EXPECT_TRUE(Eval(3, u8"20%", vat));
  EXPECT_DOUBLE_EQ(vat.Base, 1110);
  rt.GTDSetup.TrigPerNds = false;
  TRateEvalBlock without = TRateEvalBlock{};
  without.Code = "5010";
  without.Group = 4;
  without.Specifics = "ИУ"_w;
  Eval(3, u8"20%", without);
  EXPECT_DOUBLE_EQ(without.Base, 1100);
  // A release after processing abroad adds no duties to the VAT of a later row.
  info.PrevProcedure = "21";
  TRateEvalBlock later = TRateEvalBlock{};
  later.Code = "5010";
  later.Group = 4;
  later.Specifics = "ИУ"_w;
  later.FirstRow = false;
  EXPECT_FALSE(Eval(3, u8"20%", later));  // without a processing document the row's own base
  EXPECT_DOUBLE_EQ(later.Base, 1110);
}

TEST_F(RateExpressionTest, EuroOfTheBox40DateForDeclarationsOfTheFeatureVdt) {
  rt.RefDir = dir.File("ref/");
  ForceDirectories(rt.RefDir);
  // The current rates of Currency.Dbf are those of the declaration's day;
  // Valuta.dbf holds the earlier ones.
  Table("ref/Currency.Dbf",
        "field VNM C 3\nfield Date D\nfield Num N 6\nfield M_Rate N 12 4\n"
        "row USD | 20.01.2026 | 1 | 80.0000\nrow EUR | 20.01.2026 | 1 | 90.5000\n");
  Table("ref/Valuta.dbf",
        "field BUK C 3\nfield DATA D\nfield KOL N 6\nfield OKURS N 12 4\n"
        "row EUR | 15.01.2026 | 1 | 91.0000\nrow EUR | 19.01.2026 | 1 | 92.0000\n"
        "row USD | 15.01.2026 | 1 | 78.0000\n");
  Rows(u8"row 1 | 2010 | 100 | 1 | * | 166 | 0 | ИУ\n");
  info.DeclType = "ВДТ"_w;
  info.PrevDocDatesDiffer = true;
  goods.PrevDocDate = "15.01.2026";
  TRateEvalBlock block;
  block.Code = "2010";
  block.Specifics = "ИУ"_w;
  EXPECT_TRUE(Eval(1, u8"1 ЕВРО/КГ", block));
  EXPECT_DOUBLE_EQ(block.Amount, 9100);  // 100 kg at the rate of the box-40 date
  EXPECT_EQ(block.ErrorCode, 0);
  EXPECT_DOUBLE_EQ(EvalSimpleRateGTD(rt, info, "1 ЕВРО/КГ"_w, "", "", TNegate::No, goods), 9100);
  info.PrevDocDatesDiffer = false;
  TRateEvalBlock own = TRateEvalBlock{};
  own.Code = "2010";
  Eval(1, u8"1 ЕВРО/КГ", own);
  EXPECT_DOUBLE_EQ(own.Amount, 9050);  // the declaration's rate
}

}  // namespace
