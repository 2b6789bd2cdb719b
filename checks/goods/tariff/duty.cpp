// What the two duty steps of box 33 share: rate texts read as zero or as the
// unified tariff, comma lists, the applied rates and the pair of box 36.
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/tariff/duty.h"

#include <string>

#include "checklib/declaration/declinfo.h"
#include "checklib/declaration/holders.h"
#include "checklib/numbers/chartests.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace duty {

bool ReadsZero(TRuntime& rt, std::string_view rateText) {
  return ParseNumber(rt, rateText) == 0;
}

bool IsUnifiedTariff(std::string_view rateText) {
  return ReplaceLatinLookalikes(Trim(rateText), TLookalikeWords::All) == "ЕТТ"_w;
}

void ApplyOwnRates(TStavka& rate) {
  rate.Applied1 = rate.Rate1;
  rate.Applied2 = rate.Rate2;
  rate.Applied3 = rate.Rate3;
}

std::string PreferencePair(std::string_view g36) {
  return g36.size() >= 4 ? std::string(g36.substr(2, 2)) : "";
}

void ChargeConditionally(TStavka& rate, std::string_view turnedPrefs, std::string_view conditionalPref) {
  if (InExactListGTD(rate.Pref, turnedPrefs)) rate.Pref = std::string(conditionalPref);
  rate.PaySpecifics = "УР"_w;
}

}  // namespace duty

}  // namespace ferian
