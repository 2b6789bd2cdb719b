// The protocol's exchange sort as it was first written: for each position,
// every later entry that sorts before the one now there is exchanged with
// it, the exchanges found through a tree of the ranks' minimum. Its cost grows
// with the number of exchanges (up to the square of the findings); the tests
// keep it only as the reference for the order of SortDocErrors.
#pragma once

#include <vector>

#include "core/findings/errlist.h"

namespace ferian::testing {

void ExchangeSortOracle(std::vector<const TDocError*>& list, const TSortOptions& options);

}  // namespace ferian::testing
