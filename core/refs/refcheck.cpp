/*
 * Checks key values against a reference table, returning whether they agree and listing a coded
 * finding for each problem. Literal keys, or the first of one or of several boxes, select rows
 * through FindRefRows, and the remaining boxes are compared with the chosen row; exactly two boxes
 * without a literal are instead looked for together by a walk over the whole table. Both ways fill
 * the lookup state in the runtime, which is reset at the start, and send their findings through
 * TRefCheckRun. The text overload runs the same check and formats its list.
 */
#include "core/refs/refcheck.h"

#include <algorithm>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfview.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/textview.h"
#include "core/refs/reflookup.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

namespace ferian {

namespace {

// Read turns this answer into an empty value, so that it is not compared as if the row held it.
const char* const kNotFound = "NOT_FOUND";

// One run of the check: its findings, and whether they are recorded.
class TRefCheckRun {
 public:
  TRefCheckRun(TRuntime& rt, bool report, TRefFindings& findings)
      : rt_(rt), report_(report), findings_(findings) {}

  // Writes the item and, with report and a box, records the finding.
  void Add(const TRefFinding& item, const std::string& box, std::string_view required,
           int level) {
    // The list gets the finding even when report is off or there is no box; only the record in the
    // runtime depends on those.
    findings_.push_back(item);
    if (report_ && !box.empty()) RefAddFinding(rt_, box, item.Code, required, level);
  }
  void AddPlain(int code, std::string_view text, std::string_view field, const std::string& box,
                std::string_view required) {
    // HasLevel stays false, so the compact text of such an item has three parts.
    Add(TRefFinding{code, std::string(text), std::string(field), 0, false}, box, required, 0);
  }
  void AddLevelled(int code, std::string_view text, std::string_view field, int itemLevel,
                   const std::string& box, std::string_view required, int level) {
    // The item's level and the recorded level are separate: code 4 with code4AsWarning can carry 1
    // in the item and be recorded with 2.
    Add(TRefFinding{code, std::string(text), std::string(field), itemLevel, true}, box, required,
        level);
  }
  // The date finding of a row outside its validity, on the first compared box.
  void AddValidity(std::string_view from, std::string_view to, std::string_view date,
                   const std::string& box) {
    const std::string day = DateTextToYmd(date);
    // The end date is tested first, so a row that fails both ends gets 87, not 88. Code 89 remains
    // when neither date explains the failure, for example when both are blank. The date text is
    // set before AddPlain, so it is in place when the finding is recorded.
    if (!Trim(to).empty() && IsValidDateText(to) && day > DateTextToYmd(to)) {
      if (report_ && !box.empty()) SetFindingDateText(rt_, to);
      AddPlain(87, to, "", box, "");
    } else if (!Trim(from).empty() && IsValidDateText(from) && DateTextToYmd(from) > day) {
      if (report_ && !box.empty()) SetFindingDateText(rt_, from);
      AddPlain(88, from, "", box, "");
    } else {
      AddPlain(89, "", "", box, "");
    }
  }

 private:
  TRuntime& rt_;
  bool report_;
  TRefFindings& findings_;
};

enum class TPairState { Nothing, FirstOnly, SecondOnly, Both };

}  // namespace

bool SameRefValue(std::string_view rowValue, std::string_view boxValue) {
  // Only the row's value is trimmed here; trailing blanks in boxValue would count as a difference.
  return AnsiSameText(TrimmedRightView(rowValue), boxValue);
}

bool RefValueAgrees(std::string_view rowValue, std::string_view boxValue) {
  // The rule is one-sided: a blank row value accepts whatever the box holds, while an empty box
  // does not agree with a filled row value.
  return TrimmedRightView(rowValue).empty() || SameRefValue(rowValue, boxValue);
}

// The field is looked up once for the whole walk; a column the table lacks leaves it null, and
// Read then answers empty.
TRefColumn::TRefColumn(TDBFFile& table, std::string_view column)
    : table_(table), field_(table.FindFieldRec(column)) {}

// Moves the table to the record. The view may lie in room_, so use or copy it before the next Read
// of this column.
std::string_view TRefColumn::Read(TRuntime& rt, std::int32_t record) {
  if (!table_.GoToRecord(record) || !field_) return {};
  const std::string_view value = GetFieldView(rt, table_, *field_, true, room_);
  return value == kNotFound ? std::string_view() : value;
}

bool CheckDbfRefValues(TRuntime& rt, bool report, std::string_view refName,
                       const std::vector<std::string>& keyFields,
                       const TRefKeys& keyValues, TRefFindings& findings,
                       std::string_view validityDate, bool code4AsWarning) {
  findings.clear();
  ResetLookupState(rt, refName);
  TRefInfo& info = CurrentRefInfo(rt);
  TRefCheckRun run(rt, report, findings);
  // A reference listed among the warning references gets level 2 for codes 4 and 5, others get 1;
  // code4AsWarning raises the recorded level of code 4 alone.
  const int level = ListMatch(RefBaseName(refName), WarningReferences(rt), BlankCommaSemicolon(),
                              TMatchItems::All, TMatchMasks::Allowed)
                        ? 2
                        : 1;
  const int level4 = code4AsWarning ? 2 : level;

  const std::size_t n = std::min(keyFields.size(), keyValues.size());
  if (n == 0) return false;

  // Literals select the row; boxes are compared with it.
  std::vector<std::string> searchFields, searchValues;
  std::vector<TCheckedInfo> compared;
  for (std::size_t i = 0; i < n; ++i) {
    const TRefKey& key = keyValues[i];
    if (!key.IsBox()) {
      searchFields.push_back(keyFields[i]);
      searchValues.push_back(key.Text);
    } else {
      // For a box, key.Text is the box's id, and its value is fetched once here for all later
      // comparisons.
      compared.push_back(TCheckedInfo{keyFields[i], key.Text, RefKeyValue(rt, key)});
    }
  }
  // Only boxes, one or more than two: the first box is the search key.
  const bool firstBoxKey = searchFields.empty() && (n == 1 || n > 2);
  const std::size_t compareFrom = firstBoxKey ? 1 : 0;
  if (firstBoxKey) {
    searchFields.push_back(compared[0].FieldName);
    searchValues.push_back(compared[0].Value);
  }
  // Empty when there are only literals; findings then reach the list but are not recorded on a
  // box.
  const std::string firstBox = compared.empty() ? std::string() : compared[0].BoxId;

  std::string path(refName);
  TDBFFile* table = nullptr;
  if (!FindReferenceFile(rt, path) || !OpenReference(rt, path, table)) {
    info.RefMissing = true;
    // With literal keys only there is no box to name, so the result is false with an empty list
    // and RefMissing tells the reason.
    for (const TCheckedInfo& c : compared) run.AddPlain(3, "", c.FieldName, c.BoxId, "");
    return false;
  }
  std::string fromColumn, toColumn;
  GetValidityFields(table->FileName(), fromColumn, toColumn);
  // Without a valid date no row is tested for validity, and the first match is taken.
  const bool withDate = IsValidDateText(validityDate);
  auto takeRow = [&](std::int32_t row) {
    info.FirstRow = row;
    info.ChosenRow = row;
    info.MsgText = RefRowValue(*table, row, "MSG");
  };
  auto outOfValidity = [&](std::int32_t row) {
    return !DateInRange(RefRowValue(*table, row, fromColumn), RefRowValue(*table, row, toColumn),
                        validityDate);
  };
  auto addValidityFinding = [&](std::int32_t row) {
    run.AddValidity(RefRowValue(*table, row, fromColumn), RefRowValue(*table, row, toColumn),
                    validityDate, firstBox);
  };

  if (!searchFields.empty()) {
    // Declared outside the search because rows may point into it.
    std::vector<std::int32_t> room;
    std::span<const std::int32_t> rows;
    // An empty first box is not searched for, since it could match rows with a blank key; it
    // leaves rows empty and gets code 1 instead of 4.
    if (!(firstBoxKey && compared[0].Value.empty()))
      rows = FindRefRows(rt, *table, searchFields, searchValues, room);
    if (rows.empty()) {
      if (firstBoxKey && compared[0].Value.empty())
        run.AddPlain(1, "", "", firstBox, "");
      else
        run.AddLevelled(4, "", "", level, firstBox, "", level4);
      RefLog(rt, " Поиск завершен"_w);
      return false;
    }
    // Only a differing box turns this false. A row outside its validity adds a finding but leaves
    // the result true.
    bool result = true;
    info.RowFound = true;
    info.OutOfValidity = false;
    std::int32_t chosen = rows.front();
    takeRow(chosen);
    if (withDate) {
      bool valid = false;
      // The first row in validity wins: of rows 4, 9 and 12 with 4 expired and 9 valid, 9 is
      // chosen and 12 is not read. If none is valid, row 4 is taken again and OutOfValidity stays
      // true.
      for (const std::int32_t row : rows) {
        takeRow(row);
        info.OutOfValidity = outOfValidity(row);
        if (!info.OutOfValidity) {
          chosen = row;
          valid = true;
          break;
        }
      }
      if (!valid) {
        chosen = rows.front();
        takeRow(chosen);
        addValidityFinding(chosen);
      }
    }
    // The loop goes on after a difference, so each differing box gets its own finding, with the
    // row's value as the required one.
    for (std::size_t i = compareFrom; i < compared.size(); ++i) {
      const TCheckedInfo& c = compared[i];
      const std::string rowValue = RefRowValue(*table, chosen, c.FieldName);
      if (RefValueAgrees(rowValue, c.Value)) continue;
      if (c.Value.empty())
        run.AddPlain(1, rowValue, c.FieldName, c.BoxId, rowValue);
      else
        run.AddLevelled(5, rowValue, c.FieldName, level, c.BoxId, rowValue, level);
      result = false;
    }
    // The caller finds the table standing on the chosen row.
    table->GoToRecord(chosen);
    RefLog(rt, " Поиск завершен"_w);
    return result;
  }

  // The pair check: two boxes whose values must stand in one row.
  const TCheckedInfo& first = compared[0];
  const TCheckedInfo& second = compared[1];
  const std::string& firstValue = first.Value;
  const std::string& secondValue = second.Value;
  TPairState state = TPairState::Nothing;
  std::string partner;
  std::int32_t current = 0;
  std::int32_t remembered = 0;
  const int count = table->RecordCount();
  // The walk forms no text per record.
  TRefColumn firstColumn(*table, first.FieldName), secondColumn(*table, second.FieldName);
  for (int rec = 1; rec <= count; ++rec) {
    current = rec;
    const std::string_view a = firstColumn.Read(rt, rec);
    const std::string_view b = secondColumn.Read(rt, rec);
    if (!firstValue.empty() && SameRefValue(a, firstValue)) {
      if (state == TPairState::Nothing) {
        state = TPairState::FirstOnly;
        // Kept from the first half match, as a copy, because the view does not outlast the next
        // reads.
        partner = b;
      }
      if (SameRefValue(b, secondValue)) state = TPairState::Both;
    } else if (!secondValue.empty() && SameRefValue(b, secondValue)) {
      if (state == TPairState::Nothing) {
        state = TPairState::SecondOnly;
        partner = a;
      }
      if (SameRefValue(a, firstValue)) state = TPairState::Both;
    }
    if (state != TPairState::Both) continue;
    // Validity is read only for a row that holds both values. The first valid one ends the walk;
    // an expired one is remembered if it is the first, and the search starts afresh.
    info.OutOfValidity = withDate && outOfValidity(rec);
    if (!info.OutOfValidity) break;
    if (remembered == 0) remembered = rec;
    state = TPairState::Nothing;
  }
  // The first expired pair stands in for a valid one: it gets the validity finding and still
  // counts as a match.
  if (state == TPairState::Nothing && info.OutOfValidity && remembered > 0) {
    current = remembered;
    addValidityFinding(current);
    state = TPairState::Both;
  }
  switch (state) {
    case TPairState::Nothing:
      for (const TCheckedInfo* c : {&first, &second}) {
        if (c->Value.empty())
          run.AddPlain(1, "", c->FieldName, c->BoxId, "");
        else
          run.AddLevelled(4, "", c->FieldName, level, c->BoxId, "", level4);
      }
      break;
    case TPairState::FirstOnly:
    case TPairState::SecondOnly: {
      // The finding goes to the box that did not match, with the partner value from the table as
      // the required one: code 1 if that box is empty, 5 if it differs.
      const TCheckedInfo& other = state == TPairState::FirstOnly ? second : first;
      if (other.Value.empty())
        run.AddPlain(1, partner, other.FieldName, other.BoxId, partner);
      else
        run.AddLevelled(5, partner, other.FieldName, level, other.BoxId, partner, level);
      break;
    }
    case TPairState::Both:
      break;
  }
  info.RowFound = state != TPairState::Nothing;
  if (info.RowFound && current > 0) {
    takeRow(current);
    table->GoToRecord(current);
  }
  RefLog(rt, " Поиск завершен"_w);
  return state == TPairState::Both;
}

bool CheckDbfRefValues(TRuntime& rt, bool report, std::string_view refName,
                       const std::vector<std::string>& keyFields,
                       const TRefKeys& keyValues, std::string& findingsText,
                       std::string_view validityDate, bool code4AsWarning) {
  TRefFindings findings;
  const bool result = CheckDbfRefValues(rt, report, refName, keyFields, keyValues, findings,
                                        validityDate, code4AsWarning);
  // The text is replaced on failure as well, and is empty when there are no findings.
  findingsText = FormatRefFindings(findings);
  return result;
}

}  // namespace ferian
