// A run whose declaration program keeps its data in an SQL database: the
// program's folder with a Zrv.ini naming the database (the test cluster, a
// database made for the test, a SQLite file or a server that is not there),
// a reference folder, a run log and the run's clock fixed.
#pragma once

#include <string>
#include <vector>

#include "core/startup/runtime.h"
#include "tests/support/temp_dir.h"

namespace ferian::testing {

struct TSqlModeRun {
  TempDir dir;
  TRuntime rt;

  TSqlModeRun();
  // Zrv.ini with section SQL of these "key=value" lines (code page 866; the
  // password given in plain text is stored scrambled).
  void WriteZrvIni(const std::vector<std::string>& sqlLines, const std::string& password = {});
  // The lines of the declaration database on the cluster (fix login).
  static std::vector<std::string> ClusterLines(const std::string& clusterInfo, const std::string& database,
                                               const std::string& user);
  // The run log as lines (Windows-1251, without the line ends).
  std::vector<std::string> LogLines() const;
  std::string Log() const;
  // "12.12.26 10:20:30": the fixed clock as the log lines write it.
  static const char* kNowText;
};

// How a scratch database compares texts: the server's plain default, or as
// the declaration program's databases do (Russian ICU default collation and
// the case-insensitive collation Cyrillic_General_CI_AS that its structure
// file names).
enum class TScratchCollation { Plain, Russian };

// A database of the cluster made for one test (as the trusted superuser,
// owned by ferian_trust) and dropped afterwards; empty name when there is no
// cluster.
class TScratchPgDatabase {
 public:
  explicit TScratchPgDatabase(const std::string& clusterInfo, TScratchCollation collation = TScratchCollation::Plain);
  ~TScratchPgDatabase();
  TScratchPgDatabase(const TScratchPgDatabase&) = delete;
  TScratchPgDatabase& operator=(const TScratchPgDatabase&) = delete;
  const std::string& Name() const { return name_; }
  // Runs a statement in the database as its owner.
  void Execute(const std::string& sql);

 private:
  void Drop();

  std::string info_;
  std::string name_;
};

}  // namespace ferian::testing
