// Every finding code of the reference checks has its message in the
// program's error catalogue.
#include <gtest/gtest.h>

#include <string>

#include "core/files/fileio.h"
#include "core/text/text.h"
#include "tests/support/test_paths.h"

using namespace ferian;

// Reads the catalogue file line by line, gathers the codes that have text under its [ErrText]
// header, then looks up each expected code among them.
TEST(RefsCatalogue, EveryReferenceFindingHasATemplate) {
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/Errors.Chk.utf8", bytes));
  bool inTexts = false;
  std::string codes;
  for (const std::string& raw : SplitText(bytes, "\n")) {
    const std::string line = Trim(raw);
    if (StartsStr("[", line)) {
      // Any other header ends the section, so its keys are not counted.
      inTexts = SameText(line, "[ErrText]");
      continue;
    }
    const std::size_t eq = line.find('=');
    if (!inTexts || eq == std::string::npos || Trim(line.substr(eq + 1)).empty()) continue;
    // Commas on both sides keep matches whole: 11 is stored as ",11,", which a search for ",1,"
    // does not hit.
    codes += "," + Trim(line.substr(0, eq)) + ",";
  }
  for (const char* code : {"1", "3", "4", "5", "87", "88", "89"})
    EXPECT_NE(codes.find(std::string(",") + code + ","), std::string::npos)
        << "no template for code " << code;
}
