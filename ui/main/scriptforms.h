// The windows of the forms that scripts show ("RunForm", SHOWMODAL): one
// top-level window per form, titled with the form's Caption, placed and
// sized as the form (pixels 1:1), with a view of each of its controls that
// follows the control's model and gives clicks, focus and keys back as the
// control's events; Tab follows the tab order. Closing the window closes the
// form as the platform does (OnCloseQuery, OnClose, and the form freed when
// its close action says so); a modal form's window runs until the form has
// a modal result and may close. Also the box in which a script asks for a
// line of text and the common dialogs of scripts.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "script/engine/component.h"
#include "script/engine/controls.h"

#include <cstdint>

#include <QColor>
#include <QPalette>

class QObject;
class QWidget;

namespace ferian {

class TQtScriptTimers;

// Runs a handler of a person's action (or of a timer: no view); a handler
// that fails shows its error in a box over the view's window and the
// window goes on.
void FireViewEvent(QWidget* view, script::TComponent& component, const char* event, script::TEventArgs& args);

class TQtScriptForms : public script::IScriptFormUi {
 public:
  TQtScriptForms();
  ~TQtScriptForms() override;
  bool HasDisplay() const override { return true; }
  void ShowForm(script::TScriptForm& form) override;
  void FormFreed(script::TScriptForm& form) override;
  // A modal box with the prompt over a line of text.
  bool InputQuery(std::string_view caption, std::string_view prompt, std::string& value) override;
  void RunModal(script::TScriptForm& form) override;
  bool PrintForm(script::TScriptForm& form) override;
  void ReleaseForm(script::TScriptForm& form) override;
  int ScreenWidth() const override;
  int ScreenHeight() const override;
  std::vector<std::string> FontFamilies() const override;
  script::TScriptForm* ActiveForm() const override;
  std::string ClipboardText() const override;
  bool ExecuteDialog(script::TComponent& dialog) override;
  // The window of the form; none when it has none.
  QWidget* WindowOf(const script::TScriptForm& form) const;
  // The view of a control of a shown form; none when it has none.
  QWidget* ViewOf(const script::TControl& control) const;
  // The QTimers of the scripts' timers.
  TQtScriptTimers& Timers() const { return *timers_; }

 private:
  void FreeReleased(const script::TScriptForm* form);

  std::map<const script::TScriptForm*, QWidget*> windows_;
  // Forms released by their scripts, freed once their handlers returned.
  std::set<const script::TScriptForm*> released_;
  // What deferred work runs in the context of (dropped with the windows).
  std::unique_ptr<QObject> context_;
  // The timers of scripts, ticking while the windows run.
  std::unique_ptr<TQtScriptTimers> timers_;
};

// A colour of a control's model as Qt's: a colour of the platform (blue,
// green, red from the high byte down), or a system colour (high bit set, the
// low byte its number) taken from the palette.
QColor ModelColor(std::int32_t colour, const QPalette& palette);

// Script forms get windows while the windows of the program run; the
// returned object keeps them and takes them back when it goes.
std::unique_ptr<TQtScriptForms> UseQtScriptForms();

}  // namespace ferian
