// The main window: the kind of document, the documents folder or XML file,
// the structure-check and reference options, the start of the check, the
// report of the last check and the information texts. In a batch run it
// starts the check itself when it is first shown and closes the program
// afterwards. The decisions are core/run/mainwindow's; this is their shell.
#pragma once

#include <QMainWindow>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

namespace ferian {

class TRuntime;
class TConfigForm;
class TAboutForm;
class TShowFileForm;
enum class TInfoText;
enum class TConfigItem;

class TCheckMainForm : public QMainWindow {
 public:
  using TRunCheck = std::function<void(TRuntime&)>;
  TCheckMainForm(TRuntime& rt, TRunCheck runCheck, QWidget* parent = nullptr);
  ~TCheckMainForm() override;

  // The windows the start-up created with it (none in a batch run).
  void SetWindows(TConfigForm* config, TAboutForm* about, TShowFileForm* showFile);

  // The kinds into the combo box, the folders and options into their controls.
  void LoadMainControls();
  // The chosen kind and documents, then the check; byUser off for the start
  // of a batch run.
  void StartCheckItemClick(bool byUser = true);
  // The states of the check menu's items as the menu opens.
  void CheckMenuClick();
  // The protocol window for the last check.
  void ShowRepItemClick();
  // The electronic view of the document in the documents folder.
  void ShowDocItemClick();
  // Writes Parvek.ini and the box selections of every kind.
  void SaveItemClick();
  // The configuration window at the item's page, then what it changed.
  void ConfigShow(TConfigItem item);
  // One of the information texts in the file viewer.
  void ShowInfoText(TInfoText which);
  void AboutItemClick();

  QToolButton* StartCheckButton = nullptr;
  QLineEdit* BaseDirectoryEdit = nullptr;
  QToolButton* XmlLoad = nullptr;
  QComboBox* DocumentComboBox = nullptr;
  QCheckBox* StructCheckBox = nullptr;
  QCheckBox* ErrStructCheckBox = nullptr;
  QLineEdit* RefDirectoryEdit = nullptr;
  QCheckBox* RegTICheckBox = nullptr;
  QAction* StartCheckItem = nullptr;
  QAction* ShowRepItem = nullptr;
  QAction* ShowDocItem = nullptr;
  QAction* ShowXMLitem = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  void BuildMenus();
  void BaseDirectoryEditChange();
  void RefDirectoryEditChange();
  void ShowStructCaptions();
  void EnableRefDirectory();
  void EnableStructChecks();

  TRuntime& rt_;
  TRunCheck runCheck_;
  TConfigForm* config_ = nullptr;
  TAboutForm* about_ = nullptr;
  TShowFileForm* showFile_ = nullptr;
  QToolButton* refBrowse_ = nullptr;
  bool firstActivation_ = true;
};

}  // namespace ferian
