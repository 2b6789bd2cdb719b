// The plan of schema changes of a SQLite connection. SQLite cannot change or
// drop a column or a key of an existing table, so the structure synchroniser
// writes its statements as rows of a plan (a temporary table, one row per
// object and operation); the plan is then folded (which tables must be
// rebuilt) and applied: dropped objects are dropped, each rebuilt table is
// copied aside, created anew and refilled with the columns it still has, new
// tables and the other objects are created, and the schema snapshot is
// retaken. Texts given and reported here are Windows-1251; they become UTF-8
// at the SQLite call.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite/sqliteexec.h"

struct sqlite3;

namespace ferian {

class IMessageUi;

enum class TPlanOperation { Add = 0, Drop = 1, Modify = 2, Recreate = 3, Info = 4 };
enum class TPlanObject { Foreign = 0, Unique = 1, Primary = 2, Table = 3, Column = 4, Trigger = 5, Index = 6 };
const char* PlanOperationText(TPlanOperation op);
const char* PlanObjectText(TPlanObject type);

// One statement of a script as NextScriptStatement reads it.
struct TScriptStatement {
  int kind = 1;         // 1 no word, 2 CREATE/ALTER/DROP/VACUUM, 3..8 PRAGMA..DELETE,
                        // 10 CREATE TRIGGER, 11 END, 12 WITH, 13 GO, -1 unknown
  std::size_t start = 0;  // byte range [start, end) in the script
  std::size_t end = 0;
  int firstLine = 1;
  int lastLine = 1;
};
// Reads the statement that begins at pos; line counts the lines so far (the
// first line is 1) and is moved on.
TScriptStatement NextScriptStatement(std::string_view script, std::size_t pos, int& line);
// The pieces to execute one by one: consecutive CREATE/ALTER/DROP/VACUUM
// statements gathered into one, every other statement alone, GO and empty
// statements left out. A statement of unknown kind raises ESQLiteError
// before anything runs. Works on the bytes as given (any ASCII-compatible code).
std::vector<std::string> SplitScript(std::string_view script);
// Executes every piece of the script; returns the records affected.
std::int64_t ExecuteScript(sqlite3* db, std::string_view script);

class TSQLiteMaintenanceDB {
 public:
  using TObjectAdded = std::function<void(const std::string& objectName, bool isColumn)>;
  using TExecuteSQL = std::function<void(const std::string& objectName, const std::string& statement)>;
  // Shows a message box (title, text) with an OK button.
  using TShowMessage = std::function<void(const std::string& title, const std::string& text)>;

  static constexpr const char* kPlanTable = "temp.vorn_maintenance";

  TSQLiteMaintenanceDB(sqlite3* db, TObjectAdded onObjectAdded, TExecuteSQL onExecuteSQL, bool keep, bool enabled);
  ~TSQLiteMaintenanceDB();
  TSQLiteMaintenanceDB(const TSQLiteMaintenanceDB&) = delete;
  TSQLiteMaintenanceDB& operator=(const TSQLiteMaintenanceDB&) = delete;

  void AddPlan(std::string_view tableName, std::string_view objectName, TPlanOperation op, TPlanObject type,
               std::string_view statement);
  void AddPlanWithComment(std::string_view tableName, std::string_view objectName, TPlanOperation op,
                          TPlanObject type, std::string_view statement, std::string_view comment);
  // Folds foreign keys dropped and added again into "modify" rows and fills TablesToRecreate.
  void PreparePlan();
  // Executes the plan. Its changes of the main database run in one
  // transaction: a failure rolls everything back (no table loses rows or its
  // old definition) and the error reaches the caller; foreign keys are on again.
  void ApplyPlan();
  void ExecutePlanSQL(const std::string& objectName, const std::string& statement);

  // The columns a rebuilt table keeps ("[a], [b]") and whether one is a long binary.
  std::pair<std::string, bool> CommonColumns(const std::string& tableName);
  // "create table temp.temp_N(...)" with the kept columns.
  std::string TempCopyStatement(const std::string& tableName);

  std::vector<std::string> TablesToRecreate;
  TObjectAdded OnObjectAdded;
  TExecuteSQL OnExecuteSQL;
  // The restore message; without it the message goes nowhere.
  TShowMessage OnShowMessage;

 private:
  // Statements below are UTF-8.
  void ExecutePlanUtf8(const std::string& objectName, const std::string& statement);
  std::vector<TSqlRow> PlanRows(std::string_view condition);

  sqlite3* db_;
  bool keep_;
  bool enabled_;
};

// Shows a maintenance message through the message interface (headless: the run log).
TSQLiteMaintenanceDB::TShowMessage MessageUiShower(IMessageUi& ui);

}  // namespace ferian
