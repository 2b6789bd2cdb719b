/*
 * Fills and searches the tables that tie scripts to their host. The registration forms for
 * routines and properties all end in AddFunItem, which settles the parameter count and kinds
 * stored beside each wrapper. Objects live in two maps, pointer to handle and handle to pointer
 * with class, that must change together; a third map marks the objects a script may free. Host
 * variables are resolved by asking providers for an id, and the open-list helpers unpack an array
 * value into plain arguments.
 */
#include "script/engine/registry.h"

#include <algorithm>

#include "core/text/text.h"

namespace ferian::script {

// ---- classes and objects ------------------------------------------------------------------

const TClassInfo& TClassTable::Register(std::string_view name, std::string_view parent) {
  // Keys are upper-cased, so names that differ only in case are one class, while Name keeps the
  // spelling of the first registration.
  const std::string key = AnsiUpperCase(name);
  auto it = classes_.find(key);
  if (it != classes_.end()) return *it->second;
  auto info = std::make_unique<TClassInfo>();
  info->Name = std::string(name);
  // The parent is looked up once, here, so it must be registered before its children; registering
  // it later does not attach them.
  info->Parent = parent.empty() ? nullptr : Find(parent);
  // The map owns the info through a pointer, so this address survives a rehash; callers and Parent
  // links depend on that.
  const TClassInfo& result = *info;
  classes_.emplace(key, std::move(info));
  return result;
}

const TClassInfo* TClassTable::Find(std::string_view name) const {
  const auto it = classes_.find(AnsiUpperCase(name));
  return it == classes_.end() ? nullptr : it->second.get();
}

bool TClassTable::InheritsFrom(const TClassInfo* info, const TClassInfo* ancestor) {
  // Compares addresses, not names, so both infos must come from the same table. A null info or a
  // null ancestor gives false.
  for (; info; info = info->Parent)
    if (info == ancestor) return true;
  return false;
}

std::uint32_t TObjectTable::HandleOf(void* object, const TClassInfo* cls) {
  if (!object) return 0;
  const auto it = byObject_.find(object);
  // A known object keeps its first handle and its first class; the class passed now is ignored.
  if (it != byObject_.end()) return it->second;
  const std::uint32_t handle = next_++;
  byHandle_.emplace(handle, TObjectRef{object, cls});
  byObject_.emplace(object, handle);
  return handle;
}

TObjectRef TObjectTable::Resolve(std::uint32_t handle) const {
  const auto it = byHandle_.find(handle);
  return it == byHandle_.end() ? TObjectRef{} : it->second;
}

void TObjectTable::Forget(void* object) {
  const auto it = byObject_.find(object);
  if (it == byObject_.end()) return;
  // Both maps lose the entry: old handles then resolve to nil, and a new object at the same
  // address gets a fresh handle instead of inheriting this one.
  byHandle_.erase(it->second);
  byObject_.erase(it);
}

std::uint32_t TObjectTable::AdoptScriptObject(void* object, const TClassInfo* cls,
                                              std::function<void(void*)> deleter) {
  const std::uint32_t handle = HandleOf(object, cls);
  // Without a deleter the object still gets a handle but is not marked as the script's, so
  // FreeScriptObject refuses it.
  if (object && deleter) scriptObjects_[object] = std::move(deleter);
  return handle;
}

bool TObjectTable::FreeScriptObject(void* object) {
  const auto it = scriptObjects_.find(object);
  if (it == scriptObjects_.end()) return false;
  // The deleter is moved out and every entry removed before it is called, so a destructor that
  // calls back into this table finds the object already gone.
  const std::function<void(void*)> deleter = std::move(it->second);
  scriptObjects_.erase(it);
  Forget(object);
  deleter(object);
  return true;
}

bool TObjectTable::ReleaseScriptObject(void* object) { return scriptObjects_.erase(object) > 0; }

TObjectTable::~TObjectTable() {
  // The loop walks a local map, so a deleter that calls Forget or FreeScriptObject cannot disturb
  // the iteration. The handle maps still exist at this point.
  auto left = std::move(scriptObjects_);
  for (auto& [object, deleter] : left) deleter(object);
}

// ---- host routines ----------------------------------------------------------------------------

void AddFunItem(TFunList& list, std::string_view name, std::string_view memberName, int highestIndex,
                const std::vector<std::uint8_t>& kinds, bool setter, bool property, bool procedure,
                TWrapper wrapper) {
  auto item = std::make_unique<TFunListItem>();
  // pkNone counts only as the first kind; highestIndex is then ignored and ParamCount stays 0.
  const bool none = !kinds.empty() && kinds[0] == pkNone;
  if (!none) {
    // At most 100 parameters; the kinds are copied up to index 100.
    item->ParamCount = std::min(100, std::max(highestIndex, -1) + 1);
    // With highestIndex 2 the count is 3 and last is 2; with -1 or less the count is 0 and the
    // loop does not run.
    const int last = std::min(std::max(highestIndex, -1), kArgCount - 1);
    for (int i = 0; i <= last; ++i) {
      const auto at = static_cast<std::size_t>(i);
      // Missing kinds default to by value: {pkVar} with highestIndex 2 gives pkVar, pkValue,
      // pkValue.
      item->ParamKinds[at] = at < kinds.size() ? kinds[at] : static_cast<std::uint8_t>(pkValue);
    }
  } else {
    item->ParamKinds[0] = pkNone;
  }
  item->MemberName = std::string(memberName);
  item->Wrapper = std::move(wrapper);
  item->SetterFlag = setter ? 1 : 0;
  item->PropertyFlag = property ? 1 : 0;
  item->ProcFlag = procedure ? 1 : 0;
  list.Append(name, std::move(item));
}

namespace {

// The registered name after its first "." (the whole name without one).
std::string MemberOf(std::string_view name) {
  const std::size_t dot = name.find('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

}  // namespace

void RegisterProc(TFunList& list, std::string_view name, TWrapper wrapper, const std::vector<std::uint8_t>& kinds,
                  int highestIndex) {
  AddFunItem(list, name, MemberOf(name), highestIndex, kinds, false, false, true, std::move(wrapper));
}

void RegisterFunc(TFunList& list, std::string_view name, TWrapper wrapper, const std::vector<std::uint8_t>& kinds,
                  int highestIndex) {
  AddFunItem(list, name, MemberOf(name), highestIndex, kinds, false, false, false, std::move(wrapper));
}

void RegisterProperty(TFunList& list, std::string_view name, TWrapper getter, TWrapper setter) {
  const std::string member = MemberOf(name);
  AddFunItem(list, name, member, 0, {pkNone}, false, true, false, std::move(getter));
  // An empty setter adds no second entry, which leaves the property without a "_SET" name. Both
  // entries carry the same member name, and the setter has one parameter.
  if (setter) AddFunItem(list, std::string(name) + "_SET", member, 0, {pkValue}, true, true, false, std::move(setter));
}

void RegisterIndexedProperty(TFunList& list, std::string_view name, int indexCount, TWrapper getter,
                             TWrapper setter) {
  const std::string member = MemberOf(name);
  // A negative count is raised to 0 first, because converted to an unsigned size it would ask for
  // a huge vector.
  std::vector<std::uint8_t> kinds(static_cast<std::size_t>(std::max(indexCount, 0)), pkValue);
  AddFunItem(list, name, member, indexCount - 1, indexCount > 0 ? kinds : std::vector<std::uint8_t>{pkNone}, false,
             true, false, std::move(getter));
  if (setter) {
    // The new value follows the indexes: with two indexes the kinds are pkValue, pkValue,
    // pkSetterValue, and the highest index 2 makes three parameters.
    kinds.push_back(pkSetterValue);
    AddFunItem(list, std::string(name) + "_VET", member, indexCount, kinds, true, true, false, std::move(setter));
  }
}

// ---- named constants -------------------------------------------------------------------------

void TResConstList::RegisterConst(std::string_view name, Variant value) {
  auto item = std::make_unique<TResConstListItem>();
  item->Value = std::move(value);
  Append(name, std::move(item));
}

// ---- host variables ---------------------------------------------------------------------------

void TDynaVars::AddHostVarProvider(std::string_view name, bool bound, const void* owner, TDynaVarNameToId nameToId,
                                   TDynaGetVar getVar, TDynaSetVar setVar) {
  const std::string upper = AnsiUpperCase(name);
  for (const auto& p : providers_)
    if (p->Name == upper) return;
  auto item = std::make_unique<TDynaVarItem>();
  item->Name = upper;
  item->Bound = bound;
  item->Owner = owner;
  item->NameToId = std::move(nameToId);
  item->GetVar = std::move(getVar);
  item->SetVar = std::move(setVar);
  providers_.push_back(std::move(item));
}

void TDynaVars::RemoveHostVarProvider(std::string_view name) {
  const std::string upper = AnsiUpperCase(name);
  // Erasing moves later providers down, so a THostVarRef found before may afterwards name another
  // provider or none.
  providers_.erase(std::remove_if(providers_.begin(), providers_.end(),
                                  [&](const std::unique_ptr<TDynaVarItem>& p) { return p->Name == upper; }),
                   providers_.end());
}

std::optional<THostVarRef> TDynaVars::FindHostVar(std::string_view name, const void* component) const {
  // Going backwards lets a later provider hide an earlier one that knows the same name.
  for (int i = static_cast<int>(providers_.size()) - 1; i >= 0; --i) {
    const TDynaVarItem& p = *providers_[static_cast<std::size_t>(i)];
    if (p.Bound && p.Owner != component) continue;
    if (!p.NameToId) continue;
    const int id = p.NameToId(name);
    // Only -1 means unknown; any other id, even a negative one, is accepted.
    if (id != -1) return THostVarRef{i, id};
  }
  return std::nullopt;
}

// ---- open lists ----------------------------------------------------------------------------------

int OpenListToArgs(const Variant& list, std::vector<Variant>& args, int capacity) {
  // Cleared before the checks, so a refused list leaves no arguments from an earlier call.
  args.clear();
  if (!list.IsArray()) throw EScriptRunError("Open list expected");
  const TVarArray& array = list.ArrayValue();
  if (array.Items.empty()) return 0;
  const std::int64_t count = array.Items.front().AsInt64();
  // Three elements starting with 2 pass, since the values sit at 1 and 2; a count of 3 would need
  // an element 3 and is refused.
  if (count < 0 || count >= static_cast<std::int64_t>(array.Items.size()))
    throw EScriptRunError("Open list count out of range");
  if (count > capacity) throw EScriptRunError("Too many arguments: " + IntToStr(count) + " (at most " + IntToStr(capacity) + ")");
  for (std::int64_t i = 1; i <= count; ++i) args.push_back(array.Items[static_cast<std::size_t>(i)]);
  return static_cast<int>(count);
}

void FreeOpenListArgs(std::vector<Variant>& args) { args.clear(); }

}  // namespace ferian::script
