// The SQL tokenizer: classes, spans and the rules the rewriter relies on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text/w1251.h"
#include "db/connect/sqltokens.h"

namespace ferian::db {
namespace {

using T = TSqlToken;

// A token reduced to its class and text, which keeps the expected lists short. The spans have a
// test of their own. The comparison is needed to compare whole vectors.
struct TTok {
  T Class;
  std::string Text;
  bool operator==(const TTok&) const = default;
};

// Lets a failed comparison print readable tokens; the class appears as its number.
std::ostream& operator<<(std::ostream& os, const TTok& t) {
  return os << static_cast<int>(t.Class) << ":" << t.Text;
}

// Drives the tokenizer the way a caller has to: the position moves on with each call, and the
// class of the token just read is handed back as the section for the next one. In "FROM t1, t2" t1
// follows From and is a table name, while t2 follows a TableName and comes out as a FieldName.
std::vector<TTok> Tokens(std::string_view sql) {
  std::vector<TTok> out;
  std::size_t pos = 0;
  T section = T::Other;
  for (;;) {
    const TSqlTokenText tok = NextSqlToken(sql, pos, section);
    // The end token is not stored, so a text of separators alone gives an empty list.
    if (tok.Class == T::End) break;
    out.push_back({tok.Class, tok.Text});
    section = tok.Class;
  }
  return out;
}

struct TCase {
  const char* Name;
  std::string Sql;
  std::vector<TTok> Expected;
};

// The cases pin down how the class depends on the neighbours. In "a.b" the point makes a table
// name of a. "*" is AllFields straight after SELECT, but after DISTINCT it is a FieldName. Words
// that need a partner are joined only when it follows: "GROUP BY" is one token, while the GROUP in
// "GROUP x" is a FieldName.
TEST(SqlTokens, ClassifiesByTheRules) {
  const std::vector<TCase> cases = {
      {"select list, from and where",
       "SELECT * FROM Goods g WHERE a.b >= 10.5",
       {{T::Select, "SELECT"}, {T::AllFields, "*"}, {T::From, "FROM"},
        {T::TableName, "Goods"}, {T::FieldName, "g"}, {T::Where, "WHERE"}, {T::TableName, "a"},
        {T::FieldName, "b"}, {T::Predicate, ">="}, {T::Number, "10.5"}}},
      {"DISTINCT and * only right after SELECT",
       "SELECT DISTINCT * FROM t WHERE DISTINCT",
       {{T::Select, "SELECT"}, {T::Distinct, "DISTINCT"}, {T::FieldName, "*"}, {T::From, "FROM"},
        {T::TableName, "t"}, {T::Where, "WHERE"}, {T::FieldName, "DISTINCT"}}},
      {"look-ahead words",
       "x IS NULL OR y IS  NOT NULL AND z IS 5 GROUP BY q ORDER BY r DESC, s ASCENDING FOR UPDATE",
       {{T::FieldName, "x"}, {T::IsNull, "IS NULL"}, {T::Or, "OR"}, {T::FieldName, "y"},
        {T::IsNotNull, "IS NOT NULL"}, {T::And, "AND"}, {T::FieldName, "z"}, {T::Value, "IS"},
        {T::Number, "5"}, {T::GroupBy, "GROUP BY"}, {T::FieldName, "q"}, {T::OrderBy, "ORDER BY"},
        {T::FieldName, "r"}, {T::Descending, "DESC"}, {T::FieldName, "s"}, {T::Ascending, "ASCENDING"},
        {T::ForUpdate, "FOR UPDATE"}}},
      {"a word the look-ahead does not complete",
       "GROUP x ORDER",
       {{T::FieldName, "GROUP"}, {T::FieldName, "x"}, {T::FieldName, "ORDER"}}},
      {"quotes and brackets keep their characters and are table names before a point",
       "[dbo].[My Table] 'it''s' \"Q\".`r`",
       {{T::TableName, "[dbo]"}, {T::FieldName, "[My Table]"}, {T::Value, "'it'"}, {T::Value, "'s'"},
        {T::TableName, "\"Q\""}, {T::FieldName, "`r`"}}},
      {"an unmatched quote or bracket is an ordinary character",
       "a[b c'd",
       {{T::FieldName, "a[b"}, {T::FieldName, "c'd"}}},
      {"digits and predicates inside a word belong to it",
       "x1=0x1F 0x1F",
       {{T::FieldName, "x1=0x1F"}, {T::Number, "0"}, {T::FieldName, "x1F"}}},
      {"separators: blanks, tabs, line breaks, commas and opening parentheses",
       "f(a,\tb)\r\nLIKE",
       {{T::FieldName, "f"}, {T::FieldName, "a"}, {T::FieldName, "b)"}, {T::Like, "LIKE"}}},
      {"comments",
       "a /* [x] LIKE */ b // rest\nc",
       {{T::FieldName, "a"}, {T::Comment, "/* [x] LIKE "}, {T::FieldName, "*/"}, {T::FieldName, "b"},
        {T::Comment, "// rest"}, {T::FieldName, "c"}}},
      {"a slash that starts no comment",
       "a/b / c",
       {{T::FieldName, "a/b"}, {T::FieldName, "/"}, {T::FieldName, "c"}}},
      {"words in the from section are table names; keywords any case",
       "select x from t1, t2 where",
       {{T::Select, "select"}, {T::FieldName, "x"}, {T::From, "from"}, {T::TableName, "t1"},
        {T::FieldName, "t2"}, {T::Where, "where"}}},
      {"Cyrillic words",
       "SELECT [Имя] FROM Товары"_w,
       {{T::Select, "SELECT"}, {T::Value, "[Имя]"_w}, {T::From, "FROM"}, {T::TableName, "Товары"_w}}},
      {"NULL is a value; UNION, HAVING and PLAN",
       "NULL UNION HAVING PLAN",
       {{T::Value, "NULL"}, {T::Union, "UNION"}, {T::Having, "HAVING"}, {T::Plan, "PLAN"}}},
      {"empty and blank texts", "  ,( ", {}},
  };
  // Every case runs even if an earlier one fails, and its name is added to the message.
  for (const TCase& c : cases) EXPECT_EQ(Tokens(c.Sql), c.Expected) << c.Name;
}

TEST(SqlTokens, SpansCoverTheInput) {
  // The two blanks in "IS  NULL" matter: the token text is the tidy "IS NULL", but the span has to
  // keep both blanks. Code that replaces parts of the input must therefore go by Start and End and
  // not by the length of the text.
  const std::string sql = "SELECT  a.[b] FROM t WHERE x IS  NULL";
  std::size_t pos = 0;
  T section = T::Other;
  std::vector<std::string> spans;
  for (;;) {
    const TSqlTokenText tok = NextSqlToken(sql, pos, section);
    if (tok.Class == T::End) {
      // The end token starts just past the last character, so text copied up to its Start loses
      // nothing at the end.
      EXPECT_EQ(tok.Start, sql.size());
      break;
    }
    // End is exclusive. The blanks and the point between tokens belong to no span.
    spans.push_back(sql.substr(tok.Start, tok.End - tok.Start));
    section = tok.Class;
  }
  EXPECT_EQ(spans, (std::vector<std::string>{"SELECT", "a", "[b]", "FROM", "t", "WHERE", "x", "IS  NULL"}));
}

// Holds the numeric values in place: a class inserted in the middle would shift those after it and
// fail here. End is 14 and has classes above it, so it cannot serve as an upper bound of the
// enumeration.
TEST(SqlTokens, TheNumbersOfTheClasses) {
  EXPECT_EQ(static_cast<int>(T::TableName), 1);
  EXPECT_EQ(static_cast<int>(T::End), 14);
  EXPECT_EQ(static_cast<int>(T::Like), 19);
  EXPECT_EQ(static_cast<int>(T::Number), 22);
  EXPECT_EQ(static_cast<int>(T::Distinct), 25);
}

}  // namespace
}  // namespace ferian::db
