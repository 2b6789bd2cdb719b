// The application for release before the declaration checked through the
// XML document driver: the kit's application (docs/arg1) without its faults,
// edited element by element per case.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "core/text/textutil.h"
#include "tests/checks/other/xmldoc_fixture.h"

namespace ferian::testing {

constexpr const char* kKind = "APPRELEASEGOODSBEFOREDT";
constexpr const char* kRoot = "VORNAPPRELEASEGOODSBEFOREDT";
constexpr const char* kContractDate = "SignatoryRepresentativeDetails_RepresentativeContractDetails_PrDocumentDate";

class ReleaseCheckTest : public ferian::testing::XmlDocCheckTest {
 protected:
  // The kit's application without its two faults, with the edits.
  std::string Application(const std::vector<TXmlEdit>& edits = {}) const {
    std::string text;
    EXPECT_TRUE(ReadWholeFile(ferian::testing::SampleKitDir() + "docs/arg1/application.xml", text));
    // Edited in the code page of the texts of this file.
    text = ReplaceText(Utf8ToWin1251(text), "encoding=\"UTF-8\"", "encoding=\"windows-1251\"");
    // The second goods item's number and its invoice's date put right.
    text = ReplaceText(text, "<GoodsNumeric>3</GoodsNumeric>", "<GoodsNumeric>2</GoodsNumeric>");
    text = ReplaceText(text, "<PrDocumentDate>2026-01-22</PrDocumentDate>", "<PrDocumentDate>2026-01-12</PrDocumentDate>");
    std::vector<TXmlEdit> all = {{"GoodsQuantity", "2"}, {kContractDate, "2026-01-15"}};
    all.insert(all.end(), edits.begin(), edits.end());
    return ferian::testing::EditXml(text, all, kRoot);
  }
  void CheckApplication(const std::vector<TXmlEdit>& edits = {}) { ASSERT_TRUE(Check(kKind, Application(edits))); }
  const TGtdInfo& Info() const { return *GtdInfoOf(*ctx); }
};

struct TCase {
  const char* name;
  std::vector<TXmlEdit> edits;
  std::set<std::string> findings;
};


}  // namespace ferian::testing
