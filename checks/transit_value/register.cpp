/*
 * Gathers the transit and value declaration entries into one list and registers them together.
 */
#include "checks/transit_value/register.h"

namespace ferian {

void RegisterTransitValueChecks(TRuntime& rt) {
  TKindEntries entries;
  AddTransitEntries(entries);
  AddValueDeclarationEntries(entries);
  RegisterKindEntries(rt, entries);
}

}  // namespace ferian
