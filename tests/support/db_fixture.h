// The databases of the connection tests: the throwaway PostgreSQL cluster
// that scripts/test starts (FERIAN_PG), a private ODBC driver list, and the
// same fixture rows in a SQLite file.
#pragma once

#include <string>

namespace ferian::testing {

// The cluster's connection info ("host=... port=... dbname=..."), or empty
// with the reason in skipReason.
std::string PgClusterInfo(std::string& skipReason);
// One value of the connection info ("host", "port", "dbname").
std::string PgInfoValue(const std::string& info, const std::string& key);
// The password of the cluster's scram role ferian_pw.
std::string PgPassword();

// Writes odbcinst.ini naming the PostgreSQL, SQLite and FreeTDS drivers into
// the folder and points unixODBC at it (ODBCSYSINI, ODBCINI). unixODBC reads
// the list once per process, so only the first call acts: give it a folder
// that lives as long as the test program.
void UsePrivateOdbcDrivers(const std::string& folder);

// Creates the SQLite file with the tables of a script of tests/data/sql/: by
// default the fixture table "kinds" of sqlite.sql.
void MakeSqliteFixture(const std::string& file, const std::string& script = "sqlite.sql");

}  // namespace ferian::testing
