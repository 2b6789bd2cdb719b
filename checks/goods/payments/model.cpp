// The payment model of a goods item: group names and code families.
#include "checks/goods/payments/model.h"

#include "core/text/listmatch.h"
#include "core/text/w1251.h"

namespace ferian {

std::string PaymentGroupName(int group) {
  switch (group) {
    case kGroupDuties: return "Таможенные пошлины"_w;
    case kGroupExcises: return "Акцизы"_w;
    case kGroupVat: return "Налог на добавленную стоимость"_w;
    default: return {};
  }
}

bool InPaymentFamily(std::string_view code, std::string_view family) {
  return !code.empty() && ListMatch(code, family, BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Allowed);
}

}  // namespace ferian
