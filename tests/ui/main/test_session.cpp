// A user's session through the windows' own start (the window-run fixture),
// offscreen: checks one after another, one of them stopped.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QToolButton>
#include <QUrl>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <filesystem>

#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/window_run.h"
#include "tests/ui/qt_environment.h"
#include "ui/protocol/protocolform.h"
#include "ui/main/qtui.h"

using namespace ferian;
using ferian::testing::SendKey;
using ferian::testing::TWindowRun;

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

// The protocol window after a check: the number of findings of the check it
// shows and the rows of its tree; then "Закрыть".
std::function<void(QWidget*)> ReadAndCloseProtocol(TWindowRun& run, std::vector<int>& findings,
                                                   std::vector<int>& rows) {
  return [&run, &findings, &rows](QWidget* window) {
    findings.push_back(run.Runtime().LastCheckDoc ? CountDocErrors(*run.Runtime().LastCheckDoc) : -1);
    const auto* tree = window->findChild<QTreeView*>();
    rows.push_back(tree ? tree->model()->rowCount() : -1);
    for (QPushButton* button : window->findChildren<QPushButton*>())
      if (button->text() == QtText("Закрыть"_w)) button->click();
  };
}

// The files the desktop was asked to open, and whether each existed then.
class TOpenedFiles : public QObject {
  Q_OBJECT
 public:
  std::vector<std::string> files;
  std::vector<bool> existed;
 public slots:
  void open(const QUrl& url) {
    files.push_back(FromQtText(url.toLocalFile()));
    existed.push_back(FileExists(files.back()));
  }
};

}  // namespace

// Check, close the protocol, check again, stop a third check with the
// progress window's Cancel, check a fourth time: every check that ends shows
// the whole protocol, the stopped one none, and nothing of an earlier check
// is read by a later one.
TEST(SessionRun, ChecksAgainAfterAClosedProtocolAndAfterAStop) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO"});
  const std::string script = run.userDir + "Parvek/MyScript.Chk";
  const std::string scriptStarted = "Запуск пользовательского скрипта из "_w;
  std::vector<int> findings, rows;
  bool stopped = false;
  run.Key("CheckMainForm", Qt::Key_F5)
      .When("ProtocolForm", ReadAndCloseProtocol(run, findings, rows))
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_F5); })
      .When("ProtocolForm", ReadAndCloseProtocol(run, findings, rows))
      .WhenIdle([&](QWidget* main) {
        // The third check runs a user script that loops until it is stopped.
        ForceDirectories(ExtractFilePath(script));
        run.dir.Write("data/Vorn/Zrv/Parvek/MyScript.Chk",
                      "[GTD]\r\nvar N: Integer;\r\nbegin\r\n  while True do N := N + 1;\r\nend.\r\n");
        SendKey(main, Qt::Key_F5);
      })
      .When("CheckForm",
            [&](QWidget* form) {
              auto* timer = new QTimer(form);
              QObject::connect(timer, &QTimer::timeout, form, [&run, form, timer, scriptStarted] {
                if (run.Log().find(scriptStarted) == std::string::npos) return;
                timer->stop();
                for (QPushButton* button : form->findChildren<QPushButton*>())
                  if (button->isVisible()) button->click();
              });
              timer->start(20);
            })
      .When("QMessageBox",
            [](QWidget* box) {
              auto* question = qobject_cast<QMessageBox*>(box);
              ASSERT_NE(question, nullptr);
              question->button(QMessageBox::Yes)->click();
            })
      .When("QMessageBox",
            [&](QWidget* box) {
              stopped = qobject_cast<QMessageBox*>(box)->text() == QtText("Проверка прервана пользователем"_w);
              SendKey(box, Qt::Key_Return);
            })
      .WhenIdle([&](QWidget* main) {
        DeleteOneFile(script);
        SendKey(main, Qt::Key_F5);
      })
      .When("ProtocolForm", ReadAndCloseProtocol(run, findings, rows))
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  EXPECT_TRUE(stopped);
  ASSERT_EQ(findings.size(), 3u);
  EXPECT_GT(findings[0], 0);
  EXPECT_EQ(findings[1], findings[0]);
  EXPECT_EQ(findings[2], findings[0]);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_GT(rows[0], 0);
  EXPECT_EQ(rows[1], rows[0]);
  EXPECT_EQ(rows[2], rows[0]);
  EXPECT_EQ(run.Seen("ProtocolForm") > 0, true);
}

// A user whose cache folder is empty (the window run starts with a fresh
// one): print, the browser and the word processor get their copies, written
// into the work folder that the first of them makes.
TEST(SessionRun, PrintBrowserAndWordCopiesWithAnEmptyCacheFolder) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO"});
  TOpenedFiles opened;
  QDesktopServices::setUrlHandler("file", &opened, "open");
  bool previewed = false;
  std::vector<std::string> copies;
  std::string workFolder;
  run.Key("CheckMainForm", Qt::Key_F5)
      .When("ProtocolForm",
            [&](QWidget* window) {
              workFolder = run.Runtime().TempDir;
              EXPECT_FALSE(DirectoryExists(workFolder));
              auto* form = static_cast<TProtocolForm*>(window);
              form->PrintToolButton->click();
            })
      .When("QPrintPreviewDialog",
            [&](QWidget* preview) {
              previewed = true;
              static_cast<QDialog*>(preview)->reject();
            })
      .When("ProtocolForm",
            [&](QWidget* window) {
              auto* form = static_cast<TProtocolForm*>(window);
              form->ExpToolButton->click();
              form->WordToolButton->click();
              copies = form->TemporaryFiles;
              form->CloseButton->click();
            })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  QDesktopServices::unsetUrlHandler("file");
  EXPECT_TRUE(previewed);
  ASSERT_EQ(copies.size(), 3u);
  for (const std::string& copy : copies) EXPECT_EQ(ExtractFilePath(copy), workFolder);
  EXPECT_EQ(ExtractFileExt(copies[0]), ".htm");
  EXPECT_EQ(ExtractFileExt(copies[1]), ".htm");
  EXPECT_EQ(ExtractFileExt(copies[2]), ".rtf");
  ASSERT_EQ(opened.files.size(), 2u);
  EXPECT_EQ(opened.files[0], copies[1]);
  EXPECT_EQ(opened.files[1], copies[2]);
  EXPECT_TRUE(opened.existed[0]);
  EXPECT_TRUE(opened.existed[1]);
  // The window deleted its copies when it closed.
  for (const std::string& copy : copies) EXPECT_FALSE(FileExists(copy)) << copy;
}

#include "test_session.moc"
