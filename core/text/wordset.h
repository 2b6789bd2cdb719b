// Many single words (a catalogue's codes) tested against several lists, as
// TWordList::HasMatch tests one word: the words are split and hashed once; a
// list then marks the words equal to its own words, and only its masks are
// tried word by word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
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
  TCharSet delims_;
  const std::vector<std::string>& words_;
  // The words that are one plain word (no mask or range character) once
  // split, upper-cased and trimmed: that word and its position; an open
  // table of the first of each such word (its number + 1, 0 when free; a
  // power of two long), and the next of the same word.
  std::vector<std::string> plain_;
  std::vector<std::size_t> plainAt_;
  std::vector<std::uint32_t> firstOf_;
  std::vector<std::size_t> nextSame_;  // npos after the last
  // The first plain word equal to the text, or npos.
  std::size_t FirstOf(std::string_view text) const;
  std::vector<std::size_t> others_;    // the words that ask the list one by one
};

}  // namespace ferian
