// Large declarations made from the kit's sample: goods records and their
// sub-table rows repeated and renumbered, rows of no goods item kept once,
// the rows in goods-number order or not, and the goods check over the result.
#include "tools/kitbuild/goodskit/goodskit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

const std::string kSample = std::string(FERIAN_BINARY_DIR) + "/samples/docs/gtd1/";

std::vector<std::string> Column(const std::string& path, std::string_view field) {
  TRuntime rt;
  TDBFFile table(rt);
  std::vector<std::string> values;
  if (!table.OpenTable(path, false)) return values;
  for (int r = 1; r <= table.RecordCount(); ++r) {
    table.GoToRecord(r);
    values.push_back(table.GetFieldText(field));
  }
  return values;
}

using TColumn = std::vector<std::string>;

TEST(GoodsKit, RepeatsTheGoodsAndTheirRows) {
  ASSERT_TRUE(FileExists(kSample + "DBRTOVAR.DBF")) << "the sample kit is built by the target samplekit";
  TempDir dir;
  TGoodsKitOptions options;
  options.GoodsCount = 5;
  std::string error;
  ASSERT_TRUE(ExpandGoodsDeclaration(kSample, dir.File("gtd5"), options, error)) << error;
  const std::string out = dir.File("gtd5/");
  EXPECT_EQ(Column(out + "DBRTOVAR.DBF", "G32"), (TColumn{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(Column(out + "DBRTOVAR.DBF", "G031"), (TColumn{"1", "2", "2", "2", "3"}));
  // The goods records alternate: item 3 is a copy of item 1, item 4 of item 2.
  EXPECT_EQ(Column(out + "DBRTOVAR.DBF", "G33"),
            (TColumn{"8471300000", "8517130000", "8471300000", "8517130000", "8471300000"}));
  // The two rows of item 1 go with items 1, 3 and 5, the four of item 2 (a
  // description row and three rows of identification codes) with items 2 and 4.
  EXPECT_EQ(Column(out + "DBRDINFO.DBF", "G32"),
            (TColumn{"1", "1", "2", "2", "2", "2", "3", "3", "4", "4", "4", "4", "5", "5"}));
  // Transport rows belong to no goods item: kept once.
  EXPECT_EQ(Column(out + "DBRTRANS.DBF", "NGR"), Column(kSample + "DBRTRANS.DBF", "NGR"));
  // The header is copied as it is.
  std::string source, copy;
  ASSERT_TRUE(ReadWholeFile(kSample + "DBR.DBF", source));
  ASSERT_TRUE(ReadWholeFile(out + "DBR.DBF", copy));
  EXPECT_EQ(source, copy);
}

TEST(GoodsKit, UnsortedRowsAndBadInput) {
  TempDir dir;
  // A goods table of two items, box-44 rows of both.
  const std::string src = dir.File("src/");
  ForceDirectories(src);
  std::string bytes, error;
  ASSERT_TRUE(BuildDbfFromText("field G32 N 3\nfield G33 C 10\nrow 1 | A\nrow 2 | B\n", bytes, error));
  WriteFileAtomic(src + "DBRTOVAR.DBF", bytes);
  ASSERT_TRUE(BuildDbfFromText("field G32 N 3\nfield G441 C 5\nrow 0 | X\nrow 1 | P\nrow 2 | Q\nrow 2 | R\n", bytes,
                               error));
  WriteFileAtomic(src + "DBRTECHD.DBF", bytes);
  TGoodsKitOptions options;
  options.GoodsCount = 4;
  ASSERT_TRUE(ExpandGoodsDeclaration(src, dir.File("sorted"), options, error)) << error;
  EXPECT_EQ(Column(dir.File("sorted/DBRTECHD.DBF"), "G32"), (TColumn{"0", "1", "2", "2", "3", "4", "4"}));
  EXPECT_EQ(Column(dir.File("sorted/DBRTECHD.DBF"), "G441"), (TColumn{"X", "P", "Q", "R", "P", "Q", "R"}));
  options.Unsorted = true;
  ASSERT_TRUE(ExpandGoodsDeclaration(src, dir.File("unsorted"), options, error)) << error;
  EXPECT_EQ(Column(dir.File("unsorted/DBRTECHD.DBF"), "G32"), (TColumn{"0", "2", "4", "2", "4", "1", "3"}));
  // Goods numbers that do not fit, no goods table, a count below 1.
  options.Unsorted = false;
  options.GoodsCount = 1000;
  EXPECT_FALSE(ExpandGoodsDeclaration(src, dir.File("big"), options, error));
  EXPECT_NE(error.find("does not fit"), std::string::npos);
  options.GoodsCount = 0;
  EXPECT_FALSE(ExpandGoodsDeclaration(src, dir.File("none"), options, error));
  options.GoodsCount = 3;
  EXPECT_FALSE(ExpandGoodsDeclaration(dir.File("missing/"), dir.File("none"), options, error));
}

}  // namespace

// A customs value declaration: its goods records with their sheet and place,
// its currency rows repeated with them, its header copied.
TEST(GoodsKit, RepeatsTheGoodsOfAValueDeclaration) {
  const std::string sample = std::string(FERIAN_BINARY_DIR) + "/samples/docs/dts1/";
  ASSERT_TRUE(FileExists(sample + "SBRSSTC.DBF")) << "the sample kit is built by the target samplekit";
  TempDir dir;
  TGoodsKitOptions options;
  options.GoodsCount = 5;
  std::string error;
  ASSERT_TRUE(ExpandGoodsDeclaration(sample, dir.File("dts5"), options, error)) << error;
  const std::string out = dir.File("dts5/");
  EXPECT_EQ(Column(out + "SBRSSTC.DBF", "G32"), (TColumn{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(Column(out + "SBRSSTC.DBF", "CH"), (TColumn{"2", "2", "2", "3", "3"}));
  EXPECT_EQ(Column(out + "SBRSSTC.DBF", "CH1"), (TColumn{"1", "2", "3", "1", "2"}));
  const TColumn rows = Column(out + "SBRSSCV.DBF", "G32");
  const TColumn sourceRows = Column(sample + "SBRSSCV.DBF", "G32");
  EXPECT_EQ(rows.size(), sourceRows.size() * 5 / 2);
  EXPECT_EQ(rows.front(), "1");
  EXPECT_EQ(rows.back(), "5");
  std::string source, copy;
  ASSERT_TRUE(ReadWholeFile(sample + "SBRHEAD.DBF", source));
  ASSERT_TRUE(ReadWholeFile(out + "SBRHEAD.DBF", copy));
  EXPECT_EQ(source, copy);
}

TEST(GoodsKit, RepeatsTheGoodsOfATransitDeclaration) {
  const std::string sample = std::string(FERIAN_BINARY_DIR) + "/samples/docs/td1/";
  ASSERT_TRUE(FileExists(sample + "DBRTOVAR.DBF")) << "the sample kit is built by the target samplekit";
  TempDir dir;
  TGoodsKitOptions options;
  options.GoodsCount = 7;
  std::string error;
  ASSERT_TRUE(ExpandGoodsDeclaration(sample, dir.File("td7"), options, error)) << error;
  const std::string out = dir.File("td7/");
  EXPECT_EQ(Column(out + "DBRTOVAR.DBF", "G32"), (TColumn{"1", "2", "3", "4", "5", "6", "7"}));
  // Each copy keeps its item's description row and box-44 entries.
  EXPECT_EQ(Column(out + "DBRTOVG.DBF", "G32"), (TColumn{"1", "2", "3", "4", "5", "6", "7"}));
  const TColumn entries = Column(out + "DBRTECHD.DBF", "G32");
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries.front(), "1");
  EXPECT_EQ(entries.back(), "7");
  std::string source, copy;
  ASSERT_TRUE(ReadWholeFile(sample + "DBR.DBF", source));
  ASSERT_TRUE(ReadWholeFile(out + "DBR.DBF", copy));
  EXPECT_EQ(source, copy);
}
