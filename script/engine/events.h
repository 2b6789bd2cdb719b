// Event binding: the event types whose handlers may be script routines,
// each with the adapter that hands the event's arguments to the handler's
// parameters and writes the by-reference ones back; the event objects
// (THalEvent) that tie one event of one component to one routine of a
// compiled script; and the binding of the events that a form file names.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "script/engine/component.h"
#include "script/engine/tables.h"

namespace ferian::script {

class THalComp;
class THalRuner;

// How an argument of an event reaches the handler's parameter.
enum class TEventArgKind : std::uint8_t {
  Object,    // an object value
  Byte,      // unsigned byte
  ShortInt,  // signed byte
  Integer,
  Word,
  Boolean,
  Char,      // a one-character string; written back as its first character
  String,
};

struct TEventParam {
  const char* Name;
  TEventArgKind Kind;
  bool WriteBack;
};

struct TEventType;
using TEventAdapter = void (*)(const TEventType& type, THalEvent& event, TComponent* sender, TEventArgs& args);

// One event type: whether its handler's first parameter receives the
// sender (else it receives nothing), the arguments after it, and whether
// the event's own result is True.
struct TEventType {
  std::string Name;
  bool HasSender = true;
  std::vector<TEventParam> Params;
  bool ResultTrue = false;
  TEventAdapter Adapter = nullptr;
};

// Sorted by upper-cased type name; a second registration of a name is ignored.
class TEventList {
 public:
  void Register(TEventType type);
  // The type of the name (any case); none when unknown.
  const TEventType* Find(std::string_view name) const;
  int Count() const { return static_cast<int>(types_.size()); }

 private:
  std::map<std::string, TEventType> types_;
};

// The 24 event types of the platform's controls and reports.
void RegisterEventTypes(TEventList& list);
// The adapter of every type: the arguments converted to the parameters'
// kinds, the handler run, the by-reference arguments written back.
void RunEventAdapter(const TEventType& type, THalEvent& event, TComponent* sender, TEventArgs& args);

// The handler names that one form file gives its events: handler k of the
// file has the code value k; a binding takes its name once.
class TMethodNameList {
 public:
  void Clear() { names_.clear(); }
  // Appends the name; its code value.
  int Add(std::string name);
  int Count() const { return static_cast<int>(names_.size()); }
  // The name of code value k (1..Count) and gives it up; none when taken.
  std::optional<std::string> Take(int code);

 private:
  std::vector<std::optional<std::string>> names_;
};

// The event object of one bound event: the script component whose
// program holds the handler and the handler's method name.
class THalEvent : public TComponent {
 public:
  THalEvent(TScriptEngine& engine, THalComp& script, std::string methodName);
  ~THalEvent() override;
  const std::string& MethodName() const { return methodName_; }
  // The handler's qualified name once found ("TFORM1.BUTTON1CLICK").
  const std::string& HandlerName() const { return handlerName_; }
  THalComp* Script() const { return script_; }
  void Notification(TComponent& removed) override;

 private:
  friend void CallScriptHandler(THalEvent& event, TComponent* sender, std::vector<Variant>& args);
  THalComp* script_;
  std::string methodName_;
  std::string handlerName_;
  // The handler's entry in the kept identifier table of that runner; found
  // again when the script component has made a new runner since.
  const TIdentListItem* entry_ = nullptr;
  const THalRuner* entryRunner_ = nullptr;
};

// A name without its trailing "_<number>" ("Form1_2" gives "Form1").
std::string WithoutNumberSuffix(std::string_view name);

// Runs the handler routine of the event: the sender (when there is one) into
// the handler's Sender, the arguments into its parameters from the second
// on, the run from the routine's entry, the parameters read back into the
// arguments. "Procedure %s not found" when the script lacks the handler.
void CallScriptHandler(THalEvent& event, TComponent* sender, std::vector<Variant>& args);

// Whether the event's handler belongs to a script that is running now: a
// change that a handler makes does not run another handler of its own
// script (the engine runs one handler of a script at a time).
bool HandlerRunning(const TComponent& component, std::string_view event);

// Write or read a variable of the runner's program by its qualified name in
// the kept identifier table. A missing name shows "Parameter %S not found";
// a read then gives the unsigned byte 0.
void SetScriptVariable(THalRuner& runner, std::string_view name, const Variant& value);
Variant GetScriptVariable(THalRuner& runner, std::string_view name);

// Binds the events of the component that a form file named (code values
// 1..Count of the list) to routines of the script component's program;
// event objects belong to the form.
void BindComponentEvents(TComponent& component, TComponent& form, THalComp& script, TMethodNameList& methods);

}  // namespace ferian::script
