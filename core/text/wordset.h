// Many single words (a catalogue's codes) tested against several lists, as
// TWordList::HasMatch tests one word: the words are split and hashed once; a
// list then marks the words equal to its own words, and only its masks are
// tried word by word.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text/listmatch.h"

namespace ferian {

class TWordSet {
 public:
  // The words are kept by reference: they outlive the set.
  TWordSet(const std::vector<std::string>& words, const TCharSet& delims);
  TWordSet(const TWordSet&) = delete;
  TWordSet& operator=(const TWordSet&) = delete;
  // Per word: TWordList(list, delims).HasMatch(word, masks).
  std::vector<bool> Matches(std::string_view list, TMatchMasks masks = TMatchMasks::Allowed) const;

 private:
  struct THash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  TCharSet delims_;
  const std::vector<std::string>& words_;
  // The words that are one plain word (no mask or range character) once
  // split, upper-cased and trimmed: that word and its position, the first
  // of each such word, and the next of the same word.
  std::vector<std::string> plain_;
  std::vector<std::size_t> plainAt_;
  std::unordered_map<std::string_view, std::size_t, THash, std::equal_to<>> firstOf_;
  std::vector<std::size_t> nextSame_;  // npos after the last
  std::vector<std::size_t> others_;    // the words that ask the list one by one
};

}  // namespace ferian
