// The protocol window without its widgets: the documents of its combo, what
// the window shows for the chosen document, the tree of findings with its
// grouping and sorting, the details of a finding, the lookups by field, and
// the saving, printing and opening of the protocol. ui/protocol shows it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/findings/errlist.h"
#include "core/files/fileio.h"
#include "core/run/docview.h"
#include "core/run/writeback.h"

namespace ferian {

class TRuntime;
class TCheckDoc;
class TDBFBase;
struct TDocInfo;

// One entry of the document combo: a checked document with its context, or
// in view mode the kind to view without one.
struct TProtocolDocEntry {
  std::string KindCode;
  TCheckDoc* Doc = nullptr;
  std::string ComboText;
};

// The checked documents the window lists: a context that has records in its
// main table or findings, then each linked context in order, depth first (a
// context left out still gives its linked contexts). A context of the maker's
// XML documents is named by its kind's short name and number.
std::vector<TProtocolDocEntry> CollectProtocolDocs(TRuntime& rt, TCheckDoc& main);

// The caption of the window: "Протокол проверки документа "<full name>"" in
// check mode, "Просмотр документа "<full name>"" in view mode.
std::string ProtocolCaption(TRuntime& rt, const TCheckDoc* context, const TDocInfo* viewKind);

enum class TViewButton { View1, View2, View3 };
enum class TLabelColor { Plain, Red, Blue };

// What the window shows for the chosen document.
struct TProtocolDocState {
  bool View1Enabled = false;
  bool View2Enabled = false;
  bool View3Enabled = false;
  bool TreeShown = false;         // the tree, its splitter and the detail pane
  bool StructPanelShown = false;  // StructErrorPanel and Splitter1
  bool OutputsEnabled = false;    // save, print, browser and word processor
  bool SaveArmEnabled = false;    // saving the corrections of the electronic view
  std::string Label6;
  TLabelColor Label6Color = TLabelColor::Plain;
  std::string Caption;
  TViewButton Pressed = TViewButton::View1;
  std::string ErrorMessage;       // an error box to show; empty when none
  // Over an electronic view whose corrections cannot be written back (XML
  // mode, a ".~GT" run): the line that says it is read-only and why; empty
  // otherwise.
  std::string ReadOnlyNotice;
};

// One item of the tree: a finding, or the head of a group standing for its
// first finding. Image: the level + 7 of the window's image list.
struct TErrorTreeItem {
  std::string Text;
  int Image = 0;
  int Index = -1;  // into ShownErrors
  bool Expanded = false;
  std::vector<TErrorTreeItem> Children;
};

// A place in the tree: a top item and one of its children (-1: the top item).
struct TTreePos {
  int Top = -1;
  int Child = -1;
  bool Valid() const { return Top >= 0; }
  bool operator==(const TTreePos&) const = default;
};

// The detail pane of a finding.
struct TFindingDetails {
  int GoodsNo = 0;  // the goods item number as Label7 shows it (1 for none)
  std::string Label7;
  std::string Label3;
  bool Label3Red = false;
  std::string Memo2;
  std::string Memo1;
  std::string OrderLabel;
};

// The items of the tree's pop-up menu that change the order.
enum class TTreeMenuItem {
  N3,  // "Без группировки": GroupId 0
  N4,  // "По графе документа": GroupId 1
  N5,  // "По графе и номеру ошибки": GroupId 2
  N6,  // "Только идентичные ошибки": GroupId 3
  N7,  // "По номеру товара": SortId 0
  N8,  // "По номеру графы": SortId 1
  N9,  // "С учетом уровня ошибок": SortByLevel
};

// What choosing a tree item does.
struct TItemChoice {
  enum TWhat { Ignore, Redirect, Show } What = Ignore;
  TTreePos Target;  // Redirect: the item to focus instead (the head expanded)
  TFindingDetails Details;
};

class TProtocolView {
 public:
  // Check mode with a context (the main document's), view mode with a kind.
  // The palette is read and every entry's document structure loaded here
  // (their error boxes shown); pixelsPerInch turns pixel font heights of the
  // palette into points.
  TProtocolView(TRuntime& rt, TCheckDoc* context, const TDocInfo* viewKind, int pixelsPerInch = 96);
  ~TProtocolView();
  TProtocolView(const TProtocolView&) = delete;
  TProtocolView& operator=(const TProtocolView&) = delete;

  bool ViewMode() const { return context_ == nullptr; }
  TCheckDoc* Context() const { return context_; }
  const std::vector<TProtocolDocEntry>& Docs() const { return docs_; }
  int Chosen() const { return chosen_; }
  // The table set shown: the chosen context's, or in view mode the window's own.
  TDBFBase* ShownTables() const;

  // The electronic view: the palette and the document structure of an entry
  // (nullptr out of range), of the chosen entry.
  const TPalette& Palette() const { return palette_; }
  TDocStruct* DocStruct(int entry) const;
  TDocStruct* ShownStruct() const { return DocStruct(chosen_); }
  // The entry's structure is viewable and the shown table set has records.
  bool DocumentViewable() const;

  // The corrections of the electronic view can be written back at all:
  // the tables are no XML document's conversion (that of the check shown,
  // or in view mode that of XML mode) and the run is no ".~GT" run (the
  // declaration program's one-time export).
  bool CorrectionsWritable() const;
  // The same, and the shown table set has a main table with records.
  bool CorrectionsSavable() const;
  // Corrections that no save has written yet: a document of the list whose
  // tables differ from the records its check drew (or its last save wrote),
  // in view mode the view's own tables from those it opened with. They stay
  // with the check's context when the window closes unsaved, and a later
  // window over that context finds them again.
  bool CorrectionsPending() const;
  // Writes the corrections back into the folder's tables (WriteBackDocument):
  // in check mode every document of the list whose table set has a
  // non-empty main table, each whole or not at all, in place of the records
  // its check drew (or its last save wrote); in view mode the shown table
  // set in place of the records it was opened with. False with the text to
  // show when a document could not be saved; false with none when the user
  // declined.
  bool SaveCorrections(std::string& message);
  // The save of corrections as the window offers it (its save command and
  // its closing): when corrections are writable and pending, the question
  // "Сохранить изменения эл. вида документов?"; Yes saves them, a save that
  // fails says why in an error box. No, or a save not done, leaves them
  // pending: the question comes again at the next save or close. True when
  // nothing is left pending that the user wanted saved (none pending, saved,
  // or answered No).
  bool OfferCorrections();

  // ComboBox1Change: the tree of the entry and what the window shows.
  TProtocolDocState ChooseDocument(int entry);
  // Rebuilds ShownErrors, the structure lines and the tree of the chosen document.
  void BuildErrorTree();

  std::vector<const TDocError*> ShownErrors;
  int ShownErrorIndex = -1;
  std::vector<const THdrError*> StructErrors;
  std::vector<const TXMLError*> XmlErrors;
  std::vector<std::string> StructLines;  // the lines of StructListBox
  std::vector<TErrorTreeItem> Tree;      // the top-level items

  const TErrorTreeItem* Item(TTreePos pos) const;
  TErrorTreeItem* Item(TTreePos pos);
  // The item focused when the tree is shown: the first one.
  TTreePos FirstItem() const;

  // ErrorTreeViewItemSelectedChange: a group head passes on to its first
  // child; a finding fills the details and becomes ShownErrorIndex; an item
  // out of range, or the finding shown already, does nothing.
  TItemChoice ChooseItem(TTreePos pos);
  // ErrorTreeViewClick with Shift: the thirteen raw lines of the item's
  // finding (a head's first one), joined by CR LF; empty for no item.
  std::string RawLines(TTreePos pos) const;

  // The level (0 when none) and the index in ShownErrors (-1 when none) of
  // the first shown finding at a table file, field path and record. The
  // record is one of the table as it is now: a finding stays on the record
  // it was made on when records are added or removed before it, and one of
  // a removed record is found at none.
  int ErrorLevelAt(std::string_view fileName, std::string_view fieldPath, std::int32_t recordNo) const;
  int ErrorIndexAt(std::string_view fileName, std::string_view fieldPath, std::int32_t recordNo) const;
  // The record of its table, as the table is now, that a shown finding was
  // made on; 0 when that record was removed.
  std::int32_t ShownRecordOf(const TDocError& e) const;
  // The first item in tree order that stands for the finding; its head is
  // expanded. Invalid when none.
  TTreePos FindErrorItem(int index);
  // The scroll position that shows the item: top unchanged when it lies in
  // the page of page items, else moved so that it does.
  int TreeTopForItem(TTreePos pos, int top, int page) const;

  // PopupMenu1Popup: the check mark of an item.
  bool MenuChecked(TTreeMenuItem item) const;
  // GroupIDChange and SortIDChange: the setting changes, the tree is built
  // again, ShownErrorIndex returns to -1; the item to focus (the first
  // group's first finding, expanded, or the first item).
  TTreePos MenuClick(TTreeMenuItem item);

  // The details of a finding of ShownErrors.
  TFindingDetails Details(int index) const;

 private:
  void PlaceFinding(int index, std::unordered_map<std::string, std::size_t>& heads);
  std::string GroupKey(const TDocError& e) const;
  void IndexShownErrors();
  void OpenViewTables(TProtocolDocState& state);

  TRuntime& rt_;
  TCheckDoc* context_;
  const TDocInfo* viewKind_;
  std::vector<TProtocolDocEntry> docs_;
  int chosen_ = -1;
  std::unique_ptr<TDBFBase> viewTables_;
  TPalette palette_;
  // View mode: the records of the view tables as opened or last saved.
  std::vector<TDrawnTable> viewDrawn_;
  std::vector<std::unique_ptr<TDocStruct>> structs_;  // one per entry of docs_
  // Upper-cased file and field path -> record -> first index in ShownErrors.
  std::unordered_map<std::string, std::unordered_map<std::int32_t, int>> places_;
  // Finding -> its first item in tree order.
  std::vector<TTreePos> itemOf_;
  // The chosen document's tables whose records its findings name, by
  // upper-cased file name: the table, and the record each finding names by
  // the name of a record now. None when the document's records were not
  // taken at its check: then a record is the one of that number.
  struct TFindingRecords {
    const TDBFFile* Table = nullptr;
    std::vector<TDBFFile::TRecordName> Checked;  // record n of the check is Checked[n - 1]
    struct THash {
      std::size_t operator()(const TDBFFile::TRecordName& n) const {
        return std::hash<std::uint64_t>{}(n.Load * 0x9E3779B97F4A7C15ull ^ n.Offset);
      }
    };
    std::unordered_map<TDBFFile::TRecordName, std::int32_t, THash> ByName;
  };
  std::unordered_map<std::string, TFindingRecords> findingRecords_;
  // The record of the check that a record of a table now is: the record
  // itself when its table is not among findingRecords_, -1 for one added since.
  std::int32_t CheckedRecord(std::string_view fileName, std::int32_t recordNo) const;
};

// Before the last check's context goes with a new check, which reads the
// folder again: corrections shown in its electronic view that no save has
// written are offered as the protocol window offers them on closing
// (TProtocolView::OfferCorrections), so that none is lost without a word.
// False when the user wanted them saved and they were not: the context
// stays, and the caller starts no check.
bool OfferLastCheckCorrections(TRuntime& rt);

// The tree as the window builds it: BuildErrorTree over given findings, in
// their order, grouped by groupId. Shared by the window and its tests.
std::vector<TErrorTreeItem> BuildErrorItems(const std::vector<const TDocError*>& findings, int groupId);

// The thirteen raw lines of a finding, joined by CR LF.
std::string FindingRawLines(const TDocError& e);

// ---- saving and copies ----

// The save dialog's filters: 1 text, 2 HTML, 3 RTF, 4 machine-readable.
struct TSaveFilter {
  std::string Name;       // "Текстовые файлы (*.txt)"
  std::string Extension;  // ".txt"
};
const std::vector<TSaveFilter>& ProtocolSaveFilters();
// The extension of a filter; RTF's for any index outside 1..4.
std::string SaveFilterExtension(int filterIndex);
// The name written: the chosen one when its extension is the filter's
// exactly, else its final extension (of the file name, never of a folder)
// replaced by the filter's.
std::string ProtocolSaveName(std::string_view chosen, int filterIndex);
// Writes the whole protocol of the context under the name in the filter's
// form: 1 text, 2 HTML, 4 machine-readable, any other RTF. ErrFileName stays.
bool SaveProtocolAs(TRuntime& rt, const TCheckDoc& context, const std::string& fileName, int filterIndex);

// A copy of the protocol for printing, the browser or the word processor:
// HTML, or RTF for the word processor, in the work folder under a unique
// name created exclusively. Its path, or empty when it could not be written
// (nothing left behind).
enum class TProtocolCopy { Print, Browser, Word };
std::string WriteProtocolCopy(TRuntime& rt, const TCheckDoc& context, TProtocolCopy copy);

}  // namespace ferian
