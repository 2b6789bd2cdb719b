// What both script fuzz targets share: an engine with a few host routines of
// every parameter kind, and a bounded run of a loaded program.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>

#include "core/startup/runtime.h"
#include "script/engine/binprog.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/engine.h"
#include "script/engine/formfile.h"

namespace ferian::script::fuzz {

inline void FuzzRoutine(TObjectRef, std::string&, TArgs& args, Variant& result) {
  result = args[0];
  args[1] = Variant::Int(7);
}

// The folder of the macro files that the seeds run with RunMacro: one that
// runs itself, one that nests arrays too deeply, one that gives an array.
inline constexpr const char* kMacroFolder = "/tmp/ferian-fuzz-macros/";

inline void WriteMacroFiles() {
  std::filesystem::create_directories(kMacroFolder);
  const std::string folder = kMacroFolder;
  const std::pair<const char*, std::string> macros[] = {
      {"self.pas", "begin\r\n  Result := RunMacro('" + folder + "self.pas');\r\nend.\r\n"},
      {"nest.pas", "var A, I: Variant;\r\nbegin\r\n  A := 0;\r\n  for I := 1 to 40 do A := VarArrayOf(A);\r\n"
                   "  Result := A;\r\nend.\r\n"},
      {"array.pas", "begin\r\n  Result := [1, 'a', VarArrayOf(VarArrayOf(2))];\r\nend.\r\n"},
  };
  // Written beside and renamed, so that a fuzz run of the other target that
  // reads them meanwhile never sees half a file.
  for (const auto& [name, text] : macros) {
    const std::string path = folder + name;
    const std::string temporary = path + "." + std::to_string(::getpid());
    std::ofstream(temporary, std::ios::binary) << text;
    std::filesystem::rename(temporary, path);
  }
}

// Macro runs of the current run of a fuzz input: each compiles a program,
// so a loop of them is bounded apart from the steps.
inline int& MacroRuns() {
  static int runs = 0;
  return runs;
}
inline constexpr int kMaxMacroRuns = 64;

// The engine of the fuzz runs: value, by-reference, open-list and setter
// parameters, a class with a parent, one host object, and then the
// language's built-ins (RunMacro on the files of kMacroFolder; no display,
// so RunForm is a run error).
inline TScriptEngine& FuzzEngine() {
  static TScriptEngine* engine = [] {
    auto* e = new TScriptEngine;
    auto* rt = new TRuntime;
    e->Components.Runtime = rt;
    RegisterFunc(e->Functions, "Copy", FuzzRoutine, {pkValue, pkVar, pkValue}, 2);
    RegisterFunc(e->Functions, "Four", FuzzRoutine, {pkValue, pkVar, pkValue, pkValue}, 3);
    RegisterProc(e->Functions, "Print", FuzzRoutine, {pkOpenList}, 0);
    RegisterFunc(
        e->Functions, "Format",
        [](TObjectRef, std::string&, TArgs& args, Variant& result) {
          std::vector<Variant> list;
          OpenListToArgs(args[1], list, 50);
          result = Variant::Int(static_cast<std::int32_t>(list.size()));
        },
        {pkValue, pkOpenList}, 1);
    RegisterFunc(e->Functions, "Now", FuzzRoutine, {pkNone}, 0);
    e->Classes.Register("TStrings", "TPersistent");
    e->Classes.Register("TStringList", "TStrings");
    RegisterProperty(e->Functions, "TStrings.Count", FuzzRoutine, FuzzRoutine);
    RegisterIndexedProperty(e->Functions, "TStrings.Strings", 1, FuzzRoutine, FuzzRoutine);
    RegisterLanguageBuiltins(*e, *rt);
    ScriptSysState(*rt).RunMacro = [e](const std::string& fileName) {
      if (++MacroRuns() > kMaxMacroRuns) throw EScriptRunError("more macro runs than a fuzz input may make");
      Variant value;
      RunMacroFile(*e, fileName, nullptr, value);
      return value;
    };
    ScriptSysState(*rt).RunForm = [e](const std::string& fileName) { RunFormFile(*e, fileName); };
    WriteMacroFiles();
    return e;
  }();
  return *engine;
}

// The units of memory a value holds: a text's bytes, an array's elements
// (those of the arrays inside it counted; the texts in it are shared with
// the values they were copied from). Measured where the value holds them:
// the run measures the value each written slot holds, at every step.
inline std::size_t ValueSize(const Variant& v) {
  if (v.IsString()) return v.TextLength();
  return v.IsArray() ? v.ArrayValue().Elements : 1;
}

// How a bounded run ended: the instructions it executed and the error that
// ended it (empty when it halted or reached its bound).
struct TRunOutcome {
  long Steps = 0;
  std::string Error;
};

// Runs a part of a run; the error that ended it, marked by its kind ("C:"
// a damaged program, "V:" a value, "R:" the run), or empty.
template <class TRun>
std::string RunErrorOf(TRun&& run) {
  try {
    run();
  } catch (const ECompilerError& e) {
    return std::string("C:") + e.what();
  } catch (const EVariantError& e) {
    return std::string("V:") + e.what();
  } catch (const EScriptRunError& e) {
    return std::string("R:") + e.what();
  }
  return {};
}

// Runs at most maxSteps instructions one by one; a value grown beyond a
// megabyte ends the run (doubling a text or an array in a loop is no fault
// of the engine).
inline TRunOutcome BoundedRun(TBinProg& prog, long maxSteps) {
  TRunOutcome outcome;
  MacroRuns() = 0;
  outcome.Error = RunErrorOf([&] {
    prog.SetProgramCounter(0);
    for (; outcome.Steps < maxSteps;) {
      const TProgItem ins = prog.InstructionAt(prog.ProgramCounter());
      ++outcome.Steps;
      if (!prog.Step()) return;
      std::int32_t written = -1;
      if (ins.Opcode == 0 || ins.Opcode == 48 || ins.Opcode == 23) written = ins.A;
      if (ins.Opcode == 52) written = prog.InstructionAt(prog.ProgramCounter() - 1).A;
      if (written >= 0 && ValueSize(prog.Slot(written)) > (1 << 20)) return;
    }
  });
  return outcome;
}

// Runs the same program again with the fused runs of instructions, in
// chunks of 1 to 16 instructions (so that runs meet the end of a budget),
// for as many instructions as the single steps took: the run must end the
// same way, with the same slots, counter, return stack and current object.
inline void CheckFusedRun(TBinProg& single, TBinProg& fused, const TRunOutcome& expected, std::uint32_t seed) {
  MacroRuns() = 0;
  const std::string error = RunErrorOf([&] {
    fused.SetProgramCounter(0);
    long left = expected.Steps;
    while (left > 0) {
      const long chunk = std::min<long>(left, 1 + static_cast<long>(seed % 16));
      seed = seed * 1103515245u + 12345u;
      left -= chunk;
      if (!fused.RunSteps(chunk, TBinProg::TFusion::On)) break;
    }
  });
  bool same = error == expected.Error && single.ProgramCounter() == fused.ProgramCounter() &&
              single.ReturnDepth() == fused.ReturnDepth() && single.CurrentObject() == fused.CurrentObject();
  for (int i = 0; same && i < kSlotCount; ++i) same = VarIdentical(single.Slot(i), fused.Slot(i));
  if (!same) __builtin_trap();
}
}  // namespace ferian::script::fuzz
