/*
 * Opens legal acts by code in the browser or a viewer program, starts external programs, provides
 * file helpers and keeps the act lists of the tariff tables. ShowOrder picks the route and hands
 * over to OpenWebAddress or RunExternalProgram, which both start a program from an argument
 * vector. Children not waited for go to LeaveRunning, which collects the ended ones at the next
 * such start. DeleteFolderTree refuses protected folders, then DeleteTreeAt walks the tree through
 * open descriptors. TTarifOrdList stores entries in the order added and finds them through maps
 * from a key to its first index.
 */
#include "core/startup/legalacts.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "core/files/fileio.h"
#include "core/files/peversion.h"
#include "core/text/listmatch.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

// Handed to the spawn calls so that started programs inherit this process's environment.
extern char** environ;

namespace ferian {

namespace {

// The maker's web server; an act code without "." is shown at /lirvan/<code>/.
constexpr std::string_view kMakerWebServer = "https://www.vorn.ru";
// The Incoterms viewer that stands in for the viewer's library, in the viewer's folder.
constexpr std::string_view kIncotermsViewer = "velmora";

void NoViewerMessage(TRuntime& rt) {
  ShowMessageBox(rt,
                 "Просмотр приказов возможен только при установленной програме \"Толмар\"."_w + std::string("\n\r") +
                     "За дополнительной информацией обратитесь в фирму \"Ворн\""_w,
                 TMsgKind::Information);
}

// Programs started without waiting; their ends are collected at the next start.
std::vector<pid_t>& UnawaitedChildren() {
  static std::vector<pid_t> children;
  return children;
}

void CollectEndedChildren() {
  auto& children = UnawaitedChildren();
  std::erase_if(children, [](pid_t pid) {
    int status = 0;
    // The result is 0 while the child still runs, its pid once it has ended, and -1 when it is no
    // longer a child of this process. The last two both drop the entry.
    return ::waitpid(pid, &status, WNOHANG) != 0;
  });
}

void LeaveRunning(pid_t pid) {
  // Collecting comes before adding, so a child that ends stays a zombie until another program is
  // started this way.
  CollectEndedChildren();
  UnawaitedChildren().push_back(pid);
}

bool IsExecutableFile(const std::string& path) { return FileExists(path) && ::access(path.c_str(), X_OK) == 0; }

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  // An unset and an empty HOME both give an empty string, which SameFolder matches with nothing.
  return home && *home ? IncludeTrailingPathDelimiter(home) : std::string();
}

// Equal text is enough; otherwise device and inode decide, so a folder reached through a link or
// spelled "/a/./b" is still recognised. An empty path matches nothing, and a folder that cannot be
// examined matches by text alone.
bool SameFolder(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  const std::string fa = IncludeTrailingPathDelimiter(a), fb = IncludeTrailingPathDelimiter(b);
  if (fa == fb) return true;
  struct stat sa{}, sb{};
  if (::stat(fa.c_str(), &sa) != 0 || ::stat(fb.c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// Folders are compared one for one: a folder inside one of these is not refused. Settings left
// empty are passed over by SameFolder.
bool IsProtectedFolder(const TRuntime& rt, const std::string& folder) {
  if (folder.empty() || folder == "/" || SameFolder(folder, "/")) return true;
  for (const std::string* f : {&rt.WorkDir, &rt.ParvekDir, &rt.UserDir, &rt.ZrvPath, &rt.RefDir, &rt.HdrDir,
                               &rt.AddRefDir})
    if (SameFolder(folder, *f)) return true;
  return SameFolder(folder, HomeFolder());
}

bool MaskMatches(std::string_view name, std::string_view mask) {
  // Both sides are put in upper case, so the match ignores case.
  return MatchesMask(AnsiUpperCase(name), AnsiUpperCase(mask));
}

// Empties the folder open as dirFd (closed here): matching files and links go,
// matching sub-folders are emptied and removed.
void DeleteTreeAt(TRuntime& rt, int dirFd, const std::string& folder, std::string_view mask) {
  // On success the stream owns dirFd and closedir closes it at the end; until then the descriptor
  // still serves the calls below. On failure it has to be closed by hand.
  DIR* dir = ::fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return;
  }
  // Names are gathered first and deleted later, so the folder does not change while readdir walks
  // through it.
  std::vector<std::string> files, folders;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    // The mask applies to sub-folders as well: one whose name does not match is not entered, even
    // if files inside it would match.
    if (name == "." || name == ".." || !MaskMatches(name, mask)) continue;
    struct stat st{};
    // Links are not followed here, so a link to a folder lands among the files and is unlinked,
    // while its target stays untouched.
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // Sub-folders whose names begin with a dot are left alone, though files with such names are
      // deleted.
      if (name.front() != '.') folders.push_back(name);
    } else {
      files.push_back(name);  // a plain file or a link (the link itself goes)
    }
  }
  for (const std::string& name : files) ::unlinkat(dirFd, name.c_str(), 0);
  for (const std::string& name : folders) {
    // Opening relative to dirFd and refusing links keeps the walk inside the tree, even if the
    // entry was replaced by a link after it was examined.
    const int sub = ::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) continue;
    const std::string subFolder = folder + name + "/";
    // The call closes sub itself, so it must not be closed again here.
    DeleteTreeAt(rt, sub, subFolder, mask);
    // Only an empty folder can be removed; entries the mask spared make this fail and bring up the
    // message.
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0)
      ShowMessageBox(rt, "Не могу удалить каталог "_w + subFolder, TMsgKind::Error);
  }
  ::closedir(dir);
}

}  // namespace

std::string OrderWebAddress(std::string_view code) {
  return std::string(kMakerWebServer) + "/lirvan/" + std::string(code) + "/";
}

// Returns the scheme in lower case, or an empty string when there is none: "FILE:/x" gives "file",
// while "act.htm" has no colon and gives nothing.
std::string OrderAddressScheme(std::string_view address) {
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0) return {};
  const std::string_view scheme = address.substr(0, colon);
  if (!IsLatinLetter(scheme.front())) return {};
  for (char c : scheme)
    if (!IsLatinLetter(c) && !IsDigitChar(c) && c != '+' && c != '-' && c != '.') return {};
  // "www.vorn.ru:8080/act.htm" names a host and its port, not a scheme.
  const std::string_view rest = address.substr(colon + 1);
  std::size_t digits = 0;
  while (digits < rest.size() && IsDigitChar(rest[digits])) ++digits;
  // Digits up to the end or a slash are a port: "host:80" gives no scheme. In "a:80b" a letter
  // follows the digits, so "a" is a scheme.
  if (digits > 0 && (digits == rest.size() || rest[digits] == '/')) return {};
  return LowerCase(scheme);
}

bool OpenWebAddress(TRuntime& rt, std::string_view address) {
  // The lower-case copy serves the test alone; the address is passed on as given, since paths may
  // depend on case.
  const std::string lower = LowerCase(address);
  if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0) {
    rt.WriteLog("Адрес не открыт (допускаются только http и https): "_w + std::string(address));
    return false;
  }
  // The desktop takes the address as one argument: nothing in it reaches a shell.
  pid_t pid = 0;
  // A string_view need not end in a null character, so the argument needs its own string, alive
  // until the spawn call returns.
  const std::string addr(address);
  char* argv[] = {const_cast<char*>("xdg-open"), const_cast<char*>(addr.c_str()), nullptr};
  if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
    ShowMessageBox(rt, "Ошибка запуска внешней прогораммы "_w + std::string("xdg-open"), TMsgKind::Error);
    return false;
  }
  LeaveRunning(pid);
  // True means that xdg-open was started, not that the page was shown.
  return true;
}

void ShowOrder(TRuntime& rt, std::string_view code, int viewerMode) {
  // Without a configured viewer path nothing opens, not even a web address, because this test
  // comes before every route.
  if (code.empty() || rt.TolmarPath.empty()) return;
  const std::string trimmed = Trim(code);
  // Only the code itself names the Incoterms descriptions: a code with blanks
  // around it is an ordinary act code.
  if (UpperCase(code) == "INCOTERM") {
    const std::string viewer = ExtractFilePath(rt.TolmarPath) + std::string(kIncotermsViewer);
    if (!IsExecutableFile(viewer)) {
      NoViewerMessage(rt);
      return;
    }
    // Waits for this viewer to end, unlike the act viewer below, which is left running.
    RunExternalProgram(rt, viewer, {ExtractFilePath(rt.TolmarPath) + "Orders/"}, TRunWait::Wait);
    return;
  }
  if (trimmed.find('.') != std::string::npos) {
    // A web address; one without a scheme ("www.vorn.ru/act.htm") is taken
    // as http. Other schemes (file:, and the like) never reach the desktop.
    const std::string scheme = OrderAddressScheme(trimmed);
    if (scheme.empty())
      OpenWebAddress(rt, "http://" + trimmed);
    else if (scheme == "http" || scheme == "https")
      OpenWebAddress(rt, trimmed);
    else
      rt.WriteLog("Адрес не открыт (допускаются только http и https): "_w + trimmed);
    return;
  }
  // Mode 2 goes to the web page for the act and returns before the viewer file is looked for, so
  // that file need not exist.
  if (viewerMode == 2) {
    OpenWebAddress(rt, OrderWebAddress(trimmed));
    return;
  }
  if (!FileExists(rt.TolmarPath)) {
    NoViewerMessage(rt);
    return;
  }
  // One argument, whatever the code holds ("ПП 1234"): the viewer is started
  // from an argument vector, never through a shell.
  RunExternalProgram(rt, rt.TolmarPath, {"IDV1=" + trimmed}, TRunWait::NoWait);
}

void ShowOrder(TRuntime& rt, std::string_view code) { ShowOrder(rt, code, rt.GTDSetup.UseTolmar); }

// Returns whether the program started; its exit status is not passed on. The path is used as
// given, with no search through PATH.
bool RunExternalProgram(TRuntime& rt, const std::string& program, const std::vector<std::string>& args,
                        TRunWait wait) {
  std::vector<std::string> items;
  items.push_back(program);
  items.insert(items.end(), args.begin(), args.end());
  // Pointers are taken only after items is complete: adding another string could move the earlier
  // ones and leave the pointers dangling.
  std::vector<char*> argv;
  for (std::string& item : items) argv.push_back(item.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The spawn call reports failure by returning an error number, so any non-zero result means no
  // child to wait for.
  if (program.empty() || ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    ShowMessageBox(rt, "Ошибка запуска внешней прогораммы "_w + program, TMsgKind::Error);
    return false;
  }
  if (wait == TRunWait::NoWait) {
    LeaveRunning(pid);
    return true;
  }
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    // An interrupted call is tried again; any other error ends the loop, since there is then no
    // child left to wait for.
    if (done == pid || (done < 0 && errno != EINTR)) break;
    // The windows stay drawn, but a click or a key meanwhile does nothing,
    // then or later: nothing may run under the program the user waits for.
    if (rt.pump) rt.pump->ProcessPaintMessages();
    // 20,000,000 ns is 20 ms, so the child is checked and the windows repainted about fifty times
    // a second at most.
    const timespec pause{0, 20'000'000};
    ::nanosleep(&pause, nullptr);
  }
  return true;
}

TDateTime GetFileDate(std::string_view fileName) {
  // An empty name stands for the running program itself, found through the /proc link.
  const std::string path = fileName.empty() ? std::string("/proc/self/exe") : std::string(fileName);
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return 0;
  const time_t t = st.st_mtime;
  tm local{};
  ::localtime_r(&t, &local);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become year 2024, month 1. The time
  // is added to the date as a fraction of a day.
  return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday) +
         EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, 0);
}

std::string GetFileVersionText(const TRuntime& rt, std::string_view fileName) {
  if (fileName.empty()) return rt.ProgramVersion.empty() ? "???" : rt.ProgramVersion;
  const std::string version = ReadPeFileVersion(fileName);
  return version.empty() ? "???" : version;
}

std::string TimeStampDigits(const TRuntime& rt) {
  const double now = rt.clock.Now();
  const double fraction = now - std::floor(now);
  // The time of day in hundred-millionths of a day, one step being 0.864 ms: noon is 0.5 and gives
  // 50000000. There are no leading zeros, so one second past midnight gives 1157.
  return IntToStr(static_cast<long long>(std::llround(fraction * 100000000.0)));
}

std::string MakeUniqueFileName(const TRuntime& rt, std::string_view prefix, std::string_view suffix) {
  long long stamp = StrToIntDef(TimeStampDigits(rt), 0);
  long long last = -1;
  // With a clock fixed at 50000000 the tries are 50000000, 50000001 and so on. The result is empty
  // after 100000 taken names.
  for (int attempt = 0; attempt < 100000; ++attempt) {
    const long long fresh = StrToIntDef(TimeStampDigits(rt), 0);
    // A clock that did not move (or a fixed one) gives the next number.
    stamp = fresh > last ? fresh : last + 1;
    last = stamp;
    const std::string name = std::string(prefix) + IntToStr(stamp) + std::string(suffix);
    // Creating with O_EXCL tests and reserves the name in one step, so two processes cannot get
    // the same one. The empty file stays behind for the caller.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return name;
    }
    // Only a taken name is worth another try; an error such as a missing folder would repeat each
    // time.
    if (errno != EEXIST) return {};
  }
  return {};
}

void DeleteFolderTree(TRuntime& rt, std::string_view folder, TRemoveFolders removeFolders, std::string_view mask) {
  const std::string dirName = IncludeTrailingPathDelimiter(folder);
  // The refusal comes before anything is opened and leaves just a log line.
  if (folder.empty() || IsProtectedFolder(rt, dirName)) {
    rt.WriteLog("Удаление каталога отклонено: "_w + dirName);
    return;
  }
  // The trailing slash must go: with it, a link to a folder would be resolved in spite of
  // O_NOFOLLOW.
  const std::string plain = ExcludeTrailingPathDelimiter(dirName);
  const int fd = ::open(plain.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  // The call takes over fd and closes it.
  DeleteTreeAt(rt, fd, dirName, mask);
  if (removeFolders == TRemoveFolders::Remove && DirectoryExists(plain)) {
    if (::rmdir(plain.c_str()) != 0) ShowMessageBox(rt, "Не могу удалить каталог "_w + dirName, TMsgKind::Error);
  }
}

// ---- legal-act link lists of the tariff tables ------------------------------

const TOrder* TTarifOrdList::GetOrder(int index) const {
  // An index out of range gives null, so the -1 of a failed lookup can be passed straight in. The
  // pointer is into the vector and may dangle after the next AddOrder.
  return index >= 0 && index < Count() ? &orders_[static_cast<std::size_t>(index)] : nullptr;
}

const TOrderComment* TTarifOrdList::GetOrderComment(int index) const {
  return index >= 0 && index < CommentCount() ? &comments_[static_cast<std::size_t>(index)] : nullptr;
}

void TTarifOrdList::AddOrder(std::string_view code, std::string_view title, std::string_view second) {
  const int at = Count();
  orders_.push_back(TOrder{std::string(code), std::string(second), std::string(title)});
  // try_emplace leaves an existing key alone: after codes A, B, A all three entries are stored,
  // but A still leads to index 0.
  byCode_.try_emplace(std::string(code), at);
  byName_.try_emplace(std::string(second), at);
}

void TTarifOrdList::AddOrderComment(std::string_view text, std::string_view key) {
  const int at = CommentCount();
  comments_.push_back(TOrderComment{std::string(key), std::string(text)});
  byCommentKey_.try_emplace(std::string(key), at);
}

int TTarifOrdList::FirstIndexOf(const TFirstIndex& index, std::string_view value) {
  // An empty value is never found, even if an entry was added with an empty key.
  if (value.empty() || index.empty()) return -1;
  const auto found = index.find(value);
  return found == index.end() ? -1 : found->second;
}

int TTarifOrdList::IndexOfOrder(std::string_view code) const { return FirstIndexOf(byCode_, code); }

// Searches by the second argument of AddOrder, not by the title, which has no index.
int TTarifOrdList::IndexOfOrderByName(std::string_view second) const { return FirstIndexOf(byName_, second); }

int TTarifOrdList::IndexOfOrderComment(std::string_view key) const { return FirstIndexOf(byCommentKey_, key); }

}  // namespace ferian
