// Our collations and SQL functions, run as real SQL on a fresh database.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <set>

#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/sqlite/casetables.h"
#include "db/sqlite/sqliteext.h"

using namespace ferian;

namespace {

// Lets unique_ptr close the connection, also when a fatal assertion leaves a test early.
struct TDbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using TDb = std::unique_ptr<sqlite3, TDbCloser>;

// Each call gives a separate database in memory, so tables and limits set by one test do not reach
// another. SQLite keeps functions and collations per connection, which is why they are registered
// on each new one before any SQL uses them.
TDb OpenPrepared() {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  TDb db(raw);
  TSQLiteLibrary::Instance().RegisterExtensions(db.get());
  return db;
}

// The single value of "SELECT expr" in Windows-1251; "NULL" for SQL NULL,
// "ERROR: message" for a statement error.
std::string Eval(sqlite3* db, const std::string& expr1251) {
  // The statement goes to SQLite in UTF-8 and the value comes back converted. A result of other
  // than one row gives "ROWS", which no expected text equals. The error text is passed on
  // unconverted.
  try {
    const auto rows = SqlQuery(db, "SELECT " + Win1251ToUtf8(expr1251));
    if (rows.size() != 1) return "ROWS";
    const auto& v = rows[0].values.at(0);
    return v ? Utf8ToWin1251(*v) : "NULL";
  } catch (const ESQLiteError& e) {
    return std::string("ERROR: ") + e.what();
  }
}

}  // namespace

// COLLATE binds tighter than the comparison, so it sits on the right operand and rules the whole
// comparison. 'Б' > 'а' is true with case folded but false without, as capital Б (U+0411) lies
// below small а (U+0430). The blob case of instr answers 2 although the match starts at the third
// byte, so it does not count bytes, while len of a blob does.
TEST(SQLiteExtensions, EveryCollationFunctionAndLikeCase) {
  // Rules worth knowing before a change: len counts trailing blanks; ceiling stops at 2147483647;
  // _left and _right accept a whole number given as text but refuse fractions and, for _right, a
  // negative length; replace ignores case and returns its first argument, type included, when the
  // text to find is empty. newid() differs from upper(newid()) because the two calls make two
  // values.
  const struct {
    std::string expr;
    // In the form Eval returns, so numbers stand as text too.
    std::string expected;
  } cases[] = {
      // collations
      {"'АБВ' = 'абв' COLLATE Cyrillic_General_CI_AS"_w, "1"},
      {"'АБВ' = 'абв' COLLATE Cyrillic_General_CS_AS"_w, "0"},
      {"'Ё' = 'ё' COLLATE Cyrillic_General_CI_AS"_w, "1"},
      {"'Ёлка' = 'ЁЛКА' COLLATE Cyrillic_General_CI_AS"_w, "1"},
      {"'абв' < 'абвг' COLLATE Cyrillic_General_CI_AS"_w, "1"},
      {"'абв' < 'абвг' COLLATE Cyrillic_General_CS_AS"_w, "1"},
      {"'Б' > 'а' COLLATE Cyrillic_General_CI_AS"_w, "1"},
      {"'Б' > 'а' COLLATE Cyrillic_General_CS_AS"_w, "0"},
      // LIKE
      {"'ПРИВЕТ мир' LIKE 'привет%'"_w, "1"},
      {"'abc' LIKE 'a_c'", "1"},
      {"'ab' LIKE 'a_c'", "0"},
      {"'' LIKE '%'", "1"},
      {"'abc' LIKE 'A%%_C'", "1"},
      {"'ab' LIKE '%_b_%'", "0"},
      {"'xaxbxc' LIKE '%a%b%c'", "1"},
      {"'xaxbxc' LIKE '%a%c%b'", "0"},
      {"'Ёж' LIKE 'ёЖ'"_w, "1"},
      {"NULL LIKE 'a'", "NULL"},
      {"'a%b' LIKE 'a\\%b' ESCAPE '\\'", "1"},
      // instr
      {"instr('Таможня', 'МОЖ')"_w, "3"},
      {"instr('abc', '')", "1"},
      {"instr('abc', 'x')", "0"},
      {"instr(NULL, 'a')", "NULL"},
      {"instr(x'610062006300', x'62006300')", "2"},
      // upper and lower
      {"upper('ёлка Abc')"_w, "ЁЛКА ABC"_w},
      {"lower('ЁЛКА ABC')"_w, "ёлка abc"_w},
      {"upper(NULL)", "NULL"},
      // _left and _right
      {"_right('abcdef', 2)", "ef"},
      {"_left('abcdef', 10)", "abcdef"},
      {"_left('abc', '2')", "ab"},
      {"_left('abc', 0)", ""},
      {"_right('Таможня', 3)"_w, "жня"_w},
      {"_right('abc', -1)", "ERROR: Error: Invalid length parameter passed to the _right function."},
      {"_right('abc', 2.5)", "ERROR: Error: Invalid length parameter passed to the _right function."},
      {"_left('abc', 'x')", "ERROR: Error: Invalid length parameter passed to the _left function."},
      {"_left(NULL, 2)", "NULL"},
      // ceiling and floor
      {"ceiling(1.2)", "2"},
      {"ceiling(-1.2)", "-1"},
      {"floor(-1.2)", "-2"},
      {"floor(2.0)", "2"},
      {"ceiling('1.5')", "2"},
      {"ceiling(1e300)", "2147483647"},
      {"floor(NULL)", "NULL"},
      // len
      {"len('ab  ')", "4"},
      {"len(NULL)", "NULL"},
      {"len('Ёлка')"_w, "4"},
      {"len(12.5)", "4"},
      {"len(x'0102')", "2"},
      // isnumeric
      {"isnumeric('1.5')", "1"},
      {"isnumeric('1,5')", "0"},
      {"isnumeric(NULL)", "0"},
      {"isnumeric(' -2e3 ')", "1"},
      {"isnumeric('abc')", "0"},
      {"isnumeric(7)", "1"},
      {"isnumeric(x'31')", "0"},
      // replicate
      {"replicate('ab', 3)", "ababab"},
      {"replicate('ab', 0)", ""},
      {"replicate('ab', -2)", ""},
      {"replicate(NULL, 2)", "NULL"},
      {"replicate('ab', 2000000000)", "ERROR: string or blob too big"},
      // replace
      {"replace('Abc abc', 'ABC', 'x')", "x x"},
      {"replace('abc', '', 'x')", "abc"},
      {"replace('abc', NULL, 'x')", "abc"},
      {"typeof(replace(5, '', 'x'))", "integer"},
      {"replace('abc', 'b', NULL)", "NULL"},
      {"replace(NULL, 'b', 'x')", "NULL"},
      {"length(replace('aaaa', 'AA', 'b'))", "2"},
      {"replace('Таможня ТАМОЖНЯ', 'таможня', 'ок')"_w, "ок ок"_w},
      // newid
      {"length(newid())", "36"},
      {"newid() = upper(newid())", "0"},
  };
  TDb db = OpenPrepared();
  // Checks do not stop at the first failure, and the expression is printed in UTF-8 so that
  // Russian text stays readable.
  for (const auto& c : cases) EXPECT_EQ(Eval(db.get(), c.expr), c.expected) << Win1251ToUtf8(c.expr);
}

TEST(SQLiteExtensions, ReplaceLongerThanTheLimitFailsAsTooBig) {
  TDb db = OpenPrepared();
  // Lowers the limit for this connection only, so that short texts can exceed it.
  sqlite3_limit(db.get(), SQLITE_LIMIT_LENGTH, 100);
  // Ten letters of ten each make 100 characters, which already fails under a limit of 100. Five of
  // them make 50 and pass.
  EXPECT_EQ(Eval(db.get(), "replace('aaaaaaaaaa', 'a', 'bbbbbbbbbb')"), "ERROR: string or blob too big");
  EXPECT_EQ(Eval(db.get(), "replace('aaaaa', 'a', 'bbbbbbbbbb')"), std::string(50, 'b'));
}

TEST(SQLiteExtensions, NewIdIsAnUpperCaseGuidDifferentEveryTime) {
  TDb db = OpenPrepared();
  std::set<std::string> seen;
  for (int i = 0; i < 20; ++i) {
    const std::string id = Eval(db.get(), "newid()");
    // Fatal, because the positions below are indexed directly. The dashes cut the 36 characters
    // into groups of 8, 4, 4, 4 and 12.
    ASSERT_EQ(id.size(), 36u);
    for (int k : {8, 13, 18, 23}) EXPECT_EQ(id[static_cast<std::size_t>(k)], '-');
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF-"), std::string::npos) << id;
    seen.insert(id);
  }
  // A set drops repeats, so 20 entries mean that no value came twice.
  EXPECT_EQ(seen.size(), 20u);
}

TEST(SQLiteExtensions, OrderByCyrillicCollationFoldsCase) {
  TDb db = OpenPrepared();
  // The suffix _w applies to both adjacent literals, as the language joins them before converting.
  SqlExec(db.get(), Win1251ToUtf8("CREATE TABLE t(n TEXT COLLATE Cyrillic_General_CI_AS);"
                                  "INSERT INTO t VALUES('ёж'),('Ежевика'),('ЁЛКА'),('абв'),('Б')"_w));
  std::string order;
  // No collation is named here: ORDER BY takes the one declared for the column. The expected order
  // fits folding to small letters, where ё (U+0451) follows я (U+044F); capital Ё (U+0401) lies
  // below А (U+0410) and would come first.
  for (const auto& row : SqlQuery(db.get(), "SELECT n FROM t ORDER BY n")) order += Utf8ToWin1251(row.Text("n")) + ",";
  // Ё (U+0401/0451) sorts by its code point, after the other letters.
  EXPECT_EQ(order, "абв,Б,Ежевика,ёж,ЁЛКА,"_w);
  // The column's collation governs equality too, so 'ЁЖ' finds the row 'ёж'.
  EXPECT_EQ(SqlQuery(db.get(), Win1251ToUtf8("SELECT count(*) AS c FROM t WHERE n = 'ЁЖ'"_w))[0].Int("c"), 1);
}

// Lengths are passed in bytes, two for each unit, so a cut unit shows up as an odd length.
TEST(SQLiteExtensions, CollationsHandleSurrogatePairsAndBrokenUnits) {
  const char16_t gothicA[] = {0xD800, 0xDF30};     // U+10330
  const char16_t bmpHigh[] = {0xFFFF};              // below it
  const char16_t lone[] = {0xD800, 0x0041};         // high surrogate without low
  const char16_t reversed[] = {0xDC00, 0xD800};
  // Comparing unit by unit would put 0xFFFF above 0xD800. Order goes by code point, and U+FFFF
  // lies below U+10330.
  EXPECT_EQ(CompareCyrillicCS(bmpHigh, 2, gothicA, 4), -1);
  EXPECT_EQ(CompareCyrillicCI(gothicA, 4, gothicA, 4), 0);
  // A surrogate without its partner counts with its own value: 0xD800 is below 0x10330, and so is
  // the 0xDC00 that opens reversed.
  EXPECT_EQ(CompareCyrillicCI(lone, 4, gothicA, 4), -1);
  EXPECT_EQ(CompareCyrillicCI(gothicA, 4, reversed, 4), 1);
  EXPECT_EQ(CompareCyrillicCI(gothicA, 3, gothicA, 4), -1);  // a cut unit on the first side
  const char16_t a[] = {u'a'};
  const char16_t ab[] = {u'A', u'b'};
  // With case folded the first letters are equal, so the shorter text sorts first, from either
  // side.
  EXPECT_EQ(CompareCyrillicCI(a, 2, ab, 4), -1);
  EXPECT_EQ(CompareCyrillicCI(ab, 4, a, 2), 1);
}

TEST(SQLiteExtensions, CaseTablesComeFromUnicodeSimpleMappings) {
  // Both tables are indexed directly by a UTF-16 unit and give one unit back, so a letter whose
  // other case needs several units has to stay as it is.
  const char16_t* upper = UpperTable();
  const char16_t* lower = LowerTable();
  EXPECT_EQ(upper[u'ё'], u'Ё');
  EXPECT_EQ(lower[u'Ё'], u'ё');
  EXPECT_EQ(upper[u'я'], u'Я');
  EXPECT_EQ(lower[u'A'], u'a');
  EXPECT_EQ(upper[u'ї'], u'Ї');
  EXPECT_EQ(upper[0xD800], 0xD800);  // surrogate units keep their value
  EXPECT_EQ(upper[u'1'], u'1');
  EXPECT_EQ(upper[u'ß'], u'ß');  // no single-unit upper form
}

TEST(SQLiteExtensions, MatchLikePatternOnLongTextsStaysLinear) {
  const TLikeInfo info;
  // Thirty "%a" over 20000 letters leave a huge number of ways to place them. A matcher that
  // retries every % after a failure would not finish; going back to the latest % alone is enough.
  // No time is checked, so a loss of this property shows as a test that hangs.
  std::u16string text(20000, u'a');
  std::u16string pattern;
  for (int i = 0; i < 30; ++i) pattern += u"%a";
  // The text has no b yet, so the match can fail only after every earlier part has matched.
  pattern += u"%b";
  EXPECT_FALSE(MatchLikePattern(pattern, text, info));
  // The capital letter also shows that the default TLikeInfo ignores case.
  text += u'B';
  EXPECT_TRUE(MatchLikePattern(pattern, text, info));
}
