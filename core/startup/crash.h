// The crash report: what the program was doing when an unexpected exception
// or a fatal signal struck, and which files to send to the maker. The report
// goes into dolmex.elf in the user folder and into the run log; the program
// then ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ferian {

class TRuntime;

// What the program was doing: 0 nothing particular, 1 opening a document,
// 2 checking, 3 converting a file, 4 checking against an XSD schema,
// 5 evaluating a user criterion.
struct TCrashState {
  int phase = 0;
  std::string object;      // the document, file or condition of the phase
  bool hasDoc = false;     // a document is under check
  std::string docKind;     // its kind code
  std::string boxLabel;    // the box under check
  std::string lastField;   // the last field read
  bool hasTable = false;   // the field was read from a table
  std::string tableFile;   // that table's file name without folder
  long long recordNo = 0;  // its current record number
};

// The crash state as the current-check state of the run holds it.
TCrashState CrashStateOf(const TRuntime& rt);

// The report text for the exception message (Windows-1251, CR LF line breaks).
std::string BuildCrashReportText(const TCrashState& state, std::string_view message, bool logOn);

// Where the crash state comes from; without a source it is CrashStateOf the
// run the handlers were installed for.
void SetCrashStateSource(std::function<TCrashState()> source);
// Shows the report to a person after an unexpected exception in an
// interactive run (the windows install it); never called for a fatal signal.
void SetCrashNotifier(std::function<void(const std::string& text)> notifier);

// ---- the crash reporter's set-up ----------------------------------------------------

// The texts of the report dialog by the reporter's text number (0
// "Информация", 14 "ОК", 21 "Перейти на форум", ...); empty for other numbers.
std::string CrashReporterText(int id);
// The subject and body of a report sent by e-mail.
std::string CrashReportSubject();
std::string CrashReportBody();

// What the program tells its crash reporter; kept for the whole process,
// since a crash may strike at any time.
struct TCrashReporter {
  bool QuietMode = false;           // no report dialog at all
  bool DebugMode = false;           // reports always in full
  bool SuppressNextDialog = false;  // one report without a dialog
  std::string CrashFolder;          // where reports go; empty: the user folder
  // Whether the user holds Shift (the windows set it; none in a batch run).
  std::function<bool()> ShiftHeld;
  // When the last report came (ms of a steady clock) and how many reports
  // followed their predecessor within a minute.
  long long LastReportMs = 0;
  int RepeatCount = 0;
};
TCrashReporter& CrashReporter();

// How the coming report is shown.
struct TCrashReportPlan {
  bool ShowDialog = true;    // off in quiet mode and for a suppressed report
  bool Repeated = false;     // more than three reports in a row within a minute each
  bool ShowDetails = false;  // the detailed dialog (Shift, debug mode or the switch "debug")
  bool AllowSend = false;    // the "send" choice (only with Shift)
  std::string Subject;       // "Отчет об ошибке", with the title when detailed
  std::string Folder;        // the report folder, ending with '/'
};
// The before-report hook: decides the plan from the reporter's flags and the
// run's command line, counts repeated reports (nowMs on a steady clock) and
// clears the one-shot suppress flag.
TCrashReportPlan PrepareCrashReport(const TRuntime& rt, long long nowMs);
// The files sent with a report: the settings file, the installer log in the
// program folder and the report file, when they exist, each name once.
std::vector<std::string> CrashAttachments(const TRuntime& rt);

// Installs the handlers of fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT) and of exceptions that nobody catches. The report file is
// rt.UserDir + "dolmex.elf".
void InstallCrashHandler(TRuntime& rt);
// Writes the report for the exception message into dolmex.elf and the log and
// returns the text (used by the handlers and by the windows' event loop).
std::string WriteCrashReport(TRuntime& rt, std::string_view message);
// Writes the report, shows it when a notifier is set, and ends the program.
[[noreturn]] void CrashExit(TRuntime& rt, std::string_view message);

}  // namespace ferian
