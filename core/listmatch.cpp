/*
 * Compares two delimited lists word by word, ignoring case. ListMatch upper-cases and splits both
 * lists, then looks up each word of the shorter one in the longer until the All or Any answer is
 * settled. Unless exact comparison is asked for, a word may also match through the wildcards ? and
 * *.
 */
#include "core/listmatch.h"

#include <string>
#include <vector>

#include "core/text.h"

namespace ferian {

namespace {

// The words of an upper-cased list, each trimmed (trailing delimiters are not
// part of a word here, which is what stripping them leaves).
std::vector<std::string> Words(std::string_view list, const TCharSet& delims) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && delims.Has(list[i])) ++i;
    if (i >= list.size()) break;
    const std::size_t start = i;
    while (i < list.size() && !delims.Has(list[i])) ++i;
    words.push_back(Trim(list.substr(start, i - start)));
  }
  return words;
}

// One such character is enough to keep a word out of mask matching, so "10-*" matches only an
// identical word.
bool HasRangeChars(std::string_view word) {
  return word.find_first_of("[]-") != std::string_view::npos;
}

bool WordsMatch(const std::string& a, const std::string& b, TMatchMasks masks) {
  if (a == b) return true;
  if (masks == TMatchMasks::Exact || HasRangeChars(a) || HasRangeChars(b)) return false;
  // Either list may carry the mask, so both directions are tried.
  return MatchesMask(a, b) || MatchesMask(b, a);
}

}  // namespace

bool MatchesMask(std::string_view text, std::string_view mask) {
  // Iterative matcher with backtracking to the last '*'.
  std::size_t t = 0, m = 0, starM = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (m < mask.size() && (mask[m] == '?' || mask[m] == text[t])) {
      ++t;
      ++m;
    } else if (m < mask.size() && mask[m] == '*') {
      starM = m++;
      starT = t;
    } else if (starM != std::string_view::npos) {
      // The last star takes one more character and the rest of the mask is retried: for "AAB"
      // against "*AB", the star first takes nothing, then "A".
      m = starM + 1;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

bool ListMatch(std::string_view first, std::string_view second, const TCharSet& delims, TMatchItems items,
               TMatchMasks masks) {
  const std::vector<std::string> a = Words(AnsiUpperCase(first), delims);
  const std::vector<std::string> b = Words(AnsiUpperCase(second), delims);
  // An empty list matches nothing, even under All.
  if (a.empty() || b.empty()) return false;
  // With All, "A" against "A,B" therefore succeeds in either argument order.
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
