// The write cache of changed DBF tables: images of files kept in memory and
// written to disk all at once, and the end-of-program list of tables still
// open. Nothing in this program fills the cache; the flush at the end finds
// nothing to do, and the routines stand ready for the database layer.
#pragma once

#include <string>
#include <string_view>

namespace ferian {
class TRuntime;
}

namespace ferian::applib {

// The image of one cached file.
struct TDbfCacheImage {
  std::string bytes;
  // The file's last-write time after it was written.
  long long age = 0;
  // The time of the first failed write (a date-time); 1,000,000.0 after a
  // successful write.
  double failTime = 1000000.0;
};

// Writes the cached files (all, or those the blank-separated filter names)
// through a safe rewrite. A file whose folder is missing is not written. A
// write that keeps failing for more than 10 seconds tries to free the file and
// once more. Without a filter the whole cache is emptied afterwards.
void FlushDbfCache(TRuntime& rt, std::string_view fileFilter, bool showProgress);
// "Есть <n> незакрытых DBF" and one line per table still open, appended to
// the report file when one is set.
void ReportUnclosedDbf(TRuntime& rt);
// The name under which a file's folder entries are kept (the name itself when
// not mapped).
std::string MapCacheName(TRuntime& rt, std::string_view name);
// The file's name without folder and extension, upper-cased and enclosed in
// blanks, occurs in the upper-cased filter enclosed in blanks.
bool IsNameInFilter(std::string_view filter, std::string_view fileName);
// A file server would close other users' open handles on the file; Linux
// keeps no such sessions, so this only logs that it was asked.
void CloseNetFile(TRuntime& rt, std::string_view fileName);
// Always NT.
inline bool IsWindowsNT(bool& isNT) {
  isNT = true;
  return true;
}

}  // namespace ferian::applib
