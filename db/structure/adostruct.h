// The structure model of an SQL database: tables with their columns and
// indexes, foreign keys, triggers, program objects (functions, procedures,
// views) and version values, read from a structure file (".dbs", INI form,
// merged with the overlay file of the database kind) and turned into the
// statements that create or remove each item in the dialect of a kind.
//
// Every list finds names without regard to case. Columns, index columns and
// foreign-key column pairs keep their insertion order and are put in order
// by position; the other lists are sorted by name and refuse a second item of
// one name. Items(i) of a list checks the entry and fails with the system's
// message when it is missing or out of order.
//
// Statements quote names with square brackets; the connection's dialect
// rewriter turns them into the quoting of PostgreSQL when they are executed.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <functional>
#include <vector>

#include "db/connect/dbconnection.h"

namespace ferian {
class TIniFile;
class TRuntime;
}

namespace ferian::db {
class TConnectInfo;
}

namespace ferian::db {

// Every failure of the structure model and its statement builders.
class EADOStructError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- the type table ---------------------------------------------------------------

enum : std::uint8_t {
  dtUnknown = 0, dtBit = 1, dtBigInt = 2, dtInt = 3, dtSmallInt = 4, dtTinyInt = 5, dtReal = 6, dtFloat = 7,
  dtMoney = 8, dtSmallMoney = 9, dtDecimal = 10, dtDateTime = 11, dtSmallDateTime = 12, dtChar = 13,
  dtVarChar = 14, dtText = 15, dtNChar = 16, dtNVarChar = 17, dtNText = 18, dtBinary = 19, dtVarBinary = 20,
  dtImage = 21, dtUniqueIdentifier = 22, dtTimestamp = 23, dtSqlVariant = 24
};
inline constexpr int kDataTypeCount = 25;

struct TDataTypeInfo {
  const char* Name;
  const char* SqliteName;
  const char* PgName;  // nullptr: not supported by PostgreSQL
  bool Fixed;
  bool Long;
};
const TDataTypeInfo& DataTypeInfo(std::uint8_t type);

enum class TRaiseIfUnknown : bool { No = false, Yes = true };
// "numeric" gives decimal; otherwise the type of that name (any case), 0 for
// an unknown name or the error "Неизвестный тип данных ""<name>""!".
std::uint8_t DataTypeByName(std::string_view name, TRaiseIfUnknown raise = TRaiseIfUnknown::No);
// The kind's type name with the identity suffix (no size).
std::string GetTypeNameSQL(std::uint8_t kind, std::uint8_t type, bool identity);

// ---- lists ------------------------------------------------------------------------

enum class TOnlyMatching : bool { No = false, Yes = true };

enum class TListOrder { ByPosition, ByName };

// The list of the model: names with their owned items.
template <class T>
class TADOList {
 public:
  using TMissingText = std::string (*)(std::string_view name, int index);

  TADOList(TListOrder order, TMissingText missing, std::string orderError)
      : order_(order), missing_(missing), orderError_(std::move(orderError)) {}
  virtual ~TADOList() = default;
  TADOList(const TADOList&) = delete;
  TADOList& operator=(const TADOList&) = delete;

  int Count() const { return static_cast<int>(entries_.size()); }
  const std::string& Strings(int index) const { return entries_.at(static_cast<std::size_t>(index)).name; }
  // The item of entry index; fails when it has none or (position lists)
  // when its position is not index + 1.
  T& Items(int index) const {
    const Entry& entry = entries_.at(static_cast<std::size_t>(index));
    if (!entry.item) throw EADOStructError(missing_(entry.name, index));
    if constexpr (requires(const T& t) { t.Position; }) {
      if (order_ == TListOrder::ByPosition && entry.item->Position != index + 1) throw EADOStructError(orderError_);
    }
    return *entry.item;
  }
  int IndexOf(std::string_view name) const;
  bool Exists(std::string_view name) const { return IndexOf(name) >= 0; }
  T* Find(std::string_view name) const {
    const int at = IndexOf(name);
    return at < 0 ? nullptr : &Items(at);
  }

  // Adds the item under the name (sorted lists refuse a second one of the
  // name); returns the item (none for an entry without one).
  virtual T* Add(std::string name, std::unique_ptr<T> item);
  void Delete(int index) { entries_.erase(entries_.begin() + index); }
  void Clear() { entries_.clear(); }
  // Position lists: the two entries change places and their items their positions.
  void Exchange(int a, int b);
  // Position lists: entries in ascending position (stable).
  void SortByPosition();

 private:
  struct Entry {
    std::string name;
    std::unique_ptr<T> item;
  };
  TListOrder order_;
  TMissingText missing_;
  std::string orderError_;
  std::vector<Entry> entries_;
};

// A sorted list of names without objects (included columns, dependences,
// pending tables): names compared without case.
enum class TDuplicateName { Ignore, Error };
class TADONameList {
 public:
  explicit TADONameList(TDuplicateName duplicates) : duplicates_(duplicates) {}
  int Count() const { return static_cast<int>(names_.size()); }
  const std::string& operator[](int index) const { return names_.at(static_cast<std::size_t>(index)); }
  bool Contains(std::string_view name) const;
  void Add(std::string name);
  void Clear() { names_.clear(); }
  // The names joined by ";", a name with ";", a quote or a blank quoted with
  // '"' (inner quotes doubled); and the reading of such a text.
  std::string DelimitedText() const;
  void SetDelimitedText(std::string_view text);

 private:
  TDuplicateName duplicates_;
  std::vector<std::string> names_;
};

// ---- items ------------------------------------------------------------------------

enum class TCheckType : bool { No = false, Yes = true };

struct TADOFieldInfo {
  std::string Name;
  std::uint8_t DataType = dtUnknown;
  std::int32_t Length = 0;  // -1: an unlimited ("max") column of SQL Server
  std::int32_t Precision = 0;
  std::int32_t Scale = 0;
  bool Nullable = true;
  bool IsIdentity = false;
  bool HasDefault = false;
  std::string DefaultValue;
  std::string DefaultName;
  std::int32_t Position = -1;
  std::string TableName;
  std::int32_t AdoType = 0;
  bool IsFixed = false;
  bool IsLong = false;
  bool IsRowVersion = false;
  std::int32_t DateTimePrecision = 0;
  std::int32_t ColumnFlags = 0;

  // Sets the type, clears the schema-row values and derives the flags.
  void SetDataType(std::uint8_t type);
  // Fills the column from the current row of a column query: a schema row
  // (it has COLUMN_FLAGS: an ADO type code, as our own readers of PostgreSQL
  // and SQLite give) or a row of the SQL Server catalogue query (a type name).
  // The identity comes from the row's AUTO_INCREMENT.
  void LoadFromRecordset(const TDbRecordSet& row);
  // The type of a schema row from AdoType and the row's flags.
  void AssignAdoType();
  void Check(TCheckType checkType) const;
  // Whether this (live) column holds every value of the reference column.
  bool CanHold(const TADOFieldInfo& reference) const;

  std::string GetTypeSQL(std::uint8_t kind) const;
  std::string GetNullSQL() const { return Nullable ? " NULL" : " NOT NULL"; }
  std::string GetDefaultValue() const;
  std::string GetDefaultSQL(std::uint8_t kind) const;
  std::string GetDefaultClause(std::uint8_t kind) const;
  std::string GetFieldSQL(std::uint8_t kind) const;
};

struct TADOIndexFieldInfo {
  std::string Name;
  std::int32_t Position = -1;
  bool Descending = false;
  void LoadFromRecordset(const TDbRecordSet& row);
  void Check() const;
  bool IsEqual(const TADOIndexFieldInfo& other) const;
  std::string GetFieldSQL() const;
};

class TADOFieldsList : public TADOList<TADOFieldInfo> {
 public:
  TADOFieldsList();
  // The columns of a live table, in position order.
  void LoadFromDB(TDbConnection& connection, std::string_view table, std::uint8_t kind);
};
class TADOIndexFieldsList : public TADOList<TADOIndexFieldInfo> {
 public:
  TADOIndexFieldsList();
};

enum class TSqlMode { Statement = 0, TableClause = 1, NoColumns = 2 };
enum class TStrict : bool { No = false, Yes = true };

struct TADOIndexInfo {
  std::string TableName;
  std::string Name;
  bool IsPrimary = false;
  bool IsUnique = false;
  bool IsConstr = false;
  bool IsCluster = false;
  TADOIndexFieldsList Fields;
  TADONameList Included{TDuplicateName::Error};

  void LoadFromRecordset(const TDbRecordSet& row);
  void Check() const;
  bool IsKeyConstraint() const { return IsPrimary || (IsUnique && IsConstr); }
  bool IsEqual(const TADOIndexInfo& reference, std::uint8_t kind, TStrict strict) const;
  std::string GetStdName() const;
  bool HasStdName() const;
  bool UsesField(std::string_view column) const;
  std::string GetCreateSQL(std::uint8_t kind, TSqlMode mode) const;
  std::string GetDropSQL(std::uint8_t kind) const;
};

class TADOIndexesList : public TADOList<TADOIndexInfo> {
 public:
  TADOIndexesList();
  TADOIndexInfo& ByName(std::string_view name) const;
  void LoadFromDB(TDbConnection& connection, std::string_view table, std::uint8_t kind);
};

struct TADOTableInfo {
  std::string Name;
  TADOFieldsList Fields;
  TADOIndexesList Indexes;

  // The table of the current row of the table list, with its columns and indexes.
  void LoadFromDB(const TDbRecordSet& row, TDbConnection& connection, std::uint8_t kind);
  void Check() const;
  bool HasPrimaryKey() const;
  std::string GetCreateSQL(std::uint8_t kind, std::string_view tail) const;
  std::string GetDropSQL() const;
};

class TADOTablesList : public TADOList<TADOTableInfo> {
 public:
  TADOTablesList();
  TADOTableInfo& ByName(std::string_view name) const;
  void LoadFromDB(TDbConnection& connection, std::uint8_t kind, TOnlyMatching onlyMatching, std::string_view masks);
};

struct TADOFnKeyFieldInfo {
  std::string PKField;
  std::string FKField;
  std::int32_t Position = -1;
  void LoadFromRecordset(const TDbRecordSet& row);
  void Check() const;
  bool IsEqual(const TADOFnKeyFieldInfo& other) const;
  std::string PairName() const { return FKField + "=" + PKField; }
};

class TADOFnKeyFieldsList : public TADOList<TADOFnKeyFieldInfo> {
 public:
  TADOFnKeyFieldsList();
};

struct TADOFnKeyInfo {
  std::string PKTable;
  std::string FKTable;
  std::string Name;
  bool CascUpdate = false;
  bool CascDelete = false;
  TADOFnKeyFieldsList Fields;
  std::string PKName;

  void LoadFromRecordset(const TDbRecordSet& row);
  void Check() const;
  bool IsEqual(const TADOFnKeyInfo& other) const;
  bool HasPKField(std::string_view column) const;
  bool HasFKField(std::string_view column) const;
  bool UsesField(std::string_view table, std::string_view column) const;
  std::string GetCreateSQL(TSqlMode mode) const;
  std::string GetDropSQL() const;
};

class TADOFnKeysList : public TADOList<TADOFnKeyInfo> {
 public:
  TADOFnKeysList();
  // Keys of a live database; with a table filter only keys between its tables.
  void LoadFromDB(TDbConnection& connection, std::uint8_t kind, const TADOTablesList* tables);
};

struct TADOTriggerInfo {
  std::string Name;
  std::string TableName;
  std::string Text;
  bool Encrypted = false;

  void Check() const;
  bool IsEqual(const TADOTriggerInfo& other) const;
  std::string GetCreateSQL() const;
  std::string GetDropSQL(std::uint8_t kind) const;
};

class TADOTriggersList : public TADOList<TADOTriggerInfo> {
 public:
  TADOTriggersList();
  void LoadFromDB(TDbConnection& connection, std::uint8_t kind, const TADOTablesList* tables);
};

enum : std::uint8_t { okUnknown = 0, okFunction = 1, okProcedure = 2, okView = 3 };
// "function", "procedure", "view"; empty for another kind.
std::string_view ProgObjKindWord(std::uint8_t kind);
// The kind of a word (any case); 0 for another word.
std::uint8_t ProgObjKindByWord(std::string_view word);

class TADOProgObjsList;

struct TADOProgObjInfo {
  TADONameList Dependences{TDuplicateName::Ignore};
  std::uint8_t Kind = okUnknown;
  std::string BodyQuote;
  std::string Language;
  std::string ReturnType;
  std::string Text;
  const TADOProgObjsList* Owner = nullptr;
  std::string Name;
  bool Encrypted = false;

  void Check() const;
  // Reads "create <kind word> <text>": the kind, the text, the body quote,
  // the language and the return type.
  void SetText(std::string_view text);
  bool IsEqual(const TADOProgObjInfo* other) const;
  bool DependsOnPending() const;
  // SQL Server: the objects this one uses.
  void LoadDependences(TDbConnection& connection, std::uint8_t kind);

  std::uint8_t DBKind() const;
  std::string GetSchemaPrefix() const;
  std::string GetCreateSQL() const;
  std::string GetAlterSQL() const;
  std::string GetStubCreateSQL() const;
  std::string GetStubAlterSQL() const;
  std::string GetDropSQL() const;
  std::string GetCompareText() const;

 private:
  void CheckCanStub() const;
  std::string MakeStub(const std::string& full) const;
};

class TADOProgObjsList : public TADOList<TADOProgObjInfo> {
 public:
  TADOProgObjsList();
  TADOProgObjInfo* Add(std::string name, std::unique_ptr<TADOProgObjInfo> item) override;
  void AddPending(std::string_view table);
  void LoadFromDB(TDbConnection& connection, std::uint8_t kind);

  std::uint8_t DBKind = 0;
  TADONameList Pending{TDuplicateName::Error};
};

// ---- the database -----------------------------------------------------------------

// What a synchronisation does beyond adding what is missing.
struct TSyncOptions {
  // Remove live tables, keys and triggers of tables the reference does not know.
  bool DropForeign = false;
  // Execute without a transaction.
  bool NoTransaction = false;
  // Remove live columns, indexes, keys, triggers and program objects that the
  // reference does not name, for tables it knows.
  bool DropMissing = false;
  // Called for each created table and added column (name, isColumn).
  std::function<void(const std::string& name, bool isColumn)> OnObjectAdded;
  // Only tables, columns, primary keys and clustered indexes.
  bool TablesAndKeysOnly = false;
  // The running program's name without extension (whose version row also
  // gets ExeVer); empty: the name of this process's executable.
  std::string ProgramName;
};

class TADODatabase {
 public:
  std::vector<std::string> UpdateScript;
  bool StructureLoaded = false;
  std::string LogFileName;
  TADOTablesList Tables;
  TADOFnKeysList FnKeys;
  TADOTriggersList Triggers;
  TADOProgObjsList ProgObjs;
  std::vector<std::string> Versions;

  // Reads the whole structure from the (merged) structure file.
  void LoadFromIni(const TIniFile& ini, std::string_view masks, TOnlyMatching onlyMatching);
  std::string GetTableCreateSQL(std::string_view tableName, std::uint8_t kind, bool noIndexes) const;

  // Reads the structure of a live database of the kind.
  void LoadFromDB(TDbConnection& connection, std::uint8_t kind, TOnlyMatching onlyMatching, std::string_view masks);

  // Brings the live database (this structure, read from it) in line with the
  // reference; every statement is recorded in UpdateScript, which is written
  // to LogFileName at the end. The kind and the log line come from info.
  void Synchronize(TRuntime& rt, TADODatabase& reference, TDbConnection& connection, const TConnectInfo& info,
                   const TSyncOptions& options);
  // The kind and the description line given directly (Synchronize above
  // takes them from the connection description).
  void Synchronize(TRuntime& rt, TADODatabase& reference, TDbConnection& connection, std::uint8_t kind,
                   const std::string& connectionText, const TSyncOptions& options);
  // Adds the statement to UpdateScript (framed by "-- Begin of"/"-- End of"
  // lines when named and of several lines).
  void AddScript(std::string_view name, std::string_view text);
};

// Database kinds whose files are opened read-only here (Access, Compact):
// their structure is never updated.
bool IsReadOnlyDbKind(std::uint8_t kind);
// "Структура базы данных вида "..." не обновляется: ..." for such a kind.
std::string ReadOnlyStructureText(std::uint8_t kind);

// Brings the tables of the structure file matching the masks into the live
// database: nothing is removed, no transaction (on SQLite the change plan
// holds its own), no callback. Access databases are refused before anything
// is read.
void UpdateDBStructure(TRuntime& rt, const std::string& file, const TConnectInfo& info, TDbConnection& connection,
                       std::string_view masks);

// ---- catalogue queries --------------------------------------------------------------

std::string MsSqlColumnsQuery(std::string_view table);
std::string MsSqlIndexesQuery(std::string_view table);
std::string PgIndexesQuery(std::string_view table);
std::string FnKeysQuery(std::uint8_t kind);
std::string TriggersQuery(std::uint8_t kind);
std::string ProgObjsQuery(std::uint8_t kind);
std::string MsSqlDependencesQuery(std::string_view name);
// The create text of a PostgreSQL routine from the current row of its
// pg_proc query; typeName gives the name of a type identifier.
std::string ComposePgFunction(const TDbRecordSet& row, std::string_view language,
                              const std::function<std::string(std::string_view oid)>& typeName);

// ---- the structure file -----------------------------------------------------------

// When set, the structure file; otherwise the program's file with ".dbs".
extern std::string MainDbsFile;
// The structure file; fails when it does not exist.
std::string GetMainDbsFile(std::string_view programFile);
// The overlay of a kind: "<path without extension>_<kind name><extension>".
std::string OverlayFileName(std::string_view path, std::uint8_t kind);
// The structure file with the kind's overlay merged in, in memory (neither
// file is written).
std::unique_ptr<TIniFile> OpenStructureFile(const std::string& path, std::uint8_t kind);

// ---- template bodies ----------------------------------------------------------------

// The comma-separated masks, each trimmed; none for an empty text.
std::vector<std::string> SplitTableMasks(std::string_view masks);
// Whether a table is read: (it matches a mask) equals onlyMatching.
bool TableSelected(std::string_view table, const std::vector<std::string>& masks, TOnlyMatching onlyMatching);

int CompareNames(std::string_view a, std::string_view b);
bool SameName(std::string_view a, std::string_view b);

template <class T>
int TADOList<T>::IndexOf(std::string_view name) const {
  if (order_ == TListOrder::ByName) {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                                     [](const Entry& e, std::string_view key) { return CompareNames(e.name, key) < 0; });
    return it != entries_.end() && SameName(it->name, name) ? static_cast<int>(it - entries_.begin()) : -1;
  }
  for (std::size_t i = 0; i < entries_.size(); ++i)
    if (SameName(entries_[i].name, name)) return static_cast<int>(i);
  return -1;
}

template <class T>
T* TADOList<T>::Add(std::string name, std::unique_ptr<T> item) {
  auto at = entries_.end();
  if (order_ == TListOrder::ByName) {
    at = std::lower_bound(entries_.begin(), entries_.end(), name,
                          [](const Entry& e, std::string_view key) { return CompareNames(e.name, key) < 0; });
    if (at != entries_.end() && SameName(at->name, name))
      throw EADOStructError("String list does not allow duplicates");
  }
  T* added = item.get();
  entries_.insert(at, Entry{std::move(name), std::move(item)});
  return added;
}

template <class T>
void TADOList<T>::Exchange(int a, int b) {
  auto& ea = entries_.at(static_cast<std::size_t>(a));
  auto& eb = entries_.at(static_cast<std::size_t>(b));
  std::swap(ea, eb);
  if constexpr (requires(T & t) { t.Position; }) {
    if (order_ == TListOrder::ByPosition && ea.item && eb.item) std::swap(ea.item->Position, eb.item->Position);
  }
}

template <class T>
void TADOList<T>::SortByPosition() {
  if constexpr (requires(T & t) { t.Position; }) {
    std::stable_sort(entries_.begin(), entries_.end(), [](const Entry& x, const Entry& y) {
      const int px = x.item ? x.item->Position : 0;
      const int py = y.item ? y.item->Position : 0;
      return px < py;
    });
  }
}

}  // namespace ferian::db
