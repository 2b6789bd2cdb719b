/*
 * Connects the binding units to an engine and gives their wrappers shared helpers for receivers,
 * arguments and results. At engine start the installed starter builds the units for that engine
 * and enters them one after another: members, constants, classes, then component registrations,
 * which look their classes up in the table just filled. When a script later calls a member, the
 * helpers turn its values into C++ objects, raising EScriptRunError for the wrong kind. The object
 * helpers pass through untyped pointers, so the type put in and the type cast back to must agree.
 */
#include "script/bindings/units.h"

#include <iterator>
#include <utility>

#include "core/text/text.h"
#include "script/bindings/strings.h"
#include "script/engine/component.h"
#include "script/engine/controls.h"
#include "script/engine/engine.h"

namespace ferian::script::bindings {

// Checks the script class, not the C++ type, and a class name the table lacks fails like a wrong
// object. The caller casts the result, so objects entered under className or a descendant must
// have been stored as pointers to the type it casts to.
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

Variant ObjectValue(TComponent* component) { return component ? component->AsVariant() : Variant::Object(0); }

TWinControl* WinControlArg(TScriptEngine& e, const Variant& value, const char* member) {
  const TObjectRef ref = e.VariantToObject(value);
  if (!ref) return nullptr;
  // One test covers both a component that is no control and a control without a window, as the
  // cast of a null pointer is null too.
  auto* control = dynamic_cast<TWinControl*>(ControlOf(e, ref));
  if (!control) throw EScriptRunError(std::string(member) + ": the value is no TWinControl");
  return control;
}

// Script constants come before the built-in names, so a constant of the same name wins. Text
// holding digits, such as "255", is looked up as a name and not read as a number.
std::int32_t ColorArg(const TScriptEngine& e, const Variant& value) {
  if (!value.IsString()) return value.AsInteger();
  const std::string name = value.AsString();
  if (const TResConstListItem* constant = e.Constants.Find(name)) return constant->Value.AsInteger();
  static const char* const kSystem[] = {
      "clScrollBar",    "clBackground",        "clActiveCaption",  "clInactiveCaption", "clMenu",
      "clWindow",       "clWindowFrame",       "clMenuText",       "clWindowText",      "clCaptionText",
      "clActiveBorder", "clInactiveBorder",    "clAppWorkSpace",   "clHighlight",       "clHighlightText",
      "clBtnFace",      "clBtnShadow",         "clGrayText",       "clBtnText",         "clInactiveCaptionText",
      "clBtnHighlight", "cl3DDkShadow",        "cl3DLight",        "clInfoText",        "clInfoBk"};
  // The position in kSystem is the colour's number, so the order of the names must stay. clWindow
  // at index 5 gives 0x80000005, which is negative as a signed integer.
  for (std::size_t i = 0; i < std::size(kSystem); ++i)
    if (SameText(name, kSystem[i])) return static_cast<std::int32_t>(0x80000000u | i);
  // Red is in the lowest byte and blue in the third: clRed is 0x0000FF, clBlue 0xFF0000.
  static const std::pair<const char*, std::int32_t> kStandard[] = {
      {"clBlack", 0x000000}, {"clMaroon", 0x000080}, {"clGreen", 0x008000},  {"clOlive", 0x008080},
      {"clNavy", 0x800000},  {"clPurple", 0x800080}, {"clTeal", 0x808000},   {"clGray", 0x808080},
      {"clSilver", 0xC0C0C0}, {"clRed", 0x0000FF},   {"clLime", 0x00FF00},   {"clYellow", 0x00FFFF},
      {"clBlue", 0xFF0000},  {"clFuchsia", 0xFF00FF}, {"clAqua", 0xFFFF00},  {"clWhite", 0xFFFFFF}};
  for (const auto& [known, colour] : kStandard)
    if (SameText(name, known)) return colour;
  throw EScriptRunError("Invalid colour " + name);
}

std::vector<Variant> ListValues(const Variant& list, int capacity) {
  std::vector<Variant> values;
  OpenListToArgs(list, values, capacity);
  return values;
}

TWrapper CreateWrapper(TScriptEngine& engine, const char* className) {
  // The lambda keeps the className pointer and not the text, so the name must live as long as the
  // wrapper; a string literal does. The receiver is ignored, and a[0], the owner, must be there,
  // so CREATE has to be registered with a parameter.
  return [&engine, className](TObjectRef, std::string&, TArgs& a, Variant& r) {
    r = CreateComponent(engine, className, a[0]);
  };
}

// The object is made before the owner is checked; if that check raises, the unique_ptr still holds
// the object and frees it. Afterwards ownership goes to one side only: to the owner through
// InsertComponent, or to the script through the object table.
Variant CreateComponent(TScriptEngine& engine, const char* className, const Variant& ownerArg) {
  const TClassInfo* cls = engine.Classes.Find(className);
  std::unique_ptr<TComponent> made = cls ? engine.Components.Classes.Create(engine, *cls) : nullptr;
  if (!made) throw EScriptRunError(std::string("Class ") + className + " cannot be created");
  const TObjectRef ownerRef = engine.VariantToObject(ownerArg);
  TComponent* owner = ComponentOf(engine, ownerRef);
  if (ownerRef && !owner) throw EScriptRunError(std::string(className) + ".CREATE: the owner is no TComponent");
  if (owner) return owner->InsertComponent(std::move(made)).AsVariant();
  TComponent* object = made.release();
  // The pointer goes in as a TComponent* turned into void*, and the deleter must cast back to
  // exactly that type, since a derived object's address may differ from that of its base.
  return Variant::Object(engine.Objects.AdoptScriptObject(static_cast<void*>(object), cls,
                                                          [](void* o) { delete static_cast<TComponent*>(o); }));
}

Variant FontValue(TScriptEngine& engine, TFont& font) { return engine.ObjectToVariant(&font, &font.Class()); }

void AssignFontArg(TScriptEngine& engine, TFont& font, const Variant& value, const char* member) {
  const TObjectRef ref = engine.VariantToObject(value);
  if (!ref || !TClassTable::InheritsFrom(ref.Class, engine.Classes.Find("TFont")))
    throw EScriptRunError(std::string(member) + ": the value is nil or no TFont");
  font.Assign(*static_cast<TFont*>(ref.Object));
}

Variant ListValue(TScriptEngine& engine, TStringList& list) {
  return engine.ObjectToVariant(static_cast<void*>(&list), &list.Class());
}

// CheckedReceiver serves here for an argument, so member names the property in the error. The
// content is copied into the existing list, which stays the same object; assigning a list to
// itself changes nothing.
void AssignListArg(TScriptEngine& engine, TStringList& list, const Variant& value, const char* member) {
  list.Assign(*static_cast<TStringList*>(CheckedReceiver(engine, engine.VariantToObject(value), "TStrings", member)));
}

// The order matters where a unit names a class that another one enters: StartBindingUnit passes
// over a component registration whose class is not in the table by then, without an error.
std::vector<TBindingUnit> BindingUnits(TScriptEngine& engine) {
  std::vector<TBindingUnit> units;
  units.push_back(ClassUnit(engine));
  units.push_back(ControlUnit(engine));
  units.push_back(DbUnit(engine));
  units.push_back(DbControlUnit(engine));
  units.push_back(DbTableUnit(engine));
  units.push_back(DialogUnit(engine));
  units.push_back(ExtraControlUnit(engine));
  units.push_back(FormUnit(engine));
  units.push_back(StdControlUnit(engine));
  return units;
}

void StartBindingUnit(TScriptEngine& engine, const TBindingUnit& unit) {
  for (const TBinding& b : unit.Members) {
    // The index of the last parameter, not their number: two kinds give 1, none gives -1.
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
  // Must come before the loops below, which find their classes by name. Parents are listed before
  // their children.
  for (const auto& [name, parent] : unit.Classes) engine.Classes.Register(name, parent);
  // A class's published events and its maker go in with one registration.
  for (const auto& [name, make] : unit.Factories) {
    const TClassInfo* cls = engine.Classes.Find(name);
    if (!cls) continue;
    std::vector<TPublishedProp> props;
    // Should a class be listed more than once, its last entry counts.
    for (const auto& [owner, own] : unit.Published)
      if (owner == name) props = own;
    engine.Components.Classes.Register(*cls, std::move(props), make);
  }
  for (const auto& [name, props] : unit.Published) {
    const TClassInfo* cls = engine.Classes.Find(name);
    // Takes in the classes that publish events but have no maker. The test with Of keeps this from
    // registering again a class that the loop above entered with its maker.
    if (cls && !engine.Components.Classes.Of(cls)) engine.Components.Classes.Register(*cls, props);
  }
  // Comes last, when the unit's component registrations are done.
  for (const TBindingUnit::TDefined& d : unit.Defined)
    if (const TClassInfo* cls = engine.Classes.Find(d.Class)) engine.Components.Classes.DefineProperty(*cls, d.Name, d.Set);
}

void StartBindingUnits(TScriptEngine& engine) {
  // The units are built anew for each engine because their wrappers hold a reference to it.
  for (const TBindingUnit& unit : BindingUnits(engine)) StartBindingUnit(engine, unit);
}

void InstallBindingUnits(TRuntime& rt) {
  SetScriptUnitStarter(rt, "bindings", TScriptUnitPlace::BeforeBuiltins,
                       [](TScriptEngine& engine, TRuntime&) { StartBindingUnits(engine); });
}

}  // namespace ferian::script::bindings
