// What the checkers of the maker's XML electronic documents share: the block
// of presented documents that the current check walks (its name and its code
// field, one object per check), the test whether the current block holds a
// presented document of a code list, the same test marking a box-44
// requirement, and the layout test of a preceding document's number by its
// document code. A block walked here is made current again afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ferian {

class TRuntime;
class TDocument;
class TDataBlock;
struct TDoc44;
class TGtdInfo;

// The presented-document block of the check under way: the name of the child
// block whose occurrences are the presented (or preceding) documents and the
// field of such a block that holds the document code. Each checker sets them
// before its first test; a routine that switches them puts them back.
struct TVornDocUnit {
  std::string PresentedBlockName;
  std::string PresentedCodeField;
};

// Puts the current block of a document back when a walk ends, on every way out.
class TKeepBlock {
 public:
  explicit TKeepBlock(TDocument& doc);
  ~TKeepBlock();
  TKeepBlock(const TKeepBlock&) = delete;
  TKeepBlock& operator=(const TKeepBlock&) = delete;

 private:
  TDocument& doc_;
  TDataBlock* saved_;
};

// A finding on a field of a child block, named by its path from the current
// block ("BLOCK=n\\FIELD", blocks nested as deep as the path says): while it
// lives the child block is current and Box() is the field's own name. The
// message of a finding reads its value by the last part of the box id from
// the current block; named so, it reads the field's value, as the finding's
// field path and value do. A path whose blocks are not all there is kept as
// it is, with the current block.
class TFieldInBlock {
 public:
  TFieldInBlock(TDocument& doc, std::string_view path);
  ~TFieldInBlock();
  TFieldInBlock(const TFieldInBlock&) = delete;
  TFieldInBlock& operator=(const TFieldInBlock&) = delete;
  const std::string& Box() const { return box_; }

 private:
  TDocument& doc_;
  TDataBlock* saved_;
  std::string box_;
};

// The opening of a check that gathers the document's main data into a
// declaration data holder: the root block "MAIN" selected and current and a
// fresh holder owned by the check context. Both none (nothing made) without
// a context or a root.
struct THolderCheckStart {
  TDataBlock* Root = nullptr;
  TGtdInfo* Info = nullptr;
};
THolderCheckStart StartHolderCheck(TRuntime& rt, TDocument& doc);

// However a check ends: the root block current again and, with withCaption,
// the header's caption ("Основные сведения") in the progress window.
class TCheckEnd {
 public:
  TCheckEnd(TRuntime& rt, TDocument& doc, TDataBlock* root, bool withCaption)
      : rt_(rt), doc_(doc), root_(root), withCaption_(withCaption) {}
  ~TCheckEnd();
  TCheckEnd(const TCheckEnd&) = delete;
  TCheckEnd& operator=(const TCheckEnd&) = delete;

 private:
  TRuntime& rt_;
  TDocument& doc_;
  TDataBlock* root_;
  bool withCaption_;
};

// The document model of the document under check; none without one.
TDocument* CurrentCheckModel(TRuntime& rt);

// True when an occurrence of the presented block under the current block has
// a code (its code field) that matches the list (blanks, commas or
// semicolons; masks allowed). An empty code never matches.
bool HasPresentedDocVornDoc(TRuntime& rt, const TVornDocUnit& unit, std::string_view codes);

// The requirement's state becomes state when a presented document matches
// the list; otherwise it stays.
void SetDoc44StateIfPresented(TRuntime& rt, const TVornDocUnit& unit, TDoc44& doc44, std::string_view codes,
                              std::uint8_t state);

// The number at numberPath of the current block: required (code 1), then by
// the document code the layout of a transit declaration ("09013", short
// form), a TIR carnet ("02024") or a goods declaration ("09031", "09035").
void CheckPrecedingDocNumber(TRuntime& rt, std::string_view docCode, std::string_view numberPath);

}  // namespace ferian
