// The scripts a user runs (scripts/run-sample, scripts/test), each copied into
// a tree of the test's own beside stand-ins of what it calls (install-deps,
// pg-cluster, cmake, ctest, the program), which note their arguments: the
// parallel jobs FERIAN_JOBS asks for, and what goes to which output.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/fileio.h"
#include "tests/support/run_program.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

struct ScriptTree {
  TempDir dir;
  std::string calls;  // every call of cmake and ctest, one line each

  ScriptTree() {
    ForceDirectories(dir.File("root/scripts"));
    for (const char* script : {"run-sample", "test"})
      std::filesystem::copy_file(std::string(FERIAN_SOURCE_DIR) + "/scripts/" + script,
                                 dir.File(std::string("root/scripts/") + script));
    Executable("root/scripts/install-deps", "echo 'install-deps: installing nothing'\n");
    Executable("root/scripts/pg-cluster",
               "case \"$1\" in start) echo 'host=/nowhere' ;; stop) rmdir \"$2\" 2>/dev/null || true ;; esac\n");
    calls = dir.File("calls.log");
    Executable("bin/cmake", "echo \"cmake $*\" >> \"$FAKE_CALLS\"\necho \"-- cmake $1\"\n");
    Executable("bin/ctest",
               "echo \"ctest $*\" >> \"$FAKE_CALLS\"\necho '100% tests passed, 0 tests failed out of 1'\n");
  }

  void Executable(const std::string& name, const std::string& body) const {
    const std::string path = dir.Write(name, "#!/usr/bin/env bash\n" + body);
    ::chmod(path.c_str(), 0755);
  }

  // Runs a script of the tree with FERIAN_JOBS=jobs; its exit status.
  int Run(const std::string& script, const std::vector<std::string>& env, std::string& out, std::string& err) const {
    std::vector<std::string> all = {"PATH=" + dir.File("bin") + ":" + std::getenv("PATH"), "FAKE_CALLS=" + calls};
    all.insert(all.end(), env.begin(), env.end());
    const int code = ferian::testing::RunCommand({"bash", dir.File("root/scripts/" + script)}, dir.File("out.txt"), all,
                                                 dir.File("err.txt"));
    ReadWholeFile(dir.File("out.txt"), out);
    ReadWholeFile(dir.File("err.txt"), err);
    return code;
  }

  // The calls whose line starts with start.
  std::vector<std::string> Calls(const std::string& start) const {
    std::string text;
    ReadWholeFile(calls, text);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      const std::string line = text.substr(at, end - at);
      if (line.rfind(start, 0) == 0) lines.push_back(line);
      at = end + 1;
    }
    return lines;
  }
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// scripts/run-sample builds with FERIAN_JOBS jobs and prints the protocols
// alone on its standard output; the lines of the installation, the build and
// the program go to standard error.
TEST(Scripts, RunSamplePrintsOnlyTheProtocolsAndBuildsWithTheJobsAsked) {
  ScriptTree tree;
  const std::string build = tree.dir.File("build");
  tree.dir.Write("build/samples/docs/samples.list", "# the kit\ns1 GTD\n");
  tree.dir.Write("build/samples/docs/s1/DBR.DBF", "x");
  tree.dir.Write("build/samples/user/Parvek/MyScript.Chk", "");
  tree.dir.Write("build/samples/zorvel/Zrv.ini", "");
  tree.Executable("build/app/ferian",
                  "echo 'the program on its stdout'\nprintf 'Protocol of %s\\r\\n' \"$(basename \"$1\")\" > \"$2\"\n");
  std::string out, err;
  ASSERT_EQ(tree.Run("run-sample", {"FERIAN_BUILD=" + build, "FERIAN_JOBS=5"}, out, err), 0) << err;
  EXPECT_EQ(out, "=== s1 (GTD) ===\nProtocol of s1\n");
  EXPECT_TRUE(Has(err, "install-deps: installing nothing")) << err;
  EXPECT_TRUE(Has(err, "-- cmake --build")) << err;
  EXPECT_TRUE(Has(err, "the program on its stdout")) << err;
  const std::vector<std::string> builds = tree.Calls("cmake --build");
  ASSERT_EQ(builds.size(), 1u);
  EXPECT_TRUE(Has(builds[0] + " ", " -j 5 ")) << builds[0];
}

// scripts/test builds and runs the tests with FERIAN_JOBS jobs each.
TEST(Scripts, TestBuildsAndRunsTheTestsWithTheJobsAsked) {
  ScriptTree tree;
  const std::string build = tree.dir.File("build-test");
  ForceDirectories(build);
  std::string out, err;
  ASSERT_EQ(tree.Run("test", {"FERIAN_TEST_BUILD=" + build, "FERIAN_JOBS=3"}, out, err), 0) << out << err;
  const std::vector<std::string> builds = tree.Calls("cmake --build");
  ASSERT_EQ(builds.size(), 1u);
  EXPECT_TRUE(Has(builds[0] + " ", " -j 3 ")) << builds[0];
  const std::vector<std::string> runs = tree.Calls("ctest");
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_TRUE(Has(runs[0] + " ", " -j 3 ")) << runs[0];
}
