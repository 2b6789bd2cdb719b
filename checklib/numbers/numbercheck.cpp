#include "checklib/numbers/numbercheck.h"

#include "checklib/numbers/chartests.h"
#include "core/findings/adderror.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"

namespace ferian {

namespace {
constexpr std::string_view kNotFound = "NOT_FOUND";
}  // namespace

TNumberCheck::TNumberCheck(TRuntime& rt, bool report, std::string_view box) : rt_(rt), report_(report) {
  std::string boxId = Trim(box);
  std::string value = GetFieldValue(rt, boxId);
  if (value == kNotFound) {
    value_ = std::string(box);
    return;
  }
  value_ = std::move(value);
  boxId_ = std::move(boxId);
}

void TNumberCheck::AddNumberError(int code, std::string_view required, TOrderPtr link,
                                  std::uint8_t level) const {
  if (!Reporting()) return;
  rt_.CheckState.ObjectText = objectText_;
  AddError(rt_, boxId_, code, required, std::move(link), level);
}

void LogNumberCheck(TRuntime& rt, std::string_view documentName) {
  if (!rt.log.IsOn()) return;
  const TDateTime now = rt.clock.Now();
  rt.WriteLog(LogDateText(now) + " " + LogTimeText(now) + " Проверка номера "_w + std::string(documentName));
}

bool IsDigitGroup(std::string_view group) {
  if (group.empty()) return false;
  // Digits alone read as a number (up to 300 of them: far below the largest double).
  if (group.size() <= 300 && AllDigits(group)) return true;
  return IsFloatText(group, TFraction::Allowed);
}

bool IsDigitGroup(std::string_view value, int from, int count) {
  // Characters from..from+count-1 as Copy takes them, without the copy.
  if (from < 1) from = 1;
  if (count <= 0 || static_cast<std::size_t>(from) > value.size()) return false;
  return IsDigitGroup(value.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count)));
}

int DigitValue(char c) { return IsDigitChar(c) ? c - '0' : -1; }

bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!IsDigitChar(c)) return false;
  return true;
}

TOrderPtr MakeActLink(std::string_view code, std::string_view title) {
  return std::make_unique<TOrder>(TOrder{std::string(code), std::string(), std::string(title)});
}

}  // namespace ferian
