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
  for (const TMsgUserButton& b : request.userButtons)
    if (b.isDefault) return b.result;
  for (TMsgDlgBtn b : {TMsgDlgBtn::Ok, TMsgDlgBtn::Yes, TMsgDlgBtn::Retry})
    if (request.buttons & MsgButton(b)) return MsgButtonResult(b);
  for (int b = 0; b <= static_cast<int>(TMsgDlgBtn::Help); ++b)
    if (request.buttons & (1u << b)) return MsgButtonResult(static_cast<TMsgDlgBtn>(b));
  return kMrNone;
}

std::string MsgButtonCaption(TMsgDlgBtn b) {
  switch (b) {
    case TMsgDlgBtn::Yes: return "Да"_w;
    case TMsgDlgBtn::No: return "Нет"_w;
    case TMsgDlgBtn::Ok: return "OK";
    case TMsgDlgBtn::Cancel: return "Отмена"_w;
    case TMsgDlgBtn::Abort: return "Прервать"_w;
    case TMsgDlgBtn::Retry: return "Повтор"_w;
    case TMsgDlgBtn::Ignore: return "Пропустить"_w;
    case TMsgDlgBtn::All: return "Все"_w;
    case TMsgDlgBtn::NoToAll: return "Нет для всех"_w;
    case TMsgDlgBtn::YesToAll: return "Да для всех"_w;
    case TMsgDlgBtn::Help: return "Справка"_w;
  }
  return {};
}

int THeadlessMessages::ShowRequest(TMsgRequest& request) {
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

bool THeadlessLogin::ShowLoginDialog(TLoginRequest& request) {
  if (log_)
    log_->Write("Окно входа в базу данных не может быть показано (нет экрана): ответ \"Отмена\", пользователь "_w +
                request.UserName);
  return false;
}

int THeadlessRefChooser::ChooseAnswerRow(const TRefRowQuestion& question) {
  ++asked_;
  if (log_)
    log_->Write("    Вопрос без ответа (нет окна выбора): "_w + question.Caption + " / " + question.Title);
  return 0;
}

}  // namespace ferian
