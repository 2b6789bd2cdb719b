// The box gate with the box's answers of the lists found beforehand
// (TFrameUnit::BoxInLists): BeginBoxFrame is this gate with the answers
// found for the box.
#pragma once

#include <string_view>

#include "checks/transit_value/frame/frameunit.h"

namespace ferian {

class TRuntime;

bool BeginBoxFrameWithLists(TRuntime& rt, TFrameUnit& unit, std::string_view box, bool logStart,
                            const TFrameUnit::TBoxLists& lists);

}  // namespace ferian
