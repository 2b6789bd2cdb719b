#pragma once
// A flat hashed table of entry numbers, for the indexes a check or a settings
// file builds once and then asks many times. The entries themselves stay in
// the owner's own array, in the owner's order; the table keeps only each
// one's number, in a power-of-two run of places probed one after the other
// from the hash and kept at most half full. The owner gives a key's hash and
// tells whether an entry holds the key (same(entry)).
//
// A place is one of two sizes (TPlace):
// - std::uint64_t keeps the low half of the entry's hash above its number: a
//   probe that meets an entry of another hash neither asks nor reads the
//   entry, and growing places the entries again from those halves alone;
// - std::uint32_t keeps the number alone, in half the memory (a table zeroed
//   afresh for every check costs less); the owner tells whether an entry
//   holds the key for every entry a probe meets, and gives an entry's hash
//   (hashOf(entry)) when the table grows.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace ferian {

template <class TPlace = std::uint64_t>
class TFlatTable {
  static_assert(std::is_same_v<TPlace, std::uint64_t> || std::is_same_v<TPlace, std::uint32_t>);
  static constexpr bool kTagged = sizeof(TPlace) == 8;

 public:
  static constexpr std::uint32_t kNone = UINT32_MAX;
  // The hash of an entry, asked for when a table of number-only places grows.
  struct TNoHashOf {
    std::uint64_t operator()(std::uint32_t) const { return 0; }
  };

  // Room for entries entries at least, so that placing that many grows
  // nothing.
  template <class THashOf = TNoHashOf>
  void Reserve(std::size_t entries, THashOf&& hashOf = {}) {
    const std::size_t size = Places(entries);
    if (size > places_.size()) Grow(size, hashOf);
  }
  // Empty, with room for entries entries (the places kept are reused).
  void Reset(std::size_t entries) {
    const std::size_t size = Places(entries);
    places_.assign(size, 0);
    mask_ = size - 1;
    limit_ = size / 2;
    count_ = 0;
  }
  // The entries placed.
  std::size_t Size() const { return count_; }

  // The entry that holds the key of the hash (same(entry) true), or kNone.
  template <class TSame>
  std::uint32_t Find(std::uint64_t hash, TSame&& same) const {
    if (places_.empty()) return kNone;
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const TPlace place = places_[i];
      if (place == 0) return kNone;
      if (!SameTag(place, hash)) continue;
      const std::uint32_t entry = Entry(place);
      if (same(entry)) return entry;
    }
  }

  // The entry that holds the key of the hash (added false); when none does,
  // newEntry is placed for it and given back (added true). A table of
  // number-only places needs hashOf to grow.
  template <class TSame, class THashOf = TNoHashOf>
  std::uint32_t Insert(std::uint64_t hash, std::uint32_t newEntry, TSame&& same, bool& added,
                       THashOf&& hashOf = {}) {
    static_assert(kTagged || !std::is_same_v<std::decay_t<THashOf>, TNoHashOf>,
                  "a table of number-only places grows by the hashes of its entries");
    if (count_ >= limit_) Reserve(count_ + 1, hashOf);
    for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
      const TPlace place = places_[i];
      if (place == 0) {
        places_[i] = Place(hash, newEntry);
        ++count_;
        added = true;
        return newEntry;
      }
      if (!SameTag(place, hash)) continue;
      const std::uint32_t entry = Entry(place);
      if (same(entry)) {
        added = false;
        return entry;
      }
    }
  }

 private:
  static constexpr std::size_t kMinPlaces = 8;

  // A place: the entry number + 1 (0: free), above it the hash's low half
  // when tagged; the low half is all a place is found by (no table holds
  // 2^32 places).
  static TPlace Place(std::uint64_t hash, std::uint32_t entry) {
    if constexpr (kTagged)
      return (hash << 32) | (static_cast<std::uint64_t>(entry) + 1);
    else
      return entry + 1;
  }
  static std::uint32_t Entry(TPlace place) { return static_cast<std::uint32_t>(place) - 1; }
  static bool SameTag(TPlace place, std::uint64_t hash) {
    if constexpr (kTagged)
      return (place >> 32) == (hash & 0xFFFFFFFFull);
    else
      return true;
  }
  // The places for entries entries: at least twice as many, a power of two.
  static std::size_t Places(std::size_t entries) {
    std::size_t size = kMinPlaces;
    while (size < 2 * entries) size <<= 1;
    return size;
  }

  // Out of the probing loops: growing is rare, and an Insert kept small is
  // inlined where it is called.
  template <class THashOf>
  [[gnu::noinline]] void Grow(std::size_t size, THashOf& hashOf) {
    if constexpr (!kTagged && std::is_same_v<std::decay_t<THashOf>, TNoHashOf>) assert(count_ == 0);
    std::vector<TPlace> old(size, 0);
    old.swap(places_);
    mask_ = size - 1;
    limit_ = size / 2;
    for (const TPlace place : old) {
      if (place == 0) continue;
      std::uint64_t hash;
      if constexpr (kTagged)
        hash = place >> 32;
      else
        hash = hashOf(Entry(place));
      std::size_t i = hash & mask_;
      while (places_[i] != 0) i = (i + 1) & mask_;
      places_[i] = place;
    }
  }

  std::vector<TPlace> places_;
  std::size_t mask_ = 0;
  std::size_t limit_ = 0;  // the entries placed before the table grows: half its places
  std::size_t count_ = 0;
};

}  // namespace ferian
