// What the per-goods tables of packages, containers, excise stamps and
// components share: whole numbers read without overflow, the filled test and
// the switch date of the components tables.
#include <string>

#include "checks/goods/goods/tables.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"

namespace ferian {

bool ReadWholeNumberGTD(std::string_view text, std::int64_t& value) {
  long long read = 0;
  if (!TryStrToInt(Trim(text), read)) return false;
  value = read;
  return true;
}

std::int64_t WholeNumberOfBoxGTD(TRuntime& rt, std::string_view box) {
  std::int64_t value = 0;
  return ReadWholeNumberGTD(GetFieldValue(rt, box), value) ? value : 0;
}

bool CheckWholeNumberBoxGTD(TRuntime& rt, std::string_view box, std::int64_t& value) {
  if (!CheckNumericBoxes(rt, true, {box}, TNumericMode::IntegerOnly, 8)) return false;
  // A number of digits beyond any whole number of the run is no number.
  if (ReadWholeNumberGTD(GetFieldValue(rt, box), value)) return true;
  AddError(rt, box, 8);
  return false;
}

bool CheckWholeNumberBoxGTD(TRuntime& rt, std::string_view box) {
  std::int64_t value = 0;
  return CheckWholeNumberBoxGTD(rt, box, value);
}

std::string ComponentsSwitchDateGTD(const TRuntime& rt) {
  const std::string& date = rt.GTDSetup.KMP2TovGDate;
  return IsValidDateText(date) ? date : std::string("01.08.2019");
}

}  // namespace ferian
