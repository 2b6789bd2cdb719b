/*
 * Hands a gathered list of checker entries to the runtime's registry, in list order.
 */
#include "checks/transit_value/frame/kindentries.h"

#include "core/startup/runtime.h"

namespace ferian {

void RegisterKindEntries(TRuntime& rt, const TKindEntries& entries) {
  for (const TKindEntry& entry : entries) rt.Checkers.Register(entry.KindCode, entry.Entry);
}

}  // namespace ferian
