/*
 * Resets a rate to its member defaults and reduces box G011 to one of two directions.
 */
#include "checklib/declaration/holders.h"

#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

void ClearStavka(TStavka& rate) { rate = TStavka{}; }

std::string DeclDirectionOf(std::string_view g011) {
  return AnsiUpperCase(g011) == "ЭК"_w ? "ЭК"_w : "ИМ"_w;
}

}  // namespace ferian
