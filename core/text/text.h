// The text layer: Windows-1251 byte strings, code-page conversions at the
// edges, Cyrillic-aware case tables and the Delphi-style helpers the checks use.
//
// One byte is one character. Positions are 1-based where a routine says so
// (the Delphi habit the rules are written in).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/w1251.h"

namespace ferian {

// ---- code pages -----------------------------------------------------------

// UTF-8 to Windows-1251; characters the code page lacks (and malformed
// sequences) become '?'. A leading BOM is dropped.
std::string Utf8ToWin1251(std::string_view utf8);
// The same in place, upper-cased (AnsiUpperCase) in the one pass.
void Utf8ToWin1251UpperInPlace(std::string& text);
// Windows-1251 to UTF-8 (for XML, JSON, SQLite, curl and the terminal).
std::string Win1251ToUtf8(std::string_view text);
// One Unicode code point to its Windows-1251 byte; '?' when it has none.
char CodePointToWin1251(char32_t cp);
// The Unicode code point of one Windows-1251 byte.
char32_t Win1251ToCodePoint(unsigned char byte);
// True when the bytes form valid UTF-8.
bool IsValidUtf8(std::string_view bytes);

// DOS code page 866 <-> Windows-1251, byte for byte, length kept.
// Letters, Ё, ё, № and the DOS no-break space are converted; everything else
// passes unchanged (see the tables in text.cpp).
std::string OemToAnsiText(std::string_view text);
std::string AnsiToOemText(std::string_view text);
// The same conversion over a text in place (no copy).
void OemToAnsiInPlace(std::string& text);

// ---- character classes and case (our own tables, never the C locale) -------

char UpCaseChar(char c);    // Latin and Cyrillic, Ё included
char LoCaseChar(char c);
bool IsLatinLetter(char c);
bool IsCyrillicLetter(char c);  // А..я, Ё, ё
bool IsDigitChar(char c);

std::string AnsiUpperCase(std::string_view text);  // Latin and Cyrillic
void AnsiUpperCaseInPlace(std::string& text);
std::string AnsiLowerCase(std::string_view text);
std::string UpperCase(std::string_view text);  // Latin letters only
std::string LowerCase(std::string_view text);

// Comparisons without regard to case. The Ansi forms fold Cyrillic too.
bool SameText(std::string_view a, std::string_view b);       // Latin folding
bool AnsiSameText(std::string_view a, std::string_view b);   // Cyrillic folding
int CompareText(std::string_view a, std::string_view b);     // <0, 0, >0; Latin folding
int AnsiCompareText(std::string_view a, std::string_view b); // Cyrillic folding, 1251 order
int CompareStr(std::string_view a, std::string_view b);      // byte order

// ---- Delphi-style helpers -------------------------------------------------

// Copy(s, index, count): 1-based; an index below 1 counts as 1; never reads past the end.
std::string Copy(std::string_view s, int index, int count);
// Pos(sub, s): 1-based position of the first occurrence, 0 when none or sub is empty.
int Pos(std::string_view sub, std::string_view s);
// PosEx(sub, s, offset): as Pos, starting at 1-based offset; 0 when none.
int PosEx(std::string_view sub, std::string_view s, int offset);
// Trim removes leading and trailing characters with codes up to 32.
std::string Trim(std::string_view s);
std::string TrimLeft(std::string_view s);
std::string TrimRight(std::string_view s);
bool StartsText(std::string_view prefix, std::string_view s);  // Cyrillic folding
bool EndsText(std::string_view suffix, std::string_view s);
bool StartsStr(std::string_view prefix, std::string_view s);

enum class ReplaceFlags { First = 0, All = 1, IgnoreCase = 2, AllIgnoreCase = 3 };
std::string StringReplace(std::string_view s, std::string_view from, std::string_view to,
                          ReplaceFlags flags = ReplaceFlags::All);

std::string IntToStr(long long value);
// StrToIntDef: a whole decimal number (optional sign, no blanks) or the default.
long long StrToIntDef(std::string_view s, long long def);
bool TryStrToInt(std::string_view s, long long& value);
// Reads a number with '.' (or ',') as decimal separator; the default when unreadable.
double StrToFloatDef(std::string_view s, double def);
bool TryStrToFloat(std::string_view s, double& value);

// Splits on any character of delims, keeping empty items.
std::vector<std::string> SplitText(std::string_view s, std::string_view delims);
std::string JoinText(const std::vector<std::string>& items, std::string_view sep);

}  // namespace ferian
