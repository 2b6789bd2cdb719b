#include "core/documents/document.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

namespace ferian {

namespace {

// The hash of a name asked of a field block: like TUpperCasedHash, the length
// and the first 8 and last 16 bytes only (the names of one document share
// their beginnings and differ at their ends; the comparison settles the rest),
// as every read of a value asks one.
std::size_t AskedNameHash(std::string_view s) {
  if (s.size() <= 24) return TExactTextHash{}(s);
  char ends[24];
  std::memcpy(ends, s.data(), 8);
  std::memcpy(ends + 8, s.data() + s.size() - 16, 16);
  return TExactTextHash{}(std::string_view(ends, sizeof ends)) ^ s.size();
}

}  // namespace

// ---- TFieldBlock ---------------------------------------------------------------

int TFieldBlock::IndexOf(std::string_view name) const {
  const auto it = index_.find(name);
  return it == index_.end() ? -1 : it->second;
}

int TFieldBlock::IndexOfAsked(std::string_view name) const {
  const std::size_t hash = AskedNameHash(name);
  if (!asked_.empty()) {
    const std::size_t mask = asked_.size() - 1;
    for (std::size_t i = hash & mask; asked_[i].Used; i = (i + 1) & mask) {
      const TAskedName& slot = asked_[i];
      if (slot.Hash == hash && slot.Name == name) return slot.Index;
    }
  }
  const int index = IndexOf(name);
  // A bound on the spellings kept: a reader of arbitrary names cannot grow it without end.
  constexpr std::size_t kAskedNames = 1024;
  if (askedCount_ < kAskedNames) RememberAsked(hash, name, index);
  return index;
}

void TFieldBlock::RememberAsked(std::size_t hash, std::string_view name, int index) const {
  // At most half the slots used, so that every search meets an empty slot soon.
  if ((askedCount_ + 1) * 2 > asked_.size()) {
    std::vector<TAskedName> old = std::move(asked_);
    asked_.assign(std::max<std::size_t>(16, old.size() * 2), TAskedName{});
    askedCount_ = 0;
    for (TAskedName& slot : old)
      if (slot.Used) RememberAsked(slot.Hash, slot.Name, slot.Index);
  }
  const std::size_t mask = asked_.size() - 1;
  std::size_t i = hash & mask;
  while (asked_[i].Used) i = (i + 1) & mask;
  asked_[i] = TAskedName{hash, std::string(name), index, true};
  ++askedCount_;
}

int TFieldBlock::IndexOfAt(int hint, std::string_view name) const {
  // With every name distinct, the name found at hint is the first of its kind.
  if (uniqueNames_ && hint >= 0 && hint < Count() && names_[static_cast<std::size_t>(hint)] == name)
    return hint;
  return IndexOf(name);
}

int TFieldBlock::AddField(std::string_view name, char type) {
  if (askedCount_ != 0) {  // a name asked in vain may be this one
    asked_.clear();
    askedCount_ = 0;
  }
  const int position = Count();
  names_.push_back(AnsiUpperCase(name));
  types_.push_back(type);
  if (!index_.emplace(names_.back(), position).second) uniqueNames_ = false;
  return position;
}

// ---- TDocument -----------------------------------------------------------------

TDocument::TDocument(TRuntime& rt, std::string_view kindName, std::string sourceId)
    : rt_(rt), sourceId_(std::move(sourceId)) {
  kindName_ = rt.DocKinds.GetDocKindName(kindName);
  signature_ = rt.DocKinds.GetDocKindLabel(kindName);
  keyField_ = rt.DocKinds.GetDocKindKeyField(kindName);
  mainBlockName_ = rt.DocKinds.GetDocKindMainBlock(kindName);
}

TDocument::~TDocument() { ClearDocument(); }

void TDocument::ClearDocument() {
  current_ = nullptr;
  lastFound_ = nullptr;
  for (TDataBlock* block : dataBlocks_) block->~TDataBlock();
  dataBlocks_.clear();
  blockChunks_.clear();
  chunkAt_ = 0;
  chunkUsed_ = 0;
  rootGroups_.clear();
  groupIndex_.clear();
  fieldBlockIndex_.clear();
  fieldBlocks_.clear();
  repeatedFieldBlocks_ = 0;
}

TFieldBlock* TDocument::FindFieldBlock(std::string_view name) const {
  const auto it = fieldBlockIndex_.find(name);
  return it == fieldBlockIndex_.end() ? nullptr : it->second;
}

TFieldBlock* TDocument::AddFieldBlock(std::string name) {
  fieldBlocks_.push_back(std::make_unique<TFieldBlock>(std::move(name)));
  TFieldBlock* block = fieldBlocks_.back().get();
  if (!fieldBlockIndex_.emplace(block->Name(), block).second) ++repeatedFieldBlocks_;
  return block;
}

void TDocument::RemoveFieldBlock(TFieldBlock* block) {
  // The block removed is the last one made, as a rule: looked for from the end.
  for (auto it = fieldBlocks_.rbegin(); it != fieldBlocks_.rend(); ++it) {
    if (it->get() != block) continue;
    const auto indexed = fieldBlockIndex_.find(block->Name());
    if (indexed != fieldBlockIndex_.end() && indexed->second == block) {
      fieldBlockIndex_.erase(indexed);
      // Another block of the same name (possible in damaged files) takes its place.
      if (repeatedFieldBlocks_ > 0)
        for (const auto& other : fieldBlocks_)
          if (other.get() != block && other->Name() == block->Name()) {
            fieldBlockIndex_.emplace(other->Name(), other.get());
            break;
          }
    }
    fieldBlocks_.erase(std::next(it).base());
    return;
  }
}

TDataBlock* TDocument::TakeBlock() {
  const std::size_t chunks = blockChunks_.size();
  if (chunkAt_ < chunks && chunkUsed_ == blockChunks_[chunkAt_].Size && chunkAt_ + 1 < chunks) {
    ++chunkAt_;  // a chunk left by removed blocks
    chunkUsed_ = 0;
  }
  if (chunkAt_ >= chunks || chunkUsed_ == blockChunks_[chunkAt_].Size) {
    // Small documents take small chunks; large ones up to some 600 KB at a time.
    constexpr std::size_t kFirstChunk = 16, kLargestChunk = 4096;
    const std::size_t size =
        chunks == 0 ? kFirstChunk : std::min(kLargestChunk, 2 * blockChunks_.back().Size);
    TBlockChunk chunk;
    chunk.Blocks.reset(static_cast<TDataBlock*>(::operator new(size * sizeof(TDataBlock))));
    chunk.Size = size;
    blockChunks_.push_back(std::move(chunk));
    chunkAt_ = chunks;
    chunkUsed_ = 0;
  }
  return new (blockChunks_[chunkAt_].Blocks.get() + chunkUsed_++) TDataBlock();
}

TDataBlock* TDocument::AddDataBlock(TDataBlock* parent, std::string name, std::string alias) {
  TFieldBlock* fieldBlock = FindFieldBlock(name);
  return AddDataBlock(parent, std::move(name), std::move(alias), fieldBlock);
}

TDataBlock* TDocument::AddDataBlock(TDataBlock* parent, std::string name, std::string alias,
                                    TFieldBlock* fieldBlock) {
  // Listed as soon as made, so that the document destroys it whatever fails next.
  if (dataBlocks_.size() == dataBlocks_.capacity())
    dataBlocks_.reserve(std::max<std::size_t>(16, 2 * dataBlocks_.size()));
  TDataBlock* block = TakeBlock();
  dataBlocks_.push_back(block);
  block->Parent = parent;
  block->Name = std::move(name);
  block->Alias = std::move(alias);
  block->FieldBlock = fieldBlock;
  block->SeqNo = static_cast<std::int32_t>(dataBlocks_.size());

  auto& groups = parent != nullptr ? parent->ChildGroups : rootGroups_;
  const int at = FindGroup(parent, block->Name);
  std::vector<TDataBlock*>* group = at >= 0 ? &groups[static_cast<std::size_t>(at)].second : nullptr;
  if (group == nullptr) {
    groups.emplace_back(block->Name, std::vector<TDataBlock*>{});
    group = &groups.back().second;
  }
  if (!group->empty()) {
    TDataBlock* last = group->back();
    block->OccurNo = last->OccurNo + 1;
    block->Prev = last;
    last->Next = block;
  }
  group->push_back(block);
  return block;
}

void TDocument::RemoveLastDataBlock() {
  if (dataBlocks_.empty()) return;
  TDataBlock* block = dataBlocks_.back();
  auto& groups = block->Parent != nullptr ? block->Parent->ChildGroups : rootGroups_;
  const int at = FindGroup(block->Parent, block->Name);
  if (at >= 0) {
    auto& group = groups[static_cast<std::size_t>(at)].second;
    if (!group.empty() && group.back() == block) group.pop_back();
    if (group.empty()) {
      groups.erase(groups.begin() + at);
      // The hash follows: the name goes, the groups after it move up.
      const auto indexed = groupIndex_.find(block->Parent);
      if (indexed != groupIndex_.end()) {
        indexed->second.erase(block->Name);
        for (auto& [name, position] : indexed->second)
          if (position > at) --position;
      }
    }
  }
  groupIndex_.erase(block);
  if (block->Prev != nullptr) block->Prev->Next = nullptr;
  if (current_ == block) current_ = nullptr;
  if (lastFound_ == block) lastFound_ = nullptr;
  dataBlocks_.pop_back();
  // The block was the last one taken: its room goes to the next.
  block->~TDataBlock();
  if (chunkUsed_ > 0) {
    --chunkUsed_;
  } else if (chunkAt_ > 0) {
    --chunkAt_;
    chunkUsed_ = blockChunks_[chunkAt_].Size - 1;
  }
}

int TDocument::FindGroup(const TDataBlock* parent, std::string_view name) const {
  constexpr std::size_t kListedGroups = 8;  // up to so many names a look along the list is quicker
  const TBlockGroups& groups = parent != nullptr ? parent->ChildGroups : rootGroups_;
  if (groups.size() <= kListedGroups) {
    for (std::size_t i = 0; i < groups.size(); ++i)
      if (groups[i].first == name) return static_cast<int>(i);
    return -1;
  }
  // The groups are only ever added at the end: the hash takes those it lacks.
  auto& index = groupIndex_[parent];
  for (std::size_t i = index.size(); i < groups.size(); ++i) index.emplace(groups[i].first, static_cast<int>(i));
  const auto it = index.find(name);
  return it == index.end() ? -1 : it->second;
}

void TDocument::ShowError(const std::string& text) const {
  rt_.messages->Show(TMsgKind::Error, text, TMsgResult::Ok);
}

// ---- the binary reader -----------------------------------------------------------

namespace {

// A read past the end of the bytes, a count that is no number, a length larger
// than what is left, or nesting beyond the limit: the file cannot be read.
struct TReadError {};

constexpr std::string_view kOpenLine = "@!@>>>";
constexpr std::string_view kCloseLine = "@!@<<<";

}  // namespace

class TBinaryReader {
 public:
  TBinaryReader(TDocument& doc, std::string_view bytes) : doc_(doc), bytes_(bytes) {}

  bool AtEnd() const { return pos_ >= bytes_.size(); }
  std::size_t Left() const { return pos_ >= bytes_.size() ? 0 : bytes_.size() - pos_; }

  std::string_view Take(std::size_t count) {
    if (count > Left()) throw TReadError{};
    const std::string_view part = bytes_.substr(pos_, count);
    pos_ += count;
    return part;
  }

  std::uint32_t ReadUInt(int size) {
    const std::string_view raw = Take(static_cast<std::size_t>(size));
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(raw[static_cast<std::size_t>(i)]);
    return value;
  }

  // uint16 length, or 0xFFFF followed by a uint32 length; then the bytes.
  std::string_view ReadLongString() {
    std::uint32_t length = ReadUInt(2);
    if (length == 0xFFFF) length = ReadUInt(4);
    return Take(length);
  }

  std::string_view ReadShortString() { return Take(ReadUInt(1)); }

  void Seek(std::int64_t offset) {
    if (offset < 0 || static_cast<std::uint64_t>(offset) > bytes_.size()) throw TReadError{};
    pos_ = static_cast<std::size_t>(offset);
  }

  // Counts nesting through the data part without keeping anything.
  void SkipDataPart() {
    int level = 1;
    while (level > 0 && !AtEnd()) {
      const std::string_view line = ReadLongString();
      if (line == kOpenLine)
        ++level;
      else if (line == kCloseLine)
        --level;
    }
  }

  // The structure of block name: field names and types, nested blocks at once.
  // True when every announced field was read.
  bool ReadStructure(const std::string& name, int depth) {
    if (depth > kMaxBlockNesting) throw TReadError{};
    TFieldBlock* block = doc_.AddFieldBlock(name);
    long long count = 0;
    if (!TryStrToInt(ReadShortString(), count)) throw TReadError{};
    ReadShortString();  // not used
    // The entries end with the bytes: a structure that announces more than
    // its file holds is incomplete (the file is damaged), not unreadable.
    // Each entry takes at least two bytes, so the walk is bounded by the file.
    long long read = 0;
    while (read < count && !AtEnd()) {
      const std::string fieldName = AnsiUpperCase(ReadShortString());
      const std::string type = AnsiUpperCase(ReadShortString());
      if (type == "==>") {
        block->AddField(fieldName, kFieldBlock);
        ++read;
        if (!ReadStructure(fieldName, depth + 1)) return false;
        continue;
      }
      char letter = type.empty() ? kFieldText : type[0];
      if (letter != kFieldText && letter != kFieldDate && letter != kFieldLogical && letter != kFieldMemo &&
          letter != kFieldNumber)
        letter = kFieldText;
      block->AddField(fieldName, letter);
      ++read;
    }
    return read == count;
  }

  // The values of one block up to its close line, with the occurrences of its
  // nested blocks.
  void ReadBlockData(TDataBlock* block, int depth) {
    if (depth > kMaxBlockNesting) throw TReadError{};
    std::string previous;
    for (;;) {
      std::string_view line = ReadLongString();
      if (line == kCloseLine) return;
      if (line != kOpenLine) {
        block->Values.emplace_back(line);
        previous = std::string(line);
        continue;
      }
      // The previous line names the nested block; its occurrences follow.
      const std::string nestedName = AnsiUpperCase(previous);
      for (;;) {
        const std::string_view header = ReadLongString();
        if (header == kCloseLine) break;
        TDataBlock* occurrence = doc_.AddDataBlock(block, nestedName, nestedName);
        const std::string_view separator = ReadLongString();
        if (separator == kCloseLine) break;
        ReadBlockData(occurrence, depth + 1);
      }
      line = ReadLongString();
      if (line == kCloseLine) return;
      block->Values.emplace_back(line);
      previous = std::string(line);
    }
  }

 private:
  TDocument& doc_;
  std::string_view bytes_;
  std::size_t pos_ = 0;
};

bool TDocument::LoadFromFile(const std::string& fileName, bool showErrors) {
  fileName_ = fileName;
  std::string bytes;
  if (!ReadWholeFile(fileName, bytes)) {
    ClearDocument();
    if (showErrors) ShowError("Ошибка чтения файла "_w + fileName);
    return false;
  }
  return LoadFromStream(bytes, fileName, showErrors, TDocSource::File);
}

bool TDocument::LoadFromStream(std::string_view bytes, const std::string& name, bool showErrors,
                               TDocSource source) {
  ClearDocument();
  fileName_ = name;
  xml_ = false;
  const bool fromFile = source == TDocSource::File;

  // Another kind's file (or a shorter one) is simply not ours.
  if (bytes.size() < signature_.size() || bytes.substr(0, signature_.size()) != signature_) return false;

  TBinaryReader reader(*this, bytes);
  try {
    reader.Take(signature_.size());
    const auto dataOffset = static_cast<std::int32_t>(reader.ReadUInt(4));
    reader.ReadUInt(4);  // not used
    reader.ReadUInt(4);  // not used
    headerByte_ = static_cast<std::uint8_t>(reader.ReadUInt(1));
    userName_ = std::string(reader.ReadShortString());

    reader.Seek(dataOffset);
    reader.SkipDataPart();
    reader.ReadShortString();  // not used
    bool complete = false;
    try {
      complete = reader.ReadStructure("MAIN", 1);
    } catch (const std::bad_alloc&) {
      if (showErrors) ShowError("Ошибка. Для выполнения операции нехватает памяти"_w);
      complete = false;
    }
    if (!complete) {
      if (showErrors) ShowError((fromFile ? "Файл "_w : "Документ "_w) + name + " испорчен"_w);
      return false;
    }

    reader.Seek(dataOffset);
    TDataBlock* root = AddDataBlock(nullptr, "MAIN", "MAIN");
    reader.ReadBlockData(root, 1);
    current_ = root;
    return true;
  } catch (const TReadError&) {
  } catch (const std::bad_alloc&) {
  }
  if (showErrors) ShowError((fromFile ? "Ошибка чтения файла "_w : "Ошибка чтения документа "_w) + name);
  return false;
}

}  // namespace ferian
