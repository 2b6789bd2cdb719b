// The unit of extra controls: shapes, paint boxes, images, bevels, timers,
// panels, notebook pages, notebooks, headers and radio groups, and the
// constants of shape types, bevel shapes and styles and border styles.
// Most of their common properties are bound again under their own class
// names.
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/text/text.h"

#include "script/bindings/extctrls.h"
#include "script/bindings/units.h"
#include "script/bindings/values.h"
#include "script/engine/engine.h"

namespace ferian::script::bindings {

namespace {

// The receiver: a live object of the member's class or a descendant, as
// the model class that serves it. A panel or a radio group has no CREATE of
// its own: TPanel.Create makes an object of TCustomPanel, whose model serves
// the panel's members, so an object of an ancestor class takes them too.
template <class T>
T& Receiver(TScriptEngine& e, TObjectRef self, const char* className, const char* member) {
  const TClassInfo* cls = e.Classes.Find(className);
  // Both directions of descent count. TPANEL.ALIGN on an object of class TCustomPanel fails the
  // first test, as TCustomPanel doesn't descend from TPanel, and passes the second, as TPanel
  // descends from TCustomPanel. The self test stands first, so the class of a nil object is not
  // looked at.
  const bool onLine =
      self && cls && (TClassTable::InheritsFrom(self.Class, cls) || TClassTable::InheritsFrom(cls, self.Class));
  // The upward test also lets in objects of distant ancestors such as TComponent, so the class
  // line alone proves nothing about the C++ object. The dynamic_cast settles it: an object whose
  // model is no T gives null and so the error below.
  T* object = onLine ? dynamic_cast<T*>(ComponentOf(e, self)) : nullptr;
  if (!object) throw EScriptRunError(std::string(member) + ": the object is nil or no " + className);
  return *object;
}

// The drawing object of a value of its class (nil or another class: a run error).
template <class T>
T& GraphicArg(TScriptEngine& e, const Variant& value, const char* className, const char* member) {
  // The static_cast rests wholly on the check before it. CheckedReceiver is given className and
  // knows nothing of T, so the two have to name the same class at each use.
  return *static_cast<T*>(CheckedReceiver(e, e.VariantToObject(value), className, member));
}

// Read as 64 bits and then cut to 32, so the whole unsigned range comes through: 4294967295 stays
// as it is, which a signed 32-bit read couldn't hold. The cut works modulo 2 to the power of 32,
// so -1 also gives 4294967295.
std::uint32_t UnsignedArg(const Variant& v) {
  return static_cast<std::uint32_t>(v.AsInt64());
}

// A control keeps its popup menu as an object handle and not as a pointer. Resolve gives back both
// object and class, and the script value is made from the two together.
Variant MenuValue(TScriptEngine& e, std::uint32_t handle) {
  const TObjectRef ref = e.Objects.Resolve(handle);
  return e.ObjectToVariant(ref.Object, ref.Class);
}

// The reverse of MenuValue: nil is stored as 0, which means no menu, and HandleOf isn't called for
// it.
std::uint32_t MenuArg(TScriptEngine& e, const Variant& value) {
  const TObjectRef ref = e.VariantToObject(value);
  return ref ? e.Objects.HandleOf(ref.Object, ref.Class) : 0;
}

// A panel's bevel: its number, or the name of the value as a form file
// writes it (the bevel kinds have no constants of their own).
TPanelBevel PanelBevelArg(const Variant& v) {
  // A text that is none of the four names is not refused at this point; it goes on to OrdArg like
  // a number. Numbers are capped at the last kind, so 9 becomes bvSpace.
  if (v.IsString()) {
    const std::string text = v.AsString();
    if (SameText(text, "bvNone")) return bvNone;
    if (SameText(text, "bvLowered")) return bvLowered;
    if (SameText(text, "bvRaised")) return bvRaised;
    if (SameText(text, "bvSpace")) return bvSpace;
  }
  return static_cast<TPanelBevel>(std::min<int>(OrdArg(v), bvSpace));
}

// Capped at alClient, so a larger number from a script, say 20, becomes alClient and not a value
// past the end of the enumeration.
TAlign AlignArg(const Variant& v) {
  return static_cast<TAlign>(std::min<int>(OrdArg(v), alClient));
}

}  // namespace

namespace {

// A plain function pointer, so a member body can capture nothing and must get engine, receiver,
// arguments and result as parameters. That lets the property tables below be shared constants, and
// a null pointer can stand for a missing setter.
template <class T>
using TCall = void (*)(TScriptEngine&, T&, TArgs&, Variant&);

// Turns a member body into the wrapper the unit stores. On each call Receiver<T> checks the object
// before the body runs, so bodies use c without a test of their own. T is the C++ model and cls
// the script class, and the two can differ: the TPanel members run on TCustomPanel.
template <class T>
TWrapper Wrap(TScriptEngine& e, const char* cls, std::string member, TCall<T> call) {
  // A read-only property passes a null setter and gets an empty wrapper, as if nullptr had been
  // given to AddProperty directly.
  if (!call) return nullptr;
  // The name is moved into the closure because callers build it in a local string that is gone
  // when the script calls. cls stays a bare pointer, so it has to be a string literal or live as
  // long as the wrapper; the engine, held by reference, must outlive it too.
  return [&e, cls, member = std::move(member), call](TObjectRef self, std::string&, TArgs& a, Variant& r) {
    call(e, Receiver<T>(e, self, cls, member.c_str()), a, r);
  };
}

// A member body over the model class T: the engine en, the receiver c, the
// arguments a and the result r.
#define FN(T, body)                                                         \
  static_cast<TCall<T>>([](TScriptEngine& en, T& c, TArgs& a, Variant& r) { \
    static_cast<void>(en);                                                  \
    static_cast<void>(c);                                                   \
    static_cast<void>(a);                                                   \
    static_cast<void>(r);                                                   \
    body                                                                    \
  })

// One row of a property table. The name stands without its class, since AddCommon puts the class
// in front for each control that takes the row.
template <class T>
struct TProp {
  const char* Name;
  TCall<T> Get;
  TCall<T> Set;
};

// The common properties that the unit binds again under the class names:
// controls without a window keep theirs in TGraphicControl, windowed
// controls in TWinControl.
const std::vector<TProp<TGraphicControl>>& GraphicProps() {
  using G = TGraphicControl;
  // Built on the first call and then shared. No row holds an engine, since the engine comes in
  // with each call, so one table can serve several engines. Setting COLOR or FONT also clears
  // ParentColor or ParentFont, so the control's own value counts from then on; Redraw comes last,
  // so that the repaint sees both changes.
  static const std::vector<TProp<G>> props = {
      {"ALIGN", FN(G, { r = OrdResult(c.Align()); }), FN(G, { c.SetAlign(AlignArg(a[0])); })},
      {"DRAGMODE", FN(G, { r = OrdResult(c.DragMode); }),
       FN(G, { c.DragMode = OrdArg(a[0]) ? dmAutomatic : dmManual; })},
      {"DRAGCURSOR", FN(G, { r = SmallResult(c.DragCursor); }),
       FN(G, { c.DragCursor = static_cast<std::int16_t>(IntArg(a[0])); })},
      {"ENABLED", FN(G, { r = BoolResult(c.Enabled()); }), FN(G, { c.SetEnabled(BoolArg(a[0])); })},
      {"VISIBLE", FN(G, { r = BoolResult(c.Visible()); }), FN(G, { c.SetVisible(BoolArg(a[0])); })},
      {"SHOWHINT", FN(G, { r = BoolResult(c.ShowHint); }), FN(G, { c.ShowHint = BoolArg(a[0]); })},
      {"PARENTSHOWHINT", FN(G, { r = BoolResult(c.ParentShowHint); }),
       FN(G, { c.ParentShowHint = BoolArg(a[0]); })},
      {"PARENTCOLOR", FN(G, { r = BoolResult(c.ParentColor); }),
       FN(G,
          {
            c.ParentColor = BoolArg(a[0]);
            c.Redraw();
          })},
      {"PARENTFONT", FN(G, { r = BoolResult(c.ParentFont); }),
       FN(G,
          {
            c.ParentFont = BoolArg(a[0]);
            c.Redraw();
          })},
      {"COLOR", FN(G, { r = IntResult(c.Color); }),
       FN(G,
          {
            c.Color = IntArg(a[0]);
            c.ParentColor = false;
            c.Redraw();
          })},
      {"FONT", FN(G, { r = FontValue(en, c.Font()); }),
       FN(G,
          {
            AssignFontArg(en, c.Font(), a[0], "FONT_SET");
            c.ParentFont = false;
            c.Redraw();
          })},
      {"POPUPMENU", FN(G, { r = MenuValue(en, c.PopupMenu); }), FN(G, { c.PopupMenu = MenuArg(en, a[0]); })},
  };
  return props;
}

// The counterpart for windowed controls, which repaint through Invalidate where the other table
// uses Redraw. It has rows the other table lacks: tab order and tab stop, caption, size and the
// three-dimensional look.
const std::vector<TProp<TWinControl>>& WinProps() {
  using W = TWinControl;
  // HEIGHT and WIDTH go through SetBounds with the other three values read back from the control:
  // at position 10, 5 with size 80 by 20, setting HEIGHT to 30 calls SetBounds(10, 5, 80, 30).
  // TABORDER and DRAGCURSOR are cut to 16 bits, so 65535 arrives as -1.
  static const std::vector<TProp<W>> props = {
      {"ALIGN", FN(W, { r = OrdResult(c.Align()); }), FN(W, { c.SetAlign(AlignArg(a[0])); })},
      {"DRAGMODE", FN(W, { r = OrdResult(c.DragMode); }),
       FN(W, { c.DragMode = OrdArg(a[0]) ? dmAutomatic : dmManual; })},
      {"DRAGCURSOR", FN(W, { r = SmallResult(c.DragCursor); }),
       FN(W, { c.DragCursor = static_cast<std::int16_t>(IntArg(a[0])); })},
      {"TABORDER", FN(W, { r = SmallResult(c.TabOrder()); }),
       FN(W, { c.SetTabOrder(static_cast<std::int16_t>(IntArg(a[0]))); })},
      {"ENABLED", FN(W, { r = BoolResult(c.Enabled()); }), FN(W, { c.SetEnabled(BoolArg(a[0])); })},
      {"VISIBLE", FN(W, { r = BoolResult(c.Visible()); }), FN(W, { c.SetVisible(BoolArg(a[0])); })},
      // Stored only: the three-dimensional look is the platform's.
      {"CTL3D", FN(W, { r = BoolResult(c.Ctl3D); }), FN(W, { c.Ctl3D = BoolArg(a[0]); })},
      {"PARENTCTL3D", FN(W, { r = BoolResult(c.ParentCtl3D); }), FN(W, { c.ParentCtl3D = BoolArg(a[0]); })},
      {"SHOWHINT", FN(W, { r = BoolResult(c.ShowHint); }), FN(W, { c.ShowHint = BoolArg(a[0]); })},
      {"PARENTSHOWHINT", FN(W, { r = BoolResult(c.ParentShowHint); }),
       FN(W, { c.ParentShowHint = BoolArg(a[0]); })},
      {"PARENTCOLOR", FN(W, { r = BoolResult(c.ParentColor); }),
       FN(W,
          {
            c.ParentColor = BoolArg(a[0]);
            c.Invalidate();
          })},
      {"PARENTFONT", FN(W, { r = BoolResult(c.ParentFont); }),
       FN(W,
          {
            c.ParentFont = BoolArg(a[0]);
            c.Invalidate();
          })},
      {"TABSTOP", FN(W, { r = BoolResult(c.TabStop); }), FN(W, { c.TabStop = BoolArg(a[0]); })},
      {"CAPTION", FN(W, { r = TextResult(c.Caption()); }), FN(W, { c.SetCaption(TextArg(a[0])); })},
      {"COLOR", FN(W, { r = IntResult(c.Color); }),
       FN(W,
          {
            c.Color = IntArg(a[0]);
            c.ParentColor = false;
            c.Invalidate();
          })},
      {"HEIGHT", FN(W, { r = IntResult(c.Height()); }),
       FN(W, { c.SetBounds(c.Left(), c.Top(), c.Width(), IntArg(a[0])); })},
      {"WIDTH", FN(W, { r = IntResult(c.Width()); }),
       FN(W, { c.SetBounds(c.Left(), c.Top(), IntArg(a[0]), c.Height()); })},
      {"FONT", FN(W, { r = FontValue(en, c.Font()); }),
       FN(W,
          {
            AssignFontArg(en, c.Font(), a[0], "FONT_SET");
            c.ParentFont = false;
            c.Invalidate();
          })},
      {"POPUPMENU", FN(W, { r = MenuValue(en, c.PopupMenu); }), FN(W, { c.PopupMenu = MenuArg(en, a[0]); })},
  };
  return props;
}

// Adds the common properties of the names, in the given order, for the class.
template <class T>
void AddCommon(TBindingUnit& unit, TScriptEngine& e, const std::vector<TProp<T>>& table, const char* cls,
               std::initializer_list<const char*> names) {
  for (const char* name : names) {
    // The name is compared as a string_view, because == on two char pointers would compare
    // addresses and not letters. A search from the front is enough for tables this short, as it
    // runs while the unit is built.
    const auto it = std::find_if(table.begin(), table.end(),
                                 [&](const TProp<T>& p) { return std::string_view(p.Name) == name; });
    // A name that isn't in the table is a mistake in this source, not in a script, so it stops the
    // building of the unit with a logic_error instead of surfacing later as a missing property.
    if (it == table.end()) throw std::logic_error(std::string("no common property ") + name);
    // For TPaintBox and ALIGN this gives TPAINTBOX.ALIGN. The class name keeps its mixed case in
    // cls, which Receiver looks up and shows in its message.
    const std::string member = AnsiUpperCase(cls) + "." + name;
    unit.AddProperty(member.c_str(), Wrap<T>(e, cls, member, it->Get), Wrap<T>(e, cls, member, it->Set));
  }
}

// The same wiring as AddCommon, for a property that belongs to one class and so has its getter and
// setter given on the spot.
template <class T>
void AddProp(TBindingUnit& unit, TScriptEngine& e, const char* cls, const char* name, TCall<T> get,
             TCall<T> set) {
  const std::string member = AnsiUpperCase(cls) + "." + name;
  unit.AddProperty(member.c_str(), Wrap<T>(e, cls, member, get), Wrap<T>(e, cls, member, set));
}

}  // namespace

// Binds the classes one after another, then adds constants, class table, events, stored data and
// factories. The wrappers it registers keep a reference to the engine, so the engine must outlive
// the unit returned.
TBindingUnit ExtraControlUnit(TScriptEngine& engine) {
  TScriptEngine& e = engine;
  TBindingUnit unit;
  unit.Name = "h_exct";
  auto create = [&](const char* className) {
    const std::string member = AnsiUpperCase(className) + ".CREATE";
    unit.AddFunc(member.c_str(), {pkValue}, CreateWrapper(e, className));
  };
  const auto& graphic = GraphicProps();
  const auto& win = WinProps();

  // TShape.
  create("TShape");
  unit.AddProc("TSHAPE.STYLECHANGED", {pkValue},
               Wrap<TShape>(e, "TShape", "TSHAPE.STYLECHANGED", FN(TShape, { c.Redraw(); })));
  // The getter hands out the shape's own brush. The setter goes through Assign on that brush,
  // after GraphicArg has checked that the value is a TBrush, so the shape doesn't take over the
  // script's object. PEN works the same way.
  AddProp<TShape>(unit, e, "TShape", "BRUSH", FN(TShape, { r = c.Brush().AsVariant(); }), FN(TShape, {
                    c.Brush().Assign(GraphicArg<TBrush>(en, a[0], "TBrush", "TSHAPE.BRUSH_SET"));
                  }));
  AddProp<TShape>(unit, e, "TShape", "PEN", FN(TShape, { r = c.Pen().AsVariant(); }),
                  FN(TShape, { c.Pen().Assign(GraphicArg<TPen>(en, a[0], "TPen", "TSHAPE.PEN_SET")); }));
  AddCommon<TGraphicControl>(unit, e, graphic, "TShape", {"DRAGCURSOR", "DRAGMODE"});
  AddProp<TShape>(unit, e, "TShape", "SHAPE", FN(TShape, { r = OrdResult(c.Shape()); }),
                  FN(TShape, { c.SetShape(static_cast<TShapeType>(OrdArg(a[0]))); }));
  AddCommon<TGraphicControl>(unit, e, graphic, "TShape",
                             {"ENABLED", "PARENTSHOWHINT", "SHOWHINT", "VISIBLE"});

  // TPaintBox.
  create("TPaintBox");
  AddCommon<TGraphicControl>(unit, e, graphic, "TPaintBox",
                             {"ALIGN", "DRAGMODE", "COLOR", "DRAGCURSOR", "ENABLED", "PARENTCOLOR",
                              "PARENTFONT", "PARENTSHOWHINT", "SHOWHINT", "VISIBLE", "FONT", "POPUPMENU"});
  // No setter: the script draws on the box's own canvas and can't put another in its place.
  AddProp<TPaintBox>(unit, e, "TPaintBox", "CANVAS", FN(TPaintBox, { r = c.Canvas().AsVariant(); }), nullptr);

  // TImage.
  create("TImage");
  AddCommon<TGraphicControl>(unit, e, graphic, "TImage", {"ALIGN", "DRAGMODE"});
  // SetFlag receives the field itself next to the new value, so AUTOSIZE, CENTER and STRETCH share
  // one method.
  AddProp<TImage>(unit, e, "TImage", "AUTOSIZE", FN(TImage, { r = BoolResult(c.AutoSize); }),
                  FN(TImage, { c.SetFlag(c.AutoSize, BoolArg(a[0])); }));
  AddProp<TImage>(unit, e, "TImage", "CENTER", FN(TImage, { r = BoolResult(c.Center); }),
                  FN(TImage, { c.SetFlag(c.Center, BoolArg(a[0])); }));
  AddCommon<TGraphicControl>(unit, e, graphic, "TImage", {"ENABLED", "PARENTSHOWHINT", "SHOWHINT"});
  AddProp<TImage>(unit, e, "TImage", "STRETCH", FN(TImage, { r = BoolResult(c.Stretch); }),
                  FN(TImage, { c.SetFlag(c.Stretch, BoolArg(a[0])); }));
  AddCommon<TGraphicControl>(unit, e, graphic, "TImage", {"VISIBLE", "DRAGCURSOR"});
  AddProp<TImage>(unit, e, "TImage", "PICTURE", FN(TImage, { r = c.Picture().AsVariant(); }), FN(TImage, {
                    c.Picture().Assign(GraphicArg<TPicture>(en, a[0], "TPicture", "TIMAGE.PICTURE_SET"));
                  }));
  AddCommon<TGraphicControl>(unit, e, graphic, "TImage", {"POPUPMENU"});
  AddProp<TImage>(unit, e, "TImage", "CANVAS", FN(TImage, { r = c.Canvas().AsVariant(); }), nullptr);

  // TBevel.
  create("TBevel");
  AddCommon<TGraphicControl>(unit, e, graphic, "TBevel", {"ALIGN"});
  AddProp<TBevel>(unit, e, "TBevel", "SHAPE", FN(TBevel, { r = OrdResult(c.Shape()); }),
                  FN(TBevel, { c.SetShape(static_cast<TBevelShape>(OrdArg(a[0]))); }));
  AddProp<TBevel>(unit, e, "TBevel", "STYLE", FN(TBevel, { r = OrdResult(c.Style()); }),
                  FN(TBevel, { c.SetStyle(static_cast<TBevelStyle>(OrdArg(a[0]))); }));
  AddCommon<TGraphicControl>(unit, e, graphic, "TBevel", {"PARENTSHOWHINT", "SHOWHINT", "VISIBLE"});

  // TTimer.
  create("TTimer");
  // A timer descends from TComponent and is no control, so its ENABLED can't come from the common
  // tables and has its own entry.
  AddProp<TTimer>(unit, e, "TTimer", "ENABLED", FN(TTimer, { r = BoolResult(c.Enabled()); }),
                  FN(TTimer, { c.SetEnabled(BoolArg(a[0])); }));
  // Both directions use unsigned 32-bit numbers, so an interval above 2147483647 doesn't turn
  // negative on the way.
  AddProp<TTimer>(unit, e, "TTimer", "INTERVAL", FN(TTimer, { r = Word32Result(c.Interval()); }),
                  FN(TTimer, { c.SetInterval(UnsignedArg(a[0])); }));

  // TCustomPanel and TPanel.
  create("TCustomPanel");
  using P = TCustomPanel;
  AddCommon<TWinControl>(unit, e, win, "TPanel", {"ALIGN"});
  // Capped at taCenter, so 5 counts as centred. The field is set before Redraw, so that the
  // repaint shows the new state; the bevel and border setters below keep the same order.
  AddProp<P>(unit, e, "TPanel", "ALIGNMENT", FN(P, { r = OrdResult(c.Alignment); }), FN(P, {
               c.Alignment = static_cast<TAlignment>(std::min<int>(OrdArg(a[0]), taCenter));
               c.Redraw();
             }));
  AddProp<P>(unit, e, "TPanel", "BEVELINNER", FN(P, { r = OrdResult(c.BevelInner); }), FN(P, {
               c.BevelInner = PanelBevelArg(a[0]);
               c.Redraw();
             }));
  AddProp<P>(unit, e, "TPanel", "BEVELOUTER", FN(P, { r = OrdResult(c.BevelOuter); }), FN(P, {
               c.BevelOuter = PanelBevelArg(a[0]);
               c.Redraw();
             }));
  // Works as a switch: 0 gives bsNone, another number bsSingle.
  AddProp<P>(unit, e, "TPanel", "BORDERSTYLE", FN(P, { r = OrdResult(c.BorderStyle); }), FN(P, {
               c.BorderStyle = OrdArg(a[0]) ? bsSingle : bsNone;
               c.Redraw();
             }));
  AddCommon<TWinControl>(unit, e, win, "TPanel", {"DRAGMODE"});
  AddProp<P>(unit, e, "TPanel", "BEVELWIDTH", FN(P, { r = Word32Result(c.BevelWidth); }), FN(P, {
               c.BevelWidth = UnsignedArg(a[0]);
               c.Redraw();
             }));
  AddProp<P>(unit, e, "TPanel", "BORDERWIDTH", FN(P, { r = Word32Result(c.BorderWidth); }), FN(P, {
               c.BorderWidth = UnsignedArg(a[0]);
               c.Redraw();
             }));
  AddCommon<TWinControl>(unit, e, win, "TPanel", {"DRAGCURSOR", "TABORDER", "ENABLED", "CTL3D"});
  // Unlike the bevel and border setters, this one stores the flag and asks for no repaint.
  AddProp<P>(unit, e, "TPanel", "LOCKED", FN(P, { r = BoolResult(c.Locked); }),
             FN(P, { c.Locked = BoolArg(a[0]); }));
  AddCommon<TWinControl>(unit, e, win, "TPanel",
                         {"PARENTCOLOR", "PARENTCTL3D", "PARENTFONT", "PARENTSHOWHINT", "SHOWHINT", "TABSTOP",
                          "VISIBLE", "CAPTION", "COLOR", "FONT", "POPUPMENU"});

  // TPage.
  create("TPage");
  AddCommon<TWinControl>(unit, e, win, "TPage", {"CAPTION", "HEIGHT", "WIDTH", "TABORDER", "VISIBLE"});

  // TNotebook.
  create("TNotebook");
  using N = TNotebook;
  // The active page can be set in two forms: as a text here and as a number through PAGEINDEX
  // below.
  AddProp<N>(unit, e, "TNotebook", "ACTIVEPAGE", FN(N, { r = TextResult(c.ActivePage()); }),
             FN(N, { c.SetActivePage(TextArg(a[0])); }));
  AddCommon<TWinControl>(unit, e, win, "TNotebook", {"ALIGN", "DRAGMODE", "COLOR"});
  AddProp<N>(unit, e, "TNotebook", "PAGEINDEX", FN(N, { r = IntResult(c.PageIndex()); }),
             FN(N, { c.SetPageIndex(IntArg(a[0])); }));
  AddCommon<TWinControl>(unit, e, win, "TNotebook",
                         {"CTL3D", "ENABLED", "PARENTCOLOR", "PARENTCTL3D", "PARENTFONT", "PARENTSHOWHINT",
                          "SHOWHINT", "TABSTOP", "VISIBLE", "DRAGCURSOR", "TABORDER", "FONT"});
  // AssignListArg gets the notebook's own list to fill, so the list object stays the same; the
  // header's SECTIONS and the radio group's ITEMS follow the same pattern.
  AddProp<N>(unit, e, "TNotebook", "PAGES", FN(N, { r = ListValue(en, c.PageList()); }),
             FN(N, { AssignListArg(en, c.PageList(), a[0], "TNOTEBOOK.PAGES_SET"); }));
  AddCommon<TWinControl>(unit, e, win, "TNotebook", {"POPUPMENU"});

  // THeader.
  create("THeader");
  using H = THeader;
  AddCommon<TWinControl>(unit, e, win, "THeader", {"ALIGN"});
  AddProp<H>(unit, e, "THeader", "BORDERSTYLE", FN(H, { r = OrdResult(c.BorderStyle); }), FN(H, {
               c.BorderStyle = OrdArg(a[0]) ? bsSingle : bsNone;
               c.Invalidate();
             }));
  AddProp<H>(unit, e, "THeader", "ALLOWRESIZE", FN(H, { r = BoolResult(c.AllowResize); }), FN(H, {
               c.AllowResize = BoolArg(a[0]);
               c.Invalidate();
             }));
  AddCommon<TWinControl>(
      unit, e, win, "THeader",
      {"ENABLED", "PARENTFONT", "PARENTSHOWHINT", "SHOWHINT", "TABSTOP", "VISIBLE", "FONT", "POPUPMENU"});
  AddProp<H>(unit, e, "THeader", "SECTIONS", FN(H, { r = ListValue(en, c.Sections()); }),
             FN(H, { AssignListArg(en, c.Sections(), a[0], "THEADER.SECTIONS_SET"); }));
  AddCommon<TWinControl>(unit, e, win, "THeader", {"TABORDER"});

  // TCustomRadioGroup and TRadioGroup.
  create("TCustomRadioGroup");
  using R = TCustomRadioGroup;
  // As with the panel, member names and error texts say TRadioGroup while the C++ receiver is
  // TCustomRadioGroup, the model the factories make.
  AddCommon<TWinControl>(unit, e, win, "TRadioGroup", {"ALIGN", "DRAGMODE", "CAPTION", "COLOR"});
  AddProp<R>(unit, e, "TRadioGroup", "COLUMNS", FN(R, { r = IntResult(c.Columns()); }),
             FN(R, { c.SetColumns(IntArg(a[0])); }));
  AddProp<R>(unit, e, "TRadioGroup", "ITEMINDEX", FN(R, { r = IntResult(c.ItemIndex()); }),
             FN(R, { c.SetItemIndex(IntArg(a[0])); }));
  AddCommon<TWinControl>(unit, e, win, "TRadioGroup",
                         {"CTL3D", "ENABLED", "PARENTCOLOR", "PARENTCTL3D", "PARENTFONT", "PARENTSHOWHINT",
                          "SHOWHINT", "TABSTOP", "VISIBLE", "DRAGCURSOR", "TABORDER", "FONT"});
  AddProp<R>(unit, e, "TRadioGroup", "ITEMS", FN(R, { r = ListValue(en, c.Items()); }),
             FN(R, { AssignListArg(en, c.Items(), a[0], "TRADIOGROUP.ITEMS_SET"); }));
  AddCommon<TWinControl>(unit, e, win, "TRadioGroup", {"POPUPMENU"});
#undef FN

  // The values come from the C++ enumerations and not from typed numbers, so a constant can't
  // drift from the value that the getters return and the setters expect.
  auto ord = [&](const char* name, std::uint8_t v) { unit.Constants.emplace_back(name, OrdResult(v)); };
  ord("stRectangle", stRectangle);
  ord("stSquare", stSquare);
  ord("stRoundRect", stRoundRect);
  ord("stRoundSquare", stRoundSquare);
  ord("stEllipse", stEllipse);
  ord("stCircle", stCircle);
  // The bs prefix covers three separate sets: bevel shapes up to bsRightLine, the bevel styles
  // bsLowered and bsRaised, and the border styles. A number is meaningful just within its own set.
  ord("bsBox", bsBox);
  ord("bsFrame", bsFrame);
  ord("bsTopLine", bsTopLine);
  ord("bsBottomLine", bsBottomLine);
  ord("bsLeftLine", bsLeftLine);
  ord("bsRightLine", bsRightLine);
  ord("bsLowered", bsLowered);
  ord("bsRaised", bsRaised);
  // Registered again by the forms unit with the same values.
  ord("bsNone", bsNone);
  ord("bsSingle", bsSingle);

  // The classes, each after its parent, with those between in our table.
  unit.Classes = {{"TGraphicControl", "TControl"},
                  {"TCustomControl", "TWinControl"},
                  {"TBrush", "TGraphicsObject"},
                  {"TPen", "TGraphicsObject"},
                  {"TCanvas", "TPersistent"},
                  {"TPicture", "TPersistent"},
                  {"TBevel", "TGraphicControl"},
                  {"TCustomPanel", "TCustomControl"},
                  {"TPanel", "TCustomPanel"},
                  {"TCustomTabControl", "TWinControl"},
                  {"TPageControl", "TCustomTabControl"},
                  {"TTabSheet", "TWinControl"},
                  {"TShape", "TGraphicControl"},
                  {"TPaintBox", "TGraphicControl"},
                  {"TImage", "TGraphicControl"},
                  {"TTimer", "TComponent"},
                  {"TPage", "TCustomControl"},
                  {"TNotebook", "TCustomControl"},
                  {"THeader", "TCustomControl"},
                  {"TCustomGroupBox", "TCustomControl"},
                  {"TCustomRadioGroup", "TCustomGroupBox"},
                  {"TRadioGroup", "TCustomRadioGroup"}};
  // The events of the classes beyond those of every control.
  unit.Published = {{"TPaintBox", {{"OnPaint", "TNotifyEvent", true}}},
                    {"TTimer", {{"OnTimer", "TNotifyEvent", true}}},
                    {"TCustomPanel", {{"OnResize", "TNotifyEvent", true}}},
                    {"TNotebook", {{"OnPageChanged", "TNotifyEvent", true}}}};
  // A picture's image as form files store it.
  unit.Defined = {{"TPicture", "Data", [](TScriptEngine& en, TObjectRef object, const Variant& value) {
                     // The class is checked before the static_cast, which relies on it. The stored
                     // data comes in as a string value and goes to the picture whole, through
                     // SetStoredData.
                     static_cast<TPicture*>(CheckedReceiver(en, object, "TPicture", "Picture.Data"))
                         ->SetStoredData(value.AsString());
                   }}};
  // TPanel and TRadioGroup have no entry, since their objects are made as TCustomPanel and
  // TCustomRadioGroup. TCustomTabControl and TTabSheet get a plain TWinControl as their model;
  // this unit binds no members under their names.
  unit.Factories = {{"TBevel", Maker<TBevel>()},
                    {"TCustomPanel", Maker<TCustomPanel>()},
                    {"TCustomTabControl", Maker<TWinControl>()},
                    {"TTabSheet", Maker<TWinControl>()},
                    {"TShape", Maker<TShape>()},
                    {"TPaintBox", Maker<TPaintBox>()},
                    {"TImage", Maker<TImage>()},
                    {"TTimer", Maker<TTimer>()},
                    {"TPage", Maker<TPage>()},
                    {"TNotebook", Maker<TNotebook>()},
                    {"THeader", Maker<THeader>()},
                    {"TCustomRadioGroup", Maker<TCustomRadioGroup>()}};
  return unit;
}

}  // namespace ferian::script::bindings
