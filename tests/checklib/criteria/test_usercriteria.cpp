#include "checklib/criteria/usercriteria.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "core/findings/checkdoc.h"
#include "core/run/checkdriver.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/errcatalog.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "tests/support/dbf_fixture.h"
#include "tests/support/served_operator_register.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::TempDir;
using ferian::testing::WriteDbf;

namespace {

// A goods table of two items and the user's catalogue file with criteria of the GTD kind.
class UserCriteriaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string table = WriteDbf(dir_, "DBRTOVAR.DBF",
                                       "field G32 N 3\n"
                                       "field G33 C 10\n"
                                       "field G34 C 2\n"
                                       "field G42 N 12 2\n"
                                       "row 1 | 8471300000 | RU | 99.5\n"
                                       "row 2 | ABC | BY | 150\n");
    doc_.KindCode = "GTD";
    doc_.Tables = MakeOwned<TDBFBase>(rt_);
    ASSERT_TRUE(doc_.Tables->OpenTables(false, {table}, "G32"));
    rt_.CheckState.StartDocument(&doc_);
    rt_.CheckState.CurrentTable = doc_.Tables->MainTable();
  }

  void LoadCriteria(const std::string& lines) {
    const std::string path = dir_.Write("UsrErrInf.Chk", "[UserErr.GTD]\r\n" + lines);
    rt_.UserErrFile = path;
    ReadUserErrors(rt_, {"GTD"}, std::make_unique<TIniFile>(path));
  }

  void CheckRecord(int recNo) {
    ASSERT_TRUE(rt_.CheckState.CurrentTable->GoToRecord(recNo));
    CheckUserErrors(rt_);
  }

  TempDir dir_;
  TRuntime rt_;
  TCheckDoc doc_;
};

}  // namespace

TEST_F(UserCriteriaTest, HeldCriterionBecomesFreeTextFinding) {
  LoadCriteria("DBRTOVAR.G34#0=" + std::string("Страна не из списка"_w) +
               "|1|-1|DBRTOVAR.G34 NOTINLIST RU,KZ AND DBRTOVAR.G42 > 100\r\n");
  CheckRecord(1);
  EXPECT_EQ(doc_.Errors.DocErrorCount(), 0);
  CheckRecord(2);
  ASSERT_EQ(doc_.Errors.DocErrorCount(), 1);
  const TDocError& err = doc_.Errors.DocError(0);
  EXPECT_EQ(err.Code, 65535);
  EXPECT_EQ(err.Level, 2);  // the criterion's level plus one
  EXPECT_EQ(err.Message, std::string("Страна не из списка"_w));
  // The borrowed state is given back.
  EXPECT_EQ(rt_.CheckState.CrashPhase, TCrashPhase::None);
  EXPECT_TRUE(rt_.CheckState.CrashObject.empty());
}

// Through the real table, a field that the table lacks reads as the field's
// own name, as a literal would.
TEST_F(UserCriteriaTest, MissingFieldReadsAsItsOwnName) {
  struct Case {
    const char* condition;
    bool held;
  } cases[] = {
      {"DBRTOVAR.G99 = G99", true},
      {"DBRTOVAR.G99 = NOT_FOUND", false},
      {"DBRTOVAR.G99 INLIST G98,G99", true},
      {"DBRTOVAR.G99 EMPTY", false},
  };
  for (const Case& c : cases) {
    doc_.Errors.ClearDocErrors();
    LoadCriteria(std::string("DBRTOVAR.G34#0=x|1|-1|") + c.condition + "\r\n");
    CheckRecord(1);
    EXPECT_EQ(doc_.Errors.DocErrorCount(), c.held ? 1 : 0) << c.condition;
  }
}

// A reference served by the declaration program's database gives its texts
// padded to the column's width: the value compared is the one the reference
// holds.
TEST_F(UserCriteriaTest, ReferenceServedByTheDatabase) {
  rt_.GTDSetup.SqlRef = "Countrs";
  // Every code asked is Russia's.
  rt_.RefDatabase = std::make_unique<ferian::testing::TServedRegister>(
      "Countrs", ferian::testing::TServedRegister::TRow{{"KOD", "RU   "}});
  LoadCriteria("DBRTOVAR.G34#0=x|1|-1|DBRTOVAR.G34 CHKREF Countrs.dbf,KOD,DBRTOVAR.G34,KOD\r\n");
  CheckRecord(1);
  EXPECT_EQ(doc_.Errors.DocErrorCount(), 1);
  doc_.Errors.ClearDocErrors();
  CheckRecord(2);
  EXPECT_EQ(doc_.Errors.DocErrorCount(), 0);
}

TEST_F(UserCriteriaTest, DisabledOrEmptyOrInvalidCriteriaRecordNothing) {
  LoadCriteria("DBRTOVAR.G34#0=a|1|0|DBRTOVAR.G34 = BY\r\n"
               "DBRTOVAR.G34#1=b|1|-1|\r\n"
               "DBRTOVAR.G34#2=c|1|-1|DBRTOVAR.G34 BY\r\n"
               "DBRTOVOTHER.G34#0=d|1|-1|DBRTOVAR.G34 = BY\r\n");
  CheckRecord(2);
  EXPECT_EQ(doc_.Errors.DocErrorCount(), 0);
}

TEST_F(UserCriteriaTest, SwitchedOffCriteriaAreNotRun) {
  LoadCriteria("DBRTOVAR.G34#0=a|1|-1|DBRTOVAR.G34 = BY\r\n");
  rt_.settings.NotUseUsrErr = true;
  CheckRecord(2);
  EXPECT_EQ(doc_.Errors.DocErrorCount(), 0);
}

TEST_F(UserCriteriaTest, CriticalCriterionWithCompanionClearsAndStops) {
  LoadCriteria("DBRTOVAR.G33#0=" + std::string("Запрещённый товар"_w) + "|4|-1|DBRTOVAR.G33 = ABC\r\n");
  rt_.SiblingPresent = true;
  doc_.Errors.AddDocError("DBRTOVAR.DBF", "G31", 1, "31", 1, 5, "old", 1, "", "", "", nullptr, "");
  ASSERT_TRUE(rt_.CheckState.CurrentTable->GoToRecord(2));
  EXPECT_THROW(CheckUserErrors(rt_), ECheckAbort);
  ASSERT_EQ(doc_.Errors.DocErrorCount(), 1);
  EXPECT_EQ(doc_.Errors.DocError(0).Level, 5);
  EXPECT_EQ(doc_.Errors.DocError(0).Code, 65535);
  EXPECT_EQ(rt_.CheckState.CrashPhase, TCrashPhase::None);
}

TEST_F(UserCriteriaTest, CriticalCriterionWithoutCompanionIsOrdinary) {
  LoadCriteria("DBRTOVAR.G33#0=x|4|-1|DBRTOVAR.G33 = ABC\r\n");
  doc_.Errors.AddDocError("DBRTOVAR.DBF", "G31", 1, "31", 1, 5, "old", 1, "", "", "", nullptr, "");
  EXPECT_NO_THROW(CheckRecord(2));
  ASSERT_EQ(doc_.Errors.DocErrorCount(), 2);
  EXPECT_EQ(doc_.Errors.DocError(1).Level, 5);
}

TEST_F(UserCriteriaTest, ListsByFileName) {
  LoadCriteria("dbrtovar.G34#0=a|1|-1|DBRTOVAR.G34 = BY\r\nDBR.G34#0=b|1|-1|DBR.G34 = BY\r\n");
  EXPECT_EQ(GetErrListByFile(rt_, "gtd", "C:\\DOCS\\DBRTOVAR.DBF").size(), 1u);
  EXPECT_EQ(GetErrListByFile(rt_, "GTD", "/docs/dbr.dbf").size(), 1u);
  EXPECT_TRUE(HaveErrListByDoc(rt_, "GTD"));
  EXPECT_FALSE(HaveErrListByDoc(rt_, "TD1"));
}

TEST_F(UserCriteriaTest, LogSaysWhatWasChecked) {
  ASSERT_TRUE(rt_.log.Open(dir_.File("Dolmex.log")));
  LoadCriteria("DBRTOVAR.G34#0=a|1|-1|DBRTOVAR.G34 = BY\r\nDBRTOVAR.G34#1=b|1|-1|DBRTOVAR.G34 BY\r\n");
  CheckRecord(2);
  std::string log;
  ReadWholeFile(dir_.File("Dolmex.log"), log);
  EXPECT_NE(log.find("Всего критериев проверки:2"_w), std::string::npos);
  EXPECT_NE(log.find("Проверка условия DBRTOVAR;G34;DBRTOVAR.G34 = BY - Есть ошибка в документе"_w),
            std::string::npos);
  EXPECT_NE(log.find(" - Ошибка в условии, проверки не было"_w), std::string::npos);
  EXPECT_NE(log.find("DBRTOVAR.DBF Ok"), std::string::npos);
}

// Criteria of no kind at all, or of other kinds only: a record is checked
// by none and the log says nothing; the document's own kind's criteria run.
TEST_F(UserCriteriaTest, CriteriaOfNoKindOrOfOtherKindsOnlyRunNone) {
  ASSERT_TRUE(rt_.log.Open(dir_.File("Dolmex.log")));
  const auto log = [&] {
    std::string text;
    ReadWholeFile(dir_.File("Dolmex.log"), text);
    return text;
  };
  ASSERT_TRUE(rt_.UserErrList.Kinds().empty());
  CheckRecord(2);
  EXPECT_EQ(log(), "");
  rt_.UserErrList.Ensure("TD1").push_back(TUserError{"DBRTOVAR", "G34", "a", 0, "DBRTOVAR.G34 = BY", true});
  CheckRecord(2);
  EXPECT_EQ(log(), "");
  EXPECT_EQ(doc_.Errors.DocErrorCount(), 0);
  rt_.UserErrList.Ensure("GTD").push_back(TUserError{"DBRTOVAR", "G34", "b", 0, "DBRTOVAR.G34 = BY", true});
  CheckRecord(2);
  EXPECT_NE(log().find("Всего критериев проверки:1"_w), std::string::npos);
  EXPECT_EQ(doc_.Errors.DocErrorCount(), 1);
}

TEST_F(UserCriteriaTest, WalkVisitsEveryRecordWithItsGoodsNumber) {
  LoadCriteria("DBRTOVAR.G42#0=big|1|-1|DBRTOVAR.G42 > 90\r\n");
  TDocInfo info;
  info.Code = "GTD";
  rt_.DocsList.Kinds.push_back(info);
  RegisterUserCriteriaWalk(rt_);
  const TDocChecker* checker = rt_.Checkers.Find("GTD");
  ASSERT_NE(checker, nullptr);
  (*checker)(rt_, doc_);
  ASSERT_EQ(doc_.Errors.DocErrorCount(), 2);
  EXPECT_EQ(doc_.Errors.DocError(0).GoodsNo, 1);
  EXPECT_EQ(doc_.Errors.DocError(1).GoodsNo, 2);
  EXPECT_EQ(rt_.CheckState.CurrentTable, nullptr);
}

// A kind without a check of its own (none of the goods, value and transit
// declarations, inventories and vehicle cards) gets no walk of the user
// criteria: only its scripts run.
TEST_F(UserCriteriaTest, AKindWithoutACheckOfItsOwnRunsOnlyItsScripts) {
  const std::string path = dir_.Write("UsrErrInf.Chk", "[UserErr.PRF]\r\nDBRTOVAR.G42#0=big|1|-1|DBRTOVAR.G42 > 90\r\n");
  rt_.UserErrFile = path;
  ReadUserErrors(rt_, {"PRF"}, std::make_unique<TIniFile>(path));
  for (const char* code : {"PRF", "GTD"}) {
    TDocInfo info;
    info.Code = code;
    rt_.DocsList.Kinds.push_back(info);
  }
  RegisterUserCriteriaWalk(rt_);
  EXPECT_EQ(rt_.Checkers.Find("PRF"), nullptr);
  EXPECT_NE(rt_.Checkers.Find("GTD"), nullptr);  // no goods checker in this program: the walk serves it

  int scripts = 0;
  rt_.Checkers.RunDocumentScripts = [&](TRuntime&, const std::string& kind, TDocument*) {
    EXPECT_EQ(kind, "PRF");
    ++scripts;
  };
  doc_.KindCode = "PRF";
  rt_.CheckState.CurrentDoc = nullptr;
  CheckOneDocument(rt_, doc_, false);
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(doc_.Errors.DocErrorCount(), 0);
}

TEST_F(UserCriteriaTest, FindingNamesTheBoxOfItsField) {
  // The kind's boxes: the criterion's table and field belong to box G34.
  TDocInfo info;
  info.Code = "GTD";
  info.Boxes = {{"G33", "Графа 33"_w, "DBRTOVAR.G33"}, {"G34", "Графа 34"_w, "DBR.G15A, DBRTOVAR.G34"}};
  doc_.Kind = &info;
  EXPECT_EQ(FindBoxByField(rt_, "dbrtovar", "G34"), "G34");
  EXPECT_EQ(FindBoxByField(rt_, "C:\\DOCS\\DBRTOVAR.DBF", "G33"), "G33");
  EXPECT_EQ(FindBoxByField(rt_, "DBRTOVAR", "G42"), "");

  LoadCriteria("DBRTOVAR.G34#0=a|1|-1|DBRTOVAR.G34 = BY\r\n");
  rt_.CheckState.BoxLabel = "before";
  rt_.CheckState.LastField = "G1";
  CheckRecord(2);
  ASSERT_EQ(doc_.Errors.DocErrorCount(), 1);
  EXPECT_EQ(doc_.Errors.DocError(0).BoxLabel, "G34");
  // The state's box and field are given back.
  EXPECT_EQ(rt_.CheckState.BoxLabel, "before");
  EXPECT_EQ(rt_.CheckState.LastField, "G1");
  doc_.Kind = nullptr;
}

TEST_F(UserCriteriaTest, BoxFromTheRecordsNgrFieldComesFirst) {
  const std::string table = WriteDbf(dir_, "DBRDOP.DBF", "field NGR C 5\nfield G34 C 2\nrow 44A | BY\n");
  TDBFFile extra(rt_);
  ASSERT_TRUE(extra.OpenTable(table, false));
  ASSERT_TRUE(extra.GoToRecord(1));
  rt_.CheckState.CurrentTable = &extra;
  // The table is not one of the document's: the condition uses literals only.
  LoadCriteria("DBRDOP.G34#0=a|1|-1|\"BY\" = BY\r\n");
  CheckUserErrors(rt_);
  ASSERT_EQ(doc_.Errors.DocErrorCount(), 1);
  EXPECT_EQ(doc_.Errors.DocError(0).BoxLabel, "44A");
  rt_.CheckState.CurrentTable = nullptr;
}

TEST_F(UserCriteriaTest, FieldOfTheMainDocumentsTableWhenTheLinkedOneLacksIt) {
  TCheckDoc parent;
  parent.KindCode = "GTD";
  const std::string head = WriteDbf(dir_, "main/DBR.DBF", "field G011 C 2\nrow IM\n");
  parent.Tables = MakeOwned<TDBFBase>(rt_);
  ASSERT_TRUE(parent.Tables->OpenTables(false, {head}, ""));
  ASSERT_TRUE(parent.Tables->MainTable()->GoToRecord(1));
  doc_.Parent = &parent;
  LoadCriteria("DBRTOVAR.G34#0=a|1|-1|DBR.G011 = IM AND DBRTOVAR.G34 = BY\r\n"
               "DBRTOVAR.G34#1=b|1|-1|DBRX.G011 = IM\r\n");
  CheckRecord(2);
  ASSERT_EQ(doc_.Errors.DocErrorCount(), 1);
  EXPECT_EQ(doc_.Errors.DocError(0).Message, "a");
  doc_.Parent = nullptr;
}

// A criterion that sums or looks up the table under check walks its
// records; the next criterion, the criterion's own finding and the checker
// after the call all stand on the record under check again.
TEST_F(UserCriteriaTest, EveryCriterionReadsTheRecordUnderCheck) {
  struct Case {
    const char* condition;  // held on item 1, walking the table on the way
  };
  const Case cases[] = {
      {"SUM(DBRTOVAR.G42) > 0"},
      {"DBRTOVAR.G42 < SUM(DBRTOVAR.G42)"},
      {"CALC(SUM(DBRTOVAR.G42)+1) > 0"},
      // The document's own table answers a reference question in place of a file.
      {"BY INREF DBRTOVAR.DBF,G34"},
      {"DBRTOVAR.G34 NOTCHKREF DBRTOVAR.DBF,G33,ABC,G34"},
      // A key of the criterion's own text that names no box is its value.
      {"DBRTOVAR.G34 CHKREF DBRTOVAR.DBF,G34,RU,G34"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.condition);
    doc_.Errors.ClearDocErrors();
    LoadCriteria(std::string("DBRTOVAR.G33#0=moving|0|-1|") + c.condition +
                 "\r\nDBRTOVAR.G34#1=reads|0|-1|DBRTOVAR.G34 = RU\r\n");
    CheckRecord(1);
    EXPECT_EQ(rt_.CheckState.CurrentTable, doc_.Tables->MainTable());
    EXPECT_EQ(rt_.CheckState.CurrentTable->RecNo(), 1);
    ASSERT_EQ(doc_.Errors.DocErrorCount(), 2);
    for (const auto& e : doc_.Errors.DocErrors()) {
      SCOPED_TRACE(e->Message);
      EXPECT_EQ(e->RecordNo, 1);
      EXPECT_EQ(e->FieldValue, e->FieldPath == "G33" ? "8471300000" : "RU");
    }
  }
}

// A criterion whose message or condition holds quoted values, saved by the
// configuration window and read back by the next start, gives the same
// answer as its twin written without quotes.
TEST_F(UserCriteriaTest, QuotedCriterionAnswersAsItsTwinAfterSaveAndLoad) {
  struct Case {
    const char* message;
    const char* condition;  // its twin: the same without the quotes
  };
  const Case cases[] = {
      {"Страна"_w, "DBRTOVAR.G34 = \"BY\""},
      {"\"Страна\""_w, "DBRTOVAR.G34 = \"BY\""},
      {"'Страна'"_w, "DBRTOVAR.G34 = \"BY\""},
      {"\"Страна\" и \"товар\""_w, "DBRTOVAR.G34 = \"BY\" "},
      {" Страна"_w, "DBRTOVAR.G34 = \"BY\""},
      {"\"Страна"_w, "DBRTOVAR.G33 = \"ABC\" AND DBRTOVAR.G34 = \"BY\""},
  };
  for (const Case& c : cases) {
    const std::string message = c.message;
    SCOPED_TRACE(message + " | " + c.condition);
    std::string twin = c.condition;
    std::erase(twin, '"');
    rt_.UserErrList.Clear();
    std::vector<TUserError>& list = rt_.UserErrList.Ensure("GTD");
    list.push_back({"DBRTOVAR", "G34", message, 0, c.condition, true});
    list.push_back({"DBRTOVAR", "G33", "twin", 0, twin, true});
    const std::string path = dir_.File("UsrErrInf.Chk");
    std::filesystem::remove(path);
    {
      TIniFile file(path);
      WriteUserErrors(rt_, {"GTD"}, file);
      if (!file.WriteThrough()) file.UpdateFile();
    }
    rt_.UserErrList.Clear();
    ReadUserErrors(rt_, {"GTD"}, std::make_unique<TIniFile>(path));
    const std::vector<TUserError>* read = rt_.UserErrList.Find("GTD");
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].Message, message);
    EXPECT_EQ((*read)[0].Condition, c.condition);
    for (int record : {1, 2}) {
      doc_.Errors.ClearDocErrors();
      CheckRecord(record);
      std::vector<std::string> fields;
      for (const auto& e : doc_.Errors.DocErrors()) fields.push_back(e->FieldPath);
      // Both or neither: record 2 is BY (and ABC), record 1 is neither.
      EXPECT_EQ(fields.size(), record == 2 ? 2u : 0u) << record;
    }
  }
}

// A file of an older version holds each criterion as written, with no quotes
// of its own around the value: a quoted message and a condition ending in a
// quoted value read as written, and a value put in quotes by hand loses them.
TEST_F(UserCriteriaTest, OlderFileWithQuotedMessagesReadsAsWritten) {
  struct Case {
    const char* line;
    const char* message;
    const char* condition;
  };
  const Case cases[] = {
      {"DBRTOVAR.G34#0=\"Страна\"|0|-1|DBRTOVAR.G34 = \"BY\""_w, "\"Страна\""_w, "DBRTOVAR.G34 = \"BY\""},
      {"DBRTOVAR.G34#0='Страна'|0|-1|DBRTOVAR.G34 = 'BY'"_w, "'Страна'"_w, "DBRTOVAR.G34 = 'BY'"},
      {"DBRTOVAR.G34#0=\"Страна|0|-1|DBRTOVAR.G34 = \"BY\"\""_w, "Страна"_w, "DBRTOVAR.G34 = \"BY\""},
      {"DBRTOVAR.G34#0 = 'Страна|0|-1|DBRTOVAR.G34 = BY'  "_w, "Страна"_w, "DBRTOVAR.G34 = BY"},
      {"DBRTOVAR.G34#0=Страна|0|-1|DBRTOVAR.G34 = \"BY\""_w, "Страна"_w, "DBRTOVAR.G34 = \"BY\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    rt_.UserErrList.Clear();
    LoadCriteria(std::string(c.line) + "\r\n");
    const std::vector<TUserError>* read = rt_.UserErrList.Find("GTD");
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->size(), 1u);
    EXPECT_EQ((*read)[0].Message, std::string(c.message));
    EXPECT_EQ((*read)[0].Condition, c.condition);
  }
  // The first one holds on record 2 as its twin does.
  rt_.UserErrList.Clear();
  LoadCriteria(std::string(cases[0].line) + "\r\nDBRTOVAR.G33#0=twin|0|-1|DBRTOVAR.G34 = BY\r\n");
  CheckRecord(2);
  EXPECT_EQ(doc_.Errors.DocErrorCount(), 2);
}
