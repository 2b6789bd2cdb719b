// Box 33 of a goods item: the section's order of steps, the commodity code
// and the opening rules, the bans of PERMIT.dbf, Uk_226.dbf and Cits_Rng.dbf.
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/tariff/box33.h"

#include <memory>
#include <string>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/nomenclature/tnved.h"
#include "checklib/tariff/tarifflookup.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/tariff/box33_subfields.h"
#include "checks/goods/tariff/duty.h"
#include "checks/goods/tariff/excise_vat.h"
#include "checks/goods/tariff/measures.h"
#include "core/findings/adderror.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"

namespace ferian {

namespace {

// The object text of code 28 by the kind of the declaration.
std::string TariffDateText(TBox33Item& item) {
  const TGtdInfo& info = item.info;
  if (info.Direction == "ЭК"_w && InExactListGTD(info.DeclType, "ВТД,ДВД,ПВД,ПДЗ"_w) &&
      InExactListGTD("71", item.loop.Facts.TransportKinds))
    return "дату временной ДТ"_w;
  if (InExactListGTD(info.DeclType, "ПВД,ПДЗ"_w)) return "дату фактического вывоза"_w;
  if (info.DeclType != "НВТ"_w) return "дату предшествующей ДТ"_w;
  return "дату незаконного ввоза"_w;
}

// Rule 1: the code on the declaration date and, silently, on the tariff date.
void CheckCodeOnDates(TBox33Item& item) {
  TRuntime& rt = item.rt;
  const std::string& tariffDate = item.loop.Work.TariffDate;
  if (!CheckTnvedCode(rt, BoxKey("G33"), item.DeclDate, &item.goods, 10, true, TMergeFinding::Allowed)) return;
  if (tariffDate.empty() || tariffDate == item.DeclDate) return;
  if (CheckTnvedCode(rt, BoxKey("G33"), tariffDate, &item.goods, 10, false, TMergeFinding::Allowed)) return;
  rt.CheckState.ObjectText = TariffDateText(item);
  rt.CheckState.DateText = tariffDate;
  AddError(rt, "G33", 28);
}

// Rules 4 and 5: codes that a declaration of the kind may not hold.
void CheckDeclTypeTable(TBox33Item& item, std::string_view types, std::string_view table) {
  if (!InExactListGTD(item.info.DeclType, types)) return;
  TMeasureAnswer answer = ConsultTable(item, table);
  if (answer.State != 0) item.rt.CheckState.ObjectText = "декларировать с особенностью "_w + item.info.DeclType;
  RecordMeasure(item.rt, answer, 190);
}

bool IsComponentsCode(std::string_view code) {
  if (code == "9406001100" || code == "9406901000") return false;
  const std::string_view c2 = code.substr(0, 2);
  const std::string_view c4 = code.substr(0, 4);
  const std::string_view c6 = code.substr(0, 6);
  return InExactListGTD(c2, "84,85,86,88,89,90") ||
         InExactListGTD(c4, "7308,8701,8702,8705,8709,9301,9406") ||
         InExactListGTD(c6, "730900,870410,940600");
}

}  // namespace

bool CheckOpeningRulesBox33(TBox33Item& item) {
  TRuntime& rt = item.rt;
  TGtdInfo& info = item.info;
  TGtdTovar& goods = item.goods;

  CheckCodeOnDates(item);
  const std::string code = goods.TnvedCode;
  // 2. Fish for the movement feature "009".
  if (goods.FeatureCode == "009" && !StartsStr("03", code) && code != "2301200000")
    AddError(rt, "G33", 533, "0300000000");
  // 3. Components delivery: the chapters and headings of assembled goods.
  if (info.ComponentsDelivery && !code.empty() && !IsComponentsCode(code))
    AddError(rt, "G33", 540, {},
             std::make_unique<TOrder>(
                 TOrder{"18fz0289", "", "Закон 289-ФЗ от 03.08.18 (О таможенном регулировании в РФ, ст.392)"_w}));
  // 4, 5. Codes the declaration's kind excludes.
  CheckDeclTypeTable(item, "ВТД,ДВД"_w, "VTD_NO.DBF");
  CheckDeclTypeTable(item, "НТД,ПДТ"_w, "NTD_PDT.DBF");
  // 6. Price limits.
  CheckTn2Price(rt, info, goods, "G33",
                [](TRuntime& r, std::string_view refName, const TGtdTovar& g, std::string_view date,
                   std::string_view field, std::string& value, TOrderPtr& order) {
                  return static_cast<int>(GetRefValue(r, refName, g, date, field, value, order, kTariffModeNormal));
                });
  // 7. Export of oil products to the union's countries.
  if (item.unit.ChosenRegime && item.unit.ChosenRegime->Key == "QV_ЭКТС"_w &&
      !IsOilProductCode(rt, code, info.TradingCountry.Code, false)) {
    const bool belarus = info.TradingCountry.Code == "BY";
    AddError(rt, "G33", 624, {},
             std::make_unique<TOrder>(
                 belarus ? TOrder{"20p24518", "",
                                  "Письмо ФТС России N 01-10/24518 от 07.05.20 (О направлении информации)"_w}
                         : TOrder{"11ps0529", "",
                                  "Постановление Правительства РФ N 529 от 01.07.11 (Об отмене контроля)"_w}));
  }
  // 8. An item without a description takes the nomenclature's name.
  if (goods.Description.empty()) goods.Description = goods.TnvedName;
  // 9. Customs warehouse.
  if ((info.Direction == "ИМ"_w && info.Procedure == "71") || (info.Direction == "ЭК"_w && info.Procedure == "72")) {
    rt.CheckState.ObjectText = "помещать на таможенный склад"_w;
    if (StartsStr("8703", code)) {
      AddError(rt, "G33", 190);
    } else {
      CheckMeasureTable(item, "Zapr_ts.dbf", 190);
    }
    rt.CheckState.ObjectText.clear();
    if (PollAbort(rt)) return false;
  }
  // 10-12. Prohibitions and restrictions.
  if (IsRefMessageEnabled(rt, "PERMIT.dbf")) {
    TMeasureAnswer answer = ConsultTable(item, "Permit.dbf", TRefGate::Always);
    RecordMeasure(rt, answer, 198);
  }
  if (PollAbort(rt)) return false;
  CheckMeasureTable(item, "Uk_226.dbf", 285);
  if (PollAbort(rt)) return false;
  CheckMeasureTable(item, "Cits_Rng.dbf", 331);
  return !PollAbort(rt);
}

void CheckCommodityBox33GTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, TGoodsLoopState& loop) {
  if (!unit.Info) return;
  TBox33Item item{rt, unit, *unit.Info, goods, loop, unit.Info->DeclDate};
  // The steps of the section; a stop of the user ends it at once.
  if (!CheckOpeningRulesBox33(item)) return;
  if (!CheckMarkingBox33(item)) return;
  if (item.Import() && item.Procedure() != "80") {
    if (!CheckImportControlsBox33(item)) return;
  } else if (!CheckExportControlsBox33(item)) {
    return;
  }
  if (!CheckRequirementsBox33(item)) return;
  // 6. The duty rate.
  if (item.Import())
    CheckImportDutyBox33(item);
  else
    CheckExportDutyBox33(item);
  // 7. The special duties, the excise and the VAT.
  if (item.Import()) CheckExciseVatBox33(item);
  if (PollAbort(rt)) return;
  // 8. The sub-fields.
  CheckSubfieldsBox33(item);
}

}  // namespace ferian
