// Texts to the first record that gave each, for the indexes of the transport
// table that a transit declaration's check builds once: the texts in one
// arena, their entries in one array and their numbers in a flat table probed
// from the text's hash. Noting a record costs one hash and, as a rule, one
// probe; no text has a heap block of its own, so an index of a hundred
// thousand texts is three blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/flattable.h"

namespace ferian {

class TFirstRecordIndex {
 public:
  static constexpr std::uint32_t kNone = TFlatTable<>::kNone;

  // The hash a text is placed by (give the same to Note and Find).
  static std::uint64_t Hash(std::string_view text);

  // Room for texts entries, so that noting them places no entry twice (the
  // arena grows as texts come).
  void Reserve(std::size_t texts);
  // The entry of text; a new one, first given by recNo, when the index has
  // none (added then true).
  std::uint32_t Note(std::string_view text, std::uint64_t hash, int recNo, bool& added);
  // The entry of text; kNone when it was never noted.
  std::uint32_t Find(std::string_view text, std::uint64_t hash) const;

  std::string_view Text(std::uint32_t entry) const {
    const TEntry& e = entries_[entry];
    return {arena_.data() + e.Offset, e.Length};
  }
  int FirstRecord(std::uint32_t entry) const { return entries_[entry].RecNo; }
  std::uint64_t HashOf(std::uint32_t entry) const { return entries_[entry].Hash; }
  std::size_t Size() const { return entries_.size(); }

 private:
  struct TEntry {
    std::uint64_t Hash;
    std::size_t Offset;  // in arena_
    std::uint32_t Length;
    int RecNo;
  };
  bool Holds(std::uint32_t entry, std::string_view text, std::uint64_t hash) const {
    return entries_[entry].Hash == hash && Text(entry) == text;
  }

  std::string arena_;
  std::vector<TEntry> entries_;
  TFlatTable<> table_;  // hash halves kept: a probe rarely reads another entry
};

}  // namespace ferian
