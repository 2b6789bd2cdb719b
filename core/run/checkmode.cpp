#include "core/run/checkmode.h"

#include "core/findings/checkdoc.h"
#include "core/startup/cmdline.h"
#include "core/zorvel/docslist.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"

namespace ferian {

bool CheckModeNeeded(TRuntime& rt, const TCheckDoc& main) {
  if (!HasSwitch(rt, "/ONE")) return true;
  const std::string kind = main.Kind ? main.Kind->Code : main.KindCode;
  const auto* criteria = rt.UserErrList.Find(kind);
  if (criteria && !criteria->empty()) return true;
  const std::string scripts = ExtractFilePath(rt.UserErrFile);
  return !scripts.empty() && (FileExists(scripts + "MyScript.Chk") ||
                              !FindNameInFolder(scripts, "MyScript.Chk").empty());
}

TCheckModeChoice InitialCheckModeChoice(TRuntime& rt) {
  TCheckModeChoice c;
  c.Linked = !rt.settings.CheckMainOnly;
  c.Ed2 = !rt.settings.NotUseEd2Doc;
  c.User = !rt.settings.NotUseUsrErr;
  return c;
}

void ApplyCheckModeChoice(TRuntime& rt, const TCheckModeChoice& c) {
  const bool ed2 = c.Ed2 && c.Ed2Enabled;
  if (c.Logical) {
    rt.settings.CheckMainOnly = !c.Linked;
    rt.settings.NotUseEd2Doc = !ed2;
    rt.settings.NotUseUsrErr = !c.User;
    return;
  }
  // Without the logical check only the electronic documents and the user's
  // criteria can run: the checkers see that through the switches.
  if (ed2)
    rt.ParamString += " /ED2";
  else
    rt.settings.NotUseEd2Doc = true;
  if (c.User)
    rt.ParamString += " /U";
  else
    rt.settings.NotUseUsrErr = true;
}

}  // namespace ferian
