#include "checks/other/xml/certname.h"

#include "core/startup/runtime.h"

namespace ferian {

namespace {

// The answerer of the question, kept for the life of the program.
struct TCertNameState {
  TCertNameCheck Check;
};

}  // namespace

TCertNameCheck& CertNameCheckOf(TRuntime& rt) { return rt.Service<TCertNameState>().Check; }

void CheckCertName(TRuntime& rt, std::string_view surnameBox, std::string_view nameBox,
                   std::string_view middleNameBox) {
  if (const TCertNameCheck& check = CertNameCheckOf(rt)) check(rt, surnameBox, nameBox, middleNameBox);
}

}  // namespace ferian
