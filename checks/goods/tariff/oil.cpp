// Oil products: the commodity codes of the export of oil products to the
// union's countries (box 33) and of the fee exemption of oil products.
#include <string_view>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/payments/switches.h"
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

namespace {

bool InList(std::string_view value, std::string_view list) {
  return ListMatch(value, list, BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Exact);
}

}  // namespace

bool IsOilProductCode(const TRuntime& rt, std::string_view code, std::string_view tradingCountry, bool allGoods) {
  const std::string_view c4 = code.substr(0, 4);
  const std::string_view c6 = code.substr(0, 6);
  if (!allGoods && tradingCountry == "BY")
    return code == "2706000000" || code == "2715000000" || InList(c4, "2707,2710,2711,2712,2713,2714,2901,2902") ||
           c6 == "270900";
  // The list holds the nine-digit entry "271312000" as it stands: no code of
  // ten digits equals it.
  bool result = c6 == "270900" ||
                (InList(c4, "2710,2711,2712") && code != "2712901100" && code != "2712901900") ||
                InList(code, "2713110000,271312000,2713200000") || c6 == "271390";
  if (allGoods) {
    const int mode = rt.GTDSetup.OilTSNoSbor;
    result = (result && (mode == 1 || mode == 2)) || mode == 3;
  }
  return result;
}

bool IsAllOilProducts(const TRuntime& rt, const TGtdUnit& unit) {
  if (!unit.Info || unit.Info->Goods.empty()) return false;
  for (const auto& goods : unit.Info->Goods)
    if (!goods || !IsOilProductCode(rt, goods->TnvedCode, unit.Info->TradingCountry.Code, true)) return false;
  return true;
}

bool IsFeeExemptGTD(const TRuntime& rt, const TGtdUnit& unit, const TGtdTovar* goods) {
  if (!unit.Info) return false;
  const TGtdInfo& info = *unit.Info;
  if (!HasCodePrefix("10", unit.FillPayments) && !HasCodePrefix("100", unit.FillPayments)) return true;
  if (unit.ChosenRegime && unit.ChosenRegime->Key == "QV_ЭКТС"_w && rt.GTDSetup.OilTSNoSbor == 1 &&
      (goods ? IsOilProductCode(rt, goods->TnvedCode, info.TradingCountry.Code, true) : IsAllOilProducts(rt, unit)))
    return true;
  if (info.DeclType == "ЗКТ"_w) return true;
  const bool exportDecl = info.Direction == "ЭК"_w;
  if (exportDecl && info.Procedure == "10") {
    const bool excepted = (rt.GTDSetup.ExPvd && InList(info.DeclType, "ПВД,ПДЗ"_w)) ||
                          (rt.GTDSetup.ExNtd && InList(info.DeclType, "НТД,ПДТ"_w));
    if (!excepted && info.ExportDutyBits < 2 &&
        ((IsDeclDateFrom20200801GTD(info) && Trim(info.Fee2023Rate).empty()) || rt.GTDSetup.EX18si < 2))
      return true;
  }
  if (exportDecl && !rt.GTDSetup.ReExOS && DateTextToYmd(info.DeclDate) >= "20210416" && info.Procedure == "31" &&
      ((info.PrevProcedure == "51" && InList(info.Features, "044,133,134,136,138")) ||
       (info.PrevProcedure == "00" && InList(info.Features, "134,138"))))
    return true;
  return false;
}

}  // namespace ferian
