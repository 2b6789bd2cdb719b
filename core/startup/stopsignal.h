// A batch run stopped by a signal (SIGTERM, SIGINT, SIGHUP), as the calling
// program, a person at the terminal or the system's shutdown stops it.
//
// The handler only notes the signal. The run stops at its next poll of the
// stop flag (PollAbort: a check, a script, the writing of the protocol), its
// own clean-up removes what it made (the temporary protocol file, the XML run
// folder), no protocol takes its name, and the program then ends by the same
// signal, its default action restored, so that the caller sees a process
// ended by that signal (a shell shows 128 + its number: 143 for SIGTERM, 130
// for SIGINT, 129 for SIGHUP).
//
// Should the run not come to its end within kStopBoundSeconds of the signal
// (a step that polls nothing: a long conversion, a request that waits), the
// temporary files and folders registered here (and a protocol of an earlier
// run at the protocol's path) are removed from the signal's side, one line on
// stderr says so, and the program ends all the same. A further signal meanwhile changes
// nothing. A signal the program was started with ignored (nohup) stays ignored.
// A batch run with "/S" checks nothing: the signal closes its configuration
// window at once, nothing of the window saved, and the program ends by the
// signal without a line on stderr (StopSignalWakeFd, NoteNoCheckRuns). A
// batch run on a display that the signal finds before its check (a box of
// its start standing) ends at once the same way, as a check stopped at its
// start.
// Interactive runs keep the signals' default actions.
// FERIAN_STOP_BOUND_SECONDS in the environment (1 to 3600) names another
// bound: the tests lengthen it, so that a run on a busy machine still comes to
// its own stop.
#pragma once

#include <signal.h>

#include <string>
#include <string_view>

namespace ferian {

inline constexpr int kStopBoundSeconds = 5;
inline constexpr int kStopBoundMaxSeconds = 3600;

// The bound a setting of the environment names: a whole number of seconds
// from 1 to kStopBoundMaxSeconds, else (none, or anything else)
// kStopBoundSeconds.
int StopBoundSeconds(const char* setting);

// Installs the handlers; a batch run does once it knows it is one.
void InstallStopSignals();
// The signal that asked the run to stop; 0 while none did.
int StopSignal();
// A descriptor that becomes readable once a signal asked the run to stop,
// for an event loop to watch (the configuration window of "/S", which polls
// no stop flag); -1 before InstallStopSignals or where no pipe could be made.
int StopSignalWakeFd();
// The run checks nothing (the configuration window of "/S"): the bound, should
// it come, ends the run without a line of a check that did not stop.
void NoteNoCheckRuns();
// "SIGTERM", "SIGINT", "SIGHUP".
const char* StopSignalName(int sig);
// What the run log and the caller are told of a check stopped by the signal:
// "Проверка прервана сигналом SIGTERM".
std::string StopSignalText();
// Removes every registered path now (also from a signal handler: it calls
// only what a handler may).
void RemoveStopPaths();
// Ends the process by the stop signal: its default action restored and the
// signal raised again.
[[noreturn]] void EndByStopSignal();

// A temporary file or folder of the run that a stop must not leave behind,
// registered by its exact path while it exists; the owner removes it as
// before and then releases it. A folder is removed with the files directly
// in it, none of them followed through a link. Registration is kept in a
// fixed table of a few entries; a path beyond them, or too long, is not
// registered (the run's own clean-up still removes it).
enum class TStopPathKind { File, Folder };
class TStopPath {
 public:
  TStopPath() = default;
  TStopPath(std::string_view path, TStopPathKind kind) { Register(path, kind); }
  ~TStopPath() { Release(); }
  TStopPath(const TStopPath&) = delete;
  TStopPath& operator=(const TStopPath&) = delete;

  void Register(std::string_view path, TStopPathKind kind);
  void Release();

 private:
  int slot_ = -1;
};

// A registered path released by its text (the owner of the XML run folder
// keeps only the folder's name; the protocol of an earlier run, registered
// as a file to remove, is released when this run's protocol takes its name).
void RegisterStopFolder(std::string_view path);
void ReleaseStopFolder(std::string_view path);
void RegisterStopFile(std::string_view path);
void ReleaseStopFile(std::string_view path);

// The run has passed its last test of StopSignal(): it removes what a run
// that wrote its protocol removes (ExportErr.$$$, the document's tables) and
// ends as such a run, with exit code 0. A stop signal from here on changes
// nothing (called with the signals held, right after that test).
void PassLastStopTest();

// Holds the stop signals (and the bound's alarm) back while it lives, for a
// step that must not be cut between its test of StopSignal() and its end:
// the protocol taking its name is whole under it or not there at all.
class TStopSignalsHeld {
 public:
  TStopSignalsHeld();
  ~TStopSignalsHeld();
  TStopSignalsHeld(const TStopSignalsHeld&) = delete;
  TStopSignalsHeld& operator=(const TStopSignalsHeld&) = delete;

 private:
  sigset_t saved_;  // the thread's signal mask before
};

}  // namespace ferian
