// Payment rates: the default preference of a rate row, the highest rate of a
// table (never asking), the price limits and the customs fee scale of the kit.
#include <gtest/gtest.h>

#include "checklib/payments.h"
#include "checklib/rates.h"
#include "core/dbf/dbfkit.h"
#include "tests/checklib/tariff_fixture.h"

using namespace ferian;
using ferian::testing::TariffFixture;

namespace {

// Builds two tables from the sample texts and a small DUTY.DBF by hand, all in the temporary
// reference folder that the base constructor has made.
class Rates : public TariffFixture {
 protected:
  void SetUp() override {
    Declaration();
    const std::string kit = std::string(FERIAN_SOURCE_DIR) + "/samples/zorvel/Ref/";
    for (const char* table : {"St_Sbor.Dbf", "Price2.dbf"}) {
      std::string error;
      ASSERT_TRUE(BuildDbfFile(kit + table + ".txt", rt.RefDir + table, error)) << error;
    }
    // The extra fields follow the ten common columns, so the eleventh value of a row is TaxCode
    // and the twelfth Stavka1. The 8471300000 row carries no rate of its own; its 10%, 12% and 0%
    // stand in the dash rows below it.
    Tariff("DUTY.DBF",
           "row * | 1001 | Act | D1\n"
           "row 8471300000 | 8471300000 | Duty | D1 | | | | | | | 2010\n"
           "row - | * | Ten | D1 | | | | | | | 2010 | 10%\n"
           "row - | * | Twelve | D1 | | | | 34_1=RS | | | 2010 | 12%\n"
           "row - | - | Zero | D1 | | | | | | | 2010 | 0%\n"
           "row 8517130000 | 8517130000 | Duty | D1 | | | | | | | 20 | 5% | | | | | --\n",
           "field TaxCode C 4\nfield Stavka1 C 20\nfield Stavka2 C 20\nfield Prim C 1\nfield Base C 1\n"
           "field BasePrice C 10\nfield Pref C 2\n");
  }
};

// ST_IMP.DBF yields two-character marks and ST_ACC.DBF one-character ones. An empty rate gives
// "--" even with PrefZerOO on, unlike a written "0%".
TEST_F(Rates, DefaultPreferenceOfARateRow) {
  struct TCase {
    const char* file;
    const char* rate;
    bool prefZerOO;
    bool ettIsARate;
    const char* pref;
  };
  const TCase cases[] = {
      {"ST_IMP.DBF", "10%", true, false, "ОО"_w},
      {"ST_IMP.DBF", "0%", true, false, "ОО"_w},   // written "0...": kept with PrefZerOO
      {"ST_IMP.DBF", "0%", false, false, "--"},
      {"ST_IMP.DBF", "", true, false, "--"},
      {"ST_IMP.DBF", "ЕТТ"_w, false, false, "ОО"_w},
      {"ST_IMP.DBF", "ETT", false, false, "ОО"_w},  // Latin look-alikes
      {"ST_IMP.DBF", "ЕТТ"_w, false, true, "--"},
      {"ST_ACC.DBF", "0%", false, false, "-"},
      {"ST_ACC.DBF", "5%", false, false, "О"_w},
  };
  for (const TCase& c : cases) {
    // Set anew for each case because the function reads this option from the run, while ettIsARate
    // is passed in.
    rt.GTDSetup.PrefZerOO = c.prefZerOO;
    EXPECT_EQ(DefaultPreference(rt, c.file, c.rate, c.ettIsARate), c.pref)
        << c.file << " " << c.rate << " " << c.prefZerOO;
  }
}

TEST_F(Rates, HighestRateWithoutQuestions) {
  // With these settings questions are allowed, so a count of zero below shows that the lookup
  // itself keeps silent.
  rt.settings.RefAskId = 1;
  rt.settings.UseZrvAsk = true;
  TGtdTovar goods = Goods(1, "8471300000");
  goods.Origin.Code = "RS";
  TStavka rate;
  GetRefRate(rt, "DUTY.DBF", goods, "20.01.2026", rate, "");
  EXPECT_EQ(rate.Kind, "2010");
  EXPECT_EQ(rate.Rate1, "12%");  // the origin term holds whatever the country
  EXPECT_EQ(rate.Pref, "ОО"_w);
  EXPECT_EQ(fake->Asked, 0);
  // Both settings must come out as they went in, or later lookups of the run would stop asking.
  EXPECT_EQ(rt.settings.RefAskId, 1);
  EXPECT_TRUE(rt.settings.UseZrvAsk);
  struct TCase {
    const char* given;
    bool above;
  };
  // True means that the table holds more than was declared: its highest rate of 12% beats 10%, but
  // not an equal 12% or a larger 15%.
  for (const TCase c : {TCase{"10%", true}, TCase{"12%", false}, TCase{"15%", false}}) {
    TStavka declared;
    declared.Rate1 = c.given;
    EXPECT_EQ(FindRefRate(rt, "DUTY.DBF", goods, "20.01.2026", declared), c.above) << c.given;
  }
  // A code row with its own rate; an old two-character kind made new.
  GetRefRate(rt, "DUTY.DBF", Goods(1, "8517130000"), "20.01.2026", rate, "");
  EXPECT_EQ(rate.Rate1, "5%");
  EXPECT_EQ(rate.Kind, OldToNewPaymentCode(rt, "20"));
  GetRefRate(rt, "DUTY.DBF", Goods(1, "8517130000"), "20.01.2026", rate, "5010");
  // A kind given by the caller replaces the one from the row, here 5010 instead of the converted
  // 20.
  EXPECT_EQ(rate.Kind, "5010");
  GetRefRate(rt, "DUTY.DBF", Goods(1, "9999999999"), "20.01.2026", rate, "");
  // The same rate object still held 5% from the call before, so an empty Rate1 proves that a
  // failed search clears it.
  EXPECT_EQ(rate.Rate1, "");
  EXPECT_TRUE(Has(Log(), "Ставка в справочнике не найдена!"_w));
  TStavka none;
  none.Rate1 = "1%";
  EXPECT_FALSE(FindRefRate(rt, "NOSUCH.DBF", goods, "20.01.2026", none));
  // The result is false here as for a rate that is high enough; only RefMissing tells that there
  // was no table to compare with.
  EXPECT_TRUE(Info().RefMissing);
}

TEST_F(Rates, PriceLimitsOfTheKit) {
  TStavka rate;
  TGtdTovar goods = Goods(1, "8471300000");
  GetPrice2Rate(rt, goods, "20.01.2026", rate, false);
  EXPECT_EQ(rate.Kind, "Price2");
  EXPECT_EQ(rate.Rate1, "150 USD");
  EXPECT_EQ(rate.Rate2, "120 USD");
  EXPECT_EQ(rate.BaseLetter, "G");
  goods = Goods(2, "8517130000");
  goods.Origin.Code = "DE";
  GetPrice2Rate(rt, goods, "20.01.2026", rate, false);
  // The rate is reused on purpose: "Price2" from the first goods must not survive when no limit is
  // found for the second.
  EXPECT_EQ(rate.Kind, "");
}

// The scale depends on the date as well as the value: 300000 costs 2462 in 2026 but 1550 in 2023.
// The reduced fee is three quarters, 1231 * 0.75 = 923.25, taken from the same row 4. With the
// letter, a zero value still finds row 8.
TEST_F(Rates, CustomsFeeScaleOfTheKit) {
  struct TCase {
    const char* date;
    const char* letter;
    double value;
    TFeeReduced reduced;
    double fee;
    std::int32_t row;
  };
  const TCase cases[] = {
      {"20.01.2026", "", 150000, TFeeReduced::No, 1231, 4},
      {"20.01.2026", "", 150000, TFeeReduced::Yes, 923.25, 4},
      {"20.01.2026", "", 300000, TFeeReduced::No, 2462, 5},
      {"20.01.2026", "", 5000000, TFeeReduced::No, 30000, 7},
      {"10.05.2023", "", 300000, TFeeReduced::No, 1550, 2},
      {"10.05.2023", "", 900000, TFeeReduced::No, 3100, 3},
      {"20.01.2026", "Э"_w, 0, TFeeReduced::No, 500, 8},
      {"10.05.2023", "Э"_w, 0, TFeeReduced::No, 0, 0},
  };
  for (const TCase& c : cases) {
    EXPECT_DOUBLE_EQ(GetCustomsFeeRate(rt, c.date, c.reduced, c.letter, c.value), c.fee)
        << c.date << " " << c.value << " " << c.letter;
    // Read right after the fee call, since the next lookup overwrites it. Row 0 marks that nothing
    // was chosen, which a fee of 0 alone would not show.
    EXPECT_EQ(Info().ChosenRow, c.row) << c.date << " " << c.value;
  }
  EXPECT_EQ(Info().RefName, "St_Sbor.Dbf");
}

// Uses the base fixture, whose reference folder has no fee table. The zero value goes first: once
// the second call has set RefMissing, the flag could no longer show that the first one returned
// early.
TEST_F(TariffFixture, NoFeeWithoutValueAndLetterNorTable) {
  EXPECT_EQ(GetCustomsFeeRate(rt, "20.01.2026", TFeeReduced::No, "", 0), 0);
  EXPECT_FALSE(Info().RefMissing);  // the scale was not even looked for
  EXPECT_EQ(GetCustomsFeeRate(rt, "20.01.2026", TFeeReduced::No, "", 100), 0);
  EXPECT_TRUE(Info().RefMissing);
}

}  // namespace
