// The start-up windows, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>

#include "core/zorvel/errcatalog.h"
#include "core/files/fileio.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "tests/ui/qt_environment.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/window_run.h"
#include "core/run/mainwindow.h"
#include "ui/config/configform.h"
#include "ui/main/amessageform.h"
#include "ui/main/mainform.h"
#include "ui/main/qtui.h"
#include "ui/main/startforms.h"
#include "ui/main/startwindows.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

// The initialiser is here for its side effect: it registers the environment during static
// initialisation, before the test program runs its tests. GoogleTest takes ownership of the
// object, so nothing here deletes it.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

void App() {}

// The folders and runtime of one test. Tests write their input through dir with relative names
// such as "user/Parvek.ini" and "prog/Parvek/Errors.Chk", so those names must stay in step with
// the paths set here. Because dir is declared before rt, it is destroyed after it.
struct StartRun {
  TempDir dir;
  TRuntime rt;
  StartRun() {
    App();
    // The trailing slash matters, since the paths below are built by plain concatenation.
    rt.WorkDir = dir.File("prog/");
    rt.ParvekDir = rt.WorkDir + "Parvek/";
    rt.UserDir = dir.File("user/");
    rt.SettingsFile = rt.UserDir + "Parvek.ini";
    rt.UserErrFile = rt.UserDir + "Parvek/UsrErrInf.Chk";
    // Only folders are made. The settings file and the catalogues do not exist until a test writes
    // them, so a test that writes nothing runs without them.
    ForceDirectories(rt.UserDir + "Parvek");
    ForceDirectories(rt.ParvekDir);
  }
};

}  // namespace

// With "/S" in command line mode the configuration window takes the place of the checking window,
// gets its own title and hides its paths page.
TEST(MainForms, ConfigOnlyRunMakesTheConfigurationWindowTheMainWindow) {
  StartRun r;
  r.rt.CommandLineMode = true;
  r.rt.ParamString = "/S";
  TMainWindows w = CreateMainWindows(r.rt, nullptr);
  ASSERT_NE(w.config, nullptr);
  EXPECT_EQ(w.mainWindow, w.config.get());
  EXPECT_EQ(std::string(w.mainFormName), "ConfigForm");
  EXPECT_EQ(w.checkMain, nullptr);
  EXPECT_NE(w.about, nullptr);
  EXPECT_EQ(w.showFile, nullptr);
  EXPECT_EQ(w.config->windowTitle(), QtText("Настройка проверки"_w));
  // The page must still belong to the tab control, only hidden. For a page that had been removed,
  // indexOf gives -1, and isTabVisible is false for that too, so the index is asserted first.
  const int pathPage = w.config->PageControl->indexOf(w.config->PathTabSheet);
  ASSERT_GE(pathPage, 0);
  EXPECT_FALSE(w.config->PageControl->isTabVisible(pathPage));
}

// The runtime is left as StartRun made it, with neither command line mode nor parameters. The
// configuration window is then a secondary one and has a different title from the one it gets
// under "/S".
TEST(MainForms, InteractiveRunCreatesEveryWindow) {
  StartRun r;
  TMainWindows w = CreateMainWindows(r.rt, nullptr);
  ASSERT_NE(w.checkMain, nullptr);
  EXPECT_EQ(w.mainWindow, w.checkMain.get());
  EXPECT_EQ(std::string(w.mainFormName), "CheckMainForm");
  EXPECT_NE(w.config, nullptr);
  EXPECT_NE(w.about, nullptr);
  EXPECT_NE(w.showFile, nullptr);
  EXPECT_EQ(w.config->windowTitle(), QtText("Конфигурация"_w));
}

// A parameter other than "/S" keeps the checking window as the main one, and the configuration and
// about pointers stay null. Code that uses them has to allow for that.
TEST(MainForms, BatchRunCreatesOnlyTheMainWindow) {
  StartRun r;
  r.rt.CommandLineMode = true;
  r.rt.ParamString = "/ONE";
  TMainWindows w = CreateMainWindows(r.rt, nullptr);
  ASSERT_NE(w.checkMain, nullptr);
  EXPECT_EQ(w.config, nullptr);
  EXPECT_EQ(w.about, nullptr);
}

// The file is compared byte for byte, so even rewriting the same settings in another layout would
// fail.
TEST(MainForms, CancelLeavesTheSettingsFileUntouched) {
  StartRun r;
  const std::string before = "[Options]\r\nCheckStruct=YES\r\n";
  r.dir.Write("user/Parvek.ini", before);
  TConfigForm form(r.rt);
  form.findChild<QPushButton*>("CancelButton")->click();
  std::string after;
  ASSERT_TRUE(ReadWholeFile(r.rt.SettingsFile, after));
  EXPECT_EQ(after, before);
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST(MainForms, OkWritesTheSettings) {
  StartRun r;
  // With CheckMainOnly on, NotUseEd2Doc has to come out on although it starts off here; both the
  // runtime and the saved file are checked for it.
  r.rt.settings.CheckMainOnly = true;
  r.rt.settings.NotUseEd2Doc = false;
  TConfigForm form(r.rt);
  form.LoadControls();
  // Typed without a final slash. OK must add it, giving "/srv/zorvel/", and derive the header
  // folder "/srv/zorvel/HDR/" from the result.
  form.ZrvDirectoryEdit->setText("/srv/zorvel");
  form.findChild<QPushButton*>("OkButton")->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(r.rt.ZrvPath, "/srv/zorvel/");
  EXPECT_EQ(r.rt.HdrDir, "/srv/zorvel/HDR/");
  EXPECT_TRUE(r.rt.settings.NotUseEd2Doc);
  std::string after;
  ASSERT_TRUE(ReadWholeFile(r.rt.SettingsFile, after));
  EXPECT_NE(after.find("NotUseEd2Doc=YES"), std::string::npos);
  EXPECT_NE(after.find("ZRVPath=/srv/zorvel/"), std::string::npos);
}

TEST(MainForms, OkKeepsTheNumbersItWasNotAskedToChange) {
  struct Case {
    int minPWeigth, minSertDays;
  };
  // Zero is tried in both fields, and so are values above 100. A control unable to hold one of
  // them would alter it between LoadControls and OK, with no edit by the user.
  for (const Case c : {Case{0, 3}, Case{150, 120}, Case{7, 0}}) {
    SCOPED_TRACE(std::to_string(c.minPWeigth) + " " + std::to_string(c.minSertDays));
    StartRun r;
    r.rt.settings.MinPWeigth = c.minPWeigth;
    r.rt.settings.MinSertDays = c.minSertDays;
    TConfigForm form(r.rt);
    form.LoadControls();
    form.findChild<QPushButton*>("OkButton")->click();
    EXPECT_EQ(r.rt.settings.MinPWeigth, c.minPWeigth);
    EXPECT_EQ(r.rt.settings.MinSertDays, c.minSertDays);
  }
}

TEST(MainForms, CriteriaExportedAndImportedThroughTheWindow) {
  // Two separate runs, each with its own folders and lists. Only the exported file passes from one
  // to the other, so what the second holds must have come from that file.
  StartRun from;
  from.rt.DocsList.Kinds.push_back(TDocInfo{"GTD"});
  from.rt.UserErrList.Ensure("GTD").push_back({"DBR", "G33", "Kod", 1, "G33 (=) 1", true});
  const std::string file = from.dir.File("criteria.chk");
  TConfigForm exporting(from.rt);
  exporting.ExportCriteria(file);
  std::string written;
  ASSERT_TRUE(ReadWholeFile(file, written));
  EXPECT_NE(written.find("[UserErr.GTD]"), std::string::npos);

  StartRun to;
  to.rt.DocsList.Kinds.push_back(TDocInfo{"GTD"});
  TConfigForm importing(to.rt);
  importing.ImportCriteria(file);
  // Find gives a null pointer for a document kind without criteria, hence the asserts before the
  // entry is read.
  const auto* gtd = to.rt.UserErrList.Find("GTD");
  ASSERT_NE(gtd, nullptr);
  ASSERT_EQ(gtd->size(), 1u);
  EXPECT_EQ((*gtd)[0].Condition, "G33 (=) 1");
}

TEST(MainForms, ReferenceFolderFromTheDeclarationProgramsSettings) {
  StartRun r;
  TConfigForm none(r.rt);
  none.LoadControls();
  // No settings file of that program: the box is off and the folder can be edited.
  EXPECT_FALSE(none.CheckBox8->isEnabled());
  EXPECT_FALSE(none.CheckBox8->isChecked());
  EXPECT_TRUE(none.RefDirectoryEdit->isEnabled());
  // Write returns the full path of the file it made. A second form is built afterwards so that its
  // controls are loaded with this file in place.
  r.rt.ZrvIniPath = r.dir.Write("zorvel/Zrv.ini", "[System]\r\nRefersPath=/srv/ref\r\n");
  r.rt.ZrvPath = r.dir.File("zorvel/");
  // The box has to start unticked, because click() toggles it: from off it goes on, which fills in
  // the folder from the file and locks the edit field.
  r.rt.settings.RefFromZrvIni = false;
  TConfigForm form(r.rt);
  form.LoadControls();
  EXPECT_TRUE(form.CheckBox8->isEnabled());
  form.CheckBox8->click();
  EXPECT_EQ(FromQtText(form.RefDirectoryEdit->text()), "/srv/ref/");
  EXPECT_FALSE(form.RefDirectoryEdit->isEnabled());
}

TEST(MainForms, DefaultsGoBackToTheMakersCatalogue) {
  StartRun r;
  r.dir.Write("prog/Parvek/Errors.Chk", "[ErrText]\r\n1=A %S\r\n2=B %S\r\n[ErrType]\r\nWarnings=2\r\nOff=\r\n");
  r.dir.Write("prog/Parvek/Ref.Chk", "[MsgRefList]\r\nTNVED=1\r\n");
  ReadErrorTexts(r.rt);
  ReadErrorLevels(r.rt);
  ReadInfoRefList(r.rt);
  // A reference to the runtime's own list, so the changes below are what the window sees, and what
  // its button resets is visible here.
  TErrorsStringList& list = r.rt.ErrorStrings;
  const int second = list.IndexOfCode(2);
  ASSERT_GE(second, 0);
  // Taken from the list as read from the files, so the test does not depend on how a level is
  // encoded.
  const std::string level = list.Levels[second];
  // Changes of the user in the window, not saved yet.
  list.Levels[second] = "3";
  list.Enabled[second] = "0";
  // Clears the flags but keeps their number, so the list stays the same length.
  list.RefMsgFlags.assign(list.RefMsgFlags.size(), "0");
  TConfigForm form(r.rt);
  form.findChild<QPushButton*>("SpeedButton4")->click();
  EXPECT_EQ(list.Levels[second], level);
  EXPECT_EQ(list.Enabled[second], "1");
  EXPECT_TRUE(list.RefMessagesOn("TNVED"));
}

TEST(MainForms, CancelledConfigurationDropsTheUnsavedCatalogueChanges) {
  StartRun r;
  r.dir.Write("prog/Parvek/Errors.Chk", "[ErrText]\r\n1=A %S\r\n2=B %S\r\n[ErrType]\r\nWarnings=2\r\nOff=\r\n");
  ReadErrorTexts(r.rt);
  ReadUserErrorLevels(r.rt);
  TErrorsStringList& list = r.rt.ErrorStrings;
  const int second = list.IndexOfCode(2);
  ASSERT_GE(second, 0);
  const std::string level = list.Levels[second];
  TMainWindows w = CreateMainWindows(r.rt, nullptr);
  ASSERT_NE(w.checkMain, nullptr);
  ASSERT_NE(w.config, nullptr);
  list.Levels[second] = "3";  // changed in the window, then cancelled
  TConfigForm* config = w.config.get();
  // Queued before the call below, which blocks while the window is open; the window's own event
  // loop then runs the click. With config as context, the timer is dropped if the window is
  // destroyed first.
  QTimer::singleShot(0, config, [config] { config->findChild<QPushButton*>("CancelButton")->click(); });
  w.checkMain->ConfigShow(TConfigItem::ErrorSetup);
  EXPECT_EQ(list.Levels[second], level);
}

// The configuration window is centred on the screen, wherever the main
// window stands: a main window at the screen's lower left would otherwise
// push it over the screen's edge. So also as the window of "/S".
TEST(MainForms, ConfigurationWindowIsCentredOnTheScreen) {
  for (const bool settingsOnly : {false, true}) {
    SCOPED_TRACE(settingsOnly ? "/S" : "the configuration item of the main window");
    StartRun r;
    r.rt.CommandLineMode = settingsOnly;
    r.rt.ParamString = settingsOnly ? "/S" : "";
    r.rt.settings.ShowAbout = false;
    TMainWindows w = CreateMainWindows(r.rt, nullptr);
    ASSERT_NE(w.config, nullptr);
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    TConfigForm* config = w.config.get();
    QPoint centre;
    if (settingsOnly) {
      config->show();
      // show() does not enter an event loop, so pending events are handled here before the
      // position is read.
      QApplication::processEvents();
      centre = config->geometry().center();
      config->close();
    } else {
      w.checkMain->show();
      // Puts the main window at the lower left. On a screen with rows 0 to 799, a frame 600 high
      // starts at row 199 and ends at row 798.
      w.checkMain->move(screen.left(), screen.bottom() - w.checkMain->frameGeometry().height());
      // The position is read while the window is open inside ConfigShow. The captured locals are
      // still alive then, as ConfigShow has not returned.
      QTimer::singleShot(0, config, [&] {
        centre = config->geometry().center();
        config->findChild<QPushButton*>("CancelButton")->click();
      });
      w.checkMain->ConfigShow(TConfigItem::Configuration);
    }
    // The distance is the sum of both offsets: 3 across and 4 down gives 7 and passes, 5 and 4
    // gives 9 and fails. The slack leaves room for rounding and for the window frame, which
    // geometry() leaves out.
    EXPECT_LE((centre - screen.center()).manhattanLength(), 8)
        << centre.x() << "," << centre.y() << " against " << screen.center().x() << "," << screen.center().y();
  }
}

TEST(MainForms, FileViewerReportsAMissingFile) {
  StartRun r;
  TShowFileForm viewer(r.rt);
  viewer.FileName = r.dir.File("none.txt");
  viewer.ShowFile(false);
  // The cast holds only while the runtime still has its headless messages; a test that has called
  // UseQtMessages cannot read them this way.
  const auto& shown = static_cast<const THeadlessMessages&>(*r.rt.messages).Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Файл "_w + r.dir.File("none.txt") + " не найден!"_w);
  r.dir.Write("a.txt", "line");
  viewer.FileName = r.dir.File("a.txt");
  viewer.ShowFile(false);
  EXPECT_EQ(viewer.RichEdit1->toPlainText(), QString("line"));
}

TEST(MainForms, AboutWindowWithoutAddressFile) {
  StartRun r;
  r.rt.ProgramVersion = "1.1.5.10";
  r.rt.settings.ShowAbout = false;
  TAboutForm about(r.rt);
  EXPECT_FALSE(about.CheckBox1->isChecked());
  // Only the start is compared; what follows the version is left open.
  EXPECT_TRUE(about.Label6->text().startsWith(QtText("Версия 1.1.5.10 от "_w)));
  EXPECT_FALSE(about.Memo1->toPlainText().isEmpty());
}

TEST(MainForms, QtMessageBoxHasRussianButtonsAndCaption) {
  StartRun r;
  UseQtMessages(r.rt);
  QString caption;
  QStringList buttons;
  // ShowMessageBox blocks until the box is answered, so the inspection and the answer are queued
  // beforehand and run in the box's own loop.
  QTimer::singleShot(0, [&] {
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    caption = box->windowTitle();
    // Captions are gathered in a pass of their own, before the click in the next loop closes the
    // box.
    for (QPushButton* b : box->findChildren<QPushButton*>()) buttons << b->text();
    for (QPushButton* b : box->findChildren<QPushButton*>())
      if (b->text() == QtText("Нет"_w)) b->click();
  });
  EXPECT_EQ(ShowMessageBox(r.rt, "?", TMsgKind::YesNoCancel), TMsgResult::No);
  EXPECT_EQ(caption, QtText("Подтверждение"_w));
  EXPECT_TRUE(buttons.contains(QtText("Да"_w)));
  EXPECT_TRUE(buttons.contains(QtText("Отмена"_w)));
  r.rt.messages = std::make_unique<THeadlessMessages>(&r.rt.log);
}

// Every label of the start-up windows shows its text as typed: a text of
// data holding a tag is no markup there.
TEST(MainForms, EveryLabelOfTheStartWindowsShowsItsTextAsTyped) {
  StartRun r;
  // An interactive run is needed here: in a batch run some of these pointers are null.
  TMainWindows w = CreateMainWindows(r.rt, nullptr);
  TSplashForm splash(r.rt);
  const std::vector<const QWidget*> windows = {w.checkMain.get(), w.config.get(), w.about.get(), w.showFile.get(),
                                               &splash};
  for (const QWidget* window : windows)
    EXPECT_EQ(ferian::testing::RichTextLabels(window), std::vector<std::string>{})
        << window->objectName().toStdString();
}

// A message of data shows whole in the run's message boxes: the plain box
// and the dialog with remembered answers. A label that took it for markup
// would drop "<Общее кол-во мест>" and draw "не совпадает" bold.
TEST(MainForms, MessageBoxesShowADataTextAsTyped) {
  StartRun r;
  UseQtMessages(r.rt);
  const std::string text = "Графа 6 <b>не совпадает</b> с <Общее кол-во мест> по товарам"_w;
  QString shown;
  Qt::TextFormat format = Qt::AutoText;
  // Starts with a value that cannot pass, as does the text format, so the checks fail if the
  // timer's code does not run.
  std::vector<std::string> rich{"none"};
  bool whole = false;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    ASSERT_NE(box, nullptr);
    shown = box->text();
    format = box->textFormat();
    rich = ferian::testing::RichTextLabels(box);
    // The text as the label shows it, tags and all.
    whole = ferian::testing::ShownText(box->findChild<QLabel*>("qt_msgbox_label")) == QtText(text);
    box->accept();
  });
  ShowMessageBox(r.rt, text, TMsgKind::Error);
  EXPECT_EQ(FromQtText(shown), text);
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(rich, std::vector<std::string>{});
  EXPECT_TRUE(whole);

  // The second half goes through ShowRequest directly, which opens the program's own dialog
  // instead of a QMessageBox.
  TMsgRequest request;
  request.type = TMsgDlgType::Warning;
  request.text = text;
  request.buttons = MsgButton(TMsgDlgBtn::Ok);
  // Clears the results of the first box, so that they cannot satisfy the checks on the dialog.
  shown.clear();
  rich = {"none"};
  QTimer::singleShot(0, [&] {
    auto* form = dynamic_cast<TAMessageForm*>(QApplication::activeModalWidget());
    ASSERT_NE(form, nullptr);
    shown = ferian::testing::ShownText(form->findChild<QLabel*>("message"));
    rich = ferian::testing::RichTextLabels(form);
    form->reject();
  });
  r.rt.messages->ShowRequest(request);
  EXPECT_EQ(FromQtText(shown), text);
  EXPECT_EQ(rich, std::vector<std::string>{});
  r.rt.messages = std::make_unique<THeadlessMessages>(&r.rt.log);
}
