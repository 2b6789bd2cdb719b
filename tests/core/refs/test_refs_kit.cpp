// The references of the sample kit (currency, rates by date, countries)
// answer the lookups as the sample check uses them.
#include <gtest/gtest.h>

#include "core/refs/currency.h"
#include "core/dbf/dbfkit.h"
#include "core/refs/reflookup.h"
#include "tests/core/refs/refs_fixture.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::RefsFixture;

namespace {

class KitRefs : public RefsFixture {
 protected:
  void SetUp() override {
    rt.ParvekDir = std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/";  // the rest-day calendar
    for (const char* table : {"Currency.dbf", "Valuta.dbf", "Countrs.dbf"}) {
      std::string error;
      ASSERT_TRUE(BuildDbfFile(std::string(FERIAN_SOURCE_DIR) + "/samples/zorvel/Ref/" + table +
                                   ".txt",
                               rt.RefDir + table, error))
          << error;
    }
  }
  void Rate(const char* currency, const char* date, double want) {
    double rate = 0;
    int units = 0;
    GetCurrencyRate(rt, currency, date, rate, 0, units);
    EXPECT_NEAR(rate, want, 1e-9) << currency << " " << date;
    EXPECT_EQ(units, 1) << currency << " " << date;
  }
};

TEST_F(KitRefs, RatesOfTheKit) {
  Rate("USD", "20.01.2026", 78.315);  // the current rates
  Rate("EUR", "14.01.2026", 91.487);  // a rate by date
  Rate("USD", "19.01.2026", 78.392);  // Monday: the rate of Saturday
}

TEST_F(KitRefs, CountriesOfTheKit) {
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"CODE"}, {LiteralKey("643")}, "ALFA2"), "RU");
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"ALFA2"}, {LiteralKey("CN")}, "KRNAME"),
            "КИТАЙ"_w);  // stored in code page 866
  EXPECT_EQ(GetRefFieldValue(rt, "Countrs.dbf", {"KRNAME"}, {LiteralKey("КИТАЙ"_w)}, "CODE"),
            "156");
  TRefCheckOptions options;
  options.Report = false;
  EXPECT_TRUE(CheckRefValues(rt, "Countrs.dbf", {"CODE", "ALFA2"}, {LiteralKey("156"), LiteralKey("CN")},
                             "15.01.2026", options));
  EXPECT_FALSE(CheckRefValues(rt, "Countrs.dbf", {"CODE"}, {LiteralKey("000")}, "15.01.2026", options));
}

}  // namespace
