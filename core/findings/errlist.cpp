#include "core/findings/errlist.h"

#include <algorithm>

#include "core/findings/checkdoc.h"
#include "core/text/text.h"

namespace ferian {

// ---- TErrorsList -------------------------------------------------------------------

std::string TErrorsList::OwnerKind() const { return Owner ? GetCheckedDocKindOf(*Owner) : DocKind; }

namespace {

// The place key of a question, formed in place: merging and recording are
// asked per finding, and the key is kept only when a new place enters the
// index. Nothing called while a key is in use forms another.
std::string& KeyBuffer() {
  thread_local std::string key;
  return key;
}

const std::string& UpperPlaceKey(std::string_view fileName, std::string_view fieldPath) {
  std::string& key = KeyBuffer();
  key.assign(fileName);
  key += '\x01';
  key += fieldPath;
  AnsiUpperCaseInPlace(key);
  return key;
}

}  // namespace

std::string TErrorsList::PlaceKey(std::string_view fileName, std::string_view fieldPath) {
  return UpperPlaceKey(fileName, fieldPath);
}

const std::vector<std::unique_ptr<TDocError>>& TErrorsList::DocErrors() const {
  Compact();
  return slots_;
}

void TErrorsList::Compact() const {
  if (!holes_) return;
  std::erase_if(slots_, [](const std::unique_ptr<TDocError>& e) { return !e; });
  // Slot numbers moved: the index is built anew, in recording order.
  places_.clear();
  for (std::size_t i = 0; i < slots_.size(); ++i)
    places_[PlaceKey(slots_[i]->FileName, slots_[i]->FieldPath)][slots_[i]->RecordNo].push_back(i);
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
  auto entry = std::make_unique<TDocError>();
  entry->DocKind = OwnerKind();
  entry->FileName = std::string(fileName);
  entry->GoodsNo = goodsNo;
  entry->BoxLabel = std::string(boxLabel);
  entry->FieldPath = std::string(fieldPath);
  entry->RecordNo = recordNo;
  entry->Code = code;
  entry->Message = std::string(message);
  entry->Level = level;
  entry->FieldValue = std::string(fieldValue);
  entry->RequiredValue = std::string(requiredValue);
  entry->GoodsLabel = std::string(goodsLabel);
  entry->Order = std::move(order);
  entry->Ed2Id = std::string(ed2Id);
  entry->Reserved = 0;
  const std::string& key = UpperPlaceKey(fileName, fieldPath);
  auto bucket = places_.find(key);
  if (bucket == places_.end()) bucket = places_.try_emplace(key).first;
  bucket->second[recordNo].push_back(slots_.size());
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
                             std::int32_t recordNo, std::uint8_t level) {
  // The key holds the upper-cased file name and field path (upper-casing
  // keeps the length), compared below as the entries store them.
  const std::string& key = UpperPlaceKey(fileName, fieldPath);
  const std::string_view upFile = std::string_view(key).substr(0, fileName.size());
  const std::string_view upPath = std::string_view(key).substr(fileName.size() + 1);
  const auto bucket = places_.find(key);
  if (bucket == places_.end()) return false;
  const auto record = bucket->second.find(recordNo);
  if (record == bucket->second.end()) return false;
  std::vector<std::size_t>& slots = record->second;
  bool drop = false;
  // Latest first, as a walk of the whole list from its end meets them.
  for (std::size_t k = slots.size(); k-- > 0;) {
    const std::unique_ptr<TDocError>& earlier = slots_[slots[k]];
    if (!earlier) continue;
    // The index folds case; the place itself is compared as stored.
    if (earlier->FileName != upFile || earlier->FieldPath != upPath) continue;
    if (earlier->Level <= level) {
      drop = true;
      break;
    }
    if (!IsReservedCode(earlier->Code)) RemoveSlot(slots[k]);
  }
  std::erase_if(slots, [this](std::size_t s) { return !slots_[s]; });
  return drop;
}

bool TErrorsList::FindDocError(std::string_view fileName, std::string_view fieldPath,
                               std::int32_t recordNo, std::int32_t code, bool remove) {
  const auto bucket = places_.find(PlaceKey(fileName, fieldPath));
  if (bucket == places_.end()) return false;
  bool found = false;
  for (auto& [record, slots] : bucket->second) {
    if (recordNo != 0 && record != recordNo) continue;
    for (std::size_t k = slots.size(); k-- > 0;) {
      const std::unique_ptr<TDocError>& entry = slots_[slots[k]];
      if (!entry || entry->Code != code) continue;
      found = true;
      if (!remove) return true;
      RemoveSlot(slots[k]);
    }
    if (remove) std::erase_if(slots, [this](std::size_t s) { return !slots_[s]; });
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
  places_.clear();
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

  // The order is a ranking of keys: equal entries share a rank. The exchange
  // procedure then runs on integer ranks.
  std::vector<std::size_t> byKey(n);
  for (std::size_t i = 0; i < n; ++i) byKey[i] = i;
  std::stable_sort(byKey.begin(), byKey.end(), [&](std::size_t a, std::size_t b) {
    return SortsBefore(keys[a], keys[b], options);
  });
  std::vector<std::size_t> rank(n);
  std::size_t current = 0;
  for (std::size_t k = 0; k < n; ++k) {
    if (k > 0 && SortsBefore(keys[byKey[k - 1]], keys[byKey[k]], options)) ++current;
    rank[byKey[k]] = current;
  }

  // The exchange procedure: for each position i, every later entry j of a
  // lower rank than the one now at i is exchanged with it, in the order of j.
  // The entries exchanged are the successive lower ranks met after i, so
  // each next one is found in a tree of the ranks' minimum over position
  // ranges instead of by comparing every later entry. Entries left at
  // positions i.. per rank: when the entry at i already has the lowest rank
  // left, nothing would be exchanged.
  std::size_t leaves = 1;
  while (leaves < n) leaves *= 2;
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<std::size_t> lowestOf(2 * leaves, kNone);
  const auto put = [&](std::size_t at) {
    std::size_t node = leaves + at;
    lowestOf[node] = rank[at];
    for (node /= 2; node >= 1; node /= 2) lowestOf[node] = std::min(lowestOf[2 * node], lowestOf[2 * node + 1]);
  };
  for (std::size_t i = 0; i < n; ++i) lowestOf[leaves + i] = rank[i];
  for (std::size_t node = leaves - 1; node >= 1; --node)
    lowestOf[node] = std::min(lowestOf[2 * node], lowestOf[2 * node + 1]);
  // The first position after `after` holding a rank below `below`; n when none.
  const auto firstBelow = [&](std::size_t after, std::size_t below) {
    std::size_t node = leaves + after;
    // Up while the way on to the right holds nothing below.
    while (true) {
      if (node % 2 == 0 && lowestOf[node + 1] < below) {
        node += 1;
        break;
      }
      node /= 2;
      if (node <= 1) return n;
    }
    // Down to the leftmost leaf below.
    while (node < leaves) node = lowestOf[2 * node] < below ? 2 * node : 2 * node + 1;
    return node - leaves;
  };
  std::vector<std::size_t> left(current + 1, 0);
  for (std::size_t r : rank) ++left[r];
  std::size_t lowest = 0;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    while (left[lowest] == 0) ++lowest;
    for (std::size_t j = i; rank[i] != lowest;) {
      j = firstBelow(j, rank[i]);
      if (j >= n) break;
      std::swap(rank[i], rank[j]);
      std::swap(list[i], list[j]);
      put(j);
    }
    put(i);
    --left[rank[i]];
  }
}

}  // namespace ferian
