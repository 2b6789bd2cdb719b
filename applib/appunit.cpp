/*
 * Turns folder and file names that may hold macros into absolute Windows-form paths, and keeps the
 * macro lists, configured folders and end command in the TAppLibState of the run. ExpandFileMacros
 * splits off the folder part and hands it to ExpandPathMacros, which reads the AppMacros filled by
 * RegisterAppMacro, so macros must be registered before names are expanded. Paths stay in the "\"
 * form until rt.Native converts them for the file system. The message box and the end command
 * report through rt.messages, which may be null.
 */
#include "applib/appunit.h"

#include "applib/appstate.h"
#include "applib/customs.h"
#include "applib/jsonbridge.h"
#include "applib/libdata.h"
#include "applib/logfiles.h"
#include "applib/strings.h"
#include "applib/system.h"
#include "core/startup/runtime.h"

namespace ferian::applib {

// ---- the library's state -----------------------------------------------------------------

TAppLibState::TAppLibState() = default;
// Defined here, where the included headers complete the types that appstate.h only declares: its
// unique_ptr members cannot be destroyed while TLogFile or TRefList is incomplete.
TAppLibState::~TAppLibState() = default;

TAppLibState& AppLib(TRuntime& rt) { return rt.State<TAppLibState>(); }

// Orders the DBF cache without regard to case, so "Base.dbf" and "BASE.DBF" are one key and share
// one image.
bool TAppLibState::TNameLess::operator()(const std::string& a, const std::string& b) const {
  return AnsiCompareText(a, b) < 0;
}

namespace {

// A replaced value keeps its place in the list. The order matters: ExpandPathMacros replaces in
// list order, so a value that contains the name of a later macro is expanded in turn.
void SetMacro(std::vector<std::pair<std::string, std::string>>& macros, std::string_view name, std::string value) {
  for (auto& [key, old] : macros)
    if (key == name) {
      old = std::move(value);
      return;
    }
  macros.emplace_back(std::string(name), std::move(value));
}

// A lone "." is not matched and counts as a configured folder.
bool IsUnset(std::string_view folder) { return folder.empty() || folder == ".\\" || folder == "./"; }

// "C:" of "C:\Prog\", "\\srv\share" of "\\srv\share\x"; empty otherwise.
std::string FileDrive(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':') return std::string(path.substr(0, 2));
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    const std::size_t server = path.find('\\', 2);
    if (server == std::string_view::npos) return std::string(path);
    const std::size_t share = path.find('\\', server + 1);
    // Without a second delimiter after the server, share is npos and substr takes the whole path:
    // "\\srv\share" comes back unchanged.
    return std::string(path.substr(0, share));
  }
  return {};
}

// Whether the last component of a Windows-form path has an extension.
bool HasExtension(std::string_view path) {
  // The dot must belong to the last component: in "C:\a.b\c" a "\" follows the last dot, so the
  // answer is false.
  const std::size_t dot = path.rfind('.');
  return dot != std::string_view::npos && path.find_first_of("\\:", dot) == std::string_view::npos;
}

}  // namespace

// ---- macros and folders -------------------------------------------------------------------

void SetPathMacro(TRuntime& rt, std::string_view name, std::string_view value) {
  // PathMacros is a list apart from AppMacros; ExpandPathMacros replaces from AppMacros alone.
  SetMacro(AppLib(rt).PathMacros, name, AddPathDelimiter(value));
}

void InitPathMacros(TRuntime& rt) {
  std::string local = GetSpecialFolder(TSpecialFolder::LocalAppData);
  if (local.empty()) local = GetSpecialFolder(TSpecialFolder::AppData);
  SetPathMacro(rt, "%LOCALAPPDATA%", local);
  SetPathMacro(rt, "%USERPROFILE%", GetSpecialFolder(TSpecialFolder::Profile));
  SetPathMacro(rt, "%ALLUSERSPROFILE%", GetSpecialFolder(TSpecialFolder::CommonAppData));
}

void RegisterAppMacro(TRuntime& rt, std::string_view name, std::string_view value) {
  SetMacro(AppLib(rt).AppMacros, name, std::string(value));
}

std::string GetAppFolder(const TRuntime& rt) {
  // FindState may give null, in which case the folders of the runtime are used.
  const TAppLibState* state = const_cast<TRuntime&>(rt).FindState<TAppLibState>();
  if (state && !IsUnset(state->AppFolder)) return IncludeTrailingPathDelimiter(rt.Native(state->AppFolder));
  return rt.WorkDir.empty() ? ExecutableDir() : rt.WorkDir;
}

std::string GetDataFolder(const TRuntime& rt) {
  const TAppLibState* state = const_cast<TRuntime&>(rt).FindState<TAppLibState>();
  if (state && !IsUnset(state->DataFolder)) return IncludeTrailingPathDelimiter(rt.Native(state->DataFolder));
  return rt.UserDir.empty() ? GetAppFolder(rt) : rt.UserDir;
}

std::string ExpandPathMacros(TRuntime& rt, std::string_view folder) {
  const TAppLibState& state = AppLib(rt);
  std::string text(folder);
  // Macros go first, so that a "/" inside a macro's value is also turned into "\" below.
  if (text.find('%') != std::string::npos)
    for (const auto& [name, value] : state.AppMacros) ReplaceTextAll(text, name, value);
  text = ReplaceChar(text, '/', '\\');

  const bool uncName = text.size() >= 2 && text[0] == '\\' && text[1] == '\\';
  // A rooted name takes only the drive: with AppFolder "C:\Prog\", "\Data" becomes "C:\Data",
  // while "Data" becomes "C:\Prog\Data". A rooted name of two characters, "\x", falls to the next
  // branch and gives "C:\Prog\x" once the doubled delimiter collapses.
  if (text.size() >= 3 && text[0] == '\\' && !uncName)
    text = FileDrive(state.AppFolder) + text;
  else if (!uncName && text.find(':') == std::string::npos)
    text = state.AppFolder + text;

  // Doubled delimiters collapse, except the leading pair of a network name.
  std::string collapsed;
  // The first two characters are copied unchecked, which keeps the "\\" of a network name and
  // guarantees that collapsed is not empty when back() is read.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i >= 2 && text[i] == '\\' && collapsed.back() == '\\') continue;
    collapsed += text[i];
  }

  // An existing file returns with its case kept and no delimiter added; a folder whose name merely
  // has a dot does so only if FileExists accepts it.
  if (HasExtension(collapsed) && FileExists(rt.Native(collapsed))) return collapsed;
  return AddPathDelimiter(UpperCase1251(collapsed));
}

std::string ExpandFileMacros(TRuntime& rt, std::string_view fileName) {
  if (fileName.find_first_of("\\/") == std::string_view::npos) {
    // In a bare name the last "%" ends the folder part, so "%BASE%main.db" becomes the expanded
    // "%BASE%" followed by "main.db". The name itself keeps its case.
    const std::size_t lastMacro = fileName.rfind('%');
    if (lastMacro != std::string_view::npos)
      return ExpandPathMacros(rt, fileName.substr(0, lastMacro + 1)) + std::string(fileName.substr(lastMacro + 1));
  }
  // The folder part, up to the last delimiter or drive colon ("C:" of
  // "C:base.db"); a name without one stays as it is.
  const std::size_t slash = fileName.find_last_of("\\/:");
  if (slash == std::string_view::npos) return std::string(fileName);
  return ExpandPathMacros(rt, fileName.substr(0, slash + 1)) + std::string(fileName.substr(slash + 1));
}

// ---- the message box ---------------------------------------------------------------------------

int AppMessageDlg(TRuntime& rt, std::string_view message, TMsgDlgType type, TMsgDlgButtons buttons,
                  int helpContext) {
  if (IsBridgeActive()) {
    TJsonBuilder request;
    request.BeginRequest("MessageDlg");
    request.AddString("Msg", message);
    request.AddInt("MsgType", static_cast<int>(type));
    // Each set bit is written as its index with a comma after it: buttons 0b101 gives "0,2,". The
    // array stays open until CloseWith. The help context is not sent over the bridge.
    request.Append("\"Buttons\":[");
    for (int b = 0; b <= static_cast<int>(TMsgDlgBtn::Help); ++b)
      if (buttons & (1u << b)) request.Append(std::to_string(b) + ",");
    request.CloseWith("]}", ",{[");
    return request.Send("MessageDlg") ? static_cast<int>(request.GetInt("result", kMrCancel)) : kMrCancel;
  }
  TMsgRequest request;
  request.type = type;
  request.text = std::string(message);
  request.buttons = buttons;
  request.helpContext = helpContext;
  if (!rt.messages) return HeadlessMsgResult(request);
  return rt.messages->ShowRequest(request);
}

// ---- the command at the end -------------------------------------------------------------------

void SetRunAtExitCommand(TRuntime& rt, std::vector<std::string> argv) { AppLib(rt).RunAtExitCommand = std::move(argv); }

void RunOnAppExitCmd(TRuntime& rt) {
  const std::vector<std::string> argv = AppLib(rt).RunAtExitCommand;
  if (argv.empty()) return;
  // Only EAppLibError is handled here; another exception leaves the function. With quiet mode on,
  // or with no rt.messages, the failure ends without a message.
  try {
    StartProcess(rt, argv);
  } catch (const EAppLibError& e) {
    if (AppLib(rt).QuietMode) return;
    TMsgRequest request;
    request.type = TMsgDlgType::Error;
    request.caption = "RunOnAppExitCmd";
    request.text = std::string("Не удалось запустить команду:"_w) + "\r\n" + JoinText(argv, " ") + "\r\n\r\n" + e.what();
    if (rt.messages) rt.messages->ShowRequest(request);
  }
}

}  // namespace ferian::applib
