#include "checks/goods/register.h"

#include "checks/goods/frame/checklist.h"
#include "checks/goods/frame/frame.h"
#include "core/run/checkdriver.h"
#include "core/startup/runtime.h"

namespace ferian {

namespace {

// Every box check of the goods declaration adds its line here.
TGtdCheckList BuildGoodsDeclarationChecks() {
  TGtdCheckList checks;
  return checks;
}

}  // namespace

void RegisterGoodsDeclarationChecks(TRuntime& rt) { rt.Checkers.Register("GTD", CheckGTDDocument); }

const TGtdCheckList& GoodsDeclarationChecks() {
  static const TGtdCheckList checks = BuildGoodsDeclarationChecks();
  return checks;
}

}  // namespace ferian
