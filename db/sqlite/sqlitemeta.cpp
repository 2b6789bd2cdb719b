#include "db/sqlite/sqlitemeta.h"

#include <charconv>

#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/sqlite/casetables.h"
#include "db/sqlite/sqliteext.h"

namespace ferian {

namespace {

// The bytes of a letter beyond the Latin ones (a Russian name, in the
// engine's UTF-8) belong to the word: skipped, a table, column or key named
// in Russian would lose its name or be read under a Latin look-alike letter
// of it, and a table named wholly in Russian would stop the snapshot.
bool IsWordChar(char ch) {
  return ch == '.' || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || ch == '\\' || ch == '_' ||
         (ch >= 'a' && ch <= 'z') || static_cast<unsigned char>(ch) >= 0x80;
}

// Words without an entry, such as NOT, NULL or a type name, reach the parser as plain names, and
// so do numbers.
struct TKeyword {
  const char* text;
  TTokenKind kind;
};
constexpr TKeyword kKeywords[] = {
    {"CREATE", TTokenKind::Create},       {"TABLE", TTokenKind::Table},   {"CONSTRAINT", TTokenKind::Constraint},
    {"PRIMARY", TTokenKind::Primary},     {"FOREIGN", TTokenKind::Foreign}, {"UNIQUE", TTokenKind::Unique},
    {"DEFAULT", TTokenKind::Default},     {"CHECK", TTokenKind::Check},   {"KEY", TTokenKind::Key},
    {"REFERENCES", TTokenKind::References}, {"ON", TTokenKind::On},       {"UPDATE", TTokenKind::Update},
    {"DELETE", TTokenKind::Delete},       {"CASCADE", TTokenKind::Cascade},
};

TTokenKind KeywordKind(std::string_view word) {
  std::string upper(word);
  for (auto& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  for (const auto& k : kKeywords)
    if (upper == k.text) return k.kind;
  return TTokenKind::Name;
}

// Names must agree place by place, so (a, b) and (b, a) differ. Empty lists never match, or two
// keys without known columns would be tied together.
bool SameFieldLists(const TSFields& a, const TSFields& b) {
  if (a.empty() || a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!SameTextUtf8(a[i], b[i])) return false;
  return true;
}

// A whole number of a size; MAX (an unlimited column) gives -1.
int SizeValue(const std::string& text) {
  if (SameTextUtf8(text, "MAX")) return -1;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end is tested as well because from_chars stops quietly at the first character that is no
  // digit: "40" gives 40, while "40x" and "10.5" are refused. Overflow arrives in ec.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    throw ESQLiteError("'" + Utf8ToWin1251(text) + "' is not a valid integer value");
  return value;
}

}  // namespace

std::string SqlQuotedOrNull(std::string_view value) {
  // Trimming comes before the test, so a value of blanks gives null and not an empty literal.
  const std::string t = TrimSql(value);
  if (t.empty()) return "null";
  std::string out = "'";
  for (char ch : t) {
    if (ch == '\'') out += '\'';
    out += ch;
  }
  return out + "'";
}

const char* KeyTypeText(TKeyType type) {
  static const char* const kTexts[] = {"unknown", "primary", "primaryint", "uniqueidx",
                                       "uniquecnt", "foreign", "check", "default"};
  const auto n = static_cast<int>(type);
  // The number of the key type is the place in the array, so the texts must follow the enum's
  // order, and a new type needs a higher bound here.
  return n >= 0 && n < 8 ? kTexts[n] : kTexts[0];
}

bool TNameLess::operator()(const std::string& a, const std::string& b) const {
  return FoldedUtf16(a) < FoldedUtf16(b);
}

std::vector<TSqlToken> TokenizeCreateTable(std::string_view sql) {
  std::vector<TSqlToken> tokens;
  std::size_t i = 0;
  bool afterBracket = false;
  while (i < sql.size()) {
    const char ch = sql[i];
    TTokenKind sep = TTokenKind::Name;
    switch (ch) {
      case '(': sep = TTokenKind::Open; break;
      case ')': sep = TTokenKind::Close; break;
      case '[': sep = TTokenKind::OpenBracket; break;
      case ']': sep = TTokenKind::CloseBracket; break;
      case ',': sep = TTokenKind::Comma; break;
      default: break;
    }
    if (sep != TTokenKind::Name) {
      tokens.push_back({sep, {}});
      // Stays set through blanks until the next word or separator. That word is then a name even
      // if it spells a keyword, so a column [Key] or [Default] is not taken for a clause.
      afterBracket = sep == TTokenKind::OpenBracket;
      ++i;
      continue;
    }
    if (IsWordChar(ch)) {
      std::size_t end = i;
      while (end < sql.size() && IsWordChar(sql[end])) ++end;
      // A bracketed name of words and blanks ("[my table]") is one name:
      // read word by word, the table or key would be named after its first
      // word and never found again under its own name.
      if (afterBracket) {
        // Looks for the closing bracket over words and blanks; if another character comes first,
        // the single word stands. In "[my table ]" the trimmed piece has 8 characters, so end
        // lands right after the name. The piece starts with a word character, so trimming takes
        // nothing from its front.
        std::size_t close = end;
        while (close < sql.size() && (IsWordChar(sql[close]) || sql[close] == ' ')) ++close;
        if (close > end && close < sql.size() && sql[close] == ']') end = TrimSql(sql.substr(i, close - i)).size() + i;
      }
      const std::string_view word = sql.substr(i, end - i);
      const TTokenKind kind = afterBracket ? TTokenKind::Name : KeywordKind(word);
      tokens.push_back({kind, kind == TTokenKind::Name ? std::string(word) : std::string()});
      afterBracket = false;
      i = end;
      continue;
    }
    // A skipped character; a comment among them is skipped whole. A line
    // comment ends with its line (LF, which also ends a CR LF pair).
    if (ch == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
      const std::size_t lf = sql.find('\n', i + 2);
      i = lf == std::string_view::npos ? sql.size() : lf + 1;
      continue;
    }
    if (ch == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
      const std::size_t close = sql.find("*/", i + 2);
      i = close == std::string_view::npos ? sql.size() : close + 2;
      continue;
    }
    ++i;
  }
  return tokens;
}

// ---- the parser -------------------------------------------------------------

const TSqlToken* TSQLiteMetaData::At(int offset) const {
  // Offsets may be negative, as CASCADE looks back at the words before it. In a lenient parse Is
  // answers false outside the list, so look-ahead tests need no bounds of their own.
  const int p = pos_ + offset;
  if (p < 0 || p >= static_cast<int>(tokens_.size())) {
    if (strict_)
      throw ESQLiteError(std::string("Неверная позиция \""_w) + std::to_string(p) + "\" в объекте \""_w +
                         Utf8ToWin1251(tableName_) + "\"");
    return nullptr;
  }
  return &tokens_[static_cast<std::size_t>(p)];
}

bool TSQLiteMetaData::Is(int offset, TTokenKind kind) const {
  const TSqlToken* t = At(offset);
  return t && t->kind == kind;
}

void TSQLiteMetaData::Advance(int count) {
  // Stops on the last token, so the position stays inside the list. Loops that wait for a certain
  // token must also test AtLast, or they would never end.
  for (int i = 0; i < count && !AtLast(); ++i) ++pos_;
}

// Skips forward to a name, but stops at a closing parenthesis, closing bracket or comma; it then
// returns false and name keeps its old value. On success the position is on the name, or on the
// parenthesis or bracket right after it: for id on the word, for [id] on the closing bracket.
bool TSQLiteMetaData::ReadName(std::string& name) {
  auto stop = [this] {
    return Is(0, TTokenKind::Name) || Is(0, TTokenKind::Close) || Is(0, TTokenKind::CloseBracket) ||
           Is(0, TTokenKind::Comma);
  };
  while (!stop() && !AtLast()) Advance();
  if (!Is(0, TTokenKind::Name)) return false;
  name = At(0)->text;
  if (Is(1, TTokenKind::Open) || Is(1, TTokenKind::CloseBracket)) Advance();
  return true;
}

// Without an opening parenthesis before the next comma the list stays as it was. Otherwise the
// position ends on the closing parenthesis, so the caller's Advance completes the pair and the
// depth count in ParseDefinition is not disturbed.
void TSQLiteMetaData::ReadNameList(TSFields& list) {
  while (!Is(0, TTokenKind::Open) && !Is(0, TTokenKind::Comma) && !AtLast()) Advance();
  if (!Is(0, TTokenKind::Open)) return;
  TSFields names;
  while (!AtLast()) {
    Advance();
    if (Is(0, TTokenKind::Close)) break;
    if (Is(0, TTokenKind::Name)) names.push_back(At(0)->text);
  }
  if (!names.empty()) list = std::move(names);
}

void TSQLiteMetaData::ReadSize(int& length, int& digits) {
  length = 0;
  digits = 0;
  while ((Is(0, TTokenKind::Open) || Is(0, TTokenKind::CloseBracket)) && !AtLast()) Advance();
  if (Is(-1, TTokenKind::Open) && Is(0, TTokenKind::Name)) {
    length = SizeValue(At(0)->text);
    // In DECIMAL(10,2) the position is on 10; two steps reach 2, the digits, and two more pass the
    // parenthesis. VARCHAR(40) fails this test and takes the last two steps alone.
    if (Is(1, TTokenKind::Comma) && Is(2, TTokenKind::Name) && Is(3, TTokenKind::Close)) {
      Advance(2);
      digits = SizeValue(At(0)->text);
    }
    Advance(2);  // past the closing parenthesis
  }
}

// Reads one column or table constraint and stops on the comma or parenthesis that ends it. The
// next call steps over the comma, or returns false on the parenthesis, which ends the loop in
// ParseCreateTable.
bool TSQLiteMetaData::ParseDefinition(TTableInfo& table) {
  if (Is(0, TTokenKind::Open) || Is(0, TTokenKind::Comma)) Advance();
  if (Is(0, TTokenKind::Close) || AtLast()) return false;

  int depth = 0;
  std::string constraintName;
  bool isColumn = false;
  TFieldInfo column;
  bool hasKey = false;
  TKeyInfo key;

  if (!Is(0, TTokenKind::Constraint)) {
    isColumn = true;
    column.tableName = tableName_;
    ReadName(column.fieldName);
    // ReadName may still be on the column name; without this step a bare name would be read again
    // as its own type.
    Advance();
    ReadName(column.typeName);
    ReadSize(column.length, column.digits);
  }

  // Fills key afresh under the constraint name read so far, which may be empty. A key written on a
  // column has that column as its one field; a table constraint reads its list in parentheses.
  auto beginKey = [&](TKeyType type) {
    key = TKeyInfo{};
    hasKey = true;
    key.keyName = constraintName;
    key.keyType = type;
    key.tableName = tableName_;
    if (type == TKeyType::Primary || type == TKeyType::Foreign || type == TKeyType::UniqueCnt) {
      if (isColumn) key.fields = {column.fieldName};
      else ReadNameList(key.fields);
    }
    // SQLite makes a one-column primary key the row id when its type is INTEGER; INT does not
    // count. For a table constraint the type comes from the columns already parsed, and an unknown
    // column leaves the key Primary.
    if (type == TKeyType::Primary && key.fields.size() == 1) {
      std::string fieldType;
      if (isColumn) {
        fieldType = column.typeName;
      } else {
        const auto it = table.fields.find(key.fields[0]);
        if (it != table.fields.end()) fieldType = it->second.typeName;
      }
      if (SameTextUtf8(fieldType, "integer")) key.keyType = TKeyType::PrimaryInt;
    }
  };

  bool ended = false;
  while (!ended && !AtLast()) {
    const TTokenKind kind = At(0)->kind;
    switch (kind) {
      case TTokenKind::Constraint:
        ReadName(constraintName);
        Advance();
        break;
      case TTokenKind::Primary: beginKey(TKeyType::Primary); Advance(); break;
      case TTokenKind::Foreign: beginKey(TKeyType::Foreign); Advance(); break;
      case TTokenKind::Unique: beginKey(TKeyType::UniqueCnt); Advance(); break;
      case TTokenKind::Check: beginKey(TKeyType::Check); Advance(); break;
      case TTokenKind::References:
        // After FOREIGN KEY the key is open and only gets its target. A column may also say
        // CONSTRAINT fk REFERENCES Orders(id) with no FOREIGN KEY; the key is then opened here.
        if (!hasKey && !constraintName.empty()) {
          key = TKeyInfo{};
          hasKey = true;
          key.keyName = constraintName;
          key.keyType = TKeyType::Foreign;
          key.tableName = tableName_;
          if (isColumn) key.fields = {column.fieldName};
        }
        if (hasKey) {
          ReadName(key.tableNameRelated);
          ReadNameList(key.relatedFields);
        }
        Advance();
        break;
      case TTokenKind::Cascade:
        // The two tokens before CASCADE tell its rule: ON, then UPDATE or DELETE. Other actions
        // leave the rule at 0.
        if (hasKey && key.keyType == TKeyType::Foreign && Is(-2, TTokenKind::On)) {
          if (Is(-1, TTokenKind::Update)) key.updateRule = 1;
          if (Is(-1, TTokenKind::Delete)) key.deleteRule = 1;
        }
        Advance();
        break;
      case TTokenKind::Open:
        // Counted so that a comma inside an expression does not end the definition: in CHECK (x IN
        // (1, 2)) the depth rises to 2 and is back at 0 before the definition's own comma.
        ++depth;
        Advance();
        break;
      case TTokenKind::Close:
        // At depth 0 this is the table's own closing parenthesis, left in place to stop the next
        // call.
        if (depth == 0) ended = true;
        else {
          --depth;
          Advance();
        }
        break;
      case TTokenKind::Comma:
        if (depth == 0) ended = true;
        else Advance();
        break;
      default:  // DEFAULT and its expression, KEY, ON, names: passed over
        Advance();
        break;
    }
  }
  // Added after the loop, so beginKey has to take the type of the current column from column, not
  // from the map.
  if (isColumn && !column.fieldName.empty()) table.fields.emplace(column.fieldName, column);
  if (hasKey) table.keys.push_back(std::move(key));
  return true;
}

void TSQLiteMetaData::ParseCreateTable(std::string_view sql, const std::string& tableName) {
  TTableInfo& table = tables_[tableName];
  tokens_ = TokenizeCreateTable(sql);
  pos_ = 2;
  tableName_ = tableName;
  // A text that begins otherwise, such as CREATE VIRTUAL TABLE, leaves the table entry without
  // parsed columns.
  if (tokens_.size() > 2 && tokens_[0].kind == TTokenKind::Create && tokens_[1].kind == TTokenKind::Table) {
    std::string name;
    if (!ReadName(name))
      throw ESQLiteError(std::string("Не найдено имя таблицы"_w) + "\n" + Utf8ToWin1251(sql));
    tableName_ = name;
    while (!Is(0, TTokenKind::Open) && !AtLast()) Advance();
    if (Is(0, TTokenKind::Open))
      while (ParseDefinition(table)) {
      }
  }
  tokens_.clear();
}

void TSQLiteMetaData::ReadIndexes(const std::string& tableName, TTableInfo& table) {
  // The list includes the indexes SQLite makes itself for UNIQUE and PRIMARY KEY constraints;
  // ResolveKeyNames needs them to pair with the parsed constraints.
  for (const TSqlRow& index : SqlQuery(db_, "SELECT * FROM pragma_index_list(?)", {tableName})) {
    if (index.Int("unique") != 1) continue;
    TKeyInfo key;
    key.keyName = index.Text("name");
    key.keyType = TKeyType::UniqueIdx;
    key.tableName = tableName;
    for (const TSqlRow& column : SqlQuery(db_, "SELECT * FROM pragma_index_info(?)", {key.keyName}))
      key.fields.push_back(column.Text("name"));
    table.keys.push_back(std::move(key));
  }
}

void TSQLiteMetaData::ReadSchema() {
  for (const TSqlRow& row : SqlQuery(db_, "SELECT * FROM sqlite_master WHERE type = 'table'")) {
    const std::string name = row.Text("name");
    if (tables_.count(name)) continue;
    TTableInfo& table = tables_[name];
    // Indexes go in before the parsed constraints. A foreign key takes the first match, so this
    // order decides which name it gets.
    ReadIndexes(name, table);
    ParseCreateTable(row.Text("sql"), name);
  }
  ResolveKeyNames();
}

void TSQLiteMetaData::ResolveKeyNames() {
  for (auto& [tableName, table] : tables_) {
    for (TKeyInfo& key : table.keys) {
      switch (key.keyType) {
        case TKeyType::Primary:
        case TKeyType::UniqueCnt:
          for (const TKeyInfo& index : table.keys) {
            // The pair is found by columns, because an engine-made name such as
            // sqlite_autoindex_Orders_1 does not hold the constraint's name. The prefix keeps out
            // a user's own unique index on the same columns.
            if (index.keyType == TKeyType::UniqueIdx && index.keyName.size() >= 7 &&
                SameTextUtf8(index.keyName.substr(0, 7), "sqlite_") && SameFieldLists(index.fields, key.fields)) {
              key.keyNameRelated = index.keyName;
              break;
            }
          }
          break;
        case TKeyType::PrimaryInt:
          // A row id key has no index in SQLite to look up, so it gets a fixed name.
          key.keyNameRelated = "sqlite_autoindex_0";
          break;
        case TKeyType::Foreign: {
          const auto related = tables_.find(key.tableNameRelated);
          if (related == tables_.end()) break;
          for (const TKeyInfo& other : related->second.keys) {
            const int t = static_cast<int>(other.keyType);
            // Numbers 1 to 4 are the two primary kinds, the unique index and the UNIQUE
            // constraint. A REFERENCES without a column list matches none of them, and the related
            // name stays empty.
            if (t >= 1 && t <= 4 && SameFieldLists(other.fields, key.relatedFields)) {
              key.keyNameRelated = other.keyName;
              break;
            }
          }
          break;
        }
        default:
          break;
      }
    }
  }
}

// ---- the snapshot -------------------------------------------------------------

void RefreshSchemaSnapshot(sqlite3* db, bool strict) {
  // Dropped first so that a repeated call can create them again; the temp. prefix keeps tables of
  // the same name in the main database untouched.
  SqlExec(db, "DROP TABLE IF EXISTS temp.vorn_tables_4schema");
  SqlExec(db, "DROP TABLE IF EXISTS temp.vorn_constraints");
  SqlExec(db, "DROP TABLE IF EXISTS temp.vorn_fields");
  SqlExec(db, "DROP TABLE IF EXISTS temp.vorn_constraints_fk_4schema");
  SqlExec(db, "CREATE TABLE temp.vorn_tables_4schema(  table_name VARCHAR(40) COLLATE Cyrillic_General_CI_AS)");
  SqlExec(db,
          "CREATE TABLE temp.vorn_fields(  table_name VARCHAR(40) COLLATE Cyrillic_General_CI_AS,  field_name "
          "VARCHAR(40) COLLATE Cyrillic_General_CI_AS,  type VARCHAR(20) COLLATE Cyrillic_General_CI_AS,  length "
          "INTEGER ,  digits INTEGER,  nnull INTEGER,  dflt_value VARCHAR(100) COLLATE Cyrillic_General_CI_AS,  pk "
          "INTEGER,  UNIQUE(table_name, field_name))");
  SqlExec(db,
          "CREATE TABLE temp.vorn_constraints(  key_name VARCHAR(40) COLLATE Cyrillic_General_CI_AS,  "
          "key_name_related VARCHAR(40) COLLATE Cyrillic_General_CI_AS,  key_type VARCHAR(10) COLLATE "
          "Cyrillic_General_CI_AS,  key_index INTEGER,  table_name VARCHAR(40) COLLATE Cyrillic_General_CI_AS,  "
          "table_name_related VARCHAR(40) COLLATE Cyrillic_General_CI_AS,  check_info VARCHAR(100) COLLATE "
          "Cyrillic_General_CI_AS,  update_rule BOOLEAN,  delete_rule BOOLEAN)");
  SqlExec(db,
          "CREATE TABLE temp.vorn_constraints_fk_4schema(  pk_table_name VARCHAR(40) COLLATE Cyrillic_General_CI_AS,  "
          "fk_table_name VARCHAR(40) COLLATE Cyrillic_General_CI_AS,  fk_name VARCHAR(40) COLLATE "
          "Cyrillic_General_CI_AS,  fk_index INTEGER,  pk_name VARCHAR(40) COLLATE Cyrillic_General_CI_AS,  "
          "pk_column_name VARCHAR(40) COLLATE Cyrillic_General_CI_AS,  fk_column_name VARCHAR(40) COLLATE "
          "Cyrillic_General_CI_AS,  ordinal INTEGER,   update_rule VARCHAR(10) COLLATE Cyrillic_General_CI_AS,  "
          "delete_rule VARCHAR(10) COLLATE Cyrillic_General_CI_AS)");
  SqlExec(db,
          "INSERT INTO temp.vorn_tables_4schema(table_name) SELECT tbl_name FROM sqlite_master WHERE type = "
          "'table'");

  TSQLiteMetaData meta(db, strict);
  meta.ReadSchema();
  // Values are bound; each text follows SqlQuotedOrNull's rule (trimmed, NULL when empty).
  for (const auto& [tableName, table] : meta.Tables()) {
    for (const TSqlRow& row : SqlQuery(db, "SELECT * FROM pragma_table_info(?)", {tableName})) {
      const std::string fieldName = row.Text("name");
      std::string type = row.Text("type");
      std::int64_t length = 0, digits = 0;
      const auto parsed = table.fields.find(fieldName);
      if (parsed != table.fields.end()) {
        type = parsed->second.typeName;
        length = parsed->second.length;
        digits = parsed->second.digits;
      }
      SqlExec(db, "INSERT INTO temp.vorn_fields VALUES(?, ?, ?, ?, ?, ?, ?, ?)",
              {TextOrNull(tableName), TextOrNull(fieldName), TextOrNull(type), length, digits, row.Int("notnull"),
               TextOrNull(row.Text("dflt_value")), row.Int("pk")});
    }
    for (const TKeyInfo& key : table.keys) {
      const bool foreign = key.keyType == TKeyType::Foreign;
      SqlExec(db,
              "INSERT INTO temp.vorn_constraints(key_name, key_name_related, key_type, key_index, table_name, "
              "table_name_related, check_info, update_rule, delete_rule) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)",
              {TextOrNull(key.keyName), TextOrNull(key.keyNameRelated), TextOrNull(KeyTypeText(key.keyType)),
               std::int64_t{key.keyIndex}, TextOrNull(key.tableName), TextOrNull(key.tableNameRelated),
               TextOrNull(key.checkInfo), foreign ? TSqlParam{std::int64_t{key.updateRule}} : TSqlParam{nullptr},
               foreign ? TSqlParam{std::int64_t{key.deleteRule}} : TSqlParam{nullptr}});
      if (!foreign) continue;
      auto rule = [](int r) { return r == 1 ? TSqlParam{std::string("cascade")} : TSqlParam{nullptr}; };
      // One row per column pair: a key on (a, b) to T(x, y) gives a with x as ordinal 1 and b with
      // y as 2. A missing related column is stored as NULL.
      for (std::size_t i = 0; i < key.fields.size(); ++i) {
        SqlExec(db,
                "INSERT INTO temp.vorn_constraints_fk_4schema(pk_table_name, fk_table_name, fk_name, fk_index, "
                "pk_name, pk_column_name, fk_column_name, ordinal, update_rule, delete_rule) VALUES(?, ?, ?, ?, "
                "?, ?, ?, ?, ?, ?)",
                {TextOrNull(key.tableNameRelated), TextOrNull(key.tableName), TextOrNull(key.keyName),
                 std::int64_t{key.keyIndex}, TextOrNull(key.keyNameRelated),
                 i < key.relatedFields.size() ? TextOrNull(key.relatedFields[i]) : TSqlParam{nullptr},
                 TextOrNull(key.fields[i]), static_cast<std::int64_t>(i + 1), rule(key.updateRule),
                 rule(key.deleteRule)});
      }
    }
  }
}

void PrepareSQLiteConnection(sqlite3* db) {
  TSQLiteLibrary& library = TSQLiteLibrary::Instance();
  library.BindEntryPoints();
  library.RegisterExtensions(db);
  RefreshSchemaSnapshot(db, false);
}

}  // namespace ferian
