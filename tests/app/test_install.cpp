// The build installed into a prefix of the test's own (cmake --install), and
// the installed program run as the declaration program starts it: from its
// program folder, with its windows module and its data files beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/fileio.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TempDir;
namespace fs = std::filesystem;

namespace {

// The build installed into <test folder>/prefix.
struct Installed {
  TempDir dir;
  std::string prefix;
  std::string programDir;  // the program folder, ending with '/'
  std::string command;     // the command in bin/
  int code = -1;
  std::string output;

  Installed() {
    prefix = dir.File("prefix");
    code = ferian::testing::RunCommand({FERIAN_CMAKE_COMMAND, "--install", FERIAN_BINARY_DIR, "--prefix", prefix},
                                       dir.File("install.log"));
    ReadWholeFile(dir.File("install.log"), output);
    programDir = prefix + "/libexec/ferian/";
    command = prefix + "/bin/ferian";
  }
};

// The files under a folder, by their paths inside it, sorted.
std::vector<std::string> FilesUnder(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (!it->is_directory()) files.push_back(fs::relative(it->path(), folder).string());
  std::sort(files.begin(), files.end());
  return files;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string ReadFile(const std::string& path) {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

std::string Module() { return std::string(FERIAN_BINARY_DIR) + "/app/ferian_windows.so"; }

}  // namespace

// The program folder holds the program, its windows module, the structure
// file and Parvek/ with every data file of the source tree, the catalogue
// masters in their Windows-1251 form; bin/ferian leads to the program. No
// UTF-8 master lies beside the program, installed or built.
TEST(Install, ProgramFolderHoldsTheProgramItsModuleAndItsData) {
  Installed in;
  ASSERT_EQ(in.code, 0) << in.output;
  EXPECT_TRUE(fs::is_symlink(in.command));
  EXPECT_EQ(fs::canonical(in.command), fs::canonical(in.programDir + "ferian"));
  EXPECT_EQ(fs::status(in.programDir + "ferian").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
  EXPECT_TRUE(FileExists(in.programDir + "ferian.dbs"));
  EXPECT_EQ(FileExists(in.programDir + "ferian_windows.so"), FileExists(Module()));

  const std::string built = std::string(FERIAN_BINARY_DIR) + "/app/Parvek/";
  std::vector<std::string> expected;
  for (std::string file : FilesUnder(std::string(FERIAN_SOURCE_DIR) + "/data/Parvek")) {
    if (EndsWith(file, ".utf8")) file.resize(file.size() - 5);
    expected.push_back(file);
  }
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(FilesUnder(in.programDir + "Parvek"), expected);
  for (const std::string& file : expected)
    EXPECT_EQ(ReadFile(in.programDir + "Parvek/" + file), ReadFile(built + file)) << file;
  for (const std::string& file : FilesUnder(built)) EXPECT_FALSE(EndsWith(file, ".utf8")) << built << file;
  for (const std::string& file : FilesUnder(in.prefix)) EXPECT_FALSE(EndsWith(file, ".utf8")) << file;
}

// The installed program, started through bin/ferian, checks the sample as
// the built one does; with a display it loads its windows module from its
// program folder; an interactive start without a display says why it ends.
TEST(Install, InstalledProgramChecksTheSampleWithAndWithoutADisplay) {
  Installed in;
  ASSERT_EQ(in.code, 0) << in.output;
  ferian::testing::TSampleRun run;
  const std::string expected = run.Check("built.txt", {"/TXT"});
  ASSERT_FALSE(expected.empty());
  const std::string data = run.dir.File("data"), cache = run.dir.File("data-cache");

  const std::vector<std::string> args = {run.docs, run.dir.File("installed.txt"), "/ZORV" + run.zorvel, "/TXT", "/Log"};
  ASSERT_EQ(ferian::testing::RunWithoutDisplay(in.command, args, data, cache, 120), 0);
  EXPECT_EQ(run.Read(run.dir.File("installed.txt")), expected);
  EXPECT_NE(run.Log().find("WorkDir: " + fs::canonical(in.programDir).string() + "/\r\n"), std::string::npos)
      << Win1251ToUtf8(run.Log());

  const std::string errors = run.dir.File("stderr.txt");
  EXPECT_EQ(ferian::testing::RunWithoutDisplay(in.command, {}, data, cache, 120, {}, errors), 2);
  EXPECT_EQ(run.Read(errors), "ferian: " + Win1251ToUtf8("Нет экрана для окон программы"_w) + "\n");

  if (!FileExists(Module())) GTEST_SKIP() << "built without windows";
  const std::vector<std::string> shown = {run.docs, run.dir.File("shown.txt"), "/ZORV" + run.zorvel, "/TXT", "/Log"};
  ASSERT_EQ(ferian::testing::RunWithoutDisplay(in.command, shown, data, cache, 120,
                                               {"QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0",
                                                "LD_DEBUG=libs", "LD_DEBUG_OUTPUT=" + run.dir.File("ld")}),
            0);
  std::string trace;
  for (const auto& entry : fs::directory_iterator(run.dir.Path()))
    if (entry.path().filename().string().rfind("ld.", 0) == 0) trace += run.Read(entry.path().string());
  EXPECT_NE(trace.find(fs::canonical(in.programDir).string() + "/ferian_windows.so"), std::string::npos);
  EXPECT_EQ(run.Log().find("Окна программы не загружены"_w), std::string::npos) << Win1251ToUtf8(run.Log());
  EXPECT_EQ(run.Read(run.dir.File("shown.txt")), expected);
}

namespace {

// The current folder of the test process for the length of a scope: the
// folder a program it starts begins in.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) : before_(fs::current_path()) { fs::current_path(folder); }
  ~CurrentFolder() { fs::current_path(before_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  fs::path before_;
};

}  // namespace

// The declaration program starts the installed program from its own folder
// with a ".~GT" protocol and no "/ZORV": the program folder holds no
// zorv.exe, so the current folder serves, and the protocol is that of a run
// with "/ZORV". A current folder that is no declaration program's folder
// with its Zrv.ini gives no check at all: exit 2 and one line on stderr,
// never a protocol of false findings.
TEST(Install, InstalledMachineRunFindsTheDeclarationProgramInTheCurrentFolder) {
  Installed in;
  ASSERT_EQ(in.code, 0) << in.output;
  ferian::testing::TSampleRun run(ferian::testing::TZorvelKit::OwnCopy);
  // "/Log" keeps the document's tables, which a ".~GT" run deletes.
  const std::string expected = run.Check("with-zorv.~GT", {"/Log"});
  ASSERT_FALSE(expected.empty());
  const std::string data = run.dir.File("data"), cache = run.dir.File("data-cache");

  // Folders as the program finds them: the real paths.
  const auto real = [](const std::string& folder) { return fs::canonical(folder).string() + "/"; };
  const std::string programDir = real(in.programDir);
  ForceDirectories(run.dir.File("nothing"));
  ForceDirectories(run.dir.File("no-ini"));
  fs::copy_file(run.zorvel + "zorv.exe", run.dir.File("no-ini/zorv.exe"));
  const struct {
    const char* name;
    std::string current;  // the folder the run starts in
    std::string refusal;  // what stderr says; none: the run checks
  } cases[] = {
      {"the declaration program's folder", run.zorvel, ""},
      {"a folder with zorv.exe and no Zrv.ini", run.dir.File("no-ini/"),
       "В каталоге программы \"Зорвел\" нет файла Zrv.ini: "_w + real(run.dir.File("no-ini"))},
      {"a folder of something else", run.dir.File("nothing/"),
       "В каталоге программы \"Зорвел\" нет файла Zrv.ini: "_w + programDir},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string protocol = run.dir.File("installed.~GT");
    run.dir.Write("installed.~GT", "an earlier run's protocol");
    const std::string errors = run.dir.File("stderr.txt");
    int code = -1;
    {
      const CurrentFolder folder(c.current);
      code = ferian::testing::RunWithoutDisplay(in.command, {run.docs, protocol, "/Log"}, data, cache, 120, {},
                                                errors);
    }
    if (c.refusal.empty()) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(run.Read(errors), "");
      EXPECT_EQ(run.Read(protocol), expected);
      EXPECT_NE(run.Log().find("Путь к программе \"Зорвел\" (текущий каталог): "_w + real(run.zorvel) + "\r\n"),
                std::string::npos)
          << Win1251ToUtf8(run.Log());
    } else {
      EXPECT_EQ(code, 2);
      EXPECT_EQ(run.Read(errors), "ferian: " + Win1251ToUtf8("Проверка не выполнена: "_w + c.refusal) + "\n");
      EXPECT_FALSE(FileExists(protocol));
    }
  }
}
