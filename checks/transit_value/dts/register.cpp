// The customs value declarations' entries (kinds "DS1" to "DS4"). A kind
// joins this list with its entry; until then the plain walk of the user
// criteria serves it.
#include "checks/transit_value/register.h"

namespace ferian {

void AddValueDeclarationEntries(TKindEntries& entries) { (void)entries; }

}  // namespace ferian
