#include "checks/transit_value/dts/dts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "checks/transit_value/register.h"
#include "core/files/fileio.h"
#include "core/refs/refdb.h"
#include "core/run/checkdriver.h"
#include "core/run/progress.h"
#include "tests/checks/transit_value/dts_fixture.h"

using namespace ferian;
using ferian::testing::DtsFixture;
using ferian::testing::Utf8;

namespace {

using TFound = std::vector<std::string>;

bool Has(const TFound& found, const std::string& item) {
  return std::find(found.begin(), found.end(), item) != found.end();
}

std::string Joined(const TFound& found) {
  std::string text;
  for (const std::string& item : found) text += item + " ";
  return text;
}

class DtsTest : public DtsFixture {};

struct THeaderCase {
  const char* name;
  std::vector<std::pair<const char*, std::string>> set;
  int goodsCount;
  std::uint8_t formFlag;
  std::vector<std::string> expected;  // each must be found
  std::vector<std::string> absent;    // none of these may be found
  const char* lacking = "";           // a field the header lacks (an older form): no finding on it
};

}  // namespace

// A well-filled DTS-1 checked alone, dated today, gives no finding.
TEST_F(DtsTest, WellFilledDeclarationAloneHasNoFindings) {
  Check(OpenAlone());
  EXPECT_TRUE(Found().empty()) << Joined(Found());
  const TDTSInfo* info = DtsInfoOf(*alone);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->FormNo, 1);
  EXPECT_EQ(info->MethodNo, 1);
  EXPECT_EQ(info->DeclDate, "20.01.2026");
  EXPECT_EQ(info->TermsText, "FCA");
  EXPECT_DOUBLE_EQ(info->TotalD11R, 2000);
  EXPECT_DOUBLE_EQ(info->TotalBrutto, 21);
  EXPECT_EQ(rt.CheckState.MethodNo, 0);  // reset when the check ends
  const std::string log = Log();
  EXPECT_NE(log.find(" Устанавливаем осн. пар-ры ДТС"_w), std::string::npos);
  EXPECT_NE(log.find(" Установка основных параметров ДТС завершена"_w), std::string::npos);
  EXPECT_NE(log.find("Анализ таблицы SBRHEAD.DBF(Общие сведения), записей 1"_w), std::string::npos);
}

// The header boxes of a declaration checked alone, one fault at a time.
TEST_F(DtsTest, HeaderBoxesAlone) {
  const THeaderCase cases[] = {
      {"date not today", {{"G072", "19.01.2026"}}, 2, 0, {"G072:335=20.01.2026"}, {}},
      {"no date", {{"G072", ""}}, 2, 0, {"G072:1=20.01.2026"}, {}},
      {"short number", {{"G073", "123"}}, 2, 0, {"G073:115"}, {}},
      // An empty number is required and, being no number of 7 characters, also 115.
      {"no number", {{"G073", ""}}, 2, 0, {"G073:1", "G073:115"}, {}},
      {"method 2 in DTS-1", {{"NMET", "2"}}, 2, 0, {"NMET:101=1"}, {}},
      {"method of stars", {{"NMET", "**"}}, 2, 0, {"NMET:101=1"}, {}},
      {"no method", {{"NMET", ""}}, 2, 0, {"NMET:1=1"}, {}},
      {"sub-method in DTS-1", {{"NMET6", "1"}}, 2, 0, {"NMET6:2"}, {}},
      {"DTS-3 method 6 sub-method 2", {{"NMET", "6"}, {"NMET6", "2"}, {"FORMADTC", "3"}}, 2, 1, {"NMET6:101=1"}, {}},
      {"DTS-3 method 6 sub-method 1", {{"NMET", "6"}, {"NMET6", "1"}, {"FORMADTC", "3"}}, 2, 1, {}, {"NMET6:101=1"}},
      {"form 3 in DTS-1", {{"FORMADTC", "3"}}, 2, 0, {"FORMADTC:101=1"}, {}},
      {"form 1 in DTS-3", {}, 2, 1, {"FORMADTC:101=3"}, {}},
      {"7A empty", {{"D07A", ""}}, 2, 0, {"D07A:1=0"}, {}},
      {"7A other", {{"D07A", "2"}}, 2, 0, {"D07A:101=0"}, {}},
      {"related and influenced", {{"D07A", "1"}, {"D07B", "1"}, {"D07C", "1"}}, 2, 0, {"D07B:350=0", "D07C:364"}, {}},
      {"unrelated but influenced", {{"D07B", "1"}}, 2, 0, {"D07B:101=0"}, {}},
      {"related, 7C no", {{"D07A", "1"}, {"D07C", "0"}}, 2, 0, {"D07C:351=1"}, {}},
      {"restrictions", {{"D08A", "1"}}, 2, 0, {"D08A:352=0"}, {}},
      {"no restriction answer", {{"D08A", ""}}, 2, 0, {"D08A:1=0"}, {}},
      {"conditions without payments", {{"D08B", "1"}}, 2, 0, {"D08B:101=0"}, {}},
      {"licence without payments", {{"D09A", "1"}}, 2, 0, {"D09A:101=0"}, {}},
      {"no 9B answer", {{"D09B", ""}}, 2, 0, {"D09B:1=0"}, {}},
      {"9B other", {{"D09B", "x"}}, 2, 0, {"D09B:101=0"}, {}},
      {"9B yes without row", {{"D09B", "1"}}, 2, 0, {"D09B:371"}, {}},
      {"sheets for 7 goods", {{"KOLDOPL", "2"}}, 7, 0, {}, {"KOLDOPL:373=2", "KOLDOPL:1", "KOLDOPL:8"}},
      {"wrong sheets for 7 goods", {{"KOLDOPL", "1"}}, 7, 0, {"KOLDOPL:373=2"}, {}},
      {"sheets not a number", {{"KOLDOPL", "x"}}, 7, 0, {"KOLDOPL:8"}, {}},
      {"no sheets for 7 goods", {}, 7, 0, {"KOLDOPL:1"}, {}},
      // Empty, the count of sheets is no whole number either (its findings kept apart below).
      {"no sheets for 7 goods, no number either", {}, 7, 0, {"KOLDOPL:1", "KOLDOPL:8"}, {}},
      {"sheets for 3 goods", {{"KOLDOPL", "1"}}, 3, 0, {"KOLDOPL:2"}, {}},
      {"signed another day", {{"G542", "19.01.2026"}}, 2, 0, {"G542:100=20.01.2026"}, {}},
      {"surname in Latin", {{"G5441", "IVANOV"}}, 2, 0, {"G5441:6"}, {}},
      {"rate date empty", {{"VALDAT", ""}}, 2, 0, {"VALDAT:1=20.01.2026"}, {}},
      {"rate date of zeros", {{"VALDAT", "00.00.0000"}}, 2, 0, {"VALDAT:100=20.01.2026"}, {}},
      {"euro", {{"TAMST_KODV", "EUR"}}, 2, 0, {"TAMST_KODV:101=USD"}, {}},
      // The currency of the rate is read as its box value: "usd" is "USD".
      {"dollar in small letters", {{"TAMST_KODV", "usd"}}, 2, 0, {}, {"TAMST_KODV:101=USD"}},
      {"dollar in small letters, DTS-3", {{"TAMST_KODV", "usd"}, {"FORMADTC", "3"}}, 2, 1, {}, {"TAMST_KODV:101=USD"}},
      {"euro in small letters", {{"TAMST_KODV", "eur"}}, 2, 0, {"TAMST_KODV:101=USD"}, {}},
      {"other rate", {{"TAMST_KURS", "70"}}, 2, 0, {"TAMST_KURS:140=78.5"}, {}},
      {"no rate", {{"TAMST_KURS", ""}}, 2, 0, {"TAMST_KURS:1=78.5"}, {}},
      {"no rate for a later day", {{"VALDAT", "22.01.2026"}, {"TAMST_KURS", "70"}}, 2, 0,
       {"TAMST_KURS:109", "VALDAT:100=20.01.2026"}, {}},
      // The header asks for the rate (1); the goods loop reports the dollar rate missing on that day (109).
      {"no rate for a later day, none stated", {{"VALDAT", "22.01.2026"}, {"TAMST_KURS", ""}}, 2, 0,
       {"TAMST_KURS:1", "TAMST_KURS:109"}, {}},
      // A header without the box: nothing of it is checked.
      {"without 7A", {}, 2, 0, {}, {}, "D07A"},
      {"without 7B", {{"D07A", "1"}}, 2, 0, {}, {}, "D07B"},
      {"without 7C", {}, 2, 0, {}, {}, "D07C"},
      {"without 8A", {}, 2, 0, {}, {}, "D08A"},
      {"without 9B", {}, 2, 0, {}, {}, "D09B"},
  };
  // The box findings of the count of sheets kept apart (not merged into the
  // first of its place), so that each code shows.
  rt.NoMergeBoxes += ",KOLDOPL";
  for (const THeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ferian::testing::TDtsRow saved = header;
    for (const auto& [field, value] : c.set) Set(field, value);
    std::erase_if(header, [&](const ferian::testing::TDtsField& f) { return f.Name == c.lacking; });
    Goods(c.goodsCount);
    SetKind(c.formFlag == 1 ? "DS3" : "DS1");
    TCheckDoc& dts = OpenAlone();
    Check(dts, c.formFlag);
    const TFound found = Found();
    for (const std::string& item : c.expected) EXPECT_TRUE(Has(found, item)) << item << " in " << Joined(found);
    for (const std::string& item : c.absent) EXPECT_FALSE(Has(found, item)) << item << " in " << Joined(found);
    if (*c.lacking) {
      for (const std::string& item : found)
        // A finding on no field shows on its box ("[7A]:...").
        EXPECT_FALSE(item.rfind("[", 0) == 0 || item.rfind(std::string(c.lacking) + ":", 0) == 0) << item;
    }
    header = saved;
  }
}

// The dollar rate kept as a text: with no rate found for the rate date, or
// with no rate date, an empty rate is asked and is no number either.
TEST_F(DtsTest, EmptyRateAsTextIsNoNumberEither) {
  for (const char* valdat : {"22.01.2026", ""}) {
    SCOPED_TRACE(valdat);
    const ferian::testing::TDtsRow saved = header;
    for (ferian::testing::TDtsField& f : header)
      if (f.Name == "TAMST_KURS") f.Type = "C 12";
    Set("VALDAT", valdat);
    Set("TAMST_KURS", "");
    SetKind("DS1");
    TCheckDoc& dts = OpenAlone();
    Check(dts);
    const TFound found = Found();
    for (const char* item : {"TAMST_KURS:1", "TAMST_KURS:8"})
      EXPECT_TRUE(Has(found, item)) << item << " in " << Joined(found);
    header = saved;
  }
}

// The dollar rate of a Monday after two rest days is the Saturday's, and the
// finding's date is that Saturday.
TEST_F(DtsTest, RateOfAMondayIsTheSaturdays) {
  Set("VALDAT", "19.01.2026");
  Check(OpenAlone());
  const TFound found = Found();
  EXPECT_TRUE(Has(found, "TAMST_KURS:140=77.2")) << Joined(found);
  const TDocError* finding = FindingOf(140);
  ASSERT_NE(finding, nullptr);
  EXPECT_NE(finding->Message.find("17.01.2026"), std::string::npos) << finding->Message;
}

// The rows of the additional information, alone: each fault once, on its row.
TEST_F(DtsTest, AdditionalInformationRowsAlone) {
  using ferian::testing::TDtsRow;
  struct Case {
    const char* name;
    std::vector<TDtsRow> rows;
    std::vector<std::string> expected;
    std::vector<std::string> absent;
  };
  const TDtsRow terms = InfoRow("3", "", "", "", "FCA", Utf8(u8"МОСКВА"));
  const TDtsRow invoice = InfoRow("4", "04021", "INV-1", "10.01.2026");
  const TDtsRow contract = InfoRow("5", "03011", "K-1", "01.01.2025");
  const Case cases[] = {
      {"two terms rows", {terms, terms, invoice, contract}, {"[3]:557"}, {}},
      {"terms row with a document code", {InfoRow("3", "04021", "", "", "FCA", "X"), invoice, contract},
       {"DINF01:359"}, {}},
      {"unknown terms", {InfoRow("3", "", "", "", "ZZZ", "X"), invoice, contract}, {"TERMS:4"}, {}},
      {"terms without a place", {InfoRow("3", "", "", "", "FCA", ""), invoice, contract}, {"TEXT1:1"}, {}},
      // Places of various terms are "РАЗНЫЕ" in any letters: no terms code then.
      {"various places in small letters", {InfoRow("3", "", "", "", "", Utf8(u8"разные")), invoice, contract},
       {}, {"TERMS:1", "TERMS:2"}},
      {"various places with a terms code", {InfoRow("3", "", "", "", "FCA", Utf8(u8"разные")), invoice, contract},
       {"TERMS:2"}, {}},
      {"terms in an invoice row", {terms, InfoRow("4", "04021", "INV-1", "10.01.2026", "FCA"), contract},
       {"TERMS:359"}, {}},
      {"invoice dated after the declaration", {terms, InfoRow("4", "04021", "INV-1", "21.01.2026"), contract},
       {"DINF03:157=19.01.2026"}, {}},
      {"invoice without number", {terms, InfoRow("4", "04021", "", "10.01.2026"), contract}, {"DINF02:1"}, {}},
      {"invoice without code", {terms, InfoRow("4", "", "INV-1", "10.01.2026"), contract}, {"DINF01:1=04021"}, {}},
      {"invoice of another code", {terms, InfoRow("4", "03011", "INV-1", "10.01.2026"), contract},
       {"DINF01:361=04021"}, {}},
      {"invoice of goods 1", {terms, InfoRow("4", "04021", "INV-1", "10.01.2026", "", "", "1"), contract},
       {"G32:101=0"}, {}},
      {"contract of work", {terms, invoice, InfoRow("5", "03031", "K-1", "01.01.2025")}, {"DINF01:689"}, {}},
      {"unknown position", {terms, invoice, contract, InfoRow("Z", "", "", "", "", "X")}, {"NPOZ:419"}, {}},
      // Every word of the position must be a position of the method.
      {"known and unknown position",
       {terms, invoice, contract, InfoRow("3 Z", "", "", "", "", "X")},
       {"NPOZ:419"},
       {}},
      {"no position", {terms, invoice, contract, InfoRow("", "", "", "", "", "X")}, {"NPOZ:1"}, {}},
      {"no terms row but a contract", {invoice, contract}, {"[3]:123"}, {}},
      {"no invoice row", {terms, contract}, {"[4]:123=№ Счета от XX-XX-XXXX"_w}, {}},
      {"no contract row", {terms, invoice}, {"[5]:123=№ Контракта от XX-XX-XXXX"_w}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    infoRows = c.rows;
    Check(OpenAlone());
    const TFound found = Found();
    for (const std::string& item : c.expected) EXPECT_TRUE(Has(found, item)) << item << " in " << Joined(found);
    for (const std::string& item : c.absent) EXPECT_FALSE(Has(found, item)) << item << " in " << Joined(found);
  }
}

// The same invoice given twice in position 4: 356 on the second row only.
TEST_F(DtsTest, InvoiceGivenTwiceIsFoundOnTheSecondRow) {
  infoRows.push_back(InfoRow("4", "04021", "INV-1", "10.01.2026"));
  Check(OpenAlone());
  const TDocError* finding = FindingOf(356);
  ASSERT_NE(finding, nullptr) << Joined(Found());
  EXPECT_EQ(finding->FileName, "SBRDINFO.DBF");
  EXPECT_EQ(finding->RecordNo, 4);
  const TFound found = Found();
  EXPECT_EQ(std::count(found.begin(), found.end(), "DINF02:356"), 1);
}

// A position finding goes on the row outside the protocol mode and on the
// header box in it: the relationship documents of box 7C without relationship.
TEST_F(DtsTest, PositionFindingOnTheRowOrOnTheBox) {
  infoRows.push_back(InfoRow("7C", "09023", "D-1", "10.01.2026", "", "X"));
  for (bool protocolMode : {false, true}) {
    SCOPED_TRACE(protocolMode);
    rt.GtProtocolMode = protocolMode;
    Check(OpenAlone());
    const TDocError* finding = FindingOf(365);
    ASSERT_NE(finding, nullptr) << Joined(Found());
    EXPECT_EQ(protocolMode ? "[" + finding->BoxLabel + "]" : AnsiUpperCase(finding->FieldPath), protocolMode ? "[7C]" : "NPOZ");
    EXPECT_EQ(finding->FileName, protocolMode ? "SBRHEAD.DBF" : "SBRDINFO.DBF");
    if (!protocolMode) {
      EXPECT_EQ(finding->RecordNo, 4);
    }
  }
}

// A position row written with a small letter ("7c") is the row of box 7C:
// found for the box (no 364) and checked by the rules of its position (G32
// "0", TEXT1 required), as the row "7C" is.
TEST_F(DtsTest, PositionRowInSmallLettersIsCheckedAsItsPosition) {
  Set("D07A", "1");
  Set("D07C", "1");
  const auto rows = infoRows;
  for (const char* position : {"7C", "7c"}) {
    SCOPED_TRACE(position);
    infoRows = rows;
    infoRows.push_back(InfoRow(position, "", "", "", "", "", "5"));
    Check(OpenAlone());
    const TFound found = Found();
    EXPECT_FALSE(Has(found, "D07C:364")) << Joined(found);
    EXPECT_TRUE(Has(found, "G32:101=0")) << Joined(found);
    EXPECT_TRUE(Has(found, "TEXT1:1")) << Joined(found);
  }
}

// Bad input: no findings beyond the rules and no crash.
TEST_F(DtsTest, BadInputGivesFindingsNotCrashes) {
  withInfo = false;
  withData = false;
  Check(OpenAlone());
  EXPECT_TRUE(Has(Found(), "3:123") || !Has(Found(), "NPOZ:1")) << Joined(Found());
  withInfo = withData = true;
  Check(OpenAlone(false));  // an empty header
  EXPECT_TRUE(Found().empty()) << Joined(Found());
  for (int i = 0; i < 2000; ++i) infoRows.push_back(InfoRow("9", "", "", "", "", "X"));
  Check(OpenAlone());
  const TFound found = Found();
  EXPECT_EQ(std::count(found.begin(), found.end(), "NPOZ:419"), 2000);
}

// 20,000 rows of the documents of the deal: every row checked, none found twice.
TEST_F(DtsTest, TwentyThousandRows) {
  for (int i = 0; i < 20000; ++i) infoRows.push_back(InfoRow("6", "09023", "D-" + IntToStr(i), "10.01.2026"));
  Check(OpenAlone());
  EXPECT_TRUE(Found().empty()) << Joined(Found()).substr(0, 300);
}

// A well-filled DTS-1 linked to its import declaration gives no finding and
// takes the main declaration's date, rate date and terms.
TEST_F(DtsTest, WellFilledLinkedDeclarationHasNoFindings) {
  DefaultMain();
  Check(OpenLinked());
  EXPECT_TRUE(Found().empty()) << Joined(Found());
  const TDTSInfo* info = DtsInfoOf(*checked);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->DeclDate, "20.01.2026");
  EXPECT_EQ(info->TermsText, "FCA");
  EXPECT_TRUE(IsPrimaryDts13(rt));
}

// A linked declaration's date is the main declaration's box date (G072,
// else G542, else today), not the date its own check settled on (today when
// the maker's companion program is present); the rate date is the main
// declaration's.
TEST_F(DtsTest, LinkedDateIsTheMainDeclarationsBoxDate) {
  const struct {
    const char* g072;
    const char* g542;
    const char* expected;
  } cases[] = {
      {"15.01.2026", "16.01.2026", "15.01.2026"},
      {"", "16.01.2026", "16.01.2026"},
      {"", "", "20.01.2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    DefaultMain();
    mainInfo.DeclDate = "20.01.2026";
    mainInfo.RateDate = "14.01.2026";
    for (ferian::testing::TDtsField& f : mainHeader) {
      if (f.Name == "G072") f.Value = c.g072;
      if (f.Name == "G542") f.Value = c.g542;
    }
    Check(OpenLinked());
    const TDTSInfo* info = DtsInfoOf(*checked);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->DeclDate, c.expected);
    EXPECT_EQ(info->RateDate, "14.01.2026");
    mainInfo = TGtdInfo();
  }
}

// The linked boxes against the main declaration, one difference at a time.
TEST_F(DtsTest, LinkedBoxesAgainstTheMainDeclaration) {
  struct Case {
    const char* name;
    void (*prepare)(DtsTest&);
    std::vector<std::string> expected;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"signed another day", [](DtsTest& t) { t.Set("G542", "19.01.2026"); }, {"G542:53=20.01.2026"}, {}},
      {"other signatory document", [](DtsTest& t) { t.Set("G5452", "999"); }, {"G5452:53=123456"}, {}},
      // The signature block reads as the main declaration's in any letter case,
      // as in DTS-2 and DTS-4.
      {"signatory's issuer in small letters", [](DtsTest& t) { t.Set("G5454", Utf8(u8"овд")); }, {},
       {"G5454:53=" + std::string("ОВД"_w)}},
      {"rate date differs", [](DtsTest& t) { t.Set("VALDAT", "19.01.2026"); }, {"VALDAT:53=20.01.2026"}, {}},
      {"rate differs", [](DtsTest& t) { t.Set("TAMST_KURS", "70"); }, {"TAMST_KURS:140=78.5"}, {}},
      {"rate not a number", [](DtsTest& t) { t.Set("TAMST_KURS", ""); }, {"TAMST_KURS:1=78.5"}, {}},
      {"other terms",
       [](DtsTest& t) { t.infoRows[0] = t.InfoRow("3", "", "", "", "EXW", Utf8(u8"МОСКВА")); },
       {"TERMS:53=FCA"}, {}},
      {"other place", [](DtsTest& t) { t.infoRows[0] = t.InfoRow("3", "", "", "", "FCA", "X"); },
       {"TEXT1:53=" + std::string("МОСКВА"_w)}, {}},
      {"no terms row",
       [](DtsTest& t) { t.infoRows.erase(t.infoRows.begin()); },
       {"[3]:123=FCA " + std::string("МОСКВА"_w)}, {}},
      {"invoice not in box 44", [](DtsTest& t) { t.infoRows[1] = t.InfoRow("4", "04021", "INV-9", "10.01.2026"); },
       {"DINF02:360", "[4]:444=04021 INV-1 от 10.01.2026"_w}, {}},
      {"invoice of another date", [](DtsTest& t) { t.infoRows[1] = t.InfoRow("4", "04021", "INV-1", "11.01.2026"); },
       {"DINF03:53=10.01.2026"}, {}},
      // Additional information of an older layout: a place or a date the
      // table lacks is none, and no finding stands on it.
      {"additional information without the place", [](DtsTest& t) { t.infoLacking = "TEXT1"; }, {},
       {"TEXT1:53=" + std::string("МОСКВА"_w), "TEXT1:1=" + std::string("МОСКВА"_w)}},
      {"additional information without the date", [](DtsTest& t) { t.infoLacking = "DINF03"; }, {},
       {"DINF03:53=10.01.2026", "DINF03:53=01.01.2025", "DINF03:1=10.01.2026", "DINF03:1=01.01.2025"}},
      {"invoice row without box-44 invoice",
       [](DtsTest& t) { t.mainDocs = {t.DocRow("09023", "X", "01.01.2026")}; }, {"NPOZ:355", "NPOZ:363"}, {}},
      {"licence payment document", [](DtsTest& t) { t.mainInfo.Goods[0]->IpRightsDocCode = "03021"; },
       {"D09A:101=1"}, {}},
      {"intellectual-property document", [](DtsTest& t) { t.mainInfo.Goods[0]->IpRightsDocCode = "14011"; },
       {"D09A:446"}, {}},
      {"method not checked", [](DtsTest& t) { t.mainInfo.DealNature = "018"; }, {"NMET:421"}, {}},
      {"no value declaration needed",
       [](DtsTest& t) { t.mainInfo.Goods[0]->Payments[0].Specifics = "УН"_w; }, {"G073:51"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ferian::testing::TDtsRow savedHeader = header;
    const auto savedRows = infoRows;
    DefaultMain();
    c.prepare(*this);
    Check(OpenLinked());
    const TFound found = Found();
    for (const std::string& item : c.expected) EXPECT_TRUE(Has(found, item)) << item << " in " << Joined(found);
    for (const std::string& item : c.absent) EXPECT_FALSE(Has(found, item)) << item << " in " << Joined(found);
    header = savedHeader;
    infoRows = savedRows;
    infoLacking.clear();
    mainInfo = TGtdInfo();
  }
  // A document row is named beside its boxes by its box values, in capitals.
  const ferian::testing::TDtsRow savedHeader = header;
  const auto savedRows = infoRows;
  DefaultMain();
  infoRows[1] = InfoRow("4", "04021", "inv-9", "10.01.2026");
  Check(OpenLinked());
  ASSERT_NE(FindingOf(360), nullptr) << Joined(Found());
  EXPECT_EQ(FindingOf(360)->GoodsLabel, "04021 INV-9 от 10.01.2026"_w);
  header = savedHeader;
  infoRows = savedRows;
  mainInfo = TGtdInfo();
}

// A header of an older form without one of the fields of box "10B" (the
// signatory, the rate date, the currency and the dollar rate), or without the
// form, gets no finding on that field, alone or linked: there is nothing the
// user could fill. Each case lists what the header without the field gets
// besides the findings of the whole header: without the rate date the dollar
// rate is asked as with an empty one, and the goods loop finds no rate of no
// day (109), as it does for an empty rate date.
TEST_F(DtsTest, SignatureBlockWithoutAFieldOfTheHeader) {
  const char* const fields[] = {"G542",  "G5441",  "G5441NM", "G5441MDNM", "G5451",      "G5451A",    "G5451B",
                                "G5452", "G5453",  "G5454",   "VALDAT",    "TAMST_KODV", "TAMST_KURS", "FORMADTC"};
  for (const bool linked : {false, true}) {
    for (const std::uint8_t formFlag : {0, 1}) {
      const auto setUp = [&] {
        if (formFlag == 1) Set("FORMADTC", "3");
        SetKind(formFlag == 1 ? "DS3" : "DS1");
        if (linked) DefaultMain();
      };
      const auto check = [&] { Check(linked ? OpenLinked() : OpenAlone(), formFlag); };
      for (const char* field : fields) {
        SCOPED_TRACE(std::string(field) + (linked ? " linked" : " alone") + (formFlag == 1 ? " DTS-3" : " DTS-1"));
        const bool noRateDay = !linked && std::string(field) == "VALDAT";
        EXPECT_EQ(AddedWithoutField(field, setUp, check), noRateDay ? "TAMST_KURS:109 " : "");
      }
    }
  }
}

// No value declaration needed: 51 with the import act; with the companion
// program present at level 5, and a date not today is then not reported.
TEST_F(DtsTest, NotRequiredAtLevelFiveWithTheCompanion) {
  for (bool sibling : {false, true}) {
    SCOPED_TRACE(sibling);
    rt.SiblingPresent = sibling;
    DefaultMain();
    mainInfo.Procedure = "10";
    Check(OpenLinked());
    const TDocError* finding = FindingOf(51);
    ASSERT_NE(finding, nullptr) << Joined(Found());
    EXPECT_EQ(finding->Level, sibling ? 5 : 1);
    ASSERT_NE(finding->Order, nullptr);
    EXPECT_EQ(finding->Order->Code, "18kr0160");
    mainInfo = TGtdInfo();
  }
  rt.SiblingPresent = true;
  Set("G072", "19.01.2026");
  Check(OpenAlone());
  EXPECT_FALSE(Has(Found(), "G072:335=20.01.2026")) << Joined(Found());
}

// A linked declaration without a record: 50 when the main declaration's
// previous procedure does not carry a declared customs value.
TEST_F(DtsTest, EmptyLinkedHeader) {
  for (const char* prev : {"40", "10"}) {
    SCOPED_TRACE(prev);
    DefaultMain();
    mainInfo.PrevProcedure = prev;
    Check(OpenLinked(1, false));
    EXPECT_EQ(Has(Found(), "G073:50"), std::string(prev) == "10") << Joined(Found());
    mainInfo = TGtdInfo();
  }
}

// A second linked value declaration is not primary: a signature earlier than
// the main declaration gives 96 and no 53.
TEST_F(DtsTest, SecondLinkedDeclarationIsNotPrimary) {
  DefaultMain();
  Set("G542", "19.01.2026");
  OpenLinked(2);
  TCheckDoc& second = *main->Linked[1];
  Check(second);
  EXPECT_FALSE(IsPrimaryDts13(rt));
  EXPECT_TRUE(Has(Found(), "G542:96=20.01.2026")) << Joined(Found());
  EXPECT_FALSE(Has(Found(), "G542:53=20.01.2026")) << Joined(Found());
}

// A linked DTS-1 whose gross weights are 0 takes the main declaration's.
TEST_F(DtsTest, GrossWeightFromTheMainDeclaration) {
  for (bool pallets : {false, true}) {
    DefaultMain();
    mainInfo.PalletWeight = 3;
    rt.settings.DTSPalWAdd = pallets;
    Goods(2, "0");
    Check(OpenLinked());
    EXPECT_DOUBLE_EQ(DtsInfoOf(*checked)->TotalBrutto, pallets ? 102.5 : 99.5);
    mainInfo = TGtdInfo();
  }
}

// A main context without its holder: the comparisons are silent, no crash.
TEST_F(DtsTest, MainContextWithoutHolder) {
  DefaultMain();
  Check(OpenLinked(1, true, false));
  EXPECT_NE(Log().find("Нет основных параметров ДТ"_w), std::string::npos);
}

// "/U": the user criteria alone, the gauge sized to the records.
TEST_F(DtsTest, UserCriteriaOnly) {
  rt.ParamString = "/U";
  rt.UserErrList.Ensure("DS1").push_back(TUserError{"SBRSSTC", "G32", "goods", 0, "SBRSSTC.G32 > 0", true});
  TCheckFormScope form(rt, false, "", "", "", 0);
  Set("NMET", "");
  Check(OpenAlone());
  EXPECT_EQ(Found(), (TFound{"G32:65535", "G32:65535"})) << Joined(Found());
  EXPECT_EQ(CurrentCheckForm(rt)->GaugeMax(), 2 + 1 + 0 + 3 + 0);
}

// The registered entries of DS1 and DS3 run through the check driver (DS2
// and DS4 have theirs too, tested with their section).
TEST_F(DtsTest, RegisteredEntriesRunThroughTheDriver) {
  TKindEntries entries;
  AddValueDeclarationEntries(entries);
  RegisterKindEntries(rt, entries);
  ASSERT_NE(rt.Checkers.Find("DS1"), nullptr);
  ASSERT_NE(rt.Checkers.Find("DS3"), nullptr);
  Set("TAMST_KODV", "EUR");
  TCheckDoc& dts = OpenAlone();
  checked = &dts;
  CheckOneDocument(rt, dts, true);
  EXPECT_NE(Log().find("Выбор режима ДТС"_w), std::string::npos);
  EXPECT_TRUE(Has(Found(), "TAMST_KODV:101=USD")) << Joined(Found());
}

// The gauge of each form: DTS-1 and DTS-3 by their goods count, DTS-2 and
// DTS-4 by the method of each goods item; the rows of the three other tables.
TEST_F(DtsTest, GaugeOfTheForms) {
  struct Case {
    const char* name;
    std::uint8_t formFlag, variantFlag;
    std::vector<std::pair<const char*, const char*>> methods;  // NMET6, NMET per goods item
    long long expected;
  };
  const Case cases[] = {
      {"DTS-3, three goods", 1, 1, {{"", ""}, {"", ""}, {"", ""}}, 19 + 3 * 18 + 3},
      {"DTS-1, three goods", 0, 1, {{"", ""}, {"", ""}, {"", ""}}, 19 + 3 * 21 + 3},
      {"DTS-4, sub-method 4 of method 3", 1, 0, {{"4", "3"}}, 13 + 11 + 3},
      {"DTS-4, sub-method 4 of method 4", 1, 0, {{"4", "4"}}, 13 + 8 + 3},
      {"DTS-2, method 7 without sub-method", 0, 0, {{"", "7"}}, 13 + 0 + 3},
      {"DTS-2, methods 1, 2 and none", 0, 0, {{"1", ""}, {"", "2"}, {"", ""}}, 13 + 21 + 13 + 8 + 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    goods = "field G32 N 5\nfield NMET6 C 2\nfield NMET C 2\n";
    int n = 0;
    for (const auto& [sub, method] : c.methods)
      goods += "row " + IntToStr(++n) + " | " + sub + " | " + method + "\n";
    TCheckFormScope form(rt, false, "", "", "", 0);
    rt.ParamString = "/ED2";  // the general section returns after the main parameters
    TCheckDoc& dts = OpenAlone();
    checked = &dts;
    rt.CheckState.StartDocument(&dts);
    CheckDtsDocument(rt, c.formFlag, c.variantFlag, dts);
    EXPECT_EQ(CurrentCheckForm(rt)->GaugeMax(), c.expected);
  }
}

// Two value declarations of one kind linked to a declaration: the first is
// primary in the order of DTS-1 and DTS-3, the later one in the order of
// DTS-2 and DTS-4; alone, each is primary.
TEST_F(DtsTest, PrimaryDeclarationsOfBothOrders) {
  DefaultMain();
  OpenLinked(2);
  rt.CheckState.StartDocument(main->Linked[0].get());
  EXPECT_TRUE(IsPrimaryDts13(rt));
  EXPECT_FALSE(IsPrimaryDts24(rt));
  rt.CheckState.StartDocument(main->Linked[1].get());
  EXPECT_FALSE(IsPrimaryDts13(rt));
  EXPECT_TRUE(IsPrimaryDts24(rt));
  rt.CheckState.StartDocument(&OpenAlone());
  EXPECT_TRUE(IsPrimaryDts13(rt));
  EXPECT_TRUE(IsPrimaryDts24(rt));
}

namespace {

// The declaration database of the test: records what the signer's names are
// asked with.
class TCertDatabase : public TDisconnectedDeclDatabase {
 public:
  explicit TCertDatabase(std::vector<std::string>& log) : asked(log) {}
  void CheckCertName(TRuntime&, std::string_view surname, std::string_view name, std::string_view middle,
                     TDBFFile* table) override {
    asked.push_back(std::string(surname) + " " + std::string(name) + " " + std::string(middle) + " " +
                    (table ? ExtractFileName(table->FileName()) : std::string("none")));
  }
  std::vector<std::string>& asked;
};

}  // namespace

// The signer's names of a linked declaration are asked of the declaration
// database against the main declaration's header; alone they are checked here.
TEST_F(DtsTest, SignerNamesThroughTheDeclarationDatabase) {
  std::vector<std::string> asked;
  rt.DeclDatabase = std::make_unique<TCertDatabase>(asked);
  DefaultMain();
  Check(OpenLinked());
  EXPECT_EQ(asked, (std::vector<std::string>{"G5441 G5441NM G5441MDNM DBR.DBF"}));
  asked.clear();
  Check(OpenAlone());
  EXPECT_TRUE(asked.empty());
}
