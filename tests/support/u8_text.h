// A UTF-8 text of a test (u8"...") as the bytes it holds.
#pragma once

#include <string>

namespace ferian::testing {

inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

}  // namespace ferian::testing
