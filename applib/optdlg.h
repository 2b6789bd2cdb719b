// Option dialogs: dialogs whose controls each hold one value of a settings
// file. A control named "<section>_<key>" stores that key (a leading "_" means
// the dialog's default section); how a value is stored depends on the
// control's class and its Tag. This unit holds the rules without any window:
// the value of one control as plain data, its loading and saving, the group
// box's bit set, the type texts, the search, the highlight frame, the
// information box and the comparison with the declaration program's settings
// list, and the registry of option-dialog classes. ui/main/optdlg maps its
// Qt widgets onto these rules.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ferian {
class TIniFile;
}

namespace ferian::applib {

// The control classes that hold options, and the containers the search and
// the highlight walk through.
enum class TOptKind {
  FloatSpin,       // floating-point spin edit
  IntSpin,         // integer spin edit
  FontCombo,       // font combo box
  ButtonEdit,      // the widget pack's edit or button edit
  FileNameEdit,    // button edit for a file name
  FolderNameEdit,  // button edit for a folder name
  Edit,            // other one-line edits
  Memo,            // multi-line edits
  DateTimePicker,
  UpDown,
  ComboBox,
  CheckBox,
  CheckGroupBox,  // group box with a check box in its title
  RadioGroup,
  GroupBox,
  RadioButton,
  ToolButton,
  Shape,
  TabControl,
  PageControl,
  DbDateTimeEdit,  // date-time edit of the data-aware pack
  ListBox,
  Panel,
  TabSheet,
  ScrollBox,
  Other,
};

// One control's value as data. Which fields count depends on the kind.
struct TOptValue {
  TOptKind kind = TOptKind::Other;
  int tag = 0;
  std::string text;                 // edits, memos (lines joined by CR LF), font name, combo text
  std::vector<std::string> items;   // combo, list and radio-group items
  double number = 0;                // float spin, date-time (days since 30.12.1899)
  long long integer = 0;            // int spin, up-down, shape colour, tab/page index, item index
  bool checked = false;             // check box, radio/tool button, check group box
  bool fixedList = false;           // combo box of the drop-down-list or owner-drawn styles
  bool dropDown = false;            // combo box with a drop-down (for the history of Tag 3)
  // Group box: the radio buttons inside (their chosen state) or, when it has
  // none, its check boxes, in order.
  bool hasRadios = false;
  std::vector<bool> inner;
};

// Settings-section and key of a control name; nullopt when the name holds no
// "_". The section part "GTDTypes" stands for the declaration program's
// "GTD.Types", which a control name cannot hold.
struct TOptName {
  std::string section;
  std::string key;
};
std::optional<TOptName> SplitOptionName(std::string_view name, std::string_view defaultSection);

// The group box's stored integer: the chosen radio button's index (-1 when
// none), or for check boxes bit i set when box i differs from Tag bit 0.
long long GroupBoxValue(const TOptValue& box);
void SetGroupBoxValue(TOptValue& box, long long value);

// Writes the control's value under section/key (the history section of a
// Tag-3 drop-down combo box is erased and rewritten).
void SaveOptionValue(TIniFile& ini, const TOptName& name, const TOptValue& value);
// Reads it back with the control's current value as default. `now` gives the
// current date and time (days since 30.12.1899) for the date defaults.
void LoadOptionValue(const TIniFile& ini, const TOptName& name, TOptValue& value, const std::function<double()>& now);

// The type text of the information box; empty for classes without one.
std::string OptionTypeText(TOptKind kind, bool comboStoredByIndex);
// Whether a combo box is stored as its item index.
bool ComboStoredByIndex(const TOptValue& value);

// Search: whether the text occurs in the content, ignoring case; with
// wholeWord only where no word character (digit, Latin or Cyrillic letter)
// stands before or after it.
bool OptionTextMatches(std::string_view content, std::string_view needle, bool wholeWord);

// The selection index clamped to -1 .. count - 1, with the states of the
// previous and next buttons.
struct TFindSelection {
  int index = -1;
  bool prevEnabled = false;
  bool nextEnabled = false;
};
TFindSelection ClampFindSelection(int index, int count);

// The highlight frame around a control inside its parent: (left - 4, top - 2),
// width + 4, height + 4, kept inside the parent.
struct TOptRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool operator==(const TOptRect&) const = default;
};
TOptRect HighlightFrameRect(const TOptRect& control, int parentWidth, int parentHeight);

// The frame's text: the control's name, with the default section before it
// when the name starts with "_".
std::string HighlightFrameText(std::string_view name, std::string_view defaultSection);

// The information box for a control. `stored` is the value in the file
// (nullopt when the key is missing); a password control (Tag 2 edit) shows
// its value masked.
struct TOptInfo {
  std::string name;
  std::string className;
  std::string caption;
  bool visual = true;
  std::string typeText;
  bool password = false;
};
std::string OptionInfoText(const TOptInfo& control, std::string_view fileName, std::string_view defaultSection,
                           const std::optional<std::string>& stored);
// The setting line the box's copy button puts on the clipboard; empty for a
// password control or a name without "_".
std::string OptionClipboardText(const TOptInfo& control, std::string_view defaultSection,
                                const std::optional<std::string>& stored);
// The fixed help of the search panel's information box.
std::string SearchPanelHelpText();
// The user buttons of the information box and the copy button's result.
std::string OptionInfoButtons();
inline constexpr int kOptInfoCopyResult = 12;

// Comparison with zrvini.xml: whether the file's text names the option.
bool ZrvIniNamesOption(std::string_view xmlText, const TOptName& name);
// The question, its user buttons, and the listing shown as the answer.
std::string ZrvIniQuestion();
std::string ZrvIniButtons();
struct TOptListed {
  TOptName name;
  std::string caption;
  bool hasCaption = false;
  std::string className;
};
std::string ZrvIniListing(const std::vector<TOptListed>& listed, bool present);

// Registry of option-dialog classes: a sorted list of class names and, for
// classes registered with an alias, sorted lines alias "=" class name.
struct TOptDlgRegistry {
  std::vector<std::string> classes;
  std::vector<std::string> aliases;
};
void RegisterOptDlg(std::string_view className, std::string_view alias = {});
const TOptDlgRegistry& OptDlgRegistry();

// The date-rate option dialog's texts and names.
std::string OptCurDateCaption();             // "Дата курсов"
std::string OptCurDateGroupCaption();        // "Выберите дату действия курсов"
std::vector<std::string> OptCurDateItems();  // "Сегодня", "Завтра", "На дату:"

// Type texts by class, for the information box (exposed for the window layer).
std::string DefaultOptClassName(TOptKind kind);

}  // namespace ferian::applib
