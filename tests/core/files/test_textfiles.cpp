/*
 * Pins the byte-level behaviour of the text helpers: run log lines, writes to handles and streams,
 * whole-file loading, DOS and Windows-1251 conversion, yes/no words and INI values split over
 * several keys. Program text is held as Windows-1251 bytes, so literals marked _w are compared
 * with files and streams byte for byte. The file tests work in a temporary folder of their own and
 * read back what they wrote. The long INI tests run as one sequence on the same key, so each step
 * relies on the value left by the step before.
 */
#include "core/files/textfiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

TEST(RunLog, LinesAreWindows1251WithCrLf) {
  TempDir dir;
  TRuntime rt;
  ASSERT_TRUE(rt.log.Open(dir.File("Dolmex.log")));
  WriteLog(rt, "Старт: чтение настроек"_w);
  WriteLog(rt, "");
  WriteLog(rt, "Ёё№"_w);
  rt.log.Close();
  // Spelled as raw Windows-1251 codes, so the check does not lean on the same literal conversion
  // that made the input. The doubled CR LF after the first text is the empty line: empty text
  // still writes a line ending.
  const std::string want = std::string("\xD1\xF2\xE0\xF0\xF2: \xF7\xF2\xE5\xED\xE8\xE5 "
                                       "\xED\xE0\xF1\xF2\xF0\xEE\xE5\xEA\r\n\r\n") +
                           "\xA8\xB8\xB9\r\n";
  EXPECT_EQ(LoadFileToString(dir.File("Dolmex.log")), want);
}

TEST(RunLog, OffWritesNothing) {
  TempDir dir;
  TRuntime rt;
  WriteLog(rt, "nothing");  // no crash, no file
  EXPECT_FALSE(FileExists(dir.File("Dolmex.log")));
  // The folder "missing" does not exist and Open does not create it.
  EXPECT_FALSE(rt.log.Open(dir.File("missing/Dolmex.log")));  // not creatable: stays off
  WriteLog(rt, "nothing");
  EXPECT_FALSE(rt.log.IsOn());
}

// The text goes out exactly as given, with no line ending added. A write to kInvalidHandle is
// dropped and leaves the open file as it was.
TEST(TextFiles, WriteHandleText) {
  TempDir dir;
  const std::string name = dir.File("out.txt");
  const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  WriteHandleText(fd, "ab");
  WriteHandleText(fd, "");
  WriteHandleText(fd, "Ё\r\n"_w);
  WriteHandleText(kInvalidHandle, "lost");
  ::close(fd);
  EXPECT_EQ(LoadFileToString(name), "abЁ\r\n"_w);
}

TEST(TextFiles, WriteStreamLine) {
  // Blank turns the tab into a space and drops the trailing one; Keep passes both through. In the
  // Dos866 row the literal is split before "1" because a hex escape takes every hex digit that
  // follows it, so \xFC1 would be one escape.
  struct Case {
    std::string text;
    TLineCodePage codePage;
    TLineControls controls;
    std::string want;
  } cases[] = {
      {"a\tb ", TLineCodePage::Win1251, TLineControls::Blank, "a b\r\n"},
      {"a\tb ", TLineCodePage::Win1251, TLineControls::Keep, "a\tb \r\n"},
      {"", TLineCodePage::Win1251, TLineControls::Keep, "\r\n"},
      {"Ёжик №1"_w, TLineCodePage::Dos866, TLineControls::Keep, "\xA8\xA6\xA8\xAA \xFC" "1\r\n"},
      {"Привет"_w, TLineCodePage::Win1251, TLineControls::Keep, std::string("Привет"_w) + "\r\n"},
  };
  for (const auto& c : cases) {
    std::ostringstream out;
    WriteStreamLine(out, c.text, c.codePage, c.controls);
    EXPECT_EQ(out.str(), c.want) << Win1251ToUtf8(c.text);
  }
}

TEST(TextFiles, LoadFileToString) {
  TempDir dir;
  // The length is passed because the text holds a zero byte; without it the string would end after
  // "a".
  const std::string bytes("a\0b\r\n\xFF", 6);
  dir.Write("bin.dat", bytes);
  dir.Write("empty.dat", "");
  EXPECT_EQ(LoadFileToString(dir.File("bin.dat")), bytes);
  // An empty file, a missing one, a folder and an empty name all give "", so a caller cannot tell
  // them apart by the result.
  EXPECT_EQ(LoadFileToString(dir.File("empty.dat")), "");
  EXPECT_EQ(LoadFileToString(dir.File("missing.dat")), "");
  EXPECT_EQ(LoadFileToString(dir.Path()), "");  // a folder
  EXPECT_EQ(LoadFileToString(""), "");
}

TEST(CodePages, DosAndWindowsRoundTrips) {
  // DOS 240, 241, 252 and 255 are Ё, ё, № and a blank in Windows-1251.
  EXPECT_EQ(OemToAnsiText("\xF0\xF1\xFC\xFF"), "Ёё№ "_w);
  // Windows Ё and ё have no DOS form here and keep their bytes; the letters after them convert.
  EXPECT_EQ(AnsiToOemText("Ёжик"_w), "\xA8\xA6\xA8\xAA");
  EXPECT_EQ(AnsiToOemText("ёж"_w), "\xB8\xA6");
  // The no-break space 0xA0 becomes a plain blank, so it does not survive a round trip.
  EXPECT_EQ(AnsiToOemText(std::string("№"_w) + "\xA0"), "\xFC ");
  // Every Cyrillic letter but Ё and ё, and №, go there and back unchanged.
  std::string letters;
  // Codes 192 to 255 are the Cyrillic letters without Ё and ё, which lie outside that run. Ё would
  // not come back: it keeps byte 0xA8, which is the DOS code of и.
  for (int c = 192; c <= 255; ++c) letters.push_back(static_cast<char>(c));
  letters += "№ text 123"_w;
  EXPECT_EQ(OemToAnsiText(AnsiToOemText(letters)), letters);
  // DOS pseudo-graphics and the signs Windows-1251 lacks pass unchanged; the
  // signs both hold (here Є and ¤) convert.
  EXPECT_EQ(OemToAnsiText("\xB0\xDF\xF2\xFB\xFD\xFE"), "\xB0\xDF\xAA\xFB\xA4\xFE");
  EXPECT_EQ(OemToAnsiText(""), "");
}

// The value is not trimmed, so a leading blank makes even "1" or "YES" a no.
TEST(IsYesValues, Table) {
  struct Case {
    const char* text;
    bool want;
  } cases[] = {
      {"1", true},    {"Y", true},      {"y", true},   {"YES", true}, {"yes", true}, {"True", true},
      {"TRUE", true}, {"Да"_w, false},  {"ON", false}, {" 1", false}, {"", false},   {" YES", false},
      {"0", false},   {"NO", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsYes(c.text), c.want) << c.text;
}

TEST(LongIni, PiecesOfTwoThousand) {
  TempDir dir;
  TIniFile ini(dir.File("Parvek.ini"));
  const std::string exact(2000, 'a');
  ASSERT_TRUE(WriteLongIniString(ini, "Options", "List", exact));
  EXPECT_EQ(ini.ReadString("Options", "List", "?"), exact);
  // Exactly 2000 bytes fit in one piece, so no continuation key appears; one byte more creates
  // List1.
  EXPECT_FALSE(ini.ValueExists("Options", "List1"));

  const std::string longer = exact + "b";
  ASSERT_TRUE(WriteLongIniString(ini, "Options", "List", longer));
  EXPECT_EQ(ini.ReadString("Options", "List", "?"), exact);
  EXPECT_EQ(ini.ReadString("Options", "List1", "?"), "b");

  // 8001 bytes make five pieces: List, then List1 to List3 with 2000 bytes each, and "v" in List4.
  const std::string five = std::string(2000, 'x') + std::string(2000, 'y') + std::string(2000, 'z') +
                           std::string(2000, 'u') + "v";
  ASSERT_TRUE(WriteLongIniString(ini, "Options", "List", five));
  EXPECT_EQ(ini.ReadString("Options", "List4", "?"), "v");

  // what was written to disk reads back whole
  TIniFile again(dir.File("Parvek.ini"));
  EXPECT_EQ(ReadLongIniString(again, "Options", "List", ""), five);

  // a shorter value removes the old continuation keys
  ASSERT_TRUE(WriteLongIniString(again, "Options", "List", "short"));
  TIniFile third(dir.File("Parvek.ini"));
  // A fresh object reads the file, which shows that List1 to List4 were removed on disk and not
  // just in memory.
  EXPECT_EQ(third.ReadSection("Options"), std::vector<std::string>{"List"});
  EXPECT_EQ(ReadLongIniString(third, "Options", "List", ""), "short");

  // an empty value is one empty piece under the key
  ASSERT_TRUE(WriteLongIniString(third, "Options", "List", ""));
  EXPECT_TRUE(third.ValueExists("Options", "List"));
  // The default stands in for a missing key only; a key that is present but empty gives "".
  EXPECT_EQ(ReadLongIniString(third, "Options", "List", "def"), "");
}

TEST(LongIni, ReadAndDelete) {
  TIniFile ini("");
  ini.SetWriteThrough(false);
  ini.LoadFromText("[S]\nK=\nK1=stale\n[T]\nK=a\nK1=b\nK2=\nK3=lost\nOther=1\n");
  // an empty K ends the value even when a stale piece 1 exists
  EXPECT_EQ(ReadLongIniString(ini, "S", "K", "def"), "");
  EXPECT_EQ(ReadLongIniString(ini, "S", "Missing", "def"), "def");
  EXPECT_EQ(ReadLongIniString(ini, "T", "K", ""), "ab");  // stops at the first empty piece
  // An empty section or key name gives "", not the default.
  EXPECT_EQ(ReadLongIniString(ini, "", "K", "def"), "");
  EXPECT_EQ(ReadLongIniString(ini, "T", "", "def"), "");
  DeleteLongIniString(ini, "T", "K");
  // Deleting follows the same chain as reading: K and K1 go, the empty K2 ends the walk, and K3
  // behind it stays.
  EXPECT_EQ(ini.ReadSection("T"), (std::vector<std::string>{"K2", "K3", "Other"}));
  DeleteLongIniString(ini, "", "K");
  DeleteLongIniString(ini, "S", "");
  // With an empty section or key name nothing is deleted.
  EXPECT_TRUE(ini.ValueExists("S", "K1"));
}
