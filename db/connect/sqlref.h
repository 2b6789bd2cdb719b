// SQL reference tables: when the declaration program keeps a reference in its
// SQL database (listed in its SqlRef setting, present there with rows), the
// reference lookups ask that table instead of the DBF file, with the same
// arguments and the same lookup state:
//   IsSqlRefMissing   whether the table can serve the lookups;
//   GetSqlRefValue    a value of the table by key fields and values;
//   CheckSqlRefValues the document's boxes against the table, with findings
//                     and the codes text the caller caches and replays.
// Key values are typed (core/refs/refkey.h): literals, or boxes of the
// document under check read as every rule reads them. Values reach the database as bound
// parameters typed after their columns; the log shows each statement with its
// values written in. Table and column names must be plain identifiers. The
// rows' values are compared with the boxes as the DBF check compares them
// (SameRefValue, RefValueAgrees of core/refs/refcheck.h).
//
// Whether a table is missing and which columns it has are remembered per
// table until the run ends or the connections are reopened.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/refs/refdb.h"

namespace ferian::db {

bool IsSqlRefMissing(TRuntime& rt, std::string_view table);
void GetSqlRefValue(TRuntime& rt, std::string_view table, const std::vector<std::string>& keyFields,
                    std::string& result, bool allValues, bool fromLast, std::string_view date,
                    std::string_view resultField, const TRefKeys& keyValues);
bool CheckSqlRefValues(TRuntime& rt, bool report, std::string_view table, const std::vector<std::string>& keyFields,
                       bool warnIfMissing, std::string_view date, std::string& codes,
                       const TRefKeys& keyValues);

// The type letter of a column by its ADO type: "N", "F", "D", "T", "DT" or "S".
std::string SqlRefTypeLetter(int adoType);
// Letters, digits and "_" (Cyrillic letters included), at most 128 characters.
bool IsSqlIdentifier(std::string_view name);
// Appends the condition that finds the rows whose text column holds the value
// as the reference checks compare it: letter case and blanks at the end of
// the column's value do not count. Both sides are upper-cased by the
// system's own table (on PostgreSQL by TRANSLATE, whatever the database's
// locale; elsewhere by UPPER, which is the system's own on SQLite); the value
// and the letter maps go in bound.
class TSqlStatement;
void AppendSameRefTextCondition(TSqlStatement& st, std::string_view column, std::string_view value);
// Forgets what the lookups remembered of the tables.
void ForgetSqlRefTables(TRuntime& rt);

// The lookups above as the runtime's RefDatabase.
class TSqlRefDatabase : public IRefDatabase {
 public:
  bool IsSqlRefMissing(TRuntime& rt, std::string_view table) override;
  std::string GetSqlRefValue(TRuntime& rt, std::string_view table, const TRefQuery& query,
                             std::string_view column) override;
  bool CheckSqlRefValues(TRuntime& rt, bool report, std::string_view table, const TRefQuery& query,
                         bool code4AsWarning, std::string& findingsText) override;
};

}  // namespace ferian::db
