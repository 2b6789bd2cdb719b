#include "core/files/runlog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace ferian {

TRunLog::~TRunLog() { Close(); }

bool TRunLog::Open(const std::string& fileName) {
  Close();
  fd_ = ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd_ >= 0) fileName_ = fileName;
  return fd_ >= 0;
}

void TRunLog::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void TRunLog::Write(std::string_view text) const {
  if (fd_ < 0) return;
  std::string line(text);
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
