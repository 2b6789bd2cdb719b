// Feeds arbitrary bytes to the form loader as a form file: every input must
// become a form with its components, properties and controls, or be refused
// with a clear error, without a crash, a leak or a sanitizer report. The
// engine has the class library's units, so the bytes reach the real
// controls, forms and dialogs.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "core/startup/runtime.h"
#include "script/bindings/units.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/controls.h"
#include "script/engine/engine.h"
#include "script/engine/formfile.h"

using namespace ferian::script;

namespace {

TScriptEngine& FormEngine() {
  static TScriptEngine* engine = [] {
    auto* e = new TScriptEngine;
    auto* rt = new ferian::TRuntime;
    e->Components.Runtime = rt;
    bindings::StartBindingUnits(*e);
    RegisterLanguageBuiltins(*e, *rt);
    return e;
  }();
  return *engine;
}

// The form file of this process (no companion script beside it).
const std::string& FormPath() {
  static const std::string path = "/tmp/ferian-fuzz-form-" + std::to_string(::getpid()) + ".dfm";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TScriptEngine& engine = FormEngine();
  {
    std::ofstream out(FormPath(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  std::unique_ptr<TComponent> form = engine.Components.Classes.Create(engine, *engine.Classes.Find("TForm"));
  try {
    LoadFormFile(FormPath(), *form);
  } catch (const EScriptRunError&) {
  }
  return 0;
}
