// The data objects that scripts reach: databases (a session of their own
// on a connection of the run), data sets over the in-memory data set of the
// grids (queries over the SQL layer, tables over a DBF reference, a table of
// the document under check or an SQL table), their fields (a class per data
// type), data sources that link data sets to controls and to detail tables,
// query parameters, update statements and batch moves.
//
// Every SQL text goes through the dialect rewriter; ":name" parameters and
// every value the objects write are bound as typed values, never spliced
// into the text; a table name is put into a statement only when it passes
// IsSafeSqlName.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/grid/vorndataset.h"
#include "script/engine/component.h"
#include "script/engine/variant.h"

namespace ferian {
class TRuntime;
class TDBFFile;
}

namespace ferian::db {
class TConnectInfo;
class TDbConnection;
class TSqlStatement;
}  // namespace ferian::db

namespace ferian::script::bindings {

class TStringList;
class TScriptDataSet;
class TScriptDataSource;
class TScriptParams;

// The data types of fields and parameters (the ft constants; 25 for 64-bit
// integers, which have no constant).
enum TFieldDataType : std::uint8_t {
  ftUnknown = 0, ftString = 1, ftSmallint = 2, ftInteger = 3, ftWord = 4, ftBoolean = 5, ftFloat = 6,
  ftCurrency = 7, ftBCD = 8, ftDate = 9, ftTime = 10, ftDateTime = 11, ftBytes = 12, ftVarBytes = 13,
  ftAutoInc = 14, ftBlob = 15, ftMemo = 16, ftGraphic = 17, ftFmtMemo = 18, ftParadoxOle = 19,
  ftDBaseOle = 20, ftTypedBinary = 21, ftLargeint = 25,
};
// The states of a data set (the STATE ordinals).
enum TDataSetState : std::uint8_t { dsInactive = 0, dsBrowse = 1, dsEdit = 2, dsInsert = 3, dsSetKey = 4 };
// The update kinds (the uk constants).
enum TUpdateKind : std::uint8_t { ukModify = 0, ukInsert = 1, ukDelete = 2 };

// The field class of a data type ("TStringField", ...).
const char* FieldClassName(std::uint8_t dataType);
// The data type of a column of the SQL layer (its ADO type code).
std::uint8_t DataTypeOfAdo(int adoType);

struct TScriptFieldDef {
  std::string Name;
  std::uint8_t DataType = ftString;
  int Size = 0;
};

// A field of a data set: a view of one column of the current record.
class TScriptField : public TComponent {
 public:
  TScriptField(TScriptEngine& engine, const TClassInfo& cls, TScriptDataSet& dataSet, int index,
               const TScriptFieldDef& def);
  TScriptDataSet& DataSet() const { return *dataSet_; }
  int Index() const { return index_; }

  std::uint8_t DataType = ftString;
  int Size = 0;
  std::string FieldName;
  std::string DisplayLabel, EditMask, LookupKeyFields, LookupResultField, KeyFields;
  bool Calculated = false, Lookup = false, ReadOnly = false, Required = false, Visible = true;
  int DisplayWidth = 0;
  TScriptDataSet* LookupDataSet = nullptr;

  bool IsNull() const { return Text().empty(); }
  // The stored text of the current record (or of the key being entered).
  std::string Text() const;
  // The typed value: Null for an empty text; integers, reals, currency,
  // dates and Booleans as their own kinds, other values as text.
  Variant Value() const;
  // The value before the record was edited (the current one otherwise).
  Variant OldValue() const;
  // Writes the value in the field's own form; the data set must be editing
  // (or entering a key). A text that means no value of the type is a run error.
  void SetValue(const Variant& value);
  void SetText(std::string_view text);
  void Clear() { SetText({}); }
  std::string DisplayName() const { return DisplayLabel.empty() ? FieldName : DisplayLabel; }
  int DataSize() const;
  bool CanModify() const;

 private:
  TScriptDataSet* dataSet_;
  int index_;
};

// The text in which a data set keeps a value of the type ("" for Null and Empty).
std::string FieldTextOfValue(std::uint8_t dataType, const Variant& value);
// The typed value of a stored text.
Variant FieldValueOfText(std::uint8_t dataType, const std::string& text);

// A data source: links a data set with the controls that show it and with
// the tables that follow it as their master.
class TScriptDataSource : public TComponent {
 public:
  TScriptDataSource(TScriptEngine& engine, const TClassInfo& cls) : TComponent(engine, cls) {}
  ~TScriptDataSource() override;
  TScriptDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TScriptDataSet* dataSet);
  bool AutoEdit = true;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // Puts the data set into edit mode when AutoEdit allows it.
  void Edit();
  bool IsLinkedTo(const TScriptDataSet* dataSet) const;

  // Who follows the data set: called after it moved, changed state or
  // changed a value (unless its controls are disabled). The key lets the
  // follower go again.
  void AddLink(const void* key, std::function<void()> changed);
  void RemoveLink(const void* key);
  void DataChanged();
  // The state the source gives its followers: its data set's while it has
  // one and is enabled, else dsInactive. A change fires OnStateChange.
  std::uint8_t State() const { return state_; }
  void UpdateState();
  // The data set is about to post: OnUpdateData, for the followers to put
  // their pending values into the record.
  void UpdateData();
  // Lets go of the data set as it or this source goes: the followers hear
  // of it, no handler runs.
  void LetGo();
  void Notification(TComponent& removed) override;
  bool SetPublishedValue(std::string_view name, const Variant& value) override;
  void Loaded() override;

 private:
  std::string dataSetName_;  // of a form file, until it is loaded
  TScriptDataSet* dataSet_ = nullptr;
  std::uint8_t state_ = dsInactive;
  bool enabled_ = true;
  std::vector<std::pair<const void*, std::function<void()>>> links_;
};

// A database: one of the run's SQL connections by name, opened as a
// session of its own.
class TScriptDatabase : public TComponent {
 public:
  TScriptDatabase(TScriptEngine& engine, const TClassInfo& cls);
  ~TScriptDatabase() override;
  std::string DatabaseName, AliasName, DriverName, SessionName;
  bool Temporary = false, KeepConnection = true, LoginPrompt = true;
  TStringList& Params() const { return *params_; }

  // The run's connection description of the name: empty or the declaration
  // database's name the declaration database, otherwise the registers and
  // the price database by their names. None when there is no such database.
  static db::TConnectInfo* ConnectInfoOfName(TRuntime& rt, std::string_view name);

  bool Connected() const;
  // Opens the session; a database that is not there, a failed login and a
  // cancelled login window are run errors.
  void Open();
  void Close();
  void SetConnected(bool connected) { connected ? Open() : Close(); }
  // The open session (opened on first use).
  db::TDbConnection& Session();
  std::uint8_t Kind() const { return kind_; }

  void StartTransaction();
  void Commit();
  void Rollback();
  bool InTransaction() const { return inTransaction_; }
  // The data sets that use the database.
  std::vector<TScriptDataSet*> DataSets;
  void CloseDataSets();

 private:
  std::unique_ptr<TStringList> params_;
  std::unique_ptr<db::TDbConnection> connection_;
  std::uint8_t kind_ = 0;
  bool inTransaction_ = false;
};

// A query parameter.
class TScriptParam {
 public:
  TScriptParam(TScriptEngine& engine, TScriptParams* owner);
  ~TScriptParam();
  TScriptParam(const TScriptParam&) = delete;
  TScriptParam& operator=(const TScriptParam&) = delete;
  const TClassInfo& Class() const;
  Variant AsVariant();

  std::string Name;
  std::uint8_t DataType = ftUnknown;
  std::uint8_t ParamType = 1;  // ptInput
  bool Bound = false;
  const Variant& Value() const { return value_; }
  // Takes the value; an unknown data type becomes the value's.
  void SetValue(const Variant& value);
  // Takes the value as the data type (ftString, ftInteger, ...).
  void SetTyped(std::uint8_t dataType, const Variant& value);
  bool IsNull() const { return value_.IsNull() || value_.IsEmpty(); }
  void Clear() { value_ = Variant::Null(); }
  void Assign(const TScriptParam& other);
  int DataSize() const;
  TScriptParams* Owner() const { return owner_; }
  void SetOwner(TScriptParams* owner) { owner_ = owner; }

 private:
  TScriptEngine& engine_;
  TScriptParams* owner_;
  Variant value_;
};

// The parameters of a query (or a collection a script made).
class TScriptParams {
 public:
  explicit TScriptParams(TScriptEngine& engine) : engine_(engine) {}
  ~TScriptParams();
  TScriptParams(const TScriptParams&) = delete;
  TScriptParams& operator=(const TScriptParams&) = delete;
  const TClassInfo& Class() const;
  Variant AsVariant();
  TScriptEngine& Engine() const { return engine_; }

  int Count() const { return static_cast<int>(items_.size()); }
  // An index outside the list is a run error.
  TScriptParam& Item(int index) const;
  TScriptParam* Find(std::string_view name) const;
  // The parameter of the name, else the run error "Parameter 'X' not found".
  TScriptParam& ParamByName(std::string_view name) const;
  TScriptParam& CreateParam(std::uint8_t dataType, std::string name, std::uint8_t paramType);
  void AddParam(std::unique_ptr<TScriptParam> param);
  std::unique_ptr<TScriptParam> RemoveParam(TScriptParam& param);
  void Clear() { items_.clear(); }
  // The names and values of the other collection.
  void Assign(const TScriptParams& other);
  // The values of the other collection's parameters of the same names.
  void AssignValues(const TScriptParams& other);
  bool IsEqual(const TScriptParams& other) const;
  // Parameters named in the text (":name", outside quotes, brackets and
  // comments, "::" being no parameter), each once, in order; the values of
  // names that stay are kept.
  void ParseSql(std::string_view sql);

 private:
  TScriptEngine& engine_;
  std::vector<std::unique_ptr<TScriptParam>> items_;
};

// The pieces of an SQL text with ":name" parameters: the text between them
// and the names, in order (a name may come more than once).
struct TParamSqlPieces {
  std::vector<std::string> Texts;  // one more than Names
  std::vector<std::string> Names;
};
TParamSqlPieces SplitParamSql(std::string_view sql);
// The statement of the text with each parameter bound as a typed value of
// the collection (a name the collection lacks is a run error).
db::TSqlStatement BindParamSql(std::uint8_t kind, std::string_view sql, const TScriptParams& params);

// The record source of a script data set: rows filled by the data set.
class TScriptRecordSet;

// The data set part shared by queries and tables.
class TScriptDataSet : public TComponent {
 public:
  TScriptDataSet(TScriptEngine& engine, const TClassInfo& cls);
  ~TScriptDataSet() override;
  db::TVornDataset& Data() { return data_; }
  const db::TVornDataset& Data() const { return data_; }

  bool Active() const { return data_.Active(); }
  void SetActive(bool active) { active ? Open() : Close(); }
  void Open();
  void Close();
  void First();
  void Last();
  void Next();
  void Prior();
  // Moves by distance records; the distance moved.
  int MoveBy(int distance);
  bool Eof() const { return data_.Eof(); }
  bool Bof() const { return data_.Bof(); }
  int RecordCount() const { return data_.RecordCount(); }
  // The stored text of a field of record recNo (1..RecordCount), without
  // moving to it: what a grid shows of the rows it fetches.
  std::string RecordText(int recNo, int field) const;
  // The number of the current record (0 for none).
  int RecNo() const { return data_.RecNo(); }
  std::uint8_t State() const;
  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  void Refresh();
  void CheckBrowseMode();
  void ClearFields();
  // A record with the values in field order (Null and Empty leave a field empty).
  void AppendRecord(const std::vector<Variant>& values);
  void InsertRecord(const std::vector<Variant>& values);

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  TScriptField& Field(int index) const { return *fields_.at(static_cast<std::size_t>(index)); }
  TScriptField* FindField(std::string_view name) const;
  // The field, else the run error "Field 'X' not found".
  TScriptField& FieldByName(std::string_view name) const;
  std::vector<std::string> FieldNames() const;

  // Key fields separated by ";" and one value (one field) or an array of
  // values; compares values exactly. Moves there when found.
  bool Locate(std::string_view keyFields, const Variant& keyValues);
  // The result fields' value (an array for several) of the first record
  // with the key; Null when none. The current record stays.
  Variant Lookup(std::string_view keyFields, const Variant& keyValues, std::string_view resultFields);
  bool Found = false;
  bool FindFirst();
  bool FindLast();
  bool FindNext();
  bool FindPrior();

  // The filter in the formula language ([Field]='x' and [N]>2); set while
  // filtered, it is compiled at once (an error is a run error).
  const std::string& Filter() const { return filter_; }
  void SetFilter(std::string filter);
  bool Filtered() const { return filtered_; }
  void SetFiltered(bool filtered);

  std::string Bookmark() const;
  void SetBookmark(std::string_view bookmark);
  bool Modified() const;
  bool CanModify() const { return !ReadOnlyData(); }

  void DisableControls() { ++disabled_; }
  void EnableControls();
  bool ControlsDisabled() const { return disabled_ > 0; }

  // Cached updates: posts and deletes are kept for ApplyUpdates, which
  // sends them through the update object.
  bool CachedUpdates = false;
  bool UpdatesPending() const { return !pending_.empty(); }
  void ApplyUpdates();
  void CommitUpdates() { pending_.clear(); }
  void CancelUpdates();
  void RevertRecord();
  TComponent* UpdateObject = nullptr;  // a TScriptUpdateSql

  // The data sources that show the data set.
  std::vector<TScriptDataSource*> Sources;
  // Tells the data sources that the data set moved or changed.
  void DataChanged();
  // The values of the current record before its edit (the record's own
  // values outside edit mode).
  std::vector<std::string> OldTexts() const;
  // Tells the data sources when the state differs from the one they last heard.
  void NoteState();
  // The sources' followers put their values into the record (UPDATERECORD,
  // and every post).
  void UpdateRecord();

  // The database the data set reads through (none for DBF tables).
  virtual TScriptDatabase* Database() { return nullptr; }
  void Notification(TComponent& removed) override;
  bool SetPublishedValue(std::string_view name, const Variant& value) override;
  void Loaded() override;

 protected:
  // A component of the form by its name (a form file's reference).
  TComponent* FormComponent(const std::string& name) const;
  std::string updateObjectName_;
  bool loadActive_ = false;
  // Fills the definitions and rows of the data set as it opens or refreshes.
  virtual void ReadRows(std::vector<TScriptFieldDef>& defs, std::vector<std::vector<std::string>>& rows) = 0;
  // After the rows are read: a table puts them in its index order.
  virtual void RowsRead() {}
  // Whether a record belongs to the data set beyond the filter (ranges, master).
  virtual bool RowInScope(int) { return true; }
  virtual bool ReadOnlyData() const { return false; }
  virtual bool ScopeActive() const { return false; }
  // Takes what the scope compares against (the master's key) before a pass.
  virtual void PrepareScope() {}
  // Writes a posted or deleted record through to its table (tables of an
  // SQL database); nothing for others.
  virtual void WriteThrough(std::uint8_t kind, const std::vector<std::string>& oldTexts) {}
  // Whether the record passes the scope and the filter.
  bool Accepts(int recNo);
  // Closes as the data set goes: the sources let go first, no event runs.
  void CloseQuietly();
  // Filtering follows the filter, the range and the master again.
  void UpdateScope();
  TScriptRecordSet& Rows();
  // The typed key of a text as the field's type orders it.
  static int CompareTexts(std::uint8_t dataType, const std::string& a, const std::string& b);
  std::vector<TScriptFieldDef> defs_;

 private:
  friend class TScriptField;
  bool FormulaAccepts();
  void CompileFilter();
  std::vector<std::string> ValuesOfKey(const Variant& keyValues, int count) const;
  void PutRecord(const std::vector<Variant>& values);
  // Reads the rows and fields and opens the in-memory data set.
  void OpenRows();
  // Runs the handler of one of the data set's events (BeforeOpen, ...), the
  // data set as its sender; none while the data set opens or its handler's
  // script is running.
  void FireDataSetEvent(const char* event);

  db::TVornDataset data_;
  std::uint8_t heardState_ = dsInactive;  // the state the sources last heard
  int quiet_ = 0;                         // inner moves of Open: no events
  std::vector<std::unique_ptr<TScriptField>> fields_;
  std::string filter_;
  bool filtered_ = false;
  std::unique_ptr<db::TCalcFormula> formula_;
  int disabled_ = 0;
  int filterRecord_ = 0;  // the record the filter looks at (0: the current one)
  std::vector<std::string> editOld_;
  struct TPending {
    std::uint8_t Kind = ukModify;
    std::vector<std::string> Old;
    std::optional<int> Bookmark;
  };
  std::vector<TPending> pending_;
  bool inserting_ = false;
};

// An SQL query.
class TScriptQuery : public TScriptDataSet {
 public:
  TScriptQuery(TScriptEngine& engine, const TClassInfo& cls);
  ~TScriptQuery() override;
  std::string DatabaseName;
  TStringList& Sql() const { return *sql_; }
  std::string SqlText() const;
  TScriptParams& Params();
  bool ParamCheck = true, RequestLive = false, Prepared = false, Constrained = false, UniDirectional = false;
  std::uint8_t UpdateMode = 0;
  TScriptDataSource* DataSource = nullptr;  // parameters of the same names come from its data set
  int RowsAffected = -1;
  // Runs the text (no rows); values bound.
  void ExecSql();
  TScriptDatabase* Database() override;
  void Notification(TComponent& removed) override;
  bool SetPublishedValue(std::string_view name, const Variant& value) override;
  void Loaded() override;

 protected:
  void ReadRows(std::vector<TScriptFieldDef>& defs, std::vector<std::vector<std::string>>& rows) override;

 private:
  std::string dataSourceName_;
  std::unique_ptr<TStringList> sql_;
  std::unique_ptr<TScriptParams> params_;
  std::unique_ptr<TScriptDatabase> implicit_;
};

// A table: a DBF reference or a table of the document under check by name
// (without a database), or an SQL table of the database.
class TScriptTable : public TScriptDataSet {
 public:
  TScriptTable(TScriptEngine& engine, const TClassInfo& cls);
  ~TScriptTable() override;
  std::string DatabaseName, TableName, IndexName;
  bool ReadOnly = false, KeyExclusive = false;
  std::uint8_t UpdateMode = 0;
  const std::string& IndexFieldNames() const { return indexFields_; }
  void SetIndexFieldNames(std::string names);
  int KeyFieldCount = 0;  // 0: every index field
  TScriptDataSource* MasterSource() const { return master_; }
  void SetMasterSource(TScriptDataSource* source);
  const std::string& MasterFields() const { return masterFields_; }
  void SetMasterFields(std::string fields);

  // Key searches in the index order (values in index-field order).
  bool FindKey(const std::vector<Variant>& values);
  void FindNearest(const std::vector<Variant>& values);
  void SetRange(const std::vector<Variant>& start, const std::vector<Variant>& end);
  void ApplyRange();
  void CancelRange();
  // The key buffer that field assignments fill in key mode.
  void SetKey();
  void EditKey();
  void SetRangeStart();
  void SetRangeEnd();
  void EditRangeStart();
  void EditRangeEnd();
  bool GotoKey();
  void GotoNearest();
  bool InKeyMode() const { return keyMode_ != TKeyMode::None; }
  void GotoCurrent(TScriptTable& other);
  // The names of the table's indexes: an SQL table's from its database;
  // none for a DBF reference.
  std::vector<std::string> IndexNames();
  TScriptDatabase* Database() override;
  // Moves the source's records in the mode (the bat constants; updates and
  // deletes find their record by the index); the count moved. Fields match
  // by position, or as the mappings say ("dest=source" or one name for
  // both; a field no mapping names takes nothing).
  int BatchMove(TScriptDataSet& source, std::uint8_t mode, const std::vector<std::string>& mappings = {});
  void Notification(TComponent& removed) override;
  bool SetPublishedValue(std::string_view name, const Variant& value) override;
  void Loaded() override;

 protected:
  void ReadRows(std::vector<TScriptFieldDef>& defs, std::vector<std::vector<std::string>>& rows) override;
  void RowsRead() override;
  bool RowInScope(int recNo) override;
  bool ReadOnlyData() const override { return ReadOnly; }
  bool ScopeActive() const override;
  void PrepareScope() override;
  void WriteThrough(std::uint8_t kind, const std::vector<std::string>& oldTexts) override;

 private:
  friend class TScriptField;
  enum class TKeyMode { None, Key, RangeStart, RangeEnd };
  std::vector<int> IndexFields() const;
  std::vector<std::string> KeyTexts(const std::vector<Variant>& values) const;
  int CompareKey(int recNo, const std::vector<std::string>& key, std::size_t count) const;
  // The first record (in index order) not below the key; count + 1 when none.
  int LowerBound(const std::vector<std::string>& key) const;
  void MasterChanged();
  std::string& KeyBufferText(int field);
  void CheckSqlName() const;
  // The DBF reference the table reads (a run error when there is none).
  TDBFFile& DbfTable() const;
  // The texts of the reference's current record, numbers as data sets give them.
  static std::vector<std::string> DbfRowTexts(TDBFFile& table, const std::vector<TScriptFieldDef>& defs);
  // Writes a posted or deleted record into the reference's file (a new file
  // renamed over the old one); the file's record is the one with the old values.
  void WriteDbf(std::uint8_t kind, const std::vector<std::string>& oldTexts);

  std::string indexFields_;
  std::string masterFields_;
  TScriptDataSource* master_ = nullptr;
  TKeyMode keyMode_ = TKeyMode::None;
  std::vector<std::string> key_, rangeStart_, rangeEnd_;
  bool rangeActive_ = false;
  std::vector<std::string> appliedStart_, appliedEnd_;
  std::string masterSourceName_;
  std::vector<int> masterDetail_;          // the detail fields the master's key compares with
  std::vector<std::string> masterKey_;
  bool masterBound_ = false;
  std::unique_ptr<TScriptDatabase> implicit_;
};

// A stored procedure of an SQL database, read as a data set when it opens:
// on PostgreSQL a function (its rows), on SQL Server the procedure's result;
// a database kind without stored procedures (SQLite, Access) is a run error,
// as is a name that does not pass IsSafeSqlName.
class TScriptStoredProc : public TScriptDataSet {
 public:
  TScriptStoredProc(TScriptEngine& engine, const TClassInfo& cls) : TScriptDataSet(engine, cls) {}
  ~TScriptStoredProc() override;
  std::string DatabaseName, StoredProcName;
  TScriptDatabase* Database() override;
  bool SetPublishedValue(std::string_view name, const Variant& value) override;

 protected:
  void ReadRows(std::vector<TScriptFieldDef>& defs, std::vector<std::vector<std::string>>& rows) override;
  bool ReadOnlyData() const override { return true; }

 private:
  std::unique_ptr<TScriptDatabase> implicit_;
};

// The statements that apply a cached update of a data set.
class TScriptUpdateSql : public TComponent {
 public:
  TScriptUpdateSql(TScriptEngine& engine, const TClassInfo& cls);
  ~TScriptUpdateSql() override;
  TScriptDataSet* DataSet = nullptr;
  // The statements 0 (modify), 1 (insert) and 2 (delete).
  TStringList& Sql(std::uint8_t kind) const { return *sql_[kind > 2 ? 0 : kind]; }
  // The parameters of the statement from the data set's current record:
  // ":name" its value, ":OLD_name" its value before the edit.
  void SetParams(std::uint8_t kind);
  void ExecSql(std::uint8_t kind);
  void Apply(std::uint8_t kind) {
    SetParams(kind);
    ExecSql(kind);
  }
  // Apply for a record whose old values are given.
  void ApplyWith(std::uint8_t kind, const std::vector<std::string>& oldTexts);
  void Notification(TComponent& removed) override;

 private:
  std::unique_ptr<TStringList> sql_[3];
  std::unique_ptr<TScriptParams> params_[3];
};

// Copies the records of one data set to another.
class TScriptBatchMove : public TComponent {
 public:
  TScriptBatchMove(TScriptEngine& engine, const TClassInfo& cls);
  ~TScriptBatchMove() override;
  bool AbortOnKeyViol = true, AbortOnProblem = true, Transliterate = true;
  int CommitCount = 0, RecordCount = 0;
  std::string ChangedTableName, KeyViolTableName, ProblemTableName;
  TScriptDataSet* Source = nullptr;
  TScriptTable* Destination = nullptr;
  TStringList& Mappings() const { return *mappings_; }
  std::uint8_t Mode = 0;
  int ChangedCount = 0, KeyViolCount = 0, MovedCount = 0, ProblemCount = 0;
  void Execute();
  void Notification(TComponent& removed) override;

 private:
  std::unique_ptr<TStringList> mappings_;
};

}  // namespace ferian::script::bindings
