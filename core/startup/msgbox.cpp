#include "core/startup/msgbox.h"

#include "core/startup/msgowners.h"
#include "core/startup/runtime.h"
#include "core/startup/stopsignal.h"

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
  const TMsgResult unattended =
      kind == TMsgKind::YesNo || kind == TMsgKind::YesNoCancel ? defaultAnswer : TMsgResult::Ok;
  if (!rt.messages) return unattended;
  // A batch run that a stop signal ends waits for nobody: the text goes to the log.
  if (StopSignal() != 0) {
    rt.WriteLog(text);
    return unattended;
  }
  const TMsgResult answer = rt.messages->Show(kind, text, defaultAnswer);
  // A box a stop signal closed was answered by nobody.
  return StopSignal() != 0 ? unattended : answer;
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

namespace {

// The stack lives as long as the runtime, across check runs.
struct TMsgOwnerStack {
  std::vector<TMsgOwnerPush> pushes;
};

std::vector<TMsgOwnerPush>& Pushes(TRuntime& rt) { return rt.Service<TMsgOwnerStack>().pushes; }

// The previous owner is the one a pop of the last push restores.
void NotePrevious(TRuntime& rt) {
  const auto& pushes = Pushes(rt);
  rt.msgOwners.previous = pushes.empty() ? nullptr : pushes.back().before;
}

// Takes out the push at index i: on top its predecessor becomes current,
// otherwise the push above it takes over its predecessor.
void TakeOut(TRuntime& rt, std::size_t i) {
  auto& pushes = Pushes(rt);
  const TMsgOwnerPush gone = pushes[i];
  if (i + 1 == pushes.size()) {
    if (rt.msgOwners.current == gone.owner) rt.msgOwners.current = gone.before;
  } else if (pushes[i + 1].before == gone.owner) {
    pushes[i + 1].before = gone.before;
  }
  pushes.erase(pushes.begin() + static_cast<std::ptrdiff_t>(i));
  NotePrevious(rt);
}

}  // namespace

void PushMsgOwner(TRuntime& rt, const void* owner) {
  Pushes(rt).push_back({owner, rt.msgOwners.current});
  rt.msgOwners.current = owner;
  NotePrevious(rt);
}

void PopMsgOwner(TRuntime& rt) {
  if (!Pushes(rt).empty()) TakeOut(rt, Pushes(rt).size() - 1);
}

void PopMsgOwner(TRuntime& rt, const void* owner) {
  auto& pushes = Pushes(rt);
  for (std::size_t i = pushes.size(); i-- > 0;)
    if (pushes[i].owner == owner) {
      TakeOut(rt, i);
      return;
    }
}

void ForgetMsgOwner(TRuntime& rt, const void* owner) {
  if (!owner) return;
  auto& pushes = Pushes(rt);
  // What stood before the window where it was remembered: its own
  // predecessor when it had pushed, none for a window that was made current
  // without a push.
  const void* instead = nullptr;
  for (std::size_t i = 0; i < pushes.size();) {
    TMsgOwnerPush& p = pushes[i];
    if (p.before == owner) p.before = instead;
    if (p.owner == owner) {
      instead = p.before;
      if (i + 1 == pushes.size() && rt.msgOwners.current == owner) rt.msgOwners.current = instead;
      pushes.erase(pushes.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    ++i;
  }
  if (rt.msgOwners.current == owner) rt.msgOwners.current = instead;
  NotePrevious(rt);
}

const std::vector<TMsgOwnerPush>& MsgOwnerPushes(TRuntime& rt) { return Pushes(rt); }

}  // namespace ferian
