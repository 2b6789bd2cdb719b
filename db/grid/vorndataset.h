// An in-memory data set over an exchangeable record source that keeps every
// record as a list of value texts, one per field. Fields read and write these
// texts through type conversions; the data set walks, filters (through its
// filter event), edits, inserts, posts, deletes, keeps bookmarks and locates
// records. The record source is abstract: a subclass fills the records. The
// grid filter turns a grid's filter cells into a formula text that the record
// source stores and applies.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "applib/numbers.h"
#include "db/grid/formula.h"
#include "db/grid/gridstate.h"

namespace ferian::db {

struct TFieldDef {
  std::string name;
  TFieldType type = TFieldType::String;
  int size = 20;          // characters a string field holds
  int displayWidth = 0;   // 0: the record source's width of the definition
};

struct TRecordData {
  std::vector<std::string> values;  // one text per field
  std::vector<int> changed;         // indexes of the fields changed since the last post
  int id = 0;                       // the bookmark value
  std::uint8_t flag = 1;
};

class TRecordSet {
 public:
  TRecordSet();
  virtual ~TRecordSet() = default;

  // The field definitions (a subclass supplies them).
  virtual void InitFieldDefs(std::vector<TFieldDef>& defs) = 0;
  // (Re)reads the records.
  virtual void OpenRecords() = 0;
  virtual void AfterUpdate(int index) = 0;
  virtual void AfterInsert(int index) = 0;

  // The typed value of a field of a record: false outside 0..count, for a
  // field without entry, or for an empty text (null) of a non-string field.
  virtual bool GetFieldData(int recNo, int field, TFieldType type, int size, applib::TVariant* value) const;
  // The text a typed value is stored as (nullptr: empty).
  static std::string FieldDataText(TFieldType type, const applib::TVariant* value);

  virtual TRecordData* GetRecordData(int index);
  virtual void SetRecordData(int index, std::unique_ptr<TRecordData> record);
  virtual int GetRecordCount() const { return static_cast<int>(records_.size()) - 1; }
  virtual bool GetCanModify() const { return true; }
  virtual int GetBookmarkSize() const { return 4; }
  virtual int GetBookmark(int recNo) const;
  virtual void SetBookmark(int recNo, int id);
  virtual void SetFolder(std::string_view folder);
  virtual const std::string& GetFolder() const { return folder_; }
  virtual bool IsFiltered() const { return !filterText_.empty(); }
  virtual void RemoveRecord(int index);
  virtual int AddRecord(const std::vector<std::string>& values);
  virtual void InsertRecord(int index, const std::vector<std::string>& values);
  virtual void ClearWorkRecord();
  virtual int BeginEdit(int recNo);
  virtual void PostRecord(int from, int to, bool isUpdate);
  virtual int FindBookmark(std::optional<int> bookmark) const;
  virtual void CloseRecords();
  std::string GetValueByName(int recNo, std::string_view name) const;
  bool GetBoolByName(int recNo, std::string_view name) const;
  void SetValueByName(int recNo, std::string_view name, std::string_view text);
  void SetBoolByName(int recNo, std::string_view name, bool value);
  virtual bool FilterFieldExists(TCalcFormula& formula, std::string_view name);
  virtual std::string GetFilterVariable(TCalcFormula& formula, std::string_view name);

  // The names of the fields, by entry (set when the data set opens).
  std::vector<std::string> FieldNames;
  std::vector<int> DisplayWidths;
  const std::vector<int>& ChangedFields() const { return changedFields_; }
  const std::string& FilterText() const { return filterText_; }
  void SetFilterText(std::string text) { filterText_ = std::move(text); }
  TCalcFormula* Formula() const { return formula_.get(); }
  void SetFormula(std::unique_ptr<TCalcFormula> formula) { formula_ = std::move(formula); }

 protected:
  std::vector<std::unique_ptr<TRecordData>> records_;  // [0] is the work record

 private:
  int IndexOfName(std::string_view name) const;
  std::vector<int> changedFields_;
  std::string folder_;
  std::string filterText_;
  std::unique_ptr<TCalcFormula> formula_;
};

struct TLocateOptions {
  bool caseInsensitive = false;
  bool partialKey = false;
};

class TVornDataset {
 public:
  enum class TState { Inactive, Browse, Edit, Insert, SetKey, CalcFields, Filter };
  using TEvent = std::function<void(TVornDataset&)>;

  TVornDataset() = default;
  ~TVornDataset();

  // Takes the record source; the old one is freed.
  void SetRecordSet(std::unique_ptr<TRecordSet> recordSet);
  TRecordSet* RecordSet() const { return recordSet_.get(); }

  void Open();
  void Close();
  bool Active() const { return state_ != TState::Inactive; }
  TState State() const { return state_; }

  void First();
  void Last();
  void Next();
  void Prior();
  bool Eof() const { return eof_; }
  bool Bof() const { return bof_; }
  int RecNo() const;
  void SetRecNo(int recNo);
  int RecordCount() const;
  bool IsEmpty() const;

  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  // Leaves edit or insert mode as every move does: posts a record with
  // changed fields, cancels one without; nothing in browse mode.
  void LeaveEditMode();
  void Delete();
  void Refresh();

  // Fields (the data set's own definitions, or those of the record source).
  void SetFields(std::vector<TFieldDef> fields) { ownFields_ = std::move(fields); }
  const std::vector<TFieldDef>& Fields() const { return fields_; }
  int FieldIndex(std::string_view name) const;  // -1 when unknown
  // The typed value; null for an empty text of a non-string field.
  applib::TVariant FieldValue(std::string_view name) const;
  void SetFieldValue(std::string_view name, const applib::TVariant& value);
  // The stored text, shown and entered unchanged.
  std::string FieldText(std::string_view name) const;
  void SetFieldText(std::string_view name, std::string_view text);
  // The same by the field's entry (0..Fields().size() - 1), for readers that
  // found the field once.
  applib::TVariant FieldValueAt(int field) const;
  std::string FieldTextAt(int field) const;
  void SetFieldTextAt(int field, std::string_view text);

  // Bookmarks: the record's id.
  std::optional<int> GetBookmark() const;
  void GotoBookmark(std::optional<int> bookmark);
  bool BookmarkValid(std::optional<int> bookmark) const;
  static int CompareBookmarks(std::optional<int> a, std::optional<int> b);

  // Key fields separated by ';', values by position.
  bool Locate(std::string_view keyFields, const std::vector<std::string>& keyValues, TLocateOptions options);

  void SetFiltered(bool filtered);
  bool Filtered() const { return filtered_; }
  void SetOnFilterRecord(std::function<void(TVornDataset&, bool& accept)> handler);

  bool NoRefresh = false;

  TEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert, BeforeEdit, AfterEdit,
      BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll, AfterScroll,
      BeforeRefresh, AfterRefresh, OnCalcFields, OnNewRecord;
  // A field's value changed (the data set's field-change announcement).
  std::function<void(TVornDataset&, int field)> OnFieldChange;
  // Where an exception of the filter handler goes (the application's handler).
  std::function<void(const std::exception&)> OnApplicationException;

 private:
  void Fire(const TEvent& event) {
    if (event) event(*this);
  }
  bool FilterAccepts(int recNo);
  // Moves from the current number in the direction; false at the end.
  bool FetchNext();
  bool FetchPrior();
  void ResyncCurrent();
  // An insert starts with no field changed.
  void ForgetWorkChanges();
  int ReadRecord() const;
  int WriteRecord() const;
  void StoreText(int field, std::string text, bool compareAsNumbers);
  void CheckActive() const;
  void CheckWritable() const;

  std::unique_ptr<TRecordSet> recordSet_;
  std::vector<TFieldDef> ownFields_;
  std::vector<TFieldDef> fields_;
  TState state_ = TState::Inactive;
  int current_ = 0;       // the cursor: 0 before the first record, count + 1 after the last
  int active_ = -1;       // record number of the active buffer; -1 none
  int tempRecord_ = -1;   // the record the filter handler looks at
  int insertAt_ = 0;
  int editRecord_ = 0;
  bool eof_ = true;
  bool bof_ = true;
  bool filtered_ = false;
  std::function<void(TVornDataset&, bool&)> onFilterRecord_;
};

// The grid's filter cells in the formula language, e.g. ([Name]='O''Neil').
std::string GetWholeSTFilterAsString(const TGridState& grid);

// Connects a grid's filtering to the data set: the record source gets a
// formula object (with "Like") on first use, the filter text, and a refresh.
void ApplyGridFilter(const TGridState& grid, TVornDataset& dataset);

}  // namespace ferian::db
