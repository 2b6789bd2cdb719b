// Structure synchronisation: the statements that bring a live database in
// line with a reference structure, the update script and its log.
//
// SQLite cannot change a table in place: its changes become rows of the
// change plan (db/sqlite/sqliteplan.h), applied at the end in the plan's own
// transaction. PostgreSQL and SQL Server run the statements in one
// serializable transaction unless the caller asks for none.

#include <cmath>
#include <filesystem>

#include "applib/appstate.h"
#include "applib/appunit.h"
#include "core/files/inifile.h"
#include "applib/logfiles.h"
#include "applib/system.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/connectinfo.h"
#include "db/connect/sqldialect.h"
#include "db/sqlite/sqliteapi.h"
#include "db/sqlite/sqliteplan.h"
#include "db/structure/adoread.h"
#include "db/structure/adostruct.h"

namespace ferian::db {

namespace {

// Holds only while Run is at work: Run saves the connection's own timeout first, and finish puts
// it back on both the success and the failure path.
constexpr int kSyncCommandTimeout = 1800;
constexpr long long kUpdateLogLimit = 1048576;
// Live indexes whose names start with this, in any letter case, are dropped whether or not
// DropMissing is set, provided TakesIndex lets them through. They are not restored afterwards and
// not copied into a rebuilt SQLite table.
constexpr std::string_view kOldIndexPrefix = "!VornOld_";

std::string Q(std::string_view name) { return "\"" + std::string(name) + "\""; }

// The size test comes first, so a text shorter than the prefix is simply no match.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// "DD.MM.YYYY HH:MM:SS" of a moment.
std::string MomentText(TDateTime moment) {
  double day = std::floor(moment);
  // Rounding can reach a full day: a fraction of 0.999999 gives 86399.91 seconds, which rounds to
  // 86400. The carry below turns that into 00:00:00 of the next day instead of printing 24:00:00.
  long long seconds = std::llround((moment - day) * 86400.0);
  if (seconds >= 86400) {
    seconds -= 86400;
    day += 1;
  }
  char time[64];
  std::snprintf(time, sizeof time, " %02lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
  return DateToDisplayText(day) + time;
}

// Primary is tested first, so an index that is both primary and unique is planned as Primary. A
// unique index that is not a constraint is planned as a plain Index.
TPlanObject IndexObjectType(const TADOIndexInfo& index) {
  if (index.IsPrimary) return TPlanObject::Primary;
  if (index.IsUnique && index.IsConstr) return TPlanObject::Unique;
  return TPlanObject::Index;
}

// Relies on the character types being numbered without gaps from dtChar to dtNText; a type
// inserted between them would count as text and get a collation clause.
bool IsCharType(std::uint8_t type) { return type >= dtChar && type <= dtNText; }

// Cuts the ", " that the list builders leave after the last item: "[A], [B], " becomes "[A], [B]".
// An empty list is returned unchanged.
std::string WithoutTail(std::string list) {
  if (list.size() >= 2) list.resize(list.size() - 2);
  return list;
}

// Linux exposes the running binary as a link at /proc/self/exe; the stem drops folder and last
// extension. If the link can't be read the result is empty, and WriteVersions then finds no named
// row to be its own.
std::string RunningProgramName() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : self.stem().string();
}

// Compares the live structure with the reference in the order set by Steps: first it removes
// triggers, program objects and foreign keys that stand in the way, then it changes tables, then
// it builds the removed things anew. The dropped and changed lists link the two halves: the loaded
// live lists are not updated as statements run, so "exists in live and is not in the dropped list"
// is how later steps know an object is still there. Each difference either runs at once through
// ExecSQL or, for SQLite, becomes a row of plan_. One instance serves one Run.
class TSynchronizer {
 public:
  TSynchronizer(TRuntime& rt, TADODatabase& live, TADODatabase& ref, TDbConnection& connection, std::uint8_t kind,
                const TSyncOptions& options)
      : rt_(rt), live_(live), ref_(ref), c_(connection), kind_(kind), o_(options) {}

  void Run(const std::string& connectionText);

 private:
  bool IsSqlite() const { return kind_ == dbSqlite; }
  // SQLite counts here for its triggers only; RemoveTriggersAndObjects and
  // CreateObjectsAndTriggers skip views and routines for it.
  bool HasProgramObjects() const { return kind_ == dbMsSql || kind_ == dbSqlite || kind_ == dbPgSql; }

  void ExecSQL(const std::string& statement, std::string_view name = {}, const std::string& was = {});
  // A plan row; a table is named as the live database names it (the plan
  // matches names of its snapshot exactly).
  void Plan(std::string_view table, std::string_view object, TPlanOperation op, TPlanObject type,
            std::string_view statement) {
    plan_->AddPlan(LiveName(table), object, op, type, statement);
  }
  // A table the live database lacks keeps the name it was given, which is what a row that adds a
  // new table needs.
  std::string LiveName(std::string_view table) const {
    const TADOTableInfo* l = live_.Tables.Find(table);
    return l != nullptr ? l->Name : std::string(table);
  }
  void Steps();
  void CreateRowVersionSequence();
  void RemoveTriggersAndObjects();
  void RemoveForeignKeys();
  void SyncTable(const TADOTableInfo& r, TADOTableInfo& l);
  void SyncColumn(const TADOTableInfo& l, const TADOFieldInfo& c, const TADOFieldInfo& x);
  void CreateTable(const TADOTableInfo& r);
  void DropForeignTables();
  void CreateForeignKeys();
  void CreateObjectsAndTriggers();
  void RestoreForeignKeys();
  void WriteVersions();
  std::string RecreateSQL(const std::string& table) const;
  // In the tables-and-keys mode just primary and clustered indexes are compared, dropped or
  // created; others are left alone, even when they differ.
  bool TakesIndex(const TADOIndexInfo& index) const {
    return !o_.TablesAndKeysOnly || index.IsPrimary || index.IsCluster;
  }
  bool MustDropIndex(const TADOIndexInfo& index, const TADOTableInfo& r) const;
  void DropIndexCascade(const TADOIndexInfo& index);
  void DropFieldDependents(const TADOTableInfo& l, const TADOFieldInfo& c);
  void DropKey(const TADOFnKeyInfo& key);

  TRuntime& rt_;
  TADODatabase& live_;
  TADODatabase& ref_;
  TDbConnection& c_;
  std::uint8_t kind_;
  // Held by reference, so the caller's options must outlive the synchroniser.
  const TSyncOptions& o_;
  // Created in Run for SQLite and null for the other kinds, so Plan may be called only behind an
  // IsSqlite test.
  std::unique_ptr<TSQLiteMaintenanceDB> plan_;
  // Covers the table being synchronised: SyncTable clears it at its start. Anything that must be
  // known after the table loop has to be kept elsewhere, as sqliteDroppedIndexes_ does.
  TADONameList droppedIndexes_{TDuplicateName::Error};
  // Covers the whole run, because a key may be dropped while either of its two tables is being
  // changed and is put back only after the table loop.
  TADONameList droppedKeys_{TDuplicateName::Ignore};
  TADONameList droppedTriggers_{TDuplicateName::Ignore};
  // Views that were dropped and routines that were reduced to a stub; CreateObjectsAndTriggers
  // gives them their full text again.
  TADONameList changedObjects_{TDuplicateName::Ignore};
  std::vector<std::string> addedColumns_;
  // SQLite: the indexes planned for dropping, by table.
  std::vector<std::pair<std::string, std::string>> sqliteDroppedIndexes_;
};

void TSynchronizer::ExecSQL(const std::string& statement, std::string_view name, const std::string& was) {
  const std::string text = sqlCorrectSyntax(kind_, statement);
  // Logged before it runs, so a statement that fails is still in the log, followed by the error
  // line that Run adds.
  live_.AddScript(name, text);
  {
    THookPause pause(c_);
    c_.Execute(text);
  }
  if (!was.empty()) {
    std::string comment = Trim(was);
    // Each line break inside the old text gets "-- " behind it, so the whole text stays a comment
    // if the log is run as a script. The search resumes at +5, past the two break characters and
    // the three inserted ones.
    for (std::size_t at = comment.find("\r\n"); at != std::string::npos; at = comment.find("\r\n", at + 5))
      comment.insert(at + 2, "-- ");
    live_.UpdateScript.push_back("-- " + comment);
  }
}

void TSynchronizer::Run(const std::string& connectionText) {
  // 1. Preconditions: nothing is changed or logged when they fail.
  if (&ref_ == &live_) throw EADOStructError("Нельзя синхронизировать базу с ней самой!"_w);
  // Without this test a live structure that was not loaded would look empty, and every reference
  // table would be taken for a missing one.
  if (!ref_.StructureLoaded || !live_.StructureLoaded)
    throw EADOStructError("Сначала надо загрузить информацию о структуре БД!"_w);
  if (ref_.Tables.Count() == 0) throw EADOStructError("В эталонной структуре нет ни одной таблицы!?"_w);

  // 2. Set-up. SQLite holds no transaction of ours: its change plan runs in
  // its own (and the engine's foreign-key switch works only outside one).
  CheckConnection(c_);
  const int savedTimeout = c_.CommandTimeout();
  c_.SetCommandTimeout(kSyncCommandTimeout);
  // SQLite gets no transaction here whatever the options say.
  const bool transaction = !o_.NoTransaction && !IsSqlite();
  live_.UpdateScript.clear();
  live_.UpdateScript.push_back(MomentText(rt_.clock.Now()) +
                               (transaction ? " - Begin tran" : " - Begin update without tran") +
                               (o_.TablesAndKeysOnly ? " (only tables & PKs)" : "") + " - " + connectionText);
  // Called exactly once on either path, after the last line has been added to the script. The log
  // is written even when the update failed; with no log file name the script stays in memory only.
  auto finish = [&] {
    c_.SetCommandTimeout(savedTimeout);
    plan_.reset();
    if (!live_.LogFileName.empty()) {
      std::string text;
      for (const std::string& line : live_.UpdateScript) text += line + "\r\n";
      applib::WriteNamedLog(rt_, live_.LogFileName, Trim(text), kUpdateLogLimit);
      applib::FreeNamedLog(rt_, live_.LogFileName);
    }
  };
  bool inTransaction = false;
  try {
    if (transaction) {
      THookPause pause(c_);
      c_.BeginTrans(TIsolationLevel::Serializable);
      // Set only after BeginTrans has returned, so a failed start is not followed by a rollback.
      // It stays true until CommitTrans has returned, so a failed commit is.
      inTransaction = true;
    }
    if (IsSqlite()) {
      auto* handle = static_cast<sqlite3*>(c_.NativeHandle());
      if (handle == nullptr) throw EADOStructError("Нет соединения с базой данных SQLite"_w);
      const auto* appState = rt_.FindState<applib::TAppLibState>();
      // The plan runs its statements itself, not through ExecSQL, so it is given the callbacks
      // that ExecSQL and SyncTable would otherwise serve: one for added objects, one that writes
      // statements to the script. Without application state the debug flag is simply off.
      plan_ = std::make_unique<TSQLiteMaintenanceDB>(
          handle, o_.OnObjectAdded,
          [this](const std::string& object, const std::string& statement) { live_.AddScript(object, statement); },
          appState != nullptr && appState->DebugLogOn, true);
    }
    Steps();
    if (transaction) {
      THookPause pause(c_);
      c_.CommitTrans();
      inTransaction = false;
    }
    live_.UpdateScript.push_back(MomentText(rt_.clock.Now()) +
                                 (transaction ? " - Commit tran" : " - Successful update without tran"));
  } catch (const std::exception& error) {
    live_.UpdateScript.push_back("!!! Error !!! " + std::string(error.what()));
    if (inTransaction) {
      try {
        THookPause pause(c_);
        c_.RollbackTrans();
      } catch (const std::exception&) {
        // The error that stopped the update is the one the caller gets.
      }
      live_.UpdateScript.push_back(MomentText(rt_.clock.Now()) + " - Rollback tran");
    } else {
      live_.UpdateScript.push_back(MomentText(rt_.clock.Now()) + " - Abnormal terminate of update without tran!");
    }
    finish();
    // Rethrows the original error, after the log has been written and the timeout restored.
    throw;
  }
  finish();
}

void TSynchronizer::Steps() {
  // Has to precede the table loop: a column default that draws on the sequence is refused by
  // PostgreSQL while the sequence does not exist.
  if (kind_ == dbPgSql) CreateRowVersionSequence();
  ref_.ProgObjs.DBKind = kind_;
  live_.ProgObjs.DBKind = kind_;
  // Pending gathers the tables touched during this run; CreateObjectsAndTriggers reads it to find
  // unchanged views that need rebuilding. Names from an earlier run would cause needless rebuilds.
  live_.ProgObjs.Pending.Clear();
  if (HasProgramObjects() && !o_.TablesAndKeysOnly) RemoveTriggersAndObjects();
  // Keys go before the tables are touched and come back after the table loop, since a key can be
  // created only when both of its tables have their final columns and indexes.
  if (!o_.TablesAndKeysOnly) RemoveForeignKeys();
  for (int i = 0; i < ref_.Tables.Count(); ++i) {
    const TADOTableInfo& r = ref_.Tables.Items(i);
    r.Check();
    if (TADOTableInfo* l = live_.Tables.Find(r.Name))
      SyncTable(r, *l);
    else
      CreateTable(r);
  }
  if (o_.DropForeign) DropForeignTables();
  if (!o_.TablesAndKeysOnly) CreateForeignKeys();
  if (HasProgramObjects() && !o_.TablesAndKeysOnly) CreateObjectsAndTriggers();
  // With both options set, a dropped key that the reference does not name is an unwanted one, so
  // there is nothing to restore.
  if (!IsSqlite() && !(o_.DropForeign && o_.DropMissing)) RestoreForeignKeys();
  if (IsSqlite()) {
    // Nothing has changed in the SQLite file up to here. PreparePlan has to come first, because
    // the list of tables to rebuild is read from the plan after it; the rebuild statements must be
    // in the plan before ApplyPlan runs it.
    plan_->PreparePlan();
    for (const std::string& table : plan_->TablesToRecreate)
      Plan(table, table, TPlanOperation::Recreate, TPlanObject::Table, RecreateSQL(table));
    plan_->ApplyPlan();
  }
  // Comes last because the version table may itself have been created or altered above; for SQLite
  // it exists only once the plan has been applied.
  if (ref_.Tables.Exists(kVersionTableName) && !o_.TablesAndKeysOnly) WriteVersions();
}

// 3. Columns numbered from the row-version sequence need the sequence.
void TSynchronizer::CreateRowVersionSequence() {
  for (int i = 0; i < ref_.Tables.Count(); ++i) {
    const TADOTableInfo& table = ref_.Tables.Items(i);
    for (int j = 0; j < table.Fields.Count(); ++j) {
      const TADOFieldInfo& field = table.Fields.Items(j);
      // One column whose default mentions the name, in any letter case, is enough. The sequence is
      // shared, so the first hit settles the matter and the method returns; without a hit no
      // sequence is created.
      if (!field.HasDefault || AnsiUpperCase(field.DefaultValue).find("MSSQL_TIMESTAMP") == std::string::npos)
        continue;
      TDbRecordSet rows;
      {
        THookPause pause(c_);
        rows = c_.Query(
            "SELECT 1 AS x FROM pg_catalog.pg_sequences WHERE schemaname = 'public' AND sequencename = "
            "'mssql_timestamp'");
      }
      if (rows.Eof()) ExecSQL("CREATE SEQUENCE public.\"mssql_timestamp\" AS bigint CYCLE");
      return;
    }
  }
}

// 5. Triggers and program objects that differ or are no longer wanted.
void TSynchronizer::RemoveTriggersAndObjects() {
  for (int i = 0; i < live_.Triggers.Count(); ++i) {
    const TADOTriggerInfo& t = live_.Triggers.Items(i);
    t.Check();
    const bool known = ref_.Tables.Exists(t.TableName);
    const TADOTriggerInfo* r = ref_.Triggers.Find(t.Name);
    // A trigger the reference lacks goes by DropMissing if its table is in the reference and by
    // DropForeign if not. For example, an extra trigger on a known table survives DropForeign
    // alone. A trigger the reference does have goes only when the two differ.
    const bool remove = r == nullptr ? ((known && o_.DropMissing) || (!known && o_.DropForeign)) : !r->IsEqual(t);
    if (remove) {
      if (IsSqlite())
        Plan(t.TableName, t.Name, TPlanOperation::Drop, TPlanObject::Trigger, t.GetDropSQL(kind_));
      else
        ExecSQL(t.GetDropSQL(kind_), {}, t.Encrypted ? std::string() : "Was: " + t.GetCreateSQL());
      droppedTriggers_.Add(t.Name);
    } else if (IsSqlite()) {
      // SQLite drops a table's triggers together with the table, so the plan is also told the text
      // of triggers that stay.
      Plan(t.TableName, t.Name, TPlanOperation::Info, TPlanObject::Trigger, t.GetCreateSQL());
    }
  }
  if (kind_ != dbMsSql && kind_ != dbPgSql) return;
  for (int i = 0; i < live_.ProgObjs.Count(); ++i) {
    const TADOProgObjInfo& o = live_.ProgObjs.Items(i);
    o.Check();
    const TADOProgObjInfo* r = ref_.ProgObjs.Find(o.Name);
    const std::string was = o.Encrypted ? std::string() : "Was: " + o.GetCreateSQL();
    if (r == nullptr) {
      // Not added to changedObjects_, since the reference has nothing to put in its place.
      if (o_.DropMissing) ExecSQL(o.GetDropSQL(), {}, was);
      continue;
    }
    if (r->IsEqual(&o)) continue;
    // A changed view is dropped, while a changed routine is altered to a stub. The routine's name
    // thus goes on existing for others that refer to it, and its old body no longer stands in the
    // way of table changes.
    if (r->Kind == okView)
      ExecSQL(o.GetDropSQL(), {}, was);
    else
      ExecSQL(r->GetStubAlterSQL(), r->Name, was);
    changedObjects_.Add(o.Name);
  }
}

void TSynchronizer::DropKey(const TADOFnKeyInfo& key) {
  // Records the key in either case, so that CreateForeignKeys treats it as absent although the
  // loaded live list still contains it.
  if (IsSqlite())
    Plan(key.FKTable, key.Name, TPlanOperation::Drop, TPlanObject::Foreign, key.GetDropSQL());
  else
    ExecSQL(key.GetDropSQL(), {}, "Was: " + key.GetCreateSQL(TSqlMode::Statement));
  droppedKeys_.Add(key.Name);
}

// 6. Foreign keys that differ or are no longer wanted.
void TSynchronizer::RemoveForeignKeys() {
  for (int i = 0; i < live_.FnKeys.Count(); ++i) {
    const TADOFnKeyInfo& k = live_.FnKeys.Items(i);
    k.Check();
    // A key counts as known only if both of its tables are in the reference. A key from a known
    // table to an unknown one is therefore governed by DropForeign, not by DropMissing.
    const bool known = ref_.Tables.Exists(k.PKTable) && ref_.Tables.Exists(k.FKTable);
    const TADOFnKeyInfo* r = ref_.FnKeys.Find(k.Name);
    const bool remove = r == nullptr ? ((o_.DropMissing && known) || (!known && o_.DropForeign)) : !r->IsEqual(k);
    if (remove) DropKey(k);
  }
}

// Asked about a live index whose name the reference table lacks. Without DropMissing it still goes
// if it would collide with or double something of the reference: a second primary key, an index
// under a standard name, or an index strictly equal to the reference's index of that standard
// name.
bool TSynchronizer::MustDropIndex(const TADOIndexInfo& index, const TADOTableInfo& r) const {
  if (o_.DropMissing) return true;
  if (index.IsPrimary && r.HasPrimaryKey()) return true;
  if (!index.IsPrimary && index.HasStdName()) return true;
  const TADOIndexInfo* standard = r.Indexes.Find(index.GetStdName());
  return standard != nullptr && index.IsEqual(*standard, kind_, TStrict::Yes);
}

// A server refuses to drop a primary or unique index while a foreign key refers to it, so those
// keys are dropped first. The droppedKeys_ test prevents a second DROP of a key that an earlier
// step has already removed.
void TSynchronizer::DropIndexCascade(const TADOIndexInfo& index) {
  if (index.IsPrimary || index.IsUnique) {
    for (int i = 0; i < live_.FnKeys.Count(); ++i) {
      const TADOFnKeyInfo& k = live_.FnKeys.Items(i);
      if (SameName(k.PKTable, index.TableName) && SameName(k.PKName, index.Name) && !droppedKeys_.Contains(k.Name))
        DropKey(k);
    }
  }
  ExecSQL(index.GetDropSQL(kind_), {}, "Was: " + index.GetCreateSQL(kind_, TSqlMode::Statement));
  droppedIndexes_.Add(index.Name);
}

void TSynchronizer::DropFieldDependents(const TADOTableInfo& l, const TADOFieldInfo& c) {
  // SQL Server won't alter a column while an index or key uses it; the other kinds need no such
  // clearing here. SyncColumn may call this twice for one column, once for the type and once for
  // nullability, and the dropped lists make the second call do nothing.
  if (kind_ != dbMsSql) return;
  for (int i = 0; i < live_.FnKeys.Count(); ++i) {
    const TADOFnKeyInfo& k = live_.FnKeys.Items(i);
    if (k.UsesField(l.Name, c.Name) && !droppedKeys_.Contains(k.Name)) DropKey(k);
  }
  for (int i = 0; i < l.Indexes.Count(); ++i) {
    const TADOIndexInfo& index = l.Indexes.Items(i);
    if (index.UsesField(c.Name) && !droppedIndexes_.Contains(index.Name)) DropIndexCascade(index);
  }
}

// 7.4.1-5: a column both sides have.
void TSynchronizer::SyncColumn(const TADOTableInfo& l, const TADOFieldInfo& c, const TADOFieldInfo& x) {
  const std::string alter = "ALTER TABLE [" + l.Name + "] ";
  const std::string alterColumn = alter + "ALTER COLUMN [" + c.Name + "] ";
  if (c.IsIdentity != x.IsIdentity)
    throw EADOStructError("Некорректная операция над полем \""_w + l.Name + "." + c.Name +
                          "\" - нельзя изменить признак \"Identity\"."_w);
  // Leaves this one column entirely as it is, type, nullability and default, when the reference's
  // version list has an entry of that name. It applies to SQL Server without DropMissing only.
  if (!o_.DropMissing && kind_ == dbMsSql && SameName(l.Name, "Docs") && SameName(c.Name, "txt")) {
    for (const std::string& line : ref_.Versions)
      if (SameName(line.substr(0, line.find('=')), "zorv")) return;
  }
  // Tracks whether the default is still in the database, not whether it was there when the
  // structure was loaded; the type change below may remove it.
  bool hasDefault = c.HasDefault;
  // Type.
  if (!c.CanHold(x)) {
    if (IsSqlite()) {
      Plan(l.Name, c.Name, TPlanOperation::Modify, TPlanObject::Column, {});
    } else {
      DropFieldDependents(l, c);
      // SQL Server ties a default to the column as a named constraint, which blocks a type change.
      // Clearing the flag makes the default section below skip a second DROP and add the
      // reference's default again, even if it equals the old one.
      if (kind_ == dbMsSql && hasDefault) {
        ExecSQL(alter + "DROP CONSTRAINT [" + c.DefaultName + "]");
        hasDefault = false;
      }
      // States the live column's nullability, not the reference's: SQL Server resets it when the
      // clause is left out, and rows holding NULL have not been filled yet. PostgreSQL's SET DATA
      // TYPE leaves nullability alone and takes no such clause.
      ExecSQL(alterColumn + (kind_ == dbPgSql ? "SET DATA TYPE " : "") + x.GetTypeSQL(kind_) +
              (IsCharType(x.DataType) ? CollateClause(kind_) : std::string()) +
              (kind_ == dbPgSql ? std::string() : c.GetNullSQL()));
    }
    live_.ProgObjs.AddPending(l.Name);
  }
  // Nullability.
  if (c.Nullable != x.Nullable && !(kind_ == dbAccess && x.DataType == dtBit && x.Nullable)) {
    if (!IsSqlite()) DropFieldDependents(l, c);
    // Rows holding NULL would make the NOT NULL change fail, so they get the reference's default
    // first, with triggers off so that this fill does not set them off. PostgreSQL's USER leaves
    // out the internal triggers that enforce keys, which ALL would include and which need
    // superuser rights.
    if ((kind_ == dbMsSql || kind_ == dbPgSql) && !x.Nullable && x.HasDefault) {
      const std::string word = kind_ == dbPgSql ? "USER" : "ALL";
      ExecSQL(alter + "DISABLE TRIGGER " + word);
      ExecSQL("UPDATE [" + l.Name + "] SET [" + c.Name + "] = " + x.GetDefaultSQL(kind_) + " WHERE [" + c.Name +
              "] IS NULL");
      ExecSQL(alter + "ENABLE TRIGGER " + word);
    }
    if (IsSqlite())
      Plan(l.Name, c.Name, TPlanOperation::Modify, TPlanObject::Column, {});
    else if (kind_ == dbPgSql)
      ExecSQL(alterColumn + (x.Nullable ? "DROP" : "SET") + " NOT NULL");
    else
      ExecSQL(alterColumn + x.GetTypeSQL(kind_) + x.GetNullSQL());
    if (kind_ == dbAccess && !x.Nullable && x.HasDefault)
      ExecSQL("UPDATE [" + l.Name + "] SET [" + c.Name + "] = " + x.GetDefaultSQL(kind_) + " WHERE [" + c.Name +
              "] IS NULL");
    live_.ProgObjs.AddPending(l.Name);
  }
  // Default.
  const std::string liveDefault = hasDefault ? c.GetDefaultSQL(kind_) : std::string();
  // Both sides are compared as SQL rendered for this kind, so what counts is the text the server
  // would get, not how each structure stored it.
  const std::string refDefault = x.HasDefault ? x.GetDefaultSQL(kind_) : std::string();
  if (hasDefault == x.HasDefault && liveDefault == refDefault) return;
  switch (kind_) {
    case dbMsSql:
      if (hasDefault) ExecSQL(alter + "DROP CONSTRAINT [" + c.DefaultName + "]");
      if (x.HasDefault)
        ExecSQL(alter + "ADD CONSTRAINT [" + x.DefaultName + "] DEFAULT " + refDefault + " FOR [" + c.Name + "]");
      break;
    case dbSqlite:
      plan_->AddPlanWithComment(LiveName(l.Name), c.Name, TPlanOperation::Modify, TPlanObject::Column, {},
                                "DB: " + liveDefault + " - Ini: " + refDefault);
      break;
    case dbPgSql:
      ExecSQL(alterColumn + (x.HasDefault ? "SET DEFAULT " + refDefault : std::string("DROP DEFAULT")));
      break;
    default:
      ExecSQL(alterColumn + x.GetTypeSQL(kind_) + x.GetNullSQL() + " DEFAULT " + refDefault);
      break;
  }
  live_.ProgObjs.AddPending(l.Name);
}

// 7.1-7.7: a table both sides have.
void TSynchronizer::SyncTable(const TADOTableInfo& r, TADOTableInfo& l) {
  // Names left over from the previous table would make an index of the same name here look already
  // dropped.
  droppedIndexes_.Clear();
  addedColumns_.clear();
  // Indexes that must go.
  for (int i = 0; i < l.Indexes.Count(); ++i) {
    const TADOIndexInfo& index = l.Indexes.Items(i);
    if (!TakesIndex(index)) continue;
    bool remove;
    if (StartsWithNoCase(index.Name, kOldIndexPrefix))
      remove = true;
    else if (const TADOIndexInfo* same = r.Indexes.Find(index.Name))
      remove = !index.IsEqual(*same, kind_, o_.DropMissing ? TStrict::Yes : TStrict::No);
    else
      remove = MustDropIndex(index, r);
    if (!remove) continue;
    if (IsSqlite()) {
      Plan(l.Name, index.Name, TPlanOperation::Drop, IndexObjectType(index), index.GetDropSQL(kind_));
      droppedIndexes_.Add(index.Name);
      // Kept with its table name because RecreateSQL needs it after the loop, when droppedIndexes_
      // holds the last table's names only.
      sqliteDroppedIndexes_.emplace_back(l.Name, index.Name);
    } else if (!droppedIndexes_.Contains(index.Name)) {
      DropIndexCascade(index);
    }
  }
  // Columns the reference does not name.
  if (o_.DropMissing) {
    std::string dropList;
    for (int i = 0; i < l.Fields.Count(); ++i) {
      const TADOFieldInfo& c = l.Fields.Items(i);
      c.Check(TCheckType::Yes);
      if (r.Fields.Exists(c.Name)) continue;
      if (IsSqlite()) {
        Plan(l.Name, c.Name, TPlanOperation::Drop, TPlanObject::Column, {});
      } else {
        if (kind_ == dbMsSql && c.HasDefault) ExecSQL("ALTER TABLE [" + l.Name + "] DROP CONSTRAINT [" + c.DefaultName + "]");
        // One statement drops them all. SQL Server takes DROP COLUMN [A], [B], while PostgreSQL
        // wants the words repeated: DROP COLUMN [A], DROP COLUMN [B]. ExecSQL then adapts the
        // quoting. The default's constraint has to go first on SQL Server, as it depends on the
        // column.
        dropList += (kind_ == dbPgSql && !dropList.empty() ? "DROP COLUMN " : "") + ("[" + c.Name + "], ");
      }
      live_.ProgObjs.AddPending(l.Name);
    }
    if (!dropList.empty()) ExecSQL("ALTER TABLE [" + l.Name + "] DROP COLUMN " + WithoutTail(dropList));
  }
  // Columns of the reference.
  std::string addList;
  std::string fillList;
  for (int i = 0; i < r.Fields.Count(); ++i) {
    const TADOFieldInfo& x = r.Fields.Items(i);
    x.Check(TCheckType::Yes);
    if (const TADOFieldInfo* c = l.Fields.Find(x.Name)) {
      SyncColumn(l, *c, x);
      continue;
    }
    // Existing rows need a value for a mandatory column. Identity and timestamp columns get theirs
    // from the server; any other must have a default, or the update stops here, even if the table
    // is empty.
    if (!x.Nullable && !x.IsIdentity && x.DataType != dtTimestamp) {
      if (!x.HasDefault)
        throw EADOStructError("Нельзя добавить в таблицу "_w + Q(l.Name) + " обязательное поле "_w + Q(x.Name) +
                              ", т.к. оно не имеет значения по умолчанию."_w);
      if (kind_ == dbAccess) fillList += "[" + x.Name + "] = " + x.GetDefaultSQL(kind_) + ", ";
    }
    if (IsSqlite())
      Plan(r.Name, x.Name, TPlanOperation::Add, TPlanObject::Column,
           "ALTER TABLE [" + l.Name + "] ADD " + x.GetFieldSQL(kind_));
    else
      addList += (kind_ == dbPgSql && !addList.empty() ? "ADD " : "") + x.GetFieldSQL(kind_) + ", ";
    live_.ProgObjs.AddPending(l.Name);
    addedColumns_.push_back(x.Name);
  }
  if (!IsSqlite() && !addList.empty()) {
    ExecSQL("ALTER TABLE [" + l.Name + "] ADD " + WithoutTail(addList));
    if (kind_ == dbAccess && !fillList.empty()) ExecSQL("UPDATE [" + l.Name + "] SET " + WithoutTail(fillList));
    live_.ProgObjs.AddPending(l.Name);
    // Reported only after the ALTER has succeeded. SQLite is left out because its plan received
    // the same callback; the flag is true for a column and false for a table.
    if (o_.OnObjectAdded)
      for (const std::string& column : addedColumns_) o_.OnObjectAdded(l.Name + "." + column, true);
  }
  // Indexes of the reference.
  for (int i = 0; i < r.Indexes.Count(); ++i) {
    const TADOIndexInfo& index = r.Indexes.Items(i);
    if (!TakesIndex(index)) continue;
    // Runs after the columns are final, since an index may cover a column just added. It also
    // recreates the indexes that DropFieldDependents removed to let a column change.
    if (l.Indexes.Exists(index.Name) && !droppedIndexes_.Contains(index.Name)) continue;
    if (IsSqlite())
      Plan(l.Name, index.Name, TPlanOperation::Add, IndexObjectType(index),
           index.GetCreateSQL(kind_, TSqlMode::Statement));
    else
      ExecSQL(index.GetCreateSQL(kind_, TSqlMode::Statement));
  }
  // Live indexes dropped only because a key went with them come back.
  if (o_.DropMissing || o_.TablesAndKeysOnly) return;
  for (int i = 0; i < l.Indexes.Count(); ++i) {
    const TADOIndexInfo& index = l.Indexes.Items(i);
    if (!droppedIndexes_.Contains(index.Name) || StartsWithNoCase(index.Name, kOldIndexPrefix) ||
        r.Indexes.Exists(index.Name) || MustDropIndex(index, r))
      continue;
    if (IsSqlite())
      Plan(l.Name, index.Name, TPlanOperation::Add, IndexObjectType(index),
           index.GetCreateSQL(kind_, TSqlMode::Statement));
    else
      ExecSQL(index.GetCreateSQL(kind_, TSqlMode::Statement));
  }
}

// 7.8: a table the live database lacks.
void TSynchronizer::CreateTable(const TADOTableInfo& r) {
  if (IsSqlite()) {
    Plan(r.Name, r.Name, TPlanOperation::Add, TPlanObject::Table,
         ref_.GetTableCreateSQL(r.Name, kind_, o_.TablesAndKeysOnly));
  } else {
    // Foreign keys are left to CreateForeignKeys: the table a key points to may come later in the
    // loop.
    ExecSQL(r.GetCreateSQL(kind_, ""));
    for (int i = 0; i < r.Indexes.Count(); ++i) {
      const TADOIndexInfo& index = r.Indexes.Items(i);
      if (TakesIndex(index)) ExecSQL(index.GetCreateSQL(kind_, TSqlMode::Statement));
    }
  }
  live_.ProgObjs.AddPending(r.Name);
  // For SQLite nothing exists yet, only a plan row, so there is nothing to report here.
  if (!IsSqlite() && o_.OnObjectAdded) o_.OnObjectAdded(r.Name, false);
}

// 8. Live tables the reference does not know.
void TSynchronizer::DropForeignTables() {
  for (int i = 0; i < live_.Tables.Count(); ++i) {
    const TADOTableInfo& l = live_.Tables.Items(i);
    if (!ref_.Tables.Exists(l.Name)) {
      const std::string drop = "DROP TABLE [" + l.Name + "]";
      if (IsSqlite())
        Plan(l.Name, l.Name, TPlanOperation::Drop, TPlanObject::Table, drop);
      else
        ExecSQL(drop, {}, "Was: " + l.GetCreateSQL(kind_, ""));
    }
    live_.ProgObjs.AddPending(l.Name);
  }
}

// 9. Foreign keys the live database lacks or lost.
void TSynchronizer::CreateForeignKeys() {
  for (int i = 0; i < ref_.FnKeys.Count(); ++i) {
    const TADOFnKeyInfo& k = ref_.FnKeys.Items(i);
    k.Check();
    // The live list is as it was loaded, so a key dropped earlier in this run still exists in it;
    // droppedKeys_ corrects that.
    if (live_.FnKeys.Exists(k.Name) && !droppedKeys_.Contains(k.Name)) continue;
    // SQLite can't add a foreign key to an existing table, so the row carries no statement;
    // RecreateSQL writes the key into the rebuilt table.
    if (IsSqlite())
      Plan(k.FKTable, k.Name, TPlanOperation::Add, TPlanObject::Foreign, {});
    else
      ExecSQL(k.GetCreateSQL(TSqlMode::Statement));
  }
}

// 10. Program objects and triggers.
void TSynchronizer::CreateObjectsAndTriggers() {
  if (kind_ == dbMsSql || kind_ == dbPgSql) {
    // Picks views that equal the reference but depend on a table changed in this run. They are
    // dropped here and created again below, so that they are bound to the new columns.
    for (int i = 0; i < live_.ProgObjs.Count(); ++i) {
      const TADOProgObjInfo& o = live_.ProgObjs.Items(i);
      const TADOProgObjInfo* r = ref_.ProgObjs.Find(o.Name);
      if (r == nullptr || r->Kind != okView || changedObjects_.Contains(o.Name)) continue;
      if (!r->IsEqual(&o) || !o.DependsOnPending()) continue;
      ExecSQL(o.GetDropSQL(), {}, "Was: " + o.GetCreateSQL());
      changedObjects_.Add(o.Name);
    }
    // Views and routines may refer to one another, so the order is fixed: stubs for missing
    // routines, then views, then the routines' real text. When a view is created, each routine
    // name already exists, and when a routine gets its body, so do the views.
    for (int i = 0; i < ref_.ProgObjs.Count(); ++i) {
      const TADOProgObjInfo& r = ref_.ProgObjs.Items(i);
      if (r.Kind != okView && !live_.ProgObjs.Exists(r.Name)) ExecSQL(r.GetStubCreateSQL(), r.Name);
    }
    for (int i = 0; i < ref_.ProgObjs.Count(); ++i) {
      const TADOProgObjInfo& r = ref_.ProgObjs.Items(i);
      if (r.Kind == okView && (!live_.ProgObjs.Exists(r.Name) || changedObjects_.Contains(r.Name)))
        ExecSQL(r.GetCreateSQL(), r.Name);
    }
    for (int i = 0; i < ref_.ProgObjs.Count(); ++i) {
      const TADOProgObjInfo& r = ref_.ProgObjs.Items(i);
      // ALTER fits both cases, as a new routine has its stub from above and a changed one was
      // reduced to a stub by RemoveTriggersAndObjects.
      if (r.Kind != okView && (!live_.ProgObjs.Exists(r.Name) || changedObjects_.Contains(r.Name)))
        ExecSQL(r.GetAlterSQL(), r.Name);
    }
  }
  for (int i = 0; i < ref_.Triggers.Count(); ++i) {
    const TADOTriggerInfo& t = ref_.Triggers.Items(i);
    t.Check();
    if (live_.Triggers.Exists(t.Name) && !droppedTriggers_.Contains(t.Name)) continue;
    if (IsSqlite())
      Plan(t.TableName, t.Name, TPlanOperation::Add, TPlanObject::Trigger, t.GetCreateSQL());
    else
      ExecSQL(t.GetCreateSQL(), t.Name);
  }
  // Trigger order is a SQL Server feature.
  if (kind_ != dbMsSql) return;
  for (int i = 0; i < ref_.Triggers.Count(); ++i) {
    const TADOTriggerInfo& t = ref_.Triggers.Items(i);
    // Looks at matching triggers of the whole reference, not just those created in this run, so
    // the order is also repaired on triggers that were left in place.
    if (AnsiUpperCase(t.Name).find("_CHECKGRANT") == std::string::npos) continue;
    TDbRecordSet rows;
    {
      THookPause pause(c_);
      rows = c_.Query(
          "select sys.tables.name TABLE_NAME, sys.triggers.name TRIGGER_NAME, sys.trigger_events.type_desc "
          "EXEC_TYPE from sys.triggers inner join sys.trigger_events   on sys.trigger_events.object_id = "
          "sys.triggers.object_id   inner join sys.tables on sys.tables.object_id = sys.triggers.parent_id where "
          "sys.triggers.name=" +
          QuotedSqlText(t.Name) + " and is_first=0");
    }
    // The query gives one row per event the trigger fires on and is not yet first for. A trigger
    // on INSERT and UPDATE yields two calls; one that is already first yields none.
    for (rows.First(); !rows.Eof(); rows.Next())
      ExecSQL("exec sp_settriggerorder @triggername=" + QuotedSqlText(t.Name) +
              ", @order='First', @stmttype = " + QuotedSqlText(RowText(rows, "EXEC_TYPE")));
  }
}

// 11. Keys dropped on the way that the reference does not replace.
void TSynchronizer::RestoreForeignKeys() {
  for (int i = 0; i < live_.FnKeys.Count(); ++i) {
    const TADOFnKeyInfo& k = live_.FnKeys.Items(i);
    if (!droppedKeys_.Contains(k.Name) || ref_.FnKeys.Exists(k.Name)) continue;
    const bool known = ref_.Tables.Exists(k.PKTable) && ref_.Tables.Exists(k.FKTable);
    // The exact opposite of the removal test in RemoveForeignKeys for a key the reference lacks:
    // what that rejected stays away, and what fell only because an index or column under it had to
    // change comes back.
    if ((known && !o_.DropMissing) || (!known && !o_.DropForeign)) ExecSQL(k.GetCreateSQL(TSqlMode::Statement));
  }
}

// 12. The statement that rebuilds a SQLite table: the reference's table
// with its keys, indexes and foreign keys, and, unless the reference is to
// remove what it does not name, what the live table has beyond it: columns
// (with their rows), indexes, key constraints and foreign keys that the plan
// does not drop. A rebuild thus removes nothing the synchronisation would
// leave in place on a kind that changes tables in place.
std::string TSynchronizer::RecreateSQL(const std::string& tableName) const {
  const TADOTableInfo& r = ref_.Tables.ByName(tableName);
  const TADOTableInfo* l = live_.Tables.Find(tableName);
  const bool keepLive = l != nullptr && !o_.DropMissing;
  // Compares table and index name together, so a drop planned for another table's index of the
  // same name does not count here.
  auto dropped = [&](const std::string& index) {
    for (const auto& [table, name] : sqliteDroppedIndexes_)
      if (SameName(table, tableName) && SameName(name, index)) return true;
    return false;
  };
  // Columns and constraints are gathered apart because SQLite wants all column definitions before
  // the table constraints, while the live table's extra columns are found only after the
  // reference's constraints have been added.
  std::string columns;
  for (int i = 0; i < r.Fields.Count(); ++i) columns += (i > 0 ? ", " : "") + r.Fields.Items(i).GetFieldSQL(kind_);
  std::string tail;
  std::string trailer;
  // Key constraints must stand inside the parentheses, as SQLite can't add them later. Other
  // indexes follow as statements of their own: "CREATE TABLE [T] (columns, keys); CREATE INDEX
  // ...". The tables-and-keys mode leaves those out.
  auto addIndex = [&](const TADOIndexInfo& index) {
    if (index.IsKeyConstraint())
      tail += ", " + index.GetCreateSQL(kind_, TSqlMode::TableClause);
    else if (!o_.TablesAndKeysOnly)
      trailer += "; " + index.GetCreateSQL(kind_, TSqlMode::Statement);
  };
  for (int i = 0; i < r.Indexes.Count(); ++i) addIndex(r.Indexes.Items(i));
  for (int i = 0; i < ref_.FnKeys.Count(); ++i) {
    const TADOFnKeyInfo& key = ref_.FnKeys.Items(i);
    if (SameName(key.FKTable, r.Name)) tail += ", " + key.GetCreateSQL(TSqlMode::TableClause);
  }
  if (keepLive) {
    for (int i = 0; i < l->Fields.Count(); ++i) {
      const TADOFieldInfo& c = l->Fields.Items(i);
      if (!r.Fields.Exists(c.Name)) columns += ", " + c.GetFieldSQL(kind_);
    }
    for (int i = 0; i < l->Indexes.Count(); ++i) {
      const TADOIndexInfo& index = l->Indexes.Items(i);
      if (r.Indexes.Exists(index.Name) || dropped(index.Name) || StartsWithNoCase(index.Name, kOldIndexPrefix))
        continue;
      // A table can have only one primary key, and the reference's is already in the text.
      if (index.IsPrimary && r.HasPrimaryKey()) continue;
      addIndex(index);
    }
    for (int i = 0; i < live_.FnKeys.Count(); ++i) {
      const TADOFnKeyInfo& key = live_.FnKeys.Items(i);
      if (SameName(key.FKTable, r.Name) && !ref_.FnKeys.Exists(key.Name) && !droppedKeys_.Contains(key.Name))
        tail += ", " + key.GetCreateSQL(TSqlMode::TableClause);
    }
  }
  std::string text = "CREATE TABLE ";
  const std::string schema = DefaultSchema(kind_);
  if (!schema.empty()) text += schema + ".";
  return text + "[" + r.Name + "] (" + columns + tail + ")" + trailer;
}

// 13. The version rows.
void TSynchronizer::WriteVersions() {
  live_.UpdateScript.push_back("-- Write version info");
  if (ref_.Versions.empty()) throw EADOStructError("В эталонной структуре нет информации о версиях!?"_w);
  // Decides which row also receives the executable's version; a name given in the options wins
  // over that of the running binary.
  const std::string program = o_.ProgramName.empty() ? RunningProgramName() : o_.ProgramName;
  const std::string exeVersion = applib::GetFileVersionValue(rt_, "FileVersion", "");
  for (const std::string& line : ref_.Versions) {
    const std::size_t eq = line.find('=');
    const std::string name = line.substr(0, eq);
    // "App=12" gives name "App" and version "12". A line without "=" is taken whole as the name,
    // with an empty version.
    const std::string version = eq == std::string::npos ? std::string() : line.substr(eq + 1);
    const bool ours = SameName(name, program);
    // Another program's row keeps its ExeVer on update and gets NULL when inserted, because only
    // the running program's file version is known here.
    std::string statement = sqlCorrectSyntax(
        kind_, "UPDATE [Version] SET [DBVer] = " + QuotedSqlText(version) +
                   (ours ? ", [ExeVer] = " + QuotedSqlText(exeVersion) : std::string()) +
                   " WHERE [Program] = " + QuotedSqlText(name));
    int changed;
    {
      THookPause pause(c_);
      changed = c_.Execute(statement);
      // No row matched, so the program is not in the table yet. The script then shows just the
      // INSERT, since statement is overwritten before it is logged.
      if (changed == 0) {
        statement = sqlCorrectSyntax(kind_, "INSERT INTO [Version] ([Program], [DBVer], [ExeVer]) VALUES (" +
                                                QuotedSqlText(name) + ", " + QuotedSqlText(version) + ", " +
                                                (ours ? QuotedSqlText(exeVersion) : std::string("NULL")) + ")");
        c_.Execute(statement);
      }
    }
    live_.UpdateScript.push_back(statement);
  }
}

}  // namespace

void TADODatabase::AddScript(std::string_view name, std::string_view text) {
  const std::string trimmed = Trim(text);
  // Begin and end marks are added only for a named text of several lines, such as a routine's
  // body; a one-line statement is logged bare, even if it has a name.
  if (!name.empty() && trimmed.find('\r') != std::string::npos) {
    UpdateScript.push_back("-- Begin of [" + std::string(name) + "]");
    UpdateScript.push_back(trimmed);
    UpdateScript.push_back("-- End of [" + std::string(name) + "]");
  } else {
    UpdateScript.push_back(trimmed);
  }
}

// The object this is called on is the live side and is the one whose UpdateScript gets filled. The
// connection text serves only for the first line of that script.
void TADODatabase::Synchronize(TRuntime& rt, TADODatabase& reference, TDbConnection& connection, std::uint8_t kind,
                               const std::string& connectionText, const TSyncOptions& options) {
  TSynchronizer sync(rt, *this, reference, connection, kind, options);
  sync.Run(connectionText);
}

void TADODatabase::Synchronize(TRuntime& rt, TADODatabase& reference, TDbConnection& connection,
                               const TConnectInfo& info, const TSyncOptions& options) {
  Synchronize(rt, reference, connection, info.DBType, info.GetConnectionText(true), options);
}

bool IsReadOnlyDbKind(std::uint8_t kind) { return kind == dbAccess || kind == dbCompact; }

std::string ReadOnlyStructureText(std::uint8_t kind) {
  return "Структура базы данных вида "_w + Q(KindName(kind)) +
         " не обновляется: файлы этого вида здесь открываются только для чтения"_w;
}

void UpdateDBStructure(TRuntime& rt, const std::string& file, const TConnectInfo& info, TDbConnection& connection,
                       std::string_view masks) {
  // With the error code overload, a path that can't be examined counts as no file and gives the
  // same message instead of a filesystem exception.
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error))
    throw EADOStructError("Не могу найти файл "_w + Q(file));
  // Access files are read-only here: nothing is read or changed.
  if (IsReadOnlyDbKind(info.DBType)) throw EADOStructError(ReadOnlyStructureText(info.DBType));
  const std::unique_ptr<TIniFile> ini = OpenStructureFile(file, info.DBType);
  TADODatabase reference;
  // The masks narrow the reference alone, while the live database is loaded without them. Live
  // tables outside the masks therefore look unknown to the reference, and DropForeign is what
  // would remove them.
  reference.LoadFromIni(*ini, masks, TOnlyMatching::Yes);
  TADODatabase live;
  // Must be set before Synchronize, which writes a log only when this name is not empty.
  live.LogFileName = applib::GetDataFolder(rt) + "dbupdate.log";
  live.LoadFromDB(connection, info.DBType, TOnlyMatching::No, {});
  TSyncOptions options;
  // One transaction where the engine's DDL is transactional; SQLite's change
  // plan holds its own.
  options.NoTransaction = info.DBType == dbSqlite;
  live.Synchronize(rt, reference, connection, info, options);
}

}  // namespace ferian::db
