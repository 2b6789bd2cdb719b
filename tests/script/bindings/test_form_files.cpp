// Form files through the real bindings: a form whose controls sit in it,
// loaded, shown and run with its handlers, modally too; and damaged copies
// that give a clear error and show nothing.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "script/bindings/units.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/controls.h"
#include "script/engine/engine.h"
#include "script/engine/events.h"
#include "script/engine/formfile.h"
#include "script/engine/runner.h"
#include "tests/support/form_stream.h"
#include "tests/support/temp_dir.h"

namespace ferian::script::bindings {
namespace {

using testing::TStreamBuilder;

const std::string kForms = std::string(FERIAN_TEST_DATA) + "/script/forms/";

class TFormWindows : public IScriptFormUi {
 public:
  bool HasDisplay() const override { return true; }
  void ShowForm(TScriptForm& form) override { shown.push_back(form.Name()); }
  void FormFreed(TScriptForm& form) override { freed.push_back(form.Name()); }
  void RunModal(TScriptForm& form) override {
    for (int step = 0; step < 4; ++step) {
      if (person) person(form);
      if (form.ModalResult() != 0 && form.EndModal()) return;
    }
    form.SetModalResult(kMrCancel);
  }
  std::function<void(TScriptForm&)> person;
  std::vector<std::string> shown, freed;
};

class FormFileTest : public ::testing::Test {
 protected:
  FormFileTest() {
    StartBindingUnits(engine);
    RegisterLanguageBuiltins(engine, rt);
    engine.Components.Runtime = &rt;
    SetScriptFormUi(&windows);
  }
  ~FormFileTest() override { SetScriptFormUi(nullptr); }
  THalComp& ScriptOf(TComponent& form) {
    for (int i = 0; i < form.ComponentCount(); ++i)
      if (auto* s = dynamic_cast<THalComp*>(&form.Components(i))) return *s;
    throw std::runtime_error("no script");
  }
  Variant Var(TComponent& form, const char* name) { return GetScriptVariable(*ScriptOf(form).Runner(), name); }
  template <class T>
  T& Child(TComponent& form, const char* name) {
    auto* found = dynamic_cast<T*>(form.FindComponent(name));
    if (!found) throw std::runtime_error(std::string("no ") + name);
    return *found;
  }

  TRuntime rt;
  TScriptEngine engine;
  TFormWindows windows;
};

TEST_F(FormFileTest, TheFormHoldsItsControlsAndRunsTheirHandlers) {
  TScriptForm& form = RunFormFile(engine, kForms + "Window.dfm");
  EXPECT_EQ(windows.shown, std::vector<std::string>{"Window"});
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(form.Caption(), "Window");
  EXPECT_EQ((std::vector<int>{form.Left(), form.Top(), form.Width(), form.Height()}),
            (std::vector<int>{120, 90, 320, 200}));
  EXPECT_EQ(form.Color, 16777215);
  EXPECT_TRUE(form.KeyPreview);
  auto& box1 = Child<TWinControl>(form, "Box1");
  auto& box2 = Child<TWinControl>(form, "Box2");
  auto& mark = Child<TControl>(form, "Mark1");
  // Each control sits where the file nests it; the tab order is the file's.
  EXPECT_EQ(box1.Parent(), &form);
  EXPECT_EQ(mark.Parent(), &box1);
  EXPECT_EQ(form.TabList(), (std::vector<TWinControl*>{&box2, &box1}));
  EXPECT_EQ(Var(form, "Created").AsInteger(), 1);

  // The handlers with the adapters' parameters, written back.
  TEventArgs none;
  EXPECT_TRUE(box1.FireEvent("OnEnter", none));
  EXPECT_EQ(Var(form, "Entered").AsInteger(), 1);
  TEventArgs key;
  key.Values.push_back(Variant::Str("a"));
  EXPECT_TRUE(box2.FireEvent("OnKeyPress", key));
  EXPECT_EQ(key.Values[0].AsString(), "b");
  EXPECT_EQ(Var(form, "Keys").AsString(), "a");

  // OnCloseQuery refuses until the mark is clicked; then the form goes.
  EXPECT_FALSE(CloseScriptForm(form));
  EXPECT_TRUE(form.Visible());
  EXPECT_TRUE(mark.FireEvent("OnClick", none));
  EXPECT_EQ(mark.Caption(), "Clicked");
  EXPECT_TRUE(CloseScriptForm(form));
  EXPECT_EQ(windows.freed, std::vector<std::string>{"Window"});
}

TEST_F(FormFileTest, ALoadedFormRunsModally) {
  std::unique_ptr<TComponent> made = engine.Components.Classes.Create(engine, *engine.Classes.Find("TForm"));
  auto& form = dynamic_cast<TScriptForm&>(ScriptApplication(engine).InsertComponent(std::move(made)));
  LoadFormFile(kForms + "Window.dfm", form);
  // The person clicks the mark: its handler sets the modal result and lets
  // the form close.
  windows.person = [](TScriptForm& f) {
    TEventArgs none;
    f.FindComponent("Mark1")->FireEvent("OnClick", none);
  };
  EXPECT_EQ(form.ShowModal(), kMrOk);
  EXPECT_EQ(Var(form, "Clicks").AsInteger(), 1);
  EXPECT_FALSE(form.Visible());
}

// A handler that loops ends at the time limit of a script with a run error
// (the window shows it in a box); the form stays usable.
TEST_F(FormFileTest, ALoopingHandlerEndsAtTheTimeLimit) {
  testing::TempDir dir;
  std::string form, script;
  ASSERT_TRUE(ReadWholeFile(kForms + "Window.dfm", form));
  ASSERT_TRUE(ReadWholeFile(kForms + "Window.PAS", script));
  const std::string entered = "  Entered := Entered + 1;";
  const std::size_t at = script.find(entered);
  ASSERT_NE(at, std::string::npos);
  script.replace(at, entered.size(), "  while True do Entered := Entered + 1;");
  const std::string path = dir.Write("Window.dfm", form);
  dir.Write("Window.PAS", script);
  rt.settings.ScriptTimeLimit = 1;
  TScriptForm& shown = RunFormFile(engine, path);
  TEventArgs none;
  try {
    Child<TControl>(shown, "Box1").FireEvent("OnEnter", none);
    ADD_FAILURE() << "the handler ran on";
  } catch (const EScriptRunError& e) {
    EXPECT_NE(std::string(e.what()).find("the time limit of an event handler"), std::string::npos) << e.what();
  }
  EXPECT_EQ(engine.RunDepth, 0);
  EXPECT_TRUE(Child<TControl>(shown, "Mark1").FireEvent("OnClick", none));
  EXPECT_EQ(Var(shown, "Clicks").AsInteger(), 1);
}

TEST_F(FormFileTest, DamagedCopiesAreClearErrorsAndShowNothing) {
  testing::TempDir dir;
  std::string whole;
  ASSERT_TRUE(ReadWholeFile(kForms + "Window.dfm", whole));
  const auto root = [] {
    TStreamBuilder b;
    b.Raw("TPF0").Short("TForm").Short("Damaged");
    return b;
  };
  TStreamBuilder deep = root();
  deep.Byte(0);
  for (int i = 0; i < 70; ++i) deep.Short("TScrollBox").Short("Box" + std::to_string(i)).Byte(0);
  for (int i = 0; i < 71; ++i) deep.Byte(0);
  TStreamBuilder million = root();
  million.Prop("Tag", fvList);
  for (int i = 0; i < 1000000; ++i) million.Byte(fvInt8).Byte(1);
  million.Byte(0).Byte(0).Byte(0);
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Message;
  } cases[] = {
      {"truncated", whole.substr(0, whole.size() / 2), "Form file"},
      {"text for a number", root().Prop("Left", fvString).Short("abc").Byte(0).Byte(0).WithHeader(), ".Left"},
      {"list for a text", root().Prop("Caption", fvList).Byte(fvInt8).Byte(1).Byte(0).Byte(0).Byte(0).WithHeader(),
       ".Caption"},
      {"unknown class",
       root().Byte(0).Short("TNoSuch").Short("X").Byte(0).Byte(0).Byte(0).WithHeader(), "Class TNoSuch not found"},
      {"nesting deeper than 64", deep.WithHeader(), "nested too deeply"},
      {"a million items", million.WithHeader(), ".Tag"},
      {"negative size", root().Prop("Width", fvInt16).U16(0xFFFB).Byte(0).Byte(0).WithHeader(), "Invalid size"},
  };
  for (const auto& c : cases) {
    const std::string path = dir.Write("Damaged.dfm", c.Bytes);
    try {
      RunFormFile(engine, path);
      ADD_FAILURE() << c.Name;
    } catch (const EScriptRunError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << c.Name << ": " << e.what();
    }
    EXPECT_TRUE(windows.shown.empty()) << c.Name;
    EXPECT_EQ(ScriptApplication(engine).ComponentCount(), 0) << c.Name;
  }
}

}  // namespace
}  // namespace ferian::script::bindings
