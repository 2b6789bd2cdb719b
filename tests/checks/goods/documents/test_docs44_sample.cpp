// The situation rules of box 44 over the kit's sample declaration for goods:
// its box-44 documents are complete but for the invoice of goods item 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checks/goods/documents/docs44.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/register.h"
#include "core/findings/checkdoc.h"
#include "core/run/checkdriver.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/sample_kit.h"
#include "tests/support/temp_dir.h"

namespace ferian::testing {
namespace {

TEST(Docs44SampleTest, OnlyTheInvoiceOfGoodsItem2IsMissing) {
  TempDir user;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  OpenSampleDeclaration(rt, user, doc);
  ASSERT_TRUE(doc);
  rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  RegisterGoodsDeclarationChecks(rt);
  // The checker gathers the declaration's data and its goods items.
  (*rt.Checkers.Find("GTD"))(rt, *doc);
  TGtdInfo* info = GtdInfoOf(*doc);
  ASSERT_NE(info, nullptr);
  ASSERT_EQ(info->Goods.size(), 2u);
  doc->Errors.ClearDocErrors();
  rt.CheckState.StartDocument(doc.get());
  TGtdUnit unit;
  BindGtdTables(unit, doc->Tables.get());
  unit.Doc = doc.get();
  unit.Info = info;
  for (int goodsNo : {1, 2}) {
    rt.CheckState.GoodsNo = goodsNo;
    CheckSituationDocsGTD(rt, unit, *info->GoodsItem(goodsNo));
  }
  std::vector<std::string> found;
  for (int i = 0; i < doc->Errors.DocErrorCount(); ++i) {
    const TDocError& e = doc->Errors.DocError(i);
    found.push_back(IntToStr(e.GoodsNo) + " " + e.FieldPath + " " + IntToStr(e.Code) + " " + e.RequiredValue);
  }
  EXPECT_EQ(found, std::vector<std::string>{"2 44 281 04021 № Счета(инвойса) от XX-XX-XXXX"_w});
}

}  // namespace
}  // namespace ferian::testing
