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
  rt.msgOwners.pushed.push_back({owner, rt.msgOwners.current});
  rt.msgOwners.current = owner;
}

namespace {

// Takes out the push at index i: on top its predecessor becomes current,
// otherwise the push above it takes over its predecessor.
void TakeOut(TMsgOwners& owners, std::size_t i) {
  const TMsgOwners::TPushed gone = owners.pushed[i];
  if (i + 1 == owners.pushed.size()) {
    if (owners.current == gone.owner) owners.current = gone.before;
  } else if (owners.pushed[i + 1].before == gone.owner) {
    owners.pushed[i + 1].before = gone.before;
  }
  owners.pushed.erase(owners.pushed.begin() + static_cast<std::ptrdiff_t>(i));
}

}  // namespace

void PopMsgOwner(TRuntime& rt) {
  if (!rt.msgOwners.pushed.empty()) TakeOut(rt.msgOwners, rt.msgOwners.pushed.size() - 1);
}

void PopMsgOwner(TRuntime& rt, const void* owner) {
  auto& pushed = rt.msgOwners.pushed;
  for (std::size_t i = pushed.size(); i-- > 0;)
    if (pushed[i].owner == owner) {
      TakeOut(rt.msgOwners, i);
      return;
    }
}

void ForgetMsgOwner(TRuntime& rt, const void* owner) {
  if (!owner) return;
  TMsgOwners& owners = rt.msgOwners;
  // What stood before the window where it was remembered: its own
  // predecessor when it had pushed, none for a window that was made current
  // without a push (the main window before any other).
  const void* instead = nullptr;
  for (std::size_t i = 0; i < owners.pushed.size();) {
    TMsgOwners::TPushed& p = owners.pushed[i];
    if (p.before == owner) p.before = instead;
    if (p.owner == owner) {
      instead = p.before;
      if (i + 1 == owners.pushed.size() && owners.current == owner) owners.current = instead;
      owners.pushed.erase(owners.pushed.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  if (owners.current == owner) owners.current = instead;
}

}  // namespace ferian
