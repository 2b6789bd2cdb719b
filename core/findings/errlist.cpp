#include "core/findings/errlist.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include "core/findings/checkdoc.h"
#include "core/zorvel/docslist.h"
#include "core/text/keyhash.h"
#include "core/text/samebytes.h"
#include "core/text/text.h"

namespace ferian {

// ---- TErrorsList -------------------------------------------------------------------

std::string TErrorsList::OwnerKind() const { return Owner ? GetCheckedDocKindOf(*Owner) : DocKind; }

// ---- the place index -----------------------------------------------------------------

// The findings of each place and record as chains through the slots: a
// record cell holds its latest slot, every slot the one recorded before it
// at the same place and record. Places and record cells live in flat
// vectors found through open-addressed tables of their numbers, so a
// finding at a new place or record adds no heap node of its own; the
// upper-cased place keys share one text.
struct TErrorsList::TPlaceIndex {
  static constexpr std::uint32_t kNone = 0xFFFFFFFFu;

  struct TPlace {
    std::size_t Hash = 0;
    std::uint32_t KeyAt = 0, KeyLength = 0;
    std::uint32_t FirstRecord = kNone, LastRecord = kNone;  // its record cells, in order of arrival
  };
  struct TRecord {
    std::size_t Hash = 0;
    std::uint32_t Place = 0;
    std::int32_t RecordNo = 0;
    std::uint32_t LastSlot = kNone;
    std::uint32_t NextOfPlace = kNone;
  };

  // The place key of a question, formed in place, and its hash: merging and
  // recording are asked per finding, and the key is kept only when a new
  // place enters the index. Nothing called while a key is in use forms
  // another.
  std::string key;
  std::size_t keyHash = 0;
  std::uint32_t generation = 0;
  std::string keys;
  std::vector<TPlace> places;
  std::vector<TRecord> records;
  std::vector<std::uint32_t> placeTable, recordTable;  // numbers of places / record cells; kNone empty
  std::vector<std::uint32_t> earlierSlot;              // per slot: the earlier slot of its place and record

  static std::size_t RecordHash(std::uint32_t place, std::int32_t recordNo) {
    std::uint64_t h = (static_cast<std::uint64_t>(place) << 32) ^ static_cast<std::uint32_t>(recordNo);
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }

  std::string_view KeyOf(const TPlace& place) const { return std::string_view(keys).substr(place.KeyAt, place.KeyLength); }

  template <class TItem>
  static void Grow(std::vector<std::uint32_t>& table, const std::vector<TItem>& items) {
    if ((items.size() + 1) * 2 <= table.size()) return;
    std::size_t size = table.empty() ? 64 : table.size() * 2;
    while ((items.size() + 1) * 2 > size) size *= 2;
    table.assign(size, kNone);
    for (std::uint32_t n = 0; n < items.size(); ++n) {
      std::size_t at = items[n].Hash & (size - 1);
      while (table[at] != kNone) at = (at + 1) & (size - 1);
      table[at] = n;
    }
  }

  std::uint32_t FindPlace(std::string_view key, std::size_t hash) const {
    if (placeTable.empty()) return kNone;
    const std::size_t mask = placeTable.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint32_t n = placeTable[at];
      if (n == kNone) return kNone;
      if (places[n].Hash == hash && KeyOf(places[n]) == key) return n;
    }
  }

  std::uint32_t FindRecord(std::uint32_t place, std::int32_t recordNo, std::size_t hash) const {
    if (recordTable.empty()) return kNone;
    const std::size_t mask = recordTable.size() - 1;
    for (std::size_t at = hash & mask;; at = (at + 1) & mask) {
      const std::uint32_t n = recordTable[at];
      if (n == kNone) return kNone;
      if (records[n].Hash == hash && records[n].Place == place && records[n].RecordNo == recordNo) return n;
    }
  }

  // The record cell of the place of the key formed last and the record;
  // nullptr when none. placeFound: the place's number, kNone when it has none.
  TRecord* Find(std::int32_t recordNo, std::uint32_t& placeFound) {
    const std::uint32_t place = placeFound = FindPlace(key, keyHash);
    if (place == kNone) return nullptr;
    const std::uint32_t record = FindRecord(place, recordNo, RecordHash(place, recordNo));
    return record == kNone ? nullptr : &records[record];
  }

  // Whether a key is the file name and field path as given (upper case),
  // joined as a key joins them.
  static bool Spells(std::string_view key, std::string_view fileName, std::string_view fieldPath) {
    return key.size() == fileName.size() + 1 + fieldPath.size() && SameBytes(key.substr(0, fileName.size()), fileName) &&
           key[fileName.size()] == '\x01' && SameBytes(key.substr(fileName.size() + 1), fieldPath);
  }
  bool Spells(std::uint32_t place, std::string_view fileName, std::string_view fieldPath) const {
    return Spells(KeyOf(places[place]), fileName, fieldPath);
  }

  // Appends the slot at the place of the key formed last.
  void Append(std::int32_t recordNo, std::size_t slot) {
    const std::size_t hash = keyHash;
    std::uint32_t place = FindPlace(key, hash);
    if (place == kNone) {
      Grow(placeTable, places);
      place = static_cast<std::uint32_t>(places.size());
      places.push_back({hash, static_cast<std::uint32_t>(keys.size()), static_cast<std::uint32_t>(key.size())});
      keys += key;
      const std::size_t mask = placeTable.size() - 1;
      std::size_t at = hash & mask;
      while (placeTable[at] != kNone) at = (at + 1) & mask;
      placeTable[at] = place;
    }
    AppendAt(place, recordNo, slot);
  }

  // Appends the slot at a place known to the index.
  void AppendAt(std::uint32_t place, std::int32_t recordNo, std::size_t slot) {
    const std::size_t recordHash = RecordHash(place, recordNo);
    std::uint32_t record = FindRecord(place, recordNo, recordHash);
    if (record == kNone) {
      Grow(recordTable, records);
      record = static_cast<std::uint32_t>(records.size());
      records.push_back({recordHash, place, recordNo});
      const std::size_t mask = recordTable.size() - 1;
      std::size_t at = recordHash & mask;
      while (recordTable[at] != kNone) at = (at + 1) & mask;
      recordTable[at] = record;
      TPlace& owner = places[place];
      if (owner.LastRecord == kNone)
        owner.FirstRecord = record;
      else
        records[owner.LastRecord].NextOfPlace = record;
      owner.LastRecord = record;
    }
    // Slots arrive in order: the next one mostly extends the list.
    if (earlierSlot.size() == slot)
      earlierSlot.push_back(records[record].LastSlot);
    else {
      if (earlierSlot.size() < slot) earlierSlot.resize(slot + 1, kNone);
      earlierSlot[slot] = records[record].LastSlot;
    }
    records[record].LastSlot = static_cast<std::uint32_t>(slot);
  }

  // Forms the key of a place, upper-cased file name and field path, with
  // its hash.
  const std::string& UpperPlaceKey(std::string_view fileName, std::string_view fieldPath) {
    // Sized once, the parts copied in.
    key.resize(fileName.size() + 1 + fieldPath.size());
    char* const at = key.data();
    fileName.copy(at, fileName.size());
    at[fileName.size()] = '\x01';
    fieldPath.copy(at + fileName.size() + 1, fieldPath.size());
    AnsiUpperCaseInPlace(key);
    keyHash = static_cast<std::size_t>(KeyHash(key));
    return key;
  }
  // Forms the key of texts already upper-cased (as an entry stores them),
  // unless it is the key formed last: upper-casing an upper-cased text
  // leaves it as it is.
  void UpperPlaceKeyOfEntry(std::string_view fileName, std::string_view fieldPath) {
    if (Spells(key, fileName, fieldPath)) return;
    // A finding at a box that is no field of its table is kept without a
    // field path: its key is the file's part of the key formed last.
    if (fieldPath.empty() && key.size() > fileName.size() && key[fileName.size()] == '\x01' &&
        std::string_view(key).substr(0, fileName.size()) == fileName) {
      key.resize(fileName.size() + 1);
      keyHash = static_cast<std::size_t>(KeyHash(key));
      return;
    }
    UpperPlaceKey(fileName, fieldPath);
  }

  void Clear() {
    ++generation;  // place numbers given out before no longer hold
    keys.clear();
    places.clear();
    records.clear();
    earlierSlot.clear();
    std::fill(placeTable.begin(), placeTable.end(), kNone);
    std::fill(recordTable.begin(), recordTable.end(), kNone);
  }
};

TErrorsList::TErrorsList() : index_(std::make_unique<TPlaceIndex>()) {}
TErrorsList::~TErrorsList() = default;

const std::vector<std::unique_ptr<TDocError>>& TErrorsList::DocErrors() const {
  Compact();
  return slots_;
}

void TErrorsList::Compact() const {
  if (!holes_) return;
  std::erase_if(slots_, [](const std::unique_ptr<TDocError>& e) { return !e; });
  // Slot numbers moved: the index is built anew, in recording order.
  index_->Clear();
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    index_->UpperPlaceKey(slots_[i]->FileName, slots_[i]->FieldPath);
    index_->Append(slots_[i]->RecordNo, i);
  }
  holes_ = false;
}

void TErrorsList::AddHdrError(std::string_view file, std::string_view field, std::string_view message) {
  HdrErrors.push_back({OwnerKind(), std::string(file), std::string(field), std::string(message)});
}

void TErrorsList::AddXmlError(std::string_view message) {
  XmlErrors.push_back({OwnerKind(), std::string(message)});
}

TDocError& TErrorsList::AddDocError(std::string_view fileName, std::string_view fieldPath,
                                    std::int32_t goodsNo, std::string_view boxLabel,
                                    std::int32_t recordNo, std::int32_t code, std::string_view message,
                                    std::uint8_t level, std::string_view fieldValue,
                                    std::string_view requiredValue, std::string_view goodsLabel,
                                    TOrderPtr order, std::string_view ed2Id) {
  // The entry's texts are copied into it once, with no passing copies.
  auto entry = std::make_unique<TDocError>();
  entry->FileName.assign(fileName);
  entry->GoodsNo = goodsNo;
  entry->BoxLabel.assign(boxLabel);
  entry->FieldPath.assign(fieldPath);
  entry->RecordNo = recordNo;
  entry->Code = code;
  entry->Message.assign(message);
  entry->Level = level;
  entry->FieldValue.assign(fieldValue);
  entry->RequiredValue.assign(requiredValue);
  entry->GoodsLabel.assign(goodsLabel);
  entry->Order = std::move(order);
  entry->Ed2Id.assign(ed2Id);
  entry->Reserved = 0;
  return AddDocError(std::move(entry));
}

TDocError& TErrorsList::AddDocError(std::unique_ptr<TDocError> entry) { return AddDocError(std::move(entry), TPlaceAt{}); }

TDocError& TErrorsList::AddDocError(std::unique_ptr<TDocError> entry, const TPlaceAt& at) {
  // The owner's kind code is copied straight from the owner where it holds one.
  if (Owner && Owner->Kind)
    entry->DocKind.assign(Owner->Kind->Code);
  else
    entry->DocKind = OwnerKind();
  TPlaceIndex& index = *index_;
  if (at.Place != TPlaceIndex::kNone && at.Generation == index.generation && at.Place < index.places.size() &&
      index.Spells(at.Place, entry->FileName, entry->FieldPath))
    index.AppendAt(at.Place, entry->RecordNo, slots_.size());
  else {
    // A place merging did not find: its key is mostly the one merging formed.
    index.UpperPlaceKeyOfEntry(entry->FileName, entry->FieldPath);
    index.Append(entry->RecordNo, slots_.size());
  }
  slots_.push_back(std::move(entry));
  ++liveCount_;
  return *slots_.back();
}

void TErrorsList::RemoveSlot(std::size_t slot) {
  if (!slots_[slot]) return;
  slots_[slot].reset();  // frees the entry with its link
  holes_ = true;
  --liveCount_;
}

bool TErrorsList::DedupError(std::string_view fileName, std::string_view fieldPath,
                             std::int32_t recordNo, std::uint8_t level, TPlaceAt* at) {
  // The key holds the upper-cased file name and field path (upper-casing
  // keeps the length), compared below as the entries store them.
  const std::string& key = index_->UpperPlaceKey(fileName, fieldPath);
  const std::string_view upFile = std::string_view(key).substr(0, fileName.size());
  const std::string_view upPath = std::string_view(key).substr(fileName.size() + 1);
  std::uint32_t place = TPlaceIndex::kNone;
  TPlaceIndex::TRecord* record = index_->Find(recordNo, place);
  if (at) *at = {place, index_->generation};
  if (!record) return false;
  // Latest first, as a walk of the whole list from its end meets them;
  // removed slots leave the chain.
  std::uint32_t* link = &record->LastSlot;
  while (*link != TPlaceIndex::kNone) {
    const std::uint32_t slot = *link;
    const std::unique_ptr<TDocError>& earlier = slots_[slot];
    if (!earlier) {
      *link = index_->earlierSlot[slot];
      continue;
    }
    // The index folds case; the place itself is compared as stored.
    if (SameBytes(earlier->FileName, upFile) && SameBytes(earlier->FieldPath, upPath)) {
      if (earlier->Level <= level) return true;
      if (!IsReservedCode(earlier->Code)) {
        RemoveSlot(slot);
        *link = index_->earlierSlot[slot];
        continue;
      }
    }
    link = &index_->earlierSlot[slot];
  }
  return false;
}

bool TErrorsList::WouldDropError(std::string_view fileName, std::string_view fieldPath,
                                 std::int32_t recordNo, std::uint8_t level) {
  const std::string& key = index_->UpperPlaceKey(fileName, fieldPath);
  const std::string_view upFile = std::string_view(key).substr(0, fileName.size());
  const std::string_view upPath = std::string_view(key).substr(fileName.size() + 1);
  std::uint32_t place = TPlaceIndex::kNone;
  const TPlaceIndex::TRecord* record = index_->Find(recordNo, place);
  if (!record) return false;
  for (std::uint32_t slot = record->LastSlot; slot != TPlaceIndex::kNone; slot = index_->earlierSlot[slot]) {
    const std::unique_ptr<TDocError>& earlier = slots_[slot];
    if (earlier && earlier->Level <= level && SameBytes(earlier->FileName, upFile) &&
        SameBytes(earlier->FieldPath, upPath))
      return true;
  }
  return false;
}

bool TErrorsList::FindDocError(std::string_view fileName, std::string_view fieldPath,
                               std::int32_t recordNo, std::int32_t code, bool remove) {
  TPlaceIndex& index = *index_;
  const std::string& key = index.UpperPlaceKey(fileName, fieldPath);
  const std::uint32_t place = index.FindPlace(key, index.keyHash);
  if (place == TPlaceIndex::kNone) return false;
  bool found = false;
  for (std::uint32_t record = index.places[place].FirstRecord; record != TPlaceIndex::kNone;
       record = index.records[record].NextOfPlace) {
    if (recordNo != 0 && index.records[record].RecordNo != recordNo) continue;
    std::uint32_t* link = &index.records[record].LastSlot;
    while (*link != TPlaceIndex::kNone) {
      const std::uint32_t slot = *link;
      const std::unique_ptr<TDocError>& entry = slots_[slot];
      if (entry && entry->Code == code) {
        found = true;
        if (!remove) return true;
        RemoveSlot(slot);
      }
      if (!slots_[slot])
        *link = index.earlierSlot[slot];
      else
        link = &index.earlierSlot[slot];
    }
  }
  return found;
}

void TErrorsList::CopyHdrErrors(std::vector<const THdrError*>& target) const {
  for (const THdrError& e : HdrErrors) target.push_back(&e);
}

void TErrorsList::CopyXmlErrors(std::vector<const TXMLError*>& target) const {
  for (const TXMLError& e : XmlErrors) target.push_back(&e);
}

void TErrorsList::CopySortedDocErrors(std::vector<const TDocError*>& target,
                                      const TSortOptions& options) const {
  for (const std::unique_ptr<TDocError>& e : DocErrors()) target.push_back(e.get());
  SortDocErrors(target, options);
}

void TErrorsList::ClearDocErrors() {
  slots_.clear();
  index_->Clear();
  holes_ = false;
  liveCount_ = 0;
}

// ---- sorting -------------------------------------------------------------------------

long long BoxLabelNumber(std::string_view label) { return StrToIntDef(label, 0); }

namespace {

struct TSortKey {
  int level = 0;
  int goods = 1;             // goods 0 counts as 1
  bool labelNumbered = false;
  long long labelNumber = 0;
  const std::string* label = nullptr;
};

// <0 when a's label sorts before b's, 0 when the labels are equal.
int CompareLabels(const TSortKey& a, const TSortKey& b) {
  if (a.labelNumbered && b.labelNumbered)
    return a.labelNumber < b.labelNumber ? -1 : (a.labelNumber > b.labelNumber ? 1 : 0);
  if (a.labelNumbered != b.labelNumbered) return a.labelNumbered ? -1 : 1;
  return CompareStr(*a.label, *b.label);
}

int CompareGoods(const TSortKey& a, const TSortKey& b) {
  return a.goods < b.goods ? -1 : (a.goods > b.goods ? 1 : 0);
}

bool SortsBefore(const TSortKey& r, const TSortKey& q, const TSortOptions& options) {
  if (options.SortByLevel && r.level != q.level) return r.level < q.level;
  int c = 0;
  if (options.SortId == 1) {
    c = CompareLabels(r, q);
    if (c == 0) c = CompareGoods(r, q);
  } else {
    c = CompareGoods(r, q);
    if (c == 0) c = CompareLabels(r, q);
  }
  if (c != 0) return c < 0;
  return !options.SortByLevel && r.level < q.level;
}

}  // namespace

void SortDocErrors(std::vector<const TDocError*>& list, const TSortOptions& rawOptions) {
  const std::size_t n = list.size();
  if (n < 2) return;
  TSortOptions options = rawOptions;
  if (options.SortId != 1) options.SortId = 0;

  std::vector<TSortKey> keys(n);
  for (std::size_t i = 0; i < n; ++i) {
    const TDocError& e = *list[i];
    keys[i].level = e.Level;
    keys[i].goods = e.GoodsNo == 0 ? 1 : e.GoodsNo;
    keys[i].labelNumber = BoxLabelNumber(e.BoxLabel);
    keys[i].labelNumbered = keys[i].labelNumber != 0;
    keys[i].label = &e.BoxLabel;
  }

  // The order is a ranking of keys: equal entries share a rank.
  std::vector<std::size_t> byKey(n);
  for (std::size_t i = 0; i < n; ++i) byKey[i] = i;
  std::stable_sort(byKey.begin(), byKey.end(), [&](std::size_t a, std::size_t b) {
    return SortsBefore(keys[a], keys[b], options);
  });

  // The exchange procedure (for each position i, every later entry j that
  // sorts before the one now at i is exchanged with it, in the order of j)
  // leaves the ranks in order; only the order of equal entries is its own.
  // Position i takes the first entry of the lowest rank left, so the entries
  // of a rank leave in the order they stand in when every lower rank has
  // gone. Until then, each entry of a lower rank, met in list order, moves
  // the first entry of this rank met so far to the end of those met so far:
  // the exchanges carry it on to the lower entry's place, over the equal
  // ones in between. So the entries of a rank form a ring: each lower entry
  // advances its head by one, each entry of the rank joins just before the
  // head. The ring's last head begins the rank's order. The lower entries
  // between two entries of the rank are counted in a Fenwick tree over list
  // positions; the places the entries joined at are turned into final
  // places backwards, each taking the free place of its number.
  std::vector<std::uint32_t> lowerBefore(n + 1, 0);  // Fenwick tree: entries of lower ranks per position
  const auto countBefore = [&](std::size_t position) {
    std::uint32_t count = 0;
    for (std::size_t k = position; k > 0; k -= k & (~k + 1)) count += lowerBefore[k];
    return count;
  };
  std::vector<const TDocError*> sorted;
  sorted.reserve(n);
  std::vector<std::uint32_t> joinedAt, freeFrom, place;
  std::vector<const TDocError*> ring;
  for (std::size_t first = 0; first < n;) {
    std::size_t last = first + 1;
    while (last < n && !SortsBefore(keys[byKey[last - 1]], keys[byKey[last]], options)) ++last;
    // byKey holds the rank's entries in list order (the sort is stable).
    const std::size_t size = last - first;
    joinedAt.resize(size);
    std::size_t head = 0;
    std::uint32_t lowerSeen = 0;
    for (std::size_t t = 0; t < size; ++t) {
      const std::uint32_t lower = countBefore(byKey[first + t]);
      if (t > 0) head = (head + (lower - lowerSeen)) % t;
      lowerSeen = lower;
      joinedAt[t] = static_cast<std::uint32_t>(head);
      ++head;
    }
    head = (head + (first - lowerSeen)) % size;  // the lower entries after the rank's last
    // Backwards: the entry that joined t-th at place p of t holds the
    // (p+1)-th place left free by the entries that joined after it.
    std::size_t top = 1;
    while (top * 2 <= size) top *= 2;
    freeFrom.assign(size + 1, 0);
    for (std::size_t k = 1; k <= size; ++k) {
      freeFrom[k] += 1;
      if (const std::size_t up = k + (k & (~k + 1)); up <= size) freeFrom[up] += freeFrom[k];
    }
    place.resize(size);
    for (std::size_t t = size; t-- > 0;) {
      std::size_t at = 0;
      std::uint32_t wanted = joinedAt[t] + 1;
      for (std::size_t step = top; step > 0; step /= 2)
        if (at + step <= size && freeFrom[at + step] < wanted) {
          at += step;
          wanted -= freeFrom[at];
        }
      place[t] = static_cast<std::uint32_t>(at);  // the free place at index at
      for (std::size_t k = at + 1; k <= size; k += k & (~k + 1)) --freeFrom[k];
    }
    ring.resize(size);
    for (std::size_t t = 0; t < size; ++t) ring[place[t]] = list[byKey[first + t]];
    for (std::size_t k = 0; k < size; ++k) sorted.push_back(ring[(head + k) % size]);
    for (std::size_t t = first; t < last; ++t)
      for (std::size_t k = byKey[t] + 1; k <= n; k += k & (~k + 1)) ++lowerBefore[k];
    first = last;
  }
  list = std::move(sorted);
}

}  // namespace ferian
