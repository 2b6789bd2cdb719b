// The protocol window's link to a finding's legal act, offscreen: the wait for
// the terms viewer keeps the windows drawn and takes no click and no key.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include "core/files/fileio.h"
#include "core/findings/order.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/sample_kit.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/qt_environment.h"
#include "ui/main/checkform.h"
#include "ui/main/qtui.h"
#include "ui/protocol/protocolform.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

// Paint events of a widget.
class TPaintCounter : public QObject {
 public:
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The Qt pump of the program, watched: on its first turn, while the program
// waits for the viewer, a click on a button of the window and Escape arrive
// and the window is due for a repaint; after each turn the viewer, which
// waits on a named pipe, is let go.
class TWaitWatchingPump : public TQtMessagePump {
 public:
  TWaitWatchingPump(std::string pipe, QWidget* window, QWidget* button, TPaintCounter& paints)
      : pipe_(std::move(pipe)), window_(window), button_(button), paints_(paints) {}
  void ProcessMessages() override {
    ++fullTurns;
    Arrive();
    TQtMessagePump::ProcessMessages();
    LetGo();
  }
  void ProcessPaintMessages() override {
    ++paintTurns;
    Arrive();
    TQtMessagePump::ProcessPaintMessages();
    LetGo();
  }
  int fullTurns = 0;
  int paintTurns = 0;
  int paintsInTheWait = -1;

 private:
  void Arrive() {
    if (arrived_) return;
    arrived_ = true;
    const QPoint centre = button_->rect().center();
    // As the window system delivers them: queued, taken by the next turn.
    QCoreApplication::postEvent(button_, new QMouseEvent(QEvent::MouseButtonPress, centre,
                                                         button_->mapToGlobal(centre), Qt::LeftButton,
                                                         Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(button_, new QMouseEvent(QEvent::MouseButtonRelease, centre,
                                                         button_->mapToGlobal(centre), Qt::LeftButton,
                                                         Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(window_, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QCoreApplication::postEvent(window_, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    paintsBefore_ = paints_.paints;
    window_->update();
  }
  void LetGo() {
    if (letGo_) return;
    // No reader yet: the viewer has not come to its pipe; the next turn tries again.
    const int fd = open(pipe_.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd < 0) return;
    const char line[] = "go\n";
    EXPECT_EQ(write(fd, line, sizeof line - 1), static_cast<ssize_t>(sizeof line - 1));
    close(fd);
    letGo_ = true;
    paintsInTheWait = paints_.paints - paintsBefore_;
  }

  std::string pipe_;
  QWidget* window_;
  QWidget* button_;
  TPaintCounter& paints_;
  bool arrived_ = false;
  bool letGo_ = false;
  int paintsBefore_ = 0;
};

}  // namespace

// The link of a finding that rests on the delivery terms starts the terms
// viewer and waits for it. Meanwhile the window is drawn again when it needs
// it, but a click on "Просмотр документа" and Escape do nothing, neither during
// the wait nor after it: the window stays open as it was.
TEST(ProtocolFormOrderLink, TheWaitForTheTermsViewerRepaintsAndTakesNoInput) {
  TempDir user;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  ferian::testing::OpenSampleDeclaration(rt, user, doc);
  rt.TempDir = user.File("work/");
  ForceDirectories(rt.TempDir);
  // The terms viewer beside the legal-act viewer: it notes its argument and
  // ends when the pipe lets it go.
  const std::string pipe = user.File("acts/pipe");
  ForceDirectories(user.File("acts/"));
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  rt.TolmarPath = user.File("acts/Tolmar.exe");
  const std::string viewer =
      user.Write("acts/velmora", "#!/bin/sh\nprintf '%s\\n' \"$1\" > \"$0.args\"\nread line < '" + pipe + "'\n");
  ASSERT_EQ(chmod(viewer.c_str(), 0755), 0);
  doc->Errors.ClearDocErrors();
  doc->Errors.AddDocError("DBR.DBF", "G201", 0, "1", 1, 10, "Terms", 1, "", "", "",
                          std::make_unique<TOrder>(TOrder{"INCOTERM", "", "Инкотермс"_w}), "");

  TProtocolForm form(rt, doc.get(), nullptr);
  form.resize(1000, 700);
  form.show();
  QApplication::processEvents();
  ASSERT_EQ(FromQtText(form.OrderLabel->text()), "Инкотермс"_w);
  ASSERT_TRUE(form.View3->isEnabled());
  ASSERT_FALSE(form.View3->isChecked());
  TPaintCounter paints;
  form.installEventFilter(&paints);
  auto pump = std::make_unique<TWaitWatchingPump>(pipe, &form, form.View3, paints);
  TWaitWatchingPump& watched = *pump;
  rt.pump = std::move(pump);

  QTest::mouseClick(form.OrderLabel, Qt::LeftButton);
  // The viewer ran to its end with the folder of acts.
  std::string args;
  ASSERT_TRUE(ReadWholeFile(viewer + ".args", args));
  EXPECT_EQ(args, user.File("acts/Orders/") + "\n");
  EXPECT_GE(watched.paintTurns, 1);
  EXPECT_EQ(watched.fullTurns, 0);
  EXPECT_GT(watched.paintsInTheWait, 0);
  // What was clicked and typed during the wait is not handled after it either.
  QApplication::processEvents();
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(form.View3->isChecked());
  EXPECT_TRUE(form.ErrorTreeView->isVisible());
  form.removeEventFilter(&paints);
  rt.pump = std::make_unique<THeadlessPump>();
  // Input reaches the window again: Escape closes it.
  QTest::keyClick(&form, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
}
