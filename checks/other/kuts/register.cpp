// The vehicle cards' entries (kind "KUT").
#include "checks/other/kuts/kuts.h"
#include "checks/other/register.h"

namespace ferian {

void AddVehicleCardEntries(TKindEntries& entries) { entries.push_back({"KUT", CheckKUTSDocument}); }

}  // namespace ferian
