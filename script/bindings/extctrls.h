// The extra controls that scripts reach: shapes, paint boxes, images and
// bevels (controls without a window of their own), timers, panels, the
// notebook with its pages, headers and radio groups, with the brush, pen,
// canvas and picture objects they hold. The windows that show them are the
// UI layer's; a timer ticks through the timer service of the UI (none: it
// never fires).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "script/bindings/strings.h"
#include "script/engine/component.h"
#include "script/engine/controls.h"

namespace ferian::script::bindings {

inline constexpr std::int32_t clBlack = 0x000000;
inline constexpr std::int32_t clWhite = 0xFFFFFF;

enum TShapeType : std::uint8_t {
  stRectangle = 0,
  stSquare = 1,
  stRoundRect = 2,
  stRoundSquare = 3,
  stEllipse = 4,
  stCircle = 5
};
enum TBevelShape : std::uint8_t {
  bsBox = 0,
  bsFrame = 1,
  bsTopLine = 2,
  bsBottomLine = 3,
  bsLeftLine = 4,
  bsRightLine = 5
};
enum TBevelStyle : std::uint8_t { bsLowered = 0, bsRaised = 1 };
enum TPanelBevel : std::uint8_t { bvNone = 0, bvLowered = 1, bvRaised = 2, bvSpace = 3 };
enum TBorderStyle : std::uint8_t { bsNone = 0, bsSingle = 1 };
enum TAlignment : std::uint8_t { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };

// A drawing object a control keeps (brush, pen, canvas, picture): of a
// class of the table, the control's to free. Its owner hears of a change.
class TGraphicsObject {
 public:
  TGraphicsObject(TScriptEngine& engine, const char* className);
  virtual ~TGraphicsObject();
  TGraphicsObject(const TGraphicsObject&) = delete;
  TGraphicsObject& operator=(const TGraphicsObject&) = delete;
  const TClassInfo& Class() const { return *class_; }
  Variant AsVariant();
  std::function<void()> OnChange;

 protected:
  void Changed() {
    if (OnChange) OnChange();
  }
  TScriptEngine& engine_;

 private:
  const TClassInfo* class_;
};

class TBrush : public TGraphicsObject {
 public:
  explicit TBrush(TScriptEngine& engine) : TGraphicsObject(engine, "TBrush") {}
  std::int32_t Color = clWhite;
  std::uint8_t Style = 0;  // bsSolid; bsClear (1) fills nothing
  void Assign(const TBrush& other) {
    Color = other.Color;
    Style = other.Style;
    Changed();
  }
};

class TPen : public TGraphicsObject {
 public:
  explicit TPen(TScriptEngine& engine) : TGraphicsObject(engine, "TPen") {}
  std::int32_t Color = clBlack;
  std::int32_t Width = 1;
  std::uint8_t Style = 0;  // psSolid; psClear (5) draws nothing
  void Assign(const TPen& other) {
    Color = other.Color;
    Width = other.Width;
    Style = other.Style;
    Changed();
  }
};

// What a paint box or an image is drawn on; its drawing is the UI's.
class TCanvas : public TGraphicsObject {
 public:
  explicit TCanvas(TScriptEngine& engine) : TGraphicsObject(engine, "TCanvas") {}
};

// A picture: the bytes of an image file (bitmap, icon, metafile, PNG, ...),
// decoded by the UI when it draws the picture. A form file gives the data
// as the platform stores it: the graphic's class name, then the file.
class TPicture : public TGraphicsObject {
 public:
  explicit TPicture(TScriptEngine& engine) : TGraphicsObject(engine, "TPicture") {}
  const std::string& Data() const { return data_; }
  void SetData(std::string data) {
    data_ = std::move(data);
    Changed();
  }
  // The stored form of a form file: a short string with the graphic's
  // class name, then the image (a bitmap's with its 32-bit length first).
  void SetStoredData(const std::string& stored);
  void Assign(const TPicture& other) { SetData(other.data_); }

 private:
  std::string data_;
};

// A control without a window of its own, drawn on its parent.
class TGraphicControl : public TControl {
 public:
  TGraphicControl(TScriptEngine& engine, const TClassInfo& cls);
  std::int32_t Color = clBtnFace;
  bool ParentColor = true, ParentFont = true, ParentShowHint = true;
  TDragMode DragMode = dmManual;
  std::int16_t DragCursor = -12;
  std::uint32_t PopupMenu = 0;
  TFont& Font() const { return *font_; }
  // Asks the view to draw again (a drawing object of the control changed).
  void Redraw() { Changed(); }

 private:
  std::unique_ptr<TFont> font_;
};

class TShape : public TGraphicControl {
 public:
  TShape(TScriptEngine& engine, const TClassInfo& cls);
  TBrush& Brush() { return brush_; }
  TPen& Pen() { return pen_; }
  TShapeType Shape() const { return shape_; }
  void SetShape(TShapeType shape);

 private:
  TBrush brush_;
  TPen pen_;
  TShapeType shape_ = stRectangle;
};

class TPaintBox : public TGraphicControl {
 public:
  TPaintBox(TScriptEngine& engine, const TClassInfo& cls);
  TCanvas& Canvas() { return canvas_; }

 private:
  TCanvas canvas_;
};

class TImage : public TGraphicControl {
 public:
  TImage(TScriptEngine& engine, const TClassInfo& cls);
  TPicture& Picture() { return picture_; }
  TCanvas& Canvas() { return canvas_; }
  bool AutoSize = false, Center = false, Stretch = false;
  void SetFlag(bool& flag, bool value) {
    flag = value;
    Changed();
  }

 private:
  TPicture picture_;
  TCanvas canvas_;
};

class TBevel : public TGraphicControl {
 public:
  using TGraphicControl::TGraphicControl;
  TBevelShape Shape() const { return shape_; }
  TBevelStyle Style() const { return style_; }
  void SetShape(TBevelShape shape);
  void SetStyle(TBevelStyle style);

 private:
  TBevelShape shape_ = bsBox;
  TBevelStyle style_ = bsLowered;
};

class TTimer;

// The UI's side of timers: it hears of every change of a timer (made,
// enabled, interval, handler) and of its end, and fires OnTimer through
// TTimer::Tick while the timer runs.
class IScriptTimerUi {
 public:
  virtual ~IScriptTimerUi() = default;
  virtual void TimerChanged(TTimer& timer) = 0;
  virtual void TimerFreed(TTimer& timer) = 0;
};
IScriptTimerUi* ScriptTimerUi();
void SetScriptTimerUi(IScriptTimerUi* ui);

class TTimer : public TComponent {
 public:
  TTimer(TScriptEngine& engine, const TClassInfo& cls);
  ~TTimer() override;
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  std::uint32_t Interval() const { return interval_; }
  void SetInterval(std::uint32_t interval);
  // Runs with an interval above 0 and a handler (the platform's rule).
  bool Running() const;
  // One tick: OnTimer.
  void Tick();
  void Loaded() override { Changed(); }

 private:
  void Changed();
  bool enabled_ = true;
  std::uint32_t interval_ = 1000;
};

// A windowed control with a caption in the middle and bevels round it.
class TCustomPanel : public TWinControl {
 public:
  TCustomPanel(TScriptEngine& engine, const TClassInfo& cls);
  TAlignment Alignment = taCenter;
  TPanelBevel BevelInner = bvNone, BevelOuter = bvRaised;
  TBorderStyle BorderStyle = bsNone;
  std::uint32_t BevelWidth = 1, BorderWidth = 0;
  bool Locked = false;
  void Redraw() { Invalidate(); }
  // OnResize, once the control is made and read.
  void Resized() override;
};

// A page of a notebook: a windowed control that holds the page's controls.
class TPage : public TWinControl {
 public:
  TPage(TScriptEngine& engine, const TClassInfo& cls);
};

// Pages one above the other, one of them shown: the pages are the notebook's
// child pages in their order, and its PAGES list their captions (a line
// added makes a page, one deleted frees its page, a changed line renames it).
class TNotebook : public TWinControl {
 public:
  TNotebook(TScriptEngine& engine, const TClassInfo& cls);
  ~TNotebook() override;
  std::vector<TPage*> Pages() const;
  // The list of the page captions, brought up to date.
  TStringList& PageList();
  int PageIndex() const;
  // An index outside the pages is ignored (the platform's rule).
  void SetPageIndex(int index);
  std::string ActivePage() const;
  // The page of the caption; none such: ignored.
  void SetActivePage(const std::string& caption);
  void Loaded() override;

 private:
  void ShowActive();
  void Refresh();
  void ListChanged();
  std::unique_ptr<TStringList> list_;
  int pageIndex_ = 0;
  bool refreshing_ = false;
};

// Column captions over a grid or a list; the person may resize them.
class THeader : public TWinControl {
 public:
  THeader(TScriptEngine& engine, const TClassInfo& cls);
  ~THeader() override;
  TStringList& Sections() { return *sections_; }
  TBorderStyle BorderStyle = bsSingle;
  bool AllowResize = true;

 private:
  std::unique_ptr<TStringList> sections_;
};

// A group of radio buttons, one per line of ITEMS, in COLUMNS columns; the
// checked one is ITEMINDEX (-1: none).
class TCustomRadioGroup : public TWinControl {
 public:
  TCustomRadioGroup(TScriptEngine& engine, const TClassInfo& cls);
  ~TCustomRadioGroup() override;
  TStringList& Items() { return *items_; }
  // Clamped to the items (-1 to the last).
  int ItemIndex() const;
  void SetItemIndex(int index);
  int Columns() const { return columns_; }
  // 1 to 16.
  void SetColumns(int columns);
  void Loaded() override;

 private:
  std::unique_ptr<TStringList> items_;
  int itemIndex_ = -1;
  int columns_ = 1;
};

}  // namespace ferian::script::bindings
