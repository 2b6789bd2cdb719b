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
#include <functional>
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

// One file of the document's save: a table of the document, or the set's
// link file beside the main table.
struct TTablePlan {
  TDBFFile* Edited = nullptr;   // none for the link file
  std::size_t Index = 0;        // in the document's tables
  std::string Path;             // as the document names it
  std::string Target;           // the file it leads to
  // The file opened and locked against other writers from before it is
  // read until the last replacement, its bytes and its state as read.
  int Held = -1;
  std::string Raw;
  struct stat Read{};
  std::string Bytes;            // the file's new content
  TDrawnTable Saved;            // the document's records as written
  std::vector<std::string> Indexes;
  bool StructuralIndex = false;
  // Each record's number after the save by its number before (0: removed),
  // and the document's first record before and after (0: none): what the
  // set's link file points to.
  std::vector<int> Renumbered;
  int FirstBefore = 0;
  int FirstAfter = 0;
  // Written into the present file instead of replacing it: the file has a
  // second name, or the new file could not be given the table's owner and
  // group.
  bool InPlace = false;
  std::string Temporary;        // the new content, complete before anything is replaced
  int Fd = -1;
  struct stat Written{};
  std::string Old;              // the present file's content: a second name of it, or a copy when in place
  int OldFd = -1;
  bool Replaced = false;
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

// The drawn records in the file, in order, each with the deletion flag it
// had (1-based numbers); empty when one of them is not there.
std::vector<int> FindDrawn(const std::string& raw, const TRawLayout& layout, const TDrawnTable& drawn) {
  std::vector<int> at;
  at.reserve(drawn.size());
  std::size_t next = 0;
  for (const TDrawnRecord& d : drawn) {
    while (next < layout.Count &&
           (RawRecord(raw, layout, next) != d.Bytes || (d.Flag != 0 && RawFlag(raw, layout, next) != d.Flag)))
      ++next;
    if (next == layout.Count) return {};
    at.push_back(static_cast<int>(++next));
  }
  return at;
}

// Finds the records the document was drawn with in the table's file as this
// save read it and forms the file's new content: the folder's bytes with the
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
  TDBFFile folder(rt);
  const std::string& raw = plan.Raw;
  if (!folder.OpenTable(plan.Target, false)) return fault;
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
  // A record deleted meanwhile is a change of the file.
  const std::vector<int> at = FindDrawn(raw, layout, drawn);
  if (at.size() != drawn.size()) return fault;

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
  plan.Renumbered.assign(count + 1, 0);
  plan.FirstBefore = at.empty() ? 0 : at.front();
  plan.FirstAfter = 0;
  int written = 0;  // records of the new content so far
  // A record keeps its own deletion flag wherever it goes; an added one is not deleted.
  auto emitNow = [&](std::size_t e) {
    const int k = match[e];
    const char flag = k < 0 ? ' ' : RawFlag(raw, layout, static_cast<std::size_t>(at[static_cast<std::size_t>(k)] - 1));
    out.push_back(flag);
    out += now[e].Bytes;
    plan.Saved.push_back({flag, now[e].Bytes, now[e].Name});
    if (++written, plan.FirstAfter == 0) plan.FirstAfter = written;
    if (k >= 0) plan.Renumbered[static_cast<std::size_t>(at[static_cast<std::size_t>(k)])] = written;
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
    plan.Renumbered[r] = ++written;
  }
  // A document without records so far: its records after the others.
  while (slot < now.size()) emitNow(slot++);
  out.append(raw, header + count * length, std::string::npos);
  fault.What = TPlanFault::None;
  return fault;
}

// The whole content of an open file.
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

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

enum class TLock { Held, Busy, NoWrite, Gone };

// Opens the file for writing and locks it whole against other writers,
// without waiting: a record lock of the open file (which other programs'
// record locks, here and on file servers, see and honour) and a flock on
// the same open file. A file system that has no locks at all is written
// without them; the check before the replacement still guards it.
TLock HoldFile(TTablePlan& plan) {
  plan.Held = ::open(plan.Target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (plan.Held < 0) return errno == EACCES || errno == EROFS || errno == EPERM || errno == ETXTBSY ? TLock::NoWrite : TLock::Gone;
  if (::fstat(plan.Held, &plan.Read) != 0 || !S_ISREG(plan.Read.st_mode)) return TLock::Gone;
  struct flock whole{};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  if (::fcntl(plan.Held, F_OFD_SETLK, &whole) != 0 && (errno == EAGAIN || errno == EACCES)) return TLock::Busy;
  if (::flock(plan.Held, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return TLock::Busy;
  if (!ReadHeld(plan.Held, plan.Raw) || ::fstat(plan.Held, &plan.Read) != 0) return TLock::Gone;
  return static_cast<std::size_t>(plan.Read.st_size) == plan.Raw.size() ? TLock::Held : TLock::Gone;
}

// The file under the table's name is still the one this save read, with
// the same size, modification time and bytes.
bool UnchangedSinceRead(const TTablePlan& plan) {
  struct stat named{}, held{};
  if (::stat(plan.Target.c_str(), &named) != 0 || ::fstat(plan.Held, &held) != 0) return false;
  if (named.st_ino != held.st_ino || named.st_dev != held.st_dev || held.st_size != plan.Read.st_size ||
      !SameTime(held.st_mtim, plan.Read.st_mtim))
    return false;
  std::string now;
  return ReadHeld(plan.Held, now) && now == plan.Raw;
}

// A new file beside the target, named as the temporary files are, locked
// while this save runs (so that a cleanup elsewhere leaves it alone); its
// path in name.
int MakeBeside(const std::string& target, std::string& name) {
  const std::string tmpl = ExtractFilePath(target) + "." + ExtractFileName(target) + std::string(kTempMark) +
                           std::string(kTempRandom, 'X');
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  const int fd = ::mkstemp(buf.data());
  if (fd < 0) return fd;
  name = buf.data();
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Only this save knows the new name; the lock is for the cleanup of others.
  }
  return fd;
}

// The new content in a temporary file beside the table's file, given the
// table's permissions, owner and group. Where the owner or the group cannot
// be given (a save by another user of a shared folder) and where the file
// has a second name, the table is later written in place from it, and a
// copy of the present content is kept beside it instead of a second name.
bool WriteTemporary(TTablePlan& plan) {
  plan.Fd = MakeBeside(plan.Target, plan.Temporary);
  if (plan.Fd < 0) return false;
  if (!WriteAll(plan.Fd, plan.Bytes)) return false;
  plan.InPlace = plan.Read.st_nlink > 1;
  if (::fchown(plan.Fd, plan.Read.st_uid, plan.Read.st_gid) != 0) plan.InPlace = true;
  if (::fchmod(plan.Fd, plan.Read.st_mode & 07777) != 0) plan.InPlace = true;
  if (::fsync(plan.Fd) != 0 || ::fstat(plan.Fd, &plan.Written) != 0) return false;
  if (plan.InPlace) {
    plan.OldFd = MakeBeside(plan.Target, plan.Old);
    return plan.OldFd >= 0 && WriteAll(plan.OldFd, plan.Raw) && ::fsync(plan.OldFd) == 0;
  }
  return true;
}

// A second name (a hard link, named as the temporary files are, so that a
// cleanup removes it when a save leaves it behind) for the table's present
// file: a save that cannot replace every table puts back those it replaced.
// The table's own lock keeps other cleanups away from it while this save
// runs. False where the file system has no hard links; the save then goes on
// without the way back for this table.
bool KeepOld(TTablePlan& plan) {
  if (plan.InPlace) return true;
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
    return true;
  }
  return false;
}

// Writes bytes as the whole content of an open file.
bool WriteInPlace(int fd, std::string_view bytes) {
  if (::lseek(fd, 0, SEEK_SET) != 0 || !WriteAll(fd, bytes)) return false;
  return ::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && ::fsync(fd) == 0;
}

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

void DropTemporary(TTablePlan& plan) {
  if (!plan.Temporary.empty()) ::unlink(plan.Temporary.c_str());
  plan.Temporary.clear();
  CloseFd(plan.Fd);
}

void DropOld(TTablePlan& plan) {
  if (!plan.Old.empty()) ::unlink(plan.Old.c_str());
  plan.Old.clear();
  CloseFd(plan.OldFd);
}

void SyncFolder(const std::string& path) {
  const int fd = ::open(ExtractFilePath(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (::fsync(fd) != 0) {
    // The rename stands; only its durability is not confirmed.
  }
  ::close(fd);
}

std::int32_t I32At(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

// ---- the list of a save's replacements ---------------------------------------------------------
//
// Written and synced beside the document's main table before the first table
// is replaced, removed after the last: a save killed in between is
// completed or undone from it at the next save or check of the folder.
// Each field is its length, ':', its bytes and a line end.

constexpr std::string_view kJournalMark = ".ferian-save-journal-";
constexpr std::string_view kJournalHead = "ferian-save 1";
constexpr std::string_view kJournalEnd = "end";

struct TJournalEntry {
  bool InPlace = false;
  std::string Target, New, Old;
  long long OldIno = 0, OldSize = 0, OldSec = 0, OldNsec = 0;  // the table as this save read it
  long long NewIno = 0, NewSize = 0, NewSec = 0, NewNsec = 0;  // the new file as written
};

struct TJournal {
  std::string Document;
  std::vector<TJournalEntry> Entries;
};

void PutField(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out += field;
  out += '\n';
}

std::string JournalText(const TJournal& j) {
  std::string out;
  PutField(out, kJournalHead);
  PutField(out, j.Document);
  PutField(out, std::to_string(j.Entries.size()));
  for (const TJournalEntry& e : j.Entries) {
    PutField(out, e.InPlace ? "in place" : "rename");
    PutField(out, e.Target);
    PutField(out, e.New);
    PutField(out, e.Old);
    for (const long long n : {e.OldIno, e.OldSize, e.OldSec, e.OldNsec, e.NewIno, e.NewSize, e.NewSec, e.NewNsec})
      PutField(out, std::to_string(n));
  }
  PutField(out, kJournalEnd);
  return out;
}

// False for a list that is not whole (its save was killed while writing
// it, before anything was replaced) or not one of ours.
bool ParseJournal(std::string_view text, TJournal& j) {
  std::vector<std::string_view> fields;
  while (!text.empty()) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 9) return false;
    std::size_t length = 0;
    for (const char c : text.substr(0, colon)) {
      if (c < '0' || c > '9') return false;
      length = length * 10 + static_cast<std::size_t>(c - '0');
    }
    if (text.size() < colon + 1 + length + 1 || text[colon + 1 + length] != '\n') return false;
    fields.push_back(text.substr(colon + 1, length));
    text.remove_prefix(colon + 1 + length + 1);
  }
  auto number = [](std::string_view f, long long& n) {
    if (f.empty() || f.size() > 19) return false;
    n = 0;
    for (const char c : f) {
      if (c < '0' || c > '9') return false;
      n = n * 10 + (c - '0');
    }
    return true;
  };
  long long count = 0;
  if (fields.size() < 4 || fields[0] != kJournalHead || !number(fields[2], count) || count > 1000 ||
      fields.size() != 3 + static_cast<std::size_t>(count) * 12 + 1 || fields.back() != kJournalEnd)
    return false;
  j.Document = std::string(fields[1]);
  j.Entries.clear();
  for (long long k = 0; k < count; ++k) {
    const std::string_view* f = &fields[3 + static_cast<std::size_t>(k) * 12];
    TJournalEntry e;
    e.InPlace = f[0] == "in place";
    e.Target = std::string(f[1]);
    e.New = std::string(f[2]);
    e.Old = std::string(f[3]);
    long long* numbers[] = {&e.OldIno, &e.OldSize, &e.OldSec, &e.OldNsec, &e.NewIno, &e.NewSize, &e.NewSec, &e.NewNsec};
    for (std::size_t n = 0; n < 8; ++n)
      if (!number(f[4 + n], *numbers[n])) return false;
    // Only files of a save beside their table are ever renamed or removed.
    auto beside = [&](const std::string& file) {
      return ExtractFilePath(file) == ExtractFilePath(e.Target) && IsSaveTemporaryName(ExtractFileName(file));
    };
    if (e.Target.empty() || !beside(e.New) || (!e.Old.empty() && !beside(e.Old))) return false;
    j.Entries.push_back(std::move(e));
  }
  return true;
}

bool IsJournalName(std::string_view name) {
  if (name.size() != kJournalMark.size() + kTempRandom || name.substr(0, kJournalMark.size()) != kJournalMark)
    return false;
  for (const char c : name.substr(kJournalMark.size()))
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  return true;
}

std::vector<std::string> JournalsIn(const std::string& dir) {
  std::vector<std::string> found;
  DIR* d = ::opendir(dir.c_str());
  if (!d) return found;
  while (const dirent* e = ::readdir(d))
    if (IsJournalName(e->d_name)) found.push_back(dir + e->d_name);
  ::closedir(d);
  std::sort(found.begin(), found.end());
  return found;
}

// The list written, synced and held (locked) in the folder; its path in
// path, its descriptor returned (-1: it could not be written).
int WriteJournal(const std::string& folder, const TJournal& j, std::string& path) {
  const std::string tmpl = folder + std::string(kJournalMark) + std::string(kTempRandom, 'X');
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  const int fd = ::mkstemp(buf.data());
  if (fd < 0) return fd;
  path = buf.data();
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !WriteAll(fd, JournalText(j)) || ::fsync(fd) != 0) {
    ::unlink(path.c_str());
    ::close(fd);
    path.clear();
    return -1;
  }
  SyncFolder(path);
  return fd;
}

void DropJournal(std::string& path, int& fd) {
  if (!path.empty()) {
    ::unlink(path.c_str());
    SyncFolder(path);
  }
  path.clear();
  CloseFd(fd);
}

std::string JoinedNames(const std::vector<std::string>& paths) {
  std::string out;
  for (const std::string& p : paths) out += (out.empty() ? "" : ", ") + ExtractFileName(p);
  return out;
}

// One interrupted save's list: its tables completed from the new files
// where none of the tables not yet replaced changed since, else put back
// from the old ones where none of those replaced changed since. The text
// for the user; open stays true while the list must stay.
std::string FinishJournal(const std::string& journal, bool& open) {
  const int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st{};
  // A save still running holds its list.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    open = true;
    return {};
  }
  std::string text;
  TJournal j;
  if (!ReadHeld(fd, text) || !ParseJournal(text, j)) {
    // Killed while the list was written: nothing was replaced yet.
    ::unlink(journal.c_str());
    ::close(fd);
    return {};
  }
  const std::string document = "Сохранение исправлений документа "_w + j.Document + " было прервано"_w;
  // The tables held against other writers while they are put right.
  std::vector<TTablePlan> held(j.Entries.size());
  auto release = [&] {
    for (TTablePlan& h : held) CloseFd(h.Held);
    ::close(fd);
  };
  for (std::size_t k = 0; k < j.Entries.size(); ++k) {
    held[k].Target = j.Entries[k].Target;
    if (HoldFile(held[k]) == TLock::Busy) {
      release();
      open = true;
      return document + ". Файл "_w + j.Entries[k].Target +
             " занят другой программой; сохранение будет завершено или отменено при следующей проверке"_w;
    }
  }
  enum TState { NotDone, Done, Partial, Other };
  std::vector<TState> state(j.Entries.size(), Other);
  std::vector<std::string> newBytes(j.Entries.size()), oldBytes(j.Entries.size());
  for (std::size_t k = 0; k < j.Entries.size(); ++k) {
    const TJournalEntry& e = j.Entries[k];
    const TTablePlan& h = held[k];
    if (h.Held < 0 || h.Read.st_nlink == 0) continue;
    if (e.InPlace) {
      // Its content tells: the new, the old, or a write of it cut short.
      const bool haveNew = ReadWholeFile(e.New, newBytes[k]) && static_cast<long long>(newBytes[k].size()) == e.NewSize;
      const bool haveOld = ReadWholeFile(e.Old, oldBytes[k]) && static_cast<long long>(oldBytes[k].size()) == e.OldSize;
      if (haveNew && h.Raw == newBytes[k]) state[k] = Done;
      else if (haveOld && h.Raw == oldBytes[k]) state[k] = NotDone;
      else if (haveNew && haveOld) state[k] = Partial;  // a write of it cut short: either content may go in again
    } else if (static_cast<long long>(h.Read.st_ino) == e.NewIno) {
      state[k] = Done;
    } else if (static_cast<long long>(h.Read.st_ino) == e.OldIno) {
      state[k] = NotDone;
    }
  }
  // Completed: every table not yet replaced is as the save read it, and its new file is there.
  bool complete = true, undo = true;
  for (std::size_t k = 0; k < j.Entries.size(); ++k) {
    const TJournalEntry& e = j.Entries[k];
    const TTablePlan& h = held[k];
    struct stat named{};
    if (state[k] == Other) complete = undo = false;
    if (state[k] == NotDone || state[k] == Partial) {
      if (e.InPlace) {
        complete = complete && !newBytes[k].empty();
      } else {
        complete = complete && h.Read.st_size == e.OldSize && h.Read.st_mtim.tv_sec == e.OldSec &&
                   h.Read.st_mtim.tv_nsec == e.OldNsec && ::stat(e.New.c_str(), &named) == 0 &&
                   static_cast<long long>(named.st_ino) == e.NewIno;
      }
    }
    if (state[k] == Done || state[k] == Partial) {
      if (e.InPlace) {
        undo = undo && static_cast<long long>(oldBytes[k].size()) == e.OldSize && !e.Old.empty();
      } else {
        undo = undo && h.Read.st_size == e.NewSize && h.Read.st_mtim.tv_sec == e.NewSec &&
               h.Read.st_mtim.tv_nsec == e.NewNsec && !e.Old.empty() && ::stat(e.Old.c_str(), &named) == 0 &&
               static_cast<long long>(named.st_ino) == e.OldIno;
      }
    }
  }
  std::vector<std::string> names;
  bool ok = complete || undo;
  for (std::size_t k = 0; ok && k < j.Entries.size(); ++k) {
    const TJournalEntry& e = j.Entries[k];
    if (complete && (state[k] == NotDone || state[k] == Partial)) {
      ok = e.InPlace ? WriteInPlace(held[k].Held, newBytes[k]) : ::rename(e.New.c_str(), e.Target.c_str()) == 0;
      if (ok) SyncFolder(e.Target);
    } else if (!complete && (state[k] == Done || state[k] == Partial)) {
      ok = e.InPlace ? WriteInPlace(held[k].Held, oldBytes[k]) : ::rename(e.Old.c_str(), e.Target.c_str()) == 0;
      if (ok) SyncFolder(e.Target);
    } else {
      continue;
    }
    names.push_back(e.Target);
  }
  if (!ok) {
    release();
    open = true;
    std::vector<std::string> kept;
    for (const TJournalEntry& e : j.Entries) kept.push_back(e.Target);
    return document + ", и его нельзя ни завершить, ни отменить: файлы документа ("_w + JoinedNames(kept) +
           ") изменены после прерванного сохранения. Прежнее и новое содержимое файлов сохранено рядом с ними"_w;
  }
  for (const TJournalEntry& e : j.Entries) {
    for (const std::string* p : {&e.New, &e.Old}) {
      struct stat left{};
      if (!p->empty() && ::lstat(p->c_str(), &left) == 0 && S_ISREG(left.st_mode) &&
          IsSaveTemporaryName(ExtractFileName(*p)))
        ::unlink(p->c_str());
    }
  }
  ::unlink(journal.c_str());
  SyncFolder(journal);
  release();
  if (names.empty()) names.push_back(j.Entries.empty() ? std::string() : j.Entries.front().Target);
  if (complete)
    return document + ". Сохранение завершено: записаны файлы "_w + JoinedNames(names);
  return document + ". Сохранение отменено: файлы "_w + JoinedNames(names) + " возвращены в прежнее состояние"_w;
}

// The set's link file beside the main table (the main table's name with
// ".idx"), rewritten with every record number the save moves, where it
// links this folder's tables now (its counts are the folder's): the links of
// the other documents follow their records, the document's own go to its
// records as saved. False when the link file is held by another program.
// Absent, not matching or not whole, it is left alone: no reader takes it.
TLock PlanLinkFile(const TDBFBase& document, const std::vector<TDrawnTable>& drawn, std::vector<TTablePlan>& plans,
                   TTablePlan& link) {
  const auto& tables = document.Tables();
  // Only a save that moves records or the document's first record changes links.
  bool moves = false;
  for (const TTablePlan& p : plans) {
    if (!p.Edited || p.Index == 0) continue;
    moves = moves || p.FirstAfter != p.FirstBefore;
    for (std::size_t r = 1; r < p.Renumbered.size(); ++r)
      moves = moves || (p.Renumbered[r] != 0 && p.Renumbered[r] != static_cast<int>(r));
  }
  if (!moves || tables.empty()) return TLock::Gone;
  const std::string named = ChangeFileExt(tables[0]->FileName(), ".idx");
  const std::string found = FindNameInFolder(ExtractFilePath(named), ExtractFileName(named));
  if (found.empty()) return TLock::Gone;
  link.Path = ExtractFilePath(named) + found;
  link.Target = RealTarget(link.Path);
  if (link.Target.empty()) return TLock::Gone;
  // The main table's records as the folder holds them (as this save wrote
  // or read them, else as the file is now).
  std::string mainRaw;
  const TTablePlan* mainPlan = nullptr;
  for (const TTablePlan& p : plans)
    if (p.Edited && p.Index == 0) mainPlan = &p;
  if (mainPlan) {
    mainRaw = mainPlan->Raw;
  } else if (!ReadWholeFile(tables[0]->FileName(), mainRaw)) {
    return TLock::Gone;
  }
  const TRawLayout mainLayout = LayoutOf(mainRaw);
  if (!mainLayout.Valid || (mainPlan && LayoutOf(mainPlan->Bytes).Count != mainLayout.Count)) return TLock::Gone;
  const std::vector<int> mainAt = drawn.empty() ? std::vector<int>() : FindDrawn(mainRaw, mainLayout, drawn[0]);
  const int row = mainAt.empty() ? 0 : mainAt.front();
  const TLock lock = HoldFile(link);
  if (lock != TLock::Held) return lock;
  const std::string& raw = link.Raw;
  const std::size_t subTables = tables.size() - 1;
  if (raw.size() < 8 || I32At(raw, 0) != static_cast<std::int32_t>(mainLayout.Count) ||
      I32At(raw, 4) != static_cast<std::int32_t>(subTables) ||
      raw.size() < 8 + 4 * mainLayout.Count * subTables || row == 0)
    return TLock::Gone;
  link.Bytes = raw;
  for (const TTablePlan& p : plans) {
    if (!p.Edited || p.Index == 0) continue;
    auto cellAt = [&](std::size_t r) { return 8 + 4 * ((r - 1) * subTables + (p.Index - 1)); };
    const auto records = static_cast<std::int32_t>(p.Renumbered.size()) - 1;
    for (std::size_t r = 1; r <= mainLayout.Count; ++r) {
      const std::int32_t cell = I32At(raw, cellAt(r));
      std::int32_t now = cell;
      if (static_cast<int>(r) == row) {
        now = p.FirstAfter;
      } else if (cell > 0 && cell <= records) {
        // The record it points to, or where that one was removed the first
        // of its document's records that stays (they run to the next first
        // record another row points to).
        std::int32_t end = records + 1;
        for (std::size_t o = 1; o <= mainLayout.Count; ++o) {
          const std::int32_t other = I32At(raw, cellAt(o));
          if (other > cell && other < end) end = other;
        }
        now = 0;
        for (std::int32_t c = cell; c < end && now == 0; ++c) now = p.Renumbered[static_cast<std::size_t>(c)];
      }
      PutI32At(link.Bytes, cellAt(r), static_cast<std::uint32_t>(now));
    }
  }
  if (link.Bytes == raw) return TLock::Gone;
  return TLock::Held;
}

// The hook of a test at the steps of a save.
struct TSaveHookState {
  TSaveStepHook Hook;
};

bool GoOn(TRuntime& rt, TSaveStep step, const std::string& table) {
  TSaveHookState* s = rt.FindState<TSaveHookState>();
  return !s || !s->Hook || s->Hook(step, table);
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

void SetSaveStepHook(TRuntime& rt, TSaveStepHook hook) { rt.State<TSaveHookState>().Hook = std::move(hook); }

std::string FinishInterruptedSaves(std::string_view folder, bool& open) {
  open = false;
  const std::string dir = IncludeTrailingPathDelimiter(folder.empty() ? std::string_view("./") : folder);
  std::string told;
  for (const std::string& journal : JournalsIn(dir)) {
    const std::string text = FinishJournal(journal, open);
    if (!text.empty()) told += (told.empty() ? "" : "\r\n") + text;
  }
  return told;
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
  const std::string folder = ExtractFilePath(tables[0]->FileName());
  bool open = false;
  const std::string finished = FinishInterruptedSaves(folder, open);
  if (open) {
    message = (finished.empty() ? "Сохранение исправлений другого документа этой папки еще не закончено"_w : finished) +
              ". Изменения не сохранены: ни один файл документа не изменен"_w;
    return false;
  }
  if (!finished.empty()) ShowMessageBox(rt, finished, TMsgKind::Information);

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
  struct TClose {
    std::vector<TTablePlan>& plans;
    TTablePlan& link;
    ~TClose() {
      CloseFd(link.Held);
      for (TTablePlan& p : plans) CloseFd(p.Held);
    }
  };
  TTablePlan link;
  TClose closing{plans, link};

  const std::string changedText = " изменен после загрузки. Изменения не сохранены"_w;
  const std::string nothingText = ". Изменения не сохранены: ни один файл документа не изменен"_w;
  for (TTablePlan& plan : plans) {
    plan.Target = RealTarget(plan.Path);
    if (plan.Target.empty()) {
      message = "Файл "_w + plan.Path + changedText;
      return false;
    }
    RemoveLeftSaveFiles(ExtractFilePath(plan.Target));
  }
  // A table the user cannot write refuses the whole document before anything is written.
  for (const TTablePlan& plan : plans) {
    if (ReadOnlyEntry(plan.Target, false) || ReadOnlyEntry(ExtractFilePath(plan.Target), true)) {
      message = "Файл "_w + plan.Path + " защищен от записи"_w + nothingText;
      return false;
    }
  }
  // The declaration program's indexes are not kept up to date here: the user
  // decides, knowing which index must be rebuilt. Asked before the tables
  // are read, so that reading them and replacing them follow each other.
  std::string indexes;
  for (TTablePlan& plan : plans) {
    std::string head;
    plan.Indexes = IndexFilesBeside(plan.Path);
    plan.StructuralIndex = ReadWholeFile(plan.Target, head) && head.size() > 28 &&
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
  // Each table held against other writers before it is read, until the last
  // replacement; one held by another program refuses the document at once.
  for (TTablePlan& plan : plans) {
    const TLock lock = HoldFile(plan);
    if (lock == TLock::Held) continue;
    if (lock == TLock::Busy) message = "Файл "_w + plan.Path + " занят другой программой"_w + nothingText;
    else if (lock == TLock::NoWrite) message = "Файл "_w + plan.Path + " защищен от записи"_w + nothingText;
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
  const TLock linkLock = PlanLinkFile(document, drawn, plans, link);
  if (linkLock == TLock::Busy) {
    message = "Файл "_w + link.Path + " занят другой программой"_w + nothingText;
    return false;
  }
  std::vector<TTablePlan*> files;
  for (TTablePlan& plan : plans) files.push_back(&plan);
  if (linkLock == TLock::Held) files.push_back(&link);

  auto dropAll = [&] {
    for (TTablePlan* p : files) {
      DropTemporary(*p);
      DropOld(*p);
    }
  };
  // Every file to its temporary file first; one failure replaces none.
  for (TTablePlan* plan : files) {
    if (WriteTemporary(*plan) && KeepOld(*plan)) continue;
    dropAll();
    message = "Не удалось записать файл "_w + plan->Path + " (нет места на диске или ошибка записи)"_w + nothingText;
    return false;
  }
  // Checked again right before the replacement: a write of another program
  // since the file was read is kept, and nothing is replaced.
  if (!GoOn(rt, TSaveStep::Replacing, files.front()->Path)) return false;
  for (TTablePlan* plan : files) {
    if (UnchangedSinceRead(*plan)) continue;
    dropAll();
    message = "Файл "_w + plan->Path + changedText;
    return false;
  }
  // The list of the replacements, synced before the first one.
  TJournal journal;
  {
    TDBFFile& main = *tables[0];
    const int current = main.RecNo();
    journal.Document = main.RecordCount() > 0 ? RecordKey(main, 1, key) : std::string();
    if (current > 0) main.GoToRecord(current);
    if (journal.Document.empty()) journal.Document = ExtractFileName(tables[0]->FileName());
  }
  for (const TTablePlan* p : files) {
    TJournalEntry e;
    e.InPlace = p->InPlace;
    e.Target = p->Target;
    e.New = p->Temporary;
    e.Old = p->Old;
    e.OldIno = static_cast<long long>(p->Read.st_ino);
    e.OldSize = p->Read.st_size;
    e.OldSec = p->Read.st_mtim.tv_sec;
    e.OldNsec = p->Read.st_mtim.tv_nsec;
    e.NewIno = static_cast<long long>(p->Written.st_ino);
    e.NewSize = p->Written.st_size;
    e.NewSec = p->Written.st_mtim.tv_sec;
    e.NewNsec = p->Written.st_mtim.tv_nsec;
    journal.Entries.push_back(std::move(e));
  }
  std::string journalPath;
  int journalFd = WriteJournal(IncludeTrailingPathDelimiter(folder.empty() ? std::string("./") : folder), journal,
                               journalPath);
  if (journalFd < 0) {
    dropAll();
    message = "Не удалось записать файл в папку "_w + folder + " (нет места на диске или ошибка записи)"_w + nothingText;
    return false;
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    TTablePlan& plan = *files[i];
    const bool replaced = plan.InPlace ? WriteInPlace(plan.Held, plan.Bytes)
                                       : ::rename(plan.Temporary.c_str(), plan.Target.c_str()) == 0;
    if (replaced) {
      plan.Replaced = true;
      if (!plan.InPlace) plan.Temporary.clear();
      SyncFolder(plan.Target);
      if (!GoOn(rt, TSaveStep::Replaced, plan.Path)) {
        // Stopped as a killed program stops: what it wrote stays.
        for (TTablePlan* p : files) {
          CloseFd(p->Fd);
          CloseFd(p->OldFd);
        }
        CloseFd(journalFd);
        return false;
      }
      continue;
    }
    // The files replaced so far get their content back.
    std::vector<std::size_t> kept;
    for (std::size_t j = 0; j <= i; ++j) {
      TTablePlan& done = *files[j];
      if (!done.Replaced && !done.InPlace) continue;
      bool back = false;
      if (done.InPlace) back = WriteInPlace(done.Held, done.Raw);
      else if (!done.Old.empty()) back = ::rename(done.Old.c_str(), done.Target.c_str()) == 0;
      if (back) {
        if (!done.InPlace) done.Old.clear();
        SyncFolder(done.Target);
      } else {
        kept.push_back(j);
      }
    }
    message = "Не удалось заменить файл "_w + plan.Path;
    if (kept.empty()) {
      dropAll();
      DropJournal(journalPath, journalFd);
      message += nothingText;
      return false;
    }
    // Some could not be put back: the list stays, and with it the files
    // the next save or check completes or undoes the document from.
    for (TTablePlan* p : files) {
      CloseFd(p->Fd);
      CloseFd(p->OldFd);
    }
    CloseFd(journalFd);
    message += ". Изменения документа сохранены не полностью: записаны только "_w;
    for (std::size_t k = 0; k < kept.size(); ++k)
      message += (k ? ", " : "") + ExtractFileName(files[kept[k]]->Path);
    for (const std::size_t j : kept)
      if (files[j]->Edited) drawn[files[j]->Index] = std::move(files[j]->Saved);
    return false;
  }
  dropAll();
  DropJournal(journalPath, journalFd);
  for (TTablePlan& plan : plans) drawn[plan.Index] = std::move(plan.Saved);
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
  // The files of an interrupted save whose list is still open are its way
  // back (or forward): none goes while a list is there.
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
