// The unit of data-aware controls: edits, labels, check boxes, combo boxes,
// list boxes, radio groups, memos, images, the navigator and the two lookup
// controls, each with its own full set of properties, and the constants of
// the navigator's buttons.
#include <algorithm>

#include "core/text/text.h"
#include "script/bindings/dbcontrols.h"
#include "script/bindings/dbobjects.h"
#include "script/bindings/strings.h"
#include "script/bindings/units.h"
#include "script/bindings/values.h"
#include "script/engine/engine.h"

namespace ferian::script::bindings {

namespace {

// The value types of the properties: Boolean, ordinal, integer, small
// integer, text, character, object, Variant.
enum TKind : char { kBool = 'b', kOrd = 'o', kInt = 'i', kSmall = 's', kText = 't', kChar = 'c', kObject = 'O', kVar = 'v' };

// One row of a class's property table. The name is the key by which GetProp and SetProp choose
// what to do, so it must be in upper case and spelled exactly as it is compared there.
struct TProp {
  const char* Name;
  TKind Kind;
  // When true, no setter is registered for the property at all; SetProp is then not reached from
  // it.
  bool ReadOnly = false;
};

// The control classes of this unit share the one C++ type TDbControl, so the receiver is checked
// against that common type and not against the class named in the member. The member name is
// passed on for the receiver check to use.
TDbControl& Self(TScriptEngine& e, TObjectRef self, const std::string& member) {
  return TypedReceiver<TDbControl>(e, self, "TDBControl", member.c_str());
}

// What a property kept for the script reads before it is set.
Variant KeptDefault(const std::string& name, TKind kind) {
  // The default follows from the kind, and for some names from the name as well. It matters just
  // for properties that GetProp does not recognise and that the script has not yet written.
  switch (kind) {
    case kBool: {
      // These names start as True and the other kept Booleans as False: WORDWRAP reads True before
      // it is set, SORTED reads False. A new property that should start as True must be added to
      // this list.
      static const char* const on[] = {"AUTOSIZE", "AUTODISPLAY", "AUTOSELECT", "INTEGRALHEIGHT", "WORDWRAP", "QUICKDRAW"};
      return BoolResult(std::any_of(std::begin(on), std::end(on), [&name](const char* n) { return name == n; }));
    }
    case kOrd: return OrdResult(0);
    case kInt: {
      // A few integers start at something other than 0: DROPDOWNCOUNT reads 8, for example, while
      // MAXLENGTH matches none of the tests and reads 0.
      if (name == "DROPDOWNCOUNT" || name == "DROPDOWNROWS") return IntResult(8);
      if (name == "COLUMNS") return IntResult(1);
      if (name == "ITEMHEIGHT") return IntResult(13);
      return IntResult(0);
    }
    case kSmall: return SmallResult(0);
    case kObject: return Variant::Object(0);
    case kVar: return Variant();
    // Text and character properties both start as an empty text.
    default: return TextResult({});
  }
}

// Brings a value to the declared kind before it is kept, so that a later read returns the type the
// property promises and not whatever the script happened to assign. Object and Variant kinds fall
// to the default branch and are kept as they came.
Variant Converted(TKind kind, const Variant& v) {
  switch (kind) {
    case kBool: return BoolResult(BoolArg(v));
    case kOrd: return OrdResult(OrdArg(v));
    case kInt: return IntResult(IntArg(v));
    case kSmall: return SmallResult(static_cast<std::int16_t>(IntArg(v)));
    case kChar: return CharResult(CharArg(v));
    case kText: return TextResult(TextArg(v));
    default: return v;
  }
}

// Reads in three stages: names with a counterpart in the control come first, then a value kept in
// c.Kept, then the default for the kind. The class is not looked at, because a name gets here only
// when the class's table in Specs lists it. The kind is used in the last stage alone, so for the
// names tested above it the result type is fixed by the line itself.
Variant GetProp(TScriptEngine& e, TDbControl& c, const std::string& name, TKind kind) {
  if (name == "CTL3D") return BoolResult(c.Ctl3D);
  if (name == "ENABLED") return BoolResult(c.Enabled());
  if (name == "VISIBLE") return BoolResult(c.Visible());
  if (name == "PARENTCOLOR") return BoolResult(c.ParentColor);
  if (name == "PARENTCTL3D") return BoolResult(c.ParentCtl3D);
  if (name == "PARENTFONT") return BoolResult(c.ParentFont);
  if (name == "PARENTSHOWHINT") return BoolResult(c.ParentShowHint);
  if (name == "SHOWHINT") return BoolResult(c.ShowHint);
  if (name == "TABSTOP") return BoolResult(c.TabStop);
  if (name == "READONLY") return BoolResult(c.ReadOnly);
  if (name == "COLOR") return IntResult(c.Color);
  if (name == "DRAGMODE") return OrdResult(c.DragMode);
  if (name == "ALIGN") return OrdResult(c.Align());
  if (name == "DRAGCURSOR") return SmallResult(c.DragCursor);
  if (name == "TABORDER") return SmallResult(c.TabOrder());
  if (name == "FONT") return FontValue(e, c.Font());
  // The control stores the menu as a handle, with 0 for none, and Resolve turns it back into the
  // object and class that a script value needs.
  if (name == "POPUPMENU") {
    const TObjectRef ref = e.Objects.Resolve(c.PopupMenu);
    return e.ObjectToVariant(ref.Object, ref.Class);
  }
  if (name == "CAPTION") return TextResult(c.Caption());
  if (name == "DATAFIELD") return TextResult(c.DataField);
  if (name == "DATASOURCE") return ObjectValue(c.DataSource());
  if (name == "LISTSOURCE") return ObjectValue(c.ListSource());
  if (name == "KEYFIELD") return TextResult(c.KeyField);
  if (name == "LISTFIELD") return TextResult(c.ListField);
  if (name == "FIELD") return ObjectValue(c.Field());
  // A zero character means no masking and reads as an empty text, not as a character with code 0.
  // This mirrors the setter, where an empty text turns masking off.
  if (name == "PASSWORDCHAR") return c.PasswordChar ? CharResult(c.PasswordChar) : TextResult({});
  if (name == "KEYVALUE") return c.KeyValue();
  if (name == "CHECKED") return BoolResult(c.Checked());
  if (name == "STATE") return OrdResult(c.State());
  if (name == "VALUECHECKED") return TextResult(c.ValueChecked);
  if (name == "VALUEUNCHECKED") return TextResult(c.ValueUnchecked);
  if (name == "VALUE") return TextResult(c.Value());
  if (name == "ITEMINDEX") return IntResult(c.ItemIndex());
  // The state of the drop-down list is not kept in the control, so the property is a constant
  // False.
  if (name == "LISTVISIBLE") return BoolResult(false);
  // With a list source the text is the one looked up in that list; without one it is the control's
  // own value. This lets one name serve both TDBCOMBOBOX, where it can be written, and
  // TDBLOOKUPCOMBOBOX, where it is read-only.
  if (name == "TEXT") return TextResult(c.ListSource() ? c.LookupText() : c.Value());
  if (name == "PICTURE") return Variant::Object(0);
  // The search uses find and not the index operator, so reading a property does not create an
  // entry. A CHARCASE written as 2 is found here and reads 2; one that was not written reads 0
  // from KeptDefault.
  const auto it = c.Kept.find(name);
  return it != c.Kept.end() ? it->second : KeptDefault(name, kind);
}

// The counterpart of GetProp: a name handled there as part of the control should be handled here
// too, or the value written would land in Kept where the getter does not look. Ordinals are
// brought into range instead of being refused: a STATE of 7 becomes 2, an ALIGN above alClient
// becomes alClient, and a DRAGMODE other than 1 means dmManual.
void SetProp(TScriptEngine& e, TDbControl& c, const std::string& name, TKind kind, const Variant& v,
             const std::string& member) {
  if (name == "CTL3D") c.Ctl3D = BoolArg(v);
  else if (name == "ENABLED") c.SetEnabled(BoolArg(v));
  else if (name == "VISIBLE") c.SetVisible(BoolArg(v));
  else if (name == "PARENTCOLOR") c.ParentColor = BoolArg(v);
  else if (name == "PARENTCTL3D") c.ParentCtl3D = BoolArg(v);
  else if (name == "PARENTFONT") c.ParentFont = BoolArg(v);
  else if (name == "PARENTSHOWHINT") c.ParentShowHint = BoolArg(v);
  else if (name == "SHOWHINT") c.ShowHint = BoolArg(v);
  else if (name == "TABSTOP") c.TabStop = BoolArg(v);
  else if (name == "READONLY") c.ReadOnly = BoolArg(v);
  else if (name == "COLOR") {
    // An explicit colour ends the use of the parent's colour. The order of assignments in a script
    // therefore matters: COLOR after PARENTCOLOR := True leaves PARENTCOLOR False, while the
    // reverse order leaves it True.
    c.Color = IntArg(v);
    c.ParentColor = false;
  } else if (name == "DRAGMODE") c.DragMode = OrdArg(v) == 1 ? dmAutomatic : dmManual;
  else if (name == "ALIGN") c.SetAlign(static_cast<TAlign>(std::min<int>(OrdArg(v), alClient)));
  else if (name == "DRAGCURSOR") c.DragCursor = static_cast<std::int16_t>(IntArg(v));
  else if (name == "TABORDER") c.SetTabOrder(static_cast<std::int16_t>(IntArg(v)));
  else if (name == "FONT") AssignFontArg(e, c.Font(), v, member.c_str());
  else if (name == "POPUPMENU") {
    // The handle is stored, not the object pointer, and nil is stored as 0. GetProp resolves the
    // handle again at each read.
    const TObjectRef ref = e.VariantToObject(v);
    c.PopupMenu = ref ? e.Objects.HandleOf(ref.Object, ref.Class) : 0;
  } else if (name == "CAPTION") c.SetCaption(TextArg(v));
  else if (name == "DATAFIELD") {
    // The new field name must be in place before DataChanged is called, since that call tells the
    // control that its data is no longer the same.
    c.DataField = TextArg(v);
    c.DataChanged();
  }
  else if (name == "DATASOURCE") c.SetDataSource(ComponentArg<TScriptDataSource>(e, v, "TDataSource", member));
  else if (name == "LISTSOURCE") c.SetListSource(ComponentArg<TScriptDataSource>(e, v, "TDataSource", member));
  else if (name == "KEYFIELD") c.KeyField = TextArg(v);
  else if (name == "LISTFIELD") c.ListField = TextArg(v);
  // An empty text turns masking off.
  else if (name == "PASSWORDCHAR") c.PasswordChar = CharArg(v);
  else if (name == "KEYVALUE") c.SetKeyValue(v);
  else if (name == "CHECKED") c.SetChecked(BoolArg(v));
  else if (name == "STATE") c.SetState(static_cast<std::uint8_t>(std::min<int>(OrdArg(v), 2)));
  else if (name == "VALUECHECKED") c.ValueChecked = TextArg(v);
  else if (name == "VALUEUNCHECKED") c.ValueUnchecked = TextArg(v);
  else if (name == "VALUE") c.SetValue(TextArg(v));
  else if (name == "ITEMINDEX") c.SetItemIndex(IntArg(v));
  else if (name == "TEXT") c.SetValue(TextArg(v));
  else c.Kept[name] = Converted(kind, v);
  // The branches above, the kept properties included, meet here, so a successful write asks for a
  // repaint even when the value did not change. A conversion that throws leaves the function
  // before this point.
  c.Invalidate();
}

// Describes one control class for the loops in DbControlUnit. The upper-case name forms the member
// names, and the other spelling is the one passed on when an object is created.
struct TClassSpec {
  const char* Class;  // upper case, as registered
  const char* Name;   // the class's own spelling
  // Names of procedures without their arguments. The argument kinds and the action are chosen by
  // name in DbControlUnit, so a name added here alone becomes a procedure that takes nothing and
  // does nothing.
  std::vector<const char*> Procs;
  std::vector<TProp> Props;
};

// A shared row for the read-only FIELD property, which closes the table of each class that shows a
// single field. The navigator and the two lookup controls do not have it.
const TProp kField{"FIELD", kObject, true};

// Every class lists its full set, with nothing taken over from a parent, so a property meant for
// several classes has to be added to each of them. A name that GetProp and SetProp do not know
// needs no further code: its value is converted to the kind given here and kept with the control.
// The strings are literals, so the pointers stay valid after the returned vector is gone.
std::vector<TClassSpec> Specs() {
  return {
      {"TDBEDIT",
       "TDBEdit",
       {},
       {{"AUTOSELECT", kBool}, {"AUTOSIZE", kBool}, {"CTL3D", kBool}, {"ENABLED", kBool}, {"PARENTCOLOR", kBool},
        {"PARENTCTL3D", kBool}, {"PARENTFONT", kBool}, {"PARENTSHOWHINT", kBool}, {"READONLY", kBool},
        {"SHOWHINT", kBool}, {"TABSTOP", kBool}, {"VISIBLE", kBool}, {"BORDERSTYLE", kOrd}, {"CHARCASE", kOrd},
        {"DRAGMODE", kOrd}, {"COLOR", kInt}, {"MAXLENGTH", kInt}, {"DATAFIELD", kText}, {"DATASOURCE", kObject},
        {"FONT", kObject}, {"POPUPMENU", kObject}, {"DRAGCURSOR", kSmall}, {"TABORDER", kSmall},
        {"PASSWORDCHAR", kChar}, kField}},
      {"TDBTEXT",
       "TDBText",
       {},
       {{"ALIGN", kOrd}, {"ALIGNMENT", kOrd}, {"DRAGMODE", kOrd}, {"AUTOSIZE", kBool}, {"ENABLED", kBool},
        {"PARENTCOLOR", kBool}, {"PARENTFONT", kBool}, {"PARENTSHOWHINT", kBool}, {"TRANSPARENT", kBool},
        {"SHOWHINT", kBool}, {"VISIBLE", kBool}, {"WORDWRAP", kBool}, {"COLOR", kInt}, {"DATAFIELD", kText},
        {"DATASOURCE", kObject}, {"FONT", kObject}, {"POPUPMENU", kObject}, {"DRAGCURSOR", kSmall}, kField}},
      {"TDBCHECKBOX",
       "TDBCheckBox",
       {},
       {{"CHECKED", kBool}, {"ALLOWGRAYED", kBool}, {"CTL3D", kBool}, {"ENABLED", kBool}, {"PARENTCOLOR", kBool},
        {"PARENTCTL3D", kBool}, {"PARENTFONT", kBool}, {"PARENTSHOWHINT", kBool}, {"READONLY", kBool},
        {"SHOWHINT", kBool}, {"TABSTOP", kBool}, {"VISIBLE", kBool}, {"STATE", kOrd}, {"ALIGNMENT", kOrd},
        {"DRAGMODE", kOrd}, {"CAPTION", kText}, {"DATAFIELD", kText}, {"VALUECHECKED", kText},
        {"VALUEUNCHECKED", kText}, {"COLOR", kInt}, {"DATASOURCE", kObject}, {"FONT", kObject},
        {"POPUPMENU", kObject}, {"DRAGCURSOR", kSmall}, {"TABORDER", kSmall}, kField}},
      {"TDBCOMBOBOX",
       "TDBComboBox",
       {},
       {{"TEXT", kText}, {"DATAFIELD", kText}, {"STYLE", kOrd}, {"DRAGMODE", kOrd}, {"COLOR", kInt},
        {"DROPDOWNCOUNT", kInt}, {"ITEMHEIGHT", kInt}, {"CTL3D", kBool}, {"ENABLED", kBool}, {"PARENTCOLOR", kBool},
        {"PARENTCTL3D", kBool}, {"PARENTFONT", kBool}, {"PARENTSHOWHINT", kBool}, {"READONLY", kBool},
        {"SHOWHINT", kBool}, {"SORTED", kBool}, {"TABSTOP", kBool}, {"VISIBLE", kBool}, {"DATASOURCE", kObject},
        {"FONT", kObject}, {"POPUPMENU", kObject}, {"DRAGCURSOR", kSmall}, {"TABORDER", kSmall}, kField}},
      {"TDBLISTBOX",
       "TDBListBox",
       {},
       {{"ALIGN", kOrd}, {"BORDERSTYLE", kOrd}, {"DRAGMODE", kOrd}, {"STYLE", kOrd}, {"COLOR", kInt},
        {"ITEMHEIGHT", kInt}, {"CTL3D", kBool}, {"ENABLED", kBool}, {"INTEGRALHEIGHT", kBool},
        {"PARENTCOLOR", kBool}, {"PARENTCTL3D", kBool}, {"PARENTFONT", kBool}, {"PARENTSHOWHINT", kBool},
        {"READONLY", kBool}, {"SHOWHINT", kBool}, {"TABSTOP", kBool}, {"VISIBLE", kBool}, {"DATAFIELD", kText},
        {"DATASOURCE", kObject}, {"FONT", kObject}, {"POPUPMENU", kObject}, {"DRAGCURSOR", kSmall},
        {"TABORDER", kSmall}, kField}},
      {"TDBRADIOGROUP",
       "TDBRadioGroup",
       {},
       {{"ITEMINDEX", kInt}, {"COLOR", kInt}, {"COLUMNS", kInt}, {"VALUE", kText}, {"CAPTION", kText},
        {"DATAFIELD", kText}, {"ALIGN", kOrd}, {"DRAGMODE", kOrd}, {"CTL3D", kBool}, {"ENABLED", kBool},
        {"PARENTCOLOR", kBool}, {"PARENTCTL3D", kBool}, {"PARENTFONT", kBool}, {"PARENTSHOWHINT", kBool},
        {"READONLY", kBool}, {"SHOWHINT", kBool}, {"TABSTOP", kBool}, {"VISIBLE", kBool}, {"DATASOURCE", kObject},
        {"FONT", kObject}, {"POPUPMENU", kObject}, {"DRAGCURSOR", kSmall}, {"TABORDER", kSmall}, kField}},
      {"TDBMEMO",
       "TDBMemo",
       {"LOADMEMO"},
       {{"ALIGN", kOrd}, {"ALIGNMENT", kOrd}, {"BORDERSTYLE", kOrd}, {"DRAGMODE", kOrd}, {"SCROLLBARS", kOrd},
        {"AUTODISPLAY", kBool}, {"CTL3D", kBool}, {"ENABLED", kBool}, {"PARENTCOLOR", kBool}, {"PARENTCTL3D", kBool},
        {"PARENTFONT", kBool}, {"PARENTSHOWHINT", kBool}, {"READONLY", kBool}, {"SHOWHINT", kBool},
        {"TABSTOP", kBool}, {"VISIBLE", kBool}, {"WANTTABS", kBool}, {"WORDWRAP", kBool}, {"COLOR", kInt},
        {"MAXLENGTH", kInt}, {"DATAFIELD", kText}, {"DATASOURCE", kObject}, {"FONT", kObject},
        {"POPUPMENU", kObject}, {"DRAGCURSOR", kSmall}, {"TABORDER", kSmall}, kField}},
      {"TDBIMAGE",
       "TDBImage",
       {"COPYTOCLIPBOARD", "CUTTOCLIPBOARD", "LOADPICTURE", "PASTEFROMCLIPBOARD"},
       {{"PICTURE", kObject}, {"DATASOURCE", kObject}, {"FONT", kObject}, {"POPUPMENU", kObject}, {"ALIGN", kOrd},
        {"BORDERSTYLE", kOrd}, {"DRAGMODE", kOrd}, {"AUTODISPLAY", kBool}, {"CENTER", kBool}, {"CTL3D", kBool},
        {"ENABLED", kBool}, {"PARENTCOLOR", kBool}, {"PARENTCTL3D", kBool}, {"PARENTFONT", kBool},
        {"PARENTSHOWHINT", kBool}, {"READONLY", kBool}, {"QUICKDRAW", kBool}, {"SHOWHINT", kBool},
        {"STRETCH", kBool}, {"TABSTOP", kBool}, {"VISIBLE", kBool}, {"COLOR", kInt}, {"DATAFIELD", kText},
        {"DRAGCURSOR", kSmall}, {"TABORDER", kSmall}, kField}},
      {"TDBNAVIGATOR",
       "TDBNavigator",
       {"SETBOUNDS", "BTNCLICK"},
       {{"DATASOURCE", kObject}, {"POPUPMENU", kObject}, {"ALIGN", kOrd}, {"DRAGMODE", kOrd},
        {"DRAGCURSOR", kSmall}, {"TABORDER", kSmall}, {"ENABLED", kBool}, {"CTL3D", kBool}, {"PARENTCTL3D", kBool},
        {"PARENTSHOWHINT", kBool}, {"CONFIRMDELETE", kBool}, {"SHOWHINT", kBool}, {"TABSTOP", kBool},
        {"VISIBLE", kBool}}},
      {"TDBLOOKUPLISTBOX",
       "TDBLookupListBox",
       {},
       {{"KEYVALUE", kVar}, {"ALIGN", kOrd}, {"BORDERSTYLE", kOrd}, {"DRAGMODE", kOrd}, {"COLOR", kInt},
        {"LISTFIELDINDEX", kInt}, {"ROWCOUNT", kInt}, {"CTL3D", kBool}, {"ENABLED", kBool}, {"PARENTCOLOR", kBool},
        {"PARENTCTL3D", kBool}, {"PARENTFONT", kBool}, {"PARENTSHOWHINT", kBool}, {"READONLY", kBool},
        {"SHOWHINT", kBool}, {"TABSTOP", kBool}, {"VISIBLE", kBool}, {"DATAFIELD", kText}, {"KEYFIELD", kText},
        {"LISTFIELD", kText}, {"DATASOURCE", kObject}, {"FONT", kObject}, {"LISTSOURCE", kObject},
        {"POPUPMENU", kObject}, {"DRAGCURSOR", kSmall}, {"TABORDER", kSmall}}},
      {"TDBLOOKUPCOMBOBOX",
       "TDBLookupComboBox",
       {"DROPDOWN", "CLOSEUP"},
       {{"KEYVALUE", kVar}, {"COLOR", kInt}, {"DROPDOWNROWS", kInt}, {"DROPDOWNWIDTH", kInt},
        {"LISTFIELDINDEX", kInt}, {"CTL3D", kBool}, {"ENABLED", kBool}, {"PARENTCOLOR", kBool},
        {"PARENTCTL3D", kBool}, {"PARENTFONT", kBool}, {"PARENTSHOWHINT", kBool}, {"READONLY", kBool},
        {"SHOWHINT", kBool}, {"TABSTOP", kBool}, {"VISIBLE", kBool}, {"DATAFIELD", kText}, {"KEYFIELD", kText},
        {"LISTFIELD", kText}, {"DATASOURCE", kObject}, {"FONT", kObject}, {"LISTSOURCE", kObject},
        {"POPUPMENU", kObject}, {"DRAGCURSOR", kSmall}, {"TABORDER", kSmall}, {"DRAGMODE", kOrd},
        {"DROPDOWNALIGN", kOrd}, {"LISTVISIBLE", kBool, true}, {"TEXT", kText, true}}},
  };
}

}  // namespace

// Turns the table from Specs into registered members, then adds the indexed lists, the button
// constants, the class tree and the factories. The wrappers hold the engine by reference, so the
// engine must outlive the unit and the wrappers taken from it.
TBindingUnit DbControlUnit(TScriptEngine& engine) {
  TScriptEngine& e = engine;
  TBindingUnit unit;
  unit.Name = "h_dbct";
  // The loop keeps the temporary vector alive until it ends, but the wrappers live longer. For
  // that reason they capture copies of the names and kinds and no reference to spec.
  for (const TClassSpec& spec : Specs()) {
    const std::string prefix = std::string(spec.Class) + ".";
    const char* className = spec.Name;
    // The joined name is a temporary that lasts until the end of this statement. The class name
    // passed to CreateWrapper is a literal and lasts as long as the program.
    unit.AddFunc(("" + prefix + "CREATE").c_str(), {pkValue},
                 CreateWrapper(e, className));
    for (const char* proc : spec.Procs) {
      const std::string member = prefix + proc;
      const std::string name = proc;
      // Without a match below, the procedure takes no arguments. The numbers of kinds must cover
      // the a[...] elements read in the wrapper: four for SETBOUNDS, one for BTNCLICK. CLOSEUP
      // declares its argument although the wrapper does not use it.
      std::vector<std::uint8_t> kinds{pkNone};
      if (name == "SETBOUNDS") kinds = {pkValue, pkValue, pkValue, pkValue};
      else if (name == "BTNCLICK" || name == "CLOSEUP") kinds = {pkValue};
      // One lambda serves all procedures of all classes and picks the action by the captured name
      // at each call.
      unit.AddProc(member.c_str(), kinds, [&e, member, name](TObjectRef self, std::string&, TArgs& a, Variant&) {
        // The receiver is resolved before the name is looked at, so the check also applies to
        // procedures that then do nothing, such as COPYTOCLIPBOARD.
        TDbControl& c = Self(e, self, member);
        if (name == "SETBOUNDS") c.SetBounds(IntArg(a[0]), IntArg(a[1]), IntArg(a[2]), IntArg(a[3]));
        else if (name == "BTNCLICK") c.BtnClick(OrdArg(a[0]));
        else if (name == "LOADMEMO" || name == "LOADPICTURE") c.Invalidate();
        // The clipboard and the drop-down list are the view's; the model keeps nothing.
      });
    }
    for (const TProp& p : spec.Props) {
      const std::string member = prefix + p.Name;
      const std::string name = p.Name;
      const TKind kind = p.Kind;
      // The wrapper is a thin step: it resolves the control and leaves the rest to GetProp. Name
      // and kind are fixed at registration, so the table is not consulted again.
      TWrapper get = [&e, member, name, kind](TObjectRef self, std::string&, TArgs&, Variant& r) {
        r = GetProp(e, Self(e, self, member), name, kind);
      };
      // Left empty for a read-only property, which is how AddProperty learns that there is nothing
      // to call on a write.
      TWrapper set;
      if (!p.ReadOnly)
        set = [&e, member, name, kind](TObjectRef self, std::string&, TArgs& a, Variant&) {
          // Self gets the plain member name, while SetProp gets it with _SET added. There it
          // reaches the helpers for object and font arguments, for example as TDBEDIT.FONT_SET.
          SetProp(e, Self(e, self, member), name, kind, a[0], member + "_SET");
        };
      unit.AddProperty(member.c_str(), std::move(get), std::move(set));
    }
  }
  // The lists, each line by its index (outside the list: the list's index error).
  auto list = [&e](const char* member, TStringList& (TDbControl::*of)() const) {
    // The name is copied into a string because both wrappers capture it by value and outlive this
    // call.
    const std::string m = member;
    return std::make_pair(
        TWrapper([&e, m, of](TObjectRef self, std::string&, TArgs& a, Variant& r) {
          // The member pointer picks the list, so the same code reads items, values or hints. The
          // index comes straight from the script and is not tested here.
          r = TextResult((Self(e, self, m).*of)().Get(IntArg(a[0])));
        }),
        TWrapper([&e, m, of](TObjectRef self, std::string&, TArgs& a, Variant&) {
          // In a write a[0] is the index and a[1] the new text. Put replaces a line at an index
          // and the wrapper adds none, so the repaint follows only after the index has been
          // accepted.
          TDbControl& c = Self(e, self, m);
          (c.*of)().Put(IntArg(a[0]), TextArg(a[1]));
          c.Invalidate();
        }));
  };
  // Each row ties a member name to the method that returns its list. The radio group has two rows,
  // ITEMS and VALUES, which are separate lists reached through separate methods.
  const std::pair<const char*, TStringList& (TDbControl::*)() const> lists[] = {
      {"TDBLISTBOX.ITEMS", &TDbControl::Items},    {"TDBCOMBOBOX.ITEMS", &TDbControl::Items},
      {"TDBRADIOGROUP.ITEMS", &TDbControl::Items}, {"TDBRADIOGROUP.VALUES", &TDbControl::Values},
      {"TDBNAVIGATOR.HINTS", &TDbControl::Hints}};
  for (const auto& [member, of] : lists) {
    // The pair is unpacked in the order in which the lambda builds it, getter first. Both halves
    // are then moved into the unit and must not be used again.
    auto [get, set] = list(member, of);
    unit.AddIndexed(member, std::move(get), std::move(set));
  }

  // The position is the value of the constant, from nbFirst at 0 to nbRefresh at 9. BTNCLICK
  // passes such an ordinal on to the control, so nbDelete arrives there as 5, and a changed order
  // would make scripts press another button.
  const char* const buttons[] = {"nbFirst", "nbPrior", "nbNext",   "nbLast",   "nbInsert",
                                 "nbDelete", "nbEdit", "nbPost", "nbCancel", "nbRefresh"};
  for (std::size_t i = 0; i < std::size(buttons); ++i)
    unit.Constants.emplace_back(buttons[i], OrdResult(static_cast<std::uint8_t>(i)));

  // Pairs of class and parent, with parents from this unit placed before their children, as
  // TDBLookupControl is before the two lookup controls. TDBText hangs under TControl and not
  // TWinControl, which fits its table: it has neither TABSTOP nor TABORDER.
  unit.Classes = {{"TDBEdit", "TWinControl"},          {"TDBText", "TControl"},
                  {"TDBCheckBox", "TWinControl"},      {"TDBComboBox", "TWinControl"},
                  {"TDBListBox", "TWinControl"},       {"TDBRadioGroup", "TWinControl"},
                  {"TDBMemo", "TWinControl"},          {"TDBImage", "TWinControl"},
                  {"TDBNavigator", "TWinControl"},     {"TNavButton", "TControl"},
                  {"TDataLink", "TPersistent"},        {"TNavDataLink", "TDataLink"},
                  {"TDataSourceLink", "TDataLink"},    {"TListSourceLink", "TDataLink"},
                  {"TDBLookupControl", "TWinControl"}, {"TDBLookupListBox", "TDBLookupControl"},
                  {"TPopupDataList", "TWinControl"},   {"TDBLookupComboBox", "TDBLookupControl"},
                  {"TDBGrid", "TWinControl"}};
  // The same factory is registered under every name in the list, because one C++ class stands
  // behind these controls. TDBGrid gets a factory here although Specs has no entry for it, so this
  // unit registers no CREATE and no properties for the grid.
  auto make = Maker<TDbControl>();
  for (const char* cls : {"TDBEdit", "TDBText", "TDBCheckBox", "TDBComboBox", "TDBListBox", "TDBRadioGroup", "TDBMemo",
                          "TDBImage", "TDBNavigator", "TDBLookupListBox", "TDBLookupComboBox", "TDBGrid"})
    unit.Factories.emplace_back(cls, make);
  return unit;
}

}  // namespace ferian::script::bindings
