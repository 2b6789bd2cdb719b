// The registration of the goods-declaration checker: its entry for the
// document kind "GTD" in the runtime's checker registry.
#pragma once

namespace ferian {

class TRuntime;

void RegisterGoodsDeclarationChecks(TRuntime& rt);

}  // namespace ferian
