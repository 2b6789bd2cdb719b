/*
 * Appends messages to log files that several processes share, either through registered TLogFile
 * objects that keep their file open or through an appender that opens and closes the file for each
 * attempt. A timed line passes from WriteTimedLogLine through WriteLogLineTimed and WriteLogLine
 * to WriteLogRaw, gaining its stamp, its time check and the default file name before the output is
 * chosen. TLogFile::Write holds LogLock against other threads, then a file lock against other
 * processes, and gives failures to HandleFailure. A reference from GetNamedLog must not be used
 * after that log is freed.
 */
#include "applib/logfiles.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <thread>

#include "applib/appstate.h"
#include "applib/appunit.h"
#include "applib/system.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"

namespace ferian::applib {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::size_t kTrimBlock = 524288;
constexpr int kCappedCheckEvery = 10000;

void SleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// The steady clock keeps time-outs and measured durations right when the system time is changed.
long long SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// On Linux the first thread of a process has the process id as its thread id.
bool IsMainThread() { return ::gettid() == ::getpid(); }

// An exclusive lock on the file, waited for at most timeoutMs; false with
// errno EWOULDBLOCK after the time-out.
bool LockFile(int fd, int timeoutMs) {
  const long long until = SteadyMs() + timeoutMs;
  for (;;) {
    // flock has no time-out of its own, so the lock is tried without blocking and polled every 5
    // ms. Even a time-out of 0 gets one try. Errors other than a held lock or an interrupted call
    // end the wait at once with their own errno.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (SteadyMs() >= until) {
      errno = EWOULDBLOCK;
      return false;
    }
    SleepMs(5);
  }
}

void DefaultSystemLog(const std::string& text) {
  ::openlog(program_invocation_short_name, LOG_PID, LOG_USER);
  ::syslog(LOG_ERR, "%s", Win1251ToUtf8(text).c_str());
  ::closelog();
}

std::string SystemErrorText(int error) {
  return "Ошибка системы. Code: "_w + std::to_string(error) + ". " +
         (error == 0 ? std::string("Unknown error") : std::string(std::strerror(error))) + ".";
}

std::string FillPattern(std::string_view pattern, std::string_view fileName) {
  return StringReplace(pattern, "%s", fileName, ReplaceFlags::First);
}

const std::string kOpenFailed = "Ошибка записи в журнал. Не удалось открыть файл журнала \"%s\""_w;
const std::string kWriteFailed = "Ошибка записи в журнал. Ошибка записи в файл \"%s\""_w;

}  // namespace

// ---- TLogFile -------------------------------------------------------------------------------

TLogFile::TLogFile(TRuntime& rt, std::string fileName) : rt_(rt), fileName_(std::move(fileName)) {}

TLogFile::~TLogFile() { CloseHandleAndNil(fd_); }

bool TLogFile::TryOpen() {
  if (fd_ >= 0) return true;
  // O_APPEND sends each write to the current end of the file, also after another process has
  // trimmed it. The handle stays open until the object is destroyed.
  fd_ = ::open(fileName_.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  return fd_ >= 0;
}

void TLogFile::Write(std::string_view text) {
  TAppLibState& state = AppLib(rt_);
  // Held through the retry pauses and the question to the user, so other threads' TLogFile writes
  // wait that long. The mutex is recursive, which lets the same thread enter again.
  std::lock_guard<std::recursive_mutex> hold(state.LogLock);
  // After a lost message only one attempt is made, so a log that stays unreachable does not cost
  // the pauses each time; at the default delay three attempts sleep 2 seconds in all.
  const int attempts = lostMessages_ > 0 ? 1 : 3;
  for (int attempt = 1; attempt <= attempts && !TryOpen(); ++attempt)
    if (attempt < attempts) SleepMs(OpenRetryDelayMs);
  // No pause follows the last attempt, so errno still belongs to the failed open. True means the
  // message went to the system log and the write is over; false means a retry opened the file and
  // the append can go on.
  if (fd_ < 0 && HandleFailure(kOpenFailed, errno, text, [this] { return TryOpen(); })) return;
  if (AppendLocked(text)) return;
  // The retry does the whole append itself, so nothing is left to do whatever the result.
  HandleFailure(kWriteFailed, errno, text, [this, text] { return AppendLocked(text); });
}

bool TLogFile::AppendLocked(std::string_view text) {
  if (fd_ < 0 && !TryOpen()) return false;
  if (!LockFile(fd_, LockTimeoutMs)) return false;
  std::string bytes;
  // The notice goes out in the same write as the message, and the counter is reset only after that
  // write succeeds, so a failed attempt does not lose the count.
  if (lostMessages_ > 0)
    bytes = "-- Missing data(пропущено "_w + std::to_string(lostMessages_) + " сообщений)"_w + std::string(kCrLf);
  bytes += text;
  bytes += kCrLf;
  if (EmptyLineAfterMessage) bytes += kCrLf;
  const bool written = WriteAll(fd_, bytes);
  // Saved because trimming and unlocking can change errno, which the caller reports.
  const int error = errno;
  if (written) {
    lostMessages_ = 0;
    // Must run before the unlock: other writers that take the lock then cannot append while the
    // file is being moved together.
    Trim();
  }
  ::flock(fd_, LOCK_UN);
  errno = error;
  return written;
}

void TLogFile::Trim() {
  if (SizeLimit <= 0) return;
  struct stat st{};
  if (::fstat(fd_, &st) != 0 || st.st_size < SizeLimit) return;
  // A second handle without O_APPEND, so that the copy writes where it is told.
  const int copyFd = ::open(fileName_.c_str(), O_RDWR | O_CLOEXEC);
  if (copyFd < 0) return;
  const long long size = st.st_size;
  // With a limit of 1000, a size of 1100 and a CutFraction of 0.25 the tail starts at 1100 - 1000
  // + 250 = 350, so at most 750 bytes stay. The clamp below keeps odd fractions inside the file.
  long long start = size - SizeLimit + std::llround(static_cast<double>(SizeLimit) * CutFraction);
  start = std::clamp(start, 0LL, size);
  // The kept part begins after the first line break of the tail, unless only
  // line breaks follow it (the message's own end and the empty line after
  // it): a message longer than the limit keeps its end.
  for (long long at = start; at < size; ++at) {
    char c = 0;
    if (::pread(copyFd, &c, 1, at) != 1) break;
    if (c == '\r') {
      for (long long next = at + 1; next < size; ++next) {
        if (::pread(copyFd, &c, 1, next) != 1) break;
        if (c != '\r' && c != '\n') {
          // Steps over CR LF. For a tail "ab", CR LF, "cd" the kept part begins at "cd".
          start = at + 2;
          break;
        }
      }
      break;
    }
  }
  std::string block(kTrimBlock, '\0');
  long long from = start, to = 0;
  // Copying within one file works because the target never lies beyond the source: each block is
  // read whole before it is written lower down, and the bytes still to be read are not touched.
  while (from < size) {
    const ssize_t got = ::pread(copyFd, block.data(), block.size(), from);
    if (got <= 0) break;
    if (::pwrite(copyFd, block.data(), static_cast<std::size_t>(got), to) != got) break;
    from += got;
    to += got;
  }
  if (::ftruncate(copyFd, to) != 0) { /* the log stays longer; the next write trims again */ }
  ::close(copyFd);
}

bool TLogFile::HandleFailure(std::string_view pattern, int error, std::string_view logText,
                             const std::function<bool()>& retry) {
  TAppLibState& state = AppLib(rt_);
  const std::string errorText = FillPattern(pattern, fileName_) + ": " + SystemErrorText(error);
  // The user is asked only for the first loss. Once a message has gone to the system log, further
  // failures go there without a question until a write succeeds.
  while (AskOnFailure && lostMessages_ == 0 && !state.QuietMode) {
    TMsgRequest request;
    request.type = TMsgDlgType::Error;
    request.caption = "Ошибка"_w;
    request.text = errorText + std::string(kCrLf) + "Повторить попытку?"_w;
    request.buttons = MsgButton(TMsgDlgBtn::Retry) | MsgButton(TMsgDlgBtn::Cancel);
    request.defaultResult = kMrCancel;
    const int answer = rt_.messages ? rt_.messages->ShowRequest(request) : HeadlessMsgResult(request);
    if (answer != kMrRetry) break;
    // Only a successful retry ends here with false; after a failed one the question comes again
    // with the text of the first error.
    if (retry()) return false;
  }
  const std::string entry = errorText + std::string(kCrLf) + std::string(kCrLf) + "Сообщение журнала:"_w +
                            std::string(kCrLf) + std::string(logText);
  if (state.SystemLog)
    state.SystemLog(entry);
  else
    DefaultSystemLog(entry);
  // Besides feeding the missing-data line, this count switches off the question and the repeated
  // open attempts.
  ++lostMessages_;
  return true;
}

// ---- the named logs ----------------------------------------------------------------------------

TLogFile& GetNamedLog(TRuntime& rt, std::string_view fileName) {
  TAppLibState& state = AppLib(rt);
  std::lock_guard<std::recursive_mutex> hold(state.LogLock);
  // The upper-case name is only the key; the log opens the spelling given first. Names that differ
  // only in case therefore share one log and one file.
  std::unique_ptr<TLogFile>& log = state.NamedLogs[AnsiUpperCase(fileName)];
  if (!log) log = std::make_unique<TLogFile>(rt, std::string(fileName));
  return *log;
}

void WriteNamedLog(TRuntime& rt, std::string_view fileName, std::string_view text, long long sizeLimit) {
  if (fileName.empty()) return;
  TLogFile& log = GetNamedLog(rt, fileName);
  // The limit stays with the log, so later calls with 0 go on using it.
  if (sizeLimit > 0) log.SizeLimit = sizeLimit;
  log.Write(text);
}

void FreeNamedLog(TRuntime& rt, std::string_view fileName) {
  TAppLibState& state = AppLib(rt);
  std::lock_guard<std::recursive_mutex> hold(state.LogLock);
  // Destroys the log, which closes its handle and drops its count of lost messages.
  state.NamedLogs.erase(AnsiUpperCase(fileName));
}

void FreeAllNamedLogs(TRuntime& rt) {
  TAppLibState& state = AppLib(rt);
  std::lock_guard<std::recursive_mutex> hold(state.LogLock);
  state.NamedLogs.clear();
}

// ---- the capped appender -------------------------------------------------------------------------

namespace {

// A file over the limit keeps its last limit/2 bytes (a safe rewrite).
void HalveIfOverLimit(const std::string& file, long long limit) {
  const long long size = FileSizeOf(file);
  if (size <= limit) return;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  // At the default limit of 10485760 the last 5242880 bytes are kept. The cut goes by bytes, so
  // the first kept line may be incomplete.
  std::string tail(static_cast<std::size_t>(limit / 2), '\0');
  const ssize_t got = ::pread(fd, tail.data(), tail.size(), size - static_cast<long long>(tail.size()));
  ::close(fd);
  // Only a tail read in full replaces the file; after a short read the log stays as it was.
  if (got == static_cast<ssize_t>(tail.size())) WriteFileAtomic(file, tail);
}

}  // namespace

bool AppendLogCapped(TRuntime& rt, std::string_view text, std::string_view fileName, long long sizeLimit) {
  TAppLibState& state = AppLib(rt);
  const std::string file(fileName);
  // One counter serves all files. The 10,001st call after a reset triggers the check, and only for
  // the file of that call, so between checks a log can grow past its limit.
  const bool checkAll = ++state.CappedWrites > kCappedCheckEvery;
  if (checkAll) state.CappedWrites = 0;
  if (checkAll || !state.CappedChecked.count(file)) {
    HalveIfOverLimit(file, sizeLimit > 0 ? sizeLimit : kDefaultLogSizeLimit);
    state.CappedChecked.insert(file);
  }
  const std::string line = std::string(text) + std::string(kCrLf);
  for (int attempt = 1; attempt <= 3; ++attempt) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // The lock needs no explicit release: closing the only descriptor of this open file ends it.
      const bool locked = LockFile(fd, 5000);
      const bool written = locked && WriteAll(fd, line);
      ::close(fd);
      if (written) return true;
    }
    if (attempt < 3) SleepMs(500);
  }
  return false;
}

// ---- log output of the application ------------------------------------------------------------------

bool WriteLogRaw(TRuntime& rt, std::string_view text, std::string_view fileName, long long sizeLimit) {
  if (fileName == "con" || fileName == "CON") {
    const std::string line = Win1251ToUtf8(text) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return true;
  }
  if (AppLib(rt).UseCappedAppender) return AppendLogCapped(rt, text, fileName, sizeLimit);
  // The named log deals with its own failures, so true here does not prove that the line reached
  // the file. The exception in WriteLogLine can thus come only from the capped appender.
  WriteNamedLog(rt, fileName, text, sizeLimit);
  return true;
}

void WriteLogLine(TRuntime& rt, std::string_view text, std::string_view fileName, long long sizeLimit) {
  TAppLibState& state = AppLib(rt);
  if (state.NoLogOutput) return;
  std::string file(fileName);
  if (file.empty()) {
    if (!state.DebugLogOn) return;
    file = GetDataFolder(rt) + state.DebugLogName;
  }
  if (!WriteLogRaw(rt, text, file, sizeLimit))
    throw EAppLibError("Ошибка при записи "_w + file + ":" + std::string(text));
}

void WriteLogLineTimed(TRuntime& rt, std::string_view text, std::string_view prefix, std::string_view fileName,
                       long long sizeLimit) {
  const long long started = SteadyMs();
  WriteLogLine(rt, std::string(prefix) + std::string(text), fileName, sizeLimit);
  // The measured time includes waiting for locks, pauses between attempts and an open retry
  // question.
  if (SteadyMs() - started <= 1000 || !IsMainThread()) return;
  TAppLibState& state = AppLib(rt);
  ++state.SlowLogWrites;
  const std::string file = fileName.empty() ? GetDataFolder(rt) + state.DebugLogName : std::string(fileName);
  // Searching with the line end included keeps "app.log" from being found inside "app.log.old".
  if (state.SlowLogFiles.find(file + std::string(kCrLf)) == std::string::npos)
    state.SlowLogFiles += file + std::string(kCrLf);
}

void WriteTimedLogLine(TRuntime& rt, std::string_view text, std::string_view fileName, long long sizeLimit) {
  TAppLibState& state = AppLib(rt);
  std::string prefix;
  if (state.TimeStampStyle == TLogTimeStamp::DateTime) {
    prefix = "[" + LogNowText(rt) + "] ";
  } else {
    const long long now = SteadyMs();
    // A stored time of 0 means that no line was stamped yet and gives "[0]". Lines at 5000 and
    // 5250 ms give "[250]" for the second.
    prefix = "[" + std::to_string(state.LastTimedLineMs == 0 ? 0 : now - state.LastTimedLineMs) + "]";
    state.LastTimedLineMs = now;
  }
  WriteLogLineTimed(rt, text, prefix, fileName, sizeLimit);
}

void WriteStackToLog(TRuntime& rt, std::string_view text) {
  if (!AppLib(rt).DebugLogOn) return;
  WriteTimedLogLine(rt, text, "", 0);
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  // The names come in one allocated block, so a single free releases them. On a null result the
  // loop is skipped and an empty stack text is written.
  char** names = ::backtrace_symbols(frames, count);
  std::string stack;
  for (int i = 0; names && i < count; ++i) stack += std::string(names[i]) + std::string(kCrLf);
  std::free(names);
  WriteLogLine(rt, stack, "", 0);
}

}  // namespace ferian::applib
