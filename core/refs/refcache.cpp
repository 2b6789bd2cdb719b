#include "core/refs/refcache.h"

#include "core/dbf/dbf.h"
#include "core/dbf/dbfview.h"
#include "core/files/fileio.h"
#include "core/text/text.h"

namespace ferian {

namespace {

// The key of an index entry: one value as it is, more each after its length
// (four bytes), into a text reused from question to question.
std::string_view RefIndexKey(const std::vector<std::string>& values, std::string& room) {
  if (values.size() == 1) return values[0];
  room.clear();
  for (const std::string& v : values) {
    const auto size = static_cast<std::uint32_t>(v.size());
    room.append(reinterpret_cast<const char*>(&size), sizeof size);
    room += v;
  }
  return room;
}

}  // namespace

void TRefIndex::Build(TRuntime& rt, TDBFFile& table, const std::vector<std::string>& fields) {
  std::vector<const TFieldRec*> recs;
  for (const std::string& f : fields) recs.push_back(table.FindFieldRec(f));
  std::vector<std::string> values(fields.size()), rooms(fields.size());
  std::string keyRoom;
  // The key of each record first (as a group number), then the records laid
  // out group after group.
  std::vector<std::int32_t> groupOf;
  std::vector<std::int32_t> counts;
  // A value in code page 866 switches the whole table while it is read; the
  // values read before the switch would then be stale, so read once more.
  for (int pass = 0; pass < 2; ++pass) {
    const bool dosBefore = table.IsDosCodePage();
    rows_.clear();
    groupOf.clear();
    counts.clear();
    const int saved = table.RecNo();
    const int count = table.RecordCount();
    groupOf.reserve(static_cast<std::size_t>(count));
    rows_.reserve(static_cast<std::size_t>(count));  // no rehash while reading
    for (int rec = 1; rec <= count; ++rec) {
      if (!table.GoToRecord(rec)) {
        groupOf.push_back(-1);
        continue;
      }
      for (std::size_t i = 0; i < fields.size(); ++i)
        values[i] = recs[i] ? GetFieldView(rt, table, *recs[i], true, rooms[i]) : std::string_view("NOT_FOUND");
      const std::string_view key = RefIndexKey(values, keyRoom);
      auto it = rows_.find(key);
      if (it == rows_.end())
        it = rows_.emplace(std::string(key), TRows{static_cast<std::int32_t>(counts.size()), 0}).first;
      const std::int32_t group = it->second.At;
      if (static_cast<std::size_t>(group) == counts.size()) counts.push_back(0);
      ++counts[static_cast<std::size_t>(group)];
      groupOf.push_back(group);
    }
    if (saved > 0) table.GoToRecord(saved);
    recordCount_ = count;
    contentVersion_ = table.ContentVersion();
    dosCodePage_ = table.IsDosCodePage();
    if (dosCodePage_ == dosBefore) break;
  }
  // Group numbers become places: each group starts after the groups before it.
  std::vector<std::int32_t> start(counts.size());
  std::int32_t at = 0;
  for (std::size_t g = 0; g < counts.size(); ++g) {
    start[g] = at;
    at += counts[g];
  }
  records_.assign(static_cast<std::size_t>(at), 0);
  std::vector<std::int32_t> next = start;
  for (std::size_t i = 0; i < groupOf.size(); ++i)
    if (groupOf[i] >= 0) records_[static_cast<std::size_t>(next[static_cast<std::size_t>(groupOf[i])]++)] = static_cast<std::int32_t>(i + 1);
  for (auto& [key, rows] : rows_) {
    const auto group = static_cast<std::size_t>(rows.At);
    rows = TRows{start[group], counts[group]};
  }
  fieldCount_ = fields.size();
}

std::span<const std::int32_t> TRefIndex::Find(std::string_view value) const {
  if (fieldCount_ != 1) return {};
  const auto it = rows_.find(value);
  if (it == rows_.end()) return {};
  return std::span<const std::int32_t>(records_).subspan(static_cast<std::size_t>(it->second.At),
                                                         static_cast<std::size_t>(it->second.Count));
}

std::span<const std::int32_t> TRefIndex::Find(const std::vector<std::string>& values) const {
  if (values.size() != fieldCount_) return {};
  thread_local std::string room;
  const auto it = rows_.find(RefIndexKey(values, room));
  if (it == rows_.end()) return {};
  return std::span<const std::int32_t>(records_).subspan(static_cast<std::size_t>(it->second.At),
                                                         static_cast<std::size_t>(it->second.Count));
}

bool TRefIndex::Current(const TDBFFile& table) const {
  return recordCount_ == table.RecordCount() && contentVersion_ == table.ContentVersion() &&
         dosCodePage_ == table.IsDosCodePage();
}

TRefCache::TRefCache() = default;
TRefCache::~TRefCache() = default;

TDBFFile* TRefCache::Find(std::string_view name) const {
  const auto it = entries_.find(AnsiUpperCase(name));
  return it == entries_.end() ? nullptr : it->second->Table.get();
}

TDBFFile* TRefCache::Add(std::string_view name, std::unique_ptr<TDBFFile> table) {
  const std::string key = AnsiUpperCase(name);
  const auto it = entries_.find(key);
  if (it != entries_.end()) return it->second->Table.get();
  auto entry = std::make_unique<TEntry>();
  entry->Name = std::string(name);
  entry->Table = std::move(table);
  TDBFFile* result = entry->Table.get();
  byTable_[result] = entry.get();
  entries_.emplace(key, std::move(entry));
  ++generation_;
  return result;
}

const TRefIndex* TRefCache::Index(TRuntime& rt, const TDBFFile& table, const std::vector<std::string>& fields) {
  const auto it = byTable_.find(&table);
  if (it == byTable_.end()) return nullptr;
  TEntry& entry = *it->second;
  std::unique_ptr<TRefIndex>* slot = nullptr;
  for (auto& [indexFields, index] : entry.Indexes)
    if (indexFields == fields) {
      // An index that still describes the table was built over fields it has.
      if (index->Current(*entry.Table)) return index.get();
      slot = &index;
      break;
    }
  // A column the table lacks is left to the plain search.
  for (const std::string& f : fields)
    if (!entry.Table->HasField(f)) return nullptr;
  if (!slot) slot = &entry.Indexes.emplace_back(fields, nullptr).second;
  // Built again in place: a holder of the index keeps it while the table is cached.
  if (!*slot) *slot = std::make_unique<TRefIndex>();
  (*slot)->Build(rt, *entry.Table, fields);
  return slot->get();
}

bool TRefCache::FindResolved(const TRefLocations& where, std::string_view name,
                             std::string& path) const {
  if (!(where == resolvedWhere_)) return false;
  const auto it = resolved_.find(AnsiUpperCase(name));
  if (it == resolved_.end()) return false;
  path = it->second;
  return true;
}

void TRefCache::RememberResolved(const TRefLocations& where, std::string_view name,
                                 std::string_view path) {
  if (!(where == resolvedWhere_)) {
    resolved_.clear();
    resolvedWhere_ = where;
  }
  resolved_[AnsiUpperCase(name)] = std::string(path);
}

void TRefCache::MarkCreatedByRun(std::string_view path) { createdByRun_.emplace_back(path); }

void TRefCache::DeleteRunFiles(std::string_view tempDir) {
  const std::string temp = tempDir.empty() ? std::string() : IncludeTrailingPathDelimiter(tempDir);
  for (auto& [key, entry] : entries_) {
    const std::string file = entry->Table ? entry->Table->FileName() : entry->Name;
    if (temp.empty() || ExtractFilePath(file) != temp) continue;
    for (const std::string& made : createdByRun_) {
      if (made == file) {
        DeleteOneFile(file);
        break;
      }
    }
  }
  createdByRun_.clear();
}

void TRefCache::Free(std::string_view tempDir) {
  DeleteRunFiles(tempDir);
  byTable_.clear();
  entries_.clear();
  resolved_.clear();
  ++generation_;
}

}  // namespace ferian
