// Step 8 of the box-33 section: the sub-fields of box 33. G330 numbers the
// goods of a list declaration ("1" for the first item, "2" for every other);
// G333 is the additional code that TNVED14.DBF gives the commodity code;
// G334 holds "М" for goods subject to marking whose identification codes
// box 31 does not give; G335 holds "П" for goods subject to traceability, which only a release for
// home use (ИМ 40) declares.
#include "checks/goods/tariff/box33_subfields.h"

#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/numbers/chartests.h"
#include "checklib/tariff/tarifflookup.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/tariff/duty.h"
#include "checks/goods/tariff/measures.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// A field of the goods item's record; empty when the table lacks it.
std::string GoodsField(TBox33Item& item, std::string_view field) {
  TDBFFile* table = item.unit.Table(TGtdTable::Tovar);
  if (!table || !table->HasField(field)) return {};
  const std::string value = Trim(table->GetFieldText(field));
  return value == "NOT_FOUND" ? std::string() : value;
}

// 1. The number of the item in a list declaration.
void CheckListNumber(TBox33Item& item) {
  TRuntime& rt = item.rt;
  if (!item.info.ListDeclaring) {
    CheckEmptyBoxes(rt, true, {"G330"}, 37, 0, nullptr, {});
    return;
  }
  const std::string expected = item.goods.GoodsNo == 1 ? "1" : "2";
  const std::string declared = GoodsField(item, "G330");
  if (declared.empty())
    AddError(rt, "G330", 1, expected);
  else if (declared != expected)
    AddError(rt, "G330", 101, expected);
}

// 3, wine codes: the additional code by the price per litre, the direction
// and the countries. True when a finding took the link.
bool CheckWineCode(TBox33Item& item, TOrderPtr& link) {
  const TGtdTovar& goods = item.goods;
  const std::string& code = goods.Code333;
  const std::string_view heading = std::string_view(goods.TnvedCode).substr(0, 6);
  if ((heading == "220421" && code == "9000") || (heading == "220429" && duty::InList(code, "9100,9900")))
    return false;
  std::string expected;
  int finding = 0;
  if (item.info.Direction == "ЭК"_w) {
    expected = "1900";
    finding = 592;
  } else if (item.info.Direction == "ИМ"_w) {
    const double price = goods.AddQty > 0 ? goods.StatValue / goods.AddQty : goods.StatValue;
    if (goods.AddUnit == "112" && price <= 1.1) {
      const std::string& origin = goods.Origin.Code;
      if (item.info.DispatchCountry.Code == origin && duty::InList(origin, "IT,ES,ZA,CL,US")) {
        expected = "1190";
        finding = 595;
      } else {
        expected = "1110";
        finding = 594;
      }
    } else {
      expected = "1900";
      finding = 593;
    }
  }
  if (finding == 0 || code == expected) return false;
  AddError(item.rt, "G333", finding, expected, std::move(link));
  return true;
}

// 3. The additional code of the nomenclature (TNVED14.DBF) on the date of
// the previous document, else of the declaration.
void CheckAdditionalCode(TBox33Item& item) {
  TRuntime& rt = item.rt;
  const TGtdTovar& goods = item.goods;
  // A goods table without the sub-field has no box to put a finding on.
  TDBFFile* table = item.unit.Table(TGtdTable::Tovar);
  if (!table || !table->HasField("G333")) return;
  const std::string date = goods.PrevDocDate.empty() ? item.info.DeclDate : goods.PrevDocDate;
  std::string expected;
  TOrderPtr link;
  const std::uint8_t answer =
      GetRefValue(rt, "tnved14.dbf", goods, date, "Cod4", expected, link, kTariffModeNormal);
  expected = Trim(expected);
  // Pipes name their additional codes through Truba4.Dbf: not read here.
  if (StartsStr("TRU", expected)) return;
  const std::string& declared = goods.Code333;
  if (answer == 2) {
    if (declared != expected) {
      AddError(rt, "G333", 101, expected, std::move(link));
      return;
    }
    const std::string_view heading = std::string_view(goods.TnvedCode).substr(0, 6);
    if (heading == "220421" || heading == "220429") CheckWineCode(item, link);
    return;
  }
  if (answer == 1) {
    AddError(rt, "G333", declared.empty() ? 1 : 4, expected, std::move(link));
    return;
  }
  if (!declared.empty()) AddError(rt, "G333", 589, rt.ClearValueText, std::move(link));
}

// 4. Box 31 gives the marking information: the rows of the marking codes, or
// the fields of the identification.
bool MarkingInfoPresent(TBox33Item& item) {
  const std::string& group = item.loop.Work.MarkingGroup;
  if (HasMarkingInfo(item, group) || !GoodsField(item, "G31_101").empty()) return true;
  return !GoodsField(item, group != "10" ? "G31_DTI" : "G31_10").empty();
}

// 5. The mark of marking; a Latin "M" reads as the Cyrillic one.
void CheckMarkingMark(TBox33Item& item) {
  TRuntime& rt = item.rt;
  const TGoodsWork& work = item.loop.Work;
  const std::string mark = ReplaceLatinLookalikes(GoodsField(item, "G334"), TLookalikeWords::All);
  const bool isM = mark == "М"_w;
  const auto mustBeEmpty = [&] { CheckEmptyBoxes(rt, true, {"G334"}, 2, 0, nullptr, rt.ClearValueText); };
  const bool infoPresent = MarkingInfoPresent(item);
  if (work.MarkingState != 0 || (infoPresent && work.ExportMarkingState != 0)) {
    if (infoPresent) {
      if (isM)
        AddError(rt, "G334", 780, rt.ClearValueText);
      else
        mustBeEmpty();
      return;
    }
    const bool required = work.MarkingState == 2 &&
                          (item.info.Direction == "ЭК"_w ||
                           duty::InList(item.goods.FeatureCode, "001,002,003,004,006,007,020,064"));
    if (mark.empty() && !required) return;
    if (!isM) AddError(rt, "G334", 783, "М"_w);
    return;
  }
  const std::string& procedure = item.info.Procedure;
  const bool mayHold = duty::InList(procedure, "40,60,53") || item.info.Direction == "ЭК"_w ||
                       (item.info.Direction == "ИМ"_w && procedure == "78" &&
                        StartsStr("39", HeaderFieldGTD(item.unit, "G141")));
  if (mayHold && isM)
    AddError(rt, "G334", 779, rt.ClearValueText);
  else
    mustBeEmpty();
}

// 6. The mark of traceability.
void CheckTraceMark(TBox33Item& item) {
  TRuntime& rt = item.rt;
  const TGoodsWork& work = item.loop.Work;
  const bool homeUse = item.info.Direction == "ИМ"_w && item.info.Procedure == "40";
  if (homeUse && (work.TraceState != 0 || work.ExportTraceState != 0)) {
    const std::string mark = GoodsField(item, "G335");
    CheckRequiredBoxes(rt, work.ExportTraceState == 0, {"G335"}, 1, 0, nullptr);
    if (!mark.empty() && mark != "П"_w)
      AddError(rt, "G335", 772, "П"_w,
               duty::Link("10sr0257", "Решение 257 от 20.05.10 (Инструкции по заполнению ДТ, раздел X2)"_w));
    return;
  }
  if (homeUse) {
    CheckEmptyBoxes(rt, true, {"G335"}, 2, 0, nullptr, {});
    return;
  }
  rt.CheckState.ObjectText = "режиме отличном от ИМ40"_w;
  const TOrderPtr link =
      duty::Link("19bn0037", "Соглашение от 29.05.19 (О механизме прослеживаемости товаров)"_w);
  CheckEmptyBoxes(rt, true, {"G335"}, 14, 0, link.get(), {});
  rt.CheckState.ObjectText.clear();
}

}  // namespace

void CheckSubfieldsBox33(TBox33Item& item) {
  SetCheckLabel3(item.rt, "Товар №"_w + IntToStr(item.goods.GoodsNo));
  CheckListNumber(item);
  CheckAdditionalCode(item);
  CheckMarkingMark(item);
  CheckTraceMark(item);
}

}  // namespace ferian
