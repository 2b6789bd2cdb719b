// The payment model of a goods item: the code families.
#include "checks/goods/payments/model.h"

#include "core/text/listmatch.h"

namespace ferian {

bool InPaymentFamily(std::string_view code, std::string_view family) {
  return !code.empty() &&
         ListMatch(code, family, BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Allowed);
}

}  // namespace ferian
