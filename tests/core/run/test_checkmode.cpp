#include "core/run/checkmode.h"

#include <gtest/gtest.h>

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
  const Case cases[] = {
      {{true, true, true, true, true}, false, false, false, "/TXT"},
      {{true, false, false, true, false}, true, true, true, "/TXT"},
      {{true, true, true, false, true}, false, true, false, "/TXT"},
      {{false, true, true, true, true}, false, false, false, "/TXT /ED2 /U"},
      {{false, true, false, true, true}, false, true, false, "/TXT /U"},
      {{false, true, true, true, false}, false, false, true, "/TXT /ED2"},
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

TEST(CheckMode, NotNeededWithOneAndNothingOfTheUser) {
  TempDir dir;
  TRuntime rt;
  rt.UserErrFile = dir.Path() + "Parvek/UsrErrInf.Chk";
  TCheckDoc doc;
  doc.KindCode = "GTD";
  EXPECT_TRUE(CheckModeNeeded(rt, doc));
  rt.ParamString = "/ONE";
  EXPECT_FALSE(CheckModeNeeded(rt, doc));
  dir.Write("Parvek/MyScript.Chk", "x");
  EXPECT_TRUE(CheckModeNeeded(rt, doc));
}
