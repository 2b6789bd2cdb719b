#include "core/startup/stopsignal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

constexpr std::array<int, 3> kStopSignals = {SIGTERM, SIGINT, SIGHUP};

// The signal that asked for the stop (0: none), and the thread that runs the
// program: the bound removes the files on that thread, which then writes no
// more of them.
std::atomic<int> g_stopSignal{0};
std::atomic<long> g_mainThread{0};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long>::is_always_lock_free);

// The registered paths. A slot is free (0), being filled (1) or holds a path
// (2); a handler reads only the slots that hold one.
enum : int { kFree = 0, kFilling = 1, kHeld = 2 };
struct TSlot {
  std::atomic<int> state{kFree};
  TStopPathKind kind = TStopPathKind::File;
  char path[PATH_MAX] = {};
};
constexpr int kSlots = 16;
std::array<TSlot, kSlots> g_slots;

int TakeSlot(std::string_view path, TStopPathKind kind) {
  if (path.empty() || path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    TSlot& slot = g_slots[static_cast<std::size_t>(i)];
    if (!slot.state.compare_exchange_strong(expected, kFilling)) continue;
    std::memcpy(slot.path, path.data(), path.size());
    slot.path[path.size()] = '\0';
    slot.kind = kind;
    slot.state.store(kHeld);
    return i;
  }
  return -1;
}

long ThreadId() { return static_cast<long>(::syscall(SYS_gettid)); }

// The files directly in a folder, then the folder itself; nothing is followed
// through a link (unlinkat removes a link, not what it names). Only calls a
// signal handler may make.
void RemoveFolderNow(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    alignas(8) char entries[4096];
    // Removing entries moves the others in the folder's listing: read it
    // again from its start until a pass removes nothing more.
    for (int pass = 0; pass < 64; ++pass) {
      bool removed = false;
      ::lseek(fd, 0, SEEK_SET);
      for (;;) {
        const ssize_t got = ::getdents64(fd, entries, sizeof entries);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
          const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
          at += entry->d_reclen;
          const char* name = entry->d_name;
          if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
          if (::unlinkat(fd, name, 0) == 0 || ::unlinkat(fd, name, AT_REMOVEDIR) == 0) removed = true;
        }
      }
      if (!removed) break;
    }
    ::close(fd);
  }
  ::rmdir(path);
}

// Set once the run has passed its last stop test: a signal then changes nothing.
std::atomic<bool> g_pastLastStop{false};
static_assert(std::atomic<bool>::is_always_lock_free);

// The line the bound writes on stderr, for each signal, made before any
// signal can come (a handler converts no text).
struct TBoundLine {
  int sig = 0;
  char text[256] = {};
  std::size_t size = 0;
};
std::array<TBoundLine, 3> g_boundLines;
// The bound in force (kStopBoundSeconds unless the environment says another).
std::atomic<int> g_boundSeconds{kStopBoundSeconds};

// Set for a run that checks nothing (the configuration window of "/S"):
// the bound then says nothing of a check.
std::atomic<bool> g_noCheck{false};
// The pipe whose read end an event loop watches: the handler writes one byte
// on the signal that asks for the stop.
int g_wakePipe[2] = {-1, -1};

void OnStopSignal(int sig) {
  const int savedErrno = errno;
  int expected = 0;
  if (!g_pastLastStop.load() && g_stopSignal.compare_exchange_strong(expected, sig)) {
    ::alarm(static_cast<unsigned>(g_boundSeconds.load()));
    if (g_wakePipe[1] >= 0) {
      const char byte = 0;
      const ssize_t written = ::write(g_wakePipe[1], &byte, 1);
      (void)written;  // a full pipe has its byte already
    }
  }
  errno = savedErrno;
}

void SayBoundOnStderr() {
  if (g_noCheck.load()) return;
  const int sig = g_stopSignal.load();
  for (const TBoundLine& line : g_boundLines) {
    if (line.sig != sig || line.size == 0) continue;
    for (std::size_t done = 0; done < line.size;) {
      const ssize_t put = ::write(STDERR_FILENO, line.text + done, line.size - done);
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
  }
}

// The bound: the run has not ended within the bound's seconds of the signal.
void OnStopBound(int) {
  if (g_stopSignal.load() == 0) {
    // An alarm of another part of the program (the crash report's guard):
    // the default action, as before the handler was installed.
    ::signal(SIGALRM, SIG_DFL);
    ::raise(SIGALRM);
    return;
  }
  const long main = g_mainThread.load();
  if (main != 0 && ThreadId() != main) {
    // On the program's own thread, which then writes nothing more meanwhile.
    ::syscall(SYS_tgkill, static_cast<long>(::getpid()), main, static_cast<long>(SIGALRM));
    return;
  }
  RemoveStopPaths();
  SayBoundOnStderr();
  EndByStopSignal();
}

void StopSignalSet(sigset_t& set) {
  sigemptyset(&set);
  for (int sig : kStopSignals) sigaddset(&set, sig);
  sigaddset(&set, SIGALRM);
}

}  // namespace

void InstallStopSignals() {
  g_mainThread.store(ThreadId());
  if (g_wakePipe[0] < 0 && ::pipe2(g_wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) g_wakePipe[0] = g_wakePipe[1] = -1;
  g_boundSeconds.store(StopBoundSeconds(std::getenv("FERIAN_STOP_BOUND_SECONDS")));
  for (std::size_t i = 0; i < kStopSignals.size(); ++i) {
    const int sig = kStopSignals[i];
    const std::string line = "ferian: " +
                             Win1251ToUtf8("Проверка не остановилась за "_w + std::to_string(g_boundSeconds.load()) +
                                           " секунд после сигнала "_w + StopSignalName(sig) +
                                           ": ее временные файлы и протокол прежней проверки удалены, программа завершена"_w) +
                             "\n";
    TBoundLine& bound = g_boundLines[i];
    bound.size = std::min(line.size(), sizeof bound.text);
    std::memcpy(bound.text, line.data(), bound.size);
    bound.sig = sig;
  }
  struct sigaction sa {};
  sa.sa_flags = SA_RESTART;
  StopSignalSet(sa.sa_mask);
  for (int sig : kStopSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sa.sa_handler = OnStopSignal;
    ::sigaction(sig, &sa, nullptr);
  }
  sa.sa_handler = OnStopBound;
  ::sigaction(SIGALRM, &sa, nullptr);
}

int StopBoundSeconds(const char* setting) {
  if (setting == nullptr || *setting == '\0') return kStopBoundSeconds;
  char* end = nullptr;
  errno = 0;
  const long seconds = std::strtol(setting, &end, 10);
  if (errno != 0 || *end != '\0' || seconds < 1 || seconds > kStopBoundMaxSeconds) return kStopBoundSeconds;
  return static_cast<int>(seconds);
}

int StopSignal() { return g_stopSignal.load(); }

int StopSignalWakeFd() { return g_wakePipe[0]; }

void NoteNoCheckRuns() { g_noCheck.store(true); }

const char* StopSignalName(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
    default: return "";
  }
}

std::string StopSignalText() { return "Проверка прервана сигналом "_w + std::string(StopSignalName(StopSignal())); }

void RemoveStopPaths() {
  for (TSlot& slot : g_slots) {
    if (slot.state.load() != kHeld) continue;
    if (slot.kind == TStopPathKind::Folder)
      RemoveFolderNow(slot.path);
    else
      ::unlink(slot.path);
  }
}

void EndByStopSignal() {
  const int sig = StopSignal();
  if (sig != 0) {
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(sig, &dfl, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
  }
  ::_exit(128 + sig);
}

void TStopPath::Register(std::string_view path, TStopPathKind kind) {
  Release();
  slot_ = TakeSlot(path, kind);
}

void TStopPath::Release() {
  if (slot_ < 0) return;
  g_slots[static_cast<std::size_t>(slot_)].state.store(kFree);
  slot_ = -1;
}

void RegisterStopFolder(std::string_view path) { TakeSlot(path, TStopPathKind::Folder); }

void ReleaseStopFolder(std::string_view path) {
  for (TSlot& slot : g_slots) {
    if (slot.state.load() != kHeld || slot.kind != TStopPathKind::Folder) continue;
    if (std::string_view(slot.path) == path) {
      slot.state.store(kFree);
      return;
    }
  }
}

void RegisterStopFile(std::string_view path) {
  for (const TSlot& slot : g_slots)
    if (slot.state.load() == kHeld && slot.kind == TStopPathKind::File && std::string_view(slot.path) == path) return;
  TakeSlot(path, TStopPathKind::File);
}

void ReleaseStopFile(std::string_view path) {
  for (TSlot& slot : g_slots)
    if (slot.state.load() == kHeld && slot.kind == TStopPathKind::File && std::string_view(slot.path) == path)
      slot.state.store(kFree);
}

void PassLastStopTest() { g_pastLastStop.store(true); }

TStopSignalsHeld::TStopSignalsHeld() {
  sigset_t set;
  StopSignalSet(set);
  ::pthread_sigmask(SIG_BLOCK, &set, &saved_);
}

TStopSignalsHeld::~TStopSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace ferian
