// The whole process of a batch run without a display on an empty documents
// folder, as the declaration program starts it for every check, against
// starting `true`: what the program costs before it checks anything; and the
// batch run of the sample kit's declaration.
//
//   scripts/bench   (the program is build-bench/app/ferian)
//   FERIAN_BENCH_BASELINE_DIR=<an earlier build folder> bench_startup
//       --benchmark_enable_random_interleaving=true   (old and new in pairs)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "tests/support/test_paths.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// A folder of its own for the runs: user data, cache and the empty documents
// folder; removed when the program ends.
struct TRunFolder {
  std::string path;
  TRunFolder() {
    std::string pattern = (fs::temp_directory_path() / "ferian-bench-startup-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    const fs::path dir =
        made != nullptr ? fs::path(made) : fs::temp_directory_path() / "ferian-bench-startup";
    fs::create_directories(dir / "docs");
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "cache");
    path = dir.string() + "/";
  }
  ~TRunFolder() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const std::string& RunFolder() {
  static const TRunFolder folder;
  return folder.path;
}

// Starts the program and waits for it; its exit status.
int RunProcess(const std::string& exe, const std::vector<std::string>& args) {
  static const std::vector<std::string> env = [] {
    std::vector<std::string> items;
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string item = *e;
      if (item.rfind("DISPLAY=", 0) == 0 || item.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
          item.rfind("QT_QPA_PLATFORM=", 0) == 0 || item.rfind("XDG_", 0) == 0)
        continue;
      items.push_back(item);
    }
    items.push_back("XDG_DATA_HOME=" + RunFolder() + "data");
    items.push_back("XDG_CACHE_HOME=" + RunFolder() + "cache");
    return items;
  }();
  std::vector<std::string> argv = {exe};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv, cenv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  for (const auto& e : env) cenv.push_back(const_cast<char*>(e.c_str()));
  cenv.push_back(nullptr);
  // The program says on stderr that the empty folder held nothing to check
  // (exit code 2): not part of the output.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, exe.c_str(), &actions, nullptr, cargv.data(), cenv.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The processor time of the runs (user and system) per run, beside the wall
// time: on a machine busy with other work the wall time mostly waits.
class TChildTime {
 public:
  TChildTime() { start_ = Now(); }
  void Report(benchmark::State& state) const {
    if (state.iterations() > 0)
      state.counters["cpu_ms_per_run"] = (Now() - start_) * 1000.0 / static_cast<double>(state.iterations());
  }

 private:
  static double Now() {
    struct rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
  }
  double start_ = 0;
};

void BM_True(benchmark::State& state) {
  const TChildTime time;
  for (auto _ : state)
    if (RunProcess("/bin/true", {}) != 0) state.SkipWithError("true failed");
  time.Report(state);
}
BENCHMARK(BM_True)->Unit(benchmark::kMillisecond)->UseRealTime();

// The build whose program runs: this one, or an earlier one kept for paired
// runs (FERIAN_BENCH_BASELINE_DIR: a folder holding app/ferian with its data
// and samples/, as a build folder does), measured beside it with
// --benchmark_enable_random_interleaving=true.
void RunOnEmptyFolder(benchmark::State& state, const std::string& build) {
  const std::string exe = build + "/app/ferian";
  const std::string docs = RunFolder() + "docs/";
  const TChildTime time;
  for (auto _ : state)
    if (RunProcess(exe, {docs, RunFolder() + "out.txt"}) < 0) state.SkipWithError("cannot start the program");
  time.Report(state);
}
void BM_BatchRunOnEmptyFolder(benchmark::State& state) { RunOnEmptyFolder(state, FERIAN_BINARY_DIR); }
BENCHMARK(BM_BatchRunOnEmptyFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sample kit's declaration checked as run-sample checks it (text
// protocol), in a copy of its documents made once.
void RunOfSample(benchmark::State& state, const std::string& build) {
  const std::string exe = build + "/app/ferian";
  const fs::path kit = fs::path(build) / "samples";
  if (!fs::is_directory(kit / "docs" / "gtd1")) {
    state.SkipWithError("no sample kit (target samplekit)");
    return;
  }
  const fs::path docs = fs::path(RunFolder()) / (build == FERIAN_BINARY_DIR ? "sample" : "sample-baseline");
  fs::remove_all(docs);
  fs::create_directories(docs);
  fs::copy(kit / "docs" / "gtd1", docs / "gtd1", fs::copy_options::recursive);
  const std::vector<std::string> args = {(docs / "gtd1").string() + "/", (docs / "protocol.txt").string(),
                                         "/ZORV" + (kit / "zorvel").string() + "/", "/TXT"};
  const TChildTime time;
  for (auto _ : state)
    if (RunProcess(exe, args) != 0) state.SkipWithError("the run failed");
  time.Report(state);
}
void BM_BatchRunOfSample(benchmark::State& state) { RunOfSample(state, FERIAN_BINARY_DIR); }
BENCHMARK(BM_BatchRunOfSample)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same runs of the earlier build, when one is named.
const bool baselineRegistered = [] {
  const char* dir = std::getenv("FERIAN_BENCH_BASELINE_DIR");
  if (dir == nullptr || *dir == '\0') return false;
  const std::string build = dir;
  benchmark::RegisterBenchmark("BM_BaselineBatchRunOnEmptyFolder",
                               [build](benchmark::State& state) { RunOnEmptyFolder(state, build); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_BaselineBatchRunOfSample",
                               [build](benchmark::State& state) { RunOfSample(state, build); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  return true;
}();

}  // namespace
