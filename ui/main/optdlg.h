// The base window of option dialogs and its one descendant, the date of the
// exchange rates. Every widget named "<section>_<key>" (a leading "_": the
// default section) holds one value of the settings file; its "tag" property
// plays the part of the Tag that changes how the value is stored. The rules
// of storing live in applib/optdlg; this window maps its widgets onto them and
// adds the search panel, the highlight frame and the information box.
//
// Widget classes: QDoubleSpinBox, QSpinBox, QFontComboBox, QLineEdit (the
// property "optKind" = "file" or "folder" marks a path edit, "button" the
// pack's button edit), QPlainTextEdit, QDateTimeEdit/QDateEdit (property
// "dataAware" for the data-aware date edit), QComboBox, QCheckBox, QGroupBox
// (checkable: a group box with a check box; property "radioGroup": a radio
// group whose items are its radio buttons; otherwise a group box stored by
// the radio or check buttons inside), QRadioButton, QToolButton, QTabWidget,
// QTabBar.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

#include "applib/optdlg.h"

class QCheckBox;
class QFrame;
class QLineEdit;
class QToolButton;
class QPushButton;

namespace ferian {

class TIniFile;
class TRuntime;

class TfrmOptDlg : public QDialog {
 public:
  TfrmOptDlg(TRuntime& rt, QWidget* parent = nullptr);

  // The area above the panels where a dialog puts its controls.
  QWidget* Body() const { return body_; }
  void SetSettings(TIniFile* settings, std::string defaultSection);
  const std::string& DefaultSection() const { return defaultSection_; }

  virtual void LoadOptions();
  virtual void SaveOptions();

  // Search.
  void ClearFindList();
  void AddFindList(QWidget* control);
  void SetSelectCompIndex(int index);
  void ShowFind(int delta);
  void btnDoFindClick();
  void edtFindTextChange();
  void ShowSearchPanel(bool show);
  void btnClickShowFindPanel();
  void btnShowSysInfo();

  const std::vector<QWidget*>& FoundControls() const { return found_; }
  int SelectedIndex() const { return selected_; }
  QFrame* HighlightFrame() const { return frame_; }
  QLineEdit* FindEdit() const { return findEdit_; }
  QCheckBox* WholeWordBox() const { return wholeWord_; }
  QWidget* SearchPanel() const { return searchPanel_; }
  QWidget* Panel1() const { return panel1_; }
  void HighlightControl(QWidget* control);
  // The highlight frame's text.
  std::string FrameText() const { return frameText_; }
  // The information box's text for a control (what btnShowSysInfo shows).
  std::string InfoText(QWidget* control) const;
  // The listing of the comparison with zrvini.xml.
  std::string CompareWithZrvIni(const std::string& xmlText, bool present) const;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void SetClientSize(int width, int height);

  TRuntime& rt_;

 private:
  void LayOut();
  std::vector<QWidget*> Components() const;
  bool IsCandidate(QWidget* control) const;

  TIniFile* settings_ = nullptr;
  std::string defaultSection_;
  QWidget* body_ = nullptr;
  QWidget* panel1_ = nullptr;
  QWidget* searchPanel_ = nullptr;
  QLineEdit* findEdit_ = nullptr;
  QToolButton* prevButton_ = nullptr;
  QToolButton* nextButton_ = nullptr;
  QToolButton* infoButton_ = nullptr;
  QCheckBox* wholeWord_ = nullptr;
  QToolButton* showPanelButton_ = nullptr;
  QFrame* frame_ = nullptr;
  std::string frameText_;
  std::vector<QWidget*> found_;
  int selected_ = -1;
};

// Writes and reads every option widget of a dialog.
void SaveOptionControls(QWidget* dialog, TIniFile& settings, const std::string& defaultSection);
void LoadOptionControls(QWidget* dialog, const TIniFile& settings, const std::string& defaultSection,
                        double now);
// The group box's stored integer.
long long GroupBoxValue(QWidget* groupBox);
// The class of an option widget (Other when it holds no option).
applib::TOptKind OptionKindOf(const QWidget* widget);

// "Дата курсов": today, tomorrow or a given date.
class TfrmOptCurDate : public TfrmOptDlg {
 public:
  explicit TfrmOptCurDate(TRuntime& rt, QWidget* parent = nullptr);
  void LoadOptions() override;
};

}  // namespace ferian
