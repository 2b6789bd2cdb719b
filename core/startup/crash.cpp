/*
 * Turns a fatal signal or an uncaught exception into a report of what the run was doing, puts it
 * in the run log and the report file, and ends the process. InstallCrashHandler must run first, as
 * it stores the run both hooks depend on. A signal goes from OnFatalSignal straight to
 * WriteCrashReport and is then raised again; an exception goes through OnTerminate to CrashExit,
 * which also plans and shows a dialog. WriteCrashReport takes a state snapshot and lets
 * BuildCrashReportText word it. Dialog flags and repeat counters sit in one process-wide reporter
 * object that PrepareCrashReport reads and updates.
 */
#include "core/startup/crash.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "core/findings/checkdoc.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/startup/cmdline.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/startup/stopsignal.h"
#include "core/text/text.h"

namespace ferian {

namespace {

constexpr std::string_view kCrLf = "\r\n";
constexpr std::string_view kReportFile = "dolmex.elf";

// The crash handlers need the run they report on; set once by InstallCrashHandler.
TRuntime* g_crashRuntime = nullptr;
// The holder is built on the first call, so a source can be set whatever the order of static
// initialisation. The setter and WriteCrashReport share the one object through the reference.
std::function<TCrashState()>& StateSource() {
  static std::function<TCrashState()> source;
  return source;
}
std::function<void(const std::string&)>& Notifier() {
  static std::function<void(const std::string&)> notifier;
  return notifier;
}

// The crash folder when one is configured, else the user folder (the program
// folder when there is none).
std::string CrashReportFolder(const TRuntime& rt) {
  // A configured folder gets its trailing delimiter here because the file name is appended
  // directly. The result is empty when no folder is known, and WriteCrashReport then skips the
  // file.
  const std::string& configured = CrashReporter().CrashFolder;
  if (!configured.empty()) return IncludeTrailingPathDelimiter(configured);
  return rt.UserDir.empty() ? rt.WorkDir : rt.UserDir;
}

std::string Quoted(std::string_view message) { return "\"" + std::string(message) + "\""; }

// The log file is asked for only when logging is on.
std::string FileSentence(bool logOn) {
  return logOn ? std::string("Для устранения ошибки перешлите документ (в формате Ворн-Windows) и файлы dolmex.elf, Dolmex.log в компанию Ворн."_w)
               : std::string("Для устранения ошибки перешлите документ (в формате Ворн-Windows) и файл dolmex.elf в компанию Ворн."_w);
}

std::string CriteriaSentence(bool logOn) {
  return logOn ? std::string("Для устранения ошибки перешлите документ (в формате Ворн-Windows) и файлы dolmex.elf, Dolmex.log, Parvek\\UsrErrInf.Chk в компанию Ворн."_w)
               : std::string("Для устранения ошибки перешлите документ (в формате Ворн-Windows) и файл dolmex.elf, Parvek\\UsrErrInf.Chk в компанию Ворн."_w);
}

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV (access violation)";
    case SIGBUS: return "SIGBUS (bus error)";
    case SIGFPE: return "SIGFPE (arithmetic error)";
    case SIGILL: return "SIGILL (illegal instruction)";
    case SIGABRT: return "SIGABRT (abort)";
    default: return "fatal signal";
  }
}

// InstallCrashHandler registers one handler for all of these. A signal added here also needs a
// case in SignalName, or its report says just "fatal signal".
constexpr std::array<int, 5> kFatalSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The handled signal stays blocked while this runs, so the final raise takes effect on return,
// with the default action restored. The process then ends by that signal, and its parent sees
// which one it was.
void OnFatalSignal(int sig, siginfo_t*, void*) {
  static volatile sig_atomic_t entered = 0;
  // The temporary files of the run's writes (the settings, the protocol) and
  // its run folder go first, as with a stop signal: only calls a handler may make.
  static volatile sig_atomic_t removed = 0;
  // The flag is set before the call, so a different fatal signal raised inside RemoveStopPaths
  // does not start the removal again.
  if (!removed) {
    removed = 1;
    RemoveStopPaths();
  }
  // A second fault while the report is being written, say SIGABRT during a SIGSEGV report, finds
  // the flag set, skips the report and goes on to the default action.
  if (!entered && g_crashRuntime) {
    entered = 1;
    // A report that hangs (a lock held by the crashed code) must not keep the
    // process alive: the alarm ends it.
    ::alarm(10);
    WriteCrashReport(*g_crashRuntime, SignalName(sig));
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void OnTerminate() {
  std::string message = "Unknown exception";
  // Rethrowing is how the handler gets at the exception's type. The pointer is null when terminate
  // was called with no exception in flight, and the default message then stays.
  if (const std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
  }
  // CrashExit does not return, so the exit below is reached only when no run was installed. Both
  // ways end with status 3.
  if (g_crashRuntime) CrashExit(*g_crashRuntime, message);
  std::_Exit(3);
}

}  // namespace

TCrashState CrashStateOf(const TRuntime& rt) {
  const TCheckState& cs = rt.CheckState;
  TCrashState state;
  // The number selects the wording in BuildCrashReportText, so the values of the phase enumeration
  // must keep matching the cases there.
  state.phase = static_cast<int>(cs.CrashPhase);
  state.object = cs.CrashObject;
  state.hasDoc = cs.CurrentDoc != nullptr;
  if (cs.CurrentDoc) state.docKind = GetCheckedDocKindOf(*cs.CurrentDoc);
  state.boxLabel = cs.BoxLabel;
  state.lastField = cs.LastField;
  state.hasTable = cs.CurrentTable != nullptr;
  // File name and record number are copied as they stand now; without a table they keep their
  // defaults and hasTable tells the text builder to leave them out.
  if (cs.CurrentTable) {
    state.tableFile = ExtractFileName(cs.CurrentTable->FileName());
    state.recordNo = cs.CurrentTable->RecNo();
  }
  return state;
}

std::string BuildCrashReportText(const TCrashState& state, std::string_view message, bool logOn) {
  const std::string m = Quoted(message);
  std::string text;
  switch (state.phase) {
    case 1:
      text = "Во время открытия документа "_w + state.object + " произошла внутренняя ошибка:"_w;
      text += std::string(kCrLf) + m + std::string(kCrLf) + "Сообщите эти данные в компанию Ворн."_w;
      return text;
    case 2:
      // The box wording needs both a document and a box label. With a document alone the error
      // counts as happening while the check was being prepared.
      if (state.hasDoc && !state.boxLabel.empty()) {
        text = "Во время проверки графы "_w + state.boxLabel + " в документе "_w + state.docKind +
               " произошла внутренняя ошибка:"_w;
        text += std::string(kCrLf) + m + std::string(kCrLf);
        // The last access is an optional line. With table T.DBF, field F and record 7 it names all
        // three; for a field not read from a table it names the field alone.
        if (!state.lastField.empty()) {
          if (state.hasTable)
            text += "(последнее обращение: файл "_w + state.tableFile + ", поле "_w + state.lastField + ", запись "_w +
                    IntToStr(state.recordNo) + ")";
          else
            text += "(последнее обращение: поле "_w + state.lastField + ")";
          text += kCrLf;
        }
      } else if (state.hasDoc) {
        text = "Во время подготовки документа "_w + state.docKind + " к проверке произошла внутренняя ошибка:"_w;
        text += std::string(kCrLf) + m + std::string(kCrLf) + std::string(kCrLf);
      } else {
        text = "Во время подготовки документа к проверке произошла внутренняя ошибка:"_w;
        text += std::string(kCrLf) + m + std::string(kCrLf) + std::string(kCrLf);
      }
      // The box texts end in one line break, so this one leaves a single blank line before the
      // closing sentence. The preparation texts end in two and get two blank lines.
      return text + std::string(kCrLf) + FileSentence(logOn);
    case 3:
    case 4:
      text = (state.phase == 3 ? "Во время конвертации файла "_w : "Во время проверки по XSD файла "_w) + state.object +
             " произошла внутренняя ошибка:"_w;
      text += std::string(kCrLf) + m + std::string(kCrLf) + "Сообщите эти данные в компанию Ворн."_w;
      return text;
    // A condition may be evaluated without a document, so the document kind is optional here. The
    // closing sentence also asks for the criteria file.
    case 5:
      text = "Во время проверки условия "_w + state.object;
      if (state.hasDoc) text += " в документе "_w + state.docKind;
      text += " произошла внутренняя ошибка:"_w;
      text += std::string(kCrLf) + m + std::string(kCrLf);
      return text + std::string(kCrLf) + CriteriaSentence(logOn);
    // Phase 0 and any unknown number get the general text, which is also what a failed state
    // source leads to.
    default:
      text = "Произошла внутренняя ошибка:"_w;
      text += std::string(kCrLf) + m + std::string(kCrLf) + "Сообщите эти данные в компанию Ворн."_w;
      return text;
  }
}

std::string CrashReporterText(int id) {
  switch (id) {
    case 0: return "Информация"_w;
    case 1: return "Подтверждение"_w;
    case 2: return "Ошибка"_w;
    case 14: return "ОК"_w;
    case 15: return "Завершить"_w;
    case 16: return "Перезапустить"_w;
    case 17: return "Подробно"_w;
    case 18: return "Отправить подробности по Email"_w;
    case 19: return "Прикрепить снимок экрана"_w;
    case 20: return "Копировать в буфер обмена"_w;
    case 21: return "Перейти на форум"_w;
    case 94: return "Сообщение успешно отправлено"_w;
    case 95: return "Не удалось отправить сообщение"_w;
    default: return {};
  }
}

std::string CrashReportSubject() { return "Отчет об ошибке"_w; }

std::string CrashReportBody() {
  return "<Здесь желательно поподробнее написать в результате каких действий произошла ошибка...>"_w;
}

TCrashReporter& CrashReporter() {
  static TCrashReporter reporter;
  return reporter;
}

// Call this once per report: it uses up the one-shot flag and counts the report, so a second call
// would look like a repeated crash.
TCrashReportPlan PrepareCrashReport(const TRuntime& rt, long long nowMs) {
  TCrashReporter& reporter = CrashReporter();
  TCrashReportPlan plan;
  plan.ShowDialog = !reporter.QuietMode && !reporter.SuppressNextDialog;
  reporter.SuppressNextDialog = false;
  // The key is queried last, and only when the run is neither quiet nor a command-line one and a
  // query function is set.
  const bool shift = !reporter.QuietMode && !rt.CommandLineMode && reporter.ShiftHeld && reporter.ShiftHeld();

  constexpr long long kRepeatWindowMs = 60000;
  // A LastReportMs of 0 means no report yet. Reports at 1000, 31000, 61000, 91000 and 121000 ms
  // give counts 0, 1, 2, 3 and 4, so the fifth is the first marked Repeated. A gap of exactly
  // 60000 ms still counts; a longer one restarts at 0.
  if (reporter.LastReportMs != 0 && nowMs - reporter.LastReportMs <= kRepeatWindowMs)
    ++reporter.RepeatCount;
  else
    reporter.RepeatCount = 0;
  reporter.LastReportMs = nowMs;
  plan.Repeated = reporter.RepeatCount > 3;

  plan.Folder = CrashReportFolder(rt);
  plan.Subject = CrashReportSubject();
  // Any of the three conditions brings the details, but sending is offered for Shift alone, so
  // debug mode by itself shows a detailed dialog without it.
  if (shift || reporter.DebugMode || HasRawSwitch(rt.Params, "debug")) {
    plan.ShowDetails = true;
    plan.Subject += " ("_w + MessageCaption(TMsgKind::Plain) + ")";
    plan.AllowSend = shift;
  }
  return plan;
}

std::vector<std::string> CrashAttachments(const TRuntime& rt) {
  const std::string dataFolder = rt.UserDir.empty() ? rt.WorkDir : rt.UserDir;
  const std::string candidates[] = {rt.SettingsFile.empty() ? dataFolder + "Parvek.ini" : rt.SettingsFile,
                                    rt.WorkDir + "install.log", dataFolder + std::string(kReportFile)};
  std::vector<std::string> files;
  for (const std::string& file : candidates) {
    if (!FileExists(file)) continue;
    bool listed = false;
    // Names are compared without their folders and regardless of case, so of two files with the
    // same name the earlier candidate is kept.
    for (const std::string& other : files) listed = listed || AnsiSameText(ExtractFileName(other), ExtractFileName(file));
    if (!listed) files.push_back(file);
  }
  return files;
}

// Passing an empty function brings back the default, CrashStateOf.
void SetCrashStateSource(std::function<TCrashState()> source) { StateSource() = std::move(source); }

void SetCrashNotifier(std::function<void(const std::string&)> notifier) { Notifier() = std::move(notifier); }

std::string WriteCrashReport(TRuntime& rt, std::string_view message) {
  TCrashState state;
  try {
    // The source may throw on state the crash left half changed. A blank state then still yields
    // the general text instead of no report.
    state = StateSource() ? StateSource()() : CrashStateOf(rt);
  } catch (...) {
    state = TCrashState{};
  }
  const std::string text = BuildCrashReportText(state, message, rt.log.IsOn());
  // The log is written before the file, so the text is already there if the file cannot be opened.
  rt.WriteLog(text);

  const std::string folder = CrashReportFolder(rt);
  if (folder.empty()) return text;
  const std::string file = folder + std::string(kReportFile);
  // The file holds just the latest report, since it is truncated on opening. A symbolic link under
  // this name is not followed: the open fails and the text is returned without a file.
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return text;
  const double now = rt.clock.Now();
  std::string head = "Фериан "_w + rt.ProgramVersion + "\r\n" + LogDateText(now, true) + " " + LogTimeText(now) +
                     "\r\n\r\n" + text + "\r\n\r\n";
  if (!rt.DocBaseDir.empty()) head += "DocBaseDir: " + rt.DocBaseDir + "\r\n";
  if (!rt.ParamString.empty()) head += "ParamString: " + rt.ParamString + "\r\n";
  head += "Message: " + std::string(message) + "\r\n\r\nStack:\r\n";
  // The result is dropped on purpose: after a failed write the stack below is still attempted.
  ssize_t ignored = ::write(fd, head.data(), head.size());
  (void)ignored;
  // At most 64 frames are listed. The symbols go straight to the descriptor without allocating
  // memory for them, which matters when the heap itself is damaged.
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  ::backtrace_symbols_fd(frames, count, fd);
  ::close(fd);
  return text;
}

void CrashExit(TRuntime& rt, std::string_view message) {
  const long long nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count();
  // Temporary files go first, so they are removed even if the report or its dialog never finishes.
  RemoveStopPaths();
  const TCrashReportPlan plan = PrepareCrashReport(rt, nowMs);
  const std::string text = WriteCrashReport(rt, message);
  if (plan.ShowDialog && Notifier()) {
    // An exception from the notifier is swallowed so that the exit below is still reached.
    try {
      Notifier()(text);
    } catch (...) {
    }
  }
  // Ends at once, running no destructors or atexit handlers, which could touch the state that
  // failed.
  std::_Exit(3);
}

void InstallCrashHandler(TRuntime& rt) {
  // The pointer is kept until the process ends, so the run must live that long.
  g_crashRuntime = &rt;
  // An own stack, so that a stack overflow can still be reported.
  static std::array<char, 256 * 1024> altStack;
  // An alternate stack belongs to the calling thread, so this has to run on the thread whose stack
  // overflow is to be reported. The buffer is static because the kernel keeps using its address.
  stack_t ss{};
  ss.ss_sp = altStack.data();
  ss.ss_size = altStack.size();
  ::sigaltstack(&ss, nullptr);
  struct sigaction sa{};
  sa.sa_sigaction = OnFatalSignal;
  // SA_ONSTACK makes the handler use the stack set above; SA_SIGINFO selects the three-argument
  // handler form.
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  // No other signals are blocked during the handler, so a different fatal signal can interrupt it;
  // the flags in OnFatalSignal cover that case.
  sigemptyset(&sa.sa_mask);
  for (int sig : kFatalSignals) ::sigaction(sig, &sa, nullptr);
  // A file-size limit (a full quota, ulimit -f) must not end the run in the
  // middle of a write: the write fails with EFBIG instead, and the failure
  // path of that file runs (the protocol: exit code, message, its temporary
  // file removed, the documents kept).
  ::signal(SIGXFSZ, SIG_IGN);
  std::set_terminate(OnTerminate);
}

}  // namespace ferian
