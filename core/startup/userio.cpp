/*
 * Answers message boxes, logins and answer-row choices with nobody present: each call notes its
 * text in the log, if one was given, and returns at once with a fixed answer or the caller's
 * default.
 */
#include "core/startup/userio.h"

#include "core/files/runlog.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

TMsgResult THeadlessMessages::Show(TMsgKind kind, std::string_view text, TMsgResult defaultAnswer) {
  // Kept even without a log, so Shown() is complete either way.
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
