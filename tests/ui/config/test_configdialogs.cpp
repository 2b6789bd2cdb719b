// The configuration window's dialogs offscreen: the boxes checked per
// procedure, the field picker, the user-error rule editor and the
// electronic-document switches, each through its keys and buttons; and the
// rule editor with the picker through the program's own start.
#include "ui/config/configdialogs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "checklib/criteria/condrows.h"
#include "checklib/criteria/usercond.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/errcatalog.h"
#include "tests/support/answering_messages.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/qt_environment.h"
#include "ui/config/configform.h"
#include "ui/main/qtui.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

using TAnswering = ferian::testing::TAnsweringMessages;

struct Dialogs {
  TempDir dir;
  TRuntime rt;
  TAnswering* ui = nullptr;
  Dialogs() {
    auto messages = std::make_unique<TAnswering>();
    ui = messages.get();
    rt.messages = std::move(messages);
    rt.ParvekDir = dir.File("Parvek/");
    rt.UserErrFile = dir.File("user/UsrErrInf.Chk");
    ForceDirectories(dir.File("user/"));
    dir.Write("Parvek/Fields.Chk",
              "[Files]\r\nDBR.dbf=Основной лист\r\n[DBR.dbf]\r\nG011=Направление\r\nG012=Процедура\r\n"_w
              "[DBRTOVAR.dbf]\r\nG33=Код товара\r\nG31=Описание\r\n"_w);
    TDocInfo gtd;
    gtd.Code = "GTD";
    gtd.FullName = "Декларация на товары"_w;
    gtd.ShortName = "ДТ"_w;
    gtd.Files = {"DBR.DBF", "DBRTOVAR.DBF"};
    gtd.Boxes = {{"1", "Графа 1"_w, "DBR.G011"}, {"15", "Графа 15"_w, "DBR.G15A"}, {"33", "Графа 33"_w, "DBRTOVAR.G33"}};
    gtd.Regimes = {{"ИМ 40"_w, "QV_40", "40", "1"}};
    rt.DocsList.Kinds.push_back(gtd);
  }
  TDocInfo& Gtd() { return rt.DocsList.Kinds[0]; }
};

// Sends a key to the widget with its window active.
void Press(QWidget* widget, int key) {
  widget->activateWindow();
  widget->setFocus();
  QTest::keyClick(widget, static_cast<Qt::Key>(key));
}

}  // namespace

TEST(ConfigDialogs, BoxSelectionOfOneProcedure) {
  Dialogs d;
  TChkFildsForm form(d.rt, d.Gtd());
  form.LoadBoxTree();
  form.show();
  EXPECT_FALSE(form.RegimComboBox->isVisible());
  EXPECT_EQ(form.TopPanel->height(), 33);
  EXPECT_EQ(form.Label1->text(), QtText("Документ: Декларация на товары"_w));
  ASSERT_EQ(form.GrafsTree->topLevelItemCount(), 3);
  EXPECT_EQ(form.GrafsTree->topLevelItem(0)->child(0)->text(0), QtText("DBR.G011 - Направление"_w));
  form.GrafsTree->topLevelItem(1)->setCheckState(0, Qt::Checked);
  EXPECT_EQ(d.Gtd().Regimes[0].Boxes, "1,15,33");
  form.SpeedButton2->click();
  EXPECT_EQ(d.Gtd().Regimes[0].Boxes, "1,33");
  EXPECT_EQ(form.GrafsTree->topLevelItem(0)->checkState(0), Qt::Checked);
  EXPECT_EQ(form.GrafsTree->topLevelItem(1)->checkState(0), Qt::Unchecked);
  Press(form.GrafsTree, Qt::Key_Escape);
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

TEST(ConfigDialogs, FieldPickerKeysAndDoubleClick) {
  Dialogs d;
  TFieldsListForm picker(d.rt, d.Gtd());
  picker.show();
  ASSERT_EQ(picker.ElTree1->topLevelItemCount(), 2);
  EXPECT_EQ(picker.ElTree1->topLevelItem(0)->text(1), QtText("Основной лист"_w));
  EXPECT_EQ(picker.ElTree1->topLevelItem(1)->child(1)->text(1), QtText("Описание"_w));
  picker.FindField("DBRTOVAR.G31");
  ASSERT_NE(picker.ElTree1->currentItem(), nullptr);
  EXPECT_EQ(picker.ElTree1->currentItem()->text(0), "G31");
  Press(picker.ElTree1, Qt::Key_Return);
  EXPECT_EQ(picker.result(), QDialog::Accepted);
  EXPECT_EQ(picker.Result(), "DBRTOVAR.G31");

  // A table moves on to its first field; without a '.' nothing is selected.
  picker.show();
  EXPECT_EQ(picker.Result(), "");
  picker.ElTree1->setCurrentItem(picker.ElTree1->topLevelItem(0));
  EXPECT_EQ(picker.ElTree1->currentItem()->text(0), "G011");
  picker.FindField("G33");
  EXPECT_EQ(picker.ElTree1->currentItem(), nullptr);
  // A field the table lacks: the table is opened all the same, nothing selected.
  picker.ElTree1->topLevelItem(1)->setExpanded(false);
  picker.FindField("DBRTOVAR.G999");
  EXPECT_TRUE(picker.ElTree1->topLevelItem(1)->isExpanded());
  EXPECT_EQ(picker.ElTree1->currentItem(), nullptr);
  picker.Button1->click();  // nothing selected: stays open
  EXPECT_TRUE(picker.isVisible());
  // A double click on a field picks it.
  picker.FindField("DBR.G012");
  QTreeWidgetItem* g012 = picker.ElTree1->currentItem();
  ASSERT_NE(g012, nullptr);
  emit picker.ElTree1->itemDoubleClicked(g012, 0);
  EXPECT_EQ(picker.Result(), "DBR.G012");
  picker.show();
  Press(picker.ElTree1, Qt::Key_Escape);
  EXPECT_EQ(picker.result(), QDialog::Rejected);
}

TEST(ConfigDialogs, FieldPickerOpensTheTableSelectedAndClosesTheOneLeft) {
  Dialogs d;
  TFieldsListForm picker(d.rt, d.Gtd());
  picker.show();
  QTreeWidget* tree = picker.ElTree1;
  QTreeWidgetItem* dbr = tree->topLevelItem(0);
  QTreeWidgetItem* goods = tree->topLevelItem(1);
  EXPECT_FALSE(dbr->isExpanded());
  EXPECT_FALSE(goods->isExpanded());
  // A click on a table opens it and moves on to its first field.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(dbr).center());
  EXPECT_TRUE(dbr->isExpanded());
  EXPECT_EQ(tree->currentItem(), dbr->child(0));
  // Down past the last field: the next table opens, the one left closes.
  Press(tree, Qt::Key_Down);
  EXPECT_EQ(tree->currentItem(), dbr->child(1));
  Press(tree, Qt::Key_Down);
  EXPECT_EQ(tree->currentItem(), goods->child(0));
  EXPECT_TRUE(goods->isExpanded());
  EXPECT_FALSE(dbr->isExpanded());
  // Moving within a table keeps it open.
  Press(tree, Qt::Key_Down);
  EXPECT_EQ(tree->currentItem(), goods->child(1));
  EXPECT_TRUE(goods->isExpanded());
  // A click on a field of another table (opened by its arrow) closes the table left.
  dbr->setExpanded(true);
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(dbr->child(1)).center());
  EXPECT_EQ(tree->currentItem(), dbr->child(1));
  EXPECT_TRUE(dbr->isExpanded());
  EXPECT_FALSE(goods->isExpanded());
  Press(tree, Qt::Key_Return);
  EXPECT_EQ(picker.Result(), "DBR.G012");
}

TEST(ConfigDialogs, RuleEditorRowKeysAndOk) {
  Dialogs d;
  TUserError err{"DBR", "G011", "Проверка"_w, 2, "DBR.G011 INLIST ИМ,ЭК OR DBR.G012 EMPTY"_w, true};
  TUserErrorPropForm form(d.rt, d.Gtd(), err);
  form.show();
  EXPECT_EQ(form.Edit2->text(), "DBR.G011");
  EXPECT_EQ(form.ComboBox4->currentIndex(), 2);
  ASSERT_EQ(form.StringGrid1->rowCount(), 2);
  EXPECT_EQ(form.StringGrid1->item(0, 3)->text(), QtText("Или (Or)"_w));
  // The value of an operation without one, and the last row's join, cannot be edited.
  EXPECT_FALSE(form.StringGrid1->item(1, 2)->flags() & Qt::ItemIsEditable);
  EXPECT_FALSE(form.StringGrid1->item(1, 3)->flags() & Qt::ItemIsEditable);

  // The operation and join cells edit through their combos.
  form.StringGrid1->setCurrentCell(0, 3);
  form.StringGrid1->editItem(form.StringGrid1->item(0, 3));
  auto* joins = form.StringGrid1->findChild<QComboBox*>("AndOrComboBox");
  ASSERT_NE(joins, nullptr);
  EXPECT_EQ(joins->currentIndex(), 1);
  form.StringGrid1->setCurrentCell(0, 1);  // leaves the editor
  QApplication::processEvents();
  form.StringGrid1->editItem(form.StringGrid1->item(0, 1));
  auto* ops = form.StringGrid1->findChild<QComboBox*>("IFComboBox");
  ASSERT_NE(ops, nullptr);
  EXPECT_EQ(ops->count(), 20);
  EXPECT_EQ(ops->currentIndex(), 10);  // INLIST
  form.StringGrid1->setCurrentCell(0, 0);
  QApplication::processEvents();

  form.StringGrid1->setCurrentCell(1, 0);
  Press(form.StringGrid1, Qt::Key_Down);  // on the last row: a new row
  EXPECT_EQ(form.StringGrid1->rowCount(), 3);
  EXPECT_EQ(form.StringGrid1->item(1, 3)->text(), QtText("И (And)"_w));
  EXPECT_EQ(form.StringGrid1->currentRow(), 2);
  Press(form.StringGrid1, Qt::Key_F7);
  Press(form.StringGrid1, Qt::Key_Insert);
  EXPECT_EQ(form.StringGrid1->rowCount(), 5);
  d.ui->answer = TMsgResult::No;
  Press(form.StringGrid1, Qt::Key_F8);
  EXPECT_EQ(form.StringGrid1->rowCount(), 5);
  d.ui->answer = TMsgResult::Yes;
  Press(form.StringGrid1, Qt::Key_Delete);
  Press(form.StringGrid1, Qt::Key_F8);
  EXPECT_EQ(form.StringGrid1->rowCount(), 3);
  EXPECT_EQ(d.ui->shown.back(), "Удалить строку условия?"_w);

  // The third row gets a field and an operation; choosing an operation without value empties the value.
  form.StringGrid1->item(2, 0)->setText("DBRTOVAR.G33");
  form.StringGrid1->item(2, 2)->setText("1");
  form.StringGrid1->item(2, 1)->setText(QtText(UserErrOperatorCaptions()[7]));
  EXPECT_EQ(form.StringGrid1->item(2, 2)->text(), "");
  form.Edit1->clear();
  form.Button1->click();
  EXPECT_EQ(d.ui->shown.back(), "Не указан текст сообщения"_w);
  EXPECT_TRUE(form.isVisible());
  form.Edit1->setText(QtText("Новая"_w));
  form.Button1->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(err.Condition, "DBR.G011 INLIST ИМ,ЭК OR DBR.G012 EMPTY  AND DBRTOVAR.G33 FULL"_w);
  EXPECT_EQ(err.Message, "Новая"_w);

  TUserError other;
  TUserErrorPropForm escape(d.rt, d.Gtd(), other);
  escape.show();
  Press(escape.Edit1, Qt::Key_Escape);
  EXPECT_EQ(escape.result(), QDialog::Rejected);
}

// A new criterion, its field picked, as a user goes on: one click on the
// operation cell, or Right from the field cell, shows the operation combo
// over the cell, set to the cell's operation or to the first one; one click
// on a join cell shows the join combo with the cell's join. The value of an
// operation without one and the last row's join are not selected by a click
// or an arrow key; the field and value cells take typing, not a combo. An
// operation chosen in the combo is the cell's at once.
TEST(ConfigDialogs, RuleEditorOpensTheCombosOnSelection) {
  Dialogs d;
  TUserError err{"DBR", "G011", "Проверка"_w, 0, "DBR.G011 = 1 AND DBR.G012 EMPTY"_w, true};
  TUserErrorPropForm form(d.rt, d.Gtd(), err);
  form.show();
  QTableWidget* grid = form.StringGrid1;
  ASSERT_EQ(grid->rowCount(), 2);
  d.ui->answer = TMsgResult::Yes;
  form.AddRow();  // a new, empty third row
  ASSERT_EQ(grid->rowCount(), 3);
  grid->item(2, 0)->setText("DBRTOVAR.G33");  // its field picked

  const auto click = [&](int row, int column) {
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(grid->model()->index(row, column)).center());
    QApplication::processEvents();
  };
  // The combo shown over the cell; none when no combo shows there.
  const auto shownCombo = [&](int row, int column) -> QComboBox* {
    for (QComboBox* combo : grid->findChildren<QComboBox*>())
      if (combo->isVisible() &&
          combo->geometry().intersects(grid->visualRect(grid->model()->index(row, column))))
        return combo;
    return nullptr;
  };
  const auto anyCombo = [&] {
    for (QComboBox* combo : grid->findChildren<QComboBox*>())
      if (combo->isVisible()) return true;
    return false;
  };
  constexpr const char* kNone = "";      // no combo shows in the grid
  constexpr const char* kRefused = "-";  // the cell is not selected
  struct Step {
    const char* how;
    int row, column;                // where the click goes (column -1: Right from the current cell)
    int currentRow, currentColumn;  // the current cell after it
    const char* combo;              // the combo shown over the current cell
    int item;                       // its current item
  };
  const Step steps[] = {
      {"click on the new row's operation", 2, 1, 2, 1, "IFComboBox", 0},
      {"click on its field", 2, 0, 2, 0, kNone, -1},
      {"Right from the field", 2, -1, 2, 1, "IFComboBox", 0},
      {"click on the first row's operation", 0, 1, 0, 1, "IFComboBox", 0},
      {"click on the second row's operation", 1, 1, 1, 1, "IFComboBox", 6},
      {"click on the first row's join", 0, 3, 0, 3, "AndOrComboBox", 0},
      {"click on the value of EMPTY", 1, 2, 0, 3, kRefused, -1},
      {"click on the first row's value", 0, 2, 0, 2, kNone, -1},
      {"click on the last row's join", 2, 3, 0, 2, kRefused, -1},
      {"click on the second row's join", 1, 3, 1, 3, "AndOrComboBox", 0},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.how);
    if (step.column < 0) {
      grid->setFocus();
      QTest::keyClick(grid, Qt::Key_Right);
      QApplication::processEvents();
    } else {
      click(step.row, step.column);
    }
    EXPECT_EQ(grid->currentRow(), step.currentRow);
    EXPECT_EQ(grid->currentColumn(), step.currentColumn);
    if (step.combo == kRefused) continue;
    if (step.combo == kNone) {
      EXPECT_FALSE(anyCombo());
      continue;
    }
    QComboBox* combo = shownCombo(step.currentRow, step.currentColumn);
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->objectName(), step.combo);
    EXPECT_EQ(combo->currentIndex(), step.item);
  }
  // The third row's operation chosen in its combo: the cell holds it at once,
  // and the combo goes.
  click(2, 1);
  QComboBox* ops = shownCombo(2, 1);
  ASSERT_NE(ops, nullptr);
  ops->setCurrentIndex(7);
  emit ops->activated(7);
  QApplication::processEvents();
  EXPECT_EQ(grid->item(2, 1)->text(), QtText(UserErrOperatorCaptions()[7]));
  EXPECT_EQ(shownCombo(2, 1), nullptr);
  form.Button1->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(err.Condition, "DBR.G011 = 1 AND DBR.G012 EMPTY  AND DBRTOVAR.G33 FULL"_w);
}

// The keyboard alone: Right from the last row's field shows the operation
// combo; the arrows (and Home, End) step through the operations with the
// combo staying over the cell, each one reached the cell's at once (one
// without a value empties the value), and a Down there never adds a row;
// Enter leaves the operation reached and gives the keys back to the grid,
// where Down on the last row adds one. The join combo steps the same way.
TEST(ConfigDialogs, RuleEditorArrowKeysStepThroughTheOperations) {
  Dialogs d;
  TUserError err{"DBR", "G011", "Проверка"_w, 0, "DBR.G011 = 1"_w, true};
  TUserErrorPropForm form(d.rt, d.Gtd(), err);
  form.show();
  form.activateWindow();
  // Keys go to the focus of the active window: under a window manager the
  // window is active once the manager has activated it.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form, 60000));
  QTableWidget* grid = form.StringGrid1;
  ASSERT_EQ(grid->rowCount(), 1);
  grid->setFocus();
  grid->setCurrentCell(0, 0);
  QApplication::processEvents();
  // A key as a person types it: to the widget with the focus.
  const auto type = [&](Qt::Key key) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, key);
    QApplication::processEvents();
  };
  const auto shownCombo = [&]() -> QComboBox* {
    for (QComboBox* combo : grid->findChildren<QComboBox*>())
      if (combo->isVisible()) return combo;
    return nullptr;
  };
  const std::vector<std::string>& operations = UserErrOperatorCaptions();
  struct Step {
    const char* how;
    Qt::Key key;
    const char* combo;  // the combo over the current cell, "" none
    int item;           // the operation in the cell (and the combo's item)
    int rows;
    const char* value;  // the row's value
  };
  const Step steps[] = {
      {"Right from the field", Qt::Key_Right, "IFComboBox", 0, 1, "1"},
      {"Down", Qt::Key_Down, "IFComboBox", 1, 1, "1"},
      {"Down again", Qt::Key_Down, "IFComboBox", 2, 1, "1"},
      {"Up", Qt::Key_Up, "IFComboBox", 1, 1, "1"},
      {"End", Qt::Key_End, "IFComboBox", 19, 1, "1"},
      {"Down at the last operation", Qt::Key_Down, "IFComboBox", 19, 1, "1"},
      {"Home", Qt::Key_Home, "IFComboBox", 0, 1, "1"},
      {"Up at the first operation", Qt::Key_Up, "IFComboBox", 0, 1, "1"},
      {"Down to the second operation", Qt::Key_Down, "IFComboBox", 1, 1, "1"},
      {"Enter", Qt::Key_Return, "", 1, 1, "1"},
      {"Down on the last row", Qt::Key_Down, "", 1, 2, "1"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.how);
    type(step.key);
    EXPECT_EQ(grid->rowCount(), step.rows);
    EXPECT_EQ(grid->item(0, 1)->text(), QtText(operations[static_cast<std::size_t>(step.item)]));
    EXPECT_EQ(grid->item(0, 2)->text(), QtText(step.value));
    QComboBox* combo = shownCombo();
    if (*step.combo == 0) {
      EXPECT_EQ(combo, nullptr);
      continue;
    }
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->objectName(), step.combo);
    EXPECT_EQ(combo->currentIndex(), step.item);
    EXPECT_EQ(QApplication::focusWidget(), combo);
    EXPECT_EQ(grid->currentRow(), 0);
    EXPECT_EQ(grid->currentColumn(), 1);
  }
  EXPECT_EQ(grid->currentRow(), 1);

  // The new row's operation stepped to one without a value; the first row's
  // join stepped from none to "Или (Or)".
  grid->item(1, 0)->setText("DBRTOVAR.G33");
  grid->item(1, 2)->setText("5");
  grid->setCurrentCell(1, 0);
  QApplication::processEvents();
  type(Qt::Key_Right);
  for (int i = 0; i < 6; ++i) type(Qt::Key_Down);
  ASSERT_NE(shownCombo(), nullptr);
  EXPECT_EQ(grid->item(1, 1)->text(), QtText(operations[6]));
  EXPECT_EQ(grid->item(1, 2)->text(), "");
  EXPECT_EQ(grid->rowCount(), 2);
  type(Qt::Key_Return);
  EXPECT_EQ(shownCombo(), nullptr);
  grid->setCurrentCell(0, 3);
  QApplication::processEvents();
  QComboBox* joins = shownCombo();
  ASSERT_NE(joins, nullptr);
  EXPECT_EQ(joins->objectName(), "AndOrComboBox");
  EXPECT_EQ(grid->item(0, 3)->text(), QtText("И (And)"_w));
  type(Qt::Key_Down);
  EXPECT_EQ(shownCombo(), joins);
  EXPECT_EQ(grid->item(0, 3)->text(), QtText("Или (Or)"_w));
  type(Qt::Key_Down);  // the last join: it stays
  EXPECT_EQ(grid->item(0, 3)->text(), QtText("Или (Or)"_w));
  EXPECT_EQ(grid->rowCount(), 2);
  type(Qt::Key_Return);
  EXPECT_EQ(shownCombo(), nullptr);

  form.Button1->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(err.Condition, "DBR.G011 > 1 OR DBRTOVAR.G33 EMPTY"_w);
}

TEST(ConfigDialogs, RuleEditorPicksTheFieldForEdit2AndTheEmptyRow) {
  Dialogs d;
  TUserError err;
  TUserErrorPropForm form(d.rt, d.Gtd(), err);
  form.show();
  QTimer::singleShot(0, &form, [&] {
    TFieldsListForm* picker = form.Picker();
    picker->FindField("DBRTOVAR.G33");
    Press(picker->ElTree1, Qt::Key_Return);
  });
  form.BitBtn1->click();
  EXPECT_EQ(form.Edit2->text(), "DBRTOVAR.G33");
  EXPECT_EQ(form.StringGrid1->item(0, 0)->text(), "DBRTOVAR.G33");
  form.Edit1->setText("X");
  form.Button1->click();
  EXPECT_EQ(d.ui->shown.back(), "Не задано условие"_w);
  EXPECT_TRUE(err.Condition.empty());
}

TEST(ConfigDialogs, EdSwitchesAllOffAndOk) {
  Dialogs d;
  const std::string dcf = d.dir.Write(
      "zrv/ed.dcf", "[CONTRACT.HEADER]\r\nDocFileExt=CTR\r\nDocFileLabel=VRNCTR\r\nPrefix=Contract\r\nShortName=Контракт\r\nXmlType=1\r\n"_w);
  d.rt.DocKinds.ReadDcfFile(dcf);
  d.dir.Write("Parvek/Script.Chk", "[Contract]\r\n d := OpenDoc('Contract');\r\n");
  TEdDocsSetupForm form(d.rt);
  form.show();
  ASSERT_EQ(form.ElTree1->topLevelItemCount(), 2);
  ASSERT_EQ(form.ElTree1->topLevelItem(0)->childCount(), 1);
  EXPECT_EQ(form.ElTree1->topLevelItem(0)->child(0)->text(0), QtText("Контракт [CONTRACT]"_w));
  form.SpeedButton8->click();
  form.OkButton->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(d.rt.ErrorStrings.SkipEd2Doc, "CONTRACT");
  EXPECT_EQ(d.rt.ErrorStrings.SkipEd2Chk, "CONTRACT");
  EXPECT_EQ(TIniFile(d.rt.UserErrFile).ReadString("UserErrType", "SkipEd2Doc", ""), "CONTRACT");

  TEdDocsSetupForm again(d.rt);
  again.show();
  EXPECT_EQ(again.ElTree1->topLevelItem(1)->child(0)->checkState(0), Qt::Unchecked);
  Press(again.ElTree1, Qt::Key_Escape);
  EXPECT_EQ(again.result(), QDialog::Rejected);
}

// The window offers what the script run finds: the maker's script file in
// any letter case of its name.
TEST(ConfigDialogs, EdSwitchesFromTheScriptFileInAnyLetterCase) {
  for (const char* name : {"SCRIPT.CHK", "script.chk"}) {
    Dialogs d;
    const std::string dcf = d.dir.Write(
        "zrv/ed.dcf",
        "[CONTRACT.HEADER]\r\nDocFileExt=CTR\r\nDocFileLabel=VRNCTR\r\nPrefix=Contract\r\nShortName=Контракт\r\nXmlType=1\r\n"_w);
    d.rt.DocKinds.ReadDcfFile(dcf);
    d.dir.Write(std::string("Parvek/") + name, "[Contract]\r\n d := OpenDoc('Contract');\r\n");
    TEdDocsSetupForm form(d.rt);
    form.show();
    ASSERT_EQ(form.ElTree1->topLevelItemCount(), 2) << name;
    for (int top = 0; top < 2; ++top) {
      ASSERT_EQ(form.ElTree1->topLevelItem(top)->childCount(), 1) << name << " " << top;
      EXPECT_EQ(form.ElTree1->topLevelItem(top)->child(0)->text(0), QtText("Контракт [CONTRACT]"_w)) << name;
    }
    form.reject();
  }
}

TEST(ConfigDialogs, InstalledHooksEnableTheButtons) {
  Dialogs d;
  TConfigForm form(d.rt);
  InstallConfigDialogs(form);
  form.LoadControls();
  EXPECT_TRUE(form.Button1->isEnabled());
  EXPECT_TRUE(form.SpeedButton11->isEnabled());
  EXPECT_TRUE(form.TBNew->isEnabled());
  EXPECT_TRUE(form.TBEdit->isEnabled());
}

// ---- through the program's own start ---------------------------------------------

#include "tests/support/sample_run.h"
#include "tests/support/window_run.h"

using ferian::testing::SendKey;
using ferian::testing::TSampleRun;
using ferian::testing::TWindowRun;

namespace {

// Typed as a keyboard would type it, Cyrillic letters included.
void TypeText(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &release);
  }
}

}  // namespace

TEST(ConfigDialogsRun, CriterionMadeWithThePickerIsStoredAndReported) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO"});
  const std::string message = "Код товара заполнен"_w;
  int rowsBefore = -1, rowsAfter = -1;
  std::string lastMessage;
  run.When("ConfigForm",
           [&](QWidget* window) {
             auto* form = static_cast<TConfigForm*>(window);
             form->ElPageControl2->setCurrentWidget(form->UsrErrTabSheet);
             rowsBefore = form->Rows().RowCount();
             QTimer::singleShot(0, form, [form] { SendKey(form->TBNew, Qt::Key_Space); });
           })
      .Screenshot("UserErrorPropForm", "rule editor")
      .When("UserErrorPropForm",
            [&](QWidget* window) {
              auto* editor = static_cast<TUserErrorPropForm*>(window);
              editor->Edit1->setFocus();
              TypeText(editor->Edit1, QtText(message));
              QTimer::singleShot(0, editor, [editor] { SendKey(editor->BitBtn1, Qt::Key_Space); });
            })
      .Screenshot("FieldsListForm", "field picker")
      .When("FieldsListForm",
            [](QWidget* window) {
              auto* picker = static_cast<TFieldsListForm*>(window);
              picker->FindField("DBRTOVAR.G33");
              SendKey(picker->ElTree1, Qt::Key_Return);
            })
      .When("UserErrorPropForm",
            [](QWidget* window) {
              auto* editor = static_cast<TUserErrorPropForm*>(window);
              if (editor->Picker()->isVisible()) return;
              editor->StringGrid1->item(0, 1)->setText(QtText(UserErrOperatorCaptions()[7]));
              SendKey(editor->Button1, Qt::Key_Space);
            })
      .When("ConfigForm",
            [&](QWidget* window) {
              auto* form = static_cast<TConfigForm*>(window);
              rowsAfter = form->Rows().RowCount();
              lastMessage = rowsAfter > 0 ? form->Rows().Message(rowsAfter - 1) : std::string();
              form->PageControl->setCurrentWidget(form->DocsTabSheet);
              QTimer::singleShot(0, form, [form] { SendKey(form->Button1, Qt::Key_Space); });
            })
      .Screenshot("ChkFildsForm", "box selection")
      .Key("ChkFildsForm", Qt::Key_Escape)
      .When("ConfigForm",
            [](QWidget* window) {
              auto* form = static_cast<TConfigForm*>(window);
              form->PageControl->setCurrentWidget(form->ConfigTabSheet);
              QTimer::singleShot(0, form, [form] { SendKey(form->SpeedButton11, Qt::Key_Space); });
            })
      .Screenshot("EdDocsSetupForm", "electronic documents")
      .Key("EdDocsSetupForm", Qt::Key_Escape)
      .When("ConfigForm", [](QWidget* window) {
        SendKey(window->findChild<QPushButton*>("OkButton"), Qt::Key_Space);
      });
  run.Run({"/S"});
  EXPECT_EQ(rowsAfter, rowsBefore + 1);
  EXPECT_EQ(lastMessage, message);
  EXPECT_GE(run.Seen("ChkFildsForm"), 1);
  EXPECT_GE(run.Seen("EdDocsSetupForm"), 1);
  const std::string criteria = run.Read(run.userDir + "Parvek/UsrErrInf.Chk");
  EXPECT_NE(criteria.find("DBRTOVAR.G33 FULL"), std::string::npos) << criteria;
  EXPECT_NE(criteria.find(message), std::string::npos);

  // A batch check of the sample with these criteria reports it.
  TSampleRun sample;
  ForceDirectories(sample.dir.File("data/Vorn/Zrv/Parvek"));
  sample.dir.Write("data/Vorn/Zrv/Parvek/UsrErrInf.Chk", criteria);
  const std::string protocol = sample.Check("protocol.txt", {});
  EXPECT_NE(protocol.find(message), std::string::npos);
}

TEST(ConfigDialogsRun, BoxSelectionOkWritesTheSelections) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO"});
  run.When("ConfigForm",
           [](QWidget* window) {
             auto* form = static_cast<TConfigForm*>(window);
             form->PageControl->setCurrentWidget(form->DocsTabSheet);
             form->DocumentComboBox->setCurrentIndex(0);
             QTimer::singleShot(0, form, [form] { SendKey(form->Button1, Qt::Key_Space); });
           })
      .When("ChkFildsForm",
            [](QWidget* window) {
              auto* boxes = static_cast<TChkFildsForm*>(window);
              // The unknown procedure asks whether every procedure takes the marks.
              QTimer::singleShot(0, boxes, [boxes] { SendKey(boxes->SpeedButton2, Qt::Key_Space); });
            })
      .Key("QMessageBox", Qt::Key_Return)
      .Key("ChkFildsForm", Qt::Key_Return)
      .When("ConfigForm", [](QWidget* window) {
        SendKey(window->findChild<QPushButton*>("CancelButton"), Qt::Key_Space);
      });
  run.Run({"/S"});
  const std::string criteria = run.Read(run.userDir + "Parvek/UsrErrInf.Chk");
  EXPECT_NE(criteria.find("QV_=1,7,33\r\n"), std::string::npos) << criteria;
}
