#include "core/startup/msgbox.h"

#include "core/startup/runtime.h"

namespace ferian {

std::string MessageCaption(TMsgKind kind) {
  switch (kind) {
    case TMsgKind::Warning: return "Предупреждение"_w;
    case TMsgKind::Error: return "Ошибка"_w;
    case TMsgKind::Information: return "Информация"_w;
    case TMsgKind::YesNo:
    case TMsgKind::YesNoCancel: return "Подтверждение"_w;
    case TMsgKind::Plain: return "Фериан"_w;
  }
  return {};
}

std::string MsgDlgCaption(TMsgDlgType type) {
  switch (type) {
    case TMsgDlgType::Warning: return MessageCaption(TMsgKind::Warning);
    case TMsgDlgType::Error: return MessageCaption(TMsgKind::Error);
    case TMsgDlgType::Information: return MessageCaption(TMsgKind::Information);
    case TMsgDlgType::Confirmation: return MessageCaption(TMsgKind::YesNo);
    case TMsgDlgType::Custom: break;
  }
  return MessageCaption(TMsgKind::Plain);
}

TMsgResult ShowMessageBox(TRuntime& rt, std::string_view text, TMsgKind kind, TMsgResult defaultAnswer) {
  if (!rt.messages) return kind == TMsgKind::YesNo || kind == TMsgKind::YesNoCancel ? defaultAnswer : TMsgResult::Ok;
  return rt.messages->Show(kind, text, defaultAnswer);
}

TMsgResult ShowMessageBox(TRuntime& rt, std::string_view text, TMsgKind kind) {
  // The first button is the default one of a question box.
  return ShowMessageBox(rt, text, kind, TMsgResult::Yes);
}

int ShowMessageBox(TRuntime& rt, std::string_view text, int kind) {
  TMsgKind k = TMsgKind::Plain;
  switch (kind) {
    case 0: k = TMsgKind::Warning; break;
    case 1: k = TMsgKind::Error; break;
    case 2: k = TMsgKind::Information; break;
    case 3: k = TMsgKind::YesNo; break;
    case 4: k = TMsgKind::YesNoCancel; break;
    default: break;
  }
  switch (ShowMessageBox(rt, text, k)) {
    case TMsgResult::Ok: return kIdOk;
    case TMsgResult::Yes: return kIdYes;
    case TMsgResult::No: return kIdNo;
    case TMsgResult::Cancel: return kIdCancel;
  }
  return kIdOk;
}

void PushMsgOwner(TRuntime& rt, const void* owner) {
  rt.msgOwners.previous = rt.msgOwners.current;
  rt.msgOwners.current = owner;
}

void PopMsgOwner(TRuntime& rt) { rt.msgOwners.current = rt.msgOwners.previous; }

}  // namespace ferian
