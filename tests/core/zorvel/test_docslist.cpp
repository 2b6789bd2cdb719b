/*
 * Checks how the list of document kinds is built from the settings files, and how the user's
 * choice of boxes for each procedure is kept. Each test that loads kinds makes a KindsFolder,
 * which writes ChkDoc.ini, DocGrafs.chk and ZrvInfo.Dat to a temporary folder; a test may
 * overwrite or delete one of them before it calls LoadDocKinds. The load takes kinds and tables
 * from the first file, boxes from the second, the goods declaration's procedures from the third,
 * and selections from UsrErrInf.Chk. SaveBoxSelections and ReloadBoxSelections then work on that
 * last file.
 */
#include "core/zorvel/docslist.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

// The oddities are deliberate: GTD skips from File2 to File4, its AddDocs has blanks, small
// letters and a trailing comma, it has no KeyF, and BAD has no File1. DS1A is listed in
// [Documents] but has no boxes in DocGrafs.chk, so it must borrow those of DS1.
const char* const kChkDoc =
    "[XMLDOCS]\r\nList=GTD,DS1\r\n[VornDocs]\r\nList=GTD\r\n"
    "[Documents]\r\n!=ignored\r\nGTD=Декларация на товары\r\nDS1=ДТС-1\r\nDS1A=ДТС-1 (вариант)\r\n"_w
    "KUT=КТС\r\nBAD=Без таблиц\r\n"_w
    "[GTD]\r\nShortName=ДТ\r\nFile1=DBRHEAD.DBF\r\nFile2=DBRTOVAR.DBF\r\nFile4=SKIPPED.DBF\r\n"_w
    "TovField=G32\r\nAddDocs= ds1 , kut,\r\nConvKey=Yes\r\nArmShowId=GTD\r\n"
    "[DS1]\r\nFile1=SBRHEAD.DBF\r\nKeyF= G071+G072 \r\n"
    "[DS1A]\r\nFile1=SBRHEAD.DBF\r\n"
    "[KUT]\r\nFile1=KUTHEAD.DBF\r\n"
    "[BAD]\r\nShortName=x\r\n";

const char* const kDocGrafs =
    "[GTD.GRAFS]\r\nG011=Графа 1 (направление)\r\nG33=\r\nG072=Дата\r\n[GTD.Gr2Flds]\r\nG011=G011\r\n"_w
    "[DS1.GRAFS]\r\nD1=Графа 1\r\nD2=Графа 2\r\n[DS1.Gr2Flds]\r\nD2=D21,D22\r\n"_w
    "[KUT.GRAFS]\r\nVIN=VIN\r\n[BAD.GRAFS]\r\nX=X\r\n";

const char* const kZrvInfo =
    "[IgnoreOrders]\r\n[GTD.Types]\r\n; procedures\r\n 40 = Выпуск для внутреннего потребления | ИМ \r\n"_w
    "\r\n10=Экспорт|ЭК\r\n40=Выпуск для внутреннего потребления|ИМ2\r\n[Other]\r\n99=Не процедура|ZZ\r\n"_w;

struct KindsFolder {
  TempDir dir;
  TRuntime rt;
  TDocKindFiles files;

  KindsFolder() {
    files.ParvekDir = dir.File("Parvek/");
    files.UserErrFile = dir.File("User/UsrErrInf.Chk");
    files.ZrvPath = dir.File("Zrv/");
    dir.Write("Parvek/ChkDoc.ini", kChkDoc);
    dir.Write("Parvek/DocGrafs.chk", kDocGrafs);
    // ZrvInfo.Dat is stored in the OEM code page, unlike the other two files. The loader converts
    // it back, so expected names are compared in the ANSI code page.
    dir.Write("Zrv/ZrvInfo.Dat", AnsiToOemText(kZrvInfo));
    // The user folder exists, but UsrErrInf.Chk does not until a test writes it; without it the
    // selections take their defaults.
    ForceDirectories(dir.File("User"));
  }
  // The result of LoadDocKinds is dropped here, so tests about failure call it themselves. An
  // empty previousVersion means no upgrade, and no selection is erased.
  TDocsList Load(std::string_view previousVersion = "") {
    TDocsList list;
    list.LoadDocKinds(rt, files, previousVersion);
    return list;
  }
  // The cast is unchecked: it holds as long as rt.messages is the THeadlessMessages that a fresh
  // TRuntime has here. The reference is into this fixture and must not outlive it.
  const std::vector<std::string>& Shown() const {
    return static_cast<const THeadlessMessages&>(*rt.messages).Shown();
  }
};

// A missing key is recorded as a failure but does not stop the test: index 0 is used in place of
// -1, and at() throws if there are no regimes, so nothing is read out of range.
const TRegim& Regime(const TDocInfo& info, std::string_view key) {
  const int index = info.IndexOfRegime(key);
  EXPECT_GE(index, 0) << key;
  return info.Regimes.at(static_cast<std::size_t>(index < 0 ? 0 : index));
}

}  // namespace

TEST(DocsList, ReadsKindsFilesBoxesAndLinks) {
  KindsFolder folder;
  TDocsList list;
  ASSERT_TRUE(list.LoadDocKinds(folder.rt, folder.files, ""));
  ASSERT_EQ(list.Kinds.size(), 4u);  // "!" ignored, BAD has no table
  EXPECT_EQ(list.Kinds[0].Code, "GTD");
  EXPECT_EQ(list.Kinds[1].Code, "DS1");
  EXPECT_EQ(list.Kinds[2].Code, "DS1A");
  EXPECT_EQ(list.Kinds[3].Code, "KUT");
  EXPECT_EQ(list.XmlKinds, "GTD,DS1");
  EXPECT_EQ(list.VornKinds, "GTD");

  const TDocInfo& gtd = list.Kinds[0];
  EXPECT_EQ(gtd.FullName, "Декларация на товары"_w);
  EXPECT_EQ(gtd.ShortName, "ДТ"_w);
  // Table names are read as File1, File2 and so on up to the first gap. File3 is absent, so File4
  // is not taken.
  EXPECT_EQ(gtd.Files, (std::vector<std::string>{"DBRHEAD.DBF", "DBRTOVAR.DBF"}));
  // GTD gives no KeyF, so this is the default key; DS1 below gives a shorter one of its own.
  EXPECT_EQ(gtd.KeyF, "G071+G072+G073");
  EXPECT_EQ(gtd.TovField, "G32");
  EXPECT_TRUE(gtd.ConvKey);
  EXPECT_EQ(gtd.ArmShowF, "GTD");
  // Items are trimmed and put in capitals, and the empty item after the last comma is dropped.
  EXPECT_EQ(gtd.AddDocs, (std::vector<std::string>{"DS1", "KUT"}));
  ASSERT_EQ(gtd.Boxes.size(), 3u);
  EXPECT_EQ(gtd.Boxes[0].Label, "Графа 1 (направление)"_w);
  EXPECT_EQ(gtd.Boxes[0].Fields, "G011");
  EXPECT_EQ(gtd.Boxes[1].Label, "");  // an empty label stays empty
  EXPECT_EQ(gtd.AllBoxes(), "G011,G33,G072");

  const TDocInfo& ds1 = list.Kinds[1];
  // Without a ShortName the code itself serves.
  EXPECT_EQ(ds1.ShortName, "DS1");
  EXPECT_EQ(ds1.KeyF, "G071+G072");
  EXPECT_EQ(ds1.Boxes[1].Fields, "D21,D22");
  // A variant without boxes of its own takes those of its first three letters.
  const TDocInfo& ds1a = list.Kinds[2];
  ASSERT_EQ(ds1a.Boxes.size(), 2u);
  EXPECT_EQ(ds1a.Boxes[1].Fields, "D21,D22");
  ASSERT_EQ(ds1a.Regimes.size(), 1u);
  EXPECT_EQ(ds1a.Regimes[0].Name, "Default");
  EXPECT_EQ(ds1a.Regimes[0].Key, "QV_");
  EXPECT_EQ(ds1a.Regimes[0].Boxes, "D1,D2");

  EXPECT_EQ(list.IndexOfDocKind("kut"), 3);
  EXPECT_EQ(list.IndexOfDocKind("TD1"), -1);
  EXPECT_TRUE(list.IsXmlDocKind("ds1"));
  // KUT is a loaded kind that is not in the [XMLDOCS] list, while TD1 is not loaded at all; both
  // give false.
  EXPECT_FALSE(list.IsXmlDocKind("KUT"));
  EXPECT_FALSE(list.IsXmlDocKind("TD1"));
}

TEST(DocsList, GoodsDeclarationProceduresFromZrvInfo) {
  KindsFolder folder;
  folder.dir.Write("User/UsrErrInf.Chk", "[GTD.CHK]\r\nQV_40=G011, G33\r\n");
  const TDocsList list = folder.Load();
  const TDocInfo& gtd = list.Kinds[0];
  // One entry for an unknown procedure comes first, then one each for 40 and 10. The second line
  // for 40 adds its type to the first, giving two types joined by a bar, and makes no fourth
  // entry.
  ASSERT_EQ(gtd.Regimes.size(), 3u);
  EXPECT_EQ(gtd.Regimes[0].Name, "НЕИЗВЕСТНЫЙ"_w);
  EXPECT_EQ(gtd.Regimes[0].Boxes, "G011,G33,G072");
  const TRegim& im = Regime(gtd, "QV_40");
  EXPECT_EQ(im.Name, "Выпуск для внутреннего потребления"_w);
  EXPECT_EQ(im.Types, "ИМ|ИМ2"_w);
  // The user's file names QV_40, so that selection is used, with the blank after the comma
  // removed. The procedures it does not name get the full list of boxes.
  EXPECT_EQ(im.Boxes, "G011,G33");
  const TRegim& ek = Regime(gtd, "QV_10");
  EXPECT_EQ(ek.Types, "ЭК"_w);
  EXPECT_EQ(ek.Boxes, "G011,G33,G072");
  EXPECT_EQ(gtd.IndexOfRegime("QV_99"), -1);  // another section
}

// The last line has no line end and the section name is in small letters; the procedure must still
// be read.
TEST(DocsList, LastProcedureLineAtEndOfFile) {
  KindsFolder folder;
  folder.dir.Write("Zrv/ZrvInfo.Dat", AnsiToOemText("[gtd.types]\r\n31=Реэкспорт|ЭК"_w));
  const TDocsList list = folder.Load();
  EXPECT_EQ(Regime(list.Kinds[0], "QV_31").Types, "ЭК"_w);
}

TEST(DocsList, MissingFilesAndNoKinds) {
  {
    KindsFolder folder;
    DeleteOneFile(folder.files.ParvekDir + "ChkDoc.ini");
    TDocsList list;
    EXPECT_FALSE(list.LoadDocKinds(folder.rt, folder.files, ""));
    ASSERT_EQ(folder.Shown().size(), 1u);
    EXPECT_NE(folder.Shown()[0].find("Файл настроек"_w), std::string::npos);
  }
  {
    KindsFolder folder;
    DeleteOneFile(folder.files.ParvekDir + "DocGrafs.chk");
    TDocsList list;
    EXPECT_FALSE(list.LoadDocKinds(folder.rt, folder.files, ""));
    EXPECT_NE(folder.Shown().at(0).find("Файл описания полей"_w), std::string::npos);
  }
  {
    KindsFolder folder;
    // The file exists but its one kind has no table, so no kind is left. That fails the load, with
    // a message different from that for a missing file.
    folder.dir.Write("Parvek/ChkDoc.ini", "[Documents]\r\nBAD=x\r\n[BAD]\r\n");
    TDocsList list;
    EXPECT_FALSE(list.LoadDocKinds(folder.rt, folder.files, ""));
    EXPECT_EQ(folder.Shown().at(0), "Ошибка! В файле настроек нет описания документов."_w);
  }
  {
    KindsFolder folder;
    // Without boxes GTD is left out and a message is shown, yet the load succeeds because KUT
    // still has its box. A true result therefore does not mean that GTD is present.
    folder.dir.Write("Parvek/DocGrafs.chk", "[KUT.GRAFS]\r\nVIN=VIN\r\n");
    TDocsList list;
    EXPECT_TRUE(list.LoadDocKinds(folder.rt, folder.files, ""));
    EXPECT_EQ(folder.Shown().at(0), "Ошибка! Не описаны поля документа ГТД"_w);
    EXPECT_EQ(list.IndexOfDocKind("GTD"), -1);
  }
}

TEST(DocsList, UpgradeErasesOldSelectionsOnce) {
  struct Case {
    const char* previous;
    bool gtdErased;
    bool kutErased;
  };
  const Case cases[] = {
      {"1.1.2.4", true, true},
      {"1.1.3.0", false, true},
      {"1.1.4.6.2", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    KindsFolder folder;
    folder.dir.Write("User/UsrErrInf.Chk",
                     "[UserErrText]\r\n1=x\r\n[GTD.CHK]\r\nQV_=G33\r\n[KUT.CHK]\r\nQV_=VIN\r\n");
    TDocsList list = folder.Load(c.previous);
    // QV_ is the key of the first regime. Once its section is erased, the selection returns to the
    // full list of boxes.
    EXPECT_EQ(list.Kinds[0].Regimes[0].Boxes, c.gtdErased ? "G011,G33,G072" : "G33") << c.previous;
    TIniFile user(folder.files.UserErrFile);
    EXPECT_EQ(user.SectionExists("GTD.CHK"), !c.gtdErased) << c.previous;
    EXPECT_EQ(user.SectionExists("KUT.CHK"), !c.kutErased) << c.previous;
    EXPECT_EQ(user.ReadString("UserErrText", "1", ""), "x");
    // ResetKinds is empty after the load even where sections were erased, so the reload below has
    // nothing left to erase and keeps the new choice.
    EXPECT_TRUE(list.ResetKinds.empty());

    // What the user selects after the upgrade survives a reload in the same run.
    list.Kinds[0].Regimes[0].Boxes = "G072";
    ASSERT_TRUE(list.SaveBoxSelections());
    list.ReloadBoxSelections();
    EXPECT_EQ(list.Kinds[0].Regimes[0].Boxes, "G072") << c.previous;
  }
}

TEST(DocsList, SelectionsSavedAndReloaded) {
  KindsFolder folder;
  // QV_77 matches no procedure in ZrvInfo.Dat, so it is in the file but not in the list, and the
  // save drops it.
  folder.dir.Write("User/UsrErrInf.Chk", "[UserErrType]\r\nOff=5\r\n[GTD.CHK]\r\nQV_77=G33\r\n");
  TDocsList list = folder.Load();
  TDocInfo& gtd = list.Kinds[0];
  gtd.Regimes[static_cast<std::size_t>(gtd.IndexOfRegime("QV_40"))].Boxes = "G011";
  list.Kinds[1].Regimes[0].Boxes = "D2";
  ASSERT_TRUE(list.SaveBoxSelections());

  TIniFile user(folder.files.UserErrFile);
  EXPECT_EQ(user.ReadString("UserErrType", "Off", ""), "5");
  EXPECT_FALSE(user.ValueExists("GTD.CHK", "QV_77"));  // the section is written anew
  EXPECT_EQ(user.ReadString("GTD.CHK", "QV_40", ""), "G011");
  // A procedure left at its default is written too, with its full list of boxes, not just the ones
  // that were changed.
  EXPECT_EQ(user.ReadString("GTD.CHK", "QV_10", ""), "G011,G33,G072");

  const TDocsList again = folder.Load();
  EXPECT_EQ(Regime(again.Kinds[0], "QV_40").Boxes, "G011");
  EXPECT_EQ(again.Kinds[1].Regimes[0].Boxes, "D2");

  // A change of the user's file outside the list is picked up by a reload.
  TIniFile edit(folder.files.UserErrFile);
  // The edit has to reach the disk at once, since this object is still alive when the list reads
  // the file again.
  edit.WriteString("DS1.CHK", "QV_", "D1, D2");
  list.ReloadBoxSelections();
  EXPECT_EQ(list.Kinds[1].Regimes[0].Boxes, "D1,D2");
}

TEST(DocsList, VersionNumbers) {
  EXPECT_EQ(VersionNumber("1.1.2.4"), 1124);
  EXPECT_EQ(VersionNumber("1.1.4.6.2"), 11462);
  EXPECT_EQ(VersionNumber("abc"), 0);
}

TEST(DocsList, ShippedDescriptionsLoadEveryKind) {
  KindsFolder folder;
  // Just ParvekDir is changed to the shipped folder; the procedures still come from the fixture's
  // ZrvInfo.Dat, which is why QV_40 has the same types as above.
  folder.files.ParvekDir = std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/";
  TDocsList list;
  ASSERT_TRUE(list.LoadDocKinds(folder.rt, folder.files, ""));
  std::vector<std::string> codes;
  for (const TDocInfo& info : list.Kinds) {
    codes.push_back(info.Code);
    EXPECT_FALSE(info.Files.empty()) << info.Code;
    EXPECT_GE(info.Boxes.size(), 4u) << info.Code;
  }
  EXPECT_EQ(codes, (std::vector<std::string>{"GTD", "TD1", "DS1", "DS2", "DS3", "DS4", "OPN", "KUT"}));
  const TDocInfo& gtd = list.Kinds[0];
  EXPECT_EQ(gtd.Files.front(), "DBR.DBF");
  EXPECT_EQ(gtd.Files.size(), 24u);
  EXPECT_EQ(gtd.Boxes.front().Label, "Графа 1. Декларация"_w);
  EXPECT_EQ(Regime(gtd, "QV_40").Types, "ИМ|ИМ2"_w);
  for (const char* kind : {"GTD", "DS1", "DS2", "DS3", "DS4", "OPN", "KUT", "TD1"}) EXPECT_TRUE(list.IsXmlDocKind(kind));
  EXPECT_EQ(list.VornKinds, "EXPRESSCARGODECLARATION,APPRELEASEGOODSBEFOREDT,STATICFORM");

  // The rest-day calendar of the coming years is there.
  TIniFile chkDoc(folder.files.ParvekDir + "ChkDoc.ini");
  for (const char* year : {"Date.2025", "Date.2026", "Date.2027"})
    EXPECT_FALSE(chkDoc.ReadString(year, "Holidays", "").empty()) << year;
  EXPECT_EQ(chkDoc.ReadString("Date.2025", "Workdays", ""), "01.11");
}

// The user criteria find the box of a criterion by "TABLE.FIELD" in the
// box's field list, so every field of the declarations' boxes names its table.
TEST(DocsList, ShippedBoxFieldsNameTheirTables) {
  KindsFolder folder;
  folder.files.ParvekDir = std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/";
  TDocsList list;
  ASSERT_TRUE(list.LoadDocKinds(folder.rt, folder.files, ""));
  for (const char* code : {"GTD", "TD1"}) {
    const TDocInfo& kind = list.Kinds.at(static_cast<std::size_t>(list.IndexOfDocKind(code)));
    for (const TDocGr& box : kind.Boxes)
      for (const std::string& item : SplitText(box.Fields, ","))
        if (!Trim(item).empty()) {
          // The table is the part before the dot plus .DBF: an item starting with DBR. needs
          // DBR.DBF among the kind's files. An item without a dot is rejected by the first
          // condition below, whatever table is formed here.
          const std::string table = Trim(item).substr(0, Trim(item).find('.')) + ".DBF";
          EXPECT_TRUE(Trim(item).find('.') != std::string::npos &&
                      std::find(kind.Files.begin(), kind.Files.end(), table) != kind.Files.end())
              << code << " box " << box.Id << ": " << item;
        }
  }
}

// Each kind read is framed in the run log by "Старт" and "Стоп" lines with the
// date and time of the run's clock, and says whether it could be used.
TEST(DocsList, LogLinesOfEveryKind) {
  KindsFolder folder;
  ASSERT_TRUE(folder.rt.log.Open(folder.dir.File("Dolmex.log")));
  // The clock is fixed, so start and stop show the same moment and the expected text can be exact.
  // Its single-digit day, month and time parts check the zero padding.
  folder.rt.clock.Fix(EncodeDate(2024, 7, 9) + EncodeTime(8, 5, 3, 0));
  folder.Load();
  folder.rt.log.Close();
  std::string log;
  ASSERT_TRUE(ReadWholeFile(folder.dir.File("Dolmex.log"), log));
  // The four lines are searched for as one piece, which also checks their order and that nothing
  // is logged between them. BAD gets its frame as well, though it is not kept in the list.
  const std::string gtd = std::string("Читаем документ GTD\r\n"_w) + "Старт 09.07.24 08:05:03\r\n"_w +
                          "ОК\r\n"_w + "Стоп 09.07.24 08:05:03\r\n"_w;
  const std::string bad = std::string("Читаем документ BAD\r\n"_w) + "Старт 09.07.24 08:05:03\r\n"_w +
                          "Ошибка\r\n"_w + "Стоп 09.07.24 08:05:03\r\n"_w;
  EXPECT_NE(log.find(gtd), std::string::npos);
  EXPECT_NE(log.find(bad), std::string::npos);
}

// A kind's boxes in the order of its .GRAFS section, labelled there and given
// their fields from .Gr2Flds whatever order that lists them in, in any case;
// a box written twice takes its first line's label and fields.
TEST(DocsList, BoxesTakeTheirLabelsAndFieldsByIdInAnyOrder) {
  KindsFolder folder;
  folder.dir.Write("Parvek/DocGrafs.chk",
                   "[GTD.GRAFS]\r\nG011=Графа 1\r\n[KUT.GRAFS]\r\nVIN=VIN\r\nB2=Второй\r\nb3=Третий\r\nvin=Снова\r\n"_w
                   "[KUT.Gr2Flds]\r\nB3=F3\r\nVIN=F1\r\nvin=F1b\r\n; none for B9\r\nB2=F2\r\n"_w);
  const TDocsList list = folder.Load();
  const int kut = list.IndexOfDocKind("KUT");
  ASSERT_GE(kut, 0);
  struct Box {
    const char* id;
    std::string label;
    const char* fields;
  };
  // The repeated vin keeps its own place and spelling but takes the label VIN and field F1 of the
  // first line, not its own label or F1b. The box b3 finds its field under B3.
  const std::vector<Box> expected = {
      {"VIN", "VIN", "F1"}, {"B2", "Второй"_w, "F2"}, {"b3", "Третий"_w, "F3"}, {"vin", "VIN", "F1"}};
  const std::vector<TDocGr>& boxes = list.Kinds[static_cast<std::size_t>(kut)].Boxes;
  ASSERT_EQ(boxes.size(), expected.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].Id, expected[i].id);
    EXPECT_EQ(boxes[i].Label, expected[i].label) << expected[i].id;
    EXPECT_EQ(boxes[i].Fields, expected[i].fields) << expected[i].id;
  }
}

// A kind whose only box has a one-character id selects that box by default,
// in every procedure of the goods declaration as in "Default".
TEST(DocsList, OneOneCharacterBoxSelectedByDefault) {
  KindsFolder folder;
  // DS1A has no section here either and takes the single box D of DS1, so the loop below holds for
  // each of the four kinds.
  folder.dir.Write("Parvek/DocGrafs.chk",
                   "[GTD.GRAFS]\r\n7=Графа 7\r\n[DS1.GRAFS]\r\nD=Графа D\r\n[KUT.GRAFS]\r\n7=Графа 7\r\n"_w);
  const TDocsList list = folder.Load();
  for (const TDocInfo& kind : list.Kinds) {
    ASSERT_EQ(kind.Boxes.size(), 1u) << kind.Code;
    for (const TRegim& regim : kind.Regimes) EXPECT_EQ(regim.Boxes, kind.Boxes.front().Id) << kind.Code << regim.Key;
  }
  // Confirms that the loop went through the goods declaration's three procedures and not just one
  // default entry.
  EXPECT_EQ(list.Kinds[0].Regimes.size(), 3u);
}
