/*
 * Supplies the error texts of the cabinet interfaces and fills a Windows-style version record from
 * uname. The load and free functions only keep the library handle null, so Loaded() stays false
 * after either call.
 */
#include "applib/cabinet.h"

#include <sys/utsname.h>

#include <cstdio>

namespace ferian::applib {

// The code is the index into the table, so the order of the texts is fixed and the bound 12 must
// follow its length. Code 4 gives "Cabinet file is corrupt".
std::string FdiErrorText(int code) {
  static const char* const kTexts[] = {"No error",
                                       "Cabinet file not found",
                                       "File not in CAB format",
                                       "Unknown CAB file version",
                                       "Cabinet file is corrupt",
                                       "Out of memory",
                                       "Unknown compression type",
                                       "Decompression error",
                                       "Error writing to destination file",
                                       "Reserve size mismatch",
                                       "Incorrect CAB returned",
                                       "Operation aborted by user"};
  return code >= 0 && code < 12 ? kTexts[code] : "";
}

// FCI numbers its errors differently from FDI: "Out of memory" is 3 here and 5 there, so a code
// must go to the function of its own interface.
std::string FciErrorText(int code) {
  static const char* const kTexts[] = {"No error",
                                       "Error opening source file",
                                       "Error reading from source file",
                                       "Out of memory",
                                       "TempFile could not be created",
                                       "Unknown compression type",
                                       "Cabinet file could bot be created",
                                       "Operation aborted by user",
                                       "Compression error"};
  return code >= 0 && code < 9 ? kTexts[code] : "";
}

bool LoadCabinetLibrary(TCabinetLibrary& library) {
  library.handle = nullptr;
  return false;
}

void FreeCabinetLibrary(TCabinetLibrary& library) { library.handle = nullptr; }

TWindowsVersion ReadWindowsVersion() {
  TWindowsVersion version;
  utsname names{};
  if (::uname(&names) != 0) return version;
  // Parsing stops at the first mismatch and leaves the remaining numbers 0: "5.15.0-91" gives 5,
  // 15, 0, and "6.1-rc3" gives 6, 1, 0.
  std::sscanf(names.release, "%d.%d.%d", &version.major, &version.minor, &version.build);
  version.platformId = 2;
  version.servicePack = std::string(names.version).substr(0, 128);
  return version;
}

}  // namespace ferian::applib
