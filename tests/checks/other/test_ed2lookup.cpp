/*
 * Checks reading linked documents by reference from a temporary folder that stands in for the
 * runtime's documents folder. The tests write small contract files there, then read back a single
 * field or the contract number held in the text entries.
 */
#include "checks/other/ed2lookup.h"

#include <gtest/gtest.h>

#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

// Electronic documents as files of the documents folder.
class Ed2LookupTest : public ::testing::Test {
 protected:
  Ed2LookupTest() { rt.DocBaseDir = dir.Path(); }
  std::string Contract(const char* name, const char* texts) {
    return dir.Write(name, std::string("<Contract><ContractTerms_Amount>1500.5</ContractTerms_Amount>") + texts +
                               "</Contract>");
  }
  // Declared before rt, so it is destroyed after it and the folder outlives the runtime pointing
  // at it.
  TempDir dir;
  TRuntime rt;
};

}  // namespace

TEST_F(Ed2LookupTest, FieldOfADocumentOfTheDocumentsFolder) {
  Contract("{6F9619FF-8B86-D011-B42D-00CF4FC964FF}.xml", "");
  const std::string reference = "{6F9619FF-8B86-D011-B42D-00CF4FC964FF}.xml";
  EXPECT_EQ(GetEd2DocField(rt, reference, "ContractTerms_Amount"), "1500.5");
  EXPECT_EQ(GetEd2DocField(rt, "{00000000-0000-0000-0000-000000000001}.xml", "ContractTerms_Amount"), "");
  // A reference never leads out of the documents folder.
  EXPECT_EQ(GetEd2DocField(rt, "../" + reference, "ContractTerms_Amount"), "1500.5");
  EXPECT_FALSE(OpenEd2Doc(rt, "/etc/passwd"));
  EXPECT_FALSE(OpenEd2Doc(rt, ""));
}

// The number is accepted as the first or second word; in "No N 12345678/1234/1234/1/1" it is
// third, so the result is empty.
TEST_F(Ed2LookupTest, ContractNumberOfTheFirstEntry03031) {
  struct Case {
    const char* doc;
    const char* number;
  } cases[] = {
      {"12345678/1234/1234/1/1 FROM", "12345678/1234/1234/1/1"},
      {"No 12345678/1234/1234/1/1", "12345678/1234/1234/1/1"},
      {"No 123", ""},
      // Words at runs of blanks.
      {"No  12345678/1234/1234/1/1", "12345678/1234/1234/1/1"},
      {"  12345678/1234/1234/1/1   FROM", "12345678/1234/1234/1/1"},
      {"No N 12345678/1234/1234/1/1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.doc);
    // The entries around the tested one hold well-formed numbers: a wrong code match would return
    // the 9s, and falling through to a later 03031 would return the 1s instead of an empty string.
    const std::string texts = std::string("<TXT><Code>01011</Code><Doc>99999999/9999/9999/9/9</Doc></TXT>") +
                              "<TXT><Code>03031</Code><Doc>" + c.doc + "</Doc></TXT>" +
                              "<TXT><Code>03031</Code><Doc>11111111/1111/1111/1/1</Doc></TXT>";
    Contract("contract.xml", texts.c_str());
    // Each case rewrites the same file name, so a document cached from the previous case must be
    // dropped first.
    rt.State<TEd2LookupState>().CachedEd2Doc.reset();
    EXPECT_EQ(GetEd2ContractNumber(rt, "contract.xml"), c.number);
  }
}
