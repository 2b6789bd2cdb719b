// The main window and the criteria window on the kit, through the windows'
// own start (the window-run fixture), offscreen.
#include "ui/main/mainform.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QFontMetrics>
#include <QTableView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <tuple>

#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/startup/configview.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/window_run.h"
#include "ui/main/qtui.h"
#include "tests/ui/qt_environment.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TBoxesAnswered;
using ferian::testing::TWindowRun;
using ferian::testing::SendKey;
using ferian::testing::VisibleWindow;

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The protocol goes to its file in these runs (the protocol window is not theirs to test).
const std::vector<std::string> kQuietStart = {"ShowAbout=NO", "NoProtocolShow=YES"};

}  // namespace

TEST(MainFormRun, F5ChecksTheSample) {
  TWindowRun run;
  run.WriteSettings(kQuietStart);
  int findings = -1;
  run.Screenshot("CheckMainForm", "start")
      .Key("CheckMainForm", Qt::Key_F5)
      .WhenIdle([&](QWidget*) {
        // The window keeps the last check until the next one or its end.
        if (run.Runtime().LastCheckDoc) findings = CountDocErrors(*run.Runtime().LastCheckDoc);
      })
      .Screenshot("CheckMainForm", "checked")
      .Key("CheckMainForm", Qt::Key_Escape);
  run.Run({});
  EXPECT_GT(findings, 0);
  EXPECT_EQ(run.Runtime().LastCheckDoc, nullptr);
  EXPECT_FALSE(run.Read(run.protocol).empty());
  const std::string log = run.Log();
  EXPECT_EQ(CountOf(log, " Запуск провеки вручную\r\n"_w), 1u);
  EXPECT_NE(log.find("TCheckMainForm CheckMainForm\r\n"_w), std::string::npos);
  EXPECT_NE(log.find("Общее время работы: "_w), std::string::npos);
  EXPECT_NE(log.find("Завершение работы: "_w), std::string::npos);
}

// An interactive check ends in the protocol window with the check's findings
// in its tree; closing it returns to the main window.
TEST(MainFormRun, F5ShowsTheFindingsInTheProtocolWindow) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO"});
  int findings = -1;
  int treeRows = -1;
  std::string firstRow;
  run.Key("CheckMainForm", Qt::Key_F5)
      .Screenshot("ProtocolForm", "findings")
      .When("ProtocolForm",
            [&](QWidget* window) {
              if (run.Runtime().LastCheckDoc) findings = CountDocErrors(*run.Runtime().LastCheckDoc);
              const auto* tree = window->findChild<QTreeView*>();
              ASSERT_NE(tree, nullptr);
              treeRows = tree->model()->rowCount();
              if (treeRows > 0) firstRow = tree->model()->index(0, 0).data().toString().toStdString();
              SendKey(window, Qt::Key_Escape);
            })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  EXPECT_GT(findings, 0);
  EXPECT_GT(treeRows, 0);
  EXPECT_FALSE(firstRow.empty());
}

// XML mode: the documents path names the kit's XML twin of the sample; the
// tree window shows it, and F5 converts and checks it.
TEST(MainFormRun, XmlModeShowsTheTreeAndChecksTheTwin) {
  TWindowRun run;
  run.docs = run.dir.File("docs/gtd1.xml");
  std::filesystem::copy_file(std::string(FERIAN_BINARY_DIR) + "/samples/docs/gtd1.xml", run.docs);
  run.WriteSettings(kQuietStart);
  int treeRows = -1, goodsItems = 0;
  int findings = -1;
  run.When("CheckMainForm",
           [](QWidget* main) {
             // The menu's items take their state as the menu opens.
             Q_EMIT main->findChild<QMenu*>("CheckMenu")->aboutToShow();
             QAction* item = main->findChild<QAction*>("ShowXMLitem");
             ASSERT_TRUE(item->isEnabled());
             item->trigger();
           })
      .Screenshot("XmlTreeForm", "tree")
      .When("XmlTreeForm",
            [&](QWidget* form) {
              const auto* tree = form->findChild<QTreeView*>("ElTree1");
              const QModelIndex root = tree->model()->index(0, 0);
              treeRows = tree->model()->rowCount(root);
              for (int r = 0; r < treeRows; ++r)
                if (tree->model()->index(r, 0, root).data().toString() == "GOODSITEM") ++goodsItems;
              form->findChild<QPushButton*>("CloseButton")->click();
            })
      .Key("CheckMainForm", Qt::Key_F5)
      .WhenIdle([&](QWidget* main) {
        if (run.Runtime().LastCheckDoc) findings = CountDocErrors(*run.Runtime().LastCheckDoc);
        SendKey(main, Qt::Key_Escape);
      });
  run.Run({});
  EXPECT_GT(treeRows, 50);
  EXPECT_EQ(goodsItems, 2);
  EXPECT_GT(findings, 0);
  EXPECT_NE(run.Log().find("  Конвертация прошла успешно"_w), std::string::npos);
  EXPECT_FALSE(run.Read(run.protocol).empty());
}

// An XML file that cannot be read (the kit's twin cut in half), typed into
// the documents path after a check of the folder: F5 and "Показать эл.вид
// документа" each say so in an error box that names the file and the place
// where it breaks, and the log says it too; "Отчет о последней проверке" no
// longer offers the folder's check as this file's.
TEST(MainFormRun, AnXmlFileThatCannotBeReadIsToldInABox) {
  TWindowRun run;
  run.WriteSettings(kQuietStart);
  std::string xml;
  ASSERT_TRUE(ReadWholeFile(std::string(FERIAN_BINARY_DIR) + "/samples/docs/gtd1.xml", xml));
  const std::string cut = run.dir.Write("docs/cut.xml", xml.substr(0, xml.size() / 2));
  struct TBox {
    QMessageBox::Icon icon;
    std::string text;
  };
  std::vector<TBox> boxes;
  bool reportAfterCheck = false, reportAfterCut = true;
  const auto readBox = [&](QWidget* window) {
    auto* box = qobject_cast<QMessageBox*>(window);
    ASSERT_NE(box, nullptr);
    boxes.push_back({box->icon(), FromQtText(box->text())});
    SendKey(box, Qt::Key_Return);
  };
  const auto reportEnabled = [](QWidget* main) {
    Q_EMIT main->findChild<QMenu*>("CheckMenu")->aboutToShow();
    return main->findChild<QAction*>("ShowRepItem")->isEnabled();
  };
  run.Key("CheckMainForm", Qt::Key_F5)
      .WhenIdle([&](QWidget* main) {
        reportAfterCheck = reportEnabled(main);
        auto* path = main->findChild<QLineEdit*>("BaseDirectoryEdit");
        path->setFocus();
        path->selectAll();
        QTest::keyClicks(path, QtText(cut));
        SendKey(main, Qt::Key_F5);
      })
      .When("QMessageBox", readBox)
      .WhenIdle([&](QWidget* main) {
        reportAfterCut = reportEnabled(main);
        ferian::testing::ChooseCheckMenuItem(main, "ShowDocItem");
      })
      .When("QMessageBox", readBox)
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  EXPECT_TRUE(reportAfterCheck);
  EXPECT_FALSE(reportAfterCut);
  ASSERT_EQ(boxes.size(), 2u);
  const std::string told = "Конвертация файла "_w + cut + " прошла с ошибками: ошибка чтения XML, строка "_w;
  for (const TBox& box : boxes) {
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.text.rfind(told, 0), 0u) << Win1251ToUtf8(box.text);
    EXPECT_NE(box.text.find(", столбец "_w), std::string::npos) << Win1251ToUtf8(box.text);
  }
  const std::string log = run.Log();
  EXPECT_EQ(CountOf(log, "  ошибка чтения XML, строка "_w), 2u) << Win1251ToUtf8(log);
  EXPECT_EQ(CountOf(log, "  Конвертация прошла с ошибками"_w), 2u);
}

TEST(MainFormRun, F5WhileTheProgressWindowShowsStartsNothing) {
  TWindowRun run;
  run.WriteSettings(kQuietStart);
  bool mainDisabled = false;
  run.Key("CheckMainForm", Qt::Key_F5)
      .Screenshot("CheckForm", "progress")
      .When("CheckForm",
            [&](QWidget*) {
              QWidget* main = VisibleWindow("CheckMainForm");
              ASSERT_NE(main, nullptr);
              mainDisabled = !main->isEnabled();
              SendKey(main, Qt::Key_F5);
            })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  EXPECT_TRUE(mainDisabled);
  EXPECT_EQ(CountOf(run.Log(), " Запуск провеки вручную\r\n"_w), 1u);
  EXPECT_FALSE(run.Read(run.protocol).empty());
}

// Cancel in the progress window ends a user script that loops: the script's
// run stops at its next poll and the check stops as the user asked, told as
// the check's stop, not as an error of the script.
TEST(MainFormRun, CancelStopsALoopingScript) {
  TWindowRun run;
  run.WriteSettings(kQuietStart);
  run.dir.Write("data/Vorn/Zrv/Parvek/MyScript.Chk",
                "[GTD]\r\nvar N: Integer;\r\nbegin\r\n  while True do N := N + 1;\r\nend.\r\n");
  const std::string scriptStarted = "Запуск пользовательского скрипта из "_w;
  QTimer cancelLater;
  run.Key("CheckMainForm", Qt::Key_F5)
      .When("CheckForm",
            [&](QWidget*) {
              // Cancel once the script runs (its loop pumps the messages),
              // in the progress window shown then.
              QObject::connect(&cancelLater, &QTimer::timeout, [&run, scriptStarted, &cancelLater] {
                if (run.Log().find(scriptStarted) == std::string::npos) return;
                QWidget* form = ferian::testing::VisibleWindow("CheckForm");
                if (!form) return;
                cancelLater.stop();
                SendKey(form, Qt::Key_Escape);
              });
              cancelLater.start(20);
            })
      .When("QMessageBox",
            [](QWidget* box) {
              auto* question = qobject_cast<QMessageBox*>(box);
              ASSERT_NE(question, nullptr);
              question->button(QMessageBox::Yes)->click();
            })
      // "Проверка прервана пользователем".
      .Key("QMessageBox", Qt::Key_Return)
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  const std::string log = run.Log();
  const std::size_t started = log.find(scriptStarted);
  ASSERT_NE(started, std::string::npos) << Win1251ToUtf8(log);
  EXPECT_EQ(log.find("Ошибка обработки скрипта [GTD]:"_w, started), std::string::npos) << Win1251ToUtf8(log);
  EXPECT_EQ(log.find("Script run stopped by the user", started), std::string::npos) << Win1251ToUtf8(log);
  EXPECT_NE(log.find(" Проверка скриптом закончена"_w, started), std::string::npos);
  EXPECT_NE(log.find("Проверка прервана пользователем"_w, started), std::string::npos);
}

TEST(MainFormRun, EscapeClosesAndTheSettingsKeepTheEditedFolder) {
  TWindowRun run;
  run.WriteSettings(kQuietStart);
  const std::string other = run.dir.File("other/");
  ForceDirectories(other);
  bool refEditable = true;
  run.When("BaseDirectoryEdit",
           [&](QWidget* edit) {
             // The reference folder is the user's unless the declaration program's settings give it.
             refEditable = edit->window()->findChild<QLineEdit*>("RefDirectoryEdit")->isEnabled();
             QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(edit, QString::fromStdString(other));
           })
      .Screenshot("CheckMainForm", "edited")
      .Key("BaseDirectoryEdit", Qt::Key_Escape);
  run.Run({});
  EXPECT_EQ(refEditable, !run.Runtime().settings.RefFromZrvIni);
  EXPECT_EQ(run.Runtime().DocBaseDir, other);
  EXPECT_NE(run.Read(run.userDir + "Parvek.ini").find("BaseDir=" + other + "\r\n"), std::string::npos);
}

TEST(MainFormRun, AboutAtFirstStartKeepsItsUncheckedBox) {
  TWindowRun run;
  run.WriteSettings({"NoProtocolShow=YES"});
  bool versionClear = false;
  run.Screenshot("AboutForm", "about")
      .When("AboutForm",
            [&](QWidget* about) {
              // "Версия … от …" whole, and clear of the picture above it.
              const auto* version = about->findChild<QLabel*>("Label6");
              const auto* picture = about->findChild<QLabel*>("Image1");
              ASSERT_TRUE(version && picture);
              versionClear = ferian::testing::TextWhole(version) &&
                             !version->geometry().intersects(picture->geometry()) &&
                             version->geometry().top() >= picture->geometry().bottom();
            })
      .When("CheckBox1", [](QWidget* box) { SendKey(box, Qt::Key_Space); })
      .Key("AboutForm", Qt::Key_Escape)
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  EXPECT_TRUE(versionClear);
  EXPECT_FALSE(run.Runtime().settings.ShowAbout);
  EXPECT_NE(run.Read(run.userDir + "Parvek.ini").find("ShowAbout=NO\r\n"), std::string::npos);
  // The next start shows no about window.
  run.Screenshot("CheckMainForm", "second start").Key("CheckMainForm", Qt::Key_Escape);
  run.Run({});
  EXPECT_EQ(run.Seen("AboutForm"), 0);
}

// "Настройка ошибок...": the catalogue and the criteria show every level
// name whole (in the catalogue's screenshot); neither the main window nor the
// configuration window offers to maximise itself.
TEST(MainFormRun, CatalogueShowsTheLevelNamesWhole) {
  TWindowRun run;
  run.WriteSettings(kQuietStart);
  std::vector<std::string> cut;
  Qt::WindowFlags mainFlags, configFlags;
  bool mainFixed = false;
  run.When("CheckMainForm",
           [&](QWidget* main) {
             mainFlags = main->windowFlags();
             mainFixed = main->minimumSize() == main->maximumSize();
             main->findChild<QAction*>("ErrSetupitem")->trigger();
           })
      .Screenshot("ConfigForm", "catalogue")
      .When("ConfigForm",
            [&](QWidget* config) {
              configFlags = config->windowFlags();
              // The catalogue offers the first four levels, the criteria all five.
              const std::vector<std::tuple<const char*, int, std::size_t>> grids = {{"ErrStringGrid", 3, 4},
                                                                                  {"UserErrStringGrid", 1, 5}};
              for (const auto& [name, column, levels] : grids) {
                const auto* grid = config->findChild<QTableView*>(name);
                ASSERT_NE(grid, nullptr) << name;
                const QFontMetrics metrics(grid->font());
                const int room = grid->columnWidth(column) - 4;
                for (std::size_t level = 0; level < levels && level < ErrorLevelNames().size(); ++level)
                  if (metrics.horizontalAdvance(QtText(ErrorLevelNames()[level])) > room)
                    cut.push_back(std::string(name) + ": " + Win1251ToUtf8(ErrorLevelNames()[level]));
                for (int row = 0; row < grid->model()->rowCount(); ++row) {
                  const QString text = grid->model()->index(row, column).data().toString();
                  if (metrics.horizontalAdvance(text) > room) cut.push_back(std::string(name) + ": " + text.toStdString());
                }
              }
              config->findChild<QPushButton*>("CancelButton")->click();
            })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  EXPECT_TRUE(cut.empty()) << cut.front();
  EXPECT_FALSE(mainFlags & Qt::WindowMaximizeButtonHint);
  EXPECT_TRUE(mainFlags & Qt::CustomizeWindowHint);
  EXPECT_TRUE(mainFixed);
  EXPECT_FALSE(configFlags & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(configFlags & Qt::WindowMinimizeButtonHint);
  EXPECT_TRUE(configFlags & Qt::CustomizeWindowHint);
}

TEST(MainFormRun, NewsWithoutItsFileGiveTheBoxThenAnEmptyViewer) {
  TWindowRun run;
  run.WriteSettings(kQuietStart);
  std::filesystem::remove(run.zorvel + "Ref/News.txt");
  std::string viewerText = "?";
  QString boxText;
  run.When("CheckMainForm", [](QWidget* main) { main->findChild<QAction*>("NewsItem")->trigger(); })
      .Screenshot("QMessageBox", "missing file")
      .When("QMessageBox",
            [&](QWidget* box) {
              boxText = static_cast<QMessageBox*>(box)->text();
              SendKey(box, Qt::Key_Return);
            })
      .Screenshot("ShowFileForm", "empty viewer")
      .When("ShowFileForm",
            [&](QWidget* viewer) {
              viewerText = viewer->findChild<QPlainTextEdit*>("RichEdit1")->toPlainText().toStdString();
              SendKey(viewer, Qt::Key_Escape);
            })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  EXPECT_EQ(viewerText, "");
  EXPECT_TRUE(boxText.startsWith(QtText("Файл "_w + run.zorvel))) << boxText.toStdString();
  EXPECT_TRUE(boxText.endsWith(QtText("News.txt не найден!"_w))) << boxText.toStdString();
}

// "Версии исправления..." shows the program's own notes, shipped beside it in
// Parvek/ in Windows-1251, under the caption with the installed version.
TEST(MainFormRun, VersionItemShowsTheShippedNotes) {
  TWindowRun run;
  run.WriteSettings(kQuietStart);
  QString caption;
  QString viewerText;
  run.When("CheckMainForm", [](QWidget* main) { main->findChild<QAction*>("VersionItem")->trigger(); })
      .Screenshot("ShowFileForm", "version notes")
      .When("ShowFileForm",
            [&](QWidget* viewer) {
              caption = viewer->windowTitle();
              viewerText = viewer->findChild<QPlainTextEdit*>("RichEdit1")->toPlainText();
              EXPECT_EQ(VisibleWindow("QMessageBox"), nullptr);
              SendKey(viewer, Qt::Key_Escape);
            })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  EXPECT_EQ(run.Seen("QMessageBox"), 0);
  EXPECT_EQ(run.Log().find("не найден!"_w), std::string::npos);
  EXPECT_TRUE(caption.startsWith(QtText("Версии и исправления. Установлена версия 1.1.5.10 от "_w)))
      << caption.toStdString();
  // The notes as written in the sources, lines and all.
  std::string master;
  ASSERT_TRUE(ReadWholeFile(std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/ChkNews.txt.utf8", master));
  EXPECT_EQ(viewerText.trimmed(), QString::fromStdString(master).trimmed());
  EXPECT_TRUE(viewerText.startsWith(QtText("Фериан - программа проверки таможенных документов"_w)));
  // Shipped in the encoding the viewer reads, its lines ending in CR LF as
  // the program's other files do.
  std::string shipped;
  ASSERT_TRUE(ReadWholeFile(run.prog + "Parvek/ChkNews.txt", shipped));
  std::string lines = Win1251ToUtf8(shipped);
  EXPECT_EQ(CountOf(lines, "\r\n"), CountOf(lines, "\n"));
  lines.erase(std::remove(lines.begin(), lines.end(), '\r'), lines.end());
  EXPECT_EQ(lines, master);
}

TEST(MainFormRun, CriteriaWindowEscapeChecksNothingEnterChecks) {
  TWindowRun run;
  std::vector<std::string> settings = kQuietStart;
  settings.push_back("AskCheckMode=YES");
  run.WriteSettings(settings);
  bool protocolAfterEscape = true;
  run.Key("CheckMainForm", Qt::Key_F5)
      .Screenshot("AskChkModeForm", "criteria")
      .Key("AskChkModeForm", Qt::Key_Escape)
      .WhenIdle([&](QWidget* main) {
        protocolAfterEscape = FileExists(run.protocol);
        SendKey(main, Qt::Key_F5);
      })
      .Key("AskChkModeForm", Qt::Key_Return)
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  EXPECT_FALSE(protocolAfterEscape);
  EXPECT_FALSE(run.Read(run.protocol).empty());
  EXPECT_EQ(CountOf(run.Log(), " Запуск провеки вручную\r\n"_w), 2u);
  EXPECT_EQ(CountOf(run.Log(), "Сохраняем протокл проверки в "_w), 1u);
}

TEST(MainFormRun, BatchRunLeavesTheSettingsAndShowsNoAbout) {
  TWindowRun run;
  std::filesystem::copy(std::string(FERIAN_BINARY_DIR) + "/samples/user", run.userDir,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  run.WriteSettings();
  const std::vector<std::string> batch = {run.docs, run.dir.File("batch.txt"), "/ZORV" + run.zorvel, "/TXT"};
  // The first start notes its version in the settings file (every start does).
  run.Run(batch);
  const std::string settings = run.Read(run.userDir + "Parvek.ini");
  const std::string selections = run.Read(run.userDir + "Parvek/UsrErrInf.Chk");
  ASSERT_FALSE(selections.empty());
  std::filesystem::remove(run.dir.File("batch.txt"));
  run.Screenshot("CheckForm", "batch progress");
  run.Run(batch);
  EXPECT_FALSE(run.Read(run.dir.File("batch.txt")).empty());
  EXPECT_EQ(run.Read(run.userDir + "Parvek.ini"), settings);
  EXPECT_EQ(run.Read(run.userDir + "Parvek/UsrErrInf.Chk"), selections);
  EXPECT_EQ(run.Seen("AboutForm"), 0);
  EXPECT_NE(run.Log().find(" Запуск провеки автоматически из командной строки\r\n"_w), std::string::npos);
}

// A new user starts the program, answers the boxes of its start and its
// about window and closes it. The settings its close saves leave the
// declaration program's settings file, the reference folder and the
// legal-act viewer to each later run: a batch run given another declaration
// program's folder checks against that folder's references.
TEST(MainFormRun, AFirstStartClosedLeavesTheReferenceFolderToLaterRuns) {
  TWindowRun run;
  TBoxesAnswered answer;
  const std::vector<std::string>& boxes = answer.Texts();
  run.When("AboutForm", [](QWidget* about) { static_cast<QDialog*>(about)->reject(); })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  EXPECT_NE(std::find(boxes.begin(), boxes.end(), "Проверьте правильность указания каталога справочников"_w),
            boxes.end());
  const std::string settings = run.Read(run.userDir + "Parvek.ini");
  ASSERT_NE(settings.find("AppVer="), std::string::npos);
  ASSERT_NE(settings.find("ShowAbout="), std::string::npos) << "saved on close";
  EXPECT_EQ(settings.find("RefDir="), std::string::npos) << Win1251ToUtf8(settings);
  EXPECT_EQ(settings.find("ZRVIniPath="), std::string::npos) << Win1251ToUtf8(settings);
  EXPECT_EQ(settings.find("TolmarPath="), std::string::npos) << Win1251ToUtf8(settings);

  run.Run({run.docs, run.protocol, "/ZORV" + run.zorvel, "/TXT"});
  answer.Stop();
  EXPECT_EQ(run.Runtime().RefDir, run.zorvel + "Ref/");
  EXPECT_EQ(run.Runtime().ZrvIniPath, run.zorvel + "Zrv.ini");
  const std::string protocol = run.Read(run.protocol);
  ASSERT_FALSE(protocol.empty());
  EXPECT_EQ(protocol.find("Не найден справочник"_w), std::string::npos) << Win1251ToUtf8(protocol);
}

// A batch run of one of the maker's XML electronic documents, whose kind the
// window's list does not hold, checks it as that kind: the window keeps the
// kind of the command line, as the run without the window does.
TEST(MainFormRun, BatchRunKeepsTheKindOfTheMakersDocument) {
  TWindowRun run;
  run.WriteSettings();
  std::filesystem::copy(std::string(FERIAN_BINARY_DIR) + "/samples/docs/arg1", run.dir.File("arg1"),
                        std::filesystem::copy_options::recursive);
  const std::string protocol = run.dir.File("arg1.txt");
  run.Run({run.dir.File("arg1/application.xml"), protocol, "/ZORV" + run.zorvel, "/APPRELEASEGOODSBEFOREDT", "/TXT"});
  EXPECT_EQ(run.Runtime().DocKindName, "APPRELEASEGOODSBEFOREDT");
  EXPECT_EQ(run.Runtime().ExitCode, 0);
  EXPECT_TRUE(FileExists(protocol));
  const std::string log = run.Log();
  EXPECT_NE(log.find("Выбран документ Ворн : APPRELEASEGOODSBEFOREDT"_w), std::string::npos) << Win1251ToUtf8(log);
  EXPECT_EQ(log.find("нет описания документа"_w), std::string::npos);
}
