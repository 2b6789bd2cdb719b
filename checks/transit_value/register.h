// The registration of the checkers of transit declarations ("TD1") and
// customs value declarations ("DS1".."DS4") in the runtime's checker
// registry. Each kind's folder fills its own list: transit/register.cpp,
// dts/register.cpp.
#pragma once

#include "checks/transit_value/frame/kindentries.h"

namespace ferian {

class TRuntime;

void RegisterTransitValueChecks(TRuntime& rt);

// The entries of each folder, added in its own registration file.
void AddTransitEntries(TKindEntries& entries);
void AddValueDeclarationEntries(TKindEntries& entries);

}  // namespace ferian
