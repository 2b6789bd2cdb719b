// What both script fuzz targets share: an engine with a few host routines of
// every parameter kind, and a bounded run of a loaded program.
#pragma once

#include <cstdint>
#include <string>

#include "script/engine/binprog.h"
#include "script/engine/engine.h"

namespace ferian::script::fuzz {

inline void FuzzRoutine(TObjectRef, std::string&, TArgs& args, Variant& result) {
  result = args[0];
  args[1] = Variant::Int(7);
}

// The engine of the fuzz runs: value, by-reference, open-list and setter
// parameters, a class with a parent, one host object.
inline TScriptEngine& FuzzEngine() {
  static TScriptEngine* engine = [] {
    auto* e = new TScriptEngine;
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
    return e;
  }();
  return *engine;
}

// The units of memory a value holds (text bytes and array elements), counted
// up to the limit.
inline std::size_t ValueSize(const Variant& v, std::size_t limit) {
  if (v.IsString()) return v.AsString().size();
  if (!v.IsArray()) return 1;
  std::size_t size = 0;
  for (const Variant& item : v.ArrayValue().Items) {
    size += ValueSize(item, limit);
    if (size > limit) break;
  }
  return size;
}

// Runs at most maxSteps instructions; a value grown beyond a megabyte ends
// the run (doubling a text or an array in a loop is no fault of the engine).
inline void BoundedRun(TBinProg& prog, long maxSteps) {
  try {
    prog.SetProgramCounter(0);
    for (long step = 0; step < maxSteps; ++step) {
      const TProgItem ins = prog.InstructionAt(prog.ProgramCounter());
      if (!prog.Step()) return;
      std::int32_t written = -1;
      if (ins.Opcode == 0 || ins.Opcode == 48 || ins.Opcode == 23) written = ins.A;
      if (ins.Opcode == 52) written = prog.InstructionAt(prog.ProgramCounter() - 1).A;
      if (written >= 0 && ValueSize(prog.Slot(written), 1 << 20) > (1 << 20)) return;
    }
  } catch (const ECompilerError&) {
  } catch (const EVariantError&) {
  } catch (const EScriptRunError&) {
  }
}

}  // namespace ferian::script::fuzz
