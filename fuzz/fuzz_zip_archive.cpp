// Feeds arbitrary bytes to the ZIP archive reader: every input must load or
// fail with the reader's error, and every entry's contents must come out or
// fail the same way; never a crash, a sanitizer report, a hang or an
// allocation that the input's size does not bound.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "checklib/nomenclature/zipfile.h"

using namespace ferian;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view blob(reinterpret_cast<const char*>(data), size);
  TZipFile zip;
  // inflation stays small, so that a run finds bombs without swapping
  zip.InflateCap = 16 * 1024 * 1024;
  try {
    zip.LoadFromString(blob);
  } catch (const EZipError&) {
    return 0;
  }
  std::string name, contents;
  for (int i = 0; i < zip.Count(); ++i) {
    zip.GetName(i, name);
    try {
      zip.GetData(i, contents);
    } catch (const EZipError&) {
    }
  }
  return 0;
}
