/*
 * Finds a text by hash first and by comparison second, so texts that share a hash keep separate
 * entries.
 */
#include "checks/transit_value/transit/firstindex.h"

#include <functional>

namespace ferian {

std::uint64_t TFirstRecordIndex::Hash(std::string_view text) { return std::hash<std::string_view>{}(text); }

void TFirstRecordIndex::Reserve(std::size_t texts) {
  entries_.reserve(texts);
  table_.Reserve(texts);
}

std::uint32_t TFirstRecordIndex::Note(std::string_view text, std::uint64_t hash, int recNo, bool& added) {
  // The next free index is offered as the number, so an added entry must be pushed at once.
  const std::uint32_t entry = table_.Insert(
      hash, static_cast<std::uint32_t>(entries_.size()),
      [&](std::uint32_t known) { return Holds(known, text, hash); }, added);
  if (added) {
    // The offset is the arena's size before the append below.
    entries_.push_back({hash, arena_.size(), static_cast<std::uint32_t>(text.size()), recNo});
    arena_.append(text);
  }
  return entry;
}

std::uint32_t TFirstRecordIndex::Find(std::string_view text, std::uint64_t hash) const {
  return table_.Find(hash, [&](std::uint32_t known) { return Holds(known, text, hash); });
}

}  // namespace ferian
