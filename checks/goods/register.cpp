#include "checks/goods/register.h"

#include "checks/goods/frame/checklist.h"
#include "checks/goods/frame/frame.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "core/refs/refdb.h"
#include "core/run/checkdriver.h"
#include "core/startup/runtime.h"

namespace ferian {

namespace {

// Every box check of the goods declaration adds its line here.
TGtdCheckList BuildGoodsDeclarationChecks() {
  TGtdCheckList checks;
  // The goods loop, with the box checks of a goods item.
  checks.GoodsLoop = [](TRuntime& rt, TGtdUnit& unit, const TRoisMarks* registerList) {
    CheckGoodsGTD(rt, unit, registerList, GoodsDeclarationChecks());
  };
  // The intellectual-property register, from the declaration database (an
  // empty list while it is not connected).
  checks.LoadRegister = [](TRuntime& rt) {
    auto marks = std::make_unique<TRoisMarks>();
    DeclDatabaseOf(rt).LoadRoisMarks(rt, *marks);
    return marks;
  };
  checks.AddItemBox("3", CheckSheetNumberBox3GTD);
  checks.AddItemBox("32", CheckGoodsNumberBox32GTD);
  checks.AddItemBox("34", CheckOriginBox34GTD);
  checks.AddItemBox("35", CheckGrossMassBox35GTD);
  checks.AddItemBox("37", CheckProcedureBox37GTD);
  checks.AddItemBox("38", CheckNetMassBox38GTD);
  return checks;
}

}  // namespace

void RegisterGoodsDeclarationChecks(TRuntime& rt) { rt.Checkers.Register("GTD", CheckGTDDocument); }

const TGtdCheckList& GoodsDeclarationChecks() {
  static const TGtdCheckList checks = BuildGoodsDeclarationChecks();
  return checks;
}

}  // namespace ferian
