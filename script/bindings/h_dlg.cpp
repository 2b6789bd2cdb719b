// The unit of dialogs: the free routines that show message boxes and ask
// for a line of text, and the constants of dialog types, buttons, file edit
// styles, colours, font devices and print ranges. The boxes go through the
// runtime's message interface: windows when a person is there, the run log
// and the batch answer (the default button) otherwise. The questions for a
// line of text go to the windows of script forms; without a display they
// answer as a batch run (INPUTBOX its default, INPUTQUERY False).
#include <string>
#include <vector>

#include "core/startup/runtime.h"
#include "core/startup/userio.h"
#include "script/bindings/units.h"
#include "script/bindings/values.h"
#include "script/engine/component.h"
#include "script/engine/engine.h"

namespace ferian::script::bindings {

namespace {

using F = TBindingForm;

// The most values a buttons list takes.
constexpr int kButtonListCapacity = 51;

IMessageUi* Messages(const TScriptEngine& engine) {
  TRuntime* rt = engine.Components.Runtime;
  return rt ? rt->messages.get() : nullptr;
}

// The buttons of an open list of button numbers; a number outside the set's
// 16 bits adds nothing.
TMsgDlgButtons ButtonSet(const Variant& list) {
  std::vector<Variant> values;
  OpenListToArgs(list, values, kButtonListCapacity);
  TMsgDlgButtons buttons = 0;
  for (const Variant& v : values) {
    const std::int32_t n = v.AsInteger();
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

int ShowDialog(const TScriptEngine& engine, TMsgRequest& request) {
  IMessageUi* ui = Messages(engine);
  return ui ? ui->ShowRequest(request) : HeadlessMsgResult(request);
}

int MessageDlg(const TScriptEngine& engine, TArgs& a, int helpContext) {
  TMsgRequest request;
  request.text = TextArg(a[0]);
  request.type = DialogType(a[1]);
  request.buttons = ButtonSet(a[2]);
  request.helpContext = helpContext;
  return ShowDialog(engine, request);
}

void ShowMessage(const TScriptEngine& engine, const Variant& text) {
  TMsgRequest request;
  request.type = TMsgDlgType::Custom;
  request.text = TextArg(text);
  request.buttons = MsgButton(TMsgDlgBtn::Ok);
  ShowDialog(engine, request);
}

// Without a display nobody answers: a cancel, the value as it was.
bool InputQuery(const Variant& caption, const Variant& prompt, std::string& value) {
  IScriptFormUi* ui = ScriptFormUi();
  if (!ui || !ui->HasDisplay()) return false;
  std::string entered = value;
  if (!ui->InputQuery(TextArg(caption), TextArg(prompt), entered)) return false;
  value = std::move(entered);
  return true;
}

}  // namespace

TBindingUnit DialogUnit(TScriptEngine& engine) {
  TScriptEngine& e = engine;
  TBindingUnit unit;
  unit.Name = "h_dlg";
  auto proc = [&](const char* name, std::vector<std::uint8_t> kinds, TWrapper w) {
    unit.Members.push_back({name, F::Proc, std::move(kinds), 0, std::move(w), nullptr});
  };
  auto func = [&](const char* name, std::vector<std::uint8_t> kinds, TWrapper w) {
    unit.Members.push_back({name, F::Func, std::move(kinds), 0, std::move(w), nullptr});
  };

  // The free routines, without a receiver. The platform's message dialog
  // object of CREATEMESSAGEDIALOG comes with the forms.
  func("MESSAGEDLG", {pkValue, pkValue, pkOpenList, pkValue},
       [&e](TObjectRef, std::string&, TArgs& a, Variant& r) {
         r = IntResult(MessageDlg(e, a, IntArg(a[3])));
       });
  // The box shows where the platform places it; left and top are read and
  // kept to the arguments.
  func("MESSAGEDLGPOS", {pkValue, pkValue, pkOpenList, pkValue, pkValue, pkValue},
       [&e](TObjectRef, std::string&, TArgs& a, Variant& r) {
         r = IntResult(MessageDlg(e, a, IntArg(a[3])));
       });
  proc("SHOWMESSAGE", {pkValue},
       [&e](TObjectRef, std::string&, TArgs& a, Variant&) { ShowMessage(e, a[0]); });
  proc("SHOWMESSAGEPOS", {pkValue, pkValue, pkValue},
       [&e](TObjectRef, std::string&, TArgs& a, Variant&) { ShowMessage(e, a[0]); });
  func("INPUTBOX", {pkValue, pkValue, pkValue}, [](TObjectRef, std::string&, TArgs& a, Variant& r) {
    std::string value = TextArg(a[2]);
    InputQuery(a[0], a[1], value);
    r = TextResult(value);
  });
  func("INPUTQUERY", {pkValue, pkValue, pkVar}, [](TObjectRef, std::string&, TArgs& a, Variant& r) {
    std::string value = TextArg(a[2]);
    const bool ok = InputQuery(a[0], a[1], value);
    a[2] = TextResult(value);
    r = BoolResult(ok);
  });

  auto ord = [&](const char* name, std::uint8_t v) { unit.Constants.emplace_back(name, OrdResult(v)); };
  auto integer = [&](const char* name, std::int32_t v) { unit.Constants.emplace_back(name, IntResult(v)); };
  ord("mtWarning", 0);
  ord("mtError", 1);
  ord("mtInformation", 2);
  ord("mtConfirmation", 3);
  ord("mtCustom", 4);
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
  return unit;
}

}  // namespace ferian::script::bindings
