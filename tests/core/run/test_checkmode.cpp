/*
 * Checks the rules behind the criteria window without showing one. A TCheckModeChoice holds the
 * state of four boxes and the OK button: InitialCheckModeChoice fills it from the options and
 * switches, the click functions adjust it, and ApplyCheckModeChoice writes it back to the runtime.
 * Separate cases decide whether the user has rules of his own and whether the window is needed at
 * all.
 */
#include "core/run/checkmode.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

TEST(CheckMode, ChoiceSetsOptionsOrSwitches) {
  struct Case {
    TCheckModeChoice choice;
    bool mainOnly, notEd2, notUser;
    const char* params;
  };
  // The first value is the tick and the second whether the box is enabled. A box that is ticked
  // but disabled counts as not chosen.
  const TCheckModeBox on{true, true}, off{false, true}, onDisabled{true, false};
  // The boxes stand in the order logical, linked, electronic, user. An unticked box sets its
  // option in either case; switches are appended only when the logical box is off, one for each of
  // the last two that is chosen. So off, on, off, on gives NotUseEd2Doc and "/TXT /U".
  const Case cases[] = {
      {{on, on, on, on}, false, false, false, "/TXT"},
      {{on, off, off, off}, true, true, true, "/TXT"},
      {{on, on, onDisabled, on}, false, true, false, "/TXT"},
      {{off, on, on, on}, false, false, false, "/TXT /ED2 /U"},
      {{off, on, off, on}, false, true, false, "/TXT /U"},
      {{off, on, on, off}, false, false, true, "/TXT /ED2"},
  };
  for (const auto& c : cases) {
    TRuntime rt;
    rt.ParamString = "/TXT";
    ApplyCheckModeChoice(rt, c.choice);
    EXPECT_EQ(rt.settings.CheckMainOnly, c.mainOnly);
    EXPECT_EQ(rt.settings.NotUseEd2Doc, c.notEd2);
    EXPECT_EQ(rt.settings.NotUseUsrErr, c.notUser);
    EXPECT_EQ(rt.ParamString, c.params);
  }
}

TEST(CheckMode, UserRulesAreCriteriaOrTheUsersScriptWhereScriptsRunFrom) {
  struct Case {
    const char* name;
    const char* params;
    bool criteria;
    const char* script;  // relative to the test folder, or none
    bool rules, needed;
  };
  // The window is dropped in one case only, "/ONE" without user rules. Two rows spell the script
  // name in different case, and both are found.
  const Case cases[] = {
      {"nothing of the user", "/TXT", false, nullptr, false, true},
      {"/ONE and nothing of the user", "/ONE", false, nullptr, false, false},
      {"/ONE with criteria", "/ONE", true, nullptr, true, true},
      {"/ONE with the user folder's script", "/ONE", false, "user/Parvek/myscript.chk", true, true},
      {"/ONE with the program's script", "/ONE", false, "prog/Parvek/MyScript.Chk", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    TRuntime rt;
    // The file itself is never written: only its folder matters here, as one of the two places
    // where the script is looked for.
    rt.UserErrFile = dir.File("user/Parvek/UsrErrInf.Chk");
    rt.ParvekDir = dir.File("prog/Parvek/");
    rt.ParamString = c.params;
    // The criterion is filed under the same kind as the document below, so that it applies to it.
    if (c.criteria) rt.UserErrList.Ensure("GTD").push_back({"DBR", "G33", "Kod", 1, "G33 (=) 1", true});
    if (c.script) dir.Write(c.script, "x");
    TCheckDoc doc;
    doc.KindCode = "GTD";
    EXPECT_EQ(HasUserRules(rt, doc), c.rules);
    EXPECT_EQ(CheckModeNeeded(rt, doc), c.needed);
    // The user-criteria box is enabled, and then checked, only with user rules.
    const TCheckModeChoice initial = InitialCheckModeChoice(rt, c.rules);
    EXPECT_EQ(initial.User.Enabled, c.rules);
    EXPECT_EQ(initial.User.Checked, c.rules);
  }
}

TEST(CheckMode, WindowEdgeCases) {
  // Clicks on the boxes (1 to 4) toggle them and run their rules; then OK.
  struct Case {
    const char* name;
    const char* params;
    bool mainOnly, rules;
    std::vector<int> clicks;
    bool linkedChecked, linkedEnabled, ed2Enabled, okEnabled;
    bool mainOnlyAfter, notEd2After, notUserAfter;
    const char* paramsAfter;
  };
  // The options last after an untick: clicking 3 and then 1 in " /TXT" leaves only the user box,
  // which gives NotUseEd2Doc and "/TXT /U", with the leading space trimmed. Without user rules the
  // same clicks leave nothing to check, and OK is disabled. Under "/ONE" the linked box is
  // disabled, but under the option alone it is only unticked.
  const Case cases[] = {
      {"as the options stand", "", false, true, {}, true, true, true, true, false, false, false, ""},
      {"/ONE: no linked documents", "/ONE", false, true, {}, false, false, true, true, true, false, false, "/ONE"},
      {"main document only by option", "", true, false, {}, false, true, true, true, true, false, true, ""},
      {"no logical control, nothing else", "", false, false, {3, 1}, true, false, true, false, false, true, true, ""},
      {"only the user criteria", " /TXT", false, true, {3, 1}, true, false, true, true, false, true, false, "/TXT /U"},
      {"only electronic documents", "", false, false, {1}, true, false, true, true, false, false, true, "/ED2"},
      {"linked documents off take the electronic ones", "", false, true, {2}, false, true, false, true, true, true,
       false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRuntime rt;
    rt.ParamString = c.params;
    rt.settings.CheckMainOnly = c.mainOnly;
    TCheckModeChoice choice = InitialCheckModeChoice(rt, c.rules);
    for (int box : c.clicks) {
      switch (box) {
        case 1:
          // The tick changes before the handler runs, because the handler works out the other
          // boxes from the new state.
          choice.Logical.Checked = !choice.Logical.Checked;
          CheckBox1Click(rt, choice);
          break;
        case 2:
          choice.Linked.Checked = !choice.Linked.Checked;
          CheckBox2Click(choice);
          break;
        case 3:
          choice.Ed2.Checked = !choice.Ed2.Checked;
          CheckBox3Click(choice);
          break;
        default:
          choice.User.Checked = !choice.User.Checked;
          CheckBox3Click(choice);
      }
    }
    EXPECT_EQ(choice.Linked.Checked, c.linkedChecked);
    EXPECT_EQ(choice.Linked.Enabled, c.linkedEnabled);
    EXPECT_EQ(choice.Ed2.Enabled, c.ed2Enabled);
    EXPECT_EQ(choice.OkEnabled, c.okEnabled);
    // The function must agree with the button state that the handlers stored in the choice.
    EXPECT_EQ(CheckCheckBox(choice), c.okEnabled);
    // Applied even where OK is disabled, so that row shows what the function does with an empty
    // choice.
    ApplyCheckModeChoice(rt, choice);
    EXPECT_EQ(rt.settings.CheckMainOnly, c.mainOnlyAfter);
    EXPECT_EQ(rt.settings.NotUseEd2Doc, c.notEd2After);
    EXPECT_EQ(rt.settings.NotUseUsrErr, c.notUserAfter);
    EXPECT_EQ(rt.ParamString, c.paramsAfter);
  }
}
