// The calls a long loop makes once a step, in line: the gauge's step and the
// poll of the user's stop (the card loop makes both after every box). Their
// out-of-line entries (StepCheckProgress, PollAbort) are these same bodies.
#pragma once

#include "core/run/progress.h"
#include "core/startup/runtime.h"

namespace ferian {

// Steps the gauge of the current check window, if any, by n.
inline void StepCheckProgressInLine(TRuntime& rt, long long n) {
  if (TCheckForm* form = rt.CheckProgressForm.get()) form->StepCheckProgress(n);
}

// Lets the message pump run; true when the user stopped the check.
inline bool PollAbortInLine(TRuntime& rt) {
  if (rt.pump) rt.pump->ProcessMessages();
  return rt.CheckAborted;
}

}  // namespace ferian
