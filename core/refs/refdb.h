// The SQL side of the reference lookups. When the declaration program keeps
// a reference in its SQL database (its setting SqlRef), the lookups ask the
// database through this interface, with the same arguments and results as
// the DBF lookups. The database layer implements it; until it is connected
// the run uses TDisconnectedRefDatabase: every table is missing there, so the
// lookups fall back to the DBF files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferian {

class TRuntime;

// One question to a reference: key fields and values ("%%" literals or box
// ids), the validity date (may be empty) and the search options.
struct TRefQuery {
  std::vector<std::string> Fields;
  std::vector<std::string> Values;
  std::string ValidityDate;
  bool Backward = false;
  bool AllMatches = false;
};

class IRefDatabase {
 public:
  virtual ~IRefDatabase() = default;
  // IsSqlRefMissing: true when the database is not in use or not connected,
  // the table does not exist there or has no rows, or the probe fails.
  virtual bool IsSqlRefMissing(TRuntime& rt, std::string_view table) = 0;
  // GetSqlRefValue: the column of the row found (empty when none, when the
  // connection is missing or the query fails); sets the lookup state with the
  // reference name "SQL:" + table.
  virtual std::string GetSqlRefValue(TRuntime& rt, std::string_view table, const TRefQuery& query,
                                     std::string_view column) = 0;
  // CheckSqlRefValues: the SQL twin of the DBF value check: same result, same
  // findings (recorded when report is set) and the same findings text.
  virtual bool CheckSqlRefValues(TRuntime& rt, bool report, std::string_view table,
                                 const TRefQuery& query, bool code4AsWarning,
                                 std::string& findingsText) = 0;
};

// A database that is not connected: every table is missing, a value lookup
// answers empty and a check finds nothing and records nothing.
class TDisconnectedRefDatabase : public IRefDatabase {
 public:
  bool IsSqlRefMissing(TRuntime& rt, std::string_view table) override;
  std::string GetSqlRefValue(TRuntime& rt, std::string_view table, const TRefQuery& query,
                             std::string_view column) override;
  bool CheckSqlRefValues(TRuntime& rt, bool report, std::string_view table, const TRefQuery& query,
                         bool code4AsWarning, std::string& findingsText) override;
};

// The database the lookups use: the one set in the runtime, else a
// disconnected one.
IRefDatabase& RefDatabaseOf(TRuntime& rt);

}  // namespace ferian
