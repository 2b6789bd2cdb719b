/*
 * String helpers for single-byte Windows-1251 text, many of them thin adapters over the core text
 * routines. Positions taken and returned are 1-based, with 0 for "not found", while the loops
 * inside work on 0-based offsets and convert at the edges. Case is ignored in two ways: through
 * the Ansi routines, or through the byte-wise upper-casing defined here, which keeps the length
 * and so lets offsets carry over to the original text. Nothing is kept between calls; scanning
 * word by word works by handing the updated position back in.
 */
#include "applib/strings.h"

#include "core/text/numdates.h"
#include "core/text/textutil.h"

namespace ferian::applib {

namespace {

// These two lie outside the main letter block, so the shift by 32 does not pair them: 0xB8 - 32
// would be 0x98.
constexpr unsigned char kSmallYo = 0xB8;
constexpr unsigned char kCapitalYo = 0xA8;
constexpr unsigned char kSmallA = 0xE0;  // "а"; "а".."я" are 0xE0..0xFF

}  // namespace

// ---- characters and sets ------------------------------------------------------

char UpCaseChar1251(char c) {
  // Where char is signed, 0xE0 is negative and the comparisons below would fail without this cast.
  const auto code = static_cast<unsigned char>(c);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  if (code == kSmallYo) return static_cast<char>(kCapitalYo);
  // 0xE0..0xFF map to 0xC0..0xDF; other codes from 0x80 up, except the one handled above, stay
  // unchanged.
  if (code >= kSmallA) return static_cast<char>(code - 32);
  return c;
}

std::string UpperCase1251(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpCaseChar1251(c);
  return out;
}

std::string KeepChars(std::string_view text, const TCharSet& set) {
  std::string out;
  for (char c : text)
    if (set.Has(c)) out += c;
  return out;
}

std::string ReplaceChar(std::string_view text, char oldChar, char newChar) {
  return ReplaceCharsWith(text, std::string(1, oldChar), newChar);
}

std::string DeleteAllChars(std::string_view text, char c) { return RemoveChar(text, c); }

// ---- searching and replacing ----------------------------------------------------

int PosStrEx(std::string_view sub, std::string_view text, int from) { return PosEx(sub, text, from); }

int PosTextEx(std::string_view sub, std::string_view text, int from) {
  return PosEx(AnsiUpperCase(sub), AnsiUpperCase(text), from);
}

bool IsSameText(std::string_view a, std::string_view b) { return AnsiSameText(a, b); }

// A match must start before the 1-based position but may run past it. In "abca", "a" before 4
// gives 1, and before 5 gives 4.
int LastPosFrom(std::string_view sub, std::string_view text, int before) {
  if (sub.empty() || before <= 1 || sub.size() > text.size()) return 0;
  // Starts before the position, 0-based: at most before - 2.
  const std::size_t last = static_cast<std::size_t>(before) - 2;
  const std::size_t at = text.rfind(sub, last);
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

int LastPos(std::string_view sub, std::string_view text) {
  // One past the end admits a start at every character; an empty text gives 1 and so 0.
  return LastPosFrom(sub, text, static_cast<int>(text.size()) + 1);
}

std::string ReplaceString(std::string_view text, std::string_view pattern, std::string_view replacement, int flags) {
  // The mask keeps the two low bits and ignores the rest of the caller's flags.
  return StringReplace(text, pattern, replacement, static_cast<ReplaceFlags>(flags & 3));
}

void ReplaceTextAll(std::string& text, std::string_view pattern, std::string_view replacement) {
  // An empty pattern would match at every offset and the loop would not end.
  if (pattern.empty()) return;
  const std::string upperPattern = UpperCase1251(pattern);
  std::size_t from = 0;
  for (;;) {
    // Upper-cased anew each round because the text has changed; equal lengths make the offset
    // valid in the original.
    const std::size_t at = UpperCase1251(text).find(upperPattern, from);
    if (at == std::string::npos) return;
    text.replace(at, pattern.size(), replacement);
    // Resuming after the inserted text keeps a replacement that contains the pattern, such as "a"
    // to "aa", from being replaced again.
    from = at + replacement.size();
  }
}

void AppendWithSep(std::string& text, std::string_view separator, std::string_view part) {
  // Empty parts add no separator, so no doubled or leading ones arise from them.
  if (part.empty()) return;
  if (!text.empty()) text += separator;
  text += part;
}

void RemoveString(std::vector<std::string>& list, std::string_view text) {
  for (auto it = list.begin(); it != list.end(); ++it)
    if (AnsiSameText(*it, text)) {
      list.erase(it);
      // Only the first match goes; the erase has also invalidated the iterator.
      return;
    }
}

// ---- words and fields -------------------------------------------------------------

int WordCountInSet(std::string_view text, const TCharSet& set) { return CountWords(text, set); }

std::string ExtractWordInSet(int n, std::string_view text, const TCharSet& set) {
  return GetWordAt(n, text, set, TWordDelims::Strip);
}

// Adjacent delimiters enclose an empty field: in "a,,b" field 2 is empty and field 3 is "b". A
// number past the last field also gives an empty string.
std::string ExtractDelimited(int n, std::string_view text, const TCharSet& set) {
  if (n < 1) return {};
  int field = 1;
  std::size_t start = 0;
  // Running to size() inclusive treats the end as a delimiter, which closes the last field.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !set.Has(text[i])) continue;
    if (field == n) return std::string(text.substr(start, i - start));
    ++field;
    start = i + 1;
  }
  return {};
}

std::string TextFromWord(int n, std::string_view text, std::string_view separators) {
  std::size_t start = 0, end = 0;
  // Here n counts from 0, while LocateWord is given a number counting from 1.
  if (n < 0 || !LocateWord(n + 1, text, TCharSet(separators), start, end)) return {};
  return Trim(text.substr(start));
}

// With space and comma as the set, " ab,c" from 1 yields "ab" and position 4, then "c" and
// position 6, then false with an empty word.
bool NextWord(int& position, std::string_view text, std::string& word, const TCharSet& set) {
  std::size_t i = position < 1 ? 0 : static_cast<std::size_t>(position) - 1;
  while (i < text.size() && set.Has(text[i])) ++i;
  const std::size_t start = i;
  while (i < text.size() && !set.Has(text[i])) ++i;
  // The clamp covers a position beyond the end, where substr would throw.
  word.assign(text.substr(std::min(start, text.size()), i - std::min(start, text.size())));
  position = static_cast<int>(i) + 1;
  return !word.empty();
}

// ---- quoting and trimming ------------------------------------------------------------

std::string StripEnclosing(std::string_view text, char open, char close) {
  while (text.size() >= 2 && text.front() == open && text.back() == close) text = text.substr(1, text.size() - 2);
  // Nested pairs have been peeled off by now: "((a))" ends as "a".
  return std::string(text);
}

bool IsQuoted(std::string_view text, char quote) {
  return text.size() >= 2 && text.front() == quote && text.back() == quote;
}

std::string DequoteStr(std::string_view text, char quote) {
  const std::string two(2, quote), three(3, quote);
  if (text == two) return {};
  // Three quotes alone are returned unchanged instead of being read as an opening quote and a
  // doubled one.
  if (text == three || text.empty() || text.front() != quote) return std::string(text);
  // The quoted part: up to the first quote that is not doubled.
  std::string out;
  std::size_t i = 1;
  bool closed = false;
  while (i < text.size()) {
    if (text[i] == quote) {
      if (i + 1 < text.size() && text[i + 1] == quote) {
        out += quote;
        i += 2;
        continue;
      }
      // Whatever follows the closing quote is dropped, so "ab"cd gives ab.
      closed = true;
      ++i;
      break;
    }
    out += text[i++];
  }
  // A quote that opens but never closes leaves the text as it is.
  if (!closed && text.back() != quote) return std::string(text);
  // A text ending in a doubled quote also arrives here without a closing one: "ab"" gives ab".
  return out;
}

std::string TrimZeroDecimals(std::string_view text) { return StripTrailingZeros(text); }

void CutTail(std::string& text, int n) {
  if (n <= 0) return;
  // Cutting at least the whole length empties the text; the test keeps the unsigned subtraction
  // from wrapping.
  text.resize(static_cast<std::size_t>(n) >= text.size() ? 0 : text.size() - static_cast<std::size_t>(n));
}

std::string PadRightStr(std::string_view text, char fill, int width) {
  std::string out(text);
  // Longer texts are not cut. The sign test comes first because a negative width would become huge
  // in the cast.
  if (width > 0 && out.size() < static_cast<std::size_t>(width)) out.append(static_cast<std::size_t>(width) - out.size(), fill);
  return out;
}

std::string MakeCharString(char c, int n) { return RepeatChar(c, n); }

// Caps the count at 255, so 300 gives 255 characters.
std::string ShortStringOfChar(char c, int n) { return RepeatChar(c, std::min(n, 255)); }

}  // namespace ferian::applib
