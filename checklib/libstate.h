// The run state of the check library: what the library remembers for the
// whole run (marks of the declaration program, remembered answers, caches of
// the lookups). Reached through the runtime's state slot,
// rt.State<TCheckLibState>(), created on first use and dropped when a run
// starts. Each topic keeps its members in a section of its own.
#pragma once

#include <string>

namespace ferian {

struct TCheckLibState {
  // ---- declaration data, marks and remembered answers ----

  // ---- tariff tables ----

  // ---- number checks and registries ----

  // ---- commodity nomenclature ----
  // The image of TN2.TNF, read on the first commodity-code check of the run;
  // empty while it could not be read, so that the next check tries again.
  std::string NomenclatureImage;
};

}  // namespace ferian
