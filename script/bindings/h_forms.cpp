// The unit of forms, the screen and the application: the constants of close
// actions, form styles, modal results, border styles and scroll bar kinds.
#include "script/bindings/units.h"
#include "script/bindings/values.h"
#include "script/engine/engine.h"

namespace ferian::script::bindings {

TBindingUnit FormUnit(TScriptEngine&) {
  TBindingUnit unit;
  unit.Name = "h_forms";
  auto ord = [&](const char* name, std::uint8_t v) { unit.Constants.emplace_back(name, OrdResult(v)); };
  ord("caNone", 0);
  ord("caHide", 1);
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
  ord("sbHorizontal", 0);
  ord("sbVertical", 1);
  return unit;
}

}  // namespace ferian::script::bindings
