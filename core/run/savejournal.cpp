#include "core/run/savejournal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>
#include <set>

#include "core/files/fileio.h"
#include "core/run/writeback.h"
#include "core/text/text.h"

namespace ferian {

// ---- bytes at their places ----------------------------------------------------------------------

TWriteState JudgeWrite(std::string_view now, std::string_view oldBytes, std::string_view newBytes) {
  if (now == newBytes) return TWriteState::New;
  if (now == oldBytes) return TWriteState::Old;
  const std::size_t size = now.size(), oldSize = oldBytes.size(), newSize = newBytes.size();
  // A write of ours, cut short or with its pages reaching the disk in any
  // order (a power loss), leaves at each place the old or the new byte, and
  // a size between the two.
  if (size < std::min(oldSize, newSize) || size > std::max(oldSize, newSize)) return TWriteState::Other;
  for (std::size_t i = 0; i < size; ++i) {
    const bool isOld = i < oldSize && now[i] == oldBytes[i];
    const bool isNew = i < newSize && now[i] == newBytes[i];
    if (!isOld && !isNew) return TWriteState::Other;
  }
  return TWriteState::Partial;
}

namespace {

constexpr std::size_t kPiece = 64 * 1024;  // the most one write call puts
constexpr std::size_t kJoin = 16;          // equal bytes between two runs that join them

void Step(const TWriteStep& step, const std::string& path) {
  if (step) step(path);
}

// The file's size and the bytes at a place, as they are right now, against
// what the writer takes them to be.
bool StillAt(int fd, std::size_t size, std::string_view expected, std::size_t at) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || st.st_size != static_cast<off_t>(size)) return false;
  std::string bytes(expected.size(), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return bytes == expected;
}

bool PutAt(int fd, std::string_view bytes, std::size_t at) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

TWritten WriteOver(int fd, std::string_view now, std::string_view target, TWriteWay way, const TWriteStep& step,
                   const std::string& path) {
  // The runs of differing bytes within the common length, in pieces.
  std::vector<std::pair<std::size_t, std::size_t>> pieces;  // (at, length)
  const std::size_t common = std::min(now.size(), target.size());
  for (std::size_t i = 0; i < common;) {
    if (now[i] == target[i]) {
      ++i;
      continue;
    }
    std::size_t end = i + 1, equal = 0;
    for (std::size_t k = end; k < common && equal < kJoin; ++k) {
      if (now[k] != target[k]) {
        end = k + 1;
        equal = 0;
      } else {
        ++equal;
      }
    }
    for (std::size_t at = i; at < end; at += kPiece) pieces.emplace_back(at, std::min(kPiece, end - at));
    i = end;
  }
  // Each call checks first that the file is as this write left it: the
  // bytes it replaces and the size are those of now (or of the target where
  // already written). A program that writes without locks may still write
  // between the check and the call; nothing of its write is replaced
  // unseen before that.
  std::size_t size = now.size();
  bool wrote = false;
  TWritten result = TWritten::Done;
  auto changed = [&] {
    result = wrote ? TWritten::ChangedDuring : TWritten::ChangedBefore;
    return false;
  };
  auto failed = [&] {
    result = TWritten::Failed;
    return false;
  };
  auto putRun = [&](std::size_t at, std::size_t length) {
    Step(step, path);
    if (!StillAt(fd, size, now.substr(at, length), at)) return changed();
    if (!PutAt(fd, target.substr(at, length), at)) return failed();
    wrote = true;
    return true;
  };
  auto putTail = [&] {
    for (std::size_t at = now.size(); at < target.size(); at += kPiece) {
      const std::string_view piece = target.substr(at, kPiece);
      Step(step, path);
      if (!StillAt(fd, size, {}, 0)) return changed();
      if (!PutAt(fd, piece, at)) return failed();
      wrote = true;
      size = at + piece.size();
    }
    return true;
  };
  auto truncate = [&] {
    Step(step, path);
    if (!StillAt(fd, size, {}, 0)) return changed();
    if (::ftruncate(fd, static_cast<off_t>(target.size())) != 0) return failed();
    wrote = true;
    size = target.size();
    return true;
  };
  if (way == TWriteWay::Forward) {
    for (const auto& [at, length] : pieces)
      if (!putRun(at, length)) return result;
    if (!putTail()) return result;
    if (target.size() < now.size() && !truncate()) return result;
  } else {
    if (target.size() < now.size() && !truncate()) return result;
    if (!putTail()) return result;
    for (auto p = pieces.rbegin(); p != pieces.rend(); ++p)
      if (!putRun(p->first, p->second)) return result;
  }
  Step(step, path);
  return ::fsync(fd) == 0 ? TWritten::Done : TWritten::Failed;
}

std::uint64_t ContentHash(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (const char c : bytes) {
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ull;
  }
  return h;
}

// ---- files held -------------------------------------------------------------------------------

bool ReadHeld(int fd, std::string& bytes) {
  bytes.clear();
  char buf[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(fd, buf, sizeof buf, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    bytes.append(buf, static_cast<std::size_t>(n));
    at += n;
  }
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (::fsync(fd) != 0) {
    // The entries stand; only their durability is not confirmed.
  }
  ::close(fd);
}

// The open file locked whole without waiting and read.
THold LockAndRead(THeldFile& held) {
  struct flock whole{};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(held.Fd, F_OFD_SETLK, &whole) != 0 && (errno == EAGAIN || errno == EACCES)) return THold::Busy;
  if (::flock(held.Fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return THold::Busy;
  held.Read = ReadHeld(held.Fd, held.Bytes);
  return held.Read ? THold::Held : THold::Gone;
}

namespace {

THold OpenFailed() {
  return errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY ? THold::NoWrite : THold::Gone;
}

}  // namespace

THold HoldFile(const std::string& path, THeldFile& held) {
  held.Read = false;
  held.Fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (held.Fd < 0) return OpenFailed();
  struct stat st{};
  if (::fstat(held.Fd, &st) != 0 || !S_ISREG(st.st_mode)) return THold::Gone;
  return LockAndRead(held);
}

THold HoldSavedFile(const std::string& path, const TJournalFile& file, THeldFile& held) {
  held.Read = false;
  struct stat named{};
  if (::lstat(path.c_str(), &named) != 0) return THold::Gone;
  bool linked = false;
  if (S_ISLNK(named.st_mode)) {
    // Followed only to the file the save wrote, which is seen before it is
    // opened, so that no other file (a device, a fifo) is even opened.
    struct stat reached{};
    if (!file.Identified || ::stat(path.c_str(), &reached) != 0 || !S_ISREG(reached.st_mode) ||
        static_cast<unsigned long long>(reached.st_dev) != file.Device ||
        static_cast<unsigned long long>(reached.st_ino) != file.Inode)
      return THold::Foreign;
    linked = true;
  } else if (!S_ISREG(named.st_mode) ||
             (file.Identified && (static_cast<unsigned long long>(named.st_dev) != file.Device ||
                                  static_cast<unsigned long long>(named.st_ino) != file.Inode))) {
    // A plain file as well: another file put under the name is not the one the save wrote.
    return THold::Foreign;
  }
  held.Fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | (linked ? 0 : O_NOFOLLOW));
  if (held.Fd < 0) return errno == ELOOP ? THold::Foreign : OpenFailed();
  // The file opened is the one seen: a name changed in between is not followed.
  struct stat opened{};
  if (::fstat(held.Fd, &opened) != 0 || !S_ISREG(opened.st_mode)) return THold::Foreign;
  if (file.Identified && (static_cast<unsigned long long>(opened.st_dev) != file.Device ||
                          static_cast<unsigned long long>(opened.st_ino) != file.Inode))
    return THold::Foreign;
  return LockAndRead(held);
}

// ---- the journal --------------------------------------------------------------------------------
//
// Each field is its length, ':', its bytes and a line end: the list of the
// files, "end", then one field an event.

namespace {

constexpr std::string_view kJournalMark = ".ferian-save-journal-";
constexpr std::size_t kRandom = 6;  // the characters mkstemp puts for "XXXXXX"
constexpr std::string_view kHead = "ferian-save 4";
// The previous formats: without the folder's device and inode; without each
// file's device and inode as well.
constexpr std::string_view kHeadNoFolder = "ferian-save 3";
constexpr std::string_view kHeadUnidentified = "ferian-save 2";
constexpr std::string_view kEnd = "end";

void PutField(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
  out += '\n';
}

std::string EventText(const TJournalEvent& e) {
  std::string out;
  if (e.Kind == TJournalEvent::Undo) PutField(out, "undo");
  else if (e.Kind == TJournalEvent::Settled) PutField(out, "settled");
  else if (e.Kind == TJournalEvent::LetPast) PutField(out, "past " + e.Journal);
  else PutField(out, (e.Kind == TJournalEvent::Begin ? "begin " : "done ") + std::to_string(e.Index));
  return out;
}

bool Number(std::string_view f, unsigned long long& n) {
  if (f.empty() || f.size() > 20) return false;
  n = 0;
  for (const char c : f) {
    if (c < '0' || c > '9') return false;
    const unsigned long long next = n * 10 + static_cast<unsigned long long>(c - '0');
    if (next / 10 != n) return false;
    n = next;
  }
  return true;
}

// A name of an entry of the folder itself.
bool BareName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string JournalText(const TJournal& j) {
  std::string out;
  PutField(out, kHead);
  PutField(out, j.Document);
  PutField(out, std::to_string(j.FolderDevice));
  PutField(out, std::to_string(j.FolderInode));
  PutField(out, std::to_string(j.Files.size()));
  for (const TJournalFile& f : j.Files) {
    PutField(out, f.Name);
    PutField(out, f.NewName);
    PutField(out, f.OldName);
    PutField(out, std::to_string(f.OldSize));
    PutField(out, std::to_string(f.OldHash));
    PutField(out, std::to_string(f.NewSize));
    PutField(out, std::to_string(f.NewHash));
    PutField(out, std::to_string(f.Device));
    PutField(out, std::to_string(f.Inode));
  }
  PutField(out, kEnd);
  for (const TJournalEvent& e : j.Events) out += EventText(e);
  return out;
}

}  // namespace

namespace {

// The whole fields at the start of a journal's text.
std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  while (!text.empty()) {
    const std::size_t colon = text.find(':');
    unsigned long long length = 0;
    if (colon == std::string_view::npos || colon == 0 || colon > 9 || !Number(text.substr(0, colon), length) ||
        text.size() < colon + 1 + length + 1 || text[colon + 1 + length] != '\n')
      break;
    fields.push_back(text.substr(colon + 1, length));
    text.remove_prefix(colon + 1 + length + 1);
  }
  return fields;
}

}  // namespace

bool ReadJournal(std::string_view text, TJournal& j) {
  const std::vector<std::string_view> fields = Fields(text);
  unsigned long long count = 0;
  if (fields.empty() || (fields[0] != kHead && fields[0] != kHeadNoFolder && fields[0] != kHeadUnidentified))
    return false;
  const bool identified = fields[0] != kHeadUnidentified;
  const bool folderKnown = fields[0] == kHead;
  const std::size_t per = identified ? 9 : 7;  // fields of each file
  const std::size_t first = folderKnown ? 5 : 3;  // the first file's first field
  unsigned long long folderDevice = 0, folderInode = 0;
  if (folderKnown && (fields.size() < 5 || !Number(fields[2], folderDevice) || !Number(fields[3], folderInode)))
    return false;
  if (fields.size() < first + 1 || !Number(fields[first - 1], count) || count == 0 || count > 64 ||
      fields.size() < first + count * per + 1 || fields[first + count * per] != kEnd)
    return false;
  j = TJournal{};
  j.Document = std::string(fields[1]);
  j.FolderKnown = folderKnown;
  j.FolderDevice = folderDevice;
  j.FolderInode = folderInode;
  std::set<std::string_view> names;
  for (std::size_t k = 0; k < count; ++k) {
    const std::string_view* f = &fields[first + k * per];
    TJournalFile file;
    unsigned long long n[6] = {};
    if (!BareName(f[0]) || !IsSaveTemporaryName(f[1]) || !IsSaveTemporaryName(f[2]) || !Number(f[3], n[0]) || !Number(f[4], n[1]) ||
        !Number(f[5], n[2]) || !Number(f[6], n[3]) || n[0] > (1ull << 40) || n[2] > (1ull << 40))
      return false;
    if (identified && (!Number(f[7], n[4]) || !Number(f[8], n[5]))) return false;
    for (std::size_t i = 0; i < 3; ++i)
      if (!names.insert(f[i]).second) return false;
    file.Name = std::string(f[0]);
    file.NewName = std::string(f[1]);
    file.OldName = std::string(f[2]);
    file.OldSize = static_cast<long long>(n[0]);
    file.OldHash = n[1];
    file.NewSize = static_cast<long long>(n[2]);
    file.NewHash = n[3];
    file.Identified = identified;
    file.Device = n[4];
    file.Inode = n[5];
    j.Files.push_back(std::move(file));
  }
  for (std::size_t e = first + count * per + 1; e < fields.size(); ++e) {
    const std::string_view f = fields[e];
    TJournalEvent event;
    unsigned long long index = 0;
    if (f == "undo") {
      event.Kind = TJournalEvent::Undo;
    } else if (f == "settled") {
      event.Kind = TJournalEvent::Settled;
    } else if (f.substr(0, 5) == "past " && IsJournalName(f.substr(5))) {
      event.Kind = TJournalEvent::LetPast;
      event.Journal = std::string(f.substr(5));
    } else if (f.substr(0, 6) == "begin " && Number(f.substr(6), index) && index < count) {
      event = {TJournalEvent::Begin, static_cast<std::size_t>(index)};
    } else if (f.substr(0, 5) == "done " && Number(f.substr(5), index) && index < count) {
      event = {TJournalEvent::Done, static_cast<std::size_t>(index)};
    } else {
      return false;
    }
    j.Events.push_back(event);
  }
  return true;
}

bool TJournal::Settled() const {
  return std::any_of(Events.begin(), Events.end(),
                     [](const TJournalEvent& e) { return e.Kind == TJournalEvent::Settled; });
}

bool SideFileOf(const TJournalFile& file, std::string_view side) {
  const std::string start = "." + file.Name + ".ferian-save-";
  return IsSaveTemporaryName(side) && side.size() == start.size() + kRandom && side.substr(0, start.size()) == start;
}

bool IsSaveTemporaryName(std::string_view name) {
  constexpr std::string_view mark = ".ferian-save-";
  if (!BareName(name) || name.size() < 2 + mark.size() + kRandom || name.front() != '.') return false;
  const std::size_t at = name.size() - kRandom - mark.size();
  if (at < 2 || name.substr(at, mark.size()) != mark) return false;
  for (const char c : name.substr(name.size() - kRandom))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

bool IsJournalName(std::string_view name) {
  if (name.size() != kJournalMark.size() + kRandom || name.substr(0, kJournalMark.size()) != kJournalMark)
    return false;
  for (const char c : name.substr(kJournalMark.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

bool IsEarlierJournal(std::string_view text) { return text.substr(0, 17) == "13:ferian-save 1\n"; }

bool EarlierJournalFiles(std::string_view text, std::vector<std::string>& names) {
  // Its head, the document, the count, twelve fields a file (the second the
  // file's path), then its end.
  names.clear();
  const std::vector<std::string_view> fields = Fields(text);
  unsigned long long count = 0;
  if (fields.size() < 4 || !IsEarlierJournal(text) || !Number(fields[2], count) || count == 0 || count > 1000 ||
      fields.size() < 3 + count * 12 + 1 || fields[3 + count * 12] != "end")
    return false;
  for (std::size_t k = 0; k < count; ++k) {
    const std::string_view path = fields[3 + k * 12 + 1];
    const std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    if (!BareName(name)) return false;
    names.emplace_back(name);
  }
  return true;
}

namespace {

std::string RandomLetters() {
  constexpr std::string_view letters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::random_device random;
  std::string out;
  for (std::size_t k = 0; k < kRandom; ++k) out += letters[random() % letters.size()];
  return out;
}

// The access of the document's file given to a new file of the save: its
// mode and group, and its owner where this user may give it away (the
// administrator); else the file stays this user's.
void GiveAccess(int fd, const TFileAccess& access) {
  unsigned mode = access.Mode & 0666;
  // Until its rights are settled only its owner opens it: a file named
  // from the start (a file system that cannot create files unnamed) is
  // never writable for a moment by anyone a recovery would refuse, nor
  // opened to be read later by anyone its files keep from reading them.
  constexpr unsigned kOthersWrite = S_IWGRP | S_IWOTH;
  if (::fchmod(fd, mode & 0600) != 0) {
    // Kept private to this user: a recovery by another user then says it cannot read it.
  }
  if (access.Owner == static_cast<unsigned>(-1) ||
      ::fchown(fd, static_cast<uid_t>(access.Owner), static_cast<gid_t>(access.Group)) != 0) {
    if (::fchown(fd, static_cast<uid_t>(-1), static_cast<gid_t>(access.Group)) != 0) {
      // The group stays this user's, whose users may not write the document's
      // file: they do not write this one either, so that the file stays as
      // trustworthy as the one it stands for.
      mode &= ~static_cast<unsigned>(S_IWGRP);
    }
  }
  // Exactly the writers of the files it stands for: the named ones added,
  // any list inherited from the folder replaced, and none a recovery would
  // refuse. The mode's write bits of the group and the others may let in
  // more than the files do (a file with an access list shows its mask
  // there, not its group's right): where the recovery would refuse the file
  // so, the others' write goes, then the group's; with the named writers
  // first, then (a file system without lists) with the mode alone. Each is
  // judged as the recovery judges it before it is given, and as the file
  // then is. Each also reads no wider than the files it stands for: their
  // entries that read nothing go with it, or (the mode alone) the group's
  // and the others' read.
  const auto accepted = [&](const TFileRights& self) {
    return std::all_of(access.Stands.begin(), access.Stands.end(),
                       [&](const TFileRights& file) { return WhyWritersMayNot(self, file, "").empty(); });
  };
  struct stat given{};
  if (::fstat(fd, &given) != 0) return;
  for (const bool named : {true, false}) {
    unsigned tried = mode;
    for (const unsigned bit : {0u, static_cast<unsigned>(S_IWOTH), static_cast<unsigned>(S_IWGRP)}) {
      tried &= ~bit;
      struct stat planned = given;
      planned.st_mode = (given.st_mode & ~static_cast<mode_t>(07777)) | static_cast<mode_t>(tried);
      const TFileRights rights =
          NarrowReads(NamedWritersRights(planned, named ? access.Writers : TWriters{}), access.Stands, named);
      if (accepted(rights) && GiveRights(fd, rights) && accepted(RightsOf(fd))) return;
    }
  }
  // Nothing else accepted: only its owner writes it.
  struct stat own = given;
  own.st_mode = (given.st_mode & ~static_cast<mode_t>(07777)) | static_cast<mode_t>(mode & ~kOthersWrite);
  if (!GiveRights(fd, NarrowReads(RightsOf(own), access.Stands, false))) {
    // The mode set before stays; the recovery then judges the file as it is.
  }
}

// A name of the folder given to an unnamed file: through /proc, which any
// user may, else by the descriptor itself, which needs a privilege.
bool LinkUnnamed(int fd, const std::string& path) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
  if (errno == EEXIST) return false;
  return ::linkat(fd, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0;
}

// What kind of new file of the folder, by the start of its name: the name it
// gets (the start and six letters) and, on a file system that cannot create
// a file unnamed, the name it is written under first (mkstemp's pattern;
// the same start or another, from which it is linked to its name once whole).
struct TNewFile {
  std::string_view Named;
  std::string_view Staged;
  bool MustLock = false;  // a file that cannot be locked is not made
};

// A new file of the folder with the content given, synced and locked
// (flock) before any other process can see it: created unnamed and given
// its name only then. Its bare name in name and its descriptor in fd (also
// on failure, for the caller to drop).
bool WriteLockedFile(const std::string& folder, const TNewFile& kind, std::string_view bytes,
                     const TFileAccess& access, std::string& name, int& fd, const TWriteStep& step) {
  Step(step, folder + std::string(kind.Named) + std::string(kRandom, 'X'));
  fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  std::string staged;  // the name written under, where not unnamed
  if (fd < 0) {
    const std::string tmpl = folder + std::string(kind.Staged) + std::string(kRandom, 'X');
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    fd = ::mkstemp(buf.data());
    if (fd < 0) return false;
    staged = buf.data();
    if (kind.Staged == kind.Named) name = ExtractFileName(staged);
  }
  auto dropStaged = [&] {
    if (!staged.empty() && kind.Staged != kind.Named) {
      Step(step, staged);
      ::unlink(staged.c_str());
    }
    return false;
  };
  // Only this save knows the file yet; the lock is for the cleanup of others.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && kind.MustLock) return dropStaged();
  GiveAccess(fd, access);
  const std::string& seen = staged.empty() ? folder : staged;
  Step(step, seen);
  if (!WriteAll(fd, bytes)) return dropStaged();
  Step(step, seen);
  if (::fsync(fd) != 0) return dropStaged();
  if (!staged.empty() && kind.Staged == kind.Named) return true;
  // Whole and locked: now it gets its name.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string candidate = std::string(kind.Named) + RandomLetters();
    const std::string path = folder + candidate;
    Step(step, path);
    if (staged.empty() ? LinkUnnamed(fd, path) : ::link(staged.c_str(), path.c_str()) == 0) {
      name = candidate;
      break;
    }
    if (errno != EEXIST) break;
  }
  dropStaged();
  return !name.empty();
}

}  // namespace

bool CreatesUnnamedFiles(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

bool WriteSideFile(const std::string& folder, std::string_view stem, std::string_view bytes, const TFileAccess& access,
                   std::string& name, int& fd, const TWriteStep& step) {
  const std::string start = "." + std::string(stem) + ".ferian-save-";
  return WriteLockedFile(folder, {start, start}, bytes, access, name, fd, step);
}

bool CreateJournal(const std::string& folder, const TJournal& j, const TFileAccess& access, TOpenJournal& out,
                   const TWriteStep& step) {
  // Written whole and locked before it gets the journal's name: a recovery
  // never sees a journal of a running save that is not yet whole or not yet
  // locked. A journal is a running save's only while it is locked: one that
  // cannot be locked is not written.
  std::string name;
  int fd = -1;
  if (!WriteLockedFile(folder, {kJournalMark, ".journal.ferian-save-", true}, JournalText(j), access, name, fd,
                       step)) {
    CloseFd(fd);
    return false;
  }
  Step(step, folder + name);
  SyncFolder(folder);
  out.Folder = folder;
  out.Name = name;
  out.Fd = fd;
  out.J = j;
  return true;
}

bool AppendJournalEvent(TOpenJournal& oj, TJournalEvent e, const TWriteStep& step) {
  const std::string path = oj.Folder + oj.Name;
  Step(step, path);
  if (::lseek(oj.Fd, 0, SEEK_END) < 0 || !WriteAll(oj.Fd, EventText(e))) return false;
  Step(step, path);
  if (::fsync(oj.Fd) != 0) return false;
  oj.J.Events.push_back(e);
  return true;
}

TWritten WriteJournaled(TOpenJournal& oj, std::size_t k, int fd, std::string_view now, std::string_view target,
                        TWriteWay way, const TWriteStep& step) {
  if (!AppendJournalEvent(oj, {TJournalEvent::Begin, k}, step)) return TWritten::Failed;
  std::string bytes;
  if (!ReadHeld(fd, bytes)) return TWritten::Failed;
  TWritten written = bytes == now ? WriteOver(fd, now, target, way, step, oj.Folder + oj.J.Files[k].Name)
                                  : TWritten::ChangedBefore;
  if (written == TWritten::Done && !(ReadHeld(fd, bytes) && bytes == target)) written = TWritten::ChangedDuring;
  if (written == TWritten::ChangedBefore) {
    // The write announced never began: the file holds no byte of ours.
    oj.J.Events.pop_back();
    return written;
  }
  if (written != TWritten::Done) return written;
  return AppendJournalEvent(oj, {TJournalEvent::Done, k}, step) ? TWritten::Done : TWritten::Failed;
}

bool RemoveJournal(TOpenJournal& oj, const TWriteStep& step) {
  // The journal first: side files without a journal are left-overs any
  // later save removes; a journal without its side files could not be settled.
  const std::string path = oj.Folder + oj.Name;
  Step(step, path);
  const bool removed = ::unlink(path.c_str()) == 0 || errno == ENOENT;
  if (!removed && !oj.J.Settled()) {
    // Kept where this user may not remove it: marked settled, so that it
    // never acts again and stops nothing.
    AppendJournalEvent(oj, {TJournalEvent::Settled, 0}, step);
  }
  Step(step, oj.Folder);
  SyncFolder(oj.Folder);
  for (const TJournalFile& f : oj.J.Files) {
    for (const std::string* side : {&f.NewName, &f.OldName}) {
      // Only its own: another journal's side file is that save's way back.
      if (!SideFileOf(f, *side) ||
          std::find(oj.OthersSides.begin(), oj.OthersSides.end(), *side) != oj.OthersSides.end())
        continue;
      const std::string file = oj.Folder + *side;
      struct stat st{};
      if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      Step(step, file);
      ::unlink(file.c_str());
    }
  }
  CloseFd(oj.Fd);
  return removed;
}

std::string JournalVersionsText(const TJournal& j, const std::vector<std::optional<TWriteState>>& states,
                                const std::vector<TFileSeen>& seen) {
  enum { NewGroup, OldGroup, PartialGroup, OtherGroup, BrokenGroup, UnknownGroup, Groups };
  std::vector<std::string> groups(Groups);
  auto add = [&](std::size_t g, const std::string& name) { groups[g] += (groups[g].empty() ? "" : ", ") + name; };
  for (std::size_t k = 0; k < j.Files.size(); ++k) {
    const TFileSeen* also = k < seen.size() ? &seen[k] : nullptr;
    const std::optional<TWriteState> state = k < states.size() ? states[k] : std::nullopt;
    if (also && !also->CutShort.empty()) {
      add(BrokenGroup, j.Files[k].Name + " (" + also->CutShort + ")");
      continue;
    }
    if (!state) {
      if (also && also->Read) add(UnknownGroup, j.Files[k].Name);
      continue;
    }
    switch (*state) {
      case TWriteState::New:
        add(NewGroup, j.Files[k].Name);
        break;
      case TWriteState::Old:
        add(OldGroup, j.Files[k].Name);
        break;
      case TWriteState::Partial:
        add(PartialGroup, j.Files[k].Name);
        break;
      case TWriteState::Other:
        add(OtherGroup, j.Files[k].Name);
        break;
    }
  }
  const std::string heads[Groups] = {"с исправлениями - "_w,
                                     "без исправлений - "_w,
                                     "записанные не до конца - "_w,
                                     "с другим содержимым - "_w,
                                     "поврежденные, запись прервана на середине - "_w,
                                     "ни с прежним, ни с новым содержимым - "_w};
  std::string text;
  for (std::size_t g = 0; g < groups.size(); ++g)
    if (!groups[g].empty()) text += (text.empty() ? "" : "; ") + heads[g] + groups[g];
  if (text.empty()) return text;
  text = "Файлы документа сейчас: "_w + text + ".";
  // Saved in part: some of the corrections are in the files, some not.
  const bool someNew = !groups[NewGroup].empty() || !groups[PartialGroup].empty() ||
                       !groups[BrokenGroup].empty() || !groups[UnknownGroup].empty();
  const bool someOld = !groups[OldGroup].empty() || !groups[PartialGroup].empty() ||
                       !groups[OtherGroup].empty() || !groups[BrokenGroup].empty() ||
                       !groups[UnknownGroup].empty();
  if (someNew && someOld) text += " Если удалить журнал, документ так и останется сохраненным не полностью."_w;
  return text;
}

// ---- settling an interrupted save -----------------------------------------------------------------

namespace {

// A side file's content where it is the one the journal describes: named
// for its file, a plain file as trustworthy as the file it would restore
// (everyone who could have written it could write that file; table: the
// file, open, where the caller holds it), with the size and hash the
// journal gives.
bool ReadSide(const std::string& folder, const TJournalFile& f, const std::string& side, long long size,
              std::uint64_t hash, int table, std::string& bytes) {
  if (!SideFileOf(f, side)) return false;
  struct stat of{};
  if (table >= 0 ? ::fstat(table, &of) != 0 : ::stat((folder + f.Name).c_str(), &of) != 0) return false;
  const int fd = ::open((folder + side).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const TFileRights st = RightsOf(fd);
  const bool ok =
      S_ISREG(st.St.st_mode) && st.St.st_size == size &&
      WhyWritersMayNot(st, table >= 0 ? RightsOf(table) : RightsOfPath(folder + f.Name), f.Name).empty() &&
      ReadHeld(fd, bytes);
  ::close(fd);
  return ok && static_cast<long long>(bytes.size()) == size && ContentHash(bytes) == hash;
}

std::string Names(const TJournal& j, const std::vector<std::size_t>& files) {
  std::string out;
  for (const std::size_t k : files) out += (out.empty() ? "" : ", ") + j.Files[k].Name;
  return out;
}

// Where a save stands by its journal's events: each file's write begun,
// finished forward, finished back, and whether it is being undone.
struct TProgress {
  std::vector<bool> Begun, DoneForward, DoneBack;
  bool Undo = false;
};

TProgress ProgressOf(const TJournal& j) {
  const std::size_t n = j.Files.size();
  TProgress p{std::vector<bool>(n), std::vector<bool>(n), std::vector<bool>(n)};
  for (const TJournalEvent& e : j.Events) {
    if (e.Kind == TJournalEvent::Undo)
      p.Undo = true;
    else if (p.Undo && e.Kind == TJournalEvent::Done)
      p.DoneBack[e.Index] = true;
    else if (!p.Undo && e.Kind == TJournalEvent::Begin)
      p.Begun[e.Index] = true;
    else if (!p.Undo && e.Kind == TJournalEvent::Done)
      p.DoneForward[e.Index] = true;
  }
  return p;
}

// The old and new contents of a journal's files its side files give, where
// they are trustworthy (ReadSide; files: the document's files as the caller
// holds or read them).
struct TSideContents {
  std::vector<std::string> New, Old;
  std::vector<bool> HaveNew, HaveOld;
};

TSideContents ReadSides(const TOpenJournal& oj, const std::vector<THeldFile>& files) {
  const std::size_t n = oj.J.Files.size();
  TSideContents sides{std::vector<std::string>(n), std::vector<std::string>(n), std::vector<bool>(n),
                      std::vector<bool>(n)};
  for (std::size_t k = 0; k < n; ++k) {
    const TJournalFile& f = oj.J.Files[k];
    const int fd = k < files.size() ? files[k].Fd : -1;
    sides.HaveNew[k] = ReadSide(oj.Folder, f, f.NewName, f.NewSize, f.NewHash, fd, sides.New[k]);
    sides.HaveOld[k] = ReadSide(oj.Folder, f, f.OldName, f.OldSize, f.OldHash, fd, sides.Old[k]);
  }
  return sides;
}

// A file of the document as it is now: the old or the new content (told by
// its hash where a side file is gone), a write of ours cut short, another's,
// or not known (a side file needed to tell is not there or not trusted).
enum class TFileState { Old, New, Partial, Other, Unknown };

TFileState StateOf(const TJournalFile& f, const THeldFile& h, const TSideContents& sides, std::size_t k) {
  using enum TFileState;
  if (!h.Read) return Other;
  const auto size = static_cast<long long>(h.Bytes.size());
  if (size == f.NewSize && ContentHash(h.Bytes) == f.NewHash) return New;
  if (size == f.OldSize && ContentHash(h.Bytes) == f.OldHash) return Old;
  if (!sides.HaveNew[k] || !sides.HaveOld[k]) return Unknown;
  return JudgeWrite(h.Bytes, sides.Old[k], sides.New[k]) == TWriteState::Partial ? Partial : Other;
}

// Whether the save can be completed (not once it is being undone) or undone
// from the side files it trusts: every file still to be written holds only
// bytes of ours and its target content is there.
bool Settleable(const TProgress& p, const std::vector<TFileState>& state, const TSideContents& sides) {
  using enum TFileState;
  const std::size_t n = state.size();
  const auto writable = [&](std::size_t k, const std::vector<bool>& have) {
    return state[k] != Other && state[k] != Unknown && have[k];
  };
  bool complete = !p.Undo;
  for (std::size_t k = 0; k < n && complete; ++k)
    complete = p.DoneForward[k] || state[k] == New || writable(k, sides.HaveNew);
  if (complete) return true;
  for (std::size_t k = 0; k < n; ++k)
    if (p.Begun[k] && !(p.Undo && p.DoneBack[k]) && state[k] != Old && !writable(k, sides.HaveOld))
      return false;
  return true;
}

}  // namespace

std::vector<std::optional<TWriteState>> JournalFileStates(const TOpenJournal& oj, const std::vector<THeldFile>& held) {
  std::vector<std::optional<TWriteState>> states(oj.J.Files.size());
  for (std::size_t k = 0; k < states.size() && k < held.size(); ++k) {
    const TJournalFile& f = oj.J.Files[k];
    const THeldFile& h = held[k];
    if (!h.Read) continue;
    const auto size = static_cast<long long>(h.Bytes.size());
    if (size == f.NewSize && ContentHash(h.Bytes) == f.NewHash) {
      states[k] = TWriteState::New;
    } else if (size == f.OldSize && ContentHash(h.Bytes) == f.OldHash) {
      states[k] = TWriteState::Old;
    } else {
      std::string newBytes, oldBytes;
      if (ReadSide(oj.Folder, f, f.NewName, f.NewSize, f.NewHash, h.Fd, newBytes) &&
          ReadSide(oj.Folder, f, f.OldName, f.OldSize, f.OldHash, h.Fd, oldBytes))
        states[k] = JudgeWrite(h.Bytes, oldBytes, newBytes) == TWriteState::Partial ? TWriteState::Partial
                                                                                    : TWriteState::Other;
    }
  }
  return states;
}

std::string RefusedSideFiles(const TOpenJournal& oj) {
  std::string out;
  for (const TJournalFile& f : oj.J.Files) {
    for (const bool newSide : {true, false}) {
      const std::string& side = newSide ? f.NewName : f.OldName;
      struct stat st{};
      if (!SideFileOf(f, side) || ::lstat((oj.Folder + side).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        continue;
      const TFileRights table = RightsOfPath(oj.Folder + f.Name);
      if (!S_ISREG(table.St.st_mode)) continue;
      const std::string why = WhyAWriterMayNot(RightsOfPath(oj.Folder + side), table, f.Name);
      if (why.empty()) continue;
      out += (out.empty() ? "файл "_w : "; файл "_w) + side + (newSide ? " с новым"_w : " с прежним"_w) +
             " содержимым файла "_w + f.Name + " не принят: "_w + why;
    }
  }
  return out;
}

std::string SaveRefusedBySideFiles(const TOpenJournal& oj, const std::vector<THeldFile>& files) {
  const std::size_t n = oj.J.Files.size();
  if (files.size() != n ||
      std::any_of(files.begin(), files.end(), [](const THeldFile& h) { return !h.Read; }))
    return {};
  const std::string refused = RefusedSideFiles(oj);
  if (refused.empty()) return {};
  const TSideContents sides = ReadSides(oj, files);
  std::vector<TFileState> state(n);
  for (std::size_t k = 0; k < n; ++k) state[k] = StateOf(oj.J.Files[k], files[k], sides, k);
  return Settleable(ProgressOf(oj.J), state, sides) ? std::string() : refused;
}

TSettled SettleJournal(TOpenJournal& oj, std::vector<THeldFile>& held, const TWriteStep& step) {
  TJournal& j = oj.J;
  const std::size_t n = j.Files.size();
  const std::string document = "Сохранение исправлений документа "_w + j.Document + " было прервано"_w;
  TSettled result;
  if (held.size() != n) return result;

  const TSideContents sides = ReadSides(oj, held);
  const std::vector<std::string>& newBytes = sides.New;
  const std::vector<std::string>& oldBytes = sides.Old;
  const std::vector<bool>& haveNew = sides.HaveNew;
  const std::vector<bool>& haveOld = sides.HaveOld;
  using enum TFileState;
  auto stateOf = [&](std::size_t k) { return StateOf(j.Files[k], held[k], sides, k); };
  // Whether this call wrote into a file of the document.
  bool touched = false;
  auto kept = [&](const std::vector<std::size_t>& changed, const std::vector<std::size_t>& unknown,
                  const std::vector<TFileState>& state) {
    result.Outcome = TSettled::Kept;
    result.AskedToRemove = true;
    result.Text =
        document +
        ", и его нельзя ни завершить, ни отменить: проверьте файлы документа в программе декларирования и удалите файл "_w +
        oj.Folder + oj.Name;
    result.RemoveAt = result.Text.size();
    result.Text += ", чтобы снова сохранять исправления в этой папке. Подробности: "_w;
    if (!changed.empty())
      result.Text += (changed.size() == 1 ? "файл "_w : "файлы "_w) + Names(j, changed) +
                     (changed.size() == 1 ? " изменен"_w : " изменены"_w) + " после прерванного сохранения"_w;
    if (!unknown.empty())
      result.Text += std::string(changed.empty() ? "" : "; ") + "нет прежнего или нового содержимого файла "_w +
                     Names(j, unknown);
    if (unknown.empty()) result.Text += ". Прежнее и новое содержимое файлов сохранено рядом с ними"_w;
    // Which files hold which version: removing the journal leaves them so.
    std::vector<std::optional<TWriteState>> versions(n);
    for (std::size_t k = 0; k < n && k < state.size(); ++k)
      versions[k] = state[k] == Old       ? TWriteState::Old
                    : state[k] == New     ? TWriteState::New
                    : state[k] == Partial ? TWriteState::Partial
                    : state[k] == Other   ? std::optional<TWriteState>(TWriteState::Other)
                                          : std::nullopt;
    const std::string now = JournalVersionsText(j, versions);
    result.Text += "." + (now.empty() ? std::string() : " " + now);
    // Side files it needs refused for a writer who may not write their file:
    // no one may settle it as it is.
    if (!touched) result.Refused = RefusedSideFiles(oj);
    return result;
  };

  // A write that fails (a full disk, a write error) or finds the file
  // changed by another program: everything stays for the next try.
  auto writeFailed = [&](std::size_t k, TWritten how) {
    result.Outcome = TSettled::Kept;
    const std::string file = k < n ? "файл "_w + j.Files[k].Name : "файл "_w + oj.Folder + oj.Name;
    result.Text = document + (how == TWritten::Failed ? ". Не удалось записать "_w + file +
                                                            " (нет места на диске или ошибка записи)"_w
                                                      : ". Другая программа изменила "_w + file + " во время записи"_w) +
                  "; сохранение будет завершено или отменено при следующей проверке"_w;
    return result;
  };

  for (int round = 0; round < 2; ++round) {
    const TProgress progress = ProgressOf(j);
    const std::vector<bool>& begun = progress.Begun;
    const std::vector<bool>& doneForward = progress.DoneForward;
    const std::vector<bool>& doneBack = progress.DoneBack;
    const bool undo = progress.Undo;
    std::vector<TFileState> state(n);
    for (std::size_t k = 0; k < n; ++k) state[k] = stateOf(k);

    if (!undo) {
      // Completed: every file not yet written holds only bytes of ours and
      // its new content is there. A file the save finished writing is not
      // looked at: what another program wrote into it since stays.
      std::vector<std::size_t> changed, unknown, toWrite;
      for (std::size_t k = 0; k < n; ++k) {
        if (doneForward[k] || state[k] == New) continue;
        if (state[k] == Other) changed.push_back(k);
        else if (state[k] == Unknown || !haveNew[k]) unknown.push_back(k);
        else toWrite.push_back(k);
      }
      if (changed.empty() && unknown.empty()) {
        std::size_t failed = n;
        TWritten how = TWritten::Done;
        for (const std::size_t k : toWrite) {
          touched = true;
          how = WriteJournaled(oj, k, held[k].Fd, held[k].Bytes, newBytes[k], TWriteWay::Forward, step);
          if (how != TWritten::Done) {
            failed = k;
            break;
          }
        }
        if (failed == n) {
          if (oj.SettleLetPast) oj.SettleLetPast(oj);
          result.Stays = !RemoveJournal(oj, step);
          result.Outcome = TSettled::Completed;
          if (toWrite.empty()) {
            std::vector<std::size_t> all(n);
            for (std::size_t k = 0; k < n; ++k) all[k] = k;
            result.Text = document + ". Сохранение завершено: файлы "_w + Names(j, all) + " были записаны до прерывания"_w;
          } else {
            result.Text = document + ". Сохранение завершено: записаны файлы "_w + Names(j, toWrite);
          }
          return result;
        }
        // A file that cannot be written (a full disk), or that another
        // program writes meanwhile: the save is undone.
        for (const std::size_t k : toWrite)
          if (!ReadHeld(held[k].Fd, held[k].Bytes)) held[k].Read = false;
        if (!AppendJournalEvent(oj, {TJournalEvent::Undo, 0}, step)) return writeFailed(failed, how);
        continue;
      }
      // Undone instead: every file the save began to write holds only bytes
      // of ours and its old content is there. A file it never began keeps
      // what another program wrote into it.
      std::vector<std::size_t> blocking, missing;
      for (std::size_t k = 0; k < n; ++k) {
        if (!begun[k] || state[k] == Old) continue;
        if (state[k] == Other) blocking.push_back(k);
        else if (state[k] == Unknown || !haveOld[k]) missing.push_back(k);
      }
      if (!blocking.empty() || !missing.empty()) {
        // Named: the files that keep it from being completed and undone.
        std::vector<std::size_t> both = changed;
        for (const std::size_t k : blocking)
          if (std::find(both.begin(), both.end(), k) == both.end()) both.push_back(k);
        std::sort(both.begin(), both.end());
        for (const std::size_t k : missing)
          if (std::find(unknown.begin(), unknown.end(), k) == unknown.end()) unknown.push_back(k);
        std::sort(unknown.begin(), unknown.end());
        return kept(both, unknown, state);
      }
      if (!AppendJournalEvent(oj, {TJournalEvent::Undo, 0}, step)) return writeFailed(n, TWritten::Failed);
      continue;
    }

    // Undone: every file the save began to write gets its old content back.
    std::vector<std::size_t> blocking, missing, toWrite, foreign, undone;
    for (std::size_t k = 0; k < n; ++k) {
      if (!begun[k]) {
        if (state[k] != Old) foreign.push_back(k);
        continue;
      }
      if (doneBack[k] || state[k] == Old) {
        if (doneBack[k]) undone.push_back(k);
        continue;
      }
      if (state[k] == Other) blocking.push_back(k);
      else if (state[k] == Unknown || !haveOld[k]) missing.push_back(k);
      else toWrite.push_back(k);
    }
    if (!blocking.empty() || !missing.empty()) return kept(blocking, missing, state);
    for (const std::size_t k : toWrite) {
      touched = true;
      const TWritten how = WriteJournaled(oj, k, held[k].Fd, held[k].Bytes, oldBytes[k], TWriteWay::Backward, step);
      if (how != TWritten::Done) return writeFailed(k, how);
      undone.push_back(k);
    }
    result.Stays = !RemoveJournal(oj, step);
    std::sort(undone.begin(), undone.end());
    result.Outcome = TSettled::Undone;
    result.Text = document + (undone.empty() ? ". Сохранение отменено: файлы документа не были изменены"_w
                                              : ". Сохранение отменено: файлы "_w + Names(j, undone) +
                                                    " возвращены в прежнее состояние"_w);
    if (!foreign.empty())
      result.Text += (foreign.size() == 1 ? ". Изменения файла "_w : ". Изменения файлов "_w) + Names(j, foreign) +
                     ", сделанные после прерывания, сохранены"_w;
    return result;
  }
  std::vector<TFileState> state(n);
  for (std::size_t k = 0; k < n; ++k) state[k] = stateOf(k);
  return kept({}, {}, state);
}

}  // namespace ferian
