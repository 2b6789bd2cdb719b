/*
 * Turns a finished check, or a bare document kind to be viewed, into what the protocol window
 * shows: documents, a tree of findings, details and button states. The constructor loads the
 * structures; ChooseDocument then rebuilds the finding lists, tree and lookup maps, which answer
 * the later queries until the next rebuild. A finding is known by its index in ShownErrors, shared
 * by tree items, maps and ShownErrorIndex. Corrections are measured against the records the tables
 * were drawn with, and are written back only when the run allows it. The free functions at the end
 * write the protocol to files.
 */
#include "core/run/protocolview.h"

#include <functional>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/doctables.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/run/checkdriver.h"
#include "core/run/checkrun.h"
#include "core/run/protocol_writers.h"
#include "core/run/writeback.h"
#include "core/startup/legalacts.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/zorvel/docslist.h"

namespace ferian {

using namespace std::string_literals;

namespace {

// The full name of a checked document's kind as the combo and the caption show it.
std::string KindFullName(TRuntime& rt, const TCheckDoc& doc) {
  if (!doc.Kind) return rt.DocKinds.GetDocKindFullName(doc.KindCode);
  // The name in the document list wins; the kind's own full name serves only when the list lacks
  // its code.
  const int index = rt.DocsList.IndexOfDocKind(doc.Kind->Code);
  return index >= 0 ? rt.DocsList.Kinds[static_cast<std::size_t>(index)].FullName : doc.Kind->FullName;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

void CollectDocs(TRuntime& rt, TCheckDoc& doc, std::vector<TProtocolDocEntry>& out) {
  // One finding is enough, so a document with an empty main table still gets an entry when
  // something was found in it.
  if (HasMainRecords(doc) || doc.Errors.DocErrorCount() > 0) {
    TProtocolDocEntry entry;
    entry.KindCode = GetCheckedDocKindOf(doc);
    // Borrowed, not owned: the entries are good only as long as the check context lives.
    entry.Doc = &doc;
    // The maker's XML documents have no kind of the document list: their
    // entry is their kind's short name and their number.
    entry.ComboText = doc.Kind ? KindFullName(rt, doc) : Trim(doc.KindShortName + " " + doc.NumberText);
    out.push_back(std::move(entry));
  }
  // Runs even when this document got no entry, so an empty parent does not hide its linked
  // documents. A parent comes before them in the list.
  for (const auto& linked : doc.Linked) CollectDocs(rt, *linked, out);
}

// The text of a finding's item: "[goods label] message", the label only when set.
std::string ItemText(const TDocError& e) {
  std::string label = Trim(e.GoodsLabel);
  if (!label.empty()) label = "[" + label + "]";
  return Trim(label + " " + e.Message);
}

// The text a group head takes from its first finding.
std::string HeadText(const TDocError& first, const std::string& itemText, int groupId) {
  // Groups by box are headed by the box label alone. For identical errors the head takes the item
  // text when there is no goods label; otherwise the two text codes give the label and other codes
  // the message.
  if (groupId == 1 || groupId == 2) return "Графа "_w + first.BoxLabel;
  if (first.GoodsLabel.empty()) return itemText;
  return first.Code == kEd2TextCode || first.Code == kPlainTextCode ? first.GoodsLabel : first.Message;
}

// What two findings of one group share: by box (1), by box and code (2),
// identical errors (3): the code and the field path, or, without a path,
// the goods label. Two findings belong together exactly when their keys are
// equal, so the first top item of a key is the head every later one finds.
std::string GroupKey(const TDocError& e, int groupId) {
  // The zero byte keeps the parts of a key apart: box "1" with code 23 and box "12" with code 3
  // would otherwise both read "123".
  switch (groupId) {
    case 1: return AnsiUpperCase(e.BoxLabel);
    case 2: return AnsiUpperCase(e.BoxLabel) + '\0' + IntToStr(e.Code);
    case 3:
      // P and G keep a field path and a goods label of the same text from sharing a key. The s
      // suffix is needed: a plain literal would be read as a C string and end at its leading zero
      // byte.
      if (!e.FieldPath.empty()) return IntToStr(e.Code) + "\0P"s + AnsiUpperCase(e.FieldPath);
      return IntToStr(e.Code) + "\0G"s + AnsiUpperCase(e.GoodsLabel);
    default: return {};
  }
}

std::string PlaceKey(std::string_view fileName, std::string_view fieldPath) {
  // Upper-casing makes the lookup independent of case. The file name goes in as given, directory
  // included, so the names stored and the names asked for must have the same form.
  return AnsiUpperCase(fileName) + '\0' + AnsiUpperCase(fieldPath);
}

// A checked document that a save of corrections writes: one with tables and
// records in its main table.
bool SavedWithCorrections(const TCheckDoc* doc) { return doc && doc->Tables && HasMainRecords(*doc); }

// The corrections of a check can be written back: its tables are the
// folder's own, and the run is no ".~GT" run.
bool CheckCorrectionsWritable(TRuntime& rt, const TCheckDoc& main) {
  return !rt.GtProtocolMode && !ConvertedTables(rt, main);
}

bool CheckCorrectionsPending(TRuntime& rt, const std::vector<TProtocolDocEntry>& docs) {
  // Stops at the first document that differs from its drawn records. Documents that
  // SaveCheckCorrections would pass over are passed over here too, so they never raise the
  // question.
  for (const TProtocolDocEntry& entry : docs)
    if (SavedWithCorrections(entry.Doc) && DocumentCorrected(*entry.Doc->Tables, DrawnRecordsOf(rt, *entry.Doc)))
      return true;
  return false;
}

// Each document whole or not at all; a document saved before a later one
// fails stays saved, and its records are what it is drawn with from then on.
bool SaveCheckCorrections(TRuntime& rt, const std::vector<TProtocolDocEntry>& docs, std::string& message) {
  for (const TProtocolDocEntry& entry : docs) {
    TCheckDoc* doc = entry.Doc;
    if (!SavedWithCorrections(doc)) continue;
    // The first failure ends the loop with its message, and later documents are not tried. A
    // context without a kind passes an empty key field.
    if (!WriteBackDocument(rt, *doc->Tables, DrawnRecordsOf(rt, *doc), doc->Kind ? doc->Kind->KeyF : std::string(),
                           message))
      return false;
  }
  return true;
}

// The question over pending corrections; Yes saves them, a failed save says
// why. True unless the user wanted them saved and they were not.
bool OfferPendingCorrections(TRuntime& rt, const std::function<bool(std::string& message)>& save) {
  // An answer other than Yes writes nothing and still returns true, so the caller goes on.
  if (ShowMessageBox(rt, "Сохранить изменения эл. вида документов?"_w, 3) != kIdYes) return true;
  std::string message;
  if (save(message)) return true;
  // A save can be refused without a reason, as SaveCorrections does when writing is not allowed;
  // an empty box is not shown for that.
  if (!message.empty()) ShowMessageBox(rt, message, TMsgKind::Error);
  return false;
}

}  // namespace

std::vector<TProtocolDocEntry> CollectProtocolDocs(TRuntime& rt, TCheckDoc& main) {
  std::vector<TProtocolDocEntry> out;
  CollectDocs(rt, main, out);
  return out;
}

std::string ProtocolCaption(TRuntime& rt, const TCheckDoc* context, const TDocInfo* viewKind) {
  // The context wins when both are given; with neither the caption is empty.
  if (context) return "Протокол проверки документа "_w + Quoted(KindFullName(rt, *context));
  if (viewKind) return "Просмотр документа "_w + Quoted(viewKind->FullName);
  return {};
}

// One pass over the findings, so heads and children keep their sort order, and a head stands where
// the first finding of its group stood. With keys A, B, A the result is a head for A with children
// 0 and 2, then B as a plain item. A groupId outside 1 to 3 gives a flat list.
std::vector<TErrorTreeItem> BuildErrorItems(const std::vector<const TDocError*>& findings, int groupId) {
  std::vector<TErrorTreeItem> items;
  const bool grouped = groupId >= 1 && groupId <= 3;
  std::unordered_map<std::string, std::size_t> heads;
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const TDocError& e = *findings[i];
    TErrorTreeItem item;
    item.Text = ItemText(e);
    // Levels 1 to 5 give images 8 to 12.
    item.Image = e.Level + 7;
    item.Index = static_cast<int>(i);
    if (grouped) {
      // items.size() is the place this item takes if its key is new. For a known key try_emplace
      // changes nothing, so the map keeps pointing at the first item of the group.
      auto [head, fresh] = heads.try_emplace(GroupKey(e, groupId), items.size());
      if (!fresh) {
        // This reference holds because nothing is appended to items before the continue below.
        TErrorTreeItem& h = items[head->second];
        if (h.Children.empty()) {
          // The first finding of the group stood alone so far: it moves under
          // the head as its first child, and the head takes the group's text.
          TErrorTreeItem first;
          first.Text = h.Text;
          first.Image = h.Image;
          first.Index = h.Index;
          // The head keeps its Index, so it and its first child stand for the same finding.
          // ChooseItem, FindErrorItem and RawLines build on that.
          h.Text = HeadText(*findings[static_cast<std::size_t>(h.Index)], h.Text, groupId);
          h.Children.push_back(std::move(first));
        }
        h.Children.push_back(std::move(item));
        continue;
      }
    }
    items.push_back(std::move(item));
  }
  // Counts are added last, when the groups are complete: a head with three children gets "(3) "
  // before its text. Single items stay without a count.
  for (TErrorTreeItem& h : items)
    if (!h.Children.empty()) h.Text = "(" + IntToStr(static_cast<long long>(h.Children.size())) + ") " + h.Text;
  return items;
}

std::string FindingRawLines(const TDocError& e) {
  const std::pair<const char*, std::string> lines[] = {
      {"DocName   - ", e.DocKind},          {"FileName  - ", e.FileName},
      {"TovNum    - ", IntToStr(e.GoodsNo)}, {"GrafName  - ", e.BoxLabel},
      {"FieldName - ", e.FieldPath},        {"RecNum    - ", IntToStr(e.RecordNo)},
      {"ErrCode   - ", IntToStr(e.Code)},   {"ErrStr    - ", e.Message},
      {"ErrType   - ", IntToStr(e.Level)},  {"DocData   - ", e.FieldValue},
      {"NeedData  - ", e.RequiredValue},    {"Txt       - ", e.GoodsLabel},
      {"EdDocGuid - ", e.Ed2Id}};
  // Lines are parted by CR LF with none after the last, and an empty value still keeps its label,
  // so the order of the labels is the same for every finding.
  std::string text;
  for (const auto& [name, value] : lines) {
    if (!text.empty()) text += "\r\n";
    text += name;
    text += value;
  }
  return text;
}

// ---- TProtocolView ---------------------------------------------------------------

TProtocolView::TProtocolView(TRuntime& rt, TCheckDoc* context, const TDocInfo* viewKind, int pixelsPerInch)
    : rt_(rt), context_(context), viewKind_(context ? nullptr : viewKind) {
  if (context_) {
    docs_ = CollectProtocolDocs(rt_, *context_);
  } else if (viewKind_) {
    // This single entry has no context, so BuildErrorTree finds nothing for it. With neither a
    // context nor a kind docs_ stays empty.
    docs_.push_back({viewKind_->Code, nullptr, viewKind_->FullName});
  }
  palette_ = LoadPalette(rt_, pixelsPerInch);
  // Each entry must add exactly one structure, in the order of docs_, because DocStruct uses the
  // same index for both. That is why an entry whose description could not be read still gets one,
  // loaded from no lines.
  for (const TProtocolDocEntry& entry : docs_) {
    // The kind's own description file, else the declaration program's main one.
    const TDocInfo* kind = rt_.DocsList.FindDocKind(entry.KindCode);
    const std::string data = rt_.ZrvPath + "Data/";
    std::string file;
    if (kind && !kind->ArmShowId.empty()) {
      file = ResolvePathCase(data + kind->ArmShowId + ".dcf");
      if (!FileExists(file)) file.clear();
    }
    if (file.empty()) file = ResolvePathCase(data + "ZORVEL.DCF");
    std::string bytes;
    std::vector<std::string> lines;
    if (FileExists(file) && ReadWholeFile(file, bytes)) lines = SplitFileLines(bytes);
    if (lines.empty()) ShowMessageBox(rt_, "Ошибка открытия файла "_w + file, 1);
    auto ds = std::make_unique<TDocStruct>();
    ds->LoadDocStruct(rt_, lines, entry.KindCode, palette_.VScale, palette_.HScale);
    structs_.push_back(std::move(ds));
    // The records a checked document was drawn with come from its check;
    // a context made without them takes them now, before any correction.
    if (entry.Doc && entry.Doc->Tables) {
      std::vector<TDrawnTable>& drawn = DrawnRecordsOf(rt_, *entry.Doc);
      // Records already noted are kept: taking the present ones instead would make earlier
      // corrections look like the original state, and they would no longer count as pending.
      if (drawn.empty()) drawn = DrawRecords(*entry.Doc->Tables);
      NoteCheckedRecords(rt_, *entry.Doc);
    }
  }
}

TDocStruct* TProtocolView::DocStruct(int entry) const {
  // An index outside the list, such as -1 for no choice, gives null. The view keeps ownership of
  // the structure.
  return entry >= 0 && entry < static_cast<int>(structs_.size()) ? structs_[static_cast<std::size_t>(entry)].get()
                                                                  : nullptr;
}

bool TProtocolView::CorrectionsWritable() const {
  // A view is judged by the present modes of the run, a check by where its own tables came from.
  if (ViewMode()) return !rt_.XmlMode && !rt_.GtProtocolMode;
  return CheckCorrectionsWritable(rt_, *context_);
}

// Looks at the shown document only, while CorrectionsPending and SaveCorrections cover every
// document of the check.
bool TProtocolView::CorrectionsSavable() const {
  if (!CorrectionsWritable()) return false;
  const TDBFBase* tables = ShownTables();
  const TDBFFile* main = tables ? tables->MainTable() : nullptr;
  return main && main->RecordCount() > 0;
}

bool TProtocolView::CorrectionsPending() const {
  // Until OpenViewTables has opened the tables there is nothing to compare, and the answer is
  // false.
  if (ViewMode()) return viewTables_ && DocumentCorrected(*viewTables_, viewDrawn_);
  return CheckCorrectionsPending(rt_, docs_);
}

bool TProtocolView::SaveCorrections(std::string& message) {
  // Cleared first, so a refusal below returns false with an empty message instead of a text left
  // from an earlier try.
  message.clear();
  if (!CorrectionsWritable()) return false;
  if (ViewMode()) {
    const TDBFFile* main = viewTables_ ? viewTables_->MainTable() : nullptr;
    if (!main || main->RecordCount() == 0) return false;
    // viewKind_ cannot be null here: viewTables_ is filled only by OpenViewTables, which already
    // uses the kind.
    return WriteBackDocument(rt_, *viewTables_, viewDrawn_, viewKind_->KeyF, message);
  }
  return SaveCheckCorrections(rt_, docs_, message);
}

bool TProtocolView::OfferCorrections() {
  // Asks only when there is something to save and it may be saved; otherwise the caller goes on
  // without a question.
  if (!CorrectionsWritable() || !CorrectionsPending()) return true;
  return OfferPendingCorrections(rt_, [this](std::string& message) { return SaveCorrections(message); });
}

// Puts the same question without a view, for the check that the runtime still holds. It works
// because the drawn records are reached through the runtime and the context, not through a
// TProtocolView.
bool OfferLastCheckCorrections(TRuntime& rt) {
  TCheckDoc* main = rt.LastCheckDoc.get();
  if (!main || !CheckCorrectionsWritable(rt, *main)) return true;
  const std::vector<TProtocolDocEntry> docs = CollectProtocolDocs(rt, *main);
  if (!CheckCorrectionsPending(rt, docs)) return true;
  // The lambda borrows docs, which is enough because OfferPendingCorrections calls it before
  // returning and does not keep it.
  return OfferPendingCorrections(rt, [&](std::string& message) { return SaveCheckCorrections(rt, docs, message); });
}

bool TProtocolView::DocumentViewable() const {
  const TDocStruct* ds = ShownStruct();
  const TDBFBase* tables = ShownTables();
  // All three parts are needed: a structure marked viewable, opened tables, and at least one
  // record in them.
  return ds && ds->Viewable && tables && tables->GetTotalRecords() > 0;
}

// Defaulted here, where the types held by unique_ptr are complete, as deleting them requires.
TProtocolView::~TProtocolView() = default;

// Null is an ordinary answer: no document chosen, a context without tables, or a view whose tables
// were not opened. Callers must test for it.
TDBFBase* TProtocolView::ShownTables() const {
  if (ViewMode()) return viewTables_.get();
  if (chosen_ < 0 || chosen_ >= static_cast<int>(docs_.size())) return nullptr;
  const TCheckDoc* doc = docs_[static_cast<std::size_t>(chosen_)].Doc;
  return doc ? doc->Tables.get() : nullptr;
}

// Everything is cleared before the early returns, because the lists point into the findings of the
// document shown before. The index comes last, as it needs both ShownErrors and Tree. A caller
// must also reset ShownErrorIndex, which still counts in the old list.
void TProtocolView::BuildErrorTree() {
  ShownErrors.clear();
  StructErrors.clear();
  XmlErrors.clear();
  StructLines.clear();
  Tree.clear();
  places_.clear();
  itemOf_.clear();
  findingRecords_.clear();
  if (chosen_ < 0 || chosen_ >= static_cast<int>(docs_.size())) return;
  const TCheckDoc* doc = docs_[static_cast<std::size_t>(chosen_)].Doc;
  if (!doc) return;
  if (doc->Tables) {
    const auto& checked = CheckedRecordsOf(rt_, *doc);
    const auto& tables = doc->Tables->Tables();
    // Tables and checked record lists are paired by position. A table beyond the shorter list gets
    // no entry, and CheckedRecord then passes its record numbers through unchanged.
    for (std::size_t t = 0; t < tables.size() && t < checked.size(); ++t) {
      TFindingRecords& records = findingRecords_[AnsiUpperCase(ExtractFileName(tables[t]->FileName()))];
      if (records.Table) continue;  // the first table of a name, as a search by name finds it
      records.Table = tables[t].get();
      records.Checked = checked[t];
      // Record numbers count from 1, so the name at r = 0 maps to 1. When two records share a
      // name, emplace keeps the earlier number.
      for (std::size_t r = 0; r < records.Checked.size(); ++r)
        records.ByName.emplace(records.Checked[r], static_cast<std::int32_t>(r + 1));
    }
  }
  const TErrorsList& errors = doc->Errors;
  errors.CopyHdrErrors(StructErrors);
  // Header errors give their lines before the XML ones, so the first StructErrors.size() lines
  // match StructErrors one to one, and the rest match XmlErrors.
  for (const THdrError* e : StructErrors)
    StructLines.push_back("Файл: "_w + ExtractFileName(e->FileName) + ", Поле: "_w +
                          AnsiUpperCase(e->FieldName) + " - " + e->Message);
  errors.CopyXmlErrors(XmlErrors);
  for (const TXMLError* e : XmlErrors)
    StructLines.push_back("Документ: "_w + e->DocKind + ", Ошибка по XSD схеме ("_w + e->Message + ")");
  // Uses the sort options that SaveProtocolAs also hands to the writers, so the window and a saved
  // file follow the same settings.
  errors.CopySortedDocErrors(ShownErrors, ProtocolOptionsFor(rt_).Sort);
  Tree = BuildErrorItems(ShownErrors, rt_.settings.GroupId);
  IndexShownErrors();
}

void TProtocolView::IndexShownErrors() {
  // try_emplace keeps the first finding in sort order when several lie on the same field of the
  // same record. A change of sorting can therefore change which one a place leads to.
  for (std::size_t i = 0; i < ShownErrors.size(); ++i)
    places_[PlaceKey(ShownErrors[i]->FileName, ShownErrors[i]->FieldPath)].try_emplace(
        ShownErrors[i]->RecordNo, static_cast<int>(i));
  // A head comes before its children in tree order and stands for the same finding.
  itemOf_.assign(ShownErrors.size(), TTreePos{});
  // The first position found for a finding stays. If top item 2 heads findings 4 and 6, finding 4
  // gets {2, -1} from the head, its child {2, 0} is not recorded, and finding 6 gets {2, 1}.
  for (std::size_t t = 0; t < Tree.size(); ++t) {
    const TErrorTreeItem& top = Tree[t];
    TTreePos& own = itemOf_[static_cast<std::size_t>(top.Index)];
    if (!own.Valid()) own = {static_cast<int>(t), -1};
    for (std::size_t c = 0; c < top.Children.size(); ++c) {
      TTreePos& pos = itemOf_[static_cast<std::size_t>(top.Children[c].Index)];
      if (!pos.Valid()) pos = {static_cast<int>(t), static_cast<int>(c)};
    }
  }
}

void TProtocolView::OpenViewTables(TProtocolDocState& state) {
  // Tables once opened are reused, corrections included. After a failed try viewTables_ stays
  // null, so choosing the document again makes a new attempt.
  if (!viewTables_) {
    const std::string folder = DocumentsFolder(rt_);
    // A save of corrections cut short is settled before the view reads the
    // tables, as before a check; a save still running after the wait keeps
    // the view from reading the folder half saved.
    std::string running;
    TFolderHold reading;  // against saves, until the tables are read
    if (!SettleInterruptedSaves(rt_, folder, &running, &reading)) {
      state.ErrorMessage = running + ". Документы не показаны: откройте просмотр снова, когда сохранение закончится"_w;
      return;
    }
    std::vector<std::string> paths;
    // An empty folder, or a single file for which DocTablePath gives no path, clears this flag for
    // good. The set is then not opened at all, rather than in part.
    bool confined = !folder.empty();
    for (const std::string& file : viewKind_->Files) {
      std::string path = confined ? DocTablePath(rt_, folder, file) : std::string();
      if (path.empty()) confined = false;
      paths.push_back(std::move(path));
    }
    auto tables = std::make_unique<TDBFBase>(rt_);
    if (confined && tables->OpenTables(true, paths, viewKind_->TovField, viewKind_->KeyF)) {
      viewTables_ = std::move(tables);
      // Taken right after opening, before anything can be edited: CorrectionsPending and
      // SaveCorrections compare against these records.
      viewDrawn_ = DrawRecords(*viewTables_);
    }
  }
  // Tables that could not be opened and a main table without records end in the same message.
  const TDBFFile* main = viewTables_ ? viewTables_->MainTable() : nullptr;
  if (!main || main->RecordCount() == 0)
    state.ErrorMessage = "Нет ни одного документа для просмотра (база "_w + viewKind_->ShortName + " пуста)"_w;
}

TProtocolDocState TProtocolView::ChooseDocument(int entry) {
  // An index outside the list chooses nothing and is kept as -1, the value that the lookups test
  // for.
  chosen_ = entry >= 0 && entry < static_cast<int>(docs_.size()) ? entry : -1;
  BuildErrorTree();
  TProtocolDocState state;
  const TCheckDoc* doc = chosen_ >= 0 ? docs_[static_cast<std::size_t>(chosen_)].Doc : nullptr;
  const bool findings = !ShownErrors.empty();
  // View1 needs findings, View3 needs a document that can be shown, and View2 needs both. It
  // starts from the findings here and is switched off below when the document cannot be shown.
  state.View1Enabled = findings;
  state.View2Enabled = findings;
  state.TreeShown = findings;
  state.StructPanelShown = !StructErrors.empty() || !XmlErrors.empty();
  // Asks the root context, not the chosen entry, because the outputs write the protocol of the
  // whole check.
  state.OutputsEnabled = !ViewMode() && context_->Errors.DocErrorCount() > 0;
  if (ViewMode()) {
    state.Caption = ProtocolCaption(rt_, nullptr, viewKind_);
    // Must run before DocumentViewable below, which looks at the tables opened here.
    if (viewKind_) OpenViewTables(state);
  } else {
    const int count = doc ? doc->Errors.DocErrorCount() : 0;
    if (count > 0) {
      state.Label6 = "Всего ошибок и замечаний по документу: "_w + IntToStr(count);
      state.Label6Color = TLabelColor::Red;
    } else {
      state.Label6 = "Ошибок в документе не обнаружено"_w;
      state.Label6Color = TLabelColor::Blue;
    }
    // With no document chosen the caption names the main document of the check.
    state.Caption = ProtocolCaption(rt_, doc ? doc : context_, nullptr);
  }
  // The electronic view needs a viewable structure and records to show.
  if (DocumentViewable()) {
    state.View3Enabled = true;
  } else {
    state.View2Enabled = false;
    state.View3Enabled = false;
  }
  state.SaveArmEnabled = CorrectionsSavable() && state.View3Enabled;
  // The tables of an XML document are its conversion's (of the check shown,
  // whatever the documents path names now).
  const bool xmlCopy = ViewMode() ? rt_.XmlMode : ConvertedTables(rt_, *context_);
  // When both reasons hold, the notice about the XML copy is the one given.
  if (state.View3Enabled && xmlCopy)
    state.ReadOnlyNotice =
        "Только просмотр: документ XML показан через его копию в таблицах, исправления в нем не сохраняются."_w;
  else if (state.View3Enabled && rt_.GtProtocolMode)
    state.ReadOnlyNotice =
        "Только просмотр: при проверке по запросу программы Зорвел исправления здесь не сохраняются."_w;
  // With findings and a document to show, View2 is pressed; with findings only, View1; without
  // findings, View3.
  if (state.View1Enabled && state.View2Enabled && state.View3Enabled)
    state.Pressed = TViewButton::View2;
  else
    state.Pressed = state.View1Enabled ? TViewButton::View1 : TViewButton::View3;
  // No finding is on show yet. A value left from the last document could make ChooseItem take a
  // new finding for a repeat.
  ShownErrorIndex = -1;
  return state;
}

const TErrorTreeItem* TProtocolView::Item(TTreePos pos) const {
  if (pos.Top < 0 || pos.Top >= static_cast<int>(Tree.size())) return nullptr;
  const TErrorTreeItem& top = Tree[static_cast<std::size_t>(pos.Top)];
  // A negative Child means the top item itself. The pointer returned is good until the next
  // BuildErrorTree, which empties the tree.
  if (pos.Child < 0) return &top;
  if (pos.Child >= static_cast<int>(top.Children.size())) return nullptr;
  return &top.Children[static_cast<std::size_t>(pos.Child)];
}

TErrorTreeItem* TProtocolView::Item(TTreePos pos) {
  // The const overload does the bounds checks. Casting const away is allowed because this overload
  // runs only on a non-const view.
  return const_cast<TErrorTreeItem*>(static_cast<const TProtocolView*>(this)->Item(pos));
}

TTreePos TProtocolView::FirstItem() const { return Tree.empty() ? TTreePos{} : TTreePos{0, -1}; }

TFindingDetails TProtocolView::Details(int index) const {
  TFindingDetails d;
  if (index < 0 || index >= static_cast<int>(ShownErrors.size())) return d;
  const TDocError& e = *ShownErrors[static_cast<std::size_t>(index)];
  d.Label3Red = e.Level != 0;
  // A finding with goods number 0 is shown as belonging to goods 1.
  d.GoodsNo = e.GoodsNo == 0 ? 1 : e.GoodsNo;
  d.Label7 = "Товар №"_w + IntToStr(d.GoodsNo) + " Графа: "_w + e.BoxLabel;
  if (!e.FieldPath.empty()) d.Label7 += "; Поле: "_w + AnsiUpperCase(e.FieldPath);
  d.Label7 += " Файл: "_w + ExtractFileName(e.FileName);
  // The goods label is put before the message only when the finding has no field path; otherwise
  // Label7 already names the field.
  d.Label3 = "Сообщение: "_w + (e.FieldPath.empty() ? Trim(e.GoodsLabel + " " + e.Message) : e.Message) +
             ". Код ошибки: "_w + IntToStr(e.Code);
  // The marker NOT_FOUND is not shown as a value: Memo2 stays empty.
  if (e.FieldValue != "NOT_FOUND") d.Memo2 = e.FieldValue;
  d.Memo1 = ProtocolRequiredText(e.RequiredValue);
  if (e.Order) d.OrderLabel = e.Order->Title;
  return d;
}

TItemChoice TProtocolView::ChooseItem(TTreePos pos) {
  TItemChoice choice;
  TErrorTreeItem* item = Item(pos);
  // A bad position and the finding already on show both return the default choice, so the caller
  // has nothing to redraw.
  if (!item || item->Index < 0 || item->Index >= static_cast<int>(ShownErrors.size()) ||
      item->Index == ShownErrorIndex)
    return choice;
  // A head is not shown itself: it opens and sends the caller on to its first child.
  // ShownErrorIndex must stay as it is here, because that child has the same Index and would be
  // refused as a repeat.
  if (!item->Children.empty()) {
    item->Expanded = true;
    choice.What = TItemChoice::Redirect;
    choice.Target = {pos.Top, 0};
    return choice;
  }
  choice.What = TItemChoice::Show;
  choice.Details = Details(item->Index);
  ShownErrorIndex = item->Index;
  return choice;
}

std::string TProtocolView::RawLines(TTreePos pos) const {
  const TErrorTreeItem* item = Item(pos);
  if (!item || item->Index < 0 || item->Index >= static_cast<int>(ShownErrors.size())) return {};
  // For a head these are the lines of the first finding of its group.
  return FindingRawLines(*ShownErrors[static_cast<std::size_t>(item->Index)]);
}

// Turns a present record number into the one the record had at the check, by its name. If records
// A, B, C were checked and A is gone, present record 1 is B and gives 2. A record that was not
// there at the check gives -1; a table without checked records gives the number back unchanged.
std::int32_t TProtocolView::CheckedRecord(std::string_view fileName, std::int32_t recordNo) const {
  if (findingRecords_.empty()) return recordNo;
  const auto found = findingRecords_.find(AnsiUpperCase(ExtractFileName(fileName)));
  if (found == findingRecords_.end()) return recordNo;
  const TFindingRecords& records = found->second;
  const auto record = records.ByName.find(records.Table->RecordName(recordNo));
  return record == records.ByName.end() ? -1 : record->second;
}

// The reverse of CheckedRecord: from the number at the check to the present one, by searching the
// table for the same name. A finding on record 2 leads to record 1 once the record before it is
// gone.
std::int32_t TProtocolView::ShownRecordOf(const TDocError& e) const {
  const auto found = findingRecords_.find(AnsiUpperCase(ExtractFileName(e.FileName)));
  if (found == findingRecords_.end()) return e.RecordNo;
  const TFindingRecords& records = found->second;
  // A number outside the checked records has no name to search for and is returned unchanged.
  if (e.RecordNo < 1 || e.RecordNo > static_cast<std::int32_t>(records.Checked.size())) return e.RecordNo;
  const TDBFFile::TRecordName& name = records.Checked[static_cast<std::size_t>(e.RecordNo - 1)];
  for (int r = 1; r <= records.Table->RecordCount(); ++r)
    if (records.Table->RecordName(r) == name) return r;
  // Zero says that the record of the finding is no longer in the table; real numbers start at 1.
  return 0;
}

int TProtocolView::ErrorIndexAt(std::string_view fileName, std::string_view fieldPath,
                                std::int32_t recordNo) const {
  const auto place = places_.find(PlaceKey(fileName, fieldPath));
  if (place == places_.end()) return -1;
  // The caller gives the present number, but places_ holds the numbers of the check, so it must be
  // translated before the search.
  const std::int32_t checked = CheckedRecord(fileName, recordNo);
  if (checked < 0) return -1;
  const auto record = place->second.find(checked);
  return record == place->second.end() ? -1 : record->second;
}

int TProtocolView::ErrorLevelAt(std::string_view fileName, std::string_view fieldPath,
                                std::int32_t recordNo) const {
  const int index = ErrorIndexAt(fileName, fieldPath, recordNo);
  // Zero means no finding at this place, and a finding of level 0 gives the same answer;
  // ErrorIndexAt tells the two apart.
  return index < 0 ? 0 : ShownErrors[static_cast<std::size_t>(index)]->Level;
}

TTreePos TProtocolView::FindErrorItem(int index) {
  if (index < 0 || index >= static_cast<int>(itemOf_.size())) return {};
  const TTreePos pos = itemOf_[static_cast<std::size_t>(index)];
  // A child can be selected only when its head is open. The first finding of a group comes back as
  // the head itself, so nothing is opened for it.
  if (pos.Valid() && pos.Child >= 0) Tree[static_cast<std::size_t>(pos.Top)].Expanded = true;
  return pos;
}

// Gives the new first visible row, moving only when the item lies outside the page. With top 0 and
// page 10, an item with 15 rows above it gives 15 - 10 + 2 = 7; with top 8, one with 4 rows above
// gives 2. Results below 0 become 0.
int TProtocolView::TreeTopForItem(TTreePos pos, int top, int page) const {
  if (!Item(pos)) return top;
  int above = 0;
  for (int t = 0; t < pos.Top; ++t) {
    const TErrorTreeItem& item = Tree[static_cast<std::size_t>(t)];
    // A closed head takes one row, an open one also a row for each child.
    above += 1 + (item.Expanded ? static_cast<int>(item.Children.size()) : 0);
  }
  if (pos.Child >= 0) above += 1 + pos.Child;
  int result = top;
  if (above > top + page)
    result = above - page + 2;
  else if (above < top)
    result = above - 2;
  return result < 0 ? 0 : result;
}

bool TProtocolView::MenuChecked(TTreeMenuItem item) const {
  const TSettings& s = rt_.settings;
  switch (item) {
    case TTreeMenuItem::N3: return s.GroupId == 0;
    case TTreeMenuItem::N4: return s.GroupId == 1;
    case TTreeMenuItem::N5: return s.GroupId == 2;
    case TTreeMenuItem::N6: return s.GroupId == 3;
    case TTreeMenuItem::N7: return s.SortId == 0;
    case TTreeMenuItem::N8: return s.SortId == 1;
    case TTreeMenuItem::N9: return s.SortByLevel;
  }
  return false;
}

// The settings belong to the runtime, so a choice here also holds for the documents chosen later,
// and the sorting for protocols written later. Returns the item to select after the rebuild.
TTreePos TProtocolView::MenuClick(TTreeMenuItem item) {
  TSettings& s = rt_.settings;
  switch (item) {
    case TTreeMenuItem::N3: s.GroupId = 0; break;
    case TTreeMenuItem::N4: s.GroupId = 1; break;
    case TTreeMenuItem::N5: s.GroupId = 2; break;
    case TTreeMenuItem::N6: s.GroupId = 3; break;
    case TTreeMenuItem::N7: s.SortId = 0; break;
    case TTreeMenuItem::N8: s.SortId = 1; break;
    // Unlike the others this entry is a switch: each click turns sorting by level on or off.
    case TTreeMenuItem::N9: s.SortByLevel = !MenuChecked(TTreeMenuItem::N9); break;
  }
  BuildErrorTree();
  // The old index counts in the list before sorting and would otherwise block the choice of
  // whatever finding now has that number.
  ShownErrorIndex = -1;
  if (Tree.empty()) return {};
  if (Tree.front().Children.empty()) return {0, -1};
  Tree.front().Expanded = true;
  // Goes straight to the first child, since ChooseItem would redirect from the head to it anyway.
  return {0, 0};
}

// ---- saving and copies ---------------------------------------------------------------

const std::vector<TSaveFilter>& ProtocolSaveFilters() {
  // The position in this list, counted from 1, is the filter index that SaveFilterExtension and
  // SaveProtocolAs work with, so a new order here must be followed in SaveProtocolAs.
  static const std::vector<TSaveFilter> filters = {
      {"Текстовые файлы (*.txt)"_w, ".txt"},
      {"Html-документы (*.htm)"_w, ".htm"},
      {"Текст в формате RTF (*.rtf)"_w, ".rtf"},
      {"Протокол в формате Зорвел (*.~gt)"_w, ".~gt"},
  };
  return filters;
}

std::string SaveFilterExtension(int filterIndex) {
  // An index outside 1 to 4 counts as 3, RTF, which is also the default form in SaveProtocolAs;
  // the extension and the contents so stay in step.
  if (filterIndex < 1 || filterIndex > 4) filterIndex = 3;
  return ProtocolSaveFilters()[static_cast<std::size_t>(filterIndex - 1)].Extension;
}

std::string ProtocolSaveName(std::string_view chosen, int filterIndex) {
  const std::string ext = SaveFilterExtension(filterIndex);
  if (ExtractFileExt(chosen) == ext) return std::string(chosen);
  // The filter decides, not the typed extension: "a.doc" with filter 1 becomes "a.txt".
  return ChangeFileExt(chosen, ext);
}

bool SaveProtocolAs(TRuntime& rt, const TCheckDoc& context, const std::string& fileName, int filterIndex) {
  TProtocolFileForm form = TProtocolFileForm::Rtf;
  if (filterIndex == 1) form = TProtocolFileForm::Text;
  if (filterIndex == 2) form = TProtocolFileForm::Html;
  if (filterIndex == 4) form = TProtocolFileForm::Machine;
  return SaveProtocolFile(rt, ProtocolTree(context), fileName, form, ProtocolOptionsFor(rt));
}

// Returns the path of the new file, or an empty string when no copy could be made. A written copy
// stays in the work folder; nothing here removes it.
std::string WriteProtocolCopy(TRuntime& rt, const TCheckDoc& context, TProtocolCopy copy) {
  if (rt.TempDir.empty()) return {};
  // The work folder is made at its first use: only the conversion of an XML
  // file made it before, so a user whose cache folder is empty got no copy.
  if (!DirectoryExists(rt.TempDir) && !ForceDirectories(rt.TempDir)) {
    rt.WriteLog("Невозможно создать временный каталог "_w + rt.TempDir);
    return {};
  }
  const bool rtf = copy == TProtocolCopy::Word;
  const std::string path = MakeUniqueFileName(rt, rt.TempDir, rtf ? ".rtf" : ".htm");
  if (path.empty()) {
    rt.WriteLog("Не удалось создать файл протокола в каталоге "_w + rt.TempDir);
    return {};
  }
  const TProtocolDoc tree = ProtocolTree(context);
  const TProtocolOptions options = ProtocolOptionsFor(rt);
  const bool written = rtf ? SaveRtfProtocol(rt, tree, path, options) : SaveHtmlProtocol(rt, tree, path, options);
  if (!written) {
    // A file cut short is removed, so a path that is returned stands for a protocol written to its
    // end.
    DeleteOneFile(path);
    return {};
  }
  return path;
}

}  // namespace ferian
