// A batch run stopped by a signal (SIGTERM, SIGINT, SIGHUP) at chosen steps:
// the program, held at a step by the preloaded holder (support/preload/),
// gets the signal there and is let go (or kept held, for the bound on the
// wait). It ends by that signal, leaves no file of its own (no temporary
// protocol file beside the protocol, no XML run folder in the work folder)
// and writes no protocol that the caller could take for a result.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/files/fileio.h"
#include "core/startup/stopsignal.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_run.h"
#include "tests/support/test_paths.h"

using namespace ferian;
namespace fs = std::filesystem;

namespace {

// Every path under the test folder but the program folder's, relative, a
// folder ending with '/'.
std::set<std::string> PathsUnder(const std::string& root) {
  std::set<std::string> paths;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    std::string path = fs::relative(it->path(), root).string();
    if (path == "prog" || path.rfind("prog/", 0) == 0) continue;
    paths.insert(it->is_directory() ? path + "/" : path);
  }
  return paths;
}

// A run of the sample's XML twin (its conversion makes the run folder in the
// work folder), its protocol into out/, held at the first call of `call` on
// a file whose name matches `name`.
struct HeldRun : ferian::testing::TSampleRun {
  std::string xml, fifo, protocol;
  std::set<std::string> before;
  pid_t pid = -1;
  int holdFd = -1;
  std::atomic<bool> ended{false};
  int status = 0;
  int releaseFd = -1;
  std::thread waiter;
  ferian::testing::TempDir errors;  // the run's stderr, outside the test folder
  std::string stderrFile = errors.File("stderr.txt");
  // The program's bound on its stop after a signal: long, so that a run on a
  // busy machine comes to its own stop; empty for the program's own bound.
  std::string stopBound = "600";
  // "/Log": the run log, and a ".~GT" run keeps the document's tables.
  bool withLog = true;
  // The parameters of a run of something else than a check (before "/Log").
  std::vector<std::string> ownArgs;

  HeldRun() {
    xml = dir.File("docs/gtd1.xml");
    fs::copy_file(std::string(FERIAN_BINARY_DIR) + "/samples/docs/gtd1.xml", xml);
    ForceDirectories(dir.File("out"));
    protocol = dir.File("out/p.txt");
    fifo = dir.File("hold.fifo");
  }
  ~HeldRun() {
    if (holdFd >= 0) ::close(holdFd);
    if (waiter.joinable()) waiter.join();
    if (releaseFd >= 0) ::close(releaseFd);
  }

  // Starts the run of the XML twin, or of another document (with a display:
  // its windows shown offscreen); true once it is held at its step.
  bool StartHeld(const std::string& call, const std::string& name, bool display = false,
                 const std::string& document = {}, const std::vector<std::string>& switches = {}) {
    before = PathsUnder(dir.Path());
    if (::mkfifo(fifo.c_str(), 0600) != 0) return false;
    const char* asan = std::getenv("ASAN_OPTIONS");
    // The preloaded library comes before the sanitizers' runtime.
    std::vector<std::string> env = {
        "LD_PRELOAD=" + std::string(FERIAN_BINARY_DIR) + "/tests/libferian_hold.so", "FERIAN_HOLD_CALL=" + call,
        "FERIAN_HOLD_NAME=" + name, "FERIAN_HOLD_FIFO=" + fifo,
        "ASAN_OPTIONS=" + std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"};
    if (display) env.push_back("QT_QPA_PLATFORM=offscreen");
    if (!stopBound.empty()) env.push_back("FERIAN_STOP_BOUND_SECONDS=" + stopBound);
    std::vector<std::string> args = {document.empty() ? xml : document, protocol, "/ZORV" + zorvel, "/TXT"};
    args.insert(args.end(), switches.begin(), switches.end());
    if (!ownArgs.empty()) args = ownArgs;
    if (withLog) args.push_back("/Log");
    pid = ferian::testing::StartWithoutDisplay(exe, args, dir.File(UserFolder()), dir.File(UserFolder() + "-cache"),
                                               env, stderrFile);
    if (pid < 0) return false;
    waiter = std::thread([this] {
      status = ferian::testing::WaitForProgram(pid, 120);
      // A run that ended without coming to its step must not leave the test
      // waiting for it: a reader of our own lets the test's open go.
      ended = true;
      releaseFd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    });
    // Returns once the run waits at its step (or has ended).
    holdFd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    return !ended;
  }
  void Signal(int sig) const { ::kill(pid, sig); }
  void Release() {
    if (holdFd >= 0) ::close(holdFd);
    holdFd = -1;
  }
  // The run's wait status once it has ended.
  int Wait() {
    if (waiter.joinable()) waiter.join();
    Release();
    return status;
  }

  // What the run left: the paths that were not there before, but the user
  // folder's settings file and log and the folders of the user and cache
  // folders (a run makes them, whatever it does); and what it removed.
  std::vector<std::string> LeftBehind() const {
    std::vector<std::string> left;
    for (const std::string& path : PathsUnder(dir.Path())) {
      if (before.count(path) || path == "hold.fifo") continue;
      if (path == "data/Vorn/Zrv/Parvek.ini" || path == "data/Vorn/Zrv/Dolmex.log") continue;
      const bool folder = path.back() == '/';
      const bool runFolder = path.find("/xml.") != std::string::npos;
      if (folder && !runFolder && (path.rfind("data/", 0) == 0 || path.rfind("data-cache/", 0) == 0)) continue;
      left.push_back(path);
    }
    return left;
  }
  std::vector<std::string> Removed() const {
    const std::set<std::string> after = PathsUnder(dir.Path());
    std::vector<std::string> removed;
    for (const std::string& path : before)
      if (!after.count(path)) removed.push_back(path);
    return removed;
  }
};

std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) text += item + "\n";
  return text;
}

bool EndedBy(int status, int sig) { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }

std::string Stopped(int sig) { return "Работа программы прервана сигналом "_w + std::string(StopSignalName(sig)); }

// The findings the declaration program left for the sample declaration.
std::string SampleExportErr() { return std::string("G33\\1/1;") + "Код товара не соответствует описанию\r\n"_w; }

// The protocol (out/ + name: a text one, or the ".~GT" form) of a run of the
// sample folder with those findings that nothing stops; the run takes its
// ExportErr.$$$.
std::string UnstoppedProtocol(const std::string& name = "p.txt") {
  HeldRun plain;
  plain.protocol = plain.dir.File("out/" + name);
  plain.dir.Write("docs/gtd1/ExportErr.$$$", SampleExportErr());
  EXPECT_EQ(plain.Run({plain.docs, plain.protocol, "/ZORV" + plain.zorvel, "/TXT", "/Log"}, 120), 0);
  const std::string protocol = plain.Read(plain.protocol);
  EXPECT_NE(protocol.find("Код товара не соответствует описанию"_w), std::string::npos);
  EXPECT_FALSE(FileExists(plain.docs + "ExportErr.$$$"));
  return protocol;
}

}  // namespace

// The signal at a step, the run let go at once: it stops at its next poll,
// removes what it made and ends by the signal, with the log's last word
// saying so. The steps: the settings note at the start (the temporary file
// of Parvek.ini in the user folder), the conversion of the XML document (a
// table of the run folder under its temporary name), the protocol written
// whole under its temporary name and being flushed; the signals: each that
// stops a run. A run that shows its windows (a display) shows no message box
// that would keep it waiting.
TEST(BatchRunStopped, BySignalAtAStepLeavesNoFileOfItsOwn) {
  struct Case {
    const char* step;
    const char* call;
    const char* name;
    int sig;
    bool display;
  };
  const Case cases[] = {
      {"start", "rename", "Parvek.ini", SIGTERM, false},
      {"conversion", "rename", "DBRTOVAR.dbf", SIGTERM, false},
      {"protocol", "fsync", ".p.txt.*", SIGTERM, false},
      {"protocol", "fsync", ".p.txt.*", SIGINT, false},
      {"protocol", "fsync", ".p.txt.*", SIGHUP, false},
      {"protocol, windows shown", "fsync", ".p.txt.*", SIGTERM, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.step) + " " + StopSignalName(c.sig));
    HeldRun run;
    ASSERT_TRUE(run.StartHeld(c.call, c.name, c.display));
    run.Signal(c.sig);
    run.Release();
    const int status = run.Wait();
    EXPECT_TRUE(EndedBy(status, c.sig)) << "wait status " << status;
    EXPECT_EQ(Joined(run.LeftBehind()), "");
    EXPECT_EQ(Joined(run.Removed()), "");
    EXPECT_FALSE(FileExists(run.protocol));
    EXPECT_NE(run.Log().find(Stopped(c.sig)), std::string::npos) << Win1251ToUtf8(run.Log());
  }
}

// A run that does not come to its stop (here: held for good while its
// protocol is flushed) is ended within the bound, its temporary protocol file
// and its XML run folder removed from the signal's side.
TEST(BatchRunStopped, ThatDoesNotComeToItsStopIsEndedWithinTheBound) {
  HeldRun run;
  run.stopBound.clear();
  ASSERT_TRUE(run.StartHeld("fsync", ".p.txt.*"));
  ASSERT_NE(Joined(run.LeftBehind()).find("out/.p.txt."), std::string::npos) << "the temporary protocol file is there";
  ASSERT_NE(Joined(run.LeftBehind()).find("/xml."), std::string::npos) << "the run folder is there";
  run.Signal(SIGTERM);
  const int status = run.Wait();
  EXPECT_TRUE(EndedBy(status, SIGTERM)) << "wait status " << status;
  EXPECT_EQ(Joined(run.LeftBehind()), "");
  EXPECT_EQ(Joined(run.Removed()), "");
  EXPECT_FALSE(FileExists(run.protocol));
  // Ended from the signal's side: the run's own end never came.
  EXPECT_EQ(run.Log().find(Stopped(SIGTERM)), std::string::npos) << Win1251ToUtf8(run.Log());
}

// A signal during the protocol's rename waits for its end, and one in the
// second a ".~GT" run waits after its protocol comes too late: the protocol
// is whole under its name, so the run has passed its last stop test and ends
// as one that wrote its protocol, with exit code 0 and what such a run
// removes removed (ExportErr.$$$; in a ".~GT" run without "/Log" the
// document's tables), never as a stopped run beside a protocol the caller
// would not read.
TEST(BatchRunStopped, BySignalOnceTheProtocolHasItsNameEndsAsARunThatWroteItsProtocol) {
  struct Case {
    const char* name;
    const char* protocol;  // under out/
    const char* call;
    const char* held;  // the name (the microseconds of a pause) the run is held at
    int sig;
  };
  const Case cases[] = {
      {"the rename of a text protocol", "p.txt", "rename", "p.txt", SIGTERM},
      {"the pause after a .~GT protocol", "p.~GT", "usleep", "1000000", SIGTERM},
      {"the pause after a .~GT protocol, SIGINT", "p.~GT", "usleep", "1000000", SIGINT},
  };
  const std::string exportErr = SampleExportErr();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string expected = UnstoppedProtocol(c.protocol);
    ASSERT_FALSE(::testing::Test::HasFailure());
    const bool machine = std::string(c.protocol) == "p.~GT";
    HeldRun run;
    run.protocol = run.dir.File(std::string("out/") + c.protocol);
    run.withLog = !machine;
    run.dir.Write("docs/gtd1/ExportErr.$$$", exportErr);
    ASSERT_TRUE(run.StartHeld(c.call, c.held, false, run.docs));
    ASSERT_TRUE(FileExists(run.protocol) == machine) << "held after the rename only in the pause";
    run.Signal(c.sig);
    run.Release();
    const int status = run.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_TRUE(run.Read(run.protocol) == expected) << "the protocol is not the whole one";
    EXPECT_EQ(Joined(run.LeftBehind()), std::string("out/") + c.protocol + "\n");
    EXPECT_FALSE(FileExists(run.docs + "ExportErr.$$$"));
    EXPECT_EQ(FileExists(run.docs + "DBRTOVAR.DBF"), !machine);
    if (!machine) {
      EXPECT_EQ(run.Log().find(Stopped(c.sig)), std::string::npos) << Win1251ToUtf8(run.Log());
    }
  }
}

// A running check script stops at its next step: the check ends as stopped,
// the log says by which signal, and the program ends by it.
TEST(BatchRunStopped, BySignalDuringAScriptStopsTheScript) {
  ferian::testing::TSampleRun run;
  run.dir.Write("data/Vorn/Zrv/Parvek/MyScript.Chk",
                "[GTD]\r\nvar N: Integer;\r\nbegin\r\n  while True do N := N + 1;\r\nend.\r\n");
  const pid_t pid = ferian::testing::StartWithoutDisplay(
      run.exe, {run.docs, run.dir.File("p.txt"), "/ZORV" + run.zorvel, "/TXT", "/Log"}, run.dir.File("data"),
      run.dir.File("data-cache"), {"FERIAN_STOP_BOUND_SECONDS=600"});
  ASSERT_GT(pid, 0);
  // The script runs once the log names it (the run log is written line by line).
  const std::string started = " Запуск пользовательского скрипта из "_w;
  for (int i = 0; i < 12000 && run.Log().find(started) == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(run.Log().find(started), std::string::npos) << Win1251ToUtf8(run.Log());
  ::kill(pid, SIGTERM);
  const int status = ferian::testing::WaitForProgram(pid, 120);
  EXPECT_TRUE(EndedBy(status, SIGTERM)) << "wait status " << status;
  EXPECT_FALSE(FileExists(run.dir.File("p.txt")));
  const std::string log = run.Log();
  EXPECT_NE(log.find(std::string("Проверка прервана сигналом SIGTERM"_w)), std::string::npos) << Win1251ToUtf8(log);
  EXPECT_NE(log.find(Stopped(SIGTERM)), std::string::npos) << Win1251ToUtf8(log);
}

// A signal while the run removes the declaration program's findings
// (ExportErr.$$$) or, with /DEL, the document's tables: those removals have
// begun, so the run ends as one that wrote its protocol, with exit code 0,
// its whole protocol and what such a run removes removed; never as a stopped
// run without the files a stopped run keeps.
TEST(BatchRunStopped, BySignalAtTheRemovalOfTheFindingsOrTablesEndsAsARunThatWroteItsProtocol) {
  struct Case {
    const char* name;
    const char* held;  // the file whose removal the run is held at
    bool del;
    int sig;
  };
  const Case cases[] = {
      {"ExportErr.$$$", "ExportErr.$$$", false, SIGTERM},
      {"ExportErr.$$$ with /DEL", "ExportErr.$$$", true, SIGINT},
      {"a table with /DEL", "DBRTOVAR.DBF", true, SIGHUP},
  };
  const std::string exportErr = SampleExportErr();
  const std::string expected = UnstoppedProtocol();
  ASSERT_FALSE(::testing::Test::HasFailure());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeldRun run;
    run.dir.Write("docs/gtd1/ExportErr.$$$", exportErr);
    ASSERT_TRUE(run.StartHeld("unlink", c.held, false, run.docs, c.del ? std::vector<std::string>{"/DEL"}
                                                                        : std::vector<std::string>{}));
    run.Signal(c.sig);
    run.Release();
    const int status = run.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_TRUE(run.Read(run.protocol) == expected) << "the protocol is not the whole one";
    EXPECT_FALSE(FileExists(run.docs + "ExportErr.$$$"));
    EXPECT_EQ(FileExists(run.docs + "DBRTOVAR.DBF"), !c.del);
    EXPECT_EQ(run.Log().find(Stopped(c.sig)), std::string::npos) << Win1251ToUtf8(run.Log());
  }
}

// The bound also removes a protocol an earlier run left at the protocol's
// path, as a run that comes to its stop does, and says on stderr in one line
// that the run was ended from the signal's side.
TEST(BatchRunStopped, TheBoundRemovesTheEarlierProtocolAndSaysSo) {
  HeldRun run;
  run.stopBound.clear();
  run.dir.Write("out/p.txt", "the protocol of an earlier run");
  ASSERT_TRUE(run.StartHeld("fsync", ".p.txt.*"));
  run.Signal(SIGTERM);
  const int status = run.Wait();
  EXPECT_TRUE(EndedBy(status, SIGTERM)) << "wait status " << status;
  EXPECT_FALSE(FileExists(run.protocol));
  EXPECT_EQ(Joined(run.LeftBehind()), "");
  std::string said;
  ASSERT_TRUE(ReadWholeFile(run.stderrFile, said));
  const std::string line =
      "Проверка не остановилась за 5 секунд после сигнала SIGTERM: ее временные файлы и протокол прежней проверки удалены, программа завершена"_w;
  EXPECT_EQ(said, "ferian: " + Win1251ToUtf8(line) + "\n");
}

// A fatal signal (a fault the system reports by a signal) while the settings
// file is written leaves no temporary file of it in the user folder: the
// run's registered temporaries go before the program dies of the signal.
TEST(BatchRunStopped, AFatalSignalDuringTheSettingsWriteLeavesNoTemporaryFile) {
  for (const int sig : {SIGSEGV, SIGABRT}) {
    SCOPED_TRACE(sig);
    HeldRun run;
    ASSERT_TRUE(run.StartHeld("rename", "Parvek.ini"));
    ASSERT_NE(Joined(run.LeftBehind()).find("/.Parvek.ini."), std::string::npos) << "the temporary file is there";
    run.Signal(sig);
    run.Release();
    const int status = run.Wait();
    EXPECT_TRUE(EndedBy(status, sig)) << "wait status " << status;
    EXPECT_EQ(Joined(run.LeftBehind()).find(".Parvek.ini."), std::string::npos) << Joined(run.LeftBehind());
  }
}

namespace {

// The program's main thread waits in an event loop (a window's or a box's):
// it sleeps in poll.
bool WaitsInAnEventLoop(pid_t pid) {
  // Read as a stream: a file of /proc tells no size beforehand.
  std::ifstream file("/proc/" + std::to_string(pid) + "/wchan");
  std::string wchan;
  std::getline(file, wchan, '\0');
  return wchan.find("poll") != std::string::npos;
}

// Waits until the state is reached, within two minutes, or until the program
// ends, which the caller takes for a fault: true then, with its wait status.
bool EndedBeforeState(pid_t pid, const std::function<bool()>& reached, int& status) {
  for (int waited = 0; waited < 120000 && !reached(); waited += 10) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return true;
    ::usleep(10000);
  }
  return false;
}

}  // namespace

// "/S" opens only the configuration window and checks nothing. A stop signal
// ends it at once, nothing of the window saved: the program ends by the
// signal, says nothing on stderr (no check was stopped, none failed to stop)
// and notes the signal in the run log. Started from the kit's
// declaration-program folder, as the declaration program starts it, the
// signal comes while its window is up; started elsewhere, while the box of
// the start-up that says the reference folder is wrong stands.
TEST(BatchRunStopped, SettingsOnlyRunEndsAtOnceBySignalSayingNothing) {
  const std::string module = std::string(FERIAN_BINARY_DIR) + "/app/ferian_windows.so";
  if (!FileExists(module)) GTEST_SKIP() << "built without windows";
  struct Case {
    int sig;
    bool fromKit;  // else from another folder: the start-up's box stands
  };
  for (const Case c : {Case{SIGTERM, true}, Case{SIGINT, true}, Case{SIGHUP, true}, Case{SIGTERM, false}}) {
    SCOPED_TRACE(std::string(StopSignalName(c.sig)) + (c.fromKit ? ", its window up" : ", a start-up box up"));
    ferian::testing::TSampleRun run;
    fs::copy_file(module, run.dir.File("prog/ferian_windows.so"));
    const std::string settingsFile = run.dir.File("data/Vorn/Zrv/Parvek.ini");
    run.dir.Write("data/Vorn/Zrv/Parvek.ini", "[Options]\r\nShowAbout=NO\r\n");
    const std::string errors = run.dir.File("stderr.txt");
    const std::string start = c.fromKit ? run.zorvel : run.dir.File("elsewhere/");
    ForceDirectories(start);
    const fs::path before = fs::current_path();
    fs::current_path(start);
    // The program's bound is long: the run must come to its end by itself.
    const pid_t pid = ferian::testing::StartWithoutDisplay(
        run.exe, {"/S", "/Log"}, run.dir.File("data"), run.dir.File("data-cache"),
        {"QT_QPA_PLATFORM=offscreen", "FERIAN_STOP_BOUND_SECONDS=600"}, errors);
    fs::current_path(before);
    ASSERT_GT(pid, 0);
    // Until its window is up, or its start-up's box (the command line is read,
    // the program waits in the box's loop); or the run has ended, which it must not.
    const std::string windowUp = "Основное окно программы: ConfigForm"_w;
    const std::string commandLineRead = "Имя проверяемого документа"_w;
    const auto up = [&] {
      const std::string log = run.Log();
      if (c.fromKit) return log.find(windowUp) != std::string::npos;
      return log.find(commandLineRead) != std::string::npos && log.find(windowUp) == std::string::npos &&
             WaitsInAnEventLoop(pid);
    };
    int status = 0;
    const bool ended = EndedBeforeState(pid, up, status);
    ASSERT_FALSE(ended) << "ended before its window: wait status " << status << "\n"
                        << Win1251ToUtf8(run.Read(errors)) << Win1251ToUtf8(run.Log());
    const std::string settings = run.Read(settingsFile);
    ::kill(pid, c.sig);
    bool timedOut = false;
    status = ferian::testing::WaitForProgram(pid, 120, &timedOut);
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(EndedBy(status, c.sig)) << "wait status " << status;
    EXPECT_EQ(run.Read(errors), "");
    EXPECT_EQ(run.Read(settingsFile), settings);
    EXPECT_NE(run.Log().find(Stopped(c.sig) + "\r\n"), std::string::npos) << Win1251ToUtf8(run.Log());
    EXPECT_EQ(run.Log().find("Проверка не"_w), std::string::npos) << Win1251ToUtf8(run.Log());
  }
}

// A "/S" run that does not come to its end (held here while it notes the
// version in the settings) is ended by the bound, which says nothing of a
// check: none ran.
TEST(BatchRunStopped, SettingsOnlyRunEndedByTheBoundSaysNothing) {
  HeldRun run;
  run.stopBound = "1";
  run.ownArgs = {"/S", "/ZORV" + run.zorvel};
  ASSERT_TRUE(run.StartHeld("rename", "Parvek.ini"));
  run.Signal(SIGTERM);
  const int status = run.Wait();
  EXPECT_TRUE(EndedBy(status, SIGTERM)) << "wait status " << status;
  std::string said;
  ASSERT_TRUE(ReadWholeFile(run.stderrFile, said));
  EXPECT_EQ(said, "");
  EXPECT_EQ(Joined(run.LeftBehind()), "");
}

// A check run with a display shows the start-up's boxes as an interactive
// run does (here the one that says the reference folder is wrong). A stop
// signal while one stands ends the run at once, not at the bound: the box
// closes, the run ends as one stopped before its check (the reason on
// stderr, no protocol, the settings as they were) and the program by the
// signal. The program's bound is long: the end must come by itself.
TEST(BatchRunStopped, CheckRunWithADisplayEndsAtOnceWhileAStartUpBoxStands) {
  const std::string module = std::string(FERIAN_BINARY_DIR) + "/app/ferian_windows.so";
  if (!FileExists(module)) GTEST_SKIP() << "built without windows";
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(StopSignalName(sig));
    ferian::testing::TSampleRun run;
    fs::copy_file(module, run.dir.File("prog/ferian_windows.so"));
    const std::string settingsFile = run.dir.File("data/Vorn/Zrv/Parvek.ini");
    const std::string errors = run.dir.File("stderr.txt");
    const std::string protocol = run.dir.File("p.txt");
    // A reference folder without the types table.
    ForceDirectories(run.dir.File("emptyref"));
    const pid_t pid = ferian::testing::StartWithoutDisplay(
        run.exe,
        {run.docs, protocol, "/ZORV" + run.zorvel, "/REF" + run.dir.File("emptyref"), "/TXT", "/Log"},
        run.dir.File("data"), run.dir.File("data-cache"),
        {"QT_QPA_PLATFORM=offscreen", "FERIAN_STOP_BOUND_SECONDS=600"}, errors);
    ASSERT_GT(pid, 0);
    // A run the test gives up on (a failed assertion) does not outlive it.
    struct TEndsWithTheCase {
      pid_t pid;
      bool waited = false;
      ~TEndsWithTheCase() {
        if (waited) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    } program{pid};
    // Until the box stands: the command line is read, no window is made yet,
    // and the program waits in the box's loop; or the run has ended, which
    // it must not.
    const std::string commandLineRead = "Имя проверяемого документа"_w;
    const std::string windowsMade = "Создание форм"_w;
    const auto boxUp = [&] {
      const std::string log = run.Log();
      return log.find(commandLineRead) != std::string::npos && log.find(windowsMade) == std::string::npos &&
             WaitsInAnEventLoop(pid);
    };
    int status = 0;
    const bool ended = EndedBeforeState(pid, boxUp, status);
    ASSERT_FALSE(ended) << "ended before its box: wait status " << status << "\n"
                        << run.Read(errors) << Win1251ToUtf8(run.Log());
    ASSERT_TRUE(boxUp()) << Win1251ToUtf8(run.Log());
    const std::string settings = run.Read(settingsFile);
    ::kill(pid, sig);
    bool timedOut = false;
    status = ferian::testing::WaitForProgram(pid, 120, &timedOut);
    program.waited = true;
    ASSERT_FALSE(timedOut) << "still running with its box";
    EXPECT_TRUE(EndedBy(status, sig)) << "wait status " << status;
    EXPECT_EQ(run.Read(errors),
              "ferian: " + Win1251ToUtf8("Проверка не выполнена: Проверка прервана сигналом "_w +
                                         std::string(StopSignalName(sig))) +
                  "\n");
    EXPECT_FALSE(FileExists(protocol));
    EXPECT_EQ(run.Read(settingsFile), settings);
    const std::string log = run.Log();
    EXPECT_NE(log.find(Stopped(sig) + "\r\n"), std::string::npos) << Win1251ToUtf8(log);
    // The check never started.
    EXPECT_EQ(log.find(" Запуск провеки автоматически"_w), std::string::npos) << Win1251ToUtf8(log);
  }
}
