/*
 * Pins down the text conversions of the library: URL coding, hex digits, the DOS and Windows
 * Cyrillic tables and transliteration. Strings marked _w hold Windows-1251, one byte a letter, so
 * ё is escaped as the single byte %B8. The functions take no runtime state.
 */
#include "applib/codepage.h"

#include <gtest/gtest.h>

#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian::applib {
namespace {

TEST(AppCodepage, UrlEncodeAndDecode) {
  EXPECT_EQ(UrlEncode("a b/ё"_w), "a+b%2F%B8");
  EXPECT_EQ(UrlEncode("Az09_*-.~"), "Az09_*-.%7E");
  EXPECT_EQ(UrlDecode("a+b%2f%B8"), "a b/ё"_w);
  EXPECT_EQ(UrlDecode("100%"), "100%");
  EXPECT_EQ(UrlDecode("1%4"), "1%");  // the rest after a short "%" is dropped
  EXPECT_EQ(UrlDecode(""), "");
  // Every byte of Windows-1251 survives the round trip.
  std::string all;
  for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
  EXPECT_EQ(UrlDecode(UrlEncode(all)), all);
}

TEST(AppCodepage, HexDigits) {
  struct Case {
    char c;
    int value;
  };
  // The input is not checked, so a caller must treat results above 15 as no digit: 'z' gives 122 -
  // 97 + 10 = 35, and a space gives 32 - 48 = -16, which as a byte is 240.
  const Case cases[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15},
                        {'G', 16}, {'@', 16}, {' ', 240}, {'z', 35}};
  for (const Case& c : cases) EXPECT_EQ(HexDigitValue(c.c), c.value) << c.c;
  EXPECT_EQ(HexDigitChar(0), '0');
  EXPECT_EQ(HexDigitChar(11), 'B');
  EXPECT_EQ(HexDigitChar(16), '0');
  EXPECT_EQ(HexDigitChar(-1), '0');
}

TEST(AppCodepage, CodePageTables) {
  const auto& toDos = Win1251ToDos866Table();
  // The tables have no entry for byte 0, so a code is looked up at code minus one.
  EXPECT_EQ(toDos[0xC0 - 1], 0x80);  // А
  EXPECT_EQ(toDos[0xEF - 1], 0xAF);  // п
  EXPECT_EQ(toDos[0xF0 - 1], 0xE0);  // р
  EXPECT_EQ(toDos['A' - 1], 'A');
  const auto& toWin = Dos866ToWin1251Table();
  EXPECT_EQ(toWin[0x80 - 1], 0xC0);
  EXPECT_EQ(toWin[0xE0 - 1], 0xF0);
  EXPECT_EQ(toWin[0xC4 - 1], '-');
  EXPECT_EQ(toWin[0xC5 - 1], '+');
  EXPECT_EQ(toWin[0xB3 - 1], 0xA6);
  // The letters go there and back.
  for (int c = 0xC0; c <= 0xFF; ++c) EXPECT_EQ(toWin[toDos[c - 1] - 1], c) << c;
}

TEST(AppCodepage, TransliterationTables) {
  EXPECT_EQ(RussianToLatinTable()[26], "shch");
  // Lower case fills places 0 to 32 and upper case 33 to 65; щ is at 26, so Щ is at 33 + 26 = 59.
  EXPECT_EQ(RussianToLatinTable()[33 + 26], "Shch");
  EXPECT_EQ(RussianToLatinTable()[65], "Ya");
  EXPECT_EQ(LatinToRussianTable()['q' - 'a'], "кв"_w);
  EXPECT_EQ(LatinToRussianTable()[26 + 'X' - 'A'], "Кс"_w);
  EXPECT_EQ(LatinDigraphs()[9], "ci");
  EXPECT_EQ(LatinDigraphLetters()[9], "ци"_w);
  EXPECT_EQ(LatinShhLetters()[0], "щ"_w);
  ASSERT_EQ(LookAlikeCyrillic().size(), LookAlikeLatin().size());
  const std::size_t at = LookAlikeCyrillic().find("Р"_w);
  EXPECT_EQ(LookAlikeLatin()[at], 'P');
  EXPECT_EQ(LookAlikeLatin()[LookAlikeCyrillic().find("с"_w)], 'c');
  EXPECT_EQ(LookAlikeLatin()[LookAlikeCyrillic().find("Я"_w)], ' ');
}

}  // namespace
}  // namespace ferian::applib
