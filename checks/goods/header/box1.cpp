// Box 1 of the goods declaration: the direction, the procedure code against
// the movement feature, the direction and procedure pairs of type.dbf and the
// previous procedure, and the electronic form.
#include <string>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/headerboxes.h"
#include "core/findings/adderror.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

TOrderPtr CustomsCodeLink(std::string_view article) {
  return MakeLinkGTD("16bn0124", "Таможенный кодекс ЕАЭС (статья "_w + std::string(article) + ")");
}

// The procedure code against the previous procedure, for a pair that
// type.dbf knows.
void CheckAgainstPrevProcedure(TRuntime& rt, const TGtdInfo& info) {
  const bool import = info.Direction == "ИМ"_w;
  const std::string& procedure = info.Procedure;
  if (info.PrevProcedure == "53") {
    if (!InListGTD(procedure, "40,31,51,70,78,91,93,94")) AddError(rt, "G0121", 103, import ? "40" : "31");
  } else if (info.PrevProcedure == "23") {
    if (!InListGTD(procedure, "60, 10, 21")) AddError(rt, "G0121", 103, import ? "60" : "10");
  } else if (import && info.PrevProcedure == "21" && !InListGTD(procedure, "40,60,10,31")) {
    AddError(rt, "G0121", 177, "40", CustomsCodeLink("184"));
  }
}

// A filled procedure code.
void CheckProcedureCode(TRuntime& rt, TGtdInfo& info) {
  if (info.Features == "010") {
    if (HeaderFieldGTD(rt, "G0121") != "00") AddError(rt, "G0121", 108, "00", CustomsCodeLink("281"));
    return;
  }
  // The pair is looked up silently; the reference layer says whether the
  // table could be read at all.
  TRefCheckOptions silent;
  silent.Report = false;
  const bool known =
      CheckRefValues(rt, "type.dbf", {"Code1", "Code2"}, {LiteralKey(info.Direction), LiteralKey(info.Procedure)}, {}, silent);
  if (known) {
    CheckAgainstPrevProcedure(rt, info);
  } else if (!rt.CheckState.RefInfo.RefMissing) {
    // Every later check of the declaration sees the procedure put right.
    info.Procedure = info.Direction == "ИМ"_w ? "40" : "10";
    AddError(rt, "G0121", 102, info.Procedure);
  }
}

}  // namespace

void CheckDeclarationBox1GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  TGtdInfo& info = *unit.Info;

  if (IsCurrentFieldFilledGTD(rt, "G011")) {
    if (!InListGTD(HeaderFieldGTD(rt, "G011"), "ИМ, ЭК"_w)) AddError(rt, "G011", 101, "ИМ"_w);
  } else {
    AddError(rt, "G011", 1, "ИМ"_w);
  }

  if (IsCurrentFieldFilledGTD(rt, "G0121"))
    CheckProcedureCode(rt, info);
  else if (info.Features != "010")
    AddError(rt, "G0121", 1, info.Procedure);

  const bool electronicProcedure = InListGTD(info.Procedure, rt.EdGtdTypes);
  if (IsCurrentFieldFilledGTD(rt, "G0131")) {
    if (HeaderFieldGTD(rt, "G0131") != "ЭД"_w)
      AddError(rt, "G0131", 101, "ЭД"_w);
    else if (!electronicProcedure)
      AddError(rt, "G0131", 613);
  } else if (electronicProcedure) {
    AddError(rt, "G0131", 1, "ЭД"_w);
  }
}

}  // namespace ferian
