#include "core/text/listmatch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <type_traits>
#include <string>
#include <vector>

#include "core/text/text.h"
#include "core/text/textview.h"

namespace ferian {

// A word of an upper-cased list, trimmed (trailing delimiters are not part
// of a word here, which is what stripping them leaves), pointing into the
// list, with what the comparison asks of it found in the one pass.
struct TListWord {
  std::string_view text;
  bool range = false;  // holds "[", "]" or "-": compared for equality only
  bool mask = false;   // holds "*" or "?"
};

namespace {

bool IsRangeChar(char c) { return c == '[' || c == ']' || c == '-'; }
bool IsMaskChar(char c) { return c == '*' || c == '?'; }
bool HasRangeChar(std::string_view word) { return word.find_first_of("[]-") != std::string_view::npos; }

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
  std::vector<TListWord> first;
};

// The split words of the list texts ListMatch was asked with lately, found
// by the text's bytes and its delimiters: a check asks the same few lists
// (codes of procedures, of kinds, of countries) of value after value, and
// many of them are formed at run time, so that neither the text's place nor
// an earlier answer tells that the list is the same. A text seen again is
// compared whole with the one kept before its words are used. The kept texts
// lie in sets of two, chosen by the text's hash; a new one takes the place
// of the set's less recently used, never that of the other side of the same
// test.
struct TSplitList {
  std::string text;                // as asked
  TCharSet delims;
  std::string upper;               // upper-cased, which the words point into
  std::vector<TListWord> words;
  std::size_t hash = 0;            // of the text
  std::uint64_t lastUse = 0;       // 0: empty
};

// Two delimiter sets alike: a set is its 256 bits and nothing else.
static_assert(std::is_trivially_copyable_v<TCharSet> && sizeof(TCharSet) == 32);
bool SameDelims(const TCharSet& a, const TCharSet& b) { return std::memcmp(&a, &b, sizeof(TCharSet)) == 0; }

class TSplitLists {
 public:
  // The words of the text; pinned is the entry of the other side of the
  // test, which stays as it is.
  const TSplitList& Words(std::string_view text, const TCharSet& delims, const TSplitList* pinned) {
    // A long text is split each time and not kept: the room kept stays
    // bounded by the number of texts.
    if (text.size() > kKeptLength) return Split(unkept_[pinned == &unkept_[0] ? 1 : 0], text, 0, delims);
    const std::size_t hash = TExactTextHash{}(text);
    TSplitList* ways = &lists_[hash % kSets * kWays];
    ++clock_;
    TSplitList* victim = nullptr;
    for (std::size_t w = 0; w < kWays; ++w) {
      TSplitList& list = ways[w];
      if (list.lastUse != 0 && list.hash == hash && list.text == text && SameDelims(list.delims, delims)) {
        list.lastUse = clock_;
        return list;
      }
      if (&list != pinned && (victim == nullptr || list.lastUse < victim->lastUse)) victim = &list;
    }
    victim->lastUse = clock_;
    return Split(*victim, text, hash, delims);
  }

 private:
  // Out of the line of a kept text's question.
  [[gnu::noinline]] const TSplitList& Split(TSplitList& list, std::string_view text, std::size_t hash,
                                            const TCharSet& delims) {
    list.text.assign(text);
    list.hash = hash;
    list.delims = delims;
    list.upper.assign(text);
    AnsiUpperCaseInPlace(list.upper);
    // Split into the room kept for it, then copied at once: an entry's
    // words are not grown a word at a time.
    SplitWords(list.upper, delims, split_);
    list.words.assign(split_.begin(), split_.end());
    return list;
  }

  // A check asks some hundreds of lists, nearly all of them short.
  static constexpr std::size_t kSets = 512, kWays = 2;
  static constexpr std::size_t kKeptLength = 4096;
  std::array<TSplitList, kSets * kWays> lists_;
  std::array<TSplitList, 2> unkept_;  // the sides of one test of long texts
  std::uint64_t clock_ = 0;
  std::vector<TListWord> split_;
};

TSplitLists& SplitLists() {
  thread_local const std::unique_ptr<TSplitLists> lists(new TSplitLists);  // its room not zeroed first
  return *lists;
}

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
  std::string upper;
  std::vector<TListWord> words;
  AddWords(list, 0, upper, words);
  Index();
}

TWordList::TWordList(const std::vector<std::string>& items, const TCharSet& delims)
    : delims_(delims), items_(items.size()) {
  // The buffers of one item, kept over all of them.
  std::string upper;
  std::vector<TListWord> words;
  words_.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) AddWords(items[i], static_cast<std::uint32_t>(i), upper, words);
  Index();
}

void TWordList::AddWords(std::string_view text, std::uint32_t item, std::string& upper,
                         std::vector<TListWord>& words) {
  // One word with no delimiter and no blank at its ends (a catalogue's code)
  // is taken whole.
  if (wordIsItem_ && !text.empty()) {
    std::string& word = words_.emplace_back(text);
    AnsiUpperCaseInPlace(word);
    bool whole = static_cast<unsigned char>(word.front()) > 32 && static_cast<unsigned char>(word.back()) > 32;
    bool range = false, mask = false;
    for (std::size_t i = 0; whole && i < word.size(); ++i) {
      whole = !delims_.Has(word[i]);
      range = range || IsRangeChar(word[i]);
      mask = mask || IsMaskChar(word[i]);
    }
    if (whole) {
      if (!range && mask) AddMask(static_cast<std::uint32_t>(words_.size() - 1));
      return;
    }
    words_.pop_back();
  }
  upper.assign(text);
  AnsiUpperCaseInPlace(upper);
  SplitWords(upper, delims_, words);
  // While every item is one word the word's number is its item's, and no
  // item is kept per word.
  if (wordIsItem_ && words.size() != 1) {
    wordIsItem_ = false;
    for (std::uint32_t k = 0; k < words_.size(); ++k) itemOf_.push_back(k);
  }
  if (!wordIsItem_) itemOf_.insert(itemOf_.end(), words.size(), item);
  for (const TListWord& word : words) {
    const auto at = static_cast<std::uint32_t>(words_.size());
    words_.emplace_back(word.text);
    if (!word.range && word.mask) AddMask(at);
  }
}

void TWordList::AddMask(std::uint32_t at) {
  const std::string& word = words_[at];
  if (word.find_first_of("*?") + 1 == word.size() && word.back() == '*')
    prefixWords_.push_back(at);
  else
    maskWords_.push_back(at);
}

namespace {
// A list this short is walked for its equal words rather than hashed; so are
// this few prefix words.
constexpr std::size_t kWalkedWords = 8;

// The hash of a word's beginning, grown a character at a time (FNV-1a) so
// that the beginnings of every length cost one pass over the word, and mixed
// for the table (whose place and tag are the hash's low bits).
constexpr std::uint64_t kPrefixHashStart = 14695981039346656037ull;
inline std::uint64_t GrowPrefixHash(std::uint64_t hash, char c) {
  return (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
}
inline std::uint64_t MixPrefixHash(std::uint64_t hash) {
  hash ^= hash >> 31;
  hash *= 0x9E3779B97F4A7C15ull;
  return hash ^ (hash >> 29);
}
// What a value's character asks of the test: a range or mask character, or
// one that upper-casing may change (a small Latin letter, anything above
// 0x7F; a value with one is upper-cased first).
constexpr unsigned kRange = 1, kMask = 2, kCased = 4;
constexpr auto kCharKinds = [] {
  std::array<unsigned char, 256> kinds{};
  for (unsigned c = 0; c < 256; ++c) {
    if ((c >= 'a' && c <= 'z') || c >= 0x80) kinds[c] = kCased;
    if (c == '[' || c == ']' || c == '-') kinds[c] = kRange;
    if (c == '*' || c == '?') kinds[c] = kMask;
  }
  return kinds;
}();

std::uint64_t PrefixHash(std::string_view text) {
  std::uint64_t hash = kPrefixHashStart;
  for (const char c : text) hash = GrowPrefixHash(hash, c);
  return MixPrefixHash(hash);
}
}  // namespace

void TWordList::Index() {
  if (prefixWords_.size() > kWalkedWords) {
    // The first prefix word of each text (a repeated one answers as its
    // first), and the texts' lengths.
    prefixOf_.Reset(prefixWords_.size());
    for (const std::uint32_t k : prefixWords_) {
      const std::string_view text = std::string_view(words_[k]).substr(0, words_[k].size() - 1);
      bool added = false;
      const auto same = [&](std::uint32_t e) {
        return words_[e].size() - 1 == text.size() && std::string_view(words_[e]).substr(0, text.size()) == text;
      };
      prefixOf_.Insert(PrefixHash(text), k, same, added);
      if (added) prefixLengths_.push_back(static_cast<std::uint32_t>(text.size()));
    }
    std::sort(prefixLengths_.begin(), prefixLengths_.end());
    prefixLengths_.erase(std::unique(prefixLengths_.begin(), prefixLengths_.end()), prefixLengths_.end());
  }
  nextSame_.assign(words_.size(), kNone);
  if (words_.size() <= kWalkedWords) {
    // The walk meets the first of equal words first; the chain of the same
    // word is still kept for MatchingItems.
    for (std::size_t k = 0; k < words_.size(); ++k)
      for (std::size_t j = k + 1; j < words_.size(); ++j)
        if (words_[j] == words_[k]) {
          nextSame_[k] = static_cast<std::uint32_t>(j);
          break;
        }
    return;
  }
  // The first of each word in the table; a repeated word joins the end of
  // its word's chain, so that a chain runs in the words' order.
  firstOf_.Reset(words_.size());
  std::vector<std::uint32_t> lastOf(words_.size());
  for (std::uint32_t k = 0; k < words_.size(); ++k) {
    const std::string& word = words_[k];
    bool added = false;
    const std::uint32_t first = firstOf_.Insert(
        PrefixHash(word), k, [&](std::uint32_t e) { return words_[e] == word; }, added);
    if (added) {
      lastOf[k] = k;
    } else {
      nextSame_[lastOf[first]] = k;
      lastOf[first] = k;
    }
  }
}

std::uint32_t TWordList::FirstEqual(std::string_view text) const {
  if (firstOf_.Size() == 0) {
    for (std::size_t k = 0; k < words_.size(); ++k)
      if (words_[k] == text) return static_cast<std::uint32_t>(k);
    return kNone;
  }
  return firstOf_.Find(PrefixHash(text), [&](std::uint32_t e) { return words_[e] == text; });
}

bool TWordList::WordHasMatch(std::string_view word, bool range, bool mask, TMatchMasks masks) const {
  // The same answers as WordsMatch against every word: equal words match;
  // otherwise a word with range characters matches nothing, and two words
  // match only when one of them is a mask that takes the other.
  if (FirstEqual(word) != kNone) return true;
  if (masks == TMatchMasks::Exact || range) return false;
  if (mask) {
    for (const std::string& other : words_)
      if (!HasRangeChar(other) && (MatchesMask(word, other) || MatchesMask(other, word))) return true;
    return false;
  }
  // A word without wildcards is taken by a mask only (no mask is taken by it).
  if (PrefixHasMatch(word)) return true;
  for (const std::uint32_t k : maskWords_)
    if (MatchesMask(word, words_[k])) return true;
  return false;
}

bool TWordList::PrefixHasMatch(std::string_view word) const {
  if (prefixLengths_.empty()) {
    for (const std::uint32_t k : prefixWords_) {
      const std::string_view prefix = std::string_view(words_[k]).substr(0, words_[k].size() - 1);
      if (word.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
  }
  // The word's beginning of each length a prefix word has, probed in turn.
  std::uint64_t hash = kPrefixHashStart;
  std::size_t hashed = 0;
  for (const std::uint32_t length : prefixLengths_) {
    if (length > word.size()) return false;
    for (; hashed < length; ++hashed) hash = GrowPrefixHash(hash, word[hashed]);
    const std::string_view begin = word.substr(0, length);
    const auto same = [&](std::uint32_t e) {
      return words_[e].size() - 1 == length && std::string_view(words_[e]).substr(0, length) == begin;
    };
    if (prefixOf_.Find(MixPrefixHash(hash), same) != kNone) return true;
  }
  return false;
}

bool TWordList::HasMatch(std::string_view value, TMatchMasks masks) const {
  // With one match enough, which list is walked does not change the answer.
  if (words_.empty() || value.empty()) return false;
  // A value of one word that upper-casing leaves as it is (digits, capitals,
  // signs: no small Latin letter, nothing above 0x7F) is tested where it
  // lies, without a copy: its blanks at either end are all delimiters (the
  // split leaves the one word between them) or none is (the value is one
  // word, trimmed).
  std::size_t begin = 0, end = value.size();
  while (begin < end && static_cast<unsigned char>(value[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(value[end - 1]) <= 32) --end;
  if (begin < end) {
    std::size_t endDelims = 0;
    for (std::size_t i = 0; i < begin; ++i) endDelims += delims_.Has(value[i]);
    for (std::size_t i = end; i < value.size(); ++i) endDelims += delims_.Has(value[i]);
    unsigned kinds = endDelims == 0 || endDelims == begin + value.size() - end ? 0 : kCased;
    for (std::size_t i = begin; kinds < kCased && i < end; ++i) {
      kinds |= kCharKinds[static_cast<unsigned char>(value[i])];
      if (delims_.Has(value[i])) kinds |= kCased;
    }
    if (kinds < kCased)
      return WordHasMatch(value.substr(begin, end - begin), (kinds & kRange) != 0, (kinds & kMask) != 0, masks);
  }
  // The one test's buffers: nothing below asks a list again.
  TListBuffers& buffers = ListBuffers();
  std::string& upper = buffers.upperFirst;
  upper.assign(value);
  AnsiUpperCaseInPlace(upper);
  bool oneWord = true;
  for (const char c : upper)
    if (delims_.Has(c)) {
      oneWord = false;
      break;
    }
  if (oneWord) {
    // The value is one word: trimmed as SplitWords trims it.
    std::string_view word = upper;
    while (!word.empty() && static_cast<unsigned char>(word.front()) <= 32) word.remove_prefix(1);
    while (!word.empty() && static_cast<unsigned char>(word.back()) <= 32) word.remove_suffix(1);
    bool wordRange = false, wordMask = false;
    for (const char c : word) {
      wordRange = wordRange || IsRangeChar(c);
      wordMask = wordMask || IsMaskChar(c);
    }
    return WordHasMatch(word, wordRange, wordMask, masks);
  }
  std::vector<TListWord>& own = buffers.first;
  SplitWords(upper, delims_, own);
  for (const TListWord& word : own)
    if (WordHasMatch(word.text, word.range, word.mask, masks)) return true;
  return false;
}

std::vector<bool> TWordList::MatchingItems(std::string_view list, TMatchMasks masks) const {
  std::vector<bool> marks(items_, false);
  if (words_.empty()) return marks;
  const std::string upper = AnsiUpperCase(list);
  std::vector<TListWord> listWords;
  SplitWords(upper, delims_, listWords);
  // A word of the list marks the items of its equal words, and (when masks
  // count and it has no range character) the items of the words it takes as
  // a mask or that take it as one: as WordHasMatch asks it the other way.
  for (const TListWord& word : listWords) {
    for (std::uint32_t k = FirstEqual(word.text); k != kNone; k = nextSame_[k]) marks[ItemOf(k)] = true;
    if (masks == TMatchMasks::Exact || word.range) continue;
    if (word.mask) {
      for (std::uint32_t k = 0; k < words_.size(); ++k)
        if (!marks[ItemOf(k)] && !HasRangeChar(words_[k]) &&
            (MatchesMask(words_[k], word.text) || MatchesMask(word.text, words_[k])))
          marks[ItemOf(k)] = true;
      continue;
    }
    for (const std::uint32_t k : prefixWords_) {
      const std::string_view prefix = std::string_view(words_[k]).substr(0, words_[k].size() - 1);
      if (word.text.substr(0, prefix.size()) == prefix) marks[ItemOf(k)] = true;
    }
    for (const std::uint32_t k : maskWords_)
      if (!marks[ItemOf(k)] && MatchesMask(word.text, words_[k])) marks[ItemOf(k)] = true;
  }
  return marks;
}

bool ListMatch(std::string_view first, std::string_view second, const TCharSet& delims, TMatchItems items,
               TMatchMasks masks) {
  TSplitLists& lists = SplitLists();
  const TSplitList& firstList = lists.Words(first, delims, nullptr);
  const TSplitList& secondList = lists.Words(second, delims, &firstList);
  const std::vector<TListWord>& a = firstList.words;
  const std::vector<TListWord>& b = secondList.words;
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
