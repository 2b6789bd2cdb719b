#include "tests/support/window_run.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <map>

#include "checklib/criteria/usercriteria.h"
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
#include "ui/main/startwindows.h"

namespace ferian::testing {

namespace fs = std::filesystem;

namespace {

// The steps of a run are looked at this often; a run whose next step has not
// come after kMaxPolls looks is stopped as hanging.
constexpr int kPollMilliseconds = 10;
constexpr int kMaxPolls = 6000;

void RunRegisteredCheck(TRuntime& rt) {
  RegisterGoodsDeclarationChecks(rt);
  script::RegisterScriptChecks(rt);
  RegisterTransitValueChecks(rt);
  RegisterOtherChecks(rt);
  RegisterUserCriteriaWalk(rt);
  RunCheck(rt);
}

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
  enum class TWait { Visible, Enabled, Idle } wait;
  QString window;
  TAction action;
};

void SendKey(QWidget* widget, int key) {
  widget->window()->activateWindow();
  QApplication::processEvents();
  QTest::keyClick(widget, static_cast<Qt::Key>(key));
}

QWidget* VisibleWindow(const QString& name) {
  for (QWidget* w : QApplication::allWidgets())
    if (w->isVisible() && NameMatches(w, name)) return w;
  return nullptr;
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
  ASSERT_TRUE(InitProgram(rt, DefaultInitReaders()));
  rt.WriteLog("Создание форм"_w);
  rt.msgOwners = TMsgOwners{};
  TMainWindows windows = CreateMainWindows(rt, RunRegisteredCheck);
  LogInitDone(rt, windows.mainFormName);
  QWidget* main = windows.mainWindow;
  main->show();

  std::size_t next = 0;
  bool actionStarted = true;
  int idlePolls = 0;
  bool hanging = false;
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(kPollMilliseconds);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && !w->objectName().isEmpty()) seen_.push_back(w->objectName());
    if (hanging) {
      // Close what is open, innermost first, until the main window is gone.
      if (QWidget* modal = QApplication::activeModalWidget())
        modal->close();
      else if (QWidget* progress = VisibleWindow("CheckForm"))
        progress->hide();
      else
        main->close();
    }
    if (!main->isVisible()) {
      loop.quit();
      return;
    }
    if (!hanging && next >= steps_.size() && actionStarted && ++idlePolls > kMaxPolls) {
      // Every step ran, yet the main window stays: the last step should have ended the run.
      ADD_FAILURE() << "the run did not end after its last step";
      hanging = true;
    }
    if (hanging || next >= steps_.size() || !actionStarted) return;
    const TStep& step = steps_[next];
    QWidget* target = nullptr;
    if (step.wait == TStep::TWait::Idle) {
      if (main->isEnabled() && !QApplication::activeModalWidget() && !VisibleWindow("CheckForm")) target = main;
    } else {
      target = VisibleWindow(step.window);
      if (target && step.wait == TStep::TWait::Enabled && !target->window()->isEnabled()) target = nullptr;
    }
    if (!target) {
      if (++idlePolls > kMaxPolls) {
        ADD_FAILURE() << "step " << next << " never came: " << step.window.toStdString();
        hanging = true;
      }
      return;
    }
    idlePolls = 0;
    ++next;
    actionStarted = false;
    QPointer<QWidget> guarded(target);
    TAction action = step.action;
    // Run outside the poll: the action may open a modal window or a check,
    // during which the next steps are looked at.
    QTimer::singleShot(0, &loop, [&actionStarted, guarded, action] {
      actionStarted = true;
      if (guarded) action(guarded);
    });
  });
  poll.start();
  loop.exec();
  poll.stop();
  EXPECT_EQ(next, steps_.size()) << "not every step ran";
  steps_.clear();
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
