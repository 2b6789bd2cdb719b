// The rows of the inventory list ("Сверка документов по описи"): numbering
// within the sections, code, name, number and date of each listed document,
// repeated rows, the electronic document behind a row; then the documents of
// the main declaration that the inventory must list: the signatory's
// identity document, document of authority and contract of box 54, the
// identity document of the person who handed the list in, and every
// document of box 44.
//
// The searches over the rows and the box-44 documents go through indexes
// built once per check (a key of the searched values: first record and
// count), so that "found", "found before this one" and "found only once"
// cost nothing per record; a searched value that is a mask or carries an
// exclusion ("*", "?", "|") is searched in the table as it is.
#include <array>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/countries.h"
#include "checks/other/ed2check.h"
#include "checks/other/opn/opn.h"
#include "checks/transit_value/frame/frame.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/currency.h"
#include "core/refs/lookupcache.h"
#include "core/refs/refs.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Codes whose empty number or date is only a warning.
constexpr const char* kExemptCodes = "00000,99999,04011,09014,09020,09021,09022,09023,10023";
// Box-44 documents that the inventory does not list.
constexpr const char* kUnlistedCodes = "07011,10011,10012,10013,10014,10015,10017,10018,10020,10041,10042";
constexpr const char* kUnlistedMasks = "01191,03031,0140?";
constexpr const char* kContractCodes = "11002,00000,09999,10023,10999";

bool InList(std::string_view value, std::string_view list) {
  return ListMatch(value, list, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Allowed);
}

// The box-44 documents that the inventory does not list, split once.
bool IsUnlistedCode(std::string_view code) {
  static const TWordList codes(kUnlistedCodes, BlankCommaSemicolon());
  static const TWordList masks(kUnlistedMasks, BlankCommaSemicolon());
  return codes.HasMatch(code) || masks.HasMatch(code);
}

bool IsZeroCode(std::string_view code) {
  return code == "00000" || code == "99999";
}

// An empty number or date of such a code is a warning.
bool IsExemptCode(std::string_view code) {
  return InList(code, kExemptCodes) || code == "02099" || (code.size() >= 5 && code.substr(2, 3) == "999");
}

// The fields each search names; an index per set.
enum TKeyKind : std::size_t { kFull, kCodeNumberDate, kCodeNumber, kNumberDate, kNumber, kKeyKinds };
const std::vector<std::string> kKeyFields[kKeyKinds] = {
    {"G441", "G442", "G443", "G444"}, {"G441", "G442", "G443"}, {"G441", "G442"}, {"G442", "G443"}, {"G442"}};

struct THit {
  int First = 0;  // first matching record; 0: none
  int Count = 0;
};

// A value that the table's search compares as it is: no mask characters and
// no exclusion part.
bool IsPlain(std::string_view value) {
  return value.find_first_of("*?|") == std::string_view::npos;
}

// Keys (views into texts the owner keeps) with their first record and count:
// one flat table probed from the key's hash, so that a lookup costs one hash
// and, as a rule, one slot read.
class TKeyTable {
 public:
  void Reserve(std::size_t keys) {
    std::size_t size = 16;
    while (size < keys * 2) size <<= 1;
    slots_.assign(size, TSlot{});
    mask_ = size - 1;
  }
  // Notes a record under the key; returns the key's first record.
  int Note(std::string_view key, int recNo) {
    if (2 * (used_ + 1) > slots_.size()) Grow();
    TSlot& slot = Probe(key, Hash(key));
    if (slot.Hit.Count == 0) {
      slot.Key = key;
      slot.Hit.First = recNo;
      ++used_;
    }
    ++slot.Hit.Count;
    return slot.Hit.First;
  }
  THit Find(std::string_view key) const {
    if (slots_.empty()) return {};
    return ProbeConst(key, Hash(key)).Hit;
  }

 private:
  struct TSlot {
    std::uint64_t Hash = 0;
    std::string_view Key;
    THit Hit;  // Count 0: a free slot
  };
  static std::uint64_t Hash(std::string_view key) { return std::hash<std::string_view>{}(key); }
  const TSlot& ProbeConst(std::string_view key, std::uint64_t hash) const {
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const TSlot& slot = slots_[i];
      if (slot.Hit.Count == 0 || (slot.Hash == hash && slot.Key == key)) return slot;
    }
  }
  TSlot& Probe(std::string_view key, std::uint64_t hash) {
    TSlot& slot = const_cast<TSlot&>(ProbeConst(key, hash));
    slot.Hash = hash;
    return slot;
  }
  void Grow() {
    std::vector<TSlot> old = std::move(slots_);
    Reserve(std::max<std::size_t>(used_ + 1, old.size()));
    for (const TSlot& slot : old) {
      if (slot.Hit.Count == 0) continue;
      for (std::size_t i = slot.Hash & mask_;; i = (i + 1) & mask_) {
        if (slots_[i].Hit.Count != 0) continue;
        slots_[i] = slot;
        break;
      }
    }
  }

  std::vector<TSlot> slots_;
  std::size_t mask_ = 0;
  std::size_t used_ = 0;
};

// The documents of a table (the rows or the box-44 documents) by the values
// of each searched set of fields, and by the number up to each "/" it holds.
class TDocIndex {
 public:
  // The compared fields of a record (code, number, date, name), read once.
  struct TRecord {
    int RecNo = 0;
    std::array<std::string, 4> Values;
    // The first record of the same four values (the index of every field
    // holds it once built).
    int FirstSame = 0;
  };

  // Not copied: the indexes hold views into the index's own texts.
  TDocIndex(const TDocIndex&) = delete;
  TDocIndex& operator=(const TDocIndex&) = delete;
  explicit TDocIndex(TDBFFile* table) : table_(table) {
    if (!table_) return;
    const int count = table_->RecordCount();
    // The fields are found once; a missing one reads as the table's search reads it.
    const TFieldRec* fields[4] = {table_->FindFieldRec("G441"), table_->FindFieldRec("G442"),
                                  table_->FindFieldRec("G443"), table_->FindFieldRec("G444")};
    // The values are read once; each set of fields is indexed on its first search.
    records_.reserve(static_cast<std::size_t>(count));
    at_.assign(static_cast<std::size_t>(count) + 1, -1);
    for (int recNo = 1; recNo <= count; ++recNo) {
      if (!table_->GoToRecord(recNo)) continue;
      TRecord record;
      record.RecNo = recNo;
      for (int f = 0; f < 4; ++f)
        record.Values[f] = fields[f] ? table_->GetFieldText(*fields[f], true) : "NOT_FOUND";
      const std::string& number = record.Values[1];
      if (number.find('/') != std::string::npos) slashed_.push_back({recNo, number});
      at_[static_cast<std::size_t>(recNo)] = static_cast<int>(records_.size());
      records_.push_back(std::move(record));
    }
  }

  // The values read of a record; none for a record the table did not give.
  const TRecord* Record(int recNo) const {
    if (recNo < 1 || static_cast<std::size_t>(recNo) >= at_.size() || at_[static_cast<std::size_t>(recNo)] < 0)
      return nullptr;
    return &records_[static_cast<std::size_t>(at_[static_cast<std::size_t>(recNo)])];
  }

  // The first record holding the same code, number, date and name as the
  // record, as Find(kFull, its values) answers.
  int FirstSame(const TRecord& record) {
    Keys(kFull);
    return record.FirstSame;
  }

  // The records whose fields of the kind hold the values, as the table's
  // search matches them. The current record stays where it was.
  THit Find(TKeyKind kind, std::initializer_list<std::string_view> values) {
    if (!table_) return {};
    bool plain = true;
    for (std::string_view value : values) plain = plain && IsPlain(value);
    if (plain) return Lookup(kind, values);
    return Scan(kKeyFields[kind], std::vector<std::string>(values.begin(), values.end()));
  }

  // The records whose number matches number + "/*".
  THit FindNumberPattern(std::string_view number) {
    if (!table_) return {};
    const std::string pattern = std::string(number) + "/*";
    if (!IsPlain(number)) return Scan(kKeyFields[kNumber], {pattern});
    // With "[", "]" or "-" the search compares the pattern as a plain value.
    if (number.find_first_of("[]-") != std::string::npos) return Lookup(kNumber, {pattern});
    if (!prefixesBuilt_) BuildPrefixes();
    return prefixes_.Find(pattern.substr(0, pattern.size() - 1));
  }

 private:
  // A set's keys are views into one text of all its keys (sized before it
  // is filled, so the views stay valid): tens of thousands of keys cost no
  // allocation each.
  static void JoinInto(std::string& key, std::initializer_list<const std::string*> values) {
    for (const std::string* value : values) {
      key += *value;
      key += '\x1F';
    }
  }
  static void KeyOf(std::string& key, TKeyKind kind, const TRecord& record) {
    const std::string& code = record.Values[0];
    const std::string& number = record.Values[1];
    const std::string& date = record.Values[2];
    const std::string& name = record.Values[3];
    switch (kind) {
      case kFull: JoinInto(key, {&code, &number, &date, &name}); break;
      case kCodeNumberDate: JoinInto(key, {&code, &number, &date}); break;
      case kCodeNumber: JoinInto(key, {&code, &number}); break;
      case kNumberDate: JoinInto(key, {&number, &date}); break;
      default: JoinInto(key, {&number}); break;
    }
  }
  // The index of a set of fields, built on its first search: the values
  // joined, each followed by '\x1F'.
  const TKeyTable& Keys(TKeyKind kind) {
    TKeyTable& keys = keys_[kind];
    if (built_[kind]) return keys;
    built_[kind] = true;
    std::string& text = keyText_[kind];
    std::size_t total = 0;
    for (const TRecord& record : records_) {
      const auto& v = record.Values;
      switch (kind) {
        case kFull: total += v[0].size() + v[1].size() + v[2].size() + v[3].size() + 4; break;
        case kCodeNumberDate: total += v[0].size() + v[1].size() + v[2].size() + 3; break;
        case kCodeNumber: total += v[0].size() + v[1].size() + 2; break;
        case kNumberDate: total += v[1].size() + v[2].size() + 2; break;
        default: total += v[1].size() + 1; break;
      }
    }
    text.reserve(total);
    keys.Reserve(records_.size());
    for (TRecord& record : records_) {
      const std::size_t from = text.size();
      KeyOf(text, kind, record);
      const int first = keys.Note(std::string_view(text).substr(from), record.RecNo);
      if (kind == kFull) record.FirstSame = first;
    }
    return keys;
  }

  // One hashed lookup of the values joined as the keys are.
  THit Lookup(TKeyKind kind, std::initializer_list<std::string_view> values) {
    key_.clear();
    for (std::string_view value : values) {
      key_ += value;
      key_ += '\x1F';
    }
    return Keys(kind).Find(key_);
  }

  THit Scan(const std::vector<std::string>& fields, const std::vector<std::string>& values) {
    const int kept = table_->RecNo();
    THit hit;
    if (table_->Locate(fields, values, false, -1)) {
      hit.First = table_->RecNo();
      hit.Count = 1;
      while (table_->LocateNext(fields, values, -1, false)) ++hit.Count;
    }
    table_->GoToRecord(kept);
    return hit;
  }

  TDBFFile* table_;
  std::vector<TRecord> records_;
  std::vector<int> at_;  // record number -> place in records_; -1: not read
  std::array<TKeyTable, kKeyKinds> keys_;
  std::array<std::string, kKeyKinds> keyText_;
  std::array<bool, kKeyKinds> built_{};
  std::string key_;  // the searched key, built in place
  // The numbers that hold a "/", and on first need the index of their parts
  // up to each "/" (views into those numbers, so a long number costs no
  // copy per part).
  struct TSlashed {
    int RecNo;
    std::string Number;
  };
  std::vector<TSlashed> slashed_;
  TKeyTable prefixes_;
  bool prefixesBuilt_ = false;

  void BuildPrefixes() {
    prefixesBuilt_ = true;
    prefixes_.Reserve(slashed_.size());
    for (const TSlashed& row : slashed_) {
      const std::string_view number = row.Number;
      for (std::size_t slash = number.find('/'); slash != std::string_view::npos;
           slash = number.find('/', slash + 1))
        prefixes_.Note(number.substr(0, slash + 1), row.RecNo);
    }
  }
};

// The state a reference lookup leaves when the lookup cache answers it: a
// code's lookups give the same answer on every row, so that once the cache
// holds it the answer and the state are taken from here.
struct TRefMemo {
  int Calls = 0;
  bool Kept = false;
  std::string Result;
  std::string RefName;
  bool RefMissing = false, RowFound = false, OutOfValidity = false;
  std::int32_t FirstRow = 0, ChosenRow = 0;

  // The entry answers the lookup: keep the state its answer leaves.
  void Keep(const TLookupEntry& entry, const TRefInfo& info) {
    Kept = true;
    Result = entry.Result;
    RefName = info.RefName;
    RefMissing = entry.Missing;
    RowFound = entry.Found;
    OutOfValidity = entry.OutOfValidity;
    FirstRow = entry.FirstRow;
    ChosenRow = entry.ChosenRow;
  }
  void Restore(TRefInfo& info) const {
    info.RefName = RefName;
    info.RefMissing = RefMissing;
    info.RowFound = RowFound;
    info.FirstRow = FirstRow;
    info.ChosenRow = ChosenRow;
    info.OutOfValidity = OutOfValidity;
  }
};

struct TReconcile {
  TRuntime& rt;
  TOPNUnit& unit;
  const std::string& listNumber;
  TDBFFile* rows;
  std::unique_ptr<TDBFFile> box44;
  TDocIndex rowIndex;
  TDocIndex box44Index;
  std::array<long long, 4> rowCounters{0, 1, 1, 1};  // sections 1..3
  long long currentSection = 1;
  // Fields of the rows read on every row, found once.
  const TFieldRec* listField = nullptr;
  const TFieldRec* fileNameField = nullptr;
  // Fields of the box-44 documents that the table may lack (a missing one
  // holds no value): G4403, G44DD.
  const TFieldRec* stateField = nullptr;
  const TFieldRec* g44ddField = nullptr;
  // The declaration's date as dates compare, and each row date's verdict.
  std::string declDateKey;
  std::unordered_map<std::string, bool> dateNotAfter;
  // The code checks and the kind names of each code.
  std::unordered_map<std::string, TRefMemo> codeChecks, kindNames;

  TReconcile(TRuntime& r, TOPNUnit& u, const std::string& list, std::unique_ptr<TDBFFile> docs)
      : rt(r),
        unit(u),
        listNumber(list),
        rows(u.InventoryRows),
        box44(std::move(docs)),
        rowIndex(u.InventoryRows),
        box44Index(box44.get()) {
    if (rows) {
      listField = rows->FindFieldRec("TLIST");
      fileNameField = rows->FindFieldRec("FileName");
    }
    if (box44) {
      stateField = box44->FindFieldRec("G4403");
      g44ddField = box44->FindFieldRec("G44DD");
    }
    declDateKey = DateRangeKey(DeclDate());
  }

  const std::string& DeclDate() const { return unit.Info->DeclDate; }
  std::string Row(const char* field) const { return FieldOPN(rows, field); }
  bool LocateRow(const std::vector<std::string>& fields, const std::vector<std::string>& values,
                 int listMask = -1) {
    return rows->Locate(fields, values, false, listMask);
  }

  static long long WholeNumber(std::string_view text) {
    const double value = TextToFloat(text);
    if (!(value > -1e15 && value < 1e15)) return 0;
    return static_cast<long long>(value);
  }

  // The date is not after the declaration's (CompareDateTexts, LessOrEqual).
  bool NotAfterDeclDate(const std::string& date) {
    const auto it = dateNotAfter.find(date);
    if (it != dateNotAfter.end()) return it->second;
    const bool verdict = DateRangeKey(date) <= declDateKey;
    dateNotAfter.emplace(date, verdict);
    return verdict;
  }

  // A lookup of the code is made in full until the lookup cache answers it
  // (the second time), then its answer is repeated; with the log on every
  // lookup is made, so that the log shows each.
  template <class TLookup>
  const TRefMemo* Memo(std::unordered_map<std::string, TRefMemo>& memos, const std::string& code,
                       TLookup lookup) {
    // The key reads the code from the rows.
    if (rt.log.IsOn() || rt.CheckState.CurrentTable != rows) {
      lookup(nullptr);
      return nullptr;
    }
    TRefMemo& memo = memos[code];
    if (memo.Kept) {
      memo.Restore(CurrentRefInfo(rt));
      return &memo;
    }
    lookup(&memo);
    return nullptr;
  }

  // The code against the reference of box-44 codes.
  void CheckCodeRef(const std::string& code) {
    static const std::vector<std::string> kFields = {"Cod5"};
    static const std::vector<std::string> kValues = {"G441"};
    Memo(codeChecks, code, [&](TRefMemo* memo) {
      CheckRefValues(rt, "doc_44.dbf", kFields, kValues, DeclDate(), TRefCheckOptions{});
      if (!memo || ++memo->Calls < 2) return;
      const TLookupEntry* entry = nullptr;
      TLookupKey key;
      // An answer that passed without findings leaves nothing but the state.
      if (FindCachedLookup(rt, RefBaseName("doc_44.dbf"), kFields, kValues, kJustFindColumn, DeclDate(), entry,
                           key) &&
          entry->CheckResult && entry->Findings.empty())
        memo->Keep(*entry, CurrentRefInfo(rt));
    });
  }

  // The name of the code's kind of document.
  std::string KindName(const std::string& code) {
    static const std::vector<std::string> kFields = {"Cod5"};
    std::string name;
    const TRefMemo* kept = Memo(kindNames, code, [&](TRefMemo* memo) {
      const std::vector<std::string> values = {"%%" + code};
      name = GetRefFieldValue(rt, "Doc_44.Dbf", kFields, values, "Vid");
      if (!memo || ++memo->Calls < 2) return;
      const TLookupEntry* entry = nullptr;
      TLookupKey key;
      if (FindCachedLookup(rt, RefBaseName("Doc_44.Dbf"), kFields, values, "Vid", {}, entry, key) &&
          entry->Result == name)
        memo->Keep(*entry, CurrentRefInfo(rt));
    });
    return kept ? kept->Result : name;
  }

  void Numbering() {
    if (CheckRequiredBoxes(rt, false, {"LRAZDEL"}, 1, 0, nullptr) &&
        CheckNumericBoxes(rt, true, {"LRAZDEL"}, TNumericMode::IntegerOnly, 8) &&
        !InList(Row("LRAZDEL"), "1,2,3"))
      AddError(rt, "LRAZDEL", 405, IntToStr(currentSection));
    if (!CheckRequiredBoxes(rt, true, {"LREC"}, 1, 0, nullptr) ||
        !CheckNumericBoxes(rt, true, {"LREC"}, TNumericMode::IntegerOnly, 8))
      return;
    const long long n = WholeNumber(Row("LREC"));
    if (rt.GTDSetup.FlatNums) {
      if (n != rowCounters[1]) AddError(rt, "LREC", 375, IntToStr(rowCounters[1]));
      ++rowCounters[1];
      return;
    }
    long long section = WholeNumber(Row("LRAZDEL"));
    if (section < 1 || section > 3) section = currentSection;
    currentSection = section;
    const long long expected = rowCounters[static_cast<std::size_t>(section)]++;
    if (n != expected) AddError(rt, "LREC", 374, IntToStr(expected));
  }

  // The working code of the row after the code rules.
  std::string Code(const TDocIndex::TRecord& row) {
    std::string code = row.Values[0];
    if (!BeginBoxOPN(rt, unit.Frame, "CODE")) return code;
    if (code.empty()) {
      if (rt.GTDSetup.Code0000) code = rt.GTDSetup.Zero0000to9999 ? "10023" : "09999";
      if (!code.empty()) AddError(rt, "G441", 1, code);
    } else if (IsZeroCode(code)) {
      AddError(rt, "G441", 422, rt.GTDSetup.Zero0000to9999 ? "10023" : "09999");
    } else {
      CheckCodeRef(code);
    }
    return code;
  }

  void Document(const TDocIndex::TRecord& row, const std::string& code) {
    TCheckState& state = rt.CheckState;
    const std::string kindName = KindName(code);
    if (!CheckRequiredBoxes(rt, false, {"G444"}, 1, 0, nullptr)) AddError(rt, "G444", 1, kindName);
    const std::string& number = row.Values[1];
    const std::string& date = row.Values[2];
    const std::string& name = row.Values[3];
    int numberLevel = -1, dateLevel = -1;
    if (CheckRequiredBoxes(rt, false, {"G442"}, 1, 0, nullptr)) {
      if (!code.empty() && !IsZeroCode(code) && box44 &&
          box44Index.Find(kCodeNumber, {code, number}).First == 0) {
        state.ObjectText = "Документ"_w;
        AddError(rt, "G442", 360);
      }
      // The row's own values: the index knows the first row holding them.
      const bool own = code == row.Values[0] && IsPlain(code) && IsPlain(number) && IsPlain(date) && IsPlain(name);
      const int first = own ? rowIndex.FirstSame(row) : rowIndex.Find(kFull, {code, number, date, name}).First;
      if (first != 0 && first < row.RecNo) {
        state.ObjectText = "документа в описи"_w;
        AddError(rt, "G442", 126);
      }
    } else {
      numberLevel = IsExemptCode(code) ? 2 : 0;
    }
    if (CheckRequiredBoxes(rt, false, {"G443"}, 1, 0, nullptr)) {
      if (!NotAfterDeclDate(date)) AddError(rt, "G443", 157, DeclDate());
    } else {
      dateLevel = IsExemptCode(code) ? 2 : 0;
    }

    std::string ed2Number, ed2Date, ed2Name;
    const std::string fileName = fileNameField ? rows->GetFieldText(*fileNameField, true) : std::string();
    if (!fileName.empty() && rt.GTDSetup.SqlMode && !rt.settings.NotUseEd2Doc) {
      state.GoodsLabel = name + " " + number;
      if (!date.empty()) state.GoodsLabel += " ОТ "_w + date;
      const int outcome = CheckLinkedEd2Doc(rt, fileName, code, "G442", "G443", ed2Number, ed2Date, ed2Name);
      if (outcome >= 0 && !ed2Name.empty() && !code.empty() &&
          !CheckRefValues(rt, "D44SFOIV.DBF", {"KOD", "DocName"}, {"%%" + code, "%%" + ed2Name}, DeclDate(),
                          TRefCheckOptions{false, false, false}) &&
          !state.RefInfo.RefMissing)
        AddError(rt, "G441", 639);
    }
    state.GoodsLabel.clear();
    if (numberLevel >= 0) AddError(rt, "G442", 1, ed2Number, nullptr, static_cast<std::uint8_t>(numberLevel));
    if (dateLevel >= 0) AddError(rt, "G443", 1, ed2Date, nullptr, static_cast<std::uint8_t>(dateLevel));
  }

  // Every row of the list; false when a stop was asked for.
  void WalkRows() {
    TCheckState& state = rt.CheckState;
    const bool numbering = !IsLinkedToGtd(rt);
    for (int recNo = 1; recNo <= rows->RecordCount(); ++recNo) {
      if (!rows->GoToRecord(recNo)) continue;
      const bool logOn = rt.log.IsOn();
      if (logOn) {
        rt.WriteLog("");
        rt.WriteLog("--- Документ описи №"_w + IntToStr(recNo) + " ---");
      }
      const TDocIndex::TRecord* row = rowIndex.Record(recNo);
      if (row && (listField ? rows->GetFieldText(*listField, true) : std::string("NOT_FOUND")) == listNumber) {
        if (numbering && BeginBoxOPN(rt, unit.Frame, "REC")) Numbering();
        const std::string code = Code(*row);
        if (BeginBoxOPN(rt, unit.Frame, "DOC")) Document(*row, code);
        CheckUserErrors(rt);
      }
      if (logOn) rt.WriteLog(LogNowText(rt) + " Графа "_w + state.BoxLabel + " Ok");
      state.BoxLabel.clear();
      StepCheckProgress(rt, 1);
      if (PollAbort(rt)) break;
    }
  }

  // A row whose number is the identity document's: series and number, the
  // same without blanks inside, or the number alone (1, 2, 3); 0 when none.
  int FindIdentityRow(const std::string& series, const std::string& number) {
    const std::vector<std::string> forms = {Trim(series + " " + number),
                                            RemoveBlanks(series) + " " + RemoveBlanks(number), number};
    for (std::size_t i = 0; i < forms.size(); ++i)
      if (LocateRow({"G442"}, {forms[i]})) return static_cast<int>(i) + 1;
    return 0;
  }

  // A: the signatory's documents of box 54 of the main declaration.
  void MainDeclarationDocs() {
    TDBFFile* main = unit.MainHeader;
    const std::string series = FieldOPN(main, "G54521");
    const std::string number = FieldOPN(main, "G54522");
    if (!series.empty() || !number.empty()) {
      const int form = FindIdentityRow(series, number);
      if (form == 3) AddError(rt, "G442", 440, Trim(series + " " + number));
      if (form != 0) {
        const std::string abbrev = FieldOPN(main, "G5451A");
        if (!abbrev.empty() && Row("G444") != abbrev) AddError(rt, "G444", 53, abbrev);
        const std::string issued = FieldOPN(main, "G5453");
        if (!issued.empty() && Row("G443") != issued) AddError(rt, "G443", 53, issued);
      }
    }

    const std::string authNumber = FieldOPN(main, "G5444");
    if (!authNumber.empty()) {
      const bool before = DateTextToYmd(DeclDate()) < "20191110";
      const std::string codes = before ? "11003" : "11003,11004";
      const std::string authName = FieldOPN(main, "G5443");
      const std::string authDate = FieldOPN(main, "G5445");
      const bool found = LocateRow({"G442", "G441", "G443"}, {authNumber, codes, authDate}, 1 << 1) ||
                         LocateRow({"G442", "G444", "G443"}, {authNumber, authName, authDate}) ||
                         LocateRow({"G442", "G441"}, {authNumber, codes}, 1 << 1) ||
                         LocateRow({"G442", "G444"}, {authNumber, authName}) ||
                         LocateRow({"G442"}, {authNumber});
      if (!found) {
        AddError(rt, "DOC", 415, authName + " № "_w + authNumber, nullptr, 0, {}, true);
      } else {
        if (!authName.empty() && Row("G444") != authName) AddError(rt, "G444", 53, authName);
        if (!authDate.empty() && Row("G443") != authDate) AddError(rt, "G443", 53, authDate);
        const std::string rowCode = Row("G441");
        if (before) {
          if (rowCode != "11003") AddError(rt, "G441", 1, "11003");
        } else {
          const char* expected = Row("G444") == "ДОВЕРЕННОСТЬ"_w ? "11004" : "11003";
          if (rowCode != expected) AddError(rt, "G441", 639, expected);
        }
      }
    }

    const std::string contract = FieldOPN(main, "G5411");
    if (!contract.empty()) {
      const std::string contractDate = FieldOPN(main, "G5411D");
      const bool found =
          LocateRow({"G442", "G441", "G443"}, {contract, kContractCodes, contractDate}, 1 << 1) ||
          LocateRow({"G442", "G441"}, {contract, kContractCodes}, 1 << 1) || LocateRow({"G442"}, {contract});
      if (!found)
        AddError(rt, "DOC", 415, "Договор там.представителя с клиентом № "_w + contract, nullptr, 0, {},
                 true);
      else if (!contractDate.empty() && Row("G443") != contractDate)
        AddError(rt, "G443", 53, contractDate);
    }
  }

  // B: the identity document of the person who handed the list in.
  void ListPersonDocs() {
    TDBFFile* list = unit.InventoryLists;
    const std::string series = FieldOPN(list, "L521");
    const std::string number = FieldOPN(list, "L52");
    if (series.empty() && number.empty()) return;
    const int form = FindIdentityRow(series, number);
    if (form == 3) AddError(rt, "G442", 440, Trim(series + " " + number));
    if (form == 0 || !BeginBoxOPN(rt, unit.Frame, "DOC")) return;
    const std::string abbrev = FieldOPN(list, "L51A");
    if (!abbrev.empty() && Row("G444") != abbrev) AddError(rt, "G444", 101, abbrev);
    const std::string issued = FieldOPN(list, "L53");
    if (!issued.empty() && Row("G443") != issued) AddError(rt, "G443", 101, issued);
  }

  // C: one document of box 44 of the main declaration (record recNo).
  void Box44Doc(int recNo) {
    TDBFFile& docs = *box44;
    const TDocIndex::TRecord* doc = box44Index.Record(recNo);
    if (!doc) return;
    const std::string& code = doc->Values[0];
    const std::string& number = doc->Values[1];
    const std::string& date = doc->Values[2];
    std::string name = doc->Values[3];
    const std::string state = stateField ? docs.GetFieldText(*stateField, true) : std::string();
    if (code.empty() || number.empty() || IsUnlistedCode(code) || state == "3" ||
        number.find("ОБЯЗУЮСЬ"_w) != std::string::npos ||
        (g44ddField && !docs.GetFieldText(*g44ddField, true).empty()))
      return;

    const bool dated = !date.empty();
    const TKeyKind searched = dated ? kCodeNumberDate : kCodeNumber;
    const THit earlier = dated ? box44Index.Find(searched, {code, number, date}) : box44Index.Find(searched, {code, number});
    if (earlier.First != 0 && earlier.First < recNo) return;
    if ((dated ? rowIndex.Find(searched, {code, number, date}) : rowIndex.Find(searched, {code, number})).First != 0)
      return;

    int hit = 0;
    if (!date.empty()) hit = rowIndex.Find(kNumberDate, {number, date}).First;
    if (hit == 0) {
      THit byNumber = rowIndex.Find(kNumber, {number});
      THit others{};
      if (byNumber.First != 0) {
        // This record holds the number itself.
        others = box44Index.Find(kNumber, {number});
        if (others.Count > 0) --others.Count;
      } else if (code == "02015" || code == "02016") {
        byNumber = rowIndex.FindNumberPattern(number);
        others = box44Index.FindNumberPattern(number);
      }
      if (byNumber.First != 0 && byNumber.Count == 1 && others.Count == 0) hit = byNumber.First;
    }

    if (hit != 0) {
      rows->GoToRecord(hit);
      if (BeginBoxOPN(rt, unit.Frame, "CODE") && Row("G441") != code) AddError(rt, "G441", 53, code);
      if (BeginBoxOPN(rt, unit.Frame, "DOC") && !date.empty() && Row("G443") != date)
        AddError(rt, "G443", 53, date);
      return;
    }
    if (name.empty()) name = KindName(code);
    std::string text = Trim(name + " №"_w + number);
    if (!date.empty()) text += " от "_w + date;
    // Every unlisted document is a finding of its own.
    rows->GoToRecord(rows->RecordCount());
    AddError(rt, "DOC", 409, text, nullptr, state == "0" ? 2 : 0, {}, true);
  }

  void Run() {
    TCheckState& state = rt.CheckState;
    if (rows) WalkRows();
    if (!rows) return;
    if (unit.Main && BeginBoxOPN(rt, unit.Frame, "DOC")) MainDeclarationDocs();
    // Without the list record there is no person to look for.
    if (!IsLinkedToGtd(rt) && unit.ListFound) ListPersonDocs();
    if (box44 && BeginBoxOPN(rt, unit.Frame, "DOC")) {
      for (int recNo = 1; recNo <= box44->RecordCount(); ++recNo)
        if (box44->GoToRecord(recNo)) Box44Doc(recNo);
    }
    state.ObjectText.clear();
  }
};

}  // namespace

void ReconcileInventoryDocsOPN(TRuntime& rt, TOPNUnit& unit, const std::string& listNumber) {
  TCheckState& state = rt.CheckState;
  state.BoxLabel.clear();
  state.CurrentTable = unit.InventoryRows;
  SetCheckLabel3(rt, "Сверка документов по описи"_w);
  if (TDBFFile* rows = unit.InventoryRows) {
    const TCheckForm* form = CurrentCheckForm(rt);
    rt.WriteLog("Анализ таблицы "_w + ExtractFileName(rows->FileName()) + "(" +
                (form ? form->Label3() : std::string()) + "), записей "_w + IntToStr(rows->RecordCount()));
  }
  std::unique_ptr<TDBFFile> box44;
  if (IsLinkedDocCheck(rt) && unit.Main && unit.Main->Tables)
    box44 = DistinctBox44Docs(unit.Main->Tables->FindTable("DbrTechD.Dbf"));
  {
    TReconcile reconcile(rt, unit, listNumber, std::move(box44));
    reconcile.Run();
  }
  state.CurrentTable = unit.InventoryHeader;
  SetCheckLabel3(rt, "Основные сведения"_w);
}

}  // namespace ferian
