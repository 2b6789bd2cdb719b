// The situation rules of box 44 over the kit's sample declaration for goods:
// its box-44 documents are complete. A declaration of the feature "ПТД" is
// not asked for the invoice: without the invoice of goods item 2 the rules
// still find nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checks/goods/documents/docs44.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/register.h"
#include "core/dbf/dbf.h"
#include "core/findings/checkdoc.h"
#include "core/run/checkdriver.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/sample_kit.h"
#include "tests/support/temp_dir.h"

namespace ferian::testing {
namespace {

TEST(Docs44SampleTest, TheSampleHasTheDocumentsItsSituationRequires) {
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
  EXPECT_EQ(found, std::vector<std::string>{});
  EXPECT_EQ(info->DeclType, "ПТД"_w);
  EXPECT_EQ(unit.Box44ContractText, "SH-2025-117 ОТ 15.10.2025"_w);
  // Goods item 2 without its invoice: still nothing for a "ПТД" declaration.
  TDBFFile* docs = unit.Table(TGtdTable::TechD);
  ASSERT_NE(docs, nullptr);
  for (int recNo = 1; recNo <= docs->RecordCount(); ++recNo)
    if (docs->GoToRecord(recNo) && Trim(docs->GetFieldText("G32")) == "2" && Trim(docs->GetFieldText("G441")) == "04021")
      docs->SetFieldText("G441", "04999");
  unit.GoodsRows = {};
  CheckSituationDocsGTD(rt, unit, *info->GoodsItem(2));
  EXPECT_EQ(doc->Errors.DocErrorCount(), 0);
  // The same declaration as an ordinary one is asked for it, and for the
  // transit document of its goods carried from the border.
  info->DeclType = "ИМ"_w;
  CheckSituationDocsGTD(rt, unit, *info->GoodsItem(2));
  found.clear();
  for (int i = 0; i < doc->Errors.DocErrorCount(); ++i) {
    const TDocError& e = doc->Errors.DocError(i);
    found.push_back(IntToStr(e.GoodsNo) + " " + IntToStr(e.Code) + " " + e.RequiredValue);
  }
  EXPECT_EQ(found, (std::vector<std::string>{"2 330 09013 N транзитной декл./02024 N Книжки МДП"_w,
                                             "2 281 04021 № Счета(инвойса) от XX-XX-XXXX"_w}));
}

// The certificate of origin of goods item 2 (China, the form of other
// countries, issued a month before the declaration) passes the entry rules;
// changed copies of it give the findings of its code, date and country.
TEST(Docs44SampleTest, TheCertificateOfOriginOfGoodsItemTwo) {
  TempDir user;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  OpenSampleDeclaration(rt, user, doc);
  ASSERT_TRUE(doc);
  rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  RegisterGoodsDeclarationChecks(rt);
  (*rt.Checkers.Find("GTD"))(rt, *doc);
  TGtdInfo* info = GtdInfoOf(*doc);
  ASSERT_NE(info, nullptr);
  rt.CheckState.StartDocument(doc.get());
  TGtdUnit unit;
  BindGtdTables(unit, doc->Tables.get());
  unit.Doc = doc.get();
  unit.Info = info;
  rt.CheckState.GoodsNo = 2;
  TGtdTovar& goods = *info->GoodsItem(2);
  ASSERT_EQ(goods.Origin.Code, "CN");
  TDBFFile* docs = unit.Table(TGtdTable::TechD);
  ASSERT_NE(docs, nullptr);
  int certificate = 0;
  for (int recNo = 1; recNo <= docs->RecordCount() && certificate == 0; ++recNo)
    if (docs->GoToRecord(recNo) && Trim(docs->GetFieldText("G441")) == "06013") certificate = recNo;
  ASSERT_GT(certificate, 0);
  const struct {
    const char* name;
    const char* field;
    const char* value;
    std::vector<std::string> found;  // field, code, required value
  } cases[] = {
      {"as in the sample", "", "", {}},
      {"issued more than a year before", "G443", "10.01.2025", {"G443 640 "}},
      {"of another country", "G44SFCNTRY", "VN", {"G44SFCNTRY 30 CN"}},
      {"without its country", "G44SFCNTRY", "", {"G44SFCNTRY 722 CN"}},
      {"the code of the CIS form", "G441", "06011", {"G441 101 06013"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(docs->GoToRecord(certificate));
    docs->SetFieldText("G441", "06013");
    docs->SetFieldText("G443", "22.12.2025");
    docs->SetFieldText("G44SFCNTRY", "CN");
    if (*c.field) docs->SetFieldText(c.field, c.value);
    doc->Errors.ClearDocErrors();
    unit.GoodsRows = {};
    ASSERT_TRUE(docs->GoToRecord(certificate));
    rt.CheckState.CurrentTable = docs;
    CheckPresentedDocGTD(rt, unit, goods);
    std::vector<std::string> found;
    for (int i = 0; i < doc->Errors.DocErrorCount(); ++i) {
      const TDocError& e = doc->Errors.DocError(i);
      EXPECT_EQ(e.GoodsNo, 2);
      found.push_back(e.FieldPath + " " + IntToStr(e.Code) + " " + e.RequiredValue);
    }
    EXPECT_EQ(found, c.found);
  }
}

}  // namespace
}  // namespace ferian::testing
