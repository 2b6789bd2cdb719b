// PostgreSQL through libpq: the connection opened from keyword/value arrays
// (nothing a description holds can add a keyword), client encoding UTF8,
// statements with text parameters, the command time-out as the session's
// statement_timeout.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/dbvalues.h"
#include "db/connect/engines.h"

namespace ferian::db {

namespace {

// libpq is loaded with the first PostgreSQL connection, not with the program:
// the libraries it needs (TLS, Kerberos, LDAP) would cost the start-up of
// every batch run, and most runs never connect to PostgreSQL.
struct TLibPq {
  // The types come from the declarations in libpq-fe.h through decltype, which does not evaluate
  // its operand, so the program gets no link-time reference to libpq. A function added here also
  // needs its bind line in LoadLibPq, since a pointer left null here is not noticed by LibPq().
  decltype(&::PQclear) PQclear = nullptr;
  decltype(&::PQcmdTuples) PQcmdTuples = nullptr;
  decltype(&::PQconnectdbParams) PQconnectdbParams = nullptr;
  decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
  decltype(&::PQexec) PQexec = nullptr;
  decltype(&::PQexecParams) PQexecParams = nullptr;
  decltype(&::PQfinish) PQfinish = nullptr;
  decltype(&::PQfname) PQfname = nullptr;
  decltype(&::PQfreemem) PQfreemem = nullptr;
  decltype(&::PQftype) PQftype = nullptr;
  decltype(&::PQgetisnull) PQgetisnull = nullptr;
  decltype(&::PQgetlength) PQgetlength = nullptr;
  decltype(&::PQgetvalue) PQgetvalue = nullptr;
  decltype(&::PQnfields) PQnfields = nullptr;
  decltype(&::PQntuples) PQntuples = nullptr;
  decltype(&::PQresultErrorMessage) PQresultErrorMessage = nullptr;
  decltype(&::PQresultStatus) PQresultStatus = nullptr;
  decltype(&::PQstatus) PQstatus = nullptr;
  decltype(&::PQunescapeBytea) PQunescapeBytea = nullptr;
};

// The loaded library, or the reason it could not be loaded.
std::pair<TLibPq, std::string> LoadLibPq() {
  std::pair<TLibPq, std::string> result;
  // RTLD_NOW resolves the library's symbols here, so a missing dependency is reported by dlerror
  // instead of ending a later call. The handle is not closed after success, because the pointers
  // must stay valid for the life of the process.
  void* handle = ::dlopen("libpq.so.5", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = ::dlerror();
    result.second = std::string("libpq: ") + (reason != nullptr ? reason : "cannot be loaded");
    return result;
  }
  TLibPq& pq = result.first;
  // The cast takes its type from the member passed in, so one lambda serves functions of different
  // signatures. The first missing name is kept as the reason, and later ones do not replace it.
  const auto bind = [&](auto& function, const char* name) {
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(::dlsym(handle, name));
    if (function == nullptr && result.second.empty()) result.second = std::string("libpq: no ") + name;
  };
  bind(pq.PQclear, "PQclear");
  bind(pq.PQcmdTuples, "PQcmdTuples");
  bind(pq.PQconnectdbParams, "PQconnectdbParams");
  bind(pq.PQerrorMessage, "PQerrorMessage");
  bind(pq.PQexec, "PQexec");
  bind(pq.PQexecParams, "PQexecParams");
  bind(pq.PQfinish, "PQfinish");
  bind(pq.PQfname, "PQfname");
  bind(pq.PQfreemem, "PQfreemem");
  bind(pq.PQftype, "PQftype");
  bind(pq.PQgetisnull, "PQgetisnull");
  bind(pq.PQgetlength, "PQgetlength");
  bind(pq.PQgetvalue, "PQgetvalue");
  bind(pq.PQnfields, "PQnfields");
  bind(pq.PQntuples, "PQntuples");
  bind(pq.PQresultErrorMessage, "PQresultErrorMessage");
  bind(pq.PQresultStatus, "PQresultStatus");
  bind(pq.PQstatus, "PQstatus");
  bind(pq.PQunescapeBytea, "PQunescapeBytea");
  return result;
}

// Loaded once for the process; a library that cannot be loaded fails the
// connection with the reason.
const TLibPq& LibPq() {
  // The outcome is kept either way: after a failed load each later call throws the same text
  // without trying dlopen again. Initialisation of a local static is thread-safe, so concurrent
  // first calls load the library once.
  static const std::pair<TLibPq, std::string> loaded = LoadLibPq();
  if (!loaded.second.empty()) throw EDbError(loaded.second);
  return loaded.first;
}

// The bytes of a bytea value in the hex text form ("\x414243").
std::string DecodeBytea(const char* text, int length) {
  std::string out;
  if (length >= 2 && text[0] == '\\' && text[1] == 'x') {
    const auto nibble = [](char c) {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return 0;
    };
    // For "\x414243" the length is 8 and i takes 2, 4 and 6: 4 * 16 + 1 = 65 gives "A", then come
    // "B" and "C". An odd digit at the end is dropped, and a character that is not a hex digit
    // counts as 0.
    for (int i = 2; i + 1 < length; i += 2) out += static_cast<char>(nibble(text[i]) * 16 + nibble(text[i + 1]));
    return out;
  }
  // A value without the "\x" prefix is in the older escape form, which libpq decodes itself. The
  // buffer it returns belongs to libpq's allocator, so it is copied and then released with
  // PQfreemem, not free.
  std::size_t size = 0;
  unsigned char* raw = LibPq().PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
  if (raw) {
    out.assign(reinterpret_cast<const char*>(raw), size);
    LibPq().PQfreemem(raw);
  }
  return out;
}

std::string TrimMessage(const char* message) {
  // libpq ends its messages with a newline, which would otherwise show in the exception text. Line
  // breaks inside a longer message stay, and a null pointer gives an empty text.
  std::string text = Utf8ToWin1251(message ? message : "");
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Owns one PGconn. Open stores it in conn_ only once the login has succeeded, so a failed Open
// leaves the object closed. Statements and transaction commands alike go through Run, which brings
// the session's time-out up to date first.
class TPgConnection : public TDbConnection {
 public:
  ~TPgConnection() override { Close(); }

  void Open(const TDbOpenParams& params) override {
    Close();
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"host", params.Host},
        {"port", params.Port.empty() ? "5432" : params.Port},
        {"dbname", Win1251ToUtf8(params.Database)},
        {"user", Win1251ToUtf8(params.User)},
        {"client_encoding", "UTF8"},
    };
    if (!params.Password.empty()) pairs.emplace_back("password", Win1251ToUtf8(params.Password));
    if (!params.SslMode.empty()) pairs.emplace_back("sslmode", params.SslMode);
    if (params.ConnectTimeout > 0) pairs.emplace_back("connect_timeout", std::to_string(params.ConnectTimeout));
    if (!params.ApplicationName.empty()) pairs.emplace_back("application_name", Win1251ToUtf8(params.ApplicationName));
    if (!params.Options.empty()) pairs.emplace_back("options", params.Options);
    // These arrays point into the strings of pairs, so pairs must be complete by now: another
    // emplace_back could move the strings and leave the pointers dangling. Empty values are left
    // out, so that libpq applies its own default for that keyword.
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : pairs) {
      if (v.empty() && k != "password") continue;
      keys.push_back(k.c_str());
      values.push_back(v.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // The final 0 turns off expansion of dbname, so a database name containing "=" or shaped like
    // a URI is taken as a plain name and not as further connection settings.
    PGconn* conn = LibPq().PQconnectdbParams(keys.data(), values.data(), 0);
    // A failed login still returns an object, which holds the message and has to be released. The
    // message is therefore copied before PQfinish. libpq offers no SQLSTATE at this point, so the
    // login flag passed to EDbError rests on the wording.
    if (!conn || LibPq().PQstatus(conn) != CONNECTION_OK) {
      const std::string message = conn ? TrimMessage(LibPq().PQerrorMessage(conn)) : "out of memory";
      // The server's refusal of the login (SQLSTATE 28P01 / 28000).
      const bool auth = message.find("password authentication failed") != std::string::npos ||
                        message.find("no password supplied") != std::string::npos ||
                        message.find("authentication failed") != std::string::npos;
      if (conn) LibPq().PQfinish(conn);
      throw EDbError(message, auth);
    }
    conn_ = conn;
    // A new session knows nothing of the time-out set in the previous one. The value -1 differs
    // from a commandTimeout_ of 0 or more, so the first Run sends the setting again.
    appliedTimeout_ = -1;
  }

  void Close() override {
    // The null test also keeps the destructor of a connection that was never opened from calling
    // LibPq(), which would load the library and could throw.
    if (conn_) LibPq().PQfinish(conn_);
    conn_ = nullptr;
  }

  // PQstatus returns the state libpq last noted and does not contact the server, so a dropped link
  // shows here only after some call has failed on it.
  bool IsOpen() const override { return conn_ != nullptr && LibPq().PQstatus(conn_) == CONNECTION_OK; }

  void BeginTrans(TIsolationLevel level) override {
    // Indexed by the numeric value of TIsolationLevel, so the order must follow that enumeration;
    // the table in odbc_engine.cpp has the same order.
    static const char* const levels[] = {"READ COMMITTED", "REPEATABLE READ", "SERIALIZABLE", "READ UNCOMMITTED"};
    Run(std::string("BEGIN ISOLATION LEVEL ") + levels[static_cast<int>(level)], {}, {}, nullptr);
  }
  void CommitTrans() override { Run("COMMIT", {}, {}, nullptr); }
  void RollbackTrans() override { Run("ROLLBACK", {}, {}, nullptr); }

 protected:
  int DoExecute(const std::string& sql, const TDbParams& params, const TDbParamTypes& types) override {
    return Run(sql, params, types, nullptr);
  }
  TDbRecordSet DoQuery(const std::string& sql, const TDbParams& params, const TDbParamTypes& types) override {
    TDbRecordSet rows;
    Run(sql, params, types, &rows);
    return rows;
  }

 private:
  // Releases the result on every way out of the scope, including the throw in Run. PQclear accepts
  // null, which libpq returns when it has no memory for a result.
  struct TResult {
    PGresult* r;
    ~TResult() { LibPq().PQclear(r); }
  };

  void ApplyTimeout() {
    // Saves a round trip per statement while the time-out is unchanged. The setting is in
    // milliseconds, so a commandTimeout_ of 30 is sent as 30000; 0 means no limit to the server.
    if (appliedTimeout_ == commandTimeout_) return;
    TResult r{LibPq().PQexec(conn_, ("SET statement_timeout = " + std::to_string(commandTimeout_ * 1000)).c_str())};
    appliedTimeout_ = commandTimeout_;
  }

  // The server type of a parameter: text stays untyped ("unknown"), so that
  // it takes the type of the column it meets, as a quoted literal does.
  static Oid ParamOid(TDbParamType type) {
    switch (type) {
      case TDbParamType::Integer: return 20;     // int8
      case TDbParamType::Float: return 1700;     // numeric: the decimal text exactly
      case TDbParamType::Boolean: return 16;     // bool
      case TDbParamType::Date: return 1082;      // date
      case TDbParamType::Time: return 1083;      // time
      case TDbParamType::DateTime: return 1114;  // timestamp
      case TDbParamType::Text: break;
    }
    return 0;
  }

  // Returns the row count the server reports, or -1 when it reports none. A null rows means that
  // the caller wants no result set. The connection is tested first because ApplyTimeout already
  // uses it.
  int Run(const std::string& sql, const TDbParams& params, const TDbParamTypes& types, TDbRecordSet* rows) {
    if (!conn_) throw EDbError("Connection is closed");
    ApplyTimeout();
    const std::string utf8 = Win1251ToUtf8(sql);
    std::vector<std::string> texts;
    // values keeps c_str() pointers into texts. Without the reserve, growth would move the
    // strings, and short ones carry their characters inside the object, so earlier pointers would
    // dangle.
    texts.reserve(params.size());
    std::vector<const char*> values;
    std::vector<Oid> oids;
    for (std::size_t i = 0; i < params.size(); ++i) oids.push_back(ParamOid(ParamType(types, i)));
    for (const TDbParam& p : params) {
      if (!p) {
        // A null pointer is how libpq receives SQL NULL. Nothing is added to texts for it, so
        // texts can be shorter than values, while oids and values keep one element per parameter.
        values.push_back(nullptr);
        continue;
      }
      // The server takes a value up to its first NUL: "ABC\0DEF" would be
      // compared as "ABC". Such a value is refused, never cut.
      if (const std::size_t nul = p->find('\0'); nul != std::string::npos)
        throw EDbError("Значение запроса содержит символ с кодом 0 и не передано на сервер PostgreSQL: \""_w +
                       p->substr(0, std::min<std::size_t>(nul, 64)) + "\\0...\"");
      texts.push_back(Win1251ToUtf8(*p));
      values.push_back(texts.back().c_str());
    }
    // PQexec accepts several statements separated by semicolons and returns the last result;
    // PQexecParams accepts a single one. A script must therefore come without parameters. The null
    // lengths and formats mean text parameters, and the last 0 asks for text results.
    TResult result{params.empty() ? LibPq().PQexec(conn_, utf8.c_str())
                                   : LibPq().PQexecParams(conn_, utf8.c_str(), static_cast<int>(values.size()), oids.data(),
                                                  values.data(), nullptr, nullptr, 0)};
    // For a null result libpq reports PGRES_FATAL_ERROR, so running out of memory also ends in the
    // exception below.
    const ExecStatusType status = LibPq().PQresultStatus(result.r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
      throw EDbError(TrimMessage(LibPq().PQresultErrorMessage(result.r)));
    if (rows && status == PGRES_TUPLES_OK) {
      const int fields = LibPq().PQnfields(result.r);
      std::vector<int> fieldTypes;
      for (int i = 0; i < fields; ++i) {
        fieldTypes.push_back(PgTypeToAdo(LibPq().PQftype(result.r, i)));
        rows->AddField(Utf8ToWin1251(LibPq().PQfname(result.r, i)), fieldTypes.back());
      }
      for (int row = 0; row < LibPq().PQntuples(result.r); ++row) {
        std::vector<std::optional<std::string>> cells;
        for (int i = 0; i < fields; ++i) {
          // PQgetvalue returns an empty string for NULL too, so only this test keeps NULL apart
          // from empty text.
          if (LibPq().PQgetisnull(result.r, row, i)) {
            cells.emplace_back(std::nullopt);
            continue;
          }
          const char* text = LibPq().PQgetvalue(result.r, row, i);
          const int length = LibPq().PQgetlength(result.r, row, i);
          // A bytea column is decoded to raw bytes and bypasses FormatDbValue, which is given the
          // text of the other types.
          if (LibPq().PQftype(result.r, i) == 17)
            cells.emplace_back(DecodeBytea(text, length));
          else
            cells.emplace_back(FormatDbValue(fieldTypes[static_cast<std::size_t>(i)], std::string_view(text, static_cast<std::size_t>(length))));
        }
        rows->AddRow(std::move(cells));
      }
    }
    // The count arrives as text: "3" after an UPDATE of three rows, and an empty string for
    // commands such as BEGIN, which gives -1. The text belongs to the result, so it is converted
    // before result is destroyed.
    const char* tuples = LibPq().PQcmdTuples(result.r);
    return tuples && *tuples ? std::atoi(tuples) : -1;
  }

  PGconn* conn_ = nullptr;
  int appliedTimeout_ = -1;
};

}  // namespace

std::unique_ptr<TDbConnection> CreatePgConnection() { return std::make_unique<TPgConnection>(); }

}  // namespace ferian::db
