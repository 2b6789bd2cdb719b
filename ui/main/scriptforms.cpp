#include "ui/main/scriptforms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <string>

#include "script/engine/engine.h"
#include "script/engine/formfile.h"
#include "ui/main/qtui.h"

namespace ferian {

namespace {

using script::TScriptForm;

// A property of the form through its binding, when the form's class has one.
std::string FormText(TScriptForm& form, const char* property, const std::string& fallback) {
  try {
    return script::GetObjectProperty(form.Engine(), script::RefOf(form), property).AsString();
  } catch (const std::exception&) {
    return fallback;
  }
}

int FormNumber(TScriptForm& form, const char* property, int fallback) {
  try {
    const int value = script::GetObjectProperty(form.Engine(), script::RefOf(form), property).AsInteger();
    return value > 0 ? value : fallback;
  } catch (const std::exception&) {
    return fallback;
  }
}

class TScriptFormWindow : public QWidget {
 public:
  explicit TScriptFormWindow(TScriptForm& form) : form_(&form) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QtText(FormText(form, "Caption", form.Name())));
    resize(FormNumber(form, "Width", 400), FormNumber(form, "Height", 300));
  }
  // The form went first: the window only goes.
  void Detach() { form_ = nullptr; }

 protected:
  void closeEvent(QCloseEvent* event) override {
    if (!form_) {
      event->accept();
      return;
    }
    QPointer<TScriptFormWindow> self(this);
    try {
      TScriptForm* form = form_;
      const bool freed = script::CloseScriptForm(*form);
      if (!self) return;
      // Still there: the form stays unless its close action hid it.
      if (freed || !form_ || !form_->Visible()) event->accept();
      else event->ignore();
    } catch (const std::exception& e) {
      // A handler that failed: the form stays as it was.
      QMessageBox::warning(this, windowTitle(), QtText(e.what()));
      if (self) event->ignore();
    }
  }

 private:
  TScriptForm* form_;
};

}  // namespace

TQtScriptForms::TQtScriptForms() = default;

TQtScriptForms::~TQtScriptForms() {
  if (script::ScriptFormUi() == this) script::SetScriptFormUi(nullptr);
  for (auto& [form, window] : windows_) {
    static_cast<TScriptFormWindow*>(window)->Detach();
    delete window;
  }
}

void TQtScriptForms::ShowForm(TScriptForm& form) {
  auto it = windows_.find(&form);
  if (it == windows_.end()) it = windows_.emplace(&form, new TScriptFormWindow(form)).first;
  it->second->show();
  it->second->raise();
}

void TQtScriptForms::FormFreed(TScriptForm& form) {
  const auto it = windows_.find(&form);
  if (it == windows_.end()) return;
  auto* window = static_cast<TScriptFormWindow*>(it->second);
  windows_.erase(it);
  window->Detach();
  window->hide();
  // The window may be inside its own close event.
  window->deleteLater();
}

bool TQtScriptForms::InputQuery(std::string_view caption, std::string_view prompt, std::string& value) {
  QInputDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(QtText(caption));
  dialog.setLabelText(QtText(prompt));
  dialog.setTextValue(QtText(value));
  if (dialog.exec() != QDialog::Accepted) return false;
  value = FromQtText(dialog.textValue());
  return true;
}

QWidget* TQtScriptForms::WindowOf(const TScriptForm& form) const {
  const auto it = windows_.find(&form);
  return it == windows_.end() ? nullptr : it->second;
}

std::unique_ptr<TQtScriptForms> UseQtScriptForms() {
  auto forms = std::make_unique<TQtScriptForms>();
  script::SetScriptFormUi(forms.get());
  return forms;
}

}  // namespace ferian
