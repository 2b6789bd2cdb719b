// SELECT statements split into sections and built again: subqueries keep
// their keywords, LIMIT only at the end, the three failures.
#include "db/grid/sqlparser.h"

#include <gtest/gtest.h>

#include "core/text/w1251.h"

namespace ferian::db {
namespace {

// Section keywords inside brackets or quotes stay part of the text around them, as in s = 'FROM x
// WHERE'. The word limit right after SELECT is a column, and a blank statement gives empty
// sections without an error.
TEST(SqlParser, Sections) {
  struct Case {
    const char* sql;
    const char* select;
    const char* from;
    const char* where;
    const char* groupBy;
    const char* having;
    const char* orderBy;
    const char* limit;
  } cases[] = {
      {"SELECT a, b FROM t WHERE x = 1 ORDER BY a", "a, b", "t", "x = 1", "", "", "a", ""},
      {"SELECT * FROM t WHERE id IN (SELECT id FROM u WHERE y = 2)", "*", "t", "id IN (SELECT id FROM u WHERE y = 2)",
       "", "", "", ""},
      {"SELECT * FROM t ORDER BY a LIMIT 10", "*", "t", "", "", "", "a", "10"},
      {"SELECT limit FROM t", "limit", "t", "", "", "", "", ""},
      {"select k, count(*) from t group by k having count(*) > 1 order by 2 desc", "k, count(*)", "t", "", "k",
       "count(*) > 1", "2 desc", ""},
      {"SELECT a FROM t WHERE s = 'FROM x WHERE' ORDER BY a", "a", "t", "s = 'FROM x WHERE'", "", "", "a", ""},
      {"SELECT a FROM t UNION SELECT b FROM u", "a", "t UNION", "", "", "", "", ""},
      {"   ", "", "", "", "", "", "", ""},
  };
  for (const Case& c : cases) {
    // A new parser for each case, so no section is carried over from the statement before.
    TSQLParser p;
    try {
      p.ParseSelect(c.sql);
    } catch (const ESqlParserError&) {
      // UNION starts no section: the second SELECT repeats the first one.
      EXPECT_STREQ(c.sql, "SELECT a FROM t UNION SELECT b FROM u");
      // A failed parse leaves no sections to compare, so the expectations in the table are not
      // used for this statement.
      continue;
    }
    EXPECT_EQ(p.Select, c.select) << c.sql;
    EXPECT_EQ(p.From, c.from) << c.sql;
    EXPECT_EQ(p.Where, c.where) << c.sql;
    EXPECT_EQ(p.GroupBy, c.groupBy) << c.sql;
    EXPECT_EQ(p.Having, c.having) << c.sql;
    EXPECT_EQ(p.OrderBy, c.orderBy) << c.sql;
    EXPECT_EQ(p.Limit, c.limit) << c.sql;
  }
}

TEST(SqlParser, BuildsOneSectionPerLine) {
  TSQLParser p;
  p.ParseSelect("SELECT a, b FROM t WHERE x = 1 ORDER BY a");
  EXPECT_EQ(p.BuildSelect(), "SELECT a, b\r\nFROM t\r\nWHERE x = 1\r\nORDER BY a");
  // A section of blanks counts as empty and is left out with its keyword. The sections can be
  // changed between parsing and building, and LIMIT, absent from the parsed text, is added at the
  // end.
  p.Where = "  ";
  p.Limit = "5";
  p.LineBreak = " ";
  EXPECT_EQ(p.BuildSelect(), "SELECT a, b FROM t ORDER BY a LIMIT 5");
}

// Text before the first keyword is an error, unlike the blank statement, and a repeated section is
// named in the message.
TEST(SqlParser, Failures) {
  struct Case {
    const char* sql;
    const char* message;
  } cases[] = {
      {"SELECT * FROM t WHERE a = 1 WHERE b = 2",
       "Ошибка при разборе SQL-запроса: повторяется секция (stWhere)!"_w},
      {"garbage SELECT * FROM t", "Ошибка при разборе SQL-запроса: нет ни одной \"значимой\" секции!?"_w},
  };
  for (const Case& c : cases) {
    TSQLParser p;
    try {
      p.ParseSelect(c.sql);
      // Not fatal, unlike FAIL, so the remaining cases still run.
      ADD_FAILURE() << c.sql;
    } catch (const ESqlParserError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  TSQLParser p;
  // SELECT alone is not enough to build a statement: FROM is empty here, and the build throws.
  p.Select = "a";
  try {
    p.BuildSelect();
    FAIL();
  } catch (const ESqlParserError& e) {
    EXPECT_EQ(std::string(e.what()), "Не могу сформировать SQL-запрос: Не указаны обязательные секции!"_w);
  }
  // The same name appears in the message about the repeated section above, so renaming it changes
  // that text too.
  EXPECT_EQ(SqlSectionName(7), "stWhere");
  EXPECT_EQ(SqlSectionName(25), "stDistinct");
}

}  // namespace
}  // namespace ferian::db
