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

// The box tests of a card. A field that the card table lacks counts as
// empty, without a finding of its own (a card table of an older form). The
// shared box tests of the frame are answered at once from the card's field
// text when that text gives their answer without a finding (the card table
// under check, on its record); the shared test itself runs for every other
// case and records the findings.
bool Required(TKutsCheck& check, TReport report, const std::string& box, int code = 1);
bool Empty(TKutsCheck& check, TReport report, const std::string& box, int code = 2);
bool Numeric(TKutsCheck& check, TReport report, const std::string& box, TNumericMode mode);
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
