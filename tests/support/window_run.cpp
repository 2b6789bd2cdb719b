#include "tests/support/window_run.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QFontMetrics>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <qpa/qwindowsysteminterface.h>
#endif
#include <cstdlib>
#include <filesystem>
#include <map>

#include "checklib/criteria/usercriteria.h"
#include "checklib/online/xmlschema.h"
#include "checks/goods/register.h"
#include "checks/other/register.h"
#include "checks/transit_value/register.h"
#include "core/files/fileio.h"
#include "core/run/checkrun.h"
#include "core/startup/cmdline.h"
#include "core/startup/runtime.h"
#include "core/startup/startup.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "script/bindings/units.h"
#include "script/checks/scriptrun.h"
#include "ui/main/checkform.h"
#include "ui/main/qtui.h"
#include "ui/main/startforms.h"
#include "ui/main/startwindows.h"
#include "tests/support/test_paths.h"

namespace ferian::testing {

namespace fs = std::filesystem;

namespace {

// A run whose next step has not come for this long is taken for hanging:
// what is open is closed and the test fails. Only a failing run waits for
// it; the steps themselves wait for states, never for a time.
constexpr int kWatchdogMilliseconds = 1000;
constexpr int kHangingSeconds = 300;

void RunRegisteredCheck(TRuntime& rt) {
  RegisterGoodsDeclarationChecks(rt);
  script::RegisterScriptChecks(rt);
  RegisterTransitValueChecks(rt);
  RegisterOtherChecks(rt);
  RegisterUserCriteriaWalk(rt);
  RunCheck(rt);
}

// Looks at the steps again whenever a window shows, hides, is enabled or
// disabled, is activated or closes: the states the steps wait for. The look
// is posted, so it comes at the next processing of events, in the main loop,
// in a modal window's loop or in a check's message pump alike.
class TStepTrigger : public QObject {
 public:
  TStepTrigger(std::function<void()> look, std::vector<QString>& seen) : look_(std::move(look)), seen_(seen) {}

  void Request() {
    if (posted_) return;
    posted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
          posted_ = false;
          look_();
        },
        Qt::QueuedConnection);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
        if (auto* w = qobject_cast<QWidget*>(watched); w && w->isWindow() && !w->objectName().isEmpty())
          seen_.push_back(w->objectName());
        [[fallthrough]];
      case QEvent::Hide:
      case QEvent::EnabledChange:
      case QEvent::WindowActivate:
      case QEvent::WindowDeactivate:
      case QEvent::Close:
        if (watched->isWidgetType()) Request();
        break;
      default: break;
    }
    return false;
  }

 private:
  std::function<void()> look_;
  std::vector<QString>& seen_;
  bool posted_ = false;
};

// The message pump of a check or of a long load, noting for the steps what
// was the modal window when each call began. Inside the pump the program is
// busy (a table half opened, a check running): only the progress window and
// a window the pump itself opened take a step there; the other steps wait
// until the pump returns, and are looked at again then.
class TNotingPump : public TQtMessagePump {
 public:
  TNotingPump(std::vector<QWidget*>& entered, std::function<void()> left)
      : entered_(entered), left_(std::move(left)) {}
  void ProcessMessages() override {
    entered_.push_back(QApplication::activeModalWidget());
    TQtMessagePump::ProcessMessages();
    entered_.pop_back();
    if (entered_.empty()) left_();
  }
  // A wait that only repaints (a layout, an external program) is as busy.
  void ProcessPaintMessages() override {
    entered_.push_back(QApplication::activeModalWidget());
    TQtMessagePump::ProcessPaintMessages();
    entered_.pop_back();
    if (entered_.empty()) left_();
  }

 private:
  std::vector<QWidget*>& entered_;
  std::function<void()> left_;
};

bool NameMatches(const QWidget* w, const QString& name) {
  return w->objectName() == name || QString(w->metaObject()->className()) == name;
}

std::string ShotFolder() {
  const std::string folder = std::string(FERIAN_BINARY_DIR) + "/tests/screenshots/";
  ForceDirectories(folder);
  return folder;
}

std::string CurrentTestName() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return info ? std::string(info->test_suite_name()) + "." + info->name() : "window";
}

}  // namespace

struct TWindowRun::TStep {
  // Enabled: visible and taking input (a key sent to a disabled window is lost).
  enum class TWait { Visible, Enabled, OnTop, Idle } wait;
  QString window;
  TAction action;
};

TBoxesAnswered::TBoxesAnswered() {
  timer_.setInterval(10);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      texts_.push_back(FromQtText(box->text()));
      box->done(QMessageBox::Ok);
    }
  });
  timer_.start();
}

void SendKey(QWidget* widget, int key) {
  // The window becomes the active one at once, without processing events
  // first: events processed here could run the next steps, or a check,
  // before the key is given.
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
  QApplication::setActiveWindow(widget->window());
#else
  widget->window()->activateWindow();
  QWindowSystemInterface::flushWindowSystemEvents();
#endif
  QTest::keyClick(widget, static_cast<Qt::Key>(key));
}

void ChooseCheckMenuItem(QWidget* main, const char* item) {
  Q_EMIT main->findChild<QMenu*>("CheckMenu")->aboutToShow();
  QAction* action = main->findChild<QAction*>(item);
  ASSERT_NE(action, nullptr) << item;
  ASSERT_TRUE(action->isEnabled()) << item;
  action->trigger();
}

QWidget* VisibleWindow(const QString& name) {
  for (QWidget* w : QApplication::allWidgets())
    if (w->isVisible() && NameMatches(w, name)) return w;
  return nullptr;
}

bool TextWhole(const QLabel* label) {
  if (!label || !label->isVisibleTo(label->window())) return false;
  const QFontMetrics metrics(label->font());
  const QRect room = label->contentsRect();
  for (const QString& line : label->text().split('\n'))
    if (metrics.horizontalAdvance(line) > room.width()) return false;
  const QRect inWindow(label->mapTo(label->window(), QPoint(0, 0)), label->size());
  return label->window()->rect().contains(inWindow);
}

QString ShownText(const QLabel* label) {
  if (!label) return {};
  QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(const_cast<QLabel*>(label));
  return shown ? shown->text(QAccessible::Name) : QString();
}

std::vector<std::string> RichTextLabels(const QWidget* widget) {
  std::vector<std::string> found;
  if (!widget) return found;
  std::vector<const QLabel*> labels;
  if (auto* self = qobject_cast<const QLabel*>(widget)) labels.push_back(self);
  for (const QLabel* label : widget->findChildren<QLabel*>()) labels.push_back(label);
  for (const QLabel* label : labels)
    if (label->textFormat() != Qt::PlainText && label->pixmap().isNull())
      found.push_back(label->objectName().toStdString() + " \"" + label->text().toStdString() + "\"");
  return found;
}

bool NotBlank(const QWidget* window) {
  const QImage image = const_cast<QWidget*>(window)->grab().toImage();
  if (image.isNull() || image.width() == 0 || image.height() == 0) return false;
  std::map<QRgb, long long> counts;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ++counts[image.pixel(x, y)];
  long long commonest = 0;
  for (const auto& [colour, count] : counts) commonest = std::max(commonest, count);
  const long long total = static_cast<long long>(image.width()) * image.height();
  return (total - commonest) * 100 >= total * 2;
}

TWindowRun::TWindowRun() {
  const std::string build = FERIAN_BINARY_DIR;
  prog = dir.File("prog/");
  ForceDirectories(prog);
  fs::copy(build + "/app/Parvek", prog + "Parvek", fs::copy_options::recursive);
  ForceDirectories(dir.File("docs"));
  fs::copy(build + "/samples/docs/gtd1", dir.File("docs/gtd1"), fs::copy_options::recursive);
  docs = dir.File("docs/gtd1/");
  fs::copy(build + "/samples/zorvel", dir.File("zorvel"), fs::copy_options::recursive);
  zorvel = dir.File("zorvel/");
  userDir = dir.File("data/Vorn/Zrv/");
  ForceDirectories(userDir);
  protocol = dir.File("protocol.txt");
}

TWindowRun::~TWindowRun() = default;

void TWindowRun::WriteSettings(const std::vector<std::string>& optionLines) {
  std::string text = "[Directory]\r\nZRVPath=" + zorvel + "\r\nBaseDir=" + docs + "\r\n[Options]\r\nLog=YES\r\n" +
                     "ErrFileName=" + protocol + "\r\nErrFileExtid=1\r\n";
  for (const std::string& line : optionLines) text += line + "\r\n";
  dir.Write("data/Vorn/Zrv/Parvek.ini", text);
}

TWindowRun& TWindowRun::When(const QString& window, TAction action) {
  steps_.push_back({TStep::TWait::Visible, window, std::move(action)});
  return *this;
}

TWindowRun& TWindowRun::WhenOnTop(const QString& window, TAction action) {
  steps_.push_back({TStep::TWait::OnTop, window, std::move(action)});
  return *this;
}

TWindowRun& TWindowRun::WhenIdle(TAction action) {
  steps_.push_back({TStep::TWait::Idle, "CheckMainForm", std::move(action)});
  return *this;
}

TWindowRun& TWindowRun::Key(const QString& window, int key) {
  steps_.push_back({TStep::TWait::Enabled, window, [key](QWidget* w) { SendKey(w, key); }});
  return *this;
}

TWindowRun& TWindowRun::Screenshot(const QString& window, const std::string& shotName) {
  return When(window, [this, shotName](QWidget* w) {
    const std::string file = ShotFolder() + CurrentTestName() + "-" + shotName + ".png";
    EXPECT_TRUE(w->grab().save(QString::fromStdString(file))) << file;
    EXPECT_TRUE(NotBlank(w)) << "blank window in " << file;
    shots_.push_back(file);
  });
}

void TWindowRun::Run(const std::vector<std::string>& params) {
  ::setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", dir.File("cache").c_str(), 1);
  seen_.clear();
  rt_ = std::make_unique<TRuntime>();
  TRuntime& rt = *rt_;
  // As the program: the class library's bindings start with every engine.
  script::bindings::InstallBindingUnits(rt);
  // As the program: a malformed document of XML mode is named by its place.
  rt.XmlFaultPlace = XmlFaultPlace;
  rt.ProgramVersion = "1.1.5.10";
  std::vector<std::string> args = {prog + "ferian"};
  args.insert(args.end(), params.begin(), params.end());
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  SetCommandLine(rt, static_cast<int>(argv.size()), argv.data());
  FixStartFolders(rt, prog);
  OpenRunLog(rt);
  WriteStartBanner(rt);
  DecideBatchRun(rt);
  SetupFormats(rt);

  const TWindowInterfaces interfaces(rt);
  // Every call of the message pump processes the window events, not only
  // one every few milliseconds: what a step waits for during a check (a
  // progress window shown) is then looked at by the count of the check's
  // polls, never by the clock.
  std::vector<QWidget*> pumpEntered;
  bool waitedForThePump = false;
  std::function<void()> pumpLeft = [] {};
  rt.pump = std::make_unique<TNotingPump>(pumpEntered, [&pumpLeft] { pumpLeft(); });
  // The start-up's splash, as the program shows it in an interactive run.
  std::unique_ptr<TSplashForm> splash;
  if (!rt.CommandLineMode) {
    splash = std::make_unique<TSplashForm>(rt);
    splash->show();
    const std::string file = ShotFolder() + CurrentTestName() + "-splash.png";
    EXPECT_TRUE(splash->grab().save(QString::fromStdString(file))) << file;
    EXPECT_TRUE(NotBlank(splash.get())) << "blank window in " << file;
    EXPECT_TRUE(TextWhole(splash->Label1)) << "the splash's line is cut: " << file;
  }
  ASSERT_TRUE(InitProgram(rt, DefaultInitReaders()));
  rt.WriteLog("Создание форм"_w);
  rt.msgOwners = TMsgOwners{};
  TMainWindows windows = CreateMainWindows(rt, [this](TRuntime& r) {
    struct TChecking {
      bool& flag;
      ~TChecking() { flag = false; }
    } checking{checking_ = true};
    RunRegisteredCheck(r);
  });
  if (splash) {
    splash->hide();
    splash.reset();
  }
  LogInitDone(rt, windows.mainFormName);
  QWidget* main = windows.mainWindow;

  std::size_t next = 0;
  bool hanging = false;
  int quietSeconds = 0;
  QEventLoop loop;
  std::function<void()> look;
  TStepTrigger trigger([&] { look(); }, seen_);
  look = [&] {
    if (!main->isVisible()) {
      loop.quit();
      return;
    }
    if (hanging || next >= steps_.size()) return;
    const TStep& step = steps_[next];
    QWidget* target = nullptr;
    if (step.wait == TStep::TWait::Idle) {
      if (!checking_ && main->isEnabled() && !QApplication::activeModalWidget() && !VisibleWindow("CheckForm"))
        target = main;
    } else {
      target = VisibleWindow(step.window);
      if (target && step.wait == TStep::TWait::Enabled && !target->window()->isEnabled()) target = nullptr;
      if (target && step.wait == TStep::TWait::OnTop &&
          (QApplication::activeModalWidget() != target->window() || VisibleWindow("CheckForm")))
        target = nullptr;
    }
    if (target && !pumpEntered.empty() && !NameMatches(target->window(), "CheckForm")) {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal != target->window() || modal == pumpEntered.back()) {
        waitedForThePump = true;
        target = nullptr;
      }
    }
    if (!target) return;
    ++next;
    quietSeconds = 0;
    // The action runs here, while the state it waited for holds: it may open
    // a modal window or start a check, during which the next steps are
    // looked at (from that window's loop or the check's pump).
    const TAction action = step.action;
    action(target);
    trigger.Request();
  };
  pumpLeft = [&] {
    if (!waitedForThePump) return;
    waitedForThePump = false;
    trigger.Request();
  };
  qApp->installEventFilter(&trigger);
  main->show();
  trigger.Request();

  QTimer watchdog;
  watchdog.setInterval(kWatchdogMilliseconds);
  QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
    if (!hanging && ++quietSeconds * kWatchdogMilliseconds / 1000 > kHangingSeconds) {
      if (next < steps_.size())
        ADD_FAILURE() << "step " << next << " never came: " << steps_[next].window.toStdString();
      else
        ADD_FAILURE() << "the run did not end after its last step";
      hanging = true;
    }
    if (!hanging) return;
    // A check that runs on (a user script's loop) is stopped, so that the
    // failed run ends instead of waiting for ever.
    rt.CheckAborted = true;
    // Close what is open, innermost first, until the main window is gone.
    if (QWidget* modal = QApplication::activeModalWidget())
      modal->close();
    else if (QWidget* progress = VisibleWindow("CheckForm"))
      progress->hide();
    else
      main->close();
    trigger.Request();
  });
  watchdog.start();
  loop.exec();
  watchdog.stop();
  qApp->removeEventFilter(&trigger);
  EXPECT_EQ(next, steps_.size()) << "not every step ran";
  steps_.clear();
  // The pump notes into this run's steps, which end here.
  rt.pump = std::make_unique<TQtMessagePump>();
  // Messages after the windows are gone go to the log.
  rt.messages = std::make_unique<THeadlessMessages>(&rt.log);
}

TRuntime& TWindowRun::Runtime() { return *rt_; }

std::string TWindowRun::Read(const std::string& path) const {
  std::string bytes;
  ReadWholeFile(path, bytes);
  return bytes;
}

std::string TWindowRun::Log() const { return Read(userDir + "Dolmex.log"); }

int TWindowRun::Seen(const QString& window) const {
  int count = 0;
  for (const QString& name : seen_)
    if (name == window) ++count;
  return count;
}

}  // namespace ferian::testing
