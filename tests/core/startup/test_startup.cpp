/*
 * Checks how a run starts: where its folders lie, whether it keeps a log, what the banner says,
 * when it counts as a batch run and in which order the start-up readers are called. The tests fill
 * a TRuntime by hand, call the start-up functions on it and compare its fields, the log text or a
 * list of recorded calls. The folder test also redirects the XDG variables for its own duration.
 * The heap test runs in a child process because it alters state of the whole process.
 */
#include "core/startup/startup.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/startup/cmdline.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

// XDG folders of a test, put back afterwards.
class XdgFolders {
 public:
  // Both old values must be saved before setenv overwrites them, or the destructor would put back
  // the test's own paths.
  explicit XdgFolders(const TempDir& dir) {
    Save("XDG_DATA_HOME", dataOld_);
    Save("XDG_CACHE_HOME", cacheOld_);
    setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
    setenv("XDG_CACHE_HOME", dir.File("cache").c_str(), 1);
  }
  ~XdgFolders() {
    Restore("XDG_DATA_HOME", dataOld_);
    Restore("XDG_CACHE_HOME", cacheOld_);
  }

 private:
  static void Save(const char* name, std::pair<bool, std::string>& old) {
    const char* v = std::getenv(name);
    // The text is copied because the pointer from getenv may go stale once setenv changes the
    // variable. The flag keeps an unset variable apart from one set to an empty text, so Restore
    // can unset the first.
    old = {v != nullptr, v ? v : ""};
  }
  static void Restore(const char* name, const std::pair<bool, std::string>& old) {
    if (old.first) setenv(name, old.second.c_str(), 1);
    else unsetenv(name);
  }
  std::pair<bool, std::string> dataOld_, cacheOld_;
};

void Args(TRuntime& rt, std::vector<std::string> params) { rt.Params = std::move(params); }

}  // namespace

TEST(StartUp, FoldersOfTheRun) {
  TempDir dir;
  XdgFolders xdg(dir);
  TRuntime rt;
  FixStartFolders(rt, dir.File("prog"));
  EXPECT_EQ(rt.WorkDir, dir.File("prog/"));
  EXPECT_EQ(rt.ParvekDir, dir.File("prog/Parvek/"));
  EXPECT_EQ(rt.AddRefDir, dir.File("prog/Parvek/Ref/"));
  EXPECT_EQ(rt.TempDir, dir.File("cache/Vorn/Zrv/CHK_TMP/"));
  EXPECT_EQ(rt.UserDir, dir.File("data/Vorn/Zrv/"));
  EXPECT_FALSE(DirectoryExists(rt.UserDir));  // nothing is created here

  // A settings file of the declaration program in the user folder keeps it; a bare name too.
  Args(rt, {"doc", "/I" + dir.File("data/Vorn/Zrv/Zrv.ini")});
  // The test writes no Zrv.ini, so the path given after the switch has to be enough for the
  // decision.
  FixStartFolders(rt, dir.File("prog"));
  EXPECT_EQ(rt.UserDir, dir.File("data/Vorn/Zrv/"));
  Args(rt, {"doc", "/IZrv.ini"});
  FixStartFolders(rt, dir.File("prog"));
  EXPECT_EQ(rt.UserDir, dir.File("data/Vorn/Zrv/"));
  // A settings file in any other folder leaves the user folder alone.
  Args(rt, {"doc", "/i " + dir.File("elsewhere/Zrv.ini")});
  FixStartFolders(rt, dir.File("prog"));
  EXPECT_EQ(rt.UserDir, dir.File("data/Vorn/Zrv/"));
}

TEST(StartUp, RunLogDecision) {
  struct Case {
    const char* name;
    std::vector<std::string> params;
    const char* settings;  // Parvek.ini in the user folder, nullptr for none
    bool userFolder;
    bool on;
  };
  const std::vector<Case> cases = {
      {"no switch", {"doc"}, nullptr, true, false},
      {"/log in any case", {"/lOg"}, nullptr, true, true},
      {"-Log is no switch", {"-Log"}, nullptr, true, false},
      {"option Log", {}, "[Options]\r\nLog=YES\r\n", true, true},
      {"option Log off", {}, "[Options]\r\nLog=Da\r\n", true, false},
      {"no user folder: made for the log", {"/Log"}, nullptr, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TRuntime rt;
    rt.UserDir = dir.File("user/");
    // Only the last case skips this step, so there OpenRunLog has to make the folder itself before
    // the log can be on.
    if (c.userFolder) ForceDirectories(rt.UserDir);
    if (c.settings) dir.Write("user/Parvek.ini", c.settings);
    Args(rt, c.params);
    OpenRunLog(rt);
    EXPECT_EQ(rt.log.IsOn(), c.on);
    // Holds in the cases without a Parvek.ini too: the path is set whether or not the file exists.
    EXPECT_EQ(rt.SettingsFile, rt.UserDir + "Parvek.ini");
  }
}

TEST(StartUp, RunLogThatCannotBeOpenedIsSaidOnce) {
  TempDir dir;
  TRuntime rt;
  // The user folder would lie under a file: it cannot be made.
  dir.Write("file", "x");
  rt.UserDir = dir.File("file/Vorn/Zrv/");
  Args(rt, {"doc", "/Log"});
  ::testing::internal::CaptureStderr();
  OpenRunLog(rt);
  // Written while stderr is still captured: a second message, caused by writing to a log that is
  // not open, would break the exact comparison below.
  rt.WriteLog("a line of the run");
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(rt.log.IsOn());
  EXPECT_EQ(said,
            "ferian: " + Win1251ToUtf8("Журнал работы не открыт: "_w + rt.UserDir + "Dolmex.log") + "\n");
}

TEST(StartUp, BannerAndBatchDecision) {
  TempDir dir;
  TRuntime rt;
  rt.ProgramVersion = "1.1.5.10";
  rt.WorkDir = "/opt/ferian/";
  rt.ParvekDir = "/opt/ferian/Parvek/";
  rt.AddRefDir = "/opt/ferian/Parvek/Ref/";
  rt.TempDir = "/tmp/CHK_TMP/";
  rt.UserDir = dir.Path();
  // A fixed clock makes the start time in the log predictable and lets StartTime be compared for
  // equality. The one-digit day, month, hour, minute and second show the zero padding: 5 March,
  // 9:07:05 becomes 05.03.2026 09:07:05.
  rt.clock.Fix(EncodeDate(2026, 3, 5) + EncodeTime(9, 7, 5, 0));
  ASSERT_TRUE(rt.log.Open(dir.File("Dolmex.log")));
  Args(rt, {"/Log", "doc"});
  WriteStartBanner(rt);
  // Must follow the banner: the expected text has the batch line directly after the user folder
  // line.
  DecideBatchRun(rt);
  // Closed before the file is read back, so that no text is still waiting to be written.
  rt.log.Close();
  std::string log;
  ASSERT_TRUE(ReadWholeFile(dir.File("Dolmex.log"), log));
  const std::string head = "---------- Фериан ----------\r\nВерсия: 1.1.5.10 от "_w;
  // Only the beginning is compared here and the rest is searched for below, so whatever stands
  // between the version and the start time is left unchecked.
  EXPECT_EQ(log.substr(0, head.size()), head);
  const std::string rest =
      "\r\n\r\nВремя запуска: 05.03.2026 09:07:05\r\n\r\n---Начальные параметры---\r\n"_w
      "WorkDir: /opt/ferian/\r\nParvekDir: /opt/ferian/Parvek/\r\nAddRefDir: /opt/ferian/Parvek/Ref/\r\n"
      "TempDir: /tmp/CHK_TMP/\r\nКаталог пользователя: "_w;
  EXPECT_NE(log.find(rest + dir.Path() + "\r\nЗапуск командной строкой: Да\r\n\r\n"_w), std::string::npos);
  EXPECT_TRUE(rt.CommandLineMode);
  EXPECT_EQ(rt.StartTime, rt.clock.Now());
}

TEST(StartUp, InitProgramOrderAndFailure) {
  for (bool kindsOk : {true, false}) {
    SCOPED_TRACE(kindsOk);
    TempDir dir;
    TRuntime rt;
    rt.WorkDir = dir.File("prog/");
    rt.ParvekDir = rt.WorkDir + "Parvek/";
    rt.UserDir = dir.File("user/");
    ForceDirectories(rt.UserDir);
    dir.Write("prog/zorvchk.exe", "MZ");
    dir.Write("prog/Zrv.ini", "[System]\r\n");
    dir.Write("prog/zorv.exe", "MZ");
    ForceDirectories(rt.WorkDir + "HDR");
    Args(rt, {dir.Path(), "p.~gt"});
    rt.CommandLineMode = true;
    std::vector<std::string> calls;
    TInitReaders readers;
    readers.settings.ReadDeclProgramSettings = [&](TRuntime&) { calls.push_back("decl"); };
    readers.settings.LoadDocKinds = [&](TRuntime&) {
      calls.push_back("kinds");
      return kindsOk;
    };
    readers.ReadReferenceList = [&](TRuntime&) { calls.push_back("refs"); };
    readers.ReadUserErrorTexts = [&](TRuntime&) { calls.push_back("catalogue"); };
    readers.ReadUserErrors = [&](TRuntime&) { calls.push_back("criteria"); };
    readers.LoadDcfKinds = [&](TRuntime& run) {
      // The flag is read at the moment of the call, so "dcf+sibling" proves that InitProgram had
      // set SiblingPresent before it called this reader.
      calls.push_back(run.SiblingPresent ? "dcf+sibling" : "dcf");
    };
    EXPECT_EQ(InitProgram(rt, readers), kindsOk);
    EXPECT_TRUE(rt.GtProtocolMode);
    EXPECT_EQ(rt.ZrvPath, rt.WorkDir);
    // When LoadDocKinds fails, the reference list, the error texts and the criteria are skipped,
    // but LoadDcfKinds still runs: three calls instead of six, and InitProgram returns false.
    const std::vector<std::string> expected =
        kindsOk ? std::vector<std::string>{"decl", "kinds", "refs", "catalogue", "criteria", "dcf+sibling"}
                : std::vector<std::string>{"decl", "kinds", "dcf+sibling"};
    EXPECT_EQ(calls, expected);
  }
}

TEST(StartUp, ConfigOnlyRunNeedsABatchStart) {
  TRuntime rt;
  rt.ParamString = "/S";
  EXPECT_FALSE(IsConfigOnlyRun(rt));
  rt.CommandLineMode = true;
  EXPECT_TRUE(IsConfigOnlyRun(rt));
  // Still a batch start, so only the longer text can turn the answer to false: a parameter that
  // merely begins with /S is not enough.
  rt.ParamString = "/SX";
  EXPECT_FALSE(IsConfigOnlyRun(rt));
}

// The heap's top moved onto a large page boundary: a block from the top then
// starts on it. In a process of its own (the heap is the process's); under
// the sanitizers' allocator the heap is left as it is.
TEST(StartUpDeathTest, HeapTopMovedOntoALargePage) {
  // The child's exit code carries the result: 3 if the second call reports a change, 4 if the
  // block lies in the heap but off a 2 MiB boundary, 0 otherwise. An address at or above sbrk(0)
  // lies outside that heap and passes without the alignment check.
  EXPECT_EXIT(
      {
        TuneHeapForRun();
        // A second call changes nothing.
        if (BackHeapWithLargePages()) std::_Exit(3);
        void* block = std::malloc(std::size_t{1} << 20);
        const auto at = reinterpret_cast<std::uintptr_t>(block);
        std::memset(block, 1, std::size_t{1} << 20);
        std::free(block);
        const bool sanitized = at >= reinterpret_cast<std::uintptr_t>(::sbrk(0));
        std::_Exit(sanitized || at % (std::uintptr_t{2} << 20) == 0 ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
}
