/*
 * Checks how command line parameters become runtime settings, and what is then decided from those
 * settings. Parameters go through SetCommandLine and ParseCommandLine into a TRuntime, which sorts
 * them into paths and a switch string; the switch tests, the document kind, the path faults and
 * the list of unknown switches are read from that runtime, so they come after the parse or after
 * the test has set the fields itself. A second group of functions works on the bare parameter list
 * and needs no runtime. Most tests are tables whose rows each get a new TRuntime, and real files
 * in a temporary folder decide the cases that depend on what exists.
 */
#include "core/startup/cmdline.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

// One row of the parse table: the parameters, then the expected value of each runtime field. The
// expected paths use the same "$" and "%" marks as the parameters; paramString is compared as it
// stands.
struct ParseCase {
  const char* name;
  std::vector<std::string> params;  // "$" stands for the temporary folder, "%" for the current one
  std::string docBaseDir;
  std::string errFileName;
  std::string paramString;
  std::string zrvPath;
  std::string refDir;
  std::string zrvIniPath;
};

// The current folder is given without a closing slash, so one is added for "%". The temporary
// folder's path already ends in one, which is why rows write "$doc.gtd" with no slash between.
std::string Expand(const std::string& text, const std::string& dir) {
  return StringReplace(StringReplace(text, "$", dir), "%", std::filesystem::current_path().string() + "/");
}

// The command line of the parameters ("$" and "%" expanded), parsed.
void Parse(TRuntime& rt, const std::vector<std::string>& params, const std::string& dir) {
  // The program's own name takes place 0, as in a real argv, so the row's parameters start at 1.
  std::vector<std::string> args = {"ferian"};
  for (const std::string& p : params) args.push_back(Expand(p, dir));
  // The pointers are collected in a second pass, once args has stopped growing. Taken during the
  // first loop, they could be left dangling when push_back moves the strings.
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  SetCommandLine(rt, static_cast<int>(argv.size()), argv.data());
  ParseCommandLine(rt);
}

}  // namespace

TEST(CommandLine, ParseTable) {
  TempDir dir;
  // What exists on disk steers the parse: an existing first parameter is taken as the file or
  // folder it is, a missing one becomes a folder. Writing docs/readme is there to create the docs
  // folder.
  dir.Write("doc.gtd", "x");
  dir.Write("zorv/Zrv.ini", "[System]\r\n");
  dir.Write("docs/readme", "x");
  // Order counts among the switches: "/IZrv.ini" after "/ZORV$zorv" is found in that folder, but
  // before it the name is looked up in the current folder and the setting stays empty. File names
  // are matched in any letter case, so "/izrv.ini" yields the Zrv.ini on disk. Folders come out
  // absolute and with a closing slash, as "/REFref" gives "%ref/". Switches that stay in the
  // switch string are put in capitals and joined by blanks: "/oNe" and "/ds2" give "/ONE /DS2".
  const std::vector<ParseCase> cases = {
      {"no parameters", {}, "", "", "", "", "", ""},
      {"first parameter a switch", {"/ONE"}, "", "", "/ONE", "", "", ""},
      {"existing file then a format switch", {"$doc.gtd", "/RTF"}, "$doc.gtd", "", "/RTF", "", "", ""},
      {"missing file becomes a folder",
       {"nosuch.gtd", "out.txt"},
       "%nosuch.gtd/",
       "%out.txt",
       "",
       "",
       "",
       ""},
      {"missing absolute folder", {"$nosuch/docs", "$out.txt"}, "$nosuch/docs/", "$out.txt", "", "", "", ""},
      {"dot parts resolved by name",
       {"$docs/../docs/./", "sub/../p.txt"},
       "$docs/",
       "%p.txt",
       "",
       "",
       "",
       ""},
      // A first parameter that names nothing is a documents folder, whatever it looks like.
      {"--help first is a folder", {"--help"}, "%--help/", "", "", "", "", ""},
      {"-h is no protocol file", {"$doc.gtd", "-h"}, "$doc.gtd", "", "-H", "", "", ""},
      {"-debug first is a folder", {"-debug", "/Log"}, "%-debug/", "", "/LOG", "", "", ""},
      {"-debug after the document", {"$doc.gtd", "-debug", "/Log"}, "$doc.gtd", "", "-DEBUG /LOG", "", "", ""},
      {"existing folder by absolute path", {"$docs", "$out.~GT", "/one"}, "$docs/", "$out.~GT", "/ONE", "", "", ""},
      {"lone /REF lands in the switch string", {"/REF"}, "", "", "/REF", "", "", ""},
      {"switch in any case", {"doc", "p.txt", "/oNe", "/ds2"}, "%doc/", "%p.txt", "/ONE /DS2", "", "", ""},
      {"folders from the command line",
       {"$doc.gtd", "p.txt", "/ZORV$zorv", "/REF /srv/ref ", "/IZrv.ini"},
       "$doc.gtd",
       "%p.txt",
       "",
       "$zorv/",
       "/srv/ref/",
       "$zorv/Zrv.ini"},
      {"bare /I in other letters than the file after /ZORV",
       {"$doc.gtd", "p.txt", "/ZORV$zorv", "/izrv.ini"},
       "$doc.gtd",
       "%p.txt",
       "",
       "$zorv/",
       "",
       "$zorv/Zrv.ini"},
      {"bare /I before /ZORV is looked up in the current folder",
       {"$doc.gtd", "p.txt", "/IZrv.ini", "/ZORV$zorv"},
       "$doc.gtd",
       "%p.txt",
       "",
       "$zorv/",
       "",
       ""},
      {"relative folders become absolute",
       {"$doc.gtd", "/ZORV.", "/REFref"},
       "$doc.gtd",
       "",
       "",
       "%",
       "%ref/",
       ""},
      {"document identifier",
       {"{0F2A5C3E-1B2C-4D5E-8F90-A1B2C3D4E5F6}"},
       "{0F2A5C3E-1B2C-4D5E-8F90-A1B2C3D4E5F6}",
       "",
       "",
       "",
       "",
       ""},
      {"commas make several items", {"/ONE,/D"}, "", "", "/ONE,/D", "", "", ""},
      {"empty parameter is skipped", {"$doc.gtd", "", "/S"}, "$doc.gtd", "", "/S", "", "", ""},
      {"protocol path into a missing folder is the protocol file",
       {"$doc.gtd", "$missing/p.txt", "/TXT"},
       "$doc.gtd",
       "$missing/p.txt",
       "/TXT",
       "",
       "",
       ""},
      {"unknown switch at the protocol position stays a switch",
       {"$doc.gtd", "/XYZ", "/TXT"},
       "$doc.gtd",
       "",
       "/XYZ /TXT",
       "",
       "",
       ""},
      // A path that begins like "/I", "/REF" or "/ZORV" and names nothing is
      // the path it looks like; the switch needs a value of its own after it.
      {"missing folder that begins like /I",
       {"/Inbox/gtd1/", "$p.txt", "/ZORV$zorv", "/TXT"},
       "/Inbox/gtd1/",
       "$p.txt",
       "/TXT",
       "$zorv/",
       "",
       ""},
      {"missing folder that begins like /REF", {"/REFs/gtd1", "$p.txt"}, "/REFs/gtd1/", "$p.txt", "", "", "", ""},
      {"missing folder that begins like /ZORV", {"/ZORVel/gtd1/"}, "/ZORVel/gtd1/", "", "", "", "", ""},
      {"protocol path that begins like /I", {"$doc.gtd", "/Imports/p.txt"}, "$doc.gtd", "/Imports/p.txt", "", "", "", ""},
      {"/ZORV and /I with their values first",
       {"/ZORV$zorv", "/IZrv.ini", "/ONE"},
       "",
       "",
       "/ONE",
       "$zorv/",
       "",
       "$zorv/Zrv.ini"},
      {"/I with an absolute path at the protocol position",
       {"$doc.gtd", "/I$zorv/Zrv.ini"},
       "$doc.gtd",
       "",
       "",
       "",
       "",
       "$zorv/Zrv.ini"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new runtime for each row, so a field that this row leaves unset cannot show the value of
    // the row before.
    TRuntime rt;
    Parse(rt, c.params, dir.Path());
    EXPECT_EQ(rt.DocBaseDir, Expand(c.docBaseDir, dir.Path()));
    EXPECT_EQ(rt.ErrFileName, Expand(c.errFileName, dir.Path()));
    EXPECT_EQ(rt.ParamString, c.paramString);
    EXPECT_EQ(rt.ZrvPath, Expand(c.zrvPath, dir.Path()));
    EXPECT_EQ(rt.RefDir, Expand(c.refDir, dir.Path()));
    EXPECT_EQ(rt.ZrvIniPath, Expand(c.zrvIniPath, dir.Path()));
  }
}

// The log is compared as bytes, with Windows-1251 text and CRLF line ends. What follows the start
// and stop words is left out of the comparison.
TEST(CommandLine, LogLinesOfTheParse) {
  TempDir dir;
  const std::string doc = dir.Write("a.XML", "<x/>");
  TRuntime rt;
  // The log has to be open before the parse, since the parse is what writes the lines checked
  // here.
  ASSERT_TRUE(rt.log.Open(dir.File("Dolmex.log")));
  const char* argv[] = {"ferian", doc.c_str(), "/ONE"};
  SetCommandLine(rt, 3, argv);
  ParseCommandLine(rt);
  // Closed before reading, so that the file holds everything written to it.
  rt.log.Close();
  std::string log;
  ASSERT_TRUE(ReadWholeFile(dir.File("Dolmex.log"), log));
  EXPECT_EQ(log.find("Обработка переданных параметров\r\nСтарт "_w), 0u);
  EXPECT_NE(log.find("ParamStr: ferian " + doc + " /ONE\r\n"), std::string::npos);
  // One search across several lines also fixes their order and shows that an unset protocol file
  // still gets its line, with nothing after the colon.
  EXPECT_NE(log.find("XML File: " + doc + "\r\nErrFileName: \r\nParamString: /ONE\r\nСтоп "_w), std::string::npos);
  // Two line ends in a row: the entry closes with an empty line.
  EXPECT_EQ(log.substr(log.size() - 4), "\r\n\r\n");
}

// A switch matches a whole item of the string, in any letter case. "/U" is therefore not found in
// "/UX", although it is the beginning of it.
TEST(CommandLine, SwitchTestsByItem) {
  TRuntime rt;
  rt.ParamString = "/ONE /RTF /UX";
  EXPECT_TRUE(HasSwitch(rt, "/ONE"));
  EXPECT_TRUE(HasSwitch(rt, "/rtf"));
  EXPECT_FALSE(HasSwitch(rt, "/U"));
  EXPECT_FALSE(HasSwitch(rt, "/S"));
  rt.ParamString.clear();
  EXPECT_FALSE(HasSwitch(rt, "/S"));
  // Names only, never masks, on either side.
  struct Case {
    const char* paramString;
    const char* sw;
    bool want;
  } cases[] = {{"/D?L", "/DEL", false}, {"/*", "/S", false},     {"/*", "/DEL", false}, {"/R*", "/RTF", false},
               {"/DEL", "/D?L", false}, {"/DEL", "/DEL", true}, {"/S /DEL", "/S", true}};
  // One runtime serves all rows here, because the only field set is overwritten each time.
  for (const Case& c : cases) {
    rt.ParamString = c.paramString;
    EXPECT_EQ(HasSwitch(rt, c.sw), c.want) << c.paramString << " " << c.sw;
  }
}

TEST(CommandLine, RawSwitchesAndBatchDecision) {
  using P = std::vector<std::string>;
  // The log switch counts only with a slash. HasRawSwitch, by contrast, takes the bare name and
  // accepts either "/" or "-" before it, but no longer name such as "/debugx".
  EXPECT_TRUE(HasLogSwitch(P{"doc", "/lOG"}));
  EXPECT_FALSE(HasLogSwitch(P{"-Log"}));
  EXPECT_TRUE(HasRawSwitch(P{"-DEBUG"}, "debug"));
  EXPECT_TRUE(HasRawSwitch(P{"/nosqldrv19"}, "NoSqlDrv19"));
  EXPECT_FALSE(HasRawSwitch(P{"/debugx"}, "debug"));

  // A lone "/log" does not make a command line run, since it only asks for the log. "-log" is not
  // that switch, so it counts as a parameter like any other.
  EXPECT_FALSE(IsCommandLineRun(P{}));
  EXPECT_FALSE(IsCommandLineRun(P{"/log"}));
  EXPECT_TRUE(IsCommandLineRun(P{"-log"}));
  EXPECT_TRUE(IsCommandLineRun(P{"/Log", "doc"}));

  // The protocol file is the second parameter. Blanks around it and the letter case of ".~gt" do
  // not matter, but the flag passed as the second argument must be true as well.
  EXPECT_TRUE(IsGtProtocolRun(P{"doc", " prot.~gt "}, true));
  EXPECT_FALSE(IsGtProtocolRun(P{"doc", "prot.~gt"}, false));
  EXPECT_FALSE(IsGtProtocolRun(P{"doc", "prot.txt"}, true));

  // The first "/I" that carries a value wins: the bare "/I" is passed over, "/iX/Zrv.ini" gives
  // its rest as typed, and "/I2" comes too late.
  EXPECT_EQ(SettingsFileParam(P{"doc", "/I", "/iX/Zrv.ini", "/I2"}), "X/Zrv.ini");
  EXPECT_EQ(SettingsFileParam(P{"/I"}), "");
}

// The kind comes from a switch, failing that from the document's extension, and for XML files and
// folders it is GTD.
TEST(CommandLine, DocumentKind) {
  // Stands in for the program's list of kinds. DS1 is left out on purpose of the last row below.
  const auto known = [](std::string_view kind) {
    return AnsiSameText(kind, "DS2") || AnsiSameText(kind, "OPN") || AnsiSameText(kind, "GTD");
  };
  struct Case {
    std::string paramString, docBaseDir, kind;
  };
  // A switch counts only when the list knows it: "/DS2" beats the extension of x.opn, while "/ONE"
  // and "/XYZ" are passed over. The extension is not held against the list, so a.ds1 gives DS1
  // although the list lacks it.
  const std::vector<Case> cases = {
      {"/ONE /DS2", "x.opn", "DS2"},
      {"/ONE", "/base/x.opn", "OPN"},
      {"", "/base/x.Xml", "GTD"},
      {"", "/base/docs/", "GTD"},
      {"/S /XYZ", "a.ds1", "DS1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paramString + " " + c.docBaseDir);
    TRuntime rt;
    rt.ParamString = c.paramString;
    rt.DocBaseDir = c.docBaseDir;
    DeriveDocKindName(rt, known);
    EXPECT_EQ(rt.DocKindName, c.kind);
  }
}

// Braces are optional and hex digits may be in either letter case. The third text has the right
// length but its first dash one place late, so length alone is not enough.
TEST(CommandLine, GuidText) {
  EXPECT_TRUE(IsGuidParam("0f2a5c3e-1b2c-4d5e-8f90-a1b2c3d4e5f6"));
  EXPECT_TRUE(IsGuidParam("{0F2A5C3E-1B2C-4D5E-8F90-A1B2C3D4E5F6}"));
  EXPECT_FALSE(IsGuidParam("0F2A5C3E1-B2C-4D5E-8F90-A1B2C3D4E5F6"));
  EXPECT_FALSE(IsGuidParam("doc.gtd"));
}

TEST(CommandLine, FaultsOfABatchCommandLine) {
  TempDir dir;
  // A declaration program's folder: the program, its table structures and its settings.
  dir.Write("zorv/ZRV.INI", "[System]\r\n");
  // The names differ in letter case from those in the messages (ZORV.EXE, hdr), so this folder
  // passes only if the lookup ignores case.
  dir.Write("zorv/ZORV.EXE", "MZ");
  ForceDirectories(dir.File("zorv/hdr"));
  // Each further folder fails in its own way: bare has no Zrv.ini, noexe no zorv.exe, hdrfile has
  // a plain file called HDR, and other is empty.
  dir.Write("bare/zorv.exe", "MZ");
  ForceDirectories(dir.File("bare/HDR"));
  dir.Write("noexe/Zrv.ini", "[System]\r\n");
  ForceDirectories(dir.File("noexe/HDR"));
  dir.Write("hdrfile/zorv.exe", "MZ");
  dir.Write("hdrfile/Zrv.ini", "[System]\r\n");
  dir.Write("hdrfile/HDR", "x");
  ForceDirectories(dir.File("other"));
  dir.Write("user/Zrv.ini", "[System]\r\n");
  dir.Write("docs/readme", "x");
  dir.Write("elsewhere/Zrv.ini", "[System]\r\n");
  struct Case {
    const char* name;
    std::vector<std::string> params;  // "$" stands for the temporary folder
    bool zrvIniInUserFolder;
    std::string fault;  // empty when the command line serves
  };
  // What a /ZORV folder lacks is gathered into one message, in the order zorv.exe, HDR, Zrv.ini.
  // Zrv.ini is not missed when /I names one elsewhere or the user folder holds one, which is why
  // the same empty folder gives a shorter message in one row than in the next. A document
  // identifier is not checked as a folder.
  const std::vector<Case> cases = {
      {"folders that exist", {"$docs", "$p.txt", "/ZORV$zorv", "/REF$docs"}, false, ""},
      {"document identifier", {"{0F2A5C3E-1B2C-4D5E-8F90-A1B2C3D4E5F6}"}, false, ""},
      {"no documents folder", {"$nosuch", "$p.txt"}, false, "Каталог документов не существует: $nosuch/"_w},
      {"--help names no documents folder", {"--help"}, false, "Каталог документов не существует: %--help/"_w},
      {"a documents folder that begins like /I",
       {"/Inbox/gtd1/", "$p.txt", "/ZORV$zorv"},
       false,
       "Каталог документов не существует: /Inbox/gtd1/"_w},
      {"no /ZORV folder",
       {"$docs", "/ZORV$nosuch"},
       false,
       "Каталог программы \"Зорвел\" не существует: $nosuch/"_w},
      {"/ZORV without Zrv.ini",
       {"$docs", "/ZORV$bare"},
       false,
       "В каталоге программы \"Зорвел\" нет файла Zrv.ini: $bare/"_w},
      {"/ZORV with Zrv.ini named by /I", {"$docs", "/ZORV$bare", "/I$elsewhere/Zrv.ini"}, false, ""},
      {"/ZORV with Zrv.ini in the user folder", {"$docs", "/ZORV$bare"}, true, ""},
      {"/ZORV without zorv.exe",
       {"$docs", "/ZORV$noexe"},
       false,
       "В каталоге программы \"Зорвел\" нет файла zorv.exe: $noexe/"_w},
      {"/ZORV whose HDR is a file",
       {"$docs", "/ZORV$hdrfile"},
       false,
       "В каталоге программы \"Зорвел\" нет каталога HDR: $hdrfile/"_w},
      {"/ZORV of another folder, Zrv.ini in the user folder",
       {"$docs", "/ZORV$other"},
       true,
       "В каталоге программы \"Зорвел\" нет файла zorv.exe, каталога HDR: $other/"_w},
      {"/ZORV of another folder",
       {"$docs", "/ZORV$other"},
       false,
       "В каталоге программы \"Зорвел\" нет файла zorv.exe, каталога HDR, файла Zrv.ini: $other/"_w},
      {"no /REF folder", {"$docs", "/REF$nosuch"}, false, "Каталог справочников не существует: $nosuch/"_w},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRuntime rt;
    // Both folders exist, but only user holds a Zrv.ini; docs serves as a user folder without one.
    rt.UserDir = dir.File(c.zrvIniInUserFolder ? "user/" : "docs/");
    Parse(rt, c.params, dir.Path());
    EXPECT_EQ(CommandLinePathFault(rt), Expand(c.fault, dir.Path()));
  }
}

// Expects the switches that nothing recognises, spelled as the user typed them and not in the
// capitals of the switch string.
TEST(CommandLine, UnknownSwitchesAsTyped) {
  // DS2 is the only kind known here, so "/ds2" passes and "/DS9" is reported.
  const auto known = [](std::string_view kind) { return AnsiSameText(kind, "DS2"); };
  struct Case {
    std::vector<std::string> params;
    std::vector<std::string> unknown;
  };
  // Commas and semicolons split a parameter, and only the unknown part is reported: "/ONE,/Nope"
  // gives "/Nope". Repeats are found in any letter case and the first spelling stays, so "/FOO"
  // after "/Foo" adds nothing. The prefix matters too: "/S" is known but "-s" is not. A bare
  // "/ZORV" has no folder after it and is reported as well.
  const std::vector<Case> cases = {
      {{"/ONE", "/ed2", "/u", "/D", "/R", "/RTF", "/HTM", "/TXT", "/DEL", "/S", "/Log"}, {}},
      {{"/debug", "-DEBUG", "-pg_odbc_log", "/NoSqlDrv19", "-nosqldrv19"}, {}},
      {{"/ds2", "/ONE,/TXT;/DEL"}, {}},
      // A first "--help" is the documents folder; after the document it is a switch.
      {{"--help"}, {}},
      {{"doc", "--help"}, {"--help"}},
      {{"/ONE", "-h"}, {"-h"}},
      {{"/ONE", "-Log"}, {"-Log"}},
      // A ".~GT" run keeps its tables with "-Log".
      {{"doc", "p.~GT", "-Log", "-s"}, {"-s"}},
      {{"doc", "p.~gt", "-log"}, {}},
      {{"/ONE", "-s"}, {"-s"}},
      {{"/ONE,/Nope"}, {"/Nope"}},
      {{"/D?L"}, {"/D?L"}},
      {{"/*"}, {"/*"}},
      {{"/ZORV"}, {"/ZORV"}},
      {{"/DS9"}, {"/DS9"}},
      // Every unknown one, each once, in order.
      {{"doc", "p.txt", "/Foo", "extra", "/ONE,/Nope", "/FOO", "/TXT"}, {"/Foo", "extra", "/Nope"}},
  };
  for (const Case& c : cases) {
    // The rows have no name, so the last parameter labels a failure; each row needs at least one.
    SCOPED_TRACE(c.params.back());
    TRuntime rt;
    Parse(rt, c.params, "");
    // Set by hand between the two calls: it needs the parameters that Parse has stored, and
    // UnknownSwitches depends on it to accept "-Log" in a ".~GT" run.
    rt.GtProtocolMode = IsGtProtocolRun(rt.Params, true);
    EXPECT_EQ(UnknownSwitches(rt, known), c.unknown);
  }
}
