// The description of one SQL database: which kind it is, where it lies, how
// the user is identified and how it is opened. Read from a section of a
// settings file, checked, turned into the connection text the declaration
// program's tools know (kept for the logs and for KindFromConnectionString),
// and opened through TDbConnection from its own fields as keyword/value pairs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/connect/dbconnection.h"

namespace ferian {
class TRuntime;
class TIniFile;
}  // namespace ferian

namespace ferian::db {

// Database kinds (0: not set).
enum : std::uint8_t { dbNone = 0, dbMsSql = 1, dbAccess = 2, dbCompact = 3, dbSqlite = 4, dbPgSql = 5 };
// Login types.
enum : std::uint8_t { loginFix = 0, loginAsk = 1, loginWin = 2 };

// Bits of the flags of GetConnectionString and Connect.
enum : int {
  kCsPgCursorOptions = 1,   // PostgreSQL cursor options
  kCsNoOleDbServices = 2,   // ";OLE DB Services=-2"
  kCsSqliteCreate = 4,      // a missing SQLite file may be created
};

// A refused description, a kind that is not served, a failed check: the
// texts of the system.
class EConnectInfoError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// The user cancelled the login window: the operation ends without a message.
class EDbAbort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// "mssql", "msacc", "compact", "sqlite", "pgsql"; empty for 0 and unknown kinds.
std::string KindName(std::uint8_t kind);
// "dbo", "public" or empty.
std::string DefaultSchema(std::uint8_t kind);
// The name of the version table of a synchronised database.
inline constexpr const char* kVersionTableName = "Version";

class TConnectInfo {
 public:
  // The connection this description opens; owned when ownsConnection.
  TConnectInfo(TRuntime& rt, TDbConnection* connection, bool ownsConnection);
  TConnectInfo(TRuntime& rt, std::unique_ptr<TDbConnection> connection);
  ~TConnectInfo();
  TConnectInfo(const TConnectInfo&) = delete;
  TConnectInfo& operator=(const TConnectInfo&) = delete;

  std::int32_t OwnerTag = 0;
  TDbConnection* Connection = nullptr;
  bool OwnsConnection = false;
  std::string Section = "Connection";
  std::uint8_t DBType = dbAccess;
  std::string DBTypeText;
  std::string ServerName;
  std::string DBName;
  std::string DBFile;
  std::string SysDB;
  std::uint8_t LoginType = loginFix;
  std::string UserName;
  std::string Password;        // in memory only
  std::string PromptPassword;  // typed in the login window, kept for later connections
  bool NewSqlProvider = false;

  void LoadFromIni(const TIniFile& ini, std::string_view section = {});
  // Throws EConnectInfoError with the first failed check.
  void CheckInfo() const;
  void CheckDatabaseFile() const;
  bool IsFileKind() const { return DBType == dbAccess || DBType == dbCompact || DBType == dbSqlite; }
  bool UsesCredentials() const { return DBType == dbMsSql || DBType == dbAccess || DBType == dbPgSql; }

  // Gives the description a connection of its own (the one it had is
  // released when it owned it).
  void AdoptConnection(std::unique_ptr<TDbConnection> connection);

  std::string GetConnectionString(bool promptAllowed, int flags);
  // Opens the connection; the text used is left in connectionString.
  void Connect(TDbConnection& connection, int attempts, std::string& connectionString, int flags);
  bool SameDatabase(const TConnectInfo& other) const;
  std::string GetConnectionText(bool withDetails) const;
  // The whole description in one delimited line (a cache key; holds the
  // scrambled password, so it is never logged).
  std::string GetInfoLine() const;

  // What Connect opens: the description's fields as an engine's parameters
  // (user and password as the connection text was built).
  TDbOpenParams OpenParams(int flags) const;

 private:
  std::string ExpandedFile(std::string_view file) const;
  std::string Quoted(std::string_view password) const;
  std::string CredentialsText(bool promptAllowed);

  TRuntime& rt_;
  std::unique_ptr<TDbConnection> owned_;
  // The user and password of the last connection text.
  std::string connectUser_;
  std::string connectPassword_;
  bool connectWin_ = false;
};

// The kind named by a connection text; throws, quoting the text, where it names none.
std::uint8_t KindFromConnectionString(std::string_view text);
// Makes sure the connection is open (ADO's client-side cursor rule has no
// counterpart here).
void CheckConnection(TDbConnection& connection);
// There is no COM here: fails with the platform's message.
[[noreturn]] void CreateAdoObject(std::string_view classId);
// "" (no COM class registry here).
std::string GetNewDriverSuffix(const TRuntime& rt);
[[noreturn]] void RaiseWrongKind(std::uint8_t kind);

// Most-recently-used servers of a kind (registry.ini, DBServersMRU).
std::vector<std::string> LoadServerMRU(const TRuntime& rt, std::uint8_t kind);
void AddServerMRU(const TRuntime& rt, std::uint8_t kind, std::string_view server);

// The run state of the database layer.
struct TDbState {
  // The first description made in the run.
  TConnectInfo* DefaultInfo = nullptr;
  // A hook that Connect gives a connection without one in place of the SQL
  // dialect rewriter (db/connect/sqldialect.h DialectWillExecute), when set.
  std::function<void(std::string& sql)> DialectHook;
};

}  // namespace ferian::db
