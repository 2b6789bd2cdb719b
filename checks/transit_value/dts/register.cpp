// The customs value declarations' entries (kinds "DS1" to "DS4"). A kind
// joins this list with its entry; until then the plain walk of the user
// criteria serves it. A second value declaration linked to a goods
// declaration reaches the entry of its own form: its context carries that kind.
#include "checks/transit_value/dts/dts.h"
#include "checks/transit_value/register.h"

namespace ferian {

void AddValueDeclarationEntries(TKindEntries& entries) {
  entries.push_back({"DS1", [](TRuntime& rt, TCheckDoc& doc) { CheckDtsDocument(rt, 0, 1, doc); }});
  entries.push_back({"DS2", [](TRuntime& rt, TCheckDoc& doc) { CheckDtsDocument(rt, 0, 0, doc); }});
  entries.push_back({"DS3", [](TRuntime& rt, TCheckDoc& doc) { CheckDtsDocument(rt, 1, 1, doc); }});
  entries.push_back({"DS4", [](TRuntime& rt, TCheckDoc& doc) { CheckDtsDocument(rt, 1, 0, doc); }});
}

}  // namespace ferian
