// Export controls of a goods item (box 33): the controls on goods for
// Ukraine and on spirit, the customs offices of export, the goods barred
// from border transit. Runs on export, and on import for procedure "80".
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/tariff/measures.h"
#include "core/findings/adderror.h"
#include "core/refs/currency.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

std::string ActOf(const TMeasureAnswer& answer) { return answer.Link ? answer.Link->Code : std::string(); }

// Whether a licence for spirit is presented, or goods of Russian origin carry
// their own document.
bool SpiritLicenceMissing(TBox33Item& item) {
  return !HasDoc44GTD(item, "01151,01153,01161", true) &&
         (!InExactListGTD(item.goods.Origin.Code, "RU,LN,DN") ||
          !HasDoc44GTD(item, "06011,06013,06014", true));
}

// 2. The spirit row's act and REF value adjust the answer and the code.
void AdjustSpirit(TBox33Item& item, TMeasureAnswer& spirit, const std::string& ref, int& code) {
  const TGtdInfo& info = item.info;
  const std::string act = ActOf(spirit);
  const std::string& destination = info.DispatchCountry.Code;
  const std::string& trading = info.TradingCountry.Code;
  if (spirit.State != 2) return;
  if (act == "22ps0311") {
    // With REF "1" only an export outside the union, not to or through
    // Abkhazia and South Ossetia and without a licence, goes on; every other
    // case needs no licence.
    bool goOn = true;
    if (ref == "1") {
      goOn = info.Procedure != "00" && !InExactListGTD(info.Features, "002,004,007") &&
             !InExactListGTD(destination, "KG,AM,KZ,BY,DN,LN") &&
             !(InExactListGTD(destination, "AB,OS") && InExactListGTD(trading, "AB,OS")) &&
             SpiritLicenceMissing(item);
      if (!goOn) spirit.State = 0;
    }
    if (goOn) {
      if (ref == "2" && (HasDoc44GTD(item, "01151", false) || HasDoc44GTD(item, "01161", false)))
        spirit.State = 0;
      else if (ref == "1" && info.PrevProcedure == "51")
        spirit.State = 1;
    }
  } else if (act == "22ps0312") {
    if (info.Procedure != "00" && !InExactListGTD(info.Features, "002,004,007") && SpiritLicenceMissing(item))
      code = 269;
    else
      spirit.State = 0;
  } else if (act == "22ps0313" && info.Procedure == "00") {
    spirit.State = 0;
  }
  if (spirit.State == 0) FreeOrder(spirit.Link);
}

// Whether the exception of the act lets the goods leave through another office.
bool OfficeExceptionStands(TBox33Item& item, const std::string& act) {
  const TGtdInfo& info = item.info;
  if (act == "20a00185")
    return !(info.Procedure != "10" && !InExactListGTD(item.goods.FeatureCode, "004,007,061,064") &&
             GoodsFieldGTD(item.rt, "G32_1") != "МПО"_w &&
             !(info.Procedure == "31" && IsNeutralPrevProcedure(info.Procedure, info.PrevProcedure) &&
               !info.BorderTransit));
  if (act == "20b00027")
    return !(!InExactListGTD(info.Procedure, "21,23,90,70") &&
             !InExactListGTD(info.PrevProcedure, "51,21,53,23,90,94,93,70"));
  return false;
}

std::string OfficeCode(std::string value) {
  value = Trim(value);
  return value.size() == 8 && value != "00000000" ? value : std::string();
}

// 6. The customs offices that alone may clear or let out the goods.
void CheckExportOffices(TBox33Item& item) {
  TRuntime& rt = item.rt;
  std::string offices;
  TMeasureAnswer answer = ConsultTableValue(item, "Place_ex.dbf", "TAM", offices);
  if (answer.State == 0) {
    FreeOrder(answer.Link);
    return;
  }
  const std::string act = ActOf(answer);
  if (act == "20a00185" || act == "20b00027") offices = "10009100";
  auto cached = item.loop.OfficeMasks.find(offices);
  if (cached == item.loop.OfficeMasks.end())
    cached = item.loop.OfficeMasks.emplace(offices, CustomsOfficeMasks(rt, offices, item.DeclDate)).first;
  offices = cached->second;
  const auto listed = [&](const std::string& office) {
    return ListMatch(office, offices, BlankCommaSemicolon());
  };
  if (InExactListGTD(act, "20a00185,20b00027,20a00238,12pr1164,11pr0971")) {
    std::uint8_t state = 1;
    const std::string office = OfficeCode(HeaderFieldGTD(item.unit, "G071"));
    // Without the declaration's office or the list of offices there is no
    // office to name: the goods stay to be looked at (418).
    if (!offices.empty() && !office.empty()) {
      if (listed(office)) {
        state = 2;
      } else if (answer.State == 2) {
        if (act == "20a00185" || act == "20b00027") {
          if (!OfficeExceptionStands(item, act)) state = 0;
        } else {
          state = 0;
        }
      }
    }
    if (state == 0) {
      rt.CheckState.ObjectText = "оформлять на там.посту с кодом "_w + office;
      AddError(rt, "G33", 190, {}, CopyOrder(answer.Link));
    } else if (state == 1) {
      rt.CheckState.ObjectText = item.goods.TnvedCode;
      AddError(rt, "G33", 418, {}, CopyOrder(answer.Link));
    }
  } else if (item.Procedure() == "10") {
    const std::string& office = item.loop.Facts.Box29Office;
    if (offices.empty() || office.empty()) {
      rt.CheckState.ObjectText = "пункты пропуска при вывозе товара, проверьте компетенцию таможенного поста"_w;
      AddError(rt, "G33", 246, {}, CopyOrder(answer.Link));
    } else if (!listed(office)) {
      rt.CheckState.ObjectText = "вывозить через там.пост с кодом "_w + office;
      AddError(rt, "G33", 190, {}, CopyOrder(answer.Link));
    }
  }
  FreeOrder(answer.Link);
}

}  // namespace

bool CheckExportControlsBox33(TBox33Item& item) {
  TRuntime& rt = item.rt;
  const TGtdInfo& info = item.info;
  // 1. Goods for Ukraine.
  TMeasureAnswer control;
  std::string controlText;
  if (IsRefMessageEnabled(rt, "CTRL_EX_UA.dbf") &&
      (info.DispatchCountry.Code == "UA" || info.TradingCountry.Code == "UA")) {
    control = ConsultTable(item, "CTRL_EX_UA.dbf", TRefGate::Always);
    controlText = LookupRowText(rt);
  }
  // 2. Spirit.
  std::string ref;
  TMeasureAnswer spirit = ConsultTableValue(item, "Spirt_ex.dbf", "REF", ref);
  const std::string spiritText = spirit.Consulted ? LookupRowText(rt) : std::string();
  ref = Trim(ref);
  int code = 333;
  AdjustSpirit(item, spirit, ref, code);
  // 3.
  item.goods.ControlListState = spirit.State != 0 || control.State != 0 ? 1 : 0;
  // 4. The findings; the link of the last one is the control list's.
  std::string& text = rt.CheckState.ObjectText;
  if (spirit.State == 2) {
    text += " |- " + spiritText;
    item.goods.ControlListOrder = CopyOrder(spirit.Link);
    AddError(rt, "G33", code, {}, CopyOrder(spirit.Link));
  } else if (spirit.State == 1 && control.State != 2) {
    text = std::string("Возможно"_w) + " |- " + spiritText;
    item.goods.ControlListOrder = CopyOrder(spirit.Link);
    AddError(rt, "G33", code, {}, CopyOrder(spirit.Link), 2);
  }
  if (control.State != 0 && spirit.State != 2) {
    if (control.State == 2) {
      text += " |- " + controlText;
      item.goods.ControlListOrder = CopyOrder(control.Link);
      AddError(rt, "G33", code, {}, CopyOrder(control.Link));
    } else if (spirit.State == 0) {
      text = std::string("Возможно"_w) + " |- " + controlText;
      item.goods.ControlListOrder = CopyOrder(control.Link);
      AddError(rt, "G33", code, {}, CopyOrder(control.Link), 2);
    }
  }
  FreeOrder(spirit.Link);
  FreeOrder(control.Link);
  if (PollAbort(rt)) return false;
  // 5. Goods under the export control of the USA.
  if (info.Procedure == "10") {
    CheckMeasureTable(item, "usct_exp.dbf", 250);
    if (PollAbort(rt)) return false;
  }
  // 6.
  if (IsRefMessageEnabled(rt, "Place_ex.dbf")) {
    CheckExportOffices(item);
    if (PollAbort(rt)) return false;
  }
  // 7. Goods barred from transit through the border.
  if (info.Procedure == "10" && info.BorderTransit) CheckMeasureTable(item, "TTr_Expr.DBF", 775);
  return !PollAbort(rt);
}

}  // namespace ferian
