// The check-criteria window: asks before a check which parts of it run.
#pragma once

#include "core/run/checkmode.h"

class QWidget;

namespace ferian {

class TRuntime;
class TCheckDoc;

// Shows the window for the main context; 1 when the user confirmed (the
// options of the run are then set), another value when not. Not shown (1)
// when there is nothing to choose. The progress window waits in the tray
// meanwhile and owns the window.
int AskCheckModeQt(TRuntime& rt, TCheckDoc& main);

// The window itself over a choice: shown modally; true (with the choice as
// the boxes stand) when confirmed. onShown runs once the window shows.
bool ExecAskChkModeForm(TRuntime& rt, TCheckModeChoice& choice, QWidget* parent,
                        void (*onShown)(QWidget* form) = nullptr);

}  // namespace ferian
