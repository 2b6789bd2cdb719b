// Reading live structures and synchronising them: SQLite files and databases
// of the PostgreSQL test cluster made for each case, the shipped structure
// file, the update script and its log, and the SQL Server statements through
// a connection that records them.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/connectinfo.h"
#include "db/connect/sqldialect.h"
#include "db/sqlite/sqlitemeta.h"
#include "db/structure/adostruct.h"
#include "tests/support/db_fixture.h"
#include "tests/support/sqlmode_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ferian::db {
namespace {

using ferian::testing::TempDir;

// Turns the outcome of an action into text a test can compare: the what() of a std::exception, or
// "(no error)" when the action returns normally. A thrown object not derived from std::exception
// passes through and is left to gtest. The marker text is itself compared in
// KeysBetweenOtherTablesDoNotStopThePriceTables, so changing it here means changing it there.
std::string ErrorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

// Builds an ini object from text held in the test. Write-through is turned off before the text is
// loaded, since there is no file behind the object.
TIniFile IniOf(std::string_view text) {
  TIniFile ini("");
  ini.SetWriteThrough(false);
  ini.LoadFromText(text);
  return ini;
}

// Builds a structure from ini text through LoadFromIni, the same loader the shipped file goes
// through. Besides references, the SQL Server tests use it for the "live" side too, because they
// have no server to read one from. The masks and the matching mode are handed on unchanged and by
// default select nothing out.
std::unique_ptr<TADODatabase> ReferenceOf(std::string_view text, std::string_view masks = {},
                                          TOnlyMatching only = TOnlyMatching::No) {
  auto db = std::make_unique<TADODatabase>();
  db->LoadFromIni(IniOf(text), masks, only);
  return db;
}

// ---- the databases of a kind -------------------------------------------------------------------

std::unique_ptr<TDbConnection> OpenPg(const std::string& info, const std::string& database) {
  // Takes the host and port from the cluster's info string but the database name from the caller,
  // so the connection goes to the scratch database and not to the one the info string may name.
  // The caller owns the open connection and must close it before the scratch database is dropped.
  auto c = CreateDbConnection(TDbEngine::PostgreSQL);
  TDbOpenParams p;
  p.Engine = TDbEngine::PostgreSQL;
  p.Host = testing::PgInfoValue(info, "host");
  p.Port = testing::PgInfoValue(info, "port");
  p.Database = database;
  p.User = "postgres";
  c->Open(p);
  return c;
}

// An empty database of the kind: a SQLite file, or a new database of the
// cluster (dropped at the end) with the collation the statements name.
class TLiveDb {
 public:
  // Either leaves an open connection in c_ or leaves c_ null with the reason in skip_, so Ready()
  // must be checked before C(), Exec(), Value() or Read(), all of which dereference c_. The SQLite
  // file name is fixed, so two live SQLite objects over one folder would share the same file.
  TLiveDb(std::uint8_t kind, const TempDir& dir) : kind_(kind) {
    if (kind == dbSqlite) {
      c_ = CreateDbConnection(TDbEngine::SQLite);
      TDbOpenParams p;
      p.File = dir.File("live.db");
      p.CreateFile = true;
      c_->Open(p);
      PrepareSQLiteConnection(static_cast<sqlite3*>(c_->NativeHandle()));
      return;
    }
    // PgClusterInfo takes skip_ to fill in. An empty info string means there is no cluster to use,
    // and the object stays not ready instead of failing the test.
    const std::string info = testing::PgClusterInfo(skip_);
    if (info.empty()) return;
    // The scratch database has to exist before the connection, because OpenPg is given its name.
    scratch_ = std::make_unique<testing::TScratchPgDatabase>(info, testing::TScratchCollation::Russian);
    c_ = OpenPg(info, scratch_->Name());
  }
  // The order is spelled out because members are destroyed in reverse order of declaration: left
  // to itself, scratch_ would go before c_, and PostgreSQL refuses a plain DROP DATABASE while a
  // session is still connected to it.
  ~TLiveDb() {
    c_.reset();  // the connection goes before its database
    scratch_.reset();
  }
  bool Ready() const { return c_ != nullptr; }
  const std::string& SkipReason() const { return skip_; }
  TDbConnection& C() { return *c_; }
  std::uint8_t Kind() const { return kind_; }
  // Runs a statement written for SQL Server through the kind's rewriting.
  void Exec(const std::string& sql) { c_->Execute(sqlCorrectSyntax(kind_, sql)); }
  // Returns the first column of the first row as text. "(none)" stands for a result without rows,
  // so a test that expects empty text also proves that the row exists; the ExeVer check for zorv,
  // a column never filled, relies on that difference.
  std::string Value(const std::string& sql) {
    TDbRecordSet rows = c_->Query(sqlCorrectSyntax(kind_, sql));
    return rows.Eof() ? std::string("(none)") : rows.AsText(0);
  }
  // Reads the whole structure without masks into a new object. The result is a snapshot: it does
  // not follow later statements, so tests call this again after each synchronisation they want to
  // inspect.
  std::unique_ptr<TADODatabase> Read() {
    auto db = std::make_unique<TADODatabase>();
    db->LoadFromDB(*c_, kind_, TOnlyMatching::No, {});
    return db;
  }

 private:
  std::uint8_t kind_;
  std::unique_ptr<TDbConnection> c_;
  std::string skip_;
  std::unique_ptr<testing::TScratchPgDatabase> scratch_;
};

// Points all three folders of the runtime at one temporary folder, so files written by the code
// under test, such as dbupdate.log, stay inside it. ProgramVersion is the text the tests later
// expect in the ExeVer column. The folder is declared first and is therefore destroyed last.
struct TSyncRuntime {
  TempDir dir;
  TRuntime rt;
  TSyncRuntime() {
    rt.UserDir = dir.Path();
    rt.WorkDir = dir.Path();
    rt.ParvekDir = dir.Path();
    rt.ProgramVersion = "1.1.5.10";
  }
};

// Runs each TEST_P body once per database kind, with a new folder and a new database for every
// case. env_ is declared before db_, because the SQLite file lies in env_.dir and must be closed
// before the folder goes.
class LiveStructure : public ::testing::TestWithParam<std::uint8_t> {
 protected:
  void SetUp() override {
    db_ = std::make_unique<TLiveDb>(GetParam(), env_.dir);
    // Skipping in SetUp keeps the test body from running, so the bodies can use db_ without asking
    // Ready() themselves. TearDown still runs after a skip.
    if (!db_->Ready()) GTEST_SKIP() << db_->SkipReason();
  }
  void TearDown() override { db_.reset(); }

  // Synchronises the live database with the reference; the update script.
  std::vector<std::string> Sync(TADODatabase& reference, TSyncOptions options = {}) {
    // The program name decides whose Version row receives ExeVer. Filling it here lets tests pass
    // options that set just the flags they care about.
    if (options.ProgramName.empty()) options.ProgramName = "ferian";
    // The structure is read anew for every run, since Synchronize compares the object's own
    // picture of the database with the reference. That is what lets a second call show that
    // nothing is left to change.
    auto live = db_->Read();
    live->LogFileName = env_.dir.File("dbupdate.log");
    live->Synchronize(env_.rt, reference, db_->C(), db_->Kind(), "test database", options);
    return live->UpdateScript;
  }

  TSyncRuntime env_;
  std::unique_ptr<TLiveDb> db_;
};

// gtest builds the test names from this label, so KindName has to give a different text for each
// kind, made of letters, digits or underscores.
std::string KindLabel(const ::testing::TestParamInfo<std::uint8_t>& info) { return KindName(info.param); }

INSTANTIATE_TEST_SUITE_P(Kinds, LiveStructure, ::testing::Values(dbSqlite, dbPgSql), KindLabel);

// Each reference column has a live column that holds it with the same
// nullability and default; each reference index an equal live index.
void ExpectHolds(const TADODatabase& live, const TADODatabase& reference, std::uint8_t kind) {
  // The ASSERT macros return from this helper and not from the calling test, which is also why the
  // helper returns void: after a fatal failure here the test goes on with its next statement. The
  // counts must match exactly, so a surplus table, column or index in the live database fails as
  // well.
  ASSERT_EQ(live.Tables.Count(), reference.Tables.Count());
  for (int i = 0; i < reference.Tables.Count(); ++i) {
    const TADOTableInfo& r = reference.Tables.Items(i);
    const TADOTableInfo* l = live.Tables.Find(r.Name);
    ASSERT_NE(l, nullptr) << r.Name;
    ASSERT_EQ(l->Fields.Count(), r.Fields.Count()) << r.Name;
    for (int j = 0; j < r.Fields.Count(); ++j) {
      const TADOFieldInfo& x = r.Fields.Items(j);
      // Columns are paired by position and then checked by name, so the order of the columns
      // matters too. Indexes further down are looked up by name, and their order is free.
      const TADOFieldInfo& c = l->Fields.Items(j);
      EXPECT_TRUE(SameName(c.Name, x.Name)) << c.Name;
      // CanHold is asked instead of comparing the types for equality, because a kind may report a
      // column back with another type or length than the reference names. What matters is that the
      // reference's values fit.
      EXPECT_TRUE(c.CanHold(x)) << r.Name << "." << x.Name << " type " << int(c.DataType) << " length " << c.Length;
      EXPECT_EQ(c.Nullable, x.Nullable) << x.Name;
      EXPECT_EQ(c.HasDefault, x.HasDefault) << x.Name;
      if (x.HasDefault) {
        // Defaults are compared as SQL text of the kind, which evens out differences in how the
        // reference and the catalogue spell the same value.
        EXPECT_EQ(c.GetDefaultSQL(kind), x.GetDefaultSQL(kind)) << x.Name;
      }
      EXPECT_EQ(c.IsIdentity, x.IsIdentity) << x.Name;
    }
    ASSERT_EQ(l->Indexes.Count(), r.Indexes.Count()) << r.Name;
    for (int j = 0; j < r.Indexes.Count(); ++j) {
      const TADOIndexInfo& x = r.Indexes.Items(j);
      const TADOIndexInfo* c = l->Indexes.Find(x.Name);
      ASSERT_NE(c, nullptr) << x.Name;
      EXPECT_TRUE(c->IsEqual(x, kind, TStrict::No)) << x.Name;
    }
  }
}

// ---- the shipped structure file ----------------------------------------------------------------

TEST_P(LiveStructure, ShippedStructureCreatesAndReadsBackEqual) {
  const std::string file = std::string(FERIAN_SOURCE_DIR) + "/data/ferian.dbs";
  auto reference = std::make_unique<TADODatabase>();
  reference->LoadFromIni(*OpenStructureFile(file, GetParam()), {}, TOnlyMatching::No);
  // Guards against an empty success: ExpectHolds would also be satisfied by two empty structures,
  // so a known table and index must have come out of the file first.
  ASSERT_TRUE(reference->Tables.Exists("MinPrices"));
  ASSERT_TRUE(reference->Tables.ByName("MinPrices").Indexes.Exists("IX_MINPRICES_TNVED"));

  const std::vector<std::string> first = Sync(*reference);
  // SQLite's change plan holds its own transaction.
  EXPECT_NE(first.front().find(GetParam() == dbPgSql ? " - Begin tran - test database"
                                                     : " - Begin update without tran - test database"),
            std::string::npos)
      << first.front();
  auto live = db_->Read();
  ExpectHolds(*live, *reference, GetParam());
  // The first run met no Version table, so this row proves that the table was created and the
  // program's row inserted within the same synchronisation.
  EXPECT_EQ(db_->Value("SELECT [DBVer] FROM [Version] WHERE [Program] = 'ferian'"), "1");
  EXPECT_EQ(db_->Value("SELECT [ExeVer] FROM [Version] WHERE [Program] = 'ferian'"), "1.1.5.10");

  // Again: only the version statements run.
  TSyncOptions options;
  options.NoTransaction = GetParam() != dbPgSql;
  const std::vector<std::string> again = Sync(*reference, options);
  // Four entries are the opening line, the "-- Write version info" heading, one UPDATE and the
  // closing line. There is one UPDATE because the shipped file is expected to carry a version for
  // one program here; a second program would make it five, as in AddsAltersDropsAndWritesVersions.
  ASSERT_EQ(again.size(), 4u) << again[1];
  EXPECT_EQ(again[1], "-- Write version info");
  EXPECT_EQ(again[2].rfind("UPDATE ", 0), 0u) << again[2];
  if (GetParam() == dbPgSql) {
    EXPECT_NE(again.front().find(" - Begin tran - "), std::string::npos);
    EXPECT_NE(again.back().find(" - Commit tran"), std::string::npos);
  } else {
    EXPECT_NE(again.back().find(" - Successful update without tran"), std::string::npos);
  }
}

// ---- synchronising a database made by hand ------------------------------------------------------

constexpr const char* kReference =
    "[Tables]\r\nGoods=\r\nParts=\r\nVersion=\r\n"
    "[Goods.TableFields]\r\nId=1\r\nCode=2\r\nQty=3\r\nNote=4\r\nFlag=5\r\n"
    "[Goods.Flag.FieldInfo]\r\nType=int\r\nNotNull=1\r\nDefault=0\r\n"
    "[Goods.Id.FieldInfo]\r\nType=int\r\nNotNull=1\r\n"
    "[Goods.Code.FieldInfo]\r\nType=varchar\r\nLength=20\r\n"
    "[Goods.Qty.FieldInfo]\r\nType=int\r\nDefault=2\r\n"
    "[Goods.Note.FieldInfo]\r\nType=varchar\r\nLength=10\r\nNotNull=1\r\nDefault=''\r\n"
    "[Goods.Indexes]\r\nPK_Goods=\r\nIX_Goods_Code=\r\n"
    "[Goods.PK_Goods.IndexInfo]\r\nIsPrimary=1\r\nFields=Id\r\n"
    "[Goods.IX_Goods_Code.IndexInfo]\r\nFields=Code\r\n"
    "[Parts.TableFields]\r\nId=1\r\nGoodsId=2\r\n"
    "[Parts.Id.FieldInfo]\r\nType=int\r\nNotNull=1\r\n"
    "[Parts.GoodsId.FieldInfo]\r\nType=int\r\n"
    "[Parts.Indexes]\r\nPK_Parts=\r\n"
    "[Parts.PK_Parts.IndexInfo]\r\nIsPrimary=1\r\nFields=Id\r\n"
    "[FnKeys]\r\nFK_Parts_Goods=\r\n"
    "[FK_Parts_Goods.FnKeyInfo]\r\nPK_Table=Goods\r\nFK_Table=Parts\r\nPK_Fields=Id\r\nFK_Fields=GoodsId\r\n"
    "[Version.TableFields]\r\nProgram=1\r\nDBVer=2\r\nExeVer=3\r\n"
    "[Version.Program.FieldInfo]\r\nType=varchar\r\nLength=50\r\nNotNull=1\r\n"
    "[Version.DBVer.FieldInfo]\r\nType=varchar\r\nLength=20\r\n"
    "[Version.ExeVer.FieldInfo]\r\nType=varchar\r\nLength=20\r\n"
    "[Version]\r\nferian=4\r\nzorv=7\r\n";

// Builds an older layout of what kReference describes. Code is 5 long instead of 20, Qty defaults
// to 1 instead of 2, Flag is nullable instead of NOT NULL with default 0, Note and the whole Parts
// table are absent, and Old is a column the reference does not know. Each difference drives one
// kind of change, so altering this table or kReference alone can leave a check without anything to
// test.
void MakeOldGoods(TLiveDb& db) {
  db.Exec("CREATE TABLE [Goods] ([Id] int NOT NULL, [Code] varchar(5) NULL, [Qty] int NULL DEFAULT 1, [Old] int NULL, "
          "[Flag] int NULL)");
  // Neither this index nor IX_Custom is in the reference, yet they fare differently: without any
  // drop option this one is gone after a synchronisation, while IX_Custom stays until DropMissing
  // and DropForeign are set.
  db.Exec("CREATE INDEX [!VornOld_Code] ON [Goods] ([Code])");
  db.Exec("CREATE INDEX [IX_Custom] ON [Goods] ([Qty])");
  db.Exec("INSERT INTO [Goods] ([Id], [Code], [Qty], [Old], [Flag]) VALUES (1, 'ab', 5, 9, 3)");
  // A NULL to fill before the column turns NOT NULL (in place: a SQLite
  // rebuild copies the rows as they are).
  if (db.Kind() == dbPgSql) db.Exec("INSERT INTO [Goods] ([Id], [Code], [Qty], [Old], [Flag]) VALUES (2, 'cd', 5, 9, NULL)");
  db.Exec("CREATE TABLE [Version] ([Program] varchar(50) NOT NULL, [DBVer] varchar(20) NULL, [ExeVer] varchar(20) NULL)");
  // Just zorv gets a row, and at version 6, while the reference has ferian=4 and zorv=7. One
  // synchronisation therefore has to update an existing row and insert a missing one.
  db.Exec("INSERT INTO [Version] ([Program], [DBVer]) VALUES ('zorv', '6')");
}

TEST_P(LiveStructure, AddsAltersDropsAndWritesVersions) {
  MakeOldGoods(*db_);
  auto reference = ReferenceOf(kReference);
  std::vector<std::pair<std::string, bool>> added;
  TSyncOptions options;
  // Collects each reported object with its flag, true for a column and false for a table. The
  // lambda holds added by reference, so the vector must outlive every Sync call that uses these
  // options, including the second one at the end.
  options.OnObjectAdded = [&](const std::string& name, bool isColumn) { added.emplace_back(name, isColumn); };
  options.NoTransaction = GetParam() == dbSqlite;
  const std::vector<std::string> script = Sync(*reference, options);

  auto live = db_->Read();
  const TADOTableInfo& goods = live->Tables.ByName("Goods");
  EXPECT_TRUE(goods.Fields.Exists("Note"));
  EXPECT_TRUE(goods.Fields.Exists("Old"));  // nothing the reference does not name is removed
  // The column was made as varchar(5), so 20 proves that it was widened in place of being left as
  // found.
  EXPECT_EQ(goods.Fields.Find("Code")->Length, 20);
  EXPECT_FALSE(goods.Fields.Find("Note")->Nullable);
  EXPECT_FALSE(goods.Fields.Find("Flag")->Nullable);
  // Row 1 already had a value in Flag, and turning the column NOT NULL must not overwrite it with
  // the default. Row 2, present on PostgreSQL, held NULL and takes the default 0 instead.
  EXPECT_EQ(db_->Value("SELECT [Flag] FROM [Goods] WHERE [Id] = 1"), "3");
  if (GetParam() == dbPgSql) {
    EXPECT_EQ(db_->Value("SELECT [Flag] FROM [Goods] WHERE [Id] = 2"), "0");
  }
  EXPECT_EQ(goods.Fields.Find("Qty")->GetDefaultSQL(GetParam()), "2");
  EXPECT_FALSE(goods.Indexes.Exists("!VornOld_Code"));
  EXPECT_TRUE(goods.Indexes.Exists("IX_Custom"));
  EXPECT_TRUE(goods.Indexes.Exists("IX_Goods_Code"));
  ASSERT_TRUE(goods.Indexes.Exists("PK_Goods"));
  EXPECT_TRUE(goods.Indexes.Find("PK_Goods")->IsPrimary);
  EXPECT_TRUE(live->Tables.Exists("Parts"));
  ASSERT_TRUE(live->FnKeys.Exists("FK_Parts_Goods"));
  EXPECT_TRUE(live->FnKeys.Find("FK_Parts_Goods")->IsEqual(*reference->FnKeys.Find("FK_Parts_Goods")));
  // The row kept its values; the new column has its default.
  EXPECT_EQ(db_->Value("SELECT [Code] FROM [Goods] WHERE [Id] = 1"), "ab");
  EXPECT_EQ(db_->Value("SELECT [Old] FROM [Goods] WHERE [Id] = 1"), "9");
  // The empty text is the reference's default. Value would give "(none)" if the row were lost, and
  // the earlier check that Note is not nullable rules out a NULL that merely reads as empty.
  EXPECT_EQ(db_->Value("SELECT [Note] FROM [Goods] WHERE [Id] = 1"), "");
  // Versions: the existing row updated, the missing one inserted with ExeVer.
  EXPECT_EQ(db_->Value("SELECT [DBVer] FROM [Version] WHERE [Program] = 'zorv'"), "7");
  // ExeVer belongs to the running program's row. The run is made as "ferian", so zorv gets its new
  // DBVer but no ExeVer, and the ferian row carries 1.1.5.10.
  EXPECT_EQ(db_->Value("SELECT [ExeVer] FROM [Version] WHERE [Program] = 'zorv'"), "");
  EXPECT_EQ(db_->Value("SELECT [ExeVer] FROM [Version] WHERE [Program] = 'ferian'"), "1.1.5.10");

  // The script names the dropped index with its old definition and ends well.
  bool sawWas = false;
  // Both sides are compared in upper case because the catalogue may return the index name in other
  // letter case than the one it was created with. The entry is required on PostgreSQL; for SQLite
  // the check below accepts a script without it.
  for (const std::string& line : script)
    if (line.rfind("-- Was: ", 0) == 0 && AnsiUpperCase(line).find("!VORNOLD_CODE") != std::string::npos) sawWas = true;
  EXPECT_TRUE(sawWas || GetParam() == dbSqlite);
  // Counted from the end, the last four entries are this heading, one statement for each of the
  // two programs and the closing line. A third version in kReference would move the heading to
  // size() - 5.
  EXPECT_EQ(script[script.size() - 4], "-- Write version info");
  // The log holds the script line by line.
  std::ifstream log(env_.dir.File("dbupdate.log"), std::ios::binary);
  // The extra parentheses around the first iterator keep the line from being parsed as a function
  // declaration. The stream is opened in binary mode so that the \r\n searched for below arrives
  // unchanged on every platform.
  const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find(script.front()), std::string::npos);
  EXPECT_NE(logged.find("\r\n-- Write version info\r\n"), std::string::npos);
  if (GetParam() == dbPgSql) {
    // The live database names the table.
    EXPECT_NE(std::find(added.begin(), added.end(), std::make_pair(std::string("goods.Note"), true)), added.end());
    EXPECT_NE(std::find(added.begin(), added.end(), std::make_pair(std::string("Parts"), false)), added.end());
  } else {
    EXPECT_NE(std::find(added.begin(), added.end(), std::make_pair(std::string("Parts"), false)), added.end());
  }

  // Synchronised again: only the versions.
  const std::vector<std::string> again = Sync(*reference, options);
  // Five entries are the opening line, the heading, one UPDATE for each of ferian and zorv, and
  // the closing line. Any structural difference that survived the first run would add statements
  // and raise the count.
  EXPECT_EQ(again.size(), 5u) << again[1];
}

TEST_P(LiveStructure, DropOptionsAndTablesOnly) {
  MakeOldGoods(*db_);
  // Junk is a table unknown to the reference. It has to survive the first run, which has no drop
  // options, for the second run to have something to remove.
  db_->Exec("CREATE TABLE [Junk] ([A] int NULL)");
  auto reference = ReferenceOf(kReference);
  // Tables and primary keys only: no other index, no key, no version row.
  TSyncOptions tablesOnly;
  // Restricts the run to tables, columns and primary keys. The checks that follow show what is
  // held back: the plain index IX_Goods_Code, the version rows and, on PostgreSQL, the foreign
  // key.
  tablesOnly.TablesAndKeysOnly = true;
  tablesOnly.NoTransaction = GetParam() == dbSqlite;
  const std::vector<std::string> script = Sync(*reference, tablesOnly);
  EXPECT_NE(script.front().find(" (only tables & PKs) - test database"), std::string::npos) << script.front();
  auto live = db_->Read();
  EXPECT_TRUE(live->Tables.ByName("Goods").Indexes.Exists("PK_Goods"));
  EXPECT_FALSE(live->Tables.ByName("Goods").Indexes.Exists("IX_Goods_Code"));
  EXPECT_TRUE(live->Tables.Exists("Parts"));
  // (A SQLite table is created whole, with its foreign keys.)
  EXPECT_EQ(live->FnKeys.Count(), GetParam() == dbSqlite ? 1 : 0);
  // Still 6 although the reference says 7, which shows that a tables-only run leaves the version
  // rows alone and so does not mark the database as up to date.
  EXPECT_EQ(db_->Value("SELECT [DBVer] FROM [Version] WHERE [Program] = 'zorv'"), "6");
  // Removing what the reference does not name: the foreign table and the column.
  TSyncOptions drop;
  // Both options are set together, and the checks cover their joint effect: the table Junk, the
  // column Old and the index IX_Custom all go. The same run also makes up what the tables-only run
  // had left out, namely IX_Goods_Code and the foreign key.
  drop.DropForeign = true;
  drop.DropMissing = true;
  drop.NoTransaction = GetParam() == dbSqlite;
  Sync(*reference, drop);
  // The earlier snapshot still describes the database before the drop, so it is replaced before
  // the checks.
  live = db_->Read();
  EXPECT_FALSE(live->Tables.Exists("Junk"));
  EXPECT_FALSE(live->Tables.ByName("Goods").Fields.Exists("Old"));
  EXPECT_FALSE(live->Tables.ByName("Goods").Indexes.Exists("IX_Custom"));
  EXPECT_TRUE(live->Tables.ByName("Goods").Indexes.Exists("IX_Goods_Code"));
  EXPECT_TRUE(live->FnKeys.Exists("FK_Parts_Goods"));
  // Dropping a column may mean rebuilding the table, so the row's remaining data is checked as
  // well.
  EXPECT_EQ(db_->Value("SELECT [Code] FROM [Goods] WHERE [Id] = 1"), "ab");
}

TEST_P(LiveStructure, RequiredColumnWithoutDefaultLeavesEverythingAsItWas) {
  MakeOldGoods(*db_);
  const std::string reference = std::string(kReference) + "[Version.Owner.FieldInfo]\r\nType=int\r\nNotNull=1\r\n";
  std::string text = reference;
  // Adds Owner to the column list as the fourth field; the section appended above gives it a type
  // and NOT NULL but no default. The 10 characters replaced are "ExeVer=3" (8) plus \r\n (2), and
  // the new text begins with those same characters, so nothing is lost.
  text.replace(text.find("ExeVer=3\r\n"), 10, "ExeVer=3\r\nOwner=4\r\n");
  auto ref = ReferenceOf(text);
  TSyncOptions options;
  options.NoTransaction = GetParam() == dbSqlite;
  // The table is named as the live database has it, lower case on PostgreSQL, while the column
  // does not exist there yet and keeps the reference's spelling.
  const std::string expected = std::string("Нельзя добавить в таблицу \""_w) + (GetParam() == dbPgSql ? "version" : "Version") +
                               "\" обязательное поле \"Owner\", т.к. оно не имеет значения по умолчанию."_w;
  // Synchronize is called directly here and not through Sync, because the object must still be at
  // hand after the exception: its UpdateScript holds the error entry and the closing line.
  auto live = db_->Read();
  live->LogFileName = env_.dir.File("dbupdate.log");
  EXPECT_EQ(ErrorOf([&] { live->Synchronize(env_.rt, *ref, db_->C(), GetParam(), "test database", options); }),
            expected);
  // The last entry is the closing line, so the error text stands one before it. The message in the
  // script is the same text the caller receives in the exception.
  EXPECT_EQ(live->UpdateScript[live->UpdateScript.size() - 2], "!!! Error !!! " + expected);
  if (GetParam() == dbPgSql) {
    EXPECT_NE(live->UpdateScript.back().find(" - Rollback tran"), std::string::npos);
  }
  // Goods (synchronised before Version) and Parts are as they were.
  auto after = db_->Read();
  // Parts, Note and the old index stand for the three kinds of work that would have been left half
  // done: a new table, a new column and a dropped index.
  EXPECT_FALSE(after->Tables.Exists("Parts"));
  EXPECT_FALSE(after->Tables.ByName("Goods").Fields.Exists("Note"));
  EXPECT_TRUE(after->Tables.ByName("Goods").Indexes.Exists("!VornOld_Code"));
  EXPECT_EQ(db_->Value("SELECT [Code] FROM [Goods] WHERE [Id] = 1"), "ab");
}

TEST_P(LiveStructure, IdentityCannotChange) {
  // The two kinds spell an identity column differently. In SQLite an integer column that is the
  // sole primary key is an alias of the rowid and numbers itself; PostgreSQL needs the IDENTITY
  // clause. The next check makes sure that both are read back as identity, since otherwise the
  // refusal tested below could not occur.
  if (GetParam() == dbSqlite)
    db_->Exec("CREATE TABLE [Counter] ([Id] integer NOT NULL PRIMARY KEY, [N] int NULL)");
  else
    db_->Exec("CREATE TABLE [Counter] ([Id] int GENERATED BY DEFAULT AS IDENTITY NOT NULL, [N] int NULL)");
  auto live = db_->Read();
  EXPECT_TRUE(live->Tables.ByName("Counter").Fields.Find("Id")->IsIdentity);
  // Counter.Id is listed without the identity mark, which is the change to be refused. The table
  // Added has nothing to do with the fault: it is there to show how much of the work done before
  // the failure remains.
  auto ref = ReferenceOf(
      "[Tables]\r\nAdded=\r\nCounter=\r\n[Added.TableFields]\r\nA=1\r\n[Added.A.FieldInfo]\r\nType=int\r\n"
      "[Counter.TableFields]\r\nId=1\r\nN=2\r\n"
      "[Counter.Id.FieldInfo]\r\nType=int\r\nNotNull=1\r\n[Counter.N.FieldInfo]\r\nType=int\r\n");
  TSyncOptions options;
  // Set for both kinds here, unlike in the other tests, because the point is what a failure leaves
  // behind when there is no surrounding transaction to roll back.
  options.NoTransaction = true;
  live->LogFileName = env_.dir.File("dbupdate.log");
  EXPECT_EQ(ErrorOf([&] { live->Synchronize(env_.rt, *ref, db_->C(), GetParam(), "test database", options); }),
            // The names as the live database gives them.
            (GetParam() == dbPgSql ? "Некорректная операция над полем \"counter.id\" - нельзя изменить признак \"Identity\"."_w
                                   : "Некорректная операция над полем \"Counter.Id\" - нельзя изменить признак \"Identity\"."_w));
  EXPECT_NE(live->UpdateScript.back().find(" - Abnormal terminate of update without tran!"), std::string::npos);
  // Without a transaction the table made before the failure stays (SQLite's
  // plan had not been applied yet).
  EXPECT_EQ(db_->Read()->Tables.Exists("Added"), GetParam() == dbPgSql);
}

// ---- reading particulars ------------------------------------------------------------------------

TEST(LiveStructureSqlite, ReadsTypesKeysAndDefaults) {
  TSyncRuntime env;
  TLiveDb db(dbSqlite, env.dir);
  db.Exec("CREATE TABLE [A] ([Id] integer NOT NULL, [G] char(36) NULL, [T] text NULL, [N] nvarchar(30) NULL, "
          "[D] decimal(15,2) NULL DEFAULT 0, [Z] varchar(4) NULL DEFAULT NULL, [B] bit NOT NULL DEFAULT 0, "
          "CONSTRAINT [PK_A] PRIMARY KEY ([Id]), CONSTRAINT [UI_A_N] UNIQUE ([N]))");
  // The primary key of two columns is the counterpart to A.Id: identity is expected for a lone
  // integer key and must not be reported for either part of a composite one.
  db.Exec("CREATE TABLE [C] ([X] int NOT NULL, [Y] int NOT NULL, [AId] int NULL, CONSTRAINT [PK_C] PRIMARY KEY ([X], [Y]), "
          "CONSTRAINT [FK_C_A] FOREIGN KEY ([AId]) REFERENCES [A] ([Id]) ON DELETE CASCADE)");
  db.Exec("CREATE INDEX [IX_C_Y] ON [C] ([Y] DESC, [X])");
  auto live = db.Read();
  const TADOTableInfo& a = live->Tables.ByName("A");
  EXPECT_TRUE(a.Fields.Find("Id")->IsIdentity);
  // The declared types are mapped, not echoed: char(36) is read as a unique identifier and text as
  // the Unicode long text type.
  EXPECT_EQ(a.Fields.Find("G")->DataType, dtUniqueIdentifier);
  EXPECT_EQ(a.Fields.Find("T")->DataType, dtNText);
  EXPECT_EQ(a.Fields.Find("N")->DataType, dtNVarChar);
  EXPECT_EQ(a.Fields.Find("N")->Length, 30);
  EXPECT_EQ(a.Fields.Find("D")->DataType, dtDecimal);
  EXPECT_EQ(a.Fields.Find("D")->Precision, 15);
  EXPECT_EQ(a.Fields.Find("D")->Scale, 2);
  EXPECT_TRUE(a.Fields.Find("D")->HasDefault);
  EXPECT_FALSE(a.Fields.Find("Z")->HasDefault);  // DEFAULT NULL is none
  EXPECT_EQ(a.Fields.Find("B")->DataType, dtBit);
  EXPECT_FALSE(a.Fields.Find("B")->Nullable);
  ASSERT_TRUE(a.Indexes.Exists("PK_A"));
  EXPECT_TRUE(a.Indexes.Find("PK_A")->IsPrimary);
  ASSERT_TRUE(a.Indexes.Exists("UI_A_N"));
  // A UNIQUE constraint and a unique index are kept apart by IsConstr. The name UI_A_N has to come
  // from the table's declaration, as SQLite gives the index behind such a constraint an automatic
  // name.
  EXPECT_TRUE(a.Indexes.Find("UI_A_N")->IsConstr);
  const TADOTableInfo& c = live->Tables.ByName("C");
  EXPECT_FALSE(c.Fields.Find("X")->IsIdentity);
  ASSERT_TRUE(c.Indexes.Exists("PK_C"));
  EXPECT_EQ(c.Indexes.Find("PK_C")->Fields.Count(), 2);
  const TADOIndexInfo& y = c.Indexes.ByName("IX_C_Y");
  EXPECT_EQ(y.Fields.Items(0).Name, "Y");
  EXPECT_TRUE(y.Fields.Items(0).Descending);
  EXPECT_FALSE(y.Fields.Items(1).Descending);
  const TADOFnKeyInfo* key = live->FnKeys.Find("FK_C_A");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->PKTable, "A");
  EXPECT_EQ(key->FKTable, "C");
  EXPECT_TRUE(key->CascDelete);
  EXPECT_FALSE(key->CascUpdate);
  // The pair has the referencing column first and the referenced one second: AId in C points to Id
  // in A.
  EXPECT_EQ(key->Fields.Items(0).PairName(), "AId=Id");
  // Masks pick the tables and the keys between them.
  TADODatabase part;
  // The mask "C*" picks C and leaves out A. FK_C_A joins the two, and as one of its ends is not
  // selected the key is left out as well, giving 1 table and 0 keys.
  part.LoadFromDB(db.C(), dbSqlite, TOnlyMatching::Yes, "C*");
  EXPECT_EQ(part.Tables.Count(), 1);
  EXPECT_EQ(part.FnKeys.Count(), 0);
}

TEST(LiveStructurePg, ReadsOverloadedFunctionsAndOtherSchemas) {
  TSyncRuntime env;
  TLiveDb db(dbPgSql, env.dir);
  if (!db.Ready()) GTEST_SKIP() << db.SkipReason();
  // These statements go straight to the connection and not through Exec, because they are
  // PostgreSQL's own syntax, dollar quoting included, and need no rewriting from SQL Server's.
  db.C().Execute("CREATE FUNCTION f(a int) RETURNS int LANGUAGE sql IMMUTABLE AS $$SELECT a + 1$$");
  db.C().Execute("CREATE FUNCTION f(v varchar) RETURNS varchar LANGUAGE sql AS $$SELECT v$$");
  db.C().Execute("CREATE TABLE t (id int PRIMARY KEY, v numeric(12,3) DEFAULT 0, s varchar(10) DEFAULT 'x', "
                 "u uuid, b boolean NOT NULL DEFAULT false, m timestamp, x text, y bytea)");
  db.C().Execute("CREATE UNIQUE INDEX ix_t_v ON t (v DESC) INCLUDE (s)");
  auto live = db.Read();
  // Both functions are called f, and PostgreSQL tells them apart by their argument types. The
  // types are therefore part of the object's name here; a key of just "function f" would make the
  // two collide.
  ASSERT_EQ(live->ProgObjs.Count(), 2);
  EXPECT_EQ(live->ProgObjs.Strings(0), "function f(int4)");
  EXPECT_EQ(live->ProgObjs.Strings(1), "function f(varchar)");
  const TADOProgObjInfo& first = live->ProgObjs.Items(0);
  EXPECT_EQ(first.Kind, okFunction);
  EXPECT_EQ(first.Language, "sql");
  // The compare text also spells out properties the CREATE statement left to PostgreSQL: called on
  // null input, parallel unsafe and cost 100. Two definitions thus compare equal whether or not
  // the defaults were written out.
  EXPECT_EQ(first.GetCompareText(),
            "create function f(\"a\" int4) returns int4\r\n  immutable\r\n  called on null input\r\n  parallel "
            "unsafe\r\n  cost 100\r\n  language sql\r\nas $$SELECT a + 1$$;");
  // The table was created as t, so this lookup also relies on names being matched without regard
  // to letter case.
  const TADOTableInfo& t = live->Tables.ByName("T");
  const struct {
    const char* column;
    std::uint8_t type;
  } types[] = {{"id", dtInt}, {"v", dtDecimal}, {"s", dtNVarChar}, {"u", dtUniqueIdentifier}, {"b", dtBit},
               {"m", dtDateTime}, {"x", dtNText}, {"y", dtImage}};
  for (const auto& row : types) EXPECT_EQ(t.Fields.Find(row.column)->DataType, row.type) << row.column;
  EXPECT_EQ(t.Fields.Find("s")->GetDefaultSQL(dbPgSql), "'x'");
  EXPECT_EQ(t.Fields.Find("b")->GetDefaultSQL(dbPgSql), BoolLiteral(dbPgSql, false));
  EXPECT_EQ(t.Fields.Find("v")->Precision, 12);
  const TADOIndexInfo& index = t.Indexes.ByName("ix_t_v");
  EXPECT_TRUE(index.IsUnique);
  EXPECT_FALSE(index.IsConstr);
  EXPECT_TRUE(index.Fields.Items(0).Descending);
  // The INCLUDE column is kept apart from the key columns, since it takes no part in the ordering
  // or the uniqueness of the index.
  EXPECT_EQ(index.Included.DelimitedText(), "s");
  EXPECT_TRUE(t.Indexes.ByName("t_pkey").IsPrimary);

  // A table outside "public" stops the read.
  db.C().Execute("CREATE SCHEMA other");
  // The schema alone is not the obstacle being tested; it takes a table in it. The read is
  // expected to throw instead of skipping the table silently.
  db.C().Execute("CREATE TABLE other.z (a int)");
  EXPECT_EQ(ErrorOf([&] { db.Read(); }),
            "В базе данных имеются таблицы, не принадлежащие схеме \"public\"! Такие структуры не поддерживаются."_w);
}

TEST(LiveStructurePg, CreatesRoutinesOnce) {
  TSyncRuntime env;
  TLiveDb db(dbPgSql, env.dir);
  if (!db.Ready()) GTEST_SKIP() << db.SkipReason();
  // The routine's text as the reader composes it, so that a second pass finds it equal.
  auto ref = ReferenceOf(
      "[Tables]\r\nItems=\r\n[Items.TableFields]\r\nN=1\r\n[Items.N.FieldInfo]\r\nType=int\r\n"
      "[ProgObjects]\r\nfunction inc(int4)=function\r\n"
      "[function inc(int4).Text]\r\nLine1=\"create function inc(\"a\" int4) returns int4\"\r\n"
      "Line2=\"  immutable\"\r\nLine3=\"  called on null input\"\r\nLine4=\"  parallel unsafe\"\r\n"
      "Line5=\"  cost 100\"\r\nLine6=\"  language sql\"\r\nLine7=\"as $$ SELECT a + 1 $$;\"\r\n");
  std::vector<std::string> script;
  // The first pass creates the table and the function, the second must find nothing to do. Each
  // pass reads the database anew, and script keeps the entries of the last one. The count expected
  // afterwards is 2, just the opening and closing lines: this reference has no Version table, so
  // no version statements are added.
  for (int pass = 0; pass < 2; ++pass) {
    TADODatabase live;
    live.LoadFromDB(db.C(), dbPgSql, TOnlyMatching::No, {});
    TSyncOptions options;
    options.ProgramName = "ferian";
    live.Synchronize(env.rt, *ref, db.C(), dbPgSql, "test database", options);
    script = live.UpdateScript;
    if (pass == 0) {
      EXPECT_GT(script.size(), 4u);
    }
  }
  // The second pass found everything in place.
  EXPECT_EQ(script.size(), 2u) << script[1];
  // Calling the function shows that it was not merely listed but created with a working body: 41 +
  // 1 gives 42.
  EXPECT_EQ(db.Value("SELECT inc(41)"), "42");
}

// ---- the entry routine ----------------------------------------------------------------------------

// A SQLite price file "prices.db" of an older layout: MINPRICES with one row
// and without its index, and a table of another program.
std::unique_ptr<TDbConnection> OldPriceFile(TSyncRuntime& env) {
  // Gives the caller an open connection to a price file whose content is older than the shipped
  // structure. The table name is in capitals on purpose, while the structure file says MinPrices,
  // so the update has to recognise it regardless of case.
  const std::string file = env.dir.File("prices.db");
  {
    // The inner block exists for its closing brace: TLiveDb creates live.db, and its destructor
    // closes the connection before the file is renamed. On Windows an open database file could not
    // be renamed.
    TLiveDb db(dbSqlite, env.dir);
    (void)db;
  }
  std::rename(env.dir.File("live.db").c_str(), file.c_str());
  auto connection = CreateDbConnection(TDbEngine::SQLite);
  TDbOpenParams p;
  p.File = file;
  connection->Open(p);
  PrepareSQLiteConnection(static_cast<sqlite3*>(connection->NativeHandle()));
  connection->Execute("CREATE TABLE MINPRICES (Tnved varchar(10), MinPriceKG decimal(17,4))");
  // This row is read back after the update to show that bringing the table up to date keeps its
  // data.
  connection->Execute("INSERT INTO MINPRICES VALUES ('0101', 2.5)");
  connection->Execute("CREATE TABLE Other (A int)");
  return connection;
}

TEST(UpdateDBStructure, BringsThePriceTablesOfASqliteFileUpToDate) {
  TSyncRuntime env;
  auto connection = OldPriceFile(env);
  TConnectInfo info(env.rt, connection.get(), false);
  info.DBType = dbSqlite;
  info.DBFile = env.dir.File("prices.db");
  const std::string dbs = std::string(FERIAN_SOURCE_DIR) + "/data/ferian.dbs";
  try {
    // The mask covers MinPrices, MinPricesCountry and MinPricesTM. Version lies outside it and
    // must not be created, even though the structure file contains it.
    UpdateDBStructure(env.rt, dbs, info, *connection, "MinPrices*");
  } catch (const std::exception& e) {
    // An exception alone would say little about which statement failed, so the log, which holds
    // the update script, is added to the failure message. The test then continues with its checks.
    std::ifstream log(env.dir.File("dbupdate.log"), std::ios::binary);
    ADD_FAILURE() << e.what() << "\n" << std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  }
  TADODatabase live;
  // Read without a mask, unlike the update itself, so that the tables outside the selection can be
  // checked: Version must be absent and Other still present.
  live.LoadFromDB(*connection, dbSqlite, TOnlyMatching::No, {});
  EXPECT_TRUE(live.Tables.ByName("MinPrices").Indexes.Exists("IX_MINPRICES_TNVED"));
  EXPECT_TRUE(live.Tables.ByName("MinPrices").Fields.Exists("CountryKod"));
  EXPECT_TRUE(live.Tables.Exists("MinPricesCountry"));
  EXPECT_TRUE(live.Tables.Exists("MinPricesTM"));
  EXPECT_FALSE(live.Tables.Exists("Version"));  // not among the tables asked for
  EXPECT_TRUE(live.Tables.Exists("Other"));
  TDbRecordSet rows = connection->Query("SELECT Tnved, MinPriceKG FROM MinPrices");
  ASSERT_FALSE(rows.Eof());
  EXPECT_EQ(rows.AsText(0), "0101");
  EXPECT_EQ(rows.AsText(1), "2.5");
  // The update script went to the data folder's log.
  std::ifstream log(env.dir.File("dbupdate.log"), std::ios::binary);
  const std::string logged((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find(" - Begin update without tran - "), std::string::npos);
  EXPECT_NE(logged.find(" - Successful update without tran"), std::string::npos);

  // A missing file and an Access database are refused before anything is read.
  EXPECT_EQ(ErrorOf([&] { UpdateDBStructure(env.rt, env.dir.File("none.dbs"), info, *connection, "MinPrices*"); }),
            "Не могу найти файл \""_w + env.dir.File("none.dbs") + "\"");
  // The same info object is reused with nothing but the kind changed, so the refusal can come from
  // no other difference to the successful call above.
  info.DBType = dbAccess;
  EXPECT_NE(ErrorOf([&] { UpdateDBStructure(env.rt, dbs, info, *connection, "MinPrices*"); }).find("\"msacc\""),
            std::string::npos);
}

// The kind's overlay adds keys between tables that the price update does not
// select, one of them written without its fields and one without its
// section: the price tables are brought up to date all the same.
TEST(UpdateDBStructure, KeysBetweenOtherTablesDoNotStopThePriceTables) {
  TSyncRuntime env;
  auto connection = OldPriceFile(env);
  TConnectInfo info(env.rt, connection.get(), false);
  info.DBType = dbSqlite;
  info.DBFile = env.dir.File("prices.db");
  // The shipped file is copied into the temporary folder so that an overlay can be put beside it
  // under the name ferian_sqlite.dbs without touching the source tree.
  std::ifstream shipped(std::string(FERIAN_SOURCE_DIR) + "/data/ferian.dbs", std::ios::binary);
  const std::string dbs = env.dir.Write(
      "ferian.dbs", std::string((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>()));
  // FK_Other_Version has a section that names its tables but no columns, and FK_Lost is listed
  // without any section. Loading either in full would have nothing to build the key from, so the
  // test requires that keys outside the mask "MinPrices*" do not stop the run.
  env.dir.Write("ferian_sqlite.dbs",
                "[FnKeys]\r\nFK_Other_Version=\r\nFK_Lost=\r\n"
                "[FK_Other_Version.FnKeyInfo]\r\nPK_Table=Version\r\nFK_Table=Other\r\n");
  EXPECT_EQ(ErrorOf([&] { UpdateDBStructure(env.rt, dbs, info, *connection, "MinPrices*"); }), "(no error)");
  TADODatabase live;
  live.LoadFromDB(*connection, dbSqlite, TOnlyMatching::No, {});
  EXPECT_TRUE(live.Tables.ByName("MinPrices").Indexes.Exists("IX_MINPRICES_TNVED"));
  // Neither of the overlay's keys may reach the database, and the price tables bring none of their
  // own.
  EXPECT_EQ(live.FnKeys.Count(), 0);
}

TEST(Synchronize, Preconditions) {
  TSyncRuntime env;
  TLiveDb db(dbSqlite, env.dir);
  auto live = db.Read();
  TADODatabase empty;
  // The first case passes the live structure as its own reference, the second an object into which
  // nothing was ever loaded. Each must be refused with its own message.
  const struct {
    TADODatabase* reference;
    const char* message;
  } cases[] = {
      {live.get(), "Нельзя синхронизировать базу с ней самой!"_w},
      {&empty, "Сначала надо загрузить информацию о структуре БД!"_w},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ErrorOf([&] { live->Synchronize(env.rt, *c.reference, db.C(), dbSqlite, "x", {}); }),
              std::string(c.message));
  // Marks the empty object as loaded by hand to get past the previous check and reach the next
  // one, which refuses a reference without tables.
  empty.StructureLoaded = true;
  EXPECT_EQ(ErrorOf([&] { live->Synchronize(env.rt, empty, db.C(), dbSqlite, "x", {}); }),
            "В эталонной структуре нет ни одной таблицы!?"_w);
  // The refusals so far come before the script is begun, so not even an opening line has been
  // written and the database is untouched.
  EXPECT_TRUE(live->UpdateScript.empty());
  // A reference with the version table but without versions.
  auto noVersions = ReferenceOf(
      "[Tables]\r\nVersion=\r\n[Version.TableFields]\r\nProgram=1\r\nDBVer=2\r\nExeVer=3\r\n"
      "[Version.Program.FieldInfo]\r\nType=varchar\r\nLength=50\r\n[Version.DBVer.FieldInfo]\r\nType=varchar\r\n"
      "Length=20\r\n[Version.ExeVer.FieldInfo]\r\nType=varchar\r\nLength=20\r\n");
  EXPECT_EQ(ErrorOf([&] { live->Synchronize(env.rt, *noVersions, db.C(), dbSqlite, "x", {}); }),
            "В эталонной структуре нет информации о версиях!?"_w);
}

// ---- SQL Server: the statements as text ------------------------------------------------------------

// Records every statement; queries give no rows, statements change one row.
class TRecordingConnection : public TDbConnection {
 public:
  void Open(const TDbOpenParams&) override {}
  void Close() override {}
  // Reports itself open from the start, so it can be handed to Synchronize without a call to Open.
  bool IsOpen() const override { return true; }
  // The isolation level is written into the recorded text, which lets the expected list tell a
  // serializable transaction from an ordinary one.
  void BeginTrans(TIsolationLevel level) override {
    Statements.push_back(level == TIsolationLevel::Serializable ? "BEGIN SERIALIZABLE" : "BEGIN");
  }
  void CommitTrans() override { Statements.push_back("COMMIT"); }
  void RollbackTrans() override { Statements.push_back("ROLLBACK"); }
  std::vector<std::string> Statements;

 protected:
  // Records the statement text and drops the parameters, so comparisons cover the SQL alone.
  // Returning 1 matters for the version rows: the UPDATE appears to have found its row, and the
  // expected list accordingly has no INSERT after it.
  int DoExecute(const std::string& sql, const TDbParams&, const TDbParamTypes&) override {
    Statements.push_back(sql);
    return 1;
  }
  // Queries land in the same list as statements. Comparing the whole list therefore also shows
  // that Synchronize sent no query along the way.
  TDbRecordSet DoQuery(const std::string& sql, const TDbParams&, const TDbParamTypes&) override {
    Statements.push_back(sql);
    return {};
  }
};

TEST(SynchronizeMsSql, StatementsAsText) {
  TSyncRuntime env;
  // The starting structure differs from the reference below in four ways: T.b is 5 long with
  // default 'x' against 20 and 'y', T lacks the column c and its primary key, the table N is
  // absent, and Docs.txt is 10 long against 50.
  auto live = ReferenceOf(
      "[Tables]\r\nT=\r\nDocs=\r\nVersion=\r\n[Version.TableFields]\r\nProgram=1\r\n"
      "[Version.Program.FieldInfo]\r\nType=varchar\r\nLength=50\r\n[T.TableFields]\r\na=1\r\nb=2\r\n[T.a.FieldInfo]\r\nType=int\r\nNotNull=1\r\n"
      "[T.b.FieldInfo]\r\nType=varchar\r\nLength=5\r\nDefault='x'\r\n"
      "[Docs.TableFields]\r\ntxt=1\r\n[Docs.txt.FieldInfo]\r\nType=varchar\r\nLength=10\r\n");
  const std::string reference =
      "[Tables]\r\nT=\r\nN=\r\nDocs=\r\nVersion=\r\n[T.TableFields]\r\na=1\r\nb=2\r\nc=3\r\n"
      "[T.a.FieldInfo]\r\nType=int\r\nNotNull=1\r\n"
      "[T.b.FieldInfo]\r\nType=varchar\r\nLength=20\r\nDefault='y'\r\n[T.c.FieldInfo]\r\nType=int\r\n"
      "[T.Indexes]\r\nPK_T=\r\n[T.PK_T.IndexInfo]\r\nIsPrimary=1\r\nIsCluster=1\r\nFields=a\r\n"
      "[N.TableFields]\r\nid=1\r\n[N.id.FieldInfo]\r\nType=int\r\nNotNull=1\r\n"
      "[N.Indexes]\r\nPK_N=\r\n[N.PK_N.IndexInfo]\r\nIsPrimary=1\r\nFields=id\r\n"
      "[Docs.TableFields]\r\ntxt=1\r\n[Docs.txt.FieldInfo]\r\nType=varchar\r\nLength=50\r\n"
      "[Version.TableFields]\r\nProgram=1\r\n[Version.Program.FieldInfo]\r\nType=varchar\r\nLength=50\r\n"
      "[Version]\r\nzorv=7\r\n";
  auto ref = ReferenceOf(reference);
  TRecordingConnection c;
  std::vector<std::pair<std::string, bool>> added;
  TSyncOptions options;
  options.ProgramName = "ferian";
  options.OnObjectAdded = [&](const std::string& name, bool isColumn) { added.emplace_back(name, isColumn); };
  live->Synchronize(env.rt, *ref, c, dbMsSql, "server", options);
  // The list fixes the order as well as the text. New tables come first with their keys, then the
  // changes to existing ones. A column holds one default constraint at a time, so DF_T_b is
  // dropped before the column is altered and added again with 'y' afterwards. The version is
  // written last, inside the same transaction, and the texts must match to the space, including
  // the two spaces before NULL.
  const std::vector<std::string> expected = {
      "BEGIN SERIALIZABLE",
      // Docs.txt is left alone: the versions name the declaration program.
      "CREATE TABLE dbo.[N] ([id] int NOT NULL)",
      "ALTER TABLE [N] ADD CONSTRAINT [PK_N] PRIMARY KEY NONCLUSTERED ([id])",
      "ALTER TABLE [T] DROP CONSTRAINT [DF_T_b]",
      "ALTER TABLE [T] ALTER COLUMN [b] varchar(20) COLLATE database_default  NULL",
      "ALTER TABLE [T] ADD CONSTRAINT [DF_T_b] DEFAULT 'y' FOR [b]",
      "ALTER TABLE [T] ADD [c] int NULL",
      "ALTER TABLE [T] ADD CONSTRAINT [PK_T] PRIMARY KEY CLUSTERED ([a])",
      "UPDATE [Version] SET [DBVer] = '7' WHERE [Program] = 'zorv'",
      "COMMIT",
  };
  EXPECT_EQ(c.Statements, expected);
  // A new table and a new column are reported, with the column carrying its table's name. The
  // altered column T.b and the added primary keys are not.
  const std::vector<std::pair<std::string, bool>> callbacks = {{"N", false}, {"T.c", true}};
  EXPECT_EQ(added, callbacks);
  EXPECT_NE(live->UpdateScript.front().find(" - Begin tran - server"), std::string::npos);
  EXPECT_NE(live->UpdateScript.back().find(" - Commit tran"), std::string::npos);

  // With dropMissing the column is altered all the same, and the column the
  // reference lacks is dropped.
  auto live2 = ReferenceOf(
      "[Tables]\r\nDocs=\r\n[Docs.TableFields]\r\ntxt=1\r\nold=2\r\n[Docs.txt.FieldInfo]\r\nType=varchar\r\nLength=10\r\n"
      "[Docs.old.FieldInfo]\r\nType=int\r\nDefault=0\r\n");
  auto ref2 = ReferenceOf(
      "[Tables]\r\nDocs=\r\n[Docs.TableFields]\r\ntxt=1\r\n[Docs.txt.FieldInfo]\r\nType=varchar\r\nLength=50\r\n");
  // The versions are set directly because this ini text has no section for them. The value matches
  // the first part, so Docs.txt would be left alone again were it not for DropMissing.
  ref2->Versions = {"zorv=7"};
  TRecordingConnection c2;
  TSyncOptions drop;
  drop.DropMissing = true;
  // Without a transaction no BEGIN or COMMIT is recorded, and as neither structure has a Version
  // table no UPDATE is either. That leaves the three statements below. The default constraint goes
  // before its column, because SQL Server refuses to drop a column that a constraint still depends
  // on.
  drop.NoTransaction = true;
  live2->Synchronize(env.rt, *ref2, c2, dbMsSql, "server", drop);
  const std::vector<std::string> expected2 = {
      "ALTER TABLE [Docs] DROP CONSTRAINT [DF_Docs_old]",
      "ALTER TABLE [Docs] DROP COLUMN [old]",
      "ALTER TABLE [Docs] ALTER COLUMN [txt] varchar(50) COLLATE database_default  NULL",
  };
  EXPECT_EQ(c2.Statements, expected2);
}

TEST(CatalogueQueries, SqlServerTexts) {
  // The query texts are pinned character by character. SQL Server gives max_length in bytes, so
  // for nchar and nvarchar it is halved: nvarchar(50) is stored as 100 and comes out as 50. A
  // "max" column has -1, which fails the > 0 test and passes through unhalved.
  EXPECT_EQ(MsSqlColumnsQuery("Docs"),
            "SELECT 'Docs' AS TABLE_NAME, name AS COLUMN_NAME, CAST(ROW_NUMBER() OVER (ORDER BY column_id) AS int) AS "
            "ORDINAL_POSITION, CAST(CASE WHEN default_object_id <> 0 THEN 1 ELSE 0 END AS bit) AS COLUMN_HASDEFAULT, "
            "OBJECT_DEFINITION(default_object_id) AS COLUMN_DEFAULT, OBJECT_NAME(default_object_id) AS DEFAULT_NAME, "
            "is_nullable AS IS_NULLABLE, TYPE_NAME(system_type_id) AS DATA_TYPE, CASE WHEN max_length > 0 AND "
            "TYPE_NAME(system_type_id) IN ('nchar', 'nvarchar') THEN max_length / 2 ELSE max_length END AS "
            "CHARACTER_MAXIMUM_LENGTH, precision AS NUMERIC_PRECISION, scale AS NUMERIC_SCALE, scale AS "
            "DATETIME_PRECISION, is_identity AS AUTO_INCREMENT FROM sys.columns WHERE object_id = "
            "OBJECT_ID('dbo.[Docs]')");
  // The ordering puts the rows of one index together, key columns before included ones and the key
  // columns in key order, so a reader can build each index in a single pass.
  EXPECT_EQ(MsSqlIndexesQuery("Docs"),
            "SELECT 'Docs' AS TABLE_NAME, i.name AS INDEX_NAME, i.is_primary_key AS [PRIMARY_KEY], i.is_unique AS "
            "[UNIQUE], i.is_unique_constraint AS [CONSTRAINT], CONVERT(bit, CASE WHEN i.index_id = 1 THEN 1 ELSE 0 "
            "END) AS [CLUSTERED], ic.key_ordinal AS ORDINAL_POSITION, c.name AS COLUMN_NAME, CASE WHEN "
            "ic.is_descending_key <> 0 THEN 2 ELSE 1 END AS [COLLATION], ic.is_included_column AS [INCLUDED] FROM "
            "sys.indexes i INNER JOIN sys.index_columns ic ON i.object_id = ic.object_id AND i.index_id = "
            "ic.index_id INNER JOIN sys.columns c ON ic.object_id = c.object_id AND ic.column_id = c.column_id WHERE "
            "i.object_id = OBJECT_ID('dbo.[Docs]') AND i.type IN (1, 2) ORDER BY i.name, ic.is_included_column, "
            "ic.key_ordinal, ic.index_column_id");
  // A long object text is spread over several syscomments rows, and ordering by number and colid
  // after the name keeps the pieces in sequence.
  EXPECT_EQ(TriggersQuery(dbMsSql),
            "SELECT o.name, OBJECT_NAME(o.parent_obj) AS TABLE_NAME, c.text, c.encrypted FROM sysobjects AS o INNER "
            "JOIN syscomments AS c ON o.id = c.id WHERE o.xtype = 'TR' ORDER BY o.name, c.number, c.colid");
  EXPECT_EQ(ProgObjsQuery(dbMsSql),
            "SELECT s.name as schema_name, o.name, c.text, c.encrypted, o.xtype FROM sysobjects AS o INNER JOIN "
            "syscomments AS c ON o.id = c.id \t INNER JOIN sys.schemas AS s ON s.schema_id = o.uid WHERE o.xtype in "
            "('V','FN', 'P') AND s.name='dbo' AND ISNULL(OBJECTPROPERTY(o.id,'IsMSShipped'),0)=0 ORDER BY o.name, "
            "c.number, c.colid");
  EXPECT_EQ(MsSqlDependencesQuery("V_X"),
            "select OBJECT_NAME(referenced_major_id) as Object from sys.sql_dependencies where object_id = "
            "object_id('V_X') group by referenced_major_id");
  // A quote in a name cannot leave its literal.
  EXPECT_NE(MsSqlColumnsQuery("a'b").find("'a''b' AS TABLE_NAME"), std::string::npos);
}

TEST(CatalogueQueries, SqlServerColumnRows) {
  // Rows of the SQL Server column query: type names, "max" lengths, identities.
  TDbRecordSet rows;
  // The recordset is filled by hand with text in every column, bits as "True" and "False", and
  // std::nullopt standing for NULL. This tests LoadFromRecordset without a server.
  for (const char* name : {"TABLE_NAME", "COLUMN_NAME", "ORDINAL_POSITION", "COLUMN_HASDEFAULT", "COLUMN_DEFAULT",
                           "DEFAULT_NAME", "IS_NULLABLE", "DATA_TYPE", "CHARACTER_MAXIMUM_LENGTH", "AUTO_INCREMENT"})
    rows.AddField(name, 202);
  // The first two rows share the type name nvarchar and differ in length: -1 makes the column a
  // long text, 50 an ordinary nvarchar of 50.
  rows.AddRow({"T", "memo", "1", "False", std::nullopt, std::nullopt, "True", "nvarchar", "-1", "False"});
  rows.AddRow({"T", "name", "2", "False", std::nullopt, std::nullopt, "True", "nvarchar", "50", "False"});
  // An identity column: the default and the name DF_x are present in the row, but the field is
  // expected to report neither, as the numbering is covered by IsIdentity.
  rows.AddRow({"T", "id", "3", "True", "(nextval)", "DF_x", "False", "int", "4", "True"});
  // AUTO_INCREMENT is "True" here too, yet the expected result is a plain bigint with a default.
  // The flag alone does not decide; the default that names mssql_timestamp sets this column apart
  // from an identity.
  rows.AddRow({"T", "ts", "4", "True", "(nextval('mssql_timestamp'))", "DF_ts", "False", "bigint", "8", "True"});
  const struct {
    std::uint8_t type;
    int length;
    bool identity;
    bool hasDefault;
  } expected[] = {{dtNText, -1, false, false}, {dtNVarChar, 50, false, false}, {dtInt, 4, true, false},
                  {dtBigInt, 8, false, true}};
  int i = 0;
  // The counter i moves with the recordset and indexes expected, so the rows added above and the
  // entries of that table must agree in number and order.
  for (rows.First(); !rows.Eof(); rows.Next(), ++i) {
    TADOFieldInfo field;
    field.LoadFromRecordset(rows);
    EXPECT_EQ(field.DataType, expected[i].type) << i;
    EXPECT_EQ(field.Length, expected[i].length) << i;
    EXPECT_EQ(field.IsIdentity, expected[i].identity) << i;
    EXPECT_EQ(field.HasDefault, expected[i].hasDefault) << i;
    EXPECT_EQ(field.DefaultName.empty(), !expected[i].hasDefault) << i;
  }
}

TEST(CatalogueQueries, ComposePgFunctionFailures) {
  // Builds one catalogue row in which just the kind, the volatility and the parallel mark vary.
  // The argument types are a list separated by spaces and the names an array in braces, so "23
  // 1043" with {a,b} pairs a with type 23 and b with 1043. The cost is left NULL.
  auto rowOf = [](const char* prokind, const char* volatility, const char* parallel) {
    TDbRecordSet row;
    for (const char* name : {"prokind", "proname", "proargtypes", "proargnames", "prorettype", "provolatile",
                             "proisstrict", "proparallel", "procost", "prosrc"})
      row.AddField(name, 202);
    row.AddRow({prokind, "g", "23 1043", "{a,b}", "23", volatility, "True", parallel, std::nullopt, "select 1"});
    return row;
  };
  // Stands in for the catalogue lookup of type names: "23" gives int4 and every other value
  // varchar, which is enough for the two arguments and the result type.
  auto typeName = [](std::string_view oid) { return oid == "23" ? std::string("int4") : std::string("varchar"); };
  // The mark "s" is read by its column: stable for the volatility and safe for parallel. As the
  // cost is NULL, the text has no cost line, unlike the one read from a real server in
  // ReadsOverloadedFunctionsAndOtherSchemas.
  EXPECT_EQ(ComposePgFunction(rowOf("f", "s", "s"), "sql", typeName),
            "create function g(\"a\" int4, \"b\" varchar) returns int4\r\n  stable\r\n  strict\r\n  parallel "
            "safe\r\n  language sql\r\nas $$select 1$$;");
  // A procedure has no returns clause and none of the function properties. Its empty volatility
  // and parallel marks are therefore accepted, while the failures below show that the same gaps
  // are errors for a function; strict is left out although the row says "True".
  EXPECT_EQ(ComposePgFunction(rowOf("p", "", ""), "plpgsql", typeName),
            "create procedure g(\"a\" int4, \"b\" varchar)\r\n  language plpgsql\r\nas $$select 1$$;");
  // Each entry spoils one mark and keeps the others valid, so the message can be traced to that
  // mark. Missing and unknown values have separate messages, and the unknown ones quote the value
  // found.
  const struct {
    const char* prokind;
    const char* volatility;
    const char* parallel;
    const char* message;
  } failures[] = {
      {"a", "v", "u", "Неизвестный тип объекта \"a\""_w},
      {"f", "", "u", "Отсутствует значение признака volatile"_w},
      {"f", "x", "u", "Неизвестное значение признака volatile \"x\""_w},
      {"f", "v", "", "Отсутствует значение признака parallel"_w},
      {"f", "v", "q", "Неизвестное значение признака parallel \"q\""_w},
  };
  for (const auto& f : failures)
    EXPECT_EQ(ErrorOf([&] { ComposePgFunction(rowOf(f.prokind, f.volatility, f.parallel), "sql", typeName); }),
              std::string(f.message));
}

TEST(LiveStructureKinds, AccessAndCompactAreNotReadHere) {
  TRecordingConnection c;
  TADODatabase db;
  for (std::uint8_t kind : {dbAccess, dbCompact}) {
    // The message is checked just for the quoted name of the kind and not word for word, so its
    // wording can change without touching this test.
    const std::string message = ErrorOf([&] { db.LoadFromDB(c, kind, TOnlyMatching::No, {}); });
    EXPECT_NE(message.find("\"" + KindName(kind) + "\""), std::string::npos) << message;
  }
  // An empty record proves that the kind is refused before any query reaches the connection.
  EXPECT_TRUE(c.Statements.empty());
}

}  // namespace
}  // namespace ferian::db
