// The rounding rules of the mass boxes 35 and 38: masses are compared after
// rounding in the declaration program's mode and quoted as rounded texts.
#pragma once

#include <string>

#include "core/text/numdates.h"

namespace ferian {

class TRuntime;

struct TMassRules {
  TRoundMode Mode;
  double Round(int decimals, double value) const { return RoundValue(Mode, decimals, value); }
  std::string Format(int decimals, double value) const {
    return FormatRounded(decimals, Mode, TTrailingZeros::Keep, value);
  }
  // A mass stated with more decimals than the box takes: from 0.001 kg three
  // decimals ("3-х"), below it six ("6-ти"). Sets the object text and the
  // quoted value; false when the mass is stated as the box takes it.
  bool TooPrecise(double mass, std::string& objectText, std::string& quoted) const;
};

TMassRules MassRulesOf(const TRuntime& rt);

}  // namespace ferian
