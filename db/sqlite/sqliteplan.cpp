/*
 * Splits SQL scripts into statements and carries out a plan of schema changes kept as rows in a
 * temporary table. AddPlan puts rows in, PreparePlan merges foreign key changes and collects the
 * tables to rebuild, and ApplyPlan runs the rows group by group in one transaction, copying the
 * data of rebuilt tables out and back. Plan statements pass through the script splitter, so each
 * must begin with a word it knows. Callers and callbacks use Windows-1251, the database UTF-8. The
 * schema snapshot must be current when ApplyPlan starts.
 */
#include "db/sqlite/sqliteplan.h"

#include <algorithm>

#include "core/startup/userio.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/sqlite/casetables.h"
#include "db/sqlite/sqliteapi.h"
#include "db/sqlite/sqlitemeta.h"

namespace ferian {

namespace {

// Bytes beyond ASCII are not word characters here, so the scan works alike on Windows-1251 and
// UTF-8 text. A dot joins words: temp.go is one word and not a GO.
bool IsWordChar(char ch) {
  return ch == '.' || (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || ch == '\\' || ch == '_' ||
         (ch >= 'a' && ch <= 'z');
}

// The class of a word of a script (the statement kinds).
int WordClass(std::string_view word) {
  std::string upper = TrimSql(word);
  for (auto& ch : upper)
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
  struct TWord {
    const char* text;
    int kind;
  };
  // The number is the statement kind SplitScriptText switches on. Other first words, BEGIN and
  // COMMIT among them, give -1 and are refused there, so ApplyPlan's transaction commands go
  // through SqlExec directly.
  static const TWord kWords[] = {{"PRAGMA", 3},  {"SELECT", 4}, {"INSERT", 5},  {"REPLACE", 6},
                                 {"UPDATE", 7},  {"DELETE", 8}, {"CREATE", 9},  {"TRIGGER", 10},
                                 {"END", 11},    {"WITH", 12},  {"GO", 13},     {"ALTER", 2},
                                 {"DROP", 2},    {"VACUUM", 2}};
  for (const auto& w : kWords)
    if (upper == w.text) return w.kind;
  return -1;
}

constexpr int kCreate = 9, kTrigger = 10, kEnd = 11, kGo = 13;

// Neighbouring statements of kind 2 are gathered into one piece, others stand alone, and GO closes
// a piece without entering it. "CREATE TABLE a(x); DROP TABLE b; SELECT 1;" gives two pieces, the
// first with both schema statements. A gathered piece is one stretch of the script, so comments
// between its statements go along.
std::vector<std::string> SplitScriptText(std::string_view script, bool utf8) {
  std::vector<std::string> pieces;
  bool gathering = false;
  std::size_t gatherStart = 0, gatherEnd = 0;
  auto closeGathered = [&] {
    if (!gathering) return;
    pieces.push_back(TrimSql(script.substr(gatherStart, gatherEnd - gatherStart)));
    gathering = false;
  };
  std::size_t pos = 0;
  int line = 1;
  while (pos < script.size()) {
    const TScriptStatement st = NextScriptStatement(script, pos, line);
    const std::string_view text = script.substr(st.start, st.end - st.start);
    switch (st.kind) {
      case 1:
        break;
      case 2:
        if (!gathering) gatherStart = st.start;
        gathering = true;
        gatherEnd = st.end;
        break;
      case 3: case 4: case 5: case 6: case 7: case 8: case 10: case 12:
        closeGathered();
        pieces.push_back(TrimSql(text));
        break;
      case kGo:
        closeGathered();
        break;
      default: {
        const std::string statement = TrimSql(text);
        throw ESQLiteError(std::string("Ошибка (строки: "_w) + std::to_string(st.firstLine) + "-" +
                           std::to_string(st.lastLine) + "): Неизвестный тип SQL выражения - \""_w +
                           (utf8 ? Utf8ToWin1251(statement) : statement) + "\"");
      }
    }
    pos = st.end > pos ? st.end : pos + 1;
  }
  closeGathered();
  return pieces;
}

std::int64_t ExecuteScriptUtf8(sqlite3* db, std::string_view script) {
  std::int64_t affected = 0;
  // The whole script is split before the first piece runs, so an unknown statement near its end
  // raises with nothing executed.
  for (const std::string& piece : SplitScriptText(script, true)) affected += SqlExec(db, piece);
  return affected;
}

std::string U8(std::string_view text1251) { return Win1251ToUtf8(text1251); }
std::string W(std::string_view utf8) { return Utf8ToWin1251(utf8); }

}  // namespace

const char* PlanOperationText(TPlanOperation op) {
  // Indexed by the enum's number without a check, so the order must agree. PreparePlan and
  // ApplyPlan compare these very words in their SQL; a changed word would leave plan rows
  // unmatched.
  static const char* const kTexts[] = {"add", "drop", "modify", "recreate", "info"};
  return kTexts[static_cast<int>(op)];
}

const char* PlanObjectText(TPlanObject type) {
  static const char* const kTexts[] = {"foreign", "unique", "primary", "table", "column", "trigger", "index"};
  return kTexts[static_cast<int>(type)];
}

// A statement ends at a semicolon, a GO, the END of a trigger or the end of the script. The line
// counter is carried from call to call, so each branch that jumps over text must count the
// newlines in it.
TScriptStatement NextScriptStatement(std::string_view s, std::size_t pos, int& line) {
  TScriptStatement st;
  st.start = pos;
  st.firstLine = line;
  int words = 0, firstClass = 0;
  bool trigger = false;
  std::size_t i = pos;
  const std::size_t n = s.size();
  st.end = n;
  while (i < n) {
    const char c = s[i];
    if (c == '\n') {
      ++line;
      ++i;
      continue;
    }
    if (c == '\'') {  // a string, passed over whole; a doubled quote stays inside
      ++i;
      while (i < n) {
        if (s[i] == '\'') {
          if (i + 1 < n && s[i + 1] == '\'') {
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        if (s[i] == '\n') ++line;
        ++i;
      }
      continue;
    }
    if (c == '-' && i + 1 < n && s[i + 1] == '-') {  // to the end of the line
      const std::size_t lf = s.find('\n', i + 2);
      if (lf == std::string_view::npos) {
        i = n;
      } else {
        ++line;
        i = lf + 1;
      }
      continue;
    }
    if (c == '/' && i + 1 < n && s[i + 1] == '*') {
      const std::size_t close = s.find("*/", i + 2);
      const std::size_t end = close == std::string_view::npos ? n : close + 2;
      for (std::size_t k = i; k < end; ++k)
        if (s[k] == '\n') ++line;
      i = end;
      continue;
    }
    // Inside a trigger a semicolon ends an inner statement, not the trigger.
    if (c == ';' && !trigger) {
      st.end = i + 1;
      break;
    }
    if (IsWordChar(c)) {
      std::size_t j = i;
      while (j < n && IsWordChar(s[j])) ++j;
      const int cls = WordClass(s.substr(i, j - i));
      if (cls == kGo) {
        // A GO after other words stays for the next call: "SELECT 1 GO" gives SELECT 1 first, then
        // GO by itself.
        if (words == 0) {  // GO alone: a statement of its own
          firstClass = kGo;
          ++words;
          st.end = j;
        } else {
          st.end = i;  // GO ends the statement before it
        }
        break;
      }
      if (trigger && cls == kEnd) {
        // Takes one character more, normally the semicolon, which would otherwise open the next
        // statement. A newline there is counted here because the scan stops.
        st.end = j < n ? j + 1 : n;
        if (j < n && s[j] == '\n') ++line;
        ++words;
        break;
      }
      // TRIGGER counts only as the word right after CREATE, so the same word later in a CREATE
      // TABLE does not switch off the semicolon.
      if (words == 0) firstClass = cls;
      else if (words == 1 && firstClass == kCreate && cls == kTrigger) trigger = true;
      ++words;
      i = j;
      continue;
    }
    ++i;
  }
  // No word at all means blanks, comments or a lone semicolon, which the splitter skips. CREATE
  // does not come out as 9: a trigger gives 10, the rest 2.
  if (words == 0) st.kind = 1;
  else if (firstClass == kCreate) st.kind = trigger ? 10 : 2;
  else st.kind = firstClass;
  st.lastLine = line;
  return st;
}

std::vector<std::string> SplitScript(std::string_view script) { return SplitScriptText(script, false); }

std::int64_t ExecuteScript(sqlite3* db, std::string_view script) {
  std::int64_t affected = 0;
  for (const std::string& piece : SplitScriptText(script, false)) affected += SqlExec(db, U8(piece));
  return affected;
}

TSQLiteMaintenanceDB::TShowMessage MessageUiShower(IMessageUi& ui) {
  // The returned function holds ui by reference, so ui must outlive it.
  return [&ui](const std::string&, const std::string& text) {
    ui.Show(TMsgKind::Information, text, TMsgResult::Ok);
  };
}

// ---- the plan -----------------------------------------------------------------

TSQLiteMaintenanceDB::TSQLiteMaintenanceDB(sqlite3* db, TObjectAdded onObjectAdded, TExecuteSQL onExecuteSQL,
                                           bool keep, bool enabled)
    : OnObjectAdded(std::move(onObjectAdded)), OnExecuteSQL(std::move(onExecuteSQL)), db_(db), keep_(keep),
      enabled_(enabled) {
  // A disabled plan makes no table, and the adding methods then return at once. Otherwise a table
  // left by an earlier kept plan is replaced.
  if (!enabled_) return;
  SqlExec(db_, std::string("DROP TABLE IF EXISTS ") + kPlanTable);
  SqlExec(db_,
          "CREATE TABLE temp.vorn_maintenance(  table_name VARCHAR(40),  object_name VARCHAR(40),  object_type "
          "VARCHAR(10),  operation VARCHAR(10),  sql TEXT,  comment TEXT)");
}

TSQLiteMaintenanceDB::~TSQLiteMaintenanceDB() {
  if (!enabled_ || keep_) return;
  const std::string drop = std::string("DROP TABLE IF EXISTS ") + kPlanTable;
  sqlite3_exec(db_, drop.c_str(), nullptr, nullptr, nullptr);  // a destructor raises nothing
}

void TSQLiteMaintenanceDB::AddPlan(std::string_view tableName, std::string_view objectName, TPlanOperation op,
                                   TPlanObject type, std::string_view statement) {
  AddPlanWithComment(tableName, objectName, op, type, statement, {});
}

void TSQLiteMaintenanceDB::AddPlanWithComment(std::string_view tableName, std::string_view objectName,
                                              TPlanOperation op, TPlanObject type, std::string_view statement,
                                              std::string_view comment) {
  if (!enabled_) return;
  // Bound values under SqlQuotedOrNull's rule: an empty statement or comment is NULL.
  SqlExec(db_, "INSERT INTO temp.vorn_maintenance VALUES(?, ?, ?, ?, ?, ?)",
          {TextOrNull(U8(tableName)), TextOrNull(U8(objectName)), TextOrNull(PlanObjectText(type)),
           TextOrNull(PlanOperationText(op)), TextOrNull(U8(statement)), TextOrNull(U8(comment))});
}

void TSQLiteMaintenanceDB::PreparePlan() {
  // A foreign key both dropped and added is one change. With the drop in row 5 and the add of the
  // same name in row 8, the REPLACE turns row 8 into a modify and the DELETE removes row 5. The
  // DELETE looks for the modify row, so it must come second.
  ExecuteScriptUtf8(db_,
                    "REPLACE INTO temp.vorn_maintenance(rowid, table_name, object_name, object_type, operation, sql, "
                    "comment) SELECT a.rowid, a.table_name, a.object_name, a.object_type, 'modify', a.sql, "
                    "a.comment FROM temp.vorn_maintenance AS a INNER JOIN temp.vorn_maintenance AS d ON "
                    "d.object_name=a.object_name AND d.object_type='foreign' AND d.operation='drop' WHERE "
                    "a.object_type='foreign' AND a.operation='add';\n"
                    "DELETE FROM temp.vorn_maintenance WHERE object_type='foreign' AND operation='drop' AND "
                    "object_name IN(SELECT m.object_name FROM temp.vorn_maintenance AS m WHERE "
                    "m.object_type='foreign' AND m.operation='modify');");
  // SQLite cannot change foreign, unique or primary keys by ALTER TABLE, nor drop an index it made
  // itself, so such tables are listed for rebuilding unless the plan adds them new. A table found
  // by both queries is listed twice.
  for (const char* query :
       {"SELECT table_name FROM temp.vorn_maintenance AS t1 WHERE object_type in('foreign','unique','primary','column') "
        "and not exists(SELECT * FROM temp.vorn_maintenance AS t2 WHERE t2.object_name=t1.table_name and "
        "t2.object_type='table' and t2.operation='add') GROUP BY t1.table_name",
        "SELECT table_name FROM temp.vorn_maintenance AS t1 WHERE object_type in('index') and operation='drop' and "
        "object_name like 'sqlite_autoindex_%' and not exists(SELECT * FROM temp.vorn_maintenance AS t2 WHERE "
        "t2.object_name=t1.table_name and t2.object_type='table' and t2.operation='add') GROUP BY t1.table_name"}) {
    for (const TSqlRow& row : SqlQuery(db_, query)) TablesToRecreate.push_back(W(row.Text("table_name")));
  }
}

void TSQLiteMaintenanceDB::ExecutePlanSQL(const std::string& objectName, const std::string& statement) {
  ExecutePlanUtf8(U8(objectName), U8(statement));
}

void TSQLiteMaintenanceDB::ExecutePlanUtf8(const std::string& objectName, const std::string& statement) {
  // Called before the execution, so the callback also sees a statement that then fails.
  if (OnExecuteSQL) OnExecuteSQL(W(objectName), W(statement));
  ExecuteScriptUtf8(db_, statement);
}

std::vector<TSqlRow> TSQLiteMaintenanceDB::PlanRows(std::string_view condition) {
  // A NULL sql fails the comparison too, so rows without a statement are skipped. The condition is
  // appended as SQL text and has to begin with "and".
  return SqlQuery(db_, "SELECT rowid, * FROM temp.vorn_maintenance WHERE sql<>'-- excluded' and operation<>'info'  " +
                           std::string(condition));
}

namespace {
// Joins the columns saved before the plan (t1) with the current snapshot (t2). Until ApplyPlan
// refreshes the snapshot this gives the old columns; afterwards, those that the old and new
// definitions share.
const char* const kCommonJoin =
    " FROM temp.vorn_fields_backup AS t1 INNER JOIN temp.vorn_fields AS t2 ON t2.table_name=? and t1.table_name=? "
    "and t2.field_name=t1.field_name";
}

std::pair<std::string, bool> TSQLiteMaintenanceDB::CommonColumns(const std::string& tableName) {
  const std::string name = U8(tableName);
  std::string list;
  bool blob = false;
  for (const TSqlRow& row :
       SqlQuery(db_, std::string("SELECT t1.field_name, t1.[type]") + kCommonJoin, {name, name})) {
    if (!list.empty()) list += ", ";
    list += QuoteSqlName(row.Text("field_name"));
    if (SameTextUtf8(row.Text("type"), "longvarbinary")) blob = true;
  }
  return {W(list), blob};
}

std::string TSQLiteMaintenanceDB::TempCopyStatement(const std::string& tableName) {
  const std::string name = U8(tableName);
  std::string columns;
  for (const TSqlRow& row :
       SqlQuery(db_, std::string("SELECT t1.field_name,t1.[type],t1.[length], t1.[digits] ") + kCommonJoin,
                {name, name})) {
    std::string type = row.Text("type");
    if (SameTextUtf8(type, "longvarbinary")) type = "blob";
    else if (SameTextUtf8(type, "uniqueidentifier")) type = "char(36)";
    std::string def = QuoteSqlName(row.Text("field_name")) + " " + type;
    const std::int64_t length = row.Int("length");
    const std::int64_t digits = row.Int("digits");
    // DECIMAL with 10 and 2 becomes DECIMAL(10,2), VARCHAR with 40 becomes VARCHAR(40). A length
    // of 0, or -1 for MAX, leaves the bare type.
    if (length > 0 && digits > 0) def += "(" + std::to_string(length) + "," + std::to_string(digits) + ")";
    else if (length > 0) def += "(" + std::to_string(length) + ")";
    if (!columns.empty()) columns += ", ";
    columns += def;
  }
  return W("create table temp." + QuoteSqlName("temp_" + name) + "(" + columns + ")");
}

void TSQLiteMaintenanceDB::ApplyPlan() {
  // Saved first, because the refresh further down overwrites vorn_fields with the new definitions.
  ExecuteScriptUtf8(db_, "DROP TABLE IF EXISTS temp.vorn_fields_backup");
  ExecuteScriptUtf8(db_, "CREATE TABLE temp.vorn_fields_backup AS SELECT * FROM temp.vorn_fields");
  // Where the table itself has a plan row, its column, key and index rows are not run one by one.
  // The mark replaces their statement and PlanRows passes them by, but the rows remain, and the
  // query for added columns below finds them by this mark.
  ExecuteScriptUtf8(db_,
                    "REPLACE INTO temp.vorn_maintenance(rowid, sql, operation, table_name, object_name, object_type, "
                    "comment) select am1.rowid, '-- excluded', am1.operation, am1.table_name, am1.object_name, "
                    "am1.object_type, am1.comment FROM temp.vorn_maintenance as am1 WHERE object_type "
                    "NOT IN('table','trigger') AND exists(SELECT * FROM temp.vorn_maintenance as am2 WHERE "
                    "am2.object_name=am1.table_name AND am2.object_type='table')");
  // Dropping a table drops its triggers too, so the info triggers of a recreated table become add
  // rows and are made again in the last step.
  ExecuteScriptUtf8(db_,
                    "REPLACE INTO temp.vorn_maintenance(rowid, sql, operation, table_name, object_name, object_type, "
                    "comment) select am1.rowid, am1.sql, 'add', am1.table_name, am1.object_name, am1.object_type, "
                    "am1.comment FROM temp.vorn_maintenance as am1 WHERE object_type='trigger' AND operation='info' "
                    "AND exists(SELECT * FROM temp.vorn_maintenance as am2 WHERE am2.object_name=am1.table_name and "
                    "am2.object_type='table' AND am2.operation='recreate')");

  // Foreign keys are off while tables are rebuilt; the pragma works only
  // outside a transaction, so it is set before the transaction begins.
  SqlExec(db_, "PRAGMA foreign_keys = OFF");
  auto showRestore = [this](const std::string& table, bool blob) {
    if (!OnShowMessage) return;
    const std::string name = W(table);
    OnShowMessage("Info", blob ? "Restore table (" + name + ") from temporary table (0 records complited"
                               : "Restore table (" + name + ") from temporary table");
  };
  // Tells the handler whether there is a transaction to roll back; after COMMIT a failing refresh
  // no longer undoes the changes.
  bool inTransaction = false;
  try {
    SqlExec(db_, "BEGIN");
    inTransaction = true;
    // Triggers go before tables, since a dropped table takes its triggers along and a later DROP
    // TRIGGER would not find them.
    for (const TSqlRow& row : PlanRows("and operation='drop' and object_type='trigger'"))
      ExecutePlanUtf8(row.Text("object_name"), row.Text("sql"));
    for (const TSqlRow& row : PlanRows("and operation='drop' and object_type<>'trigger'"))
      ExecutePlanUtf8(row.Text("object_name"), row.Text("sql"));

    // A table named twice in TablesToRecreate has two "recreate" rows: it is
    // rebuilt once, by the first (a second copy into temp_<table> would fail).
    std::vector<TSqlRow> rebuilt;
    for (TSqlRow& row : PlanRows("and operation='recreate' and object_type='table'")) {
      const std::string table = row.Text("object_name");
      const bool seen = std::any_of(rebuilt.begin(), rebuilt.end(), [&](const TSqlRow& earlier) {
        return SameTextUtf8(earlier.Text("object_name"), table);
      });
      if (!seen) rebuilt.push_back(std::move(row));
    }
    for (const TSqlRow& row : rebuilt) {
      const std::string table = row.Text("object_name");
      // The snapshot is still the old one here, so the temporary copy gets the old columns. INSERT
      // and SELECT share one column list, which keeps each value in its own column.
      ExecutePlanUtf8(table, U8(TempCopyStatement(W(table))));
      const auto [columns1251, blob] = CommonColumns(W(table));
      const std::string columns = U8(columns1251);
      try {
        ExecutePlanUtf8(table, "INSERT INTO temp." + QuoteSqlName("temp_" + table) + "(" + columns + ") SELECT " +
                                   columns + " FROM main." + QuoteSqlName(table));
      } catch (const ESQLiteError&) {
        showRestore(table, blob);
        throw;
      }
      ExecutePlanUtf8(table, "DROP TABLE main." + QuoteSqlName(table));
      ExecutePlanUtf8(table, row.Text("sql"));
    }
    // From here CommonColumns sees the new definitions. With old columns id, name, fax and new
    // ones id, name, email, the rows come back with id and name; fax is gone and email takes its
    // default.
    RefreshSchemaSnapshot(db_, false);
    for (const TSqlRow& row : rebuilt) {
      const std::string table = row.Text("object_name");
      const auto [columns1251, blob] = CommonColumns(W(table));
      const std::string columns = U8(columns1251);
      try {
        ExecutePlanUtf8(table, "INSERT INTO " + QuoteSqlName(table) + "(" + columns + ") SELECT " + columns +
                                   " FROM temp." + QuoteSqlName("temp_" + table));
      } catch (const ESQLiteError&) {
        showRestore(table, blob);
        throw;
      }
      if (OnObjectAdded) {
        for (const TSqlRow& added :
             SqlQuery(db_,
                      "select object_name from temp.vorn_maintenance where table_name=? and  object_type='column' "
                      "and operation='add' and sql='-- excluded'",
                      {table}))
          OnObjectAdded(W(added.Text("object_name")), true);
      }
      ExecutePlanUtf8(table, "DROP TABLE temp." + QuoteSqlName("temp_" + table));
    }
    for (const TSqlRow& row : PlanRows("and operation='add' and object_type='table'")) {
      ExecutePlanUtf8(row.Text("object_name"), row.Text("sql"));
      if (OnObjectAdded) OnObjectAdded(W(row.Text("object_name")), false);
    }
    // These come last, when the tables they refer to exist. Triggers of rebuilt tables are created
    // after the rows are back, so they do not fire on the copying.
    for (const TSqlRow& row : PlanRows("and operation<>'drop' and object_type<>'table'"))
      ExecutePlanUtf8(row.Text("object_name"), row.Text("sql"));
    SqlExec(db_, "COMMIT");
    inTransaction = false;
    RefreshSchemaSnapshot(db_, false);
  } catch (...) {
    // Every table keeps its rows and its old definition; foreign keys come back on.
    if (inTransaction) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_exec(db_, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    throw;
  }
  SqlExec(db_, "PRAGMA foreign_keys = ON");
}

}  // namespace ferian
