// The unit of persistent objects, string lists and components.
#include <memory>

#include "core/text/text.h"
#include "script/engine/controls.h"
#include "script/bindings/strings.h"
#include "script/bindings/units.h"
#include "script/bindings/values.h"
#include "script/engine/component.h"
#include "script/engine/engine.h"

namespace ferian::script::bindings {

namespace {


// Builds the binding unit through which scripts reach string lists and components. ClassUnit fills
// one TBindingUnit with wrappers, constants, class parents and a form-file property, and returns
// it. The work happens later, when a wrapper runs: it checks its receiver, converts the Variant
// arguments, calls the native object and puts an outcome, if there is one, into r. Objects cross
// this border as handles, with 0 for nil, and list lines keep handles rather than pointers. A
// component's ownership moves between an owning component and the engine's Objects table, so the
// insert and remove wrappers must be changed together.
TStringList& ListSelf(TScriptEngine& e, TObjectRef self, const char* member) {
  return *static_cast<TStringList*>(CheckedReceiver(e, self, "TStrings", member));
}

// A string list given as an argument; nil or another object is a run error.
TStringList& ListArg(TScriptEngine& e, const Variant& value, const char* member) {
  // The argument goes through the same check as a receiver, with the calling member's name passed
  // along for the error text.
  return *static_cast<TStringList*>(CheckedReceiver(e, e.VariantToObject(value), "TStrings", member));
}

// The handle a line keeps of an object argument (0 for nil).
std::uint32_t HandleArg(TScriptEngine& e, const Variant& value) {
  const TObjectRef ref = e.VariantToObject(value);
  // The test comes first because a nil reference has no object or class to look up.
  // TSTRINGS.OBJECTS turns the number back into an object with Resolve, so 0 is what a line
  // without an object holds.
  return ref ? e.Objects.HandleOf(ref.Object, ref.Class) : 0;
}

// An identifier of letters, digits and '_' that does not start with a digit.
bool IsValidIdent(const std::string& name) {
  // An empty name is no identifier here, although CheckComponentName lets an empty component name
  // through before it asks.
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    // A digit passes only after the first place: "Button1" is accepted, "1Button" fails at i = 0
    // and "My Button" fails at the space. Only ASCII letters count, so a Cyrillic letter in a name
    // is refused.
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// The component's new name: a valid identifier (or empty) that no other
// component of its owner bears.
void CheckComponentName(const TComponent* owner, const TComponent* self, const std::string& name) {
  // An empty name skips the duplicate check as well, so several components of one owner may be
  // nameless.
  if (name.empty()) return;
  if (!IsValidIdent(name)) throw EScriptRunError("'" + name + "' is not a valid component name");
  // Without an owner there are no siblings to clash with, so only the spelling is checked.
  // INSERTCOMPONENT repeats the check against the new owner for this reason.
  if (!owner) return;
  const TComponent* other = owner->FindComponent(name);
  // Finding the component itself is no clash; otherwise setting a name to the value it already has
  // would fail.
  if (other && other != self) throw EScriptRunError("A component named " + name + " already exists");
}

Variant ObjectResult(TScriptEngine& e, TComponent* component) {
  // AsVariant needs a live component, so a null pointer becomes handle 0, the script's nil.
  return component ? component->AsVariant() : Variant::Object(0);
}

}  // namespace

TBindingUnit ClassUnit(TScriptEngine& engine) {
  // The wrappers capture this reference and run long after ClassUnit has returned, so the engine
  // must outlive the unit.
  TScriptEngine& e = engine;
  TBindingUnit unit;
  unit.Name = "h_class";
  // The wrappers of string list members.
  using TListCall = void (*)(TScriptEngine&, TStringList&, TArgs&, Variant&);
  // Adapts a plain function on a TStringList to a TWrapper and puts the receiver check in front of
  // it. TListCall is a function pointer, so the lambdas passed in cannot capture anything; they
  // get the engine as a parameter instead. Only the member pointer is stored, not its text, so it
  // must be a string literal or live as long.
  auto list = [&e](const char* member, TListCall call) -> TWrapper {
    return [&e, member, call](TObjectRef self, std::string&, TArgs& a, Variant& r) {
      call(e, ListSelf(e, self, member), a, r);
    };
  };
  using TCompCall = void (*)(TScriptEngine&, TComponent&, TArgs&, Variant&);
  // The same adapter for components: ComponentReceiver yields the TComponent before the call runs,
  // so the bodies below can use c without a test of their own.
  auto comp = [&e](const char* member, TCompCall call) -> TWrapper {
    return [&e, member, call](TObjectRef self, std::string&, TArgs& a, Variant& r) {
      call(e, ComponentReceiver(e, self, member), a, r);
    };
  };

  // TPersistent.
  unit.AddProc("TPERSISTENT.ASSIGN", {pkValue}, [&e](TObjectRef self, std::string&, TArgs& a, Variant&) {
    // The result is not used; the call is there for its check, because self.Class is read below.
    CheckedReceiver(e, self, "TPersistent", "TPERSISTENT.ASSIGN");
    const TObjectRef source = e.VariantToObject(a[0]);
    const TClassInfo* strings = e.Classes.Find("TStrings");
    // Both sides must descend from TStrings, since both are cast to TStringList next. The nil test
    // stands first because source.Class is read after it. Any other pair falls through to the
    // error, for example "Cannot assign a nil to a TStringList".
    if (source && TClassTable::InheritsFrom(self.Class, strings) && TClassTable::InheritsFrom(source.Class, strings)) {
      static_cast<TStringList*>(self.Object)->Assign(*static_cast<TStringList*>(source.Object));
      return;
    }
    throw EScriptRunError("Cannot assign a " + (source ? source.Class->Name : std::string("nil")) + " to a " +
                          self.Class->Name);
  });

  // TStrings: the indexed properties.
  unit.AddIndexed(
      "TSTRINGS.STRINGS",
      list("TSTRINGS.STRINGS", [](TScriptEngine&, TStringList& l, TArgs& a, Variant& r) {
        r = TextResult(l.Get(IntArg(a[0])));
      }),
      list("TSTRINGS.STRINGS_VET", [](TScriptEngine&, TStringList& l, TArgs& a, Variant&) {
        l.Put(IntArg(a[0]), TextArg(a[1]));
      }));
  unit.AddIndexed("TSTRINGS.Names",
          list("TSTRINGS.NAMES", [](TScriptEngine&, TStringList& l, TArgs& a, Variant& r) {
            r = TextResult(l.Name(IntArg(a[0])));
          }),
          nullptr);
  unit.AddIndexed(
      "TSTRINGS.Objects",
      list("TSTRINGS.OBJECTS", [](TScriptEngine& en, TStringList& l, TArgs& a, Variant& r) {
        // The line holds only a handle, so the object and its class are looked up again at each
        // read.
        const TObjectRef ref = en.Objects.Resolve(l.Object(IntArg(a[0])));
        r = en.ObjectToVariant(ref.Object, ref.Class);
      }),
      list("TSTRINGS.OBJECTS_VET", [](TScriptEngine& en, TStringList& l, TArgs& a, Variant&) {
        // Stores the handle of the object and not the object itself; the wrapper transfers no
        // ownership to the list. Assigning nil stores 0.
        l.PutObject(IntArg(a[0]), HandleArg(en, a[1]));
      }));
  unit.AddIndexed(
      "TSTRINGS.Values",
      list("TSTRINGS.VALUES", [](TScriptEngine&, TStringList& l, TArgs& a, Variant& r) {
        r = TextResult(l.Value(TextArg(a[0])));
      }),
      list("TSTRINGS.VALUES_VET", [](TScriptEngine&, TStringList& l, TArgs& a, Variant&) {
        l.SetValue(TextArg(a[0]), TextArg(a[1]));
      }));

  // TStrings: functions and procedures.
  unit.AddFunc("TSTRINGS.ADD", {pkValue}, list("TSTRINGS.ADD", [](TScriptEngine&, TStringList& l, TArgs& a, Variant& r) {
         r = IntResult(l.Add(TextArg(a[0])));
       }));
  unit.AddFunc("TSTRINGS.ADDOBJECT", {pkValue, pkValue},
       list("TSTRINGS.ADDOBJECT", [](TScriptEngine& en, TStringList& l, TArgs& a, Variant& r) {
         r = IntResult(l.AddObject(TextArg(a[0]), HandleArg(en, a[1])));
       }));
  unit.AddProc("TSTRINGS.ADDSTRINGS", {pkValue},
       list("TSTRINGS.ADDSTRINGS", [](TScriptEngine& en, TStringList& l, TArgs& a, Variant&) {
         l.AddStrings(ListArg(en, a[0], "TSTRINGS.ADDSTRINGS"));
       }));
  unit.AddProc("TSTRINGS.APPEND", {pkValue}, list("TSTRINGS.APPEND", [](TScriptEngine&, TStringList& l, TArgs& a, Variant&) {
         // The same call as TSTRINGS.ADD, but the new line's index is dropped because a procedure
         // has no result.
         l.Add(TextArg(a[0]));
       }));
  // Nothing here pairs this call with TSTRINGS.ENDUPDATE; a script that makes one must make the
  // other too.
  unit.AddProc("TSTRINGS.BEGINUPDATE", {pkNone},
       list("TSTRINGS.BEGINUPDATE", [](TScriptEngine&, TStringList& l, TArgs&, Variant&) { l.BeginUpdate(); }));
  unit.AddProc("TSTRINGS.CLEAR", {pkNone},
       list("TSTRINGS.CLEAR", [](TScriptEngine&, TStringList& l, TArgs&, Variant&) { l.Clear(); }));
  unit.AddProc("TSTRINGS.DELETE", {pkValue}, list("TSTRINGS.DELETE", [](TScriptEngine&, TStringList& l, TArgs& a, Variant&) {
         l.Delete(IntArg(a[0]));
       }));
  unit.AddProc("TSTRINGS.ENDUPDATE", {pkNone},
       list("TSTRINGS.ENDUPDATE", [](TScriptEngine&, TStringList& l, TArgs&, Variant&) { l.EndUpdate(); }));
  unit.AddFunc("TSTRINGS.EQUALS", {pkValue},
       list("TSTRINGS.EQUALS", [](TScriptEngine& en, TStringList& l, TArgs& a, Variant& r) {
         r = BoolResult(l.Equals(ListArg(en, a[0], "TSTRINGS.EQUALS")));
       }));
  unit.AddProc("TSTRINGS.EXCHANGE", {pkValue, pkValue},
       list("TSTRINGS.EXCHANGE", [](TScriptEngine&, TStringList& l, TArgs& a, Variant&) {
         l.Exchange(IntArg(a[0]), IntArg(a[1]));
       }));
  unit.AddFunc("TSTRINGS.INDEXOF", {pkValue},
       list("TSTRINGS.INDEXOF", [](TScriptEngine&, TStringList& l, TArgs& a, Variant& r) {
         r = IntResult(l.IndexOf(TextArg(a[0])));
       }));
  unit.AddFunc("TSTRINGS.INDEXOFNAME", {pkValue},
       list("TSTRINGS.INDEXOFNAME", [](TScriptEngine&, TStringList& l, TArgs& a, Variant& r) {
         r = IntResult(l.IndexOfName(TextArg(a[0])));
       }));
  unit.AddFunc("TSTRINGS.INDEXOFOBJECT", {pkValue},
       list("TSTRINGS.INDEXOFOBJECT", [](TScriptEngine& en, TStringList& l, TArgs& a, Variant& r) {
         // The search compares handles, the form in which ADDOBJECT and the Objects setter store
         // an object.
         const std::uint32_t handle = HandleArg(en, a[0]);
         // The nil object is found on a line without one.
         r = IntResult(l.IndexOfObject(handle));
       }));
  unit.AddProc("TSTRINGS.INSERT", {pkValue, pkValue},
       list("TSTRINGS.INSERT", [](TScriptEngine&, TStringList& l, TArgs& a, Variant&) {
         l.Insert(IntArg(a[0]), TextArg(a[1]));
       }));
  unit.AddProc("TSTRINGS.LOADFROMFILE", {pkValue},
       list("TSTRINGS.LOADFROMFILE", [](TScriptEngine&, TStringList& l, TArgs& a, Variant&) {
         l.LoadFromFile(TextArg(a[0]));
       }));
  unit.AddProc("TSTRINGS.MOVE", {pkValue, pkValue}, list("TSTRINGS.MOVE", [](TScriptEngine&, TStringList& l, TArgs& a, Variant&) {
         l.Move(IntArg(a[0]), IntArg(a[1]));
       }));
  unit.AddProc("TSTRINGS.SAVETOFILE", {pkValue},
       list("TSTRINGS.SAVETOFILE", [](TScriptEngine&, TStringList& l, TArgs& a, Variant&) {
         l.SaveToFile(TextArg(a[0]));
       }));

  // TStrings: properties.
  unit.AddProperty("TSTRINGS.COMMATEXT",
       list("TSTRINGS.COMMATEXT", [](TScriptEngine&, TStringList& l, TArgs&, Variant& r) {
         r = TextResult(l.CommaText());
       }),
       list("TSTRINGS.COMMATEXT_SET", [](TScriptEngine&, TStringList& l, TArgs& a, Variant&) {
         l.SetCommaText(TextArg(a[0]));
       }));
  unit.AddProperty("TSTRINGS.COUNT",
       list("TSTRINGS.COUNT", [](TScriptEngine&, TStringList& l, TArgs&, Variant& r) { r = IntResult(l.Count()); }),
       nullptr);
  unit.AddProperty("TSTRINGS.TEXT",
       list("TSTRINGS.TEXT", [](TScriptEngine&, TStringList& l, TArgs&, Variant& r) { r = TextResult(l.Text()); }),
       list("TSTRINGS.TEXT_SET", [](TScriptEngine&, TStringList& l, TArgs& a, Variant&) {
         l.SetText(TextArg(a[0]));
       }));

  // TStringList.
  unit.AddFunc("TSTRINGLIST.Create", {pkNone}, [&e](TObjectRef, std::string&, TArgs&, Variant& r) {
    // A new, empty list owned by the script, whatever the receiver.
    const TClassInfo* cls = e.Classes.Find("TStringList");
    // The unique_ptr keeps the list until the engine has taken it: if AdoptScriptObject throws,
    // the list is still freed.
    auto made = std::make_unique<TStringList>(e, *cls);
    // The deleter gets a void pointer and casts it straight back to TStringList, so the pointer
    // must be exactly a TStringList pointer when it loses its type.
    void* object = static_cast<TStringList*>(made.get());
    r = Variant::Object(e.Objects.AdoptScriptObject(
        object, cls, [](void* o) { delete static_cast<TStringList*>(o); }));
    // Given up only after the adoption has succeeded. Without this line the list would be deleted
    // at the end of the wrapper while the script still held its handle.
    made.release();
  });
  unit.AddFunc("TSTRINGLIST.FIND", {pkValue, pkVar},
       [&e](TObjectRef self, std::string&, TArgs& a, Variant& r) {
         // Find is a member of TStringList in the script's class tree, so the check asks for that
         // class and the list adapter, which asks for TStrings, is not used.
         TStringList& l = *static_cast<TStringList*>(CheckedReceiver(e, self, "TStringList", "TSTRINGLIST.FIND"));
         int index = 0;
         r = BoolResult(l.Find(TextArg(a[0]), index));
         // The second argument is a var parameter, so the position goes back through the argument
         // array. It is written whether or not the text was found, and replaces what the script
         // passed in.
         a[1] = IntResult(index);
       });
  unit.AddProc("TSTRINGLIST.SORT", {pkNone}, [&e](TObjectRef self, std::string&, TArgs&, Variant&) {
    static_cast<TStringList*>(CheckedReceiver(e, self, "TStringList", "TSTRINGLIST.SORT"))->Sort();
  });
  unit.AddProperty(
      "TSTRINGLIST.DUPLICATES",
      [&e](TObjectRef self, std::string&, TArgs&, Variant& r) {
        r = OrdResult(static_cast<TStringList*>(CheckedReceiver(e, self, "TStringList", "TSTRINGLIST.DUPLICATES"))
                          ->Duplicates());
      },
      [&e](TObjectRef self, std::string&, TArgs& a, Variant&) {
        const std::uint8_t d = OrdArg(a[0]);
        // Values above dupError are refused before the cast, so SetDuplicates gets only 0 up to
        // dupError. The value is tested before the receiver, so a bad value is the error reported
        // even when the object is nil.
        if (d > dupError) throw EScriptRunError("TSTRINGLIST.DUPLICATES: no such value " + std::to_string(d));
        static_cast<TStringList*>(CheckedReceiver(e, self, "TStringList", "TSTRINGLIST.DUPLICATES_SET"))
            ->SetDuplicates(static_cast<TDuplicates>(d));
      });
  unit.AddProperty(
      "TSTRINGLIST.SORTED",
      [&e](TObjectRef self, std::string&, TArgs&, Variant& r) {
        r = BoolResult(static_cast<TStringList*>(CheckedReceiver(e, self, "TStringList", "TSTRINGLIST.SORTED"))
                           ->Sorted());
      },
      [&e](TObjectRef self, std::string&, TArgs& a, Variant&) {
        // The receiver is checked under the _SET name, so an error tells a failed write from a
        // failed read.
        static_cast<TStringList*>(CheckedReceiver(e, self, "TStringList", "TSTRINGLIST.SORTED_SET"))
            ->SetSorted(BoolArg(a[0]));
      });

  // TComponent.
  unit.AddFunc("TCOMPONENT.FINDCOMPONENT", {pkValue},
       comp("TCOMPONENT.FINDCOMPONENT", [](TScriptEngine& en, TComponent& c, TArgs& a, Variant& r) {
         r = ObjectResult(en, c.FindComponent(TextArg(a[0])));
       }));
  // A control's parent component is its parent; other components have none.
  unit.AddFunc("TCOMPONENT.GETPARENTCOMPONENT", {pkNone},
       comp("TCOMPONENT.GETPARENTCOMPONENT", [](TScriptEngine& en, TComponent& c, TArgs&, Variant& r) {
         // The cast gives null for a component that is no control, and a control may have no
         // parent; both cases reach ObjectResult as null and come out as nil.
         const auto* control = dynamic_cast<const TControl*>(&c);
         r = ObjectResult(en, control ? control->Parent() : nullptr);
       }));
  unit.AddFunc("TCOMPONENT.HASPARENT", {pkNone},
       comp("TCOMPONENT.HASPARENT", [](TScriptEngine&, TComponent& c, TArgs&, Variant& r) {
         r = BoolResult(dynamic_cast<const TControl*>(&c) != nullptr);
       }));
  unit.AddProc("TCOMPONENT.INSERTCOMPONENT", {pkValue},
       comp("TCOMPONENT.INSERTCOMPONENT", [](TScriptEngine& en, TComponent& c, TArgs& a, Variant&) {
         TComponent& other = ComponentReceiver(en, en.VariantToObject(a[0]), "TCOMPONENT.INSERTCOMPONENT");
         // A component that is already in place is left alone. Going on would take it out and
         // insert it again for nothing.
         if (other.Owner() == &c) return;
         // The walk starts at c itself and climbs its owners, which also refuses inserting a
         // component into itself. If a form owns a panel and the script inserts the form into the
         // panel, the second step meets the form and raises the error. Without this the two would
         // own each other and neither would be freed from outside.
         for (const TComponent* up = &c; up; up = up->Owner())
           if (up == &other) throw EScriptRunError("TCOMPONENT.INSERTCOMPONENT: a component cannot own its owner");
         // Checked against the new owner before anything moves, so a name clash leaves the
         // component where it was.
         CheckComponentName(&c, &other, other.Name());
         // The component moves from its owner, or from the script that holds
         // it (made without an owner, or taken out with RemoveComponent).
         std::unique_ptr<TComponent> moved;
         // Exactly one holder must give the component up before c takes it. An owner returns it as
         // a unique_ptr; otherwise the Objects table must let go of it first, or the script and c
         // would both delete it.
         if (other.Owner()) {
           moved = other.Owner()->RemoveComponent(other);
         } else if (en.Objects.ReleaseScriptObject(&other)) {
           // Reached only when the table has confirmed the release, so from here this pointer is
           // the sole owner.
           moved.reset(&other);
         } else {
           // Neither an owner nor the script holds it, so there is no ownership to hand over, and
           // the insertion is refused.
           throw EScriptRunError("TCOMPONENT.INSERTCOMPONENT: " + other.Name() + " has no owner to leave");
         }
         c.InsertComponent(std::move(moved));
       }));
  unit.AddProc("TCOMPONENT.REMOVECOMPONENT", {pkValue},
       comp("TCOMPONENT.REMOVECOMPONENT", [](TScriptEngine& en, TComponent& c, TArgs& a, Variant&) {
         TComponent& other = ComponentReceiver(en, en.VariantToObject(a[0]), "TCOMPONENT.REMOVECOMPONENT");
         std::unique_ptr<TComponent> removed = c.RemoveComponent(other);
         // RemoveComponent gives back nothing when there is nothing to hand over; the call then
         // ends without an error and without adopting anything.
         if (!removed) return;
         // Owned by nobody, it is the script's to free (or the engine's at its end).
         TComponent* raw = removed.release();
         // The handover makes a later INSERTCOMPONENT possible, since that takes an ownerless
         // component back with ReleaseScriptObject. The class comes from the object itself, so the
         // script sees its real class and not plain TComponent.
         en.Objects.AdoptScriptObject(raw, &raw->Class(), [](void* o) { delete static_cast<TComponent*>(o); });
       }));
  unit.AddProperty("TCOMPONENT.COMPONENTCOUNT",
       comp("TCOMPONENT.COMPONENTCOUNT",
            [](TScriptEngine&, TComponent& c, TArgs&, Variant& r) { r = IntResult(c.ComponentCount()); }),
       nullptr);
  unit.AddProperty("TCOMPONENT.COMPONENTINDEX",
       comp("TCOMPONENT.COMPONENTINDEX",
            [](TScriptEngine&, TComponent& c, TArgs&, Variant& r) { r = IntResult(c.ComponentIndex()); }),
       comp("TCOMPONENT.COMPONENTINDEX_SET",
            [](TScriptEngine&, TComponent& c, TArgs& a, Variant&) { c.SetComponentIndex(IntArg(a[0])); }));
  unit.AddProperty("TCOMPONENT.NAME",
       comp("TCOMPONENT.NAME", [](TScriptEngine&, TComponent& c, TArgs&, Variant& r) { r = TextResult(c.Name()); }),
       comp("TCOMPONENT.NAME_SET", [](TScriptEngine&, TComponent& c, TArgs& a, Variant&) {
         std::string name = TextArg(a[0]);
         // The check must come before SetName, so that a refused name leaves the old one in place.
         // The owner may be null, and then only the spelling counts.
         CheckComponentName(c.Owner(), &c, name);
         c.SetName(std::move(name));
       }));
  unit.AddProperty("TCOMPONENT.OWNER",
       comp("TCOMPONENT.OWNER",
            [](TScriptEngine& en, TComponent& c, TArgs&, Variant& r) { r = ObjectResult(en, c.Owner()); }),
       nullptr);
  unit.AddProperty("TCOMPONENT.TAG",
       comp("TCOMPONENT.TAG", [](TScriptEngine&, TComponent& c, TArgs&, Variant& r) { r = IntResult(c.Tag); }),
       comp("TCOMPONENT.TAG_SET", [](TScriptEngine&, TComponent& c, TArgs& a, Variant&) { c.Tag = IntArg(a[0]); }));
  unit.AddIndexed("TCOMPONENT.COMPONENTS",
          comp("TCOMPONENT.COMPONENTS",
               [](TScriptEngine& en, TComponent& c, TArgs& a, Variant& r) {
                 const int index = IntArg(a[0]);
                 // Components returns a reference and so has no way to report a bad index; the
                 // range is tested here. With 3 components the indexes 0 to 2 pass, while -1 and 3
                 // raise the error.
                 if (index < 0 || index >= c.ComponentCount())
                   throw EScriptRunError("List index out of bounds (" + std::to_string(index) + ")");
                 r = ObjectResult(en, &c.Components(index));
               }),
          nullptr);

  // The numbers come from the native enum, so what a script passes to TSTRINGLIST.DUPLICATES
  // matches the cast made in its setter.
  unit.Constants = {{"dupIgnore", OrdResult(dupIgnore)},
                    {"dupAccept", OrdResult(dupAccept)},
                    {"dupError", OrdResult(dupError)}};
  // Each pair is a class and its parent. A class may stand before its parent, as TPersistent comes
  // last here.
  unit.Classes = {{"TComponent", "TPersistent"},
                  {"TStrings", "TPersistent"},
                  {"TStringList", "TStrings"},
                  {"TPersistent", "TObject"}};
  // A form file gives a list's lines as one list value ("Items.Strings").
  TPublishedProp strings{"Strings", "TStrings", false};
  strings.Set = [&e](TObjectRef self, std::string&, TArgs& a, Variant&) {
    TStringList& target = ListSelf(e, self, "TStrings.Strings");
    // A single string is refused too: the lines must come as an array, even when there is only
    // one.
    if (!a[0].IsArray()) throw EScriptRunError("TStrings.Strings: the value is no list of lines");
    std::vector<std::string> lines;
    // The lines are converted into a separate vector first, so a value that fails to convert
    // raises its error while the list still has its old lines.
    for (const Variant& line : a[0].ArrayValue().Items) lines.push_back(line.AsString());
    target.BeginUpdate();
    // The update begun above must be ended on both paths. A failing Add ends it here and passes
    // the error on; the list then holds just the lines added so far, since Clear has already run.
    try {
      target.Clear();
      for (std::string& line : lines) target.Add(std::move(line));
    } catch (...) {
      target.EndUpdate(false);
      throw;
    }
    // Stands outside the try block, so an error raised by this call cannot lead to a second
    // EndUpdate.
    target.EndUpdate();
  };
  unit.Published = {{"TStrings", {strings}}};
  return unit;
}

}  // namespace ferian::script::bindings
