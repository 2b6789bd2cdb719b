/*
 * Both folders append to one local list, which is then registered once.
 */
#include "checks/other/register.h"

namespace ferian {

void RegisterOtherChecks(TRuntime& rt) {
  TKindEntries entries;
  AddVehicleCardEntries(entries);
  AddInventoryEntries(entries);
  RegisterKindEntries(rt, entries);
}

}  // namespace ferian
