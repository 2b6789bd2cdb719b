#include "core/refs/reflookup.h"

#include <algorithm>
#include <charconv>

#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/run/progress.h"
#include "core/refs/refcheck.h"
#include "core/refs/refdb.h"
#include "core/refs/refhost.h"
#include "core/refs/lookupid.h"
#include "core/refs/lookupstate.h"
#include "core/refs/refinfo.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textview.h"

namespace ferian {

namespace {

const char* const kNotFound = "NOT_FOUND";

std::string FlagText(bool flag) { return flag ? "-1" : "0"; }

// A search value that a hash of exact values cannot answer: an include|exclude
// pattern or a wildcard mask ("[", "]" and "-" make a text no mask).
bool IsPatternValue(std::string_view value) {
  // One pass over the value (a search for each character of a set is a pass per character).
  bool wildcard = false, range = false;
  for (const char c : value) {
    if (c == '|') return true;
    wildcard = wildcard || c == '*' || c == '?';
    range = range || c == '[' || c == ']' || c == '-';
  }
  return wildcard && !range;
}

bool IsRateTable(const TDBFFile& table) {
  // The file's name is compared where it lies in the path.
  const std::string_view path = table.FileName();
  std::size_t start = path.size();
  while (start > 0 && path[start - 1] != '/' && path[start - 1] != '\\') --start;
  const std::string_view file = path.substr(start);
  return SameText(file, "VALUTA.DBF") || SameText(file, "VALUTA_ARCH.DBF");
}

// A key text as the index holds it: trimmed and upper-cased, into a room
// reused from question to question.
void AssignKeyText(std::string& room, std::string_view text) {
  room.assign(TrimmedView(text));
  AnsiUpperCaseInPlace(room);
}


// A value of a reference served from SQL as the DBF file gives it: a server
// pads a fixed-width text column with blanks to the column's width, where
// the file's value is read without them. With all matches each value of the
// list is taken so, and one of blanks alone is no value.
std::string WithoutPadding(std::string_view served, bool all) {
  if (!all) return TrimRight(served);
  std::string result;
  std::size_t start = 0;
  while (start <= served.size()) {
    const std::size_t end = std::min(served.find(';', start), served.size());
    const std::string_view value = TrimmedRightView(served.substr(start, end - start));
    if (!value.empty()) {
      if (!result.empty()) result += ';';
      result += value;
    }
    start = end + 1;
  }
  return result;
}

// The three result lines; without a key (all matches) the key line is empty.
void LogResult(TRuntime& rt, const TLookupKey* key, std::string_view column,
               std::string_view result) {
  if (!RefLogOn(rt)) return;
  RefLog(rt, " Получено значение:"_w);
  RefLogPlain(rt, " Ключ поиска :"_w, key ? key->Text(column) : std::string());
  RefLogPlain(rt, " Результат   :"_w, result);
}

// A question asked before found the reference missing, and its file is
// still not found (FindReferenceFile answers a name not found again only
// while the folders it looked in are unchanged). With literal values alone
// no box is compared, so a missing reference records nothing: the answer is
// that of CheckDbfRefValues without forming its search again.
// The name is searched in the room of the lookup state's reference name,
// which the lookup names it with either way: a name not found comes back
// as the last path formed, which would take a new string on every question.
bool StillMissing(TRuntime& rt, const TLookupEntry& cached, std::string_view name,
                  const TRefKeys& keyValues) {
  if (!cached.Missing || cached.CheckResult || !cached.Findings.empty() || keyValues.empty()) return false;
  for (const TRefKey& value : keyValues)
    if (value.IsBox()) return false;
  std::string& room = CurrentRefInfo(rt).RefName;
  room.assign(name);
  const bool missing = !FindReferenceFile(rt, room);
  room.assign(name);
  return missing;
}

}  // namespace

void StoreLookupState(TLookupEntry& entry, const TRefInfo& info) {
  entry.Missing = info.RefMissing;
  entry.Found = info.RowFound;
  entry.FirstRow = info.FirstRow;
  entry.ChosenRow = info.ChosenRow;
  entry.OutOfValidity = info.OutOfValidity;
}

void RestoreLookupState(TRefInfo& info, const TLookupEntry& entry, std::string_view refName) {
  // A name that already reads the same is left as it is.
  if (std::string_view(info.RefName) != refName) info.RefName.assign(refName);
  info.RefMissing = entry.Missing;
  info.RowFound = entry.Found;
  info.FirstRow = entry.FirstRow;
  info.ChosenRow = entry.ChosenRow;
  info.OutOfValidity = entry.OutOfValidity;
}

bool IsRefServedFromSql(TRuntime& rt, const std::string& baseName) {
  const std::string& sqlRefs = SqlReferences(rt);
  // No references served from the database, mostly: nothing to trim.
  if (sqlRefs.empty() || TrimmedView(sqlRefs).empty()) return false;
  if (!ListMatch(baseName, sqlRefs, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Allowed))
    return false;
  return !RefDatabaseOf(rt).IsSqlRefMissing(rt, baseName);
}

bool FindCachedLookup(TRuntime& rt, std::string_view baseName,
                      const std::vector<std::string>& keyFields,
                      const TRefKeys& keyValues, std::string_view column,
                      std::string_view validityDate, const TLookupEntry*& entry, TLookupKey& key) {
  // The identities are formed in rooms kept between questions: a question
  // the cache answers forms no text beyond its box values, and its key (for
  // adding an entry and for the run log) is made only when it is needed.
  thread_local std::string id;
  thread_local std::string room;
  const std::size_t n = std::min(keyFields.size(), keyValues.size());
  id.clear();
  AppendLookupIdPart(id, baseName);
  for (std::size_t i = 0; i < n; ++i) AppendLookupIdPart(id, keyFields[i]);
  // Each value is read as a view and taken into the identity at once: a box
  // and a literal of one value are one question.
  for (std::size_t i = 0; i < n; ++i) AppendLookupIdPart(id, RefKeyValueView(rt, keyValues[i], room));
  AppendLookupIdPart(id, validityDate);
  const std::size_t stateSize = id.size();
  AppendLookupIdColumn(id, column);
  entry = rt.LookupCache.Find(id);
  if (entry && !RefLogOn(rt)) return true;
  // The key (for adding an entry and for the run log) is the state identity
  // just formed.
  key = TLookupKey::FromStateId(std::string_view(id).substr(0, stateSize));
  if (entry) return true;
  id.resize(stateSize);
  entry = rt.LookupCache.Find(id);
  return false;
}

std::string RefRowValue(TDBFFile& table, std::int32_t record, std::string_view column) {
  if (!table.GoToRecord(record)) return {};
  std::string value = table.GetFieldText(column, true);
  return value == kNotFound ? std::string() : value;
}

std::span<const std::int32_t> FindRefRows(TRuntime& rt, TDBFFile& table,
                                          const std::vector<std::string>& fields,
                                          const std::vector<std::string>& values,
                                          std::vector<std::int32_t>& room) {
  room.clear();
  const std::size_t n = std::min(fields.size(), values.size());
  // The key texts go into rooms kept between questions (nothing below asks
  // for rows again), so that a question allocates no text of its own.
  thread_local std::vector<std::string> keyFields, keyValues;
  keyFields.resize(n);
  keyValues.resize(n);
  bool plain = true;
  const bool rateTable = IsRateTable(table);
  for (std::size_t i = 0; i < n; ++i) {
    AssignKeyText(keyFields[i], fields[i]);
    AssignKeyText(keyValues[i], values[i]);
    // The rate tables are searched by an exact, valid date.
    if (rateTable && keyFields[i] == "DATA" && !IsValidDateText(keyValues[i])) return {};
    if (IsPatternValue(keyValues[i])) plain = false;
  }
  if (plain && n > 0) {
    if (const TRefIndex* index = rt.RefCache.Index(rt, table, keyFields)) return index->Find(keyValues);
  }
  // Patterns, and tables of the document under check, are searched in turn.
  const auto search = [&](const std::vector<std::string>& searchFields, const std::vector<std::string>& searchValues) {
    const int saved = table.RecNo();
    if (table.Locate(searchFields, searchValues, false, -1)) {
      room.push_back(table.RecNo());
      while (table.LocateNext(searchFields, searchValues, -1, false)) room.push_back(table.RecNo());
    }
    if (saved > 0) table.GoToRecord(saved);
  };
  if (fields.size() == n && values.size() == n)
    search(fields, values);
  else
    search(std::vector<std::string>(fields.begin(), fields.begin() + n),
           std::vector<std::string>(values.begin(), values.begin() + n));
  return room;
}

std::vector<std::int32_t> FindRefRows(TRuntime& rt, TDBFFile& table,
                                      const std::vector<std::string>& fields,
                                      const std::vector<std::string>& values) {
  std::vector<std::int32_t> room;
  const std::span<const std::int32_t> rows = FindRefRows(rt, table, fields, values, room);
  if (rows.data() == room.data()) return room;
  return {rows.begin(), rows.end()};
}

std::string GetDbfRefValue(TRuntime& rt, std::string_view refName,
                           const std::vector<std::string>& keyFields,
                           const TRefKeys& keyValues, std::string_view column,
                           std::string_view validityDate, TRefDirection direction,
                           TRefMatches matches) {
  ResetLookupState(rt, refName);
  TRefInfo& info = CurrentRefInfo(rt);
  const std::size_t n = std::min(keyFields.size(), keyValues.size());
  if (n == 0) return {};

  std::string path(refName);
  TDBFFile* table = nullptr;
  if (!FindReferenceFile(rt, path) || !OpenReference(rt, path, table)) {
    info.RefMissing = true;
    return {};
  }
  std::vector<std::string> fields(keyFields.begin(), keyFields.begin() + n);
  std::vector<std::string> values;
  for (std::size_t i = 0; i < n; ++i) values.push_back(RefKeyValue(rt, keyValues[i]));

  std::vector<std::int32_t> room, reversed;
  std::span<const std::int32_t> rows = FindRefRows(rt, *table, fields, values, room);
  if (rows.empty()) {
    RefLogPlain(rt, "Значение в справочнике не найдено"_w);
    return {};
  }
  if (direction == TRefDirection::Backward) {
    reversed.assign(rows.rbegin(), rows.rend());
    rows = reversed;
  }
  const bool all = matches == TRefMatches::All;

  // The columns of the rows are found once for the question.
  TRefColumn asked(*table, column);
  std::string result;
  std::int32_t current = rows.front();
  if (IsValidDateText(validityDate)) {
    std::string fromColumn, toColumn;
    GetValidityFields(table->FileName(), fromColumn, toColumn);
    TRefColumn from(*table, fromColumn), to(*table, toColumn);
    bool valid = false;
    for (const std::int32_t row : rows) {
      current = row;
      const std::string_view fromDate = from.Read(rt, row);
      info.OutOfValidity = !DateInRange(fromDate, to.Read(rt, row), validityDate);
      if (info.OutOfValidity) continue;
      valid = true;
      const std::string_view value = asked.Read(rt, row);
      if (!all) {
        result = value;
        break;
      }
      if (!value.empty()) {
        result += ';';
        result += value;
      }
    }
    if (all) {
      info.OutOfValidity = false;
    } else if (!valid) {
      current = rows.front();
      result = asked.Read(rt, current);
    }
  } else {
    result = asked.Read(rt, current);
    if (all) {
      for (std::size_t i = 1; i < rows.size(); ++i) {
        current = rows[i];
        const std::string_view value = asked.Read(rt, current);
        if (!value.empty()) {
          result += ';';
          result += value;
        }
      }
    }
  }
  if (all && StartsStr(";", result)) result.erase(0, 1);
  info.RowFound = true;
  info.FirstRow = current;
  info.ChosenRow = current;
  info.MsgText = RefRowValue(*table, current, "MSG");
  table->GoToRecord(current);
  RefLog(rt, " Поиск завершен"_w);
  if (result.find(kNotFound) != std::string::npos) result.clear();
  return result;
}

std::string GetRefFieldValue(TRuntime& rt, std::string_view refName,
                             const std::vector<std::string>& keyFields,
                             const TRefKeys& keyValues, std::string_view column,
                             std::string_view validityDate, TRefDirection direction,
                             TRefMatches matches) {
  std::string name(refName);
  if (SameText(name, "VALUTA.DBF")) ChooseValutaTable(rt, keyFields, keyValues, name);
  const std::string base = RefBaseName(name);
  const bool sql = IsRefServedFromSql(rt, base);
  const std::string shownName = sql ? "SQL:" + base : name;
  if (sql)
    RefLog(rt, " Получение значения поля "_w, column, " из справочника SQL:"_w, base);
  else
    RefLog(rt, " Получение значения поля "_w, column, " из справочника "_w, name);
  TRefInfo& info = CurrentRefInfo(rt);
  const bool all = matches == TRefMatches::All;

  std::string result;
  TLookupKey key;
  const TLookupEntry* cached = nullptr;
  bool answered = false;
  if (!all && FindCachedLookup(rt, base, keyFields, keyValues, column, validityDate, cached, key)) {
    RestoreLookupState(info, *cached, shownName);
    RefLog(rt, " Анализ полученного ранее значения. Справочник "_w, info.RefName);
    result = cached->Result;
    LogResult(rt, &key, column, result);
    answered = true;
  }

  if (!answered) {
    if (sql) {
      TRefQuery query{keyFields, keyValues, std::string(validityDate),
                      direction == TRefDirection::Backward, all};
      result = WithoutPadding(RefDatabaseOf(rt).GetSqlRefValue(rt, base, query, column), all);
    } else {
      std::string path = name;
      if (!all && cached && FindReferenceFile(rt, path) && rt.RefCache.Find(path)) {
        // Another column of a row already found: read it from that row.
        RestoreLookupState(info, *cached, name);
        if (cached->Found && !cached->Missing)
          result = RefRowValue(*rt.RefCache.Find(path), cached->ChosenRow, column);
      } else {
        result = GetDbfRefValue(rt, name, keyFields, keyValues, column, validityDate, direction,
                                matches);
      }
    }
    if (!all) {
      TLookupEntry entry;
      entry.Result = result;
      StoreLookupState(entry, info);
      if (!sql && !rt.LookupCache.Has(key.StateId())) rt.LookupCache.Add(key.StateId(), entry);
      rt.LookupCache.Add(key.ValueId(column), std::move(entry));
    }
    LogResult(rt, all ? nullptr : &key, column, result);
  }
  if (!validityDate.empty() && info.OutOfValidity) result.clear();
  return result;
}

void ReplayRefFindings(TRuntime& rt, const TRefFindings& findings,
                       const std::vector<std::string>& keyFields,
                       const TRefKeys& keyValues, bool code4AsWarning) {
  const std::size_t n = std::min(keyFields.size(), keyValues.size());
  for (const TRefFinding& f : findings) {
    int level = f.HasLevel ? f.Level : 0;
    if (f.HasLevel && f.Code == 4 && code4AsWarning) level = 2;
    std::string text = f.Text;
    if (f.Code == 87 || f.Code == 88) {
      SetFindingDateText(rt, text);
      text.clear();
    }
    // The box: the first key that is a box (for the first compared box), or
    // the one paired with the finding's key field.
    std::string box;
    for (std::size_t i = 0; i < n; ++i) {
      if (f.Field.empty()) {
        if (keyValues[i].IsBox()) {
          box = keyValues[i].Text;
          break;
        }
      } else if (keyFields[i] == f.Field) {
        if (keyValues[i].IsBox()) box = keyValues[i].Text;
        break;
      }
    }
    if (box.empty()) continue;
    RefAddFinding(rt, box, f.Code, text, level);
  }
}

bool CheckRefValues(TRuntime& rt, std::string_view refName,
                    const std::vector<std::string>& keyFields,
                    const TRefKeys& keyValues, std::string_view validityDate,
                    const TRefCheckOptions& options) {
  std::string name(refName);
  if (SameText(name, "VALUTA.DBF")) ChooseValutaTable(rt, keyFields, keyValues, name);
  const std::string base = RefBaseName(name);
  const bool sql = IsRefServedFromSql(rt, base);
  const std::string shownName = sql ? "SQL:" + base : name;
  RefLog(rt, " Проверка значений по справочнику "_w, shownName);
  TRefInfo& info = CurrentRefInfo(rt);

  TLookupKey key;
  const TLookupEntry* cached = nullptr;
  bool result = false;
  bool answered = false;
  // An answer from the cache has its entry already: the key is then made
  // only for the run log, and no entry is added.
  const bool fromCache =
      FindCachedLookup(rt, base, keyFields, keyValues, kJustFindColumn, validityDate, cached, key);
  if (fromCache) {
    RestoreLookupState(info, *cached, shownName);
    RefLog(rt, " Анализ проверенного ранее значения. Справочник "_w, info.RefName);
    result = cached->CheckResult;
    LogResult(rt, &key, kJustFindColumn, FlagText(result));
    if (!cached->Findings.empty() && options.Report) {
      ReplayRefFindings(rt, cached->Findings, keyFields, keyValues, options.Code4AsWarning);
      answered = true;
    } else if (result) {
      answered = true;
    }
  }

  if (!answered) {
    TRefFindings findings;
    if (sql) {
      TRefQuery query{keyFields, keyValues, std::string(validityDate), false, false};
      std::string text;
      result = RefDatabaseOf(rt).CheckSqlRefValues(rt, options.Report, base, query,
                                                   options.Code4AsWarning, text);
      findings = ParseRefFindings(text);
    } else if (fromCache && StillMissing(rt, *cached, name, keyValues)) {
      // What CheckDbfRefValues gives for a reference it does not find.
      ResetLookupState(rt, name);
      info.RefMissing = true;
      result = false;
    } else {
      result = CheckDbfRefValues(rt, options.Report, name, keyFields, keyValues, findings,
                                 validityDate, options.Code4AsWarning);
    }
    TLookupEntry entry;
    entry.CheckResult = result;
    StoreLookupState(entry, info);
    entry.Findings = std::move(findings);
    if (!fromCache) rt.LookupCache.Add(key.ValueId(kJustFindColumn), std::move(entry));
    LogResult(rt, &key, kJustFindColumn, FlagText(result));
  }
  if (!validityDate.empty() && info.OutOfValidity && options.ValidityRequired) return false;
  return result;
}

void ShowRefQueryText(TRuntime& rt, int goodsNo, std::string_view text) {
  // Without a progress window there is nothing to show the text in.
  if (!CurrentCheckForm(rt)) {
    if (rt.pump) rt.pump->ProcessMessages();
    return;
  }
  const std::string_view part = text.substr(0, text.find('('));
  if (goodsNo <= 0) {
    SetCheckLabel3(rt, part);
  } else {
    // A goods item's lookups show their text tens of times: made in one piece.
    const std::string_view goods = "Товар №"_w;
    const std::string_view query = " (Опрос: "_w;
    char digits[16];
    const std::string_view number(
        digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, goodsNo).ptr - digits));
    std::string label;
    label.reserve(goods.size() + number.size() + query.size() + part.size() + 1);
    label.append(goods).append(number).append(query).append(part).push_back(')');
    SetCheckLabel3(rt, label);
  }
  if (rt.pump) rt.pump->ProcessMessages();
}

}  // namespace ferian
