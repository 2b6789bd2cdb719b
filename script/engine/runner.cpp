/*
 * Turns a component's script text into a program and runs it. PrepareRunner replaces a stale
 * runner, RunScript exposes the objects, CompileAndRun compiles once, and RunFrom starts the
 * program. A flag in each runner refuses re-entry, while the run depth and deadline sit in the
 * engine and are shared by nested runs. During a run the program's abort poll checks for a stop
 * request and for the deadline. Loaded can also tie the script to a control's event, which then
 * takes the same path with the sender as extra object.
 */
#include "script/engine/runner.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "script/engine/compiler.h"
#include "script/engine/controls.h"
#include "script/engine/engine.h"

namespace ferian::script {

namespace {

// Copies item by item, because the compiler whose table this is lives only inside CompileAndRun.
std::unique_ptr<TIdentList> CopyIdents(const TIdentList& idents) {
  auto copy = std::make_unique<TIdentList>();
  for (int i = 0; i < idents.Count(); ++i)
    copy->Add(idents.NameAt(i), std::make_unique<TIdentListItem>(idents.At(i)));
  return copy;
}

// Marks a program as running for the length of a run.
class TRunningGuard {
 public:
  explicit TRunningGuard(bool& running) : running_(running) {
    // A constructor that throws gets no destructor call, so a refused second run leaves the flag
    // of the run in progress set.
    if (running_) throw EScriptRunError("The script is already running");
    running_ = true;
  }
  ~TRunningGuard() { running_ = false; }
  TRunningGuard(const TRunningGuard&) = delete;
  TRunningGuard& operator=(const TRunningGuard&) = delete;

 private:
  bool& running_;
};

// One script run more inside the runs going on; the outermost run of a batch
// run, or of an event handler in any run, starts the time limit that every
// run inside it shares.
class TRunTimeLimit {
 public:
  TRunTimeLimit(TScriptEngine& engine, bool handler) : engine_(engine) {
    // Only the run that raises the depth from 0 sets a deadline; a nested run gets the outer one,
    // or none if the outer run has none.
    if (engine_.RunDepth++ > 0) return;
    engine_.RunDeadline.reset();
    const TRuntime* rt = engine_.Components.Runtime;
    // Without a runtime, or with a limit of 0 or less, there is no deadline. The steady clock
    // keeps changes of the system time from moving it.
    if (rt && (rt->CommandLineMode || handler) && rt->settings.ScriptTimeLimit > 0)
      engine_.RunDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(rt->settings.ScriptTimeLimit);
  }
  ~TRunTimeLimit() {
    // This also happens when a run ends with an exception, so the next outermost run starts from
    // depth 0.
    if (--engine_.RunDepth == 0) engine_.RunDeadline.reset();
  }
  TRunTimeLimit(const TRunTimeLimit&) = delete;
  TRunTimeLimit& operator=(const TRunTimeLimit&) = delete;

 private:
  TScriptEngine& engine_;
};

}  // namespace

// ---- THalRuner ------------------------------------------------------------------------------

THalRuner::THalRuner(std::string source, THalComp& component) : source_(std::move(source)), component_(component) {}

THalRuner::~THalRuner() = default;

void THalRuner::AddRunObject(std::string_view name, TComponent& component) {
  auto item = std::make_unique<TObjItem>();
  item->ClassName = AnsiUpperCase(component.Class().Name);
  // The address is stored as that of the TComponent base, so code that resolves the handle must
  // cast it back to TComponent and not directly to a derived class.
  item->Handle = component.Engine().Objects.HandleOf(static_cast<void*>(&component), &component.Class());
  objects_.Add(AnsiUpperCase(name), std::move(item));
}

void THalRuner::CompileAndRun() {
  TScriptEngine& engine = component_.Engine();
  if (!compiled_) {
    if (running_) throw EScriptRunError("The script is already running");
    TRuntime* rt = engine.Components.Runtime;
    THalCompiler compiler(source_, engine, rt ? CompilerPump(*rt) : std::function<void()>());
    compiler.SetObjects(&objects_);
    // The same address that Loaded gives as owner of the bound provider; FindHostVar tells
    // components apart by it.
    compiler.SetOwner(static_cast<const void*>(&component_));
    ++compilations_;
    try {
      output_ = compiler.Compile();
    } catch (...) {
      // The identifiers gathered up to a compile error are kept too; the error then goes on
      // unchanged and compiled_ stays false.
      if (KeepIdentifiers) idents_ = CopyIdents(compiler.Tables().Idents());
      throw;
    }
    if (KeepIdentifiers) idents_ = CopyIdents(compiler.Tables().Idents());
    program_ = std::make_unique<TBinProg>(output_, engine);
    // The poll captures this runner and the runtime without owning them. The runner owns the
    // program, but the runtime has to outlive it.
    if (rt) program_->SetAbortPoll([this, rt, stopPoll = RuntimeAbortPoll(*rt)] { return PollRun(*rt, stopPoll); });
    compiled_ = true;
  }
  if (!CompileOnly) RunFrom(0);
}

void THalRuner::RunFrom(std::int32_t instruction, TRunKind kind) {
  if (!program_) throw std::runtime_error("Compile before run");
  // The running check comes first, so a refused run never touches the depth. Both guards undo
  // their work when RunProgram throws.
  const TRunningGuard guard(running_);
  const TRunTimeLimit limit(component_.Engine(), kind == TRunKind::EventHandler);
  program_->RunProgram(instruction);
}

bool THalRuner::PollRun(TRuntime& rt, const std::function<bool()>& stopPoll) {
  // A stop request is checked first and so wins over an expired deadline. It is reported by the
  // return value, whereas the time limit leaves by an exception that carries the reason.
  if (stopPoll()) return true;
  const TScriptEngine& engine = component_.Engine();
  if (!engine.RunDeadline || std::chrono::steady_clock::now() < *engine.RunDeadline) return false;
  const std::string name = component_.NameForMessages();
  const std::string seconds = std::to_string(rt.settings.ScriptTimeLimit);
  const std::string reason = "он выполнялся дольше "_w + seconds + " с (ScriptTimeLimit в Parvek.ini)"_w;
  rt.WriteLog(LogNowText(rt) + " Скрипт "_w + name + " остановлен: "_w + reason);
  // A deadline exists only in command-line mode or for a handler, so outside command-line mode it
  // must have been a handler.
  const char* limitOf = rt.CommandLineMode ? "a script in a batch run" : "an event handler";
  throw EScriptTimeLimit("Script " + name + " stopped: it ran longer than " + seconds + " s, the time limit of " +
                             limitOf + " (ScriptTimeLimit in Parvek.ini)",
                         reason);
}

// ---- THalComp ---------------------------------------------------------------------------------

THalComp::THalComp(TScriptEngine& engine) : TComponent(engine, engine.Classes.Register("THalComp", "TComponent")) {}

THalComp::~THalComp() {
  // The runner holds a reference to this component, so it goes first, while the component is still
  // whole.
  runner_.reset();
  // Uses the name stored at registration, since the component's Name may have changed since then.
  if (registered_) Engine().HostVars.RemoveHostVarProvider(registeredName_);
  if (controlLink_) {
    TEventValue& value = controlLink_->Event(eventLink_);
    // Clears the event only while it is still this component's; its handler captures this and must
    // not outlive it, but a handler set later by others stays.
    if (value.NativeOwner == this) value = TEventValue{};
  }
}

std::string THalComp::NameForMessages() const {
  if (!ScriptName.empty()) return ScriptName;
  return Name().empty() ? std::string("(script)") : Name();
}

void THalComp::SetScript(std::vector<std::string> lines) {
  script_ = std::move(lines);
  // Only the flag is set here. The old runner stays until PrepareRunner, so RunScript alone would
  // still run the old text.
  changed_ = true;
}

bool THalComp::LoadScriptFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return false;
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final line end adds no empty line, but one in the middle does: "a\r\nb\n" gives a and b,
  // while "a\n\nb" gives a, an empty line and b.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  SetScript(std::move(lines));
  return true;
}

std::string THalComp::ScriptText() const {
  std::string text;
  for (const std::string& line : script_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void THalComp::SetExpression(std::string text) {
  expression_ = std::move(text);
  // An empty expression leaves the present script as it is.
  if (expression_.empty()) return;
  std::string line = "Result:=" + expression_;
  // "A+B" becomes "Result:=A+B;", and "A+B;" gives the same line. The prefix guarantees that
  // back() has a character to read.
  if (line.back() != ';') line += ';';
  SetScript({"begin", std::move(line), "end."});
}

void THalComp::SetControlLink(TComponent* control) {
  controlLink_ = control;
  // Asks for the removal notice on which Notification clears the pointer.
  if (control) FreeNotification(*control);
}

void THalComp::Loaded() {
  TComponent::Loaded();
  if (VarNameTOID && GetVar && SetVar && !registered_) {
    TDynaVars& vars = Engine().HostVars;
    // AddHostVarProvider returns nothing, so the count before and after shows whether the provider
    // was taken. Only then may the destructor remove it.
    const int before = vars.Count();
    vars.AddHostVarProvider(Name(), true, static_cast<const void*>(this), VarNameTOID, GetVar, SetVar);
    // A provider of that name that exists already stays, and is not ours.
    if (vars.Count() > before) {
      registered_ = true;
      registeredName_ = Name();
    }
  }
  if (Designing() || !controlLink_ || eventLink_.empty()) return;
  const TPublishedProp* prop = Engine().Components.Classes.FindProp(&controlLink_->Class(), eventLink_);
  // An unknown property, one that is no event, or an event of another type is passed over silently
  // and the script stays unbound.
  if (!prop || !prop->Event || !SameText(prop->TypeName, "TNotifyEvent")) return;
  TEventValue value;
  value.Native = [this](TComponent* sender, TEventArgs&) { RunScriptWithSender(sender); };
  value.NativeOwner = this;
  controlLink_->SetEvent(prop->Name, std::move(value));
}

void THalComp::Notification(TComponent& removed) {
  TComponent::Notification(removed);
  if (&removed == controlLink_) {
    controlLink_ = nullptr;
    eventLink_.clear();
  }
  if (&removed == extraObject_) extraObject_ = nullptr;
  if (&removed == ExposureRoot) ExposureRoot = nullptr;
}

void THalComp::PrepareRunner(std::string extraName, TComponent* extraObject) {
  if (changed_) {
    // Refused before changed_ is cleared, so the change is not lost and the next call tries again.
    if (runner_ && runner_->Running()) throw EScriptRunError("The script is already running");
    changed_ = false;
    runner_.reset();
    source_.clear();
  }
  if (!runner_) {
    source_ = ScriptText();
    runner_ = std::make_unique<THalRuner>(source_, *this);
  }
  // Overwritten at every call: EvaluateScript, which passes nothing, drops the sender of an
  // earlier event.
  extraName_ = std::move(extraName);
  extraObject_ = extraObject;
  if (extraObject) FreeNotification(*extraObject);
}

void THalComp::RunScript() {
  if (!runner_) throw std::runtime_error("Compile before run");
  // Exposing while the program runs would change nothing the program sees.
  if (!runner_->Running()) {
    // The list is rebuilt for each run, so components added, removed or renamed since the last one
    // are taken into account.
    runner_->ClearRunObjects();
    TComponent* root = ExposureRoot ? ExposureRoot : Owner();
    if (root) {
      if (!dynamic_cast<TScriptForm*>(root)) throw EScriptRunError("Invalid class typecast");
      for (int i = 0; i < root->ComponentCount(); ++i) {
        TComponent& c = root->Components(i);
        if (!c.Name().empty()) runner_->AddRunObject(c.Name(), c);
      }
      // Added after the components, and the first of two equal names stays, so a component named
      // "Self" hides the form. The extra object comes last and yields to both.
      runner_->AddRunObject("Self", *root);
    }
    if (extraObject_ && !extraName_.empty()) runner_->AddRunObject(extraName_, *extraObject_);
  }
  runner_->CompileAndRun();
}

void THalComp::EvaluateScript(Variant& value) {
  PrepareRunner();
  RunScript();
  // Result belongs to the engine, not to this component, so it is read before another run can
  // replace it. If the run throws, value keeps its old content.
  value = Engine().Result;
}

void THalComp::RunScriptWithSender(TComponent* sender) {
  // A null sender is allowed: RunScript then exposes no "Sender" at all.
  PrepareRunner("Sender", sender);
  RunScript();
}

void RegisterScriptComponentClass(TScriptEngine& engine) {
  // Returns the entry that the THalComp constructor also gets, whichever registers first.
  // "TComponent" must be registered by then, or the class becomes a root.
  const TClassInfo& cls = engine.Classes.Register("THalComp", "TComponent");
  engine.Components.Classes.Register(cls,
                                     {
                                         {"Script", "TStrings", false},
                                         {"Expression", "String", false},
                                         {"ControlLink", "TControl", false},
                                         {"EventLink", "String", false},
                                         {"VarNameTOID", "TDynaVarNameTOId", true},
                                         {"GetVar", "TDynaGetVar", true},
                                         {"SetVar", "TDynaSetVar", true},
                                     },
                                     [](TScriptEngine& e, const TClassInfo&) -> std::unique_ptr<TComponent> {
                                       return std::make_unique<THalComp>(e);
                                     });
}

}  // namespace ferian::script
