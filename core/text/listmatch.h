// ListMatch: the one value-in-list test of the whole system. A delimited list
// is tested against a delimited list, the shorter one walked, each item
// trimmed and upper-cased, equal or matching as a wildcard mask in either
// direction ("*" any run, "?" one character).
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/text/flattable.h"

namespace ferian {

// A set of delimiter characters (256 bits).
class TCharSet {
 public:
  constexpr TCharSet() = default;
  TCharSet(std::string_view chars) {  // NOLINT: a set is naturally written as its characters
    for (char c : chars) bits_.set(static_cast<unsigned char>(c));
  }
  bool Has(char c) const { return bits_.test(static_cast<unsigned char>(c)); }
  void Add(char c) { bits_.set(static_cast<unsigned char>(c)); }

 private:
  std::bitset<256> bits_;
};

// The delimiter set nearly every caller passes: blank, comma and semicolon.
inline const TCharSet& BlankCommaSemicolon() {
  static const TCharSet set(" ,;");
  return set;
}

// Every walked item must match (All), or one match is enough (Any).
enum class TMatchItems { Any, All };
// Masks allowed, or equality only.
enum class TMatchMasks { Allowed, Exact };

bool ListMatch(std::string_view first, std::string_view second, const TCharSet& delims,
               TMatchItems items = TMatchItems::Any, TMatchMasks masks = TMatchMasks::Allowed);

// A list split once into its words (trimmed, upper-cased), for a caller that
// tests many values against the same list: HasMatch(value) answers as
// ListMatch(value, list, delims, Any, masks) does. The words are sorted once
// by what the comparison asks of them: every word is hashed (or, in a short
// list, compared) for the equal ones; a word "text*" whose text holds no
// wildcard takes every word that begins with the text; the other words with
// a wildcard are tried as masks; a word with a range character matches only
// its equal (a value with a wildcard tries every other word). A one-word
// value is then a probe, a probe per length of the prefix words (a walk of
// them when they are few) and the masks.
struct TListWord;

class TWordList {
 public:
  TWordList() = default;
  TWordList(std::string_view list, const TCharSet& delims);
  // Several items, each split as a list: the words of all of them, each
  // knowing its item (a catalogue's codes asked by several code lists).
  TWordList(const std::vector<std::string>& items, const TCharSet& delims);
  bool HasMatch(std::string_view value, TMatchMasks masks = TMatchMasks::Allowed) const;
  // Per item (the one list counts as one item): whether the item's words
  // meet the list's, i.e. TWordList(list, delims).HasMatch(item, masks).
  std::vector<bool> MatchingItems(std::string_view list, TMatchMasks masks = TMatchMasks::Allowed) const;
  bool Empty() const { return words_.empty(); }
  const std::vector<std::string>& Items() const { return words_; }

 private:
  // The words of one item, split in the buffers given.
  void AddWords(std::string_view text, std::uint32_t item, std::string& upper, std::vector<TListWord>& words);
  void AddMask(std::uint32_t word);  // a word with a wildcard, without range characters
  void Index();
  // One word of a value (upper-cased and trimmed) against the list.
  bool WordHasMatch(std::string_view word, bool range, bool mask, TMatchMasks masks) const;
  // The first word equal to the text, or kNone; the next of the same word.
  std::uint32_t FirstEqual(std::string_view text) const;

  static constexpr std::uint32_t kNone = TFlatTable<>::kNone;
  TCharSet delims_;
  std::vector<std::string> words_;
  // The item each word came from, kept only once an item is not one word.
  bool wordIsItem_ = true;
  std::vector<std::uint32_t> itemOf_;
  std::uint32_t ItemOf(std::uint32_t word) const { return wordIsItem_ ? word : itemOf_[word]; }
  std::size_t items_ = 1;
  // Equal words: a table of the first of each word, left empty in a short
  // list, which is walked; and the next of the same word.
  TFlatTable<> firstOf_;
  std::vector<std::uint32_t> nextSame_;
  std::vector<std::uint32_t> prefixWords_;   // "text*", the text without wildcards or range characters
  // Beyond a few prefix words: the lengths of their texts (ascending, each
  // once) and a table of the first prefix word of each text, so that a word
  // probes its own beginning of each length.
  bool PrefixHasMatch(std::string_view word) const;
  std::vector<std::uint32_t> prefixLengths_;
  TFlatTable<> prefixOf_;
  std::vector<std::uint32_t> maskWords_;     // the other words with "*" or "?", without range characters
};

// The whole-word wildcard test: "*" any run of characters, "?" one character.
bool MatchesMask(std::string_view text, std::string_view mask);

}  // namespace ferian
