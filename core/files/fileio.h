// Files and folders: paths as the declaration program writes them turned into
// native ones, names found without regard to case, whole-file reads and the
// safe rewrite (a new file created exclusively in the same folder, renamed
// over the old one, so that a failure leaves the old file as it was).
//
// Folder texts end with '/'.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct stat;

namespace ferian {

// Drive letters of Windows paths mapped onto native folders, read from the
// setting DriveMap of our own settings file: "C=/srv/zorvel;D=/mnt/data".
class TDriveMap {
 public:
  void Parse(std::string_view setting);
  // The native root of a drive letter, or empty when it is not mapped.
  std::string Root(char drive) const;
  bool Empty() const { return roots_.empty(); }

 private:
  std::map<char, std::string> roots_;
};

// A path read from the declaration program's files (may hold '\' and a drive
// letter) as a native path. Unmapped drive letters are dropped, leaving the
// path absolute from '/'. Each component is then resolved without regard to
// case where the exact name does not exist.
std::string NativePath(std::string_view path, const TDriveMap& drives);

// Finds an existing path whose components match without regard to case
// (Latin and Cyrillic). Returns the path as it exists, or the input unchanged
// when some component cannot be found.
std::string ResolvePathCase(std::string_view path);
// Finds a file or folder by name without regard to case inside a folder;
// empty when there is none.
std::string FindNameInFolder(std::string_view folder, std::string_view name);

// The last path delimiter ('/' or '\\'), or npos. A short text (a box id,
// a file name) is walked back byte by byte; in a longer one (a table's
// path, its name short) the last "/" and then a "\\" after it are each found
// by a search that runs over words.
inline constexpr std::size_t kShortPath = 24;
inline std::size_t LastDelimiter(std::string_view path) {
  if (path.size() <= kShortPath) {
    for (std::size_t i = path.size(); i > 0; --i)
      if (path[i - 1] == '/' || path[i - 1] == '\\') return i - 1;
    return std::string_view::npos;
  }
  const char* const begin = path.data();
  std::size_t at = 0;  // just after the last delimiter found
  if (const void* slash = ::memrchr(begin, '/', path.size()))
    at = static_cast<std::size_t>(static_cast<const char*>(slash) - begin) + 1;
  if (const void* back = ::memrchr(begin + at, '\\', path.size() - at))
    at = static_cast<std::size_t>(static_cast<const char*>(back) - begin) + 1;
  return at == 0 ? std::string_view::npos : at - 1;
}

std::string IncludeTrailingPathDelimiter(std::string_view path);
std::string ExcludeTrailingPathDelimiter(std::string_view path);
std::string ExtractFilePath(std::string_view path);   // with the trailing '/'
std::string ExtractFileName(std::string_view path);
// The same as a view of the path: the part after the last '/' or '\\'.
inline std::string_view FileNamePart(std::string_view path) {
  const std::size_t slash = LastDelimiter(path);
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}
std::string ExtractFileExt(std::string_view path);    // with the dot, or empty
std::string ChangeFileExt(std::string_view path, std::string_view ext);
std::string ExtractFileNameNoExt(std::string_view path);

// A path made absolute against the current folder, its "." and ".." parts
// resolved by name (links are not followed); a trailing '/' stays.
std::string AbsolutePath(std::string_view path);

bool FileExists(std::string_view path);       // a regular file (links followed)
bool DirectoryExists(std::string_view path);
bool ForceDirectories(std::string_view path);
long long FileSizeOf(std::string_view path);  // -1 when missing
// Plain file names (no folders) in a folder, sorted; empty when it cannot be read.
std::vector<std::string> ListFiles(std::string_view folder);
std::vector<std::string> ListFolders(std::string_view folder);

// Reads a whole file; false (and empty bytes) when it cannot be opened or read.
bool ReadWholeFile(std::string_view path, std::string& bytes);
// Writes all bytes to an open descriptor, resuming after interrupted and
// partial writes; false on the first failing write.
bool WriteAll(int fd, std::string_view bytes);
// Writes through a temporary file in the same folder renamed over the target.
bool WriteFileAtomic(std::string_view path, std::string_view bytes);
// The same for a file made piece by piece, so that a large file need not be
// held whole: next fills the piece it is given (empty at each call) and
// returns false after the last; it may throw, which leaves the target as it
// was and goes on to the caller.
bool WriteFileAtomic(std::string_view path, const std::function<bool(std::string& piece)>& next);
// Copies a file; with overwrite off an existing target is left alone (false).
bool CopyFileTo(std::string_view from, std::string_view to, bool overwrite);
// A file name read from a settings file names something inside the folder it
// is taken in: not absolute (nor a drive letter), and no ".." part leading
// above that folder ('/' and '\\' both separate parts).
bool IsNameInsideFolder(std::string_view name);
// Deletes one plain file by exact name (never a folder, never through a link).
bool DeleteOneFile(std::string_view path);

// What tells that a file was written again: its size, modification and
// change times (to the nanosecond), inode and device, and whether it is a
// plain file; all zero when missing.
struct TFileStamp {
  long long Size = 0;
  long long ModifiedNs = 0;
  long long ChangedNs = 0;
  unsigned long long Inode = 0;
  unsigned long long Device = 0;
  bool Regular = false;
  bool operator==(const TFileStamp&) const = default;
};
// The stamp of the entry itself (a link is not followed).
TFileStamp FileStampOf(std::string_view path);
// The stamp of the file a path leads to, through links.
TFileStamp TargetStampOf(std::string_view path);
// The stamp of a status already asked for (stat, lstat or fstat).
TFileStamp FileStampOf(const struct stat& status);

// The user folder ($XDG_DATA_HOME/Vorn/Zrv/, default ~/.local/share/Vorn/Zrv/)
// and the scratch folder ($XDG_CACHE_HOME/Vorn/Zrv/), not created here.
std::string DefaultUserDir();
std::string DefaultCacheDir();
// The folder of the running executable, with '/'.
std::string ExecutableDir();

}  // namespace ferian
