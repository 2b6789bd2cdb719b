#include "core/startup/settings.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/startup/cmdline.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/startup/startup.h"
#include "core/text/datetime.h"
#include "core/zorvel/docslist.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

// A program folder and a user folder inside one temporary folder.
struct Folders {
  TempDir dir;
  TRuntime rt;
  int kindsLoaded = 0;
  TSettingsReaders readers;

  explicit Folders(bool userFolder = true) {
    rt.WorkDir = dir.Path() + "prog/";
    rt.ParvekDir = rt.WorkDir + "Parvek/";
    rt.UserDir = dir.Path() + "user/";
    rt.ProgramVersion = "1.1.5.10";
    ForceDirectories(rt.ParvekDir);
    if (userFolder) ForceDirectories(rt.UserDir);
    readers.LoadDocKinds = [this](TRuntime&) {
      ++kindsLoaded;
      return true;
    };
    readers.IsDocKind = [](TRuntime&, std::string_view kind) { return AnsiSameText(kind, "DS1"); };
  }
  void Args(std::vector<std::string> params) {
    rt.Params = std::move(params);
    rt.CommandLineMode = IsCommandLineRun(rt.Params);
    rt.GtProtocolMode = IsGtProtocolRun(rt.Params, rt.CommandLineMode);
    // A batch run checks against no folder but a declaration program's with
    // its settings: the program folder, which serves as that folder, is one.
    if (rt.CommandLineMode) {
      dir.Write("prog/Zrv.ini", "[System]\r\n");
      dir.Write("prog/zorv.exe", "MZ");
      ForceDirectories(rt.WorkDir + "HDR");
    }
  }
  bool Read() { return ReadSettings(rt, readers); }
  std::string UserIni() const { return rt.UserDir + "Parvek.ini"; }
};

}  // namespace

TEST(Settings, DefaultsWhenTheFileIsMissing) {
  Folders s;
  EXPECT_TRUE(s.Read());
  EXPECT_EQ(s.kindsLoaded, 1);
  const TSettings& o = s.rt.settings;
  const TSettings defaults;
  EXPECT_TRUE(o.CheckStruct && o.CheckIfStructErr && o.FindRegTiInBase && o.ShowAbout && o.ShwErr && o.ShwWarn &&
              o.ShwNote && o.RefAskOnce && o.UseZrvAsk && o.SortByLevel && o.UseZrvGraf);
  EXPECT_FALSE(o.RefFromZrvIni);  // no Zrv.ini known when the key is read
  EXPECT_FALSE(o.NoProtocolShow || o.CheckMainOnly || o.NotUseEd2Doc || o.AskCheckMode || o.NotUseUsrErr);
  EXPECT_EQ(o.GroupId, 3);
  EXPECT_EQ(o.ErrFileExtid, 1);
  EXPECT_EQ(o.SQLTimeOut, 60);
  EXPECT_EQ(o.ScriptTimeLimit, 180);
  EXPECT_EQ(o.MinSertDays, 3);
  EXPECT_EQ(o.TNVEDLen, 6);
  EXPECT_EQ(o.PalName, defaults.PalName);
  EXPECT_EQ(o.EuCountryCode, TSettings::DefaultEuCountryCodes());
  EXPECT_EQ(o.ReestrLogPath, s.rt.UserDir);
  EXPECT_EQ(s.rt.SettingsFile, s.UserIni());
  EXPECT_EQ(s.rt.DocBaseDir, s.rt.WorkDir + "Base/");
  EXPECT_EQ(s.rt.ErrFileName, s.rt.ParvekDir + "Errors.txt");
  EXPECT_EQ(s.rt.ZrvPath, s.rt.WorkDir);
  EXPECT_EQ(s.rt.ZrvIniPath, s.rt.WorkDir + "Zrv.ini");
  EXPECT_EQ(s.rt.HdrDir, s.rt.WorkDir + "HDR/");
  EXPECT_EQ(s.rt.RefDir, s.rt.WorkDir + "Ref/");
  EXPECT_EQ(s.rt.DocKindName, "GTD");
  // The first start writes the version; the reference folder is reported missing.
  const TIniFile ini(s.UserIni());
  EXPECT_EQ(ini.ReadString("Options", "AppVer", ""), s.rt.settings.AppVer);
  EXPECT_EQ(Pos("1.1.5.10 от "_w, s.rt.settings.AppVer), 1);
  EXPECT_EQ(s.rt.PrevAppVer, "1.1.5.10");
  auto* shown = dynamic_cast<THeadlessMessages*>(s.rt.messages.get());
  ASSERT_NE(shown, nullptr);
  ASSERT_EQ(shown->Shown().size(), 1u);
  EXPECT_EQ(shown->Shown()[0], std::string("Проверьте правильность указания каталога справочников"_w));
}

// The declaration program's settings file in the user folder is found in
// any letter case, as its other files are.
TEST(Settings, UserFolderZrvIniInAnyLetterCase) {
  Folders s;
  s.dir.Write("user/ZRV.INI", "[System]\r\n");
  EXPECT_TRUE(s.Read());
  EXPECT_EQ(s.rt.ZrvIniPath, s.rt.UserDir + "ZRV.INI");
}

// An emptied register log folder is no folder: the logs go to the user
// folder, as without the key, not to the root of the file system.
TEST(Settings, EmptyRegisterLogFolderStaysEmpty) {
  Folders s;
  s.dir.Write("user/Parvek.ini", "[GTD]\r\nReestrLogPath=\r\n");
  EXPECT_TRUE(s.Read());
  EXPECT_EQ(s.rt.settings.ReestrLogPath, "");
}

TEST(Settings, ClampsAndCombinedValues) {
  Folders s;
  TempDir other;
  s.dir.Write("user/Parvek.ini",
              "[Options]\r\nAppVer=1.1.4.62 "_w + std::string("от"_w) + " 01.02.23\r\nErrFileExtid=7\r\nGroupId=-1\r\nSortId=2\r\nRefAskId=x\r\n"
              "CheckMainOnly=yes\r\nNotUseEd2Doc=NO\r\nShowAbout=true\r\nScriptTimeLimit=-5\r\n"
              "[GTD]\r\nEuCountryCode=de,fr\r\nMinPWeigth=15\r\nReestrLogPath=/var/log/r\r\n"
              "[TD1]\r\nTNVEDLen=0\r\n[Directory]\r\nBaseDir=docs\\in\r\nRefDir=/srv/ref\r\nZrvPath=\\\\srv\\zorvel\r\n");
  s.Args({"/DS1"});
  // Read as an interactive start reads them: a batch run refuses the
  // declaration program's network folder, which is not there.
  s.rt.CommandLineMode = false;
  EXPECT_TRUE(s.Read());
  const TSettings& o = s.rt.settings;
  EXPECT_EQ(o.ErrFileExtid, 1);
  EXPECT_EQ(o.GroupId, 3);
  EXPECT_EQ(o.SortId, 0);
  EXPECT_EQ(o.RefAskId, 0);
  EXPECT_EQ(o.TNVEDLen, 6);
  EXPECT_EQ(o.MinPWeigth, 15);
  EXPECT_EQ(o.ScriptTimeLimit, 180);
  EXPECT_TRUE(o.CheckMainOnly);
  EXPECT_TRUE(o.NotUseEd2Doc);
  EXPECT_TRUE(o.ShowAbout);
  EXPECT_EQ(o.EuCountryCode, "DE,FR");
  EXPECT_EQ(o.ReestrLogPath, "/var/log/r/");
  EXPECT_EQ(s.rt.PrevAppVer, "1.1.4.62");
  // The start of another version rewrites the version at once.
  EXPECT_EQ(Pos("1.1.5.10 от "_w, TIniFile(s.UserIni()).ReadString("Options", "AppVer", "")), 1);
  EXPECT_EQ(s.rt.DocBaseDir, s.rt.WorkDir + "docs/in/");
  EXPECT_EQ(s.rt.RefDir, "/srv/ref/");
  EXPECT_EQ(s.rt.ZrvPath, "//srv/zorvel/");  // a network path is absolute
  EXPECT_EQ(s.rt.DocKindName, "DS1");

  ASSERT_TRUE(SaveSettings(s.rt));
  const TIniFile ini(s.UserIni());
  EXPECT_EQ(ini.ReadString("Options", "NotUseEd2Doc", ""), "YES");
  EXPECT_EQ(ini.ReadString("Options", "ErrFileExtid", ""), "1");
  EXPECT_EQ(ini.ReadString("Options", "GroupId", ""), "3");
}

// The version that last used the settings file: the text before "от", the
// current version when the key is absent, version 0 when the key is empty.
TEST(Settings, PreviousVersionFromAppVer) {
  struct Case {
    const char* file;
    const char* previous;
  } cases[] = {
      {"[Options]\r\nAppVer=1.1.2.4 \xEE\xF2 01.02.23\r\n", "1.1.2.4"},
      {"[Options]\r\nErrFileExtid=1\r\n", "1.1.5.10"},
      {"[Options]\r\nAppVer=\r\n", "0"},
      {"[Options]\r\nAppVer= \xEE\xF2 01.02.23\r\n", "0"},
  };
  for (const Case& c : cases) {
    Folders s;
    s.dir.Write("user/Parvek.ini", c.file);
    s.Args({});
    s.Read();
    EXPECT_EQ(s.rt.PrevAppVer, c.previous) << c.file;
    EXPECT_EQ(VersionNumber(s.rt.PrevAppVer) < 1125, std::string(c.previous) != "1.1.5.10") << c.file;
  }
}

TEST(Settings, ProtocolFileFromTheSettings) {
  struct Case {
    std::string value, expected;  // "$P" the program's data folder, "$T" the temporary folder
  };
  const std::vector<Case> cases = {
      {"Errors.rtf", "$PErrors.txt"},
      {"", "$PErrors.txt"},
      {"/no/such/folder/prot.htm", "$Pprot.htm"},
      {"$Tprot.htm", "$Tprot.htm"},
  };
  for (const Case& c : cases) {
    Folders s;
    SCOPED_TRACE(c.value);
    const auto expand = [&](const std::string& t) {
      return StringReplace(StringReplace(t, "$P", s.rt.ParvekDir), "$T", s.dir.Path());
    };
    s.dir.Write("user/Parvek.ini", "[Options]\r\nErrFileName=" + expand(c.value) + "\r\n");
    s.Read();
    EXPECT_EQ(s.rt.ErrFileName, expand(c.expected));
  }
}

TEST(Settings, CommandLineFoldersStand) {
  Folders s;
  s.dir.Write("user/Parvek.ini", "[Directory]\r\nRefDir=/srv/ref\r\nBaseDir=/srv/base\r\n");
  s.Args({s.dir.Path(), "prot.txt", "/REF/mnt/ref"});
  s.Read();
  EXPECT_EQ(s.rt.RefDir, "/mnt/ref/");
  EXPECT_EQ(s.rt.DocBaseDir, s.dir.Path());
  // A relative protocol file lies in the current folder, and is kept so.
  EXPECT_EQ(s.rt.ErrFileName, std::filesystem::current_path().string() + "/prot.txt");
}

TEST(Settings, GtProtocolRunTakesTheWorkFolder) {
  Folders s;
  s.dir.Write("user/Parvek.ini", "[Directory]\r\nZrvPath=/srv/zorvel\r\n");
  s.dir.Write("doc.gtd", "x");
  s.Args({s.dir.File("doc.gtd"), "out.~Gt"});
  EXPECT_TRUE(s.rt.GtProtocolMode);
  s.Read();
  EXPECT_EQ(s.rt.ZrvPath, s.rt.WorkDir);
  auto* shown = dynamic_cast<THeadlessMessages*>(s.rt.messages.get());
  EXPECT_TRUE(shown->Shown().empty());  // no reference-folder box in such a run
}

namespace {

// The current folder of the test process for the length of a scope.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() { std::filesystem::current_path(before_); }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path before_;
};

}  // namespace

// A ".~GT" run whose program folder holds no zorv.exe (an installed program)
// takes the current folder when that holds it: the declaration program
// starts it from its own folder; it takes no ZrvPath of the settings, only
// the registry substitute after the current folder. A batch run whose
// declaration program's folder, found without "/ZORV", lacks zorv.exe, the
// table structures (HDR) or a known Zrv.ini is refused (exit 2), whatever
// settings file it found (a Zrv.ini in the user folder too), and changes no
// setting: in a ".~GT" run it is refused before the settings file is
// touched, in another before the version is noted in it. A run with "/S"
// checks nothing: it finds the declaration program's folder as a ".~GT" run
// does, after the settings' ZrvPath, and goes on without one.
TEST(Settings, DeclarationProgramFolderOfABatchRun) {
  struct Case {
    const char* name;
    bool machine;         // a ".~GT" protocol
    const char* current;  // what the kit's folder holds: "z" zorv.exe, "h" HDR/, "i" Zrv.ini
    bool userZrvIni;      // a Zrv.ini in the user folder
    const char* settings; // Parvek.ini of the user folder ("": none)
    std::string lacks;    // what the refusal names as lacking ("": the run goes on)
    bool settingsOnly = false;  // "/S" alone: no document, no protocol
    bool elsewhere = false;     // started in another folder than the kit's
    bool registry = false;      // registry.ini names the kit
    bool iniGone = false;       // refused for the settings file ZrvIniPath names, missing
  };
  const char* const settingsFolder = "[Directory]\r\nZrvPath=%Z\r\n";
  const char* const settingsNameAFileGone = "[Directory]\r\nZrvPath=%Z\r\nZrvIniPath=%Zgone/Zrv.ini\r\n";
  const Case cases[] = {
      {"current folder of the declaration program", true, "zhi", false, "", ""},
      {"current folder without Zrv.ini", true, "zh", false, "", "файла Zrv.ini"_w},
      {"current folder without Zrv.ini, one in the user folder", true, "zh", true, "", ""},
      {"current folder without structures", true, "zi", false, "", "каталога HDR"_w},
      {"another current folder, Zrv.ini in the user folder", true, "", true, "",
       "файла zorv.exe, каталога HDR"_w},
      {"another current folder", true, "", false, "", "файла zorv.exe, каталога HDR, файла Zrv.ini"_w},
      {"folder of the settings without Zrv.ini", false, "zh", false, settingsFolder, "файла Zrv.ini"_w},
      {"folder of the settings with Zrv.ini", false, "zhi", false, settingsFolder, ""},
      // The run reads the file the settings name: one that is gone serves
      // no check, whatever the folder holds.
      {"folder of the settings with Zrv.ini, the settings name one that is gone", false, "zhi", false,
       settingsNameAFileGone, "", false, false, false, true},
      {"the settings name a Zrv.ini that is gone, one in the user folder", false, "zhi", true, settingsNameAFileGone,
       ""},
      {"program folder, Zrv.ini in the user folder", false, "", true, "", "файла zorv.exe, каталога HDR"_w},
      {"program folder, Zrv.ini in the user folder, an earlier version's settings", false, "", true,
       "[Options]\r\nAppVer=1.1.4.62\r\n", "файла zorv.exe, каталога HDR"_w},
      {"another current folder, the settings name the kit", true, "zhi", false, settingsFolder,
       "файла zorv.exe, каталога HDR, файла Zrv.ini"_w, false, true},
      {"another current folder, registry.ini names the kit", true, "zhi", false, "", "", false, true, true},
      {"another folder, a text protocol, the settings name the kit", false, "zhi", false, settingsFolder, "",
       false, true},
      {"/S from the declaration program's folder", false, "zhi", false, "", "", true},
      {"/S from the declaration program's folder, the settings name it", false, "zhi", false, settingsFolder, "",
       true},
      {"/S from a folder without Zrv.ini", false, "zh", false, "", "", true},
      {"/S from another folder", false, "", false, "", "", true},
      {"/S from another folder, registry.ini names the kit", false, "zhi", false, "", "", true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folders s;
    const std::string zorvel = std::filesystem::canonical(s.dir.Path()).string() + "/zorvel/";
    ForceDirectories(zorvel);
    const std::string current(c.current);
    if (current.find('z') != std::string::npos) s.dir.Write("zorvel/zorv.exe", "MZ");
    if (current.find('h') != std::string::npos) ForceDirectories(zorvel + "HDR");
    if (current.find('i') != std::string::npos) s.dir.Write("zorvel/Zrv.ini", "[System]\r\n");
    if (c.userZrvIni) s.dir.Write("user/Zrv.ini", "[System]\r\n");
    if (*c.settings) s.dir.Write("user/Parvek.ini", StringReplace(c.settings, "%Z", zorvel));
    const std::string settingsBefore = *c.settings ? StringReplace(c.settings, "%Z", zorvel) : "";
    if (c.registry) s.dir.Write("user/registry.ini", "[SOFTWARE\\VORN\\ZORVEL]\r\nPath=" + zorvel + "\r\n");
    s.dir.Write("doc.gtd", "x");
    if (c.settingsOnly)
      s.rt.Params = {"/S"};
    else
      s.rt.Params = {s.dir.File("doc.gtd"), s.dir.File(c.machine ? "out.~GT" : "out.txt")};
    s.rt.CommandLineMode = true;
    s.rt.GtProtocolMode = c.machine;
    ForceDirectories(s.dir.File("elsewhere"));
    bool read = false;
    ::testing::internal::CaptureStderr();
    {
      const CurrentFolder folder(c.elsewhere ? s.dir.File("elsewhere") : zorvel);
      read = s.Read();
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    const bool refused = !c.lacks.empty() || c.iniGone;
    EXPECT_EQ(read, !refused);
    EXPECT_EQ(s.rt.ExitCode, refused ? 2 : 0);
    if (refused) {
      EXPECT_EQ(s.kindsLoaded, 0);
      // The folder named is the one the run would have checked against:
      // the program's own when the current folder is no better.
      const std::string named = current.find('z') != std::string::npos && !c.elsewhere ? zorvel : s.rt.WorkDir;
      const std::string refusal =
          c.iniGone ? "Файл настроек программы \"Зорвел\" не найден: "_w + zorvel + "gone/Zrv.ini"
                    : "В каталоге программы \"Зорвел\" нет "_w + c.lacks + ": " + named;
      EXPECT_EQ(said, "ferian: " + Win1251ToUtf8("Проверка не выполнена: "_w + refusal) + "\n");
      // Nothing of the settings made or changed.
      std::string settings;
      ReadWholeFile(s.UserIni(), settings);
      EXPECT_EQ(settings, settingsBefore);
    } else {
      EXPECT_EQ(said, "");
      EXPECT_EQ(s.kindsLoaded, 1);
      // Where none is found, "/S" keeps the program's own folder.
      EXPECT_EQ(s.rt.ZrvPath, current.find('z') != std::string::npos ? zorvel : s.rt.WorkDir);
      // A check reads the settings file its folder was accepted with.
      if (!c.settingsOnly) {
        EXPECT_TRUE(FileExists(s.rt.ZrvIniPath)) << s.rt.ZrvIniPath;
      }
    }
  }
}

// A batch run refused for its declaration program's folder moves no settings
// file: the old copies in the program folder stay there, and nothing is made
// in the user folder. A run that goes on moves them.
TEST(Settings, RefusedRunMovesNoSettingsFile) {
  for (const bool refused : {true, false}) {
    SCOPED_TRACE(refused ? "refused" : "going on");
    Folders s;
    s.dir.Write("prog/Parvek.ini", "[Options]\r\nGroupId=1\r\n");
    s.dir.Write("prog/Parvek/UsrErrInf.Chk", "[UserErrType]\r\n");
    s.dir.Write("doc.gtd", "x");
    if (!refused) {
      s.dir.Write("prog/zorv.exe", "MZ");
      s.dir.Write("prog/Zrv.ini", "[System]\r\n");
      ForceDirectories(s.rt.WorkDir + "HDR");
    }
    s.rt.Params = {s.dir.File("doc.gtd"), s.dir.File("out.txt")};
    s.rt.CommandLineMode = true;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(s.Read(), !refused);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(s.rt.settings.GroupId, 1);
    std::string settings;
    EXPECT_EQ(ReadWholeFile(s.rt.WorkDir + "Parvek.ini", settings), refused);
    EXPECT_EQ(FileExists(s.rt.ParvekDir + "UsrErrInf.Chk"), refused);
    EXPECT_EQ(FileExists(s.UserIni()), !refused);
    EXPECT_EQ(DirectoryExists(s.rt.UserDir + "Parvek"), !refused);
    if (refused) {
      EXPECT_EQ(settings, "[Options]\r\nGroupId=1\r\n");
    } else {
      const TIniFile ini(s.UserIni());
      EXPECT_EQ(ini.ReadString("Options", "GroupId", ""), "1");
      EXPECT_EQ(ini.ReadString("Options", "AppVer", ""), s.rt.settings.AppVer);
      EXPECT_EQ(s.rt.UserErrFile, s.rt.UserDir + "Parvek/UsrErrInf.Chk");
    }
  }
}

TEST(Settings, DeclarationProgramFromTheRegistrySubstitute) {
  Folders s;
  s.dir.Write("zorvel/ZORV.EXE", "MZ");
  s.dir.Write("user/registry.ini", "[SOFTWARE\\VORN\\ZORVEL]\r\nPath=" + s.dir.Path() + "zorvel\r\n");
  s.dir.Write("user/Parvek.ini", "[Directory]\r\nZrvPath=/no/such/zorvel\r\n");
  s.Read();
  EXPECT_EQ(s.rt.ZrvPath, s.dir.Path() + "zorvel/");
  EXPECT_EQ(s.rt.RefDir, s.dir.Path() + "zorvel/Ref/");
}

TEST(Settings, ZrvIniFromTheUserFolder) {
  Folders s;
  s.dir.Write("user/Zrv.ini", "[System]\r\n");
  s.Read();
  EXPECT_EQ(s.rt.ZrvIniPath, s.rt.UserDir + "Zrv.ini");
  EXPECT_TRUE(s.rt.settings.RefFromZrvIni);
}

TEST(Settings, LegacyMoveIntoTheUserFolder) {
  Folders s;
  s.dir.Write("prog/Parvek.ini", "[Options]\r\nGroupId=1\r\n");
  s.dir.Write("prog/Parvek/UsrErrInf.Chk", "[UserErrType]\r\n");
  s.Read();
  EXPECT_EQ(s.rt.SettingsFile, s.UserIni());
  EXPECT_EQ(s.rt.settings.GroupId, 1);
  EXPECT_FALSE(FileExists(s.rt.WorkDir + "Parvek.ini"));
  EXPECT_EQ(s.rt.UserErrFile, s.rt.UserDir + "Parvek/UsrErrInf.Chk");
  EXPECT_TRUE(FileExists(s.rt.UserErrFile));
  EXPECT_FALSE(FileExists(s.rt.ParvekDir + "UsrErrInf.Chk"));
}

TEST(Settings, ExistingUserFileWins) {
  Folders s;
  s.dir.Write("prog/Parvek.ini", "[Options]\r\nGroupId=1\r\n");
  s.dir.Write("user/Parvek.ini", "[Options]\r\nGroupId=2\r\n");
  s.Read();
  EXPECT_EQ(s.rt.settings.GroupId, 2);
  EXPECT_TRUE(FileExists(s.rt.WorkDir + "Parvek.ini"));
}

TEST(Settings, MissingUserFolderUsesTheProgramFolder) {
  Folders s(false);
  s.dir.Write("prog/Parvek.ini", "[Options]\r\nGroupId=1\r\n");
  s.dir.Write("prog/Parvek/UsrErrInf.Chk", "[UserErrType]\r\n");
  s.Read();
  EXPECT_EQ(s.rt.SettingsFile, s.rt.WorkDir + "Parvek.ini");
  EXPECT_EQ(s.rt.settings.GroupId, 1);
  EXPECT_EQ(s.rt.UserErrFile, s.rt.ParvekDir + "UsrErrInf.Chk");
  EXPECT_FALSE(DirectoryExists(s.rt.UserDir));
}

TEST(Settings, SaveWritesOnlyTheKeysWrittenBack) {
  Folders s;
  s.dir.Write("user/Parvek.ini",
              "[Options]\r\nLog=YES\r\nAIcon=Yes\r\nSQLTimeOut=15\r\nReffersAskId=1\r\nScriptTimeLimit=7\r\n[TD1]\r\nTNVEDLen=8\r\n");
  s.Read();
  EXPECT_EQ(s.rt.settings.ScriptTimeLimit, 7);
  s.rt.settings.ScriptTimeLimit = 9;
  s.rt.settings.CheckStruct = false;
  s.rt.settings.Log = false;
  s.rt.settings.SQLTimeOut = 99;
  s.rt.settings.MinSertDays = 5;
  // A settings file of the declaration program the user chose (the default
  // one stays a default: FoldersUnderTheDeclarationProgramsFolderAreSavedAsTheKeysWere).
  s.rt.ZrvIniPath = s.rt.UserDir + "Zrv.ini";
  ASSERT_TRUE(SaveSettings(s.rt));
  const TIniFile ini(s.UserIni());
  EXPECT_EQ(ini.ReadString("Options", "CheckStruct", ""), "NO");
  EXPECT_EQ(ini.ReadString("Options", "Log", ""), "YES");
  EXPECT_EQ(ini.ReadString("Options", "AIcon", ""), "Yes");
  EXPECT_EQ(ini.ReadString("Options", "SQLTimeOut", ""), "15");
  EXPECT_EQ(ini.ReadString("Options", "ScriptTimeLimit", ""), "7");
  EXPECT_FALSE(ini.ValueExists("Options", "ReffersAskId"));
  EXPECT_EQ(ini.ReadString("TD1", "TNVEDLen", ""), "8");
  EXPECT_EQ(ini.ReadString("GTD", "MinSertDays", ""), "5");
  EXPECT_EQ(ini.ReadString("GTD", "CheckDTI", ""), "YES");
  EXPECT_FALSE(ini.ValueExists("GTD", "EuCountryCode"));
  EXPECT_EQ(ini.ReadString("Directory", "ZrvPath", ""), s.rt.ZrvPath);
  EXPECT_NE(ini.Serialize().find("ZRVPath="), std::string::npos);
  EXPECT_NE(ini.Serialize().find("ZRVIniPath="), std::string::npos);
}

namespace {

// A key of [Directory] as the settings file holds it; "<absent>" for none.
std::string DirectoryKey(const std::string& file, std::string_view key) {
  const TIniFile ini(file);
  std::string_view value;
  return ini.FindValue("Directory", key, value) ? std::string(value) : std::string("<absent>");
}

}  // namespace

// The declaration program's settings file, the reference folder and the
// legal-act viewer lie, by default or as a relative value, under the
// declaration program's folder of each run. Saved while the run's value is
// still what the start-up made of the key, each key stays as it was (absent,
// or as typed); a value the user set is saved as set. The declaration
// program's folder moved in the configuration window takes the defaults
// along: what the keys make of the new folder is saved as the keys were.
TEST(Settings, FoldersUnderTheDeclarationProgramsFolderAreSavedAsTheKeysWere) {
  enum TChange { Nothing, SetByTheUser, FolderMoved };
  struct Case {
    const char* name;
    const char* keys;     // the [Directory] lines of Parvek.ini before the start
    TChange change;       // the user sets each value ("/srv/...") before the save, or moves
                          // the declaration program's folder to "$K" with the values following
    const char* zrvIni;   // expected after the save ("$W": the program folder, "$K" the folder moved to)
    const char* refDir;
    const char* tolmar;
  };
  const std::vector<Case> cases = {
      {"no keys", "", Nothing, "<absent>", "<absent>", "<absent>"},
      {"relative keys", "RefDir=MyRef\\\r\nTolmarPath=viewer/tolmar\r\nZrvIniPath=/opt/z/zrv.ini\r\n", Nothing,
       "/opt/z/zrv.ini", "MyRef\\", "viewer/tolmar"},
      {"empty keys", "RefDir=\r\nTolmarPath=\r\nZrvIniPath=\r\n", Nothing, "", "", ""},
      {"set by the user", "RefDir=MyRef\\\r\n", SetByTheUser, "/srv/z/Zrv.ini", "/srv/ref/", "/srv/tolmar/Tolmar.exe"},
      {"no keys, the folder moved", "", FolderMoved, "<absent>", "<absent>", "<absent>"},
      {"relative keys, the folder moved", "RefDir=MyRef\\\r\nTolmarPath=viewer/tolmar\r\n", FolderMoved, "<absent>",
       "MyRef\\", "viewer/tolmar"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folders s;
    s.dir.Write("user/Parvek.ini", std::string("[Options]\r\nGroupId=1\r\n[Directory]\r\n") + c.keys);
    const std::string kit = s.dir.Path() + "kit/";
    ASSERT_TRUE(s.Read());
    if (c.change == SetByTheUser) {
      s.rt.ZrvIniPath = "/srv/z/Zrv.ini";
      s.rt.RefDir = "/srv/ref/";
      s.rt.TolmarPath = "/srv/tolmar/Tolmar.exe";
    } else if (c.change == FolderMoved) {
      s.rt.ZrvPath = kit;
      s.rt.ZrvIniPath = kit + "Zrv.ini";
      s.rt.RefDir = kit + (std::string(c.refDir) == "<absent>" ? "Ref/" : "MyRef/");
      s.rt.TolmarPath = kit + (std::string(c.tolmar) == "<absent>" ? "Tolmar.exe" : "viewer/tolmar");
    }
    ASSERT_TRUE(SaveSettings(s.rt));
    const auto expected = [&](const char* value) {
      return StringReplace(StringReplace(value, "$W", s.rt.WorkDir), "$K", kit);
    };
    EXPECT_EQ(DirectoryKey(s.UserIni(), "ZrvIniPath"), expected(c.zrvIni));
    EXPECT_EQ(DirectoryKey(s.UserIni(), "RefDir"), expected(c.refDir));
    EXPECT_EQ(DirectoryKey(s.UserIni(), "TolmarPath"), expected(c.tolmar));
    // The other keys are written as before.
    EXPECT_EQ(DirectoryKey(s.UserIni(), "ZrvPath"), s.rt.ZrvPath);
  }
}

// A first start answered and closed (the main window's close saves the
// settings) leaves the reference folder a default: a later run with another
// declaration program's folder checks against that folder's references, its
// settings file and viewer, not those under the program folder.
TEST(Settings, AFirstStartsSaveLeavesTheFoldersToTheNextRun) {
  Folders first;
  ASSERT_TRUE(first.Read());
  ASSERT_EQ(first.rt.RefDir, first.rt.WorkDir + "Ref/");
  SaveOnClose(first.rt);
  std::string saved;
  ASSERT_TRUE(ReadWholeFile(first.UserIni(), saved));
  ASSERT_NE(saved.find("GroupId="), std::string::npos);

  Folders later;
  later.dir.Write("user/Parvek.ini", saved);
  const std::string kit = later.dir.Path() + "kit/";
  later.dir.Write("kit/zorv.exe", "MZ");
  later.dir.Write("kit/Zrv.ini", "[System]\r\n");
  ForceDirectories(kit + "HDR");
  later.Args({"/ZORV" + kit});
  ASSERT_TRUE(later.Read());
  EXPECT_EQ(later.rt.RefDir, kit + "Ref/");
  EXPECT_EQ(later.rt.ZrvIniPath, kit + "Zrv.ini");
  EXPECT_EQ(later.rt.TolmarPath, kit + "Tolmar.exe");
}

// Zrv.ini in a folder is found in any letter case, and only as a file.
TEST(Settings, ZrvIniOfAFolderInAnyLetterCase) {
  struct Case {
    const char* name;
    const char* file;  // made in the folder, nullptr for nothing
    bool folder;       // made as a folder instead
    const char* found;
  };
  const std::vector<Case> cases = {
      {"as spelled", "Zrv.ini", false, "Zrv.ini"},
      {"small letters", "zrv.ini", false, "zrv.ini"},
      {"capitals", "ZRV.INI", false, "ZRV.INI"},
      {"none", nullptr, false, ""},
      {"a folder of that name", "zrv.ini", true, ""},
      {"a look-alike name", "Zrv.ini.bak", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.file && c.folder) ForceDirectories(dir.Path() + c.file);
    if (c.file && !c.folder) dir.Write(c.file, "[System]\r\n");
    EXPECT_EQ(FindZrvIni(dir.Path()), *c.found ? dir.Path() + c.found : std::string());
  }
  EXPECT_EQ(FindZrvIni(""), "");
}

// A batch run's declaration program's folder without its settings file is
// no such folder, unless the user folder holds that file, in any letter case.
TEST(Settings, UserFoldersZrvIniInAnyLetterCaseServesTheDeclarationProgramsFolder) {
  for (const char* name : {"Zrv.ini", "zrv.ini", "ZRV.INI"}) {
    SCOPED_TRACE(name);
    Folders s;
    s.dir.Write("kit/zorv.exe", "MZ");
    ForceDirectories(s.dir.Path() + "kit/HDR");
    const std::string kit = s.dir.Path() + "kit/";
    EXPECT_NE(DeclProgramFolderFault(s.rt, kit), "");
    s.dir.Write(std::string("user/") + name, "[System]\r\n");
    EXPECT_EQ(DeclProgramFolderFault(s.rt, kit), "");
  }
}

TEST(Settings, LogLinesInOrder) {
  Folders s;
  ASSERT_TRUE(s.rt.log.Open(s.rt.UserDir + "Dolmex.log"));
  s.readers.EdDir = [](TRuntime&) { return std::string("/ed/"); };
  s.Read();
  s.rt.log.Close();
  std::string log;
  ASSERT_TRUE(ReadWholeFile(s.rt.UserDir + "Dolmex.log", log));
  const std::string w = s.rt.WorkDir;
  const std::vector<std::string> lines = {
      "Обработка переданных параметров\r\n"_w,
      "Чтение настроек из Parvek.ini\r\nСтарт "_w,
      "Ini файл: "_w + s.UserIni() + "\r\nЧтение основных настроек:\r\nОК\r\n"_w,
      "Каталог базы док-тов из настроек: "_w + w + "Base/\r\n",
      "Файл протокола ошибок из настроек: "_w + s.rt.ParvekDir + "Errors.txt\r\n",
      "Путь к программе \"Зорвел\" (из настроек): "_w + w + "\r\n",
      "Путь к программе \"Зорвел\" задан неверно! Отсутствует файл "_w + w + "zorv.exe\r\n",
      "Каталог HDR: "_w + w + "HDR/\r\n",
      "Каталог справочников: "_w + w + "Ref/\r\n",
      "Стоп "_w,
      "Окончательные данные о каталогах\r\nКаталог документов для проверки: "_w + w + "Base/\r\n",
      "Рабочий каталог: "_w + w + "\r\n",
      "Каталог ЭД: /ed/\r\n"_w,
      "файл протокола ошибок: "_w + s.rt.ParvekDir + "Errors.txt\r\n\r\n",
      "Имя проверяемого документа: GTD\r\n"_w,
  };
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << Win1251ToUtf8(line);
    at = found + line.size();
  }
}

// The log's date and time texts, digits padded as printf's "%02d" and
// "%04d" pad them.
TEST(Settings, LogDateAndTimeTexts) {
  struct Case {
    int year, month, day, hour, minute, second, msec;
    const char* date;
    const char* fullDate;
    const char* time;
  };
  const std::vector<Case> cases = {
      {2026, 3, 5, 7, 8, 9, 0, "05.03.26", "05.03.2026", "07:08:09"},
      {2000, 12, 31, 23, 59, 59, 999, "31.12.00", "31.12.2000", "23:59:59"},
      {1, 1, 1, 0, 0, 0, 0, "01.01.01", "01.01.0001", "00:00:00"},
      {987, 10, 20, 12, 0, 30, 500, "20.10.87", "20.10.0987", "12:00:30"},
      {9999, 6, 7, 1, 2, 3, 4, "07.06.99", "07.06.9999", "01:02:03"},
  };
  for (const Case& c : cases) {
    const TDateTime when = EncodeDate(c.year, c.month, c.day) + EncodeTime(c.hour, c.minute, c.second, c.msec);
    EXPECT_EQ(LogDateText(when), c.date) << c.fullDate;
    EXPECT_EQ(LogDateText(when, true), c.fullDate);
    EXPECT_EQ(LogTimeText(when), c.time) << c.fullDate;
  }
  // Before the first day of year 1 the date has no parts: zeros.
  EXPECT_EQ(LogDateText(-700000.0), "00.00.00");
  EXPECT_EQ(LogDateText(-700000.0, true), "00.00.0000");
}

// "Старт"/"Стоп" lines carry the runtime clock's date and time; with the
// log off nothing is written.
TEST(Settings, StartAndStopLines) {
  Folders s;
  s.rt.clock.Fix(EncodeDate(2026, 3, 5) + EncodeTime(7, 8, 9, 0));
  LogStartLine(s.rt);  // the log is not open yet
  ASSERT_TRUE(s.rt.log.Open(s.rt.UserDir + "Dolmex.log"));
  LogStartLine(s.rt);
  LogStopLine(s.rt);
  s.rt.log.Close();
  LogStopLine(s.rt);
  std::string log;
  ASSERT_TRUE(ReadWholeFile(s.rt.UserDir + "Dolmex.log", log));
  EXPECT_EQ(log, "Старт 05.03.26 07:08:09\r\nСтоп 05.03.26 07:08:09\r\n"_w);
}

TEST(Settings, LegalActViewerPath) {
  struct Case {
    const char* name;
    const char* key;   // TolmarPath of [Directory], nullptr for none
    const char* file;  // a file put into the program folder first, nullptr for none
    std::string expected;  // "$W" the program folder (the declaration program's folder here)
  };
  const std::vector<Case> cases = {
      {"no key: the viewer in the declaration program's folder", nullptr, nullptr, "$WTolmar.exe"},
      {"no key: the viewer's name as the folder spells it", nullptr, "tolmar.EXE", "$Wtolmar.EXE"},
      {"empty key", "", nullptr, "$WTolmar.exe"},
      {"relative key under the declaration program's folder", "viewer/tolmar", nullptr, "$Wviewer/tolmar"},
      {"absolute key", "/opt/tolmar/Tolmar.exe", nullptr, "/opt/tolmar/Tolmar.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Folders s;
    if (c.key) s.dir.Write("user/Parvek.ini", std::string("[Directory]\r\nTolmarPath=") + c.key + "\r\n");
    if (c.file) s.dir.Write(std::string("prog/") + c.file, "MZ");
    s.Read();
    EXPECT_EQ(s.rt.TolmarPath, StringReplace(c.expected, "$W", s.rt.WorkDir));
  }
}
