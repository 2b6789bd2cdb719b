/*
 * Connects the events of components to procedures of a compiled script. BindComponentEvents
 * replaces the numeric method code of an event property with a THalEvent that carries the method's
 * name. When the event fires, its type's adapter converts the arguments to the declared kinds, and
 * CallScriptHandler copies them into the procedure's variables, runs it and reads them back. The
 * adapter then returns the parameters marked for write-back to the caller. The event types must be
 * registered before binding, since a property whose type is unknown ends up without a handler.
 */
#include "script/engine/events.h"

#include <stdexcept>

#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "script/engine/engine.h"
#include "script/engine/runner.h"

namespace ferian::script {

// ---- the event types ------------------------------------------------------------------------

void TEventList::Register(TEventType type) {
  // Keys are stored in upper case and Find converts the same way, so the case of a type's name
  // doesn't matter.
  std::string key = AnsiUpperCase(type.Name);
  types_.emplace(std::move(key), std::move(type));
}

// Gives null for an unknown name. Bound events keep the returned pointer, so the list has to
// outlive them.
const TEventType* TEventList::Find(std::string_view name) const {
  const auto it = types_.find(AnsiUpperCase(name));
  return it == types_.end() ? nullptr : &it->second;
}

void RegisterEventTypes(TEventList& list) {
  using K = TEventArgKind;
  const TEventParam x{"X", K::Integer, false};
  const TEventParam y{"Y", K::Integer, false};
  const TEventParam shift{"Shift", K::Byte, false};
  // Params leaves out the sender, which HasSender covers. The last flag of a parameter is its
  // write-back: TCloseEvent's Action goes to the handler and returns changed, while TMouseEvent's
  // X only goes in.
  struct TRow {
    const char* Name;
    bool HasSender;
    std::vector<TEventParam> Params;
    bool ResultTrue;
  };
  const TRow rows[] = {
      {"TNotifyEvent", true, {}, false},
      {"TQRNotifyEvent", true, {}, false},
      {"TQRAfterPrintEvent", true, {}, false},
      {"TQRAfterPreviewEvent", true, {}, false},
      {"TCloseEvent", true, {{"Action", K::Byte, true}}, false},
      {"TDragDropEvent", true, {{"Source", K::Object, false}, x, y}, false},
      {"TDragOverEvent",
       true,
       {{"Source", K::Object, false}, x, y, {"State", K::ShortInt, false}, {"Accept", K::Boolean, true}},
       false},
      {"TEndDragEvent", true, {{"Target", K::Object, false}, x, y}, false},
      {"TStartDragEvent", true, {{"DragObject", K::Object, true}}, false},
      {"TKeyPressEvent", true, {{"Key", K::Char, true}}, false},
      {"TQROnNeedDataEvent", true, {{"MoreData", K::Boolean, true}}, false},
      {"TQRNotifyOperationEvent", true, {{"Operation", K::Integer, false}}, false},
      {"TQRBandBeforePrintEvent", true, {{"PrintBand", K::Boolean, true}}, false},
      {"TQRBandAfterPrintEvent", true, {{"BandPrinted", K::Boolean, false}}, false},
      {"TQRReportBeforePrintEvent", true, {{"PrintReport", K::Boolean, true}}, false},
      {"TQRFilterEvent", false, {{"PrintRecord", K::Boolean, true}}, false},
      {"THelpEvent",
       false,
       {{"Command", K::Word, false}, {"Data", K::Integer, false}, {"CallHelp", K::Boolean, true}},
       true},
      {"TCloseQueryEvent", true, {{"CanClose", K::Boolean, true}}, false},
      {"TQRLabelOnPrintEvent", true, {{"Value", K::String, true}}, false},
      {"TQRProgressUpdateEvent", true, {{"Progress", K::Integer, false}}, false},
      {"TQRPageAvailableEvent", true, {{"PageCount", K::Integer, false}}, false},
      {"TMouseEvent", true, {{"Button", K::Byte, false}, shift, x, y}, false},
      {"TMouseMoveEvent", true, {shift, x, y}, false},
      {"TKeyEvent", true, {{"Key", K::Word, true}, shift}, false},
      {"TScrollEvent", true, {{"ScrollCode", K::Byte, false}, {"ScrollPos", K::Integer, true}}, false},
  };
  for (const TRow& row : rows) {
    TEventType type;
    type.Name = row.Name;
    type.HasSender = row.HasSender;
    type.Params = row.Params;
    type.ResultTrue = row.ResultTrue;
    // All types share one adapter, which works from the type's own description; a new row in the
    // table needs no further code.
    type.Adapter = RunEventAdapter;
    list.Register(std::move(type));
  }
}

namespace {

// A value of the kind, as the handler's parameter receives it and as the
// event's caller gets it back.
Variant AsKind(const Variant& value, TEventArgKind kind) {
  // Numbers are cut to the width of the kind, not checked: 300 as a Byte becomes 44, and 200 as a
  // ShortInt becomes -56.
  switch (kind) {
    case TEventArgKind::Object: return Variant::Object(value.Payload32());
    case TEventArgKind::Byte: return Variant::Byte(static_cast<std::uint8_t>(value.AsInteger()));
    case TEventArgKind::ShortInt: return Variant::ShortInt(static_cast<std::int8_t>(value.AsInteger()));
    case TEventArgKind::Integer: return Variant::Int(value.AsInteger());
    case TEventArgKind::Word: return Variant::Word(static_cast<std::uint16_t>(value.AsInteger()));
    case TEventArgKind::Boolean: return Variant::Bool(value.AsBoolean());
    case TEventArgKind::Char: {
      // The first character; an empty text gives character 0.
      const std::string text = value.AsString();
      return Variant::Str(std::string(1, text.empty() ? '\0' : text[0]));
    }
    case TEventArgKind::String: return Variant::Str(value.AsString());
  }
  return value;
}

void ShowScriptMessage(TScriptEngine& engine, const std::string& text) {
  // An engine made without a runtime has nowhere to show the text, so it is dropped.
  if (TRuntime* rt = engine.Components.Runtime) ShowMessageBox(*rt, text, TMsgKind::Plain);
}

// A runner without an identifier table gives null, the same as an unknown name.
const TIdentListItem* FindIdent(THalRuner& runner, std::string_view name) {
  const TIdentList* idents = runner.Identifiers();
  return idents ? idents->Find(name) : nullptr;
}

}  // namespace

// Works on converted copies and writes to args only after the handler has returned, so a handler
// that throws leaves the caller's values unchanged.
void RunEventAdapter(const TEventType& type, THalEvent& event, TComponent* sender, TEventArgs& args) {
  // Missing arguments count as empty values of their kind.
  std::vector<Variant> values;
  values.reserve(type.Params.size());
  for (std::size_t i = 0; i < type.Params.size(); ++i) {
    const Variant given = i < args.Values.size() ? args.Values[i] : Variant();
    values.push_back(AsKind(given, type.Params[i].Kind));
  }
  CallScriptHandler(event, type.HasSender ? sender : nullptr, values);
  // A caller may pass fewer values than the type declares. The list is grown so that each
  // write-back has a place: an empty list for TKeyPressEvent comes back with one value, the key.
  if (args.Values.size() < type.Params.size()) args.Values.resize(type.Params.size());
  for (std::size_t i = 0; i < type.Params.size(); ++i)
    if (type.Params[i].WriteBack) args.Values[i] = AsKind(values[i], type.Params[i].Kind);
  // For these types the result is true whatever the handler did.
  if (type.ResultTrue) args.Result = true;
}

// ---- method names -----------------------------------------------------------------------------

int TMethodNameList::Add(std::string name) {
  // The code is the new count, so codes start at 1 and the name for code n sits at index n - 1.
  names_.emplace_back(std::move(name));
  return Count();
}

// Hands out each name once: an unknown code and a code already taken both give nothing.
std::optional<std::string> TMethodNameList::Take(int code) {
  if (code < 1 || code > Count()) return std::nullopt;
  std::optional<std::string> name = std::move(names_[static_cast<std::size_t>(code - 1)]);
  // A moved-from optional still counts as holding a value, so without this reset a second call
  // would return a leftover string.
  names_[static_cast<std::size_t>(code - 1)].reset();
  return name;
}

// ---- event objects ----------------------------------------------------------------------------

namespace {
// Event objects are no class that scripts know.
const TClassInfo kHalEventClass{"THalEvent", nullptr};
}  // namespace

THalEvent::THalEvent(TScriptEngine& engine, THalComp& script, std::string methodName)
    : TComponent(engine, kHalEventClass), script_(&script), methodName_(std::move(methodName)) {
  FreeNotification(script);
}

THalEvent::~THalEvent() = default;

// The kept entry and runner belong to the script, so they are dropped with it. A later call finds
// no script and reports the procedure as not found.
void THalEvent::Notification(TComponent& removed) {
  TComponent::Notification(removed);
  if (&removed == script_) {
    script_ = nullptr;
    entry_ = nullptr;
    entryRunner_ = nullptr;
  }
}

// Cuts one underscore with digits after it: "Report_2" gives "Report" and "A_1_2" gives "A_1",
// while "My_Form" and "Report_" stay whole.
std::string WithoutNumberSuffix(std::string_view name) {
  const std::size_t underscore = name.rfind('_');
  if (underscore == std::string_view::npos) return std::string(name);
  const std::string_view tail = name.substr(underscore + 1);
  if (tail.empty()) return std::string(name);
  for (const char c : tail)
    if (c < '0' || c > '9') return std::string(name);
  return std::string(name.substr(0, underscore));
}

namespace {

// The handler routine of the event in the kept identifier table.
void FindScriptHandler(THalEvent& event, THalRuner& runner, std::string& handlerName,
                       const TIdentListItem*& entry) {
  // BindComponentEvents puts the event into the form, so the owner's name is the form's. For a
  // form Main_2 and a method OkClick, TMAIN.OKCLICK is tried first, then TMAIN_2.OKCLICK; this way
  // numbered copies of a form share the handlers written for Main.
  const std::string ownerName = event.Owner() ? event.Owner()->Name() : std::string();
  const std::string shortName = WithoutNumberSuffix(ownerName);
  std::string name = AnsiUpperCase("T" + shortName + "." + event.MethodName());
  const TIdentListItem* found = FindIdent(runner, name);
  if ((!found || !found->RoutineFlag) && shortName != ownerName) {
    name = AnsiUpperCase("T" + ownerName + "." + event.MethodName());
    found = FindIdent(runner, name);
  }
  // The error names the last spelling tried. An identifier that isn't a routine counts as not
  // found.
  if (!found || !found->RoutineFlag) throw std::runtime_error("Procedure " + name + " not found");
  handlerName = name;
  entry = found;
}

}  // namespace

// Runs the handler to its end and replaces the entries of args with the parameters' final values.
// Failures are thrown: no compiled program, a script already running, or no such procedure.
void CallScriptHandler(THalEvent& event, TComponent* sender, std::vector<Variant>& args) {
  THalComp* script = event.script_;
  THalRuner* runner = script ? script->Runner() : nullptr;
  if (!runner || !runner->Program()) throw std::runtime_error("Procedure " + event.MethodName() + " not found");
  // Parameters live in the program's own slots, so a second start would write over values the
  // running handler may still use.
  if (runner->Running()) throw EScriptRunError("The script is already running");
  // The lookup is done once per runner. The entry points into that runner's identifier table, so
  // it can't be used with another one.
  if (!event.entry_ || event.entryRunner_ != runner) {
    // Cleared first, because the lookup may throw; the next call then searches again instead of
    // using an old entry.
    event.entry_ = nullptr;
    FindScriptHandler(event, *runner, event.handlerName_, event.entry_);
    event.entryRunner_ = runner;
  }
  const TIdentListItem& entry = *event.entry_;
  if (sender) SetScriptVariable(*runner, event.handlerName_ + ".SENDER", sender->AsVariant());
  // The arguments go to the parameters from the second on; a handler that
  // declares fewer parameters leaves the rest of the arguments as they are.
  const auto params = entry.ParamNames.size();
  // Parameter 0 is the sender's place, so args[0] goes to ParamNames[1]. With Sender and Key
  // declared and two arguments given, only the first is copied. Adding to i, not subtracting from
  // the unsigned params, keeps a routine without parameters from wrapping around.
  for (std::size_t i = 0; i < args.size() && i + 1 < params; ++i)
    SetScriptVariable(*runner, event.handlerName_ + "." + AnsiUpperCase(entry.ParamNames[i + 1]), args[i]);
  // For a routine the entry's Value is a label that still has to be turned into a position; for a
  // variable it is a slot.
  runner->RunFrom(runner->Program()->LabelTarget(entry.Value), THalRuner::TRunKind::EventHandler);
  // Reads back every copied parameter, write-back or not; the adapter picks those the caller gets.
  for (std::size_t i = 0; i < args.size() && i + 1 < params; ++i)
    args[i] = GetScriptVariable(*runner, event.handlerName_ + "." + AnsiUpperCase(entry.ParamNames[i + 1]));
}

// Tells whether the script behind the event is running at all, in this handler or in another. An
// event without a script target gives false.
bool HandlerRunning(const TComponent& component, std::string_view event) {
  const TEventValue* value = component.FindEvent(event);
  if (!value || !value->Target || !value->Target->Script()) return false;
  const THalRuner* runner = value->Target->Script()->Runner();
  return runner && runner->Running();
}

// A missing name shows a message and the run goes on, unlike a missing procedure, which throws.
// Routines are refused because their Value is no slot number.
void SetScriptVariable(THalRuner& runner, std::string_view name, const Variant& value) {
  const TIdentListItem* item = FindIdent(runner, name);
  if (!item || item->RoutineFlag || !runner.Program()) {
    ShowScriptMessage(runner.Component().Engine(), "Parameter " + std::string(name) + " not found");
    return;
  }
  runner.Program()->Slot(item->Value) = value;
}

Variant GetScriptVariable(THalRuner& runner, std::string_view name) {
  const TIdentListItem* item = FindIdent(runner, name);
  if (!item || item->RoutineFlag || !runner.Program()) {
    ShowScriptMessage(runner.Component().Engine(), "Parameter " + std::string(name) + " not found");
    // The caller goes on with this zero in place of the variable's value.
    return Variant::Byte(0);
  }
  return runner.Program()->Slot(item->Value);
}

// ---- binding ----------------------------------------------------------------------------------

void BindComponentEvents(TComponent& component, TComponent& form, THalComp& script, TMethodNameList& methods) {
  TScriptEngine& engine = component.Engine();
  const TEventList& types = *engine.Components.EventTypes;
  for (const TPublishedProp& prop : engine.Components.Classes.PublishedProps(&component.Class(), true)) {
    const TEventValue* current = component.FindEvent(prop.Name);
    // Only events that still carry a bare code are bound, so those already bound or handled
    // natively keep their handler.
    if (!current || current->Type || current->Native) continue;
    const int code = current->Code;
    if (code < 1 || code > methods.Count()) continue;
    // Taking uses the name up, so if two properties carry the same code, the first gets the
    // handler and the second an empty event.
    const std::optional<std::string> method = methods.Take(code);
    const TEventType* type = types.Find(prop.TypeName);
    TEventValue value;
    if (type && method) {
      auto event = std::make_unique<THalEvent>(engine, script, *method);
      value.Type = type;
      // The form owns the event object and frees it; the property only points to it. That
      // ownership also supplies the name used to look up the handler.
      value.Target = &form.Insert(std::move(event));
    }
    // Set even when the value is empty, so that a code with no known type or no name left doesn't
    // stay on the property.
    component.SetEvent(prop.Name, std::move(value));
  }
}

}  // namespace ferian::script
