// The switches of the payment checks of a goods declaration.
#include "checks/goods/payments/switches.h"

#include "checklib/declaration/holders.h"
#include "checklib/tariff/tarifflookup.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/numdates.h"
#include "core/text/w1251.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian {

namespace {

// Holds the question setting at 0 for one lookup and puts it back however
// the lookup ends.
class TNoShipFeeQuestion {
 public:
  // saved_ is read before the body zeroes RefAskId, so the destructor has the right value whether
  // or not hold is set.
  TNoShipFeeQuestion(TSettings& settings, bool hold) : settings_(settings), saved_(settings.RefAskId) {
    if (hold) settings_.RefAskId = 0;
  }
  // Runs without looking at hold: even an unheld lookup ends with RefAskId as it was at
  // construction.
  ~TNoShipFeeQuestion() { settings_.RefAskId = saved_; }
  TNoShipFeeQuestion(const TNoShipFeeQuestion&) = delete;
  TNoShipFeeQuestion& operator=(const TNoShipFeeQuestion&) = delete;

 private:
  TSettings& settings_;
  int saved_;
};

}  // namespace

bool IsDeclDateFromGTD(const TGtdInfo& info, std::string_view ymd) {
  // Dates compare as text, which works because YYYYMMDD sorts in calendar order: "20200731" is
  // below "20200801". The empty test turns away a date that did not convert.
  const std::string date = DateTextToYmd(info.DeclDate);
  return !date.empty() && date >= ymd;
}

bool IsDeclDateFrom20200801GTD(const TGtdInfo& info) {
  return IsDeclDateFromGTD(info, "20200801");
}

bool IsFeeReducedForEdGTD(const TRuntime& rt, const TGtdInfo& info) {
  // An unreadable date answers false here and goes on to Sbor75, where 0 rejects it but 1 still
  // accepts an electronic declaration.
  if (IsDeclDateFrom20200801GTD(info)) return false;
  const bool electronic = info.FormKind == "ЭД"_w;
  switch (rt.GTDSetup.Sbor75) {
    case 0:
      return electronic && IsDeclDateFromGTD(info, "20130118");
    case 1:
      return electronic;
    default:
      return false;
  }
}

std::uint8_t IsShipFeeGoodsGTD(TRuntime& rt, TGtdInfo& info, int goodsNo, TShipFeeAsk ask) {
  const TGtdTovar* goods = info.GoodsItem(goodsNo);
  if (!goods) return kRefAnswerNo;
  // Must stay a named local: a temporary would restore RefAskId before the lookup on the return
  // line runs.
  TNoShipFeeQuestion hold(rt.settings, ask != TShipFeeAsk::Yes);
  TOrderPtr link;
  return IsGoodsInRef(rt, "shipsbor.dbf", *goods, info.DeclDate, link, kTariffModeNormal);
}

}  // namespace ferian
