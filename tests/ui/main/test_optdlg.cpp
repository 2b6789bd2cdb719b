// An option dialog built here: every control saved and read back through
// the settings file, "*" finding each visible option control in component
// order with the frame around it, the frame following a control on another
// tab page, and the date-rate dialog starting at today.
#include "ui/main/optdlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>

#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/qt_environment.h"

using namespace ferian;

namespace {

// The initialiser runs before main, so the environment is registered before the tests start.
// GoogleTest owns the object and deletes it, so nothing here may.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

// Builds one dialog with a control of each kind the tests need. The controls are children of the
// dialog's body or of widgets inside it, so Qt deletes them with the dialog and the raw pointers
// must not be used after it. The creation order matters: the "*" search test expects the same
// order.
struct TTestDialog {
  explicit TTestDialog(TRuntime& rt) : dialog(rt) {
    QWidget* body = dialog.Body();
    spin = new QSpinBox(body);
    spin->setObjectName("_Days");
    spin->setRange(0, 1000);
    spin->setGeometry(10, 10, 60, 20);
    real = new QDoubleSpinBox(body);
    real->setObjectName("Limits_Rate");
    real->setGeometry(80, 10, 60, 20);
    edit = new QLineEdit(body);
    edit->setObjectName("_Server");
    edit->setProperty("tag", 1);
    edit->setGeometry(10, 40, 120, 20);
    check = new QCheckBox("Skip", body);
    check->setObjectName("_Flag");
    // With tag 1 the box is stored inverted: checked is written as "0" and loads back as checked.
    check->setProperty("tag", 1);
    check->setGeometry(10, 70, 80, 20);
    combo = new QComboBox(body);
    combo->setObjectName("_Mode");
    combo->addItems({"A", "B", "C"});
    combo->setGeometry(140, 40, 60, 20);
    hidden = new QLineEdit(body);
    hidden->setObjectName("_Hidden");
    // Hidden explicitly, so that the "*" search has an option name it must leave out.
    hidden->hide();
    boxes = new QGroupBox("Bits", body);
    boxes->setObjectName("_Bits");
    boxes->setGeometry(10, 100, 150, 60);
    // Box i stands for bit i of the group's value, so the creation order fixes the stored number.
    for (int i = 0; i < 3; ++i) bits[i] = new QCheckBox(QString("b%1").arg(i), boxes);
    tabs = new QTabWidget(body);
    tabs->setObjectName("_Page");
    tabs->setGeometry(170, 70, 180, 100);
    // addTab takes over the page, so it needs no parent here. The first page added becomes the
    // current one.
    tabs->addTab(new QWidget, "One");
    auto* second = new QWidget;
    onSecondPage = new QPlainTextEdit(second);
    onSecondPage->setObjectName("_Note");
    onSecondPage->setGeometry(5, 5, 100, 40);
    tabs->addTab(second, "Two");
    label = new QLineEdit(body);  // not an option: no "_" in its name
    label->setObjectName("Plain");
  }
  TfrmOptDlg dialog;
  QSpinBox* spin;
  QDoubleSpinBox* real;
  QLineEdit* edit;
  QCheckBox* check;
  QComboBox* combo;
  QLineEdit* hidden;
  QGroupBox* boxes;
  QCheckBox* bits[3];
  QTabWidget* tabs;
  QPlainTextEdit* onSecondPage;
  QLineEdit* label;
};

TEST(OptionDialog, SavesAndReloadsEveryControl) {
  ferian::testing::TempDir dir;
  TRuntime rt;
  TIniFile ini(dir.File("opt.ini"));
  TTestDialog t(rt);
  t.dialog.SetSettings(&ini, "Main");
  t.spin->setValue(42);
  t.real->setValue(2.5);
  t.edit->setText("a b");
  t.check->setChecked(true);
  t.combo->setCurrentIndex(2);
  t.bits[0]->setChecked(true);
  t.bits[2]->setChecked(true);
  t.tabs->setCurrentIndex(1);
  t.onSecondPage->setPlainText("note");
  t.dialog.SaveOptions();

  // Opened on the same path while the first object is still alive, so the values must already have
  // reached the file when SaveOptions returned.
  TIniFile reread(dir.File("opt.ini"));
  // The part of the name before the underscore is the section and the rest is the key. "_Days" has
  // nothing before it and falls back to "Main", while "Limits_Rate" goes to Rate in "Limits".
  EXPECT_EQ(reread.ReadString("Main", "Days", ""), "42");
  EXPECT_EQ(reread.ReadString("Limits", "Rate", ""), "2.5");
  EXPECT_EQ(reread.ReadString("Main", "Flag", ""), "0");  // inverted
  EXPECT_EQ(reread.ReadString("Main", "Mode", ""), "2");
  // Boxes 0 and 2 are checked: 1 + 4 = 5.
  EXPECT_EQ(reread.ReadString("Main", "Bits", ""), "5");
  EXPECT_EQ(reread.ReadString("Main", "Page", ""), "1");
  EXPECT_EQ(reread.ReadString("Main", "Note", ""), "note");
  EXPECT_FALSE(reread.ValueExists("Plain", ""));
  EXPECT_EQ(reread.ReadSections(), (std::vector<std::string>{"Main", "Limits"}));

  // A second dialog with untouched controls, so what it shows after LoadOptions comes from the
  // file and not from the values set above.
  TTestDialog fresh(rt);
  fresh.dialog.SetSettings(&reread, "Main");
  fresh.dialog.LoadOptions();
  EXPECT_EQ(fresh.spin->value(), 42);
  EXPECT_DOUBLE_EQ(fresh.real->value(), 2.5);
  EXPECT_EQ(fresh.edit->text(), "a b");
  EXPECT_TRUE(fresh.check->isChecked());
  EXPECT_EQ(fresh.combo->currentIndex(), 2);
  EXPECT_TRUE(fresh.bits[0]->isChecked());
  EXPECT_FALSE(fresh.bits[1]->isChecked());
  EXPECT_TRUE(fresh.bits[2]->isChecked());
  EXPECT_EQ(fresh.tabs->currentIndex(), 1);
  EXPECT_EQ(fresh.onSecondPage->toPlainText(), "note");
  EXPECT_EQ(GroupBoxValue(fresh.boxes), 5);
}

TEST(OptionDialog, StarFindsEveryVisibleOptionInOrder) {
  TRuntime rt;
  TTestDialog t(rt);
  // Searching needs no settings file; the section name still counts, as it starts the frame's
  // text.
  t.dialog.SetSettings(nullptr, "Main");
  t.dialog.ShowSearchPanel(true);
  // The search runs from the text change itself: the results are read straight after, with no
  // button pressed.
  t.dialog.FindEdit()->setText("*");
  std::vector<std::string> names;
  for (QWidget* w : t.dialog.FoundControls()) names.push_back(w->objectName().toStdString());
  // "_Note" is found although its tab page is not current at this point, so only a control's own
  // hiding excludes it. The boxes inside "_Bits" are not listed separately.
  EXPECT_EQ(names, (std::vector<std::string>{"_Days", "Limits_Rate", "_Server", "_Flag", "_Mode", "_Bits", "_Page",
                                             "_Note"}));
  ASSERT_EQ(t.dialog.SelectedIndex(), 0);
  // isHidden looks at the widget's own state; isVisible would also depend on the dialog being on
  // screen.
  EXPECT_FALSE(t.dialog.HighlightFrame()->isHidden());
  EXPECT_EQ(t.dialog.FrameText(), "Main_Days");
  EXPECT_EQ(t.dialog.HighlightFrame()->parentWidget(), t.spin->parentWidget());
  // The spin box is at (10, 10), 60 by 20. The frame starts 4 left and 2 above it, and is 4 wider
  // and 4 higher: (6, 8), 64 by 24.
  EXPECT_EQ(t.dialog.HighlightFrame()->geometry(), QRect(6, 8, 64, 24));

  // The last one lies on the second tab page, which becomes current.
  t.tabs->setCurrentIndex(0);
  // An index past the end is clamped to the last match: eight controls give 7.
  t.dialog.SetSelectCompIndex(100);
  EXPECT_EQ(t.dialog.SelectedIndex(), 7);
  EXPECT_EQ(t.tabs->currentIndex(), 1);
  EXPECT_EQ(t.dialog.FrameText(), "Main_Note");

  // Text search by name, caption or content; empty text clears.
  t.dialog.FindEdit()->setText("skip");
  ASSERT_EQ(t.dialog.FoundControls().size(), 1u);
  EXPECT_EQ(t.dialog.FoundControls()[0], t.check);
  t.dialog.FindEdit()->setText("");
  EXPECT_TRUE(t.dialog.FoundControls().empty());
  EXPECT_TRUE(t.dialog.HighlightFrame()->isHidden());
}

TEST(OptionDialog, SearchPanelGrowsAndShrinksTheDialog) {
  TRuntime rt;
  TTestDialog t(rt);
  const int before = t.dialog.height();
  t.dialog.ShowSearchPanel(true);
  EXPECT_GT(t.dialog.height(), before);
  EXPECT_FALSE(t.dialog.SearchPanel()->isHidden());
  t.dialog.ShowSearchPanel(false);
  // Exact equality, so that opening and closing the panel repeatedly cannot make the height drift.
  EXPECT_EQ(t.dialog.height(), before);
  EXPECT_TRUE(t.dialog.SearchPanel()->isHidden());
}

TEST(OptionDialog, InformationBoxMasksAPassword) {
  ferian::testing::TempDir dir;
  TRuntime rt;
  TIniFile ini(dir.File("opt.ini"));
  TTestDialog t(rt);
  t.dialog.SetSettings(&ini, "Main");
  // Tag 2 replaces the constructor's 1 and makes the information box mask the value.
  t.edit->setProperty("tag", 2);
  t.edit->setText("secret");
  t.dialog.SaveOptions();
  const std::string info = t.dialog.InfoText(t.edit);
  EXPECT_EQ(info.find("secret"), std::string::npos);
  EXPECT_NE(info.find("***"), std::string::npos);
  EXPECT_NE(info.find("ClassName: TEdit"), std::string::npos);
}

TEST(OptionDialog, RateDateStartsAtToday) {
  ferian::testing::TempDir dir;
  TRuntime rt;
  // Adding 0.5 sets the clock to noon, so the date must come out right from a time with a day
  // fraction.
  rt.clock.Fix(EncodeDate(2026, 12, 12) + 0.5);
  TIniFile ini(dir.File("opt.ini"));
  ini.WriteString("Rates", "CurDate", "2");
  // A stored date that loading must override with the clock's day, while the stored choice "2" is
  // kept and checks the third button.
  ini.WriteString("Rates", "CurDateVal", "40000");
  TfrmOptCurDate form(rt);
  form.SetSettings(&ini, "Rates");
  form.LoadOptions();
  auto* group = form.findChild<QGroupBox*>("_CurDate");
  ASSERT_NE(group, nullptr);
  const auto radios = group->findChildren<QRadioButton*>();
  // Must stop the test on a mismatch, since radios[2] is read next.
  ASSERT_EQ(radios.size(), 3);
  EXPECT_TRUE(radios[2]->isChecked());
  EXPECT_EQ(form.findChild<QDateEdit*>("_CurDateVal")->date(), QDate(2026, 12, 12));
}

}  // namespace
