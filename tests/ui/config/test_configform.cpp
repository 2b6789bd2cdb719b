// The configuration window, offscreen: its controls against Parvek.ini, the
// settings taken at once, the grids' keys; and through the program's own
// start (the window-run fixture).
#include "ui/config/configform.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QToolButton>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "checklib/declaration/payments.h"
#include "core/zorvel/errcatalog.h"
#include "tests/support/kit_table.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"
#include "tests/support/window_run.h"
#include "tests/ui/qt_environment.h"
#include "ui/main/mainform.h"
#include "ui/main/qtui.h"
#include "ui/protocol/protocolform.h"

using namespace ferian;
using ferian::testing::TBoxesAnswered;
using ferian::testing::SendKey;
using ferian::testing::TempDir;
using ferian::testing::TKitTable;
using ferian::testing::TWindowRun;
using ferian::testing::VisibleWindow;

namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

struct ConfigRun {
  TempDir dir;
  TRuntime rt;
  ConfigRun() {
    rt.WorkDir = dir.File("prog/");
    rt.ParvekDir = rt.WorkDir + "Parvek/";
    rt.UserDir = dir.File("user/");
    rt.SettingsFile = rt.UserDir + "Parvek.ini";
    rt.UserErrFile = rt.UserDir + "Parvek/UsrErrInf.Chk";
    ForceDirectories(rt.UserDir + "Parvek");
    ForceDirectories(rt.ParvekDir);
    rt.ZrvPath = dir.File("zorvel/");
    rt.ZrvIniPath = dir.Write("zorvel/Zrv.ini", "[System]\r\n");
    dir.Write("zorvel/Data/blue.pal", "");
    rt.DocsList.Kinds.push_back(TDocInfo{"GTD", "Декларация"_w});
    rt.DocsList.Kinds.push_back(TDocInfo{"DS1", "ДТС-1"_w});
  }
  // A catalogue of five codes, as the maker's file holds it.
  void Catalogue() {
    dir.Write("prog/Parvek/Errors.Chk",
              std::string("[ErrText]\r\n1=Графа %S не заполнена\r\n12=Неверный код\r\n120=Код валюты\r\n"_w) +
                  "3=Вес 12 кг\r\n41=Прочее\r\n[ErrType]\r\nWarnings=12\r\nOff=\r\n"_w);
    ReadErrorTexts(rt);
    ReadErrorLevels(rt);
  }
  std::string File() const {
    std::string text;
    ReadWholeFile(rt.SettingsFile, text);
    return text;
  }
};

QTableView* Grid(TConfigForm& form) { return form.ErrStringGrid; }

// Typed as a person types a folder: the edit emptied, the text, Enter.
void TypeFolder(QLineEdit* edit, const std::string& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, QtText(text));
  QTest::keyClick(edit, Qt::Key_Return);
}

// Shown as a user meets it: under a window manager the window takes its place
// and its activation through the manager, and a click or a key that comes
// before would meet a window still moving and lose its focus on the way.
[[nodiscard]] bool ShownAndActive(QWidget& window) {
  window.show();
  window.activateWindow();
  return QTest::qWaitForWindowActive(&window, 60000);
}

}  // namespace

TEST(ConfigForm, EveryCheckBoxGoesToItsSetting) {
  struct Case {
    const char* control;
    bool TSettings::*setting;
    const char* key;
    bool TSettings::*needs;  // a box that must be on for this one to be enabled
  };
  const Case cases[] = {
      {"CheckBox1", &TSettings::ShwNote, "ShwNote", nullptr},
      {"CheckBox2", &TSettings::ShwWarn, "ShwWarn", nullptr},
      {"CheckBox3", &TSettings::ShwErr, "ShwErr", nullptr},
      {"CheckBox10", &TSettings::UseZrvAsk, "UseZrvAsk", nullptr},
      {"CheckBox5", &TSettings::NoProtocolShow, "NoProtocolShow", nullptr},
      {"CheckBox7", &TSettings::CheckMainOnly, "CheckMainOnly", nullptr},
      {"CheckBox9", &TSettings::NotUseEd2Doc, "NotUseEd2Doc", nullptr},
      {"CheckBox11", &TSettings::AskCheckMode, "AskCheckMode", nullptr},
      {"ZrvGrafChkBox", &TSettings::UseZrvGraf, "UseZrvGraf", nullptr},
      {"UsrErrChkBox", &TSettings::NotUseUsrErr, "NotUseUsrErr", nullptr},
      {"PalWCheckBox", &TSettings::DTSPalWAdd, "DTSPalWAdd", nullptr},
      {"ROISCheckBox", &TSettings::CheckROIS, "CheckROIS", nullptr},
      {"ROISinTovgCheckBox", &TSettings::CheckROISTovG, "CheckROISTovG", &TSettings::CheckROIS},
      {"CheckTM", &TSettings::UseTM, "UseTM", nullptr},
      {"G33_C_CheckBox", &TSettings::Fill33CForLic, "Fill33CForLic", nullptr},
      {"UPKFillCheckBox", &TSettings::FillUPK, "FillUPK", nullptr},
      {"TMFillCheckBox", &TSettings::FillTM, "FillTM", nullptr},
      {"FirmFillCheckBox", &TSettings::FillFirm, "FillFirm", nullptr},
      {"ArtFillCheckBox", &TSettings::FillArt, "FillArt", nullptr},
      {"MarkFillCheckBox", &TSettings::FillMark, "FillMark", nullptr},
      {"ModelFillCheckBox", &TSettings::FillModel, "FillModel", nullptr},
      {"KizCheckBox", &TSettings::CheckDTI, "CheckDTI", nullptr},
      {"KizCountCheckBox", &TSettings::CheckDTI50, "CheckDTI50", nullptr},
      {"ChkPrCheckBox", &TSettings::CheckPrice, "CheckPrice", nullptr},
      {"ChkDocCheckBox", &TSettings::CheckSertBase, "CheckSertBase", nullptr},
      {"ChkPWeigth", &TSettings::CheckPWeigth, "CheckPWeigth", nullptr},
      {"ChkSertCheckBox", &TSettings::CheckReestr, "CheckReestr", nullptr},
      {"ChkOrganCheckBox", &TSettings::CheckOrgan, "CheckOrgan", &TSettings::CheckReestr},
      {"RLogChkBox", &TSettings::ReestrLog, "ReestrLog", &TSettings::CheckReestr},
      {"CheckBox8", &TSettings::RefFromZrvIni, "RefFromZrvIni", nullptr},
      {"RegTICheckBox", &TSettings::FindRegTiInBase, "FindRegTiInBase", nullptr},
      {"CheckBox6", &TSettings::SortByLevel, "SortByLevel", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    for (const bool on : {true, false}) {
      ConfigRun r;
      r.rt.settings.*(c.setting) = !on;
      if (c.needs) r.rt.settings.*(c.needs) = true;
      TConfigForm form(r.rt);
      form.LoadControls();
      auto* box = form.findChild<QCheckBox*>(c.control);
      ASSERT_NE(box, nullptr);
      EXPECT_EQ(box->isChecked(), !on);
      ASSERT_TRUE(box->isEnabled());
      box->click();
      form.findChild<QPushButton*>("OkButton")->click();
      EXPECT_EQ(r.rt.settings.*(c.setting), on);
      // Keys are found without regard to case.
      EXPECT_NE(AnsiUpperCase(r.File()).find(AnsiUpperCase(std::string(c.key) + (on ? "=YES" : "=NO"))),
                std::string::npos)
          << r.File();
    }
  }
}

TEST(ConfigForm, GroupsNumbersAndTextsGoToTheirSettings) {
  ConfigRun r;
  r.rt.settings.RefAskId = 0;
  r.rt.settings.GroupId = 3;
  r.rt.settings.SortId = 0;
  r.rt.settings.UseZrvPal = true;
  r.rt.settings.MinPWeigth = 10;
  r.rt.settings.MinSertDays = 20;
  r.rt.settings.CheckPWeigth = true;
  r.rt.settings.CheckReestr = true;
  r.rt.settings.ReestrLog = true;
  TConfigForm form(r.rt);
  form.LoadControls();
  EXPECT_TRUE(form.GroupRadio[3]->isChecked());
  EXPECT_TRUE(form.ColorButton1->isChecked());
  EXPECT_FALSE(form.PalComboBox->isEnabled());
  form.RefersRadio[1]->click();
  form.GroupRadio[1]->click();
  form.SortButton2->click();
  form.ColorButton2->click();
  EXPECT_TRUE(form.PalComboBox->isEnabled());
  ASSERT_EQ(form.PalComboBox->count(), 2);
  form.PalComboBox->setCurrentIndex(1);
  form.PWEdit->setValue(7);
  form.SertMinDaysEdit->setValue(30);
  form.RLogPath->setText("/srv/log/");
  form.TolmarDirectoryEdit->setText("/srv/tolmar/view.exe");
  form.FilenameEdit1->setText("/srv/prot.txt");
  form.findChild<QPushButton*>("OkButton")->click();
  const TSettings& s = r.rt.settings;
  EXPECT_EQ(s.RefAskId, 1);
  EXPECT_EQ(s.GroupId, 1);
  EXPECT_EQ(s.SortId, 1);
  EXPECT_FALSE(s.UseZrvPal);
  EXPECT_EQ(s.PalName, "blue.pal");
  const std::string file = r.File();
  for (const char* line : {"RefAskId=1", "GroupId=1", "SortId=1", "UseZrvPal=NO", "PalName=blue.pal", "MinPWeigth=7",
                           "MinSertDays=30", "ReestrLogPath=/srv/log/", "TolmarPath=/srv/tolmar/view.exe",
                           "ErrFileName=/srv/prot.txt"})
    EXPECT_NE(file.find(line), std::string::npos) << line;

  // Shown again as written; a palette that is gone selects "Стандартная".
  r.rt.settings.PalName = "gone.pal";
  form.LoadControls();
  EXPECT_TRUE(form.RefersRadio[1]->isChecked());
  EXPECT_TRUE(form.GroupRadio[1]->isChecked());
  EXPECT_TRUE(form.SortButton2->isChecked());
  EXPECT_EQ(form.PWEdit->value(), 7);
  EXPECT_EQ(form.PalComboBox->currentText(), QtText("Стандартная"_w));
}

// A folder edit emptied by the user leaves its folder empty (the program's
// own choice at the next start), never the root of the file system.
TEST(ConfigForm, EmptiedFolderEditsStayEmpty) {
  ConfigRun r;
  TConfigForm form(r.rt);
  form.LoadControls();
  form.ZrvDirectoryEdit->setText("");
  form.RefDirectoryEdit->setText("");
  form.findChild<QPushButton*>("OkButton")->click();
  EXPECT_EQ(r.rt.ZrvPath, "");
  EXPECT_EQ(r.rt.HdrDir, "");
  EXPECT_EQ(r.rt.RefDir, "");
  const std::string file = r.File();
  EXPECT_EQ(file.find("ZRVPath=/"), std::string::npos);
  EXPECT_EQ(file.find("RefDir=/"), std::string::npos);
}

TEST(ConfigForm, SettingsTakenAtOnceSurviveCancel) {
  ConfigRun r;
  const std::string before = "[Options]\r\nCheckStruct=YES\r\n";
  r.dir.Write("user/Parvek.ini", before);
  r.rt.settings.RefAskId = 1;
  r.rt.settings.RefAskOnce = false;
  r.rt.settings.UseZrvAsk = false;
  r.rt.settings.ErrFileExtid = 1;
  r.rt.settings.ShwErr = true;
  r.rt.ErrFileName = "/srv/prot.txt";
  TConfigForm form(r.rt);
  form.LoadControls();
  EXPECT_FALSE(form.CheckBox10->isEnabled());
  form.CheckBox4->click();
  EXPECT_TRUE(r.rt.settings.RefAskOnce);
  form.RefersRadio[0]->click();
  EXPECT_FALSE(form.CheckBox4->isEnabled());
  EXPECT_FALSE(form.CheckBox4->isChecked());
  form.CheckBox10->click();
  EXPECT_TRUE(r.rt.settings.UseZrvAsk);
  // The HTML filter turns the name into the same name ending in .htm.
  form.FilenameEdit1AfterDialog(2, "/srv/prot.txt");
  EXPECT_EQ(r.rt.settings.ErrFileExtid, 2);
  EXPECT_EQ(r.rt.ErrFileName, "/srv/prot.htm");
  EXPECT_EQ(form.FilenameEdit1->text(), QString("/srv/prot.htm"));
  form.CheckBox3->click();  // taken only by OK
  form.findChild<QPushButton*>("CancelButton")->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_TRUE(r.rt.settings.RefAskOnce);
  EXPECT_TRUE(r.rt.settings.UseZrvAsk);
  EXPECT_EQ(r.rt.settings.ErrFileExtid, 2);
  EXPECT_EQ(r.rt.ErrFileName, "/srv/prot.htm");
  EXPECT_TRUE(r.rt.settings.ShwErr);
  EXPECT_EQ(r.File(), before);
}

TEST(ConfigForm, ProtocolFileChosenInTheDialogIsTakenOnlyByOk) {
  struct Case {
    const char* button;
    const char* expected;
  };
  for (const Case& c : {Case{"CancelButton", "/srv/prot.htm"}, Case{"OkButton", "/srv/other.htm"}}) {
    SCOPED_TRACE(c.button);
    ConfigRun r;
    r.dir.Write("user/Parvek.ini", "[Options]\r\nCheckStruct=YES\r\n");
    r.rt.settings.ErrFileExtid = 1;
    r.rt.ErrFileName = "/srv/prot.txt";
    TConfigForm form(r.rt);
    form.LoadControls();
    form.FilenameEdit1AfterDialog(2, "/srv/other.txt");
    EXPECT_EQ(form.FilenameEdit1->text(), QString("/srv/other.htm"));
    EXPECT_EQ(r.rt.ErrFileName, "/srv/prot.htm");
    form.findChild<QPushButton*>(c.button)->click();
    EXPECT_EQ(r.rt.settings.ErrFileExtid, 2);
    EXPECT_EQ(r.rt.ErrFileName, c.expected);
  }
}

TEST(ConfigForm, ProtocolFileTakesTheExtensionOfItsFormatWhenShown) {
  ConfigRun r;
  r.rt.settings.ErrFileExtid = 3;
  r.rt.ErrFileName = "/srv/prot.txt";
  TConfigForm form(r.rt);
  form.LoadControls();
  EXPECT_EQ(r.rt.ErrFileName, "/srv/prot.rtf");
  EXPECT_EQ(form.FilenameEdit1->text(), QString("/srv/prot.rtf"));
}

TEST(ConfigForm, ShowsThePageOfItsIndex) {
  struct Case {
    int index;
    const char* page;
  };
  for (const Case c : {Case{0, "ErrorsTabSheet"}, Case{1, "RefTabSheet"}, Case{2, "ConfigTabSheet"},
                       Case{4, "PathTabSheet"}, Case{5, "ViewTabSheet"}, Case{6, "ErrorsTabSheet"}}) {
    ConfigRun r;
    TConfigForm form(r.rt);
    QString shown;
    QTimer::singleShot(0, &form, [&] {
      shown = form.PageControl->currentWidget()->objectName();
      form.findChild<QPushButton*>("CancelButton")->click();
    });
    EXPECT_EQ(form.ShowConfigForm(c.index), 2);
    EXPECT_EQ(shown, QString(c.page)) << c.index;
  }
  ConfigRun r;
  TConfigForm form(r.rt);
  const char* captions[] = {"Ошибки"_w, "Справочники"_w, "Конфигурация"_w, "Документы"_w, "Каталоги"_w, "Вид"_w};
  ASSERT_EQ(form.PageControl->count(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(form.PageControl->tabText(i), QtText(captions[i]));
}

TEST(ConfigForm, CatalogueGridKeys) {
  ConfigRun r;
  r.Catalogue();
  TConfigForm form(r.rt);
  ASSERT_TRUE(ShownAndActive(form));
  QTableView* grid = Grid(form);
  grid->setFocus();
  QTest::keyClicks(grid, "12");
  EXPECT_EQ(form.Rows().RowCount(), 3);  // 12, 120 and the template "Вес 12 кг"
  EXPECT_EQ(grid->model()->rowCount(), 3);
  QTest::keyClick(grid, Qt::Key_Backspace);
  EXPECT_EQ(form.Rows().SearchText(), "1");
  EXPECT_EQ(form.Rows().RowCount(), 5);
  QTest::keyClicks(grid, "20");
  ASSERT_EQ(form.Rows().RowCount(), 1);
  // Enter edits the template of the row; Enter stores it at its catalogue position.
  QTest::keyClick(grid, Qt::Key_Return);
  auto* edit = grid->findChild<QLineEdit*>("TemplateEdit");
  ASSERT_NE(edit, nullptr);
  edit->selectAll();
  QTest::keyClicks(edit, "Currency");
  QTest::keyClick(edit, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(r.rt.ErrorStrings.Templates[r.rt.ErrorStrings.IndexOfCode(120)], "Currency");
  // The level combo over the level column stores item + 1.
  grid->setCurrentIndex(grid->model()->index(0, 3));
  QApplication::processEvents();
  auto* combo = grid->findChild<QComboBox*>("LevelComboBox");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 4);
  combo->setCurrentIndex(2);
  emit combo->activated(2);
  EXPECT_EQ(r.rt.ErrorStrings.Levels[r.rt.ErrorStrings.IndexOfCode(120)], "3");
  // Escape clears the search, a second one closes the window with Cancel.
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_Escape);
  EXPECT_EQ(form.Rows().RowCount(), 5);
  EXPECT_TRUE(form.isVisible());
  QTest::keyClick(grid, Qt::Key_Escape);
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
}

// The enabled cell of the catalogue, clicked as a user clicks it: the
// enabled box shows over the cell with the code's state, each click on it
// switches the code at once, and after OK the codes switched off are those
// of UsrErrInf.Chk.
TEST(ConfigForm, TheCataloguesEnabledCellSwitchesACodeOff) {
  ConfigRun r;
  r.Catalogue();
  TConfigForm form(r.rt);
  ASSERT_TRUE(ShownAndActive(form));
  QTableView* grid = Grid(form);
  QAbstractItemModel* model = grid->model();
  const auto enabled = [&](int code) { return r.rt.ErrorStrings.Enabled[r.rt.ErrorStrings.IndexOfCode(code)]; };
  // Rows 0 and 2 are the codes 1 and 120; the box shows each code's state.
  ASSERT_EQ(model->data(model->index(0, 1)).toString(), "1");
  ASSERT_EQ(model->data(model->index(2, 1)).toString(), "120");
  struct TClick {
    int row, code;
    bool boxShows;      // the box's state when it shows
    const char* after;  // the code's flag after the click on the box
  };
  for (const TClick& c : {TClick{0, 1, true, "0"}, TClick{2, 120, true, "0"}, TClick{2, 120, false, "1"},
                          TClick{2, 120, true, "0"}}) {
    SCOPED_TRACE(c.row);
    // Another cell first, as a user's clicks come one after the other.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(model->index(c.row, 1)).center());
    QApplication::processEvents();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier,
                      grid->visualRect(model->index(c.row, 4)).center());
    QApplication::processEvents();
    auto* box = grid->findChild<QCheckBox*>("EnabledCheckBox");
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(box->isVisible());
    // The box stands where the user clicked: the click on it is the user's
    // second click into the cell.
    const QPoint at = grid->visualRect(model->index(c.row, 4)).center();
    ASSERT_EQ(grid->viewport()->childAt(at), box);
    EXPECT_EQ(box->isChecked(), c.boxShows);
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->mapFrom(grid->viewport(), at));
    QApplication::processEvents();
    EXPECT_EQ(box->isChecked(), !c.boxShows);
    EXPECT_EQ(enabled(c.code), c.after);
  }
  EXPECT_EQ(enabled(12), "1");
  form.findChild<QPushButton*>("OkButton")->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  TIniFile ini(r.rt.UserErrFile);
  EXPECT_EQ(ini.ReadString("UserErrType", "Off", "(none)"), "1,120");
}

TEST(ConfigForm, CriteriaGridKeys) {
  ConfigRun r;
  r.rt.UserErrList.Ensure("GTD") = {{"DBR", "G33", "Код"_w, 0, "", true}};
  TConfigForm form(r.rt);
  int edited = 0;
  form.EditUserError = [&](TRuntime&, const std::string& kind, TUserError& err) {
    ++edited;
    EXPECT_EQ(kind, "DS1");
    err.Message = "Новый"_w;
    return true;
  };
  ASSERT_TRUE(ShownAndActive(form));
  form.ElPageControl2->setCurrentWidget(form.UsrErrTabSheet);
  EXPECT_EQ(form.Rows().RowCount(), 1);
  // F7 on a kind without criteria makes its list.
  form.ErrDocsComboBox2->setCurrentIndex(1);
  EXPECT_EQ(form.Rows().RowCount(), 0);
  QTableView* grid = form.UserErrStringGrid;
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_F7);
  EXPECT_EQ(edited, 1);
  ASSERT_NE(r.rt.UserErrList.Find("DS1"), nullptr);
  EXPECT_EQ(r.rt.UserErrList.Find("DS1")->size(), 1u);
  EXPECT_EQ(form.Rows().RowCount(), 1);
  // F8 asks; the run without a person answers Yes.
  grid->setCurrentIndex(grid->model()->index(0, 0));
  QTest::keyClick(grid, Qt::Key_F8);
  EXPECT_TRUE(r.rt.UserErrList.Find("DS1")->empty());
  const auto& shown = static_cast<const THeadlessMessages&>(*r.rt.messages).Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), "Удалить ошибку \"Новый\"?"_w);
  form.findChild<QPushButton*>("CancelButton")->click();
}

TEST(ConfigForm, ButtonsWithoutTheirWindowsStayDisabled) {
  ConfigRun r;
  TConfigForm form(r.rt);
  form.LoadControls();
  EXPECT_FALSE(form.Button1->isEnabled());
  EXPECT_FALSE(form.SpeedButton11->isEnabled());
  EXPECT_FALSE(form.TBNew->isEnabled());
  form.ShowEdSettings = [](TRuntime&) {};
  form.ShowBoxSelection = [](TRuntime&, const std::string&) {};
  form.LoadControls();
  EXPECT_TRUE(form.Button1->isEnabled());
  EXPECT_TRUE(form.SpeedButton11->isEnabled());
  form.CheckBox7->click();  // linked documents off: the electronic documents too
  EXPECT_FALSE(form.CheckBox9->isEnabled());
  EXPECT_FALSE(form.SpeedButton11->isEnabled());
  // Kind panels follow the chosen kind.
  form.show();
  EXPECT_TRUE(form.ZrvPanel->isVisibleTo(form.DocsTabSheet));
  form.DocumentComboBox->setCurrentIndex(1);
  EXPECT_FALSE(form.ZrvPanel->isVisibleTo(form.DocsTabSheet));
  EXPECT_TRUE(form.DTSPanel->isVisibleTo(form.DocsTabSheet));
  form.findChild<QPushButton*>("CancelButton")->click();
}

TEST(ConfigForm, WarningReferencesAndInformationReferences) {
  ConfigRun r;
  r.rt.ErrorStrings.RefCodes = {"TNVED", "LOST", "VALUTA"};
  r.rt.ErrorStrings.RefMsgFlags = {"1", "1", "0"};
  r.rt.ErrorStrings.SetReferences({"VALUTA.DBF", "TNVED.DBF"}, {"Валюты"_w, "ТН ВЭД"_w});
  r.rt.ErrorStrings.WarningRefs = "OKSM";
  TConfigForm form(r.rt);
  form.LoadControls();
  ASSERT_EQ(form.RefListBox->count(), 2);
  form.RefListBox->item(1)->setCheckState(Qt::Checked);
  EXPECT_EQ(r.rt.ErrorStrings.RefMsgFlags, (std::vector<std::string>{"1", "1", "1"}));
  form.findChild<QPushButton*>("SpeedButton8")->click();
  EXPECT_EQ(r.rt.ErrorStrings.RefMsgFlags, (std::vector<std::string>{"0", "1", "0"}));
  form.AddWarningFiles({"/ref/oksm.dbf", "/ref/Valuta.DBF"});
  EXPECT_EQ(form.FilenameEdit2->text(), QString("OKSM,Valuta"));
  form.findChild<QPushButton*>("OkButton")->click();
  EXPECT_EQ(r.rt.ErrorStrings.WarningRefs, "OKSM,Valuta");
}

TEST(ConfigForm, FolderChecksGiveTheirMessages) {
  ConfigRun r;
  const auto& shown = static_cast<const THeadlessMessages&>(*r.rt.messages).Shown();
  TConfigForm form(r.rt);
  form.LoadControls();
  // A folder without the program.
  form.ZrvDirectoryEdit->setText(QtText(r.dir.File("empty/")));
  ForceDirectories(r.dir.File("empty/"));
  form.ZrvDirectoryEditChange();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown.back(), "Проверьте правильность указания пути к программе Зорвел"_w);
  // The program's folder: a settings file that is not there becomes the folder's Zrv.ini.
  r.dir.Write("other/ZORV.EXE", "");
  form.ZrvDirectoryEdit->setText(QtText(r.dir.File("other/")));
  form.FileZrvIniEdit->setText("/none/Zrv.ini");
  form.ZrvDirectoryEditChange();
  EXPECT_EQ(FromQtText(form.FileZrvIniEdit->text()), r.dir.File("other/Zrv.ini"));
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown.back(), "Проверьте правильность указания пути к файлу настроек"_w);
  EXPECT_FALSE(form.CheckBox8->isChecked());
  EXPECT_FALSE(form.CheckBox8->isEnabled());
  EXPECT_TRUE(form.RefDirectoryEdit->isEnabled());
  // Once it exists the box can be used.
  r.dir.Write("other/Zrv.ini", "[System]\r\nRefersPath=/srv/ref2\r\n");
  form.ZrvDirectoryEditChange();
  EXPECT_TRUE(form.CheckBox8->isEnabled());
  EXPECT_EQ(shown.size(), 2u);
  // A reference folder without the type reference.
  form.RefDirectoryEdit->setText(QtText(r.dir.File("empty/")));
  form.RefDirectoryEditChange();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown.back(), "Проверьте правильность указания каталога справочников"_w);
  r.dir.Write("empty/TYPE.DBF", "");
  form.RefDirectoryEditChange();
  EXPECT_EQ(shown.size(), 3u);
}

// The declaration program's folder set in "Каталоги": its settings file,
// the reference folder and the legal-act viewer still at what their keys
// make of the folder before (the start-up's default, or a relative value) go
// along to the new folder, as the next start takes them; a value the user
// set stays. OK takes what the edits show for the session, and the keys stay
// as they were, also where the folder was emptied after a change.
TEST(ConfigForm, FoldersAtTheStartupsDefaultFollowTheDeclarationProgramsFolder) {
  struct Case {
    const char* name;
    const char* refKey;     // RefDir as Parvek.ini holds it, nullptr for none
    const char* tolmarKey;  // TolmarPath likewise
    const char* refDir;     // the run's values ("$Z" the declaration program's folder)
    const char* tolmar;
    std::vector<const char*> typed;  // the folders set one after another ("$D/" under the test's folder)
    const char* refShown;            // the edits afterwards
    const char* tolmarShown;
    const char* refSaved;  // the keys after OK ("<absent>" for none)
    const char* tolmarSaved;
    // The settings file (ZrvIniPath, no key): the run's, the edit's afterwards, the key after OK.
    const char* zrvIni = "$ZZrv.ini";
    const char* iniShown = "$D/other/Zrv.ini";
    const char* iniSaved = "<absent>";
  };
  const std::vector<Case> cases = {
      {"defaults follow", nullptr, nullptr, "$ZRef/", "$ZTolmar.exe", {"$D/other/"}, "$D/other/Ref/",
       "$D/other/Tolmar.exe", "<absent>", "<absent>"},
      {"relative keys follow", "MyRef\\", "viewer/tolmar", "$ZMyRef/", "$Zviewer/tolmar", {"$D/other/"},
       "$D/other/MyRef/", "$D/other/viewer/tolmar", "MyRef\\", "viewer/tolmar"},
      {"values the user set stay", nullptr, nullptr, "/srv/ref/", "/srv/tolmar/view.exe", {"$D/other/"},
       "/srv/ref/", "/srv/tolmar/view.exe", "/srv/ref/", "/srv/tolmar/view.exe", "$D/mine/Zrv.ini",
       "$D/mine/Zrv.ini", "$D/mine/Zrv.ini"},
      {"absolute keys stay", "/srv/ref/", "/srv/tolmar/view.exe", "/srv/ref/", "/srv/tolmar/view.exe",
       {"$D/other/"}, "/srv/ref/", "/srv/tolmar/view.exe", "/srv/ref/", "/srv/tolmar/view.exe"},
      {"set twice: the last folder's", nullptr, nullptr, "$ZRef/", "$ZTolmar.exe", {"$D/empty/", "$D/other/"},
       "$D/other/Ref/", "$D/other/Tolmar.exe", "<absent>", "<absent>"},
      {"emptied: nothing moves", nullptr, nullptr, "$ZRef/", "$ZTolmar.exe", {""}, "$ZRef/", "$ZTolmar.exe",
       "<absent>", "<absent>", "$ZZrv.ini", "$ZZrv.ini"},
      // Three installations: the last one's settings file, as its folder spells it.
      {"a second change of folder", nullptr, nullptr, "$ZRef/", "$ZTolmar.exe", {"$D/other/", "$D/third/"},
       "$D/third/Ref/", "$D/third/Tolmar.exe", "<absent>", "<absent>", "$ZZrv.ini", "$D/third/zrv.ini"},
      // Emptied after a change: the edits keep the folder before's, and no
      // key is written for them.
      {"changed, then emptied", nullptr, nullptr, "$ZRef/", "$ZTolmar.exe", {"$D/other/", ""}, "$D/other/Ref/",
       "$D/other/Tolmar.exe", "<absent>", "<absent>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigRun r;
    r.dir.Write("other/zorv.exe", "MZ");
    r.dir.Write("other/Zrv.ini", "[System]\r\n");
    r.dir.Write("third/zorv.exe", "MZ");
    r.dir.Write("third/zrv.ini", "[System]\r\n");
    r.dir.Write("mine/Zrv.ini", "[System]\r\n");
    ForceDirectories(r.dir.File("empty/"));
    const std::string zorvel = r.rt.ZrvPath;
    const auto path = [&](const char* text) {
      return StringReplace(StringReplace(text, "$Z", zorvel), "$D/", r.dir.File(""));
    };
    // As the start-up left them.
    r.rt.RefDir = path(c.refDir);
    r.rt.TolmarPath = path(c.tolmar);
    const auto written = [](const char* key) { return key ? std::optional<std::string>(key) : std::nullopt; };
    r.rt.settings.ZrvIniPathKey = {std::nullopt, r.rt.ZrvIniPath};
    r.rt.settings.RefDirKey = {written(c.refKey), RefDirUnder(r.rt, written(c.refKey), zorvel)};
    r.rt.settings.TolmarPathKey = {written(c.tolmarKey), TolmarPathUnder(r.rt, written(c.tolmarKey), zorvel)};
    r.rt.ZrvIniPath = path(c.zrvIni);
    r.rt.settings.RefFromZrvIni = false;
    TConfigForm form(r.rt);
    form.LoadControls();
    for (const char* folder : c.typed) {
      form.ZrvDirectoryEdit->setText(QtText(path(folder)));
      form.ZrvDirectoryEditChange();
    }
    EXPECT_EQ(FromQtText(form.RefDirectoryEdit->text()), path(c.refShown));
    EXPECT_EQ(FromQtText(form.TolmarDirectoryEdit->text()), path(c.tolmarShown));
    EXPECT_EQ(FromQtText(form.FileZrvIniEdit->text()), path(c.iniShown));
    form.findChild<QPushButton*>("OkButton")->click();
    EXPECT_EQ(r.rt.RefDir, path(c.refShown));
    EXPECT_EQ(r.rt.TolmarPath, path(c.tolmarShown));
    EXPECT_EQ(r.rt.ZrvIniPath, path(c.iniShown));
    const TIniFile saved(r.rt.SettingsFile);
    std::string_view value;
    EXPECT_EQ(saved.FindValue("Directory", "RefDir", value) ? std::string(value) : "<absent>", c.refSaved);
    EXPECT_EQ(saved.FindValue("Directory", "TolmarPath", value) ? std::string(value) : "<absent>", c.tolmarSaved);
    EXPECT_EQ(saved.FindValue("Directory", "ZrvIniPath", value) ? std::string(value) : "<absent>",
              path(c.iniSaved));
  }
}

TEST(ConfigForm, CriterionCellsSwitchAndDrawDisabledRowsInSilver) {
  ConfigRun r;
  r.rt.UserErrList.Ensure("GTD") = {{"DBR", "G33", "Код товара"_w, 0, "", true},
                                    {"DBR", "G34", "Страна"_w, 4, "", false}};
  TConfigForm form(r.rt);
  ASSERT_TRUE(ShownAndActive(form));
  form.ElPageControl2->setCurrentWidget(form.UsrErrTabSheet);
  QTableView* grid = form.UserErrStringGrid;
  QAbstractItemModel* model = grid->model();
  EXPECT_EQ(model->data(model->index(1, 1)).toString(), QtText("Критическая Ошибка"_w));
  EXPECT_EQ(model->data(model->index(1, 0), Qt::ForegroundRole).value<QColor>(), QColor(192, 192, 192));
  EXPECT_FALSE(model->data(model->index(0, 0), Qt::ForegroundRole).isValid());
  // One selection of the enabled cell switches the criterion.
  grid->setCurrentIndex(model->index(0, 2));
  QApplication::processEvents();
  ASSERT_NE(grid->findChild<QCheckBox*>("EnabledCheckBox"), nullptr);
  grid->setCurrentIndex(model->index(0, 0));
  QApplication::processEvents();
  EXPECT_FALSE((*r.rt.UserErrList.Find("GTD"))[0].Enabled);
  // The level combo offers the fifth level here.
  grid->setCurrentIndex(model->index(0, 1));
  QApplication::processEvents();
  auto* combo = grid->findChild<QComboBox*>("LevelComboBox");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->count(), 5);
  combo->setCurrentIndex(4);
  emit combo->activated(4);
  EXPECT_EQ((*r.rt.UserErrList.Find("GTD"))[0].Level, 4);
  // Typed Cyrillic narrows by the message.
  grid->setFocus();
  for (const QChar ch : QtText("стр"_w)) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(grid, &press);
  }
  EXPECT_EQ(form.Rows().RowCount(), 1);
  EXPECT_EQ(model->data(model->index(0, 0)).toString(), QtText("Страна"_w));
  form.findChild<QPushButton*>("CancelButton")->click();
}

// ---- through the program's own start ---------------------------------------------

TEST(ConfigFormRun, SettingsOnlyRunEndsWithEscapeTwiceWritingNothing) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO"});
  const std::string settings = run.userDir + "Parvek.ini";
  const std::string criteria = run.dir.Write("data/Vorn/Zrv/Parvek/UsrErrInf.Chk", "[UserErr.GTD]\r\n");
  std::string settingsBefore, criteriaBefore;
  int allRows = -1, narrowed = -1;
  run.Screenshot("ConfigForm", "settings only")
      .When("ConfigForm",
            [&](QWidget* window) {
              auto* form = static_cast<TConfigForm*>(window);
              // As the start-up left them (it notes the version that ran).
              settingsBefore = run.Read(settings);
              criteriaBefore = run.Read(criteria);
              EXPECT_EQ(form->windowTitle(), QtText("Настройка проверки"_w));
              EXPECT_FALSE(form->PageControl->isTabVisible(form->PageControl->indexOf(form->PathTabSheet)));
              EXPECT_EQ(form->PageControl->currentWidget(), form->ErrorsTabSheet);
              allRows = form->Rows().RowCount();
              form->ErrStringGrid->setFocus();
              SendKey(form->ErrStringGrid, Qt::Key_1);
              SendKey(form->ErrStringGrid, Qt::Key_0);
              narrowed = form->Rows().RowCount();
            })
      .Screenshot("ConfigForm", "narrowed")
      .When("ErrStringGrid", [](QWidget* grid) { SendKey(grid, Qt::Key_Escape); })
      .When("ErrStringGrid", [](QWidget* grid) { SendKey(grid, Qt::Key_Escape); });
  run.Run({"/S"});
  EXPECT_GT(allRows, 0);
  EXPECT_GT(narrowed, 0);
  EXPECT_LT(narrowed, allRows);
  EXPECT_FALSE(settingsBefore.empty());
  EXPECT_EQ(run.Read(settings), settingsBefore);
  EXPECT_EQ(run.Read(criteria), criteriaBefore);
  EXPECT_EQ(run.Runtime().UserErrFile, criteria);
}

TEST(ConfigFormRun, SettingsOnlyRunWritesAConfirmedOption) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO", "ShwErr=YES"});
  run.When("ConfigForm", [](QWidget* window) {
    auto* form = static_cast<TConfigForm*>(window);
    form->PageControl->setCurrentWidget(form->ConfigTabSheet);
    form->CheckBox3->click();
    form->findChild<QPushButton*>("OkButton")->click();
  });
  run.Run({"/S"});
  EXPECT_NE(run.Read(run.userDir + "Parvek.ini").find("ShwErr=NO"), std::string::npos);
  EXPECT_FALSE(run.Runtime().settings.ShwErr);
}

// The declaration program opens our settings by starting the program with
// "/S" from its own folder. The run checks nothing: it finds that folder as a
// check started from there does (the settings name none, the program's own
// folder holds no zorv.exe: the current folder serves), and opens its window
// where none is known as well (after the box that says the reference folder
// is wrong): "Настройка проверки", without its folders page, ended with exit
// code 0 by Cancel or OK.
TEST(ConfigFormRun, SettingsOnlyRunFromTheDeclarationProgramsFolderOpens) {
  struct Case {
    const char* name;
    bool fromKit;  // started in the kit's declaration-program folder
    bool ok;       // closed with OK, else with Cancel
  };
  for (const Case c : {Case{"from the kit's folder", true, false}, Case{"from the kit's folder, OK", true, true},
                       Case{"from another folder", false, false}}) {
    SCOPED_TRACE(c.name);
    TWindowRun run;
    // No folder of the declaration program in the settings.
    run.dir.Write("data/Vorn/Zrv/Parvek.ini", "[Options]\r\nShowAbout=NO\r\nLog=YES\r\n");
    const std::string start = c.fromKit ? run.zorvel : run.dir.File("elsewhere/");
    ForceDirectories(start);
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(start);
    // A box before the window opens is answered as a person would.
    TBoxesAnswered answer;
    const std::vector<std::string>& boxes = answer.Texts();
    QString title;
    bool pathsHidden = false;
    std::string shownZrvPath;
    run.Screenshot("ConfigForm", c.fromKit ? "from the kit" : "from elsewhere")
        .When("ConfigForm", [&](QWidget* window) {
          auto* form = static_cast<TConfigForm*>(window);
          title = form->windowTitle();
          pathsHidden = !form->PageControl->isTabVisible(form->PageControl->indexOf(form->PathTabSheet));
          shownZrvPath = FromQtText(form->ZrvDirectoryEdit->text());
          form->findChild<QPushButton*>(c.ok ? "OkButton" : "CancelButton")->click();
        });
    run.Run({"/S"});
    answer.Stop();
    std::filesystem::current_path(before);
    // The folder as the run finds it: its real path.
    const std::string kit = std::filesystem::canonical(run.zorvel).string() + "/";
    EXPECT_EQ(title, QtText("Настройка проверки"_w));
    EXPECT_TRUE(pathsHidden);
    const TRuntime& rt = run.Runtime();
    EXPECT_EQ(rt.ExitCode, 0);
    EXPECT_EQ(rt.ZrvPath, c.fromKit ? kit : run.prog);
    EXPECT_EQ(shownZrvPath, rt.ZrvPath);
    if (c.fromKit) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_NE(run.Log().find("Путь к программе \"Зорвел\" (текущий каталог): "_w + kit + "\r\n"),
                std::string::npos);
    } else {
      EXPECT_EQ(boxes, std::vector<std::string>{"Проверьте правильность указания каталога справочников"_w});
    }
    // OK saves the folder found; Cancel writes nothing.
    const std::string settings = run.Read(run.userDir + "Parvek.ini");
    EXPECT_EQ(settings.find("ZRVPath=" + kit) != std::string::npos, c.ok);
    EXPECT_EQ(run.Log().find("Проверка не выполнена"_w), std::string::npos);
  }
}

TEST(ConfigFormRun, ConfigurationItemOpensItsPageAndCancelDropsTheEdits) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO", "NoProtocolShow=YES"});
  QString page;
  std::string firstTemplate, firstEnabled;
  run.When("CheckMainForm",
           [](QWidget* main) {
             QTimer::singleShot(0, main, [main] { main->findChild<QAction*>("ConfigItem")->trigger(); });
           })
      .Screenshot("ConfigForm", "configuration")
      .When("ConfigForm",
            [&](QWidget* window) {
              auto* form = static_cast<TConfigForm*>(window);
              page = form->PageControl->currentWidget()->objectName();
              TRuntime& rt = run.Runtime();
              ASSERT_FALSE(rt.ErrorStrings.Templates.empty());
              firstTemplate = rt.ErrorStrings.Templates[0];
              firstEnabled = rt.ErrorStrings.Enabled[0];
              rt.ErrorStrings.Templates[0] = "changed in the window";
              rt.ErrorStrings.Enabled[0] = firstEnabled == "1" ? "0" : "1";
              form->findChild<QPushButton*>("CancelButton")->click();
            })
      .WhenIdle([](QWidget*) {})
      .Key("CheckMainForm", Qt::Key_Escape);
  run.Run({});
  EXPECT_EQ(page, QString("ConfigTabSheet"));
  ASSERT_FALSE(run.Runtime().ErrorStrings.Templates.empty());
  EXPECT_EQ(run.Runtime().ErrorStrings.Templates[0], firstTemplate);
  EXPECT_EQ(run.Runtime().ErrorStrings.Enabled[0], firstEnabled);
}

// OK in the configuration window reads the declaration program's settings
// again: a check after it, nothing changed, finds what the check before it
// found (the format version "AUTO" of the kit's settings is again the newest
// version in force, not the oldest reading), protocol for protocol.
TEST(ConfigFormRun, OkLeavesTheChecksAsBefore) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO", "NoProtocolShow=YES"});
  std::string before, after;
  int findingsBefore = -1, findingsAfter = -1;
  std::string versionBefore, versionAfter;
  run.Key("CheckMainForm", Qt::Key_F5)
      .WhenIdle([&](QWidget* main) {
        before = run.Read(run.protocol);
        if (run.Runtime().LastCheckDoc) findingsBefore = CountDocErrors(*run.Runtime().LastCheckDoc);
        versionBefore = run.Runtime().EdVersion;
        ASSERT_TRUE(std::filesystem::remove(run.protocol));
        QTimer::singleShot(0, main, [main] { main->findChild<QAction*>("ConfigItem")->trigger(); });
      })
      .When("ConfigForm", [](QWidget* form) { form->findChild<QPushButton*>("OkButton")->click(); })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_F5); })
      .WhenIdle([&](QWidget* main) {
        after = run.Read(run.protocol);
        if (run.Runtime().LastCheckDoc) findingsAfter = CountDocErrors(*run.Runtime().LastCheckDoc);
        versionAfter = run.Runtime().EdVersion;
        SendKey(main, Qt::Key_Escape);
      });
  run.Run({});
  EXPECT_EQ(versionBefore, "5_22_0");
  EXPECT_EQ(versionAfter, versionBefore);
  EXPECT_GT(findingsBefore, 0);
  EXPECT_EQ(findingsAfter, findingsBefore);
  EXPECT_FALSE(before.empty());
  // The first line that differs, where one does.
  std::size_t at = 0;
  while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
  const std::size_t line = before.rfind('\n', at) == std::string::npos ? 0 : before.rfind('\n', at) + 1;
  EXPECT_TRUE(after == before) << "before OK: " << Win1251ToUtf8(before.substr(line, 200))
                               << "\nafter OK: " << Win1251ToUtf8(after.substr(line, 200));
}

// A new user: no folder of the declaration program is known yet, so the
// start-up says the format description is missing and the structure check
// is greyed. The user sets the declaration program's and the references'
// folders in "Каталоги..." and presses OK: the formats of that folder are
// read as a fresh start would read them, "Проверять структуру базы" can be
// used, and a header table whose G05 is text gets its structure error shown
// in the protocol window.
TEST(ConfigFormRun, OkWithTheFoldersOfANewUserSwitchesTheStructureCheckOn) {
  TWindowRun run;
  run.dir.Write("data/Vorn/Zrv/Parvek.ini", "[Options]\r\nShowAbout=NO\r\nLog=YES\r\n");
  TKitTable header = TKitTable::FromFile(std::string(FERIAN_SOURCE_DIR) + "/samples/docs/gtd1/DBR.DBF.txt");
  header.SetField("G05", "C 3");
  ASSERT_TRUE(header.WriteDbf(run.docs + "DBR.DBF"));
  // The boxes of the start-up are answered as a person would.
  TBoxesAnswered answer;
  const std::vector<std::string>& boxes = answer.Texts();
  bool greyedAtStart = false, usableAfterOk = false;
  std::size_t startBoxes = 0;
  std::vector<std::string> structErrors;
  QString structCaption;
  bool structShown = false;
  run.When("CheckMainForm",
           [&](QWidget* window) {
             auto* main = static_cast<TCheckMainForm*>(window);
             greyedAtStart = !main->StructCheckBox->isEnabled() && !main->ErrStructCheckBox->isEnabled();
             startBoxes = boxes.size();
             QTimer::singleShot(0, main, [main] { main->findChild<QAction*>("PathItem")->trigger(); });
           })
      .When("ConfigForm",
            [&](QWidget* window) {
              auto* form = static_cast<TConfigForm*>(window);
              TypeFolder(form->ZrvDirectoryEdit, run.zorvel);
              if (form->CheckBox8->isChecked()) form->CheckBox8->click();
              TypeFolder(form->RefDirectoryEdit, run.zorvel + "Ref/");
              form->findChild<QPushButton*>("OkButton")->click();
            })
      .WhenIdle([&](QWidget* window) {
        auto* main = static_cast<TCheckMainForm*>(window);
        usableAfterOk = main->StructCheckBox->isEnabled() && main->StructCheckBox->isChecked() &&
                        main->ErrStructCheckBox->isEnabled();
        TypeFolder(main->BaseDirectoryEdit, run.docs);
        SendKey(main, Qt::Key_F5);
      })
      .When("ProtocolForm",
            [&](QWidget* window) {
              auto* form = static_cast<TProtocolForm*>(window);
              structShown = form->StructErrorPanel->isVisible();
              if (auto* label = form->StructErrorPanel->findChild<QLabel*>()) structCaption = label->text();
              if (const TCheckDoc* doc = run.Runtime().LastCheckDoc.get())
                for (const THdrError& e : doc->Errors.HdrErrors) structErrors.push_back(e.FieldName + ": " + e.Message);
              for (QPushButton* button : form->findChildren<QPushButton*>())
                if (button->text() == QtText("Закрыть"_w)) button->click();
            })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  answer.Stop();
  ASSERT_GE(startBoxes, 1u);
  EXPECT_NE(std::find(boxes.begin(), boxes.begin() + static_cast<std::ptrdiff_t>(startBoxes),
                      "Ошибка! Файл описания форматов "_w + run.prog +
                          "Formats.exp не найден.\n\rСтруктуры документов проверяться не будут."_w),
            boxes.begin() + static_cast<std::ptrdiff_t>(startBoxes))
      << ::testing::PrintToString(boxes);
  // After OK nothing more is said of the formats.
  for (std::size_t i = startBoxes; i < boxes.size(); ++i)
    EXPECT_EQ(boxes[i].find("Formats.exp"), std::string::npos) << Win1251ToUtf8(boxes[i]);
  EXPECT_TRUE(greyedAtStart);
  EXPECT_TRUE(usableAfterOk);
  EXPECT_EQ(run.Runtime().ZrvPath, run.zorvel);
  EXPECT_TRUE(structShown);
  EXPECT_EQ(structCaption, QtText("Ошибки в структуре данных"_w));
  EXPECT_EQ(structErrors, std::vector<std::string>{std::string("G05: ") + "Неверный тип поля (необходимо \"N\")"_w});
}

// A new user sets the folders in "Каталоги..." and presses OK: the page
// "Справочники", empty before, lists the information references of the
// reference list of the folder set, as a fresh start with these settings
// lists them, and the findings and questions that name a reference take its
// title from that list.
TEST(ConfigFormRun, OkWithTheFoldersOfANewUserListsTheReferences) {
  TWindowRun run;
  run.dir.Write("data/Vorn/Zrv/Parvek.ini", "[Options]\r\nShowAbout=NO\r\nLog=YES\r\n");
  // The boxes of the start-up and of the folders typed are answered as a person would.
  TBoxesAnswered answer;
  const auto refRows = [](TConfigForm* form) {
    form->PageControl->setCurrentWidget(form->RefTabSheet);
    std::vector<std::string> rows;
    for (int i = 0; i < form->RefListBox->count(); ++i) rows.push_back(FromQtText(form->RefListBox->item(i)->text()));
    return rows;
  };
  std::vector<std::string> before, after;
  std::string titleBefore, titleAfter;
  run.When("CheckMainForm",
           [&](QWidget* main) {
             titleBefore = GetReferenceTitle(run.Runtime(), "PREFER.DBF");
             QTimer::singleShot(0, main, [main] { main->findChild<QAction*>("PathItem")->trigger(); });
           })
      .When("ConfigForm",
            [&](QWidget* window) {
              auto* form = static_cast<TConfigForm*>(window);
              before = refRows(form);
              form->PageControl->setCurrentWidget(form->PathTabSheet);
              TypeFolder(form->ZrvDirectoryEdit, run.zorvel);
              if (form->CheckBox8->isChecked()) form->CheckBox8->click();
              TypeFolder(form->RefDirectoryEdit, run.zorvel + "Ref/");
              form->findChild<QPushButton*>("OkButton")->click();
            })
      .WhenIdle([&](QWidget* main) {
        titleAfter = GetReferenceTitle(run.Runtime(), "PREFER.DBF");
        QTimer::singleShot(0, main, [main] { main->findChild<QAction*>("ConfigItem")->trigger(); });
      })
      .When("ConfigForm",
            [&](QWidget* window) {
              auto* form = static_cast<TConfigForm*>(window);
              after = refRows(form);
              form->findChild<QPushButton*>("CancelButton")->click();
            })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  answer.Stop();
  EXPECT_EQ(before, std::vector<std::string>{});
  EXPECT_EQ(titleBefore, "");
  EXPECT_EQ(after, (std::vector<std::string>{"Классификатор стран мира (COUNTRS.dbf)"_w, "Курсы валют (VALUTA.dbf)"_w,
                                             "Товары без тарифных преференций (PREFER.dbf)"_w}));
  EXPECT_EQ(titleAfter, "Товары без тарифных преференций"_w);
}

// A first start, where the program's folder is no declaration program's:
// the user sets only "Путь к программе "Зорвел"" in "Каталоги..." and
// presses OK. The reference folder and the legal-act viewer, still the
// start-up's defaults, go along with Zrv.ini: the window shows them, the
// check that follows uses that folder's references, and the next start with
// the settings saved checks alike.
TEST(ConfigFormRun, OkWithOnlyTheDeclarationProgramsFolderTakesItsReferences) {
  TWindowRun run;
  run.dir.Write("data/Vorn/Zrv/Parvek.ini", "[Options]\r\nShowAbout=NO\r\nNoProtocolShow=YES\r\nLog=YES\r\n");
  TBoxesAnswered answer;
  struct TSeen {
    std::string refDir, tolmar;
    int findings = -1;
    std::vector<std::string> missingRefs;
  };
  const auto look = [&run](TSeen& seen) {
    seen.refDir = run.Runtime().RefDir;
    seen.tolmar = run.Runtime().TolmarPath;
    if (const TCheckDoc* doc = run.Runtime().LastCheckDoc.get()) {
      seen.findings = CountDocErrors(*doc);
      for (const auto& e : doc->Errors.DocErrors())
        if (e->Message.find("Не найден справочник"_w) != std::string::npos) seen.missingRefs.push_back(e->Message);
    }
  };
  std::string refShown, tolmarShown;
  TSeen first, next;
  run.When("CheckMainForm",
           [&](QWidget* main) {
             QTimer::singleShot(0, main, [main] { main->findChild<QAction*>("PathItem")->trigger(); });
           })
      .When("ConfigForm",
            [&](QWidget* window) {
              auto* form = static_cast<TConfigForm*>(window);
              TypeFolder(form->ZrvDirectoryEdit, run.zorvel);
              refShown = FromQtText(form->RefDirectoryEdit->text());
              tolmarShown = FromQtText(form->TolmarDirectoryEdit->text());
              form->findChild<QPushButton*>("OkButton")->click();
            })
      .WhenIdle([&](QWidget* main) {
        TypeFolder(static_cast<TCheckMainForm*>(main)->BaseDirectoryEdit, run.docs);
        SendKey(main, Qt::Key_F5);
      })
      .WhenIdle([&](QWidget* main) {
        look(first);
        SendKey(main, Qt::Key_Escape);
      });
  run.Run({});
  // The next start with the settings the first one saved.
  run.WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_F5); }).WhenIdle([&](QWidget* main) {
    look(next);
    SendKey(main, Qt::Key_Escape);
  });
  run.Run({});
  answer.Stop();
  EXPECT_EQ(refShown, run.zorvel + "Ref/");
  EXPECT_EQ(tolmarShown, run.zorvel + "Tolmar.exe");
  EXPECT_EQ(first.refDir, run.zorvel + "Ref/");
  EXPECT_EQ(first.tolmar, run.zorvel + "Tolmar.exe");
  EXPECT_TRUE(first.missingRefs.empty()) << first.missingRefs.size() << " references missing, the first: "
                                         << Win1251ToUtf8(first.missingRefs.front());
  EXPECT_GT(first.findings, 0);
  EXPECT_EQ(next.refDir, first.refDir);
  EXPECT_EQ(next.tolmar, first.tolmar);
  EXPECT_EQ(next.findings, first.findings);
}

// Information messages of a reference switched off on the page "Справочники"
// and the window cancelled: the reference's messages are on again, as the
// saved settings have them; the page shows it ticked, a check reports from
// it, and the next OK saves no switch-off.
TEST(ConfigFormRun, CancelBringsBackAReferenceSwitchedOff) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO", "NoProtocolShow=YES", "ShwErr=YES", "ShwWarn=YES", "ShwNote=YES"});
  // The maker's switches name the reference of the information on box 31.
  std::string refChk = run.Read(run.prog + "Parvek/Ref.Chk");
  const std::size_t list = refChk.find("[MsgRefList]\r\n");
  ASSERT_NE(list, std::string::npos);
  refChk.insert(list + 14, "GR31_FTS=1\r\n");
  run.dir.Write("prog/Parvek/Ref.Chk", refChk);
  const std::string row = "Сведения для графы 31 (GR31_FTS.dbf)"_w;
  const auto refItem = [&row](TConfigForm* form) -> QListWidgetItem* {
    form->PageControl->setCurrentWidget(form->RefTabSheet);
    const QList<QListWidgetItem*> items = form->RefListBox->findItems(QtText(row), Qt::MatchExactly);
    return items.size() == 1 ? items.front() : nullptr;
  };
  bool untickedLive = false, onAfterCancel = false;
  Qt::CheckState shownAgain = Qt::Unchecked;
  std::string protocol;
  run.When("CheckMainForm",
           [](QWidget* main) {
             QTimer::singleShot(0, main, [main] { main->findChild<QAction*>("ConfigItem")->trigger(); });
           })
      .When("ConfigForm",
            [&](QWidget* window) {
              auto* form = static_cast<TConfigForm*>(window);
              QListWidgetItem* item = refItem(form);
              ASSERT_NE(item, nullptr);
              ASSERT_EQ(item->checkState(), Qt::Checked);
              // Unticked as a user unticks it: the row chosen, Space.
              form->RefListBox->setCurrentItem(item);
              SendKey(form->RefListBox, Qt::Key_Space);
              untickedLive = item->checkState() == Qt::Unchecked && !IsRefMessageEnabled(run.Runtime(), "GR31_fts.dbf");
              form->findChild<QPushButton*>("CancelButton")->click();
            })
      .WhenIdle([&](QWidget* main) {
        onAfterCancel = IsRefMessageEnabled(run.Runtime(), "GR31_fts.dbf");
        SendKey(main, Qt::Key_F5);
      })
      .WhenIdle([&](QWidget* main) {
        protocol = run.Read(run.protocol);
        QTimer::singleShot(0, main, [main] { main->findChild<QAction*>("ConfigItem")->trigger(); });
      })
      .When("ConfigForm",
            [&](QWidget* window) {
              auto* form = static_cast<TConfigForm*>(window);
              QListWidgetItem* item = refItem(form);
              ASSERT_NE(item, nullptr);
              shownAgain = item->checkState();
              form->findChild<QPushButton*>("OkButton")->click();
            })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  EXPECT_TRUE(untickedLive);
  EXPECT_TRUE(onAfterCancel);
  // The information on box 31 of that reference for the smartphones.
  const std::string information = std::string("Код ошибки: 744\r\nПриказ:\r\n"_w) +
                                  "Значение поля: ТЕЛЕФОНЫ ДЛЯ СОТОВЫХ СЕТЕЙ СВЯЗИ (СМАРТФОНЫ) ПРОЧИЕ\r\n"_w +
                                  "Необходимое значение: Укажите IMEI"_w;
  EXPECT_NE(protocol.find(information), std::string::npos)
      << Win1251ToUtf8(protocol);
  EXPECT_EQ(shownAgain, Qt::Checked);
  EXPECT_TRUE(IsRefMessageEnabled(run.Runtime(), "GR31_fts.dbf"));
  const TIniFile saved(run.userDir + "Parvek/UsrErrInf.Chk");
  EXPECT_EQ(saved.ReadString("UserErrType", "RefNoMsg", "(none)"), "");
}

// A user without a user folder has the settings beside the program until
// OK in the configuration window makes the folder: that OK's settings go
// into it (the copy beside the program moved there), in the settings-only
// run as from the main window.
TEST(ConfigFormRun, OkOfAUserWithoutAUserFolderSavesIntoTheFolderItMakes) {
  for (const bool settingsOnly : {true, false}) {
    SCOPED_TRACE(settingsOnly ? "/S" : "the configuration item of the main window");
    TWindowRun run;
    std::filesystem::remove_all(run.dir.File("data"));
    const std::string besideTheProgram = run.prog + "Parvek.ini";
    run.dir.Write("prog/Parvek.ini", "[Directory]\r\nZRVPath=" + run.zorvel +
                                         "\r\n[Options]\r\nShowAbout=NO\r\nShwErr=YES\r\nDriveMap=C=/srv\r\n");
    // A box of the start-up, should one come, is answered.
    TBoxesAnswered answer;
    bool hadNoFolder = false;
    if (!settingsOnly)
      run.When("CheckMainForm", [](QWidget* main) {
        QTimer::singleShot(0, main, [main] { main->findChild<QAction*>("ConfigItem")->trigger(); });
      });
    run.When("ConfigForm", [&](QWidget* window) {
      auto* form = static_cast<TConfigForm*>(window);
      hadNoFolder = !DirectoryExists(run.userDir);
      form->PageControl->setCurrentWidget(form->ConfigTabSheet);
      form->CheckBox3->click();
      form->findChild<QPushButton*>("OkButton")->click();
    });
    if (!settingsOnly) run.WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
    run.Run(settingsOnly ? std::vector<std::string>{"/S"} : std::vector<std::string>{});
    EXPECT_TRUE(hadNoFolder);
    const std::string saved = run.Read(run.userDir + "Parvek.ini");
    EXPECT_NE(saved.find("ShwErr=NO"), std::string::npos) << saved;
    // What the user set by hand came along.
    EXPECT_NE(saved.find("DriveMap=C=/srv"), std::string::npos) << saved;
    EXPECT_FALSE(FileExists(besideTheProgram));
    EXPECT_EQ(run.Runtime().SettingsFile, run.userDir + "Parvek.ini");
    EXPECT_EQ(run.Runtime().UserErrFile, run.userDir + "Parvek/UsrErrInf.Chk");
    EXPECT_TRUE(FileExists(run.Runtime().UserErrFile));
  }
}

namespace {

// The captions of a page that do not fit their control at the window's size.
std::vector<std::string> CutCaptions(QWidget* page) {
  std::vector<std::string> cut;
  for (QWidget* w : page->findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    QString caption;
    if (auto* b = qobject_cast<QAbstractButton*>(w)) caption = b->text();
    else if (auto* l = qobject_cast<QLabel*>(w)) caption = l->text();
    else if (auto* c = qobject_cast<QComboBox*>(w)) caption = c->currentText();
    if (caption.isEmpty()) continue;
    const int needed = qobject_cast<QComboBox*>(w)
                           ? w->fontMetrics().horizontalAdvance(caption) + 20
                           : w->sizeHint().width();
    if (w->width() < needed) cut.push_back(caption.toStdString() + " (" + std::to_string(w->width()) + " < " +
                                           std::to_string(needed) + ")");
  }
  return cut;
}

}  // namespace

// At the window's own size every caption of the criteria page and of the
// page of document kinds fits: the criteria's tool buttons show icons with
// their hints as tooltips, the kind's combo shows its kind whole.
TEST(ConfigFormRun, CaptionsFitAtTheDefaultSize) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO", "NoProtocolShow=YES"});
  std::vector<std::string> criteriaCut, docsCut;
  QString editHint, editText;
  run.When("CheckMainForm",
           [](QWidget* main) {
             QTimer::singleShot(0, main, [main] { main->findChild<QAction*>("ErrSetupitem")->trigger(); });
           })
      .When("ConfigForm",
            [&](QWidget* window) {
              auto* form = static_cast<TConfigForm*>(window);
              form->ElPageControl2->setCurrentWidget(form->UsrErrTabSheet);
            })
      .Screenshot("ConfigForm", "criteria")
      .When("ConfigForm",
            [&](QWidget* window) {
              auto* form = static_cast<TConfigForm*>(window);
              criteriaCut = CutCaptions(form->UsrErrTabSheet);
              editHint = form->TBEdit->toolTip();
              editText = form->TBEdit->toolButtonStyle() == Qt::ToolButtonIconOnly ? QString() : form->TBEdit->text();
              form->PageControl->setCurrentWidget(form->DocsTabSheet);
            })
      .Screenshot("ConfigForm", "documents")
      .When("ConfigForm",
            [&](QWidget* window) {
              auto* form = static_cast<TConfigForm*>(window);
              docsCut = CutCaptions(form->DocsTabSheet);
              form->findChild<QPushButton*>("CancelButton")->click();
            })
      .WhenIdle([](QWidget*) {})
      .Key("CheckMainForm", Qt::Key_Escape);
  run.Run({});
  EXPECT_TRUE(criteriaCut.empty()) << criteriaCut.front();
  EXPECT_TRUE(docsCut.empty()) << docsCut.front();
  EXPECT_EQ(editHint, QtText("Редактировать ошибку"_w));
  EXPECT_TRUE(editText.isEmpty());
}

namespace {

// Clicks the button as a person would; true when a dialog opened (it is
// cancelled at once, or, for the protocol file, a file is chosen in its
// second format, as a person who went on would).
bool ClickOpensADialog(QPushButton* button, const std::string& chosenFile) {
  bool opened = false;
  QTimer::singleShot(0, button, [&opened, chosenFile] {
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    opened = true;
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog && dialog->acceptMode() == QFileDialog::AcceptSave && dialog->nameFilters().size() > 1) {
      dialog->selectNameFilter(dialog->nameFilters()[1]);
      dialog->selectFile(QtText(chosenFile));
      static_cast<QDialog*>(dialog)->accept();
    } else {
      modal->close();
    }
  });
  QTest::mouseClick(button, Qt::LeftButton);
  // The look above comes here when no dialog took the events.
  QApplication::processEvents();
  return opened;
}

}  // namespace

// A file or folder edit is the edit with its "..." button: the protocol file
// is enabled only while its box is checked, the reference folder only while
// the box of the declaration program's folder is unchecked, the registries'
// log folder only while both of its boxes are checked; each button greys with
// its edit, and a greyed one opens nothing and takes no format.
TEST(ConfigForm, BrowseButtonsGreyWithTheirPathEdits) {
  ConfigRun r;
  r.rt.settings.NoProtocolShow = false;
  r.rt.settings.CheckReestr = false;
  r.rt.settings.ReestrLog = false;
  r.rt.settings.RefFromZrvIni = false;
  r.rt.settings.ErrFileExtid = 1;
  r.rt.ErrFileName = r.dir.File("prot.txt");
  r.rt.RefDir = r.dir.File("refs/");
  TConfigForm form(r.rt);
  form.LoadControls();
  ASSERT_TRUE(ShownAndActive(form));
  const char* const edits[] = {"FilenameEdit1", "RLogPath", "RefDirectoryEdit"};
  struct Step {
    QCheckBox* TConfigForm::*box;  // clicked; none: the state as loaded
    bool filename, rlog, refdir;   // the edits enabled afterwards
  };
  const Step steps[] = {
      {nullptr, false, false, true},
      {&TConfigForm::CheckBox5, true, false, true},
      {&TConfigForm::ChkSertCheckBox, true, false, true},  // the log's own box still unchecked
      {&TConfigForm::RLogChkBox, true, true, true},
      {&TConfigForm::ChkSertCheckBox, true, false, true},
      {&TConfigForm::CheckBox8, true, false, false},
      {&TConfigForm::CheckBox5, false, false, false},
      {&TConfigForm::CheckBox8, false, false, true},
  };
  int n = 0;
  for (const Step& step : steps) {
    if (step.box) {
      QCheckBox* box = form.*step.box;
      ASSERT_TRUE(box->isEnabled()) << "step " << n;
      box->click();
    }
    const bool expected[] = {step.filename, step.rlog, step.refdir};
    for (int i = 0; i < 3; ++i) {
      auto* edit = form.findChild<QLineEdit*>(edits[i]);
      auto* button = form.findChild<QPushButton*>(QString(edits[i]) + "Button");
      ASSERT_NE(edit, nullptr);
      ASSERT_NE(button, nullptr) << edits[i];
      EXPECT_EQ(edit->isEnabled(), expected[i]) << edits[i] << " step " << n;
      EXPECT_EQ(button->isEnabled(), expected[i]) << edits[i] << "Button step " << n;
    }
    ++n;
  }

  // Now all three are greyed but the reference folder; grey that one too.
  form.CheckBox8->click();
  for (const char* name : edits) {
    auto* edit = form.findChild<QLineEdit*>(name);
    ASSERT_FALSE(edit->isEnabled()) << name;
    const QString before = edit->text();
    form.PageControl->setCurrentIndex(form.PageControl->indexOf(
        name == std::string("FilenameEdit1") ? form.ConfigTabSheet
        : name == std::string("RLogPath")    ? form.DocsTabSheet
                                             : form.PathTabSheet));
    EXPECT_FALSE(ClickOpensADialog(form.findChild<QPushButton*>(QString(name) + "Button"), r.dir.File("chosen.htm")))
        << name;
    EXPECT_EQ(edit->text(), before) << name;
  }
  EXPECT_EQ(r.rt.settings.ErrFileExtid, 1);
  EXPECT_EQ(r.rt.ErrFileName, r.dir.File("prot.txt"));
  form.findChild<QPushButton*>("CancelButton")->click();
}

// Through the program's own start: the configuration item of the main
// window, the protocol file's box unchecked, and a click on the greyed "..."
// of the file opens nothing over the window and takes no format; the next
// step finds the window on top, its button still greyed.
TEST(ConfigFormRun, AGreyedProtocolFileButtonOpensNothing) {
  TWindowRun run;
  run.WriteSettings({"ShowAbout=NO", "NoProtocolShow=YES"});
  bool enabledBefore = false, greyedAfter = false, stillGreyed = false;
  run.When("CheckMainForm",
           [](QWidget* main) {
             QTimer::singleShot(0, main, [main] { main->findChild<QAction*>("ConfigItem")->trigger(); });
           })
      .When("ConfigForm",
            [&](QWidget* window) {
              auto* form = static_cast<TConfigForm*>(window);
              auto* button = form->findChild<QPushButton*>("FilenameEdit1Button");
              ASSERT_NE(button, nullptr);
              enabledBefore = form->FilenameEdit1->isEnabled() && button->isEnabled();
              form->CheckBox5->click();
              greyedAfter = !form->FilenameEdit1->isEnabled() && !button->isEnabled();
              QTest::mouseClick(button, Qt::LeftButton);
            })
      .WhenOnTop("ConfigForm",
                 [&](QWidget* window) {
                   auto* form = static_cast<TConfigForm*>(window);
                   stillGreyed = !form->findChild<QPushButton*>("FilenameEdit1Button")->isEnabled();
                   form->findChild<QPushButton*>("CancelButton")->click();
                 })
      .WhenIdle([](QWidget* main) { SendKey(main, Qt::Key_Escape); });
  run.Run({});
  EXPECT_TRUE(enabledBefore);
  EXPECT_TRUE(greyedAfter);
  EXPECT_TRUE(stillGreyed);
  EXPECT_EQ(run.Runtime().settings.ErrFileExtid, 1);
  EXPECT_EQ(run.Runtime().ErrFileName, run.protocol);
}
