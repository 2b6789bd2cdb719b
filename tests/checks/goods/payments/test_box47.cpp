// Box 47 of a goods item: the choice of the applied rate, composite rates in
// two rows, temporary import at 3 %, the specifics by rows mode, procedure
// and electronic status, the dates of the calculation, the number of rows of
// a payment, zero rates, the customs fee scale, the required payments, bad
// input, the rounding modes, and the pass of the driver that calls the check.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/goods/frame/checklist.h"
#include "checks/goods/frame/driver.h"
#include "checks/goods/payments/box47.h"
#include "checks/goods/payments/rowindex.h"
#include "checks/goods/register.h"
#include "core/files/fileio.h"
#include "core/run/progress.h"
#include "core/zorvel/docslist.h"
#include "tests/checks/goods/payments/box47_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

using TLines = std::vector<std::string>;

class Box47Test : public Box47Fixture {
 protected:
  // A duty row of 10 % of 1000, correct in every field.
  static TBox47Row Duty() { return AdValoremRow("2010", "1000", "10", "100.00"); }
};

TEST_F(Box47Test, CorrectDutyRowHasNoFinding) {
  AddRate(1, "2010", u8"10%");
  Rows({Duty()});
  Check();
  EXPECT_EQ(All(), "");
  // The check leaves the header table current and the payment label empty.
  EXPECT_EQ(rt.CheckState.CurrentTable, unit.Table(TGtdTable::Header));
  EXPECT_TRUE(rt.CheckState.GoodsLabel.empty());
}

TEST_F(Box47Test, AppliedRateChoiceAndItsMarker) {
  struct TCase {
    const char8_t* rate2;
    const char8_t* rate3;
    const char* declaredMarker;
    TLines marker;  // findings on G473Z2_2
  };
  const TCase cases[] = {
      {u8"0.5 РУБ/КГ", u8"", "1", {}},                         // rate 1 gives more: "1"
      {u8"0.5 РУБ/КГ", u8"", "", {"G473Z2_2:101=1"}},          // and the marker is required
      {u8"2 РУБ/КГ", u8"", "1", {"G473Z2_2:101=0"}},           // rate 2 gives more: "0"
      {u8"2 РУБ/КГ", u8"1.5 РУБ/КГ", "0", {"G473Z2_2:2"}},     // the cap applies: no lines
  };
  for (const TCase& c : cases) {
    Goods(1).Rates.clear();
    AddRate(1, "2010", u8"10%", c.rate2, c.rate3);
    TBox47Row row = Duty();
    row.Mark2 = "<";
    row.Rate2 = "0.5";
    row.Kind2 = "*";
    row.Currency2 = "643";
    row.Unit2 = "166";
    row.Applied = c.declaredMarker;
    Rows({row});
    Check();
    EXPECT_EQ(On("G473Z2_2"), c.marker) << U8(c.rate2) << " " << U8(c.rate3) << "\n" << All();
  }
}

TEST_F(Box47Test, CompositeRateDeclaredInTwoRows) {
  AddRate(1, "2010", u8"10%+0.5 ЕВРО/КГ");
  TBox47Row specific;
  specific.Code = "2010";
  specific.Base = "100";
  specific.Rate = "0.5";
  specific.Kind = "*";
  specific.RateCurrency = "978";
  specific.Unit = "166";
  specific.Amount = "4525.00";
  specific.Specifics = U8(u8"ИУ");
  Rows({Duty(), specific});
  Check();
  EXPECT_EQ(All(), "");
  // A third row is a row too many; the second row of a wrong amount is
  // checked against the second term.
  specific.Amount = "4500.00";
  Rows({Duty(), specific, Duty()});
  Check();
  EXPECT_EQ(Found(), (TLines{"G474:101=4525.00", "G471:305"}));
}

TEST_F(Box47Test, TemporaryImportAtThreePerCent) {
  info.Procedure = "53";
  AddRate(1, "2010", u8"10%");
  struct TCase {
    const char* months;
    const char8_t* specifics;
    TLines amount;     // findings on G474
    TLines specific;   // findings on G475
  };
  const TCase cases[] = {
      {"2", u8"ВВ", {}, {}},                                // 3 % × 2 months of 1000 = 60
      {"40", u8"ВВ", {"G474:101=1000.00"}, {}},             // never above the base
      {"2", u8"УН", {}, {U8(u8"G475:101=ВВ")}},                   // no preference: "ВВ"
  };
  for (const TCase& c : cases) {
    TBox47Row row = AdValoremRow("2010", "1000", "3", "60.00", c.specifics);
    row.Months = c.months;
    Rows({row});
    Check();
    EXPECT_EQ(On("G474"), c.amount) << c.months << "\n" << All();
    EXPECT_EQ(On("G475"), c.specific) << c.months << "\n" << All();
    // The base of a temporary import comes from the row itself; the
    // conditional row is missing.
    EXPECT_EQ(On("G472"), (TLines{"G472:703"}));
    EXPECT_TRUE(Has("47:701")) << All();
  }
}

TEST_F(Box47Test, NoteZBaseIsNotVerifiable) {
  TStavka& rate = AddRate(1, "2010", u8"10%");
  rate.BaseSpecifics = "Z";
  Rows({Duty()});
  Check();
  EXPECT_EQ(On("G472"), (TLines{"G472:565"}));
}

TEST_F(Box47Test, SpecificsByRowsModeProcedureAndElectronicStatus) {
  struct TCase {
    const char8_t* specifics;
    int edStat;
    TLines found;
  };
  const TCase cases[] = {
      {u8"ИУ", 0, {}},
      {u8"иу", 0, {}},                   // read as its box value
      {u8"ОП", 0, {}},                   // a paid row of another kind
      {u8"УН", 0, {U8(u8"G475:101=ИУ")}},      // not the rate's specifics
      {u8"ВУ", 0, {U8(u8"G475:101=ИУ")}},      // "ВУ" outside an electronic declaration
      {u8"ВУ", 32 + 6, {}},              // the low five bits of the status count
      {u8"ВУ", 12, {}},
  };
  AddRate(1, "2010", u8"10%");
  for (const TCase& c : cases) {
    doc.EdStat = c.edStat;
    Rows({AdValoremRow("2010", "1000", "10", "100.00", c.specifics)});
    doc.EdStat = c.edStat;
    Check();
    EXPECT_EQ(On("G475"), c.found) << U8(c.specifics) << " " << c.edStat << "\n" << All();
  }
}

TEST_F(Box47Test, CalculationDateByProcedureAndFeature) {
  struct TCase {
    const char* procedure;
    const char* previous;
    const char8_t* declType;
    const char* prevDocDate;
    const char* declared;
    TLines found;
  };
  const TCase cases[] = {
      {"40", "00", u8"ИМ", "", "20.01.2026", {}},
      {"40", "00", u8"ИМ", "", "19.01.2026", {"G4730:141=20.01.2026 16bn0124"}},
      {"40", "00", u8"ИМ", "", "", {"G4730:1=20.01.2026 16bn0124"}},
      {"40", "51", u8"ИМ", "10.01.2026", "20.01.2026", {"G4730:623=10.01.2026 16bn0124"}},
      {"40", "51", u8"ИМ", "", "20.01.2026", {}},  // without a valid box-40 date: the declaration date
      {"10", "21", u8"ИМ", "10.01.2026", "20.01.2026", {"G4730:623=10.01.2026 16bn0124"}},
      {"40", "00", u8"ВДТ", "05.01.2026", "20.01.2026", {"G4730:623=05.01.2026 16bn0124"}},
      {"40", "00", u8"ПВД", "10.01.2026", "15.01.2026", {}},
      {"40", "00", u8"ПВД", "10.01.2026", "21.01.2026", {"G4730:101 18fz0289"}},
  };
  AddRate(1, "2010", u8"10%");
  for (const TCase& c : cases) {
    info.Procedure = c.procedure;
    info.PrevProcedure = c.previous;
    info.DeclType = Utf8ToWin1251(U8(c.declType));
    Goods(1).PrevDocDate = c.prevDocDate;
    TBox47Row row = Duty();
    row.Date = c.declared;
    Rows({row});
    Check();
    EXPECT_EQ(On("G4730"), c.found) << c.procedure << "/" << c.previous << " " << c.declared << "\n" << All();
  }
}

TEST_F(Box47Test, RowsOfTwoRowPaymentsAndRowsTooMany) {
  struct TCase {
    const char8_t* preference;
    const char8_t* rate;
    std::vector<const char8_t*> specifics;  // one row each
    TLines found;                            // findings on "47" and G471
  };
  const TCase cases[] = {
      // Mode 1: one row; a second is a row too many.
      {u8"ООООООО", u8"10%", {u8"ИУ", u8"ИУ"}, {"G471:305"}},
      // Mode 2 (a duty preference): the conditional row is missing.
      {u8"ООГГООО", u8"10%", {u8"ИУ"}, {U8(u8"47:682 [УН]")}},
      {u8"ООГГООО", u8"10%", {u8"УН"}, {U8(u8"47:681 [УМ]")}},
      {u8"ООГГООО", u8"10%", {u8"ОП"}, {U8(u8"47:681 [ИУ]")}},
      {u8"ООГГООО", u8"10%", {u8"УН", u8"ИУ"}, {}},
      {u8"ООГГООО", u8"10%", {u8"УН", u8"ИУ", u8"ИУ"}, {"G471:305"}},
      // A composite rate in one row: the second term's row is missing.
      {u8"ООООООО", u8"10%+1 РУБ/КГ", {u8"ИУ"}, {"47:734"}},
  };
  for (const TCase& c : cases) {
    Goods(1).Rates.clear();
    Goods(1).PreferenceCode = Utf8ToWin1251(U8(c.preference));
    AddRate(1, "2010", c.rate);
    std::vector<TBox47Row> rows;
    for (const char8_t* s : c.specifics) rows.push_back(AdValoremRow("2010", "1000", "10", "100.00", s));
    Rows(rows);
    Check();
    TLines found;
    for (const std::string& line : Found())
      if (line.rfind("47:", 0) == 0 || line.rfind("G471:", 0) == 0) found.push_back(line);
    EXPECT_EQ(found, c.found) << U8(c.preference) << " " << U8(c.rate) << "\n" << All();
  }
}

TEST_F(Box47Test, ZeroRateRows) {
  AddRate(1, "2010", u8"0%");
  TBox47Row row = Duty();
  row.Rate = "";
  Rows({row});
  Check();
  EXPECT_EQ(Found(), (TLines{"G471:337", "G472:336", "G474:336"}));
  Rows({Duty()});
  Check();
  EXPECT_EQ(Found(), (TLines{"G471:302"}));
}

TEST_F(Box47Test, UnexpectedPaymentsAndFeeRowsOfLaterItems) {
  AddGoods();
  AddRate(1, "2010", u8"10%");
  TBox47Row excise = AdValoremRow("4010", "1000", "5", "50.00");
  TBox47Row laterFee = AdValoremRow("1010", "", "", "1231.00");
  laterFee.Goods = "2";
  Rows({Duty(), excise, laterFee});
  Check(1);
  EXPECT_EQ(On("G471"), (TLines{"G471:302"}));
  unit.FillPayments += " 10/ИУ"_w;
  Check(2);
  EXPECT_EQ(On("G471"), (TLines{"G471:303"}));
  // A payment the procedure does not charge.
  unit.FillPayments = "30/ИУ"_w;
  Check(1);
  EXPECT_EQ(On("G471"), (TLines{"G471:302", "G471:302"}));
  // A duty row after the previous procedure 78 is checked without the rates:
  // its amount is required and a number, and an empty one is no number
  // either (both codes show with the box's findings kept apart); the
  // specifics "УМ" let it stay empty.
  unit.FillPayments = "20/ИУ"_w;
  rt.NoMergeBoxes += ",G474";
  const std::string previous = info.PrevProcedure;
  info.PrevProcedure = "78";
  TBox47Row emptyAmount = Duty();
  emptyAmount.Amount = "";
  Rows({emptyAmount});
  Check(1);
  EXPECT_EQ(On("G474"), (TLines{"G474:1", "G474:8"}));
  emptyAmount.Specifics = U8(u8"УМ");
  Rows({emptyAmount});
  Check(1);
  EXPECT_EQ(On("G474"), TLines{});
  info.PrevProcedure = previous;
}

// ---- the customs fee ------------------------------------------------------------------

class FeeScaleTest : public Box47Fixture {
 protected:
  FeeScaleTest() {
    unit.FillPayments = "10/ИУ 20/ИУ 30/ИУ"_w;
    info.CustomsValueTotal = 300000;
    Goods(1).CustomsValue = 300000;
  }
  // The goods values at the invoice (the holder of the check's document is
  // not this fixture's): 300000 in all.
  void ValueAtInvoice() {
    rt.GTDSetup.SborTodayRate = 2;
    info.CurrencyRate = 1;
    info.InvoiceTotal = 300000;
    Goods(1).InvoicePrice = 300000;
  }
  // A fee row of the value scale, correct for 300000.
  static TBox47Row ValueFee() {
    TBox47Row row;
    row.Code = "1010";
    row.Base = "300000";
    row.BaseCurrency = "643";
    row.Rate = "2462";
    row.Kind = "*";
    row.RateCurrency = "643";
    row.Amount = "2462.00";
    row.Specifics = U8(u8"ИУ");
    return row;
  }
};

TEST_F(FeeScaleTest, RowsAgainstTheScale) {
  struct TCase {
    const char* name;
    void (*change)(TBox47Row&, TGtdInfo&);
    TLines found;
  };
  const TCase cases[] = {
      {"correct", [](TBox47Row&, TGtdInfo&) {}, {}},
      {"amount", [](TBox47Row& r, TGtdInfo&) { r.Amount = "2461"; }, {"G474:101=2462.00"}},
      {"rate", [](TBox47Row& r, TGtdInfo&) { r.Rate = "1231"; }, {"G473:101=2462 20ps0342"}},
      {"third-line operator", [](TBox47Row& r, TGtdInfo&) { r.Sign3 = "+"; }, {"G473Z1_3:2"}},
      {"unit", [](TBox47Row& r, TGtdInfo&) { r.Unit = "796"; }, {"G4733:2"}},
      {"kind", [](TBox47Row& r, TGtdInfo&) { r.Kind = ""; }, {"G4731:1=*"}},
      // The currencies: "643" named where a box is empty; the rate's and the
      // amount's currency of another value get 101 without it.
      {"base currency", [](TBox47Row& r, TGtdInfo&) { r.BaseCurrency = "840"; }, {"G4721:101=643"}},
      {"rate currency", [](TBox47Row& r, TGtdInfo&) { r.RateCurrency = "840"; }, {"G4732:101"}},
      {"rate currency empty", [](TBox47Row& r, TGtdInfo&) { r.RateCurrency = ""; }, {"G4732:1=643"}},
      {"amount currency", [](TBox47Row& r, TGtdInfo&) { r.AmountCurrency = "840"; }, {"G4741:101"}},
      {"amount currency empty", [](TBox47Row& r, TGtdInfo&) { r.AmountCurrency = ""; }, {"G4741:1=643"}},
      {"conditional", [](TBox47Row& r, TGtdInfo&) { r.Specifics = U8(u8"УН"); }, {U8(u8"G475:101=ИУ")}},
      {"rate date", [](TBox47Row& r, TGtdInfo&) { r.Date = "19.01.2026"; }, {}},
      {"other date", [](TBox47Row& r, TGtdInfo&) { r.Date = "18.01.2026"; }, {"G4730:141=20.01.2026 18fz0289"}},
      {"value unknown",
       [](TBox47Row&, TGtdInfo& i) { i.CustomsValueTotal = 0; },
       {"G472:316", "G473:306", "G474:307"}},
  };
  for (const TCase& c : cases) {
    info.CustomsValueTotal = 300000;
    Goods(1).PreferenceCode = "ООООООО"_w;
    TBox47Row row = ValueFee();
    c.change(row, info);
    Rows({row});
    Check();
    EXPECT_EQ(Found(), c.found) << c.name << "\n" << All();
  }
}

TEST_F(FeeScaleTest, EntriesOwedAndUnmatched) {
  // No fee row at all.
  Rows({});
  Check();
  EXPECT_EQ(Found(), (TLines{U8(u8"47:300=1010- Таможенные сборы за таможенное оформление товаров")}));
  // A second fee row finds no entry.
  Rows({ValueFee(), ValueFee()});
  Check();
  EXPECT_EQ(Found(), (TLines{"G471:302"}));
  // Temporary declaring: one fixed fee, no base.
  info.DeclType = "ВТД"_w;
  TBox47Row fixed = ValueFee();
  fixed.Base = "";
  fixed.BaseCurrency = "";
  fixed.Rate = "500";
  fixed.Amount = "500.00";
  Rows({fixed});
  Check();
  EXPECT_EQ(Found(), TLines{});
  // Vessels: the fee per vessel and the value; a row for the value only.
  ValueAtInvoice();
  info.DeclType = "ИМ"_w;
  info.ShipFeeGoods = 2;
  Rows({ValueFee()});
  Check();
  EXPECT_EQ(Found(), (TLines{U8(u8"47:733 [временного ввоза/вывоза судов, ставка 20000] 20ps0342")}));
  // A vessel row: unit "796" and the count in the base.
  TBox47Row vessels = ValueFee();
  vessels.Base = "2";
  vessels.BaseCurrency = "";
  vessels.Rate = "20000";
  vessels.Amount = "40000.00";
  vessels.Unit = "796";
  Rows({vessels, ValueFee()});
  Check();
  EXPECT_EQ(Found(), TLines{});
  // An uncertain number of vessels: 391 once, counted as none.
  info.ShipFeeGoods = -1;
  Rows({ValueFee()});
  Check();
  EXPECT_EQ(Found(), (TLines{"47:391"}));
}

TEST_F(FeeScaleTest, ExportsGoodsWithoutValueAndExemptions) {
  // Goods without customs value (procedure 70): a fee per goods item.
  info.Procedure = "70";
  TBox47Row perItem = ValueFee();
  perItem.Base = "1";
  perItem.BaseCurrency = "";
  perItem.Rate = "250";
  perItem.Amount = "250.00";
  Rows({perItem});
  Check();
  EXPECT_EQ(Found(), TLines{});
  // An export of goods free of export duty under procedure 10 owes no fee.
  info.Procedure = "10";
  info.Direction = "ЭК"_w;
  info.ExportDutyBits = 1;
  Rows({ValueFee()});
  Check();
  EXPECT_EQ(Found(), (TLines{U8(u8"G471:382 [На товары не облагаемые ЭК пошлиной] 18fz0289")}));
  // A particular export declaring ("НТД") with goods of ad valorem duty
  // (valued at the invoice) and goods of other duty: the fixed fee of the
  // feature and the value entry.
  ValueAtInvoice();
  info.DeclType = "НТД"_w;
  info.ExportDutyBits = 6;
  Goods(1).ExportDutyKind = 2;
  AddGoods().ExportDutyKind = 4;
  TBox47Row particular = perItem;
  particular.Base = "";
  particular.Rate = "700";
  particular.Amount = "700.00";
  Rows({particular, ValueFee()});
  Check();
  EXPECT_EQ(Found(), TLines{});
  std::vector<TStSborNew> entries = BuildCustomsFeeScaleGTD(rt, unit);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(Win1251ToUtf8(entries[0].Title), U8(u8"особенности декларирования НТД"));
  EXPECT_DOUBLE_EQ(entries[1].Base, 300000);
}

TEST_F(FeeScaleTest, FeeRowsOfDeclarationsThatOweNoFee) {
  struct TCase {
    const char* name;
    void (*set)(TGtdInfo&, TGtdTovar&);
    TLines found;
  };
  const TCase cases[] = {
      {"components", [](TGtdInfo& i, TGtdTovar&) { i.DeclType = "ЗКТ"_w; },
       {U8(u8"G471:382 [При поставке компонентов] 11pr0206")}},
      {"export free of duty",
       [](TGtdInfo& i, TGtdTovar&) {
         i.Direction = "ЭК"_w;
         i.Procedure = "10";
         i.ExportDutyBits = 1;
       },
       {U8(u8"G471:382 [На товары не облагаемые ЭК пошлиной] 18fz0289")}},
      {"re-export of processed goods",
       [](TGtdInfo& i, TGtdTovar& g) {
         i.Direction = "ЭК"_w;
         i.Procedure = "31";
         i.PrevProcedure = "51";
         i.Features = "044";
         g.FeatureCode = "044";
       },
       {U8(u8"G471:382 [При реэкспорте продкутов переработки] 21ps0364")}},
  };
  for (const TCase& c : cases) {
    info.DeclType = "ИМ"_w;
    info.Direction = "ИМ"_w;
    info.Procedure = "40";
    info.PrevProcedure = "00";
    c.set(info, Goods(1));
    Rows({ValueFee()});
    Check();
    EXPECT_EQ(On("G471"), c.found) << c.name << "\n" << All();
  }
}

TEST_F(FeeScaleTest, AppendixGoodsAndOilExports) {
  // Goods of the appendix: one fixed fee.
  info.Fee2023Rate = "5000";
  TBox47Row appendix = ValueFee();
  appendix.Base = "";
  appendix.BaseCurrency = "";
  appendix.Rate = "5000";
  appendix.Amount = "5000.00";
  Rows({appendix});
  Check();
  EXPECT_EQ(Found(), TLines{});
  // A fee row for the value scale instead matches the appendix fee.
  Rows({ValueFee()});
  Check();
  EXPECT_EQ(Found(), (TLines{"G472:2", "G4721:309", "G473:101=5000 20ps0342", "G474:101=5000.00"}));
  // Oil products exported to the union under a procedure that charges no
  // fee: the fee row is unexpected, a conditional one at level 2.
  info.Fee2023Rate.clear();
  AddRegime("Вывоз нефтепродуктов"_w, "QV_ЭКТС"_w, "");
  unit.SetChosenRegime(&kind.Regimes.back());
  unit.FillPayments = "20/ИУ"_w;
  rt.GTDSetup.OilTSNoSbor = 2;
  Goods(1).TnvedCode = "2710124500";
  TBox47Row conditional = ValueFee();
  conditional.Specifics = U8(u8"УН");
  Rows({conditional});
  unit.SetChosenRegime(&kind.Regimes.back());
  Check();
  EXPECT_EQ(On("G471"), (TLines{"G471:302 11ps0529 w"}));
}

TEST_F(FeeScaleTest, SumGoodsValuesByMode) {
  AddGoods().ExportDutyKind = 2;
  AddGoods().ExportDutyKind = 4;
  Goods(1).ExportDutyKind = 1;
  Goods(3).HasFee2023 = 1;
  rt.GTDSetup.SborTodayRate = 2;
  info.CurrencyRate = 10;
  for (int n = 1; n <= 3; ++n) Goods(n).InvoicePrice = n;
  Rows({});
  struct TCase {
    int mode, count;
    double sum;
  };
  const TCase cases[] = {{0, 1, 10}, {1, 2, 50}, {2, 2, 40}, {3, 1, 20}, {4, 1, 30},
                         {8 + 2, 1, 10}, {5, 0, 0}, {16, 0, 0}};
  for (const TCase& c : cases) {
    int count = -1;
    double sum = -1;
    SumGoodsValuesForFeeGTD(rt, unit, count, sum, c.mode);
    EXPECT_EQ(count, c.count) << c.mode;
    EXPECT_DOUBLE_EQ(sum, c.sum) << c.mode;
  }
}

// ---- required payments -----------------------------------------------------------------

TEST_F(Box47Test, RequiredPaymentsMissingFromTheBox) {
  AddRate(1, "2010", u8"10%");
  TStavka& uncertain = AddRate(1, "", u8"");
  uncertain.Possibly = 1;
  uncertain.OtherKinds = "4010";
  Rows({AdValoremRow("5010", "1100", "20", "220.00")});
  Check();
  EXPECT_EQ(On("47"), (TLines{U8(u8"47:301=2010- ВВОЗНАЯ ТАМОЖЕННАЯ ПОШЛИНА"), U8(u8"47:555=4010- АКЦИЗ")}));
  // Goods item 1 with an amount-only row: the fee is not looked at.
  TBox47Row amountOnly;
  amountOnly.Code = "9080";
  amountOnly.Amount = "10";
  amountOnly.Specifics = U8(u8"ИУ");
  Goods(1).Rates.clear();
  Rows({amountOnly});
  Check();
  EXPECT_EQ(All(), "");
}

TEST_F(Box47Test, ListDeclarationAndAmountOnlyRows) {
  info.ListDeclaring = true;
  AddGoods();
  TBox47Row later = Duty();
  later.Goods = "2";
  TBox47Row amountOnly;
  amountOnly.Code = "9080";
  amountOnly.Amount = "10";
  amountOnly.Rate = "5";
  amountOnly.Specifics = U8(u8"ИУ");
  amountOnly.Date = "";
  Rows({amountOnly, later});
  Check(2);
  EXPECT_EQ(Found(), (TLines{"G471:308"}));
  info.ListDeclaring = false;
  Check(1);
  EXPECT_EQ(Found(), (TLines{"G4730:1=20.01.2026", "G473:550 [9080]"}));
  // Its amount is required and a number: an empty one is no number either
  // (both codes show with the box's findings kept apart).
  rt.NoMergeBoxes += ",G474";
  amountOnly.Amount = "";
  Rows({amountOnly, later});
  Check(1);
  EXPECT_EQ(On("G474"), (TLines{"G474:1", "G474:8"}));
}

TEST_F(Box47Test, OilExportDutyByMethodology) {
  info.Direction = "ЭК"_w;
  info.Procedure = "10";
  Goods(1).TnvedCode = "2710124500";
  AddRate(1, "3010", u8"5%");
  SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\nrow 1 | 07052\n");
  Rows({AdValoremRow("3010", "1000", "5", "50.00")});
  Check();
  EXPECT_EQ(On("G471"), (TLines{"G471:732 13ps0276"}));
  Goods(1).Origin.Code = "BY";
  Check();
  EXPECT_EQ(On("G471"), TLines{});
}

// ---- bad input --------------------------------------------------------------------------

TEST_F(Box47Test, BadCodesNumbersAndRates) {
  AddRate(1, "2010", u8"10%");
  TBox47Row shortCode = Duty();
  shortCode.Code = "10";
  TBox47Row letters = Duty();
  letters.Code = "abcd";
  Rows({shortCode, letters});
  Check();
  EXPECT_EQ(On("G471"), (TLines{"G471:590=10 10sr0378", "G471:4"}));
  // G47_ND of a code ending in "1": a number up to 999 (a fraction passes
  // the number test). No payment list names such a code, so the line check
  // is called on its own here.
  struct TCase {
    const char* number;
    TLines found;
  };
  const TCase cases[] = {{"5", {}},           {"", {"G47_ND:1", "G47_ND:8"}}, {"1.5", {}}, {"1000", {"G47_ND:299"}},
                         {"1000.5", {"G47_ND:299"}}, {"x", {"G47_ND:8"}}};
  rt.NoMergeBoxes += ",G47_ND";
  TStavka rate;
  rate.Kind = "2011";
  rate.Rate1 = "10%";
  for (const TCase& c : cases) {
    TBox47Row row = Duty();
    row.Code = "2011";
    row.Number = c.number;
    Rows({row});
    TPaymentRowIndex rows;
    rows.Build(unit, 1);
    unit.Table(TGtdTable::PlatR)->GoToRecord(1);
    doc.Errors.ClearDocErrors();
    CheckPaymentLineGTD(rt, unit, Goods(1), rows, rate, 2, 1);
    EXPECT_EQ(On("G47_ND"), c.found) << c.number << "\n" << All();
  }
  // A factor that is no number, a rate text of an operator alone: findings,
  // no crash.
  Goods(1).Rates.clear();
  AddRate(1, "2010", u8"+");
  TBox47Row factor = Duty();
  factor.Factor = "x";
  Rows({factor});
  Check();
  EXPECT_FALSE(Found().empty());
}

// A box-47 table without the base (an older layout) reads it as the base's
// blank number field, which reads 0: the rows find what they find with it
// blank (the rate and the amount asked for, the rate kind not to be
// cleared), and nothing stands on the base. The rows: a duty row of a goods
// item with a preference (its row not calculated) without a base, and the
// same without rate and amount.
TEST_F(Box47Test, TableWithoutTheBase) {
  AddRate(1, "2010", u8"10%");
  TBox47Row duty = Duty();
  duty.Base.clear();
  TBox47Row noRate = duty;
  noRate.Rate.clear();
  noRate.Amount.clear();
  // The rows' findings with the table's base as given (a number field), or
  // with no base field at all.
  const auto found = [&](const TBox47Row& row, bool withBase) {
    std::string layout = kBox47Layout;
    const std::string base = "field G472 C 17\n";
    std::string line = row.Line();
    if (withBase) {
      layout.replace(layout.find(base), base.size(), "field G472 N 17 2\n");
    } else {
      layout.erase(layout.find(base), base.size());
      const std::size_t code = line.find(" | ");
      line.erase(line.find(" | ", code + 3), 3 + row.Base.size());
    }
    SubTable("DBRPLATR.DBF", layout + line);
    SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\n");
    Open();
    unit.Info = &info;
    unit.Doc = &doc;
    Check();
    TLines lines;
    for (const std::string& l : Found())
      if (l.rfind("G472:", 0) != 0) lines.push_back(l);
    return lines;
  };
  Goods(1).PreferenceCode = "ООТОООО"_w;
  for (const TBox47Row& row : {duty, noRate}) {
    const TLines blank = found(row, true);
    EXPECT_EQ(found(row, false), blank) << row.Line();
    for (const std::string& l : blank) EXPECT_NE(l.rfind("G4731:2", 0), 0u) << l;
  }
}

TEST_F(Box47Test, MissingScaleAndManyRowsOfOneItem) {
  // Without St_Sbor.Dbf the value entry has no rate: the row's rate differs.
  DeleteOneFile(dir.File("ref/St_Sbor.Dbf"));
  unit.FillPayments += " 10/ИУ"_w;
  info.CustomsValueTotal = 300000;
  TBox47Row fee;
  fee.Code = "1010";
  fee.Base = "300000";
  fee.BaseCurrency = "643";
  fee.Rate = "2462";
  fee.Kind = "*";
  fee.RateCurrency = "643";
  fee.Amount = "2462";
  fee.Specifics = U8(u8"ИУ");
  AddRate(1, "2010", u8"10%");
  std::vector<TBox47Row> rows = {fee};
  for (int i = 0; i < 1000; ++i) rows.push_back(Duty());
  Rows(rows);
  Check();
  EXPECT_EQ(On("G473"), (TLines{"G473:101=0 20ps0342"}));
  // Every duty row after the first is a row too many.
  EXPECT_EQ(On("G471").size(), 999u);
}

TEST_F(Box47Test, AmountsUnderTheRoundingModes) {
  AddRate(1, "2010", u8"10%");
  struct TCase {
    int mode;
    const char* base;
    const char* amount;
  };
  // 1234.565 × 10 %: exact in decimal, not in binary.
  const TCase cases[] = {{1, "1234.57", "123.46"}, {2, "1234.56", "123.45"}, {3, "1234.57", "123.46"},
                         {4, "1235", "124"}};
  for (const TCase& c : cases) {
    rt.GTDSetup.RoundMethod = c.mode;
    Goods(1).CustomsValue = 1234.565;
    Rows({AdValoremRow("2010", c.base, "10", c.amount)});
    Check();
    EXPECT_EQ(On("G474"), TLines{}) << c.mode << "\n" << All();
    EXPECT_EQ(On("G472"), TLines{}) << c.mode << "\n" << All();
  }
  rt.GTDSetup.RoundMethod = 1;
  Rows({AdValoremRow("2010", "1234.57", "10", "123.45")});
  Check();
  EXPECT_EQ(On("G474"), (TLines{"G474:101=123.46"}));
}

// ---- the driver's pass ---------------------------------------------------------------

TEST_F(Box47Test, ThePassOfTheDriverChecksEveryGoodsItem) {
  const TGtdGoodsCheck* pass = GoodsDeclarationChecks().FindGoodsPass("47");
  ASSERT_NE(pass, nullptr);
  AddGoods();
  AddRate(1, "2010", u8"10%");
  AddRate(2, "2010", u8"10%");
  TBox47Row wrong = Duty();
  wrong.Goods = "2";
  wrong.Amount = "99";
  SubTable("DBRTOVAR.DBF", "field G32 N 3\nrow 1\nrow 2\n");
  Rows({Duty(), wrong});
  TGtdCheckList checks;
  checks.AddGoodsPass("47", *pass);
  rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  unit.SetChosenRegime(&kind.Regimes.front());
  unit.SetFillBoxes(std::string(kGtdBoxes));
  RunChecksGTD(rt, unit, checks);
  EXPECT_EQ(Found(), (TLines{"G474:101=100.00"}));
  EXPECT_EQ(Finding(0).GoodsNo, 2);
  EXPECT_EQ(Win1251ToUtf8(Finding(0).GoodsLabel), U8(u8"Платеж: 2010"));
  // Components (G07 "ЗКТ" of the header): the box is reported instead, once
  // for each goods item.
  doc.Errors.ClearDocErrors();
  header = U8(u8"field G071 C 8\nfield G072 D\nfield G073 C 7\nfield G011 C 2\nfield G012 C 2\nfield G07 C 3\n"
              u8"row 10000000 | 20.01.2026 | 0000001 | ИМ | 40 | ЗКТ\n");
  Rows({Duty(), wrong});
  unit.SetChosenRegime(&kind.Regimes.front());
  unit.SetFillBoxes(std::string(kGtdBoxes));
  RunChecksGTD(rt, unit, checks);
  EXPECT_EQ(Found(), (TLines{U8(u8"47:713 [данном таможенном режиме] 11pr0206"), U8(u8"47:713 [данном таможенном режиме] 11pr0206")}));
}

}  // namespace

namespace {

// The event goods are a situation of the declaration (procedure "90" with
// the declaration's movement feature "099"), not of a goods item: the box is
// reported under that situation's text and link, whatever the item's box 37.
TEST_F(Box47Test, ThePassReportsTheBoxOfAnEventDeclaration) {
  struct Case {
    const char* name;
    const char* procedure;
    const char* features;     // the declaration's
    const char* itemFeature;  // the goods item's own
    TLines found;
  };
  const std::string event = U8(u8"47:27 [декларировании товаров FIFA/UEFA 2017-2020] 17kr0043");
  const Case cases[] = {
      {"an event declaration", "90", "099", "099", {event}},
      {"an event declaration, the item's feature another", "90", "099", "000", {event}},
      {"the item's feature alone", "90", "000", "099", {}},
      {"another procedure", "40", "099", "099", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    info.Goods.clear();
    AddGoods().FeatureCode = c.itemFeature;
    AddRate(1, "2010", u8"10%");
    Rows({Duty()});
    info.Direction = "ИМ"_w;
    info.Procedure = c.procedure;
    info.Features = c.features;
    doc.Errors.ClearDocErrors();
    CheckAccruedPaymentsPassGTD(rt, unit, 1);
    EXPECT_EQ(Found(), c.found);
    EXPECT_TRUE(rt.CheckState.ObjectText.empty());
  }
}

}  // namespace
