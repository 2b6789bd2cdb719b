// The application library's text routines: characters and character sets,
// searching and replacing, words and fields, quoting and trimming, and the
// string list that owns the objects of its items.
//
// Texts are Windows-1251; positions count from 1 and 0 means "not found".
// Where the core already has a routine that behaves the same, the name here
// forwards to it, so that the database layer and the library's other units
// can be written in their own words without a second copy.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/listmatch.h"
#include "core/text/text.h"

namespace ferian::applib {

// ---- characters and sets ------------------------------------------------------

inline bool CharInSet(char c, const TCharSet& set) { return set.Has(c); }
inline bool IsCharInSet(char c, const TCharSet& set) { return set.Has(c); }
inline char AsAnsiChar(int code) { return static_cast<char>(code); }

// a-z, "ё" and "а"-"я" to upper case; every other character unchanged (the
// Ukrainian and Belarusian letters too, unlike the core's case table).
char UpCaseChar1251(char c);
std::string UpperCase1251(std::string_view text);

// Only the characters of the set, in order.
std::string KeepChars(std::string_view text, const TCharSet& set);
std::string ReplaceChar(std::string_view text, char oldChar, char newChar);
std::string DeleteAllChars(std::string_view text, char c);

// ---- searching and replacing ----------------------------------------------------

// Case-sensitive position of sub from the position from; 0 when either text
// is empty or from lies beyond the last possible start.
int PosStrEx(std::string_view sub, std::string_view text, int from);
// As PosStrEx, characters compared through the upper-case table (Latin,
// Cyrillic, Ukrainian and Belarusian letters folded).
int PosTextEx(std::string_view sub, std::string_view text, int from);
// Equal through the same table; two empty texts are the same.
bool IsSameText(std::string_view a, std::string_view b);
// Last occurrence starting before the position; 0 when none or before <= 1.
int LastPosFrom(std::string_view sub, std::string_view text, int before);
int LastPos(std::string_view sub, std::string_view text);

// Flag bits of ReplaceString.
enum : int { kReplaceAll = 1, kReplaceIgnoreCase = 2 };
// kReplaceAll: every occurrence, else the first; kReplaceIgnoreCase: the
// pattern found without regard to case. An empty pattern changes nothing.
std::string ReplaceString(std::string_view text, std::string_view pattern, std::string_view replacement, int flags);
// Every occurrence replaced, found without regard to case (UpperCase1251 of
// both); the search goes on after the inserted text, so a replacement that
// holds the pattern is inserted once.
void ReplaceTextAll(std::string& text, std::string_view pattern, std::string_view replacement);
// Nothing for an empty part; the part when text is empty; else text + sep + part.
void AppendWithSep(std::string& text, std::string_view separator, std::string_view part);

// ---- words and fields -------------------------------------------------------------

// A word is a run of characters outside the separator set.
int WordCountInSet(std::string_view text, const TCharSet& set);
// Word n (from 1); empty when there are fewer words.
std::string ExtractWordInSet(int n, std::string_view text, const TCharSet& set);
// Field n (from 1) when every separator ends a field ("a;;b" has an empty
// field 2); empty when there are fewer fields.
std::string ExtractDelimited(int n, std::string_view text, const TCharSet& set);
// The rest of the text from word n (from 0) to the end, trimmed; empty when
// there are fewer words.
std::string TextFromWord(int n, std::string_view text, std::string_view separators);
// From position (values below 1 count as 1) skips separators, takes the word
// and leaves position after it; true when the word is not empty.
bool NextWord(int& position, std::string_view text, std::string& word, const TCharSet& set);

// ---- quoting and trimming ------------------------------------------------------------

// While the text begins with open and ends with close (two characters or
// more), both are removed.
std::string StripEnclosing(std::string_view text, char open, char close);
bool IsQuoted(std::string_view text, char quote);
// Two quotes alone give empty text, three alone stay as they are; otherwise
// the outer quotes are removed and doubled quotes halved. A text that is not
// quoted comes back unchanged.
std::string DequoteStr(std::string_view text, char quote);
// Characters below code 33 removed at both ends.
inline std::string TrimShortString(std::string_view text) { return Trim(text); }
// With a "." in the text, trailing zeros and then trailing points removed.
std::string TrimZeroDecimals(std::string_view text);
// Shortens the text by n characters (all of it when n is larger).
void CutTail(std::string& text, int n);
// Padded on the right with fill to width; a longer text unchanged.
std::string PadRightStr(std::string_view text, char fill, int width);
// n copies; empty for n <= 0.
std::string MakeCharString(char c, int n);
// n copies, at most 255 (a short text).
std::string ShortStringOfChar(char c, int n);
inline std::string StrOrDefault(std::string_view text, std::string_view def) {
  return std::string(text.empty() ? def : text);
}

// ---- the string list that owns its objects -----------------------------------------------

// A string list whose items may carry an object that the list owns: storing
// another object frees the previous one, Delete and Clear free them. An
// object that is to outlive its item is taken out with Extract first.
// Strings are found without regard to case (Latin and Cyrillic). A sorted
// list keeps its items in that order and finds them by halving.
template <class T>
class TStringAndObjectList {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  const std::string& Strings(int index) const { return items_.at(static_cast<std::size_t>(index)).text; }
  T* Objects(int index) const { return items_.at(static_cast<std::size_t>(index)).object.get(); }

  bool Sorted() const { return sorted_; }
  void SetSorted(bool sorted) {
    sorted_ = sorted;
    if (sorted_)
      std::stable_sort(items_.begin(), items_.end(),
                       [](const Item& a, const Item& b) { return AnsiCompareText(a.text, b.text) < 0; });
  }

  // Appends (a sorted list inserts at the item's place); returns the index.
  int Add(std::string text, std::unique_ptr<T> object = nullptr) {
    std::size_t at = items_.size();
    if (sorted_) at = LowerBound(text);
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), Item{std::move(text), std::move(object)});
    return static_cast<int>(at);
  }
  // Stores the object of an item; the previous object is freed.
  void PutObject(int index, std::unique_ptr<T> object) {
    items_.at(static_cast<std::size_t>(index)).object = std::move(object);
  }
  // Takes the object out of its item; the item stays with no object.
  std::unique_ptr<T> Extract(int index) { return std::move(items_.at(static_cast<std::size_t>(index)).object); }
  void Delete(int index) { items_.erase(items_.begin() + index); }
  void Clear() { items_.clear(); }

  // Index of the item equal to the text (without regard to case); -1 when none.
  int IndexOf(std::string_view text) const {
    if (sorted_) {
      const std::size_t at = LowerBound(text);
      return at < items_.size() && AnsiSameText(items_[at].text, text) ? static_cast<int>(at) : -1;
    }
    for (std::size_t i = 0; i < items_.size(); ++i)
      if (AnsiSameText(items_[i].text, text)) return static_cast<int>(i);
    return -1;
  }

 private:
  struct Item {
    std::string text;
    std::unique_ptr<T> object;
  };
  std::size_t LowerBound(std::string_view text) const {
    const auto it = std::lower_bound(items_.begin(), items_.end(), text, [](const Item& item, std::string_view key) {
      return AnsiCompareText(item.text, key) < 0;
    });
    return static_cast<std::size_t>(it - items_.begin());
  }

  std::vector<Item> items_;
  bool sorted_ = false;
};

// Deletes the item equal to the text (without regard to case) when the list holds it.
template <class T>
void RemoveString(TStringAndObjectList<T>& list, std::string_view text) {
  const int at = list.IndexOf(text);
  if (at >= 0) list.Delete(at);
}
void RemoveString(std::vector<std::string>& list, std::string_view text);

}  // namespace ferian::applib
