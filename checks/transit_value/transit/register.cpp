// The transit declaration's entries (kind "TD1").
#include "checks/transit_value/register.h"

#include "checks/transit_value/transit/tdunit.h"

namespace ferian {

void AddTransitEntries(TKindEntries& entries) { entries.push_back({"TD1", CheckTDDocument}); }

}  // namespace ferian
