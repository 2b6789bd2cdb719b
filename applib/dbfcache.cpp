/*
 * Writes in-memory images of DBF files to disk and reports the tables still open. FlushDbfCache
 * walks the cache under DbfCacheLock and passes each chosen image to WriteCachedFile, which notes
 * the outcome in the image's failTime and, after a success, removes the folder entries found
 * through MapCacheName. The cache, the name map and the folder entries are shared state in
 * AppLib(rt).
 */
#include "applib/dbfcache.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "applib/appstate.h"
#include "applib/logfiles.h"
#include "applib/progress.h"
#include "core/files/fileio.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textutil.h"

namespace ferian::applib {

namespace {

// Date-times count days, so this value and the next lie far above the present time. A failTime
// later than now therefore means that no failure period is running.
constexpr double kWrittenFailTime = 1000000.0;
constexpr double kFreedFailTime = 100000.0;
constexpr double kFreeAfterDays = 10.0 / 86400.0;  // 10 seconds

long long FileAge(const std::string& file) {
  struct stat st{};
  return ::stat(file.c_str(), &st) == 0 ? static_cast<long long>(st.st_mtime) : 0;
}

// Drops the folder entries below the file's mapped name.
void PruneFolderEntries(TRuntime& rt, const std::string& file) {
  const std::string mapped = MapCacheName(rt, file);
  auto& entries = AppLib(rt).DbfFolderEntries;
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&mapped](const std::string& entry) {
                                 // The size test must come first because it guards the read at
                                 // mapped.size(). Asking for a separator there keeps "DATA2/X"
                                 // when the mapped name is "DATA".
                                 return entry.size() > mapped.size() && StartsText(mapped, entry) &&
                                        (entry[mapped.size()] == '\\' || entry[mapped.size()] == '/');
                               }),
                entries.end());
}

// Writes one cached file; false (after the message) when it stays unwritten.
bool WriteCachedFile(TRuntime& rt, const std::string& file, TDbfCacheImage& image) {
  // One call makes at most two attempts. A first failure only records its time; a failure 11
  // seconds later asks for the file to be freed and tries again at once. If that fails too,
  // failTime is 100000, which is not below now, so the call ends.
  for (;;) {
    if (WriteFileAtomic(file, image.bytes)) {
      image.age = FileAge(file);
      image.failTime = kWrittenFailTime;
      PruneFolderEntries(rt, file);
      return true;
    }
    const std::string error = "Cannot create file \"" + file + "\". " + std::strerror(errno);
    // Taken before the message box, so the time the box stays open does not count towards the 10
    // seconds.
    const double now = rt.clock.Now();
    const bool failingLong = image.failTime < now && now - image.failTime > kFreeAfterDays;
    ShowMessageBox(rt, error, TMsgKind::Error);
    if (!failingLong) {
      // The minimum keeps the earliest failure; repeated failures do not restart the period.
      image.failTime = std::min(image.failTime, now);
      return false;
    }
    CloseNetFile(rt, file);
    image.failTime = kFreedFailTime;  // the next failure starts a new period
  }
}

}  // namespace

void FlushDbfCache(TRuntime& rt, std::string_view fileFilter, bool showProgress) {
  TAppLibState& state = AppLib(rt);
  // Held through all writes and their message boxes, so other threads that need the cache wait.
  // Being recursive, it can be taken again by this thread.
  std::lock_guard<std::recursive_mutex> hold(state.DbfCacheLock);
  if (state.DbfCache.empty() || !state.DbfCacheEnabled) return;
  if (!fileFilter.empty()) showProgress = false;
  if (showProgress) StartProgress(rt, "Сохраняю файлы"_w, static_cast<int>(state.DbfCache.size()), true);
  int step = 0;
  for (auto it = state.DbfCache.begin(); it != state.DbfCache.end();) {
    if (showProgress) StepProgress(rt, step++, true, "");
    const std::string file = it->first;
    const bool chosen = fileFilter.empty() || IsNameInFilter(fileFilter, file);
    // The folder is tested before the write, so a missing folder brings no error message.
    if (chosen && DirectoryExists(ExtractFilePath(file)) && WriteCachedFile(rt, file, it->second)) {
      it = state.DbfCache.erase(it);
      continue;
    }
    ++it;
  }
  if (showProgress) EndProgress(rt);
  // A full flush also drops the images that were not written; after a filtered flush they stay for
  // a later attempt.
  if (fileFilter.empty()) state.DbfCache.clear();
}

void ReportUnclosedDbf(TRuntime& rt) {
  TAppLibState& state = AppLib(rt);
  std::lock_guard<std::recursive_mutex> hold(state.DbfCacheLock);
  if (state.OpenDbfTables.empty() || state.DbfReportFile.empty()) return;
  AppendLogCapped(rt, "Есть "_w + std::to_string(state.OpenDbfTables.size()) + " незакрытых DBF"_w,
                  state.DbfReportFile, 0);
  for (const std::string& table : state.OpenDbfTables) AppendLogCapped(rt, table, state.DbfReportFile, 0);
}

std::string MapCacheName(TRuntime& rt, std::string_view name) {
  const std::string key = AnsiLowerCase(name) + "=";
  // The "=" in the key stops "a" from matching a line for "ab". Only the name is lower-cased, so a
  // line matches only if its left side is in lower case already.
  for (const std::string& line : AppLib(rt).DbfNameMap)
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  return std::string(name);
}

bool IsNameInFilter(std::string_view filter, std::string_view fileName) {
  const std::string name = " " + AnsiUpperCase(ExtractFileNameNoExt(ReplaceCharsWith(fileName, "\\", '/'))) + " ";
  return (" " + AnsiUpperCase(filter) + " ").find(name) != std::string::npos;
}

void CloseNetFile(TRuntime& rt, std::string_view fileName) {
  rt.WriteLog("Файл "_w + std::string(fileName) +
              " занят: открытые другими пользователями файлы на этом компьютере не закрываются"_w);
}

}  // namespace ferian::applib
