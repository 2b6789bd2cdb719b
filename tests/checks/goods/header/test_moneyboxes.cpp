// The money boxes 22, 23 and 24 over kit-built headers, the currency and deal
// references and the declaration's main parameters.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tests/checks/goods/header/header_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

// gtest builds a new fixture object for each test, so the constructor below sets its values again
// before each body. Within one body a changed setting lasts until it is overwritten, which is why
// the tests put values back between cases.
class MoneyBoxesTest : public HeaderBoxesTest {
 protected:
  MoneyBoxesTest() {
    // The row with the empty code divides the reference. XYZ stands below it, and Box23Rate
    // expects finding 492 for XYZ, so the order of these rows is part of the test data and new
    // ordinary currencies belong above the divider.
    RefTable("Currency.dbf", U8(u8"field VNM C 3\nfield NAME C 40\nrow USD | ДОЛЛАР США\nrow EUR | ЕВРО\n"
                                u8"row RUB | РУБЛЬ\nrow  | 2 ПРОЧИЕ ВАЛЮТЫ\nrow XYZ | ПРОЧАЯ\n"));
    // Features 01 and 99 are absent here, and nature 999 is absent below, because the box 24 tests
    // use them as codes that the references do not have.
    RefTable("OS_Deal.dbf", "field Code C 2\nrow 00\nrow 06\nrow 11\nrow 12\n");
    RefTable("F_Deal.dbf", "field Code C 3\nrow 010\nrow 011\nrow 018\nrow 020\nrow 052\nrow 060\n");
    // The entries go in before ReindexCodes runs. Codes such as 1, 2 and 4 are expected by the
    // tests as well without being added here.
    for (int code : {8, 36, 109, 139, 140, 142, 205, 296, 297, 492, 494, 496, 497, 500, 503, 507, 514})
      AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    rt.GTDSetup.RoundMethod = 1;
    rt.GTDSetup.RoundG42 = 2;
    // The declaration program's defaults of GTDHide.
    TGTDSetup& s = rt.GTDSetup;
    // Each switch goes with a comma-separated list of the box items it hides: 22_1 answers to
    // G221, 22_2 to G222 and 23_1 to G23. The hidden items test therefore adds 23_1 to DogF before
    // it expects finding 514 on the rate too.
    s.Dog = true, s.DogF = "22_2,42_1";
    s.Kalinin = true, s.KalininF = "22_1,22_2,22_3,23_1,42_1";
    s.E95 = true, s.E95F = "19_1,22_1,22_2,22_3,23_1,31_8,41_1,41_2";
    // Off by default, so an import with feature 010 gives no finding on box 22. The case that
    // expects 342 on import turns the switch on first.
    s.PPim2 = false, s.PPimF = "22_1,22_2,22_3,23_1,31_8,41_1,41_2";
    s.IM7090 = true, s.IM70F = "12_1,45_1";
    // On, but with an empty list: the rule for a single goods item has nothing to hide until a
    // test puts 22_2 into the list.
    s.One1 = true, s.One1F = "";
    s.Rub = true, s.RubF = "23_1";
    info.CurrencyCode = "USD";
    info.InvoiceTotal = 1000;
    info.DealNature = "010";
    info.DealFeature = "00";
    info.RefCurrencyRate = 78.315;
    // With equal dates a wrong rate is reported as 140 together with the reference rate 78.315. If
    // the dates differ, the finding is 109 and carries no value.
    info.RateDate = info.RefRateDate = "20.01.2026";
    // Two goods rows keep the rule for a single goods item out of play; the tests of that rule
    // replace the table with one row.
    SubTable("DBRTOVAR.DBF", "field G32 N 3\nrow 1\nrow 2\n");
  }
  // lacking: a field the header lacks (an older format).
  TFound Box(const TBox& box, const std::map<std::string, std::string>& values, std::string_view lacking = {}) {
    std::vector<const char*> fields;
    // The comparison is by text, since lacking is a string_view, and the empty default matches no
    // name, so the header then gets all seven fields. A field missing from values is still a
    // column of the header, only an empty one, which is not the same as a lacking field.
    for (const char* field : {"G07", "G221", "G222", "G22ZPK", "G23", "G28212", "G28221"})
      if (field != lacking) fields.push_back(field);
    return Run(HeaderOfFields(fields, values), {box});
  }
};

TEST_F(MoneyBoxesTest, Box22InvoiceAmount) {
  struct TCase {
    const char* g222;
    bool list;
    double contract;
    double used;
    TFound found;
    // Rows that end after found take this total, so only the cases around 150 have to state one.
    double total = 1000;
  };
  // The amount is held against the total, then against what is left of the contract. With 1100
  // contracted and 200 used, 900 is left for an invoice of 1000, hence 497; with 1300 contracted
  // 1100 is left and nothing is reported. A contract of 900.5 with nothing used gives 500 with
  // that amount. Declaring by list accepts 1200 against a total of 1000.
  const TCase cases[] = {
      {"1000.0004", false, 0, 0, {}},
      {"1000.002", false, 0, 0, {U8(u8"G222 137 USD [Общая стоимость]")}},
      // A difference of exactly 0.001 is within it, whatever the binary
      // remainder of the numbers; a real digit beyond it is not.
      {"150.001", false, 0, 0, {}, 150},
      {"149.999", false, 0, 0, {}, 150},
      {"1000.001", false, 0, 0, {}},
      {"999.999", false, 0, 0, {}},
      {"1000.0011", false, 0, 0, {U8(u8"G222 137 USD [Общая стоимость]")}},
      {"149.9989", false, 0, 0, {U8(u8"G222 137 USD [Общая стоимость]")}, 150},
      {"1200", true, 0, 0, {}},
      {"1000", false, 1000.004, 0, {}},
      {"1000", false, 900.5, 0, {"G222 500 900.5"}},
      {"1000", false, 1100, 200, {"G222 497"}},
      {"1000", false, 1300, 200, {}},
      {"", false, 0, 0, {"G222 1 1000.00"}},
      {"abc", false, 0, 0, {"G222 8"}},
  };
  // Each pass assigns all four inputs, so no case depends on the one before it.
  for (const TCase& c : cases) {
    info.ListDeclaring = c.list;
    info.ContractAmount = c.contract;
    info.UsedContractAmount = c.used;
    info.InvoiceTotal = c.total;
    EXPECT_EQ(Box(CheckInvoiceBox22GTD, {{"G222", c.g222}, {"G221", "USD"}}), Win(c.found)) << c.g222;
  }
  // With a total of 0 there is no amount to propose: the finding for the empty box loses the value
  // that the case above shows as 1000.00.
  info.InvoiceTotal = 0;
  EXPECT_EQ(Box(CheckInvoiceBox22GTD, {{"G221", "USD"}}), TFound{"G222 1"});
}

TEST_F(MoneyBoxesTest, Box22HiddenItemsMarkAndCurrency) {
  const std::map<std::string, std::string> filled = {{"G221", "USD"}, {"G222", "1000"}};
  // A deal without payment: the amount is a warning; the hidden items ask for
  // no value (the declaration program clears what its form hides itself).
  info.DealNature = "018";
  EXPECT_EQ(Box(CheckInvoiceBox22GTD, filled), TFound{"G222 514"});
  // Finding(0) belongs to the latest Box call, because each run starts its list of findings
  // afresh. Level 2 marks a warning.
  EXPECT_EQ(Finding(0).Level, 2);
  info.DealNature = "052";  // list B: without payment only when no amount is given
  EXPECT_EQ(Box(CheckInvoiceBox22GTD, filled), TFound{});
  info.DealNature = "010";
  // Supplies brought back from the warehouse, ship's supplies.
  info.Procedure = "40", info.PrevProcedure = "78", info.Features = "112";
  // The order of the findings counts in this comparison: the amount comes first, then the
  // currency.
  EXPECT_EQ(Box(CheckInvoiceBox22GTD, filled), (TFound{"G222 196", "G221 196"}));
  // Setting the previous procedure back to 00 takes the declaration out of the 196 rule, so that
  // 342 stands alone.
  info.PrevProcedure = "00", info.Features = "010", info.Direction = "ЭК"_w, info.Procedure = "10";
  EXPECT_EQ(Box(CheckInvoiceBox22GTD, filled), (TFound{"G222 342", "G221 342"}));
  info.Direction = "ИМ"_w, info.Procedure = "40";
  EXPECT_EQ(Box(CheckInvoiceBox22GTD, filled), TFound{});  // PPim2 is off by default
  info.Features = "000";
  // Procedure 70 with 22_2 hidden.
  rt.GTDSetup.IM70F = "22_2";
  info.Procedure = "70";
  EXPECT_EQ(Box(CheckInvoiceBox22GTD, filled), Win({U8(u8"G222 14 [данном таможенном режиме]")}));
  info.Procedure = "40";
  // One goods item, the national currency.
  rt.GTDSetup.One1F = "22_2";
  // The table keeps this single row to the end of the test. That does no harm later, since One1F
  // is cleared before the next check.
  SubTable("DBRTOVAR.DBF", "field G32 N 3\nrow 1\n");
  EXPECT_EQ(Box(CheckInvoiceBox22GTD, filled), TFound{"G222 36"});
  // The entry is 22_2 with a letter after it, and it still reaches the amount of this import
  // declaration.
  rt.GTDSetup.RubF = "22_2Э"_w;
  info.CurrencyCode = "RUB";
  rt.GTDSetup.One1F.clear();
  EXPECT_EQ(Box(CheckInvoiceBox22GTD, {{"G221", "RUB"}, {"G222", "1000"}}), TFound{"G222 139"});
  // RubF keeps its changed list from here on, but the rule is silent again once the currency is
  // not the national one.
  info.CurrencyCode = "USD";
  // The components mark.
  info.DeclType = "ЗПК"_w;
  EXPECT_EQ(Box(CheckInvoiceBox22GTD, filled), TFound{"G22ZPK 1"});
  // ASSERT leaves the test here if there is no order, so the next line cannot go through a null
  // pointer.
  ASSERT_NE(Finding(0).Order, nullptr);
  EXPECT_EQ(Finding(0).Order->Code, "10sr0257");
  info.DeclType.clear();
  // The mark cuts both ways: the ЗПК declaration lacks it above and gets 1, an ordinary
  // declaration has it here and gets 503.
  EXPECT_EQ(Box(CheckInvoiceBox22GTD, {{"G221", "USD"}, {"G222", "1000"}, {"G22ZPK", "1"}}), TFound{"G22ZPK 503"});
  // The currency: in the reference, and the contract's.
  EXPECT_EQ(Box(CheckInvoiceBox22GTD, {{"G221", "QQQ"}, {"G222", "1000"}}), TFound{"G221 4"});
  // The contract's currency stays EUR for the last check as well, where the НВТ type keeps box 22
  // from being checked.
  info.ContractCurrency = "EUR";
  EXPECT_EQ(Box(CheckInvoiceBox22GTD, filled), TFound{"G221 494 EUR"});
  // "НВТ" without currency and amount is not checked.
  info.DeclType = "НВТ"_w;
  EXPECT_EQ(Box(CheckInvoiceBox22GTD, {}), TFound{});
}

// The rules that clear boxes 22 and 23 for a class of declarations: each
// finding on an item the form hides asks for no value; the event goods ask to
// clear the rate (not the amount), as do previous documents of different dates.
TEST_F(MoneyBoxesTest, Boxes22And23HiddenItemsAskNoValue) {
  struct TCase {
    const char* name;
    // The case changes the shared info and settings by reference when it is called, not when the
    // array is built.
    std::function<void()> setUp;
    TFound box22;
    TFound box23;
  };
  // What is reported follows the lists in force. Procedure 70 is given 22_2 and 23_1 and hits both
  // boxes, while the single goods item is given 22_2 alone, so box 23 has no finding there.
  const TCase cases[] = {
      {"deal without payment",
       [&] { info.DealNature = "018", rt.GTDSetup.DogF = "42_1,23_1"; },
       {"G222 514"},
       {"G23 514"}},
      {"supplies brought back",
       [&] { info.Procedure = "40", info.PrevProcedure = "78", info.Features = "112"; },
       {"G222 196", "G221 196"},
       {"G23 196"}},
      {"ship's supplies on export",
       [&] { info.Procedure = "10", info.Features = "010", info.Direction = "ЭК"_w; },
       {"G222 342", "G221 342"},
       {"G23 342"}},
      {"ship's supplies on import",
       [&] { info.Features = "010", info.Direction = "ИМ"_w, rt.GTDSetup.PPim2 = true; },
       {"G222 342", "G221 342"},
       {"G23 342"}},
      {"procedure 70",
       [&] { info.Procedure = "70", rt.GTDSetup.IM70F = "22_2,23_1"; },
       {U8(u8"G222 14 [данном таможенном режиме]")},
       {U8(u8"G23 14 [данном таможенном режиме]")}},
      {"one goods item",
       [&] { rt.GTDSetup.One1F = "22_2", SubTable("DBRTOVAR.DBF", "field G32 N 3\nrow 1\n"); },
       {"G222 36"},
       {}},
      {"event goods",
       [&] { info.Procedure = "90", info.Features = "099"; },
       {U8(u8"G222 14 [декларировании товаров FIFA/UEFA 2017-2020]")},
       {U8(u8"G23 14 \x01 [декларировании товаров FIFA/UEFA 2017-2020]")}},
      {"previous documents of different dates", [&] { info.PrevDocDatesDiffer = true; }, {}, {"G23 2 \x01"}},
  };
  // The copy is taken before the first case runs, because the cases rewrite DogF, IM70F, One1F and
  // PPim2.
  const TGTDSetup setup = rt.GTDSetup;
  const std::map<std::string, std::string> filled = {{"G221", "USD"}, {"G222", "1000"}, {"G23", "78.315"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // These resets cover the fields that the cases alter. A new case that touches another field of
    // info needs its reset here, or it will leak into the cases after it.
    info.Procedure = "40", info.PrevProcedure = "00", info.Features = "000", info.Direction = "ИМ"_w;
    info.DealNature = "010", info.PrevDocDatesDiffer = false;
    rt.GTDSetup = setup;
    SubTable("DBRTOVAR.DBF", "field G32 N 3\nrow 1\nrow 2\n");
    // Runs after the resets, which would otherwise undo it; both boxes are then checked on the
    // same state.
    c.setUp();
    EXPECT_EQ(Box(CheckInvoiceBox22GTD, filled), Win(c.box22));
    EXPECT_EQ(Box(CheckRateBox23GTD, filled), Win(c.box23));
  }
}

TEST_F(MoneyBoxesTest, Box23Rate) {
  struct TCase {
    const char8_t* type;
    const char* g23;
    const char* refDate;
    TFound found;
    const char* lacking = "";  // a field the header lacks (an older format)
  };
  // A rate of 78.31504 is 0.00004 away from 78.315 and passes, 78.4 does not. For the ВДТ type the
  // table of goods has two rows and there is no table of previous documents, so an empty rate is
  // right and a filled one gives 2.
  const TCase cases[] = {
      {u8"", "78.3150", "20.01.2026", {}},
      {u8"", "78.31504", "20.01.2026", {}},
      {u8"", "78.4", "20.01.2026", {"G23 140 78.315"}},
      {u8"", "78.4", "19.01.2026", {"G23 109"}},
      {u8"", "", "20.01.2026", {"G23 1 78.315"}},
      {u8"", "abc", "20.01.2026", {"G23 8 78.315"}},
      // A temporary declaration whose goods and previous documents differ in number.
      {u8"ВДТ", "", "20.01.2026", {}},
      {u8"ВДТ", "78.3150", "20.01.2026", {"G23 2"}},
      // A header without the rate has nothing of it to check.
      {u8"", "", "20.01.2026", {}, "G23"},
  };
  for (const TCase& c : cases) {
    // The declaration's type is needed twice: in Windows-1251 in info and, in the call below, as
    // UTF-8 text of G07 for the kit.
    info.DeclType = Utf8ToWin1251(U8(c.type));
    info.RefRateDate = c.refDate;
    EXPECT_EQ(Box(CheckRateBox23GTD, {{"G07", U8(c.type)}, {"G221", "USD"}, {"G23", c.g23}}, c.lacking), Win(c.found))
        << c.g23 << c.lacking;
  }
  // The rate's date goes into the message.
  info.DeclType.clear();
  info.RefRateDate = info.RateDate;
  Box(CheckRateBox23GTD, {{"G221", "USD"}, {"G23", "78.4"}});
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).Order, nullptr);
  info.DeclType = "ВДТ"_w;
  // Two previous documents now match the two goods rows, so the ВДТ rate is compared after all,
  // and its finding carries an order where the ordinary one had none.
  SubTable("DBRPREDD.DBF", "field G32 N 3\nrow 1\nrow 2\n");
  Box(CheckRateBox23GTD, {{"G221", "USD"}, {"G23", "78.4"}});
  ASSERT_EQ(Findings(), 1);
  ASSERT_NE(Finding(0).Order, nullptr);
  EXPECT_EQ(Finding(0).Order->Code, "16bn0124");
  // Without this the later checks would still see the previous documents.
  subTables.erase("DBRPREDD.DBF");
  info.DeclType.clear();
  // A currency listed after the other currencies.
  info.CurrencyCode = "XYZ";
  EXPECT_EQ(Box(CheckRateBox23GTD, {{"G221", "XYZ"}, {"G23", "78.315"}}), TFound{"G23 492"});
  // Previous documents of different dates.
  info.PrevDocDatesDiffer = true;
  // The currency is still XYZ, yet 492 is gone: the differing dates ask for the rate to be cleared
  // and that is the sole finding.
  EXPECT_EQ(Box(CheckRateBox23GTD, {{"G221", "XYZ"}, {"G23", "78.315"}}), TFound{"G23 2 \x01"});
}

TEST_F(MoneyBoxesTest, Box23InTheNationalCurrency) {
  info.CurrencyCode = "RUB";
  info.RefCurrencyRate = 1;
  // With the switch off the rate of the national currency is a box to fill: 1 passes, 1.5 gives
  // 101 and an empty box gives 1, both with the value 1.0000.
  rt.GTDSetup.Rub = false;
  EXPECT_EQ(Box(CheckRateBox23GTD, {{"G221", "RUB"}, {"G23", "1"}}), TFound{});
  EXPECT_EQ(Box(CheckRateBox23GTD, {{"G221", "RUB"}, {"G23", "1.5"}}), TFound{"G23 101 1.0000"});
  EXPECT_EQ(Box(CheckRateBox23GTD, {{"G221", "RUB"}}), TFound{"G23 1 1.0000"});
  EXPECT_EQ(Box(CheckRateBox23GTD, {{"G221", "RUB"}}, "G23"), TFound{});
  // With the switch on the expectation turns round: a filled rate gives 139 and an empty one is
  // right.
  rt.GTDSetup.Rub = true;
  EXPECT_EQ(Box(CheckRateBox23GTD, {{"G221", "RUB"}, {"G23", "1"}}), TFound{"G23 139"});
  EXPECT_EQ(Box(CheckRateBox23GTD, {{"G221", "RUB"}}), TFound{});
}

TEST_F(MoneyBoxesTest, Box24DealFeatureAndThresholds) {
  struct TCase {
    bool exportDir;
    const char* changeDate;
    const char* feature;
    const char* nature;
    double contractRub;
    double usdRate;
    const char* contractNumber;
    TFound found;
  };
  // 4200000 roubles at 70 are 60000 dollars, above 50000, while 2800000 are 40000 and pass. From
  // 01.03.2018 the import limit is 3 million roubles. For export, 8 million is under the 10
  // million of 01.06.2022 but over the 6 million of 30.05.2022, so the first gives 507 and the
  // second the warning 205.
  const TCase cases[] = {
      // 60000 dollars at 70 before 01.03.2018: the 50000-dollar threshold.
      {false, "28.02.2018", "06", "010", 4200000, 70, "", {U8(u8"G28212 296 00 [50 тыс. $ США]")}},
      {false, "28.02.2018", "06", "010", 2800000, 70, "", {}},
      {false, "28.02.2018", "06", "010", 4200000, 0, "", {}},  // no dollar rate: nothing reached
      {false, "01.03.2018", "06", "010", 4200000, 70, "", {U8(u8"G28212 296 00 [3 млн. РУБ]")}},
      {false, "01.03.2018", "06", "052", 4200000, 70, "", {U8(u8"G28212 101 00 [3 млн. РУБ]")}},
      {false, "01.03.2018", "06", "010", 100, 70, "A-1", {U8(u8"G28212 496 00 [3 млн. РУБ]")}},
      {true, "01.06.2022", "00", "010", 8000000, 70, "", {U8(u8"G28212 507 06 [10 млн. РУБ]")}},
      {true, "30.05.2022", "00", "010", 8000000, 70, "",
       {U8(u8"G28212 205 06 [уникальный номер контракта, возможно код особенности заполнен неверно]")}},
      {true, "30.05.2022", "00", "010", 5000000, 70, "", {U8(u8"G28212 507 06 [6 млн. РУБ]")}},
      // The threshold's object text is still in effect.
      {false, "01.03.2018", "11", "011", 0, 70, "", {U8(u8"G28212 101 [3 млн. РУБ]")}},
      {false, "01.03.2018", "12", "010", 0, 70, "", {}},
  };
  for (const TCase& c : cases) {
    info.Direction = c.exportDir ? "ЭК"_w : "ИМ"_w;
    // The procedure follows the direction, so a row cannot pair an export with the import
    // procedure 40.
    info.Procedure = c.exportDir ? "10" : "40";
    info.AmountChangeDate = c.changeDate;
    info.ContractAmountRub = c.contractRub;
    info.ContractUsdRate = c.usdRate;
    info.ContractRate = 70;
    info.ContractRateUnits = 1;
    info.ContractNumber = c.contractNumber;
    info.PaidContract = true;
    info.DealNature = c.nature;
    EXPECT_EQ(Box(CheckDealBox24GTD, {{"G28212", c.feature}, {"G28221", c.nature}}), Win(c.found))
        << c.changeDate << " " << c.feature << " " << c.contractRub;
  }
  // A warning, not an error.
  info.AmountChangeDate = "30.05.2022";
  info.ContractAmountRub = 8000000;
  info.Direction = "ЭК"_w;
  Box(CheckDealBox24GTD, {{"G28212", "00"}, {"G28221", "010"}});
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).Level, 2);
  // A registered contract: a box-44 document 03031.
  info.Direction = "ИМ"_w;
  info.AmountChangeDate = "01.03.2018";
  info.ContractNumber.clear();
  SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\nrow 1 | 03031\n");
  // The amount is still 8000000, over the 3 million that gave 296 in the table above. Finding 496
  // shows that the registered contract decides before the amount does.
  EXPECT_EQ(Box(CheckDealBox24GTD, {{"G28212", "06"}, {"G28221", "010"}}), Win({U8(u8"G28212 496 00 [3 млн. РУБ]")}));
}

TEST_F(MoneyBoxesTest, Box24DealNatureAndExemptions) {
  EXPECT_EQ(Box(CheckDealBox24GTD, {}), (TFound{"G28212 1", "G28221 1"}));
  EXPECT_EQ(Box(CheckDealBox24GTD, {{"G28212", "99"}, {"G28221", "999"}}), (TFound{"G28212 4", "G28221 4"}));
  // Feature 01 is not in the reference, nature 020 is; so the nature gets 142 under procedure 40
  // and, in the next check, nothing under procedure 51.
  EXPECT_EQ(Box(CheckDealBox24GTD, {{"G28212", "01"}, {"G28221", "020"}}), (TFound{"G28212 4", "G28221 142"}));
  info.Procedure = "51";
  EXPECT_EQ(Box(CheckDealBox24GTD, {{"G28212", "00"}, {"G28221", "020"}}), TFound{});
  info.Procedure = "40";
  info.MoneyDeclaring = true;
  EXPECT_EQ(Box(CheckDealBox24GTD, {{"G28212", "00"}, {"G28221", "010"}}), TFound{"G28221 101 060"});
  info.MoneyDeclaring = false;
  info.DeclType = "ЗПЗ"_w;
  EXPECT_EQ(Box(CheckDealBox24GTD, {{"G28212", "00"}, {"G28221", "010"}}),
            Win({U8(u8"G28212 14 \x01 [поставке компонентов (итоговая ДТ)]"),
                 U8(u8"G28221 14 \x01 [поставке компонентов (итоговая ДТ)]")}));
  info.DeclType = "НВТ"_w;
  // The same two empty boxes gave finding 1 twice at the start of the test; the НВТ type alone
  // makes the difference.
  EXPECT_EQ(Box(CheckDealBox24GTD, {}), TFound{});
}

}  // namespace
