// The main window: the kind of document and the documents folder to check,
// and the start of the check. In a batch run it starts the check itself when
// it is first shown and closes the program afterwards.
#pragma once

#include <QMainWindow>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace ferian {

class TRuntime;
class TConfigForm;
class TAboutForm;
class TShowFileForm;

class TCheckMainForm : public QMainWindow {
 public:
  using TRunCheck = std::function<void(TRuntime&)>;
  TCheckMainForm(TRuntime& rt, TRunCheck runCheck, QWidget* parent = nullptr);
  ~TCheckMainForm() override;

  // The windows the start-up created with it (none in a batch run).
  void SetWindows(TConfigForm* config, TAboutForm* about, TShowFileForm* showFile);

  // The kinds into the combo box, the documents folder into its edit.
  void LoadMainControls();
  // The chosen kind and folder, then the check.
  void StartCheckItemClick();
  // Writes Parvek.ini and the box selections of every kind.
  void SaveItemClick();
  // The configuration window at a page; after OK the declaration program's
  // settings are read again, after Cancel the unsaved selections are dropped.
  void ConfigItemClick(int pageIndex);

  QComboBox* DocumentComboBox = nullptr;
  QLineEdit* BaseDirectoryEdit = nullptr;
  QPushButton* StartButton = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  TRuntime& rt_;
  TRunCheck runCheck_;
  TConfigForm* config_ = nullptr;
  TAboutForm* about_ = nullptr;
  TShowFileForm* showFile_ = nullptr;
  bool shown_ = false;
};

}  // namespace ferian
