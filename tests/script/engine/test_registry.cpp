// The host-routine registry, named constants, host variables and object
// references of the script engine.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "script/engine/engine.h"
#include "script/engine/lexer.h"

namespace ferian::script {
namespace {

// Has the signature of a host routine and does nothing; the tests that use it look at the
// registered entries and do not call them.
void Noop(TObjectRef, std::string&, TArgs&, Variant&) {}

TEST(HostRoutines, PropertyWithSetterMakesGetterAndSetEntries) {
  TFunList list;
  RegisterProperty(list, "TControl.Caption", Noop, Noop);
  const TFunListItem* getter = list.Find("TCONTROL.CAPTION");
  // The setter is an entry of its own under the property's name plus "_SET". Both entries keep the
  // bare member name, and look-ups disregard case.
  const TFunListItem* setter = list.Find("tcontrol.caption_set");
  ASSERT_NE(getter, nullptr);
  ASSERT_NE(setter, nullptr);
  EXPECT_EQ(getter->MemberName, "Caption");
  EXPECT_EQ(setter->MemberName, "Caption");
  EXPECT_EQ(getter->ParamCount, 0);
  EXPECT_EQ(getter->PropertyFlag, 1);
  EXPECT_EQ(getter->SetterFlag, 0);
  EXPECT_EQ(setter->ParamCount, 1);
  EXPECT_EQ(setter->SetterFlag, 1);
  EXPECT_EQ(setter->ParamKinds[0], pkValue);
}

TEST(HostRoutines, IndexedPropertySetterTakesTheValueLast) {
  TFunList list;
  RegisterIndexedProperty(list, "TStrings.Strings", 1, Noop, Noop);
  const TFunListItem* getter = list.Find("TSTRINGS.STRINGS");
  // An indexed property's setter ends in "_VET" instead of "_SET". It takes the indexes first and
  // then the new value, so one index makes two parameters.
  const TFunListItem* setter = list.Find("TSTRINGS.STRINGS_VET");
  ASSERT_NE(getter, nullptr);
  ASSERT_NE(setter, nullptr);
  EXPECT_EQ(getter->ParamCount, 1);
  EXPECT_EQ(setter->ParamCount, 2);
  EXPECT_EQ(setter->ParamKinds[0], pkValue);
  EXPECT_EQ(setter->ParamKinds[1], pkSetterValue);
}

TEST(HostRoutines, CountsAndFirstRegistrationWins) {
  TFunList list;
  RegisterProc(list, "Many", Noop, {}, 150);
  // The parameter count is capped at 100, whatever the registration asks for.
  EXPECT_EQ(list.Find("MANY")->ParamCount, 100);
  EXPECT_EQ(list.Find("MANY")->ProcFlag, 1);
  RegisterFunc(list, "NoArgs", Noop, {pkNone}, 5);
  // A leading pkNone means no parameters and overrides the number 5.
  EXPECT_EQ(list.Find("NOARGS")->ParamCount, 0);
  RegisterFunc(list, "ByRef", Noop, {pkValue, pkVar}, 1);
  // The last argument counts from zero: 1 stands for two parameters, here one by value and one by
  // reference.
  EXPECT_EQ(list.Find("BYREF")->ParamKinds[1], pkVar);
  RegisterFunc(list, "byref", Noop, {pkValue}, 0);  // ignored
  // Had the second registration replaced the first, the count would be 1.
  EXPECT_EQ(list.Find("BYREF")->ParamCount, 2);
  // Positions follow the sorted names.
  EXPECT_EQ(list.NameAt(list.IndexOf("ByRef")), "BYREF");
  EXPECT_LT(list.IndexOf("BYREF"), list.IndexOf("MANY"));
}

// Names appended in bulk settle into the list that adding them one by one
// makes: the same order, and of names equal without regard to case the
// first one's entry. Adds and look-ups come between the appends.
TEST(SortedNameLists, AppendedNamesSettleAsAddedOneByOne) {
  // The high bytes are Cyrillic letters in Windows-1251, once in lower and once in upper case, so
  // they must fold together just as alpha and ALPHA do.
  std::vector<std::string> names = {"Zeta", "alpha", "ALPHA", "Mid.Name", "mid.name_SET", "\xE0\xE1\xE2",
                                    "\xC0\xC1\xC2", "\xB8\xEB\xEA\xE0", "\xA8\xCB\xCA\xC0", "b", "A", "_x",
                                    "Zeta", "a1", "mid.Name"};
  // Many more from a small alphabet, so that names come again in all cases.
  std::uint32_t seed = 7;
  for (int n = 0; n < 600; ++n) {
    std::string name;
    for (int k = 0; k < 3; ++k) {
      seed = seed * 1103515245u + 12345u;
      // Six characters in three places make at most 216 names, so 600 draws are bound to repeat
      // some. The shift takes the higher bits because the low bits of such a generator have short
      // cycles.
      name += "aBc\xE0\xC1."[(seed >> 16) % 6];
    }
    names.push_back(name);
  }
  TFunList added, appended;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Makes an entry tagged with its position in the input, so the tag tells later which of
    // several equal names was kept. Each list owns its entries and therefore gets one of its own.
    const auto tagged = [i] {
      auto item = std::make_unique<TFunListItem>();
      item->MemberName = std::to_string(i);
      return item;
    };
    added.Add(names[i], tagged());
    // At 3, 100, 197 and so on a name is added directly, while earlier appends may still be
    // unsettled. The returned position must be right for the list as it stands then, also when the
    // name was there before.
    if (i % 97 == 3) {
      const auto [at, isNew] = appended.Add(names[i], tagged());
      EXPECT_EQ(appended.NameAt(at), AnsiUpperCase(names[i]));
    } else {
      appended.Append(names[i], tagged());
    }
    // A look-up between appends has to see the names appended so far, at the position they have in
    // the list built one by one.
    if (i % 50 == 6) {
      EXPECT_EQ(appended.IndexOf(names[i]), added.IndexOf(names[i])) << i;
    }
  }
  // Ends the test on a difference, since the loop below reads both lists by the same index.
  ASSERT_EQ(appended.Count(), added.Count());
  for (int i = 0; i < added.Count(); ++i) {
    EXPECT_EQ(appended.NameAt(i), added.NameAt(i)) << i;
    EXPECT_EQ(appended.At(i).MemberName, added.At(i).MemberName) << i;
  }
  // The tags are input positions: alpha at 1 wins over ALPHA at 2, Zeta at 0 over its repeat at
  // 12, and Mid.Name at 3 over mid.Name at 14.
  EXPECT_EQ(appended.Find("alpha")->MemberName, "1");
  EXPECT_EQ(appended.Find("zeta")->MemberName, "0");
  EXPECT_EQ(appended.Find("MID.NAME")->MemberName, "3");
}

TEST(NamedConstants, EngineConstantsAndFirstValueStays) {
  TScriptEngine engine;
  const TResConstListItem* right = engine.Constants.Find("mbRight");
  ASSERT_NE(right, nullptr);
  EXPECT_EQ(right->Value.Type(), varByte);
  EXPECT_EQ(right->Value.AsInt64(), 1);
  // A second registration of the name changes nothing: the value stays 6 and the count of 13 shows
  // that no entry was added.
  engine.Constants.RegisterConst("ssDouble", Variant::Int(99));
  EXPECT_EQ(engine.Constants.Find("SSDOUBLE")->Value.AsInt64(), 6);
  EXPECT_EQ(engine.Constants.Count(), 13);
}

TEST(HostVariables, BoundProviderOfTheComponentComesBeforeResult) {
  TScriptEngine engine;
  int component = 0, other = 0;
  Variant mine;
  // Binds the variables RESULT and X to one component. The first callback turns a name into an id,
  // -1 meaning unknown, and the other two read and write by that id.
  engine.HostVars.AddHostVarProvider(
      "Form1", true, &component, [](std::string_view n) { return n == "RESULT" || n == "X" ? 7 : -1; },
      [&](int) { return mine; }, [&](int, const Variant& v) { mine = v; });
  const auto forComponent = engine.HostVars.FindHostVar("RESULT", &component);
  ASSERT_TRUE(forComponent.has_value());
  // Provider 0 is the engine's own and knows "Result" too. The component's provider is asked
  // first, hence 1 and the id 7.
  EXPECT_EQ(forComponent->Provider, 1);
  EXPECT_EQ(forComponent->Id, 7);
  // Another component's compilation skips the bound provider: "Result" is the engine's.
  const auto forOther = engine.HostVars.FindHostVar("result", &other);
  ASSERT_TRUE(forOther.has_value());
  EXPECT_EQ(forOther->Provider, 0);
  EXPECT_EQ(forOther->Id, 0);
  EXPECT_FALSE(engine.HostVars.FindHostVar("X", &other).has_value());
  engine.HostVars.RemoveHostVarProvider("FORM1");
  EXPECT_EQ(engine.HostVars.Count(), 1);
}

TEST(HostVariables, ResultKeepsItsValueFromAnEarlierRun) {
  TScriptEngine engine;
  // Entry 0 is the engine's own provider and its id 0 is "Result". Writing through it changes
  // engine.Result itself, so the value is there for whoever reads it after the run.
  TDynaVarItem& internal = engine.HostVars.At(0);
  internal.SetVar(0, Variant::Str("done"));
  EXPECT_EQ(internal.GetVar(0).AsString(), "done");
  EXPECT_EQ(engine.Result.AsString(), "done");
  EXPECT_EQ(internal.NameToId("Other"), -1);
}

struct TDummyObject {
  int Value = 3;
};

TEST(ObjectReferences, HandleRoundTripAndEmptyTest) {
  TScriptEngine engine;
  const TClassInfo* cls = &engine.Classes.Register("TDummy", "TObject");
  auto object = std::make_unique<TDummyObject>();
  const Variant v = engine.ObjectToVariant(object.get(), cls);
  // An object value counts as empty although its payload holds a handle, so IsEmpty cannot tell
  // whether a value refers to an object.
  EXPECT_TRUE(v.IsEmpty());
  const TObjectRef ref = engine.VariantToObject(v);
  EXPECT_EQ(ref.Object, object.get());
  EXPECT_EQ(ref.Class, cls);
  // The same object keeps its handle; an integer holding the handle works too.
  EXPECT_EQ(engine.ObjectToVariant(object.get(), cls).Payload32(), v.Payload32());
  EXPECT_EQ(engine.VariantToObject(Variant::Int(static_cast<std::int32_t>(v.Payload32()))).Object, object.get());
}

TEST(ObjectReferences, AFreedObjectsHandleIsRefusedNeverFollowed) {
  TScriptEngine engine;
  auto object = std::make_unique<TDummyObject>();
  const Variant v = engine.ObjectToVariant(object.get(), nullptr);
  // The handle has to be withdrawn when the object goes; the table holds plain addresses and would
  // otherwise lead to freed memory.
  engine.Objects.Forget(object.get());
  object.reset();
  EXPECT_FALSE(engine.VariantToObject(v));
  // VariantToObject answers a dead handle with an empty reference, while RequireObject turns it
  // into a run error.
  EXPECT_THROW(engine.RequireObject(v, "Self"), EScriptRunError);
  // A new object at the same address gets a new handle; the old one stays dead.
  auto again = std::make_unique<TDummyObject>();
  const Variant w = engine.ObjectToVariant(again.get(), nullptr);
  EXPECT_NE(w.Payload32(), v.Payload32());
  EXPECT_FALSE(engine.VariantToObject(v));
  EXPECT_FALSE(engine.VariantToObject(Variant::Int(12345)));
}

TEST(ClassTable, RegisterFindAndParent) {
  TScriptEngine engine;
  const TClassInfo& control = engine.Classes.Register("TControl", "TComponent");
  const TClassInfo& edit = engine.Classes.Register("TEdit", "TControl");
  EXPECT_EQ(engine.Classes.Find("tedit"), &edit);
  // The comparison by address needs entries that stay in place: control was returned before TEdit
  // was registered.
  EXPECT_EQ(TClassTable::ParentOf(edit), &control);
  EXPECT_TRUE(TClassTable::InheritsFrom(&edit, engine.Classes.Find("TObject")));
  EXPECT_FALSE(TClassTable::InheritsFrom(&control, &edit));
  EXPECT_NE(engine.Classes.Find("THalComp"), nullptr);
}

TEST(OpenLists, CopiesAndRefusesMoreThanTheCapacity) {
  // Bounds 0 to 3 make four elements. Element 0 holds the count and the values start at 1, so
  // args[0] is taken from Items[1].
  Variant list = Variant::Array(0, 3);
  list.ArrayValue().Items[0] = Variant::Int(3);
  list.ArrayValue().Items[1] = Variant::Str("a");
  list.ArrayValue().Items[2] = Variant::Int(2);
  list.ArrayValue().Items[3] = Variant::Double(1.5);
  std::vector<Variant> args;
  EXPECT_EQ(OpenListToArgs(list, args, 50), 3);
  EXPECT_EQ(args[0].AsString(), "a");
  EXPECT_EQ(args[2].AsDouble(), 1.5);
  FreeOpenListArgs(args);
  EXPECT_TRUE(args.empty());
  EXPECT_THROW(OpenListToArgs(list, args, 2), EScriptRunError);
  // 9 is below the limit of 50, but only three elements follow the count, so the count must also
  // be checked against the array's size.
  list.ArrayValue().Items[0] = Variant::Int(9);  // a count beyond the elements
  EXPECT_THROW(OpenListToArgs(list, args, 50), EScriptRunError);
}

TEST(ScriptEngineOfTheRun, LivesInTheRuntimeAndCompilesWithItsPump) {
  TRuntime rt;
  TScriptEngine& engine = ScriptEngine(rt);
  EXPECT_EQ(&ScriptEngine(rt), &engine);
  TLexer lexer("begin end", engine.Keywords, engine.Constants, CompilerPump(rt));
  EXPECT_EQ(lexer.NextToken().Kind, kwBegin);
  EXPECT_EQ(lexer.NextToken().Kind, kwEnd);
  // This destroys the engine, so the reference taken above must not be used afterwards.
  rt.ResetStates();
  EXPECT_EQ(rt.FindState<TScriptEngine>(), nullptr);
}

}  // namespace
}  // namespace ferian::script
