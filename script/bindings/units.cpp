#include "script/bindings/units.h"

#include "script/engine/component.h"
#include "script/engine/engine.h"

namespace ferian::script::bindings {

void* CheckedReceiver(const TScriptEngine& engine, TObjectRef self, const char* className, const char* member) {
  const TClassInfo* cls = engine.Classes.Find(className);
  if (!self || !cls || !TClassTable::InheritsFrom(self.Class, cls))
    throw EScriptRunError(std::string(member) + ": the object is nil or no " + className);
  return self.Object;
}

TComponent& ComponentReceiver(const TScriptEngine& engine, TObjectRef self, const char* member) {
  TComponent* component = ComponentOf(engine, self);
  if (!component) throw EScriptRunError(std::string(member) + ": the object is nil or no TComponent");
  return *component;
}

std::vector<TBindingUnit> BindingUnits(TScriptEngine& engine) {
  std::vector<TBindingUnit> units;
  units.push_back(ClassUnit(engine));
  units.push_back(ControlUnit(engine));
  units.push_back(DialogUnit(engine));
  units.push_back(FormUnit(engine));
  return units;
}

void StartBindingUnit(TScriptEngine& engine, const TBindingUnit& unit) {
  for (const TBinding& b : unit.Members) {
    const int highest = static_cast<int>(b.Kinds.size()) - 1;
    switch (b.Form) {
      case TBindingForm::Proc: RegisterProc(engine.Functions, b.Name, b.Getter, b.Kinds, highest); break;
      case TBindingForm::Func: RegisterFunc(engine.Functions, b.Name, b.Getter, b.Kinds, highest); break;
      case TBindingForm::Property: RegisterProperty(engine.Functions, b.Name, b.Getter, b.Setter); break;
      case TBindingForm::IndexedProperty:
        RegisterIndexedProperty(engine.Functions, b.Name, b.Indexes, b.Getter, b.Setter);
        break;
    }
  }
  for (const auto& [name, value] : unit.Constants) engine.Constants.RegisterConst(name, value);
  for (const auto& [name, parent] : unit.Classes) engine.Classes.Register(name, parent);
  for (const auto& [name, make] : unit.Factories)
    if (const TClassInfo* cls = engine.Classes.Find(name)) engine.Components.Classes.Register(*cls, {}, make);
}

void StartBindingUnits(TScriptEngine& engine) {
  for (const TBindingUnit& unit : BindingUnits(engine)) StartBindingUnit(engine, unit);
}

void InstallBindingUnits(TRuntime& rt) {
  SetScriptUnitStarter(rt, "bindings", TScriptUnitPlace::BeforeBuiltins,
                       [](TScriptEngine& engine, TRuntime&) { StartBindingUnits(engine); });
}

}  // namespace ferian::script::bindings
