// Box 44 of a goods item as the driver checks it: every entry on its own
// (deferred documents, repeated entries, one contract for all items, terms,
// origin documents, the archive's declaration number and the link to an
// electronic document), the required-document list, and the item's three
// stages through the box-44 pass.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "checks/goods/documents/docs44.h"
#include "checks/goods/frame/checklist.h"
#include "checks/goods/frame/driver.h"
#include "checks/goods/register.h"
#include "core/dbf/dbf.h"
#include "core/documents/document.h"
#include "core/run/progress.h"
#include "core/text/w1251.h"
#include "db/connect/vorndm.h"
#include "tests/checks/goods/documents/docs44_fixture.h"
#include "tests/support/db_fixture.h"
#include "tests/support/served_operator_register.h"
#include "tests/support/sqlmode_fixture.h"

namespace ferian::testing {
namespace {

using Lines = std::vector<std::string>;

// The box-44 fields of an entry beyond the common layout.
constexpr const char* kEntryFields =
    "field G441A C 1\nfield G442R C 30\nfield G44SFCNTRY C 2\nfield G44STPER C 15\nfield G4401 C 1\n";

constexpr const char* kGuid = "0f8fad5b-d9cb-469f-a165-70867728950e";

class Box44Test : public Docs44Fixture {
 protected:
  Box44Test() {
    for (int code : {0, 8, 30, 201, 289, 356, 523, 601, 606, 607, 608, 609, 616, 639, 704, 705, 722, 731, 801, 802})
      AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
  }

  // The box-44 rows with the entry fields (columns after ED_ID: G441A,
  // G442R, G44SFCNTRY, G44STPER, G4401).
  void Entries(const std::string& rows) { SubTable("DBRTECHD.DBF", kDocs44Layout + std::string(kEntryFields) + rows); }

  // The findings of the codes.
  Lines Coded(const std::set<int>& codes) const {
    Lines lines;
    const Lines all = Found();
    for (int i = 0; i < Findings(); ++i)
      if (codes.count(Finding(i).Code)) lines.push_back(all[static_cast<std::size_t>(i)]);
    return lines;
  }

  // Checks record recNo as an entry of goods item goodsNo.
  void CheckEntry(int recNo, int goodsNo = 1) {
    Entry(recNo);
    CheckPresentedDocGTD(rt, unit, Item(goodsNo));
  }
};

// ---- one entry ----

TEST_F(Box44Test, EntryRules) {
  struct Case {
    const char* name;
    std::string rows;
    int recNo;
    int goodsNo;
    std::set<int> codes;
    Lines expected;
  };
  const std::string pledge = U8(u8"Обязуюсь предоставить до ________");
  // The entry's label names the number as its box value, in capitals.
  const std::string pledgeW = "ОБЯЗУЮСЬ ПРЕДОСТАВИТЬ ДО ________"_w;
  const Case cases[] = {
      {"deferred document: only its filled sub-fields",
       "row 1 | 03011 | " + pledge + " | 01.01.2026 | | | | | | 25.01.2026\n", 1, 1,
       {1, 2, 156, 289, 609, 731},
       {"G443 2 L1 {03011 " + pledgeW + " от 01.01.2026}"_w}},
      {"deferred by its date only, past the declaration",
       "row 1 | 04021 | 17 | | | | | | | 19.01.2026\n", 1, 1, {1, 2, 156, 289},
       {"G442 289 Обязуюсь предоставить до ________ L1 {04021 17}"_w, "G44DD 156 21.01.2026 L1 {04021 17}"_w}},
      {"an entry repeated", "row 1 | 04021 | 5 | 01.01.2026\nrow 1 | 04021 | 5 | 01.01.2026\n", 2, 1, {356},
       {"G442 356 L1 [44 ДТ] {04021 5 от 01.01.2026}"_w}},
      // The repeat is found whatever the letter case of the number.
      {"an entry repeated in another letter case",
       "row 1 | 04021 | inv-5 | 01.01.2026\nrow 1 | 04021 | INV-5 | 01.01.2026\n", 2, 1, {356},
       {"G442 356 L1 [44 ДТ] {04021 INV-5 от 01.01.2026}"_w}},
      {"a bill of lading repeated is a warning",
       "row 1 | 02011 | 5 | 01.01.2026\nrow 1 | 02011 | 5 | 01.01.2026\n", 2, 1, {356},
       {"G442 356 L2 [44 ДТ] {02011 5 от 01.01.2026}"_w}},
      {"the first of two equal entries", "row 1 | 04021 | 5 | 01.01.2026\nrow 1 | 04021 | 5 | 01.01.2026\n", 1, 1,
       {356}, {}},
      {"another contract on goods item 3",
       "row 1 | 03011 | K-1 | 01.01.2026\nrow 2 | 03011 | K-1 | 01.01.2026\nrow 3 | 03011 | K-2 | 01.01.2026 | | | | | 0\n",
       3, 3, {1, 101, 731}, {"G442 731 K-1 L1 {03011 K-2 от 01.01.2026}"_w}},
      // The numbers compared and quoted as box values, in capitals.
      {"the contract of goods item 1 in small letters",
       "row 1 | 03011 | k-1 | 01.01.2026\nrow 3 | 03011 | K-1 | 01.01.2026 | | | | | 0\n", 2, 3, {1, 101, 731}, {}},
      {"another contract than goods item 1's in small letters",
       "row 1 | 03011 | k-1 | 01.01.2026\nrow 3 | 03011 | K-2 | 01.01.2026 | | | | | 0\n", 2, 3, {1, 101, 731},
       {"G442 731 K-1 L1 {03011 K-2 от 01.01.2026}"_w}},
      {"another contract in small letters than goods item 1's",
       "row 1 | 03011 | K-1 | 01.01.2026\nrow 3 | 03011 | k-2 | 01.01.2026 | | | | | 0\n", 2, 3,
       {1, 101, 731}, {"G442 731 K-1 L1 {03011 K-2 от 01.01.2026}"_w}},
      {"the contract of goods item 1 with another date",
       "row 1 | 03011 | K-1 | 01.01.2026\nrow 3 | 03011 | K-1 | 02.01.2026 | | | | | 0\n", 2, 3, {1, 101, 731},
       {"G442 101 01.01.2026 L1 {03011 K-1 от 02.01.2026}"_w}},
      {"the contract of goods item 1 without a date",
       "row 1 | 03011 | K-1 | 01.01.2026\nrow 3 | 03011 | K-1 | | | | | | 0\n", 2, 3, {1, 101, 731},
       // the date check of the entry holds the place of G443 first
       {"G443 1 L1 {03011 K-1}"}},
      {"a term without its date: a number that is no customs post", "row 1 | 10023 | 99999999\n", 1, 1, {0},
       {"G443 0 L1 {10023 99999999}"}},
      {"a term without its date: a customs post's number", "row 1 | 10023 | 10001000\n", 1, 1, {0}, {}},
      {"the same contract on goods item 2",
       "row 1 | 03011 | K-1 | 01.01.2026\nrow 2 | 03011 | K-1 | 01.01.2026 | | | | | 0\n", 2, 2, {1, 101, 731}, {}},
      {"temporary import for 400 days expects kind 2",
       "row 1 | 10011 | 7 | 10.01.2026 | | | | | 0 | | | 24.02.2027 | 1\n", 1, 1, {1, 101, 704, 705},
       {"G4493 101 2 L1 {10011 7 от 10.01.2026}"_w}},
      {"temporary import for 365 days expects kind 1",
       "row 1 | 10011 | 7 | 10.01.2026 | | | | | 0 | | | 20.01.2027 |\n", 1, 1, {1, 101, 704, 705},
       {"G4493 1 1 L1 {10011 7 от 10.01.2026}"_w}},
      {"temporary import without a term",
       "row 1 | 10011 | 7 | 10.01.2026 | | | | | 0 | | | | 1\n", 1, 1, {1, 101, 704, 705},
       {"G4492 704 21.01.2026 L1 {10011 7 от 10.01.2026}"_w}},
      {"temporary import with a term passed",
       "row 1 | 10011 | 7 | 10.01.2026 | | | | | 0 | | | 19.01.2026 | 1\n", 1, 1, {1, 101, 704, 705},
       {"G4492 705 21.01.2026 L1 {10011 7 от 10.01.2026}"_w}},
      {"a processing term passed", "row 1 | 10013 | 7 | 10.01.2026 | | | | | 0 | | | 19.01.2026\n", 1, 1, {1, 616},
       {"G4492 616 L1 {10013 7 от 10.01.2026}"_w}},
      {"a term on an invoice", "row 1 | 04021 | 7 | 10.01.2026 | | | | | | | | 19.01.2026 | 1\n", 1, 1, {2},
       {"G4492 2 L1 {04021 7 от 10.01.2026}"_w, "G4493 2 L1 {04021 7 от 10.01.2026}"_w}},
      {"an origin certificate without its country",
       "row 1 | 06011 | 7 | 10.01.2026\n", 1, 1, {2, 30, 722},
       {"G44SFCNTRY 722 CN L1 [документа о происхождении товара] {06011 7 от 10.01.2026}"_w}},
      {"a country on an invoice", "row 1 | 04021 | 7 | 10.01.2026 | | | | | | | | | | | | | DE\n", 1, 1, {2, 30},
       {"G44SFCNTRY 2 L1 {04021 7 от 10.01.2026}"_w}},
      {"a processing cost missing", "row 1 | 10014 | 7 | 10.01.2026 | | | | | 0\n", 1, 1, {1, 8},
       {"G44STPER 1 L1 {10014 7 от 10.01.2026}"_w}},
      {"a processing cost that is no number",
       "row 1 | 10014 | 7 | 10.01.2026 | | | | | 0 | | | | | | | | | 12a\n", 1, 1, {1, 8},
       {"G44STPER 8 L1 {10014 7 от 10.01.2026}"_w}},
      {"a declaration number without an archive document",
       "row 1 | 04021 | 7 | 10.01.2026 | | | | | 0 | | | | | | | 10001000/150126/0000009\n", 1, 1, {606},
       {"G442R 606 L1 {04021 7 от 10.01.2026}"_w}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    subTables.clear();
    ClearFindings();
    Entries(c.rows);
    Start(3);
    CheckEntry(c.recNo, c.goodsNo);
    EXPECT_EQ(Coded(c.codes), c.expected);
    EXPECT_TRUE(rt.CheckState.GoodsLabel.empty());
    EXPECT_EQ(unit.Table(TGtdTable::TechD)->RecNo(), c.recNo);
  }
}

// The country of an origin document is read as its box value: "cn" is the
// goods item's origin "CN", "de" another country.
TEST_F(Box44Test, OriginDocumentCountryInSmallLetters) {
  RefTable("Countrs.dbf", "field Alfa2 C 2\nrow CN\nrow DE\n");
  const struct {
    const char* country;
    Lines expected;
  } cases[] = {
      {"cn", {}},
      {"CN", {}},
      {"de", {"G44SFCNTRY 30 CN L1 [документа о происхождении товара] {06011 7 от 10.01.2026}"_w}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.country);
    subTables.clear();
    ClearFindings();
    Entries(std::string("row 1 | 06011 | 7 | 10.01.2026 | | | | | | | | | | | | | ") + c.country + "\n");
    Start();
    CheckEntry(1);
    EXPECT_EQ(Coded({2, 4, 30, 722}), c.expected);
  }
}

// The entries of the goods items after the first of a list, unless the
// setting moves the main sheet's documents to the list.
TEST_F(Box44Test, ListItemsEntriesOnTheFirstItemOnly) {
  Entries("row 2 | 04021 | 7 | 10.01.2026\n");
  Start(2);
  info.ListDeclaring = true;
  CheckEntry(1, 2);
  EXPECT_EQ(Coded({523}), Lines{"G4401 523 L1 {04021 7 от 10.01.2026}"_w});
  ClearFindings();
  rt.GTDSetup.ExpMainToLst = true;
  CheckEntry(1, 2);
  EXPECT_TRUE(Coded({523}).empty());
}

// The archive's declaration of the linked document against G442R.
TEST_F(Box44Test, ArchiveDeclarationNumber) {
  struct Case {
    const char* name;
    const char* firstDt;
    const char* declared;
    Lines expected;
  };
  const Case cases[] = {
      {"missing", "10001000/150126/0000009", "",
       {"G442R 604 10001000/150126/0000009 L1 [10001000/150126/0000009|номер ДТ] {04021 7 от 10.01.2026}"_w}},
      {"different", "10001000/150126/0000009", "10001000/150126/0000001",
       {"G442R 101 10001000/150126/0000009 L1 {04021 7 от 10.01.2026}"_w}},
      {"equal", "10001000/150126/0000009", "10001000/150126/0000009", {}},
      {"the declaration under check itself", "10000000/200126/0000001", "10000000/200126/0000001",
       {"G442R 606 L1 {04021 7 от 10.01.2026}"_w}},
      {"no declaration number", "12345", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    subTables.clear();
    ClearFindings();
    Entries(std::string("row 1 | 04021 | 7 | 10.01.2026 | | | | | 2 | | | | | ") + kGuid + ".xml | | " + c.declared +
            "\n");
    Start();
    db->connected = true;
    db->firstDt = c.firstDt;
    rt.settings.NotUseEd2Doc = true;  // the link itself is not followed here
    CheckEntry(1);
    Lines found;
    for (const std::string& line : Found())
      if (line.rfind("G442R ", 0) == 0) found.push_back(line);
    EXPECT_EQ(found, c.expected);
  }
  // Only a GUID reaches the archive, and only the file-name part of ED_ID.
  ASSERT_FALSE(db->asked.empty());
  EXPECT_EQ(db->asked.back(), std::string(kGuid) + ".FirstDT");
}

// The same in SQL mode: FirstDT read from the Docs table of the declaration
// database on the PostgreSQL test cluster.
TEST_F(Box44Test, ArchiveDeclarationNumberFromTheClusterDatabase) {
  std::string skip;
  const std::string cluster = PgClusterInfo(skip);
  if (cluster.empty()) GTEST_SKIP() << skip;
  TScratchPgDatabase scratch(cluster);
  ASSERT_FALSE(scratch.Name().empty());
  scratch.Execute("CREATE TABLE docs (gid varchar(38), pathgid varchar(38), firstdt varchar(30))");
  scratch.Execute(std::string("INSERT INTO docs VALUES ('") + kGuid +
                  "', 'aaaaaaaa-0000-0000-0000-000000000001', '10001000/150126/0000009')");
  TSqlModeRun sql;
  sql.WriteZrvIni(TSqlModeRun::ClusterLines(cluster, scratch.Name(), "ferian_trust"));
  struct Case {
    const char* name;
    const char* declared;
    Lines expected;
  };
  const Case cases[] = {
      {"missing", "",
       {"G442R 604 10001000/150126/0000009 L1 [10001000/150126/0000009|номер ДТ] {04021 7 от 10.01.2026}"_w}},
      {"different", "10001000/150126/0000001",
       {"G442R 101 10001000/150126/0000009 L1 {04021 7 от 10.01.2026}"_w}},
      {"equal", "10001000/150126/0000009", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    subTables.clear();
    ClearFindings();
    Entries(std::string("row 1 | 04021 | 7 | 10.01.2026 | | | | | 2 | | | | | ") + kGuid + ".xml | | " + c.declared +
            "\n");
    Start();
    rt.ZrvPath = sql.rt.ZrvPath;
    rt.ZrvIniPath = sql.rt.ZrvIniPath;
    rt.GTDSetup.SqlMode = true;
    rt.DeclDatabase.reset();  // the fixture's stand-in gives way to the database
    db::ConnectSqlServer(rt);
    ASSERT_TRUE(rt.GTDSetup.SqlMode) << Win1251ToUtf8(Log());
    rt.settings.NotUseEd2Doc = true;  // the link itself is not followed here
    CheckEntry(1);
    Lines found;
    for (const std::string& line : Found())
      if (line.rfind("G442R ", 0) == 0) found.push_back(line);
    EXPECT_EQ(found, c.expected) << Win1251ToUtf8(Log());
    EXPECT_NE(Log().find("Запрос поля FirstDT из Docs"_w), std::string::npos);
    db::CloseSqlConnections(rt);
  }
}

// The link of an entry to an electronic document of the archive.
// One electronic document linked from two entries that differ: the second
// entry's 601 names the first as code, name and number joined by blanks (two
// blanks where the name is empty), with its date when it has one, as the
// transit declaration names it.
TEST_F(Box44Test, OneDocumentForSeveralEntries) {
  const std::string guid = kGuid;
  const struct {
    const char* first;  // "G441 | G442 | G443 | G444" of the entry that linked the document first
    std::string text;
  } cases[] = {
      {"04021 | 1 | 01.01.2026 | CMR", "04021 CMR 1 от 01.01.2026"_w},
      {"04021 | 1 | 01.01.2026 |", "04021  1 от 01.01.2026"_w},
      {"04021 | 1 | | CMR", "04021 CMR 1"},
      {"04021 | 1 | |", "04021  1"},
      // Named by its box values, in capitals.
      {"04021 | k1 | 01.01.2026 | cmr", "04021 CMR K1 от 01.01.2026"_w},
  };
  RefTable("D44SFOIV.DBF", "field KOD C 5\nfield DocName C 60\nrow 04021 | INVOICE\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    subTables.clear();
    ClearFindings();
    rt.Ed2DocsSeen = {guid + ".xml=0|1|1|01.01.2026|INVOICE"};
    Entries("row 1 | " + std::string(c.first) + " | | | | 0 | | | | | " + guid + ".xml\n" +
            "row 1 | 04021 | 1 | 02.01.2026 | | | | | 0 | | | | | " + guid + ".xml\n");
    Start();
    info.DeclDate = "20.01.2026";
    db->connected = true;
    db->archId = kGuid;
    CheckEntry(2);
    std::vector<std::string> texts;
    for (int i = 0; i < Findings(); ++i)
      if (Finding(i).Code == 601) texts.push_back(Finding(i).Message);
    EXPECT_EQ(texts, std::vector<std::string>{c.text});
  }
}

TEST_F(Box44Test, ElectronicDocumentLink) {
  struct Case {
    const char* name;
    std::string rows;
    std::string seen;  // the run's outcome of the document, when met before
    const char* declDate;
    int recNo;
    std::set<int> codes;
    Lines expected;
  };
  const std::string guid = kGuid;
  const std::string attorney = "row 1 | 11003 | 15 | 01.11.2019 | | | | | 0 | | | | | " + guid + ".xml | 4\n";
  const std::string seenAttorney = guid + ".xml=0|1|15|01.11.2019|LETTEROFATTORNEY";
  const Case cases[] = {
      {"a power of attorney from 10.11.2019 under a header naming one", attorney, seenAttorney, "10.11.2019", 1,
       {639}, {"G441 639 11004 L1 {11003 15 от 01.11.2019}"_w}},
      {"the same declared on 09.11.2019", attorney, seenAttorney, "09.11.2019", 1, {639}, {}},
      {"one document on two entries",
       "row 1 | 04021 | 5 | 01.01.2026 | | | | | 0 | | | | | " + guid + ".xml\nrow 1 | 04021 | 5 | 02.01.2026 | | | | | 0 | | | | | " +
           guid + ".xml\n",
       guid + ".xml=0|1|5|01.01.2026|INVOICE", "20.01.2026", 2, {601},
       // The other entry is named with both blanks of its empty name.
       {"G442 601 L1 [04021  5 от 01.01.2026] {04021 5 от 02.01.2026}"_w}},
      {"one document on two equal entries",
       "row 1 | 04021 | 5 | 01.01.2026 | | | | | 0 | | | | | " + guid + ".xml\nrow 1 | 04021 | 5 | 01.01.2026 | | | | | 0 | | | | | " +
           guid + ".xml\n",
       guid + ".xml=0|1|5|01.01.2026|INVOICE", "20.01.2026", 2, {601}, {}},
      {"the entry where the document was met first",
       "row 1 | 04021 | 5 | 01.01.2026 | | | | | 0 | | | | | " + guid + ".xml\n", guid + ".xml=0|1|5|01.01.2026|INVOICE",
       "20.01.2026", 1, {601}, {}},
      {"a kind the reference does not list for the code",
       "row 1 | 04021 | 5 | 01.01.2026 | | | | | 0 | | | | | " + guid + ".xml\n", guid + ".xml=0|1|5|01.01.2026|CONTRACT",
       "20.01.2026", 1, {639}, {"G441 639 L1 {04021 5 от 01.01.2026}"_w}},
      {"a kind the reference lists", "row 1 | 04021 | 5 | 01.01.2026 | | | | | 0 | | | | | " + guid + ".xml\n",
       guid + ".xml=0|1|5|01.01.2026|INVOICE", "20.01.2026", 1, {639}, {}},
      {"a document the archive lacks", "row 1 | 04021 | 5 | 01.01.2026 | | | | | 0 | | | | | " + guid + ".xml\n", "",
       "20.01.2026", 1, {601, 639, 607, 608}, {}},
      {"no link and no sign", "row 1 | 04021 | 5 | 01.01.2026\n", "", "20.01.2026", 1, {609},
       {"G442 609 L1 {04021 5 от 01.01.2026}"_w}},
      {"no link, presented on paper", "row 1 | 04021 | 5 | 01.01.2026 | | | | | 0\n", "", "20.01.2026", 1, {609},
       {"G442 609 L1 {04021 5 от 01.01.2026}"_w}},
      {"no link, a preference document on paper", "row 1 | 07011 | 5 | 01.01.2026 | | | | | 0\n", "", "20.01.2026",
       1, {609}, {}},
  };
  RefTable("D44SFOIV.DBF", "field KOD C 5\nfield DocName C 60\nrow 04021 | INVOICE\n");
  header = U8(u8"field G071 C 8\nfield G072 D\nfield G073 C 7\nfield G011 C 2\nfield G012 C 2\nfield G5443 C 60\n"
              u8"row 10000000 | 20.01.2026 | 0000001 | ИМ | 40 | Доверенность №1\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    subTables.clear();
    ClearFindings();
    rt.Ed2DocsSeen.clear();
    if (!c.seen.empty()) rt.Ed2DocsSeen.push_back(c.seen);
    Entries(c.rows);
    Start();
    info.DeclDate = c.declDate;
    db->connected = true;
    db->archId = kGuid;  // the archive knows the document
    CheckEntry(c.recNo);
    EXPECT_EQ(Coded(c.codes), c.expected);
    EXPECT_EQ(unit.Table(TGtdTable::TechD)->RecNo(), c.recNo);
  }
}

// A box-44 table of a format without the field ED_ID links no document: its
// entries are not asked for a link (609) with the database connected.
TEST_F(Box44Test, TableWithoutTheLinkField) {
  SubTable("DBRTECHD.DBF",
           "field G32 N 5\nfield G441 C 5\nfield G442 C 254\nfield G443 C 10\nfield G444 C 100\nfield G440 C 4\n"
           "field G446 C 10\nfield G447 C 10\nfield G4403 C 1\nfield G44DD C 10\n"
           "row 1 | 04021 | 5 | 01.01.2026\nrow 1 | 04021 | 6 | 01.01.2026 | | | | | 0\n");
  Start();
  db->connected = true;
  CheckEntry(1);
  CheckEntry(2);
  EXPECT_EQ(Coded({609}), Lines{});
}

// ED_ID leading out of the documents folder is not followed.
TEST_F(Box44Test, LinksOutOfTheFolderAreRefused) {
  for (const char* link : {"../x.xml", "/etc/passwd", "docs/../../y.xml"}) {
    SCOPED_TRACE(link);
    subTables.clear();
    ClearFindings();
    rt.Ed2DocsSeen.clear();
    Entries(std::string("row 1 | 04021 | 5 | 01.01.2026 | | | | | 0 | | | | | ") + link + "\n");
    Start();
    db->connected = true;
    MarkLog();
    CheckEntry(1);
    EXPECT_NE(NewLog().find("ведет за пределы папок проверки"_w), std::string::npos);
    EXPECT_TRUE(rt.Ed2DocsSeen.empty());
    EXPECT_TRUE(Coded({601, 639, 607, 608}).empty());
  }
}

// The archive is asked for the linked document by the file-name part of
// ED_ID ("<GUID>.xml", the reference that carries the document's type), as
// the transit declaration asks; a bare GUID names no type, and the
// declaration database's reader gives no document for it.
TEST_F(Box44Test, LinkedDocumentAskedByTheFileNamePartOfItsLink) {
  std::vector<std::string> asked;
  rt.OpenEdDocument = [&asked](TRuntime&, const std::string&, const std::string& reference) {
    asked.push_back(reference);
    return std::unique_ptr<TDocument>();
  };
  subTables.clear();
  ClearFindings();
  rt.Ed2DocsSeen.clear();
  Entries(std::string("row 1 | 04021 | 5 | 01.01.2026 | | | | | 0 | | | | | ") + kGuid + ".xml\n");
  Start();
  info.DeclDate = "20.01.2026";
  db->connected = true;
  CheckEntry(1);
  rt.OpenEdDocument = nullptr;
  EXPECT_EQ(asked, std::vector<std::string>{std::string(kGuid) + ".xml"});
}

// ---- the required-document list ----

TEST_F(Box44Test, RequiredDocuments) {
  struct Case {
    const char* name;
    std::string rows;  // of goods item 2
    const char* code;
    std::uint8_t state;
    std::int32_t key;
    std::string text;
    const char* procedure;
    Lines expected;
    const char8_t* served = nullptr;  // Vid of Doc_44 as the database serves it
  };
  const Case cases[] = {
      {"a certificate 01191 by a declaration 01401", "row 2 | 01401 | 1\n", "01191", 2, 0, "", "40", {}},
      {"a declaration 01401 by a certificate 01191", "row 2 | 01191 | 1\n", "01401", 2, 0, "", "40", {}},
      {"a certificate missing", "row 1 | 01191 | 1\n", "01191", 2, 0, "", "40",
       {"44 205 01191 Документ подтверждения соответствия тех.регламентам L1 [необходимый документ]"_w}},
      {"a VAT preference document with its payment code", "row 2 | 07011 | 1 | | | 5010\n", "07011", 2, 4, "",
       "40", {}},
      {"a VAT preference document without a payment code", "row 2 | 07011 | 1\n", "07011", 2, 4, "", "40", {}},
      {"a VAT preference document for the duty", "row 2 | 07011 | 1 | | | 2010\n", "07011", 2, 4, "ТР"_w, "40",
       {"44 205 07011 ЛЬГОТА ПО ПОШЛИНЕ ТР L1 [необходимый документ  в подтверждение льгот по НДС]"_w}},
      {"a preference document with a title of its own", "", "07012", 2, 2, "Письмо Минфина"_w, "40",
       {"44 205 07012 Письмо Минфина L1 [необходимый документ  в подтверждение льгот по пошлине]"_w}},
      {"possibly required", "", "03011", 1, 0, "", "40", {"44 284 03011 КОНТРАКТ L1 [необходимый документ]"_w}},
      // The kinds served by the declaration program's database, the name
      // padded to the column's width: told as the file tells it.
      {"possibly required, two kinds served by the database", "", "03011,04021", 1, 0, "", "40",
       {"44 284 03011 КОНТРАКТ/04021 КОНТРАКТ L1 [необходимый документ]"_w}, u8"КОНТРАКТ      "},
      {"a preference document for the duty, its name served by the database", "row 2 | 07011 | 1 | | | 2010\n",
       "07011", 2, 4, "ТР"_w, "40",
       {"44 205 07011 ЛЬГОТА ПО ПОШЛИНЕ ТР L1 [необходимый документ  в подтверждение льгот по НДС]"_w},
       u8"ЛЬГОТА ПО ПОШЛИНЕ      "},
      {"required, a warning", "", "04111", 2, 0, "", "40", {"44 284 04111 L2 [необходимый документ]"_w}},
      {"procedure 96 skips 01???", "", "01234", 2, 0, "", "96", {}},
      {"procedure 96 keeps 01271", "", "01271", 2, 0, "", "96", {"44 205 01271 L1 [необходимый документ]"_w}},
      {"not required", "", "03011", 0, 0, "", "40", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    subTables.clear();
    ClearFindings();
    Entries(c.rows);
    Start(2);
    info.Procedure = c.procedure;
    info.ListDeclaring = true;  // goods item 2 of a list: no situation rules
    TDoc44 doc;
    doc.State = c.state;
    doc.Code = c.code;
    doc.Key = c.key;
    doc.Text2 = c.text;
    Item(2).Docs44.push_back(std::move(doc));
    if (c.served) {
      rt.GTDSetup.SqlRef = "Doc_44";
      rt.RefDatabase = std::make_unique<TServedRegister>(
          "Doc_44", TServedRegister::TRow{{"Vid", Utf8ToWin1251(U8(c.served))}});
      rt.LookupCache.Clear();
    }
    CheckPresentedDocsGTD(rt, unit, Item(2));
    EXPECT_EQ(Coded({205, 284}), c.expected);
    if (c.served) {
      rt.GTDSetup.SqlRef.clear();
      rt.RefDatabase.reset();
      rt.LookupCache.Clear();
    }
  }
}

// The licence of military goods that LicMil1 asks for.
TEST_F(Box44Test, MilitaryLicenceByTheSetting) {
  for (int setting : {3, 1}) {
    SCOPED_TRACE(setting);
    subTables.clear();
    ClearFindings();
    Entries("row 2 | 01161 | 1\n");
    Start(2);
    info.ListDeclaring = true;
    TDoc44 doc;
    doc.Code = "01161";
    Item(2).Docs44.push_back(std::move(doc));
    rt.GTDSetup.LicMil1 = setting;
    CheckPresentedDocsGTD(rt, unit, Item(2));
    EXPECT_EQ(Coded({205}), setting == 3 ? Lines{"44 205 01163 L1 [необходимый документ]"_w} : Lines{});
  }
}

// A missing required document stands on the goods item's own first box-44
// entry, whatever entry the walk before left current, and on the item's
// record of the goods table when the item has no entry.
TEST_F(Box44Test, RequiredDocumentsStandOnTheItemsFirstEntry) {
  struct Case {
    const char* name;
    std::string rows;
    const char* code;
    std::uint8_t state;
    int licMil;
    int found;  // the finding's code
    const char* file;
    int recNo;
  };
  const std::string rows = "row 1 | 03011 | 1\nrow 2 | 04021 | 9\nrow 1 | 04021 | 5\nrow 2 | 03011 | 2\n";
  const Case cases[] = {
      {"required", rows, "01191", 2, 0, 205, "DBRTECHD.DBF", 2},
      {"possibly required", rows, "05012", 1, 0, 284, "DBRTECHD.DBF", 2},
      {"the military licence", rows, "01161", 0, 3, 205, "DBRTECHD.DBF", 2},
      {"required, the item without entries", "row 1 | 03011 | 1\n", "01191", 2, 0, 205, "DBRTOVAR.DBF", 2},
      {"the military licence, the item without entries", "row 1 | 03011 | 1\n", "01161", 0, 3, 205, "DBRTOVAR.DBF",
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    subTables.clear();
    ClearFindings();
    Entries(c.rows);
    SubTable("DBRTOVAR.DBF", "field G32 N 3\nrow 1\nrow 2\n");
    Start(2);
    info.ListDeclaring = true;  // goods item 2 of a list: no situation rules
    rt.GTDSetup.LicMil1 = c.licMil;
    TDoc44 doc;
    doc.State = c.state;
    doc.Code = c.code;
    Item(2).Docs44.push_back(std::move(doc));
    Entry(1);  // an entry of goods item 1 is current
    CheckPresentedDocsGTD(rt, unit, Item(2));
    const TDocError* found = nullptr;
    for (int i = 0; i < Findings(); ++i)
      if (Finding(i).Code == c.found && Finding(i).RequiredValue.rfind(c.licMil ? "01163" : c.code, 0) == 0)
        found = &Finding(i);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->FileName, c.file);
    EXPECT_EQ(found->RecordNo, c.recNo);
  }
}

// Goods item 2 of a list: no situation rules (its missing invoice is not
// reported); goods item 2 of another declaration has them.
TEST_F(Box44Test, ListItemsSkipTheSituationRules) {
  Entries("row 1 | 03011 | 1 | 01.01.2026\nrow 1 | 04021 | 2 | 02.01.2026\nrow 2 | 03011 | 1 | 01.01.2026\n");
  Start(2);
  CheckPresentedDocsGTD(rt, unit, Item(2));
  EXPECT_EQ(Coded({281}).size(), 1u);
  ClearFindings();
  info.ListDeclaring = true;
  CheckPresentedDocsGTD(rt, unit, Item(2));
  EXPECT_TRUE(Coded({281}).empty());
}

// Stage 3 walks the item's records in record order, each with its label;
// the goods table is the table under check afterwards.
TEST_F(Box44Test, EveryEntryOfTheItemOnce) {
  Entries("row 2 | 04021 | 9 | 01.01.2026\nrow 1 | 04021 | 5 | 01.01.2026\nrow 1 | 04021 | 5 | 01.01.2026\n"
          "row 2 | 04021 | 9 | 01.01.2026\n");
  Start(2);
  SubTable("DBRTOVAR.DBF", "field G32 N 3\nrow 1\nrow 2\n");
  Open();
  MarkLog();
  CheckPresentedDocsGTD(rt, unit, Item(2));
  EXPECT_EQ(Coded({356}), Lines{"G442 356 L1 [44 ДТ] {04021 9 от 01.01.2026}"_w});
  const std::string log = NewLog();
  EXPECT_NE(log.find("Анализ таблицы "_w + unit.Table(TGtdTable::TechD)->FileName() +
                     "(Товар №2 Представленные документы), записей 4"_w),
            std::string::npos);
  EXPECT_EQ(rt.CheckState.CurrentTable, unit.Table(TGtdTable::Tovar));
}

// The table's path is logged and the detail line set before the documents
// the situation asks for are looked for.
TEST_F(Box44Test, TableAnnouncedBeforeTheSituationRules) {
  Entries("row 1 | 04021 | 5 | 01.01.2026\n");
  // A paid contract of before March 2018 without the dollar's rate: the
  // situation rules log that the amounts are not compared.
  info.PaidContract = true;
  info.DealFeature = "06";
  info.ContractUsdRate = 0;
  info.AmountChangeDate = "01.01.2017";
  Start();
  TCheckFormScope form(rt, false, "doc", "mode", "data", 1);
  MarkLog();
  CheckPresentedDocsGTD(rt, unit, Item(1));
  const std::string log = NewLog();
  const std::size_t announced = log.find("Анализ таблицы "_w + unit.Table(TGtdTable::TechD)->FileName() +
                                         "(Товар №1 Представленные документы), записей 1\r\n"_w);
  const std::size_t situation = log.find("Курс доллара на дату контракта не найден"_w);
  ASSERT_NE(announced, std::string::npos) << log;
  ASSERT_NE(situation, std::string::npos) << log;
  EXPECT_LT(announced, situation);
  EXPECT_EQ(log.find("Анализ таблицы"_w, announced + 1), std::string::npos) << "logged once";
  EXPECT_EQ(form.Form().Label3(), "Товар №1"_w);
}

// An unsorted table of 999 goods items, three entries each: every entry is
// checked once, with its own item.
TEST_F(Box44Test, UnsortedTableOf999Items) {
  std::string rows;
  for (int round = 0; round < 3; ++round)
    for (int n = 999; n >= 1; --n) rows += "row " + std::to_string(n) + " | 04021 | " + std::to_string(n) + " | 01.01.2026\n";
  Entries(rows);
  Start(999);
  info.ListDeclaring = true;
  rt.GTDSetup.ExpMainToLst = true;
  for (int n = 2; n <= 999; ++n) CheckPresentedDocsGTD(rt, unit, Item(n));
  // The second and third entry of each item repeat its first.
  EXPECT_EQ(Coded({356}).size(), 2u * 998u);
}

// ---- through the driver ----

class Box44DriverTest : public Box44Test {
 protected:
  // The driver with the registered passes and box 12; the goods items are
  // the fixture's, the goods loop does nothing.
  void Run(const std::string& selected) {
    const TGtdCheckList& all = GoodsDeclarationChecks();
    checks.GoodsLoop = [](TRuntime&, TGtdUnit&, const TRoisMarks*) {};
    for (const char* box : {"36", "34", "44", "47"}) {
      ASSERT_NE(all.FindGoodsPass(box), nullptr) << box;
      if (!checks.FindGoodsPass(box)) checks.AddGoodsPass(box, *all.FindGoodsPass(box));
    }
    ASSERT_NE(all.FindUngatedGoodsPass("36"), nullptr);
    checks.AddUngatedGoodsPass("36", *all.FindUngatedGoodsPass("36"));
    ASSERT_NE(all.FindBox("12"), nullptr);
    checks.AddBox("12", *all.FindBox("12"));
    rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
    kind.Regimes.front().Boxes = selected;
    unit.SetChosenRegime(&kind.Regimes.front());
    unit.SetFillBoxes(kGtdBoxes);
    MarkLog();
    RunChecksGTD(rt, unit, checks);
  }
  void Prepare() {
    RefTable("Pref.dbf", U8(u8"field Type C 1\nfield Code C 2\nfield 44_71 C 200\n"
                            u8"row 2 | ГГ | 07011 Сертификат\\\\01011 Лицензия\n"));
    SubTable("DBRTOVAR.DBF", "field G32 N 3\nfield G34_2C C 2\nrow 1 |\nrow 2 |\n");
    Entries("row 1 | 04021 | 5 | 01.01.2026 | | | | | 0\nrow 2 | 04021 | 6 | 01.01.2026 | | | | | 0\n"
            "row 2 | 04021 | 6 | 01.01.2026 | | | | | 0\n");
    Start(2);
    for (int n : {1, 2}) Item(n).PreferenceCode = "ООГГ-ОО"_w;
    // Box 36 found a fault in item 2's duty element.
    Item(2).PrefFindingBits = 2;
  }
  TGtdCheckList checks;
};

// Box 36 left out of the selection still gives its requirements to box 44;
// box 34 reads the finding bits of box 36; each pass logs its end, box 12
// follows them.
TEST_F(Box44DriverTest, PassesInTheirOrderWithBox36Deselected) {
  Prepare();
  std::string selected;
  for (const std::string& box : SplitText(kGtdBoxes, ","))
    if (box != "36") selected += box + ",";
  Run(selected);
  Lines found;
  for (const std::string& line : Coded({1, 205, 356}))
    if (line.find("G34_2C") == 0 || line.find("44 205 07011") == 0 || line.find("G442 356") == 0)
      found.push_back(line);
  EXPECT_EQ(found, (Lines{"G34_2C 1 CN L1 @10sr0257",
                          "44 205 07011 СЕРТИФИКАТ L1 [необходимый документ  в подтверждение льгот по пошлине] @11pr2613"_w,
                          "44 205 07011 СЕРТИФИКАТ L1 [необходимый документ  в подтверждение льгот по пошлине] @11pr2613"_w,
                          "G442 356 L1 [44 ДТ] {04021 6 от 01.01.2026}"_w}));
  // The missing documents stand on each goods item's own first box-44
  // entry, not on the entry the walk of the item before left current.
  Lines places;
  for (int i = 0; i < Findings(); ++i)
    if (Finding(i).Code == 205 && Finding(i).RequiredValue.rfind("07011", 0) == 0)
      places.push_back(Finding(i).FileName + " " + IntToStr(Finding(i).RecordNo));
  EXPECT_EQ(places, (Lines{"DBRTECHD.DBF 1", "DBRTECHD.DBF 2"}));
  const std::string log = NewLog();
  std::size_t at = 0;
  const std::string docsPath = unit.Table(TGtdTable::TechD)->FileName();
  for (const std::string& line :
       {std::string(" Графа 36 Ok"_w), std::string(" Товар1"_w),
        std::string(" Графа 44 Начали проверять..."_w),
        "Анализ таблицы "_w + docsPath + "(Товар №2 Представленные документы), записей 3"_w,
        std::string(" Графа 44 Ok"_w), std::string(" Графа 47 Ok"_w),
        std::string(" Графа 12 Начали проверять..."_w)}) {
    const std::size_t next = log.find(line, at);
    ASSERT_NE(next, std::string::npos) << line;
    at = next;
  }
  EXPECT_EQ(rt.CheckState.GoodsNo, 0);
}

// A stop during the box-44 pass ends it after the current goods item:
// item 2's entries are not checked and box 12 does not run.
TEST_F(Box44DriverTest, StopDuringTheBox44Pass) {
  Prepare();
  const TGtdGoodsCheck box44 = *GoodsDeclarationChecks().FindGoodsPass("44");
  checks.AddGoodsPass("44", [&](TRuntime& r, TGtdUnit& u, int goodsNo) {
    box44(r, u, goodsNo);
    r.CheckAborted = true;
  });
  Run(kGtdBoxes);
  EXPECT_TRUE(Coded({356}).empty());
  EXPECT_EQ(NewLog().find(" Графа 47 Ok"_w), std::string::npos);
  EXPECT_EQ(NewLog().find(" Графа 12 Начали"_w), std::string::npos);
}

}  // namespace
}  // namespace ferian::testing
