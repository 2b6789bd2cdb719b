// The delivery terms of a goods item (DBRTERMS.DBF): allowed only when the
// declaration's terms are "РАЗНЫЕ"; the terms code against the delivery-terms
// reference and the kind of transport, and the named place.
#include <string>

#include "checklib/declaration/holders.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/goods/tables.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Terms that need a sea or inland waterway carriage, and the delivery at the
// frontier that excludes it. The terms are compared as every list test
// compares: trimmed and upper-cased, so "fob" is FOB (the reference took it).
bool TermsMismatchTransport(std::string_view terms, std::string_view transport) {
  if (InExactListGTD(terms, "FAS,FOB,CFR,CIF,DES,DEQ")) return !InExactListGTD(transport, "10,80");
  if (InExactListGTD(terms, "DAF")) return InExactListGTD(transport, "10,40,80");
  return false;
}

}  // namespace

void CheckDeliveryTermsTableGTD(TRuntime& rt, TGtdUnit& unit, const TGoodsDeclFacts& facts, int goodsNo) {
  if (!unit.Info) return;
  const bool perItem = unit.Info->DeliveryTerms == "РАЗНЫЕ"_w;
  WalkGoodsTableGTD(rt, unit, TGtdTable::Terms, goodsNo, " Информация об условиях поставки"_w, [&](TDBFFile& t, int) {
    if (!perItem) {
      AddError(rt, "TERMS", 587);
      return TGoodsRowOutcome::Examined;
    }
    if (CheckRequiredBoxes(rt, true, {"TERMS"}, 1, 0, nullptr) && CheckNoCyrillic(rt, true, {"TERMS"}, 7) &&
        CheckRefValues(rt, "post.dbf", {"ACODE"}, {BoxKey("TERMS")}, {}, {}) && !facts.TransportKind.empty() &&
        TermsMismatchTransport(Trim(GetRowFieldValue(t, "TERMS")), facts.TransportKind))
      AddError(rt, "TERMS", 131, {}, MakeLinkGTD("incoterm", "Комментарий к Инкотермс 2000"_w));
    CheckRequiredBoxes(rt, true, {"TERMSPOINT"}, 1, 0, nullptr);
    return TGoodsRowOutcome::Examined;
  });
}

}  // namespace ferian
