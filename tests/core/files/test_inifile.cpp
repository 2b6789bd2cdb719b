#include "core/files/inifile.h"

#include <gtest/gtest.h>

#include "core/files/fileio.h"
#include "core/text/text.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

TEST(IniFile, CaseQuotesAndOrder) {
  TempDir dir;
  const std::string path = dir.Write("a.ini",
                                     "; head\r\n[Options]\r\nLog = \"YES\" \r\nZeta=1\r\n[Directory]\r\n"
                                     "RefDir='/x/'\r\n");
  TIniFile ini(path);
  EXPECT_TRUE(ini.Loaded());
  EXPECT_EQ(ini.ReadString("OPTIONS", "log", "?"), "YES");
  EXPECT_EQ(ini.ReadString("directory", "REFDIR", "?"), "/x/");
  EXPECT_EQ(ini.ReadString("none", "x", "def"), "def");
  EXPECT_EQ(ini.ReadSection("Options"), (std::vector<std::string>{"Log", "Zeta"}));
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Options", "Directory"}));
}

TEST(IniFile, WriteThroughKeepsCommentsAndOrder) {
  TempDir dir;
  const std::string path = dir.Write("a.ini", "[A]\r\n;note\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
  TIniFile ini(path);
  EXPECT_TRUE(ini.WriteString("a", "z", "3"));
  EXPECT_TRUE(ini.WriteString("A", "X", "9"));
  EXPECT_TRUE(ini.WriteString("C", "w", "4"));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "[A]\r\n;note\r\nx=9\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=4\r\n");
  EXPECT_TRUE(ini.DeleteKey("b", "Y"));
  EXPECT_TRUE(ini.EraseSection("c"));
  TIniFile again(path);
  EXPECT_FALSE(again.ValueExists("B", "y"));
  EXPECT_FALSE(again.SectionExists("C"));
  EXPECT_EQ(again.ReadInteger("A", "x", 0), 9);
}

TEST(IniFile, DosFileIsConvertedAndNeverWritten) {
  TempDir dir;
  // "[Система]" / "Путь=Да" in code page 866.
  const std::string dos = AnsiToOemText("[Система]\r\nПуть=Да\r\n"_w);
  const std::string path = dir.Write("zrv.ini", dos);
  TIniFile ini(path, IniCodePage::Dos866);
  EXPECT_EQ(ini.ReadString("система"_w, "ПУТЬ"_w, ""), std::string("Да"_w));
  EXPECT_FALSE(ini.WriteString("x", "y", "z"));
  std::string bytes;
  ReadWholeFile(path, bytes);
  EXPECT_EQ(bytes, dos);
}

TEST(IniFile, UnwritableFolderLeavesOldFile) {
  TIniFile ini("/nonexistent-folder/x.ini");
  EXPECT_FALSE(ini.Loaded());
  EXPECT_FALSE(ini.WriteString("a", "b", "c"));
  EXPECT_EQ(ini.ReadString("a", "b", ""), "c");  // the run still sees its change
}

TEST(IniFile, IsYes) {
  struct Case {
    const char* text;
    bool want;
  } cases[] = {{"1", true}, {"y", true}, {"yes", true}, {"True", true}, {"TRUE", true},
               {" YES", false}, {"ON", false}, {"", false}, {"0", false}};
  for (const auto& c : cases) EXPECT_EQ(IsYes(c.text), c.want) << c.text;
  EXPECT_FALSE(IsYes("Да"_w));
}
