#include "script/engine/binprog.h"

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

// left op right on two fast integers into left; false on a 64-bit overflow
// (the general operator then gives a real).
[[gnu::always_inline]] inline bool FastArith(Variant& left, const Variant& right, std::int32_t op) {
  const std::int64_t x = left.RawBits(), y = right.RawBits();
  std::int64_t r = 0;
  bool overflow = false;
  if (op == opAdd) overflow = __builtin_add_overflow(x, y, &r);
  else if (op == opSub) overflow = __builtin_sub_overflow(x, y, &r);
  else overflow = __builtin_mul_overflow(x, y, &r);
  if (overflow) return false;
  left.SetIntResult(r, left.Type() == varInt64 || right.Type() == varInt64);
  return true;
}

[[gnu::always_inline]] inline void LoadSlot(Variant* s, const Variant* consts, const TProgItem& ins) {
  s[ins.A] = ins.Opcode == opCopy ? s[ins.B] : consts[ins.B];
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
  for (std::size_t i = 0; i < count; ++i) {
    if (!starts_[i]) continue;
    TFused& f = fused_[i];
    const std::int32_t arith = op(i + 2);
    if (isLoad(i) && isLoad(i + 1) && (arith == opAdd || arith == opSub || arith == opMul) &&
        code_[i + 2].A == code_[i].A && code_[i + 2].B == code_[i + 1].A && op(i + 3) == opCopy &&
        code_[i + 3].B == code_[i].A) {
      f = {fkBinary, 4};
    } else if (compareJump(i)) {
      f = {fkCompareJump, 3};
    } else if (op(i) == opLoadConst && compareJump(i + 1)) {
      f = {fkLoadCompareJump, 4};
    } else if ((op(i) == opInc || op(i) == opDec) && op(i + 1) == opJump) {
      f = {fkStepJump, 2};
    } else if (isLoad(i) && isLoad(i + 1)) {
      std::size_t length = 2;
      while (length < 255 && isLoad(i + length)) ++length;
      f = {fkMoves, static_cast<std::uint8_t>(length)};
    }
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

bool TBinProg::Step() { return Execute<false>(1); }

void TBinProg::RunProgram(std::int32_t start) {
  SetProgramCounter(start);
  depth_ = 0;
  currentObject_ = 0;
  while (Execute<true>(kPollInterval)) {
    if (abortPoll_ && abortPoll_()) throw EScriptRunError("Script run stopped by the user");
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
  Variant result;
  entry.Wrapper(self, entry.MemberName, args_, result);
  slots_[static_cast<std::size_t>(ins.A)] = std::move(result);
  for (int k = 0; k < params; ++k)
    if (entry.ParamKinds[static_cast<std::size_t>(k)] == pkVar)
      slots_[static_cast<std::size_t>(ArgumentField(code_[first + static_cast<std::size_t>(k / 3)], k))] =
          args_[static_cast<std::size_t>(k)];
  return pc;
}

template <bool Fused>
bool TBinProg::Execute(long budget) {
  static const Variant kFalse = Variant::Bool(false);
  const TProgItem* const code = code_.data();
  const TFused* const fused = fused_.data();
  const Variant* const consts = constants_.data();
  const std::int32_t* const labels = labels_.data();
  Variant* const s = slots_.data();
  // The counter stays in a register: pc_ is written before every step that
  // may throw, so that it then points after the failing instruction.
  std::int32_t pc = pc_;
  for (; budget > 0; --budget) {
    if constexpr (Fused) {
      TFused f = fused[pc];
      if (f.Kind != fkNone) {
      runFused:
        pc_ = pc + 1;
        const std::int32_t at = pc;
        switch (f.Kind) {
          case fkMoves:
            for (int k = 0; k < f.Length; ++k) LoadSlot(s, consts, code[at + k]);
            pc = at + f.Length;
            budget -= f.Length - 1;
            continue;
          case fkStepJump: {
            Variant& counter = s[code[at].A];
            const std::int64_t step = code[at].Opcode == opInc ? 1 : -1;
            std::int64_t next = 0;
            if (IsFastInt(counter) && !__builtin_add_overflow(counter.RawBits(), step, &next)) {
              counter.SetIntResult(next, counter.Type() == varInt64);
              pc = labels[code[at + 1].A];
              budget -= 2;
              // A loop's head follows at once.
              f = fused[pc];
              if (f.Kind == fkLoadCompareJump || f.Kind == fkCompareJump) goto runFused;
              ++budget;
              continue;
            }
            break;
          }
          case fkLoadCompareJump:
          case fkCompareJump: {
            const std::int32_t copyAt = f.Kind == fkLoadCompareJump ? at + 1 : at;
            if (f.Kind == fkLoadCompareJump) LoadSlot(s, consts, code[at]);
            LoadSlot(s, consts, code[copyAt]);
            pc = copyAt + 1;
            const TProgItem& cmp = code[copyAt + 1];
            Variant& t = s[cmp.A];
            const Variant& bound = s[cmp.B];
            if (!IsFastInt(t) || !IsFastInt(bound)) break;
            const std::int64_t x = t.RawBits(), y = bound.RawBits();
            bool holds = false;
            switch (cmp.Opcode) {
              case opGreaterEq: holds = x >= y; break;
              case opLessEq: holds = x <= y; break;
              case opGreater: holds = x > y; break;
              default: holds = x < y; break;
            }
            t.SetBool(holds);
            pc = holds ? copyAt + 3 : labels[code[copyAt + 2].B];
            budget -= copyAt + 2 - at;
            continue;
          }
          case fkBinary: {
            const TProgItem& arith = code[at + 2];
            LoadSlot(s, consts, code[at]);
            LoadSlot(s, consts, code[at + 1]);
            pc = at + 2;
            Variant& left = s[arith.A];
            const Variant& right = s[arith.B];
            if (IsFastInt(left) && IsFastInt(right) && FastArith(left, right, arith.Opcode)) {
              s[code[at + 3].A] = left;
              pc = at + 4;
              budget -= 3;
              continue;
            }
            break;
          }
          default: break;
        }
      }
    }
    const TProgItem& ins = code[pc++];
    pc_ = pc;
    // Slot A, formed only by the opcodes whose A names a slot.
#define SLOT_A (s[ins.A])
    switch (ins.Opcode) {
      case opAdd: {
        const Variant& b = s[ins.B];
        if (IsFastInt(SLOT_A) && IsFastInt(b) && FastArith(SLOT_A, b, ins.Opcode)) break;
        // Appending cannot fail: no copy needed.
        if (SLOT_A.AppendInPlace(b)) break;
        SLOT_A = VarBinaryOp(SLOT_A, TVarOp::Add, b);
        break;
      }
      case opSub: {
        const Variant& b = s[ins.B];
        if (IsFastInt(SLOT_A) && IsFastInt(b) && FastArith(SLOT_A, b, ins.Opcode)) break;
        SLOT_A = VarBinaryOp(SLOT_A, TVarOp::Subtract, s[ins.B]);
        break;
      }
      case opMul: {
        const Variant& b = s[ins.B];
        if (IsFastInt(SLOT_A) && IsFastInt(b) && FastArith(SLOT_A, b, ins.Opcode)) break;
        SLOT_A = VarBinaryOp(SLOT_A, TVarOp::Multiply, s[ins.B]);
        break;
      }
      case opIntDiv: SLOT_A = VarBinaryOp(SLOT_A, TVarOp::IntDivide, s[ins.B]); break;
      case opMod: SLOT_A = VarBinaryOp(SLOT_A, TVarOp::Modulus, s[ins.B]); break;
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
        TVarArray& items = array.ArrayValue();
        if (ins.A < items.Low || ins.A > items.High)
          throw EVariantError("Variant or safe array index out of bounds");
        const Variant& value = s[ins.B];
        const int depth = value.IsArray() ? value.ArrayValue().Depth + 1 : 1;
        if (depth > kMaxArrayDepth) throw EVariantError("Arrays nested too deeply");
        items.Items[static_cast<std::size_t>(ins.A - items.Low)] = value;
        if (depth > items.Depth) items.Depth = depth;
        break;
      }
      default: throw ECompilerError("Invalid opcode");
    }
#undef SLOT_A
  }
  pc_ = pc;
  return true;
}


std::function<bool()> RuntimeAbortPoll(TRuntime& rt) {
  return [&rt] { return PollAbort(rt); };
}

}  // namespace ferian::script
