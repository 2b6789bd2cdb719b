// Feeds arbitrary bytes to the reader of binary form files: every input must
// be refused with a clear error or read, without a crash or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script/engine/formfile.h"

using namespace ferian::script;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    ReadFormFile(bytes, "fuzz.dfm");
  } catch (const EFormFileError&) {
  }
  return 0;
}
