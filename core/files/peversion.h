// The file version of a Windows program file (the declaration program's
// zorv.exe): the fixed part of its version resource, read from the file
// without trusting a byte of it.
#pragma once

#include <string>
#include <string_view>

namespace ferian {

// The four numbers of the file version joined by '.', as "20.25.3.3"; empty
// when the file is no program file, has no version resource, or any header,
// table or offset on the way points outside the file.
std::string ReadPeFileVersion(std::string_view path);

}  // namespace ferian
