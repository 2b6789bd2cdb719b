// The per-goods tables of packages, containers, excise stamps and delivery
// terms of the kit's goods declaration, checked per goods item after the
// declaration's own check, as box 31 calls them: packages for an item with
// package rows, containers for container transport (G19 "1"), stamps for an
// item that needs the excise-stamp document 01261, terms for an item with
// terms rows. Their findings as a text protocol must equal
// tests/data/protocols/sample_gtd_tables.txt (UTF-8, LF);
// FERIAN_WRITE_PROTOCOLS=1 writes it instead: look at every change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/goods/tables.h"
#include "checks/goods/register.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/run/checkdriver.h"
#include "core/run/protocol_writers.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/errcatalog.h"
#include "tests/support/sample_kit.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

std::string Readable(const std::string& bytes) {
  std::string text;
  for (char c : Win1251ToUtf8(bytes))
    if (c != '\r') text += c;
  return text;
}

}  // namespace

TEST(KitSampleTables, PackagesContainersStampsAndTermsOfEveryGoodsItem) {
  TempDir user;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  ferian::testing::OpenSampleDeclaration(rt, user, doc, ferian::testing::TFormatVersions::FromKit);
  ASSERT_NE(doc, nullptr);
  rt.ParvekDir = std::string(FERIAN_BINARY_DIR) + "/app/Parvek/";
  ReadErrorTexts(rt);
  ReadErrorLevels(rt);
  RegisterGoodsDeclarationChecks(rt);
  ASSERT_TRUE(RunDocumentCheck(rt, *doc));
  TGtdInfo* info = GtdInfoOf(*doc);
  ASSERT_NE(info, nullptr);

  // The tables' own findings only.
  doc->Errors.ClearDocErrors();
  rt.CheckState.StartDocument(doc.get());
  TGtdUnit unit;
  unit.Doc = doc.get();
  unit.Info = info;
  BindGtdTables(unit, doc->Tables.get());
  TDBFFile* goods = unit.Table(TGtdTable::Tovar);
  TDBFFile* header = unit.Table(TGtdTable::Header);
  ASSERT_NE(goods, nullptr);
  ASSERT_NE(header, nullptr);
  header->GoToRecord(1);
  const bool containers = Trim(header->GetFieldText("G19")) == "1";
  const TGoodsDeclFacts facts = GoodsDeclFactsGTD(unit);
  std::string summary;
  for (int goodsNo = 1; goodsNo <= goods->RecordCount(); ++goodsNo) {
    TGtdTovar* item = info->GoodsItem(goodsNo);
    ASSERT_NE(item, nullptr);
    const auto atGoods = [&] {
      goods->GoToRecord(goodsNo);
      rt.CheckState.CurrentTable = goods;
      rt.CheckState.GoodsNo = goodsNo;
      rt.CheckState.BoxLabel = "31";
    };
    atGoods();
    if (!unit.GoodsRowsOf(TGtdTable::Pk, goodsNo).empty()) {
      std::string counts;
      const int bits = CheckPackagesTableGTD(rt, unit, *item, counts);
      summary += IntToStr(goodsNo) + ": " + IntToStr(bits) + " " + counts + "\n";
    }
    atGoods();
    if (containers && !unit.GoodsRowsOf(TGtdTable::Cont, goodsNo).empty())
      CheckContainersTableGTD(rt, unit, goodsNo);
    atGoods();
    if (const TDoc44* stamps = FindDoc44(item->Docs44, "01261", kDoc44AnyState, 0))
      CheckExciseStampsGTD(rt, unit, stamps->State, goodsNo);
    atGoods();
    if (!unit.GoodsRowsOf(TGtdTable::Terms, goodsNo).empty()) CheckDeliveryTermsTableGTD(rt, unit, facts, goodsNo);
    EXPECT_EQ(rt.CheckState.CurrentTable, goods);
  }
  // Both items packed in material of sign "3" (bit 8), their counts marked "!".
  EXPECT_EQ(summary, "1: 8 !10\n2: 8 !5\n");

  // The kit's two faults: the container of both items loaded by each (378 on
  // each of its rows) and the pallets of item 2 without their weight (564).
  int faults = 0;
  for (int i = 0; i < doc->Errors.DocErrorCount(); ++i) {
    const TDocError& e = doc->Errors.DocError(i);
    if (e.FileName == "DBRCONT.DBF" && e.FieldPath == "CONTSTAT" && e.Code == 378) {
      EXPECT_TRUE(e.RecordNo == 1 || e.RecordNo == 3) << e.RecordNo;
      EXPECT_EQ(e.RequiredValue, "2");
      ++faults;
    }
    if (e.FileName == "DBRPK.DBF" && e.FieldPath == "PKINF" && e.Code == 564) {
      EXPECT_EQ(e.RecordNo, 2);
      EXPECT_EQ(e.GoodsNo, 2);
      ++faults;
    }
  }
  EXPECT_EQ(faults, 3);
  // The terms rows of both items repeat the header's terms "FOB": rows the
  // declaration has no use for when its goods share their terms (587).

  const TProtocolDoc root = ProtocolTree(*doc);
  TProtocolOptions options = ProtocolOptionsFor(rt);
  const std::string file = user.File("tables.txt");
  ASSERT_TRUE(SaveTextProtocol(rt, root, file, options));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(file, bytes));
  const std::string expectedPath = std::string(FERIAN_TEST_DATA) + "/protocols/sample_gtd_tables.txt";
  if (std::getenv("FERIAN_WRITE_PROTOCOLS") != nullptr) {
    ASSERT_TRUE(WriteFileAtomic(expectedPath, Readable(bytes)));
    return;
  }
  std::string expected;
  ASSERT_TRUE(ReadWholeFile(expectedPath, expected)) << expectedPath;
  EXPECT_EQ(Readable(bytes), expected);
}
