// Box 36 of a goods item: the preference code of four elements (customs
// fees, duties, excise, VAT) against what the item's rates call for and the
// preference reference Pref.dbf. The check records its findings on "G36",
// adjusts the rates to the preference that stands and writes the expected
// code back into the item (PreferenceCode, PrefFindingBits, Rates), where
// boxes 34, 44 and 47 read them.
#pragma once

namespace ferian {

class TRuntime;
struct TGtdUnit;
struct TGtdTovar;

// CheckPreferencesGTD: box 36 of the goods item. ooSeen: on import, some
// goods item's preference code begins with "ОО".
void CheckPreferencesGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, bool ooSeen);

// IsFeeExemptGTD: no customs fee is due for the goods item (none: for the
// declaration as a whole).
bool IsFeeExemptGTD(const TRuntime& rt, const TGtdUnit& unit, const TGtdTovar* goods);

// Whether some goods item's preference code begins with "ОО" (import only).
bool PreferenceOOSeenGTD(const TGtdUnit& unit);

// The body of the driver's box-36 pass for goods item goodsNo (from 1): the
// check of the item's box 36 on the goods table's record.
void CheckPreferencesPassGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo);

}  // namespace ferian
