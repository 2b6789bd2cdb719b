// The schema snapshot of a SQLite connection. SQLite keeps a table's keys and
// column sizes only in the text of its CREATE TABLE statement; the structure
// reader and synchroniser want them as rows, as the catalog views of other
// database kinds give them. So the snapshot fills four temporary tables of
// the connection (tables, columns, keys, foreign-key column pairs) from
// pragma table_info, pragma index_list/index_info and a small parser of the
// stored CREATE TABLE texts. Names and texts inside are UTF-8, as SQLite
// keeps them; messages are Windows-1251.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite/sqliteexec.h"

struct sqlite3;

namespace ferian {

// The value as text, trimmed; an empty result gives the SQL literal null,
// any other text is enclosed in single quotes with inner quotes doubled.
std::string SqlQuotedOrNull(std::string_view value);

// Key types as the snapshot stores them (key_type texts by number).
enum class TKeyType {
  Unknown = 0,
  Primary = 1,
  PrimaryInt = 2,  // primary key on one integer column: the row id
  UniqueIdx = 3,   // a unique index the engine reports
  UniqueCnt = 4,   // a UNIQUE constraint of the CREATE TABLE text
  Foreign = 5,
  Check = 6,
  Default = 7,
};
const char* KeyTypeText(TKeyType type);

using TSFields = std::vector<std::string>;

struct TFieldInfo {
  std::string tableName;
  std::string fieldName;
  std::string typeName;  // the type word as written, e.g. VARCHAR
  int length = 0;        // 0 = none; -1 for MAX (unlimited)
  int digits = 0;
};

struct TKeyInfo {
  std::string keyName;
  std::string keyNameRelated;
  TKeyType keyType = TKeyType::Unknown;
  int keyIndex = 0;
  TSFields fields;
  TSFields relatedFields;
  std::string tableName;
  std::string tableNameRelated;
  std::string checkInfo;
  int updateRule = 0;  // 0 no action, 1 cascade
  int deleteRule = 0;
};

// Names compare without regard to case (Cyrillic folded like Latin).
struct TNameLess {
  bool operator()(const std::string& a, const std::string& b) const;
};

struct TTableInfo {
  // Columns by name; a second column of the same name is ignored.
  std::map<std::string, TFieldInfo, TNameLess> fields;
  // Keys in the order found.
  std::vector<TKeyInfo> keys;
};

// One token of a CREATE TABLE text.
enum class TTokenKind {
  Name = 0, Create = 1, Table = 2, Constraint = 3, Primary = 4, Foreign = 5, Unique = 6,
  Default = 7, Check = 8, Key = 9, References = 10, On = 11, Update = 12, Delete = 13,
  Cascade = 14, Open = 16, Close = 17, OpenBracket = 18, CloseBracket = 19, Comma = 20,
};
struct TSqlToken {
  TTokenKind kind = TTokenKind::Name;
  std::string text;  // names only
};
// The tokens of a CREATE TABLE text (word runs, separators; comments skipped).
std::vector<TSqlToken> TokenizeCreateTable(std::string_view sql);

class TSQLiteMetaData {
 public:
  TSQLiteMetaData(sqlite3* db, bool strict) : db_(db), strict_(strict) {}

  // Reads every table of the main database, its unique indexes and its
  // CREATE TABLE text, then resolves the names of related keys.
  void ReadSchema();
  // Parses one CREATE TABLE text into the table of that name (added when missing).
  void ParseCreateTable(std::string_view sql, const std::string& tableName);
  void ResolveKeyNames();

  // Tables by name, sorted without regard to case.
  std::map<std::string, TTableInfo, TNameLess>& Tables() { return tables_; }

 private:
  void ReadIndexes(const std::string& tableName, TTableInfo& table);
  bool ParseDefinition(TTableInfo& table);
  // Token at an offset from the current position; nullptr outside the list
  // (strict mode raises instead).
  const TSqlToken* At(int offset) const;
  bool Is(int offset, TTokenKind kind) const;
  bool AtLast() const { return pos_ + 1 >= static_cast<int>(tokens_.size()); }
  void Advance(int count = 1);
  bool ReadName(std::string& name);
  void ReadNameList(TSFields& list);
  void ReadSize(int& length, int& digits);

  sqlite3* db_;
  bool strict_;
  std::map<std::string, TTableInfo, TNameLess> tables_;
  std::vector<TSqlToken> tokens_;
  int pos_ = 0;
  std::string tableName_;
};

// Rebuilds the four temporary snapshot tables of the connection. A statement
// error or a parser message raises ESQLiteError.
void RefreshSchemaSnapshot(sqlite3* db, bool strict);

// Prepares a SQLite connection for use: our collations and functions
// (TSQLiteLibrary::RegisterExtensions), then the schema snapshot.
void PrepareSQLiteConnection(sqlite3* db);

}  // namespace ferian
