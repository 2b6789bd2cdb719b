// Statements written for an Access (Jet) database, brought into the form the
// SQLite copy of its tables runs (db/connect/access_engine.cpp):
//   - TOP n after SELECT [DISTINCT | ALL] becomes LIMIT n at the end of that
//     SELECT (a sub-query's before its closing parenthesis);
//   - #...# date literals (month/day/year, a time, or both) become texts in
//     the form the copy keeps dates in (AccessDateText);
//   - "..." texts become '...' texts (Jet reads double quotes as texts);
//   - True and False become -1 and 0, Jet's values;
//   - IsNull( becomes JetIsNull( (ISNULL is an operator keyword of SQLite);
//   - every ORDER BY term sorts texts without regard to case, as Jet does,
//     also when it is an expression (the columns themselves carry the
//     case-insensitive collation);
// and says which names the statement mentions (the tables to copy before it
// runs) and whether it would change data. IIf, IsNull, InStr, Switch, Now,
// CVar and GenGUID keep their names: the copy has them as SQL functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferian::db {

struct TAccessStatement {
  std::string Sql;
  // Bare words and bracketed names outside literals (Windows-1251), each once.
  std::vector<std::string> Names;
  // Not a query (INSERT, UPDATE, DELETE, DDL, SELECT ... INTO, ...).
  bool Writes = false;
};

// Throws EDbError for what the copy cannot run the way Jet would: TOP n
// PERCENT, a malformed date literal, an unterminated literal.
TAccessStatement TranslateAccessSql(std::string_view sql);

// The text a date is kept as: "YYYY-MM-DD" for a midnight, else
// "YYYY-MM-DD HH:MM:SS"; a time alone falls on 30.12.1899, Jet's day zero.
// Reads month/day/year dates (Jet's literals), ISO dates and
// DD.MM.YYYY, each with an optional time "HH:MM[:SS]" (with AM/PM for the
// month/day/year form); false when the text is none of them.
bool AccessDateText(std::string_view text, std::string& canonical);

// The name Jet's IsNull goes by in the copy (ISNULL is an operator there).
inline constexpr const char* kAccessIsNullFunction = "JetIsNull";

// The name of the case-insensitive collation of the copy's text columns.
inline constexpr const char* kAccessTextCollation = "Cyrillic_General_CI_AS";

}  // namespace ferian::db
