// The configuration window: the options and folders of Parvek.ini. OK takes
// every value from its control and writes the settings and the catalogue
// changes; Cancel writes nothing.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace ferian {

class TRuntime;
struct TSettings;

class TConfigForm : public QDialog {
 public:
  TConfigForm(TRuntime& rt, QWidget* parent = nullptr);
  ~TConfigForm() override;

  // The configuration-only run ("/S"): the window is the program's main window,
  // titled "Настройка проверки", without its folders page; closing it ends the program.
  void MakeMainWindow();
  // Shows the page (the first one for an index past the last) modally; 1 OK, 2 Cancel.
  int ShowConfigForm(int pageIndex);

  // Fills the controls from the settings.
  void LoadControls();
  // Takes the values from the controls and writes Parvek.ini and the catalogue changes.
  void OkButtonClick();
  void CancelButtonClick();
  // "Стандартные": back to the maker's catalogue (texts, levels, information references).
  void DefaultsButtonClick();
  // The user criteria read from, or written into, the chosen settings file.
  void ImportCriteria(const std::string& fileName);
  void ExportCriteria(const std::string& fileName);

  QTabWidget* PageControl = nullptr;
  QWidget* PathTabSheet = nullptr;
  QLineEdit* ZrvDirectoryEdit = nullptr;
  QLineEdit* FileZrvIniEdit = nullptr;
  QLineEdit* RefDirectoryEdit = nullptr;
  QLineEdit* TolmarDirectoryEdit = nullptr;
  // The reference folder named by the declaration program's settings (read only).
  QLineEdit* ZrvRefDirectoryEdit = nullptr;
  QLineEdit* FilenameEdit1 = nullptr;
  QCheckBox* CheckBox7 = nullptr;  // "Не проверять взаимосвязанные документы"
  QCheckBox* CheckBox9 = nullptr;  // "Отключить проверку формализованных документов"

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct BoolControl {
    bool TSettings::*setting;
    QCheckBox* box;
  };
  QCheckBox* AddBool(QWidget* page, const char* caption, bool TSettings::*setting);

  TRuntime& rt_;
  bool mainWindow_ = false;
  bool ownerPushed_ = false;
  std::vector<BoolControl> bools_;
  QComboBox* groupBox_ = nullptr;
  QComboBox* sortBox_ = nullptr;
  QComboBox* refAskBox_ = nullptr;
  QSpinBox* minSertDays_ = nullptr;
  QSpinBox* minPWeigth_ = nullptr;
};

}  // namespace ferian
