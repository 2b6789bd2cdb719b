// Linked electronic documents kept in the declaration database (table Docs
// of the test cluster), checked as a box-44 entry links them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include <memory>
#include <string>
#include <vector>

#include "checks/other/ed2check.h"
#include "checks/other/ed2lookup.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/run/checkdriver.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "db/connect/connectinfo.h"
#include "db/connect/dbconnection.h"
#include "db/connect/decldatabase.h"
#include "db/connect/eddocs.h"
#include "tests/support/dialect_fixture.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using namespace ferian::db;
using ferian::testing::TempDir;

namespace {

// ctest runs each test in a process of its own, side by side on the one
// cluster: every test stores its passport under an identifier of its own and
// removes only that.
std::string PassportGidOf(const std::string& testName) {
  char tail[13];
  std::snprintf(tail, sizeof tail, "%012llx", static_cast<unsigned long long>(std::hash<std::string>{}(testName) & 0xffffffffffffULL));
  return std::string("22222222-2222-2222-2222-") + tail;
}
constexpr const char* kOtherGid = "22222222-2222-2222-2222-000000000002";

class Ed2CheckSql : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string skip;
    connection_ = ferian::testing::OpenPgDialectFixture(skip, ferian::testing::THook::Dialect);
    if (!connection_) GTEST_SKIP() << skip;
    info_ = std::make_unique<TConnectInfo>(rt, connection_.get(), false);
    info_->DBType = dbPgSql;
    info_->DBName = "ferian_test";
    dbs.Decl = info_.get();
    rt.GTDSetup.SqlMode = true;
    InstallCheckDatabases(rt, dbs);
    rt.log.Open(dir.File("Dolmex.log"));
    dir.Write("kinds.dcf", "[PASSPORT.HEADER]\r\nDocFileExt=PSP\r\nDocFileLabel=VRNPSP01\r\nKeyField=Series+Number\r\n"
                           "DateField=IssueDate\r\n");
    rt.DocKinds.ReadDcfFile(dir.File("kinds.dcf"));
    passportGid = PassportGidOf(::testing::UnitTest::GetInstance()->current_test_info()->name());
    Clean();
    const std::string passport =
        "<Passport><Series>45 01</Series><Number>123456</Number><IssueDate>2020-01-15</IssueDate></Passport>";
    connection_->Execute("INSERT INTO docs (gid, regnum, doctyp, pathgid, blob, txt, moddate) VALUES ('" +
                         passportGid + "', '4501 123456', 'PASSPORT', "
                         "'aaaaaaaa-0000-0000-0000-000000000001', convert_to('" + passport + "', 'UTF8'), 'XML', "
                         "'2024-01-01 10:00')");
    rt.Checkers.RunDocumentScripts = [this](TRuntime&, const std::string& kind, TDocument* model) {
      scripts.push_back(kind + (model ? "+model" : ""));
    };
    std::string bytes, error;
    ASSERT_TRUE(BuildDbfFromText("field G441 C 5\nfield G442 C 30\nfield G443 D\n"
                                 "row 01011 | 4501 123456 | 15.01.2020\nrow 01011 | 4501 999999 | 15.01.2020\n",
                                 bytes, error)) << error;
    doc.Tables = MakeOwned<TDBFBase>(rt);
    ASSERT_TRUE(doc.Tables->OpenTables(false, {dir.Write("DBRTECHD.DBF", bytes)}, "G32"));
    doc.KindCode = "GTD";
    rt.CheckState.StartDocument(&doc);
    rt.CheckState.CurrentTable = doc.Tables->MainTable();
    rt.CheckState.CurrentTable->GoToRecord(1);
  }
  void TearDown() override {
    if (!connection_) return;
    Clean();
    RemoveCheckDatabases(rt);
  }
  void Clean() { connection_->Execute("DELETE FROM docs WHERE gid = '" + passportGid + "'"); }

  int Check(const std::string& reference) {
    return CheckLinkedEd2Doc(rt, reference, "01011", "G442", "G443", ed2Number, ed2Date, ed2Name);
  }
  std::string Log() const {
    std::string bytes;
    ReadWholeFile(rt.log.FileName(), bytes);
    return bytes;
  }

  std::string passportGid;
  TempDir dir;
  TRuntime rt;
  TCheckDoc doc;
  std::unique_ptr<TDbConnection> connection_;
  std::unique_ptr<TConnectInfo> info_;
  TCheckDatabases dbs;
  std::string ed2Number, ed2Date, ed2Name;
  std::vector<std::string> scripts;
};

}  // namespace

// The document of the archive is read once: the second entry that links it
// reuses the stored line (and gets 801 for its own number), the scripts ran
// once; an identifier the archive lacks gives -1, stored as well.
TEST_F(Ed2CheckSql, ArchiveDocumentIsCheckedOncePerRun) {
  const std::string reference = "{" + passportGid + "}.PASSPORT";
  EXPECT_EQ(Check(reference), 0);
  EXPECT_EQ(ed2Number, "45 01123456");
  EXPECT_EQ(ed2Name, "PASSPORT");
  ASSERT_TRUE(rt.CheckState.CurrentTable->GoToRecord(2));
  Clean();  // nothing more is read from the archive
  EXPECT_EQ(Check(reference), kEd2NumberDiffers);
  ASSERT_EQ(doc.Errors.DocErrorCount(), 1);
  EXPECT_EQ(doc.Errors.DocError(0).Code, 801);
  EXPECT_EQ(doc.Errors.DocError(0).Ed2Id, passportGid);
  EXPECT_EQ(scripts, std::vector<std::string>{"PASSPORT+model"});

  const std::string missing = std::string("{") + kOtherGid + "}.PASSPORT";
  EXPECT_EQ(Check(missing), kEd2Missing);
  EXPECT_EQ(Check(missing), kEd2Missing);
  EXPECT_EQ(rt.Ed2DocsSeen.size(), 2u);
}

TEST_F(Ed2CheckSql, ExistsByRegistrationNumberOnly) {
  EXPECT_TRUE(Ed2DocExistsByNumber(rt, "4501 123456", "PASSPORT"));
  EXPECT_FALSE(Ed2DocExistsByNumber(rt, "4501 123456", "GTD"));
  EXPECT_FALSE(Ed2DocExistsByNumber(rt, "4501 999999", "PASSPORT"));
  // The document key is not searched.
  EXPECT_FALSE(Ed2DocExistsByNumber(rt, "AB 12 34", "GTD"));
}
