/*
 * Exercises the string helpers: case folding, searching, replacing, splitting into words, quoting,
 * padding and the list that can own an object per string. Positions in text count from 1, with 0
 * for not found, while list indexes count from 0, with -1 for not found. Most checks stand alone,
 * but NextWord, the in-place edits and the list tests carry state from one call to the next, so
 * their lines depend on their order.
 */
#include "applib/strings.h"

#include <gtest/gtest.h>

#include "core/text/w1251.h"

namespace ferian::applib {
namespace {

TEST(AppStrings, UpperCase1251FoldsOnlyLatinRussianAndYo) {
  EXPECT_EQ(UpperCase1251("abz ёлка яЯ"_w), "ABZ ЁЛКА ЯЯ"_w);
  // The Ukrainian and Belarusian letters stay as they are.
  EXPECT_EQ(UpperCase1251("їєіўґ"_w), "їєіўґ"_w);
  EXPECT_EQ(UpCaseChar1251('1'), '1');
}

TEST(AppStrings, CharacterRoutines) {
  const TCharSet digits("0123456789");
  EXPECT_TRUE(CharInSet('5', digits));
  EXPECT_FALSE(IsCharInSet('a', digits));
  EXPECT_EQ(KeepChars("a1b2c3", digits), "123");
  EXPECT_EQ(ReplaceChar("a/b/c", '/', '\\'), "a\\b\\c");
  EXPECT_EQ(DeleteAllChars("a-b-c", '-'), "abc");
  EXPECT_EQ(AsAnsiChar(65), 'A');
}

TEST(AppStrings, Searching) {
  struct Case {
    const char* sub;
    const char* text;
    int from;
    int strPos;
    int textPos;
  };
  // PosStrEx gives strPos and respects case; PosTextEx gives textPos and ignores it, so only the
  // latter finds "B". The result counts from the start of the text, not from the start position:
  // "b" from 3 skips the match at 2 and gives 4. A start past the end, an empty pattern and an
  // empty text all give 0.
  const Case cases[] = {
      {"b", "abcb", 1, 2, 2},   {"b", "abcb", 3, 4, 4}, {"b", "abcb", 5, 0, 0},
      {"", "abc", 1, 0, 0},     {"a", "", 1, 0, 0},     {"B", "abcb", 1, 0, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PosStrEx(c.sub, c.text, c.from), c.strPos) << c.sub << " in " << c.text;
    EXPECT_EQ(PosTextEx(c.sub, c.text, c.from), c.textPos) << c.sub << " in " << c.text;
  }
  // The search matches Ї with ї although UpperCase1251 leaves ї alone, so the two cannot share one
  // folding rule. The 2 also needs one byte per letter; in UTF-8 the match would begin at byte 3.
  EXPECT_EQ(PosTextEx("ЇЖ"_w, "аїж"_w, 1), 2);
  EXPECT_TRUE(IsSameText("ёлка"_w, "ЁЛКА"_w));
  EXPECT_TRUE(IsSameText("", ""));
  EXPECT_FALSE(IsSameText("", "a"));
  EXPECT_FALSE(IsSameText("ab", "abc"));

  EXPECT_EQ(LastPos("ab", "abxab"), 4);
  // The match at 4 covers 4 to 5 and is not accepted for a limit of 4, so the limit is not an
  // inclusive start position.
  EXPECT_EQ(LastPosFrom("ab", "abxab", 4), 1);
  EXPECT_EQ(LastPosFrom("ab", "abxab", 1), 0);
  EXPECT_EQ(LastPos("zz", "abxab"), 0);
}

TEST(AppStrings, Replacing) {
  EXPECT_EQ(ReplaceString("aXbxc", "x", "-", 0), "aXb-c");
  // Without kReplaceAll just the first match changes, and ignoring case makes that the capital X
  // instead of the later x.
  EXPECT_EQ(ReplaceString("aXbxc", "x", "-", kReplaceIgnoreCase), "a-bxc");
  EXPECT_EQ(ReplaceString("aXbxc", "x", "-", kReplaceAll | kReplaceIgnoreCase), "a-b-c");
  EXPECT_EQ(ReplaceString("abc", "", "-", kReplaceAll), "abc");

  std::string text = "%Data%\\x\\%DATA%"_w;
  ReplaceTextAll(text, "%data%", "C:\\D\\");
  EXPECT_EQ(text, "C:\\D\\\\x\\C:\\D\\");
  // A replacement that holds the pattern is inserted once per occurrence.
  text = "aXa";
  ReplaceTextAll(text, "x", "xx");
  EXPECT_EQ(text, "axxa");

  std::string list;
  AppendWithSep(list, ", ", "");
  EXPECT_EQ(list, "");
  AppendWithSep(list, ", ", "a");
  AppendWithSep(list, ", ", "b");
  EXPECT_EQ(list, "a, b");
}

TEST(AppStrings, WordsAndFields) {
  const TCharSet semicolon(";");
  EXPECT_EQ(WordCountInSet("a;;b;", semicolon), 2);
  EXPECT_EQ(ExtractWordInSet(2, "a;;b", semicolon), "b");
  EXPECT_EQ(ExtractWordInSet(3, "a;;b", semicolon), "");
  // Delimited fields keep empty ones, so "a;;b" has three, whereas the word routines above treat a
  // run of separators as one. A field past the end is also empty and looks the same as this one.
  EXPECT_EQ(ExtractDelimited(2, "a;;b", semicolon), "");
  EXPECT_EQ(ExtractDelimited(3, "a;;b", semicolon), "b");
  EXPECT_EQ(ExtractDelimited(4, "a;;b", semicolon), "");
  EXPECT_EQ(ExtractDelimited(1, "", semicolon), "");
  EXPECT_EQ(TextFromWord(1, "  one two  three ", " "), "two  three");
  EXPECT_EQ(TextFromWord(0, "one", " "), "one");
  EXPECT_EQ(TextFromWord(3, "one two", " "), "");

  int position = 0;
  std::string word;
  const TCharSet blank(" ");
  EXPECT_TRUE(NextWord(position, "  ab cd", word, blank));
  EXPECT_EQ(word, "ab");
  // The caller keeps the position between calls. Here 5 is the blank after "ab" counted from 1,
  // and the next call resumes there.
  EXPECT_EQ(position, 5);
  EXPECT_TRUE(NextWord(position, "  ab cd", word, blank));
  EXPECT_EQ(word, "cd");
  EXPECT_FALSE(NextWord(position, "  ab cd", word, blank));
}

TEST(AppStrings, QuotingAndTrimming) {
  struct Case {
    const char* text;
    const char* dequoted;
  };
  // A doubled quote inside becomes one, and text without a proper closing quote comes back
  // unchanged, as "'ab" and "'''" do. A lone quote in the middle ends the value, so "'a'b'" gives
  // "a".
  const Case cases[] = {
      {"''", ""}, {"'''", "'''"}, {"'a''b'", "a'b"}, {"abc", "abc"}, {"'ab", "'ab"}, {"'a'b'", "a"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(DequoteStr(c.text, '\''), c.dequoted) << c.text;

  EXPECT_EQ(StripEnclosing("((a))", '(', ')'), "a");
  EXPECT_EQ(StripEnclosing("()", '(', ')'), "");
  EXPECT_EQ(StripEnclosing("(a", '(', ')'), "(a");
  EXPECT_TRUE(IsQuoted("\"a\"", '"'));
  EXPECT_FALSE(IsQuoted("\"", '"'));
  EXPECT_EQ(TrimShortString("\t a \r\n"), "a");
  EXPECT_EQ(TrimZeroDecimals("1.500"), "1.5");
  EXPECT_EQ(TrimZeroDecimals("2.000"), "2");
  EXPECT_EQ(TrimZeroDecimals("100"), "100");

  std::string text = "abcdef";
  CutTail(text, 2);
  EXPECT_EQ(text, "abcd");
  CutTail(text, 10);
  EXPECT_EQ(text, "");
  EXPECT_EQ(PadRightStr("ab", '.', 4), "ab..");
  EXPECT_EQ(PadRightStr("abcde", '.', 4), "abcde");
  EXPECT_EQ(MakeCharString('x', 3), "xxx");
  EXPECT_EQ(MakeCharString('x', -1), "");
  // The length is capped at 255, the most a Pascal ShortString can hold.
  EXPECT_EQ(ShortStringOfChar('x', 300).size(), 255u);
  EXPECT_EQ(StrOrDefault("", "d"), "d");
  EXPECT_EQ(StrOrDefault("v", "d"), "v");
}

// Counts live instances in a variable the test owns, which must outlive them. A copy would lower
// the count without having raised it, so the objects are held through unique_ptr.
struct TCounted {
  explicit TCounted(int& alive) : alive_(alive) { ++alive_; }
  ~TCounted() { --alive_; }
  int& alive_;
};

TEST(AppStrings, StringAndObjectListOwnsItsObjects) {
  int alive = 0;
  {
    TStringAndObjectList<TCounted> list;
    list.Add("one", std::make_unique<TCounted>(alive));
    list.Add("two", std::make_unique<TCounted>(alive));
    list.Add("three");
    EXPECT_EQ(alive, 2);
    list.PutObject(0, std::make_unique<TCounted>(alive));  // the previous object is freed
    EXPECT_EQ(alive, 2);
    std::unique_ptr<TCounted> kept = list.Extract(1);  // outlives its item
    // Extract took the object but left the item, so deleting the item frees nothing and "three"
    // moves up to index 1.
    list.Delete(1);
    EXPECT_EQ(alive, 2);
    kept.reset();
    EXPECT_EQ(alive, 1);
    EXPECT_EQ(list.IndexOf("THREE"), 1);
    RemoveString(list, "One");
    EXPECT_EQ(alive, 0);
    EXPECT_EQ(list.Count(), 1);
    list.Add("four", std::make_unique<TCounted>(alive));
  }
  EXPECT_EQ(alive, 0);  // the list frees what it still holds
}

TEST(AppStrings, SortedListFindsWithoutCase) {
  TStringAndObjectList<int> list;
  list.SetSorted(true);
  for (const char* name : {"Вода"_w, "арбуз"_w, "Банан"_w, "apple"}) list.Add(name);
  EXPECT_EQ(list.Strings(0), "apple");
  // Sorting ignores case: by plain 1251 byte order the capital Б would come before the small а.
  EXPECT_EQ(list.Strings(1), "арбуз"_w);
  EXPECT_EQ(list.IndexOf("БАНАН"_w), 2);
  EXPECT_EQ(list.IndexOf("груша"_w), -1);

  std::vector<std::string> plain = {"a", "B", "c"};
  RemoveString(plain, "b");
  EXPECT_EQ(plain, (std::vector<std::string>{"a", "c"}));
}

}  // namespace
}  // namespace ferian::applib
