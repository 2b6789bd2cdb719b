// Batch runs in XML mode: the documents path names the kit's XML twin of the
// sample declaration; the program converts it, checks it against its schema
// and checks the converted tables.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/run_program.h"
#include "tests/support/sample_run.h"
#include "tests/support/test_paths.h"

using namespace ferian;
namespace fs = std::filesystem;

namespace {

struct XmlRun : ferian::testing::TSampleRun {
  std::string xml;
  XmlRun() {
    xml = dir.File("docs/gtd1.xml");
    fs::copy_file(std::string(FERIAN_BINARY_DIR) + "/samples/docs/gtd1.xml", xml);
  }
  std::string Twin() const { return Read(xml); }
  void WriteTwin(const std::string& text) const { dir.Write("docs/gtd1.xml", text); }
  // The settings of the next runs: the run log always, and the options given.
  void Settings(const std::vector<std::pair<std::string, std::string>>& options) {
    TIniFile ini(dir.File(UserFolder() + "/Vorn/Zrv/Parvek.ini"));
    ini.WriteString("Options", "Log", "YES");
    for (const auto& [key, value] : options) ini.WriteString("Options", key, value);
  }
  int RunXml(const std::string& protocol, const std::vector<std::string>& switches) {
    std::vector<std::string> args = {xml, dir.File(protocol), "/ZORV" + zorvel};
    args.insert(args.end(), switches.begin(), switches.end());
    return Run(args, 120);
  }
  // The work folder of the runs: every converted folder is gone after a run.
  std::vector<std::string> WorkFolders() const {
    return ListFolders(dir.File(UserFolder() + "-cache/Vorn/Zrv/CHK_TMP/"));
  }
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

TEST(XmlBatchRun, TheTwinGivesTheProtocolOfItsTablesInEveryForm) {
  const std::vector<std::pair<std::string, std::string>> forms = {
      {"/TXT", "p.txt"}, {"/HTM", "p.htm"}, {"/RTF", "p.rtf"}, {"", "p.~GT"}};
  for (const auto& [form, name] : forms) {
    XmlRun run;
    // The XML document nests each goods item's box-44 rows in the item, so
    // its tables list them item by item: the folder's table in that order
    // gives the same record numbers.
    {
      TRuntime rt;
      TDBFFile docs(rt);
      ASSERT_TRUE(docs.OpenTable(run.docs + "DBRTECHD.DBF", false));
      docs.SortRecords("G32", true, false, true);
    }
    std::vector<std::string> switches;
    if (!form.empty()) switches.push_back(form);
    const std::string fromTables = run.Check("dbf-" + name, switches);
    ASSERT_EQ(run.RunXml("xml-" + name, switches), 0) << name;
    EXPECT_EQ(run.Read(run.dir.File("xml-" + name)), fromTables) << name;
    EXPECT_TRUE(run.WorkFolders().empty()) << name;
  }
}

TEST(XmlBatchRun, ConversionAndSchemaStepsAreLogged) {
  XmlRun run;
  run.Settings({});
  ASSERT_EQ(run.RunXml("p.txt", {"/TXT"}), 0);
  const std::string log = run.Log();
  std::size_t at = 0;
  for (const char* line :
       {"Конвертация XML->DBF"_w, "Получение Hdr файлов GTD: Ok"_w, "Получение Hdr файлов OPN: Ok"_w,
        "Создаем структуру:"_w, "DBRTOVAR.dbf: OK"_w, "Конвертация:"_w, "  Конвертация прошла успешно"_w,
        "Проверка XML файла по XSD схеме"_w, "  Проверка выполнена"_w}) {
    const std::size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << Win1251ToUtf8(line) << "\n" << Win1251ToUtf8(log);
    at = found;
  }
}

TEST(XmlBatchRun, AWrongElementGivesItsSchemaLine) {
  XmlRun run;
  std::string twin = run.Twin();
  twin.insert(twin.rfind("</GTD_DECLARATION>"), "  <BOGUS>1</BOGUS>\n");
  run.WriteTwin(twin);
  // Checking goes on after schema errors (the default): the protocol holds the
  // lines of the schema check.
  ASSERT_EQ(run.RunXml("p.txt", {"/TXT"}), 0);
  const std::string protocol = run.Read(run.dir.File("p.txt"));
  EXPECT_TRUE(Has(protocol, "BOGUS")) << Win1251ToUtf8(protocol);
  // The check was done: no line saying it was not.
  EXPECT_FALSE(Has(protocol, "При проверке по XSD схеме возникли ошиби, проверка не выполнена"_w))
      << Win1251ToUtf8(protocol);
  // Told to stop at them, the run checks nothing.
  run.Settings({{"CheckIfStructErr", "NO"}});
  EXPECT_NE(run.RunXml("stopped.txt", {"/TXT"}), 0);
  EXPECT_FALSE(FileExists(run.dir.File("stopped.txt")));
  EXPECT_TRUE(run.WorkFolders().empty());
}

// A document whose file name holds a colon: its schema lines hold the message
// alone, as for any other name.
TEST(XmlBatchRun, AColonInTheFileNameStaysOutOfTheSchemaLine) {
  XmlRun run;
  std::string twin = run.Twin();
  twin.insert(twin.rfind("</GTD_DECLARATION>"), "  <BOGUS>1</BOGUS>\n");
  run.xml = run.dir.File("docs/g:td1.xml");
  run.dir.Write("docs/g:td1.xml", twin);
  ASSERT_EQ(run.RunXml("p.txt", {"/TXT"}), 0);
  const std::string protocol = run.Read(run.dir.File("p.txt"));
  const std::size_t at = protocol.find("BOGUS");
  ASSERT_NE(at, std::string::npos) << Win1251ToUtf8(protocol);
  const std::size_t start = protocol.rfind('\n', at) + 1;
  const std::string line = protocol.substr(start, at - start);
  EXPECT_EQ(line.find("td1.xml"), std::string::npos) << Win1251ToUtf8(line);
  EXPECT_NE(line.find("строка "_w), std::string::npos) << Win1251ToUtf8(line);
}

// Documents that try to make the schema check fetch or expand something: the
// run ends, nothing outside is read into the protocol.
TEST(XmlBatchRun, HostileDocumentsFetchNothing) {
  const std::string secret = "secret-" + std::to_string(::getpid());
  const std::vector<std::pair<std::string, std::function<std::string(const std::string&)>>> cases = {
      {"external entity",
       [&](const std::string& outside) {
         return "<?xml version=\"1.0\"?>\n<!DOCTYPE GTD_DECLARATION [<!ENTITY x SYSTEM \"file://" + outside +
                "\">]>\n<GTD_DECLARATION><G071>&x;</G071></GTD_DECLARATION>\n";
       }},
      {"nested entities",
       [](const std::string&) {
         std::string doctype = "<!ENTITY a0 \"lollollollollol\">";
         for (int i = 1; i < 10; ++i) {
           std::string refs;
           for (int k = 0; k < 10; ++k) refs += "&a" + std::to_string(i - 1) + ";";
           doctype += "<!ENTITY a" + std::to_string(i) + " \"" + refs + "\">";
         }
         return "<?xml version=\"1.0\"?>\n<!DOCTYPE GTD_DECLARATION [" + doctype +
                "]>\n<GTD_DECLARATION><G071>&a9;</G071></GTD_DECLARATION>\n";
       }},
      {"schema location elsewhere",
       [&](const std::string& outside) {
         return "<?xml version=\"1.0\"?>\n<GTD_DECLARATION xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                "xsi:noNamespaceSchemaLocation=\"http://127.0.0.1:9/x.xsd\"><G071>" +
                outside + "</G071></GTD_DECLARATION>\n";
       }},
  };
  for (const auto& [name, make] : cases) {
    XmlRun run;
    run.dir.Write("outside.txt", secret);
    run.WriteTwin(make(run.dir.File("outside.txt")));
    run.RunXml("p.txt", {"/TXT"});
    const std::string protocol = run.Read(run.dir.File("p.txt"));
    EXPECT_FALSE(Has(protocol, secret)) << name;
    EXPECT_FALSE(Has(protocol, "LOLLOLLOL")) << name;
    EXPECT_TRUE(run.WorkFolders().empty()) << name;
  }
}

TEST(XmlBatchRun, ConversionFailuresAreRefusedWithTheirLogLines) {
  struct Case {
    const char* name;
    std::function<void(XmlRun&)> prepare;
    std::string logLine;
  };
  const std::vector<Case> cases = {
      // The command line's own test comes first: a path that is neither file nor folder.
      {"missing file", [](XmlRun& run) { fs::remove(run.xml); }, "Каталог документов не существует: "_w},
      {"malformed", [](XmlRun& run) { run.WriteTwin("<GTD_DECLARATION><G071>1</G07"); },
       "  Конвертация прошла с ошибками"_w},
      {"unknown root", [](XmlRun& run) { run.WriteTwin("<OTHER><A>1</A></OTHER>"); },
       "  Конвертация прошла с ошибками"_w},
      {"no inventory format",
       [](XmlRun& run) {
         const std::string chkdoc = run.dir.File("prog/Parvek/ChkDoc.ini");
         run.dir.Write("prog/Parvek/ChkDoc.ini", StringReplace(run.Read(chkdoc), ",OPN", ""));
       },
       "Получение Hdr файлов документа OPN: Error"_w},
  };
  for (const Case& c : cases) {
    XmlRun run;
    run.Settings({});
    c.prepare(run);
    EXPECT_NE(run.RunXml("p.txt", {"/TXT"}), 0) << c.name;
    EXPECT_FALSE(FileExists(run.dir.File("p.txt"))) << c.name;
    EXPECT_TRUE(Has(run.Log(), c.logLine)) << c.name << "\n" << Win1251ToUtf8(run.Log());
    EXPECT_TRUE(run.WorkFolders().empty()) << c.name;
  }
}

TEST(XmlBatchRun, AValueLongerThanItsFieldIsCutWithALogLine) {
  XmlRun run;
  run.Settings({});
  std::string twin = run.Twin();
  const std::size_t at = twin.find("<G073>");
  ASSERT_NE(at, std::string::npos);
  twin.insert(at + 6, std::string(40, '9'));
  run.WriteTwin(twin);
  run.RunXml("p.txt", {"/TXT"});
  EXPECT_TRUE(Has(run.Log(), "  Значение поля DBR.DBF.G073 обрезано до 7 символов"_w)) << Win1251ToUtf8(run.Log());
}

// A number that does not fit its field is never cut to another number: the
// conversion refuses the document and says which element holds what.
TEST(XmlBatchRun, ANumberThatDoesNotFitItsFieldIsRefusedByItsElement) {
  struct Case {
    const char* name;
    std::function<std::string(const std::string& twin)> change;
    std::string reason;
  };
  const std::vector<Case> cases = {
      {"box 35 of 20 digits",
       [](std::string twin) { return StringReplace(twin, "<G35>420.500</G35>", "<G35>12345678901234567890.5</G35>"); },
       "значение 12345678901234567890.5 элемента GOODSITEM\\G35 не помещается в поле DBRTOVAR.DBF.G35 (N 16.3)"_w},
      {"1,010 goods items",
       [](std::string twin) {
         const std::size_t from = twin.find("  <GOODSITEM>");
         const std::size_t to = twin.find("</GOODSITEM>", from) + 13;
         const std::string item = twin.substr(from, to - from);
         std::string items;
         for (int i = 2; i < 1010; ++i) items += item;
         return twin.insert(to, items);
       },
       "номер 1000 элемента GOODSITEM не помещается в поле DBRTOVAR.DBF.G32 (N 3)"_w},
  };
  for (const Case& c : cases) {
    XmlRun run;
    const std::string twin = run.Twin();
    ASSERT_NE(twin.find("<G35>420.500</G35>"), std::string::npos);
    run.WriteTwin(c.change(twin));
    const std::string errors = run.dir.File("stderr.txt");
    const int code = ferian::testing::RunWithoutDisplay(
        run.exe, {run.xml, run.dir.File("p.txt"), "/ZORV" + run.zorvel, "/TXT"}, run.dir.File(run.UserFolder()),
        run.dir.File(run.UserFolder() + "-cache"), 120, {}, errors);
    EXPECT_EQ(code, 2) << c.name;
    EXPECT_EQ(run.Read(errors), "ferian: " + Win1251ToUtf8("Проверка не выполнена: Конвертация прошла с ошибками: "_w +
                                                           c.reason) + "\n")
        << c.name;
    EXPECT_FALSE(FileExists(run.dir.File("p.txt"))) << c.name;
    EXPECT_TRUE(run.WorkFolders().empty()) << c.name;
  }
}

// A document the conversion cannot read is named by the place where it
// breaks the rules of XML.
TEST(XmlBatchRun, AMalformedDocumentIsRefusedWithItsLineAndColumn) {
  XmlRun run;
  std::string twin = run.Twin();
  // Cut in the middle of the third line of the first goods item.
  const std::size_t item = twin.find("<GOODSITEM>");
  ASSERT_NE(item, std::string::npos);
  std::size_t cut = item;
  for (int line = 0; line < 3; ++line) cut = twin.find('\n', cut) + 1;
  const int lineNo = static_cast<int>(std::count(twin.begin(), twin.begin() + static_cast<std::ptrdiff_t>(cut), '\n')) + 1;
  run.WriteTwin(twin.substr(0, cut + 8));
  const std::string errors = run.dir.File("stderr.txt");
  const int code = ferian::testing::RunWithoutDisplay(
      run.exe, {run.xml, run.dir.File("p.txt"), "/ZORV" + run.zorvel, "/TXT"}, run.dir.File(run.UserFolder()),
      run.dir.File(run.UserFolder() + "-cache"), 120, {}, errors);
  EXPECT_EQ(code, 2);
  const std::string expected =
      "ferian: " + Win1251ToUtf8(std::string("Проверка не выполнена: Конвертация прошла с ошибками: ошибка чтения XML, "_w) +
                                 "строка "_w + std::to_string(lineNo) + ", столбец "_w);
  EXPECT_EQ(run.Read(errors).substr(0, expected.size()), expected) << run.Read(errors);
  EXPECT_FALSE(FileExists(run.dir.File("p.txt")));
}

// An element with more attributes than the bound is refused before libxml2
// reads the document: the schema check names it in the protocol.
TEST(XmlBatchRun, AnElementOfTooManyAttributesIsRefusedBeforeTheSchemaCheck) {
  XmlRun run;
  std::string twin = run.Twin();
  const std::size_t at = twin.find("<G071>");
  ASSERT_NE(at, std::string::npos);
  const int lineNo = static_cast<int>(std::count(twin.begin(), twin.begin() + static_cast<std::ptrdiff_t>(at), '\n')) + 1;
  std::string attributes;
  for (int a = 0; a < 100000; ++a) attributes += " A" + std::to_string(a) + "=\"1\"";
  twin.insert(at + 5, attributes);
  run.WriteTwin(twin);
  ASSERT_EQ(run.RunXml("p.txt", {"/TXT"}), 0);
  const std::string protocol = run.Read(run.dir.File("p.txt"));
  EXPECT_TRUE(Has(protocol, "строка "_w + std::to_string(lineNo) + ": элемент G071 имеет больше 256 атрибутов"_w))
      << Win1251ToUtf8(protocol);
  EXPECT_FALSE(Has(protocol, "При проверке по XSD схеме возникли ошиби, проверка не выполнена"_w));
  EXPECT_TRUE(run.WorkFolders().empty());
}

// Two runs sharing their work folder convert into folders of their own.
TEST(XmlBatchRun, TwoRunsAtOnceBothGiveTheirProtocols) {
  XmlRun first, second;
  const std::string cache = first.dir.File("shared-cache");
  const auto run = [&](XmlRun& r, const std::string& protocol) {
    return ferian::testing::RunWithoutDisplay(r.exe, {r.xml, r.dir.File(protocol), "/ZORV" + r.zorvel, "/TXT"},
                                              r.dir.File("data"), cache, 120);
  };
  int a = -1, b = -1;
  std::thread t1([&] { a = run(first, "a.txt"); });
  std::thread t2([&] { b = run(second, "b.txt"); });
  t1.join();
  t2.join();
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_FALSE(first.Read(first.dir.File("a.txt")).empty());
  EXPECT_EQ(first.Read(first.dir.File("a.txt")), second.Read(second.dir.File("b.txt")));
}
