// A change notification for one file: its folder and the file itself are
// watched (Linux inotify) for edits in place, creation, removal and
// replacement, so that asking whether the file may have changed costs no
// system call. The answer is posted by the kernel into a completion ring
// shared with the process (io_uring) before the call that changed the file
// returns. The ring costs more to make and to take down than a hundred
// questions, so a watch reads the notification queue (one system call) for
// its first questions and makes the ring only when it is asked often (a
// short batch run asks a few dozen times); where no ring can be made, each
// question reads the queue; where no notification can be set up at all, the
// watch is inactive and its owner looks at the file itself.
#pragma once

#include <string>

namespace ferian {

class TFileWatch {
 public:
  TFileWatch() = default;
  TFileWatch(const TFileWatch&) = delete;
  TFileWatch& operator=(const TFileWatch&) = delete;
  ~TFileWatch();

  // Watches the file (when it exists) and its folder; every earlier
  // notification is dropped. A name ending with "/" watches that folder
  // itself: any entry made, removed, renamed or written there, or the
  // folder moved or removed, counts as a change. False, and inactive, when
  // the folder cannot be watched.
  bool Start(const std::string& fileName);
  void Stop();
  bool Active() const { return notifyFd_ >= 0; }
  // Whether the file or its folder (moved, removed) may have changed since
  // Start. Notifications about other files of the folder are read and
  // dropped here.
  bool Changed();
  // Whether the questions are now answered from the completion ring.
  bool RingArmed() const { return ringFd_ >= 0; }
  // The questions read from the queue before the ring is made.
  static constexpr unsigned kQuestionsBeforeRing = 64;

 private:
  bool ReadPending();  // true when a pending notification concerns the file
  bool ArmRing();
  void StopRing();
  std::string name_;  // the file's name within its folder
  int notifyFd_ = -1;
  int folderWatch_ = -1;
  int fileWatch_ = -1;
  bool changed_ = false;
  unsigned questions_ = 0;  // asked since Start, up to kQuestionsBeforeRing
  // The completion ring (none: the queue is read per question).
  int ringFd_ = -1;
  void* ringMap_ = nullptr;
  unsigned long ringMapSize_ = 0;
  void* sqeMap_ = nullptr;
  unsigned long sqeMapSize_ = 0;
  unsigned* sqTail_ = nullptr;
  unsigned* sqMask_ = nullptr;
  unsigned* sqArray_ = nullptr;
  unsigned* cqHead_ = nullptr;
  unsigned* cqTail_ = nullptr;
};

}  // namespace ferian
