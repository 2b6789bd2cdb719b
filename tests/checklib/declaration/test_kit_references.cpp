// The payment, country and price references of the sample kit as the build
// produces them (<build>/samples/zorvel): 47_1.Dbf, Taxinfo.dat in code page
// 866, the country groups of Countrs.dbf and the limits of tn2price.dbf.
#include <gtest/gtest.h>

#include "checklib/declaration/condition.h"
#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "core/files/fileio.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"
#include "core/zorvel/zrvsetup.h"
#include "tests/support/test_paths.h"

using namespace ferian;

namespace {

// These tests run the same lookups on the reference files of the built sample kit instead of
// tables written by the test. SetUp points the runtime at the kit and reads its settings, and then
// payments, countries, one condition and one price row are looked up. The expected kinds and
// groups follow the kit's own Taxinfo.dat, so they need not agree with tests that write their own.
const std::string kZorvel = std::string(FERIAN_BINARY_DIR) + "/samples/zorvel/";

class KitReferences : public ::testing::Test {
 protected:
  // The paths are set before ReadDeclProgramSettings is called. If the kit is missing, the ASSERT
  // ends the setup with a clear message before anything is read.
  void SetUp() override {
    ASSERT_TRUE(FileExists(kZorvel + "Ref/47_1.Dbf")) << "the sample kit is built with the project";
    rt.ZrvPath = kZorvel;
    rt.ZrvIniPath = kZorvel + "Zrv.ini";
    rt.RefDir = kZorvel + "Ref/";
    TDeclProgramPlace place{kZorvel, kZorvel + "Zrv.ini", false};
    std::string refDir = rt.RefDir;
    ReadDeclProgramSettings(rt, place, refDir);
  }
  TRuntime rt;
};

TEST_F(KitReferences, PaymentKindsNamesAndSpecifics) {
  // Each payment falls in its own group: fees, duties, excises, VAT.
  EXPECT_EQ(GetPaymentKind(rt, "1010"), 1);
  EXPECT_EQ(GetPaymentGroup(rt, "1010"), 1);
  EXPECT_EQ(GetPaymentGroup(rt, "2010"), 2);
  EXPECT_EQ(GetPaymentGroup(rt, "2050"), 2);
  EXPECT_EQ(GetPaymentGroup(rt, "01"), 3);
  EXPECT_EQ(GetPaymentGroup(rt, "4010"), 3);
  EXPECT_EQ(GetPaymentGroup(rt, "5010"), 4);
  EXPECT_EQ(GetPaymentGroup(rt, "30"), 4);
  EXPECT_EQ(GetPaymentName(rt, "5010"), "НАЛОГ НА ДОБАВЛЕННУЮ СТОИМОСТЬ"_w);
  EXPECT_EQ(OldToNewPaymentCode(rt, "13"), "1030");
  // The list is keyed by old codes: 5010 is looked up as 30.
  EXPECT_EQ(GetPaymentSpecifics(rt, "5010", "10/БН 20/ИУ 30/ОП"_w), "ОП"_w);
}

TEST_F(KitReferences, CountryGroupsAndTheUserDefinitionInConditions) {
  // Turned off after SetUp has read the kit's settings, so that Rnb for CN comes from the country
  // table.
  rt.GTDSetup.RnbAll = false;
  TGtdInfo info;
  TGtdTovar goods;
  GetCountryInfo(rt, nullptr, "CN", "20.01.2026", goods.Origin);
  EXPECT_EQ(goods.Origin.DigitalCode, "156");
  EXPECT_EQ(goods.Origin.Group, 3);
  EXPECT_TRUE(goods.Origin.Rnb);
  GetCountryInfo(rt, nullptr, "DE", "20.01.2026", info.TradingCountry);
  EXPECT_TRUE(info.TradingCountry.Eu);
  TCountry offshore;
  GetCountryInfo(rt, nullptr, "KY", "20.01.2026", offshore);
  EXPECT_TRUE(offshore.Offshore);

  std::uint32_t kinds = 0;
  EXPECT_TRUE(EvaluateCondition(rt, "34_1=РАЗВИВ&11_1=EU&%ДОГОВОР_ПОСТАВКИ=1"_w, &info, &goods, kinds,
                                TConditionOptions{}));
  // The condition joins three parts with "&", and each sets the bit of its kind: the origin for
  // РАЗВИВ, the trading country for EU, and the user definition.
  EXPECT_EQ(kinds, CondKindBit(kCondKindOrigin) | CondKindBit(kCondKindTrading) | CondKindBit(kCondKindUserDef));
}

TEST_F(KitReferences, PriceLimitRow) {
  // The row is found through MinCode, the key field named in this call.
  EXPECT_EQ(GetRefFieldValue(rt, "tn2price.dbf", {"MinCode"}, {LiteralKey("8517130000")}, "Price"), "<=0.5 КГ/ШТ"_w);
}

}  // namespace
