#include "checks/transit_value/transit/firstindex.h"

#include <functional>

namespace ferian {

std::uint64_t TFirstRecordIndex::Hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

void TFirstRecordIndex::Reserve(std::size_t texts) {
  entries_.reserve(texts);
  Grow(texts);
}

void TFirstRecordIndex::Grow(std::size_t texts) {
  std::size_t size = 16;
  while (size < texts * 2) size <<= 1;
  if (size <= places_.size()) return;
  places_.assign(size, 0);
  mask_ = size - 1;
  for (std::size_t entry = 0; entry < entries_.size(); ++entry) {
    std::size_t i = entries_[entry].Hash & mask_;
    while (places_[i] != 0) i = (i + 1) & mask_;
    places_[i] = Place(entries_[entry].Hash, static_cast<std::uint32_t>(entry));
  }
}

std::uint32_t TFirstRecordIndex::Note(std::string_view text, std::uint64_t hash, int recNo, bool& added) {
  if (2 * (entries_.size() + 1) > places_.size()) Grow(2 * (entries_.size() + 1));
  const std::uint64_t upper = hash & 0xFFFFFFFF00000000ull;
  for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
    const std::uint64_t place = places_[i];
    if (place == 0) {
      const auto entry = static_cast<std::uint32_t>(entries_.size());
      entries_.push_back({hash, arena_.size(), static_cast<std::uint32_t>(text.size()), recNo});
      arena_.append(text);
      places_[i] = Place(hash, entry);
      added = true;
      return entry;
    }
    if ((place & 0xFFFFFFFF00000000ull) != upper) continue;
    const auto entry = static_cast<std::uint32_t>((place & 0xFFFFFFFFull) - 1);
    if (entries_[entry].Hash == hash && Text(entry) == text) {
      added = false;
      return entry;
    }
  }
}

std::uint32_t TFirstRecordIndex::Find(std::string_view text, std::uint64_t hash) const {
  if (places_.empty()) return kNone;
  const std::uint64_t upper = hash & 0xFFFFFFFF00000000ull;
  for (std::size_t i = hash & mask_;; i = (i + 1) & mask_) {
    const std::uint64_t place = places_[i];
    if (place == 0) return kNone;
    if ((place & 0xFFFFFFFF00000000ull) != upper) continue;
    const auto entry = static_cast<std::uint32_t>((place & 0xFFFFFFFFull) - 1);
    if (entries_[entry].Hash == hash && Text(entry) == text) return entry;
  }
}

}  // namespace ferian
