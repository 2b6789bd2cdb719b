#include "checks/other/ed2check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checks/other/ed2lookup.h"
#include "core/documents/document.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/run/checkdriver.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;

namespace {

constexpr const char* kGuid = "{6F9619FF-8B86-D011-B42D-00CF4FC96401}";
// The file of a passport: the reference of the entry names it.
const std::string kPassport = std::string(kGuid) + ".xml";
constexpr const char* kGuid2 = "{6F9619FF-8B86-D011-B42D-00CF4FC96402}";

// Linked electronic documents as GUID-named files of the documents folder
// (docs/ of the test's folder, so that a reference leaving it still lands
// inside the test's folder), their kinds described by a .dcf file, and a
// box-44 table made current.
class Ed2CheckTest : public ::testing::Test {
 protected:
  Ed2CheckTest() {
    rt.DocBaseDir = dir.File("docs/");
    rt.log.Open(dir.File("Dolmex.log"));
    dir.Write("kinds.dcf",
              "[PASSPORT.HEADER]\r\nDocFileExt=PSP\r\nDocFileLabel=VRNPSP01\r\nKeyField=Series+Number\r\n"
              "DateField=IssueDate\r\n"
              "[JURIDICALPERSONREGISTRATIONCERTIFICATE.HEADER]\r\nDocFileExt=JRC\r\nDocFileLabel=VRNJRC01\r\n"
              "KeyField=Ogrn\r\nDateField=RegDate\r\n"
              "[AIRWAYBILL.HEADER]\r\nDocFileExt=AWB\r\nDocFileLabel=VRNAWB01\r\nKeyField=Registration_Number\r\n"
              "DateField=Registration_Date\r\n"
              "[STATEMENTOFACCOUNT.HEADER]\r\nDocFileExt=SOA\r\nDocFileLabel=VRNSOA01\r\nKeyField=Number\r\n"
              "DateField=Date\r\n"
              "[CONFORMITY.HEADER]\r\nDocFileExt=CNF\r\nDocFileLabel=VRNCNF01\r\nKeyField=\"rs\"\\Number\r\n"
              "DateField=Date\r\n"
              "[ODDKEY.HEADER]\r\nDocFileExt=ODD\r\nDocFileLabel=VRNODD01\r\nKeyField=++\\\\+\r\nDateField=Date\r\n");
    rt.DocKinds.ReadDcfFile(dir.File("kinds.dcf"));
    for (int code : {801, 802}) {
      rt.ErrorStrings.Codes.push_back(IntToStr(code));
      rt.ErrorStrings.Templates.push_back("%S");
      rt.ErrorStrings.Levels.push_back("1");
      rt.ErrorStrings.Enabled.push_back("1");
    }
    rt.ErrorStrings.ReindexCodes();
    rt.Checkers.RunDocumentScripts = [this](TRuntime&, const std::string& kind, TDocument* model) {
      scripts.push_back(kind + (model ? "+model" : ""));
    };
    Entries("row 01011 | 4501 123456 | 15.01.2020 | 45 | 01 123456\n");
  }

  // The box-44 rows of the document under check (G441 code, G442 number,
  // G443 date, G54521 and G54522 the number in two parts).
  void Entries(const std::string& rows) {
    std::string bytes, error;
    ASSERT_TRUE(BuildDbfFromText("field G441 C 5\nfield G442 C 30\nfield G443 D\nfield G54521 C 5\n"
                                 "field G54522 C 20\n" + rows, bytes, error)) << error;
    const std::string path = dir.Write("DBRTECHD.DBF", bytes);
    doc.Tables = MakeOwned<TDBFBase>(rt);
    ASSERT_TRUE(doc.Tables->OpenTables(false, {path}, "G32"));
    doc.KindCode = "TD1";
    rt.CheckState.StartDocument(&doc);
    rt.CheckState.CurrentTable = doc.Tables->MainTable();
    rt.CheckState.CurrentTable->GoToRecord(1);
  }

  void Linked(const std::string& name, const std::string& xml) { dir.Write("docs/" + name, xml); }
  void Passport(const char* guid, const char* series, const char* number, const char* date) {
    Linked(std::string(guid) + ".xml", std::string("<Passport><Series>") + series + "</Series><Number>" + number +
                                            "</Number><IssueDate>" + date + "</IssueDate></Passport>");
  }

  int Check(const std::string& guid, const std::string& code, const std::string& number,
            const std::string& date) {
    return CheckLinkedEd2Doc(rt, guid, code, number, date, ed2Number, ed2Date, ed2Name);
  }

  std::string Log() const {
    std::string bytes;
    ReadWholeFile(rt.log.FileName(), bytes);
    return bytes;
  }
  int Count(const std::string& text) const {
    int count = 0;
    const std::string log = Log();
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }
  int Findings() const { return doc.Errors.DocErrorCount(); }
  const TDocError& Finding(int i) const { return doc.Errors.DocError(i); }

  TempDir dir;
  TRuntime rt;
  TCheckDoc doc;
  std::string ed2Number, ed2Date, ed2Name;
  std::vector<std::string> scripts;
};

}  // namespace

TEST(KeepAlnumChars, KeepsDigitsLatinLettersAndUpperCodes) {
  EXPECT_EQ(KeepAlnumChars("a-B 1/2.\x7f\x01z"), "aB12z");
  EXPECT_EQ(KeepAlnumChars("РОСС RU.АЯ46"_w), "РОССRUАЯ46"_w);
  EXPECT_EQ(KeepAlnumChars(""), "");
}

// The number and the date of the entry agree with the document's (a date
// written year first with "-" and one day first with "." are the same day);
// the line stored for the run; the scripts of the kind run once.
TEST_F(Ed2CheckTest, AgreeingDocumentIsStoredAndScriptChecked) {
  Passport(kGuid, "45 01", "123456", "2020-01-15");
  EXPECT_EQ(Check(kPassport, "01011", "G442", "G443"), 0);
  EXPECT_EQ(ed2Number, "45 01123456");
  EXPECT_EQ(ed2Date, "2020-01-15");
  EXPECT_EQ(ed2Name, "PASSPORT");
  EXPECT_EQ(Findings(), 0);
  EXPECT_EQ(scripts, std::vector<std::string>{"PASSPORT+model"});
  ASSERT_EQ(rt.Ed2DocsSeen.size(), 1u);
  EXPECT_EQ(rt.Ed2DocsSeen[0], kPassport + "=0|1|45 01123456|2020-01-15|PASSPORT");
  EXPECT_EQ(Count("Документ по Guid найден (Type:PASSPORT,Name:)"_w), 1);
  EXPECT_EQ(Count("Поле с номером - Series+Number"_w), 1);
}

// A number or date that differs: 801 on the number box (the last of a
// "+"-joined number), 802 on the date box, each naming the document; a
// literal number is compared but never reported. A box is told by the
// table's fields: a number typed as "NOT_FOUND" is the box's.
TEST_F(Ed2CheckTest, DifferencesAreRecordedOnTheirBoxes) {
  struct Case {
    const char* numberFields;
    const char* dateField;
    int outcome;
    std::vector<std::string> boxes;
    std::vector<std::string> required;
    const char* entry = nullptr;  // the box-44 row, when not the usual one
  } cases[] = {
      {"G442", "G443", 0, {}, {}},
      {"G54521+G54522", "G443", 1, {"G54522"}, {"45 01123999"}},
      {"4501999999", "G443", 1, {}, {}},
      {"G442", "16.01.2020", 2, {}, {}},
      {"G442", "G443", 2, {"G443"}, {"16.01.2020"}},
      {"G442", "G443", 1, {"G442"}, {"45 01123456"}, "row 01011 | NOT_FOUND | 15.01.2020 | 45 | 01 123456\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.numberFields) + " " + c.dateField + " " + (c.entry ? c.entry : ""));
    Entries(c.entry ? c.entry : "row 01011 | 4501 123456 | 15.01.2020 | 45 | 01 123456\n");
    doc.Errors.ClearDocErrors();
    rt.Ed2DocsSeen.clear();
    const bool otherNumber = std::string(c.numberFields) == "G54521+G54522";
    const bool otherDate = c.outcome == 2 && std::string(c.dateField) == "G443";
    Passport(kGuid, "45 01", otherNumber ? "123999" : "123456", otherDate ? "2020-01-16" : "2020-01-15");
    rt.State<TEd2LookupState>().CachedEd2Doc.reset();
    EXPECT_EQ(Check(kPassport, "01011", c.numberFields, c.dateField), c.outcome);
    ASSERT_EQ(Findings(), static_cast<int>(c.boxes.size()));
    for (int i = 0; i < Findings(); ++i) {
      EXPECT_EQ(Finding(i).FieldPath, c.boxes[static_cast<std::size_t>(i)]);
      EXPECT_EQ(Finding(i).RequiredValue, c.required[static_cast<std::size_t>(i)]);
      EXPECT_EQ(Finding(i).Ed2Id, std::string(kGuid).substr(1, 36));
    }
  }
}

// The kind-specific forms of the number.
TEST_F(Ed2CheckTest, KindSpecificNumberForms) {
  struct Case {
    const char* file;
    const char* xml;
    const char* code;
    const char* entryNumber;
    int outcome;
  } cases[] = {
      {"cnf", "<Conformity><Number>RU.AE46.B12345</Number></Conformity>", "01405", "РОСС RU.AE46.B12345"_w, 0},
      {"cnf", "<Conformity><Number>RU.AE46.B12345</Number></Conformity>", "01191", "ТС RU.AE46.B12345"_w, 0},
      {"cnf", "<Conformity><Number>RU.AE46.B12345</Number></Conformity>", "01405", "РОСС RU.AE46.B99999"_w, 1},
      {"jrc", "<JuridicalPersonRegistrationCertificate><Ogrn>1027700132195</Ogrn><Form_FormSerial>77</Form_FormSerial>"
              "<Form_FormNumber>012345678</Form_FormNumber></JuridicalPersonRegistrationCertificate>",
       "04011", "77 012345678", 0},
      {"jrc", "<JuridicalPersonRegistrationCertificate><Ogrn>1027700132195</Ogrn><Form_FormSerial>77</Form_FormSerial>"
              "<Form_FormNumber>012345678</Form_FormNumber></JuridicalPersonRegistrationCertificate>",
       "04011", "012345678", 0},
      {"jrc", "<JuridicalPersonRegistrationCertificate><Ogrn>1027700132195</Ogrn><Form_FormSerial>77</Form_FormSerial>"
              "<Form_FormNumber>012345678</Form_FormNumber></JuridicalPersonRegistrationCertificate>",
       "04011", "999", 1},
      {"awb", "<AirWayBill><Registration_Number>12345678</Registration_Number>"
              "<Registration_AirlineIATACode>555</Registration_AirlineIATACode>"
              "<DeparturePoint_IATACode>SVO</DeparturePoint_IATACode></AirWayBill>",
       "02017", "SVO 12345678", 0},
      {"awb", "<AirWayBill><Registration_Number>12345678</Registration_Number>"
              "<Registration_AirlineIATACode>555</Registration_AirlineIATACode>"
              "<DeparturePoint_IATACode>SVO</DeparturePoint_IATACode></AirWayBill>",
       "02017", "555-12345678", 0},
      {"awb", "<AirWayBill><Registration_Number>12345678</Registration_Number>"
              "<Registration_AirlineIATACode>555</Registration_AirlineIATACode>"
              "<DeparturePoint_IATACode>SVO</DeparturePoint_IATACode></AirWayBill>",
       "02017", "LED12345678", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.entryNumber);
    rt.Ed2DocsSeen.clear();
    rt.State<TEd2LookupState>().CachedEd2Doc.reset();
    const std::string guid = std::string(kGuid) + "." + c.file;
    Linked(guid, c.xml);
    EXPECT_EQ(Check(guid, c.code, c.entryNumber, ""), c.outcome);
  }
}

// A statement of account: the number is not compared, the date is.
TEST_F(Ed2CheckTest, StatementOfAccountComparesTheDateOnly) {
  Linked(std::string(kGuid) + ".soa", "<StatementOfAccount><Number>1</Number><Date>2020-01-16</Date>"
                                      "</StatementOfAccount>");
  EXPECT_EQ(Check(std::string(kGuid) + ".soa", "01011", "999", "15.01.2020"), 2);
  EXPECT_EQ(ed2Number, "");
  EXPECT_EQ(Count("Номер документа не проверяется (в исключениях)"_w), 1);
}

// A document linked by a second entry is neither opened nor script-checked
// again; the second entry records 801 only for its own number.
TEST_F(Ed2CheckTest, RepeatedLinkUsesTheStoredLine) {
  Entries("row 01011 | 4501 999999 | 15.01.2020 | 45 | 01\nrow 01011 | 4501 123456 | 15.01.2020 | 45 | 01\n");
  Passport(kGuid, "45 01", "123456", "2020-01-15");
  EXPECT_EQ(Check(kPassport, "01011", "G442", "G443"), 1);
  ASSERT_EQ(Findings(), 1);
  ASSERT_TRUE(rt.CheckState.CurrentTable->GoToRecord(2));
  DeleteOneFile(dir.File("docs/" + std::string(kGuid) + ".xml"));
  rt.State<TEd2LookupState>().CachedEd2Doc.reset();
  // The name is found without regard to case.
  EXPECT_EQ(Check(AnsiLowerCase(kPassport), "01011", "G442", "G443"), 1);
  EXPECT_EQ(Findings(), 1);
  EXPECT_EQ(ed2Number, "45 01123456");
  EXPECT_EQ(ed2Name, "PASSPORT");
  EXPECT_EQ(scripts.size(), 1u);
  EXPECT_EQ(Count("Документ был проверен ранее, результат: 1|1|45 01123456|2020-01-15|PASSPORT"_w), 1);
  EXPECT_EQ(rt.Ed2DocsSeen.size(), 1u);
}

// A missing document, a kind switched off, "/ED2", a stored line with "|Arch"
// and an empty name.
TEST_F(Ed2CheckTest, MissingSkippedAndScriptOnly) {
  EXPECT_EQ(Check(kGuid2, "01011", "G442", "G443"), kEd2Missing);
  EXPECT_EQ(Count("Документ отсутствует в БД"_w), 1);
  EXPECT_EQ(Check(kGuid2, "01011", "G442", "G443"), kEd2Missing);
  EXPECT_EQ(Count("Документ по Guid найден"_w), 0);

  Passport(kGuid, "45 01", "999", "2020-01-16");
  rt.ErrorStrings.SkipEd2Doc = "AIRWAYBILL; PASS*";
  EXPECT_EQ(Check(kPassport, "01011", "G442", "G443"), kEd2Skipped);
  EXPECT_EQ(Count("Проверка документа PASSPORT выключена"_w), 1);
  EXPECT_TRUE(scripts.empty());

  rt.ErrorStrings.SkipEd2Doc.clear();
  rt.Ed2DocsSeen.clear();
  rt.ParamString = "/ED2";
  EXPECT_EQ(Check(kPassport, "01011", "G442", "G443"), 0);
  EXPECT_EQ(Findings(), 0);
  EXPECT_EQ(scripts.size(), 1u);
  EXPECT_EQ(rt.Ed2DocsSeen.back(), kPassport + "=0|1| | |");

  // The stored fields are read by position: an empty name stays empty.
  rt.Ed2DocsSeen.back() += "|Arch";
  EXPECT_EQ(Check(kPassport, "01011", "G442", "G443"), 0);
  EXPECT_EQ(ed2Name, "");
}

// Bad input: an unreadable document, a reference that leaves the documents
// folder, a huge number, a key field of delimiters only.
TEST_F(Ed2CheckTest, BadInputGivesOutcomesNotFaults) {
  Linked(std::string(kGuid) + ".xml", "<Passport><Series>45</Series>");
  EXPECT_EQ(Check(kPassport, "01011", "G442", "G443"), kEd2Missing);
  dir.Write("outside.xml", "<Passport><Number>1</Number></Passport>");
  EXPECT_EQ(Check("../outside.xml", "01011", "G442", "G443"), kEd2Missing);

  Passport(kGuid2, "45 01", "123456", "2020-01-15");
  EXPECT_EQ(Check(std::string(kGuid2) + ".xml", "01011", std::string(10000, '7'), "G443"), kEd2NumberDiffers);

  Linked(std::string(kGuid) + ".odd", "<OddKey><Date>2020-01-15</Date></OddKey>");
  EXPECT_EQ(Check(std::string(kGuid) + ".odd", "01011", "G442", "G443"), 0);
  EXPECT_EQ(ed2Number, "");
}

TEST_F(Ed2CheckTest, ExistsByNumberNeedsANumberATypeAndTheDatabase) {
  EXPECT_FALSE(Ed2DocExistsByNumber(rt, "", "PASSPORT"));
  EXPECT_FALSE(Ed2DocExistsByNumber(rt, "4501", ""));
  EXPECT_FALSE(Ed2DocExistsByNumber(rt, "4501", "PASSPORT"));
}
