#include "core/startup/msgbox.h"
#include "core/startup/msgowners.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "core/startup/runtime.h"
#include "core/text/text.h"

using namespace ferian;

namespace {

// Records what would be shown and answers as told.
class TRecordingMessages : public IMessageUi {
 public:
  TMsgResult answer = TMsgResult::No;
  std::vector<std::pair<TMsgKind, std::string>> shown;
  TMsgResult Show(TMsgKind kind, std::string_view text, TMsgResult) override {
    shown.emplace_back(kind, std::string(text));
    return kind == TMsgKind::YesNo || kind == TMsgKind::YesNoCancel ? answer : TMsgResult::Ok;
  }
};

}  // namespace

TEST(MessageBox, KindsByNumberAndAnswers) {
  TRuntime rt;
  auto ui = std::make_unique<TRecordingMessages>();
  TRecordingMessages* rec = ui.get();
  rt.messages = std::move(ui);
  EXPECT_EQ(ShowMessageBox(rt, "w", 0), kIdOk);
  EXPECT_EQ(ShowMessageBox(rt, "e", 1), kIdOk);
  EXPECT_EQ(ShowMessageBox(rt, "i", 2), kIdOk);
  EXPECT_EQ(ShowMessageBox(rt, "q", 3), kIdNo);
  rec->answer = TMsgResult::Cancel;
  EXPECT_EQ(ShowMessageBox(rt, "c", 4), kIdCancel);
  EXPECT_EQ(ShowMessageBox(rt, "other", 7), kIdOk);
  const std::vector<TMsgKind> kinds = {TMsgKind::Warning, TMsgKind::Error, TMsgKind::Information,
                                       TMsgKind::YesNo, TMsgKind::YesNoCancel, TMsgKind::Plain};
  ASSERT_EQ(rec->shown.size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(rec->shown[i].first, kinds[i]);
}

TEST(MessageBox, Captions) {
  EXPECT_EQ(MessageCaption(TMsgKind::Warning), std::string("Предупреждение"_w));
  EXPECT_EQ(MessageCaption(TMsgKind::Error), std::string("Ошибка"_w));
  EXPECT_EQ(MessageCaption(TMsgKind::Information), std::string("Информация"_w));
  EXPECT_EQ(MessageCaption(TMsgKind::YesNo), std::string("Подтверждение"_w));
  EXPECT_EQ(MessageCaption(TMsgKind::YesNoCancel), std::string("Подтверждение"_w));
  EXPECT_EQ(MessageCaption(TMsgKind::Plain), std::string("Фериан"_w));  // any other kind: the program's title
}

TEST(MessageBox, HeadlessQuestionsTakeTheDefaultButton) {
  TRuntime rt;
  EXPECT_EQ(ShowMessageBox(rt, "q", TMsgKind::YesNo), TMsgResult::Yes);
  EXPECT_EQ(ShowMessageBox(rt, "q", TMsgKind::YesNo, TMsgResult::No), TMsgResult::No);
}

TEST(MessageBox, OwnerStackRemembersOneLevel) {
  TRuntime rt;
  int app = 0, form = 0, progress = 0;
  rt.msgOwners.current = &app;
  PushMsgOwner(rt, &form);
  EXPECT_EQ(rt.msgOwners.current, &form);
  PopMsgOwner(rt);
  EXPECT_EQ(rt.msgOwners.current, &app);
  PushMsgOwner(rt, &form);
  PushMsgOwner(rt, &progress);
  PopMsgOwner(rt);
  EXPECT_EQ(rt.msgOwners.current, &form);
}

// The windows nest their pushes in these orders: the main window under
// everything; the configuration window with its dialogs over it; the
// protocol window with the progress window of a protocol writer over it, or
// a print preview that pushes nothing; the progress window of a check with
// the criteria window. Each window gives back its own push (by name) in any
// order, or goes without giving it back; after every step the current owner
// is one of the windows still alive, the one most recently pushed of them,
// or none.
struct TOwnerStep {
  char op;      // '+' push, '-' pop by name, 'x' the window goes
  char window;  // 'M' main, 'C' configuration, 'D' a configuration dialog, 'P' protocol, 'S' saving progress, 'K' check progress, 'A' criteria window
};

struct TOwnerCase {
  const char* name;
  std::vector<TOwnerStep> steps;
};

class MsgOwnerStack : public ::testing::TestWithParam<TOwnerCase> {};

TEST_P(MsgOwnerStack, CurrentIsTheLatestLiveWindow) {
  TRuntime rt;
  std::map<char, int> windows;  // stands for the windows' memory
  std::vector<char> live;       // pushes still standing, oldest first
  std::set<char> gone;
  for (const TOwnerStep& step : GetParam().steps) {
    const void* handle = &windows[step.window];
    switch (step.op) {
      case '+':
        // A new window may take the memory of one that went.
        PushMsgOwner(rt, handle);
        live.push_back(step.window);
        gone.erase(step.window);
        break;
      case '-':
        PopMsgOwner(rt, handle);
        for (std::size_t i = live.size(); i-- > 0;)
          if (live[i] == step.window) {
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
            break;
          }
        break;
      default:
        ForgetMsgOwner(rt, handle);
        live.erase(std::remove(live.begin(), live.end(), step.window), live.end());
        gone.insert(step.window);
        break;
    }
    const void* expected = live.empty() ? nullptr : static_cast<const void*>(&windows[live.back()]);
    EXPECT_EQ(rt.msgOwners.current, expected) << GetParam().name << ": after " << step.op << step.window;
    for (const TMsgOwnerPush& p : MsgOwnerPushes(rt))
      for (char g : gone) {
        EXPECT_NE(p.owner, &windows[g]) << GetParam().name;
        EXPECT_NE(p.before, &windows[g]) << GetParam().name;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, MsgOwnerStack,
    ::testing::Values(
        // The protocol window's writer shows "Сохранение результатов" over it;
        // then the protocol window closes and goes.
        TOwnerCase{"ProtocolThenSaving", {{'+', 'M'}, {'+', 'P'}, {'+', 'S'}, {'-', 'S'}, {'x', 'S'}, {'-', 'P'}, {'x', 'P'}}},
        // The saving progress window freed without its pop, then the protocol window.
        TOwnerCase{"SavingFreedOnTop", {{'+', 'M'}, {'+', 'P'}, {'+', 'S'}, {'x', 'S'}, {'-', 'P'}, {'x', 'P'}}},
        // The protocol window goes while the progress window is still over it.
        TOwnerCase{"ProtocolFreedUnderSaving", {{'+', 'M'}, {'+', 'P'}, {'+', 'S'}, {'x', 'P'}, {'-', 'S'}, {'x', 'S'}}},
        // Pops by name in the order the pushes were made.
        TOwnerCase{"PopsOutOfOrder", {{'+', 'M'}, {'+', 'P'}, {'+', 'S'}, {'-', 'P'}, {'-', 'S'}, {'x', 'P'}, {'x', 'S'}}},
        // The configuration window and a dialog over it, shown twice.
        TOwnerCase{"ConfigurationDialogs",
                   {{'+', 'M'}, {'+', 'C'}, {'+', 'D'}, {'-', 'D'}, {'+', 'D'}, {'-', 'D'}, {'x', 'D'}, {'-', 'C'}}},
        // A check's progress window with the criteria window; the next
        // check's progress window replaces it (frees it) before it is popped.
        TOwnerCase{"CheckProgressReplaced",
                   {{'+', 'M'}, {'+', 'K'}, {'+', 'A'}, {'-', 'A'}, {'x', 'A'}, {'x', 'K'}, {'+', 'K'}, {'-', 'K'}}},
        // A window pushed twice in a row goes at once.
        TOwnerCase{"PushedTwice", {{'+', 'M'}, {'+', 'P'}, {'+', 'P'}, {'+', 'S'}, {'x', 'P'}, {'-', 'S'}}},
        // The main window goes last, after everything else went; then nothing owns.
        TOwnerCase{"MainGoesLast", {{'+', 'M'}, {'+', 'P'}, {'-', 'P'}, {'x', 'P'}, {'x', 'M'}}},
        // The main window goes while a window over it stays (the configuration
        // window as the main window of a settings-only run outlives nothing).
        TOwnerCase{"MainGoesUnderADialog", {{'+', 'M'}, {'+', 'C'}, {'x', 'M'}, {'-', 'C'}}}),
    [](const ::testing::TestParamInfo<TOwnerCase>& param) { return std::string(param.param.name); });

// The whole session the protocol window's print and save broke: after the
// saving progress window and the protocol window are gone, the owner is the
// main window again, and the next protocol window gets the main window as
// its owner.
TEST(MessageBox, OwnerAfterAProtocolSaveIsTheMainWindow) {
  TRuntime rt;
  int main = 0, protocol = 0, saving = 0, next = 0;
  PushMsgOwner(rt, &main);
  PushMsgOwner(rt, &protocol);
  PushMsgOwner(rt, &saving);
  PopMsgOwner(rt, &saving);
  ForgetMsgOwner(rt, &saving);
  EXPECT_EQ(rt.msgOwners.current, &protocol);
  PopMsgOwner(rt, &protocol);
  ForgetMsgOwner(rt, &protocol);
  EXPECT_EQ(rt.msgOwners.current, &main);
  PushMsgOwner(rt, &next);
  EXPECT_EQ(MsgOwnerPushes(rt).back().before, &main);
  PopMsgOwner(rt, &next);
  EXPECT_EQ(rt.msgOwners.current, &main);
  // A pop of a window that never pushed changes nothing.
  PopMsgOwner(rt, &saving);
  EXPECT_EQ(rt.msgOwners.current, &main);
  ASSERT_EQ(MsgOwnerPushes(rt).size(), 1u);
}
