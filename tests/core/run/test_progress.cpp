/*
 * Checks the progress window and the throttled message pump without a screen or real waiting.
 * TCheckForm talks to a fake view and a scripted message box: the view counts calls in a TViewLog,
 * the box takes its answers from a queue. The runtime owns the current window, and a confirmed
 * stop is passed on through its flags CheckAborted and SkipIdentCodes. Answers and view flags
 * therefore have to be set before the call that uses them. The pump tests replace the clock by a
 * variable they move forward themselves.
 */
#include "core/run/progress.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/startup/runtime.h"
#include "core/text/text.h"

using namespace ferian;

namespace {

// Answers the questions from a queue and remembers them.
class TScriptedMessages : public IMessageUi {
 public:
  std::deque<TMsgResult> answers;
  std::vector<std::pair<TMsgKind, std::string>> asked;
  TMsgResult Show(TMsgKind kind, std::string_view text, TMsgResult def) override {
    asked.emplace_back(kind, std::string(text));
    // With the queue empty the caller's default is returned, so an unexpected question does not
    // fail by itself. Tests that care compare the size of asked, which is filled before the answer
    // is chosen.
    if (answers.empty()) return def;
    auto a = answers.front();
    answers.pop_front();
    return a;
  }
};

// Kept outside the view because the window owns its view, while a test needs the counters and
// switches from outside. All windows of one fixture write to the same log, so their counts add up.
struct TViewLog {
  int shown = 0, changed = 0, focus = 0, pinned = 0, hidden = 0, restored = 0;
  int activations = 0, deactivations = 0;
  bool trayWorks = true, animationWorks = true, cancelFocused = false;
  std::string hint;
};

class TFakeView : public ICheckFormView {
 public:
  explicit TFakeView(TViewLog& log) : log_(log) {}
  void ShowWindow() override { ++log_.shown; }
  void Changed() override { ++log_.changed; }
  // Sets the flag that CancelFocused reports, so the form can see that Cancel already has the
  // focus and need not ask for it again.
  void FocusCancel() override {
    ++log_.focus;
    log_.cancelFocused = true;
  }
  bool CancelFocused() const override { return log_.cancelFocused; }
  bool CreateTray(bool) override { return log_.trayWorks; }
  // Only the animated icon can fail here; a plain one succeeds even with animationWorks off. This
  // lets a test follow the second attempt after a failed first one.
  bool ActivateTray(bool animated) override {
    ++log_.activations;
    return !animated || log_.animationWorks;
  }
  void DeactivateTray() override { ++log_.deactivations; }
  void SetTrayHint(std::string_view hint) override { log_.hint = std::string(hint); }
  void HideWindow() override { ++log_.hidden; }
  void RestoreWindow(int) override { ++log_.restored; }
  void PinOnTop() override { ++log_.pinned; }

 private:
  TViewLog& log_;
};

struct Fixture {
  TRuntime rt;
  TScriptedMessages* msgs;
  TViewLog view;
  Fixture() {
    auto m = std::make_unique<TScriptedMessages>();
    // The plain pointer is taken before ownership goes to the runtime; it is valid only as long as
    // rt.messages holds this object.
    msgs = m.get();
    rt.messages = std::move(m);
    // The factory keeps the address of this fixture, so a fixture must not be copied or moved once
    // built. The tests create it as a local variable and leave it there.
    rt.CheckFormViews = [this](TCheckForm&) { return std::make_unique<TFakeView>(view); };
  }
};

}  // namespace

TEST(CheckForm, ShowSetsTextsGaugeAndCancel) {
  Fixture fx;
  TCheckForm& f = ShowCheckForm(fx.rt, false, "Подготовка к проверке"_w, "", "", 7);
  EXPECT_EQ(fx.rt.CheckProgressForm.get(), &f);
  EXPECT_EQ(f.Label1(), "Подготовка к проверке"_w);
  EXPECT_EQ(f.GaugeMax(), 7);
  EXPECT_EQ(f.Progress(), 0);
  EXPECT_FALSE(f.CancelVisible());
  EXPECT_EQ(fx.view.shown, 1);
  // From here on f refers to a destroyed window. What follows must go through the runtime, whose
  // pointer is null again.
  FreeCheckForm(fx.rt);
  EXPECT_EQ(fx.rt.CheckProgressForm, nullptr);
  // The free functions do nothing without a window.
  SetCheckLabel1(fx.rt, "x");
  StepCheckProgress(fx.rt, 1);
}

// No changes nothing in either mode. In the identification mode there are two ways to stop: Yes
// also sets SkipIdentCodes and changes the third label, while Cancel sets only CheckAborted and
// changes the second label, just as Yes does in the normal mode.
TEST(CheckForm, CancelAsksBeforeStopping) {
  struct Case {
    bool identMode;
    TMsgResult answer;
    bool aborted, skipIdent;
    bool label2Changed, label3Changed;
  };
  const Case cases[] = {
      {false, TMsgResult::No, false, false, false, false},
      {false, TMsgResult::Yes, true, false, true, false},
      {true, TMsgResult::No, false, false, false, false},
      {true, TMsgResult::Yes, true, true, false, true},
      {true, TMsgResult::Cancel, true, false, true, false},
  };
  for (const auto& c : cases) {
    Fixture fx;
    TCheckForm& f = ShowCheckForm(fx.rt, true, "doc", "mode", "data", 10);
    f.IdentCodeMode = c.identMode;
    fx.msgs->answers.push_back(c.answer);
    EXPECT_FALSE(f.CloseQuery());  // the window never closes
    ASSERT_EQ(fx.msgs->asked.size(), 1u);
    if (c.identMode) {
      EXPECT_EQ(fx.msgs->asked[0].first, TMsgKind::YesNoCancel);
      // Pos counts from 1, so 1 means that the question begins with this text; whatever follows it
      // is not checked.
      EXPECT_EQ(Pos("Прервать проверку кодов идентификации?"_w, fx.msgs->asked[0].second), 1);
    } else {
      EXPECT_EQ(fx.msgs->asked[0].first, TMsgKind::YesNo);
      EXPECT_EQ(fx.msgs->asked[0].second, "Прервать проверку?"_w);
    }
    EXPECT_EQ(fx.rt.CheckAborted, c.aborted);
    EXPECT_EQ(fx.rt.SkipIdentCodes, c.skipIdent);
    EXPECT_EQ(f.Label2(), c.label2Changed ? std::string("Завершение проверки..."_w) : "mode");
    EXPECT_EQ(f.Label3(),
              c.label3Changed ? std::string("Завершение проверки кодов идентифкации..."_w) : "data");
    // A confirmed stop disables Cancel, whichever answer brought it about; after No it stays
    // usable.
    EXPECT_EQ(f.CancelEnabled(), !c.aborted);
  }
}

TEST(CheckForm, KeysActAsCancelOnlyWhileCancelIsUsable) {
  Fixture fx;
  TCheckForm& f = ShowCheckForm(fx.rt, false, "", "", "", 1);
  for (auto k : {TCheckForm::TKey::Escape, TCheckForm::TKey::Enter, TCheckForm::TKey::Space})
    EXPECT_FALSE(f.KeyDown(k));
  // Without a Cancel button a close request is refused silently: the result is false and no
  // question has been asked.
  EXPECT_FALSE(f.CloseQuery());
  EXPECT_TRUE(fx.msgs->asked.empty());

  f.SetCheckCancelable(true);
  EXPECT_FALSE(f.KeyDown(TCheckForm::TKey::Other));
  // One answer for each of the three keys. KeyDown returns true after No as well, so the result
  // tells that the key was used, not that the check was stopped.
  fx.msgs->answers = {TMsgResult::No, TMsgResult::No, TMsgResult::Yes};
  EXPECT_TRUE(f.KeyDown(TCheckForm::TKey::Escape));
  EXPECT_TRUE(f.KeyDown(TCheckForm::TKey::Enter));
  EXPECT_FALSE(fx.rt.CheckAborted);
  EXPECT_TRUE(f.KeyDown(TCheckForm::TKey::Space));
  EXPECT_TRUE(fx.rt.CheckAborted);
  EXPECT_EQ(fx.msgs->asked.size(), 3u);
  // Disabled after the stop: no further question.
  EXPECT_FALSE(f.KeyDown(TCheckForm::TKey::Escape));
  EXPECT_EQ(fx.msgs->asked.size(), 3u);
}

// A close request asks whenever Cancel is shown, also once a stop has
// disabled it; the keys reach Cancel only while it is enabled.
TEST(CheckForm, CloseRequestAsksAgainAfterAStop) {
  Fixture fx;
  TCheckForm& f = ShowCheckForm(fx.rt, true, "", "", "", 1);
  // The second answer is No, yet CheckAborted must stay true: a stop once confirmed cannot be
  // taken back by a later question.
  fx.msgs->answers = {TMsgResult::Yes, TMsgResult::No};
  EXPECT_FALSE(f.CloseQuery());
  EXPECT_TRUE(fx.rt.CheckAborted);
  ASSERT_FALSE(f.CancelEnabled());
  EXPECT_FALSE(f.CloseQuery());
  EXPECT_EQ(fx.msgs->asked.size(), 2u);
  EXPECT_TRUE(fx.rt.CheckAborted);
  EXPECT_FALSE(f.KeyDown(TCheckForm::TKey::Escape));
  EXPECT_EQ(fx.msgs->asked.size(), 2u);
}

TEST(CheckForm, StopAbortsPendingRequest) {
  Fixture fx;
  TCheckForm& f = ShowCheckForm(fx.rt, true, "", "", "", 1);
  int aborted = 0;
  // The hook belongs to a request still running when the user stops the check. It has to be called
  // once and then be emptied, so that a later stop cannot abort the same request again.
  f.AbortPendingRequest = [&] { ++aborted; };
  fx.msgs->answers = {TMsgResult::Yes};
  f.CloseQuery();
  EXPECT_EQ(aborted, 1);
  EXPECT_FALSE(f.AbortPendingRequest);
}

TEST(CheckForm, StepKeepsGaugeInRangeAndShowsPercentInTray) {
  Fixture fx;
  TCheckForm& f = ShowCheckForm(fx.rt, true, "", "", "", 3);
  f.SetCheckTrayText("Проверка ДТ 1"_w);
  EXPECT_EQ(fx.view.hint, "Проверка ДТ 1"_w);
  // One step of three gives 33%. The next call adds 5, which would make 6, but the gauge stays at
  // its maximum of 3 and the hint shows 100% instead of 200%.
  f.StepCheckProgress(1);
  EXPECT_EQ(fx.view.hint, "Проверка ДТ 1 33%"_w);
  EXPECT_EQ(fx.view.focus, 1);  // Cancel became the active control
  f.StepCheckProgress(5);
  EXPECT_EQ(f.Progress(), 3);
  EXPECT_EQ(fx.view.hint, "Проверка ДТ 1 100%"_w);
  // Still 1 after the second step: the focus is requested only while Cancel does not have it.
  EXPECT_EQ(fx.view.focus, 1);
  // With a maximum of 0 no percentage can be computed, so the hint must fall back to the bare text
  // and the step must not divide by zero.
  f.SetGaugeMax(0);
  f.StepCheckProgress(1);
  EXPECT_EQ(fx.view.hint, "Проверка ДТ 1"_w);
  // SetCheckCancelable clears the tray text.
  f.SetCheckCancelable(false);
  EXPECT_EQ(f.TrayText(), "");
}

TEST(CheckForm, TrayAndCommandLineMode) {
  Fixture fx;
  fx.rt.CommandLineMode = true;
  fx.rt.settings.AIcon = true;
  // Makes the first, animated attempt fail. The form then tries again without animation, which
  // gives the two activations, and turns AIcon off so that the setting matches what works.
  fx.view.animationWorks = false;
  TCheckForm& f = ShowCheckForm(fx.rt, true, "", "", "", 1);
  EXPECT_TRUE(f.CanMinimize());
  // Only a lower bound, since how often the window is pinned on top is left open.
  EXPECT_GE(fx.view.pinned, 1);
  f.Minimized();
  EXPECT_TRUE(f.Hidden());
  EXPECT_EQ(fx.view.activations, 2);  // animated failed, still succeeded
  EXPECT_FALSE(fx.rt.settings.AIcon);
  f.RestoreCheckForm(kShow);
  EXPECT_FALSE(f.Hidden());
  EXPECT_EQ(fx.view.restored, 1);

  // Not cancelable, or not started by a calling program: no minimise icon.
  f.SetCheckCancelable(false);
  EXPECT_FALSE(f.CanMinimize());
  fx.rt.CommandLineMode = false;
  // Cancelable again, but no longer in command line mode: minimising needs both, so one of them
  // alone must not allow it.
  f.SetCheckCancelable(true);
  EXPECT_FALSE(f.CanMinimize());
}

TEST(CheckForm, WithoutTrayMinimisingDoesNotHide) {
  Fixture fx;
  // Has to be set before the window is shown, as TrayUsable is asked right after. Without a tray
  // icon a hidden window could not be brought back from there, so Minimized must leave it visible.
  fx.view.trayWorks = false;
  TCheckForm& f = ShowCheckForm(fx.rt, true, "", "", "", 1);
  EXPECT_FALSE(f.TrayUsable());
  f.SetCheckTrayText("x");
  EXPECT_EQ(fx.view.hint, "");
  f.Minimized();
  EXPECT_FALSE(f.Hidden());
  EXPECT_EQ(fx.view.hidden, 0);
}

TEST(CheckForm, ScopeFreesOnlyItsOwnWindow) {
  Fixture fx;
  {
    TCheckFormScope outer(fx.rt, false, "a", "", "", 1);
    {
      // The runtime has room for one window, so the inner one takes the place of the outer one.
      // When the inner scope ends the place is empty and the outer window does not return; the
      // outer scope then finds nothing of its own to free.
      TCheckFormScope inner(fx.rt, false, "b", "", "", 1);
      EXPECT_EQ(CurrentCheckForm(fx.rt)->Label1(), "b");
    }
    EXPECT_EQ(CurrentCheckForm(fx.rt), nullptr);
  }
  EXPECT_EQ(CurrentCheckForm(fx.rt), nullptr);
}

TEST(ThrottledPump, PassesOnAtMostOncePerInterval) {
  struct TCountingPump : IMessagePump {
    int* n;
    explicit TCountingPump(int* c) : n(c) {}
    void ProcessMessages() override { ++*n; }
  };
  int count = 0;
  auto t = std::chrono::steady_clock::time_point{};
  // The clock function reads t by reference, so adding to t is what lets time pass. The first call
  // goes through at once, although the clock stands at its zero point and no interval has passed.
  TThrottledPump pump(std::make_unique<TCountingPump>(&count), std::chrono::milliseconds(30),
                      [&] { return t; });
  pump.ProcessMessages();
  EXPECT_EQ(count, 1);
  for (int i = 0; i < 1000; ++i) pump.ProcessMessages();
  EXPECT_EQ(count, 1);
  // The limit is tested from both sides: 29 ms after the last call passed on is too early, and
  // exactly 30 ms is enough.
  t += std::chrono::milliseconds(29);
  pump.ProcessMessages();
  EXPECT_EQ(count, 1);
  t += std::chrono::milliseconds(1);
  pump.ProcessMessages();
  EXPECT_EQ(count, 2);
}

// Repaints go to the window toolkit's repaint, never to its full processing,
// at most once per interval counted apart from the full ones.
TEST(ThrottledPump, PassesRepaintsOnAsRepaintsOncePerInterval) {
  // Two counters, because a repaint wrongly sent to the full processing would show up in the other
  // one.
  struct TCountingPump : IMessagePump {
    int* full;
    int* paints;
    TCountingPump(int* f, int* p) : full(f), paints(p) {}
    void ProcessMessages() override { ++*full; }
    void ProcessPaintMessages() override { ++*paints; }
  };
  int full = 0, paints = 0;
  auto t = std::chrono::steady_clock::time_point{};
  TThrottledPump pump(std::make_unique<TCountingPump>(&full, &paints), std::chrono::milliseconds(30),
                      [&] { return t; });
  pump.ProcessPaintMessages();
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(full, 0);
  pump.ProcessMessages();  // a repaint just now does not hold back the full processing
  EXPECT_EQ(full, 1);
  for (int i = 0; i < 1000; ++i) pump.ProcessPaintMessages();
  EXPECT_EQ(paints, 1);
  t += std::chrono::milliseconds(30);
  pump.ProcessPaintMessages();
  EXPECT_EQ(paints, 2);
  // The full count is still 1, so the later repaints, including the one after the interval, never
  // turned into full processing.
  EXPECT_EQ(full, 1);
}
