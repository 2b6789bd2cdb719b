// The answer selection window of the tariff lookups (TSelectForm) and the
// window of a table's long texts (TRefInfoForm): the Qt shells over
// checklib/tariff/refselect.h. TQtRefChooser puts them behind the libraries'
// question interface for runs with a display.
#pragma once

#include <string>

#include "core/startup/userio.h"

class QWidget;

namespace ferian {

class TRuntime;

// Shows the selection window for the question; the chosen grid line (from 1),
// 0 when the window was closed without OK or there was nothing to choose.
// onShown (tests) runs once the window is shown.
int ExecSelectForm(TRuntime& rt, const TRefRowQuestion& question, QWidget* parent,
                   void (*onShown)(QWidget* form) = nullptr);
// Shows the long texts of a table (an HTML page) under the caption.
void ExecRefInfoForm(TRuntime& rt, const std::string& caption, const std::string& page, QWidget* parent,
                     void (*onShown)(QWidget* form) = nullptr);

class TQtRefChooser : public IRefRowChooser {
 public:
  explicit TQtRefChooser(TRuntime& rt) : rt_(rt) {}
  int ChooseAnswerRow(const TRefRowQuestion& question) override;

 private:
  TRuntime& rt_;
};

// Installs the windows as the runtime's answer-row chooser.
void UseQtRefChooser(TRuntime& rt);

}  // namespace ferian
