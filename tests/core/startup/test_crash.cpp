/*
 * Checks how an internal error is turned into a report: the Russian text built from a crash state,
 * the files a dying process leaves behind, and the plan and attachments for sending. The text
 * tests compare whole strings built from shared endings. The fatal cases run in a forked child, so
 * the parent survives to read the exit status and then the files. The plan tests share one
 * process-wide reporter that also remembers earlier calls, so each saves it first, resets it and
 * passes explicit times instead of using a clock.
 */
#include "core/startup/crash.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

// Turns a _w literal into a std::string, so that the expected texts below can be joined with +,
// which two plain character pointers do not allow.
std::string W(const char* text) { return text; }

// Closing sentences of the report. Phase 2 ends with kFiles, or with kFilesLog when logging is on.
// Phase 5 ends with kCriteria, and its variant with the log is spelled out in the one case that
// needs it.
const std::string kFiles = W("Для устранения ошибки перешлите документ (в формате Ворн-Windows) и файл dolmex.elf в компанию Ворн."_w);
const std::string kFilesLog = W("Для устранения ошибки перешлите документ (в формате Ворн-Windows) и файлы dolmex.elf, Dolmex.log в компанию Ворн."_w);
const std::string kCriteria = W("Для устранения ошибки перешлите документ (в формате Ворн-Windows) и файл dolmex.elf, Parvek\\UsrErrInf.Chk в компанию Ворн."_w);
const std::string kReport = W("Сообщите эти данные в компанию Ворн."_w);

// Derived fields follow the two flags: a document is of kind GTD, and a table is DBRTOVAR.DBF at
// record 3. State(2, "", true, "G33", "G33", true) therefore has to yield "файл DBRTOVAR.DBF, поле
// G33, запись 3".
TCrashState State(int phase, std::string object = "", bool hasDoc = false, std::string box = "",
                  std::string field = "", bool hasTable = false) {
  TCrashState s;
  s.phase = phase;
  s.object = std::move(object);
  s.hasDoc = hasDoc;
  s.docKind = hasDoc ? "GTD" : "";
  s.boxLabel = std::move(box);
  s.lastField = std::move(field);
  s.hasTable = hasTable;
  s.tableFile = hasTable ? "DBRTOVAR.DBF" : "";
  s.recordNo = hasTable ? 3 : 0;
  return s;
}

}  // namespace

TEST(CrashReport, TextForEveryPhase) {
  struct Case {
    const char* name;
    TCrashState state;
    bool logOn;
    std::string expected;
  };
  // The expected line breaks are part of the contract and differ by case: a box check without a
  // last field leaves one empty line before the closing sentence, preparing a document leaves two,
  // and the kReport cases leave none. The log setting changes the ending in phases 2 and 5, while
  // the schema and "nothing particular" cases have it on and still end with kReport. Unknown phase
  // 9 gets the same general text as phase 0.
  const std::vector<Case> cases = {
      {"opening", State(1, "doc.gtd"), false,
       W("Во время открытия документа doc.gtd произошла внутренняя ошибка:\r\n\"M\"\r\n"_w) + kReport},
      {"box with table", State(2, "", true, "G33", "G33", true), true,
       W("Во время проверки графы G33 в документе GTD произошла внутренняя ошибка:\r\n\"M\"\r\n"_w) +
           W("(последнее обращение: файл DBRTOVAR.DBF, поле G33, запись 3)\r\n\r\n"_w) + kFilesLog},
      {"box without table", State(2, "", true, "G33", "G331"), false,
       W("Во время проверки графы G33 в документе GTD произошла внутренняя ошибка:\r\n\"M\"\r\n"_w) +
           W("(последнее обращение: поле G331)\r\n\r\n"_w) + kFiles},
      {"box without field", State(2, "", true, "G33"), false,
       W("Во время проверки графы G33 в документе GTD произошла внутренняя ошибка:\r\n\"M\"\r\n\r\n"_w) + kFiles},
      {"preparing a document", State(2, "", true), false,
       W("Во время подготовки документа GTD к проверке произошла внутренняя ошибка:\r\n\"M\"\r\n\r\n\r\n"_w) + kFiles},
      {"preparing, no document", State(2), false,
       W("Во время подготовки документа к проверке произошла внутренняя ошибка:\r\n\"M\"\r\n\r\n\r\n"_w) + kFiles},
      {"converting", State(3, "a.xml"), false,
       W("Во время конвертации файла a.xml произошла внутренняя ошибка:\r\n\"M\"\r\n"_w) + kReport},
      {"schema", State(4, "a.xml"), true,
       W("Во время проверки по XSD файла a.xml произошла внутренняя ошибка:\r\n\"M\"\r\n"_w) + kReport},
      {"criterion with document", State(5, "DBR;G33;G33=1", true), false,
       W("Во время проверки условия DBR;G33;G33=1 в документе GTD произошла внутренняя ошибка:\r\n\"M\"\r\n\r\n"_w) +
           kCriteria},
      {"criterion without document", State(5, "X"), true,
       W("Во время проверки условия X произошла внутренняя ошибка:\r\n\"M\"\r\n\r\n"_w) +
           W("Для устранения ошибки перешлите документ (в формате Ворн-Windows) и файлы dolmex.elf, Dolmex.log, Parvek\\UsrErrInf.Chk в компанию Ворн."_w)},
      {"nothing particular", State(0), true, W("Произошла внутренняя ошибка:\r\n\"M\"\r\n"_w) + kReport},
      {"unknown phase", State(9), false, W("Произошла внутренняя ошибка:\r\n\"M\"\r\n"_w) + kReport},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(BuildCrashReportText(c.state, "M", c.logOn), c.expected);
  }
}

// A runtime with just a phase and an object set must give a state without document or table; the
// enumerator ConvertingFile has to map to 3, the number the text cases use.
TEST(CrashReport, StateComesFromTheCurrentCheckState) {
  TRuntime rt;
  rt.CheckState.CrashPhase = TCrashPhase::ConvertingFile;
  rt.CheckState.CrashObject = "a.xml";
  const TCrashState s = CrashStateOf(rt);
  EXPECT_EQ(s.phase, 3);
  EXPECT_EQ(s.object, "a.xml");
  EXPECT_FALSE(s.hasDoc);
  EXPECT_FALSE(s.hasTable);
}

// A child process that crashes leaves the report in the user folder and the log.
TEST(CrashReport, FatalSignalLeavesTheReport) {
  // Created before the fork so that both processes know the same path: the child writes there and
  // the parent reads.
  TempDir dir;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TRuntime rt;
    rt.UserDir = dir.Path();
    rt.ProgramVersion = "1.1.5.10";
    rt.log.Open(dir.File("Dolmex.log"));
    // Set before the handler is installed, so installing must keep an existing source; otherwise
    // doc.gtd would be absent from the report. Both calls happen in the child, which leaves the
    // parent's handlers and source unchanged.
    SetCrashStateSource([] { return State(1, "doc.gtd"); });
    InstallCrashHandler(rt);
    raise(SIGSEGV);
    // If the signal did not end the child, this normal exit would make WIFSIGNALED false in the
    // parent, and the child would not run on into the parent's checks.
    _exit(0);  // not reached
  }
  int status = 0;
  // Waiting comes before reading, since the files are complete once the child has ended.
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  // After writing the report, the handler must still let the process die of the original signal.
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  std::string report, log;
  ASSERT_TRUE(ReadWholeFile(dir.File("dolmex.elf"), report));
  ASSERT_TRUE(ReadWholeFile(dir.File("Dolmex.log"), log));
  // The closing quote is left out on purpose, so that further details may follow the signal name.
  const std::string text = W("Во время открытия документа doc.gtd произошла внутренняя ошибка:\r\n\"SIGSEGV"_w);
  EXPECT_NE(report.find(text), std::string::npos);
  EXPECT_NE(report.find("1.1.5.10"), std::string::npos);
  EXPECT_NE(log.find(text), std::string::npos);
}

TEST(CrashReport, UncaughtExceptionLeavesTheReportAndEnds) {
  TempDir dir;
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    TRuntime rt;
    rt.UserDir = dir.Path();
    InstallCrashHandler(rt);
    // Without a source there is no phase to describe, so the report falls back to the general
    // text.
    SetCrashStateSource(nullptr);
    try {
      throw std::runtime_error("boom");
    } catch (...) {
      // Called inside the catch block, where the exception is still current and its message "boom"
      // can be fetched. Letting it escape instead would hand it to GoogleTest, which by default
      // catches exceptions from test bodies.
      std::terminate();
    }
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  // The default terminate would abort with a signal; the installed handler ends with exit code 3
  // instead.
  EXPECT_EQ(WEXITSTATUS(status), 3);
  std::string report;
  ASSERT_TRUE(ReadWholeFile(dir.File("dolmex.elf"), report));
  EXPECT_NE(report.find(W("Произошла внутренняя ошибка:\r\n\"boom\"\r\n"_w) + kReport), std::string::npos);
}

namespace {

// Puts the process-wide reporter back as it was after each case.
struct ReporterGuard {
  // A copy, not a reference, so later changes do not reach it. Declare the guard before the first
  // change; the destructor also runs when an assertion leaves the test early.
  TCrashReporter saved = CrashReporter();
  ~ReporterGuard() { CrashReporter() = saved; }
};

}  // namespace

TEST(CrashReporterSetup, DialogTextsByNumber) {
  EXPECT_EQ(CrashReporterText(0), W("Информация"_w));
  EXPECT_EQ(CrashReporterText(14), W("ОК"_w));
  EXPECT_EQ(CrashReporterText(21), W("Перейти на форум"_w));
  EXPECT_EQ(CrashReporterText(95), W("Не удалось отправить сообщение"_w));
  // A number without a text gives an empty string.
  EXPECT_EQ(CrashReporterText(3), "");
  EXPECT_EQ(CrashReportSubject(), W("Отчет об ошибке"_w));
}

TEST(CrashReporterSetup, PlanFollowsFlagsSwitchesAndShift) {
  ReporterGuard guard;
  TRuntime rt;
  rt.UserDir = "/tmp/user/";
  CrashReporter() = TCrashReporter{};
  // The times in this test lie at least 4000000 apart, so that no call counts as a quick repeat of
  // the one before.
  TCrashReportPlan plan = PrepareCrashReport(rt, 1000000);
  EXPECT_TRUE(plan.ShowDialog);
  EXPECT_FALSE(plan.ShowDetails);
  EXPECT_EQ(plan.Subject, W("Отчет об ошибке"_w));
  EXPECT_EQ(plan.Folder, "/tmp/user/");

  CrashReporter().SuppressNextDialog = true;
  EXPECT_FALSE(PrepareCrashReport(rt, 5000000).ShowDialog);
  EXPECT_TRUE(PrepareCrashReport(rt, 9000000).ShowDialog);  // the flag served once

  // The switch is found behind a file name; it shows the details, forbids sending and changes the
  // subject.
  rt.Params = {"doc.gtd", "-DEBUG"};
  plan = PrepareCrashReport(rt, 20000000);
  EXPECT_TRUE(plan.ShowDetails);
  EXPECT_FALSE(plan.AllowSend);
  EXPECT_EQ(plan.Subject, W("Отчет об ошибке (Фериан)"_w));

  // With the switch gone, the details can come from Shift alone, and sending is allowed again. The
  // reporter's own folder takes precedence over UserDir and gains its closing slash.
  rt.Params.clear();
  CrashReporter().ShiftHeld = [] { return true; };
  CrashReporter().CrashFolder = "/var/crash";
  plan = PrepareCrashReport(rt, 30000000);
  EXPECT_TRUE(plan.ShowDetails);
  EXPECT_TRUE(plan.AllowSend);
  EXPECT_EQ(plan.Folder, "/var/crash/");
  rt.CommandLineMode = true;  // nobody holds Shift in a batch run
  EXPECT_FALSE(PrepareCrashReport(rt, 40000000).ShowDetails);
}

TEST(CrashReporterSetup, FourthReportWithinAMinuteIsRepeated) {
  ReporterGuard guard;
  TRuntime rt;
  CrashReporter() = TCrashReporter{};
  // The gaps are 30000, 40000, 30000, 30000 and 170000. The call at 230000 is the fourth to follow
  // its predecessor within a minute (60000 ms) and is marked as repeated; the long gap before
  // 400000 clears the mark.
  const long long times[] = {100000, 130000, 170000, 200000, 230000, 400000};
  const bool repeated[] = {false, false, false, false, true, false};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(PrepareCrashReport(rt, times[i]).Repeated, repeated[i]) << i;
}

TEST(CrashReporterSetup, AttachmentsExistingFilesOnce) {
  TempDir dir;
  TRuntime rt;
  // The closing slash matters, because file names are appended directly to these folders.
  rt.UserDir = dir.File("user/");
  rt.WorkDir = dir.File("prog/");
  rt.SettingsFile = dir.Write("user/Parvek.ini", "[Options]\n");
  dir.Write("user/dolmex.elf", "report");
  EXPECT_EQ(CrashAttachments(rt), (std::vector<std::string>{rt.SettingsFile, rt.UserDir + "dolmex.elf"}));
  dir.Write("prog/install.log", "log");
  EXPECT_EQ(CrashAttachments(rt).size(), 3u);
  // A file of the same name (any case) in another folder is listed once.
  rt.SettingsFile = dir.Write("prog/DOLMEX.ELF", "copy");
  // The settings file is listed first, so its DOLMEX.ELF wins over user/dolmex.elf. Together with
  // install.log that makes two entries, although the report in the user folder still exists.
  EXPECT_EQ(CrashAttachments(rt), (std::vector<std::string>{rt.SettingsFile, rt.WorkDir + "install.log"}));
}
