/*
 * Checks the text layer against fixed expectations: the conversions between UTF-8, windows-1251
 * and DOS bytes, letter case, splitting and searching, number parsing, and the lookups that
 * compare upper-cased text without building a copy. Texts with Cyrillic are written with the _w
 * suffix, so the routines get one byte per character. The faster routines are held against a
 * plainer twin, a loop over UpCaseChar, AnsiUpperCase or Trim, so the two must change together.
 * The last group turns to the sources themselves and scans the project's folders for literals that
 * were left as raw UTF-8.
 */
#include "core/text/searchkey.h"
#include "core/text/text.h"
#include "core/text/textview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/source_scan.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;

TEST(Literal, ConvertsCyrillicAtCompileTime) {
  // The constexpr pointer makes the compiler do the conversion, so a literal that cannot be
  // converted then fails the build. As UTF-8 these five characters would take nine bytes; the size
  // check of 5 shows that each became one.
  constexpr const char* word = "Ёж №1"_w;
  const std::string s = word;
  ASSERT_EQ(s.size(), 5u);
  EXPECT_EQ(static_cast<unsigned char>(s[0]), 0xA8);  // Ё
  EXPECT_EQ(static_cast<unsigned char>(s[1]), 0xE6);  // ж
  EXPECT_EQ(s[2], ' ');
  EXPECT_EQ(static_cast<unsigned char>(s[3]), 0xB9);  // №
  EXPECT_EQ(s[4], '1');
}

TEST(CodePage, Utf8RoundTripOfSpecialLetters) {
  const std::string w = "Ёё№ АЯая"_w;
  // The cast lets the u8 literal, whose element type is char8_t from C++20 on, be read as plain
  // bytes.
  EXPECT_EQ(Win1251ToUtf8(w), std::string(reinterpret_cast<const char*>(u8"Ёё№ АЯая")));
  EXPECT_EQ(Utf8ToWin1251(Win1251ToUtf8(w)), w);
}

// One unknown character gives one question mark, not one per byte: the three bytes E4 B8 AD become
// a single '?', and so does the lead byte C3 that has nothing after it. The literal is cut before
// "b" because b is a hex digit and would be read as part of the escape \xAD.
TEST(CodePage, Utf8WithoutFormBecomesQuestionMark) {
  // A Chinese character and a broken sequence.
  EXPECT_EQ(Utf8ToWin1251("a\xE4\xB8\xAD" "b\xC3"), "a?b?");
  EXPECT_EQ(Utf8ToWin1251("\xEF\xBB\xBFx"), "x");  // BOM dropped
}

TEST(CodePage, Utf8RunsOfEveryLengthAroundLetters) {
  // ASCII runs of 0 to 19 bytes (shorter and longer than the eight taken at
  // once) between letters, and a broken sequence at the end: converted in
  // one piece, in place and upper-cased, as character by character.
  const std::string letter = Win1251ToUtf8("Ж"_w);
  const std::string upperLetter = "Ж"_w;
  for (int run = 0; run < 20; ++run) {
    std::string utf8, expected, expectedUpper;
    for (int piece = 0; piece < 3; ++piece) {
      for (int k = 0; k < run; ++k) {
        // The index reaches at most 18 + 2 = 20, and shifting it by the piece makes the three runs
        // differ, so a run copied from the wrong place shows up.
        const char c = static_cast<char>('a' + (k + piece) % 26);
        utf8 += c;
        expected += c;
        expectedUpper += static_cast<char>(c - 'a' + 'A');
      }
      utf8 += letter;
      expected += "Ж"_w;
      expectedUpper += upperLetter;
    }
    // D0 opens a two-byte sequence that the text ends without finishing; it must give one '?' and
    // no read past the end.
    utf8 += "\xD0";
    expected += '?';
    expectedUpper += '?';
    EXPECT_EQ(Utf8ToWin1251(utf8), expected) << run;
    // The result is shorter than the source, so the string has to shrink as well. With runs of 8
    // the 31 bytes (three times 8 + 2, and one) become 28.
    std::string inPlace = utf8;
    Utf8ToWin1251UpperInPlace(inPlace);
    EXPECT_EQ(inPlace, expectedUpper) << run;
  }
}

// The way to DOS and the way back are not mirror images for Ё and ё. They go out as 168 and 184,
// their 1251 values, while the way back makes them from 240 and 241. The whole-text round trip at
// the end therefore uses a phrase without either letter.
TEST(CodePage, DosRoundTripOfLetters) {
  const std::string w = "Ёё№ Привет, мир"_w;
  const std::string dos = AnsiToOemText(w);
  EXPECT_EQ(static_cast<unsigned char>(dos[0]), 168);  // Ё is not converted to DOS
  EXPECT_EQ(static_cast<unsigned char>(dos[1]), 184);
  EXPECT_EQ(static_cast<unsigned char>(dos[2]), 252);
  // Ё and ё survive the way back only in their DOS form 240 and 241.
  std::string dosLetters = "\xF0\xF1\xFC\xFF";
  EXPECT_EQ(OemToAnsiText(dosLetters), "Ёё№ "_w);
  EXPECT_EQ(OemToAnsiText(AnsiToOemText("Привет, мир"_w)), std::string("Привет, мир"_w));
}

// The signs that both code pages hold convert both ways; the pseudo-graphics
// that 1251 lacks pass unchanged.
TEST(CodePage, SharedSignsConvertBothWays) {
  // Every row is tried in both directions, so a pair added here must be the one form of that sign
  // on both sides.
  struct Case {
    unsigned char dos;
    const char* ansi;
  } cases[] = {
      {0xF2, "Є"_w}, {0xF3, "є"_w}, {0xF4, "Ї"_w}, {0xF5, "ї"_w}, {0xF6, "Ў"_w},
      {0xF7, "ў"_w}, {0xF8, "°"_w}, {0xFA, "·"_w}, {0xFD, "¤"_w},
  };
  for (const Case& c : cases) {
    const std::string dos(1, static_cast<char>(c.dos));
    EXPECT_EQ(OemToAnsiText(dos), c.ansi) << static_cast<int>(c.dos);
    EXPECT_EQ(AnsiToOemText(c.ansi), dos) << static_cast<int>(c.dos);
  }
  for (unsigned char b : {0xB0, 0xC5, 0xDB, 0xF9, 0xFB, 0xFE})
    EXPECT_EQ(OemToAnsiText(std::string(1, static_cast<char>(b))), std::string(1, static_cast<char>(b)));
}

// Two families of routines stand side by side: those with Ansi in the name fold Cyrillic too,
// while UpperCase and SameText change or ignore case for Latin letters alone. Swapping one for the
// other alters results for Russian text, as "ёж abc" shows.
TEST(Case, CyrillicTables) {
  EXPECT_EQ(AnsiUpperCase("ёжик abc"_w), std::string("ЁЖИК ABC"_w));
  EXPECT_EQ(AnsiLowerCase("ЁЖИК ABC"_w), std::string("ёжик abc"_w));
  EXPECT_EQ(UpperCase("ёж abc"_w), std::string("ёж ABC"_w));
  EXPECT_TRUE(AnsiSameText("Ёлка"_w, "ЁЛКА"_w));
  EXPECT_FALSE(SameText("Ёлка"_w, "ЁЛКА"_w));
  EXPECT_TRUE(IsCyrillicLetter("ё"_w[0]));
  EXPECT_FALSE(IsCyrillicLetter('e'));
}

// Upper-casing goes eight characters at a time over Latin text: every byte
// at every place of a word, beside Latin and Cyrillic neighbours, comes out
// as the case table has it.
TEST(Case, UpperCaseOfEveryByteAtEveryPlace) {
  for (int b = 0; b < 256; ++b) {
    const char c = static_cast<char>(b);
    // The neighbours are a letter that changes, one that is a capital already, and the Cyrillic ж,
    // whose byte is above 127 and so takes a word off the pure Latin path.
    for (const char fill : {'a', 'Q', static_cast<char>(0xE6)}) {
      // Nineteen characters make two whole words of eight and a tail of three, so the byte visits
      // both words and the tail.
      for (std::size_t at = 0; at < 19; ++at) {
        std::string text(19, fill);
        text[at] = c;
        std::string want;
        for (const char t : text) want += UpCaseChar(t);
        EXPECT_EQ(AnsiUpperCase(text), want) << b << " at " << at;
        // This overwrites text, so the copying version has to be checked before it.
        AnsiUpperCaseInPlace(text);
        EXPECT_EQ(text, want) << b << " at " << at;
      }
    }
  }
  // The signs ` and { stand just outside a to z, and @ and [ just outside A to Z: an off-by-one in
  // the range test would change one of them.
  EXPECT_EQ(AnsiUpperCase("abcdefghijklmnopqrstuvwxyz`{@[ 09"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ`{@[ 09");
}

// Texts of every length up to three words, their last characters (those
// after the last whole word) Latin or not, come out as the case table has
// them.
TEST(Case, UpperCaseOfEveryLengthAndTail) {
  const std::string latin = "aZ9m{`@qy z~Ab_0cXd.e";
  for (std::size_t length = 0; length <= latin.size(); ++length) {
    // The position equal to length is let through on purpose: nothing is replaced then, so the
    // plain Latin text is tested too, and length 0 gets its one pass.
    for (std::size_t at = 0; at <= length; ++at) {
      // z is the last letter to change, { and ` lie just beyond the range, and E6, B8 and FF are
      // ж, ё and я.
      for (const char odd : {'z', '{', '`', static_cast<char>(0xE6), static_cast<char>(0xB8), static_cast<char>(0xFF)}) {
        std::string text = latin.substr(0, length);
        if (at < length) text[at] = odd;
        std::string want;
        for (const char t : text) want += UpCaseChar(t);
        std::string inPlace = text;
        AnsiUpperCaseInPlace(inPlace);
        EXPECT_EQ(inPlace, want) << length << " at " << at << " " << int(static_cast<unsigned char>(odd));
        EXPECT_EQ(AnsiUpperCase(text), want) << length << " at " << at;
      }
    }
  }
}

// Each character of the second argument is a delimiter by itself, and n delimiters give n + 1
// items: ",a,,b," has four commas and yields five items, three of them empty. An empty text is one
// empty item, and without delimiters the text stays whole. The FF row covers a delimiter that is
// negative where char is signed.
TEST(Text, SplitTextKeepsEmptyItems) {
  struct Case {
    const char* text;
    const char* delims;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"", ",", {""}},
      {"a", ",", {"a"}},
      {"a,b", ",", {"a", "b"}},
      {",a,,b,", ",", {"", "a", "", "b", ""}},
      {"a,b;c d", ",; ", {"a", "b", "c", "d"}},
      {";;", ",;", {"", "", ""}},
      {"a,b", "", {"a,b"}},
      {"a\xFF" "b", "\xFF", {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitText(c.text, c.delims), c.want) << c.text << " | " << c.delims;
}

// Positions count from 1 and 0 means not found. Copy takes index 0 as the start and cuts a count
// that runs past the end, so (5, 10) of "abcdef" gives "ef". An empty search text is not found,
// unlike with std::string::find.
TEST(Delphi, CopyPosTrim) {
  struct Case {
    std::string s;
    int index, count;
    std::string want;
  } cases[] = {
      {"abcdef", 3, 2, "cd"}, {"abcdef", 0, 2, "ab"}, {"abcdef", 5, 10, "ef"},
      {"abcdef", 7, 1, ""},   {"abcdef", 2, 0, ""},   {"", 1, 1, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Copy(c.s, c.index, c.count), c.want) << c.s << c.index;
  EXPECT_EQ(Pos("cd", "abcdcd"), 3);
  EXPECT_EQ(Pos("", "abc"), 0);
  EXPECT_EQ(PosEx("cd", "abcdcd", 4), 5);
  EXPECT_EQ(PosEx("cd", "abcdcd", 7), 0);
  EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
  EXPECT_EQ(TrimLeft("  x "), "x ");
  EXPECT_EQ(TrimRight("  x "), "  x");
}

// The default comes back for whatever is not wholly a number in the 64-bit range, a leading blank
// included. The number 18446744073709551620 is 2^64 + 4 and would pass as 4 if overflow were
// judged by the wrapped result.
TEST(Delphi, Numbers) {
  EXPECT_EQ(StrToIntDef("-12", 0), -12);
  EXPECT_EQ(StrToIntDef(" 12", 7), 7);
  EXPECT_EQ(StrToIntDef("99999999999999999999", 7), 7);
  // Twenty digits whose value wraps around 64 bits are no number either.
  EXPECT_EQ(StrToIntDef("18446744073709551620", 7), 7);
  EXPECT_EQ(StrToIntDef("9223372036854775807", 7), 9223372036854775807LL);
  EXPECT_EQ(StrToIntDef("9223372036854775808", 7), 7);
  EXPECT_EQ(StrToIntDef("-9223372036854775808", 7), INT64_MIN);
  EXPECT_EQ(StrToIntDef("-9223372036854775809", 7), 7);
  EXPECT_DOUBLE_EQ(StrToFloatDef("1,5", 0), 1.5);
  EXPECT_DOUBLE_EQ(StrToFloatDef("abc", -1), -1);
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", ReplaceFlags::AllIgnoreCase), "a-b-c");
  // Without the ignore-case flag the capital X is no match, so the first hit is the small x.
  EXPECT_EQ(StringReplace("aXbxc", "x", "-", ReplaceFlags::First), "aXb-c");
}

TEST(SourceScan, FindsUnconvertedLiteral) {
  const std::string source =
      "auto a = \"ok\";\n"
      "auto b = \"\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0\";\n"          // raw UTF-8 text
      "auto c = \"\xD0\x9E\xD1\x88\"_w;\n"                                        // converted
      "auto d = u8\"\xD0\x9E\";\n"                                                // explicit UTF-8
      "// \"\xD0\x9E\" in a comment\n"
      "auto e = R\"(\xD0\x9E)\";\n";
  const auto found = ferian::testing::FindRawNonAsciiLiterals(source);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].line, 2);
  EXPECT_EQ(found[1].line, 6);
}

// The scan of a source tree names the file and line of a raw Cyrillic literal,
// also in a sub-folder, and passes files that convert their texts.
TEST(SourceScan, NamesTheFileWithARawCyrillicLiteral) {
  ferian::testing::TempDir dir;
  dir.Write("good.cpp", "const char* a = \"\xD0\x9E\xD0\xBA\"_w;\n");
  const std::string bad = dir.Write("sub/bad.h", "// a header\nconst char* b = \"\xD0\x9E\xD0\xBA\";\n");
  dir.Write("notes.txt", "\"\xD0\x9E\"\n");  // not a source file
  const auto found = ferian::testing::ScanSourceTree({dir.Path()});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, bad);
  EXPECT_EQ(found[0].second.line, 2);
}

// Every finding is reported as its own failure, so one run lists them all. A new top-level source
// folder is covered once its name is added to the list.
TEST(SourceScan, SourcesHoldNoUnconvertedLiterals) {
  const std::string root = FERIAN_SOURCE_DIR;
  std::vector<std::string> folders;
  for (const char* d : {"app", "core", "checklib", "checks", "script", "applib", "db", "ui", "tools", "tests", "bench", "fuzz"})
    folders.push_back(root + "/" + d);
  for (const auto& [file, lit] : ferian::testing::ScanSourceTree(folders))
    ADD_FAILURE() << file << ":" << lit.line << ": " << lit.text;
}

// The search text must be in capitals already, since only the searched text is folded. Answers are
// offsets from 0, as find gives them: "%S" from 1 in "%s и %S" is at 5. An empty search text is
// found at the start offset unless that lies past the end.
TEST(TextView, FindUpperCasedAnswersAsTheUpperCasedTextWould) {
  struct Case {
    std::string text;
    std::string sub;
    std::size_t from;
  };
  const Case cases[] = {
      {"Не заполнена %s"_w, "%S", 0},   {"%s и %S"_w, "%S", 1},    {"%txt1 %Txt", "%TXT", 2},
      {"нет метки"_w, "%F", 0},          {"%d", "%DOC", 0},       {"", "%S", 0},
      {"ёЁ ёж"_w, "ЁЖ"_w, 0},            {"abc", "", 1},          {"abc", "", 4},
      {"x%dOc", "%DOC", 0},            {"%S", "%S", 3},         {"аБв%Мет"_w, "%МЕТ"_w, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindUpperCased(c.text, c.sub, c.from), AnsiUpperCase(c.text).find(c.sub, c.from)) << c.text;
  }
}

TEST(TextView, TrimmedViewIsTrimWithoutCopy) {
  for (const char* s : {"", "  ", " a ", "\t\r\na b\x01", "ab", "ab                    ", "                ",
                        "  x         \t", "x  y        ", "        x        "})
    EXPECT_EQ(std::string(TrimmedView(s)), Trim(s)) << s;
  // Sixty characters in all, like a blank-filled table field. The string is kept in a variable
  // because the view refers to its characters.
  const std::string padded = "  NAME12" + std::string(52, ' ');
  EXPECT_EQ(TrimmedView(padded), "NAME12");
}

// Names that are equal without regard to case must also hash alike, or a hash table would miss
// them. The lengths 1, 8, 9, 24 and 25 lie at and just past multiples of eight.
TEST(TextView, UpperCasedHashAndEqualFoldCyrillicAndLatin) {
  const TUpperCasedHash hash;
  const TUpperCasedEqual equal;
  const std::string lower = "g44_графа"_w, upper = AnsiUpperCase(lower);
  EXPECT_TRUE(equal(lower, upper));
  EXPECT_EQ(hash(lower), hash(upper));
  const std::string longLower = "goodsshipment_consignordetails_субъект_countrycode"_w;
  EXPECT_EQ(hash(longLower), hash(AnsiUpperCase(longLower)));
  EXPECT_TRUE(equal(longLower, AnsiUpperCase(longLower)));
  for (const std::string& name : {std::string("a"), std::string("abcdefgh"), std::string("abcdefghi"), std::string(24, 'q'),
                                  std::string(25, 'q')})
    EXPECT_EQ(hash(name), hash(AnsiUpperCase(name))) << name;
  EXPECT_FALSE(equal("G44", "G441"));
  EXPECT_FALSE(equal("G44", "G45"));
}

// Blanks are dropped at the ends but count inside, and * and ? are ordinary characters here, not
// masks. SameSearchKey has to agree with comparing two built keys, so each row asks both.
TEST(Case, SearchKeyIsTheTrimmedTextInCapitals) {
  struct TCase {
    std::string a, b;
    bool same;
  };
  const TCase cases[] = {
      {"ab123", "AB123", true},
      {"  ab123 ", "AB123", true},
      {"лада"_w, "ЛАДА"_w, true},
      {"ёлка"_w, "ЁЛКА"_w, true},
      {"A*", "AB", false},
      {"A?", "AB", false},
      {"AB 1", "AB1", false},
      {"", "  ", true},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(SearchKey(c.a) == SearchKey(c.b), c.same) << c.a << " " << c.b;
    EXPECT_EQ(SameSearchKey(c.a, c.b), c.same) << c.a << " " << c.b;
  }
  EXPECT_EQ(SearchKey(" ab123\t"), "AB123");
}
