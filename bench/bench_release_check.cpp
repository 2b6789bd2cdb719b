// Checking large applications for release of goods before the declaration:
// the kit's application (docs/arg1) made into applications of 100, 333 and
// 999 goods items (its goods items repeated and renumbered, faults kept,
// tools/kitbuild/goodskit/releasekit.h), then
//   BM_CheckReleaseApplication  the check of the loaded application with a
//                               fresh protocol per run, the run log off; the
//                               cost per goods item must stay flat (O(N)).
// Needs the built sample kit (<build>/samples).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/benchkit.h"
#include "checks/other/xml/register.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/findings/errlist.h"
#include "core/run/checkdriver.h"
#include "core/run/checkrun.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/datetime.h"
#include "core/text/text.h"
#include "core/zorvel/dcfkinds.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/errcatalog.h"
#include "core/zorvel/zrvsetup.h"
#include "tools/kitbuild/goodskit/releasekit.h"

using namespace ferian;

namespace {

using bench::kKit;
using bench::WorkFolder;

constexpr const char* kKind = "APPRELEASEGOODSBEFOREDT";

// A runtime set up as the start-up sets it up for the kit, with the
// application of n goods items loaded into its check context.
struct TLoadedApplication {
  explicit TLoadedApplication(int goodsCount) {
    if (!bench::SetUpXmlKitRuntime(rt)) return;

    std::string source;
    std::string text;
    std::string error;
    if (!ReadWholeFile(kKit + "docs/arg1/application.xml", source) ||
        !ExpandReleaseApplication(source, goodsCount, text, error))
      return;
    const std::string file = WorkFolder() + "application" + IntToStr(goodsCount) + ".xml";
    auto document = std::make_unique<TDocument>(rt, kKind);
    if (!document->LoadFromXml(text, file, false, true)) return;
    PrepareXmlCheckDoc(rt, std::move(document), file, ctx);
    ok = ctx != nullptr;
  }
  TRuntime rt;
  std::unique_ptr<TCheckDoc> ctx;
  bool ok = false;
};

void BM_CheckReleaseApplication(benchmark::State& state) {
  const int goodsCount = static_cast<int>(state.range(0));
  TLoadedApplication loaded(goodsCount);
  if (!loaded.ok) {
    state.SkipWithError("the kit's application could not be loaded (build the target samplekit)");
    return;
  }
  std::size_t findings = 0;
  for (auto _ : state) {
    loaded.ctx->Errors.ClearDocErrors();
    loaded.rt.CheckAborted = false;
    RunXmlDocumentCheck(loaded.rt, *loaded.ctx);
    findings = loaded.ctx->Errors.DocErrors().size();
  }
  state.SetComplexityN(goodsCount);
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["us_per_item"] =
      benchmark::Counter(static_cast<double>(goodsCount),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CheckReleaseApplication)
    ->Arg(100)
    ->Arg(333)
    ->Arg(999)
    ->ArgName("items")
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
