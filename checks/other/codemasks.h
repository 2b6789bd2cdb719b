// Whether a commodity code belongs to a group of codes written as a comma
// list of masks, as the settings and rules of vehicle cards and goods items
// describe such groups: "8703*" the codes that begin with 8703,
// "87012??090" one code with two free places, "871680*^" an exclusion. The
// first item that matches decides, so exclusions precede the broader
// inclusions they carve out.
#pragma once

#include <string_view>

namespace ferian {

bool MatchCodeMasks(std::string_view code, std::string_view masks);

}  // namespace ferian
