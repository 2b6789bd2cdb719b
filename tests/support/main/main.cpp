// The tests' main: GoogleTest's own, except that
// - every test runs under a numeric locale that writes and reads a decimal
//   comma (ru_RU.UTF-8, which scripts/install-deps makes), as a user's desktop
//   sets it: a number text of the program or of a test's own helper that
//   follows the C library's locale then shows a comma and fails its test. The
//   environment says the same (LC_NUMERIC), so that the window toolkit, which
//   sets the process locale from the environment when it starts, and the
//   programs a test starts keep it. A test that needs the "C" locale sets it
//   itself (tests/support/locale_guard.h);
// - a run whose every test skipped ends with FERIAN_TEST_SKIP_CODE, so that
//   CTest, which runs a suite per process, shows that suite as skipped instead
//   of passed.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/locale_guard.h"

namespace {

void UseACommaNumericLocale() {
  const char* name = ferian::testing::kRussianLocale;
  if (!ferian::testing::LocaleInstalled(name)) {
    std::fprintf(stderr, "tests: the locale %s is not installed (scripts/install-deps installs it): "
                         "the tests run in the \"C\" numeric locale\n", name);
    return;
  }
  // LC_ALL would outrank LC_NUMERIC for whoever reads the environment: its
  // value goes on as LANG, which every other category then still follows.
  if (const char* all = std::getenv("LC_ALL"); all != nullptr) {
    if (*all != '\0') ::setenv("LANG", std::string(all).c_str(), 1);
    ::unsetenv("LC_ALL");
  }
  ::setenv("LC_NUMERIC", name, 1);
  std::setlocale(LC_NUMERIC, name);
}

}  // namespace

int main(int argc, char** argv) {
  UseACommaNumericLocale();
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  const testing::UnitTest& run = *testing::UnitTest::GetInstance();
  if (result == 0 && run.test_to_run_count() > 0 &&
      run.skipped_test_count() == run.test_to_run_count()) {
    return FERIAN_TEST_SKIP_CODE;
  }
  return result;
}
