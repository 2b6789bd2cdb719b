// The box ids of the XML electronic-document checkers: a finding shows the
// value of the element it names. Over the XML samples (the kit's release
// application and express register, the statistical forms of the test data),
// as they are and with every element's text overwritten so that most rules
// find something, each finding's value is compared with the value the
// document holds at the finding's field path, read again from the root.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/documents/document.h"
#include "core/findings/errlist.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/errcatalog.h"
#include "tests/checks/other/xmldoc_fixture.h"
#include "tests/support/test_paths.h"

using namespace ferian;

namespace {

struct TXmlSample {
  std::string Kind;
  std::string Path;
};

std::vector<TXmlSample> XmlSamples() {
  const std::string kit = ferian::testing::SampleKitDir() + "docs/";
  const std::string data = std::string(FERIAN_TEST_DATA) + "/xmldoc/";
  return {{"APPRELEASEGOODSBEFOREDT", kit + "arg1/application.xml"},
          {"EXPRESSCARGODECLARATION", kit + "ecd1/register.xml"},
          {"STATICFORM", data + "staticform_goods.xml"},
          {"STATICFORM", data + "staticform_nogoods.xml"}};
}

// The text with every element's own text (one without child elements)
// replaced by the filler.
std::string Overwritten(const std::string& text, const std::string& filler) {
  static const std::regex leaf(">[^<>\n]+</");
  return std::regex_replace(text, leaf, ">" + filler + "</");
}

// A field path as a finding shows it ("BLOCK\n\...\FIELD", upper case) in
// the form the document reads ("BLOCK=n\...\FIELD").
std::string ReadablePath(const std::string& fieldPath) {
  std::vector<std::string> parts = SplitText(fieldPath, "\\");
  if (!parts.empty() && parts.front() == "MAIN") parts.erase(parts.begin());
  std::string path;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!path.empty()) path += "\\";
    path += parts[i];
    const bool occurrence = i + 2 < parts.size() && !parts[i + 1].empty() &&
                            parts[i + 1].find_first_not_of("0123456789") == std::string::npos;
    if (occurrence) path += "=" + parts[++i];
  }
  return path;
}

class XmlBoxIdTest : public ferian::testing::XmlDocCheckTest {
 protected:
  void SetUp() override {
    XmlDocCheckTest::SetUp();
    // The maker's catalogue, so that the messages show what "%F" gives.
    std::string catalogue;
    ASSERT_TRUE(ReadWholeFile(std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/Errors.Chk.utf8", catalogue));
    rt.ParvekDir = user.File("Parvek/");
    user.Write("Parvek/Errors.Chk", Utf8ToWin1251(catalogue));
    ReadErrorTexts(rt);
    ReadErrorLevels(rt);
  }
};

}  // namespace

TEST_F(XmlBoxIdTest, EveryFindingShowsTheValueOfItsElement) {
  int findings = 0, withValue = 0;
  for (const TXmlSample& sample : XmlSamples()) {
    std::string text;
    ASSERT_TRUE(ReadWholeFile(sample.Path, text)) << sample.Path;
    for (const std::string& filler : {std::string(), std::string("1"), std::string("XX")}) {
      SCOPED_TRACE(sample.Path + " filled with \"" + filler + "\"");
      ASSERT_TRUE(Check(sample.Kind, filler.empty() ? text : Overwritten(text, filler)));
      for (const auto& e : ctx->Errors.DocErrors()) {
        ++findings;
        model->SetCurrentBlock(model->Root());
        const std::string path = ReadablePath(e->FieldPath);
        const std::string value = model->GetValueByPath(path, true);
        if (value.empty()) continue;
        ++withValue;
        EXPECT_EQ(e->FieldValue, value) << e->Code << " on " << path;
        EXPECT_EQ(e->Message.find("Значение \"\""_w), std::string::npos)
            << e->Code << " on " << path << ": " << Win1251ToUtf8(e->Message);
      }
    }
  }
  // The walk met findings enough to mean something.
  EXPECT_GT(findings, 100);
  EXPECT_GT(withValue, 50);
}
