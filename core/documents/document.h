// The document model: a document of the declaration program, read from its
// binary document file or from XML, held as blocks. A block has a structure
// (TFieldBlock: field names with one-letter types, shared by every occurrence
// of the block) and occurrences (TDataBlock: the values of one occurrence,
// linked to its parent and to its neighbouring occurrences). The top block is
// always "MAIN". Checkers read values by field paths such as G44=2\G441
// relative to the current block (core/xmldoc.h has the XML side and the paths).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/text/textview.h"

namespace ferian {

class TRuntime;

// Field types: C text, D date, L logical, M memo, N number, B nested block.
constexpr char kFieldText = 'C';
constexpr char kFieldDate = 'D';
constexpr char kFieldLogical = 'L';
constexpr char kFieldMemo = 'M';
constexpr char kFieldNumber = 'N';
constexpr char kFieldBlock = 'B';

// The structure of a block: its field names (upper case) in field order, each
// with its type letter.
class TFieldBlock {
 public:
  explicit TFieldBlock(std::string name) : name_(std::move(name)) {}

  const std::string& Name() const { return name_; }
  int Count() const { return static_cast<int>(names_.size()); }
  const std::string& FieldName(int index) const { return names_[static_cast<std::size_t>(index)]; }
  char FieldType(int index) const { return types_[static_cast<std::size_t>(index)]; }
  // The first field of that name, compared without regard to case; -1 when none.
  int IndexOf(std::string_view name) const;
  // IndexOf for the readers of values: the answers are kept by the name as
  // it was asked (its exact bytes), since a check asks the same few names
  // many times in one spelling, and an exact hash and compare are cheaper
  // than upper-casing both sides every time.
  int IndexOfAsked(std::string_view name) const;
  // IndexOf for a reader that expects the field at hint (the one after the
  // last it filled): the name at hint compared exactly, which the next
  // occurrence of a block meets field after field, before the hash.
  int IndexOfAt(int hint, std::string_view name) const;
  // Appends a field (its name upper-cased); returns its position.
  int AddField(std::string_view name, char type);

  // How many values and child names the occurrence of the block read last
  // held: the next occurrence reserves as many (up to a bound) at once.
  std::size_t LastValueCount() const { return lastValueCount_; }
  std::size_t LastGroupCount() const { return lastGroupCount_; }
  void NoteOccurrence(std::size_t values, std::size_t groups) {
    lastValueCount_ = values;
    lastGroupCount_ = groups;
  }

 private:
  std::string name_;
  std::vector<std::string> names_;
  std::vector<char> types_;
  bool uniqueNames_ = true;  // no two names alike without regard to case
  std::size_t lastValueCount_ = 0;
  std::size_t lastGroupCount_ = 0;
  std::unordered_map<std::string, int, TUpperCasedHash, TUpperCasedEqual> index_;
  // IndexOfAsked's answers: open addressing over a power of two of slots,
  // so that a question costs no division.
  struct TAskedName {
    std::size_t Hash = 0;
    std::string Name;
    int Index = -1;
    bool Used = false;
  };
  mutable std::vector<TAskedName> asked_;
  mutable std::size_t askedCount_ = 0;
  void RememberAsked(std::size_t hash, std::string_view name, int index) const;
};

// One occurrence of a block: value i belongs to field i of its field block.
// A nested block's position holds the nested block's name line. A block may
// hold more values than its field block has fields (those have no name), or
// fewer: read through Value(), which gives an empty text for a missing one.
class TDataBlock {
 public:
  TDataBlock* Parent = nullptr;     // none for MAIN
  TDataBlock* Next = nullptr;       // next occurrence with the same parent and name
  TDataBlock* Prev = nullptr;       // previous occurrence
  TFieldBlock* FieldBlock = nullptr;  // none when the structure has no such block
  std::string Name;                 // upper case
  std::string Alias;                // the name given by the creator, upper case
  std::int32_t OccurNo = 1;         // 1 for the first block of this name under its parent
  std::int32_t SeqNo = 0;           // position in the document's data-block list, from 1
  std::vector<std::string> Values;

  // The occurrences of each child block name, names in document order.
  std::vector<std::pair<std::string, std::vector<TDataBlock*>>> ChildGroups;

  int ValueCount() const { return static_cast<int>(Values.size()); }
  // The value of field index; empty when the block holds none there (an XML
  // block holds values only up to the last field it filled).
  const std::string& Value(int index) const {
    static const std::string empty;
    return index >= 0 && index < ValueCount() ? Values[static_cast<std::size_t>(index)] : empty;
  }
};

// Where LoadFromStream's bytes came from; chooses the words of its messages.
enum class TDocSource { Document = 0, File = 1 };

class TDocument {
 public:
  // kindName: any form the kind registry accepts (kind name, extension, XML
  // root name) or empty. sourceId: for documents stored in the declaration
  // program's database, the identifier of the stored document.
  TDocument(TRuntime& rt, std::string_view kindName, std::string sourceId = {});
  ~TDocument();
  TDocument(const TDocument&) = delete;
  TDocument& operator=(const TDocument&) = delete;

  // Frees every block; no current block afterwards.
  void ClearDocument();

  // ---- the binary document file ----
  // Reads a binary document file. A file of another kind gives false without
  // a message; a damaged one gives false and, with showErrors, an error box.
  bool LoadFromFile(const std::string& fileName, bool showErrors);
  bool LoadFromStream(std::string_view bytes, const std::string& name, bool showErrors, TDocSource source);

  // ---- XML (core/xmldoc.cpp) ----
  // Reads an XML text: the maker's own form (root "<VORN" + kind name, typed by
  // the kind's field list) when ownForm is set, any other XML otherwise.
  bool LoadFromXml(std::string text, const std::string& name, bool showErrors, bool ownForm);

  // ---- blocks and values (core/xmldoc.cpp) ----
  // Occurrence n of the child block name of parent (none for the root).
  TDataBlock* FindBlock(const TDataBlock* parent, std::string_view name, int n);
  // Makes the found block current; the current block stays when none is found.
  void SelectBlock(const TDataBlock* parent, std::string_view name, int n);
  // Occurrences of the block under the current block ("MAIN" counts 1).
  int GetBlockCount(std::string_view name);
  // Adds the distinct names of parent's child blocks in document order,
  // without repeating names already in the list.
  void GetChildBlockNames(const TDataBlock* parent, std::vector<std::string>& names) const;
  // The field's type in the current block, else in its parent; '\0' when neither has it.
  char GetBlockFieldType(std::string_view field) const;
  // The value at a field path (BLOCK[=n]\...\FIELD) relative to the current
  // block; empty when the path leads nowhere. clean removes line feeds and
  // control characters (carriage returns become blanks).
  std::string GetValueByPath(std::string_view path, bool clean);
  // The same value as a view: over the stored value when the reading would
  // only trim it, else formed in room. Valid until the value or room changes.
  std::string_view GetValueViewByPath(std::string_view path, bool clean, std::string& room);
  // Whether the path leads to a field of the document's structure: its
  // blocks are there and the last block (or its parent) has the field.
  bool HasFieldAtPath(std::string_view path);
  // The document's number: its key field, else taken from its file name.
  std::string GetDocNumber();
  // For declarations ("GTD"): RegNum of MAIN; empty for other kinds.
  std::string GetGtdRegNum();
  // Sum of a numeric field over the occurrences of a child block of the current block.
  double SumFieldOverBlocks(std::string_view block, std::string_view field);

  // ---- state ----
  const std::string& KindName() const { return kindName_; }
  const std::string& Signature() const { return signature_; }
  const std::string& KeyField() const { return keyField_; }
  const std::string& MainBlockName() const { return mainBlockName_; }
  const std::string& FileName() const { return fileName_; }
  const std::string& UserName() const { return userName_; }
  const std::string& SourceId() const { return sourceId_; }
  std::uint8_t HeaderByte() const { return headerByte_; }
  bool IsXml() const { return xml_; }

  const std::vector<std::unique_ptr<TFieldBlock>>& FieldBlocks() const { return fieldBlocks_; }
  // Every block in document order (SeqNo - 1); the document owns them.
  const std::vector<TDataBlock*>& DataBlocks() const { return dataBlocks_; }
  // The field block of that name (upper case), or none.
  TFieldBlock* FindFieldBlock(std::string_view name) const;
  TDataBlock* Root() const { return dataBlocks_.empty() ? nullptr : dataBlocks_.front(); }
  TDataBlock* CurrentBlock() const { return current_; }
  void SetCurrentBlock(TDataBlock* block) { current_ = block; }

 private:
  friend class TXmlReader;
  friend class TBinaryReader;

  // The block a field path leads to from the current block, and the path's
  // field part; none when a block of the path is not there.
  TDataBlock* BlockOfPath(std::string_view path, std::string_view& field);
  TFieldBlock* AddFieldBlock(std::string name);
  // Creates an occurrence: occurrence number, neighbour links, sequence number.
  TDataBlock* AddDataBlock(TDataBlock* parent, std::string name, std::string alias);
  // The same with the block's structure already found (FindFieldBlock of name).
  TDataBlock* AddDataBlock(TDataBlock* parent, std::string name, std::string alias, TFieldBlock* fieldBlock);
  // Removes the last data block added (the child of an XML composite folded
  // into its parent), undoing its links.
  void RemoveLastDataBlock();
  void RemoveFieldBlock(TFieldBlock* block);
  using TBlockGroups = std::vector<std::pair<std::string, std::vector<TDataBlock*>>>;
  // The position of the group of that name (upper case) among the child
  // groups of parent (the root's when none); -1 when none. A block of more
  // than a few child names finds them through a hash kept per parent, so that
  // a document of many differently named blocks reads in linear time.
  int FindGroup(const TDataBlock* parent, std::string_view name) const;
  void ShowError(const std::string& text) const;
  void NoteFieldRead(std::string_view field) const;
  // The value of a field of the current block (the last part of a field path).
  std::string GetFieldValue(std::string_view field, bool clean);
  // The same as a view over the stored value when it needs no more than a
  // trim, else formed in room.
  std::string_view GetFieldValueView(std::string_view field, bool clean, std::string& room);

  TRuntime& rt_;
  TDataBlock* lastFound_ = nullptr;  // cache of FindBlock
  std::string signature_;
  std::string keyField_;
  std::vector<std::unique_ptr<TFieldBlock>> fieldBlocks_;
  // The first block of each name.
  std::unordered_map<std::string, TFieldBlock*, TExactTextHash, std::equal_to<>> fieldBlockIndex_;
  int repeatedFieldBlocks_ = 0;  // blocks made under a name that another block already had
  std::vector<TDataBlock*> dataBlocks_;
  // The blocks' room: chunks of growing size taken in order, so that a block
  // costs no allocation of its own. chunkAt_ is the chunk being filled,
  // chunkUsed_ the blocks taken from it.
  // A block is made in its room when taken and destroyed when removed, so
  // the room of a chunk not yet taken is never touched.
  struct TChunkFree {
    void operator()(TDataBlock* chunk) const { ::operator delete(static_cast<void*>(chunk)); }
  };
  struct TBlockChunk {
    std::unique_ptr<TDataBlock, TChunkFree> Blocks;
    std::size_t Size = 0;
  };
  std::vector<TBlockChunk> blockChunks_;
  std::size_t chunkAt_ = 0;
  std::size_t chunkUsed_ = 0;
  TDataBlock* TakeBlock();
  TBlockGroups rootGroups_;
  // FindGroup's hash of the child groups of each parent with many names
  // (null: the root); it follows the groups as they are added and removed.
  mutable std::unordered_map<const TDataBlock*, std::unordered_map<std::string, int, TExactTextHash, std::equal_to<>>>
      groupIndex_;
  // The upper-cased forms of the block names asked by FindBlock and
  // GetBlockCount, by the name as asked: the same few names are asked for
  // every goods item.
  std::unordered_map<std::string, std::string, TExactTextHash, std::equal_to<>> upperNames_;
  const std::string& UpperBlockName(std::string_view name);
  TDataBlock* current_ = nullptr;
  std::string kindName_;
  std::string fileName_;
  std::string userName_;
  std::string mainBlockName_;
  std::uint8_t headerByte_ = 0;
  std::string sourceId_;
  bool xml_ = false;
};

// The deepest nesting of blocks a document may have; deeper files are damaged.
constexpr int kMaxBlockNesting = 256;

}  // namespace ferian
