#include "core/text/listmatch.h"

#include <gtest/gtest.h>

#include "core/text/text.h"
#include "core/text/wordset.h"

using namespace ferian;

TEST(ListMatch, Cases) {
  struct Case {
    std::string first, second;
    TMatchItems items;
    TMatchMasks masks;
    bool want;
  } cases[] = {
      {"1012", "10*, 20*", TMatchItems::Any, TMatchMasks::Allowed, true},
      {"1012", "10*, 20*", TMatchItems::Any, TMatchMasks::Exact, false},
      {"10*", "1012", TMatchItems::Any, TMatchMasks::Allowed, true},  // mask on either side
      {"0101-0106", "0101-0106", TMatchItems::Any, TMatchMasks::Allowed, true},
      {"0101-01*", "0101-0106", TMatchItems::Any, TMatchMasks::Allowed, false},  // hyphen: equality only
      {"[A]", "[*", TMatchItems::Any, TMatchMasks::Allowed, false},
      {"b;d", "a,b,c,d,e", TMatchItems::All, TMatchMasks::Allowed, true},
      {"a,b,c,d,e", "b;d", TMatchItems::All, TMatchMasks::Allowed, true},  // the shorter list is walked
      {"b;x", "a,b,c,d,e", TMatchItems::All, TMatchMasks::Allowed, false},
      {"", "", TMatchItems::Any, TMatchMasks::Allowed, false},
      {" ,; ", "a", TMatchItems::Any, TMatchMasks::Allowed, false},
      {"a", ";;", TMatchItems::All, TMatchMasks::Allowed, false},
      {" /ONE ", "/RTF /ONE", TMatchItems::Any, TMatchMasks::Allowed, true},
      {"1?3", "123", TMatchItems::Any, TMatchMasks::Allowed, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ListMatch(c.first, c.second, BlankCommaSemicolon(), c.items, c.masks), c.want)
        << "'" << c.first << "' vs '" << c.second << "'";
}

TEST(ListMatch, CyrillicIsUpperCased) {
  EXPECT_TRUE(ListMatch("дт"_w, "ТД, ДТ"_w, BlankCommaSemicolon()));
  EXPECT_TRUE(ListMatch("ё"_w, "Ё"_w, BlankCommaSemicolon()));
}

TEST(ListMatch, Masks) {
  EXPECT_TRUE(MatchesMask("ABCDEF", "A*F"));
  EXPECT_TRUE(MatchesMask("ABCDEF", "*"));
  EXPECT_FALSE(MatchesMask("ABCDEF", "A*E"));
  EXPECT_TRUE(MatchesMask("", "*"));
  EXPECT_FALSE(MatchesMask("AB", "???"));
  // a '*' in the text is an ordinary character for the mask's own '*'
  EXPECT_TRUE(MatchesMask("*X", "*"));
  EXPECT_TRUE(MatchesMask("10*", "1*"));
  EXPECT_TRUE(ListMatch("9*", "*", BlankCommaSemicolon()));
}

TEST(ListMatch, WordListAnswersAsListMatchOfOneWord) {
  const char* lists[] = {"1,2,3", " 2* ; B", "1-3,4", "", "A?C", "[1],2", "*,1-2", "A*;?B;3", "2?,1-*"};
  const char* words[] = {"2", "25", "b", "4", "ABC", "1-3", "[1]", "", " 3 ", "2?", "*", "A*", "1-*", "X B", "?"};
  for (const char* list : lists) {
    const TWordList split(list, BlankCommaSemicolon());
    for (const char* word : words) {
      SCOPED_TRACE(std::string(list) + " / " + word);
      EXPECT_EQ(split.HasMatch(word), ListMatch(word, list, BlankCommaSemicolon()));
      EXPECT_EQ(split.HasMatch(word, TMatchMasks::Exact),
                ListMatch(word, list, BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Exact));
    }
  }
}

TEST(ListMatch, WordSetMarksAsEachWordAsksTheList) {
  const char* lists[] = {"1,2,3", " 2* ; B", "1-3,4", "", "A?C", "[1],2", "*,1-2", "A*;?B;3", "2?,1-*", "b,b;2"};
  // Plain words (some repeated, in another case), masks, ranges, several words in one, blanks.
  const std::vector<std::string> words = {"2", "25", "b", "4", "ABC", "1-3", "[1]", "", " 3 ", "2?", "*",
                                          "A*", "1-*", "X B", "?", "B", " 2", "дт"_w};
  for (const TCharSet& delims : {BlankCommaSemicolon(), TCharSet(",")}) {
    const TWordSet set(words, delims);
    for (const char* list : lists) {
      const TWordList split(list, delims);
      for (const TMatchMasks masks : {TMatchMasks::Allowed, TMatchMasks::Exact}) {
        const std::vector<bool> marks = set.Matches(list, masks);
        ASSERT_EQ(marks.size(), words.size());
        for (std::size_t i = 0; i < words.size(); ++i)
          EXPECT_EQ(marks[i], split.HasMatch(words[i], masks))
              << "'" << list << "' / '" << words[i] << "' masks " << (masks == TMatchMasks::Allowed);
      }
    }
  }
  EXPECT_TRUE(TWordSet(words, BlankCommaSemicolon()).Matches("ДТ"_w).back());
}
