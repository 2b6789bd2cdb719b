// TDBFFile: one DBF table held wholly in memory. The declaration program keeps
// its documents, references and structure tables in DBF files; a check reads
// the same fields many times, so a table is read in one go, its records stay
// as raw bytes in one buffer, and a value is formed as text only when a check
// asks for it (trimmed, dates as DD.MM.YYYY, numbers rounded to the field's
// decimals, "NOT_FOUND" without a current record). A field the table lacks
// holds nothing: a reader reads it as present and blank, and the table notes
// that a rule asked for it (see FindFieldToRead).
//
// Tables written by DOS programs are in code page 866: one value that looks
// like 866 switches the whole table to 866 for the rest of its life, and every
// value read or written afterwards is converted.
//
// Nothing read from the file is trusted: a header whose sizes do not add up is
// refused as " не DBF-Файл", and no field access reads or writes outside its
// record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ferian {

class TRuntime;

// What the readers that hand a missing field on as text give for a field the
// table lacks (GetFieldTextOrNotFound), and every reader without a current
// record. A present field holding that text gives it too, as its value: a
// rule tells a lacking field by the table's structure (FindFieldRec) and a
// missing record by HasCurrentRecord, never by this text.
inline constexpr std::string_view kFieldNotFound = "NOT_FOUND";

// One field descriptor.
struct TFieldRec {
  char Type = 'C';         // C, N, D, L, M; other letters kept as read
  uint16_t Length = 0;     // C fields may be longer than 255 (two-byte length)
  uint8_t Decimals = 0;    // 0 for C fields
  std::string Name;        // ASCII letters upper-cased
  uint16_t Offset = 0;     // first byte in the record, counted after the deletion flag
};

// The code page of a table's texts: named by the header's language-driver
// byte, or guessed from the values (one value that looks like 866 switches the
// table for good).
enum class TDbfCodePage { Guess, Dos866, Win1251 };

// Why opening failed (the codes of the error box texts).
enum class TDbfOpenResult { Ok = 0, NotFound = 1, ReadError = 2, NoMemory = 3, NotDbf = 4 };

// The record links of a table set: for every main record, the first linked
// record (1-based, 0 = none) of each sub-table.
class TRecordLinks {
 public:
  void Reset(int mainRecords, int subTables);
  int MainRecords() const { return mainRecords_; }
  int SubTables() const { return subTables_; }
  // mainRec and subTable are 1-based; 0 outside the table.
  int32_t Get(int mainRec, int subTable) const;
  void Set(int mainRec, int subTable, int32_t record);
  std::vector<int32_t>& Cells() { return cells_; }

 private:
  int mainRecords_ = 0;
  int subTables_ = 0;
  std::vector<int32_t> cells_;  // row by row
};

// The largest value of a field (GetMaxValue): a number for N fields, else a text.
struct TDbfMaxValue {
  bool IsNumber = false;
  double Number = 0;
  std::string Text;
};

// Frees a table's read buffer: a mapping of this length, else an array.
struct TDbfBufferFree {
  std::size_t Mapped = 0;
  void operator()(char* bytes) const;
};

class TDBFFile {
 public:
  // groupField: the goods-number field that the group index follows (may be empty).
  explicit TDBFFile(TRuntime& rt, std::string_view groupField = {});
  ~TDBFFile();
  TDBFFile(const TDBFFile&) = delete;
  TDBFFile& operator=(const TDBFFile&) = delete;

  // ---- opening and saving ----
  // Reads the whole file. With showErrors a failure shows its error box.
  bool OpenTable(std::string_view fileName, bool showErrors);
  // Opens a sub-table of a table set. Unless the links are already known (or
  // no key fields are given), each record is linked to the main record with
  // the same key: the first record of each run of one key fills that main
  // record's cell for sub-table subTable (1-based) when the cell is still 0.
  bool OpenLinkedTable(bool showErrors, std::string_view fileName, std::string_view keyFields,
                       bool linksKnown, TRecordLinks& links, int subTable, TDBFFile& mainTable);
  // The result of the last OpenTable / OpenLinkedTable.
  TDbfOpenResult LastOpenResult() const { return lastOpen_; }
  // Why the last open failed, as its error box says it ("<file> не DBF-Файл"),
  // and for a file shorter than its header's record count, the record it is
  // cut in; empty after a successful open.
  std::string OpenFaultText() const;
  // Writes the table to a new file renamed over the old one; "Ошибка записи" on failure.
  bool SaveTable();
  // Releases fields, records and the group index.
  void ClearTable();

  // ---- records ----
  // Makes record n (1-based) current; false (no current record, number kept) otherwise.
  bool GoToRecord(int n);
  bool AppendRecord();
  void DeleteRecord(int position);                 // 0-based
  void ExchangeRecords(int first, int second);     // 0-based
  bool CopyRecordFrom(TDBFFile& other);
  void CopyRecordTo(TDBFFile& other);
  std::unique_ptr<TDBFFile> CloneStructure() const;
  std::unique_ptr<TDBFFile> ExtractRecordsByKey(std::string_view keyFields,
                                                std::string_view keyValue);

  // The run the table belongs to (its crash report notes the field last read).
  TRuntime& Runtime() const { return rt_; }

  // ---- fields and values ----
  // A field a table lacks (an older layout's table) holds nothing the user
  // typed: the readers a rule reads a value through by name (GetFieldText,
  // FindFieldToRead, and the box readers of core/findings built on them) read
  // it as present and blank. Whether the table lacks a field is asked of its
  // fields alone (FindFieldRec, HasField), the same at every moment: no
  // answer depends on what was read before (AddError tells a finding on a
  // lacking field by it). GetFieldTextOrNotFound, the reader of the few rules
  // that hand a missing field on as such, gives "NOT_FOUND" for it. A name
  // a reader asked for and the table lacks takes a slot of its own, so that
  // asking again costs one look-up; that slot answers as the miss did.
  const TFieldRec* FindFieldRec(std::string_view name) const;
  bool HasField(std::string_view name) const { return FindFieldRec(name) != nullptr; }
  // FindFieldRec for a value about to be read: a name the table lacks takes a
  // slot (see above).
  const TFieldRec* FindFieldToRead(std::string_view name) const;
  char GetFieldType(std::string_view name) const;
  uint16_t GetFieldSize(std::string_view name, bool decimals) const;
  // The value of a field of the current record; blank for a field the table
  // lacks, "NOT_FOUND" without a current record.
  std::string GetFieldText(std::string_view name, bool upperCase = false);
  // The same, but "NOT_FOUND" for a field the table lacks: for the procedure
  // conditions and scripts, which hand a missing
  // field on as that text. A present field holding "NOT_FOUND" gives the same
  // text; whoever must tell the two apart asks FindFieldRec.
  std::string GetFieldTextOrNotFound(std::string_view name, bool upperCase = false);
  // The same by the field's descriptor, one of Fields() found once per table
  // (FindFieldRec), for a pass over many records without a lookup by name.
  std::string GetFieldText(const TFieldRec& field, bool upperCase = false);
  void SetFieldText(std::string_view name, std::string_view value);
  // The text SetFieldText stores for the value in the field, before it is
  // padded or cut to the field's width (a number rounded to its decimals, a
  // date as YYYYMMDD).
  static std::string FieldTextForm(const TFieldRec& field, std::string_view value);
  // Stores the value in the current record as it is (SetFieldText writes a
  // document's upper-cased form): texts with their case, numbers rounded to
  // the field's decimals and set to the right, dates from DD.MM.YYYY or
  // YYYYMMDD, logicals as T or F; an empty value blanks the field. False
  // (nothing stored) when there is no current record or the value does not
  // fit: a text or a number too long, or no date or number.
  bool SetFieldValue(const TFieldRec& field, std::string_view value);
  // Values of "+"-joined fields joined by "/", dates as DDMMYY; empty when the
  // table lacks a field or has no current record (a value typed as
  // "NOT_FOUND" is a value of the key).
  std::string GetKeyValue(std::string_view keyFields);
  // Values of "+"-joined fields joined by the separator, dates as YYYYMMDD
  // unless rawDates; empty when the table lacks a field or has no current
  // record (a value typed as "NOT_FOUND" is joined as any other).
  std::string GetJoinedFields(bool rawDates, std::string_view fields, char separator);

  // ---- goods groups ----
  int FirstRecordOfGroup(int group) const;
  int LastRecordOfGroup(int group) const;
  // Searches the main table for the first record with this key (within the
  // key's goods group when the group field is one of the key fields).
  bool LocateKey(std::string_view keyFields, std::string_view key);

  // ---- search, sums, counts and sorting ----
  // Patterns are include|exclude; listMask: negative no lists, 0 lists for all
  // pairs, positive lists for pair j when bit j is set.
  bool Locate(const std::vector<std::string>& fields, const std::vector<std::string>& values,
              bool backwards, int listMask);
  bool LocateValue(std::string_view field, std::string_view pattern, bool listsAllowed);
  // Whether the current record matches the patterns as Locate matches a
  // record; for a caller that walks its own list of records.
  bool CurrentRecordMatches(const std::vector<std::string>& fields, const std::vector<std::string>& values,
                            int listMask);
  bool LocatePrior(const std::vector<std::string>& fields, const std::vector<std::string>& values,
                   int listMask, bool restore);
  bool LocateNext(const std::vector<std::string>& fields, const std::vector<std::string>& values,
                  int listMask, bool restore);
  // Empty lists mean every record.
  double SumFieldWhere(const std::vector<std::string>& fields,
                       const std::vector<std::string>& values, bool numericOnly,
                       std::string_view sumField);
  TDbfMaxValue GetMaxValue(const std::vector<std::string>& fields,
                           const std::vector<std::string>& values, std::string_view field);
  void SortRecords(std::string_view keyFields, bool ascending, bool byLength, bool save);
  int CountRecordsWithValue(std::string_view field, std::string_view value);
  int CountMatchingRecords(const std::vector<std::string>& fields,
                           const std::vector<std::string>& values);
  int CountPriorMatches(const std::vector<std::string>& fields,
                        const std::vector<std::string>& values);

  // ---- state ----
  const std::string& FileName() const { return fileName_; }
  int RecordCount() const { return static_cast<int>(records_.size()); }
  int RecNo() const { return recNo_; }
  bool HasCurrentRecord() const { return current_ != kNoRecord; }
  // Names record n (1-based) for as long as the table holds what it was
  // last opened or cleared with: a record keeps its name when its fields
  // change and when records are added, removed or moved around it. The
  // empty name for no record.
  struct TRecordName {
    std::uint64_t Load = 0;
    std::size_t Offset = 0;
    bool operator==(const TRecordName&) const = default;
  };
  TRecordName RecordName(int n) const {
    if (n < 1 || n > RecordCount()) return {};
    return {loadId_, records_[static_cast<std::size_t>(n - 1)]};
  }
  int FieldCount() const { return static_cast<int>(fields_.size()); }
  const std::vector<TFieldRec>& Fields() const { return fields_; }
  uint16_t HeaderLength() const { return headerLength_; }
  uint16_t RecordLength() const { return recordLength_; }
  bool IsDosCodePage() const { return dosCodePage_; }
  TDbfCodePage CodePage() const { return codePage_; }
  // Changes whenever the table is read anew or a record is added, removed,
  // moved or written. Every version comes from one counter of the process,
  // drawn when a table is made and at every change: no two tables, and no
  // two contents of one table, ever share a version, even a table made at
  // the address of one freed before it. A cache read from a table keeps the
  // version it was read at and compares it to know that it still describes
  // that table as it is.
  std::uint64_t ContentVersion() const { return contentVersion_; }
  const std::string& GroupField() const { return groupField_; }
  bool GroupIndexOn() const { return groupIndexOn_; }
  const std::vector<std::pair<int, int>>& GroupIndex() const { return groupIndex_; }
  // The raw bytes of the current record after the deletion flag (empty when none).
  std::string_view CurrentRecordBytes() const;

 private:
  static constexpr std::size_t kNoRecord = static_cast<std::size_t>(-1);
  static std::uint64_t NextLoadId();

  using TFileBufferFree = TDbfBufferFree;
  static std::unique_ptr<char[], TFileBufferFree> AllocateFileBuffer(std::size_t size);
  TDbfOpenResult ReadTable(std::string_view fileName);
  void ReportOpenError(bool showErrors) const;
  bool FormHeader(std::string& header) const;
  bool ReadOrReport(std::string_view fileName, bool showErrors);
  void UpdateGroupIndex();
  void RebuildFieldMap();
  char* RecordData(std::size_t offset);
  const char* RecordData(std::size_t offset) const;
  // Whether no record byte is 0x80 or above, so that no value can look like
  // code page 866: found once per table when the guess first needs it.
  bool RecordsAreAscii() const;
  void NoteWrittenBytes(std::string_view bytes);
  char* AddBytes(std::size_t size);
  std::size_t AppendBytes(std::string_view bytes);
  void ReserveRecordSlot();
  void PumpEvery(int counter) const;
  void NoteChange();
  // Helpers of the searches.
  bool AllFieldsListMatch(const std::vector<std::string>& fields,
                          const std::vector<std::string>& values);
  bool NarrowByRateDate(const std::vector<std::string>& fields,
                        const std::vector<std::string>& values, std::size_t pairs, int& first,
                        int& last);
  bool LocateFrom(const std::vector<std::string>& fields, const std::vector<std::string>& values,
                  int listMask, bool restore, int step);
  int CountEqualRecords(const std::vector<std::string>& fields,
                        const std::vector<std::string>& values, int from, int to, int step);

  TRuntime& rt_;
  std::string fileName_;
  TDbfOpenResult lastOpen_ = TDbfOpenResult::Ok;
  int cutInRecord_ = 0;  // the record a file too short for its header's count ends in
  int recNo_ = 0;
  std::vector<TFieldRec> fields_;
  // Field names without regard to ASCII case: an open-addressing table, its
  // size a power of two, of each name's first sixteen bytes with ASCII
  // letters upper-cased (zero-padded), its length and its field number (-1
  // an empty slot); a lookup compares two words, not letter by letter. A
  // name a reader asked for and the table lacks has a slot too, its number
  // -2 less its place in lackedNames_: asked again, it is found in one
  // look-up as a field is, and answers as lacking.
  struct TFieldSlot {
    std::uint64_t Head = 0;
    std::uint64_t Tail = 0;
    std::uint32_t Size = 0;
    std::int32_t Field = -1;
  };
  mutable std::vector<TFieldSlot> fieldSlots_;
  // The names a reader asked for and the table lacks (FindFieldToRead): a
  // table's few, kept for speed only and forgotten whenever its fields
  // change. What a look-up answers never depends on them.
  mutable std::vector<std::string> lackedNames_;
  // The slot number of a name: a field's (0 on), a lacking name's (below -1),
  // or -1 for a name never seen, with slot the empty slot it would take.
  inline std::int32_t SlotOf(std::string_view name, std::size_t& slot) const;
  // Places the fields (the first of a name) and the lacking names into slots
  // of that size.
  void PlaceFieldSlots(std::size_t size) const;
  // -1 not known yet, 0 some record byte is 0x80 or above, 1 none is.
  mutable signed char recordsAscii_ = -1;
  uint16_t headerLength_ = 0;
  uint16_t recordLength_ = 0;
  // The header bytes as read (written back beyond the descriptors on saving).
  std::string headerBytes_;
  bool dosCodePage_ = false;
  TDbfCodePage codePage_ = TDbfCodePage::Guess;
  bool pumpMessages_ = true;
  std::uint64_t contentVersion_ = 0;

  // Records: the file's bytes read in one block, plus bytes of records added
  // later. records_[i] is the offset of record i's first byte after the
  // deletion flag: below fileBytesSize_ in fileBytes_, else in addedBytes_.
  std::unique_ptr<char[], TFileBufferFree> fileBytes_;
  std::size_t fileBytesSize_ = 0;
  std::unique_ptr<char[], TFileBufferFree> addedBytes_;
  std::size_t addedSize_ = 0;
  std::size_t addedCapacity_ = 0;
  std::vector<std::size_t> records_;
  std::uint64_t loadId_ = NextLoadId();  // renewed whenever the records are dropped
  std::size_t current_ = kNoRecord;  // offset of the current record's bytes

  std::string groupField_;
  bool groupIndexOn_ = false;
  std::vector<std::pair<int, int>> groupIndex_;
};

}  // namespace ferian
