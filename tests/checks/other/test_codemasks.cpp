/*
 * Runs MatchCodeMasks over a table of codes and comma-separated mask lists. Items are tried from
 * left to right: the first that fits decides, a trailing "^" turns its answer into false, and a
 * list where nothing fits gives false.
 */
#include "checks/other/codemasks.h"

#include <gtest/gtest.h>

using namespace ferian;

TEST(CodeMasks, FirstMatchingItemDecides) {
  struct Case {
    const char* code;
    const char* masks;
    bool result;
  } cases[] = {
      {"8703101100", "*", true},
      {"", "*", true},
      {"8703101100", "*^", false},
      {"", "8703*", false},
      {"8703101100", "", false},
      {"8703101100", " , ,", false},
      {"8703", "8703*", true},
      {"870", "8703*", false},
      {"8703101100", " 8703* ", true},
      {"8703101100", "\t8703*\r\n", true},
      // A prefix longer than ten characters is passed over.
      {"870310110099", "87031011009*,8704*", false},
      {"870310110099", "87031011009*,8703*", true},
      {"8703101100", "^,8703*", true},
      {"8701234090", "87012??090^,87012*", false},
      {"8701299999", "87012??090^,87012*", true},
      {"8701234090", "87012??090,87012*^", true},
      {"8701299999", "87012??090,87012*^", false},
      {"8716801000", "871680*^,871690*^,8716*", false},
      {"8716901000", "871680*^,871690*^,8716*", false},
      {"8716100000", "871680*^,871690*^,8716*", true},
      {"8716801000", "8716*,871680*^", true},
      // Whole codes compare by length; "?" is one place; case counts.
      {"87012", "87012??090", false},
      {"870123409", "87012??090", false},
      {"abc", "ABC", false},
      {"8703*", "8703?", true},
      {"8703*1", "8703*1", true},
  };
  // EXPECT keeps the loop going, so one failing row doesn't hide the rest.
  for (const Case& c : cases) EXPECT_EQ(MatchCodeMasks(c.code, c.masks), c.result) << c.code << " in " << c.masks;
}
