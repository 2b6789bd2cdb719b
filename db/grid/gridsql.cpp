/*
 * Rewrites an open query's SQL so that the database does a grid's sorting and filtering.
 * ApplySorting and ApplyFiltering split the current text with TSQLParser, replace one section,
 * build the statement and hand it to TGridQuery::Reopen; text that cannot be split raises an error
 * before the running query is touched. Conditions come from JoinFilterCells, which calls
 * FilterComparisonToSql for a cell's comparisons. Field types and origins exist only while the
 * query is open, so both entry points demand an active query. Each rewrite starts from the text
 * the last one left, so the markers have to survive in it.
 */
#include "db/grid/gridsql.h"

#include <cmath>
#include <stdexcept>

#include "applib/strings.h"
#include "core/text/datetime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/dbvalues.h"
#include "db/connect/sqldialect.h"
#include "db/grid/sqlparser.h"

namespace ferian::db {

namespace {

// Without a tab, find gives npos and substr returns the whole origin, so a single expression
// serves for filtering as it stands.
std::string FirstTabPart(std::string_view origin) {
  const std::size_t tab = origin.find('\t');
  return std::string(origin.substr(0, tab));
}

// Empty when there is no tab, which lets ApplySorting fall back to the whole origin. A further tab
// ends the part: "a", "b" and "c" parted by tabs give "b".
std::string SecondTabPart(std::string_view origin) {
  const std::size_t tab = origin.find('\t');
  if (tab == std::string_view::npos) return {};
  const std::size_t next = origin.find('\t', tab + 1);
  return std::string(origin.substr(tab + 1, next == std::string_view::npos ? std::string_view::npos : next - tab - 1));
}

// The position is found in upper-cased copies but used on the original text, so it fits only as
// long as upper-casing keeps the length.
std::size_t FindNoCase(std::string_view text, std::string_view sub, bool last) {
  const std::string t = AnsiUpperCase(text);
  const std::string s = AnsiUpperCase(sub);
  return last ? t.rfind(s) : t.find(s);
}

bool IsMemoType(TFieldType t) { return t == TFieldType::Memo || t == TFieldType::FmtMemo; }

bool IsIntegerVariant(const applib::TVariant& v) { return v.IsInt64(); }

// A date value of a filter cell: a date-time number or a "DD.MM.YYYY[ HH:MM[:SS]]" text.
TDateTime DateOfValue(const applib::TVariant& value) {
  // Anything but text is taken as a day number with the time as its fraction.
  if (!value.IsString()) return value.AsFloat();
  const std::string s = Trim(value.AsText());
  const std::size_t blank = s.find(' ');
  TDateTime date = 0;
  if (!TryDateTextToDate(s.substr(0, blank), date)) return 0;
  if (blank == std::string::npos) return date;
  int h = 0, m = 0, sec = 0;
  // A time needs at least hours and minutes; seconds left out stay 0. A part out of range drops
  // the whole time and keeps the day.
  if (std::sscanf(s.c_str() + blank + 1, "%d:%d:%d", &h, &m, &sec) >= 2 && h >= 0 && h < 24 && m >= 0 && m < 60 &&
      sec >= 0 && sec < 60)
    date += EncodeTime(h, m, sec, 0);
  return date;
}

}  // namespace

// The type chosen here steers the SQL written later: string types have null replaced by an empty
// text, date types turn LIKE into a range, memo types are cast before sorting. A code not listed
// counts as String.
TFieldType FieldTypeOfAdo(int adoType) {
  switch (adoType) {
    case adSmallInt:
    case adTinyInt: return TFieldType::SmallInt;
    case adUnsignedTinyInt: return TFieldType::Word;
    case adInteger: return TFieldType::Integer;
    case adBigInt: return TFieldType::LargeInt;
    case adBoolean: return TFieldType::Boolean;
    case adSingle:
    case adDouble:
    case adNumeric: return TFieldType::Float;
    case adCurrency: return TFieldType::Currency;
    case adDate:
    case adDBTimeStamp: return TFieldType::DateTime;
    case adDBDate: return TFieldType::Date;
    case adDBTime: return TFieldType::Time;
    case adChar: return TFieldType::FixedChar;
    case adWChar:
    case adVarWChar: return TFieldType::WideString;
    case adLongVarChar:
    case adLongVarWChar: return TFieldType::Memo;
    case adGUID: return TFieldType::Guid;
    case adBinary:
    case adVarBinary:
    case adLongVarBinary: return TFieldType::Blob;
    default: return TFieldType::String;
  }
}

void TGridQuery::Open() {
  // Query runs before any member changes, so when it throws the fields and the active flag stay as
  // they were.
  rows_ = connection_.Query(SQL);
  fields_.clear();
  for (int i = 0; i < rows_.FieldCount(); ++i) {
    TGridField f;
    f.name = rows_.Field(i).Name;
    f.adoType = rows_.Field(i).AdoType;
    f.type = FieldTypeOfAdo(f.adoType);
    // Counted from 1 because ApplySorting writes it as a column number in ORDER BY.
    f.fieldNo = i + 1;
    for (const auto& [name, origin] : Origins)
      if (applib::IsSameText(name, f.name)) f.origin = origin;
    fields_.push_back(std::move(f));
  }
  active_ = true;
}

// SQL and Origins stay, so a later Open gives the fields the same origins. Pointers from FindField
// do not outlive this call.
void TGridQuery::Close() {
  rows_ = TDbRecordSet();
  fields_.clear();
  active_ = false;
}

const TGridField* TGridQuery::FindField(std::string_view name) const {
  for (const TGridField& f : fields_)
    if (applib::IsSameText(f.name, name)) return &f;
  return nullptr;
}

void TGridQuery::Reopen(const std::string& sql) {
  const std::string old = SQL;
  // Raised for the whole exchange, the fallback included, and lowered on both ways out before
  // anything else can run.
  ++controlsDisabled_;
  try {
    Close();
    SQL = sql;
    Open();
  } catch (...) {
    SQL = old;
    // A failure of the old text is swallowed, leaving the query closed, so that the caller gets
    // the first error and not this one.
    try {
      Open();
    } catch (...) {
    }
    --controlsDisabled_;
    throw;
  }
  --controlsDisabled_;
  // Runs only after a successful reopen and after the counter has dropped, so a handler finds the
  // new rows and no disabling left from this call.
  if (AfterScroll) AfterScroll();
}

void ApplySorting(TGridState& grid, TGridQuery& query) {
  try {
    if (!query.Active()) throw std::runtime_error("Сортировка возможна только после открытия таблицы!"_w);
    TSQLParser parser;
    parser.ParseSelect(query.SQL);
    std::string rest = parser.OrderBy;
    std::string prefix;
    if (const std::size_t at = FindNoCase(rest, "/*END_PREF*/", false); at != std::string::npos) {
      prefix = Trim(std::string_view(rest).substr(0, at + 12));
      rest = Trim(std::string_view(rest).substr(at + 12));
    }
    std::string suffix;
    if (const std::size_t at = FindNoCase(rest, "/*BEG_SUFF*/", false); at != std::string::npos)
      suffix = Trim(std::string_view(rest).substr(at));
    const std::uint8_t kind = KindOfDataSet(&query.Connection());
    std::string order = prefix;
    for (const TSortColumn& column : grid.sortColumns) {
      const TGridField* field = query.FindField(column.fieldName);
      TSqlFieldInfo info;
      if (field != nullptr) info.AdoType = field->adoType;
      // A column the query does not know reaches the check as a null pointer, and a refusal stops
      // the sort before the query is reopened.
      if (!IsSqlSortableField(field != nullptr ? &info : nullptr))
        throw std::runtime_error("Сортировка по выбранной колонке невозможна!"_w);
      if (!order.empty()) order += ", ";
      // The sorting half of the origin comes first, then an origin without a tab, and last the
      // field itself.
      std::string expression = SecondTabPart(field->origin);
      if (expression.empty()) expression = field->origin;
      if (expression.empty()) {
        // Long text is sorted through a cast, since databases commonly refuse to order by such
        // columns; other fields go by their position in the select list.
        expression = IsMemoType(field->type) ? CastToVarchar(kind, field->name) : std::to_string(field->fieldNo);
      }
      order += expression;
      if (column.marker == TSortMarker::Descending) order += " DESC";
    }
    if (!suffix.empty()) order += (order.empty() ? "" : ", ") + suffix;
    parser.OrderBy = order;
    query.Reopen(parser.BuildSelect());
  } catch (...) {
    // The order was not applied, so the grid must not go on showing sort marks for it.
    for (TSortColumn& column : grid.sortColumns) column.marker = TSortMarker::None;
    throw;
  }
}

void ApplyFiltering(const TGridState& grid, TGridQuery& query) {
  if (!query.Active()) throw std::runtime_error("Фильтрация возможна только после открытия таблицы!"_w);
  TSQLParser parser;
  parser.ParseSelect(query.SQL);
  std::string base;
  // An empty WHERE needs no marker, because there is no fixed condition to protect.
  if (!Trim(parser.Where).empty()) {
    // The last marker is taken, and whatever follows it is the former filter and is dropped. "a=1
    // AND 2=2 AND (b=2)" leaves "a=1 AND" as the base, to which the marker and the new filter are
    // added.
    const std::size_t at = FindNoCase(parser.Where, kSqlFilterMarker, true);
    if (at == std::string::npos)
      throw std::runtime_error(
          "В секции WHERE исходного запроса не найдена метка \"2=2 AND\"! Необходимо отметить место в запросе для "_w
          "вставки фильтра."_w);
    base = Trim(std::string_view(parser.Where).substr(0, at));
  }
  std::string filter = GetWholeSTFilterAsADOWhereString(grid, query);
  // The marker ends in AND and needs an operand, so a cleared filter behind a base becomes
  // "(1=1)". With no base the WHERE disappears altogether.
  if (filter.empty() && !base.empty()) filter = "1=1";
  if (!filter.empty()) filter = std::string(kSqlFilterMarker) + " (" + filter + ")";
  if (!base.empty()) filter = base + " " + filter;
  parser.Where = filter;
  query.Reopen(parser.BuildSelect());
}

std::string GetWholeSTFilterAsADOWhereString(const TGridState& grid, const TGridQuery& query) {
  if (!grid.hasDataSource || query.Fields().empty())
    throw std::runtime_error("Некорректный вызов функции (GetWholeSTFilterAsADOWhereString)!"_w);
  return JoinFilterCells(grid, [&](const std::string& name, const TFilterComparison& c) {
    return FilterComparisonToSql(query, name, c);
  });
}

std::string FilterComparisonToSql(const TGridQuery& query, std::string_view fieldName,
                                  const TFilterComparison& c) {
  // Operators 1 to 12 pass. AND and OR join two comparisons in JoinFilterCells and are no
  // comparison themselves.
  if (c.op == kFoNone || c.op == kFoAnd || c.op == kFoOr || c.op == kFoValue || c.op < 0 || c.op > kFoValue)
    throw std::runtime_error("Недопустимое использование оператора \""_w + FilterOperatorDisplayText(c.op) + "\"!");
  const std::uint8_t kind = KindOfDataSet(&query.Connection());
  std::string name(fieldName);
  if (const TGridField* f = query.FindField(name); f != nullptr && !f->origin.empty()) name = f->origin;
  // An origin that is itself a field name is kept; otherwise only its filtering half goes on.
  if (query.FindField(name) == nullptr) name = FirstTabPart(name);

  const TGridField* typed = query.FindField(name);
  if (typed == nullptr) {
    // The name may be an expression by now, so the field is looked up backwards through the
    // filtering half of its origin to recover its type.
    for (const TGridField& f : query.Fields())
      if (!f.origin.empty() && applib::IsSameText(FirstTabPart(f.origin), name)) {
        typed = &f;
        break;
      }
  }
  bool known = typed != nullptr;
  TFieldType type = known ? typed->type : TFieldType::String;
  const applib::TVariant first = c.values.empty() ? applib::TVariant() : c.values.front();
  if (kind == 5 && known && IsStringFieldType(type) && IsIntegerVariant(first)) type = TFieldType::Integer;
  const bool isString = known && IsStringFieldType(type);

  // The name "#BitMask@flags" tests bits of the column flags; the prefix is 9 characters long.
  if (applib::IsSameText(std::string_view(name).substr(0, std::min<std::size_t>(name.size(), 9)), "#BitMask@")) {
    const std::string field = name.substr(9);
    std::string sql = " " + IsNullExpr(kind, field, "0");
    if (c.op == kFoEqual || c.op == kFoNotEqual || c.op == kFoIn || c.op == kFoNotIn) {
      long long mask = 0;
      if (c.isArray) {
        // The values are summed, which equals a bitwise OR as long as they share no bits: 1 and 4
        // give the mask 5, and IN then asks for "& 5 <> 0", that is, any of the bits set.
        for (const applib::TVariant& v : c.values) mask += std::llround(v.AsFloat());
      } else {
        mask = std::llround(first.AsFloat());
      }
      sql += " & " + std::to_string(mask);
    } else if (c.op != kFoNull && c.op != kFoNotNull) {
      throw std::runtime_error("Невозможно применить данный оператор к этому полю."_w);
    }
    sql += (c.op == kFoEqual || c.op == kFoIn || c.op == kFoNotNull) ? " <> 0" : " = 0";
    return sql;
  }
  // For string fields null and an empty text count as the same, so the test compares with ''
  // instead of using IS NULL.
  if ((c.op == kFoNull || c.op == kFoNotNull) && isString)
    return " " + IsNullCompare(kind, name, c.op == kFoNull ? "=" : "<>", "''");
  if ((c.op == kFoLike || c.op == kFoNotLike) && known && IsDateFieldType(type)) {
    const TDateTime start = DateOfValue(first);
    const double fraction = start - std::floor(start);
    // LIKE on a date means the whole unit given: a value without a time covers the day up to the
    // next midnight, 14:30 covers 14:30:00 up to but not including 14:30:01. The half-open range
    // also catches stored fractions of a second.
    const TDateTime end = fraction == 0 ? start + 1 : start + 1.0 / 86400;
    const std::string n = BracketName(name);
    const std::string a = DateTimeLiteral(kind, TWithMilliseconds::No, start);
    const std::string b = DateTimeLiteral(kind, TWithMilliseconds::No, end);
    if (c.op == kFoLike) return " (" + n + " >= " + a + " AND " + n + " < " + b + ")";
    return " (" + n + " < " + a + " OR " + n + " >= " + b + ")";
  }
  std::string sql = " " + (isString ? IsNullExpr(kind, name, "''") : BracketName(name));
  sql += " " + FilterOperatorSqlText(c.op);
  if (c.op == kFoIn || c.op == kFoNotIn) {
    std::string list = " (";
    for (const applib::TVariant& v : c.values) list += VariantToSqlLiteral(kind, v) + ",";
    if (c.values.empty()) list += ")";
    else list.back() = ')';
    return sql + list;
  }
  if (c.op == kFoNull || c.op == kFoNotNull) return sql;
  applib::TVariant value = first;
  if ((c.op == kFoLike || c.op == kFoNotLike) && known && (isString || IsMemoType(type))) {
    const std::string text = value.AsText();
    // Plain text is searched anywhere in the field: abc becomes %abc%. A text with its own % is
    // taken as the user's pattern and left alone.
    if (!text.empty() && text.find('%') == std::string::npos) value = applib::TVariant("%" + text + "%");
  }
  return sql + " " + VariantToSqlLiteral(kind, value);
}

}  // namespace ferian::db
