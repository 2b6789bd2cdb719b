// The names of a signer against the signature certificates that the
// declaration program's database keeps. The database layer answers for the
// checkers through the runtime's declaration database; until that interface
// carries the question, the run's own answerer below serves it, and without
// one nothing is recorded, as with a database that is not connected.
#pragma once

#include <functional>
#include <string_view>

namespace ferian {

class TRuntime;

using TCertNameCheck = std::function<void(TRuntime& rt, std::string_view surnameBox, std::string_view nameBox,
                                          std::string_view middleNameBox)>;

// The answerer of the program (none: nothing is asked).
TCertNameCheck& CertNameCheckOf(TRuntime& rt);

// CheckCertName: the surname, name and middle name boxes of the signer.
void CheckCertName(TRuntime& rt, std::string_view surnameBox, std::string_view nameBox,
                   std::string_view middleNameBox);

}  // namespace ferian
