// The state of a reference lookup that the lookup cache keeps with an
// answer, and gives back when it answers the same question again.
#pragma once

#include <string_view>

namespace ferian {

struct TLookupEntry;
struct TRefInfo;

// Restores the name, the two flags, the two rows and the validity flag;
// the row's message and the tariff fields stay as they were.
void RestoreLookupState(TRefInfo& info, const TLookupEntry& entry, std::string_view refName);

}  // namespace ferian
