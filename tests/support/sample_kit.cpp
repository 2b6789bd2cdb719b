/*
 * Opens a document of the built sample kit in a runtime. Paths and settings come first, then the
 * log, the fixed clock and the document kinds; only then can the sample's kind be looked up and
 * its document prepared. A failed ASSERT leaves just the helper that holds it, so the calling test
 * runs on and doc may still be empty.
 */
#include "tests/support/sample_kit.h"

#include <gtest/gtest.h>

#include "core/files/fileio.h"
#include "core/text/text.h"
#include "core/run/checkrun.h"
#include "core/text/datetime.h"
#include "core/zorvel/dcfkinds.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/zrvsetup.h"
#include "tests/support/test_paths.h"

namespace ferian::testing {

std::string SampleKitDir() { return std::string(FERIAN_BINARY_DIR) + "/samples/"; }
std::string SampleZorvelDir() { return SampleKitDir() + "zorvel/"; }

std::vector<TKitSample> KitSamples() {
  std::vector<TKitSample> samples;
  std::string text;
  EXPECT_TRUE(ReadWholeFile(SampleKitDir() + "docs/samples.list", text)) << "the sample kit's list of samples";
  for (const std::string& raw : SplitText(text, "\n")) {
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> words;
    for (const std::string& word : SplitText(line, " \t"))
      if (!word.empty()) words.push_back(word);
    // EXPECT reports but does not stop: a line "a b c d" fails the test and still yields {a, b,
    // c}, while a one-word line is dropped below.
    EXPECT_TRUE(words.size() == 2 || words.size() == 3) << "samples.list: " << line;
    if (words.size() < 2) continue;
    samples.push_back({words[0], words[1], words.size() > 2 ? words[2] : std::string()});
  }
  return samples;
}

void OpenSampleDeclaration(TRuntime& rt, const TempDir& user, std::unique_ptr<TCheckDoc>& doc,
                           TFormatVersions versions) {
  OpenSampleDocument(rt, user, doc, {"gtd1", "GTD"}, versions);
}

void OpenSampleDocument(TRuntime& rt, const TempDir& user, std::unique_ptr<TCheckDoc>& doc,
                        const TKitSample& sample, TFormatVersions versions,
                        const std::string& documentFolder, bool* prepared, const std::string& zrvIni) {
  const std::string zorvel = SampleZorvelDir();
  ASSERT_TRUE(FileExists(zorvel + "Zrv.ini")) << "the sample kit is built by the target samplekit";
  rt.ZrvPath = zorvel;
  // Only the settings file is swapped by zrvIni; ZrvPath stays the kit's folder, and that is where
  // ReadEdSettings looks.
  rt.ZrvIniPath = zrvIni.empty() ? zorvel + "Zrv.ini" : zrvIni;
  rt.settings.RefFromZrvIni = true;
  ReadDeclProgramSettings(rt);
  if (versions == TFormatVersions::FromKit) ReadEdSettings(rt, rt.ZrvPath);
  rt.ParvekDir = std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/";
  rt.UserErrFile = user.File("UsrErrInf.Chk");
  rt.log.Open(user.File("Dolmex.log"));
  rt.clock.Fix(EncodeDate(2026, 1, 20) + EncodeTime(9, 0, 0, 0));
  ASSERT_TRUE(LoadDocKinds(rt));
  rt.DocBaseDir = documentFolder.empty() ? SampleKitDir() + "docs/" + sample.Name + "/" : documentFolder;
  const TDocInfo* kind = rt.DocsList.FindDocKind(sample.Kind);
  ASSERT_NE(kind, nullptr) << sample.Kind;
  const bool ready = PrepareCheckDoc(rt, *kind, nullptr, doc, 1);
  if (prepared)
    *prepared = ready;
  else
    ASSERT_TRUE(ready);
  // Reached with ready false only when the caller passed prepared, since the ASSERT above returns
  // otherwise. The reset keeps the caller from using a refused document.
  if (!ready) {
    doc.reset();
    return;
  }
  // doc keeps ownership; the check state is handed a bare pointer.
  rt.CheckState.StartDocument(doc.get());
}

std::string RunLogText(const TRuntime& rt) {
  std::string bytes;
  ReadWholeFile(rt.log.FileName(), bytes);
  return bytes;
}

}  // namespace ferian::testing
