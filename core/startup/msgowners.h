// The owners of message boxes as a stack. Windows nest (a dialog over a
// dialog, the progress window "Сохранение результатов" over the protocol
// window), so each window's pop must restore the owner it found, and a
// window that goes must leave no handle of it behind: the next box or
// protocol window would be parented to freed memory. PushMsgOwner records
// what was current; rt.msgOwners.previous is always what the last push found.
#pragma once

#include <vector>

namespace ferian {

class TRuntime;

// One push: the window, and the owner that was current when it pushed.
struct TMsgOwnerPush {
  const void* owner = nullptr;
  const void* before = nullptr;
};

// The window gives back its last push wherever it stands: on top, what was
// current when it pushed becomes current again; below others, the push made
// over it inherits its predecessor. Nothing when it has no push.
void PopMsgOwner(TRuntime& rt, const void* owner);
// The window goes: every push of it is taken out as above, and neither the
// current owner nor a remembered one names it afterwards.
void ForgetMsgOwner(TRuntime& rt, const void* owner);
// The pushes not given back, oldest first.
const std::vector<TMsgOwnerPush>& MsgOwnerPushes(TRuntime& rt);

}  // namespace ferian
