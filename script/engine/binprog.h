// The virtual machine: one compiled program (constants, labels,
// instructions) run over 5001 Variant slots, with a return stack for calls
// of script routines, an argument area for calls of host routines and a
// current object for calls of object members.
//
// The program is checked once, when it is read: every opcode, slot,
// constant, label, registry and provider operand, and every
// pseudo-instruction that follows a host call, a host-variable access or an
// array store, must be in range, and no jump may land inside such a group.
// The run loop then indexes its arrays without tests.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "script/engine/opcodes.h"
#include "script/engine/progformat.h"
#include "script/engine/registry.h"

namespace ferian {
class TRuntime;
}

namespace ferian::script {

class TScriptEngine;

class TBinProg {
 public:
  // Reads and checks the program; ECompilerError names what is damaged.
  TBinProg(std::string_view stream, TScriptEngine& engine);
  TBinProg(const TBinProg&) = delete;
  TBinProg& operator=(const TBinProg&) = delete;

  // Executes one instruction; false when the program halted.
  bool Step();
  // Runs from the instruction index until the program halts. Every run
  // starts with an empty return stack and no current object; the stop poll
  // is asked every 10,000 instructions and a stop ends the run with an
  // EScriptRunError.
  void RunProgram(std::int32_t start);
  // Whether a run takes the fused runs of instructions (below) in one step.
  enum class TFusion { On, Off };
  // Executes at most count instructions from the program counter, the fused
  // runs on or off: both leave the same slots, counter and return stack (a
  // test and the fuzz target compare them). False when the program halted.
  bool RunSteps(long count, TFusion fusion);
  void SetAbortPoll(std::function<bool()> poll) { abortPoll_ = std::move(poll); }

  // Slots as the runner passes values in and out (index checked).
  Variant& Slot(int index) { return slots_.at(static_cast<std::size_t>(index)); }
  std::int32_t ProgramCounter() const { return pc_; }
  void SetProgramCounter(std::int32_t pc);
  std::int32_t LabelTarget(int label) const { return labels_.at(static_cast<std::size_t>(label)); }
  int ReturnDepth() const { return depth_; }
  std::uint32_t CurrentObject() const { return currentObject_; }
  std::size_t InstructionCount() const { return code_.size() - 1; }
  // How many instructions the fused run that starts at the index covers (0:
  // none starts there).
  int FusedLength(std::int32_t index) const { return fused_.at(static_cast<std::size_t>(index)).Length; }
  // Whether the counted loop whose step is at the index runs its rounds on
  // the counter and the result alone (RunCountedLoop).
  bool RunsRoundsInRegisters(std::int32_t index) const {
    return fused_.at(static_cast<std::size_t>(index)).Body >= 0;
  }
  // The instruction at the index (the final halt at the count).
  const TProgItem& InstructionAt(std::int32_t index) const { return code_.at(static_cast<std::size_t>(index)); }

 private:
  // A run of instructions that RunProgram executes in one dispatch when
  // their values allow (plain values, integers), with exactly the effect of
  // executing them one by one; otherwise it goes on with the first of them
  // that needs the general path. A run is taken only when the instruction
  // budget holds all of it, so the stop poll comes after as many
  // instructions as without fusing.
  // (The kinds from fkCompareJump on are the integer runs that RunSingle
  // leaves to RunFused.)
  enum TFusedKind : std::uint8_t {
    fkNone = 0,
    fkMoves,         // copies and constant loads in a row, and a call or jump after them
    fkTransfer,      // a jump, a call of a script or host routine, a return
    fkCompareJump,   // 48 (T, X); 12/14/16/17 (T, F); 20 (T, L)
    fkLoadCompareJump,  // 48|23 (F, X) before a compare-jump (a For loop's head)
    fkLoadsCompareJump,  // 48|23 (T1, X); 48|23 (T2, Y); 12/14/16/17 (T1, T2); 20 (T1, L)
    fkBinary,        // 48|23 (T1, X); 48|23 (T2, Y); 0/1/2 (T1, T2); 48 (Z, T1)
    fkStepJump,      // 29|30 (V); 19 (L): the end of a For loop's body
    fkStepLoop,      // fkStepJump to a loop's head (a compare-jump) and the head
    fkArithmetic,    // loads and integer operators (0/1/2/3/4) in a row: one step each (below)
  };
  // A step of an arithmetic run: a load, or an operator after the one or two
  // loads in front of it (how an expression's operands and their operator
  // arrive), each exactly the single instructions' effect.
  enum TArithKind : std::uint8_t { akEnd = 0, akLoad, akOperator };
  // The kind, the loads and the operator in one, for the run on integers:
  // acOp, acLoadOp or acLoadsOp plus the operator's opcode (opAdd 0 to opMod 4).
  enum TArithCode : std::uint8_t { acEnd = 0, acLoad = 1, acOp = 2, acLoadOp = 7, acLoadsOp = 12 };
  struct TArithStep {
    TArithKind Kind = akEnd;
    std::uint8_t Code = acEnd;
    std::uint8_t Loads = 0;
    std::int32_t Opcode = 0;            // the operator: opAdd, opSub, opMul, opIntDiv, opMod
    std::int32_t OpAt = 0;              // the operator's instruction
    Variant* Dest[2] = {};              // the loads
    const Variant* Source[2] = {};
    Variant* Left = nullptr;            // the operator's slots
    const Variant* Right = nullptr;
  };
  // A fused run decoded when the program is read: its operands as pointers
  // to their slots and constants (neither array changes size after the
  // load) and its jump's label as an instruction index.
  struct TFused {
    TFusedKind Kind = fkNone;
    std::uint8_t Length = 0;
    std::uint8_t Loads = 0;      // the copies and constant loads in front
    // The two loads' temporaries differ and the second load does not read
    // the first's: every operand may be read before any store.
    bool Direct = false;
    // A comparison's right operand: the first load's temporary (0), the
    // last load's (1) or another slot (2).
    std::uint8_t RightIs = 2;
    // A comparison's left operand (the slot of its Boolean): the first
    // load's temporary (0) or the last load's (1).
    std::uint8_t LeftIs = 1;
    std::int32_t Opcode = 0;     // the comparison or the arithmetic; the step (+1, -1)
    std::int32_t Target = 0;     // where the jump goes
    Variant* Dest[2] = {};       // the leading loads
    const Variant* Source[2] = {};
    Variant* Left = nullptr;     // the operator's slots
    const Variant* Right = nullptr;
    Variant* Store = nullptr;    // fkBinary: the result's variable
    Variant* Counter = nullptr;  // fkStepJump, fkStepLoop: the loop variable
    std::int32_t Step = 0;       // +1, -1
    std::int32_t Head = 0;       // fkStepJump, fkStepLoop: the jump's target
    // fkStepLoop: the loop's body when it is one fkBinary from the head to
    // the step whose inputs the loop itself does not overwrite, so that its
    // rounds can run on the counter and the result alone (RunCountedLoop);
    // -1 otherwise.
    std::int32_t Body = -1;
    std::int32_t Steps = 0;      // fkArithmetic: its first step in arith_
    // fkArithmetic from the run's first step: the slots to look at before
    // the run (in checks_), -1 when a constant is no integer. When they hold,
    // every value the run reads is an integer and every slot it writes plain.
    std::int32_t Checks = -1;
    std::int32_t CheckCount = 0;
  };
  // A slot an arithmetic run reads before writing it (an integer wanted) or
  // writes first (a plain value wanted).
  struct TArithCheck {
    const Variant* Slot = nullptr;
    bool Integer = false;
  };
  void Validate();
  void FindFusedRuns();
  void DecodeFused(std::size_t at, TFused& f);
  // Execute at most budget instructions; false when the program halted.
  // RunFused takes the fused runs and calls RunSingle for the instructions
  // between them; RunSingle then stops before the next fused run.
  bool RunFused(long budget);
  bool ArithmeticChecksHold(const TFused& f) const;
  // Runs rounds of a counted loop whose body is one integer operation
  // (TFused::Body) on the counter and the result held in registers, and
  // leaves its slots as the single instructions leave them before the last
  // of these rounds; the fused path then runs that round itself, which sets
  // every temporary as it would be. Returns the instructions done.
  long RunCountedLoop(const TFused& f, long budget);
  // Whether the loop's body and head read only the counter, the body's
  // result and slots that neither writes.
  static bool LoopReadsItsOwnInputs(const TFused& loop, const TFused& body);
  // The steps of an arithmetic run whose checks hold, from step on: the step
  // whose operator could not run (its load done), or null after the last.
  static const TArithStep* RunIntegerSteps(const TArithStep* step);
  [[gnu::noinline]] bool RunSingle(long& budget, TFusion fusion);
  // The host call at pc - 1; the index after its argument records.
  std::int32_t HostCall(std::int32_t pc, const TProgItem& ins);

  TScriptEngine& engine_;
  TArgs args_;
  Variant hostResult_;
  std::int32_t pc_ = 0;
  std::vector<std::int32_t> returnStack_;
  int depth_ = 0;
  std::vector<Variant> constants_;
  std::vector<TProgItem> code_;  // the instructions and a final halt
  std::uint32_t currentObject_ = 0;
  std::vector<std::int32_t> labels_;
  std::vector<Variant> slots_;
  std::vector<std::uint8_t> starts_;  // 1 where an instruction (not an argument record) begins
  std::vector<TFused> fused_;
  std::vector<TArithStep> arith_;
  std::vector<TArithCheck> checks_;
  std::function<bool()> abortPoll_;
};

// The stop poll of a run inside a check: the runtime's PollAbort.
std::function<bool()> RuntimeAbortPoll(TRuntime& rt);

}  // namespace ferian::script
