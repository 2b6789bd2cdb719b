// Case tables of UTF-16 code units for the SQLite collations and functions:
// entry u holds the upper-case (lower-case) form of the single unit u, from
// Unicode's simple case mappings, so that Cyrillic letters (Ё/ё included)
// fold like Latin ones. Units of surrogate pairs map to themselves. The two
// tables of 65,536 entries are built once per process on first use and then
// only read.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

namespace detail {
struct TCasePair {
  char16_t from;
  char16_t to;
};
// Generated from UnicodeData.txt by tools/unicase/make_casetables.py.
extern const TCasePair kUpperPairs[];
extern const unsigned kUpperPairsCount;
extern const TCasePair kLowerPairs[];
extern const unsigned kLowerPairsCount;
}  // namespace detail

const char16_t* UpperTable();
const char16_t* LowerTable();

// The UTF-16 form of a UTF-8 text; a malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
// The UTF-8 form of UTF-16 units (a lone surrogate becomes U+FFFD).
std::string Utf16ToUtf8(std::u16string_view units);
// A UTF-8 text folded through LowerTable, as a key for comparisons without
// regard to case.
std::u16string FoldedUtf16(std::string_view utf8);
// Two UTF-8 texts equal without regard to case (LowerTable).
bool SameTextUtf8(std::string_view a, std::string_view b);

}  // namespace ferian
