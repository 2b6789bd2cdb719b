/*
 * Turns the runtime's rounding setting into mass rules and detects excess decimals by comparing a
 * coarse rounding with one two places finer.
 */
#include "checks/goods/goods/massrules.h"

#include "core/startup/runtime.h"
#include "core/text/w1251.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian {

TMassRules MassRulesOf(const TRuntime& rt) { return TMassRules{RoundModeFromSetting(rt.GTDSetup.RoundMethod)}; }

bool TMassRules::TooPrecise(double mass, std::string& objectText, std::string& quoted) const {
  if (mass >= 0.001) {
    // 1.2345 is too precise: five decimals keep it, three cannot.
    if (Round(3, mass) == Round(5, mass)) return false;
    objectText = "3-х"_w;
    quoted = Format(3, mass);
    return true;
  }
  if (Round(6, mass) == Round(8, mass)) return false;
  objectText = "6-ти"_w;
  quoted = Format(6, mass);
  return true;
}

}  // namespace ferian
