#pragma once
// A flat hashed table of entry numbers, for the indexes a check or a settings
// file builds once and then asks many times. The entries themselves stay in
// the owner's own array, in the owner's order; the table keeps only each
// one's number with the low half of its hash, in a power-of-two run of places
// probed one after the other from the hash and kept at most half full. The
// owner gives a key's hash and tells whether an entry holds the key; a probe
// that meets an entry of another hash does not ask (nor read the entry).
// Growing places the entries again from the hash halves kept, without asking
// the owner for any hash.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace ferian {

class TFlatTable {
 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;

  // Room for entries entries at least, so that placing that many grows
  // nothing.
  void Reserve(std::size_t entries) {
    std::size_t size = kMinPlaces;
    while (size < 2 * entries) size <<= 1;
    if (size > places_.size()) Grow(size);
  }
  // Empty, with room for entries entries.
  void Reset(std::size_t entries) {
    places_.clear();
    count_ = 0;
    Reserve(entries);
  }
  // The entries placed.
  std::size_t Size() const { return count_; }

  // The entry that holds the key of the hash (same(entry) true), or kNone.
  template <class TSame>
  std::uint32_t Find(std::uint64_t hash, TSame&& same) const {
    if (places_.empty()) return kNone;
    const std::uint64_t tag = Tag(hash);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const std::uint64_t place = places_[i];
      if (place == 0) return kNone;
      if ((place & kTagBits) != tag) continue;
      const auto entry = static_cast<std::uint32_t>(place) - 1;
      if (same(entry)) return entry;
    }
  }

  // The entry that holds the key of the hash (added false); when none does,
  // newEntry is placed for it and given back (added true).
  template <class TSame>
  std::uint32_t Insert(std::uint64_t hash, std::uint32_t newEntry, TSame&& same, bool& added) {
    if (2 * (count_ + 1) > places_.size()) Reserve(count_ + 1);
    const std::uint64_t tag = Tag(hash);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const std::uint64_t place = places_[i];
      if (place == 0) {
        places_[i] = tag | (static_cast<std::uint64_t>(newEntry) + 1);
        ++count_;
        added = true;
        return newEntry;
      }
      if ((place & kTagBits) != tag) continue;
      const auto entry = static_cast<std::uint32_t>(place) - 1;
      if (same(entry)) {
        added = false;
        return entry;
      }
    }
  }

 private:
  static constexpr std::size_t kMinPlaces = 16;
  static constexpr std::uint64_t kTagBits = 0xFFFFFFFF00000000ull;
  // A place: the hash's low half above the entry number + 1 (0: free). The
  // low half is all a place is found by (no table holds 2^32 places).
  static std::uint64_t Tag(std::uint64_t hash) { return hash << 32; }

  void Grow(std::size_t size) {
    std::vector<std::uint64_t> old(size, 0);
    old.swap(places_);
    mask_ = size - 1;
    for (const std::uint64_t place : old) {
      if (place == 0) continue;
      std::size_t i = (place >> 32) & mask_;
      while (places_[i] != 0) i = (i + 1) & mask_;
      places_[i] = place;
    }
  }

  std::vector<std::uint64_t> places_;
  std::size_t mask_ = 0;
  std::size_t count_ = 0;
};

}  // namespace ferian
