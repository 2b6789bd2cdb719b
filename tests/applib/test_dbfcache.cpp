/*
 * Checks the cache that keeps DBF files in memory until a flush writes them to disk. The tests put
 * images straight into AppLib(rt).DbfCache under the full path, flush by a name filter and compare
 * the files on disk with what was cached. An entry leaves the cache once written; a filtered flush
 * keeps one it cannot write, with the time of the failure, which later flushes go by.
 */
#include "applib/dbfcache.h"

#include <gtest/gtest.h>

#include "applib/appstate.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"
#include "tests/support/temp_dir.h"

namespace ferian::applib {
namespace {

std::string ReadAll(const std::string& file) {
  std::string bytes;
  ReadWholeFile(file, bytes);
  return bytes;
}

TEST(DbfCache, NamesInFilter) {
  EXPECT_TRUE(IsNameInFilter("DBR DBRTOVAR", "C:\\x\\dbrtovar.dbf"));
  // Names in the filter are parted by spaces and compared whole, without folder, extension or
  // case, so DBRTOVAR1 does not take in dbrtovar.
  EXPECT_FALSE(IsNameInFilter("DBRTOVAR1", "C:\\x\\dbrtovar.dbf"));
  EXPECT_TRUE(IsNameInFilter("dbrtovar", "/srv/x/DBRTOVAR.DBF"));
  bool isNT = false;
  EXPECT_TRUE(IsWindowsNT(isNT));
  EXPECT_TRUE(isNT);
  TRuntime rt;
  AppLib(rt).DbfNameMap = {"c:\\x\\a.dbf=A_STORED"};
  EXPECT_EQ(MapCacheName(rt, "C:\\X\\A.DBF"), "A_STORED");
  EXPECT_EQ(MapCacheName(rt, "b.dbf"), "b.dbf");
}

TEST(DbfCache, FlushWritesImagesAndDropsMissingFolders) {
  testing::TempDir dir;
  TRuntime rt;
  auto& cache = AppLib(rt).DbfCache;
  cache[dir.File("a.dbf")].bytes = "image a";
  cache[dir.File("gone/b.dbf")].bytes = "image b";
  // Entries below a.dbf go when a.dbf has been written and leaves the cache; the one below c.dbf
  // must stay.
  AppLib(rt).DbfFolderEntries = {dir.File("a.dbf") + "/x", dir.File("a.dbf") + "/y", dir.File("c.dbf") + "/z"};
  FlushDbfCache(rt, "B", false);  // a filtered flush keeps what it did not write
  EXPECT_EQ(cache.size(), 2u);
  FlushDbfCache(rt, "A B", false);
  EXPECT_EQ(ReadAll(dir.File("a.dbf")), "image a");
  EXPECT_EQ(cache.size(), 1u);
  EXPECT_EQ(AppLib(rt).DbfFolderEntries, (std::vector<std::string>{dir.File("c.dbf") + "/z"}));
  FlushDbfCache(rt, "", true);  // unfiltered: the file of the missing folder is dropped
  EXPECT_TRUE(cache.empty());
  EXPECT_FALSE(FileExists(dir.File("gone/b.dbf")));
}

TEST(DbfCache, FileThatStaysUnwritableIsFreedOnceAfterTenSeconds) {
  testing::TempDir dir;
  TRuntime rt;
  rt.log.Open(dir.File("run.log"));
  const std::string file = dir.File("locked.dbf");
  ForceDirectories(file + "/inside");  // a folder in the file's place: every write fails
  auto& cache = AppLib(rt).DbfCache;
  cache[file].bytes = "image";
  rt.clock.Fix(46000.5);
  FlushDbfCache(rt, "LOCKED", false);
  EXPECT_DOUBLE_EQ(cache[file].failTime, 46000.5);
  // The clock counts in days, so 5.0 / 86400 is five seconds, still inside the period.
  rt.clock.Fix(46000.5 + 5.0 / 86400);
  FlushDbfCache(rt, "LOCKED", false);
  EXPECT_DOUBLE_EQ(cache[file].failTime, 46000.5);  // the earlier failure counts
  const std::string freed = " занят: "_w;
  EXPECT_EQ(ReadAll(dir.File("run.log")).find(freed), std::string::npos);
  rt.clock.Fix(46000.5 + 11.0 / 86400);
  FlushDbfCache(rt, "LOCKED", false);
  EXPECT_NE(ReadAll(dir.File("run.log")).find(freed), std::string::npos);
  EXPECT_DOUBLE_EQ(cache[file].failTime, 46000.5 + 11.0 / 86400);  // the retry failed: a new period
  const auto& shown = static_cast<THeadlessMessages&>(*rt.messages).Shown();
  // The first two flushes fail once each; the third fails, frees the file, tries again and fails
  // again: 1 + 1 + 2 = 4.
  EXPECT_EQ(shown.size(), 4u);  // one message per failed write
}

TEST(DbfCache, ReportOfUnclosedTables) {
  testing::TempDir dir;
  TRuntime rt;
  ReportUnclosedDbf(rt);  // nothing open, no report file
  AppLib(rt).OpenDbfTables = {"/a/x.dbf", "/a/y.dbf"};
  // Tables are open now but no report file is named, so the call must get by without one.
  ReportUnclosedDbf(rt);
  AppLib(rt).DbfReportFile = dir.File("report.txt");
  ReportUnclosedDbf(rt);
  EXPECT_EQ(ReadAll(dir.File("report.txt")), std::string("Есть 2 незакрытых DBF"_w) + "\r\n/a/x.dbf\r\n/a/y.dbf\r\n");
}

}  // namespace
}  // namespace ferian::applib
