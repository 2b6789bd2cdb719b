#include "ui/main/qtui.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include "core/startup/runtime.h"
#include "ui/main/amessageform.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "ui/main/loginform.h"

namespace ferian {

QString QtText(std::string_view w1251) { return QString::fromStdString(Win1251ToUtf8(w1251)); }

std::string FromQtText(const QString& text) { return Utf8ToWin1251(text.toStdString()); }

QLabel* PlainLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  return label;
}

QLabel* PlainLabel(QWidget* parent) { return PlainLabel(QString(), parent); }

QString PlainToolTip(const QString& text) {
  // Blanks and line breaks as in the text, long lines not wrapped: as a
  // plain tooltip draws them.
  return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

void MakeLabelsPlain(QWidget& widget) {
  for (QLabel* label : widget.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
}

int TitleBarWidth(const QWidget& window, const QString& title) {
  QFont bold = window.font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  // The icon and three buttons of a title bar, each about a line high and
  // square, with the bar's edges and gaps.
  return metrics.horizontalAdvance(title) + 8 * metrics.height();
}

namespace {

// The box's text and every other label of it (its icon's) show as typed;
// the box is at least as wide as its title needs.
void MakePlain(QMessageBox& box) {
  box.setTextFormat(Qt::PlainText);
  MakeLabelsPlain(box);
  // The box takes the smallest width of its layout: its button row, which
  // spans it, is given the width of the title.
  if (auto* buttons = box.findChild<QDialogButtonBox*>()) {
    int margins = 0;
    if (const QLayout* layout = box.layout())
      margins = layout->contentsMargins().left() + layout->contentsMargins().right();
    buttons->setMinimumWidth(std::max(0, TitleBarWidth(box, box.windowTitle()) - margins));
  }
}

// The owner's title bar: its frame above its client area (empty where the
// window system draws none).
QRect OwnersTitleBar(const QWidget& owner) {
  const QRect frame = owner.frameGeometry();
  return QRect(frame.topLeft(), QPoint(frame.right(), owner.geometry().top() - 1));
}

// Where a box would stand in front of the owner's title bar: the top of its
// client area that leaves the title shown; -1 where it would not.
int TopBelowOwnersTitle(const QWidget& box, const QWidget& owner) {
  const QRect title = OwnersTitleBar(owner);
  // The box's frame, its title bar (taken as high as the owner's) above its client area.
  const QRect at(box.pos(), QSize(box.frameGeometry().width(), box.frameGeometry().height() + title.height()));
  // Placed before the window system frames it, a box's position may be
  // its client area's or its frame's: its client area goes a title bar
  // lower, so that its frame begins at the owner's client area or below.
  if (!title.isValid() || !at.intersects(title)) return -1;
  return owner.geometry().top() + title.height();
}

// The height a box's client area has below the owner's title down to the
// bottom of the owner's screen, the box gone down there (TopBelowOwnersTitle)
// and framed as the owner is: its place may be taken for its frame's, so
// its own title bar is counted below that place.
int RoomBelowOwnersTitle(const QWidget& owner) {
  const QScreen* screen = owner.screen() ? owner.screen() : QGuiApplication::primaryScreen();
  if (!screen) return 0;
  const int title = OwnersTitleBar(owner).height();
  const int lowerEdge = owner.frameGeometry().bottom() - owner.geometry().bottom();
  return screen->availableGeometry().bottom() + 1 - (owner.geometry().top() + title) - title - lowerEdge;
}

// A box shown over its owner leaves the owner's title shown: one that
// would stand in front of the owner's title bar (a small owner, as the
// progress window, the box centred over it) goes down, as it is shown, so
// that its frame begins at the owner's client area. Where the window system
// draws no title bar, nothing moves.
class TOwnersTitleShown : public QObject {
 public:
  TOwnersTitleShown(QWidget* owner, QWidget* box) : QObject(box), owner_(owner) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || event->spontaneous() || !watched->isWidgetType())
      return QObject::eventFilter(watched, event);
    // The box's own show first: it takes its size and its place (a dialog
    // centres itself over its owner there); then the place is looked at.
    watched->removeEventFilter(this);
    QCoreApplication::sendEvent(watched, event);
    watched->installEventFilter(this);
    auto* box = static_cast<QWidget*>(watched);
    if (owner_ && owner_->isVisible())
      if (const int top = TopBelowOwnersTitle(*box, *owner_); top >= 0) box->move(box->pos().x(), top);
    return true;
  }

 private:
  QPointer<QWidget> owner_;
};

// On X a window manager frames a window it is asked to show a moment later
// (it first puts it into its frame, then shows it): until then neither its
// place nor its title bar are known. The window system's events are taken
// until it shows, within a bound; input, timers and sockets wait for the
// box, since what they start is work. Once per window, so that one the
// window system never shows (on another desktop) keeps no box waiting twice.
// Other platforms draw the frame themselves or have none.
constexpr int kOwnerShownWaitMilliseconds = 5000;
constexpr const char* kOwnerWaitedFor = "ferianShownWaitedFor";

void WaitUntilShown(QWidget& owner) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  const QPointer<QWidget> alive(&owner);
  // Shown, or gone, or hidden meanwhile: nothing to wait for.
  const auto settled = [&alive] {
    const QWindow* window = alive ? alive->windowHandle() : nullptr;
    return !window || !alive->isVisible() || alive->isMinimized() || window->isExposed();
  };
  if (settled() || owner.property(kOwnerWaitedFor).toBool()) return;
  owner.setProperty(kOwnerWaitedFor, true);
  const QDeadlineTimer deadline(kOwnerShownWaitMilliseconds);
  while (!settled() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::X11ExcludeTimers |
                                    QEventLoop::ExcludeSocketNotifiers);
    if (!settled()) QThread::msleep(5);
  }
}

}  // namespace

void KeepOwnersTitleShown(QWidget& box, QWidget* owner, const std::function<void(int)>& fitInto) {
  if (!owner || owner == &box) return;
  WaitUntilShown(*owner);
  // A box that goes down below the title and would pass the screen's
  // bottom there is made to fit first: the window manager would pull it up.
  if (fitInto && owner->isVisible() && TopBelowOwnersTitle(box, *owner) >= 0) {
    const int room = RoomBelowOwnersTitle(*owner);
    if (box.height() > room) fitInto(room);
  }
  box.installEventFilter(new TOwnersTitleShown(owner, &box));
}

void ShowPlainMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
  QMessageBox box(icon, title, QString(), QMessageBox::Ok, parent);
  box.setText(text);
  MakePlain(box);
  KeepOwnersTitleShown(box, parent ? parent->window() : nullptr);
  box.exec();
}

TMsgResult TQtMessages::Show(TMsgKind kind, std::string_view text, TMsgResult defaultAnswer) {
  QWidget* owner = owners_ ? static_cast<QWidget*>(const_cast<void*>(owners_->current)) : nullptr;
  QMessageBox box(owner);
  box.setText(QtText(text));
  box.setWindowTitle(QtText(MessageCaption(kind)));
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (kind) {
    case TMsgKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case TMsgKind::Error: box.setIcon(QMessageBox::Critical); break;
    case TMsgKind::Information: box.setIcon(QMessageBox::Information); break;
    case TMsgKind::Plain: box.setIcon(QMessageBox::NoIcon); break;
    case TMsgKind::YesNo:
      box.setIcon(QMessageBox::Question);
      buttons = QMessageBox::Yes | QMessageBox::No;
      break;
    case TMsgKind::YesNoCancel:
      box.setIcon(QMessageBox::Question);
      buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      break;
  }
  box.setStandardButtons(buttons);
  MakePlain(box);
  if (auto* b = box.button(QMessageBox::Yes)) b->setText(QtText("Да"_w));
  if (auto* b = box.button(QMessageBox::No)) b->setText(QtText("Нет"_w));
  if (auto* b = box.button(QMessageBox::Cancel)) b->setText(QtText("Отмена"_w));
  if (auto* b = box.button(QMessageBox::Ok)) b->setText("OK");
  (void)defaultAnswer;  // a person answers
  KeepOwnersTitleShown(box, owner);
  switch (box.exec()) {
    case QMessageBox::Yes: return TMsgResult::Yes;
    case QMessageBox::No: return TMsgResult::No;
    case QMessageBox::Cancel: return TMsgResult::Cancel;
    default: break;
  }
  // A question closed by the window's close button counts as its last button.
  if (kind == TMsgKind::YesNo) return TMsgResult::No;
  if (kind == TMsgKind::YesNoCancel) return TMsgResult::Cancel;
  return TMsgResult::Ok;
}

int TQtMessages::ShowRequest(TMsgRequest& request) {
  QWidget* owner = owners_ ? static_cast<QWidget*>(const_cast<void*>(owners_->current)) : nullptr;
  TAMessageForm form(request, owner);
  // A box the caller places (its top named) stays where it is asked for;
  // another too tall for the room below the title scrolls its text there.
  if (request.position.Top < 0)
    KeepOwnersTitleShown(form, owner, [&form](int clientHeight) { form.FitInto(clientHeight); });
  form.exec();
  request.checked = form.Checked();
  return form.Result();
}

void TQtMessages::SetClipboardText(std::string_view text) { QApplication::clipboard()->setText(QtText(text)); }

void UseQtMessages(TRuntime& rt) {
  rt.messages = std::make_unique<TQtMessages>(&rt.msgOwners);
  rt.loginUi = std::make_unique<TQtLoginUi>();
}

void LogFormCreated(TRuntime& rt, std::string_view className, std::string_view windowName) {
  rt.WriteLog(std::string(className) + " " + std::string(windowName));
  LogStartLine(rt);
  rt.WriteLog("Ok");
  LogStopLine(rt);
  rt.WriteLog("");
}

}  // namespace ferian
