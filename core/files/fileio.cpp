/*
 * Turns drive-letter paths with backslashes into paths of the host, finds names whatever their
 * case, and reads, lists, replaces and deletes files. NativePath puts the drive's root in front
 * and hands the path to ResolvePathCase, which takes a spelling that exists as it is and asks the
 * folder listings only on a miss. Those listings are shared by the whole process under one mutex
 * and checked against the folder's stamp at each question. Both forms of WriteFileAtomic, and
 * CopyFileTo through them, end in WriteThroughTemporary, where a single rename puts the finished
 * content in place.
 */
#include "core/files/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "core/files/folderlisting.h"
#include "core/startup/stopsignal.h"
#include "core/text/text.h"
#include "core/text/textview.h"

namespace ferian {

// ---- drive map ------------------------------------------------------------

void TDriveMap::Parse(std::string_view setting) {
  // The new setting replaces the old one whole. "c=/srv/c; D = /data/" gives C the root "/srv/c/"
  // and D "/data/"; an item without "=", with a longer letter part or with an empty root is passed
  // over, and the later of two items for one letter wins.
  roots_.clear();
  for (const std::string& item : SplitText(setting, ";")) {
    const std::size_t eq = item.find('=');
    if (eq == std::string::npos) continue;
    const std::string letter = Trim(item.substr(0, eq));
    const std::string root = Trim(item.substr(eq + 1));
    if (letter.size() != 1 || !IsLatinLetter(letter[0]) || root.empty()) continue;
    roots_[UpCaseChar(letter[0])] = IncludeTrailingPathDelimiter(root);
  }
}

// Empty for a letter without a root; NativePath then starts at "/".
std::string TDriveMap::Root(char drive) const {
  const auto it = roots_.find(UpCaseChar(drive));
  return it == roots_.end() ? std::string() : it->second;
}

// With D at "/data/", "D:\Docs\a.txt" becomes "/data/Docs/a.txt", and without a root for D
// "/Docs/a.txt". "D:a.txt" is taken from the drive's root as well, as no current folder is kept
// per drive.
std::string NativePath(std::string_view path, const TDriveMap& drives) {
  std::string p(path);
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.size() >= 2 && p[1] == ':' && IsLatinLetter(p[0])) {
    const std::string root = drives.Root(p[0]);
    std::string rest = p.substr(2);
    while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
    p = (root.empty() ? std::string("/") : root) + rest;
  }
  return ResolvePathCase(p);
}

// ---- names without regard to case -----------------------------------------

namespace {

// The entries of a folder in the order the file system gives them, as
// readdir gives them, read straight from the kernel into a buffer on the
// stack: opendir asks the heap for 32 KB and the file system for the
// folder's status every time, and a run looks into folders hundreds of times.
class TFolderEntries {
 public:
  // O_DIRECTORY makes the open fail for anything but a folder; fd_ is then negative and Next
  // answers null from the start.
  explicit TFolderEntries(const std::string& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK)) {}
  ~TFolderEntries() {
    if (fd_ >= 0) ::close(fd_);
  }
  // The object owns its descriptor: a copy would close the same number twice, perhaps after it was
  // given to another file.
  TFolderEntries(const TFolderEntries&) = delete;
  TFolderEntries& operator=(const TFolderEntries&) = delete;

  // The next entry; null at the end or when the folder cannot be read.
  const dirent64* Next() {
    if (fd_ < 0) return nullptr;
    if (at_ >= filled_) {
      ssize_t got;
      do got = ::getdents64(fd_, buffer_, sizeof(buffer_));
      while (got < 0 && errno == EINTR);
      // Zero is the end and a negative number an error; the caller sees null for both.
      if (got <= 0) return nullptr;
      filled_ = static_cast<std::size_t>(got);
      at_ = 0;
    }
    // The entry lies in the buffer itself, so its name holds only until a later call refills it;
    // callers copy the name before they ask for the next one.
    const auto* entry = reinterpret_cast<const dirent64*>(buffer_ + at_);
    // Records differ in length with their names, so only d_reclen leads to the next one.
    at_ += entry->d_reclen;
    return entry;
  }

 private:
  int fd_;
  std::size_t at_ = 0, filled_ = 0;
  alignas(dirent64) char buffer_[8192];
};

}  // namespace

bool TFolderListing::Has(std::string_view name) const {
  return exact_.Find(TExactTextHash{}(name), [&](std::uint32_t e) { return Name(e) == name; }) !=
         TFlatTable<>::kNone;
}

// The exact spelling goes first: with "Readme" and "README" in one folder, "README" finds itself,
// while "readme" gets whichever the folder listed first. The view returned points into the
// listing, which the caller must keep alive while using it.
std::string_view TFolderListing::Find(std::string_view name) const {
  std::uint32_t entry = exact_.Find(TExactTextHash{}(name), [&](std::uint32_t e) { return Name(e) == name; });
  if (entry == TFlatTable<>::kNone)
    entry = folded_.Find(TUpperCasedHash{}(name), [&](std::uint32_t e) { return TUpperCasedEqual{}(Name(e), name); });
  return entry == TFlatTable<>::kNone ? std::string_view() : Name(entry);
}

// The listings kept for the program, by folder as asked. A folder's times
// come from the kernel's coarse clock: a change within one tick of an
// earlier one may leave them as they were, so a listing read within that
// time of the folder's last change is used once and read again at the next
// question. The listings are few (the folders of the declaration program and
// of the documents); past the bound they are all dropped and read anew.
class TFolderListings {
 public:
  static TFolderListings& Instance() {
    static TFolderListings listings;
    return listings;
  }

  // Null where the folder is missing or is no folder. The caller shares ownership, so a listing in
  // use outlives its replacement or the dropping of all of them.
  std::shared_ptr<const TFolderListing> Listing(std::string_view folder) {
    const std::string dir = folder.empty() ? std::string(".") : std::string(folder);
    struct stat status{};
    if (::stat(dir.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return nullptr;
    // The stamp is taken before the entries are read: a change in between leaves the listing with
    // the older stamp, and the next question reads the folder again.
    const TFileStamp stamp = FileStampOf(status);
    // Held through the reading too, so the iterator found below stays valid and two threads do not
    // read the same folder at once.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto kept = kept_.find(dir);
    if (kept != kept_.end() && kept->second->trusted_ && kept->second->stamp_ == stamp) return kept->second;
    std::shared_ptr<const TFolderListing> listing = Read(dir, stamp);
    if (kept != kept_.end()) {
      kept->second = listing;
    } else {
      if (kept_.size() >= kMaxFolders) kept_.clear();
      kept_.emplace(dir, listing);
    }
    return listing;
  }

 private:
  static constexpr std::size_t kMaxFolders = 256;
  // Longer than a tick of the coarse clock (a jiffy: 10 ms at the least
  // frequency of the kernel's timer).
  static constexpr long long kClockTickNs = 20'000'000;

  static std::shared_ptr<const TFolderListing> Read(const std::string& dir, const TFileStamp& stamp) {
    auto listing = std::make_shared<TFolderListing>();
    listing->stamp_ = stamp;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const long long nowNs = static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
    // A folder changed at 1000 ms and read at 1015 ms is not trusted (1020 is not below 1015);
    // read at 1030 ms it is. A stamp ahead of the clock is not trusted either.
    listing->trusted_ = std::max(stamp.ModifiedNs, stamp.ChangedNs) + kClockTickNs < nowNs;
    TFolderEntries entries(dir);
    // The first reading tells whether the folder can be read at all.
    const dirent64* entry = entries.Next();
    listing->read_ = entry != nullptr;
    for (; entry != nullptr; entry = entries.Next()) {
      const std::string_view name = entry->d_name;
      // All names stand in one text, each known by offset and length: ".", ".." and "a" give
      // {0,1}, {1,2} and {3,1}. The offset must be taken before the name is appended.
      listing->entries_.push_back({static_cast<std::uint32_t>(listing->names_.size()),
                                   static_cast<std::uint32_t>(name.size())});
      listing->names_.append(name);
    }
    const std::size_t count = listing->entries_.size();
    listing->exact_.Reset(count);
    listing->folded_.Reset(count);
    // The tables are filled only once all names are in, since appending may move the text that the
    // names are read from.
    for (std::uint32_t k = 0; k < count; ++k) {
      const std::string_view name = listing->Name(k);
      bool added = false;
      // The comparison always says no: a folder does not hold the same exact name twice, so there
      // is nothing to compare.
      listing->exact_.Insert(TExactTextHash{}(name), k, [](std::uint32_t) { return false; }, added);
      // The first of each name in any case stays.
      listing->folded_.Insert(TUpperCasedHash{}(name), k,
                              [&](std::uint32_t e) { return TUpperCasedEqual{}(listing->Name(e), name); }, added);
    }
    return listing;
  }

  // Guards kept_ alone; the listings are handed out as const and need no lock to be read.
  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const TFolderListing>> kept_;
};

std::shared_ptr<const TFolderListing> KeptFolderListing(std::string_view folder) {
  return TFolderListings::Instance().Listing(folder);
}

// The name as the folder spells it, copied so that it outlives the listing. Empty means either no
// match or a folder that could not be listed.
std::string FindNameInFolder(std::string_view folder, std::string_view name) {
  const std::shared_ptr<const TFolderListing> listing = KeptFolderListing(folder);
  return listing ? std::string(listing->Find(name)) : std::string();
}

// With only /srv/Docs/A.txt on disk, "/srv/docs/a.txt" grows as "/srv/", "/srv/Docs/",
// "/srv/Docs/A.txt/" and loses its last slash. If any part has no match, the path comes back
// exactly as given, with no part corrected.
std::string ResolvePathCase(std::string_view path) {
  if (path.empty()) return {};
  struct stat st{};
  const std::string whole(path);
  // The usual case costs one call. lstat lets a link count as found even where its target is
  // missing.
  if (::lstat(whole.c_str(), &st) == 0) return whole;
  const bool absolute = path.front() == '/';
  const bool trailing = path.back() == '/';
  std::string resolved = absolute ? "/" : "";
  const auto parts = SplitText(path, "/");
  bool first = true;
  for (const std::string& part : parts) {
    if (part.empty() || part == ".") continue;
    const std::string base = resolved.empty() ? std::string(".") : resolved;
    std::string candidate = resolved + part;
    // ".." is never looked up by name; it stays in the path for the system to follow.
    if (part != ".." && ::lstat(candidate.c_str(), &st) != 0) {
      const std::string name = FindNameInFolder(base, part);
      if (name.empty()) return whole;
      candidate = resolved + name;
    }
    resolved = candidate + "/";
    first = false;
  }
  (void)first;
  // Each step left a slash at the end; it stays only where the caller gave one, or where the
  // result is the root itself.
  if (!trailing && !resolved.empty() && resolved != "/") resolved.pop_back();
  return resolved;
}

// ---- path texts -------------------------------------------------------------

std::string IncludeTrailingPathDelimiter(std::string_view path) {
  std::string p(path);
  if (p.empty() || p.back() != '/') p.push_back('/');
  return p;
}

// A lone "/" stays, so the root never turns into an empty path.
std::string ExcludeTrailingPathDelimiter(std::string_view path) {
  std::string p(path);
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The delimiter stays at the end, so folder and name joined give the path again;
// WriteThroughTemporary builds its temporary name on this. Empty where there is no delimiter.
std::string ExtractFilePath(std::string_view path) {
  const std::size_t slash = LastDelimiter(path);
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string ExtractFileName(std::string_view path) { return std::string(FileNamePart(path)); }

// The dot is part of the result: "a.tar.gz" gives ".gz", ".profile" gives all of itself, and
// "a.d/file" gives nothing, as the search stops at the delimiter.
std::string ExtractFileExt(std::string_view path) {
  // The last dot after the last delimiter.
  for (std::size_t i = path.size(); i > 0; --i) {
    const char c = path[i - 1];
    if (c == '.') return std::string(path.substr(i - 1));
    if (c == '/' || c == '\\') break;
  }
  return {};
}

// The new extension brings its own dot: "a/b.txt" with ".bak" gives "a/b.bak". A path without an
// extension gets it appended.
std::string ChangeFileExt(std::string_view path, std::string_view ext) {
  const std::string cur = ExtractFileExt(path);
  return std::string(path.substr(0, path.size() - cur.size())) + std::string(ext);
}

std::string ExtractFileNameNoExt(std::string_view path) {
  const std::string name = ExtractFileName(path);
  return name.substr(0, name.size() - ExtractFileExt(name).size());
}

// ---- file system ------------------------------------------------------------

bool FileExists(std::string_view path) {
  // stat follows links, so a link to a regular file counts; a folder, a device or a dangling link
  // does not.
  struct stat st{};
  return !path.empty() && ::stat(std::string(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(std::string_view path) {
  struct stat st{};
  return !path.empty() && ::stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ForceDirectories(std::string_view path) {
  const std::string p = ExcludeTrailingPathDelimiter(path);
  if (p.empty()) return false;
  if (DirectoryExists(p)) return true;
  // Parents are made first: "a/b/c" asks for "a/b", which asks for "a", whose parent is empty and
  // ends the recursion.
  const std::string parent = ExcludeTrailingPathDelimiter(ExtractFilePath(p));
  if (!parent.empty() && parent != p && !ForceDirectories(parent)) return false;
  return ::mkdir(p.c_str(), 0755) == 0 || errno == EEXIST;
}

// -1 marks a failure, as 0 is the size of an empty file.
long long FileSizeOf(std::string_view path) {
  struct stat st{};
  if (::stat(std::string(path).c_str(), &st) != 0) return -1;
  return static_cast<long long>(st.st_size);
}

namespace {
std::vector<std::string> ListEntries(std::string_view folder, bool wantDirs) {
  std::vector<std::string> names;
  const std::string dir = folder.empty() ? std::string(".") : std::string(folder);
  TFolderEntries entries(dir);
  while (const dirent64* e = entries.Next()) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // The entry's type as the folder reports it; a link (followed) or an
    // entry of unknown type is asked of the file system.
    bool wanted = false;
    if (e->d_type == DT_DIR || e->d_type == DT_REG) {
      // For a regular file the left side is false, so it is wanted just when folders are not.
      wanted = (e->d_type == DT_DIR) == wantDirs;
    } else {
      const std::string full = IncludeTrailingPathDelimiter(dir) + name;
      wanted = wantDirs ? DirectoryExists(full) : FileExists(full);
    }
    if (wanted) names.push_back(name);
  }
  // The file system's order is arbitrary; sorting by bytes makes the result repeatable, with "B"
  // before "a".
  std::sort(names.begin(), names.end());
  return names;
}
}  // namespace

std::vector<std::string> ListFiles(std::string_view folder) { return ListEntries(folder, false); }
std::vector<std::string> ListFolders(std::string_view folder) { return ListEntries(folder, true); }

bool ReadWholeFile(std::string_view path, std::string& bytes) {
  bytes.clear();
  // Opened without blocking: a FIFO or device in a file's place is refused
  // below instead of stopping the run in open().
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st{};
  // Asked of the open descriptor, not of the path, so the file checked is the very file read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // The size is taken once: bytes appended later are not read, and a file that reports size 0
  // gives true with no bytes.
  bytes.resize(static_cast<std::size_t>(st.st_size));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  // A read error or a file that shrank meanwhile ends here; the caller never gets part of the
  // content.
  if (done != bytes.size()) {
    bytes.clear();
    return false;
  }
  return true;
}

// write may take fewer bytes than offered: of 10 with 4 taken, the next call offers the remaining
// 6. A result of 0 counts as failure, as repeating it might never end.
bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

namespace {

// The temporary file beside the target, written by write, flushed and
// renamed over the target; removed on any failure (an exception included),
// and by a stop signal that ends the program before (core/startup/stopsignal.h).
bool WriteThroughTemporary(std::string_view path, const std::function<bool(int fd)>& write) {
  const std::string target(path);
  // The temporary file shares the target's folder because rename cannot cross file systems.
  const std::string dir = ExtractFilePath(target);
  const std::string name = ExtractFileName(target);
  if (name.empty()) return false;
  // mkstemp creates the temporary file exclusively.
  std::string tmpl = dir + "." + name + ".XXXXXX";
  // mkstemp writes the chosen name over the X's, so it needs a writable buffer with its own
  // terminator.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  const int fd = ::mkstemp(buf.data());
  if (fd < 0) return false;
  const std::string tmp(buf.data());
  const TStopPath registered(tmp, TStopPathKind::File);
  bool ok = false;
  try {
    ok = write(fd);
  } catch (...) {
    ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  // Flushed before the rename, so that a crash does not leave the target's name on content that
  // never reached the disk.
  if (ok && ::fsync(fd) != 0) ok = false;
  // Keep the permissions of the file being replaced.
  struct stat old{};
  // mkstemp creates the file with mode 0600, so the mode has to be set here: a target of 0640
  // stays 0640, and a new file gets 0644 whatever the umask.
  if (ok && ::stat(target.c_str(), &old) == 0) ::fchmod(fd, old.st_mode & 07777);
  else if (ok) ::fchmod(fd, 0644);
  // close can be the first to report a failed write, on network file systems for one, so its
  // result counts before the rename.
  if (::close(fd) != 0) ok = false;
  // Whoever opens the target sees the old content or the new, never a mixture. A link in the
  // target's place is itself replaced, not followed.
  if (ok && ::rename(tmp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

bool WriteFileAtomic(std::string_view path, std::string_view bytes) {
  return WriteThroughTemporary(path, [bytes](int fd) { return WriteAll(fd, bytes); });
}

// next fills the piece and tells whether more follow; the piece that comes with false is still
// written, so "ab" with true and "c" with false give "abc". An exception from next removes the
// temporary file and goes on to the caller.
bool WriteFileAtomic(std::string_view path, const std::function<bool(std::string& piece)>& next) {
  return WriteThroughTemporary(path, [&next](int fd) {
    std::string piece;
    for (bool more = true; more;) {
      piece.clear();
      more = next(piece);
      if (!WriteAll(fd, piece)) return false;
    }
    return true;
  });
}

// The source is read whole before the target is touched, so a failed read leaves the target as it
// was.
bool CopyFileTo(std::string_view from, std::string_view to, bool overwrite) {
  if (!overwrite && FileExists(to)) return false;
  std::string bytes;
  if (!ReadWholeFile(from, bytes)) return false;
  return WriteFileAtomic(to, bytes);
}

// Judges the text alone, without asking the file system. The depth must not fall below zero at any
// step: "a/../b" runs 1, 0, 1 and passes, "a/../../b" reaches -1 and fails.
bool IsNameInsideFolder(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;
  int depth = 0;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") {
      if (--depth < 0) return false;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return true;
}

// "." and ".." are removed in the text, without following links, and the path need not exist:
// "/a/b/../c" gives "/a/c". Where the current folder cannot be told, the path comes back as given.
std::string AbsolutePath(std::string_view path) {
  if (path.empty()) return {};
  std::filesystem::path p{std::string(path)};
  if (p.is_relative()) {
    std::error_code ec;
    const std::filesystem::path current = std::filesystem::current_path(ec);
    if (ec) return std::string(path);
    p = current / p;
  }
  return p.lexically_normal().string();
}

// lstat looks at the entry itself, so a link is refused instead of being followed, as are folders
// and devices.
bool DeleteOneFile(std::string_view path) {
  struct stat st{};
  const std::string p(path);
  if (p.empty() || ::lstat(p.c_str(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) return false;
  return ::unlink(p.c_str()) == 0;
}

// Size and modification time alone can survive a change: the status time moves even when the other
// is set back, and inode and device tell a file renamed into place from the one before.
TFileStamp FileStampOf(const struct stat& status) {
  const auto ns = [](const timespec& t) { return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec; };
  return {static_cast<long long>(status.st_size), ns(status.st_mtim), ns(status.st_ctim),
          static_cast<unsigned long long>(status.st_ino), static_cast<unsigned long long>(status.st_dev),
          S_ISREG(status.st_mode)};
}

// A link gives its own stamp here, its target's in TargetStampOf; both give a default stamp where
// the status cannot be had.
TFileStamp FileStampOf(std::string_view path) {
  struct stat st{};
  if (::lstat(std::string(path).c_str(), &st) != 0) return {};
  return FileStampOf(st);
}

TFileStamp TargetStampOf(std::string_view path) {
  struct stat st{};
  if (::stat(std::string(path).c_str(), &st) != 0) return {};
  return FileStampOf(st);
}

namespace {
std::string XdgFolder(const char* var, const char* fallback) {
  const char* v = std::getenv(var);
  std::string base;
  // Only an absolute value of the variable counts. Otherwise HOME leads, so /home/u gives
  // "/home/u/.cache/Vorn/Zrv/" for the cache, and "/tmp" stands in for an unset or empty HOME. The
  // folder is not created here.
  if (v && *v == '/') {
    base = v;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home && *home ? home : "/tmp") + "/" + fallback;
  }
  return IncludeTrailingPathDelimiter(base) + "Vorn/Zrv/";
}
}  // namespace

std::string DefaultUserDir() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string DefaultCacheDir() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }

std::string ExecutableDir() {
  char buf[4096];
  // readlink adds no terminator, so one byte is kept free for it.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof(buf) - 1);
  if (n <= 0) return "./";
  buf[n] = '\0';
  return ExtractFilePath(std::string(buf));
}

}  // namespace ferian
