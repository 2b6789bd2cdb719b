// The views of the extra controls of script forms: shapes, bevels and paint
// boxes drawn from their models, images from their pictures, panels with
// their bevels and caption, the notebook as a stack of its pages, headers,
// and radio groups whose buttons check their item and run OnClick. Each
// view follows its control's model; the timers of scripts tick as QTimers
// on the GUI thread.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "script/bindings/extctrls.h"
#include "script/engine/controls.h"

class QButtonGroup;
class QTimer;
class QWidget;

namespace ferian {

// The view of an extra control inside the parent view; none for a control
// of another class.
QWidget* MakeExtraControlView(script::TControl& control, QWidget* parent);
// The control that a view of MakeExtraControlView shows (none for any
// other widget, or once the control is gone).
script::TControl* ExtraViewControl(const QWidget* view);

// The buttons of a radio group: one per item in the box, filled column by
// column, each in the button group under its item's index (the box's
// earlier buttons go); then the item checked (none for -1).
void FillRadioButtons(QWidget& box, QButtonGroup& buttons, const std::vector<std::string>& items,
                      int columns);
void ShowRadioChoice(QButtonGroup& buttons, int index);

// The timers of scripts: a QTimer per running timer, firing OnTimer; a tick
// that comes while the handler's script still runs (a box of the handler is
// open) is left out. Installed as the timer service while it lives.
class TQtScriptTimers : public script::bindings::IScriptTimerUi {
 public:
  TQtScriptTimers();
  ~TQtScriptTimers() override;
  TQtScriptTimers(const TQtScriptTimers&) = delete;
  TQtScriptTimers& operator=(const TQtScriptTimers&) = delete;
  void TimerChanged(script::bindings::TTimer& timer) override;
  void TimerFreed(script::bindings::TTimer& timer) override;
  // The QTimer of a timer; none when it has none.
  QTimer* QtTimerOf(const script::bindings::TTimer& timer) const;

 private:
  void Tick(script::bindings::TTimer& timer);
  std::map<const script::bindings::TTimer*, QTimer*> timers_;
};

}  // namespace ferian
