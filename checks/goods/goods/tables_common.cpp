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

namespace {

// The value of a box that passed the number test; a number of digits beyond
// any whole number of the run is no number (code 8).
bool WholeValueOfBox(TRuntime& rt, std::string_view box, std::int64_t& value) {
  if (ReadWholeNumberGTD(GetFieldValue(rt, box), value)) return true;
  AddError(rt, box, 8);
  return false;
}

}  // namespace

bool CheckWholeNumberBoxGTD(TRuntime& rt, std::string_view box, std::int64_t& value) {
  return CheckNumericBoxes(rt, true, {box}, TNumericMode::IntegerOnly, 8) && WholeValueOfBox(rt, box, value);
}

bool CheckWholeNumberBoxGTD(TRuntime& rt, std::string_view box) {
  std::int64_t value = 0;
  return CheckWholeNumberBoxGTD(rt, box, value);
}

bool CheckRequiredWholeNumberBoxGTD(TRuntime& rt, std::string_view box, std::int64_t& value) {
  return CheckRequiredNumberBox(rt, box, 1, TNumericMode::IntegerOnly) && WholeValueOfBox(rt, box, value);
}

bool CheckRequiredWholeNumberBoxGTD(TRuntime& rt, std::string_view box) {
  std::int64_t value = 0;
  return CheckRequiredWholeNumberBoxGTD(rt, box, value);
}

std::string ComponentsSwitchDateGTD(const TRuntime& rt) {
  const std::string& date = rt.GTDSetup.KMP2TovGDate;
  return IsValidDateText(date) ? date : std::string("01.08.2019");
}

}  // namespace ferian
