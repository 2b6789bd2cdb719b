#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/dbf/lastfield.h"

using namespace ferian;

namespace {

// Names of every length up to 18 and a long one, from "A" to "ABC...".
std::vector<std::string> Names() {
  std::vector<std::string> names;
  for (std::size_t n = 0; n <= 18; ++n) {
    std::string name;
    for (std::size_t i = 0; i < n; ++i) name += static_cast<char>('A' + (i + n) % 26);
    names.push_back(name);
  }
  names.push_back(std::string(40, 'Q'));
  return names;
}

}  // namespace

// Every name noted over every name noted before (short ones in the note's
// own room, long ones in its text) reads as itself, nothing of the one
// before left.
TEST(LastFieldName, NotedOverEveryName) {
  const std::vector<std::string> names = Names();
  for (const std::string& before : names) {
    for (const std::string& name : names) {
      SCOPED_TRACE(before + " -> " + name);
      TLastFieldName last;
      last.assign(before);
      EXPECT_EQ(last, before);
      NoteLastFieldName(last, name);
      EXPECT_EQ(last, name);
      EXPECT_EQ(last.size(), name.size());
      // Noted again, and back.
      NoteLastFieldName(last, name);
      EXPECT_EQ(last, name);
      NoteLastFieldName(last, before);
      EXPECT_EQ(last, before);
    }
  }
  // One note noted over by all names in turn, twice round.
  TLastFieldName last;
  EXPECT_TRUE(last.empty());
  for (int round = 0; round < 2; ++round) {
    for (const std::string& name : names) {
      NoteLastFieldName(last, name);
      ASSERT_EQ(last, name);
    }
  }
  last.clear();
  EXPECT_EQ(last, "");
}

// A short name whose text lies on the heap (a text that once held more) is
// noted as one in the text's own room; the note reads as text where the
// crash report and the logs take it.
TEST(LastFieldName, ShortNameOfAHeapText) {
  for (std::size_t n = 0; n <= 18; ++n) {
    std::string name(40, 'x');
    name.assign(n, 'G');
    ASSERT_GE(name.capacity(), 40u);
    TLastFieldName last;
    last = "LONG_NAME_OF_A_FIELD";
    NoteLastFieldName(last, name);
    EXPECT_EQ(last, name);
    std::string copy = "before";
    copy = last;
    EXPECT_EQ(copy, name);
    EXPECT_EQ(std::string("field ") + last, "field " + name);
    EXPECT_FALSE(last != std::string_view(name));
  }
}
