// The standard controls that scripts and form files make: group boxes,
// labels, edits and memos, combo boxes, buttons, check boxes and radio
// buttons, list boxes and scroll bars. Each keeps its state on the control
// model (place, caption, colour, font and focus are the control's), does
// what the class library's control does when a script or a person changes
// it, and fires its events; a view of the UI layer follows it and reports a
// person's actions through the User... members.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "script/bindings/strings.h"
#include "script/engine/controls.h"

namespace ferian::script::bindings {

// The enumerations of the standard controls, as their ordinals.
namespace stdc {
enum TAlignment : std::uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum TEditCharCase : std::uint8_t { ecNormal = 0, ecUpperCase = 1, ecLowerCase = 2 };
enum TScrollStyle : std::uint8_t { ssNone = 0, ssHorizontal = 1, ssVertical = 2, ssBoth = 3 };
enum TComboBoxStyle : std::uint8_t {
  csDropDown = 0,
  csSimple = 1,
  csDropDownList = 2,
  csOwnerDrawFixed = 3,
  csOwnerDrawVariable = 4
};
enum TCheckBoxState : std::uint8_t { cbUnchecked = 0, cbChecked = 1, cbGrayed = 2 };
enum TListBoxStyle : std::uint8_t { lbStandard = 0, lbOwnerDrawFixed = 1, lbOwnerDrawVariable = 2 };
enum TScrollBarKind : std::uint8_t { sbHorizontal = 0, sbVertical = 1 };
enum TBorderStyle : std::uint8_t { bsNone = 0, bsSingle = 1 };
// The scroll codes of OnScroll.
enum TScrollCode : std::uint8_t {
  scLineUp = 0,
  scLineDown = 1,
  scPageUp = 2,
  scPageDown = 3,
  scPosition = 4,
  scTrack = 5,
  scTop = 6,
  scBottom = 7,
  scEndScroll = 8
};
inline constexpr std::int32_t clWindow = static_cast<std::int32_t>(0x80000005);
}  // namespace stdc

// A selection inside a line of text: its start and length, kept inside the
// text.
struct TTextSelection {
  int Start = 0;
  int Length = 0;
  void Fit(int size);
};

// A frame with a caption around other controls.
class TGroupBox : public TWinControl {
 public:
  TGroupBox(TScriptEngine& engine, const TClassInfo& cls);
};

// A text on the form; with AutoSize the view fits its size to the text.
class TCustomLabel : public TControl {
 public:
  TCustomLabel(TScriptEngine& engine, const TClassInfo& cls);
  ~TCustomLabel() override;
  stdc::TAlignment Alignment() const { return alignment_; }
  void SetAlignment(stdc::TAlignment a);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool on);
  bool ShowAccelChar() const { return showAccelChar_; }
  void SetShowAccelChar(bool on);
  bool Transparent() const { return transparent_; }
  void SetTransparent(bool on);
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);
  // The control that the label's accelerator focuses (none when it goes).
  TWinControl* FocusControl() const { return focusControl_; }
  void SetFocusControl(TWinControl* control);
  // The label's own font, used unless ParentFont (then its parent's).
  TFont& Font() const { return *font_; }
  bool ParentFont = true;
  // The size the view measured for the text: taken when AutoSize is on.
  void FitSize(std::int32_t width, std::int32_t height);
  void Notification(TComponent& removed) override;

 private:
  stdc::TAlignment alignment_ = stdc::taLeftJustify;
  bool autoSize_ = true, showAccelChar_ = true, transparent_ = false, wordWrap_ = false;
  TWinControl* focusControl_ = nullptr;
  std::unique_ptr<TFont> font_;
};

// A line of text a person edits (the caption is the text). A change of the
// text fires OnChange; a person's edit marks it Modified, any other clears it.
class TCustomEdit : public TWinControl {
 public:
  TCustomEdit(TScriptEngine& engine, const TClassInfo& cls);
  const std::string& Text() const { return Caption(); }

  bool Modified = false;
  bool AutoSelect = true, AutoSize = true, OEMConvert = false;
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool on);
  std::int32_t MaxLength() const { return maxLength_; }
  void SetMaxLength(std::int32_t length);
  stdc::TEditCharCase CharCase() const { return charCase_; }
  // Changes the text to the case too.
  void SetCharCase(stdc::TEditCharCase c);
  // The masking character ('\0': the text shows).
  char PasswordChar() const { return passwordChar_; }
  void SetPasswordChar(char c);
  stdc::TBorderStyle BorderStyle() const { return borderStyle_; }
  void SetBorderStyle(stdc::TBorderStyle style);

  int SelStart() const { return selection_.Start; }
  int SelLength() const { return selection_.Length; }
  // A start past the text goes to its end; the length then fits what is left.
  void SetSelStart(int start);
  void SetSelLength(int length);
  std::string SelText() const;
  // Replaces the selected text; the caret goes after the new text.
  void SetSelText(const std::string& text);
  void SelectAll();
  void Clear() { SetCaption(std::string()); }
  void ClearSelection() { SetSelText(std::string()); }
  // Through the clipboard of the runtime's windows (none without them).
  void CopyToClipboard() const;
  void CutToClipboard();
  void PasteFromClipboard();

  // A person's edit: the new text and caret; Modified is set.
  void UserEdit(const std::string& text, int caret);
  // A person's selection.
  void UserSelect(int start, int length);

 protected:
  void CaptionChanged() override;

 private:
  std::string Cased(const std::string& text) const;
  TTextSelection selection_;
  bool readOnly_ = false;
  std::int32_t maxLength_ = 0;
  stdc::TEditCharCase charCase_ = stdc::ecNormal;
  char passwordChar_ = '\0';
  stdc::TBorderStyle borderStyle_ = stdc::bsSingle;
  bool userEdit_ = false;
};

// Lines of text: the lines and the text are one (the text is the lines
// joined by CR LF).
class TCustomMemo : public TCustomEdit {
 public:
  TCustomMemo(TScriptEngine& engine, const TClassInfo& cls);
  ~TCustomMemo() override;
  TStringList& Lines() const { return *lines_; }
  stdc::TAlignment Alignment() const { return alignment_; }
  void SetAlignment(stdc::TAlignment a);
  stdc::TScrollStyle ScrollBars() const { return scrollBars_; }
  void SetScrollBars(stdc::TScrollStyle s);
  bool WantReturns = true, WantTabs = false;
  bool WordWrap() const { return wordWrap_; }
  void SetWordWrap(bool on);

 protected:
  void CaptionChanged() override;

 private:
  void LinesChanged();
  std::unique_ptr<TStringList> lines_;
  stdc::TAlignment alignment_ = stdc::taLeftJustify;
  stdc::TScrollStyle scrollBars_ = stdc::ssNone;
  bool wordWrap_ = true;
  bool syncing_ = false;
};

// An edit line with a list of items to pick from.
class TCustomComboBox : public TWinControl {
 public:
  TCustomComboBox(TScriptEngine& engine, const TClassInfo& cls);
  ~TCustomComboBox() override;
  TStringList& Items() const { return *items_; }
  // -1: no item; an index outside the items picks none. The text becomes
  // the item's (empty for none).
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  bool DroppedDown() const { return droppedDown_; }
  void SetDroppedDown(bool down);
  stdc::TComboBoxStyle Style() const { return style_; }
  void SetStyle(stdc::TComboBoxStyle style);
  std::int32_t ItemHeight = 16;
  std::int32_t MaxLength() const { return maxLength_; }
  void SetMaxLength(std::int32_t length);
  bool Sorted() const { return items_->Sorted(); }
  void SetSorted(bool sorted) { items_->SetSorted(sorted); }

  int SelStart() const { return selection_.Start; }
  int SelLength() const { return selection_.Length; }
  void SetSelStart(int start);
  void SetSelLength(int length);
  std::string SelText() const;
  void SetSelText(const std::string& text);
  void SelectAll();

  // A person picked an item (OnChange, then OnClick), typed a text
  // (OnChange), or opened the list (OnDropDown).
  void UserSelect(int index);
  void UserEdit(const std::string& text);
  void UserDropDown(bool down);

 protected:
  void CaptionChanged() override;

 private:
  void ItemsChanged();
  std::unique_ptr<TStringList> items_;
  int itemIndex_ = -1;
  bool droppedDown_ = false;
  stdc::TComboBoxStyle style_ = stdc::csDropDown;
  std::int32_t maxLength_ = 0;
  TTextSelection selection_;
  bool picking_ = false;
};

// The class library's common ancestor of buttons, check boxes and radio
// buttons (no members of its own here).
class TButtonControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
};

// A push button: a click fires OnClick after giving its form the button's
// modal result (which ends the form's modal run).
class TButton : public TButtonControl {
 public:
  TButton(TScriptEngine& engine, const TClassInfo& cls);
  bool Cancel = false;
  bool Default() const { return default_; }
  void SetDefault(bool on);
  std::int32_t ModalResult = 0;
  void Click();

 private:
  bool default_ = false;
};

// A box with a mark: unchecked, checked or (when allowed) greyed. Every
// change of the state fires OnClick.
class TCustomCheckBox : public TButtonControl {
 public:
  TCustomCheckBox(TScriptEngine& engine, const TClassInfo& cls);
  stdc::TAlignment Alignment() const { return alignment_; }
  void SetAlignment(stdc::TAlignment a);
  bool AllowGrayed = false;
  stdc::TCheckBoxState State() const { return state_; }
  void SetState(stdc::TCheckBoxState state);
  bool Checked() const { return state_ == stdc::cbChecked; }
  void SetChecked(bool on) { SetState(on ? stdc::cbChecked : stdc::cbUnchecked); }
  // A person's click: the next state (greyed only when allowed).
  void Toggle();

 private:
  stdc::TAlignment alignment_ = stdc::taRightJustify;
  stdc::TCheckBoxState state_ = stdc::cbUnchecked;
};

// One of the radio buttons of a parent: checking it unchecks the others and
// fires its OnClick.
class TRadioButton : public TButtonControl {
 public:
  TRadioButton(TScriptEngine& engine, const TClassInfo& cls);
  stdc::TAlignment Alignment() const { return alignment_; }
  void SetAlignment(stdc::TAlignment a);
  bool Checked() const { return checked_; }
  void SetChecked(bool on);

 private:
  stdc::TAlignment alignment_ = stdc::taRightJustify;
  bool checked_ = false;
};

// A list of items to pick from.
class TCustomListBox : public TWinControl {
 public:
  TCustomListBox(TScriptEngine& engine, const TClassInfo& cls);
  ~TCustomListBox() override;
  TStringList& Items() const { return *items_; }
  void Clear() { items_->Clear(); }
  // -1: none; an index outside the items selects none.
  int ItemIndex() const { return itemIndex_; }
  void SetItemIndex(int index);
  // The first item shown (kept inside the items).
  int TopIndex() const { return topIndex_; }
  void SetTopIndex(int index);
  std::int32_t Columns() const { return columns_; }
  void SetColumns(std::int32_t columns);
  std::int32_t ItemHeight = 13, TabWidth = 0;
  bool ExtendedSelect = true, IntegralHeight = false;
  bool MultiSelect() const { return multiSelect_; }
  void SetMultiSelect(bool on);
  bool Sorted() const { return items_->Sorted(); }
  void SetSorted(bool sorted) { items_->SetSorted(sorted); }
  stdc::TListBoxStyle Style = stdc::lbStandard;

  // A person picked an item: OnClick.
  void UserSelect(int index);

 private:
  void ItemsChanged();
  std::unique_ptr<TStringList> items_;
  int itemIndex_ = -1;
  int topIndex_ = 0;
  std::int32_t columns_ = 0;
  bool multiSelect_ = false;
};

// A scroll bar with its range and position; a change of the position fires
// OnChange.
class TScrollBar : public TWinControl {
 public:
  TScrollBar(TScriptEngine& engine, const TClassInfo& cls);
  stdc::TScrollBarKind Kind() const { return kind_; }
  void SetKind(stdc::TScrollBarKind kind);
  std::int32_t Min() const { return min_; }
  std::int32_t Max() const { return max_; }
  std::int32_t Position() const { return position_; }
  void SetMin(std::int32_t v) { SetParams(position_, v, max_); }
  void SetMax(std::int32_t v) { SetParams(position_, min_, v); }
  void SetPosition(std::int32_t v) { SetParams(v, min_, max_); }
  // A maximum below the minimum is a run error; the position is kept in the range.
  void SetParams(std::int32_t position, std::int32_t min, std::int32_t max);
  // Steps of a line and of a page: 1 to 32767.
  std::uint16_t SmallChange() const { return smallChange_; }
  void SetSmallChange(std::int32_t step);
  std::uint16_t LargeChange() const { return largeChange_; }
  void SetLargeChange(std::int32_t step);

  // A person scrolled: OnScroll may change the new position, which is then
  // taken (OnChange).
  void UserScroll(stdc::TScrollCode code, std::int32_t position);

 private:
  stdc::TScrollBarKind kind_ = stdc::sbHorizontal;
  std::int32_t min_ = 0, max_ = 100, position_ = 0;
  std::uint16_t smallChange_ = 1, largeChange_ = 1;
};

// The button of the form (or other top window) that Enter presses (a
// focused button, else the default button) or Escape presses (the cancel
// button); none when no such button can take the focus.
TButton* DialogKeyButton(TWinControl& top, bool escape);

}  // namespace ferian::script::bindings
