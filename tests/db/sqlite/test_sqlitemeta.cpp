// The schema snapshot of a SQLite connection, read back from its temporary tables.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/sqlite/sqlitemeta.h"

using namespace ferian;

namespace {

struct TDbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using TDb = std::unique_ptr<sqlite3, TDbCloser>;

// Runs the schema on a new database in memory but takes no snapshot: each test calls
// PrepareSQLiteConnection itself, once the tables exist. The text is given in Windows-1251 and
// converted, as SQLite reads UTF-8.
TDb OpenWith(const std::string& schema1251) {
  sqlite3* raw = nullptr;
  EXPECT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  TDb db(raw);
  SqlExec(db.get(), Win1251ToUtf8(schema1251));
  return db;
}

// Every row of a query as "v1|v2|..." with NULL shown as "~", in Windows-1251.
std::vector<std::string> Rows(sqlite3* db, const std::string& sql) {
  std::vector<std::string> out;
  for (const auto& row : SqlQuery(db, sql)) {
    std::string line;
    for (std::size_t i = 0; i < row.values.size(); ++i) {
      if (i) line += "|";
      line += row.values[i] ? Utf8ToWin1251(*row.values[i]) : "~";
    }
    out.push_back(line);
  }
  return out;
}

// Covers the two ways to declare an integer key, inline without a name in A and as a named
// constraint in B, together with a unique key, a quoted default and a cascading foreign key.
const char* const kExampleSchema =
    "CREATE TABLE [A] ([ID] INTEGER PRIMARY KEY, [NAME] VARCHAR(40) NOT NULL, [SUM] NUMERIC(10,2), "
    "CONSTRAINT [UQ_A] UNIQUE ([NAME]));"
    "CREATE TABLE [B] ([BID] INTEGER NOT NULL, [A_ID] INTEGER, [FLAG] INTEGER DEFAULT '0', "
    "CONSTRAINT [PK_B] PRIMARY KEY ([BID]), "
    "CONSTRAINT [FK_B_A] FOREIGN KEY ([A_ID]) REFERENCES [A] ([ID]) ON DELETE CASCADE);";

}  // namespace

TEST(SQLiteSnapshot, ExampleTablesGiveTheirColumnsKeysAndForeignKeyRows) {
  TDb db = OpenWith(kExampleSchema);
  // The snapshot goes into temp tables, which SQLite shows only to the connection that made them,
  // so it has to be read through the same handle.
  PrepareSQLiteConnection(db.get());
  EXPECT_EQ(Rows(db.get(), "SELECT table_name FROM temp.vorn_tables_4schema ORDER BY 1"),
            (std::vector<std::string>{"A", "B"}));
  // SELECT * fixes the number and order of the columns as well. NAME VARCHAR(40) NOT NULL reads as
  // length 40, digits 0, not null 1, no default, not in the key. ID has 0 for not null, since its
  // declaration does not say it, and the default of FLAG keeps its quotes.
  EXPECT_EQ(Rows(db.get(), "SELECT * FROM temp.vorn_fields ORDER BY rowid"),
            (std::vector<std::string>{
                "A|ID|INTEGER|0|0|0|~|1",
                "A|NAME|VARCHAR|40|0|1|~|0",
                "A|SUM|NUMERIC|10|2|0|~|0",
                "B|BID|INTEGER|0|0|1|~|1",
                "B|A_ID|INTEGER|0|0|0|~|0",
                "B|FLAG|INTEGER|0|0|0|'0'|0",
            }));
  EXPECT_EQ(Rows(db.get(), "SELECT * FROM temp.vorn_constraints ORDER BY rowid"),
            (std::vector<std::string>{
                "sqlite_autoindex_A_1|~|uniqueidx|0|A|~|~|~|~",
                "~|sqlite_autoindex_0|primaryint|0|A|~|~|~|~",
                "UQ_A|sqlite_autoindex_A_1|uniquecnt|0|A|~|~|~|~",
                "PK_B|sqlite_autoindex_0|primaryint|0|B|~|~|~|~",
                "FK_B_A|~|foreign|0|B|A|~|0|1",
            }));
  // The referenced table comes first and the table holding the key second; their columns ID and
  // A_ID follow in the same order.
  EXPECT_EQ(Rows(db.get(), "SELECT * FROM temp.vorn_constraints_fk_4schema"),
            (std::vector<std::string>{"A|B|FK_B_A|0|~|ID|A_ID|1|~|cascade"}));
}

TEST(SQLiteSnapshot, ParserEdgeCases) {
  // The commas and parentheses inside the comments must not split the column list or end it. KEY
  // and TABLE in brackets must be taken as names, not as the start of a clause.
  TDb db = OpenWith(
      // keywords in brackets as names; comments inside the text
      "CREATE TABLE [KEY] ([KEY] VARCHAR(12) -- the key, (not a size)\n"
      " /* a block, with ) and , */ , [TABLE] NUMERIC(8,3), CONSTRAINT [PK] PRIMARY KEY ([KEY]));"
      // a parenthesis in a default ends the parse early: Z keeps the engine's type text
      "CREATE TABLE C ([X] INTEGER, [Y] TEXT DEFAULT ')', [Z] VARCHAR(30));"
      // an unlimited column
      "CREATE TABLE D ([M] [VARCHAR(MAX)], [N] NVARCHAR(20));"_w);
  PrepareSQLiteConnection(db.get());
  // Rows follow the table names and not the order of creation: KEY was created first and comes
  // last. VARCHAR(MAX) is stored with length -1, which sets it apart from the 0 of types without a
  // length.
  EXPECT_EQ(Rows(db.get(), "SELECT table_name, field_name, type, length, digits FROM temp.vorn_fields ORDER BY rowid"),
            (std::vector<std::string>{
                "C|X|INTEGER|0|0",
                "C|Y|TEXT|0|0",
                "C|Z|VARCHAR(30)|0|0",
                "D|M|VARCHAR|-1|0",
                "D|N|NVARCHAR|20|0",
                "KEY|KEY|VARCHAR|12|0",
                "KEY|TABLE|NUMERIC|8|3",
            }));
  // This key is on a VARCHAR column, so the engine has built a real index for it. The type is
  // primary, and the related name is that of the index.
  EXPECT_EQ(Rows(db.get(), "SELECT key_name, key_name_related, key_type FROM temp.vorn_constraints "
                           "WHERE table_name='KEY' ORDER BY rowid"),
            (std::vector<std::string>{"sqlite_autoindex_KEY_1|~|uniqueidx", "PK|sqlite_autoindex_KEY_1|primary"}));
}

TEST(SQLiteSnapshot, BracketedNamesWithBlanks) {
  // A key of two columns is never the rowid, even with an INTEGER among them. The engine therefore
  // builds an index and the type is primary, not primaryint.
  TDb db = OpenWith(
      "CREATE TABLE [my t3] ([my col] INTEGER NOT NULL, [b] VARCHAR(5), "
      "CONSTRAINT [PK my] PRIMARY KEY ([my col], [b]));");
  PrepareSQLiteConnection(db.get());
  // The blank must survive in table, column and key names alike; a name cut at the blank would
  // show here as "my".
  EXPECT_EQ(Rows(db.get(), "SELECT table_name, field_name, type, length FROM temp.vorn_fields ORDER BY rowid"),
            (std::vector<std::string>{"my t3|my col|INTEGER|0", "my t3|b|VARCHAR|5"}));
  EXPECT_EQ(Rows(db.get(), "SELECT key_name, key_name_related, key_type, table_name FROM temp.vorn_constraints "
                           "ORDER BY rowid"),
            (std::vector<std::string>{"sqlite_autoindex_my t3_1|~|uniqueidx|my t3",
                                      "PK my|sqlite_autoindex_my t3_1|primary|my t3"}));
}

TEST(SQLiteSnapshot, RussianNamesAreReadWhole) {
  // Names in brackets and bare ones both have to be read to their end, also where Latin and
  // Russian letters meet inside one name. Each literal carries _w, and adjacent ones are joined
  // before the conversion.
  TDb db = OpenWith(
      // a table named in Russian, its key on a Russian column
      "CREATE TABLE [Цены] ([Код] VARCHAR(10) NOT NULL, [Цена] NUMERIC(10,2), "_w
      "CONSTRAINT [PK_Цены] PRIMARY KEY ([Код]));"_w
      // Russian and Latin letters in one name; a key named in Russian
      "CREATE TABLE [A] ([Код_ТНВЭД] VARCHAR(10), [ID] INTEGER, CONSTRAINT [Ключ] UNIQUE ([Код_ТНВЭД]));"_w
      // a Latin look-alike letter inside a Russian name (Latin O in КOД, Latin T in TАБ)
      "CREATE TABLE [TАБ] ([КOД] VARCHAR(10), [O] INTEGER, CONSTRAINT [PK1] PRIMARY KEY ([O]));"_w
      // a bare Russian table name; a foreign key to a Russian column
      "CREATE TABLE Товары ([ИД] INTEGER PRIMARY KEY, [Ref] INTEGER, "_w
      "CONSTRAINT [FK_Т] FOREIGN KEY ([Ref]) REFERENCES [Товары] ([ИД]));"_w);
  PrepareSQLiteConnection(db.get());
  EXPECT_EQ(Rows(db.get(), "SELECT table_name, field_name, type, length, digits FROM temp.vorn_fields ORDER BY rowid"),
            (std::vector<std::string>{
                "A|Код_ТНВЭД|VARCHAR|10|0"_w,
                "A|ID|INTEGER|0|0",
                "TАБ|КOД|VARCHAR|10|0"_w,
                "TАБ|O|INTEGER|0|0"_w,
                "Товары|ИД|INTEGER|0|0"_w,
                "Товары|Ref|INTEGER|0|0"_w,
                "Цены|Код|VARCHAR|10|0"_w,
                "Цены|Цена|NUMERIC|10|2"_w,
            }));
  // The index rows made by the engine are left out, so that only the declared keys remain. Товары
  // refers to itself and therefore stands both as the table and as the related table of FK_Т.
  EXPECT_EQ(Rows(db.get(), "SELECT key_name, key_name_related, key_type, table_name, table_name_related "
                           "FROM temp.vorn_constraints WHERE key_type<>'uniqueidx' ORDER BY rowid"),
            (std::vector<std::string>{
                "Ключ|sqlite_autoindex_A_1|uniquecnt|A|~"_w,
                "PK1|sqlite_autoindex_0|primaryint|TАБ|~"_w,
                "~|sqlite_autoindex_0|primaryint|Товары|~"_w,
                "FK_Т|~|foreign|Товары|Товары"_w,
                "PK_Цены|sqlite_autoindex_Цены_1|primary|Цены|~"_w,
            }));
  // This key names no action on delete, so the last column is NULL where the example schema gave
  // "cascade".
  EXPECT_EQ(Rows(db.get(), "SELECT * FROM temp.vorn_constraints_fk_4schema"),
            (std::vector<std::string>{"Товары|Товары|FK_Т|0|~|ИД|Ref|1|~|~"_w}));
}

TEST(SQLiteSnapshot, CyrillicColumnsDifferingOnlyInCaseFailTheSnapshot) {
  // The engine's own check of repeated names folds only Latin letters.
  TDb db = OpenWith("CREATE TABLE T ([Имя] TEXT, [ИМЯ] TEXT);"_w);
  // The table is created before this block, so the engine has accepted both columns. The error can
  // come only from taking the snapshot, where the two names fold to the same text and break a
  // UNIQUE rule.
  try {
    PrepareSQLiteConnection(db.get());
    FAIL() << "no error";
  } catch (const ESQLiteError& e) {
    EXPECT_NE(std::string(e.what()).find("UNIQUE"), std::string::npos) << e.what();
  }
}

TEST(SQLiteSnapshot, ParserMessages) {
  // No tables are needed: ParseCreateTable works on the text handed to it.
  TDb db = OpenWith("");
  // The second argument chooses strict mode; false is lenient.
  TSQLiteMetaData meta(db.get(), false);
  try {
    // Without a table name there is nothing to store, so even lenient mode throws. The message
    // carries the whole statement on a second line.
    meta.ParseCreateTable("CREATE TABLE )", "T");
    FAIL() << "no error";
  } catch (const ESQLiteError& e) {
    EXPECT_EQ(std::string(e.what()), std::string("Не найдено имя таблицы"_w) + "\nCREATE TABLE )");
  }
  // A cut text: lenient mode takes what it can, strict mode names the position.
  meta.ParseCreateTable("CREATE TABLE T (A VARCHAR(10", "T");
  // The length is kept although both closing parentheses are absent. Table and column are looked
  // up in small letters, while the text has T and A. The earlier failure did not make the object
  // unusable.
  EXPECT_EQ(meta.Tables().at("t").fields.at("a").length, 10);
  TSQLiteMetaData strict(db.get(), true);
  try {
    strict.ParseCreateTable("CREATE TABLE T (A VARCHAR(10", "T");
    FAIL() << "no error";
  } catch (const ESQLiteError& e) {
    EXPECT_EQ(std::string(e.what()), "Неверная позиция \"8\" в объекте \"T\""_w);
  }
  try {
    // Lenient mode forgives a text that ends too soon, not a length that is no number.
    meta.ParseCreateTable("CREATE TABLE T (A VARCHAR(ten))", "T");
    FAIL() << "no error";
  } catch (const ESQLiteError& e) {
    EXPECT_EQ(std::string(e.what()), "'ten' is not a valid integer value");
  }
}

TEST(SQLiteSnapshot, SqlQuotedOrNull) {
  // Blank text becomes the bare word null, without quotes, so SQL reads it as NULL and not as a
  // text.
  EXPECT_EQ(SqlQuotedOrNull("  "), "null");
  EXPECT_EQ(SqlQuotedOrNull(" ab "), "'ab'");
  EXPECT_EQ(SqlQuotedOrNull("O'Neil"), "'O''Neil'");
  // Quotes already around the text are ordinary characters: each is doubled and a new pair goes
  // outside. SQL then reads the value back as '0' with its quotes.
  EXPECT_EQ(SqlQuotedOrNull("'0'"), "'''0'''");
}
