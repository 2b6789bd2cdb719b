// SetError from the check scripts: catalogue codes and the scripts' own
// texts of both sides, levels, required values, the box and goods item of a
// table path, a path to a missing record, a finding of an electronic
// document at the record its run began with, and the state left as found.
#include "script/checks/checkbuiltins.h"

#include <gtest/gtest.h>

#include <map>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/findings/errlist.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "script/checks/scriptrun.h"
#include "script/engine/engine.h"
#include "core/text/datetime.h"
#include "core/dbf/dbfbase.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/run_folders.h"
#include "tests/support/temp_dir.h"

namespace ferian::script {
namespace {

using ferian::testing::TempDir;

// The declaration here has a header table of one row and a goods table of two. G33 exists in both,
// so a bare 'G33' and 'DBRTOVAR\2\G33' name different boxes, and a finding shows which of the two
// a path was resolved to.
class SetErrorTest : public ::testing::Test {
 protected:
  // The run folders come first because the tables and scripts are written below them. The
  // built-ins are registered before Run can call any of them, and the document is complete before
  // the check state points at it.
  SetErrorTest() {
    ferian::testing::PrepareRunFolders(rt, dir);
    // Catalogue code 15 (a warning) with the value it wants, 16 switched off.
    rt.ErrorStrings.Codes = {"15", "16"};
    // The four lists run in parallel: index 0 of each describes code 15, index 1 code 16. %TXT is
    // replaced by the state's ObjectText, so with "kept" there the message reads "Code kept
    // wanted".
    rt.ErrorStrings.Templates = {"Code %TXT wanted"_w, "off"};
    rt.ErrorStrings.Levels = {"2", "1"};
    rt.ErrorStrings.Enabled = {"1", "0"};
    // The lists above are assigned directly, so the code index is rebuilt once Codes has its final
    // content.
    rt.ErrorStrings.ReindexCodes();
    RegisterScriptChecks(rt);
    gtd = std::make_unique<TCheckDoc>();
    gtd->KindCode = "GTD";
    const std::string dbr = ferian::testing::WriteDbf(dir, "doc/DBR.DBF", "field G071 C 8\nfield G33 C 10\nrow 1 | X\n");
    const std::string goods = ferian::testing::WriteDbf(
        dir, "doc/DBRTOVAR.DBF", "field G32 N 3\nfield G33 C 10\nrow 1 | 8471300000\nrow 2 | 8517120000\n");
    // The header file is passed first and is the one MainTable() returns in the cases below.
    gtd->Tables = MakeOwned<TDBFBase>(rt);
    EXPECT_TRUE(gtd->Tables->OpenTables(false, {dbr, goods}, ""));
    // The check state gets a bare pointer, and gtd stays the owner. The document therefore has to
    // outlive each script run.
    rt.CheckState.CurrentDoc = gtd.get();
  }
  // The same body goes into the maker's file under prog and the user's file under user, so one
  // call yields one finding or two depending on whether the maker's section runs. The section name
  // must equal the kind passed to RunDocumentScripts. Passing eDocument switches the run to an
  // electronic document.
  void Run(const std::string& kind, const std::string& body, TDocument* eDocument = nullptr) {
    dir.Write("prog/Parvek/Script.Chk", "[" + kind + "]\r\nbegin\r\n" + body + "\r\nend.\r\n");
    dir.Write("user/Parvek/MyScript.Chk", "[" + kind + "]\r\nbegin\r\n" + body + "\r\nend.\r\n");
    RunDocumentScripts(rt, kind, eDocument);
  }
  // This is a reference to the live list, so ClearDocErrors and the next Run change what it shows.
  // A finding taken from it must not be used after the list is cleared.
  const std::vector<std::unique_ptr<TDocError>>& Findings() { return gtd->Errors.DocErrors(); }

  // The order of these members matters on destruction: gtd goes first with tables built on rt,
  // then rt, and last the folder that holds their files.
  TempDir dir;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> gtd;
};

// Each case runs one SetError call against a freshly set state, then compares both the recorded
// finding and what the call left behind in that state.
TEST_F(SetErrorTest, CodesTextsAndLevels) {
  struct Case {
    const char* what;
    bool maker;  // the maker's section runs too (SQL mode)
    std::string call;
    std::size_t findings;
    int code;
    std::string message;
    int level;
    std::string required;
    std::string file;
    int goodsNo;
    std::string box;
    std::string textAfter;  // %TXT afterwards: a recorded finding takes it
  };
  // Level 0 means different things on the two sides: with code 15 it takes the catalogue's level
  // 2, with an own text it suppresses the finding. An own text's level 9 is cut to 4. A quoted
  // '15' is a text, while the number 15 is looked up in the catalogue. For a bare 'G33' the
  // finding lands in DBR.DBF with goods number 0, and for 'DBRTOVAR\2\G33' in the goods table with
  // number 2.
  const Case cases[] = {
      {"catalogue code, its level", false, "SetError('DBRTOVAR\\2\\G33', 15, '8471', 0);", 1, 15,
       "Code kept wanted", 2, "8471", "DBRTOVAR.DBF", 2, "G33", ""},
      {"catalogue code, a given level", false, "SetError('DBRTOVAR\\1\\G33', 15, '1', 3);", 1, 15, "Code kept wanted", 3,
       "1", "DBRTOVAR.DBF", 1, "G33", ""},
      {"a switched-off code", false, "SetError('DBRTOVAR\\1\\G33', 16, '1', 1);", 0, 0, "", 0, "", "", 0, "", ""},
      {"own text, level out of range", false, "SetError('G33', '" + std::string("Текст"_w) + "', '1234', 9);", 1,
       kPlainTextCode, "Текст"_w, 4, "1234", "DBR.DBF", 0, "G33", ""},
      {"a number as text is a text", false, "SetError('G33', '15', '', 2);", 1, kPlainTextCode, "15", 2, "", "DBR.DBF",
       0, "G33", ""},
      {"the maker's own text", true, "SetError('DBRTOVAR\\2\\G33', 'T', 'V', 1);", 2, kEd2TextCode,
       "[ЭД-2] T"_w, 1, "V", "DBRTOVAR.DBF", 2, "G33", ""},
      {"level 0 of an own text is not shown", false, "SetError('G33', 'T', 'V', 0);", 0, 0, "", 0, "", "", 0, "", ""},
      {"a missing record", false, "SetError('DBRTOVAR\\3\\G33', 'T', 'V', 1);", 0, 0, "", 0, "", "", 0, "", "kept"},
      {"a missing table", false, "SetError('NONE\\1\\G33', 15, 'V', 1);", 0, 0, "", 0, "", "", 0, "", "kept"},
  };
  for (const Case& c : cases) {
    // The document is shared by the cases, so findings left from the previous one would spoil the
    // count.
    gtd->Errors.ClearDocErrors();
    rt.GTDSetup.SqlMode = c.maker;
    TDBFFile* dbr = gtd->Tables->MainTable();
    rt.CheckState.CurrentTable = dbr;
    // These three values match no box, goods number or text that a case produces. If SetError
    // changed one and did not put it back, the checks at the end of the loop would see it.
    rt.CheckState.BoxLabel = "before";
    rt.CheckState.GoodsNo = 7;
    // This text fills %TXT and is the one part of the state that is not always put back. It is
    // emptied for a recorded finding, and also for a switched-off code and an own text of level 0.
    // It stays "kept" where the path leads to no record or table.
    rt.CheckState.ObjectText = "kept";
    Run("GTD", c.call);
    // The count is asserted, not merely expected, because the finding is taken with front() below
    // and an empty list has none.
    ASSERT_EQ(Findings().size(), c.findings) << c.what;
    if (c.findings > 0) {
      // In the maker's case there are two findings and the first is examined. Its code and "[ЭД-2]
      // " prefix belong to the maker's side, so this also fixes the order: the maker's section
      // runs before the user's.
      const TDocError& e = *Findings().front();
      EXPECT_EQ(e.Code, c.code) << c.what;
      EXPECT_EQ(e.Message, c.message) << c.what;
      EXPECT_EQ(e.Level, c.level) << c.what;
      EXPECT_EQ(e.RequiredValue, c.required) << c.what;
      EXPECT_EQ(e.FileName, c.file) << c.what;
      // In the goods table G32 equals the record number in both rows, so the expected 2 fits
      // either source.
      EXPECT_EQ(e.GoodsNo, c.goodsNo) << c.what;
      EXPECT_EQ(e.BoxLabel, c.box) << c.what;
    }
    // The state as the run found it.
    EXPECT_EQ(rt.CheckState.CurrentTable, dbr) << c.what;
    // The call itself worked with box G33 and, for goods paths, number 1 or 2, so seeing the old
    // values again means they were restored.
    EXPECT_EQ(rt.CheckState.BoxLabel, "before") << c.what;
    EXPECT_EQ(rt.CheckState.GoodsNo, 7) << c.what;
    EXPECT_EQ(rt.CheckState.ObjectText, c.textAfter) << c.what;
  }
}

// A script of an electronic document records at the record the run began
// with; the goods label may name the box; the finding carries the
// document's identifier and label.
TEST_F(SetErrorTest, ElectronicDocumentFindings) {
  TDocument document(rt, "", "aaaaaaaa-0000-0000-0000-000000000001");
  // The document is made without a kind, and its content comes from this XML. The number 7 in NUM
  // is there for the document's own label, which is compared further down.
  ASSERT_TRUE(document.LoadFromXml("<INVOICE><NUM>7</NUM></INVOICE>", "inv.xml", false, false));
  TDBFFile* goods = gtd->Tables->FindTable("DBRTOVAR.DBF");
  // The run starts on the second goods row, not the first, so the finding's record and goods
  // number 2 can't come from a table that was simply rewound.
  goods->GoToRecord(2);
  rt.CheckState.CurrentTable = goods;
  // The part before the bar is the box and the part after it the label, so the finding gets "G44"
  // and "doc 1".
  rt.CheckState.GoodsLabel = "G44|doc 1";
  // The path names nothing that exists, yet the finding is recorded. With an electronic document
  // under check the current table and the goods label decide the place, not the path.
  Run("INVOICE", "SetError('ignored\\path', 'T', 'V', 1);", &document);
  ASSERT_EQ(Findings().size(), 1u);
  const TDocError& e = *Findings()[0];
  EXPECT_EQ(e.FileName, "DBRTOVAR.DBF");
  EXPECT_EQ(e.RecordNo, 2);
  EXPECT_EQ(e.BoxLabel, "G44");
  EXPECT_EQ(e.GoodsLabel, "doc 1");
  EXPECT_EQ(e.GoodsNo, 2);
  EXPECT_EQ(e.Ed2Id, "aaaaaaaa-0000-0000-0000-000000000001");
  // The label is split for the finding alone. The state keeps the joined form, so a later SetError
  // of the same run can split it again.
  EXPECT_EQ(rt.CheckState.GoodsLabel, "G44|doc 1");

  // Without a box in the label: the document's own label.
  gtd->Errors.ClearDocErrors();
  // An empty label has neither box nor text, which makes SetError build the label from the
  // document.
  rt.CheckState.GoodsLabel.clear();
  Run("INVOICE", "SetError('', 'T', 'V', 1);", &document);
  ASSERT_EQ(Findings().size(), 1u);
  EXPECT_EQ(Findings()[0]->BoxLabel, "");
  // The expected label is the kind's short name, a blank and the document number. Trim matters
  // when one of the two is empty, as the blank would otherwise be left at an end.
  EXPECT_EQ(Findings()[0]->GoodsLabel, Trim(rt.DocKinds.GetDocKindShortName(document.KindName()) + " " +
                                             document.GetDocNumber()));
  // Without this check the comparison above would also pass if both sides were empty.
  EXPECT_FALSE(Findings()[0]->GoodsLabel.empty());

  // A script of an electronic document linked to an inventory: without a box
  // in the label the finding goes to the inventory's document number
  // (G442), at the record the run began with.
  gtd->Errors.ClearDocErrors();
  // Changing the kind code of the same declaration is enough to get the inventory's rule. The
  // record is moved to 1 as well, so that the expected record differs from the 2 of the earlier
  // parts.
  gtd->KindCode = "OPN";
  goods->GoToRecord(1);
  rt.CheckState.CurrentTable = goods;
  rt.CheckState.GoodsLabel = "doc 2";
  Run("INVOICE", "SetError('ignored\\path', 'T', 'V', 1);", &document);
  ASSERT_EQ(Findings().size(), 1u);
  EXPECT_EQ(Findings()[0]->BoxLabel, "G442");
  EXPECT_EQ(Findings()[0]->RecordNo, 1);
  EXPECT_EQ(Findings()[0]->GoodsLabel, "doc 2");
  EXPECT_EQ(Findings()[0]->Ed2Id, "aaaaaaaa-0000-0000-0000-000000000001");
  EXPECT_EQ(rt.CheckState.CurrentTable, goods);
}

}  // namespace
}  // namespace ferian::script

namespace ferian::script {
namespace {

// Each case is an expression of a script run by the check scripts' engine:
// its Result as text and its Variant type.
class ValueBuiltinsTest : public ::testing::Test {
 protected:
  // The calendar file and the fixed clock are in place before an expression runs, so the date
  // cases do not depend on the day or the machine of the test.
  ValueBuiltinsTest() {
    ferian::testing::PrepareRunFolders(rt, dir);
    dir.Write("prog/Parvek/ChkDoc.ini", "[Date.2026]\r\nHolidays=01.01,02.01,05.01\r\nWorkdays=\r\n");
    // The built-in Today reads this clock and must give 12.12.2026.
    rt.clock.Fix(EncodeDate(2026, 12, 12));
    RegisterScriptChecks(rt);
  }
  // A fresh evaluator is made for each expression, so nothing is carried over through it from the
  // one before. An error in the script leaves as a C++ exception, and the callers decide whether
  // that is a failure or the expected outcome.
  Variant Evaluate(const std::string& expression) {
    THalComp comp(ScriptEngine(rt));
    comp.SetExpression(expression);
    Variant value;
    comp.EvaluateScript(value);
    return value;
  }
  TempDir dir;
  TRuntime rt;
};

TEST_F(ValueBuiltinsTest, NumbersTextsAndDates) {
  struct Case {
    const char* expression;
    // Text alone can't tell an integer 2 from a real 2, so the Variant type is kept beside it. A
    // script may treat the two differently.
    std::string text;
    std::uint16_t type;
  };
  // Round takes a half to the even neighbour, 2.5 to 2 and 3.5 to 4, while RoundExt takes 2.345 up
  // to 2.35. 4503599627370497 is 2^52 + 1, where adding a half would already change the number.
  // Chr(321) wraps to 321 - 256 = 65, "A". InList('A,D', 'A,B,C') fails because D is missing. A
  // star counts as a mask in InList's value but not in its list, unlike InMaskList. Unreadable
  // dates do not raise errors: IncDate returns its text, DaysBetween and CmpDate give 0, and
  // DateIn ignores such a limit.
  const Case cases[] = {
      {"Trunc(-2.7)", "-2", varInt64},
      {"Trunc(5000000000.5)", "5000000000", varInt64},
      {"Round(2.5)", "2", varInt64},
      {"Round(3.5)", "4", varInt64},
      {"Round(-0.5)", "0", varInt64},
      {"Round(4503599627370497.0)", "4503599627370497", varInt64},  // nothing to round
      {"abs(-3)", "3", varDouble},
      {"StrToReal('1,25')", "1.25", varDouble},
      {"StrToReal('x')", "0", varDouble},
      {"RoundExt(2.345, 2)", "2.35", varDouble},
      {"RoundExt('1.5', '0.4')", "2", varDouble},
      {"UpperCase('abc')", "ABC", varString},
      {"KillSpace(' a b  c ')", "abc", varString},
      {"Chr(321)", "A", varString},
      {"CheckMask('ab7', 'A?[0-9]')", "True", varBoolean},
      {"CheckMask('abc', 'a*d')", "False", varBoolean},
      {"InList('10', '01, 10;20')", "True", varBoolean},
      {"InList('10 20', '10,30')", "False", varBoolean},
      {"InList('1*', '10,30')", "True", varBoolean},
      {"InListC('A B', 'A B;C')", "True", varBoolean},
      {"InList('A B', 'A B;C')", "True", varBoolean},
      {"InMaskList('123', '1*')", "True", varBoolean},
      {"InMaskListC('1 2', 'x,1 2')", "True", varBoolean},
      {"InListRusLat('AB', 'AB,CD')", "1", varInteger},
      {"InListRusLatC('1', '2')", "0", varInteger},
      {"CheckWithRusLat('abc', 'abc')", "1", varInteger},
      {"CheckWithRusLat('abc', 'ABC')", "0", varInteger},
      {"WordCount('a, b;c  d')", "4", varInteger},
      {"ExtractWord(2, 'a, b;c')", "b", varString},
      {"ExtractWord(5, 'a b')", "", varString},
      {"WordCountC('a b, c')", "2", varInteger},
      {"ExtractWordC(1, 'a b, c')", "a b", varString},
      {"DateIn('10.05.2024', '01.05.2024', '31.05.2024')", "True", varBoolean},
      {"DateIn('10.06.2024', '01.05.2024', '31.05.2024')", "False", varBoolean},
      {"DateIn('10.06.2024', 'x', '')", "True", varBoolean},
      {"IsDate('31.02.2024')", "False", varBoolean},
      {"IsDate('29.02.2024')", "True", varBoolean},
      {"IncDate('31.12.2024', 1)", "01.01.2025", varString},
      {"IncDate('31.12.2024', 'x')", "31.12.2024", varString},
      {"IncDate('bad', 3)", "bad", varString},
      {"DaysBetween('01.01.2024', '11.01.2024')", "10", varInteger},
      {"DaysBetween('bad', '11.01.2024')", "0", varInteger},
      {"CmpDate('01.01.24', '01.01.2024')", "0", varInteger},
      {"CmpDate('bad', 'worse')", "0", varInteger},
      {"CmpDate('01.01.2024', '02.01.2024')", "-1", varInteger},
      {"CmpDate('03.01.2024', '02.01.2024')", "1", varInteger},
      {"GetWorkDate('06.01.2026')", "01.01.2026", varString},
      {"GetWorkDate('bad')", "bad", varString},
      {"Today", "12.12.2026", varString},
      {"InList('A', 'B,A')", "True", varBoolean},
      {"InList('A,D', 'A,B,C')", "False", varBoolean},
      {"InList('10*', '1001')", "True", varBoolean},
      {"InList('A-1', 'A*')", "False", varBoolean},
      {"IncDate('28.02.2024', 1)", "29.02.2024", varString},
      {"CmpDate('01.01.2020', '31.12.2019')", "1", varInteger},
      {"CmpDate('x', 'y')", "0", varInteger},
      {"RoundExt(2.346, 2)", "2.35", varDouble},
      {"RoundExt(2.344, 2)", "2.34", varDouble},
  };
  // A Latin "A" against the Cyrillic one of a list.
  EXPECT_EQ(Evaluate("InListRusLat('A', '"_w + std::string("А"_w) + "')").AsString(), "2");
  // Cyrillic letters are upper-cased too.
  EXPECT_EQ(Evaluate("UpperCase('"_w + std::string("ёжик Ab"_w) + "')").AsString(), "ЁЖИК AB"_w);
  for (const Case& c : cases) {
    Variant value;
    // An exception that escaped would end the whole test. Caught here, it is reported with its
    // expression and the remaining cases still run.
    try {
      value = Evaluate(c.expression);
    } catch (const std::exception& e) {
      ADD_FAILURE() << c.expression << ": " << e.what();
      continue;
    }
    EXPECT_EQ(value.AsString(), c.text) << c.expression;
    EXPECT_EQ(value.Type(), c.type) << c.expression;
  }
  // 1e300 is far beyond a 64-bit integer, so Trunc has to raise an error instead of returning some
  // wrapped number.
  EXPECT_THROW(Evaluate("Trunc(1e300)"), std::exception);
}

}  // namespace
}  // namespace ferian::script

namespace ferian::script {
namespace {

// The boxes of a declaration and its linked documents, a linked document
// opened by its GUID, a reference table, in table mode and, for an
// electronic document under check, in block mode.
class DocumentBuiltinsTest : public ::testing::Test {
 protected:
  // The built-ins are registered first and the fixture's own Note is added to the same function
  // table. The opener of linked documents is replaced, so a reference leads to XML given in the
  // test and not to a stored document.
  DocumentBuiltinsTest() {
    ferian::testing::PrepareRunFolders(rt, dir);
    rt.RefDir = dir.File("ref/");
    // The scripts see the version without its underscores: EdVer returns "5220".
    rt.EdVersion = "5_22_0";
    ferian::testing::WriteDbf(dir, "ref/Codes.dbf", "field KOD C 3\nfield NAME C 20\nrow 643 | Russia\nrow 398 | Kz\n");
    RegisterScriptChecks(rt);
    TScriptEngine& engine = ScriptEngine(rt);
    // Note is how a script reports back: it appends the text of its one argument to notes. The
    // scripts turn numbers into text first, so the tests compare one ordered list of strings.
    RegisterProc(
        engine.Functions, "Note",
        [this](TObjectRef, std::string&, TArgs& args, Variant&) { notes.push_back(args[0].AsString()); }, {pkValue},
        0);
    // Linked documents come by their references.
    rt.OpenEdDocument = [this](TRuntime& run, const std::string&, const std::string& reference) {
      // Recording the reference before anything else lets a test count the openings, and so tell a
      // value read anew from one taken from a cache.
      opened.push_back(reference);
      // A reference is a GUID of 36 characters followed by a dot and the kind, such as
      // "aaaaaaaa-0000-0000-0000-000000000001.DS1". The first 36 characters become the document's
      // identifier.
      auto document = std::make_unique<TDocument>(run, "", reference.substr(0, 36));
      EXPECT_TRUE(document->LoadFromXml("<DS><NUM>77</NUM><ROW><V>1.5</V></ROW><ROW><V>2</V></ROW></DS>", "ds.xml",
                                        false, false));
      return document;
    };
    gtd = std::make_unique<TCheckDoc>();
    gtd->KindCode = "GTD";
    // This GUID differs from those of the linked and the electronic documents, so the results of
    // GUID and DocGUID show which document each one speaks of.
    gtd->Guid = "bbbbbbbb-0000-0000-0000-000000000002";
    const std::string dbr = ferian::testing::WriteDbf(dir, "doc/DBR.DBF", "field G071 C 8\nrow 10130010\n");
    const std::string goods = ferian::testing::WriteDbf(
        dir, "doc/DBRTOVAR.DBF", "field G32 N 3\nfield G33 C 10\nrow 1 | 8471300000\nrow 2 | 8517120000\n");
    gtd->Tables = MakeOwned<TDBFBase>(rt);
    EXPECT_TRUE(gtd->Tables->OpenTables(false, {dbr, goods}, ""));
    auto ds = std::make_unique<TCheckDoc>();
    ds->KindCode = "DS1";
    ds->Guid = "aaaaaaaa-0000-0000-0000-000000000001";
    // Parent is a plain pointer back to the declaration, which takes ownership of the linked
    // document on the next line. The two therefore go away together.
    ds->Parent = gtd.get();
    gtd->Linked.push_back(std::move(ds));
    rt.CheckState.CurrentDoc = gtd.get();
  }
  // Only the user's file is written here, and the caller supplies the script with its own begin
  // and end. That leaves room for a var section, which SetErrorTest's Run has no place for.
  void RunUser(const std::string& kind, const std::string& script, TDocument* eDocument = nullptr) {
    dir.Write("user/Parvek/MyScript.Chk", "[" + kind + "]\r\n" + script);
    RunDocumentScripts(rt, kind, eDocument);
  }
  // The result of the read is ignored, so the text stays empty if there is no log. The log is in
  // Windows-1251: failure messages convert it to UTF-8, while searches in it use _w literals.
  std::string Log() const {
    std::string text;
    ReadWholeFile(dir.File("Dolmex.log"), text);
    return text;
  }

  // As members are destroyed from the last to the first, the declaration releases its tables while
  // the runtime they were opened with still exists, and the folder goes after both.
  TempDir dir;
  TRuntime rt;
  std::vector<std::string> notes;
  std::vector<std::string> opened;
  std::unique_ptr<TCheckDoc> gtd;
};

TEST_F(DocumentBuiltinsTest, TableModeObjectsAndTheDatabaseSide) {
  // GetField('DBRTOVAR\9\G33') names a missing record and gives an empty text, while a missing
  // field gives NOT_FOUND. After SetBlock('DBRTOVAR\2') the bare G33 is read from goods row 2. The
  // sums are 1 + 2 = 3 over G32 and 1.5 + 2 = 3.5 over the linked document. The document and the
  // reference table are each closed by the script that opened them.
  RunUser("GTD",
          "var D: TVornDoc; T: TTbl;\r\n"
          "begin\r\n"
          "  Note(GetField('DBRTOVAR\\2\\G33'));\r\n"
          "  Note(GetField('G071'));\r\n"
          "  Note(GetField('DBRTOVAR\\9\\G33')); Note(GetField('DBRTOVAR\\1\\NOFIELD'));\r\n"
          "  Note(FloatToStr(GetSum('DBRTOVAR', 'G32')));\r\n"
          "  Note(IntToStr(BlocksCount('DBRTOVAR\\')));\r\n"
          "  if SetBlock('DBRTOVAR\\2') then Note(GetField('G33'));\r\n"
          "  if OpenDoc('DS1', D) then begin\r\n"
          "    Note(D.GetField('num')); Note(D.GUID); Note(FloatToStr(D.GetSum('ROW', 'V')));\r\n"
          "    Note(IntToStr(D.BlocksCount('ROW'))); D.CloseDoc;\r\n"
          "  end;\r\n"
          "  if OpenTbl('Codes.dbf', T) then begin\r\n"
          "    Note(IntToStr(T.RecCount)); T.SetRecord('2'); Note(T.GetField('NAME')); T.Close;\r\n"
          "  end;\r\n"
          "  Note(GUID); Note(DocGUID); Note(EdVer); Note(DBName); Note(GetTableField('DocKey'));\r\n"
          "end.\r\n");
  // The reference row holds "Kz" but the script gets "KZ", since reference values arrive in
  // capitals. DocGUID is empty because no electronic document is under check, and DBName and
  // GetTableField are empty in this setup as well.
  EXPECT_EQ(notes, (std::vector<std::string>{"8517120000", "10130010", "", "NOT_FOUND", "3", "2", "8517120000", "77",
                                             "aaaaaaaa-0000-0000-0000-000000000001", "3.5", "2", "2", "KZ",
                                             "bbbbbbbb-0000-0000-0000-000000000002", "", "5220", "", ""}))
      << Win1251ToUtf8(Log());
  // The script named just the kind DS1. The reference was put together from the linked document's
  // GUID and kind code, and it was opened once for the four reads made through D.
  EXPECT_EQ(opened, std::vector<std::string>{"aaaaaaaa-0000-0000-0000-000000000001.DS1"});
  const std::string log = Log();
  EXPECT_NE(log.find("Получение данных из документа "_w), std::string::npos);
  EXPECT_NE(log.find("Значение поля G33: 8517120000"_w), std::string::npos);
}

// The box built-ins case by case, each a script of its own: the text and
// the Variant type of the result, in table mode over the declaration's tables
// and in block mode over an electronic document under check.
TEST_F(DocumentBuiltinsTest, BoxesCaseByCase) {
  // Keep writes into this local vector through a reference, so scripts may call it only while this
  // test body is running. Unlike Note it keeps the Variant type, which a conversion to text would
  // lose.
  std::vector<std::pair<std::string, std::uint16_t>> kept;
  RegisterProc(
      ScriptEngine(rt).Functions, "Keep",
      [&kept](TObjectRef, std::string&, TArgs& args, Variant&) {
        kept.emplace_back(args[0].AsString(), args[0].Type());
      },
      {pkValue}, 0);
  TDocument document(rt, "", "cccccccc-0000-0000-0000-000000000003");
  ASSERT_TRUE(document.LoadFromXml("<INV><NUM>5</NUM><ROW><V>0.1</V></ROW><ROW><V>0.2</V></ROW></INV>", "inv.xml",
                                   false, false));
  // The block flag chooses both the script section and whether the document is handed over. The
  // same built-in then reads either table paths or block paths.
  struct Case {
    bool block;  // an electronic document is under check
    const char* expression;
    const char* text;
    // GetField gives text even for numeric content, GetSum a real number and BlocksCount an
    // integer, whichever mode is on. Names are matched without regard to case, as 'dbrtovar\1\g33'
    // shows. The prefix in 'GTD:DBR\G071' reaches the declaration's table from block mode. In
    // binary 0.1 + 0.2 is slightly more than 0.3, so the expected "0.3" also covers how the sum is
    // turned into text.
    std::uint16_t type;
  } const cases[] = {
      {false, "GetField('DBRTOVAR\\2\\G33')", "8517120000", varString},
      {false, "GetField('dbrtovar\\1\\g33')", "8471300000", varString},
      {false, "GetField('G071')", "10130010", varString},
      {false, "GetField('DBRTOVAR\\9\\G33')", "", varString},
      {false, "GetField('DBRTOVAR\\1\\NOFIELD')", "NOT_FOUND", varString},
      {false, "GetSum('DBRTOVAR', 'G32')", "3", varDouble},
      {false, "GetSum('NOSUCH', 'G32')", "0", varDouble},
      {false, "BlocksCount('DBRTOVAR')", "2", varInteger},
      {false, "BlocksCount('NOSUCH')", "0", varInteger},
      {false, "SetBlock('DBRTOVAR\\2')", "True", varBoolean},
      {false, "SetBlock('DBRTOVAR\\5')", "False", varBoolean},
      {true, "GetField('NUM')", "5", varString},
      {true, "GetField('ROW\\2\\V')", "0.2", varString},
      {true, "GetField('ROW\\3\\V')", "", varString},
      {true, "GetField('\\NUM')", "5", varString},
      {true, "GetSum('ROW', 'V')", "0.3", varDouble},
      {true, "GetSum('', 'NUM')", "5", varDouble},
      {true, "GetSum('NOSUCH', 'V')", "0", varDouble},
      {true, "BlocksCount('ROW')", "2", varInteger},
      {true, "BlocksCount('MAIN')", "1", varInteger},
      {true, "BlocksCount('NOSUCH')", "0", varInteger},
      {true, "SetBlock('ROW\\2')", "True", varBoolean},
      {true, "SetBlock('ROW\\3')", "False", varBoolean},
      {true, "GetField('GTD:DBR\\G071')", "10130010", varString},
  };
  for (const Case& c : cases) {
    // The vector outlives one pass of the loop, and the size check below counts on finding just
    // this case's value.
    kept.clear();
    RunUser(c.block ? "INV" : "GTD", std::string("begin\r\n  Keep(") + c.expression + ");\r\nend.\r\n",
            c.block ? &document : nullptr);
    // A script that stops with an error never reaches Keep and leaves the vector empty. The
    // assertion then prevents reading kept[0], and the log is printed to show the reason.
    ASSERT_EQ(kept.size(), 1u) << c.expression << Win1251ToUtf8(Log());
    EXPECT_EQ(kept[0].first, c.text) << c.expression;
    EXPECT_EQ(kept[0].second, c.type) << c.expression;
  }
}

// With an electronic document under check the paths are block paths.
TEST_F(DocumentBuiltinsTest, BlockModeOverTheElectronicDocument) {
  TDocument document(rt, "", "cccccccc-0000-0000-0000-000000000003");
  ASSERT_TRUE(document.LoadFromXml("<INV><NUM>5</NUM><ROW><V>0.1</V></ROW><ROW><V>0.2</V></ROW></INV>", "inv.xml",
                                   false, false));
  // SetBlock('ROW\2') makes the second row current, so the bare V that follows reads 0.2. The lone
  // backslash names no block and counts 0. DocGUID now has a value, the electronic document's,
  // whereas it is empty in a script of the declaration itself.
  RunUser("INV",
          "begin\r\n"
          "  Note(GetField('NUM')); Note(GetField('ROW\\2\\V')); Note(FloatToStr(GetSum('ROW', 'V')));\r\n"
          "  Note(IntToStr(BlocksCount('ROW'))); Note(IntToStr(BlocksCount('\\')));\r\n"
          "  if SetBlock('ROW\\2') then Note(GetField('V'));\r\n"
          "  Note(GetField('GTD:DBR\\G071')); Note(DocGUID);\r\n"
          "end.\r\n",
          &document);
  EXPECT_EQ(notes, (std::vector<std::string>{"5", "0.2", "0.3", "2", "0", "0.2", "10130010",
                                             "cccccccc-0000-0000-0000-000000000003"}))
      << Win1251ToUtf8(Log());
}

// A table remembered by a selection of an earlier document's script is
// forgotten when the next run starts: a document without tables (an XML
// document) checked after the declaration's tables closed restores none.
TEST_F(DocumentBuiltinsTest, RememberedTableOfAnEarlierDocumentIsNotRestored) {
  // The selection leaves DBRTOVAR remembered beyond this run. That is the pointer the second run
  // must not bring back.
  RunUser("GTD", "begin\r\n  SetBlock('DBRTOVAR\\2');\r\nend.\r\n");
  // The declaration's check ends: its tables close.
  TCheckDoc xml;
  xml.KindCode = "INV";
  // The state is moved to the new document and its table pointer cleared before the declaration is
  // destroyed, so neither points into freed memory.
  rt.CheckState.CurrentDoc = &xml;
  rt.CheckState.CurrentTable = nullptr;
  // This frees the tables, so a remembered DBRTOVAR would now be a dangling pointer. The fixture's
  // declaration is gone from here on, and the rest of the test must not use gtd.
  gtd.reset();
  TDocument document(rt, "", "cccccccc-0000-0000-0000-000000000003");
  ASSERT_TRUE(document.LoadFromXml("<INV><NUM>5</NUM></INV>", "inv.xml", false, false));
  // SetError puts the current table back after its work, which is the step that would use a stale
  // one. Note('done') comes after it to prove that the script went on past that point.
  RunUser("INV", "begin\r\n  SetError('NUM', 'text', '', 1); Note('done');\r\nend.\r\n", &document);
  EXPECT_EQ(notes, std::vector<std::string>{"done"}) << Win1251ToUtf8(Log());
}

}  // namespace
}  // namespace ferian::script

namespace ferian::script {
namespace {

// Reference lookups of the scripts over a reference of the reference folder.
TEST_F(DocumentBuiltinsTest, References) {
  // The last row's key G0799 looks like a box name, but the declaration has no such box. It tells
  // a key that is merely shaped like a box from one that really names it.
  ferian::testing::WriteDbf(dir, "ref/Offices.dbf", "field KOD C 8\nfield NAME C 20\nrow 10005020 | Vnukovo\n"
                                                  "row 10130010 | Sheremetyevo\nrow G0799 | Field-like\n");
  // 'G071' is replaced by the declaration's 10130010 and finds Sheremetyevo, whereas '%%G071' is
  // searched as written and finds nothing. With two key fields the values are paired by position,
  // 643 with KOD and RUSSIA with NAME, and "Russia" matches despite its case. For CSQU305438 the
  // weighted sum is 6185, which leaves 3 on division by 11, so the final digit 3 is accepted and 4
  // refused.
  RunUser("GTD",
          "begin\r\n"
          "  Note(GetFromRef('codes.dbf', 'KOD', '398', 'name'));\r\n"
          "  Note(GetFromRef('codes.dbf', 'KOD,NAME', '643,RUSSIA', 'NAME'));\r\n"
          "  Note(GetFromRef('codes.dbf', 'KOD', '000', 'NAME'));\r\n"
          "  if FindInRef('CODES.DBF', 'KOD', '643') then Note('643');\r\n"
          "  if not FindInRef('CODES.DBF', 'KOD', '111') then Note('no 111');\r\n"
          "  Note(GetFromRef('offices.dbf', 'KOD', 'G071', 'NAME'));\r\n"
          "  Note(GetFromRef('offices.dbf', 'KOD', 'G0799', 'NAME'));\r\n"
          "  Note(GetFromRef('offices.dbf', 'KOD', '%%G071', 'NAME'));\r\n"
          "  if IsContNum('CSQU3054383') then Note('container');\r\n"
          "  if not IsContNum('CSQU3054384') then Note('bad digit');\r\n"
          "  if IsContNum('1234567800') then Note('1234567800');\r\n"
          "  if IsContNum('0000000000') then Note('0000000000');\r\n"
          "  if IsContNum('123456780000') then Note('123456780000');\r\n"
          "end.\r\n");
  // A key value that names a box of the declaration takes the box's value;
  // one that names none, or is written after "%%", is its own value; ten or
  // twelve digits are no container number.
  EXPECT_EQ(notes, (std::vector<std::string>{"KZ", "RUSSIA", "", "643", "no 111", "SHEREMETYEVO", "FIELD-LIKE", "",
                                             "container", "bad digit"}))
      << Win1251ToUtf8(Log());
  // A key that isn't found is an ordinary answer for these lookups, not a finding against the
  // declaration. The tariff lookup differs for a missing table.
  EXPECT_TRUE(gtd->Errors.DocErrors().empty());
}

// A commodity code in a tariff table of the reference folder: a shortened
// code is padded, a row holds from its start date on, and the lookup asks
// nobody.
TEST_F(DocumentBuiltinsTest, CodesInATariffTable) {
  // The second row covers a single code, as both its limits are 8471300000, and it starts on
  // 01.01.2025 without an end date. It shares L1 in the Order field with the starred row above it.
  ferian::testing::WriteDbf(dir, "ref/Licenz.dbf",
                            "field MinCode C 12\nfield MaxCode C 12\nfield Name C 120\nfield Order C 20\n"
                            "field Ref C 30\nfield _date1 D\nfield _date2 D\nfield Condition C 60\n"
                            "field MSG C 20\nfield Code C 10\n"
                            "row * | 1001 | Act | L1\n"
                            "row 8471300000 | 8471300000 | Licence | L1 | | 01.01.2025 |\n");
  struct Case {
    const char* call;
    bool found;
    // '84713' is padded to 8471300000 and falls into the row. The date 20.01.2024 lies before the
    // row's start, so the same code is not found then, and such a plain miss records no finding.
    int finding;  // the code the lookup records, 0 for none
  } const cases[] = {
      {"FindInTRef('LICENZ.DBF', '8471300000', '20.01.2026')", true, 0},
      {"FindInTRef('licenz.dbf', '84713', '20.01.2026')", true, 0},
      {"FindInTRef('LICENZ.DBF', '8517120000', '20.01.2026')", false, 0},
      {"FindInTRef('LICENZ.DBF', '8471300000', '20.01.2024')", false, 0},
      // A missing table: no, and the tariff lookup's own finding 26.
      {"FindInTRef('NOSUCH.DBF', '8471300000', '20.01.2026')", false, 26},
  };
  for (const Case& c : cases) {
    // Notes and findings both pile up over runs, so both are emptied to judge each call by itself.
    notes.clear();
    gtd->Errors.ClearDocErrors();
    RunUser("GTD", std::string("begin\r\n  if ") + c.call + " then Note('yes') else Note('no');\r\nend.\r\n");
    EXPECT_EQ(notes, std::vector<std::string>{c.found ? "yes" : "no"}) << c.call << Win1251ToUtf8(Log());
    const auto& findings = gtd->Errors.DocErrors();
    EXPECT_EQ(findings.size(), c.finding ? 1u : 0u) << c.call;
    // The size above is only expected, so the loop goes on after a mismatch. This guard keeps
    // front() from being called on an empty list.
    if (c.finding && !findings.empty()) {
      EXPECT_EQ(findings.front()->Code, c.finding) << c.call;
    }
  }
}

}  // namespace
}  // namespace ferian::script

namespace ferian::script {
namespace {

// The values of a field over the contracts the declaration lists: each
// document once, an unreadable one logged, the answer cached for the run.
TEST_F(DocumentBuiltinsTest, FieldValuesOverTheLinkedDocuments) {
  // The name is copied into a string of its own before the tables are replaced, since it is needed
  // to open the same header file again.
  const std::string dbr = gtd->Tables->MainTable()->FileName();
  // G441 holds the kind's code, G442 the number and ED_ID the reference. The rows cover a contract
  // listed twice, an invoice to be passed over, a reference ending in "@", and contract K4, for
  // which no document is provided.
  const std::string list = ferian::testing::WriteDbf(
      dir, "doc/DbrTechD.dbf",
      "field G441 C 5\nfield G442 C 20\nfield ED_ID C 60\n"
      "row 03011 | K1 | 11111111-0000-0000-0000-000000000001.CONTRACT\n"
      "row 04021 | I1 | 11111111-0000-0000-0000-000000000003.INVOICE\n"
      "row 03011 | K2 | 11111111-0000-0000-0000-000000000002.CONTRACT@\n"
      "row 03011 | K1 | 11111111-0000-0000-0000-000000000001.CONTRACT\n"
      "row 03011 | K4 | 11111111-0000-0000-0000-000000000004.CONTRACT\n");
  // The table set is built anew with the list beside the header. The goods table is left out, so
  // scripts of this test can't refer to it.
  gtd->Tables = MakeOwned<TDBFBase>(rt);
  ASSERT_TRUE(gtd->Tables->OpenTables(false, {dbr, list}, ""));
  const std::map<std::string, std::string> documents = {
      {"11111111-0000-0000-0000-000000000001.CONTRACT",
       "<CONTRACT><ITEM><CUR>USD</CUR></ITEM><ITEM><CUR>EUR</CUR></ITEM>"
       "<SPEC><ROW><P>1</P></ROW><ROW><P>2</P></ROW></SPEC></CONTRACT>"},
      {"11111111-0000-0000-0000-000000000002.CONTRACT@",
       "<CONTRACT><ITEM><CUR>USD</CUR></ITEM><ITEM><CUR>RUB,</CUR></ITEM><SPEC><ROW><P>2</P></ROW></SPEC></CONTRACT>"},
  };
  // The lambda holds a reference to the local map, so it is usable only until this test returns.
  // Both of its returns have to be of the same type, which is why the miss gives an empty
  // unique_ptr and not nullptr.
  rt.OpenEdDocument = [this, &documents](TRuntime& run, const std::string&, const std::string& reference) {
    // The reference is noted before the lookup, so failed attempts are counted too. The
    // expectation on K4 relies on this.
    opened.push_back(reference);
    const auto it = documents.find(reference);
    if (it == documents.end()) return std::unique_ptr<TDocument>();
    auto document = std::make_unique<TDocument>(run, "", reference.substr(0, 36));
    EXPECT_TRUE(document->LoadFromXml(it->second, "c.xml", false, false));
    return document;
  };
  // The first request joins USD,EUR of the first contract with USD and "RUB," of the second:
  // repeats and the stray comma vanish, and the order of first appearance stays. The second
  // differs only in case and is served from the cache. The third picks the same contracts by their
  // code 03011 and merges 1,2 with 2. An empty kind gives an empty text.
  RunUser("GTD",
          "begin\r\n"
          "  Note(GetFieldByDocs('CONTRACT', 'ITEM\\CUR'));\r\n"
          "  Note(GetFieldByDocs('contract', 'item\\cur'));\r\n"
          "  Note(GetFieldByDocs('03011', 'SPEC\\ROW\\P'));\r\n"
          "  Note(GetFieldByDocs('', 'X'));\r\n"
          "end.\r\n");
  EXPECT_EQ(notes, (std::vector<std::string>{"USD,EUR,RUB", "USD,EUR,RUB", "1,2", ""}));
  // Each document is read once for the run (the unreadable one is tried
  // by each pass); the repeated request read none.
  EXPECT_EQ(opened, (std::vector<std::string>{"11111111-0000-0000-0000-000000000001.CONTRACT",
                                              "11111111-0000-0000-0000-000000000002.CONTRACT@",
                                              "11111111-0000-0000-0000-000000000004.CONTRACT",
                                              "11111111-0000-0000-0000-000000000004.CONTRACT"}));
  std::string log;
  ASSERT_TRUE(ReadWholeFile(rt.UserDir + "Ed2Sum.log", log));
  const std::string guid1 = "11111111-0000-0000-0000-000000000001";
  // This is the log of the first pass. K4 takes number 3 and counts among the three checked
  // although it couldn't be read, while the repeated K1 and the invoice do not count. The GUID is
  // printed without the kind or the "@".
  const std::string expected =
      "Получение значений полей по документам CONTRACT, поле ITEM\\CUR\r\n"_w +
      std::string("Док-т №1,  от , Значения поля CUR: USD,EUR (Guid: "_w) + guid1 + ")\r\n" +
      "Док-т №2,  от , Значения поля CUR: USD,RUB (Guid: 11111111-0000-0000-0000-000000000002)\r\n"_w +
      "Док-т №3, Ошибка чтения документа! (Guid: 11111111-0000-0000-0000-000000000004)\r\n"_w +
      "Всего проверено 3, Список значений: USD,EUR,RUB\r\n"_w;
  // Only the beginning is compared, because the pass over SPEC\ROW\P writes to the same log. That
  // pass is searched for separately below.
  EXPECT_EQ(log.substr(0, expected.size()), expected) << Win1251ToUtf8(log);
  EXPECT_NE(log.find("Значения поля P: 1,2 (Guid: "_w + guid1 + ")"), std::string::npos) << Win1251ToUtf8(log);
}

// A memo field's values split at blanks as well as at commas and semicolons;
// a text field's only at commas and semicolons. The contracts come in the
// maker's own form, typed by the kind's field list.
TEST_F(DocumentBuiltinsTest, MemoValuesSplitAtBlanks) {
  // NOTE is declared as a memo and NUM as a text of 20 characters. This difference in type is what
  // decides where their values are split.
  dir.Write("zorvel.dcf",
            "[CONTRACT.HEADER]\r\nDocFileExt=CTR\r\nDocFileLabel=ZORVCTR\r\nKeyField=NUM\r\n"
            "[CONTRACT.Fields]\r\nNOTE=M\r\nNUM=C(20)\r\n");
  // The field list has to be known before a contract is loaded, otherwise NOTE would not get its
  // memo type from it.
  rt.DocKinds.ReadDcfFile(dir.File("zorvel.dcf"));
  const std::string dbr = gtd->Tables->MainTable()->FileName();
  const std::string list = ferian::testing::WriteDbf(
      dir, "doc/DbrTechD.dbf",
      "field G441 C 5\nfield G442 C 20\nfield ED_ID C 60\n"
      "row 03011 | K1 | 11111111-0000-0000-0000-000000000001.CONTRACT\n"
      "row 03011 | K2 | 11111111-0000-0000-0000-000000000002.CONTRACT\n");
  gtd->Tables = MakeOwned<TDBFBase>(rt);
  ASSERT_TRUE(gtd->Tables->OpenTables(false, {dbr, list}, ""));
  // The values are chosen for the split: NOTE mixes a blank, a semicolon and a double blank, and
  // NUM has blanks inside numbers that must stay whole.
  const std::map<std::string, std::string> documents = {
      {"11111111-0000-0000-0000-000000000001.CONTRACT",
       "<VORNCONTRACT USER=\"B\" VERSION=\"1\"><NUM>K 1</NUM><NOTE>USD EUR;RUB</NOTE></VORNCONTRACT>"},
      {"11111111-0000-0000-0000-000000000002.CONTRACT",
       "<VORNCONTRACT USER=\"B\" VERSION=\"1\"><NUM>K 2,K 3</NUM><NOTE>CNY  USD</NOTE></VORNCONTRACT>"},
  };
  rt.OpenEdDocument = [this, &documents](TRuntime& run, const std::string&, const std::string& reference) {
    opened.push_back(reference);
    const auto it = documents.find(reference);
    if (it == documents.end()) return std::unique_ptr<TDocument>();
    // The kind is given here, unlike in the other openers, so that the document can be matched
    // with its field list. The final true in the load below goes with the maker's form of the XML.
    auto document = std::make_unique<TDocument>(run, "CONTRACT", reference.substr(0, 36));
    EXPECT_TRUE(document->LoadFromXml(it->second, "c.xml", false, true));
    // If the type were not taken from the field list, the split at blanks would fail for a reason
    // hard to see. This check names the cause directly.
    EXPECT_EQ(document->GetBlockFieldType("NOTE"), kFieldMemo);
    return document;
  };
  RunUser("GTD",
          "begin\r\n"
          "  Note(GetFieldByDocs('CONTRACT', 'NOTE'));\r\n"
          "  Note(GetFieldByDocs('CONTRACT', 'NUM'));\r\n"
          "end.\r\n");
  // "USD EUR;RUB" gives three values. "CNY  USD" adds CNY alone, because USD is known already and
  // the double blank makes no empty value. "K 2,K 3" is cut at its comma only.
  EXPECT_EQ(notes, (std::vector<std::string>{"USD,EUR,RUB,CNY", "K 1,K 2,K 3"}));
  // Two fields were asked for in two passes, but each contract was opened once: the second pass
  // used the documents already read.
  EXPECT_EQ(opened.size(), 2u);
}

}  // namespace
}  // namespace ferian::script

namespace ferian::script {
namespace {

// Sums over the contracts the declaration lists: every pending request of a
// kind in one pass, conditions given and gathered (a field named in small
// letters as in capitals), the marker -2 of a condition field with several
// values, and a repeated request answered from the cache.
TEST_F(DocumentBuiltinsTest, SumsOverTheLinkedDocuments) {
  const std::string dbr = gtd->Tables->MainTable()->FileName();
  const std::string list = ferian::testing::WriteDbf(
      dir, "doc/DbrTechD.dbf",
      "field G441 C 5\nfield G442 C 20\nfield ED_ID C 60\n"
      "row 03011 | K1 | 11111111-0000-0000-0000-000000000001.CONTRACT\n"
      "row 03011 | K2 | 11111111-0000-0000-0000-000000000002.CONTRACT\n");
  gtd->Tables = MakeOwned<TDBFBase>(rt);
  ASSERT_TRUE(gtd->Tables->OpenTables(false, {dbr, list}, ""));
  // Each contract has a single CURRENCY, but the two differ, so several values appear only when
  // the contracts are taken together. CUR already takes two values inside the first contract.
  const std::map<std::string, std::string> documents = {
      {"11111111-0000-0000-0000-000000000001.CONTRACT",
       "<CONTRACT><SUMMA>10.10</SUMMA><CURRENCY>USD</CURRENCY>"
       "<ITEM><CUR>USD</CUR><S>3</S></ITEM><ITEM><CUR>EUR</CUR><S>4</S></ITEM></CONTRACT>"},
      {"11111111-0000-0000-0000-000000000002.CONTRACT",
       "<CONTRACT><SUMMA>5</SUMMA><CURRENCY>EUR</CURRENCY><ITEM><CUR>USD</CUR><S>1.5</S></ITEM></CONTRACT>"},
  };
  rt.OpenEdDocument = [this, &documents](TRuntime& run, const std::string&, const std::string& reference) {
    opened.push_back(reference);
    const auto it = documents.find(reference);
    if (it == documents.end()) return std::unique_ptr<TDocument>();
    auto document = std::make_unique<TDocument>(run, "", reference.substr(0, 36));
    EXPECT_TRUE(document->LoadFromXml(it->second, "c.xml", false, false));
    return document;
  };
  // C goes in as the condition and comes out as the values found, so it is set again before each
  // call. Without a condition SUMMA gives 10.1 + 5 = 15.1. 'CUR/USD' adds only the matching items,
  // 3 + 1.5 = 4.5. A field name alone gathers its values, and as these are USD and EUR the sum
  // becomes -2.
  RunUser("GTD",
          "var C: Variant;\r\n"
          "begin\r\n"
          "  C := ''; Note(FloatToStr(GetSumByDocs('CONTRACT', 'SUMMA', C))); Note(C);\r\n"
          "  C := 'currency'; Note(FloatToStr(GetSumByDocs('CONTRACT', 'SUMMA', C))); Note(C);\r\n"
          "  C := 'CURRENCY'; Note(FloatToStr(GetSumByDocs('CONTRACT', 'SUMMA', C))); Note(C);\r\n"
          "  C := 'CUR/USD'; Note(FloatToStr(GetSumByDocs('CONTRACT', 'ITEM\\S', C))); Note(C);\r\n"
          "  C := 'CUR/USD,EUR'; Note(FloatToStr(GetSumByDocs('CONTRACT', 'ITEM\\S', C))); Note(C);\r\n"
          "  C := ''; Note(FloatToStr(GetSumByDocs('contract', 'summa', C))); Note(C);\r\n"
          "  C := ''; Note(FloatToStr(GetSumByDocs('CONTRACT', 'ITEM\\S', C)));\r\n"
          "end.\r\n");
  // 'CUR/USD,EUR' lists both currencies and still ends in -2, so naming several values does not
  // make them summable. The closing 8.5 is 3 + 4 + 1.5, with no condition at all.
  EXPECT_EQ(notes, (std::vector<std::string>{"15.1", "", "-2", "USD,EUR", "-2", "USD,EUR", "4.5", "USD", "-2",
                                             "USD,EUR", "15.1", "", "8.5"}))
      << Win1251ToUtf8(Log());
  // Four passes over the two contracts, each read once for the run; the
  // repeated requests made no pass (the first served the sum of the items).
  EXPECT_EQ(opened.size(), 2u);
  std::string sumLog;
  ASSERT_TRUE(ReadWholeFile(rt.UserDir + "Ed2Sum.log", sumLog));
  // Passes are counted by their heading in the log, since the number of openings can't show them:
  // the documents are kept after the first read. The four are SUMMA together with ITEM\S, then
  // CURRENCY, CUR/USD and CUR/USD,EUR.
  std::size_t passes = 0;
  const std::string passLine = "Получение сумм по документам CONTRACT"_w;
  // Each search starts one character after the last hit. Starting at the hit itself would find the
  // same heading forever.
  for (std::size_t at = sumLog.find(passLine); at != std::string::npos; at = sumLog.find(passLine, at + 1)) ++passes;
  EXPECT_EQ(passes, 4u);
  std::string log;
  ASSERT_TRUE(ReadWholeFile(rt.UserDir + "Ed2Sum.log", log));
  // The first pass already sums ITEM\S, 7 and 1.5, though the script asks for it in its last
  // statement. The requests are thus collected before the pass, not one by one as the calls are
  // reached.
  const std::string expected =
      "Получение сумм по документам CONTRACT\r\n"_w +
      std::string("Док-т №1, SUMMA|=10.1, ITEM\\S=7 (Guid: 11111111-0000-0000-0000-000000000001)\r\n"_w) +
      "Док-т №2, SUMMA|=5, ITEM\\S=1.5 (Guid: 11111111-0000-0000-0000-000000000002)\r\n"_w +
      "Всего проверено 2, общие суммы: SUMMA=15.1, ITEM\\S=8.5, \r\n"_w;
  EXPECT_EQ(log.substr(0, expected.size()), expected) << Win1251ToUtf8(log);
}

}  // namespace
}  // namespace ferian::script

namespace ferian::script {
namespace {

// A document sum of -2 (the gathered condition field took several values in
// that document) keeps the total at -2: a later document's sum is not added
// to the marker.
TEST_F(DocumentBuiltinsTest, TheMarkerOfSeveralValuesStaysForThePass) {
  const std::string dbr = gtd->Tables->MainTable()->FileName();
  const std::string list = ferian::testing::WriteDbf(
      dir, "doc/DbrTechD.dbf",
      "field G441 C 5\nfield G442 C 20\nfield ED_ID C 60\n"
      "row 03011 | K1 | 11111111-0000-0000-0000-000000000001.CONTRACT\n"
      "row 03011 | K2 | 11111111-0000-0000-0000-000000000002.CONTRACT\n"
      "row 03011 | K3 | 11111111-0000-0000-0000-000000000003.CONTRACT\n");
  gtd->Tables = MakeOwned<TDBFBase>(rt);
  ASSERT_TRUE(gtd->Tables->OpenTables(false, {dbr, list}, ""));
  // Only the first contract mixes currencies. The later two have one each and positive sums, 10
  // and 2, which is what could disturb a marker set before them.
  const std::map<std::string, std::string> documents = {
      {"11111111-0000-0000-0000-000000000001.CONTRACT",
       "<CONTRACT><ITEM><CUR>USD</CUR><S>3</S></ITEM><ITEM><CUR>EUR</CUR><S>4</S></ITEM></CONTRACT>"},
      {"11111111-0000-0000-0000-000000000002.CONTRACT", "<CONTRACT><ITEM><CUR>USD</CUR><S>10</S></ITEM></CONTRACT>"},
      {"11111111-0000-0000-0000-000000000003.CONTRACT", "<CONTRACT><ITEM><CUR>USD</CUR><S>2</S></ITEM></CONTRACT>"},
  };
  rt.OpenEdDocument = [&documents](TRuntime& run, const std::string&, const std::string& reference) {
    const auto it = documents.find(reference);
    if (it == documents.end()) return std::unique_ptr<TDocument>();
    auto document = std::make_unique<TDocument>(run, "", reference.substr(0, 36));
    EXPECT_TRUE(document->LoadFromXml(it->second, "c.xml", false, false));
    return document;
  };
  // If the later sums were added to the marker, the answer would be -2 + 10 + 2 = 10, which looks
  // like a real amount. The scripts could then no longer recognise that the values were mixed.
  RunUser("GTD",
          "var C: Variant;\r\n"
          "begin\r\n"
          "  C := 'CUR'; Note(FloatToStr(GetSumByDocs('CONTRACT', 'ITEM\\S', C))); Note(C);\r\n"
          "end.\r\n");
  // C comes back as "USD" here: the EUR of the contract that produced the marker is not among the
  // values returned.
  EXPECT_EQ(notes, (std::vector<std::string>{"-2", "USD"})) << Win1251ToUtf8(Log());
  std::string log;
  ASSERT_TRUE(ReadWholeFile(rt.UserDir + "Ed2Sum.log", log));
  // The same pass also keeps the sum without a condition, 3 + 4 + 10 + 2 = 19. The marker belongs
  // to the request with the condition alone and leaves its neighbour untouched.
  EXPECT_NE(log.find("Всего проверено 3, общие суммы: ITEM\\S=19, ITEM\\S|CUR=-2, \r\n"_w), std::string::npos) << Win1251ToUtf8(log);
}

}  // namespace
}  // namespace ferian::script
