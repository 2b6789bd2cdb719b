// The binding units: each makes members of one unit of the class library
// usable from scripts (a wrapper per member in the host-routine registry,
// under the class name, a point and the member name), names the values of
// its enumerations as constants, and enters its classes, with every
// ancestor between, in the engine's class table. The units start with the
// engine of the run, after the engine's own unit and before the language's
// built-ins, in a fixed order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "script/engine/component.h"
#include "script/engine/engine.h"
#include "script/engine/registry.h"
#include "script/engine/variant.h"

namespace ferian {
class TRuntime;
}

namespace ferian::script {
class TComponent;
class TFont;
class TWinControl;
}

namespace ferian::script::bindings {

class TStringList;

enum class TBindingForm : std::uint8_t { Proc, Func, Property, IndexedProperty };

// One registration: a procedure or function with its parameter kinds, a
// property (a getter, and a setter under "_SET" when there is one), or an
// indexed property (Indexes index values; the setter under "_VET").
struct TBinding {
  std::string Name;
  TBindingForm Form = TBindingForm::Proc;
  std::vector<std::uint8_t> Kinds;  // procedures and functions
  int Indexes = 0;                  // indexed properties
  TWrapper Getter;                  // the wrapper of a procedure or function
  TWrapper Setter;
};

struct TBindingUnit {
  std::string Name;  // "h_class"
  std::vector<TBinding> Members;
  std::vector<std::pair<std::string, Variant>> Constants;
  // The classes the unit enters, each after its parent: class and parent.
  std::vector<std::pair<std::string, std::string>> Classes;
  // The makers of the unit's component classes (form files and CREATE
  // make components through them).
  std::vector<std::pair<std::string, TComponentFactory>> Factories;
  // The published events of the unit's classes, each class's own (form
  // files bind their handlers by these names).
  std::vector<std::pair<std::string, std::vector<TPublishedProp>>> Published;
  // The properties that form files set and scripts do not reach: class,
  // property name, setter.
  struct TDefined {
    std::string Class, Name;
    TComponentClasses::TDefinedSetter Set;
  };
  std::vector<TDefined> Defined;

  void AddProc(const char* name, std::vector<std::uint8_t> kinds, TWrapper call) {
    Members.push_back({name, TBindingForm::Proc, std::move(kinds), 0, std::move(call), nullptr});
  }
  void AddFunc(const char* name, std::vector<std::uint8_t> kinds, TWrapper call) {
    Members.push_back({name, TBindingForm::Func, std::move(kinds), 0, std::move(call), nullptr});
  }
  void AddProperty(const char* name, TWrapper get, TWrapper set) {
    Members.push_back({name, TBindingForm::Property, {}, 0, std::move(get), std::move(set)});
  }
  void AddIndexed(const char* name, TWrapper get, TWrapper set) {
    Members.push_back({name, TBindingForm::IndexedProperty, {}, 1, std::move(get), std::move(set)});
  }
};

// The units, each over the engine its wrappers serve.
TBindingUnit ClassUnit(TScriptEngine& engine);    // h_class
TBindingUnit ControlUnit(TScriptEngine& engine);  // h_contr
TBindingUnit DbUnit(TScriptEngine& engine);       // h_db
TBindingUnit DbControlUnit(TScriptEngine& engine);  // h_dbct
TBindingUnit DbTableUnit(TScriptEngine& engine);  // h_dbtab
TBindingUnit DialogUnit(TScriptEngine& engine);   // h_dlg
TBindingUnit ExtraControlUnit(TScriptEngine& engine);  // h_exct
TBindingUnit FormUnit(TScriptEngine& engine);     // h_forms
TBindingUnit StdControlUnit(TScriptEngine& engine);  // h_stdct

// All units of the engine, in the order they start.
std::vector<TBindingUnit> BindingUnits(TScriptEngine& engine);

// Registers the unit's members and constants, one registry call each in
// the unit's order, then enters its classes.
void StartBindingUnit(TScriptEngine& engine, const TBindingUnit& unit);
// Starts every unit, in order.
void StartBindingUnits(TScriptEngine& engine);
// Sets the units as the starter that runs before the language's built-ins in
// every engine of the run (the program does this once at start-up).
void InstallBindingUnits(TRuntime& rt);

// The receiver of a member, checked: a live object of the class or a
// descendant, else a run error naming the member.
void* CheckedReceiver(const TScriptEngine& engine, TObjectRef self, const char* className, const char* member);
TComponent& ComponentReceiver(const TScriptEngine& engine, TObjectRef self, const char* member);
// The component of a member's class or a descendant, else a run error.
template <class T>
T& TypedReceiver(const TScriptEngine& engine, TObjectRef self, const char* className, const char* member) {
  T* object = dynamic_cast<T*>(ComponentOf(engine, self));
  if (!object) throw EScriptRunError(std::string(member) + ": the object is nil or no " + className);
  return *object;
}
// The wrapper maker of a class's members: each routine gets the receiver
// checked as that class (TypedReceiver), its arguments and its result.
template <class T>
auto TypedWrapper(TScriptEngine& engine, const char* className) {
  return [&engine, className](const char* member, void (*call)(TScriptEngine&, T&, TArgs&, Variant&)) -> TWrapper {
    return [&engine, className, member, call](TObjectRef self, std::string&, TArgs& a, Variant& r) {
      call(engine, TypedReceiver<T>(engine, self, className, member), a, r);
    };
  };
}
// The component of class T that an argument holds; none for nil, another
// object is a run error naming the member.
template <class T>
T* ComponentArg(TScriptEngine& engine, const Variant& value, const char* className, std::string_view member) {
  const TObjectRef ref = engine.VariantToObject(value);
  if (!ref) return nullptr;
  auto* object = dynamic_cast<T*>(ComponentOf(engine, ref));
  if (!object) throw EScriptRunError(std::string(member) + ": the value is no " + className);
  return object;
}
// The maker of a component class's objects, as a unit's Factories hold it.
template <class T>
TComponentFactory Maker() {
  return [](TScriptEngine& engine, const TClassInfo& cls) -> std::unique_ptr<TComponent> {
    return std::make_unique<T>(engine, cls);
  };
}
// The values of an open list (element 0 the count), at most capacity.
std::vector<Variant> ListValues(const Variant& list, int capacity);
// A colour argument: a number, or a colour's name as form files give it
// (the standard colours and the system's, whose high bit is set); another
// name is a run error.
std::int32_t ColorArg(const TScriptEngine& engine, const Variant& value);
// An object property's value: the component, or nil.
Variant ObjectValue(TComponent* component);
// A windowed control of the argument, or none for nil; another object is a
// run error naming the member.
TWinControl* WinControlArg(TScriptEngine& engine, const Variant& value, const char* member);
// What the CREATE members do: a new component of the registered class,
// owned by the argument's component (nil: by the script), as a value.
Variant CreateComponent(TScriptEngine& engine, const char* className, const Variant& owner);
// The wrapper of a class's CREATE member.
TWrapper CreateWrapper(TScriptEngine& engine, const char* className);
// A property that holds a font or a string list, as a value; set, it takes
// the given object's content (nil or another class: a run error).
Variant FontValue(TScriptEngine& engine, TFont& font);
void AssignFontArg(TScriptEngine& engine, TFont& font, const Variant& value, const char* member);
Variant ListValue(TScriptEngine& engine, TStringList& list);
void AssignListArg(TScriptEngine& engine, TStringList& list, const Variant& value, const char* member);

}  // namespace ferian::script::bindings
