/*
 * Checks the functions behind the main window on a TRuntime filled by hand, with their input files
 * written to a temporary folder. The path given for the documents puts the runtime in folder or
 * XML mode, and that mode then works together with the document kind, the files found and the last
 * check to decide captions, menu states and whether a check can start. Other tests cover the
 * reference titles, the information texts and the batch rule, which depends on a version read from
 * an executable. Since all results are left in the runtime, a test sets its fields and files first
 * and calls the tested function afterwards.
 */
#include "core/run/mainwindow.h"

#include <gtest/gtest.h>

#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/startup/legalacts.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/zorvel/errcatalog.h"
#include "tests/support/answering_messages.h"
#include "tests/support/pe_file.h"
#include "tests/support/sample_kit.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::PeFileBytes;
using ferian::testing::TempDir;
using ferian::testing::TFileVersion;

namespace {

// GTD is the only kind in XmlKinds; KUT serves as a kind that has a table but no XML form. Only
// docs/ and zorvel/ are created on disk, the Parvek and cache folders are mere paths. dir is
// declared before rt, so it is built before the constructor body uses it and destroyed after the
// runtime.
struct Fixture {
  TempDir dir;
  TRuntime rt;
  Fixture() {
    rt.DocBaseDir = dir.File("docs/");
    rt.ParvekDir = dir.File("prog/Parvek/");
    rt.ZrvPath = dir.File("zorvel/");
    rt.TempDir = dir.File("cache/");
    ForceDirectories(rt.DocBaseDir);
    ForceDirectories(rt.ZrvPath);
    TDocInfo gtd;
    gtd.Code = "GTD";
    gtd.Files = {"DBR.DBF"};
    TDocInfo kut;
    kut.Code = "KUT";
    kut.Files = {"KUT.DBF"};
    rt.DocsList.Kinds = {gtd, kut};
    rt.DocsList.XmlKinds = "GTD";
    rt.DocKindName = "GTD";
  }
};

}  // namespace

TEST(MainWindow, DocumentsPathSwitchesToXmlModeAndBack) {
  Fixture fx;
  const std::string xml = fx.dir.Write("docs/decl.xml", "<ED/>");
  SetDocumentsPath(fx.rt, xml);
  EXPECT_TRUE(fx.rt.XmlMode);
  EXPECT_EQ(fx.rt.XmlFileName, xml);
  EXPECT_EQ(fx.rt.DocBaseDir, fx.dir.File("docs/"));  // the folder stays for the browse dialog
  EXPECT_EQ(StructCheckCaptions(fx.rt.XmlMode).StructCheck, "Проверять XML по XSD схеме"_w);
  EXPECT_EQ(StructCheckCaptions(fx.rt.XmlMode).ErrStructCheck, "Продолжить проверку при ошибках по XSD"_w);

  // Giving a folder has to undo everything the XML path set: the mode goes off and XmlFileName is
  // emptied, so no stale file name stays behind. The folder is not created by this test and is
  // taken over all the same.
  SetDocumentsPath(fx.rt, fx.dir.File("other/"));
  EXPECT_FALSE(fx.rt.XmlMode);
  EXPECT_EQ(fx.rt.XmlFileName, "");
  EXPECT_EQ(fx.rt.DocBaseDir, fx.dir.File("other/"));
  EXPECT_EQ(StructCheckCaptions(fx.rt.XmlMode).StructCheck, "Проверять структуру базы"_w);
  EXPECT_EQ(StructCheckCaptions(fx.rt.XmlMode).ErrStructCheck, "Продолжить проверку при ошибках в структурах"_w);
}

// The reference folder typed in the main window is read as the configuration
// window's OK reads it: the titles of its Refers.dat name the references in
// the questions, the progress window and the references page from then on,
// not the titles of the folder before. A folder without "Type.Dbf" is told
// in a box; a folder without the list leaves none; the folder set already
// reads nothing again.
TEST(MainWindow, ReferenceFolderEditReadsTheTitlesOfTheFolderNowSet) {
  Fixture fx;
  auto messages = std::make_unique<ferian::testing::TAnsweringMessages>();
  // The reference is taken before the move. Moving the unique_ptr changes only the owner, so the
  // object and its list stay where they are and can be read while the runtime owns them.
  auto& shown = messages->shown;
  fx.rt.messages = std::move(messages);
  fx.dir.Write("refA/Refers.dat", "01/A/COUNTRS.DBF/S/Countries A\r\n02/A/TAMOG.DBF/S/Offices A\r\n");
  fx.dir.Write("refA/Type.Dbf", "");
  // The line with a lone "/" ends the list, so the TAMOG entry behind it must give no title. That
  // is why the refB steps expect an empty string for the offices.
  fx.dir.Write("refB/refers.DAT", "01/A/COUNTRS.DBF/S/Countries B\r\n/\r\n02/A/TAMOG.DBF/S/After the end\r\n");
  fx.dir.Write("refB/TYPE.DBF", "");
  // This entry has a folder in front of the table name and spaces around the title; the lookup by
  // plain "COUNTRS.DBF" must still give "Countries C" without the spaces. No Type.Dbf is written
  // here, so this folder also brings up the box.
  fx.dir.Write("refC/Refers.dat", "01/A/Ref\\COUNTRS.DBF/S/ Countries C \r\n");
  ForceDirectories(fx.dir.File("empty/"));
  fx.rt.RefDir = fx.dir.File("refA/");
  ReadReferenceList(fx.rt);
  ASSERT_EQ(GetReferenceTitle(fx.rt, "Countrs.dbf"), "Countries A");

  const std::string box = "Проверьте правильность указания каталога справочников"_w;
  // The steps run in order on one runtime, so each starts with the titles the step before has
  // left. An empty expected title therefore proves that old titles were dropped: after refC, the
  // folder "empty/" must no longer know "Countries C".
  struct Step {
    const char* how;
    const char* folder;  // as typed, in the test folder
    const char* countries;  // the title of COUNTRS.DBF afterwards
    const char* offices;    // of TAMOG.DBF
    bool told;              // the box about a folder without "Type.Dbf"
  };
  const Step steps[] = {
      {"another folder, its files in other letter cases", "refB/", "Countries B", "", false},
      {"the same folder again", "refB/", "Countries B", "", false},
      {"a folder without Type.Dbf", "refC/", "Countries C", "", true},
      {"a folder without the list", "empty/", "", "", true},
      {"the first folder", "refA/", "Countries A", "Offices A", false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.how);
    // Emptied for each step, so that the comparison below sees just the boxes of this step:
    // exactly one, or none.
    shown.clear();
    SetReferenceFolder(fx.rt, fx.dir.File(step.folder));
    EXPECT_EQ(fx.rt.RefDir, fx.dir.File(step.folder));
    EXPECT_EQ(GetReferenceTitle(fx.rt, "COUNTRS.DBF"), step.countries);
    // Asked in lower case and without the extension; the last step expects "Offices A" for it, so
    // neither may matter to the lookup.
    EXPECT_EQ(GetReferenceTitle(fx.rt, "tamog"), step.offices);
    EXPECT_EQ(shown, step.told ? std::vector<std::string>{box} : std::vector<std::string>{});
  }
}

// Start needs a folder, or an existing XML file of a kind listed in XmlKinds; the report needs a
// finished check. For decl.xml with KUT only the XML tree is on: the file exists, but KUT is not
// in XmlKinds. In folder mode the document needs the main table, as the third row shows by leaving
// it out.
TEST(MainWindow, StartAndMenuStatesBeforeAndAfterACheck) {
  struct Case {
    const char* name;
    const char* path;  // relative to the test folder
    const char* kind;
    bool mainTable, checked;
    TCheckMenuState expected;  // start, report, document, XML tree
  };
  const Case cases[] = {
      {"folder before a check", "docs/", "GTD", true, false, {true, false, true, false}},
      {"folder after a check", "docs/", "GTD", true, true, {true, true, true, false}},
      {"folder without the main table", "docs/", "GTD", false, true, {true, true, false, false}},
      {"XML file missing", "docs/none.xml", "GTD", true, false, {false, false, false, false}},
      {"XML file of a non-XML kind", "docs/decl.xml", "KUT", true, false, {false, false, false, true}},
      {"XML file of an XML kind", "docs/decl.xml", "GTD", true, true, {true, true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, as a LastCheckDoc or a dbr.dbf kept from an earlier row would
    // switch on items the next row expects off.
    Fixture fx;
    fx.dir.Write("docs/decl.xml", "<ED/>");
    if (c.mainTable) fx.dir.Write("docs/dbr.dbf", "x");  // found without regard to case
    fx.rt.DocKindName = c.kind;
    if (c.checked) fx.rt.LastCheckDoc = std::make_unique<TCheckDoc>();
    SetDocumentsPath(fx.rt, fx.dir.File(c.path));
    const TCheckMenuState state = CheckMenuState(fx.rt);
    EXPECT_EQ(CanStartCheck(fx.rt), c.expected.StartCheck);
    EXPECT_EQ(state.StartCheck, c.expected.StartCheck);
    EXPECT_EQ(state.ShowRep, c.expected.ShowRep);
    EXPECT_EQ(state.ShowDoc, c.expected.ShowDoc);
    EXPECT_EQ(state.ShowXml, c.expected.ShowXml);
  }
}

TEST(MainWindow, InformationTextsAndTheirFiles) {
  Fixture fx;
  fx.rt.ProgramVersion = "1.1.5.10";
  // The name is written with its own letter case and the result is compared with the path Write
  // returned, so the file must be found as it stands on disk.
  const std::string news = fx.dir.Write("zorvel/Ref/NEWS.TXT", "n");
  EXPECT_EQ(InfoTextFile(fx.rt, TInfoText::News).Caption, "Новости программы Зорвел"_w);
  EXPECT_EQ(InfoTextFile(fx.rt, TInfoText::News).FileName, news);
  const TInfoFile versions = InfoTextFile(fx.rt, TInfoText::Versions);
  // Only the beginning is compared, because the text after "от " is not fixed by this test. The
  // caption holds Windows-1251 bytes and is converted for a readable failure message.
  EXPECT_TRUE(StartsStr("Версии и исправления. Установлена версия 1.1.5.10 от "_w, versions.Caption))
      << Win1251ToUtf8(versions.Caption);
  EXPECT_EQ(versions.FileName, fx.rt.ParvekDir + "ChkNews.txt");
  // The adverts: the HTML page, else the text, else the old page's name.
  EXPECT_EQ(InfoTextFile(fx.rt, TInfoText::Adverts).FileName, fx.rt.ZrvPath + "advert.htm");
  // The files are added from the less to the more preferred one. The text file is still there when
  // the HTML page is written, so the last lookup proves that the page wins over it.
  fx.dir.Write("zorvel/dlr_adv.txt", "t");
  EXPECT_EQ(InfoTextFile(fx.rt, TInfoText::Adverts).FileName, fx.rt.ZrvPath + "dlr_adv.txt");
  fx.dir.Write("zorvel/dlr_adv.htm", "h");
  EXPECT_EQ(InfoTextFile(fx.rt, TInfoText::Adverts).FileName, fx.rt.ZrvPath + "dlr_adv.htm");
  EXPECT_EQ(InfoTextFile(fx.rt, TInfoText::Adverts).Caption, "Объявления"_w);
}

TEST(MainWindow, ConfigurationPagesOfTheSettingsMenu) {
  EXPECT_EQ(ConfigPage(TConfigItem::Configuration), 2);
  EXPECT_EQ(ConfigPage(TConfigItem::Paths), 4);
  EXPECT_EQ(ConfigPage(TConfigItem::ErrorSetup), 0);
}

// The four version parts form the build number: 20, 25, 3, 2 give 202532. From 202533 on a .~GT
// run keeps "<очистить>"; a lower build, or one that cannot be read, leaves the text empty.
// Without a .~GT run the old build does not matter and the text stays.
TEST(MainWindow, BatchRuleOnTheDeclarationProgramsBuild) {
  struct Case {
    const char* name;
    std::optional<TFileVersion> version;
    std::size_t keep;  // bytes of the file kept (0: all)
    bool gtRun;
    bool clearValueKept;
  };
  const Case cases[] = {
      {"build 202532", TFileVersion{20, 25, 3, 2}, 0, true, false},
      {"build 202533", TFileVersion{20, 25, 3, 3}, 0, true, true},
      {"no version resource", std::nullopt, 0, true, false},
      {"truncated file", TFileVersion{20, 25, 3, 3}, 400, true, false},
      {"not a .~GT run", TFileVersion{20, 25, 3, 2}, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fx;
    std::string bytes = PeFileBytes(c.version);
    if (c.keep) bytes.resize(c.keep);
    fx.dir.Write("zorvel/ZORV.EXE", bytes);
    fx.rt.GtProtocolMode = c.gtRun;
    // Switched on beforehand, so that finding it off afterwards can only come from
    // PrepareBatchRun, which does this in every .~GT row whatever the build.
    fx.rt.settings.CheckStruct = true;
    PrepareBatchRun(fx.rt);
    EXPECT_EQ(fx.rt.ClearValueText, c.clearValueKept ? "<очистить>"_w : std::string());
    EXPECT_EQ(fx.rt.settings.CheckStruct, !c.gtRun);
  }
}

TEST(MainWindow, VersionReaderReadsNothingPastTheFile) {
  TempDir dir;
  TRuntime rt;
  const std::string whole = PeFileBytes(TFileVersion{20, 25, 3, 3});
  EXPECT_EQ(GetFileVersionText(rt, dir.Write("whole.exe", whole)), "20.25.3.3");
  // Every shorter file ends inside a header, a table or the resource.
  for (std::size_t size = 0; size < whole.size(); ++size)
    EXPECT_EQ(GetFileVersionText(rt, dir.Write("cut.exe", whole.substr(0, size))), "???") << size;
  EXPECT_EQ(GetFileVersionText(rt, dir.Write("none.exe", PeFileBytes(std::nullopt))), "???");
  // The kit's zorv.exe is a text marker: no version.
  EXPECT_EQ(GetFileVersionText(rt, ferian::testing::SampleZorvelDir() + "zorv.exe"), "???");
  TRuntime kit;
  kit.ZrvPath = ferian::testing::SampleZorvelDir();
  // A version that cannot be read gives build 0 rather than an error, a number below the 202533 of
  // the batch rule.
  EXPECT_EQ(DeclProgramBuild(kit), 0);
}

TEST(MainWindow, StartCheckLogsAndRestoresTheDocumentsPath) {
  Fixture fx;
  fx.rt.log.Open(fx.dir.File("Dolmex.log"));
  int checks = 0;
  std::string folderOfTheCheck;
  // Stands in for the real check: it counts its calls, notes the path it was given and then spoils
  // DocBaseDir, so that the path found afterwards shows whether StartCheck put the old one back.
  const auto runCheck = [&](TRuntime& rt) {
    ++checks;
    folderOfTheCheck = rt.DocBaseDir;
    rt.DocBaseDir = "changed/";
  };
  StartCheck(fx.rt, TCheckStart::ByUser, runCheck);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(folderOfTheCheck, fx.dir.File("docs/"));
  EXPECT_EQ(fx.rt.DocBaseDir, fx.dir.File("docs/"));
  // In XML mode a declaration goes through the conversion, which fails here:
  // no check, the path as before.
  SetDocumentsPath(fx.rt, fx.dir.Write("docs/decl.xml", "<ED/>"));
  StartCheck(fx.rt, TCheckStart::ByProgram, runCheck);
  EXPECT_EQ(checks, 1);
  EXPECT_EQ(fx.rt.DocBaseDir, fx.dir.File("docs/"));
  // An electronic document of the maker is read from its file by the check.
  fx.rt.DocKindName = "ZZZ";
  StartCheck(fx.rt, TCheckStart::ByProgram, runCheck);
  EXPECT_EQ(checks, 2);
  // For this kind DocBaseDir holds the XML file itself while the check runs, not the folder, so
  // code called by the check must not take it for a folder in every case.
  EXPECT_EQ(folderOfTheCheck, fx.dir.File("docs/decl.xml"));
  std::string log;
  // The log is read while rt.log is still open, so its lines must have reached the file by then.
  // The start lines are matched to their CRLF, while what stands before them is left open.
  ReadWholeFile(fx.dir.File("Dolmex.log"), log);
  EXPECT_NE(log.find(" Запуск провеки вручную\r\n"_w), std::string::npos);
  EXPECT_NE(log.find(" Запуск провеки автоматически из командной строки\r\n"_w), std::string::npos);
  EXPECT_NE(log.find("Конвертация XML->DBF"_w), std::string::npos);
}
