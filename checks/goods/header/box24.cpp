// Box 24 of the goods declaration: the deal feature against the currency
// control thresholds and the registration of the contract, and the deal
// nature.
#include <string>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The currency control threshold of the contract's date, and the contract
// amount A and the declaration's amount T in its currency.
struct TThreshold {
  // In the same currency as both amounts: dollars for dates before 20180301, roubles from then on.
  // Values from different branches of ThresholdOf cannot be compared with each other.
  double Limit = 0;
  double ContractAmount = 0;  // A
  double DeclaredAmount = 0;  // T
};

// Besides returning the amounts, this leaves the wording of the chosen threshold in ObjectText,
// where the findings of CheckDealFeature pick it up. Calling it later, or setting the text in
// between, would change those findings.
TThreshold ThresholdOf(TRuntime& rt, const TGtdInfo& info) {
  TThreshold t;
  t.ContractAmount = info.ContractAmountRub;
  // The rate is quoted for a number of units. An invoice of 1000 at a rate of 60 per 100 units
  // gives 600. Without a positive number of units the amount counts as 0, which also avoids the
  // division.
  t.DeclaredAmount = info.ContractRateUnits > 0 ? info.InvoiceTotal * info.ContractRate / info.ContractRateUnits : 0;
  // In year-month-day form, text comparison follows the calendar. The bounds belong to the later
  // period: 20180301 already uses roubles.
  const std::string date = DateTextToYmd(info.AmountChangeDate);
  if (date < "20180301") {
    // Dollars: without a dollar rate both amounts count as 0, so that no
    // threshold is reached by a division by zero.
    if (info.ContractUsdRate > 0) {
      t.ContractAmount /= info.ContractUsdRate;
      t.DeclaredAmount /= info.ContractUsdRate;
    } else {
      t.ContractAmount = t.DeclaredAmount = 0;
      rt.WriteLog("   Нет курса доллара США на дату контракта "_w + info.AmountChangeDate +
                  ", суммы сделки для порога валютного контроля приняты равными 0"_w);
    }
    t.Limit = 50000;
    rt.CheckState.ObjectText = "50 тыс. $ США"_w;
  } else if (info.Direction == "ИМ"_w) {
    // An import has this one limit for every date from 20180301. The step from 6 to 10 million on
    // 20220531 concerns the other directions only.
    t.Limit = 3000000;
    rt.CheckState.ObjectText = "3 млн. РУБ"_w;
  } else if (date < "20220531") {
    t.Limit = 6000000;
    rt.CheckState.ObjectText = "6 млн. РУБ"_w;
  } else {
    t.Limit = 10000000;
    rt.CheckState.ObjectText = "10 млн. РУБ"_w;
  }
  return t;
}

// The contract registered: a unique contract number, or a document 03031 in box 44.
bool IsContractRegistered(TGtdUnit& unit, const TGtdInfo& info) {
  // A contract number settles the question without a search. Otherwise LocateValue may move the
  // record of the documents table, and the caller selects the header again before reading from it.
  if (!info.ContractNumber.empty()) return true;
  TDBFFile* docs = unit.Table(TGtdTable::TechD);
  return docs && docs->RecordCount() > 0 && docs->LocateValue("G441", "03031", false);
}

void CheckDealFeature(TRuntime& rt, TGtdUnit& unit, const TGtdInfo& info) {
  const TThreshold t = ThresholdOf(rt, info);
  const bool registered = IsContractRegistered(unit, info);
  UseHeaderGTD(rt, unit);
  const std::string feature = HeaderFieldGTD(rt, "G28212");
  const std::string& nature = info.DealNature;
  // Feature 06 can be refused for four reasons, and only the first that holds is reported, with
  // "00" offered each time. An amount equal to the limit counts as having reached it: an import
  // contract of exactly 3000000 gives code 296.
  if (feature == "06") {
    if (InListGTD(nature, "052,053,055,058"))
      AddError(rt, "G28212", 101, "00");
    else if (registered)
      AddError(rt, "G28212", 496, "00");
    else if (t.ContractAmount >= t.Limit)
      AddError(rt, "G28212", 296, "00");
    else if (t.DeclaredAmount >= t.Limit)
      AddError(rt, "G28212", 297, "00");
    return;
  }
  if (feature == "00" && info.Procedure != "80" && info.PaidContract && !registered) {
    // A known contract amount below the limit is firm ground for "06": an import contract of
    // 2000000 gives 507. If that amount is absent or reaches the limit, a declared amount below
    // the limit gives the softer 205 instead. If both reach the limit, nothing is reported.
    if (t.ContractAmount > 0.01 && t.ContractAmount < t.Limit) {
      AddError(rt, "G28212", 507, "06");
    } else if (t.DeclaredAmount < t.Limit) {
      // This replaces the threshold wording, because finding 205 speaks of the missing
      // registration. Before 20180301 that was the deal passport, from then on the unique contract
      // number.
      rt.CheckState.ObjectText = std::string(DateTextToYmd(info.AmountChangeDate) < "20180301"
                                                 ? "паспорт сделки"_w
                                                 : "уникальный номер контракта"_w) +
                                 ", возможно код особенности заполнен неверно"_w;
      AddError(rt, "G28212", 205, "06", nullptr, 2);
    }
    return;
  }
  // The threshold's object text stays in effect for this finding.
  if ((feature == "11" || feature == "12") && InListGTD(nature, "011,022,05?,060")) AddError(rt, "G28212", 101);
}

}  // namespace

// The feature and the nature are checked in turn, and a faulty feature does not prevent the check
// of the nature. The types exempted at the top return before either is required.
void CheckDealBox24GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  const TGtdInfo& info = *unit.Info;
  const bool featureFilled = IsCurrentFieldFilledGTD(rt, "G28212");
  const bool natureFilled = IsCurrentFieldFilledGTD(rt, "G28221");
  if (info.DeclType == "НВТ"_w && !featureFilled && !natureFilled) return;
  if (info.DeclType == "ЗПЗ"_w) {
    CheckFinalComponentsFieldsGTD(rt, {"G28212", "G28221"}, kClearValue);
    return;
  }
  if (CheckEventGoodsFieldsGTD(rt, info, {"G28212", "G28221"})) return;

  // CheckDealFeature compares known codes, so it runs only for a feature that is filled and listed
  // in the reference.
  if (CheckRequiredBoxes(rt, true, {"G28212"}, 1, 0, nullptr) &&
      CheckRefValues(rt, "OS_Deal.dbf", {"Code"}, {BoxKey("G28212")}, {}, TRefCheckOptions{}))
    CheckDealFeature(rt, unit, info);
  // ThresholdOf may have left its wording behind without a finding that used it. Without this line
  // it could show up in the findings on G28221.
  rt.CheckState.ObjectText.clear();

  if (!CheckRequiredBoxes(rt, true, {"G28221"}, 1, 0, nullptr) ||
      !CheckRefValues(rt, "F_Deal.dbf", {"Code"}, {BoxKey("G28221")}, {}, TRefCheckOptions{}))
    return;
  const std::string nature = HeaderFieldGTD(rt, "G28221");
  // A declaration of money admits the single nature 060, and the rule on processing below is not
  // applied to it.
  if (info.MoneyDeclaring) {
    if (nature != "060") AddError(rt, "G28221", 101, "060");
    return;
  }
  // Nature 020 is accepted only for processing, recognised by the present or the previous
  // procedure, or by procedure 40 with one of three features. Procedure 40 after 00 with feature
  // 044 passes; without the feature, 020 gives code 142.
  const bool processing = InListGTD(info.Procedure, "21,51,91") || InListGTD(info.PrevProcedure, "21,51,91") ||
                          (info.Procedure == "40" && InListGTD(info.Features, "044,135,137"));
  if (!processing && nature == "020") AddError(rt, "G28221", 142);
}

}  // namespace ferian
