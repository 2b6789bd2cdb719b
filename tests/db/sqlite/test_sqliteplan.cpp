// The plan of schema changes: scripts split into pieces, the plan folded and
// applied on a real database, a failing rebuild rolled back.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>

#include "core/startup/userio.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/sqlite/sqlitemeta.h"
#include "db/sqlite/sqliteplan.h"

using namespace ferian;

namespace {

// In every test the handle is declared before any plan object, so the plan is destroyed first,
// while the connection is still open.
struct TDbCloser {
  void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using TDb = std::unique_ptr<sqlite3, TDbCloser>;

// Gives each test its own in-memory database, which vanishes when the handle closes. The schema
// runs before PrepareSQLiteConnection, so the preparation meets the tables already in place.
TDb OpenPrepared(const std::string& schema) {
  sqlite3* raw = nullptr;
  // EXPECT rather than ASSERT, because gtest's ASSERT macros can only stand in functions returning
  // void.
  EXPECT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
  // The handle gets its owner before any SQL runs, so a throwing SqlExec still closes it.
  TDb db(raw);
  SqlExec(db.get(), schema);
  PrepareSQLiteConnection(db.get());
  return db;
}

// Takes the first value of each row, in result order; a NULL becomes "~" so that it can't pass for
// an empty string.
std::vector<std::string> Column(sqlite3* db, const std::string& sql) {
  std::vector<std::string> out;
  for (const auto& row : SqlQuery(db, sql)) out.push_back(row.values.at(0).value_or("~"));
  return out;
}

std::string One(sqlite3* db, const std::string& sql) {
  const auto c = Column(db, sql);
  return c.empty() ? "<none>" : c[0];
}

}  // namespace

// Fixes the rules of splitting: neighbouring CREATE statements stay in one piece, semicolons
// inside a trigger body, a string or a comment don't cut, a GO line cuts and is itself dropped,
// and a comment travels with the statement after it.
TEST(SQLiteScript, SplitScriptPieces) {
  using V = std::vector<std::string>;
  const struct {
    std::string script;
    V pieces;
  } cases[] = {
      {"CREATE TABLE a(x); CREATE INDEX i ON a(x); INSERT INTO a VALUES(1)",
       V{"CREATE TABLE a(x); CREATE INDEX i ON a(x);", "INSERT INTO a VALUES(1)"}},
      {"CREATE TRIGGER t AFTER INSERT ON a BEGIN UPDATE a SET x=1; DELETE FROM b; END; SELECT 1",
       V{"CREATE TRIGGER t AFTER INSERT ON a BEGIN UPDATE a SET x=1; DELETE FROM b; END;", "SELECT 1"}},
      {"-- only a comment\n/* and a block; with a semicolon */\n", V{}},
      {"CREATE TABLE a(x)\nGO\nINSERT INTO a VALUES(1)\nGO\n", V{"CREATE TABLE a(x)", "INSERT INTO a VALUES(1)"}},
      {"INSERT INTO a VALUES('x;y''s -- no comment'); drop table b;; vacuum", V{"INSERT INTO a VALUES('x;y''s -- no comment');", "drop table b;; vacuum"}},
      {"PRAGMA foreign_keys = ON; WITH q AS (SELECT 1) SELECT * FROM q; REPLACE INTO a VALUES(2)",
       V{"PRAGMA foreign_keys = ON;", "WITH q AS (SELECT 1) SELECT * FROM q;", "REPLACE INTO a VALUES(2)"}},
      {"ALTER TABLE a ADD y; -- add\nUPDATE a SET y = 1; DROP INDEX i", V{"ALTER TABLE a ADD y;", "-- add\nUPDATE a SET y = 1;", "DROP INDEX i"}},
  };
  // The script is the failure message, so a broken case can be found in the table without an
  // index.
  for (const auto& c : cases) EXPECT_EQ(SplitScript(c.script), c.pieces) << c.script;
}

// One unknown statement stops the whole script, so the valid INSERT in front of it must not run
// either.
TEST(SQLiteScript, UnknownStatementNamesItsLinesAndFailsBeforeAnythingRuns) {
  TDb db = OpenPrepared("CREATE TABLE a(x);");
  try {
    ExecuteScript(db.get(), "INSERT INTO a VALUES(1);\nFOO bar\n/* two\nlines */ baz;\nINSERT INTO a VALUES(2)");
    FAIL() << "no error";
  } catch (const ESQLiteError& e) {
    EXPECT_EQ(std::string(e.what()),
              std::string("Ошибка (строки: 1-4): Неизвестный тип SQL выражения - \""_w) +
                  "FOO bar\n/* two\nlines */ baz;\"");
  }
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM a"), "0");
  // The result is the sum of the changed rows: 1 + 1 for the inserts and 2 for the update that
  // touches both, so 4.
  EXPECT_EQ(ExecuteScript(db.get(), "INSERT INTO a VALUES(1); INSERT INTO a VALUES(2); UPDATE a SET x = x + 1"), 4);
}

namespace {

// The trigger exists before A is filled, so LOG starts with three rows. B refers to rows 1 and 3
// of A: with foreign keys enforced, dropping A would delete its rows implicitly and fail on those
// references.
const char* const kSchema =
    "CREATE TABLE A ([ID] INTEGER PRIMARY KEY, [NAME] VARCHAR(40), [OLD] INTEGER);"
    "CREATE INDEX IX_A_NAME ON A(NAME);"
    "CREATE TABLE LOG ([TXT] VARCHAR(40));"
    "CREATE TRIGGER TRG_A AFTER INSERT ON A BEGIN INSERT INTO LOG VALUES(new.NAME); END;"
    "CREATE TABLE B ([BID] INTEGER PRIMARY KEY, [A_ID] INTEGER, CONSTRAINT [FK_B_A] FOREIGN KEY ([A_ID]) "
    "REFERENCES [A] ([ID]));"
    "INSERT INTO A VALUES(1, 'one', 10), (2, 'two', 20), (3, 'three', 30);"
    "INSERT INTO B VALUES(1, 1), (2, 3);";

// The same text as the trigger in kSchema. Dropping a table in SQLite drops its triggers too, so
// the tests that rebuild A hand this text to the plan as an Info row.
const char* const kTriggerSql = "CREATE TRIGGER TRG_A AFTER INSERT ON A BEGIN INSERT INTO LOG VALUES(new.NAME); END;";

}  // namespace

TEST(SQLitePlan, RebuiltTableKeepsCommonColumnsAndNewTableIsCreated) {
  TDb db = OpenPrepared(kSchema);
  std::vector<std::string> added, executed;
  {
    // The inner scope destroys the plan before the checks, the last of which expects its table to
    // be gone. The first callback collects added tables and columns, the second the names of
    // executed steps.
    TSQLiteMaintenanceDB plan(
        db.get(), [&](const std::string& name, bool column) { added.push_back(name + (column ? ":column" : ":table")); },
        [&](const std::string& name, const std::string&) { executed.push_back(name); }, false, true);
    // No SQL is given for the drop; the row keeps NULL for it, and NULL for the missing comment,
    // as the "NULL/NULL" below shows.
    plan.AddPlan("A", "OLD", TPlanOperation::Drop, TPlanObject::Column, "");
    plan.AddPlan("A", "NEW", TPlanOperation::Add, TPlanObject::Column, "ALTER TABLE A ADD [NEW] VARCHAR(10)");
    plan.AddPlan("A", "TRG_A", TPlanOperation::Info, TPlanObject::Trigger, kTriggerSql);
    plan.AddPlanWithComment("N", "N", TPlanOperation::Add, TPlanObject::Table, "CREATE TABLE N ([C1] INTEGER)", "new");
    // N is itself being added, so this row must fold away: N ends up with C1 only, and no
    // "C2:column" is reported.
    plan.AddPlan("N", "C2", TPlanOperation::Add, TPlanObject::Column, "ALTER TABLE N ADD [C2] INTEGER");
    EXPECT_EQ(Column(db.get(), "SELECT coalesce(sql, 'NULL') || '/' || coalesce(comment, 'NULL') FROM "
                               "temp.vorn_maintenance WHERE object_name IN ('OLD', 'N')"),
              (std::vector<std::string>{"NULL/NULL", "CREATE TABLE N ([C1] INTEGER)/new"}));
    // Preparing folds the rows and fills TablesToRecreate. It has to come before the Recreate
    // rows, since the caller learns from that list which tables need them.
    plan.PreparePlan();
    ASSERT_EQ(plan.TablesToRecreate, std::vector<std::string>{"A"});
    // The new definition widens NAME from 40 to 60, leaves out OLD and brings NEW and the index.
    // The trigger isn't in it; that is in the Info row above.
    plan.AddPlan("A", "A", TPlanOperation::Recreate, TPlanObject::Table,
                 "CREATE TABLE A ([ID] INTEGER PRIMARY KEY, [NAME] VARCHAR(60), [NEW] VARCHAR(10));\n"
                 "CREATE INDEX IX_A_NAME ON A(NAME);");
    plan.ApplyPlan();
  }
  // ID and NAME exist in both the old and new table, so their values survive; NEW has no source
  // and stays NULL, shown as "~".
  EXPECT_EQ(Column(db.get(), "SELECT ID || ',' || NAME || ',' || coalesce(NEW, '~') FROM A ORDER BY ID"),
            (std::vector<std::string>{"1,one,~", "2,two,~", "3,three,~"}));
  EXPECT_EQ(Column(db.get(), "SELECT name FROM pragma_table_info('A')"), (std::vector<std::string>{"ID", "NAME", "NEW"}));
  EXPECT_EQ(Column(db.get(), "SELECT name FROM pragma_table_info('N')"), (std::vector<std::string>{"C1"}));
  // NEW is reported as an added column even though A is rebuilt as a whole.
  EXPECT_EQ(added, (std::vector<std::string>{"NEW:column", "N:table"}));
  EXPECT_FALSE(executed.empty());
  // The trigger and the index are back; the snapshot describes the new table.
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM sqlite_master WHERE name IN ('TRG_A', 'IX_A_NAME')"), "2");
  SqlExec(db.get(), "INSERT INTO A(ID, NAME) VALUES(4, 'four')");
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM LOG WHERE TXT = 'four'"), "1");
  // The lengths come from the new definition: 60 for NAME, not the old 40, and 0 for a type
  // without a length.
  EXPECT_EQ(Column(db.get(), "SELECT field_name || ':' || length FROM temp.vorn_fields WHERE table_name = 'A'"),
            (std::vector<std::string>{"ID:0", "NAME:60", "NEW:10"}));
  // The temporary copies, named like temp_A, must not outlive the rebuild.
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM sqlite_temp_master WHERE name LIKE 'temp_%'"), "0");
  EXPECT_EQ(One(db.get(), "PRAGMA foreign_keys"), "1");
  // The plan table went with the object.
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM sqlite_temp_master WHERE name = 'vorn_maintenance'"), "0");
}

// A drop and an add of the same object fold into one row that keeps the SQL of the add. The two
// SQL texts are mere comments, enough to tell which one survived, as this plan is never applied.
TEST(SQLitePlan, ForeignKeyDroppedAndAddedAgainBecomesOneModifyRow) {
  TDb db = OpenPrepared(kSchema);
  TSQLiteMaintenanceDB plan(db.get(), nullptr, nullptr, true, true);
  plan.AddPlan("B", "FK_B_A", TPlanOperation::Drop, TPlanObject::Foreign, "-- drop");
  plan.AddPlan("B", "FK_B_A", TPlanOperation::Add, TPlanObject::Foreign, "-- add");
  // SQLite won't drop an index that belongs to a key, so such a row marks the table for a rebuild.
  // A's INTEGER PRIMARY KEY has no automatic index at all: the plan row alone is enough.
  plan.AddPlan("A", "sqlite_autoindex_A_1", TPlanOperation::Drop, TPlanObject::Index, "");
  plan.PreparePlan();
  EXPECT_EQ(Column(db.get(), "SELECT operation || ':' || sql FROM temp.vorn_maintenance WHERE object_name = 'FK_B_A'"),
            (std::vector<std::string>{"modify:-- add"}));
  EXPECT_EQ(plan.TablesToRecreate, (std::vector<std::string>{"B", "A"}));
}

// A column dropped and a key's automatic index dropped on one table name it
// twice in TablesToRecreate; the synchroniser adds a "recreate" row for each
// name, and the table is rebuilt once, its rows kept once.
TEST(SQLitePlan, ATableNamedTwiceIsRebuiltOnce) {
  TDb db = OpenPrepared(kSchema);
  std::vector<std::string> added;
  {
    // The second callback is null, so applying must work without it.
    TSQLiteMaintenanceDB plan(
        db.get(), [&](const std::string& name, bool column) { added.push_back(name + (column ? ":column" : ":table")); },
        nullptr, false, true);
    plan.AddPlan("A", "OLD", TPlanOperation::Drop, TPlanObject::Column, "");
    plan.AddPlan("A", "NEW", TPlanOperation::Add, TPlanObject::Column, "ALTER TABLE A ADD [NEW] VARCHAR(10)");
    plan.AddPlan("A", "sqlite_autoindex_A_1", TPlanOperation::Drop, TPlanObject::Index, "");
    plan.AddPlan("A", "TRG_A", TPlanOperation::Info, TPlanObject::Trigger, kTriggerSql);
    plan.PreparePlan();
    ASSERT_EQ(plan.TablesToRecreate, (std::vector<std::string>{"A", "A"}));
    // The loop walks the plan's own vector, so AddPlan must leave TablesToRecreate alone, or the
    // iterators would break.
    for (const std::string& table : plan.TablesToRecreate)
      plan.AddPlan(table, table, TPlanOperation::Recreate, TPlanObject::Table,
                   "CREATE TABLE A ([ID] INTEGER PRIMARY KEY, [NAME] VARCHAR(60), [NEW] VARCHAR(10));\n"
                   "CREATE INDEX IX_A_NAME ON A(NAME);");
    EXPECT_NO_THROW(plan.ApplyPlan());
  }
  EXPECT_EQ(Column(db.get(), "SELECT ID || ',' || NAME || ',' || coalesce(NEW, '~') FROM A ORDER BY ID"),
            (std::vector<std::string>{"1,one,~", "2,two,~", "3,three,~"}));
  EXPECT_EQ(Column(db.get(), "SELECT name FROM pragma_table_info('A')"), (std::vector<std::string>{"ID", "NAME", "NEW"}));
  // Reported once, although A carries two Recreate rows.
  EXPECT_EQ(added, (std::vector<std::string>{"NEW:column"}));
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM sqlite_master WHERE name IN ('TRG_A', 'IX_A_NAME')"), "2");
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM sqlite_temp_master WHERE name LIKE 'temp_%'"), "0");
  EXPECT_EQ(One(db.get(), "PRAGMA foreign_keys"), "1");
}

TEST(SQLitePlan, DisabledPlanWritesNothing) {
  TDb db = OpenPrepared(kSchema);
  {
    // The last argument switches the plan off; AddPlan may still be called and has to take the row
    // quietly.
    TSQLiteMaintenanceDB plan(db.get(), nullptr, nullptr, false, false);
    plan.AddPlan("A", "X", TPlanOperation::Add, TPlanObject::Column, "ALTER TABLE A ADD X");
  }
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM sqlite_temp_master WHERE name = 'vorn_maintenance'"), "0");
}

TEST(SQLitePlan, FailingRefillLeavesEveryTableAndRowAsBefore) {
  TDb db = OpenPrepared(kSchema);
  // One string for each schema object, with its SQL followed by the contents of A and B and the
  // size of LOG; B gives "11" and "23" for its two rows. quote() turns a NULL into text, since a
  // bare NULL would blank out the whole concatenation.
  auto state = [&] {
    return Column(db.get(),
                  "SELECT name || ':' || coalesce(sql, '') || ':' || "
                  "(SELECT group_concat(quote(ID) || quote(NAME) || quote(OLD)) FROM A) || ':' || "
                  "(SELECT group_concat(BID || A_ID) FROM B) || ':' || (SELECT count(*) FROM LOG) "
                  "FROM sqlite_master ORDER BY name");
  };
  const auto before = state();
  THeadlessMessages messages(nullptr);
  TSQLiteMaintenanceDB plan(db.get(), nullptr, nullptr, false, true);
  plan.OnShowMessage = MessageUiShower(messages);
  plan.AddPlan("B", "X", TPlanOperation::Add, TPlanObject::Column, "ALTER TABLE B ADD X INTEGER");
  plan.AddPlan("A", "OLD", TPlanOperation::Drop, TPlanObject::Column, "");
  plan.AddPlan("A", "TRG_A", TPlanOperation::Info, TPlanObject::Trigger, kTriggerSql);
  plan.PreparePlan();
  // The list doesn't follow the order of the rows: B was planned first, yet A is named first.
  ASSERT_EQ(plan.TablesToRecreate, (std::vector<std::string>{"A", "B"}));
  // B is rebuilt first and succeeds; A's refill then breaks its new CHECK.
  plan.AddPlan("B", "B", TPlanOperation::Recreate, TPlanObject::Table,
               "CREATE TABLE B ([BID] INTEGER PRIMARY KEY, [A_ID] INTEGER, [X] INTEGER)");
  // 'one' and 'two' have three letters and break the CHECK, while 'three' would pass, so the error
  // comes only when the rows are copied back.
  plan.AddPlan("A", "A", TPlanOperation::Recreate, TPlanObject::Table,
               "CREATE TABLE A ([ID] INTEGER PRIMARY KEY, [NAME] VARCHAR(40) CHECK(length(NAME) > 3))");
  EXPECT_THROW(plan.ApplyPlan(), ESQLiteError);
  // B had already been rebuilt with X, so equality here means that its finished rebuild was undone
  // along with A's.
  EXPECT_EQ(state(), before);
  EXPECT_EQ(One(db.get(), "PRAGMA foreign_keys"), "1");
  // The message names the step that failed, the copy back into A.
  EXPECT_EQ(messages.Shown(), (std::vector<std::string>{"Restore table (A) from temporary table"}));
  // The field snapshot has to agree with the restored table, so OLD is still listed.
  EXPECT_EQ(One(db.get(), "SELECT count(*) FROM temp.vorn_fields WHERE table_name = 'A' AND field_name = 'OLD'"), "1");
}

TEST(SQLitePlan, TempCopyStatementMapsTypesAndSizes) {
  TDb db = OpenPrepared(
      "CREATE TABLE T ([ID] uniqueidentifier, [DATA] longvarbinary, [SUM] NUMERIC(10,2), [NAME] VARCHAR(20));");
  TSQLiteMaintenanceDB plan(db.get(), nullptr, nullptr, false, true);
  // No plan is prepared or applied here, so the backup of the field snapshot is made by hand
  // before the two calls below.
  SqlExec(db.get(), "DROP TABLE IF EXISTS temp.vorn_fields_backup; "
                    "CREATE TABLE temp.vorn_fields_backup AS SELECT * FROM temp.vorn_fields");
  // Two types are replaced, uniqueidentifier by char(36) and longvarbinary by blob; the others
  // keep their name with precision and scale or length.
  EXPECT_EQ(plan.TempCopyStatement("T"),
            "create table temp.[temp_T]([ID] char(36), [DATA] blob, [SUM] NUMERIC(10,2), [NAME] VARCHAR(20))");
  // T hasn't changed since the backup, so its four columns are all common and the flag is true.
  EXPECT_EQ(plan.CommonColumns("T"), (std::pair<std::string, bool>{"[ID], [DATA], [SUM], [NAME]", true}));
}
