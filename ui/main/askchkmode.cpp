#include "ui/main/askchkmode.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QTimer>
#include <QVBoxLayout>

#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

namespace ferian {

namespace {

QString ToQt(std::string_view text) { return QString::fromStdString(Win1251ToUtf8(text)); }

}  // namespace

class TAskChkModeForm : public QDialog {
 public:
  TAskChkModeForm(const TCheckModeChoice& choice, QWidget* parent) : QDialog(parent) {
    setWindowTitle(ToQt("Проверка"_w));
    auto* layout = new QVBoxLayout(this);
    logical_ = Box(layout, "Логический контроль документа"_w, choice.Logical, "logical");
    linked_ = Box(layout, "Проверять взаимосвязанные документы"_w, choice.Linked, "linked");
    ed2_ = Box(layout, "Проверять формализованные документы"_w, choice.Ed2, "ed2");
    ed2_->setEnabled(choice.Ed2Enabled);
    user_ = Box(layout, "Проверять по пользовательским критериям"_w, choice.User, "user");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->setObjectName("buttons");
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The linked documents are part of the logical check.
    connect(logical_, &QCheckBox::toggled, linked_, &QWidget::setEnabled);
    linked_->setEnabled(choice.Logical);
  }

  TCheckModeChoice Choice(bool ed2Enabled) const {
    TCheckModeChoice c;
    c.Logical = logical_->isChecked();
    c.Linked = linked_->isChecked();
    c.Ed2 = ed2_->isChecked();
    c.Ed2Enabled = ed2Enabled;
    c.User = user_->isChecked();
    return c;
  }

 private:
  QCheckBox* Box(QVBoxLayout* layout, const char* caption, bool checked, const char* name) {
    auto* box = new QCheckBox(ToQt(caption), this);
    box->setObjectName(name);
    box->setChecked(checked);
    layout->addWidget(box);
    return box;
  }

  QCheckBox* logical_;
  QCheckBox* linked_;
  QCheckBox* ed2_;
  QCheckBox* user_;
};

bool ExecAskChkModeForm(TCheckModeChoice& choice, QWidget* parent, void (*onShown)(QWidget*)) {
  TAskChkModeForm form(choice, parent);
  if (onShown) QTimer::singleShot(0, &form, [&form, onShown] { onShown(&form); });
  if (form.exec() != QDialog::Accepted) return false;
  choice = form.Choice(choice.Ed2Enabled);
  return true;
}

int AskCheckModeQt(TRuntime& rt, TCheckDoc& main) {
  if (!CheckModeNeeded(rt, main)) return 1;
  TCheckModeChoice choice = InitialCheckModeChoice(rt);
  HideCheckFormToTray(rt);
  const bool confirmed = ExecAskChkModeForm(choice, nullptr);
  RestoreCheckForm(rt, kShow);
  if (!confirmed) return 2;
  ApplyCheckModeChoice(rt, choice);
  return 1;
}

}  // namespace ferian
