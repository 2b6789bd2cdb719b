// ListMatch: the one value-in-list test of the whole system. A delimited list
// is tested against a delimited list, the shorter one walked, each item
// trimmed and upper-cased, equal or matching as a wildcard mask in either
// direction ("*" any run, "?" one character).
#pragma once

#include <bitset>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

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
// tests many single words against the same list: HasMatch(word) answers as
// ListMatch(word, list, delims, Any, masks) does.
class TWordList {
 public:
  TWordList() = default;
  TWordList(std::string_view list, const TCharSet& delims);
  bool HasMatch(std::string_view word, TMatchMasks masks = TMatchMasks::Allowed) const;
  bool Empty() const { return words_.empty(); }
  const std::vector<std::string>& Items() const { return words_; }

 private:
  TCharSet delims_;
  std::vector<std::string> words_;
  // Asked once per box and goods item: the words are hashed for the equal
  // ones, and only the words that can match a mask are walked.
  struct TWordHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_set<std::string, TWordHash, std::equal_to<>> exact_;
  std::vector<std::size_t> maskWords_;     // with "*" or "?", without range characters
  std::vector<std::size_t> noRangeWords_;  // every word without range characters
};

// The whole-word wildcard test: "*" any run of characters, "?" one character.
bool MatchesMask(std::string_view text, std::string_view mask);

}  // namespace ferian
