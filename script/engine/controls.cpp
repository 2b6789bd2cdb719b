/*
 * Keeps the tree of controls that scripts build and passes its changes on to the views and the
 * form UI. A parent lists its children twice: controls_ holds them all, the last one on top, and
 * tabList_ holds just the windowed ones in tab order. Neither list owns its entries; SetParent and
 * RemoveControl keep both in step with the child's parent_. Setters store the new state first and
 * then call Changed, so a view that reads the control back sees the new values. Forms add showing,
 * modal runs and closing, where event handlers may refuse.
 */
#include "script/engine/controls.h"

#include <algorithm>

#include "core/text/text.h"
#include "script/engine/engine.h"

namespace ferian::script {

// A script may still hold the font's handle; once forgotten here, it no longer leads to freed
// memory.
TFont::~TFont() { engine_.Objects.Forget(this); }

// ---- controls ----------------------------------------------------------------------------------

TControl::TControl(TScriptEngine& engine, const TClassInfo& cls) : TComponent(engine, cls) {}

// The view is told first, while the control still has its parent. The derived parts are already
// destroyed by then, so OnFreed may use only the TControl part.
TControl::~TControl() {
  if (OnFreed) OnFreed(*this);
  if (parent_) parent_->RemoveControl(*this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent == parent_) return;
  // Walks up from the new parent before anything changes, so a refused call leaves the tree as it
  // was. If A holds B, A.SetParent(B) visits B, then A, and throws.
  for (const TControl* up = parent; up; up = up->parent_)
    if (up == this) throw EScriptRunError("A control cannot have itself or its child as its parent");
  // This clears parent_ and notifies the old parent; with a null parent nothing more is left to
  // do.
  if (parent_) parent_->RemoveControl(*this);
  if (!parent) return;
  parent_ = parent;
  parent->controls_.push_back(this);
  if (auto* win = dynamic_cast<TWinControl*>(this)) parent->tabList_.push_back(win);
  Changed();
}

void TControl::SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height) {
  // A size below zero is no size (a damaged form file, a script's slip).
  if (width < 0 || height < 0)
    throw EScriptRunError("Invalid size " + std::to_string(width) + " x " + std::to_string(height) + " of " + Name());
  // Compared before the fields are overwritten. Changed runs on every call, Resized only for a new
  // width or height, so a mere move doesn't reach Resized.
  const bool resized = width != width_ || height != height_;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Changed();
  if (resized) Resized();
}

void TControl::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Changed();
}

void TControl::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed();
}

void TControl::SetCaption(std::string caption) {
  if (caption_ == caption) return;
  caption_ = std::move(caption);
  Changed();
  CaptionChanged();
}

void TControl::SetAlign(TAlign align) {
  align_ = align;
  Changed();
}

// Reorders controls_ only; the tab order stays. The find always hits, because a control with a
// parent_ is in that parent's list.
void TControl::BringToFront() {
  if (!parent_) return;
  auto& list = parent_->controls_;
  list.erase(std::find(list.begin(), list.end(), this));
  list.push_back(this);
  Changed();
}

void TControl::SendToBack() {
  if (!parent_) return;
  auto& list = parent_->controls_;
  list.erase(std::find(list.begin(), list.end(), this));
  list.insert(list.begin(), this);
  Changed();
}

// ---- windowed controls ---------------------------------------------------------------------

TWinControl::TWinControl(TScriptEngine& engine, const TClassInfo& cls)
    : TControl(engine, cls),
      font_(std::make_unique<TFont>(engine, engine.Classes.Find("TFont") ? *engine.Classes.Find("TFont")
                                                                           : engine.Classes.Register("TFont"))) {}

// Writes parent_ directly, since RemoveControl would erase from controls_ while the loop runs over
// it.
TWinControl::~TWinControl() {
  // The children stay with their owners, without a parent.
  for (TControl* child : controls_) child->parent_ = nullptr;
  controls_.clear();
  tabList_.clear();
}

// Does nothing for a control that isn't a direct child. The parent is notified, not the removed
// control, which may be in its destructor.
void TWinControl::RemoveControl(TControl& control) {
  const auto it = std::find(controls_.begin(), controls_.end(), &control);
  if (it == controls_.end()) return;
  controls_.erase(it);
  tabList_.erase(std::remove(tabList_.begin(), tabList_.end(), &control), tabList_.end());
  control.parent_ = nullptr;
  Changed();
}

// A control counts as containing itself, so a form passes its own check in SetActiveControl.
bool TWinControl::ContainsControl(const TControl& control) const {
  for (const TControl* up = &control; up; up = up->Parent())
    if (up == this) return true;
  return false;
}

std::int16_t TWinControl::TabOrder() const {
  if (!Parent()) return -1;
  const auto& list = Parent()->tabList_;
  return static_cast<std::int16_t>(std::find(list.begin(), list.end(), this) - list.begin());
}

void TWinControl::SetTabOrder(std::int16_t order) {
  if (!Parent()) return;
  auto& list = Parent()->tabList_;
  list.erase(std::find(list.begin(), list.end(), this));
  // The limit is taken after the erase. With A, B, C and A set to 5, two entries remain, the place
  // becomes 2 and the order B, C, A; a negative order gives place 0.
  const auto at = std::clamp<std::ptrdiff_t>(order, 0, static_cast<std::ptrdiff_t>(list.size()));
  list.insert(list.begin() + at, this);
  Changed();
}

bool TWinControl::Showing() const {
  for (const TControl* up = this; up; up = up->Parent())
    if (!up->Visible()) return false;
  return true;
}

bool TWinControl::CanFocus() const {
  for (const TControl* up = this; up; up = up->Parent())
    if (!up->Visible() || !up->Enabled()) return false;
  return true;
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EScriptRunError("Cannot focus a disabled or invisible window");
  TWinControl* top = this;
  while (top->Parent()) top = top->Parent();
  // One control of a window has the focus.
  std::vector<TWinControl*> walk{top};
  // Clears the flag in the whole tree, this control included, before it is set below. Following
  // tabList_ is enough, as only windowed controls carry focused_.
  while (!walk.empty()) {
    TWinControl* w = walk.back();
    walk.pop_back();
    w->focused_ = false;
    for (TWinControl* child : w->tabList_) walk.push_back(child);
  }
  focused_ = true;
  Changed();
}

void TWinControl::ScaleBy(std::int32_t multiplier, std::int32_t divisor) {
  if (divisor == 0) throw EScriptRunError("Division by zero");
  // The product is formed in 64 bits so that it can't overflow before the division, which drops
  // the fraction: 15 scaled by 3/2 is 45/2, so 22.
  auto scale = [&](std::int32_t v) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(v) * multiplier / divisor);
  };
  for (TControl* child : controls_) {
    // A windowed child gets only its position scaled here, because its own ScaleBy scales its
    // size. Doing both would turn a width of 100 at 3/2 into 225 instead of 150.
    if (auto* win = dynamic_cast<TWinControl*>(child)) {
      win->SetBounds(scale(win->Left()), scale(win->Top()), win->Width(), win->Height());
      win->ScaleBy(multiplier, divisor);
    } else {
      child->SetBounds(scale(child->Left()), scale(child->Top()), scale(child->Width()), scale(child->Height()));
    }
  }
  SetBounds(Left(), Top(), scale(Width()), scale(Height()));
  Font().Size = scale(Font().Size);
}

void TWinControl::ScrollBy(std::int32_t dx, std::int32_t dy) {
  for (TControl* child : controls_) child->SetBounds(child->Left() + dx, child->Top() + dy, child->Width(), child->Height());
}

// ---- forms --------------------------------------------------------------------------------------

TScriptForm::TScriptForm(TScriptEngine& engine, const TClassInfo& cls) : TWinControl(engine, cls) {
  Hide();
}

// Runs before the base destructors, so the UI still finds the children attached to the form.
TScriptForm::~TScriptForm() {
  if (IScriptFormUi* ui = ScriptFormUi()) ui->FormFreed(*this);
}

namespace {

// Callers ask for the display before they change any state, so a form that can't be shown stays
// hidden.
IScriptFormUi& DisplayFor(const TScriptForm& form) {
  IScriptFormUi* ui = ScriptFormUi();
  if (!ui || !ui->HasDisplay()) throw EScriptRunError("Cannot show the form " + form.Name() + ": no display");
  return *ui;
}

}  // namespace

void TScriptForm::Show() {
  IScriptFormUi& ui = DisplayFor(*this);
  // The base version is called on purpose: the form's own SetVisible would call Show again without
  // end.
  TControl::SetVisible(true);
  ui.ShowForm(*this);
}

void TScriptForm::SetVisible(bool visible) {
  if (visible && !Visible()) Show();
  else TControl::SetVisible(visible);
}

bool TScriptForm::CloseQuery() {
  TEventArgs query;
  // The handler's CanClose starts as true, so a handler that doesn't touch it lets the form close.
  query.Values.push_back(Variant::Bool(true));
  return !FireEvent("OnCloseQuery", query) || query.Values[0].AsBoolean();
}

TScriptForm::TCloseAction TScriptForm::Close() {
  // Only the result is set here. EndModal asks the handlers later, so they aren't run twice for
  // one close.
  if (modal_) {
    SetModalResult(kMrCancel);
    return caNone;
  }
  if (!CloseQuery()) return caNone;
  TEventArgs close;
  close.Values.push_back(Variant::Byte(caHide));
  FireEvent("OnClose", close);
  const auto action = static_cast<TCloseAction>(close.Values[0].AsInteger() & 0xFF);
  // Each action except caNone hides the form; freeing it for caFree is left to the caller.
  if (action != caNone) Hide();
  return action;
}

std::int32_t TScriptForm::ShowModal() {
  IScriptFormUi& ui = DisplayFor(*this);
  if (Visible() || !Enabled() || modal_) throw EScriptRunError("Cannot make a visible window modal");
  modalResult_ = kMrNone;
  modal_ = true;
  // Ends the modal state on every way out, also when RunModal throws. The return value is copied
  // before this destructor runs.
  struct TEnd {
    TScriptForm& Form;
    ~TEnd() {
      Form.modal_ = false;
      Form.Hide();
    }
  } end{*this};
  TControl::SetVisible(true);
  ui.RunModal(*this);
  return modalResult_;
}

void TScriptForm::SetModalResult(std::int32_t result) {
  if (modalResult_ == result) return;
  modalResult_ = result;
  Changed();
}

bool TScriptForm::EndModal() {
  if (modalResult_ == kMrNone) return false;
  bool ends = CloseQuery();
  if (ends) {
    TEventArgs close;
    close.Values.push_back(Variant::Byte(caHide));
    FireEvent("OnClose", close);
    ends = (close.Values[0].AsInteger() & 0xFF) != caNone;
  }
  // A refused result must be cleared: SetModalResult ignores an equal value, so a second Close
  // with Cancel would otherwise notify nobody.
  if (!ends) modalResult_ = kMrNone;
  return ends;
}

void TScriptForm::Release() {
  if (released_) return;
  // Set before hiding, so a repeated call, even from a view that hears the change, can't hand the
  // form over twice.
  released_ = true;
  Hide();
  if (IScriptFormUi* ui = ScriptFormUi()) ui->ReleaseForm(*this);
}

void TScriptForm::SetActiveControl(TWinControl* control) {
  if (control == activeControl_) return;
  if (control && !ContainsControl(*control)) throw EScriptRunError("Invalid property value: the control is on another form");
  activeControl_ = control;
  // Has the form told when the control goes, so that Notification can clear activeControl_ before
  // it dangles.
  if (control) control->FreeNotification(*this);
  Changed();
}

void TScriptForm::FocusControl(TWinControl* control) {
  SetActiveControl(control);
  // On a hidden form, or for a control that can't take the focus, the choice is only remembered;
  // SetFocus would throw.
  if (control && Visible() && control->CanFocus()) control->SetFocus();
}

void TScriptForm::Notification(TComponent& removed) {
  TWinControl::Notification(removed);
  if (&removed == activeControl_) activeControl_ = nullptr;
}

TControl* ControlOf(const TScriptEngine& engine, TObjectRef ref) {
  return dynamic_cast<TControl*>(ComponentOf(engine, ref));
}

}  // namespace ferian::script
