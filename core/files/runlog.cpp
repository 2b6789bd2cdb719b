#include "core/files/runlog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ferian {

TRunLog::~TRunLog() { Close(); }

bool TRunLog::Open(const std::string& fileName) {
  Close();
  // Appending: every line goes to the end of the file in one write, so the
  // lines of runs that share the user folder never overwrite or tear each
  // other. Not blocking, so that a FIFO in the log's place cannot stop the run.
  const int fd = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // Each run holds a shared lock for as long as it writes. The log starts
  // anew only when no other run holds it: the one that gets the exclusive
  // lock empties the file before it writes its first line.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    if (::ftruncate(fd, 0) != 0) {
      ::close(fd);
      return false;
    }
  }
  while (::flock(fd, LOCK_SH) != 0 && errno == EINTR) {
  }
  ::fcntl(fd, F_SETFL, O_WRONLY | O_APPEND);
  fd_ = fd;
  fileName_ = fileName;
  return true;
}

void TRunLog::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TRunLog::Write(std::string_view text) const {
  if (fd_ < 0) return;
  std::string line;
  line.reserve(text.size() + 2);
  line.append(text);
  line += "\r\n";
  std::size_t done = 0;
  while (done < line.size()) {
    const ssize_t put = ::write(fd_, line.data() + done, line.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;  // a failing write is simply lost
    done += static_cast<std::size_t>(put);
  }
}

}  // namespace ferian
