// Loaded into a program by LD_PRELOAD, holds the program inside unlink() of a
// file of one name until the test lets it go, so that a test can order the
// steps of two runs without counting on the scheduler. The program itself is
// unchanged: only its call of unlink() passes through here.
//
// FERIAN_HOLD_UNLINK_NAME: the last part of the path whose unlinking is held
// (ExportErr.$$$). FERIAN_HOLD_UNLINK_FIFO: a FIFO the test made. At such an
// unlink() the program opens the FIFO for reading, which waits until the test
// opens it for writing (the test thereby knows that the program has come that
// far), and reads it until the test closes it; then the file is unlinked as
// asked. Any other path, or without the two variables, unlinks at once.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

using TUnlink = int (*)(const char*);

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

}  // namespace

extern "C" int unlink(const char* path) noexcept {
  static const auto real = reinterpret_cast<TUnlink>(::dlsym(RTLD_NEXT, "unlink"));
  const char* name = std::getenv("FERIAN_HOLD_UNLINK_NAME");
  const char* fifo = std::getenv("FERIAN_HOLD_UNLINK_FIFO");
  if (name != nullptr && fifo != nullptr) {
    const char* slash = std::strrchr(path, '/');
    if (std::strcmp(slash != nullptr ? slash + 1 : path, name) == 0) {
      const int saved = errno;
      WaitForRelease(fifo);
      errno = saved;
    }
  }
  return real(path);
}
