// Checking large declarations for goods: the kit's sample declaration made
// into declarations of 100, 333 and 999 goods items (its goods records and
// sub-table rows repeated, faults kept), then
//   BM_CheckGoodsDeclaration     CheckGTDDocument on a loaded context, a
//   BM_CheckGoodsDeclarationLog  fresh protocol per run, with the run log off
//                                and on; the cost per goods item must stay
//                                flat (O(N));
//   BM_BatchRun999               the whole batch run of the program on 999
//                                goods items with "/Log" and a text protocol,
//                                as the declaration program starts it.
// Needs the built sample kit and program (<build>/samples, <build>/app/ferian).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "checks/goods/frame/frame.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/run/checkrun.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/datetime.h"
#include "core/text/text.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/errcatalog.h"
#include "core/zorvel/zrvsetup.h"
#include "bench/benchkit.h"
#include "tests/support/run_program.h"

using namespace ferian;

namespace {

using bench::Declaration;
using bench::kBuild;
using bench::kKit;
using bench::WorkFolder;

// A runtime set up as the start-up sets it up for the kit, with the
// declaration loaded into its check context.
struct TLoadedDeclaration {
  TLoadedDeclaration(int goodsCount, bool log) {
    const std::string zorvel = kKit + "zorvel/";
    rt.ZrvPath = zorvel;
    rt.ZrvIniPath = zorvel + "Zrv.ini";
    rt.settings.RefFromZrvIni = true;
    ReadDeclProgramSettings(rt);
    rt.ParvekDir = kBuild + "/app/Parvek/";
    ReadErrorTexts(rt);
    ReadErrorLevels(rt);
    rt.UserErrFile = WorkFolder() + "UsrErrInf.Chk";
    if (log) rt.log.Open(WorkFolder() + "Dolmex" + IntToStr(goodsCount) + ".log");
    rt.clock.Fix(EncodeDate(2026, 1, 20) + EncodeTime(9, 0, 0, 0));
    LoadDocKinds(rt);
    rt.DocBaseDir = Declaration(goodsCount);
    const TDocInfo* gtd = rt.DocsList.FindDocKind("GTD");
    ok = gtd && PrepareCheckDoc(rt, *gtd, nullptr, doc, 1);
    if (ok) rt.CheckState.StartDocument(doc.get());
    rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  }
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  bool ok = false;
};

void CheckGoodsDeclaration(benchmark::State& state, bool log) {
  const int goodsCount = static_cast<int>(state.range(0));
  TLoadedDeclaration loaded(goodsCount, log);
  if (!loaded.ok) {
    state.SkipWithError("the kit's declaration could not be loaded (build the target samplekit)");
    return;
  }
  int findings = 0;
  for (auto _ : state) {
    loaded.doc->Errors.ClearDocErrors();
    loaded.rt.CheckAborted = false;
    CheckGTDDocument(loaded.rt, *loaded.doc);
    findings = CountDocErrors(*loaded.doc);
  }
  state.SetComplexityN(goodsCount);
  state.counters["findings"] = findings;
  state.counters["us_per_item"] = benchmark::Counter(
      static_cast<double>(goodsCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The run log off and on, each with its own O(N) fit.
void BM_CheckGoodsDeclaration(benchmark::State& state) { CheckGoodsDeclaration(state, false); }
void BM_CheckGoodsDeclarationLog(benchmark::State& state) { CheckGoodsDeclaration(state, true); }
BENCHMARK(BM_CheckGoodsDeclaration)
    ->Arg(100)->Arg(333)->Arg(999)
    ->ArgName("items")
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_CheckGoodsDeclarationLog)
    ->Arg(100)->Arg(333)->Arg(999)
    ->ArgName("items")
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

void BM_BatchRun999(benchmark::State& state) {
  const std::string program = kBuild + "/app/ferian";
  const std::string documents = Declaration(999);
  const std::string data = WorkFolder() + "data/";
  const std::string cache = WorkFolder() + "cache/";
  ForceDirectories(data + "Vorn/Zrv/");
  ForceDirectories(cache);
  int findings = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = testing::RunWithoutDisplay(
        program, {documents, WorkFolder() + "protocol.txt", "/ZORV" + kKit + "zorvel/", "/TXT", "/Log"}, data, cache,
        120);
    const auto end = std::chrono::steady_clock::now();
    if (status != 0 || !FileExists(WorkFolder() + "protocol.txt")) {
      state.SkipWithError("the program failed or wrote no protocol");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    // Each run writes the protocol anew.
    std::string protocol;
    ReadWholeFile(WorkFolder() + "protocol.txt", protocol);
    findings = static_cast<int>(CountOf(protocol, "\r\n--------------------------------\r\n"));
    std::filesystem::remove(WorkFolder() + "protocol.txt");
  }
  state.counters["findings"] = findings;
}
BENCHMARK(BM_BatchRun999)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
