// Import controls of a goods item (box 33): the controls of other
// authorities, the customs offices and zones, the fees. Runs on import,
// except for procedure "80".
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/tariff/measures.h"
#include "core/findings/adderror.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The controls of procedure "40" that only record their code: one row per table.
struct TControlTable {
  const char* Table;
  int Code;
};
constexpr TControlTable kReleaseControls[] = {
    {"Sankontr.dbf", 647}, {"Grosctrl.dbf", 236}, {"soglasov.dbf", 237}, {"clasctrl.dbf", 238},
};
// Kept apart from the first table because the country-group control, code 239, is recorded between
// the two. CheckReleaseControls thus handles the codes in the order 647, 236, 237, 238, 239, 240,
// 241.
constexpr TControlTable kReleaseControlsAfterGroup[] = {
    {"ecctrl.dbf", 240}, {"usctrl.dbf", 241},
};

// 1. Spirit and the controls on goods from Ukraine.
void CheckSpiritAndUkraine(TBox33Item& item) {
  TRuntime& rt = item.rt;
  const std::string& dispatch = item.info.DispatchCountry.Code;
  const std::string& trading = item.info.TradingCountry.Code;
  const std::string& origin = item.goods.Origin.Code;
  // One of the three countries is enough. The flag decides whether CTRL_UA.dbf is consulted for
  // transport kinds 10, 40 and 50, and later which text and code the finding gets.
  const bool ukraine = dispatch == "UA" || trading == "UA" || origin == "UA";

  TMeasureAnswer spirit = ConsultTable(item, "Spirt.dbf");
  // LookupRowText takes only the runtime, not a table, so the text has to be read before the
  // lookup in CTRL_UA.dbf below; afterwards it would belong to the other row.
  const std::string spiritText = spirit.Consulted ? LookupRowText(rt) : std::string();
  TMeasureAnswer control;
  std::string controlText;
  // Goods unconnected with Ukraine are looked up here too, unless their transport kind is 10, 40
  // or 50.
  if (IsRefMessageEnabled(rt, "CTRL_UA.dbf") &&
      (ukraine || !InExactListGTD(item.loop.Facts.TransportKind, "10,40,50"))) {
    control = ConsultTable(item, "CTRL_UA.dbf", TRefGate::Always);
    controlText = LookupRowText(rt);
  }
  // A merely possible match, state 1, sets the flag just as a definite one does.
  item.goods.ControlListState = spirit.State != 0 || control.State != 0 ? 1 : 0;

  std::string& text = rt.CheckState.ObjectText;
  const TOrder* link = nullptr;
  int code = 0;
  std::uint8_t level = 0;
  // At most one finding comes out of the two lookups. Spirit goes first, except that a possible
  // spirit match gives way to a definite control on Ukrainian goods. With spirit 1, control 2 and
  // dispatch "UA", the control's text and link are used at level 0; with no Ukrainian country the
  // spirit row is used at level 2.
  if (spirit.State == 1) {
    if (control.State == 2 && ukraine) {
      text += " |- " + controlText;
      link = control.Link.get();
    } else {
      text = "Возможно"_w;
      if (!spiritText.empty()) text += " |- " + spiritText;
      link = spirit.Link.get();
      level = 2;
    }
    code = 235;
  } else if (spirit.State == 2) {
    if (!spiritText.empty()) text += " |- " + spiritText;
    link = spirit.Link.get();
    code = 235;
  } else if (control.State != 0) {
    // Without a Ukrainian country the row was reached through the transport kind alone. It gets
    // code 215, and its row text is left out.
    if (!ukraine) {
      if (control.State == 1) text = "Возможно "_w;
      code = 215;
    } else {
      if (control.State == 1) text = "Возможно"_w;
      text += " |- " + controlText;
      code = 235;
    }
    link = control.Link.get();
  }
  if (code != 0) {
    // The link points into one of the two answers, so both copies must be taken before the
    // FreeOrder calls below. The item keeps one copy and the finding takes the other.
    item.goods.ControlListOrder = CopyOrder(link);
    AddError(rt, "G33", code, {}, CopyOrder(link), level);
  }
  FreeOrder(spirit.Link);
  FreeOrder(control.Link);
}

// 3. The controls of release for domestic consumption.
bool CheckReleaseControls(TBox33Item& item) {
  TRuntime& rt = item.rt;
  for (const TControlTable& row : kReleaseControls) CheckMeasureTable(item, row.Table, row.Code);
  // The control by country group: a row of group "01" concerns CIS origins only.
  std::string group;
  // The lookup also fetches the row's Group column, which decides below whether the match counts.
  TMeasureAnswer byCountry = ConsultTableValue(item, "counctrl.dbf", "Group", group);
  group = Trim(group);
  // A match survives with an empty group, or with group "01" and a CIS origin. Group "01" with an
  // origin of group 3 is dropped, and so is a row of group "02". Dropping means freeing the link
  // and setting the state to 0 before RecordMeasure.
  if (byCountry.State != 0 && !(group.empty() || (group == "01" && item.goods.Origin.Group == 1))) {
    FreeOrder(byCountry.Link);
    byCountry.State = 0;
  }
  RecordMeasure(rt, byCountry, 239);
  for (const TControlTable& row : kReleaseControlsAfterGroup) CheckMeasureTable(item, row.Table, row.Code);
  // The second cost table is a fallback: it is tried when costctrl.dbf is enabled but its check
  // returned false. If costctrl.dbf is disabled, neither table is consulted.
  if (IsRefMessageEnabled(rt, "costctrl.dbf") && !CheckMeasureTable(item, "costctrl.dbf", 242))
    CheckMeasureTable(item, "cost_an.dbf", 243);
  CheckMeasureTable(item, "tam_lab.dbf", 244);
  if (item.goods.FeatureCode == "002") CheckMeasureTable(item, "humanit.dbf", 656);
  return !PollAbort(rt);
}

// 6. The Kaliningrad special economic zone.
void CheckKaliningradZone(TBox33Item& item) {
  TRuntime& rt = item.rt;
  TGtdTovar& goods = item.goods;
  // Cleared first so that a disabled table leaves no earlier state behind. The duty calculation
  // reads this state for Serbian and Iranian goods.
  goods.QuotaState = 0;
  if (IsRefMessageEnabled(rt, "kalinngr.dbf")) {
    TMeasureAnswer zone = ConsultTable(item, "kalinngr.dbf", TRefGate::Always);
    goods.QuotaState = zone.State;
    // The item takes over the link here, which is why the finding below is given a copy.
    goods.QuotaOrder = std::move(zone.Link);
  }
  if (goods.QuotaState != 0) AddError(rt, "G33", item.Procedure() == "78" ? 248 : 249, {}, CopyOrder(goods.QuotaOrder));
  if (item.Procedure() == "78") {
    // Procedure "78" gets this second lookup in addition to finding 248, whatever the first table
    // answered.
    TMeasureAnswer zone = ConsultTable(item, "Kalinn_z.dbf");
    if (zone.State != 0) rt.CheckState.ObjectText = "Возможно |на территорию Калининградской ОЭЗ"_w;
    RecordMeasure(rt, zone, 235, 2);
  }
}

// 9. The fees of release for domestic consumption.
void CheckFees(TBox33Item& item) {
  TRuntime& rt = item.rt;
  TGoodsWork& work = item.loop.Work;
  std::string& text = rt.CheckState.ObjectText;
  if (IsRefMessageEnabled(rt, "Sb_utilm.dbf")) {
    TMeasureAnswer fee = ConsultTable(item, "Sb_utilm.dbf", TRefGate::Always);
    work.UtilFeeState = fee.State;
    // State and link stay in the item's work values after this check, so the finding gets a copy
    // instead of the link itself.
    work.UtilFeeLink = std::move(fee.Link);
    if (work.UtilFeeState != 0) {
      text = work.UtilFeeState == 1 ? "возможно|утилизационный сбор"_w : "|утилизационный сбор"_w;
      AddError(rt, "G33", 547, {}, CopyOrder(work.UtilFeeLink));
    }
  }
  // The ecological fee is considered only when no utilisation fee was found. Within it,
  // UTIL_UP.dbf is asked only if util_expr.dbf has no match.
  if (work.UtilFeeState == 0) {
    TMeasureAnswer ecology = ConsultTable(item, "util_expr.dbf");
    if (ecology.State != 0) {
      text = "ДО ИХ ВЫПУСКА|экологический сбор"_w;
      RecordMeasure(rt, ecology, 547, 2);
    } else {
      FreeOrder(ecology.Link);
      std::string rate;
      TMeasureAnswer up = ConsultTableValue(item, "UTIL_UP.dbf", "STAVKA1", rate);
      // State 1 puts "возможно" before the bar and state 2 leaves that part empty; the STAVKA1
      // value closes the text in both cases.
      if (up.State != 0) text = (up.State == 1 ? "возможно"_w : std::string()) + "|экологический сбор "_w + rate;
      RecordMeasure(rt, up, 547);
    }
  }
  std::string rate;
  TMeasureAnswer compens = ConsultTableValue(item, "COMPENS.DBF", "STAVKA2", rate);
  if (compens.State != 0)
    text = (compens.State == 1 ? "возможно"_w : std::string()) +
           "|сбор за воспроизведение фонограмм и аудиовизуальных произведений "_w + rate;
  RecordMeasure(rt, compens, 547);
}

}  // namespace

// Returns false as soon as an abort is polled after a step, and the remaining steps are then
// skipped; true means that the whole sequence ran. Steps 4 and 8 do not depend on the procedure,
// while the others have their own conditions.
bool CheckImportControlsBox33(TBox33Item& item) {
  TRuntime& rt = item.rt;
  const std::string& procedure = item.Procedure();
  const bool release = procedure == "40";
  CheckSpiritAndUkraine(item);
  if (PollAbort(rt)) return false;
  // 2. Goods that may not be placed under the free-zone procedures.
  if (InExactListGTD(procedure, "77,78")) {
    if (IsRefMessageEnabled(rt, "ZAPR_SS.dbf")) {
      TMeasureAnswer answer = ConsultTable(item, "Zapr_ss.dbf", TRefGate::Always);
      RecordMeasure(rt, answer, 383);
    }
    if (PollAbort(rt)) return false;
  }
  if (release && !CheckReleaseControls(item)) return false;
  // 4. Places of delivery and clearance.
  {
    TMeasureAnswer answer = ConsultTable(item, "place_im.dbf");
    if (answer.State != 0) rt.CheckState.ObjectText = "места доставки и таможенного оформления товара"_w;
    RecordMeasure(rt, answer, 246);
    if (PollAbort(rt)) return false;
  }
  // 5. Goods that may not travel under a TIR carnet.
  if (release && IsRefMessageEnabled(rt, "mdp_no.dbf")) {
    // Either sign is enough: the transport fact or a document 02024 in box 44. The table is not
    // consulted without one of them.
    if (item.loop.Facts.TransportMdp || HasDoc44GTD(item, "02024", false)) {
      TMeasureAnswer answer = ConsultTable(item, "mdp_no.dbf", TRefGate::Always);
      RecordMeasure(rt, answer, 247);
    }
    if (PollAbort(rt)) return false;
  }
  // 6.
  if (item.loop.Facts.KaliningradZone) {
    CheckKaliningradZone(item);
    if (PollAbort(rt)) return false;
  }
  // 7. Radio-electronic means.
  if (release) {
    CheckMeasureTable(item, "svyaz.dbf", 655);
    if (PollAbort(rt)) return false;
  }
  // 8. Inspection at the border, unless a veterinary or plant document is presented.
  {
    TMeasureAnswer answer = ConsultTable(item, "inspect.dbf");
    // A presented document cancels the match: the link is released and the state set to 0, so that
    // RecordMeasure receives an answer without a match.
    if (answer.State != 0 && HasDoc44GTD(item, "01201,09028,01207,09029", true)) {
      FreeOrder(answer.Link);
      answer.State = 0;
    }
    RecordMeasure(rt, answer, 620);
    if (PollAbort(rt)) return false;
  }
  if (release) {
    CheckFees(item);
    if (PollAbort(rt)) return false;
  }
  return true;
}

}  // namespace ferian
