// The check of the express cargo declaration on registers of 100 and 1,000
// waybills of 5 goods items each (made from the kit's register,
// tests/support/express_register.h; every tenth waybill with a weight that
// does not add up and two goods items that the tariff lists name, as a real
// register has findings now and then), beside loading the same register with
// LoadFromXml and reading every value once. The cost per goods item should
// stay flat from 100 to 1,000 waybills and within three times the load.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "checks/other/xml/express.h"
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
#include "bench/benchkit.h"
#include "tests/support/express_register.h"

using namespace ferian;

namespace {

using bench::kKit;
using bench::WorkFolder;

constexpr int kItemsPerWaybill = 5;
constexpr int kFaultyWaybillEvery = 10;

std::string RegisterText(int waybills, int faultEvery = kFaultyWaybillEvery) {
  std::string kit;
  ReadWholeFile(kKit + "docs/ecd1/register.xml", kit);
  return ferian::testing::MakeExpressRegister(kit, waybills, kItemsPerWaybill, faultEvery);
}

// A runtime set up as the start-up sets it up for the kit.
struct TExpressRuntime {
  TExpressRuntime() { ok = bench::SetUpXmlKitRuntime(rt); }
  TRuntime rt;
  bool ok = false;
};

void CheckRegister(benchmark::State& state, int faultEvery) {
  const int waybills = static_cast<int>(state.range(0));
  TExpressRuntime setup;
  TRuntime& rt = setup.rt;
  const std::string text = RegisterText(waybills, faultEvery);
  auto document = std::make_unique<TDocument>(rt, "EXPRESSCARGODECLARATION");
  if (!setup.ok || text.empty()) {
    state.SkipWithError("the kit could not be read (build the target samplekit)");
    return;
  }
  if (!document->LoadFromXml(text, WorkFolder() + "register.xml", false, true)) {
    state.SkipWithError("the register could not be loaded");
    return;
  }
  TDocument& model = *document;
  std::unique_ptr<TCheckDoc> ctx;
  PrepareXmlCheckDoc(rt, std::move(document), WorkFolder() + "register.xml", ctx);
  std::size_t findings = 0;
  for (auto _ : state) {
    ctx->Errors.ClearDocErrors();
    rt.CheckAborted = false;
    rt.CheckState.StartDocument(ctx.get());
    CheckExpressCargoDeclaration(rt, model);
    findings = ctx->Errors.DocErrors().size();
  }
  const int items = waybills * kItemsPerWaybill;
  state.SetComplexityN(items);
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["us_per_item"] = benchmark::Counter(
      static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CheckExpressRegister(benchmark::State& state) { CheckRegister(state, kFaultyWaybillEvery); }
BENCHMARK(BM_CheckExpressRegister)->Arg(100)->Arg(1000)->ArgName("waybills")->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
// A register of 100,000 goods items, checked once: it loads and checks
// without a finding of its own.
void BM_CheckExpressRegisterLarge(benchmark::State& state) { CheckRegister(state, 0); }
BENCHMARK(BM_CheckExpressRegisterLarge)->Arg(20000)->ArgName("waybills")->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Loading the same register and reading every value of every block once.
void BM_LoadExpressRegister(benchmark::State& state) {
  const int waybills = static_cast<int>(state.range(0));
  TExpressRuntime setup;
  const std::string text = RegisterText(waybills);
  std::size_t bytes = 0;
  for (auto _ : state) {
    TDocument document(setup.rt, "EXPRESSCARGODECLARATION");
    if (!document.LoadFromXml(text, WorkFolder() + "register.xml", false, true)) {
      state.SkipWithError("the register could not be loaded");
      return;
    }
    bytes = 0;
    for (const auto& block : document.DataBlocks())
      for (int i = 0; i < block->ValueCount(); ++i) bytes += block->Value(i).size();
    benchmark::DoNotOptimize(bytes);
  }
  const int items = waybills * kItemsPerWaybill;
  state.SetComplexityN(items);
  state.counters["us_per_item"] = benchmark::Counter(
      static_cast<double>(items), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LoadExpressRegister)->Arg(100)->Arg(1000)->ArgName("waybills")->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
