#include "ui/main/checkform.h"

#include <QApplication>
#include <QCloseEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include "core/startup/msgowners.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "ui/main/askchkmode.h"
#include "core/text/text.h"
#include "ui/main/qtui.h"

namespace ferian {

namespace {

QString ToQt(std::string_view text) { return QString::fromStdString(Win1251ToUtf8(text)); }

TCheckForm::TKey KeyOf(int key) {
  switch (key) {
    case Qt::Key_Escape: return TCheckForm::TKey::Escape;
    case Qt::Key_Return:
    case Qt::Key_Enter: return TCheckForm::TKey::Enter;
    case Qt::Key_Space: return TCheckForm::TKey::Space;
    default: return TCheckForm::TKey::Other;
  }
}

// The frames of the tray icon: a ring filled step by step; frame 0 is the
// still icon.
QIcon TrayFrame(int frame) {
  QPixmap pm(32, 32);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 90, 160), 3));
  p.drawEllipse(4, 4, 24, 24);
  p.setBrush(QColor(0, 140, 60));
  p.setPen(Qt::NoPen);
  p.drawPie(6, 6, 20, 20, 90 * 16, -frame * 16 * 360 / 15);
  p.end();
  return QIcon(pm);
}

constexpr int kTrayFrames = 15;

// The window types that Qt on X gives a window before those of its flags
// (a property of its window), and the toolbar's among them.
constexpr const char* kXcbWindowTypes = "_q_xcb_wm_window_type";
constexpr int kXcbToolbarType = 0x8;

// The window that started the operation: the owner of message boxes when
// the progress window is shown (the main window of a check, the protocol
// window of a save), when it is one of the program's windows on the screen.
QWidget* StartingWindow(TRuntime& rt) {
  const void* owner = rt.msgOwners.current;
  if (owner == nullptr) return nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (static_cast<const void*>(w) == owner) return w->isVisible() ? w : nullptr;
  return nullptr;
}

class TQtCheckFormView;

class TCheckFormWidget : public QWidget {
 public:
  TCheckFormWidget(TCheckForm& form) : form_(form) {}

 protected:
  void closeEvent(QCloseEvent* e) override {
    // The user cannot close the window: a close request is a Cancel.
    form_.CloseQuery();
    e->ignore();
  }
  void keyPressEvent(QKeyEvent* e) override {
    if (!form_.KeyDown(KeyOf(e->key()))) QWidget::keyPressEvent(e);
  }
  void changeEvent(QEvent* e) override {
    QWidget::changeEvent(e);
    if (e->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized))
      QTimer::singleShot(0, this, [this] { form_.Minimized(); });
  }

 private:
  TCheckForm& form_;
};

// The keys that reach the Cancel button act as Cancel, once.
class TCancelKeyFilter : public QObject {
 public:
  TCancelKeyFilter(TCheckForm& form, QObject* parent) : QObject(parent), form_(form) {}

 protected:
  bool eventFilter(QObject* obj, QEvent* e) override {
    if (e->type() == QEvent::KeyPress) {
      auto key = KeyOf(static_cast<QKeyEvent*>(e)->key());
      if (key != TCheckForm::TKey::Other) {
        form_.KeyDown(key);
        return true;
      }
    }
    if (e->type() == QEvent::KeyRelease) {
      // Space would click the button on release: the press has acted already.
      auto key = KeyOf(static_cast<QKeyEvent*>(e)->key());
      if (key != TCheckForm::TKey::Other) return true;
    }
    return QObject::eventFilter(obj, e);
  }

 private:
  TCheckForm& form_;
};

// The window that started the operation passes its activation on to the
// progress window standing over it: the window system may still activate
// the starting window (Qt on X takes a click on it for its activation),
// and the keys would then go to a disabled window.
class TStarterActivation : public QObject {
 public:
  explicit TStarterActivation(QWidget* progress) : QObject(progress), progress_(progress) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() == QEvent::WindowActivate && progress_->isVisible() && !progress_->isMinimized())
      progress_->activateWindow();
    return QObject::eventFilter(watched, e);
  }

 private:
  QWidget* progress_;
};

class TQtCheckFormView : public ICheckFormView {
 public:
  explicit TQtCheckFormView(TCheckForm& form) : form_(form) {
    widget_ = std::make_unique<TCheckFormWidget>(form);
    QWidget* w = widget_.get();
    w->setObjectName("CheckForm");
    w->setFixedSize(442, 75);
    QFont font = w->font();
    font.setPointSize(8);
    w->setFont(font);
    label1_ = PlainLabel(w);
    label1_->setGeometry(8, 0, 425, 13);
    gauge_ = new QProgressBar(w);
    gauge_->setGeometry(8, 16, 425, 20);
    gauge_->setTextVisible(true);
    label2_ = PlainLabel(w);
    label2_->setGeometry(8, 40, 345, 13);
    label3_ = PlainLabel(w);
    label3_->setGeometry(8, 56, 345, 13);
    cancel_ = new QPushButton(ToQt("Отмена"_w), w);
    cancel_->setGeometry(360, 44, 75, 25);
    cancel_->setAutoDefault(false);
    cancel_->installEventFilter(new TCancelKeyFilter(form, cancel_));
    QObject::connect(cancel_, &QPushButton::clicked, w, [this] { form_.CloseQuery(); });
    ApplyFlags();
  }

  ~TQtCheckFormView() override {
    // Message boxes after the operation belong to the window before it; the
    // widget goes with this view, so no owner may name it afterwards.
    if (ownerPushed_) PopMsgOwner(form_.Runtime(), widget_.get());
    ForgetMsgOwner(form_.Runtime(), widget_.get());
    if (animation_) animation_->stop();
    if (tray_) tray_->hide();
  }

  QWidget* Widget() const { return widget_.get(); }

  void ShowWindow() override {
    if (QScreen* s = QApplication::primaryScreen()) {
      const QRect r = s->availableGeometry();
      widget_->move(r.center() - QPoint(widget_->width() / 2, widget_->height() / 2));
    }
    starter_ = StartingWindow(form_.Runtime());
    StandOverStarter();
    widget_->show();
    widget_->raise();
    widget_->activateWindow();
    // While it exists the progress window owns the message boxes.
    if (!ownerPushed_) {
      PushMsgOwner(form_.Runtime(), widget_.get());
      ownerPushed_ = true;
    }
  }

  void Changed() override {
    widget_->setWindowTitle(ToQt(form_.Caption()));
    label1_->setText(ToQt(form_.Label1()));
    label2_->setText(ToQt(form_.Label2()));
    label3_->setText(ToQt(form_.Label3()));
    // QProgressBar counts in int; the gauge's range is scaled down if needed.
    long long lo = form_.GaugeMin(), hi = form_.GaugeMax(), pos = form_.Progress();
    long long div = 1;
    while ((hi - lo) / div > 1000000000LL) div *= 10;
    gauge_->setRange(static_cast<int>(lo / div), static_cast<int>(hi / div));
    gauge_->setValue(static_cast<int>(pos / div));
    cancel_->setVisible(form_.CancelVisible());
    cancel_->setEnabled(form_.CancelEnabled());
    if (minimizable_ != form_.CanMinimize()) ApplyFlags();
  }

  void FocusCancel() override { cancel_->setFocus(Qt::OtherFocusReason); }
  bool CancelFocused() const override { return widget_->focusWidget() == cancel_; }

  bool CreateTray(bool animated) override {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return false;
    tray_ = std::make_unique<QSystemTrayIcon>();
    tray_->setIcon(TrayFrame(0));
    if (tray_->icon().isNull()) {
      tray_.reset();
      return false;
    }
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, widget_.get(),
                     [this](QSystemTrayIcon::ActivationReason) { form_.RestoreCheckForm(kShow); });
    animation_ = std::make_unique<QTimer>();
    animation_->setInterval(100);
    QObject::connect(animation_.get(), &QTimer::timeout, widget_.get(), [this] {
      frame_ = (frame_ + 1) % kTrayFrames;
      if (tray_) tray_->setIcon(TrayFrame(frame_));
    });
    (void)animated;
    return true;
  }

  bool ActivateTray(bool animated) override {
    if (!tray_) return false;
    tray_->show();
    if (!tray_->isVisible()) return false;
    if (animated) animation_->start();
    return true;
  }

  void DeactivateTray() override {
    if (animation_) animation_->stop();
    if (tray_) {
      tray_->hide();
      tray_->setIcon(TrayFrame(0));
    }
    frame_ = 0;
  }

  void SetTrayHint(std::string_view hint) override {
    if (tray_) tray_->setToolTip(PlainToolTip(ToQt(hint)));
  }

  void HideWindow() override { widget_->hide(); }

  void RestoreWindow(int showCommand) override {
    widget_->setWindowState(widget_->windowState() & ~Qt::WindowMinimized);
    if (showCommand != 0) {
      const bool wasWithoutActivation = widget_->testAttribute(Qt::WA_ShowWithoutActivating);
      if (showCommand == kShowNoActivate) widget_->setAttribute(Qt::WA_ShowWithoutActivating, true);
      widget_->show();
      widget_->raise();
      widget_->setAttribute(Qt::WA_ShowWithoutActivating, wasWithoutActivation);
    }
  }

  void PinOnTop() override {
    if (widget_->windowFlags() & Qt::WindowStaysOnTopHint) return;
    const bool visible = widget_->isVisible();
    widget_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    StandOverStarter();
    if (visible) widget_->show();
  }

 private:
  // The window stands over the window that started the operation, which
  // the run keeps disabled: that window is its owner, so that the window
  // manager keeps it above that window when that one is clicked or raised
  // and gives it the focus meant for that window (Escape reaches Cancel),
  // and its input is blocked; the run itself goes on, the window is not
  // run modally. A window pinned on top (batch runs) has the desktop as its
  // owner instead. Run while the window is hidden: the window system takes
  // the owner and the modality as the window is shown.
  void StandOverStarter() {
    const bool pinned = (widget_->windowFlags() & Qt::WindowStaysOnTopHint) != 0;
    QWidget* owner = pinned || !starter_ || !starter_->isVisible() ? nullptr : starter_.data();
    widget_->setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
    if (owner) widget_->winId();  // the native window, to take its owner
    if (QWindow* window = widget_->windowHandle()) window->setTransientParent(owner ? owner->windowHandle() : nullptr);
    delete activation_;
    activation_ = nullptr;
    if (owner) {
      activation_ = new TStarterActivation(widget_.get());
      owner->installEventFilter(activation_);
    }
  }

  // The border icons: the system menu and minimise when the window may be
  // minimised, else none. A window manager offers minimise on a dialog
  // whatever its buttons (openbox does), and minimising the window minimises
  // the window it stands over with it: a window that may not be minimised
  // tells the X window manager it is a toolbar first (then a dialog), which
  // window managers (openbox among them) do not offer to minimise. The type
  // is read as the flags reach the native window, which the window keeps
  // through the flags' changes.
  void ApplyFlags() {
    minimizable_ = form_.CanMinimize();
    const bool visible = widget_->isVisible();
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (minimizable_) flags |= Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint;
    if (widget_->windowFlags() & Qt::WindowStaysOnTopHint) flags |= Qt::WindowStaysOnTopHint;
    widget_->winId();
    if (QWindow* window = widget_->windowHandle())
      window->setProperty(kXcbWindowTypes, minimizable_ ? QVariant() : QVariant(kXcbToolbarType));
    if (visible) {
      // Shown: the flags go to the native window as it stands. Set through
      // the widget they would hide the window and show it afresh, and the
      // window manager would frame it afresh: a title bar higher or lower
      // than before, while the window kept its former place in mind (a box
      // over it is placed by that place).
      widget_->overrideWindowFlags(flags);
      if (QWindow* window = widget_->windowHandle()) window->setFlags(flags);
      return;
    }
    widget_->setWindowFlags(flags);
    StandOverStarter();
  }

  TCheckForm& form_;
  std::unique_ptr<TCheckFormWidget> widget_;
  QPointer<QWidget> starter_;  // the window that started the operation
  TStarterActivation* activation_ = nullptr;  // a child of the window, over starter_
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
  QLabel* label3_ = nullptr;
  QProgressBar* gauge_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::unique_ptr<QSystemTrayIcon> tray_;
  std::unique_ptr<QTimer> animation_;
  int frame_ = 0;
  bool minimizable_ = false;
  bool ownerPushed_ = false;
};

}  // namespace

std::unique_ptr<ICheckFormView> MakeQtCheckFormView(TCheckForm& form) {
  return std::make_unique<TQtCheckFormView>(form);
}

QWidget* CheckFormWidget(ICheckFormView* view) {
  auto* qv = dynamic_cast<TQtCheckFormView*>(view);
  return qv ? qv->Widget() : nullptr;
}

void TQtMessagePump::ProcessMessages() { QCoreApplication::processEvents(); }

namespace {

// The user's input while the program waits: taken off the queue and dropped,
// so that it acts neither now nor after the wait. A close request of the
// window manager counts as a click.
class TInputDropper : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::NonClientAreaMouseButtonDblClick:
      case QEvent::NonClientAreaMouseMove:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::InputMethod:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TouchCancel:
      case QEvent::TabletPress:
      case QEvent::TabletMove:
      case QEvent::TabletRelease:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return true;
      case QEvent::Close:
        return event->spontaneous();
      default:
        return false;
    }
  }
};

}  // namespace

void TQtMessagePump::ProcessPaintMessages() {
  // The window system's events are taken (an uncovered window is drawn
  // again), their input dropped; timers and sockets wait for the end of the
  // wait, since what they start is work. Calls already posted to the event
  // queue are delivered: Qt takes them with the window system's events.
  TInputDropper dropper;
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return;
  app->installEventFilter(&dropper);
  QCoreApplication::processEvents(QEventLoop::X11ExcludeTimers | QEventLoop::ExcludeSocketNotifiers);
  app->removeEventFilter(&dropper);
}

void UseQtProgressWindows(TRuntime& rt) {
  rt.CheckFormViews = [](TCheckForm& form) { return MakeQtCheckFormView(form); };
  rt.pump = std::make_unique<TThrottledPump>(std::make_unique<TQtMessagePump>());
  rt.Checkers.AskCheckMode = [](TRuntime& r, TCheckDoc& main) { return AskCheckModeQt(r, main); };
}

}  // namespace ferian
