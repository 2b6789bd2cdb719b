// The one message box of the core and the checkers: five kinds (warning,
// error, information, yes/no and yes/no/cancel question), shown through the
// runtime's IMessageUi (windows, or the log in a headless run), owned by the
// window that most recently made itself the owner.
#pragma once

#include <string>
#include <string_view>

#include "core/startup/userio.h"

namespace ferian {

class TRuntime;

// Owner of message boxes: the current one and the previous one (one level of
// memory). The handles are opaque to the core (the Qt layer keeps its windows).
struct TMsgOwners {
  const void* current = nullptr;
  const void* previous = nullptr;
};

// The answers as the system numbers them (kept for callers that compare numbers).
enum : int { kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7 };

// The caption of a message kind: "Предупреждение", "Ошибка", "Информация",
// "Подтверждение" (both questions).
std::string MessageCaption(TMsgKind kind);
// The caption of a dialog type: the caption of the matching kind, the
// program's name for Custom.
std::string MsgDlgCaption(TMsgDlgType type);

// Shows the text; Ok for the plain kinds, the answer for the questions. In a
// run without a person the question takes defaultAnswer (Yes for yes/no, Cancel
// for yes/no/cancel when none is given); so does a batch run that a stop signal
// ends (core/startup/stopsignal.h), the text written to the log instead.
TMsgResult ShowMessageBox(TRuntime& rt, std::string_view text, TMsgKind kind);
TMsgResult ShowMessageBox(TRuntime& rt, std::string_view text, TMsgKind kind, TMsgResult defaultAnswer);
// The entry by number: 0 warning, 1 error, 2 information, 3 yes/no, 4
// yes/no/cancel; any other number shows a plain information box. Returns the
// answer as the system numbers it (kIdOk, kIdYes, kIdNo, kIdCancel).
int ShowMessageBox(TRuntime& rt, std::string_view text, int kind);

// The window becomes the owner; the owner so far becomes the previous one.
void PushMsgOwner(TRuntime& rt, const void* owner);
// The previous owner becomes the current one again.
void PopMsgOwner(TRuntime& rt);

}  // namespace ferian
