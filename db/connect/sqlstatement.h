// Statements with values, and the probes of the database catalogue.
//
// A statement is built from SQL pieces of the system's own (written in the
// SQL Server dialect, names in square brackets) and values from outside:
//
//   TSqlStatement st(kind);
//   st << "SELECT [Num] FROM [Goods] WHERE [Code]=" << TSqlValue::OfText(code)
//      << " AND [Day]>=" << TSqlValue::OfDate(day);
//   TDbRecordSet rows = st.Query(connection);   // placeholders, values bound
//   WriteLog(st.LogText());                      // the same with literals
//
// The executed form carries the kind's placeholders ("$1", "$2" for
// PostgreSQL, "?" otherwise) and binds the values typed (db/connect/dbconnection.h
// TDbParamType); the logged form writes each value as a literal: texts in
// single quotes with inner quotes doubled, numbers plain, booleans and dates
// as the kind's literals. Both pass through sqlCorrectSyntax, so the log
// shows the text the database is given, with the values in place.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "applib/numbers.h"
#include "db/connect/dbconnection.h"
#include "db/connect/sqldialect.h"

namespace ferian::db {

class TSqlStatement {
 public:
  explicit TSqlStatement(std::uint8_t kind) : kind_(kind) {}

  // Appends SQL text of the system's own (never a value from outside).
  TSqlStatement& Sql(std::string_view piece);
  // Appends a value; throws for a type the kind cannot write (like
  // VariantToSqlLiteral) or a date for a kind without date literals.
  TSqlStatement& Value(const TSqlValue& value);
  TSqlStatement& operator<<(std::string_view piece) { return Sql(piece); }
  TSqlStatement& operator<<(const TSqlValue& value) { return Value(value); }

  std::uint8_t Kind() const { return kind_; }
  // The executed form (placeholders), rewritten for the kind.
  std::string ExecText() const;
  const TDbParams& Params() const { return params_; }
  const TDbParamTypes& ParamTypes() const { return types_; }
  // The logged form (literals), rewritten for the kind.
  std::string LogText() const;

  TDbRecordSet Query(TDbConnection& connection) const;
  int Execute(TDbConnection& connection) const;

 private:
  std::uint8_t kind_;
  std::string exec_;
  std::string log_;
  TDbParams params_;
  TDbParamTypes types_;
};

// ---- probes (database errors propagate to the caller) --------------------------

// Whether the table exists: SQLite asks sqlite_master (sqlite_temp_master for
// a "temp." name); SQL Server asks OBJECT_ID in tempdb for a "#" name;
// PostgreSQL asks to_regclass for a temporary name and
// information_schema.tables of schema public otherwise; the other kinds ask
// the driver's catalogue. Names are compared lower-cased; false for an empty name.
bool TableExistsOfKind(TDbConnection& connection, std::uint8_t kind, std::string_view name);
// The same with the kind of the connection's connection text.
bool TableExists(TDbConnection& connection, std::string_view name);
// Whether the table has an index of that name (both compared lower-cased).
bool IndexExists(TDbConnection& connection, std::uint8_t kind, std::string_view table, std::string_view index);
// The names of the table's indexes, sorted (the table compared lower-cased):
// SQLite from sqlite_master, PostgreSQL from pg_index; none for the other kinds.
std::vector<std::string> IndexNamesOfTable(TDbConnection& connection, std::uint8_t kind, std::string_view table);
// Whether the record set has a field of that name (any case).
bool RecordsetHasField(const TDbRecordSet& records, std::string_view name);
// Whether the query gives no rows.
bool IsQueryEmpty(TDbConnection& connection, std::string_view text);
bool IsQueryEmpty(TDbConnection& connection, const TSqlStatement& statement);
// The first field of the first row: null for no rows or a NULL; integers
// (64-bit ones included) as 64-bit integers, floats and decimals as floats,
// booleans as booleans, anything else as its text (db/connect/dbvalues.h).
applib::TVariant QueryValue(TDbConnection& connection, std::string_view text);
// A cell as a value: integers as 64-bit integers, floats and decimals as
// floats (a point or a comma), booleans as booleans, NULL as null, anything
// else as text.
applib::TVariant CellVariant(const TDbRecordSet& rows, int field);

}  // namespace ferian::db
