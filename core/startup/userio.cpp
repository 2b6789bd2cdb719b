#include "core/startup/userio.h"

#include "core/files/runlog.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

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

}  // namespace ferian
