#include "ui/main/checkform.h"
#include "ui/main/amessageform.h"
#include "ui/main/askchkmode.h"
#include "ui/main/qtui.h"
#include "ui/main/selectform.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDialog>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <deque>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "core/startup/msgbox.h"
#include "core/startup/msgowners.h"
#include "core/startup/runtime.h"
#include "core/files/fileio.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_run.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"
#include "tests/ui/qt_environment.h"
#include "core/text/text.h"

using namespace ferian;

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

void App() {}

class TScriptedMessages : public IMessageUi {
 public:
  std::deque<TMsgResult> answers;
  std::vector<std::string> asked;
  TMsgResult Show(TMsgKind, std::string_view text, TMsgResult def) override {
    asked.emplace_back(text);
    if (answers.empty()) return def;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
};

struct Fixture {
  TRuntime rt;
  TScriptedMessages* msgs;
  Fixture() {
    App();
    auto m = std::make_unique<TScriptedMessages>();
    msgs = m.get();
    rt.messages = std::move(m);
    UseQtProgressWindows(rt);
  }
  QWidget* Window() { return CheckFormWidget(rt.CheckProgressForm->View()); }
  QPushButton* Cancel() {
    for (auto* b : Window()->findChildren<QPushButton*>()) return b;
    return nullptr;
  }
  void Key(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
  }
};

}  // namespace

TEST(CheckFormWindow, CancelAsksBeforeSettingTheStopFlag) {
  Fixture fx;
  ShowCheckForm(fx.rt, true, "Проверка документа"_w, "", "", 10);
  ASSERT_NE(fx.Window(), nullptr);
  EXPECT_TRUE(fx.Window()->isVisible());
  ASSERT_NE(fx.Cancel(), nullptr);
  EXPECT_EQ(fx.Cancel()->text(), QString::fromUtf8(u8"Отмена"));

  fx.msgs->answers = {TMsgResult::No};
  fx.Cancel()->click();
  ASSERT_EQ(fx.msgs->asked.size(), 1u);
  EXPECT_EQ(fx.msgs->asked[0], "Прервать проверку?"_w);
  EXPECT_FALSE(fx.rt.CheckAborted);
  EXPECT_TRUE(fx.Cancel()->isEnabled());

  fx.msgs->answers = {TMsgResult::Yes};
  fx.Cancel()->click();
  EXPECT_TRUE(fx.rt.CheckAborted);
  EXPECT_FALSE(fx.Cancel()->isEnabled());
  EXPECT_TRUE(fx.Window()->isVisible());
  FreeCheckForm(fx.rt);
}

TEST(CheckFormWindow, CannotBeClosed) {
  Fixture fx;
  ShowCheckForm(fx.rt, false, "", "", "", 1);
  EXPECT_FALSE(fx.Window()->close());
  EXPECT_TRUE(fx.Window()->isVisible());
  EXPECT_TRUE(fx.msgs->asked.empty());  // Cancel hidden: nothing asked
  EXPECT_FALSE(fx.Cancel()->isVisible());

  SetCheckCancelable(fx.rt, true);
  fx.msgs->answers = {TMsgResult::No};
  EXPECT_FALSE(fx.Window()->close());  // a close request is a Cancel
  EXPECT_EQ(fx.msgs->asked.size(), 1u);
  EXPECT_TRUE(fx.Window()->isVisible());
  EXPECT_FALSE(fx.rt.CheckAborted);
  FreeCheckForm(fx.rt);
}

TEST(CheckFormWindow, EscapeEnterSpaceActAsCancel) {
  for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Space}) {
    Fixture fx;
    ShowCheckForm(fx.rt, true, "", "", "", 3);
    StepCheckProgress(fx.rt, 1);  // Cancel becomes the active control
    fx.msgs->answers = {TMsgResult::Yes};
    fx.Key(fx.Cancel(), key);
    EXPECT_EQ(fx.msgs->asked.size(), 1u) << key;
    EXPECT_TRUE(fx.rt.CheckAborted) << key;
    FreeCheckForm(fx.rt);
  }
  // Keys on the window itself while Cancel is hidden: nothing.
  Fixture fx;
  ShowCheckForm(fx.rt, false, "", "", "", 3);
  fx.Key(fx.Window(), Qt::Key_Escape);
  EXPECT_TRUE(fx.msgs->asked.empty());
  EXPECT_TRUE(fx.Window()->isVisible());
  FreeCheckForm(fx.rt);
}

TEST(AskChkModeWindow, ConfirmedChoiceAndCancel) {
  Fixture fx;
  TCheckModeChoice choice;
  choice.Linked.Checked = false;
  const bool ok = ExecAskChkModeForm(fx.rt, choice, nullptr, [](QWidget* form) {
    form->findChild<QCheckBox*>("CheckBox4")->click();
    form->findChild<QCheckBox*>("CheckBox2")->click();
    form->findChild<QPushButton*>("OkButton")->click();
  });
  EXPECT_TRUE(ok);
  EXPECT_TRUE(choice.Logical.Checked);
  EXPECT_TRUE(choice.Linked.Checked);
  EXPECT_FALSE(choice.User.Checked);
  TCheckModeChoice other;
  EXPECT_FALSE(ExecAskChkModeForm(fx.rt, other, nullptr,
                                  [](QWidget* form) { form->findChild<QPushButton*>("CancelButton")->click(); }));
}

TEST(AskChkModeWindow, EnterActsAsOkOnlyWhileOkIsEnabled) {
  Fixture fx;
  TCheckModeChoice choice;
  choice.User = {false, false};
  static bool stayedOpen = false;
  static bool okEnabled = true;
  static QString title;
  stayedOpen = false;
  const bool ok = ExecAskChkModeForm(fx.rt, choice, nullptr, [](QWidget* form) {
    title = form->windowTitle();
    // Nothing left to check: no logical control, no electronic documents.
    form->findChild<QCheckBox*>("CheckBox3")->click();
    form->findChild<QCheckBox*>("CheckBox1")->click();
    okEnabled = form->findChild<QPushButton*>("OkButton")->isEnabled();
    QTest::keyClick(form->findChild<QCheckBox*>("CheckBox2"), Qt::Key_Return);
    stayedOpen = form->isVisible();
    QTest::keyClick(form, Qt::Key_Escape);
  });
  EXPECT_FALSE(ok);
  EXPECT_FALSE(okEnabled);
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(title, QString::fromStdString(Win1251ToUtf8("Выберите критерии проверки документа"_w)));
}

// ---- the window that started the check ---------------------------------------------------

// The progress window stands over the window that started the check: that
// window is its owner (the window system keeps it above) and is blocked
// while it stands; an activation of that window passes on to it. Without
// a starting window, and pinned on top in a batch run (the desktop its
// owner), it stands alone.
TEST(CheckFormWindow, StandsOverTheWindowThatStartedTheCheck) {
  Fixture fx;
  QWidget main;
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, 60000));
  PushMsgOwner(fx.rt, &main);
  ShowCheckForm(fx.rt, true, "", "", "", 3);
  QWidget* progress = fx.Window();
  ASSERT_NE(progress->windowHandle(), nullptr);
  EXPECT_EQ(progress->windowHandle()->transientParent(), main.windowHandle());
  EXPECT_EQ(progress->windowModality(), Qt::WindowModal);
  // Under a window manager an activation takes its way through the manager,
  // the main window's and then the progress window's: it is waited for.
  main.activateWindow();
  EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == progress; }, 60000))
      << "active: " << QApplication::activeWindow();
  FreeCheckForm(fx.rt);

  fx.rt.CommandLineMode = true;
  ShowCheckForm(fx.rt, true, "", "", "", 3);
  ASSERT_NE(fx.Window()->windowHandle(), nullptr);
  EXPECT_EQ(fx.Window()->windowHandle()->transientParent(), nullptr);
  EXPECT_EQ(fx.Window()->windowModality(), Qt::NonModal);
  FreeCheckForm(fx.rt);
  PopMsgOwner(fx.rt, &main);

  fx.rt.CommandLineMode = false;
  ShowCheckForm(fx.rt, true, "", "", "", 3);
  ASSERT_NE(fx.Window()->windowHandle(), nullptr);
  EXPECT_EQ(fx.Window()->windowHandle()->transientParent(), nullptr);
  EXPECT_EQ(fx.Window()->windowModality(), Qt::NonModal);
  FreeCheckForm(fx.rt);
}

// ---- the same under a window manager -------------------------------------------------------

namespace {

// The programs of an X display with a window manager: a test that needs
// them skips, naming those missing.
constexpr const char* kXPrograms[] = {"Xvfb", "openbox", "xdotool", "xprop", "xwininfo"};

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  std::string folder;
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && ::access((folder + "/" + name).c_str(), X_OK) == 0) return folder + "/" + name;
  return {};
}

// A program started with the test's environment, the variables given in place of theirs,
// its output into a file; ended (SIGTERM, then SIGKILL) with the object.
class TProgram {
 public:
  TProgram(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, const std::string& output,
           int keepFd = -1) {
    std::vector<std::string> env;
    const auto replaced = [&extraEnv](std::string_view item) {
      for (const std::string& extra : extraEnv)
        if (item.substr(0, item.find('=') + 1) == extra.substr(0, extra.find('=') + 1)) return true;
      return false;
    };
    for (char** e = environ; *e; ++e)
      if (!replaced(*e)) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> cargv, cenv;
    std::vector<std::string> args = argv;
    for (std::string& a : args) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (std::string& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    if (posix_spawn(&pid_, cargv[0], &actions, nullptr, cargv.data(), cenv.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~TProgram() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int waited = 0; waited < 500; ++waited) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
      ::usleep(10000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  TProgram(const TProgram&) = delete;
  TProgram& operator=(const TProgram&) = delete;

  bool Started() const { return pid_ > 0; }
  // Its exit status once it ends, within the seconds given (-1 still running: ended).
  int Wait(int seconds) {
    int status = 0;
    for (long waited = 0; waited <= seconds * 100L; ++waited) {
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      ::usleep(10000);
    }
    return -1;
  }

 private:
  pid_t pid_ = -1;
};

// The bound of each wait for the X server, the window manager, a window, a
// program's start or end and an X tool: a bound that only a hang reaches.
// On a machine whose every core is busy a window manager takes seconds to
// frame a window and a program under Qt tens of seconds to show one; a test
// waits for the event itself, never for a time.
constexpr int kXWaitMilliseconds = 300000;
// The bound of a whole windows' side of a test (a process of its own):
// every wait of it at its bound is a hang.
constexpr int kWindowsSideSeconds = 1200;

// Runs an X client tool (xprop, xdotool) to its end while the windows go on
// processing their events; its standard output.
std::string RunXTool(const QStringList& args) {
  QProcess tool;
  tool.start(args.front(), args.mid(1));
  if (!tool.waitForStarted(kXWaitMilliseconds)) return {};
  const QDeadlineTimer deadline(kXWaitMilliseconds);
  while (tool.state() != QProcess::NotRunning && !deadline.hasExpired()) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    tool.waitForFinished(5);
  }
  return tool.readAllStandardOutput().toStdString();
}

// The values of a list property of the root window or of a window, as xprop
// writes them ("NAME(TYPE) = a, b" or "NAME(TYPE): window id # a, b").
std::vector<std::string> PropertyValues(const QStringList& window, const char* property) {
  QStringList args = {"xprop"};
  args << window << property;
  const std::string out = RunXTool(args);
  std::vector<std::string> values;
  std::size_t from = out.find('#');
  if (from == std::string::npos) from = out.find(" = ");
  if (from == std::string::npos) return values;
  std::istringstream in(out.substr(from + (out[from] == '#' ? 1 : 3)));
  std::string value;
  while (std::getline(in, value, ',')) {
    const std::size_t first = value.find_first_not_of(" \n");
    const std::size_t last = value.find_last_not_of(" \n");
    if (first != std::string::npos) values.push_back(value.substr(first, last - first + 1));
  }
  return values;
}

// A window list that the window manager keeps on the root window
// (_NET_CLIENT_LIST_STACKING: bottom to top).
std::vector<unsigned long> RootWindows(const char* property) {
  std::vector<unsigned long> ids;
  for (const std::string& id : PropertyValues({"-root"}, property)) {
    try {
      ids.push_back(std::stoul(id, nullptr, 16));
    } catch (const std::exception&) {
    }
  }
  return ids;
}

int StackingPlace(unsigned long window) {
  const std::vector<unsigned long> stack = RootWindows("_NET_CLIENT_LIST_STACKING");
  const auto at = std::find(stack.begin(), stack.end(), window);
  return at == stack.end() ? -1 : static_cast<int>(at - stack.begin());
}

unsigned long ActiveWindow() {
  const std::vector<unsigned long> active = RootWindows("_NET_ACTIVE_WINDOW");
  return active.empty() ? 0 : active.front();
}

std::vector<std::string> WindowProperty(unsigned long window, const char* property) {
  return PropertyValues({"-id", QString::number(window)}, property);
}

// The window manager manages the window: it lists it and has put it into its frame.
bool Managed(unsigned long window) {
  const std::vector<unsigned long> clients = RootWindows("_NET_CLIENT_LIST");
  return std::find(clients.begin(), clients.end(), window) != clients.end() &&
         WindowProperty(window, "_NET_FRAME_EXTENTS").size() == 4;
}

// The window's frame on the screen as the window manager drew it, and the
// part of it above the window: its title bar (empty without one).
struct TFrame {
  QRect Outer;
  QRect TitleBar;
};
TFrame FrameOf(unsigned long window) {
  std::map<std::string, int> geometry;
  std::istringstream lines(RunXTool({"xwininfo", "-id", QString::number(window)}));
  std::string line;
  while (std::getline(lines, line))
    if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
      const std::size_t name = line.find_first_not_of(' ');
      geometry[line.substr(name, colon - name)] = std::atoi(line.c_str() + colon + 1);
    }
  std::vector<int> extents;  // left, right, top, bottom
  for (const std::string& value : WindowProperty(window, "_NET_FRAME_EXTENTS")) extents.push_back(std::atoi(value.c_str()));
  if (extents.size() != 4) return {};
  const QRect client(geometry["Absolute upper-left X"], geometry["Absolute upper-left Y"], geometry["Width"],
                     geometry["Height"]);
  const QRect outer = client.adjusted(-extents[0], -extents[2], extents[1], extents[3]);
  return {outer, QRect(outer.topLeft(), QPoint(outer.right(), client.top() - 1))};
}

// Processes events until the condition holds; false when it does not
// within the bound (a bound for a failure, not a measure).
bool WaitFor(const std::function<bool()>& condition, int milliseconds = kXWaitMilliseconds) {
  const QDeadlineTimer deadline(milliseconds);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(10);
  }
  return true;
}

// The window manager has started and manages windows: a window shown now is
// framed and listed by it. Its mark on the root window comes first: a window
// shown after it reaches the window manager. Probe windows are shown one
// after another, at growing intervals, each kept shown until one of them is
// managed: a window manager slowed by a busy machine frames the first late,
// one that let a window pass at its start frames a later one. What was
// seen, when the bound is reached.
std::string WaitForTheWindowManager() {
  if (!WaitFor([] { return !RootWindows("_NET_SUPPORTING_WM_CHECK").empty(); }))
    return "no window manager's mark on the root window";
  const QDeadlineTimer deadline(kXWaitMilliseconds);
  std::vector<std::unique_ptr<QWidget>> probes;
  std::vector<unsigned long> ids;
  QWidget* managed = nullptr;
  for (int interval = 5000; !managed && !deadline.hasExpired(); interval *= 2) {
    probes.push_back(std::make_unique<QWidget>());
    QWidget& probe = *probes.back();
    probe.setWindowTitle("probe");
    probe.setGeometry(0, 0, 50, 50);
    probe.show();
    ids.push_back(probe.windowHandle()->winId());
    WaitFor(
        [&] {
          const std::vector<unsigned long> clients = RootWindows("_NET_CLIENT_LIST");
          for (std::size_t i = 0; i < ids.size() && !managed; ++i)
            if (std::find(clients.begin(), clients.end(), ids[i]) != clients.end() && Managed(ids[i]))
              managed = probes[i].get();
          return managed != nullptr;
        },
        static_cast<int>(std::min<qint64>(interval, std::max<qint64>(deadline.remainingTime(), 0))));
  }
  if (managed)
    return QTest::qWaitForWindowExposed(managed, kXWaitMilliseconds) ? "" : "the probe window not exposed";
  std::string shown, clients;
  for (unsigned long id : ids) shown += " " + std::to_string(id);
  for (unsigned long client : RootWindows("_NET_CLIENT_LIST")) clients += " " + std::to_string(client);
  return "no probe window managed; shown:" + shown + "; managed:" + clients;
}

// The start of a windows' side of a test, on its display: its output line by
// line (a side ended at its bound has said what it saw), X, and the window
// manager managing windows. Why not, or nothing.
std::string StartTheWindowsSide() {
  std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
  if (QGuiApplication::platformName() != "xcb")
    return "not on X: " + QGuiApplication::platformName().toStdString();
  return WaitForTheWindowManager();
}

// Why a test on an X display with a window manager cannot run here (the
// programs missing), or nothing.
std::string WhyNoWindowManager() {
  std::string names;
  for (const char* program : kXPrograms)
    if (FindProgram(program).empty()) names += (names.empty() ? "" : ", ") + std::string(program);
  if (names.empty()) return "";
  return "needs an X server and a window manager: Xvfb, openbox, xdotool, xprop and xwininfo "
         "(scripts/install-deps installs them); missing: " + names;
}

// The main window of the windows' side, shown and exposed on the display,
// the owner of the check's messages.
void ShowMainWindow(TRuntime& rt, QWidget& main) {
  main.setWindowTitle("main");
  main.setGeometry(40, 40, 1000, 800);
  main.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&main, kXWaitMilliseconds));
  PushMsgOwner(rt, &main);
}

// An X display of the test's own (Xvfb) with a window manager (openbox),
// ended with the object. openbox reads its settings from the folder's
// "config/openbox/rc.xml" where the test has written one.
class TWindowManagerDisplay {
 public:
  explicit TWindowManagerDisplay(const ferian::testing::TempDir& dir) {
    int displayPipe[2];
    if (::pipe2(displayPipe, O_CLOEXEC) != 0) {
      why_ = "no pipe for the display's number";
      return;
    }
    // Xvfb takes a free display and writes its number into the pipe once it accepts clients.
    server_ = std::make_unique<TProgram>(
        std::vector<std::string>{FindProgram("Xvfb"), "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten",
                                 "tcp"},
        std::vector<std::string>{}, dir.File("xvfb.log"), displayPipe[1]);
    ::close(displayPipe[1]);
    pollfd ready{displayPipe[0], POLLIN, 0};
    char buffer[32];
    while (server_->Started() && display_.find('\n') == std::string::npos &&
           ::poll(&ready, 1, kXWaitMilliseconds) == 1) {
      const ssize_t n = ::read(displayPipe[0], buffer, sizeof buffer);
      if (n <= 0) break;
      display_.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(displayPipe[0]);
    if (display_.find('\n') == std::string::npos) {
      std::string xvfbLog;
      ReadWholeFile(dir.File("xvfb.log"), xvfbLog);
      why_ = "Xvfb did not start: " + xvfbLog;
      display_.clear();
      return;
    }
    display_ = ":" + display_.substr(0, display_.find('\n'));
    env_ = {"DISPLAY=" + display_, "XDG_CONFIG_HOME=" + dir.File("config"), "XDG_CACHE_HOME=" + dir.File("cache"),
            "XDG_DATA_HOME=" + dir.File("data")};
    windowManager_ =
        std::make_unique<TProgram>(std::vector<std::string>{FindProgram("openbox"), "--sm-disable"}, env_,
                                   dir.File("openbox.log"));
    if (!windowManager_->Started()) why_ = "openbox did not start";
  }

  // Why the display or its window manager is missing, or nothing.
  const std::string& Why() const { return why_; }
  // ":<number>"
  const std::string& Display() const { return display_; }
  // The display and the user's folders of the window manager ("NAME=value").
  const std::vector<std::string>& Env() const { return env_; }

 private:
  std::unique_ptr<TProgram> server_;
  std::unique_ptr<TProgram> windowManager_;
  std::string display_;
  std::string why_;
  std::vector<std::string> env_;
};

// Runs the test named (one of the disabled ones below, a windows' side) in
// a process of its own on the display given, to its end: this process
// shows its windows offscreen.
void RunTheWindowsSide(const TWindowManagerDisplay& x, const ferian::testing::TempDir& dir,
                       const std::string& test) {
  // Without a session bus: Qt on X would look for a tray there, start a bus
  // for it, and the bus library keep blocks to the end.
  std::vector<std::string> childEnv = x.Env();
  childEnv.push_back("QT_QPA_PLATFORM=xcb");
  childEnv.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir.File("no-bus"));
  TProgram windows({"/proc/self/exe", "--gtest_also_run_disabled_tests", "--gtest_filter=" + test}, childEnv,
                   dir.File("windows.log"));
  ASSERT_TRUE(windows.Started());
  const int status = windows.Wait(kWindowsSideSeconds);
  std::string log, openboxLog;
  ReadWholeFile(dir.File("windows.log"), log);
  ReadWholeFile(dir.File("openbox.log"), openboxLog);
  EXPECT_EQ(status, 0) << (status == -1 ? "the windows' side hung (ended at its bound)\n" : "") << log
                       << "\nopenbox: " << openboxLog;
}

// Runs the test named on an X display of its own (Xvfb) with a window
// manager (openbox).
void RunOnAWindowManager(const std::string& test) {
  ferian::testing::TempDir dir;
  const TWindowManagerDisplay x(dir);
  ASSERT_EQ(x.Why(), "");
  RunTheWindowsSide(x, dir, test);
}

}  // namespace

// On an X display with a window manager (Xvfb and openbox), the progress
// window of a check stands over the main window that started it: the user,
// busy in another program's window, comes back with a click on the main
// window or through the task bar; the progress window stays above it and
// Escape reaches Cancel. The windows run in a process of their own (this
// program, the test below), since this one shows its windows offscreen.
TEST(CheckFormUnderAWindowManager, StaysAboveTheWindowThatStartedTheCheck) {
  if (const std::string why = WhyNoWindowManager(); !why.empty()) GTEST_SKIP() << why;
  RunOnAWindowManager("CheckFormUnderAWindowManager.DISABLED_TheWindowsOfTheCheck");
}

// The windows' side of the test above, run by it on its display.
TEST(CheckFormUnderAWindowManager, DISABLED_TheWindowsOfTheCheck) {
  ASSERT_EQ(StartTheWindowsSide(), "");
  Fixture fx;
  QWidget main;
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow(fx.rt, main));
  // The check runs with the main window disabled; its progress window comes up over it.
  main.setEnabled(false);
  ShowCheckForm(fx.rt, true, "Проверка документа"_w, "", "", 10);
  StepCheckProgress(fx.rt, 1);
  QWidget* progress = fx.Window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(progress, kXWaitMilliseconds));
  // Another program's window, beside the main window.
  QWidget other;
  other.setWindowTitle("other");
  other.setGeometry(1100, 850, 150, 150);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, kXWaitMilliseconds));
  const unsigned long mainId = main.winId(), progressId = progress->winId(), otherId = other.winId();

  enum class TComeBack { Click, TaskBar };
  for (const TComeBack way : {TComeBack::Click, TComeBack::TaskBar}) {
    SCOPED_TRACE(way == TComeBack::Click ? "a click on the main window" : "the task bar");
    RunXTool({"xdotool", "windowactivate", QString::number(otherId)});
    ASSERT_TRUE(WaitFor([&] { return ActiveWindow() == otherId; }));
    if (way == TComeBack::Click) {
      const QPoint onMain = main.mapToGlobal(QPoint(30, 30));
      RunXTool({"xdotool", "mousemove", QString::number(onMain.x()), QString::number(onMain.y()), "click", "1"});
    } else {
      RunXTool({"xdotool", "windowactivate", QString::number(mainId)});
    }
    // The window manager has taken the click or the activation: the
    // progress window is the active one, above the main window.
    EXPECT_TRUE(WaitFor([&] { return ActiveWindow() == progressId; })) << "active: " << ActiveWindow();
    EXPECT_TRUE(WaitFor([&] { return StackingPlace(mainId) >= 0 && StackingPlace(progressId) > StackingPlace(mainId); }))
        << "progress window at " << StackingPlace(progressId) << ", main window at " << StackingPlace(mainId);

    // The keys go to the progress window; Escape reaches Cancel, which
    // asks; No keeps the check running.
    EXPECT_TRUE(WaitFor([&] { return QGuiApplication::focusWindow() == progress->windowHandle(); }));
    fx.msgs->asked.clear();
    fx.msgs->answers = {TMsgResult::No};
    RunXTool({"xdotool", "key", "Escape"});
    EXPECT_TRUE(WaitFor([&] { return !fx.msgs->asked.empty(); }));
    EXPECT_FALSE(fx.rt.CheckAborted);
  }
  FreeCheckForm(fx.rt);
  PopMsgOwner(fx.rt, &main);
}

// Under a window manager, the progress window offers minimise only where its
// border icons have it: in a batch run while Cancel is shown (the window then
// goes into the tray). In an interactive run minimising it would minimise the
// main window it stands over with it. Its title stays shown in every state,
// also with a question, a tariff question or a script's message in front of it.
TEST(CheckFormUnderAWindowManager, OffersMinimiseOnlyInABatchRunWithCancel) {
  if (const std::string why = WhyNoWindowManager(); !why.empty()) GTEST_SKIP() << why;
  RunOnAWindowManager("CheckFormUnderAWindowManager.DISABLED_TheMinimiseOfTheProgressWindow");
}

// The windows' side of the test above, run by it on its display.
TEST(CheckFormUnderAWindowManager, DISABLED_TheMinimiseOfTheProgressWindow) {
  ASSERT_EQ(StartTheWindowsSide(), "");
  Fixture fx;
  QWidget main;
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow(fx.rt, main));
  struct TCase {
    const char* run;
    bool batch;
    bool cancelable;       // as the window is shown
    bool cancelSwitched;  // afterwards on or off, as the check itself does
    bool minimise;
  };
  const TCase cases[] = {
      {"an interactive check with Cancel", false, true, false, false},
      {"an interactive check without Cancel", false, false, false, false},
      {"an interactive check, Cancel switched on", false, false, true, false},
      {"a batch run with Cancel", true, true, false, true},
      {"a batch run without Cancel", true, false, false, false},
      {"a batch run, Cancel switched on", true, false, true, true},
      {"a batch run, Cancel switched off", true, true, true, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.run);
    fx.rt.CommandLineMode = c.batch;
    TCheckFormScope check(fx.rt, c.cancelable, "Проверка документа"_w, "", "", 10);
    QWidget* progress = fx.Window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(progress, kXWaitMilliseconds));
    if (c.cancelSwitched) {
      SetCheckCancelable(fx.rt, !c.cancelable);
      ASSERT_TRUE(QTest::qWaitForWindowExposed(progress, kXWaitMilliseconds));
    }
    // The window's X window as it is now: pinned on top, the window gets another.
    const unsigned long id = progress->windowHandle()->winId();
    // The actions the window manager offers on the window, once it manages it.
    // After Cancel is switched the window stays the same X window: the
    // window manager takes its new hints when it comes to them (on a busy
    // machine, long after), and until then it offers what it offered before.
    // So the actions of the window as it is now are waited for, either way;
    // an action offered wrongly shows as a wait that never ends.
    std::vector<std::string> actions;
    const auto offers = [&](const char* action) {
      return std::find(actions.begin(), actions.end(), action) != actions.end();
    };
    EXPECT_TRUE(WaitFor([&] {
      actions = WindowProperty(id, "_NET_WM_ALLOWED_ACTIONS");
      return Managed(id) && offers("_NET_WM_ACTION_MOVE") && offers("_NET_WM_ACTION_MINIMIZE") == c.minimise;
    })) << "allowed actions: " << ::testing::PrintToString(actions);
    ASSERT_TRUE(Managed(id) && offers("_NET_WM_ACTION_MOVE")) << ::testing::PrintToString(actions);
    // Still the window of a check that stands over the main window, or pinned on top alone.
    EXPECT_EQ(progress->windowHandle()->transientParent(), c.batch ? nullptr : main.windowHandle());

    // A question (Cancel's), a tariff question and a script's message in front of the window:
    // the window keeps its title, and the box stands in front of the window
    // without covering the title bar; minimise as before.
    const std::vector<std::string> title = WindowProperty(id, "_NET_WM_NAME");
    ASSERT_FALSE(title.empty());
    EXPECT_EQ(WindowProperty(id, "WM_NAME"), title);
    // The window knows where the window manager has put it (a box is placed by it).
    EXPECT_TRUE(WaitFor([&] {
      const TFrame frame = FrameOf(id);
      return frame.Outer.isValid() && progress->frameGeometry().topLeft() == frame.Outer.topLeft();
    })) << "frame at " << FrameOf(id).Outer.y() << ", the window takes it at " << progress->frameGeometry().y();
    TQtMessages boxes(&fx.rt.msgOwners);
    // A script's message of sentences enough that its text, laid out alone,
    // makes the box higher than the room below the window's title.
    const QRect screen = progress->screen()->geometry();
    const int room = screen.bottom() - FrameOf(id).TitleBar.bottom();
    std::string tallText;
    for (int sentences = 1; tallText.empty(); ++sentences) {
      TMsgRequest probe;
      for (int i = 1; i <= sentences; ++i)
        probe.text += "Проверьте графу 31 товара номер "_w + std::to_string(i) + ". "_w;
      const TAMessageForm form(probe, nullptr);
      ASSERT_FALSE(form.Layout().memo) << "no label is taller than the room below the title: " << room;
      if (form.frameGeometry().height() + FrameOf(id).TitleBar.height() > room) tallText = probe.text;
    }
    // A question, a script's message, a script's message too tall for the
    // room below the title, and a script's message the script places itself
    // at the window's title bar: that one stays where it is asked for.
    enum TBox { Question, TariffQuestion, ScriptMessage, TallScriptMessage, PlacedMessage };
    for (const TBox kind : {Question, TariffQuestion, ScriptMessage, TallScriptMessage, PlacedMessage}) {
      SCOPED_TRACE(kind == Question            ? "a question"
                   : kind == TariffQuestion    ? "a tariff question"
                   : kind == ScriptMessage     ? "a script's message"
                   : kind == TallScriptMessage ? "a tall script's message"
                                               : "a placed message");
      const QPoint asked = FrameOf(id).TitleBar.topLeft();
      bool looked = false;
      QTimer::singleShot(0, [&] {
        QWidget* box = nullptr;
        const bool shown = WaitFor([&] {
          box = QApplication::activeModalWidget();
          return box && box != progress && box->isVisible() && Managed(box->windowHandle()->winId());
        });
        EXPECT_TRUE(shown);
        if (!shown) return;
        const unsigned long boxId = box->windowHandle()->winId();
        EXPECT_TRUE(WaitFor([&] { return StackingPlace(boxId) > StackingPlace(id); }))
            << "box at " << StackingPlace(boxId) << ", progress window at " << StackingPlace(id);
        EXPECT_EQ(WindowProperty(id, "_NET_WM_NAME"), title);
        EXPECT_EQ(WindowProperty(id, "WM_NAME"), title);
        const TFrame window = FrameOf(id), front = FrameOf(boxId);
        EXPECT_GT(window.TitleBar.height(), window.Outer.bottom() - window.TitleBar.bottom() - progress->height())
            << "the window's frame has no title bar";
        EXPECT_EQ(front.Outer.intersects(window.TitleBar), kind == PlacedMessage)
            << "box " << front.Outer.x() << "," << front.Outer.y() << " " << front.Outer.width() << "x"
            << front.Outer.height() << " over the title bar " << window.TitleBar.x() << "," << window.TitleBar.y()
            << " " << window.TitleBar.width() << "x" << window.TitleBar.height();
        if (kind == TallScriptMessage) {
          // On the screen, its text scrolling.
          EXPECT_TRUE(screen.contains(front.Outer)) << "box " << front.Outer.y() << ".." << front.Outer.bottom();
          const auto* message = dynamic_cast<const TAMessageForm*>(box);
          EXPECT_TRUE(message && message->MessageMemo());
        }
        actions = WindowProperty(id, "_NET_WM_ALLOWED_ACTIONS");
        EXPECT_EQ(offers("_NET_WM_ACTION_MINIMIZE"), c.minimise) << ::testing::PrintToString(actions);
        looked = true;
        box->close();
      });
      if (kind == TariffQuestion) {
        // Two answers to choose from, as a tariff table's code row offers them.
        std::vector<TAnswer> answers(2);
        answers[0].Text = "Required";
        answers[1].Text = "Not required";
        for (TAnswer& answer : answers) answer.Enabled = 1;
        TRefRowQuestion question;
        question.Caption = "Licences";
        question.Title = "Is a licence required?";
        question.GoodsLine = "Goods 1";
        question.Answers = &answers;
        TQtRefChooser(fx.rt).ChooseAnswerRow(question);
      } else if (kind != Question) {
        TMsgRequest message;
        message.text = kind == TallScriptMessage ? tallText : "Документ проверен"_w;
        if (kind == PlacedMessage) message.position = {asked.x(), asked.y()};
        boxes.ShowRequest(message);
      } else {
        boxes.Show(TMsgKind::YesNo, "Прервать проверку?"_w, TMsgResult::No);
      }
      EXPECT_TRUE(looked);
    }
  }
  PopMsgOwner(fx.rt, &main);
}


// Under a window manager the check-criteria window shows its whole caption
// and leaves the title of the progress window it comes from shown: it is
// as wide as its caption needs, and, centred on the main window, it goes
// down below the progress window's title bar as a message box over that
// window does.
TEST(CheckFormUnderAWindowManager, CriteriaWindowShowsItsCaptionAndTheProgressTitle) {
  if (const std::string why = WhyNoWindowManager(); !why.empty()) GTEST_SKIP() << why;
  RunOnAWindowManager("CheckFormUnderAWindowManager.DISABLED_TheCriteriaWindowOverTheProgressWindow");
}

namespace {

// What the criteria window's side of the test below saw (its hook is a plain function).
struct TCriteriaSeen {
  bool looked = false;
  unsigned long progressId = 0;
  int width = 0;
  int titleWidth = 0;
  QRect frame;
  QRect progressTitleBar;
};
TCriteriaSeen criteriaSeen;

}  // namespace

// The windows' side of the test above, run by it on its display.
TEST(CheckFormUnderAWindowManager, DISABLED_TheCriteriaWindowOverTheProgressWindow) {
  ASSERT_EQ(StartTheWindowsSide(), "");
  Fixture fx;
  QWidget main;
  // The window the criteria window is centred on.
  main.setObjectName("CheckMainForm");
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow(fx.rt, main));
  main.setEnabled(false);
  TCheckFormScope check(fx.rt, true, "Проверка документа"_w, "", "", 10);
  QWidget* progress = fx.Window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(progress, kXWaitMilliseconds));
  const unsigned long progressId = progress->windowHandle()->winId();
  // The progress window knows where the window manager has put it.
  ASSERT_TRUE(WaitFor([&] {
    const TFrame frame = FrameOf(progressId);
    return Managed(progressId) && frame.Outer.isValid() && progress->frameGeometry().topLeft() == frame.Outer.topLeft();
  }));
  criteriaSeen = {};
  criteriaSeen.progressId = progressId;
  TCheckModeChoice choice;
  const bool ok = ExecAskChkModeForm(fx.rt, choice, progress, [](QWidget* form) {
    TCriteriaSeen& seen = criteriaSeen;
    const unsigned long id = form->windowHandle()->winId();
    const bool managed = WaitFor([&] { return Managed(id) && FrameOf(id).Outer.isValid(); });
    EXPECT_TRUE(managed);
    if (managed) {
      seen.looked = true;
      seen.width = form->width();
      seen.titleWidth = TitleBarWidth(*form, form->windowTitle());
      seen.frame = FrameOf(id).Outer;
      seen.progressTitleBar = FrameOf(seen.progressId).TitleBar;
    }
    form->findChild<QPushButton*>("OkButton")->click();
  });
  EXPECT_TRUE(ok);
  ASSERT_TRUE(criteriaSeen.looked);
  EXPECT_GE(criteriaSeen.width, criteriaSeen.titleWidth) << "the caption needs " << criteriaSeen.titleWidth;
  EXPECT_TRUE(criteriaSeen.progressTitleBar.isValid());
  EXPECT_FALSE(criteriaSeen.frame.intersects(criteriaSeen.progressTitleBar))
      << "criteria window " << criteriaSeen.frame.x() << "," << criteriaSeen.frame.y() << " "
      << criteriaSeen.frame.width() << "x" << criteriaSeen.frame.height() << " over the title bar "
      << criteriaSeen.progressTitleBar.x() << "," << criteriaSeen.progressTitleBar.y() << " "
      << criteriaSeen.progressTitleBar.width() << "x" << criteriaSeen.progressTitleBar.height();
  PopMsgOwner(fx.rt, &main);
}

// Under a window manager a box that a check shows at its very start (a
// save cut short elsewhere, said before anything else), before the window
// manager has framed the progress window, leaves that window's title shown
// as the later boxes do.
TEST(CheckFormUnderAWindowManager, ABoxAtTheStartOfACheckLeavesTheProgressTitleShown) {
  if (const std::string why = WhyNoWindowManager(); !why.empty()) GTEST_SKIP() << why;
  RunOnAWindowManager("CheckFormUnderAWindowManager.DISABLED_TheBoxAtTheStartOfACheck");
}

// The windows' side of the test above, run by it on its display.
TEST(CheckFormUnderAWindowManager, DISABLED_TheBoxAtTheStartOfACheck) {
  ASSERT_EQ(StartTheWindowsSide(), "");
  Fixture fx;
  QWidget main;
  ASSERT_NO_FATAL_FAILURE(ShowMainWindow(fx.rt, main));
  main.setEnabled(false);
  TQtMessages boxes(&fx.rt.msgOwners);
  TCheckFormScope check(fx.rt, true, "Проверка документа"_w, "", "", 10);
  QWidget* progress = fx.Window();
  // The box comes once it is shown; it is looked at once the window manager
  // has framed both windows.
  bool looked = false;
  QTimer look;
  look.setInterval(20);
  QObject::connect(&look, &QTimer::timeout, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    look.stop();
    const unsigned long id = progress->windowHandle()->winId(), boxId = box->windowHandle()->winId();
    const bool framed = WaitFor([&] {
      return Managed(id) && Managed(boxId) && FrameOf(id).TitleBar.isValid() && FrameOf(boxId).Outer.isValid();
    });
    EXPECT_TRUE(framed);
    if (framed) {
      looked = true;
      const TFrame window = FrameOf(id), front = FrameOf(boxId);
      EXPECT_FALSE(front.Outer.intersects(window.TitleBar))
          << "box " << front.Outer.x() << "," << front.Outer.y() << " " << front.Outer.width() << "x"
          << front.Outer.height() << " over the title bar " << window.TitleBar.x() << "," << window.TitleBar.y()
          << " " << window.TitleBar.width() << "x" << window.TitleBar.height();
    }
    box->done(QMessageBox::Ok);
  });
  look.start();
  // At once, as the check does: nothing waits for the progress window here.
  boxes.Show(TMsgKind::Information, "Сохранение изменений было прервано"_w, TMsgResult::Ok);
  look.stop();
  EXPECT_TRUE(looked);
  PopMsgOwner(fx.rt, &main);
}

// ---- the configuration-only run under a window manager ------------------------------

namespace {

// The window of a program on the display: the top-level window the window
// manager lists with the program's process id, once it manages it (0 while none).
unsigned long ManagedWindowOf(pid_t pid) {
  for (unsigned long window : RootWindows("_NET_CLIENT_LIST")) {
    const std::vector<std::string> owner = WindowProperty(window, "_NET_WM_PID");
    if (owner.size() == 1 && owner.front() == std::to_string(pid) && Managed(window)) return window;
  }
  return 0;
}

// A text property of a window as xprop shows it ("\"text\""), in UTF-8
// whatever the test's locale; empty when the window has none.
std::string WindowText(unsigned long window, const char* property) {
  QProcess tool;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("LC_ALL", "C.UTF-8");
  tool.setProcessEnvironment(env);
  tool.start("xprop", {"-id", QString::number(window), property});
  if (!tool.waitForFinished(kXWaitMilliseconds)) return {};
  const std::string out = tool.readAllStandardOutput().toStdString();
  const std::size_t from = out.find(" = ");
  if (from == std::string::npos) return {};
  return out.substr(from + 3, out.find_last_not_of('\n') - from - 2);
}

}  // namespace

// A windows' side that shows a window of its own and ends once the window
// manager manages it: run before a program whose window is looked for.
TEST(SettingsOnlyRunUnderAWindowManager, DISABLED_TheWindowManagerManagesAWindow) {
  ASSERT_EQ(StartTheWindowsSide(), "");
}

// "/S" started by the declaration program (from its folder) on an X display
// with a window manager: the configuration window comes up as a top-level
// window the window manager manages and activates, with its title. Escape
// (its Cancel) and the window manager's close end the program with exit code
// 0, the settings as they were; a stop signal ends it at once by the signal,
// saying nothing on stderr and saving nothing.
TEST(SettingsOnlyRunUnderAWindowManager, ShowsItsWindowAndEndsByEscapeTheWindowManagerOrASignal) {
  if (const std::string why = WhyNoWindowManager(); !why.empty()) GTEST_SKIP() << why;
  const std::string module = std::string(FERIAN_BINARY_DIR) + "/app/ferian_windows.so";
  if (!FileExists(module)) GTEST_SKIP() << "built without windows";
  ferian::testing::TempDir dir;
  // The window manager's close on Alt+F4, whatever the system's settings.
  dir.Write("config/openbox/rc.xml",
            "<?xml version=\"1.0\"?>\n<openbox_config xmlns=\"http://openbox.org/3.4/rc\">\n<keyboard>\n"
            "<keybind key=\"A-F4\"><action name=\"Close\"/></keybind>\n</keyboard>\n</openbox_config>\n");
  const TWindowManagerDisplay x(dir);
  ASSERT_EQ(x.Why(), "");
  // The window manager manages windows before the program shows one.
  RunTheWindowsSide(x, dir, "SettingsOnlyRunUnderAWindowManager.DISABLED_TheWindowManagerManagesAWindow");
  if (::testing::Test::HasFailure()) return;
  // The X tools of this test reach that display, to the test's end.
  struct TDisplayOfTheTools {
    const QByteArray own = qgetenv("DISPLAY");
    const bool had = qEnvironmentVariableIsSet("DISPLAY");
    explicit TDisplayOfTheTools(const std::string& display) {
      qputenv("DISPLAY", QByteArray::fromStdString(display));
    }
    ~TDisplayOfTheTools() {
      if (had)
        qputenv("DISPLAY", own);
      else
        qunsetenv("DISPLAY");
    }
  } const tools(x.Display());

  enum class TEnd { Escape, WindowManagerClose, Signal };
  for (const TEnd end : {TEnd::Escape, TEnd::WindowManagerClose, TEnd::Signal}) {
    SCOPED_TRACE(end == TEnd::Escape               ? "Escape"
                 : end == TEnd::WindowManagerClose ? "the window manager's close"
                                                   : "SIGTERM");
    ferian::testing::TSampleRun run;
    std::filesystem::copy_file(module, run.dir.File("prog/ferian_windows.so"));
    const std::string settingsFile = run.dir.File("data/Vorn/Zrv/Parvek.ini");
    run.dir.Write("data/Vorn/Zrv/Parvek.ini", "[Options]\r\nShowAbout=NO\r\n");
    const std::string errors = run.dir.File("stderr.txt");
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(run.zorvel);
    // Without a session bus (see RunOnAWindowManager); the program's stop
    // bound long: the run must come to its end by itself.
    const pid_t pid = ferian::testing::StartWithoutDisplay(
        run.exe, {"/S", "/Log"}, run.dir.File("data"), run.dir.File("data-cache"),
        {"DISPLAY=" + x.Display(), "QT_QPA_PLATFORM=xcb", "DBUS_SESSION_BUS_ADDRESS=unix:path=" + dir.File("no-bus"),
         "FERIAN_STOP_BOUND_SECONDS=600"},
        errors);
    std::filesystem::current_path(before);
    ASSERT_GT(pid, 0);
    // Until the window manager manages its window and has made it the
    // active one (or the run has ended, which it must not).
    unsigned long window = 0;
    int status = 0;
    bool ended = false;
    WaitFor(
        [&] {
          if (::waitpid(pid, &status, WNOHANG) == pid) ended = true;
          if (!ended && !window) window = ManagedWindowOf(pid);
          return ended || (window && ActiveWindow() == window);
        },
        kXWaitMilliseconds);
    if (ended || !window || ActiveWindow() != window) {
      if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
      FAIL() << (ended ? "ended before its window: wait status " + std::to_string(status)
                       : window ? "its window not active" : "no window of it managed")
             << "\n" << Win1251ToUtf8(run.Read(errors)) << Win1251ToUtf8(run.Log());
    }
    const std::string title = "\"" + Win1251ToUtf8("Настройка проверки"_w) + "\"";
    EXPECT_EQ(WindowText(window, "_NET_WM_NAME"), title);
    EXPECT_EQ(WindowText(window, "WM_NAME"), title);
    // As the start-up left them (it notes the version that ran).
    const std::string settings = run.Read(settingsFile);
    switch (end) {
      case TEnd::Escape:
        RunXTool({"xdotool", "key", "Escape"});
        break;
      case TEnd::WindowManagerClose:
        RunXTool({"xdotool", "key", "alt+F4"});
        break;
      case TEnd::Signal:
        ::kill(pid, SIGTERM);
        break;
    }
    bool timedOut = false;
    status = ferian::testing::WaitForProgram(pid, kXWaitMilliseconds / 1000, &timedOut);
    EXPECT_FALSE(timedOut);
    if (end == TEnd::Signal)
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "wait status " << status;
    else
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "wait status " << status;
    EXPECT_EQ(run.Read(errors), "");
    EXPECT_FALSE(settings.empty());
    EXPECT_EQ(run.Read(settingsFile), settings);
    EXPECT_FALSE(FileExists(run.dir.File("data/Vorn/Zrv/Parvek/UsrErrInf.Chk")));
    EXPECT_EQ(run.Log().find("Проверка не"_w), std::string::npos) << Win1251ToUtf8(run.Log());
  }
}
