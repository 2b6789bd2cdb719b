#include "core/run/checkrun.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/documents/document.h"
#include "core/findings/checkdoc.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/zorvel/docslist.h"
#include "core/dbf/doctables.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/run/mainwindow.h"
#include "core/run/structcheck.h"
#include "core/refs/reflookup.h"
#include "core/text/text.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/served_operator_register.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;
using ferian::testing::WriteDbf;

namespace {

const char8_t* const kDbr =
    u8"field G071 C 8\nfield G072 C 10\nfield G073 C 7\nfield G011 C 2\n"
    u8"row 10130010 | 20.01.2026 | 0000123 | ИМ\n"
    u8"row 10130010 | 21.01.2026 | 0000124 | ИМ\n";
const char* const kTovar =
    "field G071 C 8\nfield G072 C 10\nfield G073 C 7\nfield G32 N 3\n"
    "row 10130010 | 20.01.2026 | 0000123 | 1\n"
    "row 10130010 | 20.01.2026 | 0000123 | 2\n"
    "row 10130010 | 21.01.2026 | 0000124 | 1\n";
const char* const kSbrHead =
    "field G071 C 8\nfield G072 C 10\nfield G073 C 7\nfield FORMADTC C 1\nfield NMET C 1\n";

struct Fixture {
  TempDir dir;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> ctx;

  Fixture() {
    rt.DocBaseDir = dir.File("docs/");
    rt.ParvekDir = dir.File("prog/");
    TDocInfo gtd;
    gtd.Code = "GTD";
    gtd.FullName = "Декларация на товары"_w;
    gtd.ShortName = "ДТ"_w;
    gtd.Files = {"DBR.DBF", "DBRTOVAR.DBF"};
    gtd.AddDocs = {"DS1", "DS2", "GTD"};
    rt.DocsList.Kinds.push_back(gtd);
    for (const char* code : {"DS1", "DS2"}) {
      TDocInfo ds;
      ds.Code = code;
      ds.FullName = ds.ShortName = code;
      ds.Files = {"SBRHEAD.DBF"};
      rt.DocsList.Kinds.push_back(ds);
    }
    // No formats: the structure check has no reference tables here.
    rt.FindFormatTables = [](TRuntime&, const std::string&) {
      return std::vector<std::string>{"DBR.DBF", "DBRTOVAR.DBF", "SBRHEAD.DBF"};
    };
    WriteDbf(dir, "docs/dbr.dbf", std::u8string_view(kDbr));
    WriteDbf(dir, "docs/DBRTOVAR.DBF", kTovar);
  }
  const TDocInfo& Kind(const char* code) { return *rt.DocsList.FindDocKind(code); }
  bool Prepare() { return PrepareCheckDoc(rt, Kind("GTD"), nullptr, ctx, 1); }
};

}  // namespace

TEST(CheckRun, MainDocumentIsTheFirstOfTheFolder) {
  Fixture fx;
  ASSERT_TRUE(fx.Prepare());
  ASSERT_NE(MainTable(*fx.ctx), nullptr);
  EXPECT_EQ(MainTable(*fx.ctx)->RecordCount(), 1);
  EXPECT_EQ(fx.ctx->Tables->FindTable("DBRTOVAR.DBF")->RecordCount(), 2);
  EXPECT_NE(fx.ctx->KeyText.find("0000123"), std::string::npos);
  EXPECT_EQ(fx.ctx->Errors.Owner, fx.ctx.get());
  EXPECT_TRUE(fx.ctx->Linked.empty());  // no value declarations in the folder
  EXPECT_EQ(fx.ctx->FileNames.size(), 3u);
}

TEST(CheckRun, EmptyFolderGivesTheMessageAndNoContext) {
  Fixture fx;
  WriteDbf(fx.dir, "docs/dbr.dbf", "field G071 C 8\n");
  EXPECT_FALSE(fx.Prepare());
  const auto& shown = static_cast<THeadlessMessages&>(*fx.rt.messages).Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "Нет ни одного документа для проверки (база ДТ пуста)"_w);
}

TEST(CheckRun, ValueDeclarationsOfTheRightFormAreLinkedOnce) {
  struct Case {
    const char* rows;
    std::vector<std::string> linked;
    const char* chkDoc = "prog/ChkDoc.ini";
  };
  const Case cases[] = {
      // import, form 1: DS1; the DS2 of the list does not fit.
      {"row 10130010 | 20.01.2026 | 0000123 | 1 | 1\n", {"DS1"}},
      // form 2: only DS2 fits.
      {"row 10130010 | 20.01.2026 | 0000123 | 2 | 2\n", {"DS2"}},
      // two value declarations under one key: the second takes its own form.
      {"row 10130010 | 20.01.2026 | 0000123 | 1 | 1\nrow 10130010 | 20.01.2026 | 0000123 | 2 | 2\n",
       {"DS1", "DS2"}},
      // the program's kind list in other letters: found all the same.
      {"row 10130010 | 20.01.2026 | 0000123 | 1 | 1\nrow 10130010 | 20.01.2026 | 0000123 | 2 | 2\n",
       {"DS1", "DS2"}, "prog/chkdoc.ini"},
  };
  for (const auto& c : cases) {
    Fixture fx;
    WriteDbf(fx.dir, "docs/SBRHEAD.DBF", std::string(kSbrHead) + c.rows);
    // SetDtsKindVariant reads the names of the forms from the program's kind list.
    fx.dir.Write(c.chkDoc, "[DS2]\r\nShortName=DS2\r\n");
    ASSERT_TRUE(fx.Prepare());
    std::vector<std::string> kinds;
    for (const auto& l : fx.ctx->Linked) {
      kinds.push_back(l->KindCode);
      EXPECT_EQ(l->Parent, fx.ctx.get());
    }
    EXPECT_EQ(kinds, c.linked) << c.rows;
  }
}

TEST(CheckRun, LinkedKindsCountedOnce) {
  Fixture fx;
  EXPECT_EQ(CountLinkedKinds(fx.rt, fx.Kind("GTD")), 3);
}

TEST(CheckRun, StructureOfMainAndLinkedDocuments) {
  Fixture fx;
  WriteDbf(fx.dir, "docs/SBRHEAD.DBF", std::string(kSbrHead) + "row 10130010 | 20.01.2026 | 0000123 | 1 | 1\n");
  fx.rt.HdrDir = fx.dir.File("HDR/");
  WriteDbf(fx.dir, "HDR/DBR.DBF", "field G071 C 8\nfield G072 C 10\nfield G073 C 7\nfield G011 C 2\n");
  WriteDbf(fx.dir, "HDR/DBRTOVAR.DBF", "field G071 C 8\nfield G072 C 10\nfield G073 C 7\nfield G32 N 3\n");
  WriteDbf(fx.dir, "HDR/SBRHEAD.DBF", "field G071 C 8\nfield G072 C 10\nfield G073 C 7\nfield FORMADTC C 2\nfield NMET C 1\n");
  ASSERT_TRUE(fx.Prepare());
  ASSERT_EQ(fx.ctx->Linked.size(), 1u);
  EXPECT_FALSE(CheckDocStructure(fx.rt, *fx.ctx));
  EXPECT_TRUE(fx.ctx->Errors.HdrErrors.empty());
  ASSERT_EQ(fx.ctx->Linked[0]->Errors.HdrErrors.size(), 1u);
  EXPECT_EQ(fx.ctx->Linked[0]->Errors.HdrErrors[0].FieldName, "FORMADTC");
  EXPECT_EQ(fx.ctx->Linked[0]->Errors.HdrErrors[0].Message, "Неверная длина поля (необходимо 2)"_w);
}

TEST(CheckRun, DeletionTakesOnlyTheLoadedTablesOfTheFolder) {
  Fixture fx;
  fx.dir.Write("docs/notes.dbf.txt", "x");
  fx.dir.Write("docs/OTHER.DBF", "x");
  fx.rt.LoadedTables = {fx.dir.File("docs/dbr.dbf"), fx.dir.File("elsewhere/X.DBF"), "/"};
  fx.dir.Write("elsewhere/X.DBF", "x");
  DeleteLoadedTables(fx.rt);
  EXPECT_FALSE(FileExists(fx.dir.File("docs/dbr.dbf")));
  EXPECT_TRUE(FileExists(fx.dir.File("docs/DBRTOVAR.DBF")));
  EXPECT_TRUE(FileExists(fx.dir.File("docs/OTHER.DBF")));
  EXPECT_TRUE(FileExists(fx.dir.File("elsewhere/X.DBF")));
}

// With "/DEL" a table that the declaration program wrote again after the run
// read it holds data nobody checked: it stays, and the log says so.
TEST(CheckRun, DeletionKeepsATableWrittenAgainAfterItWasRead) {
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> change;
  };
  const Case cases[] = {
      {"a byte more", [](const std::string& path) { std::ofstream(path, std::ios::app) << 'x'; }},
      {"the same bytes, later",
       [](const std::string& path) {
         std::string bytes;
         ReadWholeFile(path, bytes);
         std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
         const timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 5, 0}};
         utimensat(AT_FDCWD, path.c_str(), later, 0);
       }},
      {"replaced by another file",
       [](const std::string& path) {
         std::string bytes;
         ReadWholeFile(path, bytes);
         WriteFileAtomic(path, bytes);
       }},
  };
  for (const Case& c : cases) {
    Fixture fx;
    fx.rt.log.Open(fx.dir.File("Dolmex.log"));
    ASSERT_TRUE(fx.Prepare()) << c.name;
    ASSERT_EQ(fx.rt.LoadedTables.size(), 2u) << c.name;
    const std::string changed = fx.dir.File("docs/dbr.dbf");
    c.change(changed);
    DeleteLoadedTables(fx.rt);
    EXPECT_TRUE(FileExists(changed)) << c.name;
    EXPECT_FALSE(FileExists(fx.dir.File("docs/DBRTOVAR.DBF"))) << c.name;
    std::string log;
    ReadWholeFile(fx.dir.File("Dolmex.log"), log);
    EXPECT_NE(log.find("Таблица "_w + changed + " изменена после чтения и не удалена"_w), std::string::npos) << c.name;
  }
}

TEST(CheckRun, ElectronicDocumentFromAFileGoesToItsCheckerAndProtocol) {
  TempDir dir;
  TRuntime rt;
  dir.Write("kinds.dcf",
            "[STATICFORM.HEADER]\r\nDocFileExt=SFM\r\nDocFileLabel=VRNSFM01\r\nPrefix=STATICFORM\r\nShortName=SF\r\n"
            "[STATICFORM.Fields]\r\nNUM=C\r\n");
  rt.DocKinds.ReadDcfFile(dir.File("kinds.dcf"));
  rt.DocsList.VornKinds = "EXPRESSCARGODECLARATION,STATICFORM";
  rt.DocKindName = "STATICFORM";
  rt.DocBaseDir = dir.Write("{6F9619FF-8B86-D011-B42D-00CF4FC964FF}.xml",
                            "<?xml version=\"1.0\"?><StaticForm><NUM>7</NUM></StaticForm>");
  rt.ErrFileName = dir.File("p.txt");
  rt.CommandLineMode = true;
  rt.ParamString = "/TXT";
  // A crash report names the opening with the kind's XML name, then the check.
  std::vector<std::pair<TCrashPhase, std::string>> phases;
  rt.OpenEdDocument = [&phases](TRuntime& r, const std::string& kind, const std::string& source) {
    phases.emplace_back(r.CheckState.CrashPhase, r.CheckState.CrashObject);
    return OpenEdDocumentFile(r, kind, source);
  };
  int checked = 0;
  rt.Checkers.RegisterModel("STATICFORM", [&](TRuntime& r, TDocument&) {
    ++checked;
    phases.emplace_back(r.CheckState.CrashPhase, r.CheckState.CrashObject);
    r.CheckState.CurrentDoc->Errors.AddDocError("", "NUM", 0, "NUM", 1, kPlainTextCode, "x", 1, "",
                                                "", "", nullptr, "");
  });
  EXPECT_EQ(RunCheck(rt), TCheckRunResult::ProtocolWritten);
  EXPECT_EQ(checked, 1);
  const std::vector<std::pair<TCrashPhase, std::string>> expected = {
      {TCrashPhase::OpeningDocument, "STATICFORM"}, {TCrashPhase::Checking, ""}};
  EXPECT_EQ(phases, expected);
  EXPECT_EQ(rt.CheckState.CrashPhase, TCrashPhase::None);
  rt.OpenEdDocument = nullptr;
  ASSERT_NE(rt.LastCheckDoc, nullptr);
  EXPECT_EQ(rt.LastCheckDoc->Guid, "6F9619FF-8B86-D011-B42D-00CF4FC964FF");
  EXPECT_TRUE(FileExists(rt.ErrFileName));

  // A kind of neither list.
  rt.DocKindName = "NOSUCH";
  EXPECT_EQ(RunCheck(rt), TCheckRunResult::NotChecked);
  const auto& shown = static_cast<THeadlessMessages&>(*rt.messages).Shown();
  EXPECT_EQ(shown.back(), "Документ \"NOSUCH\" не описан в файле ChkDoc.ini"_w);
}

namespace {

// A batch run of the fixture's declaration with a fake checker of its kind.
struct RunFixture : Fixture {
  int checked = 0;
  int windows = 0;
  RunFixture() {
    rt.DocKindName = "GTD";
    rt.ErrFileName = dir.File("p.txt");
    rt.CommandLineMode = true;
    rt.ParamString = "/TXT";
    rt.settings.CheckStruct = false;
    rt.Checkers.Register("GTD", [this](TRuntime& r, TCheckDoc&) {
      ++checked;
      EXPECT_EQ(r.CheckState.CrashPhase, TCrashPhase::Checking);
    });
    rt.ShowProtocolWindow = [this](TRuntime&, TCheckDoc&) { ++windows; };
  }
  const std::vector<std::string>& Shown() {
    return static_cast<THeadlessMessages&>(*rt.messages).Shown();
  }
};

}  // namespace

TEST(CheckRun, BatchRunWritesTheProtocolOrShowsItWithR) {
  struct Case {
    const char* params;
    bool window;
  };
  const Case cases[] = {{"/TXT", false}, {"/TXT /R", true}};
  for (const auto& c : cases) {
    RunFixture fx;
    fx.rt.ParamString = c.params;
    EXPECT_EQ(RunCheck(fx.rt), TCheckRunResult::ProtocolWritten) << c.params;
    EXPECT_EQ(fx.checked, 1);
    EXPECT_EQ(fx.windows, c.window ? 1 : 0) << c.params;
    EXPECT_EQ(FileExists(fx.rt.ErrFileName), !c.window) << c.params;
    EXPECT_EQ(fx.rt.CheckState.CrashPhase, TCrashPhase::None);
    EXPECT_NE(fx.rt.LastCheckDoc, nullptr);
  }
}

// A crash report names what the run was doing: the opening of the
// document's tables with its kind, then the preparation, the structure check
// and the check.
TEST(CheckRun, CrashPhasesOfADocumentOfTables) {
  // What the run does, with the phase and object of the crash report then.
  using TSeen = std::vector<std::tuple<std::string, TCrashPhase, std::string>>;
  struct TPhases : IMessagePump {
    TSeen seen;
    TRuntime* rt = nullptr;
    void Note(const std::string& what) {
      std::tuple<std::string, TCrashPhase, std::string> now{what, rt->CheckState.CrashPhase,
                                                            rt->CheckState.CrashObject};
      if (seen.empty() || seen.back() != now) seen.push_back(std::move(now));
    }
    void ProcessMessages() override { Note("reading"); }
  };
  RunFixture fx;
  // Ten goods items: reading them lets the run's messages through.
  std::string tovar = "field G071 C 8\nfield G072 C 10\nfield G073 C 7\nfield G32 N 3\n";
  for (int i = 1; i <= 10; ++i) tovar += "row 10130010 | 20.01.2026 | 0000123 | " + std::to_string(i) + "\n";
  WriteDbf(fx.dir, "docs/DBRTOVAR.DBF", tovar);
  auto pump = std::make_unique<TPhases>();
  TPhases& phases = *pump;
  phases.rt = &fx.rt;
  fx.rt.pump = std::move(pump);
  // The reference structures are looked up once the tables are read.
  fx.rt.FindFormatTables = [&phases](TRuntime&, const std::string&) {
    phases.Note("preparing");
    return std::vector<std::string>{};
  };
  fx.rt.Checkers.Register("GTD", [&phases](TRuntime&, TCheckDoc&) { phases.Note("checking"); });
  EXPECT_EQ(RunCheck(fx.rt), TCheckRunResult::ProtocolWritten);
  const TSeen expected = {{"reading", TCrashPhase::OpeningDocument, "GTD"},
                          {"preparing", TCrashPhase::Checking, ""},
                          {"checking", TCrashPhase::Checking, ""},
                          // the driver's stop test before the document's scripts
                          {"reading", TCrashPhase::Checking, ""}};
  EXPECT_EQ(phases.seen, expected);
  EXPECT_EQ(fx.rt.CheckState.CrashPhase, TCrashPhase::None);
  EXPECT_EQ(fx.rt.CheckState.CrashObject, "");
}

TEST(CheckRun, MainWindowIsDisabledWhileTheCheckRunsAndEnabledForTheProtocol) {
  RunFixture fx;
  fx.rt.ParamString = "/TXT /R";
  bool enabled = true;
  std::vector<bool> calls;
  fx.rt.EnableMainWindow = [&](TRuntime&, bool on) {
    enabled = on;
    calls.push_back(on);
  };
  bool enabledInCheck = true, enabledForProtocol = false;
  fx.rt.Checkers.Register("GTD", [&](TRuntime&, TCheckDoc&) { enabledInCheck = enabled; });
  fx.rt.ShowProtocolWindow = [&](TRuntime&, TCheckDoc&) { enabledForProtocol = enabled; };
  EXPECT_EQ(RunCheck(fx.rt), TCheckRunResult::ProtocolWritten);
  EXPECT_FALSE(enabledInCheck);
  EXPECT_TRUE(enabledForProtocol);
  EXPECT_EQ(calls, (std::vector<bool>{false, true}));
  // A checker that fails still leaves the window enabled.
  fx.rt.Checkers.Register("GTD", [](TRuntime&, TCheckDoc&) { throw std::runtime_error("fault"); });
  EXPECT_THROW(RunCheck(fx.rt), std::runtime_error);
  EXPECT_TRUE(enabled);
}

TEST(CheckRun, DelInXmlModeDeletesTheGivenXmlFileOnly) {
  RunFixture fx;
  fx.rt.ParamString = "/TXT /DEL";
  const std::string xml = fx.dir.Write("given/decl.xml", "<ED/>");
  const std::string link = fx.dir.File("given/link.xml");
  ASSERT_EQ(symlink(xml.c_str(), link.c_str()), 0);
  // The tables converted from it lie in the documents folder of the run.
  fx.rt.XmlMode = true;
  fx.rt.XmlFileName = link;  // a link is never followed
  EXPECT_EQ(RunCheck(fx.rt), TCheckRunResult::ProtocolWritten);
  EXPECT_TRUE(FileExists(xml));
  fx.rt.XmlFileName = xml;
  EXPECT_EQ(RunCheck(fx.rt), TCheckRunResult::ProtocolWritten);
  EXPECT_FALSE(FileExists(xml));
  EXPECT_TRUE(FileExists(fx.dir.File("docs/dbr.dbf")));
}

TEST(CheckRun, StopByTheUserWritesNoProtocol) {
  RunFixture fx;
  fx.rt.Checkers.Register("GTD", [&](TRuntime& r, TCheckDoc&) { r.CheckAborted = true; });
  EXPECT_EQ(RunCheck(fx.rt), TCheckRunResult::Stopped);
  EXPECT_FALSE(FileExists(fx.rt.ErrFileName));
  EXPECT_EQ(fx.rt.LastCheckDoc, nullptr);
  EXPECT_EQ(fx.Shown().back(), "Проверка прервана пользователем"_w);
  // The next run starts without the stop.
  EXPECT_FALSE(fx.rt.CheckAborted);
}

TEST(CheckRun, DeclinedCriteriaWindowWritesNoProtocol) {
  RunFixture fx;
  fx.rt.settings.AskCheckMode = true;
  fx.rt.Checkers.AskCheckMode = [](TRuntime&, TCheckDoc&) { return 2; };
  EXPECT_EQ(RunCheck(fx.rt), TCheckRunResult::NotChecked);
  EXPECT_EQ(fx.checked, 0);
  EXPECT_FALSE(FileExists(fx.rt.ErrFileName));
}

TEST(CheckRun, StructureErrorsStopTheCheckUnlessAllowed) {
  struct Case {
    bool goOn;
    TCheckRunResult result;
    int checked;
  };
  const Case cases[] = {{false, TCheckRunResult::NotChecked, 0},
                        {true, TCheckRunResult::ProtocolWritten, 1}};
  for (const auto& c : cases) {
    RunFixture fx;
    fx.rt.settings.CheckStruct = true;
    fx.rt.settings.CheckIfStructErr = c.goOn;
    fx.rt.ArmFormats.Loaded = fx.rt.ArmFormats.Usable = true;
    fx.rt.HdrDir = fx.dir.File("HDR/");
    // The goods table's G32 has another length in the reference.
    WriteDbf(fx.dir, "HDR/DBR.DBF", "field G071 C 8\nfield G072 C 10\nfield G073 C 7\nfield G011 C 2\n");
    WriteDbf(fx.dir, "HDR/DBRTOVAR.DBF", "field G071 C 8\nfield G072 C 10\nfield G073 C 7\nfield G32 N 5\n");
    EXPECT_EQ(RunCheck(fx.rt), c.result);
    EXPECT_EQ(fx.checked, c.checked);
    const bool told = !fx.Shown().empty() &&
                      fx.Shown().back() ==
                          "При проверке структуры были обнаружены ошибки, документ проверен не будет."_w;
    EXPECT_EQ(told, !c.goOn);
    if (c.goOn) {
      std::string text;
      ASSERT_TRUE(ReadWholeFile(fx.rt.ErrFileName, text));
      EXPECT_NE(text.find("---  Проверка структуры  ---"_w), std::string::npos);
      EXPECT_NE(text.find("Неверная длина поля (необходимо 5)"_w), std::string::npos);
    }
  }
}

TEST(CheckRun, MachineReadableRunComparesNoStructures) {
  RunFixture fx;
  fx.rt.settings.CheckStruct = true;
  fx.rt.GtProtocolMode = true;
  fx.rt.ErrFileName = fx.dir.File("p.~GT");
  fx.rt.ParamString = "";
  fx.rt.ArmFormats.Loaded = fx.rt.ArmFormats.Usable = true;
  fx.rt.HdrDir = fx.dir.File("HDR/");  // no reference tables at all
  // The batch run's rule switches the structure check off for the run (a
  // batch run writes no settings, so the file keeps the user's choice).
  PrepareBatchRun(fx.rt);
  EXPECT_EQ(RunCheck(fx.rt), TCheckRunResult::ProtocolWritten);
  EXPECT_EQ(fx.checked, 1);
  ASSERT_NE(fx.rt.LastCheckDoc, nullptr);
  EXPECT_TRUE(fx.rt.LastCheckDoc->Errors.HdrErrors.empty());
  EXPECT_FALSE(fx.rt.settings.CheckStruct);
}

// The declaration program's link index beside its tables is only read: a
// whole check leaves it as it was, byte for byte, whether it matches or not.
TEST(CheckRun, CheckLeavesTheLinkIndexOfTheFolderAlone) {
  const std::string indexes[] = {
      std::string("\x02\0\0\0\x01\0\0\0\x01\0\0\0\x03\0\0\0", 16),  // matching: 2 main records, 1 sub-table
      std::string("\x07\0\0\0", 4),                                   // short and mismatching
  };
  for (const std::string& index : indexes) {
    RunFixture fx;
    const std::string path = fx.dir.Write("docs/dbr.idx", index);
    EXPECT_EQ(RunCheck(fx.rt), TCheckRunResult::ProtocolWritten);
    EXPECT_EQ(fx.checked, 1);
    std::string after;
    ASSERT_TRUE(ReadWholeFile(path, after));
    EXPECT_EQ(after, index);
  }
}

TEST(CheckRun, TableNamesOfTheKindStayInsideTheDocumentsFolder) {
  // A table name that leaves the documents folder is refused with a log
  // line, even when such a file exists.
  for (const char* name : {"../OUT.DBF", "/tmp/../OUT.DBF", "sub/../../OUT.DBF", "..\\OUT.DBF"}) {
    Fixture fx;
    WriteDbf(fx.dir, "OUT.DBF", std::u8string_view(kDbr));
    fx.rt.DocsList.Kinds[0].Files = {"DBR.DBF", name};
    fx.rt.log.Open(fx.dir.File("run.log"));
    EXPECT_FALSE(fx.Prepare()) << name;
    std::string log;
    ReadWholeFile(fx.dir.File("run.log"), log);
    EXPECT_NE(log.find(std::string("Таблица "_w) + name + " вне каталога документов"_w), std::string::npos) << name;
  }
  // A main table outside the folder: no check at all.
  Fixture fx;
  WriteDbf(fx.dir, "OUT.DBF", std::u8string_view(kDbr));
  fx.rt.DocsList.Kinds[0].Files = {"../OUT.DBF"};
  fx.rt.DocKindName = "GTD";
  EXPECT_EQ(RunCheck(fx.rt), TCheckRunResult::NotChecked);
  EXPECT_EQ(fx.rt.LastCheckDoc, nullptr);
}

TEST(CheckRun, ProtocolFileInAMissingFolderStopsTheRunBeforeTheCheck) {
  Fixture fx;
  fx.rt.DocKindName = "GTD";
  fx.rt.ErrFileName = fx.dir.File("missing/out.txt");
  fx.rt.ErrFileNameFromCommandLine = true;
  EXPECT_EQ(RunCheck(fx.rt), TCheckRunResult::BadProtocolFile);
  EXPECT_NE(fx.rt.ExitCode, 0);
  EXPECT_TRUE(fx.rt.KeepSettingsFile);
  EXPECT_EQ(fx.rt.LastCheckDoc, nullptr);
}

// A table missing from the documents folder is looked for in any case; the
// answer is kept while the folder stays as it was, and a table put there
// since is found.
TEST(CheckRun, MissingTableFoundOnceTheFolderChanges) {
  Fixture fx;
  const std::string folder = fx.dir.File("docs/");
  EXPECT_EQ(DocTablePath(fx.rt, folder, "dts.dbf"), folder + "dts.dbf");
  EXPECT_EQ(DocTablePath(fx.rt, folder, "dts.dbf"), folder + "dts.dbf");
  EXPECT_EQ(DocTablePath(fx.rt, folder, "DBR.DBF"), folder + "dbr.dbf");
  WriteDbf(fx.dir, "docs/DTS.DBF", "field G071 C 8\n");
  // The folder's time set apart from the first look, which may lie within
  // the same tick of the clock as the table's writing.
  const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 100, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, folder.c_str(), times, 0), 0);
  EXPECT_EQ(DocTablePath(fx.rt, folder, "dts.dbf"), folder + "DTS.DBF");
  EXPECT_EQ(DocTablePath(fx.rt, folder, "DTS.DBF"), folder + "DTS.DBF");
}

// Two checks of one session, the second after the folders or the
// declaration program's database changed: the second answers each reference
// question as a run of its own would, none from what the first was told.
TEST(CheckRun, EachCheckAnswersReferenceQuestionsAsARunOfItsOwn) {
  struct Case {
    const char* what;
    const char* reference;
    // The source of the answers: before the first check with "FIRST", between
    // the two checks with "SECOND" (or nothing at the first, for the files
    // every case writes).
    std::function<void(RunFixture&, const std::string& answer)> use;
  };
  const auto folderTable = [](RunFixture& fx, const std::string& path, const char* name) {
    WriteDbf(fx.dir, path, std::string("field KOD C 2\nfield NAME C 10\nrow 01 | ") + name + "\n");
  };
  // Written again with a time of its own: within one tick of the clock the
  // file system may give the rewritten file the time it had.
  const auto rewrite = [&](RunFixture& fx, const std::string& path) {
    folderTable(fx, path, "SECOND");
    const timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 100, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, fx.dir.File(path).c_str(), times, 0), 0);
  };
  const Case cases[] = {
      {"another documents folder with its own participants table", "REG_TI.DBF",
       [&](RunFixture& fx, const std::string& answer) {
         if (answer == "FIRST") return;
         std::filesystem::copy(fx.dir.File("docs"), fx.dir.File("docs2"),
                               std::filesystem::copy_options::recursive);
         std::filesystem::remove(fx.dir.File("docs2/REG_TI.DBF"));
         folderTable(fx, "docs2/REG_TI.DBF", "SECOND");
         fx.rt.DocBaseDir = fx.dir.File("docs2/");
       }},
      {"the participants table written again in its folder", "REG_TI.DBF",
       [&](RunFixture& fx, const std::string& answer) {
         if (answer == "SECOND") rewrite(fx, "docs/REG_TI.DBF");
       }},
      {"a reference written again in the reference folder", "Firms.dbf",
       [&](RunFixture& fx, const std::string& answer) {
         if (answer == "SECOND") rewrite(fx, "ref/Firms.dbf");
       }},
      {"another reference folder", "Firms.dbf",
       [&](RunFixture& fx, const std::string& answer) {
         if (answer == "FIRST") return;
         folderTable(fx, "ref2/Firms.dbf", "SECOND");
         fx.rt.RefDir = fx.dir.File("ref2/");
       }},
      // A place searched first gets a copy between the two checks.
      {"a document's own participants table exported into the documents folder", "REG_TI.DBF",
       [&](RunFixture& fx, const std::string& answer) {
         if (answer == "FIRST") {
           std::filesystem::remove(fx.dir.File("docs/REG_TI.DBF"));
           folderTable(fx, "ref/REG_TI.DBF", "FIRST");
           return;
         }
         folderTable(fx, "docs/REG_TI.DBF", "SECOND");
       }},
      {"a copy put into the reference folder of a reference of its sub-folder", "Firms.dbf",
       [&](RunFixture& fx, const std::string& answer) {
         if (answer == "FIRST") {
           std::filesystem::remove(fx.dir.File("ref/Firms.dbf"));
           folderTable(fx, "ref/sub/Firms.dbf", "FIRST");
           return;
         }
         folderTable(fx, "ref/Firms.dbf", "SECOND");
       }},
      {"a copy put into the reference folder of a reference of the additional folder", "Firms.dbf",
       [&](RunFixture& fx, const std::string& answer) {
         if (answer == "FIRST") {
           std::filesystem::remove(fx.dir.File("ref/Firms.dbf"));
           folderTable(fx, "add/Firms.dbf", "FIRST");
           fx.rt.AddRefDir = fx.dir.File("add/");
           return;
         }
         folderTable(fx, "ref/Firms.dbf", "SECOND");
       }},
      {"a register of the database corrected", "Firms.dbf",
       [](RunFixture& fx, const std::string& answer) {
         fx.rt.GTDSetup.SqlRef = "Firms";
         fx.rt.RefDatabase = std::make_unique<ferian::testing::TServedRegister>(
             "Firms", ferian::testing::TServedRegister::TRow{{"NAME", answer}});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunFixture fx;
    folderTable(fx, "docs/REG_TI.DBF", "FIRST");
    folderTable(fx, "ref/Firms.dbf", "FIRST");
    fx.rt.RefDir = fx.dir.File("ref/");
    c.use(fx, "FIRST");
    std::vector<std::string> answers;
    fx.rt.Checkers.Register("GTD", [&](TRuntime& r, TCheckDoc&) {
      answers.push_back(GetRefFieldValue(r, c.reference, {"KOD"}, {LiteralKey("01")}, "NAME"));
    });
    ASSERT_EQ(RunCheck(fx.rt), TCheckRunResult::ProtocolWritten);
    c.use(fx, "SECOND");
    ASSERT_EQ(RunCheck(fx.rt), TCheckRunResult::ProtocolWritten);
    EXPECT_EQ(answers, (std::vector<std::string>{"FIRST", "SECOND"}));
  }
}
