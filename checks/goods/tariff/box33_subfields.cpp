// Step 8 of the box-33 section: the sub-fields of box 33. G330 numbers the
// goods of a list declaration ("1" for the first item, "2" for every other);
// G333 is the additional code that TNVED14.DBF gives the commodity code;
// G334 holds "М" for goods subject to marking whose identification codes
// box 31 does not give; G335 holds "П" for goods subject to traceability, which only a release for
// home use (ИМ 40) declares.
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/tariff/box33_subfields.h"

#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/nomenclature/tnved.h"
#include "checklib/numbers/chartests.h"
#include "checklib/tariff/tarifflookup.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/tariff/duty.h"
#include "checks/goods/tariff/measures.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/refhost.h"
#include "core/refs/refs.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian {

namespace {

// A box of the goods item's record as its box value; empty when the table
// lacks it.
std::string GoodsField(TBox33Item& item, std::string_view field) {
  TDBFFile* table = item.unit.Table(TGtdTable::Tovar);
  if (!table) return {};
  return Trim(GetRowFieldValue(*table, field));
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

// 2. The mark "С" of goods whose licence box 44 does not present.
void CheckLicenceMark(TBox33Item& item) {
  TRuntime& rt = item.rt;
  TGtdTovar& goods = item.goods;
  const TGtdInfo& info = item.info;
  TDBFFile* goodsTable = item.unit.Table(TGtdTable::Tovar);
  if (!goodsTable) return;
  const std::string mark = GoodsField(item, "G331");
  const bool hasMark = goods.HasG331 != 0;
  if (info.Procedure == "80") {
    CheckEmptyBoxes(rt, true, {"G331"}, 573, 0, nullptr, rt.ClearValueText);
    return;
  }
  std::string codes = rt.settings.Fill33CForLic ? "01011,01151,01161,01251" : "01???,10043,10050,10051,10052";
  const TGTDSetup& setup = rt.GTDSetup;
  if (!Trim(setup.LicAddCodes).empty()) codes += "," + Trim(setup.LicAddCodes);
  std::string excluded = Trim(setup.NoLic01);
  // The licence presented in box 44 for the item (a list item: for the first item).
  TDBFFile* docs = item.unit.Table(TGtdTable::TechD);
  const std::string selector = excluded.empty() ? codes : codes + "|" + excluded;
  int presentedFor = 0;
  if (docs) {
    if (LocateDoc44Row(*docs, selector, goods.GoodsNo, TDoc44Codes::List))
      presentedFor = goods.GoodsNo;
    else if (info.ListDeclaring && goods.GoodsNo != 1 && LocateDoc44Row(*docs, selector, 1, TDoc44Codes::List))
      presentedFor = 1;
  }
  const auto askMarkC = [&] {
    if (mark != "С"_w) AddError(rt, "G331", 253, "С"_w);
  };
  if (presentedFor != 0) {
    const bool only01163 = Trim(GetRowFieldValue(*docs, "G441")) == "01163" &&
                           !docs->LocateNext({"G441", "G32"}, {selector, IntToStr(presentedFor)}, 1, true);
    if (!only01163)
      CheckEmptyBoxes(rt, true, {"G331"}, 584, 0, nullptr, rt.ClearValueText);
    else if (hasMark)
      askMarkC();
    return;
  }
  if (info.Direction == "ЭК"_w) excluded = excluded.empty() ? "01207" : excluded + ",01207";
  const std::string wanted = excluded.empty() ? codes : codes + "|" + excluded;
  TDoc44* requirement = FindDoc44(goods.Docs44, wanted, kDoc44Needed, 0);
  if (!requirement) requirement = FindDoc44(goods.Docs44, wanted, kDoc44AnyState, 0);
  if (requirement) {
    const bool holds01011 = requirement->Code.find("01011") != std::string::npos;
    if (requirement->State != 2 || holds01011) {
      if (hasMark) {
        if (mark != "С"_w)
          askMarkC();
        else
          AddError(rt, "G331", 317, {}, CopyOrder(requirement->Order));
      } else if (goods.Origin.Code != "RU") {
        AddError(rt, "G331", 585, "С"_w);
      }
      return;
    }
    if (!hasMark) return;
    rt.CheckState.ObjectText.clear();
    if (requirement->Code.find("01161") != std::string::npos)
      AddError(rt, "G331", 254, rt.ClearValueText, CopyOrder(requirement->Order));
    else if (!ListMatch(requirement->Code, "01011,01151,01251", BlankCommaSemicolon(), TMatchItems::All,
                        TMatchMasks::Exact))
      AddError(rt, "G331", 252, rt.ClearValueText, CopyOrder(requirement->Order));
    else if (mark != "С"_w)
      askMarkC();
    else
      AddError(rt, "G331", 317, {}, CopyOrder(requirement->Order));
    return;
  }
  if (goods.ControlListState != 0) {
    if (hasMark)
      askMarkC();
    else
      AddError(rt, "G331", 668, "С"_w, CopyOrder(goods.ControlListOrder));
    return;
  }
  CheckEmptyBoxes(rt, true, {"G331"}, 251, 0, nullptr, rt.ClearValueText);
}

// 3, wine codes: the additional code by the price per litre, the direction
// and the countries. True when a finding took the link.
bool CheckWineCode(TBox33Item& item, TOrderPtr& link) {
  const TGtdTovar& goods = item.goods;
  const std::string& code = goods.Code333;
  const std::string_view heading = std::string_view(goods.TnvedCode).substr(0, 6);
  if ((heading == "220421" && code == "9000") || (heading == "220429" && InExactListGTD(code, "9100,9900")))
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
      if (item.info.DispatchCountry.Code == origin && InExactListGTD(origin, "IT,ES,ZA,CL,US")) {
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

// 3, codes other than wine: the period of the additional code that the name
// of the row of TNVED14.DBF gives in angle brackets.
void CheckCodeValidity(TBox33Item& item, const std::string& date, TOrderPtr& link) {
  TRuntime& rt = item.rt;
  const std::int32_t recordNo = CurrentRefInfo(rt).FirstRow;
  std::string path = "tnved14.dbf";
  TDBFFile* table = nullptr;
  if (!FindReferenceFile(rt, path) || !OpenReference(rt, path, table) || !table || recordNo < 1 ||
      !table->GoToRecord(recordNo)) {
    CurrentRefInfo(rt).RefMissing = true;
    AddError(rt, "G333", 3);
    return;
  }
  std::string period;
  const int result = CheckValidityPeriod(date, Trim(table->GetFieldText("Name")), period);
  if (result == 24 || result == 25) {
    rt.CheckState.DateText = period;
    AddError(rt, "G333", result == 24 ? 596 : 597, rt.ClearValueText, std::move(link));
  } else if (result == 43) {
    rt.CheckState.ObjectText = period;
    AddError(rt, "G333", 598, rt.ClearValueText, std::move(link));
  }
}

// 3, pipes: the additional code names a pipe group of Truba4.Dbf that the
// commodity code allows.
void CheckPipeCode(TBox33Item& item, const std::string& groups, const std::string& date, TOrderPtr& link) {
  TRuntime& rt = item.rt;
  if (item.goods.Code333.empty()) {
    AddError(rt, "G333", 1, {}, std::move(link));
    return;
  }
  const std::string group = Trim(GetRefFieldValue(rt, "Truba4.Dbf", {"Cod4"}, {LiteralKey(item.goods.Code333)}, "Cod", date));
  if (CurrentRefInfo(rt).RefMissing) return;
  if (group.empty()) {
    AddError(rt, "G333", 4);
    return;
  }
  if (!ListMatch(group, groups, BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Allowed))
    AddError(rt, "G333", 461, {}, std::move(link));
}

// 3. The additional code of the nomenclature (TNVED14.DBF) on the date of
// the previous document, else of the declaration.
void CheckAdditionalCode(TBox33Item& item) {
  TRuntime& rt = item.rt;
  const TGtdTovar& goods = item.goods;
  TDBFFile* table = item.unit.Table(TGtdTable::Tovar);
  if (!table) return;
  const std::string date = goods.PrevDocDate.empty() ? item.info.DeclDate : goods.PrevDocDate;
  std::string expected;
  TOrderPtr link;
  const std::uint8_t answer =
      GetRefValue(rt, "tnved14.dbf", goods, date, "Cod4", expected, link, kTariffModeNormal);
  expected = Trim(expected);
  const std::string& declared = goods.Code333;
  if (StartsStr("TRU", expected)) {
    CheckPipeCode(item, expected, date, link);
    return;
  }
  if (answer == 2) {
    if (declared != expected) {
      AddError(rt, "G333", 101, expected, std::move(link));
      return;
    }
    const std::string_view heading = std::string_view(goods.TnvedCode).substr(0, 6);
    if (heading == "220421" || heading == "220429")
      CheckWineCode(item, link);
    else
      CheckCodeValidity(item, date, link);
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
  TDBFFile* goodsTable = item.unit.Table(TGtdTable::Tovar);
  if (!goodsTable) return;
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
    const bool required =
        work.MarkingState == 2 && (item.info.Direction == "ЭК"_w ||
                                   InExactListGTD(item.goods.FeatureCode, "001,002,003,004,006,007,020,064"));
    if (mark.empty() && !required) return;
    if (!isM) AddError(rt, "G334", 783, "М"_w);
    return;
  }
  const std::string& procedure = item.info.Procedure;
  const bool mayHold = InExactListGTD(procedure, "40,60,53") || item.info.Direction == "ЭК"_w ||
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
  CheckLicenceMark(item);
  CheckAdditionalCode(item);
  CheckMarkingMark(item);
  CheckTraceMark(item);
}

}  // namespace ferian
