/*
 * Looks up and checks values in reference tables of a SQL database, writing its outcome as a
 * result text or as bracketed finding codes. The methods of TSqlRefDatabase pass their query on to
 * free functions, which first read the table's columns, then build a statement whose conditions
 * depend on each key column's type, and finally walk the rows. Whether a table has rows and which
 * columns it has is remembered in the run's state, so it must be forgotten when the connection
 * changes. Errors raised while building or running a statement are caught and logged, and the
 * lookup then ends without a value or a match.
 */
#include "db/connect/sqlref.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "core/refs/refcheck.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "db/connect/connectinfo.h"
#include "db/connect/dbvalues.h"
#include "db/connect/sqlstatement.h"
#include "db/connect/vorndm.h"

namespace ferian::db {

namespace {

const char* const kNotFound = "NOT_FOUND";

// A key value that cannot be written for its column: it ends the lookup as a
// database error does.
class ESqlRefValue : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What the run remembers of one table.
struct TSqlRefTableMemo {
  // Missing means something only once Probed is set, and Columns only once ColumnsRead is set. The
  // two halves are filled independently, by IsSqlRefMissing and by TableColumns.
  bool Probed = false;
  bool Missing = true;
  bool ColumnsRead = false;
  std::vector<TDbRecordSet::TField> Columns;
};

// Run state: the tables by upper-cased name (dropped with the run, emptied
// when the connections are reopened).
struct TSqlRefMemo {
  std::unordered_map<std::string, TSqlRefTableMemo> Tables;
};

TSqlRefTableMemo& MemoOf(TRuntime& rt, std::string_view table) {
  // An unseen name gets a fresh entry. The reference survives later insertions into the map, but
  // not ForgetSqlRefTables, so it must not be kept beyond the current lookup.
  return rt.State<TSqlRefMemo>().Tables[AnsiUpperCase(table)];
}

void Log(TRuntime& rt, std::string_view text) { rt.WriteLog(text); }

// Date and time of the run's clock, then the text (which begins with a blank).
void LogTimed(TRuntime& rt, std::string_view text) {
  // Leaves early so that the time text is not built for a log that is off.
  if (!rt.log.IsOn()) return;
  rt.WriteLog(LogNowText(rt) + std::string(text));
}

// One key of a lookup: the key field (as the caller spells it), its type
// letter, its value and, for a compared box, the box.
struct TSqlKey {
  std::string Column;
  // One of "N", "F", "D", "T", "DT" or "S", as SqlRefTypeLetter gives it; AppendCondition picks
  // the form of the comparison by it.
  std::string Letter;
  std::string Value;
  // Filled only by CheckSqlRefValues, which puts its findings on this box; empty for a literal.
  std::string Box;
  bool Text = false;  // a text column: compared as the reference checks compare
};

// Whether the column holds text (of the "S" columns: not a number, a GUID or bytes).
bool IsTextColumn(int adoType) {
  switch (adoType) {
    case adChar:
    case adWChar:
    case adVarChar:
    case adLongVarChar:
    case adVarWChar:
    case adLongVarWChar:
      return true;
    default: return false;
  }
}

// The key of a column of the table.
TSqlKey KeyOf(const std::string& field, const TDbRecordSet::TField& column) {
  TSqlKey key{field, SqlRefTypeLetter(column.AdoType), {}, {}};
  key.Text = key.Letter == "S" && IsTextColumn(column.AdoType);
  return key;
}

// Every small letter of the system's case table and its capital, in two
// texts of the same length.
struct TCaseMaps {
  std::string Small;
  std::string Capital;
  TCaseMaps() {
    for (int c = 1; c < 256; ++c) {
      const std::string one(1, static_cast<char>(c));
      const std::string upper = AnsiUpperCase(one);
      // Only letters that change are kept, and both sides grow together: "a" adds the pair "a" and
      // "A", while "7" adds nothing.
      if (upper == one) continue;
      Small += one;
      Capital += upper;
    }
  }
};

// "hh:mm" or "hh:mm:ss".
bool ParseTimeText(std::string_view text, TDateTime& time) {
  const std::vector<std::string> parts = SplitText(Trim(text), ":");
  if (parts.size() < 2 || parts.size() > 3) return false;
  // Seconds that are not given stay zero, so "9:05" becomes 9, 5, 0.
  int values[3] = {0, 0, 0};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const std::string part = Trim(parts[i]);
    if (part.empty() || part.size() > 2) return false;
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), values[i]);
    // Each part must be read to its end, so "9:5x" is refused. The caller's time is left untouched
    // on failure.
    if (ec != std::errc() || end != part.data() + part.size()) return false;
  }
  if (values[0] > 23 || values[1] > 59 || values[2] > 59) return false;
  time = EncodeTime(values[0], values[1], values[2], 0);
  return true;
}

// A date, optionally followed by a blank and a time of day.
bool ParseDateTimeText(std::string_view text, TDateTime& moment) {
  const std::string trimmed = Trim(text);
  const std::size_t blank = trimmed.find(' ');
  TDateTime date = 0;
  // Without a blank the position is npos, and substr then takes the whole text as the date.
  if (!TryDateTextToDate(trimmed.substr(0, blank), date)) return false;
  TDateTime time = 0;
  if (blank != std::string::npos && !ParseTimeText(trimmed.substr(blank + 1), time)) return false;
  // The date counts whole days and the time is a fraction of a day, so their sum is the moment.
  moment = date + time;
  return true;
}

// Ends the building of a statement. The callers catch the exception with the database errors, log
// it and treat the lookup as failed.
[[noreturn]] void RaiseValue(const TSqlKey& key, std::string_view what) {
  throw ESqlRefValue("Значение \""_w + key.Value + "\" поля "_w + key.Column + " не является "_w +
                     std::string(what));
}

// The condition of one key by its type letter; the value goes in bound.
void AppendCondition(TSqlStatement& st, const TSqlKey& key) {
  const std::string& letter = key.Letter;
  // Text columns ignore case and trailing blanks in the table; the other "S" columns below are
  // compared for plain equality.
  if (key.Text) {
    AppendSameRefTextCondition(st, key.Column, key.Value);
    return;
  }
  if (letter == "S") {
    st << "([" << key.Column << "]=" << TSqlValue::OfText(key.Value) << ")";
    return;
  }
  // The column name is written into the statement as it stands, so the key must have come through
  // KeyColumn, which lets only plain identifiers pass.
  st << "(" << key.Column << "=";
  if (letter == "DT") {
    TDateTime moment = 0;
    if (!ParseDateTimeText(key.Value, moment)) RaiseValue(key, "датой"_w);
    st << TSqlValue::OfDateTime(moment, TWithMilliseconds::No);
  } else if (letter == "T") {
    TDateTime time = 0;
    if (!ParseTimeText(key.Value, time)) RaiseValue(key, "временем"_w);
    st << TSqlValue::OfTime(time);
  } else if (letter == "D") {
    TDateTime date = 0;
    if (!ParseDateTimeText(key.Value, date)) RaiseValue(key, "датой"_w);
    // The cast cuts off a time of day, so a value given as a date with a time still matches a
    // column that holds dates only.
    st << TSqlValue::OfDate(static_cast<double>(static_cast<long long>(date)));
  } else {
    // "N" and "F": a number; a whole number binds as an integer.
    const std::string text = Trim(key.Value);
    // In an "N" column "12" binds as the integer 12. "12,5" is not read to its end, so it goes on
    // to the float branch, and "abc" raises an error. An "F" column takes the float branch for
    // "12" as well.
    std::int64_t whole = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), whole);
    double number = 0;
    if (letter == "N" && !text.empty() && ec == std::errc() && end == text.data() + text.size())
      st << TSqlValue::OfInteger(whole);
    else if (!text.empty() && TryTextToFloatEitherSeparator(text, number))
      st << TSqlValue::OfFloat(number);
    else
      RaiseValue(key, "числом"_w);
  }
  st << ")";
}

// The table's columns, remembered for the run; a database error propagates.
const std::vector<TDbRecordSet::TField>& TableColumns(TRuntime& rt, TDbConnection& connection, std::uint8_t kind,
                                                       std::string_view table, std::string_view where,
                                                       std::string& sqlText) {
  TSqlRefTableMemo& memo = MemoOf(rt, table);
  // Answers from memory without touching sqlText. The condition passed by the callers is false for
  // every row, so the query below brings only the field list.
  if (memo.ColumnsRead) return memo.Columns;
  TSqlStatement st(kind);
  st << "Select * From [" << table << "] " << where;
  // Set before the query so that a caller catching its error can log the statement; cleared again
  // after success. After an error ColumnsRead stays false and the next lookup asks the database
  // again.
  sqlText = st.LogText();
  const TDbRecordSet rows = st.Query(connection);
  memo.Columns.clear();
  for (int i = 0; i < rows.FieldCount(); ++i) memo.Columns.push_back(rows.Field(i));
  memo.ColumnsRead = true;
  sqlText.clear();
  return memo.Columns;
}

// Ignores case. The pointer leads into the remembered column list and is good only as long as that
// list is.
const TDbRecordSet::TField* FindColumn(const std::vector<TDbRecordSet::TField>& columns, std::string_view name) {
  for (const TDbRecordSet::TField& field : columns)
    if (AnsiSameText(field.Name, name)) return &field;
  return nullptr;
}

bool HasColumn(const std::vector<TDbRecordSet::TField>& columns, std::string_view name) {
  return FindColumn(columns, name) != nullptr;
}

// A key field that is no plain identifier is no column of any table.
const TDbRecordSet::TField* KeyColumn(const std::vector<TDbRecordSet::TField>& columns, std::string_view name) {
  return IsSqlIdentifier(name) ? FindColumn(columns, name) : nullptr;
}

// Must run before the name is placed between square brackets in a statement, where a "]" inside it
// would end the name early.
void CheckTableName(std::string_view table) {
  if (!IsSqlIdentifier(table)) throw ESqlRefValue("Недопустимое имя таблицы \""_w + std::string(table) + "\"");
}

// The text of the statement for the log; empty when it cannot be written.
std::string LogTextOf(const TSqlStatement& st) {
  // Called from catch blocks that are already reporting an error, so a second exception must not
  // leave it.
  try {
    return st.LogText();
  } catch (...) {
    return {};
  }
}

void LogSearchError(TRuntime& rt, std::string_view table, std::string_view separator, const std::exception& e,
                    const std::string& sqlText) {
  // The mark lets the rest of the run tell a lookup that failed from one that merely found no row.
  CurrentRefInfo(rt).RefMissing = true;
  Log(rt, "Поиск в SQL справочнике "_w + std::string(table) + " вызвал ошибку:"_w + std::string(separator) + e.what());
  if (!sqlText.empty()) Log(rt, sqlText);
}

// The validity bounds of the current row; empty without the columns.
void RowValidity(const TDbRecordSet& rows, std::string& from, std::string& to) {
  from = rows.AsText("_Date1");
  to = rows.AsText("_Date2");
}

// The finding of a row outside its validity (87, 88 or 89), on the box.
void AddValidityCode(TRuntime& rt, bool report, const TDbRecordSet& rows, std::string_view date,
                     const std::string& box, std::string& codes) {
  std::string from, to;
  RowValidity(rows, from, to);
  // Both sides of the comparisons below take the same year-month-day form, so comparing them as
  // texts orders them by date.
  const std::string day = DateTextToYmd(date);
  const bool withBox = report && !box.empty();
  // The end is tested before the start. For a date in 2021, a row that ended in 2020 gives 87 with
  // the end date, and a row that starts in 2022 gives 88 with the start date.
  if (!Trim(to).empty() && IsValidDateText(to) && day > DateTextToYmd(to)) {
    codes += "[87|" + to + "|]";
    if (withBox) {
      // The date text is set first so that it is in place when the finding is added.
      SetFindingDateText(rt, to);
      RefAddFinding(rt, box, 87, "", 0);
    }
  } else if (!Trim(from).empty() && IsValidDateText(from) && DateTextToYmd(from) > day) {
    codes += "[88|" + from + "|]";
    if (withBox) {
      SetFindingDateText(rt, from);
      RefAddFinding(rt, box, 88, "", 0);
    }
  } else {
    // Neither bound explains the mismatch, for example because a bound is filled but is not a
    // valid date.
    codes += "[89||]";
    if (withBox) RefAddFinding(rt, box, 89, "", 0);
  }
}

std::string LevelText(int level) { return std::to_string(level); }

}  // namespace

// Groups column types by how a key value must be parsed and bound. Types not listed fall to "S",
// where IsTextColumn then separates real text from the rest.
std::string SqlRefTypeLetter(int adoType) {
  switch (adoType) {
    case adSmallInt:
    case adInteger:
    case adTinyInt:
    case adUnsignedTinyInt:
    case 18:  // unsigned small integer (word)
    case 19:  // unsigned integer
    case adBigInt:
    case 21:  // unsigned big integer
      return "N";
    case adSingle:
    case adDouble:
    case adCurrency:
      return "F";
    case adDBDate: return "D";
    case adDBTime: return "T";
    case adDate:
    case adDBTimeStamp:
      return "DT";
    default: return "S";
  }
}

// The server trims and capitalizes the column while the value is capitalized here, so "Abc  " in
// the table matches "aBC": both sides become "ABC". Trailing blanks of the value itself are not
// removed, so a caller that wants them ignored must trim first.
void AppendSameRefTextCondition(TSqlStatement& st, std::string_view column, std::string_view value) {
  const std::string name = "[" + std::string(column) + "]";
  if (st.Kind() == dbPgSql) {
    // The server's UPPER follows the database's locale (none for Russian
    // letters under "C"); TRANSLATE maps exactly the system's own letters.
    static const TCaseMaps maps;
    // TRANSLATE replaces a character found in the first list by the one at the same position in
    // the second, so the two lists must stay aligned.
    st << "(TRANSLATE(RTRIM(" << name << "), " << TSqlValue::OfText(maps.Small) << ", "
       << TSqlValue::OfText(maps.Capital) << ")=";
  } else {
    st << "(UPPER(RTRIM(" << name << "))=";
  }
  st << TSqlValue::OfText(AnsiUpperCase(value)) << ")";
}

// Accepts 1 to 128 characters: digits, Latin letters, the underscore and the Russian letters of
// Windows-1251, where 0xA8 and 0xB8 lie apart from the block starting at 0xC0. Blanks, quotes,
// brackets and dots are refused, so a name with a schema, such as "a.b", does not pass.
bool IsSqlIdentifier(std::string_view name) {
  if (name.empty() || name.size() > 128) return false;
  return std::all_of(name.begin(), name.end(), [](char ch) {
    // Where char is signed, Russian letters would be negative and fail the comparisons with 0xC0
    // and above.
    const auto c = static_cast<unsigned char>(ch);
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c >= 0xC0 ||
           c == 0xA8 || c == 0xB8;
  });
}

void ForgetSqlRefTables(TRuntime& rt) {
  // FindState is used so that no memo is created just to be emptied. References obtained from
  // MemoOf or TableColumns are invalid after this.
  if (TSqlRefMemo* memo = rt.FindState<TSqlRefMemo>()) memo->Tables.clear();
}

// ---- IsSqlRefMissing -----------------------------------------------------------------

bool IsSqlRefMissing(TRuntime& rt, std::string_view table) {
  LogTimed(rt, " Проверка наличия SQL справочника "_w + std::string(table));
  bool missing = true;
  TDbConnection* connection = DeclConnectionOf(rt);
  // Outside SQL mode or without a connection the table counts as missing, but nothing is
  // remembered, so a later call can still probe it.
  if (rt.GTDSetup.SqlMode && connection) {
    TSqlRefTableMemo& memo = MemoOf(rt, table);
    if (!memo.Probed) {
      bool probed = true;
      try {
        if (IsSqlIdentifier(table) && TableExists(*connection, table)) {
          TSqlStatement st(DeclConnectInfo(rt)->DBType);
          st << "Select top 1 * From [" << table << "]";
          // A table that exists but has no rows also counts as missing.
          probed = IsQueryEmpty(*connection, st);
        }
      } catch (...) {
        // An error is remembered as missing too, so the table is not probed again until
        // ForgetSqlRefTables.
        probed = true;
      }
      memo.Missing = probed;
      memo.Probed = true;
    }
    missing = memo.Missing;
  }
  LogTimed(rt, " SQL справочник "_w + std::string(table) +
                   (missing ? " не найден, либо количестов записей = 0"_w : " найден, записи есть"_w));
  return missing;
}

// ---- GetSqlRefValue ------------------------------------------------------------------

void GetSqlRefValue(TRuntime& rt, std::string_view table, const std::vector<std::string>& keyFields,
                    std::string& result, bool allValues, bool fromLast, std::string_view date,
                    std::string_view resultField, const TRefKeys& keyValues) {
  const std::string name(table);
  LogTimed(rt, " Обработка SQL справочника "_w + name);
  result.clear();
  TDbConnection* connection = DeclConnectionOf(rt);
  if (!connection) {
    Log(rt, "Проверка по SQL справочнику "_w + name + " невозможна. Нет подключения"_w);
    return;
  }
  const std::uint8_t kind = DeclConnectInfo(rt)->DBType;
  // The outcome of the previous lookup is cleared first, so the flags set through info below
  // describe this one.
  ResetLookupState(rt, "SQL:" + name);
  TRefInfo& info = CurrentRefInfo(rt);
  // Surplus fields or values without a partner are ignored. With no pair at all the result stays
  // empty and no query runs.
  const std::size_t n = std::min(keyFields.size(), keyValues.size());
  if (n > 0) {
    std::vector<TSqlKey> keys;
    bool columnMissing = false;
    bool validFrom = false;
    bool validTo = false;
    std::string sqlText;
    try {
      CheckTableName(name);
      const auto& columns = TableColumns(rt, *connection, kind, name, "Where 0<>0", sqlText);
      for (std::size_t i = 0; i < n && !columnMissing; ++i) {
        const TDbRecordSet::TField* column = KeyColumn(columns, keyFields[i]);
        if (!column) {
          // One unknown key field cancels the whole lookup, since dropping its condition would
          // select too many rows. CheckSqlRefValues skips such a field instead.
          columnMissing = true;
          break;
        }
        TSqlKey key = KeyOf(keyFields[i], *column);
        const TRefKey& entry = keyValues[i];
        // A literal is searched trimmed, a box as its value reads.
        key.Value = entry.IsBox() ? RefKeyValue(rt, entry) : Trim(entry.Text);
        keys.push_back(std::move(key));
      }
      if (!columnMissing && !KeyColumn(columns, resultField)) columnMissing = true;
      // An empty or unreadable date switches the validity test off, as does a table without the
      // date columns.
      const bool withDate = IsValidDateText(date);
      validFrom = withDate && HasColumn(columns, "_Date1");
      validTo = withDate && HasColumn(columns, "_Date2");
    } catch (const std::exception& e) {
      LogSearchError(rt, name, " ", e, sqlText);
      LogTimed(rt, " Обработка SQL справочника "_w + name + " завершена"_w);
      return;
    }
    if (columnMissing) {
      Log(rt, "в SQL справочнике не найденыв некоторые поля поиск отменен"_w);
    } else {
      TSqlStatement st(kind);
      // The value(s) of the result field from the rows, first to last or back.
      auto take = [&](TDbRecordSet& rows) {
        if (fromLast)
          rows.Last();
        else
          rows.First();
        // The statement selects a single column, so field 0 is the result field.
        if (!allValues) return rows.AsText(0);
        std::string joined;
        while (fromLast ? !rows.Bof() : !rows.Eof()) {
          const std::string value = rows.AsText(0);
          // Empty values are left out: rows "A", "" and "B" give "A;B", or "B;A" when read from
          // the last.
          if (!value.empty()) joined += (joined.empty() ? "" : ";") + value;
          if (fromLast)
            rows.Prior();
          else
            rows.Next();
        }
        return joined;
      };
      try {
        st << "Select [" << resultField << "] From [" << name << "] Where (1=1)";
        for (const TSqlKey& key : keys) {
          st << " And ";
          AppendCondition(st, key);
        }
        sqlText = st.LogText();
        Log(rt, "Запрос для поиска "_w + sqlText);
        TDbRecordSet rows = st.Query(*connection);
        if (rows.Eof()) {
          Log(rt, "Значение в справочнике не найдено"_w);
        } else {
          std::string value = take(rows);
          // Set as soon as the keys match, even if the second query finds no row valid on the
          // date.
          info.RowFound = true;
          info.OutOfValidity = false;
          // The same statement is extended with the date conditions and run a second time. Running
          // it without them first is what tells a row outside its validity from no row at all.
          if (validFrom || validTo) {
            TDateTime day = 0;
            TryDateTextToDate(date, day);
            // An empty bound (NULL) is not tested, as in the DBF lookup: a
            // row without validity dates is valid on every day.
            if (validFrom) st << " And " << "(_date1<=" << TSqlValue::OfDate(day) << " Or _date1 Is Null)";
            if (validTo) st << " And " << "(_date2>=" << TSqlValue::OfDate(day) << " Or _date2 Is Null)";
            try {
              TDbRecordSet valid = st.Query(*connection);
              // A valid row replaces the value. Otherwise the value of the first query stays and
              // OutOfValidity marks it.
              if (!valid.Eof())
                value = take(valid);
              else
                info.OutOfValidity = true;
            } catch (...) {
            }
          }
          result = value;
          Log(rt, "Получено значение поля "_w + std::string(resultField) + " из справочника: "_w + value);
        }
      } catch (const std::exception& e) {
        // An empty sqlText means that building the statement failed, so the part written so far is
        // logged instead.
        LogSearchError(rt, name, " ", e, sqlText.empty() ? LogTextOf(st) : sqlText);
      }
    }
  }
  LogTimed(rt, " Обработка SQL справочника "_w + name + " завершена"_w);
}

// ---- CheckSqlRefValues ---------------------------------------------------------------

bool CheckSqlRefValues(TRuntime& rt, bool report, std::string_view table, const std::vector<std::string>& keyFields,
                       bool warnIfMissing, std::string_view date, std::string& codes,
                       const TRefKeys& keyValues) {
  // Works in one of two ways. Literals, or the first box when it must serve as the key, select a
  // row with which the other boxes are compared; two boxes without a literal are searched as a
  // pair. Code 1 stands for an empty box, 4 for a value not found, 5 for a value that differs, and
  // 87 to 89 for a row outside its validity.
  const std::string name(table);
  LogTimed(rt, " Обработка SQL справочника "_w + name);
  bool found = false;
  codes.clear();
  TDbConnection* connection = DeclConnectionOf(rt);
  if (!connection) {
    Log(rt, "Проверка по SQL справочнику "_w + name + " невозможна. Нет подключения"_w);
    return false;
  }
  const std::uint8_t kind = DeclConnectInfo(rt)->DBType;
  ResetLookupState(rt, "SQL:" + name);
  TRefInfo& info = CurrentRefInfo(rt);
  // Level 2 applies when the table is on the list of warning references, otherwise 1.
  int level = ListMatch(name, WarningReferences(rt), BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Allowed)
                  ? 2
                  : 1;
  const std::size_t n = std::min(keyFields.size(), keyValues.size());
  // Captures found by reference, so it returns the value found has at the moment of the call.
  auto finish = [&] {
    LogTimed(rt, " Обработка SQL справочника "_w + name + " завершена"_w);
    return found;
  };
  if (n == 0) return finish();

  std::vector<TSqlKey> fixed;
  std::vector<TSqlKey> compared;
  std::string sqlText;
  try {
    CheckTableName(name);
    const auto& columns = TableColumns(rt, *connection, kind, name, "Where (0<>0)", sqlText);
    for (std::size_t i = 0; i < n; ++i) {
      const TDbRecordSet::TField* column = KeyColumn(columns, keyFields[i]);
      // A field the table does not have drops out of the check but still counts in n, which
      // chooses the way of searching below.
      if (!column) continue;
      TSqlKey key = KeyOf(keyFields[i], *column);
      const TRefKey& entry = keyValues[i];
      // Literals select the rows; boxes are compared with the row found.
      if (!entry.IsBox()) {
        key.Value = entry.Text;
        fixed.push_back(std::move(key));
      } else {
        key.Value = RefKeyValue(rt, entry);
        key.Box = entry.Text;
        compared.push_back(std::move(key));
      }
    }
  } catch (const std::exception& e) {
    LogSearchError(rt, name, " ", e, sqlText);
    return finish();
  }

  // Without literals, one box or more than two boxes are searched by the first box. Exactly two go
  // to the pair search at the end.
  const bool single = fixed.empty() && (n == 1 || n > 2);
  if (single && !compared.empty()) fixed.push_back(compared.front());
  // When the first box selected the row, comparing it again is pointless, so the comparison starts
  // at the second.
  const std::size_t start = single ? 1 : 0;
  const std::string firstBox = compared.empty() ? std::string() : compared.front().Box;

  if (!fixed.empty()) {
    // An empty first box cannot select a row, so it is reported without a query. Here single
    // implies that compared has an element, because fixed could only be filled from it.
    if (single && compared.front().Value.empty()) {
      codes += "[1||]";
      if (report) RefAddFinding(rt, firstBox, 1, "", 0);
      return finish();
    }
    TSqlStatement st(kind);
    TDbRecordSet rows;
    // Tells a query that failed from one without rows. Both end in code 4 below, but only the
    // failed one is logged as an error.
    bool opened = false;
    try {
      st << "Select * From [" << name << "] Where (1=1)";
      for (const TSqlKey& key : fixed) {
        st << " And ";
        AppendCondition(st, key);
      }
      sqlText = st.LogText();
      Log(rt, "Запрос для поиска "_w + sqlText);
      rows = st.Query(*connection);
      opened = true;
    } catch (const std::exception& e) {
      LogSearchError(rt, name, " ", e, sqlText.empty() ? LogTextOf(st) : sqlText);
    }
    if (opened && !rows.Eof()) {
      rows.First();
      info.OutOfValidity = false;
      if (IsValidDateText(date)) {
        std::string from, to;
        // Stops at the first row valid on the date, and that row stays current for the comparison
        // of the boxes.
        for (; !rows.Eof(); rows.Next()) {
          RowValidity(rows, from, to);
          if (DateInRange(from, to, date)) break;
        }
        if (rows.Eof()) {
          // No row is valid, so the first one is used. Its validity code is added, yet the boxes
          // are still compared with it and found can still become true.
          rows.First();
          info.OutOfValidity = true;
          AddValidityCode(rt, report, rows, date, firstBox, codes);
        }
      }
      found = true;
      info.RowFound = true;
      for (std::size_t i = start; i < compared.size(); ++i) {
        const TSqlKey& box = compared[i];
        const std::string tableValue = TrimRight(rows.AsText(box.Column));
        if (RefValueAgrees(tableValue, box.Value)) continue;
        if (!box.Value.empty()) {
          // With "12" in the table, column KOD and level 1 this adds "[5|12|KOD|1]".
          codes += "[5|" + tableValue + "|" + box.Column + "|" + LevelText(level) + "]";
          if (report) RefAddFinding(rt, box.Box, 5, tableValue, level);
        } else {
          codes += "[1|" + tableValue + "|" + box.Column + "]";
          if (report) RefAddFinding(rt, box.Box, 1, tableValue, 0);
        }
        // One differing box fails the check, while RowFound stays true because the row itself
        // exists.
        found = false;
      }
    } else if (single) {
      const bool firstFilled = compared.empty() || !compared.front().Value.empty();
      codes += firstFilled ? "[4|||" + LevelText(level) + "]" : std::string("[1||]");
      // The code text is written before the level is raised, so warnIfMissing affects only the
      // level of the finding added below.
      if (warnIfMissing) level = 2;
      if (report && !compared.empty()) {
        if (!compared.front().Value.empty())
          RefAddFinding(rt, firstBox, 4, "", level);
        else
          RefAddFinding(rt, firstBox, 1, "", 0);
      }
    } else {
      // Literals selected no row. The finding goes to the first box, and with literals alone only
      // the code text tells of it.
      codes += "[4||]";
      if (warnIfMissing) level = 2;
      if (report && !compared.empty()) RefAddFinding(rt, firstBox, 4, "", level);
    }
    return finish();
  }

  // Two keys, both boxes: the row that holds both values.
  const TSqlKey* a = compared.empty() ? nullptr : &compared[0];
  // Either pointer is null when fewer boxes had a column in the table; b is never set without a.
  const TSqlKey* b = compared.size() > 1 ? &compared[1] : nullptr;
  const bool aFilled = a && !a->Value.empty();
  const bool bFilled = b && !b->Value.empty();
  // How far the best row got. With boxes 10 and B, a row holding 10 and C gives AMatched and
  // remembers "C", which is then reported on the second box.
  enum class TPair { None, AMatched, BMatched, Both };
  TPair state = TPair::None;
  std::string remembered;
  // With both boxes empty no query runs, the state stays None, and each box gets code 1.
  if (aFilled || bFilled) {
    TSqlStatement st(kind);
    try {
      st << "Select * From [" << name << "]";
      if (aFilled) {
        st << " Where ";
        AppendCondition(st, *a);
      }
      if (bFilled) {
        // OR also brings rows that match just one box, which is what lets the check name the box
        // that differs.
        st << (aFilled ? " OR " : " Where ");
        AppendCondition(st, *b);
      }
      sqlText = st.LogText();
      Log(rt, "Запрос для поиска "_w + sqlText);
      TDbRecordSet rows = st.Query(*connection);
      // Position of the first row that holds both values but is outside its validity; -1 while
      // there is none.
      int invalidRow = -1;
      int row = 0;
      for (rows.First(); !rows.Eof(); rows.Next(), ++row) {
        const std::string rowA = a ? rows.AsText(a->Column) : std::string();
        const std::string rowB = b ? rows.AsText(b->Column) : std::string();
        if (aFilled && SameRefValue(rowA, a->Value)) {
          // Only the first partial match is remembered; later ones do not replace its value.
          if (state == TPair::None) {
            state = TPair::AMatched;
            remembered = b ? TrimRight(rowB) : std::string(kNotFound);
          }
          if (b && SameRefValue(rowB, b->Value)) state = TPair::Both;
        } else if (bFilled && SameRefValue(rowB, b->Value)) {
          if (state == TPair::None) {
            state = TPair::BMatched;
            remembered = TrimRight(rowA);
          }
          // Reached when the first box is empty or differs from the row, so this can hold only for
          // an empty first box that SameRefValue accepts. The pointer a is set here because b is.
          if (SameRefValue(rowA, a->Value)) state = TPair::Both;
        }
        if (state != TPair::Both) continue;
        std::string from, to;
        RowValidity(rows, from, to);
        info.OutOfValidity = !DateInRange(from, to, date);
        if (!info.OutOfValidity) break;
        if (invalidRow < 0) invalidRow = row;
        // The state is reset so that the search goes on for another row with both values that is
        // valid on the date.
        state = TPair::None;
      }
      if (state == TPair::None && info.OutOfValidity && invalidRow >= 0) {
        rows.First();
        // Walks back to the remembered row: position 2 means First and then Next twice. The row
        // must be current because AddValidityCode reads its dates.
        for (int i = 0; i < invalidRow; ++i) rows.Next();
        AddValidityCode(rt, report, rows, date, a->Box, codes);
        // The pair does exist, so it counts as found and only the validity code reports the
        // problem.
        state = TPair::Both;
      }
    } catch (const std::exception& e) {
      LogSearchError(rt, name, "", e, sqlText.empty() ? LogTextOf(st) : sqlText);
    }
  }
  // A missing pair is a code 4 on each filled box, with the level the caller
  // asks for missing rows (as the DBF check and the cached replay have it).
  const int level4 = warnIfMissing ? 2 : level;
  auto missingBox = [&](const TSqlKey& box) {
    if (!box.Value.empty()) {
      // The code text carries the table's own level, while the finding takes level4: with
      // warnIfMissing and a table not on the warning list, these are 1 and 2.
      codes += "[4||" + box.Column + "|" + LevelText(level) + "]";
      if (report) RefAddFinding(rt, box.Box, 4, "", level4);
    } else {
      codes += "[1||" + box.Column + "]";
      if (report) RefAddFinding(rt, box.Box, 1, "", 0);
    }
  };
  // Here remembered holds what the matching row has in this box's column, so the finding can show
  // the expected value.
  auto differingBox = [&](const TSqlKey& box) {
    if (!box.Value.empty()) {
      codes += "[5|" + remembered + "|" + box.Column + "|" + LevelText(level) + "]";
      if (report) RefAddFinding(rt, box.Box, 5, remembered, level);
    } else {
      codes += "[1|" + remembered + "|" + box.Column + "]";
      if (report) RefAddFinding(rt, box.Box, 1, remembered, 0);
    }
  };
  switch (state) {
    case TPair::None:
      if (a) missingBox(*a);
      if (b) missingBox(*b);
      break;
    case TPair::AMatched:
      if (b) differingBox(*b);
      break;
    case TPair::BMatched:
      if (a) differingBox(*a);
      break;
    case TPair::Both: break;
  }
  found = state == TPair::Both;
  // A row matching one box already counts as a row found, although the check itself fails.
  info.RowFound = state != TPair::None;
  return finish();
}

// ---- the runtime's RefDatabase -------------------------------------------------------

bool TSqlRefDatabase::IsSqlRefMissing(TRuntime& rt, std::string_view table) {
  // The db:: prefix is needed: without it the call would find this method itself and recurse
  // without end.
  return db::IsSqlRefMissing(rt, table);
}

std::string TSqlRefDatabase::GetSqlRefValue(TRuntime& rt, std::string_view table, const TRefQuery& query,
                                            std::string_view column) {
  std::string result;
  // AllMatches becomes allValues and Backward becomes fromLast. The result is an empty text both
  // when nothing is found and when the lookup fails.
  db::GetSqlRefValue(rt, table, query.Fields, result, query.AllMatches, query.Backward, query.ValidityDate, column,
                     query.Values);
  return result;
}

bool TSqlRefDatabase::CheckSqlRefValues(TRuntime& rt, bool report, std::string_view table, const TRefQuery& query,
                                        bool code4AsWarning, std::string& findingsText) {
  // Here code4AsWarning becomes warnIfMissing; findingsText is emptied first and then receives the
  // bracketed codes.
  return db::CheckSqlRefValues(rt, report, table, query.Fields, code4AsWarning, query.ValidityDate, findingsText,
                               query.Values);
}

}  // namespace ferian::db
