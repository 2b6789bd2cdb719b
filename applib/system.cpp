/*
 * Answers Windows-style requests with Linux means: environment variables and the password database
 * for folders and accounts, read and getrandom for bytes, the core's registry and settings
 * routines for stored values. The folder helpers at the top build on each other, from EnvFolder
 * through HomeFolder to the two sub-folder forms, and GetSpecialFolder picks among them. They give
 * empty text when nothing is found, whereas ReadFileText, StartProcess and NewGuid throw
 * EAppLibError. The code keeps no state of its own; what lasts lives in the TRuntime or the
 * TIniFile passed in.
 */
#include "applib/system.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/legalacts.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian::applib {

namespace {

// Ends with the delimiter because subkeys are appended directly: subkey "Print" gives
// "Software\Vorn\Print".
constexpr std::string_view kMakerKey = "Software\\Vorn\\";

std::string EnvFolder(const char* name) {
  // A relative value counts as unset, and so does an empty one, whose first character is the
  // terminating zero.
  const char* value = std::getenv(name);
  return value && *value == '/' ? IncludeTrailingPathDelimiter(value) : std::string();
}

std::string HomeFolder() {
  std::string home = EnvFolder("HOME");
  // The password database is asked for the effective user when HOME is unset or relative. Its
  // record lies in storage that later calls may overwrite, so the folder is copied at once.
  if (home.empty())
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_dir) home = IncludeTrailingPathDelimiter(pw->pw_dir);
  return home;
}

// The home folder's sub-folder when it exists, else the home folder.
std::string HomeSubFolder(std::string_view name) {
  const std::string home = HomeFolder();
  // Without this return an unknown home would turn "Documents" into a path relative to the current
  // folder.
  if (home.empty()) return home;
  const std::string sub = home + std::string(name) + "/";
  return DirectoryExists(sub) ? sub : home;
}

std::string XdgFolder(const char* variable, std::string_view fallback) {
  std::string folder = EnvFolder(variable);
  // With HOME=/home/u and no usable variable, ".config/" gives "/home/u/.config/". The folder is
  // not checked for existence, unlike in HomeSubFolder.
  if (folder.empty() && !HomeFolder().empty()) folder = HomeFolder() + std::string(fallback);
  return folder;
}

std::string AccountName() {
  const passwd* pw = ::getpwuid(::geteuid());
  return pw && pw->pw_name ? std::string(pw->pw_name) : std::string();
}

}  // namespace

// ---- path texts ----------------------------------------------------------------------

std::string AddPathDelimiter(std::string_view folder) {
  if (folder.empty() || folder.back() == '\\') return std::string(folder);
  return std::string(folder) + "\\";
}

std::string ExtractFileDirEx(std::string_view path) {
  const std::size_t at = path.find_last_of("\\:");
  if (at == std::string_view::npos) return {};
  // "\x" gives "\". The return also protects the next line, which reads the character before the
  // delimiter.
  if (at == 0) return std::string(path.substr(0, 1));
  const bool keepDelimiter = path[at] == ':' || path[at - 1] == ':';
  return std::string(path.substr(0, keepDelimiter ? at + 1 : at));
}

std::string ExtractFileNameOnly(std::string_view path) {
  const std::size_t slash = path.find_last_of("\\/:");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Searched after the folder is cut off, so a point in a folder name does not count:
  // "C:\v1.2\list" gives "list", and "a.tar.gz" gives "a.tar".
  const std::size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

// ---- folders and files --------------------------------------------------------------------

std::string GetSystemTempFolder(const TRuntime& rt) { return rt.TempDir; }

std::string GetSpecialFolder(TSpecialFolder folder) {
  switch (folder) {
    case TSpecialFolder::AppData: return XdgFolder("XDG_CONFIG_HOME", ".config/");
    case TSpecialFolder::LocalAppData: return XdgFolder("XDG_DATA_HOME", ".local/share/");
    case TSpecialFolder::CommonAppData: {
      const char* dirs = std::getenv("XDG_DATA_DIRS");
      // Without a colon find gives npos and substr keeps the whole text. If the first entry is
      // empty or relative, the default is used and later entries are not tried.
      std::string first = dirs ? std::string(dirs).substr(0, std::string(dirs).find(':')) : std::string();
      if (first.empty() || first.front() != '/') first = "/usr/local/share";
      return IncludeTrailingPathDelimiter(first);
    }
    case TSpecialFolder::Profile: return HomeFolder();
    case TSpecialFolder::Personal: return HomeSubFolder("Documents");
    case TSpecialFolder::Desktop: return HomeSubFolder("Desktop");
  }
  return {};
}

long long GetFileSize64(std::string_view path) { return DirectoryExists(path) ? -1 : FileSizeOf(path); }

std::string ReadFileText(std::string_view path, std::size_t maxBytes) {
  const std::string name(path);
  // O_CLOEXEC keeps the descriptor from leaking into programs started while the file is open.
  const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  auto fail = [&name](int err) {
    throw EAppLibError(std::string("Ошибка чтения файла: "_w) + std::strerror(err) + " (" + name + ")");
  };
  if (fd < 0) fail(errno);
  std::string bytes;
  char buffer[65536];
  for (;;) {
    std::size_t want = sizeof buffer;
    if (maxBytes > 0) {
      if (bytes.size() >= maxBytes) break;
      // With maxBytes 70000 the first read asks for 65536 bytes and, if it is filled, the second
      // for 4464. A short read is no error; the loop simply asks again.
      want = std::min(want, maxBytes - bytes.size());
    }
    const ssize_t got = ::read(fd, buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      // Saved before close, which may overwrite errno.
      const int err = errno;
      ::close(fd);
      fail(err);
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  return bytes;
}

std::string GetFileVersionValue(const TRuntime& rt, std::string_view valueName, std::string_view fileName) {
  if (!fileName.empty() || !(SameText(valueName, "FileVersion") || SameText(valueName, "ProductVersion"))) return {};
  return GetFileVersionText(rt, "");
}

// ---- the maker's registry key -------------------------------------------------------------

std::string ReadAppRegString(const TRuntime& rt, std::string_view subkey, std::string_view name,
                             std::string_view def) {
  // Read with an empty default, so a missing value and a stored empty one both end in def; callers
  // cannot tell them apart.
  const std::string value = ReadRegistryValue(rt, std::string(kMakerKey) + std::string(subkey), name, "");
  return value.empty() ? std::string(def) : value;
}

bool WriteAppRegString(const TRuntime& rt, std::string_view subkey, std::string_view name, std::string_view value) {
  return WriteRegistryValue(rt, std::string(kMakerKey) + std::string(subkey), name, value);
}

// ---- user, computer, processes ---------------------------------------------------------

std::string GetComputerNameStr() {
  char name[256] = {};
  // One byte less than the buffer is offered, so the last zero stays and a cut name is still
  // terminated.
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  std::string text(name);
  // The domain part goes first, so it takes none of the 15 characters: "pc-07.office.lan" gives
  // "pc-07".
  text = text.substr(0, text.find('.'));
  return text.substr(0, 15);
}

bool GetTokenAccount(std::string& user, std::string& domain) {
  user = AccountName();
  domain = GetComputerNameStr();
  // The account name alone decides; domain may be empty although the result is true.
  return !user.empty();
}

std::string GetUserNameStr(bool fromToken, bool userAtDomain) {
  std::string user, domain;
  if (fromToken && GetTokenAccount(user, domain)) return userAtDomain ? user + "@" + domain : domain + "\\" + user;
  // Also reached when the token account was asked for but not found. getlogin_r fails without a
  // login session, as in a background service, hence the last fallback to the process's account.
  char login[256] = {};
  if (::getlogin_r(login, sizeof login) == 0 && login[0]) return login;
  return AccountName();
}

void StartProcess(TRuntime& rt, const std::vector<std::string>& argv) {
  // The empty test must come first, since front and begin + 1 need an element.
  if (argv.empty() || !RunExternalProgram(rt, argv.front(), {argv.begin() + 1, argv.end()}, TRunWait::NoWait))
    throw EAppLibError("Не удалось запустить программу "_w + (argv.empty() ? std::string() : argv.front()));
}

void CloseHandleAndNil(int& fd) {
  if (fd >= 0) ::close(fd);
  // The descriptor number may be reused by a later open, so a second call must not close it again.
  fd = -1;
}

// ---- GUIDs ---------------------------------------------------------------------------------

TGuid NewGuid() {
  TGuid guid{};
  std::size_t got = 0;
  while (got < guid.size()) {
    // May deliver fewer bytes than asked for; the next round continues at got.
    const ssize_t n = ::getrandom(guid.data() + got, guid.size() - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      throw EAppLibError(
          "Возникла ошибка при генерации уникального идентификатора (GUID)! Убедитесь, что на компьютере установлена сетевая плата."_w);
    got += static_cast<std::size_t>(n);
  }
  guid[6] = static_cast<std::uint8_t>((guid[6] & 0x0F) | 0x40);  // version 4
  // Keeps the low six bits, so 0xFF becomes 0xBF and the fourth group of the text starts with 8,
  // 9, A or B.
  guid[8] = static_cast<std::uint8_t>((guid[8] & 0x3F) | 0x80);  // the standard variant
  return guid;
}

std::string GuidToText(const TGuid& guid) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < guid.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    text += kHex[guid[i] >> 4];
    text += kHex[guid[i] & 0x0F];
  }
  return text;
}

std::string NewGuidText() { return GuidToText(NewGuid()); }

// ---- settings files and passwords ----------------------------------------------------------

void MergeIniFile(TIniFile& target, const TIniFile& source) {
  const bool writeThrough = target.WriteThrough();
  // Held back during the merge so that single changes do not each write the file; the caller's
  // setting is put back at the end.
  target.SetWriteThrough(false);
  for (const std::string& section : source.ReadSections()) {
    if (!section.empty() && section.front() == '-') {
      // Lines under a "-" section are not read; the header alone does the work.
      target.EraseSection(section.substr(1));
      continue;
    }
    for (const std::string& line : source.ReadSectionLines(section)) {
      const std::size_t eq = line.find('=');
      // Without "=" eq is npos and the whole line becomes the key. For "-Copies=2" the value is
      // ignored and Copies is deleted; a line with nothing before "=" is skipped.
      const std::string key = Trim(line.substr(0, eq));
      if (!key.empty() && key.front() == '-')
        target.DeleteKey(section, key.substr(1));
      else if (!key.empty())
        // The value as the overlay writes it, quotes and all: a quoted value
        // (a structure file's default '' or a quoted text line) keeps them.
        target.WriteRawString(section, key, eq == std::string::npos ? std::string() : source.ReadRawString(section, key, ""));
    }
  }
  target.SetWriteThrough(writeThrough);
  if (writeThrough) target.UpdateFile();
}

std::string ScramblePassword(std::string_view password) { return ScrambleStoredPassword(password); }

std::string UnscramblePassword(std::string_view stored) { return UnscrambleProxyPassword(stored); }

}  // namespace ferian::applib
