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

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += item + "\n";
  return text;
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

// Installed with DESTDIR, the manifest lists every installed file by its
// path under the prefix, the link too, one a line, the last line ended:
// removing the files it lists (DESTDIR before each) leaves only the empty
// folders of the program folder and bin/.
TEST(Install, ManifestListsEveryFileUnderThePrefixOneALine) {
  TempDir dir;
  const std::string stage = dir.File("stage");
  const std::string prefix = "/opt/ferian-test";
  ASSERT_EQ(ferian::testing::RunCommand({FERIAN_CMAKE_COMMAND, "--install", FERIAN_BINARY_DIR, "--prefix", prefix},
                                        dir.File("install.log"), {"DESTDIR=" + stage}),
            0)
      << ReadFile(dir.File("install.log"));
  const std::string manifest = ReadFile(std::string(FERIAN_BINARY_DIR) + "/install_manifest.txt");
  ASSERT_FALSE(manifest.empty());
  EXPECT_EQ(manifest.back(), '\n');
  std::vector<std::string> listed;
  for (const std::string& line : SplitText(manifest, "\n"))
    if (!line.empty()) listed.push_back(line);
  EXPECT_NE(std::find(listed.begin(), listed.end(), prefix + "/bin/ferian"), listed.end());
  for (const std::string& file : listed) {
    EXPECT_EQ(file.rfind(prefix + "/", 0), 0u) << file;
    EXPECT_TRUE(fs::is_symlink(stage + file) || FileExists(stage + file)) << file;
    fs::remove(stage + file);
  }
  EXPECT_EQ(Joined(FilesUnder(stage)), "");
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
// with its table structures and its Zrv.ini gives no check at all, whatever
// settings file is known (a Zrv.ini in the user folder too), with a ".~GT"
// or a text protocol: exit 2, one line on stderr naming the folder and what
// it lacks, never a protocol of false findings, and every file of the
// document kept. Started from another folder, a ".~GT" run finds the
// declaration program through registry.ini, never through ZrvPath of the
// settings, which serves the other batch runs.
TEST(Install, InstalledMachineRunFindsTheDeclarationProgramInTheCurrentFolder) {
  Installed in;
  ASSERT_EQ(in.code, 0) << in.output;
  ferian::testing::TSampleRun run(ferian::testing::TZorvelKit::OwnCopy);
  // "/Log" keeps the document's tables, which a ".~GT" run deletes.
  const std::string expected = run.Check("with-zorv.~GT", {"/Log"});
  ASSERT_FALSE(expected.empty());
  const std::string data = run.dir.File("data"), cache = run.dir.File("data-cache");
  const std::string userZrvIni = run.dir.File("data/Vorn/Zrv/Zrv.ini");

  // Folders as the program finds them: the real paths.
  const auto real = [](const std::string& folder) { return fs::canonical(folder).string() + "/"; };
  const std::string programDir = real(in.programDir);
  ForceDirectories(run.dir.File("nothing"));
  ForceDirectories(run.dir.File("no-ini/HDR"));
  fs::copy_file(run.zorvel + "zorv.exe", run.dir.File("no-ini/zorv.exe"));
  const std::string noProgram = "В каталоге программы \"Зорвел\" нет файла zorv.exe, каталога HDR"_w;
  const std::string settingsFile = run.dir.File("data/Vorn/Zrv/Parvek.ini");
  const std::string registryFile = run.dir.File("data/Vorn/Zrv/registry.ini");
  const struct {
    const char* name;
    std::string current;  // the folder the run starts in
    bool userZrvIni;      // the kit's Zrv.ini in the user folder
    const char* protocol;
    std::string refusal;  // what stderr says; none: the run checks
    bool settingsNameKit = false;  // ZrvPath of Parvek.ini names the kit
    bool registryNamesKit = false;  // registry.ini names the kit
    std::string found = "(текущий каталог)"_w;  // how the run's log says it found the kit
  } cases[] = {
      {"the declaration program's folder", run.zorvel, false, "installed.~GT", ""},
      {"a folder with zorv.exe and no Zrv.ini", run.dir.File("no-ini/"), false, "installed.~GT",
       "В каталоге программы \"Зорвел\" нет файла Zrv.ini: "_w + real(run.dir.File("no-ini"))},
      {"a folder of something else", run.dir.File("nothing/"), false, "installed.~GT",
       noProgram + ", файла Zrv.ini: "_w + programDir},
      {"a folder of something else, Zrv.ini in the user folder", run.dir.File("nothing/"), true, "installed.~GT",
       noProgram + ": " + programDir},
      {"a folder of something else, Zrv.ini in the user folder, a text protocol", run.dir.File("nothing/"), true,
       "installed.txt", noProgram + ": " + programDir},
      {"a folder of something else, ZrvPath names the kit", run.dir.File("nothing/"), false, "installed.~GT",
       noProgram + ", файла Zrv.ini: "_w + programDir, true},
      {"a folder of something else, registry.ini names the kit", run.dir.File("nothing/"), false, "installed.~GT",
       "", false, true, "(из реестра)"_w},
      {"a folder of something else, ZrvPath names the kit, a text protocol", run.dir.File("nothing/"), false,
       "installed.txt", "", true, false, "(из настроек)"_w},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.userZrvIni)
      fs::copy_file(run.zorvel + "Zrv.ini", userZrvIni, fs::copy_options::overwrite_existing);
    else
      DeleteOneFile(userZrvIni);
    const std::string settingsBefore = run.Read(settingsFile);
    if (c.settingsNameKit) run.dir.Write("data/Vorn/Zrv/Parvek.ini", "[Directory]\r\nZrvPath=" + run.zorvel + "\r\n");
    if (c.registryNamesKit)
      run.dir.Write("data/Vorn/Zrv/registry.ini", "[SOFTWARE\\VORN\\ZORVEL]\r\nPath=" + run.zorvel + "\r\n");
    // The declaration program's findings, which only a check that wrote its protocol takes.
    if (!c.refusal.empty())
      run.dir.Write("docs/gtd1/ExportErr.$$$", "G33\\1/1;x\r\n");
    else
      DeleteOneFile(run.docs + "ExportErr.$$$");  // what a refused case before left
    const std::vector<std::string> documentFiles = FilesUnder(run.docs);
    const std::string protocol = run.dir.File(c.protocol);
    run.dir.Write(c.protocol, "an earlier run's protocol");
    const std::string errors = run.dir.File("stderr.txt");
    std::vector<std::string> args = {run.docs, protocol, "/Log"};
    if (EndsWith(protocol, ".txt")) args.push_back("/TXT");
    int code = -1;
    {
      const CurrentFolder folder(c.current);
      code = ferian::testing::RunWithoutDisplay(in.command, args, data, cache, 120, {}, errors);
    }
    if (c.refusal.empty()) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(run.Read(errors), "");
      if (EndsWith(protocol, ".~GT")) {
        EXPECT_EQ(run.Read(protocol), expected);
      } else {
        EXPECT_NE(run.Read(protocol).find("DBF файл: DBRTOVAR.DBF"_w), std::string::npos);
      }
      const std::string kit = c.found == "(текущий каталог)"_w ? real(run.zorvel) : run.zorvel;
      EXPECT_NE(run.Log().find("Путь к программе \"Зорвел\" "_w + c.found + ": " + kit + "\r\n"),
                std::string::npos)
          << Win1251ToUtf8(run.Log());
    } else {
      EXPECT_EQ(code, 2);
      EXPECT_EQ(run.Read(errors), "ferian: " + Win1251ToUtf8("Проверка не выполнена: "_w + c.refusal) + "\n");
      EXPECT_FALSE(FileExists(protocol));
      EXPECT_EQ(FilesUnder(run.docs), documentFiles);
    }
    run.dir.Write("data/Vorn/Zrv/Parvek.ini", settingsBefore);
    DeleteOneFile(registryFile);
  }
}
