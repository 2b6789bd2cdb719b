// The helpers of the XML document checks: presented documents of the
// current block, box-44 requirements marked by them, and the number of a
// preceding document by its code.
#include <gtest/gtest.h>

#include "checklib/declaration/holders.h"
#include "checks/other/xml/vorndoc.h"
#include "tests/checks/other/xmldoc_fixture.h"

using namespace ferian;
using ferian::testing::FindingSet;

namespace {

// An application whose first goods item has three presented documents and a
// preceding document, the second none.
const char* const kGoods =
    "<GoodsItemDetails><GoodsNumericId>1</GoodsNumericId>"
    "<PresentedDocDetails><Code>01151</Code></PresentedDocDetails>"
    "<PresentedDocDetails><Code>01153</Code></PresentedDocDetails>"
    "<PresentedDocDetails><Code></Code></PresentedDocDetails>"
    "<PrecedingDocDetails><PrecedingDocumentModeCode>09031</PrecedingDocumentModeCode>"
    "<PrDocumentNumber>10216100/150126/0000123</PrDocumentNumber><Empty>x</Empty></PrecedingDocDetails>"
    "</GoodsItemDetails>"
    "<GoodsItemDetails><GoodsNumericId>2</GoodsNumericId></GoodsItemDetails>";

// The helpers under test take the runtime but no document, so they work from whichever block the
// model has current. Each test therefore selects its block before the call.
class VornDocTest : public ferian::testing::XmlDocCheckTest {
 protected:
  void SetUp() override {
    XmlDocCheckTest::SetUp();
    // A kind without a checker: the document is read and made current only.
    ASSERT_TRUE(Check("STATICFORM", std::string("<?xml version=\"1.0\"?><VORNSTATICFORM USER=\"x\"><NUMBER>1</NUMBER>") +
                                        kGoods + "</VORNSTATICFORM>"));
    // Check runs the driver as well as loading the text, so anything that run reported is dropped
    // before a test looks at Findings.
    ctx->Errors.ClearDocErrors();
    rt.CheckState.StartDocument(ctx.get());
  }
  // Selects from the root, so it works wherever an earlier step left the current block; n counts
  // from 1.
  TDataBlock* Item(int n) {
    model->SelectBlock(model->Root(), "GoodsItemDetails", n);
    return model->CurrentBlock();
  }
  TVornDocUnit unit{"PresentedDocDetails", "Code"};
};

}  // namespace

// One matching code in the comma list is enough. A code must match whole, so "0115" misses 01151,
// while "0115*" matches by prefix. An empty list finds nothing, even though item 1 has a document
// with an empty code.
TEST_F(VornDocTest, PresentedDocumentsOfTheCurrentBlock) {
  const struct {
    int item;
    const char* codes;
    bool found;
  } cases[] = {
      {1, "01151,01153,01161", true}, {1, "01153", true},  {1, "0115", false}, {1, "", false},
      {1, "0115*", true},             {1, "0116*", false}, {2, "01151", false},
  };
  for (const auto& c : cases) {
    TDataBlock* item = Item(c.item);
    EXPECT_EQ(HasPresentedDocVornDoc(rt, unit, c.codes), c.found) << c.item << " " << c.codes;
    // The search must put the current block back, since callers go on reading from it.
    EXPECT_EQ(model->CurrentBlock(), item);
  }
}

TEST_F(VornDocTest, RequirementStateFollowsThePresentedDocuments) {
  Item(1);
  TDoc44 doc44;
  doc44.State = 1;
  // Item 1 has no 01161, so the state stays 1; 01153 below is present and moves it to 2.
  SetDoc44StateIfPresented(rt, unit, doc44, "01161", 2);
  EXPECT_EQ(doc44.State, 1);
  SetDoc44StateIfPresented(rt, unit, doc44, "01153", 2);
  EXPECT_EQ(doc44.State, 2);
}

// An empty number gives code 1 under both document codes. Only 09031 is held here to the 8/6/7
// digit form with slashes: hyphens give code 32 with the pattern as required value, while 09999
// accepts free text.
TEST_F(VornDocTest, NumberOfAPrecedingDocumentByItsCode) {
  const struct {
    const char* code;
    const char* number;
    std::set<std::string> findings;
  } cases[] = {
      {"09031", "", {"1@PRDOCUMENTNUMBER="}},
      {"09031", "10216100/150126/0000123", {}},
      {"09031", "10216100-150126-0000123", {"32@PRDOCUMENTNUMBER=00000000/000000/0000000"}},
      {"09999", "что угодно"_w, {}},
      {"09999", "", {"1@PRDOCUMENTNUMBER="}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + Win1251ToUtf8(c.number));
    // The cases share one context; without this, code 1 from the first case would still be there
    // in the second, which expects none.
    ctx->Errors.ClearDocErrors();
    Item(1);
    // The search starts at the goods item just selected, so Item(1) has to come first.
    model->SelectBlock(model->CurrentBlock(), "PrecedingDocDetails", 1);
    TDataBlock* block = model->CurrentBlock();
    block->Values[static_cast<std::size_t>(block->FieldBlock->IndexOf("PRDOCUMENTNUMBER"))] = c.number;
    // The block keeps its own code 09031 throughout; the 09999 cases show that the argument
    // decides the rule.
    CheckPrecedingDocNumber(rt, c.code, "PrDocumentNumber");
    EXPECT_EQ(Findings(), c.findings);
  }
}
