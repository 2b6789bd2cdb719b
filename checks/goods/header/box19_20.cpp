// Box 19 (container transport) and box 20 (delivery terms) of the goods
// declaration.
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/header/headerboxes.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Delivery terms that name a sea or river leg need the transport to say so.
void CheckDeliveryTermsCode(TRuntime& rt, TGtdUnit& unit, const TGtdInfo& info) {
  // The caller must have found G202 filled and present in the reference. The tests run from the
  // contract terms to the transport and stop at the first finding, so a code that disagrees with
  // the terms is not also measured against the vehicle.
  const std::string code = HeaderFieldGTD(rt, "G202");
  // With differing terms no single code can be right, so whatever code stands in G202 is reported.
  if (info.DeliveryTerms == "РАЗНЫЕ"_w) {
    AddError(rt, "G202", 556);
    return;
  }
  if (code != info.DeliveryTerms) {
    AddError(rt, "G202", 558, info.DeliveryTerms);
    return;
  }
  // The lookup of kinds may leave another table current, hence the return to the header. Without a
  // known kind there is nothing to compare the terms with.
  const std::string kind = GetTransportKinds(unit.Table(TGtdTable::Trans), "");
  UseHeaderGTD(rt, unit);
  if (kind.empty()) return;
  // The two halves are opposites: the first group demands kind 10 or 80, while DAF rejects 10, 40
  // and 80. FOB with kind "30" is reported and FOB with "10" passes; DAF with "10" is reported and
  // DAF with "30" passes.
  if ((InListGTD(code, "FAS,FOB,CFR,CIF,DES,DEQ") && !InListGTD(kind, "10,80")) ||
      (code == "DAF" && InListGTD(kind, "10,40,80")))
    AddError(rt, "G202", 131, {}, MakeLinkGTD("incoterm", "Инкотермс 2010"_w));
}

}  // namespace

// The exemptions come first and each ends the check, because the comparison with the container
// rows at the end would otherwise ask for a value in a box that has to be blank.
void CheckContainerBox19GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  const TGtdInfo& info = *unit.Info;
  if (info.DeclType == "ЗПЗ"_w) {
    CheckFinalComponentsFieldsGTD(rt, {"G19"}, kClearValue);
    return;
  }
  if (CheckEventGoodsFieldsGTD(rt, info, {"G19"})) return;
  if (info.DeclType == "НВТ"_w) return;
  if (IsExportResupplyGTD(info)) return MustBeEmptyGTD(rt, "G19", 197);
  if (IsImportAfterResupplyGTD(info)) return MustBeEmptyGTD(rt, "G19", 196);
  if (info.Direction == "ЭК"_w && info.Procedure == "00") return MustBeEmptyGTD(rt, "G19", 342);

  const bool import = info.Direction == "ИМ"_w;
  // The container table alone decides the expected mark: one row or more gives "1", none gives
  // "0".
  const std::string expected = unit.RecordCount(TGtdTable::Cont) > 0 ? "1" : "0";
  if (!IsCurrentFieldFilledGTD(rt, "G19")) {
    // A blank mark is reported in both directions, but only an import is offered the expected
    // value.
    AddError(rt, "G19", 1, import ? expected : std::string());
    return;
  }
  if (HeaderFieldGTD(rt, "G19") == expected) return;
  // A missing "1" is reported in both directions, an unfounded mark only for an import. With no
  // container rows, an export that declares "1" passes, while an import gets code 340 with "0".
  if (expected == "1")
    AddError(rt, "G19", 338, "1");
  else if (import)
    AddError(rt, "G19", 340, "0");
}

// The exemptions are settled before the contents: resupply, event declarations and then unpaid
// contracts, each of which ends the check. After them the code and the place are judged
// separately, so both can draw a finding in one run.
void CheckDeliveryTermsBox20GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  const TGtdInfo& info = *unit.Info;
  const bool codeFilled = IsCurrentFieldFilledGTD(rt, "G202");
  const bool placeFilled = IsCurrentFieldFilledGTD(rt, "G2021");
  if (info.DeclType == "НВТ"_w && !codeFilled && !placeFilled) return;
  if (IsExportResupplyGTD(info)) {
    CheckEmptyBoxes(rt, true, {"G202", "G2021"}, 197, 0, nullptr, kClearValue);
    return;
  }
  if (IsImportAfterResupplyGTD(info)) {
    CheckEmptyBoxes(rt, true, {"G202", "G2021"}, 196, 0, nullptr, kClearValue);
    return;
  }
  if (IsEventDeclarationGTD(info)) {
    CheckEventGoodsFieldsGTD(rt, info, {"G202", "G2021"});
    return;
  }
  if (!info.PaidContract) {
    ReportFilledBoxGTD(rt, unit, "20", 130, nullptr, {});
    return;
  }
  const bool various = info.DeliveryTerms == "РАЗНЫЕ"_w;
  // The order matters: Cyrillic letters are ruled out before the reference is searched, and the
  // comparison with the contract runs only for a code that was found there. A failure in either
  // check does not lead to the branch below, which is for a blank code.
  if (codeFilled && CheckNoCyrillic(rt, true, {"G202"}, 7) &&
      CheckRefValues(rt, "post.dbf", {"ACODE"}, {BoxKey("G202")}, {}, TRefCheckOptions{})) {
    UseHeaderGTD(rt, unit);
    CheckDeliveryTermsCode(rt, unit, info);
  } else if (!codeFilled && !various) {
    // A blank code is accepted when the terms differ, since no one code could be given. Otherwise
    // the contract's terms are offered as the value.
    UseHeaderGTD(rt, unit);
    AddError(rt, "G202", 1, info.DeliveryTerms);
  }
  UseHeaderGTD(rt, unit);
  if (placeFilled) {
    const std::string place = HeaderFieldGTD(rt, "G2021");
    // The place must read РАЗНЫЕ exactly when the contract terms do. An ordinary place under
    // differing terms gives 557, and РАЗНЫЕ under a single term gives 586.
    if (various && place != "РАЗНЫЕ"_w)
      AddError(rt, "G2021", 557, "РАЗНЫЕ"_w);
    else if (!various && place == "РАЗНЫЕ"_w)
      AddError(rt, "G2021", 586);
  } else {
    AddError(rt, "G2021", 1, various ? "РАЗНЫЕ"_w : std::string());
  }
}

}  // namespace ferian
