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
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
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
#include "core/dbf/dbfview.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/currency.h"
#include "core/refs/lookupcache.h"
#include "core/refs/lookupstate.h"
#include "core/refs/refs.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/flattable.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/textview.h"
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
// The characters that make a value a mask or an exclusion, looked up per byte.
constexpr std::array<bool, 256> kMaskChars = [] {
  std::array<bool, 256> chars{};
  chars[static_cast<unsigned char>('*')] = chars[static_cast<unsigned char>('?')] =
      chars[static_cast<unsigned char>('|')] = true;
  return chars;
}();

bool IsPlain(std::string_view value) {
  for (const char c : value)
    if (kMaskChars[static_cast<unsigned char>(c)]) return false;
  return true;
}

// Two values are the same text: sizes first, the bytes only then.
// Values are short: up to sixteen bytes compared as two words that may overlap.
[[gnu::always_inline]] inline bool SameText(std::string_view one, std::string_view other) {
  const std::size_t size = one.size();
  if (size != other.size()) return false;
  if (size > 16) return std::memcmp(one.data(), other.data(), size) == 0;
  if (size >= 8) {
    std::uint64_t a, b, c, d;
    std::memcpy(&a, one.data(), 8);
    std::memcpy(&b, other.data(), 8);
    std::memcpy(&c, one.data() + size - 8, 8);
    std::memcpy(&d, other.data() + size - 8, 8);
    return a == b && c == d;
  }
  for (std::size_t i = 0; i < size; ++i)
    if (one[i] != other[i]) return false;
  return true;
}

// The places of each searched set of fields in a record: code 0, number 1,
// date 2, name 3.
constexpr std::array<std::array<int, 4>, kKeyKinds> kKeyPlaces = {
    {{0, 1, 2, 3}, {0, 1, 2, -1}, {0, 1, -1, -1}, {1, 2, -1, -1}, {1, -1, -1, -1}}};

// The places of each set as bits.
constexpr std::array<unsigned, kKeyKinds> kKindPlaces = {0xFu, 0x7u, 0x3u, 0x6u, 0x2u};

// The hash of a value: eight bytes at a time, each step mixed by a multiply
// (the values are short codes, numbers, dates and names), then the whole
// mixed down.

std::uint64_t ValueHash(std::string_view value) {
  constexpr std::uint64_t kMix = 0xFF51AFD7ED558CCDull;
  std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ value.size();
  const char* bytes = value.data();
  std::size_t left = value.size();
  for (; left >= 8; left -= 8, bytes += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    hash = (hash ^ word) * kMix;
    hash ^= hash >> 32;
  }
  // The last bytes: from four on as two four-byte words that may overlap
  // (the size is in the hash already).
  std::uint64_t tail = 0;
  if (left >= 4) {
    std::uint32_t low, high;
    std::memcpy(&low, bytes, 4);
    std::memcpy(&high, bytes + left - 4, 4);
    tail = low | (static_cast<std::uint64_t>(high) << 32);
  } else {
    for (std::size_t i = 0; i < left; ++i)
      tail |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  hash = (hash ^ tail) * kMix;
  // Every bit of the value reaches the low bits the tables are probed by.
  hash ^= hash >> 33;
  hash *= 0xC4CEB9FE1A85EC53ull;
  return hash ^ (hash >> 33);
}
// The hash of a value kept with a record: the low half of ValueHash (the
// records are made small).
std::uint32_t PartHash(std::string_view value) {
  return static_cast<std::uint32_t>(ValueHash(value));
}
// The hash of a key from the hashes of its values, in order.
std::uint64_t JoinHash(std::uint64_t hash, std::uint64_t value) {
  hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
  return hash;
}

// Keys with their first record and count: the keys in the order first noted,
// and a flat table of their numbers probed from the key's hash, so that a
// lookup costs one probe and, as a rule, one comparison. A key is told by its
// first record: same(record) says whether that record holds the key.
class TKeyTable {
  // The hash of a key by its number, for the table's growth.
  auto HashOf() const {
    return [this](std::uint32_t k) { return keys_[k].Hash; };
  }

 public:
  void Reserve(std::size_t keys) {
    keys_.reserve(keys);
    table_.Reserve(keys, HashOf());
  }
  // Notes record recNo (place at in the owner's list) under its key; returns
  // the key's first record. previous: the place of the key's record noted
  // before, -1 for a new key; key: the key's number (for Hit).
  template <class TSame>
  [[gnu::always_inline]] int Note(std::uint64_t hash, int at, int recNo, TSame same, int& previous,
                                  int& key) {
    bool added = false;
    const std::uint32_t known = table_.Insert(
        hash, static_cast<std::uint32_t>(keys_.size()),
        [&](std::uint32_t k) { return keys_[k].Hash == hash && same(keys_[k].At); }, added, HashOf());
    key = static_cast<int>(known);
    if (added) {
      keys_.push_back({hash, at, at, THit{recNo, 1}});
      previous = -1;
      return recNo;
    }
    TKey& first = keys_[known];
    ++first.Hit.Count;
    previous = first.LastAt;
    first.LastAt = at;
    return first.Hit.First;
  }
  // The first record and count of a key Note gave.
  THit Hit(int key) const { return keys_[static_cast<std::size_t>(key)].Hit; }
  template <class TSame>
  THit Find(std::uint64_t hash, TSame same) const {
    const std::uint32_t known =
        table_.Find(hash, [&](std::uint32_t k) { return keys_[k].Hash == hash && same(keys_[k].At); });
    return known == TFlatTable<std::uint32_t>::kNone ? THit{} : keys_[known].Hit;
  }

 private:
  struct TKey {
    std::uint64_t Hash;
    int At;      // the first record's place in the owner's list
    int LastAt;  // the last one's
    THit Hit;
  };

  std::vector<TKey> keys_;
  // Numbers only: the table is made afresh for every check, and a place of
  // four bytes is half the memory to clear.
  TFlatTable<std::uint32_t> table_;
};

// A field read with the compared ones, and what a table without it reads.
struct TExtraField {
  const char* Name;
  const char* Missing;
};
constexpr std::size_t kExtraFields = 2;
// What a table's read of a missing field gives.
constexpr const char* kNotFoundText = "NOT_FOUND";

// The documents of a table (the rows or the box-44 documents) by the values
// of each searched set of fields, and by the number up to each "/" it holds.
// The index keeps the values it read, one after the other in one text, and
// refers to the table's records by their numbers; a record of the index is
// small (the index is made afresh for every check, its memory fresh).
class TDocIndex {
 public:
  // A value read: its place and size in the index's texts.
  struct TText {
    std::uint32_t At = 0;
    std::uint32_t Size = 0;
  };
  // The compared fields of a record (code, number, date, name), read once,
  // with the hash of each, and the record's other fields that the rules read.
  struct TRecord {
    int RecNo = 0;
    // The record's key in the index of each set of fields (once it is built).
    std::array<int, kKeyKinds> Key{};
    std::array<TText, 4> Values;
    std::array<TText, kExtraFields> Extra;
    std::array<std::uint32_t, 4> Hashes{};
    // Bit f set: value f is compared as it is (no mask, no exclusion).
    unsigned char Plain = 0;
  };

  // Not copied: the prefix index holds views into the index's own texts.
  TDocIndex(const TDocIndex&) = delete;
  TDocIndex& operator=(const TDocIndex&) = delete;
  // Reads the records of the table with the extra fields; distinctBox44: the
  // table holds the documents of box 44, of which only the distinct ones
  // are indexed (KeepDistinctBox44).
  TDocIndex(TRuntime& rt, TDBFFile* table, std::initializer_list<TExtraField> extra, bool distinctBox44 = false)
      : table_(table) {
    if (!table_) return;
    const int count = table_->RecordCount();
    // The fields are found once; a missing one reads as the table's search reads it.
    TFieldViews fields(*table_, {"G441", "G442", "G443", "G444", extra.size() > 0 ? extra.begin()[0].Name : "",
                                 extra.size() > 1 ? extra.begin()[1].Name : ""});
    for (std::size_t f = 0; f < 4; ++f) {
      has_[f] = fields.Field(f) != nullptr;
      numeric_[f] = has_[f] && fields.Field(f)->Type == 'N';
    }
    // What a missing field holds: the text a missing field reads as, or
    // for an extra field its own text (that text or none).
    texts_ = kNotFoundText;
    const TText notFound{0, static_cast<std::uint32_t>(texts_.size())};
    std::array<TText, kExtraFields> missing{};
    std::size_t extras = 0;
    for (const TExtraField& field : extra) missing[extras++] = *field.Missing != '\0' ? notFound : TText{};
    // The values are read once; each set of fields is indexed on its first search.
    records_.reserve(static_cast<std::size_t>(count));
    texts_.reserve(texts_.size() + static_cast<std::size_t>(count) * 32);
    for (int recNo = 1; recNo <= count; ++recNo) {
      if (!table_->GoToRecord(recNo)) continue;
      fields.Read(rt, true);
      TRecord& record = records_.emplace_back();
      record.RecNo = recNo;
      for (std::size_t f = 0; f < 4; ++f) {
        const std::string_view value = fields[f];
        record.Values[f] = has_[f] ? Keep(value) : notFound;
        record.Hashes[f] = PartHash(value);
        if (IsPlain(value)) record.Plain |= 1u << f;
      }
      for (std::size_t e = 0; e < extras; ++e)
        record.Extra[e] = fields.Field(4 + e) ? Keep(fields[4 + e]) : missing[e];
    }
    if (distinctBox44) {
      KeepDistinctBox44();
      // The goods numbers read on demand leave the record the read ended on.
      if (count > 0) table_->GoToRecord(count);
    }
    at_.assign(static_cast<std::size_t>(count) + 1, -1);
    for (std::size_t at = 0; at < records_.size(); ++at) {
      const TRecord& record = records_[at];
      at_[static_cast<std::size_t>(record.RecNo)] = static_cast<int>(at);
      if (Value(record, 1).find('/') != std::string::npos) slashed_.push_back(&record);
    }
  }

  // A compared value of a record (place: code 0, number 1, date 2, name 3),
  // and an extra one.
  std::string_view Value(const TRecord& record, int place) const {
    return Text(record.Values[static_cast<std::size_t>(place)]);
  }
  std::string_view ExtraValue(const TRecord& record, std::size_t extra) const {
    return Text(record.Extra[extra]);
  }

  // The records indexed, in order.
  const std::vector<TRecord>& Records() const { return records_; }

  // The values read of a record; none for a record the table did not give.
  const TRecord* Record(int recNo) const {
    if (recNo < 1 || static_cast<std::size_t>(recNo) >= at_.size() || at_[static_cast<std::size_t>(recNo)] < 0)
      return nullptr;
    return &records_[static_cast<std::size_t>(at_[static_cast<std::size_t>(recNo)])];
  }

  // The value of a record's compared field is filled, as CheckRequiredBoxes
  // tests it when the table is the one under check: not empty, and not 0 in
  // a numeric field.
  bool Filled(const TRecord& record, int place) const {
    const auto p = static_cast<std::size_t>(place);
    return !IsEmptyBoxValue(Value(record, place), numeric_[p]);
  }

  bool Has(int place) const { return has_[static_cast<std::size_t>(place)]; }

  // The first record holding the same code, number, date and name as the
  // record, as Find(kFull, its values) answers.
  int FirstSame(const TRecord& record) { return Keys(kFull).Hit(record.Key[kFull]).First; }

  // The records whose fields of the kind hold the values, as the table's
  // search matches them. The current record stays where it was.
  THit Find(TKeyKind kind, std::initializer_list<std::string_view> values) {
    if (!table_) return {};
    bool plain = true;
    for (std::string_view value : values) plain = plain && IsPlain(value);
    if (plain) return Lookup(kind, values);
    return Scan(kKeyFields[kind], std::vector<std::string>(values.begin(), values.end()));
  }

  // Find(kind, the values of the kind's fields in the record), the record
  // read by this index or another one (owner): its hashes are not computed
  // again.
  THit FindOf(TKeyKind kind, const TDocIndex& owner, const TRecord& of) {
    if (!table_) return {};
    // A record of this index: its key was noted when the index was built.
    if (&owner == this && (of.Plain & kKindPlaces[kind]) == kKindPlaces[kind]) {
      const TKeyTable& keys = Keys(kind);
      return keys.Hit(of.Key[kind]);
    }
    const std::array<int, 4>& places = kKeyPlaces[kind];
    std::array<std::string_view, 4> values;
    std::uint64_t hash = 0;
    std::size_t n = 0;
    bool plain = true;
    for (int place : places) {
      if (place < 0) continue;
      const auto p = static_cast<std::size_t>(place);
      values[n++] = owner.Value(of, place);
      hash = JoinHash(hash, of.Hashes[p]);
      plain = plain && (of.Plain & (1u << place)) != 0;
    }
    if (plain) return Lookup(kind, values.data(), hash);
    return Scan(kKeyFields[kind],
                std::vector<std::string>(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n)));
  }

  // The records holding the number (a plain value), in order: each call
  // gives the next record number after recNo (0 to begin), 0 after the last.
  int NextOfNumber(std::string_view number, int recNo) {
    if (recNo == 0) return Lookup(kNumber, {number}).First;
    const TRecord* record = Record(recNo);
    if (!record) return 0;
    const int next = nextSameNumber_[static_cast<std::size_t>(at_[static_cast<std::size_t>(recNo)])];
    return next < 0 ? 0 : records_[static_cast<std::size_t>(next)].RecNo;
  }

  // The records whose number matches number + "/*".
  THit FindNumberPattern(std::string_view number) {
    if (!table_) return {};
    const std::string pattern = std::string(number) + "/*";
    if (!IsPlain(number)) return Scan(kKeyFields[kNumber], {pattern});
    // With "[", "]" or "-" the search compares the pattern as a plain value.
    if (number.find_first_of("[]-") != std::string::npos) return Lookup(kNumber, {pattern});
    if (!prefixesBuilt_) BuildPrefixes();
    const auto it = prefixes_.find(std::string_view(pattern).substr(0, pattern.size() - 1));
    return it == prefixes_.end() ? THit{} : it->second;
  }

 private:
  // The index of a set of fields, built on its first search.
  const TKeyTable& Keys(TKeyKind kind) {
    TKeyTable& keys = keys_[kind];
    if (built_[kind]) return keys;
    built_[kind] = true;
    const std::array<int, 4>& places = kKeyPlaces[kind];
    keys.Reserve(records_.size());
    if (kind == kNumber) nextSameNumber_.assign(records_.size(), -1);
    for (std::size_t at = 0; at < records_.size(); ++at) {
      TRecord& record = records_[at];
      int previous = -1;
      keys.Note(
          KeyHash(record, places), static_cast<int>(at), record.RecNo,
          [&](int known) { return SameValues(records_[static_cast<std::size_t>(known)], record, places); },
          previous, record.Key[kind]);
      if (kind == kNumber && previous >= 0) nextSameNumber_[static_cast<std::size_t>(previous)] = static_cast<int>(at);
    }
    return keys;
  }

  static std::uint64_t KeyHash(const TRecord& record, const std::array<int, 4>& places) {
    std::uint64_t hash = 0;
    for (int place : places)
      if (place >= 0) hash = JoinHash(hash, record.Hashes[static_cast<std::size_t>(place)]);
    return hash;
  }
  bool SameValues(const TRecord& one, const TRecord& other, const std::array<int, 4>& places) const {
    for (int place : places)
      if (place >= 0 && !SameText(Value(one, place), Value(other, place))) return false;
    return true;
  }

  // One hashed lookup of the values of the kind's fields, as they are.
  THit Lookup(TKeyKind kind, std::initializer_list<std::string_view> values) {
    std::uint64_t hash = 0;
    for (std::string_view value : values) hash = JoinHash(hash, PartHash(value));
    return Lookup(kind, values.begin(), hash);
  }
  // The same with the values' joined hashes.
  THit Lookup(TKeyKind kind, const std::string_view* values, std::uint64_t hash) {
    const std::array<int, 4>& places = kKeyPlaces[kind];
    return Keys(kind).Find(hash, [&](int known) {
      const TRecord& other = records_[static_cast<std::size_t>(known)];
      for (std::size_t i = 0; i < places.size() && places[i] >= 0; ++i)
        if (!SameText(Value(other, places[i]), values[i])) return false;
      return true;
    });
  }

  // The table's search, counting the records the index holds (not a copy
  // of a box-44 document it left out).
  THit Scan(const std::vector<std::string>& fields, const std::vector<std::string>& values) {
    const int kept = table_->RecNo();
    THit hit;
    for (bool found = table_->Locate(fields, values, false, -1); found;
         found = table_->LocateNext(fields, values, -1, false)) {
      const int recNo = table_->RecNo();
      if (!Record(recNo)) continue;
      if (hit.First == 0) hit.First = recNo;
      ++hit.Count;
    }
    table_->GoToRecord(kept);
    return hit;
  }

  // Keeps the distinct documents of box 44 (code, number, date and detail):
  // a document already named for another goods item is dropped unless it
  // follows its own last kept row (one named again for the same goods item
  // stays); of each document the last two kept rows are compared, with the
  // goods number of each (KeepDistinctBox44Records, the rule of the copy
  // DistinctBox44Docs makes). A goods number is read only for a document
  // named again.
  void KeepDistinctBox44() {
    const TFieldRec* goodsField = table_->FindFieldRec("G32");
    std::vector<std::string> goodsNos(records_.size());
    std::vector<bool> goodsRead(records_.size(), false);
    auto goodsNo = [&](std::size_t at) -> const std::string& {
      if (!goodsRead[at]) {
        goodsRead[at] = true;
        goodsNos[at] = goodsField && table_->GoToRecord(records_[at].RecNo)
                           ? table_->GetFieldText(*goodsField, true)
                           : std::string("NOT_FOUND");
      }
      return goodsNos[at];
    };
    // The documents told apart through the index's own key table.
    const std::array<int, 4>& places = kKeyPlaces[kFull];
    TKeyTable keys;
    keys.Reserve(records_.size());
    std::vector<int> docs(records_.size());
    for (std::size_t at = 0; at < records_.size(); ++at) {
      const TRecord& record = records_[at];
      int previous = -1;
      keys.Note(
          KeyHash(record, places), static_cast<int>(at), static_cast<int>(at) + 1,
          [&](int known) { return SameValues(records_[static_cast<std::size_t>(known)], record, places); },
          previous, docs[at]);
    }
    const std::vector<bool> keep =
        KeepDistinctBox44Records(docs, [&](std::size_t at) -> std::string_view { return goodsNo(at); });
    std::size_t to = 0;
    for (std::size_t at = 0; at < records_.size(); ++at)
      if (keep[at]) {
        if (to != at) records_[to] = std::move(records_[at]);
        ++to;
      }
    records_.resize(to);
  }

  // The text of a value read; a view into texts_ (which grows only while the
  // records are read).
  std::string_view Text(TText text) const { return {texts_.data() + text.At, text.Size}; }
  // Appends a value read to the texts.
  TText Keep(std::string_view value) {
    const TText text{static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(value.size())};
    texts_.append(value);
    return text;
  }

  TDBFFile* table_;
  std::string texts_;  // the values read
  std::vector<TRecord> records_;
  std::array<bool, 4> has_{};      // the table has the compared field
  std::array<bool, 4> numeric_{};  // the compared field is numeric
  std::vector<int> at_;  // record number -> place in records_; -1: not read
  // Place in records_ -> the next record of the same number; -1: none.
  std::vector<int> nextSameNumber_;
  std::array<TKeyTable, kKeyKinds> keys_;
  std::array<bool, kKeyKinds> built_{};
  // The records whose number holds a "/", and on first need the index of
  // the number's parts up to each "/" (views into the numbers read).
  std::vector<const TRecord*> slashed_;
  std::unordered_map<std::string_view, THit> prefixes_;
  bool prefixesBuilt_ = false;

  void BuildPrefixes() {
    prefixesBuilt_ = true;
    for (const TRecord* row : slashed_) {
      const std::string_view number = Value(*row, 1);
      for (std::size_t slash = number.find('/'); slash != std::string_view::npos;
           slash = number.find('/', slash + 1)) {
        auto [it, added] = prefixes_.try_emplace(number.substr(0, slash + 1), THit{row->RecNo, 0});
        ++it->second.Count;
      }
    }
  }
};

// A table of what is known of each value (a code, a date), hashed as the
// indexes hash values.
struct TValueHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view value) const noexcept { return ValueHash(value); }
};
template <class T>
using TByValue = std::unordered_map<std::string, T, TValueHash, std::equal_to<>>;

// The state a reference lookup leaves when the lookup cache answers it: a
// code's lookups give the same answer on every row, so that once the cache
// holds it the answer and the state are taken from here.
struct TRefMemo {
  int Calls = 0;
  bool Kept = false;
  TLookupEntry Entry;
  std::string RefName;

  // The entry answers the lookup: keep the state its answer leaves.
  void Keep(const TLookupEntry& entry, const TRefInfo& info) {
    Kept = true;
    Entry = entry;
    RefName = info.RefName;
  }
  void Restore(TRefInfo& info) const { RestoreLookupState(info, Entry, RefName); }
};

struct TReconcile {
  TRuntime& rt;
  TOPNUnit& unit;
  const std::string& listNumber;
  TDBFFile* rows;
  // The declaration's table of box-44 documents; of it the index holds the
  // distinct documents the inventory is to list.
  TDBFFile* box44;
  TDocIndex rowIndex;
  TDocIndex box44Index;
  std::array<long long, 4> rowCounters{0, 1, 1, 1};  // sections 1..3
  long long currentSection = 1;
  // The electronic document of a row, found once.
  const TFieldRec* fileNameField = nullptr;
  // The declaration's date as dates compare, and each row date's verdict.
  std::string declDateKey;
  TByValue<bool> dateNotAfter;
  std::string_view lastDate;
  const bool* lastDateVerdict = nullptr;
  // The code check and the kind name of each code; the last code's at hand
  // (a row's code is asked for both, and rows of one code often follow
  // each other): a view of the table's own key.
  struct TCodeMemos {
    TRefMemo Check, Kind;
  };
  TByValue<TCodeMemos> codeMemos;
  std::string_view lastCode;
  TCodeMemos* lastMemos = nullptr;
  // Whether a box-44 document of each code is one the inventory does not list.
  TByValue<bool> unlistedCodes;

  // The extra fields of the indexes: a row's list and electronic document; a
  // box-44 document's state and detail (a missing electronic document, state
  // or detail holds no value).
  static constexpr std::size_t kRowList = 0, kRowFileName = 1, kDocState = 0, kDocDetail = 1;

  TReconcile(TRuntime& r, TOPNUnit& u, const std::string& list, TDBFFile* docs)
      : rt(r),
        unit(u),
        listNumber(list),
        rows(u.InventoryRows),
        box44(docs),
        rowIndex(r, u.InventoryRows, {{"TLIST", "NOT_FOUND"}, {"FileName", ""}}),
        box44Index(r, docs, {{"G4403", ""}, {"G44DD", ""}}, true) {
    if (rows) fileNameField = rows->FindFieldRec("FileName");
    declDateKey = DateRangeKey(DeclDate());
  }

  const std::string& DeclDate() const { return unit.Info->DeclDate; }
  std::string Row(const char* field) const { return FieldOPN(rows, field); }
  // The table's search over the rows, the number leading (fields[0] is G442):
  // only the rows of a plain number are tried, in order, each as the search
  // tries it; a failed search leaves the last row current, as the search's
  // walk does.
  bool LocateRow(const std::vector<std::string>& fields, const std::vector<std::string>& values,
                 int listMask = -1) {
    const std::string number = AnsiUpperCase(Trim(values[0]));
    if (fields[0] != "G442" || !IsPlain(number) || ListsAllowedAt(listMask, 0))
      return rows->Locate(fields, values, false, listMask);
    for (int recNo = rowIndex.NextOfNumber(number, 0); recNo != 0; recNo = rowIndex.NextOfNumber(number, recNo))
      if (rows->GoToRecord(recNo) && rows->CurrentRecordMatches(fields, values, listMask)) return true;
    if (rows->RecordCount() > 0) rows->GoToRecord(rows->RecordCount());
    return false;
  }
  static bool ListsAllowedAt(int listMask, int pair) {
    return listMask == 0 || (listMask > 0 && ((listMask >> pair) & 1) != 0);
  }

  static long long WholeNumber(std::string_view text) {
    const double value = TextToFloat(text);
    if (!(value > -1e15 && value < 1e15)) return 0;
    return static_cast<long long>(value);
  }

  // The date is not after the declaration's (CompareDateTexts, LessOrEqual).
  // The last date's verdict is at hand (rows of one date often follow each
  // other): a view of the table's own key.
  bool NotAfterDeclDate(std::string_view date) {
    if (lastDateVerdict && SameText(date, lastDate)) return *lastDateVerdict;
    auto it = dateNotAfter.find(date);
    if (it == dateNotAfter.end())
      it = dateNotAfter.emplace(std::string(date), DateRangeKey(date) <= declDateKey).first;
    lastDate = it->first;
    lastDateVerdict = &it->second;
    return it->second;
  }

  // IsUnlistedCode, answered once per code.
  bool UnlistedCode(const std::string& code) {
    const auto it = unlistedCodes.find(code);
    if (it != unlistedCodes.end()) return it->second;
    const bool unlisted = IsUnlistedCode(code);
    unlistedCodes.emplace(code, unlisted);
    return unlisted;
  }

  // A lookup of the code is made in full until the lookup cache answers it
  // (the second time), then its answer is repeated; with the log on every
  // lookup is made, so that the log shows each.
  template <class TLookup>
  const TRefMemo* Memo(TRefMemo TCodeMemos::*which, const std::string& code, TLookup lookup) {
    // The key reads the code from the rows.
    if (rt.log.IsOn() || rt.CheckState.CurrentTable != rows) {
      lookup(nullptr);
      return nullptr;
    }
    if (!lastMemos || !SameText(code, lastCode)) {
      auto it = codeMemos.find(code);
      if (it == codeMemos.end()) it = codeMemos.emplace(code, TCodeMemos{}).first;
      lastCode = it->first;
      lastMemos = &it->second;
    }
    TRefMemo& memo = lastMemos->*which;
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
    Memo(&TCodeMemos::Check, code, [&](TRefMemo* memo) {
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
    const TRefMemo* kept = Memo(&TCodeMemos::Kind, code, [&](TRefMemo* memo) {
      const std::vector<std::string> values = {"%%" + code};
      name = GetRefFieldValue(rt, "Doc_44.Dbf", kFields, values, "Vid");
      if (!memo || ++memo->Calls < 2) return;
      const TLookupEntry* entry = nullptr;
      TLookupKey key;
      if (FindCachedLookup(rt, RefBaseName("Doc_44.Dbf"), kFields, values, "Vid", {}, entry, key) &&
          entry->Result == name)
        memo->Keep(*entry, CurrentRefInfo(rt));
    });
    return kept ? kept->Entry.Result : name;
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
    std::string code(rowIndex.Value(row, 0));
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

  // CheckRequiredBoxes(rt, false, {box}, ...) on a compared field of the
  // row: its value as read once, when the rows are the table under check.
  [[gnu::always_inline]] bool RowFilled(const TDocIndex::TRecord& row, int place, const char* box) {
    TCheckState& state = rt.CheckState;
    if (state.CurrentTable != rows || !state.CurrentDoc) [[unlikely]]
      return CheckRequiredBoxes(rt, false, {box}, 1, 0, nullptr);
    // The crash report names the last field read: the date, the last of a
    // row's three tests.
    if (place == 2 && rowIndex.Has(place)) state.LastField = box;
    state.ObjectText.clear();
    return rowIndex.Filled(row, place);
  }

  void Document(const TDocIndex::TRecord& row, const std::string& code) {
    TCheckState& state = rt.CheckState;
    const std::string kindName = KindName(code);
    if (!RowFilled(row, 3, "G444")) AddError(rt, "G444", 1, kindName);
    const std::string_view number = rowIndex.Value(row, 1);
    const std::string_view date = rowIndex.Value(row, 2);
    const std::string_view name = rowIndex.Value(row, 3);
    int numberLevel = -1, dateLevel = -1;
    if (RowFilled(row, 1, "G442")) {
      const bool ownCode = SameText(code, rowIndex.Value(row, 0));
      if (!code.empty() && !IsZeroCode(code) && box44 &&
          (ownCode ? box44Index.FindOf(kCodeNumber, rowIndex, row) : box44Index.Find(kCodeNumber, {code, number}))
                  .First == 0) {
        state.ObjectText = "Документ"_w;
        AddError(rt, "G442", 360);
      }
      // The row's own values: the index knows the first row holding them.
      const bool own = ownCode && row.Plain == 0xFu;
      const int first = own ? rowIndex.FirstSame(row) : rowIndex.Find(kFull, {code, number, date, name}).First;
      if (first != 0 && first < row.RecNo) {
        state.ObjectText = "документа в описи"_w;
        AddError(rt, "G442", 126);
      }
    } else {
      numberLevel = IsExemptCode(code) ? 2 : 0;
    }
    if (RowFilled(row, 2, "G443")) {
      if (!NotAfterDeclDate(date)) AddError(rt, "G443", 157, DeclDate());
    } else {
      dateLevel = IsExemptCode(code) ? 2 : 0;
    }

    std::string ed2Number, ed2Date, ed2Name;
    // The electronic document as the index read it; the crash report names
    // the field, as reading it would.
    std::string_view fileName = rowIndex.ExtraValue(row, kRowFileName);
    std::string fileNameText;
    if (fileNameField && state.CurrentTable != rows) [[unlikely]]
      fileName = fileNameText = rows->GetFieldText(*fileNameField, true);
    else if (fileNameField)
      state.LastField.assign(fileNameField->Name);
    if (!fileName.empty() && rt.GTDSetup.SqlMode && !rt.settings.NotUseEd2Doc) {
      state.GoodsLabel.assign(name).append(" ").append(number);
      if (!date.empty()) state.GoodsLabel.append(" ОТ "_w).append(date);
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
      if (row && SameText(rowIndex.ExtraValue(*row, kRowList), listNumber)) {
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

  // C: one distinct document of box 44 of the main declaration.
  void Box44Doc(const TDocIndex::TRecord& doc) {
    const int recNo = doc.RecNo;
    const std::string code(box44Index.Value(doc, 0));
    const std::string_view number = box44Index.Value(doc, 1);
    const std::string_view date = box44Index.Value(doc, 2);
    std::string name(box44Index.Value(doc, 3));
    const std::string_view state = box44Index.ExtraValue(doc, kDocState);
    if (code.empty() || number.empty() || UnlistedCode(code) || state == "3" ||
        number.find("ОБЯЗУЮСЬ"_w) != std::string::npos || !box44Index.ExtraValue(doc, kDocDetail).empty())
      return;

    const bool dated = !date.empty();
    const TKeyKind searched = dated ? kCodeNumberDate : kCodeNumber;
    const THit earlier = box44Index.FindOf(searched, box44Index, doc);
    if (earlier.First != 0 && earlier.First < recNo) return;
    if (rowIndex.FindOf(searched, box44Index, doc).First != 0) return;

    int hit = 0;
    if (!date.empty()) hit = rowIndex.FindOf(kNumberDate, box44Index, doc).First;
    if (hit == 0) {
      THit byNumber = rowIndex.FindOf(kNumber, box44Index, doc);
      THit others{};
      if (byNumber.First != 0) {
        // This record holds the number itself.
        others = box44Index.FindOf(kNumber, box44Index, doc);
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
    std::string text = Trim(name + " №"_w + std::string(number));
    if (!date.empty()) text.append(" от "_w).append(date);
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
    if (box44 && BeginBoxOPN(rt, unit.Frame, "DOC"))
      for (const TDocIndex::TRecord& doc : box44Index.Records()) Box44Doc(doc);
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
  TDBFFile* box44 = nullptr;
  if (IsLinkedDocCheck(rt) && unit.Main && unit.Main->Tables)
    box44 = unit.Main->Tables->FindTable("DbrTechD.Dbf");
  {
    TReconcile reconcile(rt, unit, listNumber, box44);
    reconcile.Run();
  }
  state.CurrentTable = unit.InventoryHeader;
  SetCheckLabel3(rt, "Основные сведения"_w);
}

}  // namespace ferian
