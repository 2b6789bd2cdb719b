// The script component and its runner: scripts and expressions, compile once
// and run many, objects exposed by name, host variables of the component,
// the link to a control's event, re-entrant runs, and the component model.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/engine.h"
#include "script/engine/events.h"
#include "script/engine/formfile.h"
#include "script/engine/runner.h"
#include "tests/support/temp_dir.h"

namespace ferian::script {
namespace {

// A component with a property bag behind its "_SET" and getter entries.
class TBagComponent : public TComponent {
 public:
  using TComponent::TComponent;
  std::map<std::string, Variant> Props;
};
class TBagForm : public TScriptForm {
 public:
  using TScriptForm::TScriptForm;
  std::map<std::string, Variant> Props;
};

// Finds the property map behind a script's object reference. The two test classes share no base
// that holds the map, so both are tried; any other object ends the run with an error.
std::map<std::string, Variant>* BagOf(TScriptEngine& engine, TObjectRef self) {
  TComponent* c = ComponentOf(engine, self);
  if (auto* b = dynamic_cast<TBagComponent*>(c)) return &b->Props;
  if (auto* f = dynamic_cast<TBagForm*>(c)) return &f->Props;
  throw EScriptRunError("no bag");
}

void RegisterBagProperty(TScriptEngine& engine, const std::string& name) {
  // Takes the part after the dot, so "TControl.Caption" gives "Caption". Without a dot, npos + 1
  // wraps to 0 and the whole name is the key.
  const std::string key = name.substr(name.find('.') + 1);
  // The key is captured by copy because it is a local that ends with this function, while the
  // routines live on in the engine. Reading a property that was not set creates a default Variant
  // in the map.
  RegisterProperty(
      engine.Functions, name,
      [&engine, key](TObjectRef self, std::string&, TArgs&, Variant& result) { result = (*BagOf(engine, self))[key]; },
      [&engine, key](TObjectRef self, std::string&, TArgs& args, Variant&) { (*BagOf(engine, self))[key] = args[0]; });
}

// The classes of these tests: TControl, TButton (Caption, Tag, OnClick)
// and TForm.
void RegisterTestClasses(TScriptEngine& engine) {
  const TClassInfo& control = engine.Classes.Register("TControl", "TComponent");
  const TClassInfo& button = engine.Classes.Register("TButton", "TControl");
  const TClassInfo& form = engine.Classes.Register("TForm", "TComponent");
  // Caption and Tag are registered for TControl and reach TButton by inheritance.
  RegisterBagProperty(engine, "TControl.Caption");
  RegisterBagProperty(engine, "TControl.Tag");
  RegisterBagProperty(engine, "TForm.Caption");
  // The third field marks an event. The last argument creates the component; TButton below gives
  // none and is still built as a TBagComponent, through its parent's function.
  engine.Components.Classes.Register(control, {{"Caption", "String"}, {"OnClick", "TNotifyEvent", true}},
                                     [](TScriptEngine& e, const TClassInfo& c) -> std::unique_ptr<TComponent> {
                                       return std::make_unique<TBagComponent>(e, c);
                                     });
  engine.Components.Classes.Register(button, {{"Tag", "Integer"}, {"OnKeyPress", "TKeyPressEvent", true}});
  engine.Components.Classes.Register(form, {{"Caption", "String"}, {"OnClose", "TCloseEvent", true}},
                                     [](TScriptEngine& e, const TClassInfo& c) -> std::unique_ptr<TComponent> {
                                       return std::make_unique<TBagForm>(e, c);
                                     });
}

class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest() {
    RegisterTestClasses(engine);
    engine.Components.Runtime = &rt;
  }
  // Creates a component of a registered class, names it and hands it to the owner. The class must
  // be known, since the result of Find is dereferenced unchecked. The returned reference holds
  // until the owner frees the component.
  TComponent& Make(TComponent& owner, const char* cls, const char* name) {
    std::unique_ptr<TComponent> made = engine.Components.Classes.Create(engine, *engine.Classes.Find(cls));
    made->SetName(name);
    return owner.InsertComponent(std::move(made));
  }
  // The cast relies on the runtime having the headless message sink, which collects texts instead
  // of showing them.
  const std::vector<std::string>& Shown() { return static_cast<THeadlessMessages&>(*rt.messages).Shown(); }

  // Declared before the engine and so destroyed after it, because the engine keeps a pointer to
  // this runtime.
  TRuntime rt;
  TScriptEngine engine;
};

TEST_F(RunnerTest, ExpressionBecomesThreeLinesAndEvaluates) {
  THalComp comp(engine);
  EXPECT_EQ(comp.Script(), (std::vector<std::string>{"begin", "end."}));
  comp.SetExpression("1+2");
  EXPECT_EQ(comp.Script(), (std::vector<std::string>{"begin", "Result:=1+2;", "end."}));
  Variant value;
  comp.EvaluateScript(value);
  EXPECT_EQ(value.Type(), varInteger);
  EXPECT_EQ(value.AsInteger(), 3);
  // The expression brings its own semicolon, and the line built from it must not get a second one.
  comp.SetExpression("'a' + 'b';");
  EXPECT_EQ(comp.Script()[1], "Result:='a' + 'b';");
  comp.EvaluateScript(value);
  EXPECT_EQ(value.AsString(), "ab");
  // An empty expression leaves the script.
  comp.SetExpression("");
  EXPECT_EQ(comp.Script()[1], "Result:='a' + 'b';");
}

TEST_F(RunnerTest, CompilesOnceKeepsVariablesAndRecompilesAfterAChange) {
  THalComp comp(engine);
  comp.SetScript({"var N: Integer;", "begin", "  N := N + 1;", "  Result := N;", "end."});
  // N belongs to the compiled program and not to one run, so the second evaluation goes on from 1
  // and gives 2 without compiling again.
  Variant value;
  comp.EvaluateScript(value);
  EXPECT_EQ(value.AsInteger(), 1);
  comp.EvaluateScript(value);
  EXPECT_EQ(value.AsInteger(), 2);
  EXPECT_EQ(comp.Runner()->Compilations(), 1);
  EXPECT_EQ(comp.SourceStream(), "var N: Integer;\r\nbegin\r\n  N := N + 1;\r\n  Result := N;\r\nend.\r\n");

  // The new text drops the old runner together with its variables: N starts afresh and gives 10,
  // where keeping it would give 12.
  comp.SetScript({"var N: Integer;", "begin", "  N := N + 10;", "  Result := N;", "end."});
  EXPECT_TRUE(comp.Changed());
  comp.EvaluateScript(value);
  EXPECT_EQ(value.AsInteger(), 10);
  EXPECT_EQ(comp.Runner()->Compilations(), 1);  // a new runner
  EXPECT_FALSE(comp.Changed());
}

TEST_F(RunnerTest, FailedCompilationCompilesAgainNextRun) {
  THalComp comp(engine);
  comp.SetScript({"begin", "  Result := ;", "end."});
  // Preparing makes the runner but does not compile; the syntax error appears in RunScript.
  comp.PrepareRunner();
  EXPECT_THROW(comp.RunScript(), ECompilerError);
  EXPECT_FALSE(comp.Runner()->Compiled());
  EXPECT_THROW(comp.RunScript(), ECompilerError);
  // Failed attempts count too. The runner is not marked as compiled, so each run tries again and
  // reports the error anew.
  EXPECT_EQ(comp.Runner()->Compilations(), 2);
}

// The message pump of a run whose user presses Stop while the script runs.
class TStopWhileRunning : public IMessagePump {
 public:
  TStopWhileRunning(TRuntime& rt, THalComp& comp) : rt_(rt), comp_(comp) {}
  void ProcessMessages() override {
    ++Calls;
    // The flag is set only while the script runs, so a pump call at any earlier stage is counted
    // and does not stop anything.
    if (comp_.Runner() && comp_.Runner()->Running()) rt_.CheckAborted = true;
  }
  int Calls = 0;

 private:
  TRuntime& rt_;
  THalComp& comp_;
};

TEST_F(RunnerTest, TheRunsStopFlagEndsALoopingScript) {
  THalComp comp(engine);
  // Without the poll the loop would end after three million steps.
  comp.SetScript({"var N: Integer;", "begin", "  N := 0;", "  while N < 3000000 do N := N + 1;", "end."});
  auto pump = std::make_unique<TStopWhileRunning>(rt, comp);
  // Kept because the pointer moves into the runtime, which owns the pump from then on; the counter
  // is still read below.
  TStopWhileRunning& stop = *pump;
  rt.pump = std::move(pump);
  Variant value;
  try {
    comp.EvaluateScript(value);
    FAIL();
  } catch (const EScriptRunError& e) {
    EXPECT_EQ(std::string(e.what()), "Script run stopped by the user");
  }
  // The stopped run leaves the flag set, so clearing it before another run is the caller's task.
  EXPECT_TRUE(rt.CheckAborted);
  EXPECT_GE(stop.Calls, 1);
  EXPECT_FALSE(comp.Runner()->Running());
  // The first poll comes after 10,000 instructions.
  EXPECT_GT(comp.Runner()->Program()->Slot(0).AsInteger(), 1000);
}

TEST_F(RunnerTest, RunWithoutRunnerAsksToCompileFirst) {
  THalComp comp(engine);
  try {
    // RunScript needs a runner made by PrepareRunner, while EvaluateScript makes one when it has
    // none.
    comp.RunScript();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Compile before run");
  }
}

TEST_F(RunnerTest, OwnerFormComponentsSelfAndExtraObjectAreExposed) {
  TComponent& app = ScriptApplication(engine);
  TComponent& form = Make(app, "TForm", "Form1");
  TComponent& button = Make(form, "TButton", "Button1");
  // Belongs to the application and not to the form, so the script can reach it only as the extra
  // object "Sender".
  TComponent& other = Make(app, "TButton", "Other");
  THalComp& comp = form.Insert(std::make_unique<THalComp>(engine));
  comp.SetScript({"begin", "  Button1.Caption := 'set';", "  Self.Caption := Sender.Caption + '!';",
                  "  Result := Button1.Caption;", "end."});
  static_cast<TBagComponent&>(other).Props["Caption"] = Variant::Str("from sender");
  // The second argument is exposed to the script under the first one's name, next to the form's
  // components and Self.
  comp.PrepareRunner("Sender", &other);
  comp.RunScript();
  EXPECT_EQ(static_cast<TBagComponent&>(button).Props["Caption"].AsString(), "set");
  EXPECT_EQ(static_cast<TBagForm&>(form).Props["Caption"].AsString(), "from sender!");
  EXPECT_EQ(engine.Result.AsString(), "set");
  // Self is the owner form and not the script component. The table of exposed objects holds names
  // and class names in upper case.
  const TObjItem* self = comp.Runner()->RunObjects().Find("SELF");
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->ClassName, "TFORM");
  EXPECT_NE(comp.Runner()->RunObjects().Find("BUTTON1"), nullptr);
  EXPECT_NE(comp.Runner()->RunObjects().Find("SENDER"), nullptr);
}

TEST_F(RunnerTest, OwnerThatIsNoFormCannotExposeItsComponents) {
  // A component that is no TScriptForm. The refusal comes when the run starts and not from
  // PrepareRunner.
  TBagComponent owner(engine, *engine.Classes.Find("TButton"));
  THalComp& comp = owner.Insert(std::make_unique<THalComp>(engine));
  comp.PrepareRunner();
  try {
    comp.RunScript();
    FAIL();
  } catch (const EScriptRunError& e) {
    EXPECT_STREQ(e.what(), "Invalid class typecast");
  }
}

TEST_F(RunnerTest, LoadedRegistersTheComponentsHostVariablesUntilItGoes) {
  // Declared outside the inner block so that it outlives the component, whose callbacks refer to
  // it.
  std::map<int, Variant> store{{1, Variant::Int(40)}};
  {
    THalComp comp(engine);
    comp.SetName("Check1");
    comp.VarNameTOID = [](std::string_view name) { return name == "X" || name == "x" ? 1 : -1; };
    comp.GetVar = [&](int id) { return store[id]; };
    comp.SetVar = [&](int id, const Variant& v) { store[id] = v; };
    // Registers the three callbacks as a provider bound to this component; the provider goes when
    // the component is destroyed at the end of the block.
    comp.Loaded();
    EXPECT_TRUE(comp.Registered());
    const int providers = engine.HostVars.Count();
    comp.SetScript({"begin", "  X := X + 2;", "  Result := X;", "end."});
    Variant value;
    comp.EvaluateScript(value);
    // The script reads 40 through GetVar and writes 42 back through SetVar, so the store checked
    // next must have changed as well.
    EXPECT_EQ(value.AsInteger(), 42);
    EXPECT_EQ(store[1].AsInteger(), 42);
    // Another component's bound variables are not this script's.
    THalComp stranger(engine);
    stranger.SetScript({"begin", "  Result := X;", "end."});
    // For the other component X is an undeclared name, so the script fails while compiling and
    // does not get as far as running.
    EXPECT_THROW(stranger.EvaluateScript(value), ECompilerError);
    EXPECT_EQ(engine.HostVars.Count(), providers);
  }
  EXPECT_FALSE(engine.HostVars.FindHostVar("X", nullptr).has_value());
  EXPECT_EQ(engine.HostVars.Count(), 1);  // "__InternalVar" only
}

TEST_F(RunnerTest, ControlLinkRunsTheScriptWithTheControlAsSender) {
  TComponent& form = Make(ScriptApplication(engine), "TForm", "Form1");
  TComponent& button = Make(form, "TButton", "Button1");
  THalComp& comp = form.Insert(std::make_unique<THalComp>(engine));
  comp.SetScript({"begin", "  Sender.Tag := 5;", "end."});
  // The control and the event name together describe the link; Loaded then binds the script to the
  // event. Firing the event finds it without regard to case.
  comp.SetControlLink(&button);
  comp.SetEventLink("OnClick");
  comp.Loaded();
  TEventArgs args;
  EXPECT_TRUE(button.FireEvent("onclick", args));
  EXPECT_EQ(static_cast<TBagComponent&>(button).Props["Tag"].AsInteger(), 5);
  // A link to an event of another type binds nothing.
  THalComp& keys = form.Insert(std::make_unique<THalComp>(engine));
  keys.SetControlLink(&button);
  keys.SetEventLink("OnKeyPress");
  keys.Loaded();
  EXPECT_FALSE(button.FireEvent("OnKeyPress", args));
  // The control going clears the link.
  form.FreeComponent(button);
  EXPECT_EQ(comp.ControlLink(), nullptr);
  EXPECT_EQ(comp.EventLink(), "");
}

TEST_F(RunnerTest, ARunOfAProgramThatIsRunningIsRefused) {
  THalComp comp(engine);
  int calls = 0;
  RegisterProc(
      engine.Functions, "Reenter",
      [&](TObjectRef, std::string&, TArgs&, Variant&) {
        ++calls;
        // Calls the same component from within its own run. The refusal is thrown through this
        // routine and also ends the outer run, which is why the counter stays at 1.
        comp.RunScript();
      },
      {pkNone}, 0);
  comp.SetScript({"var N: Integer;", "begin", "  N := N + 1;", "  Reenter;", "end."});
  comp.PrepareRunner();
  try {
    comp.RunScript();
    FAIL();
  } catch (const EScriptRunError& e) {
    EXPECT_STREQ(e.what(), "The script is already running");
  }
  EXPECT_EQ(calls, 1);
  // The running mark must be cleared when a run ends by an exception too, or the component could
  // not run again.
  EXPECT_FALSE(comp.Runner()->Running());
}

TEST_F(RunnerTest, ScriptVariablesByQualifiedName) {
  THalComp comp(engine);
  comp.SetScript({"var Total: Integer;", "procedure Add(Amount: Integer);", "begin", "  Total := Total + Amount;",
                  "end;", "begin", "end."});
  comp.PrepareRunner();
  // RunScript compiles the program, so the flag has to be set before it for the names to be there
  // afterwards.
  comp.Runner()->KeepIdentifiers = true;
  comp.RunScript();
  SetScriptVariable(*comp.Runner(), "total", Variant::Int(5));
  // A parameter is addressed by its procedure's name and its own. Setting it does not call the
  // procedure, so Total stays 5.
  SetScriptVariable(*comp.Runner(), "ADD.AMOUNT", Variant::Int(3));
  EXPECT_EQ(GetScriptVariable(*comp.Runner(), "TOTAL").AsInteger(), 5);
  // An unknown name shows a message and does not throw. A read then gives a Byte of 0, so a caller
  // cannot tell it from a real zero by the value alone.
  SetScriptVariable(*comp.Runner(), "Missing", Variant::Int(1));
  const Variant missing = GetScriptVariable(*comp.Runner(), "Add.Nothing");
  EXPECT_EQ(missing.Type(), varByte);
  EXPECT_EQ(missing.AsInteger(), 0);
  EXPECT_EQ(Shown(), (std::vector<std::string>{"Parameter Missing not found", "Parameter Add.Nothing not found"}));
}

TEST_F(RunnerTest, MacroFileGivesItsResultAndAMissingFileKeepsTheValue) {
  testing::TempDir dir;
  const std::string path = dir.Write("Macro.pas", "begin\r\n  Result := 6 * 7;\r\nend.\r\n");
  Variant value = Variant::Str("kept");
  // A missing file is only reported, and the caller's value stays as it was.
  RunMacroFile(engine, dir.File("Missing.pas"), nullptr, value);
  EXPECT_EQ(value.AsString(), "kept");
  EXPECT_EQ(Shown(), (std::vector<std::string>{"File " + dir.File("Missing.pas") + " not found"}));
  RunMacroFile(engine, path, nullptr, value);
  EXPECT_EQ(value.AsInteger(), 42);
  // The script component goes with the run, also after an error.
  TComponent& form = Make(ScriptApplication(engine), "TForm", "Form1");
  const std::string bad = dir.Write("Bad.pas", "begin\r\n  Result := ;\r\nend.\r\n");
  EXPECT_THROW(RunMacroFile(engine, bad, &form, value), ECompilerError);
  // The value was 42 before the failing run: unlike a missing file, a script that does not compile
  // leaves Null behind.
  EXPECT_EQ(value.Type(), varNull);
  EXPECT_EQ(form.ComponentCount(), 0);
  RunMacroFile(engine, path, &form, value);
  EXPECT_EQ(form.ComponentCount(), 0);
}

TEST_F(RunnerTest, ComponentModel) {
  // THalComp in the class table, with its published properties in order.
  const TClassInfo* hal = engine.Classes.Find("THalComp");
  ASSERT_NE(hal, nullptr);
  ASSERT_NE(hal->Parent, nullptr);
  EXPECT_EQ(hal->Parent->Name, "TComponent");
  const TComponentClass* cls = engine.Components.Classes.Of(hal);
  ASSERT_NE(cls, nullptr);
  std::vector<std::string> names;
  for (const TPublishedProp& p : cls->Props) names.push_back(p.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Script", "Expression", "ControlLink", "EventLink", "VarNameTOID",
                                             "GetVar", "SetVar"}));
  // Published events of a class with its ancestors', sorted by name.
  std::vector<std::string> events;
  // With true only events are listed: OnClick comes from TControl and OnKeyPress from TButton
  // itself.
  for (const TPublishedProp& p : engine.Components.Classes.PublishedProps(engine.Classes.Find("TButton"), true))
    events.push_back(p.Name + ":" + p.TypeName);
  EXPECT_EQ(events, (std::vector<std::string>{"OnClick:TNotifyEvent", "OnKeyPress:TKeyPressEvent"}));

  // Owner, Components, names and handles.
  TComponent& form = Make(ScriptApplication(engine), "TForm", "Form1");
  TComponent& button = Make(form, "TButton", "Button1");
  EXPECT_EQ(button.Owner(), &form);
  EXPECT_EQ(form.FindComponent("BUTTON1"), &button);
  // Taken before the component is freed, to show at the end that the old handle leads nowhere.
  const Variant asValue = button.AsVariant();
  EXPECT_EQ(engine.VariantToObject(asValue).Object, static_cast<void*>(&button));
  SetObjectProperty(engine, RefOf(button), "Caption", Variant::Str("x"));
  EXPECT_EQ(GetObjectProperty(engine, RefOf(button), "caption").AsString(), "x");
  // Properties are reached through their registered entries. None is registered for Width, so
  // setting it is a run error.
  EXPECT_THROW(SetObjectProperty(engine, RefOf(button), "Width", Variant::Int(1)), EScriptRunError);
  form.FreeComponent(button);
  EXPECT_FALSE(engine.VariantToObject(asValue));
  EXPECT_EQ(form.ComponentCount(), 0);
}

TEST(RunnerBuiltins, RunMacroAndRunFormReachTheirBackEnds) {
  TRuntime rt;
  // The engine kept by the runtime is used here instead of a separate one, because the built-ins
  // under test work with the runtime's state.
  TScriptEngine& engine = ScriptEngine(rt);
  testing::TempDir dir;
  const std::string macro = dir.Write("Six.pas", "begin\r\n  Result := 6;\r\nend.\r\n");
  THalComp comp(engine);
  comp.SetScript({"begin", "  Result := RunMacro('" + macro + "') + 1;", "end."});
  Variant value;
  comp.EvaluateScript(value);
  EXPECT_EQ(value.AsInteger(), 7);
  // A missing macro file does not end the calling script: RunMacro returns an empty value, which
  // the script can test for.
  comp.SetScript({"begin", "  Result := VarIsEmpty(RunMacro('" + dir.File("None.pas") + "'));", "end."});
  comp.EvaluateScript(value);
  EXPECT_TRUE(value.AsBoolean());
  // Without a display "RunForm" ends the run with an error.
  comp.SetScript({"begin", "  RunForm('" + dir.File("None.dfm") + "');", "end."});
  EXPECT_THROW(comp.EvaluateScript(value), EScriptRunError);
}

// ---- what a script cannot do to the program ----------------------------------------------------

// A runtime with the engine of its run, the classes of these tests and a run log.
class RunnerLimits : public ::testing::Test {
 protected:
  RunnerLimits() : engine(ScriptEngine(rt)) {
    // Here the engine is a reference to the one that lives in the runtime, so rt has to be
    // declared before it. The folder comes before both and goes last, after the log inside it is
    // no longer in use.
    RegisterTestClasses(engine);
    rt.log.Open(dir.File("Dolmex.log"));
  }
  // The run's error text; empty when the script ended normally.
  std::string RunError(THalComp& comp) {
    Variant value;
    try {
      comp.EvaluateScript(value);
    } catch (const std::exception& e) {
      // Catches std::exception, so compile errors and run errors alike come back as text to
      // compare.
      return e.what();
    }
    return {};
  }
  std::string Log() const {
    std::string text;
    ReadWholeFile(dir.File("Dolmex.log"), text);
    return text;
  }

  testing::TempDir dir;
  TRuntime rt;
  TScriptEngine& engine;
};

// A macro or a form that runs itself ends with a run error at the sixteenth
// run inside the others, not with the process.
TEST_F(RunnerLimits, MacroAndFormRunsInsideEachOtherAreBounded) {
  const std::string self = dir.File("Self.pas");
  dir.Write("Self.pas", "begin\r\n  Result := RunMacro('" + self + "');\r\nend.\r\n");
  THalComp comp(engine);
  comp.SetScript({"begin", "  Result := RunMacro('" + self + "');", "end."});
  EXPECT_EQ(RunError(comp), "RunMacro('" + self + "'): more than 16 macro and form runs inside each other");
  // Both depth counters must return to zero although the error unwound through all the nested
  // runs; otherwise later runs would reach the limit too early.
  EXPECT_EQ(ScriptSysState(rt).MacroDepth, 0);
  EXPECT_EQ(engine.RunDepth, 0);

  // RunForm shares the bound: its form's script runs the form again.
  int forms = 0;
  // Stands in for the display's back end and runs a new script that asks for the same form again,
  // so each level adds one to the depth.
  ScriptSysState(rt).RunForm = [&](const std::string& fileName) {
    ++forms;
    THalComp formScript(engine);
    formScript.SetScript({"begin", "  RunForm('" + fileName + "');", "end."});
    Variant ignored;
    formScript.EvaluateScript(ignored);
  };
  comp.SetScript({"begin", "  RunForm('Form1.dfm');", "end."});
  EXPECT_EQ(RunError(comp), "RunForm('Form1.dfm'): more than 16 macro and form runs inside each other");
  // Sixteen forms run and the seventeenth request is refused before the back end is called.
  EXPECT_EQ(forms, 16);
  EXPECT_EQ(ScriptSysState(rt).MacroDepth, 0);
}

// A batch run stops a script that runs longer than ScriptTimeLimit seconds,
// also inside a macro, with a run error naming the script and a log line;
// the next run gets its own time.
TEST_F(RunnerLimits, BatchRunEndsALoopingScriptAfterItsTimeLimit) {
  // The limit needs batch mode as well as the setting; with the setting alone a loop runs on.
  rt.CommandLineMode = true;
  rt.settings.ScriptTimeLimit = 1;
  const std::string loop = dir.Write("Loop.pas", "var N: Integer;\r\nbegin\r\n  while True do N := N + 1;\r\nend.\r\n");
  THalComp comp(engine);
  comp.ScriptName = "Check.pas";
  comp.SetScript({"begin", "  Result := RunMacro('" + loop + "');", "end."});
  // The error names the macro's file, the script that was looping, and not Check.pas, which called
  // it.
  EXPECT_EQ(RunError(comp), "Script " + loop +
                                " stopped: it ran longer than 1 s, the time limit of a script in a batch run "
                                "(ScriptTimeLimit in Parvek.ini)");
  EXPECT_NE(Log().find(" Скрипт "_w + loop + " остановлен: он выполнялся дольше 1 с (ScriptTimeLimit в Parvek.ini)"_w),
            std::string::npos)
      << Log();
  EXPECT_EQ(engine.RunDepth, 0);
  // A deadline left over from this run would cut the next one short.
  EXPECT_FALSE(engine.RunDeadline);
  comp.SetScript({"var N: Integer;", "begin", "  while True do N := N + 1;", "end."});
  // Searching from position 0 only makes rfind a test for the beginning of the text.
  EXPECT_EQ(RunError(comp).rfind("Script Check.pas stopped", 0), 0u);
  comp.SetScript({"begin", "  Result := 5;", "end."});
  // A short script straight after two expired ones ends normally, so the time spent by them is not
  // carried over.
  EXPECT_EQ(RunError(comp), "");
}

// An interactive run has no time limit: its stop button ends a loop.
TEST_F(RunnerLimits, InteractiveRunHasNoTimeLimit) {
  rt.settings.ScriptTimeLimit = 1;
  THalComp comp(engine);
  comp.SetScript({"var N: Integer;", "begin", "  while True do N := N + 1;", "end."});
  // Starts as true, so the check at the end fails unless the pump was called and found no
  // deadline.
  bool limited = true;
  struct TWatch : IMessagePump {
    TRuntime& Rt;
    TScriptEngine& Engine;
    bool& Limited;
    TWatch(TRuntime& r, TScriptEngine& e, bool& l) : Rt(r), Engine(e), Limited(l) {}
    void ProcessMessages() override {
      Limited = Engine.RunDeadline.has_value();
      // The script loops without end, so this flag is what lets the test finish.
      Rt.CheckAborted = true;
    }
  };
  rt.pump = std::make_unique<TWatch>(rt, engine, limited);
  EXPECT_EQ(RunError(comp), "Script run stopped by the user");
  EXPECT_FALSE(limited);
}

// Free of a host component takes it from its owner: a form's button, a form
// (its window goes with it); its handle then names nothing. A component
// whose script runs, or one that belongs to the program, stays.
TEST_F(RunnerLimits, FreeOfHostComponents) {
  TComponent& app = ScriptApplication(engine);
  // Wrapped in a function so that the temporary owner pointer ends here and its name is free for
  // the button below.
  TComponent& form = [&]() -> TComponent& {
    std::unique_ptr<TComponent> made = engine.Components.Classes.Create(engine, *engine.Classes.Find("TForm"));
    made->SetName("Form1");
    return app.InsertComponent(std::move(made));
  }();
  std::unique_ptr<TComponent> made = engine.Components.Classes.Create(engine, *engine.Classes.Find("TButton"));
  made->SetName("Button1");
  TComponent& button = form.InsertComponent(std::move(made));
  const Variant buttonValue = button.AsVariant();
  THalComp& script = form.Insert(std::make_unique<THalComp>(engine));
  // After the call the name Button1 still exists in the running script but refers to nothing, so
  // using it gives a run error instead of touching freed memory.
  script.SetScript({"begin", "  Button1.Free;", "  Result := Button1.ClassName;", "end."});
  EXPECT_EQ(RunError(script), "Object is nil");
  EXPECT_EQ(form.FindComponent("Button1"), nullptr);
  EXPECT_FALSE(engine.VariantToObject(buttonValue));

  // The form runs this script: it stays.
  script.SetScript({"begin", "  Self.Free;", "end."});
  EXPECT_EQ(RunError(script), "Free: TForm Form1 runs the script that frees it");
  EXPECT_EQ(app.ComponentCount(), 1);
  // A script of its own frees it, and its window goes.
  struct TWindows : IScriptFormUi {
    bool HasDisplay() const override { return true; }
    void ShowForm(TScriptForm&) override {}
    // Reads the form's name, so the call has to come while the form still exists.
    void FormFreed(TScriptForm& freed) override { Freed.push_back(freed.Name()); }
    std::vector<std::string> Freed;
  } windows;
  // Registers a pointer to a local object. It must be reset to null before that object goes out of
  // scope, or a later form would call into a dead one.
  SetScriptFormUi(&windows);
  const Variant formValue = form.AsVariant();
  // Has no owner, so freeing the form does not take away the script that is running. The form's
  // own script component goes with the form, and neither reference may be used after the run.
  THalComp outside(engine);
  outside.SetScript({"begin", "  Victim.Free;", "end."});
  outside.PrepareRunner("Victim", &form);
  outside.RunScript();
  SetScriptFormUi(nullptr);
  EXPECT_EQ(windows.Freed, std::vector<std::string>{"Form1"});
  EXPECT_EQ(app.ComponentCount(), 0);
  EXPECT_FALSE(engine.VariantToObject(formValue));
  // The application belongs to the program.
  outside.SetScript({"begin", "  App.Free;", "end."});
  // The application is exposed like any other object, yet freeing it is refused with a run error
  // because no script owns it.
  outside.PrepareRunner("App", &app);
  EXPECT_THROW(outside.RunScript(), EScriptRunError);
}

}  // namespace
}  // namespace ferian::script
