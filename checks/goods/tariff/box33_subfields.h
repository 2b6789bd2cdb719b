// Step 8 of the box-33 section: the sub-fields of box 33 that the declarant
// fills from what the tariff measures found (box33_subfields.cpp).
#pragma once

namespace ferian {

struct TBox33Item;

// The number of the item in a list declaration (G330), the additional code
// of the nomenclature (G333), the marks of goods subject to marking (G334)
// and to traceability (G335); findings on those fields.
void CheckSubfieldsBox33(TBox33Item& item);

}  // namespace ferian
