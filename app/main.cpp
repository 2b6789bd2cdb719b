// The program's entry: folders, run log and banner, the batch decision, the
// formats, the initialisation, then the windows of the chosen mode (or, for a
// batch run without a display, the same run without windows).
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "checklib/criteria/usercriteria.h"
#include "checklib/online/xmlschema.h"
#include "checks/goods/register.h"
#include "checks/other/xml/register.h"
#include "checks/other/register.h"
#include "checks/transit_value/register.h"
#include "core/run/checkrun.h"
#include "core/run/mainwindow.h"
#include "core/startup/batchexit.h"
#include "core/startup/cmdline.h"
#include "core/startup/crash.h"
#include "core/files/fileio.h"
#include "core/text/numdates.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/startup/startup.h"
#include "core/startup/stopsignal.h"
#include "core/text/text.h"
#include "db/connect/vorndm.h"
#include "db/structure/minprice.h"
#include "script/checks/scriptrun.h"
#include "script/bindings/units.h"

#ifdef FERIAN_WITH_GUI
#include "ui/main/windowsmodule.h"
#endif

using namespace ferian;

namespace {

// The checkers of the document kinds, registered once the kinds are read.
// Kinds without a checker of their own get the walk of the user criteria;
// every checked document then gets its check scripts.
void RunRegisteredCheck(TRuntime& rt) {
  RegisterGoodsDeclarationChecks(rt);
  script::RegisterScriptChecks(rt);
  RegisterXmlDocumentChecks(rt);
  RegisterTransitValueChecks(rt);
  RegisterOtherChecks(rt);
  RegisterUserCriteriaWalk(rt);
  rt.CheckXmlSchema = CheckXmlSchema;
  RunCheck(rt);
}

#ifdef FERIAN_WITH_GUI
bool FileExistsAny(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// An X display whose local socket is missing (or a Wayland socket that is
// missing) cannot be opened: such a run has no display.
bool X11DisplayUsable(std::string_view display) {
  if (display.empty()) return false;
  if (display.front() != ':') return true;  // a remote display: let the toolkit try
  std::string number(display.substr(1));
  number = number.substr(0, number.find('.'));
  return FileExistsAny("/tmp/.X11-unix/X" + number);
}

bool WaylandDisplayUsable(std::string_view display) {
  if (display.empty()) return false;
  if (display.front() == '/') return FileExistsAny(std::string(display));
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && FileExistsAny(std::string(runtime) + "/" + std::string(display));
}

bool HasDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // A platform without a screen of its own (offscreen, vnc) serves as a display too.
  const bool ownScreen = platform && *platform && std::string_view(platform).rfind("xcb", 0) != 0 &&
                         std::string_view(platform).rfind("wayland", 0) != 0;
  return X11DisplayUsable(x ? x : "") || WaylandDisplayUsable(wayland ? wayland : "") || ownScreen;
}
#endif

#ifdef FERIAN_WITH_GUI
// The windows module beside the program; none when it cannot be loaded (the
// reason goes to the log). Loaded once and kept for the rest of the process.
TRunWithWindowsEntry LoadWindowsModule(TRuntime& rt) {
  const std::string path = IncludeTrailingPathDelimiter(ExecutableDir()) + kWindowsModuleFile;
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  void* entry = module != nullptr ? ::dlsym(module, kWindowsModuleEntry) : nullptr;
  if (entry == nullptr) {
    const char* reason = ::dlerror();
    rt.WriteLog("Окна программы не загружены: "_w + std::string(reason != nullptr ? reason : path.c_str()));
    return nullptr;
  }
  return reinterpret_cast<TRunWithWindowsEntry>(entry);
}
#endif

// A batch run without a display: the main window's part of the run without the window.
int RunHeadless(TRuntime& rt) {
  const bool ok = InitProgram(rt, DefaultInitReaders());
  if (!ok) {
    rt.WriteLog("ошибка инициализации!"_w);
    return rt.ExitCode;
  }
  rt.WriteLog("Создание форм"_w);
  if (IsConfigOnlyRun(rt)) {
    // The configuration window needs a display; nothing else runs in this mode.
    LogInitDone(rt, "ConfigForm");
    RefuseBatchRun(rt, "Окно настройки не может быть показано: нет экрана"_w);
    return rt.ExitCode;
  }
  // The SQL connections of the checks, opened where the main window opens them.
  db::ConnectSqlServer(rt);
  LogInitDone(rt, "CheckMainForm");
  // The documents path as the main window takes it, the batch run's rule,
  // and the check as the window starts it when first shown.
  SetDocumentsPath(rt, rt.DocBaseDir);
  PrepareBatchRun(rt);
  // The exit code is 0 whatever the check found (the caller reads the
  // protocol), and not 0 when nothing was checked or no protocol could be
  // written (core/startup/batchexit.h).
  StartCheck(rt, TCheckStart::ByProgram, RunRegisteredCheck);
  // As the main window does when the run closes it; a batch run writes no settings.
  CleanUpWorkFolder(rt);
  db::CloseSqlConnections(rt);
  return rt.ExitCode;
}

// The release build ends a batch run without a display by ending the
// process: what the run leaves outside the process is finished first (the
// reference tables it made in its work folder deleted, the subsystems' run
// states ended as at a normal end, since a database state may drop its work
// tables; the protocol is written already; the log closed, the C streams
// flushed), and the memory goes with the process instead of being freed piece
// by piece. Builds with checks of their own (Debug, the sanitizers) free
// everything, so that the leak checks see the whole run.
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
#define FERIAN_END_BATCH_PROCESS 1
[[noreturn]] void EndBatchProcess(TRuntime& rt, int code) {
  // Of the reference cache only its outside effect: the run's own tables deleted.
  rt.RefCache.DeleteRunFiles(rt.TempDir);
  rt.ResetStates();
  rt.log.Close();
  std::fflush(nullptr);
  std::_Exit(code);
}
#endif

// A batch run stopped by a signal ends by that signal once its own clean-up
// has run (core/startup/stopsignal.h): what it left outside the process is
// finished as at the end of a batch run, then the signal is raised again.
void EndIfStopped(TRuntime& rt) {
  if (StopSignal() == 0) return;
  rt.WriteLog("Работа программы прервана сигналом "_w + std::string(StopSignalName(StopSignal())));
  RemoveStopPaths();
  rt.RefCache.DeleteRunFiles(rt.TempDir);
  rt.ResetStates();
  rt.log.Close();
  std::fflush(nullptr);
  EndByStopSignal();
}

}  // namespace

// Frees the run's reference tables and lookup answers (and deletes the
// reference tables the run created in its work folder) however the run ends.
class TReferencesGuard {
 public:
  explicit TReferencesGuard(TRuntime& rt) : rt_(rt) {}
  ~TReferencesGuard() { FreeReferences(rt_); }
  TReferencesGuard(const TReferencesGuard&) = delete;
  TReferencesGuard& operator=(const TReferencesGuard&) = delete;

 private:
  TRuntime& rt_;
};

int main(int argc, char** argv) {
  TuneHeapForRun();
  TRuntime rt;
  // The class library's bindings start with every script engine of the run.
  script::bindings::InstallBindingUnits(rt);
  // The declaration database answers the minimum-price test with the price database's.
  db::InstallMinPriceCheck(rt);
  // A malformed document of XML mode is named by its place, as libxml2 finds it.
  rt.XmlFaultPlace = XmlFaultPlace;
  TReferencesGuard references(rt);
  rt.ProgramVersion = FERIAN_VERSION;
  SetCommandLine(rt, argc, argv);
  FixStartFolders(rt, ExecutableDir());
  InstallCrashHandler(rt);
  OpenRunLog(rt);
  WriteStartBanner(rt);
  DecideBatchRun(rt);
  // A batch run stops on SIGTERM, SIGINT and SIGHUP without leaving its files.
  if (rt.CommandLineMode) InstallStopSignals();
  SetupFormats(rt);
#ifdef FERIAN_WITH_GUI
  // An interactive run that cannot show its windows checks nothing: it ends
  // at once with the exit code of a run that checked nothing.
  if (!rt.CommandLineMode && !HasDisplay()) {
    // The windows of an interactive run need a screen.
    rt.WriteLog("Нет экрана для окон программы"_w);
    SayOnStderr("Нет экрана для окон программы"_w);
    return kExitNotChecked;
  }
  if (HasDisplay()) {
    if (const TRunWithWindowsEntry runWithWindows = LoadWindowsModule(rt)) {
      const TInitReaders readers = DefaultInitReaders();
      const int code = runWithWindows(&rt, &argc, argv, &readers, RunRegisteredCheck);
      EndIfStopped(rt);
      return code != 0 ? code : rt.ExitCode;
    }
    // Without its windows an interactive run cannot go on; a batch run goes on without them.
    if (!rt.CommandLineMode) {
      SayOnStderr("Окна программы не загружены"_w);
      return kExitNotChecked;
    }
  }
#else
  if (!rt.CommandLineMode) {
    rt.WriteLog("Программа собрана без окон: работает только пакетный запуск"_w);
    SayOnStderr("Программа собрана без окон: работает только пакетный запуск"_w);
    return kExitNotChecked;
  }
#endif
  const int code = RunHeadless(rt);
  EndIfStopped(rt);
#ifdef FERIAN_END_BATCH_PROCESS
  EndBatchProcess(rt, code);
#endif
  return code;
}
