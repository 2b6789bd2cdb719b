// The unit of extra controls: its registrations, the model of each class
// without Qt, and scripts that make and change them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <type_traits>
#include <memory>
#include <string>
#include <vector>

#include "core/startup/runtime.h"
#include "script/bindings/extctrls.h"
#include "script/bindings/units.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/controls.h"
#include "script/engine/engine.h"
#include "script/engine/runner.h"

namespace ferian::script::bindings {
namespace {

TEST(ExtraControlUnit, RegistersItsMembersConstantsAndClassesInOrder) {
  TScriptEngine engine;
  const TBindingUnit unit = ExtraControlUnit(engine);
  std::map<TBindingForm, int> forms;
  std::vector<std::string> names;
  for (const TBinding& b : unit.Members) {
    ++forms[b.Form];
    names.push_back(b.Name);
  }
  // The sum is 1 + 10 + 124 + 0. The table below fits it: ten CREATE rows for the ten functions,
  // and STYLECHANGED for the single procedure.
  EXPECT_EQ(unit.Members.size(), 135U);
  EXPECT_EQ(forms[TBindingForm::Proc], 1);
  EXPECT_EQ(forms[TBindingForm::Func], 10);
  EXPECT_EQ(forms[TBindingForm::Property], 124);
  EXPECT_EQ(forms[TBindingForm::IndexedProperty], 0);
  // Class by class, each class's CREATE first.
  const struct {
    // The positions fix how many members a class has: TSHAPE fills 0 to 10 because TPAINTBOX
    // starts at 11. TPANEL and TRADIOGROUP begin with ALIGN, as they have no CREATE of their own
    // and use that of their ancestor.
    std::size_t At;
    const char* Name;
  } order[] = {{0, "TSHAPE.CREATE"},          {1, "TSHAPE.STYLECHANGED"},   {2, "TSHAPE.BRUSH"},
               {11, "TPAINTBOX.CREATE"},      {24, "TPAINTBOX.CANVAS"},     {25, "TIMAGE.CREATE"},
               {36, "TIMAGE.PICTURE"},        {38, "TIMAGE.CANVAS"},        {39, "TBEVEL.CREATE"},
               {46, "TTIMER.CREATE"},         {48, "TTIMER.INTERVAL"},      {49, "TCUSTOMPANEL.CREATE"},
               {50, "TPANEL.ALIGN"},          {73, "TPANEL.POPUPMENU"},     {74, "TPAGE.CREATE"},
               {80, "TNOTEBOOK.CREATE"},      {81, "TNOTEBOOK.ACTIVEPAGE"}, {98, "TNOTEBOOK.PAGES"},
               {100, "THEADER.CREATE"},       {112, "THEADER.SECTIONS"},    {114, "TCUSTOMRADIOGROUP.CREATE"},
               {115, "TRADIOGROUP.ALIGN"},    {132, "TRADIOGROUP.FONT"},    {133, "TRADIOGROUP.ITEMS"},
               {134, "TRADIOGROUP.POPUPMENU"}};
  for (const auto& o : order) EXPECT_EQ(names.at(o.At), o.Name) << o.At;
  // An ASSERT, since the fixed indexes below would read past the end of a shorter list. The
  // constants keep their mixed case here, while the members are listed in capitals.
  ASSERT_EQ(unit.Constants.size(), 16U);
  EXPECT_EQ(unit.Constants.front().first, "stRectangle");
  EXPECT_EQ(unit.Constants[6].first, "bsBox");
  EXPECT_EQ(unit.Constants[12].first, "bsLowered");
  EXPECT_EQ(unit.Constants.back().first, "bsSingle");
  for (const auto& [name, value] : unit.Constants) EXPECT_EQ(value.Type(), varByte) << name;

  // Started in the units' order: after the dialogs, before the forms.
  std::vector<std::string> started;
  for (const TBindingUnit& u : BindingUnits(engine)) started.push_back(u.Name);
  // A name that is not found yields the length of the list. A missing h_exct therefore fails the
  // second comparison below instead of passing as a late one.
  const auto at = [&](const char* name) {
    return std::find(started.begin(), started.end(), name) - started.begin();
  };
  EXPECT_LT(at("h_dlg"), at("h_exct"));
  EXPECT_LT(at("h_exct"), at("h_forms"));

  StartBindingUnits(engine);
  // A property that can be written has a second entry ending in _SET. The canvases have none: a
  // script may draw on a canvas but cannot put another in its place.
  EXPECT_NE(engine.Functions.Find("tTimer.Interval_Set"), nullptr);
  EXPECT_EQ(engine.Functions.Find("TPAINTBOX.CANVAS_SET"), nullptr);
  EXPECT_EQ(engine.Functions.Find("TIMAGE.CANVAS_SET"), nullptr);
  // Every class of the unit is findable, with its ancestors up to those of
  // the controls unit.
  const TClassInfo* control = engine.Classes.Find("TControl");
  const TClassInfo* windowed = engine.Classes.Find("TWinControl");
  for (const char* name : {"TBevel", "TShape", "TPaintBox", "TImage"})
    EXPECT_TRUE(TClassTable::InheritsFrom(engine.Classes.Find(name), control)) << name;
  for (const char* name : {"TPanel", "TPageControl", "TTabSheet", "TCustomPanel", "TPage", "TNotebook",
                           "THeader", "TCustomRadioGroup", "TRadioGroup"})
    EXPECT_TRUE(TClassTable::InheritsFrom(engine.Classes.Find(name), windowed)) << name;
  EXPECT_TRUE(TClassTable::InheritsFrom(engine.Classes.Find("TTimer"), engine.Classes.Find("TComponent")));
  // A timer is a component without a place on the screen, which is why the fixture's Add must not
  // try to give it a parent.
  EXPECT_FALSE(TClassTable::InheritsFrom(engine.Classes.Find("TTimer"), control));
  // A member of the controls unit serves an extra control.
  EXPECT_EQ(FindMemberEntry(engine, engine.Classes.Find("TShape"), "LEFT"),
            engine.Functions.IndexOf("TCONTROL.LEFT"));
  EXPECT_EQ(FindMemberEntry(engine, engine.Classes.Find("TRadioGroup"), "CREATE"),
            engine.Functions.IndexOf("TCUSTOMRADIOGROUP.CREATE"));
  // bsNone and bsSingle come from this unit and again from the forms unit,
  // with one value.
  EXPECT_EQ(engine.Constants.Find("BSSINGLE")->Value.AsInteger(), 1);
  EXPECT_EQ(engine.Constants.Find("BSNONE")->Value.AsInteger(), 0);
  EXPECT_EQ(engine.Constants.Find("BSSIZEABLE")->Value.AsInteger(), 2);
}

class ExtraControlTest : public ::testing::Test {
 protected:
  // The units are started first because they register TForm, which is looked up and dereferenced
  // further down. The form is owned by the script application of this engine; `form` merely points
  // to it.
  ExtraControlTest() {
    StartBindingUnits(engine);
    RegisterLanguageBuiltins(engine, rt);
    engine.Components.Runtime = &rt;
    form = &ScriptApplication(engine).Insert(
        std::make_unique<TScriptForm>(engine, *engine.Classes.Find("TForm")));
    form->SetName("Form1");
  }
  template <class T>
  T& Add(const char* cls, const char* name, TWinControl* parent) {
    // The C++ type and the script class are given separately because they can differ: "TPanel"
    // comes out as a TCustomPanel. A wrong pair throws std::bad_cast from the cast below. The form
    // owns the object, so the returned reference is good until the form frees it.
    auto made = engine.Components.Classes.Create(engine, *engine.Classes.Find(cls));
    made->SetName(name);
    T& object = dynamic_cast<T&>(form->InsertComponent(std::move(made)));
    // Decided at compile time, so that SetParent is not even compiled for a type such as TTimer,
    // which is no TControl. For controls a null parent leaves the object owned by the form but not
    // placed on anything.
    if constexpr (std::is_base_of_v<TControl, T>) {
      if (parent) object.SetParent(parent);
    }
    return object;
  }
  // The value is taken out before the script component is freed. Objects a script makes with
  // Create(Self) belong to the form and not to this component, so a reference in the result
  // outlives the free. A run error leaves before the free and passes to the caller.
  Variant Run(std::vector<std::string> script) {
    THalComp& comp = form->Insert(std::make_unique<THalComp>(engine));
    comp.SetScript(std::move(script));
    Variant value;
    comp.EvaluateScript(value);
    form->FreeComponent(comp);
    return value;
  }
  // The runtime stands before the engine so that it is destroyed later; the engine's components
  // point to it.
  TRuntime rt;
  TScriptEngine engine;
  TScriptForm* form = nullptr;
};

// Each CREATE makes an object of its class owned by the argument; the
// values a script reads back have the types of their members.
TEST_F(ExtraControlTest, ScriptsMakeEachClassAndReadTypedValues) {
  // `Made` is the class the object really gets. It differs from `Class` in two rows, TPanel and
  // TRadioGroup, whose CREATE is inherited.
  const struct {
    const char* Class;
    const char* Made;
  } makes[] = {{"TShape", "TShape"},
               {"TPaintBox", "TPaintBox"},
               {"TImage", "TImage"},
               {"TBevel", "TBevel"},
               {"TTimer", "TTimer"},
               {"TCustomPanel", "TCustomPanel"},
               {"TPanel", "TCustomPanel"},
               {"TPage", "TPage"},
               {"TNotebook", "TNotebook"},
               {"THeader", "THeader"},
               {"TRadioGroup", "TCustomRadioGroup"}};
  for (const auto& m : makes) {
    const Variant v = Run({std::string("var X: ") + m.Class + ";", "begin",
                           std::string("  X := ") + m.Class + ".Create(Self);", "  Result := X;", "end."});
    const TObjectRef ref = engine.VariantToObject(v);
    ASSERT_TRUE(ref) << m.Class;
    EXPECT_EQ(ref.Class->Name, m.Made) << m.Class;
    // Self in the script is the form, not the component that runs the script; the owner proves it.
    EXPECT_EQ(ComponentOf(engine, ref)->Owner(), form) << m.Class;
  }

  // The order matters for the tab orders in the table: Panel1 is the first windowed control on the
  // form and gets 0, Group1 gets 1. The objects made by the scripts above have no parent and take
  // no number.
  Add<TTimer>("TTimer", "Timer1", nullptr);
  Add<TCustomPanel>("TPanel", "Panel1", form);
  Add<TCustomRadioGroup>("TRadioGroup", "Group1", form);
  Add<TShape>("TShape", "Shape1", form);
  // The values are kept as 64-bit numbers so that signed and unsigned results can share one
  // column. The type is checked on its own, as 0 is a correct value for Byte, SmallInt and
  // LongWord alike.
  const struct {
    const char* Expression;
    std::uint16_t Type;
    std::int64_t Value;
  } values[] = {
      {"Timer1.Interval", varLongWord, 1000},
      {"Panel1.BevelWidth", varLongWord, 1},
      {"Panel1.BorderWidth", varLongWord, 0},
      {"Panel1.BevelOuter", varByte, 2},
      {"Panel1.Alignment", varByte, 2},
      {"Panel1.TabOrder", varSmallint, 0},
      {"Panel1.DragCursor", varSmallint, -12},
      {"Group1.ItemIndex", varInteger, -1},
      {"Group1.Columns", varInteger, 1},
      {"Group1.TabOrder", varSmallint, 1},
      {"Shape1.Shape", varByte, 0},
      {"Shape1.DragMode", varByte, 0},
  };
  for (const auto& c : values) {
    const Variant v = Run({"begin", std::string("  Result := ") + c.Expression + ";", "end."});
    EXPECT_EQ(v.Type(), c.Type) << c.Expression;
    EXPECT_EQ(v.AsInt64(), c.Value) << c.Expression;
  }
  // An unsigned result is never "=" an integer literal; bsSingle is 1
  // inside a script too.
  EXPECT_FALSE(Run({"begin", "  Result := Timer1.Interval = 1000;", "end."}).AsBoolean());
  EXPECT_EQ(
      Run({"begin", "  Timer1.Interval := 4000000000.0;", "  Result := Timer1.Interval;", "end."}).AsInt64(),
      4000000000LL);
  EXPECT_TRUE(Run({"begin", "  Result := bsSingle = 1;", "end."}).AsBoolean());
  // Set and read back in one script, so the constant has to survive both the setter and the
  // getter.
  EXPECT_EQ(Run({"begin", "  Panel1.BorderStyle := bsSingle;", "  Result := Panel1.BorderStyle;", "end."})
                .AsInteger(),
            1);
  // A member of one class on an object of another is a run error.
  EXPECT_THROW(Run({"var T: TTimer;", "begin", "  T := Panel1;", "  Result := T.Interval;", "end."}),
               EScriptRunError);
}

TEST_F(ExtraControlTest, ShapesBevelsAndImagesKeepWhatTheyDraw) {
  auto& shape = Add<TShape>("TShape", "Shape1", form);
  auto& bevel = Add<TBevel>("TBevel", "Bevel1", form);
  auto& image = Add<TImage>("TImage", "Image1", form);
  auto& other = Add<TImage>("TImage", "Image2", form);
  auto& box = Add<TPaintBox>("TPaintBox", "PaintBox1", form);
  int redraws = 0;
  // Counts the requests to draw the shape again. The lambda refers to a local variable, so the
  // shape must not change after this test's scope ends.
  shape.OnChanged = [&](TControl&) { ++redraws; };
  Run({"var B: TBrush;", "begin", "  Shape1.Shape := stCircle;", "  Shape1.Shape := 99;",
       "  Shape1.Brush := Shape1.Brush;", "  Shape1.StyleChanged(Shape1);", "  Bevel1.Shape := bsTopLine;",
       "  Bevel1.Style := bsRaised;", "  Image1.Stretch := True;", "  Image1.Center := True;", "end."});
  EXPECT_EQ(shape.Shape(), stCircle);  // beyond the last shape: the last
  // A lower bound, because it is left open whether 99 counts as a change: it is cut back to the
  // last shape, stCircle, which was already set by the line before it.
  EXPECT_GE(redraws, 3);
  // The script assigned the brush to itself. The colour must come through that unharmed, which a
  // setter that cleared its target before copying would not manage.
  EXPECT_EQ(shape.Brush().Color, clWhite);
  EXPECT_EQ(shape.Pen().Color, clBlack);
  EXPECT_EQ(bevel.Shape(), bsTopLine);
  EXPECT_EQ(bevel.Style(), bsRaised);
  // AutoSize was not set by the script, so it has to be off still: the three switches do not pull
  // one another along.
  EXPECT_TRUE(image.Stretch && image.Center && !image.AutoSize);
  // A brush property takes a brush and nothing else: an object of another class is a run error,
  // and so is nil for the pen below.
  EXPECT_THROW(Run({"begin", "  Shape1.Brush := Shape1.Pen;", "end."}), EScriptRunError);
  EXPECT_THROW(Run({"begin", "  Shape1.Pen := nil;", "end."}), EScriptRunError);
  // A picture as a form file stores it: the graphic's class, then the image.
  const std::string png = "\x89PNG\r\n\x1a\nrest";
  // The first byte is the length of the class name: 10 for TPngObject, so 11 bytes in front of the
  // image. For this class the image follows directly, with no size of its own.
  image.Picture().SetStoredData(std::string("\x0ATPngObject", 11) + png);
  EXPECT_EQ(image.Picture().Data(), png);
  // A bitmap carries a size between name and image: four bytes, lowest first, here 6 for "BMxxxx".
  // The lengths are passed explicitly because the size contains zero bytes, at which a plain C
  // string would end.
  image.Picture().SetStoredData(std::string("\x07TBitmap", 8) + std::string("\x06\0\0\0BMxxxx", 10));
  EXPECT_EQ(image.Picture().Data(), "BMxxxx");
  // The length byte promises 32 characters and four follow. The refused data leaves the old
  // picture in place, as the copy to Image2 below still finds "BMxxxx".
  EXPECT_THROW(image.Picture().SetStoredData("\x20TBit"), EScriptRunError);
  Run({"begin", "  Image2.Picture := Image1.Picture;", "end."});
  EXPECT_EQ(other.Picture().Data(), "BMxxxx");
  // The canvases are objects of their class.
  const TObjectRef canvas = engine.VariantToObject(Run({"begin", "  Result := PaintBox1.Canvas;", "end."}));
  // Compared by address: the script gets the paint box's own canvas, not a copy, so what it draws
  // reaches the control.
  EXPECT_EQ(canvas.Object, &box.Canvas());
  EXPECT_EQ(canvas.Class->Name, "TCanvas");
}

TEST_F(ExtraControlTest, PanelsHoldTheirControls) {
  auto& panel = Add<TCustomPanel>("TPanel", "Panel1", form);
  // Add makes the form the owner and the panel the parent. ControlCount below counts by parent, so
  // the shape is found on the panel although the form owns it.
  auto& shape = Add<TShape>("TShape", "Shape1", &panel);
  // An enumerated property takes a number or the name of a constant in a string: BevelInner is set
  // both ways, and the string comes last.
  Run({"begin", "  Panel1.Caption := 'Total';", "  Panel1.BevelInner := 1;", "  Panel1.BevelOuter := 7;",
       "  Panel1.BevelInner := 'bvLowered';", "  Panel1.BevelWidth := 3;", "  Panel1.Alignment := 0;",
       "  Panel1.Locked := True;", "end."});
  EXPECT_EQ(panel.Caption(), "Total");
  EXPECT_EQ(panel.BevelInner, bvLowered);
  EXPECT_EQ(panel.BevelOuter, bvSpace);  // beyond the last: the last
  EXPECT_EQ(panel.BevelWidth, 3U);
  EXPECT_EQ(panel.Alignment, taLeftJustify);
  EXPECT_TRUE(panel.Locked);
  // Not set by the script: a panel is no tab stop unless told so.
  EXPECT_FALSE(panel.TabStop);
  EXPECT_EQ(shape.Parent(), &panel);
  EXPECT_EQ(Run({"begin", "  Result := Panel1.ControlCount;", "end."}).AsInteger(), 1);
  // A new size runs OnResize; a move alone does not.
  int resizes = 0;
  TEventValue resize;
  // A native handler takes the place of a script's, so that the calls can be counted from C++.
  resize.Native = [&](TComponent*, TEventArgs&) { ++resizes; };
  panel.SetEvent("OnResize", resize);
  Run({"begin", "  Panel1.Width := 300;", "  Panel1.Left := 9;", "  Panel1.SetBounds(9, 9, 300, 50);", "end."});
  // Traced: the new width is the first call, the new Left is a move and adds none, and SetBounds
  // keeps the width at 300 but changes the height to 50, the second.
  EXPECT_EQ(resizes, 2);
}

TEST_F(ExtraControlTest, NotebookPagesFollowTheirList) {
  auto& book = Add<TNotebook>("TNotebook", "Book1", form);
  auto& first = Add<TPage>("TPage", "", &book);
  first.SetCaption("First");
  auto& second = Add<TPage>("TPage", "", &book);
  second.SetCaption("Second");
  // Called once the pages and their captions are there. From then on the first page is the active
  // one, and the other is hidden.
  book.Loaded();
  EXPECT_EQ(book.PageIndex(), 0);
  EXPECT_TRUE(first.Visible());
  EXPECT_FALSE(second.Visible());
  EXPECT_EQ(Run({"var L: TStringList;", "begin", "  L := Book1.Pages;", "  Result := L.CommaText;", "end."})
                .AsString(),
            "First,Second");
  // The active page by its caption or its index; one that is not there
  // changes nothing.
  EXPECT_EQ(
      Run({"begin", "  Book1.ActivePage := 'Second';", "  Result := Book1.PageIndex;", "end."}).AsInteger(),
      1);
  EXPECT_FALSE(first.Visible());
  EXPECT_TRUE(second.Visible());
  // Three requests that cannot be met: an unknown caption, an index past the two pages, and -1.
  // The page chosen before stays, so there is no state in which no page is active.
  EXPECT_EQ(Run({"begin", "  Book1.ActivePage := 'None';", "  Book1.PageIndex := 5;",
                 "  Book1.PageIndex := -1;", "  Result := Book1.ActivePage;", "end."})
                .AsString(),
            "Second");
  // A line added makes a page, a changed one renames it, a deleted one frees it.
  Run({"var L: TStringList;", "begin", "  L := Book1.Pages;", "  L.Add('Third');", "  L.Strings[0] := 'One';",
       "end."});
  // The script's list is a live view of the pages. The reference `first` still shows page 0 under
  // its new caption, so a changed line renames the page object and does not replace it.
  ASSERT_EQ(book.Pages().size(), 3U);
  EXPECT_EQ(first.Caption(), "One");
  EXPECT_EQ(book.Pages()[2]->Caption(), "Third");
  EXPECT_FALSE(book.Pages()[2]->Visible());
  Run({"var L: TStringList;", "begin", "  L := Book1.Pages;", "  L.Delete(2);", "  L.Delete(1);", "end."});
  ASSERT_EQ(book.Pages().size(), 1U);
  EXPECT_EQ(book.PageIndex(), 0);
  EXPECT_EQ(book.ActivePage(), "One");
  EXPECT_TRUE(first.Visible());
}

TEST_F(ExtraControlTest, HeadersAndRadioGroupsKeepTheirItems) {
  auto& header = Add<THeader>("THeader", "Header1", form);
  auto& group = Add<TCustomRadioGroup>("TRadioGroup", "Group1", form);
  // The two items are added before ItemIndex is set because the index is limited to the items
  // present. Columns is limited too: 40 becomes 16.
  Run({"var L: TStringList;", "begin", "  L := Header1.Sections;", "  L.CommaText := 'Code,Name';",
       "  Header1.AllowResize := False;", "  L := Group1.Items;", "  L.Add('Red');", "  L.Add('Green');",
       "  Group1.ItemIndex := 1;", "  Group1.Columns := 40;", "end."});
  EXPECT_EQ(header.Sections().CommaText(), "Code,Name");
  EXPECT_FALSE(header.AllowResize);
  EXPECT_EQ(group.ItemIndex(), 1);
  EXPECT_EQ(group.Columns(), 16);
  // The index stays within the items.
  const struct {
    int Set;
    int Read;
  } indexes[] = {{5, 1}, {-7, -1}, {0, 0}};
  // With two items 5 is cut to the last index, 1, and -7 is raised to -1, which stands for no
  // choice.
  for (const auto& c : indexes) {
    group.SetItemIndex(c.Set);
    EXPECT_EQ(group.ItemIndex(), c.Read) << c.Set;
  }
  // One item is left, so asking for index 1 now gives 0. The limit follows the current list, not
  // the one the group had before.
  group.Items().Delete(1);
  group.SetItemIndex(1);
  EXPECT_EQ(group.ItemIndex(), 0);
}

// A class without a CREATE of its own is made by its nearest ancestor's,
// which makes an object of that ancestor's class: every member of the class
// takes that object, so that a script reads and sets what it made. Every
// such class of every unit, each of its properties read in a script run.
TEST_F(ExtraControlTest, ClassesMadeByAnAncestorsCreateTakeTheirOwnMembers) {
  // A map, so the comparison below does not depend on the order of the units or of the classes in
  // them.
  const std::map<std::string, std::string> expected = {
      {"TLabel", "TCUSTOMLABEL.CREATE"},        {"TEdit", "TCUSTOMEDIT.CREATE"},
      {"TMemo", "TCUSTOMMEMO.CREATE"},          {"TListBox", "TCUSTOMLISTBOX.CREATE"},
      {"TPanel", "TCUSTOMPANEL.CREATE"},        {"TRadioGroup", "TCUSTOMRADIOGROUP.CREATE"},
      {"TSaveDialog", "TOPENDIALOG.CREATE"},    {"TPrinterSetupDialog", "TCOMMONDIALOG.CREATE"},
      {"TPrintDialog", "TCOMMONDIALOG.CREATE"},
  };
  const std::vector<TBindingUnit> units = BindingUnits(engine);
  std::map<std::string, std::string> found;
  int read = 0;
  for (const TBindingUnit& u : units)
    for (const auto& [name, parent] : u.Classes) {
      const TClassInfo* cls = engine.Classes.Find(name);
      const int entry = FindMemberEntry(engine, cls, "CREATE");
      // No CREATE anywhere among the ancestors: a script cannot make such an object, and there is
      // nothing to check.
      if (entry < 0) continue;
      const std::string creator = engine.Functions.NameAt(entry);
      // The maker is the part before the dot: for TPanel the entry is TCUSTOMPANEL.CREATE, so the
      // maker is TCustomPanel. Both lookups give pointers into one class table, which is why
      // comparing them tells whether a class has a CREATE of its own.
      const TClassInfo* maker = engine.Classes.Find(creator.substr(0, creator.find('.')));
      if (maker == cls) continue;
      found[name] = creator;
      // The properties of the class and of the classes between it and the
      // maker, on the object the maker's CREATE made.
      for (const TBindingUnit& w : units)
        for (const TBinding& b : w.Members) {
          // Properties without a getter cannot be read, and indexed ones would need an index in
          // the script, so both are left out.
          if (b.Form != TBindingForm::Property || !b.Getter) continue;
          const std::size_t dot = b.Name.find('.');
          const TClassInfo* owner = engine.Classes.Find(b.Name.substr(0, dot));
          // Keeps what the class has beyond its maker. For TPanel, TPANEL.ALIGN stays, whereas
          // TCONTROL.LEFT is dropped: TCustomPanel inherits it too, so it says nothing about an
          // object of the wrong-looking class.
          if (!owner || !TClassTable::InheritsFrom(cls, owner) || TClassTable::InheritsFrom(maker, owner)) continue;
          ++read;
          EXPECT_NO_THROW(Run({"var X: " + name + ";", "begin", "  X := " + name + ".Create(Self);",
                               "  Result := X." + b.Name.substr(dot + 1) + ";", "end."}))
              << b.Name;
        }
    }
  // An exact comparison: a class that gains or loses a CREATE of its own must be changed in the
  // table above as well.
  EXPECT_EQ(found, expected);
  // Guards the loops themselves. If the filter let nothing through, no script would run and the
  // test would pass without having checked a property.
  EXPECT_GT(read, 60);
  // What a script sets on such an object it reads back.
  const struct {
    const char* Class;
    const char* Property;
    const char* Value;
    const char* Read;
  } sets[] = {
      {"TPanel", "Caption", "'Total'", "Total"},   {"TPanel", "BevelWidth", "3", "3"},
      {"TRadioGroup", "Columns", "3", "3"},         {"TPrintDialog", "Copies", "2", "2"},
      {"TLabel", "WordWrap", "True", "True"},
  };
  for (const auto& c : sets) {
    const std::string cls = c.Class;
    const Variant v =
        Run({"var X: " + cls + ";", "begin", "  X := " + cls + ".Create(Self);",
             std::string("  X.") + c.Property + " := " + c.Value + ";", std::string("  Result := X.") + c.Property + ";",
             "end."});
    EXPECT_EQ(v.AsString(), c.Read) << c.Class << "." << c.Property;
  }
  // A member of an unrelated class is still refused.
  Add<TCustomPanel>("TPanel", "Panel1", form);
  // TRadioGroup's members accept a TCustomRadioGroup because that is what its CREATE makes. This
  // allowance does not stretch to a TCustomPanel, though both descend from TWinControl.
  EXPECT_THROW(Run({"var G: TRadioGroup;", "begin", "  G := Panel1;", "  Result := G.Caption;", "end."}),
               EScriptRunError);
}

// The UI side of timers as a test hears it.
class TTimerLog : public IScriptTimerUi {
 public:
  // The state is read at the moment of the call, so the log shows what the UI would find if it
  // asked the timer then.
  void TimerChanged(TTimer& timer) override {
    changes.push_back(timer.Name() + (timer.Running() ? " runs" : " stops"));
  }
  void TimerFreed(TTimer& timer) override { changes.push_back(timer.Name() + " freed"); }
  std::vector<std::string> changes;
};

TEST_F(ExtraControlTest, TimersTellTheUiAndTickTheirHandler) {
  TTimerLog log;
  // Installed before the timer is made so that no change is missed. The pointer refers to a local
  // object, hence the reset to nullptr before the test ends.
  SetScriptTimerUi(&log);
  auto& timer = Add<TTimer>("TTimer", "Timer1", nullptr);
  // Without a handler a timer does not run.
  EXPECT_FALSE(timer.Running());
  int ticks = 0;
  TEventValue tick;
  tick.Native = [&](TComponent*, TEventArgs&) { ++ticks; };
  timer.SetEvent("OnTimer", tick);
  timer.Loaded();
  Run({"begin", "  Timer1.Interval := 0;", "  Timer1.Interval := 50;", "  Timer1.Enabled := False;", "end."});
  // Called directly, so the test waits for no clock. The handler runs although the script has just
  // switched the timer off: Tick does not look at Enabled, and stopping the ticks is up to the UI
  // that sends them.
  timer.Tick();
  EXPECT_EQ(ticks, 1);
  // Freed while the log is still installed, or the last entry would be lost. `timer` must not be
  // used afterwards.
  form->FreeComponent(timer);
  SetScriptTimerUi(nullptr);
  // Traced: the handler together with Loaded gives one "runs", interval 0 stops the timer, 50
  // starts it again, Enabled := False stops it, and the free is reported last. Creating the timer
  // left no entry, as it had no handler yet.
  EXPECT_EQ(log.changes, (std::vector<std::string>{"Timer1 runs", "Timer1 stops", "Timer1 runs",
                                                   "Timer1 stops", "Timer1 freed"}));
}

}  // namespace
}  // namespace ferian::script::bindings
