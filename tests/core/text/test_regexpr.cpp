#include "core/text/regexpr.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/text/listmatch.h"
#include "core/text/text.h"

using namespace ferian;

TEST(MaskWithSets, StarsQuestionMarksAndSets) {
  struct Case {
    std::string text;
    std::string mask;
    bool match;
  } cases[] = {
      {"8471300000", "84[67]*", true},
      {"8571300000", "84[67]*", false},
      {"8471300000", "84[!56]*", true},
      {"8451300000", "84[!56]*", false},
      {"8471300000", "8?7*0", true},
      {"8471300000", "8?7*1", false},
      {"ru", "R?", true},
      {"РОССИЯ"_w, "р*я"_w, true},  // Cyrillic without regard to case
      {"b", "[a-c]", true},
      {"d", "[a-c]", false},
      {"[x", "[x", true},  // a '[' without ']' is itself
      {"", "*", true},
      {"", "?", false},
      {"abc", "", false},
      {"abc", "***", true},
      {"abcabc", "*b*c", true},
      {"abcabd", "*b*c", false},
      {"aXbXc", "a*b*c", true},
      {"a*b", "a[*]b", true},  // a star inside a set is a character
      {"acb", "a[*]b", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesMaskWithSets(c.text, c.mask), c.match) << c.text << " / " << c.mask;
}

// Many stars: every true match is found, however many stars stand before it,
// and a mask of many stars that cannot match answers at once.
TEST(MaskWithSets, ManyStarsMatchInLinearTime) {
  std::string mask, text;
  for (int i = 0; i < 80; ++i) {
    mask += "*a";
    text += "xa";
  }
  EXPECT_TRUE(MatchesMaskWithSets(text, mask));
  std::string hopeless;
  for (int i = 0; i < 30; ++i) hopeless += "*a";
  hopeless += "*b";
  EXPECT_FALSE(MatchesMaskWithSets(std::string(10000, 'a'), hopeless));
  EXPECT_TRUE(MatchesMaskWithSets(std::string(10000, 'a') + "b", hopeless));
}

// "*" and "?" mean what they mean to the list matching.
TEST(MaskWithSets, AgreesWithTheListMatchingMasks) {
  std::mt19937 random(14);
  auto word = [&](const char* alphabet, int maxLength) {
    std::string w;
    const int length = static_cast<int>(random() % static_cast<unsigned>(maxLength + 1));
    const std::string letters(alphabet);
    for (int i = 0; i < length; ++i) w += letters[random() % letters.size()];
    return w;
  };
  for (int i = 0; i < 5000; ++i) {
    const std::string text = word("ab", 8);
    const std::string mask = word("ab*?", 6);
    EXPECT_EQ(MatchesMaskWithSets(text, mask), MatchesMask(text, mask)) << text << " / " << mask;
  }
}
