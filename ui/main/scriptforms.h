// The windows of the forms that scripts show ("RunForm"): one top-level
// window per form, titled with the form's Caption; closing the window closes
// the form as the platform does (OnCloseQuery, OnClose, and the form freed
// when its close action says so). Also the box in which a script asks for a
// line of text.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "script/engine/component.h"
#include "script/engine/controls.h"

class QWidget;

namespace ferian {

class TQtScriptForms : public script::IScriptFormUi {
 public:
  TQtScriptForms();
  ~TQtScriptForms() override;
  bool HasDisplay() const override { return true; }
  void ShowForm(script::TScriptForm& form) override;
  void FormFreed(script::TScriptForm& form) override;
  // A modal box with the prompt over a line of text.
  bool InputQuery(std::string_view caption, std::string_view prompt, std::string& value) override;
  // The window of the form; none when it has none.
  QWidget* WindowOf(const script::TScriptForm& form) const;

 private:
  std::map<const script::TScriptForm*, QWidget*> windows_;
};

// Script forms get windows while the windows of the program run; the
// returned object keeps them and takes them back when it goes.
std::unique_ptr<TQtScriptForms> UseQtScriptForms();

}  // namespace ferian
