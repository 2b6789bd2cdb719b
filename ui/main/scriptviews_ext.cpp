/*
 * Builds the Qt widgets that show the extra controls of script forms and keeps them in step with
 * their models. MakeExtraControlView picks a view class by the control's type; the shared base
 * TExtraView hooks the model's OnChanged and OnFreed, and SyncAll copies the common state before
 * the class's own Sync. What a person does goes the other way, through FireViewEvent or a setter
 * of the model. Control and view may die in either order, so control_ is null once they part, and
 * code that reads the model tests it first. TQtScriptTimers does the same kind of work for timers
 * without a widget, mapping each model timer it has started to a QTimer.
 */
#include "ui/main/scriptviews_ext.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QChildEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "script/engine/events.h"
#include "script/engine/runner.h"
#include "ui/main/qtui.h"
#include "ui/main/scriptforms.h"

namespace ferian {

namespace {

namespace b = script::bindings;
using script::TControl;
using script::TEventArgs;
using script::TWinControl;

// The dynamic property that names the control a view shows.
constexpr const char* kControlProperty = "ferianScriptControl";

// Colours of the platform are blue, green, red from the high byte down; a
// system colour (high bit set) is taken from the palette.
QColor ModelColor(std::int32_t colour, QPalette::ColorRole systemRole = QPalette::Button) {
  // The sign test reads the high bit, and the low byte then picks the palette entry: 0x80000005 is
  // negative and ends in 5, so it gives the Base colour. A system colour other than 5 and 8 falls
  // back to the caller's role.
  if (colour < 0) {
    const QPalette palette = QApplication::palette();
    switch (colour & 0xFF) {
      case 5:
        return palette.color(QPalette::Base);
      case 8:
        return palette.color(QPalette::Text);
      default:
        return palette.color(systemRole);
    }
  }
  // Red comes from the lowest byte: 0x00FF8000 gives red 0, green 0x80 and blue 0xFF.
  return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// A size of 0 or less leaves Qt's default size in place. The style is a set of independent bits,
// so 5 (1 + 4) is bold and underlined.
QFont ModelFont(const script::TFont& font) {
  QFont qt(QtText(font.Name));
  if (font.Size > 0) qt.setPointSize(font.Size);
  qt.setBold(font.Style & 1);
  qt.setItalic(font.Style & 2);
  qt.setUnderline(font.Style & 4);
  qt.setStrikeOut(font.Style & 8);
  return qt;
}

// What every extra view does: it sits at its control's place, shows and
// enables as the control, follows the control's changes (Sync) and lets go
// of the control when it is freed.
template <class Base>
class TExtraView : public Base {
 public:
  // SyncAll is left to the constructors of the derived views: while this base is being built, the
  // virtual Sync would not reach their override, and their model reference is not bound yet.
  TExtraView(TControl& control, QWidget* parent) : Base(parent), control_(&control) {
    this->setObjectName(QtText(control.Name()));
    // The address is kept as a plain integer, so ExtraViewControl can read it from a QWidget
    // without knowing which view class it has.
    this->setProperty(kControlProperty, QVariant::fromValue(reinterpret_cast<quintptr>(&control)));
    control.OnChanged = [this](TControl&) { SyncAll(); };
    control.OnFreed = [this](TControl&) {
      Detach();
      this->hide();
      this->deleteLater();
    };
  }
  // A view can go before its control, for instance along with its parent widget. The model's
  // callbacks capture this view, so they have to be cleared here.
  ~TExtraView() override { Detach(); }
  TExtraView(const TExtraView&) = delete;
  TExtraView& operator=(const TExtraView&) = delete;

 protected:
  // Can be called twice; the second call finds control_ null and returns. Clearing the property
  // makes ExtraViewControl answer null as well. The derived views still hold a reference to their
  // model afterwards, which is why their paint and mouse code tests control_ before using it.
  void Detach() {
    if (!control_) return;
    control_->OnChanged = nullptr;
    control_->OnFreed = nullptr;
    control_ = nullptr;
    this->setProperty(kControlProperty, QVariant());
  }
  // Called by each view at the end of its constructor, and on every change.
  void SyncAll() {
    // Place, state, colour and font come first, then the view's own Sync, and the repaint last, so
    // a paint sees the finished state.
    if (!control_) return;
    // A page in a notebook's stack has the place and visibility the stack gives it.
    if (!qobject_cast<QStackedWidget*>(this->parentWidget())) {
      this->setGeometry(control_->Left(), control_->Top(), control_->Width(), control_->Height());
      this->setVisible(control_->Visible());
    }
    this->setEnabled(control_->Enabled());
    this->setToolTip(control_->ShowHint ? PlainToolTip(QtText(control_->Hint)) : QString());
    // A control that is not windowed gets no background here, so what lies behind it stays visible
    // around its drawing. With ParentFont set, the font is left to Qt's inheritance from the
    // parent widget.
    if (auto* win = dynamic_cast<TWinControl*>(control_)) {
      QPalette palette = this->palette();
      palette.setColor(QPalette::Window, ModelColor(win->Color));
      this->setPalette(palette);
      this->setAutoFillBackground(true);
      if (!win->ParentFont) this->setFont(ModelFont(win->Font()));
    }
    Sync();
    this->update();
  }
  virtual void Sync() {}
  // A click of the left button inside the view runs OnClick.
  void ClickedAt(QMouseEvent* event) {
    // Qt sends the release to the widget that took the press, even when the mouse has left it. The
    // rectangle test therefore drops a press that is dragged out and let go elsewhere.
    if (!control_ || event->button() != Qt::LeftButton || !this->rect().contains(event->position().toPoint()))
      return;
    TEventArgs none;
    FireViewEvent(this, *control_, "OnClick", none);
  }
  // Focus that came from Qt is handed on to the model, but not when the model already has it, so a
  // focus change begun by the model is not sent back to it. The cast of a null control_ gives
  // null, which covers a detached view.
  void focusInEvent(QFocusEvent* event) override {
    Base::focusInEvent(event);
    auto* win = dynamic_cast<TWinControl*>(control_);
    if (!win) return;
    if (!win->Focused() && win->CanFocus()) win->SetFocus();
    TEventArgs none;
    FireViewEvent(this, *win, "OnEnter", none);
  }
  void focusOutEvent(QFocusEvent* event) override {
    Base::focusOutEvent(event);
    if (!dynamic_cast<TWinControl*>(control_)) return;
    TEventArgs none;
    FireViewEvent(this, *control_, "OnExit", none);
  }

  // Not owned; null from Detach on.
  TControl* control_;
};

// ---- controls drawn on their parent ------------------------------------------------------------

QPen ModelPen(const b::TPen& pen) {
  if (pen.Style == 5) return Qt::NoPen;  // psClear
  QPen qt(ModelColor(pen.Color));
  // A width of 0 or less becomes 1, so the inset that the shape's paint works out from pen.width()
  // matches the line that is drawn.
  qt.setWidth(std::max(1, pen.Width));
  return qt;
}

QBrush ModelBrush(const b::TBrush& brush) {
  if (brush.Style == 1) return Qt::NoBrush;  // bsClear
  return QBrush(ModelColor(brush.Color));
}

// The six shapes come down to three drawing calls: the square kinds and the circle first cut the
// rectangle to a centred square, then draw like their oblong partners.
class TShapeView : public TExtraView<QWidget> {
 public:
  TShapeView(b::TShape& shape, QWidget* parent) : TExtraView(shape, parent), shape_(shape) { SyncAll(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!control_) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen pen = ModelPen(shape_.Pen());
    painter.setPen(pen);
    painter.setBrush(ModelBrush(shape_.Brush()));
    // The pen lies inside the control's rectangle.
    const int inset = pen.style() == Qt::NoPen ? 0 : pen.width() / 2;
    // A pen of 2 in a 20 by 10 control gives an inset of 1 and a rectangle of 18 by 8 at (1, 1),
    // whose stroke reaches the edges. An odd width takes one pixel more off the right and bottom:
    // a pen of 3 gives 17 by 7.
    QRectF r = QRectF(rect()).adjusted(inset, inset, -inset - (pen.width() % 2 ? 1 : 0),
                                       -inset - (pen.width() % 2 ? 1 : 0));
    const b::TShapeType type = shape_.Shape();
    // The shorter side counts and the square is centred: 18 by 8 at (1, 1) becomes 8 by 8 at (6,
    // 1).
    if (type == b::stSquare || type == b::stRoundSquare || type == b::stCircle) {
      const qreal side = std::min(r.width(), r.height());
      r = QRectF(r.left() + (r.width() - side) / 2, r.top() + (r.height() - side) / 2, side, side);
    }
    // Taken after the square is cut, so a rounded square gets a quarter of its own side: 2 for a
    // side of 8.
    const qreal corner = std::min(r.width(), r.height()) / 4;
    switch (type) {
      case b::stRectangle:
      case b::stSquare:
        painter.drawRect(r);
        break;
      case b::stRoundRect:
      case b::stRoundSquare:
        painter.drawRoundedRect(r, corner, corner);
        break;
      case b::stEllipse:
      case b::stCircle:
        painter.drawEllipse(r);
        break;
    }
  }
  void mouseReleaseEvent(QMouseEvent* event) override { ClickedAt(event); }

 private:
  b::TShape& shape_;
};

class TBevelView : public TExtraView<QWidget> {
 public:
  TBevelView(b::TBevel& bevel, QWidget* parent) : TExtraView(bevel, parent), bevel_(bevel) {
    // The mouse goes through to whatever lies under the bevel; this view has no click of its own.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    SyncAll();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!control_) return;
    QPainter painter(this);
    const QPalette palette = QApplication::palette();
    // Light is taken to fall from the top left. A lowered bevel is dark on that side and light on
    // the other, a raised one the reverse, and the shapes below need just these two colours in
    // order.
    const bool lowered = bevel_.Style() == b::bsLowered;
    const QColor first = lowered ? palette.color(QPalette::Dark) : palette.color(QPalette::Light);
    const QColor second = lowered ? palette.color(QPalette::Light) : palette.color(QPalette::Dark);
    // These are the last column and row, not sizes: a view 100 wide has w = 99.
    const int w = width() - 1;
    const int h = height() - 1;
    // Each line is two lines: the shadow and the light beside it.
    auto line = [&](int x1, int y1, int x2, int y2, int dx, int dy) {
      painter.setPen(first);
      painter.drawLine(x1, y1, x2, y2);
      painter.setPen(second);
      painter.drawLine(x1 + dx, y1 + dy, x2 + dx, y2 + dy);
    };
    switch (bevel_.Shape()) {
      case b::bsBox:
        painter.setPen(first);
        painter.drawLine(0, 0, w, 0);
        painter.drawLine(0, 0, 0, h);
        painter.setPen(second);
        painter.drawLine(w, 0, w, h);
        painter.drawLine(0, h, w, h);
        break;
      case b::bsFrame:
        // Two outlines, one pixel apart, make the groove: at a width of 100 the first covers
        // columns 0 to 98 and the second 1 to 99.
        painter.setPen(first);
        painter.drawRect(0, 0, w - 1, h - 1);
        painter.setPen(second);
        painter.drawRect(1, 1, w - 1, h - 1);
        break;
      case b::bsTopLine:
        line(0, 0, w, 0, 0, 1);
        break;
      case b::bsBottomLine:
        // Starts one row above the last, so that the second line, one further down, still falls
        // inside the view. The right line does the same with columns.
        line(0, h - 1, w, h - 1, 0, 1);
        break;
      case b::bsLeftLine:
        line(0, 0, 0, h, 1, 0);
        break;
      case b::bsRightLine:
        line(w - 1, 0, w - 1, h, 1, 0);
        break;
    }
  }

 private:
  b::TBevel& bevel_;
};

// A paint box draws nothing itself: its OnPaint does, after each paint.
class TPaintBoxView : public TExtraView<QWidget> {
 public:
  TPaintBoxView(b::TPaintBox& box, QWidget* parent) : TExtraView(box, parent), box_(box) { SyncAll(); }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!control_) return;
    if (!box_.ParentColor) {
      QPainter painter(this);
      painter.fillRect(rect(), ModelColor(box_.Color));
    }
    const script::TEventValue* handler = box_.FindEvent("OnPaint");
    // pending_ folds several paints into one run of the handler. inHandler_ keeps paints that
    // arrive while the handler runs, say while its box is open, from queueing another run.
    if (!handler || !handler->Assigned() || inHandler_ || pending_) return;
    // Not from inside the paint: the handler may show a box.
    pending_ = true;
    QPointer<TPaintBoxView> self(this);
    QTimer::singleShot(0, this, [self] {
      // The control may have been freed between the paint and this call.
      if (!self || !self->control_) return;
      self->pending_ = false;
      self->inHandler_ = true;
      TEventArgs none;
      FireViewEvent(self, *self->control_, "OnPaint", none);
      // The handler can close the form and take this view with it, so the flag is cleared through
      // the guarded pointer.
      if (self) self->inHandler_ = false;
    });
  }
  void mouseReleaseEvent(QMouseEvent* event) override { ClickedAt(event); }

 private:
  b::TPaintBox& box_;
  bool pending_ = false;
  bool inHandler_ = false;
};

class TImageView : public TExtraView<QWidget> {
 public:
  TImageView(b::TImage& image, QWidget* parent) : TExtraView(image, parent), image_(image) { SyncAll(); }
  const QImage& Picture() const { return picture_; }

 protected:
  void Sync() override {
    // Decoding happens just when the bytes differ from the last ones, since Sync also runs for
    // changes of place or hint. If SetBounds below reports back through OnChanged, the nested run
    // finds equal sizes and goes no further.
    if (loaded_ != image_.Picture().Data()) {
      loaded_ = image_.Picture().Data();
      // Data that does not decode leaves a null picture, which the sizing and the paint both skip.
      // loaded_ already holds those bytes, so they are not tried again at the next change.
      picture_ = QImage();
      picture_.loadFromData(reinterpret_cast<const uchar*>(loaded_.data()), static_cast<int>(loaded_.size()));
    }
    // An image that sizes itself takes its picture's size.
    if (image_.AutoSize && !picture_.isNull() &&
        (image_.Width() != picture_.width() || image_.Height() != picture_.height()))
      image_.SetBounds(image_.Left(), image_.Top(), picture_.width(), picture_.height());
  }
  void paintEvent(QPaintEvent*) override {
    if (!control_ || picture_.isNull()) return;
    QPainter painter(this);
    // Stretch wins over Center and fills the rectangle without keeping the picture's proportions.
    if (image_.Stretch) {
      painter.drawImage(rect(), picture_);
      return;
    }
    QPoint at(0, 0);
    // A picture larger than the view gets a negative offset and is cropped on both sides: 140 in a
    // view of 100 starts at -20.
    if (image_.Center) at = QPoint((width() - picture_.width()) / 2, (height() - picture_.height()) / 2);
    painter.drawImage(at, picture_);
  }
  void mouseReleaseEvent(QMouseEvent* event) override { ClickedAt(event); }

 private:
  b::TImage& image_;
  std::string loaded_;
  QImage picture_;
};

// ---- windowed controls ----------------------------------------------------------------------------

class TPanelView : public TExtraView<QWidget> {
 public:
  TPanelView(b::TCustomPanel& panel, QWidget* parent) : TExtraView(panel, parent), panel_(panel) {
    // TabStop is read once, here; Sync does not look at it again.
    setFocusPolicy(panel.TabStop ? Qt::StrongFocus : Qt::NoFocus);
    SyncAll();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!control_) return;
    QPainter painter(this);
    const QPalette palette = QApplication::palette();
    QRect r = rect().adjusted(0, 0, -1, -1);
    // The width is unsigned, so it is capped before the cast; a huge value could otherwise turn
    // negative or make the frame loop very long.
    const int bevel = static_cast<int>(std::min<std::uint32_t>(panel_.BevelWidth, 64));
    // Draws one bevel and shrinks r by it, so what follows nests inside. The order of the steps
    // below is therefore the look from outside in: a single border (1), an outer bevel of 2, a
    // border width of 3 and no inner bevel leave the caption 6 pixels in from each side of r.
    auto frame = [&](b::TPanelBevel kind) {
      if (kind == b::bvNone) return;
      if (kind == b::bvSpace) {
        r.adjust(bevel, bevel, -bevel, -bevel);
        return;
      }
      const QColor topLeft = palette.color(kind == b::bvRaised ? QPalette::Light : QPalette::Dark);
      const QColor bottomRight = palette.color(kind == b::bvRaised ? QPalette::Dark : QPalette::Light);
      // Stops early when a small panel has no room left for the full bevel.
      for (int i = 0; i < bevel && r.width() > 0 && r.height() > 0; ++i) {
        painter.setPen(topLeft);
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(bottomRight);
        painter.drawLine(r.topRight(), r.bottomRight());
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        r.adjust(1, 1, -1, -1);
      }
    };
    if (panel_.BorderStyle == b::bsSingle) {
      painter.setPen(palette.color(QPalette::WindowText));
      painter.drawRect(r);
      r.adjust(1, 1, -1, -1);
    }
    frame(panel_.BevelOuter);
    const int border = static_cast<int>(std::min<std::uint32_t>(panel_.BorderWidth, 64));
    r.adjust(border, border, -border, -border);
    frame(panel_.BevelInner);
    const Qt::Alignment align = panel_.Alignment == b::taLeftJustify    ? Qt::AlignLeft
                                : panel_.Alignment == b::taRightJustify ? Qt::AlignRight
                                                                        : Qt::AlignHCenter;
    painter.setPen(palette.color(QPalette::WindowText));
    // No mnemonic flag is passed, so an '&' in the caption is drawn as it stands.
    painter.drawText(r, static_cast<int>(align | Qt::AlignVCenter), QtText(panel_.Caption()));
  }
  void mouseReleaseEvent(QMouseEvent* event) override { ClickedAt(event); }

 private:
  b::TCustomPanel& panel_;
};

// Has no drawing of its own. Its parent is expected to be the notebook's stack, and then SyncAll
// leaves its place and visibility alone.
class TPageView : public TExtraView<QWidget> {
 public:
  TPageView(b::TPage& page, QWidget* parent) : TExtraView(page, parent) { SyncAll(); }
};

// The pages one above the other: the stack shows the notebook's active page.
class TNotebookView : public TExtraView<QStackedWidget> {
 public:
  TNotebookView(b::TNotebook& book, QWidget* parent) : TExtraView(book, parent), book_(book) { SyncAll(); }

 protected:
  void Sync() override {
    // The page views, in the order of the notebook's pages.
    const std::vector<b::TPage*> pages = book_.Pages();
    // A page without a view yet is passed over, and the insert position is held to the current
    // count: with only the third page's view there, it goes in at 0 and moves up as the others
    // arrive. removeWidget leaves the view a child of the stack, so it can go straight back in.
    for (std::size_t i = 0; i < pages.size(); ++i) {
      for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (ExtraViewControl(child) != pages[i]) continue;
        if (indexOf(child) != static_cast<int>(i)) {
          if (indexOf(child) >= 0) removeWidget(child);
          insertWidget(static_cast<int>(std::min<std::size_t>(i, static_cast<std::size_t>(count()))), child);
        }
      }
    }
    // While views are still missing, the active index can lie past the end; the current page then
    // stays until a later Sync finds enough of them.
    const int active = book_.PageIndex();
    if (active >= 0 && active < count()) setCurrentIndex(active);
  }
  // A page's view comes in after the notebook's: it joins the stack.
  void childEvent(QChildEvent* event) override {
    // Qt sends ChildAdded while the child is still being constructed, before it carries the
    // property that names its page. The zero timer waits until the constructor is done, and is
    // dropped if this view goes first.
    QStackedWidget::childEvent(event);
    if (event->type() == QEvent::ChildAdded && control_) QTimer::singleShot(0, this, [this] { SyncAll(); });
  }

 private:
  b::TNotebook& book_;
};

// TExtraView passes its base nothing but the parent, while QHeaderView also wants an orientation;
// this class supplies it.
class THorizontalHeader : public QHeaderView {
 public:
  explicit THorizontalHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}
};

class THeaderSectionsView : public TExtraView<THorizontalHeader> {
 public:
  THeaderSectionsView(b::THeader& header, QWidget* parent)
      : TExtraView(header, parent), header_(header), model_(new QStandardItemModel(this)) {
    setModel(model_);
    setFocusPolicy(Qt::NoFocus);
    SyncAll();
  }

 protected:
  void Sync() override {
    QStringList labels;
    for (int i = 0; i < header_.Sections().Count(); ++i) labels << QtText(header_.Sections().Get(i));
    // The sections are rebuilt for new labels alone, because clearing the model also throws away
    // the widths a person has dragged.
    if (labels != labels_) {
      labels_ = labels;
      model_->clear();
      model_->setColumnCount(static_cast<int>(labels.size()));
      model_->setHorizontalHeaderLabels(labels);
    }
    setSectionResizeMode(header_.AllowResize ? QHeaderView::Interactive : QHeaderView::Fixed);
    setFrameShape(header_.BorderStyle == b::bsSingle ? QFrame::Box : QFrame::NoFrame);
  }

 private:
  b::THeader& header_;
  QStandardItemModel* model_;
  QStringList labels_;
};

// A button per item, filled column by column; a click checks the item.
class TRadioGroupView : public TExtraView<QGroupBox> {
 public:
  TRadioGroupView(b::TCustomRadioGroup& group, QWidget* parent)
      : TExtraView(group, parent), group_(group), buttons_(new QButtonGroup(this)) {
    buttons_->setExclusive(true);
    // A person's click checks the item, then runs OnClick.
    connect(buttons_, &QButtonGroup::idClicked, this, [this](int index) {
      // idClicked comes from clicks and not from setChecked. control_ is tested again after
      // SetItemIndex, in case that change led to the control being freed.
      if (!control_ || syncing_) return;
      group_.SetItemIndex(index);
      TEventArgs none;
      if (control_) FireViewEvent(this, *control_, "OnClick", none);
    });
    SyncAll();
  }
  QAbstractButton* Button(int index) const { return buttons_->button(index); }

 protected:
  void Sync() override {
    syncing_ = true;
    setTitle(QtText(group_.Caption()));
    std::vector<std::string> items;
    for (int i = 0; i < group_.Items().Count(); ++i) items.push_back(group_.Items().Get(i));
    // A new caption or choice keeps the existing buttons. The choice is shown after a possible
    // rebuild, since fresh buttons start unchecked.
    if (items != items_ || group_.Columns() != columns_) Rebuild(items);
    ShowRadioChoice(*buttons_, group_.ItemIndex());
    syncing_ = false;
  }

 private:
  // Remembers what the buttons were built from, for the comparison in the next Sync.
  void Rebuild(const std::vector<std::string>& items) {
    items_ = items;
    columns_ = group_.Columns();
    FillRadioButtons(*this, *buttons_, items, columns_);
  }
  b::TCustomRadioGroup& group_;
  QButtonGroup* buttons_;
  std::vector<std::string> items_;
  int columns_ = 0;
  bool syncing_ = false;
};

}  // namespace

void FillRadioButtons(QWidget& box, QButtonGroup& buttons, const std::vector<std::string>& items,
                      int columns) {
  // buttons() returns a list of its own, so taking buttons out of the group inside the loop does
  // not disturb it.
  for (QAbstractButton* button : buttons.buttons()) {
    buttons.removeButton(button);
    delete button;
  }
  // A widget holds one layout at a time; the old one has to go before the new grid can be
  // installed. Deleting null on the first fill does nothing.
  delete box.layout();
  auto* grid = new QGridLayout(&box);
  const int count = static_cast<int>(items.size());
  // Rounds up, with a column count below 1 taken as 1. Seven items in 3 columns give (7 + 2) / 3 =
  // 3 rows, so the columns hold 3, 3 and 1, and item 4 lands in row 1 of column 1.
  const int perColumn = std::max(1, (count + std::max(1, columns) - 1) / std::max(1, columns));
  for (int i = 0; i < count; ++i) {
    auto* button = new QRadioButton(QtText(items[static_cast<std::size_t>(i)]), &box);
    button->setObjectName(QString("%1_%2").arg(box.objectName()).arg(i));
    buttons.addButton(button, i);
    grid->addWidget(button, i % perColumn, i / perColumn);
  }
}

void ShowRadioChoice(QButtonGroup& buttons, int index) {
  // An index beyond the buttons changes nothing.
  if (index >= 0) {
    if (QAbstractButton* button = buttons.button(index)) button->setChecked(true);
  } else if (QAbstractButton* current = buttons.checkedButton()) {
    // An exclusive group refuses to uncheck its checked button, so the rule is lifted for that one
    // step.
    buttons.setExclusive(false);
    current->setChecked(false);
    buttons.setExclusive(true);
  }
}

// The first class that matches decides. The new view belongs to the parent widget; null tells the
// caller that this control is not one of these.
QWidget* MakeExtraControlView(TControl& control, QWidget* parent) {
  if (auto* shape = dynamic_cast<b::TShape*>(&control)) return new TShapeView(*shape, parent);
  if (auto* bevel = dynamic_cast<b::TBevel*>(&control)) return new TBevelView(*bevel, parent);
  if (auto* box = dynamic_cast<b::TPaintBox*>(&control)) return new TPaintBoxView(*box, parent);
  if (auto* image = dynamic_cast<b::TImage*>(&control)) return new TImageView(*image, parent);
  if (auto* panel = dynamic_cast<b::TCustomPanel*>(&control)) return new TPanelView(*panel, parent);
  if (auto* page = dynamic_cast<b::TPage*>(&control)) return new TPageView(*page, parent);
  if (auto* book = dynamic_cast<b::TNotebook*>(&control)) return new TNotebookView(*book, parent);
  if (auto* header = dynamic_cast<b::THeader*>(&control)) return new THeaderSectionsView(*header, parent);
  if (auto* group = dynamic_cast<b::TCustomRadioGroup*>(&control)) return new TRadioGroupView(*group, parent);
  return nullptr;
}

TControl* ExtraViewControl(const QWidget* view) {
  if (!view) return nullptr;
  // Setting an invalid value, as Detach does, removes the property, so a view that has let go
  // reads the same as a foreign widget.
  const QVariant value = view->property(kControlProperty);
  return value.isValid() ? reinterpret_cast<TControl*>(value.value<quintptr>()) : nullptr;
}

// ---- timers ---------------------------------------------------------------------------------------

TQtScriptTimers::TQtScriptTimers() {
  b::SetScriptTimerUi(this);
}

TQtScriptTimers::~TQtScriptTimers() {
  // Another service may have been installed since; that one is left in place.
  if (b::ScriptTimerUi() == this) b::SetScriptTimerUi(nullptr);
  // The timeout lambdas capture this object, so the QTimers must not outlive it.
  for (auto& [timer, qt] : timers_) delete qt;
}

// A timer that stops keeps its QTimer for the next start. The interval is unsigned and start takes
// an int, so it is capped at the largest int; 0xFFFFFFFF would otherwise become -1.
void TQtScriptTimers::TimerChanged(b::TTimer& timer) {
  auto it = timers_.find(&timer);
  if (!timer.Running()) {
    if (it != timers_.end()) it->second->stop();
    return;
  }
  if (it == timers_.end()) {
    auto* qt = new QTimer;
    qt->setObjectName(QtText(timer.Name()));
    // The lambda keeps the bare address of the model, so TimerFreed has to be called before the
    // model goes away.
    b::TTimer* model = &timer;
    QObject::connect(qt, &QTimer::timeout, qt, [this, model] { Tick(*model); });
    it = timers_.emplace(&timer, qt).first;
  }
  // Enabling again or a new interval starts the count anew.
  it->second->start(static_cast<int>(std::min<std::uint32_t>(timer.Interval(), 0x7FFFFFFF)));
}

// A handler may free its own timer, and then the QTimer is still in the middle of its timeout;
// deleteLater lets that finish. The entry is erased so that a later timer at the same address gets
// a fresh QTimer.
void TQtScriptTimers::TimerFreed(b::TTimer& timer) {
  const auto it = timers_.find(&timer);
  if (it == timers_.end()) return;
  it->second->stop();
  it->second->deleteLater();
  timers_.erase(it);
}

// A stopped timer still has its QTimer here; null means it was not started yet or has been freed.
QTimer* TQtScriptTimers::QtTimerOf(const b::TTimer& timer) const {
  const auto it = timers_.find(&timer);
  return it == timers_.end() ? nullptr : it->second;
}

void TQtScriptTimers::Tick(b::TTimer& timer) {
  // The handler's script is still at work (its box is open, or the handler
  // itself let the windows run): this tick is left out.
  const script::TEventValue* handler = timer.FindEvent("OnTimer");
  if (!handler || !handler->Assigned()) return;
  // A handler without a target, script or runner is not held back by this test.
  if (handler->Target && handler->Target->Script() && handler->Target->Script()->Runner() &&
      handler->Target->Script()->Runner()->Running())
    return;
  const auto it = timers_.find(&timer);
  if (it == timers_.end()) return;
  TEventArgs none;
  FireViewEvent(nullptr, timer, "OnTimer", none);
}

}  // namespace ferian
