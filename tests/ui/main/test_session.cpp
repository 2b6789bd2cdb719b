// A user's session through the windows' own start (the window-run fixture),
// offscreen: checks one after another, one of them stopped.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QScreen>
#include <QSplitter>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintPreviewDialog>
#include <QToolButton>
#include <QUrl>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QScrollBar>
#include <QTreeView>
#include <filesystem>

#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/run/docview.h"
#include "core/findings/checkdoc.h"
#include "core/startup/msgowners.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/test_paths.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/window_run.h"
#include "tests/ui/qt_environment.h"
#include "ui/protocol/docviewer.h"
#include "ui/protocol/protocolform.h"
#include <QAction>
#include <QMenu>
#include "ui/main/qtui.h"

using namespace ferian;
using ferian::testing::AddSecondDeclaration;
using ferian::testing::FolderBytes;
using ferian::testing::ChooseCheckMenuItem;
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

// The records of a table as their bytes.
std::vector<std::string> TableRecords(TRuntime& rt, const std::string& path) {
  TDBFFile table(rt);
  std::vector<std::string> records;
  if (!table.OpenTable(path, false)) return records;
  for (int r = 1; r <= table.RecordCount(); ++r)
    if (table.GoToRecord(r)) records.emplace_back(table.CurrentRecordBytes());
  return records;
}

// The first text field of the declaration's header in the electronic view
// that is no key field, made current with its editor shown.
std::string EditHeaderField(TProtocolForm& form, const std::string& value) {
  TDocViewer& viewer = *form.DocViever;
  TDocStruct* ds = viewer.Shown();
  if (!ds) return {};
  for (const auto& place : ds->Places) {
    if (place->Block->File != "DBR.DBF" || place->RecordNo != 1) continue;
    for (const TBlockObject& o : place->Block->Objects) {
      if (o.Kind != 1 || o.Text == "G071" || o.Text == "G072" || o.Text == "G073") continue;
      viewer.SelectErrorField(place->Block->File, o.Text, 0, place->RecordNo);
      viewer.ShowFieldEditor(true, false);
      if (!viewer.Editor()->isVisible() || viewer.Editor()->maxLength() < static_cast<int>(value.size())) continue;
      viewer.Editor()->setText(QtText(value));
      return o.Text;
    }
  }
  return {};
}

// A field of the declaration's header in the electronic view made current
// with its editor shown; the editor's text before the value is typed in its
// place (the value the view shows). False when the view has no such field.
bool EditNamedHeaderField(TProtocolForm& form, const std::string& field, const std::string& value,
                          std::string& shown) {
  TDocViewer& viewer = *form.DocViever;
  TDocStruct* ds = viewer.Shown();
  if (!ds) return false;
  for (const auto& place : ds->Places) {
    if (place->Block->File != "DBR.DBF" || place->RecordNo != 1) continue;
    for (const TBlockObject& o : place->Block->Objects) {
      if (o.Kind != 1 || o.Text != field) continue;
      viewer.SelectErrorField(place->Block->File, o.Text, 0, place->RecordNo);
      viewer.ShowFieldEditor(true, false);
      if (!viewer.Editor()->isVisible()) return false;
      shown = FromQtText(viewer.Editor()->text());
      viewer.Editor()->setText(QtText(value));
      return true;
    }
  }
  return false;
}

// Clicks the first field of that name in the electronic view with the
// mouse; the name of the field that became current.
std::string ClickField(TProtocolForm& form, const std::string& name) {
  TDocViewer& viewer = *form.DocViever;
  TDocStruct* ds = viewer.Shown();
  if (!ds) return {};
  const std::int32_t vScale = form.View().Palette().VScale;
  for (const auto& place : ds->Places)
    for (const TBlockObject& o : place->Block->Objects) {
      if (o.Kind != kObjField || o.Text != name) continue;
      viewer.SelectErrorField(place->Block->File, o.Text, 0, place->RecordNo);
      viewer.ShowFieldEditor(true, false);  // scrolled into view
      const QPoint at(o.X + 3 - viewer.horizontalScrollBar()->value(),
                      PlaceBodyTop(*place, vScale) + o.Y + 3 - viewer.verticalScrollBar()->value() * 8);
      viewer.Editor()->hide();
      QTest::mouseClick(viewer.viewport(), Qt::LeftButton, Qt::NoModifier, at);
      return viewer.Current().Valid() ? viewer.Current().Field->Text : std::string();
    }
  return {};
}

// A field of the header record made current with its editor shown, the
// text typed into it.
bool TypeIntoField(TDocViewer& viewer, const std::string& name, const std::string& text) {
  viewer.SelectErrorField("DBR.DBF", name, 0, 1);
  viewer.ShowFieldEditor(true, false);
  EXPECT_TRUE(viewer.Current().Valid()) << name;
  EXPECT_TRUE(viewer.Editor()->isVisible()) << name;
  if (!viewer.Current().Valid() || !viewer.Editor()->isVisible()) return false;
  viewer.Editor()->setText(QtText(text));
  return true;
}

}  // namespace

// A value the declaration's tables cannot hold as typed ("abc" in the number
// of box 5, "«" in the header table of code page 866) is refused with
// an error box naming the field; the editor stays open with the text, on
// Enter, on a click elsewhere and on closing, when the window asks whether
// to give the value up and, answered No, stays open. The field's own value
// again: the window closes and no file changed.
TEST(SessionRun, ARefusedValueKeepsTheEditorOpenWithItsText) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO"});
  const auto before = FolderBytes(run.docs);
  struct TAfter {
    bool editor = false;
    std::string text, field;
  };
  std::vector<TAfter> after;
  std::vector<std::string> boxes;
  bool typed = false, stillOpen = false;
  std::string textField;
  auto box = [&](QWidget* window) {
    auto* shown = qobject_cast<QMessageBox*>(window);
    boxes.push_back(FromQtText(shown->text()));
    ASSERT_FALSE(shown->buttons().isEmpty());
    shown->buttons().front()->click();  // the error box's one button
  };
  run.When("CheckMainForm",
           [](QWidget* main) { ChooseCheckMenuItem(main, "ShowDocItem"); })
      .When("ProtocolForm",
            [&](QWidget* window) {
              auto* form = static_cast<TProtocolForm*>(window);
              TDocViewer& v = *form->DocViever;
              auto note = [&] {
                after.push_back({v.Editor()->isVisible(), FromQtText(v.Editor()->text()),
                                 v.Current().Valid() ? v.Current().Field->Text : std::string()});
              };
              typed = TypeIntoField(v, "G05", "abc");
              QTest::keyClick(v.Editor(), Qt::Key_Return);
              note();
              textField = EditHeaderField(*form, "«ООО»"_w);
              typed = typed && !textField.empty();
              QTest::mouseClick(v.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
              note();
              form->CloseButton->click();
              stillOpen = form->isVisible();
              note();
              // The field's own value: nothing changes, nothing is asked.
              const TEditorText own22 = ReadFieldForEditor(*form->View().ShownTables(), v.Current());
              v.Editor()->setText(QtText(own22.Text));
              form->CloseButton->click();
            })
      .When("QMessageBox", box)
      .When("QMessageBox", box)
      .When("QMessageBox",
            [&](QWidget* window) {
              auto* asked = qobject_cast<QMessageBox*>(window);
              boxes.push_back(FromQtText(asked->text()));
              ASSERT_NE(asked->button(QMessageBox::No), nullptr);
              asked->button(QMessageBox::No)->click();  // the value is not given up
            })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  ASSERT_TRUE(typed) << (boxes.empty() ? std::string() : Win1251ToUtf8(boxes[0]));
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_NE(boxes[2].find("Отказаться от введенного значения и закрыть окно?"_w), std::string::npos)
      << Win1251ToUtf8(boxes[2]);
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].rfind("Поле G05: "_w, 0), 0u) << Win1251ToUtf8(boxes[0]);
  EXPECT_NE(boxes[0].find("не число"_w), std::string::npos) << Win1251ToUtf8(boxes[0]);
  for (int i : {1, 2}) {
    EXPECT_EQ(boxes[i].rfind("Поле "_w + textField + ": ", 0), 0u) << Win1251ToUtf8(boxes[i]);
    EXPECT_NE(boxes[i].find("866"), std::string::npos) << Win1251ToUtf8(boxes[i]);
  }
  ASSERT_EQ(after.size(), 3u);
  EXPECT_TRUE(after[0].editor);
  EXPECT_EQ(after[0].text, "abc");
  EXPECT_EQ(after[0].field, "G05");
  for (int i : {1, 2}) {
    EXPECT_TRUE(after[i].editor) << i;
    EXPECT_EQ(after[i].text, "«ООО»"_w) << i;
    EXPECT_EQ(after[i].field, textField) << i;
  }
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(FolderBytes(run.docs), before);
}

// A refused value given up, in the view of the document where no tree
// offers a way out: Escape in the editor shows the field's stored value
// again, and a second Escape, nothing being typed now, closes the window;
// or the window is closed with the value still typed, asks whether to give
// it up, and answered Yes closes. No file of the folder changed.
TEST(SessionRun, ARefusedValueIsGivenUpWithEscapeOrWhenTheWindowCloses) {
  for (const bool byEscape : {true, false}) {
    SCOPED_TRACE(byEscape ? "Escape" : "closing");
    TWindowRun run;
    run.WriteSettings({"ShowAbout=NO"});
    const auto before = FolderBytes(run.docs);
    std::vector<std::string> boxes;
    std::string stored, afterRefusal, afterEscape;
    bool typed = false, editorAfterEscape = false;
    int closedBy = 0;  // the step that closed the window
    auto box = [&](QMessageBox::StandardButton answer) {
      return [&boxes, answer](QWidget* window) {
        auto* shown = qobject_cast<QMessageBox*>(window);
        boxes.push_back(FromQtText(shown->text()));
        QAbstractButton* button = answer == QMessageBox::NoButton ? shown->buttons().front() : shown->button(answer);
        ASSERT_NE(button, nullptr);
        button->click();
      };
    };
    run.When("CheckMainForm", [](QWidget* main) { ChooseCheckMenuItem(main, "ShowDocItem"); })
        .When("ProtocolForm", [&](QWidget* window) {
          auto* form = static_cast<TProtocolForm*>(window);
          TDocViewer& v = *form->DocViever;
          typed = EditNamedHeaderField(*form, "G05", "abc", stored);
          if (!typed) return;
          QTest::keyClick(v.Editor(), Qt::Key_Return);  // refused: the error box
          afterRefusal = FromQtText(v.Editor()->text());
          if (byEscape) {
            QTest::keyClick(v.Editor(), Qt::Key_Escape);
            editorAfterEscape = v.Editor()->isVisible();
            afterEscape = FromQtText(v.Editor()->text());
            QTest::keyClick(v.Editor(), Qt::Key_Escape);
            closedBy = form->isVisible() ? 0 : 1;
          } else {
            form->CloseButton->click();
            closedBy = form->isVisible() ? 0 : 2;
          }
        });
    run.When("QMessageBox", box(QMessageBox::NoButton));
    if (!byEscape) run.When("QMessageBox", box(QMessageBox::Yes));
    run.WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
    run.Run({});
    ASSERT_TRUE(typed);
    ASSERT_EQ(boxes.size(), byEscape ? 1u : 2u);
    EXPECT_EQ(boxes[0].rfind("Поле G05: "_w, 0), 0u) << Win1251ToUtf8(boxes[0]);
    EXPECT_EQ(afterRefusal, "abc");
    if (byEscape) {
      EXPECT_TRUE(editorAfterEscape);
      EXPECT_EQ(afterEscape, stored);
      EXPECT_NE(afterEscape, "abc");
      EXPECT_EQ(closedBy, 1);
    } else {
      EXPECT_EQ(boxes[1], boxes[0] + "\r\n" + "Отказаться от введенного значения и закрыть окно?"_w);
      EXPECT_EQ(closedBy, 2);
    }
    EXPECT_EQ(FolderBytes(run.docs), before);
  }
}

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
  QTimer cancelLater;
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
            [&](QWidget*) {
              // Once the script runs, Cancel of the progress window shown
              // then: a check may show more than one progress window, and
              // the one seen first may be gone by that time.
              QObject::connect(&cancelLater, &QTimer::timeout, [&run, scriptStarted, &cancelLater] {
                if (run.Log().find(scriptStarted) == std::string::npos) return;
                QWidget* form = ferian::testing::VisibleWindow("CheckForm");
                if (!form) return;
                for (QPushButton* button : form->findChildren<QPushButton*>())
                  if (button->isVisible() && button->isEnabled()) {
                    cancelLater.stop();
                    button->click();
                    return;
                  }
              });
              cancelLater.start(20);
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

// One session through every way the protocol window is left after it wrote
// a copy or the protocol (each writing shows the progress window "Сохранение
// результатов" over it): check, print (the preview closed), close; check
// again, save the protocol as text, close; "Отчет о последней проверке",
// the browser's copy, close; a message box of the main window; check once
// more, close. Every window opens, each protocol window and message box is
// owned by a window still alive, and the session ends normally.
TEST(SessionRun, EveryWayOutOfTheProtocolWindowLeavesALiveOwner) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO"});
  std::filesystem::remove(run.zorvel + "Ref/News.txt");
  TOpenedFiles opened;
  QDesktopServices::setUrlHandler("file", &opened, "open");
  const std::string saved = run.dir.File("saved.txt");
  std::vector<const QWidget*> owners;  // the owner of each protocol window
  bool previewed = false;
  QString boxText;
  int protocols = 0;
  QWidget* mainWindow = nullptr;
  const auto noteOwner = [&](QWidget* window) {
    ++protocols;
    owners.push_back(window->parentWidget());
    // The owner of message boxes while the window shows is the window itself.
    EXPECT_EQ(run.Runtime().msgOwners.current, window);
  };
  const auto closeProtocol = [](QWidget* window) { static_cast<TProtocolForm*>(window)->CloseButton->click(); };
  run.Key("CheckMainForm", Qt::Key_F5)
      .When("ProtocolForm",
            [&](QWidget* window) {
              mainWindow = ferian::testing::VisibleWindow("CheckMainForm");
              noteOwner(window);
              static_cast<TProtocolForm*>(window)->PrintToolButton->click();
            })
      .When("QPrintPreviewDialog",
            [&](QWidget* preview) {
              previewed = true;
              static_cast<QDialog*>(preview)->reject();
            })
      .WhenOnTop("ProtocolForm", closeProtocol)
      .WhenIdle([&](QWidget* main) {
        EXPECT_EQ(run.Runtime().msgOwners.current, main);
        SendKey(main, Qt::Key_F5);
      })
      .When("ProtocolForm",
            [&](QWidget* window) {
              noteOwner(window);
              static_cast<TProtocolForm*>(window)->SaveToolButton->click();
            })
      .When("QFileDialog",
            [&](QWidget* dialog) {
              auto* files = static_cast<QFileDialog*>(dialog);
              files->selectFile(QtText(saved));
              static_cast<QDialog*>(files)->accept();  // as its button does
            })
      .WhenOnTop("ProtocolForm", closeProtocol)
      .WhenIdle([&](QWidget* main) {
        EXPECT_EQ(run.Runtime().msgOwners.current, main);
        ChooseCheckMenuItem(main, "ShowRepItem");
      })
      .When("ProtocolForm",
            [&](QWidget* window) {
              noteOwner(window);
              static_cast<TProtocolForm*>(window)->ExpToolButton->click();
            })
      .WhenOnTop("ProtocolForm", closeProtocol)
      .WhenIdle([&](QWidget* main) {
        EXPECT_EQ(run.Runtime().msgOwners.current, main);
        main->findChild<QAction*>("NewsItem")->trigger();
      })
      .When("QMessageBox",
            [&](QWidget* box) {
              boxText = static_cast<QMessageBox*>(box)->text();
              EXPECT_EQ(box->parentWidget(), mainWindow);
              SendKey(box, Qt::Key_Return);
            })
      .Key("ShowFileForm", Qt::Key_Escape)
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_F5); })
      .When("ProtocolForm",
            [&](QWidget* window) {
              noteOwner(window);
              closeProtocol(window);
            })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  QDesktopServices::unsetUrlHandler("file");
  EXPECT_TRUE(previewed);
  EXPECT_EQ(protocols, 4);
  // Each protocol window was owned by the main window.
  ASSERT_NE(mainWindow, nullptr);
  EXPECT_EQ(owners, std::vector<const QWidget*>(4, mainWindow));
  EXPECT_FALSE(run.Read(saved).empty());
  ASSERT_EQ(opened.files.size(), 1u);
  EXPECT_EQ(ExtractFileExt(opened.files[0]), ".htm");
  EXPECT_TRUE(boxText.endsWith(QtText("News.txt не найден!"_w))) << boxText.toStdString();
  // The session ended as a session ends, and no owner outlived its window.
  EXPECT_NE(run.Log().find("Завершение работы: "_w), std::string::npos);
  EXPECT_EQ(run.Runtime().msgOwners.current, nullptr);
  EXPECT_TRUE(MsgOwnerPushes(run.Runtime()).empty());
}

// On a system with no program bound to HTML or RTF files, "Загрузить в
// браузере" and "Загрузить в MS Word" say which program is missing.
TEST(SessionRun, BrowserAndWordWithoutAProgramSayWhatIsMissing) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO"});
  // No program to open files with is found on an empty search path.
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ForceDirectories(run.dir.File("nothing"));
  QStringList texts;
  const auto readBox = [&](QWidget* box) {
    texts << static_cast<QMessageBox*>(box)->text();
    SendKey(box, Qt::Key_Return);
  };
  run.Key("CheckMainForm", Qt::Key_F5)
      .When("ProtocolForm",
            [&](QWidget* window) {
              ::setenv("PATH", run.dir.File("nothing").c_str(), 1);
              static_cast<TProtocolForm*>(window)->ExpToolButton->click();
            })
      .When("QMessageBox", readBox)
      .WhenOnTop("ProtocolForm", [](QWidget* window) { static_cast<TProtocolForm*>(window)->WordToolButton->click(); })
      .When("QMessageBox", readBox)
      .WhenOnTop("ProtocolForm",
                 [&](QWidget* window) {
                   ::setenv("PATH", path.c_str(), 1);
                   static_cast<TProtocolForm*>(window)->CloseButton->click();
                 })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  ::setenv("PATH", path.c_str(), 1);
  ASSERT_EQ(texts.size(), 2);
  EXPECT_EQ(texts[0], QtText("Не найдена программа для открытия файлов HTML (браузер): протокол не открыт"_w));
  EXPECT_EQ(texts[1], QtText("Не найдена программа для открытия файлов RTF (MS Word): протокол не открыт"_w));
}

// Corrections typed in the electronic view, after a check and in the view
// of "Показать эл.вид документа": on closing the question comes; Yes writes
// the field into the folder's table and leaves every other record of it and
// every other table as it was (a second declaration in the same tables
// included); No writes nothing.
TEST(SessionRun, CorrectionsOfTheElectronicViewAreSavedOnYesOnly) {
  struct TCase {
    const char* name;
    bool afterCheck;
    bool yes;
  };
  for (const TCase& c : {TCase{"after a check, Yes", true, true}, TCase{"after a check, No", true, false},
                         TCase{"view of the document, Yes", false, true},
                         TCase{"view of the document, No", false, false}}) {
    SCOPED_TRACE(c.name);
    TWindowRun run;
    run.WriteSettings({"ShowAbout=NO"});
    AddSecondDeclaration(run.docs);
    const auto before = FolderBytes(run.docs);
    TRuntime reader;
    const std::vector<std::string> headerBefore = TableRecords(reader, run.docs + "DBR.DBF");
    ASSERT_EQ(headerBefore.size(), 2u);
    std::string field, question;
    bool savable = false;
    const std::string value = "ИСПРАВЛЕНО"_w;
    if (c.afterCheck) {
      run.Key("CheckMainForm", Qt::Key_F5);
    } else {
      run.When("CheckMainForm", [](QWidget* main) { ChooseCheckMenuItem(main, "ShowDocItem"); });
    }
    run.When("ProtocolForm",
             [&](QWidget* window) {
               auto* form = static_cast<TProtocolForm*>(window);
               savable = form->SaveArmToolButton->isEnabled();
               field = EditHeaderField(*form, value);
               form->CloseButton->click();
             })
        .When("QMessageBox",
              [&](QWidget* box) {
                auto* asked = qobject_cast<QMessageBox*>(box);
                question = FromQtText(asked->text());
                asked->button(c.yes ? QMessageBox::Yes : QMessageBox::No)->click();
              })
        .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
    // A check's correction answered "Нет" is asked for again as the program
    // ends, and given up with a second "Нет".
    std::string atTheEnd;
    if (c.afterCheck && !c.yes)
      run.When("QMessageBox", [&atTheEnd](QWidget* box) {
        auto* asked = qobject_cast<QMessageBox*>(box);
        atTheEnd = FromQtText(asked->text());
        asked->button(QMessageBox::No)->click();
      });
    run.Run({});
    EXPECT_EQ(atTheEnd, c.afterCheck && !c.yes ? question : std::string());
    EXPECT_TRUE(savable);
    ASSERT_FALSE(field.empty());
    EXPECT_EQ(question, "Сохранить изменения эл. вида документов?"_w);
    const auto after = FolderBytes(run.docs);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : before) {
      if (c.yes && name == "DBR.DBF") continue;
      EXPECT_EQ(after.at(name), bytes) << name;
    }
    const std::vector<std::string> headerAfter = TableRecords(reader, run.docs + "DBR.DBF");
    ASSERT_EQ(headerAfter.size(), 2u);
    EXPECT_EQ(headerAfter[1], headerBefore[1]);
    TDBFFile header(reader);
    ASSERT_TRUE(header.OpenTable(run.docs + "DBR.DBF", false));
    header.GoToRecord(1);
    if (c.yes)
      EXPECT_EQ(Trim(header.GetFieldText(field)), value);
    else
      EXPECT_EQ(headerAfter[0], headerBefore[0]);
  }
}

// A correction answered "Нет" stays with the check: "Отчет о последней
// проверке" shows it, and a later "Да" after a second correction writes
// both into the folder's table (the records the document was drawn with are
// the check's, not those of the window's opening), with no false "изменен
// после загрузки"; the second declaration's record stays as it was.
TEST(SessionRun, ACorrectionAnsweredNoIsSavedWithTheNextYes) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO"});
  AddSecondDeclaration(run.docs);
  TRuntime reader;
  const std::vector<std::string> headerBefore = TableRecords(reader, run.docs + "DBR.DBF");
  ASSERT_EQ(headerBefore.size(), 2u);
  std::vector<std::string> boxes;
  bool edited05 = false, edited06 = false;
  std::string shown05, shown06;
  auto answer = [&](QMessageBox::StandardButton button) {
    return [&boxes, button](QWidget* box) {
      auto* asked = qobject_cast<QMessageBox*>(box);
      boxes.push_back(FromQtText(asked->text()));
      asked->button(button)->click();
    };
  };
  run.Key("CheckMainForm", Qt::Key_F5)
      .When("ProtocolForm",
            [&](QWidget* window) {
              auto* form = static_cast<TProtocolForm*>(window);
              edited05 = EditNamedHeaderField(*form, "G05", "7", shown05);
              form->CloseButton->click();
            })
      .When("QMessageBox", answer(QMessageBox::No))
      .WhenIdle([](QWidget* main) { ChooseCheckMenuItem(main, "ShowRepItem"); })
      .When("ProtocolForm",
            [&](QWidget* window) {
              auto* form = static_cast<TProtocolForm*>(window);
              EditNamedHeaderField(*form, "G05", "7", shown05);
              edited06 = EditNamedHeaderField(*form, "G06", "123", shown06);
              form->CloseButton->click();
            })
      .When("QMessageBox", answer(QMessageBox::Yes))
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  ASSERT_TRUE(edited05);
  ASSERT_TRUE(edited06);
  // The second window showed the unsaved value.
  EXPECT_EQ(Trim(shown05), "7");
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], "Сохранить изменения эл. вида документов?"_w);
  EXPECT_EQ(boxes[1], "Сохранить изменения эл. вида документов?"_w);
  const std::vector<std::string> headerAfter = TableRecords(reader, run.docs + "DBR.DBF");
  ASSERT_EQ(headerAfter.size(), 2u);
  EXPECT_EQ(headerAfter[1], headerBefore[1]);
  TDBFFile header(reader);
  ASSERT_TRUE(header.OpenTable(run.docs + "DBR.DBF", false));
  header.GoToRecord(1);
  EXPECT_EQ(header.GetFieldText("G05"), "7");
  EXPECT_EQ(header.GetFieldText("G06"), "123");
}

namespace {

// A box of the electronic view made current with its editor shown (the
// first place of the table's record), the value it showed kept and the text
// typed in its place. False when the view has no such box.
bool TypeIntoBox(TDocViewer& viewer, const std::string& file, const std::string& name, int record,
                 const std::string& text, std::string* shown = nullptr) {
  viewer.SelectErrorField(file, name, 0, record);
  viewer.ShowFieldEditor(true, false);
  if (!viewer.Current().Valid() || viewer.Current().Field->Text != name || !viewer.Editor()->isVisible()) return false;
  if (shown) *shown = Trim(FromQtText(viewer.Editor()->text()));
  viewer.Editor()->setText(QtText(text));
  return true;
}

// The value of a field of a table of the folder, record 1.
std::string FirstRecordValue(const std::string& folder, const std::string& table, const std::string& field) {
  TRuntime reader;
  TDBFFile t(reader);
  if (!t.OpenTable(ResolvePathCase(folder + table), false) || !t.GoToRecord(1)) return "(no table)";
  return Trim(t.GetFieldText(field));
}

// The kit's declaration corrected in two boxes after a check: the country
// of origin of its first goods item and the date of the declaration (a key
// box, which every table holds).
const char* const kCorrectedCountry = "VN";
const char* const kCorrectedDate = "21.01.2026";

bool CorrectCountryAndDate(TProtocolForm& form) {
  TDocViewer& viewer = *form.DocViever;
  std::string country;
  if (!TypeIntoBox(viewer, "DBRTOVAR.DBF", "G34", 1, kCorrectedCountry, &country)) return false;
  EXPECT_EQ(country, "CN");
  // Enter writes the box and goes on to the next one.
  QTest::keyClick(viewer.Editor(), Qt::Key_Return);
  // The date stays in the editor: closing writes it.
  return TypeIntoBox(viewer, "DBR.DBF", "G072", 1, kCorrectedDate);
}

}  // namespace

// Corrections answered "Нет" on closing stay pending with the check: the
// window of "Отчет о последней проверке" shows them, asks for them on
// closing, and its "Сохранить изменения" saves them, each box into the
// folder's tables (the key box into every table), with no further
// correction; once saved, closing asks nothing.
TEST(SessionRun, CorrectionsAnsweredNoAreSavedByTheButtonOfTheNextWindow) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO"});
  std::vector<std::string> boxes;
  bool corrected = false, enabled = false;
  std::string shownCountry, shownDate;
  const auto answer = [&boxes](QMessageBox::StandardButton button) {
    return [&boxes, button](QWidget* box) {
      auto* asked = qobject_cast<QMessageBox*>(box);
      boxes.push_back(FromQtText(asked->text()));
      asked->button(button)->click();
    };
  };
  run.Key("CheckMainForm", Qt::Key_F5)
      .When("ProtocolForm",
            [&](QWidget* window) {
              auto* form = static_cast<TProtocolForm*>(window);
              corrected = CorrectCountryAndDate(*form);
              form->CloseButton->click();
            })
      .When("QMessageBox", answer(QMessageBox::No))
      .WhenIdle([](QWidget* main) { ChooseCheckMenuItem(main, "ShowRepItem"); })
      .When("ProtocolForm",
            [&](QWidget* window) {
              auto* form = static_cast<TProtocolForm*>(window);
              TDocViewer& viewer = *form->DocViever;
              viewer.SelectErrorField("DBRTOVAR.DBF", "G34", 0, 1);
              viewer.ShowFieldEditor(true, false);
              shownCountry = Trim(FromQtText(viewer.Editor()->text()));
              viewer.SelectErrorField("DBR.DBF", "G072", 0, 1);
              viewer.ShowFieldEditor(true, false);
              shownDate = Trim(FromQtText(viewer.Editor()->text()));
              enabled = form->SaveArmToolButton->isEnabled();
              form->SaveArmToolButton->click();
            })
      .When("QMessageBox", answer(QMessageBox::Yes))
      .WhenOnTop("ProtocolForm", [](QWidget* window) { static_cast<TProtocolForm*>(window)->CloseButton->click(); })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  ASSERT_TRUE(corrected);
  EXPECT_EQ(shownCountry, kCorrectedCountry);
  EXPECT_EQ(shownDate, kCorrectedDate);
  EXPECT_TRUE(enabled);
  // Asked on closing, then by the button of the second window; its closing
  // asked nothing more.
  EXPECT_EQ(boxes, std::vector<std::string>(2, "Сохранить изменения эл. вида документов?"_w));
  EXPECT_EQ(FirstRecordValue(run.docs, "DBRTOVAR.DBF", "G34"), kCorrectedCountry);
  EXPECT_EQ(FirstRecordValue(run.docs, "DBR.DBF", "G072"), kCorrectedDate);
  EXPECT_EQ(FirstRecordValue(run.docs, "DBRTOVAR.DBF", "G072"), kCorrectedDate);
}

// A new check reads the folder again: corrections shown and not saved
// (answered "Нет" in two windows) are offered before it. "Да" saves them and
// the check reads them; "Нет" leaves the folder as it was, and the check
// shows the folder's values.
TEST(SessionRun, ANewCheckOffersTheCorrectionsNoSaveHasWritten) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    TWindowRun run;
    run.WriteSettings({"ShowAbout=NO"});
    const auto before = FolderBytes(run.docs);
    std::vector<std::string> boxes;
    bool corrected = false;
    std::string checkedCountry;
    const auto answer = [&boxes](QMessageBox::StandardButton button) {
      return [&boxes, button](QWidget* box) {
        auto* asked = qobject_cast<QMessageBox*>(box);
        boxes.push_back(FromQtText(asked->text()));
        asked->button(button)->click();
      };
    };
    const auto close = [](QWidget* window) { static_cast<TProtocolForm*>(window)->CloseButton->click(); };
    run.Key("CheckMainForm", Qt::Key_F5)
        .When("ProtocolForm",
              [&](QWidget* window) {
                auto* form = static_cast<TProtocolForm*>(window);
                corrected = CorrectCountryAndDate(*form);
                form->CloseButton->click();
              })
        .When("QMessageBox", answer(QMessageBox::No))
        .WhenIdle([](QWidget* main) { ChooseCheckMenuItem(main, "ShowRepItem"); })
        .When("ProtocolForm", close)
        .When("QMessageBox", answer(QMessageBox::No))
        .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_F5); })
        .When("QMessageBox", answer(yes ? QMessageBox::Yes : QMessageBox::No))
        .When("ProtocolForm",
              [&](QWidget* window) {
                auto* form = static_cast<TProtocolForm*>(window);
                TDocViewer& viewer = *form->DocViever;
                viewer.SelectErrorField("DBRTOVAR.DBF", "G34", 0, 1);
                viewer.ShowFieldEditor(true, false);
                checkedCountry = Trim(FromQtText(viewer.Editor()->text()));
                form->CloseButton->click();
              })
        .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
    run.Run({});
    ASSERT_TRUE(corrected);
    // Asked on each closing and before the check; the new check's window
    // asked nothing.
    EXPECT_EQ(boxes, std::vector<std::string>(3, "Сохранить изменения эл. вида документов?"_w));
    EXPECT_EQ(checkedCountry, yes ? kCorrectedCountry : "CN");
    if (yes) {
      EXPECT_EQ(FirstRecordValue(run.docs, "DBRTOVAR.DBF", "G34"), kCorrectedCountry);
      EXPECT_EQ(FirstRecordValue(run.docs, "DBR.DBF", "G072"), kCorrectedDate);
    } else {
      EXPECT_EQ(FolderBytes(run.docs), before);
    }
  }
}

// Corrections answered "Нет" in the protocol window are asked for again
// when the program ends ("Проверка" → "Выход", Escape): "Да" saves them
// into the folder's tables, "Нет" gives them up and the tables stay as they
// were. A save that fails (another program wrote the table meanwhile) says
// why and keeps the program open, the corrections still asked for at the
// next end.
TEST(SessionRun, TheProgramsEndOffersTheCorrectionsNoSaveHasWritten) {
  enum class TEnd { Yes, No, SaveFails };
  struct TCase {
    const char* name;
    TEnd end;
  };
  for (const TCase& c : {TCase{"Yes", TEnd::Yes}, TCase{"No", TEnd::No}, TCase{"the save fails", TEnd::SaveFails}}) {
    SCOPED_TRACE(c.name);
    TWindowRun run;
    run.WriteSettings({"ShowAbout=NO"});
    const auto before = FolderBytes(run.docs);
    const std::string goodsTable = ResolvePathCase(run.docs + "DBRTOVAR.DBF");
    std::string written;  // the goods table as another program wrote it
    std::vector<std::string> boxes;
    std::vector<QMessageBox::Icon> icons;
    bool corrected = false, openAfterTheFailedSave = false;
    std::string shown;
    const auto answer = [&](QMessageBox::StandardButton button) {
      return [&boxes, &icons, button](QWidget* box) {
        auto* asked = qobject_cast<QMessageBox*>(box);
        boxes.push_back(FromQtText(asked->text()));
        icons.push_back(asked->icon());
        asked->button(button)->click();
      };
    };
    run.Key("CheckMainForm", Qt::Key_F5)
        .When("ProtocolForm",
              [&](QWidget* window) {
                auto* form = static_cast<TProtocolForm*>(window);
                corrected = TypeIntoBox(*form->DocViever, "DBRTOVAR.DBF", "G34", 2, "JP", &shown);
                form->CloseButton->click();
              })
        .When("QMessageBox", answer(QMessageBox::No));
    if (c.end == TEnd::SaveFails) {
      // One byte of the first goods item's last field changed on disk.
      run.WhenIdle([&](QWidget* main) {
           std::string bytes;
           ASSERT_TRUE(ReadWholeFile(goodsTable, bytes));
           const auto u16 = [&](std::size_t at) {
             return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) |
                    (static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8);
           };
           const std::size_t last = u16(8) + u16(10) - 1;
           bytes[last] = bytes[last] == 'Z' ? 'Y' : 'Z';
           ASSERT_TRUE(WriteFileAtomic(goodsTable, bytes));
           written = bytes;
           ChooseCheckMenuItem(main, "ExitItem");
         })
          .When("QMessageBox", answer(QMessageBox::Yes))
          .When("QMessageBox", answer(QMessageBox::Ok))
          .WhenIdle([&](QWidget* main) {
            openAfterTheFailedSave = main->isVisible();
            SendKey(main, Qt::Key_Escape);
          })
          .When("QMessageBox", answer(QMessageBox::No));
    } else {
      run.WhenIdle([](QWidget* main) { ChooseCheckMenuItem(main, "ExitItem"); })
          .When("QMessageBox", answer(c.end == TEnd::Yes ? QMessageBox::Yes : QMessageBox::No));
    }
    run.Run({});
    ASSERT_TRUE(corrected);
    EXPECT_EQ(shown, "CN");
    const std::string question = "Сохранить изменения эл. вида документов?"_w;
    switch (c.end) {
      case TEnd::Yes:
        EXPECT_EQ(boxes, std::vector<std::string>(2, question));
        {
          TRuntime reader;
          TDBFFile goods(reader);
          ASSERT_TRUE(goods.OpenTable(goodsTable, false));
          ASSERT_TRUE(goods.GoToRecord(2));
          EXPECT_EQ(Trim(goods.GetFieldText("G34")), "JP");
          ASSERT_TRUE(goods.GoToRecord(1));
          EXPECT_EQ(Trim(goods.GetFieldText("G34")), "CN");
        }
        break;
      case TEnd::No:
        EXPECT_EQ(boxes, std::vector<std::string>(2, question));
        EXPECT_EQ(FolderBytes(run.docs), before);
        break;
      case TEnd::SaveFails:
        // Asked on closing, at "Выход" (answered "Да", the save failed and
        // said why), and again at Escape.
        ASSERT_EQ(boxes.size(), 4u);
        EXPECT_EQ(boxes[0], question);
        EXPECT_EQ(boxes[1], question);
        EXPECT_EQ(icons[2], QMessageBox::Critical);
        EXPECT_EQ(boxes[2], "Файл "_w + goodsTable + " изменен после загрузки. Изменения не сохранены"_w);
        EXPECT_EQ(boxes[3], question);
        EXPECT_TRUE(openAfterTheFailedSave);
        // The other program's write stands; nothing of the correction was written.
        EXPECT_EQ(run.Read(goodsTable), written);
        {
          auto expected = before;
          expected.erase(ExtractFileName(goodsTable));
          auto after = FolderBytes(run.docs);
          after.erase(ExtractFileName(goodsTable));
          EXPECT_EQ(after, expected);
        }
        break;
    }
  }
}

// A batch run with "/R" shows its protocol window, whose closing asks for
// the corrections; that closing ends the program, which asks nothing more.
TEST(SessionRun, ABatchRunsProtocolWindowAsksOnceAtTheEnd) {
  for (const bool yes : {true, false}) {
    SCOPED_TRACE(yes ? "Yes" : "No");
    TWindowRun run;
    run.WriteSettings({"ShowAbout=NO"});
    const auto before = FolderBytes(run.docs);
    const std::string goodsTable = ResolvePathCase(run.docs + "DBRTOVAR.DBF");
    std::vector<std::string> boxes;
    bool corrected = false;
    run.When("ProtocolForm",
             [&](QWidget* window) {
               auto* form = static_cast<TProtocolForm*>(window);
               corrected = TypeIntoBox(*form->DocViever, "DBRTOVAR.DBF", "G34", 2, "JP");
               form->CloseButton->click();
             })
        .When("QMessageBox", [&](QWidget* box) {
          auto* asked = qobject_cast<QMessageBox*>(box);
          boxes.push_back(FromQtText(asked->text()));
          asked->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
        });
    run.Run({run.docs, run.protocol, "/ZORV" + run.zorvel, "/R"});
    ASSERT_TRUE(corrected);
    EXPECT_EQ(boxes, std::vector<std::string>(1, "Сохранить изменения эл. вида документов?"_w));
    if (yes) {
      EXPECT_EQ(FirstRecordValue(run.docs, "DBRTOVAR.DBF", "G34"), "CN");
      TRuntime reader;
      TDBFFile goods(reader);
      ASSERT_TRUE(goods.OpenTable(goodsTable, false));
      ASSERT_TRUE(goods.GoToRecord(2));
      EXPECT_EQ(Trim(goods.GetFieldText("G34")), "JP");
    } else {
      EXPECT_EQ(FolderBytes(run.docs), before);
    }
  }
}

// An XML declaration in the electronic view: its tables are the
// conversion's, which go when the view closes, so the view takes no
// correction and closing asks nothing.
TEST(SessionRun, TheElectronicViewOfAnXmlDeclarationTakesNoCorrection) {
  TWindowRun run;
  run.docs = run.dir.File("docs/gtd1.xml");
  std::filesystem::copy_file(std::string(FERIAN_BINARY_DIR) + "/samples/docs/gtd1.xml", run.docs);
  run.WriteSettings({"ShowAbout=NO"});
  std::string xmlBefore;
  ASSERT_TRUE(ReadWholeFile(run.docs, xmlBefore));
  bool shown = false, savable = true, readOnly = false, noticeShown = false, editorShown = true;
  std::string caption, notice, clicked;
  run.When("CheckMainForm",
           [](QWidget* main) { ChooseCheckMenuItem(main, "ShowDocItem"); })
      .When("ProtocolForm",
            [&](QWidget* window) {
              auto* form = static_cast<TProtocolForm*>(window);
              caption = FromQtText(form->windowTitle());
              shown = form->DocViever->Shown() && !form->DocViever->Shown()->Places.empty();
              savable = form->SaveArmToolButton->isEnabled();
              readOnly = form->DocViever->ReadOnly();
              noticeShown = form->ReadOnlyLabel->isVisible();
              notice = FromQtText(form->ReadOnlyLabel->text());
              clicked = ClickField(*form, "G071");
              editorShown = form->DocViever->Editor()->isVisible();
              EditHeaderField(*form, "X");
            })
      .Screenshot("ProtocolForm", "xml view")
      .When("ProtocolForm", [](QWidget* window) { static_cast<TProtocolForm*>(window)->CloseButton->click(); })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  EXPECT_EQ(caption.rfind("Просмотр документа "_w, 0), 0u) << Win1251ToUtf8(caption);
  EXPECT_TRUE(shown);
  EXPECT_FALSE(savable);
  EXPECT_TRUE(readOnly);
  // The window says the view is read-only; a click on a field chooses it
  // and starts no editor.
  EXPECT_TRUE(noticeShown);
  EXPECT_NE(notice.find("Только просмотр"_w), std::string::npos) << Win1251ToUtf8(notice);
  EXPECT_EQ(clicked, "G071");
  EXPECT_FALSE(editorShown);
  std::string xmlAfter;
  ASSERT_TRUE(ReadWholeFile(run.docs, xmlAfter));
  EXPECT_EQ(xmlAfter, xmlBefore);
  EXPECT_NE(run.Log().find("Показ эл. вида документа GTD"_w), std::string::npos);
  // The converted tables went with the view.
  const std::string work = run.Runtime().TempDir;
  for (const std::string& name : ListFiles(work)) EXPECT_FALSE(EndsText(".DBF", name)) << name;
}

// The protocol window opens over the screen's free area with the tree at
// its minimum width beside the electronic view; a long field path stays
// clear of the count; the save dialog speaks Russian; a size the user gave
// the window last time is not kept: it opens over the free area again.
TEST(SessionRun, TheProtocolWindowsSizeLayoutAndRussianDialogs) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO"});
  QSize first, second;
  QSize screen;
  int treeWidth = -1, treeMinimum = -1;
  bool countClear = false;
  QStringList dialogTexts;
  const QSize given(700, 520);
  run.Key("CheckMainForm", Qt::Key_F5)
      .When("ProtocolForm",
            [&](QWidget* window) {
              auto* form = static_cast<TProtocolForm*>(window);
              first = form->size();
              screen = form->screen()->availableGeometry().size();
              treeWidth = form->ErrorTreeView->width();
              treeMinimum = form->ErrorTreeView->minimumWidth();
              const QString path = QString(80, QChar('X')) + "...)";
              form->Label8->setText(path);
              QApplication::processEvents();
              countClear = form->Label6->geometry().right() < form->Label8->geometry().left() &&
                           form->Label6->width() >= form->Label6->sizeHint().width();
              form->SaveToolButton->click();
            })
      .Screenshot("QFileDialog", "save dialog")
      .When("QFileDialog",
            [&](QWidget* dialog) {
              for (const QPushButton* b : dialog->findChildren<QPushButton*>()) dialogTexts << b->text();
              for (const QLabel* l : dialog->findChildren<QLabel*>()) dialogTexts << l->text();
              static_cast<QDialog*>(dialog)->reject();
            })
      .When("ProtocolForm",
            [&](QWidget* window) {
              window->showNormal();
              window->resize(given);
              static_cast<TProtocolForm*>(window)->CloseButton->click();
            })
      .WhenIdle([](QWidget* main) { ChooseCheckMenuItem(main, "ShowRepItem"); })
      .When("ProtocolForm",
            [&](QWidget* window) {
              second = window->size();
              static_cast<TProtocolForm*>(window)->CloseButton->click();
            })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  EXPECT_GE(first.width(), screen.width() - 20);
  EXPECT_GE(first.height(), screen.height() - 60);
  EXPECT_GE(treeWidth, treeMinimum);
  EXPECT_LE(treeWidth, treeMinimum + 10);
  EXPECT_TRUE(countClear);
  EXPECT_TRUE(dialogTexts.contains(QtText("Отмена"_w)) || dialogTexts.contains(QtText("&Отмена"_w)))
      << dialogTexts.join(" | ").toStdString();
  EXPECT_NE(second, given);
  EXPECT_GE(second.width(), screen.width() - 20);
  EXPECT_GE(second.height(), screen.height() - 60);
}

#include "test_session.moc"

// Two checks of one session, the second of another documents folder typed
// into the main window, the third of the first folder again: each folder's
// participants table answers a user criterion of its own check, as a run of
// that folder alone would.
TEST(SessionRun, EachFolderIsCheckedAgainstItsOwnParticipantsTable) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO"});
  run.dir.Write("data/Vorn/Zrv/Parvek/UsrErrInf.Chk",
                "[UserErr.GTD]\r\nDBR.G011#0=regti|0|-1|FIRMA NOTINREF REG_TI.DBF,NAME\r\n");
  // The first folder's table names the firm, the second's another one.
  ferian::testing::WriteDbf(run.dir, "docs/gtd1/REG_TI.DBF", "field NAME C 10\nrow FIRMA\n");
  std::filesystem::copy(run.docs, run.dir.File("docs/gtd2"), std::filesystem::copy_options::recursive);
  std::filesystem::remove(run.dir.File("docs/gtd2/REG_TI.DBF"));
  ferian::testing::WriteDbf(run.dir, "docs/gtd2/REG_TI.DBF", "field NAME C 10\nrow OTHER\n");
  // Whether each check found the criterion to hold.
  std::vector<bool> held;
  const auto readAndClose = [&](QWidget* window) {
    bool found = false;
    if (const TCheckDoc* doc = run.Runtime().LastCheckDoc.get())
      for (const auto& e : doc->Errors.DocErrors()) found = found || e->Message == "regti";
    held.push_back(found);
    for (QPushButton* button : window->findChildren<QPushButton*>())
      if (button->text() == QtText("Закрыть"_w)) button->click();
  };
  // Typed as a person types a folder: the edit emptied, the text, Enter; then F5.
  const auto checkFolder = [](const std::string& folder) {
    return [folder](QWidget* main) {
      auto* edit = main->findChild<QLineEdit*>("BaseDirectoryEdit");
      ASSERT_NE(edit, nullptr);
      edit->setFocus();
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Backspace);
      QTest::keyClicks(edit, QtText(folder));
      QTest::keyClick(edit, Qt::Key_Return);
      SendKey(main, Qt::Key_F5);
    };
  };
  run.Key("CheckMainForm", Qt::Key_F5)
      .When("ProtocolForm", readAndClose)
      .WhenIdle(checkFolder(run.dir.File("docs/gtd2/")))
      .When("ProtocolForm", readAndClose)
      .WhenIdle(checkFolder(run.docs))
      .When("ProtocolForm", readAndClose)
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  EXPECT_EQ(held, (std::vector<bool>{false, true, false}));
}
