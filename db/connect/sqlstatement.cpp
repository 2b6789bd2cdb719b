/*
 * Builds a SQL statement in two parallel forms and answers questions about tables, indexes and
 * cells for several kinds of database. SQL text goes into both forms unchanged, while a value adds
 * a placeholder to the executed form, a literal to the logged one, and an entry to the parameter
 * and type lists. Rewriting for the kind waits until a form is asked for. The probes that send SQL
 * bind the caller's names as values and reduce the rows to a yes or no, or to a list.
 */
#include "db/connect/sqlstatement.h"

#include "core/text/numdates.h"
#include "core/text/text.h"
#include "db/connect/connectinfo.h"
#include "db/connect/dbvalues.h"

namespace ferian::db {

namespace {

// A literal without its quotes (or "#" marks): the text a bound value carries.
std::string Unquoted(const std::string& literal) {
  // The first and last characters go whatever they are: 'abc' has five, so substr(1, 3) leaves
  // abc. The length test also keeps size() - 2 from wrapping round on a text shorter than two.
  if (literal.size() >= 2) return literal.substr(1, literal.size() - 2);
  return literal;
}

}  // namespace

// Both texts must get the same piece, since they may differ only where a value stands.
TSqlStatement& TSqlStatement::Sql(std::string_view piece) {
  exec_.append(piece);
  log_.append(piece);
  return *this;
}

// The switch fills the literal, parameter and type first, and the members change only after it. A
// literal function that throws therefore leaves the statement as it was, with placeholders and
// parameters still matching.
TSqlStatement& TSqlStatement::Value(const TSqlValue& value) {
  using T = TSqlValue::TType;
  std::string literal;
  TDbParam param;
  TDbParamType type = TDbParamType::Text;
  switch (value.Type) {
    // The parameter stays default-constructed and its type stays Text; only the log gets the word
    // NULL.
    case T::Null: literal = "NULL"; break;
    case T::Text:
      literal = QuotedSqlText(value.Text);
      param = value.Text;
      break;
    case T::Integer:
      literal = value.Text;
      param = value.Text;
      type = TDbParamType::Integer;
      break;
    case T::Float:
      literal = value.Text;
      param = value.Text;
      type = TDbParamType::Float;
      break;
    case T::Boolean:
      literal = BoolLiteral(kind_, value.Boolean);
      // The bound form is 1 or 0 for every kind; only the logged literal depends on the kind.
      param = value.Boolean ? "1" : "0";
      type = TDbParamType::Boolean;
      break;
    case T::Date:
      literal = DateLiteral(kind_, value.Moment);
      // The bound text is cut from the logged literal, so the log and the database get the same
      // date written the same way.
      param = Unquoted(literal);
      type = TDbParamType::Date;
      break;
    case T::Time:
      literal = TimeLiteral(kind_, value.Moment);
      param = Unquoted(literal);
      type = TDbParamType::Time;
      break;
    case T::DateTime:
      literal = DateTimeLiteral(kind_, value.Milliseconds ? TWithMilliseconds::Yes : TWithMilliseconds::No,
                                value.Moment);
      param = Unquoted(literal);
      type = TDbParamType::DateTime;
      break;
    case T::Unknown: VariantToSqlLiteral(kind_, value);  // throws the unknown type's message
  }
  log_ += literal;
  params_.push_back(std::move(param));
  types_.push_back(type);
  // The parameter is already in the list here, so its size is the number of this placeholder: the
  // first value gets $1, the second $2. Pushing after this line would start the numbering at $0.
  exec_ += kind_ == dbPgSql ? "$" + std::to_string(params_.size()) : std::string("?");
  return *this;
}

// The stored text stays in the common dialect, and each call rewrites it anew, so pieces can still
// be added afterwards. Bound values are not part of this text and pass through untouched.
std::string TSqlStatement::ExecText() const { return sqlCorrectSyntax(kind_, exec_); }

std::string TSqlStatement::LogText() const { return sqlCorrectSyntax(kind_, log_); }

TDbRecordSet TSqlStatement::Query(TDbConnection& connection) const {
  return connection.Query(ExecText(), params_, types_);
}

int TSqlStatement::Execute(TDbConnection& connection) const {
  return connection.Execute(ExecText(), params_, types_);
}

// ---- probes ------------------------------------------------------------------------

bool TableExistsOfKind(TDbConnection& connection, std::uint8_t kind, std::string_view name) {
  // The name.front() test further down relies on this check.
  if (name.empty()) return false;
  TSqlStatement st(kind);
  if (kind == dbSqlite) {
    // The prefix is matched here and cut off below, because the temporary master table is queried
    // for the bare name: temp.Goods is looked up as Goods in sqlite_temp_master.
    const bool temporary = StartsText("temp.", name);
    const std::string_view bare = temporary ? name.substr(5) : name;
    st << "SELECT * FROM sqlite_" << (temporary ? "temp_" : "") << "master WHERE upper(name)=upper("
       << TSqlValue::OfText(bare) << ") and type='table'";
    return !IsQueryEmpty(connection, st);
  }
  // A closing bracket in the name is doubled so that it does not end the bracketed name: #a]b is
  // bound as [tempdb]..[#a]]b]. OBJECT_ID gives NULL for an unknown object, which ISNULL turns
  // into the 0 tested below.
  if (kind == dbMsSql && name.front() == '#') {
    // The name goes quoted as a value (never into the text).
    st << "SELECT ISNULL(OBJECT_ID(" << TSqlValue::OfText("[tempdb]..[" + StringReplace(name, "]", "]]") + "]")
       << "), 0) AS [ID]";
    const TDbRecordSet rows = st.Query(connection);
    return !rows.Eof() && rows.AsText(0) != "0";
  }
  // to_regclass gives NULL instead of an error for an unknown name, and COALESCE makes that 0. It
  // follows the session's search path, which is how a temporary table is found without naming its
  // schema.
  if (kind == dbPgSql && IsTempTableName(name)) {
    st << "SELECT COALESCE(to_regclass(" << TSqlValue::OfText(AnsiLowerCase(name)) << ")::oid, 0) AS id";
    const TDbRecordSet rows = st.Query(connection);
    return !rows.Eof() && rows.AsText(0) != "0";
  }
  // The SQLite and temporary-table branches have returned by now, so this check covers only the
  // information_schema and driver catalogue lookups.
  CheckConnection(connection);
  if (kind == dbPgSql) {
    st << "SELECT 1 FROM information_schema.tables WHERE table_schema = 'public' AND table_name = "
       << TSqlValue::OfText(AnsiLowerCase(name));
    return !IsQueryEmpty(connection, st);
  }
  return connection.CatalogHasTable(AnsiLowerCase(name));
}

bool TableExists(TDbConnection& connection, std::string_view name) {
  return TableExistsOfKind(connection, KindFromConnectionString(connection.ConnectionString), name);
}

bool IndexExists(TDbConnection& connection, std::uint8_t kind, std::string_view table, std::string_view index) {
  CheckConnection(connection);
  const std::string lowTable = AnsiLowerCase(table);
  const std::string lowIndex = AnsiLowerCase(index);
  TSqlStatement st(kind);
  switch (kind) {
    case dbSqlite:
      st << "SELECT 1 FROM sqlite_master WHERE type = 'index' AND lower(tbl_name) = " << TSqlValue::OfText(lowTable)
         << " AND lower(name) = " << TSqlValue::OfText(lowIndex);
      return !IsQueryEmpty(connection, st);
    // For a table that does not exist to_regclass is NULL, the comparison matches no row, and the
    // answer is false, not an error. Inner double quotes are doubled: a"b becomes public."a""b".
    case dbPgSql:
      // The table as the rewriter creates it: lower-cased, in double quotes, in public.
      st << "SELECT 1 FROM pg_catalog.pg_index WHERE indrelid = to_regclass("
         << TSqlValue::OfText("public.\"" + StringReplace(lowTable, "\"", "\"\"") + "\"")
         << ") AND lower(indexrelid::regclass::name) = " << TSqlValue::OfText(lowIndex);
      return !IsQueryEmpty(connection, st);
    default: return connection.CatalogHasIndex(lowTable, lowIndex);
  }
}

std::vector<std::string> IndexNamesOfTable(TDbConnection& connection, std::uint8_t kind, std::string_view table) {
  CheckConnection(connection);
  const std::string lowTable = AnsiLowerCase(table);
  TSqlStatement st(kind);
  switch (kind) {
    case dbSqlite:
      st << "SELECT name FROM sqlite_master WHERE type = 'index' AND lower(tbl_name) = " << TSqlValue::OfText(lowTable)
         << " ORDER BY name";
      break;
    case dbPgSql:
      st << "SELECT c.relname FROM pg_catalog.pg_index i JOIN pg_catalog.pg_class c ON c.oid = i.indexrelid "
            "WHERE i.indrelid = to_regclass("
         << TSqlValue::OfText("public.\"" + StringReplace(lowTable, "\"", "\"\"") + "\"") << ") ORDER BY c.relname";
      break;
    // Other kinds give an empty list, so here an empty result does not prove that the table has no
    // indexes.
    default: return {};
  }
  std::vector<std::string> names;
  for (TDbRecordSet rows = st.Query(connection); !rows.Eof(); rows.Next()) names.push_back(rows.AsText(0));
  return names;
}

bool RecordsetHasField(const TDbRecordSet& records, std::string_view name) { return records.FieldIndex(name) >= 0; }

bool IsQueryEmpty(TDbConnection& connection, std::string_view text) {
  const TDbRecordSet rows = connection.Query(text);
  // Both marks hold at once only in a record set without rows; the check must come before any move
  // through it.
  return rows.Bof() && rows.Eof();
}

bool IsQueryEmpty(TDbConnection& connection, const TSqlStatement& statement) {
  const TDbRecordSet rows = statement.Query(connection);
  return rows.Bof() && rows.Eof();
}

// Cells are read as text and converted by the column's type. A number that does not parse is
// returned as its text, so a caller may get text from a numeric column.
applib::TVariant CellVariant(const TDbRecordSet& rows, int field) {
  // NULL is tested first, so it stays apart from an empty text, a zero or a false.
  if (rows.IsNull(field)) return applib::TVariant(applib::TVariant::Null{});
  const std::string value = rows.AsText(field);
  switch (rows.Field(field).AdoType) {
    case adSmallInt:
    case adInteger:
    case adTinyInt:
    case adUnsignedTinyInt:
    case adBigInt: {
      long long number = 0;
      if (TryStrToInt(value, number)) return applib::TVariant(static_cast<std::int64_t>(number));
      return applib::TVariant(value);
    }
    case adSingle:
    case adDouble:
    case adCurrency:
    case adNumeric: {
      double number = 0;
      if (TryTextToFloatEitherSeparator(value, number)) return applib::TVariant(number);
      return applib::TVariant(value);
    }
    // The comparison is exact: any text other than True, in that letter case, becomes false.
    case adBoolean: return applib::TVariant(value == "True");
    default: return applib::TVariant(value);
  }
}

applib::TVariant QueryValue(TDbConnection& connection, std::string_view text) {
  TDbRecordSet rows = connection.Query(text);
  // The field count is checked as well, because reading cell 0 needs at least one column.
  if (rows.Eof() || rows.FieldCount() == 0) return applib::TVariant(applib::TVariant::Null{});
  return CellVariant(rows, 0);
}

}  // namespace ferian::db
