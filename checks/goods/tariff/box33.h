// Box 33 of a goods item: the commodity code against the nomenclature and the
// tariff and non-tariff measures of the tariff tables. The body runs behind
// the gate "33" of the goods loop as an ordered list of steps; each step
// records its findings on "G33", appends the box-44 documents the item needs
// (TGtdTovar::Docs44) and leaves the item's measure states for the later
// boxes of the same item (TGoodsWork).
#pragma once

#include <string_view>

namespace ferian {

class TRuntime;
struct TGtdUnit;
struct TGtdTovar;
struct TGoodsLoopState;
struct TGoodsDeclFacts;

// The box-33 section of one goods item.
void CheckCommodityBox33GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop);

// IsOilProductCode: whether the commodity code is an oil product for the
// trading country; allGoods: the form that the fee exemption of all goods
// asks (it also depends on OilTSNoSbor).
bool IsOilProductCode(const TRuntime& rt, std::string_view code, std::string_view tradingCountry, bool allGoods);

// IsAllOilProducts: the goods list is not empty and every item's commodity
// code is an oil product in the all-goods form.
bool IsAllOilProducts(const TRuntime& rt, const TGtdUnit& unit);
// IsFeeExemptGTD: no customs fee is due for the declaration (goods none) or
// for the goods item.
bool IsFeeExemptGTD(const TRuntime& rt, const TGtdUnit& unit, const TGtdTovar* goods);

// The declaration-wide facts of the measures, taken once before the goods
// loop: the transport rows of boxes 25, 26 and 29 and the Kaliningrad zone.
void TariffDeclFactsGTD(TGtdUnit& unit, TGoodsDeclFacts& facts);

}  // namespace ferian
