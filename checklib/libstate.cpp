// The accessors of the rooms' sections of the run state: each needs the
// whole struct, which only this file sees.
#include "checklib/libstate.h"

#include "core/startup/runtime.h"

namespace ferian {

TDeclarationRunState& DeclarationRunState(TRuntime& rt) { return rt.State<TCheckLibState>(); }
TNumbersRunState& NumbersRunState(TRuntime& rt) { return rt.State<TCheckLibState>(); }
TTariffRunState& TariffRunState(TRuntime& rt) { return rt.State<TCheckLibState>(); }
TNomenclatureRunState& NomenclatureRunState(TRuntime& rt) { return rt.State<TCheckLibState>(); }
TGoodsRunState& GoodsRunState(TRuntime& rt) { return rt.State<TCheckLibState>(); }
TOnlineRunState& OnlineRunState(TRuntime& rt) { return rt.State<TCheckLibState>(); }
TOnlineRunState* FindOnlineRunState(TRuntime& rt) { return rt.FindState<TCheckLibState>(); }

}  // namespace ferian
