#include "checks/goods/frame/frame.h"
#include "checks/goods/frame/gtdunit.h"
#include "core/startup/runtime.h"

namespace ferian {

void RunChecksGTD(TRuntime& rt, TGtdUnit& unit) {
  (void)rt;
  (void)unit;
}

}  // namespace ferian
