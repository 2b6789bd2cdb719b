#include "core/run/writeback.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <thread>
#include <unordered_map>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/run/savejournal.h"
#include "core/run/writeplan.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/zorvel/docslist.h"

namespace ferian {

namespace {

// The file a path leads to, through every link; empty when it does not exist.
std::string RealTarget(const std::string& path) {
  char* real = ::realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string target(real);
  std::free(real);
  return target;
}

// A file or folder this user may not change: no write permission, a
// read-only file system, or no write bit at all (the declaration program's
// read-only mark, which holds for the administrator as well).
bool ReadOnlyEntry(const std::string& path, bool folder) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return true;
  if ((st.st_mode & 0222) == 0) return true;
  return ::access(path.c_str(), folder ? (W_OK | X_OK) : W_OK) != 0;
}

// Index files beside a table: its name with .CDX, .NTX or .IDX, any case.
std::vector<std::string> IndexFilesBeside(const std::string& path) {
  std::vector<std::string> found;
  const std::string folder = ExtractFilePath(path);
  const std::string stem = AnsiUpperCase(ExtractFileNameNoExt(path));
  for (const std::string& name : ListFiles(folder.empty() ? std::string("./") : folder)) {
    const std::string upper = AnsiUpperCase(name);
    for (const char* ext : {".CDX", ".NTX", ".IDX"})
      if (upper == stem + ext) found.push_back(name);
  }
  return found;
}


// The hook of a test at the steps of a save and of a recovery.
struct TSaveHookState {
  TSaveStepHook Hook;
};

bool GoOn(TRuntime& rt, TSaveStep step, const std::string& path) {
  TSaveHookState* s = rt.FindState<TSaveHookState>();
  return !s || !s->Hook || s->Hook(step, path);
}

// Each system call that changes the folder, shown to the test's hook.
TWriteStep StepsOf(TRuntime& rt) {
  TSaveHookState* s = rt.FindState<TSaveHookState>();
  if (!s || !s->Hook) return {};
  return [&rt](const std::string& path) { GoOn(rt, TSaveStep::Call, path); };
}

std::string FolderOf(std::string_view path) {
  const std::string folder = ExtractFilePath(path);
  return folder.empty() ? std::string("./") : folder;
}

// The journals of the folder: plain files of that name (a folder or a link
// named so is no journal of ours and stops nothing).
std::vector<std::string> JournalsIn(const std::string& dir) {
  std::vector<std::string> found;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return found;
  while (const dirent* e = ::readdir(d)) {
    if (!IsJournalName(e->d_name)) continue;
    struct stat st{};
    if (::lstat((dir + e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) found.emplace_back(e->d_name);
  }
  ::closedir(d);
  std::sort(found.begin(), found.end());
  return found;
}

// The side files of one file of the save.
struct TSides {
  std::string NewName, OldName;
  int NewFd = -1, OldFd = -1;
};

void DropSides(const std::string& folder, std::vector<TSides>& sides) {
  for (TSides& s : sides) {
    for (std::string* name : {&s.NewName, &s.OldName})
      if (!name->empty()) ::unlink((folder + *name).c_str());
    CloseFd(s.NewFd);
    CloseFd(s.OldFd);
  }
}

// The file under the table's name is still the one this save holds.
bool SameFileUnderName(const TTablePlan& plan) {
  struct stat named{}, held{};
  if (::stat(plan.Path.c_str(), &named) != 0 || ::fstat(plan.Held.Fd, &held) != 0) return false;
  return named.st_ino == held.st_ino && named.st_dev == held.st_dev;
}

// The file under the table's name is still the one this save holds, with
// the bytes it read.
bool UnchangedSinceRead(const TTablePlan& plan) {
  std::string now;
  return SameFileUnderName(plan) && ReadHeld(plan.Held.Fd, now) && now == plan.Held.Bytes;
}

// Why a call failed, for the user: the usual causes in words, any other by its number.
std::string SystemErrorText(int error) {
  switch (error) {
    case EIO: return " (ошибка ввода-вывода)"_w;
    case EMFILE:
    case ENFILE: return " (открыто слишком много файлов)"_w;
    case ENOMEM: return " (не хватает памяти)"_w;
    case 0: return {};
    default: return " (ошибка "_w + std::to_string(error) + ")";
  }
}

const std::string& NothingText() {
  static const std::string text = ". Изменения не сохранены: ни один файл документа не изменен"_w;
  return text;
}

// Whether a name is one of the files a save of corrections writes in the
// folder: a table of a document kind the folder holds (its main table is
// there), by its name in the kind's list, any letter case, or the link file
// of such a kind's table set (its main table's name with ".idx"). A save
// writes no memo file.
bool IsDocumentFileName(const TRuntime& rt, std::string_view name, const std::vector<std::string>& folderFiles) {
  const std::string upper = AnsiUpperCase(name);
  for (const TDocInfo& kind : rt.DocsList.Kinds) {
    if (kind.Files.empty()) continue;
    const std::string main = AnsiUpperCase(kind.Files[0]);
    if (std::none_of(folderFiles.begin(), folderFiles.end(),
                     [&](const std::string& file) { return AnsiUpperCase(file) == main; }))
      continue;
    for (std::size_t f = 0; f < kind.Files.size(); ++f)
      if (upper == AnsiUpperCase(kind.Files[f])) return true;
    if (kind.Files.size() > 1 && upper == ChangeFileExt(main, ".IDX")) return true;
  }
  return false;
}

// The kind whose table set's link file a name is (its main table's name with
// ".idx", any letter case; the main table in the folder); none where it is
// no link file.
const TDocInfo* KindOfLinkFile(const TRuntime& rt, std::string_view name,
                               const std::vector<std::string>& folderFiles) {
  const std::string upper = AnsiUpperCase(name);
  for (const TDocInfo& kind : rt.DocsList.Kinds) {
    if (kind.Files.size() < 2) continue;
    const std::string main = AnsiUpperCase(kind.Files[0]);
    if (upper == ChangeFileExt(main, ".IDX") &&
        std::any_of(folderFiles.begin(), folderFiles.end(),
                    [&](const std::string& file) { return AnsiUpperCase(file) == main; }))
      return &kind;
  }
  return nullptr;
}

// Who may remove a file of the folder, where this user may not: its owner,
// the folder's owner, the administrator (a folder with the sticky bit), or
// whoever may write the folder. Empty where this user may.
std::string WhoMayRemoveText(const std::string& dir, const struct stat& file) {
  struct stat folder{};
  if (::stat(dir.c_str(), &folder) != 0) return {};
  const unsigned me = static_cast<unsigned>(::geteuid());
  const bool sticky = (folder.st_mode & S_ISVTX) != 0;
  if (me == 0 || (::access(dir.c_str(), W_OK | X_OK) == 0 &&
                  (!sticky || me == static_cast<unsigned>(file.st_uid) || me == static_cast<unsigned>(folder.st_uid))))
    return {};
  std::string who;
  if (sticky) {
    who = "его владелец (пользователь "_w + UserName(static_cast<unsigned>(file.st_uid)) + ")";
    if (folder.st_uid != file.st_uid)
      who += ", владелец папки (пользователь "_w + UserName(static_cast<unsigned>(folder.st_uid)) + ")";
  } else {
    who = "пользователь, которому разрешена запись в папку "_w + dir;
  }
  return " (удалить этот файл может только "_w + who + " или администратор)"_w;
}

// How long a check or a view waits for a running save of the folder: a save
// holds its journal for a fraction of a second.
constexpr std::chrono::seconds kSaveWait{5};

using TDeadline = std::chrono::steady_clock::time_point;

// One wait of a few seconds in all, however many locks are waited for under
// it: each waits only until its end, and none once a wait has run out.
struct TWaitBudget {
  TDeadline Until = std::chrono::steady_clock::now() + kSaveWait;
  bool Over = false;
};

// A file or folder locked (flock, op: LOCK_SH or LOCK_EX): at once, or
// where the caller waits, as soon as its holder lets it go within the
// caller's wait (budget; a wait of its own where none is given). 0 when
// locked, EWOULDBLOCK when another holds it, else why it cannot be locked.
int WaitLock(TRuntime& rt, int fd, int op, const std::string& path, TSaveWait wait, TWaitBudget* budget = nullptr) {
  TWaitBudget own;
  if (!budget) budget = &own;
  for (;;) {
    if (::flock(fd, op | LOCK_NB) == 0) return 0;
    if (errno != EWOULDBLOCK) return errno;
    if (wait == TSaveWait::No || budget->Over) return EWOULDBLOCK;
    // The windows stay drawn meanwhile, as while an external program runs.
    if (rt.pump) rt.pump->ProcessPaintMessages();
    if (std::chrono::steady_clock::now() >= budget->Until || !GoOn(rt, TSaveStep::Waiting, path)) {
      budget->Over = true;
      return EWOULDBLOCK;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// The folder held (op: LOCK_SH for a reader, LOCK_EX for a save), waiting
// as the caller does; false only where another holds it all the time. A
// folder that cannot be opened or locked is worked in without the hold
// (its Mode 0).
bool HoldFolder(TRuntime& rt, const std::string& dir, TFolderHold& hold, int op, TSaveWait wait,
                TWaitBudget* budget = nullptr) {
  if (hold.Fd < 0) hold.Fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (hold.Fd < 0) return true;
  // A lock changed from shared to alone may be lost on the way.
  hold.Mode = 0;
  const int got = WaitLock(rt, hold.Fd, op, dir, wait, budget);
  if (got == 0) hold.Mode = op;
  return got != EWOULDBLOCK;
}

// How a save met the folder.
enum class TSaveHold {
  Held,      // held alone (or, on a file system without locks, worked in without the hold)
  Busy,      // another save holds it, or readers all the while
  Unopened,  // this user may not open it (no right to read the folder): it cannot be held
};

// The folder held for a save: waited for while checks and views read it
// (a few seconds, as a reader waits for a save), never while another save
// holds it. A folder this user may not open cannot be held: a save there
// would write while checks and views read, and is not made; openError
// tells why.
TSaveHold HoldFolderForSave(TRuntime& rt, const std::string& dir, TFolderHold& hold, int& openError) {
  if (hold.Fd < 0) hold.Fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (hold.Fd < 0) {
    openError = errno;
    return TSaveHold::Unopened;
  }
  if (HoldFolder(rt, dir, hold, LOCK_EX, TSaveWait::No)) return TSaveHold::Held;
  // Held shared: readers only; a save holds it alone.
  TFolderHold probe;
  if (!HoldFolder(rt, dir, probe, LOCK_SH, TSaveWait::No)) return TSaveHold::Busy;
  probe.Release();
  return HoldFolder(rt, dir, hold, LOCK_EX, TSaveWait::Yes) ? TSaveHold::Held : TSaveHold::Busy;
}

// The save of the folder still running, for the user: the document of a
// journal its save holds (empty where no journal is held).
std::string RunningSaveDocument(const std::string& dir) {
  std::string document;
  for (const std::string& name : JournalsIn(dir)) {
    const int fd = ::open((dir + name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    std::string text;
    TJournal j;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK && ReadHeld(fd, text) && ReadJournal(text, j))
      document = " "_w + j.Document;
    ::close(fd);
    if (!document.empty()) break;
  }
  return document;
}

// The same for the user, from the document RunningSaveDocument found.
std::string RunningSaveTextOf(const std::string& document) {
  return "Сохранение исправлений документа"_w + document + " еще не закончено"_w;
}
std::string RunningSaveText(const std::string& dir) { return RunningSaveTextOf(RunningSaveDocument(dir)); }

// The journal a genuine save by the user given gives to the files given
// (the first its first): the first file's mode and group, less the write
// bits of the group's or the others' users where not all of them may write
// every file. A saver who may not give a file the group (not the
// administrator, not of the group: ownerInGroup) keeps his own, and his
// group then writes nothing.
TFileAccess GenuineJournalAccess(const std::vector<TFileRights>& files, unsigned owner, unsigned ownGroup,
                                 bool byAdministrator, bool ownerInGroup) {
  const struct stat& main = files.front().St;
  TFileAccess access;
  access.Mode = (main.st_mode & 0666) | 0600;
  access.Group = main.st_gid;
  access.Owner = owner;
  if (!byAdministrator && owner != 0 && !ownerInGroup) {
    access.Group = ownGroup;
    access.Mode &= ~static_cast<unsigned>(S_IWGRP);
  }
  struct stat journal{};
  journal.st_uid = owner;
  journal.st_gid = access.Group;
  for (const mode_t bit : {S_IWOTH, S_IWGRP}) {
    journal.st_mode = S_IFREG | access.Mode;
    for (std::size_t k = 0; k < files.size() && (access.Mode & bit) != 0; ++k)
      if (!WhyWritersMayNot(RightsOf(journal), files[k], "").empty())
        access.Mode &= ~static_cast<unsigned>(bit);
  }
  return access;
}

// The journals a genuine save by the journal's owner could have given the
// files (saved by him, or by the administrator and given to him; where his
// groups are not known, either way of his group).
std::vector<TFileAccess> GenuineJournalAccesses(const std::vector<TFileRights>& files, const struct stat& journal) {
  const auto owner = static_cast<unsigned>(journal.st_uid);
  const TMay inGroup = UserInGroup(owner, static_cast<unsigned>(files.front().St.st_gid));
  const auto ownGroup = static_cast<unsigned>(journal.st_gid);
  std::vector<TFileAccess> found = {GenuineJournalAccess(files, owner, ownGroup, true, true)};
  for (const bool ownerInGroup : {false, true})
    if (inGroup == TMay::Unknown || ownerInGroup == (inGroup == TMay::Yes))
      found.push_back(GenuineJournalAccess(files, owner, ownGroup, false, ownerInGroup));
  return found;
}

TFileRights AccessRights(const TFileAccess& access) {
  struct stat st{};
  st.st_mode = S_IFREG | access.Mode;
  st.st_uid = access.Owner;
  st.st_gid = access.Group;
  return RightsOf(st);
}

// Whether this user may use the file as wanted (R_OK, W_OK): the system's own answer.
bool IMay(const std::string& path, int want) { return ::faccessat(AT_FDCWD, path.c_str(), want, AT_EACCESS) == 0; }

// Whether a journal this user may not read (journal: its owner, group and
// mode) cannot be a genuine save of files this user may write: a genuine
// journal takes the mode and group of its first file, so that whoever may
// read and write that file may read it; here every document file of the
// folder this user may write would have given a journal this user may read.
// It is read by no one who may not read every file it names: where this
// user may not read a document file of the folder, it may be a save of that.
bool UnreadableJournalIsNoSaveOfMine(const TRuntime& rt, const std::string& dir, const struct stat& journal) {
  const unsigned me = static_cast<unsigned>(::geteuid());
  const std::vector<std::string> folderFiles = ListFiles(dir);
  for (const std::string& name : folderFiles) {
    struct stat file{};
    if (!IsDocumentFileName(rt, name, folderFiles) || ::stat((dir + name).c_str(), &file) != 0 ||
        !S_ISREG(file.st_mode))
      continue;
    if (!IMay(dir + name, R_OK)) return false;
    if (!IMay(dir + name, W_OK)) continue;
    for (const TFileAccess& genuine : GenuineJournalAccesses({RightsOfPath(dir + name)}, journal))
      if (UserMay(me, AccessRights(genuine), 4) != TMay::Yes) return false;
  }
  return true;
}

// Whether a journal this user may read but not write cannot be a genuine
// save of files this user may write: this user may write every file it
// names, and the journal a genuine save of them gives would be his to write.
bool ReadOnlyJournalIsNoSaveOfMine(const std::string& dir, const TJournal& j, const struct stat& journal) {
  const unsigned me = static_cast<unsigned>(::geteuid());
  std::vector<TFileRights> files;
  for (const TJournalFile& f : j.Files) {
    const std::string path = dir + f.Name;
    TFileRights file = RightsOfPath(path);
    if (!S_ISREG(file.St.st_mode) || !IMay(path, W_OK)) return false;
    files.push_back(std::move(file));
  }
  if (files.empty()) return false;
  for (const TFileAccess& genuine : GenuineJournalAccesses(files, journal))
    if (UserMay(me, AccessRights(genuine), 2) != TMay::Yes) return false;
  return true;
}

// Why no save of the journal's owner could have left it: a file it names
// (by name in the folder) he may not write, as the system answers for him;
// empty where he may write each, or where that cannot be known.
std::string OwnerMayNotWrite(const std::string& dir, const struct stat& journal,
                             const std::vector<std::string>& names) {
  const auto owner = static_cast<unsigned>(journal.st_uid);
  for (const std::string& name : names) {
    const TFileRights file = RightsOfPath(dir + name);
    if (!S_ISREG(file.St.st_mode) || UserMay(owner, file, 2) != TMay::No) continue;
    return "его владелец (пользователь "_w + UserName(owner) + ") не может записывать файл "_w + name;
  }
  return {};
}

// Why whether the journal's owner may write a file it names (by name in the
// folder) cannot be known: a user the user database does not know, whose
// groups would decide, or a file whose access list cannot be read. Empty
// where the system answers for each.
std::string OwnerRightUnknown(const std::string& dir, const struct stat& journal,
                              const std::vector<std::string>& names) {
  const auto owner = static_cast<unsigned>(journal.st_uid);
  for (const std::string& name : names) {
    const TFileRights file = RightsOfPath(dir + name);
    if (!S_ISREG(file.St.st_mode) || UserMay(owner, file, 2) != TMay::Unknown) continue;
    return WhyWritersMayNot(RightsOf(journal), file, name);
  }
  return {};
}

// Why a user or group who may write the journal (its owner, the users and
// groups its list names, its group, the others) surely may not write a file
// it names (by name in the folder), as the system answers now: a right
// taken off the files since the save was cut short, or never given. Empty
// where none surely may not.
std::string AWriterMayNotWrite(const TFileRights& journal, const std::string& dir,
                               const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const TFileRights file = RightsOfPath(dir + name);
    if (!S_ISREG(file.St.st_mode)) continue;
    std::string why = WhyAWriterMayNot(journal, file, name);
    if (!why.empty()) return why;
  }
  return {};
}

// The same where the files a journal names are not known (it cannot be
// read, or is an earlier version's that is not whole): No where its owner
// may write no file of the folder's documents; Unknown where the system
// answers for none of them that he may and for some cannot answer (a user
// the user database does not know, whose groups would decide, or a file
// whose access list cannot be read), as for a journal that names them;
// Yes (no text) where he may write one, or the folder has none.
struct TOwnerRight {
  TMay May = TMay::Yes;
  std::string Why;  // for the user
};
TOwnerRight OwnersRightToDocumentFiles(const TRuntime& rt, const std::string& dir, const struct stat& journal) {
  const auto owner = static_cast<unsigned>(journal.st_uid);
  const std::vector<std::string> folderFiles = ListFiles(dir);
  bool any = false;
  std::string unknown;
  for (const std::string& name : folderFiles) {
    if (!IsDocumentFileName(rt, name, folderFiles)) continue;
    const TFileRights file = RightsOfPath(dir + name);
    if (!S_ISREG(file.St.st_mode)) continue;
    const TMay may = UserMay(owner, file, 2);
    if (may == TMay::Yes) return {};
    if (may == TMay::Unknown && unknown.empty())
      unknown = file.AclKnown ? "такого пользователя нет в базе пользователей системы"_w
                              : "список доступа файла "_w + name + " прочитать не удалось"_w;
    any = true;
  }
  if (!any) return {};
  const std::string who = "его владелец (пользователь "_w + UserName(owner) + ")";
  if (!unknown.empty())
    return {TMay::Unknown, "может ли "_w + who + " записывать файлы документов этой папки, узнать нельзя: "_w + unknown};
  return {TMay::No, who + " не может записывать ни один файл документов этой папки"_w};
}

// Whether a journal names a file of the folder's documents that is there
// (by its name in the folder).
bool NamesADocumentFile(const TRuntime& rt, const std::string& dir, const std::vector<std::string>& names) {
  const std::vector<std::string> folderFiles = ListFiles(dir);
  return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
    struct stat entry{};
    return IsDocumentFileName(rt, name, folderFiles) && ::lstat((dir + name).c_str(), &entry) == 0;
  });
}

// Who may complete or undo the save of a journal this user may not: its
// owner, the users and groups its access list lets write it, the users of
// its group where they may write it, the administrator.
std::string WhoMaySettleText(const TFileRights& journal) {
  std::string who =
      "его владелец (пользователь "_w + UserName(static_cast<unsigned>(journal.St.st_uid)) + ")";
  unsigned mask = 7;
  for (const TAclEntry& e : journal.Acl)
    if (e.Tag == kAclMask) mask = e.Perm;
  for (const TAclEntry& e : journal.Acl)
    if (e.Tag == kAclUser && (e.Perm & mask & kMayWrite) != 0) who += ", пользователь "_w + UserName(e.Id);
  const bool groupWrites = journal.Acl.empty()
                               ? (journal.St.st_mode & S_IWGRP) != 0
                               : std::any_of(journal.Acl.begin(), journal.Acl.end(), [&](const TAclEntry& e) {
                                   return e.Tag == kAclGroupObj && (e.Perm & mask & kMayWrite) != 0;
                                 });
  if (groupWrites) who += ", пользователи группы "_w + GroupName(static_cast<unsigned>(journal.St.st_gid));
  for (const TAclEntry& e : journal.Acl)
    if (e.Tag == kAclGroup && (e.Perm & mask & kMayWrite) != 0)
      who += ", пользователи группы "_w + GroupName(e.Id);
  return "Завершить или отменить его может только "_w + who + " или администратор"_w;
}

// The side files the other journals of the folder name (those this user may read).
std::vector<std::string> SidesOfOtherJournals(const std::string& dir, const std::string& name,
                                              const std::vector<std::string>& journals) {
  std::vector<std::string> sides;
  for (const std::string& other : journals) {
    if (other == name) continue;
    std::string text;
    TJournal j;
    const int fd = ::open((dir + other).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    if (ReadHeld(fd, text) && ReadJournal(text, j))
      for (const TJournalFile& f : j.Files) {
        sides.push_back(f.NewName);
        sides.push_back(f.OldName);
      }
    ::close(fd);
  }
  return sides;
}

// A journal of the folder read (never through a link); false where it
// cannot be read or is not whole.
bool ReadJournalFile(const std::string& path, TJournal& j) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = ReadHeld(fd, text) && ReadJournal(text, j);
  ::close(fd);
  return read;
}

// Whether a journal of the folder is one marked settled: it acts no more.
bool SettledJournal(const std::string& path) {
  TJournal j;
  return ReadJournalFile(path, j) && j.Settled();
}

// The journals of the folder that may still act (all but those marked settled).
std::vector<std::string> ActiveJournalsIn(const std::string& dir) {
  std::vector<std::string> found = JournalsIn(dir);
  std::erase_if(found, [&](const std::string& name) { return SettledJournal(dir + name); });
  return found;
}

// The journals a save names as let past (its LetPast events), by name.
std::vector<std::string> LetPastBy(const TJournal& j) {
  std::vector<std::string> names;
  for (const TJournalEvent& e : j.Events)
    if (e.Kind == TJournalEvent::LetPast) names.push_back(e.Journal);
  return names;
}

// Why a save cut short that a completed save went past is not whole: a
// file it names held neither its old nor its new content where the
// completed save found it (a file that one wrote), or holds neither now (any
// other): a table cut in the middle of its write, or one written in part.
// The set's link file is not asked: a save that goes past a cut one gives
// it anew from the keys of the tables as it leaves them, or finds it so.
// Empty where every file is whole.
std::string NotWholeAfter(const TRuntime& rt, const TOpenJournal& completed, const TJournal& past) {
  const std::vector<std::string> folderFiles = ListFiles(completed.Folder);
  for (const TJournalFile& f : past.Files) {
    if (KindOfLinkFile(rt, f.Name, folderFiles)) continue;
    const std::string upper = AnsiUpperCase(f.Name);
    const auto written = std::find_if(completed.J.Files.begin(), completed.J.Files.end(),
                                      [&](const TJournalFile& w) { return AnsiUpperCase(w.Name) == upper; });
    long long size = -1;
    std::uint64_t hash = 0;
    if (written != completed.J.Files.end()) {
      size = written->OldSize;
      hash = written->OldHash;
    } else {
      const int fd =
          ::open((completed.Folder + f.Name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      struct stat st{};
      std::string bytes;
      if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadHeld(fd, bytes)) {
        size = static_cast<long long>(bytes.size());
        hash = ContentHash(bytes);
      }
      if (fd >= 0) ::close(fd);
    }
    if ((size == f.OldSize && hash == f.OldHash) || (size == f.NewSize && hash == f.NewHash)) continue;
    return f.Name;
  }
  return {};
}

// The saves cut short that a completed save was let past, settled with it:
// the tables now hold its writes, which are the document's state, so that
// none of them ever completes or undoes anything under it, nor keeps the
// folder from saves once its saver's right comes back. Each is removed with
// its own side files where this user may remove it, else marked settled.
// Only where every writer of the completed save's journal may write every
// file the other names: the mark is one a writer of all its tables made;
// and only where each of those files is whole (NotWholeAfter): a cut save
// that left a table written in part stays, and every check and view goes on
// telling of it.
void SettleSavesLetPast(TRuntime& rt, TOpenJournal& completed, const TWriteStep& step) {
  const TFileRights ours = RightsOf(completed.Fd);
  for (const std::string& name : LetPastBy(completed.J)) {
    TOpenJournal past;
    past.Folder = completed.Folder;
    past.Name = name;
    const std::string path = past.Folder + name;
    past.Fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // One this user may not change is settled only where he may remove it:
    // its hidden files go only with it.
    const bool mayMark = past.Fd >= 0;
    if (past.Fd < 0) past.Fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (past.Fd < 0) continue;
    struct stat st{};
    std::string text;
    const bool settles = ::fstat(past.Fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink > 0 &&
                         ::flock(past.Fd, LOCK_EX | LOCK_NB) == 0 && ReadHeld(past.Fd, text) &&
                         ReadJournal(text, past.J) && !past.J.Settled() &&
                         std::all_of(past.J.Files.begin(), past.J.Files.end(), [&](const TJournalFile& f) {
                           return WhyWritersMayNot(ours, RightsOfPath(past.Folder + f.Name), f.Name).empty();
                         });
    if (!settles) {
      CloseFd(past.Fd);
      continue;
    }
    if (const std::string part = NotWholeAfter(rt, completed, past.J); !part.empty()) {
      CloseFd(past.Fd);
      rt.WriteLog(
          "Файл "_w + path + " - журнал прерванного сохранения исправлений документа "_w + past.J.Document +
          ", которое нельзя было ни завершить, ни отменить, - оставлен: файл "_w + part +
          " не содержит ни прежнего, ни нового содержимого из этого сохранения, и документ, возможно, сохранен не полностью"_w);
      continue;
    }
    const auto removedFirst = [&] {
      if (step) step(path);
      return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    };
    if (!mayMark && !removedFirst()) {
      CloseFd(past.Fd);
      continue;
    }
    past.OthersSides = SidesOfOtherJournals(past.Folder, name, JournalsIn(past.Folder));
    const bool removed = RemoveJournal(past, step);
    if (!removed && !past.J.Settled()) continue;
    rt.WriteLog("Файл "_w + path + " - журнал прерванного сохранения исправлений документа "_w + past.J.Document +
                ", которое нельзя было ни завершить, ни отменить, - "_w +
                (removed ? "удален"_w : "отмечен как журнал законченного сохранения"_w) +
                ": документ сохранен после прерывания, и его файлы содержат это сохранение"_w);
  }
}

// Where the link file of a table set a journal names (its link file or a
// table of it) leads a declaration of the folder to records other than
// those of its key: which, for the user (empty where none does, or no
// reader takes the link file). A save cut short between a table whose
// records moved and the link file leaves it so.
std::string ReadAmissText(TRuntime& rt, const std::string& dir, const TJournal& j,
                          const std::vector<std::string>& folderFiles) {
  std::vector<const TDocInfo*> kinds;
  for (const TJournalFile& f : j.Files) {
    const std::string upper = AnsiUpperCase(f.Name);
    const TDocInfo* kind = KindOfLinkFile(rt, f.Name, folderFiles);
    for (const TDocInfo& k : rt.DocsList.Kinds)
      if (!kind && k.Files.size() > 1 && IsDocumentFileName(rt, f.Name, folderFiles) &&
          std::any_of(k.Files.begin(), k.Files.end(),
                      [&](const std::string& file) { return AnsiUpperCase(file) == upper; }))
        kind = &k;
    if (kind && std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  }
  std::string text;
  for (const TDocInfo* kind : kinds) {
    std::vector<std::string> paths;
    for (const std::string& file : kind->Files) {
      const std::string found = FindNameInFolder(dir, file);
      if (found.empty()) break;
      paths.push_back(dir + found);
    }
    const std::string link = FindNameInFolder(dir, ChangeFileExt(kind->Files[0], ".idx"));
    if (paths.size() != kind->Files.size() || link.empty()) continue;
    const std::string keyFields =
        Trim(kind->KeyF).empty() ? std::string(kDefaultKeyFields) : Trim(kind->KeyF);
    const std::vector<std::string> amiss = DeclarationsReadAmiss(rt, paths, dir + link, keyFields);
    if (amiss.empty()) continue;
    std::string keys;
    for (const std::string& key : amiss) keys += (keys.empty() ? "" : ", ") + key;
    text += std::string(text.empty() ? "" : " ") + "Файл связей таблиц "_w + link +
            " не соответствует таблицам: через него "_w +
            (amiss.size() == 1 ? "документ "_w + keys + " этой папки читается"_w
                               : "документы "_w + keys + " этой папки читаются"_w) +
            " не так, как по ключу (без своих записей или с чужими)."_w;
  }
  return text;
}

// What became of one journal of the folder.
struct TFinished {
  std::string Text;      // for the user
  bool Open = false;     // the journal stays
  bool Running = false;  // its save still runs
  // A journal that stops nothing, which no one can complete or undo: told
  // to every check and view that reads the folder (a save notes it in its
  // run log), so that a document it left saved in part is never read in
  // silence.
  std::string Notice;
  // Such journals that name the files they stand for: a save goes past
  // one only where its document was read as that save left it.
  struct THalfSaved {
    std::string Name;                // the journal, by its name in the folder
    std::string Document;            // the document's key, as it names it
    std::vector<std::string> Files;  // the files it names
    std::string Notice;              // what the check or view was told of it
  };
  std::vector<THalfSaved> HalfSaved;
};

// The names of the files of a journal, for the user.
std::string FileNames(const TJournal& j) {
  std::string out;
  for (const TJournalFile& f : j.Files) out += (out.empty() ? "" : ", ") + f.Name;
  return out;
}

// One interrupted save's journal, settled. folderHeld: how this process
// holds the folder (TFolderHold::Mode); budget: the caller's wait for
// running saves.
TFinished FinishJournal(TRuntime& rt, const std::string& dir, const std::string& name, TSaveWait wait,
                        TWaitBudget* budget, int folderHeld) {
  TFinished done;
  const std::string path = dir + name;
  // Each text first says what became of the document and what to do, then
  // the details.
  const std::string unavailable =
      "Сохранение исправлений в этой папке было прервано, и этот пользователь не может его ни завершить, ни отменить; сохранять исправления в ней нельзя, пока это не сделает тот, кому это разрешено. Подробности: файл "_w +
      path + " недоступен: прерванное сохранение исправлений нельзя ни завершить, ни отменить"_w;
  const std::string stopsNothing = "он оставлен без изменений и сохранениям не мешает"_w;
  // A file that stops nothing: only to be removed.
  const auto harmless = [&](const struct stat& file) {
    return "Ничего не изменено, и сохранять исправления это не мешает; файл "_w + path + " можно удалить"_w +
           WhoMayRemoveText(dir, file) + ". Подробности: "_w;
  };
  // A journal this user may only read is still read: it may have nothing to settle.
  bool readOnly = false;
  int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    readOnly = fd >= 0;
  }
  if (fd < 0) {
    if (errno == ENOENT) return done;
    struct stat named{};
    const bool denied = errno == EACCES && ::lstat(path.c_str(), &named) == 0 && S_ISREG(named.st_mode);
    if (denied) {
      // No save of its owner could have left it, or it cannot be a save of
      // files this user may write: it stops nothing, and is told.
      const TOwnerRight right = OwnersRightToDocumentFiles(rt, dir, named);
      if (right.May == TMay::No) {
        done.Notice = harmless(named) +
                      "он назван как журнал сохранения исправлений, но прочитать его нельзя, а "_w + right.Why +
                      "."_w;
        return done;
      }
      if (UnreadableJournalIsNoSaveOfMine(rt, dir, named)) {
        done.Notice =
            harmless(named) +
            "он назван как журнал сохранения исправлений, но прочитать его нельзя (его владелец - пользователь "_w +
            UserName(static_cast<unsigned>(named.st_uid)) +
            "), а журнал сохранения файлов, которые может записывать этот пользователь, был бы ему доступен."_w;
        return done;
      }
      if (right.May == TMay::Unknown) {
        // It may be a save of its owner, which only he may settle: told, as
        // a journal of his that can be read is.
        done.Notice =
            "Ничего не изменено, и сохранять исправления это не мешает, но документ, возможно, сохранен не полностью: проверьте файлы документа в программе декларирования и удалите файл "_w +
            path + WhoMayRemoveText(dir, named) +
            ". Подробности: он назван как журнал сохранения исправлений, но прочитать его нельзя, а "_w + right.Why +
            ". Прерванное сохранение исправлений, если это оно, может завершить или отменить только его владелец."_w;
        return done;
      }
    }
    done.Open = true;
    done.Text = unavailable + (denied ? WhoMayRemoveText(dir, named) : std::string()) + ".";
    return done;
  }
  TOpenJournal oj;
  oj.Folder = dir;
  oj.Name = name;
  oj.Fd = fd;
  struct stat st{};
  std::string text;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    CloseFd(oj.Fd);
    return done;
  }
  // A save still running holds its journal, and the folder alone: where this
  // process holds the folder, no save of ours runs, and whoever else holds
  // the journal is no save. Held alone, the folder keeps out everyone who
  // may act on the journal: it is settled without its lock. Held with
  // other readers, one of them may be settling it: it is left to him.
  if (folderHeld == LOCK_EX || folderHeld == LOCK_SH) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && folderHeld == LOCK_SH) {
      CloseFd(oj.Fd);
      return done;
    }
  } else if (WaitLock(rt, fd, LOCK_EX, path, wait, budget) != 0) {
    done.Open = true;
    done.Running = true;
    std::string document;
    // Whatever the journal holds, it names the document only where it is whole.
    TJournal running;
    if (ReadHeld(fd, text) && ReadJournal(text, running)) document = " "_w + running.Document;
    CloseFd(oj.Fd);
    done.Text = "Сохранение исправлений документа"_w + document + " еще не закончено"_w;
    return done;
  }
  // A save waited for ended and removed its journal.
  if (::fstat(fd, &st) != 0 || st.st_nlink == 0) {
    CloseFd(oj.Fd);
    return done;
  }
  if (ReadHeld(fd, text) && IsEarlierJournal(text)) {
    CloseFd(oj.Fd);
    const std::string left = "Файл "_w + path + " оставлен прерванным сохранением исправлений прежней версии Фериан"_w;
    const std::string look = "проверьте файлы документа в программе декларирования и удалите файл "_w + path +
                             WhoMayRemoveText(dir, st);
    // Whatever its shape, a journal no save of its owner could have left stops nothing.
    std::vector<std::string> names;
    const bool whole = EarlierJournalFiles(text, names);
    if (whole && !NamesADocumentFile(rt, dir, names)) {
      // Nothing of the folder's documents to settle: it stops no save.
      rt.WriteLog(left + ", но не называет ни одного файла документа этой папки: "_w + stopsNothing);
      return done;
    }
    // Its owner may not write a file it names, or whether he may cannot be
    // known (only he could settle it, and no version settles it now).
    std::string why = whole ? OwnerMayNotWrite(dir, st, names) : OwnersRightToDocumentFiles(rt, dir, st).Why;
    if (why.empty() && whole) why = OwnerRightUnknown(dir, st, names);
    if (!why.empty()) {
      done.Notice =
          "Ничего не изменено, и сохранять исправления это не мешает, но документ, возможно, сохранен не полностью: "_w +
          look +
          ". Подробности: файл оставлен прерванным сохранением исправлений прежней версии Фериан, но "_w +
          why + "."_w;
      return done;
    }
    done.Open = true;
    done.Text = "Документ, возможно, сохранен не полностью, и сохранять исправления в этой папке нельзя: "_w +
                look +
                ". Подробности: файл оставлен прерванным сохранением исправлений прежней версии Фериан."_w;
    return done;
  }
  if (!ReadJournal(text, oj.J)) {
    // Stopped while the journal was written, before any file was touched,
    // or not one of ours: it goes, and nothing it names is touched.
    ::unlink(path.c_str());
    SyncFolder(dir);
    CloseFd(oj.Fd);
    return done;
  }
  oj.OthersSides = SidesOfOtherJournals(dir, name, JournalsIn(dir));
  oj.SettleLetPast = [&rt](TOpenJournal& completed) { SettleSavesLetPast(rt, completed, StepsOf(rt)); };
  if (oj.J.Settled()) {
    // Settled by a user who could not remove it: it acts no more and stops
    // nothing; it goes where this user may remove it.
    if (!RemoveJournal(oj, StepsOf(rt)))
      rt.WriteLog("Файл "_w + path +
                  " - журнал сохранения исправлений, которое уже завершено или отменено; удалить его нельзя, и сохранениям он не мешает"_w +
                  WhoMayRemoveText(dir, st));
    return done;
  }
  const std::string document = "Сохранение исправлений документа "_w + oj.J.Document + " было прервано"_w;
  std::vector<THeldFile> held(oj.J.Files.size());
  auto release = [&] {
    for (THeldFile& h : held) CloseFd(h.Fd);
    CloseFd(oj.Fd);
  };
  const std::vector<std::string> folderFiles = ListFiles(dir);
  // The files as they are, for the user who decides: those not held read by
  // their names, only plain files of the documents.
  auto seenNow = [&] {
    std::vector<THeldFile> seen(held.size());
    for (std::size_t k = 0; k < held.size(); ++k) {
      if (held[k].Read) {
        seen[k].Bytes = held[k].Bytes;
        seen[k].Read = true;
        continue;
      }
      if (!IsDocumentFileName(rt, oj.J.Files[k].Name, folderFiles)) continue;
      const int file = ::open((dir + oj.J.Files[k].Name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
      struct stat fs{};
      if (file >= 0 && ::fstat(file, &fs) == 0 && S_ISREG(fs.st_mode))
        seen[k].Read = ReadHeld(file, seen[k].Bytes);
      if (file >= 0) ::close(file);
    }
    return seen;
  };
  // What they hold.
  // A table cut in the middle of its write (its header counts other records
  // than the file holds) is named as broken, whatever else is known of it;
  // and where the set's link file leads a declaration of the folder to
  // records other than those of its key, the text says which.
  auto versionsNow = [&] {
    const std::vector<THeldFile> seen = seenNow();
    std::vector<TFileSeen> also(seen.size());
    for (std::size_t k = 0; k < seen.size(); ++k) {
      also[k].Read = seen[k].Read;
      std::size_t counted = 0, heldRecords = 0;
      if (seen[k].Read && !KindOfLinkFile(rt, oj.J.Files[k].Name, folderFiles) &&
          CountsOtherRecords(seen[k].Bytes, counted, heldRecords))
        also[k].CutShort =
            "в заголовке записей "_w + std::to_string(counted) + ", в файле "_w + std::to_string(heldRecords);
    }
    const std::string versions = JournalVersionsText(oj.J, JournalFileStates(oj, seen), also);
    const std::string amiss = ReadAmissText(rt, dir, oj.J, folderFiles);
    return versions.empty() || amiss.empty() ? versions + amiss : versions + " " + amiss;
  };
  // A journal acts only on the document's own files, each the file the save
  // wrote, and only where everyone who could have written the journal could
  // write each of them; one that asks for anything else is not a save of
  // this folder: it stays and is named, with what the files hold, and
  // nothing it names is touched.
  auto notOurs = [&](const std::string& why) {
    const std::string versions = versionsNow();
    release();
    done.Open = true;
    done.Text =
        "Ничего не изменено, но сохранять исправления в этой папке нельзя: проверьте файлы документа в программе декларирования и удалите файл "_w +
        path + WhoMayRemoveText(dir, st) +
        ". Подробности: он не принят как журнал сохранения исправлений: "_w + why + "." +
        (versions.empty() ? "" : " " + versions);
    return done;
  };
  // A journal that names no file of the folder's documents has nothing to
  // settle: it stays, the log says what it is, and it stops no save.
  std::vector<std::string> named;
  for (const TJournalFile& f : oj.J.Files) named.push_back(f.Name);
  if (!NamesADocumentFile(rt, dir, named)) {
    release();
    rt.WriteLog("Файл "_w + path +
                " назван как журнал сохранения исправлений, но не называет ни одного файла документа этой папки: "_w +
                stopsNothing);
    return done;
  }
  // A save no one may settle as it is: it stops no save, and every check
  // and view is told what it names, what the files hold and what to do.
  auto unsettled = [&](const std::string& details) {
    const std::string versions = versionsNow();
    release();
    done.Notice =
        "Ничего не изменено, и сохранять исправления это не мешает, но документ "_w + oj.J.Document +
        ", возможно, сохранен не полностью: проверьте его файлы в программе декларирования и удалите файл "_w +
        path + WhoMayRemoveText(dir, st) + ". Подробности: "_w + details +
        (versions.empty() ? "" : " " + versions);
    done.HalfSaved.push_back({name, oj.J.Document, named, done.Notice});
    return done;
  };
  // A save's journal is its saver's (or the administrator's), who could
  // write every file it names, as the system answers for him now: one whose
  // owner may not write such a file is no save he could have left, whatever
  // else it names. It stops nothing, for every user; but it may be a save
  // of one who has since lost the right to write, which no one may then
  // complete or undo: every check and view is told what it names and what
  // the files hold. So is one whose owner's right cannot be known, which
  // only he may then settle.
  // Any other writer it has (the users and groups its list names, as only
  // its owner may give it entries, its group, the others: all of them
  // writers of every file it names when the save gave it them) who has since
  // lost the right to write such a file is no stranger either: the same.
  std::string refusedWriter = OwnerMayNotWrite(dir, st, named);
  bool ownerUnknown = false;
  if (refusedWriter.empty()) {
    refusedWriter = OwnerRightUnknown(dir, st, named);
    ownerUnknown = !refusedWriter.empty();
  }
  if (refusedWriter.empty()) refusedWriter = AWriterMayNotWrite(RightsOf(oj.Fd), dir, named);
  if (!refusedWriter.empty())
    return unsettled("он не принят как журнал сохранения исправлений: "_w + refusedWriter +
                     ". Он называет прерванное сохранение исправлений этого документа (файлы "_w +
                     FileNames(oj.J) +
                     (ownerUnknown ? "), которое может завершить или отменить только его владелец."_w
                                   : "), которое нельзя ни завершить, ни отменить."_w));
  // The same where side files it needs are refused for such a writer and
  // those left can neither complete nor undo it: told to every user, also
  // to one who may not settle it or write its files.
  const auto sidesRefused = [&](const std::string& refused) {
    return unsettled("сохранение исправлений этого документа (файлы "_w + FileNames(oj.J) +
                     ") было прервано, и его нельзя ни завершить, ни отменить: "_w + refused + ".");
  };
  for (const TJournalFile& f : oj.J.Files)
    if (!IsDocumentFileName(rt, f.Name, folderFiles))
      return notOurs("файл "_w + f.Name + " не является файлом документа"_w);
  if (!RefusedSideFiles(oj).empty())
    if (const std::string refused = SaveRefusedBySideFiles(oj, seenNow()); !refused.empty())
      return sidesRefused(refused);
  if (readOnly) {
    if (ReadOnlyJournalIsNoSaveOfMine(dir, oj.J, st)) {
      // A genuine save of these files would have left a journal this user may write.
      release();
      done.Notice =
          harmless(st) +
          "он назван как журнал сохранения исправлений, но изменять его нельзя (его владелец - пользователь "_w +
          UserName(static_cast<unsigned>(st.st_uid)) +
          "), а журнал сохранения файлов, которые он называет, этот пользователь мог бы изменять."_w;
      return done;
    }
    // A save this user may not settle: named, with its files, what they
    // hold and who may settle it.
    const std::string versions = versionsNow();
    const std::string whoMaySettle = WhoMaySettleText(RightsOf(oj.Fd));
    release();
    done.Open = true;
    done.Text = document + ", и этот пользователь не может его ни завершить, ни отменить. "_w + whoMaySettle +
                "; до тех пор сохранять исправления в этой папке нельзя. Подробности: файл "_w + path +
                " изменять нельзя; сохранение записывало файлы "_w + FileNames(oj.J) + "." +
                (versions.empty() ? "" : " " + versions);
    return done;
  }
  // A copy of the folder holds other files than those the save wrote: they
  // are found by their names alone, and never through a link.
  struct stat folder{};
  const bool sameFolder = !oj.J.FolderKnown ||
                          (::stat(dir.c_str(), &folder) == 0 &&
                           static_cast<unsigned long long>(folder.st_dev) == oj.J.FolderDevice &&
                           static_cast<unsigned long long>(folder.st_ino) == oj.J.FolderInode);
  for (std::size_t k = 0; k < held.size(); ++k) {
    TJournalFile file = oj.J.Files[k];
    if (!sameFolder) file.Identified = false;
    const THold hold = HoldSavedFile(dir + file.Name, file, held[k]);
    if (hold == THold::Foreign)
      return notOurs("файл "_w + oj.J.Files[k].Name +
                     " не тот, который записывало сохранение (другой файл, ссылка на другой файл или не обычный файл)"_w);
    if (hold == THold::Busy) {
      release();
      done.Open = true;
      done.Text = document + ". Файл "_w + oj.J.Files[k].Name +
                  " занят другой программой; сохранение будет завершено или отменено при следующей проверке"_w;
      return done;
    }
    if (hold == THold::NoWrite) {
      // Named, with its files, what they hold and who may settle it.
      const std::string versions = versionsNow();
      const std::string whoMaySettle = WhoMaySettleText(RightsOf(oj.Fd));
      release();
      done.Open = true;
      done.Text =
          document + ": файл "_w + oj.J.Files[k].Name +
          " защищен от записи, и сохранение будет завершено или отменено при следующей проверке, когда его можно будет записать; до тех пор сохранять исправления в этой папке нельзя. "_w +
          whoMaySettle + ". Подробности: сохранение записывало файлы "_w + FileNames(oj.J) + "." +
          (versions.empty() ? "" : " " + versions);
      return done;
    }
  }
  // Everyone who could have written the journal may write each file it
  // names, as the system answers: an answer that cannot be known (a user
  // the user database does not know, an access list that cannot be read)
  // is no yes, and the journal is then not acted on.
  const TFileRights journalRights = RightsOf(oj.Fd);
  for (std::size_t k = 0; k < held.size(); ++k) {
    if (held[k].Fd < 0) continue;
    const std::string why = WhyWritersMayNot(journalRights, RightsOf(held[k].Fd), oj.J.Files[k].Name);
    if (!why.empty()) return notOurs(why);
  }
  const TSettled settled = SettleJournal(oj, held, StepsOf(rt));
  if (settled.Outcome == TSettled::Kept && !settled.Refused.empty()) return sidesRefused(settled.Refused);
  done.Open = settled.Outcome == TSettled::Kept;
  release();
  done.Text = settled.Text;
  if (done.Open)
    if (const std::string amiss = ReadAmissText(rt, dir, oj.J, folderFiles); !amiss.empty())
      done.Text += " " + amiss;
  // A journal kept for the user to remove says who may where this user may not.
  if (settled.AskedToRemove && ::lstat(path.c_str(), &st) == 0 && settled.RemoveAt <= done.Text.size())
    done.Text.insert(settled.RemoveAt, WhoMayRemoveText(dir, st));
  // Settled, and left where this user may not remove it: marked so, it acts no more.
  if (settled.Stays && ::lstat(path.c_str(), &st) == 0)
    done.Text += ". Файл "_w + path +
                 " удалить не удалось: он отмечен как журнал законченного сохранения и сохранениям больше не мешает"_w +
                 WhoMayRemoveText(dir, st);
  return done;
}

// Every journal of the folder settled, each one's text on a line of its own.
// folderHeld: how this process holds the folder (TFolderHold::Mode); every
// wait for a running save within the budget given (a wait of its own where
// none).
TFinished FinishSaves(TRuntime& rt, std::string_view folder, TSaveWait wait, int folderHeld,
                      TWaitBudget* budget = nullptr) {
  const std::string dir = IncludeTrailingPathDelimiter(folder.empty() ? std::string_view("./") : folder);
  TWaitBudget own;
  if (!budget) budget = &own;
  TFinished all;
  // A save let past others goes first: completed, it settles them with it,
  // and none of them is read before as a save whose files another program
  // changed.
  std::vector<std::string> journals = JournalsIn(dir);
  std::stable_partition(journals.begin(), journals.end(), [&](const std::string& name) {
    TJournal j;
    return ReadJournalFile(dir + name, j) && !LetPastBy(j).empty();
  });
  for (const std::string& journal : journals) {
    const TFinished one = FinishJournal(rt, dir, journal, wait, budget, folderHeld);
    all.Open = all.Open || one.Open;
    all.Running = all.Running || one.Running;
    if (!one.Text.empty()) all.Text += (all.Text.empty() ? "" : "\r\n") + one.Text;
    if (!one.Notice.empty()) all.Notice += (all.Notice.empty() ? "" : "\r\n") + one.Notice;
    all.HalfSaved.insert(all.HalfSaved.end(), one.HalfSaved.begin(), one.HalfSaved.end());
  }
  return all;
}

// What a check or a view tells of the journals: what was settled or stays,
// then the journals that stop nothing and no one may settle.
std::string ToldText(const TFinished& finished) {
  if (finished.Notice.empty()) return finished.Text;
  return finished.Text.empty() ? finished.Notice : finished.Text + "\r\n" + finished.Notice;
}

// A file's mode with its owning group's own bits where its access list
// shows the list's mask in their place: a copy of the file's content is
// then read by no one the list keeps from reading the file.
unsigned OwnModeOf(const TFileRights& file) {
  unsigned mode = static_cast<unsigned>(file.St.st_mode) & 07777;
  unsigned mask = 7;
  for (const TAclEntry& e : file.Acl)
    if (e.Tag == kAclMask) mask = e.Perm;
  for (const TAclEntry& e : file.Acl)
    if (e.Tag == kAclGroupObj) mode = (mode & ~070u) | ((e.Perm & mask) << 3);
  return mode;
}

// Whose and how open the journal of a save is, so that a recovery accepts
// it for the users who may write the files (whoever could write the journal
// could write them all): the main table's mode and group, without the
// group's or the others' write where not all of them may write every file;
// its owner this user, or where this user may give it (the administrator)
// the main table's owner where that user may write every file, else the
// administrator.
TFileAccess JournalAccess(const std::vector<TTablePlan*>& files) {
  std::vector<TFileRights> rights;
  for (const TTablePlan* file : files) rights.push_back(RightsOf(file->Held.Fd));
  const struct stat& main = rights.front().St;
  unsigned owner = static_cast<unsigned>(::geteuid());
  if (owner == 0)
    owner = std::all_of(rights.begin(), rights.end(),
                        [&](const TFileRights& f) { return UserMay(main.st_uid, f, 2) == TMay::Yes; })
                ? main.st_uid
                : 0;
  const bool inGroup = UserInGroup(owner, static_cast<unsigned>(main.st_gid)) == TMay::Yes;
  TFileAccess access =
      GenuineJournalAccess(rights, owner, static_cast<unsigned>(::getegid()), ::geteuid() == 0, inGroup);
  // This user's own journal keeps its owner; the administrator gives it away.
  if (::geteuid() != 0) access.Owner = static_cast<unsigned>(-1);
  // Every other writer of all the files may settle it too.
  access.Writers = WritersOfAll(rights);
  access.Stands = std::move(rights);
  return access;
}

// The records each checked document of the run was drawn with.
struct TWriteBackState {
  struct TEntry {
    const TDBFBase* Tables = nullptr;
    std::vector<TDrawnTable> Drawn;
    std::vector<std::vector<TDBFFile::TRecordName>> Checked;
    bool CheckedTaken = false;
    bool Converted = false;
  };
  std::unordered_map<const TCheckDoc*, TEntry> Docs;
};

}  // namespace

namespace {

TWriteBackState::TEntry& WriteBackEntry(TRuntime& rt, const TCheckDoc& doc) {
  TWriteBackState::TEntry& entry = rt.State<TWriteBackState>().Docs[&doc];
  // Another table set under the same context is another document.
  if (entry.Tables != doc.Tables.get()) {
    entry.Tables = doc.Tables.get();
    entry.Drawn.clear();
    entry.Checked.clear();
    entry.CheckedTaken = false;
    entry.Converted = false;
  }
  return entry;
}

}  // namespace

std::vector<TDrawnTable>& DrawnRecordsOf(TRuntime& rt, const TCheckDoc& doc) { return WriteBackEntry(rt, doc).Drawn; }

void NoteCheckedRecords(TRuntime& rt, const TCheckDoc& doc) {
  TWriteBackState::TEntry& entry = WriteBackEntry(rt, doc);
  if (entry.CheckedTaken || !doc.Tables) return;
  entry.CheckedTaken = true;
  for (const auto& table : doc.Tables->Tables()) {
    std::vector<TDBFFile::TRecordName>& names = entry.Checked.emplace_back();
    names.reserve(static_cast<std::size_t>(table->RecordCount()));
    for (int r = 1; r <= table->RecordCount(); ++r) names.push_back(table->RecordName(r));
  }
}

const std::vector<std::vector<TDBFFile::TRecordName>>& CheckedRecordsOf(TRuntime& rt, const TCheckDoc& doc) {
  return WriteBackEntry(rt, doc).Checked;
}

void NoteConvertedTables(TRuntime& rt, const TCheckDoc& doc) { WriteBackEntry(rt, doc).Converted = true; }

bool ConvertedTables(TRuntime& rt, const TCheckDoc& doc) { return WriteBackEntry(rt, doc).Converted; }

bool DocumentCorrected(const TDBFBase& document, const std::vector<TDrawnTable>& drawn) {
  if (drawn.empty()) return false;
  const auto& tables = document.Tables();
  for (std::size_t t = 0; t < tables.size(); ++t) {
    if (t >= drawn.size()) return tables[t]->RecordCount() > 0;
    if (!SameRecords(RecordsNow(*tables[t]), drawn[t])) return true;
  }
  return false;
}

void SetSaveStepHook(TRuntime& rt, TSaveStepHook hook) { rt.State<TSaveHookState>().Hook = std::move(hook); }

std::string FinishInterruptedSaves(TRuntime& rt, std::string_view folder, bool& open, TSaveWait wait) {
  const TFinished finished = FinishSaves(rt, folder, wait, 0);
  open = finished.Open;
  return ToldText(finished);
}

void TFolderHold::Release() {
  Mode = 0;
  if (Fd < 0) return;
  // Unlocked first: a child process may share the open folder.
  ::flock(Fd, LOCK_UN);
  CloseFd(Fd);
}

bool SettleInterruptedSaves(TRuntime& rt, std::string_view folder, std::string* running, TFolderHold* reading,
                            std::string* unsettled) {
  if (unsettled) unsettled->clear();
  if (folder.empty()) return true;
  const std::string dir = IncludeTrailingPathDelimiter(folder);
  TFolderHold own;
  TFolderHold& hold = reading ? *reading : own;
  hold.Release();
  auto busy = [&](std::string text) {
    hold.Release();
    if (running) *running = std::move(text);
    return false;
  };
  // Read shared with other readers where no journal may act; settled alone
  // (no reader reads a folder being settled); then shared again, where no
  // save left a journal in between (the lock is let go while it changes).
  std::optional<std::vector<std::string>> left;
  // One wait of a few seconds in all, however often the folder changes hands
  // and however many journals there are.
  TWaitBudget budget;
  for (int round = 0; round < 8; ++round) {
    if (!HoldFolder(rt, dir, hold, LOCK_SH, TSaveWait::Yes, &budget)) return busy(RunningSaveText(dir));
    const std::vector<std::string> journals = ActiveJournalsIn(dir);
    if (journals.empty() || (left && journals == *left)) {
      // Journals marked settled go where this user may remove them.
      if (!left && !JournalsIn(dir).empty()) FinishSaves(rt, folder, TSaveWait::No, hold.Mode);
      RemoveLeftSaveFiles(folder);
      GoOn(rt, TSaveStep::Reading, dir);
      return true;
    }
    if (!HoldFolder(rt, dir, hold, LOCK_EX, TSaveWait::Yes, &budget)) return busy(RunningSaveText(dir));
    // Held alone, nothing is waited for: no save of ours runs.
    const TFinished finished = FinishSaves(rt, folder, TSaveWait::Yes, hold.Mode, &budget);
    if (finished.Running) return busy(finished.Text);
    left = ActiveJournalsIn(dir);
    const std::string told = ToldText(finished);
    if (unsettled && !told.empty() && (finished.Open || !finished.Notice.empty()))
      *unsettled += (unsettled->empty() ? "" : "\r\n") + told;
    if (!told.empty()) {
      // Told with the folder let go: the user may take his time.
      if (hold.Fd >= 0) ::flock(hold.Fd, LOCK_UN);
      hold.Mode = 0;
      ShowMessageBox(rt, told, TMsgKind::Warning);
      budget = TWaitBudget();
    }
  }
  return busy(RunningSaveText(dir));
}

bool WriteBackDocument(TRuntime& rt, const TDBFBase& document, std::vector<TDrawnTable>& drawn,
                       std::string_view keyFields, std::string& message) {
  message.clear();
  const std::string key = Trim(keyFields).empty() ? std::string(kDefaultKeyFields) : Trim(keyFields);
  const auto& tables = document.Tables();
  if (tables.empty()) return true;
  // The folder held by this save alone, no check or view reading it; a
  // save of this folder that was interrupted goes first: completed or
  // undone, the user told which document; one that must stay keeps this
  // save from writing.
  const std::string folder = FolderOf(tables[0]->FileName());
  TFolderHold writing;
  bool noted = false;
  // The saves cut short that no one may settle, which this save goes past.
  std::vector<TFinished::THalfSaved> halfSaved;
  auto holdAndSettle = [&] {
    const std::string busy = "Папка "_w + folder + " занята: ее документы сейчас проверяют, просматривают или сохраняют"_w;
    // What was settled is told with the folder let go (the user may take his
    // time), then the folder is taken again and settled afresh.
    for (int round = 0; round < 8; ++round) {
      int openError = 0;
      const TSaveHold held = HoldFolderForSave(rt, folder, writing, openError);
      if (held == TSaveHold::Unopened) {
        // Without the folder's hold a check or a view would read the
        // document while it is written, half saved.
        message = "Папку "_w + folder + " нельзя открыть для чтения"_w +
                  (openError == EACCES ? " (у этого пользователя нет права чтения папки)"_w : std::string()) +
                  ": без этого сохранение не может уберечь ее документы от проверки и просмотра, пока они записываются. Сохраните исправления от имени пользователя, которому разрешено чтение этой папки"_w +
                  NothingText();
        return false;
      }
      if (held == TSaveHold::Busy) {
        // Another save, or checks and views that read the folder all the while.
        const std::string runningDocument = RunningSaveDocument(folder);
        message = (runningDocument.empty() ? busy : RunningSaveTextOf(runningDocument)) + NothingText();
        return false;
      }
      const TFinished finished = FinishSaves(rt, folder, TSaveWait::No, writing.Mode);
      halfSaved = finished.HalfSaved;
      // A journal that stops nothing was told to the check or view the
      // corrections were made in; the save notes it in the run log.
      if (!finished.Notice.empty() && !noted) {
        rt.WriteLog(finished.Notice);
        noted = true;
      }
      if (finished.Open) {
        writing.Release();
        // A text that ends with its own full stop is not given a second one.
        message = finished.Text;
        if (!message.empty() && message.back() == '.') message.pop_back();
        message += NothingText();
        return false;
      }
      if (finished.Text.empty()) {
        RemoveLeftSaveFiles(folder);
        return true;
      }
      writing.Release();
      ShowMessageBox(rt, finished.Text, TMsgKind::Information);
    }
    message = busy + NothingText();
    return false;
  };
  if (!holdAndSettle()) return false;

  if (drawn.size() < tables.size()) drawn.resize(tables.size());
  std::vector<TTablePlan> plans;
  for (std::size_t t = 0; t < tables.size(); ++t) {
    if (SameRecords(RecordsNow(*tables[t]), drawn[t])) continue;
    TTablePlan plan;
    plan.Edited = tables[t].get();
    plan.Index = t;
    plan.Path = tables[t]->FileName();
    plans.push_back(std::move(plan));
  }
  if (plans.empty()) return true;
  // Every file this save opened closes with it, its locks with it.
  TTablePlan link;
  std::vector<TSides> sides;
  struct TClose {
    std::vector<TTablePlan>& plans;
    TTablePlan& link;
    std::vector<TSides>& sides;
    ~TClose() {
      CloseFd(link.Held.Fd);
      for (TTablePlan& p : plans) CloseFd(p.Held.Fd);
      for (TSides& s : sides) {
        CloseFd(s.NewFd);
        CloseFd(s.OldFd);
      }
    }
  } closing{plans, link, sides};

  const std::string changedText = " изменен после загрузки. Изменения не сохранены"_w;
  for (const TTablePlan& plan : plans) {
    // The journal names the files of the save by their names in the documents folder.
    if (FolderOf(plan.Path) != folder || RealTarget(plan.Path).empty()) {
      message = "Файл "_w + plan.Path + changedText;
      return false;
    }
  }
  // A table the user cannot write refuses the whole document before anything is written.
  for (const TTablePlan& plan : plans) {
    if (ReadOnlyEntry(plan.Path, false) || ReadOnlyEntry(folder, true)) {
      message = "Файл "_w + plan.Path + " защищен от записи"_w + NothingText();
      return false;
    }
  }
  // The declaration program's indexes are not kept up to date here: the user
  // decides, knowing which index must be rebuilt. Asked before the tables
  // are read, so that reading them and writing them follow each other.
  std::string indexes;
  for (TTablePlan& plan : plans) {
    std::string head;
    plan.Indexes = IndexFilesBeside(plan.Path);
    // The set's link file beside the main table is kept by the save itself.
    if (plan.Index == 0 && tables.size() > 1) {
      const std::string linkName = AnsiUpperCase(ExtractFileName(ChangeFileExt(plan.Path, ".idx")));
      std::erase_if(plan.Indexes, [&](const std::string& name) { return AnsiUpperCase(name) == linkName; });
    }
    plan.StructuralIndex = ReadWholeFile(plan.Path, head) && head.size() > 28 &&
                           (static_cast<unsigned char>(head[28]) & 0x01) != 0;
    std::vector<std::string> names = plan.Indexes;
    if (plan.StructuralIndex && names.empty()) names.push_back("структурный индекс"_w);
    for (const std::string& name : names)
      indexes += "Таблица "_w + ExtractFileName(plan.Path) + ", индексный файл "_w + name + "\r\n";
  }
  if (!indexes.empty()) {
    const std::string question =
        indexes + "Фериан не обновляет индексы: после сохранения индекс нужно перестроить в программе декларирования. Сохранить изменения?"_w;
    // The folder let go while the user answers: checks read it meanwhile.
    writing.Release();
    if (ShowMessageBox(rt, question, TMsgKind::YesNo, TMsgResult::No) != TMsgResult::Yes) return false;
    if (!holdAndSettle()) return false;
  }
  // Each table held against other writers before it is read, until the
  // save ends; one held by another program refuses the document at once.
  for (TTablePlan& plan : plans) {
    const THold hold = HoldFile(plan.Path, plan.Held);
    if (hold == THold::Held) continue;
    if (hold == THold::Busy) message = "Файл "_w + plan.Path + " занят другой программой"_w + NothingText();
    else if (hold == THold::NoWrite) message = "Файл "_w + plan.Path + " защищен от записи"_w + NothingText();
    else message = "Файл "_w + plan.Path + changedText;
    return false;
  }
  // What a save cut short that no one may settle left of the document,
  // where it names the table: told with a table changed since it was read.
  const auto halfSavedText = [&](const std::string& path) {
    const std::string upper = AnsiUpperCase(ExtractFileName(path));
    for (const TFinished::THalfSaved& cut : halfSaved)
      if (std::any_of(cut.Files.begin(), cut.Files.end(),
                      [&](const std::string& name) { return AnsiUpperCase(name) == upper; }))
        return ". "_w + cut.Notice;
    return std::string();
  };
  // The first such save that names a file of this document's set: a table,
  // or the set's link file beside the main table.
  const std::string linkName = AnsiUpperCase(ExtractFileName(ChangeFileExt(tables[0]->FileName(), ".idx")));
  const auto cutHere =
      std::find_if(halfSaved.begin(), halfSaved.end(), [&](const TFinished::THalfSaved& cut) {
        return std::any_of(cut.Files.begin(), cut.Files.end(), [&](const std::string& name) {
          const std::string upper = AnsiUpperCase(name);
          return (tables.size() > 1 && upper == linkName) ||
                 std::any_of(tables.begin(), tables.end(), [&](const auto& table) {
                   return AnsiUpperCase(ExtractFileName(table->FileName())) == upper;
                 });
        });
      });
  const bool pastHalfSaved = cutHere != halfSaved.end();
  // A save cut short that no one may settle left the document as it is,
  // saved in part: a save goes past it only where the view read the
  // document as it left it (and was told of it), never over a document it
  // read before, whose tables the cut save may have written meanwhile: in
  // every table such a save names, the document's records (those of its
  // key; in the view of every document, every record) are the very records
  // the view drew, none added, removed, changed or moved, and the file
  // holds the records its header counts. As for a table changed since the
  // view read it, nothing is saved otherwise, and the user is told what the
  // document holds.
  if (pastHalfSaved) {
    const auto rawOf = [&](std::size_t t, std::string& raw) {
      for (const TTablePlan& p : plans)
        if (p.Index == t) {
          raw = p.Held.Bytes;
          return true;
        }
      return ReadWholeFile(tables[t]->FileName(), raw);
    };
    const bool wholeSet = drawn[0].size() != 1;
    std::string documentKey;
    std::string raw;
    if (!wholeSet &&
        !(rawOf(0, raw) && DrawnDocumentKey(rt, tables[0]->FileName(), raw, drawn[0][0], key, documentKey))) {
      const std::string told = halfSavedText(tables[0]->FileName());
      message =
          "Файл "_w + tables[0]->FileName() + changedText + (told.empty() ? ". "_w + cutHere->Notice : told);
      return false;
    }
    for (std::size_t t = 0; t < tables.size(); ++t) {
      const std::string path = tables[t]->FileName();
      const std::string told = halfSavedText(path);
      if (told.empty()) continue;
      const TRecordsThere there = rawOf(t, raw) ? DocumentRecordsThere(rt, path, raw, drawn[t],
                                                                       wholeSet ? nullptr : &documentKey, key)
                                                : TRecordsThere::Differ;
      if (there == TRecordsThere::Same) continue;
      std::size_t counted = 0, held = 0;
      if (there == TRecordsThere::Torn && CountsOtherRecords(raw, counted, held))
        message = "Файл "_w + path + " поврежден: в заголовке таблицы записей "_w + std::to_string(counted) +
                  ", в файле "_w + std::to_string(held) + ". Изменения не сохранены"_w + told;
      else
        message = "Файл "_w + path + changedText + told;
      return false;
    }
  }
  for (TTablePlan& plan : plans) {
    const TPlanFault fault = PlanTable(rt, plan, drawn[plan.Index], plan.Index == 0, key,
                                       pastHalfSaved ? TRecordKeys::Take : TRecordKeys::Skip);
    if (fault.What == TPlanFault::Changed) {
      message = "Файл "_w + plan.Path + changedText + halfSavedText(plan.Path);
      return false;
    }
    if (fault.What == TPlanFault::Key) {
      message = std::string("Документ с ключом "_w) + fault.KeyText + " уже есть в файле "_w + plan.Path +
                ". Ключ документа не может совпадать с ключом другого документа. Изменения не сохранены"_w;
      return false;
    }
  }
  // The set's link file follows the records that move; past a save cut
  // short, which may have moved records it does not follow, it is given
  // anew from the keys of the tables as this save leaves them.
  const TLinkPlanned linkPlan = PlanLinkFile(rt, document, drawn, plans, link, key,
                                             pastHalfSaved ? TLinkWay::ByKey : TLinkWay::Renumber);
  if (linkPlan.Hold == TLinkHold::Busy) {
    message = "Файл "_w + linkPlan.File + " занят другой программой"_w + NothingText();
    return false;
  }
  // A link file the save must rewrite and cannot refuses the document, as a
  // read-only table does: left as it is, it would lead the other documents
  // to records that moved. So does one that cannot be opened or read (a
  // failing disk, no file descriptors left) and one that leads out of the
  // folder: the save writes it only as a plain file of the folder.
  if (linkPlan.Hold == TLinkHold::NoWrite ||
      (linkPlan.Hold == TLinkHold::Write && ReadOnlyEntry(link.Path, false))) {
    message = "Файл "_w + linkPlan.File + " защищен от записи"_w + NothingText();
    return false;
  }
  if (linkPlan.Hold == TLinkHold::Failed) {
    message = "Файл "_w + linkPlan.File + " недоступен"_w + SystemErrorText(linkPlan.Error) +
              NothingText();
    return false;
  }
  if (linkPlan.Hold == TLinkHold::Foreign) {
    message = "Файл "_w + linkPlan.File +
              (linkPlan.Link ? " - символическая ссылка"_w : " - не обычный файл"_w) +
              ": файл связей таблиц сохранение записывает только как обычный файл папки документов"_w + NothingText();
    return false;
  }
  std::vector<TTablePlan*> files;
  for (TTablePlan& plan : plans) files.push_back(&plan);
  if (linkPlan.Hold == TLinkHold::Write) files.push_back(&link);

  // The new and the old content of every file beside them first, the new
  // ones first; one failure writes nothing.
  const TWriteStep step = StepsOf(rt);
  sides.resize(files.size());
  for (const bool newContent : {true, false}) {
    for (std::size_t k = 0; k < files.size(); ++k) {
      TTablePlan& plan = *files[k];
      TSides& s = sides[k];
      TFileAccess access;
      access.Stands = {RightsOf(plan.Held.Fd)};
      access.Mode = OwnModeOf(access.Stands.front());
      access.Group = access.Stands.front().St.st_gid;
      access.Writers = WritersOfAll(access.Stands);
      if (WriteSideFile(folder, ExtractFileName(plan.Path), newContent ? plan.Bytes : plan.Held.Bytes, access,
                        newContent ? s.NewName : s.OldName, newContent ? s.NewFd : s.OldFd, step))
        continue;
      DropSides(folder, sides);
      message = "Не удалось записать файл "_w + plan.Path + " (нет места на диске или ошибка записи)"_w + NothingText();
      return false;
    }
  }
  // Checked again right before the writes: a write of another program
  // since the file was read is kept, and nothing is written.
  if (!GoOn(rt, TSaveStep::Writing, files.front()->Path)) return false;
  for (TTablePlan* plan : files) {
    if (UnchangedSinceRead(*plan)) continue;
    DropSides(folder, sides);
    message = "Файл "_w + plan->Path + changedText;
    return false;
  }
  // The journal, synced before the first write.
  TJournal j;
  {
    TDBFFile& main = *tables[0];
    const int current = main.RecNo();
    j.Document = main.RecordCount() > 0 ? RecordKey(main, 1, key) : std::string();
    if (current > 0) main.GoToRecord(current);
    if (j.Document.empty()) j.Document = ExtractFileName(tables[0]->FileName());
  }
  for (std::size_t k = 0; k < files.size(); ++k) {
    TJournalFile f;
    f.Name = ExtractFileName(files[k]->Path);
    f.NewName = sides[k].NewName;
    f.OldName = sides[k].OldName;
    f.OldSize = static_cast<long long>(files[k]->Held.Bytes.size());
    f.OldHash = ContentHash(files[k]->Held.Bytes);
    f.NewSize = static_cast<long long>(files[k]->Bytes.size());
    f.NewHash = ContentHash(files[k]->Bytes);
    // The file this save writes, which a recovery follows a link to only.
    struct stat written{};
    if (::fstat(files[k]->Held.Fd, &written) == 0) {
      f.Identified = true;
      f.Device = static_cast<unsigned long long>(written.st_dev);
      f.Inode = static_cast<unsigned long long>(written.st_ino);
    }
    j.Files.push_back(std::move(f));
  }
  // The folder the save writes in: a copy of it is told from it.
  struct stat folderStat{};
  if (::stat(folder.c_str(), &folderStat) == 0) {
    j.FolderKnown = true;
    j.FolderDevice = static_cast<unsigned long long>(folderStat.st_dev);
    j.FolderInode = static_cast<unsigned long long>(folderStat.st_ino);
  }
  // The saves cut short of this document it goes past whose files it
  // writes, named in its journal from the start: once it is completed
  // (here, or by a recovery, which may complete it before its first write),
  // its writes are the document's state, which its view read as they left
  // it, and they are settled with it. Another document's stays, to be told
  // and removed.
  for (const TFinished::THalfSaved& cut : halfSaved) {
    const bool writesOne = std::any_of(j.Files.begin(), j.Files.end(), [&](const TJournalFile& f) {
      return std::find(cut.Files.begin(), cut.Files.end(), f.Name) != cut.Files.end();
    });
    if (writesOne && cut.Document == j.Document) j.Events.push_back({TJournalEvent::LetPast, 0, cut.Name});
  }
  const TFileAccess journalAccess = JournalAccess(files);
  TOpenJournal oj;
  if (!CreateJournal(folder, j, journalAccess, oj, step)) {
    DropSides(folder, sides);
    message = "Не удалось записать файл в папку "_w + folder + " (нет места на диске или ошибка записи)"_w + NothingText();
    return false;
  }
  // Each file written in place, the journal telling where the save stands;
  // each checked right before its own write and read back after it.
  for (std::size_t k = 0; k < files.size(); ++k) {
    TTablePlan& plan = *files[k];
    const TWritten written = SameFileUnderName(plan) ? WriteJournaled(oj, k, plan.Held.Fd, plan.Held.Bytes, plan.Bytes,
                                                                      TWriteWay::Forward, step)
                                                     : TWritten::ChangedBefore;
    if (written == TWritten::Done) {
      // Stopped as a killed program stops: what it wrote stays.
      if (!GoOn(rt, TSaveStep::Written, plan.Path)) {
        CloseFd(oj.Fd);
        return false;
      }
      continue;
    }
    // A file that cannot be written, or that another program changed: the
    // save is undone from its journal, as a recovery would undo it, and a
    // write of another program is kept (named where the undo cannot go
    // round it).
    std::vector<THeldFile> held;
    for (TTablePlan* p : files) {
      THeldFile h;
      h.Fd = p->Held.Fd;
      h.Read = ReadHeld(h.Fd, h.Bytes);
      held.push_back(std::move(h));
    }
    AppendJournalEvent(oj, {TJournalEvent::Undo, 0}, step);
    const TSettled settled = SettleJournal(oj, held, step);
    CloseFd(oj.Fd);
    if (written == TWritten::ChangedBefore)
      message = "Файл "_w + plan.Path + changedText;
    else if (written == TWritten::ChangedDuring)
      message = "Файл "_w + plan.Path + " изменен другой программой во время записи"_w;
    else
      message = "Не удалось записать файл "_w + plan.Path;
    if (settled.Outcome != TSettled::Undone)
      message += ". "_w + settled.Text;
    else if (written == TWritten::Failed)
      message += " (нет места на диске или ошибка записи)"_w + NothingText();
    else if (written == TWritten::ChangedDuring)
      message += NothingText();
    return false;
  }
  SettleSavesLetPast(rt, oj, step);
  RemoveJournal(oj, step);
  for (TTablePlan& plan : plans) drawn[plan.Index] = std::move(plan.Saved);
  return true;
}

void RemoveLeftSaveFiles(std::string_view folder) {
  const std::string dir = IncludeTrailingPathDelimiter(folder.empty() ? std::string_view("./") : folder);
  // The side files of an interrupted save whose journal is still there are
  // its way back (or forward): none goes while a journal is there that may
  // still act.
  if (!ActiveJournalsIn(dir).empty()) return;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d))
    if (IsSaveTemporaryName(e->d_name)) names.emplace_back(e->d_name);
  ::closedir(d);
  if (names.empty()) return;
  // Where a save's side file is seen before it is locked, a young one may be
  // a running save's.
  const bool youngMayRun = !CreatesUnnamedFiles(dir);
  const std::time_t now = std::time(nullptr);
  for (const std::string& name : names) {
    const std::string path = dir + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened{}, named{};
    // A save still running holds its lock; only a file left by one that ended is removed.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) &&
        (!youngMayRun || now - opened.st_mtime >= 60) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev)
      ::unlink(path.c_str());
    ::close(fd);
  }
}

}  // namespace ferian
