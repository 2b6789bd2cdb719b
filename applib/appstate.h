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

namespace ferian {
class TRuntime;
}

namespace ferian::applib {

class TLogFile;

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

  // ---- the capped appender ----
  std::set<std::string> CappedChecked;
  int CappedWrites = 0;
};

// The library's state of the run.
TAppLibState& AppLib(TRuntime& rt);

}  // namespace ferian::applib
