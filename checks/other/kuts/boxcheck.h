// The small tests the card boxes are built of: a box required, empty,
// numeric or in a reference, with or without its own findings (report), on
// the card under check.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "checks/other/kuts/kuts.h"
#include "core/dbf/dbf.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"

namespace ferian {

enum class TReport : bool { Silent = false, Report = true };

// A field that the card table lacks counts as empty, without a finding of
// its own (a card table of an older form).
inline bool IsCardField(const TKutsCheck& check, const std::string& box) {
  return check.cardTable && check.cardTable->HasField(box);
}
inline bool Required(TKutsCheck& check, TReport report, const std::string& box, int code = 1) {
  return IsCardField(check, box) && CheckRequiredBoxes(check.rt, report == TReport::Report, {box}, code, 0, nullptr);
}
inline bool Empty(TKutsCheck& check, TReport report, const std::string& box, int code = 2) {
  return !IsCardField(check, box) || CheckEmptyBoxes(check.rt, report == TReport::Report, {box}, code, 0, nullptr, {});
}
inline bool Numeric(TKutsCheck& check, TReport report, const std::string& box, TNumericMode mode) {
  return CheckNumericBoxes(check.rt, report == TReport::Report, {box}, mode, 8);
}
// The box's value is in the reference's key field.
// The one-item lists of the question are kept and refilled, call after call.
inline bool InReference(TKutsCheck& check, TReport report, const std::string& box, std::string_view ref,
                        const std::string& keyField) {
  TRefCheckOptions options;
  options.Report = report == TReport::Report;
  thread_local std::vector<std::string> keyFields(1), boxes(1);
  keyFields[0] = keyField;
  boxes[0] = box;
  return CheckRefValues(check.rt, ref, keyFields, boxes, {}, options);
}

bool StartsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes);

}  // namespace ferian
