// The vehicle cards' entries (kind "KUT"). A kind joins this list with its
// entry; until then the plain walk of the user criteria serves it.
#include "checks/other/register.h"

namespace ferian {

void AddVehicleCardEntries(TKindEntries& entries) { (void)entries; }

}  // namespace ferian
