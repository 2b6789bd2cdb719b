// A message interface for tests: every text shown is noted, questions get
// the answer the test sets, other boxes Ok.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/startup/userio.h"

namespace ferian::testing {

class TAnsweringMessages : public IMessageUi {
 public:
  TMsgResult answer = TMsgResult::Yes;
  std::vector<std::string> shown;
  TMsgResult Show(TMsgKind kind, std::string_view text, TMsgResult) override {
    shown.emplace_back(text);
    return kind == TMsgKind::YesNo ? answer : TMsgResult::Ok;
  }
};

}  // namespace ferian::testing
