#include "core/text/listmatch.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/text/text.h"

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

TEST(ListMatch, WordListItemsMarkedAsEachItemAsksTheList) {
  const char* lists[] = {"1,2,3", " 2* ; B", "1-3,4", "", "A?C", "[1],2", "*,1-2", "A*;?B;3", "2?,1-*", "b,b;2"};
  // Plain words (some repeated, in another case), masks, ranges, several words in one, blanks.
  const std::vector<std::string> words = {"2", "25", "b", "4", "ABC", "1-3", "[1]", "", " 3 ", "2?", "*",
                                          "A*", "1-*", "X B", "?", "B", " 2", "дт"_w};
  for (const TCharSet& delims : {BlankCommaSemicolon(), TCharSet(",")}) {
    const TWordList set(words, delims);
    for (const char* list : lists) {
      const TWordList split(list, delims);
      for (const TMatchMasks masks : {TMatchMasks::Allowed, TMatchMasks::Exact}) {
        const std::vector<bool> marks = set.MatchingItems(list, masks);
        ASSERT_EQ(marks.size(), words.size());
        for (std::size_t i = 0; i < words.size(); ++i)
          EXPECT_EQ(marks[i], split.HasMatch(words[i], masks))
              << "'" << list << "' / '" << words[i] << "' masks " << (masks == TMatchMasks::Allowed);
      }
    }
  }
  EXPECT_TRUE(TWordList(words, BlankCommaSemicolon()).MatchingItems("ДТ"_w).back());
}

// Every list against every value, both ways (a value's list of items, and the
// items asked one by one), against ListMatch itself: equal words in short and
// hashed lists, prefixes, other masks, ranges, empty and blank values and
// words, delimiters inside values, case (Latin and Cyrillic).
TEST(ListMatch, WordListTableAgainstListMatch) {
  // clang-format off
  std::vector<std::string> lists = {
      "", " ", ";;,", "A", "a", "A,B,C", "10*", "10*,20*", "1*0", "*", "**", "?", "1?3", "10*?", "?0*",
      "0101-0106", "[1],[2]*", "1-*,2", "дт,ТД"_w, "Ё*"_w, "A,,B", " A ; b\t,C ", "8703*,8471*,8517??",
      "01191,0140?", "A*B*C", "*1", "1,2,3,4,5,6,7,8,9,10,11,12*,1?4,1-3", "B,B,b,a,A"};
  // clang-format on
  // A long list is hashed for its equal words: one of every kind.
  std::string longList;
  for (int i = 0; i < 40; ++i) longList += std::to_string(1000 + i) + ",";
  longList += "77*,8?9,[X],5-6,дт"_w;
  lists.push_back(longList);
  // Many prefix words, probed by length: beginnings of one another, repeated
  // ones, in another case, beside masks, range words and equal words; and
  // with "*" (every word) among them.
  std::string prefixList;
  for (int i = 0; i < 30; ++i) prefixList += std::to_string(1000 + i * 3).substr(0, 1 + i % 4) + "*,";
  prefixList += "1*,a*,AB*,дт*,Ё*,8703231*,870323*,8517??,5-6*,[X]*,1?4,01191,Q1"_w;
  lists.push_back(prefixList);
  lists.push_back(prefixList + ",*");
  std::string vehicleList;
  for (int i = 0; i < 40; ++i) vehicleList += std::to_string(87010000 + i * 37).substr(0, 4 + i % 6) + "*;";
  lists.push_back(vehicleList);
  // clang-format off
  const std::vector<std::string> values = {
      "", " ", "\t", ";", "A", "a", " a ", "B", "AB", "ABC", "AXBYC", "10", "100", "1012", "20", "2",
      "103", "1X3", "13", "10*", "1*", "*", "?", "**", "0101-0106", "0101-01*", "[1]", "[2]", "[2]X", "1-3",
      "1-*", "1-2", "дт"_w, "ДТ"_w, "ё"_w, "ЁЖ"_w, "8703231940", "851799", "85179", "01191", "01401",
      "0140", "A B", "a;10", "Z,1012", "X , ,", "1005", "1039", "1040", "779", "77", "809", "819", "[X]",
      "5-6", "11", "12", "129", "124", "21", "01", "1", "0", "A*B", "AB*", "*C", "Q1",
      "8703", "87032", "870323", "8703231", "87010370", "8701037", "87010", "дтр"_w, "ДТ1"_w, "5-67", "[X]Y",
      "1069", "106", "10", "1000", "abc", "8703231940    ", "  1012", "10\t", " \t10", "\t10 ", "\tAB*\t",
      " 1-3 ", "A\tB", " a\tB ", "AB\t\t"};
  // clang-format on
  // The items as given (blank and several-word ones among them) and only
  // those that are one word each.
  const std::vector<std::string> oneWordValues = [&values] {
    std::vector<std::string> words;
    for (const std::string& value : values)
      if (!value.empty() && value.find_first_of(" \t,;") == std::string::npos) words.push_back(value);
    return words;
  }();
  for (const TCharSet& delims : {BlankCommaSemicolon(), TCharSet(",")}) {
    for (const std::vector<std::string>* itemValues : {&values, &oneWordValues}) {
      const TWordList items(*itemValues, delims);
      for (const std::string& list : lists) {
        const TWordList split(list, delims);
        for (const TMatchMasks masks : {TMatchMasks::Allowed, TMatchMasks::Exact}) {
          const std::vector<bool> marks = items.MatchingItems(list, masks);
          ASSERT_EQ(marks.size(), itemValues->size());
          for (std::size_t i = 0; i < itemValues->size(); ++i) {
            const std::string& value = (*itemValues)[i];
            const bool want = ListMatch(value, list, delims, TMatchItems::Any, masks);
            SCOPED_TRACE("'" + list + "' / '" + value + "' masks " +
                         (masks == TMatchMasks::Allowed ? "allowed" : "exact"));
            EXPECT_EQ(split.HasMatch(value, masks), want);
            EXPECT_EQ(marks[i], want);
          }
        }
      }
    }
  }
}

// The split words of a list are kept by the list's text: the same text at
// a new place, a text changed in place, one text under other delimiters and
// a test whose two sides are the same text all answer as a first split
// does; so do many lists asked in turn, which push one another out.
TEST(ListMatch, KeptListsAnswerByTheirText) {
  std::string list = "77, 78; 80";
  EXPECT_TRUE(ListMatch("78", list, BlankCommaSemicolon()));
  const std::string moved = list;  // the same text elsewhere
  EXPECT_TRUE(ListMatch("78", moved, BlankCommaSemicolon()));
  list[5] = '9';  // "77, 79; 80", changed where it lies
  EXPECT_FALSE(ListMatch("78", list, BlankCommaSemicolon()));
  EXPECT_TRUE(ListMatch("79", list, BlankCommaSemicolon()));
  EXPECT_TRUE(ListMatch("79, 80", list, BlankCommaSemicolon(), TMatchItems::All));
  // One text, other delimiters: ", " splits no more.
  EXPECT_FALSE(ListMatch("79", list, TCharSet(";")));
  EXPECT_TRUE(ListMatch("77, 79", list, TCharSet(";")));
  EXPECT_TRUE(ListMatch("77, 79", "77, 79", TCharSet(";")));
  EXPECT_TRUE(ListMatch("a-b", "A-B", TCharSet("-"), TMatchItems::All, TMatchMasks::Exact));
  EXPECT_FALSE(ListMatch("a-b", "A", TCharSet(",")));
  EXPECT_TRUE(ListMatch("a-b", "A", TCharSet("-")));
  // Long lists (split each time, not kept) on either side or both.
  std::string longList(5000, ',');
  longList += "z9";
  EXPECT_TRUE(ListMatch("Z9", longList, BlankCommaSemicolon()));
  EXPECT_TRUE(ListMatch(longList, "z9, 1", BlankCommaSemicolon()));
  EXPECT_TRUE(ListMatch(longList, longList + ",x", BlankCommaSemicolon(), TMatchItems::All));
  EXPECT_FALSE(ListMatch(longList + ",x", longList + ",y", BlankCommaSemicolon(), TMatchItems::All));
}

TEST(ListMatch, ManyListsInTurnAnswerAsFirstSplits) {
  // Lists and values from a small alphabet, so that many pairs match.
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i) {
    std::string text;
    for (int w = 0; w <= i % 4; ++w) {
      if (w > 0) text += (i + w) % 3 == 0 ? "; " : ",";
      text += static_cast<char>('a' + (i * 7 + w * 3) % 11);
      if ((i + w) % 5 == 0) text += '*';
      if ((i + w) % 7 == 0) text += static_cast<char>('0' + w);
    }
    texts.push_back(text);
  }
  const auto answers = [&texts](std::vector<bool>& out) {
    for (std::size_t i = 0; i < texts.size(); ++i)
      for (const std::size_t j : {i, (i * 13 + 5) % texts.size(), (i + 1) % texts.size()})
        for (const TMatchItems items : {TMatchItems::Any, TMatchItems::All})
          out.push_back(ListMatch(texts[i], texts[j], BlankCommaSemicolon(), items));
  };
  // Each pair asked first of a fresh thread (whose kept lists are empty)...
  std::vector<bool> first;
  for (std::size_t i = 0; i < texts.size(); ++i)
    for (const std::size_t j : {i, (i * 13 + 5) % texts.size(), (i + 1) % texts.size()})
      for (const TMatchItems items : {TMatchItems::Any, TMatchItems::All}) {
        bool answer = false;
        std::thread([&] { answer = ListMatch(texts[i], texts[j], BlankCommaSemicolon(), items); }).join();
        first.push_back(answer);
      }
  // ...and all of them in turn, twice, in one thread.
  std::vector<bool> inTurn;
  answers(inTurn);
  answers(inTurn);
  ASSERT_EQ(inTurn.size(), 2 * first.size());
  std::size_t matched = 0;
  for (std::size_t k = 0; k < first.size(); ++k) {
    EXPECT_EQ(inTurn[k], first[k]) << k;
    EXPECT_EQ(inTurn[first.size() + k], first[k]) << k;
    matched += first[k];
  }
  EXPECT_GT(matched, first.size() / 4);
  EXPECT_LT(matched, first.size());
}
