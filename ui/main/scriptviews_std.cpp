/*
 * Builds stock Qt widgets for the standard controls of script forms and ties each to its model
 * with a TViewLink, a child object of the widget. A change of the model runs the link's Sync,
 * which copies the common state and then calls the function given by the control's factory. The
 * widget's signals go back to the model inside Guarded, after a test that the control still exists
 * and, where the widget's own updates could set the signal off, that no Sync is under way.
 * Factories connect and sync in an order that matters, because some parts exist only after the
 * first Sync. MakeStandardView chooses the factory, and PressDialogKey turns Enter and Escape into
 * a button's click.
 */
#include "ui/main/scriptviews_std.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTimer>
#include <exception>
#include <functional>
#include <string>

#include "script/bindings/stdctrls.h"
#include "script/engine/controls.h"
#include "ui/main/qtui.h"
#include "ui/main/scriptforms.h"

namespace ferian {

namespace {

namespace b = script::bindings;
using script::TControl;
using script::TEventArgs;
using script::TWinControl;
using script::Variant;

// Runs what a person's action sets off; a handler that fails shows its
// error and the window goes on.
void Guarded(QWidget* view, const std::function<void()>& action) {
  // Exceptions must not travel out through Qt's event loop, so they end here. Just those derived
  // from std::exception are caught.
  try {
    action();
  } catch (const std::exception& e) {
    QWidget* window = view->window();
    ShowPlainMessageBox(window, QMessageBox::Warning, window->windowTitle(), QtText(e.what()));
  }
}

QFont ModelFont(const script::TFont& font) {
  QFont qt(QtText(font.Name));
  // setPointSize needs a positive number, so a font without a usable size gets 8 points.
  qt.setPointSize(font.Size > 0 ? font.Size : 8);
  qt.setBold(font.Style & 1);
  qt.setItalic(font.Style & 2);
  qt.setUnderline(font.Style & 4);
  qt.setStrikeOut(font.Style & 8);
  return qt;
}

// The font of a control: its own, or its nearest windowed parent's.
const script::TFont* FontOf(const TControl& control) {
  // A label with a font of its own is answered first. Otherwise the walk starts at the control
  // itself, so a windowed control finds its own font before its parent's. Null, when no windowed
  // control is on the way up, makes Sync leave font and colours alone.
  if (const auto* label = dynamic_cast<const b::TCustomLabel*>(&control); label && !label->ParentFont)
    return &label->Font();
  for (const TControl* up = &control; up; up = up->Parent())
    if (const auto* win = dynamic_cast<const TWinControl*>(up)) return &win->Font();
  return nullptr;
}

// The caption as shown: "&&" is one ampersand, a lone '&' marks the
// accelerator (kept for Qt, which underlines it).
QString Shown(const std::string& caption, bool accel) {
  // Without an accelerator each ampersand is doubled, since Qt would otherwise eat it: "R&D"
  // becomes "R&&D" and is shown as R&D.
  QString text = QtText(caption);
  if (!accel) text.replace("&", "&&");
  return text;
}

Qt::Alignment Horizontal(b::stdc::TAlignment a) {
  switch (a) {
    case b::stdc::taRightJustify: return Qt::AlignRight;
    case b::stdc::taCenter: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
  }
}

// The link between a control's model and its view: the view follows the
// model, and focus and keys of the view go back as the control's events.
class TViewLink : public QObject {
 public:
  // The view owns the link, so both die together. The constructor does not sync; the factory calls
  // Sync once its function and signals are in place.
  TViewLink(TControl& control, QWidget* view, std::function<void()> sync)
      : QObject(view), control_(&control), view_(view), sync_(std::move(sync)) {
    view->setObjectName(QtText(control.Name()));
    control.OnChanged = [this](TControl&) { Sync(); };
    control.OnFreed = [this](TControl&) {
      // Cleared first, so that neither a signal still to come nor the link's destructor touches
      // the freed control. deleteLater lets a handler that freed its own control return into a
      // view that still exists.
      control_ = nullptr;
      view_->hide();
      view_->deleteLater();
    };
    view->installEventFilter(this);
  }
  // The view went first: the model's callbacks capture this link and have to be cleared.
  ~TViewLink() override {
    if (!control_) return;
    control_->OnChanged = nullptr;
    control_->OnFreed = nullptr;
  }
  TControl* Control() const { return control_; }
  // Set while the view takes the model's state: the view's own signals
  // then report nothing back.
  bool Syncing() const { return syncing_; }
  // Also watches a part of the view that takes the focus (a combo box's line).
  void Watch(QWidget* part) { part->installEventFilter(this); }

  void Sync() {
    // A nested call is refused, so a change that the model reports while it is being shown does
    // not start a second round; code in sync_ that changes the model must update the view itself,
    // as LabelView does with its size.
    if (!control_ || syncing_) return;
    syncing_ = true;
    // Resets the flag on leaving the scope, also when sync_ throws; a flag left set would stop
    // this view from following its model.
    struct TDone {
      bool& Flag;
      ~TDone() { Flag = false; }
    } done{syncing_};
    TControl& c = *control_;
    view_->setGeometry(c.Left(), c.Top(), c.Width(), c.Height());
    view_->setVisible(c.Visible());
    view_->setEnabled(c.Enabled());
    view_->setToolTip(c.ShowHint ? PlainToolTip(QtText(c.Hint)) : QString());
    if (const script::TFont* font = FontOf(c)) {
      view_->setFont(ModelFont(*font));
      QPalette palette = view_->palette();
      const QColor text = ModelColor(font->Color, QApplication::palette());
      // Three roles get the same colour because widgets differ in the one they draw with: labels
      // use WindowText, edits and lists Text, buttons ButtonText.
      palette.setColor(QPalette::WindowText, text);
      palette.setColor(QPalette::Text, text);
      palette.setColor(QPalette::ButtonText, text);
      if (auto* win = dynamic_cast<TWinControl*>(&c)) {
        palette.setColor(QPalette::Base, ModelColor(win->Color, QApplication::palette()));
        palette.setColor(QPalette::Window, ModelColor(win->Color, QApplication::palette()));
      }
      view_->setPalette(palette);
    }
    if (auto* win = dynamic_cast<TWinControl*>(&c)) {
      // Views built with NoFocus, such as labels and group boxes, stay out of the focus order. The
      // others can still be clicked into without TabStop.
      if (view_->focusPolicy() != Qt::NoFocus) view_->setFocusPolicy(win->TabStop ? Qt::StrongFocus : Qt::ClickFocus);
      // Runs after the visibility is set, since a hidden widget cannot take the focus. The FocusIn
      // that follows finds the model focused already and just fires OnEnter.
      if (win->Focused() && !view_->hasFocus() && view_->isVisible()) view_->setFocus(Qt::OtherFocusReason);
    }
    // Last, because a factory's function may measure with the font set above.
    if (sync_) sync_();
  }

 protected:
  // Sees the events of the view and of watched parts before they do. False lets the event go on to
  // its widget; KeyPress alone may swallow one.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!control_) return false;
    switch (event->type()) {
      case QEvent::FocusIn: {
        auto* win = dynamic_cast<TWinControl*>(control_);
        // entered_ pairs the two events: one OnEnter for a visit and one OnExit at its end,
        // although a combo box and its line both send focus events here.
        if (!win || entered_) break;
        entered_ = true;
        Guarded(view_, [&] {
          if (!win->Focused() && win->CanFocus()) win->SetFocus();
          Fire("OnEnter");
        });
        break;
      }
      case QEvent::FocusOut: {
        // Focus moving inside the view (a combo box to its line) stays.
        if (!entered_ || view_->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == view_) break;
        entered_ = false;
        Guarded(view_, [&] { Fire("OnExit"); });
        break;
      }
      case QEvent::KeyPress: return KeyPress(watched, static_cast<QKeyEvent*>(event));
      case QEvent::MouseButtonDblClick:
        Guarded(view_, [&] { Fire("OnDblClick"); });
        break;
      default: break;
    }
    return false;
  }

 private:
  void Fire(const char* event) {
    TEventArgs none;
    // Tested at the call, because SetFocus, run just before OnEnter, may have set off code that
    // freed the control.
    if (control_) control_->FireEvent(event, none);
  }
  // A typed character goes to OnKeyPress first: a handler that clears it
  // swallows it, one that changes it has the new character typed instead.
  bool KeyPress(QObject* watched, QKeyEvent* event) {
    // The replacement key sent below passes through this same filter; without the flag it would
    // fire OnKeyPress a second time.
    if (replaying_) return false;
    const std::string typed = FromQtText(event->text().left(1));
    // Keys without text, such as the arrows, and control characters such as Enter (13) or
    // Backspace (8) go to the widget without OnKeyPress. The cast to unsigned keeps characters
    // from 0x80 up from counting as less than a space.
    if (typed.empty() || static_cast<unsigned char>(typed[0]) < ' ' || typed[0] == 0x7F) return false;
    TEventArgs args;
    args.Values.push_back(Variant::Str(typed));
    // Stays true when the handler throws, since Guarded takes the exception; the key is then
    // swallowed.
    bool failed = true;
    QPointer<QObject> alive(watched);
    Guarded(view_, [&] {
      control_->FireEvent("OnKeyPress", args);
      failed = false;
    });
    // The handler may have destroyed the widget, and this link with it, so the way out here reads
    // no member.
    if (failed || !alive) return true;
    const std::string key = args.Values.empty() ? typed : args.Values[0].AsString();
    // If "a" was typed and the handler left it, the original event goes on. If it put "A", the
    // original is swallowed and a new key press carrying "A" is sent; an empty string or a zero
    // character sends nothing.
    if (key == typed) return false;
    if (key.empty() || key[0] == '\0') return true;
    // Key code 0 with a text is enough, since the edit widgets insert the event's text.
    QKeyEvent replaced(QEvent::KeyPress, 0, event->modifiers(), QtText(key.substr(0, 1)));
    replaying_ = true;
    QApplication::sendEvent(watched, &replaced);
    replaying_ = false;
    return true;
  }

  TControl* control_;
  QWidget* view_;
  std::function<void()> sync_;
  bool syncing_ = false;
  bool entered_ = false;
  bool replaying_ = false;
};

// Looks through the direct children for the link. TViewLink has no Q_OBJECT, so dynamic_cast does
// the work that qobject_cast could not.
TViewLink* LinkOf(const QWidget* view) {
  if (!view) return nullptr;
  for (QObject* child : view->children())
    if (auto* link = dynamic_cast<TViewLink*>(child)) return link;
  return nullptr;
}

// ---- the views ---------------------------------------------------------------------------------

QWidget* GroupBoxView(b::TGroupBox& model, QWidget* parent) {
  auto* view = new QGroupBox(parent);
  view->setFocusPolicy(Qt::NoFocus);
  // These functions hold the model by reference. That holds good because they are run by Sync
  // alone, which returns early once the control is freed.
  auto* link = new TViewLink(model, view, [view, &model] { view->setTitle(Shown(model.Caption(), true)); });
  link->Sync();
  return view;
}

QWidget* LabelView(b::TCustomLabel& model, QWidget* parent) {
  auto* view = PlainLabel(parent);
  view->setFocusPolicy(Qt::NoFocus);
  view->setAutoFillBackground(false);
  new TViewLink(model, view, [view, &model] {
    view->setText(Shown(model.Caption(), model.ShowAccelChar()));
    view->setTextFormat(Qt::PlainText);
    view->setWordWrap(model.WordWrap());
    view->setAlignment(Horizontal(model.Alignment()) | Qt::AlignTop);
    // The accelerator focuses the label's control.
    QWidget* buddy = nullptr;
    // Looks through the whole window, as the control to be focused need not share the label's
    // parent.
    if (model.FocusControl())
      for (QWidget* w : view->window()->findChildren<QWidget*>())
        if (StandardViewControl(w) == model.FocusControl()) buddy = w;
    view->setBuddy(buddy);
    // The control's view may come after the label's: once more when the
    // window is built.
    if (model.FocusControl() && !buddy && !view->property("buddyLooked").toBool()) {
      // Marks that the second look has been ordered. Without it, a control that has no standard
      // view would set a new timer at each Sync.
      view->setProperty("buddyLooked", true);
      QTimer::singleShot(0, view, [view] {
        if (TViewLink* link = LinkOf(view)) link->Sync();
      });
    }
    // The size of the text, as the label's own AutoSize takes it.
    if (model.AutoSize() && !model.WordWrap()) {
      // Measured on the shown text with the mnemonic flag, so a lone '&' adds no width. The view's
      // font is already the model's at this point.
      const QSize size = QFontMetrics(view->font()).size(Qt::TextShowMnemonic, view->text());
      model.FitSize(size.width(), size.height());
      // If FitSize reports a change, that call to Sync is refused because this one is still
      // running, so the view takes the new size here.
      view->resize(model.Width(), model.Height());
    }
  });
  LinkOf(view)->Sync();
  return view;
}

// A label's click: OnClick as a control's click.
class TClickFilter : public QObject {
 public:
  // QLabel has no signal for a click, so the release of the mouse is watched instead. The filter
  // is a child of the label and goes with it.
  explicit TClickFilter(QWidget* view) : QObject(view), view_(view) { view->installEventFilter(this); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Looked up at each release, together with its control, so a label whose control was freed but
    // which still waits for deletion fires nothing.
    TViewLink* link = LinkOf(view_);
    if (mouse->button() != Qt::LeftButton || !view_->rect().contains(mouse->position().toPoint()) || !link ||
        !link->Control())
      return false;
    Guarded(view_, [&] {
      TEventArgs none;
      link->Control()->FireEvent("OnClick", none);
    });
    // The label still gets the event itself.
    return false;
  }

 private:
  QWidget* view_;
};

}  // namespace

TControl* StandardViewControl(const QWidget* view) {
  // Null once the control is freed, so a view that waits for its deletion no longer counts as that
  // control's view.
  const TViewLink* link = LinkOf(view);
  return link ? link->Control() : nullptr;
}

namespace {

QWidget* EditView(b::TCustomEdit& model, QWidget* parent) {
  auto* view = new QLineEdit(parent);
  auto* link = new TViewLink(model, view, [view, &model] {
    // Set only when it differs, because setText moves the cursor and drops the undo history; most
    // calls come from the person's own typing.
    if (view->text() != QtText(model.Text())) view->setText(QtText(model.Text()));
    // 0 or less means no limit in the model; 32767 is QLineEdit's own default.
    view->setMaxLength(model.MaxLength() > 0 ? model.MaxLength() : 32767);
    view->setReadOnly(model.ReadOnly());
    view->setFrame(model.BorderStyle() == b::stdc::bsSingle);
    if (model.PasswordChar() != '\0') {
      view->setEchoMode(QLineEdit::Password);
      const QString mask = QtText(std::string(1, model.PasswordChar()));
      // The style sheet wants the character's code as a number: '*' is passed as 42.
      view->setStyleSheet(QString("QLineEdit { lineedit-password-character: %1; }").arg(mask.at(0).unicode()));
    } else {
      view->setEchoMode(QLineEdit::Normal);
      view->setStyleSheet(QString());
    }
    // Comes after the text, since setText clears the selection and moves the cursor.
    if (model.SelLength() > 0) view->setSelection(model.SelStart(), model.SelLength());
    else view->setCursorPosition(model.SelStart());
  });
  // textEdited comes from a person's edits and not from setText. The cursor goes along with the
  // text, so the model knows both before it reports a change.
  QObject::connect(view, &QLineEdit::textEdited, view, [view, link, &model](const QString& text) {
    if (link->Syncing() || !link->Control()) return;
    Guarded(view, [&] { model.UserEdit(FromQtText(text), view->cursorPosition()); });
  });
  QObject::connect(view, &QLineEdit::selectionChanged, view, [view, link, &model] {
    // The setSelection in the sync function above raises this signal too; without the test,
    // half-applied state would be written back to the model.
    if (link->Syncing() || !link->Control()) return;
    if (view->hasSelectedText()) model.UserSelect(view->selectionStart(), static_cast<int>(view->selectedText().size()));
    else model.UserSelect(view->cursorPosition(), 0);
  });
  QObject::connect(view, &QLineEdit::cursorPositionChanged, view, [view, link, &model](int, int position) {
    // With a selection, the handler above has the start and length to report; a report from here
    // would replace them with a bare position and length 0.
    if (link->Syncing() || !link->Control() || view->hasSelectedText()) return;
    model.UserSelect(position, 0);
  });
  link->Sync();
  return view;
}

class TMemoView : public QPlainTextEdit {
 public:
  TMemoView(b::TCustomMemo& model, QWidget* parent) : QPlainTextEdit(parent), model_(&model) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    // Without WantReturns, Enter is the form's (its default button).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    TViewLink* link = LinkOf(this);
    // model_ is read after the link has shown that the control still lives. An ignored event goes
    // on to the parent widget. Ctrl+Enter is let through, so a line break can still be typed.
    if (enter && link && link->Control() && !model_->WantReturns && !(event->modifiers() & Qt::ControlModifier)) {
      event->ignore();
      return;
    }
    QPlainTextEdit::keyPressEvent(event);
  }

 private:
  b::TCustomMemo* model_;
};

QWidget* MemoView(b::TCustomMemo& model, QWidget* parent) {
  auto* view = new TMemoView(model, parent);
  auto* link = new TViewLink(model, view, [view, &model] {
    // Both sides are compared with Qt's "\n" line ends; otherwise a text of several lines would
    // differ at each Sync, and setPlainText would send the cursor back to the start.
    if (view->toPlainText() != MemoText(model.Text())) view->setPlainText(MemoText(model.Text()));
    view->setReadOnly(model.ReadOnly());
    view->setLineWrapMode(model.WordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    view->setTabChangesFocus(!model.WantTabs);
    const auto bars = model.ScrollBars();
    view->setHorizontalScrollBarPolicy(bars == b::stdc::ssHorizontal || bars == b::stdc::ssBoth ? Qt::ScrollBarAlwaysOn
                                                                                               : Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(bars == b::stdc::ssVertical || bars == b::stdc::ssBoth ? Qt::ScrollBarAlwaysOn
                                                                                           : Qt::ScrollBarAlwaysOff);
  });
  // Unlike a line edit's textEdited, textChanged is also raised by setPlainText, so the Syncing
  // test is what stops an echo to the model.
  QObject::connect(view, &QPlainTextEdit::textChanged, view, [view, link, &model] {
    if (link->Syncing() || !link->Control()) return;
    const std::string lines = MemoLines(view->toPlainText());
    Guarded(view, [&] { model.UserEdit(lines, view->textCursor().position()); });
  });
  link->Sync();
  return view;
}

// A combo box that tells its model when its list opens.
class TComboView : public QComboBox {
 public:
  TComboView(b::TCustomComboBox& model, QWidget* parent) : QComboBox(parent), model_(&model) {}
  // The model hears first, so items it changes in answer are already in the list when it opens.
  void showPopup() override {
    TViewLink* link = LinkOf(this);
    if (link && link->Control()) Guarded(this, [&] { model_->UserDropDown(true); });
    QComboBox::showPopup();
  }
  void hidePopup() override {
    // The list closes before the model is told, the reverse of the order in showPopup.
    QComboBox::hidePopup();
    TViewLink* link = LinkOf(this);
    if (link && link->Control()) model_->SetDroppedDown(false);
  }

 private:
  b::TCustomComboBox* model_;
};

QWidget* ComboView(b::TCustomComboBox& model, QWidget* parent) {
  auto* view = new TComboView(model, parent);
  // The items are the model's: a typed text is no new item.
  view->setInsertPolicy(QComboBox::NoInsert);
  auto sync = [view, &model] {
    const bool editable = model.Style() != b::stdc::csDropDownList;
    // Touched only on a real change, since setEditable creates or destroys the line edit, and the
    // connections made to it below would go too.
    if (view->isEditable() != editable) view->setEditable(editable);
    QStringList items;
    for (int i = 0; i < model.Items().Count(); ++i) items << QtText(model.Items().Get(i));
    QStringList shown;
    for (int i = 0; i < view->count(); ++i) shown << view->itemText(i);
    // Refilled only when the texts differ. clear() also drops the current item and the edited
    // text, which the lines after it restore.
    if (shown != items) {
      view->clear();
      view->addItems(items);
    }
    // Must come before the caption: choosing an item writes its text into the line. An index of -1
    // chooses none, and an editable box then still shows the typed caption.
    view->setCurrentIndex(model.ItemIndex());
    if (editable) {
      if (view->currentText() != QtText(model.Caption())) view->setEditText(QtText(model.Caption()));
      view->lineEdit()->setMaxLength(model.MaxLength() > 0 ? model.MaxLength() : 32767);
    }
  };
  auto* own = new TViewLink(model, view, sync);
  // activated is raised by a person's choice and not by setCurrentIndex, and also when the same
  // item is chosen again.
  QObject::connect(view, &QComboBox::activated, view, [view, own, &model](int index) {
    if (own->Syncing() || !own->Control()) return;
    Guarded(view, [&] { model.UserSelect(index); });
  });
  own->Sync();
  // The line edit exists after the first Sync has made the box editable, so this cannot move above
  // it. It takes the focus and the keys in place of the box, hence the Watch.
  if (view->lineEdit()) {
    own->Watch(view->lineEdit());
    QObject::connect(view->lineEdit(), &QLineEdit::textEdited, view, [view, own, &model](const QString& text) {
      if (own->Syncing() || !own->Control()) return;
      Guarded(view, [&] { model.UserEdit(FromQtText(text)); });
    });
  }
  return view;
}

QWidget* ButtonView(b::TButton& model, QWidget* parent) {
  auto* view = new QPushButton(parent);
  // In a dialog, Qt would otherwise let a focused button take over as default; here the model's
  // Default decides.
  view->setAutoDefault(false);
  auto* link = new TViewLink(model, view, [view, &model] {
    view->setText(Shown(model.Caption(), true));
    view->setDefault(model.Default());
  });
  QObject::connect(view, &QPushButton::clicked, view, [view, link, &model] {
    // No Syncing test is needed, as setting text or default raises no click.
    if (!link->Control()) return;
    Guarded(view, [&] { model.Click(); });
  });
  link->Sync();
  return view;
}

QWidget* CheckBoxView(b::TCustomCheckBox& model, QWidget* parent) {
  auto* view = new QCheckBox(parent);
  auto* link = new TViewLink(model, view, [view, &model] {
    view->setText(Shown(model.Caption(), true));
    // A grayed state has to be shown even when a person may not choose it, so it turns the third
    // state on as well.
    view->setTristate(model.AllowGrayed || model.State() == b::stdc::cbGrayed);
    view->setCheckState(model.State() == b::stdc::cbChecked   ? Qt::Checked
                        : model.State() == b::stdc::cbGrayed ? Qt::PartiallyChecked
                                                             : Qt::Unchecked);
    // Right to left puts the caption on the left of the box.
    view->setLayoutDirection(model.Alignment() == b::stdc::taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
  });
  QObject::connect(view, &QCheckBox::clicked, view, [view, link, &model] {
    if (link->Syncing() || !link->Control()) return;
    // Qt has already moved the tick to its own next state when clicked arrives. The model makes
    // its own step, and the Sync after it shows the model's result, also when a handler changed it
    // or failed.
    Guarded(view, [&] { model.Toggle(); });
    link->Sync();
  });
  link->Sync();
  return view;
}

QWidget* RadioView(b::TRadioButton& model, QWidget* parent) {
  auto* view = new QRadioButton(parent);
  // The model unchecks the others of the parent.
  view->setAutoExclusive(false);
  auto* link = new TViewLink(model, view, [view, &model] {
    view->setText(Shown(model.Caption(), true));
    view->setChecked(model.Checked());
    view->setLayoutDirection(model.Alignment() == b::stdc::taLeftJustify ? Qt::RightToLeft : Qt::LeftToRight);
  });
  QObject::connect(view, &QRadioButton::clicked, view, [view, link, &model] {
    if (link->Syncing() || !link->Control()) return;
    // With autoExclusive off, a click on a checked button unchecks it in Qt. The model stays
    // checked, and the Sync that follows puts the mark back.
    Guarded(view, [&] { model.SetChecked(true); });
    link->Sync();
  });
  link->Sync();
  return view;
}

QWidget* ListBoxView(b::TCustomListBox& model, QWidget* parent) {
  auto* view = new QListWidget(parent);
  auto* link = new TViewLink(model, view, [view, &model] {
    QStringList items;
    for (int i = 0; i < model.Items().Count(); ++i) items << QtText(model.Items().Get(i));
    // Compared row by row, so an unchanged list keeps its rows; clear() would lose the selection
    // and the scroll position.
    bool same = view->count() == items.size();
    for (int i = 0; same && i < view->count(); ++i) same = view->item(i)->text() == items[i];
    if (!same) {
      view->clear();
      view->addItems(items);
    }
    view->setSelectionMode(!model.MultiSelect()     ? QAbstractItemView::SingleSelection
                           : model.ExtendedSelect ? QAbstractItemView::ExtendedSelection
                                                  : QAbstractItemView::MultiSelection);
    // After the items are in place, or the row would not exist yet. The signal this raises is held
    // back by Syncing.
    view->setCurrentRow(model.ItemIndex());
    if (model.TopIndex() > 0 && model.TopIndex() < view->count())
      view->scrollToItem(view->item(model.TopIndex()), QAbstractItemView::PositionAtTop);
  });
  QObject::connect(view, &QListWidget::currentRowChanged, view, [view, link, &model](int row) {
    if (link->Syncing() || !link->Control()) return;
    Guarded(view, [&] { model.UserSelect(row); });
  });
  link->Sync();
  return view;
}

QWidget* ScrollBarView(b::TScrollBar& model, QWidget* parent) {
  auto* view = new QScrollBar(parent);
  view->setFocusPolicy(Qt::StrongFocus);
  // Shared by the two handlers below, which run one after the other for a single scroll; it lives
  // on the heap because they outlast this function, and goes when the view is destroyed.
  auto* code = new b::stdc::TScrollCode(b::stdc::scPosition);
  auto* link = new TViewLink(model, view, [view, &model] {
    view->setOrientation(model.Kind() == b::stdc::sbVertical ? Qt::Vertical : Qt::Horizontal);
    // The range must be set before the value, which Qt clamps to it: with the default maximum of
    // 99, a position of 150 would end up as 99.
    view->setRange(model.Min(), model.Max());
    view->setSingleStep(model.SmallChange());
    view->setPageStep(model.LargeChange());
    view->setValue(model.Position());
  });
  QObject::connect(view, &QObject::destroyed, [code] { delete code; });
  // Qt raises actionTriggered before the value changes, so the kind of scroll is noted here and
  // read by the valueChanged handler below.
  QObject::connect(view, &QScrollBar::actionTriggered, view, [code](int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd: *code = b::stdc::scLineDown; break;
      case QAbstractSlider::SliderSingleStepSub: *code = b::stdc::scLineUp; break;
      case QAbstractSlider::SliderPageStepAdd: *code = b::stdc::scPageDown; break;
      case QAbstractSlider::SliderPageStepSub: *code = b::stdc::scPageUp; break;
      case QAbstractSlider::SliderToMinimum: *code = b::stdc::scTop; break;
      case QAbstractSlider::SliderToMaximum: *code = b::stdc::scBottom; break;
      case QAbstractSlider::SliderMove: *code = b::stdc::scTrack; break;
      default: *code = b::stdc::scPosition; break;
    }
  });
  QObject::connect(view, &QScrollBar::valueChanged, view, [view, link, code, &model](int value) {
    if (link->Syncing() || !link->Control()) return;
    // Afterwards the code goes back to scPosition, which is what a change without an action
    // reports. The Sync then moves the bar to the model's position, in case a handler chose
    // another.
    Guarded(view, [&] { model.UserScroll(*code, value); });
    *code = b::stdc::scPosition;
    link->Sync();
  });
  link->Sync();
  return view;
}

}  // namespace

QString MemoText(const std::string& text) {
  // Pairs alone are replaced; a single "\r" stays as it is.
  return QtText(text).replace("\r\n", "\n");
}

// The way back from MemoText: "a\nb" becomes "a\r\nb". The input must have bare "\n" ends, as
// toPlainText gives them, because an existing "\r\n" would become "\r\r\n".
std::string MemoLines(const QString& text) {
  std::string lines;
  for (char c : FromQtText(text)) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  return lines;
}

QWidget* MakeStandardView(TControl& control, QWidget* parent) {
  QWidget* view = nullptr;
  // The first match wins, so a class has to be tried before one it derives from; keep the memo
  // ahead of the edit. A control of another kind gives null.
  if (auto* group = dynamic_cast<b::TGroupBox*>(&control)) view = GroupBoxView(*group, parent);
  else if (auto* label = dynamic_cast<b::TCustomLabel*>(&control)) {
    view = LabelView(*label, parent);
    // Installed after the link, which it looks up among the label's children; the label owns it.
    new TClickFilter(view);
  } else if (auto* memo = dynamic_cast<b::TCustomMemo*>(&control)) view = MemoView(*memo, parent);
  else if (auto* edit = dynamic_cast<b::TCustomEdit*>(&control)) view = EditView(*edit, parent);
  else if (auto* combo = dynamic_cast<b::TCustomComboBox*>(&control)) view = ComboView(*combo, parent);
  else if (auto* button = dynamic_cast<b::TButton*>(&control)) view = ButtonView(*button, parent);
  else if (auto* check = dynamic_cast<b::TCustomCheckBox*>(&control)) view = CheckBoxView(*check, parent);
  else if (auto* radio = dynamic_cast<b::TRadioButton*>(&control)) view = RadioView(*radio, parent);
  else if (auto* list = dynamic_cast<b::TCustomListBox*>(&control)) view = ListBoxView(*list, parent);
  else if (auto* scroll = dynamic_cast<b::TScrollBar*>(&control)) view = ScrollBarView(*scroll, parent);
  return view;
}

bool PressDialogKey(script::TScriptForm& form, int key) {
  const bool escape = key == Qt::Key_Escape;
  if (!escape && key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  // Escape and Enter ask for different buttons; the flag tells which. With no such button the
  // result is false, and the key is left to the caller.
  b::TButton* button = b::DialogKeyButton(form, escape);
  if (!button) return false;
  // Not wrapped in Guarded, so an exception from the click reaches the caller.
  button->Click();
  return true;
}

}  // namespace ferian
