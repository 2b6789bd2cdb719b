// The check scripts over a checked document: which sections run under which
// switches and options, how a section is cut from its file, the report of a
// script that fails, the host variables TXT and PALWEIGHT, the pre-scan with
// the life of Ed2Sum.log, and the current table kept over a run.
#include "script/checks/scriptrun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <stdexcept>

#include "checklib/declaration/holders.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/files/textfiles.h"
#include "core/findings/checkdoc.h"
#include "core/findings/errlist.h"
#include "core/run/checkdriver.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "script/bindings/units.h"
#include "script/checks/scriptstate.h"
#include "script/engine/engine.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/run_folders.h"
#include "tests/support/temp_dir.h"

namespace ferian::script {
namespace {

using ferian::testing::PrepareRunFolders;
using ferian::testing::TempDir;

// A message box that notes its texts.
struct TNotedBoxes : IMessageUi {
  std::vector<std::string>& Texts;
  explicit TNotedBoxes(std::vector<std::string>& texts) : Texts(texts) {}
  TMsgResult Show(TMsgKind, std::string_view text, TMsgResult) override {
    Texts.emplace_back(text);
    return TMsgResult::Ok;
  }
};

class ScriptRunTest : public ::testing::Test {
 protected:
  ScriptRunTest() {
    PrepareRunFolders(rt, dir);
    rt.messages = std::make_unique<TNotedBoxes>(boxes);
    RegisterScriptChecks(rt);
    // Note(text): what the scripts did, in order.
    RegisterProc(
        ScriptEngine(rt).Functions, "Note",
        [this](TObjectRef, std::string&, TArgs& args, Variant&) { notes.push_back(args[0].AsString()); }, {pkValue},
        0);
    main = MakeDoc("GTD");
    const std::string dbr = ferian::testing::WriteDbf(dir, "doc/DBR.DBF", "field G071 C 8\nrow 1\nrow 2\n");
    const std::string goods =
        ferian::testing::WriteDbf(dir, "doc/DBRTOVAR.DBF", "field G071 C 8\nfield G32 N 3\nrow 1 1\nrow 1 2\n");
    main->Tables = MakeOwned<TDBFBase>(rt);
    EXPECT_TRUE(main->Tables->OpenTables(false, {dbr, goods}, ""));
  }

  static std::unique_ptr<TCheckDoc> MakeDoc(const std::string& kind) {
    auto doc = std::make_unique<TCheckDoc>();
    doc->KindCode = kind;
    doc->KindShortName = kind;
    return doc;
  }
  void WriteMaker(const std::string& text) { dir.Write("prog/Parvek/Script.Chk", text); }
  void WriteUser(const std::string& text) { dir.Write("user/Parvek/MyScript.Chk", text); }
  // A section of three lines that notes the text.
  static std::string Section(const std::string& head, const std::string& note) {
    return "[" + head + "]\r\nbegin\r\n  Note('" + note + "');\r\nend.\r\n";
  }
  std::string Log() const {
    std::string text;
    ReadWholeFile(dir.File("Dolmex.log"), text);
    return text;
  }
  bool LogHas(const std::string& part) const { return Log().find(part) != std::string::npos; }

  TempDir dir;
  TRuntime rt;
  std::vector<std::string> notes;
  std::vector<std::string> boxes;
  std::unique_ptr<TCheckDoc> main;
};

// The maker's section runs only with the SQL database connected, without
// "/ONE" and with the electronic documents on, or with "/ED2"; the user's
// runs unless user criteria are off, and for an electronic document not
// with "/ONE" or electronic documents off unless "/ED2" is given. The
// driver's own calls decide: a DBF declaration and an electronic document.
TEST_F(ScriptRunTest, RunConditions) {
  struct Case {
    bool sqlMode;
    const char* params;
    bool notUseEd2Doc;
    bool checkMainOnly;
    bool notUseUsrErr;
    bool eDocument;
    std::vector<std::string> notes;
  };
  using V = std::vector<std::string>;
  const Case cases[] = {
      {true, "", false, false, false, false, V{"maker", "user"}},
      {false, "", false, false, false, false, V{"user"}},
      {false, "/ED2", false, false, false, false, V{"user"}},
      {true, "/ONE", false, false, false, false, V{"user"}},
      {true, "/ONE /ED2", false, false, false, false, V{"maker", "user"}},
      {true, "/U", false, false, false, false, V{"user"}},
      {true, "/U /ED2", false, false, false, false, V{"maker", "user"}},
      {true, "", true, false, false, false, V{"user"}},
      {true, "", false, true, false, false, V{"user"}},
      {true, "", false, false, true, false, V{"maker"}},
      {true, "", false, false, false, true, V{"maker", "user"}},
      {false, "", false, false, false, true, V{"user"}},
      {true, "/ONE", false, false, false, true, V{}},
      {true, "/ONE /ED2", false, false, false, true, V{"maker", "user"}},
      {true, "", true, false, false, true, V{}},
      {true, "", false, true, false, true, V{}},
      {true, "", false, false, true, true, V{"maker"}},
  };
  WriteMaker(Section("GTD", "maker") + Section("STATICFORM", "maker"));
  WriteUser(Section("GTD", "user") + Section("STATICFORM", "user"));
  for (const Case& c : cases) {
    notes.clear();
    rt.GTDSetup.SqlMode = c.sqlMode;
    rt.ParamString = c.params;
    rt.settings.NotUseEd2Doc = c.notUseEd2Doc;
    rt.settings.CheckMainOnly = c.checkMainOnly;
    rt.settings.NotUseUsrErr = c.notUseUsrErr;
    if (c.eDocument) {
      TCheckDoc xml;
      xml.KindCode = "STATICFORM";
      xml.Model = MakeOwned<TDocument>(rt, "STATICFORM");
      ASSERT_TRUE(xml.Model->LoadFromXml("<STATICFORM><A>1</A></STATICFORM>", "form.xml", false, false));
      EXPECT_TRUE(RunXmlDocumentCheck(rt, xml));
    } else {
      EXPECT_TRUE(RunDocumentCheck(rt, *main));
    }
    EXPECT_EQ(notes, c.notes) << c.sqlMode << " '" << c.params << "' " << c.notUseEd2Doc << c.checkMainOnly
                              << c.notUseUsrErr << c.eDocument;
  }
  EXPECT_TRUE(LogHas(" Запуск скрипта по документу GTD"_w));
  EXPECT_TRUE(LogHas(" Запуск пользовательского скрипта из "_w + rt.UserDir + "Parvek/MyScript.Chk по документу GTD"_w));
  EXPECT_TRUE(LogHas(" Сформирована процедура проверки, всего: 3 строк"_w));
  EXPECT_TRUE(LogHas(" Проверка скриптом закончена"_w));
}

// The user's file of the program's Parvek folder serves when the user
// folder has none; names are found in any letter case; a missing file or
// section is one log line.
TEST_F(ScriptRunTest, FilesAndMissingSections) {
  dir.Write("prog/Parvek/myscript.chk", Section("GTD", "program user script"));
  RunDocumentScripts(rt, "GTD", nullptr);
  EXPECT_EQ(notes, std::vector<std::string>{"program user script"});
  WriteUser(Section("DS1", "user"));
  RunDocumentScripts(rt, "GTD", nullptr);
  EXPECT_TRUE(LogHas("Пользовательский скрипт для документа GTD не описан"_w));
  rt.GTDSetup.SqlMode = true;
  RunDocumentScripts(rt, "GTD", nullptr);
  EXPECT_TRUE(LogHas("Скрипт для документа GTD не описан"_w));
  EXPECT_EQ(notes.size(), 1u);
}

// The script engine is made for a section that runs, not for a file without
// the document's section: such a run costs no engine, and writes its log
// line all the same.
TEST(ScriptRunEngine, MadeOnlyForASectionThatRuns) {
  TempDir dir;
  TRuntime rt;
  PrepareRunFolders(rt, dir);
  RegisterScriptChecks(rt);
  dir.Write("user/Parvek/MyScript.Chk", "[DS1]\r\nbegin\r\n  x := 1;\r\nend.\r\n");
  RunDocumentScripts(rt, "GTD", nullptr);
  EXPECT_EQ(rt.FindState<TScriptEngine>(), nullptr);
  std::string log;
  ReadWholeFile(dir.File("Dolmex.log"), log);
  EXPECT_NE(log.find("Пользовательский скрипт для документа GTD не описан"_w), std::string::npos);
  dir.Write("user/Parvek/MyScript.Chk", "[GTD]\r\nbegin\r\n  x := 1;\r\nend.\r\n");
  RunDocumentScripts(rt, "GTD", nullptr);
  EXPECT_NE(rt.FindState<TScriptEngine>(), nullptr);
}

// Sections: found by kind or file extension without regard to case and
// blanks; ended by the next line that begins with "[" after blanks; one or
// two lines do not run.
TEST_F(ScriptRunTest, SectionsOfTheFile) {
  struct Case {
    const char* what;
    std::string text;
    bool loads;
    std::size_t lines;
  };
  const Case cases[] = {
      {"by kind, case and blanks", "x\r\n  [gtd]  \r\nbegin\r\n  Note('a');\r\nend.\r\n", true, 3},
      {"LF lines", "[GTD]\nbegin\nNote('a');\nend.\n", true, 3},
      {"ended by a header", "[GTD]\r\nbegin\r\nNote('a');\r\nend.\r\n[DS1]\r\nbegin\r\nend.\r\n", true, 3},
      {"ended by an indented bracket", "[GTD]\r\nbegin\r\nNote('a');\r\nend.\r\n [x]\r\nmore\r\n", true, 3},
      {"two lines", "[GTD]\r\nbegin\r\nend.\r\n[DS1]\r\n", false, 2},
      {"no section", "[DS1]\r\nbegin\r\nNote('a');\r\nend.\r\n", false, 0},
      {"empty file", "", false, 0},
  };
  for (const Case& c : cases) {
    WriteUser(c.text);
    TScriptObject script(rt, UserScriptFile(rt));
    EXPECT_EQ(script.LoadSection("GTD"), c.loads) << c.what;
    EXPECT_EQ(script.Lines().size(), c.lines) << c.what;
  }
  TScriptObject missing(rt, dir.File("none.chk"));
  EXPECT_FALSE(missing.LoadSection("GTD"));
}

// The quoted line of a report: the message's first parenthesised number
// names a line of the section from 1 to its count less one.
TEST(ScriptErrorReport, QuotedLine) {
  const std::string head = std::string("Документ GTD Ошибка в скрипте: "_w) + "\n\r";
  std::vector<std::string> twelve;
  for (int i = 1; i <= 12; ++i) twelve.push_back("  line " + std::to_string(i) + "  ");
  std::vector<std::string> thirteen = twelve;
  thirteen.push_back("line 13");
  const std::string message = "Syntax error in  (12): Unknown identifier.";
  EXPECT_EQ(ScriptErrorReport("GTD", message, twelve), head + message);
  EXPECT_EQ(ScriptErrorReport("GTD", message, thirteen),
            head + message + "\n\r\n\r" + std::string("Строка 12 :"_w) + "\n\rline 12");
  EXPECT_EQ(ScriptErrorReport("GTD", "Error (0): x", thirteen), head + "Error (0): x");
  EXPECT_EQ(ScriptErrorReport("GTD", "Error (-1): x", thirteen), head + "Error (-1): x");
  EXPECT_EQ(ScriptErrorReport("GTD", "Error (1", thirteen), head + "Error (1" + "\n\r\n\r" + std::string("Строка 1 :"_w) + "\n\rline 1");
  EXPECT_EQ(ScriptErrorReport("GTD", "no number", thirteen), head + "no number");
}

// A script that does not compile or fails is reported in the log, or with
// "/ED2" in an error box only; the check goes on and what the script did
// before stays.
TEST_F(ScriptRunTest, ScriptErrorsAreReported) {
  WriteUser("[GTD]\r\nbegin\r\n  Note('before');\r\n  Unknown(1);\r\nend.\r\n"
            "[DS1]\r\nvar A: Integer;\r\nbegin\r\n  Note('before');\r\n  A := 1 div 0;\r\nend.\r\n");
  RunDocumentScripts(rt, "GTD", nullptr);
  EXPECT_TRUE(LogHas(std::string("Ошибка обработки скрипта [GTD]:"_w) + "\n\r" + "Документ GTD Ошибка в скрипте: "_w)) << Log();
  RunDocumentScripts(rt, "DS1", nullptr);
  EXPECT_TRUE(LogHas(std::string("Ошибка обработки скрипта [DS1]:"_w) + "\n\r" + "Документ DS1 Ошибка в скрипте: "_w)) << Log();
  EXPECT_EQ(notes, std::vector<std::string>{"before"});
  EXPECT_TRUE(boxes.empty());

  rt.ParamString = "/ED2";
  const std::size_t logSize = Log().size();
  RunDocumentScripts(rt, "DS1", nullptr);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind(std::string("Документ DS1 Ошибка в скрипте: "_w) + "\n\r", 0), 0u) << boxes[0];
  EXPECT_EQ(Log().find("Ошибка обработки скрипта [DS1]"_w, logSize), std::string::npos);
  EXPECT_EQ(notes, (std::vector<std::string>{"before", "before"}));
}

// A stop of the check while a script loops ends the script at its next poll
// as the check's stop: no script error in the log, no box with "/ED2", and
// the stop flag stays for the driver to report.
TEST_F(ScriptRunTest, AStopOfTheCheckIsNoScriptError) {
  RegisterProc(
      ScriptEngine(rt).Functions, "StopTheCheck",
      [this](TObjectRef, std::string&, TArgs&, Variant&) { rt.CheckAborted = true; }, {pkValue}, 0);
  WriteUser("[GTD]\r\nvar N: Integer;\r\nbegin\r\n  Note('before');\r\n  StopTheCheck(1);\r\n"
            "  while True do N := N + 1;\r\nend.\r\n");
  for (const char* switches : {"", "/ED2"}) {
    SCOPED_TRACE(switches);
    rt.ParamString = switches;
    rt.CheckAborted = false;
    notes.clear();
    const std::size_t logSize = Log().size();
    RunDocumentScripts(rt, "GTD", nullptr);
    EXPECT_TRUE(rt.CheckAborted);
    EXPECT_EQ(notes, std::vector<std::string>{"before"});
    EXPECT_TRUE(boxes.empty()) << boxes.front();
    const std::string log = Log().substr(logSize);
    EXPECT_EQ(log.find("Ошибка обработки скрипта"_w), std::string::npos) << Win1251ToUtf8(log);
    EXPECT_EQ(log.find("stopped by the user"), std::string::npos) << Win1251ToUtf8(log);
  }
}

// TXT is the %TXT text of the next message; PALWEIGHT the pallet weight of
// the goods declaration, of the declaration a linked document belongs to,
// and 0 for a transit declaration.
TEST_F(ScriptRunTest, HostVariables) {
  WriteUser("[GTD]\r\nbegin\r\n  Note(TXT);\r\n  txt := 'abc';\r\n  Note(PalWeight);\r\n  PALWEIGHT := 5;\r\n"
            "  Note(PALWEIGHT);\r\nend.\r\n" +
            Section("DS1", "ds") + "[TD1]\r\nbegin\r\n  Note(PALWEIGHT);\r\nend.\r\n");
  auto info = std::make_unique<TGtdInfo>();
  info->PalletWeight = 12.5;
  main->Holder = std::move(info);
  rt.CheckState.CurrentDoc = main.get();
  rt.CheckState.ObjectText = "old";
  RunDocumentScripts(rt, "GTD", nullptr);
  EXPECT_EQ(notes, (std::vector<std::string>{"old", "12.5", "12.5"}));
  EXPECT_EQ(rt.CheckState.ObjectText, "abc");

  WriteUser("[DS1]\r\nbegin\r\n  Note(PALWEIGHT);\r\nend.\r\n[TD1]\r\nbegin\r\n  Note(PALWEIGHT);\r\nend.\r\n");
  main->Linked.push_back(MakeDoc("DS1"));
  main->Linked.back()->Parent = main.get();
  rt.CheckState.CurrentDoc = main->Linked.back().get();
  RunDocumentScripts(rt, "DS1", nullptr);
  auto transit = MakeDoc("TD1");
  rt.CheckState.CurrentDoc = transit.get();
  RunDocumentScripts(rt, "TD1", nullptr);
  EXPECT_EQ(notes, (std::vector<std::string>{"old", "12.5", "12.5", "12.5", "0"}));
}

// The table current when a run begins is current again at its record
// afterwards; the section itself starts at record 1 of the main table.
TEST_F(ScriptRunTest, StartTableIsRestored) {
  WriteUser(Section("GTD", "x"));
  rt.CheckState.CurrentDoc = main.get();
  TDBFFile* goods = main->Tables->FindTable("DBRTOVAR.DBF");
  ASSERT_NE(goods, nullptr);
  ASSERT_TRUE(goods->GoToRecord(2));
  rt.CheckState.CurrentTable = goods;
  RunDocumentScripts(rt, "GTD", nullptr);
  EXPECT_EQ(rt.CheckState.CurrentTable, goods);
  EXPECT_EQ(goods->RecNo(), 2);
  const TScriptCheckState& state = ScriptCheckState(rt);
  EXPECT_EQ(state.StartTable, goods);
  EXPECT_EQ(state.RememberedTable, goods);
  EXPECT_EQ(state.RememberedRecord, 2);
  EXPECT_EQ(state.ScriptCode, kPlainTextCode);
}

// The pre-scan takes the first call of a line with literal arguments (a
// sum's second argument ends at the comma before its condition); the
// log is made only when a call is found, once per run, and goes with the
// caches at the end of the run, also when the run ends by an exception.
TEST_F(ScriptRunTest, PrescanAndTheSumLog) {
  PrescanDocsCalls(rt, {"A := 1;"});
  TScriptCheckState& state = ScriptCheckState(rt);
  EXPECT_EQ(state.SumLogHandle, -1);
  EXPECT_FALSE(FileExists(rt.UserDir + "Ed2Sum.log"));
  PrescanDocsCalls(rt, {
                           "S := GetSumByDocs('03011', 'GOODS\\Sum', C) + GetSumByDocs('03012', 'X', D);",
                           "s := getsumbydocs( '03011' , 'goods\\sum' , C);",
                           "S := GetSumByDocs(K, 'X', C);",
                           "S := GetSumByDocs('', 'X', C);",
                           "S := GetSumByDocs('03012', 'X');",
                           "F := GetFieldByDocs('E3DP', 'Main\\Num');",
                           "F := GetFieldByDocs('E3DP', Path);",
                       });
  ASSERT_TRUE(state.SumCache && state.FieldCache);
  ASSERT_EQ(state.SumCache->Count(), 1);
  EXPECT_EQ(state.SumCache->Entries()[0], (std::pair<std::string, std::string>{"03011|GOODS\\SUM", "?"}));
  ASSERT_EQ(state.FieldCache->Count(), 1);
  EXPECT_EQ(state.FieldCache->Entries()[0].first, "E3DP|MAIN\\NUM");
  const int handle = state.SumLogHandle;
  EXPECT_NE(handle, -1);
  struct stat info {};
  ASSERT_EQ(::stat((rt.UserDir + "Ed2Sum.log").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  PrescanDocsCalls(rt, {"S := GetSumByDocs('1', '22', C);"});
  EXPECT_EQ(state.SumLogHandle, handle);

  // The driver frees them when the run ends, by an exception too.
  rt.Checkers.Register("GTD", [](TRuntime&, TCheckDoc&) { throw std::runtime_error("checker failed"); });
  EXPECT_THROW(RunDocumentCheck(rt, *main), std::runtime_error);
  EXPECT_EQ(state.SumLogHandle, -1);
  EXPECT_FALSE(state.SumCache);
  EXPECT_FALSE(state.FieldCache);
}

// A link planted under the log's name is replaced, never written through.
TEST_F(ScriptRunTest, SumLogReplacesAPlantedLink) {
  dir.Write("target.txt", "keep");
  ASSERT_EQ(::symlink(dir.File("target.txt").c_str(), (rt.UserDir + "Ed2Sum.log").c_str()), 0);
  PrescanDocsCalls(rt, {"S := GetSumByDocs('A1', 'B1', C);"});
  ASSERT_NE(ScriptCheckState(rt).SumLogHandle, -1);
  WriteHandleText(ScriptCheckState(rt).SumLogHandle, "line\r\n");
  FreeScriptCaches(rt);
  std::string target;
  ASSERT_TRUE(ReadWholeFile(dir.File("target.txt"), target));
  EXPECT_EQ(target, "keep");
  struct stat info {};
  ASSERT_EQ(::lstat((rt.UserDir + "Ed2Sum.log").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
}

// A user's check script, run as a check runs it with the data classes the
// program starts, edits a record of a table and then filters the table: the
// switch of the filter posts the edit, so that the table and its file keep it.
TEST(ScriptRunData, AnEditBeforeFilteringIsKept) {
  TempDir dir;
  TRuntime rt;
  PrepareRunFolders(rt, dir);
  bindings::InstallBindingUnits(rt);
  RegisterScriptChecks(rt);
  std::vector<std::string> notes;
  RegisterProc(
      ScriptEngine(rt).Functions, "Note",
      [&notes](TObjectRef, std::string&, TArgs& args, Variant&) { notes.push_back(args[0].AsString()); },
      {pkValue}, 0);
  const std::string marks = ferian::testing::WriteDbf(
      dir, "ref/MARKS.DBF", "field CODE C 3\nfield NAME C 10\nrow A | one\nrow B | two\n");
  std::string script =
      "[GTD]\r\nvar T: TTable; F: TField;\r\nbegin\r\n  T := TTable.Create(nil);\r\n  T.TableName := '@';\r\n"
      "  T.Open;\r\n  F := T.FieldByName('NAME');\r\n  T.Edit;\r\n  F.AsString := 'edited';\r\n"
      "  T.Filter := \"[CODE] = 'A'\";\r\n  T.Filtered := True;\r\n"
      "  Note(F.AsString);\r\n  T.Free;\r\nend.\r\n";
  script.replace(script.find('@'), 1, marks);
  dir.Write("user/Parvek/MyScript.Chk", script);
  RunDocumentScripts(rt, "GTD", nullptr);
  std::string log;
  ReadWholeFile(dir.File("Dolmex.log"), log);
  EXPECT_EQ(notes, std::vector<std::string>{"edited"}) << Win1251ToUtf8(log);
  TDBFFile table(rt);
  ASSERT_TRUE(table.OpenTable(marks, false));
  ASSERT_TRUE(table.GoToRecord(1));
  EXPECT_EQ(table.GetFieldText("NAME"), "edited");
}

// Bad script files end in a clear log line and nothing else.
TEST_F(ScriptRunTest, BadScriptFiles) {
  struct Case {
    const char* what;
    std::string text;
    std::string logLine;
  };
  std::string binary = "[GTD]\r\n";
  for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
  binary += "\r\nbegin\r\nend.\r\n";
  std::string longLine = "[GTD]\r\nbegin\r\n  Note('" + std::string(5 * 1024 * 1024, 'x') + "');\r\nend.\r\n";
  std::string manyLines = "[GTD]\r\nvar N: Integer;\r\nbegin\r\n";
  for (int i = 0; i < 100000; ++i) manyLines += "  N := N + 1;\r\n";
  manyLines += "  Note(IntToStr(N));\r\nend.\r\n";
  const Case cases[] = {
      {"binary bytes", binary, "Ошибка обработки скрипта [GTD]:"_w},
      {"no section", "begin\r\nNote('x');\r\nend.\r\n", "Пользовательский скрипт для документа GTD не описан"_w},
      {"unclosed comment", "[GTD]\r\nbegin\r\n { Note('x');\r\nend.\r\n", "Ошибка обработки скрипта [GTD]:"_w},
      {"a 5 MB line", longLine, "Проверка скриптом закончена"_w},
      {"100,000 lines", manyLines, "Проверка скриптом закончена"_w},
  };
  for (const Case& c : cases) {
    WriteUser(c.text);
    const std::size_t before = Log().size();
    RunDocumentScripts(rt, "GTD", nullptr);
    EXPECT_NE(Log().find(c.logLine, before), std::string::npos) << c.what;
  }
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].size(), 5u * 1024 * 1024);
  EXPECT_EQ(notes[1], "100000");
}

}  // namespace
}  // namespace ferian::script
