// The run state of the nomenclature room. One section of the check library's
// run state (checklib/libstate.h).
#pragma once

#include <cstdint>
#include <string>

namespace ferian {

class TRuntime;

struct TNomenclatureRunState {
  // The image of TN2.TNF, read on the first commodity-code check of the run;
  // empty while it could not be read, so that the next check tries again.
  std::string NomenclatureImage;
  // The room the file's path is formed in while it is searched (a file
  // missing on every check forms its last path there without a new string).
  std::string NomenclaturePathRoom;
};

// This room's section of the run state.
TNomenclatureRunState& NomenclatureRunState(TRuntime& rt);

}  // namespace ferian
