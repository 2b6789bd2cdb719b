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
#include "script/bindings/extctrls.h"
#include "script/bindings/units.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/controls.h"
#include "script/engine/engine.h"
#include "script/engine/events.h"
#include "script/engine/formfile.h"
#include "script/engine/runner.h"
#include "tests/support/form_stream.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ferian::script::bindings {
namespace {

using testing::TStreamBuilder;

// The trailing slash matters, since the tests append bare file names to this string.
const std::string kForms = std::string(FERIAN_TEST_DATA) + "/script/forms/";

// Stands in for the windows of script forms: it records which forms are shown and freed, and plays
// a modal run through a callback instead of an event loop.
class TFormWindows : public IScriptFormUi {
 public:
  // Showing a form, modally or not, is a run error without a display, so this must be true for the
  // tests to get that far.
  bool HasDisplay() const override { return true; }
  void ShowForm(TScriptForm& form) override { shown.push_back(form.Name()); }
  // Keeps the name and not the reference, because the form is gone by the time a test reads the
  // list.
  void FormFreed(TScriptForm& form) override { freed.push_back(form.Name()); }
  // Gives the person up to four turns. A form that never sets a result, or keeps refusing to
  // close, ends as cancelled instead of hanging the test.
  void RunModal(TScriptForm& form) override {
    for (int step = 0; step < 4; ++step) {
      if (person) person(form);
      // EndModal is asked only once a result is set. When it refuses, the loop goes on to the next
      // turn.
      if (form.ModalResult() != 0 && form.EndModal()) return;
    }
    form.SetModalResult(kMrCancel);
  }
  // May be left empty; each turn then does nothing and the run ends with kMrCancel.
  std::function<void(TScriptForm&)> person;
  std::vector<std::string> shown, freed;
};

// Holds an engine with the real binding units, with the recording windows installed for the length
// of one test.
class FormFileTest : public ::testing::Test {
 protected:
  FormFileTest() {
    StartBindingUnits(engine);
    RegisterLanguageBuiltins(engine, rt);
    engine.Components.Runtime = &rt;
    SetScriptFormUi(&windows);
  }
  // The installed pointer refers to a member of this fixture. Clearing it here, before the members
  // are destroyed, keeps the engine's teardown from calling windows that no longer exist.
  ~FormFileTest() override { SetScriptFormUi(nullptr); }
  // Finds the script component among the form's own components by its type; the first one wins,
  // and a form without one throws, which fails the test.
  THalComp& ScriptOf(TComponent& form) {
    for (int i = 0; i < form.ComponentCount(); ++i)
      if (auto* s = dynamic_cast<THalComp*>(&form.Components(i))) return *s;
    throw std::runtime_error("no script");
  }
  // Reads a variable of the form's script through its runner. This is how the tests see what a
  // handler did.
  Variant Var(TComponent& form, const char* name) { return GetScriptVariable(*ScriptOf(form).Runner(), name); }
  // Looks a component up by name and checks its C++ type in one step. A missing name and a wrong
  // type both end as a null pointer and so throw the same error.
  template <class T>
  T& Child(TComponent& form, const char* name) {
    auto* found = dynamic_cast<T*>(form.FindComponent(name));
    if (!found) throw std::runtime_error(std::string("no ") + name);
    return *found;
  }

  // Declared before the engine, which keeps a pointer to it, so that it is destroyed after the
  // engine.
  TRuntime rt;
  TScriptEngine engine;
  TFormWindows windows;
};

TEST_F(FormFileTest, TheFormHoldsItsControlsAndRunsTheirHandlers) {
  TScriptForm& form = RunFormFile(engine, kForms + "Window.dfm");
  EXPECT_EQ(windows.shown, std::vector<std::string>{"Window"});
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(form.Caption(), "Window");
  // The order is left, top, width, height.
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
  // The handler gets "a" and replaces it with "b" in the same argument slot, while the script's
  // Keys variable keeps the "a" it was given. Both directions are thus checked.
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
  // The form has been freed here, so only the recorded name may be used, not the form reference.
  EXPECT_EQ(windows.freed, std::vector<std::string>{"Window"});
}

TEST_F(FormFileTest, ALoadedFormRunsModally) {
  // Builds the form by hand instead of through RunFormFile, which would show it: ShowModal refuses
  // a form that is already visible.
  std::unique_ptr<TComponent> made = engine.Components.Classes.Create(engine, *engine.Classes.Find("TForm"));
  // The application takes ownership; the reference cast stays valid afterwards and throws if the
  // class made something other than a script form.
  auto& form = dynamic_cast<TScriptForm&>(ScriptApplication(engine).InsertComponent(std::move(made)));
  LoadFormFile(kForms + "Window.dfm", form);
  // The person clicks the mark: its handler sets the modal result and lets
  // the form close.
  windows.person = [](TScriptForm& f) {
    TEventArgs none;
    f.FindComponent("Mark1")->FireEvent("OnClick", none);
  };
  // kMrOk can only come from the handler, since the fallback of RunModal is kMrCancel.
  EXPECT_EQ(form.ShowModal(), kMrOk);
  // One click means the first turn ended the run; a refused close would have clicked again.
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
  // Without this check a changed script file would leave npos as the position, and replace would
  // throw instead of giving a clear failure.
  ASSERT_NE(at, std::string::npos);
  // The loop has no exit of its own, so only the time limit can end the handler.
  script.replace(at, entered.size(), "  while True do Entered := Entered + 1;");
  const std::string path = dir.Write("Window.dfm", form);
  // The script is written beside the form under the same base name, because RunFormFile is given
  // only the path of the form.
  dir.Write("Window.PAS", script);
  rt.settings.ScriptTimeLimit = 1;
  TScriptForm& shown = RunFormFile(engine, path);
  TEventArgs none;
  try {
    Child<TControl>(shown, "Box1").FireEvent("OnEnter", none);
    // Reached only if the handler returns normally, which would mean that the limit did not stop
    // it.
    ADD_FAILURE() << "the handler ran on";
  } catch (const EScriptRunError& e) {
    EXPECT_NE(std::string(e.what()).find("the time limit of an event handler"), std::string::npos) << e.what();
  }
  // The aborted run must take its depth back to zero, or the engine would still count itself as
  // inside a script when the next handler fires.
  EXPECT_EQ(engine.RunDepth, 0);
  EXPECT_TRUE(Child<TControl>(shown, "Mark1").FireEvent("OnClick", none));
  EXPECT_EQ(Var(shown, "Clicks").AsInteger(), 1);
}

TEST_F(FormFileTest, DamagedCopiesAreClearErrorsAndShowNothing) {
  testing::TempDir dir;
  std::string whole;
  ASSERT_TRUE(ReadWholeFile(kForms + "Window.dfm", whole));
  // Starts a binary form: the signature, then the class name and the object name. Callers go on
  // with properties; a zero byte ends the property list and another ends the list of children.
  const auto root = [] {
    TStreamBuilder b;
    b.Raw("TPF0").Short("TForm").Short("Damaged");
    return b;
  };
  TStreamBuilder deep = root();
  deep.Byte(0);
  // Each box opens inside the one before and has no properties, so the nesting reaches 70 levels,
  // past the limit of 64.
  for (int i = 0; i < 70; ++i) deep.Short("TScrollBox").Short("Box" + std::to_string(i)).Byte(0);
  // 71 zero bytes close the child lists of the 70 boxes and of the form, so the depth is the only
  // thing wrong with this stream.
  for (int i = 0; i < 71; ++i) deep.Byte(0);
  TStreamBuilder million = root();
  million.Prop("Tag", fvList);
  // Each item is a type byte and a value byte, two million bytes in all, given to a property that
  // takes no list.
  for (int i = 0; i < 1000000; ++i) million.Byte(fvInt8).Byte(1);
  // The three zeros end the list, the form's properties and its children.
  million.Byte(0).Byte(0).Byte(0);
  // Apart from the truncated copy, the streams are complete and each holds one fault. The negative
  // width is 0xFFFB, which read as a signed 16-bit number is -5.
  const struct {
    const char* Name;
    std::string Bytes;
    // Only a part of the expected text, looked for anywhere in the error message.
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
  // The cases share one engine and one file name, so a form left behind by one case would also
  // upset the checks of those after it.
  for (const auto& c : cases) {
    const std::string path = dir.Write("Damaged.dfm", c.Bytes);
    try {
      RunFormFile(engine, path);
      ADD_FAILURE() << c.Name;
    } catch (const EScriptRunError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << c.Name << ": " << e.what();
    }
    EXPECT_TRUE(windows.shown.empty()) << c.Name;
    // The partly built form must have left the application too, not just have stayed hidden.
    EXPECT_EQ(ScriptApplication(engine).ComponentCount(), 0) << c.Name;
  }
}

// A form with every extra control: each made of its class where the file
// nests it, with the file's values, and each handler run with the adapters'
// arguments.
TEST_F(FormFileTest, EveryExtraControlLoadsShowsAndRunsItsHandlers) {
  TScriptForm& form = RunFormFile(engine, kForms + "ExtraControls.dfm");
  EXPECT_EQ(windows.shown, std::vector<std::string>{"ExtraControls"});
  EXPECT_EQ(Var(form, "Created").AsInteger(), 1);
  auto& shape = Child<TShape>(form, "Shape1");
  auto& bevel = Child<TBevel>(form, "Bevel1");
  auto& box = Child<TPaintBox>(form, "PaintBox1");
  auto& image = Child<TImage>(form, "Image1");
  auto& panel = Child<TCustomPanel>(form, "Panel1");
  auto& book = Child<TNotebook>(form, "Notebook1");
  auto& header = Child<THeader>(form, "Header1");
  auto& group = Child<TCustomRadioGroup>(form, "RadioGroup1");
  auto& timer = Child<TTimer>(form, "Timer1");
  EXPECT_EQ(shape.Shape(), stEllipse);
  EXPECT_EQ((std::vector<int>{shape.Left(), shape.Top(), shape.Width(), shape.Height()}), (std::vector<int>{8, 8, 60, 40}));
  EXPECT_EQ(bevel.Shape(), bsFrame);
  EXPECT_EQ(bevel.Style(), bsRaised);
  EXPECT_EQ(box.Color, 255);
  EXPECT_FALSE(box.ParentColor);
  EXPECT_TRUE(image.Stretch);
  // The picture's bitmap as the file stores it, without its length.
  EXPECT_EQ(image.Picture().Data().size(), 70U);
  EXPECT_EQ(image.Picture().Data().substr(0, 2), "BM");
  // The C++ type behind the panel is TCustomPanel; the class name shows that the object still
  // carries the class the file asked for.
  EXPECT_EQ(panel.Class().Name, "TPanel");
  EXPECT_EQ(panel.Alignment, taCenter);
  EXPECT_EQ(panel.BevelInner, bvLowered);
  EXPECT_EQ(panel.BevelWidth, 2U);
  EXPECT_EQ(panel.Caption(), "Panel");
  EXPECT_EQ(Child<TShape>(form, "Shape2").Parent(), &panel);
  // The notebook's unnamed pages, the second one shown.
  ASSERT_EQ(book.Pages().size(), 2U);
  EXPECT_EQ(book.PageList().CommaText(), "First,Second");
  EXPECT_EQ(book.PageIndex(), 1);
  // Page index 1 shows the second page, and the first must be hidden with it.
  EXPECT_FALSE(book.Pages()[0]->Visible());
  EXPECT_TRUE(book.Pages()[1]->Visible());
  // Controls on a page are found by name through the form, yet their parent is the page, even when
  // that page is hidden.
  EXPECT_EQ(Child<TBevel>(form, "Bevel2").Parent(), book.Pages()[0]);
  EXPECT_EQ(Child<TCustomPanel>(form, "Panel2").Parent(), book.Pages()[1]);
  EXPECT_EQ(header.Sections().CommaText(), "Code,Name,Value");
  EXPECT_FALSE(header.AllowResize);
  EXPECT_EQ(group.Items().CommaText(), "Red,Green,Blue");
  EXPECT_EQ(group.ItemIndex(), 1);
  EXPECT_EQ(group.Columns(), 2);
  EXPECT_EQ(group.TabOrder(), 0);
  EXPECT_EQ(Child<TWinControl>(form, "TabSheet1").Parent(), &Child<TWinControl>(form, "PageControl1"));
  EXPECT_EQ(timer.Interval(), 20U);
  EXPECT_TRUE(timer.Running());

  // The timer's handler stops it at the third tick.
  for (int i = 0; i < 3; ++i) timer.Tick();
  EXPECT_EQ(Var(form, "Ticks").AsInteger(), 3);
  EXPECT_FALSE(timer.Enabled());
  // The radio group's click: the chosen item goes to the panel, the
  // notebook turns to its first page.
  group.SetItemIndex(2);
  TEventArgs none;
  EXPECT_TRUE(group.FireEvent("OnClick", none));
  EXPECT_EQ(Var(form, "Chosen").AsString(), "Blue");
  EXPECT_EQ(panel.Caption(), "Blue");
  EXPECT_EQ(book.PageIndex(), 0);
  // The page changed by a handler of the same script runs no second handler.
  EXPECT_EQ(Var(form, "PageChanges").AsInteger(), 0);
  // Set from outside any script, the same kind of change does run the handler, which brings the
  // count from 0 to 1.
  book.SetPageIndex(1);
  EXPECT_EQ(Var(form, "PageChanges").AsInteger(), 1);
  // The mouse's arguments reach the handler.
  TEventArgs down;
  // The values follow the order of OnMouseDown: button, shift state, X, Y. The last two must
  // arrive as 12 and 34.
  down.Values = {Variant::Byte(0), Variant::Byte(0), Variant::Int(12), Variant::Int(34)};
  EXPECT_TRUE(shape.FireEvent("OnMouseDown", down));
  EXPECT_EQ(Var(form, "DownX").AsInteger(), 12);
  EXPECT_EQ(Var(form, "DownY").AsInteger(), 34);
  EXPECT_TRUE(shape.FireEvent("OnClick", none));
  // The shape was loaded as an ellipse, so the change shows that the click handler reached the
  // control itself.
  EXPECT_EQ(shape.Shape(), stRectangle);
  EXPECT_TRUE(box.FireEvent("OnPaint", none));
  EXPECT_EQ(Var(form, "Paints").AsInteger(), 1);
  EXPECT_TRUE(CloseScriptForm(form));
}

TEST_F(FormFileTest, DamagedCopiesOfTheExtraControlsAreClearErrors) {
  testing::TempDir dir;
  std::string whole;
  ASSERT_TRUE(ReadWholeFile(kForms + "ExtraControls.dfm", whole));
  std::string unknown = whole;
  const std::size_t at = unknown.find("TBevel");
  ASSERT_NE(at, std::string::npos);
  // The new name has the same six letters' length, so the length byte before it stays right and
  // the class name is the only damage.
  unknown.replace(at, 6, "TBevXl");
  // Builds a form with one radio group whose list holds a single item: the number 1 for fvInt8,
  // otherwise the text "Red".
  const auto group = [](std::uint8_t type) {
    TStreamBuilder b;
    b.Raw("TPF0").Short("TForm").Short("Damaged").Byte(0).Short("TRadioGroup").Short("Group1");
    b.Prop("Items.Strings", fvList).Byte(type);
    if (type == fvInt8) b.Byte(1);
    else b.Short("Red");
    // The four zeros end the list, the group's properties, the group's children and the form's
    // children.
    return b.Byte(0).Byte(0).Byte(0).Byte(0).WithHeader();
  };
  TStreamBuilder negative;
  negative.Raw("TPF0").Short("TForm").Short("Damaged").Byte(0).Short("TPanel").Short("Panel1");
  // 0xFFF0 is -16 as a signed 16-bit number.
  negative.Prop("Height", fvInt16).U16(0xFFF0).Byte(0).Byte(0).Byte(0);
  TStreamBuilder lines;
  lines.Raw("TPF0").Short("TForm").Short("Damaged").Byte(0).Short("TTimer").Short("Timer1");
  // The list itself is well formed, but Interval is a number and has no lines to fill.
  lines.Prop("Interval.Strings", fvList).Byte(fvString).Short("x").Byte(0).Byte(0).Byte(0).Byte(0);
  TStreamBuilder picture;
  picture.Raw("TPF0").Short("TForm").Short("Damaged").Byte(0).Short("TImage").Short("Image1");
  // The data is two bytes long, yet its first byte, 0x20, announces a class name of 32 characters
  // and only one follows.
  picture.Prop("Picture.Data", fvBinary).U32(2).Byte(0x20).Byte('T').Byte(0).Byte(0).Byte(0);
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Message;
  } cases[] = {
      {"truncated", whole.substr(0, whole.size() * 2 / 3), "Form file"},
      {"picture shorter than its class name", picture.WithHeader(), "Image1.Picture.Data: Invalid picture data"},
      {"unknown class", unknown, "Class TBevXl not found"},
      {"a number among the lines", group(fvInt8), "Group1.Items.Strings"},
      {"negative size", negative.WithHeader(), "Invalid size"},
      {"lines of no list", lines.WithHeader(), "Timer1.Interval.Strings"},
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
  // The sound copy of the same shape loads.
  const std::string path = dir.Write("Sound.dfm", group(fvString));
  TScriptForm& form = RunFormFile(engine, path);
  EXPECT_EQ(Child<TCustomRadioGroup>(form, "Group1").Items().CommaText(), "Red");
}

}  // namespace
}  // namespace ferian::script::bindings
