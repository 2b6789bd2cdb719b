/*
 * Checks how folder and file names are expanded, where the application and data folders come from,
 * and what message boxes and the exit command do in a run that nobody watches. Each test builds
 * its own TRuntime and sets what it needs through AppLib(rt), the drive map and the two folder
 * fields, so no test depends on another. Message texts are read back from the runtime's message
 * object.
 */
#include "applib/appunit.h"

#include <gtest/gtest.h>

#include "applib/appstate.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"
#include "tests/support/temp_dir.h"

namespace ferian::applib {
namespace {

// With no AppFolder a relative name stays relative. The result is upper-cased, slashes become
// backslashes, doubled ones inside the name shrink to one, and a closing backslash is added; only
// the leading pair of a network name survives.
TEST(AppUnit, ExpandPathMacrosWithoutAConfiguredFolder) {
  TRuntime rt;
  struct Case {
    const char* folder;
    const char* expanded;
  };
  // An empty name stays empty and gets no backslash. The .ini name has no file behind it here, so
  // it is treated as a folder.
  const Case cases[] = {
      {"data", "DATA\\"},
      {"\\db", "\\DB\\"},
      {"\\\\srv\\share//x", "\\\\SRV\\SHARE\\X\\"},
      {"d:/Мои/файлы/"_w, "D:\\МОИ\\ФАЙЛЫ\\"_w},
      {"C:\\Prog\\missing.ini", "C:\\PROG\\MISSING.INI\\"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExpandPathMacros(rt, c.folder), c.expanded) << c.folder;
}

TEST(AppUnit, ExpandPathMacrosWithAConfiguredFolder) {
  testing::TempDir dir;
  TRuntime rt;
  // Drive C is mapped to the temporary directory, so that C:\Prog\a.ini can be found on disk as
  // Prog/a.ini.
  rt.drives.Parse("C=" + dir.Path());
  dir.Write("Prog/a.ini", "[x]\n");
  AppLib(rt).AppFolder = "C:\\Prog\\";
  EXPECT_EQ(ExpandPathMacros(rt, "data"), "C:\\PROG\\DATA\\");
  // A name with one leading backslash takes only the drive of AppFolder: \db becomes C:\DB\, not
  // C:\PROG\DB\.
  EXPECT_EQ(ExpandPathMacros(rt, "\\db"), "C:\\DB\\");
  EXPECT_EQ(ExpandPathMacros(rt, "\\\\srv\\x"), "\\\\SRV\\X\\");
  // An existing file with an extension comes back as it is.
  EXPECT_EQ(ExpandPathMacros(rt, "C:\\Prog\\a.ini"), "C:\\Prog\\a.ini");
  EXPECT_EQ(ExpandPathMacros(rt, "a.ini"), "C:\\Prog\\a.ini");
}

TEST(AppUnit, ExpandFileMacros) {
  TRuntime rt;
  EXPECT_EQ(ExpandFileMacros(rt, "%LOCALAPPDATA%base.db"), "%LOCALAPPDATA%\\base.db");
  EXPECT_EQ(ExpandFileMacros(rt, "base.db"), "base.db");
  EXPECT_EQ(ExpandFileMacros(rt, "db\\base.db"), "DB\\base.db");
  EXPECT_EQ(ExpandFileMacros(rt, "db/sub/base.db"), "DB\\SUB\\base.db");
  EXPECT_EQ(ExpandFileMacros(rt, "C:base.db"), "C:\\base.db");  // the folder part of a drive-relative name is "C:"
  RegisterAppMacro(rt, "%LOCALAPPDATA%", "D:\\Local\\");
  EXPECT_EQ(ExpandFileMacros(rt, "%localappdata%base.db"), "D:\\LOCAL\\base.db");
  // The backslash that ends the registered value and the one after the macro merge into one.
  EXPECT_EQ(ExpandFileMacros(rt, "%LocalAppData%\\Vorn\\x.db"), "D:\\LOCAL\\VORN\\x.db");
}

TEST(AppUnit, PathMacrosOfTheSpecialFolders) {
  TRuntime rt;
  InitPathMacros(rt);
  const auto& macros = AppLib(rt).PathMacros;
  ASSERT_EQ(macros.size(), 3u);
  EXPECT_EQ(macros[0].first, "%LOCALAPPDATA%");
  EXPECT_EQ(macros[2].first, "%ALLUSERSPROFILE%");
  SetPathMacro(rt, "%USERPROFILE%", "C:\\Users\\me");
  EXPECT_EQ(AppLib(rt).PathMacros[1].second, "C:\\Users\\me\\");
  SetPathMacro(rt, "%userprofile%", "");  // names are compared exactly
  EXPECT_EQ(AppLib(rt).PathMacros.size(), 4u);
  // The table serves no expansion.
  EXPECT_EQ(ExpandFileMacros(rt, "%USERPROFILE%x.db"), "%USERPROFILE%\\x.db");
}

TEST(AppUnit, FoldersOfTheApplication) {
  TRuntime rt;
  rt.WorkDir = "/opt/ferian/";
  rt.UserDir = "/home/u/.local/share/Vorn/Zrv/";
  EXPECT_EQ(GetAppFolder(rt), "/opt/ferian/");
  EXPECT_EQ(GetDataFolder(rt), rt.UserDir);
  AppLib(rt).AppFolder = ".\\";
  EXPECT_EQ(GetAppFolder(rt), "/opt/ferian/");
  rt.drives.Parse("D=/mnt/d");
  AppLib(rt).DataFolder = "D:\\Data";
  EXPECT_EQ(GetDataFolder(rt), "/mnt/d/Data/");
  rt.UserDir.clear();
  AppLib(rt).DataFolder.clear();
  // With neither DataFolder nor UserDir set, the data folder falls back to WorkDir.
  EXPECT_EQ(GetDataFolder(rt), "/opt/ferian/");
}

TEST(AppUnit, MessageDialogWithoutAPerson) {
  TRuntime rt;
  EXPECT_EQ(AppMessageDlg(rt, "Q?", TMsgDlgType::Confirmation,
                          MsgButton(TMsgDlgBtn::Yes) | MsgButton(TMsgDlgBtn::No), 0),
            kMrYes);
  EXPECT_EQ(AppMessageDlg(rt, "Q?", TMsgDlgType::Error,
                          MsgButton(TMsgDlgBtn::Abort) | MsgButton(TMsgDlgBtn::Ignore), 0),
            kMrAbort);
  EXPECT_EQ(AppMessageDlg(rt, "I", TMsgDlgType::Information, MsgButton(TMsgDlgBtn::Ok), 0), kMrOk);
  const auto& shown = static_cast<THeadlessMessages&>(*rt.messages).Shown();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[2], "I");
}

TEST(AppUnit, RunAtExitCommand) {
  TRuntime rt;
  RunOnAppExitCmd(rt);  // nothing set: nothing happens
  EXPECT_TRUE(static_cast<THeadlessMessages&>(*rt.messages).Shown().empty());
  SetRunAtExitCommand(rt, {"/nonexistent/cleanup", "--all"});
  RunOnAppExitCmd(rt);
  const auto& shown = static_cast<THeadlessMessages&>(*rt.messages).Shown();
  ASSERT_FALSE(shown.empty());
  // Searching backwards from position 0 matches only at the start, so the system's reason after
  // this prefix is left open.
  EXPECT_EQ(shown.back().rfind(std::string("Не удалось запустить команду:"_w) + "\r\n/nonexistent/cleanup --all\r\n\r\n", 0),
            0u);
  AppLib(rt).QuietMode = true;
  const std::size_t before = shown.size();
  // The command is still set after the failed run, so this call tries to start it again.
  RunOnAppExitCmd(rt);
  EXPECT_EQ(shown.size(), before + 1);  // only the starter's own line, no box of ours
}

}  // namespace
}  // namespace ferian::applib
