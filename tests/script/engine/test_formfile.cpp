// Form files: the reader of the binary form format (every value type,
// nesting, truncated and corrupt files), and forms loaded with their
// companion scripts: handlers bound by name, the numbered-name rule, every
// event type's adapter, forms shown through the UI layer and closed.
// The fixtures in tests/data/script/forms are made from their text forms by
// tools/formgen.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"
#include "script/engine/engine.h"
#include "script/engine/events.h"
#include "script/engine/formfile.h"
#include "script/engine/runner.h"
#include "tests/support/form_stream.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

namespace ferian::script {
namespace {

using testing::TStreamBuilder;

// The path ends in a slash, so a file name is simply appended.
const std::string kForms = std::string(FERIAN_TEST_DATA) + "/script/forms/";

std::string ReadBytes(const std::string& path) {
  std::string bytes;
  // A failed read is recorded without stopping the test, which then goes on with whatever bytes it
  // got. The path is printed so that a missing fixture is recognised as the cause of later
  // failures.
  EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
  return bytes;
}

// ---- the reader ---------------------------------------------------------------------------

TEST(FormReader, EveryValueTypeOfAHandMadeStream) {
  TStreamBuilder s;
  float single = 2.5F;
  double date = 45000.5;
  std::uint32_t singleBits = 0;
  std::uint64_t dateBits = 0;
  // The bit patterns are copied into integers so that the stream builder can write the reals as
  // plain 4 and 8 byte values.
  std::memcpy(&singleBits, &single, 4);
  std::memcpy(&dateBits, &date, 8);
  s.Raw("TPF0").Short("TValues1").Short("Values1");
  // The stored integers are signed whatever their width and must be extended to 64 bits: the byte
  // 0xFE reads as -2, the word 0x8000 as -32768 and 0xFFFFFFFF as -1.
  s.Prop("I8", fvInt8).Byte(0xFE);
  s.Prop("I16", fvInt16).U16(0x8000);
  s.Prop("I32", fvInt32).U32(0xFFFFFFFF);
  s.Prop("I64", fvInt64).U64(10000000000ULL);
  // The mantissa carries its leading 1 explicitly: 0xA000... is binary 1.01, or 1.25. The exponent
  // 0x3FFF equals the bias, so the value is scaled by 1.
  s.Prop("Ext", fvExtended).U64(0xA000000000000000ULL).U16(0x3FFF);  // 1.25
  s.Prop("Sng", fvSingle).U32(singleBits);
  // Currency is an integer scaled by 10000, so 37500 means 3.75. The reader leaves it scaled in
  // Int and does not convert it to a real.
  s.Prop("Cur", fvCurrency).U64(37500);
  s.Prop("Dat", fvDate).U64(dateBits);
  s.Prop("Str", fvString).Short("abc");
  s.Prop("Idn", fvIdent).Short("alClient");
  s.Prop("F", fvFalse).Prop("T", fvTrue).Prop("N", fvNil);
  s.Prop("Bin", fvBinary).U32(3).Raw("\x01\x02\xFF");
  // A set has no count. It is a run of names closed by an empty one, which is the zero length byte
  // at the end.
  s.Prop("Set", fvSet).Short("fsBold").Short("fsItalic").Byte(0);
  s.Prop("LStr", fvLString).U32(3).Raw("xyz");
  // The length counts 16-bit characters, so 2 stands for four bytes. The UTF-8 value below counts
  // bytes, hence 4 for the same two letters, and both must come out as the same text.
  s.Prop("WStr", fvWString).U32(2).U16(0x041F).U16(0x0440);
  s.Prop("UStr", fvUString).U32(1).U16(0x0451);
  s.Prop("U8", fvUTF8String).U32(4).Raw("\xD0\x9F\xD1\x80");
  // The outer list holds the number 1 and an inner list with the string "in". The first zero byte
  // closes the inner list and the second the outer one.
  s.Prop("Lst", fvList).Byte(fvInt8).Byte(1).Byte(fvList).Byte(fvString).Short("in").Byte(0).Byte(0);
  // The first item has no order number and starts directly with fvList. The second, on the next
  // line, is preceded by a typed integer, 4, which becomes its Order; it has no properties. Each
  // item ends with a zero byte, and a last zero ends the collection.
  s.Prop("Col", fvCollection).Byte(fvList).Prop("Caption", fvString).Short("a").Byte(0);
  s.Byte(fvInt8).Byte(4).Byte(fvList).Byte(0).Byte(0);
  s.Byte(0);  // end of properties
  // A prefix byte with high half F carries flags in its low half. 0xF2 sets ffChildPos, so a typed
  // integer with the child's position, 1, follows before the class name. The two zeros end the
  // child's properties and its own children.
  s.Byte(0xF2).Byte(fvInt8).Byte(1).Short("TButton").Short("Child1").Byte(0).Byte(0);
  s.Byte(0);  // end of children
  const TFormFile file = ReadFormFile(s.WithHeader("TVALUES1"));
  EXPECT_EQ(file.ResourceName, "TVALUES1");
  EXPECT_EQ(file.Root.ClassName, "TValues1");
  EXPECT_EQ(file.Root.Name, "Values1");
  std::map<std::string, TFormValue> v;
  // Looking up a name that was not read creates an empty value, so a lost property shows up below
  // as a failed comparison and not as a crash.
  for (const TFormProperty& p : file.Root.Props) v[p.Name] = p.Value;
  EXPECT_EQ(v["I8"].Int, -2);
  EXPECT_EQ(v["I16"].Int, -32768);
  EXPECT_EQ(v["I32"].Int, -1);
  EXPECT_EQ(v["I64"].Int, 10000000000LL);
  EXPECT_EQ(v["Ext"].Real, 1.25);
  EXPECT_EQ(v["Sng"].Real, 2.5);
  EXPECT_EQ(v["Cur"].Int, 37500);
  EXPECT_EQ(v["Dat"].Real, 45000.5);
  EXPECT_EQ(v["Str"].Text, "abc");
  EXPECT_EQ(v["Idn"].Type, fvIdent);
  EXPECT_EQ(v["Idn"].Text, "alClient");
  EXPECT_EQ(v["F"].Type, fvFalse);
  EXPECT_EQ(v["T"].Type, fvTrue);
  EXPECT_EQ(v["N"].Type, fvNil);
  EXPECT_EQ(v["Bin"].Text, std::string("\x01\x02\xFF", 3));
  EXPECT_EQ(v["Set"].Set, (std::vector<std::string>{"fsBold", "fsItalic"}));
  EXPECT_EQ(v["LStr"].Text, "xyz");
  EXPECT_EQ(v["WStr"].Text, "Пр"_w);
  EXPECT_EQ(v["UStr"].Text, "ё"_w);
  EXPECT_EQ(v["U8"].Text, "Пр"_w);
  ASSERT_EQ(v["Lst"].List.size(), 2U);
  EXPECT_EQ(v["Lst"].List[1].List[0].Text, "in");
  ASSERT_EQ(v["Col"].Items.size(), 2U);
  EXPECT_FALSE(v["Col"].Items[0].Order.has_value());
  EXPECT_EQ(v["Col"].Items[0].Props[0].Value.Text, "a");
  EXPECT_EQ(v["Col"].Items[1].Order, 4);
  ASSERT_EQ(file.Root.Children.size(), 1U);
  EXPECT_EQ(file.Root.Children[0].Flags, ffChildPos);
  EXPECT_EQ(file.Root.Children[0].ChildPos, 1);
}

// Unlike the stream built by hand above, this file comes from an independent writer, so a
// misunderstanding shared by builder and reader would be noticed here. It also covers a dotted
// property name and an inline child that has a child of its own.
TEST(FormReader, FreePascalFixtureWithNesting) {
  const TFormFile file = ReadFormFile(ReadBytes(kForms + "Values.dfm"), "Values.dfm");
  EXPECT_EQ(file.ResourceName, "TVALUES1");
  std::map<std::string, TFormValue> v;
  for (const TFormProperty& p : file.Root.Props) v[p.Name] = p.Value;
  EXPECT_EQ(v["Small"].Type, fvInt8);
  EXPECT_EQ(v["Medium"].Type, fvInt16);
  EXPECT_EQ(v["Big"].Type, fvInt32);
  EXPECT_EQ(v["Huge"].Type, fvInt64);
  EXPECT_EQ(v["Huge"].Int, 10000000000LL);
  EXPECT_EQ(v["Real"].Type, fvExtended);
  EXPECT_EQ(v["Real"].Real, 1.25);
  EXPECT_EQ(v["Wide"].Type, fvWString);
  EXPECT_EQ(v["Wide"].Text, "Привет"_w);
  EXPECT_EQ(v["Long"].Type, fvLString);
  EXPECT_EQ(v["Long"].Text, std::string(300, 'x'));
  EXPECT_EQ(v["Lines.Strings"].List.size(), 2U);
  EXPECT_EQ(v["Data"].Text, std::string("\x01\x02\xFF", 3));
  EXPECT_EQ(v["Items"].Items.size(), 2U);
  EXPECT_EQ(v["OnClick"].Text, "Values1Click");
  EXPECT_EQ(v["Link"].Type, fvNil);
  ASSERT_EQ(file.Root.Children.size(), 2U);
  EXPECT_EQ(file.Root.Children[0].ChildPos, 1);
  EXPECT_EQ(file.Root.Children[1].Flags, ffInline);
  EXPECT_EQ(file.Root.Children[1].Children[0].Name, "Inner1");
}

TEST(FormReader, ExtendedReals) {
  struct TCase {
    std::uint64_t Mantissa;
    std::uint16_t SignExp;
    double Expected;
  };
  // The value is mantissa times two to the power of exponent minus 0x3FFF. For 3.0 the mantissa is
  // 1.5 and 0x4000 gives one doubling; 0xBFFF is 0x3FFF with the sign bit set. The last case has
  // more mantissa bits than a double holds and must round to exactly the double 0.1.
  const TCase cases[] = {
      {0, 0, 0.0},
      {0x8000000000000000ULL, 0x3FFF, 1.0},
      {0x8000000000000000ULL, 0xBFFF, -1.0},
      {0xC000000000000000ULL, 0x4000, 3.0},
      {0xCCCCCCCCCCCCCCCDULL, 0x3FFB, 0.1},
  };
  for (const TCase& c : cases) {
    unsigned char bytes[10];
    // The ten bytes are laid out low byte first, eight of mantissa and then two of sign and
    // exponent, whatever the byte order of the machine running the test.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(c.Mantissa >> (8 * i));
    bytes[8] = static_cast<unsigned char>(c.SignExp);
    bytes[9] = static_cast<unsigned char>(c.SignExp >> 8);
    EXPECT_EQ(ExtendedToDouble(bytes), c.Expected) << c.Expected;
  }
}

TEST(FormReader, TruncatedCopiesFailCleanly) {
  const std::string whole = ReadBytes(kForms + "Form1.dfm");
  // The whole file must read first; otherwise the failures expected below would prove nothing
  // about the cuts.
  ASSERT_NO_THROW(ReadFormFile(whole));
  // Cut anywhere: the header's size no longer fits.
  for (std::size_t n = 0; n < whole.size(); ++n)
    EXPECT_THROW(ReadFormFile(whole.substr(0, n), "Form1.dfm"), EFormFileError) << n;
  // Cut anywhere with a header that agrees: the body's own checks.
  const std::size_t headerSize = whole.find("TPF0");
  for (std::size_t n = headerSize; n < whole.size(); ++n) {
    std::string cut = whole.substr(0, n);
    const auto size = static_cast<std::uint32_t>(n - headerSize);
    // The size is rewritten to match the shortened body. Without this the header check would
    // refuse the file and the checks inside the body would not be reached. The first round leaves
    // a body of zero bytes.
    for (int i = 0; i < 4; ++i) cut[headerSize - 4 + static_cast<std::size_t>(i)] = static_cast<char>(size >> (8 * i));
    EXPECT_THROW(ReadFormFile(cut, "Form1.dfm"), EFormFileError) << n;
  }
}

TEST(FormReader, CorruptCopiesFailCleanlyOrRead) {
  const std::string whole = ReadBytes(kForms + "Events.dfm");
  for (std::size_t at = 0; at < whole.size(); ++at) {
    for (const unsigned char b : {0x00, 0x01, 0x0E, 0x7F, 0xF2, 0xFF}) {
      std::string bad = whole;
      bad[at] = static_cast<char>(b);
      try {
        // Both outcomes are acceptable, since a changed byte may fall in plain text and leave a
        // readable file. Only EFormFileError is caught, so another exception fails the test.
        ReadFormFile(bad, "Events.dfm");
      } catch (const EFormFileError&) {
      }
    }
  }
  struct TCase {
    std::string Bytes;
    const char* Message;
  };
  // The body starts at offset 16 behind the builder's default header. For value type 99: 4
  // signature bytes, 3 for "TA", 2 for "A" and 2 for "P" lead to 27, the type byte itself. For a
  // bad length the offset is the one after the four length bytes, 28 + 4 = 32.
  const TCase cases[] = {
      {"", "Form file x.dfm: the file is empty at offset 0"},
      {"TPF0", "Form file x.dfm: no resource header at offset 1"},
      {TStreamBuilder().Raw("TPF1").WithHeader(), "Form file x.dfm: no form signature TPF0 at offset 16"},
      {TStreamBuilder().Raw("TPF0").Short("").WithHeader(), "Form file x.dfm: object without a class name at offset 21"},
      {TStreamBuilder().Raw("TPF0").Short("TA").Short("A").Prop("P", 99).WithHeader(),
       "Form file x.dfm: unknown value type 99 at offset 27"},
      {TStreamBuilder().Raw("TPF0").Short("TA").Short("A").Prop("P", fvLString).U32(0x7FFFFFFF).WithHeader(),
       "Form file x.dfm: a length of 2147483647 runs past the end of the file at offset 32"},
      {TStreamBuilder().Raw("TPF0").Short("TA").Short("A").Prop("P", fvWString).U32(0xFFFFFFFF).WithHeader(),
       "Form file x.dfm: a text of 4294967295 characters runs past the end of the file at offset 32"},
  };
  for (const TCase& c : cases) {
    try {
      ReadFormFile(c.Bytes, "x.dfm");
      ADD_FAILURE() << c.Message;
    } catch (const EFormFileError& e) {
      EXPECT_STREQ(e.what(), c.Message);
    }
  }
  // Lists nested past the limit.
  TStreamBuilder deep;
  // The property name is written without a type, so the first fvList becomes the value of P and
  // each further one opens a list inside the last. A reader that recurses must stop at a depth
  // limit before the stack runs out.
  deep.Raw("TPF0").Short("TA").Short("A").Short("P");
  for (int i = 0; i < 10000; ++i) deep.Byte(fvList);
  EXPECT_THROW(ReadFormFile(deep.WithHeader()), EFormFileError);
}

// ---- forms with their scripts ---------------------------------------------------------------

class TBag {
 public:
  virtual ~TBag() = default;
  // Keys are property names without their class, such as "Caption". Reading a name that was not
  // set yields an empty Variant.
  std::map<std::string, Variant> Props;
};
// TComponent should stay the first base. Tests compare the address of a TTestControl with the
// object pointer the engine returns for a component, and as untyped pointers they match only while
// both parts start at the same address.
class TTestControl : public TComponent, public TBag {
 public:
  using TComponent::TComponent;
};
class TTestForm : public TScriptForm, public TBag {
 public:
  using TScriptForm::TScriptForm;
};

// A display that remembers what it was asked to show.
class TTestFormUi : public IScriptFormUi {
 public:
  bool HasDisplay() const override { return true; }
  void ShowForm(TScriptForm& form) override { Shown.push_back(form.Name()); }
  // The name is copied, not the form, because the form is on its way out when this is called and
  // must not be touched later.
  void FormFreed(TScriptForm& form) override { Freed.push_back(form.Name()); }
  std::vector<std::string> Shown, Freed;
};

// The event types of the adapter fixture, in the order of its properties.
const char* const kEventTypes[] = {
    "TNotifyEvent",         "TQRNotifyEvent",          "TQRAfterPrintEvent",        "TQRAfterPreviewEvent",
    "TCloseEvent",          "TDragDropEvent",          "TDragOverEvent",            "TEndDragEvent",
    "TStartDragEvent",      "TKeyPressEvent",          "TQROnNeedDataEvent",        "TQRNotifyOperationEvent",
    "TQRBandBeforePrintEvent", "TQRBandAfterPrintEvent", "TQRReportBeforePrintEvent", "TQRFilterEvent",
    "THelpEvent",           "TCloseQueryEvent",        "TQRLabelOnPrintEvent",      "TQRProgressUpdateEvent",
    "TQRPageAvailableEvent", "TMouseEvent",            "TMouseMoveEvent",           "TKeyEvent",
};

class FormTest : public ::testing::Test {
 protected:
  FormTest() {
    // Set before a form is loaded, so that components and scripts find the runtime whose messages
    // the tests read back.
    engine.Components.Runtime = &rt;
    // The returned references are used further down, after more classes have been registered, so
    // registering a class must not move the earlier entries.
    const TClassInfo& control = engine.Classes.Register("TControl", "TComponent");
    const TClassInfo& button = engine.Classes.Register("TButton", "TControl");
    const TClassInfo& box = engine.Classes.Register("TEventBox", "TControl");
    const TClassInfo& form = engine.Classes.Register("TForm", "TComponent");
    for (const char* name : {"TControl.Caption", "TControl.Tag", "TForm.Caption", "TForm.Tag"}) {
      // "TControl.Caption" becomes "Caption". The key is captured by copy because this string ends
      // with the loop round while the accessors live as long as the engine.
      const std::string key = std::string(name).substr(std::string(name).find('.') + 1);
      RegisterProperty(
          engine.Functions, name,
          [this, key](TObjectRef self, std::string&, TArgs&, Variant& r) { r = Bag(self).Props[key]; },
          [this, key](TObjectRef self, std::string&, TArgs& a, Variant&) { Bag(self).Props[key] = a[0]; });
    }
    const auto makeControl = [](TScriptEngine& e, const TClassInfo& c) -> std::unique_ptr<TComponent> {
      return std::make_unique<TTestControl>(e, c);
    };
    // The third field marks an event. The type of OnUnknown has no adapter on purpose, which the
    // binding test relies on.
    engine.Components.Classes.Register(control,
                                       {{"Caption", "String"},
                                        {"Tag", "Integer"},
                                        {"OnClick", "TNotifyEvent", true},
                                        {"OnDblClick", "TNotifyEvent", true},
                                        {"OnKeyPress", "TKeyPressEvent", true},
                                        {"OnUnknown", "TNoSuchEvent", true}},
                                       makeControl);
    // No properties and no factory are given, yet the buttons of the fixture are TTestControl
    // objects with Caption and OnClick. Both are inherited from the entry for TControl.
    engine.Components.Classes.Register(button, {});
    std::vector<TPublishedProp> boxEvents;
    // Skipping the leading T turns "TNotifyEvent" into the property "OnNotifyEvent". The fixture
    // file uses these names, and the adapter test builds them in the same way.
    for (const char* type : kEventTypes) boxEvents.push_back({std::string("On") + (type + 1), type, true});
    engine.Components.Classes.Register(box, boxEvents);
    engine.Components.Classes.Register(form,
                                       {{"Caption", "String"},
                                        {"Tag", "Integer"},
                                        {"OnCreate", "TNotifyEvent", true},
                                        {"OnClose", "TCloseEvent", true},
                                        {"OnCloseQuery", "TCloseQueryEvent", true},
                                        {"OnHelp", "THelpEvent", true}},
                                       [](TScriptEngine& e, const TClassInfo& c) -> std::unique_ptr<TComponent> {
                                         return std::make_unique<TTestForm>(e, c);
                                       });
    SetScriptFormUi(&ui);
  }
  // The registered pointer refers to a member of this fixture. It is withdrawn in the destructor's
  // body, before ui and then engine are destroyed, so that nothing can call a display that no
  // longer exists.
  ~FormTest() override { SetScriptFormUi(nullptr); }

  // The cast goes sideways from TComponent to TBag and throws std::bad_cast for a component
  // without a bag, so classes created in these tests must derive from both.
  TBag& Bag(TObjectRef self) { return dynamic_cast<TBag&>(*ComponentOf(engine, self)); }
  // With an empty name the form takes its name from the file when loaded; a name given here is
  // kept. The application owns the form after Insert, so the reference is good until the form is
  // freed.
  TTestForm& NewForm(const std::string& name = {}) {
    auto made = std::make_unique<TTestForm>(engine, *engine.Classes.Find("TForm"));
    made->SetName(name);
    return ScriptApplication(engine).Insert(std::move(made));
  }
  // The script is one of the form's own components, added while the file is loaded. The first one
  // found is taken, and a form without a script is reported by an exception.
  THalComp& ScriptOf(TComponent& form) {
    for (int i = 0; i < form.ComponentCount(); ++i)
      if (auto* s = dynamic_cast<THalComp*>(&form.Components(i))) return *s;
    throw std::runtime_error("no script");
  }
  Variant Var(TComponent& form, const char* name) { return GetScriptVariable(*ScriptOf(form).Runner(), name); }
  // The cast is unchecked and relies on the runtime having been created with headless messages,
  // which record texts instead of showing them.
  const std::vector<std::string>& Messages() { return static_cast<THeadlessMessages&>(*rt.messages).Shown(); }

  // The order matters: members are destroyed from the bottom up, so the runtime outlives the
  // engine that points to it.
  TRuntime rt;
  TScriptEngine engine;
  TTestFormUi ui;
};

TEST_F(FormTest, ButtonClickRunsItsHandlerWithTheButtonAsSender) {
  TTestForm& form = NewForm();
  LoadFormFile(kForms + "Form1.dfm", form);
  EXPECT_EQ(form.Name(), "Form1");
  // Loading only builds and binds the form. Showing it is a separate step, taken by RunFormFile.
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(form.Props["Caption"].AsString(), "Form one");
  EXPECT_EQ(form.Props["Tag"].AsInteger(), 7);
  auto* button = dynamic_cast<TTestControl*>(form.FindComponent("Button1"));
  auto* button2 = dynamic_cast<TTestControl*>(form.FindComponent("Button2"));
  ASSERT_NE(button, nullptr);
  ASSERT_NE(button2, nullptr);
  EXPECT_EQ(button->Props["Tag"].AsInteger(), -300);
  EXPECT_EQ(button2->Props["Caption"].AsString(), "Кнопка"_w);
  // OnCreate ran once the events were bound.
  EXPECT_EQ(Var(form, "CREATED").AsInteger(), 1);

  // The arguments exclude the sender, which FireEvent supplies from the component it is called on.
  // A plain notify event therefore passes an empty list, and LASTSENDER shows which button was
  // used.
  TEventArgs none;
  EXPECT_TRUE(button->FireEvent("OnClick", none));
  EXPECT_TRUE(button->FireEvent("OnClick", none));
  EXPECT_EQ(Var(form, "CLICKS").AsInteger(), 2);
  EXPECT_EQ(engine.VariantToObject(Var(form, "LASTSENDER")).Object, static_cast<void*>(button));
  EXPECT_EQ(button->Props["Caption"].AsString(), "Pressed");
  EXPECT_TRUE(button2->FireEvent("OnClick", none));
  EXPECT_EQ(engine.VariantToObject(Var(form, "LASTSENDER")).Object, static_cast<void*>(button2));

  // A by-reference argument comes back.
  TEventArgs key;
  key.Values.push_back(Variant::Str("a"));
  EXPECT_TRUE(button->FireEvent("OnKeyPress", key));
  // The handler saw "a", as KEYS records, and assigned a new value to its parameter. The change
  // must travel back through the argument list to whoever fired the event.
  EXPECT_EQ(key.Values[0].AsString(), "Z");
  EXPECT_EQ(Var(form, "KEYS").AsString(), "a");

  // The help event has no Sender: Command reaches its second parameter.
  TEventArgs help;
  help.Values = {Variant::Int(12), Variant::Int(34), Variant::Bool(true)};
  EXPECT_TRUE(form.FireEvent("OnHelp", help));
  EXPECT_EQ(Var(form, "HELPCOMMAND").AsInteger(), 12);
  EXPECT_EQ(Var(form, "HELPDATA").AsInteger(), 34);
  EXPECT_FALSE(help.Values[2].AsBoolean());
  // This handler is a function, and its value arrives in Result, apart from the third argument,
  // which it turned to False by reference.
  EXPECT_TRUE(help.Result);

  // A handler the script lacks: "Procedure %s not found" when it fires.
  try {
    // Loading the form succeeded although the handler is missing, so an unknown name is found out
    // only when the event fires. The name is reported with its class and in upper case.
    button2->FireEvent("OnDblClick", none);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Procedure TFORM1.NOSUCHHANDLER not found");
  }
}

TEST_F(FormTest, FormUnderANumberedNameFindsItsHandlers) {
  TTestForm& first = NewForm();
  LoadFormFile(kForms + "Form1.dfm", first);
  TTestForm& second = NewForm();
  LoadFormFile(kForms + "Form1.dfm", second);
  // The name Form1 is taken by the first form, so a number is added. The handlers in the script
  // belong to TFORM1 all the same, so the suffix has to be dropped when they are looked up.
  EXPECT_EQ(second.Name(), "Form1_1");
  TTestForm& named = NewForm("Form1_2");
  LoadFormFile(kForms + "Form1.dfm", named);
  EXPECT_EQ(named.Name(), "Form1_2");
  TEventArgs none;
  EXPECT_TRUE(named.FindComponent("Button1")->FireEvent("OnClick", none));
  EXPECT_EQ(Var(named, "CLICKS").AsInteger(), 1);
  // Two forms from one file run separate script instances: a click on one must leave the other's
  // counter at 0.
  EXPECT_EQ(Var(first, "CLICKS").AsInteger(), 0);

  const struct {
    const char* In;
    const char* Out;
  } cases[] = {{"Form1_2", "Form1"}, {"Form1", "Form1"}, {"Form_1_20", "Form_1"}, {"Form1_", "Form1_"},
               {"Form1_x", "Form1_x"}, {"_7", ""}};
  // Only the last underscore followed by digits is removed: Form_1_20 loses _20 but keeps _1. A
  // bare underscore or letters after it are part of the name, and "_7" leaves an empty name.
  for (const auto& c : cases) EXPECT_EQ(WithoutNumberSuffix(c.In), c.Out) << c.In;
}

TEST_F(FormTest, EveryAdapterPassesItsArgumentsAndWritesBackItsOwn) {
  TTestForm& form = NewForm();
  LoadFormFile(kForms + "Events.dfm", form);
  TComponent& box = *form.FindComponent("Box1");
  TComponent& source = *form.FindComponent("Box1");
  const Variant sender = box.AsVariant();
  const Variant object = source.AsVariant();

  struct TCase {
    const char* Type;
    std::vector<Variant> In;
    // What the handler received (First, then P1..), type code and text.
    std::vector<std::pair<std::uint16_t, std::string>> Received;
    // The argument list after the call, without the sender. Values the handler cannot change must
    // come back with their original type and content.
    std::vector<std::pair<std::uint16_t, std::string>> After;
    bool Result;
  };
  // The texts "object" and "any" are markers for the loops below, not expected values. An object
  // reference reads as type varEmpty with a nonzero payload, which is what tells it from a truly
  // empty variable, described by the next entry.
  const auto obj = std::make_pair<std::uint16_t, std::string>(varEmpty, "object");
  const auto none = std::make_pair<std::uint16_t, std::string>(varEmpty, "");
  // The first parameter of an event without a sender receives nothing: it
  // holds whatever its slot held.
  const auto any = std::make_pair<std::uint16_t, std::string>(varEmpty, "any");
  // Several adapters narrow what the handler sees. The help command 70000 becomes the word 70000 -
  // 65536 = 4464, and the shift state 0x105 becomes the byte 5, while the caller's own values stay
  // 70000 and 261. An argument passed by reference is written back in the handler's type: the key
  // goes in as the integer 13 and returns as the word 99.
  const std::vector<TCase> cases = {
      {"TNotifyEvent", {}, {obj}, {}, false},
      {"TQRNotifyEvent", {}, {obj}, {}, false},
      {"TQRAfterPrintEvent", {}, {obj}, {}, false},
      {"TQRAfterPreviewEvent", {}, {obj}, {}, false},
      {"TCloseEvent", {Variant::Int(1)}, {obj, {varByte, "1"}}, {{varByte, "2"}}, false},
      {"TDragDropEvent",
       {object, Variant::Int(3), Variant::Int(4)},
       {obj, obj, {varInteger, "3"}, {varInteger, "4"}},
       {obj, {varInteger, "3"}, {varInteger, "4"}},
       false},
      {"TDragOverEvent",
       {object, Variant::Int(3), Variant::Int(4), Variant::Int(-1), Variant::Bool(false)},
       {obj, obj, {varInteger, "3"}, {varInteger, "4"}, {varShortInt, "-1"}, {varBoolean, "False"}},
       {obj, {varInteger, "3"}, {varInteger, "4"}, {varInteger, "-1"}, {varBoolean, "True"}},
       false},
      {"TEndDragEvent",
       {object, Variant::Int(5), Variant::Int(6)},
       {obj, obj, {varInteger, "5"}, {varInteger, "6"}},
       {obj, {varInteger, "5"}, {varInteger, "6"}},
       false},
      {"TStartDragEvent", {Variant::Object(0)}, {obj, none}, {obj}, false},
      {"TKeyPressEvent", {Variant::Str("q")}, {obj, {varString, "q"}}, {{varString, "z"}}, false},
      {"TQROnNeedDataEvent", {Variant::Bool(true)}, {obj, {varBoolean, "True"}}, {{varBoolean, "False"}}, false},
      {"TQRNotifyOperationEvent", {Variant::Int(8)}, {obj, {varInteger, "8"}}, {{varInteger, "8"}}, false},
      {"TQRBandBeforePrintEvent", {Variant::Bool(true)}, {obj, {varBoolean, "True"}}, {{varBoolean, "False"}}, false},
      {"TQRBandAfterPrintEvent", {Variant::Bool(true)}, {obj, {varBoolean, "True"}}, {{varBoolean, "True"}}, false},
      {"TQRReportBeforePrintEvent",
       {Variant::Bool(false)},
       {obj, {varBoolean, "False"}},
       {{varBoolean, "True"}},
       false},
      {"TQRFilterEvent", {Variant::Bool(true)}, {any, {varBoolean, "True"}}, {{varBoolean, "False"}}, false},
      {"THelpEvent",
       {Variant::Int(70000), Variant::Int(9), Variant::Bool(true)},
       {any, {varWord, "4464"}, {varInteger, "9"}, {varBoolean, "True"}},
       {{varInteger, "70000"}, {varInteger, "9"}, {varBoolean, "False"}},
       true},
      {"TCloseQueryEvent", {Variant::Bool(true)}, {obj, {varBoolean, "True"}}, {{varBoolean, "False"}}, false},
      {"TQRLabelOnPrintEvent", {Variant::Str("v")}, {obj, {varString, "v"}}, {{varString, "v!"}}, false},
      {"TQRProgressUpdateEvent", {Variant::Int(50)}, {obj, {varInteger, "50"}}, {{varInteger, "50"}}, false},
      {"TQRPageAvailableEvent", {Variant::Int(2)}, {obj, {varInteger, "2"}}, {{varInteger, "2"}}, false},
      {"TMouseEvent",
       {Variant::Int(1), Variant::Int(0x105), Variant::Int(10), Variant::Int(20)},
       {obj, {varByte, "1"}, {varByte, "5"}, {varInteger, "10"}, {varInteger, "20"}},
       {{varInteger, "1"}, {varInteger, "261"}, {varInteger, "10"}, {varInteger, "20"}},
       false},
      {"TMouseMoveEvent",
       {Variant::Int(2), Variant::Int(11), Variant::Int(21)},
       {obj, {varByte, "2"}, {varInteger, "11"}, {varInteger, "21"}},
       {{varInteger, "2"}, {varInteger, "11"}, {varInteger, "21"}},
       false},
      {"TKeyEvent",
       {Variant::Int(13), Variant::Int(1)},
       {obj, {varWord, "13"}, {varByte, "1"}},
       {{varWord, "99"}, {varInteger, "1"}},
       false},
  };
  // One case for each entry of kEventTypes, so a type added there without a case here fails.
  ASSERT_EQ(cases.size(), 24U);
  // The first slot is the sender or, for an event without one, an unfilled first parameter. Five
  // more are enough for TDragOverEvent, the longest signature.
  const char* const slots[] = {"FIRST", "P1", "P2", "P3", "P4", "P5"};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Type);
    const TEventValue* bound = box.FindEvent(std::string("On") + (c.Type + 1));
    ASSERT_NE(bound, nullptr);
    ASSERT_NE(bound->Type, nullptr);
    EXPECT_EQ(bound->Type->Name, c.Type);
    TEventArgs args;
    args.Values = c.In;
    EXPECT_TRUE(box.FireEvent(std::string("On") + (c.Type + 1), args));
    // Each handler stores the name of its event type, which proves that the event reached the
    // right procedure and not one with a similar signature.
    EXPECT_EQ(Var(form, "HANDLER").AsString(), c.Type);
    for (std::size_t i = 0; i < c.Received.size(); ++i) {
      const Variant got = Var(form, slots[i]);
      SCOPED_TRACE(slots[i]);
      if (c.Received[i].second == "any") continue;
      if (c.Received[i].second == "object") {
        EXPECT_EQ(got.Type(), varEmpty);
        EXPECT_NE(got.Payload32(), 0U);
        continue;
      }
      EXPECT_EQ(got.Type(), c.Received[i].first);
      EXPECT_EQ(got.AsString(), c.Received[i].second);
    }
    // Stops this test before the loop below could index past the end of a list whose length the
    // adapter changed.
    ASSERT_EQ(args.Values.size(), c.After.size());
    for (std::size_t i = 0; i < c.After.size(); ++i) {
      if (c.After[i].second == "object") {
        // TStartDragEvent goes in with a null object and the handler puts in the box, so the box
        // is expected there. For other events the object must be the one passed in.
        EXPECT_EQ(engine.VariantToObject(args.Values[i]).Object, i == 0 && std::string(c.Type) == "TStartDragEvent"
                                                                     ? static_cast<void*>(&box)
                                                                     : engine.VariantToObject(c.In[i]).Object);
        continue;
      }
      EXPECT_EQ(args.Values[i].Type(), c.After[i].first) << i;
      EXPECT_EQ(args.Values[i].AsString(), c.After[i].second) << i;
    }
    EXPECT_EQ(args.Result, c.Result);
  }
  // A script error inside a handler could end up as a shown message and not as a failed call, so
  // the record of messages has to be empty as well.
  EXPECT_TRUE(Messages().empty());
}

TEST_F(FormTest, BindingLeavesUnknownTypesAndForeignCodesAlone) {
  TTestForm& form = NewForm();
  LoadFormFile(kForms + "Form1.dfm", form);
  TComponent& button = *form.FindComponent("Button1");
  // Events the file did not name stay empty.
  EXPECT_EQ(button.FindEvent("OnUnknown"), nullptr);
  EXPECT_FALSE(form.FindEvent("OnCloseQuery"));

  // The list hands out codes from 1 in order of adding. An event slot holds such a code until
  // binding replaces it with a handler.
  TMethodNameList methods;
  EXPECT_EQ(methods.Add("Button1Click"), 1);
  EXPECT_EQ(methods.Add("Other"), 2);
  // This component stands outside the form and the file, so its events can be given codes that a
  // normal load would not produce.
  TTestControl extra(engine, *engine.Classes.Find("TButton"));
  extra.Event("OnUnknown").Code = 2;   // a type without an adapter: cleared
  extra.Event("OnDblClick").Code = 5;  // outside the list: left alone
  extra.Event("OnClick").Code = 1;
  // Code 1 names Button1Click and OnClick has an adapter, so that event gets bound. Code 2 is
  // valid but its event type has no adapter, and code 5 is beyond the two names in the list.
  BindComponentEvents(extra, form, ScriptOf(form), methods);
  EXPECT_FALSE(extra.FindEvent("OnUnknown")->Assigned());
  EXPECT_EQ(extra.FindEvent("OnDblClick")->Code, 5);
  ASSERT_NE(extra.FindEvent("OnClick")->Target, nullptr);
  // The target is the script component, and its owner is the form whose handlers it runs.
  EXPECT_EQ(extra.FindEvent("OnClick")->Target->Owner(), &form);
  // Binding used up the name behind code 1, so taking it again yields nothing.
  EXPECT_FALSE(methods.Take(1).has_value());
}

TEST_F(FormTest, RunFormShowsTheFormAndClosingFreesIt) {
  TScriptForm& form = RunFormFile(engine, kForms + "Form1.dfm");
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(ui.Shown, (std::vector<std::string>{"Form1"}));
  EXPECT_EQ(form.Owner(), &ScriptApplication(engine));
  // A true result means the form has been freed, so the reference must not be used from here on.
  // The checks after it look at the recorded names and the application's component count.
  EXPECT_TRUE(CloseScriptForm(form));
  EXPECT_EQ(ui.Freed, (std::vector<std::string>{"Form1"}));
  EXPECT_EQ(ScriptApplication(engine).ComponentCount(), 0);

  // A form with its own close handler stays.
  TTestForm& kept = NewForm();
  LoadFormFile(kForms + "Form1.dfm", kept);
  // The event is emptied first, so that no earlier handler or code remains beside the native one
  // set next.
  kept.SetEvent("OnClose", TEventValue{});
  // The first argument is the close action, passed by reference. Setting it to caHide asks for the
  // form to be kept, and CloseScriptForm then reports false.
  kept.Event("OnClose").Native = [](TComponent*, TEventArgs& a) { a.Values[0] = Variant::Byte(TScriptForm::caHide); };
  EXPECT_FALSE(CloseScriptForm(kept));
}

TEST_F(FormTest, RunFormWithoutADisplayIsARunError) {
  SetScriptFormUi(nullptr);
  try {
    RunFormFile(engine, kForms + "Form1.dfm");
    FAIL();
  } catch (const EScriptRunError& e) {
    EXPECT_NE(std::string(e.what()).find("no display"), std::string::npos);
  }
  // The failed run must not leave its form behind in the application, or a later form of that name
  // would be numbered.
  EXPECT_EQ(ScriptApplication(engine).ComponentCount(), 0);
}

TEST_F(FormTest, BadFormFilesAreClearErrors) {
  testing::TempDir dir;
  const std::string whole = ReadBytes(kForms + "Form1.dfm");
  // The header still promises the full size, so half the file is refused before the form is built.
  const std::string cut = dir.Write("Cut.dfm", whole.substr(0, whole.size() / 2));
  TTestForm& form = NewForm();
  EXPECT_THROW(LoadFormFile(cut, form), EFormFileError);
  // A file that cannot be opened gives the same exception type as a damaged one, so callers need
  // to handle just one.
  EXPECT_THROW(LoadFormFile(dir.File("Missing.dfm"), form), EFormFileError);
  // An unknown class and an unknown property name the file and the place.
  const struct {
    // The body from the signature on, without a resource header. The loop puts it in a second
    // builder, which adds a header of the right size.
    std::string Body;
    const char* Message;
  } cases[] = {
      {TStreamBuilder().Raw("TPF0").Short("TForm1").Short("Form1").Byte(0).Short("TNoSuch").Short("X").Byte(0).Byte(0)
           .Byte(0).Bytes(),
       "Class TNoSuch not found"},
      {TStreamBuilder().Raw("TPF0").Short("TForm1").Short("Form1").Prop("Width", fvInt8).Byte(1).Byte(0).Byte(0)
           .Bytes(),
       "Width: Property Width does not exist"},
      {TStreamBuilder().Raw("TPF0").Short("TForm1").Short("Form1").Prop("OnCreate", fvInt8).Byte(1).Byte(0).Byte(0)
           .Bytes(),
       ".OnCreate"},
  };
  for (const auto& c : cases) {
    TStreamBuilder b;
    b.Raw(c.Body);
    const std::string path = dir.Write("Bad.dfm", b.WithHeader());
    // A new form for each case, because a load that fails part way may have changed the one it was
    // given.
    TTestForm& target = NewForm();
    try {
      LoadFormFile(path, target);
      ADD_FAILURE() << c.Message;
    } catch (const EFormFileError& e) {
      // Only part of the message is compared. In the last case, a number where a handler name
      // belongs, it is enough that the place, .OnCreate, is named.
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace ferian::script
