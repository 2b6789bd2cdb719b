// The progress window of a check run, of a protocol save and of the document
// viewer: document, mode and data texts, a gauge, a Cancel button that stops a
// check after a confirmation, and a tray icon while it is minimised.
//
// TCheckForm holds the window's state and its logic (what Cancel does, what
// the tray hint says). A window toolkit shows it through ICheckFormView; a run
// without a display has no view and the form only keeps its state, so the
// checkers, the driver and the protocol writers work the same way either way.
//
// At most one progress window exists at a time: TRuntime::CheckProgressForm.
// Callers reach it through the free functions below, which do nothing when no
// window exists (a checker run from a test, for example).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/startup/userio.h"

namespace ferian {

class TRuntime;
class TCheckForm;

// The show commands of RestoreCheckForm.
inline constexpr int kShowNormal = 1;
inline constexpr int kShow = 5;

// What a window toolkit does for a progress window. The form tells its view
// after every change; the view reads the state back from the form.
class ICheckFormView {
 public:
  virtual ~ICheckFormView() = default;
  // Shows the window without making it modal.
  virtual void ShowWindow() = 0;
  // Labels, gauge, Cancel button or border icons changed.
  virtual void Changed() = 0;
  // Makes the Cancel button the window's active control.
  virtual void FocusCancel() = 0;
  // True when the Cancel button is the active control.
  virtual bool CancelFocused() const = 0;
  // The tray icon: false from CreateTray when the icon could not be made.
  virtual bool CreateTray(bool animated) = 0;
  virtual bool ActivateTray(bool animated) = 0;
  virtual void DeactivateTray() = 0;
  virtual void SetTrayHint(std::string_view hint) = 0;
  virtual void HideWindow() = 0;
  virtual void RestoreWindow(int showCommand) = 0;
  // Keeps the window above the calling program (batch runs).
  virtual void PinOnTop() = 0;
};

using TCheckFormViewFactory = std::function<std::unique_ptr<ICheckFormView>(TCheckForm&)>;

class TCheckForm {
 public:
  // A form without a view: the state alone (runs without a display).
  explicit TCheckForm(TRuntime& rt);
  ~TCheckForm();
  TCheckForm(const TCheckForm&) = delete;
  TCheckForm& operator=(const TCheckForm&) = delete;

  // ---- what callers write directly ----
  void SetLabel1(std::string_view text);  // document text
  void SetLabel2(std::string_view text);  // mode text
  void SetLabel3(std::string_view text);  // box, table or reference at work
  void SetGaugeMin(long long value);
  void SetGaugeMax(long long value);
  void SetProgress(long long value);  // kept within minimum and maximum
  void SetCancelEnabled(bool enabled);
  // The identification-code check sets this while it runs.
  bool IdentCodeMode = false;

  // ---- the window's operations ----
  void StepCheckProgress(long long n);
  void SetCheckCancelable(bool cancelable);
  void SetCheckTrayText(std::string_view text);
  void HideCheckFormToTray();
  void RestoreCheckForm(int showCommand);
  void PinCheckFormOnTop();
  // The window was minimised (the size message): it goes into the tray.
  void Minimized();
  // The Cancel logic. Cancel, Escape, Enter and Space and every close request
  // end here. It only sets the stop flags and captions; it never closes.
  // Returns false always: the window refuses to be closed.
  bool CloseQuery();
  // A key of the window or its button; true when it was taken as Cancel.
  enum class TKey { Escape, Enter, Space, Other };
  bool KeyDown(TKey key);

  // A pending registry request: the session sets the abort routine while a
  // request waits and clears it afterwards; a confirmed stop calls it.
  std::function<void()> AbortPendingRequest;

  // ---- state, for the view and for tests ----
  const std::string& Label1() const { return label1_; }
  const std::string& Label2() const { return label2_; }
  const std::string& Label3() const { return label3_; }
  long long GaugeMin() const { return gaugeMin_; }
  long long GaugeMax() const { return gaugeMax_; }
  long long Progress() const { return progress_; }
  bool CancelVisible() const { return cancelVisible_; }
  bool CancelEnabled() const { return cancelEnabled_; }
  // Border icons system menu and minimise (else none).
  bool CanMinimize() const { return canMinimize_; }
  const std::string& TrayText() const { return trayText_; }
  const std::string& TrayHint() const { return trayHint_; }
  bool TrayUsable() const { return trayUsable_; }
  bool Hidden() const { return hidden_; }
  const std::string& Caption() const { return caption_; }
  void SetCaption(std::string_view text);
  ICheckFormView* View() const { return view_.get(); }
  TRuntime& Runtime() const { return rt_; }
  // Gives the form its window; the tray icon is made with it.
  void AttachView(std::unique_ptr<ICheckFormView> view);

 private:
  void Changed();
  void SetTrayHint(std::string_view hint);

  TRuntime& rt_;
  std::unique_ptr<ICheckFormView> view_;
  std::string caption_;
  std::string label1_, label2_, label3_;
  long long gaugeMin_ = 0, gaugeMax_ = 100, progress_ = 0;
  bool cancelVisible_ = false;
  bool cancelEnabled_ = true;
  bool canMinimize_ = false;
  std::string trayText_, trayHint_;
  bool trayUsable_ = false;
  bool animatedIcon_ = false;
  bool hidden_ = false;
};

// Creates a new progress window (freeing an earlier one), stores it in the
// runtime, and shows it. The caller frees it with FreeCheckForm when its
// operation ends, also after a failure (TCheckFormScope does that).
TCheckForm& ShowCheckForm(TRuntime& rt, bool cancelable, std::string_view documentText,
                          std::string_view modeText, std::string_view dataText, long long maximum);
void FreeCheckForm(TRuntime& rt) noexcept;

class TCheckFormScope {
 public:
  TCheckFormScope(TRuntime& rt, bool cancelable, std::string_view documentText,
                  std::string_view modeText, std::string_view dataText, long long maximum);
  ~TCheckFormScope();
  TCheckFormScope(const TCheckFormScope&) = delete;
  TCheckFormScope& operator=(const TCheckFormScope&) = delete;
  TCheckForm& Form() { return form_; }

 private:
  TRuntime& rt_;
  TCheckForm& form_;
};

// The same operations on the current window; nothing without one.
TCheckForm* CurrentCheckForm(TRuntime& rt);
void SetCheckLabel1(TRuntime& rt, std::string_view text);
void SetCheckLabel2(TRuntime& rt, std::string_view text);
void SetCheckLabel3(TRuntime& rt, std::string_view text);
void SetCheckGauge(TRuntime& rt, long long minimum, long long maximum, long long progress);
void SetCheckPosition(TRuntime& rt, long long progress);
void StepCheckProgress(TRuntime& rt, long long n);
void SetCheckCancelable(TRuntime& rt, bool cancelable);
void SetCheckTrayText(TRuntime& rt, std::string_view text);
void SetCheckCaption(TRuntime& rt, std::string_view text);
void HideCheckFormToTray(TRuntime& rt);
void RestoreCheckForm(TRuntime& rt, int showCommand);

// A message pump that passes on to the window toolkit at most once per
// interval, so that a loop over thousands of goods items can ask for the stop
// flag on every item without spending its time in the event loop.
class TThrottledPump : public IMessagePump {
 public:
  using TClockFn = std::function<std::chrono::steady_clock::time_point()>;
  explicit TThrottledPump(std::unique_ptr<IMessagePump> inner,
                          std::chrono::milliseconds interval = std::chrono::milliseconds(30),
                          TClockFn now = {});
  void ProcessMessages() override;
  // Repaints pass on at most once per interval as well, counted apart.
  void ProcessPaintMessages() override;

 private:
  // True when a call counted by this clock may pass on now.
  struct TGate {
    std::chrono::steady_clock::time_point last{};
    bool first = true;
  };
  bool Pass(TGate& gate);

  std::unique_ptr<IMessagePump> inner_;
  std::chrono::milliseconds interval_;
  TClockFn now_;
  TGate messages_;
  TGate paints_;
};

}  // namespace ferian
