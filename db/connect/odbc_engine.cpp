// ODBC through unixODBC, with the wide (UTF-16) calls so that no driver
// manager locale decides about Cyrillic text. The connection text is built
// from the description's fields with every value in braces ("}" doubled), so
// that a value cannot add a keyword.
#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <cstring>
#include <type_traits>
#include <utility>

#include "core/text/text.h"
#include "db/connect/classicnumbers.h"
#include "db/connect/dbvalues.h"
#include "db/connect/engines.h"

namespace ferian::db {

namespace {

// unixODBC is loaded when the first ODBC connection opens, as libpq with the
// first PostgreSQL one (pg_engine.cpp): a run without ODBC maps neither the
// driver manager nor its libltdl. Only the headers are used here.
#define FERIAN_ODBC_FUNCTIONS(X)                                                                          \
  X(SQLAllocHandle) X(SQLBindParameter) X(SQLDescribeColW) X(SQLDisconnect) X(SQLDriverConnectW) X(SQLEndTran) \
  X(SQLExecDirectW) X(SQLFetch) X(SQLFreeHandle) X(SQLGetData) X(SQLGetDiagRecW) X(SQLNumResultCols)      \
  X(SQLRowCount) X(SQLSetConnectAttr) X(SQLSetEnvAttr) X(SQLSetStmtAttr) X(SQLStatisticsW) X(SQLTablesW)

struct TLibOdbc {
#define FERIAN_ODBC_POINTER(name) decltype(&::name) name = nullptr;
  FERIAN_ODBC_FUNCTIONS(FERIAN_ODBC_POINTER)
#undef FERIAN_ODBC_POINTER
};

// The loaded library, or the reason it could not be loaded.
std::pair<TLibOdbc, std::string> LoadLibOdbc() {
  std::pair<TLibOdbc, std::string> result;
  void* handle = ::dlopen("libodbc.so.2", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    result.second = std::string("ODBC: ") + (reason != nullptr ? reason : "cannot be loaded");
    return result;
  }
  const auto bind = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
    if (function == nullptr && result.second.empty()) result.second = std::string("ODBC: no ") + name;
  };
#define FERIAN_ODBC_BIND(name) bind(result.first.name, #name);
  FERIAN_ODBC_FUNCTIONS(FERIAN_ODBC_BIND)
#undef FERIAN_ODBC_BIND
  return result;
}

// The library, loaded on first use; EDbError when it cannot be.
const TLibOdbc& LibOdbc() {
  static const std::pair<TLibOdbc, std::string> loaded = LoadLibOdbc();
  if (!loaded.second.empty()) throw EDbError(loaded.second);
  return loaded.first;
}

// The calls below go to the loaded library under their usual names and
// with their own parameter types. Every one follows the first
// SQLAllocHandle, which loads the library or throws.
template <class TFunction, TFunction TLibOdbc::*Member>
struct TOdbcCall;
template <class R, class... P, R (*TLibOdbc::*Member)(P...)>
struct TOdbcCall<R (*)(P...), Member> {
  R operator()(P... args) const { return (LibOdbc().*Member)(args...); }
};
#define FERIAN_ODBC_FORWARD(name) constexpr TOdbcCall<decltype(&::name), &TLibOdbc::name> name{};
FERIAN_ODBC_FUNCTIONS(FERIAN_ODBC_FORWARD)
#undef FERIAN_ODBC_FORWARD

using TWide = std::basic_string<SQLWCHAR>;

TWide ToWide(std::string_view text1251) {
  const std::string utf8 = Win1251ToUtf8(text1251);
  TWide out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    unsigned cp = c;
    int extra = 0;
    if (c >= 0xF0) cp = c & 0x07, extra = 3;
    else if (c >= 0xE0) cp = c & 0x0F, extra = 2;
    else if (c >= 0xC0) cp = c & 0x1F, extra = 1;
    ++i;
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i) cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<SQLWCHAR>(0xD800 + (cp >> 10));
      out += static_cast<SQLWCHAR>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<SQLWCHAR>(cp);
    }
  }
  return out;
}

std::string FromWide(const SQLWCHAR* text, std::size_t length) {
  std::string utf8;
  for (std::size_t i = 0; i < length; ++i) {
    unsigned cp = text[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < length) cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
    if (cp < 0x80) {
      utf8 += static_cast<char>(cp);
    } else if (cp < 0x800) {
      utf8 += static_cast<char>(0xC0 | (cp >> 6));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (cp >> 12));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (cp >> 18));
      utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return utf8;
}

// A value of the connection text. A value that could end its pair or start
// another (';', '=', a brace, blanks at its ends) goes in braces with "}"
// doubled, the standard form; other values stay bare, since some drivers
// read no braces around a server, port or file.
std::string Braced(std::string_view value) {
  const bool plain = value.find_first_of(";={}") == std::string_view::npos &&
                     (value.empty() || (value.front() != ' ' && value.back() != ' '));
  if (plain) return std::string(value);
  return "{" + StringReplace(value, "}", "}}") + "}";
}

// The first diagnostic record: message (1251) and SQLSTATE.
std::pair<std::string, std::string> Diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
  SQLWCHAR state[8] = {0};
  SQLWCHAR message[1024] = {0};
  SQLINTEGER native = 0;
  SQLSMALLINT length = 0;
  if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, 1, state, &native, message, 1024, &length)))
    return {"ODBC error", ""};
  std::size_t n = 0;
  while (n < 1023 && message[n]) ++n;
  std::size_t s = 0;
  while (s < 5 && state[s]) ++s;
  return {Utf8ToWin1251(FromWide(message, n)), FromWide(state, s)};
}

class TOdbcConnection : public TDbConnection {
 public:
  ~TOdbcConnection() override { Close(); }

  void Open(const TDbOpenParams& params) override {
    Close();
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) throw EDbError("ODBC: no environment");
    SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
    if (params.ConnectTimeout > 0) {
      SQLSetConnectAttr(dbc_, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(params.ConnectTimeout)), 0);
      SQLSetConnectAttr(dbc_, SQL_ATTR_CONNECTION_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(params.ConnectTimeout)), 0);
    }
    std::string text = "DRIVER=" + Braced(params.OdbcDriver) + ";";
    if (!params.Host.empty()) text += "SERVER=" + Braced(params.Host) + ";";
    if (!params.Port.empty()) text += "PORT=" + Braced(params.Port) + ";";
    if (!params.Database.empty()) text += "DATABASE=" + Braced(params.Database) + ";";
    if (!params.File.empty()) text += "DATABASE=" + Braced(params.File) + ";";
    if (!params.TrustedLogin) {
      if (!params.User.empty()) text += "UID=" + Braced(params.User) + ";";
      if (!params.Password.empty()) text += "PWD=" + Braced(params.Password) + ";";
    }
    for (const auto& [key, value] : params.OdbcExtra) text += key + "=" + Braced(value) + ";";
    const TWide wide = ToWide(text);
    SQLWCHAR out[2048];
    SQLSMALLINT outLength = 0;
    const SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, const_cast<SQLWCHAR*>(wide.c_str()),
                                           static_cast<SQLSMALLINT>(wide.size()), out, 2048, &outLength,
                                           SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
      const auto [message, state] = Diagnostic(SQL_HANDLE_DBC, dbc_);
      Close();
      throw EDbError(message, state == "28000" || state == "28P01");
    }
    connected_ = true;
  }

  void Close() override {
    if (dbc_) {
      if (connected_) SQLDisconnect(dbc_);
      SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    dbc_ = env_ = nullptr;
    connected_ = false;
  }

  bool IsOpen() const override { return connected_; }

  void BeginTrans(TIsolationLevel level) override {
    static const SQLULEN levels[] = {SQL_TXN_READ_COMMITTED, SQL_TXN_REPEATABLE_READ, SQL_TXN_SERIALIZABLE,
                                     SQL_TXN_READ_UNCOMMITTED};
    SQLSetConnectAttr(dbc_, SQL_ATTR_TXN_ISOLATION, reinterpret_cast<SQLPOINTER>(levels[static_cast<int>(level)]), 0);
    Check(SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, dbc_);
  }
  void CommitTrans() override { EndTrans(SQL_COMMIT); }
  void RollbackTrans() override { EndTrans(SQL_ROLLBACK); }

  // The driver's catalogue of tables of every type, restricted to the name.
  bool CatalogHasTable(std::string_view name) override {
    TStatement stmt(*this);
    TWide wide = ToWide(name);
    Check(SQLTablesW(stmt.s, nullptr, 0, nullptr, 0, wide.data(), static_cast<SQLSMALLINT>(wide.size()), nullptr, 0),
          SQL_HANDLE_STMT, stmt.s);
    const SQLRETURN rc = SQLFetch(stmt.s);
    Check(rc, SQL_HANDLE_STMT, stmt.s);
    return rc != SQL_NO_DATA;
  }

  // The driver's index statistics of the table; the index name compared
  // without regard to case.
  bool CatalogHasIndex(std::string_view table, std::string_view index) override {
    TStatement stmt(*this);
    TWide wide = ToWide(table);
    Check(SQLStatisticsW(stmt.s, nullptr, 0, nullptr, 0, wide.data(), static_cast<SQLSMALLINT>(wide.size()),
                         SQL_INDEX_ALL, SQL_QUICK),
          SQL_HANDLE_STMT, stmt.s);
    for (;;) {
      const SQLRETURN rc = SQLFetch(stmt.s);
      if (rc == SQL_NO_DATA) return false;
      Check(rc, SQL_HANDLE_STMT, stmt.s);
      const std::optional<std::string> name = Value(stmt.s, 6, adVarWChar);  // INDEX_NAME
      if (name && AnsiSameText(*name, index)) return true;
    }
  }

 protected:
  // ODBC parameters go as wide text; the server converts them to the type of
  // their place (SQL Server converts text to numbers and dates implicitly).
  int DoExecute(const std::string& sql, const TDbParams& params, const TDbParamTypes&) override {
    return Run(sql, params, nullptr);
  }
  TDbRecordSet DoQuery(const std::string& sql, const TDbParams& params, const TDbParamTypes&) override {
    TDbRecordSet rows;
    Run(sql, params, &rows);
    return rows;
  }

 private:
  void Check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle) const {
    if (SQL_SUCCEEDED(rc) || rc == SQL_NO_DATA) return;
    const auto [message, state] = Diagnostic(type, handle);
    throw EDbError(message, state == "28000");
  }

  void EndTrans(SQLSMALLINT how) {
    Check(SQLEndTran(SQL_HANDLE_DBC, dbc_, how), SQL_HANDLE_DBC, dbc_);
    SQLSetConnectAttr(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
  }

  // A statement handle of the open connection, freed at the end of the scope.
  struct TStatement {
    explicit TStatement(const TOdbcConnection& c) {
      if (!c.connected_) throw EDbError("Connection is closed");
      c.Check(SQLAllocHandle(SQL_HANDLE_STMT, c.dbc_, &s), SQL_HANDLE_DBC, c.dbc_);
    }
    ~TStatement() { SQLFreeHandle(SQL_HANDLE_STMT, s); }
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;
    SQLHSTMT s = nullptr;
  };

  // The driver converts the values to text in the "C" numeric locale.
  int Run(const std::string& sql, const TDbParams& params, TDbRecordSet* rows) {
    const TClassicNumbers numbers;
    TStatement statement(*this);
    SQLHSTMT stmt = statement.s;
    if (commandTimeout_ > 0)
      SQLSetStmtAttr(stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(commandTimeout_)), 0);
    std::vector<TWide> texts(params.size());
    std::vector<SQLLEN> lengths(params.size());
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (params[i]) texts[i] = ToWide(*params[i]);
      lengths[i] = params[i] ? static_cast<SQLLEN>(texts[i].size() * sizeof(SQLWCHAR)) : SQL_NULL_DATA;
      Check(SQLBindParameter(stmt, static_cast<SQLUSMALLINT>(i + 1), SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR,
                             std::max<SQLULEN>(1, texts[i].size()), 0, const_cast<SQLWCHAR*>(texts[i].c_str()),
                             lengths[i], &lengths[i]),
            SQL_HANDLE_STMT, stmt);
    }
    const TWide wide = ToWide(sql);
    Check(SQLExecDirectW(stmt, const_cast<SQLWCHAR*>(wide.c_str()), static_cast<SQLINTEGER>(wide.size())),
          SQL_HANDLE_STMT, stmt);
    SQLSMALLINT columns = 0;
    SQLNumResultCols(stmt, &columns);
    if (columns == 0) {
      SQLLEN count = -1;
      SQLRowCount(stmt, &count);
      return static_cast<int>(count);
    }
    if (!rows) return -1;
    std::vector<int> types;
    for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i) {
      SQLWCHAR name[256] = {0};
      SQLSMALLINT nameLength = 0, sqlType = 0, digits = 0, nullable = 0;
      SQLULEN size = 0;
      SQLDescribeColW(stmt, i, name, 256, &nameLength, &sqlType, &size, &digits, &nullable);
      types.push_back(OdbcTypeToAdo(sqlType));
      rows->AddField(Utf8ToWin1251(FromWide(name, static_cast<std::size_t>(std::min<SQLSMALLINT>(nameLength, 255)))),
                     types.back());
    }
    for (;;) {
      const SQLRETURN rc = SQLFetch(stmt);
      if (rc == SQL_NO_DATA) break;
      Check(rc, SQL_HANDLE_STMT, stmt);
      std::vector<std::optional<std::string>> row;
      for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(columns); ++i)
        row.push_back(Value(stmt, i, types[i - 1]));
      rows->AddRow(std::move(row));
    }
    return -1;
  }

  // The whole value, read in pieces: bytes for binary columns, UTF-16 text
  // otherwise.
  std::optional<std::string> Value(SQLHSTMT stmt, SQLUSMALLINT column, int adoType) const {
    const bool binary = IsBinaryAdoType(adoType);
    std::string bytes;
    char buffer[4096];
    for (;;) {
      SQLLEN indicator = 0;
      const SQLRETURN rc =
          SQLGetData(stmt, column, binary ? SQL_C_BINARY : SQL_C_WCHAR, buffer, sizeof(buffer), &indicator);
      if (rc == SQL_NO_DATA) break;
      Check(rc, SQL_HANDLE_STMT, stmt);
      if (indicator == SQL_NULL_DATA) return std::nullopt;
      std::size_t got = sizeof(buffer);
      if (indicator != SQL_NO_TOTAL && static_cast<std::size_t>(indicator) <= sizeof(buffer)) got = static_cast<std::size_t>(indicator);
      if (!binary && got == sizeof(buffer)) got -= sizeof(SQLWCHAR);  // the terminator of a full piece
      bytes.append(buffer, got);
      if (rc == SQL_SUCCESS) break;
    }
    if (binary) return bytes;
    const std::string utf8 =
        FromWide(reinterpret_cast<const SQLWCHAR*>(bytes.data()), bytes.size() / sizeof(SQLWCHAR));
    return FormatDbValue(adoType, utf8);
  }

  SQLHENV env_ = nullptr;
  SQLHDBC dbc_ = nullptr;
  bool connected_ = false;
};

}  // namespace

std::unique_ptr<TDbConnection> CreateOdbcConnection() { return std::make_unique<TOdbcConnection>(); }

}  // namespace ferian::db
