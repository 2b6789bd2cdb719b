// Step 7 of the box-33 section: the special, anti-dumping, excise and VAT
// rates of an imported goods item (excise_vat.cpp).
#pragma once

namespace ferian {

struct TBox33Item;

// The rates go into the item's rate list; findings on "G33".
void CheckExciseVatBox33(TBox33Item& item);

}  // namespace ferian
