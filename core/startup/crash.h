// The crash report: what the program was doing when an unexpected exception
// or a fatal signal struck, and which files to send to the maker. The report
// goes into dolmex.elf in the user folder and into the run log; the program
// then ends.
#pragma once

#include <functional>
#include <string>
#include <string_view>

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
