// The whole process of a batch run without a display on an empty documents
// folder, as the declaration program starts it for every check, against
// starting `true`: what the program costs before it checks anything.
//
//   scripts/bench   (the program is build-bench/app/ferian)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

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

void BM_True(benchmark::State& state) {
  for (auto _ : state)
    if (RunProcess("/bin/true", {}) != 0) state.SkipWithError("true failed");
}
BENCHMARK(BM_True)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BatchRunOnEmptyFolder(benchmark::State& state) {
  const std::string exe = std::string(FERIAN_BINARY_DIR) + "/app/ferian";
  const std::string docs = RunFolder() + "docs/";
  for (auto _ : state)
    if (RunProcess(exe, {docs, RunFolder() + "out.txt"}) < 0) state.SkipWithError("cannot start the program");
}
BENCHMARK(BM_BatchRunOnEmptyFolder)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
