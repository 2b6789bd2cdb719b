#include "core/text/listmatch.h"

#include <string>
#include <vector>

#include "core/text/text.h"

namespace ferian {

namespace {

// The words of an upper-cased list, each trimmed (trailing delimiters are not
// part of a word here, which is what stripping them leaves). The views point
// into the list.
std::vector<std::string_view> Words(std::string_view list, const TCharSet& delims) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && delims.Has(list[i])) ++i;
    if (i >= list.size()) break;
    std::size_t start = i;
    while (i < list.size() && !delims.Has(list[i])) ++i;
    std::size_t end = i;
    while (start < end && static_cast<unsigned char>(list[start]) <= 32) ++start;
    while (end > start && static_cast<unsigned char>(list[end - 1]) <= 32) --end;
    words.push_back(list.substr(start, end - start));
  }
  return words;
}

bool HasRangeChars(std::string_view word) {
  return word.find_first_of("[]-") != std::string_view::npos;
}

bool HasMaskChars(std::string_view word) { return word.find_first_of("*?") != std::string_view::npos; }

bool WordsMatch(std::string_view a, std::string_view b, TMatchMasks masks) {
  if (a == b) return true;
  if (masks == TMatchMasks::Exact || HasRangeChars(a) || HasRangeChars(b)) return false;
  // Without a wildcard on either side a mask matches only its equal.
  if (!HasMaskChars(a) && !HasMaskChars(b)) return false;
  return MatchesMask(a, b) || MatchesMask(b, a);
}

}  // namespace

bool MatchesMask(std::string_view text, std::string_view mask) {
  // Iterative matcher with backtracking to the last '*'.
  std::size_t t = 0, m = 0, starM = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (m < mask.size() && mask[m] == '*') {  // a '*' of the mask is a wildcard even where the text holds one
      starM = m++;
      starT = t;
    } else if (m < mask.size() && (mask[m] == '?' || mask[m] == text[t])) {
      ++t;
      ++m;
    } else if (starM != std::string_view::npos) {
      m = starM + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

TWordList::TWordList(std::string_view list, const TCharSet& delims) : delims_(delims) {
  const std::string upper = AnsiUpperCase(list);
  for (std::string_view word : Words(upper, delims)) words_.emplace_back(word);
  for (std::size_t i = 0; i < words_.size(); ++i) {
    exact_.insert(words_[i]);
    if (HasRangeChars(words_[i])) continue;
    noRangeWords_.push_back(i);
    if (HasMaskChars(words_[i])) maskWords_.push_back(i);
  }
}

bool TWordList::HasMatch(std::string_view word, TMatchMasks masks) const {
  // With one match enough, which list is walked does not change the answer.
  // The same answers as WordsMatch against every word: equal words match;
  // otherwise a word with range characters matches nothing, and two words
  // match only when one of them is a mask that takes the other.
  const std::string upper = AnsiUpperCase(word);
  const std::vector<std::string_view> own = Words(upper, delims_);
  if (own.empty() || words_.empty()) return false;
  for (std::string_view item : own) {
    if (exact_.count(std::string(item)) != 0) return true;
    if (masks == TMatchMasks::Exact || HasRangeChars(item)) continue;
    const std::vector<std::size_t>& candidates = HasMaskChars(item) ? noRangeWords_ : maskWords_;
    for (std::size_t index : candidates) {
      const std::string& other = words_[index];
      if (MatchesMask(item, other) || MatchesMask(other, item)) return true;
    }
  }
  return false;
}

bool ListMatch(std::string_view first, std::string_view second, const TCharSet& delims, TMatchItems items,
               TMatchMasks masks) {
  const std::string upperFirst = AnsiUpperCase(first);
  const std::string upperSecond = AnsiUpperCase(second);
  const std::vector<std::string_view> a = Words(upperFirst, delims);
  const std::vector<std::string_view> b = Words(upperSecond, delims);
  if (a.empty() || b.empty()) return false;
  const bool firstOuter = a.size() <= b.size();
  const auto& outer = firstOuter ? a : b;
  const auto& inner = firstOuter ? b : a;
  for (const auto& word : outer) {
    bool matched = false;
    for (const auto& other : inner)
      if (WordsMatch(word, other, masks)) {
        matched = true;
        break;
      }
    if (items == TMatchItems::All && !matched) return false;
    if (items == TMatchItems::Any && matched) return true;
  }
  return items == TMatchItems::All;
}

}  // namespace ferian
