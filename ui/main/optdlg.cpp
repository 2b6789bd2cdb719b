/*
 * Maps the widgets of an option dialog to entries of a settings file and back, and lets the user
 * search the dialog for an option. Saving turns a widget into a TOptValue with ValueOf and passes
 * it to applib; loading starts from that same value, lets applib change it and writes it back with
 * ApplyValue. OptionKindOf picks the kind on which both directions rest. The dialog keeps its
 * search hits in found_ and selected_, and SetSelectCompIndex keeps the arrows and the red frame
 * in step with them. SetSettings has to run before LoadOptions or SaveOptions, which otherwise
 * return without doing anything.
 */
#include "ui/main/optdlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QFontComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QAbstractSpinBox>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <cmath>

#include "applib/msgdlgex.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/w1251.h"
#include "ui/main/qtui.h"

namespace ferian {

namespace {

using applib::TOptKind;
using applib::TOptValue;

// LayOut takes these heights off the bottom of the window: at a height of 231 with the search
// panel hidden, the body gets 231 - 34 = 197.
constexpr int kPanel1Height = 34;
constexpr int kSearchPanelHeight = 30;
// The style sheet in the constructor spells out this width as 2px and the frame's name as its
// selector, so a change here must be repeated there.
constexpr int kFrameBorder = 2;
const char* const kFrameName = "OptHighlightFrame";

// A widget without the property yields 0, so an untagged widget is the same as one tagged 0.
int TagOf(const QWidget* w) { return w->property("tag").toInt(); }

std::string NameOf(const QWidget* w) { return FromQtText(w->objectName()); }

// Inverse of ToDays: the date and the time, down to milliseconds, are decoded from the same
// number.
QDateTime FromDays(double days) {
  int y, m, d, hh, mm, ss, ms;
  DecodeDate(days, y, m, d);
  DecodeTime(days, hh, mm, ss, ms);
  return QDateTime(QDate(y, m, d), QTime(hh, mm, ss, ms));
}

double ToDays(const QDateTime& value) {
  const QDate d = value.date();
  const QTime t = value.time();
  return EncodeDate(d.year(), d.month(), d.day()) + EncodeTime(t.hour(), t.minute(), t.second(), t.msec());
}

// Only direct children count, so buttons of a nested group box belong to that box alone. The
// result follows child order, normally creation order, and its positions become stored numbers:
// inserting a radio button between others shifts the meaning of values already saved.
std::vector<QAbstractButton*> InnerButtons(QWidget* box, bool radios) {
  std::vector<QAbstractButton*> result;
  for (QAbstractButton* b : box->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly)) {
    const bool isRadio = qobject_cast<QRadioButton*>(b) != nullptr;
    const bool isCheck = qobject_cast<QCheckBox*>(b) != nullptr;
    if ((radios && isRadio) || (!radios && isCheck)) result.push_back(b);
  }
  return result;
}

// The widget's value as the storing rules see it.
TOptValue ValueOf(QWidget* w) {
  TOptValue v;
  // The kind comes from qobject_cast tests in OptionKindOf, which is why the plain static casts
  // below are valid. A new kind must be handled both here and in ApplyValue.
  v.kind = OptionKindOf(w);
  v.tag = TagOf(w);
  switch (v.kind) {
    case TOptKind::FloatSpin: v.number = static_cast<QDoubleSpinBox*>(w)->value(); break;
    case TOptKind::IntSpin: v.integer = static_cast<QSpinBox*>(w)->value(); break;
    case TOptKind::FontCombo: v.text = FromQtText(static_cast<QFontComboBox*>(w)->currentFont().family()); break;
    case TOptKind::ButtonEdit:
    case TOptKind::FileNameEdit:
    case TOptKind::FolderNameEdit:
    case TOptKind::Edit: v.text = FromQtText(static_cast<QLineEdit*>(w)->text()); break;
    case TOptKind::Memo: {
      // Qt separates lines with a bare line feed while the stored form uses CR LF, so "a\nb"
      // leaves here as "a\r\nb"; ApplyValue reverses this.
      QString text = static_cast<QPlainTextEdit*>(w)->toPlainText();
      text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
      v.text = FromQtText(text);
      break;
    }
    case TOptKind::DateTimePicker:
    case TOptKind::DbDateTimeEdit: v.number = ToDays(static_cast<QDateTimeEdit*>(w)->dateTime()); break;
    case TOptKind::ComboBox: {
      auto* c = static_cast<QComboBox*>(w);
      v.fixedList = !c->isEditable();
      v.dropDown = true;
      v.integer = c->currentIndex();
      v.text = FromQtText(c->currentText());
      // The whole list goes along with the current text, because ApplyValue may have to rebuild
      // the list from these items.
      for (int i = 0; i < c->count(); ++i) v.items.push_back(FromQtText(c->itemText(i)));
      break;
    }
    case TOptKind::CheckBox: v.checked = static_cast<QCheckBox*>(w)->isChecked(); break;
    case TOptKind::CheckGroupBox: v.checked = static_cast<QGroupBox*>(w)->isChecked(); break;
    case TOptKind::RadioGroup: {
      const auto buttons = InnerButtons(w, true);
      // Stays -1 when no radio button is checked, and ApplyValue takes that as "clear them all".
      v.integer = -1;
      for (std::size_t i = 0; i < buttons.size(); ++i) {
        v.items.push_back(FromQtText(buttons[i]->text()));
        if (buttons[i]->isChecked()) v.integer = static_cast<long long>(i);
      }
      break;
    }
    case TOptKind::GroupBox: {
      // Radio buttons take precedence: check boxes are read only if the box has no radio button.
      // Three check boxes set on, off, on give inner = {true, false, true}.
      auto buttons = InnerButtons(w, true);
      v.hasRadios = !buttons.empty();
      if (!v.hasRadios) buttons = InnerButtons(w, false);
      for (QAbstractButton* b : buttons) v.inner.push_back(b->isChecked());
      break;
    }
    case TOptKind::RadioButton:
    case TOptKind::ToolButton: v.checked = static_cast<QAbstractButton*>(w)->isChecked(); break;
    case TOptKind::PageControl: v.integer = static_cast<QTabWidget*>(w)->currentIndex(); break;
    case TOptKind::TabControl: v.integer = static_cast<QTabBar*>(w)->currentIndex(); break;
    // Kinds without a value, such as Other and ListBox, come back with just the kind and the tag
    // filled in.
    default: break;
  }
  return v;
}

// Expects a value that began as ValueOf of the same widget, since v.kind alone decides the cast.
// The setters emit their usual change signals, so handlers connected to the widgets run during
// loading too.
void ApplyValue(QWidget* w, const TOptValue& v) {
  switch (v.kind) {
    // A number outside the spin box's range is brought to the nearest limit by Qt, so the range
    // must be set before loading.
    case TOptKind::FloatSpin: static_cast<QDoubleSpinBox*>(w)->setValue(v.number); break;
    case TOptKind::IntSpin: static_cast<QSpinBox*>(w)->setValue(static_cast<int>(v.integer)); break;
    case TOptKind::FontCombo: static_cast<QFontComboBox*>(w)->setCurrentFont(QFont(QtText(v.text))); break;
    case TOptKind::ButtonEdit:
    case TOptKind::FileNameEdit:
    case TOptKind::FolderNameEdit:
    case TOptKind::Edit: static_cast<QLineEdit*>(w)->setText(QtText(v.text)); break;
    case TOptKind::Memo: {
      QString text = QtText(v.text);
      text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
      static_cast<QPlainTextEdit*>(w)->setPlainText(text);
      break;
    }
    case TOptKind::DateTimePicker:
    case TOptKind::DbDateTimeEdit: static_cast<QDateTimeEdit*>(w)->setDateTime(FromDays(v.number)); break;
    case TOptKind::ComboBox: {
      auto* c = static_cast<QComboBox*>(w);
      if (applib::ComboStoredByIndex(v)) {
        c->setCurrentIndex(static_cast<int>(v.integer));
      } else {
        // With tag 3 the list itself is part of the value. It is refilled before the text is
        // looked up, because clear() drops the selection along with the items.
        if (v.tag == 3 && v.dropDown) {
          c->clear();
          for (const std::string& item : v.items) c->addItem(QtText(item));
        }
        // The text is matched exactly. If it is not in the list, an editable combo box shows it as
        // typed text, while a fixed one keeps whatever selection it has at this point.
        const int at = c->findText(QtText(v.text));
        if (at >= 0) c->setCurrentIndex(at);
        else if (c->isEditable()) c->setEditText(QtText(v.text));
      }
      break;
    }
    case TOptKind::CheckBox: static_cast<QCheckBox*>(w)->setChecked(v.checked); break;
    case TOptKind::CheckGroupBox: static_cast<QGroupBox*>(w)->setChecked(v.checked); break;
    case TOptKind::RadioGroup: {
      const auto buttons = InnerButtons(w, true);
      for (std::size_t i = 0; i < buttons.size(); ++i)
        if (static_cast<long long>(i) == v.integer) buttons[i]->setChecked(true);
      // Anything that is not a valid position clears the group: with three radio buttons, 1 checks
      // the second, while -1 or 3 leaves none checked.
      if (v.integer < 0 || v.integer >= static_cast<long long>(buttons.size())) {
        for (QAbstractButton* b : buttons) {
          // Qt will not uncheck the checked button of an exclusive group, so exclusivity is lifted
          // for the moment of the change.
          b->setAutoExclusive(false);
          b->setChecked(false);
          b->setAutoExclusive(true);
        }
      }
      break;
    }
    case TOptKind::GroupBox: {
      const auto buttons = InnerButtons(w, v.hasRadios);
      // Stops at the shorter of the two lists, so buttons beyond the saved states keep their
      // present state.
      for (std::size_t i = 0; i < buttons.size() && i < v.inner.size(); ++i) {
        // Each state is set on its own, including false on a checked radio button, which Qt would
        // refuse while the button is exclusive.
        if (v.hasRadios) buttons[i]->setAutoExclusive(false);
        buttons[i]->setChecked(v.inner[i]);
        if (v.hasRadios) buttons[i]->setAutoExclusive(true);
      }
      break;
    }
    case TOptKind::RadioButton:
    case TOptKind::ToolButton: static_cast<QAbstractButton*>(w)->setChecked(v.checked); break;
    case TOptKind::PageControl: static_cast<QTabWidget*>(w)->setCurrentIndex(static_cast<int>(v.integer)); break;
    case TOptKind::TabControl: static_cast<QTabBar*>(w)->setCurrentIndex(static_cast<int>(v.integer)); break;
    default: break;
  }
}

// Kinds known to applib are reported under its class names; other widgets fall back to Qt's own
// class name.
std::string ClassNameOf(const QWidget* w) {
  const TOptKind kind = OptionKindOf(w);
  if (kind != TOptKind::Other) return applib::DefaultOptClassName(kind);
  return w->metaObject()->className();
}

bool HasCaption(const QWidget* w) {
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QGroupBox*>(w) ||
         qobject_cast<const QLabel*>(w);
}

// The first matching class decides. A widget of no listed class gives its window title, which is
// normally empty for a child widget.
std::string WindowText(const QWidget* w) {
  if (auto* b = qobject_cast<const QAbstractButton*>(w)) return FromQtText(b->text());
  if (auto* g = qobject_cast<const QGroupBox*>(w)) return FromQtText(g->title());
  if (auto* l = qobject_cast<const QLabel*>(w)) return FromQtText(l->text());
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return FromQtText(e->text());
  if (auto* c = qobject_cast<const QComboBox*>(w)) return FromQtText(c->currentText());
  return FromQtText(w->windowTitle());
}

// For a combo box or list box every item is joined, one per line, so a search also finds entries
// that are not selected at the moment.
std::string ContentText(const QWidget* w) {
  if (auto* m = qobject_cast<const QPlainTextEdit*>(w)) return FromQtText(m->toPlainText());
  if (auto* e = qobject_cast<const QLineEdit*>(w)) return FromQtText(e->text());
  std::string text;
  if (auto* c = qobject_cast<const QComboBox*>(w))
    for (int i = 0; i < c->count(); ++i) text += FromQtText(c->itemText(i)) + "\n";
  if (auto* l = qobject_cast<const QListWidget*>(w))
    for (int i = 0; i < l->count(); ++i) text += FromQtText(l->item(i)->text()) + "\n";
  return text;
}

// Whether the widget, or a tab page or panel above it, is hidden. A tab page
// that is only not the current one counts as shown.
bool HiddenUpTo(const QWidget* w, const QWidget* top) {
  // The walk ends before top, so a dialog that has not been shown yet does not make its controls
  // count as hidden.
  for (const QWidget* p = w; p != nullptr && p != top; p = p->parentWidget()) {
    // The pages of a QTabWidget are children of a QStackedWidget inside it, so a page is
    // recognised by that pair of parents.
    const auto* stack = qobject_cast<const QStackedWidget*>(p->parentWidget());
    if (stack != nullptr) {
      if (auto* tabs = qobject_cast<const QTabWidget*>(stack->parentWidget())) {
        const int index = tabs->indexOf(const_cast<QWidget*>(p));
        if (index >= 0 && !tabs->isTabVisible(index)) return true;
        // Skips the isHidden test below, because the stack hides every page but the current one
        // and those pages must still be searchable.
        continue;
      }
    }
    if (p->isHidden()) return true;
  }
  return false;
}

// The container counts as being inside itself.
bool IsInside(const QWidget* w, const QWidget* container) {
  for (const QWidget* p = w; p != nullptr; p = p->parentWidget())
    if (p == container) return true;
  return false;
}

// The inner parts of compound widgets (the editor of a spin box or combo box,
// Qt's own "qt_" children) hold no option of their own.
bool IsInnerPart(const QWidget* w, const QWidget* top) {
  if (w->objectName().startsWith(QLatin1String("qt_"))) return true;
  // Starts at the parent, so a spin box or combo box is not taken for a part of itself.
  for (const QWidget* p = w->parentWidget(); p != nullptr && p != top; p = p->parentWidget())
    if (qobject_cast<const QAbstractSpinBox*>(p) || qobject_cast<const QComboBox*>(p)) return true;
  return false;
}

}  // namespace

// Derived classes have to be tested before their bases: a QFontComboBox is also a QComboBox and
// would otherwise be stored as an ordinary one.
applib::TOptKind OptionKindOf(const QWidget* w) {
  if (w == nullptr) return TOptKind::Other;
  if (qobject_cast<const QDoubleSpinBox*>(w)) return TOptKind::FloatSpin;
  if (qobject_cast<const QSpinBox*>(w)) return TOptKind::IntSpin;
  if (qobject_cast<const QFontComboBox*>(w)) return TOptKind::FontCombo;
  if (qobject_cast<const QComboBox*>(w)) return TOptKind::ComboBox;
  if (qobject_cast<const QLineEdit*>(w)) {
    // A missing or unknown "optKind" gives a plain Edit.
    const QString kind = w->property("optKind").toString();
    if (kind == QLatin1String("file")) return TOptKind::FileNameEdit;
    if (kind == QLatin1String("folder")) return TOptKind::FolderNameEdit;
    if (kind == QLatin1String("button")) return TOptKind::ButtonEdit;
    return TOptKind::Edit;
  }
  if (qobject_cast<const QPlainTextEdit*>(w)) return TOptKind::Memo;
  // QDateEdit derives from QDateTimeEdit and is caught here as well.
  if (qobject_cast<const QDateTimeEdit*>(w))
    return w->property("dataAware").toBool() ? TOptKind::DbDateTimeEdit : TOptKind::DateTimePicker;
  if (qobject_cast<const QCheckBox*>(w)) return TOptKind::CheckBox;
  if (qobject_cast<const QRadioButton*>(w)) return TOptKind::RadioButton;
  if (qobject_cast<const QToolButton*>(w)) return TOptKind::ToolButton;
  if (auto* g = qobject_cast<const QGroupBox*>(w)) {
    // A checkable box is stored by its own check mark even if it also carries the "radioGroup"
    // property.
    if (g->isCheckable()) return TOptKind::CheckGroupBox;
    if (g->property("radioGroup").toBool()) return TOptKind::RadioGroup;
    return TOptKind::GroupBox;
  }
  if (qobject_cast<const QTabWidget*>(w)) return TOptKind::PageControl;
  if (qobject_cast<const QTabBar*>(w)) return TOptKind::TabControl;
  if (qobject_cast<const QListWidget*>(w)) return TOptKind::ListBox;
  return TOptKind::Other;
}

long long GroupBoxValue(QWidget* groupBox) { return applib::GroupBoxValue(ValueOf(groupBox)); }

// The search through the children is recursive, so options on nested panels and tab pages are
// included. Visibility is not tested: hidden options are written too.
void SaveOptionControls(QWidget* dialog, TIniFile& settings, const std::string& defaultSection) {
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    const auto name = applib::SplitOptionName(NameOf(w), defaultSection);
    if (!name || IsInnerPart(w, dialog)) continue;
    if (OptionKindOf(w) == TOptKind::Other || OptionKindOf(w) == TOptKind::ListBox) continue;
    applib::SaveOptionValue(settings, *name, ValueOf(w));
  }
  // Called once after the loop, when all values have been handed over.
  settings.UpdateFile();
}

void LoadOptionControls(QWidget* dialog, const TIniFile& settings, const std::string& defaultSection,
                        double now) {
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    const auto name = applib::SplitOptionName(NameOf(w), defaultSection);
    if (!name || IsInnerPart(w, dialog)) continue;
    if (OptionKindOf(w) == TOptKind::Other || OptionKindOf(w) == TOptKind::ListBox) continue;
    // The widget's present state is the starting point, so whatever LoadOptionValue leaves
    // untouched goes back unchanged and acts as the default.
    TOptValue value = ValueOf(w);
    // The callable returns the one moment passed in, so all widgets of a load see the same "now".
    applib::LoadOptionValue(settings, *name, value, [now] { return now; });
    ApplyValue(w, value);
  }
}

TfrmOptDlg::TfrmOptDlg(TRuntime& rt, QWidget* parent) : QDialog(parent), rt_(rt) {
  setWindowTitle(QStringLiteral("Dialog"));
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  // The widgets created here have Qt parents, which delete them; the member pointers do not own
  // them.
  body_ = new QWidget(this);
  body_->setObjectName(QStringLiteral("Body"));

  searchPanel_ = new QFrame(this);
  searchPanel_->setObjectName(QStringLiteral("SearchPanel"));
  findEdit_ = new QLineEdit(searchPanel_);
  findEdit_->setObjectName(QStringLiteral("edtFindText"));
  findEdit_->setGeometry(4, 4, 150, 22);
  prevButton_ = new QToolButton(searchPanel_);
  prevButton_->setObjectName(QStringLiteral("btnFindPrev"));
  prevButton_->setText(QStringLiteral("<"));
  prevButton_->setGeometry(158, 4, 22, 22);
  nextButton_ = new QToolButton(searchPanel_);
  nextButton_->setObjectName(QStringLiteral("btnFindNext"));
  nextButton_->setText(QStringLiteral(">"));
  nextButton_->setGeometry(182, 4, 22, 22);
  wholeWord_ = new QCheckBox(searchPanel_);
  wholeWord_->setObjectName(QStringLiteral("chkWholeWord"));
  wholeWord_->setText(QtText("Слово целиком"_w));
  wholeWord_->setGeometry(208, 4, 110, 22);
  infoButton_ = new QToolButton(searchPanel_);
  infoButton_->setObjectName(QStringLiteral("btnSysInfo"));
  infoButton_->setText(QStringLiteral("?"));
  infoButton_->setGeometry(322, 4, 22, 22);
  // Hidden before SetClientSize runs below, so the first layout gives the panel no room.
  searchPanel_->hide();

  panel1_ = new QFrame(this);
  panel1_->setObjectName(QStringLiteral("Panel1"));
  // OK is created before Cancel, and LayOut relies on that order to place them.
  auto* ok = new QPushButton(QtText("ОК"_w), panel1_);
  ok->setObjectName(QStringLiteral("Button1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QtText("Отмена"_w), panel1_);
  cancel->setObjectName(QStringLiteral("Button2"));
  showPanelButton_ = new QToolButton(panel1_);
  showPanelButton_->setObjectName(QStringLiteral("btnShowFindPanel"));
  showPanelButton_->setCheckable(true);
  showPanelButton_->setText(QStringLiteral("F"));
  showPanelButton_->setGeometry(4, 6, 22, 22);

  frame_ = new QFrame(this);
  frame_->setObjectName(QString::fromLatin1(kFrameName));
  frame_->setFrameStyle(QFrame::Box | QFrame::Plain);
  frame_->setLineWidth(kFrameBorder);
  frame_->setStyleSheet(QStringLiteral("QFrame#OptHighlightFrame { border: 2px solid red; }"));
  frame_->hide();

  // OK ends with 1, which equals QDialog::Accepted. Cancel ends with 2, which is not
  // QDialog::Rejected (0, the result of Esc), so callers should compare with 1 and not test for
  // non-zero. Neither handler calls SaveOptions.
  connect(ok, &QPushButton::clicked, this, [this] { done(1); });
  connect(cancel, &QPushButton::clicked, this, [this] { done(2); });
  connect(findEdit_, &QLineEdit::textChanged, this, [this] { edtFindTextChange(); });
  connect(wholeWord_, &QCheckBox::toggled, this, [this] { edtFindTextChange(); });
  connect(prevButton_, &QToolButton::clicked, this, [this] { ShowFind(-1); });
  connect(nextButton_, &QToolButton::clicked, this, [this] { ShowFind(1); });
  connect(infoButton_, &QToolButton::clicked, this, [this] { btnShowSysInfo(); });
  connect(showPanelButton_, &QToolButton::clicked, this, [this] { btnClickShowFindPanel(); });

  SetClientSize(363, 231);
  SetSelectCompIndex(-1);
}

// The pointer is kept but not owned: the settings object must live as long as the dialog may use
// it. Null is allowed and turns loading and saving off.
void TfrmOptDlg::SetSettings(TIniFile* settings, std::string defaultSection) {
  settings_ = settings;
  defaultSection_ = std::move(defaultSection);
}

// Lays out explicitly because Qt sends no resize event at once for a window that is not shown, and
// none if the size stays the same.
void TfrmOptDlg::SetClientSize(int width, int height) {
  resize(width, height);
  LayOut();
}

void TfrmOptDlg::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  LayOut();
}

void TfrmOptDlg::LayOut() {
  const int w = width();
  const int h = height();
  panel1_->setGeometry(0, h - kPanel1Height, w, kPanel1Height);
  const auto buttons = panel1_->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
  // Both buttons stay at the right edge.
  int x = w - 8;
  // Goes from the last button to the first, moving leftwards: at a width of 363 Cancel lands at x
  // = 280 and OK at 199.
  for (auto it = buttons.rbegin(); it != buttons.rend(); ++it) {
    x -= 75;
    (*it)->setGeometry(x, 4, 75, 25);
    x -= 6;
  }
  // Asks isHidden and not isVisible, so the result is right even before the dialog itself is
  // shown.
  const int panel = searchPanel_->isHidden() ? 0 : kSearchPanelHeight;
  searchPanel_->setGeometry(0, h - kPanel1Height - kSearchPanelHeight, w, kSearchPanelHeight);
  // A window shorter than its panels gives the body a height of 0 instead of a negative one.
  body_->setGeometry(0, 0, w, std::max(h - kPanel1Height - panel, 0));
}

void TfrmOptDlg::LoadOptions() {
  if (settings_ == nullptr) return;
  LoadOptionControls(this, *settings_, defaultSection_, rt_.clock.Now());
}

void TfrmOptDlg::SaveOptions() {
  if (settings_ == nullptr) return;
  SaveOptionControls(this, *settings_, defaultSection_);
}

std::vector<QWidget*> TfrmOptDlg::Components() const {
  const QList<QWidget*> all = findChildren<QWidget*>();
  return std::vector<QWidget*>(all.begin(), all.end());
}

// Decides what a search may hit: the dialog's own panels and frame, parts of compound widgets and
// hidden controls are left out.
bool TfrmOptDlg::IsCandidate(QWidget* control) const {
  if (control == frame_ || control == panel1_ || control == searchPanel_ || control == body_) return false;
  if (IsInside(control, panel1_) || IsInside(control, searchPanel_)) return false;
  if (IsInnerPart(control, this) || HiddenUpTo(control, this)) return false;
  const std::string name = NameOf(control);
  // A name without an underscore does not follow the "section_key" form and is passed over, except
  // when the default section is the one compared here.
  if (name.find('_') == std::string::npos && defaultSection_ != "VU3Vevav") return false;
  // The inner parts of compound widgets (spin box editors, scroll bars) are no controls of their own.
  if (name.empty()) return false;
  return true;
}

void TfrmOptDlg::ClearFindList() {
  found_.clear();
  SetSelectCompIndex(-1);
}

// Only appends; the arrows and the frame do not change until SetSelectCompIndex is called. The
// list holds plain pointers, so a control must not be deleted while it is listed.
void TfrmOptDlg::AddFindList(QWidget* control) { found_.push_back(control); }

// Builds the hit list anew each time, in the order of the widget tree, and selects the first hit.
void TfrmOptDlg::btnDoFindClick() {
  found_.clear();
  const std::string needle = FromQtText(findEdit_->text());
  const bool wholeWord = wholeWord_->isChecked();
  for (QWidget* control : Components()) {
    if (!IsCandidate(control)) continue;
    // A lone "*" matches every candidate without looking at its texts.
    bool match = needle == "*";
    if (!match) {
      // One hit in the object name, the caption or the content is enough.
      match = applib::OptionTextMatches(NameOf(control), needle, wholeWord) ||
              applib::OptionTextMatches(WindowText(control), needle, wholeWord) ||
              applib::OptionTextMatches(ContentText(control), needle, wholeWord);
    }
    if (match) AddFindList(control);
  }
  SetSelectCompIndex(0);
}

// Runs on each change of the text and on each switch of the whole-word box, so the hits follow the
// typing.
void TfrmOptDlg::edtFindTextChange() {
  if (findEdit_->text().isEmpty()) {
    ClearFindList();
    return;
  }
  btnDoFindClick();
}

// Selection changes go through here, which keeps selected_, both arrows and the frame consistent.
// A negative index after clamping means that nothing is selected.
void TfrmOptDlg::SetSelectCompIndex(int index) {
  const applib::TFindSelection s = applib::ClampFindSelection(index, static_cast<int>(found_.size()));
  selected_ = s.index;
  prevButton_->setEnabled(s.prevEnabled);
  nextButton_->setEnabled(s.nextEnabled);
  // Hidden first and shown again only for a valid selection; the show() below is also needed
  // because changing a widget's parent hides it.
  frame_->hide();
  if (selected_ >= 0) {
    HighlightControl(found_[static_cast<std::size_t>(selected_)]);
    frame_->show();
    frame_->raise();
  }
}

// May pass an index outside the list, for example 3 with three hits; the clamping in
// SetSelectCompIndex deals with it.
void TfrmOptDlg::ShowFind(int delta) { SetSelectCompIndex(selected_ + delta); }

void TfrmOptDlg::HighlightControl(QWidget* control) {
  QWidget* parent = control->parentWidget() != nullptr ? control->parentWidget() : this;
  // The frame becomes a sibling of the control, so the control's geometry can be used without
  // converting coordinates, and the frame moves along with its parent.
  if (frame_->parentWidget() != parent) frame_->setParent(parent);
  const QRect g = control->geometry();
  const applib::TOptRect r =
      applib::HighlightFrameRect({g.left(), g.top(), g.width(), g.height()}, parent->width(), parent->height());
  frame_->setGeometry(r.left, r.top, r.width, r.height);
  // Only a ring of the border's width shows, so the control stays usable.
  const QRegion outer(0, 0, r.width, r.height);
  // For a frame of 100 by 30 the inner region is 96 by 26 at (2, 2), which leaves a ring 2 pixels
  // wide. Mouse clicks inside the ring reach the control because masked-out areas take no input.
  const QRegion inner(kFrameBorder, kFrameBorder, std::max(r.width - 2 * kFrameBorder, 0),
                      std::max(r.height - 2 * kFrameBorder, 0));
  frame_->setMask(outer.subtracted(inner));
  frameText_ = applib::HighlightFrameText(NameOf(control), defaultSection_);
  frame_->setToolTip(PlainToolTip(QtText(frameText_)));
  // Walks up to the dialog and opens what covers the control: hidden group boxes and frames are
  // shown, and tab widgets switch to the page that contains it.
  for (QWidget* p = control; p != nullptr && p != this; p = p->parentWidget()) {
    QWidget* up = p->parentWidget();
    if ((qobject_cast<QGroupBox*>(p) || qobject_cast<QFrame*>(p)) && p->isHidden() && p != frame_) {
      p->show();
      p->raise();
    }
    if (auto* stack = qobject_cast<QStackedWidget*>(up)) {
      if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) tabs->setCurrentWidget(p);
    }
    if (up != nullptr) {
      if (auto* area = qobject_cast<QScrollArea*>(up->parentWidget()); area && area->viewport() == up) {
        const QPoint at = control->mapTo(p, QPoint(0, 0)) + p->pos();
        area->horizontalScrollBar()->setValue(at.x() - 3);
        area->verticalScrollBar()->setValue(at.y() - 3);
      }
    }
  }
}

void TfrmOptDlg::ShowSearchPanel(bool show) {
  // Reads the keys held down right now, so the special path works from the button as well as from
  // the keyboard.
  const Qt::KeyboardModifiers mods = QApplication::queryKeyboardModifiers();
  const std::string xmlPath = rt_.WorkDir + "zrvini.xml";
  if ((mods & Qt::ShiftModifier) && (mods & Qt::ControlModifier) && FileExists(xmlPath)) {
    std::string xml;
    ReadWholeFile(xmlPath, xml);
    applib::TMsgDlgEx ask;
    ask.message = applib::ZrvIniQuestion();
    ask.type = TMsgDlgType::Information;
    ask.userButtons = applib::ZrvIniButtons();
    const int answer = applib::MessageDlgEx(rt_, ask);
    // Answer 11 lists the options that the XML names, 12 those it does not; with any other answer
    // nothing is listed.
    if (answer != 11 && answer != 12) return;
    applib::TMsgDlgEx listing;
    listing.message = CompareWithZrvIni(xml, answer == 11);
    listing.type = TMsgDlgType::Information;
    listing.buttons = MsgButton(TMsgDlgBtn::Ok);
    applib::MessageDlgEx(rt_, listing);
    return;
  }
  const bool shown = !searchPanel_->isHidden();
  if (shown != show) {
    // Visibility changes before the layout, since LayOut reads it to decide how much room the body
    // gets.
    searchPanel_->setVisible(show);
    if (!show) frame_->hide();
    // The window grows or shrinks by the panel's height, so the body keeps its size and the
    // dialog's controls do not move.
    resize(width(), height() + (show ? kSearchPanelHeight : -kSearchPanelHeight));
    LayOut();
  } else if (show) {
    findEdit_->setFocus();
  }
  // Keeps the button in step when the panel is opened with Ctrl+F. setChecked does not emit
  // clicked, so this does not call back into the handler.
  showPanelButton_->setChecked(show);
}

void TfrmOptDlg::btnClickShowFindPanel() {
  // The new state is derived from the panel and not from the button's check mark.
  const bool show = searchPanel_->isHidden();
  ShowSearchPanel(show);
  // ShowSearchPanel sets the focus only if the panel was already open, so a newly opened one needs
  // it here.
  if (show) findEdit_->setFocus();
}

std::string TfrmOptDlg::CompareWithZrvIni(const std::string& xmlText, bool present) const {
  std::vector<applib::TOptListed> listed;
  for (QWidget* w : findChildren<QWidget*>()) {
    const auto name = applib::SplitOptionName(NameOf(w), defaultSection_);
    if (!name || IsInnerPart(w, this)) continue;
    // Keeps the options whose presence in the XML equals the flag, so the same loop serves both
    // listings.
    if (applib::ZrvIniNamesOption(xmlText, *name) != present) continue;
    applib::TOptListed item;
    item.name = *name;
    item.hasCaption = HasCaption(w);
    // WindowText would return the typed text of an edit field, so only widgets with a real caption
    // supply one.
    item.caption = item.hasCaption ? WindowText(w) : std::string();
    item.className = ClassNameOf(w);
    listed.push_back(std::move(item));
  }
  return applib::ZrvIniListing(listed, present);
}

std::string TfrmOptDlg::InfoText(QWidget* control) const {
  applib::TOptInfo info;
  info.name = NameOf(control);
  info.className = ClassNameOf(control);
  info.caption = WindowText(control);
  const TOptKind kind = OptionKindOf(control);
  TOptValue value = ValueOf(control);
  info.typeText = applib::OptionTypeText(kind, applib::ComboStoredByIndex(value));
  // Tag 2 on an edit or memo marks a password; on other kinds the tag does not have this meaning
  // here.
  info.password = (kind == TOptKind::Edit || kind == TOptKind::Memo) && value.tag == 2;
  // Stays without a value if the name is no option name, there are no settings or the key is
  // absent, which keeps "not stored" apart from a stored empty string.
  std::optional<std::string> stored;
  const auto name = applib::SplitOptionName(info.name, defaultSection_);
  if (name && settings_ != nullptr && settings_->ValueExists(name->section, name->key))
    stored = settings_->ReadString(name->section, name->key, "");
  return applib::OptionInfoText(info, settings_ ? settings_->FileName() : std::string(), defaultSection_, stored);
}

void TfrmOptDlg::btnShowSysInfo() {
  // A selected search hit comes before the focused widget, so the box describes the framed control
  // even while the focus is in the search field.
  QWidget* control = selected_ >= 0 ? found_[static_cast<std::size_t>(selected_)] : focusWidget();
  if (control == nullptr) return;
  applib::TMsgDlgEx box;
  box.type = TMsgDlgType::Information;
  if (IsInside(control, searchPanel_)) {
    box.message = applib::SearchPanelHelpText();
    box.buttons = MsgButton(TMsgDlgBtn::Ok);
    applib::MessageDlgEx(rt_, box);
    return;
  }
  box.message = InfoText(control);
  box.userButtons = applib::OptionInfoButtons();
  // Any answer other than the copy button ends here; the rest prepares the clipboard line.
  if (applib::MessageDlgEx(rt_, box) != applib::kOptInfoCopyResult) return;
  applib::TOptInfo info;
  info.name = NameOf(control);
  const TOptValue value = ValueOf(control);
  info.password = (value.kind == TOptKind::Edit || value.kind == TOptKind::Memo) && value.tag == 2;
  info.typeText = applib::OptionTypeText(value.kind, applib::ComboStoredByIndex(value));
  std::optional<std::string> stored;
  const auto name = applib::SplitOptionName(info.name, defaultSection_);
  if (name && settings_ != nullptr && settings_->ValueExists(name->section, name->key))
    stored = settings_->ReadString(name->section, name->key, "");
  const std::string line = applib::OptionClipboardText(info, defaultSection_, stored);
  // An empty line leaves the clipboard as it was.
  if (!line.empty()) applib::SetClipboardText(rt_, line);
}

void TfrmOptDlg::keyPressEvent(QKeyEvent* event) {
  const auto mods = event->modifiers();
  // Other modifiers are not excluded, so Ctrl+Shift+F arrives here too and can lead to the
  // zrvini.xml comparison.
  if (event->key() == Qt::Key_F && (mods & Qt::ControlModifier)) {
    ShowSearchPanel(true);
    findEdit_->setFocus();
    return;
  }
  // Alt with the arrow keys steps through the hits only while the panel is open; otherwise the
  // keys go on to QDialog, which also handles Enter and Esc.
  if (!searchPanel_->isHidden() && (mods & Qt::AltModifier)) {
    if (event->key() == Qt::Key_Up) {
      ShowFind(-1);
      return;
    }
    if (event->key() == Qt::Key_Down) {
      ShowFind(1);
      return;
    }
  }
  QDialog::keyPressEvent(event);
}

TfrmOptCurDate::TfrmOptCurDate(TRuntime& rt, QWidget* parent) : TfrmOptDlg(rt, parent) {
  setWindowTitle(QtText(applib::OptCurDateCaption()));
  auto* group = new QGroupBox(QtText(applib::OptCurDateGroupCaption()), Body());
  group->setObjectName(QStringLiteral("_CurDate"));
  // Without this property OptionKindOf would report a GroupBox, and the choice would be stored by
  // the inner button states instead of as one index.
  group->setProperty("radioGroup", true);
  group->setGeometry(8, 8, 208, 96);
  // The tops are 20, 44, 68 and so on, which puts the date field at 66 beside the third radio
  // button.
  int y = 20;
  for (const std::string& item : applib::OptCurDateItems()) {
    auto* radio = new QRadioButton(QtText(item), group);
    radio->setGeometry(8, y, 90, 20);
    y += 24;
  }
  // Gives the group a default for when nothing is stored. The item list must not be empty, as
  // front() needs an element.
  InnerButtons(group, true).front()->setChecked(true);
  auto* date = new QDateEdit(group);
  // Has its own option name, so it is stored separately from the group; InnerButtons passes over
  // it because it is not a button.
  date->setObjectName(QStringLiteral("_CurDateVal"));
  date->setCalendarPopup(true);
  date->setGeometry(100, 66, 100, 22);
  // Leaves the body 145 - 34 = 111 pixels high, enough for the group box, which ends at 104.
  SetClientSize(224, 145);
}

void TfrmOptCurDate::LoadOptions() {
  // The base class has to load first: run later, it could put a stored date over the one set
  // below.
  TfrmOptDlg::LoadOptions();
  // The date always starts at today, whatever was stored.
  if (auto* date = findChild<QDateEdit*>(QStringLiteral("_CurDateVal"))) date->setDate(FromDays(rt_.clock.Today()).date());
}

}  // namespace ferian
