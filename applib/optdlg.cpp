/*
 * Carries option values between dialog controls, described by TOptValue, and a settings file, and
 * composes the texts shown about them. A control's name leads to its place in the file:
 * SplitOptionName turns it into section and key, which saving and loading then use.
 * SaveOptionValue and LoadOptionValue mirror each other by kind and tag, so a stored form changed
 * in one must be changed in the other. Text search, the highlight frame and the comparison with
 * zrvini.xml work on plain values without touching a control. The dialog registry is the one
 * shared state, and registration starts during static initialisation.
 */
#include "applib/optdlg.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "applib/codepage.h"
#include "applib/numbers.h"
#include "applib/strings.h"
#include "applib/system.h"
#include "core/files/inifile.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian::applib {

namespace {

// The declaration program's one section name with a dot, as control names
// write it and as the settings hold it.
constexpr std::string_view kUndottedSection = "GTDTypes";
constexpr std::string_view kDottedSection = "GTD.Types";

// Used for floats and dates alike. to_chars ignores the locale and writes a point, and 15
// significant digits with sign and exponent stay well within the 40 characters, so the error code
// is not looked at.
std::string NumberText(double value) {
  char buffer[40];
  const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
  return std::string(buffer, written.ptr);
}

// A missing key and a text that is no boolean both give the default, so a damaged entry acts like
// an absent one.
bool ReadBoolText(const TIniFile& ini, const TOptName& name, bool def) {
  if (!ini.ValueExists(name.section, name.key)) return def;
  bool value = def;
  if (!TryTextToBool(Trim(ini.ReadString(name.section, name.key, "")), value)) return def;
  return value;
}

std::optional<long long> ReadIntegerText(const TIniFile& ini, const TOptName& name) {
  if (!ini.ValueExists(name.section, name.key)) return std::nullopt;
  // ReadInteger reports failure only through its default, so a value close to the top of the
  // 64-bit range serves as the mark for "no number". A stored number equal to it would count as
  // missing.
  constexpr long long kNone = static_cast<long long>(0x7FFFFFFFFFFFFFF0LL);
  const long long v = ini.ReadInteger(name.section, name.key, kNone);
  if (v == kNone) return std::nullopt;
  return v;
}

// Section "Main" with key "City" gives "Main.City.History". Saving and loading both come here, so
// the two always agree on the name.
std::string HistorySection(const TOptName& name) { return name.section + "." + name.key + ".History"; }

// Takes an unsigned char because a Cyrillic byte in a signed char would be negative and fail the
// comparison with 0xC0. The underscore is no word character, so both parts of an option name can
// match as whole words.
bool IsWordChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  // Cyrillic in Windows-1251: А..я, Ё (0xA8) and ё (0xB8).
  return c >= 0xC0 || c == 0xA8 || c == 0xB8;
}

}  // namespace

std::optional<TOptName> SplitOptionName(std::string_view name, std::string_view defaultSection) {
  // Only the first underscore divides: "Main_Win_Left" is key "Win_Left" in section "Main", and
  // "_Left" is key "Left" in the default section. A name without an underscore belongs to no
  // option.
  const std::size_t at = name.find('_');
  if (at == std::string_view::npos) return std::nullopt;
  TOptName result;
  result.section = at == 0 ? std::string(defaultSection) : std::string(name.substr(0, at));
  // Done after the default has been filled in, so a default section written without the dot is
  // corrected as well.
  if (IsSameText(result.section, kUndottedSection)) result.section = std::string(kDottedSection);
  result.key = std::string(name.substr(at + 1));
  return result;
}

// With radio buttons the value is the index of the first one set, or -1 for none. With check boxes
// it is a bit mask: on, off, on gives 1 + 4 = 5, and with tag bit 0 set the unticked ones count
// instead, giving 2.
long long GroupBoxValue(const TOptValue& box) {
  if (box.hasRadios) {
    for (std::size_t i = 0; i < box.inner.size(); ++i)
      if (box.inner[i]) return static_cast<long long>(i);
    return -1;
  }
  const bool invert = (box.tag & 1) != 0;
  long long value = 0;
  // Stopping at 63 boxes leaves the sign bit clear, so a mask is never negative; boxes after that
  // are not part of the value.
  for (std::size_t i = 0; i < box.inner.size() && i < 63; ++i)
    if (box.inner[i] != invert) value |= 1LL << i;
  return value;
}

void SetGroupBoxValue(TOptValue& box, long long value) {
  if (box.hasRadios) {
    // A value that matches no index, such as -1, clears the whole group.
    for (std::size_t i = 0; i < box.inner.size(); ++i) box.inner[i] = static_cast<long long>(i) == value;
    return;
  }
  // Tag bit 0 inverts the boxes, every one of them as on saving (inverting
  // only the eight low bits turned a ninth box round at each save).
  const bool invert = (box.tag & 1) != 0;
  // Comparing with the same flag undoes the inversion made on saving: mask 2 with tag 1 has bits
  // 0, 1, 0 and brings back on, off, on.
  for (std::size_t i = 0; i < box.inner.size() && i < 63; ++i) box.inner[i] = (((value >> i) & 1) != 0) != invert;
}

bool ComboStoredByIndex(const TOptValue& value) {
  // A fixed list is stored by index unless tag 1 asks for its text, and tag 2 forces the index for
  // any list. Saving and loading must both decide through this function, or an index would be read
  // back as text.
  return (value.fixedList && value.tag != 1) || value.tag == 2;
}

// The kind picks the entry's type and the tag its variant. Nothing is returned, and kinds without
// a value of their own write nothing.
void SaveOptionValue(TIniFile& ini, const TOptName& name, const TOptValue& value) {
  const std::string& s = name.section;
  const std::string& k = name.key;
  switch (value.kind) {
    case TOptKind::FloatSpin:
      // Written through NumberText rather than as a native float, so that the file holds a point
      // whatever the locale; loading reads it with TryTextToFloat.
      ini.WriteString(s, k, NumberText(value.number));
      break;
    case TOptKind::IntSpin:
    case TOptKind::UpDown:
    case TOptKind::Shape:
    case TOptKind::TabControl:
    case TOptKind::PageControl:
    case TOptKind::RadioGroup:
      ini.WriteInteger(s, k, value.integer);
      break;
    case TOptKind::FontCombo:
      ini.WriteString(s, k, value.text);
      break;
    case TOptKind::ButtonEdit:
    case TOptKind::FileNameEdit:
    case TOptKind::FolderNameEdit:
      ini.WriteString(s, k, value.tag == 1 ? UrlEncode(value.text) : value.text);
      break;
    case TOptKind::Edit:
    case TOptKind::Memo:
      // The tag chooses the stored form: 1 URL-encoded, 2 scrambled, otherwise plain. Loading
      // applies the opposite step under the same tag, so changing a control's tag makes its
      // existing entries read wrongly.
      if (value.tag == 1) ini.WriteString(s, k, UrlEncode(value.text));
      else if (value.tag == 2) ini.WriteString(s, k, ScramblePassword(value.text));
      else ini.WriteString(s, k, value.text);
      break;
    case TOptKind::DateTimePicker:
    case TOptKind::DbDateTimeEdit:
      ini.WriteString(s, k, NumberText(value.number));
      break;
    case TOptKind::ComboBox:
      if (ComboStoredByIndex(value)) {
        ini.WriteInteger(s, k, value.integer);
      } else {
        ini.WriteString(s, k, value.text);
        if (value.tag == 3 && value.dropDown) {
          const std::string history = HistorySection(name);
          // The old history goes first, or items removed from the list would remain in the file.
          // The items are stored as key names with empty values, which is what loading gets back
          // from ReadSection; an empty item has no name to be stored under and is skipped.
          ini.EraseSection(history);
          for (const std::string& item : value.items)
            if (!item.empty()) ini.WriteString(history, item, "");
        }
      }
      break;
    case TOptKind::CheckBox:
    case TOptKind::CheckGroupBox:
      // With tag 1 the entry means the opposite of the tick: a ticked box is stored as false.
      ini.WriteBool(s, k, (value.tag == 1) ? !value.checked : value.checked);
      break;
    case TOptKind::GroupBox:
      ini.WriteInteger(s, k, GroupBoxValue(value));
      break;
    case TOptKind::RadioButton:
    case TOptKind::ToolButton:
      ini.WriteBool(s, k, value.checked);
      break;
    case TOptKind::ListBox:
    case TOptKind::Panel:
    case TOptKind::TabSheet:
    case TOptKind::ScrollBox:
    case TOptKind::Other:
      break;
  }
}

// Mostly leaves the control's present value in place when the key is missing, so the caller should
// fill in the defaults beforehand. The date kinds differ: they start from the clock passed in, or
// from 0 when that function is empty.
void LoadOptionValue(const TIniFile& ini, const TOptName& name, TOptValue& value,
                     const std::function<double()>& now) {
  const std::string& s = name.section;
  const std::string& k = name.key;
  const bool exists = ini.ValueExists(s, k);
  switch (value.kind) {
    case TOptKind::FloatSpin: {
      // Read into a copy because TryTextToFloat clears its result before parsing; unreadable text
      // would otherwise wipe the control's number.
      double v = value.number;
      if (exists && TryTextToFloat(ini.ReadString(s, k, ""), v)) value.number = v;
      break;
    }
    case TOptKind::IntSpin:
    case TOptKind::UpDown:
    case TOptKind::Shape:
    case TOptKind::TabControl:
    case TOptKind::PageControl:
      if (auto v = ReadIntegerText(ini, name)) value.integer = *v;
      break;
    case TOptKind::RadioGroup: {
      const auto v = ReadIntegerText(ini, name);
      // An index other than -1 is taken directly. A group of two items may also hold a boolean:
      // "True" is no integer, so it is read as a boolean and picks item 1, and a stored -1 counts
      // as true there too. In a group of another size -1 means that nothing is chosen.
      if (v && *v != -1) {
        value.integer = *v;
      } else if (value.items.size() == 2) {
        value.integer = ReadBoolText(ini, name, value.integer == 1) ? 1 : 0;
      } else if (v) {
        value.integer = -1;
      }
      break;
    }
    case TOptKind::FontCombo:
      if (exists) value.text = ini.ReadString(s, k, value.text);
      break;
    case TOptKind::ButtonEdit:
    case TOptKind::FileNameEdit:
    case TOptKind::FolderNameEdit:
      if (exists) {
        const std::string stored = ini.ReadString(s, k, value.text);
        value.text = value.tag == 1 ? UrlDecode(stored) : stored;
      }
      break;
    case TOptKind::Edit:
    case TOptKind::Memo:
      if (exists) {
        const std::string stored = ini.ReadString(s, k, "");
        if (value.tag == 1) value.text = UrlDecode(stored);
        else if (value.tag == 2) value.text = UnscramblePassword(stored);
        else value.text = stored;
      }
      break;
    case TOptKind::DateTimePicker: {
      // Without a stored value the picker shows today; floor cuts off the time, which is the
      // fraction of the day number. DbDateTimeEdit below keeps that fraction.
      double v = now ? std::floor(now()) : 0;
      if (exists) TryTextToFloat(ini.ReadString(s, k, ""), v);
      value.number = v;
      break;
    }
    case TOptKind::DbDateTimeEdit: {
      double v = now ? now() : 0;
      if (exists) TryTextToFloat(ini.ReadString(s, k, ""), v);
      value.number = v;
      break;
    }
    case TOptKind::ComboBox:
      if (ComboStoredByIndex(value)) {
        if (!exists) break;
        if (auto v = ReadIntegerText(ini, name)) {
          value.integer = *v;
        } else {
          const std::string stored = ini.ReadString(s, k, "");
          // An entry that is no number is looked up among the items, ignoring case, so a setting
          // that holds the item's text still selects it. Without a match the present index stays.
          const auto it = std::find_if(value.items.begin(), value.items.end(),
                                       [&](const std::string& item) { return IsSameText(item, stored); });
          if (it != value.items.end()) value.integer = it - value.items.begin();
        }
        // The stored index is taken over unchecked, so it may lie outside the list: index 7 with
        // three items keeps 7 and leaves the text as it was.
        if (value.integer >= 0 && value.integer < static_cast<long long>(value.items.size()))
          value.text = value.items[static_cast<std::size_t>(value.integer)];
      } else {
        // The history is read even when the option itself has no entry. It replaces the list, so
        // items the dialog had put there do not survive.
        if (value.tag == 3 && value.dropDown) value.items = ini.ReadSection(HistorySection(name));
        if (exists) value.text = ini.ReadString(s, k, value.text);
      }
      break;
    case TOptKind::CheckBox:
    case TOptKind::CheckGroupBox: {
      const bool invert = value.tag == 1;
      // The default is turned into stored terms first, because the result is inverted afterwards.
      // A ticked box with tag 1 and no entry gives the default false, which comes back as ticked.
      const bool stored = ReadBoolText(ini, name, invert ? !value.checked : value.checked);
      value.checked = invert ? !stored : stored;
      break;
    }
    case TOptKind::GroupBox:
      // Without a readable number the inner boxes keep their state.
      if (auto v = ReadIntegerText(ini, name)) SetGroupBoxValue(value, *v);
      break;
    case TOptKind::RadioButton:
    case TOptKind::ToolButton:
      value.checked = ReadBoolText(ini, name, value.checked);
      break;
    case TOptKind::ListBox:
    case TOptKind::Panel:
    case TOptKind::TabSheet:
    case TOptKind::ScrollBox:
    case TOptKind::Other:
      break;
  }
}

// Kinds without a description give an empty text, and OptionInfoText leaves out its type line when
// the type text is empty. For a combo box the caller passes the answer of ComboStoredByIndex,
// since the kind alone does not tell how it is stored.
std::string OptionTypeText(TOptKind kind, bool comboStoredByIndex) {
  switch (kind) {
    case TOptKind::IntSpin: return "Целое число (Integer)"_w;
    case TOptKind::FloatSpin: return "Вещественное число (Float)"_w;
    case TOptKind::FontCombo: return "Строка"_w;
    case TOptKind::FileNameEdit: return "Строка. Путь к файлу"_w;
    case TOptKind::FolderNameEdit: return "Строка. Путь к папке"_w;
    case TOptKind::ButtonEdit:
    case TOptKind::Edit:
    case TOptKind::Memo: return "Строка"_w;
    case TOptKind::DateTimePicker: return "Дата/время в виде числа (float)"_w;
    case TOptKind::UpDown: return "Целое число"_w;
    case TOptKind::ComboBox:
      return comboStoredByIndex ? std::string("Целое число. Номер элемента начиная с 0."_w) : std::string("Строка"_w);
    case TOptKind::CheckBox:
    case TOptKind::ToolButton: return "Логический тип (0 или 1)"_w;
    case TOptKind::RadioGroup: return "Целое число. Номер выбранного элемента начиная с 0"_w;
    case TOptKind::GroupBox:
      return std::string(
                 "Целое число. Если внутри содержит RadioButton, то номер выбранного элемента начиная с 0."_w) +
             "\r\n" + "Если CheckBox, то битовая комбинация состояния элементов"_w;
    case TOptKind::RadioButton: return "Логически тип (0 или 1)"_w;
    case TOptKind::Shape: return "Целое число, Код цвета"_w;
    default: return {};
  }
}

std::string DefaultOptClassName(TOptKind kind) {
  switch (kind) {
    case TOptKind::FloatSpin: return "TElFloatSpinEdit";
    case TOptKind::IntSpin: return "TElSpinEdit";
    case TOptKind::FontCombo: return "TElFontComboBox";
    case TOptKind::ButtonEdit: return "TElButtonEdit";
    case TOptKind::FileNameEdit: return "TElFileNameEdit";
    case TOptKind::FolderNameEdit: return "TElFolderNameEdit";
    case TOptKind::Edit: return "TEdit";
    case TOptKind::Memo: return "TMemo";
    case TOptKind::DateTimePicker: return "TDateTimePicker";
    case TOptKind::UpDown: return "TUpDown";
    case TOptKind::ComboBox: return "TComboBox";
    case TOptKind::CheckBox: return "TCheckBox";
    case TOptKind::CheckGroupBox: return "TElGroupBox";
    case TOptKind::RadioGroup: return "TRadioGroup";
    case TOptKind::GroupBox: return "TGroupBox";
    case TOptKind::RadioButton: return "TRadioButton";
    case TOptKind::ToolButton: return "TToolButton";
    case TOptKind::Shape: return "TShape";
    case TOptKind::TabControl: return "TTabControl";
    case TOptKind::PageControl: return "TPageControl";
    case TOptKind::DbDateTimeEdit: return "TDBDateTimeEditEh";
    case TOptKind::ListBox: return "TListBox";
    case TOptKind::Panel: return "TPanel";
    case TOptKind::TabSheet: return "TTabSheet";
    case TOptKind::ScrollBox: return "TScrollBox";
    case TOptKind::Other: return "TControl";
  }
  // Reached only by a value outside the enumerators, as the switch has no default branch.
  return "TControl";
}

bool OptionTextMatches(std::string_view content, std::string_view needle, bool wholeWord) {
  // An empty needle would be found at position 0 of any text, so it is ruled out first.
  if (needle.empty()) return false;
  const std::string text = AnsiUpperCase(content);
  const std::string sub = AnsiUpperCase(needle);
  std::size_t from = 0;
  // Both texts are in upper case here, so case does not matter. For whole words the search goes on
  // past hits inside longer words: "port" in "Export port" is found at 2, refused because of the
  // "x" before it, and accepted at 7.
  while (true) {
    const std::size_t at = text.find(sub, from);
    if (at == std::string::npos) return false;
    if (!wholeWord) return true;
    const bool before = at > 0 && IsWordChar(static_cast<unsigned char>(text[at - 1]));
    const std::size_t end = at + sub.size();
    const bool after = end < text.size() && IsWordChar(static_cast<unsigned char>(text[end]));
    if (!before && !after) return true;
    // Moves on by one character, not by the needle's length, so an overlapping occurrence is tried
    // as well.
    from = at + 1;
  }
}

// Index -1 stands for no selection; from there "next" is enabled as soon as there is a hit. Index
// 5 of 3 hits becomes 2, with only "previous" enabled, and without hits both are off.
TFindSelection ClampFindSelection(int index, int count) {
  TFindSelection s;
  s.index = std::clamp(index, -1, count - 1);
  if (count <= 0) s.index = -1;
  s.prevEnabled = s.index > 0;
  s.nextEnabled = s.index < count - 1;
  return s;
}

TOptRect HighlightFrameRect(const TOptRect& control, int parentWidth, int parentHeight) {
  TOptRect r{control.left - 4, control.top - 2, control.width + 4, control.height + 4};
  // The size is limited before the position, since the range allowed for left and top depends on
  // it. A control at left 2 with width 50 in a parent 100 wide gives left -2 and width 54, and
  // ends at left 0. The max with 0 keeps the bounds of clamp in order when the parent has no room.
  r.width = std::min(r.width, std::max(parentWidth, 0));
  r.height = std::min(r.height, std::max(parentHeight, 0));
  r.left = std::clamp(r.left, 0, std::max(parentWidth - r.width, 0));
  r.top = std::clamp(r.top, 0, std::max(parentHeight - r.height, 0));
  return r;
}

std::string HighlightFrameText(std::string_view name, std::string_view defaultSection) {
  // A name with a leading underscore is shown with its section: "_Left" in default section "Main"
  // reads "Main_Left".
  if (!name.empty() && name.front() == '_') return std::string(defaultSection) + std::string(name);
  return std::string(name);
}

std::string OptionInfoText(const TOptInfo& control, std::string_view fileName, std::string_view defaultSection,
                           const std::optional<std::string>& stored) {
  std::string text;
  // The file part appears only for a control whose name leads to an option; other controls get
  // just the name, class and caption.
  if (const auto name = SplitOptionName(control.name, defaultSection)) {
    // No stored value shows as "N/A" even for a password, so the mask also tells that an entry
    // exists.
    std::string shown = stored ? *stored : std::string("N/A");
    if (control.password && stored) shown = "***";
    text += "Файл: "_w + std::string(fileName) + "\r\n";
    text += "Секция: ["_w + name->section + "]\r\n";
    text += "Имя переменной: "_w + name->key + "\r\n";
    text += "Текущее значение в файле: "_w + shown + "\r\n";
    if (!control.typeText.empty())
      text += "Тип перменной и возможные значения: "_w + control.typeText + "\r\n\r\n";
  }
  text += "Name: " + control.name + "\r\n";
  text += "ClassName: " + control.className + "\r\n";
  // A password edit's window text is the password itself.
  if (control.visual) text += "Caption: " + (control.password ? std::string("***") : control.caption);
  return text;
}

// Gives a fragment ready for a settings file, such as "[Main]", a line break and "Left=10".
// Without a stored value the type text stands after the "=". A password control and a name that is
// no option give an empty text, so the password never gets into the result.
std::string OptionClipboardText(const TOptInfo& control, std::string_view defaultSection,
                                const std::optional<std::string>& stored) {
  if (control.password) return {};
  const auto name = SplitOptionName(control.name, defaultSection);
  if (!name) return {};
  return "[" + name->section + "]\r\n" + name->key + "=" + (stored ? *stored : control.typeText);
}

std::string SearchPanelHelpText() {
  return std::string("Поиск настроек в этом окне."_w) + "\r\n" +
         "В поле поиска введите часть названия настройки, её имени или значения: найденные элементы "_w
         "выделяются рамкой."_w +
         "\r\n" + "Кнопки \"Следующий\" и \"Предыдущий\" (Alt+Вниз, Alt+Вверх) переходят по найденным."_w +
         "\r\n" + "Текст \"*\" находит все настройки окна."_w + "\r\n" +
         "Кнопка информации показывает, где хранится значение выбранной настройки и какие значения оно "_w
         "может принимать; кнопка \"Копировать в буфер обмена\" копирует строку настройки."_w;
}

// Written in the notation of ParseUserButtons: "!" and "~" make the first button both cancel
// (result 2) and default, and the second, having no result of its own, gets 11 + 1 = 12.
std::string OptionInfoButtons() { return "!~ОK|Копировать в буфер обмена"_w; }

bool ZrvIniNamesOption(std::string_view xmlText, const TOptName& name) {
  // This is a plain text search, not XML parsing: the name must be followed by exactly this line
  // break, three tabs and the section, in the same case. The same pair laid out in another way
  // counts as not named.
  const std::string needle = "<Name>" + name.key + "</Name>\r\n\t\t\t<SectionINI>" + name.section + "</SectionINI>";
  return xmlText.find(needle) != std::string_view::npos;
}

std::string ZrvIniQuestion() {
  return "Сравнить настройки из этого окна и zrvini.xml. Какие настройки показать?"_w;
}

std::string ZrvIniButtons() { return "Прописанные|Отсуствующие"_w; }

// One line for each control, such as "Main_Left Caption *TEdit"; the flag changes just the
// heading, so the caller has to pass the list that fits it.
std::string ZrvIniListing(const std::vector<TOptListed>& listed, bool present) {
  std::string text = std::string(present ? "Добавлены"_w : "Отсуствуют"_w) + " в диалоге \"Все настройки\":"_w +
                     "\r\n\r\n";
  for (const TOptListed& item : listed) {
    text += item.name.section + "_" + item.name.key;
    if (item.hasCaption) text += " " + item.caption;
    text += " *" + item.className + "\r\n";
  }
  return text;
}

namespace {
TOptDlgRegistry& Registry() {
  // Created on first use, so a registration running in another unit's static initialisation finds
  // it ready whatever the order of the units.
  static TOptDlgRegistry registry;
  return registry;
}

// The list must already be in this upper-case order for lower_bound to work, so entries should be
// added only through here. A line that differs just in case is dropped and the first spelling
// stays.
void InsertSortedUnique(std::vector<std::string>& list, const std::string& line) {
  const auto less = [](const std::string& a, const std::string& b) { return AnsiUpperCase(a) < AnsiUpperCase(b); };
  const auto it = std::lower_bound(list.begin(), list.end(), line, less);
  if (it != list.end() && IsSameText(*it, line)) return;
  list.insert(it, line);
}

// The one option dialog of the system announces itself at start-up.
const bool kCurDateRegistered = [] {
  RegisterOptDlg("TfrmOptCurDate");
  return true;
}();
}  // namespace

void RegisterOptDlg(std::string_view className, std::string_view alias) {
  TOptDlgRegistry& r = Registry();
  InsertSortedUnique(r.classes, std::string(className));
  // The whole "alias=class" line is compared, so repeating a pair adds nothing, while the same
  // alias with another class becomes a second entry.
  if (!alias.empty()) InsertSortedUnique(r.aliases, std::string(alias) + "=" + std::string(className));
}

// Hands out the live lists: a dialog registered later shows up through a reference obtained
// earlier, and an insertion may invalidate iterators into them.
const TOptDlgRegistry& OptDlgRegistry() {
  (void)kCurDateRegistered;
  return Registry();
}

std::string OptCurDateCaption() { return "Дата курсов"_w; }
std::string OptCurDateGroupCaption() { return "Выберите дату действия курсов"_w; }
std::vector<std::string> OptCurDateItems() { return {"Сегодня"_w, "Завтра"_w, "На дату:"_w}; }

}  // namespace ferian::applib
