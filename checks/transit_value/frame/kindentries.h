// The entries of the checkers that run the common frame, gathered by kind
// code before they go into the runtime's checker registry. Each kind's
// folder adds its own entries in its own registration file, so that the
// kinds land one by one without touching each other's files.
#pragma once

#include <string>
#include <vector>

#include "core/run/checkdriver.h"

namespace ferian {

class TRuntime;

struct TKindEntry {
  std::string KindCode;
  TDocChecker Entry;
};
using TKindEntries = std::vector<TKindEntry>;

// Registers every entry; a kind that has an entry no longer gets the plain
// walk of the user criteria (RegisterUserCriteriaWalk runs after this).
void RegisterKindEntries(TRuntime& rt, const TKindEntries& entries);

}  // namespace ferian
