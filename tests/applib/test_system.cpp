/*
 * Exercises the system helpers: path texts, file reading, special folders, registry values kept in
 * a file, GUIDs, account names, process start, INI merging and password scrambling. Tests that
 * need files work in a temporary directory of their own, and the registry test points
 * TRuntime::UserDir into it. The special folder test changes the environment of the whole process
 * and has to put it back.
 */
#include "applib/system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/w1251.h"
#include "core/zorvel/zrvsetup.h"
#include "tests/support/temp_dir.h"

namespace ferian::applib {
namespace {

TEST(AppSystem, WindowsFormPathTexts) {
  struct Case {
    const char* path;
    const char* dir;
  };
  // A root keeps its backslash, because "C:" without it means the current directory of that drive;
  // below the root the backslash is dropped.
  const Case cases[] = {
      {"C:\\x", "C:\\"}, {"C:\\a\\x", "C:\\a"}, {"C:x", "C:"}, {"x", ""}, {"\\x", "\\"}, {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ExtractFileDirEx(c.path), c.dir) << c.path;
  EXPECT_EQ(AddPathDelimiter("C:\\a"), "C:\\a\\");
  EXPECT_EQ(AddPathDelimiter("C:\\a\\"), "C:\\a\\");
  // An empty path stays empty, since a delimiter alone would turn it into the root.
  EXPECT_EQ(AddPathDelimiter(""), "");
  EXPECT_EQ(ExtractFileNameOnly("C:\\dir\\base.tar.gz"), "base.tar");
  EXPECT_EQ(ExtractFileNameOnly("/srv/x/readme"), "readme");
}

TEST(AppSystem, FilesAndSizes) {
  testing::TempDir dir;
  const std::string file = dir.Write("a.txt", "0123456789");
  EXPECT_EQ(GetFileSize64(file), 10);
  EXPECT_EQ(GetFileSize64(dir.Path()), -1);
  EXPECT_EQ(GetFileSize64(dir.File("none")), -1);
  EXPECT_EQ(ReadFileText(file, 0), "0123456789");
  // The second argument limits the bytes read, and 0 means no limit.
  EXPECT_EQ(ReadFileText(file, 4), "0123");
  // The exception is caught by hand, not with EXPECT_THROW, because its message must name the
  // file.
  try {
    ReadFileText(dir.File("none"), 0);
    FAIL() << "no exception";
  } catch (const EAppLibError& e) {
    EXPECT_NE(std::string(e.what()).find(dir.File("none")), std::string::npos);
  }
}

TEST(AppSystem, SpecialFoldersFollowTheEnvironment) {
  testing::TempDir dir;
  const char* oldData = std::getenv("XDG_DATA_HOME");
  // The value is copied before setenv, which may invalidate the pointer from getenv. Afterwards
  // oldData serves just to tell whether the variable was set.
  const std::string saved = oldData ? oldData : "";
  ::setenv("XDG_DATA_HOME", dir.Path().c_str(), 1);
  EXPECT_EQ(GetSpecialFolder(TSpecialFolder::LocalAppData), dir.Path());
  ::setenv("XDG_DATA_HOME", "relative/not/allowed", 1);
  EXPECT_NE(GetSpecialFolder(TSpecialFolder::LocalAppData), "relative/not/allowed/");
  // An unset variable is unset again, not left empty. The checks above are EXPECTs, which carry on
  // after a failure, so the restore is still reached.
  if (oldData)
    ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(GetSpecialFolder(TSpecialFolder::CommonAppData).back(), '/');
}

TEST(AppSystem, RegistryValuesOfTheMakersKey) {
  testing::TempDir dir;
  TRuntime rt;
  // File() merely forms a path, so this directory does not exist yet when the first value is
  // written.
  rt.UserDir = dir.File("user/");
  EXPECT_EQ(ReadAppRegString(rt, "Zorvel", "Path", "def"), "def");
  ASSERT_TRUE(WriteAppRegString(rt, "Zorvel", "Path", "C:\\Zorvel"));
  EXPECT_EQ(ReadAppRegString(rt, "Zorvel", "Path", "def"), "C:\\Zorvel");
  // The same value through the core's reading of registry.ini.
  EXPECT_EQ(ReadRegistryValue(rt, "SOFTWARE\\VORN\\ZORVEL", "Path", ""), "C:\\Zorvel");
  // Storing an empty text makes the next read return the default, as if the value were absent.
  ASSERT_TRUE(WriteAppRegString(rt, "Zorvel", "Path", ""));
  EXPECT_EQ(ReadAppRegString(rt, "Zorvel", "Path", "def"), "def");
  rt.UserDir.clear();
  EXPECT_FALSE(WriteAppRegString(rt, "Zorvel", "Path", "x"));
}

TEST(AppSystem, GuidsAreVersionFourAndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string text = NewGuidText();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[8], '-');
    EXPECT_EQ(text[14], '4');
    // Index 14 holds the version digit and index 19 the variant, whose top two bits are 10, which
    // leaves 8, 9, A or B.
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    EXPECT_EQ(text.find_first_not_of("0123456789ABCDEF-"), std::string::npos);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 100u);
}

TEST(AppSystem, UserAndComputerNames) {
  const std::string computer = GetComputerNameStr();
  // 15 characters is the limit of a NetBIOS computer name.
  EXPECT_LE(computer.size(), 15u);
  std::string user, domain;
  ASSERT_TRUE(GetTokenAccount(user, domain));
  EXPECT_EQ(GetUserNameStr(true, true), user + "@" + domain);
  EXPECT_EQ(GetUserNameStr(true, false), domain + "\\" + user);
  EXPECT_FALSE(GetUserNameStr(false, false).empty());
}

TEST(AppSystem, StartProcessRefusesAMissingProgram) {
  TRuntime rt;
  EXPECT_THROW(StartProcess(rt, {"/nonexistent/program"}), EAppLibError);
  EXPECT_THROW(StartProcess(rt, {}), EAppLibError);
  EXPECT_NO_THROW(StartProcess(rt, {"/bin/true"}));
  // This number is very unlikely to be an open descriptor, so nothing in use gets closed; the
  // variable must become -1 all the same.
  int fd = 99999;
  CloseHandleAndNil(fd);
  EXPECT_EQ(fd, -1);
}

TEST(AppSystem, MergeIniFile) {
  testing::TempDir dir;
  TIniFile target(dir.Write("t.ini", "[Old]\nA=1\n[Net]\nHost=h\nPort=1\nKeep=k\n"));
  // A minus before a section or key name deletes it from the target, and a key without "=" is
  // still added. Keys the source does not mention, such as Keep, stay.
  TIniFile source(dir.Write("s.ini", "[-Old]\n[Net]\n-Port\nHost=new\nFlag\n[New]\nX=1\n; comment\n"));
  MergeIniFile(target, source);
  EXPECT_FALSE(target.SectionExists("Old"));
  EXPECT_FALSE(target.ValueExists("Net", "Port"));
  EXPECT_EQ(target.ReadString("Net", "Host", ""), "new");
  EXPECT_EQ(target.ReadString("Net", "Keep", ""), "k");
  EXPECT_TRUE(target.ValueExists("Net", "Flag"));
  EXPECT_EQ(target.ReadString("New", "X", ""), "1");
  // The merged target was written through to its file.
  const TIniFile reread(dir.File("t.ini"));
  EXPECT_FALSE(reread.SectionExists("Old"));
  EXPECT_EQ(reread.ReadString("Net", "Host", ""), "new");
}

TEST(AppSystem, MergeIniFileKeepsQuotedValuesAsWritten) {
  testing::TempDir dir;
  TIniFile target(dir.Write("t.ini", "[F]\r\nDefault=1\r\nLine1=\"a\"\r\n"));
  target.SetWriteThrough(false);
  TIniFile source(dir.Write("s.ini", "[F]\r\nDefault=''\r\nLine1=\"b \"\r\nPlain=x\r\n"));
  MergeIniFile(target, source);
  // Merging copies the raw text with its quotes. ReadString then strips them, so '' reads as an
  // empty value and the blank at the end of "b " survives.
  EXPECT_EQ(target.ReadRawString("F", "Default", "?"), "''");
  EXPECT_EQ(target.ReadString("F", "Default", "?"), "");
  EXPECT_EQ(target.ReadRawString("F", "Line1", "?"), "\"b \"");
  EXPECT_EQ(target.ReadString("F", "Line1", "?"), "b ");
  EXPECT_EQ(target.ReadRawString("F", "Plain", "?"), "x");
}

TEST(AppSystem, ScrambledPasswordsRoundTrip) {
  for (std::string password : {std::string(), std::string("secret"), std::string("Пароль №1 with a long tail"_w)}) {
    const std::string stored = ScramblePassword(password);
    // Each byte is stored as two hex digits, so an empty password gives an empty text.
    EXPECT_EQ(stored.size(), password.size() * 2);
    EXPECT_EQ(stored.find_first_not_of("0123456789ABCDEF"), std::string::npos);
    EXPECT_EQ(UnscramblePassword(stored), password);
    // The proxy passwords of the declaration program use the same stored form.
    EXPECT_EQ(UnscrambleProxyPassword(stored), password);
  }
  // The same letter gives different digits in the first and second place, so the coding depends on
  // more than the byte itself.
  EXPECT_NE(ScramblePassword("aaaa").substr(0, 2), ScramblePassword("aaaa").substr(2, 2));
}

}  // namespace
}  // namespace ferian::applib
