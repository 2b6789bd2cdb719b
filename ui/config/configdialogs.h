// The dialogs of the configuration window: the boxes checked per procedure
// (TChkFildsForm), the field picker (TFieldsListForm), the user-error rule
// editor (TUserErrorPropForm) and the electronic-document switches
// (TEdDocsSetupForm). Each is a thin shell over its rules in core/ and
// checklib/criteria; InstallConfigDialogs hands them to the window.
#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "core/startup/configview.h"
#include "core/zorvel/boxselect.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace ferian {

class TRuntime;
class TConfigForm;
struct TDocInfo;
struct TUserError;
struct TCondRow;

// Installs the dialogs' hooks into the configuration window.
void InstallConfigDialogs(TConfigForm& form);

// A modal dialog that owns the message boxes while it shows.
class TOwnerDialog : public QDialog {
 public:
  TOwnerDialog(TRuntime& rt, QWidget* parent);
  ~TOwnerDialog() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  TRuntime& rt_;

 private:
  bool ownerPushed_ = false;
};

// "Проверяемые графы".
class TChkFildsForm : public TOwnerDialog {
 public:
  TChkFildsForm(TRuntime& rt, TDocInfo& info, QWidget* parent = nullptr);
  void LoadBoxTree();
  const TBoxSelection& Selection() const { return selection_; }

  QWidget* TopPanel = nullptr;
  QLabel* Label1 = nullptr;
  QLabel* Label4 = nullptr;
  QComboBox* RegimComboBox = nullptr;
  QTreeWidget* GrafsTree = nullptr;
  QPushButton* SpeedButton1 = nullptr;  // "Включить все"
  QPushButton* SpeedButton2 = nullptr;  // "Отключить все"
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;

 private:
  void ShowChecks();
  TBoxSelection selection_;
  bool filling_ = false;
};
// The box selection for a kind; OK writes every kind's selections, Cancel reads them again.
void ShowBoxSelectionForm(TRuntime& rt, const std::string& kind, QWidget* parent);

// "Список полей документа".
class TFieldsListForm : public TOwnerDialog {
 public:
  TFieldsListForm(TRuntime& rt, const TDocInfo& kind, QWidget* parent = nullptr);
  // Selects the field of "<table>.<field>" and scrolls to it; any other text only clears the selection.
  void FindField(const std::string& text);
  // The picked "<table>.<field>" after OK.
  const std::string& Result() const { return result_; }
  void Button1Click();

  QTreeWidget* ElTree1 = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void SelectedChange(QTreeWidgetItem* item, QTreeWidgetItem* previous);
  TFieldTree tree_;
  std::string result_;
};

// "Пользовательская ошибка".
class TUserErrorPropForm : public TOwnerDialog {
 public:
  TUserErrorPropForm(TRuntime& rt, const TDocInfo& kind, TUserError& err, QWidget* parent = nullptr);
  ~TUserErrorPropForm() override;

  // The condition rows as the grid holds them, and into the grid.
  std::vector<TCondRow> GridRows() const;
  void SetGridRows(const std::vector<TCondRow>& rows);
  void AddRow();
  void DeleteRow();
  void Button1Click();
  // The picker on Edit2 (BitBtn1, double click) or on the grid's current cell (FieldBtn).
  void PickField(bool forEdit2);
  // The picker made for the kind; it shows modally and its OK fills the field.
  TFieldsListForm* Picker() const { return picker_.get(); }

  QLineEdit* Edit1 = nullptr;
  QLineEdit* Edit2 = nullptr;
  QToolButton* BitBtn1 = nullptr;
  QComboBox* ComboBox4 = nullptr;
  QComboBox* ComboBox1 = nullptr;
  QTableWidget* StringGrid1 = nullptr;
  QToolButton* SpeedButton1 = nullptr;
  QToolButton* SpeedButton2 = nullptr;
  QToolButton* FieldBtn = nullptr;
  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CellChanged(int row, int column);
  void UpdateCellFlags();
  TUserError& err_;
  std::unique_ptr<TFieldsListForm> picker_;
  bool filling_ = false;
};

// "Настройка проверяемыж ЭД-2 Документов".
class TEdDocsSetupForm : public TOwnerDialog {
 public:
  explicit TEdDocsSetupForm(TRuntime& rt, QWidget* parent = nullptr);
  void SetAllChecked(bool on);
  void OkButtonClick();
  // The items with their check marks as the tree holds them.
  TEdDocItems Items() const;

  QTreeWidget* ElTree1 = nullptr;
  QPushButton* SpeedButton7 = nullptr;
  QPushButton* SpeedButton8 = nullptr;
  QPushButton* OkButton = nullptr;
  QPushButton* CancelButton = nullptr;
};
// Creates the window, shows it modally and frees it.
void ShowEdDocsSetup(TRuntime& rt, QWidget* parent);

}  // namespace ferian
