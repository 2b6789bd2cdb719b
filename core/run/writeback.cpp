#include "core/run/writeback.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

// The file under the table's name is still the one this save holds, with
// the bytes it read.
bool UnchangedSinceRead(const TTablePlan& plan) {
  struct stat named{}, held{};
  if (::stat(plan.Path.c_str(), &named) != 0 || ::fstat(plan.Held.Fd, &held) != 0) return false;
  if (named.st_ino != held.st_ino || named.st_dev != held.st_dev) return false;
  std::string now;
  return ReadHeld(plan.Held.Fd, now) && now == plan.Held.Bytes;
}

const std::string& NothingText() {
  static const std::string text = ". Изменения не сохранены: ни один файл документа не изменен"_w;
  return text;
}

// One interrupted save's journal, settled; the text for the user.
std::string FinishJournal(TRuntime& rt, const std::string& dir, const std::string& name, bool& open) {
  const std::string path = dir + name;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return {};
    open = true;
    return "Файл "_w + path + " недоступен: прерванное сохранение исправлений нельзя ни завершить, ни отменить"_w;
  }
  TOpenJournal oj;
  oj.Folder = dir;
  oj.Name = name;
  oj.Fd = fd;
  struct stat st{};
  std::string text;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    CloseFd(oj.Fd);
    return {};
  }
  // A save still running holds its journal.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    open = true;
    std::string document;
    // Whatever the journal holds, it names the document only where it is whole.
    TJournal running;
    if (ReadHeld(fd, text) && ReadJournal(text, running)) document = " "_w + running.Document;
    CloseFd(oj.Fd);
    return "Сохранение исправлений документа"_w + document + " еще не закончено"_w;
  }
  if (ReadHeld(fd, text) && IsEarlierJournal(text)) {
    CloseFd(oj.Fd);
    open = true;
    return "Файл "_w + path +
           " оставлен прерванным сохранением исправлений прежней версии Фериан. Проверьте файлы документа в программе декларирования и удалите этот файл, чтобы снова сохранять исправления в этой папке"_w;
  }
  if (!ReadJournal(text, oj.J)) {
    // Stopped while the journal was written, before any file was touched,
    // or not one of ours: it goes, and nothing it names is touched.
    ::unlink(path.c_str());
    SyncFolder(dir);
    CloseFd(oj.Fd);
    return {};
  }
  const std::string document = "Сохранение исправлений документа "_w + oj.J.Document + " было прервано"_w;
  std::vector<THeldFile> held(oj.J.Files.size());
  auto release = [&] {
    for (THeldFile& h : held) CloseFd(h.Fd);
    CloseFd(oj.Fd);
  };
  for (std::size_t k = 0; k < held.size(); ++k) {
    const THold hold = HoldFile(dir + oj.J.Files[k].Name, held[k]);
    if (hold == THold::Busy || hold == THold::NoWrite) {
      release();
      open = true;
      return document + ". Файл "_w + oj.J.Files[k].Name +
             (hold == THold::Busy ? " занят другой программой"_w : " защищен от записи"_w) +
             "; сохранение будет завершено или отменено при следующей проверке"_w;
    }
  }
  const TSettled settled = SettleJournal(oj, held, StepsOf(rt));
  if (settled.Outcome == TSettled::Kept) open = true;
  release();
  return settled.Text;
}

// The records each checked document of the run was drawn with.
struct TWriteBackState {
  struct TEntry {
    const TDBFBase* Tables = nullptr;
    std::vector<TDrawnTable> Drawn;
  };
  std::unordered_map<const TCheckDoc*, TEntry> Docs;
};

}  // namespace

std::vector<TDrawnTable>& DrawnRecordsOf(TRuntime& rt, const TCheckDoc& doc) {
  TWriteBackState::TEntry& entry = rt.State<TWriteBackState>().Docs[&doc];
  // Another table set under the same context is another document.
  if (entry.Tables != doc.Tables.get()) {
    entry.Tables = doc.Tables.get();
    entry.Drawn.clear();
  }
  return entry.Drawn;
}

void SetSaveStepHook(TRuntime& rt, TSaveStepHook hook) { rt.State<TSaveHookState>().Hook = std::move(hook); }

std::string FinishInterruptedSaves(TRuntime& rt, std::string_view folder, bool& open) {
  open = false;
  const std::string dir = IncludeTrailingPathDelimiter(folder.empty() ? std::string_view("./") : folder);
  std::string told;
  for (const std::string& journal : JournalsIn(dir)) {
    const std::string text = FinishJournal(rt, dir, journal, open);
    if (!text.empty()) told += (told.empty() ? "" : "\r\n") + text;
  }
  return told;
}

void SettleInterruptedSaves(TRuntime& rt, std::string_view folder) {
  if (folder.empty()) return;
  bool open = false;
  const std::string finished = FinishInterruptedSaves(rt, folder, open);
  if (!finished.empty()) ShowMessageBox(rt, finished, TMsgKind::Warning);
  RemoveLeftSaveFiles(folder);
}

bool WriteBackDocument(TRuntime& rt, const TDBFBase& document, std::vector<TDrawnTable>& drawn,
                       std::string_view keyFields, std::string& message) {
  message.clear();
  const std::string key = Trim(keyFields).empty() ? std::string(kDefaultKeyFields) : Trim(keyFields);
  const auto& tables = document.Tables();
  if (tables.empty()) return true;
  // A save of this folder that was interrupted goes first: completed or
  // undone, the user told which document; one that must stay keeps this
  // save from writing.
  const std::string folder = FolderOf(tables[0]->FileName());
  bool open = false;
  const std::string finished = FinishInterruptedSaves(rt, folder, open);
  if (open) {
    message = finished + NothingText();
    return false;
  }
  if (!finished.empty()) ShowMessageBox(rt, finished, TMsgKind::Information);
  RemoveLeftSaveFiles(folder);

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
    if (ShowMessageBox(rt, question, TMsgKind::YesNo, TMsgResult::No) != TMsgResult::Yes) return false;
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
  for (TTablePlan& plan : plans) {
    const TPlanFault fault = PlanTable(rt, plan, drawn[plan.Index], plan.Index == 0, key);
    if (fault.What == TPlanFault::Changed) {
      message = "Файл "_w + plan.Path + changedText;
      return false;
    }
    if (fault.What == TPlanFault::Key) {
      message = std::string("Документ с ключом "_w) + fault.KeyText + " уже есть в файле "_w + plan.Path +
                ". Ключ документа не может совпадать с ключом другого документа. Изменения не сохранены"_w;
      return false;
    }
  }
  // The set's link file follows the records that move.
  const THold linkHold = PlanLinkFile(document, drawn, plans, link);
  if (linkHold == THold::Busy) {
    message = "Файл "_w + link.Path + " занят другой программой"_w + NothingText();
    return false;
  }
  std::vector<TTablePlan*> files;
  for (TTablePlan& plan : plans) files.push_back(&plan);
  if (linkHold == THold::Held) files.push_back(&link);

  // The new and the old content of every file beside them first, the new
  // ones first; one failure writes nothing.
  const TWriteStep step = StepsOf(rt);
  sides.resize(files.size());
  for (const bool newContent : {true, false}) {
    for (std::size_t k = 0; k < files.size(); ++k) {
      TTablePlan& plan = *files[k];
      struct stat like{};
      ::fstat(plan.Held.Fd, &like);
      TSides& s = sides[k];
      if (WriteSideFile(folder, ExtractFileName(plan.Path), newContent ? plan.Bytes : plan.Held.Bytes, like.st_mode,
                        like.st_gid, newContent ? s.NewName : s.OldName, newContent ? s.NewFd : s.OldFd, step))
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
    j.Files.push_back(std::move(f));
  }
  struct stat mainStat{};
  ::fstat(files.front()->Held.Fd, &mainStat);
  TOpenJournal oj;
  if (!CreateJournal(folder, j, mainStat.st_mode, mainStat.st_gid, oj, step)) {
    DropSides(folder, sides);
    message = "Не удалось записать файл в папку "_w + folder + " (нет места на диске или ошибка записи)"_w + NothingText();
    return false;
  }
  // Each file written in place, the journal telling where the save stands.
  for (std::size_t k = 0; k < files.size(); ++k) {
    TTablePlan& plan = *files[k];
    if (WriteJournaled(oj, k, plan.Held.Fd, plan.Held.Bytes, plan.Bytes, TWriteWay::Forward, step)) {
      // Stopped as a killed program stops: what it wrote stays.
      if (!GoOn(rt, TSaveStep::Written, plan.Path)) {
        CloseFd(oj.Fd);
        return false;
      }
      continue;
    }
    // A file that cannot be written: the save is undone from its journal,
    // as a recovery would undo it.
    message = "Не удалось записать файл "_w + plan.Path;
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
    if (settled.Outcome == TSettled::Undone) {
      message += " (нет места на диске или ошибка записи)"_w + NothingText();
    } else {
      message += ". "_w + settled.Text;
    }
    return false;
  }
  RemoveJournal(oj, step);
  for (TTablePlan& plan : plans) drawn[plan.Index] = std::move(plan.Saved);
  return true;
}

void RemoveLeftSaveFiles(std::string_view folder) {
  const std::string dir = IncludeTrailingPathDelimiter(folder.empty() ? std::string_view("./") : folder);
  // The side files of an interrupted save whose journal is still there are
  // its way back (or forward): none goes while a journal is there.
  if (!JournalsIn(dir).empty()) return;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d))
    if (IsSaveTemporaryName(e->d_name)) names.emplace_back(e->d_name);
  ::closedir(d);
  for (const std::string& name : names) {
    const std::string path = dir + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened{}, named{};
    // A save still running holds its lock; only a file left by one that ended is removed.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::lstat(path.c_str(), &named) == 0 && named.st_ino == opened.st_ino && named.st_dev == opened.st_dev)
      ::unlink(path.c_str());
    ::close(fd);
  }
}

}  // namespace ferian
