// The import duty rate of box 33 and the preferences by the country of
// origin, through the goods loop over kit-built rate tables.
#include <gtest/gtest.h>

#include "core/zorvel/zrvsetup.h"
#include "tests/checks/goods/tariff/duty_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

const char8_t* const kTariff5 =
    u8"row * | E1 | Единый тариф | E1\n"
    u8"row 8471300000 | 8471300000 | Машины | E1 | | 01.01.2020 | | | | | 2010 | 5%\n";
const char8_t* const kTariff10 =
    u8"row * | E1 | Единый тариф | E1\n"
    u8"row 8471300000 | 8471300000 | Машины | E1 | | 01.01.2020 | | | | | 2010 | 10%\n";
const char8_t* const kTariffComma =
    u8"row * | E1 | Единый тариф | E1\n"
    u8"row 8471300000 | 8471300000 | Машины | E1 | | 01.01.2020 | | | | | 2010 | 0,5 ЕВРО/КГ\n";
const char8_t* const kPreferList =
    u8"row * | PR1 | Перечень товаров развивающихся стран | PR1\n"
    u8"row 8471300000 | 8471300000 | Машины | PR1 | | 01.01.2020\n";

class ImportDutyTest : public DutyFixture {};

TEST_F(ImportDutyTest, PreferenceOfDevelopingAndLeastDevelopedCountries) {
  struct TCase {
    const char* origin;
    const char* box44;
    TLines findings;
    TLines rates;
    const char8_t* tariff = kTariff5;
  };
  const TCase cases[] = {
      // Developing country without a certificate of origin: the preference
      // is missed; the rate with it would be three quarters of the tariff.
      {"CN", "", {U8(u8"636 [происхождения|3.75%] PR1")}, {U8(u8"2010 5% 5% ОО ИУ E1")}},
      // With the certificate the preference applies to the paid rate.
      {"CN", "row 1 | 06011\n", {}, {U8(u8"2010 5% 3.75% ГГ ИУ E1")}},
      // Least developed country: duty free with the certificate.
      {"AF", "", {U8(u8"636 [происхождения|Б/ПОШ] PR1")}, {U8(u8"2010 5% 5% ОО ИУ E1")}},
      {"AF", "row 1 | 06011\n", {}, {U8(u8"2010 5% 5% НН УН E1")}},
      // A developed country: no list consulted, no finding.
      {"DE", "", {}, {U8(u8"2010 5% 5% ОО ИУ E1")}},
      // A specific rate written with a decimal comma: three quarters of it.
      {"CN", "", {U8(u8"636 [происхождения|0,375 ЕВРО/КГ] PR1")}, {U8(u8"2010 0,5 ЕВРО/КГ 0,5 ЕВРО/КГ ОО ИУ E1")},
       kTariffComma},
      {"CN", "row 1 | 06011\n", {}, {U8(u8"2010 0,5 ЕВРО/КГ 0,375 ЕВРО/КГ ГГ ИУ E1")}, kTariffComma},
  };
  for (const TCase& c : cases) {
    Rates("St_imp.dbf", c.tariff);
    Rates("Prefer.dbf", kPreferList);
    Item1("8471300000", c.origin);
    Box44(c.box44);
    doc.Errors.ClearDocErrors();
    info.Goods.clear();
    rt.RefCache.Free(rt.TempDir);
    rt.LookupCache.Clear();
    rt.ResetStates();
    Run();
    EXPECT_EQ(Duty(), c.findings) << c.origin << " " << c.box44;
    EXPECT_EQ(RatesOf1(), c.rates) << c.origin << " " << c.box44;
  }
}

TEST_F(ImportDutyTest, SerbianOriginWithoutProof) {
  Rates("St_imp.dbf", kTariff5);
  Rates("Serbia.Dbf",
        u8"row * | FTA | Соглашение | FTA\nrow 8471300000 | 8471300000 | Машины | FTA | | 01.01.2020"
        u8" | | | | | 2010 | 0%\n");
  Item1("8471300000", "RS");
  Run();
  // The Serbian table is not consulted: the tariff rate stands.
  EXPECT_EQ(Duty(), TLines{"631 20kr0122"});
  EXPECT_EQ(RatesOf1(), TLines{U8(u8"2010 5% 5% ОО ИУ E1")});
}

TEST_F(ImportDutyTest, NoImportDutyChargedNoRate) {
  unit.FillPayments = "10/ИУ 50/ИУ"_w;
  Rates("St_imp.dbf", kTariff5);
  Rates("Prefer.dbf", kPreferList);
  Item1("8471300000", "CN");
  Run();
  EXPECT_TRUE(Duty().empty());
  EXPECT_TRUE(Item(1).Rates.empty());
}

TEST_F(ImportDutyTest, RatesDoubledWithoutMostFavouredNationTreatment) {
  rt.GTDSetup.RnbAll = false;
  const struct {
    const char8_t* tariff;
    TLines rates;
  } cases[] = {
      {kTariff10, {U8(u8"2010 20% 20% ОО ИУ E1")}},
      // A specific rate written with a decimal comma is doubled whole.
      {kTariffComma, {U8(u8"2010 1 ЕВРО/КГ 1 ЕВРО/КГ ОО ИУ E1")}},
  };
  for (const auto& c : cases) {
    Rates("St_imp.dbf", c.tariff);
    Item1("8471300000", "KP");
    info.Goods.clear();
    rt.RefCache.Free(rt.TempDir);
    rt.LookupCache.Clear();
    rt.ResetStates();
    Run();
    EXPECT_EQ(RatesOf1(), c.rates) << U8(c.tariff);
  }
}

TEST_F(ImportDutyTest, MaximumRateWithoutProofOfOrigin) {
  // The maximum table's row holds for another origin only: the tariff rate is
  // taken, the maximum is found when the origin is not proven.
  const char8_t* const maximum =
      u8"row * | MX | Максимальные ставки | MX\n"
      u8"row 8471300000 | 8471300000 | Машины | MX | | 01.01.2020 | | 34_1=KP | | | 2010"
      u8" | 10%\n";
  struct TCase {
    const char8_t* declared;
    TLines findings;
    TLines rates;
  };
  const TCase cases[] = {
      {u8"row 1 | 2010 | 1000 | 10% | % | | 100 | ИУ\n", {"714 [5%]"}, {U8(u8"2010 10% 10% ОО ИУ MX")}},
      {u8"row 1 | 2010 | 1000 | 5% | % | | 50 | ИУ\n",
       {U8(u8"182 [более высокая ставка пошлины|Потребуется подтверждение страны происхождения] 16bn0124")},
       {U8(u8"2010 5% 5% ОО ИУ MX")}},
  };
  for (const TCase& c : cases) {
    Rates("St_imp.dbf", kTariff5);
    Rates("ST_IMP_MAX.DBF", maximum);
    Item1("8471300000", "DE");
    Box47(U8(c.declared));
    doc.Errors.ClearDocErrors();
    info.Goods.clear();
    rt.RefCache.Free(rt.TempDir);
    rt.LookupCache.Clear();
    rt.ResetStates();
    Run();
    EXPECT_EQ(Duty(), c.findings) << U8(c.declared);
    EXPECT_EQ(RatesOf1(), c.rates) << U8(c.declared);
  }
}

TEST_F(ImportDutyTest, LowerMaximumRateLeavesTheRateAndItsLink) {
  Rates("St_imp.dbf", kTariff5);
  Rates("ST_IMP_MAX.DBF",
        u8"row * | MX | Максимальные ставки | MX\n"
        u8"row 8471300000 | 8471300000 | Машины | MX | | 01.01.2020 | | 34_1=KP | | | 2010"
        u8" | 3%\n");
  Item1("8471300000", "DE");
  Run();
  EXPECT_TRUE(Duty().empty());
  EXPECT_EQ(RatesOf1(), TLines{U8(u8"2010 5% 5% ОО ИУ E1")});
}

TEST_F(ImportDutyTest, VietnameseFreeTrade) {
  info.DispatchCountry.Code = "VN";
  info.TradingCountry.Code = "VN";
  struct TCase {
    const char* freeRate;
    const char* box44;
    TLines findings;
    TLines rates;
    const char* leftText = "";  // an object text left before box 33
  };
  const TCase cases[] = {
      // Duty free by the agreement, proven: the preference "ВТ".
      {"0%", "row 1 | 06018\n", {}, {U8(u8"2010 10% 10% ВТ УН 16kr0036")}},
      // Not proven: the agreement's rate is named.
      {"0%", "", {U8(u8"645 [Вьетнама|Б/ПОШ] 15bn0092")}, {U8(u8"2010 10% 10% ОО ИУ E1")}},
      // The duty-free finding's text is its own, whatever was left before.
      {"0%", "", {U8(u8"645 [Вьетнама|Б/ПОШ] 15bn0092")}, {U8(u8"2010 10% 10% ОО ИУ E1")}, "X "},
      {"3%", "", {U8(u8"645 [Вьетнама|3%] 15bn0092")}, {U8(u8"2010 10% 10% ОО ИУ E1")}},
      // A lower rate of the agreement, proven: paid at it.
      {"3%", "row 1 | 06018\n", {}, {U8(u8"2010 3% 3% ВТ ИУ 16kr0036")}},
  };
  for (const TCase& c : cases) {
    Rates("St_imp.dbf", kTariff10);
    RefTable("ST_VIETN.DBF", std::string(kRateLayout) + U8(u8"row * | VT | Соглашение | VT\n") +
                                 "row 8471300000 | 8471300000 | M | VT | | 01.01.2020 | | | | | 2010 | " +
                                 c.freeRate + "\n");
    Item1("8471300000", "VN");
    Box44(c.box44);
    doc.Errors.ClearDocErrors();
    info.Goods.clear();
    rt.RefCache.Free(rt.TempDir);
    rt.LookupCache.Clear();
    rt.ResetStates();
    const std::string leftText = c.leftText;
    checks.AddItemBox("33", [leftText](TRuntime& r, TGtdUnit& u, TGtdTovar& g, TGoodsLoopState& loop) {
      r.CheckState.ObjectText = leftText;
      CheckCommodityBox33GTD(r, u, g, loop);
    });
    Run();
    EXPECT_EQ(Duty(), c.findings) << c.freeRate << " " << c.box44;
    EXPECT_EQ(RatesOf1(), c.rates) << c.freeRate << " " << c.box44;
  }
}

TEST_F(ImportDutyTest, IranianOriginWithoutProof) {
  info.DispatchCountry.Code = "IR";
  info.TradingCountry.Code = "IR";
  Rates("St_imp.dbf", kTariff10);
  Rates("ST_IRAN.DBF",
        u8"row * | IR | Соглашение | IR\nrow 8471300000 | 8471300000 | Машины | IR | | 01.01.2020"
        u8" | | | | | 2010 | 3%\n");
  Item1("8471300000", "IR");
  Run();
  EXPECT_EQ(Duty(), TLines{U8(u8"645 [Республики Иран|3%] 23bn0208")});
  EXPECT_EQ(RatesOf1(), TLines{U8(u8"2010 10% 10% ОО ИУ E1")});
}

TEST_F(ImportDutyTest, PossibleExemptionIsAWarning) {
  Rates("St_imp.dbf", kTariff10);
  Rates("Osv_st_imp.dbf",
        u8"row * | OS | Освобождение | OS\nrow * | OS2 | Второе | OS2\n"
        u8"row 8471300000 | 8471300000 | Машины | OS | | 01.01.2020\n"
        u8"row - | * | Для целей науки | OS | | | | | | | 2010 | 0%\n"
        u8"row - | - | Прочие | OS2 | | | | | | | 2010 | 10%\n");
  Item1("8471300000", "DE");
  Run();
  EXPECT_EQ(
      Duty(),
      TLines{U8(
          u8"700 [Пошлины (при подтверждении целевого назначения товара)] OS2 w")});  // the link of the row
                                                                                      // the lookup chose
}

TEST_F(ImportDutyTest, MoneyDeclaredAsGoods) {
  // Money declared as goods: the preference "ВБ", paid conditionally.
  info.MoneyDeclaring = true;
  Rates("St_imp.dbf", kTariff10);
  Item1("8471300000", "DE");
  Run();
  EXPECT_EQ(RatesOf1(), TLines{U8(u8"2010 10% 10% ВБ УН E1")});
}

}  // namespace
