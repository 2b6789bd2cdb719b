// The application library's file, folder and system routines: path texts in
// the declaration program's form, the special folders of the user, file sizes
// and versions, the per-user values of the maker's registry key (registry.ini),
// merging of settings files, GUIDs, user and computer names, starting a
// program, and the stored form of passwords.
#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ferian {
class TIniFile;
class TRuntime;
}  // namespace ferian

namespace ferian::applib {

// A failure the library reports to its caller by an exception (a file that
// cannot be read, a GUID that cannot be made, a log that cannot be written).
class EAppLibError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Ends the current operation quietly (the user stopped it, or a host refused
// a request): callers catch it where the operation began and show nothing.
struct EAbortOperation {};

// ---- path texts in the declaration program's form ('\', drive letters) --------------

// A trailing "\" added unless present; empty stays empty.
std::string AddPathDelimiter(std::string_view folder);
// The text up to the last "\" or ":"; the last "\" itself is dropped unless it
// follows ":" ("C:\x" gives "C:\", "C:\a\x" gives "C:\a", "C:x" gives "C:").
std::string ExtractFileDirEx(std::string_view path);
// The file name without folder and without its last extension ("\" or "/").
std::string ExtractFileNameOnly(std::string_view path);

// ---- folders and files --------------------------------------------------------------------

// The run's scratch folder (with '/').
std::string GetSystemTempFolder(const TRuntime& rt);

// The special folders of the user as this system keeps them.
enum class TSpecialFolder {
  AppData,        // settings that roam with the user: $XDG_CONFIG_HOME (~/.config)
  LocalAppData,   // the user's data: $XDG_DATA_HOME (~/.local/share)
  CommonAppData,  // data of every user: the first of $XDG_DATA_DIRS (/usr/local/share)
  Profile,        // the home folder
  Personal,       // documents: ~/Documents when it exists, else the home folder
  Desktop,        // ~/Desktop when it exists, else the home folder
};
// The folder with a trailing '/'; empty when the system gives none.
std::string GetSpecialFolder(TSpecialFolder folder);

// Size of a file; -1 when it does not exist or is a folder.
long long GetFileSize64(std::string_view path);
// The first maxBytes bytes (0: all). A failure raises EAppLibError whose
// message names the file.
std::string ReadFileText(std::string_view path, std::size_t maxBytes);
// A version value ("FileVersion", "ProductVersion") of a file; empty "" file
// means ours. Linux programs carry no version resource: other files and other
// value names give empty text.
std::string GetFileVersionValue(const TRuntime& rt, std::string_view valueName, std::string_view fileName);

// ---- the maker's registry key (registry.ini of the user folder) ------------------------

// The value under "Software\Vorn\<subkey>"; def when it is missing or empty.
std::string ReadAppRegString(const TRuntime& rt, std::string_view subkey, std::string_view name,
                             std::string_view def);
// Writes the value; false when registry.ini cannot be written.
bool WriteAppRegString(const TRuntime& rt, std::string_view subkey, std::string_view name, std::string_view value);

// ---- user, computer, processes ---------------------------------------------------------

// The computer's name, at most 15 characters; empty on failure.
std::string GetComputerNameStr();
// The account of the process and the computer it belongs to; false on failure.
bool GetTokenAccount(std::string& user, std::string& domain);
// fromToken: "<user>@<computer>" with userAtDomain, else "<computer>\<user>";
// otherwise the logon name. Empty on failure.
std::string GetUserNameStr(bool fromToken, bool userAtDomain);
// Starts the program (argument vector, no shell) without waiting. Raises
// EAppLibError when it cannot be started.
void StartProcess(TRuntime& rt, const std::vector<std::string>& argv);
// Closes a file descriptor when open and sets it to -1.
void CloseHandleAndNil(int& fd);

// ---- GUIDs ---------------------------------------------------------------------------------

// A random (version 4) GUID as its 16 bytes in text order.
using TGuid = std::array<std::uint8_t, 16>;
// Raises EAppLibError with the program's message when no random bytes can be had.
TGuid NewGuid();
// 8-4-4-4-12 upper-case hexadecimal digits without braces.
std::string GuidToText(const TGuid& guid);
std::string NewGuidText();

// ---- settings files and passwords ----------------------------------------------------------

// Merges the source into the target: a source section "-<name>" erases the
// target's section <name>; otherwise a key "-<name>" deletes that key and any
// other key (a line without "=" is a key alone) is written with its value.
// A target that writes through to its file is written once at the end.
void MergeIniFile(TIniFile& target, const TIniFile& source);

// The stored form of a password (two hexadecimal digits per character) and
// back; the same form as the declaration program's stored passwords.
std::string ScramblePassword(std::string_view password);
std::string UnscramblePassword(std::string_view stored);

}  // namespace ferian::applib
