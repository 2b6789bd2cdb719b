// Parvek.ini: the user's options of the check and the folders the program
// works with. ReadSettings runs once at start-up (after the command line),
// SaveSettings when the configuration window closes with OK, when the main
// window closes and on its save command.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/w1251.h"

namespace ferian {

class TRuntime;

// Every option of Parvek.ini under its key name, with its default.
struct TSettings {
  // [Options]
  bool Log = false;               // read only by the start-up
  std::string AppVer;             // version that last started with this file
  bool CheckStruct = true;
  bool CheckIfStructErr = true;
  bool FindRegTiInBase = true;
  bool RefFromZrvIni = true;
  bool ShowAbout = true;
  bool ShwErr = true;
  bool ShwWarn = true;
  bool ShwNote = true;
  int RefAskId = 0;
  bool RefAskOnce = true;
  bool UseZrvAsk = true;
  int SortId = 0;                 // 0..1
  bool SortByLevel = true;
  int GroupId = 3;                // 0..3
  bool NoProtocolShow = false;
  int ErrFileExtid = 1;           // 1 text, 2 HTML, 3 RTF
  bool CheckMainOnly = false;
  bool NotUseEd2Doc = false;      // also on whenever CheckMainOnly is on
  bool AskCheckMode = false;
  bool NotUseUsrErr = false;
  bool UseZrvGraf = true;
  bool AIcon = false;
  bool UseZrvPal = false;
  std::string PalName = "Стандартная"_w;
  int SQLTimeOut = 60;
  // Seconds a script may run in a batch run before it is stopped with a run
  // error (0: no limit; a negative value gives the default); read only,
  // never written back.
  int ScriptTimeLimit = 180;

  // [GTD]
  bool FillTM = true;
  bool FillFirm = false;
  bool FillArt = false;
  bool FillModel = false;
  bool FillMark = false;
  bool CheckROIS = true;
  bool CheckROISTovG = false;
  bool FillUPK = false;
  bool Fill33CForLic = false;
  bool UseTM = false;
  bool CheckPrice = false;
  bool CheckSertBase = false;
  bool CheckReestr = true;
  bool CheckOrgan = false;
  bool ReestrLog = false;
  std::string ReestrLogPath;      // default the user folder
  bool CheckPWeigth = false;
  int MinPWeigth = 0;
  int MinSertDays = 3;
  std::string EuCountryCode = DefaultEuCountryCodes();
  bool CheckDTI = true;
  bool CheckDTI50 = false;

  // [DTS]
  bool DTSPalWAdd = false;

  // [TD1]
  int TNVEDLen = 6;

  // [Directory]: the documents folder as written in the file; the resolved
  // folders live in the runtime (DocBaseDir, ZrvPath, RefDir, ...).
  std::string BaseDir;
  // Drive letters of the declaration program's paths ("C=/srv/zorvel;D=/mnt/data").
  std::string DriveMap;
  // The declaration program's settings file, the reference folder and the
  // legal-act viewer: each key's default (and a relative value) lies under
  // the declaration program's folder of each run. The key as the file holds
  // it (none: absent) and the file or folder the key gave the run: what the
  // start-up made of it, or what it makes of the folder the configuration
  // window took (NoteFoldersOfTheKeys); none: the settings were not read. A
  // value still the key's own when the settings are saved is saved as the
  // key was, so that a later run with another declaration program's folder
  // finds its own.
  struct TRunFolderKey {
    std::optional<std::string> Written;
    std::optional<std::string> AtStart;
  };
  TRunFolderKey ZrvIniPathKey;
  TRunFolderKey RefDirKey;
  TRunFolderKey TolmarPathKey;

  static const char* DefaultEuCountryCodes() {
    return "DE,FR,GB,IT,ES,NL,BE,GR,PT,DK,IE,LU,SE,AT,FI,HU,CY,LV,LT,MT,PL,SK,SI,CZ,EE,EU,BG,RO";
  }
};

// The readers of the declaration program's files and of the document kinds
// that ReadSettings calls in its order. An empty entry is skipped.
struct TSettingsReaders {
  // Zrv.ini and the declaration program's data files.
  std::function<void(TRuntime&)> ReadDeclProgramSettings;
  // The electronic-document format version, folder and modes (logs its own lines).
  std::function<void(TRuntime&)> ReadEdVersion;
  // The electronic-document folder for the log's list of final folders.
  std::function<std::string(TRuntime&)> EdDir;
  // The checkable document kinds, given the version that last started
  // (TRuntime::PrevAppVer); false when they cannot be loaded.
  std::function<bool(TRuntime&)> LoadDocKinds;
  // True when the text names a known document kind (any case).
  std::function<bool(TRuntime&, std::string_view)> IsDocKind;
};

// The declaration program's settings and the electronic-document formats
// that follow from them (a version "AUTO" becomes the newest one in force):
// the readers' ReadDeclProgramSettings, then ReadEdVersion. ReadSettings
// calls it once the folders are known, and so does every reading again of
// those settings (RereadDeclProgramSettings).
void ReadDeclProgramSetup(TRuntime& rt, const TSettingsReaders& readers);

// The reference folder and the legal-act viewer that their keys of
// [Directory] (as the file holds them; none: absent) make of a declaration
// program's folder, as the start-up makes them: the default, or a relative
// value, under that folder; an absolute value as it is.
std::string RefDirUnder(const TRuntime& rt, const std::optional<std::string>& written, std::string_view zrvPath);
std::string TolmarPathUnder(const TRuntime& rt, const std::optional<std::string>& written, std::string_view zrvPath);
// The declaration program's settings file the start-up takes without "/I"
// for a declaration program's folder and the key ZrvIniPath: the user
// folder's Zrv.ini, else the file the key names (not read in a ".~GT" run),
// else the folder's own Zrv.ini (its name in any letter case; empty for no folder).
std::string ZrvIniPathUnder(const TRuntime& rt, const std::optional<std::string>& written, std::string_view zrvPath);
// The configuration window's OK: the run's ZrvIniPath, RefDir and TolmarPath
// still at what their keys make of zrvFolder (the declaration program's
// folder the window's edits last followed) are the keys' own: noted as the
// values the keys give the run (TSettings::TRunFolderKey::AtStart), so that
// this save and every later one keeps each key as it was, also where the
// folder saved is another one or empty. Nothing for an empty zrvFolder.
void NoteFoldersOfTheKeys(TRuntime& rt, std::string_view zrvFolder);

// Reads the command line and Parvek.ini, resolves every folder and calls the
// readers. True when the document kinds could be loaded. A batch run whose
// command line cannot serve (CommandLinePathFault: before any settings file
// is touched), or whose declaration program's folder found without "/ZORV"
// is no such folder (before any settings file is moved or written), is
// refused (RefuseBatchRun) and gives false; so does a batch run whose
// protocol file named on the command line lies in a missing folder
// (ProtocolFolderFault, at the same point), as a run whose protocol was not
// written (ReportProtocolNotWritten). A batch run with "/S" checks nothing
// and is refused for none of these. A parameter it does not know
// (UnknownSwitches) is said in the log and on stderr and skipped.
bool ReadSettings(TRuntime& rt, const TSettingsReaders& readers);
// Writes the options back into rt.SettingsFile (only the keys that are written
// back; hand-set keys such as Log stay). ZrvIniPath, RefDir and TolmarPath
// are written only where their value is no longer the one their key gave
// the run (TSettings::TRunFolderKey), nor what their key makes of the
// declaration program's folder saved (ZrvIniPathUnder, RefDirUnder,
// TolmarPathUnder); otherwise each key stays as it was read.
// False when the file cannot be written.
bool SaveSettings(TRuntime& rt);

// Decides where Parvek.ini lives (rt.SettingsFile: the user folder's, or the
// program folder's where the user folder does not exist) and gives the file
// whose settings the run reads: the old copy in the program folder while it
// has not moved into the user folder yet. Moves nothing.
std::string SettingsFileToRead(TRuntime& rt);
// Decides where Parvek.ini and UsrErrInf.Chk live and moves an old copy out of
// the program folder into the user folder once (never over an existing file).
// ReadSettings calls it once the run is known to go on.
void DecideSettingsFiles(TRuntime& rt);
// The configuration window's OK makes the user folder when it is missing:
// that OK's settings and criteria, and every later save, go there (an old
// copy beside the program moved there first, as DecideSettingsFiles moves
// it), never beside the program. Nothing changes where the folder cannot be
// made or the user folder is the program's.
void SettingsIntoUserFolder(TRuntime& rt);

// A value of the registry substitute registry.ini in the user folder (one
// section per key path, such as "SOFTWARE\VORN\ZORVEL"); def when missing.
std::string ReadRegistryValue(const TRuntime& rt, std::string_view keyPath, std::string_view name,
                              std::string_view def);
// Writes a value of registry.ini (the file rewritten safely; the user folder
// created when missing); false when it cannot be written.
bool WriteRegistryValue(const TRuntime& rt, std::string_view keyPath, std::string_view name,
                        std::string_view value);

// Date and time texts of the log lines: the run's short date format "dd.mm.yy"
// (or "dd.mm.yyyy" where a four-digit year is asked for) and "hh:mm:ss".
std::string LogDateText(double when, bool fourDigitYear = false);
std::string LogTimeText(double when);
// "DD.MM.YY HH:MM:SS" of the run's clock, for time-stamped log lines.
std::string LogNowText(const TRuntime& rt);
// "Старт "/"Стоп " lines with the date and time of the runtime's clock.
void LogStartLine(const TRuntime& rt);
void LogStopLine(const TRuntime& rt);

// The user's data folder (…/Vorn/Zrv/), empty when the system gives none.
// Linux has one such folder, so the roaming variant is the same folder.
std::string GetUserDataFolder(bool roaming);

// Executable name of the legal-act viewer assumed in ZrvPath when TolmarPath is empty.
inline constexpr const char* kTolmarExeName = "Tolmar.exe";
// Executable of the declaration program, looked up in its folder.
inline constexpr const char* kZorvExeName = "zorv.exe";
// The declaration program's settings file.
inline constexpr const char* kZrvIniName = "Zrv.ini";

// The declaration program's settings file in a folder (the declaration
// program's, the user folder), its name found without regard to case as the
// declaration program's files are; empty when the folder holds none. Every
// place that looks for Zrv.ini in a folder looks through it.
std::string FindZrvIni(std::string_view folder);

}  // namespace ferian
