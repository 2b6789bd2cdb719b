// The program's entry: folders, run log and banner, the batch decision, the
// formats, the initialisation, then the windows of the chosen mode (or, for a
// batch run without a display, the same run without windows).
#include <cstdlib>
#include <string_view>

#include "checklib/usercriteria.h"
#include "core/checkrun.h"
#include "core/cmdline.h"
#include "core/crash.h"
#include "core/fileio.h"
#include "core/numdates.h"
#include "core/runtime.h"
#include "core/startup.h"
#include "core/text.h"

#ifdef FERIAN_WITH_GUI
#include "ui/main/startwindows.h"
#endif

using namespace ferian;

namespace {

// The checkers of the document kinds, registered once the kinds are read.
// Kinds without a checker of their own get the walk of the user criteria.
void RunRegisteredCheck(TRuntime& rt) {
  RegisterUserCriteriaWalk(rt);
  RunCheck(rt);
}

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // A platform without a screen of its own (offscreen, vnc) serves as a display too.
  const bool ownScreen = platform && *platform && std::string_view(platform).rfind("xcb", 0) != 0 &&
                         std::string_view(platform).rfind("wayland", 0) != 0;
  return (x && *x) || (wayland && *wayland) || ownScreen;
}

// A batch run without a display: the main window's part of the run without the window.
int RunHeadless(TRuntime& rt) {
  const bool ok = InitProgram(rt, DefaultInitReaders());
  if (!ok) {
    rt.WriteLog("ошибка инициализации!"_w);
    return 0;
  }
  rt.WriteLog("Создание форм"_w);
  if (IsConfigOnlyRun(rt)) {
    // The configuration window needs a display; nothing else runs in this mode.
    LogInitDone(rt, "ConfigForm");
    rt.WriteLog("Окно настройки не может быть показано: нет экрана"_w);
    return 0;
  }
  LogInitDone(rt, "CheckMainForm");
  // The exit code stays 0 whatever the check found: the caller reads the protocol.
  RunRegisteredCheck(rt);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  TRuntime rt;
  rt.ProgramVersion = FERIAN_VERSION;
  SetCommandLine(rt, argc, argv);
  FixStartFolders(rt, ExecutableDir());
  InstallCrashHandler(rt);
  OpenRunLog(rt);
  WriteStartBanner(rt);
  DecideBatchRun(rt);
  SetupFormats(rt);
#ifdef FERIAN_WITH_GUI
  if (!rt.CommandLineMode || HasDisplay()) {
    return RunWithWindows(rt, argc, argv, DefaultInitReaders(), RunRegisteredCheck);
  }
#else
  (void)HasDisplay;
#endif
  return RunHeadless(rt);
}
