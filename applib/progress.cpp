/*
 * Keeps a stack of nested progress steps in the library state and drives a caption, a bar and a
 * status panel from it. Starting a step saves what the display shows and then draws the new step;
 * ending it pops that saved state and puts it back, so starts and ends have to pair up. Steps in
 * between pass a time throttle shared by all levels. Quiet mode turns starting, stepping and
 * ending into no-ops, and a pending abort surfaces as an exception from starting or stepping,
 * before the stack is touched.
 */
#include "applib/progress.h"

#include <chrono>
#include <cmath>

#include "applib/appstate.h"
#include "applib/logfiles.h"
#include "applib/system.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"

namespace ferian::applib {

namespace {

// Rounded half to the even neighbour, as the percentage and the width are.
int RoundHalfEven(double value) { return static_cast<int>(std::nearbyint(value)); }

// The TickMs hook, when set, replaces the steady clock. Callers use only differences of these
// values, so the origin does not matter.
long long NowMs(TAppLibState& state) {
  if (state.TickMs) return state.TickMs();
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Pump(TRuntime& rt, bool noMessagePump) {
  if (!noMessagePump && rt.pump) rt.pump->ProcessMessages();
}

// Nothing in quiet mode; a pending abort request is served once.
bool ProgressAllowed(TAppLibState& state) {
  // Tested first, so a request made in quiet mode stays pending rather than being consumed.
  if (state.QuietMode) return false;
  if (state.AbortRequest) {
    // Cleared before the throw; otherwise the next operation would be aborted by the same request.
    state.AbortRequest = false;
    throw EAbortOperation{};
  }
  return true;
}

}  // namespace

// ---- status-bar progress ------------------------------------------------------------------

void PanelProgress(TRuntime& rt, IStatusPanel& panel, int maximum, int position, std::string_view text) {
  const int index = panel.Index();
  // Checked before anything is drawn, because the index addresses PanelDoneWidth below.
  if (index < 0 || index >= kProgressPanels)
    throw EAppLibError("Не хвататет размерности массива StatusPanelsProgress: "_w + std::to_string(index));
  TAppLibState& state = AppLib(rt);
  panel.SetText(text);
  if (maximum <= 0) {
    // Forgetting the width makes the next run start from 0, matching the plain panel.
    state.PanelDoneWidth[index] = 0;
    panel.ShowDone(0);
    return;
  }
  // The panel is read back after SetText, so an empty text turns into the percentage: maximum 8
  // and position 1 give 12.5, shown as "12%".
  if (panel.Text().empty()) panel.SetText(std::to_string(RoundHalfEven(100.0 / maximum * position)) + "%");
  const int done = RoundHalfEven(static_cast<double>(panel.Width()) / maximum * position);
  // An unchanged pixel width needs no repaint or message pumping; the text has already been set
  // above.
  if (done == state.PanelDoneWidth[index]) return;
  state.PanelDoneWidth[index] = done;
  panel.ShowDone(done);
  Pump(rt, false);
}

void ShowProgressOn(TRuntime& rt, const TProgressTarget& target, int maximum, int position, std::string_view text) {
  TAppLibState& state = AppLib(rt);
  if (target.panel) {
    // StepProgress passes -1, so the panel reuses the text and maximum stored by the last call
    // with a non-negative maximum.
    if (maximum >= 0) {
      state.LastProgressText = std::string(text.substr(0, 255));
      state.LastProgressMax = maximum;
    }
    PanelProgress(rt, *target.panel, state.LastProgressMax, position, state.LastProgressText);
  } else if (target.bar) {
    if (maximum >= 0) target.bar->SetMax(maximum);
    target.bar->SetPosition(position);
  }
}

// ---- the progress stack ---------------------------------------------------------------

void RegisterProgressDisplay(TRuntime& rt, const TProgressDisplay& display) { AppLib(rt).ProgressDisplay = display; }

// Stores only the display to return to; StartProgress fills in the step's own maximum, caption and
// start time afterwards.
void PushProgressState(TRuntime& rt, std::string_view caption, int position, int maximum) {
  TAppLibState::TProgressLevel level;
  level.savedCaption = std::string(caption);
  level.savedPosition = position;
  level.savedMaximum = maximum;
  AppLib(rt).ProgressStack.push_back(std::move(level));
}

bool PopProgressState(TRuntime& rt, std::string& caption, int& position, int& maximum) {
  auto& stack = AppLib(rt).ProgressStack;
  // The output arguments stay untouched when there is nothing to pop.
  if (stack.empty()) return false;
  caption = stack.back().savedCaption;
  position = stack.back().savedPosition;
  maximum = stack.back().savedMaximum;
  stack.pop_back();
  return true;
}

int ProgressDepth(TRuntime& rt) { return static_cast<int>(AppLib(rt).ProgressStack.size()); }

void StartProgress(TRuntime& rt, std::string_view caption, int maximum, bool noMessagePump) {
  TAppLibState& state = AppLib(rt);
  if (!ProgressAllowed(state)) return;
  const TProgressDisplay& display = state.ProgressDisplay;
  if (maximum < 0) maximum = 0;
  // Only the outermost step switches the cursor on; EndProgress switches it off once the stack is
  // empty again.
  if (state.ProgressStack.empty() && display.setBusyCursor) display.setBusyCursor(true);

  // Must precede the drawing below, since it captures the enclosing step's display.
  PushProgressState(rt, display.caption ? display.caption->Text() : std::string(),
                    display.bar ? display.bar->Position() : 0, display.bar ? display.bar->Max() : 1);
  TAppLibState::TProgressLevel& level = state.ProgressStack.back();
  level.maximum = maximum;
  level.caption = std::string(caption);
  level.startMs = NowMs(state);

  if (display.caption && display.caption->Text() != caption) display.caption->SetText(caption);
  // A nested step of at most one unit leaves the enclosing bar as it is.
  const bool nested = state.ProgressStack.size() > 1;
  if (display.bar && !(nested && maximum <= 1)) {
    display.bar->SetMax(maximum);
    display.bar->SetPosition(0);
  }
  ShowProgressOn(rt, display.target, maximum, 0, caption);
  Pump(rt, noMessagePump);
}

void StepProgress(TRuntime& rt, int position, bool noMessagePump, std::string_view caption) {
  TAppLibState& state = AppLib(rt);
  // Runs ahead of the throttle, so an abort is served even by a call that would be dropped.
  if (!ProgressAllowed(state)) return;
  const long long now = NowMs(state);
  // At most one update per 100 ms; a clock that went back updates.
  if (state.Stepped && now >= state.LastStepMs && now - state.LastStepMs < 100) return;
  state.Stepped = true;
  // Not reset by StartProgress: with the last update at 1000, a call at 1099 is dropped and one at
  // 1100 passes, whichever step it belongs to.
  state.LastStepMs = now;

  const TProgressDisplay& display = state.ProgressDisplay;
  ShowProgressOn(rt, display.target, -1, position, caption);
  const auto depth = state.ProgressStack.size();
  // Position 0 of a nested step would throw the enclosing bar back, so it is skipped. Leaving here
  // also leaves the caption as it is.
  if (!display.bar || depth == 0 || (depth > 1 && position == 0) || position == display.bar->Position()) return;
  display.bar->SetPosition(position);
  Pump(rt, noMessagePump);
  if (!caption.empty() && display.caption && display.caption->Text() != caption) display.caption->SetText(caption);
}

void EndProgress(TRuntime& rt) {
  TAppLibState& state = AppLib(rt);
  // Unlike starting and stepping, ending does not look at the abort request.
  if (state.QuietMode) return;
  const TProgressDisplay& display = state.ProgressDisplay;
  ShowProgressOn(rt, display.target, 0, 0, "");
  if (state.ProgressStack.empty()) {
    if (display.bar) display.bar->SetPosition(0);
    if (display.caption) display.caption->SetText("");
    return;
  }
  // Refers into the stack, so it has to be used before the pop below.
  const TAppLibState::TProgressLevel& level = state.ProgressStack.back();
  const long long waited = NowMs(state) - level.startMs;
  // Logs only steps longer than 20 seconds; whole seconds are written, so 20500 ms appears as 20.
  if (state.DebugLogOn && display.bar && waited > 20000)
    WriteStackToLog(rt, " Count: " + std::to_string(level.maximum) + "  Waited: " + std::to_string(waited / 1000) +
                            " sec : " + level.caption);

  std::string caption;
  int position = 0, maximum = 1;
  PopProgressState(rt, caption, position, maximum);
  if (state.ProgressStack.empty()) {
    // After the outermost step the bar goes back to 0 instead of its saved position, while maximum
    // and caption are restored.
    position = 0;
    if (display.setBusyCursor) display.setBusyCursor(false);
  }
  if (display.bar) {
    // The maximum goes first so that the position is set against the range it was saved with.
    if (display.bar->Max() != maximum) display.bar->SetMax(maximum);
    if (display.bar->Position() != position) display.bar->SetPosition(position);
  }
  if (display.caption && display.caption->Text() != caption) display.caption->SetText(caption);
}

}  // namespace ferian::applib
