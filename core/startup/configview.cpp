/*
 * Turns plain state, folder paths and runtime lists into what a configuration window shows, and
 * writes the user's edits back. The first functions work out enabled controls, file names, dialog
 * filters and palette rows from their arguments and the disk. TErrorRowsView keeps a page, a kind
 * and a search text, and derives from them a list of positions into the runtime's lists; reads and
 * edits of a row go through those positions, so the rows must be rebuilt when a list changes. The
 * field tree and the document switches are built from files; the switches' names return to the
 * catalogue and the user's file through StoreEdDocs.
 */
#include "core/startup/configview.h"

#include <algorithm>
#include <memory>
#include <unordered_set>

#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/files/textfiles.h"
#include "core/refs/reflookup.h"
#include "core/run/checkmode.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/zorvel/boxselect.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/errcatalog.h"

namespace ferian {

// A negative index gives the first page too: with six pages, 5 stays 5, while 6 and -1 become 0.
int ConfigPageIndex(int index) { return index >= 0 && index < kConfigPageCount ? index : 0; }

TConfigEnabled ConfigEnabling(const TConfigChecks& c) {
  TConfigEnabled e;
  e.CheckBox4 = c.RefAskId == 1;
  e.CheckBox10 = c.RefAskId == 0;
  e.CheckBox7 = !c.AskCheckMode;
  e.CheckBox9 = !c.AskCheckMode && !c.CheckMainOnly;
  // Reads the CheckBox9 result just computed, so it must come after that line; the button thus
  // also goes off when AskCheckMode or CheckMainOnly is set.
  e.SpeedButton11 = e.CheckBox9 && !c.NotUseEd2Doc;
  e.FilenameEdit1 = c.NoProtocolShow;
  e.ROISinTovgCheckBox = c.CheckROIS;
  e.PWEdit = c.CheckPWeigth;
  e.RLogChkBox = c.CheckReestr;
  e.ChkOrganCheckBox = c.CheckReestr;
  e.RLogPath = c.CheckReestr && c.ReestrLog;
  e.PalComboBox = c.OtherPalette;
  e.CheckBox8 = c.ZrvIniExists;
  // The folder stays editable unless both hold: a settings file exists and the reference folder is
  // taken from it. A ticked CheckBox8 without the file does not lock the edit.
  e.RefDirectoryEdit = !(c.ZrvIniExists && c.RefFromZrvIni);
  return e;
}

std::string ProtocolFileExt(int extId) {
  switch (extId) {
    case 2: return ".htm";
    case 3: return ".rtf";
    default: return ".txt";
  }
}

std::string WithProtocolFileExt(std::string_view fileName, int extId) {
  if (fileName.empty()) return {};
  const std::string ext = ProtocolFileExt(extId);
  // The comparison ignores case, so "a.HTM" with index 2 keeps its spelling, while "a.rtf" with
  // index 2 becomes "a.htm".
  if (AnsiSameText(ExtractFileExt(fileName), ext)) return std::string(fileName);
  return ChangeFileExt(fileName, ext);
}

std::vector<std::string> DialogFilterEntries(std::string_view filter) {
  const std::vector<std::string> parts = SplitText(filter, "|");
  std::vector<std::string> entries;
  // Steps over text and mask together. "A|*.a;*.b" gives "A (*.a *.b)", since the entry separates
  // its masks with blanks; a last text without a mask gets "*".
  for (std::size_t i = 0; i < parts.size(); i += 2) {
    const std::string& text = parts[i];
    const std::string mask = i + 1 < parts.size() ? parts[i + 1] : std::string("*");
    // The dialog reads the masks from the last bracket of the text: a text
    // that shows them already keeps its own (F2's mask carries a stray "'").
    if (!text.empty() && text.back() == ')' && text.find('(') != std::string::npos) {
      entries.push_back(text);
      continue;
    }
    entries.push_back(text + " (" + StringReplace(mask, ";", " ") + ")");
  }
  return entries;
}

const char* const kProtocolFileFilter =
    "Текстовые файлы (*.txt)|*.txt|Html-документы (*.htm)|*.htm|Текст в формате RTF (*.rtf)|*.rtf"_w;
const char* const kZrvIniFileFilter = "Файлы настройки (*.ini)|*.ini|Все файлы(*.*)|*.*'"_w;
const char* const kTolmarFileFilter = "Программы (*.exe)|*.exe|Все файлы (*.*)|*.*"_w;
const char* const kWarningRefFileFilter = "Справочники (*.dbf)|*.dbf|Все файлы (*.*)|*.*"_w;
const char* const kCriteriaFileFilter = "Файлы настройки (*.ini)|*.ini|Все файлы (*.*)|*.*"_w;

TZrvFolderCheck CheckZrvFolder(std::string_view folder, std::string_view iniEdit) {
  TZrvFolderCheck check;
  if (folder.empty() || FindNameInFolder(folder, "zorv.exe").empty()) return check;
  check.HoldsProgram = true;
  // An empty edit is left empty: the caller learns only that the folder holds the program.
  if (iniEdit.empty()) return check;
  // An existing file named in the edit wins over the folder. Otherwise the edit takes the settings
  // file found for the folder, and failing that the default name in the folder, even though no
  // such file was found.
  if (FileExists(iniEdit))
    check.RecheckIni = true;
  else if (const std::string found = FindZrvIni(folder); !found.empty())
    check.NewIniPath = found;
  else
    check.NewIniPath = IncludeTrailingPathDelimiter(folder) + kZrvIniName;
  return check;
}

// Recomputes from each written key what the old folder would have given and compares it with the
// edit. Equality means that the edit still follows the folder, so it is moved; any other value is
// kept. The edits come by value, and the changed copy is returned.
TZrvFolderFollowers FollowZrvFolder(const TRuntime& rt, std::string_view oldFolder, std::string_view newFolder,
                                    TZrvFolderFollowers edits) {
  if (Trim(newFolder).empty()) return edits;
  const std::string from = IncludeTrailingPathDelimiter(oldFolder);
  const std::string to = IncludeTrailingPathDelimiter(newFolder);
  // Both paths carry the trailing delimiter here, so folders that differ only by that delimiter
  // count as the same and nothing moves.
  if (from == to) return edits;
  const TSettings& s = rt.settings;
  // The edit may lack the trailing delimiter, so it is added for the comparison; without it an
  // unchanged folder would look like the user's own.
  if (!edits.RefDir.empty() && IncludeTrailingPathDelimiter(edits.RefDir) == RefDirUnder(rt, s.RefDirKey.Written, from))
    edits.RefDir = RefDirUnder(rt, s.RefDirKey.Written, to);
  if (edits.TolmarPath == TolmarPathUnder(rt, s.TolmarPathKey.Written, from))
    edits.TolmarPath = TolmarPathUnder(rt, s.TolmarPathKey.Written, to);
  if (!edits.ZrvIniPath.empty() && edits.ZrvIniPath == ZrvIniPathUnder(rt, s.ZrvIniPathKey.Written, from))
    edits.ZrvIniPath = ZrvIniPathUnder(rt, s.ZrvIniPathKey.Written, to);
  return edits;
}

bool RefFolderHoldsTypes(std::string_view folder) {
  if (folder.empty()) return false;
  const std::string found = FindNameInFolder(folder, "Type.Dbf");
  // The path is built from the name the lookup returned, not from the literal, because on a
  // case-sensitive file system the two spellings are different files.
  return !found.empty() && FileExists(IncludeTrailingPathDelimiter(folder) + found);
}

std::vector<std::string> PaletteNames(std::string_view zrvPath) {
  // The standard entry is present even without a folder, so the list is never empty and row 0, the
  // fallback of PaletteIndex, always exists.
  std::vector<std::string> names{"Стандартная"_w};
  if (zrvPath.empty()) return names;
  const std::string dataName = FindNameInFolder(zrvPath, "Data");
  if (dataName.empty()) return names;
  const std::string data = IncludeTrailingPathDelimiter(zrvPath) + dataName + "/";
  for (const std::string& file : ListFiles(data))
    if (AnsiSameText(ExtractFileExt(file), ".pal")) names.push_back(file);
  return names;
}

int PaletteIndex(const std::vector<std::string>& names, std::string_view palName) {
  // The list finds a name without regard to case, as the document view finds
  // the palette's file: a saved name in other letters is not lost on OK.
  const auto it = std::find_if(names.begin(), names.end(),
                               [&](const std::string& name) { return AnsiSameText(name, palName); });
  return it == names.end() ? 0 : static_cast<int>(it - names.begin());
}

// ---- the error pages ----------------------------------------------------------

const std::vector<std::string>& ErrorLevelNames() {
  // Built once and kept for the whole run, so the returned reference stays valid. The order is
  // fixed by the stored numbers: the index is the criterion's level, and the catalogue's level
  // less one.
  static const std::vector<std::string> names{"Ошибка"_w, "Предупреждение"_w, "Замечание"_w,
                                              "Инф.по ЭД-Документу"_w, "Критическая Ошибка"_w};
  return names;
}

std::string CatalogueLevelName(std::string_view level) {
  // Catalogue levels count from 1: "2" gives names[1], "Предупреждение". Text that is no number
  // becomes 0 and, like "5", yields an empty name.
  const long long n = StrToIntDef(level, 0);
  return n >= 1 && n <= 4 ? ErrorLevelNames()[n - 1] : std::string();
}

std::string CriterionLevelName(int level) {
  const auto& names = ErrorLevelNames();
  // Criterion levels count from 0, so 4 gives the fifth name. Unlike a catalogue level, one out of
  // range falls back to the first name instead of an empty one.
  return level >= 0 && level < static_cast<int>(names.size()) ? names[level] : names[0];
}

TErrorRowsView::TErrorRowsView(TRuntime& rt) : rt_(rt) {}

void TErrorRowsView::SetPage(TErrorPage page) {
  // Set before ClearSearch, which rebuilds the rows from the list that page_ selects; in the other
  // order the rows would belong to the page just left.
  page_ = page;
  ClearSearch();
}

void TErrorRowsView::SelectKind(std::string_view kind) {
  kind_ = std::string(kind);
  ClearSearch();
}

std::vector<TUserError>* TErrorRowsView::CurrentList() const {
  // Looked up afresh on each call and not stored, because clearing or extending the list could
  // leave a kept pointer dangling.
  return kind_.empty() ? nullptr : rt_.UserErrList.Find(kind_);
}

// Tests one list position against upperSearch_, which must already be the upper-case form of
// search_. User criteria are searched by message; the other pages by code or template.
bool TErrorRowsView::RowMatches(int position) const {
  const TErrorsStringList& list = rt_.ErrorStrings;
  if (page_ == TErrorPage::UserErrors) {
    const std::vector<TUserError>* errors = CurrentList();
    return errors && position < static_cast<int>(errors->size()) &&
           UpperText((*errors)[position].Message).find(upperSearch_) != std::string::npos;
  }
  const auto holds = [&](const std::vector<std::string>& texts) {
    // Each list is checked against its own length, so a code without a template, or the reverse,
    // can still match by the text it has.
    return position < static_cast<int>(texts.size()) && UpperText(texts[position]).find(upperSearch_) != std::string::npos;
  };
  return holds(list.Codes) || holds(list.Templates);
}

void TErrorRowsView::FilterErrorRows(bool narrow) {
  // Narrowing may reuse the present rows only when the new search can match no row outside them,
  // as after one more typed character. An empty search always rebuilds, even with narrow set.
  if (search_.empty() || !narrow) {
    rows_.clear();
    int count = 0;
    if (page_ == TErrorPage::UserErrors) {
      if (const std::vector<TUserError>* errors = CurrentList()) count = static_cast<int>(errors->size());
    } else {
      count = static_cast<int>(rt_.ErrorStrings.Codes.size());
    }
    rows_.reserve(count);
    for (int i = 0; i < count; ++i) rows_.push_back(i);
  }
  if (search_.empty()) return;
  // Removal keeps the remaining positions in ascending order, so the rows stay in the order of the
  // underlying list.
  rows_.erase(std::remove_if(rows_.begin(), rows_.end(), [&](int position) { return !RowMatches(position); }),
              rows_.end());
}

int TErrorRowsView::Position(int row) const {
  return row >= 0 && row < static_cast<int>(rows_.size()) ? rows_[row] : -1;
}

void TErrorRowsView::TypeChar(char c) {
  // The cast matters where char is signed: letters with codes above 127 would be negative there
  // and be dropped as control characters.
  if (static_cast<unsigned char>(c) <= 31) return;
  search_ += c;
  upperSearch_ = UpperText(search_);
  FilterErrorRows(true);
}

void TErrorRowsView::Backspace() {
  if (!search_.empty()) search_.pop_back();
  upperSearch_ = UpperText(search_);
  // A shorter search can match rows that were dropped before, so the filter starts again from the
  // full list.
  FilterErrorRows(false);
}

bool TErrorRowsView::Escape() {
  if (search_.empty()) return true;
  ClearSearch();
  return false;
}

void TErrorRowsView::Find(std::string_view text) {
  if (text.empty()) return;
  search_ = std::string(text);
  upperSearch_ = UpperText(search_);
  // Sought among all rows, not only the previous matches.
  FilterErrorRows(false);
}

bool TErrorRowsView::FindEscape(std::string_view editText) {
  // Decided by the text in the edit, not by the active search: with an empty edit the window may
  // close while a search is still in force.
  if (editText.empty()) return true;
  ClearSearch();
  return false;
}

void TErrorRowsView::ClearSearch() {
  search_.clear();
  upperSearch_.clear();
  // With search_ already empty this rebuilds every row of the current page; callers that add or
  // remove criteria rely on it to renumber the rows.
  FilterErrorRows(false);
}

int TErrorRowsView::MatchStart(std::string_view text) const {
  if (upperSearch_.empty()) return -1;
  // The offset is counted in the upper-case copy, so it fits the original text only as long as
  // UpperText keeps the length of what precedes the match.
  const std::size_t at = UpperText(text).find(upperSearch_);
  return at == std::string::npos ? -1 : static_cast<int>(at);
}

// Maps a grid row to its criterion, or null when there is none. The position is checked against
// the list again because the list may have been reloaded and shortened since the rows were built.
// The pointer lasts only until the kind's list is changed.
const TUserError* TErrorRowsView::Criterion(int row) const {
  const std::vector<TUserError>* errors = CurrentList();
  const int position = Position(row);
  if (!errors || position < 0 || position >= static_cast<int>(errors->size())) return nullptr;
  return &(*errors)[position];
}

TUserError* TErrorRowsView::Criterion(int row) {
  // Removing const is legitimate here because CurrentList hands out a non-const vector; the cast
  // only avoids a second copy of the range checks.
  return const_cast<TUserError*>(static_cast<const TErrorRowsView*>(this)->Criterion(row));
}

namespace {

std::string At(const std::vector<std::string>& texts, int position) {
  // The catalogue's parallel lists may differ in length, so a missing entry, or position -1 from
  // Position, reads as an empty text.
  return position >= 0 && position < static_cast<int>(texts.size()) ? texts[position] : std::string();
}

void Store(std::vector<std::string>& texts, int position, std::string_view value) {
  // A position outside the list is ignored; the list is not extended.
  if (position >= 0 && position < static_cast<int>(texts.size())) texts[position] = std::string(value);
}

}  // namespace

std::string TErrorRowsView::Code(int row) const {
  if (page_ == TErrorPage::UserErrors) return {};
  return At(rt_.ErrorStrings.Codes, Position(row));
}

std::string TErrorRowsView::Message(int row) const {
  if (page_ == TErrorPage::UserErrors) {
    const TUserError* err = Criterion(row);
    return err ? err->Message : std::string();
  }
  return At(rt_.ErrorStrings.Templates, Position(row));
}

std::string TErrorRowsView::LevelName(int row) const {
  if (page_ == TErrorPage::UserErrors) {
    const TUserError* err = Criterion(row);
    return err ? CriterionLevelName(err->Level) : std::string();
  }
  return CatalogueLevelName(At(rt_.ErrorStrings.Levels, Position(row)));
}

int TErrorRowsView::LevelIndex(int row) const {
  if (page_ == TErrorPage::UserErrors) {
    const TUserError* err = Criterion(row);
    return err ? err->Level : 0;
  }
  // Turns the stored "1".."4" into combo items 0..3, so "3" gives 2. A missing or unreadable level
  // defaults to 1 and shows as item 0.
  const long long level = StrToIntDef(At(rt_.ErrorStrings.Levels, Position(row)), 1);
  return level >= 1 && level <= 4 ? static_cast<int>(level - 1) : 0;
}

bool TErrorRowsView::RowEnabled(int row) const {
  if (page_ == TErrorPage::UserErrors) {
    const TUserError* err = Criterion(row);
    return err && err->Enabled;
  }
  // Only an exact "0" switches an entry off, so a missing or empty flag counts as enabled.
  return At(rt_.ErrorStrings.Enabled, Position(row)) != "0";
}

void TErrorRowsView::SetLevelIndex(int row, int item) {
  if (page_ == TErrorPage::UserErrors) {
    // Criteria store the combo item itself, 0 to 4; an item outside that range, such as -1 for no
    // selection, changes nothing.
    if (TUserError* err = Criterion(row); err && item >= 0 && item <= 4) err->Level = static_cast<std::uint8_t>(item);
    return;
  }
  // The reverse of LevelIndex: item 2 is stored as "3". Item 4, the critical level, is refused
  // because catalogue levels end at "4".
  if (item >= 0 && item <= 3) Store(rt_.ErrorStrings.Levels, Position(row), IntToStr(item + 1));
}

void TErrorRowsView::SetEnabled(int row, bool on) {
  if (page_ == TErrorPage::UserErrors) {
    if (TUserError* err = Criterion(row)) err->Enabled = on;
    return;
  }
  Store(rt_.ErrorStrings.Enabled, Position(row), on ? "1" : "0");
}

// The rows are not filtered again, so an edited row stays in place even if its new text no longer
// matches the search.
void TErrorRowsView::SetMessage(int row, std::string_view text) {
  if (page_ == TErrorPage::UserErrors) {
    if (TUserError* err = Criterion(row)) err->Message = std::string(text);
    return;
  }
  Store(rt_.ErrorStrings.Templates, Position(row), text);
}

void TErrorRowsView::SetAllEnabled(bool on) {
  if (page_ == TErrorPage::UserErrors) {
    if (std::vector<TUserError>* errors = CurrentList())
      for (TUserError& err : *errors) err.Enabled = on;
    return;
  }
  // rows_ already holds list positions, so they go to Store directly, without Position.
  for (int position : rows_) Store(rt_.ErrorStrings.Enabled, position, on ? "1" : "0");
}

void TErrorRowsView::AppendCriterion(TUserError err) {
  if (kind_.empty()) return;
  // Ensure is used rather than CurrentList, which would give null for a kind that has no criteria
  // yet. Without a selected kind there is no list to add to, and the criterion is dropped above.
  rt_.UserErrList.Ensure(kind_).push_back(std::move(err));
  ClearSearch();
}

bool TErrorRowsView::CopyCriterion(int row) {
  const TUserError* err = Criterion(row);
  if (!err) return false;
  // The copy is taken before push_back, since growing the vector may move its elements and leave
  // err pointing at freed memory.
  TUserError copy = *err;
  copy.Message = "(Копия)"_w + copy.Message;
  CurrentList()->push_back(std::move(copy));
  // The copy stands last in the list; clearing the search makes sure it is among the rows shown.
  ClearSearch();
  return true;
}

std::string TErrorRowsView::DeleteQuestion(int row) const {
  const TUserError* err = Criterion(row);
  return "Удалить ошибку \""_w + (err ? err->Message : std::string()) + "\"?";
}

bool TErrorRowsView::DeleteCriterion(int row) {
  // A criterion found here means that the kind has a list and the row a valid position in it,
  // which the erase below depends on.
  if (!Criterion(row)) return false;
  if (ShowMessageBox(rt_, DeleteQuestion(row), TMsgKind::YesNo) != TMsgResult::Yes) return false;
  std::vector<TUserError>* errors = CurrentList();
  // The row is turned into a list position before ClearSearch rebuilds the rows; afterwards the
  // same row number may mean another criterion.
  errors->erase(errors->begin() + Position(row));
  ClearSearch();
  return true;
}

bool TErrorRowsView::LoadCriteria(const std::string& fileName) {
  // The existence test comes first, so no TIniFile is created for a missing file and
  // ReadUserErrors is not called. The reader takes ownership of the file object.
  const bool found = FileExists(fileName) && ReadUserErrors(rt_, KindCodes(rt_), std::make_unique<TIniFile>(fileName));
  if (found) {
    ShowMessageBox(rt_, "Новые критерии ошибок успешно загружены"_w, TMsgKind::Information);
    // The rows are rebuilt over the loaded criteria, while a search in force is kept and applied
    // to them.
    FilterErrorRows(false);
  } else {
    ShowMessageBox(rt_, "В выбранном файле новые критерии ошибок не найдены!"_w, TMsgKind::Error);
  }
  return found;
}

bool TErrorRowsView::SaveCriteria(const std::string& fileName) {
  {
    TIniFile file(fileName);
    WriteUserErrors(rt_, KindCodes(rt_), file);
    // Without write-through the changes have to be put on disk by UpdateFile.
    if (!file.WriteThrough()) file.UpdateFile();
  }
  return FileExists(fileName);
}

void RestoreCatalogueDefaults(TRuntime& rt) {
  ReadErrorTexts(rt);
  ReadErrorLevels(rt);
  ReadInfoRefList(rt);
}

void ReloadCatalogueTexts(TRuntime& rt) {
  ReadUserErrorTexts(rt);
  // Emptied before reading, so criteria added in the cancelled session do not survive beside those
  // in the file. A TErrorRowsView on the same runtime must filter again afterwards, as its
  // positions refer to the old list.
  rt.UserErrList.Clear();
  ReadUserErrors(rt, KindCodes(rt));
}

std::vector<std::string> KindCodes(const TRuntime& rt) {
  std::vector<std::string> codes;
  for (const TDocInfo& info : rt.DocsList.Kinds) codes.push_back(info.Code);
  return codes;
}

// ---- the references page ------------------------------------------------------

std::vector<TRefRow> FillRefList(const TErrorsStringList& list) {
  std::vector<TRefRow> rows;
  for (std::size_t i = 0; i < list.RefCodes.size(); ++i) {
    // The trimmed upper-case name serves only the comparison; the row's text shows the reference
    // name as the catalogue writes it.
    const std::string name = AnsiUpperCase(Trim(list.RefCodes[i]));
    for (std::size_t j = 0; j < list.RefFiles().size(); ++j) {
      if (AnsiUpperCase(ExtractFileNameNoExt(list.RefFiles()[j])) != name) continue;
      TRefRow row;
      const std::string title = j < list.RefTitles().size() ? list.RefTitles()[j] : std::string();
      row.Text = title + " (" + list.RefCodes[i] + ".dbf)";
      // The position is the index in RefCodes, not the row number or the index in RefFiles. If
      // only the second of two references is known, the single row has Position 1, and SetRefFlag
      // needs that number.
      row.Position = static_cast<int>(i);
      row.Checked = i < list.RefMsgFlags.size() && list.RefMsgFlags[i] == "1";
      rows.push_back(std::move(row));
      // Stops at the first matching file, so a reference gives at most one row even if its name
      // occurs twice.
      break;
    }
  }
  return rows;
}

void SetRefFlag(TErrorsStringList& list, int position, bool on) {
  if (position < 0 || position >= static_cast<int>(list.RefCodes.size())) return;
  // A short flag list is filled with "0" first, so the position exists; the added entries mean the
  // same as the missing ones did, unchecked.
  if (list.RefMsgFlags.size() < list.RefCodes.size()) list.RefMsgFlags.resize(list.RefCodes.size(), "0");
  list.RefMsgFlags[position] = on ? "1" : "0";
}

std::string AddWarningRefs(std::string_view kept, const std::vector<std::string>& files) {
  std::string result(kept);
  static const TCharSet comma(",");
  for (const std::string& file : files) {
    std::string name = ExtractFileName(file);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) name.resize(dot);
    // Tested against the growing result, not only the kept list, so a file chosen twice is added
    // once: "A" with A.dbf, B.dbf and B.dbf gives "A,B".
    if (name.empty() || ListMatch(name, result, comma, TMatchItems::Any, TMatchMasks::Exact)) continue;
    if (!result.empty()) result += ",";
    result += name;
  }
  return result;
}

}  // namespace ferian

// ---- the field picker and the electronic-document switches -------------------

namespace ferian {

TFieldTree::TFieldTree(TRuntime& rt, const TDocInfo& kind) {
  const TIniFile fields(FieldsChkPath(rt));
  for (const std::string& file : kind.Files) {
    std::vector<std::string> keys = fields.ReadSection(file);
    if (keys.empty()) continue;
    TFieldTable table;
    // Cut at the first '.'; a file name without one is kept whole, as substr accepts npos for the
    // length.
    table.Name = file.substr(0, file.find('.'));
    table.Title = fields.ReadString("Files", table.Name + ".dbf", "");
    for (std::string& key : keys) {
      // The label is looked up before the key is moved into Fields; after the move the key no
      // longer holds its name. Both lists grow together, so one index serves both.
      table.Labels.push_back(FieldLabel(rt, kind.Code, table.Name, key));
      table.Fields.push_back(std::move(key));
    }
    tables_.push_back(std::move(table));
  }
}

bool TFieldTree::FindField(std::string_view text, int& table, int& field) const {
  table = -1;
  field = -1;
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return false;
  const std::string_view tableName = text.substr(0, dot);
  const std::string_view fieldName = text.substr(dot + 1);
  for (std::size_t t = 0; t < tables_.size(); ++t) {
    if (!AnsiSameText(tables_[t].Name, tableName)) continue;
    // Set as soon as the table is known, so "T.unknown" returns false but still leaves the table's
    // index for the caller, with field -1.
    table = static_cast<int>(t);
    const std::vector<std::string>& names = tables_[t].Fields;
    for (std::size_t f = 0; f < names.size(); ++f)
      if (AnsiSameText(names[f], fieldName)) {
        field = static_cast<int>(f);
        return true;
      }
    return false;
  }
  return false;
}

std::string TFieldTree::Result(int table, int field) const {
  if (table < 0 || static_cast<std::size_t>(table) >= tables_.size()) return {};
  const TFieldTable& t = tables_[static_cast<std::size_t>(table)];
  // A field out of range, -1 included, means that the table itself was picked, which the leading
  // "." marks.
  if (field < 0 || static_cast<std::size_t>(field) >= t.Fields.size()) return "." + t.Name;
  return t.Name + "." + t.Fields[static_cast<std::size_t>(field)];
}

// Each table before the wanted one counts for itself and its fields. With tables of 3 and 2
// fields, the second table is item 4 and its first field item 5; the first table is item 0.
int TFieldTree::ItemIndex(int table, int field) const {
  int count = 0;
  for (int t = 0; t < table && static_cast<std::size_t>(t) < tables_.size(); ++t)
    count += 1 + static_cast<int>(tables_[static_cast<std::size_t>(t)].Fields.size());
  return field < 0 ? count : count + 1 + field;
}

int GetItemPos(int count, int page, int position) {
  int result = position;
  // With page 10 and position 5, item 30 lies past the end and gives 30 - 10 + 2 = 22. With
  // position 10, item 3 lies above and gives 1. Item 12 at position 5 is in view and leaves 5.
  if (page + position < count) result = count - page + 2;
  else if (count < position) result = count - 2;
  return std::max(result, 0);
}

namespace {

// Written in upper case because the line is upper-cased before the search. Each opener ends with
// its bracket, so what follows a match is the first argument.
constexpr std::string_view kDocOpeners[] = {"OPENDOC(", "FINDDOC(", "GETSUMBYDOCS(", "GETFIELDBYDOCS("};
constexpr std::string_view kBox44Codes = "D44SFOIV.DBF";

// The key a line of Script.Chk names and the top item it belongs to (0 the
// kinds, 1 the compared documents); -1 when it names none.
int LineKey(const std::string& upperLine, std::string& key) {
  if (!upperLine.empty() && upperLine[0] == '[') {
    // For "[AB]" the bracket is at 3, so two characters are taken. Without a closing bracket the
    // length is huge, and substr cuts it to the rest of the line.
    key = Trim(std::string_view(upperLine).substr(1, upperLine.find(']') - 1));
    return 0;
  }
  for (std::string_view opener : kDocOpeners) {
    const std::size_t at = upperLine.find(opener);
    if (at == std::string::npos) continue;
    const std::string rest = Trim(std::string_view(upperLine).substr(at + opener.size()));
    // Only a quoted literal names a document; a variable or expression as the argument cannot be
    // resolved here, and the line gives no key.
    if (rest.empty() || rest[0] != '\'') return -1;
    const std::size_t close = rest.find('\'', 1);
    key = Trim(std::string_view(rest).substr(1, close == std::string::npos ? std::string::npos : close - 1));
    return 1;
  }
  return -1;
}

}  // namespace

TEdDocItems ScanEdDocs(TRuntime& rt) {
  TEdDocItems items;
  // The file the script run takes, its name in any letter case.
  const std::string file = MakerScriptFile(rt);
  const std::string text = file.empty() ? std::string() : LoadFileToString(file);
  if (text.empty()) return items;
  // One set for each top item, so a text is listed once under each but may stand under both.
  std::unordered_set<std::string> seen[2];
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = AnsiUpperCase(Trim(std::string_view(text).substr(start, end - start)));
    // Moved on before any continue below, so a skipped line cannot stall the loop.
    start = end + 1;
    std::string key;
    const int top = LineKey(line, key);
    if (top < 0 || key.empty()) continue;
    std::string names;
    // Afterwards key holds the box-44 code and names the kind names, whichever the script gave. An
    // unregistered key is taken as a code and may yield several names; a registered one supplies
    // the name, from which the code is looked up.
    if (rt.DocKinds.FindDocKind(key) < 0) {
      names = GetRefFieldValue(rt, kBox44Codes, {"KOD"}, {LiteralKey(key)}, "DocName", {}, TRefDirection::Forward,
                               TRefMatches::All);
    } else {
      names = rt.DocKinds.GetDocKindXmlName(key);
      key = GetRefFieldValue(rt, kBox44Codes, {"DocName"}, {LiteralKey(names)}, "KOD");
    }
    const std::vector<std::string> nameList = SplitText(names, ";");
    std::string shortNames;
    for (const std::string& name : nameList) {
      const int kind = rt.DocKinds.FindDocKind(name);
      // Names that are unregistered or have no XmlType are left out; if none remains, the line
      // gives no item.
      if (kind < 0 || rt.DocKinds.Info(kind).XmlType.empty()) continue;
      if (!shortNames.empty()) shortNames += ",";
      shortNames += rt.DocKinds.GetDocKindShortName(name);
    }
    if (shortNames.empty()) continue;
    // The layout must stay in step with EdItemName, which reads the text back: several names give
    // "code (A,B)", a single one "A [name]".
    const std::string itemText = nameList.size() >= 2
                                     ? key + " (" + shortNames + ")"
                                     : shortNames + " [" + rt.DocKinds.GetDocKindName(names) + "]";
    if (!seen[top].insert(itemText).second) continue;
    const std::string& skipped = top == 0 ? rt.ErrorStrings.SkipEd2Doc : rt.ErrorStrings.SkipEd2Chk;
    // A skip list may hold either the kind's name or the code, since EdItemName yields one or the
    // other, so both are looked for.
    const bool off = ListMatch(rt.DocKinds.GetDocKindName(names), skipped, BlankCommaSemicolon()) ||
                     ListMatch(rt.DocKinds.GetDocKindName(key), skipped, BlankCommaSemicolon());
    (top == 0 ? items.Docs : items.Checks).push_back(TEdDocItem{itemText, !off});
  }
  return items;
}

std::string EdItemName(TRuntime& rt, std::string_view text) {
  std::string name;
  const std::size_t open = text.find('[');
  if (open != std::string_view::npos && !text.empty())
    name = Trim(text.substr(open + 1, text.size() - 1 > open ? text.size() - 2 - open : 0));
  else
    name = Trim(text.substr(0, text.find(' ')));
  if (rt.DocKinds.FindDocKind(name) >= 0) name = rt.DocKinds.GetDocKindName(name);
  return name;
}

void EdSkipLists(TRuntime& rt, const TEdDocItems& items, std::string& skipDocs, std::string& skipChecks) {
  // The outputs are emptied first because the caller may pass strings that still hold the previous
  // lists, as StoreEdDocs does.
  skipDocs.clear();
  skipChecks.clear();
  for (const TEdDocItem& item : items.Docs)
    if (!item.Checked) skipDocs += "," + EdItemName(rt, item.Text);
  for (const TEdDocItem& item : items.Checks)
    if (!item.Checked) skipChecks += "," + EdItemName(rt, item.Text);
  // Each name was added with a comma before it, so ",A,B" becomes "A,B"; an empty list stays
  // empty.
  if (!skipDocs.empty()) skipDocs.erase(0, 1);
  if (!skipChecks.empty()) skipChecks.erase(0, 1);
}

bool StoreEdDocs(TRuntime& rt, const TEdDocItems& items) {
  TErrorsStringList& cat = rt.ErrorStrings;
  // The catalogue in memory is updated before the file is written and keeps the new lists even if
  // writing fails.
  EdSkipLists(rt, items, cat.SkipEd2Doc, cat.SkipEd2Chk);
  TIniFile ini(rt.UserErrFile);
  // Both results are stored before they are combined, so a failure of the first write does not
  // prevent the second.
  const bool docs = WriteLongIniString(ini, "UserErrType", "SkipEd2Doc", cat.SkipEd2Doc);
  const bool checks = WriteLongIniString(ini, "UserErrType", "SkipEd2Chk", cat.SkipEd2Chk);
  return docs && checks;
}

}  // namespace ferian
