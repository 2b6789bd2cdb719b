// The run state of the goods room: the price file reader, the serial numbers
// of the declaration under check and the mark index of the intellectual-
// property register. One section of the check library's run state
// (checklib/libstate.h).
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "core/refs/refdb.h"

namespace ferian {

class TRuntime;
class TDBFFile;

struct TGoodsRunState {
  // The reader of the price file pair (Price.Ind, Price.Dat) of the reference
  // folder, opened by the first price-limit test that has a value to test.
  std::unique_ptr<IPriceFile> PriceFile;

  // The serial numbers of the declaration under check, each between ";"
  // (the declaration and its goods-group table they belong to).
  std::string SerialNumbers;
  const void* SerialNumbersDoc = nullptr;
  const TDBFFile* SerialNumbersTable = nullptr;
  // The mark index of the intellectual-property register by "MARK|group",
  // built from the register the goods checks loaded.
  std::unordered_map<std::string, std::size_t> RoisIndex;
  const void* RoisIndexSource = nullptr;
  std::size_t RoisIndexSize = 0;
};

// This room's section of the run state.
TGoodsRunState& GoodsRunState(TRuntime& rt);

}  // namespace ferian
