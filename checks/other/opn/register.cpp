// The inventories' entries (kind "OPN"). A kind joins this list with its
// entry; until then the plain walk of the user criteria serves it.
#include "checks/other/register.h"

namespace ferian {

void AddInventoryEntries(TKindEntries& entries) { (void)entries; }

}  // namespace ferian
