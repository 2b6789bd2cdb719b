/*
 * Shows a script's forms as Qt windows and runs the common dialogs it asks for. On a form's first
 * showing a window is made for it, with a tree of views that mirrors its controls. Changes in the
 * model reach the widgets through the OnChanged callbacks and Sync, while clicks, focus and keys
 * go back as script events through FireViewEvent. Model and widget can each go first, so both
 * sides are unhooked by Detach before either is deleted. TQtScriptForms holds the windows by form
 * and puts off a form's release to the event loop, since a handler of that form may still be
 * running.
 */
#include "ui/main/scriptforms.h"
#include "ui/main/scriptviews_db.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPalette>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <exception>
#include <string>

#include "core/text/text.h"
#include "script/bindings/dialogs.h"
#include "script/engine/engine.h"
#include "script/engine/formfile.h"
#include "ui/main/qtui.h"
#include "ui/main/scriptviews_std.h"
#include "ui/main/scriptviews_ext.h"

namespace ferian {

// A script handler that fails ends here as a warning box: its exception must not travel on through
// Qt's event dispatch, which cannot carry one. Without a view the active window owns the box and
// lends it its title.
void FireViewEvent(QWidget* view, script::TComponent& component, const char* event, script::TEventArgs& args) {
  try {
    component.FireEvent(event, args);
  } catch (const std::exception& e) {
    QWidget* window = view ? view->window() : QApplication::activeWindow();
    ShowPlainMessageBox(window, QMessageBox::Warning, window ? window->windowTitle() : QString(), QtText(e.what()));
  }
}

namespace {
// Colours of the platform are blue, green, red from the high byte down.
QColor FromBgr(std::int32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
}  // namespace

// A colour of the model: a platform colour, or a system colour (high bit
// set, the low byte its number) taken from the palette.
QColor ModelColor(std::int32_t colour, const QPalette& palette) {
  // A set high bit makes the number negative, so the sign tells the two kinds apart: 0x0000FF
  // gives pure red, while 0x80000005 has the low byte 5 and gives the palette's Base.
  if (colour >= 0) return FromBgr(colour);
  switch (colour & 0xFF) {
    case 5: return palette.color(QPalette::Base);         // clWindow
    case 8: return palette.color(QPalette::Text);         // clWindowText
    case 15: return palette.color(QPalette::Button);      // clBtnFace
    case 24: return palette.color(QPalette::ToolTipBase);  // clInfoBk
    // A system colour without a case of its own is drawn as window background.
    default: return palette.color(QPalette::Window);
  }
}

namespace {

using script::TControl;
using script::TEventArgs;
using script::TScriptForm;
using script::TWinControl;
using script::Variant;

// A property of the form through its binding, when the form's class has one.
std::string FormText(TScriptForm& form, const char* property, const std::string& fallback) {
  // The binding throws for a property it cannot give; the caller's fallback then stands in, so a
  // window can be built for a form of any class.
  try {
    return script::GetObjectProperty(form.Engine(), script::RefOf(form), property).AsString();
  } catch (const std::exception&) {
    return fallback;
  }
}

// Zero and negative values count as not set, as does a property that cannot be read: a Width of 0
// gives the window the fallback of 400.
int FormNumber(TScriptForm& form, const char* property, int fallback) {
  try {
    const int value = script::GetObjectProperty(form.Engine(), script::RefOf(form), property).AsInteger();
    return value > 0 ? value : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

// The reverse of FromBgr: red 255, green 128, blue 0 become 255 + 128 * 256 = 33023, or 0x0080FF.
// Alpha is dropped.
std::int32_t ToBgr(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }


// Fills the widget with the windowed control's colour.
void PaintColour(QWidget& widget, const TWinControl& control) {
  // Starting from the widget's own palette leaves its other roles alone. System colours are looked
  // up in the application's palette, because the widget's Window role already holds the colour of
  // an earlier call.
  QPalette palette = widget.palette();
  palette.setColor(QPalette::Window, ModelColor(control.Color, QApplication::palette()));
  widget.setPalette(palette);
  // A child widget does not paint its Window colour by itself; without this the colour set above
  // would not show.
  widget.setAutoFillBackground(true);
}

// Short form for the views below; a failing handler is reported over the window the view stands
// in.
void Fire(QWidget* view, TControl& control, const char* event, TEventArgs& args) {
  FireViewEvent(view, control, event, args);
}

// The view of a control: a frame at the control's place with its caption.
// It follows the model and gives clicks, focus and keys back as events.
class TControlView : public QFrame {
 public:
  // Ties one view to one control. The callbacks capture this view, so they have to be taken back
  // before it dies, which Detach does.
  TControlView(TControl& control, QWidget* parent) : QFrame(parent), control_(&control) {
    auto* win = dynamic_cast<TWinControl*>(&control);
    setObjectName(QtText(control.Name()));
    setFrameShape(win ? QFrame::StyledPanel : QFrame::NoFrame);
    // Without TabStop the view takes no focus, neither by Tab nor by a click, and so gets no key
    // events of its own.
    setFocusPolicy(win && win->TabStop ? Qt::StrongFocus : Qt::NoFocus);
    control.OnChanged = [this](TControl&) { Sync(); };
    // The control is going while its view still stands. The pointer is cleared before hide(),
    // since hiding a focused widget sends a focus-out that would otherwise fire OnExit on the
    // dying control. Deletion waits for the event loop, as the control may be freed from a handler
    // called by this very view.
    control.OnFreed = [this](TControl&) {
      ReleaseDataView(this);
      control_ = nullptr;
      hide();
      deleteLater();
    };
    Sync();
  }
  // A control that outlives its view must not call back into it.
  ~TControlView() override { Detach(); }
  // May be called repeatedly, and after the control was freed: the second call finds no control
  // and does nothing.
  void Detach() {
    if (!control_) return;
    ReleaseDataView(this);
    control_->OnChanged = nullptr;
    control_->OnFreed = nullptr;
    control_ = nullptr;
  }
  TControl* Control() const { return control_; }
  // Cleared by MakeView when a data view draws the control's text, which would otherwise appear
  // twice.
  bool PaintsCaption = true;
  // Copies the model's state to the widget, once from the constructor and then on each change of
  // the control.
  void Sync() {
    if (!control_) return;
    setGeometry(control_->Left(), control_->Top(), control_->Width(), control_->Height());
    setVisible(control_->Visible());
    setEnabled(control_->Enabled());
    setToolTip(control_->ShowHint ? PlainToolTip(QtText(control_->Hint)) : QString());
    auto* win = dynamic_cast<TWinControl*>(control_);
    if (win) PaintColour(*this, *win);
    // The widget is focused only when it lacks the focus, and focusInEvent tells the model only
    // when the model lacks it; these two checks keep the sides from answering each other without
    // end.
    if (win && win->Focused() && !hasFocus()) setFocus(Qt::OtherFocusReason);
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QFrame::paintEvent(event);
    if (!control_ || !PaintsCaption) return;
    QPainter painter(this);
    painter.drawText(rect(), Qt::AlignCenter, QtText(control_->Caption()));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    // A click counts on release of the left button inside the view, so dragging off before letting
    // go cancels it.
    if (!control_ || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    TEventArgs none;
    Fire(this, *control_, "OnClick", none);
  }
  void focusInEvent(QFocusEvent* event) override {
    QFrame::focusInEvent(event);
    // The cast of a null pointer gives null, so this also covers a view whose control is gone.
    auto* win = dynamic_cast<TWinControl*>(control_);
    if (!win) return;
    // The model learns of the focus before OnEnter runs, so the handler already finds the control
    // focused.
    if (!win->Focused() && win->CanFocus()) win->SetFocus();
    TEventArgs none;
    Fire(this, *win, "OnEnter", none);
  }
  // Qt sends this also when the whole window stops being the active one, so OnExit comes then too.
  void focusOutEvent(QFocusEvent* event) override {
    QFrame::focusOutEvent(event);
    if (!control_) return;
    TEventArgs none;
    Fire(this, *control_, "OnExit", none);
  }
  void keyPressEvent(QKeyEvent* event) override {
    const std::string typed = FromQtText(event->text().left(1));
    // Keys without a character, and Enter, Escape or Backspace, go to the base class, which lets
    // them rise to the form window and its default and cancel buttons. The unsigned cast matters
    // for Russian letters: "А" is 0xC0 in Windows-1251, 192 unsigned but -64 as a signed char,
    // which would pass for a control character.
    if (!control_ || typed.empty() || static_cast<unsigned char>(typed[0]) < ' ') {
      QFrame::keyPressEvent(event);
      return;
    }
    TEventArgs args;
    args.Values.push_back(Variant::Str(typed));
    Fire(this, *control_, "OnKeyPress", args);
  }

 private:
  // Not owned; null once the control was freed or the view detached, so it is checked before use.
  TControl* control_;
};

// The window of one form. It builds the views, follows the form's caption, colour and visibility,
// and asks the modal loop to end when a result is set.
class TScriptFormWindow : public QWidget {
 public:
  explicit TScriptFormWindow(TScriptForm& form) : form_(&form) {
    // The window belongs to TQtScriptForms, which keeps it for the next showing; deleting it on
    // close would leave a dead pointer in its map.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setObjectName(QtText(form.Name()));
    setWindowTitle(QtText(FormText(form, "Caption", form.Name())));
    resize(FormNumber(form, "Width", 400), FormNumber(form, "Height", 300));
    // With both at zero or below, the window system chooses the place.
    if (form.Left() > 0 || form.Top() > 0) move(form.Left(), form.Top());
    Build(form, this);
    PaintColour(*this, form);
    // Hooked last, after the views stand. The form's end is not told by a callback here but
    // through TQtScriptForms::FormFreed.
    form.OnChanged = [this](TControl&) { Sync(); };
  }
  // Runs while the child views still exist: QWidget deletes them in its own destructor afterwards,
  // so Detach can still find them.
  ~TScriptFormWindow() override { Detach(); }
  // The form went first: the window only goes.
  void Detach() {
    // The class has no meta-object of its own: the views are sorted by their type.
    for (QWidget* child : findChildren<QWidget*>())
      if (auto* view = dynamic_cast<TControlView*>(child)) view->Detach();
    if (form_) form_->OnChanged = nullptr;
    form_ = nullptr;
  }
  // Enter and Escape press the form's default and cancel buttons.
  void keyPressEvent(QKeyEvent* event) override {
    // The keypad's Enter carries KeypadModifier and is let through; with Ctrl, Shift or Alt held
    // the key is no button press.
    if (form_ && !(event->modifiers() & ~Qt::KeypadModifier) && PressButtonKey(event->key())) return;
    QWidget::keyPressEvent(event);
  }
  // The loop of the form's modal run, which a modal result ends.
  void SetLoop(QEventLoop* loop) { loop_ = loop; }
  void Sync() {
    if (!form_) return;
    setWindowTitle(QtText(FormText(*form_, "Caption", form_->Name())));
    PaintColour(*this, *form_);
    // Only hiding follows the model here; showing is left to ShowForm.
    if (!form_->Visible() && isVisible()) hide();
    // Leaving the loop does not yet end the modal run: RunModal then asks the form's EndModal.
    if (loop_ && form_->ModalResult() != 0) loop_->quit();
  }

 protected:
  void closeEvent(QCloseEvent* event) override {
    // Detached from its form, the window has no script to ask and just closes.
    if (!form_) {
      event->accept();
      return;
    }
    // Closing runs the script's handlers, which may free the form and this window with it; after
    // the call, members may be touched only while this pointer still holds.
    QPointer<TScriptFormWindow> self(this);
    try {
      TScriptForm* form = form_;
      const bool freed = script::CloseScriptForm(*form);
      if (!self) return;
      // Still there: the form stays unless its close action hid it.
      if (freed || !form_ || !form_->Visible()) event->accept();
      else event->ignore();
    } catch (const std::exception& e) {
      // A handler that failed: the form stays as it was.
      ShowPlainMessageBox(this, QMessageBox::Warning, windowTitle(), QtText(e.what()));
      if (self) event->ignore();
    }
  }

 private:
  // True means the key is used up. A button whose handler failed counts as pressed too, so the key
  // is not handed on after the warning.
  bool PressButtonKey(int key) {
    bool pressed = false;
    QPointer<TScriptFormWindow> self(this);
    try {
      pressed = PressDialogKey(*form_, key);
    } catch (const std::exception& e) {
      if (self) ShowPlainMessageBox(this, QMessageBox::Warning, windowTitle(), QtText(e.what()));
      return true;
    }
    return pressed;
  }

  // The view of a control: the standard controls' own, else a frame.
  static QWidget* MakeView(TControl& control, QWidget* parent) {
    // Null from a maker passes the control on to the next one; the plain frame is the last resort
    // and takes whatever is left.
    if (QWidget* view = MakeStandardView(control, parent)) return view;
    if (QWidget* view = MakeExtraControlView(control, parent)) return view;
    auto* frame = new TControlView(control, parent);
    // A data view shows the control's text itself (a memo's text is its caption).
    if (AddDataView(control, frame)) frame->PaintsCaption = false;
    return frame;
  }

  // A view per control, inside the view of its parent; Tab goes through
  // each parent's windowed controls in their tab order.
  static void Build(TWinControl& model, QWidget* view) {
    // Holds the views of this one level, to find them again for the tab order below.
    std::map<const TControl*, QWidget*> views;
    for (int i = 0; i < model.ControlCount(); ++i) {
      TControl& control = model.Controls(i);
      QWidget* child = MakeView(control, view);
      views[&control] = child;
      // A windowed control holds controls of its own, whose places are relative to it, so its view
      // becomes their parent widget.
      if (auto* win = dynamic_cast<TWinControl*>(&control)) Build(*win, child);
    }
    QWidget* previous = nullptr;
    for (TWinControl* win : model.TabList()) {
      // A control without a view yields null here and is skipped, leaving its neighbours linked:
      // of A, B, C with no view for B, A is followed by C.
      QWidget* child = views[win];
      if (previous && child) QWidget::setTabOrder(previous, child);
      if (child) previous = child;
    }
  }

  // Not owned; null after Detach.
  TScriptForm* form_;
  // Points to a loop on RunModal's stack and is set only while that runs.
  QEventLoop* loop_ = nullptr;
};

// "Text files|*.txt;*.doc|All|*.*" as Qt's name filters.
QStringList NameFilters(const std::string& filter) {
  // Names and masks alternate, so the parts are taken in pairs: the example gives "Text files
  // (*.txt *.doc)" and "All (*.*)". A last name without a mask is dropped, and an empty filter
  // gives an empty list.
  const QStringList parts = QtText(filter).split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    filters << parts[i] + " (" + QString(parts[i + 1]).replace(';', ' ') + ")";
  return filters;
}


// Serves both opening and saving. The script's object is written to only after the user accepts,
// so a cancelled dialog leaves it as it was.
bool RunOpenDialog(script::bindings::TOpenDialog& d) {
  QFileDialog dialog(QApplication::activeWindow(), QtText(d.Title), QtText(d.InitialDir));
  dialog.setAcceptMode(d.Saving() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(d.Saving() ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  const QStringList filters = NameFilters(d.Filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    // FilterIndex counts from 1; a value outside the list leaves Qt's own choice.
    if (d.FilterIndex >= 1 && d.FilterIndex <= filters.size()) dialog.selectNameFilter(filters[d.FilterIndex - 1]);
  }
  if (!d.DefaultExt.empty()) dialog.setDefaultSuffix(QtText(d.DefaultExt));
  if (!d.FileName.empty()) dialog.selectFile(QtText(d.FileName));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  d.Files().Clear();
  for (const QString& file : dialog.selectedFiles()) d.Files().Add(FromQtText(file));
  d.FileName = d.Files().Get(0);
  // Back to counting from 1: the second filter has index 1 and gives 2. A filter not in the list
  // gives -1 and so 0.
  d.FilterIndex = static_cast<std::int32_t>(filters.indexOf(dialog.selectedNameFilter())) + 1;
  return true;
}

bool RunFontDialog(script::bindings::TFontDialog& d) {
  script::TFont& font = d.Font();
  QFont initial(QtText(font.Name), font.Size);
  // Style is a set of bits: 1 bold, 2 italic, 4 underline, 8 strikeout; bold and underlined is 5.
  // The same bits are put together again after the choice.
  initial.setBold(font.Style & 1);
  initial.setItalic(font.Style & 2);
  initial.setUnderline(font.Style & 4);
  initial.setStrikeOut(font.Style & 8);
  bool ok = false;
  const QFont chosen = QFontDialog::getFont(&ok, initial, QApplication::activeWindow());
  if (!ok) return false;
  font.Name = FromQtText(chosen.family());
  font.Size = chosen.pointSize();
  font.Style = static_cast<std::uint8_t>((chosen.bold() ? 1 : 0) | (chosen.italic() ? 2 : 0) |
                                         (chosen.underline() ? 4 : 0) | (chosen.strikeOut() ? 8 : 0));
  return true;
}

bool RunPrintDialog(script::bindings::TPrintDialog& d) {
  QPrinter printer;
  QPrintDialog dialog(&printer, QApplication::activeWindow());
  // Limits, range and copies are passed on only when positive; otherwise the Qt defaults stand.
  if (d.MaxPage > 0) dialog.setMinMax(d.MinPage, d.MaxPage);
  if (d.FromPage > 0) dialog.setFromTo(d.FromPage, d.ToPage);
  if (d.Copies > 0) printer.setCopyCount(d.Copies);
  printer.setCollateCopies(d.Collate);
  if (dialog.exec() != QDialog::Accepted) return false;
  d.Copies = printer.copyCount();
  d.Collate = printer.collateCopies();
  d.FromPage = printer.fromPage();
  d.ToPage = printer.toPage();
  d.PrintToFile = !printer.outputFileName().isEmpty();
  // Whatever is neither a selection nor a page range counts as all pages.
  d.PrintRange = printer.printRange() == QPrinter::Selection  ? script::bindings::prSelection
                 : printer.printRange() == QPrinter::PageRange ? script::bindings::prPageNums
                                                                : script::bindings::prAllPages;
  return true;
}

// Our find (and replace) box: it stays open beside the form; "Find next"
// and "Replace" run the dialog's OnFind and OnReplace with the texts set.
class TFindBox : public QDialog {
 public:
  // The box deletes itself on close, while the script's dialog object lives on its own. Either may
  // go first, so they are tied by OnCloseDialog one way and by the destructor the other.
  explicit TFindBox(script::bindings::TFindDialog& d) : QDialog(QApplication::activeWindow()), dialog_(&d) {
    setAttribute(Qt::WA_DeleteOnClose);
    const bool replacing = d.Replacing();
    setWindowTitle(QtText(replacing ? "Заменить"_w : "Найти"_w));
    auto* layout = new QVBoxLayout(this);
    find_ = new QLineEdit(QtText(d.FindText), this);
    find_->setObjectName("FindText");
    layout->addWidget(PlainLabel(QtText("Что искать:"_w), this));
    layout->addWidget(find_);
    if (replacing) {
      replace_ = new QLineEdit(QtText(static_cast<script::bindings::TReplaceDialog&>(d).ReplaceText), this);
      replace_->setObjectName("ReplaceText");
      layout->addWidget(PlainLabel(QtText("Заменить на:"_w), this));
      layout->addWidget(replace_);
    }
    auto* buttons = new QHBoxLayout;
    auto* next = new QPushButton(QtText("Найти далее"_w), this);
    next->setDefault(true);
    connect(next, &QPushButton::clicked, this, [this] { Run("OnFind"); });
    buttons->addWidget(next);
    if (replacing) {
      auto* replace = new QPushButton(QtText("Заменить"_w), this);
      connect(replace, &QPushButton::clicked, this, [this] { Run("OnReplace"); });
      buttons->addWidget(replace);
    }
    auto* cancel = new QPushButton(QtText("Отмена"_w), this);
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // The dialog object ends the box: the pointer is cleared before close(), so the destructor
    // will not touch the object any more.
    d.OnCloseDialog = [this](script::bindings::TFindDialog&) {
      dialog_ = nullptr;
      close();
    };
    if (d.Left >= 0 && d.Top >= 0) move(d.Left, d.Top);
  }
  // Here the box goes first: it takes back its callback before reporting itself closed, so that
  // nothing calls into it while it is destroyed. Clearing the open mark lets ExecuteDialog make a
  // new box later.
  ~TFindBox() override {
    if (!dialog_) return;
    dialog_->OnCloseDialog = nullptr;
    dialog_->SetOpen(false);
  }

 private:
  // The typed texts are stored in the dialog object before the event, since the handler reads them
  // from there.
  void Run(const char* event) {
    if (!dialog_) return;
    dialog_->FindText = FromQtText(find_->text());
    if (auto* r = dynamic_cast<script::bindings::TReplaceDialog*>(dialog_)) r->ReplaceText = FromQtText(replace_->text());
    TEventArgs none;
    try {
      dialog_->FireEvent(event, none);
    } catch (const std::exception& e) {
      ShowPlainMessageBox(this, QMessageBox::Warning, windowTitle(), QtText(e.what()));
    }
  }
  script::bindings::TFindDialog* dialog_;
  QLineEdit* find_ = nullptr;
  // Stays null in a box that only finds.
  QLineEdit* replace_ = nullptr;
};

}  // namespace

// The context object bounds the delayed releases: Qt drops a pending single shot once its context
// is destroyed, so none runs on a dead TQtScriptForms.
TQtScriptForms::TQtScriptForms()
    : context_(std::make_unique<QObject>()), timers_(std::make_unique<TQtScriptTimers>()) {}

TQtScriptForms::~TQtScriptForms() {
  // Another interface may have been registered since; that one is left in place.
  if (script::ScriptFormUi() == this) script::SetScriptFormUi(nullptr);
  for (auto& [form, window] : windows_) {
    static_cast<TScriptFormWindow*>(window)->Detach();
    delete window;
  }
}

// The window is made on the first showing and reused afterwards, so closing and showing a form
// again keeps its views.
void TQtScriptForms::ShowForm(TScriptForm& form) {
  auto it = windows_.find(&form);
  if (it == windows_.end()) it = windows_.emplace(&form, new TScriptFormWindow(form)).first;
  it->second->show();
  it->second->raise();
  it->second->activateWindow();
}

void TQtScriptForms::RunModal(TScriptForm& form) {
  ShowForm(form);
  QPointer<QWidget> window(WindowOf(form));
  if (!window) return;
  // Qt applies a changed modality only when a window is shown anew, hence the hide and show.
  window->setWindowModality(Qt::ApplicationModal);
  window->hide();
  window->show();
  QEventLoop loop;
  static_cast<TScriptFormWindow*>(window.data())->SetLoop(&loop);
  for (;;) {
    // A result already set, for instance while the form was being shown, must not enter the loop:
    // nothing would be left to end it.
    if (form.ModalResult() == 0) loop.exec();
    if (!window) return;
    // False keeps the modal run going for another round.
    if (form.EndModal()) break;
  }
  // The loop is about to leave the stack, so the window must drop its pointer to it.
  static_cast<TScriptFormWindow*>(window.data())->SetLoop(nullptr);
  window->setWindowModality(Qt::NonModal);
}

// Draws the window on the default printer; a form that was never shown has no window and gives
// false.
bool TQtScriptForms::PrintForm(TScriptForm& form) {
  QWidget* window = WindowOf(form);
  const QPrinterInfo info = QPrinterInfo::defaultPrinter();
  if (!window || info.isNull()) return false;
  QPrinter printer(info);
  QPainter painter(&printer);
  window->render(&painter);
  return true;
}

// Freeing waits for the event loop, because a form may release itself from its own handler.
// Releasing twice queues two calls, but the set holds the form once, so the second finds nothing.
void TQtScriptForms::ReleaseForm(TScriptForm& form) {
  released_.insert(&form);
  const TScriptForm* key = &form;
  QTimer::singleShot(0, context_.get(), [this, key] { FreeReleased(key); });
}

// The pointer serves as a mere key until the set confirms it: FormFreed removes a form freed
// meanwhile, so a dead one is never followed.
void TQtScriptForms::FreeReleased(const TScriptForm* key) {
  if (!released_.count(key)) return;
  auto* form = const_cast<TScriptForm*>(key);
  // A form still in its modal run goes once the run is over.
  if (form->Modal()) {
    QTimer::singleShot(0, context_.get(), [this, key] { FreeReleased(key); });
    return;
  }
  released_.erase(key);
  if (script::TComponent* owner = form->Owner()) owner->FreeComponent(*form);
}

void TQtScriptForms::FormFreed(TScriptForm& form) {
  released_.erase(&form);
  const auto it = windows_.find(&form);
  if (it == windows_.end()) return;
  auto* window = static_cast<TScriptFormWindow*>(it->second);
  // Out of the map first, so that lookups made while the window is taken down no longer find the
  // freed form.
  windows_.erase(it);
  window->Detach();
  window->hide();
  // The window may be inside its own close event.
  window->deleteLater();
}

int TQtScriptForms::ScreenWidth() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Without a screen the width is 0, as is the height below.
  return screen ? screen->geometry().width() : 0;
}

int TQtScriptForms::ScreenHeight() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() : 0;
}

std::vector<std::string> TQtScriptForms::FontFamilies() const {
  std::vector<std::string> families;
  for (const QString& family : QFontDatabase::families()) families.push_back(FromQtText(family));
  return families;
}

std::string TQtScriptForms::ClipboardText() const { return FromQtText(QApplication::clipboard()->text()); }

// Null when the active window is none of the forms', such as a message box or a dialog.
TScriptForm* TQtScriptForms::ActiveForm() const {
  const QWidget* active = QApplication::activeWindow();
  for (const auto& [form, window] : windows_)
    if (window == active) return const_cast<TScriptForm*>(form);
  return nullptr;
}

// Picks the dialog by the object's class. False means cancelled or a kind not known here; the find
// box returns true at once, as it stays open beside the form.
bool TQtScriptForms::ExecuteDialog(script::TComponent& dialog) {
  namespace b = script::bindings;
  if (auto* open = dynamic_cast<b::TOpenDialog*>(&dialog)) return RunOpenDialog(*open);
  if (auto* colour = dynamic_cast<b::TColorDialog*>(&dialog)) {
    const QColor chosen = QColorDialog::getColor(FromBgr(colour->Color), QApplication::activeWindow());
    if (!chosen.isValid()) return false;
    colour->Color = ToBgr(chosen);
    return true;
  }
  if (auto* font = dynamic_cast<b::TFontDialog*>(&dialog)) return RunFontDialog(*font);
  // A printer set-up dialog made by the common dialog's CREATE has the print
  // dialog's model: it is told by the class it runs as.
  if (auto* common = dynamic_cast<b::TCommonDialog*>(&dialog); common && common->PrinterSetup()) {
    QPrinter printer;
    QPageSetupDialog setup(&printer, QApplication::activeWindow());
    return setup.exec() == QDialog::Accepted;
  }
  if (auto* print = dynamic_cast<b::TPrintDialog*>(&dialog)) return RunPrintDialog(*print);
  if (auto* find = dynamic_cast<b::TFindDialog*>(&dialog)) {
    // One box for each dialog object: executing it again while open makes no second one.
    if (!find->Open()) {
      find->SetOpen(true);
      (new TFindBox(*find))->show();
    }
    return true;
  }
  return false;
}

// The caller's value changes only when the user accepts.
bool TQtScriptForms::InputQuery(std::string_view caption, std::string_view prompt, std::string& value) {
  QInputDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(QtText(caption));
  dialog.setLabelText(QtText(prompt));
  // The script's prompt shows as typed.
  MakeLabelsPlain(dialog);
  dialog.setTextValue(QtText(value));
  if (dialog.exec() != QDialog::Accepted) return false;
  value = FromQtText(dialog.textValue());
  return true;
}

QWidget* TQtScriptForms::WindowOf(const TScriptForm& form) const {
  const auto it = windows_.find(&form);
  return it == windows_.end() ? nullptr : it->second;
}

// Searches the widgets of the windows made so far, asking each kind of view for its control; a
// control of a form not yet shown gives null.
QWidget* TQtScriptForms::ViewOf(const TControl& control) const {
  for (const auto& [form, window] : windows_)
    for (QWidget* view : window->findChildren<QWidget*>()) {
      const auto* plain = dynamic_cast<TControlView*>(view);
      if ((plain && plain->Control() == &control) || StandardViewControl(view) == &control ||
          ExtraViewControl(view) == &control)
        return view;
    }
  return nullptr;
}

// The caller owns the result and has to keep it as long as scripts may show forms; its destructor
// takes the registration back.
std::unique_ptr<TQtScriptForms> UseQtScriptForms() {
  auto forms = std::make_unique<TQtScriptForms>();
  script::SetScriptFormUi(forms.get());
  return forms;
}

}  // namespace ferian
