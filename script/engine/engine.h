// The script engine's program-wide part: the host-routine registry, the
// keyword table, the host-variable providers with the engine's own
// "__InternalVar" (the run's Result), the named constants, the class and
// object tables. Made once, in the order the units of the engine start, and
// complete before the first compilation: compiled programs store registry
// positions, so nothing is registered afterwards. Owned by the runtime
// through its state slot (rt.State<TScriptEngine>()); a test builds its own.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "script/engine/component.h"
#include "script/engine/registry.h"
#include "script/engine/tables.h"
#include "script/engine/variant.h"

namespace ferian {
class TRuntime;
}

namespace ferian::script {

inline constexpr const char* kInternalVarProvider = "__InternalVar";

class TScriptEngine {
 public:
  TScriptEngine();
  ~TScriptEngine();
  TScriptEngine(const TScriptEngine&) = delete;
  TScriptEngine& operator=(const TScriptEngine&) = delete;

  TFunList Functions;
  TIdentList Keywords;
  TDynaVars HostVars;
  TResConstList Constants;
  TClassTable Classes;
  TObjectTable Objects;
  // The Result of the current script run; kept from one run to the next.
  Variant Result;
  // Script runs going on (inside each other: macros, forms, event handlers)
  // and, in a batch run, when the outermost of them must end.
  int RunDepth = 0;
  std::optional<std::chrono::steady_clock::time_point> RunDeadline;
  // The component model: published information of the classes, the event
  // types, the owner of the forms scripts show. Last: components forget
  // their handles in the object table when they go.
  TScriptComponents Components;

  // An object reference as a value: type code Empty, the handle in the payload.
  Variant ObjectToVariant(void* object, const TClassInfo* cls);
  // The object whose handle the value carries, whatever its type code; nil
  // for an unknown or freed handle (wrappers report that as a run error).
  TObjectRef VariantToObject(const Variant& value) const;
  // The object of a handle, or a run error naming what was asked.
  TObjectRef RequireObject(const Variant& value, const char* what) const;
};

// A unit that starts with the engine of the run: after the engine's own unit
// and before the language's built-ins (the binding units). The program adds
// its units once, in the order they start, before the first engine is made;
// a unit added twice starts once.
using TScriptUnitStart = void (*)(TScriptEngine& engine);
void AddScriptUnit(TScriptUnitStart start);
const std::vector<TScriptUnitStart>& ScriptUnits();

// The engine of the run (made on first use, with the run's state): the
// engine's unit, the units added, the language's built-ins.
TScriptEngine& ScriptEngine(TRuntime& rt);
// The pump the lexer runs before every token: the runtime's message pump,
// at most every 30 ms.
std::function<void()> CompilerPump(TRuntime& rt);

}  // namespace ferian::script
