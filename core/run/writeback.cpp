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
#include "core/findings/checkdoc.h"
#include "core/files/fileio.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/text.h"

namespace ferian {

namespace {

constexpr std::string_view kTempMark = ".ferian-save-";
constexpr std::size_t kTempRandom = 6;  // the characters mkstemp puts for "XXXXXX"

// A table file's layout as its header gives it: header length, record
// length and the records the file holds (counted from its size, as the
// table reader counts them when the header's count disagrees).
struct TRawLayout {
  std::size_t Header = 0;
  std::size_t Length = 0;
  std::size_t Count = 0;
  bool Valid = false;
};

TRawLayout LayoutOf(const std::string& raw) {
  TRawLayout l;
  if (raw.size() < 32) return l;
  l.Header = static_cast<unsigned char>(raw[8]) | (static_cast<std::size_t>(static_cast<unsigned char>(raw[9])) << 8);
  l.Length = static_cast<unsigned char>(raw[10]) | (static_cast<std::size_t>(static_cast<unsigned char>(raw[11])) << 8);
  l.Valid = l.Length > 1 && raw.size() >= l.Header;
  if (l.Valid) l.Count = (raw.size() - l.Header) / l.Length;
  return l;
}

std::string_view RawRecord(const std::string& raw, const TRawLayout& l, std::size_t r) {
  return std::string_view(raw).substr(l.Header + r * l.Length + 1, l.Length - 1);
}

char RawFlag(const std::string& raw, const TRawLayout& l, std::size_t r) { return raw[l.Header + r * l.Length]; }

// The records of a document's table as they are now (flags not known).
TDrawnTable RecordsNow(TDBFFile& table) {
  TDrawnTable records;
  const int current = table.RecNo();
  records.reserve(static_cast<std::size_t>(table.RecordCount()));
  for (int r = 1; r <= table.RecordCount(); ++r)
    if (table.GoToRecord(r)) records.push_back({0, std::string(table.CurrentRecordBytes()), table.RecordName(r)});
  if (current > 0) table.GoToRecord(current);
  return records;
}

bool SameRecords(const TDrawnTable& now, const TDrawnTable& drawn) {
  if (now.size() != drawn.size()) return false;
  for (std::size_t k = 0; k < now.size(); ++k)
    if (now[k].Bytes != drawn[k].Bytes) return false;
  return true;
}

// Which drawn record each record of the table now is (-1: added in the
// view). The view changes fields in place, appends records and removes
// records, never reorders them: a record whose bytes are those of a drawn
// record later than the last one matched is that record; between two such
// records, and after the last, the records not matched are the drawn ones
// not matched there, in order, with their fields corrected; what is left
// over was removed (drawn) or added (now).
std::vector<int> MatchDrawn(const TDrawnTable& now, const TDrawnTable& drawn) {
  // Drawn from the table as it is loaded now: each record is known by its
  // name, so that a removed record's flag never passes to a corrected
  // neighbour.
  if (!now.empty() && !drawn.empty() && drawn.front().Name.Load != 0 && drawn.front().Name.Load == now.front().Name.Load) {
    std::unordered_map<std::size_t, int> byName;
    for (std::size_t k = 0; k < drawn.size(); ++k)
      if (drawn[k].Name.Load == drawn.front().Name.Load) byName.emplace(drawn[k].Name.Offset, static_cast<int>(k));
    std::vector<int> match(now.size(), -1);
    for (std::size_t e = 0; e < now.size(); ++e) {
      const auto found = byName.find(now[e].Name.Offset);
      if (now[e].Name.Load == drawn.front().Name.Load && found != byName.end()) match[e] = found->second;
    }
    return match;
  }
  std::unordered_map<std::string_view, std::vector<int>> byBytes;
  for (std::size_t k = 0; k < drawn.size(); ++k) byBytes[drawn[k].Bytes].push_back(static_cast<int>(k));
  std::vector<int> match(now.size(), -1);
  std::vector<std::pair<int, int>> anchors;  // (now, drawn)
  int cursor = 0;
  for (std::size_t e = 0; e < now.size(); ++e) {
    const auto found = byBytes.find(now[e].Bytes);
    if (found == byBytes.end()) continue;
    const auto k = std::lower_bound(found->second.begin(), found->second.end(), cursor);
    if (k == found->second.end()) continue;
    match[e] = *k;
    anchors.emplace_back(static_cast<int>(e), *k);
    cursor = *k + 1;
  }
  anchors.emplace_back(static_cast<int>(now.size()), static_cast<int>(drawn.size()));
  int e0 = 0, k0 = 0;
  for (const auto& [e1, k1] : anchors) {
    for (int e = e0, k = k0; e < e1 && k < k1; ++e, ++k) match[static_cast<std::size_t>(e)] = k;
    e0 = e1 + 1;
    k0 = k1 + 1;
  }
  return match;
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
  std::string Old;              // a second name of the table's present file
  int OldFd = -1;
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
  const TRawLayout layout = LayoutOf(raw);
  const std::size_t header = layout.Header;
  const std::size_t length = layout.Length;
  const std::size_t count = layout.Count;
  if (!layout.Valid || length != edited.RecordLength() || header != edited.HeaderLength() ||
      static_cast<std::size_t>(folder.RecordCount()) != count)
    return fault;
  // The bytes read twice must be one content: the table as read is the file.
  for (std::size_t r = 0; r < count; ++r) {
    folder.GoToRecord(static_cast<int>(r) + 1);
    if (folder.CurrentRecordBytes() != RawRecord(raw, layout, r)) return fault;
  }
  // The drawn records in the file now, in order, each with the deletion
  // flag it had: a record deleted meanwhile is a change of the file.
  std::vector<int> at;  // 1-based record numbers
  at.reserve(drawn.size());
  std::size_t next = 0;
  for (const TDrawnRecord& d : drawn) {
    while (next < count && (RawRecord(raw, layout, next) != d.Bytes || (d.Flag != 0 && RawFlag(raw, layout, next) != d.Flag)))
      ++next;
    if (next == count) return fault;
    at.push_back(static_cast<int>(++next));
  }

  const TDrawnTable now = RecordsNow(edited);
  const std::vector<int> match = MatchDrawn(now, drawn);

  // A key another document of the folder has: the main table's records
  // whose key changed or that are new, against the records of the others.
  if (mainTable) {
    std::vector<bool> isDrawn(count + 1, false);
    for (const int r : at) isDrawn[static_cast<std::size_t>(r)] = true;
    std::vector<std::string> others;
    for (std::size_t r = 1; r <= count; ++r)
      if (!isDrawn[r]) others.push_back(RecordKey(folder, static_cast<int>(r), keyFields));
    const int current = edited.RecNo();
    for (std::size_t e = 0; e < now.size() && fault.What == TPlanFault::Changed; ++e) {
      const std::string key = RecordKey(edited, static_cast<int>(e) + 1, keyFields);
      if (key.empty()) continue;
      if (match[e] >= 0 && RecordKey(folder, at[static_cast<std::size_t>(match[e])], keyFields) == key) continue;
      bool taken = std::find(others.begin(), others.end(), key) != others.end();
      for (std::size_t o = 0; !taken && o < now.size(); ++o)
        taken = o != e && RecordKey(edited, static_cast<int>(o) + 1, keyFields) == key;
      if (taken) {
        fault.What = TPlanFault::Key;
        fault.KeyText = key;
      }
    }
    if (current > 0) edited.GoToRecord(current);
    if (fault.What == TPlanFault::Key) return fault;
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
  // A record keeps its own deletion flag wherever it goes; an added one is not deleted.
  auto emitNow = [&](std::size_t e) {
    const int k = match[e];
    const char flag = k < 0 ? ' ' : RawFlag(raw, layout, static_cast<std::size_t>(at[static_cast<std::size_t>(k)] - 1));
    out.push_back(flag);
    out += now[e].Bytes;
    plan.Saved.push_back({flag, now[e].Bytes, now[e].Name});
  };
  std::size_t slot = 0;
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
  plan.StructuralIndex = (static_cast<unsigned char>(raw[28]) & 0x01) != 0;
  fault.What = TPlanFault::None;
  return fault;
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
  if (!WriteAll(plan.Fd, plan.Bytes) || ::fsync(plan.Fd) != 0) return false;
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

// A second name (a hard link, named as the temporary files are, so that a
// cleanup removes it when a save leaves it behind) for the table's present
// file: a save that cannot replace every table puts back those it replaced.
// False where the file system has no hard links; the save then goes on
// without the way back for this table.
bool KeepOld(TTablePlan& plan) {
  const std::string tmpl = ExtractFilePath(plan.Target) + "." + ExtractFileName(plan.Target) + std::string(kTempMark) +
                           std::string(kTempRandom, 'X');
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    // mkstemp picks a free name; link needs it free again.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(name.data());
    if (::link(plan.Target.c_str(), name.data()) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    plan.Old = name.data();
    // Locked like the temporary files while this save runs.
    plan.OldFd = ::open(plan.Old.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (plan.OldFd >= 0 && ::flock(plan.OldFd, LOCK_EX) != 0) {
      // Unlocked, it can only be taken for a leftover after this save ended.
    }
    return true;
  }
  return false;
}

void DropOld(TTablePlan& plan) {
  if (!plan.Old.empty()) ::unlink(plan.Old.c_str());
  plan.Old.clear();
  if (plan.OldFd >= 0) ::close(plan.OldFd);
  plan.OldFd = -1;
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

std::vector<TDrawnTable> DrawRecords(const TDBFBase& document) {
  std::vector<TDrawnTable> drawn;
  for (const auto& table : document.Tables()) {
    TDrawnTable records = RecordsNow(*table);
    // Each record's flag from the table's file, the records found in order.
    std::string raw;
    if (ReadWholeFile(table->FileName(), raw)) {
      const TRawLayout layout = LayoutOf(raw);
      std::size_t next = 0;
      for (TDrawnRecord& r : records) {
        if (!layout.Valid || layout.Length != table->RecordLength()) break;
        while (next < layout.Count && RawRecord(raw, layout, next) != r.Bytes) ++next;
        if (next == layout.Count) break;
        r.Flag = RawFlag(raw, layout, next++);
      }
    }
    drawn.push_back(std::move(records));
  }
  return drawn;
}

namespace {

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
    const std::string question =
        indexes + "Фериан не обновляет индексы: после сохранения индекс нужно перестроить в программе декларирования. Сохранить изменения?"_w;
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
  for (TTablePlan& plan : plans) KeepOld(plan);
  for (std::size_t i = 0; i < plans.size(); ++i) {
    TTablePlan& plan = plans[i];
    if (::rename(plan.Temporary.c_str(), plan.Target.c_str()) == 0) {
      plan.Temporary.clear();
      SyncFolder(plan.Target);
      continue;
    }
    // The tables replaced so far get their files back.
    std::vector<std::size_t> replaced;
    for (std::size_t j = 0; j < i; ++j) {
      TTablePlan& done = plans[j];
      if (!done.Old.empty() && ::rename(done.Old.c_str(), done.Target.c_str()) == 0) {
        done.Old.clear();
        SyncFolder(done.Target);
      } else {
        replaced.push_back(j);
      }
    }
    for (TTablePlan& p : plans) {
      DropTemporary(p);
      DropOld(p);
    }
    message = "Не удалось заменить файл "_w + plan.Path;
    if (replaced.empty()) {
      message += ". Изменения не сохранены: ни один файл документа не изменен"_w;
      return false;
    }
    message += ". Изменения документа сохранены не полностью: записаны только "_w;
    for (std::size_t k = 0; k < replaced.size(); ++k)
      message += (k ? ", " : "") + ExtractFileName(plans[replaced[k]].Path);
    for (const std::size_t j : replaced) drawn[plans[j].Index] = std::move(plans[j].Saved);
    return false;
  }
  for (TTablePlan& plan : plans) {
    DropTemporary(plan);
    DropOld(plan);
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
