// The unit of string lists and components as scripts use it: its
// registrations, and scripts that make lists and walk components.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/startup/runtime.h"
#include "script/bindings/strings.h"
#include "script/bindings/units.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/controls.h"
#include "script/engine/compiler.h"
#include "script/engine/engine.h"
#include "script/engine/runner.h"

namespace ferian::script::bindings {
namespace {

// The counts of the four forms add up to the member count (15 + 11 + 10 + 5 = 41), so a member of
// another form would break the sum. Adding or moving a binding in the unit means changing these
// numbers and the places checked below.
TEST(ClassUnit, RegistersItsMembersConstantsAndClassesInOrder) {
  TScriptEngine engine;
  const TBindingUnit unit = ClassUnit(engine);
  std::map<TBindingForm, int> forms;
  for (const TBinding& b : unit.Members) ++forms[b.Form];
  EXPECT_EQ(unit.Members.size(), 41U);
  EXPECT_EQ(forms[TBindingForm::Proc], 15);
  EXPECT_EQ(forms[TBindingForm::Func], 11);
  EXPECT_EQ(forms[TBindingForm::Property], 10);
  EXPECT_EQ(forms[TBindingForm::IndexedProperty], 5);
  EXPECT_EQ(unit.Members.front().Name, "TPERSISTENT.ASSIGN");
  EXPECT_EQ(unit.Members[1].Name, "TSTRINGS.STRINGS");
  EXPECT_EQ(unit.Members[5].Name, "TSTRINGS.ADD");
  EXPECT_EQ(unit.Members.back().Name, "TCOMPONENT.COMPONENTS");
  EXPECT_EQ(unit.Constants.size(), 3U);

  // The difference is taken, not the total, so functions that the engine holds before the unit
  // starts don't matter.
  const int before = engine.Functions.Count();
  StartBindingUnit(engine, unit);
  // 41 names, and the setters: 7 properties ("_SET") and 3 indexed ("_VET").
  EXPECT_EQ(engine.Functions.Count() - before, 41 + 7 + 3);
  // One of the names is in lower case, so this also shows that the function table finds names
  // whatever their case.
  for (const char* name : {"TSTRINGS.NAMES", "tstrings.values_vet", "TSTRINGLIST.CREATE", "TCOMPONENT.TAG_SET"})
    EXPECT_GE(engine.Functions.IndexOf(name), 0) << name;
  // These members can be read but not written: with no setter entry under the name, an assignment
  // in a script has nothing to call.
  for (const char* name : {"TSTRINGS.NAMES_VET", "TSTRINGS.COUNT_SET", "TCOMPONENT.OWNER_SET"})
    EXPECT_LT(engine.Functions.IndexOf(name), 0) << name;
  const TFunListItem& find = *engine.Functions.Find("TSTRINGLIST.FIND");
  EXPECT_EQ(find.ParamCount, 2);
  EXPECT_EQ(find.ParamKinds[1], pkVar);
  EXPECT_EQ(find.MemberName, "FIND");
  // MemberName is held apart from the upper-case table name and keeps its own spelling, here
  // "Names" but "FIND" above, so code that compares it can't count on one case.
  const TFunListItem& names = *engine.Functions.Find("TSTRINGS.NAMES");
  EXPECT_EQ(names.MemberName, "Names");
  const TResConstListItem* dup = engine.Constants.Find("DUPERROR");
  ASSERT_NE(dup, nullptr);
  EXPECT_EQ(dup->Value.Type(), varByte);
  EXPECT_EQ(dup->Value.AsInteger(), 2);
  // The classes and their ancestors.
  const TClassInfo* list = engine.Classes.Find("TStringList");
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(TClassTable::InheritsFrom(list, engine.Classes.Find("TPersistent")));
  // Parent is the direct ancestor, compared by pointer, while InheritsFrom above climbs the chain:
  // TStringList to TStrings to TPersistent.
  EXPECT_EQ(list->Parent, engine.Classes.Find("TStrings"));
  // A second start changes nothing.
  const int count = engine.Functions.Count();
  StartBindingUnit(engine, ClassUnit(engine));
  EXPECT_EQ(engine.Functions.Count(), count);
}

// The units the program installs start with every engine of its runtime,
// once however often they are installed, before the built-ins.
TEST(ClassUnit, StartsWithTheEngineOfTheRunBeforeTheBuiltIns) {
  // The units are installed before ScriptEngine is first asked for, because they reach the engine
  // through the starters kept in the runtime. The list must hold one starter after two installs.
  TRuntime rt;
  InstallBindingUnits(rt);
  InstallBindingUnits(rt);
  ASSERT_NE(rt.FindService<TScriptUnitStarters>(), nullptr);
  EXPECT_EQ(rt.FindService<TScriptUnitStarters>()->Starters.size(), 1u);
  TScriptEngine& engine = ScriptEngine(rt);
  EXPECT_GE(engine.Functions.IndexOf("TSTRINGLIST.FIND"), 0);
  EXPECT_NE(engine.Classes.Find("TStringList"), nullptr);
  EXPECT_GE(engine.Functions.IndexOf("INTTOSTR"), 0);
}

// Scripts run inside a form named Form1 that owns the components First and Second, so they can use
// both by name and reach the form as Self.
class ClassScriptTest : public ::testing::Test {
 protected:
  // The units start before the built-ins, as in the program's own start. The class TComponent must
  // be known before TForm can descend from it and before the two components are made.
  ClassScriptTest() {
    StartBindingUnits(engine);
    RegisterLanguageBuiltins(engine, rt);
    engine.Components.Runtime = &rt;
    const TClassInfo& formClass = engine.Classes.Register("TForm", "TComponent");
    form = &ScriptApplication(engine).Insert(std::make_unique<TScriptForm>(engine, formClass));
    form->SetName("Form1");
    for (const char* name : {"First", "Second"}) {
      // The name is set before the component goes into the form, so the form takes it in under its
      // final name.
      auto made = std::make_unique<TComponent>(engine, *engine.Classes.Find("TComponent"));
      made->SetName(name);
      form->InsertComponent(std::move(made));
    }
  }
  // The script component made for a run stays in the form afterwards. It therefore counts in
  // ComponentCount: First, Second and one script give 3 on the first run, and each further run
  // adds one.
  Variant Run(std::vector<std::string> script) {
    THalComp& comp = form->Insert(std::make_unique<THalComp>(engine));
    comp.SetScript(std::move(script));
    Variant value;
    comp.EvaluateScript(value);
    return value;
  }
  // The engine keeps a pointer to rt. As members are destroyed in reverse order, rt has to be
  // declared before the engine to outlive it.
  TRuntime rt;
  TScriptEngine engine;
  // Borrowed: the script application owns the form.
  TScriptForm* form = nullptr;
};

TEST_F(ClassScriptTest, ListsMadeByTheScriptSortFindAndFree) {
  // The sorted list is apple, fig, pear, so Find meets 'FIG' at index 1 without regard to case and
  // overwrites the -1 in I. Strings[1] and the index give "fig1".
  const Variant found = Run({"var L: TStringList; I: Integer;", "begin", "  L := TStringList.Create;",
                             "  L.Sorted := True;", "  L.Add('pear'); L.Add('apple'); L.Add('fig');",
                             "  I := -1;", "  if L.Find('FIG', I) then Result := L.Strings[I] + IntToStr(I)",
                             "  else Result := 'none';", "  L.Free;", "end."});
  EXPECT_EQ(found.AsString(), "fig1");
  // CommaText makes two lines and the assignment to Values['c'] adds a third. Names[1] is "b",
  // Values['A'] finds a=1 in spite of the case, Text ends each line with CR LF, and the count 3
  // closes the result.
  const Variant list = Run({"var L: TStringList;", "begin", "  L := TStringList.Create;",
                            "  L.CommaText := 'a=1,b=2';", "  L.Values['c'] := '3';",
                            "  Result := L.Names[1] + L.Values['A'] + L.Text + IntToStr(L.Count);", "  L.Free;",
                            "end."});
  EXPECT_EQ(list.AsString(), "b1a=1\r\nb=2\r\nc=3\r\n3");
}

TEST_F(ClassScriptTest, ResultTypesFollowTheMembers) {
  const Variant dup = Run({"var L: TStringList;", "begin", "  L := TStringList.Create;",
                           "  L.Duplicates := dupError;", "  Result := L.Duplicates;", "end."});
  EXPECT_EQ(dup.Type(), varByte);
  EXPECT_EQ(dup.AsInteger(), 2);
  // An ordinal result is a byte, the constant an integer: "=" finds them unequal.
  const Variant same = Run({"var L: TStringList;", "begin", "  L := TStringList.Create;",
                            "  L.Duplicates := dupError;", "  Result := L.Duplicates = dupError;", "end."});
  EXPECT_FALSE(same.AsBoolean());
}

TEST_F(ClassScriptTest, ComponentsByNameIndexAndTag) {
  // FindComponent ignores case here as well. Setting ComponentIndex to 0 moves Second before
  // First, so Components[1], read after the move, is First. The text is then "Second", tag 7,
  // index 0, "First" and the count 3.
  const Variant v = Run({"var C, D, O: TComponent;", "begin", "  C := Self.FindComponent('second');",
                         "  C.Tag := 7;", "  C.ComponentIndex := 0;", "  D := Self.Components[1];",
                         "  O := C.Owner;",
                         "  Result := C.Name + IntToStr(Second.Tag) + IntToStr(C.ComponentIndex) +",
                         "    D.Name + IntToStr(Self.ComponentCount);",
                         "end."});
  EXPECT_EQ(v.AsString(), "Second70First3");
  // A name that no component bears gives the nil object; the owner is the form.
  EXPECT_FALSE(engine.VariantToObject(Run({"begin", "  Result := Self.FindComponent('none');", "end."})));
  const Variant owner = Run({"var C: TComponent;", "begin", "  C := First;", "  Result := C.Owner;", "end."});
  EXPECT_EQ(engine.VariantToObject(owner).Object, static_cast<TComponent*>(form));
  // What the script changed is seen from C++ too: both sides work on the same component objects,
  // not on copies.
  EXPECT_EQ(form->Components(0).Name(), "Second");
  EXPECT_EQ(form->Components(0).Tag, 7);
}

TEST_F(ClassScriptTest, ComponentsMoveBetweenOwners) {
  // Removed, a component is the script's until another takes it.
  Run({"var C: TComponent;", "begin", "  C := First;", "  Self.RemoveComponent(C);", "end."});
  EXPECT_EQ(form->FindComponent("First"), nullptr);
  EXPECT_EQ(form->ComponentCount(), 2);  // Second and the script component
  // Another form takes Second; a name that is taken is refused.
  TScriptForm& other = ScriptApplication(engine).Insert(
      std::make_unique<TScriptForm>(engine, *engine.Classes.Find("TForm")));
  // The scripts below reach this form through Self.Owner, the application, by searching for the
  // name Form2.
  other.SetName("Form2");
  auto clash = std::make_unique<TComponent>(engine, *engine.Classes.Find("TComponent"));
  clash->SetName("Second");
  // The reference is kept so that the component can be renamed later, after the form has taken
  // ownership of it.
  TComponent& taken = other.InsertComponent(std::move(clash));
  EXPECT_THROW(Run({"var A, F: TComponent;", "begin", "  A := Self.Owner;", "  F := A.FindComponent('Form2');", "  F.InsertComponent(Second);", "end."}), EScriptRunError);
  // Renaming frees the name, and the same script then succeeds. It finds Second by name in Form1
  // again, so the refused insert must have left it with its old owner.
  taken.SetName("Third");
  Run({"var A, F: TComponent;", "begin", "  A := Self.Owner;", "  F := A.FindComponent('Form2');", "  F.InsertComponent(Second);", "end."});
  EXPECT_NE(other.FindComponent("Second"), nullptr);
  EXPECT_EQ(form->FindComponent("Second"), nullptr);
}

// A component owned by nobody (just taken out with RemoveComponent) is
// inserted: its new owner keeps it and frees it.
TEST_F(ClassScriptTest, ComponentsOwnedByNobodyAreInserted) {
  // The expected "Form13" is the owner's name Form1 followed by the count 3: First is back beside
  // Second and the script component.
  const Variant back = Run({"var C, O: TComponent;", "begin", "  C := First;", "  Self.RemoveComponent(C);",
                            "  Self.InsertComponent(C);", "  O := C.Owner;",
                            "  Result := O.Name + IntToStr(Self.ComponentCount);", "end."});
  EXPECT_EQ(back.AsString(), "Form13");
  EXPECT_NE(form->FindComponent("First"), nullptr);
}

TEST_F(ClassScriptTest, WrongReceiversAndBadArgumentsAreRunErrors) {
  // A component is no string list.
  EXPECT_THROW(Run({"var L: TStringList;", "begin", "  L := TStringList.Create;", "  L.AddStrings(Self);",
                    "end."}),
               EScriptRunError);
  // The new list is empty, so index 3 is out of range and ends the run.
  EXPECT_THROW(Run({"var L: TStringList;", "begin", "  L := TStringList.Create;", "  Result := L.Strings[3];",
                    "end."}),
               EScriptRunError);
  // A component name can't begin with a digit.
  EXPECT_THROW(Run({"begin", "  Self.Name := '1abc';", "end."}), EScriptRunError);
}

}  // namespace
}  // namespace ferian::script::bindings
