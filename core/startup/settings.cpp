#include "core/startup/settings.h"

#include "core/startup/batchexit.h"
#include "core/startup/cmdline.h"
#include "core/run/checkdriver.h"
#include "core/text/datetime.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/legalacts.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/startup/stopsignal.h"
#include "core/text/text.h"

namespace ferian {

namespace {

constexpr std::string_view kOptions = "Options";
constexpr std::string_view kGtd = "GTD";
constexpr std::string_view kDts = "DTS";
constexpr std::string_view kTd1 = "TD1";
constexpr std::string_view kDirectory = "Directory";

bool ReadYes(const TIniFile& ini, std::string_view section, std::string_view key, std::string_view def) {
  return IsYes(ini.ReadString(section, key, def));
}

int ReadInt(const TIniFile& ini, std::string_view section, std::string_view key, int def) {
  return static_cast<int>(StrToIntDef(Trim(ini.ReadString(section, key, IntToStr(def))), def));
}

const char* YesNo(bool value) { return value ? "YES" : "NO"; }

// A folder or file value of the settings is absolute when it begins with "/",
// with two backslashes (a network path) or holds a drive letter (":").
bool IsAbsoluteSetting(std::string_view value) {
  return (!value.empty() && value.front() == '/') || value.find(':') != std::string_view::npos ||
         value.substr(0, 2) == "\\\\";
}

// A folder of the settings: empty gives fallback, a relative value lies under base.
std::string SettingsFolder(const TRuntime& rt, std::string_view value, std::string_view base,
                           std::string_view fallback) {
  const std::string v = Trim(value);
  std::string folder;
  if (v.empty())
    folder = std::string(fallback);
  else if (IsAbsoluteSetting(v))
    folder = rt.Native(v);
  else
    folder = rt.Native(std::string(base) + v);
  return IncludeTrailingPathDelimiter(folder);
}

// A file of a folder found without regard to case, or the name as given.
std::string FileInFolder(std::string_view folder, std::string_view name) {
  const std::string found = FindNameInFolder(folder, name);
  return std::string(folder) + (found.empty() ? std::string(name) : found);
}

// A key of [Directory] as the file holds it; none when the key is absent.
std::optional<std::string> WrittenKey(const TIniFile& ini, std::string_view key) {
  std::string_view value;
  if (!ini.FindValue(kDirectory, key, value)) return std::nullopt;
  return std::string(value);
}

// Saves a folder or file whose default lies under the declaration program's
// folder of each run: a value the user set is written; one still as the
// start-up made it, or what the key makes of the declaration program's
// folder saved with it (keysOwn: the default followed to a new folder),
// leaves the key as it was (absent, or as typed), so that the default, or
// the relative value, is resolved again by every run.
void WriteRunFolderKey(TIniFile& ini, std::string_view key, const TSettings::TRunFolderKey& known,
                       const std::string& value, const std::string& keysOwn = {}) {
  if (!known.AtStart || (value != *known.AtStart && (keysOwn.empty() || value != keysOwn))) {
    ini.WriteString(kDirectory, key, value);
  } else if (known.Written) {
    ini.WriteString(kDirectory, key, *known.Written);
  } else {
    ini.DeleteKey(kDirectory, key);
  }
}

bool HasZorvExe(std::string_view folder) { return !FindNameInFolder(folder, kZorvExeName).empty(); }

void ReadOptions(TRuntime& rt, const TIniFile& ini) {
  TSettings& s = rt.settings;
  s.Log = ReadYes(ini, kOptions, "Log", "No");
  s.CheckStruct = ReadYes(ini, kOptions, "CheckStruct", "YES");
  s.CheckIfStructErr = ReadYes(ini, kOptions, "CheckIfStructErr", "YES");
  s.FindRegTiInBase = ReadYes(ini, kOptions, "FindRegTiInBase", "YES");
  // Only a settings file of the declaration program known by now (from "/I"
  // or the user folder) can name the reference folder.
  s.RefFromZrvIni = ReadYes(ini, kOptions, "RefFromZrvIni", "YES") && FileExists(rt.ZrvIniPath);
  s.ShowAbout = ReadYes(ini, kOptions, "ShowAbout", "YES");
  s.ShwErr = ReadYes(ini, kOptions, "ShwErr", "YES");
  s.ShwWarn = ReadYes(ini, kOptions, "ShwWarn", "YES");
  s.ShwNote = ReadYes(ini, kOptions, "ShwNote", "YES");
  s.RefAskId = ReadInt(ini, kOptions, "RefAskId", 0);
  s.RefAskOnce = ReadYes(ini, kOptions, "RefAskOnce", "YES");
  s.UseZrvAsk = ReadYes(ini, kOptions, "UseZrvAsk", "YES");
  s.SortId = ReadInt(ini, kOptions, "SortId", 0);
  if (s.SortId < 0 || s.SortId > 1) s.SortId = 0;
  s.SortByLevel = ReadYes(ini, kOptions, "SortByLevel", "YES");
  s.GroupId = ReadInt(ini, kOptions, "GroupId", 3);
  if (s.GroupId < 0 || s.GroupId > 3) s.GroupId = 3;
  s.NoProtocolShow = ReadYes(ini, kOptions, "NoProtocolShow", "NO");
  s.ErrFileExtid = ReadInt(ini, kOptions, "ErrFileExtid", 1);
  if (s.ErrFileExtid < 1 || s.ErrFileExtid > 3) s.ErrFileExtid = 1;
  s.CheckMainOnly = ReadYes(ini, kOptions, "CheckMainOnly", "NO");
  s.NotUseEd2Doc = ReadYes(ini, kOptions, "NotUseEd2Doc", "NO") || s.CheckMainOnly;
  s.AskCheckMode = ReadYes(ini, kOptions, "AskCheckMode", "NO");
  s.NotUseUsrErr = ReadYes(ini, kOptions, "NotUseUsrErr", "NO");
  s.UseZrvGraf = ReadYes(ini, kOptions, "UseZrvGraf", "YES");
  s.AIcon = ReadYes(ini, kOptions, "AIcon", "No");
  s.UseZrvPal = ReadYes(ini, kOptions, "UseZrvPal", "No");
  s.PalName = ini.ReadString(kOptions, "PalName", "Стандартная"_w);
  s.SQLTimeOut = ReadInt(ini, kOptions, "SQLTimeOut", 60);
  s.ScriptTimeLimit = ReadInt(ini, kOptions, "ScriptTimeLimit", 180);
  if (s.ScriptTimeLimit < 0) s.ScriptTimeLimit = 180;

  s.FillTM = ReadYes(ini, kGtd, "FillTM", "YES");
  s.FillFirm = ReadYes(ini, kGtd, "FillFirm", "No");
  s.FillArt = ReadYes(ini, kGtd, "FillArt", "No");
  s.FillModel = ReadYes(ini, kGtd, "FillModel", "No");
  s.FillMark = ReadYes(ini, kGtd, "FillMark", "No");
  s.CheckROIS = ReadYes(ini, kGtd, "CheckROIS", "Yes");
  s.CheckROISTovG = ReadYes(ini, kGtd, "CheckROISTovG", "No");
  s.FillUPK = ReadYes(ini, kGtd, "FillUPK", "No");
  s.Fill33CForLic = ReadYes(ini, kGtd, "Fill33CForLic", "No");
  s.UseTM = ReadYes(ini, kGtd, "UseTM", "No");
  s.CheckPrice = ReadYes(ini, kGtd, "CheckPrice", "No");
  s.CheckSertBase = ReadYes(ini, kGtd, "CheckSertBase", "No");
  s.CheckReestr = ReadYes(ini, kGtd, "CheckReestr", "Yes");
  s.CheckOrgan = ReadYes(ini, kGtd, "CheckOrgan", "No");
  s.ReestrLog = ReadYes(ini, kGtd, "ReestrLog", "No");
  // An emptied folder stays empty (the register logs then go to the user
  // folder); a trailing delimiter would make it the root of the file system.
  s.ReestrLogPath = ini.ReadString(kGtd, "ReestrLogPath", rt.UserDir);
  if (!s.ReestrLogPath.empty()) s.ReestrLogPath = IncludeTrailingPathDelimiter(s.ReestrLogPath);
  s.CheckPWeigth = ReadYes(ini, kGtd, "CheckPWeigth", "No");
  s.MinPWeigth = ReadInt(ini, kGtd, "MinPWeigth", 0);
  s.MinSertDays = ReadInt(ini, kGtd, "MinSertDays", 3);
  s.EuCountryCode = AnsiUpperCase(ini.ReadString(kGtd, "EuCountryCode", TSettings::DefaultEuCountryCodes()));
  s.CheckDTI = ReadYes(ini, kGtd, "CheckDTI", "Yes");
  s.CheckDTI50 = ReadYes(ini, kGtd, "CheckDTI50", "No");

  s.DTSPalWAdd = ReadYes(ini, kDts, "DTSPalWAdd", "No");
  s.TNVEDLen = ReadInt(ini, kTd1, "TNVEDLen", 6);
  if (s.TNVEDLen < 1) s.TNVEDLen = 6;
}

// One log line of a step that may also run unlogged (none given).
using TSayLine = std::function<void(const std::string&)>;

// A batch run with "/S" opens only the configuration window: it checks nothing.
bool SettingsOnlyRun(const TRuntime& rt) { return rt.CommandLineMode && HasSwitch(rt, "/S"); }

// The declaration program starts us from its own folder: for a check with a
// ".~GT" protocol, and with "/S" for our settings.
bool StartedByDeclProgram(const TRuntime& rt) { return rt.GtProtocolMode || SettingsOnlyRun(rt); }

// The declaration program's folder from a first guess: the guess when it
// holds zorv.exe. Else, in a run the declaration program starts (a ".~GT"
// run, "/S"), the current folder when it holds it: the declaration program
// starts us from its own folder, and an installed program lies in a folder
// of its own. Else the folder of the registry substitute when that holds it;
// else the guess.
std::string ZorvFolderFrom(const TRuntime& rt, const std::string& guess, const TSayLine& say) {
  if (HasZorvExe(guess)) return guess;
  if (say) say("Путь к программе \"Зорвел\" задан неверно! Отсутствует файл "_w + guess + kZorvExeName);
  if (StartedByDeclProgram(rt)) {
    const std::string current = IncludeTrailingPathDelimiter(AbsolutePath("."));
    if (current != guess && HasZorvExe(current)) {
      if (say) say("Путь к программе \"Зорвел\" (текущий каталог): "_w + current);
      return current;
    }
  }
  const std::string fromRegistry = Trim(ReadRegistryValue(rt, "SOFTWARE\\VORN\\ZORVEL", "Path", ""));
  if (fromRegistry.empty()) return guess;
  const std::string folder = IncludeTrailingPathDelimiter(rt.Native(fromRegistry));
  if (!HasZorvExe(folder)) return guess;
  if (say) say("Путь к программе \"Зорвел\" (из реестра): "_w + folder);
  return folder;
}

// The declaration program's folder when the command line named none.
void ResolveZrvPath(TRuntime& rt, const TIniFile& ini) {
  if (rt.GtProtocolMode) {
    // The declaration program starts us from its own folder.
    rt.ZrvPath = rt.WorkDir;
    rt.WriteLog("Путь к программе \"Зорвел\" (рабочий каталог): "_w + rt.ZrvPath);
  } else {
    rt.ZrvPath = SettingsFolder(rt, ini.ReadString(kDirectory, "ZrvPath", rt.WorkDir), rt.WorkDir, rt.WorkDir);
    rt.WriteLog("Путь к программе \"Зорвел\" (из настроек): "_w + rt.ZrvPath);
    if (rt.ZrvIniPath.empty()) {
      const std::string iniPath = Trim(ini.ReadString(kDirectory, "ZrvIniPath", ""));
      if (!iniPath.empty()) {
        rt.ZrvIniPath = IsAbsoluteSetting(iniPath) ? rt.Native(iniPath) : iniPath;
        rt.WriteLog("Путь к файлу zrv.ini (из настроек): "_w + rt.ZrvIniPath);
      }
    }
  }
  rt.ZrvPath = ZorvFolderFrom(rt, rt.ZrvPath, [&rt](const std::string& line) { rt.WriteLog(line); });
}

}  // namespace

namespace {

// Appends a number as printf's "%0<width>d" writes it (the sign counted in
// the width), without the C library's formatting: the log's date and time
// texts are made for every time-stamped line, some hundreds a run.
void AppendZeroPadded(std::string& out, int value, int width) {
  char digits[16];
  int count = 0;
  unsigned long long magnitude =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) out += '-';
  for (int pad = width - count - (value < 0 ? 1 : 0); pad > 0; --pad) out += '0';
  while (count > 0) out += digits[--count];
}

}  // namespace

std::string LogDateText(double when, bool fourDigitYear) {
  int y = 0, m = 0, d = 0;
  DecodeDate(when, y, m, d);
  std::string text;
  AppendZeroPadded(text, d, 2);
  text += '.';
  AppendZeroPadded(text, m, 2);
  text += '.';
  if (fourDigitYear)
    AppendZeroPadded(text, y, 4);
  else
    AppendZeroPadded(text, y % 100, 2);
  return text;
}

std::string LogTimeText(double when) {
  int h = 0, mi = 0, s = 0, ms = 0;
  DecodeTime(when, h, mi, s, ms);
  std::string text;
  AppendZeroPadded(text, h, 2);
  text += ':';
  AppendZeroPadded(text, mi, 2);
  text += ':';
  AppendZeroPadded(text, s, 2);
  return text;
}

std::string LogNowText(const TRuntime& rt) {
  const double now = rt.clock.Now();
  return LogDateText(now) + " " + LogTimeText(now);
}

// With the log off the line is not even made (the clock read, its texts).
void LogStartLine(const TRuntime& rt) {
  if (rt.log.IsOn()) rt.WriteLog("Старт "_w + LogNowText(rt));
}

void LogStopLine(const TRuntime& rt) {
  if (rt.log.IsOn()) rt.WriteLog("Стоп "_w + LogNowText(rt));
}

std::string FindZrvIni(std::string_view folder) {
  if (folder.empty()) return {};
  const std::string name = FindNameInFolder(folder, kZrvIniName);
  if (name.empty()) return {};
  const std::string path = IncludeTrailingPathDelimiter(folder) + name;
  return FileExists(path) ? path : std::string();
}

std::string GetUserDataFolder(bool roaming) {
  (void)roaming;  // one user data folder on Linux
  return DefaultUserDir();
}

namespace {

// The section of a key path: the path without its leading "\".
std::string RegistrySection(std::string_view keyPath) {
  while (!keyPath.empty() && keyPath.front() == '\\') keyPath.remove_prefix(1);
  return std::string(keyPath);
}

}  // namespace

std::string ReadRegistryValue(const TRuntime& rt, std::string_view keyPath, std::string_view name,
                              std::string_view def) {
  if (rt.UserDir.empty()) return std::string(def);
  const std::string file = rt.UserDir + "registry.ini";
  if (!FileExists(file)) return std::string(def);
  const TIniFile ini(file);
  return ini.ReadString(RegistrySection(keyPath), name, def);
}

bool WriteRegistryValue(const TRuntime& rt, std::string_view keyPath, std::string_view name,
                        std::string_view value) {
  if (rt.UserDir.empty() || !ForceDirectories(rt.UserDir)) return false;
  TIniFile ini(rt.UserDir + "registry.ini");
  return ini.WriteString(RegistrySection(keyPath), name, value);
}

std::string SettingsFileToRead(TRuntime& rt) {
  const std::string oldIni = rt.WorkDir + "Parvek.ini";
  if (rt.SettingsFile.empty()) rt.SettingsFile = rt.UserDir + "Parvek.ini";
  if (rt.SettingsFile == oldIni) return oldIni;
  if (!DirectoryExists(ExtractFilePath(rt.SettingsFile))) {
    rt.SettingsFile = oldIni;
    return oldIni;
  }
  // The old copy until it has moved.
  if (!FileExists(rt.SettingsFile) && FileExists(oldIni)) return oldIni;
  return rt.SettingsFile;
}

void DecideSettingsFiles(TRuntime& rt) {
  const std::string oldIni = rt.WorkDir + "Parvek.ini";
  if (SettingsFileToRead(rt) == oldIni && rt.SettingsFile != oldIni) {
    if (CopyFileTo(oldIni, rt.SettingsFile, false)) DeleteOneFile(oldIni);
  }

  const std::string oldErr = rt.ParvekDir + "UsrErrInf.Chk";
  rt.UserErrFile = rt.UserDir + "Parvek/UsrErrInf.Chk";
  if (rt.UserErrFile != oldErr) {
    const std::string folder = rt.UserDir + "Parvek/";
    // One level only: the user folder itself must exist.
    if (DirectoryExists(folder) || (DirectoryExists(rt.UserDir) && ForceDirectories(folder))) {
      if (!FileExists(rt.UserErrFile) && FileExists(oldErr)) {
        if (CopyFileTo(oldErr, rt.UserErrFile, false)) DeleteOneFile(oldErr);
      }
    }
  }
  if (!FileExists(rt.UserErrFile) && FileExists(oldErr)) rt.UserErrFile = oldErr;
}

void SettingsIntoUserFolder(TRuntime& rt) {
  if (rt.UserDir.empty() || rt.UserDir == rt.WorkDir) return;
  if (!DirectoryExists(rt.UserDir) && !ForceDirectories(rt.UserDir)) return;
  // The program folder's copy was taken only for want of the user folder.
  if (rt.SettingsFile == rt.WorkDir + "Parvek.ini") rt.SettingsFile = rt.UserDir + "Parvek.ini";
  DecideSettingsFiles(rt);
}

bool ReadSettings(TRuntime& rt, const TSettingsReaders& readers) {
  // 1. The command line.
  rt.ZrvPath.clear();
  rt.ZrvIniPath.clear();
  ParseCommandLine(rt);
  // The configuration window of "/S" checks nothing: a stop signal ends it
  // without a check to stop, and no folder refusal guards it.
  const bool settingsOnly = SettingsOnlyRun(rt);
  if (settingsOnly) NoteNoCheckRuns();
  // A batch run whose folders are not there ends before any settings file is
  // read or written.
  if (rt.CommandLineMode && !settingsOnly) {
    std::string fault = CommandLinePathFault(rt);
    // A ".~GT" run finds the declaration program without the settings file.
    if (fault.empty() && rt.GtProtocolMode && rt.ZrvPath.empty())
      fault = DeclProgramFolderFault(rt, ZorvFolderFrom(rt, rt.WorkDir, {}));
    if (!fault.empty()) {
      RefuseBatchRun(rt, fault);
      return false;
    }
    // A protocol that could not take its name checks nothing either: the
    // run ends as one whose protocol was not written, with nothing written
    // or moved.
    if (const std::string missing = ProtocolFolderFault(rt); !missing.empty()) {
      ReportProtocolNotWritten(rt, missing);
      rt.KeepSettingsFile = true;
      return false;
    }
    // The declaration program's findings as they are when the run starts:
    // another run on the folder may take the file while this one starts up.
    ReadExportErrors(rt);
    // A protocol of an earlier run at the protocol's path goes with a stop,
    // also one the bound ends, until this run's protocol takes its place.
    if (rt.ErrFileNameFromCommandLine) RegisterStopFile(rt.ErrFileName);
  }
  // 2. The user folder is the declaration program's per-user folder as well.
  // Its name is found in any letter case, as the declaration program's files are.
  if (rt.ZrvIniPath.empty()) rt.ZrvIniPath = FindZrvIni(rt.UserDir);
  // 3. Where Parvek.ini and UsrErrInf.Chk live. An old copy in the program
  // folder is read where it lies, and moves into the user folder only once
  // the run is known to go on (step 9): a refused run moves nothing.
  const std::string settingsSource = SettingsFileToRead(rt);

  // 4, 5. The file and the version that last started with it.
  rt.WriteLog("Чтение настроек из Parvek.ini"_w);
  LogStartLine(rt);
  TIniFile ini(settingsSource);
  const std::string appVer = ini.ReadString(kOptions, "AppVer", rt.ProgramVersion);
  const int ot = Pos("ОТ"_w, AnsiUpperCase(appVer));
  rt.PrevAppVer = ot > 0 ? Trim(Copy(appVer, 1, ot - 1)) : appVer;
  // A key present but empty stands for version 0 (the oldest): the document
  // kinds then drop the selections saved by old versions.
  if (Trim(rt.PrevAppVer).empty()) rt.PrevAppVer = "0";
  // Written once the run is known to go on (step 9): a batch run refused
  // for its declaration program's folder changes no setting.
  rt.settings.AppVer = rt.ProgramVersion + " от "_w + LogDateText(GetFileDate(""));
  rt.WriteLog("Ini файл: "_w + rt.SettingsFile);
  rt.WriteLog("Чтение основных настроек:"_w);

  // 6. The options; the drive letters of the declaration program's paths first.
  rt.settings.DriveMap = ini.ReadString(kDirectory, "DriveMap", "");
  rt.drives.Parse(rt.settings.DriveMap);
  ReadOptions(rt, ini);
  rt.WriteLog("ОК"_w);

  // 7. Documents folder.
  rt.settings.BaseDir = ini.ReadString(kDirectory, "BaseDir", "Base\\");
  if (rt.DocBaseDir.empty()) {
    rt.DocBaseDir = SettingsFolder(rt, rt.settings.BaseDir, rt.WorkDir, rt.WorkDir + "Base/");
    // A document file named there (an XML declaration) stays a file: the
    // main window then starts in XML mode.
    const std::string asFile = ExcludeTrailingPathDelimiter(rt.DocBaseDir);
    if (FileExists(asFile)) rt.DocBaseDir = asFile;
    rt.WriteLog("Каталог базы док-тов из настроек: "_w + rt.DocBaseDir);
  }

  // 8. Protocol file: only a full path is taken; a missing folder keeps the name.
  if (rt.ErrFileName.empty()) {
    const std::string defaultFile = rt.ParvekDir + "Errors.txt";
    const std::string value = Trim(ini.ReadString(kOptions, "ErrFileName", defaultFile));
    if (value.empty() || !IsAbsoluteSetting(value)) {
      rt.ErrFileName = defaultFile;
    } else {
      rt.ErrFileName = rt.Native(value);
      if (!DirectoryExists(ExtractFilePath(rt.ErrFileName)))
        rt.ErrFileName = rt.ParvekDir + ExtractFileName(rt.ErrFileName);
    }
    rt.WriteLog("Файл протокола ошибок из настроек: "_w + rt.ErrFileName);
  }

  // 9. The declaration program's folder. A batch run never checks against
  // a folder that is no declaration program's, or whose settings are
  // unknown: every reference would be missing.
  if (rt.ZrvPath.empty()) {
    ResolveZrvPath(rt, ini);
    if (rt.CommandLineMode && !settingsOnly) {
      const std::string fault = DeclProgramFolderFault(rt, rt.ZrvPath);
      if (!fault.empty()) {
        LogStopLine(rt);
        rt.WriteLog("");
        RefuseBatchRun(rt, fault);
        return false;
      }
    }
  }
  // The run goes on: the old copies move (step 3), and the version that
  // last started is noted in the settings file (step 5).
  DecideSettingsFiles(rt);
  if (settingsSource != rt.SettingsFile && FileExists(rt.SettingsFile)) ini = TIniFile(rt.SettingsFile);
  ini.WriteString(kOptions, "AppVer", rt.settings.AppVer);

  // 10. Its settings file and the reference structures of the document tables.
  if (rt.ZrvIniPath.empty()) rt.ZrvIniPath = FindZrvIni(rt.ZrvPath);
  if (rt.ZrvIniPath.empty()) rt.ZrvIniPath = rt.ZrvPath + kZrvIniName;
  rt.HdrDir = IncludeTrailingPathDelimiter(FileInFolder(rt.ZrvPath, "HDR"));
  rt.WriteLog("Каталог HDR: "_w + rt.HdrDir);

  // 11. Reference folder and the legal-act viewer.
  rt.settings.ZrvIniPathKey = {WrittenKey(ini, "ZrvIniPath"), std::nullopt};
  rt.settings.RefDirKey = {WrittenKey(ini, "RefDir"), std::nullopt};
  rt.settings.TolmarPathKey = {WrittenKey(ini, "TolmarPath"), std::nullopt};
  if (rt.RefDir.empty()) rt.RefDir = RefDirUnder(rt, rt.settings.RefDirKey.Written, rt.ZrvPath);
  rt.WriteLog("Каталог справочников: "_w + rt.RefDir);
  rt.TolmarPath = TolmarPathUnder(rt, rt.settings.TolmarPathKey.Written, rt.ZrvPath);
  rt.WriteLog("Программа просмотра приказов: "_w + rt.TolmarPath);
  LogStopLine(rt);
  rt.WriteLog("");

  // 12. The declaration program's settings and the electronic-document formats.
  ReadDeclProgramSetup(rt, readers);
  // What this run made of them (the reference folder perhaps named by the
  // declaration program's settings), for the save to tell the user's own.
  rt.settings.ZrvIniPathKey.AtStart = rt.ZrvIniPath;
  rt.settings.RefDirKey.AtStart = rt.RefDir;
  rt.settings.TolmarPathKey.AtStart = rt.TolmarPath;

  // 13. The final folders, then the document kinds.
  rt.WriteLog("Окончательные данные о каталогах"_w);
  if (!ExtractFileExt(rt.DocBaseDir).empty())
    rt.WriteLog("Передан документ для проверки: "_w + rt.DocBaseDir);
  else
    rt.WriteLog("Каталог документов для проверки: "_w + rt.DocBaseDir);
  rt.WriteLog("Рабочий каталог: "_w + rt.WorkDir);
  rt.WriteLog("Путь к программе \"Зорвел\": "_w + rt.ZrvPath);
  rt.WriteLog("Путь к файлу zrv.ini: "_w + rt.ZrvIniPath);
  rt.WriteLog("Каталог пользователя: "_w + rt.UserDir);
  rt.WriteLog("Каталог справочников: "_w + rt.RefDir);
  rt.WriteLog("Каталог HDR: "_w + rt.HdrDir);
  rt.WriteLog("Каталог ЭД: "_w + (readers.EdDir ? readers.EdDir(rt) : std::string()));
  rt.WriteLog("Программа просмотра приказов: "_w + rt.TolmarPath);
  rt.WriteLog("файл протокола ошибок: "_w + rt.ErrFileName);
  rt.WriteLog("");
  const bool ok = readers.LoadDocKinds ? readers.LoadDocKinds(rt) : false;

  // 14. The kind of the document to check.
  const auto isKnownKind = [&](std::string_view kind) {
    return readers.IsDocKind && readers.IsDocKind(rt, kind);
  };
  DeriveDocKindName(rt, isKnownKind);
  // A parameter the program does not know stays in the switch string, where
  // no test reacts to it: the calling program may pass switches of its own.
  // It is said in the log and on stderr, never taken for something else.
  if (ok && rt.CommandLineMode) {
    for (const std::string& unknown : UnknownSwitches(rt, isKnownKind)) {
      const std::string text = "неизвестный параметр "_w + unknown + " пропущен"_w;
      rt.WriteLog("Неизвестный параметр "_w + unknown + " пропущен"_w);
      SayOnStderr(text);
    }
  }

  // 15. A reference folder without the types table is most likely a wrong one.
  if (!rt.GtProtocolMode && FindNameInFolder(rt.RefDir, "Type.Dbf").empty())
    ShowMessageBox(rt, "Проверьте правильность указания каталога справочников"_w, TMsgKind::Information);
  return ok;
}

std::string RefDirUnder(const TRuntime& rt, const std::optional<std::string>& written, std::string_view zrvPath) {
  const std::string folder(zrvPath);
  return SettingsFolder(rt, written ? std::string_view(*written) : std::string_view("Ref\\"), folder,
                        folder + "Ref/");
}

std::string ZrvIniPathUnder(const TRuntime& rt, const std::optional<std::string>& written, std::string_view zrvPath) {
  if (std::string inUserFolder = FindZrvIni(rt.UserDir); !inUserFolder.empty()) return inUserFolder;
  const std::string key = written && !rt.GtProtocolMode ? Trim(*written) : std::string();
  if (!key.empty()) return IsAbsoluteSetting(key) ? rt.Native(key) : key;
  if (zrvPath.empty()) return {};
  if (std::string own = FindZrvIni(zrvPath); !own.empty()) return own;
  return IncludeTrailingPathDelimiter(zrvPath) + kZrvIniName;
}

void NoteFoldersOfTheKeys(TRuntime& rt, std::string_view zrvFolder) {
  if (Trim(zrvFolder).empty()) return;
  const std::string folder = IncludeTrailingPathDelimiter(zrvFolder);
  TSettings& s = rt.settings;
  if (rt.ZrvIniPath == ZrvIniPathUnder(rt, s.ZrvIniPathKey.Written, folder)) s.ZrvIniPathKey.AtStart = rt.ZrvIniPath;
  if (rt.RefDir == RefDirUnder(rt, s.RefDirKey.Written, folder)) s.RefDirKey.AtStart = rt.RefDir;
  if (rt.TolmarPath == TolmarPathUnder(rt, s.TolmarPathKey.Written, folder))
    s.TolmarPathKey.AtStart = rt.TolmarPath;
}

std::string TolmarPathUnder(const TRuntime& rt, const std::optional<std::string>& written, std::string_view zrvPath) {
  const std::string tolmar = written ? Trim(*written) : std::string();
  if (tolmar.empty()) return FileInFolder(zrvPath, kTolmarExeName);
  return IsAbsoluteSetting(tolmar) ? rt.Native(tolmar) : rt.Native(std::string(zrvPath) + tolmar);
}

void ReadDeclProgramSetup(TRuntime& rt, const TSettingsReaders& readers) {
  if (readers.ReadDeclProgramSettings) readers.ReadDeclProgramSettings(rt);
  // The settings name the wanted version ("AUTO" without one); only the
  // formats' list turns it into the version and folder the checks use.
  if (readers.ReadEdVersion) readers.ReadEdVersion(rt);
}

bool SaveSettings(TRuntime& rt) {
  const TSettings& s = rt.settings;
  TIniFile ini(rt.SettingsFile);
  ini.SetWriteThrough(false);
  auto yes = [&](std::string_view section, std::string_view key, bool value) {
    ini.WriteString(section, key, YesNo(value));
  };
  auto num = [&](std::string_view section, std::string_view key, int value) {
    ini.WriteString(section, key, IntToStr(value));
  };

  ini.WriteString(kDirectory, "BaseDir", rt.DocBaseDir);
  ini.WriteString(kDirectory, "ZRVPath", rt.ZrvPath);
  WriteRunFolderKey(ini, "ZRVIniPath", s.ZrvIniPathKey, rt.ZrvIniPath,
                    ZrvIniPathUnder(rt, s.ZrvIniPathKey.Written, rt.ZrvPath));
  WriteRunFolderKey(ini, "RefDir", s.RefDirKey, rt.RefDir, RefDirUnder(rt, s.RefDirKey.Written, rt.ZrvPath));
  WriteRunFolderKey(ini, "TolmarPath", s.TolmarPathKey, rt.TolmarPath,
                    TolmarPathUnder(rt, s.TolmarPathKey.Written, rt.ZrvPath));

  yes(kOptions, "CheckStruct", s.CheckStruct);
  yes(kOptions, "CheckIfStructErr", s.CheckIfStructErr);
  yes(kOptions, "FindRegTiInBase", s.FindRegTiInBase);
  yes(kOptions, "RefFromZrvIni", s.RefFromZrvIni);
  yes(kOptions, "ShowAbout", s.ShowAbout);
  yes(kOptions, "ShwErr", s.ShwErr);
  yes(kOptions, "ShwWarn", s.ShwWarn);
  yes(kOptions, "ShwNote", s.ShwNote);
  num(kOptions, "RefAskId", s.RefAskId);
  yes(kOptions, "RefAskOnce", s.RefAskOnce);
  yes(kOptions, "UseZrvAsk", s.UseZrvAsk);
  num(kOptions, "SortId", s.SortId);
  yes(kOptions, "SortByLevel", s.SortByLevel);
  num(kOptions, "GroupId", s.GroupId);
  yes(kOptions, "NoProtocolShow", s.NoProtocolShow);
  ini.WriteString(kOptions, "ErrFileName", rt.ErrFileName);
  num(kOptions, "ErrFileExtid", s.ErrFileExtid);
  yes(kOptions, "CheckMainOnly", s.CheckMainOnly);
  yes(kOptions, "NotUseEd2Doc", s.NotUseEd2Doc || s.CheckMainOnly);
  yes(kOptions, "AskCheckMode", s.AskCheckMode);
  yes(kOptions, "NotUseUsrErr", s.NotUseUsrErr);
  yes(kOptions, "UseZrvGraf", s.UseZrvGraf);
  yes(kOptions, "UseZrvPal", s.UseZrvPal);
  ini.WriteString(kOptions, "PalName", s.PalName);
  ini.DeleteKey(kOptions, "ReffersAskId");

  yes(kGtd, "FillTM", s.FillTM);
  yes(kGtd, "FillFirm", s.FillFirm);
  yes(kGtd, "FillArt", s.FillArt);
  yes(kGtd, "FillModel", s.FillModel);
  yes(kGtd, "FillMark", s.FillMark);
  yes(kGtd, "CheckROIS", s.CheckROIS);
  yes(kGtd, "CheckROISTovG", s.CheckROISTovG);
  yes(kGtd, "FillUPK", s.FillUPK);
  yes(kGtd, "Fill33CForLic", s.Fill33CForLic);
  yes(kGtd, "UseTM", s.UseTM);
  yes(kGtd, "CheckPrice", s.CheckPrice);
  yes(kGtd, "CheckSertBase", s.CheckSertBase);
  yes(kGtd, "CheckReestr", s.CheckReestr);
  yes(kGtd, "CheckOrgan", s.CheckOrgan);
  yes(kGtd, "ReestrLog", s.ReestrLog);
  ini.WriteString(kGtd, "ReestrLogPath", s.ReestrLogPath);
  yes(kGtd, "CheckPWeigth", s.CheckPWeigth);
  num(kGtd, "MinPWeigth", s.MinPWeigth);
  num(kGtd, "MinSertDays", s.MinSertDays);
  yes(kGtd, "CheckDTi", s.CheckDTI);
  yes(kGtd, "CheckDTI50", s.CheckDTI50);

  yes(kDts, "DTSPalWAdd", s.DTSPalWAdd);

  if (ini.UpdateFile()) return true;
  rt.WriteLog("Не удалось записать файл настроек "_w + rt.SettingsFile);
  return false;
}

}  // namespace ferian
