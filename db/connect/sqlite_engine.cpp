// SQLite through libsqlite3: the file opened without creating it (unless
// asked), statements prepared in UTF-8 with bound parameters, a progress
// handler that ends a statement running past the command time-out. The
// library is loaded with the first database opened (db/sqlite/sqliteapi.h).
#include <charconv>
#include <chrono>

#include "core/text/text.h"
#include "db/connect/dbvalues.h"
#include "db/connect/engines.h"
#include "db/sqlite/sqliteapi.h"

namespace ferian::db {

namespace {

// Holds one SQLite handle, which is null while the connection is closed. Queries, commands and
// transaction statements go through Run, which sets the deadline that Progress reads while SQLite
// is working.
class TSqliteConnection : public TDbConnection {
 public:
  ~TSqliteConnection() override { Close(); }

  // An earlier database is closed first, and db_ is set only after a successful open, so a failed
  // Open leaves the connection closed.
  void Open(const TDbOpenParams& params) override {
    Close();
    std::string missing;
    if (!LoadSqlite(missing)) throw EDbError(missing);
    // SQLITE_OPEN_NOMUTEX drops SQLite's own lock around the connection, so two threads must not
    // use this object at the same time.
    const int flags = SQLITE_OPEN_READWRITE | (params.CreateFile ? SQLITE_OPEN_CREATE : 0) | SQLITE_OPEN_NOMUTEX;
    sqlite3* handle = nullptr;
    const int rc = sqlite3_open_v2(Win1251ToUtf8(params.File).c_str(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
      // SQLite can hand back a handle even when the open fails. Its message is copied into a
      // string here because closing the handle on the next line frees the original.
      const std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
      if (handle) sqlite3_close_v2(handle);
      throw EDbError(Utf8ToWin1251(message) + ": " + params.File);
    }
    db_ = handle;
    // SQLite keeps this raw pointer and calls Progress about every 1000 virtual machine
    // instructions, so the object must stay at its address while the database is open.
    sqlite3_progress_handler(db_, 1000, &TSqliteConnection::Progress, this);
  }

  void Close() override {
    if (db_) sqlite3_close_v2(db_);
    db_ = nullptr;
  }

  bool IsOpen() const override { return db_ != nullptr; }
  void* NativeHandle() const override { return db_; }

  void BeginTrans(TIsolationLevel level) override {
    if (level == TIsolationLevel::ReadUncommitted) Run("PRAGMA read_uncommitted = 1", {}, {}, nullptr);
    Run("BEGIN", {}, {}, nullptr);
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
  static int Progress(void* self) {
    auto* c = static_cast<TSqliteConnection*>(self);
    // A non-zero result makes SQLite interrupt the statement; sqlite3_step then returns an error
    // and Run calls Fail. Without a deadline the answer is 0 and the statement goes on.
    return c->deadline_ && std::chrono::steady_clock::now() > *c->deadline_ ? 1 : 0;
  }

  // Reads the connection's latest error, so it must be called straight after the failing call,
  // before another SQLite call replaces the message.
  [[noreturn]] void Fail() const { throw EDbError(Utf8ToWin1251(sqlite3_errmsg(db_))); }

  // Runs every statement of the text; the rows of the first that yields rows.
  int Run(const std::string& sql, const TDbParams& params, const TDbParamTypes& paramTypes, TDbRecordSet* rows) {
    if (!db_) throw EDbError("Connection is closed");
    // One deadline covers the whole text, not each statement in it. It is set anew on entry, so a
    // value left behind by a run that threw does no harm.
    if (commandTimeout_ > 0)
      deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(commandTimeout_);
    else
      deadline_.reset();
    const std::string utf8 = Win1251ToUtf8(sql);
    const char* tail = utf8.c_str();
    const char* end = tail + utf8.size();
    int changed = -1;
    bool first = true;
    bool haveRows = false;
    while (tail < end) {
      sqlite3_stmt* stmt = nullptr;
      // The call moves tail past the statement it compiled, which is how the loop advances through
      // the text.
      if (sqlite3_prepare_v2(db_, tail, static_cast<int>(end - tail), &stmt, &tail) != SQLITE_OK) Fail();
      if (!stmt) break;  // only blanks or comments were left
      // Finalizes the statement at the end of each pass and also when Fail or a conversion throws.
      struct TFinalize {
        sqlite3_stmt* s;
        ~TFinalize() { sqlite3_finalize(s); }
      } finalize{stmt};
      // Parameters belong to the first statement only; in later ones SQLite reads an unbound
      // parameter as NULL.
      if (first) Bind(stmt, params, paramTypes);
      first = false;
      const bool collect = rows && !haveRows && sqlite3_column_count(stmt) > 0;
      std::vector<int> types;
      for (;;) {
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) Fail();
        // Rows that nobody collects are still stepped through, so the statement runs to its end
        // and a late error is still reported.
        if (!collect) continue;
        const int n = sqlite3_column_count(stmt);
        if (types.empty()) {
          for (int i = 0; i < n; ++i) {
            const char* decl = sqlite3_column_decltype(stmt, i);
            // An expression such as count(*) has no declared type, so an empty text is passed and
            // the storage type of the first row's value is the only hint. The types found here
            // serve all later rows.
            types.push_back(SqliteTypeToAdo(decl ? decl : "", sqlite3_column_type(stmt, i)));
            rows->AddField(Utf8ToWin1251(sqlite3_column_name(stmt, i)), types.back());
          }
        }
        std::vector<std::optional<std::string>> row;
        for (int i = 0; i < n; ++i) row.push_back(Value(stmt, i, types[static_cast<std::size_t>(i)]));
        rows->AddRow(std::move(row));
      }
      if (collect) {
        haveRows = true;
        if (types.empty()) {  // a query without rows still names its fields
          for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
            const char* decl = sqlite3_column_decltype(stmt, i);
            rows->AddField(Utf8ToWin1251(sqlite3_column_name(stmt, i)), SqliteTypeToAdo(decl ? decl : "", 5));
          }
        }
      }
      // The last statement decides the result: an UPDATE followed by a SELECT returns -1, the
      // reverse order returns the number of rows changed.
      changed = sqlite3_column_count(stmt) > 0 ? -1 : sqlite3_changes(db_);
    }
    deadline_.reset();
    return changed;
  }

  // Integers and booleans bind as integers, floats as reals (when their text
  // reads whole), everything else as text (dates in the text form SQLite keeps).
  static void Bind(sqlite3_stmt* stmt, const TDbParams& params, const TDbParamTypes& types) {
    for (std::size_t i = 0; i < params.size(); ++i) {
      // SQLite numbers parameters from 1.
      const int index = static_cast<int>(i) + 1;
      if (!params[i]) {
        sqlite3_bind_null(stmt, index);
        continue;
      }
      const std::string& text = *params[i];
      const TDbParamType type = ParamType(types, i);
      if (type == TDbParamType::Integer || type == TDbParamType::Boolean) {
        long long number = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        // The whole text must be read: "12" binds as the integer 12, while "12a", " 12" and an
        // empty text fall through and bind as text.
        if (ec == std::errc() && end == text.data() + text.size()) {
          sqlite3_bind_int64(stmt, index, number);
          continue;
        }
      } else if (type == TDbParamType::Float) {
        double number = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
        // "1.5" binds as a real; "1,5" stops at the comma and binds as text.
        if (ec == std::errc() && end == text.data() + text.size()) {
          sqlite3_bind_double(stmt, index, number);
          continue;
        }
      }
      const std::string utf8 = Win1251ToUtf8(*params[i]);
      // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is destroyed at
      // the end of this pass.
      sqlite3_bind_text(stmt, index, utf8.data(), static_cast<int>(utf8.size()), SQLITE_TRANSIENT);
    }
  }

  // Switches on the storage type of this very value, because SQLite lets a column hold values of
  // differing types; the column's type only shapes the formatting.
  static std::optional<std::string> Value(sqlite3_stmt* stmt, int i, int adoType) {
    switch (sqlite3_column_type(stmt, i)) {
      case SQLITE_NULL: return std::nullopt;
      case SQLITE_BLOB: {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        // SQLite returns a null pointer for a zero-length blob, hence the empty text. Bytes are
        // returned as they are, without conversion.
        return std::string(data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
      }
      case SQLITE_FLOAT:
        if (adoType == adBoolean) return FormatDbValue(adoType, sqlite3_column_double(stmt, i) != 0 ? "1" : "0");
        if (adoType == adDBDate || adoType == adDBTimeStamp || IsBinaryAdoType(adoType) || adoType == adVarWChar ||
            adoType == adWChar || adoType == adLongVarWChar)
          return DbFloatText(sqlite3_column_double(stmt, i));
        return FormatDbValue(adDouble, DbFloatText(sqlite3_column_double(stmt, i)));
      case SQLITE_INTEGER: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        if (adoType == adBoolean) return FormatDbValue(adoType, text);
        return FormatDbValue(adBigInt, text);
      }
      default: {
        const char* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, i));
        // The length is asked for after sqlite3_column_text, so it counts the bytes of the UTF-8
        // form just produced. It also keeps zero bytes inside the text.
        const std::string_view view(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
        return FormatDbValue(IsBinaryAdoType(adoType) ? adVarWChar : adoType, view);
      }
    }
  }

  sqlite3* db_ = nullptr;
  // Empty means no time limit.
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};

}  // namespace

std::unique_ptr<TDbConnection> CreateSqliteConnection() { return std::make_unique<TSqliteConnection>(); }

}  // namespace ferian::db
