// SQL reference lookups: 10,000 distinct codes looked up in a 20,000-row
// reference of the declaration program's SQL database (the test cluster's
// sqlref_bench, over its local socket; FERIAN_PG names the cluster as
// scripts/test prints it), against the same lookups in its DBF twin through
// the run's index, and answered again from the run's lookup cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "db/connect/vorndm.h"

using namespace ferian;

namespace {

constexpr int kRows = 20000;
constexpr int kLookups = 10000;

std::string CodeText(int i) {
  std::string digits = std::to_string(i);
  return "K" + std::string(6 - digits.size(), '0') + digits;
}

std::string InfoValue(const std::string& info, const std::string& key) {
  std::istringstream in(info);
  std::string word;
  while (in >> word)
    if (word.rfind(key + "=", 0) == 0) return word.substr(key.size() + 1);
  return {};
}

// A run with the declaration program's folder (Zrv.ini naming the cluster's
// database) and the DBF twin of sqlref_bench in the reference folder.
class TBenchRun {
 public:
  TBenchRun() {
    const char* info = std::getenv("FERIAN_PG");
    if (!info || !*info) return;
    std::string tmpl = (std::filesystem::temp_directory_path() / "ferian-bench-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    folder_ = std::string(::mkdtemp(buf.data())) + "/";
    ForceDirectories(folder_ + "ref/");
    rt.ZrvPath = folder_;
    rt.ZrvIniPath = folder_ + "Zrv.ini";
    rt.RefDir = folder_ + "ref/";
    rt.SettingsFile = folder_ + "Parvek.ini";
    WriteFileAtomic(rt.ZrvIniPath, "[SQL]\r\nSqlMode=Yes\r\nDBType=pgsql\r\nServerName=" + InfoValue(info, "host") + "," +
                                       InfoValue(info, "port") + "\r\nDBName=" + InfoValue(info, "dbname") +
                                       "\r\nLoginType=fix\r\nUserName=ferian_trust\r\n");
    std::string description = "field CODE C 10\nfield NAME C 40\n";
    for (int i = 1; i <= kRows; ++i) description += "row " + CodeText(i) + " | ZNACHENIE " + std::to_string(i) + "\n";
    std::string bytes, error;
    if (!BuildDbfFromText(description, bytes, error)) std::abort();
    WriteFileAtomic(rt.RefDir + "sqlref_bench.dbf", bytes);
    rt.GTDSetup.SqlMode = true;
    db::ConnectSqlServer(rt);
    ready_ = db::DeclConnectionOf(rt) != nullptr;
  }
  ~TBenchRun() {
    db::CloseSqlConnections(rt);
    std::error_code ec;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
  }
  bool Ready() const { return ready_; }
  TRuntime rt;

 private:
  std::string folder_;
  bool ready_ = false;
};

TBenchRun& Run() {
  static TBenchRun run;
  return run;
}

// Every second code of the table, each once.
void LookupAll(TRuntime& rt) {
  for (int i = 0; i < kLookups; ++i)
    benchmark::DoNotOptimize(GetRefFieldValue(rt, "sqlref_bench.dbf", {"CODE"}, {LiteralKey(CodeText(2 * i + 1))}, "NAME"));
}

void Measure(benchmark::State& state, const char* sqlRefs, bool cached) {
  TBenchRun& run = Run();
  if (!run.Ready()) {
    state.SkipWithError("no PostgreSQL cluster: set FERIAN_PG as scripts/test prints it");
    return;
  }
  run.rt.GTDSetup.SqlRef = sqlRefs;
  run.rt.LookupCache.Clear();
  LookupAll(run.rt);  // the table's presence and columns, the DBF index, the cache
  for (auto _ : state) {
    if (!cached) {
      state.PauseTiming();
      run.rt.LookupCache.Clear();
      state.ResumeTiming();
    }
    LookupAll(run.rt);
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}

void BM_SqlReference(benchmark::State& state) { Measure(state, "SQLREF_BENCH", false); }
void BM_DbfTwin(benchmark::State& state) { Measure(state, "", false); }
void BM_RunCache(benchmark::State& state) { Measure(state, "SQLREF_BENCH", true); }

BENCHMARK(BM_SqlReference)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DbfTwin)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunCache)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
