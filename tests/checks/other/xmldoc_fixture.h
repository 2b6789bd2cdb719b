// A check of one of the maker's XML electronic documents in a test runtime
// set up as the start-up sets it up for the sample kit: the kit's document
// kinds (with their field lists), references and catalogue, the clock fixed
// at 20.01.2026. The document is an XML text of our own in the maker's form,
// edited element by element from a base text, and checked through the XML
// document driver with the checkers registered as the program registers them.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "checks/other/xml/register.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/findings/errlist.h"
#include "core/run/checkdriver.h"
#include "core/run/checkrun.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"
#include "core/zorvel/errcatalog.h"
#include "tests/support/sample_kit.h"
#include "tests/support/temp_dir.h"

namespace ferian::testing {

// One edit of the base text: the element's new text, or none to
// remove the element. An element the text lacks is added before the root's end.
// An element name written "+NAME" inserts the text as it is after the element NAME.
struct TXmlEdit {
  std::string Element;
  std::optional<std::string> Text;
  int Occurrence = 1;  // which occurrence of the element in the text
};

// The base text with the edits applied.
inline std::string EditXml(std::string text, const std::vector<TXmlEdit>& edits, const std::string& rootName) {
  for (const TXmlEdit& edit : edits) {
    if (!edit.Element.empty() && edit.Element[0] == '+') {
      const std::string close = "</" + edit.Element.substr(1) + ">";
      std::size_t at = text.find(close);
      for (int n = 1; n < edit.Occurrence && at != std::string::npos; ++n) at = text.find(close, at + 1);
      if (at != std::string::npos && edit.Text) text.insert(at + close.size(), *edit.Text);
      continue;
    }
    const std::string open = "<" + edit.Element + ">";
    const std::string close = "</" + edit.Element + ">";
    std::size_t at = text.find(open);
    for (int n = 1; n < edit.Occurrence && at != std::string::npos; ++n) at = text.find(open, at + 1);
    if (at != std::string::npos) {
      const std::size_t end = text.find(close, at) + close.size();
      if (edit.Text) {
        text.replace(at, end - at, open + *edit.Text + close);
      } else {
        // The element goes with the blanks and the line end after it.
        std::size_t after = end;
        while (after < text.size() && (text[after] == ' ' || text[after] == '\n')) ++after;
        text.erase(at, after - at);
      }
    } else if (edit.Text) {
      text.insert(text.find("</" + rootName + ">"), "  " + open + *edit.Text + close + "\n");
    }
  }
  return text;
}

class XmlDocCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::unique_ptr<TCheckDoc> gtd;
    OpenSampleDeclaration(rt, user, gtd, TFormatVersions::FromKit);
    LoadDcfKinds(rt, rt.ZrvPath);
    RegisterXmlDocumentChecks(rt);
    rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  }

  // Reads and checks an XML text of the kind; false when it cannot be read.
  bool Check(const std::string& kind, const std::string& utf8Text) {
    auto document = std::make_unique<TDocument>(rt, kind);
    if (!document->LoadFromXml(utf8Text, user.File("document.xml"), false, true)) return false;
    model = document.get();
    PrepareXmlCheckDoc(rt, std::move(document), user.File("document.xml"), ctx);
    RunXmlDocumentCheck(rt, *ctx);
    return true;
  }

  // The findings as "code@box=required value", the box the last part of the field path.
  std::set<std::string> Findings() const {
    std::set<std::string> out;
    for (const auto& e : ctx->Errors.DocErrors()) {
      std::string path = e->FieldPath;
      const std::size_t slash = path.find_last_of('\\');
      if (slash != std::string::npos) path.erase(0, slash + 1);
      out.insert(std::to_string(e->Code) + "@" + path + "=" + e->RequiredValue);
    }
    return out;
  }
  const TDocError* FindingOf(int code) const {
    for (const auto& e : ctx->Errors.DocErrors())
      if (e->Code == code) return e.get();
    return nullptr;
  }

  TempDir user;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> ctx;
  TDocument* model = nullptr;
};

// The findings in the order given, as a set.
inline std::set<std::string> FindingSet(std::initializer_list<const char*> items) {
  return std::set<std::string>(items.begin(), items.end());
}

}  // namespace ferian::testing
