// The kit's maker's script (Script.Chk) with the declaration program's data
// in the SQL database of the PostgreSQL test cluster: the sample declaration
// for goods, its document list linking two contracts that the database
// stores (one in US dollars, one in euros), is compared with them. The
// comparison's own finding "[ЭД-2] ..." appears in every protocol form, of a
// check in this process and of the built program in batch mode; of the
// catalogue codes the script passes, 962 is a note (level 3) and 961 is
// switched off.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "checklib/criteria/usercriteria.h"
#include "checks/goods/register.h"
#include "checks/other/register.h"
#include "checks/transit_value/register.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/run/checkdriver.h"
#include "core/run/protocol_writers.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/errcatalog.h"
#include "db/connect/vorndm.h"
#include "script/checks/scriptrun.h"
#include "tests/support/db_fixture.h"
#include "tests/support/sample_kit.h"
#include "tests/support/sample_run.h"
#include "tests/support/sqlmode_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_paths.h"

using namespace ferian;

namespace {

// The sample's document list with two more rows: the two readable contracts
// that the cluster's declaration database stores (K-1 in US dollars, K-2 in
// euros).
std::string DocumentListWithContracts() {
  std::string list;
  EXPECT_TRUE(ReadWholeFile(std::string(FERIAN_SOURCE_DIR) + "/samples/docs/gtd1/DBRTECHD.DBF.txt", list));
  list += "row 10130010 | 20.01.2026 | 0000123 | 1 | 03011 | K-1 | 01.12.2025 |  |  | "
          "33333333-3333-3333-3333-000000000001.CONTRACT\n"
          "row 10130010 | 20.01.2026 | 0000123 | 1 | 03011 | K-2 | 02.12.2025 |  |  | "
          "33333333-3333-3333-3333-000000000002.CONTRACT\n";
  std::string bytes, error;
  EXPECT_TRUE(BuildDbfFromText(list, bytes, error)) << error;
  return bytes;
}

// Box 22 holds 49870.00 US dollars; the contracts in dollars sum to 10.10.
const std::string& OwnFinding() {
  static const std::string message = "[ЭД-2] Фактурная стоимость 49870 больше суммы контрактов в валюте USD"_w;
  return message;
}

const TDocError* FindingOf(const TCheckDoc& doc, int code) {
  for (const auto& e : doc.Errors.DocErrors())
    if (e->Code == code) return e.get();
  return nullptr;
}

TEST(KitScriptOnTheCluster, TheMakersComparisonWithTheLinkedContractsInEveryProtocolForm) {
  std::string skip;
  const std::string cluster = ferian::testing::PgClusterInfo(skip);
  if (cluster.empty()) GTEST_SKIP() << skip;
  ferian::testing::TSqlModeRun run;
  TRuntime& rt = run.rt;

  // A copy of the sample whose document list also links the two readable
  // contracts of the database.
  const std::string folder = run.dir.File("gtd1/");
  std::filesystem::copy(ferian::testing::SampleKitDir() + "docs/gtd1", folder,
                        std::filesystem::copy_options::recursive);
  ASSERT_TRUE(WriteFileAtomic(folder + "DBRTECHD.DBF", DocumentListWithContracts()));

  ferian::testing::TempDir user;
  std::unique_ptr<TCheckDoc> doc;
  ferian::testing::OpenSampleDocument(rt, user, doc, {"gtd1", "GTD"},
                                      ferian::testing::TFormatVersions::FromKit, folder);
  ASSERT_NE(doc, nullptr);
  // The program's folder as built: its catalogue and the maker's script.
  rt.ParvekDir = std::string(FERIAN_BINARY_DIR) + "/app/Parvek/";
  ASSERT_TRUE(FileExists(rt.ParvekDir + "Script.Chk"));
  ReadErrorTexts(rt);
  ReadErrorLevels(rt);
  RegisterGoodsDeclarationChecks(rt);
  RegisterTransitValueChecks(rt);
  RegisterOtherChecks(rt);
  RegisterUserCriteriaWalk(rt);
  script::RegisterScriptChecks(rt);

  // The declaration program keeps its data on the cluster.
  run.WriteZrvIni(ferian::testing::TSqlModeRun::ClusterLines(cluster, "ferian_test", "ferian_pw"),
                  ferian::testing::PgPassword());
  rt.ZrvIniPath = run.dir.File("zorvel/Zrv.ini");
  rt.GTDSetup.SqlMode = true;
  db::ConnectSqlServer(rt);
  ASSERT_TRUE(rt.GTDSetup.SqlMode) << Win1251ToUtf8(ferian::testing::RunLogText(rt));

  ASSERT_TRUE(RunDocumentCheck(rt, *doc));
  db::CloseSqlConnections(rt);

  const std::string& message = OwnFinding();
  const TDocError* own = FindingOf(*doc, 61166);
  ASSERT_NE(own, nullptr) << Win1251ToUtf8(ferian::testing::RunLogText(rt));
  EXPECT_EQ(own->Message, message);
  EXPECT_EQ(own->RequiredValue, "10.1");
  EXPECT_EQ(own->Level, 2);
  EXPECT_EQ(own->FileName, "DBR.DBF");
  const TDocError* note = FindingOf(*doc, 962);
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->Level, 3);
  EXPECT_EQ(note->RequiredValue, "10.1");
  // The contracts' currencies are USD and EUR: the declaration's one is
  // among them (no 960), and 961 is switched off.
  EXPECT_EQ(FindingOf(*doc, 960), nullptr);
  EXPECT_EQ(FindingOf(*doc, 961), nullptr);

  const TProtocolDoc root = ProtocolTree(*doc);
  TProtocolOptions options = ProtocolOptionsFor(rt);
  options.MachineSettleMs = 0;
  struct Form {
    const char* ext;
    bool (*save)(TRuntime&, const TProtocolDoc&, const std::string&, const TProtocolOptions&);
  } forms[] = {{"txt", SaveTextProtocol}, {"htm", SaveHtmlProtocol}, {"rtf", SaveRtfProtocol},
               {"~GT", SaveMachineProtocol}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.ext);
    const std::string file = user.File(std::string("protocol.") + form.ext);
    ASSERT_TRUE(form.save(rt, root, file, options));
    std::string text;
    ASSERT_TRUE(ReadWholeFile(file, text));
    // The rich text form writes the letters beyond ASCII as escapes.
    const std::string wanted = std::string(form.ext) == "rtf" ? RtfEscape(message) : message;
    EXPECT_NE(text.find(wanted), std::string::npos) << Win1251ToUtf8(text);
  }
}

// The built program in batch mode, the declaration program's Zrv.ini naming
// the cluster's database: the finding is in the protocol of every form.
TEST(KitScriptOnTheCluster, TheProgramWritesTheMakersFindingInEveryProtocolForm) {
  std::string skip;
  const std::string cluster = ferian::testing::PgClusterInfo(skip);
  if (cluster.empty()) GTEST_SKIP() << skip;
  ferian::testing::TSampleRun run(ferian::testing::TZorvelKit::OwnCopy, "gtd1");
  ASSERT_TRUE(WriteFileAtomic(run.docs + "DBRTECHD.DBF", DocumentListWithContracts()));
  run.SetZrvSection("SQL", {"SqlMode=Yes", "DBType=pgsql",
                            "ServerName=" + ferian::testing::PgInfoValue(cluster, "host") + "," +
                                ferian::testing::PgInfoValue(cluster, "port"),
                            "DBName=ferian_test", "LoginType=fix", "UserName=ferian_trust"});
  struct Form {
    const char* file;
    std::vector<std::string> switches;
    bool rich;
  } forms[] = {{"protocol.txt", {"/TXT"}, false},
               {"protocol.htm", {"/HTM"}, false},
               {"protocol.rtf", {"/RTF"}, true},
               {"protocol.~GT", {"/GTD"}, false}};
  for (const Form& form : forms) {
    SCOPED_TRACE(form.file);
    const std::string protocol = run.Check(form.file, form.switches);
    const std::string wanted = form.rich ? RtfEscape(OwnFinding()) : OwnFinding();
    EXPECT_NE(protocol.find(wanted), std::string::npos)
        << Win1251ToUtf8(protocol) << Win1251ToUtf8(run.Log());
  }
}

}  // namespace
