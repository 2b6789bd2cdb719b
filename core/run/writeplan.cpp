#include "core/run/writeplan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/text.h"

namespace ferian {

namespace {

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

}  // namespace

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

namespace {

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

void PutI32At(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::int32_t I32At(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return static_cast<std::int32_t>(v);
}

}  // namespace

// The key of a record of a table, readable: the key fields' values joined by "/".
std::string RecordKey(TDBFFile& table, int record, std::string_view keyFields) {
  if (!table.GoToRecord(record)) return {};
  return table.GetKeyValue(keyFields);
}

namespace {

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

}  // namespace

bool CountsOtherRecords(std::string_view raw, std::size_t& counted, std::size_t& held) {
  if (raw.size() < 32) return false;
  const auto byte = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(raw[at]));
  };
  const std::size_t header = byte(8) | (byte(9) << 8);
  const std::size_t length = byte(10) | (byte(11) << 8);
  if (length < 2 || raw.size() < header) return false;
  counted = byte(4) | (byte(5) << 8) | (byte(6) << 16) | (byte(7) << 24);
  held = (raw.size() - header) / length;
  return counted != held;
}

bool DrawnDocumentKey(TRuntime& rt, const std::string& path, const std::string& raw, const TDrawnRecord& main,
                      std::string_view keyFields, std::string& key) {
  const TRawLayout layout = LayoutOf(raw);
  if (!layout.Valid) return false;
  for (std::size_t r = 0; r < layout.Count; ++r) {
    if (RawRecord(raw, layout, r) != main.Bytes) continue;
    TDBFFile table(rt);
    if (!table.OpenTable(path, false) || static_cast<std::size_t>(table.RecordCount()) != layout.Count ||
        !table.GoToRecord(static_cast<int>(r) + 1) || table.CurrentRecordBytes() != main.Bytes)
      return false;
    key = table.GetKeyValue(keyFields);
    return true;
  }
  return false;
}

TRecordsThere DocumentRecordsThere(TRuntime& rt, const std::string& path, const std::string& raw,
                                   const TDrawnTable& drawn, const std::string* key,
                                   std::string_view keyFields) {
  std::size_t counted = 0, held = 0;
  if (CountsOtherRecords(raw, counted, held)) return TRecordsThere::Torn;
  const TRawLayout layout = LayoutOf(raw);
  if (!layout.Valid) return TRecordsThere::Torn;
  // The records of the document: the whole table, or those of its key.
  std::vector<std::size_t> own;
  if (!key) {
    for (std::size_t r = 0; r < layout.Count; ++r) own.push_back(r);
  } else {
    // The file read as a table (its fields, its code page) is the content given.
    TDBFFile table(rt);
    if (!table.OpenTable(path, false) || static_cast<std::size_t>(table.RecordCount()) != layout.Count)
      return TRecordsThere::Differ;
    for (std::size_t r = 0; r < layout.Count; ++r) {
      if (!table.GoToRecord(static_cast<int>(r) + 1) ||
          table.CurrentRecordBytes() != RawRecord(raw, layout, r))
        return TRecordsThere::Differ;
      if (table.GetKeyValue(keyFields) == *key) own.push_back(r);
    }
  }
  if (own.size() != drawn.size()) return TRecordsThere::Differ;
  // One after another: none of another document's between them.
  if (!own.empty() && own.back() - own.front() + 1 != own.size()) return TRecordsThere::Differ;
  for (std::size_t k = 0; k < own.size(); ++k) {
    const TDrawnRecord& d = drawn[k];
    if (RawRecord(raw, layout, own[k]) != d.Bytes || (d.Flag != 0 && RawFlag(raw, layout, own[k]) != d.Flag))
      return TRecordsThere::Differ;
  }
  return TRecordsThere::Same;
}

// Finds the records the document was drawn with in the table's file as this
// save read it and forms the file's new content: the folder's bytes with the
// document's records put back. Records whose number stays keep their place
// and their flag; the records of the document follow one another where its
// first drawn record stood, the added ones after its last; every other
// record, the header beyond its date and count, and the bytes after the
// records stay as they were.
TPlanFault PlanTable(TRuntime& rt, TTablePlan& plan, const TDrawnTable& drawn, bool mainTable,
                     std::string_view keyFields, TRecordKeys keys) {
  TPlanFault fault;
  fault.What = TPlanFault::Changed;
  TDBFFile& edited = *plan.Edited;
  TDBFFile folder(rt);
  const std::string& raw = plan.Held.Bytes;
  if (!folder.OpenTable(plan.Path, false)) return fault;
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
  plan.Keys.clear();
  const int editedAt = edited.RecNo();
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
    if (keys == TRecordKeys::Take) plan.Keys.push_back(RecordKey(edited, static_cast<int>(e) + 1, keyFields));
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
    if (keys == TRecordKeys::Take) plan.Keys.push_back(RecordKey(folder, static_cast<int>(r), keyFields));
  }
  // A document without records so far: its records after the others.
  while (slot < now.size()) emitNow(slot++);
  if (editedAt > 0) edited.GoToRecord(editedAt);
  out.append(raw, header + count * length, std::string::npos);
  fault.What = TPlanFault::None;
  return fault;
}

namespace {

// The set's link file opened and held as a plain file of the folder: its
// name neither a symbolic link nor anything but a regular file, the file
// opened the one seen. Held, Busy, NoWrite (read all the same where this
// user may read it: link.Held.Read), or Gone where it is not there; else
// the fault in planned.
THold HoldLinkFile(TTablePlan& link, TLinkPlanned& planned) {
  THeldFile& held = link.Held;
  held.Read = false;
  struct stat named{};
  if (::lstat(link.Path.c_str(), &named) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return THold::Gone;
    planned.Error = errno;
    planned.Hold = TLinkHold::Failed;
    return THold::Foreign;
  }
  auto foreign = [&] {
    planned.Hold = TLinkHold::Foreign;
    planned.Link = S_ISLNK(named.st_mode);
    return THold::Foreign;
  };
  if (!S_ISREG(named.st_mode)) return foreign();
  // The file opened is the one seen: a name changed in between is not followed.
  auto opened = [&](int fd) {
    struct stat st{};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_ino == named.st_ino && st.st_dev == named.st_dev;
  };
  held.Fd = ::open(link.Path.c_str(), O_RDWR | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (held.Fd >= 0) {
    if (!opened(held.Fd)) return foreign();
    const THold lock = LockAndRead(held);
    if (lock != THold::Gone) return lock;
    planned.Error = errno;
    planned.Hold = TLinkHold::Failed;
    return THold::Foreign;
  }
  if (errno == ELOOP) return foreign();
  if (errno == ENOENT) return THold::Gone;
  if (errno != EACCES && errno != EPERM && errno != EROFS && errno != ETXTBSY) {
    planned.Error = errno;
    planned.Hold = TLinkHold::Failed;
    return THold::Foreign;
  }
  // One this user cannot write is read all the same: a save that must
  // rewrite it is refused, one that leaves it as it is goes on.
  const int fd = ::open(link.Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    held.Read = opened(fd) && ReadHeld(fd, held.Bytes);
    ::close(fd);
  }
  return THold::NoWrite;
}

}  // namespace

namespace {

// Each record's key of a table's file as it is, read as a table; false
// where it cannot be.
bool KeysOfFile(TRuntime& rt, const std::string& path, std::string_view keyFields,
                std::vector<std::string>& keys) {
  TDBFFile table(rt);
  if (!table.OpenTable(path, false)) return false;
  keys.clear();
  keys.reserve(static_cast<std::size_t>(table.RecordCount()));
  for (int r = 1; r <= table.RecordCount(); ++r) keys.push_back(RecordKey(table, r, keyFields));
  return true;
}

// The link file's cells as a reader links the records without it
// (TDBFFile::OpenLinkedTable): the first main record of a key to the first
// record of that key in each sub-table; 0 where it has none.
std::vector<std::int32_t> CellsByKey(const std::vector<std::string>& mainKeys,
                                     const std::vector<std::vector<std::string>>& subKeys) {
  const std::size_t subs = subKeys.size();
  std::vector<std::int32_t> cells(mainKeys.size() * subs, 0);
  std::unordered_map<std::string_view, std::size_t> mainByKey;
  for (std::size_t r = 0; r < mainKeys.size(); ++r)
    if (!mainKeys[r].empty()) mainByKey.emplace(mainKeys[r], r);
  for (std::size_t s = 0; s < subs; ++s) {
    std::string_view last;
    for (std::size_t a = 0; a < subKeys[s].size(); ++a) {
      const std::string& key = subKeys[s][a];
      if (key.empty() || key == last) continue;
      const auto found = mainByKey.find(key);
      if (found == mainByKey.end()) continue;
      std::int32_t& cell = cells[found->second * subs + s];
      if (cell == 0) cell = static_cast<std::int32_t>(a + 1);
      last = key;
    }
  }
  return cells;
}

}  // namespace

// The set's link file beside the main table (the main table's name with
// ".idx"), rewritten with every record number the save moves, where it
// links this folder's tables now (its counts are the folder's): the links of
// the other documents follow their records, the document's own go to its
// records as saved. By key: every cell as the tables' keys give it. Busy
// when the link file is held by another program; Write when it is to be
// written. Absent, not matching or not whole, it is left alone: no reader
// takes it. One there that cannot be opened or read, or that is no plain
// file of the folder, refuses the save: left as it is, it would lead the
// folder's declarations to records that moved.
TLinkPlanned PlanLinkFile(TRuntime& rt, const TDBFBase& document, const std::vector<TDrawnTable>& drawn,
                          std::vector<TTablePlan>& plans, TTablePlan& link, std::string_view keyFields,
                          TLinkWay way) {
  TLinkPlanned planned;
  const auto& tables = document.Tables();
  // Only a save that moves records or the document's first record changes
  // links, where they follow the records.
  bool moves = way == TLinkWay::ByKey;
  for (const TTablePlan& p : plans) {
    if (!p.Edited || p.Index == 0) continue;
    moves = moves || p.FirstAfter != p.FirstBefore;
    for (std::size_t r = 1; r < p.Renumbered.size(); ++r)
      moves = moves || (p.Renumbered[r] != 0 && p.Renumbered[r] != static_cast<int>(r));
  }
  if (!moves || tables.size() < 2) return planned;
  const std::string named = ChangeFileExt(tables[0]->FileName(), ".idx");
  // Found without regard to case; the name as the set names it where the
  // folder's listing does not have it.
  const std::string found = FindNameInFolder(ExtractFilePath(named), ExtractFileName(named));
  link.Path = found.empty() ? named : ExtractFilePath(named) + found;
  planned.File = link.Path;
  const THold lock = HoldLinkFile(link, planned);
  if (lock == THold::Gone) return planned;
  if (lock == THold::Foreign) return planned;
  if (lock == THold::Busy) {
    planned.Hold = TLinkHold::Busy;
    return planned;
  }
  // One this user may neither write nor read: whether the save changes it
  // cannot be known.
  if (lock == THold::NoWrite && !link.Held.Read) {
    planned.Hold = TLinkHold::NoWrite;
    return planned;
  }
  // The main table's records as the folder holds them (as this save wrote
  // or read them, else as the file is now).
  std::string mainRaw;
  const TTablePlan* mainPlan = nullptr;
  for (const TTablePlan& p : plans)
    if (p.Edited && p.Index == 0) mainPlan = &p;
  if (mainPlan) {
    mainRaw = mainPlan->Held.Bytes;
  } else if (!ReadWholeFile(tables[0]->FileName(), mainRaw)) {
    planned.Hold = TLinkHold::Failed;
    planned.File = tables[0]->FileName();
    planned.Error = errno;
    return planned;
  }
  const TRawLayout mainLayout = LayoutOf(mainRaw);
  if (!mainLayout.Valid || (mainPlan && LayoutOf(mainPlan->Bytes).Count != mainLayout.Count)) return planned;
  const std::vector<int> mainAt = drawn.empty() ? std::vector<int>() : FindDrawn(mainRaw, mainLayout, drawn[0]);
  // One document's save: its own row points to its records as saved. The
  // whole folder's (the view of every document): each row follows its
  // records.
  const int row = mainAt.size() == 1 ? mainAt.front() : 0;
  const TLinkPlanned unchanged = planned;
  TLinkPlanned changed = planned;
  changed.Hold = lock == THold::Held ? TLinkHold::Write : TLinkHold::NoWrite;
  const std::string& raw = link.Held.Bytes;
  const std::size_t subTables = tables.size() - 1;
  if (raw.size() < 8 || I32At(raw, 0) != static_cast<std::int32_t>(mainLayout.Count) ||
      I32At(raw, 4) != static_cast<std::int32_t>(subTables) ||
      raw.size() < 8 + 4 * mainLayout.Count * subTables || (way == TLinkWay::Renumber && mainAt.empty()))
    return unchanged;
  link.Bytes = raw;
  if (way == TLinkWay::ByKey) {
    // The keys of every table as this save leaves it: a table it writes as
    // planned, any other as its file is.
    std::vector<std::string> mainKeys;
    std::vector<std::vector<std::string>> subKeys(subTables);
    for (std::size_t t = 0; t < tables.size(); ++t) {
      std::vector<std::string>& keys = t == 0 ? mainKeys : subKeys[t - 1];
      const auto plan = std::find_if(plans.begin(), plans.end(),
                                     [&](const TTablePlan& p) { return p.Edited && p.Index == t; });
      if (plan != plans.end()) {
        keys = plan->Keys;
      } else if (!KeysOfFile(rt, tables[t]->FileName(), keyFields, keys)) {
        return unchanged;
      }
    }
    if (mainKeys.size() != mainLayout.Count) return unchanged;
    const std::vector<std::int32_t> cells = CellsByKey(mainKeys, subKeys);
    for (std::size_t c = 0; c < cells.size(); ++c)
      PutI32At(link.Bytes, 8 + 4 * c, static_cast<std::uint32_t>(cells[c]));
    return link.Bytes == raw ? unchanged : changed;
  }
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
  return link.Bytes == raw ? unchanged : changed;
}

std::vector<std::string> DeclarationsReadAmiss(TRuntime& rt, const std::vector<std::string>& paths,
                                               const std::string& linkPath, std::string_view keyFields) {
  std::vector<std::string> amiss;
  if (paths.size() < 2) return amiss;
  std::vector<std::vector<std::string>> keys(paths.size());
  for (std::size_t t = 0; t < paths.size(); ++t)
    if (!KeysOfFile(rt, paths[t], keyFields, keys[t])) return amiss;
  // Taken by a reader only where its counts are the tables' and it holds every cell.
  const std::size_t mains = keys[0].size(), subs = paths.size() - 1;
  std::string raw;
  if (!ReadWholeFile(linkPath, raw) || raw.size() < 8 || I32At(raw, 0) != static_cast<std::int32_t>(mains) ||
      I32At(raw, 4) != static_cast<std::int32_t>(subs) || raw.size() < 8 + 4 * mains * subs)
    return amiss;
  // Each sub-table's records by key.
  std::vector<std::unordered_map<std::string_view, std::vector<std::size_t>>> byKey(paths.size());
  for (std::size_t s = 1; s <= subs; ++s)
    for (std::size_t a = 0; a < keys[s].size(); ++a) byKey[s][keys[s][a]].push_back(a);
  std::unordered_map<std::string_view, std::size_t> seen;
  for (std::size_t r = 0; r < mains; ++r) {
    const std::string& key = keys[0][r];
    // A main record without a key, or whose key an earlier one has, is read by neither.
    if (key.empty() || !seen.emplace(key, r).second) continue;
    bool right = true;
    for (std::size_t s = 1; s <= subs && right; ++s) {
      const std::vector<std::string>& sub = keys[s];
      // Through the link file: the records of its key from the one it points
      // to on (TDBFBase::ExtractMainRecord); by key: every record of its key.
      const std::int32_t cell = I32At(raw, 8 + 4 * (r * subs + (s - 1)));
      std::vector<std::size_t> linked;
      for (std::size_t a = cell > 0 ? static_cast<std::size_t>(cell) - 1 : sub.size();
           a < sub.size() && sub[a] == key; ++a)
        linked.push_back(a);
      const auto own = byKey[s].find(key);
      right = own == byKey[s].end() ? linked.empty() : linked == own->second;
    }
    if (!right) amiss.push_back(key);
  }
  return amiss;
}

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


}  // namespace ferian
