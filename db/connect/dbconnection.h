// A connection to an SQL database, in place of the ADO connection the checks
// were written for: open and close, statements with bound parameters,
// queries into a record set, transactions, time-outs and a hook that sees
// every statement before it runs. Four engines serve it: libsqlite3 (kind
// 4), libpq (kind 5), unixODBC (kind 1 through FreeTDS, and any ODBC driver
// named by a description) and libmdb (kind 2, read-only).
//
// Texts cross this edge in Windows-1251 (the libraries' text) and go to the
// servers in UTF-8; values come back by the one rule of db/connect/dbvalues.h.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ferian::db {

// A database failure: the driver's or server's message (Windows-1251).
class EDbError : public std::runtime_error {
 public:
  EDbError(const std::string& message, bool authFailed = false)
      : std::runtime_error(message), AuthFailed(authFailed) {}
  // The server refused the login (DB_SEC_E_AUTH_FAILED).
  bool AuthFailed;
};

// The engines.
// Access: the file read through libmdb into an in-memory SQLite copy
// (db/connect/access_engine.cpp), read-only.
enum class TDbEngine { SQLite, PostgreSQL, Odbc, Access };

// What an engine needs to open a connection, as keyword/value pairs taken
// from a description's fields, never parsed out of a connection text.
struct TDbOpenParams {
  TDbEngine Engine = TDbEngine::SQLite;
  // SQLite and Access: the database file; SQLite creates it when missing
  // only with CreateFile.
  std::string File;
  bool CreateFile = false;
  // PostgreSQL: host (a name, an address or a socket folder), port, database.
  std::string Host;
  std::string Port;
  std::string Database;
  std::string User;
  std::string Password;
  std::string SslMode;          // "prefer", "verify-full", ...
  std::string ApplicationName;
  std::string Options;          // libpq "options"
  // ODBC: the driver's name (or a path to its library) and its keywords;
  // Server/Database/User/Password above fill SERVER, DATABASE, UID, PWD.
  std::string OdbcDriver;
  std::vector<std::pair<std::string, std::string>> OdbcExtra;
  bool TrustedLogin = false;    // ODBC: the operating system's login (Kerberos)
  int ConnectTimeout = 15;      // seconds; 0 = none
};

// A parameter value (Windows-1251 text); none is NULL.
using TDbParam = std::optional<std::string>;
using TDbParams = std::vector<TDbParam>;
// How a bound value is typed for the server; a value without a type (or
// Text) is untyped text that takes the type its place in the statement asks,
// as a quoted literal does. Values are texts: Integer "-12", Float "12.5" or
// "1.5E20", Boolean "1"/"0", dates and times in the form of the kind's
// literal without its quotes (db/connect/sqldialect.h makes them).
enum class TDbParamType { Text, Integer, Float, Boolean, Date, Time, DateTime };
using TDbParamTypes = std::vector<TDbParamType>;

enum class TIsolationLevel { ReadCommitted, RepeatableRead, Serializable, ReadUncommitted };

// The rows of one query, read whole, walked as ADO walks a record set.
class TDbRecordSet {
 public:
  struct TField {
    std::string Name;  // Windows-1251
    int AdoType = 0;
  };

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const TField& Field(int index) const { return fields_.at(static_cast<std::size_t>(index)); }
  // The index of the field (without regard to case); -1 when absent.
  int FieldIndex(std::string_view name) const;
  int RecordCount() const { return static_cast<int>(rows_.size()); }

  void First() { pos_ = 0; }
  void Last() { pos_ = rows_.empty() ? 0 : static_cast<int>(rows_.size()) - 1; }
  void Next() { if (pos_ < static_cast<int>(rows_.size())) ++pos_; }
  void Prior() { if (pos_ >= 0) --pos_; }
  bool Eof() const { return rows_.empty() || pos_ >= static_cast<int>(rows_.size()); }
  bool Bof() const { return rows_.empty() || pos_ < 0; }

  bool IsNull(int field) const { return !Cell(field).has_value(); }
  // The value by the one rule ("" for NULL); for binary fields the bytes.
  std::string AsText(int field) const { return Cell(field).value_or(std::string()); }
  std::string AsText(std::string_view name) const;

  // Filling (engines).
  void AddField(std::string name, int adoType) { fields_.push_back({std::move(name), adoType}); }
  void AddRow(std::vector<std::optional<std::string>> row) { rows_.push_back(std::move(row)); }
  // Hands the rows over to a reader that keeps them (the record set is left
  // without rows).
  std::vector<std::vector<std::optional<std::string>>> TakeRows() {
    pos_ = 0;
    return std::move(rows_);
  }

 private:
  const std::optional<std::string>& Cell(int field) const;
  std::vector<TField> fields_;
  std::vector<std::vector<std::optional<std::string>>> rows_;
  int pos_ = 0;
};

class TDbConnection {
 public:
  virtual ~TDbConnection() = default;

  // Opens the connection (closing it first); throws EDbError.
  virtual void Open(const TDbOpenParams& params) = 0;
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // Runs a statement; the count of rows it changed (-1 when unknown).
  int Execute(std::string_view sql, const TDbParams& params = {}, const TDbParamTypes& types = {});
  // Runs a query and reads its rows.
  TDbRecordSet Query(std::string_view sql, const TDbParams& params = {}, const TDbParamTypes& types = {});

  virtual void BeginTrans(TIsolationLevel level = TIsolationLevel::ReadCommitted) = 0;
  virtual void CommitTrans() = 0;
  virtual void RollbackTrans() = 0;

  // Seconds a statement may run (0: no limit).
  void SetCommandTimeout(int seconds) { commandTimeout_ = seconds; }
  int CommandTimeout() const { return commandTimeout_; }

  // Sees (and may rewrite) every statement before it runs.
  std::function<void(std::string& sql)> WillExecute;

  // The engine's native handle (sqlite3* for SQLite), for extensions.
  virtual void* NativeHandle() const { return nullptr; }

  // The connection text of the description that opened it (TConnectInfo::Connect;
  // empty otherwise): it names the kind of database (KindFromConnectionString).
  std::string ConnectionString;

  // The driver's catalogue (ODBC SQLTables / SQLStatistics): whether a table
  // of that name, or an index of that name on that table, exists. Engines
  // without a catalogue call throw EDbError.
  virtual bool CatalogHasTable(std::string_view name);
  virtual bool CatalogHasIndex(std::string_view table, std::string_view index);

 protected:
  virtual int DoExecute(const std::string& sql, const TDbParams& params, const TDbParamTypes& types) = 0;
  virtual TDbRecordSet DoQuery(const std::string& sql, const TDbParams& params, const TDbParamTypes& types) = 0;
  // The type of parameter i (Text beyond the list).
  static TDbParamType ParamType(const TDbParamTypes& types, std::size_t i) {
    return i < types.size() ? types[i] : TDbParamType::Text;
  }
  int commandTimeout_ = 30;
};

// A connection of the engine (closed).
std::unique_ptr<TDbConnection> CreateDbConnection(TDbEngine engine);

// A connection text with every password replaced by "***" (Password=, PWD=,
// the braces and quoted forms too, inside quoted extended properties as
// well): the only form in which connection texts reach the log. The text is
// read pair by pair as the drivers read it, so that a name holding "PWD=" and
// a quote cannot move the mask off the real password.
std::string MaskConnectionText(std::string_view text);

}  // namespace ferian::db
