#include "checklib/declaration/holders.h"

namespace ferian {

void ClearStavka(TStavka& rate) { rate = TStavka{}; }

}  // namespace ferian
