// The unit of controls and windowed controls.
#include <cstdlib>
#include <iterator>
#include <utility>
#include <vector>

#include "core/text/text.h"
#include "script/engine/controls.h"
#include "script/bindings/units.h"
#include "script/bindings/values.h"
#include "script/engine/engine.h"

namespace ferian::script::bindings {

namespace {


// Builds the binding unit through which scripts and form files reach controls, windowed controls
// and their fonts. ControlUnit registers a wrapper for each member; when one runs, it resolves the
// receiver to a native TControl or TWinControl, raises a run error if that fails, and then calls a
// short body on it. The CTL and WIN macros produce these wrappers and take the name from the
// shared variable member, which must be set before each use. Font properties take a separate path:
// FontProperties builds setters for form files, while scripts get the font object through the FONT
// property.
TControl& ControlSelf(TScriptEngine& e, TObjectRef self, const char* member) {
  TControl* control = ControlOf(e, self);
  if (!control) throw EScriptRunError(std::string(member) + ": the object is nil or no TControl");
  return *control;
}

// Resolves the font for the published setters. The member passed in is the bare property name,
// such as "Size", and serves the error text.
TFont& FontSelf(TScriptEngine& e, TObjectRef self, const char* member) {
  return *static_cast<TFont*>(CheckedReceiver(e, self, "TFont", member));
}

// The published properties of a font, which form files set ("Font.Name").
std::vector<TPublishedProp> FontProperties(TScriptEngine& e) {
  using TFontSet = void (*)(TScriptEngine&, TFont&, const Variant&);
  // Builds one published property whose setter finds the font and hands it the first argument. The
  // name and the function pointer are copied into the setter, the engine is held by reference, so
  // it must outlive the returned list.
  auto prop = [&e](const char* name, const char* type, TFontSet set) {
    TPublishedProp p{name, type, false};
    p.Set = [&e, name, set](TObjectRef self, std::string&, TArgs& a, Variant&) { set(e, FontSelf(e, self, name), a[0]); };
    return p;
  };
  // Charset and Pitch have setters that take a value and drop it, so a form file that names them
  // is still accepted.
  return {
      // The texts of this system are Windows-1251 whatever the file names.
      prop("Charset", "TFontCharset", [](TScriptEngine&, TFont&, const Variant&) {}),
      prop("Color", "TColor", [](TScriptEngine& en, TFont& f, const Variant& v) { f.Color = ColorArg(en, v); }),
      // Pixels at 96 per inch, negative without the internal leading: points.
      prop("Height", "Integer",
           [](TScriptEngine&, TFont& f, const Variant& v) {
             // Widened to 64 bits before abs, because the lowest 32-bit number has no positive
             // counterpart in 32 bits. The sign is dropped, so -11 and 11 give the same size.
             const std::int64_t pixels = std::abs(static_cast<std::int64_t>(v.AsInteger()));
             // A point is 1/72 inch, and adding 48, half of 96, rounds to the nearest point.
             // Height -13 gives (936 + 48) / 96 = 10, and -11 gives (792 + 48) / 96 = 8.
             f.Size = static_cast<std::int32_t>((pixels * 72 + 48) / 96);
           }),
      prop("Name", "TFontName", [](TScriptEngine&, TFont& f, const Variant& v) { f.Name = v.AsString(); }),
      prop("Pitch", "TFontPitch", [](TScriptEngine&, TFont&, const Variant&) {}),
      prop("Size", "Integer", [](TScriptEngine&, TFont& f, const Variant& v) { f.Size = v.AsInteger(); }),
      // The styles as their names (a set of bits from a script's number).
      prop("Style", "TFontStyles",
           [](TScriptEngine&, TFont& f, const Variant& v) {
             if (!v.IsString()) {
               // Keeps the low four bits, one for each name in kStyles: 3 means bold and italic,
               // and 17 is cut down to 1, bold.
               f.Style = static_cast<std::uint8_t>(v.AsInteger() & 0x0F);
               return;
             }
             // The order fixes the bits: the entry at index i sets bit i, so fsBold is 1, fsItalic
             // 2, fsUnderline 4 and fsStrikeOut 8. Reordering the names would change what stored
             // numbers mean.
             static const char* const kStyles[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
             std::uint8_t style = 0;
             const std::string names = v.AsString();
             // Runs up to and including the end of the text, so an empty string makes one pass
             // with an empty name and gives no styles. For "fsBold,fsUnderline" the passes start
             // at 0 and 7, the next start is 19, past the size of 18, and style is 1 + 4 = 5.
             for (std::size_t start = 0; start <= names.size();) {
               // Without a further comma find returns npos, which min cuts to the end of the text;
               // this also keeps comma + 1 below from wrapping round to 0 and looping for good.
               const std::size_t comma = std::min(names.find(',', start), names.size());
               const std::string name = names.substr(start, comma - start);
               // An empty piece, as after a trailing comma, counts as known and adds nothing.
               // Spaces around a name are not trimmed.
               bool known = name.empty();
               for (std::size_t i = 0; i < std::size(kStyles); ++i)
                 if (SameText(name, kStyles[i])) {
                   style |= static_cast<std::uint8_t>(1u << i);
                   known = true;
                 }
               if (!known) throw EScriptRunError("Unknown font style " + name);
               start = comma + 1;
             }
             // Set only after the whole text has been read, so an unknown name leaves the font's
             // style as it was.
             f.Style = style;
           }),
  };
}

TWinControl& WinSelf(TScriptEngine& e, TObjectRef self, const char* member) {
  // The cast gives null both for a null pointer and for a control without a window, so one test
  // covers the two cases.
  auto* control = dynamic_cast<TWinControl*>(ControlOf(e, self));
  if (!control) throw EScriptRunError(std::string(member) + ": the object is nil or no TWinControl");
  return *control;
}

}  // namespace

TBindingUnit ControlUnit(TScriptEngine& engine) {
  TScriptEngine& e = engine;
  TBindingUnit unit;
  unit.Name = "h_contr";
  using TCtlCall = void (*)(TScriptEngine&, TControl&, TArgs&, Variant&);
  // Puts ControlSelf in front of a plain function. The pointer in member is copied when the
  // wrapper is made, so giving the outer variable a new name later does not alter wrappers already
  // built.
  auto ctl = [&e](const char* member, TCtlCall call) -> TWrapper {
    return [&e, member, call](TObjectRef self, std::string&, TArgs& a, Variant& r) {
      call(e, ControlSelf(e, self, member), a, r);
    };
  };
  using TWinCall = void (*)(TScriptEngine&, TWinControl&, TArgs&, Variant&);
  auto win = [&e](const char* member, TWinCall call) -> TWrapper {
    return [&e, member, call](TObjectRef self, std::string&, TArgs& a, Variant& r) {
      call(e, WinSelf(e, self, member), a, r);
    };
  };
// The body is a single macro argument, and braces do not protect commas: a comma outside
// parentheses, as in a declaration of two variables, would split it. The lambda captures nothing,
// because it must convert to a function pointer, so a body can use only en, c, a and r.
#define CTL(body) ctl(member, [](TScriptEngine & en, TControl & c, TArgs & a, Variant & r) body)
#define WIN(body) win(member, [](TScriptEngine & en, TWinControl & c, TArgs & a, Variant & r) body)
  // Each assignment below names both the registered member and the one in its error texts. A
  // forgotten assignment would register the next wrapper under the previous name.
  const char* member = "";

  // TControl.
  member = "TCONTROL.BRINGTOFRONT";
  unit.AddProc(member, {pkNone}, CTL({ c.BringToFront(); }));
  member = "TCONTROL.HIDE";
  unit.AddProc(member, {pkNone}, CTL({ c.SetVisible(false); }));
  member = "TCONTROL.INVALIDATE";
  unit.AddProc(member, {pkNone}, CTL({ c.Invalidate(); }));
  member = "TCONTROL.REFRESH";
  // Refresh, Repaint and Update make the same call as Invalidate, so a script gains nothing by
  // choosing one over another.
  unit.AddProc(member, {pkNone}, CTL({ c.Invalidate(); }));
  member = "TCONTROL.REPAINT";
  unit.AddProc(member, {pkNone}, CTL({ c.Invalidate(); }));
  member = "TCONTROL.SENDTOBACK";
  unit.AddProc(member, {pkNone}, CTL({ c.SendToBack(); }));
  member = "TCONTROL.SHOW";
  unit.AddProc(member, {pkNone}, CTL({ c.SetVisible(true); }));
  member = "TCONTROL.UPDATE";
  unit.AddProc(member, {pkNone}, CTL({ c.Invalidate(); }));
  member = "TCONTROL.SETBOUNDS";
  unit.AddProc(member, {pkValue, pkValue, pkValue, pkValue},
       CTL({ c.SetBounds(IntArg(a[0]), IntArg(a[1]), IntArg(a[2]), IntArg(a[3])); }));
  // Without the platform's window messages nothing answers: 0.
  member = "TCONTROL.PERFORM";
  unit.AddFunc(member, {pkValue, pkValue, pkValue}, CTL({ r = IntResult(0); }));

  member = "TCONTROL.ALIGN";
  // Larger numbers are brought down to alClient instead of being refused, so a script passing 200
  // gets alClient. The type is named for min because its two arguments differ in type.
  unit.AddProperty(member, CTL({ r = OrdResult(c.Align()); }), CTL({ c.SetAlign(static_cast<TAlign>(std::min<int>(OrdArg(a[0]), alClient))); }));
  member = "TCONTROL.CLIENTHEIGHT";
  unit.AddProperty(member, CTL({ r = IntResult(c.ClientHeight()); }), CTL({ c.SetClientHeight(IntArg(a[0])); }));
  member = "TCONTROL.CLIENTWIDTH";
  unit.AddProperty(member, CTL({ r = IntResult(c.ClientWidth()); }), CTL({ c.SetClientWidth(IntArg(a[0])); }));
  member = "TCONTROL.LEFT";
  // Left, Top, Width and Height have no setters of their own here; each passes its new value with
  // the other three current ones to SetBounds. For a control at 10, 20 sized 100 by 30, setting
  // Left to 50 calls SetBounds(50, 20, 100, 30).
  unit.AddProperty(member, CTL({ r = IntResult(c.Left()); }), CTL({ c.SetBounds(IntArg(a[0]), c.Top(), c.Width(), c.Height()); }));
  member = "TCONTROL.TOP";
  unit.AddProperty(member, CTL({ r = IntResult(c.Top()); }), CTL({ c.SetBounds(c.Left(), IntArg(a[0]), c.Width(), c.Height()); }));
  member = "TCONTROL.WIDTH";
  unit.AddProperty(member, CTL({ r = IntResult(c.Width()); }), CTL({ c.SetBounds(c.Left(), c.Top(), IntArg(a[0]), c.Height()); }));
  member = "TCONTROL.HEIGHT";
  unit.AddProperty(member, CTL({ r = IntResult(c.Height()); }), CTL({ c.SetBounds(c.Left(), c.Top(), c.Width(), IntArg(a[0])); }));
  member = "TCONTROL.PARENT";
  // Setting nil is allowed and passes a null parent on. An object that is no windowed control also
  // gives a null pointer, so ref is tested beside it to tell the two apart; the error comes before
  // SetParent, and the old parent stays.
  unit.AddProperty(member, CTL({ r = c.Parent() ? c.Parent()->AsVariant() : Variant::Object(0); }), CTL({
         const TObjectRef ref = en.VariantToObject(a[0]);
         auto* parent = dynamic_cast<TWinControl*>(ControlOf(en, ref));
         if (ref && !parent) throw EScriptRunError("TCONTROL.PARENT_SET: the parent is no TWinControl");
         c.SetParent(parent);
       }));
  member = "TCONTROL.SHOWHINT";
  unit.AddProperty(member, CTL({ r = BoolResult(c.ShowHint); }), CTL({ c.ShowHint = BoolArg(a[0]); }));
  member = "TCONTROL.VISIBLE";
  unit.AddProperty(member, CTL({ r = BoolResult(c.Visible()); }), CTL({ c.SetVisible(BoolArg(a[0])); }));
  member = "TCONTROL.ENABLED";
  unit.AddProperty(member, CTL({ r = BoolResult(c.Enabled()); }), CTL({ c.SetEnabled(BoolArg(a[0])); }));
  member = "TCONTROL.CURSOR";
  // Cursors are 16-bit signed numbers, so a larger value is cut to its low 16 bits: 65534 becomes
  // -2, the value of crArrow.
  unit.AddProperty(member, CTL({ r = SmallResult(c.Cursor); }), CTL({ c.Cursor = static_cast<std::int16_t>(IntArg(a[0])); }));
  member = "TCONTROL.HINT";
  unit.AddProperty(member, CTL({ r = TextResult(c.Hint); }), CTL({ c.Hint = TextArg(a[0]); }));
  member = "TControl.CAPTION";
  // One getter and one setter serve CAPTION and the windowed controls' TEXT.
  const TWrapper captionGet = CTL({ r = TextResult(c.Caption()); });
  const TWrapper captionSet = CTL({ c.SetCaption(TextArg(a[0])); });
  unit.AddProperty(member, captionGet, captionSet);

  // TWinControl.
  member = "TWINCONTROL.SETFOCUS";
  unit.AddProc(member, {pkNone}, WIN({ c.SetFocus(); }));
  member = "TWINCONTROL.INSERTCONTROL";
  // The child goes through ControlSelf like a receiver, so nil or an object that is no control
  // raises an error naming this member. REMOVECONTROL does the same.
  unit.AddProc(member, {pkValue}, WIN({
         TControl& child = ControlSelf(en, en.VariantToObject(a[0]), "TWINCONTROL.INSERTCONTROL");
         c.InsertControl(child);
       }));
  member = "TWINCONTROL.REMOVECONTROL";
  unit.AddProc(member, {pkValue}, WIN({
         TControl& child = ControlSelf(en, en.VariantToObject(a[0]), "TWINCONTROL.REMOVECONTROL");
         c.RemoveControl(child);
       }));
  member = "TWINCONTROL.SCALEBY";
  unit.AddProc(member, {pkValue, pkValue}, WIN({ c.ScaleBy(IntArg(a[0]), IntArg(a[1])); }));
  member = "TWINCONTROL.SCROLLBY";
  unit.AddProc(member, {pkValue, pkValue}, WIN({ c.ScrollBy(IntArg(a[0]), IntArg(a[1])); }));
  member = "TWINCONTROL.CANFOCUS";
  unit.AddFunc(member, {pkNone}, WIN({ r = BoolResult(c.CanFocus()); }));
  member = "TWINCONTROL.CONTAINSCONTROL";
  // Unlike insertion and removal, this uses ControlOf, which gives a null pointer instead of an
  // error: for nil the answer is False. The test of child must stay in front, since the call
  // dereferences it.
  unit.AddFunc(member, {pkValue}, WIN({
         TControl* child = ControlOf(en, en.VariantToObject(a[0]));
         r = BoolResult(child && c.ContainsControl(*child));
       }));
  member = "TWINCONTROL.FOCUSED";
  unit.AddFunc(member, {pkNone}, WIN({ r = BoolResult(c.Focused()); }));

  member = "TWINCONTROL.HELPCONTEXT";
  unit.AddProperty(member, WIN({ r = IntResult(c.HelpContext); }), WIN({ c.HelpContext = IntArg(a[0]); }));
  member = "TWINControl.COLOR";
  // A colour of its own ends the inheritance, so ParentColor is cleared. Color is a plain field,
  // so the repaint has to be asked for here.
  unit.AddProperty(member, WIN({ r = IntResult(c.Color); }), WIN({ c.Color = ColorArg(en, a[0]); c.ParentColor = false; c.Invalidate(); }));
  member = "TWINControl.ALIGN";
  // Align, Enabled, ShowHint and Visible are registered for TWinControl as well as TControl, with
  // the same bodies; a change to one has to be made in both places.
  unit.AddProperty(member, WIN({ r = OrdResult(c.Align()); }), WIN({ c.SetAlign(static_cast<TAlign>(std::min<int>(OrdArg(a[0]), alClient))); }));
  member = "TWINControl.DRAGMODE";
  // Only zero selects dmManual; other numbers, such as 7, count as dmAutomatic, so the field never
  // holds a value outside the two.
  unit.AddProperty(member, WIN({ r = OrdResult(c.DragMode); }), WIN({ c.DragMode = OrdArg(a[0]) ? dmAutomatic : dmManual; }));
  member = "TWINControl.TEXT";
  // Shares the caption wrappers, so Text and Caption are two names for one value.
  unit.AddProperty(member, captionGet, captionSet);
  // Stored only: the three-dimensional look is the platform's.
  member = "TWINControl.CTL3D";
  unit.AddProperty(member, WIN({ r = BoolResult(c.Ctl3D); }), WIN({ c.Ctl3D = BoolArg(a[0]); }));
  member = "TWINControl.ENABLED";
  unit.AddProperty(member, WIN({ r = BoolResult(c.Enabled()); }), WIN({ c.SetEnabled(BoolArg(a[0])); }));
  member = "TWINControl.PARENTCOLOR";
  unit.AddProperty(member, WIN({ r = BoolResult(c.ParentColor); }), WIN({ c.ParentColor = BoolArg(a[0]); }));
  member = "TWINControl.PARENTCTL3D";
  unit.AddProperty(member, WIN({ r = BoolResult(c.ParentCtl3D); }), WIN({ c.ParentCtl3D = BoolArg(a[0]); }));
  member = "TWINControl.PARENTFONT";
  unit.AddProperty(member, WIN({ r = BoolResult(c.ParentFont); }), WIN({ c.ParentFont = BoolArg(a[0]); }));
  member = "TWINControl.PARENTSHOWHINT";
  unit.AddProperty(member, WIN({ r = BoolResult(c.ParentShowHint); }), WIN({ c.ParentShowHint = BoolArg(a[0]); }));
  member = "TWINControl.SHOWHINT";
  unit.AddProperty(member, WIN({ r = BoolResult(c.ShowHint); }), WIN({ c.ShowHint = BoolArg(a[0]); }));
  member = "TWINControl.TABSTOP";
  unit.AddProperty(member, WIN({ r = BoolResult(c.TabStop); }), WIN({ c.TabStop = BoolArg(a[0]); }));
  member = "TWINControl.VISIBLE";
  unit.AddProperty(member, WIN({ r = BoolResult(c.Visible()); }), WIN({ c.SetVisible(BoolArg(a[0])); }));
  member = "TWINControl.DRAGCURSOR";
  unit.AddProperty(member, WIN({ r = SmallResult(c.DragCursor); }), WIN({ c.DragCursor = static_cast<std::int16_t>(IntArg(a[0])); }));
  member = "TWINControl.TABORDER";
  // Narrowed to 16 bits like the cursors, but passed through a setter, as the tab order is not a
  // plain field.
  unit.AddProperty(member, WIN({ r = SmallResult(c.TabOrder()); }), WIN({ c.SetTabOrder(static_cast<std::int16_t>(IntArg(a[0]))); }));
  member = "TWINControl.FONT";
  // Reading hands out the control's own font, not a copy. Writing copies the contents of the given
  // font into it, so the control keeps its font object and the two fonts stay separate afterwards.
  // The nil test precedes the class test, which reads ref.Class. ParentFont is cleared because the
  // control now has a font of its own, and a repaint is requested.
  unit.AddProperty(member, WIN({
         TFont& font = c.Font();
         r = en.ObjectToVariant(&font, &font.Class());
       }),
       WIN({
         const TObjectRef ref = en.VariantToObject(a[0]);
         const TClassInfo* fontClass = en.Classes.Find("TFont");
         if (!ref || !TClassTable::InheritsFrom(ref.Class, fontClass))
           throw EScriptRunError("TWINControl.FONT_SET: the value is nil or no TFont");
         c.Font().Assign(*static_cast<TFont*>(ref.Object));
         c.ParentFont = false;
         c.Invalidate();
       }));
  member = "TWINControl.POPUPMENU";
  // The menu is kept as a handle and resolved at each read, so the control holds no pointer to it.
  // Nil is stored as 0.
  unit.AddProperty(member, WIN({
         const TObjectRef ref = en.Objects.Resolve(c.PopupMenu);
         r = en.ObjectToVariant(ref.Object, ref.Class);
       }),
       WIN({
         const TObjectRef ref = en.VariantToObject(a[0]);
         c.PopupMenu = ref ? en.Objects.HandleOf(ref.Object, ref.Class) : 0;
       }));
  member = "TWINCONTROL.CONTROLCOUNT";
  unit.AddProperty(member, WIN({ r = IntResult(c.ControlCount()); }), nullptr);
  member = "TWINCONTROL.SHOWING";
  unit.AddProperty(member, WIN({ r = BoolResult(c.Showing()); }), nullptr);
#undef CTL
#undef WIN

  // The cursor numbers are made with SmallResult, the same kind the CURSOR and DRAGCURSOR getters
  // return. The align and drag values come from the native enums, which the setters above cast
  // back to.
  unit.Constants = {{"clNavy", IntResult(8388608)},     {"crDefault", SmallResult(0)},
                    {"crArrow", SmallResult(-2)},       {"crCross", SmallResult(-3)},
                    {"crSize", SmallResult(-22)},       {"crIBeam", SmallResult(-4)},
                    {"crHourglass", SmallResult(-11)},  {"crDrag", SmallResult(-12)},
                    {"alNone", OrdResult(alNone)},      {"alTop", OrdResult(alTop)},
                    {"alBottom", OrdResult(alBottom)},  {"alLeft", OrdResult(alLeft)},
                    {"alRight", OrdResult(alRight)},    {"alClient", OrdResult(alClient)},
                    {"dmAutomatic", OrdResult(dmAutomatic)}, {"dmManual", OrdResult(dmManual)}};
  // The unit's classes and those between them in our own class table (the
  // units of the controls enter the classes below them).
  unit.Classes = {{"TControl", "TComponent"},
                  {"TWinControl", "TControl"},
                  {"TGraphicsObject", "TPersistent"},
                  {"TFont", "TGraphicsObject"}};
  // The event entries pass true and have no setter here, while the font's entries come with false
  // and a setter. TWinControl lists only the focus and keyboard events; the mouse and drag events
  // stand under its parent, TControl.
  unit.Published = {{"TControl",
                     {{"OnClick", "TNotifyEvent", true},
                      {"OnDblClick", "TNotifyEvent", true},
                      {"OnDragDrop", "TDragDropEvent", true},
                      {"OnDragOver", "TDragOverEvent", true},
                      {"OnEndDrag", "TEndDragEvent", true},
                      {"OnMouseDown", "TMouseEvent", true},
                      {"OnMouseMove", "TMouseMoveEvent", true},
                      {"OnMouseUp", "TMouseEvent", true},
                      {"OnStartDrag", "TStartDragEvent", true}}},
                    {"TWinControl",
                     {{"OnEnter", "TNotifyEvent", true},
                      {"OnExit", "TNotifyEvent", true},
                      {"OnKeyDown", "TKeyEvent", true},
                      {"OnKeyPress", "TKeyPressEvent", true},
                      {"OnKeyUp", "TKeyEvent", true}}},
                    {"TFont", FontProperties(e)}};
  // Only the two control classes get a maker here. A font is reached through the control that
  // holds it.
  unit.Factories = {{"TControl", Maker<TControl>()}, {"TWinControl", Maker<TWinControl>()}};
  return unit;
}

}  // namespace ferian::script::bindings
