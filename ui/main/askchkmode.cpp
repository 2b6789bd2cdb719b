/*
 * Lets the user pick, before a check, which parts of it run, and passes the answer on to the
 * runtime. AskCheckModeQt finds out whether there is anything to choose, builds the initial
 * choice, puts the progress window away and opens the dialog through ExecAskChkModeForm. The
 * dialog works on its own copy of the choice, which a click updates and shows again on the boxes.
 * The caller's choice changes only on confirmation, and only then is it applied to the run.
 */
#include "ui/main/askchkmode.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "ui/main/checkform.h"
#include "ui/main/qtui.h"

namespace ferian {

namespace {

// Take reads the boxes into choice_ and Show writes choice_ back to them. Which boxes and whether
// OK are enabled comes from choice_, so the form itself holds no rule about which criteria go
// together.
class TAskChkModeForm : public QDialog {
 public:
  TAskChkModeForm(const TRuntime& rt, const TCheckModeChoice& choice, QWidget* parent)
      : QDialog(parent), rt_(rt), choice_(choice) {
    setObjectName("AskChkModeForm");
    setWindowTitle(QtText("Выберите критерии проверки документа"_w));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    checkBox1_ = Box(grid, 0, "1.", "CheckBox1", "Логический контроль документа"_w);
    checkBox2_ = Box(grid, 1, "2.", "CheckBox2", "Проверять взаимосвязанные документы"_w);
    checkBox3_ = Box(grid, 2, "3.", "CheckBox3", "Проверять формализованные документы"_w);
    checkBox4_ = Box(grid, 3, "", "CheckBox4", "Проверять по пользовательским критериям"_w);
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    okButton_ = new QPushButton(QtText("ОК"_w), this);
    okButton_->setObjectName("OkButton");
    okButton_->setDefault(true);
    auto* cancelButton = new QPushButton(QtText("Отмена"_w), this);
    cancelButton->setObjectName("CancelButton");
    buttons->addWidget(okButton_);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(okButton_, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Take comes first so that the click function sees the new tick, and Show last so that its
    // result reaches the boxes. The signal is clicked and not toggled because setChecked in Show
    // emits toggled but not clicked: no handler sets off another.
    connect(checkBox1_, &QCheckBox::clicked, this, [this] {
      Take();
      CheckBox1Click(rt_, choice_);
      Show();
    });
    connect(checkBox2_, &QCheckBox::clicked, this, [this] {
      Take();
      CheckBox2Click(choice_);
      Show();
    });
    for (QCheckBox* box : {checkBox3_, checkBox4_})
      connect(box, &QCheckBox::clicked, this, [this] {
        Take();
        CheckBox3Click(choice_);
        Show();
      });
    Show();
    // Keys reach the window from every control.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
  }

  const TCheckModeChoice& Choice() const { return choice_; }

 protected:
  // Returning true stops the key here, so a button or box in focus does not act on it as well.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(event)->key())) return true;
    return QDialog::eventFilter(watched, event);
  }
  // The filter sits on the child widgets, not on the dialog, so keys sent to the dialog itself are
  // handled here.
  void keyPressEvent(QKeyEvent* event) override {
    if (!FormKeyDown(event->key())) QDialog::keyPressEvent(event);
  }

 private:
  QCheckBox* Box(QGridLayout* grid, int row, const char* number, const char* name, const std::string& caption) {
    grid->addWidget(PlainLabel(number, this), row, 0);
    auto* box = new QCheckBox(QtText(caption), this);
    box->setObjectName(name);
    grid->addWidget(box, row, 1);
    return box;
  }

  // Escape cancels; Enter confirms only while OK may be pressed.
  bool FormKeyDown(int key) {
    if (key == Qt::Key_Escape) {
      reject();
      return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // With OK disabled Enter does nothing but is still consumed; otherwise it could press a
      // focused Cancel button.
      if (okButton_->isEnabled()) OkButtonClick();
      return true;
    }
    return false;
  }

  void OkButtonClick() {
    Take();
    accept();
  }

  // Copies the ticks only; the enabled states are never read back from the widgets.
  void Take() {
    choice_.Logical.Checked = checkBox1_->isChecked();
    choice_.Linked.Checked = checkBox2_->isChecked();
    choice_.Ed2.Checked = checkBox3_->isChecked();
    choice_.User.Checked = checkBox4_->isChecked();
  }

  void Show() {
    const std::pair<QCheckBox*, const TCheckModeBox*> boxes[] = {
        {checkBox1_, &choice_.Logical}, {checkBox2_, &choice_.Linked}, {checkBox3_, &choice_.Ed2},
        {checkBox4_, &choice_.User}};
    for (const auto& [box, state] : boxes) {
      box->setChecked(state->Checked);
      box->setEnabled(state->Enabled);
    }
    okButton_->setEnabled(choice_.OkEnabled);
  }

  const TRuntime& rt_;
  // A copy, so that a cancelled dialog leaves the caller's choice as it was.
  TCheckModeChoice choice_;
  QCheckBox* checkBox1_ = nullptr;
  QCheckBox* checkBox2_ = nullptr;
  QCheckBox* checkBox3_ = nullptr;
  QCheckBox* checkBox4_ = nullptr;
  QPushButton* okButton_ = nullptr;
};

// The main window, on which the window is centred.
QWidget* MainWindowWidget() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "CheckMainForm") return w;
  return nullptr;
}

}  // namespace

bool ExecAskChkModeForm(TRuntime& rt, TCheckModeChoice& choice, QWidget* parent, void (*onShown)(QWidget*)) {
  TAskChkModeForm form(rt, choice, parent);
  // As wide as its caption needs, whatever its check boxes need: the window
  // manager shows the whole caption.
  form.setMinimumWidth(std::max(form.minimumSizeHint().width(), TitleBarWidth(form, form.windowTitle())));
  // The size must be final before the move, which uses half of it: a 300 by 200 form centred on
  // (600, 400) gets its corner at (450, 300).
  form.adjustSize();
  if (QWidget* main = MainWindowWidget())
    form.move(main->geometry().center() - QPoint(form.width() / 2, form.height() / 2));
  // Centred on the main window it would stand in front of the title bar of
  // the progress window it comes from: as a message box over that window, it
  // goes down to leave that title shown.
  KeepOwnersTitleShown(form, parent);
  // Queued before exec because exec blocks; the timer fires once its event loop runs. With the
  // form as context the call is dropped if the form is gone.
  if (onShown) QTimer::singleShot(0, &form, [&form, onShown] { onShown(&form); });
  if (form.exec() != QDialog::Accepted) return false;
  choice = form.Choice();
  return true;
}

int AskCheckModeQt(TRuntime& rt, TCheckDoc& main) {
  // With "/ONE" and nothing of the user there is nothing to choose.
  if (!CheckModeNeeded(rt, main)) return 1;
  TCheckModeChoice choice = InitialCheckModeChoice(rt, HasUserRules(rt, main));
  HideCheckFormToTray(rt);
  // Without a progress form the dialog has no owner.
  QWidget* owner = rt.CheckProgressForm ? CheckFormWidget(rt.CheckProgressForm->View()) : nullptr;
  const bool confirmed = ExecAskChkModeForm(rt, choice, owner);
  // Restored before the answer is looked at, so that a cancelled dialog brings the progress window
  // back too.
  RestoreCheckForm(rt, kShow);
  if (!confirmed) return 2;
  ApplyCheckModeChoice(rt, choice);
  return 1;
}

}  // namespace ferian
