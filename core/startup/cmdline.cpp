#include "core/startup/cmdline.h"

#include <algorithm>
#include <array>

#include "core/files/fileio.h"
#include "core/text/listmatch.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"

namespace ferian {

namespace {

// Switch words that stand alone (tested in the switch string or in the raw parameters).
constexpr std::array<std::string_view, 14> kSwitchWords = {
    "/LOG", "/S", "/ONE", "/ED2", "/U", "/D", "/R", "/RTF", "/HTM", "/TXT", "/DEL",
    "/DEBUG", "/PG_ODBC_LOG", "/NOSQLDRV19"};

bool IsSwitchWord(std::string_view param) {
  const std::string upper = AnsiUpperCase(Trim(param));
  for (std::string_view word : kSwitchWords)
    if (upper == word) return true;
  return false;
}

// What follows "/ZORV", "/REF" or "/I" reads as that switch's value: an
// absolute path (native, or the declaration program's "\\..." or "C:..."),
// a bare name ("/IZrv.ini", "/REFref"), or a relative path that names
// something. "nbox/gtd1/" after "/I" is none of these: "/Inbox/gtd1/" is the
// absolute path it looks like.
bool IsPrefixSwitchValue(std::string_view rest) {
  if (rest.empty()) return false;
  if (rest.front() == '/' || rest.front() == '\\') return true;
  const unsigned char drive = static_cast<unsigned char>(rest.front());
  if (rest.size() > 1 && rest[1] == ':' && ((drive | 0x20) >= 'a' && (drive | 0x20) <= 'z')) return true;
  if (ExtractFilePath(ExcludeTrailingPathDelimiter(rest)).empty()) return true;
  return FileExists(rest) || DirectoryExists(rest);
}

// "/ZORV", "/REF" or "/I" followed by a value of that switch.
bool IsPrefixSwitch(std::string_view param) {
  const std::string trimmed = Trim(param);
  const std::string upper = AnsiUpperCase(trimmed);
  for (std::string_view prefix : {std::string_view("/ZORV"), std::string_view("/REF"), std::string_view("/I")})
    if (upper.size() > prefix.size() && upper.compare(0, prefix.size(), prefix) == 0)
      return IsPrefixSwitchValue(Trim(std::string_view(trimmed).substr(prefix.size())));
  return false;
}

// A "/"-parameter that is no switch but an absolute path: it names an existing
// file or folder, or it has a folder part other than the root and no list
// delimiter ("/srv/docs", never "/ONE" or "/ONE,/D"): a protocol file usually
// does not exist yet, and a documents folder or protocol folder that is
// missing is the run's error, never a switch. One that begins like "/I",
// "/REF" or "/ZORV" is that switch only where what follows is its value:
// "/Inbox/gtd1/" that names nothing is a missing documents folder, refused
// as any other, never a settings file "nbox/gtd1/" after which the run
// would check the folder of the settings.
bool IsAbsolutePathParam(std::string_view param) {
  if (param.empty() || param.front() != '/') return false;
  if (IsSwitchWord(param)) return false;
  if (FileExists(param) || DirectoryExists(param)) return true;
  // A list of switches ("/ONE,/D") is none.
  if (param.find_first_of(" ,;") != std::string_view::npos) return false;
  const std::string folder = ExtractFilePath(ExcludeTrailingPathDelimiter(param));
  return folder.size() > 1 && !IsPrefixSwitch(param);
}

// A word such as "-h" after the document is no protocol file unless a file
// or folder of that name exists: it goes to the switch string, where it is
// said to be unknown and skipped (the raw switches "-debug" and the like too,
// as known ones).
bool IsDashWord(std::string_view param) {
  return !param.empty() && param.front() == '-' && !FileExists(param) && !DirectoryExists(param);
}

bool HasPrefix(std::string_view param, std::string_view prefix, std::string& rest) {
  if (param.size() <= prefix.size()) return false;
  if (AnsiUpperCase(param.substr(0, prefix.size())) != prefix) return false;
  rest = Trim(param.substr(prefix.size()));
  return !rest.empty();
}

// A switch-string item in Windows-1251: parameters arrive in UTF-8.
std::string SwitchText(std::string_view param) {
  for (char c : param)
    if (static_cast<unsigned char>(c) >= 0x80) return IsValidUtf8(param) ? Utf8ToWin1251(param) : std::string(param);
  return std::string(param);
}

// An item of the switch string as the command line wrote it.
std::string TypedSwitch(const TRuntime& rt, const std::string& item) {
  for (const std::string& param : rt.Params)
    for (const std::string& typed : SplitText(SwitchText(Trim(param)), " ,;"))
      if (AnsiUpperCase(typed) == item) return typed;
  return item;
}

std::string QuoteForLog(std::string_view arg) {
  if (arg.find(' ') == std::string_view::npos && !arg.empty()) return std::string(arg);
  return "\"" + std::string(arg) + "\"";
}

}  // namespace

void SetCommandLine(TRuntime& rt, int argc, const char* const* argv) {
  rt.Params.clear();
  rt.CommandLine.clear();
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i] ? argv[i] : "";
    if (i > 0) rt.CommandLine += ' ';
    rt.CommandLine += QuoteForLog(arg);
    // An empty parameter (two quotes with nothing between) carries nothing: skipped.
    if (i > 0 && !arg.empty()) rt.Params.emplace_back(arg);
  }
}

bool IsGuidParam(std::string_view text) {
  std::string_view t = text;
  const std::size_t open = t.find('{');
  if (open != std::string_view::npos) {
    t = t.substr(open + 1);
    const std::size_t close = t.find('}');
    if (close != std::string_view::npos) t = t.substr(0, close);
  }
  if (t.size() != 36 || t[8] != '-') return false;
  for (char c : t) {
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!hex && c != '-') return false;
  }
  return true;
}

void ParseCommandLine(TRuntime& rt) {
  rt.WriteLog("Обработка переданных параметров"_w);
  LogStartLine(rt);
  rt.WriteLog("ParamStr: " + rt.CommandLine);
  rt.ParamString.clear();
  const std::vector<std::string>& params = rt.Params;
  if (!params.empty()) {
    std::size_t index = 0;
    const std::string& first = params[0];
    // A first parameter that names nothing is a documents folder, whatever
    // it looks like ("--help" too): the run refuses a folder that is not there.
    if (first.front() != '/' || IsAbsolutePathParam(first)) {
      // Paths are kept absolute: the settings keep them for later runs,
      // which may start in another current folder.
      if (IsGuidParam(first)) {
        rt.WriteLog("Vorn File: " + first);
        rt.DocBaseDir = first;
      } else if (FileExists(first) && !DirectoryExists(first)) {
        rt.DocBaseDir = AbsolutePath(first);
        if (AnsiUpperCase(ExtractFileExt(first)) == ".XML")
          rt.WriteLog("XML File: " + rt.DocBaseDir);
        else
          rt.WriteLog("Vorn File: " + rt.DocBaseDir);
      } else {
        rt.DocBaseDir = IncludeTrailingPathDelimiter(AbsolutePath(first));
        rt.WriteLog("DocBaseDir: " + rt.DocBaseDir);
      }
      index = 1;
    }
    if (index < params.size()) {
      const std::string second = Trim(params[index]);
      // An absolute path counts as the protocol file only after a document.
      if (!second.empty() && !IsDashWord(second) &&
          (second.front() != '/' || (index == 1 && IsAbsolutePathParam(second)))) {
        rt.ErrFileName = AbsolutePath(second);
        rt.ErrFileNameFromCommandLine = true;
        ++index;
      }
      rt.WriteLog("ErrFileName: " + rt.ErrFileName);
    }
    rt.DocKindName.clear();
    for (; index < params.size(); ++index) {
      const std::string param = Trim(params[index]);
      std::string rest;
      if (HasPrefix(param, "/ZORV", rest)) {
        rt.ZrvPath = IncludeTrailingPathDelimiter(AbsolutePath(rest));
        rt.WriteLog("Путь к программе \"Зорвел\" передан как параметр: "_w + rt.ZrvPath);
      } else if (HasPrefix(param, "/REF", rest)) {
        rt.RefDir = IncludeTrailingPathDelimiter(AbsolutePath(rest));
        rt.WriteLog("Путь к справочникмм передан как параметр: "_w + rt.RefDir);
      } else if (HasPrefix(param, "/I", rest)) {
        // A bare name lies in the declaration program's folder when one was
        // given before, else in the current folder.
        std::string file = rest;
        if (ExtractFilePath(file).empty()) file = rt.ZrvPath + file;
        // Found in any letter case, as the declaration program's files are.
        file = ResolvePathCase(AbsolutePath(file));
        if (FileExists(file)) {
          rt.ZrvIniPath = file;
          rt.WriteLog("Файл Zrv.ini передан как параметр: "_w + file);
        } else {
          rt.WriteLog("Переданный в параметрах zrv.ini ("_w + file + ") не найден"_w);
        }
      } else if (!param.empty()) {
        rt.ParamString += AnsiUpperCase(SwitchText(param));
        rt.ParamString += ' ';
      }
    }
    rt.ParamString = Trim(rt.ParamString);
    rt.WriteLog("ParamString: " + rt.ParamString);
  }
  LogStopLine(rt);
  rt.WriteLog("");
}

std::string DeclProgramFolderFault(const TRuntime& rt, const std::string& folder) {
  if (!DirectoryExists(folder)) return "Каталог программы \"Зорвел\" не существует: "_w + folder;
  // A folder without the program and its table structures is some other
  // folder (the program's own, a user's): its references are missing, and
  // the run's findings would be false, whatever settings file is known.
  std::string lacks;
  const auto lack = [&lacks](const std::string& what) { lacks += (lacks.empty() ? "" : ", ") + what; };
  if (FindNameInFolder(folder, kZorvExeName).empty()) lack(std::string("файла "_w) + kZorvExeName);
  const std::string hdr = FindNameInFolder(folder, "HDR");
  if (hdr.empty() || !DirectoryExists(IncludeTrailingPathDelimiter(folder) + hdr)) lack("каталога HDR"_w);
  // Without the declaration program's settings the references of the
  // folder saved by an earlier run would serve this one, or none at all.
  // The file judged is the one the run reads: the one named so far ("/I",
  // or ZrvIniPath of the settings), else the user folder's, else the folder's.
  const bool named = !rt.ZrvIniPath.empty();
  const bool zrvIniKnown =
      named ? FileExists(rt.ZrvIniPath) : !FindZrvIni(rt.UserDir).empty() || !FindZrvIni(folder).empty();
  if (!zrvIniKnown && !named) lack("файла Zrv.ini"_w);
  if (!lacks.empty()) return "В каталоге программы \"Зорвел\" нет "_w + lacks + ": " + folder;
  if (!zrvIniKnown) return "Файл настроек программы \"Зорвел\" не найден: "_w + rt.ZrvIniPath;
  return {};
}

std::string CommandLinePathFault(const TRuntime& rt) {
  // A documents folder that is not there: the run would check nothing, or
  // the folder of the settings instead.
  if (!rt.DocBaseDir.empty() && rt.DocBaseDir.back() == '/' && !DirectoryExists(rt.DocBaseDir))
    return "Каталог документов не существует: "_w + rt.DocBaseDir;
  if (!rt.ZrvPath.empty())
    if (std::string fault = DeclProgramFolderFault(rt, rt.ZrvPath); !fault.empty()) return fault;
  if (!rt.RefDir.empty() && !DirectoryExists(rt.RefDir))
    return "Каталог справочников не существует: "_w + rt.RefDir;
  return {};
}

std::string ProtocolFolderFault(const TRuntime& rt) {
  if (!rt.ErrFileNameFromCommandLine || rt.ErrFileName.empty()) return {};
  const std::string folder = ExtractFilePath(rt.ErrFileName);
  if (folder.empty() || DirectoryExists(folder)) return {};
  return "Каталог файла протокола не существует: "_w + rt.ErrFileName;
}

std::vector<std::string> UnknownSwitches(const TRuntime& rt,
                                         const std::function<bool(std::string_view)>& isKnownKind) {
  std::vector<std::string> unknown;
  for (const std::string& item : SplitText(rt.ParamString, " ,;")) {
    if (item.empty() || IsSwitchWord(item)) continue;
    // The diagnostic words may follow "-" as well.
    if (SameText(item, "-DEBUG") || SameText(item, "-PG_ODBC_LOG") || SameText(item, "-NOSQLDRV19")) continue;
    // A ".~GT" run keeps the declaration program's tables with "-Log" as with "/Log".
    if (rt.GtProtocolMode && SameText(item, "-LOG")) continue;
    if (item.size() > 1 && item.front() == '/' && isKnownKind &&
        isKnownKind(std::string_view(item).substr(1)))
      continue;
    // Said as it was typed, once.
    const std::string typed = TypedSwitch(rt, item);
    if (std::find(unknown.begin(), unknown.end(), typed) == unknown.end()) unknown.push_back(typed);
  }
  return unknown;
}

bool HasSwitch(const TRuntime& rt, std::string_view switches) {
  // Exact names only: a parameter such as "/D?L" or "/*" is no mask that
  // turns on "/DEL" or "/S".
  return ListMatch(switches, rt.ParamString, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Exact);
}

bool HasLogSwitch(const std::vector<std::string>& params) {
  for (const std::string& p : params)
    if (SameText(p, "/Log")) return true;
  return false;
}

bool HasRawSwitch(const std::vector<std::string>& params, std::string_view word) {
  for (const std::string& p : params) {
    if (p.size() != word.size() + 1 || (p.front() != '/' && p.front() != '-')) continue;
    if (SameText(std::string_view(p).substr(1), word)) return true;
  }
  return false;
}

bool IsCommandLineRun(const std::vector<std::string>& params) {
  if (params.size() > 1) return true;
  return params.size() == 1 && !SameText(params[0], "/Log");
}

bool IsGtProtocolRun(const std::vector<std::string>& params, bool commandLineMode) {
  if (!commandLineMode || params.size() < 2) return false;
  return AnsiUpperCase(ExtractFileExt(Trim(params[1]))) == ".~GT";
}

std::string SettingsFileParam(const std::vector<std::string>& params) {
  for (const std::string& p : params) {
    const std::string param = Trim(p);
    if (param.size() >= 3 && AnsiUpperCase(param.substr(0, 2)) == "/I") return Trim(param.substr(2));
  }
  return {};
}

void DeriveDocKindName(TRuntime& rt, const std::function<bool(std::string_view)>& isKnownKind) {
  rt.DocKindName.clear();
  std::string_view rest = rt.ParamString;
  while (rt.DocKindName.empty()) {
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) break;
    rest = rest.substr(slash + 1);
    std::string word = TrimLeft(rest);
    const std::size_t blank = word.find(' ');
    if (blank != std::string::npos) word.resize(blank);
    // The rest goes on after the word.
    const std::size_t wordAt = rest.find(word);
    rest = rest.substr(wordAt == std::string_view::npos ? rest.size() : wordAt + word.size());
    if (!word.empty() && isKnownKind && isKnownKind(word)) rt.DocKindName = word;
  }
  if (rt.DocKindName.empty()) {
    const std::string ext = AnsiUpperCase(ExtractFileExt(rt.DocBaseDir));
    rt.DocKindName = (ext.empty() || ext == ".XML") ? std::string("GTD") : ext.substr(1);
  }
  rt.WriteLog("Имя проверяемого документа: "_w + rt.DocKindName);
  rt.WriteLog("");
}

}  // namespace ferian
