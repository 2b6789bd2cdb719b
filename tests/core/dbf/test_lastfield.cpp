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

// Every name noted over every name noted before (short ones in the text's
// own room, long ones on the heap) reads as itself, nothing of the one
// before left.
TEST(LastFieldName, NotedOverEveryName) {
  const std::vector<std::string> names = Names();
  for (const std::string& before : names) {
    for (const std::string& name : names) {
      SCOPED_TRACE(before + " -> " + name);
      std::string last = before;
      NoteLastFieldName(last, name);
      EXPECT_EQ(last, name);
      // Noted again, and back.
      NoteLastFieldName(last, name);
      EXPECT_EQ(last, name);
      NoteLastFieldName(last, before);
      EXPECT_EQ(last, before);
    }
  }
  // One text noted over by all names in turn, twice round.
  std::string last;
  for (int round = 0; round < 2; ++round) {
    for (const std::string& name : names) {
      NoteLastFieldName(last, name);
      ASSERT_EQ(last, name);
    }
  }
}
