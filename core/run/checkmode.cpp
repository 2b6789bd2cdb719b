/*
 * Builds the opening state of the criteria boxes from the options and "/ONE", recomputes their
 * enabling after each click, and turns a confirmed choice into options and switches. The answer on
 * user rules decides whether asking is needed at all, and the caller passes it in again for the
 * opening state. Until ApplyCheckModeChoice runs, clicks change only the choice, not the runtime.
 */
#include "core/run/checkmode.h"

#include "core/findings/checkdoc.h"
#include "core/files/fileio.h"
#include "core/startup/cmdline.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/zorvel/docslist.h"

namespace ferian {

namespace {

// The user's script file of a folder, found without regard to case.
std::string ExistingFile(const std::string& folder) {
  // Without this, the bare file name would be looked up in the current directory.
  if (folder.empty()) return {};
  const std::string path = ResolvePathCase(folder + "MyScript.Chk");
  return FileExists(path) ? path : std::string();
}

}  // namespace

std::string MakerScriptFile(const TRuntime& rt) {
  const std::string name = FindNameInFolder(rt.ParvekDir, "Script.Chk");
  return name.empty() ? std::string() : rt.ParvekDir + name;
}

std::string UserScriptFile(const TRuntime& rt) {
  const std::string user = ExistingFile(ExtractFilePath(rt.UserErrFile));
  return user.empty() ? ExistingFile(rt.ParvekDir) : user;
}

bool HasUserRules(const TRuntime& rt, const TCheckDoc& main) {
  // The context of an XML electronic document has no Kind, only its KindCode.
  const std::string kind = main.Kind ? main.Kind->Code : main.KindCode;
  const auto* criteria = rt.UserErrList.Find(kind);
  if (criteria && !criteria->empty()) return true;
  return !UserScriptFile(rt).empty();
}

bool CheckModeNeeded(const TRuntime& rt, const TCheckDoc& main) {
  return !HasSwitch(rt, "/ONE") || HasUserRules(rt, main);
}

TCheckModeChoice InitialCheckModeChoice(const TRuntime& rt, bool hasUserRules) {
  const bool one = HasSwitch(rt, "/ONE");
  TCheckModeChoice c;
  c.Logical = {true, true};
  c.Linked = {!rt.settings.CheckMainOnly && !one, !one};
  c.Ed2 = {!rt.settings.NotUseEd2Doc, true};
  c.User = {hasUserRules, hasUserRules};
  c.OkEnabled = true;
  return c;
}

void CheckBox1Click(const TRuntime& rt, TCheckModeChoice& c) {
  c.Linked.Enabled = !HasSwitch(rt, "/ONE") && c.Logical.Checked;
  // With the logical check off, the linked box no longer governs this one. The OK test below reads
  // the new Enabled, so it comes last.
  c.Ed2.Enabled = !c.Logical.Checked || c.Linked.Checked;
  c.OkEnabled = CheckCheckBox(c);
}

// OK needs no new test: this box is enabled only while the logical check is ticked, which alone
// suffices.
void CheckBox2Click(TCheckModeChoice& c) { c.Ed2.Enabled = c.Linked.Checked; }

void CheckBox3Click(TCheckModeChoice& c) { c.OkEnabled = CheckCheckBox(c); }

bool CheckCheckBox(const TCheckModeChoice& c) {
  return c.Logical.Checked || (c.Ed2.Enabled && c.Ed2.Checked) || c.User.Checked;
}

void ApplyCheckModeChoice(TRuntime& rt, const TCheckModeChoice& c) {
  // A ticked but disabled box counts as off.
  const bool ed2 = c.Ed2.Enabled && c.Ed2.Checked;
  if (c.Logical.Checked) {
    rt.settings.CheckMainOnly = !c.Linked.Checked;
    rt.settings.NotUseEd2Doc = !ed2;
    rt.settings.NotUseUsrErr = !c.User.Checked;
    return;
  }
  // Without the logical check only the electronic documents and the user's
  // criteria can run: the checkers see that through the switches.
  if (ed2)
    rt.ParamString += " /ED2";
  else
    rt.settings.NotUseEd2Doc = true;
  if (c.User.Checked)
    rt.ParamString += " /U";
  else
    rt.settings.NotUseUsrErr = true;
  // An empty ParamString with both chosen becomes " /ED2 /U"; the leading blank goes here.
  rt.ParamString = Trim(rt.ParamString);
}

}  // namespace ferian
