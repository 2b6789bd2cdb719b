// The SQL dialect layer. The system's SQL texts are written in the SQL Server
// dialect (names in square brackets, TOP, ISNULL, LEN, LIKE, "#" temporary
// tables, schema dbo); this unit makes them usable on the other kinds:
//
//  - sqlCorrectSyntax(kind, text) rewrites a whole statement for PostgreSQL
//    (kind 5) and returns every other kind's text unchanged. Every statement
//    of a connection opened by TConnectInfo::Connect passes through it
//    (DialectWillExecute is the connection's will-execute hook), so callers
//    write SQL Server texts and never call it themselves for execution; call
//    it to get the text a log line shows.
//  - The builders give the kind's form of literals and expressions
//    (DateLiteral, IsNullExpr, CollateClause, ...); they throw
//    EConnectInfoError "Wrong DBType=..." for a kind they do not serve.
//  - Values from outside go into statements as bound parameters: build the
//    statement with TSqlStatement (db/connect/sqlstatement.h), which gives
//    the executed form with placeholders and the logged form with literals.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "applib/numbers.h"
#include "core/text/datetime.h"

namespace ferian::db {

class TDbConnection;

// The rewriter refuses a statement: the message names the statement.
class ESqlSyntaxError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// ---- rewriting ----------------------------------------------------------------

// The text rewritten for the kind (PostgreSQL only; others unchanged).
// Throws ESqlSyntaxError for TOP with UNION, INTERSECT, EXCEPT, PERCENT or
// TIES, and when a replacement would overlap text already copied.
std::string sqlCorrectSyntax(std::uint8_t kind, std::string_view text);

// The will-execute hook: the kind from the connection's connection text;
// the statement is replaced by its rewritten form. (Record sets are read
// whole, so PostgreSQL's row-by-row cache setting has nothing to change.)
void DialectWillExecute(const TDbConnection& connection, std::string& sql);
// Makes DialectWillExecute the connection's hook (what Connect does for a
// connection that has none).
void InstallDialectHook(TDbConnection& connection);

// ---- function families --------------------------------------------------------

// In the order the rewriter walks them.
enum class TSqlFunctionFamily { CurrentTime = 0, NewGuid = 1, CurrentUser = 2, ClientHost = 3 };

// The family's entry for the kind (1-5); empty when it has none.
std::string_view FunctionOfKind(TSqlFunctionFamily family, std::uint8_t kind);

// For a non-empty text equal (any case) to an entry of one of the families
// (any kind; "Now$()" for the current time, "gen_random_uuid()" for a new
// GUID), tried in the order given: text becomes that family's entry for the
// kind, when it has one. Whether text was replaced.
bool TranslateFunction(std::uint8_t kind, std::string& text, std::initializer_list<TSqlFunctionFamily> families);

// ---- builders -----------------------------------------------------------------

std::string DateLiteral(std::uint8_t kind, TDateTime date);
std::string TimeLiteral(std::uint8_t kind, TDateTime time);
enum class TWithMilliseconds : bool { No = false, Yes = true };
std::string DateTimeLiteral(std::uint8_t kind, TWithMilliseconds withMilliseconds, TDateTime moment);
std::string BoolLiteral(std::uint8_t kind, bool value);
// The number's shortest text (15 significant digits) with '.'.
std::string FloatLiteral(double number);
// The text in single quotes with inner single quotes doubled.
std::string QuotedSqlText(std::string_view text);

// A value that goes into a LIKE pattern, with the pattern's own characters
// escaped for the kind ('%', '_', the escape character '\\', and '[' for
// SQL Server and SQL Server Compact), so that the value matches only itself:
// a declarant code "%" must not match every declarant. The pattern built
// around it (LikeEscaped(kind, value) + "%") goes in as a bound value and is
// followed by kLikeEscape.
std::string LikeEscaped(std::uint8_t kind, std::string_view value);
inline constexpr std::string_view kLikeEscape = " ESCAPE '\\'";

// "[" + name + "]" with every "." as "].["; a name holding "[" unchanged.
std::string BracketName(std::string_view name);
std::string IsNullExpr(std::uint8_t kind, std::string_view name, std::string_view defaultValue);
std::string IsNull2Expr(std::uint8_t kind, std::string_view name1, std::string_view name2,
                        std::string_view defaultValue);
std::string IsNullCompare(std::uint8_t kind, std::string_view name, std::string_view op, std::string_view value);
std::string InStrExpr(std::uint8_t kind, std::string_view needle, std::string_view haystack);
std::string CastToVarchar(std::uint8_t kind, std::string_view name);
std::string ReplaceExpr(std::uint8_t kind, std::string_view text, std::string_view oldText, std::string_view newText);
std::string CollateClause(std::uint8_t kind);
// What asks a SELECT for its first row only: Top after SELECT ("TOP 1" where
// the kind knows TOP), Limit at the end (" LIMIT 1" where it knows LIMIT);
// both empty for a kind that has neither.
struct TFirstRowOnly {
  std::string_view Top;
  std::string_view Limit;
};
TFirstRowOnly FirstRowOnly(std::uint8_t kind);

// A value for a statement: what a script or lookup hands over, with its type.
struct TSqlValue {
  enum class TType { Null, Text, Integer, Float, Boolean, Date, Time, DateTime, Unknown };
  TType Type = TType::Null;
  std::string Text;         // Text; Float: its literal text; Unknown: the type's name
  std::int64_t Integer = 0;
  bool Boolean = false;
  TDateTime Moment = 0;     // Date, Time, DateTime
  bool Milliseconds = false;  // DateTime: written with milliseconds

  static TSqlValue Null() { return {}; }
  static TSqlValue OfText(std::string_view text);
  static TSqlValue OfInteger(std::int64_t value);
  static TSqlValue OfFloat(double value);
  // A decimal written by its own digits (mantissa x 10^-scale).
  static TSqlValue OfDecimal(const applib::TDecimal& value);
  static TSqlValue OfBoolean(bool value);
  static TSqlValue OfDate(TDateTime date);
  static TSqlValue OfTime(TDateTime time);
  static TSqlValue OfDateTime(TDateTime moment, TWithMilliseconds withMilliseconds = TWithMilliseconds::No);
  // An application-library variant: unassigned has no data type ("ftUnknown").
  static TSqlValue OfVariant(const applib::TVariant& value);
};

// "NULL", the quoted text, the decimal number, BoolLiteral, FloatLiteral, or
// DateTimeLiteral without milliseconds for dates and times; another type
// throws EConnectInfoError "Неизвестный тип данных (...) в переменной типа Variant!".
std::string VariantToSqlLiteral(std::uint8_t kind, const TSqlValue& value);
std::string VariantToSqlLiteral(std::uint8_t kind, const applib::TVariant& value);

// ---- names and fields -----------------------------------------------------------

// Non-empty and beginning (any case) with "#", "temp." or "temp_".
bool IsTempTableName(std::string_view name);

// The kind of the database a connection reaches (its connection text); 0
// for none or a connection opened without a description.
std::uint8_t KindOfDataSet(const TDbConnection* connection);

// What decides whether a grid may sort by a field in SQL.
enum class TFieldKind { Data, Calculated, Lookup, InternalCalc, Aggregate };
struct TSqlFieldInfo {
  int AdoType = 0;           // the column's ADO type code (db/connect/dbvalues.h)
  TFieldKind Kind = TFieldKind::Data;
  bool HasLookupSource = false;
};
// False for none and for a large object other than a (wide) memo; then true
// for a data field, and for another kind only with a lookup source.
bool IsSqlSortableField(const TSqlFieldInfo* field);

}  // namespace ferian::db
