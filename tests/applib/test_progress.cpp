/*
 * Checks how progress is drawn on a status panel or a bar, and how nested operations share one
 * display. Small fakes record what was drawn, so a test calls a progress function and reads the
 * fakes back. StartProgress and EndProgress work as a stack kept in the runtime: each start must
 * be matched by an end, which brings back the outer caption, maximum and position. StepProgress
 * goes through a time limit, so the fixture supplies a clock that the tests move by hand.
 */
#include "applib/progress.h"

#include <gtest/gtest.h>

#include "applib/appstate.h"
#include "applib/system.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"

namespace ferian::applib {
namespace {

struct TFakePanel : IStatusPanel {
  int index = 1;
  int width = 200;
  std::string text;
  // Starts at -1, a width no drawing produces here, so an untouched panel differs from one drawn
  // at 0.
  int done = -1;
  int Index() const override { return index; }
  int Width() const override { return width; }
  std::string Text() const override { return text; }
  void SetText(std::string_view t) override { text = std::string(t); }
  void ShowDone(int w) override { done = w; }
};

struct TFakeBar : IProgressBar {
  int max = 100;
  int position = 0;
  int Max() const override { return max; }
  void SetMax(int m) override { max = m; }
  int Position() const override { return position; }
  void SetPosition(int p) override { position = p; }
};

struct TFakeCaption : ICaptionView {
  std::string text;
  std::string Text() const override { return text; }
  void SetText(std::string_view t) override { text = std::string(t); }
};

TEST(StatusPanelProgress, PercentageWidthAndKeptMaximum) {
  TRuntime rt;
  TFakePanel panel;
  const TProgressTarget target{&panel, nullptr};
  // 50 of 200 is 25%, and a quarter of the 200-pixel panel is 50.
  ShowProgressOn(rt, target, 200, 50, "");
  EXPECT_EQ(panel.text, "25%");
  EXPECT_EQ(panel.done, 50);
  // A maximum of -1 keeps the earlier 200, so 100 is 50%. The text passed with it is not shown.
  ShowProgressOn(rt, target, -1, 100, "ignored");
  EXPECT_EQ(panel.text, "50%");
  EXPECT_EQ(panel.done, 100);
  ShowProgressOn(rt, target, 200, 100, "Чтение"_w);
  EXPECT_EQ(panel.text, "Чтение"_w);
  // A zero maximum must give an empty bar without dividing by it. The width is also kept in the
  // runtime under the panel's index, here 1.
  ShowProgressOn(rt, target, 0, 0, "");
  EXPECT_EQ(panel.done, 0);
  EXPECT_EQ(AppLib(rt).PanelDoneWidth[1], 0);
  // Halves go to the even neighbour: 1/8 of 4 pixels is 0.5, 3/8 is 1.5.
  panel.width = 4;
  ShowProgressOn(rt, target, 8, 1, "");
  EXPECT_EQ(panel.done, 0);
  ShowProgressOn(rt, target, 8, 3, "");
  EXPECT_EQ(panel.done, 2);
  EXPECT_EQ(panel.text, "38%");  // 37.5 goes to 38
}

TEST(StatusPanelProgress, PanelBeyondTheArrayIsRefused) {
  TRuntime rt;
  TFakePanel panel;
  panel.index = 10;
  try {
    PanelProgress(rt, panel, 10, 1, "");
    // Without this line the test would pass when nothing is thrown.
    FAIL();
  } catch (const EAppLibError& e) {
    EXPECT_EQ(e.what(), std::string("Не хвататет размерности массива StatusPanelsProgress: 10"_w));
  }
  TFakeBar bar;
  ShowProgressOn(rt, TProgressTarget{nullptr, &bar}, 30, 7, "");
  EXPECT_EQ(bar.max, 30);
  EXPECT_EQ(bar.position, 7);
  ShowProgressOn(rt, TProgressTarget{nullptr, &bar}, -1, 9, "");
  EXPECT_EQ(bar.max, 30);
}

struct ProgressFixture : ::testing::Test {
  TRuntime rt;
  TFakeBar bar;
  TFakeCaption caption;
  long long now = 1000;
  // Static because the callback in SetUp captures nothing. Its value would carry over from one
  // test to the next, so SetUp resets it.
  static inline int busy = 0;
  void SetUp() override {
    busy = 0;
    RegisterProgressDisplay(rt, TProgressDisplay{&caption, &bar, {}, [](bool on) { busy += on ? 1 : -1; }});
    // Replaces the clock, so time stands still until a test changes now.
    AppLib(rt).TickMs = [this] { return now; };
  }
};

TEST_F(ProgressFixture, NestedStepsRestoreTheOuterDisplay) {
  StartProgress(rt, "outer", 10, true);
  EXPECT_EQ(busy, 1);
  EXPECT_EQ(caption.text, "outer");
  EXPECT_EQ(bar.max, 10);
  // The clock has not moved since the start, yet this first step is drawn: the time limit does not
  // hold back the first update after a start.
  StepProgress(rt, 5, true, "");
  EXPECT_EQ(bar.position, 5);
  StartProgress(rt, "inner", 3, true);
  EXPECT_EQ(caption.text, "inner");
  EXPECT_EQ(bar.max, 3);
  EXPECT_EQ(bar.position, 0);
  EXPECT_EQ(ProgressDepth(rt), 2);
  // Ending the inner operation restores all three parts of the outer display, including the
  // position 5 that the inner start had set to 0.
  EndProgress(rt);
  EXPECT_EQ(caption.text, "outer");
  EXPECT_EQ(bar.max, 10);
  EXPECT_EQ(bar.position, 5);
  EndProgress(rt);
  EXPECT_EQ(ProgressDepth(rt), 0);
  // The busy calls must balance over the whole nesting, or the program would stay marked as busy.
  EXPECT_EQ(busy, 0);
  EXPECT_EQ(bar.position, 0);
  EXPECT_EQ(caption.text, "");
  EndProgress(rt);  // an empty stack only resets the display
  EXPECT_EQ(bar.position, 0);
}

TEST_F(ProgressFixture, SmallNestedStepKeepsTheBarAndUpdatesAreThrottled) {
  StartProgress(rt, "outer", 10, true);
  StepProgress(rt, 4, true, "");
  // An operation of one unit takes a place on the stack but leaves the bar at 4 of 10, so short
  // inner jobs do not make it jump.
  StartProgress(rt, "one unit", 1, true);
  EXPECT_EQ(bar.max, 10);
  EXPECT_EQ(bar.position, 4);
  EndProgress(rt);
  now += 50;
  StepProgress(rt, 6, true, "");  // 50 ms after the last update: dropped
  EXPECT_EQ(bar.position, 4);
  now += 60;
  // Now 110 ms have passed since the last drawn update, because the dropped step did not restart
  // the wait.
  StepProgress(rt, 6, true, "next");
  EXPECT_EQ(bar.position, 6);
  EXPECT_EQ(caption.text, "next");
  now -= 500;  // a clock that went back updates
  StepProgress(rt, 7, true, "");
  EXPECT_EQ(bar.position, 7);
  EndProgress(rt);
}

TEST_F(ProgressFixture, QuietModeAndAbortRequest) {
  AppLib(rt).QuietMode = true;
  StartProgress(rt, "quiet", 10, true);
  // In quiet mode a start puts nothing on the stack.
  EXPECT_EQ(ProgressDepth(rt), 0);
  AppLib(rt).QuietMode = false;
  AppLib(rt).AbortRequest = true;
  // The pending request is raised as an exception by the next start, which also clears the flag.
  // Nothing is pushed, so the start after it works and brings the depth to 1.
  EXPECT_THROW(StartProgress(rt, "x", 10, true), EAbortOperation);
  EXPECT_FALSE(AppLib(rt).AbortRequest);
  StartProgress(rt, "x", 10, true);
  EXPECT_EQ(ProgressDepth(rt), 1);
  std::string savedCaption;
  int position = -1, maximum = -1;
  // The order here is position, then maximum, the reverse of ShowProgressOn. The pop returns the
  // newest entry, so "pushed" comes back before "x".
  PushProgressState(rt, "pushed", 3, 9);
  ASSERT_TRUE(PopProgressState(rt, savedCaption, position, maximum));
  EXPECT_EQ(savedCaption, "pushed");
  EXPECT_EQ(position, 3);
  EXPECT_EQ(maximum, 9);
}

}  // namespace
}  // namespace ferian::applib
