// The application's environment as the library sees it: the program and data
// folders, the expansion of folder and file names with macros (texts in the
// declaration program's form, with "\"), the library's message box and the
// command run when the program ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/startup/userio.h"

namespace ferian {
class TRuntime;
}

namespace ferian::applib {

// Fills the path macros of the user's special folders ("%LOCALAPPDATA%",
// "%USERPROFILE%", "%ALLUSERSPROFILE%").
void InitPathMacros(TRuntime& rt);
// Adds the pair or replaces the value of the name (exact comparison); the
// value gets a trailing delimiter unless empty.
void SetPathMacro(TRuntime& rt, std::string_view name, std::string_view value);
// Registers an application macro ("%NAME%") that ExpandPathMacros replaces.
void RegisterAppMacro(TRuntime& rt, std::string_view name, std::string_view value);

// The configured application folder unless empty or ".\"; otherwise the
// program's folder (native, with '/').
std::string GetAppFolder(const TRuntime& rt);
// The configured data folder unless empty or ".\"; otherwise the user folder
// (the program's folder may be read-only).
std::string GetDataFolder(const TRuntime& rt);

// A folder name with the application macros replaced, "/" turned into "\",
// made absolute against the configured application folder, doubled "\"
// collapsed, and (unless it names an existing file with an extension)
// upper-cased with a trailing "\". Code that opens the result turns it into a
// native path with NativePath; its case-free lookup keeps the upper case harmless.
std::string ExpandPathMacros(TRuntime& rt, std::string_view folder);
// A file name whose folder part (or, for a bare "%NAME%file", the part up to
// the last "%") is expanded by ExpandPathMacros.
std::string ExpandFileMacros(TRuntime& rt, std::string_view fileName);

// The library's message box: buttons are a set of TMsgDlgBtn bits; the answer
// is a modal result (kMrCancel when the dialog bridge gives none).
int AppMessageDlg(TRuntime& rt, std::string_view message, TMsgDlgType type, TMsgDlgButtons buttons, int helpContext);

// The command started when the program ends (argument vector, no shell).
void SetRunAtExitCommand(TRuntime& rt, std::vector<std::string> argv);
// Starts that command; when it cannot be started and quiet mode is off, says so
// in a message box captioned "RunOnAppExitCmd".
void RunOnAppExitCmd(TRuntime& rt);

}  // namespace ferian::applib
