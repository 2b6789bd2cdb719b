// The check of the statistical form ("STATICFORM"), one of the maker's XML
// electronic documents: its sections and goods items are walked for the
// progress window, with the box label of each section and the goods number
// of each goods item; its one rule is that the form lists a goods item.
#pragma once

namespace ferian {

class TRuntime;
class TDocument;

void CheckStaticFormDocument(TRuntime& rt, TDocument& doc);

// The "DTI" blocks under the current block, each made current with a gauge
// step and a stop poll (a raised flag ends the walk); the block the walk
// started from is current again afterwards. True when the walk ran to its end.
bool WalkStaticFormDti(TRuntime& rt, TDocument& doc);

}  // namespace ferian
