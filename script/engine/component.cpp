/*
 * Keeps the tree of script components and the per-class tables behind it: what a class publishes,
 * how a component of it is made, and how properties are read and set by name. Lookups by class
 * start at the class itself and climb Parent, so the nearest definition wins. A component owns its
 * children and announces a departure down its tree and to the components linked by
 * FreeNotification. Property access resolves a dotted name part by part, trying the engine's
 * registry before the published getters and setters. Classes have to be registered first, since an
 * unregistered one adds nothing to a lookup.
 */
#include "script/engine/component.h"
#include "script/engine/controls.h"

#include <algorithm>

#include "core/text/text.h"
#include "script/engine/engine.h"
#include "script/engine/events.h"

namespace ferian::script {

// ---- classes ----------------------------------------------------------------------------------

void TComponentClasses::Register(const TClassInfo& info, std::vector<TPublishedProp> props, TComponentFactory create) {
  // The key is the address of the class info, so it must outlive this table. The entry is never
  // altered afterwards, which keeps the pointers given out by Of and FindProp valid.
  if (classes_.count(&info)) return;
  TComponentClass cls;
  cls.Info = &info;
  cls.Props = std::move(props);
  cls.Create = std::move(create);
  classes_.emplace(&info, std::move(cls));
}

const TComponentClass* TComponentClasses::Of(const TClassInfo* info) const {
  const auto it = classes_.find(info);
  return it == classes_.end() ? nullptr : &it->second;
}

std::vector<TPublishedProp> TComponentClasses::PublishedProps(const TClassInfo* info, bool eventsOnly) const {
  std::vector<TPublishedProp> result;
  for (const TClassInfo* c = info; c; c = c->Parent) {
    const TComponentClass* cls = Of(c);
    if (!cls) continue;
    for (const TPublishedProp& prop : cls->Props) {
      if (eventsOnly && !prop.Event) continue;
      // The walk goes from the class upwards, so a name already in the result came from a nearer
      // class and the ancestor's redeclaration is dropped.
      const bool hidden = std::any_of(result.begin(), result.end(),
                                      [&](const TPublishedProp& p) { return SameText(p.Name, prop.Name); });
      if (!hidden) result.push_back(prop);
    }
  }
  std::sort(result.begin(), result.end(), [](const TPublishedProp& a, const TPublishedProp& b) {
    return AnsiUpperCase(a.Name) < AnsiUpperCase(b.Name);
  });
  return result;
}

void TComponentClasses::DefineProperty(const TClassInfo& info, std::string name, TDefinedSetter set) {
  // Adding may move the class's list, so a pointer from FindDefined holds only until the next
  // definition for that same class. Of two definitions of one name in a class, the earlier is
  // found.
  defined_[&info].emplace_back(std::move(name), std::move(set));
}

const TComponentClasses::TDefinedSetter* TComponentClasses::FindDefined(const TClassInfo* info,
                                                                        std::string_view name) const {
  for (const TClassInfo* c = info; c; c = c->Parent) {
    const auto it = defined_.find(c);
    if (it == defined_.end()) continue;
    for (const auto& [own, set] : it->second)
      if (SameText(own, name)) return &set;
  }
  return nullptr;
}

const TPublishedProp* TComponentClasses::FindProp(const TClassInfo* info, std::string_view name) const {
  for (const TClassInfo* c = info; c; c = c->Parent) {
    const TComponentClass* cls = Of(c);
    if (!cls) continue;
    for (const TPublishedProp& prop : cls->Props)
      if (SameText(prop.Name, name)) return &prop;
  }
  return nullptr;
}

std::unique_ptr<TComponent> TComponentClasses::Create(TScriptEngine& engine, const TClassInfo& info) const {
  for (const TClassInfo* c = &info; c; c = c->Parent) {
    const TComponentClass* cls = Of(c);
    // The maker may belong to an ancestor, but it is handed the class asked for, not the one it
    // was found on. A class registered without a maker is passed over.
    if (cls && cls->Create) return cls->Create(engine, info);
  }
  return nullptr;
}

// ---- components -----------------------------------------------------------------------------

TComponent::TComponent(TScriptEngine& engine, const TClassInfo& cls) : engine_(engine), class_(&cls) {}

TComponent::~TComponent() {
  // Derived parts are already gone here, so a Notification on this object runs the base version;
  // the children and linked components still get their own overrides.
  destroying_ = true;
  // The owned components go first, the last inserted first.
  while (!components_.empty()) {
    std::unique_ptr<TComponent> last = std::move(components_.back());
    // Taken off the list before the notification, so the walk over the tree reaches the remaining
    // siblings but not the departing component itself.
    components_.pop_back();
    last->owner_ = nullptr;
    NotifyTree(*last);
    last.reset();
  }
  // Moved to a local list, because the calls below may change freeNotifies_ while the loop runs.
  const std::vector<TComponent*> notifies = std::move(freeNotifies_);
  for (TComponent* other : notifies) {
    // Unlinked here as well as in the base Notification, so that the link goes even when an
    // override does not call the base.
    other->RemoveFreeNotification(*this);
    other->Notification(*this);
  }
  engine_.Objects.Forget(static_cast<void*>(this));
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  // Unnamed components hold an empty name, so an empty search would otherwise match the first of
  // them. The search covers direct children, not their children.
  if (name.empty()) return nullptr;
  for (const auto& c : components_)
    if (SameText(c->name_, name)) return c.get();
  return nullptr;
}

// The component must not be null. Growth of the list moves the pointers, not the components, so
// the returned reference stays good.
TComponent& TComponent::InsertComponent(std::unique_ptr<TComponent> component) {
  component->owner_ = this;
  components_.push_back(std::move(component));
  return *components_.back();
}

int TComponent::ComponentIndex() const {
  if (!owner_) return -1;
  for (std::size_t i = 0; i < owner_->components_.size(); ++i)
    if (owner_->components_[i].get() == this) return static_cast<int>(i);
  return -1;
}

void TComponent::SetComponentIndex(int index) {
  const int current = ComponentIndex();
  if (current < 0) return;
  auto& list = owner_->components_;
  const int last = static_cast<int>(list.size()) - 1;
  // An index past the end means the last place: with four components, 9 becomes 3.
  index = std::clamp(index, 0, last);
  if (index == current) return;
  std::unique_ptr<TComponent> self = std::move(list[static_cast<std::size_t>(current)]);
  // The index counts in the finished list, so no correction is needed after the erase. Moving A of
  // A B C D to 2 leaves B C D, and inserting at 2 gives B C A D.
  list.erase(list.begin() + current);
  list.insert(list.begin() + index, std::move(self));
}

// The tree is notified even when the caller keeps the component alive. Dropping the result frees
// it, which is how FreeComponent works; a component that is not a direct child gives null and no
// notification.
std::unique_ptr<TComponent> TComponent::RemoveComponent(TComponent& component) {
  const auto it = std::find_if(components_.begin(), components_.end(),
                               [&](const std::unique_ptr<TComponent>& c) { return c.get() == &component; });
  if (it == components_.end()) return nullptr;
  std::unique_ptr<TComponent> result = std::move(*it);
  components_.erase(it);
  result->owner_ = nullptr;
  NotifyTree(*result);
  return result;
}

// Both lists get an entry, because a dying component walks its own list to find whom to tell. The
// link therefore works both ways: if the asker goes first, the other is notified. Repeated
// requests add nothing.
void TComponent::FreeNotification(TComponent& other) {
  if (&other == this) return;
  if (std::find(other.freeNotifies_.begin(), other.freeNotifies_.end(), this) == other.freeNotifies_.end())
    other.freeNotifies_.push_back(this);
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), &other) == freeNotifies_.end())
    freeNotifies_.push_back(&other);
}

void TComponent::RemoveFreeNotification(TComponent& other) {
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), &other), freeNotifies_.end());
}

// An override should call this base version, or the components owned below never hear of the
// removal. It must not add or remove children of a component whose list is being walked here.
void TComponent::Notification(TComponent& removed) {
  RemoveFreeNotification(removed);
  for (const auto& c : components_) c->Notification(removed);
}

void TComponent::NotifyTree(TComponent& removed) { Notification(removed); }

// Creates an empty value on first use, so this suits setting; FindEvent looks without adding. The
// key is upper-cased, making "OnClick" and "ONCLICK" the same event.
TEventValue& TComponent::Event(std::string_view name) { return events_[AnsiUpperCase(name)]; }

const TEventValue* TComponent::FindEvent(std::string_view name) const {
  const auto it = events_.find(AnsiUpperCase(name));
  return it == events_.end() ? nullptr : &it->second;
}

bool TComponent::FireEvent(std::string_view name, TEventArgs& args) {
  const TEventValue* found = FindEvent(name);
  if (!found) return false;
  // A copy: the handler may change or free what it was called through.
  const TEventValue value = *found;
  // A script handler takes precedence over a host one. A value holding just a form file's Code
  // counts as Assigned but runs nothing here, so the result is false until it is bound.
  if (value.Type && value.Target) {
    value.Type->Adapter(*value.Type, *value.Target, this, args);
    return true;
  }
  if (value.Native) {
    value.Native(this, args);
    return true;
  }
  return false;
}

// The void pointer must be made from a TComponent pointer, as here and in RefOf, because
// ComponentOf casts it straight back to that type.
Variant TComponent::AsVariant() { return engine_.ObjectToVariant(static_cast<void*>(this), class_); }

TObjectRef RefOf(TComponent& component) { return TObjectRef{static_cast<void*>(&component), &component.Class()}; }

TComponent* ComponentOf(const TScriptEngine& engine, TObjectRef ref) {
  if (!ref || !ref.Class) return nullptr;
  static_cast<void>(engine);
  // Only classes under TComponent are component classes; every object of
  // such a class travels as the TComponent it is.
  for (const TClassInfo* c = ref.Class; c; c = c->Parent)
    if (SameText(c->Name, "TComponent")) return static_cast<TComponent*>(ref.Object);
  return nullptr;
}

// ---- properties through the registry -------------------------------------------------------

int FindMemberEntry(const TScriptEngine& engine, const TClassInfo* cls, std::string_view member) {
  for (const TClassInfo* c = cls; c; c = c->Parent) {
    const int at = engine.Functions.IndexOf(AnsiUpperCase(c->Name) + "." + AnsiUpperCase(member));
    if (at >= 0) return at;
  }
  return -1;
}

namespace {

Variant CallEntry(TScriptEngine& engine, int entry, TObjectRef self, TArgs& args) {
  TFunListItem& item = engine.Functions.At(entry);
  Variant result;
  item.Wrapper(self, item.MemberName, args, result);
  return result;
}

// Walks the getters of a dotted name up to its last part.
TObjectRef WalkToOwnerOf(TScriptEngine& engine, TObjectRef object, std::string_view& name) {
  // For "Font.Name" the first pass reads Font, makes its value the object and leaves "Name"; with
  // no dot left the loop ends. The name is a reference, so the caller goes on with that last part.
  for (std::size_t dot = name.find('.'); dot != std::string_view::npos; dot = name.find('.')) {
    const std::string_view part = name.substr(0, dot);
    const int entry = FindMemberEntry(engine, object.Class, part);
    const TPublishedProp* published = entry < 0 ? engine.Components.Classes.FindProp(object.Class, part) : nullptr;
    if (entry < 0 && (!published || !published->Get))
      throw EScriptRunError("Property " + std::string(part) + " does not exist");
    TArgs args;
    Variant value;
    if (entry >= 0) {
      value = CallEntry(engine, entry, object, args);
    } else {
      std::string member = published->Name;
      published->Get(object, member, args, value);
    }
    // The class comes along with the new object, so the next part is looked up in the class of
    // what the getter returned.
    object = engine.VariantToObject(value);
    if (!object) throw EScriptRunError("Property " + std::string(part) + " holds no object");
    name.remove_prefix(dot + 1);
  }
  return object;
}

}  // namespace

void SetObjectProperty(TScriptEngine& engine, TObjectRef object, std::string_view name, const Variant& value) {
  if (!object) throw EScriptRunError("Object is nil: " + std::string(name));
  object = WalkToOwnerOf(engine, object, name);
  // Setters are separate entries: "Caption" on a TButton is sought as "TBUTTON.CAPTION_SET", then
  // under the parent classes.
  const int entry = FindMemberEntry(engine, object.Class, std::string(name) + "_SET");
  TArgs args;
  args[0] = value;
  if (entry >= 0) {
    CallEntry(engine, entry, object, args);
    return;
  }
  const TPublishedProp* published = engine.Components.Classes.FindProp(object.Class, name);
  if (!published || !published->Set) throw EScriptRunError("Property " + std::string(name) + " does not exist");
  std::string member = published->Name;
  Variant none;
  published->Set(object, member, args, none);
}

Variant GetObjectProperty(TScriptEngine& engine, TObjectRef object, std::string_view name) {
  if (!object) throw EScriptRunError("Object is nil: " + std::string(name));
  object = WalkToOwnerOf(engine, object, name);
  const int entry = FindMemberEntry(engine, object.Class, name);
  TArgs args;
  if (entry < 0) {
    // A property only form files reach (a label's Font).
    const TPublishedProp* published = engine.Components.Classes.FindProp(object.Class, name);
    if (!published || !published->Get) throw EScriptRunError("Property " + std::string(name) + " does not exist");
    std::string member = published->Name;
    Variant value;
    published->Get(object, member, args, value);
    return value;
  }
  // A registry entry may also be a method or take parameters; neither can be read as a plain
  // value. The published getter is not tried once an entry exists.
  if (engine.Functions.At(entry).PropertyFlag == 0 || engine.Functions.At(entry).ParamCount != 0)
    throw EScriptRunError("Property " + std::string(name) + " does not exist");
  return CallEntry(engine, entry, object, args);
}

// ---- the engine's part --------------------------------------------------------------------

TScriptComponents::TScriptComponents() : EventTypes(std::make_unique<TEventList>()) {
  RegisterEventTypes(*EventTypes);
}
// Defined here because the header merely declares TEventList, and unique_ptr needs the full type
// to delete it. Members go in reverse order: Screen and Application before the event types and
// class tables.
TScriptComponents::~TScriptComponents() = default;

TComponent& ScriptApplication(TScriptEngine& engine) {
  std::unique_ptr<TComponent>& app = engine.Components.Application;
  if (!app) {
    if (const TClassInfo* cls = engine.Classes.Find("TApplication")) app = engine.Components.Classes.Create(engine, *cls);
    // Covers both a missing TApplication class and one for which no maker was found, so the caller
    // gets an application either way.
    if (!app) app = std::make_unique<TComponent>(engine, engine.Classes.Register("TComponent"));
    app->SetName("Application");
  }
  return *app;
}

void IScriptFormUi::RunModal(TScriptForm& form) {
  throw EScriptRunError("Cannot show the form " + form.Name() + " modally");
}

namespace {
// Held without ownership: whoever sets it must clear it with null before the UI object goes.
IScriptFormUi* gFormUi = nullptr;
}

IScriptFormUi* ScriptFormUi() { return gFormUi; }
void SetScriptFormUi(IScriptFormUi* ui) { gFormUi = ui; }

}  // namespace ferian::script
