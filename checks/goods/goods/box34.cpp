// Box 34 of a goods item: the country of origin and the kind of its code.
#include <memory>
#include <string>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/searchkey.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Rows 5 to 8a: the origin against the procedure.
void CheckOriginCountry(TRuntime& rt, const TGtdInfo& info, const TGtdTovar& goods, const std::string& origin) {
  const bool import = info.Direction == "ИМ"_w;
  const std::string& feature = goods.FeatureCode;
  if (((import && feature == "009") ||
       (info.PrevProcedure == "78" && IsOneOfGTD(feature, {"112", "113", "114", "115"}))) &&
      origin != "RU") {
    AddError(rt, "G34", 101, "RU", nullptr, info.Procedure == "60" ? 2 : 0);
  } else if (import && !IsOneOfGTD(info.Procedure, {"51", "60"}) && info.PrevProcedure != "51" && feature != "010" &&
             origin == "RU") {
    rt.CheckState.ObjectText = "происхождения"_w;
    AddError(rt, "G34", 119);
  } else if (goods.Origin.Code == "CS") {
    rt.CheckState.ObjectText = "происхождения"_w;
    AddError(rt, "G34", 119, "RS", std::make_unique<TOrder>(TOrder{
        "06tr0316", "", "Изменения 7/2006 ОКСМ от 01.02.07 (в отношении Сербии и Черногории)"_w}));
  } else if (goods.Origin.Code == "KP") {
    AddError(rt, "G34", 152, {}, std::make_unique<TOrder>(TOrder{
        "07ukp665", "", "О мерах по выполнению резолюции Совета Безопасности ООН 1718"_w}));
  } else if (!import && goods.ProcedureCode.size() >= 4 && goods.ProcedureCode.substr(2, 2) == "40" &&
             origin == "RU") {
    AddError(rt, "G34", 101);
  }
}

// Rows 9 to 11: the kind of the origin code (2 a union of countries, 1 a country).
void CheckOriginKind(TRuntime& rt, const TGtdTovar& goods) {
  TDBFFile* table = rt.CheckState.CurrentTable;
  if (!table) return;
  const std::string kind = GoodsFieldGTD(rt, "G340");
  if (goods.Origin.Code == "EU") {
    if (kind != "2") AddError(rt, "G340", 101, "2");
  } else if (goods.Origin.Code == "00") {
    CheckEmptyBoxes(rt, true, {"G340"}, 2, 0, nullptr, {});
  } else if (kind != "1") {
    AddError(rt, "G340", 101, "1");
  }
}

}  // namespace

void CheckOriginBox34GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState&) {
  const TGtdInfo& info = *unit.Info;
  if (info.MoneyDeclaring) {
    ReportFilledBoxGTD(rt, unit, "34", 571, nullptr, {});
    return;
  }
  if (IsEventGoodsGTD(info, goods)) {
    rt.CheckState.ObjectText = EventGoodsText();
    const TOrderPtr link = EventGoodsLink();
    ReportFilledBoxGTD(rt, unit, "34", 14, link.get(), {});
    return;
  }
  if (!CheckRequiredBoxes(rt, true, {"G34"}, 1, 0, nullptr)) return;
  TRefCheckOptions report;
  if (!CheckRefValues(rt, "Countrs.dbf", {"Alfa2"}, {BoxKey("G34")}, {}, report)) return;
  // The country is read in capitals, as the reference found it: "ru" is
  // Russia here as it is in the look-up above.
  CheckOriginCountry(rt, info, goods, SearchKey(GoodsFieldGTD(rt, "G34")));
  CheckOriginKind(rt, goods);
}

}  // namespace ferian
