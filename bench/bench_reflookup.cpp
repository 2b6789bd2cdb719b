// Reference lookups in the goods loop: 10,000 codes looked up with a
// validity date in a 20,000-row reference (two rows per code, the older one
// out of validity), through the run's index, against a plain scan of the
// table for every lookup, and answered again from the run's lookup cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/text/numdates.h"
#include "core/refs/reflookup.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

using namespace ferian;

namespace {

constexpr int kCodes = 10000;

std::string CodeText(int i) { return IntToStr(100000 + i * 7); }

// A folder with Tarif.dbf: per code an old row (valid until 2010) and a
// current one, 20,000 rows in code order.
class TBenchRefs {
 public:
  TBenchRefs() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "ferian-bench-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    folder_ = std::string(::mkdtemp(buf.data())) + "/";
    std::string description =
        "field CODE C 10\nfield RATE N 10 2\nfield _DATE1 D\nfield _DATE2 D\n";
    for (int i = 0; i < kCodes; ++i) {
      description += "row " + CodeText(i) + " | " + IntToStr(i % 50) + " | 01.01.2000 | 31.12.2010\n";
      description += "row " + CodeText(i) + " | " + IntToStr(i % 40) + " | 01.01.2011 |\n";
    }
    std::string bytes, error;
    if (!BuildDbfFromText(description, bytes, error)) std::abort();
    WriteFileAtomic(folder_ + "Tarif.dbf", bytes);
  }
  ~TBenchRefs() {
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
};

const TBenchRefs& Refs() {
  static TBenchRefs refs;
  return refs;
}

// Every code once, each a new question: found through the index.
void BM_IndexedLookup(benchmark::State& state) {
  TRuntime rt;
  rt.RefDir = Refs().Folder();
  GetRefFieldValue(rt, "Tarif.dbf", {"CODE"}, {LiteralKey(CodeText(0))}, "RATE", "15.06.2015");
  for (auto _ : state) {
    state.PauseTiming();
    rt.LookupCache.Clear();
    state.ResumeTiming();
    for (int i = 0; i < kCodes; ++i)
      benchmark::DoNotOptimize(GetRefFieldValue(rt, "Tarif.dbf", {"CODE"}, {LiteralKey(CodeText(i))},
                                                "RATE", "15.06.2015"));
  }
  state.SetItemsProcessed(state.iterations() * kCodes);
}
BENCHMARK(BM_IndexedLookup)->Unit(benchmark::kMillisecond);

// The first question of a run: the table read and its index of CODE built.
void BM_FirstLookup(benchmark::State& state) {
  TRuntime rt;
  rt.RefDir = Refs().Folder();
  for (auto _ : state) {
    state.PauseTiming();
    FreeReferences(rt);
    state.ResumeTiming();
    benchmark::DoNotOptimize(GetRefFieldValue(rt, "Tarif.dbf", {"CODE"}, {LiteralKey(CodeText(0))},
                                              "RATE", "15.06.2015"));
  }
}
BENCHMARK(BM_FirstLookup)->Unit(benchmark::kMillisecond);

// The same questions answered again from the run's lookup cache.
void BM_CachedLookup(benchmark::State& state) {
  TRuntime rt;
  rt.RefDir = Refs().Folder();
  for (int i = 0; i < kCodes; ++i)
    GetRefFieldValue(rt, "Tarif.dbf", {"CODE"}, {LiteralKey(CodeText(i))}, "RATE", "15.06.2015");
  for (auto _ : state)
    for (int i = 0; i < kCodes; ++i)
      benchmark::DoNotOptimize(GetRefFieldValue(rt, "Tarif.dbf", {"CODE"}, {LiteralKey(CodeText(i))},
                                                "RATE", "15.06.2015"));
  state.SetItemsProcessed(state.iterations() * kCodes);
}
BENCHMARK(BM_CachedLookup)->Unit(benchmark::kMillisecond);

// A plain scan of the table per lookup: the first row of the code, then the
// next rows of the code until one is valid on the date.
void BM_PlainScan(benchmark::State& state) {
  TRuntime rt;
  TDBFFile table(rt);
  if (!table.OpenTable(Refs().Folder() + "Tarif.dbf", false)) std::abort();
  // A scan per lookup is slow: every 20th code keeps the run short; the
  // time per lookup is what counts.
  constexpr int kStep = 20;
  for (auto _ : state) {
    for (int i = 0; i < kCodes; i += kStep) {
      const std::vector<std::string> fields{"CODE"};
      const std::vector<std::string> values{CodeText(i)};
      std::string rate;
      if (table.Locate(fields, values, false, -1)) {
        do {
          if (DateInRange(table.GetFieldText("_DATE1"), table.GetFieldText("_DATE2"),
                          "15.06.2015")) {
            rate = table.GetFieldText("RATE");
            break;
          }
        } while (table.LocateNext(fields, values, -1, false));
      }
      benchmark::DoNotOptimize(rate);
    }
  }
  state.SetItemsProcessed(state.iterations() * (kCodes / kStep));
}
BENCHMARK(BM_PlainScan)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
