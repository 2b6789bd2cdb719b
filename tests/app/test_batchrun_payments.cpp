// The sample declaration with bad payment and box 54 data, checked by the
// built program in batch mode: its findings and a finished protocol.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files/fileio.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/sample_run.h"
#include "tests/support/test_paths.h"

using namespace ferian;

namespace {

std::string U(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A table of the kit's sample declaration (its description) with the rows given.
std::string KitTableWithRows(const std::string& name, const std::vector<std::string>& rows) {
  std::string text;
  EXPECT_TRUE(ReadWholeFile(std::string(FERIAN_SOURCE_DIR) + "/samples/docs/gtd1/" + name + ".txt", text)) << name;
  std::string kept;
  for (const std::string& line : SplitText(text, "\n"))
    if (line.rfind("row ", 0) != 0 && !line.empty()) kept += line + "\n";
  for (const std::string& row : rows) kept += "row " + row + "\n";
  return kept;
}

}  // namespace

TEST(SampleBatchRunPayments, BadPaymentAndBox54DataGiveFindings) {
  ferian::testing::TSampleRun run;
  const char* const key = "10130010 | 20.01.2026 | 0000123 | ";
  ferian::testing::WriteDbf(run.dir, "docs/gtd1/DBRPLATV.DBF",
                            KitTableWithRows("DBRPLATV.DBF", {std::string(key) + U(u8"0 | 1010 | 30000.00 | 643 | | БН"),
                                                              std::string(key) + U(u8"0 | 5010 | 781113.81 | 111 | 0 | БН")}));
  ferian::testing::WriteDbf(run.dir, "docs/gtd1/DBRSUMPP.DBF",
                            KitTableWithRows("DBRSUMPP.DBF", {std::string(key) + "1010 | 643 | 118 | 16.01.2026 | 643 | ABCDEFGHIJ | 770101001",
                                                              std::string(key) + "5010 | 643 | 121 | 16.01.2026 | 643 | 7701234560 | 770101001"}));
  ferian::testing::WriteDbf(run.dir, "docs/gtd1/DBRTECHD.DBF",
                            KitTableWithRows("DBRTECHD.DBF", {std::string(key) + U(u8"1 | 11004 | 15/2026 | 10.01.2026 | ДОВЕРЕННОСТЬ | 4 | ../../x"),
                                                              std::string(key) + U(u8"1 | 11001 | 45 01 123456 | 01.02.2010 | ПАСПОРТ | 3 | 7C9E6679-7425-40DE-944B-E07FC1F90AE7.xml")}));
  const std::string protocol = Win1251ToUtf8(run.Check("protocol.txt", {"/TXT", "/Log"}));
  const std::vector<std::string> expected = {
      U(u8"Поле: GB3"),       // the unknown currency
      U(u8"Поле: INNPLAT"),   // a payer number of letters
  };
  for (const std::string& part : expected) EXPECT_NE(protocol.find(part), std::string::npos) << part << "\n" << protocol;
  // The authority document's entry is there although its reference has
  // folders before the name: only the file name names the document.
  EXPECT_EQ(protocol.find(U(u8"Поле: G5444")), std::string::npos) << protocol;
}
