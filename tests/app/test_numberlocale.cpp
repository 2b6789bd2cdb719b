// The number texts of every subsystem under the user's numeric locale: a
// window toolkit sets the process locale from the environment when it starts,
// and the Russian one writes and reads a decimal comma in the C library. Every
// number text the program writes or reads keeps the point.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "applib/numbers.h"
#include "checklib/numbers/chartests.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "db/connect/dbvalues.h"
#include "script/checks/docobjects.h"
#include "script/checks/scriptrun.h"
#include "script/engine/builtins_format.h"
#include "script/engine/engine.h"
#include "script/engine/runner.h"
#include "script/engine/variant.h"
#include "tests/support/locale_guard.h"
#include "tests/support/run_folders.h"
#include "tests/support/temp_dir.h"

using namespace ferian;

namespace {

// The result of an expression of a check script, as text.
std::string ScriptResult(TRuntime& rt, const std::string& expression) {
  script::THalComp comp(script::ScriptEngine(rt));
  comp.SetExpression(expression);
  script::Variant value;
  comp.EvaluateScript(value);
  return value.AsString();
}

}  // namespace

TEST(NumberTexts, KeepThePointUnderARussianNumericLocale) {
  ferian::testing::TempDir dir;
  TRuntime rt;
  ferian::testing::PrepareRunFolders(rt, dir);
  rt.clock.Fix(EncodeDate(2026, 1, 20));
  script::RegisterScriptChecks(rt);

  struct Case {
    const char* what;
    std::function<std::string()> text;
    std::string want;
  };
  const std::vector<Case> cases = {
      // The checks' values in findings and messages.
      {"FloatToText", [] { return FloatToText(78.315); }, "78.315"},
      {"FloatToText exponent", [] { return FloatToText(1.5e20); }, "1.5E+20"},
      {"FloatToText small", [] { return FloatToText(-0.00001); }, "-1E-05"},
      // SQL texts of the checks' database lookups.
      {"DbFloatText", [] { return db::DbFloatText(809307.41); }, "809307.41"},
      {"DbFloatText exponent", [] { return db::DbFloatText(1.5e-7); }, "1.5E-7"},
      {"FormatDbValue", [] { return db::FormatDbValue(db::adDouble, "13854.96"); }, "13854.96"},
      // The scripts' values.
      {"VarFloatText", [] { return script::VarFloatText(60.5); }, "60.5"},
      {"RoundToShownDecimals", [] { return script::VarFloatText(script::RoundToShownDecimals(95.2)); }, "95.2"},
      {"FloatToStrText", [] { return script::FloatToStrText(4.5); }, "4.5"},
      {"FormatFloatText", [] { return script::FormatFloatText("0.00", 2.345); }, "2.35"},
      {"StrRealText", [] { return script::StrRealText(1.5); }, " 1.50000000000000E+0000"},
      {"StrToFloatValue", [] { return script::VarFloatText(script::StrToFloatValue("1.5") * 3); }, "4.5"},
      {"StrToReal", [&rt] { return ScriptResult(rt, "FloatToStr(StrToReal('1.5') * 3)"); }, "4.5"},
      {"StrToReal comma", [&rt] { return ScriptResult(rt, "FloatToStr(StrToReal('1,5') * 3)"); }, "4.5"},
      // A net mass above the gross mass.
      {"StrToReal compare", [&rt] { return ScriptResult(rt, "StrToReal('95.400') > StrToReal('95.200')"); }, "True"},
      {"StrToFloat", [&rt] { return ScriptResult(rt, "FloatToStr(StrToFloat('0.25') + 1)"); }, "1.25"},
      {"Format", [&rt] { return ScriptResult(rt, "Format('%.2f|%g|%e', [1.5, 0.25, 1234.5])"); },
       "1.50|0.25|1.23450000000000E+003"},
      {"real constant", [&rt] { return ScriptResult(rt, "FloatToStr(1.5 + 0.25)"); }, "1.75"},
      // The maker's general units.
      {"applib variant", [] { return applib::TVariant(2.5).AsText(); }, "2.5"},
      {"applib reader", [] {
         double value = 0;
         return applib::TryTextToFloat("1 234,5", value) ? FloatToText(value) : std::string("no number");
       }, "1234.5"},
      // The core readers and writers.
      {"TextToFloat", [] { return FloatToText(TextToFloat("12.5") + TextToFloat("0,25")); }, "12.75"},
      {"StrToFloatDef", [] { return FloatToText(StrToFloatDef("1.5E3", 0)); }, "1500"},
      {"FormatRounded", [] { return FormatRounded(2, TRoundMode::HalfUp, TTrailingZeros::Keep, 2.345); }, "2.35"},
      {"RoundHalfEven", [] { return FloatToText(RoundHalfEven(1e20 + 0.5)); }, "1E+20"},
  };

  ferian::testing::TNumericLocale russian(ferian::testing::kRussianLocale);
  if (!russian.Active())
    GTEST_SKIP() << "the locale " << ferian::testing::kRussianLocale
                 << " is not installed (scripts/install-deps installs it)";
  ASSERT_EQ(ferian::testing::TNumericLocale::DecimalPoint(), ',');
  for (const Case& c : cases) {
    std::string text;
    try {
      text = c.text();
    } catch (const std::exception& e) {
      text = std::string("exception: ") + e.what();
    }
    EXPECT_EQ(text, c.want) << c.what;
  }
}

// Every test program runs under a numeric locale that writes a decimal comma
// (tests/support/main): a number text of the program that follows the C
// library's locale shows the comma in whatever test reaches it. The programs
// and the window toolkit a test starts take it from the environment. (That
// no code of the program calls a conversion of the process locale at all,
// reached by a test or not, is the check of the built objects,
// tools/localeguard/.)
TEST(NumberTexts, EveryTestRunsUnderACommaNumericLocale) {
  if (!ferian::testing::LocaleInstalled(ferian::testing::kRussianLocale))
    GTEST_SKIP() << "the locale " << ferian::testing::kRussianLocale
                 << " is not installed (scripts/install-deps installs it)";
  EXPECT_EQ(ferian::testing::TNumericLocale::DecimalPoint(), ',');
  const char* numeric = std::getenv("LC_NUMERIC");
  EXPECT_EQ(std::string(numeric ? numeric : ""), ferian::testing::kRussianLocale);
  EXPECT_EQ(std::getenv("LC_ALL"), nullptr);
}
