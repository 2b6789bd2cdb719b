#include "core/startup/startup.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

#include "core/startup/batchexit.h"
#include "core/startup/cmdline.h"
#include "core/zorvel/dcfkinds.h"
#include "core/zorvel/errcatalog.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/legalacts.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/startup/configview.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian {


TInitReaders DefaultInitReaders() {
  TInitReaders r;
  r.settings.ReadDeclProgramSettings = [](TRuntime& rt) { ReadDeclProgramSettings(rt); };
  r.settings.ReadEdVersion = [](TRuntime& rt) {
    rt.WriteLog("Получение версии ЭД фоматов"_w);
    ReadEdSettings(rt, rt.ZrvPath);
    rt.WriteLog("Версия ЭД: "_w + rt.EdVersion);
    rt.WriteLog("Каталог ЭД: "_w + rt.EdDir);
    rt.WriteLog("Режимы ЭД: "_w + rt.EdGtdTypes);
  };
  r.settings.EdDir = [](TRuntime& rt) { return rt.EdDir; };
  r.settings.LoadDocKinds = [](TRuntime& rt) { return LoadDocKinds(rt); };
  // A kind of the document list, or one of the maker's electronic documents
  // that ChkDoc.ini lists for checking ("/STATICFORM").
  r.settings.IsDocKind = [](TRuntime& rt, std::string_view kind) {
    return rt.DocsList.FindDocKind(kind) != nullptr ||
           ListMatch(kind, rt.DocsList.VornKinds, BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Exact);
  };
  r.ReadReferenceList = [](TRuntime& rt) { ReadReferenceList(rt); };
  r.ReadUserErrorTexts = [](TRuntime& rt) { ReadUserErrorTexts(rt); };
  r.ReadUserErrors = [](TRuntime& rt) { ReadUserErrors(rt, KindCodes(rt)); };
  r.LoadDcfKinds = [](TRuntime& rt) { LoadDcfKinds(rt, rt.ZrvPath); };
  return r;
}

void TuneHeapForRun() {
  // By default glibc trims the heap once 128 KB at its top are free and
  // serves a block of 128 KB or more by a mapping of its own; the thresholds
  // then move with the largest block freed. A run's database statements and
  // record sets allocate and free such blocks one after another, so each one
  // cost a mapping and an unmapping, or a trim, a system call and page faults
  // apiece. Fixed thresholds keep them in the heap.
  constexpr int kTrimThreshold = 64 << 20;
  constexpr int kMmapThreshold = 8 << 20;
  ::mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  ::mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  BackHeapWithLargePages();
}

namespace {

constexpr std::uintptr_t kLargePage = std::uintptr_t{2} << 20;
// The heap reserved ahead of the run (address space only until touched):
// room for a batch run's state on large pages.
constexpr std::size_t kHeapReserve = std::size_t{8} << 20;
// The block that moves the heap's top onto a large page boundary; never freed
// and never touched beyond its header.
void* heapPadding = nullptr;

}  // namespace

// On this kind of machine a fresh page of memory costs tens of microseconds
// (the fault, the zeroing and the memory group's accounting); a run's heap
// of a few hundred pages cost more than its instructions. A large page is
// one fault for 512 pages. glibc serves the heap from the program break and
// hands out its top in address order, so: reserve the heap ahead (the top
// pad), find where its top starts (a probe block carved from it), let the
// system back the reserve from the next large page boundary on with large
// pages (transparent huge pages, where the system offers them on request),
// and then stretch the probe up to that boundary, so that what the run
// allocates next lies on the large pages. Nothing of the region is touched
// before the request, since a region already holding small pages keeps them.
bool BackHeapWithLargePages() {
  constexpr std::uintptr_t kHeader = 32;  // the probe's and the top's chunk headers
  if (heapPadding != nullptr) return false;
  ::mallopt(M_TOP_PAD, static_cast<int>(kHeapReserve + 2 * kLargePage));
  // Larger than the top's free space (keepcost), so that it comes from the
  // top's start and grows the break by the pad.
  const std::size_t kProbe = ((::mallinfo2().keepcost >> 12) + 16) << 12;
  const auto breakBefore = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  void* probe = ::malloc(kProbe);
  const auto breakAfter = reinterpret_cast<std::uintptr_t>(::sbrk(0));
  const auto at = reinterpret_cast<std::uintptr_t>(probe);
  // The probe must have grown the program break: another allocator (the
  // sanitizers'), or a heap that is not at the break, is left as it is.
  if (probe == nullptr || breakAfter <= breakBefore || at >= breakAfter || at + kProbe > breakAfter ||
      at + kProbe + kLargePage >= breakAfter) {
    ::free(probe);
    return false;
  }
  const std::uintptr_t boundary = (at + kProbe + kHeader + kLargePage) & ~(kLargePage - 1);
  const std::uintptr_t end = breakAfter & ~(kLargePage - 1);
  if (end <= boundary || ::madvise(reinterpret_cast<void*>(boundary), end - boundary, MADV_HUGEPAGE) != 0) {
    ::free(probe);
    return false;
  }
  // Stretched in place into the top: the top then starts at the boundary.
  void* stretched = ::realloc(probe, boundary - at - 8);
  if (stretched == nullptr) {
    ::free(probe);
    return false;
  }
  heapPadding = stretched;
  return stretched == probe;
}

void FixStartFolders(TRuntime& rt, std::string_view exeDir) {
  rt.WorkDir = IncludeTrailingPathDelimiter(exeDir);
  rt.ParvekDir = rt.WorkDir + "Parvek/";
  rt.AddRefDir = rt.ParvekDir + "Ref/";
  // The program folder may be read-only: the work folder lives with the scratch files.
  const std::string cache = DefaultCacheDir();
  rt.TempDir = (cache.empty() ? rt.ParvekDir : cache) + "CHK_TMP/";
  rt.UserDir = GetUserDataFolder(false);
  if (rt.UserDir.empty()) rt.UserDir = rt.WorkDir;
  // A settings file of the declaration program in the roaming user folder
  // moves the whole user folder there.
  const std::string iniParam = SettingsFileParam(rt.Params);
  if (!iniParam.empty()) {
    const std::string folder = ExtractFilePath(iniParam);
    const std::string roaming = GetUserDataFolder(true);
    if (!folder.empty() && !roaming.empty() && AnsiSameText(folder, roaming)) rt.UserDir = folder;
  }
}

void OpenRunLog(TRuntime& rt) {
  rt.SettingsFile = rt.UserDir + "Parvek.ini";
  bool on = HasLogSwitch(rt.Params);
  if (!on && FileExists(rt.SettingsFile)) {
    const TIniFile ini(rt.SettingsFile);
    on = IsYes(ini.ReadString("Options", "Log", "No"));
  }
  if (!on) return;
  // The log lives in the user folder, which a first run makes.
  const std::string file = rt.UserDir + "Dolmex.log";
  if ((DirectoryExists(rt.UserDir) || ForceDirectories(rt.UserDir)) && rt.log.Open(file)) return;
  SayOnStderr("Журнал работы не открыт: "_w + file);
}

void WriteStartBanner(TRuntime& rt) {
  const double fileDate = GetFileDate("");
  rt.WriteLog("---------- Фериан ----------"_w);
  rt.WriteLog("Версия: "_w + GetFileVersionText(rt, "") + " от "_w + LogDateText(fileDate, true));
  rt.WriteLog("");
  rt.StartTime = rt.clock.Now();
  rt.WriteLog("Время запуска: "_w + LogDateText(rt.StartTime, true) + " " + LogTimeText(rt.StartTime));
  rt.WriteLog("");
  rt.WriteLog("---Начальные параметры---"_w);
  rt.WriteLog("WorkDir: " + rt.WorkDir);
  rt.WriteLog("ParvekDir: " + rt.ParvekDir);
  rt.WriteLog("AddRefDir: " + rt.AddRefDir);
  rt.WriteLog("TempDir: " + rt.TempDir);
  rt.WriteLog("Каталог пользователя: "_w + rt.UserDir);
}

void DecideBatchRun(TRuntime& rt) {
  rt.CheckState.RefInfo = TRefInfo{};
  rt.CheckState.CurrentDoc = nullptr;
  rt.CheckState.CurrentTable = nullptr;
  rt.CommandLineMode = IsCommandLineRun(rt.Params);
  rt.CheckState.MethodNo = 0;
  rt.WriteLog(rt.CommandLineMode ? "Запуск командной строкой: Да"_w : "Запуск командной строкой: Нет"_w);
  rt.WriteLog("");
  rt.CheckState.CrashPhase = TCrashPhase::None;
}

bool InitProgram(TRuntime& rt, const TInitReaders& readers) {
  rt.GtProtocolMode = IsGtProtocolRun(rt.Params, rt.CommandLineMode);
  rt.WriteLog("---Инициализация программы---"_w);
  const bool ok = ReadSettings(rt, readers.settings);
  if (ok) {
    if (readers.ReadReferenceList) readers.ReadReferenceList(rt);
    if (readers.ReadUserErrorTexts) readers.ReadUserErrorTexts(rt);
    if (readers.ReadUserErrors) readers.ReadUserErrors(rt);
  }
  FindDeclProgramKinds(rt, readers);
  // Without the document kinds a batch run checks nothing: its caller must
  // not read that as a check without findings. (A refused command line has
  // said so already.)
  if (!ok && rt.CommandLineMode)
    RefuseBatchRun(rt, "Ошибка инициализации: не загружены виды документов из "_w + rt.ParvekDir);
  return ok;
}

void FindDeclProgramKinds(TRuntime& rt, const TInitReaders& readers) {
  rt.SiblingPresent = !rt.ZrvPath.empty() && !FindNameInFolder(rt.ZrvPath, kSiblingExeName).empty();
  if (readers.LoadDcfKinds) readers.LoadDcfKinds(rt);
}

void RereadDeclProgramSettings(TRuntime& rt, const TInitReaders& readers) {
  ReadDeclProgramSetup(rt, readers.settings);
  // The reference list of the reference folder now set (which the
  // declaration program's settings may have named): the titles of the
  // references page and of the findings and questions that name a reference.
  ReadReferenceTitles(rt);
  FindDeclProgramKinds(rt, readers);
  rt.DocsList.UseDeclProgramFolder(rt.ZrvPath);
  rt.LookupCache.Clear();
}

void SaveOnClose(TRuntime& rt) {
  if (rt.KeepSettingsFile) return;
  SaveSettings(rt);
  rt.DocsList.SaveBoxSelections();
}

void CleanUpWorkFolder(TRuntime& rt) {
  if (!rt.TempDir.empty() && DirectoryExists(rt.TempDir))
    DeleteFolderTree(rt, rt.TempDir, TRemoveFolders::Remove, "*.dbf");
}

std::string GetTempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return IncludeTrailingPathDelimiter(tmp && *tmp ? tmp : "/tmp");
}

bool IsConfigOnlyRun(const TRuntime& rt) { return rt.CommandLineMode && HasSwitch(rt, "/S"); }

void LogInitDone(TRuntime& rt, std::string_view mainFormName) {
  rt.WriteLog("Основное окно программы: "_w + std::string(mainFormName));
  rt.WriteLog("");
  const double now = rt.clock.Now();
  rt.WriteLog("Иницализация завершена: "_w + LogDateText(now) + " " + LogTimeText(now));
  rt.WriteLog(std::string(42, '-'));
  rt.WriteLog("");
}

}  // namespace ferian
