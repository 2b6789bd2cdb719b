// The command line of a run. The declaration program starts us with a
// document, a protocol file and switches:
//
//   ferian [document|folder] [protocol] [/ZORVfolder] [/REFfolder] [/Ifile] [switches]
//
// Every other parameter goes upper-cased into the switch string (ParamString)
// that the rest of the program tests with HasSwitch. A parameter that begins
// with "/" is a switch, unless it is no known switch and names an existing
// file or folder or has a folder part ("/srv/docs"): documents may be given as
// absolute Linux paths. One that begins like "/I", "/REF" or "/ZORV" is that
// switch only where what follows is its value (an absolute path, a bare name,
// a relative path that exists): "/Inbox/gtd1/" is a folder. A first
// parameter that names nothing is a documents folder ("--help" too); a word
// such as "-h" after it is no protocol file: it lands in the switch string.
// A batch run says which parameters it does not know and skips them. The
// paths of documents, folders and the protocol are kept absolute.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ferian {

class TRuntime;

// The parameters 1..N and the whole command line for the log, from main().
// Parameters in UTF-8 that are no path are turned into Windows-1251 where the
// switch string takes them.
void SetCommandLine(TRuntime& rt, int argc, const char* const* argv);

// Fills DocBaseDir, ErrFileName, ZrvPath, RefDir, ZrvIniPath and ParamString
// from rt.Params, logging each step. Runs once from ReadSettings.
void ParseCommandLine(TRuntime& rt);

// What makes a batch run's command line unusable before anything is read, as
// the message that says so; empty when it serves. A documents folder, a
// declaration program's folder ("/ZORV") or a reference folder ("/REF") that
// does not exist, and a "/ZORV" folder that is no declaration program's
// (DeclProgramFolderFault). Call it after ParseCommandLine.
std::string CommandLinePathFault(const TRuntime& rt);
// The folder of the protocol file named on the command line when it does
// not exist, as the message that says so ("Каталог файла протокола не
// существует: " and the file); empty when no file was named or its folder
// exists. A protocol written anywhere else would not be found by the calling
// program.
std::string ProtocolFolderFault(const TRuntime& rt);
// What keeps a batch run from checking against a declaration program's
// folder, as the message that says so; empty when it serves. The folder does
// not exist; or it lacks zorv.exe or the table structures (HDR), being no
// declaration program's folder; or the Zrv.ini the run reads is missing:
// its settings and references would be missing, and the run's findings
// false. The file judged is the one named so far (rt.ZrvIniPath: "/I", or
// ZrvIniPath of the settings), else one in the user folder or in the
// folder. The message names everything the folder lacks, or else the named
// settings file that is missing. For the "/ZORV" folder
// (CommandLinePathFault) and for the folder a run finds without one.
std::string DeclProgramFolderFault(const TRuntime& rt, const std::string& folder);
// The items of the switch string that are neither a switch of the program
// nor "/" + a kind code, each once, as typed, in command-line order ("-Log"
// is a switch of a ".~GT" run: it keeps the run's tables). Known once the
// document kinds are read.
std::vector<std::string> UnknownSwitches(const TRuntime& rt,
                                         const std::function<bool(std::string_view)>& isKnownKind);

// True when every item of the switch list (blank, comma or semicolon between
// items) is in the switch string by exact name, without regard to case:
// HasSwitch(rt, "/ONE"). No item of either side acts as a mask.
bool HasSwitch(const TRuntime& rt, std::string_view switches);

// Raw parameter tests, looked up in the parameters themselves:
// "/Log" exactly, any case, only after "/".
bool HasLogSwitch(const std::vector<std::string>& params);
// A word such as "debug", "pg_odbc_log" or "NoSqlDrv19" after "/" or "-", any case.
bool HasRawSwitch(const std::vector<std::string>& params, std::string_view word);

// Batch run: more than one parameter, or one that is not the "/Log" switch.
bool IsCommandLineRun(const std::vector<std::string>& params);
// A batch run whose second parameter names a ".~GT" protocol file (any case).
bool IsGtProtocolRun(const std::vector<std::string>& params, bool commandLineMode);
// The path given by the first parameter of three or more characters that
// begins with "/I" (any case), trimmed; empty when there is none.
std::string SettingsFileParam(const std::vector<std::string>& params);

// The kind to check: the first word after a "/" in the switch string that is
// a known kind, else the document's extension (".XML" or none gives "GTD").
// Logs "Имя проверяемого документа: ".
void DeriveDocKindName(TRuntime& rt, const std::function<bool(std::string_view)>& isKnownKind);

// The text of a document identifier of the declaration program's database:
// 36 characters, hexadecimal digits and "-", the ninth a "-", optionally in braces.
bool IsGuidParam(std::string_view text);

}  // namespace ferian
