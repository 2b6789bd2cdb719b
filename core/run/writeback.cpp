#include "core/run/writeback.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/text.h"

namespace ferian {

namespace {

constexpr std::string_view kTempMark = ".ferian-save-";
constexpr std::size_t kTempRandom = 6;  // the characters mkstemp puts for "XXXXXX"

// The first folder record at or after next whose bytes (and flag, when it
// is known) are the drawn record's; 0 when none.
int FindDrawn(const TDrawnRecord& want, TDBFFile& folder, const std::string* raw, int next) {
  const std::size_t header = folder.HeaderLength();
  const std::size_t length = folder.RecordLength();
  for (int r = next; r <= folder.RecordCount(); ++r) {
    if (!folder.GoToRecord(r) || folder.CurrentRecordBytes() != want.Bytes) continue;
    const char flag = raw ? (*raw)[header + static_cast<std::size_t>(r - 1) * length] : folder.StoredDeletionFlag(r);
    if (want.Flag != 0 && flag != want.Flag) continue;
    return r;
  }
  return 0;
}

// The records of a document's table as they are now: identity and bytes.
TDrawnTable RecordsNow(TDBFFile& table) {
  TDrawnTable records;
  const int current = table.RecNo();
  records.reserve(static_cast<std::size_t>(table.RecordCount()));
  for (int r = 1; r <= table.RecordCount(); ++r) {
    if (!table.GoToRecord(r)) continue;
    records.push_back({table.RecordIdentity(r), ' ', std::string(table.CurrentRecordBytes())});
  }
  if (current > 0) table.GoToRecord(current);
  return records;
}

bool SameRecords(const TDrawnTable& now, const TDrawnTable& drawn) {
  if (now.size() != drawn.size()) return false;
  for (std::size_t k = 0; k < now.size(); ++k)
    if (now[k].Identity != drawn[k].Identity || now[k].Bytes != drawn[k].Bytes) return false;
  return true;
}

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

void PutI32At(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// One table of the document to be written.
struct TTablePlan {
  TDBFFile* Edited = nullptr;
  std::size_t Index = 0;        // in the document's tables
  std::string Path;             // as the document names it
  std::string Target;           // the file it leads to
  std::string Bytes;            // the file's new content
  TDrawnTable Saved;            // the document's records as written
  std::vector<std::string> Indexes;
  bool StructuralIndex = false;
  std::string Temporary;
  int Fd = -1;
};

struct TPlanFault {
  enum { None, Changed, Key } What = None;
  std::string KeyText;
};

// The key of a record of a table, readable: the key fields' values joined by "/".
std::string RecordKey(TDBFFile& table, int record, std::string_view keyFields) {
  if (!table.GoToRecord(record)) return {};
  return table.GetKeyValue(keyFields);
}

// Reads the folder's table anew, finds the records the document was drawn
// with and forms the file's new content: the folder's bytes with the
// document's records put back. Records whose number stays keep their place
// and their flag; the records of the document follow one another where its
// first drawn record stood, the added ones after its last; every other
// record, the header beyond its date and count, and the bytes after the
// records stay as they were.
TPlanFault PlanTable(TRuntime& rt, TTablePlan& plan, const TDrawnTable& drawn, bool mainTable,
                     std::string_view keyFields) {
  TPlanFault fault;
  fault.What = TPlanFault::Changed;
  TDBFFile& edited = *plan.Edited;
  plan.Target = RealTarget(plan.Path);
  if (plan.Target.empty()) return fault;
  TDBFFile folder(rt);
  std::string raw;
  if (!folder.OpenTable(plan.Target, false) || !ReadWholeFile(plan.Target, raw)) return fault;
  const std::size_t header = folder.HeaderLength();
  const std::size_t length = folder.RecordLength();
  const auto count = static_cast<std::size_t>(folder.RecordCount());
  if (length != edited.RecordLength() || header != edited.HeaderLength() || length == 0 ||
      raw.size() < header + count * length)
    return fault;
  // The bytes read twice must be one content: the table as read is the file.
  for (std::size_t r = 0; r < count; ++r) {
    folder.GoToRecord(static_cast<int>(r) + 1);
    if (folder.CurrentRecordBytes() != std::string_view(raw).substr(header + r * length + 1, length - 1)) return fault;
  }
  std::vector<int> at;
  at.reserve(drawn.size());
  int next = 1;
  for (const TDrawnRecord& d : drawn) {
    const int r = FindDrawn(d, folder, &raw, next);
    if (r == 0) return fault;
    at.push_back(r);
    next = r + 1;
  }

  const TDrawnTable now = RecordsNow(edited);
  std::unordered_map<std::size_t, std::size_t> drawnOf;
  for (std::size_t k = 0; k < drawn.size(); ++k) drawnOf.emplace(drawn[k].Identity, k);

  // A key another document of the folder has: the main table's records
  // whose key changed or that are new, against the records not drawn.
  if (mainTable) {
    std::vector<bool> isDrawn(count + 1, false);
    for (const int r : at) isDrawn[static_cast<std::size_t>(r)] = true;
    std::vector<std::string> others;
    for (std::size_t r = 1; r <= count; ++r)
      if (!isDrawn[r]) others.push_back(RecordKey(folder, static_cast<int>(r), keyFields));
    const int current = edited.RecNo();
    for (std::size_t e = 0; e < now.size(); ++e) {
      const std::string key = RecordKey(edited, static_cast<int>(e) + 1, keyFields);
      if (key.empty()) continue;
      const auto k = drawnOf.find(now[e].Identity);
      if (k != drawnOf.end() && RecordKey(folder, at[k->second], keyFields) == key) continue;
      bool taken = std::find(others.begin(), others.end(), key) != others.end();
      for (std::size_t o = 0; !taken && o < now.size(); ++o)
        taken = o != e && RecordKey(edited, static_cast<int>(o) + 1, keyFields) == key;
      if (taken) {
        if (current > 0) edited.GoToRecord(current);
        fault.What = TPlanFault::Key;
        fault.KeyText = key;
        return fault;
      }
    }
    if (current > 0) edited.GoToRecord(current);
  }

  // The new content.
  const std::size_t total = count - drawn.size() + now.size();
  std::string& out = plan.Bytes;
  out.reserve(raw.size() + (total > count ? (total - count) * length : 0));
  out.assign(raw, 0, header);
  int year = 0, month = 0, day = 0;
  DecodeDate(rt.clock.Today(), year, month, day);
  // The format counts the year of the last update from 1900.
  out[1] = static_cast<char>(std::clamp(year - 1900, 0, 255));
  out[2] = static_cast<char>(month);
  out[3] = static_cast<char>(day);
  PutI32At(out, 4, static_cast<std::uint32_t>(total));
  plan.Saved.clear();
  plan.Saved.reserve(now.size());
  std::size_t slot = 0;
  auto emitNow = [&](std::size_t e) {
    const auto k = drawnOf.find(now[e].Identity);
    const char flag = k == drawnOf.end() ? ' ' : raw[header + static_cast<std::size_t>(at[k->second] - 1) * length];
    out.push_back(flag);
    out += now[e].Bytes;
    plan.Saved.push_back({now[e].Identity, flag, now[e].Bytes});
  };
  std::size_t j = 0;
  for (std::size_t r = 1; r <= count; ++r) {
    if (j < at.size() && static_cast<std::size_t>(at[j]) == r) {
      if (slot < now.size()) emitNow(slot++);
      if (++j == at.size())
        while (slot < now.size()) emitNow(slot++);
      continue;
    }
    out.append(raw, header + (r - 1) * length, length);
  }
  // A document without records so far: its records after the others.
  while (slot < now.size()) emitNow(slot++);
  out.append(raw, header + count * length, std::string::npos);

  plan.Indexes = IndexFilesBeside(plan.Path);
  plan.StructuralIndex = raw.size() > 28 && (static_cast<unsigned char>(raw[28]) & 0x01) != 0;
  fault.What = TPlanFault::None;
  return fault;
}

bool WriteAllBytes(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// The new content in a temporary file beside the table's file, locked while
// this save runs (so that a cleanup elsewhere leaves it alone) and given the
// table's permissions and owner.
bool WriteTemporary(TTablePlan& plan) {
  const std::string tmpl = ExtractFilePath(plan.Target) + "." + ExtractFileName(plan.Target) + std::string(kTempMark) +
                           std::string(kTempRandom, 'X');
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  plan.Fd = ::mkstemp(name.data());
  if (plan.Fd < 0) return false;
  plan.Temporary = name.data();
  if (::flock(plan.Fd, LOCK_EX) != 0) return false;
  if (!WriteAllBytes(plan.Fd, plan.Bytes) || ::fsync(plan.Fd) != 0) return false;
  struct stat st{};
  if (::stat(plan.Target.c_str(), &st) != 0) return false;
  if (::fchown(plan.Fd, st.st_uid, st.st_gid) != 0) {
    // Another owner cannot be given by an ordinary user; the group may.
  }
  return ::fchmod(plan.Fd, st.st_mode & 07777) == 0;
}

void DropTemporary(TTablePlan& plan) {
  if (!plan.Temporary.empty()) ::unlink(plan.Temporary.c_str());
  plan.Temporary.clear();
  if (plan.Fd >= 0) ::close(plan.Fd);
  plan.Fd = -1;
}

void SyncFolder(const std::string& path) {
  const int fd = ::open(ExtractFilePath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (::fsync(fd) != 0) {
    // The rename stands; only its durability is not confirmed.
  }
  ::close(fd);
}

}  // namespace

std::vector<TDrawnTable> DrawRecords(TRuntime& rt, const TDBFBase* folder, const TDBFBase& document) {
  std::vector<TDrawnTable> drawn;
  const auto& tables = document.Tables();
  for (std::size_t t = 0; t < tables.size(); ++t) {
    TDBFFile& table = *tables[t];
    TDrawnTable records = RecordsNow(table);
    TDBFFile* source = folder && t < folder->Tables().size() ? folder->Tables()[t].get() : nullptr;
    std::unique_ptr<TDBFFile> read;
    if (!source) {
      read = std::make_unique<TDBFFile>(rt);
      if (read->OpenTable(table.FileName(), false)) source = read.get();
    }
    for (TDrawnRecord& r : records) r.Flag = 0;
    if (source && source->RecordLength() == table.RecordLength()) {
      if (source == &table) {
        for (std::size_t k = 0; k < records.size(); ++k) records[k].Flag = table.StoredDeletionFlag(static_cast<int>(k) + 1);
      } else {
        const int current = source->RecNo();
        int next = 1;
        for (TDrawnRecord& r : records) {
          const int found = FindDrawn(r, *source, nullptr, next);
          if (found == 0) break;
          r.Flag = source->StoredDeletionFlag(found);
          next = found + 1;
        }
        if (current > 0) source->GoToRecord(current);
      }
    }
    drawn.push_back(std::move(records));
  }
  return drawn;
}

bool WriteBackDocument(TRuntime& rt, const TDBFBase& document, std::vector<TDrawnTable>& drawn,
                       std::string_view keyFields, std::string& message) {
  message.clear();
  const std::string key = Trim(keyFields).empty() ? std::string(kDefaultKeyFields) : Trim(keyFields);
  const auto& tables = document.Tables();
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

  for (TTablePlan& plan : plans) {
    const std::string target = RealTarget(plan.Path);
    if (!target.empty()) RemoveLeftSaveFiles(ExtractFilePath(target));
    const TPlanFault fault = PlanTable(rt, plan, drawn[plan.Index], plan.Index == 0, key);
    if (fault.What == TPlanFault::Changed) {
      message = "Файл "_w + plan.Path + " изменен после загрузки. Изменения не сохранены"_w;
      return false;
    }
    if (fault.What == TPlanFault::Key) {
      message = std::string("Документ с ключом "_w) + fault.KeyText + " уже есть в файле "_w + plan.Path +
                ". Ключ документа не может совпадать с ключом другого документа. Изменения не сохранены"_w;
      return false;
    }
  }
  // A table the user cannot write refuses the whole document before anything is written.
  for (const TTablePlan& plan : plans) {
    if (ReadOnlyEntry(plan.Target, false) || ReadOnlyEntry(ExtractFilePath(plan.Target), true)) {
      message = "Файл "_w + plan.Path +
                " защищен от записи. Изменения не сохранены: ни один файл документа не изменен"_w;
      return false;
    }
  }
  // The declaration program's indexes are not kept up to date here: the user
  // decides, knowing which index must be rebuilt.
  std::string indexes;
  for (const TTablePlan& plan : plans) {
    std::vector<std::string> names = plan.Indexes;
    if (plan.StructuralIndex && names.empty()) names.push_back("структурный индекс"_w);
    for (const std::string& name : names)
      indexes += "Таблица "_w + ExtractFileName(plan.Path) + ", индексный файл "_w + name + "\r\n";
  }
  if (!indexes.empty()) {
    const std::string question = indexes +
                                 "Фериан не обновляет индексы: после сохранения индекс нужно перестроить в "
                                 "программе декларирования. Сохранить изменения?"_w;
    if (ShowMessageBox(rt, question, TMsgKind::YesNo, TMsgResult::No) != TMsgResult::Yes) return false;
  }
  // Every table to its temporary file first; one failure replaces none.
  for (TTablePlan& plan : plans) {
    if (WriteTemporary(plan)) continue;
    for (TTablePlan& p : plans) DropTemporary(p);
    message = "Не удалось записать файл "_w + plan.Path +
              " (нет места на диске или ошибка записи). Изменения не сохранены: ни один файл документа не изменен"_w;
    return false;
  }
  for (std::size_t i = 0; i < plans.size(); ++i) {
    TTablePlan& plan = plans[i];
    if (::rename(plan.Temporary.c_str(), plan.Target.c_str()) == 0) {
      plan.Temporary.clear();
      SyncFolder(plan.Target);
      continue;
    }
    for (TTablePlan& p : plans) DropTemporary(p);
    message = "Не удалось заменить файл "_w + plan.Path + ". Изменения документа сохранены не полностью"_w;
    if (i > 0) {
      message += ": записаны только "_w;
      for (std::size_t j = 0; j < i; ++j) message += (j ? ", " : "") + ExtractFileName(plans[j].Path);
    }
    for (std::size_t j = 0; j < i; ++j) drawn[plans[j].Index] = std::move(plans[j].Saved);
    return false;
  }
  for (TTablePlan& plan : plans) {
    DropTemporary(plan);
    drawn[plan.Index] = std::move(plan.Saved);
  }
  return true;
}

bool IsSaveTemporaryName(std::string_view name) {
  if (name.size() < 1 + 1 + kTempMark.size() + kTempRandom || name.front() != '.') return false;
  const std::size_t mark = name.size() - kTempRandom - kTempMark.size();
  if (name.substr(mark, kTempMark.size()) != kTempMark) return false;
  for (const char c : name.substr(name.size() - kTempRandom))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return mark > 1;
}

void RemoveLeftSaveFiles(std::string_view folder) {
  const std::string dir = IncludeTrailingPathDelimiter(folder.empty() ? std::string_view("./") : folder);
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
