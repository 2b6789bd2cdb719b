// The cabinet-file library and the system's version values. Linux has no
// cabinet library: the handle stays empty and start-up goes on; the error
// texts of its interfaces are kept as data. The version values come from uname.
#pragma once

#include <string>

namespace ferian::applib {

// Decompression (FDI) and compression (FCI) error texts by error code; empty
// outside 0..11 and 0..8.
std::string FdiErrorText(int code);
std::string FciErrorText(int code);

// The loaded cabinet library: always none here.
struct TCabinetLibrary {
  void* handle = nullptr;
  bool Loaded() const { return handle != nullptr; }
};
// Looks for the library; false (handle empty) on this system.
bool LoadCabinetLibrary(TCabinetLibrary& library);
void FreeCabinetLibrary(TCabinetLibrary& library);

// The system's version: kernel release numbers, the platform and its text.
struct TWindowsVersion {
  int major = 0;
  int minor = 0;
  int build = 0;
  int platformId = 0;       // 2: the NT family (every Linux system counts as one)
  std::string servicePack;  // up to 128 characters: the kernel's version text
};
// Fills the values; they stay 0 and empty when the system does not answer.
TWindowsVersion ReadWindowsVersion();

}  // namespace ferian::applib
