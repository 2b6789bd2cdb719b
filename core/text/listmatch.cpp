#include "core/text/listmatch.h"

#include <string>
#include <vector>

#include "core/text/text.h"
#include "core/text/wordset.h"

namespace ferian {

namespace {

// A word of an upper-cased list, trimmed (trailing delimiters are not part
// of a word here, which is what stripping them leaves), pointing into the
// list, with what the comparison asks of it found in the one pass.
struct TListWord {
  std::string_view text;
  bool range = false;  // holds "[", "]" or "-": compared for equality only
  bool mask = false;   // holds "*" or "?"
};

bool IsRangeChar(char c) { return c == '[' || c == ']' || c == '-'; }
bool IsMaskChar(char c) { return c == '*' || c == '?'; }

// The words of the list into words (emptied first).
void SplitWords(std::string_view list, const TCharSet& delims, std::vector<TListWord>& words) {
  words.clear();
  std::size_t i = 0;
  while (i < list.size()) {
    while (i < list.size() && delims.Has(list[i])) ++i;
    if (i >= list.size()) break;
    std::size_t start = i;
    while (i < list.size() && !delims.Has(list[i])) ++i;
    std::size_t end = i;
    while (start < end && static_cast<unsigned char>(list[start]) <= 32) ++start;
    while (end > start && static_cast<unsigned char>(list[end - 1]) <= 32) --end;
    TListWord word;
    word.text = list.substr(start, end - start);
    for (const char c : word.text) {
      word.range = word.range || IsRangeChar(c);
      word.mask = word.mask || IsMaskChar(c);
    }
    words.push_back(word);
  }
}

bool WordsMatch(const TListWord& a, const TListWord& b, TMatchMasks masks) {
  if (a.text == b.text) return true;
  if (masks == TMatchMasks::Exact || a.range || b.range) return false;
  // Without a wildcard on either side a mask matches only its equal.
  if (!a.mask && !b.mask) return false;
  return MatchesMask(a.text, b.text) || MatchesMask(b.text, a.text);
}

// The buffers of one test: ListMatch is asked very often with short lists,
// and calls nothing that could ask it again.
struct TListBuffers {
  std::string upperFirst;
  std::string upperSecond;
  std::vector<TListWord> first;
  std::vector<TListWord> second;
};

TListBuffers& ListBuffers() {
  thread_local TListBuffers buffers;
  return buffers;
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
  std::vector<TListWord> words;
  SplitWords(upper, delims, words);
  for (std::size_t i = 0; i < words.size(); ++i) {
    words_.emplace_back(words[i].text);
    exact_.insert(words_[i]);
    if (words[i].range) continue;
    noRangeWords_.push_back(i);
    if (words[i].mask) maskWords_.push_back(i);
  }
}

bool TWordList::HasMatch(std::string_view word, TMatchMasks masks) const {
  // With one match enough, which list is walked does not change the answer.
  // The same answers as WordsMatch against every word: equal words match;
  // otherwise a word with range characters matches nothing, and two words
  // match only when one of them is a mask that takes the other.
  if (words_.empty()) return false;
  // The one test's buffers: nothing below asks a list again.
  TListBuffers& buffers = ListBuffers();
  std::string& upper = buffers.upperFirst;
  upper.assign(word);
  AnsiUpperCaseInPlace(upper);
  std::vector<TListWord>& own = buffers.first;
  SplitWords(upper, delims_, own);
  for (const TListWord& ownWord : own) {
    const std::string_view item = ownWord.text;
    if (exact_.find(item) != exact_.end()) return true;
    if (masks == TMatchMasks::Exact || ownWord.range) continue;
    const std::vector<std::size_t>& candidates = ownWord.mask ? noRangeWords_ : maskWords_;
    for (std::size_t index : candidates) {
      const std::string& other = words_[index];
      if (MatchesMask(item, other) || MatchesMask(other, item)) return true;
    }
  }
  return false;
}

TWordSet::TWordSet(const std::vector<std::string>& words, const TCharSet& delims)
    : delims_(delims), words_(words) {
  std::string upper;
  std::vector<TListWord> split;
  plain_.reserve(words.size());
  plainAt_.reserve(words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    upper.assign(words[i]);
    AnsiUpperCaseInPlace(upper);
    SplitWords(upper, delims_, split);
    if (split.size() != 1 || split.front().range || split.front().mask) {
      others_.push_back(i);
      continue;
    }
    plain_.emplace_back(split.front().text);
    plainAt_.push_back(i);
  }
  nextSame_.assign(plain_.size(), std::string_view::npos);
  std::size_t slots = 8;
  while (slots < 2 * plain_.size()) slots *= 2;
  firstOf_.assign(slots, 0);
  std::vector<std::size_t> lastOf(plain_.size());
  for (std::size_t k = 0; k < plain_.size(); ++k) {
    for (std::size_t at = std::hash<std::string_view>{}(plain_[k]) & (slots - 1);; at = (at + 1) & (slots - 1)) {
      const std::uint32_t slot = firstOf_[at];
      if (slot == 0) {
        firstOf_[at] = static_cast<std::uint32_t>(k + 1);
        lastOf[k] = k;
        break;
      }
      if (plain_[slot - 1] != plain_[k]) continue;
      nextSame_[lastOf[slot - 1]] = k;
      lastOf[slot - 1] = k;
      break;
    }
  }
}

std::size_t TWordSet::FirstOf(std::string_view text) const {
  const std::size_t mask = firstOf_.size() - 1;
  for (std::size_t at = std::hash<std::string_view>{}(text) & mask;; at = (at + 1) & mask) {
    const std::uint32_t slot = firstOf_[at];
    if (slot == 0) return std::string_view::npos;
    if (plain_[slot - 1] == text) return slot - 1;
  }
}

std::vector<bool> TWordSet::Matches(std::string_view listText, TMatchMasks masks) const {
  std::vector<bool> marks(words_.size(), false);
  // The list's words as TWordList splits them.
  const std::string upper = AnsiUpperCase(listText);
  std::vector<TListWord> listWords;
  SplitWords(upper, delims_, listWords);
  if (listWords.empty()) return marks;
  // A plain word matches an equal word of the list, or a mask of the list
  // (with no range character) that takes it or that it takes.
  std::vector<bool> plainMarks(plain_.size(), false);
  std::vector<std::string_view> maskWords;
  for (const TListWord& word : listWords) {
    for (std::size_t k = FirstOf(word.text); k != std::string_view::npos; k = nextSame_[k]) plainMarks[k] = true;
    if (word.mask && !word.range) maskWords.push_back(word.text);
  }
  if (masks == TMatchMasks::Allowed && !maskWords.empty()) {
    for (std::size_t k = 0; k < plain_.size(); ++k) {
      if (plainMarks[k]) continue;
      for (const std::string_view mask : maskWords) {
        if (MatchesMask(plain_[k], mask) || MatchesMask(mask, plain_[k])) {
          plainMarks[k] = true;
          break;
        }
      }
    }
  }
  for (std::size_t k = 0; k < plain_.size(); ++k)
    if (plainMarks[k]) marks[plainAt_[k]] = true;
  if (!others_.empty()) {
    const TWordList list(listText, delims_);
    for (const std::size_t i : others_) marks[i] = list.HasMatch(words_[i], masks);
  }
  return marks;
}

bool ListMatch(std::string_view first, std::string_view second, const TCharSet& delims, TMatchItems items,
               TMatchMasks masks) {
  TListBuffers& buffers = ListBuffers();
  buffers.upperFirst.assign(first);
  AnsiUpperCaseInPlace(buffers.upperFirst);
  buffers.upperSecond.assign(second);
  AnsiUpperCaseInPlace(buffers.upperSecond);
  SplitWords(buffers.upperFirst, delims, buffers.first);
  SplitWords(buffers.upperSecond, delims, buffers.second);
  const std::vector<TListWord>& a = buffers.first;
  const std::vector<TListWord>& b = buffers.second;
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
