/*
 * Encodes and decodes URL text byte by byte, and supplies lookup tables for code-page conversion,
 * transliteration and look-alike letters. The code-page tables are computed from the core text
 * conversions on first use; the others are literal lists. Several tables work in pairs joined only
 * by position, so an entry added, removed or moved in one must be matched in its partner. The
 * returned references and views point to function statics and stay valid until the process ends
 * its statics.
 */
#include "applib/codepage.h"

#include "core/text/text.h"

namespace ferian::applib {

// ---- URL encoding ---------------------------------------------------------------------------

char HexDigitChar(int value) {
  if (value >= 0 && value <= 9) return static_cast<char>('0' + value);
  if (value >= 10 && value <= 15) return static_cast<char>('A' + value - 10);
  // A value outside 0..15 gives '0' instead of failing.
  return '0';
}

// Does not validate: 'A' (65) and 'a' (97) both give 10, but 'G' gives 16. Below '0' the result is
// k - 48 modulo 256, so '/' (47) gives 255. Callers must mask the combined byte, as UrlDecode
// does.
int HexDigitValue(char c) {
  const int k = static_cast<unsigned char>(c);
  if (k < '0') return k + 208;
  if (k <= 64) return k - 48;
  if (k > 96) return k - 87;
  return k - 55;
}

std::string UrlEncode(std::string_view text) {
  std::size_t length = 0;
  // Counts the output size for reserve. The character set must match the test in the loop below,
  // plus the space, which becomes a single "+".
  for (char c : text) length += IsLatinLetter(c) || IsDigitChar(c) || c == '_' || c == '*' || c == '-' || c == '.' || c == ' ' ? 1 : 3;
  std::string out;
  out.reserve(length);
  for (char c : text) {
    if (IsLatinLetter(c) || IsDigitChar(c) || c == '_' || c == '*' || c == '-' || c == '.') {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      // Without the unsigned cast, a byte such as 0xDF could be negative where char is signed, and
      // its high digit would come out as '0' instead of giving "%DF".
      const auto byte = static_cast<unsigned char>(c);
      out += '%';
      out += HexDigitChar(byte >> 4);
      out += HexDigitChar(byte & 0x0F);
    }
  }
  return out;
}

std::string UrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else if (i + 2 < text.size()) {
      // "%41" gives 16 * 4 + 1 = 65, "A". The mask keeps bad digits within one byte: "%/1" gives
      // 16 * 255 + 1 = 4081, cut to 0xF1.
      out += static_cast<char>((16 * HexDigitValue(text[i + 1]) + HexDigitValue(text[i + 2])) & 0xFF);
      i += 2;
    } else {
      out += c;  // too short: the "%" stays and the rest is dropped
      break;
    }
  }
  return out;
}

// ---- code-page tables ---------------------------------------------------------------------------

namespace {

// The box-drawing characters of DOS 866 (0xB0..0xDF) as Windows-1251 text.
unsigned char BoxDrawingChar(unsigned char dos) {
  constexpr unsigned char kBrokenBar = 0xA6;  // "¦"
  if (dos == 0xB3 || dos == 0xBA) return kBrokenBar;     // vertical lines
  if (dos == 0xC4 || dos == 0xCD) return '-';            // horizontal lines
  // The caller passes only 0xB0..0xDF, so these bounds mean 0xB0..0xB2 and 0xDB..0xDF.
  if (dos <= 0xB2 || dos >= 0xDB) return kBrokenBar;     // shades and blocks
  return '+';                                            // corners and junctions
}

// The other DOS 866 characters above the letters that Windows-1251 holds.
unsigned char DosUpperChar(unsigned char dos, unsigned char landed) {
  switch (dos) {
    case 0xF2: return 0xAA;  // Є
    case 0xF3: return 0xBA;  // є
    case 0xF4: return 0xAF;  // Ї
    case 0xF5: return 0xBF;  // ї
    case 0xF6: return 0xA1;  // Ў
    case 0xF7: return 0xA2;  // ў
    case 0xF8: return 0xB0;  // °
    case 0xF9:
    case 0xFA: return 0xB7;  // ·
    case 0xFD: return 0xA4;  // ¤
    default: return landed;
  }
}

}  // namespace

const std::array<unsigned char, 255>& Win1251ToDos866Table() {
  // Built once, on the first call. Entry c - 1 belongs to byte c; byte 0 has no entry, so callers
  // must not index with it.
  static const std::array<unsigned char, 255> table = [] {
    std::array<unsigned char, 255> t{};
    for (int c = 1; c <= 255; ++c)
      t[static_cast<std::size_t>(c - 1)] = static_cast<unsigned char>(AnsiToOemText(std::string(1, static_cast<char>(c)))[0]);
    return t;
  }();
  return table;
}

const std::array<unsigned char, 255>& Dos866ToWin1251Table() {
  static const std::array<unsigned char, 255> table = [] {
    std::array<unsigned char, 255> t{};
    for (int c = 1; c <= 255; ++c) {
      const auto dos = static_cast<unsigned char>(c);
      const auto landed = static_cast<unsigned char>(OemToAnsiText(std::string(1, static_cast<char>(c)))[0]);
      // Box-drawing bytes ignore the converted value: 0xC4 stores '-' at index 195. Many of them
      // share a character, so this table is not the inverse of Win1251ToDos866Table.
      t[static_cast<std::size_t>(c - 1)] =
          dos >= 0xB0 && dos <= 0xDF ? BoxDrawingChar(dos) : DosUpperChar(dos, landed);
    }
    return t;
  }();
  return table;
}

// ---- transliteration tables ---------------------------------------------------------------------------

const std::array<std::string, 66>& RussianToLatinTable() {
  // The index is the place in the 33-letter alphabet, with "ё" at 6, and capitals follow at +33:
  // "shch" is 26 and "Shch" 59. "ё" lies outside the main letter run of Windows-1251, so a byte
  // offset from "а" does not give the index. Several letters share a text ("e", "y", "'"), so the
  // table cannot be reversed.
  static const std::array<std::string, 66> table = {
      "a", "b", "v", "g", "d", "e", "yo", "zh", "z", "i", "y", "k", "l", "m", "n", "o", "p",
      "r", "s", "t", "u", "f", "kh", "ts", "ch", "sh", "shch", "'", "y", "'", "e", "yu", "ya",
      "A", "B", "V", "G", "D", "E", "Yo", "Zh", "Z", "I", "Y", "K", "L", "M", "N", "O", "P",
      "R", "S", "T", "U", "F", "Kh", "Ts", "Ch", "Sh", "Shch", "'", "Y", "'", "E", "Yu", "Ya"};
  return table;
}

const std::array<std::string, 52>& LatinToRussianTable() {
  // Indexed by a..z, then A..Z at +26; an entry may hold two letters, as "q" at 16 gives "кв" and
  // "Q" at 42 gives "Кв".
  static const std::array<std::string, 52> table = {
      "а"_w, "б"_w, "к"_w, "д"_w, "е"_w, "ф"_w, "г"_w, "х"_w, "и"_w, "й"_w, "к"_w, "л"_w, "м"_w,
      "н"_w, "о"_w, "п"_w, "кв"_w, "р"_w, "с"_w, "т"_w, "у"_w, "в"_w, "в"_w, "кс"_w, "й"_w, "з"_w,
      "А"_w, "Б"_w, "К"_w, "Д"_w, "Е"_w, "Ф"_w, "Г"_w, "Х"_w, "И"_w, "Й"_w, "К"_w, "Л"_w, "М"_w,
      "Н"_w, "О"_w, "П"_w, "Кв"_w, "Р"_w, "С"_w, "Т"_w, "У"_w, "В"_w, "В"_w, "Кс"_w, "Й"_w, "З"_w};
  return table;
}

const std::array<std::string, 36>& LatinDigraphs() {
  // Three groups of 12 by case, paired by index with LatinDigraphLetters: "ci" at 9, "Ci" at 21
  // and "CI" at 33 give "ци", "Ци" and "ЦИ".
  static const std::array<std::string, 36> table = {
      "ye", "yo", "zh", "ts", "ch", "sh", "yu", "ya", "th", "ci", "ce", "ck",
      "Ye", "Yo", "Zh", "Ts", "Ch", "Sh", "Yu", "Ya", "Th", "Ci", "Ce", "Ck",
      "YE", "YO", "ZH", "TS", "CH", "SH", "YU", "YA", "TH", "CI", "CE", "CK"};
  return table;
}

const std::array<std::string, 36>& LatinDigraphLetters() {
  static const std::array<std::string, 36> table = {
      "е"_w, "ё"_w, "ж"_w, "ц"_w, "ч"_w, "ш"_w, "ю"_w, "я"_w, "з"_w, "ци"_w, "це"_w, "к"_w,
      "Е"_w, "Ё"_w, "Ж"_w, "Ц"_w, "Ч"_w, "Ш"_w, "Ю"_w, "Я"_w, "З"_w, "Ци"_w, "Це"_w, "К"_w,
      "Е"_w, "Ё"_w, "Ж"_w, "Ц"_w, "Ч"_w, "Ш"_w, "Ю"_w, "Я"_w, "З"_w, "ЦИ"_w, "ЦЕ"_w, "К"_w};
  return table;
}

const std::array<std::string, 7>& LatinShhForms() {
  // These forms start with the digraph "sh", so they have to be tried before LatinDigraphs;
  // otherwise "shh" would be read as "sh" and a separate "h". The case of the first letter decides
  // the case of the result in LatinShhLetters.
  static const std::array<std::string, 7> table = {"shh", "sHh", "shH", "Shh", "SHh", "ShH", "SHH"};
  return table;
}

const std::array<std::string, 7>& LatinShhLetters() {
  static const std::array<std::string, 7> table = {"щ"_w, "щ"_w, "щ"_w, "Щ"_w, "Щ"_w, "Щ"_w, "Щ"_w};
  return table;
}

std::string_view LookAlikeCyrillic() {
  // Static because the function returns a view, which would dangle over a local string. The
  // letters "Ё" and "Й" are left out in both cases, giving 31 capitals and 31 small letters.
  static const std::string letters = "АБВГДЕЖЗИКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдежзиклмнопрстуфхцчшщъыьэюя"_w;
  return letters;
}

std::string_view LookAlikeLatin() {
  // А Б В Г Д Е Ж З И К Л М Н О П Р С Т У Ф Х Ц Ч Ш Щ Ъ Ы Ь Э Ю Я, then the small letters.
  static const std::string letters = "A B  E   K MHO PCTY X          "
                                     "a    e   k   o pc y x          ";
  // A space means that the letter has no Latin twin, so the spaces hold the positions and must not
  // be trimmed. The two cases differ: "В" at index 2 pairs with "B", while small "в" at 33 has a
  // space.
  return letters;
}

}  // namespace ferian::applib
