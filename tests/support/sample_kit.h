// The built sample kit (target samplekit) opened in a runtime as start-up
// opens the declaration program's folder, with the sample declaration for
// goods prepared for a check.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "tests/support/temp_dir.h"

namespace ferian::testing {

// The kit's folder and its declaration program's folder, ending with '/'.
std::string SampleKitDir();
std::string SampleZorvelDir();

enum class TFormatVersions { Default, FromKit };

// One sample document of the kit: its folder under docs/, its kind code and,
// for a document that is one file of the folder (the maker's XML electronic
// documents), the file's name (empty: the folder's tables are the document).
struct TKitSample {
  std::string Name;
  std::string Kind;
  std::string File = {};
};
// The samples of the kit's list docs/samples.list, in its order.
std::vector<TKitSample> KitSamples();

// Reads the kit's settings and document kinds into rt (log and catalogue of
// the user folder, the clock fixed at 20.01.2026 9:00) and prepares a sample
// document into doc, its check started. FromKit also reads the versions of
// the electronic formats, as start-up does. A document folder given (ending
// with '/') is opened in place of the kit's folder of the sample, e.g. a copy
// with changed tables. With prepared given, a document that the preparation
// refuses (its tables do not make a document of the kind) is told there
// instead of failing the test. A settings file zrvIni given is read in place
// of the kit's Zrv.ini (e.g. a copy with changed settings).
void OpenSampleDocument(TRuntime& rt, const TempDir& user, std::unique_ptr<TCheckDoc>& doc,
                        const TKitSample& sample, TFormatVersions versions = TFormatVersions::Default,
                        const std::string& documentFolder = {}, bool* prepared = nullptr,
                        const std::string& zrvIni = {});
// The sample declaration for goods ("gtd1").
void OpenSampleDeclaration(TRuntime& rt, const TempDir& user, std::unique_ptr<TCheckDoc>& doc,
                           TFormatVersions versions = TFormatVersions::Default);

// What the run log of rt holds so far.
std::string RunLogText(const TRuntime& rt);

}  // namespace ferian::testing
