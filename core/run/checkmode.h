// The check criteria of a run: the user may choose, before the check, which
// parts of it run (the logical check of the document, its linked documents,
// its linked electronic documents, the user's criteria). The window that asks
// is a thin shell over these routines: its four boxes, their enabling rules
// and what its OK sets.
#pragma once

#include <string>

namespace ferian {

class TRuntime;
class TCheckDoc;

struct TCheckModeBox {
  bool Checked = true;
  bool Enabled = true;
};

// The boxes of the window, in its order, and its OK button.
struct TCheckModeChoice {
  TCheckModeBox Logical;  // CheckBox1 "Логический контроль документа"
  TCheckModeBox Linked;   // CheckBox2 "Проверять взаимосвязанные документы"
  TCheckModeBox Ed2;      // CheckBox3 "Проверять формализованные документы"
  TCheckModeBox User;     // CheckBox4 "Проверять по пользовательским критериям"
  bool OkEnabled = true;
};

// The maker's script file: Script.Chk of the program's Parvek folder, its
// name in any letter case; empty when there is none. The script run and the
// electronic-document settings both take it from here.
std::string MakerScriptFile(const TRuntime& rt);
// The user's script file: MyScript.Chk of the user folder's Parvek, else of
// the program's, as the script checks take it; empty when neither exists.
std::string UserScriptFile(const TRuntime& rt);
// The kind of the context has user criteria, or (without them) the user has
// a script file.
bool HasUserRules(const TRuntime& rt, const TCheckDoc& main);
// False when there is nothing to choose: "/ONE" given and no user rules.
bool CheckModeNeeded(const TRuntime& rt, const TCheckDoc& main);
// The boxes as the window opens: the logical check on, the linked documents
// as the options stand (never with "/ONE"), the user criteria enabled, and
// then checked, only with user rules.
TCheckModeChoice InitialCheckModeChoice(const TRuntime& rt, bool hasUserRules);

// The enabling rules, run after a click on the box named.
void CheckBox1Click(const TRuntime& rt, TCheckModeChoice& choice);
void CheckBox2Click(TCheckModeChoice& choice);
void CheckBox3Click(TCheckModeChoice& choice);  // also CheckBox4's click
// Something to check is chosen: the logical check, the electronic documents
// (when their box may be used) or the user criteria.
bool CheckCheckBox(const TCheckModeChoice& choice);

// Sets the options and switches of the run from a confirmed choice.
void ApplyCheckModeChoice(TRuntime& rt, const TCheckModeChoice& choice);

}  // namespace ferian
