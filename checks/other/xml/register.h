// The registration of the checkers of the maker's XML electronic documents:
// their entries for the kind names in the runtime's checker registry.
#pragma once

namespace ferian {

class TRuntime;

void RegisterXmlDocumentChecks(TRuntime& rt);

}  // namespace ferian
