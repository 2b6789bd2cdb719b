/*
 * Keeps a record source's rows in memory and puts a cursor with edit states over them. TRecordSet
 * holds texts, with record 0 as the work record for edits and rows from 1; TVornDataset turns
 * calls into changes of state, position and events. A move sets current_ by a scan through the
 * filter, and ResyncCurrent then makes it the active row. Edit and Insert fill the work record,
 * Post copies it back, and every move first settles a pending edit. ApplyGridFilter writes a
 * grid's filter cells as a formula text, gives it to the source and refreshes.
 */
#include "db/grid/vorndataset.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "applib/strings.h"
#include "applib/system.h"
#include "core/text/datetime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian::db {

namespace {

bool IsFloatType(TFieldType t) { return t == TFieldType::Float || t == TFieldType::Currency; }
bool IsIntegerType(TFieldType t) {
  return t == TFieldType::SmallInt || t == TFieldType::Integer || t == TFieldType::Word ||
         t == TFieldType::LargeInt;
}
// For these types an empty stored text is a value of its own; for the others GetFieldData reports
// it as null.
bool KeepsEmptyText(TFieldType t) { return t == TFieldType::String || t == TFieldType::WideString; }

// "DD.MM.YYYY[ HH:MM[:SS]]": 0 when unreadable.
double DateTimeOfText(std::string_view text, bool withTime) {
  const std::string s = Trim(text);
  const std::size_t blank = s.find(' ');
  TDateTime date = 0;
  if (!TryDateTextToDate(s.substr(0, blank), date)) return 0;
  if (!withTime || blank == std::string::npos) return date;
  // Parts left out stay 0: "8:30" gives 8, 30 and 0.
  int parts[3] = {0, 0, 0};
  int n = 0;
  std::string t = Trim(std::string_view(s).substr(blank + 1));
  std::size_t i = 0;
  // The <= lets an empty piece after a final colon be looked at too.
  while (n < 3 && i <= t.size()) {
    const std::size_t colon = t.find(':', i);
    const std::string piece = t.substr(i, colon == std::string::npos ? std::string::npos : colon - i);
    const long long v = StrToIntDef(piece, -1);
    // A piece that is no number, or a negative one, drops the whole time and keeps the day.
    if (v < 0) return date;
    parts[n++] = static_cast<int>(v);
    if (colon == std::string::npos) break;
    i = colon + 1;
  }
  if (parts[0] > 23 || parts[1] > 59 || parts[2] > 59) return date;
  return date + EncodeTime(parts[0], parts[1], parts[2], 0);
}

// Doubling inner quotes keeps the value one literal in the formula: it's becomes 'it''s', which
// ReadStringLiteral joins again.
std::string QuoteFilterValue(const applib::TVariant& value) {
  std::string text = value.AsText();
  std::string quoted = "'";
  for (char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted + "'";
}

// Blanks around names and empty pieces are dropped: "a; b;;" gives a and b.
std::vector<std::string> SplitKeys(std::string_view keys) {
  std::vector<std::string> result;
  std::size_t start = 0;
  while (start <= keys.size()) {
    const std::size_t semi = keys.find(';', start);
    const std::string key = Trim(keys.substr(start, semi == std::string_view::npos ? std::string_view::npos : semi - start));
    if (!key.empty()) result.push_back(key);
    if (semi == std::string_view::npos) break;
    start = semi + 1;
  }
  return result;
}

}  // namespace

// ---- TRecordSet ----

TRecordSet::TRecordSet() { records_.push_back(std::make_unique<TRecordData>()); }

// False stands for null: no such record or field, or an empty text where the type does not keep
// it. Record 0 is allowed, because a dataset in edit mode reads its values there.
bool TRecordSet::GetFieldData(int recNo, int field, TFieldType type, int size, applib::TVariant* value) const {
  if (recNo < 0 || recNo > GetRecordCount()) return false;
  // Without a place for the value the call only asks whether the record exists.
  if (value == nullptr) return true;
  const TRecordData& record = *records_[static_cast<std::size_t>(recNo)];
  // A row may hold fewer texts than there are fields; the missing ones read as null.
  if (field < 0 || field >= static_cast<int>(record.values.size())) return false;
  const std::string& text = record.values[static_cast<std::size_t>(field)];
  if (text.empty() && !KeepsEmptyText(type)) return false;
  if (IsIntegerType(type)) {
    *value = static_cast<std::int64_t>(StrToIntDef(text, 0));
  } else if (type == TFieldType::Boolean) {
    *value = applib::TextMeansYes(text);
  } else if (IsFloatType(type)) {
    *value = StrToFloatDef(text, 0);
  } else if (type == TFieldType::Date) {
    *value = DateTimeOfText(text, false);
  } else if (IsDateFieldType(type)) {
    *value = DateTimeOfText(text, true);
  } else if (type == TFieldType::String || type == TFieldType::FixedChar) {
    *value = size > 0 && static_cast<int>(text.size()) > size ? text.substr(0, static_cast<std::size_t>(size)) : text;
  } else {
    *value = text;
  }
  return true;
}

// The counterpart of GetFieldData on the way in. Null becomes an empty text, which reads back as
// null except for string and wide string fields. Integers are rounded: 7.6 is stored as 8.
std::string TRecordSet::FieldDataText(TFieldType type, const applib::TVariant* value) {
  if (value == nullptr || value->IsNull() || value->IsUnassigned()) return {};
  if (IsIntegerType(type)) return std::to_string(static_cast<long long>(std::llround(value->AsFloat())));
  if (type == TFieldType::Boolean) {
    const std::string text = value->AsText();
    return (text == "True" || applib::TextMeansYes(text)) ? "1" : "0";
  }
  if (IsFloatType(type)) return applib::RoundToStr(6, 1, true, value->AsFloat());
  if (IsDateFieldType(type)) return DateToDisplayText(std::floor(value->AsFloat()));
  return value->AsText();
}

// The record set keeps ownership; the pointer dies with the record, for example in CloseRecords.
// Index 0 gives the work record.
TRecordData* TRecordSet::GetRecordData(int index) {
  if (index < 0 || index > GetRecordCount()) return nullptr;
  return records_[static_cast<std::size_t>(index)].get();
}

void TRecordSet::SetRecordData(int index, std::unique_ptr<TRecordData> record) {
  if (index >= 0 && index < GetRecordCount()) records_[static_cast<std::size_t>(index)] = std::move(record);
}

int TRecordSet::GetBookmark(int recNo) const {
  if (recNo < 0 || recNo > GetRecordCount()) return 0;
  return records_[static_cast<std::size_t>(recNo)]->id;
}

void TRecordSet::SetBookmark(int recNo, int id) {
  if (recNo >= 0 && recNo <= GetRecordCount()) records_[static_cast<std::size_t>(recNo)]->id = id;
}

// A filter text belongs to the folder it was set for, so the folder has to be set before the
// filter.
void TRecordSet::SetFolder(std::string_view folder) {
  folder_ = applib::AddPathDelimiter(folder);
  filterText_.clear();
}

// The work record cannot be removed. Rows behind the removed one move down by one index but keep
// their ids, which is why bookmarks use ids.
void TRecordSet::RemoveRecord(int index) {
  if (index >= 1 && index <= GetRecordCount()) records_.erase(records_.begin() + index);
}

// The result is the index of the new row, not its id: the first row stands at index 1 and gets id
// 2, because the work record is counted.
int TRecordSet::AddRecord(const std::vector<std::string>& values) {
  auto record = std::make_unique<TRecordData>();
  record->values = values;
  record->id = static_cast<int>(records_.size()) + 1;
  records_.push_back(std::move(record));
  return GetRecordCount();
}

void TRecordSet::InsertRecord(int index, const std::vector<std::string>& values) {
  if (index != 0 && index >= GetRecordCount()) return;
  auto record = std::make_unique<TRecordData>();
  record->values = values;
  record->id = static_cast<int>(records_.size()) + 1;
  // The work record stays first.
  records_.insert(records_.begin() + std::max(index, 1), std::move(record));
}

// The list of changed fields is left alone here. BeginEdit empties it for an existing row,
// ForgetWorkChanges for a new one.
void TRecordSet::ClearWorkRecord() {
  for (std::string& v : records_[0]->values) v.clear();
  records_[0]->values.resize(FieldNames.size());
}

// Copies the row into the work record, so that Cancel can drop the edit without touching the row.
// The result is the index of the work record, which the dataset keeps as editRecord_. With 0
// nothing is copied.
int TRecordSet::BeginEdit(int recNo) {
  if (recNo != 0 && recNo >= 1 && recNo <= GetRecordCount()) {
    records_[0]->values = records_[static_cast<std::size_t>(recNo)]->values;
    records_[0]->changed.clear();
  }
  // Only widens: a row longer than the field list keeps its surplus texts.
  records_[0]->values.resize(std::max(records_[0]->values.size(), FieldNames.size()));
  return 0;
}

// An update keeps the target's id and replaces its texts; an insert makes a new record. Indexes
// are checked by at, which throws when out of range.
void TRecordSet::PostRecord(int from, int to, bool isUpdate) {
  TRecordData& source = *records_.at(static_cast<std::size_t>(from));
  if (isUpdate) {
    TRecordData& target = *records_.at(static_cast<std::size_t>(to));
    target.values = source.values;
    target.changed = source.changed;
    AfterUpdate(to);
  } else {
    auto record = std::make_unique<TRecordData>();
    record->values = source.values;
    record->changed = source.changed;
    record->id = to;
    // One past the last row is a valid place and appends: with 3 rows, 4 is kept while 9 becomes
    // 4.
    const int at = std::clamp(to, 1, GetRecordCount() + 1);
    records_.insert(records_.begin() + at, std::move(record));
    to = at;
    AfterInsert(to);
  }
  // The change list moves to changedFields_ only after AfterUpdate or AfterInsert has run, so
  // these can still read it from the posted record. Clearing it lets the next edit start with no
  // changes.
  TRecordData& posted = *records_.at(static_cast<std::size_t>(to));
  changedFields_ = posted.changed;
  posted.changed.clear();
}

// The search starts at 1, so the work record is not found whatever its id.
int TRecordSet::FindBookmark(std::optional<int> bookmark) const {
  if (!bookmark) return -1;
  for (int i = 1; i <= GetRecordCount(); ++i)
    if (records_[static_cast<std::size_t>(i)]->id == *bookmark) return i;
  return -1;
}

void TRecordSet::CloseRecords() {
  records_.clear();
  // A fresh work record must exist at once, since other methods use records_[0] without a check.
  records_.push_back(std::make_unique<TRecordData>());
}

// FieldNames is filled by TVornDataset::Open in field order, so this index is also the dataset's
// field index.
int TRecordSet::IndexOfName(std::string_view name) const {
  for (std::size_t i = 0; i < FieldNames.size(); ++i)
    if (applib::IsSameText(FieldNames[i], name)) return static_cast<int>(i);
  return -1;
}

// An unknown field, a bad record number and a short row give an empty text, the same as an empty
// value.
std::string TRecordSet::GetValueByName(int recNo, std::string_view name) const {
  const int field = IndexOfName(name);
  if (field < 0 || recNo < 0 || recNo > GetRecordCount()) return {};
  const auto& values = records_[static_cast<std::size_t>(recNo)]->values;
  return field < static_cast<int>(values.size()) ? values[static_cast<std::size_t>(field)] : std::string();
}

bool TRecordSet::GetBoolByName(int recNo, std::string_view name) const {
  bool value = false;
  if (!applib::TryTextToBool(GetValueByName(recNo, name), value)) return false;
  return value;
}

// Writes past the change list, unlike TVornDataset::StoreText: a value set here alone does not
// make LeaveEditMode post.
void TRecordSet::SetValueByName(int recNo, std::string_view name, std::string_view text) {
  const int field = IndexOfName(name);
  if (field < 0 || recNo < 0 || recNo > GetRecordCount()) return;
  auto& values = records_[static_cast<std::size_t>(recNo)]->values;
  if (field >= static_cast<int>(values.size())) values.resize(static_cast<std::size_t>(field) + 1);
  values[static_cast<std::size_t>(field)] = std::string(text);
}

void TRecordSet::SetBoolByName(int recNo, std::string_view name, bool value) {
  // True is written as -1 here but as 1 by FieldDataText, so stored texts must not be compared
  // directly to tell whether two flags agree.
  SetValueByName(recNo, name, value ? "-1" : "0");
}

bool TRecordSet::FilterFieldExists(TCalcFormula&, std::string_view) { return false; }
std::string TRecordSet::GetFilterVariable(TCalcFormula&, std::string_view) { return {}; }

// ---- TVornDataset ----

TVornDataset::~TVornDataset() {
  if (Active()) {
    // Close runs event handlers, and an exception leaving a destructor would end the program.
    try {
      Close();
    } catch (...) {
    }
  }
}

void TVornDataset::SetRecordSet(std::unique_ptr<TRecordSet> recordSet) {
  // Closing still needs the old record set, so it comes before the exchange.
  if (Active()) Close();
  recordSet_ = std::move(recordSet);
}

void TVornDataset::CheckActive() const {
  if (!Active()) throw std::runtime_error("Cannot perform this operation on a closed dataset");
}

// Filter and CalcFields are writable too, because WriteRecord sends their writes to the record
// being tested or shown instead of the work record.
void TVornDataset::CheckWritable() const {
  if (state_ != TState::Edit && state_ != TState::Insert && state_ != TState::SetKey &&
      state_ != TState::Filter && state_ != TState::CalcFields)
    throw std::runtime_error("Dataset not in edit or insert mode");
}

void TVornDataset::Open() {
  if (Active()) return;
  if (!recordSet_)
    throw std::runtime_error("Для работы с "_w + std::string("TVornDataset") +
                             " требуется задать набор данных RecordSet"_w);
  Fire(BeforeOpen);
  std::vector<TFieldDef> defs;
  recordSet_->InitFieldDefs(defs);
  // Fields set by the owner take precedence over the source's definitions; the width default
  // applies only to the latter.
  if (ownFields_.empty()) {
    fields_ = defs;
    // Default string fields take the record source's display width.
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      if (fields_[i].type == TFieldType::String && fields_[i].displayWidth == 0 &&
          i < recordSet_->DisplayWidths.size())
        fields_[i].displayWidth = recordSet_->DisplayWidths[i];
    }
  } else {
    fields_ = ownFields_;
  }
  // The names are in place before OpenRecords, so the source can look fields up by name while
  // loading.
  recordSet_->FieldNames.clear();
  for (const TFieldDef& f : fields_) recordSet_->FieldNames.push_back(f.name);
  recordSet_->OpenRecords();
  // The state changes only after the records were read, so a failed load leaves the dataset
  // closed. It must change before First, which refuses a closed dataset.
  state_ = TState::Browse;
  current_ = 0;
  active_ = -1;
  First();
  Fire(AfterOpen);
}

void TVornDataset::Close() {
  if (!Active()) return;
  Fire(BeforeClose);
  // Closing drops a pending edit even when fields were changed; the moves post it instead.
  if (state_ == TState::Edit || state_ == TState::Insert) Cancel();
  recordSet_->CloseRecords();
  if (ownFields_.empty()) fields_.clear();
  state_ = TState::Inactive;
  current_ = 0;
  active_ = -1;
  eof_ = bof_ = true;
  Fire(AfterClose);
}

// Tests one row by making it the current record for a moment: in state Filter, ReadRecord gives
// tempRecord_, so the handler's field reads reach the candidate. Without a filter or handler every
// row passes.
bool TVornDataset::FilterAccepts(int recNo) {
  if (!filtered_ || !onFilterRecord_) return true;
  if (recNo < 1 || recNo > recordSet_->GetRecordCount()) return false;
  const TState saved = state_;
  state_ = TState::Filter;
  tempRecord_ = recNo;
  bool accept = true;
  try {
    onFilterRecord_(*this, accept);
  } catch (const std::exception& e) {
    // When the handler throws, the row keeps the answer held in accept at that moment, which is
    // true unless the handler had already changed it.
    if (OnApplicationException) OnApplicationException(e);
  }
  state_ = saved;
  tempRecord_ = -1;
  return accept;
}

// Starts behind current_ and moves it only on success, so after a failed search the caller still
// has its old position.
bool TVornDataset::FetchNext() {
  const int count = recordSet_->GetRecordCount();
  int n = current_;
  while (n < count) {
    ++n;
    if (FilterAccepts(n)) {
      current_ = n;
      return true;
    }
  }
  return false;
}

// Stops at row 1, so the work record is never offered to the filter.
bool TVornDataset::FetchPrior() {
  int n = current_;
  while (n > 1) {
    --n;
    if (FilterAccepts(n)) {
      current_ = n;
      return true;
    }
  }
  return false;
}

// Makes the scanned position the visible one. Both end flags are cleared, so First and Last must
// set theirs after this call.
void TVornDataset::ResyncCurrent() {
  active_ = current_;
  eof_ = bof_ = false;
  if (OnCalcFields) {
    const TState saved = state_;
    // In this state reads and writes go to the active row, so computed values land there and not
    // in the work record.
    state_ = TState::CalcFields;
    Fire(OnCalcFields);
    state_ = saved;
  }
}

void TVornDataset::First() {
  CheckActive();
  LeaveEditMode();
  Fire(BeforeScroll);
  // 0 lies before the first row, so FetchNext begins with row 1.
  current_ = 0;
  if (FetchNext()) {
    ResyncCurrent();
    bof_ = true;
  } else {
    active_ = -1;
    current_ = 0;
    eof_ = bof_ = true;
  }
  Fire(AfterScroll);
}

void TVornDataset::Last() {
  CheckActive();
  LeaveEditMode();
  Fire(BeforeScroll);
  // One past the last row, so FetchPrior begins with the last one.
  current_ = recordSet_->GetRecordCount() + 1;
  if (FetchPrior()) {
    ResyncCurrent();
    eof_ = true;
  } else {
    active_ = -1;
    current_ = 0;
    eof_ = bof_ = true;
  }
  Fire(AfterScroll);
}

void TVornDataset::Next() {
  CheckActive();
  // Comes before the test for the end, so a pending edit is settled even when there is nowhere to
  // move.
  LeaveEditMode();
  if (eof_) return;
  Fire(BeforeScroll);
  current_ = active_ < 0 ? 0 : active_;
  if (FetchNext()) {
    ResyncCurrent();
  } else {
    // At the end the active row stays and only the flag changes: on row 3 of 3, Next keeps row 3
    // and sets eof_; a second call returns before any scroll event.
    current_ = active_ < 0 ? 0 : active_;
    eof_ = true;
  }
  Fire(AfterScroll);
}

void TVornDataset::Prior() {
  CheckActive();
  LeaveEditMode();
  if (bof_) return;
  Fire(BeforeScroll);
  current_ = active_ < 0 ? 0 : active_;
  if (FetchPrior()) {
    ResyncCurrent();
  } else {
    current_ = active_ < 0 ? 0 : active_;
    bof_ = true;
  }
  Fire(AfterScroll);
}

// During an insert this is the place the new row will take, and inside a filter handler the row
// under test.
int TVornDataset::RecNo() const {
  if (!Active()) return 0;
  if (state_ == TState::Filter) return tempRecord_;
  if (state_ == TState::Insert) return insertAt_;
  return active_ < 0 ? 0 : active_;
}

void TVornDataset::SetRecNo(int recNo) {
  CheckActive();
  if (recNo < 1 || recNo > recordSet_->GetRecordCount()) return;
  LeaveEditMode();
  Fire(BeforeScroll);
  current_ = recNo;
  ResyncCurrent();
  Fire(AfterScroll);
}

int TVornDataset::RecordCount() const { return Active() ? recordSet_->GetRecordCount() : 0; }

bool TVornDataset::IsEmpty() const { return active_ < 0 && state_ != TState::Insert; }

void TVornDataset::Edit() {
  CheckActive();
  if (state_ == TState::Edit || state_ == TState::Insert) return;
  // With no row to edit, an edit becomes an insert.
  if (active_ < 0) {
    Insert();
    return;
  }
  Fire(BeforeEdit);
  // active_ stays on the row, since Post uses it as the target.
  editRecord_ = recordSet_->BeginEdit(active_);
  state_ = TState::Edit;
  Fire(AfterEdit);
}

void TVornDataset::Insert() {
  CheckActive();
  LeaveEditMode();
  Fire(BeforeInsert);
  Fire(BeforeScroll);
  // The new row goes before the active one, or to place 1 when there is none.
  insertAt_ = active_ < 1 ? 1 : active_;
  editRecord_ = recordSet_->BeginEdit(0);
  recordSet_->ClearWorkRecord();
  // Needs editRecord_ set just above, and comes before OnNewRecord, so that values the handler
  // sets are recorded as changed.
  ForgetWorkChanges();
  // Set before OnNewRecord, because CheckWritable would refuse the handler's field writes in
  // Browse.
  state_ = TState::Insert;
  Fire(OnNewRecord);
  Fire(AfterInsert);
  Fire(AfterScroll);
}

void TVornDataset::Append() {
  CheckActive();
  LeaveEditMode();
  Fire(BeforeInsert);
  Fire(BeforeScroll);
  // Goes to the end first.
  insertAt_ = recordSet_->GetRecordCount() + 1;
  editRecord_ = recordSet_->BeginEdit(0);
  recordSet_->ClearWorkRecord();
  ForgetWorkChanges();
  state_ = TState::Insert;
  Fire(OnNewRecord);
  Fire(AfterInsert);
  Fire(AfterScroll);
}

// Every way out of edit mode other than Post and Cancel themselves (moves,
// an insert, the filter, a refresh): a record with changed fields is posted,
// one without is cancelled, so that an append or an edit left untouched
// writes nothing.
void TVornDataset::LeaveEditMode() {
  if (state_ != TState::Edit && state_ != TState::Insert) return;
  // StoreText fills this list and takes nothing out of it, so a field typed over and then typed
  // back still causes a post.
  const TRecordData* work = recordSet_->GetRecordData(editRecord_);
  if (work && !work->changed.empty()) Post();
  else Cancel();
}

void TVornDataset::ForgetWorkChanges() {
  if (TRecordData* work = recordSet_->GetRecordData(editRecord_)) work->changed.clear();
}

void TVornDataset::Post() {
  CheckActive();
  if (state_ != TState::Edit && state_ != TState::Insert) return;
  Fire(BeforePost);
  if (state_ == TState::Edit) {
    recordSet_->PostRecord(editRecord_, active_, true);
  } else {
    recordSet_->PostRecord(editRecord_, insertAt_, false);
    // Clamped in step with PostRecord, so the cursor lands on the row just inserted.
    current_ = std::clamp(insertAt_, 1, recordSet_->GetRecordCount());
    active_ = current_;
  }
  // The state changes after PostRecord, so an exception there leaves the edit open with its typed
  // values.
  state_ = TState::Browse;
  eof_ = bof_ = false;
  Fire(AfterPost);
}

// active_ is untouched during an edit or insert, so the row shown before is current again.
void TVornDataset::Cancel() {
  CheckActive();
  if (state_ != TState::Edit && state_ != TState::Insert) return;
  Fire(BeforeCancel);
  state_ = TState::Browse;
  recordSet_->ClearWorkRecord();
  Fire(AfterCancel);
}

void TVornDataset::Delete() {
  CheckActive();
  // A row still being inserted is not among the records yet, so deleting it means cancelling.
  if (state_ == TState::Insert) {
    Cancel();
    return;
  }
  if (active_ < 0) throw std::runtime_error("Cannot perform this operation on an empty dataset");
  if (state_ == TState::Edit) Cancel();
  Fire(BeforeDelete);
  recordSet_->RemoveRecord(active_);
  const int count = recordSet_->GetRecordCount();
  // The following row has moved into the freed index: deleting row 3 of 5 stays on 3, deleting row
  // 5 goes to 4. With a filter the position then walks back to a row that passes.
  current_ = std::min(active_, count);
  while (filtered_ && current_ > 0 && !FilterAccepts(current_)) --current_;
  if (current_ > 0) {
    ResyncCurrent();
  } else {
    // No row passed at or before the position, so the search runs forward from the start.
    current_ = 0;
    if (FetchNext()) ResyncCurrent();
    else {
      active_ = -1;
      eof_ = bof_ = true;
    }
  }
  Fire(AfterDelete);
}

void TVornDataset::Refresh() {
  CheckActive();
  if (NoRefresh) return;
  Fire(BeforeRefresh);
  // A pending edit leaves edit mode as a scroll leaves it: the records read
  // again hold what was typed.
  LeaveEditMode();
  recordSet_->OpenRecords();
  const int count = recordSet_->GetRecordCount();
  // The position is kept by number, not by id: from row 8 it goes to row 5 when only 5 rows come
  // back.
  current_ = std::min(active_ < 0 ? 0 : active_, count);
  while (filtered_ && current_ > 0 && !FilterAccepts(current_)) --current_;
  if (current_ > 0) ResyncCurrent();
  else {
    current_ = 0;
    if (FetchNext()) ResyncCurrent();
    else {
      active_ = -1;
      eof_ = bof_ = true;
    }
  }
  Fire(AfterRefresh);
}

int TVornDataset::FieldIndex(std::string_view name) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (applib::IsSameText(fields_[i].name, name)) return static_cast<int>(i);
  return -1;
}

// An edit reads the work record, so typed values show before they are posted. With no active row
// this gives -1, which the readers turn into null or an empty text.
int TVornDataset::ReadRecord() const {
  switch (state_) {
    case TState::Edit:
    case TState::Insert:
    case TState::SetKey: return editRecord_;
    case TState::Filter: return tempRecord_;
    default: return active_;
  }
}

// Callers pass CheckWritable first, so the last line covers only Edit, Insert and SetKey.
int TVornDataset::WriteRecord() const {
  if (state_ == TState::Filter) return tempRecord_;
  if (state_ == TState::CalcFields) return active_;
  return editRecord_;
}

applib::TVariant TVornDataset::FieldValue(std::string_view name) const {
  const int field = FieldIndex(name);
  if (field < 0) throw std::runtime_error("Field '" + std::string(name) + "' not found");
  return FieldValueAt(field);
}

// A bad index or a closed dataset gives null without an error, while FieldValue throws for an
// unknown name.
applib::TVariant TVornDataset::FieldValueAt(int field) const {
  applib::TVariant value;
  if (field < 0 || field >= static_cast<int>(fields_.size())) return applib::TVariant(applib::TVariant::Null{});
  const TFieldDef& def = fields_[static_cast<std::size_t>(field)];
  if (!Active() || !recordSet_->GetFieldData(ReadRecord(), field, def.type, def.size, &value))
    return applib::TVariant(applib::TVariant::Null{});
  return value;
}

// Gives the stored text without conversion by field type.
std::string TVornDataset::FieldText(std::string_view name) const {
  const int field = FieldIndex(name);
  if (field < 0 || !Active()) return {};
  return recordSet_->GetValueByName(ReadRecord(), fields_[static_cast<std::size_t>(field)].name);
}

std::string TVornDataset::FieldTextAt(int field) const {
  if (field < 0 || !Active()) return {};
  const TRecordData* record = recordSet_->GetRecordData(ReadRecord());
  if (record == nullptr || field >= static_cast<int>(record->values.size())) return {};
  return record->values[static_cast<std::size_t>(field)];
}

void TVornDataset::StoreText(int field, std::string text, bool compareAsNumbers) {
  TRecordData* record = recordSet_->GetRecordData(WriteRecord());
  if (record == nullptr) return;
  if (field >= static_cast<int>(record->values.size())) record->values.resize(static_cast<std::size_t>(field) + 1);
  std::string& old = record->values[static_cast<std::size_t>(field)];
  // Float fields compare by value, so "2" and "2.0" are no change. The test for emptiness is
  // needed because an empty text also converts to 0, and without it going from null to 0 would be
  // missed.
  const bool changed = compareAsNumbers ? StrToFloatDef(old, 0) != StrToFloatDef(text, 0) || old.empty() != text.empty()
                                        : old != text;
  // A field is listed once, however often it is written.
  if (changed && std::find(record->changed.begin(), record->changed.end(), field) == record->changed.end())
    record->changed.push_back(field);
  old = std::move(text);
  // Runs after the text is stored, so the handler reads the new value, and it runs even when
  // nothing changed.
  if (OnFieldChange) OnFieldChange(*this, field);
}

void TVornDataset::SetFieldValue(std::string_view name, const applib::TVariant& value) {
  CheckActive();
  CheckWritable();
  const int field = FieldIndex(name);
  if (field < 0) throw std::runtime_error("Field '" + std::string(name) + "' not found");
  const TFieldDef& def = fields_[static_cast<std::size_t>(field)];
  StoreText(field, TRecordSet::FieldDataText(def.type, &value), IsFloatType(def.type));
}

void TVornDataset::SetFieldText(std::string_view name, std::string_view text) {
  CheckActive();
  CheckWritable();
  const int field = FieldIndex(name);
  if (field < 0) throw std::runtime_error("Field '" + std::string(name) + "' not found");
  // The text is stored as given; only SetFieldValue converts by the field's type.
  StoreText(field, std::string(text), IsFloatType(fields_[static_cast<std::size_t>(field)].type));
}

void TVornDataset::SetFieldTextAt(int field, std::string_view text) {
  CheckActive();
  CheckWritable();
  if (field < 0 || field >= static_cast<int>(fields_.size())) throw std::runtime_error("Field index out of range");
  StoreText(field, std::string(text), IsFloatType(fields_[static_cast<std::size_t>(field)].type));
}

std::optional<int> TVornDataset::GetBookmark() const {
  if (!Active() || active_ < 0) return std::nullopt;
  return recordSet_->GetBookmark(active_);
}

void TVornDataset::GotoBookmark(std::optional<int> bookmark) {
  CheckActive();
  const int index = recordSet_->FindBookmark(bookmark);
  // An unknown bookmark, or one whose row the filter rejects, is ignored before a pending edit is
  // touched.
  if (index < 0 || !FilterAccepts(index)) return;
  LeaveEditMode();
  Fire(BeforeScroll);
  current_ = index;
  ResyncCurrent();
  Fire(AfterScroll);
}

bool TVornDataset::BookmarkValid(std::optional<int> bookmark) const {
  return Active() && recordSet_->FindBookmark(bookmark) >= 0;
}

// Compares ids, not row positions. A missing bookmark sorts before an existing one.
int TVornDataset::CompareBookmarks(std::optional<int> a, std::optional<int> b) {
  if (!a && !b) return 0;
  if (!a) return -1;
  if (!b) return 1;
  return *a < *b ? -1 : (*a > *b ? 1 : 0);
}

// Looks from the first row for one whose key fields all match and moves there. Any exception, a
// closed dataset included, ends as false.
bool TVornDataset::Locate(std::string_view keyFields, const std::vector<std::string>& keyValues,
                          TLocateOptions options) {
  try {
    CheckActive();
    Fire(BeforeScroll);
    const std::vector<std::string> keys = SplitKeys(keyFields);
    if (keys.empty()) return false;
    // With a single key the values are joined into one text: "ab" and "cd" look for "abcd". With
    // several keys each takes the value at its own place, and a missing value counts as empty.
    std::string whole;
    for (const std::string& v : keyValues) whole += v;
    const int count = recordSet_->GetRecordCount();
    for (int n = 1; n <= count; ++n) {
      bool all = true;
      for (std::size_t k = 0; k < keys.size() && all; ++k) {
        const std::string wanted = keys.size() == 1 ? whole : (k < keyValues.size() ? keyValues[k] : std::string());
        const std::string text = recordSet_->GetValueByName(n, keys[k]);
        if (options.partialKey) {
          // An empty key occurs nowhere, whatever the letter case option.
          all = options.caseInsensitive ? applib::PosTextEx(wanted, text, 1) > 0
                                        : applib::PosStrEx(wanted, text, 1) > 0;
        } else {
          all = options.caseInsensitive ? applib::IsSameText(text, wanted) : text == wanted;
        }
      }
      if (all) {
        LeaveEditMode();
        current_ = n;
        ResyncCurrent();
        Fire(AfterScroll);
        return true;
      }
    }
    return false;
  } catch (...) {
    return false;
  }
}

// Switching the filter leaves edit mode as a scroll does and then goes to
// the first record that passes.
void TVornDataset::SetFiltered(bool filtered) {
  if (filtered_ == filtered) return;
  // Done under the old setting, so a post is finished before the filter begins to decide which
  // rows count.
  if (Active()) LeaveEditMode();
  filtered_ = filtered;
  if (Active()) First();
}

void TVornDataset::SetOnFilterRecord(std::function<void(TVornDataset&, bool&)> handler) {
  if (Active() && filtered_) LeaveEditMode();
  // Exchanged between settling the edit and First, which needs the new handler for its scan.
  onFilterRecord_ = std::move(handler);
  if (Active() && filtered_) First();
}

// ---- the grid filter ----

namespace {
// Writes one comparison in the formula language: field a greater than 5 gives " ([a]>'5')". The
// leading blank is needed, because JoinFilterCells adds its AND without one after it. Values are
// quoted whatever their type.
std::string FormulaComparison(const std::string& fieldName, const TFilterComparison& c) {
  const std::string f = "[" + fieldName + "]";
  const std::string v = c.values.empty() ? std::string("''") : QuoteFilterValue(c.values.front());
  switch (c.op) {
    case kFoEqual: return " (" + f + "=" + v + ")";
    case kFoNotEqual: return " (" + f + "<>" + v + ")";
    case kFoGreater: return " (" + f + ">" + v + ")";
    case kFoLess: return " (" + f + "<" + v + ")";
    case kFoGreaterOrEqual: return " (" + f + ">=" + v + ")";
    case kFoLessOrEqual: return " (" + f + "<=" + v + ")";
    // The field comes before the pattern, the order in which FormulaLike expects its arguments. No
    // % is added, since it already looks for the pattern anywhere in the text.
    case kFoLike: return " Like(" + f + "," + v + ")";
    case kFoNotLike: return " not Like(" + f + "," + v + ")";
    case kFoIn:
    case kFoNotIn: {
      std::string list;
      for (const applib::TVariant& value : c.values) {
        if (!list.empty()) list += ",";
        list += QuoteFilterValue(value);
      }
      // NOT stands outside the parentheses and so negates the whole test: NOT ([a] IN ('1','2')).
      return std::string(" ") + (c.op == kFoNotIn ? "NOT " : "") + "(" + f + " IN (" + list + "))";
    }
    // Values are held as texts with null as an empty one, so the null test is a comparison with
    // ''.
    case kFoNull: return " (" + f + "=''" + ")";
    case kFoNotNull: return " (" + f + "<>''" + ")";
    default:
      throw std::runtime_error("Недопустимое использование оператора \""_w + FilterOperatorDisplayText(c.op) +
                               "\"!");
  }
}
}  // namespace

std::string GetWholeSTFilterAsString(const TGridState& grid) {
  if (!grid.hasDataSource || grid.fields.empty())
    throw std::runtime_error("Некорректный вызов функции (GetWholeSTFilterAsString)!"_w);
  return JoinFilterCells(grid, FormulaComparison);
}

void ApplyGridFilter(const TGridState& grid, TVornDataset& dataset) {
  if (!dataset.Active()) throw std::runtime_error("Фильтрация возможна только после открытия таблицы!"_w);
  TRecordSet* source = dataset.RecordSet();
  // The formula is built once per record source and reused for later filters.
  if (source->Formula() == nullptr) {
    auto formula = std::make_unique<TCalcFormula>();
    formula->RegisterFunction("Like", FormulaLike);
    // The callbacks hold the plain source pointer; the source takes the formula over in
    // SetFormula.
    formula->OnGetVariable = [source](TCalcFormula& f, std::string_view name) {
      return source->GetFilterVariable(f, name);
    };
    formula->OnFieldExists = [source](TCalcFormula& f, std::string_view name) {
      return source->FilterFieldExists(f, name);
    };
    source->SetFormula(std::move(formula));
  }
  // The text is complete before it is handed over, so an invalid operator leaves the former filter
  // in place.
  source->SetFilterText(GetWholeSTFilterAsString(grid));
  // Makes the source read its records again after the filter text has changed; with NoRefresh set
  // this does nothing.
  dataset.Refresh();
}

}  // namespace ferian::db
