// A reference table found and opened by name once and kept for the lookups
// of the same name that follow (a tariff lookup per goods item asks the same
// table): the name is not searched for and the table not looked up in the
// reference cache again while what decided them stays as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/refs/refs.h"

namespace ferian {

class TDBFFile;
class TRuntime;

// It holds while the locations are the same, the document under check
// carries no table of the name asked or found, and the reference cache has
// neither read, taken nor freed a table (its generation) or, when it has,
// still finds the name at the path found and holds the table under it.
struct TKeptReference {
  std::string Name;  // as asked
  std::string Path;  // as found
  TDBFFile* Table = nullptr;
  std::uint64_t CacheGeneration = 0;
  TRefLocations Where;
  std::string AskedFile;  // the file names the document's tables are tried with
  std::string FoundFile;
};

// Whether the run's locations are still these (compared without a copy).
bool SameRefLocations(const TRuntime& rt, const TRefLocations& where);

// FindReferenceFile and OpenReference, answered from kept while it holds.
bool FindAndOpenReference(TRuntime& rt, std::string_view name, TKeptReference& kept, TDBFFile*& table);

}  // namespace ferian
