// The unit of standard controls: the members particular to group boxes,
// labels, edits, memos, combo boxes, buttons, check boxes, radio buttons,
// list boxes and scroll bars (their place, size, caption, colour and font
// come with the controls' unit), and the constants of alignments, cases,
// scroll bars and the styles and states of combo boxes, check boxes and
// list boxes.
#include <memory>
#include <string>

#include "script/bindings/stdctrls.h"
#include "script/bindings/units.h"
#include "script/bindings/values.h"
#include "script/engine/engine.h"

namespace ferian::script::bindings {

namespace {

using namespace stdc;

// Builds the table of the standard controls for scripts, from labels and edits to list boxes and
// scroll bars. A member call passes a wrapper that checks the receiver, then a short lambda that
// converts the argument, calls the model object and puts any answer in the result. Several C++
// models serve two script classes, a custom one and the one derived from it. A few properties are
// not bound as members but published near the end, with a Get or Set of their own. Those functions
// hold the engine by reference, so it must outlive the unit.
template <class T>
using TModelCall = void (*)(TScriptEngine&, T&, TArgs&, Variant&);

// The wrapper of a member of the model class T, its receiver checked.
template <class T>
TWrapper Member(TScriptEngine& e, const char* className, const char* member, TModelCall<T> call) {
  // The first call fixes the engine, the model type and the class name; the second joins the
  // member's name to its body. Callers must name T outright, because a lambda converts to the
  // function pointer only once T is known.
  return TypedWrapper<T>(e, className)(member, call);
}

}  // namespace

// Adds the members class by class, then the constants, the class table, the published properties
// and the factories. The order inside matters in one place: the published entries made by hand
// must be complete before they are put in the table.
TBindingUnit StdControlUnit(TScriptEngine& engine) {
  TScriptEngine& e = engine;
  TBindingUnit unit;
  unit.Name = "h_stdct";
  auto create = [&e](const char* className) { return CreateWrapper(e, className); };
// Takes e and member from the surrounding function by name, so member must be set before each use
// and neither variable can be renamed alone. T is the model type that the body sees as c, and cls
// is the script class the receiver is checked against. As the body is one macro argument, its
// commas must stand inside parentheses.
#define ON(T, cls, body) Member<T>(e, cls, member, [](TScriptEngine & en, T & c, TArgs & a, Variant & r) body)
#define LABEL(body) ON(TCustomLabel, "TLabel", body)
#define EDIT(body) ON(TCustomEdit, "TCustomEdit", body)
// The same model as EDIT, under the derived script class. The two are kept apart because memos
// descend from TCustomEdit as well: what is bound with EDIT is meant for both, what is bound with
// TEDIT for TEdit.
#define TEDIT(body) ON(TCustomEdit, "TEdit", body)
#define MEMO(body) ON(TCustomMemo, "TCustomMemo", body)
#define TMEMO(body) ON(TCustomMemo, "TMemo", body)
#define COMBO(body) ON(TCustomComboBox, "TCustomComboBox", body)
#define TCOMBO(body) ON(TCustomComboBox, "TComboBox", body)
#define BUTTON(body) ON(TButton, "TButton", body)
// The script class is TCheckBox but the model is TCustomCheckBox, the one of the two that has a
// factory below.
#define CHECK(body) ON(TCustomCheckBox, "TCheckBox", body)
#define RADIO(body) ON(TRadioButton, "TRadioButton", body)
#define LIST(body) ON(TCustomListBox, "TCustomListBox", body)
#define TLIST(body) ON(TCustomListBox, "TListBox", body)
#define SCROLL(body) ON(TScrollBar, "TScrollBar", body)
  const char* member = "";

  // TGroupBox, TCustomLabel.
  unit.AddFunc("TGROUPBOX.CREATE", {pkValue}, create("TGroupBox"));
  unit.AddFunc("TCUSTOMLABEL.CREATE", {pkValue}, create("TCustomLabel"));

  // TLabel (its caption is the control's).
  member = "TLABEL.ALIGNMENT";
  // The ordinal is cast straight to the enumeration. This works because the ta constants below are
  // made from the same enumerators, so taCenter in a script arrives here as taCenter.
  unit.AddProperty(member, LABEL({ r = OrdResult(c.Alignment()); }),
                   LABEL({ c.SetAlignment(static_cast<TAlignment>(OrdArg(a[0]))); }));
  member = "TLABEL.AUTOSIZE";
  unit.AddProperty(member, LABEL({ r = BoolResult(c.AutoSize()); }), LABEL({ c.SetAutoSize(BoolArg(a[0])); }));
  member = "TLABEL.SHOWACCELCHAR";
  unit.AddProperty(member, LABEL({ r = BoolResult(c.ShowAccelChar()); }), LABEL({ c.SetShowAccelChar(BoolArg(a[0])); }));
  member = "TLABEL.TRANSPARENT";
  unit.AddProperty(member, LABEL({ r = BoolResult(c.Transparent()); }), LABEL({ c.SetTransparent(BoolArg(a[0])); }));
  member = "TLABEL.WORDWRAP";
  unit.AddProperty(member, LABEL({ r = BoolResult(c.WordWrap()); }), LABEL({ c.SetWordWrap(BoolArg(a[0])); }));
  member = "TLABEL.FOCUSCONTROL";
  // The name with _SET tells WinControlArg that it works for the assignment; the getter has no
  // argument to convert and passes no name.
  unit.AddProperty(member, LABEL({ r = ObjectValue(c.FocusControl()); }),
                   LABEL({ c.SetFocusControl(WinControlArg(en, a[0], "TLABEL.FOCUSCONTROL_SET")); }));

  // TCustomEdit.
  unit.AddFunc("TCUSTOMEDIT.CREATE", {pkValue}, create("TCustomEdit"));
  member = "TCUSTOMEDIT.CLEAR";
  // The editing commands take no arguments and leave r alone. What happens to the selection and
  // the clipboard is decided in the model.
  unit.AddProc(member, {pkNone}, EDIT({ c.Clear(); }));
  member = "TCUSTOMEDIT.CLEARSELECTION";
  unit.AddProc(member, {pkNone}, EDIT({ c.ClearSelection(); }));
  member = "TCUSTOMEDIT.COPYTOCLIPBOARD";
  unit.AddProc(member, {pkNone}, EDIT({ c.CopyToClipboard(); }));
  member = "TCUSTOMEDIT.CUTTOCLIPBOARD";
  unit.AddProc(member, {pkNone}, EDIT({ c.CutToClipboard(); }));
  member = "TCUSTOMEDIT.PASTEFROMCLIPBOARD";
  unit.AddProc(member, {pkNone}, EDIT({ c.PasteFromClipboard(); }));
  member = "TCUSTOMEDIT.SELECTALL";
  unit.AddProc(member, {pkNone}, EDIT({ c.SelectAll(); }));
  member = "TCUSTOMEDIT.MODIFIED";
  // Modified is a plain field: a script can reset it, for instance after saving the text, and this
  // assignment changes nothing else in the edit.
  unit.AddProperty(member, EDIT({ r = BoolResult(c.Modified); }), EDIT({ c.Modified = BoolArg(a[0]); }));
  member = "TCUSTOMEDIT.SELLENGTH";
  unit.AddProperty(member, EDIT({ r = IntResult(c.SelLength()); }), EDIT({ c.SetSelLength(IntArg(a[0])); }));
  member = "TCUSTOMEDIT.SELSTART";
  unit.AddProperty(member, EDIT({ r = IntResult(c.SelStart()); }), EDIT({ c.SetSelStart(IntArg(a[0])); }));
  member = "TCUSTOMEDIT.SELTEXT";
  unit.AddProperty(member, EDIT({ r = TextResult(c.SelText()); }), EDIT({ c.SetSelText(TextArg(a[0])); }));

  // TEdit.
  member = "TEDIT.AUTOSELECT";
  unit.AddProperty(member, TEDIT({ r = BoolResult(c.AutoSelect); }), TEDIT({ c.AutoSelect = BoolArg(a[0]); }));
  member = "TEDIT.AUTOSIZE";
  // An edit differs from a label here: its AutoSize is a field that the assignment merely stores,
  // while the label's goes through SetAutoSize.
  unit.AddProperty(member, TEDIT({ r = BoolResult(c.AutoSize); }), TEDIT({ c.AutoSize = BoolArg(a[0]); }));
  // Stored only: the conversion through the OEM code page is the platform's.
  member = "TEDIT.OEMCONVERT";
  unit.AddProperty(member, TEDIT({ r = BoolResult(c.OEMConvert); }), TEDIT({ c.OEMConvert = BoolArg(a[0]); }));
  member = "TEDIT.READONLY";
  unit.AddProperty(member, TEDIT({ r = BoolResult(c.ReadOnly()); }), TEDIT({ c.SetReadOnly(BoolArg(a[0])); }));
  member = "TEDIT.BORDERSTYLE";
  // The constants bsNone and bsSingle for this property are defined in FormUnit as 0 and 1, not in
  // the list below, so TBorderStyle has to keep those values for the cast to hold.
  unit.AddProperty(member, TEDIT({ r = OrdResult(c.BorderStyle()); }),
                   TEDIT({ c.SetBorderStyle(static_cast<TBorderStyle>(OrdArg(a[0]))); }));
  member = "TEDIT.CHARCASE";
  unit.AddProperty(member, TEDIT({ r = OrdResult(c.CharCase()); }),
                   TEDIT({ c.SetCharCase(static_cast<TEditCharCase>(OrdArg(a[0]))); }));
  member = "TEDIT.MAXLENGTH";
  unit.AddProperty(member, TEDIT({ r = IntResult(c.MaxLength()); }), TEDIT({ c.SetMaxLength(IntArg(a[0])); }));
  // A text of one character; set from an empty text, the text shows again.
  member = "TEDIT.PASSWORDCHAR";
  unit.AddProperty(member, TEDIT({ r = CharResult(c.PasswordChar()); }), TEDIT({ c.SetPasswordChar(CharArg(a[0])); }));

  // TCustomMemo, TMemo.
  unit.AddFunc("TCUSTOMMEMO.CREATE", {pkValue}, create("TCustomMemo"));
  member = "TCUSTOMMEMO.LINES";
  // Reading hands out the memo's list as an object. Assigning does not put another list in its
  // place: the memo's own list is the target that AssignListArg gets, so the memo keeps its list
  // object.
  unit.AddProperty(member, MEMO({ r = ListValue(en, c.Lines()); }),
                   MEMO({ AssignListArg(en, c.Lines(), a[0], "TCUSTOMMEMO.LINES_SET"); }));
  member = "TMEMO.ALIGNMENT";
  unit.AddProperty(member, TMEMO({ r = OrdResult(c.Alignment()); }),
                   TMEMO({ c.SetAlignment(static_cast<TAlignment>(OrdArg(a[0]))); }));
  member = "TMEMO.SCROLLBARS";
  unit.AddProperty(member, TMEMO({ r = OrdResult(c.ScrollBars()); }),
                   TMEMO({ c.SetScrollBars(static_cast<TScrollStyle>(OrdArg(a[0]))); }));
  member = "TMEMO.WANTRETURNS";
  // WantReturns and WantTabs are plain fields, whereas WordWrap below has a setter that must be
  // used, as the getter and setter are all this code has of it.
  unit.AddProperty(member, TMEMO({ r = BoolResult(c.WantReturns); }), TMEMO({ c.WantReturns = BoolArg(a[0]); }));
  member = "TMEMO.WANTTABS";
  unit.AddProperty(member, TMEMO({ r = BoolResult(c.WantTabs); }), TMEMO({ c.WantTabs = BoolArg(a[0]); }));
  member = "TMEMO.WORDWRAP";
  unit.AddProperty(member, TMEMO({ r = BoolResult(c.WordWrap()); }), TMEMO({ c.SetWordWrap(BoolArg(a[0])); }));

  // TCustomComboBox, TComboBox.
  member = "TCUSTOMCOMBOBOX.SELECTALL";
  // Combo boxes get no CREATE in this unit under either of their names; what they have is the
  // factory of TCustomComboBox.
  unit.AddProc(member, {pkNone}, COMBO({ c.SelectAll(); }));
  member = "TCUSTOMCOMBOBOX.DROPPEDDOWN";
  // The property can be written too, so a script can drop the list down as well as ask whether it
  // is down.
  unit.AddProperty(member, COMBO({ r = BoolResult(c.DroppedDown()); }), COMBO({ c.SetDroppedDown(BoolArg(a[0])); }));
  member = "TCUSTOMCOMBOBOX.ITEMS";
  // As with the memo's Lines, the assigned entries go to the box's own list, and the box keeps
  // that list.
  unit.AddProperty(member, COMBO({ r = ListValue(en, c.Items()); }),
                   COMBO({ AssignListArg(en, c.Items(), a[0], "TCUSTOMCOMBOBOX.ITEMS_SET"); }));
  member = "TCUSTOMCOMBOBOX.ITEMINDEX";
  unit.AddProperty(member, COMBO({ r = IntResult(c.ItemIndex()); }), COMBO({ c.SetItemIndex(IntArg(a[0])); }));
  member = "TCUSTOMCOMBOBOX.SELLENGTH";
  unit.AddProperty(member, COMBO({ r = IntResult(c.SelLength()); }), COMBO({ c.SetSelLength(IntArg(a[0])); }));
  member = "TCUSTOMCOMBOBOX.SELSTART";
  unit.AddProperty(member, COMBO({ r = IntResult(c.SelStart()); }), COMBO({ c.SetSelStart(IntArg(a[0])); }));
  member = "TCUSTOMCOMBOBOX.SELTEXT";
  unit.AddProperty(member, COMBO({ r = TextResult(c.SelText()); }), COMBO({ c.SetSelText(TextArg(a[0])); }));
  member = "TCOMBOBOX.STYLE";
  unit.AddProperty(member, TCOMBO({ r = OrdResult(c.Style()); }),
                   TCOMBO({ c.SetStyle(static_cast<TComboBoxStyle>(OrdArg(a[0]))); }));
  member = "TCOMBOBOX.ITEMHEIGHT";
  // ItemHeight is a field with no setter behind it, so the redraw must be asked for here. Without
  // it the items could stay on screen at their old height until something else repainted the box.
  unit.AddProperty(member, TCOMBO({ r = IntResult(c.ItemHeight); }), TCOMBO({
                     c.ItemHeight = IntArg(a[0]);
                     c.Invalidate();
                   }));
  member = "TCOMBOBOX.MAXLENGTH";
  unit.AddProperty(member, TCOMBO({ r = IntResult(c.MaxLength()); }), TCOMBO({ c.SetMaxLength(IntArg(a[0])); }));
  member = "TCOMBOBOX.SORTED";
  unit.AddProperty(member, TCOMBO({ r = BoolResult(c.Sorted()); }), TCOMBO({ c.SetSorted(BoolArg(a[0])); }));

  // TButton.
  unit.AddFunc("TBUTTON.CREATE", {pkValue}, create("TButton"));
  member = "TBUTTON.CLICK";
  unit.AddProc(member, {pkNone}, BUTTON({ c.Click(); }));
  member = "TBUTTON.CANCEL";
  unit.AddProperty(member, BUTTON({ r = BoolResult(c.Cancel); }), BUTTON({ c.Cancel = BoolArg(a[0]); }));
  member = "TBUTTON.DEFAULT";
  // Default goes through a setter, while Cancel above is a plain field; storing the flag directly
  // would pass over whatever else SetDefault does.
  unit.AddProperty(member, BUTTON({ r = BoolResult(c.Default()); }), BUTTON({ c.SetDefault(BoolArg(a[0])); }));
  member = "TBUTTON.MODALRESULT";
  // This only stores a number on the button. The mr constants of FormUnit suit it: mrCancel
  // arrives here as 2.
  unit.AddProperty(member, BUTTON({ r = IntResult(c.ModalResult); }), BUTTON({ c.ModalResult = IntArg(a[0]); }));

  // TCheckBox (no CREATE of its own nor of an ancestor).
  member = "TCHECKBOX.ALIGNMENT";
  unit.AddProperty(member, CHECK({ r = OrdResult(c.Alignment()); }),
                   CHECK({ c.SetAlignment(static_cast<TAlignment>(OrdArg(a[0]))); }));
  member = "TCHECKBOX.STATE";
  // State can tell three cases apart, cbUnchecked, cbChecked and cbGrayed, where the Boolean of
  // Checked below has two. A script that must recognise the grey state has to read State.
  unit.AddProperty(member, CHECK({ r = OrdResult(c.State()); }),
                   CHECK({ c.SetState(static_cast<TCheckBoxState>(OrdArg(a[0]))); }));
  member = "TCHECKBOX.ALLOWGRAYED";
  // Stores the permission only; this assignment leaves the present state of the box as it is.
  unit.AddProperty(member, CHECK({ r = BoolResult(c.AllowGrayed); }), CHECK({ c.AllowGrayed = BoolArg(a[0]); }));
  member = "TCHECKBOX.CHECKED";
  unit.AddProperty(member, CHECK({ r = BoolResult(c.Checked()); }), CHECK({ c.SetChecked(BoolArg(a[0])); }));

  // TRadioButton.
  unit.AddFunc("TRADIOBUTTON.CREATE", {pkValue}, create("TRadioButton"));
  member = "TRADIOBUTTON.ALIGNMENT";
  // Alignment is the one property bound for radio buttons here. Whether the button is checked is
  // handled by radioChecked, further down.
  unit.AddProperty(member, RADIO({ r = OrdResult(c.Alignment()); }),
                   RADIO({ c.SetAlignment(static_cast<TAlignment>(OrdArg(a[0]))); }));

  // TCustomListBox, TListBox.
  unit.AddFunc("TCUSTOMLISTBOX.CREATE", {pkValue}, create("TCustomListBox"));
  member = "TCUSTOMLISTBOX.CLEAR";
  unit.AddProc(member, {pkNone}, LIST({ c.Clear(); }));
  member = "TCUSTOMLISTBOX.ITEMS";
  // List boxes follow the rule of the combo box: the assignment fills the existing list and does
  // not replace it.
  unit.AddProperty(member, LIST({ r = ListValue(en, c.Items()); }),
                   LIST({ AssignListArg(en, c.Items(), a[0], "TCUSTOMLISTBOX.ITEMS_SET"); }));
  member = "TCUSTOMLISTBOX.ITEMINDEX";
  // The index is passed on as a plain integer; which numbers are accepted is decided by
  // SetItemIndex.
  unit.AddProperty(member, LIST({ r = IntResult(c.ItemIndex()); }), LIST({ c.SetItemIndex(IntArg(a[0])); }));
  member = "TCUSTOMLISTBOX.TOPINDEX";
  unit.AddProperty(member, LIST({ r = IntResult(c.TopIndex()); }), LIST({ c.SetTopIndex(IntArg(a[0])); }));
  member = "TLISTBOX.COLUMNS";
  unit.AddProperty(member, TLIST({ r = IntResult(c.Columns()); }), TLIST({ c.SetColumns(IntArg(a[0])); }));
  member = "TLISTBOX.ITEMHEIGHT";
  unit.AddProperty(member, TLIST({ r = IntResult(c.ItemHeight); }), TLIST({
                     c.ItemHeight = IntArg(a[0]);
                     c.Invalidate();
                   }));
  member = "TLISTBOX.TABWIDTH";
  // TabWidth is a field, like ItemHeight above and ExtendedSelect below, so each of these bodies
  // ends with its own Invalidate.
  unit.AddProperty(member, TLIST({ r = IntResult(c.TabWidth); }), TLIST({
                     c.TabWidth = IntArg(a[0]);
                     c.Invalidate();
                   }));
  member = "TLISTBOX.EXTENDEDSELECT";
  unit.AddProperty(member, TLIST({ r = BoolResult(c.ExtendedSelect); }), TLIST({
                     c.ExtendedSelect = BoolArg(a[0]);
                     c.Invalidate();
                   }));
  member = "TLISTBOX.INTEGRALHEIGHT";
  // Stored without a request to redraw, unlike the three fields just above.
  unit.AddProperty(member, TLIST({ r = BoolResult(c.IntegralHeight); }), TLIST({ c.IntegralHeight = BoolArg(a[0]); }));
  member = "TLISTBOX.MULTISELECT";
  unit.AddProperty(member, TLIST({ r = BoolResult(c.MultiSelect()); }), TLIST({ c.SetMultiSelect(BoolArg(a[0])); }));
  member = "TLISTBOX.SORTED";
  unit.AddProperty(member, TLIST({ r = BoolResult(c.Sorted()); }), TLIST({ c.SetSorted(BoolArg(a[0])); }));
  member = "TLISTBOX.STYLE";
  // Style is a field, so both the limit and the redraw are done here. An ordinal past
  // lbOwnerDrawVariable is stored as lbOwnerDrawVariable. The int in std::min is written out
  // because the two arguments differ in type, and the compiler could not deduce a common one.
  unit.AddProperty(member, TLIST({ r = OrdResult(c.Style); }), TLIST({
                     c.Style = static_cast<TListBoxStyle>(std::min<int>(OrdArg(a[0]), lbOwnerDrawVariable));
                     c.Invalidate();
                   }));

  // TScrollBar.
  unit.AddFunc("TSCROLLBAR.CREATE", {pkValue}, create("TScrollBar"));
  member = "TSCROLLBAR.KIND";
  // The constants for this property are defined in FormUnit as the numbers 0 and 1, so
  // sbHorizontal and sbVertical in TScrollBarKind must keep these values for the cast to hold.
  unit.AddProperty(member, SCROLL({ r = OrdResult(c.Kind()); }),
                   SCROLL({ c.SetKind(static_cast<TScrollBarKind>(OrdArg(a[0]))); }));
  member = "TSCROLLBAR.LARGECHANGE";
  // The two change amounts are read through Word16Result but assigned through IntArg, while the
  // bounds and the position below use the integer helpers both ways.
  unit.AddProperty(member, SCROLL({ r = Word16Result(c.LargeChange()); }), SCROLL({ c.SetLargeChange(IntArg(a[0])); }));
  member = "TSCROLLBAR.SMALLCHANGE";
  unit.AddProperty(member, SCROLL({ r = Word16Result(c.SmallChange()); }), SCROLL({ c.SetSmallChange(IntArg(a[0])); }));
  member = "TSCROLLBAR.MAX";
  // Max, Min and Position are assigned one at a time, each through its own setter, so a script
  // that moves the whole range passes through a state where only part of it has changed.
  unit.AddProperty(member, SCROLL({ r = IntResult(c.Max()); }), SCROLL({ c.SetMax(IntArg(a[0])); }));
  member = "TSCROLLBAR.MIN";
  unit.AddProperty(member, SCROLL({ r = IntResult(c.Min()); }), SCROLL({ c.SetMin(IntArg(a[0])); }));
  member = "TSCROLLBAR.POSITION";
  unit.AddProperty(member, SCROLL({ r = IntResult(c.Position()); }), SCROLL({ c.SetPosition(IntArg(a[0])); }));
#undef ON
#undef LABEL
#undef EDIT
#undef TEDIT
#undef MEMO
#undef TMEMO
#undef COMBO
#undef TCOMBO
#undef BUTTON
#undef CHECK
#undef RADIO
#undef LIST
#undef TLIST
#undef SCROLL

  // The values come from the enumerators themselves, where FormUnit writes out numbers, so they
  // follow the model if it changes. They pass through eight bits: an enumerator must stay below
  // 256 to reach the script whole.
  auto ord = [&](const char* name, std::uint8_t v) { unit.Constants.emplace_back(name, OrdResult(v)); };
  ord("taLeftJustify", taLeftJustify);
  ord("taRightJustify", taRightJustify);
  ord("taCenter", taCenter);
  ord("ecNormal", ecNormal);
  ord("ecUpperCase", ecUpperCase);
  ord("ecLowerCase", ecLowerCase);
  // These four are the values of TMEMO.SCROLLBARS, whose setter casts them back to TScrollStyle.
  ord("ssNone", ssNone);
  ord("ssHorizontal", ssHorizontal);
  ord("ssVertical", ssVertical);
  ord("ssBoth", ssBoth);
  ord("csDropDown", csDropDown);
  ord("csSimple", csSimple);
  ord("csDropDownList", csDropDownList);
  ord("csOwnerDrawFixed", csOwnerDrawFixed);
  ord("csOwnerDrawVariable", csOwnerDrawVariable);
  // The cb names are the states for TCHECKBOX.STATE; the styles of combo boxes are the cs names
  // above.
  ord("cbUnchecked", cbUnchecked);
  ord("cbChecked", cbChecked);
  ord("cbGrayed", cbGrayed);
  // The last of these three is also the upper limit in the setter of TLISTBOX.STYLE, so a style
  // added after it must move that limit too.
  ord("lbStandard", lbStandard);
  ord("lbOwnerDrawFixed", lbOwnerDrawFixed);
  ord("lbOwnerDrawVariable", lbOwnerDrawVariable);

  // The unit's classes in the order it registers them, each entered with
  // the ancestors not yet in the table before it, as the class library's
  // registry enters them (TButton comes a second time, to no effect).
  unit.Classes = {{"TCustomEdit", "TWinControl"},        {"TCustomMemo", "TCustomEdit"},
                  {"TMemo", "TCustomMemo"},              {"TEdit", "TCustomEdit"},
                  {"TGraphicControl", "TControl"},       {"TCustomLabel", "TGraphicControl"},
                  {"TLabel", "TCustomLabel"},            {"TButtonControl", "TWinControl"},
                  {"TButton", "TButtonControl"},         {"TCustomComboBox", "TWinControl"},
                  {"TComboBox", "TCustomComboBox"},      {"TScrollBar", "TWinControl"},
                  {"TCustomListBox", "TWinControl"},     {"TListBox", "TCustomListBox"},
                  {"TRadioButton", "TButtonControl"},    {"TCustomCheckBox", "TButtonControl"},
                  {"TCheckBox", "TCustomCheckBox"},      {"TButton", "TButtonControl"},
                  {"TCustomControl", "TWinControl"},     {"TCustomGroupBox", "TCustomControl"},
                  {"TGroupBox", "TCustomGroupBox"}};
  // A radio button's check is published but not bound: form files set it.
  TPublishedProp radioChecked{"Checked", "Boolean", false};
  // Only Set is given, so this entry writes the check and does not read it. The function gets no
  // engine among its parameters, unlike the member bodies, and so captures e. It is stored in the
  // unit and can run after this function has returned; that works because e refers to the caller's
  // engine and not to a local object.
  radioChecked.Set = [&e](TObjectRef self, std::string&, TArgs& a, Variant&) {
    // TypedReceiver does here what the member wrapper does for bound members: it turns the
    // reference into the model, given the expected class and the name of the property.
    TypedReceiver<TRadioButton>(e, self, "TRadioButton", "TRadioButton.Checked").SetChecked(BoolArg(a[0]));
  };
  // A label's font and whether it takes its parent's: published, not bound.
  TPublishedProp labelFont{"Font", "TFont", false};
  // Only Get is given: the font is handed out as a value of its own, and a whole font cannot be
  // assigned through this entry.
  labelFont.Get = [&e](TObjectRef self, std::string&, TArgs&, Variant& r) {
    r = FontValue(e, TypedReceiver<TCustomLabel>(e, self, "TLabel", "TLabel.Font").Font());
  };
  TPublishedProp labelParentFont{"ParentFont", "Boolean", false};
  labelParentFont.Set = [&e](TObjectRef self, std::string&, TArgs& a, Variant&) {
    // The reference matters: with plain auto the flag would be set on a copy and the label itself
    // would not change.
    auto& label = TypedReceiver<TCustomLabel>(e, self, "TLabel", "TLabel.ParentFont");
    label.ParentFont = BoolArg(a[0]);
    // ParentFont is a plain field, so the redraw has to be asked for after it is stored.
    label.Invalidate();
  };
  // The three entries made by hand are copied into the table, so their Get and Set must be filled
  // in before this point; a later change to radioChecked would not reach the unit. The events
  // carry true and bring no functions. OnChange stands at TCustomEdit, from which both TEdit and
  // the memos descend.
  unit.Published = {{"TCustomEdit", {{"OnChange", "TNotifyEvent", true}}},
                    {"TCustomLabel", {labelFont, labelParentFont}},
                    {"TCustomComboBox", {{"OnChange", "TNotifyEvent", true}, {"OnDropDown", "TNotifyEvent", true}}},
                    {"TRadioButton", {radioChecked}},
                    {"TScrollBar", {{"OnChange", "TNotifyEvent", true}, {"OnScroll", "TScrollEvent", true}}}};
  // TLabel, TEdit, TMemo, TComboBox, TCheckBox and TListBox have no maker here; their custom
  // ancestors do. The type made for the ancestor is the one the macros above name as T, and the
  // two must agree because the bodies treat the receiver as that T. TLABEL members, for example,
  // work on a TCustomLabel.
  unit.Factories = {{"TGroupBox", Maker<TGroupBox>()},
                    {"TCustomLabel", Maker<TCustomLabel>()},
                    {"TCustomEdit", Maker<TCustomEdit>()},
                    {"TCustomMemo", Maker<TCustomMemo>()},
                    {"TCustomComboBox", Maker<TCustomComboBox>()},
                    {"TButton", Maker<TButton>()},
                    {"TCustomCheckBox", Maker<TCustomCheckBox>()},
                    {"TRadioButton", Maker<TRadioButton>()},
                    {"TCustomListBox", Maker<TCustomListBox>()},
                    {"TScrollBar", Maker<TScrollBar>()}};
  return unit;
}

}  // namespace ferian::script::bindings
