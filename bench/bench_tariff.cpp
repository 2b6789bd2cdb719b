// Tariff measure lookups in the goods loop: 999 goods codes asked of a
// generated tariff table of about 20,000 rows (code rows of 90 chapters with
// overlapping ranges of every width, answer rows, conditions on the commodity
// code, validity dates, headings), log off,
// no questions: through the range index of the code rows, and with the plain
// pass that evaluates every row of the table for every lookup.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/libstate.h"
#include "checklib/tariff/tarifflookup.h"
#include "checklib/tariff/tariffranges.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "tests/support/tariff_gen.h"

using namespace ferian;

namespace {

constexpr int kCodes = 999;

class TBenchTariff {
 public:
  TBenchTariff() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ferian-bench-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    folder_ = std::string(::mkdtemp(buf.data())) + "/";
    table_ = ferian::testing::GenerateTariffTable(7200, 4242, kCodes, 90);
    std::string bytes, error;
    if (!BuildDbfFromText(table_.Description, bytes, error)) std::abort();
    WriteFileAtomic(folder_ + "TARIF.DBF", bytes);
  }
  ~TBenchTariff() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  const std::string& Folder() const { return folder_; }
  const std::vector<std::string>& Codes() const { return table_.Codes; }

 private:
  std::string folder_;
  ferian::testing::TGeneratedTariff table_;
};

const TBenchTariff& Tariff() {
  static TBenchTariff tariff;
  return tariff;
}

// A run checking a goods declaration, the table opened by a first lookup.
struct TBenchRun {
  explicit TBenchRun(bool useRanges) {
    rt.RefDir = Tariff().Folder();
    rt.GTDSetup.Index999 = true;
    rt.GTDSetup.Index999Ex = "PREFER,PLACE_IMP";
    rt.settings.RefAskId = 0;
    doc.KindCode = "GTD";
    doc.Holder = std::make_unique<TGtdInfo>();
    rt.CheckState.StartDocument(&doc);
    rt.State<TCheckLibState>().Tariff.UseRanges = useRanges;
    goods.GoodsNo = 1;
    goods.TnvedCode = Tariff().Codes().front();
    TOrderPtr order;
    IsGoodsInRef(rt, "TARIF.DBF", goods, "20.01.2026", order, 1);
  }
  // (Not inlined: a profile counts the timed lookups alone by this name.)
  __attribute__((noinline)) int LookupAll(int step) { return Lookups(step); }
  // Every code looked up once, untimed, so that the timed passes find every
  // row's condition and answers formed as a long run does.
  void WarmUp() { benchmark::DoNotOptimize(Lookups(1)); }
  int Lookups(int step) {
    int yes = 0;
    const std::vector<std::string>& codes = Tariff().Codes();
    for (std::size_t i = 0; i < codes.size(); i += static_cast<std::size_t>(step)) {
      goods.TnvedCode = codes[i];
      TOrderPtr order;
      yes += IsGoodsInRef(rt, "TARIF.DBF", goods, "20.01.2026", order, 1) != 0;
    }
    return yes;
  }
  TRuntime rt;
  TCheckDoc doc;
  TGtdTovar goods;
};

void BM_TariffLookupRanges(benchmark::State& state) {
  TBenchRun run(true);
  TDBFFile* table = nullptr;
  OpenReference(run.rt, Tariff().Folder() + "TARIF.DBF", table);
  state.counters["rows"] = table ? table->RecordCount() : 0;
  run.WarmUp();
  for (auto _ : state) benchmark::DoNotOptimize(run.LookupAll(1));
  state.SetItemsProcessed(state.iterations() * kCodes);
}
BENCHMARK(BM_TariffLookupRanges)->Unit(benchmark::kMillisecond);

// Every row evaluated for every lookup: every 10th code keeps the run short;
// the time per lookup is what counts.
void BM_TariffLookupPlain(benchmark::State& state) {
  TBenchRun run(false);
  constexpr int kStep = 10;
  for (auto _ : state) benchmark::DoNotOptimize(run.LookupAll(kStep));
  state.SetItemsProcessed(state.iterations() * ((kCodes + kStep - 1) / kStep));
}
BENCHMARK(BM_TariffLookupPlain)->Unit(benchmark::kMillisecond);

// The least a lookup can cost: a plain binary search for the code over the
// same code ranges (the code rows' ranges sorted by their lower code, read
// beforehand), the range just below the code tested for holding it.
void BM_TariffBinarySearch(benchmark::State& state) {
  TBenchRun run(true);
  TDBFFile* table = nullptr;
  OpenReference(run.rt, Tariff().Folder() + "TARIF.DBF", table);
  if (!table) {
    state.SkipWithError("no table");
    return;
  }
  struct TRange {
    double Min;
    double Max;
  };
  std::vector<TRange> ranges;
  for (std::int32_t row = 1; row <= table->RecordCount(); ++row) {
    double minCode = 0;
    double maxCode = 0;
    if (ReadRowCodeRange(*table, row, true, minCode, maxCode)) ranges.push_back({minCode, maxCode});
  }
  std::sort(ranges.begin(), ranges.end(), [](const TRange& a, const TRange& b) { return a.Min < b.Min; });
  std::vector<double> codes;
  for (const std::string& code : Tariff().Codes()) codes.push_back(TextToFloat(code));
  for (auto _ : state) {
    int found = 0;
    for (double code : codes) {
      const auto above = std::upper_bound(ranges.begin(), ranges.end(), code,
                                          [](double value, const TRange& range) { return value < range.Min; });
      found += above != ranges.begin() && std::prev(above)->Max >= code;
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * kCodes);
}
BENCHMARK(BM_TariffBinarySearch)->Unit(benchmark::kMillisecond);

// The first lookup of a run: the table read, its legal acts and the range
// index of its code rows built.
void BM_TariffFirstLookup(benchmark::State& state) {
  for (auto _ : state) {
    TBenchRun run(true);
    benchmark::DoNotOptimize(run.rt);
  }
}
BENCHMARK(BM_TariffFirstLookup)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
