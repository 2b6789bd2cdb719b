#include "core/refs/refcache.h"

#include "core/dbf/dbf.h"
#include "core/dbf/dbfview.h"
#include "core/files/fileio.h"
#include "core/text/text.h"

namespace ferian {

namespace {

// The key of an index entry: one value as it is, more each after its length
// (four bytes), into a text reused from question to question.
template <class TValue>
std::string_view RefIndexKey(const std::vector<TValue>& values, std::string& room) {
  if (values.size() == 1) return values[0];
  room.clear();
  for (const TValue& v : values) {
    const auto size = static_cast<std::uint32_t>(v.size());
    room.append(reinterpret_cast<const char*>(&size), sizeof size);
    room.append(v);
  }
  return room;
}

// A text of plain ASCII reads alike as Windows and as DOS text.
bool IsAsciiText(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

void TRefIndex::Build(TRuntime& rt, TDBFFile& table, const std::vector<std::string>& fields) {
  std::vector<const TFieldRec*> recs;
  for (const std::string& f : fields) recs.push_back(table.FindFieldRec(f));
  std::vector<std::string_view> values(fields.size());
  std::vector<std::string> rooms(fields.size());
  std::string keyRoom;
  // The key of each record first, then the records laid out key after key.
  std::vector<std::int32_t> keyOf;
  // A value in code page 866 switches the whole table while it is read; the
  // values read before the switch would then be stale unless they were
  // plain ASCII (read alike either way), so then read once more.
  for (int pass = 0; pass < 2; ++pass) {
    bool dos = table.IsDosCodePage();
    bool ascii = true;   // every value read so far
    bool stale = false;  // a value read before the switch was not plain ASCII
    keyTexts_.clear();
    keys_.clear();
    keyOf.clear();
    const int saved = table.RecNo();
    const int count = table.RecordCount();
    keyOf.reserve(static_cast<std::size_t>(count));
    byText_.Reset(static_cast<std::size_t>(count));  // no growing while reading
    for (int rec = 1; rec <= count; ++rec) {
      if (!table.GoToRecord(rec)) {
        keyOf.push_back(-1);
        continue;
      }
      for (std::size_t i = 0; i < fields.size(); ++i) {
        values[i] = recs[i] ? GetFieldView(rt, table, *recs[i], true, rooms[i]) : std::string_view("NOT_FOUND");
        if (!dos && table.IsDosCodePage()) {
          dos = true;
          stale = stale || !ascii;
        }
        ascii = ascii && IsAsciiText(values[i]);
      }
      const std::string_view key = RefIndexKey(values, keyRoom);
      bool added = false;
      const std::uint32_t k = byText_.Insert(TExactTextHash{}(key), static_cast<std::uint32_t>(keys_.size()),
                                             [&](std::uint32_t known) { return KeyText(known) == key; }, added);
      if (added) {
        keys_.push_back(TKey{static_cast<std::uint32_t>(keyTexts_.size()), static_cast<std::uint32_t>(key.size()), 0, 0});
        keyTexts_.append(key);
      }
      ++keys_[k].Count;
      keyOf.push_back(static_cast<std::int32_t>(k));
    }
    if (saved > 0) table.GoToRecord(saved);
    recordCount_ = count;
    contentVersion_ = table.ContentVersion();
    dosCodePage_ = table.IsDosCodePage();
    asciiKeys_ = ascii;
    if (!stale) break;
  }
  // Each key's records start after those of the keys before it.
  std::int32_t at = 0;
  for (TKey& key : keys_) {
    key.At = at;
    at += key.Count;
  }
  records_.assign(static_cast<std::size_t>(at), 0);
  std::vector<std::int32_t> next(keys_.size());
  for (std::size_t k = 0; k < keys_.size(); ++k) next[k] = keys_[k].At;
  for (std::size_t i = 0; i < keyOf.size(); ++i)
    if (keyOf[i] >= 0) records_[static_cast<std::size_t>(next[static_cast<std::size_t>(keyOf[i])]++)] = static_cast<std::int32_t>(i + 1);
  fieldCount_ = fields.size();
}

std::span<const std::int32_t> TRefIndex::Rows(std::string_view key) const {
  const std::uint32_t k = byText_.Find(TExactTextHash{}(key), [&](std::uint32_t known) { return KeyText(known) == key; });
  if (k == TFlatTable<>::kNone) return {};
  return std::span<const std::int32_t>(records_).subspan(static_cast<std::size_t>(keys_[k].At),
                                                         static_cast<std::size_t>(keys_[k].Count));
}

std::span<const std::int32_t> TRefIndex::Find(std::string_view value) const {
  if (fieldCount_ != 1) return {};
  return Rows(value);
}

std::span<const std::int32_t> TRefIndex::Find(const std::vector<std::string>& values) const {
  if (values.size() != fieldCount_) return {};
  thread_local std::string room;
  return Rows(RefIndexKey(values, room));
}

bool TRefIndex::Current(const TDBFFile& table) const {
  return recordCount_ == table.RecordCount() && contentVersion_ == table.ContentVersion() &&
         (dosCodePage_ == table.IsDosCodePage() || asciiKeys_);
}

TRefCache::TRefCache() = default;
TRefCache::~TRefCache() = default;

TDBFFile* TRefCache::Find(std::string_view name) const {
  const auto it = entries_.find(name);
  return it == entries_.end() ? nullptr : it->second->Table.get();
}

TDBFFile* TRefCache::Add(std::string_view name, std::unique_ptr<TDBFFile> table) {
  const auto it = entries_.find(name);
  if (it != entries_.end()) return it->second->Table.get();
  auto entry = std::make_unique<TEntry>();
  entry->Name = std::string(name);
  entry->Table = std::move(table);
  TDBFFile* result = entry->Table.get();
  byTable_[result] = entry.get();
  entries_.emplace(std::string(name), std::move(entry));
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

const std::string* TRefCache::FindResolved(const TRefLocations& where, std::string_view name) const {
  if (!(where == resolvedWhere_)) return nullptr;
  const auto it = resolved_.find(name);
  return it == resolved_.end() ? nullptr : &it->second;
}

void TRefCache::RememberResolved(const TRefLocations& where, std::string_view name,
                                 std::string_view path) {
  if (!(where == resolvedWhere_)) {
    resolved_.clear();
    resolvedWhere_ = where;
  }
  const auto it = resolved_.find(name);
  if (it != resolved_.end())
    it->second.assign(path);
  else
    resolved_.emplace(std::string(name), std::string(path));
}

void TRefCache::ForgetResolved() {
  if (resolved_.empty()) return;
  resolved_.clear();
  // A mark kept among the answers is gone with them.
  ++generation_;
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
