// Electronic documents stored in the declaration database, the turnover of a
// contract, the scripts' SQL access and the lookups of the declaration
// database (certificates, signers, VINs), on the PostgreSQL test cluster's
// tables of tests/data/sql/pg/06_decldocs.sql.
#include "db/connect/eddocs.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "checklib/numbers/permitnumbers.h"
#include "checklib/numbers/vehicles.h"
#include "core/documents/document.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/run/checkrun.h"
#include "core/startup/runtime.h"
#include "core/refs/refdb.h"
#include "core/text/w1251.h"
#include "db/connect/decldatabase.h"
#include "db/connect/registers.h"
#include "db/connect/sqlstatement.h"
#include "tests/checklib/numbers_fixture.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/dialect_fixture.h"
#include "tests/support/temp_dir.h"

namespace ferian::db {
namespace {

using ferian::testing::W;

// Pads n with zeros to twelve digits, so Guid(4) ends in 000000000004. The result is 36 characters
// long and fits the buffer with its closing NUL. The tests use these numbers to address the stored
// rows.
std::string Guid(int n) {
  char buf[40];
  std::snprintf(buf, sizeof(buf), "11111111-1111-1111-1111-%012d", n);
  return buf;
}

// A binary document of two fields, A and B, as the declaration program writes it.
std::string BinaryDocument(const std::string& a) {
  // The length goes into one byte, so a text passed here may have at most 255 characters.
  auto shortText = [](const std::string& t) { return std::string(1, static_cast<char>(t.size())) + t; };
  auto longText = [](const std::string& t) {
    // The length takes two bytes, the low one first: a text of 300 characters starts with 2C 01.
    // More than 65535 characters would not fit.
    return std::string{static_cast<char>(t.size() & 0xFF), static_cast<char>(t.size() >> 8)} + t;
  };
  // Four bytes, the lowest first, whatever the byte order of the machine: 7 becomes 07 00 00 00.
  auto uint32 = [](std::uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
  };
  const std::string signature = "Nolabel";
  const std::string user = "BROKER";
  // Counts the bytes between the signature and the first long text: three numbers of four bytes
  // (12), the 2A byte, the length byte of the user, the user itself and five zero bytes. For
  // BROKER that is 25, and with the seven letters of the signature the first number written is 32,
  // exactly where the long texts begin. A change to the header below has to be repeated in this
  // sum.
  const std::size_t headerSize = 12 + 1 + 1 + user.size() + 5;
  std::string out = signature + uint32(static_cast<std::uint32_t>(signature.size() + headerSize)) + uint32(7) +
                    uint32(9) + std::string(1, '\x2A') + shortText(user) + std::string(5, '\0');
  // The values go before the names of their fields: the text given as a is what the tests read
  // back as field A.
  out += longText(a) + longText("B") + longText("@!@<<<") + shortText("unused");
  // Only short texts from here on, each with its own length byte; an empty one still takes a byte
  // of zero, so none can be dropped without shifting those behind it.
  out += shortText("2") + shortText("") + shortText("A") + shortText("C") + shortText("B") + shortText("V");
  return out;
}

// A reference table probe over the real database: present with rows.
class TProbeRefDatabase : public TDisconnectedRefDatabase {
 public:
  // Keeps a reference and owns nothing, so the connection has to be alive whenever the probe is
  // asked.
  explicit TProbeRefDatabase(TDbConnection& connection) : connection_(connection) {}
  // A table without rows counts as missing, just like one that does not exist. The existence test
  // stands first because the || then keeps the second statement from being sent for an unknown
  // table.
  bool IsSqlRefMissing(TRuntime&, std::string_view table) override {
    try {
      return !TableExistsOfKind(connection_, dbPgSql, table) ||
             IsQueryEmpty(connection_, "Select * From " + BracketName(table));
    } catch (const std::exception&) {
      // A failed statement is answered as a missing table, so a database error does not leave the
      // probe as an exception.
      return true;
    }
  }

 private:
  TDbConnection& connection_;
};

// Gives each test its own connection to the test cluster, wrapped in a TConnectInfo that stands as
// the declaration database in dbs. Most tests pass rt and dbs straight to the function under test;
// those that go through the runtime install dbs there first.
class DeclDocs : public ferian::testing::NumbersFixture {
 protected:
  void SetUp() override {
    std::string skip;
    connection_ = ferian::testing::OpenPgDialectFixture(skip, ferian::testing::THook::Dialect);
    // The skip returns from SetUp and the test body is then not run, so no test meets a null
    // connection.
    if (!connection_) GTEST_SKIP() << skip;
    info_ = std::make_unique<TConnectInfo>(rt, connection_.get(), false);
    // The connection was opened by the fixture helper, so the type and the name are filled in by
    // hand; GetSqlDatabaseName later has to return this same name.
    info_->DBType = dbPgSql;
    info_->DBName = "ferian_test";
    dbs.Decl = info_.get();
    // The turnover needs this switch: with it off SumContractTurnover gives 0, as the end of the
    // turnover test shows.
    rt.GTDSetup.SqlMode = true;
    // Lets the checks see which reference tables the real database holds, by way of the probe
    // above.
    rt.RefDatabase = std::make_unique<TProbeRefDatabase>(*connection_);
  }

  // The rates of the reference folder for the turnover: the registration day
  // 11.02.2024 (a Sunday) and the two days before it, and what a test adds.
  void TurnoverRates(const std::string& moreRows = "") {
    // Holds other figures for another day (88 and 95). A sum worked out with them would miss the
    // expected values, which rest on the second table.
    Table("ref/Currency.Dbf",
          "field VNM C 3\nfield DATE D\nfield NUM N 5\nfield M_RATE N 12 4\n"
          "row USD | 15.06.2024 | 1 | 88.0000\nrow EUR | 15.06.2024 | 1 | 95.0000\n");
    // KOL is the number of units the rate is given for: 980 for 10 EUR makes 98 for one, against
    // 90 for one USD. The text in moreRows is appended as it stands, so it must consist of whole
    // rows in the same column order, each with its line end.
    Table("ref/Valuta.dbf",
          "field BUK C 3\nfield DATA D\nfield KOL C 5\nfield OKURS C 12\n"
          "row USD | 09.02.2024 | 1 | 90.0000\nrow USD | 10.02.2024 | 1 | 90.0000\nrow USD | 11.02.2024 | 1 | 90.0000\n"
          "row EUR | 09.02.2024 | 10 | 980.0000\nrow EUR | 10.02.2024 | 10 | 980.0000\n"
          "row EUR | 11.02.2024 | 10 | 980.0000\n" + moreRows);
  }

  // Searches the whole log of the test so far, so a line written by an earlier call also matches.
  // A test that needs the lines of one call has to search from a position of its own.
  bool LogHas(const std::string& text) const { return Log().find(text) != std::string::npos; }

  // The order of these members matters: they are destroyed from the last to the first, so info_,
  // which was given the bare connection pointer, goes before the connection, and dbs, which points
  // to info_, goes before both.
  std::unique_ptr<TDbConnection> connection_;
  std::unique_ptr<TConnectInfo> info_;
  TCheckDatabases dbs;
};

// ---- documents ----------------------------------------------------------------------

TEST(DeclDocsText, DocumentTypeOfAReference) {
  // The closing brace belongs to the identifier, not to the type.
  EXPECT_EQ(ExtractDocExt("{" + Guid(1) + "}.GTD"), "GTD");
  // A trailing @ is cut off the type.
  EXPECT_EQ(ExtractDocExt(Guid(1) + ".GTD@"), "GTD");
  // The dot in the folder name a.b is passed over, and the letter case of the extension is kept.
  EXPECT_EQ(ExtractDocExt("/docs/a.b/file.xml"), "xml");
  // Without a dot there is no type, and the answer is empty instead of a part of the identifier.
  EXPECT_EQ(ExtractDocExt(Guid(1)), "");
}

// Walks through rows of Docs that hold a document in different forms: XML and binary, each zipped
// and plain. Each row is checked by a field value and by the log line that names the form
// recognised.
TEST_F(DeclDocs, EachStoredFormIsRead) {
  struct Case {
    int guid;
    const char* field;
    const char8_t* value;
    const char8_t* logLine;
  };
  const Case cases[] = {
      {1, "A", u8"ИЗ ZIP", u8" Загрузка из Ворн XML(ZIP)"},
      {2, "A", u8"bin из zip", u8" Загрузка из формата Ворн-Windows(ZIP)"},
      {4, "A", u8"XML TEXT", u8" Загрузка из Ворн XML"},
      {8, "A", u8"FBX", u8" Загрузка из Ворн XML"},
      {5, "B", u8"B5", u8" Загрузка из формата Ворн-Windows"},
  };
  for (const Case& c : cases) {
    // The reference carries both braces and a trailing @, and both have to be ignored when the row
    // is looked up.
    std::unique_ptr<TDocument> doc = OpenEdDocument(rt, dbs, "{" + Guid(c.guid) + "}.GTD@");
    // Stops at the first document that does not open, since the next line uses the pointer; the
    // log is printed to show how far the reading got.
    ASSERT_TRUE(doc) << c.guid << Log();
    // Both sides are put in upper case, so the comparison does not depend on the letter case in
    // which the value comes back.
    EXPECT_EQ(AnsiUpperCase(doc->GetValueByPath(c.field, true)), AnsiUpperCase(W(c.value))) << c.guid;
    EXPECT_TRUE(LogHas(W(c.logLine))) << c.guid;
  }
  EXPECT_TRUE(LogHas(W(u8" Открываем ЭД-2 документ(GTD): ")));
  EXPECT_TRUE(LogHas(W(u8" Результат запроса: 1")));
  EXPECT_TRUE(LogHas(W(u8" Документ запакован, разархивируем")));
}

// Every refusal has to come back as a null document and not as an exception. Each line fails for a
// different reason, so a change in one rule shows up at its own line.
TEST_F(DeclDocs, ZipWithTwoEntriesDeletedAndUnknownDocumentsGiveNone) {
  EXPECT_FALSE(OpenEdDocument(rt, dbs, Guid(3) + ".GTD"));
  // The number in brackets is the count of entries found; an archive has to hold exactly one
  // document to be read.
  EXPECT_TRUE(LogHas(W(u8"Ошибка обработки запроса: Неверное кол-во файлов в ZIP-блобе (2)")));
  EXPECT_FALSE(OpenEdDocument(rt, dbs, Guid(6) + ".GTD"));  // deleted, folder GUID without braces
  EXPECT_FALSE(OpenEdDocument(rt, dbs, Guid(7) + ".GTD"));  // deleted, with braces
  // Row 4 opens as GTD in the test above, so it is the type in the reference that makes this one
  // fail. The next line shows that leaving the type out does not match any type either.
  EXPECT_FALSE(OpenEdDocument(rt, dbs, Guid(4) + ".TD1"));  // another type
  EXPECT_FALSE(OpenEdDocument(rt, dbs, Guid(4)));           // no type
  EXPECT_FALSE(OpenEdDocument(rt, dbs, "not-a-guid.GTD"));
  // A well-formed identifier without a row ends the same way as a malformed one.
  EXPECT_FALSE(OpenEdDocument(rt, dbs, Guid(999) + ".GTD"));
}

// Follows the choice between disk and database, and the difference between the two kinds of file
// access: AnyFile takes a path as given, RunFolders keeps to the folders of the run.
TEST_F(DeclDocs, AFileIsReadFromDiskWhileConnected) {
  // The file is named after a GUID of the database: the disk wins.
  const std::string file = dir.Write("docs/" + Guid(4) + ".GTD", BinaryDocument("from disk"));
  // Row 4 of Docs has the value XML TEXT in field A, so the value tells which of the two sources
  // answered.
  std::unique_ptr<TDocument> doc = OpenEdDocument(rt, dbs, file, TEdFileAccess::AnyFile);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->GetValueByPath("A", true), "from disk");
  EXPECT_TRUE(LogHas(W(u8" Открываем ЭД-2 документ с диска(GTD): ") + file));

  // A reference out of a document's contents must stay in the run's folders.
  rt.DocBaseDir = dir.File("docs/");
  // A bare name is now looked for in DocBaseDir, and the file found there again goes before the
  // row of the same identifier.
  doc = OpenEdDocument(rt, dbs, Guid(4) + ".GTD", TEdFileAccess::RunFolders);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->GetValueByPath("A", true), "from disk");
  const std::string outside = dir.Write("elsewhere/" + Guid(900) + ".GTD", BinaryDocument("outside"));
  // A full path to an existing file is refused because of its place; the log line names the path
  // that was turned down.
  EXPECT_FALSE(OpenEdDocument(rt, dbs, outside, TEdFileAccess::RunFolders));
  EXPECT_TRUE(LogHas(W(u8"Документ вне папок проверки не открывается: ") + outside));
  // The same file reached by climbing out of DocBaseDir with "..": a relative path has to be
  // judged by where it leads, not by how it begins.
  EXPECT_FALSE(OpenEdDocument(rt, dbs, "../elsewhere/" + Guid(900) + ".GTD", TEdFileAccess::RunFolders));
  // The file itself is readable, which proves that the two refusals above came from the access
  // mode.
  EXPECT_TRUE(OpenEdDocument(rt, dbs, outside, TEdFileAccess::AnyFile));
}

// Every file read from disk logs the binary form, an XML file too; the XML
// file is read as XML all the same.
TEST_F(DeclDocs, AFileFromDiskLogsTheBinaryForm) {
  // The file is real XML, and the value of A can only be found if it is parsed as such, whatever
  // the log says about its form.
  const std::string file = dir.Write("docs/" + Guid(4) + ".xml", "<?xml version=\"1.0\"?>\n<ROOT><A>xml</A></ROOT>\n");
  std::unique_ptr<TDocument> doc = OpenEdDocument(rt, dbs, file, TEdFileAccess::AnyFile);
  ASSERT_TRUE(doc);
  const std::string log = Log();
  // The searches below start at this position, so only lines written after the file was opened
  // count. Without the assertion that follows, a missing line would make them start at npos.
  const std::size_t opened = log.find(W(u8" Открываем ЭД-2 документ с диска("));
  ASSERT_NE(opened, std::string::npos) << log;
  EXPECT_NE(log.find(W(u8" Загрузка из формата Ворн-Windows"), opened), std::string::npos) << log;
  // The XML line must be absent. This is the half of the rule that would break first if the log
  // line were chosen by the content.
  EXPECT_EQ(log.find(W(u8" Загрузка из Ворн XML"), opened), std::string::npos) << log;
  EXPECT_NE(log.find(W(u8" ОК"), opened), std::string::npos) << log;
}

// The callers in the run know only the runtime, so the opener and the field lookup have to reach
// dbs through it once the databases are installed.
TEST_F(DeclDocs, TheRuntimeOpensDocumentsThroughTheDatabase) {
  InstallCheckDatabases(rt, dbs);
  ASSERT_EQ(CheckDatabasesOf(rt).Decl, info_.get());
  ASSERT_TRUE(rt.OpenEdDocument);
  EXPECT_TRUE(rt.OpenEdDocument(rt, "", Guid(1) + ".GTD"));
  EXPECT_EQ(DeclDatabaseOf(rt).GetDocsField(rt, Guid(1) + ".GTD", "ARCHDOCID"),
            "{7c9e6679-7425-40de-944b-e07fc1f90ae7}");
  // Removal undoes both sides, the opener and the Decl pointer. The runtime outlives dbs here, so
  // a test that installs has to remove before it ends.
  RemoveCheckDatabases(rt);
  EXPECT_FALSE(rt.OpenEdDocument);
  EXPECT_EQ(CheckDatabasesOf(rt).Decl, nullptr);
}

// The field name comes from outside and is checked against the columns of Docs before it is used;
// a name that is not a column gives an empty value and a log line.
TEST_F(DeclDocs, DocsFieldsOnlyOfKnownColumns) {
  EXPECT_EQ(GetDocsField(rt, dbs, "{" + Guid(1) + "}.GTD", "ARCHDOCID"), "{7c9e6679-7425-40de-944b-e07fc1f90ae7}");
  EXPECT_TRUE(LogHas(W(u8"Запрос поля ARCHDOCID из Docs : ")));
  EXPECT_TRUE(LogHas(W(u8"Результат запроса: {7c9e6679-7425-40de-944b-e07fc1f90ae7}")));
  // A bare identifier is enough here, unlike in OpenEdDocument, which needs the type as well.
  EXPECT_EQ(GetDocsField(rt, dbs, Guid(1), "DocKey"), "ZIP-XML");
  // A deleted row answers like a missing one, with an empty text.
  EXPECT_EQ(GetDocsField(rt, dbs, Guid(6), "DocKey"), "");  // deleted
  EXPECT_EQ(GetDocsField(rt, dbs, Guid(1), "NoSuchField"), "");
  // The text begins with a real column but is compared as a whole, so the rest of it does not
  // become part of the statement.
  EXPECT_EQ(GetDocsField(rt, dbs, Guid(1), "DocKey From Docs --"), "");
  EXPECT_TRUE(LogHas(W(u8"Запрос поля NoSuchField из Docs : поле в таблице Docs не найдено")));
  EXPECT_EQ(GetDocsField(rt, dbs, "no guid", "DocKey"), "");
}

// A field costs one statement: the columns of Docs are asked once per run
// and connection, and again in the next run.
TEST_F(DeclDocs, DocsFieldsInOneStatementEach) {
  int statements = 0;
  // The hook already in place is kept, because the counting one below has to pass each statement
  // on to it; otherwise the statements would reach PostgreSQL without being rewritten.
  const auto rewrite = connection_->WillExecute;
  connection_->WillExecute = [&](std::string& sql) {
    ++statements;
    if (rewrite) rewrite(sql);
  };
  const std::string expected[] = {"ZIP-XML", "ZIP-XML", ""};
  const char* fields[] = {"DocKey", "dockey", "NoSuchField"};
  // The first field costs two statements, one for the columns and one for the value. The second
  // costs one, as the columns are remembered and letter case does not matter. The unknown field
  // costs none, since the remembered columns already rule it out.
  const int expectedStatements[] = {2, 1, 0};
  for (int run = 0; run < 2; ++run) {
    for (int i = 0; i < 3; ++i) {
      statements = 0;
      EXPECT_EQ(GetDocsField(rt, dbs, Guid(1), fields[i]), expected[i]) << fields[i];
      EXPECT_EQ(statements, expectedStatements[i]) << fields[i] << " run " << run;
    }
    // Starts the next run, which forgets the columns; the second pass must therefore count 2, 1, 0
    // again and not 1, 1, 0.
    rt.ResetStates();
  }
  // The counting hook refers to local variables of this test and must not stay on the connection
  // after they are gone.
  connection_->WillExecute = rewrite;
}

// Two choices are crossed here: what to do when several rows match (take the newest or give
// nothing) and whether the document key is searched besides the registration number.
TEST_F(DeclDocs, GuidsByNumber) {
  using M = TDocGuidMatch;
  using S = TDocGuidSearch;
  struct Case {
    const char* number;
    M match;
    S search;
    std::string expected;
  };
  const Case cases[] = {
      {"10000010/010124/0000001", M::Newest, S::RegNumberOnly, Guid(11) + ".GTD"},  // the newer by moddate
      {"10000010/010124/0000001", M::Unique, S::RegNumberOnly, ""},
      {"10000010/010124/0000002", M::Unique, S::RegNumberOnly, Guid(12) + ".GTD"},  // deleted rows left out
      {"10000010/010124/0000002", M::Newest, S::NumberOrKey, Guid(12) + ".GTD"},
      {"AB1234", M::Unique, S::NumberOrKey, Guid(14) + ".GTD"},  // the key without its blanks
      {"AB1234", M::Unique, S::RegNumberOnly, ""},
      {"O'BRIEN-1", M::Unique, S::NumberOrKey, Guid(15) + ".GTD"},
  };
  // The same number is asked with different settings, so the number printed on failure has to be
  // read together with the order of the cases.
  for (const Case& c : cases)
    EXPECT_EQ(GetDocGuid(rt, dbs, c.number, "GTD", c.match, c.search), c.expected) << c.number;
  // Comes from the Unique search for number 0000001: two rows match, no choice is made, and the
  // count is logged.
  EXPECT_TRUE(LogHas(W(u8"Не удалось получить GUID, найдено 2 записей")));
  EXPECT_TRUE(LogHas(W(u8"Запрос GUID из Docs : ")));
  // An empty number gives nothing, and neither does an empty type on the next line, although
  // AB1234 is found above when the type is given.
  EXPECT_EQ(GetDocGuid(rt, dbs, "", "GTD", M::Newest, S::NumberOrKey), "");
  EXPECT_EQ(GetDocGuid(rt, dbs, "AB1234", "", M::Newest, S::NumberOrKey), "");
}

// One contract is summed with one setting changed at a time, so that each difference between two
// results can be traced to a single rule.
TEST_F(DeclDocs, TurnoverSignsExclusionsAndLimits) {
  // Rates of the reference folder: an amount in another currency is converted
  // into the contract currency with the rates of both on the declaration's
  // registration day (11.02.2024, a Sunday: the rates of the Friday before).
  TurnoverRates();
  // 100 EUR at 98 for one, divided by 90 for one USD, makes about 108.89 USD.
  const double eur = 100 * 98.0 / 90.0;

  TTurnoverQuery q;
  q.ContractNumber = "K-1";
  q.ContractDate = "15.01.2024";
  q.DeclarantCode = "7701234567";
  // The direction sets the sign of the whole sum: with false, further down, the same declarations
  // give -930 and minus the converted euros.
  q.ImportDirection = true;
  q.Currency = "USD";
  q.DateLimit = "01.03.2024";
  // +1000 -300 +200 (state 34) +10 +20 and 100 EUR; ZPZ, PVD, state 1, states
  // 32768, another declarant, another contract and a later date are left out.
  EXPECT_NEAR(SumContractTurnover(rt, dbs, q), 930 + eur, 1e-9);

  q.ImportDirection = false;
  EXPECT_NEAR(SumContractTurnover(rt, dbs, q), -930 - eur, 1e-9);

  q.ImportDirection = true;
  q.DateLimit = "02.03.2024";
  // Moving the limit by one day brings in one amount of 60000, from 930 to 60930.
  EXPECT_NEAR(SumContractTurnover(rt, dbs, q), 60930 + eur, 1e-9);

  // The document under check is left out.
  q.DateLimit = "01.03.2024";
  // This document brought the +1000 of the first sum. Once it is the one under check it is left
  // out, and 930 becomes -70; the euros stay.
  doc.Guid = Guid(20);
  rt.CheckState.StartDocument(&doc);
  EXPECT_NEAR(SumContractTurnover(rt, dbs, q), -70 + eur, 1e-9);

  // No contract date and no date limit are set, so neither may be required. The apostrophe in the
  // number has to reach the database as part of the value.
  TTurnoverQuery apostrophe;
  apostrophe.ContractNumber = "O'K-2";
  apostrophe.DeclarantCode = "7701234567";
  apostrophe.Currency = "USD";
  EXPECT_DOUBLE_EQ(SumContractTurnover(rt, dbs, apostrophe), 55);

  rt.GTDSetup.SqlMode = false;
  // The query is the one that has just given -70 and the euros; only the switch is different.
  EXPECT_DOUBLE_EQ(SumContractTurnover(rt, dbs, q), 0);
}

// A declaration in the folder of deleted documents never counts, with or
// without braces around the folder's GUID; a registration date that holds a
// time gives the rates of that day. The session's own copies of the tables
// (temporary tables come first in the search path) hold the extra rows.
TEST_F(DeclDocs, TurnoverLeavesOutDeletedDeclarationsAndReadsARegistrationTime) {
  // Adds rates for the contract date that differ from those of the registration day: 95 against 89
  // would make 106.74 USD of 100 EUR instead of 108.89, so a sum taken on the wrong day is
  // noticed.
  TurnoverRates("row USD | 15.01.2024 | 1 | 89.0000\nrow EUR | 15.01.2024 | 10 | 950.0000\n");
  const auto rewrite = connection_->WillExecute;
  // The statements below are PostgreSQL's own text and must go out unchanged, so the rewriting
  // hook is taken off while they run.
  connection_->WillExecute = nullptr;
  const std::string deleted = "00000000-0000-0000-0000-000000000002";
  // The order counts: the copies are made first, and from then on the plain names docs and gtdlist
  // mean the copies, so the shared tables stay as they were. The column must also become a
  // timestamp before a time can be stored in it.
  const std::string statements[] = {
      "create temp table docs as select * from public.docs",
      "alter table docs alter column regdate type timestamp",
      "create temp table gtdlist as select * from public.gtdlist",
      "update docs set regdate = '2024-02-11 14:35' where gid = '" + Guid(30) + "'",
      "insert into docs (gid, regnum, doctyp, pathgid, docdate, edstat, regdate) values "
      "('" + Guid(60) + "', '10000010/020224/0000060', 'GTD', '" + deleted + "', '2024-02-02', 2, '2024-02-02'), "
      "('" + Guid(61) + "', '10000010/020224/0000061', 'GTD', '{" + deleted + "}', '2024-02-02', 2, '2024-02-02'), "
      "('" + Guid(62) + "', '10000010/110224/0000062', 'GTD', 'aaaaaaaa-0000-0000-0000-000000000001', '2024-02-11', 2, "
      "'2024-02-11 14:35')",
      "insert into gtdlist values "
      "('" + Guid(60) + "', 'K-1 ОТ 15.01.24', '7701234567/770101001', 'ИМ', 'ЭД', 500, 'USD'), "_w +
      "('" + Guid(61) + "', 'K-1 ОТ 15.01.24', '7701234567/770101001', 'ИМ', 'ЭД', 700, 'USD'), "_w +
      "('" + Guid(62) + "', 'K-9 ОТ 15.01.24', '7701234567/770101001', 'ИМ', 'ЭД', 100, 'EUR')"_w,
  };
  for (const std::string& sql : statements) connection_->Execute(sql);
  // Has to be back before the turnover is asked, since that statement relies on the rewriting.
  connection_->WillExecute = rewrite;

  TTurnoverQuery q;
  q.ContractNumber = "K-1";
  q.ContractDate = "15.01.2024";
  q.DeclarantCode = "7701234567";
  q.Currency = "USD";
  q.DateLimit = "01.03.2024";
  // The result equals that of the turnover test: the 500 and 700 of the two deleted declarations
  // are left out, and the time now stored with the registration date has not changed the rate.
  EXPECT_NEAR(SumContractTurnover(rt, dbs, q), 930 + 100 * 98.0 / 90.0, 1e-9);

  q.ContractNumber = "K-9";
  q.Currency = "RUB";
  // 100 EUR at 98 roubles each; the contract currency is the rouble itself, so there is no second
  // rate to divide by.
  EXPECT_NEAR(SumContractTurnover(rt, dbs, q), 9800, 1e-9);
}

TEST_F(DeclDocs, TurnoverOfADeclarantCodeWithWildcardsOrANul) {
  TTurnoverQuery q;
  q.ContractNumber = "O'K-2";
  q.Currency = "USD";
  q.DeclarantCode = "7701234567";
  // Shows first that the exact code does find 55, so that the zeros below mean "no match" and not
  // an empty table.
  ASSERT_DOUBLE_EQ(SumContractTurnover(rt, dbs, q), 55);
  // A code is a text, not a pattern: "%" or "_" stands only for itself.
  for (const char* code : {"%", "770123456_", "_701234567", "7701%"}) {
    // Each of these would match 7701234567 if it were used as a pattern.
    q.DeclarantCode = code;
    EXPECT_DOUBLE_EQ(SumContractTurnover(rt, dbs, q), 0) << code;
  }
  // The server would cut the value at the NUL and sum the prefix's turnover.
  q.DeclarantCode = std::string("7701234567\0X", 12);
  // The length 12 given above keeps the NUL and the X in the string; without it the text would end
  // after ten digits and match. The value is refused before it is sent, and the sum is 0.
  EXPECT_DOUBLE_EQ(SumContractTurnover(rt, dbs, q), 0);
  EXPECT_TRUE(LogHas(W(u8"Значение запроса содержит символ с кодом 0 и не передано на сервер PostgreSQL: \"7701234567\\0...\"")));
}

// ---- scripts ----------------------------------------------------------------------------

TEST_F(DeclDocs, ScalarTextGoesUnchangedAndRunsWhatItSays) {
  // Follows one connection through reads, refused statements and writes. The steps build on each
  // other: the table made in the middle is filled, changed, counted and dropped.
  EXPECT_EQ(GetSqlDatabaseName(dbs), "ferian_test");
  EXPECT_EQ(GetSqlScalar(rt, dbs, "select count(*) from gtdlist").AsInt64(), 14);
  // A script gets the first column of the first row as one value.
  EXPECT_EQ(GetSqlScalar(rt, dbs, "select dockey from docs where gid = '" + Guid(1) + "'").AsText(), "ZIP-XML");
  // Unchanged: the rewriter would have made [dockey] a quoted name; PostgreSQL refuses the brackets.
  EXPECT_TRUE(GetSqlScalar(rt, dbs, "select [dockey] from docs").IsUnassigned());
  EXPECT_TRUE(LogHas("SQLExec: select [dockey] from docs"));
  EXPECT_TRUE(LogHas("SQLExec: ошибка: "_w));
  // No row gives an unassigned value, while a row that holds NULL, on the next line, gives Null;
  // scripts can tell the two apart.
  EXPECT_TRUE(GetSqlScalar(rt, dbs, "select dockey from docs where gid = 'none'").IsUnassigned());
  EXPECT_TRUE(GetSqlScalar(rt, dbs, "select null").IsNull());

  // A script's statement that writes changes the rows (a table of this
  // session, so that other tests never see it).
  EXPECT_TRUE(GetSqlScalar(rt, dbs, "create temp table scratch_h (id integer, name text)").IsUnassigned());
  GetSqlScalar(rt, dbs, "insert into scratch_h values (1, 'one'), (2, 'two')");
  GetSqlScalar(rt, dbs, "update scratch_h set name = 'changed' where id = 2");
  EXPECT_TRUE(LogHas("SQLExec: update scratch_h set name = 'changed' where id = 2"));
  EXPECT_EQ(GetSqlScalar(rt, dbs, "select name from scratch_h where id = 2").AsText(), "changed");
  // The statement changes both rows and returns two identifiers, of which the first is handed
  // back. The count on the next line proves that the second row was changed too and not cut off
  // with the result.
  EXPECT_EQ(GetSqlScalar(rt, dbs, "update scratch_h set name = 'again' returning id").AsInt64(), 1);
  EXPECT_EQ(GetSqlScalar(rt, dbs, "select count(*) from scratch_h where name = 'again'").AsInt64(), 2);
  // Dropped on purpose, so that the next select fails and the one after it shows the connection
  // still answering.
  GetSqlScalar(rt, dbs, "drop table scratch_h");
  // The connection works on after an error.
  EXPECT_TRUE(GetSqlScalar(rt, dbs, "select * from scratch_h").IsUnassigned());
  EXPECT_EQ(GetSqlScalar(rt, dbs, "select 2").AsInt64(), 2);
}

// SQLite runs the scripts' text as it is, writing statements too.
TEST(DeclDocsSqlite, ScalarRunsWhatItSays) {
  // Declared first so that it is destroyed last, after the connection and the log have let go of
  // their files in it.
  ferian::testing::TempDir dir;
  TRuntime rt;
  rt.log.Open(dir.File("Dolmex.log"));
  auto connection = CreateDbConnection(TDbEngine::SQLite);
  TDbOpenParams p;
  p.File = dir.File("decl.db");
  // The folder is new and holds no database yet, so opening has to create the file.
  p.CreateFile = true;
  connection->Open(p);
  connection->Execute("CREATE TABLE gtdlist (id integer, name text)");
  connection->Execute("INSERT INTO gtdlist VALUES (1, 'one'), (2, 'two')");
  TConnectInfo info(rt, connection.get(), false);
  info.DBType = dbSqlite;
  TCheckDatabases dbs;
  dbs.Decl = &info;
  EXPECT_EQ(GetSqlScalar(rt, dbs, "select count(*) from gtdlist").AsInt64(), 2);
  // A statement without a result set gives an unassigned value, the same as a failed one. That the
  // row was changed is therefore checked on the connection itself in the next line.
  EXPECT_TRUE(GetSqlScalar(rt, dbs, "update gtdlist set name = 'changed' where id = 2").IsUnassigned());
  EXPECT_EQ(connection->Query("select name from gtdlist where id = 2").AsText(0), "changed");
  EXPECT_TRUE(GetSqlScalar(rt, dbs, "delete from gtdlist where id = 1").IsUnassigned());
  EXPECT_EQ(GetSqlScalar(rt, dbs, "select count(*) from gtdlist").AsInt64(), 1);
  EXPECT_TRUE(GetSqlScalar(rt, dbs, "select * from missing").IsUnassigned());
  std::string log;
  ReadWholeFile(dir.File("Dolmex.log"), log);
  // The line end is part of the search, which shows that nothing was added to the statement.
  EXPECT_NE(log.find("SQLExec: update gtdlist set name = 'changed' where id = 2\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("SQLExec: ошибка: "_w), std::string::npos) << log;
  // DBName was not filled in for this database, so there is no name to report.
  EXPECT_EQ(GetSqlDatabaseName(dbs), "");
  connection->Close();
  // A closed connection also ends in an unassigned value and not in an exception that would reach
  // the script.
  EXPECT_TRUE(GetSqlScalar(rt, dbs, "select 1").IsUnassigned());
}

// Table and field names are put to the database only as names: what is not a known table gives a
// null result or false.
TEST_F(DeclDocs, ReferenceTablesAndTheirFields) {
  auto rows = OpenSqlRefTable(rt, dbs, "Certs");
  ASSERT_TRUE(rows);
  EXPECT_EQ(rows->RecordCount(), 4);
  EXPECT_FALSE(OpenSqlRefTable(rt, dbs, "NoSuchTable"));
  // The text starts with the name of a real table, but the whole of it has to be one.
  EXPECT_FALSE(OpenSqlRefTable(rt, dbs, "Certs; drop table certs"));
  // The list mixes a path that ends in @ before the field, a comma, and a semicolon followed by a
  // blank; all three fields have to be recognised in it.
  EXPECT_TRUE(TableHasFields(rt, dbs, "GTDList", "BLOCK\\1\\@44_03011,14_4; 22_3"));
  // One unknown field is enough to fail the whole list, even when the others exist.
  EXPECT_FALSE(TableHasFields(rt, dbs, "GTDList", "22_3,NoSuchField"));
  EXPECT_FALSE(TableHasFields(rt, dbs, "NoSuchTable", "A"));
  // The closing bracket would end a bracketed name early, so the text must be refused or quoted as
  // a whole.
  EXPECT_FALSE(TableHasFields(rt, dbs, "docs] where 1=1 --", "gid"));
}

// ---- lookups of the declaration database --------------------------------------------------

TEST_F(DeclDocs, VinsDeclaredBefore) {
  struct Case {
    const char* vin;
    const char* docNumber;
    std::vector<std::string> findings;
    // Holds the VIN, a bar and the number of the other declaration, both of which the message has
    // to contain; empty when the message is not looked at.
    std::string object;
  };
  const Case cases[] = {
      {"VIN00000000000040", "OWN", {"VIN:485"}, "VIN00000000000040|10000010/010524/0000040"},
      {"VIN00000000000041", "OWN", {"VIN:487"}, "VIN00000000000041|10000010/010524/0000041"},
      {"VIN00000000000042", "OWN", {"VIN:486"}, "VIN00000000000042|10000010/010524/0000042"},
      {"VIN00000000000043", "OWN", {}, ""},  // states 10 and 8192 only
      {"VIN00000000000045", "OWN", {}, ""},  // deleted, with and without braces
      {"VIN00000000000047", "10000010/010524/0000047", {}, ""},  // the document itself
      {"VIN00000000000048", "OWN", {"VIN:485"}, ""},             // no state counts as 0
      {"VIN00000000000049", "OWN", {"VIN:486"}, "VIN00000000000049|KEY-49"},  // found by its key
      {"VIN00000000000099", "OWN", {}, ""},
  };
  for (const Case& c : cases) {
    // Findings pile up otherwise, and each case is compared with the complete list.
    ClearFindings();
    Document(std::string("field VIN C 17\nrow ") + c.vin + "\n");
    CheckVinDeclared(rt, dbs, c.docNumber, "VIN");
    EXPECT_EQ(Findings(), c.findings) << c.vin;
    if (!c.object.empty()) {
      ASSERT_EQ(FindingCount(), 1);
      // A VIN has 17 characters, so the bar stands at position 17 and the number begins at 18.
      const std::string vin = std::string(c.object).substr(0, 17);
      EXPECT_NE(Finding(0).Message.find(vin), std::string::npos) << Finding(0).Message;
      EXPECT_NE(Finding(0).Message.find(std::string(c.object).substr(18)), std::string::npos) << Finding(0).Message;
    }
  }
  EXPECT_TRUE(LogHas(W(u8" Проверка Vin номера по ранее оформленным VIN00000000000040")));
  EXPECT_TRUE(LogHas(W(u8" Проверка Vin завершена")));

  // A VIN given as a value reports on no box.
  ClearFindings();
  // The argument is the VIN itself and not the name of a box, so the value is looked up directly;
  // the finding has the same code as in the first case.
  CheckVinDeclared(rt, dbs, "OWN", "VIN00000000000040");
  ASSERT_EQ(FindingCount(), 1);
  EXPECT_EQ(Finding(0).Code, 485);
}

// The VIN check of a vehicle asks the database with the declaration's own
// number: its own VIN, recorded under that number, is passed over; a VIN of
// another declaration is reported.
TEST_F(DeclDocs, VinCheckPassesOverTheDeclarationItself) {
  // CheckVin gets no dbs, so it can reach the database only through the runtime.
  InstallCheckDatabases(rt, dbs);
  // The first three letters of both VINs must stand in this table, or the maker's prefix would
  // bring findings of its own.
  Table("ref/Izgot.dbf", std::string_view("field MKI C 3\nfield NAME C 20\nrow WVW | VOLKSWAGEN\nrow XTA | LADA\n"));
  doc.Guid = "11111111-1111-1111-1111-000000000047";
  doc.KeyText = "10000010/20240501/0000047";
  // This is the number the VIN was recorded under; the KeyText above writes the same declaration
  // with the date in another form. Without it the first case would report the declaration against
  // itself.
  doc.NumberText = "10000010/010524/0000047";
  struct Case {
    const char* vin;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {"WVWZZZ1JZ3W386752", {}},           // the declaration's own
      {"XTAZZZ1JZ3W386753", {"VIN:485"}},  // declared in another one
  };
  for (const Case& c : cases) {
    ClearFindings();
    Document(std::string("field VIN C 17\nrow ") + c.vin + "\n");
    // Holds for both cases: a VIN declared before adds a finding but does not make the check
    // return false.
    EXPECT_TRUE(CheckVin(rt, TVehicleKind::MakerPrefix, "VIN")) << c.vin;
    EXPECT_EQ(Findings(), c.findings) << c.vin;
  }
  // The findings were cleared before each case, so the one left belongs to the second VIN.
  ASSERT_EQ(FindingCount(), 1);
  EXPECT_NE(Finding(0).Message.find("10000010/010524/0000040"), std::string::npos) << Finding(0).Message;
  RemoveCheckDatabases(rt);
}

// Each expected finding is written as box, code and hint. The hint is the value from the database,
// such as the number of the newer certificate or the date that should have been declared.
TEST_F(DeclDocs, UserCertificates) {
  struct Case {
    const char8_t* row;  // NUM | DATE | START | END
    const char* contractor;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {u8"RU C-1 | 10.01.2024 | 10.01.2024 | 09.01.2027", "K-1", {"NUM:277:RU C-2"}},  // a newer one
      {u8"RU C-1 | 11.01.2024 | 10.01.2024 | 09.01.2027", "K-1", {"DATE:276:10.01.2024"}},
      {u8"RU C-1 | 10.01.2024 |  | 09.01.2027", "k-1", {"START:1:10.01.2024"}},
      {u8"RU C-2 | 01.03.2024 | 01.03.2024 | 28.02.2027", "K-1", {}},
      {u8"RU C-9 | 01.01.2023 | 01.01.2023 | 01.01.2025", "OTHER", {}},
      {u8"RU C-5 | 10.01.2024 | 10.01.2024 | 08.01.2027", "O'K-3", {"END:276:09.01.2027"}},
  };
  for (const Case& c : cases) {
    ClearFindings();
    Document(std::u8string(u8"field NUM C 20\nfield DATE C 10\nfield START C 10\nfield END C 10\nrow ") + c.row +
             u8"\n");
    // The last argument names the boxes in a fixed order: number, date, start, end. In the third
    // case the contractor is given as k-1 and still finds the certificates of K-1.
    FindSqlCertificate(rt, dbs, "8471300000", c.contractor, "01191", {"NUM", "DATE", "START", "END"});
    EXPECT_EQ(Findings(), c.findings) << reinterpret_cast<const char*>(c.row);
  }
  EXPECT_TRUE(LogHas(W(u8" Обработка SQL версии справочника сертификатов")));
  EXPECT_TRUE(LogHas(W(u8" Обработка справочника сертификатов завершена")));

  // A number that is no box: nothing is done.
  ClearFindings();
  // The first name is a certificate number instead of a box, so there is no place to read from or
  // report on.
  FindSqlCertificate(rt, dbs, "8471300000", "K-1", "01191", {"RU C-1", "DATE", "START", "END"});
  EXPECT_TRUE(Findings().empty());
}

// The user's certificate reads one way in its file version and in the
// declaration database: the declared number without regard to letter case,
// and every date of the declared certificate that differs is reported before
// the walk ends.
TEST_F(DeclDocs, UserCertificatesAsTheFileVersionReadsThem) {
  // The file version spreads the data over two tables: this one ties a contract and a goods code
  // to an ID, and the next one gives the certificate for that ID.
  Table("ref/MySert.dbf", std::u8string_view(u8"field KONTR C 60\nfield ID C 10\nfield TNVED C 10\n"
                                             u8"row КОНТРАКТ K-1 ОТ 01.01.2024 | 1 | 8471300000\n"
                                             u8"row КОНТРАКТ K-1 ОТ 01.01.2024 | 2 | 8471300000\n"
                                             u8"row КОНТРАКТ K-1 ОТ 01.01.2024 | 3 | 8471300000\n"
                                             u8"row КОНТРАКТ K-6 ОТ 01.02.2024 | 6 | 8471300000\n"));
  // Certificate 3 starts in 2099 and must not be offered as the newer one, so the first case names
  // RU C-2. Number 6 is stored in small letters and declared in capitals.
  Table("ref/AllSert.dbf", std::string_view("field ID C 10\nfield G441 C 5\nfield G442 C 50\nfield G443 D\n"
                                            "field G446 D\nfield G447 D\n"
                                            "row 1 | 01191 | RU C-1 | 10.01.2024 | 10.01.2024 | 09.01.2027\n"
                                            "row 2 | 01191 | RU C-2 | 01.03.2024 | 01.03.2024 | 28.02.2027\n"
                                            "row 3 | 01191 | RU C-3 | 01.01.2099 | 01.01.2099 | 31.12.2099\n"
                                            "row 6 | 01191 | ru c-6 | 01.02.2024 | 01.02.2024 | 31.01.2027\n"));
  struct Case {
    const char8_t* contract;
    const char8_t* row;  // NUM | DATE | START | END
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {u8"КОНТРАКТ K-1 ОТ 01.01.2024", u8"RU C-1 | 10.01.2024 | 10.01.2024 | 09.01.2027", {"NUM:277:RU C-2"}},
      {u8"КОНТРАКТ K-1 ОТ 01.01.2024", u8"RU C-1 | 11.01.2024 | 11.01.2024 | 09.01.2027",
       {"DATE:276:10.01.2024", "START:276:10.01.2024"}},
      {u8"КОНТРАКТ K-6 ОТ 01.02.2024", u8"RU C-6 | 02.02.2024 | 01.02.2024 | 31.01.2027", {"DATE:276:01.02.2024"}},
  };
  // The same cases and the same expected findings serve both versions, so a rule changed in one of
  // them alone fails here. The database has to hold the same certificates as the two files above.
  for (const bool sql : {false, true}) {
    for (const Case& c : cases) {
      ClearFindings();
      Document(std::u8string(u8"field NUM C 20\nfield DATE C 10\nfield START C 10\nfield END C 10\nrow ") + c.row +
               u8"\n");
      if (sql)
        FindSqlCertificate(rt, dbs, "8471300000", W(c.contract), "01191", {"NUM", "DATE", "START", "END"});
      else
        CheckOwnCertificatesFile(rt, "8471300000", W(c.contract), "01191", {"NUM", "DATE", "START", "END"});
      EXPECT_EQ(Findings(), c.findings) << reinterpret_cast<const char*>(c.row) << (sql ? " (SQL)" : " (file)");
    }
  }
}

// A surname and name found in the database leave only the middle name to be compared. When they
// are not found there, each box is compared with the header table instead, and the hint is that
// table's value.
TEST_F(DeclDocs, SignerNames) {
  struct Case {
    const char8_t* row;  // SURNAME | NAME | MIDDLE
    std::vector<std::string> findings;
  };
  // In the case of Zайцев the first letter is Latin, so only the surname differs from the header;
  // the name and the middle name match it apart from letter case.
  const Case cases[] = {
      {u8"Иванов | Иван | Иванович", {}},
      {u8"Иванов | Иван | Петрович", {W(u8"MIDDLE:101:ИВАНОВИЧ")}},
      {u8"Иванов | Иван | ", {W(u8"MIDDLE:167:ИВАНОВИЧ")}},
      {u8"Петров | Петр | ", {}},
      {u8"Петров | Петр | Петрович", {"MIDDLE:2"}},
      {u8"Д'Артаньян | Шарль | Огюстович", {}},
      // Expired certificate: the header table's fields answer.
      {u8"Сидоров | Сидор | Сидорович", {W(u8"SURNAME:53:ЗАЙЦЕВ"), W(u8"NAME:53:ЗАЯЦ"), W(u8"MIDDLE:53:ЗАЙЦЕВИЧ")}},
      {u8"Нет | Такого | ", {W(u8"SURNAME:53:ЗАЙЦЕВ"), W(u8"NAME:53:ЗАЯЦ"), "MIDDLE:167"}},
      {u8" | Иван | Иванович", {"SURNAME:1", W(u8"NAME:53:ЗАЯЦ"), W(u8"MIDDLE:53:ЗАЙЦЕВИЧ")}},
      {u8"Zайцев | Заяц | Зайцевич", {W(u8"SURNAME:53:ЗАЙЦЕВ")}},
      // Names are texts, not patterns: "%" and "_" match only themselves.
      {u8"% | % | ", {W(u8"SURNAME:53:ЗАЙЦЕВ"), W(u8"NAME:53:ЗАЯЦ"), "MIDDLE:167"}},
      {u8"Иван_в | Иван | Иванович", {W(u8"SURNAME:53:ЗАЙЦЕВ"), W(u8"NAME:53:ЗАЯЦ"), W(u8"MIDDLE:53:ЗАЙЦЕВИЧ")}},
  };
  const std::string header = Table("docs/HEAD.DBF", std::u8string_view(u8"field G5441 C 30\nfield G5441NM C 30\n"
                                                                       u8"field G5441MDNM C 30\nrow ЗАЙЦЕВ | ЗАЯЦ | ЗАЙЦЕВИЧ\n"));
  TDBFFile table(rt);
  ASSERT_TRUE(table.OpenTable(header, false));
  // The fields are read from the current record, so the table has to stand on its row before the
  // checks run.
  table.GoToRecord(1);
  for (const Case& c : cases) {
    ClearFindings();
    Document(std::u8string(u8"field SURNAME C 30\nfield NAME C 30\nfield MIDDLE C 30\nrow ") + c.row + u8"\n");
    CheckCertName(rt, dbs, "SURNAME", "NAME", "MIDDLE", &table);
    EXPECT_EQ(Findings(), c.findings) << reinterpret_cast<const char*>(c.row);
  }
  // Without a table the fields are empty: every box is tested alone.
  ClearFindings();
  Document(std::u8string(u8"field SURNAME C 30\nfield NAME C 30\nfield MIDDLE C 30\nrow Nobody | X! | \n"));
  CheckCertName(rt, dbs, "SURNAME", "NAME", "MIDDLE", nullptr);
  // With nothing to compare against, no hint follows the code: the surname and the name are
  // faulted for their own text, the middle name for being empty.
  EXPECT_EQ(Findings(), (std::vector<std::string>{"SURNAME:6", "NAME:6", "MIDDLE:167"}));
  // The checks reach the same test through the runtime's declaration database.
  rt.DeclDatabase = std::make_unique<TSqlDeclDatabase>(dbs);
  // One case of each path is enough: the first is answered by the database, the second by the
  // header table.
  for (const Case& c : {cases[1], cases[6]}) {
    ClearFindings();
    Document(std::u8string(u8"field SURNAME C 30\nfield NAME C 30\nfield MIDDLE C 30\nrow ") + c.row + u8"\n");
    DeclDatabaseOf(rt).CheckCertName(rt, "SURNAME", "NAME", "MIDDLE", &table);
    EXPECT_EQ(Findings(), c.findings) << reinterpret_cast<const char*>(c.row);
  }
}

// ---- the identifier of a document under check ------------------------------------

TEST_F(DeclDocs, MainTableWithoutGuidsTakesGuidAndEdStatFromDocs) {
  struct Case {
    const char* name;
    const char* table;
    std::string guid;
    int edStat;
  };
  // The number is put together from three fields, 10000010, 020120 and 0000020. The third table
  // has this same number but a GUID of its own, ending in 22, and the GUID wins: row 22 gives the
  // state 4, not the 2 of row 20.
  const Case cases[] = {
      {"no GUID field: by number", "field G071 C 8\nfield G072 C 6\nfield G073 C 7\nrow 10000010 | 020120 | 0000020\n",
       Guid(20), 2},
      {"an empty GUID: by number",
       "field G071 C 8\nfield G072 C 6\nfield G073 C 7\nfield GUID C 38\nrow 10000010 | 020121 | 0000021 | \n",
       Guid(21), 3},
      {"the table's own GUID", "field G071 C 8\nfield G072 C 6\nfield G073 C 7\nfield GUID C 38\n"
                               "row 10000010 | 020120 | 0000020 | {11111111-1111-1111-1111-000000000022}\n",
       Guid(22), 4},
      {"a number Docs does not hold", "field G071 C 8\nfield G072 C 6\nfield G073 C 7\nrow 10000010 | 010199 | 0000099\n",
       "", 0},
  };
  rt.DeclDatabase = std::make_unique<TSqlDeclDatabase>(dbs);
  // No further tables are offered, so each document consists of the one file written below.
  rt.FindFormatTables = [](TRuntime&, const std::string&) { return std::vector<std::string>{}; };
  TDocInfo gtd;
  gtd.Code = "GTD";
  gtd.Files = {"DBR.DBF"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case, hiding the one of the fixture: every case writes a DBR.DBF, and none
    // may see the table of the case before.
    ferian::testing::TempDir dir;
    ferian::testing::WriteDbf(dir, "DBR.DBF", std::string_view(c.table));
    // Has to be set again in every pass, because the previous folder is removed at the end of its
    // case.
    rt.DocBaseDir = dir.Path();
    std::unique_ptr<TCheckDoc> ctx;
    ASSERT_TRUE(PrepareCheckDoc(rt, gtd, nullptr, ctx, 1));
    // Written without braces, also where the table holds them.
    EXPECT_EQ(ctx->Guid, c.guid);
    // The state comes from Docs, as the tables have no field for it; a number that Docs does not
    // hold leaves it at 0.
    EXPECT_EQ(ctx->EdStat, c.edStat);
  }
}

}  // namespace
}  // namespace ferian::db
