// A header's inline function that writes a real in the process locale: the
// check of the built objects names this line (tests/CMakeLists.txt,
// tools_number_imports_plants).
#pragma once

#include <cstdio>
#include <string>

namespace plants {

inline std::string HeaderText(double value) {
  char text[32];
  std::sprintf(text, "%g", value);  // plant: sprintf in a .hpp file
  return text;
}

}  // namespace plants
