// The goods-group index over outside tables: bounded by the table's size,
// and searches stay correct when it is off. A table name that is no regular
// file is refused without blocking.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/dbf/dbf.h"
#include "core/startup/runtime.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;
using ferian::testing::WriteDbf;

TEST(DbfGroups, IndexGrowsWithTheTableNotWithTheGoodsNumbers) {
  // Goods numbers that step by 100,000: no index of a million entries for
  // three records; the searches find every goods item all the same.
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt, "G32");
  ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "TOVAR.DBF",
                                   "field G32 N 7\nfield G33 C 10\n"
                                   "row 1 | 8471300000\nrow 100001 | 8517120000\nrow 200001 | 8471490000\n"
                                   "row 300001 | 8471300000\n"),
                          false));
  EXPECT_FALSE(t.GroupIndexOn());
  EXPECT_TRUE(t.GroupIndex().empty());
  EXPECT_EQ(t.FirstRecordOfGroup(200001), 1);
  EXPECT_EQ(t.LastRecordOfGroup(200001), 4);
  ASSERT_TRUE(t.Locate({"G32", "G33"}, {"200001", "8471490000"}, false, -1));
  EXPECT_EQ(t.RecNo(), 3);
  EXPECT_FALSE(t.Locate({"G32", "G33"}, {"200001", "8517120000"}, false, -1));
}

TEST(DbfGroups, OrdinaryGoodsNumberingKeepsItsIndex) {
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt, "G32");
  ASSERT_TRUE(t.OpenTable(
      WriteDbf(dir, "TOVAR.DBF", "field G32 N 5\nrow 1\nrow 1\nrow 2\nrow 4\nrow 4\nrow 1000\n"), false));
  ASSERT_TRUE(t.GroupIndexOn());
  EXPECT_EQ(t.GroupIndex().size(), 1000u);
  EXPECT_EQ(t.FirstRecordOfGroup(4), 4);
  EXPECT_EQ(t.LastRecordOfGroup(4), 5);
  EXPECT_EQ(t.FirstRecordOfGroup(3), 0);
}

// The index grows up to the larger of 1024 entries and four per record: a
// goods number beyond it switches the index off (the searches then walk the
// whole table).
TEST(DbfGroups, IndexGrowsToFourEntriesPerRecordOrAtLeast1024) {
  const struct {
    int Records;  // goods numbers 1, 2, ... and then the last one
    int Last;
    bool On;
  } cases[] = {{6, 1024, true}, {6, 1025, false}, {300, 1200, true}, {300, 1201, false}};
  TempDir dir;
  TRuntime rt;
  for (const auto& c : cases) {
    std::string rows = "field G32 N 5\n";
    for (int goodsNo = 1; goodsNo < c.Records; ++goodsNo) rows += "row " + std::to_string(goodsNo) + "\n";
    rows += "row " + std::to_string(c.Last) + "\n";
    TDBFFile t(rt, "G32");
    ASSERT_TRUE(t.OpenTable(WriteDbf(dir, "TOVAR.DBF", rows), false));
    EXPECT_EQ(t.GroupIndexOn(), c.On) << c.Records << " records, last " << c.Last;
    EXPECT_EQ(t.FirstRecordOfGroup(c.Last), c.On ? c.Records : 1) << c.Records << " records, last " << c.Last;
  }
}

TEST(DbfGroups, FifoNamedLikeATableIsAReadError) {
  TempDir dir;
  TRuntime rt;
  const std::string fifo = dir.File("DBRTOVAR.DBF");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  TDBFFile t(rt, "G32");
  EXPECT_FALSE(t.OpenTable(fifo, true));
  EXPECT_EQ(t.LastOpenResult(), TDbfOpenResult::ReadError);
  const auto& shown = static_cast<THeadlessMessages&>(*rt.messages).Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find(fifo), std::string::npos);
}
