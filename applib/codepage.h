// URL encoding of Windows-1251 texts, the character tables of the maker's
// code-page and transliteration routines (data only: the routines are not
// part of this program), and the name of the product family's private
// clipboard format for the Qt layer.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace ferian::applib {

// Digits, Latin letters and "_", "*", "-", "." stay; a blank becomes "+";
// every other byte becomes "%" and two upper-case hexadecimal digits.
std::string UrlEncode(std::string_view text);
// "+" becomes a blank; "%" and two characters become the byte
// 16 x HexDigitValue(first) + HexDigitValue(second) (modulo 256); a "%" with
// fewer than two characters after it is kept and the rest dropped.
std::string UrlDecode(std::string_view text);
// 0-9 give "0"-"9", 10-15 give "A"-"F", anything else "0".
char HexDigitChar(int value);
// The value of a hexadecimal digit by its code k: up to code 64 k - 48, above
// code 96 k - 87, otherwise k - 55; below "0" k + 208.
int HexDigitValue(char c);

// Windows-1251 to DOS 866: entry c (from 1) holds the DOS character of the
// Windows character c.
const std::array<unsigned char, 255>& Win1251ToDos866Table();
// DOS 866 to Windows-1251, the box-drawing characters as "-", "+" and "¦".
const std::array<unsigned char, 255>& Dos866ToWin1251Table();

// Russian to Latin: а..я then А..Я (66 texts).
const std::array<std::string, 66>& RussianToLatinTable();
// Latin letters to Russian: a..z then A..Z (2 x 26 texts).
const std::array<std::string, 52>& LatinToRussianTable();
// Latin digraphs in three case forms and their Russian letters (2 x 36 texts).
const std::array<std::string, 36>& LatinDigraphs();
const std::array<std::string, 36>& LatinDigraphLetters();
// Every case form of "shh" and its Russian letter (2 x 7 texts).
const std::array<std::string, 7>& LatinShhForms();
const std::array<std::string, 7>& LatinShhLetters();
// The Cyrillic letters and, at the same positions, their Latin look-alikes
// (a blank where none looks alike).
std::string_view LookAlikeCyrillic();
std::string_view LookAlikeLatin();

// The private clipboard format of the product family's own data.
inline constexpr const char* kClipboardFormatName = "application/x-vorn-data";

}  // namespace ferian::applib
