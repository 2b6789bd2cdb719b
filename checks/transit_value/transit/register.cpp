// The transit declaration's entries (kind "TD1"). A kind joins this list
// with its entry; until then the plain walk of the user criteria serves it.
#include "checks/transit_value/register.h"

namespace ferian {

void AddTransitEntries(TKindEntries& entries) { (void)entries; }

}  // namespace ferian
