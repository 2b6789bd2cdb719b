/*
 * Provides two independent helpers for tests in SQL mode. TSqlModeRun sets up a runtime over
 * temporary folders with a fixed clock and an open log; its Zrv.ini exists only after WriteZrvIni,
 * which must therefore come before anything reads the settings. TScratchPgDatabase creates a
 * database on the cluster as superuser, runs statements in it as its owner, and drops it in the
 * destructor.
 */
#include "tests/support/sqlmode_fixture.h"

#include <unistd.h>

#include <atomic>

#include "applib/system.h"
#include "core/files/fileio.h"
#include "core/text/datetime.h"
#include "core/text/text.h"
#include "db/connect/dbconnection.h"
#include "tests/support/db_fixture.h"

namespace ferian::testing {

// Must match the date and time that the constructor fixes the clock to.
const char* TSqlModeRun::kNowText = "12.12.26 10:20:30";

TSqlModeRun::TSqlModeRun() {
  rt.ZrvPath = dir.File("zorvel/");
  rt.ZrvIniPath = dir.File("zorvel/Zrv.ini");
  rt.RefDir = dir.File("ref/");
  rt.UserDir = dir.File("user/");
  rt.WorkDir = dir.File("prog/");
  rt.ParvekDir = dir.File("prog/");
  rt.TempDir = dir.File("tmp/");
  rt.SettingsFile = dir.File("user/Parvek.ini");
  // ParvekDir is left out because it is the same folder as WorkDir.
  for (const std::string& folder : {rt.ZrvPath, rt.RefDir, rt.UserDir, rt.WorkDir, rt.TempDir}) ForceDirectories(folder);
  rt.clock.Fix(EncodeDate(2026, 12, 12) + EncodeTime(10, 20, 30, 0));
  rt.log.Open(dir.File("Dolmex.log"));
}

// Writes the whole file anew, so lines from an earlier call are gone.
void TSqlModeRun::WriteZrvIni(const std::vector<std::string>& sqlLines, const std::string& password) {
  std::string text = "[System]\r\nRefersPath=%SYSPATH%\\Ref\r\n\r\n[SQL]\r\n";
  for (const std::string& line : sqlLines) text += line + "\r\n";
  if (!password.empty()) text += "Password=" + applib::ScramblePassword(password) + "\r\n";
  dir.Write("zorvel/Zrv.ini", text);
}

std::vector<std::string> TSqlModeRun::ClusterLines(const std::string& clusterInfo, const std::string& database,
                                                   const std::string& user) {
  return {"SqlMode=Yes",
          "DBType=pgsql",
          "ServerName=" + PgInfoValue(clusterInfo, "host") + "," + PgInfoValue(clusterInfo, "port"),
          "DBName=" + database,
          "LoginType=fix",
          "UserName=" + user};
}

std::string TSqlModeRun::Log() const {
  std::string bytes;
  ReadWholeFile(dir.File("Dolmex.log"), bytes);
  return bytes;
}

// The text "a", CR LF, "b", CR LF gives two lines: after "b" the position is 6, the size, so no
// empty line is added. A last line without its line end is still returned.
std::vector<std::string> TSqlModeRun::LogLines() const {
  std::vector<std::string> lines;
  const std::string text = Log();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

namespace {

// Callers use the returned connection as a temporary, so it is released at the end of the
// statement.
std::unique_ptr<db::TDbConnection> OpenAsSuperuser(const std::string& info, const std::string& database) {
  auto c = db::CreateDbConnection(db::TDbEngine::PostgreSQL);
  db::TDbOpenParams p;
  p.Engine = db::TDbEngine::PostgreSQL;
  p.Host = PgInfoValue(info, "host");
  p.Port = PgInfoValue(info, "port");
  p.Database = database;
  p.User = "postgres";
  c->Open(p);
  return c;
}

}  // namespace

TScratchPgDatabase::TScratchPgDatabase(const std::string& clusterInfo, TScratchCollation collation)
    : info_(clusterInfo) {
  if (info_.empty()) return;
  // The process id separates test programs running side by side on one cluster, the counter the
  // databases within one program.
  static std::atomic<int> counter{0};
  name_ = "ferian_scratch_" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
  if (collation == TScratchCollation::Plain) {
    OpenAsSuperuser(info_, "postgres")->Execute("CREATE DATABASE " + name_ + " OWNER ferian_trust");
    return;
  }
  // PostgreSQL accepts a locale that differs from the template's only when copying template0.
  OpenAsSuperuser(info_, "postgres")
      ->Execute("CREATE DATABASE " + name_ +
                " OWNER ferian_trust TEMPLATE template0 LOCALE_PROVIDER icu ICU_LOCALE 'ru-RU' LOCALE 'C'");
  // A constructor that throws gets no destructor call, so the database just created has to be
  // dropped here.
  try {
    // Level 2 strength ignores case but not accents; deterministic = false is what lets texts that
    // differ only in case compare as equal.
    Execute(
        "CREATE COLLATION cyrillic_general_ci_as (provider = icu, locale = 'ru-RU-u-ks-level2', deterministic = false)");
  } catch (...) {
    Drop();
    throw;
  }
}

TScratchPgDatabase::~TScratchPgDatabase() { Drop(); }

// FORCE ends sessions still connected, which would otherwise block the drop. Errors are swallowed
// because the destructor calls this, and the cleared name makes a second call do nothing.
void TScratchPgDatabase::Drop() {
  if (name_.empty()) return;
  try {
    OpenAsSuperuser(info_, "postgres")->Execute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
  } catch (...) {
  }
  name_.clear();
}

// Opens a connection for each call, so temporary tables and SET values do not last to the next
// one. Needs a cluster: without one the name is empty.
void TScratchPgDatabase::Execute(const std::string& sql) {
  auto c = db::CreateDbConnection(db::TDbEngine::PostgreSQL);
  db::TDbOpenParams p;
  p.Engine = db::TDbEngine::PostgreSQL;
  p.Host = PgInfoValue(info_, "host");
  p.Port = PgInfoValue(info_, "port");
  p.Database = name_;
  p.User = "ferian_trust";
  c->Open(p);
  c->Execute(sql);
}

}  // namespace ferian::testing
