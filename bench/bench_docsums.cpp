// A declaration whose document list links 200 contracts (each with twenty
// items of two currencies) and a user script asking five sums over them.
//   BM_ScriptSumsOverContracts   the script's run in a fresh run: one pass
//                                serves the pending requests, and each
//                                contract is fetched and parsed once (the
//                                run stops with an error otherwise);
//   BM_OpenContractsAlone        the 200 contracts opened through the same
//                                runtime opener, nothing else: the first must
//                                stay within twice the second.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "bench/benchkit.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "script/checks/scriptrun.h"

using namespace ferian;

namespace {

// Also the exact number of fetches one script run must make and the item count both benchmarks
// report, so their rates compare contract for contract.
constexpr int kContracts = 200;
constexpr int kItems = 20;

// Adding n to a power of ten and dropping the leading 1 keeps the zeros: n = 7 ends in
// 000000000007. The result is 36 characters long, which the opener relies on when it cuts a
// reference.
std::string GuidOf(int n) { return "6F9619FF-8B86-D011-B42D-" + IntToStr(1000000000000LL + n).substr(1); }

// The contracts (by GUID), the list table, the main table and the script.
const std::string& Folder() {
  // The static is initialised on the first call only, so both benchmarks share one set of files,
  // and the writing falls outside the timed loops because TContracts calls this first.
  static const std::string folder = [] {
    const std::string dir = bench::WorkFolder() + "docsums/";
    ForceDirectories(dir + "user/Parvek");
    std::string list = "field G441 C 5\nfield G442 C 20\nfield ED_ID C 60\n";
    for (int n = 0; n < kContracts; ++n) {
      std::string xml = "<CONTRACT><NUM>K-" + IntToStr(n) + "</NUM><SUMMA>" + IntToStr(1000 + n) +
                        ".50</SUMMA><CURRENCY>USD</CURRENCY>";
      // Even i gives USD and odd i EUR, ten items of each. The S values run from 1 to 20, so a
      // contract's items sum to 210, of which USD makes 1 + 3 + ... + 19 = 100.
      for (int i = 0; i < kItems; ++i)
        xml += std::string("<ITEM><CUR>") + (i % 2 ? "EUR" : "USD") + "</CUR><S>" + IntToStr(i + 1) +
               "</S><Q>2</Q></ITEM>";
      WriteFileAtomic(dir + GuidOf(n) + ".xml", xml + "</CONTRACT>");
      // The reference is the GUID followed by .CONTRACT, 45 characters, which fits the 60 of
      // ED_ID.
      list += "row 03011 | K-" + IntToStr(n) + " | " + GuidOf(n) + ".CONTRACT\n";
    }
    std::string bytes, error;
    BuildDbfFromText(list, bytes, error);
    WriteFileAtomic(dir + "DbrTechD.dbf", bytes);
    BuildDbfFromText("field G071 C 8\nrow 10130010\n", bytes, error);
    WriteFileAtomic(dir + "DBR.DBF", bytes);
    // All five requests name the same document kind, so they can share one pass; C is set anew
    // before each request. The doubled backslash reaches the script as a single one.
    WriteFileAtomic(dir + "user/Parvek/MyScript.Chk",
                    "[GTD]\r\nvar C: Variant; S: Double;\r\nbegin\r\n"
                    "  C := ''; S := GetSumByDocs('CONTRACT', 'SUMMA', C);\r\n"
                    "  C := ''; S := S + GetSumByDocs('CONTRACT', 'ITEM\\S', C);\r\n"
                    "  C := ''; S := S + GetSumByDocs('CONTRACT', 'ITEM\\Q', C);\r\n"
                    "  C := 'CUR/USD'; S := S + GetSumByDocs('CONTRACT', 'ITEM\\S', C);\r\n"
                    "  C := 'CURRENCY'; S := S + GetSumByDocs('CONTRACT', 'SUMMA', C);\r\n"
                    "end.\r\n");
    return dir;
  }();
  return folder;
}

// The opener captures this and CurrentDoc points at doc, so an object must stay where it was
// built. doc is declared after rt and is therefore destroyed first, while the runtime its tables
// were made with still exists.
struct TContracts {
  TContracts() {
    rt.ParvekDir = Folder();
    rt.UserDir = Folder() + "user/";
    rt.SettingsFile = rt.UserDir + "Parvek.ini";
    // Counts every attempt, even one that then fails to read or parse. The first 36 characters of
    // the reference name the file; the rest is the kind suffix.
    rt.OpenEdDocument = [this](TRuntime& run, const std::string&, const std::string& reference) {
      ++fetched;
      std::string xml;
      // An explicitly typed empty pointer keeps all returns of the lambda the same type, which its
      // deduced return type requires.
      if (!ReadWholeFile(Folder() + reference.substr(0, 36) + ".xml", xml)) return std::unique_ptr<TDocument>();
      auto document = std::make_unique<TDocument>(run, "", reference.substr(0, 36));
      if (!document->LoadFromXml(xml, "contract.xml", false, false)) return std::unique_ptr<TDocument>();
      return document;
    };
    doc.KindCode = "GTD";
    doc.Tables = MakeOwned<TDBFBase>(rt);
    doc.Tables->OpenTables(false, {Folder() + "DBR.DBF", Folder() + "DbrTechD.dbf"}, "");
    rt.CheckState.CurrentDoc = &doc;
    script::RegisterScriptChecks(rt);
  }
  TRuntime rt;
  TCheckDoc doc;
  int fetched = 0;
};

void BM_ScriptSumsOverContracts(benchmark::State& state) {
  TContracts contracts;
  for (auto _ : state) {
    // The count is per iteration, since the check below compares it with the contracts of a single
    // run.
    contracts.fetched = 0;
    script::RunDocumentScripts(contracts.rt, "GTD", nullptr);
    // Inside the timed loop, so the cost of freeing is measured too. Contracts kept from one
    // iteration to the next would lower the next fetch count and trip the check.
    script::FreeScriptCaches(contracts.rt);
    if (contracts.fetched != kContracts) state.SkipWithError(("a contract was not fetched exactly once: " + IntToStr(contracts.fetched)).c_str());
  }
  state.SetItemsProcessed(state.iterations() * kContracts);
}
BENCHMARK(BM_ScriptSumsOverContracts)->Unit(benchmark::kMillisecond);

void BM_OpenContractsAlone(benchmark::State& state) {
  TContracts contracts;
  for (auto _ : state) {
    int opened = 0;
    // Each opened document is a temporary destroyed at the end of its statement, so the time
    // includes freeing it and only one contract is held at once.
    for (int n = 0; n < kContracts; ++n)
      opened += contracts.rt.OpenEdDocument(contracts.rt, "", GuidOf(n) + ".CONTRACT") != nullptr;
    benchmark::DoNotOptimize(opened);
    if (opened != kContracts) state.SkipWithError("a contract did not open");
  }
  state.SetItemsProcessed(state.iterations() * kContracts);
}
BENCHMARK(BM_OpenContractsAlone)->Unit(benchmark::kMillisecond);

}  // namespace
