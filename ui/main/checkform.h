// The progress window in Qt: the window of a TCheckForm (core/run/progress.h).
// The window holds no logic of its own: Cancel, the keys and every close
// request go to the form, which asks before it sets the stop flag.
#pragma once

#include <memory>

#include "core/run/progress.h"

class QWidget;

namespace ferian {

class TRuntime;

// The show command of RestoreCheckForm that shows the window without
// activating it: the active window (a question asked over it) stays active.
inline constexpr int kShowNoActivate = 4;

// The window of one progress form.
std::unique_ptr<ICheckFormView> MakeQtCheckFormView(TCheckForm& form);
// The top-level widget of a view made by MakeQtCheckFormView (for tests).
QWidget* CheckFormWidget(ICheckFormView* view);

// Progress windows in Qt for the run, the check-criteria window, and a
// message pump that processes window events at most every 30 ms, so that
// long loops stay cheap.
void UseQtProgressWindows(TRuntime& rt);

// The Qt message pump: processes the pending window events.
class TQtMessagePump : public IMessagePump {
 public:
  void ProcessMessages() override;
  // Repaints and the window system's other events, without the user's input
  // (dropped) and without timers.
  void ProcessPaintMessages() override;
};

}  // namespace ferian
