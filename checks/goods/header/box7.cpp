// Box 7 of the goods declaration: the declaration features against
// Vid_TD.dbf, the direction, the procedure, the transport kind and the
// component tables.
#include <string>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/header/headerboxes.h"
#include "core/findings/adderror.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The features that only the direction and procedure forbid; true when one
// of them fired (code 104).
bool CheckFeatureDirection(TRuntime& rt, const TGtdInfo& info, const std::string& feature) {
  const bool import = info.Direction == "ИМ"_w;
  const bool wrong = (InListGTD(feature, "ПТД,НВТ"_w) && !import) ||
                     (feature == "ВДТ"_w && !(import && InListGTD(info.Procedure, "40,51,53,77,78"))) ||
                     (feature == "НТД"_w && import);
  if (wrong) AddError(rt, "G07", 104);
  return wrong;
}

// The features of a components delivery.
void CheckComponentsFeature(TRuntime& rt, const TGtdInfo& info, const std::string& feature) {
  const bool import = info.Direction == "ИМ"_w;
  const bool allowed = (import && InListGTD(info.Procedure, "40,60,70,77,78")) ||
                       (!import && InListGTD(info.Procedure, "10,31"));
  if (!allowed || (InListGTD(feature, "ППК,ПКТ"_w) && !import) || (InListGTD(feature, "ЗКТ,ЗПЗ"_w) && import))
    AddError(rt, "G07", 104);
}

}  // namespace

void CheckFeaturesBox7GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  if (!IsCurrentFieldFilledGTD(rt, "G07")) return;
  const TGtdInfo& info = *unit.Info;
  if (!CheckRefValues(rt, "Vid_TD.dbf", {"Vid"}, {BoxKey("G07")}, {}, TRefCheckOptions{})) return;
  const std::string feature = HeaderFieldGTD(rt, "G07");

  if (InListGTD(feature, "ПВД,ПДЗ,ВТД,ДВД"_w)) {
    if (feature == "ДВД"_w && !InListGTD(GetTransportKinds(unit.Table(TGtdTable::Trans), ""), "71,72"))
      AddError(rt, "G07", 757);
    return;
  }
  if (CheckFeatureDirection(rt, info, feature)) return;
  if (InListGTD(feature, "ЗПК,ППК,ОКТ,ПКТ,ЗКТ,ЗПЗ"_w)) {
    CheckComponentsFeature(rt, info, feature);
  } else if (info.ComponentsDelivery) {
    AddError(rt, "G07", 621, "ОКТ"_w, info.Direction == "ЭК"_w ? ComponentsOrderLink() : InstructionX2Link());
  }
}

}  // namespace ferian
