#include "script/engine/engine.h"

#include <algorithm>

#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/formfile.h"
#include "script/engine/lexer.h"
#include "script/engine/runner.h"

namespace ferian::script {

namespace {

struct TNamedConstant {
  const char* Name;
  std::uint8_t Value;
};

// The engine's own named constants (unsigned bytes).
constexpr TNamedConstant kEngineConstants[] = {
    {"qrMasterDataAdvance", 0}, {"qrBandPrinted", 1}, {"qrBandSizeChange", 2},
    {"mbLeft", 0},              {"mbRight", 1},       {"mbMiddle", 2},
    {"ssShift", 0},             {"ssAlt", 1},         {"ssCtrl", 2},
    {"ssLeft", 3},              {"ssRight", 4},       {"ssMiddle", 5},
    {"ssDouble", 6},
};

}  // namespace

TScriptEngine::TScriptEngine() {
  // In the order the engine's unit starts: the registry (a member), the
  // keyword table, the provider list (a member), the internal variables,
  // the constant list (a member), the script component's class, the constants.
  FillKeywordTable(Keywords);
  HostVars.AddHostVarProvider(
      kInternalVarProvider, false, nullptr,
      [](std::string_view name) { return SameText(name, "Result") ? 0 : -1; },
      [this](int id) { return id == 0 ? Result : Variant(); },
      [this](int id, const Variant& value) {
        if (id == 0) Result = value;
      });
  Classes.Register("TObject");
  Classes.Register("TPersistent", "TObject");
  Classes.Register("TComponent", "TPersistent");
  Classes.Register("THalComp", "TComponent");
  RegisterScriptComponentClass(*this);
  for (const TNamedConstant& c : kEngineConstants) Constants.RegisterConst(c.Name, Variant::Byte(c.Value));
}

TScriptEngine::~TScriptEngine() {
  // The forms of the run and their script components go while the
  // registries they use are still there.
  Components.Application.reset();
  HostVars.RemoveHostVarProvider(kInternalVarProvider);
}

Variant TScriptEngine::ObjectToVariant(void* object, const TClassInfo* cls) {
  return Variant::Object(Objects.HandleOf(object, cls));
}

TObjectRef TScriptEngine::VariantToObject(const Variant& value) const { return Objects.Resolve(value.Payload32()); }

TObjectRef TScriptEngine::RequireObject(const Variant& value, const char* what) const {
  const TObjectRef ref = VariantToObject(value);
  if (!ref) throw EScriptRunError(std::string("Object is nil: ") + what);
  return ref;
}

TScriptEngine& ScriptEngine(TRuntime& rt) {
  if (TScriptEngine* made = rt.FindState<TScriptEngine>()) return *made;
  TScriptEngine& engine = rt.State<TScriptEngine>();
  engine.Components.Runtime = &rt;
  // The units of the language's built-ins start after the engine's own,
  // the bindings before them and the script checks after them.
  const TScriptUnitStarters* starters = rt.FindService<TScriptUnitStarters>();
  auto startUnits = [&](TScriptUnitPlace place) {
    if (!starters) return;
    for (const TScriptUnitStarters::TStarter& starter : starters->Starters)
      if (starter.Place == place) starter.Start(engine, rt);
  };
  startUnits(TScriptUnitPlace::BeforeBuiltins);
  RegisterLanguageBuiltins(engine, rt);
  startUnits(TScriptUnitPlace::AfterBuiltins);
  // The back ends of "RunMacro" (no owner; empty when the file is missing)
  // and "RunForm".
  TScriptSysState& sys = ScriptSysState(rt);
  TRuntime* runtime = &rt;
  sys.RunMacro = [runtime](const std::string& fileName) {
    Variant value;
    RunMacroFile(ScriptEngine(*runtime), fileName, nullptr, value);
    return value;
  };
  sys.RunForm = [runtime](const std::string& fileName) { RunFormFile(ScriptEngine(*runtime), fileName); };
  return engine;
}

void SetScriptUnitStarter(TRuntime& rt, std::string name, TScriptUnitPlace place, TScriptUnitStarter start) {
  TScriptUnitStarters& starters = rt.Service<TScriptUnitStarters>();
  for (TScriptUnitStarters::TStarter& starter : starters.Starters)
    if (starter.Name == name) {
      starter.Place = place;
      starter.Start = std::move(start);
      return;
    }
  starters.Starters.push_back({std::move(name), place, std::move(start)});
}

std::function<void()> CompilerPump(TRuntime& rt) {
  return [throttled = TThrottledPump(rt.pump.get())]() mutable { throttled(); };
}

}  // namespace ferian::script
