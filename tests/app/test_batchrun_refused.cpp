// Batch runs that cannot check the document they were given: each ends with
// exit code 2, says why on stderr and in the run log, writes no protocol,
// removes the protocol an earlier run left at the protocol path, and leaves
// the settings and the documents folder as they were.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/text/text.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_run.h"
#include "tests/support/test_paths.h"

using namespace ferian;
namespace fs = std::filesystem;

namespace {

constexpr int kNotChecked = 2;
constexpr const char* kGuid = "{0F2A5C3E-1B2C-4D5E-8F90-A1B2C3D4E5F6}";

// Every file under a folder with its bytes (a FIFO by its kind only; the
// file at path unread, by its name only: the program itself).
std::map<std::string, std::string> Snapshot(const std::string& folder, const std::string& unread = {}) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  if (!fs::exists(folder, ec)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
    const std::string path = entry.path().string();
    if (path == unread) {
      files[path] = "<unread>";
    } else if (entry.is_fifo()) {
      files[path] = "<fifo>";
    } else if (entry.is_regular_file()) {
      std::string bytes;
      ReadWholeFile(path, bytes);
      files[path] = bytes;
    } else {
      files[path] = "<folder>";
    }
  }
  return files;
}

std::string ReadOrMissing(const std::string& path) {
  std::string bytes;
  return ReadWholeFile(path, bytes) ? bytes : std::string("<missing>");
}

// One bad invocation. In args "$D" stands for the case's documents folder,
// "$P" for its protocol file, "$Z" for "/ZORV" and the kit's folder, "$T"
// for the test folder. The reason is what the run says after its prefix of
// a check not made (the same placeholders).
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string reason;
  std::function<void(const std::string& docs, const std::string& dir)> prepare;
  bool userFolder = true;  // without one the run makes it for its log
};

std::string Expand(std::string text, const std::string& docs, const std::string& protocol,
                   const std::string& zorvel, const std::string& dir) {
  text = StringReplace(text, "$D", docs);
  text = StringReplace(text, "$P", protocol);
  text = StringReplace(text, "$Z", "/ZORV" + zorvel);
  return StringReplace(text, "$T", dir);
}

}  // namespace

TEST(BatchRunRefused, BadInvocationsExitNonZeroAndChangeNothing) {
  ferian::testing::TSampleRun run;
  // The settings as a run of the program leaves them, with folders of their own.
  run.Check("first.txt", {"/TXT"});
  const std::string settingsFile = run.dir.File("data/Vorn/Zrv/Parvek.ini");
  {
    TIniFile ini(settingsFile);
    ini.WriteString("Directory", "BaseDir", run.docs);
    ini.WriteString("Options", "ErrFileName", run.dir.File("first.txt"));
    // The run log of every run, also of one without "/Log".
    ini.WriteString("Options", "Log", "YES");
  }
  const std::string settings = ReadOrMissing(settingsFile);
  ASSERT_NE(settings.find("AppVer="), std::string::npos);

  const std::vector<Case> cases = {
      {"missing documents folder",
       {"$Tnosuch", "$P", "$Z", "/TXT", "/Log"},
       "Каталог документов не существует: $Tnosuch/"_w,
       nullptr},
      {"relative missing documents folder",
       {"nosuch/sub", "$P", "$Z", "/TXT", "/Log"},
       "Каталог документов не существует: "_w + fs::current_path().string() + "/nosuch/sub/",
       nullptr},
      {"a table as the document",
       {"$DDBR.DBF", "$P", "$Z", "/TXT", "/Log"},
       "Документ \"DBF\" не описан в файле ChkDoc.ini"_w,
       nullptr},
      {"XML declaration of no known form",
       {"$Ddeclaration.xml", "$P", "$Z", "/TXT", "/Log"},
       "Конвертация прошла с ошибками: ошибка чтения XML"_w,
       [](const std::string& docs, const std::string&) {
         std::ofstream(docs + "declaration.xml") << "<?xml version=\"1.0\"?><ED/>";
       }},
      {"document identifier without the SQL database",
       {kGuid, "$P", "$Z", "/TXT", "/Log"},
       // An identifier is looked up as the maker's electronic document's file.
       "Файл "_w + std::string(kGuid) + " не найден"_w,
       nullptr},
      // A first parameter that names nothing is a documents folder, "--help" too.
      // (Unknown parameters after the document are skipped: test_batchrun.cpp.)
      {"--help",
       {"--help", "/Log"},
       "Каталог документов не существует: "_w + fs::current_path().string() + "/--help/",
       nullptr},
      {"-h", {"-h", "/Log"}, "Каталог документов не существует: "_w + fs::current_path().string() + "/-h/", nullptr},
      // Not the settings file "/I" and "nbox/gtd1/": the run would check the
      // folder of the settings and write its protocol beside the program.
      {"missing documents folder that begins like /I",
       {"/Inbox/gtd1/", "$P", "$Z", "/TXT", "/Log"},
       "Каталог документов не существует: /Inbox/gtd1/"_w,
       nullptr},
      {"/ZORV of a folder without Zrv.ini",
       {"$D", "$P", "/ZORV$Tempty", "/TXT", "/Log"},
       "В каталоге программы \"Зорвел\" нет файла zorv.exe, каталога HDR, файла Zrv.ini: $Tempty/"_w,
       [](const std::string&, const std::string& dir) { fs::create_directories(dir + "empty"); }},
      {"/ZORV of a missing folder",
       {"$D", "$P", "/ZORV$Tnosuch", "/TXT", "/Log"},
       "Каталог программы \"Зорвел\" не существует: $Tnosuch/"_w,
       nullptr},
      {"no user folder, /Log",
       {"$Tnosuch", "$P", "$Z", "/TXT", "/Log"},
       "Каталог документов не существует: $Tnosuch/"_w,
       nullptr,
       false},
      {"empty documents folder",
       {"$Tvoid", "$P", "$Z", "/TXT", "/Log"},
       "В каталоге $Tvoid/ документ \"Декларация на товары\" не найден."_w,
       [](const std::string&, const std::string& dir) { fs::create_directories(dir + "void"); }},
      {"cut main table",
       {"$D", "$P", "$Z", "/TXT", "/DEL", "/Log"},
       "Нет ни одного документа для проверки (база ДТ пуста): $DDBR.DBF не DBF-Файл"_w,
       [](const std::string& docs, const std::string&) { fs::resize_file(docs + "DBR.DBF", 100); }},
      // The main table whole, a table of its goods broken: the refusal names it.
      {"goods table that is no table",
       {"$D", "$P", "$Z", "/TXT", "/Log"},
       "Нет ни одного документа для проверки (база ДТ пуста): $DDBRTOVAR.DBF не DBF-Файл"_w,
       [](const std::string& docs, const std::string&) {
         std::ofstream(docs + "DBRTOVAR.DBF", std::ios::binary | std::ios::trunc) << std::string(200, 'x');
       }},
      {"goods table cut in its second record",
       {"$D", "$P", "$Z", "/TXT", "/Log"},
       "Нет ни одного документа для проверки (база ДТ пуста): $DDBRTOVAR.DBF не DBF-Файл (файл обрывается в записи 2)"_w,
       [](const std::string& docs, const std::string&) {
         const std::string table = ReadOrMissing(docs + "DBRTOVAR.DBF");
         ASSERT_GT(table.size(), 12u);
         const auto u16 = [&](std::size_t at) {
           return static_cast<std::size_t>(static_cast<unsigned char>(table[at]) |
                                           (static_cast<unsigned char>(table[at + 1]) << 8));
         };
         const std::size_t header = u16(8), record = u16(10);
         ASSERT_GE(table.size(), header + 2 * record);
         fs::resize_file(docs + "DBRTOVAR.DBF", header + record + record / 2);
       }},
      {"FIFO as the main table",
       {"$D", "$P", "$Z", "/TXT", "/Log"},
       "В каталоге $D документ \"Декларация на товары\" не найден."_w,
       [](const std::string& docs, const std::string&) {
         fs::remove(docs + "DBR.DBF");
         ASSERT_EQ(mkfifo((docs + "DBR.DBF").c_str(), 0644), 0);
       }},
      {"machine-readable run of a cut main table",
       {"$D", "$Tout/protocol.~GT", "$Z"},
       "Нет ни одного документа для проверки (база ДТ пуста): $DDBR.DBF не DBF-Файл"_w,
       [](const std::string& docs, const std::string&) { fs::resize_file(docs + "DBR.DBF", 100); }},
  };
  // Each case has its own documents, user folder and protocol folder, all
  // made first; the runs, independent of each other, then go four at a time
  // (a sanitized run spends most of its time starting and ending), and every
  // case is checked after them.
  struct Prepared {
    std::string caseDir, docs, protocol, userDir, reason, errors;
    std::vector<std::string> args;
    std::map<std::string, std::string> documentsBefore;
    int code = -1;
  };
  const auto kitBefore = Snapshot(run.zorvel);
  const auto programBefore = Snapshot(run.dir.File("prog/Parvek/"));
  std::vector<Prepared> prepared(cases.size());
  for (std::size_t index = 0; index < cases.size(); ++index) {
    const Case& c = cases[index];
    Prepared& p = prepared[index];
    SCOPED_TRACE(c.name);
    const std::string tag = "case" + std::to_string(index);
    p.caseDir = run.dir.File(tag + "/");
    p.docs = p.caseDir + "docs/";
    fs::create_directories(p.caseDir + "out");
    fs::copy(run.docs, p.docs, fs::copy_options::recursive);
    p.protocol = p.caseDir + "out/protocol.txt";
    if (c.prepare) c.prepare(p.docs, p.caseDir);
    // A protocol of an earlier run lies where this run's would go.
    run.dir.Write(tag + "/out/protocol.txt", "an earlier run's protocol");
    run.dir.Write(tag + "/out/protocol.~GT", "an earlier run's protocol");
    p.userDir = p.caseDir + "data/Vorn/Zrv/";
    if (c.userFolder) run.dir.Write(tag + "/data/Vorn/Zrv/Parvek.ini", settings);
    p.documentsBefore = Snapshot(p.docs);
    for (const std::string& a : c.args) p.args.push_back(Expand(a, p.docs, p.protocol, run.zorvel, p.caseDir));
    p.reason = Expand(c.reason, p.docs, p.protocol, run.zorvel, p.caseDir);
    p.errors = p.caseDir + "stderr.txt";
  }
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> workers;
  for (int worker = 0; worker < 4; ++worker)
    workers.emplace_back([&] {
      for (std::size_t index; (index = next++) < prepared.size();) {
        Prepared& p = prepared[index];
        p.code = ferian::testing::RunWithoutDisplay(run.exe, p.args, p.caseDir + "data", p.caseDir + "cache", 120,
                                                    {}, p.errors);
      }
    });
  for (std::thread& worker : workers) worker.join();

  for (std::size_t index = 0; index < cases.size(); ++index) {
    const Case& c = cases[index];
    const Prepared& p = prepared[index];
    SCOPED_TRACE(c.name);
    const std::string& caseDir = p.caseDir;
    const std::string& docs = p.docs;
    const std::string& protocol = p.protocol;
    const std::string& userDir = p.userDir;
    const std::string& reason = p.reason;
    const std::string& errors = p.errors;
    const auto& documentsBefore = p.documentsBefore;
    const int code = p.code;

    EXPECT_EQ(code, kNotChecked);
    EXPECT_EQ(ReadOrMissing(errors), "ferian: " + Win1251ToUtf8("Проверка не выполнена: "_w + reason) + "\n");
    EXPECT_NE(ReadOrMissing(userDir + "Dolmex.log").find("Проверка не выполнена: "_w + reason + "\r\n"),
              std::string::npos)
        << Win1251ToUtf8(ReadOrMissing(userDir + "Dolmex.log"));
    // No protocol: the earlier one is gone where the run named its own.
    const bool protocolNamed = c.args.size() > 1 && c.args[1].find("$P") != std::string::npos;
    const bool machineNamed = c.args.size() > 1 && c.args[1].find("protocol.~GT") != std::string::npos;
    EXPECT_EQ(FileExists(protocol), !protocolNamed);
    EXPECT_EQ(FileExists(caseDir + "out/protocol.~GT"), !machineNamed);
    // The settings byte for byte (none made where there were none) and the
    // documents as they were.
    EXPECT_EQ(ReadOrMissing(userDir + "Parvek.ini"), c.userFolder ? settings : "<missing>");
    EXPECT_TRUE(Snapshot(docs) == documentsBefore);
  }
  // The kit and the program folder as they were, no settings beside the program.
  EXPECT_TRUE(Snapshot(run.zorvel) == kitBefore);
  EXPECT_TRUE(Snapshot(run.dir.File("prog/Parvek/")) == programBefore);
  EXPECT_FALSE(fs::exists(run.dir.File("prog/Parvek.ini")));
}

// Without parameters (or with "/Log" alone) the run is interactive: without a
// display it shows no window and checks nothing, so it ends at once with the
// exit code of a run that checked nothing and says why on stderr (and in the
// log, when there is one); the settings stay as they were.
TEST(BatchRunRefused, InteractiveRunWithoutADisplayEndsAsNotChecked) {
  ferian::testing::TSampleRun run;
  run.UseKitUser();
  const std::string userDir = run.dir.File("data/Vorn/Zrv/");
  const std::string settings = ReadOrMissing(userDir + "Parvek.ini");
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"/Log"}}) {
    SCOPED_TRACE(args.empty() ? "no parameters" : "/Log");
    const std::string errors = run.dir.File("stderr.txt");
    const int code = ferian::testing::RunWithoutDisplay(run.exe, args, run.dir.File("data"), run.dir.File("cache"),
                                                        120, {}, errors);
    EXPECT_EQ(code, kNotChecked);
    // A program built without the windows says so instead.
    const std::string said = ReadOrMissing(errors);
    const std::string reason = said.find(Win1251ToUtf8("Нет экрана"_w)) != std::string::npos
                                   ? "Нет экрана для окон программы"_w
                                   : "Программа собрана без окон: работает только пакетный запуск"_w;
    EXPECT_EQ(said, "ferian: " + Win1251ToUtf8(reason) + "\n");
    if (!args.empty()) {
      EXPECT_NE(ReadOrMissing(userDir + "Dolmex.log").find(reason + "\r\n"), std::string::npos);
    }
    EXPECT_EQ(ReadOrMissing(userDir + "Parvek.ini"), settings);
  }
}

// With a display (the offscreen platform here) a batch run goes through its
// windows: its stderr is still the one line of the reason, with nothing of
// what Qt says of its platform beside it.
TEST(BatchRunRefused, WithWindowsStderrHoldsOnlyTheReason) {
  const std::string module = std::string(FERIAN_BINARY_DIR) + "/app/ferian_windows.so";
  if (!FileExists(module)) GTEST_SKIP() << "built without windows";
  ferian::testing::TSampleRun run;
  // The windows module beside the program.
  fs::copy_file(module, run.dir.File("prog/ferian_windows.so"));
  const std::string errors = run.dir.File("stderr.txt");
  const std::string protocol = run.dir.File("protocol.txt");
  const int code = ferian::testing::RunWithoutDisplay(
      run.exe, {run.docs + "DBR.DBF", protocol, "/ZORV" + run.zorvel, "/TXT", "/Log"}, run.dir.File("data"),
      run.dir.File("cache"), 120, {"QT_QPA_PLATFORM=offscreen", "ASAN_OPTIONS=detect_leaks=0"}, errors);
  EXPECT_EQ(code, kNotChecked);
  // One line: the reason (the main window takes the table for an XML
  // document to convert, and says why that fails).
  const std::string said = ReadOrMissing(errors);
  const std::string start = "ferian: " + Win1251ToUtf8("Проверка не выполнена: "_w);
  EXPECT_EQ(said.substr(0, start.size()), start) << said;
  EXPECT_EQ(said.find('\n'), said.size() - 1) << said;
  // The run went through its windows.
  EXPECT_EQ(run.Log().find("Окна программы не загружены"_w), std::string::npos) << Win1251ToUtf8(run.Log());
}

// A text-protocol run refused for the declaration program's folder it found
// without "/ZORV" (the program's own folder, which is none) moves no
// settings file: the old Parvek.ini and Parvek/UsrErrInf.Chk of the program
// folder stay where they are, and the user folder keeps every file as it
// was, nothing made in it.
TEST(BatchRunRefused, ForTheDeclarationProgramsFolderMovesNoSettingsFile) {
  ferian::testing::TSampleRun run;
  run.dir.Write("prog/Parvek.ini", "[Options]\r\nGroupId=1\r\n");
  run.dir.Write("prog/Parvek/UsrErrInf.Chk", "[UserErrType]\r\n");
  // A user folder that exists, with a file of its own.
  run.dir.Write("data/Vorn/Zrv/registry.ini", "[SOFTWARE\\VORN\\OTHER]\r\nPath=/nowhere\r\n");
  const std::string programDir = fs::canonical(run.dir.File("prog")).string() + "/";
  // The program folder: its settings files byte for byte, and what lies in it.
  const auto programFolder = [&run] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(run.dir.File("prog"))) names.push_back(entry.path().string());
    std::sort(names.begin(), names.end());
    return std::make_pair(names, Snapshot(run.dir.File("prog/Parvek")));
  };
  const auto programBefore = programFolder();
  const std::string oldSettings = ReadOrMissing(run.dir.File("prog/Parvek.ini"));
  const auto userBefore = Snapshot(run.dir.File("data"));
  const std::string errors = run.dir.File("stderr.txt");
  const std::string protocol = run.dir.File("protocol.txt");
  const int code = ferian::testing::RunWithoutDisplay(run.exe, {run.docs, protocol, "/TXT"}, run.dir.File("data"),
                                                      run.dir.File("data-cache"), 120, {}, errors);
  EXPECT_EQ(code, kNotChecked);
  EXPECT_EQ(ReadOrMissing(errors),
            "ferian: " +
                Win1251ToUtf8("Проверка не выполнена: В каталоге программы \"Зорвел\" нет файла zorv.exe, каталога HDR, файла Zrv.ini: "_w +
                              programDir) +
                "\n");
  EXPECT_TRUE(programFolder() == programBefore);
  EXPECT_EQ(ReadOrMissing(run.dir.File("prog/Parvek.ini")), oldSettings);
  EXPECT_TRUE(Snapshot(run.dir.File("data")) == userBefore);
  EXPECT_FALSE(FileExists(protocol));
}

// A run whose protocol file lies in a folder that does not exist is refused
// as the folder refusals are, before anything is written: exit code 1, the
// one line of the reason, and the program folder, the user folder (present
// or not) and the documents folder as they were, file for file and byte for
// byte; no settings file made beside the program, none moved out of it.
TEST(BatchRunRefused, ForTheProtocolsMissingFolderWritesAndMovesNothing) {
  struct TCase {
    const char* name;
    bool userFolder;   // the user folder exists, with a file of its own
    bool oldSettings;  // Parvek.ini and Parvek/UsrErrInf.Chk lie in the program folder
  };
  for (const TCase& c : {TCase{"user folder, old settings beside the program", true, true},
                         TCase{"no user folder, old settings beside the program", false, true},
                         TCase{"no user folder, no settings", false, false}}) {
    SCOPED_TRACE(c.name);
    ferian::testing::TSampleRun run;
    if (c.oldSettings) {
      run.dir.Write("prog/Parvek.ini", "[Options]\r\nGroupId=1\r\n");
      run.dir.Write("prog/Parvek/UsrErrInf.Chk", "[UserErrType]\r\n");
    }
    if (c.userFolder) run.dir.Write("data/Vorn/Zrv/registry.ini", "[SOFTWARE\\VORN\\OTHER]\r\nPath=/nowhere\r\n");
    const std::string protocol = run.dir.File("missing/folder/protocol.txt");
    const auto programBefore = Snapshot(run.dir.File("prog"), run.exe);
    const auto userBefore = Snapshot(run.dir.File("data"));
    const auto documentsBefore = Snapshot(run.docs);
    const auto kitBefore = Snapshot(run.zorvel);
    const std::string errors = run.dir.File("stderr.txt");
    const int code = ferian::testing::RunWithoutDisplay(run.exe, {run.docs, protocol, "/ZORV" + run.zorvel, "/TXT"},
                                                        run.dir.File("data"), run.dir.File("data-cache"), 120, {},
                                                        errors);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(ReadOrMissing(errors),
              "ferian: " +
                  Win1251ToUtf8("Проверка не выполнена: Каталог файла протокола не существует: "_w + protocol) +
                  "\n");
    EXPECT_TRUE(Snapshot(run.dir.File("prog"), run.exe) == programBefore);
    EXPECT_TRUE(Snapshot(run.dir.File("data")) == userBefore);
    EXPECT_TRUE(Snapshot(run.docs) == documentsBefore);
    EXPECT_TRUE(Snapshot(run.zorvel) == kitBefore);
    EXPECT_FALSE(fs::exists(run.dir.File("missing")));
  }
}
