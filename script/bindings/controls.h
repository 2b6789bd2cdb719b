// The controls scripts reach: a control's place and size, its parent, its
// visibility, state and texts; a windowed control's children, tab order,
// colour, font and focus. The windows that show them are the UI layer's;
// the model tells a view of its own that it changed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/engine/component.h"

namespace ferian::script::bindings {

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
  void SetVisible(bool visible);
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

  // What a view of the control hears when the control changes.
  std::function<void(TControl&)> OnChanged;

 protected:
  void Changed() {
    if (OnChanged) OnChanged(*this);
  }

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

// The control a reference names (none when it is no control).
TControl* ControlOf(const TScriptEngine& engine, TObjectRef ref);

}  // namespace ferian::script::bindings
