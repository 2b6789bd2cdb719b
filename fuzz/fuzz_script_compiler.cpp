// Feeds arbitrary source texts to the script lexer and compiler: every text
// must compile or fail with a compile error, never crash or hang. What
// compiles must pass the machine's loader and run without a fault, the same
// with the fused instruction sequences as in single steps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "script/engine/compiler.h"
#include "script_fuzz_support.h"

using namespace ferian::script;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TScriptEngine& engine = fuzz::FuzzEngine();
  static TObjCollect objects = [] {
    TObjCollect list;
    auto item = std::make_unique<TObjItem>();
    item->ClassName = "TStringList";
    item->Handle = 1;
    list.Add("List1", std::move(item));
    return list;
  }();
  const std::string source(reinterpret_cast<const char*>(data), size);
  std::string program;
  try {
    program = CompileScript(source, engine, &objects);
  } catch (const ECompilerError&) {
    return 0;
  }
  // The compiler's output is always a valid program.
  TBinProg prog(program, engine);
  // Both runs start from the same engine state (the run's Result).
  engine.Result = Variant();
  const fuzz::TRunOutcome outcome = fuzz::BoundedRun(prog, 10000);
  TBinProg fused(program, engine);
  engine.Result = Variant();
  fuzz::CheckFusedRun(prog, fused, outcome, static_cast<std::uint32_t>(size));
  return 0;
}
