// The goods items of the application for release before the declaration.
#include "checks/other/xml/release.h"

namespace ferian {

void CheckReleaseGoodsItems(TReleaseCheck& check) {
  // The rules of the goods items come with their own check; the entry
  // already stands on the root block for them.
  (void)check;
}

}  // namespace ferian
