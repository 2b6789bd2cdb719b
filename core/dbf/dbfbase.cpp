/*
 * Keeps a main table and its sub-tables open as one set, main table first, and works on them
 * together: opening, saving, searching by file name, filling a field and cutting out partial sets.
 * Opening runs in a fixed order, because the main table's record count and the number of
 * sub-tables size the link grid before a sub-table is read. The links come from the index file if
 * it is complete, else each sub-table fills them in while it opens. Cutting out one document then
 * follows those links instead of searching the sub-tables.
 */
#include "core/dbf/dbfbase.h"

#include <cstdint>

#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

namespace ferian {

namespace {

// Least significant byte first: 2C 01 00 00 gives 0x12C = 300. The cast through unsigned char
// keeps bytes from 0x80 up from being sign-extended into the higher ones. The caller must make
// sure that four bytes exist at this position.
int32_t ReadI32(const std::string& bytes, std::size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return static_cast<int32_t>(v);
}

}  // namespace

TDBFBase::TDBFBase(TRuntime& rt) : rt_(rt) {}

TDBFBase::~TDBFBase() = default;

// The fault text is left alone, so that a failed opening can still be explained after its tables
// are gone.
void TDBFBase::CloseTables() {
  while (!tables_.empty()) {
    tables_.back()->ClearTable();
    tables_.pop_back();
  }
  links_.Reset(0, 0);
  mainRecords_ = 0;
  subTables_ = 0;
  linksFromIndex_ = false;
}

// The .idx file: main record count, sub-table count, then for every main
// record the first linked record of each sub-table. Used only when both counts
// match the tables; the links are known only when every cell was read.
bool TDBFBase::LoadLinkIndex() {
  links_.Reset(mainRecords_, subTables_);
  std::string bytes;
  if (!FileExists(linkIndexFile_) || !ReadWholeFile(linkIndexFile_, bytes)) return false;
  if (bytes.size() < 8) return false;
  if (ReadI32(bytes, 0) != mainRecords_ || ReadI32(bytes, 4) != subTables_) return false;
  std::vector<int32_t>& cells = links_.Cells();
  // With 3 main records and 2 sub-tables there are 6 cells, so a full file has 8 + 24 = 32 bytes.
  // One of 28 bytes fills 5 cells and returns false; those 5 stay, and opening the sub-tables
  // fills only cells still 0.
  const std::size_t available = (bytes.size() - 8) / 4;
  const std::size_t readable = std::min(available, cells.size());
  for (std::size_t i = 0; i < readable; ++i) cells[i] = ReadI32(bytes, 8 + 4 * i);
  return readable == cells.size();
}

bool TDBFBase::OpenTables(bool showErrors, const std::vector<std::string>& fileNames,
                          std::string_view groupField, std::string_view keyFields,
                          std::string_view linkIndexFile) {
  CloseTables();
  openFault_.clear();
  const std::string keys = Trim(keyFields).empty() ? kDefaultKeyFields : std::string(keyFields);
  if (fileNames.empty()) return false;
  linkIndexFile_ = linkIndexFile.empty() ? ChangeFileExt(fileNames.front(), ".idx")
                                         : std::string(linkIndexFile);
  auto logOpened = [this](const std::string& name, const TDBFFile& t) {
    rt_.WriteLog("   " + name + ", записей:"_w + IntToStr(t.RecordCount()) + " ОК"_w);
  };
  // The failing table is not in the set yet, so closing the set does not destroy it. A failure at
  // any table leaves the whole set empty.
  auto fail = [this](const std::string& name, const TDBFFile& table) {
    rt_.WriteLog("   " + name + " Error");
    openFault_ = table.OpenFaultText();
    CloseTables();
    return false;
  };

  auto main = std::make_unique<TDBFFile>(rt_, groupField);
  if (!main->OpenTable(fileNames.front(), showErrors)) return fail(fileNames.front(), *main);
  logOpened(fileNames.front(), *main);
  tables_.push_back(std::move(main));

  // Both counts must be set before the index is loaded: they size the links and are what the
  // file's own counts are compared with.
  mainRecords_ = tables_.front()->RecordCount();
  subTables_ = static_cast<int>(fileNames.size()) - 1;
  linksFromIndex_ = LoadLinkIndex();

  for (std::size_t i = 1; i < fileNames.size(); ++i) {
    auto table = std::make_unique<TDBFFile>(rt_, groupField);
    if (!table->OpenLinkedTable(showErrors, fileNames[i], keys, linksFromIndex_, links_,
                                static_cast<int>(i), *tables_.front()))
      return fail(fileNames[i], *table);
    logOpened(fileNames[i], *table);
    tables_.push_back(std::move(table));
    if (i % 10 == 0 && rt_.pump) rt_.pump->ProcessMessages();
  }
  return true;
}

// Stops at the first table that fails; those before it are already written by then.
bool TDBFBase::SaveTables() {
  for (std::size_t i = 0; i < tables_.size(); ++i) {
    if (!tables_[i]->SaveTable()) return false;
    if ((i + 1) % 10 == 0 && rt_.pump) rt_.pump->ProcessMessages();
  }
  return true;
}

int TDBFBase::GetTotalRecords() const {
  int total = 0;
  for (const auto& t : tables_) total += t->RecordCount();
  return total;
}

TDBFFile* TDBFBase::FindTable(std::string_view fileName) const {
  const std::string_view name = FileNamePart(fileName);
  // ASCII letters without regard to case, as SameText compares.
  const auto fold = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c; };
  const char first = name.empty() ? '\0' : fold(name[0]);
  // The file-name part of a table's path is the name when the path ends in
  // it right after a folder separator (or is the name): compared from the
  // end, without walking the whole path of every table; the first letter
  // settles nearly every other table without a call.
  for (const auto& t : tables_) {
    const std::string& path = t->FileName();
    if (path.size() < name.size()) continue;
    const std::size_t at = path.size() - name.size();
    if (at != 0 && path[at - 1] != '/' && path[at - 1] != '\\') continue;
    if (!name.empty() && fold(path[at]) != first) continue;
    if (SameText(std::string_view(path).substr(at), name)) return t.get();
  }
  return nullptr;
}

// Moves the current record: a table that has the field is left on its last record, one without it
// stays where it was.
void TDBFBase::SetFieldEverywhere(std::string_view field, std::string_view value) {
  for (const auto& t : tables_) {
    if (!t->HasField(Trim(field))) continue;
    for (int r = 1; r <= t->RecordCount(); ++r)
      if (t->GoToRecord(r)) t->SetFieldText(field, value);
  }
}

std::unique_ptr<TDBFBase> TDBFBase::CloneBaseStructure() const {
  auto set = std::make_unique<TDBFBase>(rt_);
  for (const auto& t : tables_) set->tables_.push_back(t->CloneStructure());
  return set;
}

// Filters each table by the key itself, without the links; a table keeps its place in the set even
// when no record matches.
std::unique_ptr<TDBFBase> TDBFBase::ExtractByKey(std::string_view keyFields,
                                                 std::string_view keyValue) {
  auto set = std::make_unique<TDBFBase>(rt_);
  for (const auto& t : tables_) set->tables_.push_back(t->ExtractRecordsByKey(keyFields, keyValue));
  return set;
}

// A number outside the main table gives a set of the same structure without records, since its
// links read as 0. The source tables' current records move.
std::unique_ptr<TDBFBase> TDBFBase::ExtractMainRecord(int n, std::string_view keyFields) {
  auto set = std::make_unique<TDBFBase>(rt_);
  if (tables_.empty()) return set;
  TDBFFile& main = *tables_.front();
  auto mainClone = main.CloneStructure();
  std::string key;
  if (main.GoToRecord(n)) {
    mainClone->CopyRecordFrom(main);
    key = main.GetKeyValue(keyFields);
  }
  mainClone->GoToRecord(1);
  set->tables_.push_back(std::move(mainClone));
  for (std::size_t t = 1; t < tables_.size(); ++t) {
    TDBFFile& sub = *tables_[t];
    auto clone = sub.CloneStructure();
    const int first = links_.Get(n, static_cast<int>(t));
    // The document's records follow one another from the linked one on.
    for (int r = first; first != 0 && sub.GoToRecord(r); ++r) {
      if (sub.GetKeyValue(keyFields) != key) break;
      clone->CopyRecordFrom(sub);
    }
    clone->GoToRecord(1);
    set->tables_.push_back(std::move(clone));
  }
  return set;
}

}  // namespace ferian
