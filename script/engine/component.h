// The component model that scripts and form files reach: components with a
// Name, an Owner that owns them and the Components they own, each of a class
// of the engine's class table. Each class lists its published properties and
// its event properties (name and event type); a component holds the values
// of its events (a form file's handler number, or the bound handler). The
// values of the other properties live in the classes that the bindings
// build on TComponent and are read and set through the registry's getter and
// "_SET" entries, as a script reads and sets them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "script/engine/registry.h"
#include "script/engine/variant.h"

namespace ferian {
class TRuntime;
}

namespace ferian::script {

class TScriptEngine;
class TComponent;
class THalEvent;
struct TEventType;
class TEventList;

// The arguments of an event as its caller passes them (the sender apart),
// in the order of the event type; the handler's by-reference arguments come
// back in the same elements. Result is the event's own result (THelpEvent).
struct TEventArgs {
  std::vector<Variant> Values;
  bool Result = false;
};

// The value of an event property: nothing, the handler number that a form
// file gave it (before binding), a script handler (the event object and its
// type's adapter), or a handler of the host program.
struct TEventValue {
  int Code = 0;
  const TEventType* Type = nullptr;
  THalEvent* Target = nullptr;
  std::function<void(TComponent* sender, TEventArgs& args)> Native;
  const void* NativeOwner = nullptr;  // who set the host handler
  bool Assigned() const { return Code != 0 || (Type && Target) || Native; }
};

// A published property of a class: its name and type name; an event
// property's type is its event type ("TNotifyEvent").
struct TPublishedProp {
  std::string Name;
  std::string TypeName;
  bool Event = false;
  // How a form file sets a published property that scripts do not reach (a
  // font's name, the lines of a list); the others go through their "_SET"
  // entries. The value comes as the only argument. An object property that
  // scripts do not reach (a label's font) has its getter, for the names
  // that go through it ("Font.Name").
  TWrapper Set = nullptr;
  TWrapper Get = nullptr;
};

using TComponentFactory = std::function<std::unique_ptr<TComponent>(TScriptEngine& engine, const TClassInfo& cls)>;

struct TComponentClass {
  const TClassInfo* Info = nullptr;
  std::vector<TPublishedProp> Props;  // the class's own, not its ancestors'
  TComponentFactory Create;           // none: the nearest ancestor's
};

// The published information and the makers of the component classes, beside
// the class table; filled at start-up as the class table is.
class TComponentClasses {
 public:
  // A second registration of a class is ignored.
  void Register(const TClassInfo& info, std::vector<TPublishedProp> props, TComponentFactory create = nullptr);
  const TComponentClass* Of(const TClassInfo* info) const;
  // The published properties of the class and its ancestors, sorted by name
  // (as the platform lists them); events only when asked.
  std::vector<TPublishedProp> PublishedProps(const TClassInfo* info, bool eventsOnly = false) const;
  // The published property of the name (any case), the class's own first.
  const TPublishedProp* FindProp(const TClassInfo* info, std::string_view name) const;
  // A new component of the class through the nearest maker; none when no
  // class on the way up has one.
  std::unique_ptr<TComponent> Create(TScriptEngine& engine, const TClassInfo& info) const;

  // A property that only form files set, as the platform's filer reads the
  // properties a class defines for itself (a picture's Data): scripts have
  // no member for it. Found for the class or an ancestor, any case.
  using TDefinedSetter = std::function<void(TScriptEngine& engine, TObjectRef object, const Variant& value)>;
  void DefineProperty(const TClassInfo& info, std::string name, TDefinedSetter set);
  const TDefinedSetter* FindDefined(const TClassInfo* info, std::string_view name) const;

 private:
  std::unordered_map<const TClassInfo*, TComponentClass> classes_;
  std::unordered_map<const TClassInfo*, std::vector<std::pair<std::string, TDefinedSetter>>> defined_;
};

class TComponent {
 public:
  TComponent(TScriptEngine& engine, const TClassInfo& cls);
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TScriptEngine& Engine() const { return engine_; }
  const TClassInfo& Class() const { return *class_; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TComponent* Owner() const { return owner_; }

  // The owned components, in the order they were inserted.
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent& Components(int index) const { return *components_.at(static_cast<std::size_t>(index)); }
  // The owned component of the name (any case); none when absent.
  TComponent* FindComponent(std::string_view name) const;
  // Takes ownership of the component; the reference stays valid until the
  // component is freed.
  TComponent& InsertComponent(std::unique_ptr<TComponent> component);
  template <class T>
  T& Insert(std::unique_ptr<T> component) {
    T& result = *component;
    InsertComponent(std::move(component));
    return result;
  }
  // The component's place among its owner's components (-1 without an
  // owner); setting it moves the component there (clamped to the list).
  int ComponentIndex() const;
  void SetComponentIndex(int index);
  // A number the host or the script keeps with the component.
  std::int32_t Tag = 0;
  // Gives up an owned component (none when it is not ours).
  std::unique_ptr<TComponent> RemoveComponent(TComponent& component);
  // Frees an owned component; a component without an owner is freed by
  // whoever holds it.
  void FreeComponent(TComponent& component) { RemoveComponent(component).reset(); }

  // Asks that Notification of this component be called when the other one
  // is freed (the owner's tree hears of it anyway).
  void FreeNotification(TComponent& other);
  // Called when a component this one may refer to is being freed.
  virtual void Notification(TComponent& removed);
  // Called when the component's properties have been read from a form file.
  virtual void Loaded() {}
  // A published value of a form file that the component takes itself: a
  // property that no binding sets, or a reference to another component of
  // the form by its name (resolved in Loaded). False: the bindings set it.
  virtual bool SetPublishedValue(std::string_view name, const Variant& value) { return false; }
  // True while a form file's properties are being set (before Loaded): a
  // value that depends on others the file gives later is kept as given.
  bool Loading() const { return loading_; }
  void SetLoading(bool loading) { loading_ = loading; }
  // The component is being designed (never, on this system).
  bool Designing() const { return false; }

  // Events.
  TEventValue& Event(std::string_view name);
  const TEventValue* FindEvent(std::string_view name) const;
  void SetEvent(std::string_view name, TEventValue value) { Event(name) = std::move(value); }
  // Runs the handler of the event, when one is set; false when none ran.
  bool FireEvent(std::string_view name, TEventArgs& args);

  // The component as a script value.
  Variant AsVariant();

 private:
  void NotifyTree(TComponent& removed);
  void RemoveFreeNotification(TComponent& other);

  TScriptEngine& engine_;
  const TClassInfo* class_;
  std::string name_;
  TComponent* owner_ = nullptr;
  std::vector<std::unique_ptr<TComponent>> components_;
  std::vector<TComponent*> freeNotifies_;
  std::unordered_map<std::string, TEventValue> events_;  // upper-cased names
  bool destroying_ = false;
  bool loading_ = false;
};

// The component a reference names, when its class is a component class of
// the engine (the bindings' receivers); none otherwise.
TComponent* ComponentOf(const TScriptEngine& engine, TObjectRef ref);

// A form (controls.h): a windowed control that a person may see.
class TScriptForm;

// ---- properties through the registry -------------------------------------------------------

// The registry entry of a member for the class or the nearest ancestor that
// has it ("TBUTTON.CAPTION_SET", then "TCONTROL.CAPTION_SET", ...); -1 when none.
int FindMemberEntry(const TScriptEngine& engine, const TClassInfo* cls, std::string_view member);
// Sets a property through its "_SET" entry, or reads it through its getter;
// a dotted name ("Font.Name") goes through the getters of the objects on the
// way. A property without an entry is a run error.
void SetObjectProperty(TScriptEngine& engine, TObjectRef object, std::string_view name, const Variant& value);
Variant GetObjectProperty(TScriptEngine& engine, TObjectRef object, std::string_view name);
TObjectRef RefOf(TComponent& component);

// ---- the windows of forms ------------------------------------------------------------------

// The UI layer shows script forms; the libraries never make a window.
class IScriptFormUi {
 public:
  virtual ~IScriptFormUi() = default;
  // Whether there is a display to show forms on.
  virtual bool HasDisplay() const = 0;
  // Shows the form (not modally); its window closes through TScriptForm::Close.
  virtual void ShowForm(TScriptForm& form) = 0;
  // The form is freed: its window goes.
  virtual void FormFreed(TScriptForm& form) = 0;
  // Asks a person for a line of text: the box's caption, its prompt, and
  // the value in it at first; true with the value entered when the person
  // confirmed, false (the value as it was) when cancelled.
  virtual bool InputQuery(std::string_view caption, std::string_view prompt, std::string& value) { return false; }
  // Shows the form modally and returns when the form's modal result is set
  // (or its window is closed: mrCancel). A UI without modal windows refuses.
  virtual void RunModal(TScriptForm& form);
  // Prints the form's image on the default printer; false without one.
  virtual bool PrintForm(TScriptForm&) { return false; }
  // Frees the form once the handler that released it has returned (a UI
  // that cannot leaves it hidden, to be freed with its owner).
  virtual void ReleaseForm(TScriptForm&) {}
  // The screen: its size in pixels and its font families (none without a display).
  virtual int ScreenWidth() const { return 0; }
  virtual int ScreenHeight() const { return 0; }
  virtual std::vector<std::string> FontFamilies() const { return {}; }
  // Runs a common dialog of the bindings (open, save, colour, font, printer
  // set-up, print, find, replace) over its model: true when the person
  // confirmed, with the choice written back into the dialog.
  virtual bool ExecuteDialog(TComponent&) { return false; }
  // The form whose window is active (none when no script form is).
  virtual TScriptForm* ActiveForm() const { return nullptr; }
  // The text on the clipboard (empty without windows).
  virtual std::string ClipboardText() const { return {}; }
};

// What the engine keeps of the component model: the published information
// of the classes, the application that owns the forms of "RunForm", and the
// runtime of the run (message boxes, pump and stop poll; none in a test that
// builds an engine of its own).
struct TScriptComponents {
  TComponentClasses Classes;
  // The event types whose handlers may be script routines.
  std::unique_ptr<TEventList> EventTypes;
  std::unique_ptr<TComponent> Application;
  // The screen object of the forms unit (made on first use).
  std::unique_ptr<TComponent> Screen;
  TRuntime* Runtime = nullptr;
  TScriptComponents();
  ~TScriptComponents();
  TScriptComponents(const TScriptComponents&) = delete;
  TScriptComponents& operator=(const TScriptComponents&) = delete;
};
// The owner of the forms that scripts show (made on first use, of the class
// TApplication when the forms unit registered it).
TComponent& ScriptApplication(TScriptEngine& engine);

// The form UI of the process (set by the windows module while it runs;
// none for a run without a display).
IScriptFormUi* ScriptFormUi();
void SetScriptFormUi(IScriptFormUi* ui);

}  // namespace ferian::script
