// The rows of a participant in the registers of the declaration program's
// references: the customs representatives' Reg_TI.dbf and the authorised
// economic operators' UEO.DBF, looked up by the participant's taxpayer number.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/refs/refkey.h"

namespace ferian {

class TRuntime;

// A column of the holder's row in a register: the row whose INN is the
// holder's taxpayer number and whose further key fields hold the values given
// (boxes of the table under check or literals), trimmed. Empty when the
// taxpayer number is: a register row without one belongs to nobody and is no
// holder's.
std::string HolderRegisterValue(TRuntime& rt, std::string_view inn, std::string_view refName,
                                std::vector<std::string> keyFields, TRefKeys keyValues,
                                std::string_view column, std::string_view validityDate = {});

// Whether the holder's row with the further keys stands in the register,
// valid on the date (tested silently); false when the taxpayer number is empty.
bool HasHolderRegisterRow(TRuntime& rt, std::string_view inn, std::string_view refName,
                          std::vector<std::string> keyFields, TRefKeys keyValues,
                          std::string_view validityDate);

}  // namespace ferian
