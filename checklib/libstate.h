// The run state of the check library: what the library remembers for the
// whole run (marks of the declaration program, remembered answers, caches of
// the lookups). Reached through the runtime's state slot,
// rt.State<TCheckLibState>(), created on first use and dropped when a run
// starts. Each room keeps its members in a section of its own, declared in
// the room (<room>/state.h, tariff/tariffstate.h, online/onlinestate.h)
// together with the accessor its code uses, so that a room's code includes
// only its own section and not the rooms above it.
#pragma once

#include "checklib/declaration/state.h"
#include "checklib/goods/state.h"
#include "checklib/nomenclature/state.h"
#include "checklib/numbers/state.h"
#include "checklib/online/onlinestate.h"
#include "checklib/tariff/tariffstate.h"

namespace ferian {

struct TCheckLibState : TDeclarationRunState,
                        TNumbersRunState,
                        TTariffRunState,
                        TNomenclatureRunState,
                        TGoodsRunState,
                        TOnlineRunState {};

}  // namespace ferian
