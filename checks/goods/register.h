// The registration of the goods-declaration checker: its entry for the
// document kind "GTD" in the runtime's checker registry, and the one list of
// its box checks, filled here by explicit calls in the order of the boxes.
#pragma once

namespace ferian {

class TRuntime;
struct TGtdCheckList;

void RegisterGoodsDeclarationChecks(TRuntime& rt);

// The box checks of the driver, built once on first use.
const TGtdCheckList& GoodsDeclarationChecks();

}  // namespace ferian
