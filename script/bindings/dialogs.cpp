/*
 * Lets a script run a dialog through the UI layer and lets the dialog report what it is being run
 * as. Execute settles the run class first and then hands the dialog itself to the UI, so Saving
 * and Replacing answer for that run. A message form takes another path: its ShowModal asks the
 * runtime's message interface and still gives an answer when there is none.
 */
#include "script/bindings/dialogs.h"

#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "script/engine/engine.h"

namespace ferian::script::bindings {

namespace {

}  // namespace

bool TCommonDialog::Execute(std::string_view asClass) {
  IScriptFormUi* ui = ScriptFormUi();
  if (!ui || !ui->HasDisplay()) throw EScriptRunError("Cannot run the dialog " + Name() + ": no display");
  const TClassInfo* cls = asClass.empty() ? nullptr : Engine().Classes.Find(asClass);
  // A name that is empty, unknown or no descendant leaves the run class as it was. For a
  // TOpenDialog object run with "TSaveDialog", the run class becomes TSaveDialog and Saving turns
  // true.
  if (cls && cls != &Class() && TClassTable::InheritsFrom(cls, &Class())) runClass_ = cls;
  return ui->ExecuteDialog(*this);
}

bool TCommonDialog::RunsAs(std::string_view className) const {
  const TClassInfo* cls = Engine().Classes.Find(className);
  // The run class is tested, not the object's own. A name the class table does not know gives
  // false.
  return cls && TClassTable::InheritsFrom(&RunClass(), cls);
}

TOpenDialog::TOpenDialog(TScriptEngine& engine, const TClassInfo& cls)
    : TCommonDialog(engine, cls), history_(NewList(engine)), files_(NewList(engine)) {}

bool TOpenDialog::Saving() const { return RunsAs("TSaveDialog"); }

TColorDialog::TColorDialog(TScriptEngine& engine, const TClassInfo& cls)
    : TCommonDialog(engine, cls), custom_(NewList(engine)) {}

TFontDialog::TFontDialog(TScriptEngine& engine, const TClassInfo& cls)
    : TCommonDialog(engine, cls), font_(std::make_unique<TFont>(engine, ClassNamed(engine, "TFont"))) {}

bool TFindDialog::Replacing() const { return RunsAs("TReplaceDialog"); }

void TFindDialog::CloseDialog() {
  if (!open_) return;
  // Cleared before the handler runs, so a handler that calls CloseDialog again returns at the
  // check above instead of recursing.
  open_ = false;
  if (OnCloseDialog) OnCloseDialog(*this);
}

TMessageForm::TMessageForm(TScriptEngine& engine, const TClassInfo& cls, TMsgRequest request)
    : TScriptForm(engine, cls), request_(std::move(request)) {
  // The box's caption is that of its type, as the box shows it.
  SetCaption(MsgDlgCaption(request_.type));
}

std::int32_t TMessageForm::ShowModal() {
  if (Visible() || Modal()) throw EScriptRunError("Cannot make a visible window modal");
  TRuntime* rt = Engine().Components.Runtime;
  IMessageUi* ui = rt ? rt->messages.get() : nullptr;
  // Without a runtime or its message interface the request answers itself, so a batch run does not
  // wait for a person.
  const int answer = ui ? ui->ShowRequest(request_) : HeadlessMsgResult(request_);
  SetModalResult(answer);
  return answer;
}

}  // namespace ferian::script::bindings
