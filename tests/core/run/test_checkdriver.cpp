/*
 * Runs the document check against fake checkers, scripts and criteria windows, and compares what
 * was checked, logged, imported and restored with the expected outcome. Fixture supplies a main
 * document with two linked ones; a test changes switches, options or callbacks on its runtime and
 * then calls RunDocumentCheck. The callbacks report through captured locals, so the order and
 * number of calls can be compared. Export errors pass through separate steps, reading, importing
 * into the main document and deleting, and the runtime carries what was read between them. The XML
 * tests go through RunXmlDocumentCheck, with a model instead of tables and linked documents.
 */
#include "core/run/checkdriver.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "core/findings/checkdoc.h"
#include "core/dbf/dbfbase.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

// A main declaration with two linked documents, each kind with a fake checker
// that notes which documents it saw.
struct Fixture {
  // Members are destroyed in reverse order: the documents go first, then the runtime their tables
  // may have been made with, and the folder last, after the log a test may have opened in it.
  TempDir dir;
  TRuntime rt;
  std::unique_ptr<TCheckDoc> main;
  // Kind codes in the order the fake checkers were called, so a comparison covers both the choice
  // of documents and their order.
  std::vector<std::string> checked;
  int imports = 0;

  // The checkers capture this, so the fixture must stay where it was built; the tests keep it as a
  // local variable. A test that registers a kind again replaces the checker made here, and that
  // kind then no longer reaches the checked list by itself.
  Fixture() {
    rt.DocBaseDir = dir.Path();
    main = MakeDoc("GTD", "1");
    main->Linked.push_back(MakeDoc("DS1", "2"));
    main->Linked.back()->Parent = main.get();
    main->Linked.push_back(MakeDoc("OPN", "3"));
    main->Linked.back()->Parent = main.get();
    for (const char* kind : {"GTD", "DS1", "OPN"})
      rt.Checkers.Register(kind, [this](TRuntime& r, TCheckDoc& d) {
        // The driver must name the current document before it calls the checker, and must pass
        // that same object, not a copy.
        EXPECT_EQ(r.CheckState.CurrentDoc, &d);
        checked.push_back(d.KindCode);
      });
  }
  static std::unique_ptr<TCheckDoc> MakeDoc(const std::string& kind, const std::string& number) {
    auto d = std::make_unique<TCheckDoc>();
    d->KindCode = kind;
    d->KindShortName = kind;
    d->NumberText = number;
    return d;
  }
  // One line gives one imported error, with the path G33 and the message "text".
  void WriteExportErr() { dir.Write("ExportErr.$$$", "G33;text\r\n"); }
  // Tells an import by errors on the main document, which holds only while the test's own checkers
  // add none to it.
  bool Imported() const { return main->Errors.DocErrorCount() > 0; }
};

// Root reads every file: a run as root (a container, CI) gives a folder and
// its files to the unprivileged user "nobody" and acts as that user until the
// end of the scope. Without root nothing changes.
class TAsUnprivilegedUser {
 public:
  // Only files that already exist change owner, so a test has to write its files before it makes
  // this object.
  explicit TAsUnprivilegedUser(const std::string& folder) {
    if (geteuid() != 0) return;
    constexpr uid_t kNobody = 65534;
    std::error_code ec;
    // The folder changes owner as well, so that the new user can work in it and a refused read
    // comes from the mode of the file itself.
    Own(folder, kNobody);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) Own(entry.path(), kNobody);
    // The group goes first: once the effective user is no longer root, the process may not change
    // its group to this one.
    dropped_ = setegid(kNobody) == 0 && seteuid(kNobody) == 0;
    EXPECT_TRUE(dropped_) << "cannot act as the user nobody";
  }
  ~TAsUnprivilegedUser() {
    if (!dropped_) return;
    // The reverse order of the constructor: root must be the effective user again before the group
    // can be set back.
    EXPECT_EQ(seteuid(0), 0);
    EXPECT_EQ(setegid(0), 0);
  }
  TAsUnprivilegedUser(const TAsUnprivilegedUser&) = delete;
  TAsUnprivilegedUser& operator=(const TAsUnprivilegedUser&) = delete;

 private:
  // The call acts on a symbolic link itself and not on its target, so nothing outside the folder
  // changes owner through a link.
  static void Own(const std::filesystem::path& path, uid_t user) {
    EXPECT_EQ(lchown(path.c_str(), user, user), 0) << path;
  }
  // Stays false when the process was not root, and the destructor then leaves the user and group
  // alone.
  bool dropped_ = false;
};

}  // namespace

TEST(CheckDriver, SwitchesChooseTheDocuments) {
  struct Case {
    const char* params;
    bool mainOnly;
    std::vector<std::string> checked;
    bool imported;
  };
  // The CheckMainOnly option narrows the run just as "/ONE" does: one document, and the import
  // still takes place. "/ED2" and "/U" also leave one document but skip the import, whether given
  // alone or together.
  const Case cases[] = {
      {"", false, {"GTD", "DS1", "OPN"}, true},
      {"/ONE", false, {"GTD"}, true},
      {"/ED2", false, {"GTD"}, false},
      {"/U", false, {"GTD"}, false},
      {"/ED2 /U", false, {"GTD"}, false},
      {"", true, {"GTD"}, true},
  };
  for (const auto& c : cases) {
    Fixture fx;
    fx.WriteExportErr();
    fx.rt.ParamString = c.params;
    fx.rt.settings.CheckMainOnly = c.mainOnly;
    EXPECT_TRUE(RunDocumentCheck(fx.rt, *fx.main));
    EXPECT_EQ(fx.checked, c.checked) << c.params;
    EXPECT_EQ(fx.Imported(), c.imported) << c.params;
    // The file goes only once a protocol holds its entries.
    EXPECT_TRUE(FileExists(fx.dir.File("ExportErr.$$$"))) << c.params;
    // Deletion depends on an import by this runtime. After "/ONE" the file goes, while after
    // "/ED2" nothing was imported and the same call leaves it in place.
    DeleteImportedExportErrors(fx.rt);
    EXPECT_EQ(FileExists(fx.dir.File("ExportErr.$$$")), !c.imported) << c.params;
    EXPECT_EQ(fx.rt.CheckState.CurrentDoc, nullptr);
  }
}

// The switch "/U" turns on NotUseEd2Doc for the length of the run. The replaced checker is what
// sees it, since the option is back to false once RunDocumentCheck returns.
TEST(CheckDriver, UserCriteriaOnlySkipsElectronicDocumentsForTheRun) {
  Fixture fx;
  fx.rt.ParamString = "/U";
  bool seenDuringRun = false;
  fx.rt.Checkers.Register("GTD", [&](TRuntime& r, TCheckDoc&) { seenDuringRun = r.settings.NotUseEd2Doc; });
  RunDocumentCheck(fx.rt, *fx.main);
  EXPECT_TRUE(seenDuringRun);
  EXPECT_FALSE(fx.rt.settings.NotUseEd2Doc);
}

// The fake window changes three options and the switches, and then the checker throws. Everything
// the window changed must be undone on the way out, or one failed run would alter the choice of
// documents in the next.
TEST(CheckDriver, OptionsAndSwitchesRestoredAfterAnException) {
  Fixture fx;
  fx.rt.settings.AskCheckMode = true;
  fx.rt.ParamString = "/TXT";
  fx.rt.Checkers.AskCheckMode = [](TRuntime& r, TCheckDoc&) {
    r.settings.CheckMainOnly = true;
    r.settings.NotUseEd2Doc = true;
    r.settings.NotUseUsrErr = true;
    r.ParamString += " /ED2 /U";
    // The result 1 accepts the window and lets the check go on; 2 declines it.
    return 1;
  };
  fx.rt.Checkers.Register("GTD", [](TRuntime&, TCheckDoc&) { throw std::runtime_error("fault"); });
  int freed = 0;
  fx.rt.Checkers.FreeScriptCaches = [&](TRuntime&) { ++freed; };
  // An entry put in before the run shows that the list is emptied even when the run ends by an
  // exception.
  fx.rt.Ed2DocsSeen = {"a=b"};
  EXPECT_THROW(RunDocumentCheck(fx.rt, *fx.main), std::runtime_error);
  EXPECT_FALSE(fx.rt.settings.CheckMainOnly);
  EXPECT_FALSE(fx.rt.settings.NotUseEd2Doc);
  EXPECT_FALSE(fx.rt.settings.NotUseUsrErr);
  // The appended " /ED2 /U" is gone, while the "/TXT" that was there before the run stays.
  EXPECT_EQ(fx.rt.ParamString, "/TXT");
  EXPECT_EQ(freed, 1);
  EXPECT_TRUE(fx.rt.Ed2DocsSeen.empty());
  // The failure leaves the document under check set for the crash report.
  EXPECT_EQ(fx.rt.CheckState.CurrentDoc, fx.main.get());
}

TEST(CheckDriver, DeclinedCriteriaWindowChecksNothing) {
  Fixture fx;
  fx.WriteExportErr();
  fx.rt.settings.AskCheckMode = true;
  int asked = 0;
  // The comma expression counts the call and then returns 2, the answer that declines the window.
  fx.rt.Checkers.AskCheckMode = [&](TRuntime&, TCheckDoc&) { return ++asked, 2; };
  EXPECT_FALSE(RunDocumentCheck(fx.rt, *fx.main));
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(fx.checked.empty());
  EXPECT_TRUE(FileExists(fx.dir.File("ExportErr.$$$")));
  // With "/ED2" the window is not asked at all.
  fx.rt.ParamString = "/ED2";
  // The same fixture runs again, so the count of 1 from the first run would become 2 if the window
  // were asked.
  EXPECT_TRUE(RunDocumentCheck(fx.rt, *fx.main));
  EXPECT_EQ(asked, 1);
}

// ECheckAbort ends the check of one document only. The driver catches it, goes on to the next
// linked document and still returns true.
TEST(CheckDriver, AbortInFirstLinkedDocumentGoesOnWithTheSecond) {
  Fixture fx;
  fx.rt.Checkers.Register("DS1", [&](TRuntime& r, TCheckDoc& d) {
    // Added before the abort, so that the test can tell whether errors found up to that point are
    // kept.
    d.Errors.AddDocError("", "G1", 0, "1", 1, kPlainTextCode, "kept", 1, "", "", "", nullptr, "");
    (void)r;
    throw ECheckAbort();
  });
  EXPECT_TRUE(RunDocumentCheck(fx.rt, *fx.main));
  // DS1 is absent because its replaced checker does not add to the list; OPN shows that the loop
  // went on.
  EXPECT_EQ(fx.checked, (std::vector<std::string>{"GTD", "OPN"}));
  EXPECT_EQ(fx.main->Linked[0]->Errors.DocErrorCount(), 1);
}

// Setting CheckAborted, unlike throwing ECheckAbort, ends the whole run: the checker returns
// normally, but no linked document follows. The import comes after that and does not depend on the
// flag, and the result is still true.
TEST(CheckDriver, StopChecksNoFurtherDocumentsButStillImports) {
  Fixture fx;
  fx.WriteExportErr();
  int scripts = 0;
  fx.rt.Checkers.RunDocumentScripts = [&](TRuntime&, const std::string&, TDocument*) { ++scripts; };
  fx.rt.Checkers.Register("GTD", [&](TRuntime& r, TCheckDoc&) {
    fx.checked.push_back("GTD");
    r.CheckAborted = true;
  });
  EXPECT_TRUE(RunDocumentCheck(fx.rt, *fx.main));
  EXPECT_EQ(fx.checked, (std::vector<std::string>{"GTD"}));
  EXPECT_EQ(scripts, 0);
  EXPECT_TRUE(fx.Imported());
}

TEST(CheckDriver, KindWithoutCheckerIsLoggedAndScriptsRunOnlyWithRecords) {
  Fixture fx;
  // Without an open log the later searches would have nothing to read, so the test stops here if
  // opening fails.
  ASSERT_TRUE(fx.rt.log.Open(fx.dir.File("Dolmex.log")));
  fx.main->KindCode = "XYZ";
  fx.main->KindShortName = "XYZ";
  int scripts = 0;
  fx.rt.Checkers.RunDocumentScripts = [&](TRuntime&, const std::string&, TDocument*) { ++scripts; };
  fx.rt.ParamString = "/ONE";
  EXPECT_TRUE(RunDocumentCheck(fx.rt, *fx.main));
  EXPECT_TRUE(fx.checked.empty());
  EXPECT_EQ(scripts, 0);  // the document has no main table with records
  std::string log;
  // Nothing here closes the log first, so its lines must already be in the file when the run
  // returns.
  ASSERT_TRUE(ReadWholeFile(fx.dir.File("Dolmex.log"), log));
  // The searched texts must match the written ones letter for letter, spelling included; a change
  // to the wording in the log has to be made here too.
  EXPECT_NE(log.find("Проверка заполнениня док-та XYZ 1"_w), std::string::npos);
  EXPECT_NE(log.find("XYZ проверка не подключена"_w), std::string::npos);
  EXPECT_NE(log.find("Проверка документа законченна "_w), std::string::npos);
  EXPECT_NE(log.find(std::string(42, '-')), std::string::npos);
}

TEST(ExportErrImport, EntriesAsTheDeclarationProgramWroteThem) {
  Fixture fx;
  // Seven lines give five entries: the line of spaces and the one whose path ends in DOCTEXT are
  // dropped. A number after the slash is the goods number, so "G33\1/5" gives the path "G33\1" and
  // goods 5, while "G21/x" gives goods 0. In "G15;;extra;words" the message is the first field
  // after the path that is not empty, and the rest is ignored.
  fx.dir.Write("ExportErr.$$$",
               "G33\\1/5;Code <b>wrong</b> here\r\n"
               "   \r\n"
               "23_1;Rate missing\r\n"
               "G44\\3\\DOCTEXT;skipped\r\n"
               "G15;;extra;words\r\n"
               "G21/x;no goods number\r\n"
               "&&RUSD;usd\r\n");
  ImportExportErrors(fx.rt, *fx.main);
  EXPECT_TRUE(FileExists(fx.dir.File("ExportErr.$$$")));
  DeleteImportedExportErrors(fx.rt);
  EXPECT_FALSE(FileExists(fx.dir.File("ExportErr.$$$")));
  const auto& list = fx.main->Errors.DocErrors();
  // Stops the test on a wrong count, since the loop below indexes the expected rows by the
  // position in this list.
  ASSERT_EQ(list.size(), 5u);
  struct Expected {
    const char* path;
    int goods;
    const char* box;
    const char* message;
    int level;
  };
  // Paths of the form G and a number get level 2 and a box label of the bare number, so "G33\1"
  // becomes "33". The other two keep the whole path as the label and get level 1.
  const Expected expected[] = {
      {"G33\\1", 5, "33", "Code wrong here", 2},
      {"23_1", 0, "23_1", "Rate missing", 1},
      {"G15", 0, "15", "extra", 2},
      {"G21", 0, "21", "no goods number", 2},
      {"&&RUSD", 0, "&&RUSD", "usd", 1},
  };
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TDocError& e = *list[i];
    EXPECT_EQ(e.FieldPath, expected[i].path);
    EXPECT_EQ(e.GoodsNo, expected[i].goods);
    EXPECT_EQ(e.BoxLabel, expected[i].box);
    EXPECT_EQ(e.Message, expected[i].message);
    EXPECT_EQ(e.Level, expected[i].level);
    EXPECT_EQ(e.Code, kPlainTextCode);
    EXPECT_EQ(e.RecordNo, 1);
    EXPECT_EQ(e.FileName, "");
  }
}

TEST(ExportErrImport, FileOfEmptyLinesIsDeletedAndMissingFileIsNothing) {
  Fixture fx;
  // No file exists yet. This call must not be remembered as a finished reading, because the next
  // import on the same runtime has to find the file written in between.
  ImportExportErrors(fx.rt, *fx.main);
  EXPECT_EQ(fx.main->Errors.DocErrorCount(), 0);
  // The name in capitals checks that the file is found whatever the case of its letters, also
  // where the file system tells them apart.
  fx.dir.Write("EXPORTERR.$$$", "\r\n  \r\n");
  ImportExportErrors(fx.rt, *fx.main);
  EXPECT_EQ(fx.main->Errors.DocErrorCount(), 0);
  // A file without a single entry still counts as imported, so it is deleted like the others.
  DeleteImportedExportErrors(fx.rt);
  EXPECT_FALSE(FileExists(fx.dir.File("EXPORTERR.$$$")));
}

// The file as the run's start read it: its entries come from that reading
// though another run deleted the file since, and a file written after the
// reading (other entries, or the same ones as a new file) is not deleted.
TEST(ExportErrImport, ReadAtTheStartAndDeletedOnlyWhileStillTheFileRead) {
  struct Case {
    const char* name;
    const char* after;  // written after the reading; nullptr: deleted
    bool sameFile;      // rewritten in place rather than as a new file
    bool stays;
  };
  // Both the content and the identity of the file count. The same bytes rewritten in place still
  // pass for the file that was read and are deleted; the same bytes in a new file are not, because
  // another run may have put them there.
  const Case cases[] = {
      {"unchanged", "G33;text\r\n", true, false},
      {"deleted by another run", nullptr, false, false},
      {"other entries in place", "G15;new\r\n", true, true},
      {"a new file of other entries", "G15;new\r\n", false, true},
      {"a new file of the same entries", "G33;text\r\n", false, true},
  };
  for (const Case& c : cases) {
    Fixture fx;
    fx.WriteExportErr();
    const std::string path = fx.dir.File("ExportErr.$$$");
    // Keeps the entries in the runtime, so the import below does not need the file any more.
    ReadExportErrors(fx.rt);
    if (!c.after) {
      std::filesystem::remove(path);
    } else if (c.sameFile) {
      // Opening for writing empties the existing file but keeps it the same file to the system,
      // which is what sets this case apart from the rename.
      std::FILE* f = std::fopen(path.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      std::fputs(c.after, f);
      std::fclose(f);
    } else {
      // Made beside the old one, so that it cannot take the old one's number.
      std::filesystem::rename(fx.dir.Write("ExportErr.new", c.after), path);
    }
    ImportExportErrors(fx.rt, *fx.main);
    ASSERT_EQ(fx.main->Errors.DocErrorCount(), 1) << c.name;
    // The message is "text" in all five cases, even where the file holds "new" by now: the import
    // does not read again.
    EXPECT_EQ(fx.main->Errors.DocError(0).Message, "text") << c.name;
    DeleteImportedExportErrors(fx.rt);
    EXPECT_EQ(FileExists(path), c.stays) << c.name;
  }
}

TEST(ExportErrImport, UnreadableFileStays) {
  Fixture fx;
  const std::string path = fx.dir.Write("ExportErr.$$$", "G33;x\r\n");
  // With no permission bits even the owner cannot read the file; root still could, hence the
  // change of user below.
  chmod(path.c_str(), 0);
  {
    // The inner block ends the change of user before the mode is set back and the folder is
    // removed.
    const TAsUnprivilegedUser user(fx.dir.Path());
    ImportExportErrors(fx.rt, *fx.main);
    EXPECT_TRUE(FileExists(path));
  }
  EXPECT_EQ(fx.main->Errors.DocErrorCount(), 0);
  chmod(path.c_str(), 0644);
}

TEST(CheckDriver, Code800WhenTheDeclarationDatabaseIsMissing) {
  struct Case {
    const char* params;
    bool notUseEd2;
    bool recorded;
  };
  // "/ONE" alone or the option NotUseEd2Doc keeps code 800 away, but "/ONE /ED2" records it, so
  // "/ED2" outweighs "/ONE" here.
  const Case cases[] = {
      {"", false, true},
      {"/ONE", false, false},
      {"", true, false},
      {"/ONE /ED2", false, true},
  };
  for (const auto& c : cases) {
    Fixture fx;
    fx.rt.DeclDbMissing = true;
    fx.rt.ParamString = c.params;
    fx.rt.settings.NotUseEd2Doc = c.notUseEd2;
    RunDocumentCheck(fx.rt, *fx.main);
    bool found = false;
    for (const auto& e : fx.main->Errors.DocErrors()) found = found || e->Code == 800;
    EXPECT_EQ(found, c.recorded) << c.params << " " << c.notUseEd2;
    // Only the main document gets it.
    for (const auto& l : fx.main->Linked) EXPECT_EQ(l->Errors.DocErrorCount(), 0);
  }
}

TEST(CheckDriver, CriteriaWindowAskedUnlessElectronicOrUserOnly) {
  struct Case {
    const char* params;
    bool askOption;
    bool asked;
  };
  const Case cases[] = {
      {"", true, true},
      {"/ONE", true, true},  // the window itself decides whether it shows
      {"/ED2", true, false},
      {"/U", true, false},
      {"/ONE /U", true, false},
      {"", false, false},
  };
  for (const auto& c : cases) {
    Fixture fx;
    fx.rt.settings.AskCheckMode = c.askOption;
    fx.rt.ParamString = c.params;
    int asked = 0;
    fx.rt.Checkers.AskCheckMode = [&](TRuntime&, TCheckDoc&) { return ++asked, 1; };
    EXPECT_TRUE(RunDocumentCheck(fx.rt, *fx.main)) << c.params;
    // Once at most for the whole run, although the plain case checks three documents.
    EXPECT_EQ(asked, c.asked ? 1 : 0) << c.params << " " << c.askOption;
    EXPECT_EQ(fx.rt.ParamString, c.params);
  }
}

// What the window writes must already decide the current run, so the driver has to look at the
// switches and options after the window returns. Afterwards both are as they were before it.
TEST(CheckDriver, CriteriaWindowChoicesChooseTheDocumentsOfThisRunOnly) {
  struct Case {
    const char* appended;
    bool mainOnly;
    std::vector<std::string> checked;
    bool imported;
  };
  const Case cases[] = {
      {"", false, {"GTD", "DS1", "OPN"}, true},
      {"", true, {"GTD"}, true},
      {" /ED2", false, {"GTD"}, false},
      {" /U", false, {"GTD"}, false},
  };
  for (const auto& c : cases) {
    Fixture fx;
    fx.WriteExportErr();
    fx.rt.settings.AskCheckMode = true;
    // Stands in for the window: it appends switches and sets the option as a user's choice would,
    // then accepts with 1.
    fx.rt.Checkers.AskCheckMode = [&](TRuntime& r, TCheckDoc&) {
      r.ParamString += c.appended;
      r.settings.CheckMainOnly = c.mainOnly;
      return 1;
    };
    EXPECT_TRUE(RunDocumentCheck(fx.rt, *fx.main));
    EXPECT_EQ(fx.checked, c.checked) << c.appended << " " << c.mainOnly;
    EXPECT_EQ(fx.Imported(), c.imported) << c.appended;
    EXPECT_EQ(fx.rt.ParamString, "");
    EXPECT_FALSE(fx.rt.settings.CheckMainOnly);
  }
}

TEST(CheckDriver, CompanionProgramKeepsExportErrForItself) {
  Fixture fx;
  fx.WriteExportErr();
  // With this flag set the import is skipped although no switch forbids it, and the run itself
  // still succeeds.
  fx.rt.SiblingPresent = true;
  EXPECT_TRUE(RunDocumentCheck(fx.rt, *fx.main));
  EXPECT_FALSE(fx.Imported());
  EXPECT_TRUE(FileExists(fx.dir.File("ExportErr.$$$")));
}

TEST(CheckDriver, KindWithoutCheckerRunsOnlyTheScriptsOfItsRecords) {
  Fixture fx;
  // A table of one character field, eight wide, with one record. That record is what lets the
  // scripts run for a kind that has no checker.
  const std::string table = ferian::testing::WriteDbf(fx.dir, "XYZ.DBF", "field G071 C 8\nrow 10130010\n");
  fx.main->KindCode = "XYZ";
  fx.main->Tables = MakeOwned<TDBFBase>(fx.rt);
  ASSERT_TRUE(fx.main->Tables->OpenTables(false, {table}, ""));
  std::vector<std::string> scripts;
  fx.rt.Checkers.RunDocumentScripts = [&](TRuntime& r, const std::string& kind, TDocument* model) {
    // The document has tables and no model, so the scripts get a null pointer and must work
    // without one.
    EXPECT_EQ(model, nullptr);
    EXPECT_EQ(r.CheckState.CurrentDoc, fx.main.get());
    scripts.push_back(kind);
  };
  fx.rt.ParamString = "/ONE";
  EXPECT_TRUE(RunDocumentCheck(fx.rt, *fx.main));
  EXPECT_TRUE(fx.checked.empty());
  EXPECT_EQ(scripts, (std::vector<std::string>{"XYZ"}));
}

TEST(CheckDriver, ScriptsOfEveryDocumentAfterItsChecker) {
  Fixture fx;
  std::vector<std::string> order;
  // Each table lies in a folder named after its kind, so the three files can all be called T.DBF.
  for (auto* doc : {fx.main.get(), fx.main->Linked[0].get(), fx.main->Linked[1].get()}) {
    const std::string table =
        ferian::testing::WriteDbf(fx.dir, doc->KindCode + "/T.DBF", "field G071 C 8\nrow 1\n");
    doc->Tables = MakeOwned<TDBFBase>(fx.rt);
    ASSERT_TRUE(doc->Tables->OpenTables(false, {table}, ""));
  }
  // Replaces the fixture's checkers so that checkers and scripts write to one list, which shows
  // how their calls alternate.
  for (const char* kind : {"GTD", "DS1", "OPN"})
    fx.rt.Checkers.Register(kind, [&order](TRuntime&, TCheckDoc& d) { order.push_back(d.KindCode); });
  fx.rt.Checkers.RunDocumentScripts = [&](TRuntime&, const std::string& kind, TDocument*) {
    order.push_back("scripts " + kind);
  };
  EXPECT_TRUE(RunDocumentCheck(fx.rt, *fx.main));
  EXPECT_EQ(order, (std::vector<std::string>{"GTD", "scripts GTD", "DS1", "scripts DS1", "OPN",
                                             "scripts OPN"}));
}

TEST(XmlDocumentCheck, CheckerThenScriptsAndAbortEndsQuietly) {
  struct Case {
    bool abort;
    bool result;
    int scripts;
  };
  // An abort gives the result false and no scripts, where RunDocumentCheck returns true after one
  // in a linked document. The current document is cleared and the closing line is logged in both
  // cases.
  const Case cases[] = {{false, true, 1}, {true, false, 0}};
  for (const auto& c : cases) {
    TempDir dir;
    TRuntime rt;
    ASSERT_TRUE(rt.log.Open(dir.File("Dolmex.log")));
    TCheckDoc doc;
    doc.KindShortName = "SF";
    doc.NumberText = "7";
    doc.Model = MakeOwned<TDocument>(rt, "STATICFORM");
    // Taken from the model because checkers are looked up and scripts called by this name, which
    // need not equal the name the model was made with.
    const std::string kindName = doc.Model->KindName();
    int checked = 0, scripts = 0;
    rt.Checkers.RegisterModel(kindName, [&](TRuntime& r, TDocument& model) {
      EXPECT_EQ(&model, doc.Model.get());
      EXPECT_EQ(r.CheckState.CurrentDoc, &doc);
      ++checked;
      if (c.abort) throw ECheckAbort();
    });
    rt.Checkers.RunDocumentScripts = [&](TRuntime&, const std::string& kind, TDocument* model) {
      EXPECT_EQ(kind, kindName);
      EXPECT_EQ(model, doc.Model.get());
      ++scripts;
    };
    EXPECT_EQ(RunXmlDocumentCheck(rt, doc), c.result);
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(scripts, c.scripts);
    EXPECT_EQ(rt.CheckState.CurrentDoc, nullptr);
    std::string log;
    ASSERT_TRUE(ReadWholeFile(dir.File("Dolmex.log"), log));
    EXPECT_NE(log.find("Проверка заполнениня док-та SF 7"_w), std::string::npos);
    EXPECT_NE(log.find("Проверка документа законченна "_w), std::string::npos);
  }
}

// Only ECheckAbort is turned into a result; any other exception, such as this runtime_error,
// leaves RunXmlDocumentCheck unchanged.
TEST(XmlDocumentCheck, FailureGoesOnToTheCaller) {
  TRuntime rt;
  TCheckDoc doc;
  doc.Model = MakeOwned<TDocument>(rt, "STATICFORM");
  rt.Checkers.RegisterModel(doc.Model->KindName(),
                            [](TRuntime&, TDocument&) { throw std::runtime_error("fault"); });
  EXPECT_THROW(RunXmlDocumentCheck(rt, doc), std::runtime_error);
  // The document under check stays named for the crash report.
  EXPECT_EQ(rt.CheckState.CurrentDoc, &doc);
}

TEST(ExportErrImport, LongMarkupLineIsReadInOnePass) {
  // Three megabytes of markup in one message: the markup goes, the text stays.
  Fixture fx;
  std::string message;
  for (int i = 0; i < 300000; ++i) message += "<b>x</b>";
  // A lone ">" and a "<" that is never closed are not tags, so these characters must survive.
  message += "end > <i";
  fx.dir.Write("ExportErr.$$$", "G33;" + message + "\r\n");
  ImportExportErrors(fx.rt, *fx.main);
  ASSERT_EQ(fx.main->Errors.DocErrorCount(), 1);
  // Each "<b>x</b>" shrinks to a single x, so 300000 repeats leave 300000 letters before the
  // ending.
  EXPECT_EQ(fx.main->Errors.DocErrors()[0]->Message, std::string(300000, 'x') + "end > <i");
}
