// Small Windows program files for the tests of the version reader: the
// headers, one resource section and, when asked, a version resource.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace ferian::testing {

using TFileVersion = std::array<std::uint16_t, 4>;

// The bytes of the file; without a version, the file has no resources.
std::string PeFileBytes(const std::optional<TFileVersion>& version);

}  // namespace ferian::testing
