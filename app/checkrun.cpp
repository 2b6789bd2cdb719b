#include "app/checkrun.h"

#include "core/runtime.h"
#include "core/text.h"

namespace ferian {

void RunBatchCheck(TRuntime& rt) {
  // The check driver is not linked into this build yet: the run ends after
  // the start-up, as a run whose check could not start.
  rt.WriteLog("Проверка документа не выполнена: модуль проверки недоступен"_w);
}

}  // namespace ferian
