// The express cargo declaration through the XML document driver: the holder
// it fills, the declaration level, the house waybills and the goods items,
// over the kit's register (docs/ecd1) edited per case.
#include <gtest/gtest.h>

#include "checklib/declaration/holders.h"
#include "checks/other/xml/express.h"
#include "core/startup/userio.h"
#include "core/text/textutil.h"
#include "tests/checks/other/xmldoc_fixture.h"

using namespace ferian;
using ferian::testing::FindingSet;
using ferian::testing::TXmlEdit;

namespace {

constexpr const char* kKind = "EXPRESSCARGODECLARATION";
constexpr const char* kRoot = "VORNEXPRESSCARGODECLARATION";

std::string KitRegister() {
  std::string text;
  EXPECT_TRUE(ReadWholeFile(ferian::testing::SampleKitDir() + "docs/ecd1/register.xml", text));
  return text;
}

// Counts the polls of the stop flag: every gauge step of the check polls once.
struct TPollCounter : IMessagePump {
  int polls = 0;
  int stopAt = 0;  // the poll that raises the stop flag; 0: none
  TRuntime* rt = nullptr;
  void ProcessMessages() override {
    ++polls;
    if (stopAt != 0 && polls == stopAt) rt->CheckAborted = true;
  }
};

class ExpressCheckTest : public ferian::testing::XmlDocCheckTest {
 protected:
  // The kit's register without its two faults: the first waybill's weight
  // put right and the waybill without goods removed (with the register's
  // totals), then the edits.
  std::string Register(const std::vector<TXmlEdit>& edits = {}) const {
    std::string text = ReplaceText(Utf8ToWin1251(KitRegister()), "encoding=\"UTF-8\"", "encoding=\"windows-1251\"");
    std::vector<TXmlEdit> all = {{"GoodsShipment_HouseShipment", std::nullopt, 2},
                                 {"UnifiedGrossWeightQuantity_GoodsQuantity", "4.5"},
                                 {"GoodsShipment_UnifiedGrossWeightQuantity_GoodsQuantity", "4.5"},
                                 {"GoodsShipment_CAValueAmount_CurrencyQuantity", "120"},
                                 {"GoodsShipment_CustomsCost_CurrencyQuantity", "10925.04"}};
    all.insert(all.end(), edits.begin(), edits.end());
    return ferian::testing::EditXml(text, all, kRoot);
  }
  void CheckRegister(const std::vector<TXmlEdit>& edits = {}) { ASSERT_TRUE(Check(kKind, Register(edits))); }
  const TGtdInfo& Info() const { return *GtdInfoOf(*ctx); }
};

struct TCase {
  const char* name;
  std::vector<TXmlEdit> edits;
  std::set<std::string> findings;
};

}  // namespace

TEST_F(ExpressCheckTest, TheKitsRegisterHasItsTwoFaults) {
  ASSERT_TRUE(Check(kKind, KitRegister()));
  EXPECT_EQ(Findings(), FindingSet({"137@UNIFIEDGROSSWEIGHTQUANTITY_GOODSQUANTITY=4.5", "854@OBJECTORDINAL="}));
}

TEST_F(ExpressCheckTest, HolderOfAnImportRegister) {
  CheckRegister();
  EXPECT_TRUE(Findings().empty());
  const TGtdInfo& info = Info();
  EXPECT_EQ(info.Direction, "ИМ"_w);
  EXPECT_EQ(info.Procedure, "40");
  EXPECT_EQ(info.DeclDate, "20.01.2026");
  EXPECT_EQ(info.PrevProcedure, "00");
  EXPECT_EQ(info.Features, "000");
  EXPECT_EQ(info.TradingCountry.Code, "CN");
  EXPECT_EQ(info.DispatchCountry.Code, "CN");
  EXPECT_EQ(info.DealNature, "00");
  EXPECT_EQ(info.DealFeature, "010");
  EXPECT_EQ(info.FeePreference, "ОО"_w);
  ASSERT_EQ(info.Goods.size(), 3u);
  EXPECT_EQ(info.Goods[2]->GoodsNo, 3);
  EXPECT_EQ(info.Goods[0]->TnvedCode, "8471300000");
  EXPECT_DOUBLE_EQ(info.Goods[0]->GrossMass, 2.5);
  EXPECT_DOUBLE_EQ(info.Goods[0]->InvoicePrice, 60);
  EXPECT_DOUBLE_EQ(info.Goods[0]->CustomsValue, 5462.52);
  EXPECT_EQ(info.Goods[0]->ProcedureCode, "ИМ00000"_w);
  EXPECT_EQ(info.Goods[0]->Origin.Code, "CN");
  EXPECT_EQ(model->CurrentBlock(), model->Root());
  EXPECT_EQ(rt.CheckProgressForm->Label3(), "Основные сведения"_w);
}
