#include "core/dbf/dbfbase.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;
using ferian::testing::WriteDbf;

namespace {

// Two declarations; goods of the first are split in two runs in DBR1, the
// second has no documents in DBR2.
const char* const kMain = R"(
field G071 C 8
field G072 D
field G073 C 7
row 10130010 | 05.03.2021 | 0001234
row 10130010 | 06.03.2021 | 0001235
)";
const char* const kGoods = R"(
field G071 C 8
field G072 D
field G073 C 7
field G32 N 3
field G33 C 10
row 10130010 | 05.03.2021 | 0001234 | 1 | 8471300000
row 10130010 | 05.03.2021 | 0001234 | 2 | 8471490000
row 10130010 | 06.03.2021 | 0001235 | 1 | 8517120000
row 10130010 | 05.03.2021 | 0001234 | 3 | 0101210000
row          |            |         | 1 | 9999999999
)";
const char* const kDocs = R"(
field G071 C 8
field G072 D
field G073 C 7
field G441 C 5
row 10130010 | 05.03.2021 | 0001234 | 01011
row 10130010 | 05.03.2021 | 0001234 | 03011
)";

std::string IdxBytes(const std::vector<int32_t>& numbers) {
  std::string bytes;
  for (int32_t n : numbers)
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((static_cast<uint32_t>(n) >> (8 * i)) & 0xFF));
  return bytes;
}

struct Set {
  TempDir dir;
  TRuntime rt;
  std::vector<std::string> files;
  Set() {
    files = {WriteDbf(dir, "DBR.DBF", kMain), WriteDbf(dir, "DBR1.DBF", kGoods),
             WriteDbf(dir, "DBR2.DBF", kDocs)};
    rt.log.Open(dir.File("Dolmex.log"));
  }
  std::string Log() const {
    std::string bytes;
    ReadWholeFile(dir.File("Dolmex.log"), bytes);
    return bytes;
  }
};

}  // namespace

TEST(DbfBase, LinksByKeyWithoutIndex) {
  Set s;
  TDBFBase base(s.rt);
  ASSERT_TRUE(base.OpenTables(true, s.files, "G32", ""));
  EXPECT_EQ(base.MainTable(), base.Tables().front().get());
  EXPECT_EQ(base.MainRecordCount(), 2);
  EXPECT_EQ(base.SubTableCount(), 2);
  EXPECT_FALSE(base.LinksFromIndex());
  EXPECT_EQ(base.LinkIndexFile(), s.dir.File("DBR.idx"));
  const TRecordLinks& links = base.RecordLinks();
  EXPECT_EQ(links.Get(1, 1), 1);
  EXPECT_EQ(links.Get(1, 2), 1);
  EXPECT_EQ(links.Get(2, 1), 3);
  EXPECT_EQ(links.Get(2, 2), 0);
  EXPECT_EQ(base.GetTotalRecords(), 2 + 5 + 2);
  // Opening only reads the link file; it never writes one.
  EXPECT_FALSE(FileExists(base.LinkIndexFile()));
  const std::string log = s.Log();
  EXPECT_NE(log.find("   " + s.files[0] + ", записей:2 ОК\r\n"_w), std::string::npos);
  EXPECT_NE(log.find("   " + s.files[1] + ", записей:5 ОК\r\n"_w), std::string::npos);
}

TEST(DbfBase, ExtractOneDocument) {
  Set s;
  TDBFBase base(s.rt);
  ASSERT_TRUE(base.OpenTables(false, s.files, "G32"));
  // The linked run only: the later record of the first declaration is not part of it.
  auto one = base.ExtractMainRecord(1, kDefaultKeyFields);
  ASSERT_EQ(one->Tables().size(), 3u);
  EXPECT_EQ(one->MainTable()->RecordCount(), 1);
  EXPECT_EQ(one->MainTable()->GetFieldText("G073"), "0001234");
  EXPECT_EQ(one->Tables()[1]->RecordCount(), 2);
  EXPECT_EQ(one->Tables()[1]->RecNo(), 1);
  EXPECT_EQ(one->Tables()[2]->RecordCount(), 2);
  auto second = base.ExtractMainRecord(2, kDefaultKeyFields);
  EXPECT_EQ(second->Tables()[1]->RecordCount(), 1);
  EXPECT_EQ(second->Tables()[2]->RecordCount(), 0);
  EXPECT_EQ(second->Tables()[2]->FieldCount(), 4);
  auto none = base.ExtractMainRecord(7, kDefaultKeyFields);
  EXPECT_EQ(none->GetTotalRecords(), 0);
  // By key every record is found, wherever it lies.
  auto byKey = base.ExtractByKey(kDefaultKeyFields, "10130010/050321/0001234");
  EXPECT_EQ(byKey->Tables()[1]->RecordCount(), 3);
  EXPECT_EQ(byKey->MainTable()->RecordCount(), 1);
  auto empty = base.CloneBaseStructure();
  EXPECT_EQ(empty->Tables().size(), 3u);
  EXPECT_EQ(empty->GetTotalRecords(), 0);
}

TEST(DbfBase, LinkIndexFileIsUsedWhenItMatches) {
  struct Case {
    const char* name;
    std::vector<int32_t> idx;
    bool fromIndex;
    int cell11, cell21, cell22;
  } cases[] = {
      // The file's links are taken as they are, without a key search.
      {"valid", {2, 2, 4, 2, 5, 1}, true, 4, 5, 1},
      {"wrong main count", {3, 2, 4, 2, 5, 1}, false, 1, 3, 0},
      {"wrong table count", {2, 3, 4, 2, 5, 1}, false, 1, 3, 0},
      // Cells read before the end stay; the others are found by key.
      {"short", {2, 2, 4, 2, 0}, false, 4, 3, 0},
      {"header only", {2}, false, 1, 3, 0},
  };
  for (const Case& c : cases) {
    Set s;
    s.dir.Write("DBR.idx", IdxBytes(c.idx));
    TDBFBase base(s.rt);
    ASSERT_TRUE(base.OpenTables(false, s.files, "G32")) << c.name;
    EXPECT_EQ(base.LinksFromIndex(), c.fromIndex) << c.name;
    EXPECT_EQ(base.RecordLinks().Get(1, 1), c.cell11) << c.name;
    EXPECT_EQ(base.RecordLinks().Get(2, 1), c.cell21) << c.name;
    EXPECT_EQ(base.RecordLinks().Get(2, 2), c.cell22) << c.name;
  }
}

TEST(DbfBase, OneTableAndFailures) {
  Set s;
  {
    TDBFBase base(s.rt);
    ASSERT_TRUE(base.OpenTables(false, {s.files[0]}, ""));
    EXPECT_EQ(base.SubTableCount(), 0);
    EXPECT_EQ(base.RecordLinks().MainRecords(), 2);
    EXPECT_EQ(base.RecordLinks().Get(1, 1), 0);
  }
  {
    TDBFBase base(s.rt);
    EXPECT_FALSE(base.OpenTables(false, {}, ""));
    const std::string missing = s.dir.File("DBR9.DBF");
    EXPECT_FALSE(base.OpenTables(false, {s.files[0], missing, s.files[2]}, "G32"));
    EXPECT_TRUE(base.Tables().empty());
    EXPECT_EQ(base.MainTable(), nullptr);
    EXPECT_NE(s.Log().find("   " + missing + " Error\r\n"), std::string::npos);
  }
}

TEST(DbfBase, FindTableSetFieldAndSave) {
  Set s;
  const std::string cyr = WriteDbf(s.dir, "ТОВАР.DBF"_w, kDocs);
  TDBFBase base(s.rt);
  ASSERT_TRUE(base.OpenTables(false, {s.files[0], s.files[1], cyr}, "G32"));
  EXPECT_EQ(base.FindTable("/other/folder/dbr1.dbf"), base.Tables()[1].get());
  EXPECT_EQ(base.FindTable("Dbr.Dbf"), base.Tables()[0].get());
  EXPECT_EQ(base.FindTable("ТОВАР.dbf"_w), base.Tables()[2].get());
  EXPECT_EQ(base.FindTable("товар.DBF"_w), nullptr);  // Cyrillic case counts
  EXPECT_EQ(base.FindTable("DBR3.DBF"), nullptr);
  // The whole file-name part counts: the end of a longer name is no match.
  EXPECT_EQ(base.FindTable("BR.DBF"), nullptr);
  EXPECT_EQ(base.FindTable("r1.dbf"), nullptr);
  EXPECT_EQ(base.FindTable("C:\\x\\DBR1.DBF"), base.Tables()[1].get());
  EXPECT_EQ(base.FindTable(""), nullptr);

  base.SetFieldEverywhere("G073", "0009999");
  ASSERT_TRUE(base.SaveTables());
  TDBFBase again(s.rt);
  ASSERT_TRUE(again.OpenTables(false, {s.files[0], s.files[1], cyr}, "G32"));
  for (const auto& t : again.Tables()) {
    for (int r = 1; r <= t->RecordCount(); ++r) {
      ASSERT_TRUE(t->GoToRecord(r));
      EXPECT_EQ(t->GetFieldText("G073"), "0009999");
    }
  }
  again.CloseTables();
  EXPECT_TRUE(again.Tables().empty());
  EXPECT_EQ(again.GetTotalRecords(), 0);
}

// A key that holds the goods number: the records of a sub-table are linked to
// the main record of their own goods item, the first of each run only.
// The file-name part is taken after the last '/' or '\\' wherever it stands
// in a name of any length (the search looks at eight bytes at a time): a
// sweep of names against the part found byte by byte. Bytes that differ from
// a separator in the high bit alone are no separators.
TEST(DbfBase, FindTableTakesThePartAfterTheLastSeparator) {
  Set s;
  TDBFBase base(s.rt);
  ASSERT_TRUE(base.OpenTables(false, {s.files[0], s.files[1]}, "G32"));
  const auto expected = [&](std::string_view name) -> TDBFFile* {
    std::size_t start = name.size();
    while (start > 0 && name[start - 1] != '/' && name[start - 1] != '\\') --start;
    const std::string_view part = name.substr(start);
    for (const auto& table : base.Tables()) {
      const std::string& path = table->FileName();
      const std::size_t slash = path.find_last_of('/');
      if (SameText(std::string_view(path).substr(slash + 1), part)) return table.get();
    }
    return nullptr;
  };
  const char kBytes[] = {'a', '/', '\\', '\xAF', '\xDC', '.', 'D'};
  const std::string_view tails[] = {"dbr1.dbf", "DBR.DBF", "r1.dbf", "", "/dbr.dbf", "x\\DBR1.DBF"};
  std::uint32_t seed = 12345;
  int found = 0;
  for (std::size_t length = 0; length <= 24; ++length)
    for (int round = 0; round < 12; ++round) {
      std::string prefix;
      for (std::size_t i = 0; i < length; ++i) {
        seed = seed * 1103515245u + 12345u;
        // Separators now and then, other bytes mostly.
        prefix += kBytes[(seed >> 16) % (round % 3 == 0 ? 7 : 1 + (round % 2) * 6)];
      }
      for (const std::string_view tail : tails) {
        const std::string name = prefix + std::string(tail);
        TDBFFile* const table = base.FindTable(name);
        EXPECT_EQ(table, expected(name)) << name;
        if (table) ++found;
      }
    }
  EXPECT_GT(found, 100);
}

TEST(DbfBase, LinksByKeyWithTheGroupField) {
  TempDir dir;
  TRuntime rt;
  const std::vector<std::string> files = {
      WriteDbf(dir, "TOVAR.DBF", "field G32 N 3\nfield G33 C 10\n"
                                 "row 1 | 8471300000\nrow 2 | 8471300000\nrow 3 | 8517120000\n"),
      WriteDbf(dir, "DOCS.DBF", "field G32 N 3\nfield G33 C 10\nfield G441 C 5\n"
                                "row 2 | 8471300000 | 01011\n"
                                "row 2 | 8471300000 | 03011\n"
                                "row 1 | 8471300000 | 01011\n"
                                "row 3 | 8471300000 | 01011\n"  // item 3 has another code
                                "row 3 | 8517120000 | 09034\n"),
  };
  TDBFBase base(rt);
  ASSERT_TRUE(base.OpenTables(false, files, "G32", "G32+G33"));
  EXPECT_EQ(base.RecordLinks().Get(1, 1), 3);
  EXPECT_EQ(base.RecordLinks().Get(2, 1), 1);
  EXPECT_EQ(base.RecordLinks().Get(3, 1), 5);
  auto second = base.ExtractMainRecord(2, "G32+G33");
  ASSERT_EQ(second->Tables()[1]->RecordCount(), 2);
  EXPECT_EQ(second->Tables()[1]->GetFieldText("G441"), "01011");
  auto third = base.ExtractMainRecord(3, "G32+G33");
  ASSERT_EQ(third->Tables()[1]->RecordCount(), 1);
  EXPECT_EQ(third->Tables()[1]->GetFieldText("G441"), "09034");
}

// A sub-table that cannot be opened while the links are looked up by key shows
// its own error box once (with show-errors on) and leaves the set empty.
TEST(DbfBase, SubTableErrorBoxWhileLinkingByKey) {
  Set s;
  TDBFBase base(s.rt);
  const std::string missing = s.dir.File("DBR9.DBF");
  EXPECT_FALSE(base.OpenTables(true, {s.files[0], missing}, "G32"));
  const auto& shown = static_cast<const THeadlessMessages&>(*s.rt.messages).Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], std::string("Файл "_w) + missing + " не найден"_w);
  EXPECT_TRUE(base.Tables().empty());
  EXPECT_EQ(base.RecordLinks().MainRecords(), 0);
}

// The keys of the links read as GetKeyValue reads them: upper-cased, a
// table in code page 866 converted, dates as DDMMYY; a sub-table without a
// key field links nothing.
TEST(DbfBase, LinksByKeyAsGetKeyValueReadsIt) {
  TempDir dir;
  TRuntime rt;
  const std::string goods = WriteDbf(dir, "TOVAR.DBF", std::u8string_view(u8"field G32 N 3\nfield NAME C 12\nfield D D\n"
                                                                           u8"row 1 | abc | 05.03.2021\n"
                                                                           u8"row 2 | Бета |\n"
                                                                           u8"row 3 | xyz | 06.03.2021\n"));
  const std::string docs = WriteDbf(dir, "DOCS.DBF", std::u8string_view(u8"codepage 866\nfield G32 N 3\nfield NAME C 12\n"
                                                                           u8"field D D\nfield X C 1\n"
                                                                           u8"row 1 | ABC | 05.03.2021 | a\n"
                                                                           u8"row 2 | бета | | b\n"
                                                                           u8"row 3 | XYZ | 07.03.2021 | c\n"));
  const std::string noDate = WriteDbf(dir, "NODATE.DBF", "field G32 N 3\nfield NAME C 12\nrow 1 | abc\n");
  TDBFBase base(rt);
  ASSERT_TRUE(base.OpenTables(false, {goods, docs, noDate}, "G32", "G32+NAME+D"));
  EXPECT_EQ(base.RecordLinks().Get(1, 1), 1);
  EXPECT_EQ(base.RecordLinks().Get(2, 1), 2);
  EXPECT_EQ(base.RecordLinks().Get(3, 1), 0);  // another date
  for (int r = 1; r <= 3; ++r) EXPECT_EQ(base.RecordLinks().Get(r, 2), 0) << r;
  TDBFFile& sub = *base.Tables()[1];
  ASSERT_TRUE(sub.GoToRecord(2));
  EXPECT_EQ(sub.GetKeyValue("G32+NAME+D"), "2/БЕТА/"_w);
  ASSERT_TRUE(sub.GoToRecord(3));
  EXPECT_EQ(sub.GetKeyValue("G32+NAME+D"), "3/XYZ/070321");
  EXPECT_EQ(base.Tables()[2]->GetKeyValue("G32+NAME+D"), "");
}
