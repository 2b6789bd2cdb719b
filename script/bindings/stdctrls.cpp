/*
 * Keeps the state of the standard form controls and decides which events follow a change. Many
 * setters bring a value into range, store it and call Invalidate, while the User... members take a
 * person's actions and add the events that belong to them. Text lives in the caption, so edits,
 * memos and combo boxes do their follow-up work in CaptionChanged, which SetCaption leads to. The
 * flags userEdit_, syncing_ and picking_, raised around such calls, tell that code where a change
 * came from and stop a text and its list from updating each other in circles. DialogKeyButton
 * stands apart and searches a window's controls for the button of Enter or Escape.
 */
#include "script/bindings/stdctrls.h"

#include <algorithm>

#include "core/startup/runtime.h"
#include "core/startup/userio.h"
#include "core/text/text.h"
#include "script/engine/engine.h"

namespace ferian::script::bindings {

using namespace stdc;

namespace {

void Fire(TComponent& component, const char* event) {
  TEventArgs none;
  component.FireEvent(event, none);
}

// Sets a flag for the time of a call, also when the call fails.
struct TRaised {
  // Keeps the former value instead of assuming false, so a nested raise of the same flag does not
  // lower it too early.
  explicit TRaised(bool& flag) : Flag(flag), Was(flag) { Flag = true; }
  ~TRaised() { Flag = Was; }
  TRaised(const TRaised&) = delete;
  TRaised& operator=(const TRaised&) = delete;
  bool& Flag;
  bool Was;
};

// The lists the controls show, of the string list class.
int Size(const std::string& text) { return static_cast<int>(text.size()); }

}  // namespace

// Start is bounded first because the room for Length depends on it: Start 8 and Length 5 in a text
// of 10 become 8 and 2, and Start 12 becomes 10 with Length 0.
void TTextSelection::Fit(int size) {
  Start = std::clamp(Start, 0, size);
  Length = std::clamp(Length, 0, size - Start);
}

// ---- group boxes and labels -----------------------------------------------------------------

TGroupBox::TGroupBox(TScriptEngine& engine, const TClassInfo& cls) : TWinControl(engine, cls) {
  TabStop = false;
  SetBounds(0, 0, 185, 105);
}

// Takes the engine's TFont class when it is known and registers it otherwise, so a label can be
// made before anything else has needed a font.
TCustomLabel::TCustomLabel(TScriptEngine& engine, const TClassInfo& cls)
    : TControl(engine, cls),
      font_(std::make_unique<TFont>(engine, engine.Classes.Find("TFont") ? *engine.Classes.Find("TFont")
                                                                           : engine.Classes.Register("TFont"))) {}

TCustomLabel::~TCustomLabel() = default;

// An ordinal past taCenter is taken as taCenter.
void TCustomLabel::SetAlignment(TAlignment a) {
  alignment_ = std::min(a, taCenter);
  Invalidate();
}

void TCustomLabel::SetAutoSize(bool on) {
  autoSize_ = on;
  Invalidate();
}

void TCustomLabel::SetShowAccelChar(bool on) {
  showAccelChar_ = on;
  Invalidate();
}

void TCustomLabel::SetTransparent(bool on) {
  transparent_ = on;
  Invalidate();
}

void TCustomLabel::SetWordWrap(bool on) {
  wordWrap_ = on;
  Invalidate();
}

// The label does not own the control. It asks to be told when the control goes, so that
// Notification can clear the pointer before it dangles.
void TCustomLabel::SetFocusControl(TWinControl* control) {
  focusControl_ = control;
  if (control) control->FreeNotification(*this);
  Invalidate();
}

// An unchanged size returns early, so a view may report its measurement repeatedly without setting
// the bounds each time.
void TCustomLabel::FitSize(std::int32_t width, std::int32_t height) {
  if (!autoSize_ || (width == Width() && height == Height())) return;
  SetBounds(Left(), Top(), width, height);
}

void TCustomLabel::Notification(TComponent& removed) {
  TControl::Notification(removed);
  if (&removed == focusControl_) focusControl_ = nullptr;
}

// ---- edits ------------------------------------------------------------------------------------

TCustomEdit::TCustomEdit(TScriptEngine& engine, const TClassInfo& cls) : TWinControl(engine, cls) {
  Color = clWindow;
  SetBounds(0, 0, 121, 21);
}

void TCustomEdit::SetReadOnly(bool on) {
  readOnly_ = on;
  Invalidate();
}

void TCustomEdit::SetMaxLength(std::int32_t length) {
  maxLength_ = std::max(length, 0);
  Invalidate();
}

// The new case is stored before Cased reads it. The text change counts as one from outside, since
// userEdit_ is not raised here.
void TCustomEdit::SetCharCase(TEditCharCase c) {
  charCase_ = std::min(c, ecLowerCase);
  SetCaption(Cased(Text()));
  Invalidate();
}

std::string TCustomEdit::Cased(const std::string& text) const {
  switch (charCase_) {
    case ecUpperCase: return AnsiUpperCase(text);
    case ecLowerCase: return AnsiLowerCase(text);
    default: return text;
  }
}

void TCustomEdit::SetPasswordChar(char c) {
  passwordChar_ = c;
  Invalidate();
}

void TCustomEdit::SetBorderStyle(TBorderStyle style) {
  borderStyle_ = style == bsNone ? bsNone : bsSingle;
  Invalidate();
}

// Setting the start drops the selected length, so a script that wants a range sets SelStart first
// and SelLength after it.
void TCustomEdit::SetSelStart(int start) {
  selection_ = {start, 0};
  selection_.Fit(Size(Text()));
  Invalidate();
}

void TCustomEdit::SetSelLength(int length) {
  selection_.Length = length;
  selection_.Fit(Size(Text()));
  Invalidate();
}

// substr throws when the start lies past the end, so this relies on the selection having been
// fitted to the current text.
std::string TCustomEdit::SelText() const { return Text().substr(selection_.Start, selection_.Length); }

// With "abcdef", Start 2 and Length 3, the text "XY" gives "abXYf" and the caret 4. The caret is
// set before SetCaption so that OnChange sees it, and userEdit_ keeps CaptionChanged from moving
// it to the start. Modified ends as it was before the call.
void TCustomEdit::SetSelText(const std::string& text) {
  selection_.Fit(Size(Text()));
  std::string whole = Text();
  whole.replace(selection_.Start, selection_.Length, text);
  selection_ = {selection_.Start + Size(text), 0};
  const TRaised editing(userEdit_);
  const bool modified = Modified;
  SetCaption(std::move(whole));
  Modified = modified;
}

void TCustomEdit::SelectAll() {
  selection_ = {0, Size(Text())};
  Invalidate();
}

// Masked text stays out of the clipboard, and an empty selection leaves the clipboard's content
// alone.
void TCustomEdit::CopyToClipboard() const {
  if (passwordChar_ != '\0' || selection_.Length == 0) return;
  if (TRuntime* rt = Engine().Components.Runtime; rt && rt->messages) rt->messages->SetClipboardText(SelText());
}

// The copy comes first because ClearSelection removes the text it reads.
void TCustomEdit::CutToClipboard() {
  if (readOnly_) return;
  CopyToClipboard();
  ClearSelection();
}

// An empty clipboard, or no form UI, leaves the selected text in place instead of replacing it
// with nothing.
void TCustomEdit::PasteFromClipboard() {
  if (readOnly_) return;
  const IScriptFormUi* ui = ScriptFormUi();
  const std::string text = ui ? ui->ClipboardText() : std::string();
  if (!text.empty()) SetSelText(text);
}

// Caret and Modified are set before SetCaption, so an OnChange handler already sees them; the
// raised flag keeps CaptionChanged from resetting both. The last Fit bounds a caret past the end
// of the text that results.
void TCustomEdit::UserEdit(const std::string& text, int caret) {
  selection_ = {caret, 0};
  {
    const TRaised editing(userEdit_);
    Modified = true;
    SetCaption(text);
  }
  selection_.Fit(Size(Text()));
}

void TCustomEdit::UserSelect(int start, int length) {
  selection_ = {start, length};
  selection_.Fit(Size(Text()));
}

void TCustomEdit::CaptionChanged() {
  // The text in its case comes back here and fires OnChange.
  if (std::string cased = Cased(Text()); cased != Text()) {
    SetCaption(std::move(cased));
    // The nested call has done the rest, so going on would fire OnChange a second time. With
    // ecUpperCase, "aB" becomes "AB", which passes the test on the second round.
    return;
  }
  // A text set from outside puts the caret at the start, unmodified.
  if (!userEdit_) {
    selection_ = {};
    Modified = false;
  }
  // Fitted before the event, so a handler that reads SelText finds a selection inside the new
  // text.
  selection_.Fit(Size(Text()));
  Fire(*this, "OnChange");
}

TCustomMemo::TCustomMemo(TScriptEngine& engine, const TClassInfo& cls)
    : TCustomEdit(engine, cls), lines_(NewList(engine)) {
  SetBounds(0, 0, 185, 89);
  lines_->OnChange = [this](TStringList&) { LinesChanged(); };
}

// The handler holds a pointer to this memo, so it is taken off before the list is destroyed.
TCustomMemo::~TCustomMemo() { lines_->OnChange = nullptr; }

void TCustomMemo::SetAlignment(TAlignment a) {
  alignment_ = std::min(a, taCenter);
  Invalidate();
}

void TCustomMemo::SetScrollBars(TScrollStyle s) {
  scrollBars_ = std::min(s, ssBoth);
  Invalidate();
}

void TCustomMemo::SetWordWrap(bool on) {
  wordWrap_ = on;
  Invalidate();
}

// Carries a change of the lines into the caption. The raised flag makes CaptionChanged skip
// writing the same text back into the lines.
void TCustomMemo::LinesChanged() {
  if (syncing_) return;
  const TRaised syncing(syncing_);
  // The text is the lines joined by CR LF, without a break after the last.
  std::string text = lines_->Text();
  // The lines "a" and "b" arrive as 6 characters, with a CR LF after each; cutting 2 leaves the 4
  // of "a", CR LF, "b". An empty list has nothing to cut.
  if (text.size() >= 2) text.resize(text.size() - 2);
  SetCaption(std::move(text));
}

// Carries a change of the text into the lines, with LinesChanged held off meanwhile. The flag
// falls back before the base method fires OnChange, so when the text was set directly, a handler
// that edits Lines still reaches the caption.
void TCustomMemo::CaptionChanged() {
  if (!syncing_) {
    const TRaised syncing(syncing_);
    lines_->SetText(Text());
  }
  TCustomEdit::CaptionChanged();
}

// ---- combo boxes -----------------------------------------------------------------------------

TCustomComboBox::TCustomComboBox(TScriptEngine& engine, const TClassInfo& cls)
    : TWinControl(engine, cls), items_(NewList(engine)) {
  Color = clWindow;
  SetBounds(0, 0, 145, 21);
  items_->OnChange = [this](TStringList&) { ItemsChanged(); };
}

TCustomComboBox::~TCustomComboBox() { items_->OnChange = nullptr; }

// Fires no event itself; UserSelect adds those for a person's pick. picking_ stops CaptionChanged
// from looking the index up by text, which could land on another item with the same text.
void TCustomComboBox::SetItemIndex(int index) {
  if (index < -1 || index >= items_->Count()) index = -1;
  itemIndex_ = index;
  {
    const TRaised picking(picking_);
    SetCaption(index >= 0 ? items_->Get(index) : std::string());
  }
  selection_ = {};
  Invalidate();
}

void TCustomComboBox::SetDroppedDown(bool down) {
  droppedDown_ = down;
  Invalidate();
}

void TCustomComboBox::SetStyle(TComboBoxStyle style) {
  style_ = std::min(style, csOwnerDrawVariable);
  // A list without an edit line shows only an item.
  if (style_ == csDropDownList && itemIndex_ < 0 && !Caption().empty()) SetItemIndex(-1);
  Invalidate();
}

void TCustomComboBox::SetMaxLength(std::int32_t length) {
  maxLength_ = std::max(length, 0);
  Invalidate();
}

void TCustomComboBox::SetSelStart(int start) {
  selection_ = {start, 0};
  selection_.Fit(Size(Caption()));
  Invalidate();
}

void TCustomComboBox::SetSelLength(int length) {
  selection_.Length = length;
  selection_.Fit(Size(Caption()));
  Invalidate();
}

std::string TCustomComboBox::SelText() const { return Caption().substr(selection_.Start, selection_.Length); }

// The caret is worked out before SetCaption, because CaptionChanged may alter the selection. The
// final Fit uses the caption that really results, since a csDropDownList box may have put its
// item's text back.
void TCustomComboBox::SetSelText(const std::string& text) {
  selection_.Fit(Size(Caption()));
  std::string whole = Caption();
  whole.replace(selection_.Start, selection_.Length, text);
  const int caret = selection_.Start + Size(text);
  SetCaption(std::move(whole));
  selection_ = {caret, 0};
  selection_.Fit(Size(Caption()));
}

void TCustomComboBox::SelectAll() {
  selection_ = {0, Size(Caption())};
  Invalidate();
}

void TCustomComboBox::UserSelect(int index) {
  SetItemIndex(index);
  Fire(*this, "OnChange");
  Fire(*this, "OnClick");
}

// Unlike in TCustomEdit, CaptionChanged fires no OnChange here, so a text set by a script stays
// silent and a typed one fires it from this method.
void TCustomComboBox::UserEdit(const std::string& text) {
  if (style_ == csDropDownList) return;
  SetCaption(text);
  selection_ = {Size(Caption()), 0};
  Fire(*this, "OnChange");
}

// OnDropDown comes before the state changes, so a handler can fill the items before the list
// counts as open.
void TCustomComboBox::UserDropDown(bool down) {
  if (down) Fire(*this, "OnDropDown");
  SetDroppedDown(down);
}

void TCustomComboBox::CaptionChanged() {
  selection_.Fit(Size(Caption()));
  if (picking_) return;
  // The item of the text, when there is one; a list without an edit line
  // takes no other text.
  const int index = Caption().empty() ? -1 : items_->IndexOf(Caption());
  if (style_ == csDropDownList && index < 0 && !Caption().empty()) {
    // Puts back the text of the current item, or an empty one: with "red" picked, setting "blue"
    // that is not in the list returns to "red". SetItemIndex raises picking_, so the nested call
    // ends early and cannot loop.
    SetItemIndex(itemIndex_);
    return;
  }
  itemIndex_ = index;
}

// Follows the picked item by its text when items move: if "b" is at 1 in a, b, c and "a" is
// deleted, the index becomes 0. If the item itself is gone the index is -1, but the text stays.
// The count is tested first so that Get is not asked for an index past the end.
void TCustomComboBox::ItemsChanged() {
  if (itemIndex_ >= items_->Count() || (itemIndex_ >= 0 && items_->Get(itemIndex_) != Caption()))
    itemIndex_ = Caption().empty() ? -1 : items_->IndexOf(Caption());
  Invalidate();
}

// ---- buttons -----------------------------------------------------------------------------------

TButton::TButton(TScriptEngine& engine, const TClassInfo& cls) : TButtonControl(engine, cls) {
  SetBounds(0, 0, 75, 25);
}

void TButton::SetDefault(bool on) {
  default_ = on;
  Invalidate();
}

// The nearest form above the button gets the modal result, through group boxes or other parents
// between them. It is set before OnClick, so the handler finds it already in place.
void TButton::Click() {
  for (TControl* up = Parent(); up; up = up->Parent()) {
    if (auto* form = dynamic_cast<TScriptForm*>(up)) {
      form->SetModalResult(ModalResult);
      break;
    }
  }
  Fire(*this, "OnClick");
}

TCustomCheckBox::TCustomCheckBox(TScriptEngine& engine, const TClassInfo& cls) : TButtonControl(engine, cls) {
  SetBounds(0, 0, 97, 17);
}

// Only two sides exist for the box, so taCenter also counts as taRightJustify.
void TCustomCheckBox::SetAlignment(TAlignment a) {
  alignment_ = a == taLeftJustify ? taLeftJustify : taRightJustify;
  Invalidate();
}

// Setting the present state again fires nothing; a real change fires OnClick whether a script or a
// person made it.
void TCustomCheckBox::SetState(TCheckBoxState state) {
  state = std::min(state, cbGrayed);
  if (state == state_) return;
  state_ = state;
  Invalidate();
  Fire(*this, "OnClick");
}

// With AllowGrayed the round is unchecked, greyed, checked, unchecked; without it, unchecked and
// checked alternate. A greyed box goes to checked in both cases.
void TCustomCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked: SetState(AllowGrayed ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    default: SetState(cbChecked); break;
  }
}

TRadioButton::TRadioButton(TScriptEngine& engine, const TClassInfo& cls) : TButtonControl(engine, cls) {
  SetBounds(0, 0, 113, 17);
}

void TRadioButton::SetAlignment(TAlignment a) {
  alignment_ = a == taLeftJustify ? taLeftJustify : taRightJustify;
  Invalidate();
}

// A group is the radio buttons directly under one parent, so a group box inside a form makes a
// group of its own. Unchecking a button fires no event.
void TRadioButton::SetChecked(bool on) {
  if (on == checked_) return;
  checked_ = on;
  // Only the checked button of a group is a tab stop.
  TabStop = on;
  Invalidate();
  if (!on) return;
  if (TWinControl* parent = Parent()) {
    for (int i = 0; i < parent->ControlCount(); ++i) {
      auto* sibling = dynamic_cast<TRadioButton*>(&parent->Controls(i));
      if (sibling && sibling != this && sibling->checked_) {
        // Cleared directly, without the sibling's SetChecked. The checked button's OnClick waits
        // until the loop is done, so its handler sees the settled group.
        sibling->checked_ = false;
        sibling->TabStop = false;
        sibling->Invalidate();
      }
    }
  }
  Fire(*this, "OnClick");
}

// ---- list boxes ------------------------------------------------------------------------------

TCustomListBox::TCustomListBox(TScriptEngine& engine, const TClassInfo& cls)
    : TWinControl(engine, cls), items_(NewList(engine)) {
  Color = clWindow;
  SetBounds(0, 0, 121, 97);
  items_->OnChange = [this](TStringList&) { ItemsChanged(); };
}

TCustomListBox::~TCustomListBox() { items_->OnChange = nullptr; }

void TCustomListBox::SetItemIndex(int index) {
  itemIndex_ = index < 0 || index >= items_->Count() ? -1 : index;
  Invalidate();
}

void TCustomListBox::SetTopIndex(int index) {
  // The inner max keeps the upper bound at 0 for an empty list, as clamp needs bounds in order.
  // With 5 items, 9 becomes 4.
  topIndex_ = std::clamp(index, 0, std::max(items_->Count() - 1, 0));
  Invalidate();
}

void TCustomListBox::SetColumns(std::int32_t columns) {
  columns_ = std::max(columns, 0);
  Invalidate();
}

void TCustomListBox::SetMultiSelect(bool on) {
  multiSelect_ = on;
  Invalidate();
}

void TCustomListBox::UserSelect(int index) {
  SetItemIndex(index);
  Fire(*this, "OnClick");
}

// The selection is kept by position, not by text as in the combo box: index 3 of 4 items becomes
// -1 when one item goes.
void TCustomListBox::ItemsChanged() {
  if (itemIndex_ >= items_->Count()) itemIndex_ = -1;
  topIndex_ = std::clamp(topIndex_, 0, std::max(items_->Count() - 1, 0));
  Invalidate();
}

// ---- scroll bars -----------------------------------------------------------------------------

TScrollBar::TScrollBar(TScriptEngine& engine, const TClassInfo& cls) : TWinControl(engine, cls) {
  SetBounds(0, 0, 121, 16);
}

// An unknown kind is ignored here, not capped. A new bar of 121 by 16 becomes 16 by 121 when made
// vertical.
void TScrollBar::SetKind(TScrollBarKind kind) {
  if (kind == kind_ || kind > sbVertical) return;
  kind_ = kind;
  // The bar turns: its width and height change places.
  SetBounds(Left(), Top(), Height(), Width());
}

// The range is tested before anything is stored, so an error leaves the bar as it was. Narrowing
// the range can move the position: at 80, a new maximum of 50 gives 50 and fires OnChange. To move
// both limits above the old maximum, set the maximum first or pass them together.
void TScrollBar::SetParams(std::int32_t position, std::int32_t min, std::int32_t max) {
  if (max < min) throw EScriptRunError("Scrollbar property out of range");
  position = std::clamp(position, min, max);
  const bool moved = position != position_;
  min_ = min;
  max_ = max;
  position_ = position;
  Invalidate();
  if (moved) Fire(*this, "OnChange");
}

void TScrollBar::SetSmallChange(std::int32_t step) {
  // Clamped before the cast to 16 bits; otherwise 65536 would turn into 0 instead of 32767.
  smallChange_ = static_cast<std::uint16_t>(std::clamp(step, 1, 32767));
  Invalidate();
}

void TScrollBar::SetLargeChange(std::int32_t step) {
  largeChange_ = static_cast<std::uint16_t>(std::clamp(step, 1, 32767));
  Invalidate();
}

// The position is read back from the arguments after the event: if a person scrolls to 40 and the
// handler writes 30, the bar goes to 30. SetPosition still keeps it in the range.
void TScrollBar::UserScroll(TScrollCode code, std::int32_t position) {
  TEventArgs args;
  args.Values = {Variant::Byte(code), Variant::Int(position)};
  FireEvent("OnScroll", args);
  SetPosition(args.Values[1].AsInteger());
}

// ---- dialog keys ------------------------------------------------------------------------------

namespace {

// Goes depth first in the order of the controls, which settles the choice when several buttons
// qualify.
void CollectButtons(TWinControl& parent, std::vector<TButton*>& buttons) {
  for (int i = 0; i < parent.ControlCount(); ++i) {
    TControl& control = parent.Controls(i);
    if (auto* button = dynamic_cast<TButton*>(&control)) buttons.push_back(button);
    if (auto* win = dynamic_cast<TWinControl*>(&control)) CollectButtons(*win, buttons);
  }
}

}  // namespace

// Each rule gets its own pass over the buttons, so a focused button wins even when the default
// button comes earlier. A button that cannot take the focus is passed over and the search goes on.
TButton* DialogKeyButton(TWinControl& top, bool escape) {
  std::vector<TButton*> buttons;
  CollectButtons(top, buttons);
  if (escape) {
    for (TButton* b : buttons)
      if (b->Cancel && b->CanFocus()) return b;
    return nullptr;
  }
  // A focused button takes Enter itself; else the default button.
  for (TButton* b : buttons)
    if (b->Focused() && b->CanFocus()) return b;
  for (TButton* b : buttons)
    if (b->Default() && b->CanFocus()) return b;
  return nullptr;
}

}  // namespace ferian::script::bindings
