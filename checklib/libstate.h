// The run state of the check library: what the library remembers for the
// whole run (marks of the declaration program, remembered answers, caches of
// the lookups). Reached through the runtime's state slot,
// rt.State<TCheckLibState>(), created on first use and dropped when a run
// starts. Each topic keeps its members in a section of its own.
#pragma once

#include "checklib/tariffstate.h"

namespace ferian {

struct TCheckLibState {
  // ---- declaration data, marks and remembered answers ----

  // ---- tariff tables ----
  TTariffState Tariff;

  // ---- number checks and registries ----
};

}  // namespace ferian
