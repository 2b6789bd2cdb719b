/*
 * Provides the databases and drivers of the connection tests. Cluster details come from
 * environment variables, and the ODBC setup is handed over the same way, so it must run before the
 * first ODBC connection. SQLite files are made by running a script from the test data.
 */
#include "tests/support/db_fixture.h"
#include "tests/support/test_paths.h"

#include <sqlite3.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace ferian::testing {

std::string PgClusterInfo(std::string& skipReason) {
  const char* info = std::getenv("FERIAN_PG");
  if (info && *info) return info;
  const char* why = std::getenv("FERIAN_PG_SKIP");
  skipReason = why && *why ? why : "no PostgreSQL cluster: run the tests through scripts/test";
  return {};
}

// Compares key and "=" at the start of each word, so a key matches only in full. Values end at a
// space; an absent key gives an empty string.
std::string PgInfoValue(const std::string& info, const std::string& key) {
  std::istringstream in(info);
  std::string word;
  while (in >> word)
    if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
  return {};
}

std::string PgPassword() {
  const char* password = std::getenv("FERIAN_PG_PASSWORD");
  return password ? password : "p}w\"1";
}

void UsePrivateOdbcDrivers(const std::string& folder) {
  // unixODBC reads its driver list once per process: the first folder stays.
  static bool done = false;
  if (done) return;
  done = true;
  const std::string dir = "/usr/lib/x86_64-linux-gnu/odbc/";
  std::ofstream(folder + "/odbcinst.ini") << "[PostgreSQL Unicode]\nDriver=" << dir << "psqlodbcw.so\n\n"
                                          << "[SQLite3 ODBC Driver]\nDriver=" << dir << "libsqlite3odbc.so\n\n"
                                          << "[FreeTDS]\nDriver=" << dir << "libtdsodbc.so\n";
  // An empty file gives ODBCINI something to point at, so no user data sources are read.
  std::ofstream(folder + "/odbc.ini") << "";
  setenv("ODBCSYSINI", folder.c_str(), 1);
  setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
}

void MakeSqliteFixture(const std::string& file, const std::string& script) {
  std::ifstream in(std::string(FERIAN_TEST_DATA) + "/sql/" + script);
  if (!in) throw std::runtime_error("no script " + script);
  std::stringstream sql;
  sql << in.rdbuf();
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) throw std::runtime_error("cannot create " + file);
  char* error = nullptr;
  const int rc = sqlite3_exec(db, sql.str().c_str(), nullptr, nullptr, &error);
  // Copied before sqlite3_free releases the text. The pointer stays null on success, and a string
  // must not be built from null.
  const std::string message = error ? error : "";
  sqlite3_free(error);
  // Closed before the result is tested, so the throw below leaks no handle.
  sqlite3_close(db);
  if (rc != SQLITE_OK) throw std::runtime_error("fixture: " + message);
}

}  // namespace ferian::testing
