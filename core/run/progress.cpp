/*
 * Keeps the state of one progress window, turns answers to its Cancel question into stop flags in
 * the runtime, and limits how often a loop reaches the event pump. Setters change a field and then
 * notify the view, if one is attached, which reads the state back. The runtime owns the current
 * form: ShowCheckForm replaces it, the free functions look it up on each call, and TCheckFormScope
 * frees it at the end of an operation. A confirmed stop travels through rt.CheckAborted and
 * rt.SkipIdentCodes, so the running check has to read those flags itself. The pump at the end
 * shares no state with the form.
 */
#include "core/run/progress.h"

#include <algorithm>

#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

namespace ferian {

TCheckForm::TCheckForm(TRuntime& rt) : rt_(rt), caption_("Проверка"_w) {
  animatedIcon_ = rt_.settings.AIcon;
}

void TCheckForm::AttachView(std::unique_ptr<ICheckFormView> view) {
  view_ = std::move(view);
  // A tray icon that cannot get its picture is dropped: the window then works
  // without tray and minimising does not hide it.
  trayUsable_ = view_ && view_->CreateTray(animatedIcon_);
  // Texts and gauge values set before the view was attached reach it through this call.
  Changed();
}

TCheckForm::~TCheckForm() {
  if (view_ && trayUsable_) view_->DeactivateTray();
}

void TCheckForm::Changed() {
  if (view_) view_->Changed();
}

void TCheckForm::SetCaption(std::string_view text) {
  caption_ = std::string(text);
  Changed();
}

void TCheckForm::SetLabel1(std::string_view text) {
  label1_ = std::string(text);
  Changed();
}

void TCheckForm::SetLabel2(std::string_view text) {
  label2_ = std::string(text);
  Changed();
}

void TCheckForm::SetLabel3(std::string_view text) {
  label3_ = std::string(text);
  Changed();
}

// Keeps minimum <= maximum, which std::clamp requires. With a gauge of 0 to 100 at 40, a new
// minimum of 150 raises both the maximum and the progress to 150.
void TCheckForm::SetGaugeMin(long long value) {
  gaugeMin_ = value;
  if (gaugeMax_ < gaugeMin_) gaugeMax_ = gaugeMin_;
  progress_ = std::clamp(progress_, gaugeMin_, gaugeMax_);
  Changed();
}

void TCheckForm::SetGaugeMax(long long value) {
  // A maximum below the minimum becomes the minimum, so a negative total on a gauge starting at 0
  // gives 0, the case in which the tray hint shows no percentage.
  gaugeMax_ = std::max(value, gaugeMin_);
  progress_ = std::clamp(progress_, gaugeMin_, gaugeMax_);
  Changed();
}

void TCheckForm::SetProgress(long long value) {
  progress_ = std::clamp(value, gaugeMin_, gaugeMax_);
  Changed();
}

void TCheckForm::SetCancelEnabled(bool enabled) {
  cancelEnabled_ = enabled;
  Changed();
}

void TCheckForm::SetTrayHint(std::string_view hint) {
  trayHint_ = std::string(hint);
  if (view_) view_->SetTrayHint(trayHint_);
}

// Adds n to the position within the gauge's limits and rebuilds the tray hint with a whole
// percentage, rounded down: on a gauge of 0 to 300, a step from 50 to 51 gives 5100 / 300, shown
// as 17%.
void TCheckForm::StepCheckProgress(long long n) {
  progress_ = std::clamp(progress_ + n, gaugeMin_, gaugeMax_);
  if (trayUsable_) {
    // With no maximum there is nothing to count: the hint shows the text alone.
    if (gaugeMax_ > 0)
      SetTrayHint(trayText_ + " " + IntToStr(progress_ * 100 / gaugeMax_) + "%");
    else
      SetTrayHint(trayText_);
  }
  Changed();
  // Escape, Enter and Space reach Cancel only while it is the active control.
  if (view_ && cancelVisible_ && cancelEnabled_ && !view_->CancelFocused()) view_->FocusCancel();
}

// Clears the tray text as well, so SetCheckTrayText has to come after this call. Minimising is
// allowed just for a cancelable window of a batch run.
void TCheckForm::SetCheckCancelable(bool cancelable) {
  trayText_.clear();
  cancelVisible_ = cancelable;
  canMinimize_ = cancelable && rt_.CommandLineMode;
  Changed();
  PinCheckFormOnTop();
}

void TCheckForm::PinCheckFormOnTop() {
  if (rt_.CommandLineMode && view_) view_->PinOnTop();
}

void TCheckForm::SetCheckTrayText(std::string_view text) {
  trayText_ = std::string(text);
  // The bare text stands in the hint until the next StepCheckProgress adds the percentage.
  if (trayUsable_) SetTrayHint(trayText_);
}

void TCheckForm::HideCheckFormToTray() {
  if (!view_ || hidden_ || !trayUsable_) return;
  if (!view_->ActivateTray(animatedIcon_)) {
    // An icon that cannot run animated runs still, for the rest of the run.
    animatedIcon_ = false;
    // Forms created later copy this setting in their constructor, so they start with the still
    // icon too.
    rt_.settings.AIcon = false;
    view_->ActivateTray(false);
  }
  view_->HideWindow();
  hidden_ = true;
}

void TCheckForm::RestoreCheckForm(int showCommand) {
  if (view_) {
    view_->RestoreWindow(showCommand);
    if (trayUsable_) view_->DeactivateTray();
  }
  // Cleared even without a view; while it is set, HideCheckFormToTray returns at once.
  hidden_ = false;
  PinCheckFormOnTop();
}

void TCheckForm::Minimized() { HideCheckFormToTray(); }

bool TCheckForm::CloseQuery() {
  // A close request asks whenever Cancel is shown, also after a stop that
  // disabled it: the user may want to confirm again.
  if (!cancelVisible_) return false;
  TMsgResult answer;
  if (!IdentCodeMode) {
    answer = ShowMessageBox(rt_, "Прервать проверку?"_w, TMsgKind::YesNo, TMsgResult::No);
    if (answer != TMsgResult::Yes) return false;
  } else {
    answer = ShowMessageBox(
        rt_,
        "Прервать проверку кодов идентификации?\r\n   Да - Не проверять коды в этой ДТ\r\n   Нет - Продолжить проверку\r\n   Отмена - Завершить проверку ДТ и выйти"_w,
        TMsgKind::YesNoCancel, TMsgResult::No);
    if (answer != TMsgResult::Yes && answer != TMsgResult::Cancel) return false;
  }
  // In identification-code mode both Yes and Cancel set CheckAborted, and SkipIdentCodes tells
  // them apart: true for Yes, which gives up the codes alone, false for Cancel, which ends the
  // whole check.
  const bool onlyIdentCodes = IdentCodeMode && answer == TMsgResult::Yes;
  rt_.CheckAborted = true;
  rt_.SkipIdentCodes = onlyIdentCodes;
  if (AbortPendingRequest) {
    // The routine is taken out of the member before it runs, so a second close request cannot call
    // it again, and it stays alive if the member is reassigned meanwhile. A moved-from
    // std::function has no guaranteed value, hence the explicit reset.
    auto abort = std::move(AbortPendingRequest);
    AbortPendingRequest = nullptr;
    abort();
  }
  if (onlyIdentCodes)
    label3_ = "Завершение проверки кодов идентифкации..."_w;
  else
    label2_ = "Завершение проверки..."_w;
  // From here KeyDown ignores the keys, and StepCheckProgress stops moving the focus to Cancel.
  cancelEnabled_ = false;
  Changed();
  return false;
}

// True means the key was consumed, even when the user then answers No and the check goes on.
bool TCheckForm::KeyDown(TKey key) {
  if (key == TKey::Other || !cancelVisible_ || !cancelEnabled_) return false;
  CloseQuery();
  return true;
}

// ---- creation and the current window ----------------------------------------

TCheckForm& ShowCheckForm(TRuntime& rt, bool cancelable, std::string_view documentText,
                          std::string_view modeText, std::string_view dataText, long long maximum) {
  // The earlier form goes first, so its destructor takes its tray icon down before the new form
  // makes one.
  rt.CheckProgressForm.reset();
  auto form = std::make_unique<TCheckForm>(rt);
  if (rt.CheckFormViews) form->AttachView(rt.CheckFormViews(*form));
  // The reference stays valid after the move below, since only the ownership of the heap object
  // changes hands.
  TCheckForm& f = *form;
  rt.CheckProgressForm = std::move(form);
  f.SetCheckCancelable(cancelable);
  f.SetLabel1(documentText);
  f.SetLabel2(modeText);
  f.SetLabel3(dataText);
  f.SetGaugeMin(0);
  f.SetProgress(0);
  f.SetGaugeMax(maximum);
  // Shown last, so the window appears with its texts and gauge already filled in.
  if (f.View()) f.View()->ShowWindow();
  return f;
}

void FreeCheckForm(TRuntime& rt) noexcept {
  try {
    rt.CheckProgressForm.reset();
  } catch (...) {
    // Freeing the window must not turn a finished run into a failed one.
  }
}

// The scope holds a reference while the runtime owns the form, so Form() may be used only until
// another ShowCheckForm or FreeCheckForm.
TCheckFormScope::TCheckFormScope(TRuntime& rt, bool cancelable, std::string_view documentText,
                                 std::string_view modeText, std::string_view dataText,
                                 long long maximum)
    : rt_(rt), form_(ShowCheckForm(rt, cancelable, documentText, modeText, dataText, maximum)) {}

TCheckFormScope::~TCheckFormScope() {
  // Free only our own window: a nested operation may have replaced it.
  if (rt_.CheckProgressForm.get() == &form_) FreeCheckForm(rt_);
}

TCheckForm* CurrentCheckForm(TRuntime& rt) { return rt.CheckProgressForm.get(); }

void SetCheckLabel1(TRuntime& rt, std::string_view text) {
  if (auto* f = CurrentCheckForm(rt)) f->SetLabel1(text);
}
void SetCheckLabel2(TRuntime& rt, std::string_view text) {
  if (auto* f = CurrentCheckForm(rt)) f->SetLabel2(text);
}
void SetCheckLabel3(TRuntime& rt, std::string_view text) {
  if (auto* f = CurrentCheckForm(rt)) f->SetLabel3(text);
}
// The limits go in before the position, which would otherwise be clamped to the old range. From 0
// to 100, a call with 200, 300 and 250 ends at 250; setting the position first would leave it at
// 200.
void SetCheckGauge(TRuntime& rt, long long minimum, long long maximum, long long progress) {
  if (auto* f = CurrentCheckForm(rt)) {
    f->SetGaugeMin(minimum);
    f->SetGaugeMax(maximum);
    f->SetProgress(progress);
  }
}
void SetCheckPosition(TRuntime& rt, long long progress) {
  if (auto* f = CurrentCheckForm(rt)) f->SetProgress(progress);
}
void StepCheckProgress(TRuntime& rt, long long n) {
  if (TCheckForm* form = rt.CheckProgressForm.get()) form->StepCheckProgress(n);
}
void SetCheckCancelable(TRuntime& rt, bool cancelable) {
  if (auto* f = CurrentCheckForm(rt)) f->SetCheckCancelable(cancelable);
}
void SetCheckTrayText(TRuntime& rt, std::string_view text) {
  if (auto* f = CurrentCheckForm(rt)) f->SetCheckTrayText(text);
}
void SetCheckCaption(TRuntime& rt, std::string_view text) {
  if (auto* f = CurrentCheckForm(rt)) f->SetCaption(text);
}
void HideCheckFormToTray(TRuntime& rt) {
  if (auto* f = CurrentCheckForm(rt)) f->HideCheckFormToTray();
}
void RestoreCheckForm(TRuntime& rt, int showCommand) {
  if (auto* f = CurrentCheckForm(rt)) f->RestoreCheckForm(showCommand);
}

// ---- the throttled pump ---------------------------------------------------------

TThrottledPump::TThrottledPump(std::unique_ptr<IMessagePump> inner,
                               std::chrono::milliseconds interval, TClockFn now)
    : inner_(std::move(inner)), interval_(interval), now_(std::move(now)) {
  if (!now_) now_ = [] { return std::chrono::steady_clock::now(); };
}

// Lets the first call through whatever the clock reads, then one per interval counted from the
// last call that passed. With 30 ms, calls at 0, 10, 29 and 30 pass at 0 and 30; refused calls do
// not prolong the wait.
bool TThrottledPump::Pass(TGate& gate) {
  const auto t = now_();
  if (!gate.first && t - gate.last < interval_) return false;
  gate.first = false;
  // Stamped before the caller pumps, so a nested call made while events are handled is already
  // held to the interval.
  gate.last = t;
  return true;
}

void TThrottledPump::ProcessMessages() {
  if (Pass(messages_) && inner_) inner_->ProcessMessages();
}

void TThrottledPump::ProcessPaintMessages() {
  if (Pass(paints_) && inner_) inner_->ProcessPaintMessages();
}

}  // namespace ferian
