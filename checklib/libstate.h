// The run state of the check library: what the library remembers for the
// whole run (marks of the declaration program, remembered answers, caches of
// the lookups). Reached through the runtime's state slot,
// rt.State<TCheckLibState>(), created on first use and dropped when a run
// starts. Each topic keeps its members in a section of its own.
#pragma once

#include <string>
#include <vector>

namespace ferian {

class IVinDeclaredLookup;
class TDBFFile;

struct TCheckLibState {
  // ---- declaration data, marks and remembered answers ----

  // ---- tariff tables ----

  // ---- number checks and registries ----
  // The lookup of a VIN among earlier declarations (not owned; none: no lookup).
  IVinDeclaredLookup* VinDeclared = nullptr;
  // The rows of AVTOCODE.DBF as the vehicle code search compares them, read
  // once per run from the table they came from (the columns in the order
  // of the search).
  const TDBFFile* VehicleCodeTable = nullptr;
  std::vector<std::vector<std::string>> VehicleCodeRows;
};

}  // namespace ferian
