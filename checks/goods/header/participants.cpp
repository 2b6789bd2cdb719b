// Boxes 2, 8 and 9 of the goods declaration: whether the sender, the
// recipient and the person responsible for financial settlement are checked
// in full, as to address and country only, or must be empty.
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/goods/participants.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/header/headerboxes.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Declarations of event goods report every filled field of the box (code
// 27) and check nothing else of it; true when the rule applied.
bool ReportEventGoodsBox(TRuntime& rt, TGtdUnit& unit, std::string_view box) {
  const TGtdInfo& info = *unit.Info;
  if (!IsEventDeclarationGTD(info)) return false;
  rt.CheckState.ObjectText = EventGoodsText();
  TOrderPtr link = EventGoodsLink();
  ReportFilledBoxGTD(rt, unit, box, 27, link.get(), {});
  FreeOrder(link);
  return true;
}

// A participant abroad who does not stand for the declarant: its address and
// country only.
bool IsForeignParticipant(TRuntime& rt, std::string_view country, std::string_view declarantFlag) {
  return IsCurrentFieldFilledGTD(rt, country) && HeaderFieldGTD(rt, country) != "RU" &&
         HeaderFieldGTD(rt, declarantFlag) != "1";
}

// "НВТ" declarations may leave the box empty.
bool IsEmptyUnderNvt(TRuntime& rt, TGtdUnit& unit, std::string_view box) {
  return unit.Info->DeclType == "НВТ"_w && IsBoxEmptyGTD(rt, unit, box, 0);
}

}  // namespace

void CheckSenderBox2GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  const TGtdInfo& info = *unit.Info;
  TDBFFile* header = unit.Table(TGtdTable::Header);
  if (info.MoneyDeclaring) {
    ReportFilledBoxGTD(rt, unit, "2", 571, nullptr, {});
    return;
  }
  if (ReportEventGoodsBox(rt, unit, "2")) return;
  if (info.Direction == "ИМ"_w) {
    if (IsEmptyUnderNvt(rt, unit, "2")) return;
    if (info.InternationalCarriage)
      CheckParticipantAddress(rt, "2", header, true);
    else
      ReportFilledBoxGTD(rt, unit, "2", 114, nullptr, {});
    return;
  }
  if (info.DeclType == "ЗПЗ"_w) {
    rt.CheckState.ObjectText = "поставке компонентов (итоговая ДТ)"_w;
    TOrderPtr link = ComponentsOrderLink();
    ReportFilledBoxGTD(rt, unit, "2", 27, link.get(), {});
    FreeOrder(link);
  } else if (IsForeignParticipant(rt, "G0231", "G02SM14")) {
    CheckParticipantAddress(rt, "2", header, true);
  } else {
    CheckParticipant(rt, "2", header, true);
  }
}

void CheckRecipientBox8GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  const TGtdInfo& info = *unit.Info;
  TDBFFile* header = unit.Table(TGtdTable::Header);
  if (info.MoneyDeclaring) {
    ReportFilledBoxGTD(rt, unit, "8", 571, nullptr, {});
    return;
  }
  if (ReportEventGoodsBox(rt, unit, "8")) return;
  if (info.Direction == "ИМ"_w) {
    if (IsEmptyUnderNvt(rt, unit, "8")) return;
    if (IsForeignParticipant(rt, "G0831", "G08SM14") || info.Procedure == "80")
      CheckParticipantAddress(rt, "8", header, true);
    else
      CheckParticipant(rt, "8", header, true);
  } else if (info.Procedure == "00") {
    ReportFilledBoxGTD(rt, unit, "8", 342, nullptr, {});
  } else {
    CheckParticipantAddress(rt, "8", header, true);
  }
}

void CheckFinancialBox9GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  const TGtdInfo& info = *unit.Info;
  TDBFFile* header = unit.Table(TGtdTable::Header);
  if (InListGTD(info.DeclType, "ВТД,ДВД"_w)) {
    rt.CheckState.ObjectText = "\"ВТД\""_w;
    TOrderPtr link = MakeLinkGTD(
        "19kr0223", "Решение N 223 от 17.12.19 (О внесении изменений Порядок заполнения декларации на товары)"_w);
    ReportFilledBoxGTD(rt, unit, "9", 113, link.get(), {});
    FreeOrder(link);
    return;
  }
  if (ReportEventGoodsBox(rt, unit, "9")) return;
  if (IsEmptyUnderNvt(rt, unit, "9")) return;
  if (IsForeignParticipant(rt, "G0931", "G09SM14"))
    CheckParticipantAddress(rt, "9", header, true);
  else
    CheckParticipant(rt, "9", header, true);
}

}  // namespace ferian
