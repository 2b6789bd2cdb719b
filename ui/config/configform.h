// The configuration window: the error catalogue and the user criteria, the
// information references, the options, the options per document kind, the
// folders and the protocol view. The rules live in core/startup/configview;
// the window shows them and hands the user's edits back. OK takes every value
// from its control and writes the settings and the catalogue changes; Cancel
// writes nothing (a few settings are taken at once, on their click).
#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/startup/configview.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableView;
class QToolButton;
class QWidget;

namespace ferian {

class TRuntime;
struct TSettings;
struct TUserError;
class TErrorGridModel;

class TConfigForm : public QDialog {
 public:
  TConfigForm(TRuntime& rt, QWidget* parent = nullptr);
  ~TConfigForm() override;

  // The configuration-only run ("/S"): the window is the program's main window,
  // titled "Настройка проверки", without its folders page; closing it ends the program.
  void MakeMainWindow();
  // Shows the page (the first one for an index past the last) modally; 1 OK, 2 Cancel.
  int ShowConfigForm(int pageIndex);

  // The windows this one opens, installed by their own start-up; a button
  // whose window is not installed stays disabled. The rule editor edits a
  // criterion of a kind and answers whether it was confirmed.
  std::function<bool(TRuntime& rt, const std::string& kind, TUserError& err)> EditUserError;
  std::function<void(TRuntime& rt, const std::string& kind)> ShowBoxSelection;
  std::function<void(TRuntime& rt)> ShowEdSettings;

  // Prepares the pages and sets every control from its setting (each show).
  void LoadControls();
  // Takes the values from the controls and writes Parvek.ini and the catalogue changes.
  void OkButtonClick();
  void CancelButtonClick();
  // "Стандартные" of the catalogue and references pages.
  void SpeedButton2Click();
  // The user criteria read from (TBLoad), or written into (TBSave), the chosen file.
  void ImportCriteria(const std::string& fileName);
  void ExportCriteria(const std::string& fileName);
  // The criteria commands of the user page.
  void TBEditClick();
  void TBNewClick();
  void TBCopyClick();
  void TBDeleteClick();
  // The warning references after the file dialog, with the files chosen.
  void AddWarningFiles(const std::vector<std::string>& files);
  // The protocol file after its dialog: the format chosen (filter 1..3) and the name.
  void FilenameEdit1AfterDialog(int filterIndex, const std::string& fileName);

  const TErrorRowsView& Rows() const { return *rows_; }

  QTabWidget* PageControl = nullptr;
  QWidget* ErrorsTabSheet = nullptr;
  QWidget* RefTabSheet = nullptr;
  QWidget* ConfigTabSheet = nullptr;
  QWidget* DocsTabSheet = nullptr;
  QWidget* PathTabSheet = nullptr;
  QWidget* ViewTabSheet = nullptr;

  // The error pages.
  QTabWidget* ElPageControl2 = nullptr;
  QWidget* AllErrorsTabSheet = nullptr;
  QWidget* UsrErrTabSheet = nullptr;
  QWidget* DocsErrTabSheet = nullptr;
  QTableView* ErrStringGrid = nullptr;
  QTableView* UserErrStringGrid = nullptr;
  QComboBox* ErrDocsComboBox2 = nullptr;
  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QToolButton* TBEdit = nullptr;
  QToolButton* TBNew = nullptr;
  QToolButton* TBCopy = nullptr;
  QToolButton* TBDelete = nullptr;
  QListWidget* RefListBox = nullptr;
  QLineEdit* FilenameEdit2 = nullptr;

  // Page "Конфигурация".
  QCheckBox* CheckBox1 = nullptr;
  QCheckBox* CheckBox2 = nullptr;
  QCheckBox* CheckBox3 = nullptr;
  QGroupBox* RefersRadioGroup = nullptr;
  QRadioButton* RefersRadio[2] = {};
  QCheckBox* CheckBox4 = nullptr;
  QCheckBox* CheckBox10 = nullptr;
  QCheckBox* CheckBox5 = nullptr;
  QLineEdit* FilenameEdit1 = nullptr;
  // The browse buttons ("...") of the path edits that can be greyed: each is
  // enabled and disabled with its edit.
  QPushButton* FilenameEdit1Button = nullptr;
  QCheckBox* CheckBox7 = nullptr;  // "Не проверять взаимосвязанные документы"
  QCheckBox* CheckBox9 = nullptr;  // "Отключить проверку формализованных документов"
  QToolButton* SpeedButton11 = nullptr;
  QCheckBox* CheckBox11 = nullptr;

  // Page "Документы".
  QComboBox* DocumentComboBox = nullptr;
  QPushButton* Button1 = nullptr;
  QWidget* DTSPanel = nullptr;
  QWidget* ZrvPanel = nullptr;
  QCheckBox* ROISCheckBox = nullptr;
  QCheckBox* ROISinTovgCheckBox = nullptr;
  QCheckBox* ChkPWeigth = nullptr;
  QSpinBox* PWEdit = nullptr;
  QCheckBox* ChkSertCheckBox = nullptr;
  QCheckBox* ChkOrganCheckBox = nullptr;
  QCheckBox* RLogChkBox = nullptr;
  QLineEdit* RLogPath = nullptr;
  QPushButton* RLogPathButton = nullptr;
  QSpinBox* SertMinDaysEdit = nullptr;

  // Page "Каталоги".
  QLineEdit* ZrvDirectoryEdit = nullptr;
  QLineEdit* FileZrvIniEdit = nullptr;
  QCheckBox* CheckBox8 = nullptr;
  QLineEdit* RefDirectoryEdit = nullptr;
  QPushButton* RefDirectoryEditButton = nullptr;
  QLineEdit* TolmarDirectoryEdit = nullptr;

  // Page "Вид".
  QRadioButton* GroupRadio[4] = {};
  QRadioButton* SortButton1 = nullptr;
  QRadioButton* SortButton2 = nullptr;
  QRadioButton* ColorButton1 = nullptr;
  QRadioButton* ColorButton2 = nullptr;
  QComboBox* PalComboBox = nullptr;

  // The folder and file edits' handlers (run on the user's edit and after a browse).
  void ZrvDirectoryEditChange();
  void FileZrvIniEditChange();
  void CheckBox8Click();
  void RefDirectoryEditChange();
  // The enabling rules, on show and on every click.
  void ApplyEnabling();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct BoolControl {
    bool TSettings::*setting;
    QCheckBox* box;
  };
  QCheckBox* AddBool(QWidget* page, const char* name, const char* caption, bool TSettings::*setting);
  void BuildErrorPages();
  void BuildConfigPage();
  void BuildDocsPage();
  void BuildPathPage();
  void BuildViewPage();
  void PrepareErrorPages();
  void FillRefListBox();
  void RefreshGrids();
  void ElPageControl2Change();
  void ErrDocsComboBox2Change();
  void DocumentComboBoxChange();
  void FindClick(QLineEdit* edit);
  bool GridKey(QTableView* grid, QKeyEvent* key);
  bool FindEditKey(QLineEdit* edit, QKeyEvent* key);
  void EditWarningRefs();
  std::string CurrentKind(const QComboBox* box) const;
  int CurrentGridRow(const QTableView* grid) const;

  TRuntime& rt_;
  bool mainWindow_ = false;
  bool ownerPushed_ = false;
  bool refreshing_ = false;  // the rows are rebuilt: no editor opens
  std::vector<BoolControl> bools_;
  std::unique_ptr<TErrorRowsView> rows_;
  TErrorGridModel* errModel_ = nullptr;
  TErrorGridModel* userModel_ = nullptr;
  // The numbers as Parvek.ini held them: kept unless the user changes them.
  int loadedPWeigth_ = 0;
  int loadedSertDays_ = 0;
  // The declaration program's folder that the reference folder and the
  // legal-act viewer edits were last made to follow.
  std::string zrvFolder_;
};

}  // namespace ferian
