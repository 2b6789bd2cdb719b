// The machine's fused runs of instructions against single steps: every
// program runs both ways in chunks of a few instructions, and after every
// chunk the slots, the counter, the return stack and the error that ended
// the run must be the same. The chunks make fused runs meet the end of a
// budget (the stop poll's interval) in every position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "fuzz/script_fuzz_support.h"
#include "script/engine/binprog.h"
#include "script/engine/compiler.h"
#include "script/engine/engine.h"
#include "script/engine/progformat.h"

namespace ferian::script {
namespace {

using TFusion = TBinProg::TFusion;

struct TChunkResult {
  bool Running = true;
  std::string Error;
};

TChunkResult RunChunk(TBinProg& prog, long count, TFusion fusion) {
  TChunkResult result;
  try {
    result.Running = prog.RunSteps(count, fusion);
  } catch (const std::exception& e) {
    result.Running = false;
    result.Error = e.what();
  }
  return result;
}

class FusionTest : public ::testing::Test {
 protected:
  FusionTest() {
    RegisterFunc(
        engine.Functions, "Twice",
        [](TObjectRef, std::string&, TArgs& args, Variant& result) {
          result = VarBinaryOp(args[0], TVarOp::Multiply, Variant::Int(2));
        },
        {pkValue}, 0);
    RegisterFunc(
        engine.Functions, "Largest",
        [](TObjectRef, std::string&, TArgs&, Variant& result) {
          result = Variant::Int64(std::numeric_limits<std::int64_t>::max());
        },
        {pkNone}, 0);
  }

  // Runs the program both ways in chunks of every size in the list;
  // returns the error that ended the run (empty after a halt).
  std::string ExpectSameRuns(const std::string& bytes, const std::string& name) {
    std::string error;
    for (const long chunk : {1L, 2L, 3L, 4L, 5L, 6L, 7L, 35L, 97L, 10000L}) {
      TBinProg single(bytes, engine);
      TBinProg fused(bytes, engine);
      single.SetProgramCounter(0);
      fused.SetProgramCounter(0);
      for (long steps = 0; steps < 200000; steps += chunk) {
        const TChunkResult a = RunChunk(single, chunk, TFusion::Off);
        const TChunkResult b = RunChunk(fused, chunk, TFusion::On);
        EXPECT_EQ(a.Running, b.Running) << name << " chunk " << chunk << " step " << steps;
        EXPECT_EQ(a.Error, b.Error) << name << " chunk " << chunk << " step " << steps;
        EXPECT_EQ(single.ProgramCounter(), fused.ProgramCounter())
            << name << " chunk " << chunk << " step " << steps;
        EXPECT_EQ(single.ReturnDepth(), fused.ReturnDepth()) << name << " chunk " << chunk;
        // The programs use the first slots; all of them are compared at the end.
        const bool last = !a.Running || !b.Running || steps + chunk >= 200000;
        for (int slot = 0; slot < (last ? kSlotCount : 100); ++slot) {
          if (!VarIdentical(single.Slot(slot), fused.Slot(slot))) {
            ADD_FAILURE() << name << " chunk " << chunk << " step " << steps << ": slot " << slot << " "
                          << single.Slot(slot).AsString() << " / " << fused.Slot(slot).AsString();
            return a.Error;
          }
        }
        error = a.Error;
        if (!a.Running || !b.Running || ::testing::Test::HasFailure()) break;
      }
    }
    return error;
  }

  TScriptEngine engine;
};

TEST_F(FusionTest, TheRunsOfALoopAreFound) {
  // 5: the loop's head; 9: the body's addition; 13: the step, its jump and
  // the head.
  TBinProg prog(CompileScript("var I, S: Integer; begin S := 0; for I := 1 to 9 do S := S + I end.", engine),
                engine);
  EXPECT_EQ(prog.FusedLength(5), 4);
  EXPECT_EQ(prog.FusedLength(9), 4);
  EXPECT_EQ(prog.FusedLength(13), 6);
  EXPECT_EQ(prog.FusedLength(7), 0);
  // Its body is one integer operation on the counter and S: its rounds run
  // in registers.
  EXPECT_TRUE(prog.RunsRoundsInRegisters(13));
  EXPECT_FALSE(prog.RunsRoundsInRegisters(9));
  // A While loop: the head loads both operands (3), the body adds (7), the
  // jump goes back (11).
  TBinProg loop(CompileScript("var X: Integer; begin X := 0; while X < 100 do X := X + 7 end.", engine), engine);
  EXPECT_EQ(loop.FusedLength(3), 4);
  EXPECT_EQ(loop.FusedLength(7), 4);
  EXPECT_EQ(loop.FusedLength(11), 1);
  EXPECT_FALSE(loop.RunsRoundsInRegisters(11));
  // An expression with Mod, * and + and its store: the body from 9 to 18 is
  // one arithmetic run; each later step has its own entry (10: I, 7 and
  // their Mod; 13: the constant 3 and its product), the second load and the
  // operator of a step none (11, 12).
  TBinProg arithmetic(
      CompileScript("var I, S: Integer; begin S := 0; for I := 1 to 9 do S := S + I mod 7 * 3 + I end.", engine),
      engine);
  EXPECT_EQ(arithmetic.FusedLength(9), 10);
  EXPECT_EQ(arithmetic.FusedLength(10), 9);
  EXPECT_EQ(arithmetic.FusedLength(11), 0);
  EXPECT_EQ(arithmetic.FusedLength(12), 0);
  EXPECT_EQ(arithmetic.FusedLength(13), 6);
  // A body of several operators keeps the fused steps.
  EXPECT_FALSE(arithmetic.RunsRoundsInRegisters(19));
}

TEST_F(FusionTest, CompiledProgramsRunAlikeFusedAndInSingleSteps) {
  struct TCase {
    const char* Source;
    const char* Error;  // the run's end
  };
  const TCase cases[] = {
      {"var I, S: Integer; begin S := 0; for I := 1 to 100 do S := S + I end.", ""},
      {"var I, S: Integer; begin S := 1; for I := 30 downto 1 do S := S * 2 - I end.", ""},
      // 32-bit results that grow into Int64, 64-bit products that overflow into reals.
      {"var I, S: Integer; begin S := 2147483640; for I := 1 to 5 do S := S + I end.", ""},
      {"var I, S: Integer; begin S := -2147483640; for I := 1 to 5 do S := S - I end.", ""},
      {"var I, S: Integer; begin S := 65536 * 65536; for I := 1 to 4 do S := S * S end.", ""},
      {"var I, S: Integer; begin S := 0 - 65536 * 65536; for I := 1 to 4 do S := S * 65536 end.", ""},
      // A counter that passes the 32-bit limits.
      {"var I, S: Integer; begin S := 0; for I := 2147483645 to 2147483647 do S := S + 1 end.", ""},
      {"var I, N, S: Integer; begin N := -2147483647 - 1; S := 0; for I := N + 2 downto N do S := S + 1 end.",
       ""},
      // Bounds and values that are no integers take the general path.
      {"var I, S: Integer; begin S := 0; for I := 1 to '4' do S := S + I end.", ""},
      {"var I, S: Integer; begin S := 0; for I := 1 to 3.5 do S := S + I end.", ""},
      {"var I: Integer; S: Double; begin S := 0.5; for I := 1 to 5 do S := S + I * 0.25 end.", ""},
      {"var I: Integer; S: String; begin S := ''; for I := 1 to 5 do S := S + 'x' end.", ""},
      {"var I, S: Integer; B: Boolean; begin B := True; S := 0; for I := 1 to 3 do S := S + B end.", ""},
      // Temporaries that hold texts from an earlier statement.
      {"var I, S: Integer; T: String; begin T := 'ab' + 'cd' + 'ef'; S := 0; for I := 1 to 3 do S := S + I "
       "end.",
       ""},
      // One variable on both sides.
      {"var I, X: Integer; begin X := 3; for I := 1 to 5 do X := X + X end.", ""},
      {"var I, X: Integer; begin X := 3; for I := 1 to 5 do X := X * X - X end.", ""},
      // Every comparison of the loops.
      {"var X: Integer; begin X := 0; while X < 10 do X := X + 3 end.", ""},
      {"var X: Integer; begin X := 10; while X > 0 do X := X - 3 end.", ""},
      {"var X: Integer; begin X := 10; while X >= 0 do X := X - 4 end.", ""},
      {"var X: Integer; begin X := 0; while X <= 10 do X := X + 4 end.", ""},
      {"var X: Integer; begin X := 0; repeat X := X + 1 until X = 5 end.", ""},
      // Script routines, recursion and host routines.
      {"var I, S: Integer; function Add(A, B: Integer): Integer; begin Result := A + B end; "
       "begin S := 0; for I := 1 to 20 do S := Add(S, I) end.",
       ""},
      {"var X: Integer; function F(N: Integer): Integer; begin if N = 0 then Result := 0 else Result := F(N "
       "- 1) + 2 "
       "end; begin X := F(30) end.",
       ""},
      {"var I, S: Integer; begin S := 1; for I := 1 to 5 do S := Twice(S) + I end.", ""},
      // Integer arithmetic with Div and Mod: whole runs on integers, runs
      // that meet a text, a real or an Int64, and their results' kinds.
      {"var I, S: Integer; begin S := 0; for I := 1 to 200 do S := (S + I mod 7 * 3 + I div 5) mod 1000003 end.",
       ""},
      {"var I, S: Integer; begin S := -17; for I := 1 to 9 do S := S div 2 + (0 - I) mod 4 - S mod 3 * I end.", ""},
      {"var I, S: Integer; begin S := 65536 * 65536 * 3; for I := 1 to 9 do S := S div 7 + S mod 1000 * I end.", ""},
      {"var I, S: Integer; begin S := 0; for I := 1 to 5 do S := S + I mod '3' * 2 end.", ""},
      {"var I: Integer; S: Double; begin S := 0.5; for I := 1 to 5 do S := S + I mod 3 + S * 2 end.", ""},
      {"var I, N, S: Integer; begin N := -2147483647 - 1; for I := 1 to 3 do S := N div (0 - 1) + N mod (0 - 1) "
       "end.",
       ""},
      {"var I, S: Integer; begin S := 2147483000; for I := 1 to 5 do S := S + I * 1000 div 3 mod 7000 end.", ""},
      {"var I, S: Integer; T: String; begin T := 'x' + 'y'; S := 1; for I := 1 to 5 do S := S * 3 mod 1000 + I "
       "div 2 end.",
       ""},
      // Counted loops long enough for their rounds to run on the counter and
      // the result alone: results and counters passing the 32-bit limits, a
      // product overflowing into a real, a fixed operand, a count down, texts
      // in the temporaries.
      {"var I, S: Integer; begin S := 0; for I := 1 to 5000 do S := S + I end.", ""},
      {"var I, S: Integer; begin S := 2147000000; for I := 1 to 3000 do S := S + I end.", ""},
      {"var I, S: Integer; begin S := 3; for I := 1 to 300 do S := S * 3 end.", ""},
      {"var I, N, S: Integer; begin N := 2147483647; N := N + 5000; S := 0; for I := 2147480000 to N do S := S - I "
       "end.",
       ""},
      {"var I, N, S: Integer; begin N := 4000; S := 0; for I := N downto 1 do S := I - S end.", ""},
      {"var I, S, K: Integer; begin K := 7; S := 0; for I := 1 to 3000 do S := K * I end.", ""},
      {"var I, S: Integer; T: String; begin T := 'ab' + 'cd'; S := 0; for I := 1 to 3000 do S := S + I end.", ""},
      {"var I, S: Integer; begin S := 0; for I := 1 to 3000 do S := I + I end.", ""},
      // Errors in the middle of a fused run.
      {"var I, X: Integer; begin X := 10; for I := 1 to 3 do X := X + 7 * 3 div (I - 2) + 1 end.", "Division by zero"},
      {"var I, X: Integer; begin X := 10; for I := 1 to 3 do X := X + 7 mod (2 - I) * 5 end.", "Division by zero"},
      {"var I, X: Integer; begin X := 1; for I := 1 to 3 do X := X + 'abc' end.",
       "Could not convert variant of type (String) into type (Double)"},
      {"var I, X: Integer; begin X := 0; for I := 1 to 'a' do X := X + I end.",
       "Could not convert variant of type (String) into type (Double)"},
      {"procedure P; begin P end; begin P end.", "Stack overflow"},
  };
  for (const TCase& c : cases) {
    const std::string bytes = CompileScript(c.Source, engine);
    EXPECT_EQ(ExpectSameRuns(bytes, c.Source), c.Error) << c.Source;
  }
}

TEST_F(FusionTest, HandWrittenRunsWithSharedSlotsRunAlike) {
  // Slots 0 and 1 hold the values, 5 to 7 serve as temporaries.
  // Constants 3, 2.5, 'ab', -1; the host routine Largest gives the largest Int64.
  const std::vector<Variant> constants = {Variant::Int(3), Variant::Double(2.5), Variant::Str("ab"),
                                          Variant::Int(-1)};
  const std::int32_t largest = engine.Functions.IndexOf("LARGEST");
  struct TCase {
    const char* Name;
    std::vector<TProgItem> Code;
    std::vector<std::int32_t> Labels;
  };
  const std::vector<TProgItem> setUp = {{opLoadConst, 0, 0}, {opLoadConst, 1, 0}};
  const auto program = [&setUp](std::vector<TProgItem> body) {
    std::vector<TProgItem> code = setUp;
    code.insert(code.end(), body.begin(), body.end());
    return code;
  };
  const TCase cases[] = {
      {"second load reads the first's temporary",
       program({{opCopy, 5, 0}, {opCopy, 6, 5}, {opAdd, 5, 6}, {opCopy, 0, 5}})},
      {"one temporary for both operands",
       program({{opCopy, 5, 0}, {opCopy, 5, 1}, {opMul, 5, 5}, {opCopy, 0, 5}})},
      {"result stored over the second temporary",
       program({{opCopy, 5, 0}, {opCopy, 6, 1}, {opSub, 5, 6}, {opCopy, 6, 5}})},
      {"result stored over an operand's source",
       program({{opCopy, 5, 0}, {opCopy, 6, 0}, {opAdd, 5, 6}, {opCopy, 0, 5}})},
      {"64-bit overflow of a sum",
       program(
           {{opHostCall, 1, largest}, {opCopy, 5, 1}, {opLoadConst, 6, 0}, {opAdd, 5, 6}, {opCopy, 0, 5}})},
      {"64-bit overflow of a difference", program({{opHostCall, 1, largest},
                                                   {opNegate, 1, 0},
                                                   {opCopy, 5, 1},
                                                   {opLoadConst, 6, 0},
                                                   {opSub, 5, 6},
                                                   {opCopy, 0, 5}})},
      {"64-bit overflow of a product",
       program(
           {{opHostCall, 1, largest}, {opCopy, 5, 1}, {opLoadConst, 6, 0}, {opMul, 5, 6}, {opCopy, 0, 5}})},
      {"real operand", program({{opLoadConst, 5, 1}, {opCopy, 6, 0}, {opMul, 5, 6}, {opCopy, 1, 5}})},
      {"text temporary overwritten", program({{opLoadConst, 5, 2},
                                              {opLoadConst, 6, 2},
                                              {opCopy, 7, 5},
                                              {opCopy, 5, 0},
                                              {opCopy, 6, 1},
                                              {opAdd, 5, 6},
                                              {opCopy, 7, 5}})},
      {"comparison of a slot with itself",
       program({{opCopy, 5, 0}, {opLess, 5, 5}, {opJumpFalse, 5, 0}, {opHalt, 0, 0}}),
       {6}},
      {"bound loaded over the counter's copy",
       program({{opLoadConst, 5, 0}, {opCopy, 6, 5}, {opGreater, 6, 5}, {opJumpFalse, 6, 0}, {opHalt, 0, 0}}),
       {7}},
      {"both operands loaded into one temporary",
       program({{opCopy, 5, 0}, {opCopy, 5, 1}, {opLess, 5, 5}, {opJumpFalse, 5, 0}, {opHalt, 0, 0}}), {7}},
      {"second operand loaded from the first's temporary",
       program({{opCopy, 5, 0}, {opCopy, 6, 5}, {opGreaterEq, 5, 6}, {opJumpFalse, 5, 0}, {opHalt, 0, 0}}), {7}},
      {"real operand of a comparison",
       program({{opLoadConst, 5, 1}, {opCopy, 6, 0}, {opLess, 5, 6}, {opJumpFalse, 5, 0}, {opHalt, 0, 0}}), {7}},
      {"text in the temporary of a comparison",
       program({{opLoadConst, 6, 2}, {opCopy, 5, 0}, {opCopy, 6, 1}, {opLessEq, 5, 6}, {opJumpFalse, 5, 0},
                {opHalt, 0, 0}}),
       {8}},
      {"step of the largest Int64",
       program({{opHostCall, 0, largest}, {opInc, 0, 0}, {opJump, 0, 0}, {opLoadConst, 1, 0}}),
       {5}},
      {"step below the smallest Int64",
       program({{opHostCall, 0, largest},
                {opNegate, 0, 0},
                {opDec, 0, 0},
                {opDec, 0, 0},
                {opJump, 0, 0},
                {opLoadConst, 1, 0}}),
       {7}},
      // A loop whose head and step share their slots: 0 counts from -1 up to 3.
      {"loop from -1 to 3",
       program({{opLoadConst, 0, 3},
                {opLoadConst, 5, 0},
                {opCopy, 6, 0},
                {opLessEq, 6, 5},
                {opJumpFalse, 6, 1},
                {opCopy, 5, 1},
                {opCopy, 6, 0},
                {opAdd, 5, 6},
                {opCopy, 1, 5},
                {opInc, 0, 0},
                {opJump, 0, 0}}),
       {3, 13}},
      {"return on an empty stack", program({{opCopy, 5, 0}, {opReturn, 0, 0}, {opCopy, 6, 0}})},
      // Arithmetic runs: a slot as both operands, a result over a source,
      // the smallest Int64 divided by -1, a division of a slot by itself.
      {"remainder of a temporary by itself",
       program({{opCopy, 5, 0}, {opCopy, 6, 1}, {opMod, 5, 5}, {opIntDiv, 6, 6}, {opAdd, 5, 6}, {opCopy, 0, 5}})},
      {"quotient stored over its divisor's source",
       program({{opCopy, 5, 1}, {opLoadConst, 6, 3}, {opIntDiv, 5, 6}, {opMul, 5, 5}, {opCopy, 1, 5},
                {opCopy, 5, 1}, {opMod, 5, 1}, {opCopy, 0, 5}})},
      {"smallest Int64 divided by -1", program({{opHostCall, 1, largest},
                                                {opNegate, 1, 0},
                                                {opDec, 1, 0},
                                                {opCopy, 5, 1},
                                                {opLoadConst, 6, 3},
                                                {opIntDiv, 5, 6},
                                                {opCopy, 7, 1},
                                                {opMod, 7, 6},
                                                {opAdd, 5, 7},
                                                {opCopy, 0, 5}})},
      {"text loaded into a run's temporary",
       program({{opLoadConst, 5, 2}, {opCopy, 6, 0}, {opMod, 6, 1}, {opLoadConst, 5, 0}, {opMul, 5, 6},
                {opCopy, 0, 5}})},
      {"real in the middle of a run",
       program({{opCopy, 5, 0}, {opLoadConst, 6, 1}, {opMul, 5, 6}, {opLoadConst, 6, 0}, {opIntDiv, 5, 6},
                {opCopy, 1, 5}})},
      {"jump into the middle of a run",
       program({{opJump, 0, 0}, {opCopy, 5, 0}, {opLoadConst, 6, 0}, {opMod, 5, 6}, {opCopy, 6, 1},
                {opAdd, 5, 6}, {opCopy, 0, 5}}),
       {6}},
  };
  for (const TCase& c : cases) {
    const std::string bytes = WriteProgram(constants, c.Labels, c.Code);
    ExpectSameRuns(bytes, c.Name);
  }
}

TEST_F(FusionTest, StopPollComesAfterTheSameInstructions) {
  // Ten instructions per iteration: the poll sees the same slots both ways.
  const std::string bytes =
      CompileScript("var I, S: Integer; begin S := 0; for I := 1 to 1000000 do S := S + I end.", engine);
  TBinProg prog(bytes, engine);
  std::vector<std::int64_t> seen;
  prog.SetAbortPoll([&prog, &seen] {
    seen.push_back(prog.Slot(1).RawBits());
    return seen.size() == 3;
  });
  EXPECT_THROW(prog.RunProgram(0), EScriptRunError);
  TBinProg single(bytes, engine);
  single.SetProgramCounter(0);
  std::vector<std::int64_t> expected;
  for (int poll = 0; poll < 3; ++poll) {
    single.RunSteps(kPollInterval, TFusion::Off);
    expected.push_back(single.Slot(1).RawBits());
  }
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(prog.ProgramCounter(), single.ProgramCounter());
}

// The fuzz targets' bounded run measures the value of every written slot at
// every step: a text at the megabyte bound, written again and again, is
// measured where it is held, and the run goes on to its step bound (as fast
// as the engine's own steps) and then alike with the fused runs.
TEST_F(FusionTest, TheFuzzTargetsBoundedRunMeasuresATextAtTheBoundInPlace) {
  const std::string bytes = CompileScript(
      "var S, T: Variant; I: Integer; begin S := 'x'; for I := 1 to 20 do S := S + S; while True do T := S end.",
      engine);
  TBinProg prog(bytes, engine);
  const fuzz::TRunOutcome outcome = fuzz::BoundedRun(prog, 100000);
  EXPECT_EQ(outcome.Error, "");
  EXPECT_EQ(outcome.Steps, 100000);
  std::size_t longest = 0;
  for (int slot = 0; slot < kSlotCount; ++slot) longest = std::max(longest, fuzz::ValueSize(prog.Slot(slot)));
  EXPECT_EQ(longest, std::size_t{1} << 20);
  TBinProg fused(bytes, engine);
  fuzz::CheckFusedRun(prog, fused, outcome, 7);
}

}  // namespace
}  // namespace ferian::script
