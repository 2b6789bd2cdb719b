// What scripts reach of the host program: the host-routine registry
// (procedures, functions, property getters and setters, each with the
// wrapper the virtual machine calls), the named constants, the host-variable
// providers, and the tables through which object references travel inside
// values (objects by 32-bit handle, classes by name).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "script/engine/tables.h"
#include "script/engine/variant.h"

namespace ferian::script {

// An error while a script runs (a wrapper's refusal, an unknown object).
class EScriptRunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The run of a batch run or an event handler went on past the script time
// limit (ScriptTimeLimit) and was stopped. Reason: the user's words for it
// (Windows-1251).
class EScriptTimeLimit : public EScriptRunError {
 public:
  EScriptTimeLimit(const std::string& what, std::string reason)
      : EScriptRunError(what), reason_(std::move(reason)) {}
  const std::string& Reason() const { return reason_; }

 private:
  std::string reason_;
};

// The run stopped because the check it serves was stopped (the stop flag
// seen at a poll): no fault of the script.
class EScriptStopped : public EScriptRunError {
 public:
  using EScriptRunError::EScriptRunError;
};

// ---- classes and objects ------------------------------------------------------------------

// A class known to scripts: its name and its parent (none for the root).
struct TClassInfo {
  std::string Name;
  const TClassInfo* Parent = nullptr;
};

// The stand-in for the platform's class registry.
class TClassTable {
 public:
  // Registers the class under its parent (looked up by name; none or an
  // unknown parent makes it a root). A second registration keeps the first.
  const TClassInfo& Register(std::string_view name, std::string_view parent = {});
  const TClassInfo* Find(std::string_view name) const;
  static const TClassInfo* ParentOf(const TClassInfo& info) { return info.Parent; }
  // Whether the class is the ancestor or the class itself.
  static bool InheritsFrom(const TClassInfo* info, const TClassInfo* ancestor);

 private:
  std::unordered_map<std::string, std::unique_ptr<TClassInfo>> classes_;
};

// A host object as the engine sees it.
struct TObjectRef {
  void* Object = nullptr;
  const TClassInfo* Class = nullptr;
  explicit operator bool() const { return Object != nullptr; }
};

// The engine's object table: a 64-bit object pointer fits no 32-bit payload,
// so a value carries a handle. Handles are never reused: the handle of a
// forgotten (freed) object resolves to nil.
class TObjectTable {
 public:
  // The object's handle (made on first use). Nil gives 0.
  std::uint32_t HandleOf(void* object, const TClassInfo* cls);
  // The object of a handle; nil for 0, an unknown or a forgotten handle.
  TObjectRef Resolve(std::uint32_t handle) const;
  // Called when a host object is destroyed.
  void Forget(void* object);

  // An object a script created (through a constructor of a binding): marked
  // as the script's, so that the script's Free may destroy it with the
  // deleter. Its handle.
  std::uint32_t AdoptScriptObject(void* object, const TClassInfo* cls, std::function<void(void*)> deleter);
  // Destroys an object the script created and forgets it; false, and
  // nothing done, for any other object.
  bool FreeScriptObject(void* object);
  // Hands an object the script created over to a new owner: no longer the
  // script's to free, it keeps its handle. False for any other object.
  bool ReleaseScriptObject(void* object);
  TObjectTable() = default;
  TObjectTable(const TObjectTable&) = delete;
  TObjectTable& operator=(const TObjectTable&) = delete;
  // Destroys the script's objects that are left.
  ~TObjectTable();

 private:
  std::uint32_t next_ = 1;
  std::unordered_map<std::uint32_t, TObjectRef> byHandle_;
  std::unordered_map<void*, std::uint32_t> byObject_;
  std::unordered_map<void*, std::function<void(void*)>> scriptObjects_;
};

// ---- host routines ----------------------------------------------------------------------------

inline constexpr int kArgCount = 101;  // the argument area: indexes 0..100
using TArgs = std::array<Variant, kArgCount>;

// Every wrapper: the machine's current object (nil for plain routines), the
// entry's member name, the arguments (argument i in element i), the result.
using TWrapper = std::function<void(TObjectRef self, std::string& memberName, TArgs& args, Variant& result)>;

enum TParamKind : std::uint8_t {
  pkValue = 0,
  pkVar = 1,       // by reference: the wrapper's change is copied back
  pkNone = 2,      // as the first kind: no parameters
  pkOpenList = 3,  // an array constructor: element 0 the count, 1..n the values
  pkSetterValue = 4,
};

struct TFunListItem {
  std::string MemberName;
  TWrapper Wrapper;
  std::int32_t ParamCount = 0;
  std::uint8_t ProcFlag = 0;
  std::array<std::uint8_t, kArgCount> ParamKinds{};
  std::uint8_t PropertyFlag = 0;
  std::uint8_t SetterFlag = 0;
};

// Sorted without regard to case; the position of an entry is what compiled
// programs store, so the registry is complete before the first compilation.
class TFunList : public TSortedNameList<TFunListItem> {};

// The common step behind the four registration forms.
void AddFunItem(TFunList& list, std::string_view name, std::string_view memberName, int highestIndex,
                const std::vector<std::uint8_t>& kinds, bool setter, bool property, bool procedure,
                TWrapper wrapper);

void RegisterProc(TFunList& list, std::string_view name, TWrapper wrapper, const std::vector<std::uint8_t>& kinds,
                  int highestIndex);
void RegisterFunc(TFunList& list, std::string_view name, TWrapper wrapper, const std::vector<std::uint8_t>& kinds,
                  int highestIndex);
// The getter under the name; with a setter, the setter under name + "_SET".
void RegisterProperty(TFunList& list, std::string_view name, TWrapper getter, TWrapper setter = nullptr);
// The getter with n indexes; with a setter, name + "_VET" with n + 1 parameters.
void RegisterIndexedProperty(TFunList& list, std::string_view name, int indexCount, TWrapper getter,
                             TWrapper setter = nullptr);

// ---- named constants -------------------------------------------------------------------------

struct TResConstListItem {
  Variant Value;
};
class TResConstList : public TSortedNameList<TResConstListItem> {
 public:
  // A second registration of a name is ignored.
  void RegisterConst(std::string_view name, Variant value);
};

// ---- host variables ---------------------------------------------------------------------------

using TDynaVarNameToId = std::function<int(std::string_view name)>;
using TDynaSetVar = std::function<void(int id, const Variant& value)>;
using TDynaGetVar = std::function<Variant(int id)>;

struct TDynaVarItem {
  std::string Name;  // upper case
  TDynaVarNameToId NameToId;
  TDynaSetVar SetVar;
  TDynaGetVar GetVar;
  bool Bound = false;
  const void* Owner = nullptr;  // the script component a bound provider serves
};

struct THostVarRef {
  int Provider = -1;
  int Id = -1;
};

class TDynaVars {
 public:
  // Adds the provider unless one of that name exists.
  void AddHostVarProvider(std::string_view name, bool bound, const void* owner, TDynaVarNameToId nameToId,
                          TDynaGetVar getVar, TDynaSetVar setVar);
  void RemoveHostVarProvider(std::string_view name);
  // From the last provider added to the first, skipping bound providers of
  // another component: the first that knows the name.
  std::optional<THostVarRef> FindHostVar(std::string_view name, const void* component) const;
  int Count() const { return static_cast<int>(providers_.size()); }
  TDynaVarItem& At(int index) { return *providers_.at(static_cast<std::size_t>(index)); }

 private:
  std::vector<std::unique_ptr<TDynaVarItem>> providers_;
};

// ---- open lists ----------------------------------------------------------------------------------

// Turns an open-list value (element 0 the count n, 1..n the values) into n
// argument copies. A list longer than the capacity is refused with a run
// error (nothing is written past the caller's records).
int OpenListToArgs(const Variant& list, std::vector<Variant>& args, int capacity);
void FreeOpenListArgs(std::vector<Variant>& args);

}  // namespace ferian::script
