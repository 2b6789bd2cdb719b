// The export duty rate of box 33 through the goods loop: the base price, the
// payment code, the preference of a zero rate, the union's countries and the
// warning about a rate raised before a declaration with a special feature.
#include <gtest/gtest.h>

#include "core/zorvel/zrvsetup.h"
#include "tests/checks/goods/tariff/duty_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

class ExportDutyTest : public DutyFixture {
 protected:
  ExportDutyTest() {
    info.Direction = "ЭК"_w;
    info.Procedure = "10";
    info.DeclType = "ЭК"_w;
    info.UsdRate = 90;
    info.UsdUnits = 1;
    info.EurRate = 100;
    info.EurUnits = 1;
    unit.FillPayments = "10/ИУ 25/ИУ"_w;
  }
  void Fresh() {
    doc.Errors.ClearDocErrors();
    info.Goods.clear();
    rt.RefCache.Free(rt.TempDir);
    rt.LookupCache.Clear();
    rt.ResetStates();
  }
};

TEST_F(ExportDutyTest, BasePriceAboveTheValuePerUnitFreesTheGoods) {
  // 500 dollars a tonne against 900 dollars for 2 tonnes: 450 a tonne.
  struct TCase {
    const char8_t* basePrice;
    TLines rates;
  };
  const TCase cases[] = {
      {u8"500 ДОЛ/Т", {U8(u8"3050 0% 0% ОО ИУ X1")}},
      {u8"400 ДОЛ/Т", {U8(u8"3050 10% 10% ОО ИУ X1")}},
      // The same in euro and in roubles per kilogram (0.405 euro, 40.5 roubles).
      {u8"0.41 ЕВРО/КГ", {U8(u8"3050 0% 0% ОО ИУ X1")}},
      {u8"0.40 ЕВРО/КГ", {U8(u8"3050 10% 10% ОО ИУ X1")}},
      {u8"40.5 РУБ/КГ", {U8(u8"3050 0% 0% ОО ИУ X1")}},
      // A base price that is no number is no base price.
      {u8"abc/КГ", {U8(u8"3050 10% 10% ОО ИУ X1")}},
  };
  for (const TCase& c : cases) {
    Rates("St_exp.dbf",
          (std::u8string(u8"row * | X1 | Вывозные пошлины | X1\n"
                         u8"row 2709000000 | 2709000000 | Нефть | X1 | | 01.01.2020 | | | | | | 10%"
                         u8" | | | | | | ") +
           c.basePrice + u8"\n")
              .c_str());
    Item1("2709000000", "RU", u8"ОООО", "| 1000000 | 2000 | 0 | 81000 | 0");
    Fresh();
    Run();
    EXPECT_EQ(RatesOf1(), c.rates) << U8(c.basePrice);
  }
}

TEST_F(ExportDutyTest, PaymentCodeAndZeroRates) {
  struct TCase {
    const char* taxCode;
    const char* rate;
    bool unionCountry;
    bool prefZerOO;
    TLines rates;
  };
  const TCase cases[] = {
      {"", "10%", false, true, {U8(u8"3050 10% 10% ОО ИУ X1")}},
      // The union's own goods going back to a member of it.
      {"3010", "10%", true, true, {U8(u8"3020 10% 10% ПН УН X1")}},
      {"3010", "10%", false, true, {U8(u8"3010 10% 10% ОО ИУ X1")}},
      {"", "0", false, true, {U8(u8"3050 0 0 ОО ИУ X1")}},
      {"", "0", false, false, {U8(u8"3050 0 0 -- ИУ X1")}},
  };
  for (const TCase& c : cases) {
    rt.GTDSetup.PrefZerOO = c.prefZerOO;
    info.DispatchCountry.Eek = c.unionCountry;
    Rates("St_exp.dbf", (u8"row * | X1 | Вывозные пошлины | X1\n"
                         u8"row 2709000000 | 2709000000 | Нефть | X1 | | 01.01.2020 | | | | | " +
                         std::u8string(reinterpret_cast<const char8_t*>(c.taxCode)) + u8" | " +
                         std::u8string(reinterpret_cast<const char8_t*>(c.rate)) + u8"\n")
                            .c_str());
    Item1("2709000000", "RU", u8"ОООО", "| 1000000 | 2000 | 0 | 81000 | 0");
    Fresh();
    Run();
    EXPECT_EQ(RatesOf1(), c.rates) << c.taxCode << " " << c.rate << " " << c.prefZerOO;
  }
}

TEST_F(ExportDutyTest, RateRaisedShortlyBeforeAPreliminaryDeclaration) {
  info.DeclType = "ПВД"_w;
  const char8_t* const raised =
      u8"row * | X1 | Вывозные пошлины | X1\n"
      u8"row 2709000000 | 2709000000 | Нефть | X1 | | 01.01.2020 | 20.12.2025 | | | | | 5%\n"
      u8"row 2709000000 | 2709000000 | Нефть | X1 | | 21.12.2025 | | | | | | 10%\n";
  Rates("St_exp.dbf", raised);
  Item1("2709000000", "RU", u8"ОООО", "| 1000000 | 2000 | 0 | 81000 | 0");
  Run();
  EXPECT_EQ(Duty(), TLines{U8(u8"107 [ПВД] 18fz0289")});
  ASSERT_EQ(Item(1).Rates.size(), 1u);
  EXPECT_NE(Finding(Findings() - 1).Order->Title.find("ст.102)"_w), std::string::npos);
  // Lowered instead: nothing.
  Rates("St_exp.dbf",
        u8"row * | X1 | Вывозные пошлины | X1\n"
        u8"row 2709000000 | 2709000000 | Нефть | X1 | | 01.01.2020 | 20.12.2025 | | | | | 15%\n"
        u8"row 2709000000 | 2709000000 | Нефть | X1 | | 21.12.2025 | | | | | | 10%\n");
  Fresh();
  Run();
  EXPECT_TRUE(Duty().empty());
}

TEST_F(ExportDutyTest, NoExportDutyChargedNoRate) {
  unit.FillPayments = "10/ИУ"_w;
  Rates("St_exp.dbf",
        u8"row * | X1 | Вывозные пошлины | X1\n"
        u8"row 2709000000 | 2709000000 | Нефть | X1 | | 01.01.2020 | | | | | | 10%\n");
  Item1("2709000000", "RU", u8"ОООО", "| 1000000 | 2000 | 0 | 81000 | 0");
  Run();
  EXPECT_TRUE(Item(1).Rates.empty());
}

TEST_F(ExportDutyTest, MissingDollarRateGivesNoValuePerUnit) {
  // A base price in dollars without the declaration's dollar rate: the value
  // per unit cannot be had (a division by 0); the rate stays, the log says why.
  info.UsdRate = 0;
  Rates("St_exp.dbf",
        u8"row * | X1 | Вывозные пошлины | X1\n"
        u8"row 2709000000 | 2709000000 | Нефть | X1 | | 01.01.2020 | | | | | | 10% | | | | | |"
        u8" 500 ДОЛ/Т\n");
  Item1("2709000000", "RU", u8"ОООО", "| 1000000 | 2000 | 0 | 81000 | 0");
  MarkLog();
  Run();
  EXPECT_EQ(RatesOf1(), TLines{U8(u8"3050 10% 10% ОО ИУ X1")});
  EXPECT_NE(NewLog().find("Товар №1: стоимость единицы товара для базовой цены не определена"_w),
            std::string::npos);
}

TEST_F(ExportDutyTest, ExclusionsAndConditionalProcedures) {
  const char8_t* const rates =
      u8"row * | X1 | Вывозные пошлины | X1\n"
      u8"row 2709000000 | 2709000000 | Нефть | X1 | | 01.01.2020 | | | | | 3010 | 10%\n";
  // Going back to the union, but the code is excluded from the preference.
  info.DispatchCountry.Eek = true;
  Rates("St_exp.dbf", rates);
  Rates("ST_EXP_Excl.DBF",
        u8"row * | EX | Исключения | EX\nrow 2709000000 | 2709000000 | Нефть | EX | | 01.01.2020\n");
  Item1("2709000000", "RU", u8"ОООО", "| 1000000 | 2000 | 0 | 81000 | 0");
  Run();
  EXPECT_EQ(RatesOf1(), TLines{U8(u8"3020 10% 10% ОО ИУ X1")});
  // Re-export: the duty is charged conditionally.
  info.DispatchCountry.Eek = false;
  info.Procedure = "31";
  Rates("ST_EXP_Excl.DBF", u8"row * | EX | Исключения | EX\n");
  Item1("2709000000", "RU", u8"ОООО", "| 3100000 | 2000 | 0 | 81000 | 0");
  Fresh();
  Run();
  EXPECT_EQ(RatesOf1(), TLines{U8(u8"3010 10% 10% ПП УР X1")});
}

}  // namespace
