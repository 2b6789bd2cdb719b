#include "core/files/filewatch.h"

#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#if __has_include(<linux/io_uring.h>)
#include <linux/io_uring.h>
#define FERIAN_HAVE_IO_URING 1
#endif

#include "core/files/fileio.h"

namespace ferian {

namespace {

constexpr unsigned kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                   IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr unsigned kFileEvents = IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

}  // namespace

TFileWatch::~TFileWatch() { Stop(); }

void TFileWatch::Stop() {
  StopRing();
  if (notifyFd_ >= 0) ::close(notifyFd_);
  notifyFd_ = folderWatch_ = fileWatch_ = -1;
  changed_ = false;
  questions_ = 0;
}

// A name ending with the path delimiter names a folder itself: every
// notification of the folder is a change then (an entry made, removed,
// renamed, moved in or out, written or touched, the folder moved or
// removed), which is what the owner of a listing of the folder asks.
bool TFileWatch::Start(const std::string& fileName) {
  Stop();
  std::string folder = ExtractFilePath(fileName);
  name_ = ExtractFileName(fileName);
  if (folder.empty()) folder = ".";
  notifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notifyFd_ < 0) return false;
  folderWatch_ = ::inotify_add_watch(notifyFd_, folder.c_str(), kFolderEvents);
  if (folderWatch_ < 0) {
    Stop();
    return false;
  }
  // The file itself: an edit through another link of it (none while it is
  // missing; none for a folder, whose own watch is the one above).
  if (!name_.empty()) fileWatch_ = ::inotify_add_watch(notifyFd_, fileName.c_str(), kFileEvents);
  return true;
}

bool TFileWatch::ReadPending() {
  alignas(struct inotify_event) char buffer[4096];
  bool concerns = false;
  for (;;) {
    const ssize_t got = ::read(notifyFd_, buffer, sizeof buffer);
    if (got <= 0) break;
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= got;) {
      const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
      if (event->mask & IN_Q_OVERFLOW) concerns = true;
      if (event->wd == fileWatch_) concerns = true;
      if (name_.empty()) concerns = true;  // a folder watched for every entry
      if (event->wd == folderWatch_) {
        // The folder itself moved or removed, or an event about the file's name.
        if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED | IN_UNMOUNT)) concerns = true;
        if (event->len > 0 && name_ == event->name) concerns = true;
      }
    }
  }
  return concerns;
}

bool TFileWatch::Changed() {
  if (changed_) return true;
  if (notifyFd_ < 0) return true;
#ifdef FERIAN_HAVE_IO_URING
  if (ringFd_ >= 0) {
    // Nothing readable since the ring was armed: nothing happened.
    if (__atomic_load_n(cqTail_, __ATOMIC_ACQUIRE) == *cqHead_) return false;
    __atomic_store_n(cqHead_, __atomic_load_n(cqTail_, __ATOMIC_ACQUIRE), __ATOMIC_RELEASE);
    changed_ = ReadPending();
    if (!changed_ && !ArmRing()) changed_ = true;
    return changed_;
  }
#endif
  changed_ = ReadPending();
  // Asked often: the ring from now on. Its poll completes at once when a
  // notification came in after the read above, so none is missed.
  if (!changed_ && questions_ < kQuestionsBeforeRing && ++questions_ == kQuestionsBeforeRing) ArmRing();
  return changed_;
}

void TFileWatch::StopRing() {
  if (sqeMap_) ::munmap(sqeMap_, sqeMapSize_);
  if (ringMap_) ::munmap(ringMap_, ringMapSize_);
  if (ringFd_ >= 0) ::close(ringFd_);
  sqeMap_ = ringMap_ = nullptr;
  ringFd_ = -1;
  sqTail_ = sqMask_ = sqArray_ = cqHead_ = cqTail_ = nullptr;
}

// Submits one poll of the notification queue for readability; its
// completion appears in the shared ring. Made on first use; false (and no
// ring) when the system offers none.
bool TFileWatch::ArmRing() {
#ifdef FERIAN_HAVE_IO_URING
  if (ringFd_ < 0) {
    struct io_uring_params params {};
    const long fd = ::syscall(__NR_io_uring_setup, 2, &params);
    if (fd < 0) return false;
    ringFd_ = static_cast<int>(fd);
    if (!(params.features & IORING_FEAT_SINGLE_MMAP)) {
      StopRing();
      return false;
    }
    const std::size_t sqSize = params.sq_off.array + params.sq_entries * sizeof(unsigned);
    const std::size_t cqSize = params.cq_off.cqes + params.cq_entries * sizeof(struct io_uring_cqe);
    ringMapSize_ = sqSize > cqSize ? sqSize : cqSize;
    void* ring = ::mmap(nullptr, ringMapSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ringFd_,
                        IORING_OFF_SQ_RING);
    sqeMapSize_ = params.sq_entries * sizeof(struct io_uring_sqe);
    void* sqes = ::mmap(nullptr, sqeMapSize_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, ringFd_,
                        IORING_OFF_SQES);
    ringMap_ = ring == MAP_FAILED ? nullptr : ring;
    sqeMap_ = sqes == MAP_FAILED ? nullptr : sqes;
    if (!ringMap_ || !sqeMap_) {
      StopRing();
      return false;
    }
    char* base = static_cast<char*>(ringMap_);
    sqTail_ = reinterpret_cast<unsigned*>(base + params.sq_off.tail);
    sqMask_ = reinterpret_cast<unsigned*>(base + params.sq_off.ring_mask);
    sqArray_ = reinterpret_cast<unsigned*>(base + params.sq_off.array);
    cqHead_ = reinterpret_cast<unsigned*>(base + params.cq_off.head);
    cqTail_ = reinterpret_cast<unsigned*>(base + params.cq_off.tail);
  }
  const unsigned tail = *sqTail_;
  const unsigned index = tail & *sqMask_;
  auto* sqe = static_cast<struct io_uring_sqe*>(sqeMap_) + index;
  std::memset(sqe, 0, sizeof *sqe);
  sqe->opcode = IORING_OP_POLL_ADD;
  sqe->fd = notifyFd_;
  sqe->poll32_events = POLLIN;
  sqArray_[index] = index;
  __atomic_store_n(sqTail_, tail + 1, __ATOMIC_RELEASE);
  if (::syscall(__NR_io_uring_enter, ringFd_, 1, 0, 0, nullptr, 0) != 1) {
    StopRing();
    return false;
  }
  return true;
#else
  return false;
#endif
}

}  // namespace ferian
