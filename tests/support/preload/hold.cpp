// Loaded into a program by LD_PRELOAD, holds the program inside one call of
// unlink(), rename() or fsync() on a file of a given name, or of usleep()
// for a given number of microseconds, until the test lets
// it go, so that a test can order the steps of two runs, or stop a run at a
// chosen step, without counting on the scheduler. The program itself is
// unchanged: only its calls of these functions pass through here.
//
// FERIAN_HOLD_CALL: unlink, rename, fsync or usleep. FERIAN_HOLD_NAME: a
// pattern (fnmatch) of the last part of the path: the path unlinked, the new
// name of a rename, the file an fsync flushes; for usleep the microseconds in
// decimal. FERIAN_HOLD_FIFO: a FIFO the test made.
// At the first such call the program opens the FIFO for reading, which waits
// until the test opens it for writing (the test thereby knows that the
// program has come that far), and reads it until the test closes it; then the
// call goes on as asked. Every other call, or any call without the three
// variables, goes on at once.
#include <dlfcn.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using TUnlink = int (*)(const char*);
using TRename = int (*)(const char*, const char*);
using TFsync = int (*)(int);
using TUsleep = int (*)(useconds_t);

std::atomic<bool> held{false};

void WaitForRelease(const char* fifo) {
  int fd;
  do fd = ::open(fifo, O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return;
  for (;;) {
    char byte;
    const ssize_t got = ::read(fd, &byte, 1);
    if (got > 0 || (got < 0 && errno == EINTR)) continue;
    break;  // end of file: the test closed its end
  }
  ::close(fd);
}

// Holds the call when it is the one asked for and none was held before.
void HoldAt(const char* call, const char* path) {
  const char* wanted = std::getenv("FERIAN_HOLD_CALL");
  const char* name = std::getenv("FERIAN_HOLD_NAME");
  const char* fifo = std::getenv("FERIAN_HOLD_FIFO");
  if (wanted == nullptr || name == nullptr || fifo == nullptr || path == nullptr) return;
  if (std::strcmp(wanted, call) != 0) return;
  const char* slash = std::strrchr(path, '/');
  if (::fnmatch(name, slash != nullptr ? slash + 1 : path, 0) != 0) return;
  if (held.exchange(true)) return;
  const int saved = errno;
  WaitForRelease(fifo);
  errno = saved;
}

}  // namespace

extern "C" int unlink(const char* path) noexcept {
  static const auto real = reinterpret_cast<TUnlink>(::dlsym(RTLD_NEXT, "unlink"));
  HoldAt("unlink", path);
  return real(path);
}

extern "C" int rename(const char* from, const char* to) noexcept {
  static const auto real = reinterpret_cast<TRename>(::dlsym(RTLD_NEXT, "rename"));
  HoldAt("rename", to);
  return real(from, to);
}

extern "C" int fsync(int fd) {
  static const auto real = reinterpret_cast<TFsync>(::dlsym(RTLD_NEXT, "fsync"));
  if (std::getenv("FERIAN_HOLD_CALL") != nullptr && std::strcmp(std::getenv("FERIAN_HOLD_CALL"), "fsync") == 0) {
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n > 0) {
      path[n] = '\0';
      HoldAt("fsync", path);
    }
  }
  return real(fd);
}

extern "C" int usleep(useconds_t microseconds) {
  static const auto real = reinterpret_cast<TUsleep>(::dlsym(RTLD_NEXT, "usleep"));
  char text[32];
  std::snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(microseconds));
  HoldAt("usleep", text);
  return real(microseconds);
}
