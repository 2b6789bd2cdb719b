// The configuration window's rules without the window.
#include "core/startup/configview.h"

#include <gtest/gtest.h>

#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/run/mainwindow.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/startup/startup.h"
#include "core/zorvel/errcatalog.h"
#include "core/zorvel/hdrformats.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

class TAnswering : public IMessageUi {
 public:
  TMsgResult answer = TMsgResult::No;
  std::vector<std::pair<TMsgKind, std::string>> shown;
  TMsgResult Show(TMsgKind kind, std::string_view text, TMsgResult) override {
    shown.emplace_back(kind, std::string(text));
    return kind == TMsgKind::YesNo ? answer : TMsgResult::Ok;
  }
};

struct Catalogue {
  TRuntime rt;
  TAnswering* ui = nullptr;
  Catalogue() {
    auto messages = std::make_unique<TAnswering>();
    ui = messages.get();
    rt.messages = std::move(messages);
    TErrorsStringList& list = rt.ErrorStrings;
    // code, template, level
    const char* rows[][3] = {{"1", "Графа %S не заполнена"_w, "1"},
                             {"12", "Неверный код"_w, "2"},
                             {"120", "Код валюты"_w, "1"},
                             {"3", "Вес 12 кг"_w, "3"},
                             {"41", "Прочее"_w, "1"}};
    for (const auto& r : rows) {
      list.Codes.push_back(r[0]);
      list.Templates.push_back(r[1]);
      list.Levels.push_back(r[2]);
      list.Enabled.push_back("1");
    }
    list.ReindexCodes();
    rt.DocsList.Kinds.push_back(TDocInfo{"GTD"});
    rt.DocsList.Kinds.push_back(TDocInfo{"DS1"});
  }
  std::vector<std::string> Codes(const TErrorRowsView& view) const {
    std::vector<std::string> codes;
    for (int row = 0; row < view.RowCount(); ++row) codes.push_back(view.Code(row));
    return codes;
  }
};

using Codes = std::vector<std::string>;

}  // namespace

TEST(ConfigView, TypingNarrowsAndBackspaceWidens) {
  Catalogue c;
  TErrorRowsView view(c.rt);
  view.FilterErrorRows(false);
  EXPECT_EQ(view.RowCount(), 5);
  view.TypeChar('1');
  EXPECT_EQ(c.Codes(view), (Codes{"1", "12", "120", "3", "41"}));  // "3" by its template "Вес 12 кг"_w
  view.TypeChar('2');
  EXPECT_EQ(c.Codes(view), (Codes{"12", "120", "3"}));
  view.TypeChar('\x1b');  // not printable: ignored
  EXPECT_EQ(view.SearchText(), "12");
  view.Backspace();
  EXPECT_EQ(view.SearchText(), "1");
  EXPECT_EQ(c.Codes(view), (Codes{"1", "12", "120", "3", "41"}));
  // Case does not matter, Cyrillic included.
  view.Backspace();
  for (char ch : std::string("КОД"_w)) view.TypeChar(ch);
  EXPECT_EQ(c.Codes(view), (Codes{"12", "120"}));
  EXPECT_EQ(view.MatchStart("Неверный код"_w), 9);
  EXPECT_EQ(view.MatchStart("nothing"), -1);
}

TEST(ConfigView, EscapeClearsTheSearchThenCloses) {
  Catalogue c;
  TErrorRowsView view(c.rt);
  view.FilterErrorRows(false);
  view.TypeChar('4');
  EXPECT_EQ(view.RowCount(), 1);
  EXPECT_FALSE(view.Escape());
  EXPECT_EQ(view.RowCount(), 5);
  EXPECT_TRUE(view.Escape());
  EXPECT_FALSE(view.FindEscape("4"));
  EXPECT_TRUE(view.FindEscape(""));
}

TEST(ConfigView, FindEditSearchesFromAllRows) {
  Catalogue c;
  TErrorRowsView view(c.rt);
  view.FilterErrorRows(false);
  view.Find("120");
  EXPECT_EQ(c.Codes(view), (Codes{"120"}));
  // Not an extension of the previous search: still found among all rows.
  view.Find("41");
  EXPECT_EQ(c.Codes(view), (Codes{"41"}));
  view.Find("");  // an empty edit changes nothing
  EXPECT_EQ(view.SearchText(), "41");
}

TEST(ConfigView, EnableAndDisableTouchOnlyTheListedRows) {
  Catalogue c;
  TErrorRowsView view(c.rt);
  view.FilterErrorRows(false);
  view.TypeChar('1');
  view.TypeChar('2');
  view.SetAllEnabled(false);
  EXPECT_EQ(c.rt.ErrorStrings.Enabled, (Codes{"1", "0", "0", "0", "1"}));
  view.ClearSearch();
  view.SetAllEnabled(true);
  EXPECT_EQ(c.rt.ErrorStrings.Enabled, (Codes{"1", "1", "1", "1", "1"}));
}

TEST(ConfigView, EditsWhileFilteredLandAtTheCataloguePosition) {
  Catalogue c;
  TErrorRowsView view(c.rt);
  view.FilterErrorRows(false);
  view.TypeChar('4');  // only code 41, catalogue position 4
  ASSERT_EQ(view.RowCount(), 1);
  EXPECT_EQ(view.LevelName(0), "Ошибка"_w);
  view.SetLevelIndex(0, 2);
  view.SetEnabled(0, false);
  view.SetMessage(0, "Другое"_w);
  const TErrorsStringList& list = c.rt.ErrorStrings;
  EXPECT_EQ(list.Levels, (Codes{"1", "2", "1", "3", "3"}));
  EXPECT_EQ(list.Enabled[4], "0");
  EXPECT_EQ(list.Templates[4], "Другое"_w);
  EXPECT_EQ(list.Templates[0], "Графа %S не заполнена"_w);
  EXPECT_FALSE(view.RowEnabled(0));
  EXPECT_EQ(view.LevelName(0), "Замечание"_w);
  view.SetLevelIndex(0, 4);  // the fifth level is the criteria's only
  EXPECT_EQ(list.Levels[4], "3");
}

TEST(ConfigView, CriteriaOfAKind) {
  Catalogue c;
  TErrorRowsView view(c.rt);
  view.SetPage(TErrorPage::UserErrors);
  view.SelectKind("DS1");
  EXPECT_EQ(view.CurrentList(), nullptr);
  EXPECT_EQ(view.RowCount(), 0);
  // A new criterion for a kind without criteria makes its list.
  view.TypeChar('x');
  view.AppendCriterion({"DS1", "G33", "Первый"_w, 0, "G33 (=) 1", true});
  ASSERT_NE(c.rt.UserErrList.Find("DS1"), nullptr);
  EXPECT_EQ(view.SearchText(), "");
  EXPECT_EQ(view.RowCount(), 1);
  view.AppendCriterion({"DS1", "G34", "Второй"_w, 4, "", false});
  // The copy goes to the end with "(Копия)"_w before its message.
  ASSERT_TRUE(view.CopyCriterion(0));
  const auto& errors = *c.rt.UserErrList.Find("DS1");
  ASSERT_EQ(errors.size(), 3u);
  EXPECT_EQ(errors[2].Message, "(Копия)Первый"_w);
  EXPECT_EQ(errors[2].Condition, "G33 (=) 1");
  EXPECT_EQ(view.LevelName(1), "Критическая Ошибка"_w);
  // The search looks at the message only.
  for (char ch : std::string("Второй"_w)) view.TypeChar(ch);
  ASSERT_EQ(view.RowCount(), 1);
  view.SetEnabled(0, true);
  view.SetLevelIndex(0, 1);
  EXPECT_TRUE(errors[1].Enabled);
  EXPECT_EQ(errors[1].Level, 1);
  // Every criterion of the kind, whatever the search shows.
  view.SetAllEnabled(false);
  for (const TUserError& err : errors) EXPECT_FALSE(err.Enabled);
  // A level past the combo's items shows the first name.
  EXPECT_EQ(CriterionLevelName(9), "Ошибка"_w);
}

TEST(ConfigView, DeleteOnlyAfterYes) {
  Catalogue c;
  c.rt.UserErrList.Ensure("GTD") = {{"DBR", "G33", "Код"_w, 0, "", true}, {"DBR", "G34", "Вес"_w, 0, "", true}};
  TErrorRowsView view(c.rt);
  view.SetPage(TErrorPage::UserErrors);
  view.SelectKind("GTD");
  EXPECT_FALSE(view.DeleteCriterion(1));
  ASSERT_EQ(c.ui->shown.size(), 1u);
  EXPECT_EQ(c.ui->shown[0].second, "Удалить ошибку \"Вес\"?"_w);
  EXPECT_EQ(c.rt.UserErrList.Find("GTD")->size(), 2u);
  c.ui->answer = TMsgResult::Yes;
  EXPECT_TRUE(view.DeleteCriterion(1));
  ASSERT_EQ(c.rt.UserErrList.Find("GTD")->size(), 1u);
  EXPECT_EQ((*c.rt.UserErrList.Find("GTD"))[0].Message, "Код"_w);
  EXPECT_FALSE(view.DeleteCriterion(5));  // no such row: nothing asked
  EXPECT_EQ(c.ui->shown.size(), 2u);
}

TEST(ConfigView, CriteriaFromAFile) {
  Catalogue c;
  TempDir dir;
  c.rt.UserErrList.Ensure("GTD") = {{"DBR", "G33", "Код"_w, 0, "G33 (=) 1", true}};
  TErrorRowsView view(c.rt);
  const std::string file = dir.File("criteria.ini");
  ASSERT_TRUE(view.SaveCriteria(file));
  c.rt.UserErrList.Clear();
  view.SetPage(TErrorPage::UserErrors);
  view.SelectKind("GTD");
  EXPECT_TRUE(view.LoadCriteria(file));
  EXPECT_EQ(view.RowCount(), 1);
  EXPECT_EQ(c.ui->shown.back(), std::make_pair(TMsgKind::Information, std::string("Новые критерии ошибок успешно загружены"_w)));
  for (const std::string& none : {dir.File("missing.ini"), dir.Write("other.txt", "not settings\n")}) {
    EXPECT_FALSE(view.LoadCriteria(none));
    EXPECT_EQ(c.ui->shown.back(),
              std::make_pair(TMsgKind::Error, std::string("В выбранном файле новые критерии ошибок не найдены!"_w)));
  }
}

TEST(ConfigView, ReferenceListKeepsEachFlagAtItsPosition) {
  TErrorsStringList list;
  list.RefCodes = {"TNVED", "LOST", "Valuta"};
  list.RefMsgFlags = {"1", "1", "0"};
  list.SetReferences({"VALUTA.DBF", "TNVED.DBF"}, {"Валюты"_w, "Товарная номенклатура"_w});
  const std::vector<TRefRow> rows = FillRefList(list);
  ASSERT_EQ(rows.size(), 2u);  // LOST is not in Refers.dat
  EXPECT_EQ(rows[0].Text, "Товарная номенклатура (TNVED.dbf)"_w);
  EXPECT_EQ(rows[0].Position, 0);
  EXPECT_TRUE(rows[0].Checked);
  EXPECT_EQ(rows[1].Text, "Валюты (Valuta.dbf)"_w);
  EXPECT_EQ(rows[1].Position, 2);
  EXPECT_FALSE(rows[1].Checked);
  SetRefFlag(list, rows[1].Position, true);
  SetRefFlag(list, rows[0].Position, false);
  EXPECT_EQ(list.RefMsgFlags, (Codes{"0", "1", "1"}));
}

TEST(ConfigView, WarningReferencesWithoutDuplicates) {
  struct Case {
    std::string kept;
    std::vector<std::string> files;
    std::string result;
  };
  const Case cases[] = {
      {"", {"/ref/TNVED.DBF", "/ref/valuta.dbf"}, "TNVED,valuta"},
      {"TNVED", {"/ref/tnved.dbf", "/ref/OKSM.old.dbf"}, "TNVED,OKSM"},
      {"A,B", {"/ref/B.dbf", "/ref/C.dbf", "/ref/C.DBF"}, "A,B,C"},
      {"A", {}, "A"},
  };
  for (const Case& c : cases) EXPECT_EQ(AddWarningRefs(c.kept, c.files), c.result) << c.kept;
}

TEST(ConfigView, EnablingRules) {
  struct Case {
    const char* what;
    TConfigChecks checks;
    bool TConfigEnabled::*control;
    bool enabled;
  };
  TConfigChecks ask;
  ask.RefAskId = 1;
  TConfigChecks startMode;
  startMode.AskCheckMode = true;
  TConfigChecks mainOnly;
  mainOnly.CheckMainOnly = true;
  TConfigChecks noEd2;
  noEd2.NotUseEd2Doc = true;
  TConfigChecks reestr;
  reestr.CheckReestr = true;
  TConfigChecks reestrLog = reestr;
  reestrLog.ReestrLog = true;
  TConfigChecks logOnly;
  logOnly.ReestrLog = true;
  TConfigChecks ini;
  ini.ZrvIniExists = true;
  TConfigChecks iniRef = ini;
  iniRef.RefFromZrvIni = true;
  TConfigChecks refNoIni;
  refNoIni.RefFromZrvIni = true;
  const TConfigChecks none;
  const Case cases[] = {
      {"CheckBox4 with RefAskId 0", none, &TConfigEnabled::CheckBox4, false},
      {"CheckBox4 with RefAskId 1", ask, &TConfigEnabled::CheckBox4, true},
      {"CheckBox10 with RefAskId 0", none, &TConfigEnabled::CheckBox10, true},
      {"CheckBox10 with RefAskId 1", ask, &TConfigEnabled::CheckBox10, false},
      {"CheckBox7", none, &TConfigEnabled::CheckBox7, true},
      {"CheckBox7 with CheckBox11", startMode, &TConfigEnabled::CheckBox7, false},
      {"CheckBox9", none, &TConfigEnabled::CheckBox9, true},
      {"CheckBox9 with CheckBox11", startMode, &TConfigEnabled::CheckBox9, false},
      {"CheckBox9 with CheckBox7", mainOnly, &TConfigEnabled::CheckBox9, false},
      {"SpeedButton11", none, &TConfigEnabled::SpeedButton11, true},
      {"SpeedButton11 with CheckBox9", noEd2, &TConfigEnabled::SpeedButton11, false},
      {"SpeedButton11 with CheckBox7", mainOnly, &TConfigEnabled::SpeedButton11, false},
      {"FilenameEdit1", none, &TConfigEnabled::FilenameEdit1, false},
      {"RLogChkBox", reestr, &TConfigEnabled::RLogChkBox, true},
      {"ChkOrganCheckBox", none, &TConfigEnabled::ChkOrganCheckBox, false},
      {"RLogPath with both", reestrLog, &TConfigEnabled::RLogPath, true},
      {"RLogPath with the register only", reestr, &TConfigEnabled::RLogPath, false},
      {"RLogPath with the log only", logOnly, &TConfigEnabled::RLogPath, false},
      {"CheckBox8 without the settings file", none, &TConfigEnabled::CheckBox8, false},
      {"CheckBox8 with the settings file", ini, &TConfigEnabled::CheckBox8, true},
      {"RefDirectoryEdit with CheckBox8", iniRef, &TConfigEnabled::RefDirectoryEdit, false},
      {"RefDirectoryEdit without the settings file", refNoIni, &TConfigEnabled::RefDirectoryEdit, true},
      {"PalComboBox", none, &TConfigEnabled::PalComboBox, false},
  };
  for (const Case& c : cases) EXPECT_EQ(ConfigEnabling(c.checks).*(c.control), c.enabled) << c.what;
}

TEST(ConfigView, ProtocolFileExtensionPerFilter) {
  struct Case {
    const char* name;
    int extId;
    const char* result;
  };
  const Case cases[] = {
      {"/tmp/prot.txt", 2, "/tmp/prot.htm"}, {"/tmp/prot.txt", 3, "/tmp/prot.rtf"},
      {"/tmp/prot.htm", 1, "/tmp/prot.txt"}, {"/tmp/prot", 2, "/tmp/prot.htm"},
      {"/tmp/prot.TXT", 1, "/tmp/prot.TXT"}, {"/tmp/prot.doc", 9, "/tmp/prot.txt"},
      {"", 2, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WithProtocolFileExt(c.name, c.extId), c.result) << c.name << " " << c.extId;
}

TEST(ConfigView, PageIndexesPastTheLastOpenTheFirst) {
  const std::pair<int, int> cases[] = {{0, 0}, {2, 2}, {5, 5}, {6, 0}, {17, 0}, {-1, 0}};
  for (const auto& [index, page] : cases) EXPECT_EQ(ConfigPageIndex(index), page) << index;
}

TEST(ConfigView, DialogFiltersAsQtEntries) {
  EXPECT_EQ(DialogFilterEntries(kProtocolFileFilter),
            (Codes{"Текстовые файлы (*.txt)"_w, "Html-документы (*.htm)"_w, "Текст в формате RTF (*.rtf)"_w}));
  EXPECT_EQ(DialogFilterEntries(kZrvIniFileFilter), (Codes{"Файлы настройки (*.ini)"_w, "Все файлы(*.*)"_w}));
  EXPECT_EQ(DialogFilterEntries("Tables|*.dbf;*.DBF"), (Codes{"Tables (*.dbf *.DBF)"}));
}

TEST(ConfigView, FoldersOfTheDeclarationProgram) {
  TempDir dir;
  const std::string zrv = dir.File("zorvel/");
  ForceDirectories(zrv);
  EXPECT_FALSE(CheckZrvFolder(zrv, "").HoldsProgram);
  dir.Write("zorvel/ZORV.EXE", "");
  EXPECT_TRUE(CheckZrvFolder(zrv, "").HoldsProgram);
  EXPECT_EQ(CheckZrvFolder(zrv, "").NewIniPath, "");
  EXPECT_EQ(CheckZrvFolder(zrv, "/none/x.ini").NewIniPath, zrv + "Zrv.ini");
  const std::string ini = dir.Write("zorvel/Zrv.ini", "[System]\r\n");
  EXPECT_TRUE(CheckZrvFolder(zrv, ini).RecheckIni);
  EXPECT_FALSE(RefFolderHoldsTypes(zrv));
  dir.Write("zorvel/TYPE.DBF", "");
  EXPECT_TRUE(RefFolderHoldsTypes(zrv));

  EXPECT_EQ(PaletteNames(zrv), (Codes{"Стандартная"_w}));
  dir.Write("zorvel/DATA/blue.pal", "");
  dir.Write("zorvel/DATA/Red.PAL", "");
  dir.Write("zorvel/DATA/notes.txt", "");
  ForceDirectories(zrv + "DATA/dir.pal");
  const Codes names = PaletteNames(zrv);
  EXPECT_EQ(names, (Codes{"Стандартная"_w, "Red.PAL", "blue.pal"}));
  EXPECT_EQ(PaletteIndex(names, "blue.pal"), 2);
  EXPECT_EQ(PaletteIndex(names, "gone.pal"), 0);
  // A saved name in other letters is the same file (the view loads it so).
  EXPECT_EQ(PaletteIndex(names, "RED.pal"), 1);
}

TEST(ConfigView, CancelledWindowReadsTextsAndCriteriaAgain) {
  TempDir dir;
  TRuntime rt;
  rt.ParvekDir = dir.File("Parvek/");
  rt.UserErrFile = dir.File("user/UsrErrInf.Chk");
  dir.Write("Parvek/Errors.Chk", "[ErrText]\r\n1=A %S\r\n2=B %S\r\n[ErrType]\r\nWarnings=2\r\nOff=\r\n");
  dir.Write("user/UsrErrInf.Chk", "[UserErr.GTD]\r\nDBR.G33#1=Kod|1|-1|G33 (=) 1\r\n");
  rt.DocsList.Kinds.push_back(TDocInfo{"GTD"});
  ReloadCatalogueTexts(rt);
  ASSERT_EQ(rt.ErrorStrings.Templates.size(), 2u);
  ASSERT_NE(rt.UserErrList.Find("GTD"), nullptr);
  const std::vector<TUserError> saved = *rt.UserErrList.Find("GTD");
  ASSERT_FALSE(saved.empty());
  // Edits of the window, then Cancel.
  rt.ErrorStrings.Templates[0] = "edited";
  rt.UserErrList.Find("GTD")->front().Message = "edited";
  rt.UserErrList.Ensure("DS1").push_back({"DBR", "G1", "new", 0, "", true});
  AfterConfigWindow(rt, false);
  EXPECT_EQ(rt.ErrorStrings.Templates[0], "A %S");
  ASSERT_NE(rt.UserErrList.Find("GTD"), nullptr);
  EXPECT_EQ(rt.UserErrList.Find("GTD")->front().Message, saved.front().Message);
  EXPECT_EQ(rt.UserErrList.Find("DS1"), nullptr);
}

// A cancelled window reads the user's warning references again from the
// maker's list: however often it is cancelled, the list holds each name once,
// and the next save stores the same one change.
TEST(ConfigView, CancelledWindowKeepsTheWarningReferencesOnce) {
  TempDir dir;
  TRuntime rt;
  rt.ParvekDir = dir.File("Parvek/");
  rt.UserErrFile = dir.File("user/UsrErrInf.Chk");
  dir.Write("Parvek/Errors.Chk", "[ErrText]\r\n1=A %S\r\n");
  dir.Write("Parvek/Ref.Chk", "[MsgRefList]\r\nTNVED=1\r\n[ErrType]\r\nREFWarning=TNVED,TNVED2\r\n");
  dir.Write("user/UsrErrInf.Chk", "[UserErrType]\r\nWarningRefs=VALUTA\r\n");
  ReadInfoRefList(rt);
  ReadUserErrorTexts(rt);
  ASSERT_EQ(rt.ErrorStrings.WarningRefs, "TNVED,TNVED2,VALUTA");
  for (int cancel = 0; cancel < 2; ++cancel) {
    rt.ErrorStrings.WarningRefs = "TNVED";  // edited in the window, then cancelled
    AfterConfigWindow(rt, false);
    EXPECT_EQ(rt.ErrorStrings.WarningRefs, "TNVED,TNVED2,VALUTA") << cancel;
  }
  ASSERT_TRUE(SaveErrorSettings(rt, rt.ErrorStrings.WarningRefs, {}));
  EXPECT_EQ(TIniFile(rt.UserErrFile).ReadString("UserErrType", "WarningRefs", "?"), "VALUTA");
}

namespace {

// A declaration program's folder for the start-up: its settings without a
// format version ("AUTO"), a list of format versions, each version's folder
// with its modes and one document kind of its own, and the program's own
// document kinds.
struct TDeclProgramFolder {
  std::string path;
  TDeclProgramFolder(const TempDir& dir, const std::string& name, bool sibling, const std::string& versions) {
    path = dir.File(name + "/");
    dir.Write(name + "/zorv.exe", "MZ");
    if (sibling) dir.Write(name + "/zorvchk.exe", "MZ");
    dir.Write(name + "/Zrv.ini", "[System]\r\nProfileRef=" + name + "\r\n");
    dir.Write(name + "/ed.exp", versions);
    dir.Write(name + "/Data/zorvel.dcf", "[GTD.HEADER]\r\nDocFileExt=GTD\r\nDocFileLabel=GTDLABEL\r\n");
    for (const char* version : {"5_21_0", "5_22_0", "5_23_0"}) {
      const std::string folder = name + "/Data/ED/" + version + "/";
      dir.Write(folder + "Edinfo.dat", std::string("[SYSTEM]\r\nGTDTyp=") + version + "\r\n");
      dir.Write(folder + "ed.dcf", std::string("[ED") + version + ".HEADER]\r\nDocFileExt=E" + version +
                                       "\r\nDocFileLabel=L" + version + "\r\n");
    }
  }
};

// A start of the program (no parameters) whose settings name the declaration program's folder.
void StartWith(TRuntime& rt, const TempDir& dir, const std::string& user, const std::string& zrvPath) {
  rt.WorkDir = dir.File("prog/");
  rt.ParvekDir = rt.WorkDir + "Parvek/";
  rt.UserDir = dir.File(user + "/");
  dir.Write(user + "/Parvek.ini", "[Directory]\r\nZrvPath=" + zrvPath + "\r\n");
  InitProgram(rt, DefaultInitReaders());
}

// What the start-up takes from the declaration program's settings and folder.
struct TDeclProgramState {
  std::string version, folder, modes, profile;
  bool sibling = false;
  std::vector<std::string> kinds;
  bool operator==(const TDeclProgramState&) const = default;
};
TDeclProgramState DeclProgramState(const TRuntime& rt) {
  return {rt.EdVersion, rt.EdDir, rt.EdGtdTypes, rt.GTDSetup.ProfileRef, rt.SiblingPresent, rt.DocKinds.KindNames()};
}
void PrintTo(const TDeclProgramState& s, std::ostream* os) {
  *os << s.version << " " << s.folder << " " << s.modes << " " << s.profile << (s.sibling ? " sibling" : "");
  for (const std::string& kind : s.kinds) *os << " " << kind;
}

}  // namespace

// OK in the configuration window reads the declaration program's settings
// again: the session is then as a fresh start with those settings leaves it.
// The format version "AUTO" becomes the newest version in force (not the
// oldest reading, which older rules take), with its folder, modes and
// document kinds; the companion program is looked for again; no reference
// answer of the session before stays. So with the same folder, and with
// another folder chosen in the window.
TEST(ConfigView, ConfirmedWindowLeavesTheSessionAsAFreshStart) {
  TempDir dir;
  const std::string versions =
      "[ED.5_21_0]\r\nPath=Data\\ED\\5_21_0\\\r\nDate=01.01.2021\r\n"
      "[ED.5_22_0]\r\nPath=Data\\ED\\5_22_0\\\r\nDate=01.01.2022\r\n"
      "[ED.5_23_0]\r\nPath=Data\\ED\\5_23_0\\\r\nDate=01.01.2099\r\n";
  const TDeclProgramFolder first(dir, "zorvel", true, versions);
  const TDeclProgramFolder second(dir, "other", false, "[ED.5_21_0]\r\nPath=Data\\ED\\5_21_0\\\r\nDate=01.01.2021\r\n");

  TRuntime rt;
  StartWith(rt, dir, "user", first.path);
  const TDeclProgramState started = DeclProgramState(rt);
  ASSERT_EQ(started.version, "5_22_0");
  EXPECT_EQ(started.folder, first.path + "Data/ED/5_22_0/");
  EXPECT_EQ(started.modes, "5_22_0");
  EXPECT_TRUE(started.sibling);
  EXPECT_EQ(started.kinds, (std::vector<std::string>{"GTD", "ED5_22_0"}));

  // Nothing changed in the window.
  rt.LookupCache.Add("answer", TLookupEntry{});
  AfterConfigWindow(rt, true);
  EXPECT_EQ(DeclProgramState(rt), started);
  EXPECT_EQ(rt.LookupCache.Count(), 0u);

  // Another declaration program's folder chosen in the window.
  rt.ZrvPath = second.path;
  rt.ZrvIniPath = second.path + "Zrv.ini";
  rt.LookupCache.Add("answer", TLookupEntry{});
  AfterConfigWindow(rt, true);
  TRuntime fresh;
  StartWith(fresh, dir, "user2", second.path);
  ASSERT_EQ(DeclProgramState(fresh).version, "5_21_0");
  EXPECT_EQ(DeclProgramState(rt), DeclProgramState(fresh));
  EXPECT_EQ(rt.LookupCache.Count(), 0u);
}

// OK in the configuration window reads the document formats of the
// declaration program's folder now set, as the main window reads them at
// its start: a folder with a format description makes the structure check
// usable, one without makes it unusable again. Why none can be used is said
// for a folder not read before, not again for the same one.
TEST(ConfigView, ConfirmedWindowReadsTheFormatsOfTheFolderNowSet) {
  TempDir dir;
  TRuntime rt;
  auto messages = std::make_unique<TAnswering>();
  TAnswering& ui = *messages;
  rt.messages = std::move(messages);
  rt.WorkDir = dir.File("prog/");
  rt.ParvekDir = rt.WorkDir + "Parvek/";
  rt.UserDir = dir.File("user/");
  dir.Write("prog/Parvek/ChkDoc.ini", "[Formats]\r\nARMTI=GTD\r\n");
  const TDeclProgramFolder without(dir, "without", false, "");
  const TDeclProgramFolder with(dir, "with", false, "");
  dir.Write("with/Formats.exp", "[ARMTI]\r\n5.22=x\r\n/5\r\nDBR.DBF DBRTOVAR.DBF\r\n");
  rt.ZrvPath = without.path;
  ASSERT_FALSE(LoadFormats(rt));
  ASSERT_EQ(ui.shown.size(), 1u);
  const std::string missing = "Ошибка! Файл описания форматов "_w + without.path +
                              "Formats.exp не найден.\n\rСтруктуры документов проверяться не будут."_w;
  EXPECT_EQ(ui.shown[0].second, missing);

  struct Step {
    const std::string* folder;
    bool usable;
    std::vector<std::string> said;
  };
  const Step steps[] = {
      {&without.path, false, {}},         // the same folder: said at the start
      {&with.path, true, {}},             // the folder the user set
      {&with.path, true, {}},             // OK once more
      {&without.path, false, {missing}},  // another folder without formats
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(*step.folder);
    ui.shown.clear();
    rt.ZrvPath = *step.folder;
    rt.ZrvIniPath = *step.folder + "Zrv.ini";
    AfterConfigWindow(rt, true);
    EXPECT_EQ(rt.ArmFormats.Usable, step.usable);
    std::vector<std::string> said;
    for (const auto& shown : ui.shown) said.push_back(shown.second);
    EXPECT_EQ(said, step.said);
    EXPECT_EQ(FindFormatForKind(rt, "GTD").empty(), !step.usable);
  }
}

// OK in the configuration window reads the reference list (Refers.dat) of the
// reference folder now set, as a fresh start reads it: the references page
// lists the information references that list knows, with its titles, and a
// finding that names a reference takes its title from it. A folder without
// the list leaves none; a folder that the declaration program's settings
// name (the reference folder taken from Zrv.ini) is the one read.
TEST(ConfigView, ConfirmedWindowReadsTheReferenceListOfTheFolderNowSet) {
  TempDir dir;
  TRuntime rt;
  rt.messages = std::make_unique<TAnswering>();
  rt.WorkDir = dir.File("prog/");
  rt.ParvekDir = rt.WorkDir + "Parvek/";
  rt.UserErrFile = dir.File("user/UsrErrInf.Chk");
  dir.Write("prog/Parvek/Ref.Chk", "[MsgRefList]\r\nCOUNTRS=1\r\nVALUTA=0\r\nTAMOG=1\r\n");
  const TDeclProgramFolder zorvel(dir, "zorvel", false, "");
  dir.Write("zorvel/Ref/Refers.dat", "01/A/COUNTRS.DBF/S/Countries of the start\r\n");
  dir.Write("zorvel/RefB/Refers.dat",
            "; the list\r\n01/A/COUNTRS.DBF/S/Countries B\r\n02/A/Ref\\VALUTA.DBF/S/ Rates B \r\n/\r\n"
            "03/A/TAMOG.DBF/S/After the end\r\n");
  rt.ZrvPath = zorvel.path;
  rt.ZrvIniPath = zorvel.path + "Zrv.ini";
  rt.RefDir = zorvel.path + "Ref/";
  ReadReferenceList(rt);
  ASSERT_EQ(GetReferenceTitle(rt, "countrs.dbf"), "Countries of the start");

  const auto rows = [&] {
    std::vector<std::string> texts;
    for (const TRefRow& row : FillRefList(rt.ErrorStrings))
      texts.push_back(row.Text + (row.Checked ? " [x]" : " [ ]"));
    return texts;
  };
  struct Step {
    const char* how;
    std::string refDir;  // the reference folder the window set
    bool fromZrvIni;  // "Путь к справочникам задается в программе Зорвел"
    std::string zrvIniLine;  // the declaration program's settings
    std::vector<std::string> rows;
    std::string countries;  // the title of COUNTRS.DBF
  };
  const std::vector<std::string> listB{"Countries B (COUNTRS.dbf) [x]", "Rates B (VALUTA.dbf) [ ]"};
  const Step steps[] = {
      {"another folder", zorvel.path + "RefB/", false, "", listB, "Countries B"},
      {"a folder without the list", zorvel.path + "Data/", false, "", {}, ""},
      {"the folder of Zrv.ini", zorvel.path + "Data/", true, "RefersPath=RefB", listB, "Countries B"},
      {"the start's folder",
       zorvel.path + "Ref/",
       false,
       "",
       {"Countries of the start (COUNTRS.dbf) [x]"},
       "Countries of the start"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.how);
    dir.Write("zorvel/Zrv.ini", "[System]\r\nProfileRef=zorvel\r\n" + step.zrvIniLine + "\r\n");
    rt.RefDir = step.refDir;
    rt.settings.RefFromZrvIni = step.fromZrvIni;
    AfterConfigWindow(rt, true);
    EXPECT_EQ(rows(), step.rows);
    EXPECT_EQ(GetReferenceTitle(rt, "COUNTRS.DBF"), step.countries);
    EXPECT_EQ(GetReferenceTitle(rt, "Valuta"), step.rows.size() == 2 ? "Rates B" : "");
  }
}
