// The switches of the payment checks of a goods declaration: whether a goods
// item is a vessel that pays the ship fee, whether the customs fee is taken
// at the reduced rate of an electronic declaration, and whether the
// declaration falls under the rules dated 01.08.2020.
#pragma once

#include <cstdint>
#include <string_view>

namespace ferian {

class TRuntime;
class TGtdInfo;

// The declaration date is the day (YYYYMMDD) or later; false for a date
// that does not read.
bool IsDeclDateFromGTD(const TGtdInfo& info, std::string_view ymd);
// The declaration date is 01.08.2020 or later.
bool IsDeclDateFrom20200801GTD(const TGtdInfo& info);
// The customs fee is taken at 75 %: never from 01.08.2020; before, by the
// setting Sbor75 (0: an electronic declaration dated 18.01.2013 or later, 1:
// any electronic declaration, other values: never).
bool IsFeeReducedForEdGTD(const TRuntime& rt, const TGtdInfo& info);

// Whether the ship-fee question may be put to the user.
enum class TShipFeeAsk { No, Yes };
// The answer of shipsbor.dbf for goods item goodsNo (from 1) on the
// declaration date: 0 no, 1 possibly, 2 yes (0 for an item the list lacks).
// Without Yes no question is put (RefAskId is held at 0 for the lookup).
std::uint8_t IsShipFeeGoodsGTD(TRuntime& rt, TGtdInfo& info, int goodsNo, TShipFeeAsk ask);

}  // namespace ferian
