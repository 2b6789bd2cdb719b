/*
 * Checks the builder that turns a line-by-line text description into the bytes of a DBF table.
 * Wrong descriptions must fail with an exact message that carries the 1-based line number. A
 * correct one is compared byte by byte, and a table built from a data file is then opened and read
 * through TDBFFile.
 */
#include "core/dbf/dbfkit.h"

#include <gtest/gtest.h>

#include "core/dbf/dbf.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

TEST(DbfKit, WrongDescriptionsNameTheLine) {
  struct Case {
    const char* description;
    const char* error;
  } cases[] = {
      {"row 1", "line 1: a row before any field"},
      {"field A C 2\nrow abc", "line 2: value of A is longer than 2"},
      {"field A C", "line 1: field A needs a length"},
      {"field A X9 1", "line 1: the type is one letter (C, N, D, L, M, ...)"},
      {"field ABCDEFGHIJKL C 1", "line 1: a field name has 1 to 11 characters"},
      {"field A C 1\nrow x | y", "line 2: more values than fields"},
      {"field A C 1\nrow x\nfield B C 1", "line 3: settings and fields come before the rows"},
      {"codepage 437", "line 1: codepage is 1251 or 866"},
      {"field A C 5\nrow \\q", "line 2: unknown escape '\\q' (use \\\\, \\|, \\s or \\xHH)"},
      {"tail 1A ZZ", "line 1: tail bytes are two hexadecimal digits each"},
      {"frobnicate", "line 1: unknown keyword 'frobnicate'"},
  };
  for (const Case& c : cases) {
    std::string bytes, error;
    EXPECT_FALSE(BuildDbfFromText(c.description, bytes, error)) << c.description;
    EXPECT_EQ(error, c.error);
  }
}

TEST(DbfKit, LayoutValuesAndEscapes) {
  std::string bytes, error;
  ASSERT_TRUE(BuildDbfFromText(
      "updated 20240709\nheader 34\nfield A C 4\nfield N N 5 1\nfield D D\n"
      "row a\\|b | 1.5 | 05.03.2021\ndeleted \\s\\x41 | | 20210306\n",
      bytes, error))
      << error;
  // The header is 32 bytes, 32 for each of three fields and 2 more, so records start at 130. Each
  // takes 18 bytes: the deletion flag, then 4 + 5 + 8. One byte ends the file.
  ASSERT_EQ(bytes.size(), 32u * 4 + 2 + 2 * 18 + 1);
  EXPECT_EQ(bytes.substr(0, 4), std::string("\x03\x18\x07\x09", 4));
  // Text is padded on the right, numbers on the left; both date spellings are stored as YYYYMMDD.
  EXPECT_EQ(bytes.substr(130, 18), " a|b   1.520210305");
  EXPECT_EQ(bytes.substr(148, 18), "* A       20210306");
}

TEST(DbfKit, DataFileBuildsA866Table) {
  TempDir dir;
  TRuntime rt;
  TDBFFile t(rt);
  ASSERT_TRUE(t.OpenTable(ferian::testing::WriteDbfFromData(dir, "DBR.DBF", "dbf/DBR.DBF.txt"), false));
  EXPECT_EQ(t.HeaderLength(), 6 * 32 + 34);
  EXPECT_EQ(t.GetFieldText("G31"), "Компьютеры портативные"_w);
  EXPECT_TRUE(t.IsDosCodePage());
  ASSERT_TRUE(t.GoToRecord(2));
  // The key joins the current record's values with slashes, so record 2 must be selected first.
  EXPECT_EQ(t.GetKeyValue("G071+G072+G073+G32"), "10130010/050321/0001234/2");
}
