// The unit of controls: its registrations, the model of controls and
// windowed controls, and scripts that move, show and focus them.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/startup/runtime.h"
#include "script/engine/controls.h"
#include "script/bindings/units.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/engine.h"
#include "script/engine/runner.h"

namespace ferian::script::bindings {
namespace {

// As 14 + 4 + 34 = 52, this unit has no member of the indexed form. The unit is first examined as
// built, then started along with the others so that its names can be looked up in the engine.
TEST(ControlUnit, RegistersItsMembersAndConstants) {
  TScriptEngine engine;
  const TBindingUnit unit = ControlUnit(engine);
  std::map<TBindingForm, int> forms;
  for (const TBinding& b : unit.Members) ++forms[b.Form];
  EXPECT_EQ(unit.Members.size(), 52U);
  EXPECT_EQ(forms[TBindingForm::Proc], 14);
  EXPECT_EQ(forms[TBindingForm::Func], 4);
  EXPECT_EQ(forms[TBindingForm::Property], 34);
  EXPECT_EQ(unit.Constants.size(), 16U);
  EXPECT_EQ(unit.Members.front().Name, "TCONTROL.BRINGTOFRONT");
  EXPECT_EQ(unit.Members.back().Name, "TWINCONTROL.SHOWING");
  StartBindingUnits(engine);
  const TFunListItem* caption = engine.Functions.Find("TCONTROL.CAPTION");
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(caption->MemberName, "CAPTION");
  EXPECT_NE(engine.Functions.Find("twincontrol.text_set"), nullptr);
  // Showing can be read but has no setter, unlike Text just above.
  EXPECT_EQ(engine.Functions.Find("TWINCONTROL.SHOWING_SET"), nullptr);
  // The three constants are stored with different types. That matters to scripts, whose "="
  // compares types as well as values; the test of strict equality below relies on it.
  EXPECT_EQ(engine.Constants.Find("CRHOURGLASS")->Value.Type(), varSmallint);
  EXPECT_EQ(engine.Constants.Find("CLNAVY")->Value.Type(), varInteger);
  EXPECT_EQ(engine.Constants.Find("ALCLIENT")->Value.Type(), varByte);
  EXPECT_TRUE(TClassTable::InheritsFrom(engine.Classes.Find("TWinControl"), engine.Classes.Find("TComponent")));
  EXPECT_TRUE(TClassTable::InheritsFrom(engine.Classes.Find("TFont"), engine.Classes.Find("TPersistent")));
}

// Ownership and parenthood are separate here. The form owns panel, edit and label and frees them,
// while the parent tree is host over panel and edit, with label inside panel.
class ControlTest : public ::testing::Test {
 protected:
  ControlTest() {
    StartBindingUnits(engine);
    RegisterLanguageBuiltins(engine, rt);
    engine.Components.Runtime = &rt;
    // A form of windowed controls, and a descendant class of its own.
    const TClassInfo& formClass = engine.Classes.Register("TForm", "TWinControl");
    engine.Classes.Register("TEdit", "TWinControl");
    // The host is made outside any form and owned by the fixture, so a test can destroy it while
    // the form still owns the controls in it.
    host = std::make_unique<TWinControl>(engine, *engine.Classes.Find("TWinControl"));
    auto made = std::make_unique<TScriptForm>(engine, formClass);
    form = &ScriptApplication(engine).Insert(std::move(made));
    form->SetName("Form1");
    panel = &Add<TWinControl>("TWinControl", "Panel1");
    edit = &Add<TWinControl>("TEdit", "Edit1");
    label = &Add<TControl>("TControl", "Label1");
    // The order of these calls sets the tab order: the panel joins the host first and gets 0, the
    // edit gets 1.
    panel->SetParent(host.get());
    edit->SetParent(host.get());
    label->SetParent(panel);
  }
  // T is the C++ type and cls the script class, and the two may differ: Edit1 is a TWinControl
  // object of the script class TEdit.
  template <class T>
  T& Add(const char* cls, const char* name) {
    auto made = std::make_unique<T>(engine, *engine.Classes.Find(cls));
    made->SetName(name);
    return form->Insert(std::move(made));
  }
  // The script component stays in the form after the run, which makes the form's component count
  // grow but leaves the parent tree alone.
  Variant Run(std::vector<std::string> script) {
    THalComp& comp = form->Insert(std::make_unique<THalComp>(engine));
    comp.SetScript(std::move(script));
    Variant value;
    comp.EvaluateScript(value);
    return value;
  }
  TRuntime rt;
  TScriptEngine engine;
  TScriptForm* form = nullptr;
  // The window the controls sit in (the form's own window comes with the
  // form unit).
  std::unique_ptr<TWinControl> host;
  TWinControl* panel = nullptr;
  TWinControl* edit = nullptr;
  TControl* label = nullptr;
};

TEST_F(ControlTest, CaptionAndTextAreOneTextAndBoundsMove) {
  // Text reads back what Caption was given, and the other way round. Setting Left moves the
  // control without changing its size: the bounds 1, 2, 30, 40 become 5, 2, 30, 40.
  const Variant v = Run({"begin", "  Edit1.Caption := 'one';", "  Result := Edit1.Text;", "  Edit1.Text := 'two';",
                         "  Edit1.SetBounds(1, 2, 30, 40);", "  Edit1.Left := 5;", "end."});
  EXPECT_EQ(v.AsString(), "one");
  EXPECT_EQ(edit->Caption(), "two");
  EXPECT_EQ((std::vector<int>{edit->Left(), edit->Top(), edit->Width(), edit->Height()}),
            (std::vector<int>{5, 2, 30, 40}));
}

TEST_F(ControlTest, ResultTypesMeetStrictEquality) {
  // The colour and its constant are both integers, so "=" holds. Align and Cursor hold the right
  // values, as the C++ checks show, but come back in other types than the constants have in the
  // script, so "<>" is true for both.
  const Variant v = Run({"begin", "  Edit1.Cursor := crHourglass;", "  Edit1.Color := clNavy;",
                         "  Edit1.Align := alClient;", "  Result := '';",
                         "  if Edit1.Color = clNavy then Result := Result + 'colour ';",
                         "  if Edit1.Align <> alClient then Result := Result + 'align ';",
                         "  if Edit1.Cursor <> crHourglass then Result := Result + 'cursor';", "end."});
  EXPECT_EQ(v.AsString(), "colour align cursor");
  EXPECT_EQ(edit->Cursor, -11);
  EXPECT_EQ(edit->Align(), alClient);
  const Variant cursor = Run({"begin", "  Result := Edit1.Cursor;", "end."});
  EXPECT_EQ(cursor.Type(), varSmallint);
  EXPECT_EQ(cursor.AsInteger(), -11);
}

// The edit starts at 1 because the panel joined the host first. Moving it to 0 also puts it at the
// front of the host's tab list.
TEST_F(ControlTest, ParentsTabOrderAndFocus) {
  EXPECT_EQ(edit->TabOrder(), 1);
  Run({"begin", "  Edit1.TabOrder := 0;", "  Edit1.SetFocus;", "end."});
  EXPECT_EQ(host->TabList().front(), edit);
  EXPECT_TRUE(edit->Focused());
  // Containment goes through several levels: the label sits in the panel, and the panel in the
  // host.
  EXPECT_TRUE(host->ContainsControl(*label));
  EXPECT_EQ(Run({"begin", "  Result := Panel1.ControlCount;", "end."}).AsInteger(), 1);
  const Variant parent = Run({"begin", "  if Label1.HasParent then Result := Label1.GetParentComponent;", "end."});
  EXPECT_EQ(engine.VariantToObject(parent).Object, static_cast<TComponent*>(panel));
  // A hidden control takes no focus; the label moves to another parent.
  panel->SetVisible(false);
  EXPECT_THROW(Run({"begin", "  Panel1.SetFocus;", "end."}), EScriptRunError);
  Run({"begin", "  Label1.Parent := Edit1;", "end."});
  // A control has one parent at a time, so taking the label into the edit empties the panel.
  EXPECT_EQ(label->Parent(), edit);
  EXPECT_EQ(panel->ControlCount(), 0);
  // A control is not its own parent's parent.
  EXPECT_THROW(Run({"begin", "  Panel1.Parent := Panel1;", "end."}), EScriptRunError);
  // A plain control is no windowed control: its own members only.
  EXPECT_THROW(Run({"begin", "  Result := Label1.TabOrder;", "end."}), std::exception);
}

// The links are cleared from both ends: a freed child leaves its parent's list, and a freed parent
// leaves its children without parent or tab place (-1). The edit can still be read after the host
// is gone because the form owns it.
TEST_F(ControlTest, FreedControlsLeaveTheirParents) {
  form->FreeComponent(*label);
  EXPECT_EQ(panel->ControlCount(), 0);
  host.reset();
  EXPECT_EQ(edit->Parent(), nullptr);
  EXPECT_EQ(edit->TabOrder(), -1);
}

}  // namespace
}  // namespace ferian::script::bindings
