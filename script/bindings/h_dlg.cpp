// The unit of dialogs: the common dialog classes (open, save, colour, font,
// printer set-up, print, find, replace), the free routines that show
// message boxes and ask for a line of text, and the constants of dialog types, buttons, file edit
// styles, colours, font devices and print ranges. The boxes go through the
// runtime's message interface: windows when a person is there, the run log
// and the batch answer (the default button) otherwise. The questions for a
// line of text go to the windows of script forms; without a display they
// answer as a batch run (INPUTBOX its default, INPUTQUERY False).
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/startup/runtime.h"
#include "core/startup/userio.h"
#include "script/bindings/dialogs.h"
#include "script/bindings/units.h"
#include "script/bindings/values.h"
#include "script/engine/component.h"
#include "script/engine/engine.h"

namespace ferian::script::bindings {

namespace {


// The most values a buttons list takes.
constexpr int kButtonListCapacity = 51;

// The runtime keeps the interface and callers borrow the pointer. Null comes back both when the
// engine has no runtime and when the runtime holds no interface, so ShowDialog needs a single test
// for the two cases.
IMessageUi* Messages(const TScriptEngine& engine) {
  TRuntime* rt = engine.Components.Runtime;
  return rt ? rt->messages.get() : nullptr;
}

// The buttons of an open list of button numbers; a number outside the set's
// 16 bits adds nothing.
TMsgDlgButtons ButtonSet(const Variant& list) {
  // The result is a bit mask with one bit for each button number: the list [mbYes, mbNo, mbCancel]
  // holds 0, 1 and 3 and gives 1 + 2 + 8 = 11. A list without values gives 0, and a number listed
  // twice sets the same bit again.
  std::vector<Variant> values;
  OpenListToArgs(list, values, kButtonListCapacity);
  TMsgDlgButtons buttons = 0;
  for (const Variant& v : values) {
    const std::int32_t n = v.AsInteger();
    // The range test has to stand before the shift: in C++ a shift by a negative count, or by the
    // width of the type or more, is undefined.
    if (n >= 0 && n < 16) buttons |= 1u << n;
  }
  FreeOpenListArgs(values);
  return buttons;
}

// A dialog type number outside the types shows as a custom box.
TMsgDlgType DialogType(const Variant& v) {
  const std::int32_t n = v.AsInteger();
  return n >= 0 && n <= static_cast<int>(TMsgDlgType::Custom) ? static_cast<TMsgDlgType>(n)
                                                              : TMsgDlgType::Custom;
}

// With an interface the request is shown and its answer comes back; with none, HeadlessMsgResult
// works out the answer from the request alone. CREATEMESSAGEDIALOG doesn't pass through here,
// since it makes a form and shows nothing itself.
int ShowDialog(const TScriptEngine& engine, TMsgRequest& request) {
  IMessageUi* ui = Messages(engine);
  return ui ? ui->ShowRequest(request) : HeadlessMsgResult(request);
}

// The shared body of MESSAGEDLG and MESSAGEDLGPOS. It reads text, type and buttons from the first
// three arguments, which stand in the same places in both. The position comes from the caller,
// because just one of the two has it; the other leaves the default-made one.
int MessageDlg(const TScriptEngine& engine, TArgs& a, int helpContext, TMsgRequest::TPosition position = {}) {
  TMsgRequest request;
  request.text = TextArg(a[0]);
  request.type = DialogType(a[1]);
  request.buttons = ButtonSet(a[2]);
  request.helpContext = helpContext;
  request.position = position;
  return ShowDialog(engine, request);
}

void ShowMessage(const TScriptEngine& engine, const Variant& text, TMsgRequest::TPosition position = {}) {
  TMsgRequest request;
  request.type = TMsgDlgType::Custom;
  request.text = TextArg(text);
  request.buttons = MsgButton(TMsgDlgBtn::Ok);
  request.position = position;
  ShowDialog(engine, request);
}

// Without a display nobody answers: a cancel, the value as it was.
bool InputQuery(const Variant& caption, const Variant& prompt, std::string& value) {
  IScriptFormUi* ui = ScriptFormUi();
  if (!ui || !ui->HasDisplay()) return false;
  // The window works on a copy, so a cancelled question leaves the caller's value untouched even
  // if the window wrote to the text. INPUTBOX builds on this.
  std::string entered = value;
  if (!ui->InputQuery(TextArg(caption), TextArg(prompt), entered)) return false;
  value = std::move(entered);
  return true;
}

}  // namespace

// Builds the table as a value: routines first, then constants, classes, events and factories. The
// wrappers stored in it hold the engine by reference and run after this function has returned, so
// the engine must outlive the unit.
TBindingUnit DialogUnit(TScriptEngine& engine) {
  TScriptEngine& e = engine;
  TBindingUnit unit;
  unit.Name = "h_dlg";

  auto create = [&e](const char* className) { return CreateWrapper(e, className); };
// Writes a wrapper whose body sees the checked receiver as d; a setter finds the new value in
// a[0]. T must be the bare class name, since #T turns the same word into the name that is checked.
// A comma in the body outside parentheses would split the macro's argument. The casts to void
// prevent warnings where a body uses neither a nor r.
#define DLG(T, body)                                                                         \
  [&e, member](TObjectRef self, std::string&, TArgs& a, Variant& r) {                        \
    T& d = TypedReceiver<T>(e, self, #T, member);                                            \
    static_cast<void>(a);                                                                     \
    static_cast<void>(r);                                                                     \
    body                                                                                      \
  }
  // Each wrapper copies this pointer when it is made, so member has to be set before the DLG lines
  // that belong to it; otherwise they would hand TypedReceiver the name of the member before. A
  // bare pointer is enough, as the names are string literals, which live as long as the program.
  const char* member = "";

  // TCommonDialog.
  unit.AddFunc("TCOMMONDIALOG.CREATE", {pkValue}, create("TCommonDialog"));
  // Stored only: the three-dimensional look is the platform's.
  member = "TCOMMONDIALOG.CTL3D";
  unit.AddProperty(member, DLG(TCommonDialog, { r = BoolResult(d.Ctl3D); }), DLG(TCommonDialog, { d.Ctl3D = BoolArg(a[0]); }));
  member = "TCOMMONDIALOG.HELPCONTEXT";
  unit.AddProperty(member, DLG(TCommonDialog, { r = IntResult(d.HelpContext); }),
       DLG(TCommonDialog, { d.HelpContext = IntArg(a[0]); }));

  // TOpenDialog.
  unit.AddFunc("TOPENDIALOG.CREATE", {pkValue}, create("TOpenDialog"));
  member = "TOPENDIALOG.EXECUTE";
  unit.AddFunc(member, {pkNone}, DLG(TOpenDialog, { r = BoolResult(d.Execute("TOpenDialog")); }));
  member = "TOPENDIALOG.DEFAULTEXT";
  unit.AddProperty(member, DLG(TOpenDialog, { r = TextResult(d.DefaultExt); }), DLG(TOpenDialog, { d.DefaultExt = TextArg(a[0]); }));
  member = "TOPENDIALOG.FILENAME";
  unit.AddProperty(member, DLG(TOpenDialog, { r = TextResult(d.FileName); }), DLG(TOpenDialog, { d.FileName = TextArg(a[0]); }));
  member = "TOPENDIALOG.FILTER";
  unit.AddProperty(member, DLG(TOpenDialog, { r = TextResult(d.Filter); }), DLG(TOpenDialog, { d.Filter = TextArg(a[0]); }));
  member = "TOPENDIALOG.INITIALDIR";
  unit.AddProperty(member, DLG(TOpenDialog, { r = TextResult(d.InitialDir); }), DLG(TOpenDialog, { d.InitialDir = TextArg(a[0]); }));
  member = "TOPENDIALOG.TITLE";
  unit.AddProperty(member, DLG(TOpenDialog, { r = TextResult(d.Title); }), DLG(TOpenDialog, { d.Title = TextArg(a[0]); }));
  member = "TOPENDIALOG.FILEEDITSTYLE";
  // The setter knows two states: 0 is fsEdit and anything else becomes fsComboBox, so a script
  // that sets 5 reads back 1.
  unit.AddProperty(member, DLG(TOpenDialog, { r = OrdResult(d.FileEditStyle); }),
       DLG(TOpenDialog, { d.FileEditStyle = OrdArg(a[0]) ? fsComboBox : fsEdit; }));
  member = "TOPENDIALOG.FILTERINDEX";
  unit.AddProperty(member, DLG(TOpenDialog, { r = IntResult(d.FilterIndex); }), DLG(TOpenDialog, { d.FilterIndex = IntArg(a[0]); }));
  member = "TOPENDIALOG.HISTORYLIST";
  // The setter hands the dialog's own list to AssignListArg together with the script's value; it
  // puts no other list object in its place.
  unit.AddProperty(member, DLG(TOpenDialog, { r = ListValue(e, d.HistoryList()); }),
       DLG(TOpenDialog, { AssignListArg(e, d.HistoryList(), a[0], "TOPENDIALOG.HISTORYLIST_SET"); }));
  member = "TOPENDIALOG.FILES";
  unit.AddProperty(member, DLG(TOpenDialog, { r = ListValue(e, d.Files()); }), nullptr);

  // TSaveDialog: made by the open dialog's CREATE, it runs as a save dialog.
  member = "TSAVEDIALOG.EXECUTE";
  unit.AddFunc(member, {pkNone}, DLG(TOpenDialog, { r = BoolResult(d.Execute("TSaveDialog")); }));

  // TColorDialog.
  unit.AddFunc("TCOLORDIALOG.CREATE", {pkValue}, create("TColorDialog"));
  member = "TCOLORDIALOG.EXECUTE";
  unit.AddFunc(member, {pkNone}, DLG(TColorDialog, { r = BoolResult(d.Execute("TColorDialog")); }));
  member = "TCOLORDIALOG.COLOR";
  unit.AddProperty(member, DLG(TColorDialog, { r = IntResult(d.Color); }), DLG(TColorDialog, { d.Color = IntArg(a[0]); }));
  member = "TCOLORDIALOG.CTL3D";
  unit.AddProperty(member, DLG(TColorDialog, { r = BoolResult(d.Ctl3D); }), DLG(TColorDialog, { d.Ctl3D = BoolArg(a[0]); }));
  member = "TCOLORDIALOG.CUSTOMCOLORS";
  unit.AddProperty(member, DLG(TColorDialog, { r = ListValue(e, d.CustomColors()); }),
       DLG(TColorDialog, { AssignListArg(e, d.CustomColors(), a[0], "TCOLORDIALOG.CUSTOMCOLORS_SET"); }));

  // TFontDialog.
  unit.AddFunc("TFONTDIALOG.CREATE", {pkValue}, create("TFontDialog"));
  member = "TFONTDIALOG.EXECUTE";
  unit.AddFunc(member, {pkNone}, DLG(TFontDialog, { r = BoolResult(d.Execute("TFontDialog")); }));
  member = "TFONTDIALOG.FONT";
  unit.AddProperty(member, DLG(TFontDialog, { r = FontValue(e, d.Font()); }),
       DLG(TFontDialog, { AssignFontArg(e, d.Font(), a[0], "TFONTDIALOG.FONT_SET"); }));
  member = "TFONTDIALOG.DEVICE";
  // The setter caps the number at fdBoth before the cast: 1 stays fdPrinter, while 7 becomes 2,
  // fdBoth.
  unit.AddProperty(member, DLG(TFontDialog, { r = OrdResult(d.Device); }),
       DLG(TFontDialog, { d.Device = static_cast<TFontDialogDevice>(std::min<int>(OrdArg(a[0]), fdBoth)); }));
  member = "TFONTDIALOG.MINFONTSIZE";
  unit.AddProperty(member, DLG(TFontDialog, { r = IntResult(d.MinFontSize); }), DLG(TFontDialog, { d.MinFontSize = IntArg(a[0]); }));
  member = "TFONTDIALOG.MAXFONTSIZE";
  unit.AddProperty(member, DLG(TFontDialog, { r = IntResult(d.MaxFontSize); }), DLG(TFontDialog, { d.MaxFontSize = IntArg(a[0]); }));

  // TPrinterSetupDialog: a procedure, the script gets no answer. Made by the
  // common dialog's CREATE, it runs as a printer set-up dialog.
  member = "TPRINTERSETUPDIALOG.EXECUTE";
  unit.AddProc(member, {pkNone}, DLG(TCommonDialog, { d.Execute("TPrinterSetupDialog"); }));

  // TPrintDialog.
  member = "TPRINTDIALOG.EXECUTE";
  unit.AddFunc(member, {pkNone}, DLG(TPrintDialog, { r = BoolResult(d.Execute("TPrintDialog")); }));
  member = "TPRINTDIALOG.COLLATE";
  unit.AddProperty(member, DLG(TPrintDialog, { r = BoolResult(d.Collate); }), DLG(TPrintDialog, { d.Collate = BoolArg(a[0]); }));
  member = "TPRINTDIALOG.PRINTTOFILE";
  unit.AddProperty(member, DLG(TPrintDialog, { r = BoolResult(d.PrintToFile); }), DLG(TPrintDialog, { d.PrintToFile = BoolArg(a[0]); }));
  member = "TPRINTDIALOG.COPIES";
  unit.AddProperty(member, DLG(TPrintDialog, { r = IntResult(d.Copies); }), DLG(TPrintDialog, { d.Copies = IntArg(a[0]); }));
  member = "TPRINTDIALOG.FROMPAGE";
  // The page numbers are stored as given, without a comparison between them, so a script may set
  // them in whatever order it likes.
  unit.AddProperty(member, DLG(TPrintDialog, { r = IntResult(d.FromPage); }), DLG(TPrintDialog, { d.FromPage = IntArg(a[0]); }));
  member = "TPRINTDIALOG.MINPAGE";
  unit.AddProperty(member, DLG(TPrintDialog, { r = IntResult(d.MinPage); }), DLG(TPrintDialog, { d.MinPage = IntArg(a[0]); }));
  member = "TPRINTDIALOG.MAXPAGE";
  unit.AddProperty(member, DLG(TPrintDialog, { r = IntResult(d.MaxPage); }), DLG(TPrintDialog, { d.MaxPage = IntArg(a[0]); }));
  member = "TPRINTDIALOG.TOPAGE";
  unit.AddProperty(member, DLG(TPrintDialog, { r = IntResult(d.ToPage); }), DLG(TPrintDialog, { d.ToPage = IntArg(a[0]); }));
  member = "TPRINTDIALOG.PRINTRANGE";
  // Capped like the font device: numbers past prPageNums count as prPageNums, so 9 reads back as
  // 2.
  unit.AddProperty(member, DLG(TPrintDialog, { r = OrdResult(d.PrintRange); }),
       DLG(TPrintDialog, { d.PrintRange = static_cast<TPrintRange>(std::min<int>(OrdArg(a[0]), prPageNums)); }));

  // TFindDialog.
  member = "TFINDDIALOG.CLOSEDIALOG";
  unit.AddProc(member, {pkNone}, DLG(TFindDialog, { d.CloseDialog(); }));
  unit.AddFunc("TFINDDIALOG.CREATE", {pkValue}, create("TFindDialog"));
  member = "TFINDDIALOG.EXECUTE";
  unit.AddFunc(member, {pkNone}, DLG(TFindDialog, { r = BoolResult(d.Execute("TFindDialog")); }));
  member = "TFINDDIALOG.LEFT";
  unit.AddProperty(member, DLG(TFindDialog, { r = IntResult(d.Left); }), DLG(TFindDialog, { d.Left = IntArg(a[0]); }));
  member = "TFINDDIALOG.TOP";
  unit.AddProperty(member, DLG(TFindDialog, { r = IntResult(d.Top); }), DLG(TFindDialog, { d.Top = IntArg(a[0]); }));
  member = "TFINDDIALOG.FINDTEXT";
  unit.AddProperty(member, DLG(TFindDialog, { r = TextResult(d.FindText); }), DLG(TFindDialog, { d.FindText = TextArg(a[0]); }));
  member = "TFINDDIALOG.HANDLE";
  // Read-only, and passed on as an unsigned 32-bit number, so a handle with the top bit set
  // doesn't turn negative.
  unit.AddProperty(member, DLG(TFindDialog, { r = Word32Result(d.Handle()); }), nullptr);

  // TReplaceDialog.
  unit.AddFunc("TREPLACEDIALOG.CREATE", {pkValue}, create("TReplaceDialog"));
  // Beyond CREATE, the replacement text is the one member bound for this class; the class table
  // below makes it a child of TFindDialog, which has the search text and the position.
  member = "TREPLACEDIALOG.REPLACETEXT";
  unit.AddProperty(member, DLG(TReplaceDialog, { r = TextResult(d.ReplaceText); }),
       DLG(TReplaceDialog, { d.ReplaceText = TextArg(a[0]); }));
#undef DLG

  // The free routines, without a receiver. CREATEMESSAGEDIALOG makes the
  // box as a form of the application, shown when the script runs it
  // modally.
  unit.AddFunc("CREATEMESSAGEDIALOG", {pkValue, pkValue, pkOpenList}, [&e](TObjectRef, std::string&, TArgs& a, Variant& r) {
    TMsgRequest request;
    request.text = TextArg(a[0]);
    request.type = DialogType(a[1]);
    request.buttons = ButtonSet(a[2]);
    // TForm is not in this unit's class table, so it is looked up when the script calls and not
    // while the unit is built. If it isn't registered, the run error comes before a form exists
    // and there is nothing to undo.
    const TClassInfo* cls = e.Classes.Find("TForm");
    if (!cls) throw EScriptRunError("Class TForm not found");
    TComponent& app = ScriptApplication(e);
    // The application takes over the form through the unique_ptr, and the script gets a reference
    // to it. The request is moved, so it must not be read after this line.
    r = app.InsertComponent(std::make_unique<TMessageForm>(e, *cls, std::move(request))).AsVariant();
  });
  unit.AddFunc("MESSAGEDLG", {pkValue, pkValue, pkOpenList, pkValue},
       [&e](TObjectRef, std::string&, TArgs& a, Variant& r) {
         r = IntResult(MessageDlg(e, a, IntArg(a[3])));
       });
  // The box shows with its top left corner at left and top of the screen (a
  // negative one leaves it centred that way).
  unit.AddFunc("MESSAGEDLGPOS", {pkValue, pkValue, pkOpenList, pkValue, pkValue, pkValue},
       [&e](TObjectRef, std::string&, TArgs& a, Variant& r) {
         TMsgRequest::TPosition position;
         position.Left = IntArg(a[4]);
         position.Top = IntArg(a[5]);
         r = IntResult(MessageDlg(e, a, IntArg(a[3]), position));
       });
  unit.AddProc("SHOWMESSAGE", {pkValue},
       [&e](TObjectRef, std::string&, TArgs& a, Variant&) { ShowMessage(e, a[0]); });
  unit.AddProc("SHOWMESSAGEPOS", {pkValue, pkValue, pkValue},
       [&e](TObjectRef, std::string&, TArgs& a, Variant&) {
         TMsgRequest::TPosition position;
         position.Left = IntArg(a[1]);
         position.Top = IntArg(a[2]);
         ShowMessage(e, a[0], position);
       });
  unit.AddFunc("INPUTBOX", {pkValue, pkValue, pkValue}, [](TObjectRef, std::string&, TArgs& a, Variant& r) {
    std::string value = TextArg(a[2]);
    // The answer can be ignored: after a cancel, value still holds the default from the third
    // argument. With the default 10, a cancel gives 10 and an entry of 12 gives 12.
    InputQuery(a[0], a[1], value);
    r = TextResult(value);
  });
  unit.AddFunc("INPUTQUERY", {pkValue, pkValue, pkVar}, [](TObjectRef, std::string&, TArgs& a, Variant& r) {
    std::string value = TextArg(a[2]);
    const bool ok = InputQuery(a[0], a[1], value);
    // Written back after a cancel as well; the text is then the one that came in. The third
    // parameter is declared pkVar, so the new text goes into a[2] and the function result carries
    // just yes or no.
    a[2] = TextResult(value);
    r = BoolResult(ok);
  });

  // Two kinds of constants: ord stores an ordinal from a byte, for the enumerations, and integer a
  // 32-bit number, for the colours, whose values go past 255.
  auto ord = [&](const char* name, std::uint8_t v) { unit.Constants.emplace_back(name, OrdResult(v)); };
  auto integer = [&](const char* name, std::int32_t v) { unit.Constants.emplace_back(name, IntResult(v)); };
  // DialogType casts these numbers straight to TMsgDlgType, so they must keep the order of that
  // enumeration.
  ord("mtWarning", 0);
  ord("mtError", 1);
  ord("mtInformation", 2);
  ord("mtConfirmation", 3);
  ord("mtCustom", 4);
  // These are bit positions for ButtonSet and not masks: mbYes, 0, sets the bit worth 1, and
  // mbHelp, 10, the bit worth 1024. The numbers 8 and 9 have no name here, yet ButtonSet takes
  // them, as they lie below 16.
  ord("mbYes", 0);
  ord("mbNo", 1);
  ord("mbOK", 2);
  ord("mbCancel", 3);
  ord("mbAbort", 4);
  ord("mbRetry", 5);
  ord("mbIgnore", 6);
  ord("mbAll", 7);
  ord("mbHelp", 10);
  ord("fsEdit", 0);
  ord("fsComboBox", 1);
  // Red sits in the low byte, green in the next and blue in the third: clRed is 255, clGreen 128 *
  // 256 = 32768 and clBlue 255 * 65536 = 16711680. clGray has 128 in each of the three.
  integer("clBlack", 0);
  integer("clMaroon", 128);
  integer("clGreen", 32768);
  integer("clRed", 255);
  integer("clGray", 8421504);
  integer("clBlue", 16711680);
  integer("clWhite", 16777215);
  ord("fdScreen", 0);
  ord("fdPrinter", 1);
  ord("fdBoth", 2);
  ord("prAllPages", 0);
  ord("prSelection", 1);
  ord("prPageNums", 2);

  unit.Classes = {{"TCommonDialog", "TComponent"},        {"TOpenDialog", "TCommonDialog"},
                  {"TSaveDialog", "TOpenDialog"},         {"TColorDialog", "TCommonDialog"},
                  {"TFontDialog", "TCommonDialog"},       {"TPrinterSetupDialog", "TCommonDialog"},
                  {"TPrintDialog", "TCommonDialog"},      {"TFindDialog", "TCommonDialog"},
                  {"TReplaceDialog", "TFindDialog"}};
  // Each event is listed once, at the class that brings it in: TReplaceDialog adds OnReplace and
  // relies on its parents for OnFind, OnClose and OnShow.
  unit.Published = {{"TCommonDialog", {{"OnClose", "TNotifyEvent", true}, {"OnShow", "TNotifyEvent", true}}},
                    {"TFindDialog", {{"OnFind", "TNotifyEvent", true}}},
                    {"TReplaceDialog", {{"OnReplace", "TNotifyEvent", true}}}};
  // The common dialog's CREATE makes the print and printer set-up dialogs
  // too: its model keeps a print dialog's settings.
  unit.Factories = {{"TCommonDialog", Maker<TPrintDialog>()},     {"TOpenDialog", Maker<TOpenDialog>()},
                    {"TSaveDialog", Maker<TSaveDialog>()},         {"TColorDialog", Maker<TColorDialog>()},
                    {"TFontDialog", Maker<TFontDialog>()},         {"TPrinterSetupDialog", Maker<TPrinterSetupDialog>()},
                    {"TPrintDialog", Maker<TPrintDialog>()},       {"TFindDialog", Maker<TFindDialog>()},
                    {"TReplaceDialog", Maker<TReplaceDialog>()}};
  return unit;
}

}  // namespace ferian::script::bindings
