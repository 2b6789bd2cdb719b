#include "script/engine/binprog.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <string>

#include "core/text/text.h"
#include "core/text/textutil.h"
#include "script/engine/engine.h"

namespace ferian::script {

namespace {

[[noreturn]] void Damaged(std::size_t at, const std::string& what) {
  throw ECompilerError("Compiled program damaged: instruction " + std::to_string(at) + ": " + what);
}

// Integer and Int64 operands: the machine's fast paths; other kinds go
// through the general operators.
[[gnu::always_inline]] inline bool IsFastInt(const Variant& v) { return v.Type() == varInteger || v.Type() == varInt64; }

// The fused comparisons: one of >=, <=, > and < on two integers.
[[gnu::always_inline]] inline bool IntegerComparisonHolds(std::int32_t opcode, std::int64_t x, std::int64_t y) {
  switch (opcode) {
    case opGreaterEq: return x >= y;
    case opLessEq: return x <= y;
    case opGreater: return x > y;
    default: return x < y;
  }
}

// x op y (+, -, *) into r; true on a 64-bit overflow.
[[gnu::always_inline]] inline bool Arith(std::int64_t x, std::int64_t y, std::int32_t op, std::int64_t& r) {
  if (op == opAdd) return __builtin_add_overflow(x, y, &r);
  if (op == opSub) return __builtin_sub_overflow(x, y, &r);
  return __builtin_mul_overflow(x, y, &r);
}

// left op right (+, -, *, Div, Mod) on two fast integers into left, the
// result's kind as the general operator gives it (Integer when it fits 32
// bits and both were Integer, else Int64); false (nothing done) on a 64-bit
// overflow, a division by zero or the smallest Int64 divided by -1, which the
// general operator handles.
template <std::int32_t Op>
[[gnu::always_inline]] inline bool IntegerOperation(Variant& left, const Variant& right) {
  const std::int64_t x = left.RawBits(), y = right.RawBits();
  std::int64_t r = 0;
  if constexpr (Op == opAdd) {
    if (__builtin_add_overflow(x, y, &r)) return false;
  } else if constexpr (Op == opSub) {
    if (__builtin_sub_overflow(x, y, &r)) return false;
  } else if constexpr (Op == opMul) {
    if (__builtin_mul_overflow(x, y, &r)) return false;
  } else {
    if (y == 0 || (y == -1 && x == std::numeric_limits<std::int64_t>::min())) return false;
    // The 32-bit division where both fit (quicker on the processor; -1 as
    // the divisor would overflow it with the smallest 32-bit integer).
    if (static_cast<std::int32_t>(x) == x && static_cast<std::int32_t>(y) == y && y != -1) {
      const auto a = static_cast<std::int32_t>(x), b = static_cast<std::int32_t>(y);
      r = Op == opIntDiv ? a / b : a % b;
    } else {
      r = Op == opIntDiv ? x / y : x % y;
    }
  }
  // Both are Integer (3) or Int64 (20): their codes or'ed give 3 only for two Integers.
  const bool narrow = (left.Type() | right.Type()) == varInteger && static_cast<std::int32_t>(r) == r;
  left.SetPlainInteger(narrow ? varInteger : varInt64, r);
  return true;
}

[[gnu::always_inline]] inline bool IntegerOperation(Variant& left, const Variant& right, std::int32_t op) {
  switch (op) {
    case opAdd: return IntegerOperation<opAdd>(left, right);
    case opSub: return IntegerOperation<opSub>(left, right);
    case opMul: return IntegerOperation<opMul>(left, right);
    case opIntDiv: return IntegerOperation<opIntDiv>(left, right);
    default: return IntegerOperation<opMod>(left, right);
  }
}

// How many argument records follow a host call with count parameters.
int ArgumentRecords(int count) { return (count + 2) / 3; }

std::int32_t ArgumentField(const TProgItem& record, int k) {
  switch (k % 3) {
    case 0: return record.Opcode;
    case 1: return record.A;
    default: return record.B;
  }
}

}  // namespace

TBinProg::TBinProg(std::string_view stream, TScriptEngine& engine)
    : engine_(engine), returnStack_(kReturnStackSize), slots_(kSlotCount, Variant::Int(0)) {
  TProgramImage image = ReadProgram(stream);
  constants_ = std::move(image.Constants);
  labels_ = std::move(image.Labels);
  code_ = std::move(image.Instructions);
  Validate();
  // Running off the end halts.
  code_.push_back(TProgItem{opHalt, 0, 0});
  FindFusedRuns();
}

void TBinProg::FindFusedRuns() {
  const std::size_t count = code_.size() - 1;
  fused_.assign(count + 1, TFused{});
  const auto op = [this, count](std::size_t i) { return i < count && starts_[i] ? code_[i].Opcode : -1; };
  const auto isLoad = [&op](std::size_t i) { return op(i) == opCopy || op(i) == opLoadConst; };
  const auto isCompare = [&op](std::size_t i) {
    const std::int32_t o = op(i);
    return o == opGreaterEq || o == opLessEq || o == opGreater || o == opLess;
  };
  const auto compareJump = [&](std::size_t i) {
    return op(i) == opCopy && isCompare(i + 1) && code_[i + 1].A == code_[i].A && op(i + 2) == opJumpFalse &&
           code_[i + 2].A == code_[i].A;
  };
  const auto binary = [&](std::size_t i) {
    const std::int32_t arith = op(i + 2);
    return isLoad(i) && isLoad(i + 1) && (arith == opAdd || arith == opSub || arith == opMul) &&
           code_[i + 2].A == code_[i].A && code_[i + 2].B == code_[i + 1].A && op(i + 3) == opCopy &&
           code_[i + 3].B == code_[i].A;
  };
  // Two operands loaded and compared: 48|23 (T1, X); 48|23 (T2, Y); 12/14/16/17 (T1, T2); 20 (T1, L).
  const auto loadsCompareJump = [&](std::size_t i) {
    return isLoad(i) && isLoad(i + 1) && isCompare(i + 2) && code_[i + 2].A == code_[i].A &&
           code_[i + 2].B == code_[i + 1].A && op(i + 3) == opJumpFalse && code_[i + 3].A == code_[i].A;
  };
  // A row of loads ends where one of the longer runs begins.
  const auto longerRun = [&](std::size_t i) {
    return binary(i) || compareJump(i) || (isLoad(i) && compareJump(i + 1)) || loadsCompareJump(i);
  };
  const auto isIntegerOperator = [&op](std::size_t i) {
    const std::int32_t o = op(i);
    return o == opAdd || o == opSub || o == opMul || o == opIntDiv || o == opMod;
  };
  // Loads and integer operators in a row, up to where another run begins: an
  // arithmetic run when it holds an operator. Its steps are decoded once; each
  // step's first instruction gets an entry for the rest of the run (where a
  // jump lands or a step left the run), the operator of a load-operator step
  // none (the single step runs it and the next step's entry takes over).
  std::vector<std::uint8_t> inRun(count + 1, 0);
  const auto arithmeticRun = [&](std::size_t i) {
    std::size_t end = i;
    bool anyOperator = false;
    while (end - i < 255 && (isLoad(end) || isIntegerOperator(end)) &&
           (end == i || !(binary(end) || compareJump(end) || (isLoad(end) && compareJump(end + 1)) ||
                          loadsCompareJump(end)))) {
      anyOperator = anyOperator || isIntegerOperator(end);
      ++end;
    }
    if (!anyOperator) return false;
    // A load and its operator stay together within the 255 instructions.
    if (end - i == 255 && isLoad(end - 1) && isIntegerOperator(end)) --end;
    Variant* const s = slots_.data();
    const auto source = [this, s](const TProgItem& ins) -> const Variant* {
      return ins.Opcode == opCopy ? s + ins.B : constants_.data() + ins.B;
    };
    std::vector<std::pair<std::size_t, std::size_t>> stepStarts;  // instruction, step
    for (std::size_t at = i; at < end;) {
      TArithStep step;
      stepStarts.emplace_back(at, arith_.size());
      // The loads in front of an operator (at most two), or a load alone.
      std::size_t loads = 0;
      while (loads < 2 && at + loads < end && isLoad(at + loads)) ++loads;
      const bool withOperator = at + loads < end && isIntegerOperator(at + loads);
      if (!withOperator) loads = std::min<std::size_t>(loads, 1);
      for (std::size_t k = 0; k < loads; ++k) {
        step.Dest[k] = s + code_[at].A;
        step.Source[k] = source(code_[at]);
        ++at;
      }
      step.Loads = static_cast<std::uint8_t>(loads);
      if (!withOperator) {
        step.Kind = akLoad;
        step.Code = acLoad;
      } else {
        step.Kind = akOperator;
        step.Opcode = code_[at].Opcode;
        step.Code = static_cast<std::uint8_t>((loads == 0 ? acOp : loads == 1 ? acLoadOp : acLoadsOp) + step.Opcode);
        step.OpAt = static_cast<std::int32_t>(at);
        step.Left = s + code_[at].A;
        step.Right = s + code_[at].B;
        ++at;
      }
      arith_.push_back(step);
    }
    arith_.push_back(TArithStep{});
    // What the run's first step may take for granted: each slot read before
    // the run writes it an integer, each slot written first plain; a value
    // the run itself wrote is an integer (or the run stopped before).
    std::vector<const Variant*> seen;
    const auto firstSight = [&seen](const Variant* slot) {
      if (std::find(seen.begin(), seen.end(), slot) != seen.end()) return false;
      seen.push_back(slot);
      return true;
    };
    const std::int32_t firstCheck = static_cast<std::int32_t>(checks_.size());
    bool constantsHold = true;
    const auto slotRange = [s](const Variant* v) { return v >= s && v < s + kSlotCount; };
    for (std::size_t k = stepStarts.front().second; arith_[k].Kind != akEnd; ++k) {
      const TArithStep& step = arith_[k];
      for (int load = 0; load < step.Loads; ++load) {
        const Variant* const from = step.Source[load];
        if (!slotRange(from)) constantsHold = constantsHold && IsFastInt(*from);
        else if (firstSight(from)) checks_.push_back({from, true});
        if (firstSight(step.Dest[load])) checks_.push_back({step.Dest[load], false});
      }
      if (step.Kind == akLoad) continue;
      if (firstSight(step.Left)) checks_.push_back({step.Left, true});
      if (firstSight(step.Right)) checks_.push_back({step.Right, true});
    }
    for (const auto& [at, step] : stepStarts) {
      TFused& f = fused_[at];
      f.Kind = fkArithmetic;
      f.Length = static_cast<std::uint8_t>(end - at);
      f.Steps = static_cast<std::int32_t>(step);
    }
    if (constantsHold) {
      fused_[i].Checks = firstCheck;
      fused_[i].CheckCount = static_cast<std::int32_t>(checks_.size()) - firstCheck;
    } else {
      checks_.resize(static_cast<std::size_t>(firstCheck));
    }
    std::fill(inRun.begin() + static_cast<std::ptrdiff_t>(i), inRun.begin() + static_cast<std::ptrdiff_t>(end), 1);
    return true;
  };
  for (std::size_t i = 0; i < count; ++i) {
    if (!starts_[i] || inRun[i]) continue;
    TFused& f = fused_[i];
    if (binary(i)) {
      f = {fkBinary, 4};
    } else if (compareJump(i)) {
      f = {fkCompareJump, 3};
    } else if (isLoad(i) && compareJump(i + 1)) {
      f = {fkLoadCompareJump, 4};
    } else if (loadsCompareJump(i)) {
      f = {fkLoadsCompareJump, 4};
    } else if ((op(i) == opInc || op(i) == opDec) && op(i + 1) == opJump) {
      f = {fkStepJump, 2};
    } else if (arithmeticRun(i)) {
      continue;
    } else if (isLoad(i)) {
      std::size_t length = 1;
      while (length < 255 && isLoad(i + length) && !longerRun(i + length)) ++length;
      f = {fkMoves, static_cast<std::uint8_t>(length)};
      f.Loads = static_cast<std::uint8_t>(length);
      // A call's arguments and the call, the jump after a branch: one step.
      if (length < 255 && (op(i + length) == opCall || op(i + length) == opJump)) {
        f.Length = static_cast<std::uint8_t>(length + 1);
        f.Opcode = code_[i + length].Opcode;
        f.Target = labels_[static_cast<std::size_t>(code_[i + length].A)];
      }
    } else if (op(i) == opJump || op(i) == opCall || op(i) == opReturn || op(i) == opHostCall) {
      f = {fkTransfer, 1};
    }
    if (f.Kind != fkNone) DecodeFused(i, f);
  }
}

void TBinProg::DecodeFused(std::size_t at, TFused& f) {
  Variant* const s = slots_.data();
  const auto source = [this, s](const TProgItem& ins) -> const Variant* {
    return ins.Opcode == opCopy ? s + ins.B : constants_.data() + ins.B;
  };
  const auto load = [&](int k, std::size_t index) {
    f.Dest[k] = s + code_[index].A;
    f.Source[k] = source(code_[index]);
  };
  switch (f.Kind) {
    case fkLoadsCompareJump:
    case fkLoadCompareJump:
    case fkCompareJump: {
      f.Loads = f.Kind == fkCompareJump ? 1 : 2;
      if (f.Loads == 2) load(0, at);
      load(f.Loads - 1, at + f.Loads - 1);
      const TProgItem& cmp = code_[at + f.Loads];
      f.Opcode = cmp.Opcode;
      f.Left = s + cmp.A;
      f.Right = s + cmp.B;
      f.Target = labels_[static_cast<std::size_t>(code_[at + f.Loads + 1].B)];
      f.Direct = f.Loads == 1 || (f.Dest[0] != f.Dest[1] && f.Source[1] != f.Dest[0]);
      f.RightIs = f.Loads == 2 && f.Right == f.Dest[0] ? 0 : f.Right == f.Dest[f.Loads - 1] ? 1 : 2;
      f.LeftIs = f.Left == f.Dest[f.Loads - 1] ? 1 : 0;
      break;
    }
    case fkBinary: {
      f.Loads = 2;
      load(0, at);
      load(1, at + 1);
      const TProgItem& arith = code_[at + 2];
      f.Opcode = arith.Opcode;
      f.Left = s + arith.A;
      f.Right = s + arith.B;
      f.Store = s + code_[at + 3].A;
      f.Direct = f.Dest[0] != f.Dest[1] && f.Source[1] != f.Dest[0];
      break;
    }
    case fkTransfer:
      f.Opcode = code_[at].Opcode;
      if (f.Opcode == opJump || f.Opcode == opCall) f.Target = labels_[static_cast<std::size_t>(code_[at].A)];
      break;
    case fkStepJump: {
      f.Step = code_[at].Opcode == opInc ? 1 : -1;
      f.Counter = s + code_[at].A;
      f.Head = labels_[static_cast<std::size_t>(code_[at + 1].A)];
      // A jump back to a loop's head (decoded before, above this step):
      // the step and the head's comparison run in one dispatch.
      const TFused& head = fused_[static_cast<std::size_t>(f.Head)];
      if (static_cast<std::size_t>(f.Head) < at &&
          (head.Kind == fkCompareJump || head.Kind == fkLoadCompareJump || head.Kind == fkLoadsCompareJump)) {
        const TFused step = f;
        f = head;
        f.Kind = fkStepLoop;
        f.Length = static_cast<std::uint8_t>(head.Length + 2);
        f.Counter = step.Counter;
        f.Step = step.Step;
        f.Head = step.Head;
        const std::size_t body = static_cast<std::size_t>(f.Head) + f.Loads + 2;
        if (f.Direct && body + 4 == at && fused_[body].Kind == fkBinary && fused_[body].Direct &&
            LoopReadsItsOwnInputs(f, fused_[body]))
          f.Body = static_cast<std::int32_t>(body);
      }
      break;
    }
    default: break;
  }
}

void TBinProg::Validate() {
  const std::size_t count = code_.size();
  const auto slot = [](std::int32_t v) { return v >= 0 && v < kSlotCount; };
  const auto label = [this](std::int32_t v) { return v >= 0 && static_cast<std::size_t>(v) < labels_.size(); };
  starts_.assign(count + 1, 0);
  starts_[count] = 1;
  std::size_t i = 0;
  while (i < count) {
    starts_[i] = 1;
    const TProgItem& ins = code_[i];
    int records = 0;
    bool ok = true;
    switch (ins.Opcode) {
      case opNot:
      case opNegate:
      case opInc:
      case opDec:
      case opSelectObjectVar: ok = slot(ins.A); break;
      case opJump:
      case opCall: ok = label(ins.A); break;
      case opJumpFalse: ok = slot(ins.A) && label(ins.B); break;
      case opLoadConst: ok = slot(ins.A) && ins.B >= 0 && static_cast<std::size_t>(ins.B) < constants_.size(); break;
      case opHalt:
      case opReturn:
      case opSelectObject: break;
      case opHostCall: {
        ok = slot(ins.A) && ins.B >= 0 && ins.B < engine_.Functions.Count();
        if (!ok) break;
        const int params = engine_.Functions.At(ins.B).ParamCount;
        records = ArgumentRecords(params);
        if (i + static_cast<std::size_t>(records) >= count) Damaged(i, "arguments missing");
        for (int k = 0; k < params; ++k)
          if (!slot(ArgumentField(code_[i + 1 + static_cast<std::size_t>(k / 3)], k))) Damaged(i, "argument out of range");
        break;
      }
      case opReadHostVar:
      case opWriteHostVar:
        records = 1;
        ok = ins.B >= 0 && ins.B < engine_.HostVars.Count();
        if (ok && (i + 1 >= count || code_[i + 1].Opcode != opPseudo || !slot(code_[i + 1].A)))
          Damaged(i, "host variable without its slot");
        break;
      case opNewArray: ok = slot(ins.A) && ins.B >= 0 && ins.B <= kMaxArrayElements; break;
      case opStoreElement:
        records = 1;
        ok = ins.A >= 0 && ins.A <= kMaxArrayElements && slot(ins.B);
        if (ok && (i + 1 >= count || !slot(code_[i + 1].A))) Damaged(i, "array store without its array");
        break;
      default:
        if (!IsValidOpcode(ins.Opcode)) Damaged(i, "Invalid opcode " + std::to_string(ins.Opcode));
        ok = slot(ins.A) && slot(ins.B);  // the operators and the copy
        break;
    }
    if (!ok) Damaged(i, "operand out of range (opcode " + std::to_string(ins.Opcode) + ")");
    i += 1 + static_cast<std::size_t>(records);
  }
  for (std::size_t l = 0; l < labels_.size(); ++l) {
    const std::int32_t target = labels_[l];
    if (target < 0 || static_cast<std::size_t>(target) > count || !starts_[static_cast<std::size_t>(target)])
      throw ECompilerError("Compiled program damaged: label " + std::to_string(l) + " out of range");
  }
}

void TBinProg::SetProgramCounter(std::int32_t pc) {
  if (pc < 0 || static_cast<std::size_t>(pc) >= starts_.size() || !starts_[static_cast<std::size_t>(pc)])
    throw ECompilerError("Invalid start of a script run: " + std::to_string(pc));
  pc_ = pc;
}

bool TBinProg::Step() {
  long budget = 1;
  return RunSingle(budget, TFusion::Off);
}

bool TBinProg::RunSteps(long count, TFusion fusion) {
  return fusion == TFusion::On ? RunFused(count) : RunSingle(count, TFusion::Off);
}

void TBinProg::RunProgram(std::int32_t start) {
  SetProgramCounter(start);
  depth_ = 0;
  currentObject_ = 0;
  while (RunFused(kPollInterval)) {
    if (abortPoll_ && abortPoll_()) throw EScriptStopped("Script run stopped by the user");
  }
}

std::int32_t TBinProg::HostCall(std::int32_t pc, const TProgItem& ins) {
  TFunListItem& entry = engine_.Functions.At(ins.B);
  const int params = entry.ParamCount;
  const std::size_t first = static_cast<std::size_t>(pc);
  pc += ArgumentRecords(params);
  pc_ = pc;
  for (int k = 0; k < params; ++k)
    args_[static_cast<std::size_t>(k)] = slots_[static_cast<std::size_t>(ArgumentField(code_[first + static_cast<std::size_t>(k / 3)], k))];
  const TObjectRef self = currentObject_ ? engine_.Objects.Resolve(currentObject_) : TObjectRef{};
  // One result Variant serves every call: Empty before it, moved to its slot after.
  static const Variant kEmpty;
  if (hostResult_.IsPlain()) hostResult_.CopyPlain(kEmpty);
  else hostResult_ = Variant();
  entry.Wrapper(self, entry.MemberName, args_, hostResult_);
  Variant& slot = slots_[static_cast<std::size_t>(ins.A)];
  if (slot.IsPlain() && hostResult_.IsPlain()) slot.CopyPlain(hostResult_);
  else slot = std::move(hostResult_);
  for (int k = 0; k < params; ++k)
    if (entry.ParamKinds[static_cast<std::size_t>(k)] == pkVar)
      slots_[static_cast<std::size_t>(ArgumentField(code_[first + static_cast<std::size_t>(k / 3)], k))] =
          args_[static_cast<std::size_t>(k)];
  return pc;
}

// A load of a fused run: plain values by their bits; anything else through
// the general copy, with the counter set first as the single instruction sets
// it (an array's copy may fail).
#define FUSED_LOAD(dest, source, after) \
  do {                                   \
    Variant& d_ = *(dest);                \
    const Variant& v_ = *(source);        \
    if (d_.IsPlain() && v_.IsPlain()) {   \
      d_.CopyPlain(v_);                   \
    } else {                              \
      pc_ = (after);                      \
      d_ = v_;                            \
    }                                     \
  } while (false)

// An operator step and its load-operator form on integers (see RunIntegerSteps).
#define INTEGER_STEP(op)                                              \
  case int{acLoadsOp} + op:                                           \
    step->Dest[0]->CopyPlain(*step->Source[0]);                       \
    step->Dest[1]->CopyPlain(*step->Source[1]);                       \
    goto operate##op;                                                 \
  case int{acLoadOp} + op:                                            \
    step->Dest[0]->CopyPlain(*step->Source[0]);                       \
    [[fallthrough]];                                                  \
  case int{acOp} + op:                                                \
  operate##op:                                                        \
    if (!IntegerOperation<op>(*step->Left, *step->Right)) return step; \
    continue;

const TBinProg::TArithStep* TBinProg::RunIntegerSteps(const TArithStep* step) {
  for (;; ++step) {
    switch (step->Code) {
      case acEnd: return nullptr;
      case acLoad: step->Dest[0]->CopyPlain(*step->Source[0]); continue;
      INTEGER_STEP(opAdd)
      INTEGER_STEP(opSub)
      INTEGER_STEP(opMul)
      INTEGER_STEP(opIntDiv)
      INTEGER_STEP(opMod)
      default: return step;
    }
  }
}
#undef INTEGER_STEP

bool TBinProg::RunFused(long budget) {
  const TFused* const fused = fused_.data();
  const TProgItem* const code = code_.data();
  const Variant* const consts = constants_.data();
  Variant* const s = slots_.data();
  std::int32_t pc = pc_;
  while (budget > 0) {
    const TFused& f = fused[pc];
    if (f.Kind != fkNone && f.Length <= budget) {
      switch (f.Kind) {
        case fkMoves: {
          const TProgItem* item = code + pc;
          for (int k = 0; k < f.Loads; ++k, ++item)
            FUSED_LOAD(s + item->A, item->Opcode == opCopy ? s + item->B : consts + item->B, pc + k + 1);
          budget -= f.Length;
          if (f.Length == f.Loads) {
            pc += f.Length;
            continue;
          }
          // The call or jump after the loads.
          if (f.Opcode == opCall) {
            if (depth_ >= kReturnStackSize) {
              pc_ = pc + f.Length;
              throw EScriptRunError("Stack overflow");
            }
            returnStack_[static_cast<std::size_t>(depth_++)] = pc + f.Length;
          }
          pc = f.Target;
          continue;
        }
        case fkTransfer:
          // Jumps, calls of script and host routines and returns.
          if (f.Opcode == opJump) {
            pc = f.Target;
          } else if (f.Opcode == opHostCall) {
            pc = HostCall(pc + 1, code[pc]);
          } else if (f.Opcode == opCall) {
            if (depth_ >= kReturnStackSize) {
              pc_ = pc + 1;
              throw EScriptRunError("Stack overflow");
            }
            returnStack_[static_cast<std::size_t>(depth_++)] = pc + 1;
            pc = f.Target;
          } else if (depth_ == 0) {
            pc_ = pc + 1;
            return false;
          } else {
            pc = returnStack_[static_cast<std::size_t>(--depth_)];
          }
          --budget;
          continue;
        case fkStepJump:
        case fkStepLoop: {
          if (f.Body >= 0) budget -= RunCountedLoop(f, budget);
          Variant& counter = *f.Counter;
          std::int64_t next = 0;
          if (!IsFastInt(counter) || __builtin_add_overflow(counter.RawBits(), f.Step, &next))
            break;  // the general step
          counter.SetIntResult(next, counter.Type() == varInt64);
          pc = f.Head;
          budget -= 2;
          if (f.Kind == fkStepJump) continue;
          [[fallthrough]];
        }
        case fkLoadsCompareJump:
        case fkLoadCompareJump:
        case fkCompareJump: {
          const int last = f.Loads - 1;
          if (f.Direct) {
            // An integer against an integer, the temporaries plain: the
            // other load and the comparison's Boolean are stored, the
            // compared copy is overwritten by the Boolean anyway.
            const Variant& first = *f.Source[0];
            const Variant& second = *f.Source[last];
            const Variant& value = f.LeftIs == 0 ? first : second;
            const Variant& bound = f.RightIs == 0 ? first : f.RightIs == 1 ? second : *f.Right;
            if (IsFastInt(value) && IsFastInt(bound) && f.Dest[last]->IsPlain() &&
                (last == 0 || (f.Dest[0]->IsPlain() && first.IsPlain() && second.IsPlain()))) {
              const bool holds = IntegerComparisonHolds(f.Opcode, value.RawBits(), bound.RawBits());
              if (last == 1 && f.LeftIs == 1) f.Dest[0]->CopyPlain(first);
              if (last == 1 && f.LeftIs == 0) f.Dest[1]->CopyPlain(second);
              f.Left->SetPlainInteger(varBoolean, holds ? -1 : 0);
              pc = holds ? pc + f.Loads + 2 : f.Target;
              budget -= f.Loads + 2;
              continue;
            }
          }
          if (f.Loads == 2) FUSED_LOAD(f.Dest[0], f.Source[0], pc + 1);
          FUSED_LOAD(f.Dest[f.Loads - 1], f.Source[f.Loads - 1], pc + f.Loads);
          pc += f.Loads;
          budget -= f.Loads;
          Variant& t = *f.Left;
          const Variant& bound = *f.Right;
          // Anything but two integers: the comparison runs on its own.
          if (!IsFastInt(t) || !IsFastInt(bound)) continue;
          const bool holds = IntegerComparisonHolds(f.Opcode, t.RawBits(), bound.RawBits());
          t.SetBool(holds);
          pc = holds ? pc + 2 : f.Target;
          budget -= 2;
          continue;
        }
        case fkBinary: {
          if (f.Direct) {
            // Two integers into plain temporaries: the values stay in
            // registers and every slot gets what the four steps leave.
            const Variant& x = *f.Source[0];
            const Variant& y = *f.Source[1];
            const std::uint16_t yType = y.Type();
            const std::int64_t yBits = y.RawBits();
            std::int64_t r = 0;
            if (IsFastInt(x) && IsFastInt(y) && f.Dest[0]->IsPlain() && f.Dest[1]->IsPlain() && f.Store->IsPlain() &&
                !Arith(x.RawBits(), yBits, f.Opcode, r)) {
              const bool wide = x.Type() == varInt64 || yType == varInt64;
              const std::uint16_t type = !wide && r >= INT32_MIN && r <= INT32_MAX ? varInteger : varInt64;
              f.Dest[0]->SetPlainInteger(type, r);
              f.Dest[1]->SetPlainInteger(yType, yBits);
              f.Store->SetPlainInteger(type, r);
              pc += 4;
              budget -= 4;
              continue;
            }
          }
          FUSED_LOAD(f.Dest[0], f.Source[0], pc + 1);
          FUSED_LOAD(f.Dest[1], f.Source[1], pc + 2);
          pc += 2;
          budget -= 2;
          Variant& left = *f.Left;
          const Variant& right = *f.Right;
          if (IsFastInt(left) && IsFastInt(right) && IntegerOperation(left, right, f.Opcode)) {
            FUSED_LOAD(f.Store, f.Left, pc + 2);
            pc += 2;
            budget -= 2;
          }
          continue;
        }
        case fkArithmetic: {
          // Each step as its single instructions; an operator that is no
          // integer operation without overflow (or a division by zero) ends
          // the run there and runs on the general path.
          const TArithStep* step = arith_.data() + f.Steps;
          const std::int32_t from = pc;
          if (f.Checks >= 0 && ArithmeticChecksHold(f)) {
            // Every value an integer, every store plain: only an overflow or
            // a division by zero leaves the run early, at its operator.
            const TArithStep* const stopped = RunIntegerSteps(step);
            const std::int32_t to = stopped == nullptr ? pc + f.Length : stopped->OpAt;
            budget -= to - pc;
            pc = to;
            if (stopped == nullptr) continue;
            break;
          }
          for (;; ++step) {
            if (step->Kind == akEnd) break;
            for (int load = 0; load < step->Loads; ++load) {
              FUSED_LOAD(step->Dest[load], step->Source[load], pc + 1);
              ++pc;
            }
            if (step->Kind == akLoad) continue;
            Variant& left = *step->Left;
            if (!IsFastInt(left) || !IsFastInt(*step->Right) ||
                !IntegerOperation(left, *step->Right, step->Opcode))
              break;
            ++pc;
          }
          budget -= pc - from;
          if (step->Kind == akEnd) continue;
          break;
        }
        default: break;
      }
    }
    // The general path, up to the next fused run.
    pc_ = pc;
    if (!RunSingle(budget, TFusion::On)) return false;
    pc = pc_;
  }
  pc_ = pc;
  return true;
}

bool TBinProg::LoopReadsItsOwnInputs(const TFused& loop, const TFused& body) {
  const Variant* const written[] = {loop.Counter, loop.Dest[0], loop.Dest[loop.Loads - 1], loop.Left,
                                    body.Dest[0], body.Dest[1], body.Store};
  // The result is a variable of its own: none of the temporaries, not the counter.
  for (std::size_t k = 0; k + 1 < std::size(written); ++k)
    if (written[k] == body.Store) return false;
  const Variant* const read[] = {loop.Source[0], loop.Source[loop.Loads - 1],
                                 loop.RightIs == 2 ? loop.Right : loop.Source[0], body.Source[0], body.Source[1]};
  for (const Variant* slot : read) {
    if (slot == loop.Counter || slot == body.Store) continue;
    for (const Variant* w : written)
      if (slot == w) return false;
  }
  return true;
}

long TBinProg::RunCountedLoop(const TFused& f, long budget) {
  const TFused& b = fused_[static_cast<std::size_t>(f.Body)];
  const long round = f.Length + b.Length;
  // One whole round is left to the fused path, and it runs the last round
  // done here once more: at least two rounds, or nothing is gained.
  const long rounds = budget / round - 1;
  if (rounds < 2) return 0;
  Variant& counter = *f.Counter;
  Variant& result = *b.Store;
  if (!IsFastInt(counter) || !IsFastInt(result)) return 0;
  // An operand: the counter, the result, or a value the loop does not change.
  struct TOperand {
    int Kind = 0;  // 0 the counter, 1 the result, 2 fixed
    std::int64_t Value = 0;
    std::uint16_t Type = varInteger;
  };
  bool plain = true;
  const auto operand = [&](const Variant* slot) {
    TOperand o;
    if (slot == f.Counter) return o;
    o.Kind = slot == b.Store ? 1 : 2;
    if (o.Kind == 2) {
      plain = plain && IsFastInt(*slot);
      o.Value = slot->RawBits();
      o.Type = slot->Type();
    }
    return o;
  };
  const int last = f.Loads - 1;
  const TOperand first = operand(f.Source[0]);
  const TOperand second = operand(f.Source[last]);
  const TOperand value = f.LeftIs == 0 ? first : second;
  const TOperand bound = f.RightIs == 0 ? first : f.RightIs == 1 ? second : operand(f.Right);
  const TOperand x = operand(b.Source[0]);
  const TOperand y = operand(b.Source[1]);
  if (!plain) return 0;
  std::int64_t c = counter.RawBits();
  std::uint16_t cType = counter.Type();
  std::int64_t z = result.RawBits();
  std::uint16_t zType = result.Type();
  std::int64_t cBefore = c;
  std::uint16_t cTypeBefore = cType;
  std::int64_t zBefore = z;
  std::uint16_t zTypeBefore = zType;
  const auto read = [&](const TOperand& o, std::int64_t nc) {
    return o.Kind == 0 ? nc : o.Kind == 1 ? z : o.Value;
  };
  const auto typeOf = [&](const TOperand& o, std::uint16_t ncType) {
    return o.Kind == 0 ? ncType : o.Kind == 1 ? zType : o.Type;
  };
  const auto fits = [](std::int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  long done = 0;
  while (done < rounds) {
    // The step, the head's comparison, the body: as the fused path runs them.
    std::int64_t nc = 0;
    if (__builtin_add_overflow(c, f.Step, &nc)) break;
    const std::uint16_t ncType = cType != varInt64 && fits(nc) ? varInteger : varInt64;
    if (!IntegerComparisonHolds(f.Opcode, read(value, nc), read(bound, nc))) break;
    std::int64_t r = 0;
    if (Arith(read(x, nc), read(y, nc), b.Opcode, r)) break;
    const bool wide = typeOf(x, ncType) == varInt64 || typeOf(y, ncType) == varInt64;
    cBefore = c;
    cTypeBefore = cType;
    zBefore = z;
    zTypeBefore = zType;
    c = nc;
    cType = ncType;
    z = r;
    zType = !wide && fits(r) ? varInteger : varInt64;
    ++done;
  }
  if (done < 2) return 0;
  // The slots as they stand before the last round (the fused path runs it).
  counter.SetPlainInteger(cTypeBefore, cBefore);
  result.SetPlainInteger(zTypeBefore, zBefore);
  return (done - 1) * round;
}

bool TBinProg::ArithmeticChecksHold(const TFused& f) const {
  const TArithCheck* check = checks_.data() + f.Checks;
  const TArithCheck* const end = check + f.CheckCount;
  for (; check != end; ++check)
    if (check->Integer ? !IsFastInt(*check->Slot) : !check->Slot->IsPlain()) return false;
  return true;
}

bool TBinProg::RunSingle(long& budget, TFusion fusion) {
  static const Variant kFalse = Variant::Bool(false);
  const TProgItem* const code = code_.data();
  const TFused* const fused = fused_.data();
  const Variant* const consts = constants_.data();
  const std::int32_t* const labels = labels_.data();
  Variant* const s = slots_.data();
  // The counter stays in a register: pc_ is written before every step that
  // may throw, so that it then points after the failing instruction.
  std::int32_t pc = pc_;
  while (budget > 0) {
    const TProgItem& ins = code[pc++];
    pc_ = pc;
    // Slot A, formed only by the opcodes whose A names a slot.
#define SLOT_A (s[ins.A])
    switch (ins.Opcode) {
      case opAdd: {
        const Variant& b = s[ins.B];
        if (IsFastInt(SLOT_A) && IsFastInt(b) && IntegerOperation(SLOT_A, b, ins.Opcode)) break;
        // Appending cannot fail: no copy needed.
        if (SLOT_A.AppendInPlace(b)) break;
        SLOT_A = VarBinaryOp(SLOT_A, TVarOp::Add, b);
        break;
      }
      case opSub: {
        const Variant& b = s[ins.B];
        if (IsFastInt(SLOT_A) && IsFastInt(b) && IntegerOperation(SLOT_A, b, ins.Opcode)) break;
        SLOT_A = VarBinaryOp(SLOT_A, TVarOp::Subtract, s[ins.B]);
        break;
      }
      case opMul: {
        const Variant& b = s[ins.B];
        if (IsFastInt(SLOT_A) && IsFastInt(b) && IntegerOperation(SLOT_A, b, ins.Opcode)) break;
        SLOT_A = VarBinaryOp(SLOT_A, TVarOp::Multiply, s[ins.B]);
        break;
      }
      case opIntDiv:
      case opMod: {
        const Variant& b = s[ins.B];
        if (IsFastInt(SLOT_A) && IsFastInt(b) && IntegerOperation(SLOT_A, b, ins.Opcode)) break;
        SLOT_A = VarBinaryOp(SLOT_A, ins.Opcode == opIntDiv ? TVarOp::IntDivide : TVarOp::Modulus, b);
        break;
      }
      case opDiv: SLOT_A = VarBinaryOp(SLOT_A, TVarOp::Divide, s[ins.B]); break;
      case opShl: SLOT_A = VarBinaryOp(SLOT_A, TVarOp::Shl, s[ins.B]); break;
      case opShr: SLOT_A = VarBinaryOp(SLOT_A, TVarOp::Shr, s[ins.B]); break;
      case opNot: SLOT_A = VarNot(SLOT_A); break;
      case opOr: SLOT_A = VarBinaryOp(SLOT_A, TVarOp::Or, s[ins.B]); break;
      case opXor: SLOT_A = VarBinaryOp(SLOT_A, TVarOp::Xor, s[ins.B]); break;
      case opAnd: SLOT_A = VarBinaryOp(SLOT_A, TVarOp::And, s[ins.B]); break;
      case opGreaterEq:
      case opLessEq:
      case opGreater:
      case opLess: {
        const Variant& b = s[ins.B];
        TVarRelation rel;
        if (IsFastInt(SLOT_A) && IsFastInt(b)) {
          rel = SLOT_A.RawBits() < b.RawBits() ? TVarRelation::Less
                : SLOT_A.RawBits() > b.RawBits() ? TVarRelation::Greater
                                            : TVarRelation::Equal;
        } else {
          rel = VarOrderCompare(SLOT_A, b);
        }
        bool result = false;
        switch (ins.Opcode) {
          case opGreaterEq: result = rel == TVarRelation::Greater || rel == TVarRelation::Equal; break;
          case opLessEq: result = rel == TVarRelation::Less || rel == TVarRelation::Equal; break;
          case opGreater: result = rel == TVarRelation::Greater; break;
          default: result = rel == TVarRelation::Less; break;
        }
        SLOT_A.SetBool(result);
        break;
      }
      case opEqual: SLOT_A.SetBool(VarStrictEqual(SLOT_A, s[ins.B])); break;
      case opNotEqual: SLOT_A.SetBool(!VarStrictEqual(SLOT_A, s[ins.B])); break;
      case opNegate: SLOT_A = VarNegate(SLOT_A); break;
      case opJump: pc = labels[ins.A]; break;
      case opJumpFalse: {
        const bool isFalse = SLOT_A.Type() == varBoolean ? SLOT_A.RawBits() == 0 : VarCompare(SLOT_A, kFalse) == TVarRelation::Equal;
        if (isFalse) pc = labels[ins.B];
        break;
      }
      case opLoadConst: SLOT_A = consts[ins.B]; break;
      case opHalt:
        pc_ = pc;
        return false;
      case opInc:
        if (IsFastInt(SLOT_A) && SLOT_A.RawBits() < std::numeric_limits<std::int64_t>::max()) {
          SLOT_A.SetIntResult(SLOT_A.RawBits() + 1, SLOT_A.Type() == varInt64);
          break;
        }
        SLOT_A = VarBinaryOp(SLOT_A, TVarOp::Add, Variant::Int(1));
        break;
      case opDec:
        if (IsFastInt(SLOT_A) && SLOT_A.RawBits() > std::numeric_limits<std::int64_t>::min()) {
          SLOT_A.SetIntResult(SLOT_A.RawBits() - 1, SLOT_A.Type() == varInt64);
          break;
        }
        SLOT_A = VarBinaryOp(SLOT_A, TVarOp::Subtract, Variant::Int(1));
        break;
      case opHostCall: pc = HostCall(pc, ins); break;
      case opSelectObject: currentObject_ = static_cast<std::uint32_t>(ins.A); break;
      case opReadHostVar:
      case opWriteHostVar: {
        const std::int32_t target = code[pc++].A;
        pc_ = pc;
        if (ins.B >= engine_.HostVars.Count()) throw EScriptRunError("Host variable provider no longer registered");
        TDynaVarItem& provider = engine_.HostVars.At(ins.B);
        if (ins.Opcode == opReadHostVar) s[target] = provider.GetVar(ins.A);
        else provider.SetVar(ins.A, s[target]);
        break;
      }
      case opSelectObjectVar: currentObject_ = SLOT_A.Payload32(); break;
      case opCopy: SLOT_A = s[ins.B]; break;
      case opCall:
        if (depth_ >= kReturnStackSize) throw EScriptRunError("Stack overflow");
        returnStack_[static_cast<std::size_t>(depth_++)] = pc;
        pc = labels[ins.A];
        break;
      case opReturn:
        if (depth_ == 0) {
          pc_ = pc;
          return false;
        }
        pc = returnStack_[static_cast<std::size_t>(--depth_)];
        break;
      case opNewArray: SLOT_A = Variant::Array(0, ins.B); break;
      case opStoreElement: {
        Variant& array = s[code[pc++].A];
        pc_ = pc;
        array.StoreElement(ins.A, s[ins.B]);
        break;
      }
      default: throw ECompilerError("Invalid opcode");
    }
#undef SLOT_A
    --budget;
    // Back to the fused loop where a comparison, arithmetic or a loop step
    // can run in one step; copies, loads and jumps cost no more here.
    if (fusion == TFusion::On && fused[pc].Kind >= fkCompareJump) break;
  }
  pc_ = pc;
  return true;
}
#undef FUSED_LOAD


std::function<bool()> RuntimeAbortPoll(TRuntime& rt) {
  return [&rt] { return PollAbort(rt); };
}

}  // namespace ferian::script
