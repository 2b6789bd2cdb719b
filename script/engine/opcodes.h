// The instruction set of compiled scripts, shared by the compiler, the
// program format and the virtual machine. An instruction is three 32-bit
// numbers: opcode, operand A, operand B (TProgItem). Operands name variable
// slots, constants, labels, registry entries or host-variable providers, as
// each opcode says.
#pragma once

#include <cstdint>

namespace ferian::script {

enum TOpcode : std::int32_t {
  opAdd = 0,         // slot A := slot A + slot B
  opSub = 1,
  opMul = 2,
  opIntDiv = 3,      // Div
  opMod = 4,
  opDiv = 5,         // real division
  opShl = 6,
  opShr = 7,
  opNot = 8,         // slot A := Not slot A
  opOr = 9,
  opXor = 10,
  opAnd = 11,
  opGreaterEq = 12,  // slot A := slot A >= slot B
  opEqual = 13,      // strict: same type code and equal value
  opLessEq = 14,
  opNotEqual = 15,   // strict: type codes differ or values differ
  opGreater = 16,
  opLess = 17,
  opNegate = 18,     // slot A := - slot A
  opJump = 19,       // to label A
  opJumpFalse = 20,  // to label B when slot A equals False
  opLoadConst = 23,  // slot A := constant B
  opHalt = 26,
  opInc = 29,
  opDec = 30,
  opPseudo = 34,     // marks the pseudo-instruction after a host-variable access
  opHostCall = 42,   // slot A := registry entry B (argument slots follow)
  opSelectObject = 44,     // current object := handle A
  opReadHostVar = 45,      // next instruction's A := variable A of provider B
  opWriteHostVar = 46,     // variable A of provider B := slot of the next instruction's A
  opSelectObjectVar = 47,  // current object := the object held in slot A
  opCopy = 48,       // slot A := slot B
  opCall = 49,       // push the return index, jump to label A
  opReturn = 50,     // pop, or halt on an empty return stack
  opNewArray = 51,   // slot A := array with bounds 0..B
  opStoreElement = 52,  // element A of the array in the next instruction's A := slot B
};

inline constexpr int kSlotCount = 5001;         // slots 0..5000
inline constexpr int kReturnStackSize = 10001;  // entries of the return stack
inline constexpr int kMaxArrayElements = 201;   // elements of one array constructor
inline constexpr int kPollInterval = 10000;     // instructions between two looks at the stop flag

// Whether the opcode is one the machine executes.
constexpr bool IsValidOpcode(std::int32_t op) {
  return (op >= 0 && op <= 20) || op == 23 || op == 26 || op == 29 || op == 30 || op == 42 ||
         (op >= 44 && op <= 52);
}

}  // namespace ferian::script
