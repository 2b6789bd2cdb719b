// The rules of box 33 that span the goods items of a declaration, run after
// the goods loop: the ship fee (every goods item a vessel, or none) and the
// declaration of goods by list (the summary item 1 against the items of the
// list); then the answer to the question of the 2023 fee.
#include <string>
#include <vector>

#include "checklib/declaration/declinfo.h"
#include "checklib/declaration/gtdmarks.h"
#include "checklib/declaration/holders.h"
#include "checklib/tariff/rates.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/payments/switches.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian {

namespace {

// The payment families of the list rules.
constexpr std::string_view kSpecialAndExcise =
    "2040,2140,2050,2150,2060,2160,2070,2080,2090,40?0,41?0,42?0,43?0,44?0";
constexpr std::string_view kImportDuties = "2010,2020,2030";
constexpr std::string_view kExportDuties =
    "3010,3020,3030,3040,3050,3060,3070,3080,3090,3100,3110,3120,3130,3140,3150,37?0";

// The procedures under which a vessel may pay the ship fee.
bool IsShipFeeProcedure(const TGtdInfo& info) {
  const std::string& procedure = info.Procedure;
  const std::string& previous = info.PrevProcedure;
  return InListGTD(procedure, "53,23,51") || (procedure == "21" && info.Features == "044") ||
         (procedure == "31" && InListGTD(previous, "53,51")) ||
         (procedure == "60" && InListGTD(previous, "23,21")) || (procedure == "40" && previous == "21");
}

// Goods item 1 declares the ship fee: a box-47 row "1010" at the fee's rate.
bool IsShipFeePaid(TRuntime& rt, TGtdUnit& unit, double fee) {
  TDBFFile* payments = unit.Table(TGtdTable::PlatR);
  if (!payments || payments->RecordCount() == 0) return false;
  const TRoundMode mode = RoundModeFromSetting(rt.GTDSetup.RoundMethod);
  const int current = payments->RecNo();
  bool paid = false;
  for (int recNo = 1; recNo <= payments->RecordCount() && !paid; ++recNo) {
    if (!payments->GoToRecord(recNo) || TextToFloat(payments->GetFieldText("G32")) != 1) continue;
    paid = Trim(payments->GetFieldText("G471")) == "1010" &&
           RoundValue(mode, 0, TextToFloat(payments->GetFieldText("G473"))) == fee;
  }
  if (current > 0) payments->GoToRecord(current);
  return paid;
}

// Puts the goods table on the record of the current goods item, for the
// finding on G33.
void AddGoodsError(TRuntime& rt, TGtdUnit& unit, int code, const std::string& extra = {}) {
  TDBFFile* goods = unit.Table(TGtdTable::Tovar);
  rt.CheckState.CurrentTable = goods;
  if (goods && rt.CheckState.GoodsNo > 0) goods->GoToRecord(rt.CheckState.GoodsNo);
  AddError(rt, "G33", code, extra);
}

void CheckShipFee(TRuntime& rt, TGtdUnit& unit) {
  TGtdInfo& info = *unit.Info;
  if (!IsShipFeeProcedure(info)) return;
  const TFeeReduced reduced = IsFeeReducedForEdGTD(rt, info) ? TFeeReduced::Yes : TFeeReduced::No;
  const double fee =
      RoundValue(TRoundMode::HalfUp, 0, GetCustomsFeeRate(rt, info.DeclDate, reduced, "С"_w, 0));
  const bool paid = IsShipFeePaid(rt, unit, fee);
  const int count = static_cast<int>(info.Goods.size());
  bool shipFee = false;
  for (int goodsNo = 1; goodsNo <= count; ++goodsNo) {
    const std::uint8_t answer = IsShipFeeGoodsGTD(rt, info, goodsNo, TShipFeeAsk::Yes);
    if (answer == kRefAnswerYes || (answer == kRefAnswerPossibly && paid)) shipFee = true;
    if (answer == kRefAnswerPossibly) info.ShipFeeGoods = -1;
  }
  if (!shipFee) return;
  // Every goods item must be a vessel: the fee is the declaration's.
  info.ShipFeeGoods = 0;
  rt.CheckState.GoodsNo = 0;
  for (int goodsNo = 1; goodsNo <= count; ++goodsNo) {
    const std::uint8_t answer = IsShipFeeGoodsGTD(rt, info, goodsNo, TShipFeeAsk::No);
    const bool vessel = answer != kRefAnswerNo;
    info.Goods[goodsNo - 1]->ShipFeeItem = vessel ? 1 : 0;
    if (vessel) {
      ++info.ShipFeeGoods;
      if (rt.CheckState.GoodsNo == 0) rt.CheckState.GoodsNo = goodsNo;
    } else {
      shipFee = false;
    }
  }
  if (count < 2 || shipFee) return;
  if (IsDeclDateFrom20200801GTD(info) || (info.Direction == "ЭК"_w && (info.ExportDutyBits & 2) != 0))
    AddGoodsError(rt, unit, 774);
}

bool HasPaymentOf(const TGtdTovar& goods, std::string_view family) {
  for (const TStavka& rate : goods.Rates)
    if (InListGTD(rate.Kind, family)) return true;
  return false;
}

// A duty rate that the list cannot carry over to its summary item: not ad
// valorem, or a combined rate.
bool IsNotPlainAdValorem(const TStavka& rate) {
  const auto percent = [](const std::string& text) { return text.find('%') != std::string::npos; };
  return !percent(rate.Rate1) || (!Trim(rate.Rate2).empty() && !percent(rate.Rate2)) ||
         rate.Rate1.find('+') != std::string::npos;
}

void CheckListDeclaring(TRuntime& rt, TGtdUnit& unit) {
  TGtdInfo& info = *unit.Info;
  const TGtdTovar* summary = info.GoodsItem(1);
  if (!info.ListDeclaring || !summary || unit.RecordCount(TGtdTable::Tovar) == 0) return;
  rt.CheckState.GoodsNo = 1;
  const int count = static_cast<int>(info.Goods.size());
  bool repeated = false;
  for (int goodsNo = 2; goodsNo <= count && !repeated; ++goodsNo)
    repeated = info.Goods[goodsNo - 1]->TnvedCode == summary->TnvedCode;
  if (!repeated) {
    AddGoodsError(rt, unit, 632);
    return;
  }
  for (int goodsNo = 2; goodsNo <= count; ++goodsNo)
    if (HasPaymentOf(*info.Goods[goodsNo - 1], kSpecialAndExcise)) {
      AddGoodsError(rt, unit, 635);
      return;
    }
  // One walk over the duties of the list: their kinds (634) and the codes of
  // the highest rate (633).
  const std::string_view duties = info.Direction == "ЭК"_w ? kExportDuties : kImportDuties;
  bool dutyMet = false;
  bool oddRate = false;
  double highest = 0;
  std::vector<std::string> highestCodes;
  for (int goodsNo = 2; goodsNo <= count; ++goodsNo) {
    const TGtdTovar& goods = *info.Goods[goodsNo - 1];
    for (const TStavka& rate : goods.Rates) {
      if (!InListGTD(rate.Kind, duties)) continue;
      oddRate = oddRate || IsNotPlainAdValorem(rate);
      const double value = ParseNumber(rt, rate.Rate1);
      if (!dutyMet || value > highest) {
        highest = value;
        highestCodes.assign(1, goods.TnvedCode);
      } else if (value == highest) {
        highestCodes.push_back(goods.TnvedCode);
      }
      dutyMet = true;
    }
  }
  if (oddRate) AddGoodsError(rt, unit, 634);
  if (!dutyMet) return;
  for (const std::string& code : highestCodes)
    if (code == summary->TnvedCode) return;
  AddGoodsError(rt, unit, 633, highestCodes.front());
}

}  // namespace

void CheckShipFeeAndListGTD(TRuntime& rt, TGtdUnit& unit) {
  if (!unit.Info) return;
  rt.CheckState.CurrentTable = unit.Table(TGtdTable::Tovar);
  rt.CheckState.BoxLabel = "33";
  CheckShipFee(rt, unit);
  CheckListDeclaring(rt, unit);
}

void CheckUn2023AnswerGTD(TRuntime& rt, TGtdUnit& unit) {
  if (!unit.Info) return;
  TGtdInfo& info = *unit.Info;
  if (info.Fee2023Rate.empty() || info.ExportDutyBits < 2 || (info.ExportDutyBits & 8) != 0) return;
  const std::string answer = GetCheckGtdMark(rt, 1, 1, "@UN2023");
  const bool charged = answer == "1" || (answer != "0" && rt.GTDSetup.UN2023);
  if (!charged) info.ExportDutyBits |= 8;
}

}  // namespace ferian
