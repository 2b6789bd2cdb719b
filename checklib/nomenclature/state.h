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
  // The number of the last load of the image (0: none yet): a kept answer
  // over the image holds while it is the same.
  std::uint64_t NomenclatureLoad = 0;
  // The room the file's path is formed in while it is searched (a file
  // missing on every check forms its last path there without a new string).
  std::string NomenclaturePathRoom;
};

// This room's section of the run state.
TNomenclatureRunState& NomenclatureRunState(TRuntime& rt);

}  // namespace ferian
