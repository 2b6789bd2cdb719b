// The unit of standard controls: its registrations, the model of each
// control (what a script and a person change, the events that fire), the
// every-control form file with its handlers, without Qt.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/startup/runtime.h"
#include "core/startup/userio.h"
#include "script/bindings/stdctrls.h"
#include "script/bindings/units.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/controls.h"
#include "script/engine/engine.h"
#include "script/engine/events.h"
#include "script/engine/formfile.h"
#include "script/engine/runner.h"
#include "tests/support/test_paths.h"

namespace ferian::script::bindings {
namespace {

using namespace stdc;

// The form file that the last test loads through RunFormFile. The captions, items and numbers
// expected there are the file's own, so a change to one needs the same change in the other.
const std::string kEveryControl = std::string(FERIAN_TEST_DATA) + "/script/forms/EveryControl.dfm";

// Pins the order of the unit's tables as well as their contents: inserting a member or a constant
// shifts the positions after it, so the counts and indexes here must then be moved along with it.
TEST(StdControlUnit, RegistersItsMembersThenItsConstantsInOrder) {
  TScriptEngine engine;
  const TBindingUnit unit = StdControlUnit(engine);
  std::map<TBindingForm, int> forms;
  std::vector<std::string> names;
  for (const TBinding& b : unit.Members) {
    // The map starts a form at zero on its first use, so this counts without any setup. The names
    // are collected in the same pass, which makes a name's index its position in the unit.
    ++forms[b.Form];
    names.push_back(b.Name);
  }
  // An ASSERT and not an EXPECT, because the loop below reads names up to index 75 and would run
  // past the end of a shorter list. The three counts that follow add up to it: 9 + 8 + 59 = 76.
  ASSERT_EQ(unit.Members.size(), 76U);
  EXPECT_EQ(forms[TBindingForm::Proc], 9);
  EXPECT_EQ(forms[TBindingForm::Func], 8);
  EXPECT_EQ(forms[TBindingForm::Property], 59);
  // Class by class, each class's CREATE before its other members.
  const std::map<int, std::string> at = {{0, "TGROUPBOX.CREATE"},       {1, "TCUSTOMLABEL.CREATE"},
                                         {2, "TLABEL.ALIGNMENT"},       {7, "TLABEL.FOCUSCONTROL"},
                                         {8, "TCUSTOMEDIT.CREATE"},     {9, "TCUSTOMEDIT.CLEAR"},
                                         {18, "TCUSTOMEDIT.SELTEXT"},   {19, "TEDIT.AUTOSELECT"},
                                         {26, "TEDIT.PASSWORDCHAR"},    {27, "TCUSTOMMEMO.CREATE"},
                                         {28, "TCUSTOMMEMO.LINES"},     {33, "TMEMO.WORDWRAP"},
                                         {34, "TCUSTOMCOMBOBOX.SELECTALL"}, {41, "TCOMBOBOX.STYLE"},
                                         {45, "TBUTTON.CREATE"},        {46, "TBUTTON.CLICK"},
                                         {50, "TCHECKBOX.ALIGNMENT"},   {54, "TRADIOBUTTON.CREATE"},
                                         {56, "TCUSTOMLISTBOX.CREATE"}, {57, "TCUSTOMLISTBOX.CLEAR"},
                                         {61, "TLISTBOX.COLUMNS"},      {69, "TSCROLLBAR.CREATE"},
                                         {70, "TSCROLLBAR.KIND"},       {75, "TSCROLLBAR.POSITION"}};
  // The table samples mostly the places where one class ends and the next begins: index 7 is
  // TLabel's last entry and 8 the first of TCustomEdit, so one misplaced entry shows up at the
  // next boundary. The index is printed because the name alone would not tell where the order
  // broke.
  for (const auto& [index, name] : at) EXPECT_EQ(names[static_cast<std::size_t>(index)], name) << index;
  // The size is asserted first because the constants are then read by position, at 15 and at both
  // ends.
  ASSERT_EQ(unit.Constants.size(), 21U);
  EXPECT_EQ(unit.Constants.front().first, "taLeftJustify");
  EXPECT_EQ(unit.Constants[15].first, "cbUnchecked");
  EXPECT_EQ(unit.Constants.back().first, "lbOwnerDrawVariable");
  // Byte is the type a script sees for these constants; the typed property checks of
  // ResultTypesOfTheUnit expect the same type for Kind, CharCase and Alignment.
  for (const auto& [name, value] : unit.Constants) EXPECT_EQ(value.Type(), varByte) << name;
  // The classes in the unit's order: each named class the first time it comes.
  std::vector<std::string> order;
  // These names are only looked up in the unit's class list. Where a class stands in that list is
  // checked separately, against its parent.
  const std::vector<std::string> named = {"TMemo",        "TEdit",          "TLabel",      "TButton",   "TComboBox",
                                          "TScrollBar",   "TListBox",       "TCustomListBox", "TRadioButton",
                                          "TCheckBox",    "TCustomComboBox", "TCustomEdit",  "TGroupBox", "TCustomLabel"};
  std::vector<std::string> entered;
  for (const auto& [cls, parent] : unit.Classes) entered.push_back(cls);
  for (const std::string& n : named) {
    const auto it = std::find(entered.begin(), entered.end(), n);
    ASSERT_NE(it, entered.end()) << n;
  }
  // Every class comes after its parent (or its parent is another unit's).
  for (std::size_t i = 0; i < unit.Classes.size(); ++i) {
    const std::string& parent = unit.Classes[i].second;
    if (parent == "TWinControl" || parent == "TControl") continue;
    // The search covers just the entries before position i, so getting the end of that range back
    // means that the parent was not entered yet. For i = 0 the range is empty: the first class can
    // only pass by having one of the two parents skipped above.
    EXPECT_NE(std::find(entered.begin(), entered.begin() + static_cast<long>(i), parent), entered.begin() + static_cast<long>(i))
        << unit.Classes[i].first;
  }
}

// Looks names up the way a compiled script does: directly by CLASS.MEMBER in Functions, and
// through the ancestors with FindMemberEntry, which gives the index of the entry found or -1.
TEST(StdControlUnit, NamesTypesAndAncestorsAsScriptsMeetThem) {
  TScriptEngine engine;
  StartBindingUnits(engine);
  // The unit starts after the forms' unit, last of the binding units.
  std::vector<std::string> units;
  for (const TBindingUnit& u : BindingUnits(engine)) units.push_back(u.Name);
  EXPECT_EQ(units.back(), "h_stdct");
  // One step past h_forms must be the last element, so h_forms is the last but one and nothing may
  // be started between the two units.
  EXPECT_EQ(std::find(units.begin(), units.end(), "h_forms") + 1, units.end() - 1);
  // Mixed case finds the entries.
  EXPECT_NE(engine.Functions.Find("tEdit.PasswordChar_Set"), nullptr);
  EXPECT_NE(engine.Functions.Find("TScrollBar.LargeChange"), nullptr);
  // The direct lookup does not climb to ancestors, so a member that TLabel merely inherits is not
  // found under TLabel's own name.
  EXPECT_EQ(engine.Functions.Find("TLABEL.CAPTION"), nullptr);
  // A label's caption is the control's; a check box has no CREATE anywhere up.
  EXPECT_EQ(FindMemberEntry(engine, engine.Classes.Find("TLabel"), "CAPTION"), engine.Functions.IndexOf("TCONTROL.CAPTION"));
  // The -1 means that neither the class nor an ancestor has the entry. It is what makes
  // TCheckBox.Create fail to compile in the fixture's first test.
  EXPECT_EQ(FindMemberEntry(engine, engine.Classes.Find("TCheckBox"), "CREATE"), -1);
  EXPECT_EQ(FindMemberEntry(engine, engine.Classes.Find("TComboBox"), "CREATE"), -1);
  // The memo has no SELSTART of its own; the index must be that of the edit's entry, which shows
  // that both share one implementation.
  EXPECT_EQ(FindMemberEntry(engine, engine.Classes.Find("TMemo"), "SELSTART"),
            engine.Functions.IndexOf("TCUSTOMEDIT.SELSTART"));
  EXPECT_TRUE(TClassTable::InheritsFrom(engine.Classes.Find("TCheckBox"), engine.Classes.Find("TButtonControl")));
  // Check box and button are siblings below TButtonControl. Were the check box a TButton, it would
  // inherit TBUTTON.CREATE and the missing CREATE checked above would be found.
  EXPECT_FALSE(TClassTable::InheritsFrom(engine.Classes.Find("TCheckBox"), engine.Classes.Find("TButton")));
  EXPECT_TRUE(TClassTable::InheritsFrom(engine.Classes.Find("TGroupBox"), engine.Classes.Find("TCustomControl")));
  EXPECT_TRUE(TClassTable::InheritsFrom(engine.Classes.Find("TLabel"), engine.Classes.Find("TGraphicControl")));
  EXPECT_FALSE(TClassTable::InheritsFrom(engine.Classes.Find("TLabel"), engine.Classes.Find("TWinControl")));
  // bsSingle is 1 with either unit's meaning.
  const TResConstListItem* single = engine.Constants.Find("bsSingle");
  ASSERT_NE(single, nullptr);
  EXPECT_EQ(single->Value.AsInteger(), 1);
}

// A form with one control of each kind, made as a script's CREATE or a
// form file makes them.
class StdControlTest : public ::testing::Test {
 protected:
  // The order matters: the binding units have to be started before TForm can be found, since the
  // result of Find is dereferenced at once. The language builtins and the runtime pointer have to
  // be in place before Run executes a first script.
  StdControlTest() {
    StartBindingUnits(engine);
    RegisterLanguageBuiltins(engine, rt);
    engine.Components.Runtime = &rt;
    // Ownership goes to the script application inside the engine; the fixture keeps a plain
    // pointer, valid as long as the application holds the form.
    form = &ScriptApplication(engine).Insert(std::make_unique<TScriptForm>(engine, *engine.Classes.Find("TForm")));
    form->SetName("Form1");
  }
  // Makes a control by its script class name and returns it as T, which may be an ancestor:
  // Add<TCustomEdit>("TEdit", ...) makes a TEdit. A T that does not fit throws std::bad_cast from
  // the reference cast and ends the test there.
  template <class T>
  T& Add(const char* cls, const char* name, TWinControl* parent = nullptr) {
    // The class name must be a registered one, because the result of Find is dereferenced without
    // a check.
    std::unique_ptr<TComponent> made = engine.Components.Classes.Create(engine, *engine.Classes.Find(cls));
    made->SetName(name);
    auto& control = dynamic_cast<T&>(form->InsertComponent(std::move(made)));
    // Owner and parent are two things: the form owns the control in either case, which is how
    // scripts reach it by name, while the parent may be another control such as a group box.
    control.SetParent(parent ? parent : form);
    return control;
  }
  // Counts the firings of the component's event.
  int& Count(TComponent& c, const char* event) {
    // The key is component and event, such as "Edit1.OnChange", and a new entry starts at 0.
    // References into a std::map stay valid when more entries are added, so both the handler and
    // the test can hold on to this one while further counters are made.
    int& n = counts[std::string(c.Name()) + "." + event];
    TEventValue value;
    // A native handler takes the place of a script method, so firings are counted without a script
    // that has to declare handlers.
    value.Native = [&n](TComponent*, TEventArgs&) { ++n; };
    c.SetEvent(event, std::move(value));
    return n;
  }
  // Runs the lines as a script component of the form, so that Self is the form and its controls
  // are known by their names. Each call inserts a new component, so script variables do not carry
  // over from one Run to the next, while changes to the controls do. Errors pass to the caller as
  // exceptions.
  Variant Run(std::vector<std::string> script) {
    THalComp& comp = form->Insert(std::make_unique<THalComp>(engine));
    comp.SetScript(std::move(script));
    Variant value;
    comp.EvaluateScript(value);
    return value;
  }
  // Gives the message of whatever the script throws, or an empty text when it runs through. A
  // search for an expected message then fails on the empty text, so a script that wrongly compiles
  // is noticed.
  std::string CompileError(std::vector<std::string> script) {
    try {
      Run(std::move(script));
    } catch (const std::exception& e) {
      return e.what();
    }
    return {};
  }
  // Declared before the engine because the engine keeps a pointer to it: members are destroyed in
  // reverse order, so the runtime outlives the engine.
  TRuntime rt;
  TScriptEngine engine;
  TScriptForm* form = nullptr;
  std::map<std::string, int> counts;
};

TEST_F(StdControlTest, CreateMakesTheRegisteredClassAndACheckBoxHasNone) {
  const Variant made = Run({"var B: TButton; E: TEdit;", "begin", "  B := TButton.Create(Self);", "  B.Parent := Self;",
                            "  B.Caption := 'Go';", "  Result := B;", "end."});
  // The script's result comes back as a variant holding an object; it is turned into the component
  // behind it and then cast, which proves that a real TButton was made and not a plain ancestor.
  auto* button = dynamic_cast<TButton*>(ComponentOf(engine, engine.VariantToObject(made)));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->Owner(), form);
  EXPECT_EQ(button->Parent(), form);
  EXPECT_EQ(button->Caption(), "Go");
  // The size was never set by the script, so 75 by 25 is what a new button starts with.
  EXPECT_EQ((std::vector<int>{button->Width(), button->Height()}), (std::vector<int>{75, 25}));
  // TEdit has no CREATE of its own: its ancestor's makes an edit.
  const Variant edit = Run({"var E: TEdit;", "begin", "  E := TEdit.Create(Self);", "  Result := E;", "end."});
  EXPECT_NE(dynamic_cast<TCustomEdit*>(ComponentOf(engine, engine.VariantToObject(edit))), nullptr);
  const std::string error =
      CompileError({"var C: TCheckBox;", "begin", "  C := TCheckBox.Create(Self);", "end."});
  EXPECT_NE(error.find("Unknown identifier: "), std::string::npos) << error;
}

// Checks the variant type along with the value, since a script's comparisons and conversions
// depend on it.
TEST_F(StdControlTest, ResultTypesOfTheUnit) {
  auto& scroll = Add<TScrollBar>("TScrollBar", "Scroll1");
  auto& edit = Add<TCustomEdit>("TEdit", "Edit1");
  auto& label = Add<TCustomLabel>("TLabel", "Label1");
  // One row: the expression to evaluate, the variant type it must have and its value as text. The
  // password character's row builds a one-character string holding NUL, because a "\0" literal
  // would convert to an empty string and expect the wrong length.
  struct TCase {
    const char* Expression;
    std::uint16_t Type;
    std::string Value;
  };
  const TCase cases[] = {
      {"Scroll1.LargeChange", varWord, "1"},  {"Scroll1.SmallChange", varWord, "1"},
      {"Scroll1.Max", varInteger, "100"},     {"Scroll1.Kind", varByte, "0"},
      {"Edit1.PasswordChar", varString, std::string(1, '\0')},
      {"Edit1.CharCase", varByte, "0"},       {"Edit1.MaxLength", varInteger, "0"},
      {"Label1.Alignment", varByte, "0"},     {"Label1.Caption", varString, "Label1"},
  };
  // The last row of the table reads this caption, so it has to be set before the loop runs.
  label.SetCaption("Label1");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Expression);
    const Variant v = Run({"begin", std::string("  Result := ") + c.Expression + ";", "end."});
    // Both checks are needed: byte 0 and integer 0 read the same as text, "0", and differ just in
    // their type.
    EXPECT_EQ(v.Type(), c.Type);
    EXPECT_EQ(v.AsString(), c.Value);
  }
  // Set through the script: a 16-bit step, a label's caption through TControl.
  Run({"begin", "  Scroll1.LargeChange := 40000;", "  Scroll1.SmallChange := 7;", "  Label1.Caption := 'Name';",
       "  Edit1.PasswordChar := '*';", "end."});
  // 40000 would fit the word type in which the script reads this property, yet the control limits
  // it to 32767, the highest signed 16-bit value.
  EXPECT_EQ(scroll.LargeChange(), 32767);
  EXPECT_EQ(scroll.SmallChange(), 7);
  EXPECT_EQ(label.Caption(), "Name");
  EXPECT_EQ(edit.PasswordChar(), '*');
  // An empty text turns the masking off.
  Run({"begin", "  Edit1.PasswordChar := '';", "end."});
  EXPECT_EQ(edit.PasswordChar(), '\0');
  // Ordinals never equal the constants under "=".
  EXPECT_EQ(Run({"begin", "  Result := Edit1.CharCase <> ecNormal;", "end."}).AsBoolean(), true);
}

// Follows one edit through script changes, a person's typing and a case change, with a running
// count of OnChange that later checks build on. Inserting a step in the middle shifts the counts
// after it.
TEST_F(StdControlTest, AnEditKeepsItsTextSelectionAndCase) {
  auto& edit = Add<TCustomEdit>("TEdit", "Edit1");
  int& changes = Count(edit, "OnChange");
  // 'Hello world' has 11 characters. From position 6 only 5 are left, so the length of 50 is cut
  // to them and SelText reads 'world'. The result is taken before the last statement replaces that
  // selection.
  const Variant v = Run({"begin", "  Edit1.Text := 'Hello world';", "  Edit1.SelStart := 6;", "  Edit1.SelLength := 50;",
                         "  Result := Edit1.SelText;", "  Edit1.SelText := 'there';", "end."});
  EXPECT_EQ(v.AsString(), "world");
  EXPECT_EQ(edit.Text(), "Hello there");
  // The caret lands behind the inserted text, 6 + 5 = 11, with nothing selected.
  EXPECT_EQ(edit.SelStart(), 11);
  EXPECT_EQ(edit.SelLength(), 0);
  // One change for setting Text and one for replacing the selection; moving the selection itself
  // fires nothing.
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(edit.Modified);
  // A person's edit marks it modified; a script's text clears the mark.
  edit.UserEdit("Hello there!", 12);
  EXPECT_TRUE(edit.Modified);
  EXPECT_EQ(changes, 3);
  // Changing the case rewrites the text already there. That counts as a change made by the
  // program: it is the fourth OnChange, and it clears the mark left by the typing.
  edit.SetCharCase(ecUpperCase);
  EXPECT_EQ(edit.Text(), "HELLO THERE!");
  EXPECT_FALSE(edit.Modified);
  // The case setting also applies to text that arrives later, so 'abc' is stored as 'ABC'; this is
  // the fifth change.
  edit.SetCaption("abc");
  EXPECT_EQ(edit.Text(), "ABC");
  EXPECT_EQ(changes, 5);
  edit.SelectAll();
  edit.ClearSelection();
  EXPECT_EQ(edit.Text(), "");
  // Without windows the clipboard holds nothing: a paste adds nothing.
  edit.PasteFromClipboard();
  EXPECT_EQ(edit.Text(), "");
}

TEST_F(StdControlTest, AMemoIsItsLines) {
  auto& memo = Add<TCustomMemo>("TMemo", "Memo1");
  int& changes = Count(memo, "OnChange");
  // L is the memo's own list and not a copy: each Add through it changes the memo's text and fires
  // OnChange once.
  const Variant v = Run({"var L: TStrings;", "begin", "  L := Memo1.Lines;", "  L.Add('one');", "  L.Add('two');",
                         "  Result := Memo1.Text;", "end."});
  // The memo's text has no line break after its last line, unlike the Text of a plain TStringList,
  // which ends each line with one.
  EXPECT_EQ(v.AsString(), "one\r\ntwo");
  EXPECT_EQ(changes, 2);
  // Two breaks make three lines. Setting the whole text is one change however many lines it holds,
  // the third so far; the Clear below is the fourth.
  memo.SetCaption("a\r\nb\r\nc");
  EXPECT_EQ(memo.Lines().Count(), 3);
  EXPECT_EQ(memo.Lines().Get(2), "c");
  EXPECT_EQ(Run({"var L: TStrings;", "begin", "  L := Memo1.Lines;", "  Result := L.Count;", "end."}).AsInteger(), 3);
  memo.Lines().Clear();
  EXPECT_EQ(memo.Text(), "");
  EXPECT_EQ(changes, 4);
}

TEST_F(StdControlTest, AComboBoxPicksItsItems) {
  auto& combo = Add<TCustomComboBox>("TComboBox", "Combo1");
  int& changes = Count(combo, "OnChange");
  int& clicks = Count(combo, "OnClick");
  // With Beta and Alpha added in that order, index 1 is Alpha, and picking it also puts its text
  // into the caption.
  Run({"var L: TStrings;", "begin", "  L := Combo1.Items;", "  L.Add('Beta');", "  L.Add('Alpha');",
       "  Combo1.ItemIndex := 1;", "end."});
  EXPECT_EQ(combo.Caption(), "Alpha");
  // Selections made by a script are silent. The sum is checked so that one line covers both
  // events.
  EXPECT_EQ(changes + clicks, 0);
  // Sorting moves the item; the index follows the text.
  combo.SetSorted(true);
  EXPECT_EQ(combo.ItemIndex(), 0);
  // The match ignores case: 'beta' finds the item Beta, which sorting has put at index 1.
  combo.SetCaption("beta");
  EXPECT_EQ(combo.ItemIndex(), 1);
  // Index 7 is past the two items. It is taken as no selection, which also empties the caption,
  // and it raises no error.
  combo.SetItemIndex(7);
  EXPECT_EQ(combo.ItemIndex(), -1);
  EXPECT_EQ(combo.Caption(), "");
  // A list without an edit line takes only an item's text.
  combo.SetStyle(csDropDownList);
  combo.SetCaption("Gamma");
  EXPECT_EQ(combo.Caption(), "");
  // The path of a person's choice: unlike the assignments before it, it fires OnChange and
  // OnClick. Both counters being 1 also shows that nothing earlier in the test fired them.
  combo.UserSelect(1);
  EXPECT_EQ(combo.Caption(), "Beta");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(clicks, 1);
  combo.Items().Clear();
  EXPECT_EQ(combo.ItemIndex(), -1);
}

TEST_F(StdControlTest, ButtonsChecksAndRadios) {
  auto& ok = Add<TButton>("TButton", "Ok1");
  auto& check = Add<TCustomCheckBox>("TCheckBox", "Check1");
  auto& group = Add<TGroupBox>("TGroupBox", "Group1");
  // The first two radio buttons have the group box as parent and the third has the form, which
  // gives two separate sets for the check further down.
  auto& radio1 = Add<TRadioButton>("TRadioButton", "Radio1", &group);
  auto& radio2 = Add<TRadioButton>("TRadioButton", "Radio2", &group);
  auto& outside = Add<TRadioButton>("TRadioButton", "Radio3");
  int& okClicks = Count(ok, "OnClick");
  int& checkClicks = Count(check, "OnClick");
  int& radioClicks = Count(radio2, "OnClick");
  // A button gives its form its modal result, then its OnClick runs.
  ok.ModalResult = kMrOk;
  Run({"begin", "  Ok1.Click;", "end."});
  EXPECT_EQ(form->ModalResult(), kMrOk);
  EXPECT_EQ(okClicks, 1);
  // Each change of a check box's state clicks it, a script's too.
  Run({"begin", "  Check1.Checked := True;", "  Check1.Checked := True;", "end."});
  // The second assignment of True changes nothing, so it does not click.
  EXPECT_EQ(checkClicks, 1);
  // With graying allowed the toggles run from checked to unchecked, to grayed and back to checked.
  // Three clicks come on top of the first one, which makes 4.
  check.AllowGrayed = true;
  check.Toggle();
  EXPECT_EQ(check.State(), cbUnchecked);
  check.Toggle();
  EXPECT_EQ(check.State(), cbGrayed);
  check.Toggle();
  EXPECT_EQ(check.State(), cbChecked);
  EXPECT_EQ(checkClicks, 4);
  // Checked is true for cbChecked alone, so a grayed box reads as false.
  EXPECT_EQ(Run({"begin", "  Check1.State := cbGrayed;", "  Result := Check1.Checked;", "end."}).AsBoolean(), false);
  // Checking a radio button unchecks the others of its parent only.
  radio1.SetChecked(true);
  outside.SetChecked(true);
  radio2.SetChecked(true);
  EXPECT_FALSE(radio1.Checked());
  EXPECT_TRUE(radio2.Checked());
  EXPECT_TRUE(outside.Checked());
  // One click, from radio2's own checking; the changes to the other two buttons do not reach its
  // handler.
  EXPECT_EQ(radioClicks, 1);
  // The tab stop follows the check inside the group, so the Tab key reaches the button that is
  // checked.
  EXPECT_TRUE(radio2.TabStop);
  EXPECT_FALSE(radio1.TabStop);
}

TEST_F(StdControlTest, EnterAndEscapeFindTheDefaultAndCancelButtons) {
  // A shown form: its controls can take the focus.
  class TWindows : public IScriptFormUi {
   public:
    // Reports a display without opening one, so that Show treats the form as visible; the other
    // two calls have nothing to do.
    bool HasDisplay() const override { return true; }
    void ShowForm(TScriptForm&) override {}
    void FormFreed(TScriptForm&) override {}
  } windows;
  SetScriptFormUi(&windows);
  form->Show();
  // Taken out again at once, because the object is local to this test while the form lives on
  // until the fixture is torn down. The form stays shown, so the SetFocus calls below still work.
  SetScriptFormUi(nullptr);
  auto& edit = Add<TCustomEdit>("TEdit", "Edit1");
  auto& other = Add<TButton>("TButton", "Other1");
  auto& ok = Add<TButton>("TButton", "Ok1");
  auto& cancel = Add<TButton>("TButton", "Cancel1");
  ok.SetDefault(true);
  cancel.Cancel = true;
  edit.SetFocus();
  // The second argument chooses the key: false asks for the Enter button, true for the Escape
  // button. The focus is on an edit, so Enter falls to the default button.
  EXPECT_EQ(DialogKeyButton(*form, false), &ok);
  EXPECT_EQ(DialogKeyButton(*form, true), &cancel);
  // A focused button takes Enter itself.
  other.SetFocus();
  EXPECT_EQ(DialogKeyButton(*form, false), &other);
  // A button that cannot take the focus takes no key.
  cancel.SetEnabled(false);
  // Disabling leaves the Cancel property set, but the button is passed over and no other one
  // stands in for it.
  EXPECT_EQ(DialogKeyButton(*form, true), nullptr);
}

TEST_F(StdControlTest, ListBoxesAndScrollBars) {
  auto& list = Add<TCustomListBox>("TListBox", "List1");
  auto& scroll = Add<TScrollBar>("TScrollBar", "Scroll1");
  int& listClicks = Count(list, "OnClick");
  int& scrolled = Count(scroll, "OnChange");
  // The items are sorted before the index is set, so index 2 is 'c' in a,b,c. A top index of 9 is
  // cut to 2, the last item.
  Run({"var L: TStrings;", "begin", "  L := List1.Items;", "  L.CommaText := 'c,a,b';", "  List1.Sorted := True;",
       "  List1.ItemIndex := 2;", "  List1.TopIndex := 9;", "end."});
  EXPECT_EQ(list.Items().CommaText(), "a,b,c");
  EXPECT_EQ(list.ItemIndex(), 2);
  EXPECT_EQ(list.TopIndex(), 2);
  list.UserSelect(0);
  // Just the person's selection clicks; the ItemIndex set by the script before it did not.
  EXPECT_EQ(listClicks, 1);
  Run({"begin", "  List1.Clear;", "end."});
  EXPECT_EQ(list.ItemIndex(), -1);

  // Position 80 is limited to the new maximum of 50. The move counts as one change, and setting
  // Max alone adds none.
  Run({"begin", "  Scroll1.Max := 50;", "  Scroll1.Position := 80;", "end."});
  EXPECT_EQ(scroll.Position(), 50);
  EXPECT_EQ(scrolled, 1);
  // A minimum of 60 above the maximum of 50 is refused with an error, where a position out of
  // range is merely limited.
  EXPECT_THROW(Run({"begin", "  Scroll1.Min := 60;", "end."}), EScriptRunError);
  // A person's scroll: OnScroll may move the new position.
  TEventValue scroll5;
  // Values[1] is the proposed position, passed so that the handler can replace it: 20 becomes 10.
  scroll5.Native = [](TComponent*, TEventArgs& args) { args.Values[1] = Variant::Int(args.Values[1].AsInteger() / 2); };
  scroll.SetEvent("OnScroll", std::move(scroll5));
  // OnScroll runs before the position is stored, so the bar ends at 10, the handler's value, and
  // OnChange fires once for that move.
  scroll.UserScroll(scTrack, 20);
  EXPECT_EQ(scroll.Position(), 10);
  EXPECT_EQ(scrolled, 2);
}

// The every-control form file: each control of its class with the file's
// properties, and the handlers of its script.
class EveryControlTest : public StdControlTest {
 protected:
  class TWindows : public IScriptFormUi {
   public:
    bool HasDisplay() const override { return true; }
    void ShowForm(TScriptForm&) override {}
    void FormFreed(TScriptForm&) override {}
  };
  // Installed for the whole test, so the form counts as shown as soon as the form file is run.
  EveryControlTest() { SetScriptFormUi(&windows); }
  // A derived destructor runs before the members and the base are destroyed, so the pointer is
  // cleared while the object still exists and before the engine takes the forms down.
  ~EveryControlTest() override { SetScriptFormUi(nullptr); }
  // Finds a control by name and throws when it is missing or of another class, so that a wrong
  // form file ends the test with the name instead of a null reference.
  template <class T>
  T& Child(TComponent& f, const char* name) {
    auto* found = dynamic_cast<T*>(f.FindComponent(name));
    if (!found) throw std::runtime_error(std::string("no ") + name);
    return *found;
  }
  // Reads the variable Log from the first script component of the form, into which the file's
  // handlers write; it is empty when the form has no script component.
  std::string Log(TComponent& f) {
    for (int i = 0; i < f.ComponentCount(); ++i)
      if (auto* s = dynamic_cast<THalComp*>(&f.Components(i))) return GetScriptVariable(*s->Runner(), "Log").AsString();
    return {};
  }
  TWindows windows;
};

TEST_F(EveryControlTest, TheFileMakesEveryControlWithItsProperties) {
  TScriptForm& f = RunFormFile(engine, kEveryControl);
  EXPECT_EQ(f.Caption(), "Every control");
  // A colour the file names (a system colour, its high bit set).
  EXPECT_EQ(f.Color, static_cast<std::int32_t>(0x8000000F));
  EXPECT_EQ(f.Font().Size, 8);
  auto& group = Child<TGroupBox>(f, "Group1");
  auto& label = Child<TCustomLabel>(f, "Label1");
  auto& edit = Child<TCustomEdit>(f, "Edit1");
  auto& memo = Child<TCustomMemo>(f, "Memo1");
  auto& check = Child<TCustomCheckBox>(f, "Check1");
  auto& radio1 = Child<TRadioButton>(f, "Radio1");
  auto& combo = Child<TCustomComboBox>(f, "Combo1");
  auto& list = Child<TCustomListBox>(f, "List1");
  auto& scroll = Child<TScrollBar>(f, "Scroll1");
  auto& ok = Child<TButton>(f, "OkButton");
  auto& cancel = Child<TButton>(f, "CancelButton");
  // The label is found through the form, its owner, though its parent is the group box: nesting in
  // the file sets the parent alone.
  EXPECT_EQ(label.Parent(), &group);
  // The ampersand stays in the stored caption.
  EXPECT_EQ(label.Caption(), "&Name");
  // A reference to a control the file makes later.
  EXPECT_EQ(label.FocusControl(), &edit);
  EXPECT_EQ(label.Font().Style, 1);
  EXPECT_EQ(label.Font().Color, 8388608);
  EXPECT_EQ(edit.Text(), "Edit");
  EXPECT_EQ(edit.MaxLength(), 20);
  EXPECT_EQ(memo.Lines().Count(), 2);
  EXPECT_EQ(memo.Text(), "First line\r\nSecond line");
  EXPECT_EQ(memo.ScrollBars(), ssVertical);
  EXPECT_TRUE(check.AllowGrayed);
  EXPECT_EQ(check.State(), cbChecked);
  EXPECT_TRUE(radio1.Checked());
  EXPECT_EQ(combo.Style(), csDropDownList);
  EXPECT_EQ(combo.Items().CommaText(), "Alpha,Beta,Gamma");
  EXPECT_EQ(list.Items().Count(), 3);
  EXPECT_EQ(scroll.Max(), 50);
  EXPECT_EQ(scroll.Position(), 5);
  EXPECT_EQ(scroll.LargeChange(), 10);
  EXPECT_TRUE(ok.Default());
  EXPECT_EQ(ok.ModalResult, kMrOk);
  EXPECT_TRUE(cancel.Cancel);
  // Loading ran no handler.
  EXPECT_EQ(Log(f), "");

  // A person's actions run the handlers.
  edit.UserEdit("Edit!", 5);
  memo.Lines().Add("Third");
  // The file loads the box as checked, so one toggle gives unchecked and the log says "check:off".
  check.Toggle();
  Child<TRadioButton>(f, "Radio2").SetChecked(true);
  // Item numbers start at 0, so 2 is Gamma, the last of the three items.
  combo.UserSelect(2);
  list.UserSelect(1);
  scroll.UserScroll(scLineDown, 6);
  ok.Click();
  // The event is fired directly with empty arguments. The temporary that holds them lives until
  // the end of the statement, long enough for the handler.
  label.FireEvent("OnClick", *std::make_unique<TEventArgs>());
  // The handlers append to one text, so this compares the order of the events as well as their
  // values; an event fired twice would show as an extra part.
  EXPECT_EQ(Log(f), "edit:Edit!;memo:3;check:off;radio2;combo:Gamma;list:1;scroll:6;ok;label;");
  EXPECT_EQ(f.ModalResult(), kMrOk);
  // The key handler's parameter comes back changed.
  TEventArgs key;
  key.Values.push_back(Variant::Str("!"));
  EXPECT_TRUE(edit.FireEvent("OnKeyPress", key));
  // The handler changed the entry in place, so the caller reads the new key from the same
  // arguments it passed in.
  EXPECT_EQ(key.Values[0].AsString(), "?");
  EXPECT_TRUE(CloseScriptForm(f));
}

}  // namespace
}  // namespace ferian::script::bindings
