// The declaration number of the goods declaration (pseudo-box "NGTD"): the
// customs office, the date and the serial number of box A, checked after the
// goods loop.
#include <string>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/headerboxes.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/numdates.h"

namespace ferian {

void CheckDeclNumberGTD(TRuntime& rt, TGtdUnit& unit) {
  if (!unit.Info) return;
  const TGtdInfo& info = *unit.Info;
  UseHeaderGTD(rt, unit);
  CheckRequiredBoxes(rt, true, {"G071", "G073"}, 1, 0, nullptr);
  if (IsCurrentFieldFilledGTD(rt, "G071") && HeaderFieldGTD(rt, "G071") != "00000000") {
    CheckRefValues(rt, "tam.dbf", {"Code"}, {BoxKey("G071")}, info.DeclDate, TRefCheckOptions{});
    UseHeaderGTD(rt, unit);
  }
  // The serial number has seven characters; an empty one has none, and is
  // reported for its length beside the missing value.
  if (HeaderFieldGTD(rt, "G073").size() != 7) AddError(rt, "G073", 115);
  // A declaration is numbered on the day it is lodged.
  if (IsCurrentFieldFilledGTD(rt, "G072")) {
    const TDateTime today = rt.clock.Today();
    if (DateTextToYmd(HeaderFieldGTD(rt, "G072")) != DateToYmd(today))
      AddError(rt, "G072", 335, DateToDisplayText(today));
  } else {
    AddError(rt, "G072", 1, info.DeclDate);
  }
}

}  // namespace ferian
