// A script form in a run of the program with its windows: the user's script
// of an interactive check opens a form file with RunForm; its window shows
// with its controls, a click runs a handler whose message box appears, and
// closing the window (which the handler allowed) frees the form.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <QWidget>
#include <string>

#include "core/files/fileio.h"
#include "core/text/text.h"
#include "tests/support/kit_table.h"
#include "tests/support/window_run.h"
#include "tests/ui/qt_environment.h"
#include "ui/main/amessageform.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::SendKey;
using ferian::testing::TWindowRun;

namespace {

// The initializer runs before main, so the Qt environment is registered before gtest starts the
// tests. Gtest takes ownership of the object, and the constant is there only to have the call
// made.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

// EXPECT_TRUE records a failed read with the file's name but does not stop the test, which then
// goes on with whatever bytes were read.
std::string Fixture(const char* name) {
  std::string bytes;
  EXPECT_TRUE(ReadWholeFile(std::string(FERIAN_TEST_DATA) + "/script/forms/" + name, bytes)) << name;
  return bytes;
}

}  // namespace

TEST(ScriptFormRun, RunFormShowsTheFormAndItsHandlersAnswer) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO", "NoProtocolShow=YES"});
  // Write gives back the full path, which goes into the script below as a quoted string. The form
  // file and its .PAS share the folder and the base name.
  const std::string form = run.dir.Write("forms/Window.dfm", Fixture("Window.dfm"));
  run.dir.Write("forms/Window.PAS", Fixture("Window.PAS"));
  run.dir.Write("data/Vorn/Zrv/Parvek/MyScript.Chk",
                "[GTD]\r\nbegin\r\n  RunForm('" + form + "');\r\nend.\r\n");
  QString message;
  QRect markPlace;
  // The steps are only listed here and act during Run, so the variables they capture by reference
  // are checked after it. Two steps name "Window": the first clicks the mark, the second closes
  // the window once the box between them is answered.
  run.Key("CheckMainForm", Qt::Key_F5)
      .Screenshot("Window", "form")
      .When("Window",
            [&](QWidget* window) {
              QWidget* mark = window->findChild<QWidget*>("Mark1");
              // An ASSERT inside a lambda leaves only the lambda. The test goes on, and markPlace,
              // still a null rectangle, fails its check below as well.
              ASSERT_NE(mark, nullptr);
              // The geometry is relative to the parent widget, so the expected 4, 4 is the place
              // inside the mark's container, not on the screen.
              markPlace = mark->geometry();
              QTest::mouseClick(mark, Qt::LeftButton);
            })
      // The program's message box.
      .When("QDialog",
            [&](QWidget* box) {
              ASSERT_NE(dynamic_cast<TAMessageForm*>(box), nullptr);
              // Without a label of that name the text stays empty, and the comparison after the
              // run fails and prints the log.
              if (const auto* label = box->findChild<QLabel*>("message")) message = label->text();
              SendKey(box, Qt::Key_Return);
            })
      .When("Window", [](QWidget* window) { window->close(); })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  EXPECT_EQ(markPlace, QRect(4, 4, 50, 20));
  // The log is in Windows-1251, so it is converted to be readable in the test's output.
  EXPECT_EQ(message, QString("Mark clicked")) << Win1251ToUtf8(run.Log());
  EXPECT_EQ(run.Screenshots().size(), 1u);
}

TEST(ScriptFormRun, EveryStandardControlShowsAndAnswersAPerson) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO", "NoProtocolShow=YES"});
  const std::string form = run.dir.Write("forms/EveryControl.dfm", Fixture("EveryControl.dfm"));
  run.dir.Write("forms/EveryControl.PAS", Fixture("EveryControl.PAS"));
  run.dir.Write("data/Vorn/Zrv/Parvek/MyScript.Chk",
                "[GTD]\r\nbegin\r\n  RunForm('" + form + "');\r\nend.\r\n");
  QString message;
  QString titleAfterEnter;
  int widgets = 0;
  run.Key("CheckMainForm", Qt::Key_F5)
      .Screenshot("EveryControl", "every-control")
      .When("EveryControl",
            [&](QWidget* window) {
              // findChildren goes through the whole tree and also counts the inner widgets of
              // compound controls. The check below is therefore a lower bound, not an exact
              // number.
              widgets = static_cast<int>(window->findChildren<QWidget*>().size());
              auto* show = window->findChild<QPushButton*>("ShowButton");
              ASSERT_NE(show, nullptr);
              QTest::mouseClick(show, Qt::LeftButton);
            })
      // The handler's SHOWMESSAGE box.
      .When("QDialog",
            [&](QWidget* box) {
              ASSERT_NE(dynamic_cast<TAMessageForm*>(box), nullptr);
              if (const auto* label = box->findChild<QLabel*>("message")) message = label->text();
              SendKey(box, Qt::Key_Return);
            })
      // Enter in the edit presses the default button, whose handler renames the form.
      .When("EveryControl",
            [&](QWidget* window) {
              auto* edit = window->findChild<QLineEdit*>("Edit1");
              ASSERT_NE(edit, nullptr);
              edit->setFocus();
              QTest::keyClick(edit, Qt::Key_Return);
              // keyClick delivers the key before it returns, so the handler has already run and
              // the new title can be read at once, before the window closes.
              titleAfterEnter = window->windowTitle();
              window->close();
            })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  EXPECT_GE(widgets, 12);
  EXPECT_EQ(message, QString("Edit holds Edit")) << Win1251ToUtf8(run.Log());
  EXPECT_EQ(titleAfterEnter, QString("OK pressed"));
  EXPECT_EQ(run.Screenshots().size(), 1u);
}

// A form with data-aware controls over a kit reference, opened by RunForm
// from the user's script of an interactive check: the navigator's Next
// moves the edit and the grid.
TEST(ScriptFormRun, RunFormShowsADataFormThatTheNavigatorMoves) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO", "NoProtocolShow=YES"});
  const std::string table = run.dir.File("forms/Currency.dbf");
  // File only gives a path. The table is written before anything else goes into "forms", so the
  // folder has to be made first.
  ForceDirectories(run.dir.File("forms"));
  ASSERT_TRUE(ferian::testing::TKitTable::FromFile(std::string(FERIAN_SOURCE_DIR) + "/samples/zorvel/Ref/Currency.dbf.txt")
                  .WriteDbf(table));
  const std::string form = run.dir.Write("forms/DataRun.dfm", Fixture("DataRun.dfm"));
  // The unit is put together here because it must name the table in this run's own folder.
  // TableName is set before Open, which needs it.
  run.dir.Write("forms/DataRun.PAS", "procedure TDataRun.FormCreate(Sender: TObject);\r\nbegin\r\n  Table1.TableName := '" +
                                         table + "';\r\n  Table1.Open;\r\nend;\r\n\r\nbegin\r\nend.\r\n");
  run.dir.Write("data/Vorn/Zrv/Parvek/MyScript.Chk", "[GTD]\r\nbegin\r\n  RunForm('" + form + "');\r\nend.\r\n");
  QString before, after;
  // No real row has the number -1, so a step that never ran cannot pass for a position in the
  // grid.
  int gridRow = -1;
  run.Key("CheckMainForm", Qt::Key_F5)
      .Screenshot("DataRun", "data form")
      .When("DataRun",
            [&](QWidget* window) {
              // Without a name findChild takes the first widget of that type, so a second edit or
              // grid in the form file could make these lookups find the wrong one.
              auto* edit = window->findChild<QLineEdit*>();
              auto* next = window->findChild<QToolButton*>("nb2");
              auto* grid = window->findChild<QTableView*>();
              ASSERT_TRUE(edit && next && grid);
              before = edit->text();
              // The click is handled before mouseClick returns, so the edit and the grid are read
              // right after it, while the window still exists.
              QTest::mouseClick(next, Qt::LeftButton);
              after = edit->text();
              gridRow = grid->currentIndex().row();
              window->close();
            })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  // The first currency in code order has no letter code; the second has.
  EXPECT_FALSE(after.isEmpty()) << Win1251ToUtf8(run.Log());
  EXPECT_NE(before, after);
  // Rows count from 0: the table opens on row 0, and one Next leads to row 1.
  EXPECT_EQ(gridRow, 1);
  EXPECT_EQ(run.Screenshots().size(), 1u);
}
