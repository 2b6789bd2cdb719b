#include "core/startup/userio.h"

#include "core/files/runlog.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

int MsgButtonResult(TMsgDlgBtn b) {
  static constexpr int kResults[] = {kMrYes,    kMrNo,  kMrOk,    kMrCancel,  kMrAbort, kMrRetry,
                                     kMrIgnore, kMrAll, kMrNoToAll, kMrYesToAll, kMrNone};
  return kResults[static_cast<int>(b)];
}

int HeadlessMsgResult(const TMsgRequest& request) {
  if (request.defaultResult != kMrNone) return request.defaultResult;
  for (TMsgDlgBtn b : {TMsgDlgBtn::Ok, TMsgDlgBtn::Yes, TMsgDlgBtn::Retry})
    if (request.buttons & MsgButton(b)) return MsgButtonResult(b);
  for (int b = 0; b <= static_cast<int>(TMsgDlgBtn::Help); ++b)
    if (request.buttons & (1u << b)) return MsgButtonResult(static_cast<TMsgDlgBtn>(b));
  return kMrNone;
}

int THeadlessMessages::ShowRequest(const TMsgRequest& request) {
  shown_.push_back(request.text);
  if (log_) log_->Write(request.text);
  return HeadlessMsgResult(request);
}

TMsgResult THeadlessMessages::Show(TMsgKind kind, std::string_view text, TMsgResult defaultAnswer) {
  shown_.emplace_back(text);
  if (log_) log_->Write(text);
  if (kind == TMsgKind::YesNo || kind == TMsgKind::YesNoCancel) return defaultAnswer;
  return TMsgResult::Ok;
}

int THeadlessRefChooser::ChooseAnswerRow(const TRefRowQuestion& question) {
  ++asked_;
  if (log_)
    log_->Write("    Вопрос без ответа (нет окна выбора): "_w + question.Caption + " / " + question.Title);
  return 0;
}

}  // namespace ferian
