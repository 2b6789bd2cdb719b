// What the two files of box 30 (the place of the goods) share.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

class TRuntime;
struct TGtdUnit;

// The fields of box 30 that name an authorised economic operator and the
// house, filled only from format version 5140 on.
inline constexpr const char* kBox30OperatorFields[] = {"G30AEOOWN",  "G30AEOCNTR", "G30AEOKIND",
                                                       "G30AEORCOD", "G30D",       "G30BUILD"};
// The format version from which those fields exist.
inline constexpr int kBox30OperatorVersion = 5140;

// A date text later than the declaration date (both valid dates).
bool IsLaterThanDeclDateGTD(std::string_view date, std::string_view declDate);

// The rules of a place of the goods of an authorised economic operator
// (kind "60"): the certificate in G301 against the register UEO.DBF, its
// date, and the operator fields.
void CheckOperatorPlaceBox30GTD(TRuntime& rt, TGtdUnit& unit);

}  // namespace ferian
