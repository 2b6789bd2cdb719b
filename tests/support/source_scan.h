// Finds narrow string and character literals that hold non-ASCII bytes but do
// not go through the "..."_w converter. Texts inside the libraries are
// Windows-1251 bytes; a raw UTF-8 literal would silently carry the wrong bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ferian::testing {

struct RawLiteral {
  int line = 0;
  std::string text;
};

// Scans C++ source text. Comments are skipped; u8"", u"", U"" and L"" literals
// are allowed (they are not narrow Windows-1251 texts).
std::vector<RawLiteral> FindRawNonAsciiLiterals(std::string_view source);

// Every .h and .cpp file below the folders, with what each one holds.
std::vector<std::pair<std::string, RawLiteral>> ScanSourceTree(const std::vector<std::string>& folders);

}  // namespace ferian::testing
