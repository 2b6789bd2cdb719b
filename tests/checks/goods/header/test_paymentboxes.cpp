// Box 48 (deferrals) and box B (payment rows and payment documents) over
// kit-built tables: box 47 lines, box B rows, payment documents, box 48 rows
// and the references of payment kinds, currencies, payment features, the
// register of the declarants and the customs representatives.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "checks/goods/header/paymentboxes.h"
#include "core/files/inifile.h"
#include "core/refs/refdb.h"
#include "core/zorvel/errcatalog.h"
#include "tests/checks/goods/header/header_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

// A text of a test, plain or UTF-8 (u8"...").
struct TText {
  // Holds UTF-8. The two constructors are not explicit, so a braced list may mix plain and u8
  // literals, whose types differ.
  std::string Bytes;
  TText(const char* text) : Bytes(text) {}
  TText(const char8_t* text) : Bytes(U8(text)) {}
};
using TTexts = std::vector<TText>;

// Rows of a sub-table (UTF-8), each "v1 | v2 | ...".
std::string Rows(const std::string& fields, const TTexts& rows) {
  // The field lines must end with a line break, as the constants below do, or the first row would
  // run into the last field.
  std::string text = fields;
  for (const TText& row : rows) text += "row " + row.Bytes + "\n";
  return text;
}

// Expected findings (UTF-8) in the program's Windows-1251.
TFound Found(const TTexts& lines) {
  // The order of the lines is kept, so the tests also fix the order in which the findings are
  // made.
  TFound found;
  for (const TText& line : lines) found.push_back(Utf8ToWin1251(line.Bytes));
  return found;
}

// The values of a row go by the order of these fields: "1 | 2010 | 100 | ИУ" is goods item 1, kind
// 2010, amount 100, feature ИУ.
const char* const kPlatR = "field G32 N 3\nfield G471 C 4\nfield G474 N 17 2\nfield G475 C 2\n";
// GB2 and GB4 are character fields, which is what lets the cases store "abc" or an amount such as
// 1e300.
const char* const kPlatV = "field G32 N 3\nfield GB1 C 4\nfield GB2 C 30\nfield GB3 C 3\nfield GB4 C 20\nfield GB5 C 2\n";
// INNPLAT is 40 wide so that the case with an INN of 30 digits reaches the check uncut.
const char* const kSumPP =
    "field GB1 C 4\nfield GB3 C 3\nfield NUMPDOK C 20\nfield DATPDOK D\nfield VALPDOK C 3\nfield INNPLAT C 40\n"
    "field KPPPLAT C 20\n";
const char* const kDop48 = "field GB1 C 4\nfield G48 D\n";

class PaymentBoxesTest : public HeaderBoxesTest {
 protected:
  PaymentBoxesTest() {
    // Kind 6010 has no name, which gives the text of finding 312 its second form, made from the
    // code.
    RefTable("47_1.Dbf", U8(u8"field CODE C 4\nfield NAME C 60\nfield _DATE1 D\nfield _DATE2 D\n"
                            u8"row 1010 | Сборы | 01.01.2018 |\nrow 2010 | Пошлина | 01.01.2018 |\n"
                            u8"row 5010 | НДС | 01.01.2018 |\nrow 6010 | | 01.01.2018 |\n"));
    // The rate counts for NUM units: 50 for 100 yen is 0.5 for one. RUB and XXX have no rate, and
    // the cases for XXX show that it is then taken at 1.
    RefTable("Currency.dbf", U8(u8"field CODE C 3\nfield VNM C 3\nfield NAME C 40\nfield DATE D\nfield NUM N 6\n"
                                u8"field M_RATE N 12 4\n"
                                u8"row 643 | RUB | Рубль\nrow 840 | USD | Доллар | 20.01.2026 | 1 | 80.0000\n"
                                u8"row 392 | JPY | Иена | 20.01.2026 | 100 | 50.0000\nrow 999 | XXX | Без курса\n"));
    // ПД lists BY and KZ but not RU, and a row with it is reported as 178; ОО lists RU and passes.
    RefTable("GB_Plat.dbf", U8(u8"field CODE C 2\nfield COD5 C 2\nfield MYCOUNTRY C 20\nfield _DATE1 D\nfield _DATE2 D\n"
                               u8"row ОО | ОО | RU,BY | 01.01.2018 |\nrow ПД | ПД | BY,KZ | 01.01.2018 |\n"));
    // ELS 1 makes the account of that INN unified and 0 makes it separate. The INN 1111111111 is
    // absent, so the tests can have the answer inferred from the rows.
    RefTable("Reg_TI.dbf", "field INN C 12\nfield ELS C 1\nrow 7701234560 | 1\nrow 5029876544 | 0\n");
    // The first four digits of a KPP are looked up here: 770101001 passes by 7701, while 990101001
    // gives 110.
    RefTable("sono.dbf", "field CODE C 4\nrow 7701\nrow 5029\n");
    // Licence 0123 leads to the INN 7722334453 and the KPP 772201001, which the payers test
    // expects to find through box 54.
    RefTable("TAMPRED.DBF", "field BKTLIC C 20\nfield ST C 2\nfield BROKINN C 12\nfield BROKKPP C 9\n"
                            "field BDBEGIN D\nfield BDEND D\n"
                            "row 0123 | RU | 7722334453 | 772201001 | 01.01.2018 |\n"
                            "row 0999 | RU | 7733445566 | 773301001 | 01.01.2018 | 31.12.2020\n");
    for (int code : {9, 73, 110, 126, 140, 156, 157, 178, 223, 224, 312, 313, 318, 344, 528, 591, 630, 683, 684})
      AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    // Dates are judged against this day: a deferral date may fall on it but not before it, and a
    // payment document dated one day later gives 157.
    info.DeclDate = "20.01.2026";
  }

  // The findings of a box body over the tables given, the header holding
  // the payer boxes.
  TFound RunBox(const TBox& box, const std::map<std::string, std::string>& header = {}) {
    // The payer fields are in the header in each run; those without a value in the map are empty,
    // not lacking.
    return Run(HeaderOfFields({"G141", "G147", "G147A", "G091", "G097", "G097A", "G541", "G541_INN", "G541_KPP",
                               "G5411"},
                              header),
               {box});
  }
  void PlatR(const TTexts& rows) { SubTable("DBRPLATR.DBF", Rows(kPlatR, rows)); }
  // Uses the layout as it is at the time of the call, so a test that changes platvLayout has to do
  // so before calling this.
  void PlatV(const TTexts& rows) { SubTable("DBRPLATV.DBF", Rows(platvLayout, rows)); }
  // The box B table's fields: all by default.
  std::string platvLayout = kPlatV;
  // The fields without one (a table of an older format); all with "".
  static std::string WithoutField(std::string layout, std::string_view field) {
    if (field.empty()) return layout;
    // The blank after the name keeps GB1 from matching a longer name that starts the same way. The
    // field must be in the layout, because erase throws when the position is not found.
    const std::size_t at = layout.find("field " + std::string(field) + " ");
    // Takes out the whole line with its line break: without GB2 the text "field GB2 C 30" is gone
    // and the next field moves up. The rows must leave out that value as well, since they go by
    // position.
    return layout.erase(at, layout.find('\n', at) + 1 - at);
  }
  void SumPP(const TTexts& rows) { SubTable("DBRSUMPP.DBF", Rows(kSumPP, rows)); }
  void Dop48(const TTexts& rows) { SubTable("DBRDOP48.DBF", Rows(kDop48, rows)); }
};

// ---- box 48 ------------------------------------------------------------------------------

TEST_F(PaymentBoxesTest, Box48MatchesDeferredKinds) {
  struct TCase {
    const char* name;
    TTexts platr;
    TTexts dop48;
    TTexts found;
  };
  // ОП and РП ask for a row in box 48, ВУ and ИУ do not. One row for 2010 answers both of its
  // deferred lines. An unknown kind such as 7777 answers none, so 224 for 2010 appears beside it.
  // A finding that names no field starts with a blank.
  const TCase cases[] = {
      {"deferred kind without row", {u8"1 | 2010 | 100 | ОП"}, {}, {u8" 224 [2010]"}},
      {"spread only", {u8"1 | 2010 | 100 | ВУ"}, {}, {}},
      {"one row removes both features", {u8"1 | 2010 | 100 | ОП", u8"2 | 2010 | 50 | РП"}, {"2010 | 20.01.2026"}, {}},
      {"row without deferral", {u8"1 | 2010 | 100 | ИУ"}, {"2010 | 20.01.2026"}, {"GB1 223"}},
      {"repeated row, its date not checked",
       {u8"1 | 2010 | 100 | ОП"},
       {"2010 | 20.01.2026", "2010 | 01.01.2020"},
       {u8"GB1 126 [кода платежа в гр.48]"}},
      {"date a day early", {u8"1 | 2010 | 100 | ОП"}, {"2010 | 19.01.2026"}, {"G48 156"}},
      {"date unreadable", {u8"1 | 2010 | 100 | ОП"}, {"2010 | 2026XX01"}, {"G48 156"}},
      {"date missing", {u8"1 | 5010 | 100 | РП"}, {"5010 | "}, {"G48 1"}},
      {"unknown kind", {u8"1 | 2010 | 100 | ОП"}, {"7777 | 20.01.2026"}, {"GB1 4", u8" 224 [2010]"}},
  };
  // Both tables are written anew for each case, so a row left by the last one cannot answer a
  // deferral.
  for (const TCase& c : cases) {
    PlatR(c.platr);
    Dop48(c.dop48);
    EXPECT_EQ(RunBox(CheckDeferralsGTD), Found(c.found)) << c.name;
  }
}

// A stop during the rows of box 48 or of the payment documents ends the row
// loop before the user criteria of the row under way.
TEST_F(PaymentBoxesTest, StopEndsTheRowLoopBeforeTheRowsCriteria) {
  // Each criterion is true for the single row of its table, so a row whose criteria are reached
  // gives one finding, with the word in square brackets by which it is counted.
  const std::string path = dir.Write("UsrErrInf.Chk",
                                     "[UserErr.GTD]\r\n"
                                     "DBRDOP48.GB1#0=deferral|1|-1|DBRDOP48.GB1 = 2010\r\n"
                                     "DBRSUMPP.GB1#0=document|1|-1|DBRSUMPP.GB1 = 2010\r\n");
  rt.UserErrFile = path;
  // The criteria are read once, before the runs; the four runs below share them.
  ReadUserErrors(rt, {"GTD"}, std::make_unique<TIniFile>(path));
  PlatR({u8"1 | 2010 | 100 | ОП"});
  Dop48({"2010 | 20.01.2026"});
  PlatV({"0 | 2010 | 100 | 643 | | "});
  SumPP({"2010 | 643 | 1 | 20.01.2026 | 643 | 7701234560 | 770101001"});
  // Other findings of the boxes are left out of the count, so the test does not depend on what
  // else they report, with or without the stop.
  const auto criteria = [](const TFound& found) {
    int count = 0;
    for (const std::string& line : found)
      count += line.find("[deferral]") != std::string::npos || line.find("[document]") != std::string::npos;
    return count;
  };
  const std::map<std::string, std::string> payer = {{"G141", "7701234560"}, {"G147", "770101001"}};
  // The two runs without a stop prove that the criteria do fire on these rows. Without them the
  // zeros below would show nothing.
  EXPECT_EQ(criteria(RunBox(CheckDeferralsGTD)), 1);
  EXPECT_EQ(criteria(RunBox(CheckBoxBGTD, payer)), 1);
  // The stop is raised before the run, so the row loops meet it at their first row.
  rt.CheckAborted = true;
  EXPECT_EQ(criteria(RunBox(CheckDeferralsGTD)), 0);
  EXPECT_EQ(criteria(RunBox(CheckBoxBGTD, payer)), 0);
  rt.CheckAborted = false;
}

// ---- box B rows ----------------------------------------------------------------------------

TEST_F(PaymentBoxesTest, BoxBKindsBothWays) {
  // A payable kind of box 47 without a box B row: 312 once, with its name.
  PlatR({u8"1 | 2010 | 100 | ИУ", u8"2 | 2010 | 50 | ИУ", u8"1 | 6010 | 10 | ИУ", u8"1 | 5010 | 0 | ИУ",
         u8"1 | 1010 | 30 | УН"});
  // Of the kinds in box 47 only 2010 and 6010 are payable: 5010 has the amount 0 and 1010 has the
  // feature УН. The two lines of 2010 lead to one finding.
  PlatV({});
  SumPP({});
  EXPECT_EQ(RunBox(CheckBoxBGTD), Found({u8" 312 2010- ПОШЛИНА", u8" 312 Вид платежа: 6010"}));
  // A box B row of a kind that box 47 lacks: 313 and nothing else.
  PlatR({});
  // The row also has no payment feature and no document, yet only 313 is expected: a kind that box
  // 47 lacks ends the checks of its row.
  PlatV({"0 | 2010 | 100 | 643 | | "});
  EXPECT_EQ(RunBox(CheckBoxBGTD), Found({u8"GB1 313 [\"В\"]"}));
  // The money declaration's fee needs no box 47 line.
  info.MoneyDeclaring = true;
  // The kind is accepted without a box 47 line, but nothing there supports the amount of 30, hence
  // 591. The feature stays empty because the payer 7701234560 has a unified account.
  PlatV({u8"0 | 1010 | 30 | 643 | | "});
  SumPP({u8"1010 | 643 | | | 643 | 7701234560 | 770101001"});
  EXPECT_EQ(RunBox(CheckBoxBGTD, {{"G141", "7701234560"}, {"G147", "770101001"}}), Found({"GB2 591"}));
  info.MoneyDeclaring = false;
}

TEST_F(PaymentBoxesTest, BoxBCurrenciesRatesAndAmounts) {
  struct TCase {
    const char* name;
    bool noEmptyRate;
    TTexts platv;
    TTexts found;
    // Passed to WithoutField; the empty default leaves the layout whole.
    const char* lacking = "";  // a field the box B table lacks (an older format)
  };
  // Box 47 adds up to 150 roubles. At 80 that is 1.875 dollars, rounded to 1.88; at 50 for 100 yen
  // it is 300 yen. An empty amount or "abc" counts as nothing paid, so the payment document of
  // that kind gets 528 as well, while 1e300 is a number and gives 683 alone. A missing currency
  // does not stop the amount from being compared in roubles.
  const TCase cases[] = {
      {"roubles", false, {u8"0 | 2010 | 150 | 643 | | ОО"}, {}},
      {"rouble rate filled", false, {u8"0 | 2010 | 150 | 643 | 1 | ОО"}, {"GB4 2"}},
      {"rouble rate asked for", true, {u8"0 | 2010 | 150 | 643 | 1.00 | ОО"}, {}},
      {"rouble rate wrong", true, {u8"0 | 2010 | 150 | 643 | 2 | ОО"}, {"GB4 101 1.00"}},
      {"two rows added", false, {u8"0 | 2010 | 100 | 643 | | ОО", u8"0 | 2010 | 50 | 643 | | ОО"}, {}},
      {"amount differs", false, {u8"0 | 2010 | 140 | 643 | | ОО"}, {"GB2 683 150"}},
      {"amount missing", false, {u8"0 | 2010 | | 643 | | ОО"}, {"GB2 1 150", "GB1 528"}},
      {"amount no number", false, {u8"0 | 2010 | abc | 643 | | ОО"}, {"GB2 683 150", "GB1 528"}},
      {"amount huge", false, {u8"0 | 2010 | 1e300 | 643 | | ОО"}, {"GB2 683 150"}},
      {"currency missing", false, {u8"0 | 2010 | 150 | | | ОО"}, {"GB3 1 643"}},
      {"currency unknown", false, {u8"0 | 2010 | 150 | 111 | | ОО"}, {"GB3 4"}},
      {"dollars", false, {u8"0 | 2010 | 1.88 | 840 | 80 | ОО"}, {}},
      {"dollars, rate wrong", false, {u8"0 | 2010 | 1.88 | 840 | 0 | ОО"}, {"GB4 140 80"}},
      {"dollars, amount in roubles", false, {u8"0 | 2010 | 150 | 840 | 80 | ОО"}, {"GB2 683 1.88"}},
      {"yen per hundred", false, {u8"0 | 2010 | 300 | 392 | 50 | ОО"}, {}},
      {"currency without rate: taken at 1", false, {u8"0 | 2010 | 999 | 999 | 7 | ОО"}, {"GB4 140 1", "GB2 683 150"}},
      {"currency without rate, rate 1 stated", false, {u8"0 | 2010 | 150 | 999 | 1 | ОО"}, {}},
      // A table without the amount: nothing of it is checked; the kind is
      // then paid nothing.
      {"amount field lacking", false, {u8"0 | 2010 | 643 | | ОО"}, {"GB1 528"}, "GB2"},
  };
  PlatR({u8"1 | 2010 | 100 | ИУ", u8"2 | 2010 | 50 | ИУ"});
  // The payer has a separate account, so the document needs its number and date and the rows need
  // the feature ОО. With these right, the findings of a case come from the box B row.
  SumPP({u8"2010 | 643 | 12 | 19.01.2026 | 643 | 5029876544 | 502901001"});
  for (const TCase& c : cases) {
    rt.GTDSetup.GBNoEmptyK = c.noEmptyRate;
    // Comes before PlatV, which reads the layout.
    platvLayout = WithoutField(kPlatV, c.lacking);
    PlatV(c.platv);
    EXPECT_EQ(RunBox(CheckBoxBGTD, {{"G141", "5029876544"}, {"G147", "502901001"}}), Found(c.found)) << c.name;
  }
  // The cases below need the rate and the feature in their places again.
  platvLayout = kPlatV;
  // Nothing payable: the currency and rate must be empty.
  PlatR({u8"1 | 2010 | 100 | УН"});
  PlatV({u8"0 | 2010 | 5 | 643 | 1 | ОО"});
  // The feature УН makes nothing payable, so the amount expected is 0. The findings on currency
  // and rate come before the one on the amount.
  EXPECT_EQ(RunBox(CheckBoxBGTD, {{"G141", "5029876544"}, {"G147", "502901001"}}), Found({"GB3 2", "GB4 2", "GB2 318 0"}));
  PlatR({u8"1 | 2010 | 0 | УН"});
  PlatV({u8"0 | 2010 | 5 | | | ОО"});
  // With an amount of 0 in box 47 the same 5 roubles give 591 and not 318; currency and rate are
  // empty, as they should be here.
  EXPECT_EQ(RunBox(CheckBoxBGTD, {{"G141", "5029876544"}, {"G147", "502901001"}}), Found({"GB2 591"}));
}

TEST_F(PaymentBoxesTest, BoxBFeatureAndUnifiedAccount) {
  PlatR({u8"1 | 2010 | 100 | ИУ"});
  struct TCase {
    const char* name;
    const char* inn;
    TTexts platv;
    TTexts sumpp;
    TTexts found;
    const char* lacking = "";  // a field the box B table lacks (an older format)
  };
  // With a unified account the feature has to be empty and the document needs no number; with a
  // separate one both are asked for. For an INN outside the register the rows decide: no numbers,
  // dates or features mean unified, and the single number 5 turns it into a separate account, so
  // that the feature and the date are missed too.
  const TCase cases[] = {
      // ELS 1 in the register: the account is unified.
      {"unified, feature filled", "7701234560", {u8"0 | 2010 | 100 | 643 | | ОО"}, {u8"2010 | 643 | | | 643 | 7701234560 | 770101001"},
       {u8"GB5 73 БН"}},
      {"unified, no document", "7701234560", {u8"0 | 2010 | 100 | 643 | | "}, {}, {"GB1 630"}},
      // ELS 0: not unified.
      {"not unified, feature missing", "5029876544", {u8"0 | 2010 | 100 | 643 | | "}, {},
       {u8"GB5 1 БН", "GB1 684"}},
      {"feature abroad", "5029876544", {u8"0 | 2010 | 100 | 643 | | ПД"},
       {u8"2010 | 643 | 1 | 19.01.2026 | 643 | 5029876544 | 502901001"},
       {u8"GB5 178 БН [особенностей уплаты \"ПД\"]"}},
      {"feature unknown", "5029876544", {u8"0 | 2010 | 100 | 643 | | ZZ"},
       {u8"2010 | 643 | 1 | 19.01.2026 | 643 | 5029876544 | 502901001"}, {"GB5 4"}},
      // Without a register entry: no numbers, no dates, no features.
      {"inferred unified", "1111111111", {u8"0 | 2010 | 100 | 643 | | "}, {u8"2010 | 643 | | | 643 | |"}, {"INNPLAT 1"}},
      {"inferred from a number", "1111111111", {u8"0 | 2010 | 100 | 643 | | "},
       {u8"2010 | 643 | 5 | | 643 | |", u8"1010 | 643 | | | 643 | |"},
       {u8"GB5 1 БН", "DATPDOK 1", "INNPLAT 1", "GB1 528"}},
      // A table without the payment feature: nothing of it is checked.
      {"unified, feature field lacking", "7701234560", {u8"0 | 2010 | 100 | 643 | "},
       {u8"2010 | 643 | | | 643 | 7701234560 | 770101001"}, {}, "GB5"},
      {"not unified, feature field lacking", "5029876544", {u8"0 | 2010 | 100 | 643 | "}, {}, {"GB1 684"}, "GB5"},
  };
  // The payer's KPP follows the INN, so the KPP gives no findings of its own in the cases with a
  // known payer.
  const std::map<std::string, std::string> kpps = {{"7701234560", "770101001"}, {"5029876544", "502901001"}};
  for (const TCase& c : cases) {
    platvLayout = WithoutField(kPlatV, c.lacking);
    PlatV(c.platv);
    SumPP(c.sumpp);
    const auto kpp = kpps.find(c.inn);
    // An INN without an entry gets an empty KPP.
    EXPECT_EQ(RunBox(CheckBoxBGTD, {{"G141", c.inn}, {"G147", kpp == kpps.end() ? "" : kpp->second}}), Found(c.found))
        << c.name;
  }
  platvLayout = kPlatV;
}

// ---- payment documents ----------------------------------------------------------------------

TEST_F(PaymentBoxesTest, PaymentDocumentsPayers) {
  PlatR({u8"1 | 2010 | 100 | ИУ", u8"1 | 1010 | 30 | ИУ"});
  // Both kinds are paid in full, and the fitting documents name both, so the findings come from
  // what a case changes in its documents.
  PlatV({u8"0 | 2010 | 100 | 643 | | ОО", u8"0 | 1010 | 30 | 643 | | ОО"});
  // Three sets of numbers are open to the payer here: the declarant's INN with either of its two
  // KPPs, and those of box 9.
  const std::map<std::string, std::string> header = {
      {"G141", "5029876544"}, {"G147", "502901001"}, {"G147A", "502902002"},
      {"G091", "7722334453"}, {"G097", "772201001"}};
  struct TCase {
    const char* name;
    TTexts sumpp;
    TTexts found;
    const char* plat = "";
    // These values replace or join the header of the test for one case. An empty one blanks the
    // field.
    std::map<std::string, std::string> extra = {};
  };
  // An INN that fits nobody is first judged by form: 30 digits give 115 and letters give 8. A
  // well-formed one gives 117 with the declarant's number. A 12-digit INN needs no KPP. With the
  // setting 14_4 only the declarant may pay, and the finding becomes 101. The licence case blanks
  // G091, or box 9 would already explain the INN 7722334453. Two more documents of another payer
  // for the fee give one finding 344, not two.
  const TCase cases[] = {
      {"declarant", {"2010 | 643 | 1 | 19.01.2026 | 643 | 5029876544 | 502901001", "1010 | 643 | 2 | 19.01.2026 | 643 | 5029876544 | 502901001"}, {}},
      {"declarant's second KPP", {"2010 | 643 | 1 | 19.01.2026 | 643 | 5029876544 | 502902002", "1010 | 643 | 2 | 19.01.2026 | 643 | 5029876544 | 502901001"}, {}},
      {"declarant, wrong KPP", {"2010 | 643 | 1 | 19.01.2026 | 643 | 5029876544 | 502903003", "1010 | 643 | 2 | 19.01.2026 | 643 | 5029876544 | 502901001"},
       {"KPPPLAT 101 502901001"}},
      {"box 9", {"2010 | 643 | 1 | 19.01.2026 | 643 | 7722334453 | 772201001", "1010 | 643 | 2 | 19.01.2026 | 643 | 7722334453 | 772201001"}, {}},
      {"dated after the declaration", {"2010 | 643 | 1 | 21.01.2026 | 643 | 5029876544 | 502901001", "1010 | 643 | 2 | 19.01.2026 | 643 | 5029876544 | 502901001"},
       {"DATPDOK 157 20.01.2026"}},
      {"kind without box B amount", {"5010 | 643 | 1 | 19.01.2026 | 643 | 5029876544 | 502901001", "2010 | 643 | 1 | 19.01.2026 | 643 | 5029876544 | 502901001", "1010 | 643 | 2 | 19.01.2026 | 643 | 5029876544 | 502901001"},
       {"GB1 528"}},
      {"unknown currency", {"2010 | 111 | 1 | 19.01.2026 | 777 | 5029876544 | 502901001", "1010 | 643 | 2 | 19.01.2026 | 643 | 5029876544 | 502901001"},
       {"GB3 4", "VALPDOK 4"}},
      {"no number, no date", {"2010 | 643 | | | 643 | 5029876544 | 502901001", "1010 | 643 | | | 643 | 5029876544 | 502901001"},
       {"NUMPDOK 684", "NUMPDOK 684"}},
      {"someone else, valid INN", {"2010 | 643 | 1 | 19.01.2026 | 643 | 7707083893 | 770101001", "1010 | 643 | 2 | 19.01.2026 | 643 | 5029876544 | 502901001"},
       {u8"INNPLAT 117 5029876544 [9 или 14]", u8"KPPPLAT 117 502901001 [9 или 14]"}},
      {"someone else, 12 digits, no KPP", {"2010 | 643 | 1 | 19.01.2026 | 643 | 500100732259 | ", "1010 | 643 | 2 | 19.01.2026 | 643 | 5029876544 | 502901001"},
       {u8"INNPLAT 117 5029876544 [9 или 14]"}},
      {"INN of 30 digits", {"2010 | 643 | 1 | 19.01.2026 | 643 | 123456789012345678901234567890 | 5029ABC", "1010 | 643 | 2 | 19.01.2026 | 643 | 5029876544 | 502901001"},
       {u8"INNPLAT 115", u8"KPPPLAT 8 [9 или 14]"}},
      {"INN of letters", {"2010 | 643 | 1 | 19.01.2026 | 643 | ABCDEFGHIJ | 1234567890", "1010 | 643 | 2 | 19.01.2026 | 643 | 5029876544 | 502901001"},
       {u8"INNPLAT 8 [9 или 14]", u8"KPPPLAT 115"}},
      {"unknown tax office", {"2010 | 643 | 1 | 19.01.2026 | 643 | 7707083893 | 990101001", "1010 | 643 | 2 | 19.01.2026 | 643 | 5029876544 | 502901001"},
       {u8"INNPLAT 117 5029876544 [9 или 14]", "KPPPLAT 110"}},
      {"no INN", {"2010 | 643 | 1 | 19.01.2026 | 643 | | ", "1010 | 643 | 2 | 19.01.2026 | 643 | 5029876544 | 502901001"},
       {"INNPLAT 1"}},
      {"payer by setting", {"2010 | 643 | 1 | 19.01.2026 | 643 | 7707083893 | 770701001", "1010 | 643 | 2 | 19.01.2026 | 643 | 5029876544 | 502901001"},
       {"INNPLAT 101 5029876544", "KPPPLAT 101 502901001"}, "14_4"},
      {"representative by licence", {"2010 | 643 | 1 | 19.01.2026 | 643 | 7722334453 | 772201001", "1010 | 643 | 2 | 19.01.2026 | 643 | 5029876544 | 502901001"},
       {}, "", {{"G091", ""}, {"G541", "0123"}}},
      {"representative's own numbers", {"2010 | 643 | 1 | 19.01.2026 | 643 | 7744556677 | 774401001", "1010 | 643 | 2 | 19.01.2026 | 643 | 5029876544 | 502901001"},
       {}, "", {{"G541", "0123"}, {"G541_INN", "7744556677"}, {"G541_KPP", "774401001"}}},
      {"several payers of the fee",
       {"1010 | 643 | 1 | 19.01.2026 | 643 | 5029876544 | 502901001", "2010 | 643 | 1 | 19.01.2026 | 643 | 5029876544 | 502901001",
        "1010 | 643 | 2 | 19.01.2026 | 643 | 7722334453 | 772201001", "1010 | 643 | 3 | 19.01.2026 | 643 | 7722334453 | 772201001"},
       {"GB1 344"}},
  };
  for (const TCase& c : cases) {
    rt.GTDSetup.INN_KPP_PLAT = c.plat;
    SumPP(c.sumpp);
    // A fresh copy for each case, so the extra values of one do not reach the next.
    std::map<std::string, std::string> values = header;
    for (const auto& [field, value] : c.extra) values[field] = value;
    EXPECT_EQ(RunBox(CheckBoxBGTD, values), Found(c.found)) << c.name;
  }
  rt.GTDSetup.INN_KPP_PLAT.clear();
}

TEST_F(PaymentBoxesTest, SeveralPayersOnTheFirstDocumentOfTheKind) {
  PlatR({u8"1 | 1010 | 30 | ИУ"});
  PlatV({u8"0 | 1010 | 30 | 643 | | ОО"});
  SumPP({"1010 | 643 | 1 | 19.01.2026 | 643 | 5029876544 | 502901001",
         "1010 | 643 | 2 | 19.01.2026 | 643 | 7722334453 | 772201001"});
  EXPECT_EQ(RunBox(CheckBoxBGTD, {{"G141", "5029876544"}, {"G147", "502901001"}, {"G091", "7722334453"},
                                  {"G097", "772201001"}}),
            TFound{"GB1 344"});
  // The finding stands on the first document of the kind, though it is the second one that brings
  // in the other payer.
  EXPECT_EQ(Finding(0).RecordNo, 1);
}

// A payment-documents table of an older layout without the payer's boxes:
// no finding on a box the table does not have.
TEST_F(PaymentBoxesTest, PaymentDocumentsWithoutThePayersBoxes) {
  PlatR({u8"1 | 2010 | 100 | ИУ"});
  PlatV({u8"0 | 2010 | 100 | 643 | | ОО"});
  const std::map<std::string, std::string> payer = {{"G141", "5029876544"}, {"G147", "502901001"}};
  struct TCase {
    const char* name;
    const char* fields;
    const char* row;
  };
  // The row ends where the fields end. An empty INNPLAT would give finding 1, as the case "no INN"
  // shows; a column that is absent gives none.
  const TCase cases[] = {
      {"without KPPPLAT",
       "field GB1 C 4\nfield GB3 C 3\nfield NUMPDOK C 20\nfield DATPDOK D\nfield VALPDOK C 3\nfield INNPLAT C 40\n",
       "2010 | 643 | 1 | 19.01.2026 | 643 | 5029876544"},
      {"without INNPLAT and KPPPLAT",
       "field GB1 C 4\nfield GB3 C 3\nfield NUMPDOK C 20\nfield DATPDOK D\nfield VALPDOK C 3\n",
       "2010 | 643 | 1 | 19.01.2026 | 643"},
  };
  for (const TCase& c : cases) {
    // SumPP is passed over because it writes the full layout.
    SubTable("DBRSUMPP.DBF", Rows(c.fields, {c.row}));
    EXPECT_EQ(RunBox(CheckBoxBGTD, payer), TFound{}) << c.name;
  }
}

// ---- the gate of box B --------------------------------------------------------------------

TEST_F(PaymentBoxesTest, BoxBGateRules) {
  PlatR({u8"1 | 2010 | 100 | ИУ"});
  PlatV({u8"0 | 2010 | 100 | 643 | | ОО"});
  SumPP({"2010 | 643 | 1 | 19.01.2026 | 643 | 5029876544 | 502901001"});
  AddCatalogue(713, "%TXT");
  // The constructor has already indexed its codes, so the code added here needs another pass.
  rt.ErrorStrings.ReindexCodes();
  info.DeclType = "ЗКТ"_w;
  // The rows and the payer are in order by themselves, as the last check of this test shows, so
  // the finding comes from the declaration's type alone.
  EXPECT_EQ(RunBox(CheckBoxBGateGTD, {{"G141", "5029876544"}, {"G147", "502901001"}}),
            Found({u8" 713 [данном таможенном режиме]"}));
  EXPECT_EQ(LinkOf(0), Utf8ToWin1251(U8(u8"11pr0206 Приказ 206 от 04.02.11 (Поставка компонентов)")));
  info.DeclType = "ИМ"_w;
  info.Procedure = "90";
  // Only procedure 90 together with feature 099 makes the event declaration; both are put back
  // before the last check.
  info.Features = "099";
  const TFound event = RunBox(CheckBoxBGateGTD, {{"G141", "5029876544"}});
  // Stops the test if the count is wrong, since the next line reads the first element.
  ASSERT_EQ(event.size(), 1u);
  // The text after the code is not compared. The leading blank is the empty field name.
  EXPECT_EQ(event[0].substr(0, 4), " 27 ");
  EXPECT_EQ(LinkOf(0).substr(0, 8), "17kr0043");
  info.Procedure = "40";
  info.Features = "000";
  EXPECT_EQ(RunBox(CheckBoxBGateGTD, {{"G141", "5029876544"}, {"G147", "502901001"}}), TFound{});
}

}  // namespace

namespace {

// Without their references the boxes still run to the end: the reference
// layer reports what it could not find, nothing else breaks.
TEST_F(PaymentBoxesTest, ReferencesMissing) {
  // The constructor has written the references to the earlier directory, so pointing the runtime
  // at an empty one hides them all at once.
  rt.RefDir = dir.File("empty/");
  ForceDirectories(rt.RefDir);
  PlatR({u8"1 | 2010 | 100 | ОП"});
  PlatV({u8"0 | 2010 | 100 | 840 | 80 | ЗЗ"});
  SumPP({"2010 | 840 | 1 | 19.01.2026 | 840 | 7707083893 | 770101001"});
  Dop48({"2010 | 19.01.2026"});
  // Both boxes go through a single run, so their findings are counted together and the second box
  // has to work after the first has missed its references.
  const TFound found = RunBox([](TRuntime& r, TGtdUnit& u) {
    CheckDeferralsGTD(r, u);
    CheckBoxBGTD(r, u);
  }, {{"G141", "5029876544"}});
  int missing = 0;
  // Takes the code from the first blank on. The two forms cover a line that ends after the 3 and
  // one that goes on with a text; codes such as 312 or 318 match neither.
  for (const std::string& line : found) missing += line.substr(line.find(' '), 3) == " 3" || line.substr(line.find(' '), 3) == " 3 ";
  // A lower bound, so the test does not depend on how many references each box opens.
  EXPECT_GE(missing, 3) << ::testing::PrintToString(found);
}

}  // namespace

namespace {

// The representative's numbers from its contract with the declarant: the
// electronic document that box 44 names as the contract (G441A "2").
TEST_F(PaymentBoxesTest, PayerFromTheRepresentativesElectronicContract) {
  rt.DocBaseDir = dir.File("docs/");
  // The file name has to equal the ED_ID of the row below, braces and extension included, since
  // that is how the document is found.
  dir.Write("docs/{6F9619FF-8B86-D011-B42D-00CF4FC964FF}.xml",
            "<Contract><CustomsRepresentative_RFOrganizationFeatures_INN>7744556677"
            "</CustomsRepresentative_RFOrganizationFeatures_INN><CustomsRepresentative_RFOrganizationFeatures_KPP>"
            "774401001</CustomsRepresentative_RFOrganizationFeatures_KPP></Contract>");
  SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441A C 1\nfield G441 C 5\nfield ED_ID C 60\n"
                           "row 1 | 2 | 09034 | {6F9619FF-8B86-D011-B42D-00CF4FC964FF}.xml\n");
  PlatR({u8"1 | 2010 | 100 | ИУ"});
  PlatV({u8"0 | 2010 | 100 | 643 | | ОО"});
  const std::map<std::string, std::string> header = {
      {"G141", "5029876544"}, {"G147", "502901001"}, {"G541", "0555"}, {"G5411", "TP-1"}};
  SumPP({"2010 | 643 | 1 | 19.01.2026 | 643 | 7744556677 | 774401001"});
  EXPECT_EQ(RunBox(CheckBoxBGTD, header), TFound{});
  SumPP({"2010 | 643 | 1 | 19.01.2026 | 643 | 7744556677 | 774402002"});
  // The INN agrees with the contract, so the KPP is held against the contract's 774401001 and not
  // against the declarant's.
  EXPECT_EQ(RunBox(CheckBoxBGTD, header), TFound{"KPPPLAT 101 774401001"});
  // Without the contract's number its document is not asked.
  std::map<std::string, std::string> noContract = header;
  noContract["G5411"] = "";
  SumPP({"2010 | 643 | 1 | 19.01.2026 | 643 | 7744556677 | 774401001"});
  // Now the payer is a stranger. The check digit of 7744556677 works out at 5, not 7, which gives
  // 9 in place of the 117 for a valid INN, and the tax office 7744 is not in sono.dbf, which gives
  // 110. With the contract neither was reported, because the match came first.
  EXPECT_EQ(RunBox(CheckBoxBGTD, noContract), Found({u8"INNPLAT 9 [ИНН]", "KPPPLAT 110"}));
}

}  // namespace
