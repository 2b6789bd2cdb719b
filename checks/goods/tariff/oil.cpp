// Oil products: the commodity codes of the export of oil products to the
// union's countries (box 33) and of the fee exemption of oil products.
#include <string_view>

#include "checklib/declaration/holders.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/tariff/box33.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian {

bool IsOilProductCode(const TRuntime& rt, std::string_view code, std::string_view tradingCountry, bool allGoods) {
  const std::string_view c4 = code.substr(0, 4);
  const std::string_view c6 = code.substr(0, 6);
  if (!allGoods && tradingCountry == "BY")
    return code == "2706000000" || code == "2715000000" ||
           InExactListGTD(c4, "2707,2710,2711,2712,2713,2714,2901,2902") || c6 == "270900";
  // The list holds the nine-digit entry "271312000" as it stands: no code of
  // ten digits equals it.
  bool result = c6 == "270900" ||
                (InExactListGTD(c4, "2710,2711,2712") && code != "2712901100" && code != "2712901900") ||
                InExactListGTD(code, "2713110000,271312000,2713200000") || c6 == "271390";
  if (allGoods) {
    const int mode = rt.GTDSetup.OilTSNoSbor;
    result = (result && (mode == 1 || mode == 2)) || mode == 3;
  }
  return result;
}

bool IsAllOilProducts(const TRuntime& rt, const TGtdInfo& info) {
  if (info.Goods.empty()) return false;
  for (const auto& goods : info.Goods)
    if (!goods || !IsOilProductCode(rt, goods->TnvedCode, info.TradingCountry.Code, true)) return false;
  return true;
}

}  // namespace ferian
