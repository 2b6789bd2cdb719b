// The compiled program as bytes: the only contract between the compiler and
// the virtual machine. Three sections, integers little-endian:
//   constants:    count, then per constant a tag byte and its value
//                 (1 int32, 2 double, 3 length byte + text, 4 Boolean byte,
//                 5 int32 length + text, only for texts over 255 characters);
//   labels:       count, then one int32 instruction index per label;
//   instructions: count, then 12-byte records: A, B, opcode (int32 each).
// The reader never trusts the bytes: every count is checked against what is
// left before anything is allocated.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "script/engine/tables.h"
#include "script/engine/variant.h"

namespace ferian::script {

enum TConstTag : std::uint8_t {
  ctInteger = 1,
  ctDouble = 2,
  ctShortString = 3,
  ctBoolean = 4,
  ctLongString = 5,
};

struct TProgramImage {
  std::vector<Variant> Constants;
  std::vector<std::int32_t> Labels;
  std::vector<TProgItem> Instructions;
};

// A constant of a type the format cannot hold (date, currency, wide string...).
class EProgramWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The bytes of the program; EProgramWriteError on an unsupported constant.
std::string WriteProgram(const std::vector<Variant>& constants, const std::vector<std::int32_t>& labelTargets,
                         const std::vector<TProgItem>& instructions);
std::string WriteProgram(const TProgramImage& image);

// Reads the three sections back. A bad tag is ECompilerError "Unknown
// reader type"; a count or length beyond the bytes left is ECompilerError
// naming the section. Operands are checked by the machine's loader.
TProgramImage ReadProgram(std::string_view bytes);

}  // namespace ferian::script
