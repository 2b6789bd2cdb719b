#include "core/refs/refcache.h"

#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/text/text.h"

namespace ferian {

std::string RefIndexKey(const std::vector<std::string>& values) {
  std::string key;
  for (const std::string& v : values) {
    key += IntToStr(static_cast<long long>(v.size()));
    key += ':';
    key += v;
  }
  return key;
}

void TRefIndex::Build(TDBFFile& table, const std::vector<std::string>& fields) {
  // A value in code page 866 switches the whole table while it is read; the
  // values read before the switch would then be stale, so read once more.
  for (int pass = 0; pass < 2; ++pass) {
    const bool dosBefore = table.IsDosCodePage();
    rows_.clear();
    const int saved = table.RecNo();
    const int count = table.RecordCount();
    std::vector<std::string> values(fields.size());
    for (int rec = 1; rec <= count; ++rec) {
      if (!table.GoToRecord(rec)) continue;
      for (std::size_t i = 0; i < fields.size(); ++i) values[i] = table.GetFieldText(fields[i], true);
      rows_[RefIndexKey(values)].push_back(rec);
    }
    if (saved > 0) table.GoToRecord(saved);
    recordCount_ = count;
    dosCodePage_ = table.IsDosCodePage();
    if (dosCodePage_ == dosBefore) break;
  }
}

const std::vector<std::int32_t>* TRefIndex::Find(const std::vector<std::string>& values) const {
  const auto it = rows_.find(RefIndexKey(values));
  return it == rows_.end() ? nullptr : &it->second;
}

bool TRefIndex::Current(const TDBFFile& table) const {
  return recordCount_ == table.RecordCount() && dosCodePage_ == table.IsDosCodePage();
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

const TRefIndex* TRefCache::Index(const TDBFFile& table, const std::vector<std::string>& fields) {
  const auto it = byTable_.find(&table);
  if (it == byTable_.end()) return nullptr;
  TEntry& entry = *it->second;
  // A column the table lacks is left to the plain search.
  for (const std::string& f : fields)
    if (!entry.Table->HasField(f)) return nullptr;
  const std::string key = RefIndexKey(fields);
  auto& slot = entry.Indexes[key];
  if (!slot || !slot->Current(*entry.Table)) {
    slot = std::make_unique<TRefIndex>();
    slot->Build(*entry.Table, fields);
  }
  return slot.get();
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
