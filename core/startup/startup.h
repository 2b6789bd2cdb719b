// The start-up of a run, step by step, before any window exists: the
// program's folders and the user's folder, the run log and its banner, the
// batch decision, and the initialisation that reads the settings, the
// declaration program's files, the error catalogue, the user criteria and the
// document kinds. The program entry calls these in order; tests call them one
// by one.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/startup/settings.h"

namespace ferian {

class TRuntime;

// The readers the initialisation calls after the settings, in this order.
struct TInitReaders {
  TSettingsReaders settings;
  std::function<void(TRuntime&)> ReadReferenceList;   // reference list and information references
  std::function<void(TRuntime&)> ReadUserErrorTexts;  // the catalogue with the user's changes
  std::function<void(TRuntime&)> ReadUserErrors;      // the user criteria from UsrErrInf.Chk
  std::function<void(TRuntime&)> LoadDcfKinds;        // the declaration program's document kinds
};

// The readers of the system's own files.
TInitReaders DefaultInitReaders();

// The maker's companion program; when it lies in the declaration program's
// folder, some rules change (SiblingPresent).
inline constexpr const char* kSiblingExeName = "zorvchk.exe";

// The C library's heap for a run: freed memory stays with the process up to
// a bound instead of going back to the system after every statement or
// table, and blocks up to a few megabytes come from the heap rather than a
// mapping of their own. Called once, first thing in main.
void TuneHeapForRun();
// Part of TuneHeapForRun: the heap's next few megabytes backed by large pages
// (one page fault each instead of one per 4 KB page). True when the heap's
// top now starts on a large page boundary; false, and the heap as it was, where
// the heap is not glibc's at the program break (the sanitizers' allocator) or
// the system refuses. Once per process.
bool BackHeapWithLargePages();

// WorkDir (the executable's folder), ParvekDir, AddRefDir, TempDir (under the
// scratch folder) and UserDir (the user data folder, else WorkDir; moved by a
// "/I" settings file that lies in the roaming user folder).
void FixStartFolders(TRuntime& rt, std::string_view exeDir);
// Opens Dolmex.log anew in the user folder when "/Log" is given or the option
// Log of Parvek.ini is on; the user folder is made when missing. A log that
// cannot be opened is said once on stderr, and the run goes on without it.
void OpenRunLog(TRuntime& rt);
// The banner and the start parameters; sets StartTime.
void WriteStartBanner(TRuntime& rt);
// Clears the current-check state and decides the batch run (logged).
void DecideBatchRun(TRuntime& rt);
// The settings, then the readers; true when the document kinds could be
// read. A batch run that cannot go on is refused (RefuseBatchRun).
bool InitProgram(TRuntime& rt, const TInitReaders& readers);
// What the start-up takes from the declaration program's folder once its
// settings are read: whether the maker's companion program lies there
// (SiblingPresent), and the registry of its document kinds (the readers'
// LoadDcfKinds: the .dcf files of its Data folder and of the
// electronic-document formats' folder).
void FindDeclProgramKinds(TRuntime& rt, const TInitReaders& readers);
// The declaration program's settings read again while the program runs (the
// configuration window's OK, which may also have changed its folders): the
// session is then as a fresh start with these settings leaves it. The same
// steps as the start-up (ReadDeclProgramSetup, FindDeclProgramKinds); the
// reference list (Refers.dat) of the reference folder now set; the
// procedures of the goods declaration from the program's ZrvInfo.Dat when its
// folder changed; and no reference answer of the session before, which may
// have come from another reference folder or from the other side of the SQL
// references. The caller reopens the SQL connections. What the start-up reads
// from the program's own folder and the user's catalogue file (Ref.Chk,
// Errors.Chk, UsrErrInf.Chk, ChkDoc.ini) no setting of the window moves: the
// window's OK has written the user's changes, and memory holds them.
void RereadDeclProgramSettings(TRuntime& rt, const TInitReaders& readers);
// A batch run with "/S" opens only the configuration window.
bool IsConfigOnlyRun(const TRuntime& rt);
// What the main window does when it closes: writes Parvek.ini and the box
// selections of every kind.
void SaveOnClose(TRuntime& rt);
// What the main window does when it goes: empties and removes the work folder.
void CleanUpWorkFolder(TRuntime& rt);

// The system's temporary folder (TMPDIR, else /tmp/), ending with '/'.
std::string GetTempFolder();
// The closing lines of a successful start-up.
void LogInitDone(TRuntime& rt, std::string_view mainFormName);

}  // namespace ferian
