// The rules of the configuration window without the window: the page index,
// which controls are enabled, the protocol file's extension, the dialogs'
// filters, the palette list, the rows of the error catalogue and user
// criteria grids with their typed search, and the information-reference list.
// The window (ui/config/configform) shows what these give and hands the
// user's edits back to them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferian {

class TRuntime;
class TErrorsStringList;
struct TUserError;
struct TDocInfo;

// The pages of the configuration window, in their order.
enum class TConfigPage : int { Errors = 0, Ref = 1, Config = 2, Docs = 3, Path = 4, View = 5 };
inline constexpr int kConfigPageCount = 6;
// The page that a page index opens: the first one for an index past the last.
int ConfigPageIndex(int index);

// The state of the controls that the enabling rules read.
struct TConfigChecks {
  int RefAskId = 0;            // RefersRadioGroup
  bool AskCheckMode = false;   // CheckBox11
  bool CheckMainOnly = false;  // CheckBox7
  bool NotUseEd2Doc = false;   // CheckBox9
  bool NoProtocolShow = false; // CheckBox5
  bool CheckROIS = false;      // ROISCheckBox
  bool CheckPWeigth = false;   // ChkPWeigth
  bool CheckReestr = false;    // ChkSertCheckBox
  bool ReestrLog = false;      // RLogChkBox
  bool OtherPalette = false;   // ColorButton2 "Другую"
  bool ZrvIniExists = false;   // the declaration program's settings file exists
  bool RefFromZrvIni = false;  // CheckBox8
};

// Which controls are enabled. A disabled CheckBox4, CheckBox10 or CheckBox8
// is also unchecked.
struct TConfigEnabled {
  bool CheckBox4 = false;
  bool CheckBox10 = false;
  bool CheckBox7 = false;
  bool CheckBox9 = false;
  bool SpeedButton11 = false;
  bool FilenameEdit1 = false;
  bool ROISinTovgCheckBox = false;
  bool PWEdit = false;
  bool RLogChkBox = false;
  bool ChkOrganCheckBox = false;
  bool RLogPath = false;
  bool PalComboBox = false;
  bool CheckBox8 = false;
  bool RefDirectoryEdit = false;
};
TConfigEnabled ConfigEnabling(const TConfigChecks& checks);

// The protocol file formats of the file dialog (filter index 1 text, 2 HTML,
// 3 RTF) and their extensions; another index counts as text.
std::string ProtocolFileExt(int extId);
// The name with the format's extension in place of its own (or appended when
// it has none); a name that already has it (in any case) stays, an empty name
// stays empty.
std::string WithProtocolFileExt(std::string_view fileName, int extId);

// A file dialog filter of pairs "text|mask|text|mask" as the entries of a Qt
// filter ("text (mask)"), in order. A text that already ends with its masks in
// brackets is kept as it is.
std::vector<std::string> DialogFilterEntries(std::string_view filter);

// The filters of the window's file dialogs.
extern const char* const kProtocolFileFilter;    // FilenameEdit1
extern const char* const kZrvIniFileFilter;      // FileZrvIniEdit
extern const char* const kTolmarFileFilter;      // TolmarDirectoryEdit
extern const char* const kWarningRefFileFilter;  // FilenameEdit2
extern const char* const kCriteriaFileFilter;    // TBSave, TBLoad

// The declaration program's folder as the user gave it: whether it holds the
// program, and what the settings-file edit should do then.
struct TZrvFolderCheck {
  bool HoldsProgram = false;  // "zorv.exe" found (without regard to case)
  bool RecheckIni = false;    // the edit's file exists: check it again
  std::string NewIniPath;     // otherwise the edit takes this name (empty: leave it)
};
TZrvFolderCheck CheckZrvFolder(std::string_view folder, std::string_view iniEdit);
// The edits that follow the declaration program's folder: the reference
// folder, the legal-act viewer and the declaration program's settings file.
// One still at what its key makes of the folder before (RefDirUnder,
// TolmarPathUnder, ZrvIniPathUnder: the start-up's default, or a relative
// value) takes what the key makes of the new folder, as the next start will;
// one the user set stays. An empty new folder moves nothing.
struct TZrvFolderFollowers {
  std::string RefDir;
  std::string TolmarPath;
  std::string ZrvIniPath;
};
TZrvFolderFollowers FollowZrvFolder(const TRuntime& rt, std::string_view oldFolder, std::string_view newFolder,
                                    TZrvFolderFollowers edits);
// Whether a reference folder holds the type reference "Type.Dbf" (without regard to case).
bool RefFolderHoldsTypes(std::string_view folder);

// The palette list: "Стандартная" and the "*.pal" files of the declaration
// program's Data folder (names without regard to case, files only, sorted).
std::vector<std::string> PaletteNames(std::string_view zrvPath);
// The row of a palette name; a name not in the list selects the first row.
int PaletteIndex(const std::vector<std::string>& names, std::string_view palName);

// ---- the error pages ----------------------------------------------------------

// The inner pages of the "Ошибки" page.
enum class TErrorPage { AllErrors, UserErrors, DocsErrors };

// The level names of the level column and its combo box. The catalogue's
// levels "1".."4" are the first four; the fifth ("Критическая Ошибка") is
// offered only for the user criteria, whose levels are 0..4.
const std::vector<std::string>& ErrorLevelNames();
std::string CatalogueLevelName(std::string_view level);
std::string CriterionLevelName(int level);

// The rows of the catalogue grid or the user criteria grid: positions into the
// catalogue's lists, or into the current kind's criteria, narrowed by the
// typed search.
class TErrorRowsView {
 public:
  explicit TErrorRowsView(TRuntime& rt);

  TErrorPage Page() const { return page_; }
  // Another inner page: the search is cleared and the rows rebuilt; on the
  // user page the current kind's criteria are taken again.
  void SetPage(TErrorPage page);
  // The kind of the user page (its code); the search is cleared.
  void SelectKind(std::string_view kind);
  const std::string& Kind() const { return kind_; }
  // The current kind's criteria; none when the kind has none.
  std::vector<TUserError>* CurrentList() const;

  // Rebuilds the rows (all of them) unless narrow is set and a search text
  // is there; then drops the rows whose text lacks the search text.
  void FilterErrorRows(bool narrow);
  const std::vector<int>& Rows() const { return rows_; }
  int RowCount() const { return static_cast<int>(rows_.size()); }
  // The list position of a grid row (0 based), -1 past the rows.
  int Position(int row) const;
  const std::string& SearchText() const { return search_; }

  // A typed character (code above 31): appended to the search, narrowing.
  void TypeChar(char c);
  // Backspace: the last character removed, the rows rebuilt and narrowed.
  void Backspace();
  // Escape: a search is cleared (false); with none the window closes (true).
  bool Escape();
  // A search from a find edit: a non-empty text becomes the search text and
  // the rows are filtered from all rows; an empty one does nothing.
  void Find(std::string_view text);
  // Escape in a find edit: a non-empty edit clears the search (false); an
  // empty one closes the window (true).
  bool FindEscape(std::string_view editText);
  void ClearSearch();
  // Where the search text first occurs in a text (without regard to case);
  // -1 when it does not, or there is no search.
  int MatchStart(std::string_view text) const;

  // The texts of a row.
  std::string Code(int row) const;
  std::string Message(int row) const;   // template or criterion message
  std::string LevelName(int row) const;
  int LevelIndex(int row) const;         // the combo's item: catalogue level - 1, criterion level
  bool RowEnabled(int row) const;

  // Edits of a row, stored at its list position.
  void SetLevelIndex(int row, int item);
  void SetEnabled(int row, bool on);
  void SetMessage(int row, std::string_view text);
  // "Включить все" / "Отключить все": the listed catalogue rows only; on the
  // user page every criterion of the kind.
  void SetAllEnabled(bool on);

  // The criteria commands of the user page. A new criterion goes to the
  // kind's list, which is made when the kind had none; a copy is appended
  // with "(Копия)" before its message. Each clears the search and rebuilds.
  void AppendCriterion(TUserError err);
  bool CopyCriterion(int row);
  // The question before a delete, and the delete itself after a Yes: false
  // when the answer was No or the row holds no criterion.
  bool DeleteCriterion(int row);
  // The question's text.
  std::string DeleteQuestion(int row) const;
  // Loads criteria from a file the user chose: true with the message
  // "Новые критерии ошибок успешно загружены", false with the error message.
  bool LoadCriteria(const std::string& fileName);
  // Writes the criteria of every kind into a file the user chose.
  bool SaveCriteria(const std::string& fileName);

 private:
  bool RowMatches(int position) const;
  const TUserError* Criterion(int row) const;
  TUserError* Criterion(int row);

  TRuntime& rt_;
  TErrorPage page_ = TErrorPage::AllErrors;
  std::string kind_;
  std::string search_;
  std::string upperSearch_;
  std::vector<int> rows_;
};

// "Стандартные": the maker's catalogue texts, levels and information
// references again, without the user's changes.
void RestoreCatalogueDefaults(TRuntime& rt);

// After a cancelled configuration: the catalogue's texts and the user
// criteria as the user's catalogue file holds them.
void ReloadCatalogueTexts(TRuntime& rt);

// The kind codes of the document-kind list, in order.
std::vector<std::string> KindCodes(const TRuntime& rt);

// ---- the references page ------------------------------------------------------

// One row of the information-reference list: "<title> (<name>.dbf)", the
// position of its reference in the catalogue's list and its flag.
struct TRefRow {
  std::string Text;
  int Position = -1;
  bool Checked = false;
};
// The information references that the declaration program's reference list
// knows (by name, without regard to case), in the catalogue's order.
std::vector<TRefRow> FillRefList(const TErrorsStringList& list);
// Stores a row's flag ("1" / "0") at its reference's position.
void SetRefFlag(TErrorsStringList& list, int position, bool on);
// The warning-reference list with the chosen files added: each name (cut at
// its first '.') appended with "," unless the list already holds it.
std::string AddWarningRefs(std::string_view kept, const std::vector<std::string>& files);

// ---- the field picker ---------------------------------------------------------

// One table of the field picker: its name (the file name up to its first
// '.'), its title from [Files] and its fields from its own section of
// Fields.Chk with their labels ([<kind>.<table>.dbf] over [<table>.dbf]).
struct TFieldTable {
  std::string Name;
  std::string Title;
  std::vector<std::string> Fields;
  std::vector<std::string> Labels;
};

// The tables of a kind that Fields.Chk describes, in the kind's file order;
// a table whose section is missing or empty is left out.
class TFieldTree {
 public:
  TFieldTree(TRuntime& rt, const TDocInfo& kind);
  const std::vector<TFieldTable>& Tables() const { return tables_; }
  // The table and field of a text "<table>.<field>": false (both -1) for a
  // text without '.' or one the tree lacks; a known table alone gives its
  // index and field -1.
  bool FindField(std::string_view text, int& table, int& field) const;
  // The picked value: "<table>.<field>", or "." + table name for a table.
  std::string Result(int table, int field) const;
  // The item's place in the tree's order (tables and fields, all expanded).
  int ItemIndex(int table, int field) const;

 private:
  std::vector<TFieldTable> tables_;
};

// The scroll position that brings the item that many items down into view,
// with the tree's page and current position: past the page's end the item
// stands near the bottom, before its start near the top; never below 0.
int GetItemPos(int count, int page, int position);

// ---- the electronic-document switches -------------------------------------------

// One item of the switches' tree: its text and whether its check runs.
struct TEdDocItem {
  std::string Text;
  bool Checked = true;
};
// The two top items: the kinds of the linked documents (SkipEd2Doc) and the
// documents that the scripts compare with the declaration (SkipEd2Chk).
struct TEdDocItems {
  std::vector<TEdDocItem> Docs;
  std::vector<TEdDocItem> Checks;
};
// The items that the maker's Script.Chk names: the kinds heading its sections
// and the documents its scripts open by name, labelled through the reference
// of box-44 codes and the kinds' registry; checked unless switched off.
TEdDocItems ScanEdDocs(TRuntime& rt);
// The name that an item stands for in the lists.
std::string EdItemName(TRuntime& rt, std::string_view text);
// The two lists of the unchecked items, without a leading comma.
void EdSkipLists(TRuntime& rt, const TEdDocItems& items, std::string& skipDocs, std::string& skipChecks);
// OK: both lists into the catalogue in memory and into [UserErrType] of the
// user's UsrErrInf.Chk. False when the file could not be written.
bool StoreEdDocs(TRuntime& rt, const TEdDocItems& items);

}  // namespace ferian
