// Reading the structure of a live database into the structure model.
//
// SQL Server is read through its catalogue queries. PostgreSQL and SQLite
// are read through their catalogue queries where there are some (indexes,
// keys, triggers, routines); their tables and columns come from readers of
// our own that give the rows of a schema rowset: the same field names, an
// ADO type code and the column flags (0x10 fixed length, 0x80 long data),
// following the one mapping of type names below. Access and SQL Server
// Compact have no catalogue of their own here: reading them fails with a
// clear message.
//
// Catalogue queries and the statements of the structure code bypass the
// connection's will-execute hook: they are sent as the kind expects them,
// and the texts written in SQL Server's dialect pass through sqlCorrectSyntax
// explicitly where the model asks for it.

#include <algorithm>
#include <cctype>

#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/connectinfo.h"
#include "db/connect/dbvalues.h"
#include "db/connect/sqldialect.h"
#include "db/sqlite/sqliteapi.h"
#include "db/sqlite/sqlitemeta.h"
#include "db/structure/adoread.h"
#include "db/structure/adostruct.h"

namespace ferian::db {

// ---- row access ----------------------------------------------------------------------------------

THookPause::THookPause(TDbConnection& connection) : connection_(connection) {
  // A moved-from std::function is valid but its content is unspecified, so the hook is set to null
  // explicitly. Without that second line the hook might still fire during the pause.
  saved_ = std::move(connection.WillExecute);
  connection.WillExecute = nullptr;
}
// The destructor also runs while an exception unwinds, so a query that throws still gets its hook
// back. Pauses may be nested: the inner one saves and restores an empty hook, and the outer one
// puts the real hook back. A hook assigned to the connection during a pause is overwritten here.
THookPause::~THookPause() { connection_.WillExecute = std::move(saved_); }

// Tells whether the record set has the column at all, not whether the value is NULL.
// LoadFromRecordset of the columns depends on this to tell a schema row from a row of the SQL
// Server catalogue query.
bool RowHas(const TDbRecordSet& row, std::string_view field) { return row.FieldIndex(field) >= 0; }

// A missing field reads as empty text and raises nothing, so one loader can serve row shapes with
// different fields. A caller that must tell a missing field from an empty one asks RowHas first.
std::string RowText(const TDbRecordSet& row, std::string_view field) {
  const int at = row.FieldIndex(field);
  return at < 0 ? std::string() : row.AsText(at);
}

// ifNull answers for a NULL and also for a missing field. Text that is present but is no number
// gives 0, not ifNull, so a caller passing -1 learns only that nothing was there. The text is
// tried as a boolean word, then as an integer, then as a real number.
long long RowInt(const TDbRecordSet& row, std::string_view field, long long ifNull) {
  const int at = row.FieldIndex(field);
  if (at < 0 || row.IsNull(at)) return ifNull;
  const std::string text = Trim(row.AsText(at));
  if (SameText(text, "True")) return 1;
  if (SameText(text, "False")) return 0;
  long long value = 0;
  if (TryStrToInt(text, value)) return value;
  double real = 0;
  // Reached for numbers that arrive with a decimal part. The cast cuts toward zero, so "12.7"
  // gives 12 and "-12.7" gives -12.
  if (TryTextToFloat(text, '.', real)) return static_cast<long long>(real);
  return 0;
}

// Takes the spellings the engines use for true: "True", "t" as PostgreSQL prints a boolean, and
// "YES" as information_schema writes is_nullable. Everything else goes through RowInt, where a
// non-zero number is true, while "NO", "f", NULL, an empty text or a missing field gives 0 and so
// false.
bool RowBool(const TDbRecordSet& row, std::string_view field) {
  const std::string text = Trim(RowText(row, field));
  if (SameText(text, "True") || SameText(text, "t") || SameText(text, "YES")) return true;
  return RowInt(row, field, 0) != 0;
}

namespace {

// Quotes a name for the error messages only. Quotes inside the name are not doubled, so the result
// must not be used as an identifier in a statement; QuotedSqlText and BracketName serve there.
std::string Q(std::string_view name) { return "\"" + std::string(name) + "\""; }

// The pause lasts for just this one query: the result is complete before the local object is
// destroyed and the hook returns. Loops that read a result and send further queries therefore
// pause the hook anew for each of them.
TDbRecordSet RunQuery(TDbConnection& connection, std::string_view sql) {
  THookPause pause(connection);
  return connection.Query(sql);
}

// Being marked noreturn, it can end the default branch of a switch in a function that must return
// a value, as in FnKeysQuery, without a dummy return.
[[noreturn]] void RaiseNoCatalogue(std::uint8_t kind) {
  throw EADOStructError("Структура базы данных вида "_w + Q(KindName(kind)) +
                        " здесь не читается: нет схем ADO (OpenSchema) для этого вида"_w);
}

// Called before the catalogue query is chosen. TriggersQuery gives an empty text for a kind it
// does not know, so without this check the loader would send an empty statement instead of
// reporting the kind.
void RequireReadableKind(std::uint8_t kind) {
  if (kind != dbMsSql && kind != dbSqlite && kind != dbPgSql) RaiseNoCatalogue(kind);
}

// ---- the type mapping of our schema rows -------------------------------------------------------
//
// A PostgreSQL type (information_schema.columns.data_type) or a SQLite
// declared type word (as the schema snapshot keeps it) gives the ADO type
// code and the column flags that a schema rowset would report; the model's
// AssignAdoType then gives one of its 25 types. Character types are the wide
// ones: both engines keep Unicode text.
//
//   PostgreSQL                SQLite                          ADO code, flags   -> type
//   boolean                   bit, bool, boolean              11 fixed          bit
//   -                         tinyint                         17 fixed          tinyint
//   smallint                  smallint                        2 fixed           smallint
//   integer                   int, integer                    3 fixed           int
//   bigint                    bigint                          20 fixed          bigint
//   real                      real                            4 fixed           real
//   double precision          float, double                   5 fixed           float
//   money                     money / smallmoney              6 fixed, 19 / 10  money / smallmoney
//   numeric                   decimal, numeric                131 fixed         decimal
//   timestamp, date, time     datetime, timestamp, date       135 fixed, 3      datetime
//   -                         smalldatetime                   135 fixed, 0      smalldatetime
//   character                 char, nchar                     130 fixed         nchar
//   character varying         varchar, nvarchar, (none)       202               nvarchar
//   text, varchar without n   text, ntext, clob               203 long          ntext
//   uuid                      uniqueidentifier                72 fixed          uniqueidentifier
//   -                         binary                          128 fixed         binary
//   -                         varbinary                       204               varbinary
//   bytea                     longvarbinary, blob, image      205 long          image
//   -                         sql_variant                     12                sql_variant
// Another PostgreSQL type fails with the unknown-type message; another
// SQLite word reads as nvarchar, as the SQLite driver reports an undeclared type.

constexpr int kFlagFixed = 0x10;
// TADOFieldInfo::LoadFromRecordset tests the same bits as the literals 0x10 and 0x80, so a change
// of these constants must be made there too. The type mapping sets no other bit.
constexpr int kFlagLong = 0x80;

// What the mapping of a type name hands to AddColumnRow. Precision is filled only for the money
// types (19 or 10). DateTimePrecision is what separates datetime (3) from smalldatetime (0), which
// otherwise share both code and flags.
struct TSchemaType {
  int Ado = 0;
  int Flags = 0;
  int Precision = 0;
  int DateTimePrecision = 0;
};

// Returns false and leaves type untouched for a name outside the mapping; PgColumnRows turns that
// into an error that names the column. hasLength matters for "character varying" alone.
bool PgSchemaType(std::string_view name, bool hasLength, TSchemaType& type) {
  const std::string n = AnsiLowerCase(name);
  auto set = [&](int ado, int flags, int precision = 0, int dtp = 0) {
    type = {ado, flags, precision, dtp};
    return true;
  };
  if (n == "boolean") return set(adBoolean, kFlagFixed);
  if (n == "smallint") return set(adSmallInt, kFlagFixed);
  if (n == "integer") return set(adInteger, kFlagFixed);
  if (n == "bigint") return set(adBigInt, kFlagFixed);
  if (n == "real") return set(adSingle, kFlagFixed);
  if (n == "double precision") return set(adDouble, kFlagFixed);
  if (n == "money") return set(adCurrency, kFlagFixed, 19);
  if (n == "numeric") return set(adNumeric, kFlagFixed);
  // information_schema spells these types out, for example "timestamp without time zone" or "time
  // with time zone", so the beginning of the name is compared instead of the whole. The time zone
  // is lost in the mapping.
  if (n.rfind("timestamp", 0) == 0 || n == "date" || n.rfind("time", 0) == 0)
    return set(adDBTimeStamp, kFlagFixed, 0, 3);
  if (n == "character") return set(adWChar, kFlagFixed);
  // A varchar declared without n has no length limit and is treated as long text. With varchar(50)
  // the length is present and the type stays a bounded one.
  if (n == "character varying") return hasLength ? set(adVarWChar, 0) : set(adLongVarWChar, kFlagLong);
  if (n == "text") return set(adLongVarWChar, kFlagLong);
  if (n == "uuid") return set(adGUID, kFlagFixed);
  if (n == "bytea") return set(adLongVarBinary, kFlagLong);
  return false;
}

// The whole word is compared, trimmed and in lower case, so it must come without its length: the
// snapshot keeps length and digits in fields of their own. varchar and nvarchar have no line here;
// they reach the last return together with empty and unknown words, and thus no word makes this
// function fail.
TSchemaType SqliteSchemaType(std::string_view word) {
  const std::string n = AnsiLowerCase(Trim(word));
  auto is = [&](std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* x) { return n == x; });
  };
  if (is({"bit", "bool", "boolean"})) return {adBoolean, kFlagFixed};
  if (is({"tinyint"})) return {adUnsignedTinyInt, kFlagFixed};
  if (is({"smallint"})) return {adSmallInt, kFlagFixed};
  if (is({"int", "integer"})) return {adInteger, kFlagFixed};
  if (is({"bigint"})) return {adBigInt, kFlagFixed};
  if (is({"real"})) return {adSingle, kFlagFixed};
  if (is({"float", "double"})) return {adDouble, kFlagFixed};
  if (is({"money"})) return {adCurrency, kFlagFixed, 19};
  if (is({"smallmoney"})) return {adCurrency, kFlagFixed, 10};
  if (is({"decimal", "numeric"})) return {adNumeric, kFlagFixed};
  if (is({"datetime", "timestamp", "date"})) return {adDBTimeStamp, kFlagFixed, 0, 3};
  if (is({"smalldatetime"})) return {adDBTimeStamp, kFlagFixed, 0, 0};
  if (is({"char", "nchar"})) return {adWChar, kFlagFixed};
  if (is({"text", "ntext", "clob"})) return {adLongVarWChar, kFlagLong};
  if (is({"uniqueidentifier"})) return {adGUID, kFlagFixed};
  if (is({"binary"})) return {adBinary, kFlagFixed};
  if (is({"varbinary"})) return {adVarBinary, 0};
  if (is({"longvarbinary", "blob", "image"})) return {adLongVarBinary, kFlagLong};
  if (is({"sql_variant"})) return {12, 0};
  return {adVarWChar, 0};
}

// The fields of a schema row of columns.
TDbRecordSet NewColumnRows() {
  // AddColumnRow fills these fields by position, so both lists must keep the same order and
  // number. The presence of COLUMN_FLAGS is what makes TADOFieldInfo::LoadFromRecordset take
  // DATA_TYPE as a numeric ADO code rather than a type name. All values are stored as text and
  // parsed again by RowInt and RowBool.
  TDbRecordSet rows;
  for (const char* name : {"TABLE_NAME", "COLUMN_NAME", "ORDINAL_POSITION", "COLUMN_HASDEFAULT", "COLUMN_DEFAULT",
                           "IS_NULLABLE", "DATA_TYPE", "CHARACTER_MAXIMUM_LENGTH", "NUMERIC_PRECISION",
                           "NUMERIC_SCALE", "DATETIME_PRECISION", "COLUMN_FLAGS", "AUTO_INCREMENT"})
    rows.AddField(name, adVarWChar);
  return rows;
}

// Writes the two words that RowInt and RowBool read back, so a flag survives the trip through a
// text field.
std::string BoolText(bool value) { return value ? "True" : "False"; }

// An empty defaultValue means the column has no default: COLUMN_HASDEFAULT becomes "False" and
// COLUMN_DEFAULT is NULL. The caller must therefore clear a default it does not want to keep
// before calling this. The numbers are taken as given; the callers zero a length, precision or
// scale that has no meaning for the type.
void AddColumnRow(TDbRecordSet& rows, const std::string& table, const std::string& column, long long position,
                  const std::string& defaultValue, bool nullable, const TSchemaType& type, long long length,
                  long long precision, long long scale, bool identity) {
  rows.AddRow({table, column, std::to_string(position), BoolText(!defaultValue.empty()),
               defaultValue.empty() ? std::optional<std::string>() : defaultValue, BoolText(nullable),
               std::to_string(type.Ado), std::to_string(length), std::to_string(precision), std::to_string(scale),
               std::to_string(type.DateTimePrecision), std::to_string(type.Flags), BoolText(identity)});
}

// PostgreSQL: the columns of a table of the schema "public".
TDbRecordSet PgColumnRows(TDbConnection& connection, std::string_view table) {
  // The table is sought in lower case, as PostgreSQL folds unquoted names. A name that matches
  // nothing gives no rows here, and TADOFieldsList::LoadFromDB then raises the error about an
  // unreadable table.
  TDbRecordSet source = RunQuery(
      connection,
      "SELECT table_name, column_name, ordinal_position, column_default, is_nullable, data_type, "
      "character_maximum_length, numeric_precision, numeric_scale, is_identity FROM information_schema.columns "
      "WHERE table_schema = 'public' AND table_name = " +
          QuotedSqlText(AnsiLowerCase(table)) + " ORDER BY ordinal_position");
  TDbRecordSet rows = NewColumnRows();
  for (source.First(); !source.Eof(); source.Next()) {
    const std::string typeName = RowText(source, "data_type");
    // The length is NULL for a varchar declared without n, and that is the only way to tell it
    // from varchar(n), since data_type is "character varying" for both.
    const bool hasLength = !source.IsNull(source.FieldIndex("character_maximum_length"));
    TSchemaType type;
    if (!PgSchemaType(typeName, hasLength, type))
      throw EADOStructError("Неизвестный тип данных "_w + Q(typeName) + " в поле "_w +
                            Q(RowText(source, "column_name")) + " таблицы "_w + Q(std::string(table)) + "!");
    // PostgreSQL returns a default as an expression with its cast, so a declared NULL may come as
    // "NULL::character varying" as well as plain "NULL". Both are cleared, and the column then
    // counts as having no default.
    std::string defaultValue = RowText(source, "column_default");
    // A declared DEFAULT NULL is no default.
    if (SameText(Trim(defaultValue), "NULL") || AnsiUpperCase(Trim(defaultValue)).rfind("NULL::", 0) == 0)
      defaultValue.clear();
    long long precision = RowInt(source, "numeric_precision", 0);
    // money takes the fixed 19 of the mapping, whatever the catalogue reports.
    if (type.Ado == adCurrency) precision = type.Precision;
    // information_schema reports a precision for integer types too, counted in bits (32 for
    // integer). It is dropped here so that only numeric and money columns carry a precision into
    // the model.
    if (type.Ado != adNumeric && type.Ado != adCurrency) precision = 0;
    AddColumnRow(rows, RowText(source, "table_name"), RowText(source, "column_name"),
                 RowInt(source, "ordinal_position", 0), defaultValue, RowBool(source, "is_nullable"), type,
                 type.Ado == adWChar || type.Ado == adVarWChar ? RowInt(source, "character_maximum_length", 0) : 0,
                 precision, type.Ado == adNumeric ? RowInt(source, "numeric_scale", 0) : 0,
                 RowBool(source, "is_identity"));
  }
  return rows;
}

// SQLite: the columns of a table from the schema snapshot.
TDbRecordSet SqliteColumnRows(TDbConnection& connection, std::string_view table) {
  const std::string quoted = QuotedSqlText(table);
  TDbRecordSet source =
      RunQuery(connection, "SELECT f.*, (SELECT count(*) FROM pragma_table_info(" + quoted +
                               ") WHERE pk > 0) AS pk_count FROM temp.vorn_fields f WHERE f.table_name = " + quoted +
                               " ORDER BY (SELECT cid FROM pragma_table_info(" + quoted +
                               ") p WHERE p.name = f.field_name)");
  TDbRecordSet rows = NewColumnRows();
  // Positions are counted from 1 in the order of the query, so they follow the declaration without
  // gaps.
  long long position = 0;
  for (source.First(); !source.Eof(); source.Next()) {
    const std::string word = RowText(source, "type");
    TSchemaType type = SqliteSchemaType(word);
    const long long length = RowInt(source, "length", 0);
    const long long digits = RowInt(source, "digits", 0);
    long long precision = type.Precision;
    long long scale = 0;
    // For decimals the snapshot's length and digits are precision and scale: decimal(10,2) gives
    // precision 10 and scale 2, and the length passed on below is 0. Other types keep the
    // precision of the mapping and scale 0.
    if (type.Ado == adNumeric) {
      precision = length;
      scale = digits;
    }
    // INTEGER PRIMARY KEY of one column is the row id: numbered by the engine.
    const bool identity = RowInt(source, "pk", 0) > 0 && RowInt(source, "pk_count", 0) == 1 &&
                          SameText(Trim(word), "integer");
    // A column is nullable when nnull is 0 or absent. The length goes out only for character and
    // binary types of bounded length; for the rest it is 0, whatever the declaration held.
    AddColumnRow(rows, std::string(table), RowText(source, "field_name"), ++position,
                 RowText(source, "dflt_value"), RowInt(source, "nnull", 0) == 0, type,
                 type.Ado == adWChar || type.Ado == adVarWChar || type.Ado == adBinary || type.Ado == adVarBinary
                     ? length
                     : 0,
                 precision, scale, identity);
  }
  return rows;
}

// SQLite: the index rows of a table in the fields of the catalogue query:
// the indexes the engine keeps, and the primary key on the row id (which
// has no index) under the name the snapshot gives it.
TDbRecordSet SqliteIndexRows(TDbConnection& connection, std::string_view table) {
  // Builds rows with the field names of the other catalogue queries, so that one loop in
  // TADOIndexesList::LoadFromDB reads all kinds. There is no CONSTRAINT or INCLUDED field: the
  // loader learns of constraints from the snapshot's key names and treats each column as a key
  // column.
  TDbRecordSet rows;
  for (const char* name :
       {"TABLE_NAME", "INDEX_NAME", "PRIMARY_KEY", "UNIQUE", "CLUSTERED", "ORDINAL_POSITION", "COLUMN_NAME", "COLLATION"})
    rows.AddField(name, adVarWChar);
  const std::string quoted = QuotedSqlText(table);
  TDbRecordSet primaryInt = RunQuery(
      connection, "SELECT name FROM pragma_table_info(" + quoted + ") WHERE pk > 0 AND upper(type) = 'INTEGER' AND " +
                      "(SELECT count(*) FROM pragma_table_info(" + quoted + ") WHERE pk > 0) = 1");
  if (!primaryInt.Eof())
    rows.AddRow({std::string(table), std::string("sqlite_autoindex_0"), std::string("True"), std::string("True"),
                 std::string("False"), std::string("1"), primaryInt.AsText(0), std::string("1")});
  TDbRecordSet indexes =
      RunQuery(connection, "SELECT name, [unique], origin FROM pragma_index_list(" + quoted + ") ORDER BY name");
  for (indexes.First(); !indexes.Eof(); indexes.Next()) {
    const std::string index = RowText(indexes, "name");
    const bool unique = RowInt(indexes, "unique", 0) != 0;
    // The origin is "pk" for the index of a primary key, "u" for that of a UNIQUE constraint and
    // "c" for one made by CREATE INDEX. Only the first is told apart here.
    const bool primary = SameText(RowText(indexes, "origin"), "pk");
    // key = 1 leaves out the columns SQLite appends to an index to find the row, and cid >= 0
    // leaves out the row id and expressions, which have no column name. An index made only of
    // expressions yields no rows and so does not reach the model. seqno starts at 0, hence the + 1
    // below, and desc becomes 2 for descending or 1 for ascending.
    TDbRecordSet columns = RunQuery(connection, "SELECT seqno, name, [desc] FROM pragma_index_xinfo(" +
                                                    QuotedSqlText(index) + ") WHERE [key] = 1 AND cid >= 0");
    for (columns.First(); !columns.Eof(); columns.Next())
      rows.AddRow({std::string(table), index, BoolText(primary), BoolText(unique), std::string("False"),
                   std::to_string(RowInt(columns, "seqno", 0) + 1), RowText(columns, "name"),
                   std::string(RowInt(columns, "desc", 0) != 0 ? "2" : "1")});
  }
  return rows;
}

}  // namespace

// ---- catalogue queries ---------------------------------------------------------------------------

std::string MsSqlColumnsQuery(std::string_view table) {
  // The row has type names and no COLUMN_FLAGS, so LoadFromRecordset resolves DATA_TYPE by name.
  // max_length is in bytes and is halved for the Unicode types: nvarchar(50) is stored as 100 and
  // read as 50. The -1 of a (max) type is left alone, because the loader recognises long types by
  // it. ROW_NUMBER closes the gaps that dropped columns leave in column_id. A table not found in
  // dbo gives no rows.
  return "SELECT " + QuotedSqlText(table) +
         " AS TABLE_NAME, name AS COLUMN_NAME, CAST(ROW_NUMBER() OVER (ORDER BY column_id) AS int) AS "
         "ORDINAL_POSITION, CAST(CASE WHEN default_object_id <> 0 THEN 1 ELSE 0 END AS bit) AS COLUMN_HASDEFAULT, "
         "OBJECT_DEFINITION(default_object_id) AS COLUMN_DEFAULT, OBJECT_NAME(default_object_id) AS DEFAULT_NAME, "
         "is_nullable AS IS_NULLABLE, TYPE_NAME(system_type_id) AS DATA_TYPE, CASE WHEN max_length > 0 AND "
         "TYPE_NAME(system_type_id) IN ('nchar', 'nvarchar') THEN max_length / 2 ELSE max_length END AS "
         "CHARACTER_MAXIMUM_LENGTH, precision AS NUMERIC_PRECISION, scale AS NUMERIC_SCALE, scale AS "
         "DATETIME_PRECISION, is_identity AS AUTO_INCREMENT FROM sys.columns WHERE object_id = OBJECT_ID(" +
         QuotedSqlText("dbo." + BracketName(table)) + ")";
}

std::string MsSqlIndexesQuery(std::string_view table) {
  // Types 1 and 2 are clustered and nonclustered indexes; heaps and the special kinds of index
  // stay out. Included columns have key_ordinal 0, so they are sorted behind the key columns and
  // then by index_column_id. That last order is the one the model keeps, as the loader adds
  // included columns as they come.
  return "SELECT " + QuotedSqlText(table) +
         " AS TABLE_NAME, i.name AS INDEX_NAME, i.is_primary_key AS [PRIMARY_KEY], i.is_unique AS [UNIQUE], "
         "i.is_unique_constraint AS [CONSTRAINT], CONVERT(bit, CASE WHEN i.index_id = 1 THEN 1 ELSE 0 END) AS "
         "[CLUSTERED], ic.key_ordinal AS ORDINAL_POSITION, c.name AS COLUMN_NAME, CASE WHEN ic.is_descending_key "
         "<> 0 THEN 2 ELSE 1 END AS [COLLATION], ic.is_included_column AS [INCLUDED] FROM sys.indexes i INNER JOIN "
         "sys.index_columns ic ON i.object_id = ic.object_id AND i.index_id = ic.index_id INNER JOIN sys.columns c "
         "ON ic.object_id = c.object_id AND ic.column_id = c.column_id WHERE i.object_id = OBJECT_ID(" +
         QuotedSqlText("dbo." + BracketName(table)) +
         ") AND i.type IN (1, 2) ORDER BY i.name, ic.is_included_column, ic.key_ordinal, ic.index_column_id";
}

std::string PgIndexesQuery(std::string_view table) {
  // The attributes joined are those of the index itself, so attnum is the place within the index,
  // not within the table. Columns past indnkeyatts are included ones: for an index on (a, b)
  // INCLUDE (c) the count is 2, and c with attnum 3 is marked. indexprs IS NULL leaves out indexes
  // over expressions. The cast to regclass raises an error in PostgreSQL if the table does not
  // exist.
  return "SELECT " + QuotedSqlText(table) +
         " AS \"TABLE_NAME\", i.indexrelid::regclass::name AS \"INDEX_NAME\", i.indisprimary AS \"PRIMARY_KEY\", "
         "i.indisunique AS \"UNIQUE\", EXISTS (SELECT * FROM pg_catalog.pg_constraint WHERE conindid = i.indexrelid "
         "AND contype = 'u') AS \"CONSTRAINT\", i.indisclustered AS \"CLUSTERED\", a.attnum AS "
         "\"ORDINAL_POSITION\", a.attname AS \"COLUMN_NAME\", CASE WHEN pg_index_column_has_property(i.indexrelid, "
         "a.attnum, 'desc') THEN 2 ELSE 1 END AS \"COLLATION\", CASE WHEN a.attnum > i.indnkeyatts THEN true ELSE "
         "false END AS \"INCLUDED\" FROM pg_catalog.pg_index i INNER JOIN pg_catalog.pg_attribute a ON "
         "i.indexrelid = a.attrelid WHERE i.indrelid = " +
         QuotedSqlText("public.\"" + AnsiLowerCase(table) + "\"") +
         "::regclass::oid AND i.indexprs IS NULL ORDER BY i.indexrelid::regclass::name, a.attnum";
}

// Each branch gives one row per pair of columns, with the key's own data repeated in every row;
// TADOFnKeysList::LoadFromDB gathers the rows by key name. The PostgreSQL names come back in lower
// case while the loaders ask for them in capitals, so the reading relies on a field lookup that
// ignores case.
std::string FnKeysQuery(std::uint8_t kind) {
  switch (kind) {
    case dbSqlite: return "SELECT * FROM temp.vorn_constraints_fk_4schema";
    case dbPgSql:
      return "SELECT rc.constraint_name AS fk_name, pk.table_name AS pk_table_name, fk.table_name AS "
             "fk_table_name, rc.unique_constraint_name AS pk_name, rc.update_rule, rc.delete_rule, pk.column_name AS "
             "pk_column_name, fk.column_name AS fk_column_name, fk.ordinal_position AS ordinal\r\nFROM "
             "information_schema.referential_constraints rc LEFT JOIN information_schema.key_column_usage fk ON "
             "rc.constraint_catalog = fk.constraint_catalog AND rc.constraint_schema = fk.constraint_schema AND "
             "rc.constraint_name = fk.constraint_name LEFT JOIN information_schema.key_column_usage pk ON "
             "rc.unique_constraint_catalog = pk.constraint_catalog AND rc.unique_constraint_schema = "
             "pk.constraint_schema AND rc.unique_constraint_name = pk.constraint_name AND fk.ordinal_position = "
             "pk.ordinal_position\r\nORDER BY fk_table_name, pk_table_name, fk_name, ordinal";
    case dbMsSql:
      // The fields of the foreign-key schema rowset, from the catalogue views.
      return "SELECT fk.name AS FK_NAME, OBJECT_NAME(fk.referenced_object_id) AS PK_TABLE_NAME, "
             "OBJECT_NAME(fk.parent_object_id) AS FK_TABLE_NAME, i.name AS PK_NAME, "
             "REPLACE(fk.update_referential_action_desc, '_', ' ') AS UPDATE_RULE, "
             "REPLACE(fk.delete_referential_action_desc, '_', ' ') AS DELETE_RULE, pc.name AS PK_COLUMN_NAME, "
             "fc.name AS FK_COLUMN_NAME, fkc.constraint_column_id AS ORDINAL FROM sys.foreign_keys fk INNER JOIN "
             "sys.foreign_key_columns fkc ON fkc.constraint_object_id = fk.object_id INNER JOIN sys.columns pc ON "
             "pc.object_id = fkc.referenced_object_id AND pc.column_id = fkc.referenced_column_id INNER JOIN "
             "sys.columns fc ON fc.object_id = fkc.parent_object_id AND fc.column_id = fkc.parent_column_id LEFT "
             "JOIN sys.indexes i ON i.object_id = fk.referenced_object_id AND i.index_id = fk.key_index_id ORDER BY "
             "FK_TABLE_NAME, PK_TABLE_NAME, FK_NAME, ORDINAL";
    default: RaiseNoCatalogue(kind);
  }
}

std::string TriggersQuery(std::uint8_t kind) {
  switch (kind) {
    case dbMsSql:
      // syscomments cuts a long definition into several rows. The order by name, number and colid
      // is needed because the loader joins the pieces in the order they arrive.
      return "SELECT o.name, OBJECT_NAME(o.parent_obj) AS TABLE_NAME, c.text, c.encrypted FROM sysobjects AS o "
             "INNER JOIN syscomments AS c ON o.id = c.id WHERE o.xtype = 'TR' ORDER BY o.name, c.number, c.colid";
    case dbSqlite:
      return "SELECT name, tbl_name AS TABLE_NAME, sql AS text, 0 as encrypted FROM sqlite_master WHERE type = "
             "'trigger'";
    case dbPgSql:
      // Internal triggers are left out: PostgreSQL creates them itself, for instance to enforce
      // foreign keys, and they belong to the constraint rather than to the schema's own triggers.
      return "SELECT (c.relname) AS table_name,\r\n  (n.nspname) AS trigger_schema, (t.tgname) AS name,\r\n  "
             "pg_get_triggerdef(t.oid, true) as text, 0 as encrypted\r\n  FROM pg_namespace n, pg_class c, "
             "pg_trigger t\r\n WHERE ((n.oid = c.relnamespace) AND (c.oid = t.tgrelid) AND\r\n    (NOT "
             "t.tgisinternal) AND n.nspname = 'public' AND\r\n    (NOT pg_is_other_temp_schema(n.oid)) AND\r\n    "
             "(pg_has_role(c.relowner, 'USAGE'::text) OR\r\n    has_table_privilege(c.oid, 'INSERT, UPDATE, DELETE, "
             "TRUNCATE, REFERENCES, TRIGGER'::text) OR\r\n    has_any_column_privilege(c.oid, 'INSERT, UPDATE, "
             "REFERENCES'::text))\r\n  )";
    default: return {};
  }
}

std::string ProgObjsQuery(std::uint8_t kind) {
  switch (kind) {
    case dbMsSql:
      // As with triggers, a long text comes in several rows and must stay ordered by number and
      // colid. IsMSShipped removes the objects that SQL Server installs itself.
      return "SELECT s.name as schema_name, o.name, c.text, c.encrypted, o.xtype FROM sysobjects AS o INNER JOIN "
             "syscomments AS c ON o.id = c.id \t INNER JOIN sys.schemas AS s ON s.schema_id = o.uid WHERE o.xtype in "
             "('V','FN', 'P') AND s.name=" +
             QuotedSqlText(AnsiLowerCase(DefaultSchema(kind))) +
             " AND ISNULL(OBJECTPROPERTY(o.id,'IsMSShipped'),0)=0 ORDER BY o.name, c.number, c.colid";
    case dbPgSql:
      // Leaves out functions written in C, those that belong to an extension (dependency type 'e')
      // and those returning event_trigger. All columns of pg_proc are selected because
      // ComposePgFunction rebuilds the definition from them.
      return "SELECT p.* from pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace JOIN pg_language l ON l.oid = "
             "p.prolang LEFT JOIN pg_depend d ON p.oid = d.objid AND d.classid = to_regclass('pg_proc') AND "
             "d.deptype = 'e' WHERE n.nspname='public' AND l.lanname<>'c' AND d.objid IS NULL AND p.prorettype <> "
             "to_regtype('event_trigger') ORDER BY p.proname";
    default: return {};
  }
}

std::string MsSqlDependencesQuery(std::string_view name) {
  // The view holds a row for each referenced column, so grouping by the object gives each
  // referenced object once.
  return "select OBJECT_NAME(referenced_major_id) as Object from sys.sql_dependencies where object_id = object_id(" +
         QuotedSqlText(name) + ") group by referenced_major_id";
}

// ---- columns -------------------------------------------------------------------------------------

void TADOFieldInfo::LoadFromRecordset(const TDbRecordSet& row) {
  // Two row shapes arrive here. A schema row, made by AddColumnRow, has a numeric ADO code and
  // flags; a row of MsSqlColumnsQuery has a type name and the name of the default constraint. The
  // choice is made by the presence of COLUMN_FLAGS and steers the type, the default name and the
  // last step below.
  const bool schemaRow = RowHas(row, "COLUMN_FLAGS");
  Name = RowText(row, "COLUMN_NAME");
  TableName = RowText(row, "TABLE_NAME");
  if (schemaRow)
    AdoType = static_cast<std::int32_t>(RowInt(row, "DATA_TYPE", 0));
  else
    DataType = DataTypeByName(RowText(row, "DATA_TYPE"));
  Length = static_cast<std::int32_t>(RowInt(row, "CHARACTER_MAXIMUM_LENGTH", 0));
  Precision = static_cast<std::int32_t>(RowInt(row, "NUMERIC_PRECISION", 0));
  Scale = static_cast<std::int32_t>(RowInt(row, "NUMERIC_SCALE", 0));
  DateTimePrecision = static_cast<std::int32_t>(RowInt(row, "DATETIME_PRECISION", 0));
  Nullable = RowBool(row, "IS_NULLABLE");
  HasDefault = RowBool(row, "COLUMN_HASDEFAULT");
  DefaultValue = RowText(row, "COLUMN_DEFAULT");
  // Schema rows carry no constraint name, so one is composed: a column Price of the table Orders
  // gets "DF_Orders_Price". It is set even when the column has no default, so HasDefault is the
  // field to test.
  DefaultName = schemaRow ? "DF_" + TableName + "_" + Name : RowText(row, "DEFAULT_NAME");
  Position = static_cast<std::int32_t>(RowInt(row, "ORDINAL_POSITION", 0));
  ColumnFlags = schemaRow ? static_cast<std::int32_t>(RowInt(row, "COLUMN_FLAGS", 0)) : 0;
  IsFixed = (ColumnFlags & 0x10) != 0;
  IsLong = (ColumnFlags & 0x80) != 0;
  IsRowVersion = (ColumnFlags & 0x200) != 0;
  IsIdentity = RowBool(row, "AUTO_INCREMENT");
  if (IsIdentity) {
    // A column numbered from the row-version sequence is no identity.
    if (AnsiUpperCase(DefaultValue).find("MSSQL_TIMESTAMP") != std::string::npos) {
      IsIdentity = false;
    } else {
      // An identity column is numbered by the engine, so a default reported beside it is dropped.
      // Otherwise the model would show both a default and an identity for the same column.
      HasDefault = false;
      DefaultValue.clear();
      DefaultName.clear();
    }
  }
  // AssignAdoType takes no arguments and works from the fields filled above, so it has to come
  // after them. For SQL Server the length -1 marks a (max) type: nvarchar with -1 becomes dtNText
  // and varbinary with -1 becomes dtImage.
  if (schemaRow) {
    AssignAdoType();
  } else if (Length == -1) {
    if (DataType == dtVarChar) DataType = dtText;
    else if (DataType == dtNVarChar) DataType = dtNText;
    else if (DataType == dtVarBinary) DataType = dtImage;
  }
}

void TADOFieldsList::LoadFromDB(TDbConnection& connection, std::string_view table, std::uint8_t kind) {
  CheckConnection(connection);
  Clear();
  TDbRecordSet rows;
  switch (kind) {
    case dbMsSql: rows = RunQuery(connection, MsSqlColumnsQuery(table)); break;
    case dbPgSql: rows = PgColumnRows(connection, table); break;
    case dbSqlite: rows = SqliteColumnRows(connection, table); break;
    default: RaiseNoCatalogue(kind);
  }
  // A table without a single column counts as unreadable. This is also how a wrong table name
  // shows up, since the column queries for it just return nothing.
  if (rows.Eof()) throw EADOStructError("Не могу прочитать структуру таблицы "_w + Q(std::string(table)));
  // SQLite: the declared types and lengths of the snapshot.
  TDbRecordSet declared;
  if (kind == dbSqlite)
    declared = RunQuery(connection, "SELECT [field_name], [type], [length] FROM temp.vorn_fields WHERE table_name = " +
                                        QuotedSqlText(table));
  for (rows.First(); !rows.Eof(); rows.Next()) {
    auto field = std::make_unique<TADOFieldInfo>();
    field->LoadFromRecordset(rows);
    if (kind == dbSqlite) {
      // The type as mapped first. The corrections below apply only to bounded character types and
      // varbinary, where the declared word says more than the mapping kept: unknown words, for
      // instance, have all become nvarchar.
      const std::uint8_t t = field->DataType;
      if (t == dtChar || t == dtVarChar || t == dtNChar || t == dtNVarChar || t == dtVarBinary) {
        for (declared.First(); !declared.Eof(); declared.Next()) {
          if (!SameName(RowText(declared, "field_name"), field->Name)) continue;
          const std::string type = Trim(RowText(declared, "type"));
          const long long length = RowInt(declared, "length", 0);
          if (t == dtVarBinary) {
            if (SameText(type, "longvarbinary")) field->DataType = dtImage;
          } else if (SameText(type, "uniqueidentifier")) {
          } else if (SameText(type, "char") && length == 36) {
            // A GUID written as text takes 36 characters, 32 digits and 4 hyphens, so a column
            // declared char(36) is read as a unique identifier. The test is on the declared word,
            // so nchar(36) stays a character column.
            field->DataType = dtUniqueIdentifier;
          } else {
            field->Length = static_cast<std::int32_t>(length);
            if (length == 0 && SameText(type, "text")) field->DataType = dtNText;
          }
          break;
        }
      }
      // A declared DEFAULT NULL counts as no default, the same rule PgColumnRows applies to its
      // own rows.
      if (SameText(Trim(field->DefaultValue), "null")) {
        field->HasDefault = false;
        field->DefaultValue.clear();
      }
    }
    // The name is copied first because the order in which arguments are evaluated is not fixed:
    // reading field->Name inside the call could happen after the pointer was moved away. The same
    // pattern is used for tables' columns, index columns and key pairs.
    const std::string name = field->Name;
    Add(name, std::move(field));
  }
  SortByPosition();
}

// ---- indexes -------------------------------------------------------------------------------------

namespace {

// Undoes PostgreSQL's quoting of identifiers, where a quote inside the name is doubled: "a""b" in
// quotes becomes a"b. A name without quotes on both ends is returned as it is. The loop stops
// before the closing quote, so name[i + 1] stays inside the text.
std::string UnquotePgName(const std::string& name) {
  if (name.size() < 2 || name.front() != '"' || name.back() != '"') return name;
  std::string bare;
  for (std::size_t i = 1; i + 1 < name.size(); ++i) {
    bare += name[i];
    if (name[i] == '"' && name[i + 1] == '"') ++i;
  }
  return bare;
}

}  // namespace

void TADOIndexFieldInfo::LoadFromRecordset(const TDbRecordSet& row) {
  Name = RowText(row, "COLUMN_NAME");
  Position = static_cast<std::int32_t>(RowInt(row, "ORDINAL_POSITION", 0));
  // The catalogue queries write 2 for a descending column and 1 for an ascending one. A missing or
  // NULL value reads as 0 and so as ascending.
  Descending = RowInt(row, "COLLATION", 0) == 2;
}

void TADOIndexInfo::LoadFromRecordset(const TDbRecordSet& row) {
  TableName = RowText(row, "TABLE_NAME");
  Name = RowText(row, "INDEX_NAME");
  IsPrimary = RowBool(row, "PRIMARY_KEY");
  IsUnique = RowBool(row, "UNIQUE");
  IsCluster = RowBool(row, "CLUSTERED");
  IsConstr = RowHas(row, "CONSTRAINT") && RowBool(row, "CONSTRAINT");
}

void TADOIndexesList::LoadFromDB(TDbConnection& connection, std::string_view table, std::uint8_t kind) {
  CheckConnection(connection);
  Clear();
  // SQLite: the key names behind the engine's own index names.
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> nameMap;
  TDbRecordSet rows;
  switch (kind) {
    case dbMsSql: rows = RunQuery(connection, MsSqlIndexesQuery(table)); break;
    case dbPgSql: rows = RunQuery(connection, PgIndexesQuery(table)); break;
    case dbSqlite: {
      // Takes the primary and unique keys that have an index of the engine behind them. Each pair
      // in nameMap leads from the engine's index name to the key's own name and type; foreign keys
      // have no such index and are left out.
      TDbRecordSet keys = RunQuery(connection,
                                   "SELECT * FROM temp.vorn_constraints WHERE key_name_related <> '' AND key_type <> "
                                   "'foreign' AND table_name = " +
                                       QuotedSqlText(table));
      for (keys.First(); !keys.Eof(); keys.Next())
        nameMap.push_back({RowText(keys, "key_name_related"), {RowText(keys, "key_name"), RowText(keys, "key_type")}});
      rows = SqliteIndexRows(connection, table);
      break;
    }
    default: RaiseNoCatalogue(kind);
  }
  const bool hasIncluded = RowHas(rows, "INCLUDED");
  for (rows.First(); !rows.Eof(); rows.Next()) {
    std::string indexName = RowText(rows, "INDEX_NAME");
    // PostgreSQL writes a name that needs quoting in double quotes.
    if (kind == dbPgSql) indexName = UnquotePgName(indexName);
    std::string keyType;
    // Replaces the engine's name by that of the key, so an automatic index such as
    // sqlite_autoindex_Orders_1 appears in the model under its constraint's name. If the key has
    // no name, the engine's name stays. The "?" for an empty type keeps keyType filled, so the
    // index is still treated as a key below. For the other kinds nameMap is empty and nothing
    // changes.
    for (const auto& [related, key] : nameMap) {
      if (!SameName(related, indexName)) continue;
      if (!key.first.empty()) indexName = key.first;
      keyType = key.second.empty() ? std::string("?") : key.second;
      break;
    }
    // The search uses the translated name, so it must follow the renaming: all rows of one index
    // then meet in one object. The first row creates it, and later rows only add their column.
    TADOIndexInfo* index = Find(indexName);
    if (index == nullptr) {
      auto made = std::make_unique<TADOIndexInfo>();
      made->LoadFromRecordset(rows);
      // LoadFromRecordset has just set the raw name from the row, so the translated one is put in
      // its place.
      made->Name = indexName;
      if (!keyType.empty()) {
        // The snapshot's key type overrides what the index row said. A type beginning with PRIMARY
        // makes a primary key, and any other, "?" included, makes a unique constraint; both are
        // unique by definition.
        made->IsPrimary = AnsiUpperCase(keyType).rfind("PRIMARY", 0) == 0;
        made->IsUnique = true;
        made->IsConstr = !made->IsPrimary;
      }
      index = Add(indexName, std::move(made));
    }
    // Included columns keep the order of the rows and have no position of their own, while key
    // columns are sorted by position after each addition. SQLite needs that sorting most, since
    // its column query states no order.
    if (hasIncluded && RowBool(rows, "INCLUDED")) {
      index->Included.Add(RowText(rows, "COLUMN_NAME"));
    } else {
      auto column = std::make_unique<TADOIndexFieldInfo>();
      column->LoadFromRecordset(rows);
      const std::string name = column->Name;
      index->Fields.Add(name, std::move(column));
      index->Fields.SortByPosition();
    }
  }
}

// ---- tables --------------------------------------------------------------------------------------

void TADOTableInfo::LoadFromDB(const TDbRecordSet& row, TDbConnection& connection, std::uint8_t kind) {
  // An empty default schema means the kind has no schemas to check. Otherwise one table from
  // another schema stops the whole load, because the model keeps table names without a schema and
  // two such tables could collide. Tables left out by the masks never get here, so they cannot
  // cause this error.
  const std::string schema = DefaultSchema(kind);
  if (!schema.empty() && !SameName(RowText(row, "TABLE_SCHEMA"), schema))
    throw EADOStructError("В базе данных имеются таблицы, не принадлежащие схеме "_w + Q(schema) +
                          "! Такие структуры не поддерживаются."_w);
  Name = RowText(row, "TABLE_NAME");
  Fields.LoadFromDB(connection, Name, kind);
  Indexes.LoadFromDB(connection, Name, kind);
}

void TADOTablesList::LoadFromDB(TDbConnection& connection, std::uint8_t kind, TOnlyMatching onlyMatching,
                                std::string_view masks) {
  CheckConnection(connection);
  Clear();
  TDbRecordSet rows;
  switch (kind) {
    case dbSqlite:
      // In LIKE an underscore stands for any character, so it is escaped to match literally. Only
      // SQLite's internal tables such as sqlite_sequence are dropped, while a table named sqliteX
      // stays.
      rows = RunQuery(connection,
                      "SELECT * FROM temp.vorn_tables_4schema WHERE table_name NOT LIKE 'sqlite\\_%' ESCAPE '\\' "
                      "ORDER BY table_name");
      break;
    case dbPgSql:
      rows = RunQuery(connection,
                      "SELECT table_schema AS \"TABLE_SCHEMA\", table_name AS \"TABLE_NAME\" FROM "
                      "information_schema.tables WHERE table_type = 'BASE TABLE' AND table_schema NOT IN "
                      "('pg_catalog', 'information_schema') AND table_schema NOT LIKE 'pg\\_temp\\_%' ORDER BY "
                      "table_name");
      break;
    case dbMsSql:
      rows = RunQuery(connection,
                      "SELECT TABLE_SCHEMA, TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE "
                      "TABLE' ORDER BY TABLE_NAME");
      break;
    default: RaiseNoCatalogue(kind);
  }
  const std::vector<std::string> maskList = SplitTableMasks(masks);
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const std::string name = RowText(rows, "TABLE_NAME");
    // Without masks every table is taken. The test comes before LoadFromDB, so a table that is not
    // selected costs no queries for its columns and indexes.
    if (!maskList.empty() && !TableSelected(name, maskList, onlyMatching)) continue;
    auto table = std::make_unique<TADOTableInfo>();
    table->LoadFromDB(rows, connection, kind);
    Add(name, std::move(table));
  }
}

// ---- foreign keys --------------------------------------------------------------------------------

void TADOFnKeyFieldInfo::LoadFromRecordset(const TDbRecordSet& row) {
  PKField = RowText(row, "PK_COLUMN_NAME");
  FKField = RowText(row, "FK_COLUMN_NAME");
  Position = static_cast<std::int32_t>(RowInt(row, "ORDINAL", 0));
}

void TADOFnKeyInfo::LoadFromRecordset(const TDbRecordSet& row) {
  PKTable = RowText(row, "PK_TABLE_NAME");
  FKTable = RowText(row, "FK_TABLE_NAME");
  Name = RowText(row, "FK_NAME");
  PKName = RowText(row, "PK_NAME");
  // Only CASCADE is kept from the rules. NO ACTION, SET NULL, SET DEFAULT and an empty rule all
  // read as false.
  CascUpdate = SameText(Trim(RowText(row, "UPDATE_RULE")), "CASCADE");
  CascDelete = SameText(Trim(RowText(row, "DELETE_RULE")), "CASCADE");
}

void TADOFnKeysList::LoadFromDB(TDbConnection& connection, std::uint8_t kind, const TADOTablesList* tables) {
  CheckConnection(connection);
  Clear();
  RequireReadableKind(kind);
  TDbRecordSet rows = RunQuery(connection, FnKeysQuery(kind));
  for (rows.First(); !rows.Eof(); rows.Next()) {
    // With a table list given, a key is kept only if both of its tables are in it, so the model
    // holds no key that points to a table it lacks. A null list keeps all keys.
    if (tables != nullptr &&
        (!tables->Exists(RowText(rows, "PK_TABLE_NAME")) || !tables->Exists(RowText(rows, "FK_TABLE_NAME"))))
      continue;
    const std::string name = RowText(rows, "FK_NAME");
    // A key over several columns comes as several rows with the same name. The first row creates
    // the key, and each row, the first included, adds one pair of columns.
    TADOFnKeyInfo* key = Find(name);
    if (key == nullptr) {
      auto made = std::make_unique<TADOFnKeyInfo>();
      made->LoadFromRecordset(rows);
      key = Add(name, std::move(made));
    }
    auto pair = std::make_unique<TADOFnKeyFieldInfo>();
    pair->LoadFromRecordset(rows);
    const std::string pairName = pair->PairName();
    key->Fields.Add(pairName, std::move(pair));
    key->Fields.SortByPosition();
  }
}

// ---- triggers ------------------------------------------------------------------------------------

void TADOTriggersList::LoadFromDB(TDbConnection& connection, std::uint8_t kind, const TADOTablesList* tables) {
  CheckConnection(connection);
  Clear();
  RequireReadableKind(kind);
  TDbRecordSet rows = RunQuery(connection, TriggersQuery(kind));
  for (rows.First(); !rows.Eof(); rows.Next()) {
    if (tables != nullptr && !tables->Exists(RowText(rows, "TABLE_NAME"))) continue;
    const std::string name = RowText(rows, "NAME");
    // A further row with a known name is the next piece of a long definition and is appended. This
    // is right only because the query returns the pieces in order. The table name and the
    // encrypted flag are those of the first piece.
    if (TADOTriggerInfo* trigger = Find(name)) {
      trigger->Text += RowText(rows, "TEXT");
      continue;
    }
    auto trigger = std::make_unique<TADOTriggerInfo>();
    trigger->Name = name;
    trigger->TableName = RowText(rows, "TABLE_NAME");
    trigger->Text = RowText(rows, "TEXT");
    trigger->Encrypted = RowBool(rows, "ENCRYPTED");
    Add(name, std::move(trigger));
  }
}

// ---- program objects -----------------------------------------------------------------------------

namespace {

// Guards the places where an identifier goes into a statement without quotes. Empty text is
// refused too, as it would leave the condition incomplete.
bool IsDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Splits the list of type identifiers, which PostgreSQL prints with blanks between them. Repeated,
// leading and trailing blanks give no empty parts: " 23  25" gives "23" and "25". The clear after
// the move is needed because a moved-from string has no defined content.
std::vector<std::string> SplitBlanks(std::string_view text) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : text) {
    if (c == ' ') {
      if (!current.empty()) parts.push_back(std::move(current));
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(std::move(current));
  return parts;
}

// Only plain functions and procedures are supported. An aggregate ('a') or a window function ('w')
// that ProgObjsQuery lets through raises here and ends the load.
std::string PgKindWord(std::string_view prokind) {
  if (prokind == "f") return "function";
  if (prokind == "p") return "procedure";
  throw EADOStructError("Неизвестный тип объекта "_w + Q(prokind));
}

// The type name of a type identifier of pg_type.
std::string PgTypeName(TDbConnection& connection, std::string_view oid) {
  // The identifier is put into the statement as it stands, so anything but digits is refused
  // first. The name returned is the internal one from pg_type, for example int4 for integer.
  if (!IsDigits(oid)) throw EADOStructError("Не найден тип с идентификатором "_w + Q(oid));
  TDbRecordSet rows = RunQuery(connection, "select typname from pg_type WHERE OID=" + std::string(oid));
  if (rows.Eof() || rows.AsText(0).empty()) throw EADOStructError("Не найден тип с идентификатором "_w + Q(oid));
  return rows.AsText(0);
}

}  // namespace

std::string ComposePgFunction(const TDbRecordSet& row, std::string_view language,
                              const std::function<std::string(std::string_view oid)>& typeName) {
  // The definition is put together from the columns of one pg_proc row, because that table keeps
  // only the body as text. With proname add_tax, proargtypes "1700 23" and proargnames
  // "{amount,rate}", the head becomes: create function add_tax("amount" numeric, "rate" int4).
  // typeName is called once for each argument and once more for the return type of a function.
  const std::string kindWord = PgKindWord(RowText(row, "prokind"));
  std::vector<std::string> types;
  for (const std::string& oid : SplitBlanks(RowText(row, "proargtypes"))) types.push_back(typeName(oid));
  std::string arguments;
  std::string names = Trim(RowText(row, "proargnames"));
  if (!names.empty()) {
    // Argument names arrive as the text of an array, in braces with commas between them. Both
    // braces are taken off before the names are split, and the n-th name is paired with the n-th
    // type.
    if (names.front() == '{') names.erase(0, 1);
    if (!names.empty() && names.back() == '}') names.pop_back();
    std::size_t i = 0;
    std::size_t start = 0;
    while (true) {
      const std::size_t comma = names.find(',', start);
      const std::string name = names.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      if (i > 0) arguments += ", ";
      arguments += "\"" + name + "\" " + (i < types.size() ? types[i] : std::string());
      ++i;
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
  } else {
    // A routine with unnamed arguments has no proargnames, so its types are listed alone.
    for (std::size_t i = 0; i < types.size(); ++i) arguments += (i > 0 ? ", " : "") + types[i];
  }
  std::string text = "create " + kindWord + " " + RowText(row, "proname") + "(" + arguments + ")";
  // The return type, volatility, strictness and parallel clauses are written for functions only,
  // as CREATE PROCEDURE does not accept them. An empty or unknown letter raises an error instead
  // of being skipped, so the text never loses a property silently.
  if (kindWord == "function") {
    text += " returns " + typeName(RowText(row, "prorettype")) + "\r\n";
    const std::string volatility = RowText(row, "provolatile");
    if (volatility.empty()) throw EADOStructError("Отсутствует значение признака volatile"_w);
    switch (volatility[0]) {
      case 'i': text += "  immutable"; break;
      case 's': text += "  stable"; break;
      case 'v': text += "  volatile"; break;
      default: throw EADOStructError("Неизвестное значение признака volatile "_w + Q(volatility));
    }
    text += "\r\n";
    text += RowBool(row, "proisstrict") ? "  strict" : "  called on null input";
    text += "\r\n";
    const std::string parallel = RowText(row, "proparallel");
    if (parallel.empty()) throw EADOStructError("Отсутствует значение признака parallel"_w);
    switch (parallel[0]) {
      case 'r': text += "  parallel restricted"; break;
      case 's': text += "  parallel safe"; break;
      case 'u': text += "  parallel unsafe"; break;
      default: throw EADOStructError("Неизвестное значение признака parallel "_w + Q(parallel));
    }
  }
  text += "\r\n";
  // The default of -1 stands for a missing or NULL cost and fails the test below, so no cost
  // clause is written.
  const long long cost = RowInt(row, "procost", -1);
  if (cost > 0) text += "  cost " + std::to_string(cost) + "\r\n";
  text += "  language " + std::string(language) + "\r\n" + "as $$" + RowText(row, "prosrc") + "$$;";
  return text;
}

void TADOProgObjInfo::LoadDependences(TDbConnection& connection, std::uint8_t kind) {
  // Only SQL Server is asked for dependences; for the other kinds the call does nothing, and an
  // empty name is no error there.
  if (kind != dbMsSql) return;
  if (Name.empty()) throw EADOStructError("TADOProgObjInfo.LoadDependences - не определено имя объекта"_w);
  // Cleared first so that a second call replaces the list instead of adding to it. OBJECT_NAME
  // gives NULL for an object it cannot name, and such empty names are skipped below.
  Dependences.Clear();
  TDbRecordSet rows = RunQuery(connection, MsSqlDependencesQuery(Name));
  for (rows.First(); !rows.Eof(); rows.Next())
    if (!rows.AsText(0).empty()) Dependences.Add(rows.AsText(0));
}

void TADOProgObjsList::LoadFromDB(TDbConnection& connection, std::uint8_t kind) {
  CheckConnection(connection);
  Clear();
  // Set before the early return, so the list knows its kind even for SQLite, which has no routines
  // to read.
  DBKind = kind;
  if (kind != dbMsSql && kind != dbPgSql) return;
  TDbRecordSet rows = RunQuery(connection, ProgObjsQuery(kind));
  auto typeName = [&](std::string_view oid) { return PgTypeName(connection, oid); };
  for (rows.First(); !rows.Eof(); rows.Next()) {
    std::string name;
    std::string text;
    std::string language;
    if (kind == dbMsSql) {
      name = RowText(rows, "NAME");
      text = RowText(rows, "TEXT");
      // Takes the first "[dbo]." (6 characters) out of each piece: "create view [dbo].[V]" becomes
      // "create view [V]".
      const std::size_t dbo = text.find("[dbo].");
      if (dbo != std::string::npos) text.erase(dbo, 6);
    } else {
      // PostgreSQL allows several functions of one name that differ in their argument types, so
      // the types are made part of the object's name: "function f(int4)" and "function f(text)"
      // stay two objects. With the bare name, Find below would take the second for a continuation
      // and append its text to the first.
      std::string types;
      for (const std::string& oid : SplitBlanks(RowText(rows, "proargtypes")))
        types += (types.empty() ? "" : ",") + typeName(oid);
      name = PgKindWord(RowText(rows, "prokind")) + " " + RowText(rows, "proname") + "(" + types + ")";
      // pg_proc holds the language as an identifier, so its name is looked up with a further query
      // for each routine. If it is not found, the language stays empty.
      const std::string lang = RowText(rows, "prolang");
      if (IsDigits(lang)) {
        TDbRecordSet l = RunQuery(connection, "select lanname from pg_language where oid=" + lang);
        if (!l.Eof()) language = l.AsText(0);
      }
      text = ComposePgFunction(rows, language, typeName);
    }
    // A repeated name is the next piece of a long SQL Server text, as with triggers. Kind, flags
    // and dependences were settled by the first piece.
    if (TADOProgObjInfo* object = Find(name)) {
      object->Text += text;
      continue;
    }
    auto object = std::make_unique<TADOProgObjInfo>();
    object->Name = name;
    if (kind == dbMsSql) {
      object->Encrypted = RowBool(rows, "ENCRYPTED");
      // xtype is a fixed two-character column, so "P" and "V" come padded with a blank and have to
      // be trimmed before the comparison.
      const std::string xtype = Trim(RowText(rows, "XTYPE"));
      if (SameText(xtype, "FN")) object->Kind = okFunction;
      else if (SameText(xtype, "P")) object->Kind = okProcedure;
      else if (SameText(xtype, "V")) object->Kind = okView;
      else throw EADOStructError("Объект "_w + Q(name) + " - не опознан тип "_w + Q(xtype));
    } else {
      object->Language = language;
      object->Encrypted = false;
      const std::string prokind = RowText(rows, "prokind");
      if (prokind == "f") object->Kind = okFunction;
      else if (prokind == "p") object->Kind = okProcedure;
      else throw EADOStructError("Объект "_w + Q(name) + " - не опознан тип "_w + Q(prokind));
    }
    object->SetText(text);
    // LoadDependences searches by Name and raises an error if it is empty, so this call must
    // follow the assignment of the name above.
    object->LoadDependences(connection, kind);
    Add(name, std::move(object));
  }
}

// ---- the whole structure -------------------------------------------------------------------------

void TADODatabase::LoadFromDB(TDbConnection& connection, std::uint8_t kind, TOnlyMatching onlyMatching,
                              std::string_view masks) {
  CheckConnection(connection);
  // Lowered first and raised only as the last step. If any part throws, the flag stays false and
  // the half-filled lists are not taken for a complete structure.
  StructureLoaded = false;
  RequireReadableKind(kind);
  // The snapshot of a SQLite connection is taken anew: the schema may have
  // changed since the connection was prepared.
  if (kind == dbSqlite) {
    // The SQLite readers query the temp.vorn_ tables of this same connection, so the snapshot has
    // to be ready before the first list is loaded.
    auto* handle = static_cast<sqlite3*>(connection.NativeHandle());
    if (handle == nullptr) throw EADOStructError("Нет соединения с базой данных SQLite"_w);
    PrepareSQLiteConnection(handle);
  }
  // Tables come first because the loaded list is the filter for foreign keys and triggers. Without
  // masks the filter is null, and these lists skip the check of table names.
  Tables.LoadFromDB(connection, kind, onlyMatching, masks);
  const TADOTablesList* filter = masks.empty() ? nullptr : &Tables;
  FnKeys.LoadFromDB(connection, kind, filter);
  Triggers.LoadFromDB(connection, kind, filter);
  // Routines belong to no table and cannot match a mask, so they are left out when only matching
  // tables are wanted. The kind is still set, as LoadFromDB would have done.
  if (!masks.empty() && onlyMatching == TOnlyMatching::Yes) {
    ProgObjs.Clear();
    ProgObjs.DBKind = kind;
  } else {
    ProgObjs.LoadFromDB(connection, kind);
  }
  Versions.clear();
  // The test is made against the loaded list, so if the masks left the version table out, Versions
  // stays empty although the table may exist.
  if (Tables.Exists(kVersionTableName)) {
    // The statement is written with SQL Server's brackets and is translated here explicitly,
    // because RunQuery pauses the connection's hook. Each row becomes a "Program=DBVer" entry.
    TDbRecordSet rows = RunQuery(connection, sqlCorrectSyntax(kind, "SELECT [Program], [DBVer] FROM [Version]"));
    for (rows.First(); !rows.Eof(); rows.Next()) Versions.push_back(rows.AsText(0) + "=" + rows.AsText(1));
  }
  StructureLoaded = true;
}

}  // namespace ferian::db
