// The controls scripts reach: a control's place and size, its parent, its
// visibility, state and texts; a windowed control's children, tab order,
// colour, font and focus; a form, the windowed control at the top that a
// person sees, shows and closes. The windows that show them are the UI
// layer's (IScriptFormUi); the model tells a view of its own that it changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/startup/userio.h"
#include "script/engine/component.h"

namespace ferian::script {

class TWinControl;

enum TAlign : std::uint8_t { alNone = 0, alTop = 1, alBottom = 2, alLeft = 3, alRight = 4, alClient = 5 };
enum TDragMode : std::uint8_t { dmManual = 0, dmAutomatic = 1 };
inline constexpr std::int16_t crDefault = 0;
inline constexpr std::int32_t clBtnFace = static_cast<std::int32_t>(0x8000000F);
inline constexpr std::int32_t clWindowText = static_cast<std::int32_t>(0x80000008);

// A control's font: kept with the control, the control's to free.
class TFont {
 public:
  TFont(TScriptEngine& engine, const TClassInfo& cls) : engine_(engine), class_(&cls) {}
  ~TFont();
  TFont(const TFont&) = delete;
  TFont& operator=(const TFont&) = delete;
  const TClassInfo& Class() const { return *class_; }
  // Takes the other font's name, size, colour and style.
  void Assign(const TFont& other) {
    Name = other.Name;
    Size = other.Size;
    Color = other.Color;
    Style = other.Style;
  }
  std::string Name = "MS Sans Serif";
  std::int32_t Size = 8;
  std::int32_t Color = clWindowText;
  std::uint8_t Style = 0;  // bold 1, italic 2, underline 4, strike-out 8

 private:
  TScriptEngine& engine_;
  const TClassInfo* class_;
};

class TControl : public TComponent {
 public:
  TControl(TScriptEngine& engine, const TClassInfo& cls);
  ~TControl() override;

  TWinControl* Parent() const { return parent_; }
  // A parent that is the control itself or one of its children is a run error.
  void SetParent(TWinControl* parent);

  std::int32_t Left() const { return left_; }
  std::int32_t Top() const { return top_; }
  std::int32_t Width() const { return width_; }
  std::int32_t Height() const { return height_; }
  void SetBounds(std::int32_t left, std::int32_t top, std::int32_t width, std::int32_t height);
  virtual std::int32_t ClientWidth() const { return width_; }
  virtual std::int32_t ClientHeight() const { return height_; }
  void SetClientWidth(std::int32_t w) { SetBounds(left_, top_, w + width_ - ClientWidth(), height_); }
  void SetClientHeight(std::int32_t h) { SetBounds(left_, top_, width_, h + height_ - ClientHeight()); }

  bool Visible() const { return visible_; }
  virtual void SetVisible(bool visible);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string caption);
  std::string Hint;
  bool ShowHint = false;
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  std::int16_t Cursor = crDefault;

  // Among the parent's controls: to the end (drawn on top) or the start.
  void BringToFront();
  void SendToBack();
  // Asks the view to draw the control again.
  void Invalidate() { Changed(); }

  // Called when the control's width or height changed (a class that runs
  // OnResize does it here).
  virtual void Resized() {}

  // What a view of the control hears when the control changes, and when it
  // is being freed (the view lets go of it).
  std::function<void(TControl&)> OnChanged;
  std::function<void(TControl&)> OnFreed;

 protected:
  void Changed() {
    if (OnChanged) OnChanged(*this);
  }
  // Called after the caption (a windowed control's text) has changed.
  virtual void CaptionChanged() {}

 private:
  friend class TWinControl;
  TWinControl* parent_ = nullptr;
  std::int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  bool enabled_ = true;
  std::string caption_;
  TAlign align_ = alNone;
};

class TWinControl : public TControl {
 public:
  TWinControl(TScriptEngine& engine, const TClassInfo& cls);
  ~TWinControl() override;

  int ControlCount() const { return static_cast<int>(controls_.size()); }
  TControl& Controls(int index) const { return *controls_.at(static_cast<std::size_t>(index)); }
  void InsertControl(TControl& control) { control.SetParent(this); }
  void RemoveControl(TControl& control);
  bool ContainsControl(const TControl& control) const;

  // The control's place in its parent's tab order (-1 without a parent);
  // set, it moves there (clamped to the parent's windowed controls).
  std::int16_t TabOrder() const;
  void SetTabOrder(std::int16_t order);
  // The parent's windowed controls in tab order.
  const std::vector<TWinControl*>& TabList() const { return tabList_; }
  bool TabStop = true;

  // Visible itself and every parent up to one without a parent.
  bool Showing() const;
  bool CanFocus() const;
  bool Focused() const { return focused_; }
  // A control that cannot take the focus is a run error.
  void SetFocus();

  void ScaleBy(std::int32_t multiplier, std::int32_t divisor);
  void ScrollBy(std::int32_t dx, std::int32_t dy);

  std::int32_t HelpContext = 0;
  std::int32_t Color = clBtnFace;
  TDragMode DragMode = dmManual;
  std::int16_t DragCursor = -12;
  bool Ctl3D = true, ParentColor = false, ParentCtl3D = true, ParentFont = true, ParentShowHint = true;
  TFont& Font() const { return *font_; }
  std::uint32_t PopupMenu = 0;  // the menu's handle (0: none)

 private:
  friend class TControl;
  std::vector<TControl*> controls_;
  std::vector<TWinControl*> tabList_;
  std::unique_ptr<TFont> font_;
  bool focused_ = false;
};

// A form: the parent of the controls a form file puts on it, shown by the
// UI layer. It starts hidden.
class TScriptForm : public TWinControl {
 public:
  TScriptForm(TScriptEngine& engine, const TClassInfo& cls);
  ~TScriptForm() override;
  // Shows the form (not modally); without a display a run error.
  void Show();
  void Hide() { TControl::SetVisible(false); }
  // Made visible, the form shows as Show does.
  void SetVisible(bool visible) override;
  // What a closing form does (the platform's close actions).
  enum TCloseAction : std::uint8_t { caNone = 0, caHide = 1, caFree = 2, caMinimize = 3 };
  // Asks OnCloseQuery and runs OnClose; the close action that results
  // (the form's owner frees a form whose action is caFree). A modal form
  // only takes the modal result Cancel: its modal run ends it.
  TCloseAction Close();
  // OnCloseQuery's answer (true without a handler).
  bool CloseQuery();

  // Shows the form modally: the modal result (kMrOk, ...) set by a button, a handler or
  // the window's close. Without a display, for a visible or a disabled
  // form, or while it runs modally already: a run error.
  virtual std::int32_t ShowModal();
  bool Modal() const { return modal_; }
  std::int32_t ModalResult() const { return modalResult_; }
  // Set while the form runs modally, it ends the modal run (the UI hears it).
  void SetModalResult(std::int32_t result);
  // The modal run asks this when the modal result is set: OnCloseQuery and
  // OnClose; a refusal clears the modal result and the run goes on.
  bool EndModal();

  // Hides the form and has the UI free it once the running handler returns.
  void Release();
  bool Released() const { return released_; }

  // The control that has the focus when the form is active (none: the
  // first in tab order); a control of another form is a run error.
  TWinControl* ActiveControl() const { return activeControl_; }
  void SetActiveControl(TWinControl* control);
  void FocusControl(TWinControl* control);

  std::int32_t PixelsPerInch = 96;
  std::uint8_t FormStyle = 0;  // the fs constants
  bool KeyPreview = false;
  std::uint32_t Menu = 0;  // the main menu's handle (0: none)

  void Notification(TComponent& removed) override;

 private:
  std::int32_t modalResult_ = 0;
  bool modal_ = false;
  bool released_ = false;
  TWinControl* activeControl_ = nullptr;
};

// The control a reference names (none when it is no control).
TControl* ControlOf(const TScriptEngine& engine, TObjectRef ref);

}  // namespace ferian::script
