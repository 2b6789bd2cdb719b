// The box gate with the box's answers of the lists in hand, its usual case in
// line: for a loop that passes the same gates record after record (the
// vehicle cards) and for the gate itself (gate.cpp).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "checks/transit_value/frame/frameunit.h"
#include "core/startup/runtime.h"
#include "core/text/samebytes.h"

namespace ferian {

// The whole gate: the previous box's " Ok" line, the label, the fillable
// test (a box that the procedure does not fill is reported), the box's
// start line and the texts the kind's gate clears.
bool BeginBoxFrameWhole(TRuntime& rt, TFrameUnit& unit, std::string_view box, bool logStart,
                        const TFrameUnit::TBoxLists& lists);
// Lengthens text to size bytes, the new ones zero.
void LengthenGateLabel(std::string& text, std::size_t size);

// The gate's label made the box's name in its own room: a name of up to
// sixteen bytes copied over it in place (copied before the cut, so that a
// name within the label's own text reads whole; a longer name is not within
// it, and the label is lengthened first), any other assigned.
[[gnu::always_inline]] inline void RefillGateLabel(std::string& label, std::string_view box) {
  const std::size_t n = box.size();
  const std::size_t had = label.size();
  if (n > 16) {
    label.assign(box);
  } else if (n > had) {
    LengthenGateLabel(label, n);
    CopyShortBytes(label.data(), box.data(), n);
  } else {
    CopyShortBytes(label.data(), box.data(), n);
    if (n < had) label.erase(n);
  }
}

// The same gate with the box's answers of the lists found beforehand
// (unit.BoxInLists(box), while the lists stay as they were): a loop that
// passes the same gates record after record asks the lists once a gate.
// The usual case costs a few tests and stores: no log is written and the
// box passes; the label is refilled in its own room (no text is made per
// gate) and the texts cleared in line. Anything else takes the whole gate.
[[gnu::always_inline]] inline bool BeginBoxFrameWithLists(TRuntime& rt, TFrameUnit& unit,
                                                          std::string_view box, bool logStart,
                                                          const TFrameUnit::TBoxLists& lists) {
  TCheckState& state = rt.CheckState;
  std::string& label = state.BoxLabel;
  const std::size_t n = box.size();
  if (rt.log.IsOn() || !lists.Checked || !lists.Fillable || n > 16) [[unlikely]]
    return BeginBoxFrameWhole(rt, unit, box, logStart, lists);
  RefillGateLabel(label, box);
  if (unit.Traits.GateClearsTexts) {
    state.ObjectText.clear();
    state.GoodsLabel.clear();
  }
  return true;
}

}  // namespace ferian
