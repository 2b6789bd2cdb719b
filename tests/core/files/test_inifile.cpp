#include "core/files/inifile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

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

TEST(IniFile, RawValuesKeepTheirQuotes) {
  TempDir dir;
  const std::string path = dir.Write("a.ini", "[S]\r\nA = \"x y\" \r\nB=''\r\nC=plain\r\nD=\"half\r\n");
  TIniFile ini(path);
  const struct {
    const char* key;
    const char* plain;
    const char* raw;
  } cases[] = {{"A", "x y", "\"x y\""}, {"B", "", "''"}, {"C", "plain", "plain"}, {"D", "\"half", "\"half"},
               {"none", "?", "?"}};
  for (const auto& c : cases) {
    EXPECT_EQ(ini.ReadString("S", c.key, "?"), c.plain) << c.key;
    EXPECT_EQ(ini.ReadRawString("s", c.key, "?"), c.raw) << c.key;
  }
  // A raw write stores the value as given; the plain read takes the quotes off.
  EXPECT_TRUE(ini.WriteRawString("S", "C", "'quoted'"));
  EXPECT_TRUE(ini.WriteRawString("S", "E", "\"\""));
  const TIniFile reread(path);
  EXPECT_EQ(reread.ReadRawString("S", "C", ""), "'quoted'");
  EXPECT_EQ(reread.ReadString("S", "C", ""), "quoted");
  EXPECT_EQ(reread.ReadRawString("S", "E", "?"), "\"\"");
  EXPECT_EQ(reread.ReadString("S", "E", "?"), "");
  // A plain write of the value a quoted line already holds leaves the line alone.
  TIniFile again(path);
  EXPECT_TRUE(again.WriteString("S", "A", "x y"));
  EXPECT_EQ(TIniFile(path).ReadRawString("S", "A", ""), "\"x y\"");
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

TEST(IniFile, RewriteKeepsEveryUnchangedLineByteForByte) {
  // Quotes, comments, keys before the first section, odd spacing and mixed
  // line ends: a rewrite that changes one value changes only that line.
  TempDir dir;
  const std::string original =
      "; notes\r\nStray=before any section\r\n\r\n[UserErr.GTD]\r\n"
      "DBR.G15A#0=\"Country|0|-1|DBR.G15A = \"CN\"\"\r\n"
      "  DBR.G16#0 = 'Origin|1|-1|DBR.G16 Empty'   \n"
      "; between\r\n[ Chk.GTD ]\r\nIM40=G011,G012\r\nEK10=G011\r\n[UserErr.GTD]\r\nLate=1";
  const std::string path = dir.Write("UsrErrInf.Chk", original);
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("UserErr.GTD", "DBR.G15A#0", ""), "Country|0|-1|DBR.G15A = \"CN\"");
  EXPECT_EQ(ini.ReadString("usererr.gtd", "DBR.G16#0", ""), "Origin|1|-1|DBR.G16 Empty");
  EXPECT_EQ(ini.ReadString("UserErr.GTD", "Late", ""), "1");
  EXPECT_EQ(ini.ReadString("", "Stray", "none"), "none");
  // The same values written again: the file is not touched at all.
  struct stat before {};
  ASSERT_EQ(stat(path.c_str(), &before), 0);
  EXPECT_TRUE(ini.WriteString("UserErr.GTD", "DBR.G15A#0", "Country|0|-1|DBR.G15A = \"CN\""));
  // A section erased and written again with the same values, as the box
  // selections are saved at the end of every run.
  ini.SetWriteThrough(false);
  EXPECT_TRUE(ini.EraseSection("Chk.GTD"));
  EXPECT_TRUE(ini.WriteString("Chk.GTD", "IM40", "G011,G012"));
  EXPECT_TRUE(ini.WriteString("Chk.GTD", "EK10", "G011"));
  EXPECT_TRUE(ini.UpdateFile());
  struct stat after {};
  ASSERT_EQ(stat(path.c_str(), &after), 0);
  EXPECT_EQ(before.st_ino, after.st_ino);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, original);
  // One changed value changes its line only.
  ini.SetWriteThrough(true);
  EXPECT_TRUE(ini.WriteString("Chk.GTD", "EK10", "G011,G013"));
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, StringReplace(original, "EK10=G011\r\n", "EK10=G011,G013\r\n"));
}

TEST(IniFile, CarriageReturnLineEndsAndValuesThatNeedQuotes) {
  TempDir dir;
  const std::string path = dir.Write("a.ini", "[A]\rx=1\ry=\"2\"\r[B]\rz=3\r");
  TIniFile ini(path);
  EXPECT_EQ(ini.ReadString("A", "x", ""), "1");
  EXPECT_EQ(ini.ReadString("A", "y", ""), "2");
  EXPECT_EQ(ini.ReadString("B", "z", ""), "3");
  // Values that reading would change are written so that they read back.
  for (const char* value : {"\"quoted\"", " padded ", "'single'", "plain", ""}) {
    EXPECT_TRUE(ini.WriteString("A", "v", value));
    TIniFile again(path);
    EXPECT_EQ(again.ReadString("A", "v", "?"), value);
    EXPECT_EQ(again.ReadString("B", "z", ""), "3");
  }
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "[A]\rx=1\ry=\"2\"\rv=\r[B]\rz=3\r");
}

// Every mix of line ends splits as it is written and is written back as read.
TEST(IniFile, MixedLineEndsSplitWhereTheyStand) {
  struct Case {
    std::string text;
    std::vector<std::string> keys;  // [S] keys with their values, "k=v"
  } cases[] = {
      {"[S]\ra=1\nb=2\r\nc=3", {"A=1", "B=2", "C=3"}},
      {"[S]\r\n\ra=1\n\rb=2\r\r\n", {"A=1", "B=2"}},
      {"[S]\na=1\rb=2\rc=3\n", {"A=1", "B=2", "C=3"}},
      {"\r\n[S]\r\na=x\ry\r\n", {"A=x"}},
      {"[S]", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    TIniFile ini("");
    ini.LoadFromText(c.text);
    std::vector<std::string> keys;
    for (const std::string& key : ini.ReadSection("S")) keys.push_back(AnsiUpperCase(key) + "=" + ini.ReadString("S", key, ""));
    EXPECT_EQ(keys, c.keys) << c.text;
    EXPECT_EQ(ini.Serialize(), c.text);
  }
}

// Keys are found by their upper-cased form (Cyrillic included); a repeated key
// answers with its first live line, and a deleted key written again comes back
// in its own place.
TEST(IniFile, KeyLookupByCaseFoldedNameAndRepeatedKeys) {
  TempDir dir;
  const std::string path =
      dir.Write("a.ini", "[S]\r\nКод=1\r\nA=first\r\nA=second\r\nB=2\r\n[T]\r\nA=t\r\n"_w);
  TIniFile ini(path);
  ini.SetWriteThrough(false);
  EXPECT_EQ(ini.ReadString("S", "КОД"_w, "?"), "1");
  EXPECT_EQ(ini.ReadString("s", " a ", "?"), "first");
  EXPECT_EQ(ini.ReadString("T", "a", "?"), "t");
  EXPECT_TRUE(ini.DeleteKey("S", "A"));
  EXPECT_EQ(ini.ReadString("S", "A", "?"), "second");
  EXPECT_TRUE(ini.DeleteKey("S", "a"));
  EXPECT_EQ(ini.ReadString("S", "A", "?"), "?");
  EXPECT_TRUE(ini.WriteString("S", "a", "again"));
  EXPECT_TRUE(ini.WriteString("S", "C", "3"));
  EXPECT_EQ(ini.ReadString("S", "A", "?"), "again");
  EXPECT_EQ(ini.ReadString("S", "c", "?"), "3");
  EXPECT_EQ(ini.ReadSection("S"), (std::vector<std::string>{"Код"_w, "A", "B", "C"}));
}

// The index finds keys after writes that grow a line's text (short keys are
// kept in the line itself, long ones on the heap) and in a copy of the file
// whose original is gone.
TEST(IniFile, KeysFoundAfterGrowingWritesAndInCopies) {
  TempDir dir;
  const std::string path =
      dir.Write("a.ini", "[S]\r\nk=1\r\nA_rather_long_key_name=2\r\nk=again\r\n[T]\r\nk=3\r\n");
  TIniFile ini(path);
  ini.SetWriteThrough(false);
  EXPECT_EQ(ini.ReadString("S", "K", ""), "1");
  const std::string big(200, 'x');
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(ini.WriteString("s", "k", big + std::to_string(round)));
    ASSERT_TRUE(ini.WriteString("S", "a_rather_long_key_name", big));
    EXPECT_EQ(ini.ReadString("S", "k", ""), big + std::to_string(round));
    EXPECT_EQ(ini.ReadString("S", "A_RATHER_LONG_KEY_NAME", ""), big);
    EXPECT_EQ(ini.ReadString("T", "k", ""), "3");
  }
  ASSERT_TRUE(ini.DeleteKey("S", "k"));
  EXPECT_EQ(ini.ReadString("S", "k", "none"), "again");
  ASSERT_TRUE(ini.WriteString("S", "k", "back"));
  EXPECT_EQ(ini.ReadString("S", "k", ""), "back");
  std::unique_ptr<TIniFile> original = std::make_unique<TIniFile>(path);
  EXPECT_EQ(original->ReadString("T", "k", ""), "3");  // its index built
  const TIniFile copy = *original;
  original.reset();
  EXPECT_EQ(copy.ReadString("T", "K", ""), "3");
  EXPECT_EQ(copy.ReadString("S", "A_rather_long_key_name", ""), "2");
}

namespace {

// "key|value" of every key ForEachValueIn visits in the section.
std::vector<std::string> VisitedIn(const TIniFile& ini, std::string_view section) {
  std::vector<std::string> seen;
  ini.ForEachValueIn(section, [&](std::string_view key, std::string_view value) {
    seen.push_back(std::string(key) + "|" + std::string(value));
  });
  return seen;
}

// "section|key|value" of every section's keys as ForEachValueIn visits them.
std::vector<std::string> VisitedSectionBySection(const TIniFile& ini) {
  std::vector<std::string> seen;
  for (const std::string& section : ini.ReadSections())
    for (const std::string& keyValue : VisitedIn(ini, section)) seen.push_back(section + "|" + keyValue);
  return seen;
}

}  // namespace

TEST(IniFile, EveryValueVisitedAsTheSectionsGiveThem) {
  TIniFile ini("");
  ini.LoadFromText("Stray=1\r\n[A]\r\nx=1\r\n;c\r\ny = 2\r\nX=3\r\n[B]\r\n[a]\r\nz=4\r\n[C]\r\nw=5\r\n");
  ini.SetWriteThrough(false);
  ASSERT_TRUE(ini.DeleteKey("C", "w"));
  std::vector<std::string> seen, asked;
  ini.ForEachValue([&](std::string_view section, std::string_view key, std::string_view value) {
    seen.push_back(std::string(section) + "|" + std::string(key) + "|" + std::string(value));
  });
  for (const std::string& section : ini.ReadSections())
    for (const std::string& key : ini.ReadSection(section))
      asked.push_back(section + "|" + key + "|" + ini.ReadString(section, key, ""));
  EXPECT_EQ(seen, asked);
  EXPECT_EQ(seen, (std::vector<std::string>{"A|x|1", "A|y|2", "A|X|1", "A|z|4"}));
  EXPECT_EQ(VisitedSectionBySection(ini), asked);
  EXPECT_EQ(VisitedIn(ini, "a"), (std::vector<std::string>{"x|1", "y|2", "X|1", "z|4"}));
  EXPECT_TRUE(VisitedIn(ini, "B").empty());
  EXPECT_TRUE(VisitedIn(ini, "C").empty());
  EXPECT_TRUE(VisitedIn(ini, "Missing").empty());
}

// A key written three times whose first line is deleted: its later lines
// give the value of the first live one, as ReadString does; so after a key
// deleted in every line and one written anew.
TEST(IniFile, EveryValueVisitedAfterDeletedLines) {
  TIniFile ini("");
  ini.LoadFromText("[A]\r\nk=1\r\nj=0\r\nK=2\r\nk=3\r\n[B]\r\nk=9\r\n[a]\r\nJ=5\r\n");
  ini.SetWriteThrough(false);
  ASSERT_TRUE(ini.DeleteKey("A", "K"));
  ASSERT_TRUE(ini.DeleteKey("B", "k"));
  ASSERT_TRUE(ini.DeleteKey("a", "j"));
  ASSERT_TRUE(ini.DeleteKey("a", "j"));
  ASSERT_TRUE(ini.WriteString("B", "n", "7"));
  std::vector<std::string> seen, asked;
  ini.ForEachValue([&](std::string_view section, std::string_view key, std::string_view value) {
    seen.push_back(std::string(section) + "|" + std::string(key) + "|" + std::string(value));
  });
  for (const std::string& section : ini.ReadSections())
    for (const std::string& key : ini.ReadSection(section))
      asked.push_back(section + "|" + key + "|" + ini.ReadString(section, key, ""));
  EXPECT_EQ(seen, asked);
  EXPECT_EQ(seen, (std::vector<std::string>{"A|K|2", "A|k|2", "B|n|7"}));
  EXPECT_EQ(VisitedSectionBySection(ini), asked);
}

// A file of many keys, the same names in several sections and a key written
// twice in each: every key found by any case in its own section only, a
// repeated key by its first line, absent keys nowhere; the same after a
// write that adds keys and rebuilds the index.
TEST(IniFile, ManyKeysInSectionsOfTheSameNames) {
  std::string text;
  for (int s = 0; s < 3; ++s) {
    text += "[S" + std::to_string(s) + "]\r\n";
    for (int k = 0; k < 400; ++k)
      text += "Key" + std::to_string(k) + "=" + std::to_string(s * 1000 + k) + "\r\n";
    text += "key7=again\r\n";
  }
  TIniFile ini("");
  ini.LoadFromText(text);
  ini.SetWriteThrough(false);
  const auto check = [&ini](int keys) {
    for (int s = 0; s < 3; ++s) {
      const std::string section = "s" + std::to_string(s);
      for (int k = 0; k < keys; ++k)
        ASSERT_EQ(ini.ReadString(section, "KEY" + std::to_string(k), "?"), std::to_string(s * 1000 + k))
            << section << " " << k;
      EXPECT_EQ(ini.ReadString(section, "Key" + std::to_string(keys), "?"), "?");
      EXPECT_FALSE(ini.ValueExists(section, "Key-1"));
    }
    EXPECT_FALSE(ini.ValueExists("S3", "Key1"));
  };
  check(400);
  EXPECT_TRUE(ini.DeleteKey("S1", "KEY7"));
  EXPECT_EQ(ini.ReadString("S1", "Key7", "?"), "again");
  EXPECT_EQ(ini.ReadString("S2", "Key7", "?"), "2007");
  for (int s = 0; s < 3; ++s)
    for (int k = 400; k < 600; ++k)
      ASSERT_TRUE(
          ini.WriteString("S" + std::to_string(s), "key" + std::to_string(k), std::to_string(s * 1000 + k)));
  ASSERT_TRUE(ini.WriteString("S1", "Key7", "1007"));
  check(600);
}

// What a reading answers, file by file: the text is cut into lines once and
// every answer comes from views into it, so each case pins down an answer
// that a faster cutting could change.
TEST(IniFile, AnswersOfTheTextAsCut) {
  const struct {
    const char* name;
    std::string text;
    std::string section, key, value;  // value "?": not found
  } cases[] = {
      {"repeated section continues the first", "[A]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nz=3\r\n", "A", "z", "3"},
      {"repeated key: the first line wins", "[A]\r\nk=1\r\n[A]\r\nk=2\r\n", "a", "K", "1"},
      {"keys differing in case are one key", "[A]\r\nKey=1\r\nKEY=2\r\nkey=3\r\n", "A", "kEy", "1"},
      {"Cyrillic section and key in any case", "[Раздел]\r\nКлюч=знач\r\n"_w, "РАЗДЕЛ"_w, "ключ"_w, "знач"_w},
      {"blank lines and comments", "\r\n[A]\r\n\r\n; k=no\r\n  ;k=no\r\nk=yes\r\n\r\n", "A", "k", "yes"},
      {"a commented key is no key", "[A]\r\n;k=no\r\n", "A", ";k", "?"},
      {"'=' in a value", "[A]\r\nk = a=b=c \r\n", "A", "k", "a=b=c"},
      {"no line end after the last line", "[A]\r\nk=last", "A", "k", "last"},
      {"header without its bracket", "[A\r\nk=1\r\n", "A", "k", "1"},
      {"blanks around the section name", "[ A ] ; note\r\nk=1\r\n", "a", "k", "1"},
      {"keys before the first section belong to none", "k=0\r\n[A]\r\n", "A", "k", "?"},
      {"LF and CR line ends", "[A]\nk=1\r[B]\r\nk=2", "B", "k", "2"},
      {"a key without a value", "[A]\r\nk=\r\n", "A", "k", ""},
      {"quotes stripped once", "[A]\r\nk=\"'x'\"\r\n", "A", "k", "'x'"},
  };
  for (const auto& c : cases) {
    TIniFile ini("");
    ini.LoadFromText(c.text);
    EXPECT_EQ(ini.ReadString(c.section, c.key, "?"), c.value) << c.name;
    EXPECT_EQ(ini.Serialize(), c.text) << c.name;
  }
  TIniFile ini("");
  ini.LoadFromText("[A]\r\nx=1\r\n[B]\r\ny=2\r\n[a]\r\nz=3\r\n");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(ini.ReadSection("A"), (std::vector<std::string>{"x", "z"}));
}

// Cyrillic names in files of both code pages: a Windows-1251 file as it is,
// a DOS 866 file converted, sections and keys found in any case.
TEST(IniFile, CyrillicNamesInBothCodePages) {
  TempDir dir;
  const std::string text = "[Виды]\r\nГТД=Декларация\r\n[Прочее]\r\nключ=1\r\n"_w;
  const TIniFile ansi(dir.Write("a.ini", text));
  const TIniFile oem(dir.Write("o.ini", AnsiToOemText(text)), IniCodePage::Dos866);
  for (const TIniFile* ini : {&ansi, &oem}) {
    EXPECT_EQ(ini->ReadString("виды"_w, "гтд"_w, "?"), "Декларация"_w) << ini->FileName();
    EXPECT_EQ(ini->ReadString("ПРОЧЕЕ"_w, "КЛЮЧ"_w, "?"), "1") << ini->FileName();
    EXPECT_EQ(ini->ReadSections(), (std::vector<std::string>{"Виды"_w, "Прочее"_w})) << ini->FileName();
  }
}

// A file rewritten during a run: a reload answers from the new text, a copy
// made before it still from the old one, and a line written after a reload
// keeps the text around it.
TEST(IniFile, FileRewrittenDuringARun) {
  TempDir dir;
  const std::string path = dir.Write("a.ini", "[A]\r\nk=old\r\nm=1\r\n");
  TIniFile ini(path);
  const TIniFile before = ini;
  ASSERT_TRUE(WriteFileAtomic(path, "[A]\r\nk=new value, longer than the old one\r\n[B]\r\nm=2"));
  ini.Reload();
  EXPECT_EQ(ini.ReadString("A", "k", "?"), "new value, longer than the old one");
  EXPECT_EQ(ini.ReadString("A", "m", "?"), "?");
  EXPECT_EQ(before.ReadString("A", "k", "?"), "old");
  EXPECT_EQ(before.ReadString("A", "m", "?"), "1");
  ASSERT_TRUE(ini.WriteString("B", "m", "3"));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  EXPECT_EQ(bytes, "[A]\r\nk=new value, longer than the old one\r\n[B]\r\nm=3");
  // An unchanged write leaves the file as it is; a reload of what was written
  // answers the same.
  ASSERT_TRUE(ini.WriteString("A", "K", "new value, longer than the old one"));
  ini.Reload();
  EXPECT_EQ(ini.ReadString("b", "M", "?"), "3");
  EXPECT_EQ(ini.Serialize(), bytes);
}

// Many sections found by name in any case, the repeated ones continuing the
// first, a section added by a write found as well.
TEST(IniFile, ManySectionsFoundByName) {
  std::string text;
  for (int s = 0; s < 300; ++s) text += "[Sec" + std::to_string(s) + "]\r\nk=" + std::to_string(s) + "\r\n";
  text += "[SEC7]\r\nj=again\r\n";
  TIniFile ini("");
  ini.LoadFromText(text);
  ini.SetWriteThrough(false);
  for (int s = 0; s < 300; ++s) ASSERT_EQ(ini.ReadString("sec" + std::to_string(s), "K", "?"), std::to_string(s));
  EXPECT_EQ(ini.ReadString("sec7", "j", "?"), "again");
  EXPECT_EQ(ini.ReadSections().size(), 300u);
  ASSERT_TRUE(ini.WriteString("New", "k", "n"));
  EXPECT_EQ(ini.ReadString("NEW", "k", "?"), "n");
  EXPECT_FALSE(ini.SectionExists("Sec300"));
}
