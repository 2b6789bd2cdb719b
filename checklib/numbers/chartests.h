// Character, number and layout tests of box values: which alphabet the letters
// of a value belong to, whether a value is empty or a number, the Latin and
// Cyrillic look-alike letters (A, B, E, K, M, H, O, P, C, T, Y, X typed in
// the other alphabet), and the layouts of customs registration numbers.
//
// Texts are Windows-1251; a character is one byte. IsLatinLetter and
// IsCyrillicLetter come from core/text/text.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/text/text.h"

namespace ferian {

// True when no character of the text is a Latin letter (true for the empty text).
bool HasNoLatinLetters(std::string_view text);
// True when no character is a Cyrillic letter (Ё and ё included; true for the empty text).
bool HasNoCyrillicLetters(std::string_view text);
// True when no character is one of the digits 1 to 9 (true for the empty text).
bool HasNoNonZeroDigit(std::string_view text);

// Whether a value that reads as the number 0 counts as empty.
enum class TZeroIsEmpty { No, Yes };
// True when the trimmed value is empty; with TZeroIsEmpty::Yes also when it
// reads as 0 (TextToFloat, for which a text that is no number is 0).
bool IsEmptyValue(std::string_view value, TZeroIsEmpty zero);

// Whether a decimal fraction is allowed in IsFloatText.
enum class TFraction { Allowed, NotAllowed };
// True when the text is a decimal number: blanks around it, an optional sign,
// digits, at most one decimal point, an optional exponent. With fractions
// allowed, a text that fails is tried once more with its first "." (or,
// without one, its first ",") changed into the other; "." and "," alone are
// no numbers. Without fractions a text holding "." or "," is no number.
bool IsFloatText(std::string_view text, TFraction fraction);

// Whether the look-alike replacement changes every word or only mixed words.
enum class TLookalikeWords { All, OnlyMixed };
// The value with the Latin capitals A B E K M H O P C T Y X replaced by their
// Cyrillic look-alikes: in every word, or (OnlyMixed) only in words that hold a
// Cyrillic letter. Words are separated by blank , - . : ; (a leading "-" stays
// with the first word); delimiters before the first word are dropped.
std::string ReplaceLatinLookalikes(std::string_view value, TLookalikeWords words);
// The same the other way round: Cyrillic look-alikes become Latin letters, with
// OnlyMixed only in words that hold a Latin letter.
std::string ReplaceCyrillicLookalikes(std::string_view value, TLookalikeWords words);

// What an extension after an eleven-digit number must hold: the goods
// declaration's box 54 takes any word with "ДО" for one (its digits, if any,
// join the number); the release application's signatory only a word that
// also holds digits.
enum class TPhoneExtension { AnyWord, WithDigits };
// A list of phone numbers as the filler of a declaration or an application
// writes it: false at its first bad number (fewer than 11 digits, or not
// beginning with 7 or 8). Numbers are separated by "," or ";" and read
// without the blanks around them; a word of blanks alone is no number. A
// ten-digit number written "(495) ..." or "495 ..." gains the country's 7,
// and a word holding "ДО" (an extension, "доб. 12", in any letter case) after
// an eleven-digit number belongs to that number, as `extension` says. An
// empty list is valid.
bool PhoneListValid(std::string_view phones, TPhoneExtension extension);

// Whether a deal passport number may hold Latin letters at positions 5 and 7.
enum class TPassportDigits { LettersAllowed, DigitsOnly };
// The 22-character layout of a deal passport number: "/" at 9, 14, 19 and 21,
// numbers at 1-8 (or number, letter, number, letter, number at 1-4, 5, 6, 7,
// 8 when letters are allowed), 10-13, 15-18, 20 and 22.
bool IsDealPassportLayout(std::string_view text, TPassportDigits digits);

// Layout sets of CheckDeclNumberLayout, combined as bits.
inline constexpr std::uint8_t kDeclLayoutRegNumber = 1;  // registration numbers with a date part
inline constexpr std::uint8_t kDeclLayoutShort = 2;      // 8 digits, or 2 Latin letters and 8 digits
inline constexpr std::uint8_t kDeclLayoutLong25 = 4;     // the set 5 exactly (with kDeclLayoutRegNumber): the 25-character layout

// 0 when the number has one of the layouts of the set, 1 when it has none,
// 2 when the layout fits but its date part is no date.
int CheckDeclNumberLayout(std::string_view number, std::uint8_t layoutSet);

// A number written as the program writes a float ("181", "0.5", "-2.25"): at
// most 15 significant digits, no trailing zeros, an exponent only where the
// digits cannot show the value.
std::string FloatToText(double value);

}  // namespace ferian
