// Feeds arbitrary bytes to the loader of compiled script programs: every
// input must be refused with a clear error or load; a loaded program then
// runs at most 100,000 instructions without a crash or a sanitizer report,
// and a second run with the fused instruction sequences ends in the same
// state.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script_fuzz_support.h"

using namespace ferian::script;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TScriptEngine& engine = fuzz::FuzzEngine();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    TBinProg prog(bytes, engine);
    // Both runs start from the same engine state (the run's Result).
    engine.Result = Variant();
    const fuzz::TRunOutcome outcome = fuzz::BoundedRun(prog, 100000);
    TBinProg fused(bytes, engine);
    engine.Result = Variant();
    fuzz::CheckFusedRun(prog, fused, outcome, static_cast<std::uint32_t>(size));
  } catch (const ECompilerError&) {
  }
  return 0;
}
