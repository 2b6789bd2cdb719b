// The registration of the checkers of vehicle cards ("KUT") and inventories
// ("OPN") in the runtime's checker registry. Each kind's folder fills its
// own list: kuts/register.cpp, opn/register.cpp.
#pragma once

#include "checks/transit_value/frame/kindentries.h"

namespace ferian {

class TRuntime;

void RegisterOtherChecks(TRuntime& rt);

// The entries of each folder, added in its own registration file.
void AddVehicleCardEntries(TKindEntries& entries);
void AddInventoryEntries(TKindEntries& entries);

}  // namespace ferian
