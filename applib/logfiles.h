// Shared text logs that several processes (and several users) append to at
// once. A TLogFile serialises its appends and trims with an exclusive flock on
// the log file itself, taken with a time-out (a lock dies with its process, so
// a crashed writer never blocks the others), and cuts the file back when it
// grows past its size limit. A message that cannot be written goes, after the
// user's choice, to the system log; the next line that reaches the file says
// how many messages are missing.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace ferian {
class TRuntime;
}

namespace ferian::applib {

inline constexpr long long kDefaultLogSizeLimit = 10485760;  // 10 MB

class TLogFile {
 public:
  TLogFile(TRuntime& rt, std::string fileName);
  ~TLogFile();
  TLogFile(const TLogFile&) = delete;
  TLogFile& operator=(const TLogFile&) = delete;

  // Appends one message (followed by an empty line unless switched off).
  // Never raises: a failure ends in the system log.
  void Write(std::string_view text);

  const std::string& FileName() const { return fileName_; }
  // Messages sent to the system log since the last missing-data line.
  int LostMessages() const { return lostMessages_; }

  // Past this size the file is cut back to it at the next write; 0 or less
  // switches trimming off.
  long long SizeLimit = kDefaultLogSizeLimit;
  // Share of the limit that a trim removes in addition.
  double CutFraction = 0.0;
  // Offer the user to retry a failed open or write.
  bool AskOnFailure = true;
  bool EmptyLineAfterMessage = true;
  // Kept for callers that stamp their lines.
  std::string TimeFormat = "dd.mm.yyyy hh:nn:ss";
  // Pause between the three attempts to open the file.
  int OpenRetryDelayMs = 1000;
  // How long a write waits for another process's lock on the file.
  int LockTimeoutMs = 10000;

 private:
  bool TryOpen();
  // Takes the lock, writes the message (after the missing-data line when
  // messages were lost), trims, releases. False with errno on failure.
  bool AppendLocked(std::string_view text);
  void Trim();
  // Asks the user to retry (while allowed) and otherwise sends the message to
  // the system log; true when it went there.
  bool HandleFailure(std::string_view pattern, int error, std::string_view logText,
                     const std::function<bool()>& retry);

  TRuntime& rt_;
  std::string fileName_;
  int fd_ = -1;
  int lostMessages_ = 0;
};

// The registered log of that name (compared without regard to case), created
// on first use.
TLogFile& GetNamedLog(TRuntime& rt, std::string_view fileName);
// Nothing for an empty name; a sizeLimit above 0 becomes the log's limit.
void WriteNamedLog(TRuntime& rt, std::string_view fileName, std::string_view text, long long sizeLimit);
void FreeNamedLog(TRuntime& rt, std::string_view fileName);
void FreeAllNamedLogs(TRuntime& rt);

// Appends the text and CR LF. The first time a file is met in the run (and
// every 10,000 calls) a file over the limit (0: 10 MB) is first cut to its
// last half-limit bytes through a safe rewrite. True when the text was written.
bool AppendLogCapped(TRuntime& rt, std::string_view text, std::string_view fileName, long long sizeLimit);

// "con" (any case) writes the line to the standard output; otherwise the
// capped appender or the named log, as the library is set up.
bool WriteLogRaw(TRuntime& rt, std::string_view text, std::string_view fileName, long long sizeLimit);
// Without a file name the line goes to the debug log while that is on.
// Raises EAppLibError when the line cannot be written.
void WriteLogLine(TRuntime& rt, std::string_view text, std::string_view fileName, long long sizeLimit);
// prefix + text; a write over a second on the main thread is counted and its
// file remembered once.
void WriteLogLineTimed(TRuntime& rt, std::string_view text, std::string_view prefix, std::string_view fileName,
                       long long sizeLimit);
// Stamped "[<date> <time>] ", or "[<milliseconds since the last timed line>]".
void WriteTimedLogLine(TRuntime& rt, std::string_view text, std::string_view fileName, long long sizeLimit);
// While the debug log is on: the text as a timed line, then the call stack.
void WriteStackToLog(TRuntime& rt, std::string_view text);

}  // namespace ferian::applib
