// The built-in routines every script has: the system unit (strings,
// Variants, members of every object, RunMacro, RunForm, Print, PrintError,
// the constant pi) and the conversion unit (numbers, formatting, trimming,
// dates). Both register their entries once, when the engine of a run is
// made, after the engine's own unit.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "script/engine/variant.h"

namespace ferian {
class TRuntime;
}

namespace ferian::script {

class TScriptEngine;

// What the built-ins keep between calls, with the run: the last input-output
// result code, the random seed, the outputs a host may attach to Print and
// PrintError (this system attaches none), and the runner's RunMacro and
// RunForm (set by the script component when it is made).
struct TScriptSysState {
  int IOResult = 0;
  std::uint32_t RandSeed = 0;
  std::vector<std::string>* PrintLines = nullptr;
  std::vector<std::string>* ErrorLines = nullptr;
  bool ErrorPrinted = false;
  std::function<Variant(const std::string& fileName)> RunMacro;
  std::function<void(const std::string& fileName)> RunForm;
  // Runs of RunMacro and RunForm inside each other just now.
  int MacroDepth = 0;
};

// How many runs of RunMacro and RunForm may lie inside each other: each
// takes the native stack of a whole script run, so a macro that runs itself
// ends with a run error instead of the process.
inline constexpr int kMaxMacroNesting = 16;

// The built-ins' state of the run (made on first use).
TScriptSysState& ScriptSysState(TRuntime& rt);

// The system unit ("h_sys") and the conversion unit ("h_sysut"), in this
// order: each registers its entries in the engine's registry in its table's
// order. The wrappers reach the run's clock, parameters and state through rt.
void RegisterSysUnit(TScriptEngine& engine, TRuntime& rt);
void RegisterSysUtUnit(TScriptEngine& engine, TRuntime& rt);
void RegisterLanguageBuiltins(TScriptEngine& engine, TRuntime& rt);

}  // namespace ferian::script
