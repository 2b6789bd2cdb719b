// The run state of the application library: its configured folders, macros
// and flags, the registry of named logs and what the capped appender
// remembers. Reached through the runtime's state slot,
// rt.State<TAppLibState>(); nothing in this program changes the folders or
// flags, so their defaults are the program's values.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "applib/dbfcache.h"
#include "applib/progress.h"

namespace ferian {
class TRuntime;
}

namespace ferian::applib {

class TLogFile;
class TRefList;
struct TCustomsLists;
struct TLibUnitData;

// How WriteTimedLogLine stamps its lines.
enum class TLogTimeStamp { DateTime, Elapsed };

struct TAppLibState {
  TAppLibState();
  ~TAppLibState();
  TAppLibState(const TAppLibState&) = delete;
  TAppLibState& operator=(const TAppLibState&) = delete;

  // ---- folders, macros and flags of the application unit ----
  // Configured folders in the declaration program's form ("C:\Prog\"); empty
  // means the program's own folder and the user folder.
  std::string AppFolder;
  std::string DataFolder;
  // The application macros ("%NAME%" and its value); nothing registers one here.
  std::vector<std::pair<std::string, std::string>> AppMacros;
  // The path macros of the user's special folders, filled at start-up.
  std::vector<std::pair<std::string, std::string>> PathMacros;
  bool QuietMode = false;
  bool AbortRequest = false;
  // The command started when the program ends (argument vector).
  std::vector<std::string> RunAtExitCommand;

  // ---- log output ----
  bool NoLogOutput = false;
  bool UseCappedAppender = false;
  bool DebugLogOn = false;
  std::string DebugLogName = "Debug.log";
  TLogTimeStamp TimeStampStyle = TLogTimeStamp::DateTime;
  // Log files whose writing took more than a second on the main thread.
  std::string SlowLogFiles;
  int SlowLogWrites = 0;
  // Milliseconds of the previous timed line (steady clock).
  long long LastTimedLineMs = 0;

  // ---- shared logs ----
  // Guards the registry and every write of a named log of this process.
  std::recursive_mutex LogLock;
  // The named logs by upper-cased file name.
  std::map<std::string, std::unique_ptr<TLogFile>> NamedLogs;
  // Where a message goes that cannot be written to its log (syslog by default).
  std::function<void(const std::string& text)> SystemLog;

  // ---- progress ----
  // The done width drawn in each status panel that can show progress.
  int PanelDoneWidth[kProgressPanels] = {};
  // Text and maximum of the last call with a maximum, for calls without one.
  std::string LastProgressText;
  int LastProgressMax = 0;
  // One level per running step: the display of the enclosing step, and the
  // step's own maximum, caption and start for the debug log.
  struct TProgressLevel {
    std::string savedCaption;
    int savedPosition = 0;
    int savedMaximum = 1;
    int maximum = 0;
    std::string caption;
    long long startMs = 0;
  };
  std::vector<TProgressLevel> ProgressStack;
  TProgressDisplay ProgressDisplay;
  // Milliseconds of a steady clock (tests set their own) and the last bar update.
  std::function<long long()> TickMs;
  long long LastStepMs = 0;
  bool Stepped = false;

  // ---- DBF write cache ----
  struct TNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
  };
  std::recursive_mutex DbfCacheLock;
  // File name -> image, sorted without regard to case.
  std::map<std::string, TDbfCacheImage, TNameLess> DbfCache;
  // "lower-case name=stored name" lines, and the folder entries kept per stored name.
  std::vector<std::string> DbfNameMap;
  std::vector<std::string> DbfFolderEntries;
  // The tables still open, and the file that lists them at the end.
  std::vector<std::string> OpenDbfTables;
  std::string DbfReportFile;
  bool DbfCacheEnabled = true;

  // ---- customs constants and the reference list ----
  std::unique_ptr<TCustomsLists> Customs;
  std::unique_ptr<TRefList> RefList;
  bool SqlReferencesOn = false;
  std::string SqlReferenceNames;

  // ---- data the smaller library units keep for the run ----
  std::unique_ptr<TLibUnitData> Units;

  // ---- the capped appender ----
  std::set<std::string> CappedChecked;
  int CappedWrites = 0;
};

// The library's state of the run.
TAppLibState& AppLib(TRuntime& rt);

}  // namespace ferian::applib
