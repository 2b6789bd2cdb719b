#include "core/zorvel/errcatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>

#include "core/text/datetime.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

std::string W(std::u8string_view utf8) {
  return Utf8ToWin1251(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

// A program folder with the maker's catalogue and reference switches, and a
// user folder for UsrErrInf.Chk.
struct CatalogueFixture {
  TempDir dir;
  TRuntime rt;
  std::vector<std::string> kinds{"GTD", "DS1"};

  explicit CatalogueFixture(std::u8string_view errorsChk =
                                u8"[ErrText]\r\n1=Ошибка в поле %S\r\n2=Не заполнена графа %S\r\n"
                                u8"3=Замечание по графе %S\r\n4=Код %F не найден в %R\r\n5=Пятая\r\n"
                                u8"[ErrType]\r\nWarnings=2\r\nNote=3\r\nED2=\r\nOff=5\r\n",
                            std::u8string_view refChk = u8"[MsgRefList]\r\nTNVED=1\r\nTNVED2=1\r\nVALUTA=1\r\n"
                                                      u8"[ErrType]\r\nREFWarning=TNVED,TNVED2\r\n") {
    dir.Write("Parvek/Errors.Chk", W(errorsChk));
    dir.Write("Parvek/Ref.Chk", W(refChk));
    rt.ParvekDir = dir.File("Parvek/");
    rt.UserErrFile = dir.File("user/Parvek/UsrErrInf.Chk");
    rt.RefDir = dir.File("ref/");
  }

  void Load() {
    ReadInfoRefList(rt);
    ReadUserErrorTexts(rt);
  }
  // A fresh start of the program over the same files.
  std::unique_ptr<TRuntime> Restart() const {
    auto fresh = std::make_unique<TRuntime>();
    fresh->ParvekDir = rt.ParvekDir;
    fresh->UserErrFile = rt.UserErrFile;
    fresh->RefDir = rt.RefDir;
    ReadInfoRefList(*fresh);
    ReadUserErrorTexts(*fresh);
    ReadUserErrors(*fresh, kinds);
    return fresh;
  }
  std::string Level(const TRuntime& r, std::string_view code) const {
    const int i = r.ErrorStrings.IndexOfCode(code);
    return i < 0 ? "?" : r.ErrorStrings.Levels[static_cast<std::size_t>(i)];
  }
  std::string On(const TRuntime& r, std::string_view code) const {
    const int i = r.ErrorStrings.IndexOfCode(code);
    return i < 0 ? "?" : r.ErrorStrings.Enabled[static_cast<std::size_t>(i)];
  }
  std::string UserValue(std::string_view section, std::string_view key) const {
    TIniFile ini(rt.UserErrFile);
    return ini.ValueExists(section, key) ? ini.ReadString(section, key, "") : "<absent>";
  }
};

}  // namespace

TEST(ErrorCatalogue, MakerLevelsAndOffList) {
  CatalogueFixture f;
  f.Load();
  EXPECT_EQ(f.rt.ErrorStrings.Codes, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(f.Level(f.rt, "1"), "1");
  EXPECT_EQ(f.Level(f.rt, "2"), "2");
  EXPECT_EQ(f.Level(f.rt, "3"), "3");
  EXPECT_EQ(f.On(f.rt, "5"), "0");
  EXPECT_EQ(f.On(f.rt, "4"), "1");
  EXPECT_EQ(f.rt.ErrorStrings.Templates[0], std::string("Ошибка в поле %S"_w));
}

TEST(ErrorCatalogue, CodeMasksInLevelLists) {
  CatalogueFixture f(u8"[ErrText]\r\n101=a\r\n102=b\r\n201=c\r\n[ErrType]\r\nWarnings=1*\r\nOff=[x]\r\n");
  f.Load();
  EXPECT_EQ(f.Level(f.rt, "101"), "2");
  EXPECT_EQ(f.Level(f.rt, "102"), "2");
  EXPECT_EQ(f.Level(f.rt, "201"), "1");
  EXPECT_EQ(f.On(f.rt, "201"), "1");
}

TEST(ErrorCatalogue, MakersWarningSetToErrorIsSavedUnderErrors) {
  CatalogueFixture f;
  f.Load();
  f.rt.ErrorStrings.Levels[1] = "1";  // code 2, a warning of the maker's
  ASSERT_TRUE(SaveErrorSettings(f.rt, f.rt.ErrorStrings.WarningRefs, f.kinds));
  EXPECT_EQ(f.UserValue("UserErrType", "Errors"), "2");
  EXPECT_EQ(f.UserValue("UserErrType", "Warnings"), "");
  auto again = f.Restart();
  EXPECT_EQ(f.Level(*again, "2"), "1");
  EXPECT_EQ(f.Level(*again, "3"), "3");
}

TEST(ErrorCatalogue, LevelFourIsStoredUnderEd2) {
  CatalogueFixture f;
  f.Load();
  f.rt.ErrorStrings.Levels[0] = "4";  // code 1, an error of the maker's
  ASSERT_TRUE(SaveErrorSettings(f.rt, f.rt.ErrorStrings.WarningRefs, f.kinds));
  EXPECT_EQ(f.UserValue("UserErrType", "ED2"), "1");
  EXPECT_EQ(f.UserValue("UserErrType", "Errors"), "");
  auto again = f.Restart();
  EXPECT_EQ(f.Level(*again, "1"), "4");
}

TEST(ErrorCatalogue, OffKeyAbsentAgainstEmpty) {
  {
    CatalogueFixture f;
    f.dir.Write("user/Parvek/UsrErrInf.Chk", "[UserErrType]\r\nWarnings=1\r\n");
    f.Load();
    EXPECT_EQ(f.On(f.rt, "5"), "0");  // the maker's list applies
    EXPECT_EQ(f.Level(f.rt, "1"), "2");
  }
  {
    CatalogueFixture f;
    f.dir.Write("user/Parvek/UsrErrInf.Chk", "[UserErrType]\r\nOff=\r\n");
    f.Load();
    for (const std::string& code : f.rt.ErrorStrings.Codes) EXPECT_EQ(f.On(f.rt, code), "1") << code;
  }
  {
    CatalogueFixture f;
    f.dir.Write("user/Parvek/UsrErrInf.Chk", "[UserErrType]\r\nOff=1,3\r\n");
    f.Load();
    EXPECT_EQ(f.On(f.rt, "1"), "0");
    EXPECT_EQ(f.On(f.rt, "3"), "0");
    EXPECT_EQ(f.On(f.rt, "5"), "1");  // the user's list replaces the maker's
  }
}

TEST(ErrorCatalogue, SaveWritesOnlyDifferences) {
  CatalogueFixture f;
  f.Load();
  f.rt.ErrorStrings.Templates[3] = "Свой текст %F"_w;  // code 4
  ASSERT_TRUE(SaveErrorSettings(f.rt, f.rt.ErrorStrings.WarningRefs, f.kinds));
  TIniFile user(f.rt.UserErrFile);
  EXPECT_EQ(user.ReadSection("UserErrText"), (std::vector<std::string>{"4"}));
  EXPECT_EQ(user.ReadString("UserErrText", "4", ""), std::string("Свой текст %F"_w));
  // Nothing changed in levels: every list is written, and empty.
  for (const char* key : {"Errors", "Warnings", "Note", "Ed2", "RefNoMsg", "WarningRefs"})
    EXPECT_EQ(f.UserValue("UserErrType", key), "") << key;
  EXPECT_EQ(f.UserValue("UserErrType", "Off"), "5");
  auto again = f.Restart();
  EXPECT_EQ(again->ErrorStrings.Templates[3], std::string("Свой текст %F"_w));
  EXPECT_EQ(again->ErrorStrings.Templates[0], std::string("Ошибка в поле %S"_w));
}

TEST(ErrorCatalogue, ObsoleteErrTypeSectionOfUserFileIsErased) {
  CatalogueFixture f;
  f.dir.Write("user/Parvek/UsrErrInf.Chk", "[ErrType]\r\nOff=1\r\n[GTD.CHK]\r\nG33=1\r\n");
  f.Load();
  ASSERT_TRUE(SaveErrorSettings(f.rt, "", f.kinds));
  TIniFile user(f.rt.UserErrFile);
  EXPECT_FALSE(user.SectionExists("ErrType"));
  EXPECT_EQ(user.ReadString("GTD.CHK", "G33", ""), "1");  // box selections stay
}

TEST(ErrorCatalogue, RefNoMsgWrittenEmptyWhenAllBackOn) {
  CatalogueFixture f;
  f.dir.Write("user/Parvek/UsrErrInf.Chk", "[UserErrType]\r\nRefNoMsg=TNVED,VALUTA\r\n");
  f.Load();
  EXPECT_FALSE(f.rt.ErrorStrings.RefMessagesOn("TNVED"));
  EXPECT_TRUE(f.rt.ErrorStrings.RefMessagesOn("TNVED2"));
  for (std::string& flag : f.rt.ErrorStrings.RefMsgFlags) flag = "1";
  ASSERT_TRUE(SaveErrorSettings(f.rt, f.rt.ErrorStrings.WarningRefs, f.kinds));
  EXPECT_EQ(f.UserValue("UserErrType", "RefNoMsg"), "");
  auto again = f.Restart();
  for (const std::string& flag : again->ErrorStrings.RefMsgFlags) EXPECT_EQ(flag, "1");
}

TEST(ErrorCatalogue, WarningRefRemovalTakesOnlyTheExactName) {
  CatalogueFixture f;
  f.dir.Write("user/Parvek/UsrErrInf.Chk", "[UserErrType]\r\nWarningRefs=!TNVED,VALUTA\r\n");
  f.Load();
  EXPECT_EQ(f.rt.ErrorStrings.WarningRefs, "TNVED2,VALUTA");
  // Saving the same list writes the same changes against the maker's list.
  ASSERT_TRUE(SaveErrorSettings(f.rt, "TNVED2,VALUTA", f.kinds));
  EXPECT_EQ(f.UserValue("UserErrType", "WarningRefs"), "VALUTA,!TNVED");
  auto again = f.Restart();
  EXPECT_EQ(again->ErrorStrings.WarningRefs, "TNVED2,VALUTA");
}

// The user's additions and removals are made against the maker's list each
// time the levels are read: a second reading (a cancelled configuration) adds
// no copies and brings back no removed name.
TEST(ErrorCatalogue, WarningRefChangesApplyToTheMakersListEachTime) {
  CatalogueFixture f;
  f.dir.Write("user/Parvek/UsrErrInf.Chk", "[UserErrType]\r\nWarningRefs=!TNVED,VALUTA\r\n");
  f.Load();
  for (int reading = 0; reading < 3; ++reading) {
    ReadUserErrorLevels(f.rt);
    EXPECT_EQ(f.rt.ErrorStrings.WarningRefs, "TNVED2,VALUTA") << reading;
  }
  // Without Ref.Chk the maker names none: only the user's additions stay.
  std::filesystem::remove(f.dir.File("Parvek/Ref.Chk"));
  ReadUserErrorLevels(f.rt);
  EXPECT_EQ(f.rt.ErrorStrings.WarningRefs, "VALUTA");
}

// The user's reference switches apply to the maker's switches each time the
// levels are read: a reference switched off or on in memory and not saved
// (a cancelled configuration) is again as Ref.Chk and UsrErrInf.Chk give it.
TEST(ErrorCatalogue, ReferenceSwitchesReadAgainDropUnsavedChanges) {
  CatalogueFixture f(u8"[ErrText]\r\n1=A\r\n",
                     u8"[MsgRefList]\r\nTNVED=1\r\nTNVED2=0\r\nVALUTA=1\r\nOKATO=1\r\n");
  f.dir.Write("user/Parvek/UsrErrInf.Chk", "[UserErrType]\r\nRefNoMsg=VALUTA\r\n");
  f.Load();
  const std::vector<std::string> saved{"1", "0", "0", "1"};
  ASSERT_EQ(f.rt.ErrorStrings.RefMsgFlags, saved);
  // Every reference turned the other way in memory, then read again.
  for (std::string& flag : f.rt.ErrorStrings.RefMsgFlags) flag = flag == "1" ? "0" : "1";
  ReadUserErrorLevels(f.rt);
  EXPECT_EQ(f.rt.ErrorStrings.RefMsgFlags, saved);
  EXPECT_TRUE(f.rt.ErrorStrings.RefMessagesOn("tnved"));
  EXPECT_FALSE(f.rt.ErrorStrings.RefMessagesOn("VALUTA"));
  // A save after that switches off only what was saved before.
  ASSERT_TRUE(SaveErrorSettings(f.rt, f.rt.ErrorStrings.WarningRefs, f.kinds));
  EXPECT_EQ(f.UserValue("UserErrType", "RefNoMsg"), "TNVED2,VALUTA");
  // Without Ref.Chk the maker switches none off: only the user's list does.
  std::filesystem::remove(f.dir.File("Parvek/Ref.Chk"));
  f.rt.ErrorStrings.RefMsgFlags.assign(4, "0");
  ReadUserErrorLevels(f.rt);
  EXPECT_EQ(f.rt.ErrorStrings.RefMsgFlags, (std::vector<std::string>{"1", "0", "0", "1"}));
}

TEST(ErrorCatalogue, MissingErrorsChkLeavesCatalogueEmpty) {
  TempDir dir;
  TRuntime rt;
  rt.ParvekDir = dir.Path();
  rt.UserErrFile = dir.File("UsrErrInf.Chk");
  dir.Write("UsrErrInf.Chk", "[UserErrText]\r\n1=x\r\n");
  ReadUserErrorTexts(rt);
  EXPECT_TRUE(rt.ErrorStrings.Codes.empty());
  EXPECT_EQ(rt.ErrorStrings.IndexOfCode(1), -1);
}

TEST(UserCriteria, ParseStoredForms) {
  struct Case {
    const char* key;
    const char* value;
    bool ok;
    const char* field;
    int level;
    bool enabled;
    const char* condition;
  };
  const Case cases[] = {
      {"DBR.G33#0", "Kod|1|-1|G33 (=) 1234|5", true, "G33", 1, true, "G33 (=) 1234|5"},
      {"DBR.G33#1", "Kod|0|0|", true, "G33", 0, false, ""},
      {"DBR.G33#2", "Kod|2|true|X", true, "G33", 2, true, "X"},
      {"DBR.G33#3", "Kod|2|FALSE|X", true, "G33", 2, false, "X"},
      {"DBR.G33#4", "Kod|2|yes|X", false, "", 0, false, ""},
      {"DBR.G33#5", "Kod|2|-1", false, "", 0, false, ""},
      {"DBR.G33#6", "Kod|x|-1|X", false, "", 0, false, ""},
  };
  for (const Case& c : cases) {
    TUserError err;
    ASSERT_EQ(ParseUserError(c.key, c.value, err), c.ok) << c.key;
    if (!c.ok) continue;
    EXPECT_EQ(err.Table, "DBR");
    EXPECT_EQ(err.Field, c.field);
    EXPECT_EQ(err.Message, "Kod");
    EXPECT_EQ(err.Level, c.level);
    EXPECT_EQ(err.Enabled, c.enabled);
    EXPECT_EQ(err.Condition, c.condition);
  }
}

TEST(UserCriteria, TwoOnOneBoxKeptAndOneReplacedOnImport) {
  CatalogueFixture f;
  f.Load();
  auto& list = f.rt.UserErrList.Ensure("GTD");
  list.push_back({"DBR", "G33", "Первый"_w, 1, "G33 (=) 1", true});
  list.push_back({"DBR", "G33", "Второй"_w, 2, "G33 (=) 2", true});
  ASSERT_TRUE(SaveErrorSettings(f.rt, f.rt.ErrorStrings.WarningRefs, f.kinds));
  TIniFile user(f.rt.UserErrFile);
  EXPECT_EQ(user.ReadSection("UserErr.GTD"), (std::vector<std::string>{"DBR.G33#0", "DBR.G33#1"}));
  EXPECT_EQ(user.ReadString("UserErr.GTD", "DBR.G33#1", ""), std::string("Второй|2|-1|G33 (=) 2"_w));

  // A criteria file with the second criterion's condition changed.
  const std::string imported = f.dir.File("import.chk");
  auto file = std::make_unique<TIniFile>(imported);
  file->LoadFromText(W(u8"[UserErr.GTD]\r\nDBR.G33#0=Первый|1|-1|G33 (=) 1\r\n"
                        u8"DBR.G33#1=Второй|2|-1|G33 (=) 3\r\n"));
  EXPECT_TRUE(ReadUserErrors(f.rt, f.kinds, std::move(file)));
  const auto* gtd = f.rt.UserErrList.Find("GTD");
  ASSERT_NE(gtd, nullptr);
  ASSERT_EQ(gtd->size(), 2u);
  EXPECT_EQ((*gtd)[0].Condition, "G33 (=) 1");
  EXPECT_EQ((*gtd)[1].Condition, "G33 (=) 3");

  // The same file again changes nothing.
  auto same = std::make_unique<TIniFile>(imported);
  same->LoadFromText(W(u8"[UserErr.GTD]\r\nDBR.G33#0=Первый|1|-1|G33 (=) 1\r\n"));
  EXPECT_FALSE(ReadUserErrors(f.rt, f.kinds, std::move(same)));
}

TEST(UserCriteria, MalformedCriterionSkippedOthersLoad) {
  CatalogueFixture f;
  f.dir.Write("user/Parvek/UsrErrInf.Chk",
              "[UserErr.DS1]\r\nDS1.A#0=m|1|maybe|X\r\nDS1.A#1=n|1|0|\r\nDS1.B#0=\r\n");
  EXPECT_TRUE(ReadUserErrors(f.rt, f.kinds));
  const auto* ds1 = f.rt.UserErrList.Find("DS1");
  ASSERT_NE(ds1, nullptr);
  ASSERT_EQ(ds1->size(), 1u);
  EXPECT_EQ((*ds1)[0].Message, "n");
  EXPECT_EQ((*ds1)[0].Condition, "");
  EXPECT_EQ(f.rt.UserErrList.Find("GTD"), nullptr);
}

TEST(ReferenceList, RefersDatLinesSkippedAndEnded) {
  CatalogueFixture f;
  // Code page 866: "Страны" is 0x91 0xE2 0xE0 0xA0 0xAD 0xEB.
  f.dir.Write("ref/Refers.dat",
              "1/x/C:\\REF\\countrs.dbf/y/\x91\xE2\xE0\xA0\xAD\xEB ; comment\r\n"
              "^2/x/skip.dbf/y/Skip\r\n"
              "-3/x/minus.dbf/y/Minus\r\n"
              "\r\n"
              "4/x/valuta.dbf/y/  Currencies  \r\n"
              "/end\r\n"
              "5/x/after.dbf/y/After\r\n");
  ReadReferenceList(f.rt);
  EXPECT_EQ(f.rt.ErrorStrings.RefFiles(), (std::vector<std::string>{"COUNTRS.DBF", "VALUTA.DBF"}));
  EXPECT_EQ(f.rt.ErrorStrings.ReferenceTitle("Countrs.dbf"), std::string("Страны"_w));
  EXPECT_EQ(f.rt.ErrorStrings.ReferenceTitle("VALUTA.DBF"), "Currencies");
  EXPECT_EQ(f.rt.ErrorStrings.ReferenceTitle("AFTER.DBF"), "");
  // Ref.Chk is read after the list.
  EXPECT_EQ(f.rt.ErrorStrings.RefCodes.size(), 3u);
  EXPECT_EQ(f.rt.ErrorStrings.WarningRefs, "TNVED,TNVED2");
}

// A line's fields split at "/": the third names the file, the fifth gives
// the title; a line of fewer fields gives what it has.
TEST(ReferenceList, FieldsOfShortAndLongLines) {
  CatalogueFixture f;
  f.dir.Write("ref/Refers.dat",
              "1/x\r\n"
              "2/x/d:\\r\\three.dbf\r\n"
              "3/x/four.dbf/y\r\n"
              "4/x/five.dbf/y/\r\n"
              "5/x/six.dbf/y/ Title /more/fields\r\n"
              "6/x/ last.dbf /y/Last");
  ReadReferenceList(f.rt);
  EXPECT_EQ(f.rt.ErrorStrings.RefFiles(),
            (std::vector<std::string>{"", "THREE.DBF", "FOUR.DBF", "FIVE.DBF", "SIX.DBF", "LAST.DBF"}));
  EXPECT_EQ(f.rt.ErrorStrings.RefTitles(), (std::vector<std::string>{"", "", "", "", "Title", "Last"}));
}

// The titles are found by the file's name as written or without its
// extension, in any case; where several entries answer to one name the first
// in the list holds. The answers are those of a walk through the list, kept
// here, before and after the list changes.
TEST(ReferenceList, TitlesByNameAsAWalkThroughTheListFindsThem) {
  const auto walk = [](const TErrorsStringList& list, std::string_view fileName) {
    const std::string wanted = AnsiUpperCase(fileName);
    for (std::size_t i = 0; i < list.RefFiles().size(); ++i)
      if (list.RefFiles()[i] == wanted || ExtractFileNameNoExt(list.RefFiles()[i]) == wanted)
        return i < list.RefTitles().size() ? list.RefTitles()[i] : std::string();
    return std::string();
  };
  TErrorsStringList list;
  list.SetReferences({"VALUTA.DBF", "COUNTRS", "VALUTA", "TNVED.DBF", "TNVED.TXT", "A.B.DBF", "", "lower.dbf",
                      "SUB/PATH.DBF", "NOTITLE.DBF"},
                     {"Валюты"_w, "Страны"_w, "Валюты без расширения"_w, "ТН ВЭД"_w, "ТН ВЭД текстом"_w,
                      "Две точки"_w, "Пустое имя"_w, "Малые буквы"_w, "С папкой"_w});
  const struct {
    const char* name;
    std::string title;
  } cases[] = {
      {"VALUTA.DBF", "Валюты"_w},  // with the extension
      {"valuta", "Валюты"_w},      // without it: the first entry of the name
      {"Countrs", "Страны"_w},
      {"COUNTRS.DBF", ""},  // an entry without extension is not found with one
      {"TNVED", "ТН ВЭД"_w},
      {"tnved.txt", "ТН ВЭД текстом"_w},
      {"A.B", "Две точки"_w},
      {"A", ""},
      {"A.B.DBF", "Две точки"_w},
      {"", "Пустое имя"_w},
      {"LOWER", ""},  // the list holds its names in capitals
      {"sub/path.dbf", "С папкой"_w},
      {"PATH", "С папкой"_w},
      {"PATH.DBF", ""},
      {"NOTITLE", ""},
      {"VALUTA.DB", ""},
      {"VALUTA ", ""},
  };
  const auto expectWalk = [&](const char* when) {
    for (const auto& c : cases) {
      EXPECT_EQ(list.ReferenceTitle(c.name), walk(list, c.name)) << when << ": " << c.name;
    }
  };
  for (const auto& c : cases) EXPECT_EQ(list.ReferenceTitle(c.name), c.title) << c.name;
  expectWalk("as set");
  // An entry added later answers only for names no earlier entry holds.
  list.AddReference("PATH.DBF", "Добавлен"_w);
  list.AddReference("VALUTA.DBF", "Повтор"_w);
  EXPECT_EQ(list.ReferenceTitle("path.dbf"), "Добавлен"_w);
  EXPECT_EQ(list.ReferenceTitle("PATH"), "С папкой"_w);
  EXPECT_EQ(list.ReferenceTitle("valuta.dbf"), "Валюты"_w);
  expectWalk("added to");
  // A copy answers alike; a list set anew forgets the old names.
  const TErrorsStringList copy = list;
  EXPECT_EQ(copy.ReferenceTitle("path.dbf"), "Добавлен"_w);
  list.SetReferences({"OKSM.DBF"}, {"Страны"_w});
  EXPECT_EQ(list.ReferenceTitle("VALUTA"), "");
  EXPECT_EQ(list.ReferenceTitle("oksm"), "Страны"_w);
  expectWalk("set anew");
}

TEST(ReferenceList, MissingFilesLeaveListsEmpty) {
  TempDir dir;
  TRuntime rt;
  rt.ParvekDir = dir.Path();
  rt.RefDir = dir.File("none/");
  ReadReferenceList(rt);
  EXPECT_TRUE(rt.ErrorStrings.RefFiles().empty());
  EXPECT_TRUE(rt.ErrorStrings.RefCodes.empty());
  EXPECT_TRUE(rt.ErrorStrings.RefMessagesOn("ANY"));
}

TEST(ErrorCatalogue, LongListsContinueUnderNumberedKeys) {
  CatalogueFixture f;
  f.Load();
  // Many codes switched off: the Off list exceeds one line and is continued.
  for (int i = 0; i < 600; ++i) {
    f.rt.ErrorStrings.Codes.push_back(IntToStr(1000 + i));
    f.rt.ErrorStrings.Templates.push_back("x");
    f.rt.ErrorStrings.Levels.push_back("1");
    f.rt.ErrorStrings.Enabled.push_back("0");
  }
  ASSERT_TRUE(SaveErrorSettings(f.rt, "", f.kinds));
  TIniFile user(f.rt.UserErrFile);
  EXPECT_EQ(user.ReadString("UserErrType", "Off", "").size(), 2000u);
  EXPECT_FALSE(user.ReadString("UserErrType", "Off1", "").empty());
  EXPECT_TRUE(user.ReadString("UserErrType", "Off2", "").empty());
}

// ---- the catalogue shipped with the program ------------------------------------------

namespace {

std::string ShippedFile(std::string_view name) {
  std::string bytes;
  const std::string path = std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/" + std::string(name) + ".utf8";
  EXPECT_TRUE(ReadWholeFile(path, bytes)) << path;
  EXPECT_TRUE(IsValidUtf8(bytes)) << path;
  return Utf8ToWin1251(bytes);
}

// The top-level arguments of a call whose "(" is at open.
std::vector<std::string> CallArguments(const std::string& text, std::size_t open) {
  std::vector<std::string> args;
  std::string current;
  int depth = 0;
  char quote = 0;
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      current += c;
      if (c == '\\' && i + 1 < text.size()) current += text[++i];
      else if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    if (c == '(' || c == '{' || c == '[') ++depth;
    if ((c == ')' || c == '}' || c == ']') && depth-- == 0) break;
    if (c == ',' && depth == 0) {
      args.push_back(Trim(current));
      current.clear();
      continue;
    }
    current += c;
  }
  args.push_back(Trim(current));
  return args;
}

struct TCodeUse {
  std::string file;
  int code;
};

// Codes given as integer literals to the recording routines: AddError's third
// argument (after the runtime and the box), the box checks' code arguments,
// the reference check's own recorders (code first, or after runtime and box)
// and the number checks' recorder (code first).
std::vector<TCodeUse> RecordedCodes() {
  struct Routine {
    std::string_view name;
    std::size_t codeArg;
  };
  static const Routine kRoutines[] = {
      {"AddError", 2},           {"CheckRequiredBoxes", 3}, {"CheckEmptyBoxes", 3},
      {"CheckNoLatin", 3},       {"CheckNoCyrillic", 3},    {"CheckNoSpecialChars", 3},
      {"CheckNumericBoxes", 4},
      {"RefAddFinding", 2},      {"AddPlain", 0},           {"AddLevelled", 0},
      {"AddNumberError", 0},
  };
  std::vector<TCodeUse> uses;
  namespace fs = std::filesystem;
  for (const char* folder : {"core", "checklib", "checks", "script", "db", "applib", "app", "ui"}) {
    const fs::path root = fs::path(FERIAN_SOURCE_DIR) / folder;
    std::error_code ec;
    if (!fs::is_directory(root, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (ec) break;
      const std::string ext = it->path().extension().string();
      if (!it->is_regular_file() || (ext != ".h" && ext != ".cpp")) continue;
      std::string text;
      if (!ReadWholeFile(it->path().string(), text)) continue;
      for (const Routine& r : kRoutines) {
        for (std::size_t pos = text.find(r.name); pos != std::string::npos; pos = text.find(r.name, pos + 1)) {
          const bool wordStart = pos == 0 || !(std::isalnum(static_cast<unsigned char>(text[pos - 1])) ||
                                               text[pos - 1] == '_');
          std::size_t open = pos + r.name.size();
          while (open < text.size() && text[open] == ' ') ++open;
          if (!wordStart || open >= text.size() || text[open] != '(') continue;
          const std::vector<std::string> args = CallArguments(text, open);
          if (args.size() <= r.codeArg) continue;
          long long code = 0;
          if (TryStrToInt(args[r.codeArg], code))
            uses.push_back({it->path().string(), static_cast<int>(code)});
        }
      }
      // Fractional numbers in the numeric box check.
      if (text.find("CheckNumericBoxes(") != std::string::npos) uses.push_back({it->path().string(), 98});
    }
  }
  return uses;
}

}  // namespace

TEST(ShippedCatalogue, EveryRecordedCodeHasATemplate) {
  TIniFile errors("");
  errors.LoadFromText(ShippedFile("Errors.Chk"));
  const std::vector<TCodeUse> uses = RecordedCodes();
  EXPECT_FALSE(uses.empty());
  // The scan reaches the findings of the reference check.
  for (const int code : {1, 3, 4, 5, 87, 88, 89}) {
    const bool seen = std::any_of(uses.begin(), uses.end(), [&](const TCodeUse& use) {
      return use.code == code && use.file.find("refcheck.cpp") != std::string::npos;
    });
    EXPECT_TRUE(seen) << "code " << code << " of the reference check not found by the scan";
  }
  for (const TCodeUse& use : uses) {
    if (use.code == 65535 || use.code == 61166 || use.code == 56797) continue;
    EXPECT_FALSE(errors.ReadString("ErrText", IntToStr(use.code), "").empty())
        << "code " << use.code << " recorded in " << use.file
        << " has no template in data/Parvek/Errors.Chk.utf8 (section ErrText)";
  }
}

TEST(ShippedCatalogue, BoxFortyFourEntryFieldsAndBoxTwelveHaveLabels) {
  TIniFile labels("");
  labels.LoadFromText(ShippedFile("Fields.Chk"));
  struct Case {
    const char* section;
    std::vector<const char*> fields;
    std::string box;  // the box the labels name
  } cases[] = {
      {"DBR.DBF", {"G121", "G12ZPK"}, "графа 12 "_w},
      {"DBRTECHD.DBF",
       {"G441", "G442", "G443", "G442R", "G44DD", "G4492", "G4493", "G44SFCNTRY", "G44STPER", "ED_ID"},
       "графа 44 "_w},
  };
  for (const Case& c : cases)
    for (const char* field : c.fields) {
      SCOPED_TRACE(field);
      EXPECT_EQ(labels.ReadString(c.section, field, "").rfind(c.box, 0), 0u);
    }
}

TEST(ShippedCatalogue, LevelListsNameOnlyKnownCodesAndFilesRead) {
  TIniFile errors("");
  errors.LoadFromText(ShippedFile("Errors.Chk"));
  for (const char* key : {"Warnings", "Note", "ED2", "Off"})
    for (const std::string& code : SplitText(errors.ReadString("ErrType", key, ""), ", ;")) {
      if (!code.empty() && code.find('*') == std::string::npos) {
        EXPECT_TRUE(errors.ValueExists("ErrText", code)) << key << ": " << code;
      }
    }
  TIniFile labels("");
  labels.LoadFromText(ShippedFile("Fields.Chk"));
  EXPECT_FALSE(labels.ReadString("DBRTOVAR.DBF", "G33", "").empty());
  TIniFile refs("");
  refs.LoadFromText(ShippedFile("Ref.Chk"));
  EXPECT_FALSE(refs.ReadSection("MsgRefList").empty());
}

// Every reader frames its work in the run log with "Старт " and "Стоп " lines
// holding only the date (in the short format) and the time.
TEST(ErrorCatalogue, ReadersLogStartAndStopWithDateAndTime) {
  using TReader = void (*)(TRuntime&);
  const TReader readers[] = {ReadReferenceList, ReadInfoRefList,    ReadErrorTexts,
                             ReadErrorLevels,   ReadUserErrorTexts, ReadUserErrorLevels};
  for (const TReader reader : readers) {
    CatalogueFixture f;
    ASSERT_TRUE(f.rt.log.Open(f.dir.File("run.log")));
    f.rt.clock.Fix(EncodeDate(2021, 3, 5) + EncodeTime(14, 5, 7, 0));
    reader(f.rt);
    f.rt.log.Close();
    std::string log;
    ASSERT_TRUE(ReadWholeFile(f.dir.File("run.log"), log));
    EXPECT_NE(log.find("Старт 05.03.21 14:05:07\r\n"_w), std::string::npos) << log;
    EXPECT_NE(log.find("Стоп 05.03.21 14:05:07\r\n"_w), std::string::npos) << log;
  }
}

// One template a code: a code given twice would show only one of its texts,
// whichever the reader met last, on every kind of document.
TEST(ShippedCatalogue, EveryCodeHasOneTemplate) {
  std::map<std::string, int> seen;
  std::string section;
  for (const std::string& line : SplitText(ShippedFile("Errors.Chk"), "\r\n")) {
    if (!line.empty() && line[0] == '[') section = line;
    const std::size_t eq = line.find('=');
    if (section != "[ErrText]" || eq == std::string::npos || line[0] == ';') continue;
    EXPECT_EQ(++seen[line.substr(0, eq)], 1) << "code " << line.substr(0, eq) << " has two templates";
  }
  EXPECT_GT(seen.size(), 100u);
}

// The texts come from the text section whatever its case and place in the
// file, a section repeated further down adds to it, and a repeated code keeps
// its first text, as the catalogue's settings give them.
TEST(ErrorCatalogue, TextsOfTheTextSectionWhereverItStands) {
  CatalogueFixture f(u8"[ErrType]\r\nWarnings=2\r\n[errtext]\r\n1=Первая\r\n2=Вторая\r\n1=Повтор\r\n"
                     u8"[Other]\r\n9=Чужая\r\n[ERRTEXT]\r\n3=\"Третья\"\r\n");
  f.Load();
  const TErrorsStringList& cat = f.rt.ErrorStrings;
  EXPECT_EQ(cat.Codes, (std::vector<std::string>{"1", "2", "1", "3"}));
  EXPECT_EQ(cat.Templates, (std::vector<std::string>{W(u8"Первая"), W(u8"Вторая"), W(u8"Первая"), W(u8"Третья")}));
  EXPECT_EQ(cat.IndexOfCode("1"), 0);
  EXPECT_EQ(cat.IndexOfCode("9"), -1);
  EXPECT_EQ(f.Level(f.rt, "2"), "2");
}

// The code index answers in a copy of the list, and a list shortened since it
// was indexed answers only for the codes it still holds where they were.
TEST(ErrorCatalogue, CodeIndexInCopiesAndShortenedLists) {
  TErrorsStringList cat;
  for (int code = 1; code <= 300; ++code) cat.Codes.push_back(IntToStr(code));
  cat.Codes.push_back("7");
  cat.ReindexCodes();
  const TErrorsStringList copy = cat;
  EXPECT_EQ(copy.IndexOfCode(7), 6);
  EXPECT_EQ(copy.IndexOfCode("300"), 299);
  EXPECT_EQ(copy.IndexOfCode("0300"), -1);
  cat.Codes.resize(10);
  EXPECT_EQ(cat.IndexOfCode(7), 6);
  EXPECT_EQ(cat.IndexOfCode(200), -1);
  cat.ReindexCodes();
  EXPECT_EQ(cat.IndexOfCode(10), 9);
  EXPECT_EQ(cat.IndexOfCode(11), -1);
}

// Labels are asked by section and key in any case and with blanks around
// them; the first line of a key written twice holds, a repeated section
// continues the first, an empty label is a label, and a copy answers alike.
TEST(FieldLabels, AnswersOfTheLabelsFile) {
  TempDir dir;
  const std::string path = dir.Write("Fields.Chk",
                                     "[Dbr.dbf]\r\nG34 = a \r\ng34=second\r\n"
                                     "Графа=к\r\nG0=\r\n[Other]\r\nG36=\"q\"\r\n[DBR.DBF]\r\nG35=b"_w);
  TFieldLabels labels;
  const struct {
    const char* section;
    std::string key;
    bool found;
    std::string value;
  } cases[] = {{" dbr.DBF ", " g34 ", true, "a"},  {"DBR.DBF", "G35", true, "b"},
               {"dbr.dbf", "ГРАФА"_w, true, "к"_w}, {"DBR.DBF", "G0", true, ""},
               {"DBR.DBF", "G36", false, ""},      {"none", "G34", false, ""}};
  for (const auto& c : cases) {
    std::string value = "unset";
    EXPECT_EQ(labels.Find(path, c.section, c.key, value), c.found) << c.section << " " << c.key;
    if (c.found) {
      EXPECT_EQ(value, c.value) << c.key;
    }
  }
  std::string value;
  ASSERT_TRUE(labels.Find(path, "DBR.DBF", "other", "G36", value));
  EXPECT_EQ(value, "q");
  TFieldLabels copy = labels;
  ASSERT_TRUE(copy.Find(path, "dbr.dbf", "G34", value));
  EXPECT_EQ(value, "a");
}

// Questions to sections in turn, in any case and with blanks, and to files
// whose sections stand in another order: each answer is the file's own.
TEST(FieldLabels, SectionsAskedInTurnAndAfterTheFileIsReadAgain) {
  TempDir dir;
  const std::string first = dir.Write("A/Fields.Chk", "[X]\r\nk=1\r\n[Y]\r\nk=2\r\n[Z]\r\nj=3\r\n");
  const std::string second = dir.Write("B/Fields.Chk", "[Z]\r\n[Y]\r\nk=b2\r\n[X]\r\nk=b1\r\n");
  const struct {
    const std::string& file;
    const char* section;
    const char* other;  // none: the question names one section
    bool found;
    const char* value;
  } cases[] = {
      {first, "X", nullptr, true, "1"},     {first, "Y", nullptr, true, "2"},   {first, "x", nullptr, true, "1"},
      {first, " Y ", nullptr, true, "2"},   {first, "W", "X", true, "1"},       {first, "Z", "y", true, "2"},
      {first, "Z", nullptr, false, ""},     {first, "W", "V", false, ""},       {first, "Y", "X", true, "2"},
      {second, "X", nullptr, true, "b1"},   {second, "W", "Y", true, "b2"},     {second, "Z", "x", true, "b1"},
      {first, "X", nullptr, true, "1"},     {first, "W", "Y", true, "2"},       {first, "Z", "X", true, "1"},
  };
  TFieldLabels labels;
  int i = 0;
  for (const auto& c : cases) {
    std::string value = "unset";
    const bool found = c.other ? labels.Find(c.file, c.section, c.other, "K", value)
                               : labels.Find(c.file, c.section, "k", value);
    EXPECT_EQ(found, c.found) << i;
    EXPECT_EQ(value, c.found ? std::string(c.value) : std::string("unset")) << i;
    ++i;
  }
}
