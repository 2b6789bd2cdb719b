// The script component and its runner: a host creates a THalComp, fills its
// Script (or an Expression), and runs it; the runner compiles the script at
// the first run after each change and runs the compiled program as often as
// asked. Objects reach the script by name: the components of the script
// component's form, the form itself as "Self", and one extra object (such
// as the "Sender" of an event).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/engine/binprog.h"
#include "script/engine/component.h"
#include "script/engine/registry.h"
#include "script/engine/tables.h"

namespace ferian {
class TRuntime;
}

namespace ferian::script {

class THalComp;

class THalRuner {
 public:
  // The source: the script's text, each line followed by CR LF.
  THalRuner(std::string source, THalComp& component);
  ~THalRuner();
  THalRuner(const THalRuner&) = delete;
  THalRuner& operator=(const THalRuner&) = delete;

  // Exposes the component to the script under the name (upper-cased, with
  // its upper-cased class name); the first of two equal names stays.
  void AddRunObject(std::string_view name, TComponent& component);
  void ClearRunObjects() { objects_.Clear(); }
  const TObjCollect& RunObjects() const { return objects_; }

  // Compiles the source when it is not compiled yet (a compile error leaves
  // it uncompiled: the next call compiles again), then, unless compile-only
  // is set, runs the program from its first instruction.
  void CompileAndRun();
  // Runs the compiled program from the instruction. A program that is
  // already running (a handler started while its run waits inside a host
  // routine) is refused with a run error: the two runs would share one
  // program counter.
  // A handler of a window's event runs under the time limit of a batch
  // run's script in every run: nothing else could stop a handler that loops.
  enum class TRunKind : std::uint8_t { Script, EventHandler };
  void RunFrom(std::int32_t instruction, TRunKind kind = TRunKind::Script);

  bool KeepIdentifiers = false;
  bool CompileOnly = false;
  bool Compiled() const { return compiled_; }
  bool Running() const { return running_; }
  // How many times the source was compiled (successfully or not).
  int Compilations() const { return compilations_; }
  TBinProg* Program() const { return program_.get(); }
  // The compiler's identifier table, kept when KeepIdentifiers was set.
  const TIdentList* Identifiers() const { return idents_.get(); }
  THalComp& Component() const { return component_; }

 private:
  // The runtime's stop poll, and the end of a batch run's time limit: a run
  // error naming the script, also written to the log.
  bool PollRun(TRuntime& rt, const std::function<bool()>& stopPoll);

  std::string source_;
  bool compiled_ = false;
  bool running_ = false;
  int compilations_ = 0;
  std::string output_;
  THalComp& component_;
  std::unique_ptr<TBinProg> program_;
  std::unique_ptr<TIdentList> idents_;
  TObjCollect objects_;
};

class THalComp : public TComponent {
 public:
  explicit THalComp(TScriptEngine& engine);
  ~THalComp() override;

  // The script's lines; created holding "begin" and "end.". Any change
  // sets the changed flag.
  const std::vector<std::string>& Script() const { return script_; }
  void SetScript(std::vector<std::string> lines);
  // Reads the lines of a text file (CR LF or LF); false when it cannot be read.
  bool LoadScriptFromFile(const std::string& path);
  // The script's text as one string (lines joined by CR LF).
  std::string ScriptText() const;

  const std::string& Expression() const { return expression_; }
  // Stores the text; a non-empty text becomes the script "begin",
  // "Result:=" + text (";" added when missing) and "end.".
  void SetExpression(std::string text);

  // A control and the name of its notify event that runs this script.
  TComponent* ControlLink() const { return controlLink_; }
  void SetControlLink(TComponent* control);
  const std::string& EventLink() const { return eventLink_; }
  void SetEventLink(std::string name) { eventLink_ = std::move(name); }

  // The host-variable callbacks of this component.
  TDynaVarNameToId VarNameTOID;
  TDynaGetVar GetVar;
  TDynaSetVar SetVar;

  bool Changed() const { return changed_; }
  void SetChanged() { changed_ = true; }
  bool Registered() const { return registered_; }
  // The component whose components are exposed instead of the owner's.
  TComponent* ExposureRoot = nullptr;

  // Registers the bound host-variable provider (when all three callbacks
  // are set) under the component's Name and binds ControlLink's event.
  void Loaded() override;
  void Notification(TComponent& removed) override;

  // Drops the runner when the script changed and makes one when there is
  // none; stores the extra object (either may be empty).
  void PrepareRunner(std::string extraName = {}, TComponent* extraObject = nullptr);
  // "Compile before run" without a runner; otherwise exposes the objects and
  // compiles (when needed) and runs.
  void RunScript();
  // PrepareRunner, RunScript, and the run's Result.
  void EvaluateScript(Variant& value);
  void RunScriptWithSender(TComponent* sender);

  THalRuner* Runner() const { return runner_.get(); }
  // The name under which run errors and the log name the script (the file
  // of a macro or of a form's script, or what the host sets); the
  // component's Name when empty.
  std::string ScriptName;
  std::string NameForMessages() const;
  const std::string& SourceStream() const { return source_; }

 private:
  std::vector<std::string> script_{"begin", "end."};
  std::string expression_;
  TComponent* controlLink_ = nullptr;
  std::string eventLink_;
  bool registered_ = false;
  std::string registeredName_;
  bool changed_ = true;
  std::unique_ptr<THalRuner> runner_;
  std::string source_;
  std::string extraName_;
  TComponent* extraObject_ = nullptr;
};

// THalComp in the engine's component classes (its published properties).
void RegisterScriptComponentClass(TScriptEngine& engine);

}  // namespace ferian::script
