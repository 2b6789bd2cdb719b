#include "checks/goods/register.h"

#include "checks/goods/frame/frame.h"
#include "core/run/checkdriver.h"
#include "core/startup/runtime.h"

namespace ferian {

void RegisterGoodsDeclarationChecks(TRuntime& rt) { rt.Checkers.Register("GTD", CheckGTDDocument); }

}  // namespace ferian
