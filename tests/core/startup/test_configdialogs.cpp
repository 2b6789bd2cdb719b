// The rules of the configuration window's dialogs without the windows: the
// boxes checked per procedure, the field picker's tree and the
// electronic-document switches.
#include <gtest/gtest.h>

#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/files/textfiles.h"
#include "core/startup/configview.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/zorvel/boxselect.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/errcatalog.h"
#include "tests/core/refs/refs_fixture.h"

using namespace ferian;
using ferian::testing::RefsFixture;
using ferian::testing::U8;

namespace {

// Questions of kind YesNo get the preset answer and go into asked; other kinds return Ok without a
// trace. A size of asked therefore counts questions, not messages.
class TAnswering : public IMessageUi {
 public:
  TMsgResult answer = TMsgResult::Yes;
  std::vector<std::string> asked;
  TMsgResult Show(TMsgKind kind, std::string_view text, TMsgResult) override {
    if (kind != TMsgKind::YesNo) return TMsgResult::Ok;
    asked.emplace_back(text);
    return answer;
  }
};

// Fields.Chk: a per-kind label wins over the table's own; [Files] titles.
const char* const kFieldsChk =
    "[Files]\r\nDBR.dbf=Основной лист\r\nDBRTOVAR.dbf=Товары\r\n"_w
    "[GTD.DBR.dbf]\r\nG011=Направление (ДТ)\r\n"_w
    "[DBR.dbf]\r\nG011=Направление\r\nG012=Процедура|G011=ЭК/Процедура вывоза\r\nG071=Таможня\r\n"_w
    "[DBRTOVAR.dbf]\r\nG33=Код товара\r\n"_w
    "[DBRTRANS.dbf]\r\n"_w;

// TBoxSelection works on the caller's TDocInfo, so the tests read the results of a click straight
// from gtd.Regimes or from a local copy of gtd.
class ConfigDialogs : public RefsFixture {
 protected:
  // Not owned: rt.messages holds the object, so the pointer is good as long as rt.messages is not
  // replaced.
  TAnswering* ui = nullptr;
  ConfigDialogs() {
    auto messages = std::make_unique<TAnswering>();
    ui = messages.get();
    rt.messages = std::move(messages);
    rt.ParvekDir = dir.File("Parvek/");
    rt.UserErrFile = dir.File("user/UsrErrInf.Chk");
    dir.Write("Parvek/Fields.Chk", kFieldsChk);
    ForceDirectories(dir.File("user/"));
    gtd.Code = "GTD";
    gtd.FullName = "Декларация на товары"_w;
    gtd.ShortName = "ДТ"_w;
    gtd.Files = {"DBR.DBF", "DBRTOVAR.DBF", "DBRTRANS.DBF", "DBRDOC.DBF"};
    // The third value lists a box's fields as TABLE.FIELD, separated by commas. G15A has no entry
    // in kFieldsChk on purpose, which gives the case of a field without a label.
    gtd.Boxes = {{"1", "Графа 1"_w, "DBR.G011,DBR.G012"},
                 {"7", "Графа 7"_w, "DBR.G071"},
                 {"15", "Графа 15"_w, "DBR.G15A"},
                 {"33", "Графа 33"_w, "DBRTOVAR.G33"}};
    // The last value is the stored list of checked boxes. The three lists differ so that a write
    // to the wrong procedure shows up, and the second procedure is the unknown one that raises the
    // question.
    gtd.Regimes = {{"ИМ 40"_w, "QV_40", "40", "1,15"}, {"НЕИЗВЕСТНЫЙ"_w, "QV_", "", "1,7,33"},
                   {"ЭК 10"_w, "QV_10", "10", "7"}};
  }
  TDocInfo gtd;
};

// The marks come in the order of gtd.Boxes: 1, 7, 15, 33. Index 2, the one the tests switch, is
// box 15.
std::vector<bool> Checks(const TBoxSelection& s) {
  std::vector<bool> marks;
  for (const TBoxItem& item : s.Items()) marks.push_back(item.Checked);
  return marks;
}

}  // namespace

TEST_F(ConfigDialogs, BoxTreeWithLabelsAndChecksPerProcedure) {
  TBoxSelection s(rt, gtd);
  s.LoadBoxTree();
  EXPECT_EQ(s.Caption(), "Документ: Декларация на товары"_w);
  EXPECT_TRUE(s.ShowRegimes());
  EXPECT_EQ(s.TopPanelHeight(), 49);
  ASSERT_EQ(s.Items().size(), 4u);
  // The per-kind section first, then the table's, the text before '|'; the entry alone without a label.
  EXPECT_EQ(s.Items()[0].Fields, (std::vector<std::string>{"DBR.G011 - Направление (ДТ)"_w,
                                                            "DBR.G012 - Процедура"_w}));
  EXPECT_EQ(s.Items()[2].Fields, (std::vector<std::string>{"DBR.G15A"}));
  EXPECT_EQ(s.Items()[3].Fields, (std::vector<std::string>{"DBRTOVAR.G33 - Код товара"_w}));
  // Procedure 0: its list, and 7 and 33 always.
  EXPECT_EQ(Checks(s), (std::vector<bool>{true, true, true, true}));
  // This procedure stores just "7", yet boxes 1 and 33 come back checked too: for this kind 1, 7
  // and 33 are on whatever the list says, and 15 alone follows it.
  s.ShowBoxChecks(2);
  EXPECT_EQ(Checks(s), (std::vector<bool>{true, true, false, true}));

  TDocInfo one = gtd;
  // With a single procedure there is nothing to choose, so the choice is hidden and the top panel
  // shrinks from 49 to 33.
  one.Regimes.resize(1);
  TBoxSelection single(rt, one);
  single.LoadBoxTree();
  EXPECT_FALSE(single.ShowRegimes());
  EXPECT_EQ(single.TopPanelHeight(), 33);
  // The click rewrites the stored list at once, with no separate save. "1,15" loses 15 and gains 7
  // and 33, which were until now checked on screen but absent from the list.
  single.SetChecked(2, false);
  EXPECT_EQ(one.Regimes[0].Boxes, "1,7,33");
}

TEST_F(ConfigDialogs, SwitchingAllOffKeepsTheAlwaysCheckedBoxes) {
  TBoxSelection s(rt, gtd);
  s.LoadBoxTree();
  s.SetAllChecked(false);
  EXPECT_EQ(gtd.Regimes[0].Boxes, "1,7,33");
  EXPECT_EQ(Checks(s), (std::vector<bool>{true, true, false, true}));
  // The list is written in the order of the boxes, so 15 returns between 7 and 33 and not at the
  // end.
  s.SetAllChecked(true);
  EXPECT_EQ(gtd.Regimes[0].Boxes, "1,7,15,33");
  EXPECT_TRUE(ui->asked.empty());
  // The other kinds' boxes that cannot be left out.
  EXPECT_TRUE(BoxAlwaysChecked("DS2", "NGTD"));
  // Kind and box are looked at together: "7" is fixed for KTS but free for DS1 below.
  EXPECT_TRUE(BoxAlwaysChecked("KTS", "7"));
  EXPECT_TRUE(BoxAlwaysChecked("KUT", "HOMEP"));
  EXPECT_FALSE(BoxAlwaysChecked("KTS", "1"));
  EXPECT_FALSE(BoxAlwaysChecked("DS1", "7"));
}

TEST_F(ConfigDialogs, UnknownProcedureAsksWhetherEveryProcedureTakesTheMarks) {
  for (TMsgResult answer : {TMsgResult::Yes, TMsgResult::No}) {
    // A fresh copy for each answer; otherwise the lists that Yes overwrites would still be there
    // when No is tried.
    TDocInfo kind = gtd;
    ui->answer = answer;
    ui->asked.clear();
    TBoxSelection s(rt, kind);
    s.LoadBoxTree();
    s.ShowBoxChecks(1);
    s.SetChecked(2, true);
    ASSERT_EQ(ui->asked.size(), 1u);
    EXPECT_EQ(ui->asked[0], "Выбран \"Неизвестный\" режим ДТ. Применить изменнения для ВСЕХ режимов?"_w);
    // The procedure on screen takes the mark under both answers; the answer decides about the
    // others.
    EXPECT_EQ(kind.Regimes[1].Boxes, "1,7,15,33");
    const bool all = answer == TMsgResult::Yes;
    // Yes copies the whole list, not just the switched box: "7" becomes "1,7,15,33". No leaves the
    // other lists exactly as they were, without adding the always checked boxes.
    EXPECT_EQ(kind.Regimes[0].Boxes, all ? "1,7,15,33" : "1,15");
    EXPECT_EQ(kind.Regimes[2].Boxes, all ? "1,7,15,33" : "7");
  }
}

TEST_F(ConfigDialogs, FieldTreeWithLabelsByPrecedence) {
  const TFieldTree tree(rt, gtd);
  // DBRTRANS has an empty section, DBRDOC none: both left out.
  ASSERT_EQ(tree.Tables().size(), 2u);
  const TFieldTable& dbr = tree.Tables()[0];
  EXPECT_EQ(dbr.Name, "DBR");
  EXPECT_EQ(dbr.Title, "Основной лист"_w);
  // The table's own section decides which fields exist and their order. The per-kind section
  // merely replaces the label of G011, and G15A, used by a box but absent here, does not appear.
  EXPECT_EQ(dbr.Fields, (std::vector<std::string>{"G011", "G012", "G071"}));
  EXPECT_EQ(dbr.Labels, (std::vector<std::string>{"Направление (ДТ)"_w, "Процедура"_w, "Таможня"_w}));
  EXPECT_EQ(tree.Tables()[1].Title, "Товары"_w);

  int table = 0, field = 0;
  EXPECT_TRUE(tree.FindField("dbrtovar.g33", table, field));
  EXPECT_EQ(table, 1);
  EXPECT_EQ(field, 0);
  // Tables and fields are counted together from 0: DBR is 0, its three fields 1 to 3, DBRTOVAR 4
  // and G33 5.
  EXPECT_EQ(tree.ItemIndex(table, field), 5);
  EXPECT_EQ(tree.Result(table, field), "DBRTOVAR.G33");
  // Field -1 means the table itself is selected; its name then comes with the dot in front, unlike
  // the TABLE.FIELD form.
  EXPECT_EQ(tree.Result(0, -1), ".DBR");
  EXPECT_FALSE(tree.FindField("G33", table, field));  // no '.': nothing selected
  EXPECT_EQ(table, -1);
  // A failed search still overwrites both outputs. A known table with an unknown field leaves the
  // table selected, so a caller must not take false to mean that nothing was found.
  EXPECT_FALSE(tree.FindField("DBR.G99", table, field));
  EXPECT_EQ(table, 0);
  EXPECT_EQ(field, -1);
}

// In these cases count is compared with the span from position to position + page. For 40 with
// page 20 at 0 the result is 40 - 20 + 2 = 22.
TEST(ConfigDialogsPicker, ItemPositionAtThePageEdges) {
  struct Case {
    int count, page, position, expected;
  } cases[] = {
      {10, 20, 0, 0},    // within the page: stays
      {30, 20, 5, 12},   // past the page's end: 30 - 20 + 2
      {25, 20, 5, 5},    // exactly at the end: stays
      {40, 20, 0, 22},   // below the page
      {3, 20, 10, 1},    // above the page
      {1, 20, 10, 0},    // never below 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetItemPos(c.count, c.page, c.position), c.expected) << c.count << " " << c.page << " " << c.position;
}

namespace {

// The kinds of the electronic documents and the reference of box-44 codes.
class EdDocs : public ConfigDialogs {
 protected:
  EdDocs() {
    // NOXML is the one kind without XmlType, so neither its section nor its code may produce an
    // item.
    const std::string dcf = dir.Write(
        "zrv/Data/ed.dcf",
        "[CONTRACT.HEADER]\r\nDocFileExt=CTR\r\nDocFileLabel=VRNCTR\r\nPrefix=Contract\r\nShortName=Контракт\r\nXmlType=1\r\n"_w
        "[INVOICE.HEADER]\r\nDocFileExt=INV\r\nDocFileLabel=VRNINV\r\nPrefix=Invoice\r\nShortName=Инвойс\r\nXmlType=1\r\n"_w
        "[PACKLIST.HEADER]\r\nDocFileExt=PKL\r\nDocFileLabel=VRNPKL\r\nPrefix=PackList\r\nShortName=Упаковочный\r\nXmlType=1\r\n"_w
        "[NOXML.HEADER]\r\nDocFileExt=NOX\r\nDocFileLabel=VRNNOX\r\nPrefix=NoXml\r\nShortName=Бумажный\r\n"_w);
    rt.DocKinds.ReadDcfFile(dcf);
    // DOCNAME is matched to a kind's Prefix. Code 04021 stands in two rows, so one item has to
    // name both kinds, while Nothing matches no kind.
    Table("ref/D44SFOIV.DBF", U8(u8"field KOD C 5\nfield DOCNAME C 20\n"
                                 u8"row 03011 | Contract\nrow 04021 | Invoice\nrow 04021 | PackList\n"
                                 u8"row 09999 | NoXml\nrow 01111 | Nothing\n"));
  }
  // An unchecked item gets " -" at its end, so one comparison covers text and state.
  std::vector<std::string> Texts(const std::vector<TEdDocItem>& items) {
    std::vector<std::string> texts;
    for (const TEdDocItem& item : items) texts.push_back(item.Text + (item.Checked ? "" : " -"));
    return texts;
  }
};

// Section names feed the Docs items, and quoted codes in the calls feed Checks in the order first
// met: 04021 before 03011.
const char* const kScriptChk =
    "[Contract]\r\n"
    "  d := OpenDoc('04021', 'x');\r\n"
    "  if FindDoc( '03011' ) then\r\n"
    "  s := GetSumByDocs('04021', 'G46');\r\n"     // the same code again: listed once
    "  f := GetFieldByDocs('09999', 'A');\r\n"     // no kind with an XML type
    "  g := OpenDoc(Name);\r\n"                    // no quoted name
    "[NoXml]\r\n"
    "[Unknown]\r\n";

}  // namespace

TEST_F(EdDocs, ItemsFromTheScriptsAndTheirChecks) {
  dir.Write("Parvek/Script.Chk", kScriptChk);
  // Set before the scan, because ScanEdDocs takes the checked states from the skip lists.
  rt.ErrorStrings.SkipEd2Chk = "04021";
  const TEdDocItems items = ScanEdDocs(rt);
  EXPECT_EQ(Texts(items.Docs), (std::vector<std::string>{"Контракт [CONTRACT]"_w}));
  EXPECT_EQ(Texts(items.Checks),
            (std::vector<std::string>{"04021 (Инвойс,Упаковочный) -"_w, "Контракт [CONTRACT]"_w}));

  rt.ErrorStrings.SkipEd2Doc = "CONTRACT";
  EXPECT_FALSE(ScanEdDocs(rt).Docs[0].Checked);
}

TEST_F(EdDocs, OkWritesBothListsAndTheCatalogueAtOnce) {
  dir.Write("Parvek/Script.Chk", kScriptChk);
  TEdDocItems items = ScanEdDocs(rt);
  items.Docs[0].Checked = false;
  items.Checks[0].Checked = false;
  items.Checks[1].Checked = false;
  ASSERT_TRUE(StoreEdDocs(rt, items));
  EXPECT_EQ(rt.ErrorStrings.SkipEd2Doc, "CONTRACT");
  // An item is stored by its short key: the code before the bracket for "04021 (...)", the name
  // inside the brackets for "Контракт [CONTRACT]".
  EXPECT_EQ(rt.ErrorStrings.SkipEd2Chk, "04021,CONTRACT");
  const TIniFile ini(rt.UserErrFile);
  EXPECT_EQ(ini.ReadString("UserErrType", "SkipEd2Doc", "?"), "CONTRACT");
  EXPECT_EQ(ini.ReadString("UserErrType", "SkipEd2Chk", "?"), "04021,CONTRACT");
  // All on: empty lists.
  items.Docs[0].Checked = items.Checks[0].Checked = items.Checks[1].Checked = true;
  ASSERT_TRUE(StoreEdDocs(rt, items));
  // The default "?" tells an empty value from a missing key: the cleared list must really be
  // written, or the old one would come back.
  EXPECT_EQ(TIniFile(rt.UserErrFile).ReadString("UserErrType", "SkipEd2Chk", "?"), "");
}

TEST_F(EdDocs, LongListsContinueUnderNumberedKeys) {
  TEdDocItems items;
  std::string expected;
  for (int i = 0; i < 500; ++i) {
    const std::string code = "C" + IntToStr(10000 + i);
    // The commas in "(A,B)" must not reach the stored list, where a comma separates entries.
    items.Checks.push_back(TEdDocItem{code + " (A,B)", false});
    expected += (expected.empty() ? "" : ",") + code;
  }
  // Makes sure the list is long enough to be split: 500 codes of 6 characters and 499 commas are
  // 3499.
  ASSERT_GT(expected.size(), 2000u);
  ASSERT_TRUE(StoreEdDocs(rt, items));
  const TIniFile ini(rt.UserErrFile);
  EXPECT_TRUE(ini.ValueExists("UserErrType", "SkipEd2Chk1"));
  EXPECT_EQ(ReadLongIniString(ini, "UserErrType", "SkipEd2Chk", ""), expected);
  EXPECT_EQ(rt.ErrorStrings.SkipEd2Chk, expected);
}

TEST_F(EdDocs, BinaryBytesAndAHugeLineAreScannedWithoutHarm) {
  std::string text = "[Contract]\r\n";
  // The explicit length 10 is needed because the text starts with a zero byte, which would
  // otherwise end it at once.
  text += std::string("\0\x01\xff\x80'''(((", 10) + "\r\n";
  text += "x := OPENDOC('" + std::string(5 * 1024 * 1024, '\xc0') + "\r\n";  // no closing quote
  // The code sits after 5 MB on one line, in upper case and with a bare line feed, and must still
  // be found. The unclosed quote on the line before must not swallow it.
  text += std::string(5 * 1024 * 1024, 'A') + " FINDDOC('04021')\n";
  text += "[" + std::string(100, ']') + "\n";
  dir.Write("Parvek/Script.Chk", text);
  const TEdDocItems items = ScanEdDocs(rt);
  EXPECT_EQ(Texts(items.Docs), (std::vector<std::string>{"Контракт [CONTRACT]"_w}));
  EXPECT_EQ(Texts(items.Checks), (std::vector<std::string>{"04021 (Инвойс,Упаковочный)"_w}));
}

// The kinds and the code table are loaded here as well; the empty lists show that items arise from
// the scripts alone.
TEST_F(EdDocs, WithoutScriptsOnlyTheTopItems) {
  const TEdDocItems items = ScanEdDocs(rt);
  EXPECT_TRUE(items.Docs.empty());
  EXPECT_TRUE(items.Checks.empty());
}
