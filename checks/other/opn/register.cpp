// The inventories' entries (kind "OPN").
#include "checks/other/opn/opn.h"
#include "checks/other/register.h"

namespace ferian {

void AddInventoryEntries(TKindEntries& entries) {
  entries.push_back({"OPN", CheckOPNDocument});
}

}  // namespace ferian
