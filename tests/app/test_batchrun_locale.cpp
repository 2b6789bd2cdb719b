// The kit's samples checked in batch as a broker's desktop starts the program:
// with a display (the toolkit's offscreen platform, which the program counts
// as one: it then loads its windows, and the toolkit sets the process locale
// from the environment) and a Russian locale, whose decimal separator is a
// comma. Every protocol and exit code must be those of the same run without a
// display in the C locale.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files/fileio.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/locale_guard.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_kit.h"
#include "tests/support/sample_run.h"
#include "tests/support/test_paths.h"

using namespace ferian;

namespace {

constexpr int kTimeLimitSeconds = 180;

// The findings the declaration program left for the check of a declaration for goods.
const char8_t* const kExportErr =
    u8"G33\\1/1;Код товара <b>не соответствует</b> описанию\r\n"
    u8"23_1;Не указан курс валюты\r\n";

// The environment of a run: the C locale without a display, or a Russian
// desktop. Empty locale variables count as unset, so the test's own
// LC_ALL or LC_NUMERIC cannot decide instead of LANG.
std::vector<std::string> Environment(bool desktop) {
  std::vector<std::string> env = {"LC_ALL=", "LC_NUMERIC=", "LANGUAGE="};
  if (desktop) {
    env.push_back(std::string("LANG=") + ferian::testing::kRussianLocale);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    // The toolkit's own allocations live as long as the process.
    env.push_back("ASAN_OPTIONS=detect_leaks=0:intercept_tls_get_addr=0");
  } else {
    env.push_back("LANG=C");
  }
  return env;
}

// One batch run of a sample in a folder of its own (a run may take the
// document's tables away).
struct TLocaleRun {
  ferian::testing::TSampleRun run;
  std::string protocol;
  pid_t pid = -1;
  int code = -1;

  TLocaleRun(const ferian::testing::TKitSample& sample, bool machine)
      : run(ferian::testing::TZorvelKit::Shared, sample.Name),
        protocol(run.dir.File(machine ? "protocol.~GT" : "protocol.txt")) {
    run.UseKitUser();
    if (sample.Kind == "GTD")
      run.dir.Write("docs/" + sample.Name + "/ExportErr.$$$",
                    Utf8ToWin1251(reinterpret_cast<const char*>(kExportErr)));
  }
  void Start(const ferian::testing::TKitSample& sample, bool machine, bool desktop, const std::string& module) {
    if (desktop) std::filesystem::copy_file(module, run.dir.File("prog/ferian_windows.so"));
    std::vector<std::string> args = {run.docs + sample.File, protocol, "/ZORV" + run.zorvel, "/" + sample.Kind};
    if (!machine) args.push_back("/TXT");
    pid = ferian::testing::StartWithoutDisplay(run.exe, args, run.dir.File("data"), run.dir.File("data-cache"),
                                               Environment(desktop));
  }
  void Wait() {
    bool timedOut = false;
    if (pid > 0) code = ferian::testing::ExitStatusOf(ferian::testing::WaitForProgram(pid, kTimeLimitSeconds, &timedOut));
    if (timedOut) code = 124;
  }
  // The protocol in readable form (UTF-8, LF) for a comparison's diff.
  std::string Protocol() const {
    std::string text;
    for (char c : Win1251ToUtf8(run.Read(protocol)))
      if (c != '\r') text += c;
    return text;
  }
};

// The lines where two protocols differ (at most ten), each as "-expected" and "+got".
std::string DifferentLines(const std::string& expected, const std::string& got) {
  const std::vector<std::string> a = SplitText(expected, "\n");
  const std::vector<std::string> b = SplitText(got, "\n");
  std::string text;
  int shown = 0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) && shown < 10; ++i) {
    const std::string left = i < a.size() ? a[i] : "<none>";
    const std::string right = i < b.size() ? b[i] : "<none>";
    if (left == right) continue;
    text += "line " + std::to_string(i + 1) + ":\n-" + left + "\n+" + right + "\n";
    ++shown;
  }
  return text;
}

}  // namespace

TEST(BrokerDesktop, EverySampleGivesTheProtocolsOfARunWithoutADisplay) {
  const std::string module = std::string(FERIAN_BINARY_DIR) + "/app/ferian_windows.so";
  if (!FileExists(module)) GTEST_SKIP() << "built without windows: no display run to compare";
  if (!ferian::testing::LocaleInstalled(ferian::testing::kRussianLocale))
    GTEST_SKIP() << "the locale " << ferian::testing::kRussianLocale
                 << " is not installed (scripts/install-deps installs it)";
  const std::vector<ferian::testing::TKitSample> samples = ferian::testing::KitSamples();
  ASSERT_EQ(samples.size(), 9u);
  for (const auto& sample : samples) {
    for (const bool machine : {false, true}) {
      SCOPED_TRACE(sample.Name + " " + sample.Kind + (machine ? " .~GT" : " /TXT"));
      // The two runs at once: without a display in the C locale, and on a Russian desktop.
      TLocaleRun plain(sample, machine);
      TLocaleRun desktop(sample, machine);
      plain.Start(sample, machine, false, module);
      desktop.Start(sample, machine, true, module);
      plain.Wait();
      desktop.Wait();
      EXPECT_EQ(plain.code, 0);
      EXPECT_EQ(desktop.code, plain.code) << Win1251ToUtf8(desktop.run.Log());
      const std::string expected = plain.Protocol();
      EXPECT_FALSE(expected.empty());
      const std::string got = desktop.Protocol();
      EXPECT_TRUE(got == expected) << DifferentLines(expected, got);
    }
  }
}
