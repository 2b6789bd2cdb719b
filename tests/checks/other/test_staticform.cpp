// The statistical form through the XML document driver: its one rule and
// the walk of its sections, documents and goods items for the gauge.
#include <gtest/gtest.h>

#include "checks/other/xml/staticform.h"
#include "core/startup/userio.h"
#include "tests/checks/other/xmldoc_fixture.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::FindingSet;

namespace {

// Counts the polls of the stop flag: every gauge step of the check polls once.
struct TPollCounter : IMessagePump {
  int polls = 0;
  void ProcessMessages() override { ++polls; }
};

class StaticFormTest : public ferian::testing::XmlDocCheckTest {
 protected:
  // The form checked once more by its entry alone; the steps it took.
  int StepsOfTheEntry() {
    auto counter = std::make_unique<TPollCounter>();
    TPollCounter& count = *counter;
    rt.pump = std::move(counter);
    rt.CheckState.StartDocument(ctx.get());
    CheckStaticFormDocument(rt, *model);
    const int steps = count.polls;
    rt.pump.reset();
    return steps;
  }
  std::string Fixture(const std::string& name) const {
    std::string text;
    EXPECT_TRUE(ReadWholeFile(std::string(FERIAN_TEST_DATA) + "/xmldoc/" + name, text)) << name;
    return text;
  }
};

}  // namespace

TEST_F(StaticFormTest, AFormWithoutGoodsGivesOnlyCode17OnItsNumber) {
  ASSERT_TRUE(Check("STATICFORM", Fixture("staticform_nogoods.xml")));
  EXPECT_EQ(Findings(), FindingSet({"17@NUMBER="}));
  // After the eleven sections and the one document.
  EXPECT_EQ(rt.CheckProgressForm->Progress(), 12);
  EXPECT_EQ(StepsOfTheEntry(), 12);
  EXPECT_EQ(rt.CheckProgressForm->Label3(), "Основные сведения"_w);
  EXPECT_EQ(model->CurrentBlock(), model->Root());
  EXPECT_EQ(ctx->Errors.DocError(0).BoxLabel, "Вид транспорта"_w);
}

TEST_F(StaticFormTest, TwoGoodsItemsOfThreeDtiBlocksEachAreWalkedWithoutFinding) {
  ASSERT_TRUE(Check("STATICFORM", Fixture("staticform_goods.xml")));
  EXPECT_TRUE(Findings().empty());
  EXPECT_EQ(rt.CheckProgressForm->GaugeMax(), 2 + 9 + 11);
  EXPECT_EQ(rt.CheckState.GoodsNo, 2);
  EXPECT_EQ(rt.CheckState.BoxLabel, "Производитель"_w);
  EXPECT_EQ(rt.CheckProgressForm->Label3(), "Основные сведения"_w);
  EXPECT_EQ(model->CurrentBlock(), model->Root());
  EXPECT_EQ(StepsOfTheEntry(), 11 + 2 + 2 * (9 + 3));
}

TEST_F(StaticFormTest, DtiWalkPutsItsBlockBack) {
  ASSERT_TRUE(Check("STATICFORM", Fixture("staticform_goods.xml")));
  model->SelectBlock(model->Root(), "Goods", 2);
  TDataBlock* goods = model->CurrentBlock();
  auto counter = std::make_unique<TPollCounter>();
  TPollCounter& count = *counter;
  rt.pump = std::move(counter);
  EXPECT_TRUE(WalkStaticFormDti(rt, *model));
  EXPECT_EQ(model->CurrentBlock(), goods);
  EXPECT_EQ(count.polls, 3);
}

TEST_F(StaticFormTest, AStopInTheSectionsEndsTheCheckWithoutFinding) {
  struct TStopAt : IMessagePump {
    TRuntime& rt;
    explicit TStopAt(TRuntime& run) : rt(run) {}
    void ProcessMessages() override {
      if (rt.CheckState.BoxLabel == "Покупатель"_w) rt.CheckAborted = true;
    }
  };
  rt.pump = std::make_unique<TStopAt>(rt);
  ASSERT_TRUE(Check("STATICFORM", Fixture("staticform_nogoods.xml")));
  EXPECT_TRUE(Findings().empty());
  EXPECT_EQ(rt.CheckProgressForm->Progress(), 5);
  EXPECT_EQ(model->CurrentBlock(), model->Root());
}

TEST_F(StaticFormTest, ADocumentOfAnotherKindIsNotReadAsAForm) {
  // The kit's application is no statistical form: the loader refuses it.
  std::string text;
  ASSERT_TRUE(ReadWholeFile(ferian::testing::SampleKitDir() + "docs/arg1/application.xml", text));
  EXPECT_FALSE(Check("STATICFORM", text));
  EXPECT_FALSE(Check("STATICFORM", "<?xml version=\"1.0\"?><VORNSTATICFORM USER=\"x\"><NUMBER>1</NUMBER><Goods>"));
}

// A document held as a model takes its own number as its key and number text
// (the kind's key field, else the file name before "." + kind with "_" as
// "/"), not its file name: the headings of the protocols and the progress
// line carry it.
TEST_F(StaticFormTest, TheContextOfAFormCarriesTheFormsOwnNumber) {
  const std::string file = user.File("10702020_010120_0000001.STATICFORM.xml");
  auto document = std::make_unique<TDocument>(rt, "STATICFORM");
  ASSERT_TRUE(document->LoadFromXml(Fixture("staticform_goods.xml"), file, false, true));
  const std::string number = document->GetDocNumber();
  ASSERT_FALSE(number.empty());
  PrepareXmlCheckDoc(rt, std::move(document), file, ctx);
  EXPECT_EQ(ctx->NumberText, number);
  EXPECT_EQ(ctx->KeyText, number);
}
