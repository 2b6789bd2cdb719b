/*
 * Checks and converts the text of box values through free functions that keep no state between
 * calls. The number tests rest on IsFloatText, which the layout checks apply to fixed character
 * ranges after comparing the length and the slashes. Both look-alike conversions share one
 * word-by-word routine that is handed the two alphabets in opposite order. The phone check first
 * splits its list into words and then walks them, looking one word ahead for an extension.
 */
#include "checklib/numbers/chartests.h"

#include <string>
#include <vector>

#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/textutil.h"
#include "core/text/textview.h"
#include "core/text/w1251.h"

namespace ferian {

bool HasNoLatinLetters(std::string_view text) {
  for (char c : text)
    if (IsLatinLetter(c)) return false;
  return true;
}

bool HasNoCyrillicLetters(std::string_view text) {
  for (char c : text)
    if (IsCyrillicLetter(c)) return false;
  return true;
}

bool HasNoNonZeroDigit(std::string_view text) {
  for (char c : text)
    if (c >= '1' && c <= '9') return false;
  return true;
}

bool PhoneListValid(std::string_view phones, TPhoneExtension extension) {
  // The words split once: a long list is walked in linear time.
  std::vector<std::string_view> words;
  std::size_t from = 0;
  while (from < phones.size()) {
    const std::size_t delim = phones.find_first_of(",;", from);
    const std::size_t end = delim == std::string_view::npos ? phones.size() : delim;
    // A word of blanks alone (after a closing comma, or between two) is no number.
    const std::string_view word = phones.substr(from, end - from);
    if (word.find_first_not_of(' ') != std::string_view::npos) words.push_back(word);
    // With no delimiter left, end is the text's size, so this steps past it and the loop stops.
    from = end + 1;
  }
  for (std::size_t i = 0; i < words.size();) {
    const std::string word = Trim(words[i]);
    std::string digits = DigitsOnly(word);
    // "(495) 123-45-67" and "495 123-45-67" both give 4951234567 and become 74951234567. An
    // unspaced "4951234567" gains nothing and fails the length test below.
    if (digits.size() == 10 && (word.front() == '(' || (word.size() > 3 && word[3] == ' '))) digits.insert(0, "7");
    ++i;
    // i already points at the following word, hence the bounds check. Only a number of exactly
    // eleven digits can claim that word as its extension.
    if (i < words.size() && digits.size() == 11) {
      const std::string extensionDigits = DigitsOnly(words[i]);
      if ((extension == TPhoneExtension::AnyWord || !extensionDigits.empty()) &&
          AnsiUpperCase(words[i]).find("ДО"_w) != std::string::npos) {
        digits += extensionDigits;
        // Skipping the word keeps "доб. 12" from being judged as a phone number of its own, which
        // would fail for having two digits. One extension is taken per number; a second one is
        // judged as a number.
        ++i;
      }
    }
    // The length is tested first, so digits[0] exists when it is read. More than eleven digits are
    // accepted.
    if (digits.size() < 11 || (digits[0] != '7' && digits[0] != '8')) return false;
  }
  return true;
}

bool IsEmptyValue(std::string_view value, TZeroIsEmpty zero) {
  if (TrimmedView(value).empty()) return true;
  return zero == TZeroIsEmpty::Yes && TextToFloat(value) == 0;
}

bool IsFloatText(std::string_view text, TFraction fraction) {
  if (text == "." || text == ",") return false;
  double value = 0;
  if (fraction == TFraction::Allowed) return TryTextToFloatEitherSeparator(text, value);
  return text.find_first_of(".,") == std::string_view::npos &&
         TryTextToFloat(text, kDecimalSeparator, value);
}

// ---- look-alike letters -------------------------------------------------------------

namespace {

// The twelve capitals that look the same in both alphabets, by position.
constexpr std::string_view kLatinLookalikes = "ABEKMHOPCTYX";
// Letters pair with kLatinLookalikes by index, so both lists must keep the same length and order.
// The static string lives on after the call, so views of it stay valid.
const std::string& CyrillicLookalikes() {
  static const std::string letters = "АВЕКМНОРСТУХ"_w;
  return letters;
}

bool HasLetter(std::string_view word, bool (*isLetter)(char)) {
  for (char c : word)
    if (isLetter(c)) return true;
  return false;
}

// Replaces in every word (or only in the words holding a letter of the target
// alphabet) the characters of `from` by those of `to` at the same position.
std::string ReplaceLookalikes(std::string_view value, TLookalikeWords words, std::string_view from,
                              std::string_view to, bool (*isTargetLetter)(char)) {
  // When the value begins with "-", the hyphen stops being a delimiter throughout: "-AB-CD" is one
  // word, and under OnlyMixed a single target letter converts both halves.
  const TCharSet delims(!value.empty() && value.front() == '-' ? std::string_view(" ,.:;") : std::string_view(" ,-.:;"));
  std::string result;
  std::size_t i = 0;
  while (i < value.size() && delims.Has(value[i])) ++i;  // delimiters before the first word
  while (i < value.size()) {
    const std::size_t start = i;
    while (i < value.size() && !delims.Has(value[i])) ++i;
    std::string word(value.substr(start, i - start));
    if (words == TLookalikeWords::All || HasLetter(word, isTargetLetter))
      for (char& c : word) {
        const std::size_t at = from.find(c);
        if (at != std::string_view::npos) c = to[at];
      }
    result += word;
    const std::size_t delimStart = i;
    while (i < value.size() && delims.Has(value[i])) ++i;
    result.append(value.substr(delimStart, i - delimStart));
  }
  // The result is empty only for an empty value or one made of delimiters alone; such a value
  // comes back unchanged.
  return result.empty() ? std::string(value) : result;
}

}  // namespace

std::string ReplaceLatinLookalikes(std::string_view value, TLookalikeWords words) {
  return ReplaceLookalikes(value, words, kLatinLookalikes, CyrillicLookalikes(), IsCyrillicLetter);
}

std::string ReplaceCyrillicLookalikes(std::string_view value, TLookalikeWords words) {
  return ReplaceLookalikes(value, words, CyrillicLookalikes(), kLatinLookalikes, IsLatinLetter);
}

// ---- layouts ------------------------------------------------------------------------

namespace {

// Characters first..last (1-based, inclusive) of the text.
std::string_view Part(std::string_view text, std::size_t first, std::size_t last) {
  // Part(text, 10, 13) is substr(9, 4). Callers compare the text's length first, so the range lies
  // inside it.
  return text.substr(first - 1, last - first + 1);
}

bool IsNumberPart(std::string_view text, std::size_t first, std::size_t last) {
  return IsFloatText(Part(text, first, last), TFraction::Allowed);
}

// pos counts from 1 and is not checked against the size, so the length must be known beforehand.
bool SlashAt(std::string_view text, std::size_t pos) { return text[pos - 1] == '/'; }

// One layout of a registration number: two slashes, three number parts, the
// middle one the date.
struct TDeclLayout {
  std::size_t length;
  std::size_t slash1, slash2;
  bool needsLong25;
};

// Two rows share the length 19 and differ in the second slash, which tells a five-character date
// part from a six-character one.
constexpr TDeclLayout kDeclLayouts[] = {
    {18, 6, 12, false},  // date part DDMMY
    {19, 6, 12, false},  // date part DDMMY
    {19, 6, 13, false},
    {20, 6, 13, false},
    {23, 9, 16, false},
    {25, 9, 18, true},   // date part YYYYMMDD or DDMMYYYY
};

}  // namespace

bool IsDealPassportLayout(std::string_view text, TPassportDigits digits) {
  if (text.size() != 22) return false;
  if (!SlashAt(text, 9) || !SlashAt(text, 14) || !SlashAt(text, 19) || !SlashAt(text, 21)) return false;
  bool head = IsNumberPart(text, 1, 8);
  // The second form takes a head such as "1234A5B8"; the indexes 4 and 6 are the positions 5 and
  // 7.
  if (!head && digits == TPassportDigits::LettersAllowed)
    head = IsNumberPart(text, 1, 4) && IsLatinLetter(text[4]) && IsNumberPart(text, 6, 6) &&
           IsLatinLetter(text[6]) && IsNumberPart(text, 8, 8);
  return head && IsNumberPart(text, 10, 13) && IsNumberPart(text, 15, 18) && IsNumberPart(text, 20, 20) &&
         IsNumberPart(text, 22, 22);
}

int CheckDeclNumberLayout(std::string_view number, std::uint8_t layoutSet) {
  if ((layoutSet & kDeclLayoutRegNumber) && number.size() > 10) {
    for (const TDeclLayout& layout : kDeclLayouts) {
      if (layout.length != number.size()) continue;
      // The 25-character layout belongs to the set 5 alone (registration numbers and the long form).
      if (layout.needsLong25 && layoutSet != (kDeclLayoutRegNumber | kDeclLayoutLong25)) continue;
      // "12345/010203/123456" has 19 characters: the first row of that length fails at position
      // 12, and the next one fits with slashes at 6 and 13.
      if (!SlashAt(number, layout.slash1) || !SlashAt(number, layout.slash2)) continue;
      // Once length and slashes fit, the row decides: a part that is no number gives 1 without
      // trying later rows.
      if (!IsNumberPart(number, 1, layout.slash1 - 1) || !IsNumberPart(number, layout.slash1 + 1, layout.slash2 - 1) ||
          !IsNumberPart(number, layout.slash2 + 1, layout.length))
        return 1;
      const std::string_view datePart = Part(number, layout.slash1 + 1, layout.slash2 - 1);
      return NormalizeShortDate(datePart).empty() ? 2 : 0;
    }
    return 1;
  }
  if (layoutSet & kDeclLayoutShort) {
    if (number.size() == 8 && IsFloatText(number, TFraction::Allowed)) return 0;
    // The two leading characters are tested by exclusion, no digit 1 to 9 and no Cyrillic letter,
    // so "AB12345678" passes.
    if (number.size() == 10 && HasNoNonZeroDigit(number.substr(0, 2)) && HasNoCyrillicLetters(number.substr(0, 2)) &&
        IsNumberPart(number, 3, 10))
      return 0;
  }
  return 1;
}

std::string FloatToText(double value) {
  // Negative zero also equals 0, so it is written without a sign.
  if (value == 0) return "0";
  return GeneralFloatText(value);
}

}  // namespace ferian
