// The unit of forms, data modules, the screen and the application: their
// members, and the constants of close actions, form styles, modal results,
// border styles and scroll bar kinds.
#include <algorithm>

#include "core/startup/runtime.h"
#include "script/bindings/forms.h"
#include "script/bindings/units.h"
#include "script/bindings/values.h"
#include "script/engine/engine.h"

namespace ferian::script::bindings {

// Builds the table through which scripts reach forms, data modules, the screen and the
// application, and returns it by value. Procedures, functions and properties are entered under
// upper-case dotted names, with short bodies that get the engine, the model object, the arguments
// and the result slot. The variable member is set just before the calls that use it, so a name and
// its binding must move together. After the members come the constants, the class table, the
// published events, the factories that make model objects and the setters for values read from
// form files.
TBindingUnit FormUnit(TScriptEngine& engine) {
  TScriptEngine& e = engine;
  TBindingUnit unit;
  unit.Name = "h_forms";
  // Each of these three binders fixes the engine, the model type and the script class once; called
  // with a member name and a body, it gives the wrapper of that member. Data modules need none, as
  // only their CREATE is bound here.
  auto form = TypedWrapper<TScriptForm>(e, "TForm");
  auto screen = TypedWrapper<TScreen>(e, "TScreen");
  auto app = TypedWrapper<TApplication>(e, "TApplication");
  auto create = [&e](const char* className) { return CreateWrapper(e, className); };
// The macros spell out the lambda head, so bodies can use en, a and r, with f, s or p for the
// receiver. The lambdas capture nothing: a body reaches the engine through en and cannot use the
// locals of this function. A body is a single macro argument, so a comma in it must stand inside
// parentheses; a declaration such as int x, y would split it in two.
#define FORM(body) form(member, [](TScriptEngine & en, TScriptForm & f, TArgs & a, Variant & r) body)
#define SCREEN(body) screen(member, [](TScriptEngine & en, TScreen & s, TArgs & a, Variant & r) body)
#define APP(body) app(member, [](TScriptEngine & en, TApplication & p, TArgs & a, Variant & r) body)
  const char* member = "";

  // TForm. A form has no child windows of the multiple-document kind here:
  // arranging, cascading, tiling and stepping through them do nothing.
  member = "TFORM.ARRANGEICONS";
  // pkNone stands for an empty parameter list. The empty body keeps the name bound, so a script
  // that calls it still finds the member.
  unit.AddProc(member, {pkNone}, FORM({}));
  member = "TFORM.CASCADE";
  unit.AddProc(member, {pkNone}, FORM({}));
  // Closing from a handler: a form that closes with caFree goes once the
  // handler has returned.
  member = "TFORM.CLOSE";
  unit.AddProc(member, {pkNone}, FORM({
         if (f.Close() == TScriptForm::caFree) f.Release();
       }));
  member = "TFORM.HIDE";
  unit.AddProc(member, {pkNone}, FORM({ f.Hide(); }));
  member = "TFORM.NEXT";
  unit.AddProc(member, {pkNone}, FORM({}));
  member = "TFORM.PREVIOUS";
  unit.AddProc(member, {pkNone}, FORM({}));
  member = "TFORM.PRINT";
  // A missing user interface and a failed print end in the same script error. The null test has to
  // come first, because PrintForm is called through that pointer.
  unit.AddProc(member, {pkNone}, FORM({
         IScriptFormUi* ui = ScriptFormUi();
         if (!ui || !ui->PrintForm(f)) throw EScriptRunError("There is no default printer currently selected");
       }));
  member = "TFORM.RELEASE";
  unit.AddProc(member, {pkNone}, FORM({ f.Release(); }));
  member = "TFORM.SHOW";
  unit.AddProc(member, {pkNone}, FORM({ f.Show(); }));
  member = "TFORM.TILE";
  unit.AddProc(member, {pkNone}, FORM({}));
  member = "TFORM.FOCUSCONTROL";
  // WinControlArg sees the value but not the member it is for, so the name is passed along. A
  // property setter passes its name with _SET added, as ActiveControl does below.
  unit.AddProc(member, {pkValue}, FORM({ f.FocusControl(WinControlArg(en, a[0], "TFORM.FOCUSCONTROL")); }));
  unit.AddFunc("TFORM.CREATE", {pkValue}, create("TForm"));
  member = "TFORM.CLOSEQUERY";
  unit.AddFunc(member, {pkNone}, FORM({ r = BoolResult(f.CloseQuery()); }));
  member = "TFORM.SHOWMODAL";
  unit.AddFunc(member, {pkNone}, FORM({ r = IntResult(f.ShowModal()); }));
  member = "TFORM.MODALRESULT";
  // In a setter the assigned value is a[0]. The mr constants further down are made as ordinals
  // while this property reads an integer, so mrOk from a script arrives here as 1.
  unit.AddProperty(member, FORM({ r = IntResult(f.ModalResult()); }), FORM({ f.SetModalResult(IntArg(a[0])); }));
  member = "TFORM.CLIENTHEIGHT";
  unit.AddProperty(member, FORM({ r = IntResult(f.ClientHeight()); }), FORM({ f.SetClientHeight(IntArg(a[0])); }));
  member = "TFORM.CLIENTWIDTH";
  unit.AddProperty(member, FORM({ r = IntResult(f.ClientWidth()); }), FORM({ f.SetClientWidth(IntArg(a[0])); }));
  member = "TFORM.COLOR";
  // Color is a plain field, so this body does the work of a setter: it switches off ParentColor,
  // as the form now has a colour of its own, and asks for the redraw that the assignment alone
  // would not bring.
  unit.AddProperty(member, FORM({ r = IntResult(f.Color); }), FORM({
         f.Color = ColorArg(en, a[0]);
         f.ParentColor = false;
         f.Invalidate();
       }));
  member = "TFORM.PIXELSPERINCH";
  unit.AddProperty(member, FORM({ r = IntResult(f.PixelsPerInch); }), FORM({ f.PixelsPerInch = IntArg(a[0]); }));
  member = "TFORM.ACTIVECONTROL";
  unit.AddProperty(member, FORM({ r = ObjectValue(f.ActiveControl()); }),
       FORM({ f.SetActiveControl(WinControlArg(en, a[0], "TFORM.ACTIVECONTROL_SET")); }));
  member = "TFORM.MENU";
  // The form keeps its menu as a handle, not a pointer, and resolves it anew at each read. A value
  // that holds no object is stored as handle 0, for no menu. Object and class travel together in
  // both directions, since the handle is made from the pair.
  unit.AddProperty(member, FORM({
         const TObjectRef ref = en.Objects.Resolve(f.Menu);
         r = en.ObjectToVariant(ref.Object, ref.Class);
       }),
       FORM({
         const TObjectRef ref = en.VariantToObject(a[0]);
         f.Menu = ref ? en.Objects.HandleOf(ref.Object, ref.Class) : 0;
       }));
  member = "TFORM.CAPTION";
  unit.AddProperty(member, FORM({ r = TextResult(f.Caption()); }), FORM({ f.SetCaption(TextArg(a[0])); }));
  // Stored only: the three-dimensional look is the platform's.
  member = "TFORM.CTL3D";
  unit.AddProperty(member, FORM({ r = BoolResult(f.Ctl3D); }), FORM({ f.Ctl3D = BoolArg(a[0]); }));
  member = "TFORM.ENABLED";
  unit.AddProperty(member, FORM({ r = BoolResult(f.Enabled()); }), FORM({ f.SetEnabled(BoolArg(a[0])); }));
  member = "TFORM.KEYPREVIEW";
  unit.AddProperty(member, FORM({ r = BoolResult(f.KeyPreview); }), FORM({ f.KeyPreview = BoolArg(a[0]); }));
  member = "TFORM.FORMSTYLE";
  // Ordinals above 3 are stored as 3, so 7 becomes fsStayOnTop. The bound is the last of the fs
  // constants below and must move if that list grows.
  unit.AddProperty(member, FORM({ r = OrdResult(f.FormStyle); }),
       FORM({ f.FormStyle = static_cast<std::uint8_t>(std::min<int>(OrdArg(a[0]), 3)); }));
  member = "TFORM.ACTIVE";
  // True only while the user interface names this very form as the active one, compared by
  // address. With no user interface the answer is False and not an error. The null in place of a
  // setter leaves the property read-only.
  unit.AddProperty(member, FORM({
         IScriptFormUi* ui = ScriptFormUi();
         r = BoolResult(ui && ui->ActiveForm() == &f);
       }),
       nullptr);
  member = "TFORM.ACTIVEMDICHILD";
  // Handle 0 is no object, which agrees with the child count of 0 below.
  unit.AddProperty(member, FORM({ r = Variant::Object(0); }), nullptr);
  member = "TFORM.MDICHILDCOUNT";
  unit.AddProperty(member, FORM({ r = IntResult(0); }), nullptr);

  // TDataModule.
  unit.AddFunc("TDATAMODULE.CREATE", {pkValue}, create("TDataModule"));

  // TScreen.
  member = "TSCREEN.CURSOR";
  // The cursor is held in sixteen bits, so an assigned number keeps only its low half: 65535 is
  // stored as -1, while -11 passes unchanged.
  unit.AddProperty(member, SCREEN({ r = SmallResult(s.Cursor); }), SCREEN({ s.Cursor = static_cast<std::int16_t>(IntArg(a[0])); }));
  member = "TSCREEN.ACTIVECONTROL";
  unit.AddProperty(member, SCREEN({ r = ObjectValue(s.ActiveControl()); }), nullptr);
  member = "TSCREEN.ACTIVEFORM";
  unit.AddProperty(member, SCREEN({ r = ObjectValue(s.ActiveForm()); }), nullptr);
  member = "TSCREEN.FONTS";
  // A list needs the engine to become a script value, so ListValue takes en where the other
  // getters of the screen do not.
  unit.AddProperty(member, SCREEN({ r = ListValue(en, s.Fonts()); }), nullptr);
  member = "TSCREEN.DATAMODULECOUNT";
  unit.AddProperty(member, SCREEN({ r = IntResult(s.DataModuleCount()); }), nullptr);
  member = "TSCREEN.HEIGHT";
  unit.AddProperty(member, SCREEN({ r = IntResult(s.Height()); }), nullptr);
  member = "TSCREEN.PIXELSPERINCH";
  unit.AddProperty(member, SCREEN({ r = IntResult(s.PixelsPerInch()); }), nullptr);
  member = "TSCREEN.WIDTH";
  unit.AddProperty(member, SCREEN({ r = IntResult(s.Width()); }), nullptr);
  member = "TSCREEN.FORMCOUNT";
  unit.AddProperty(member, SCREEN({ r = IntResult(s.FormCount()); }), nullptr);

  // TApplication. Without the platform's help system the help members
  // answer False.
  member = "TAPPLICATION.BRINGTOFRONT";
  // A hidden main form stays hidden: Show is called only on one that is already visible. While
  // there is no main form, nothing happens.
  unit.AddProc(member, {pkNone}, APP({
         if (TScriptForm* main = p.MainForm(); main && main->Visible()) main->Show();
       }));
  member = "TAPPLICATION.HANDLEMESSAGE";
  // Makes the same call as ProcessMessages below. Without a runtime, or with a runtime that has no
  // pump, it returns at once, so a script may call it where no message pump has been set up.
  unit.AddProc(member, {pkNone}, APP({
         if (TRuntime* rt = en.Components.Runtime; rt && rt->pump) rt->pump->ProcessMessages();
       }));
  member = "TAPPLICATION.PROCESSMESSAGES";
  unit.AddProc(member, {pkNone}, APP({
         if (TRuntime* rt = en.Components.Runtime; rt && rt->pump) rt->pump->ProcessMessages();
       }));
  // A script has no exception object of its own to hand over: nothing to show.
  member = "TAPPLICATION.HANDLEEXCEPTION";
  unit.AddProc(member, {pkValue}, APP({}));
  member = "TAPPLICATION.HELPCOMMAND";
  // The two parameters are declared so that the script's call fits, but their values are not read.
  unit.AddFunc(member, {pkValue, pkValue}, APP({ r = BoolResult(false); }));
  member = "TAPPLICATION.HELPCONTEXT";
  unit.AddFunc(member, {pkValue}, APP({ r = BoolResult(false); }));
  member = "TAPPLICATION.HELPJUMP";
  unit.AddFunc(member, {pkValue}, APP({ r = BoolResult(false); }));
  member = "TAPPLICATION.HELPFILE";
  unit.AddProperty(member, APP({ r = TextResult(p.HelpFile); }), APP({ p.HelpFile = TextArg(a[0]); }));
  member = "TAPPLICATION.HINT";
  unit.AddProperty(member, APP({ r = TextResult(p.Hint); }), APP({ p.Hint = TextArg(a[0]); }));
  member = "TAPPLICATION.TITLE";
  unit.AddProperty(member, APP({ r = TextResult(p.Title); }), APP({ p.Title = TextArg(a[0]); }));
  member = "TAPPLICATION.HINTCOLOR";
  // The hint settings are plain fields, stored as given; the assignment by itself redraws nothing.
  unit.AddProperty(member, APP({ r = IntResult(p.HintColor); }), APP({ p.HintColor = IntArg(a[0]); }));
  member = "TAPPLICATION.HINTPAUSE";
  unit.AddProperty(member, APP({ r = IntResult(p.HintPause); }), APP({ p.HintPause = IntArg(a[0]); }));
  member = "TAPPLICATION.HINTSHORTPAUSE";
  unit.AddProperty(member, APP({ r = IntResult(p.HintShortPause); }), APP({ p.HintShortPause = IntArg(a[0]); }));
  member = "TAPPLICATION.HINTHIDEPAUSE";
  unit.AddProperty(member, APP({ r = IntResult(p.HintHidePause); }), APP({ p.HintHidePause = IntArg(a[0]); }));
  member = "TAPPLICATION.SHOWHINT";
  unit.AddProperty(member, APP({ r = BoolResult(p.ShowHint); }), APP({ p.ShowHint = BoolArg(a[0]); }));
  member = "TAPPLICATION.SHOWMAINFORM";
  unit.AddProperty(member, APP({ r = BoolResult(p.ShowMainForm); }), APP({ p.ShowMainForm = BoolArg(a[0]); }));
  member = "TAPPLICATION.UPDATEFORMATSETTINGS";
  unit.AddProperty(member, APP({ r = BoolResult(p.UpdateFormatSettings); }), APP({ p.UpdateFormatSettings = BoolArg(a[0]); }));
  member = "TAPPLICATION.ACTIVE";
  unit.AddProperty(member, APP({ r = BoolResult(p.Active()); }), nullptr);
  member = "TAPPLICATION.EXENAME";
  // ExeName belongs to the class and not to one object, yet it goes through the same receiver
  // wrapper as the other members.
  unit.AddProperty(member, APP({ r = TextResult(TApplication::ExeName()); }), nullptr);
  member = "TAPPLICATION.MAINFORM";
  unit.AddProperty(member, APP({ r = ObjectValue(p.MainForm()); }), nullptr);

  member = "TSCREEN.FORMS";
  // In an indexed property a[0] is the index, not a new value. How an index outside the range is
  // answered is up to Forms; FormCount gives the count. What Forms returns makes its own script
  // value, so ObjectValue is not used here.
  unit.AddIndexed(member, SCREEN({ r = s.Forms(IntArg(a[0])).AsVariant(); }), nullptr);
#undef FORM
#undef SCREEN
#undef APP

  // Constants are made with OrdResult just as ordinal properties are, so FormStyle as read by a
  // script and the constant fsStayOnTop are the same kind of value.
  auto ord = [&](const char* name, std::uint8_t v) { unit.Constants.emplace_back(name, OrdResult(v)); };
  ord("caNone", 0);
  ord("caHide", 1);
  // The number is written out here, while TFORM.CLOSE compares with TScriptForm::caFree. The two
  // must stay equal, or the script's caFree would no longer mean the action that releases the
  // form.
  ord("caFree", 2);
  ord("caMinimize", 3);
  ord("fsNormal", 0);
  ord("fsMDIChild", 1);
  ord("fsMDIForm", 2);
  ord("fsStayOnTop", 3);
  ord("mrNone", 0);
  ord("mrOk", 1);
  ord("mrCancel", 2);
  ord("mrAbort", 3);
  ord("mrRetry", 4);
  ord("mrIgnore", 5);
  ord("mrYes", 6);
  ord("mrNo", 7);
  ord("mrAll", 8);
  // bsNone and bsSingle come with the extra controls too, with the same values.
  ord("bsNone", 0);
  ord("bsSingle", 1);
  ord("bsSizeable", 2);
  ord("bsDialog", 3);
  ord("bsToolWindow", 4);
  ord("bsSizeToolWin", 5);
  // These two serve TSCROLLBAR.KIND, which StdControlUnit binds without defining constants for it.
  ord("sbHorizontal", 0);
  ord("sbVertical", 1);

  // The classes, each after its parent, with those between in our table.
  unit.Classes = {{"TScrollingWinControl", "TWinControl"},
                  {"TCustomForm", "TScrollingWinControl"},
                  {"TForm", "TCustomForm"},
                  {"TScrollBox", "TScrollingWinControl"},
                  {"TDataModule", "TComponent"},
                  {"TApplication", "TComponent"},
                  {"TScreen", "TComponent"}};
  // The third value marks an event and is true throughout this table; the data properties in
  // StdControlUnit carry false and bring a Get or Set of their own.
  unit.Published = {{"TForm",
                     {{"OnActivate", "TNotifyEvent", true},
                      {"OnClose", "TCloseEvent", true},
                      {"OnCloseQuery", "TCloseQueryEvent", true},
                      {"OnCreate", "TNotifyEvent", true},
                      {"OnDeactivate", "TNotifyEvent", true},
                      {"OnDestroy", "TNotifyEvent", true},
                      {"OnHelp", "THelpEvent", true},
                      {"OnHide", "TNotifyEvent", true},
                      {"OnPaint", "TNotifyEvent", true},
                      {"OnResize", "TNotifyEvent", true},
                      {"OnShow", "TNotifyEvent", true}}},
                    {"TScrollBox", {{"OnResize", "TNotifyEvent", true}}}};
  // A scroll box is made as a plain TWinControl: it has a script class and an event of its own,
  // but no model of its own. TCustomForm and TScrollingWinControl have no maker here and serve as
  // ancestors in the class table.
  unit.Factories = {{"TForm", Maker<TScriptForm>()},
                    {"TScrollBox", Maker<TWinControl>()},
                    {"TDataModule", Maker<TDataModule>()},
                    {"TApplication", Maker<TApplication>()},
                    {"TScreen", Maker<TScreen>()}};
  // What form files keep of a form's design that a run has no use for: the
  // text height it was laid out with and the order of its creation events.
  const TComponentClasses::TDefinedSetter storedOnly = [](TScriptEngine&, TObjectRef, const Variant&) {};
  // A data module descends from TComponent and not from TCustomForm, so OldCreateOrder has to be
  // entered for it separately.
  unit.Defined = {{"TCustomForm", "TextHeight", storedOnly},
                  {"TCustomForm", "OldCreateOrder", storedOnly},
                  {"TDataModule", "OldCreateOrder", storedOnly}};
  return unit;
}

}  // namespace ferian::script::bindings
