// What the box-47 checks share: the row's fields, money and number tests in
// the declaration program's rounding, the links of the findings and the
// small tests of texts against comma lists.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <string_view>

#include "checklib/numbers/chartests.h"
#include "core/findings/order.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian::box47rules {

inline TRoundMode Mode(const TRuntime& rt) { return RoundModeFromSetting(rt.GTDSetup.RoundMethod); }

inline double Round(const TRuntime& rt, int places, double value) {
  return RoundValue(Mode(rt), places, std::isfinite(value) ? value : 0);
}

// Whether two numbers differ at the places, both rounded as the program rounds.
inline bool Differs(const TRuntime& rt, int places, double a, double b) {
  return Round(rt, places, a) != Round(rt, places, b);
}

// A number as the findings show it.
inline std::string NumberText(const TRuntime& rt, int places, double value) {
  return FloatToText(Round(rt, places, value));
}
// An amount of G474 as the findings show it: 2 places.
inline std::string AmountText(const TRuntime& rt, double value) {
  return FormatRounded(2, Mode(rt), TTrailingZeros::Keep, std::isfinite(value) ? value : 0);
}

inline bool IsNumber(std::string_view text) { return IsFloatText(text, TFraction::Allowed); }

inline bool IsWhole(double value) { return std::isfinite(value) && value == std::floor(value); }

inline TOrderPtr Link(const char* code, std::string title) {
  return std::make_unique<TOrder>(TOrder{code, "", std::move(title)});
}

}  // namespace ferian::box47rules
