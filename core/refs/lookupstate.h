// The state of a reference lookup that the lookup cache keeps with an
// answer, and gives back when it answers the same question again.
#pragma once

#include <string_view>

#include "core/refs/lookupcache.h"
#include "core/refs/refinfo.h"

namespace ferian {

// Restores the name, the two flags, the two rows and the validity flag;
// the row's message and the tariff fields stay as they were.
void RestoreLookupState(TRefInfo& info, const TLookupEntry& entry, std::string_view refName);
// Keeps those of the lookup state (the name apart) with an answer.
void StoreLookupState(TLookupEntry& entry, const TRefInfo& info);

}  // namespace ferian
