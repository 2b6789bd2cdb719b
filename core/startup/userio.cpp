#include "core/startup/userio.h"

#include "core/files/runlog.h"
#include "core/text/text.h"

namespace ferian {

TMsgResult THeadlessMessages::Show(TMsgKind kind, std::string_view text, TMsgResult defaultAnswer) {
  shown_.emplace_back(text);
  if (log_) log_->Write(text);
  if (kind == TMsgKind::YesNo || kind == TMsgKind::YesNoCancel) return defaultAnswer;
  return TMsgResult::Ok;
}

}  // namespace ferian
