// Box 44 of a goods item: the documents the situation requires, and the
// code, number, name, date, validity, payment and sign checks of one entry.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "checks/goods/documents/docs44.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "tests/checks/goods/documents/docs44_fixture.h"
#include "tests/support/served_operator_register.h"

namespace ferian::testing {
namespace {

using Lines = std::vector<std::string>;

// Each test writes small tables as text, opens them with Start, runs one of the box 44 checks and
// compares the finding lines it left. A line reads box, code, details and level, where L1 is an
// error and L2 a warning. The fixture's members are made public because the case lambdas receive
// the test from outside the class. What goes into the tables or the header is set before Start,
// the fields of a goods item after it.
class Docs44Test : public Docs44Fixture {
 public:
  // The tables of a case are set by its lambdas.
  using Docs44Fixture::db;
  using Docs44Fixture::info;
  using Docs44Fixture::Item;
  using GoodsFixture::dir;
  using GoodsFixture::header;
  using GoodsFixture::rt;
  using GoodsFixture::SubTable;
  using GoodsFixture::unit;

 protected:
  // The findings of one code.
  Lines Coded(int code) const {
    // Keeps the findings whose second word is the code. The comparison starts at the first blank,
    // since box names differ in length ("44", "G442"), and ends with a blank, so that 20 does not
    // match "44 205 03031". Each finding must hold a blank: without one, compare would start at
    // npos and throw.
    Lines lines;
    const std::string prefix = " " + IntToStr(code);
    for (const std::string& line : Found()) {
      const std::size_t blank = line.find(' ');
      if (line.compare(blank, prefix.size() + 1, prefix + " ") == 0) lines.push_back(line);
    }
    return lines;
  }
  // Runs the rules that look at a goods item as a whole, in contrast to the checks of one entry,
  // which need Entry to choose a record first.
  void Situation(int goodsNo = 1) { CheckSituationDocsGTD(rt, unit, Item(goodsNo)); }

 public:
  // The register of operators served by the database instead of its file,
  // for a declarant of its own (the lookups are cached for the run).
  void Serve(const std::string& declarant, std::string holder, std::string status) {
    // The new number only gets in while the header still holds 7700000001, so a case that changed
    // the header has to put it back before the next one.
    header = StringReplace(header, "7700000001 | \n", declarant + " | \n");
    // The name and the register belong together; DocumentNumbers clears both after each case, so
    // that the next one reads the file again.
    rt.GTDSetup.SqlRef = "UEO";
    rt.RefDatabase = std::make_unique<TServedOperatorRegister>(std::move(holder), std::move(status));
  }
};

// ---- the situation rules ----

// The unique number of the contract on both sides of the thresholds.
TEST_F(Docs44Test, ContractNumberThresholds) {
  // The amounts stand on the threshold or one rouble below it. Imports change at 3 000 000
  // roubles; exports at 10 000 000 from 31.05.2022, while 6 000 000 is enough the day before. In
  // 2017 the limit is in dollars: 3 000 000 / 60 = 50 000 is reported, 2 999 999 / 60 = 49 999.98
  // is not. A contract number already given is reported as missing from the documents even at 10
  // roubles.
  struct Case {
    const char* name;
    const char* direction;
    const char* changed;
    double amountRub;
    double usdRate;
    const char* contractNumber;
    Lines expected;
  };
  const std::string contract = "44 205 03031 уникальный номер контракта L1 [необходимый документ]"_w;
  const Case cases[] = {
      {"import at the threshold", "ИМ"_w, "01.03.2018", 3000000, 60, "", {contract}},
      {"import below it", "ИМ"_w, "01.03.2018", 2999999, 60, "", {}},
      {"import below it with a number", "ИМ"_w, "01.03.2018", 10, 60, "AB12",
       {"44 205 03031 уникальный номер контракта AB12 L1 [необходимый документ]"_w}},
      {"export on 31.05.2022 below 10 000 000", "ЭК"_w, "31.05.2022", 9999999, 60, "", {}},
      {"export on 31.05.2022 at it", "ЭК"_w, "31.05.2022", 10000000, 60, "", {contract}},
      {"export on 30.05.2022 at 6 000 000", "ЭК"_w, "30.05.2022", 6000000, 60, "", {contract}},
      {"deal passport in dollars", "ИМ"_w, "15.06.2017", 3000000, 60, "",
       {"44 205 03031 номер паспорта сделки L1 [необходимый документ]"_w}},
      {"deal passport below 50 000 dollars", "ИМ"_w, "15.06.2017", 2999999, 60, "", {}},
      {"no dollar rate", "ИМ"_w, "15.06.2017", 1e12, 0, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    subTables.clear();
    // There is no 03031 row here, so whether it is reported depends on the amount, the date and
    // the number of the case alone.
    Docs("row 1 | 03011 | 1 | 01.01.2026\nrow 1 | 04021 | 2 | 02.01.2026\n");
    info.Direction = c.direction;
    info.PaidContract = true;
    info.DealFeature = "06";
    // The rule is picked by the date of the amount, not of the declaration: the loop never touches
    // DeclDate.
    info.AmountChangeDate = c.changed;
    info.ContractAmountRub = c.amountRub;
    info.InvoiceTotal = c.amountRub;
    // At a rate of 1 the invoice total and the rouble amount are the same figure, so the threshold
    // is met or missed by both together.
    info.ContractRate = 1;
    info.ContractUsdRate = c.usdRate;
    info.ContractNumber = c.contractNumber;
    Start();
    // The mark is set after the tables are open, so that the text looked for below comes from the
    // situation check.
    MarkLog();
    Situation();
    EXPECT_EQ(Coded(205), c.expected);
    // An amount cannot be turned into dollars at a rate of zero. The rule then reports nothing,
    // even for 1e12 roubles, but must leave a line about the rate in the log.
    if (c.usdRate == 0) {
      EXPECT_NE(NewLog().find("Курс доллара"_w), std::string::npos);
    }
    // Findings pile up until they are cleared; without this the next case would also see those of
    // this one.
    ClearFindings();
  }
}

// Two 03011 rows of one goods item, with an invoice between them. The first gives the contract
// text of the box, the second is the one reported as superfluous.
TEST_F(Docs44Test, TwoContractsAndTheContractText) {
  Docs(U8(u8"row 1 | 03011 | К-1 | 01.01.2026 | Контракт\nrow 1 | 04021 | 2 | 02.01.2026\n"
          u8"row 1 | 03011 | к-2 | 03.01.2026 | Контракт\n"));
  Start();
  Situation();
  // The second contract named by its box values, in capitals; " от " as it is.
  EXPECT_EQ(Coded(740), Lines{"G442 740 L1 {03011 КОНТРАКТ К-2 от 03.01.2026}"_w});
  // Counts the findings of all codes, since Coded(740) alone would hide another rule that fired.
  EXPECT_EQ(Found().size(), 1u) << ::testing::PrintToString(Found());
  // Here the whole text is in capitals, " ОТ " included, unlike the finding above, which keeps "
  // от " in small letters.
  EXPECT_EQ(unit.Box44ContractText, "К-1 ОТ 01.01.2026"_w);
  // The current record of the table stays where it was.
  EXPECT_EQ(unit.Table(TGtdTable::TechD)->RecNo(), 1);
}

// Which rights document an item needs, by its mark letter, its trade mark bits and the declaration
// date. The required group changes from 0302X to 140XX on 18.12.2022.
TEST_F(Docs44Test, IntellectualProperty) {
  struct Case {
    const char* name;
    const char* rows;
    char mark;
    int bits;
    const char* date;
    Lines expected;
    // The code left in the item's IpRightsDocCode. It can be filled without a finding: the licence
    // 03021 is present, so nothing is reported, yet its code is stored.
    const char* code;
  };
  const Case cases[] = {
      {"parallel import with a licence", "row 1 | 14010 | 5\n", 'L', 0, "20.01.2026",
       {"44 667 L1 @23a02701"}, "14010"},
      {"a licence without the mark", "row 1 | 03021 | 5\n", 'N', 0, "20.01.2026", {}, "03021"},
      {"register mark on 18.12.2022", "", 'N', 8, "18.12.2022",
       {"44 572 140XX Док-т о передаче прав на инт. собственность L1"_w}, "140XX"},
      {"register mark on 17.12.2022", "", 'N', 8, "17.12.2022",
       {"44 572 0302X Док-т о передаче прав на инт. собственность L1"_w}, "0302X"},
      {"listed mark", "", 'W', 4, "20.01.2026", {}, ""},
      {"mark W", "", 'W', 2, "20.01.2026", {"44 572 140XX Док-т о передаче прав на инт. собственность L1"_w}, "140XX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    subTables.clear();
    Docs(std::string("row 1 | 03011 | 1 | 01.01.2026\nrow 1 | 04021 | 2 | 02.01.2026\n") + c.rows);
    info.DeclDate = c.date;
    Start();
    // The letter and the bits are written straight into the opened item; no table row of the case
    // carries them.
    Item().MarkLetter = c.mark;
    Item().TradeMarkBits = c.bits;
    Situation();
    // Both codes go into one list, 667 first, so an empty expectation proves that neither was
    // reported.
    Lines found = Coded(667);
    for (const std::string& line : Coded(572)) found.push_back(line);
    EXPECT_EQ(found, c.expected);
    EXPECT_EQ(Item().IpRightsDocCode, c.code);
    ClearFindings();
  }
}

// Situations that come from the procedure, the feature code or the preference. Several stand in
// pairs, in which one more row, requirement or field value makes the finding disappear.
TEST_F(Docs44Test, ProcessingTermsAndPreferences) {
  struct Case {
    const char* name;
    std::function<void(Docs44Test&)> set;
    const char8_t* rows;
    // Only findings of this code are compared; whatever else the situation reports is left aside.
    int code;
    Lines expected;
  };
  // Under procedure 51 the conditions 08011 alone lead to a request for the term 10015, and adding
  // a 10015 row, even without a number, satisfies it. For ship stores the same 10023 row passes or
  // fails by its last field: 21 is reported, 42 is not.
  const Case cases[] = {
      {"processing with its conditions but no term", [](Docs44Test& t) { t.info.Procedure = "51"; },
       u8"row 1 | 08011 | 5\n", 205,
       {"44 205 10015 Заявленный срок переработки L1 [заявленный срок переработки товаров]"_w}},
      {"processing with its term", [](Docs44Test& t) { t.info.Procedure = "51"; },
       u8"row 1 | 08011 | 5\nrow 1 | 10015 | \n", 205, {}},
      {"processing of feature 044 without conditions",
       [](Docs44Test& t) {
         // Neither the conditions nor the term is among the rows, so this one case expects two
         // findings, 08012 before 10013.
         t.info.Procedure = "21";
         t.Item().FeatureCode = "044";
       },
       u8"row 1 | 10023 | 10001000 | | | | | | | | 10001000\n", 205,
       {"44 205 08012 Документ об условиях переработки вне таможенной территории L1 [необходимый документ]"_w,
        "44 205 10013 Запрашиваемый срок переработки L1 [запрашиваемый срок переработки товаров]"_w}},
      {"VAT preference of medicines",
       [](Docs44Test& t) { t.Item().PreferenceCode = "ОООООЛМ"_w; }, u8"", 205,
       {"44 205 07012 № документа от XX-XX-XXXX L1 [рег.удостоверение (НДС на лекарства/медизделия)]"_w}},
      {"VAT preference with its requirement",
       [](Docs44Test& t) {
         t.Item().PreferenceCode = "ОООООЛМ"_w;
         // The preference is the same as in the case before. The only difference is that the item
         // already has a requirement naming 07012, and then the rule adds no finding of its own.
         t.Item().Docs44.push_back(TDoc44{2, "07012", "", 4, nullptr});
       },
       u8"", 205, {}},
      {"a preference without its document", [](Docs44Test& t) { t.Item().PreferenceCode = "ОО01ООО"_w; }, u8"", 282,
       {"44 282 0701? XX № документа от XX-XX-XXXX L1"_w}},
      {"temporary import", [](Docs44Test& t) { t.info.Procedure = "53"; }, u8"", 527,
       {"44 527 10011 Заявленный срок временного ввоза L1"_w}},
      {"ship stores", [](Docs44Test& t) { t.Item().FeatureCode = "010"; }, u8"row 1 | 10023 | | | | | | | | | | | 21\n",
       580, {"44 580 10023 Зксплуатационные/Потребительские/Продаваемые припасы L1"_w}},
      {"ship stores declared", [](Docs44Test& t) { t.Item().FeatureCode = "010"; },
       u8"row 1 | 10023 | | | | | | | | | | | 42\n", 580, {}},
      {"customs warehouse under the new rules",
       [](Docs44Test& t) {
         // 10042 and 10055 are present, so 10053 is the one document left to ask for. The date
         // replaces the 20.01.2026 set by the loop.
         t.info.Procedure = "70";
         t.info.DeclDate = "01.04.2025";
       },
       u8"row 1 | 10042 |\nrow 1 | 10055 |\n", 205,
       {"44 205 10053 Код поста L1 [код поста в регионе деятельности которого находится там.склад]"_w}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    subTables.clear();
    Docs(std::string("row 1 | 03011 | 1 | 01.01.2026\nrow 1 | 04021 | 2 | 02.01.2026\n") + U8(c.rows));
    // The lambdas change the procedure and the date, so each case begins with fresh values;
    // otherwise procedure 51 of the first case would still hold in the preference cases.
    info = TGtdInfo();
    info.DeclDate = "20.01.2026";
    info.AmountChangeDate = "20.01.2026";
    info.Procedure = "40";
    info.DealFeature = "01";
    info.DealNature = "000";
    Start();
    // Runs after Start because many of the lambdas write to the goods item.
    c.set(*this);
    Situation();
    EXPECT_EQ(Coded(c.code), c.expected);
    ClearFindings();
  }
}

// The second goods item of the kit's sample lacks its invoice; the first has
// every document; a declaration by list checks the situation on item 1 only.
TEST_F(Docs44Test, MissingInvoiceOfOneItem) {
  Docs("row 1 | 03011 | 1 | 01.01.2026\nrow 1 | 04021 | 2 | 02.01.2026\nrow 2 | 03011 | 1 | 01.01.2026\n");
  Start(2);
  // The finding does not name its item. It has to come from item 2, as item 1 has its 04021 row.
  Situation(1);
  Situation(2);
  EXPECT_EQ(Found(), Lines{"44 281 04021 № Счета(инвойса) от XX-XX-XXXX L1"_w});
  // The finding of the first half has to go, or the list could not be empty at the end.
  ClearFindings();
  // Tables and item stay the same; this switch alone silences the check of item 2.
  info.ListDeclaring = true;
  Situation(2);
  EXPECT_TRUE(Found().empty());
}

// The freight invoice by the amounts of the linked value declaration (rule
// 5): its goods row of the item, found through the check's index, read only
// under method 1; an item the value declaration lacks has no amounts.
TEST_F(Docs44Test, FreightInvoiceByTheLinkedValueDeclaration) {
  // Item 2 has its method in NMET6 with NMET left blank, and still counts as method 1. Item 4 has
  // a loading cost of 100, but its method 6 keeps the amounts from being used. There is no row 3
  // on purpose.
  const std::string goods = Table("dts/sbrsstc.dbf",
                                  "field G32 N 3\nfield NMET C 1\nfield NMET6 C 1\nfield D17 N 15 2\nfield D18 N 15 2\n"
                                  "row 1 | 1 | | 100 | 0\nrow 2 | | 1 | 0 | 50\nrow 4 | 6 | | 100 | 0\n");
  const std::string head = Table("dts/sbrhead.dbf", "field NMET C 1\nrow 1\n");
  auto linked = std::make_unique<TCheckDoc>();
  linked->KindCode = "DS1";
  linked->Tables = MakeOwned<TDBFBase>(rt);
  ASSERT_TRUE(linked->Tables->OpenTables(false, {head, goods}, ""));
  // The document passes into the ownership of doc, and the local pointer is empty afterwards, so
  // its kind and tables must be set before this line.
  doc.Linked.push_back(std::move(linked));
  std::string rows;
  // All four items get a contract and an invoice, so they differ only in what the value
  // declaration says about them.
  for (int item = 1; item <= 4; ++item)
    rows += "row " + IntToStr(item) + " | 03011 | 1 | 01.01.2026\nrow " + IntToStr(item) + " | 04021 | 2 | 02.01.2026\n";
  Docs(rows);
  Start(4);
  for (int item = 1; item <= 4; ++item) Situation(item);
  // Item 1: the freight cost (D17), an error; item 2: the loading cost
  // (D18) alone, a warning; item 3: no row; item 4: method 6.
  EXPECT_EQ(Coded(280), (Lines{"44 280 04031 № Счета за перевозку(погрузку) от XX-XX-XXXX L1"_w,
                               "44 280 04031 № Счета за перевозку(погрузку) от XX-XX-XXXX L2"_w}));
}

// ---- the codes of an entry ----

TEST_F(Docs44Test, DocumentCodes) {
  // Each case opens its rows, goes to one record and asks whether its code suits the goods, the
  // transport and the date. All findings are compared, so an extra one fails the case.
  struct Case {
    const char* name;
    std::function<void(Docs44Test&)> set;  // after the tables are open
    const char8_t* rows;
    int record;
    Lines expected;
    // Left null, the case has no transport table at all.
    const char* transport = nullptr;
  };
  // The row of box 25 with transport mode 10, the road of the waybill cases; the postal test below
  // uses 40 for air.
  const char* road = "field NGR C 2\nfield VIDTRANS C 2\nrow 25 | 10\n";
  // A waybill 02017 by road is an error on its own, but only a warning once a 02011 row stands
  // beside it, so the check must look at the other rows of the item too.
  const Case cases[] = {
      {"a national document of another country", nullptr, u8"row 1 | 01221 | 5\n", 1,
       {"G441 178 01999 L1 [документа \"01221\"]"_w}},
      {"recycling fee calculation on export", [](Docs44Test& t) { t.info.Direction = "ЭК"_w; },
       u8"row 1 | 10064 | 5\n", 1, {"G441 602 L1 [10064]"}},
      {"certificate code 01191 on 29.08.2021",
       [](Docs44Test& t) {
         t.info.DeclDate = "29.08.2021";
         // The requirement accepts 01191 or any code matching 0140?. From 29.08.2021 the old code
         // is reported, and the pattern appears in the finding as 0140X.
         t.Item().Docs44.push_back(TDoc44{2, "01191,0140?", "", 0, nullptr});
       },
       u8"row 1 | 01191 | 5\n", 1, {"G441 422 0140X L1 @21kr0090"}},
      {"certificate code 01191 on 28.08.2021",
       [](Docs44Test& t) {
         t.info.DeclDate = "28.08.2021";
         t.Item().Docs44.push_back(TDoc44{1, "01191,0140?", "", 0, nullptr});
       },
       u8"row 1 | 01191 | 5\n", 1, {}},
      {"a certificate of scheme 9 as a declaration",
       [](Docs44Test& t) { t.Item().Docs44.push_back(TDoc44{2, "01191,0140?", "", 0, nullptr}); }, u8"row 1 | 01402 | РОСС RU С-CN.АБ12.В.00001\n", 1,
       {"G441 90 01408 L1 @21kr0090"}},
      {"air waybill by road", nullptr, u8"row 1 | 02017 | 5\n", 1, {"G441 575 02011 L1"}, road},
      {"air waybill beside a bill of lading", nullptr, u8"row 1 | 02017 | 5\nrow 1 | 02011 | 6\n", 1,
       {"G441 575 02011 L2"}, road},
      {"origin certificate of Serbia", [](Docs44Test& t) { t.Item().Origin.Code = "RS"; }, u8"row 1 | 06011 | 5\n", 1,
       {"G441 101 06017 L1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    subTables.clear();
    // The lambdas change the date and the direction, so both are set again for each case; the rest
    // of info is left as it is.
    info.DeclDate = "20.01.2026";
    info.Direction = "ИМ"_w;
    Docs(U8(c.rows));
    if (c.transport) SubTable("DBRTRANS.DBF", c.transport);
    Start();
    // Cases without preparation pass nullptr, which makes an empty std::function; calling that
    // would throw.
    if (c.set) c.set(*this);
    Entry(c.record);
    const std::string code = Docs44FieldGTD(unit, "G441");
    // The code check runs only if the first function lets the entry through. Found() holds what
    // either of them reported.
    if (IsDocCodeExpectedGTD(rt, unit, Item(), code)) CheckDocCodeGTD(rt, unit, Item());
    EXPECT_EQ(Found(), c.expected);
    // Looking through the neighbouring rows must not move the table: a caller walking the entries
    // would otherwise go on from the wrong record.
    EXPECT_EQ(unit.Table(TGtdTable::TechD)->RecNo(), c.record);
    ClearFindings();
  }
}

// An air waybill while box 25 names air transport and the item is postal:
// the code expected by the postal mark G32_1 of the goods record, read as
// its box value.
TEST_F(Docs44Test, TransportDocumentByThePostalMark) {
  // The entry is 02011 every time and only the mark changes. МПО asks for 02019 and ЭКГ for 02020,
  // in small letters too; any other text, such as ABC, falls back to the air waybill 02017.
  const struct {
    const char8_t* mark;
    const char* expected;
  } cases[] = {
      {u8"МПО", "G441 575 02019 L1"},
      {u8"ЭКГ", "G441 575 02020 L1"},
      {u8"мпо", "G441 575 02019 L1"},
      {u8"экг", "G441 575 02020 L1"},
      {u8"ABC", "G441 575 02017 L1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    subTables.clear();
    Docs(U8(u8"row 1 | 02011 | 5\n"));
    SubTable("DBRTRANS.DBF", "field NGR C 2\nfield VIDTRANS C 2\nrow 25 | 40\n");
    SubTable("DBRTOVAR.DBF", "field G32 N 3\nfield G32_1 C 3\nrow 1 | " + U8(c.mark) + "\n");
    Start();
    Entry(1);
    if (IsDocCodeExpectedGTD(rt, unit, Item(), "02011")) CheckDocCodeGTD(rt, unit, Item());
    EXPECT_EQ(Found(), Lines{c.expected});
    ClearFindings();
  }
}

// ---- the numbers of an entry ----

TEST_F(Docs44Test, DocumentNumbers) {
  // Numbers checked against registers, the reference of offices and box 29. Unlike in the tests
  // above, set runs before Start here, because it adds tables or changes the header.
  struct Case {
    const char* name;
    std::function<void(Docs44Test&)> set;
    const char8_t* rows;
    Lines expected;
  };
  // A transit number is office/date/number, so 10003000/150126/0000001 fails on its first part. A
  // certificate may be typed in two parts: 10000/000001 matches 10000000001. Where the typed
  // number is not the registered one, the finding names the registered one: for 10000/000002 it
  // shows 10000000001.
  const Case cases[] = {
      {"a licence of another holder", nullptr, u8"row 1 | 01011 | 0011RU26000002 | 06.01.2026\n",
       {"G442 193 0011RU26000001 L1 [лицензии|7700000002]"_w}},
      {"an office not in the reference", nullptr, u8"row 1 | 09013 | 10003000/150126/0000001 | 15.01.2026\n",
       {"G442 120 L1"}},
      {"a foreign office against box 29",
       [](Docs44Test& t) {
         // Box 29 names 10001000, while the document comes from 05401000, an office of KZ in the
         // reference: an error even without international carriage.
         t.SubTable("DBRTRANS.DBF", "field NGR C 2\nfield VIDTRANS C 2\nfield G29 C 8\nrow 29 | | 10001000\n");
       },
       u8"row 1 | 09013 | 05401000/150126/0000001 | 15.01.2026\n", {"G442 628 L1"}},
      {"a domestic office against box 29",
       [](Docs44Test& t) {
         t.SubTable("DBRTRANS.DBF", "field NGR C 2\nfield VIDTRANS C 2\nfield G29 C 8\nrow 29 | | 10001000\n");
         // For a domestic office this flag decides. With it, 10002000 against 10001000 is a
         // warning; the next case has the same tables without it and expects nothing.
         t.info.InternationalCarriage = true;
       },
       u8"row 1 | 09013 | 10002000/150126/0000001 | 15.01.2026\n", {"G442 628 L2"}},
      {"a domestic office without carriage",
       [](Docs44Test& t) {
         t.SubTable("DBRTRANS.DBF", "field NGR C 2\nfield VIDTRANS C 2\nfield G29 C 8\nrow 29 | | 10001000\n");
       },
       u8"row 1 | 09013 | 10002000/150126/0000001 | 15.01.2026\n", {}},
      {"an operator's certificate in two parts", nullptr, u8"row 1 | 09011 | 10000/000001 | 01.02.2020\n", {}},
      {"an operator's certificate not registered", nullptr, u8"row 1 | 09011 | 10000/000002 | 01.02.2020\n",
       {"G442 101 10000000001 L1"}},
      {"an operator's certificate of another", [](Docs44Test& t) { t.header = StringReplace(t.header, "7700000001 | \n", "7700000003 | \n"); },
       u8"row 1 | 09011 | 10000000009 | 01.02.2021\n", {"G442 193 L1 [свидетельства УЭО|7700000009]"_w}},
      // A register served by the database: its texts as typed, padded to the
      // column's width, read trimmed and in capitals.
      {"an operator's certificate served by the database",
       [](Docs44Test& t) { t.Serve("7700000061", "7700000061  ", "Действует   "_w); },
       u8"row 1 | 09011 | 10000/000061 | 01.02.2020\n", {}},
      {"a suspended certificate served by the database",
       [](Docs44Test& t) { t.Serve("7700000062", "7700000062", "Приостановлено  "_w); },
       u8"row 1 | 09011 | 10000/000062 | 01.02.2020\n", {"G442 396 L1 [Приостановлено]"_w}},
      {"a bill of lading in Cyrillic", nullptr, u8"row 1 | 02011 | АБВ123 | 05.01.2026\n", {"G442 7 L1"}},
      {"a number of 254 characters", nullptr, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    subTables.clear();
    info = TGtdInfo();
    info.DeclDate = "20.01.2026";
    info.AmountChangeDate = "20.01.2026";
    // Some cases replace the declarant in the header by searching for 7700000001. Without the
    // saved copy the next replacement would find nothing to replace.
    const std::string savedHeader = header;
    // The case without rows gets its single row here: a number of 254 characters, which must pass
    // without a finding.
    Docs(c.rows ? U8(c.rows)
                : "row 1 | 04021 | " + std::string(254, 'X') + " | 05.01.2026\n");
    if (c.set) c.set(*this);
    Start();
    Entry(1);
    const std::string code = Docs44FieldGTD(unit, "G441");
    CheckDocNumberGTD(rt, unit, Item(), code);
    // Only findings on the number box are kept; those on other boxes do not count in this test.
    Lines found;
    for (const std::string& line : Found())
      if (line.rfind("G442 ", 0) == 0) found.push_back(line);
    EXPECT_EQ(found, c.expected);
    header = savedHeader;
    ClearFindings();
    rt.GTDSetup.SqlRef.clear();
    rt.RefDatabase.reset();
    // Writes the offices anew for the next case: two of RU and one of KZ. 10003000 must stay out,
    // as the case of the unknown office relies on it.
    RefTable("tam.dbf", U8(u8"field Code C 8\nfield STRANA2 C 2\nrow 10001000 | RU\nrow 10002000 | RU\n"
                           u8"row 05401000 | KZ\n"));
  }
}

// An office whose row of the reference was closed before the transit: 134.
TEST_F(Docs44Test, OfficeClosedBeforeTheTransit) {
  // The office is in the reference, but its row ended on 31.12.2020 and the transit is of
  // 15.01.2026. That gives 134, where an office with no row at all gives 120.
  RefTable("tam.dbf", U8(u8"field Code C 8\nfield STRANA2 C 2\nfield DBEGIN D\nfield DEND D\n"
                         u8"row 10003000 | RU | 01.01.2010 | 31.12.2020\n"));
  Docs("row 1 | 09013 | 10003000/150126/0000001 | 15.01.2026\n");
  Start();
  Entry(1);
  CheckDocNumberGTD(rt, unit, Item(), "09013");
  EXPECT_EQ(Found(), Lines{"G442 134 L1"});
}

// Without the reference of customs offices the office cannot be checked.
TEST_F(Docs44Test, NoReferenceOfOffices) {
  // Removed before Start, so the check finds no reference when it runs. The result is code 3 and
  // not 120, which would blame the office itself.
  DeleteOneFile(dir.File("ref/tam.dbf"));
  Docs("row 1 | 09013 | 10003000/150126/0000001 | 15.01.2026\n");
  Start();
  Entry(1);
  CheckDocNumberGTD(rt, unit, Item(), "09013");
  EXPECT_EQ(Found(), Lines{"G442 3 L1"});
}

TEST_F(Docs44Test, NotificationNumbersGoToTheRegister) {
  Docs("row 1 | 01092 | 123-456 | 05.01.2026\n");
  Start();
  Entry(1);
  CheckDocNumberGTD(rt, unit, Item(), "01092");
  // The register keeps the box it was asked about; one entry must lead to exactly one request.
  EXPECT_EQ(db->notifications, Lines{"G442"});
}

// A thousand transit declarations of one goods item, each with another
// domestic office: every one is examined once.
TEST_F(Docs44Test, ManyTransitDeclarations) {
  std::string rows;
  // Starting from 1000000 keeps the last part at seven digits for all rows, up to 1000999, as in
  // the other transit numbers.
  for (int i = 0; i < 1000; ++i) rows += "row 1 | 09013 | 10002000/150126/" + IntToStr(1000000 + i) + " | 15.01.2026\n";
  Docs(rows);
  Start();
  Entry(1);
  CheckDocNumberGTD(rt, unit, Item(), "09013");
  // One call made on the first entry has to go through all thousand rows. The exact count shows
  // that no row was skipped or examined twice.
  EXPECT_EQ(unit.TransitDocsExamined, 1000);
  EXPECT_FALSE(unit.TransitBorderOffice);
  EXPECT_EQ(unit.Table(TGtdTable::TechD)->RecNo(), 1);
}

// The name of a document must contain one of the words set for its code, in any case of letters:
// "Схема сборки" passes for 09021 by "схем", "ПАСПОРТ" does not. Rows 3 and 4 have the same code
// and name; only the archive's answer separates them.
TEST_F(Docs44Test, DocumentNames) {
  Docs(U8(u8"row 1 | 09021 | 1 | 05.01.2026 | ПАСПОРТ | | | | | | | | | ../../etc/passwd\n"
          u8"row 1 | 09021 | 1 | 05.01.2026 | Схема сборки\n"
          u8"row 1 | 09022 | 1 | 05.01.2026 | Паспорт | | | | | | | | | C:\\\\x\\\\y.xml\n"
          u8"row 1 | 09022 | 1 | 05.01.2026 | Паспорт | | | | | | | | | 3f2504e0-4f89-11d3-9a0c-0305e82c3301.xml\n"));
  Start();
  // With an empty answer the archive knows none of the first three files, so their names alone
  // decide.
  db->archId = "";
  for (int record : {1, 2, 3}) {
    Entry(record);
    CheckDocNameGTD(rt, unit, Docs44FieldGTD(unit, "G441"));
  }
  // Now the archive knows the file of row 4, and the name that failed in row 3 is accepted. The
  // request leaves out the .xml here, while y.xml keeps its own.
  db->archId = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
  Entry(4);
  CheckDocNameGTD(rt, unit, "09022");
  EXPECT_EQ(Found(), (Lines{"G444 112 L1 [“схем”,“чертеж”,\"чертёж”,“рисун”]"_w,
                            "G444 112 L1 [“технич”,“технологич”,“каталог”]"_w}));
  // Only the file-name part of ED_ID reached the archive.
  EXPECT_EQ(db->asked, (Lines{"passwd.ARCHDOCID", "y.xml.ARCHDOCID", "3f2504e0-4f89-11d3-9a0c-0305e82c3301.ARCHDOCID"}));
}

// ---- the dates, payments and signs of an entry ----

TEST_F(Docs44Test, DatesValidityPaymentsAndSigns) {
  // 5010 is listed as a payment, so the finding 298 below is about the goods item not being
  // charged it and not about an unknown code.
  RefTable("47_1.Dbf", "field Code C 4\nrow 1010\nrow 2010\nrow 5010\n");
  struct Case {
    const char* name;
    std::function<void(Docs44Test&)> set;
    const char8_t* row;
    // The check to run. The lambdas below give four checks with different parameters one
    // signature, so that a single table can hold cases for all of them.
    std::function<void(Docs44Test&, const std::string&)> run;
    Lines expected;
  };
  auto date = [](Docs44Test& t, const std::string& code) { CheckDocDateGTD(t.rt, t.unit, t.Item(), code); };
  auto validity = [](Docs44Test& t, const std::string& code) {
    // The last argument depends on the code alone. The validity cases use 01401 and 04021, neither
    // of which is in the list.
    CheckDocValidityGTD(t.rt, t.unit, t.Item(), code, InListGTD(code, "01011,01092,10052,08012"));
  };
  // Code 204 in the catalogue: reported or not, and at which level.
  auto catalogue204 = [](Docs44Test& t, const char* enabled, const char* level) {
    // Enabled and Levels are parallel lists, so one index serves both. The catalogue must contain
    // 204, as the index is used without a test.
    const auto at = static_cast<std::size_t>(t.rt.ErrorStrings.IndexOfCode(204));
    t.rt.ErrorStrings.Enabled[at] = enabled;
    t.rt.ErrorStrings.Levels[at] = level;
  };
  auto payment = [](Docs44Test& t, const std::string& code) { CheckPreferencePaymentGTD(t.rt, t.unit, t.Item(), code); };
  // The last argument is the number of the declaration under which the document is archived. It is
  // empty here, while signInArchive passes the number of another declaration.
  auto sign = [](Docs44Test& t, const std::string& code) { CheckPresentationSignGTD(t.rt, t.unit, t.Item(), code, ""); };
  auto signInArchive = [](Docs44Test& t, const std::string& code) {
    CheckPresentationSignGTD(t.rt, t.unit, t.Item(), code, "10000000/100126/0000001");
  };
  // With a declaration of 20.01.2026 an origin certificate of 20.01.2025 is a full year old and
  // reported; one of 21.01.2025 is not. For conformity documents the letter in the number sets the
  // level of a missing end date: Д gives a warning, С an error. The issue date 25.01.2026 breaks
  // two rules at once: 204 is kept while it is an error, 157 once 204 is switched off or only a
  // warning.
  const Case cases[] = {
      {"a licence of another date", nullptr, u8"row 1 | 01011 | 0011RU26000001 | 07.01.2026\n", date,
       {"G443 5 05.01.2026 L1 [01011]"}},
      {"an origin certificate of one year", nullptr, u8"row 1 | 06011 | 1 | 20.01.2025\n", date, {"G443 640 L1 [06011]"}},
      {"an origin certificate of a year less a day", nullptr, u8"row 1 | 06011 | 1 | 21.01.2025\n", date, {}},
      // A year after 29 February is 28 February of the next year.
      {"an origin certificate of 29 February, a year and two days",
       [](Docs44Test& t) { t.info.DeclDate = "02.03.2025"; }, u8"row 1 | 06013 | 1 | 29.02.2024\n", date,
       {"G443 640 L1 [06013]"}},
      {"an origin certificate of 29 February, one year",
       [](Docs44Test& t) { t.info.DeclDate = "28.02.2025"; }, u8"row 1 | 06017 | 1 | 29.02.2024\n", date,
       {"G443 640 L1 [06017]"}},
      {"an origin certificate of 29 February, a year less a day",
       [](Docs44Test& t) { t.info.DeclDate = "27.02.2025"; }, u8"row 1 | 06011 | 1 | 29.02.2024\n", date, {}},
      {"an origin certificate of 29 February, four years",
       [](Docs44Test& t) { t.info.DeclDate = "29.02.2028"; }, u8"row 1 | 06011 | 1 | 29.02.2024\n", date,
       {"G443 640 L1 [06011]"}},
      {"a date after the declaration", nullptr, u8"row 1 | 04021 | 1 | 21.01.2026\n", date, {"G443 157 19.01.2026 L1 [04021]"}},
      {"a date of zeros", nullptr, u8"row 1 | 04021 | 1 | 00.00.0000\n", date, {}},
      {"a transit declaration of another date", nullptr, u8"row 1 | 09013 | 10001000/150126/0000001 | 16.01.2026\n", date,
       {"G443 792 15.01.2026 L1 [09013]"}},
      {"a declaration of conformity without its end", nullptr,
       u8"row 1 | 01401 | ЕАЭС N RU Д-CN.АБ12.В.00001/19 | 05.01.2026\n", validity, {"G447 85 L2"}},
      {"a certificate without its end", nullptr, u8"row 1 | 01401 | ЕАЭС N RU С-CN.АБ12.В.00001 | 05.01.2026\n", validity,
       {"G447 85 L1"}},
      {"a certificate ending too soon", nullptr,
       u8"row 1 | 01401 | ЕАЭС N RU С-CN.АБ12.В.00001 | 05.01.2026 | | | 05.01.2026 | 22.01.2026\n", validity,
       {"G447 207 L1 [3]"}},
      // The issue date after the document's date and after the declaration's:
      // two rules, the more severe finding kept, 157 without 204.
      {"an issue date after the document's and the declaration's", nullptr,
       u8"row 1 | 04021 | 1 | 27.01.2026 | | | 25.01.2026\n", validity, {"G446 204 L1"}},
      {"an issue date after both, 204 switched off", [&](Docs44Test& t) { catalogue204(t, "0", "1"); },
       u8"row 1 | 04021 | 1 | 27.01.2026 | | | 25.01.2026\n", validity, {"G446 157 L1"}},
      {"an issue date after both, 204 a warning", [&](Docs44Test& t) { catalogue204(t, "1", "2"); },
       u8"row 1 | 04021 | 1 | 27.01.2026 | | | 25.01.2026\n", validity, {"G446 157 L1"}},
      {"an issue date after the document's only, 204 a warning", [&](Docs44Test& t) { catalogue204(t, "1", "2"); },
       u8"row 1 | 04021 | 1 | 12.01.2026 | | | 10.01.2026\n", validity, {"G446 204 L2"}},
      {"an issue date after the declaration's only", nullptr, u8"row 1 | 04021 | 1 | 05.01.2026 | | | 25.01.2026\n",
       validity, {"G446 157 L1"}},
      {"a fee preference while box 36 shows none",
       [](Docs44Test& t) { t.Item().PreferenceCode = "ООООО--"_w; },
       u8"row 1 | 07011 | 1 | 05.01.2026 | | 1010\n", payment, {"G440 286 L1 [сборам]"_w}},
      {"a payment the goods item is not charged", nullptr, u8"row 1 | 07011 | 1 | 05.01.2026 | | 5010\n", payment,
       {"G440 298 L1"}},
      {"a fee preference document presented on paper", nullptr, u8"row 1 | 07011 | 1 | 05.01.2026 | | | | | 1\n", sign,
       {"G4403 612 0 L2"}},
      // A payment document presented with the sign "0" passes its own sign
      // rule and goes on to the later ones.
      {"a deferred payment document with the sign 0", nullptr, u8"row 1 | 10011 | | | | | | | 0 | 25.01.2026\n", sign,
       {"G4403 611 3 L1"}},
      {"a payment document with the sign 0 in the archive of another declaration",
       [](Docs44Test& t) { t.db->connected = true; }, u8"row 1 | 10011 | | | | | | | 0\n", signInArchive,
       {"G4403 604 2 L1 [10000000/100126/0000001|признак /2]"_w}},
      {"a certificate on paper in an electronic declaration",
       [](Docs44Test& t) { t.info.FormKind = "ЭД"_w; },
       u8"row 1 | 01401 | POCC CN.АЯ46.В00001 | 05.01.2026 | | | | | 1\n", sign, {"G4403 612 0 L2"}},
      {"an archive document of another declaration",
       [](Docs44Test& t) { t.db->connected = true; },
       u8"row 1 | 03011 | 1 | 05.01.2026 | | | | | 1\n", signInArchive,
       {"G4403 604 2 L1 [10000000/100126/0000001|признак /2]"_w}},
      {"an electronic declaration's paper document",
       [](Docs44Test& t) { t.info.FormKind = "ЭД"_w; },
       u8"row 1 | 03011 | 1 | 05.01.2026 | | | | | 1\n", sign, {"G4403 610 0 L1 @19a09610"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    subTables.clear();
    info = TGtdInfo();
    info.DeclDate = "20.01.2026";
    // The archive cases connect the database, so it is disconnected again for the others.
    db->connected = false;
    Docs(U8(c.row));
    Start();
    // Puts 204 back to an enabled error before the case has its say; in the other order the
    // settings of the case would be lost.
    catalogue204(*this, "1", "1");
    if (c.set) c.set(*this);
    Entry(1);
    // The code is read from the opened record, so a case gives it only once, in its row.
    c.run(*this, Docs44FieldGTD(unit, "G441"));
    EXPECT_EQ(Found(), c.expected);
    ClearFindings();
  }
}

// Without the list of documents the checks must still run to the end. The code 01221, which
// DocumentCodes expects to be reported, is let through here, as there is nothing to compare it
// with.
TEST_F(Docs44Test, MissingReferences) {
  DeleteOneFile(dir.File("ref/doc_44.dbf"));
  Docs("row 1 | 01221 | 5 | 05.01.2026\n");
  info.PaidContract = true;
  info.DealFeature = "06";
  info.ContractRate = 0;
  info.ContractUsdRate = 0;
  // A date in 2017 selects the limit in dollars, and with the rate at zero that rule has to stay
  // silent, hence no 205 at the end.
  info.AmountChangeDate = "01.01.2017";
  Start();
  Situation();
  Entry(1);
  EXPECT_TRUE(IsDocCodeExpectedGTD(rt, unit, Item(), "01221"));
  CheckDocCodeGTD(rt, unit, Item());
  CheckDocDateGTD(rt, unit, Item(), "01221");
  CheckDocNumberGTD(rt, unit, Item(), "01221");
  EXPECT_TRUE(Coded(205).empty());
}

}  // namespace
}  // namespace ferian::testing
