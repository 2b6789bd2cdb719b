// The transit declaration's check through its entry on kit-built tables: the
// main parameters, the box rules in the gate's order, the participants list
// and the transport table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "checklib/declaration/payments.h"
#include "checklib/goods/goodstexts.h"
#include "checklib/nomenclature/tnfkit.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/refs/refdb.h"
#include "tests/checks/transit_value/transit_fixture.h"
#include "tests/support/authority_date_cases.h"
#include "tests/support/families.h"
#include "tests/support/test_paths.h"
#include "tests/support/u8_text.h"

using namespace ferian;
using namespace ferian::testing;
using namespace std::string_literals;

namespace {

using TFields = std::vector<std::pair<const char*, std::string>>;

class TransitTest : public TransitFixture {
 protected:
  // A fresh declaration: the header's date, no sub-table, no finding.
  void Reset() {
    doc.Errors.ClearDocErrors();
    doc.Holder.reset();
    subTables.clear();
    // Every header field the rules read, empty but for the date.
    headerFields.clear();
    for (const char* field :
         {"G07",    "G011",   "G0121",  "STEPCTRL", "G0231",  "G0831",    "G15A",  "G15",    "G17A",   "G17B",
          "G032",   "G040",   "G04",    "G05",      "G06",    "G071",     "G073",  "G180",   "G182",   "G19",
          "G210",   "G212",   "G221",   "G222",     "G23",    "G230",     "G090",  "G091",   "G092",   "G093CITY",
          "G0931",  "G140",   "G141",   "G142",     "G1431",  "DRV41",    "DRV41NM", "DRV41MDNM", "DRV47", "DRV4CC",
          "G541",   "G541D",  "G5411",  "G5411D",   "G5441",  "G5441NM",  "G5441MDNM", "G5442", "G5443", "G5444",
          "G5445",  "G5446",  "G5447",  "G5451",    "G5451A", "G54521",   "G54522", "G54523", "G5453",  "G542"})
      headerFields[field] = "";
    headerFields["G072"] = "20.01.2026";
    Select(kTransitBoxes);
    rt.EdVersion = "AUTO";
    rt.ParamString.clear();
    rt.CheckAborted = false;
    rt.pump.reset();
    rt.GTDSetup.IntelW = false;
  }
  void SetAll(const TFields& fields) {
    for (const auto& [field, value] : fields) headerFields[field] = value;
  }
  // Box-44 records "G32 | G4402 | G44020 | G444".
  void Docs44(std::initializer_list<std::string> rows) {
    std::string text = "field G32 N 3\nfield G4402 C 2\nfield G44020 C 1\nfield G444 C 60\n";
    for (const std::string& row : rows) text += "row " + row + "\n";
    SubTable("DBRTECHD.DBF", text);
  }
  std::vector<std::string> WithCodes(std::initializer_list<int> codes) const {
    std::vector<std::string> found;
    for (int i = 0; i < Findings(); ++i)
      for (int code : codes)
        if (Finding(i).Code == code) found.push_back(Line(Finding(i)));
    return found;
  }
};

using TLines = std::vector<std::string>;

}  // namespace

TEST_F(TransitTest, MainParametersTakeTheRatesAndTotals) {
  struct Case {
    const char* currency;
    const char* rate;
    const char* declDate;
    const char* code;
    double currencyRate, refRate;
    int units;
    const char* rateDate;
  } cases[] = {
      {"", "", "20.01.2026", "RUB", 1, 1, 1, "20.01.2026"},            // national currency
      {"USD", "80", "20.01.2026", "USD", 80, 78.315, 1, "20.01.2026"},  // declared rate kept
      {"USD", "", "20.01.2026", "USD", 78.315, 78.315, 1, "20.01.2026"},  // the reference's rate taken
      {"CNY", "", "20.01.2026", "CNY", 110.5, 110.5, 10, "20.01.2026"},   // rate of ten units
      {"JPY", "0.5", "20.01.2026", "JPY", 0.5, 0.5, 1, "20.01.2026"},     // no reference rate: the declared
      {"JPY", "", "20.01.2026", "JPY", 1, 1, 1, "20.01.2026"},            // neither: 1.0
      {"KRW", "", "20.01.2026", "KRW", 0.05, 0.05, 1, "20.01.2026"},      // a row of no units: one unit
      {"XYZ", "3", "20.01.2026", "RUB", 1, 1, 1, "20.01.2026"},           // unknown currency: national
      {"", "", "31.02.2026", "RUB", 1, 1, 1, "20.01.2026"},               // no date: today
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.currency) + " " + c.rate + " " + c.declDate);
    Reset();
    Select("");
    SetAll({{"G221", c.currency}, {"G23", c.rate}, {"G072", c.declDate}});
    Goods({"1 | 1111111111 | 1.00005 | 0", "2 | 2222222222 | 2 | 0"});
    Run();
    const TTDInfo& info = Info();
    EXPECT_EQ(info.CurrencyCode, c.code);
    EXPECT_DOUBLE_EQ(info.CurrencyRate, c.currencyRate);
    EXPECT_DOUBLE_EQ(info.RefCurrencyRate, c.refRate);
    EXPECT_EQ(info.CurrencyUnits, c.units);
    EXPECT_EQ(info.RateDate, c.rateDate);
    EXPECT_EQ(info.DeclDate, "20.01.2026");
    EXPECT_DOUBLE_EQ(info.InvoiceTotal, 3.0001);
    EXPECT_DOUBLE_EQ(info.UsdRate, 78.315);
    EXPECT_EQ(rt.CheckState.UsdText, "78.3150");
    EXPECT_EQ(rt.CheckState.EurText, "91.0000");
    EXPECT_EQ(Findings(), 0);
  }
}

// After the newest rates of the references the dollar and the euro are taken
// on the date of their newest rate.
TEST_F(TransitTest, DollarAndEuroFallBackToTheNewestRate) {
  Reset();
  Select("");
  SetAll({{"G072", "25.01.2026"}});
  Run();
  EXPECT_DOUBLE_EQ(Info().UsdRate, 78.315);
  EXPECT_EQ(Info().UsdRateDate, "20.01.2026");
  EXPECT_DOUBLE_EQ(Info().EurRate, 91);
  EXPECT_EQ(Info().EurRateDate, "20.01.2026");
}

// A box asked as a whole number (or a number) is tested as one even when it
// is empty. With the box's findings kept apart (not merged into the first of
// its place), both codes show.
TEST_F(TransitTest, EmptyNumberBoxesAreNoNumberEither) {
  const struct {
    const char* box;
    TFields fields;
    std::vector<std::string> goods;
    std::string_view watch;
    TLines expected;
  } cases[] = {
      {"5", {{"G05", ""}}, {}, "G05", {"G05 1", "G05 8"}},
      {"4", {{"G072", "01.03.2025"}, {"G04", "1"}, {"G040", ""}}, {}, "G040", {"G040 1", "G040 8"}},
      {"22", {{"G07", "ИМ"_w}, {"G221", "RUB"}, {"G222", ""}}, {"1 | 1 | 150 | 0"}, "G222", {"G222 1", "G222 8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    Reset();
    Select(c.box);
    SetAll(c.fields);
    if (!c.goods.empty()) Goods({c.goods.front()});
    rt.NoMergeBoxes += ",G05,G040,G222";
    Run();
    TLines found = On({c.watch});
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.expected);
  }
}

// The transport table of an older format, without the kind of line (MTHTRANS).
constexpr const char* kTransportWithoutLine =
    "field NGR C 2\nfield NTRANS C 40\nfield NTRANS1 C 40\nfield NTRANS2 C 40\nfield ACTIVEID C 40\n"
    "field VIDTRANS C 2\nfield G32 N 3\n";

TEST_F(TransitTest, HeaderBoxRulesFirstMatchingRows) {
  const std::string oldDate = "01.03.2025";
  struct Case {
    const char* box;
    TFields fields;
    std::vector<std::string> goods;
    std::vector<std::string> transport;
    std::vector<std::string_view> watch;
    TLines expected;
    const char* transportLayout = kTransportLayout;
    const char* lacking = "";  // a header field the table lacks (an older format)
  } cases[] = {
      // Box 1.
      {"1", {{"G07", ""}, {"G011", "ИМ"_w}}, {}, {}, {"G07", "G011"}, {"G07 1", "G011 101 "s + "ТТ"_w}},
      // G011 is read as its box value: "тт" begins with "Т".
      {"1", {{"G07", "ИМ"_w}, {"G011", "тт"_w}}, {}, {}, {"G011"}, {}},
      {"1", {{"G07", "ИМ"_w}, {"G011", "ит"_w}}, {}, {}, {"G011"}, {"G011 101 "s + "ТТ"_w}},
      // Box 2: the first row whose condition and test hold.
      {"2", {{"G07", "ЭК"_w}, {"G0231", "DE"}}, {}, {}, {"G0231"}, {"G0231 119 {"s + "отправителя"_w + "}"}},
      {"2", {{"G07", "ТР"_w}, {"G0231", "KZ"}}, {}, {}, {"G0231"}, {"G0231 138 {"s + "Код страны отправителя"_w + "}"}},
      {"2", {{"G07", "ИМ"_w}, {"G0231", "DE"}, {"G15A", "CN"}}, {}, {}, {"G0231"}, {"G0231 685 CN"}},
      {"2", {{"G07", "ЭК"_w}, {"G0231", "KZ"}, {"G15A", "CN"}}, {}, {}, {"G0231"}, {"G0231 685 CN"}},
      {"2", {{"G07", "ИМ"_w}, {"G0231", "CN"}, {"G15A", "CN"}}, {}, {}, {"G0231"}, {}},
      // Box 8.
      {"8", {{"G07", "ИМ"_w}, {"G0831", "DE"}}, {}, {}, {"G0831"}, {"G0831 119 {"s + "получателя"_w + "}"}},
      {"8", {{"G07", "ТР"_w}, {"G0831", "KZ"}}, {}, {}, {"G0831"}, {"G0831 138 {"s + "Код страны получателя"_w + "}"}},
      {"8", {{"G07", "ЭК"_w}, {"G0831", "DE"}, {"G17A", "CN"}}, {}, {}, {"G0831"}, {"G0831 686 CN"}},
      // Box 15.
      {"15", {{"G07", "ЭК"_w}, {"G15A", "DE"}, {"G15", "ГЕРМАНИЯ"_w}}, {}, {}, {"G15A", "G15"},
       {"G15A 119 RU {"s + "отправления"_w + "}", "G15 101 "s + "РОССИЯ"_w}},
      {"15", {{"G07", "ЭК"_w}, {"G15A", "KZ"}, {"G15", "КАЗАХСТАН"_w}}, {}, {}, {"G15A", "G15"}, {}},
      {"15", {{"G07", "ЭК"_w}}, {}, {}, {"G15A", "G15"}, {"G15A 1 RU", "G15 1 "s + "РОССИЯ"_w}},
      {"15", {{"G07", "ИМ"_w}, {"G15A", "KZ"}, {"G15", "КАЗАХСТАН"_w}}, {}, {}, {"G15A"},
       {"G15A 119 {"s + "отправления"_w + "}"}},
      {"15", {{"G07", "ИМ"_w}, {"G15A", "00"}}, {}, {}, {"G15A"}, {"G15A 119 {"s + "отправления"_w + "}"}},
      {"15", {{"G07", "ИМ"_w}, {"G15A", "EU"}}, {}, {}, {"G15A"}, {"G15A 118"}},
      // The code is read as its box value: "eu" is "EU", "cs" is "CS".
      {"15", {{"G07", "ИМ"_w}, {"G15A", "eu"}, {"G15", "ЕВРОСОЮЗ"_w}}, {}, {}, {"G15A"}, {"G15A 118"}},
      {"15", {{"G07", "ИМ"_w}, {"G15A", "cs"}, {"G15", "СЕРБИЯ"_w}}, {}, {}, {"G15A"},
       {"G15A 119 RS {"s + "отправления"_w + "}"}},
      {"15", {{"G07", "ИМ"_w}, {"G15A", "CS"}, {"G15", "СЕРБИЯ"_w}}, {}, {}, {"G15A"},
       {"G15A 119 RS {"s + "отправления"_w + "}"}},
      {"15", {{"G07", "ИМ"_w}}, {}, {}, {"G15A", "G15"}, {"G15A 1", "G15 1"}},
      // Box 17.
      {"17", {{"G07", "ИМ"_w}}, {}, {}, {"G17A", "G17B"}, {"G17A 1 RU", "G17B 1 "s + "РОССИЯ"_w}},
      {"17", {{"G07", "ЭК"_w}, {"G17A", "KZ"}, {"G17B", "КАЗАХСТАН"_w}}, {}, {}, {"G17A"},
       {"G17A 119 {"s + "назначения"_w + "}"}},
      // Box 3 under the old rules only.
      {"3", {{"G072", oldDate}}, {"1 | 1 | 1 | 0", "1 | 1 | 1 | 0", "1 | 1 | 1 | 0"}, {}, {"G032"}, {"G032 1 2"}},
      {"3", {}, {"1 | 1 | 1 | 0", "1 | 1 | 1 | 0", "1 | 1 | 1 | 0"}, {}, {"G032"}, {}},
      // Box 4.
      {"4", {{"G04", "2"}}, {}, {}, {"G04", "G040"}, {"G04 124 {4}"}},
      {"4", {{"G072", oldDate}, {"G04", "-1"}, {"G040", ""}}, {}, {}, {"G04", "G040"}, {"G040 1", "G04 116"}},
      // Box 5.
      {"5", {{"G05", "2"}}, {"1 | 1 | 1 | 0", "1 | 1 | 1 | 0", "1 | 1 | 1 | 0"}, {}, {"G05"}, {"G05 101 3"}},
      {"5", {{"G05", ""}}, {}, {}, {"G05"}, {"G05 1"}},
      {"5", {{"G05", "2.5"}}, {}, {}, {"G05"}, {"G05 98"}},
      {"5", {{"G05", "2"}, {"G0121", "МПО"_w}}, {"1 | 1 | 1 | 0", "1 | 1 | 1 | 0"}, {}, {"G05"},
       {"G05 715 1 {"s + "МПО"_w + "}"}},
      {"5", {{"G072", oldDate}, {"G05", "2"}, {"G0121", "МПО"_w}}, {"1 | 1 | 1 | 0"}, {}, {"G05"}, {"G05 101 1"}},
      // Box 6.
      {"6", {{"G06", ""}}, {"2 | 1 | 1 | 0", "3 | 1 | 1 | 0"}, {}, {"G06"}, {"G06 1 5"}},
      {"6", {{"G06", "4"}}, {"2 | 1 | 1 | 0", "3 | 1 | 1 | 0"}, {}, {"G06"},
       {"G06 137 5 {"s + "Общее кол-во мест"_w + "}"}},
      {"6", {{"G06", "4"}}, {"0 | 1 | 1 | 0"}, {}, {"G06"}, {"G06 567 0"}},
      {"6", {{"G06", "3"}}, {}, {"26 | | | | | | 72"}, {"G06"}, {"G06 673 0"}},
      // Box 7.
      {"7", {{"G071", "10702020"}, {"G073", "123"}, {"G072", ""}}, {}, {}, {"G073", "G072"},
       {"G073 115", "G072 1 20.01.2026"}},
      {"7", {{"G071", "10702020"}, {"G073", "0000001"}, {"G072", "19.01.2026"}}, {}, {}, {"G071", "G073", "G072"},
       {"G072 335 20.01.2026"}},
      // A box the header lacks gets no finding on itself.
      {"7", {{"G071", "10702020"}, {"G072", "20.01.2026"}}, {}, {}, {"G073"}, {}, kTransportLayout, "G073"},
      {"7", {{"G071", "10702020"}, {"G073", "0000001"}}, {}, {}, {"G072"}, {}, kTransportLayout, "G072"},
      // Box 18.
      {"18", {}, {}, {}, {"18", "G180", "G182"}, {"18 123 {18 ("s + "Номера ТС при отправлении/прибытии"_w + ")}"}},
      {"18", {{"G180", ""}, {"G182", ""}}, {}, {"18 | A111AA77", "18 | A111AA77", "26 | | | | | | 30"},
       {"G180", "G182", "NTRANS"},
       {"G180 1 2", "G182 1 00",
        "NTRANS 126 {"s + "номера транспортного средства"_w + "}"}},
      // The same number in other letters is a repeat too.
      {"18", {{"G180", "2"}, {"G182", "RU"}}, {}, {"18 | A111AA77", "18 | a111aa77", "26 | | | | | | 30"},
       {"G180", "G182", "NTRANS"}, {"NTRANS 126 {"s + "номера транспортного средства"_w + "}"}},
      {"18", {{"G180", "5"}, {"G182", "RU"}}, {}, {"18 | A111AA77", "18 | B222BB77", "26 | | | | | | 30"},
       {"G180", "G182", "NTRANS"}, {"G180 101 2"}},
      {"18", {{"G180", "1"}, {"G182", "RU"}}, {}, {"18 | A111AA77 | | | | 1", "26 | | | | | | 30"},
       {"MTHTRANS"}, {"MTHTRANS 694"}},
      // A header without the count has nothing of it to check.
      {"18", {{"G182", "RU"}}, {}, {"18 | A111AA77", "26 | | | | | | 30"}, {"G180"}, {}, kTransportLayout, "G180"},
      // Box 19 (old rules).
      {"19", {{"G072", oldDate}, {"G19", "1"}}, {}, {}, {"G19"}, {"G19 340 0"}},
      {"19", {{"G19", "1"}}, {}, {}, {"G19"}, {}},
      {"19", {{"G072", oldDate}}, {}, {}, {"G19"}, {}, kTransportLayout, "G19"},
      // Box 21 (old rules): the kind of box 25 is a fixed installation.
      {"21", {{"G072", oldDate}, {"G210", "1"}, {"G212", "RU"}}, {}, {"21 | X1 | | | | 3", "25 | | | | | | 72"},
       {"MTHTRANS"}, {"MTHTRANS 101 "s + "4-линия электропередачи"_w}},
      {"21", {{"G072", oldDate}, {"G210", "1"}, {"G212", "RU"}}, {}, {"21 | X1", "25 | | | | | | 72"},
       {"MTHTRANS"}, {"MTHTRANS 1 "s + "4-линия электропередачи"_w}},
      // A table without the field of the kind of line has nothing to say of it.
      {"21", {{"G072", oldDate}, {"G210", "1"}, {"G212", "RU"}}, {}, {"21 | X1", "25 | | | | | 72"},
       {"MTHTRANS"}, {}, kTransportWithoutLine},
      {"21", {{"G072", oldDate}, {"G210", "1"}}, {}, {}, {"G210", "G212"},
       {"G210 2 <clear> {21 \""s + "ТРАНСПОРТНОЕ СРЕДСТВО НА ГРАНИЦЕ"_w + "\"}"}},
      // Box 22.
      {"22", {{"G07", "ИМ"_w}, {"G221", "RUB"}, {"G222", "100"}}, {"1 | 1 | 150 | 0"}, {}, {"G222", "G221"},
       {"G222 137 150.00 {"s + "Общая стоимость"_w + "}"}},
      // A difference of exactly 0.001 is within it, whatever the binary
      // remainder of the numbers; a real digit beyond it is not.
      {"22", {{"G07", "ИМ"_w}, {"G221", "RUB"}, {"G222", "150.001"}}, {"1 | 1 | 150 | 0"}, {}, {"G222"}, {}},
      {"22", {{"G07", "ИМ"_w}, {"G221", "RUB"}, {"G222", "149.999"}}, {"1 | 1 | 150 | 0"}, {}, {"G222"}, {}},
      {"22", {{"G07", "ИМ"_w}, {"G221", "RUB"}, {"G222", "1000.001"}}, {"1 | 1 | 1000 | 0"}, {}, {"G222"}, {}},
      {"22", {{"G07", "ИМ"_w}, {"G221", "RUB"}, {"G222", "1000.0011"}}, {"1 | 1 | 1000 | 0"}, {}, {"G222"},
       {"G222 137 1000.00 {"s + "Общая стоимость"_w + "}"}},
      {"22", {{"G07", "ИМ"_w}, {"G221", "RUB"}, {"G222", "149.9989"}}, {"1 | 1 | 150 | 0"}, {}, {"G222"},
       {"G222 137 150.00 {"s + "Общая стоимость"_w + "}"}},
      {"22", {{"G07", "ТС"_w}, {"G221", "RUB"}, {"G222", "100"}}, {"1 | 1 | 150 | 0"}, {}, {"G222", "G221"},
       {"G221 14 {"s + "данном виде перемещения"_w + "}", "G222 14 {"s + "данном виде перемещения"_w + "}"}},
      {"22", {{"G072", oldDate}, {"G07", "ТР"_w}}, {"1 | 1 | 150 | 0"}, {}, {"G222", "G221"}, {}},
      {"22", {{"G072", oldDate}, {"G07", "ИМ"_w}, {"G221", "RUB"}}, {"1 | 1 | 150 | 0"}, {}, {"G222"}, {},
       kTransportLayout, "G222"},
      // Box 23 (old rules).
      {"23", {{"G072", oldDate}, {"G23", ""}}, {}, {}, {"G23"}, {"G23 1"}},
      {"23", {{"G072", oldDate}, {"G23", "abc"}}, {}, {}, {"G23"}, {"G23 8"}},
      {"23", {{"G072", "20.01.2026"}, {"G23", ""}}, {}, {}, {"G23"}, {}},
      {"23", {{"G072", oldDate}}, {}, {}, {"G23"}, {}, kTransportLayout, "G23"},
      // Boxes 26 and 25 (old rules).
      {"25", {{"G072", oldDate}}, {}, {"25 | | | | | | 30"}, {"25", "26", "NGR"}, {"25 148 {21|26}"}},
      {"25", {{"G072", oldDate}}, {}, {"21 | X1", "25 | | | | | | 30", "25 | | | | | | 31"}, {"25", "26", "NGR"},
       {"NGR 581"}},
      {"25", {{"G072", oldDate}}, {}, {"18 | A1 | T1", "21 | X1", "25 | | | | | | 30", "26 | | | | | | 30"},
       {"VIDTRANS"}, {"VIDTRANS 101 31"}},
      {"25", {{"G072", oldDate}}, {}, {"18 | A1", "21 | X1", "25 | | | | | | 31", "26 | | | | | | 31"},
       {"VIDTRANS"}, {"VIDTRANS 101 30"}},
      {"25", {{"G072", oldDate}}, {"1 | 2716000000 | 1 | 0"}, {"18 | A1 | T1", "21 | X1", "25 | | | | | | 72",
                                                              "26 | | | | | | 30"},
       {"VIDTRANS"}, {"VIDTRANS 101 72"}},
      {"25", {{"G072", oldDate}}, {}, {"18 | A1"}, {"25", "26"},
       {"26 123 {26 ("s + "Вид транспорта"_w + ")}"}},
      {"25", {}, {}, {"25 | | | | | | 30"}, {"25", "26", "NGR"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("box ") + c.box + " " + (c.expected.empty() ? "" : c.expected.front()));
    Reset();
    Select(c.box);
    SetAll(c.fields);
    headerFields.erase(c.lacking);
    if (!c.goods.empty()) {
      std::string text = "field G32 N 3\nfield G31_2 N 6\nfield G33 C 10\nfield G42 N 15 4\nfield G45 N 15 2\n";
      int n = 0;
      for (const std::string& row : c.goods) text += "row " + IntToStr(++n) + " | " + row + "\n";
      SubTable("DBRTOVAR.DBF", text);
    }
    if (!c.transport.empty()) {
      std::string text = c.transportLayout;
      for (const std::string& row : c.transport) text += "row " + row + "\n";
      SubTable("DBRTRANS.DBF", text);
    }
    Run();
    std::vector<std::string> found;
    for (std::string_view field : c.watch)
      for (const std::string& line : On({field})) found.push_back(line);
    std::sort(found.begin(), found.end());
    TLines expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
  }
}

// Box 8 of an import, a transit over the union or a re-export: a recipient
// without a country is checked as one registered in Russia, as with "RU": its
// numbers are checked, not to be cleared, and the country is asked for as
// "RU" (a foreign recipient's country would be no member state, 119). Box 2
// keeps the Russian route for "RU" only.
TEST_F(TransitTest, RecipientWithoutCountryIsCheckedAsRussian) {
  const TFields recipient = {{"STEPCTRL", "ТД"_w},  {"G082", "ООО РОМАШКА"_w}, {"G081", "7707083894"},
                             {"G080", "1027700132195"}, {"G087", "773601001"},  {"G083CITY", "МОСКВА"_w},
                             {"G083STREET", "УЛ. ЛЕНИНА, 1"_w}};
  const std::vector<std::string_view> numbers = {"G081", "G080", "G087", "G082"};
  for (const std::string kind : {"ИМ"_w, "ТС"_w, "ВТ"_w}) {
    SCOPED_TRACE(kind);
    std::vector<TLines> onNumbers;
    std::vector<TLines> onCountry;
    for (const char* country : {"RU", ""}) {
      Reset();
      Select("8");
      SetAll(recipient);
      SetAll({{"G07", kind}, {"G0831", country}});
      Run();
      TLines found;
      for (std::string_view field : numbers)
        for (const std::string& line : On({field})) found.push_back(line);
      onNumbers.push_back(found);
      onCountry.push_back(On({"G0831"}));
    }
    EXPECT_EQ(onNumbers[1], onNumbers[0]);
    // The wrong check digit of the INN, and nothing to clear.
    ASSERT_FALSE(onNumbers[1].empty());
    EXPECT_EQ(onNumbers[1].front(), "G081 9 {"s + "ИНН"_w + "}");
    for (const std::string& line : onNumbers[1]) EXPECT_NE(SplitText(line, " ").at(1), "2") << line;
    EXPECT_EQ(onCountry[0], TLines{});
    EXPECT_EQ(onCountry[1], TLines{"G0831 1 RU"});
  }
  // An export's recipient without a country stays a foreign one, whose
  // Russian numbers are to be cleared; so does a sender without a country in
  // box 2 of a transit over the union.
  Reset();
  Select("8");
  SetAll(recipient);
  SetAll({{"G07", "ЭК"_w}});
  Run();
  EXPECT_EQ(On({"G081", "G080", "G087"}), (TLines{"G081 2", "G080 2", "G087 2"}));
  Reset();
  Select("2");
  SetAll({{"STEPCTRL", "ТД"_w}, {"G022", "ООО РОМАШКА"_w}, {"G021", "7707083894"}, {"G07", "ТС"_w}});
  Run();
  EXPECT_EQ(On({"G021"}), TLines{"G021 2"});
}

// The active-vehicle identifier by the format version: empty on every record
// from 5140 to 5219, otherwise only on the box's first record and only
// without trailers (kinds 31, 32).
TEST_F(TransitTest, ActiveVehicleByFormatVersion) {
  struct Case {
    const char* version;
    const char* kind;
    int findings;
  } cases[] = {
      {"5_13_9", "30", 1}, {"5_14_0", "30", 2}, {"5_21_9", "31", 2}, {"5_22_0", "30", 1}, {"5_22_0", "31", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.version) + " " + c.kind);
    Reset();
    rt.EdVersion = c.version;
    Select("18");
    SetAll({{"G180", ""}, {"G182", "RU"}});
    Transport({"18 | A1 | | | ID1", "18 | B2 | | | ID2", "26 | | | | | | "s + c.kind});
    Run();
    EXPECT_EQ(static_cast<int>(On({"ACTIVEID"}).size()), c.findings);
  }
}

// A repeated vehicle number is reported on the later record only, and only
// within its own box.
TEST_F(TransitTest, RepeatedVehicleNumberOnTheLaterRecordOfTheBox) {
  Reset();
  Select("18");
  SetAll({{"G180", "3"}, {"G182", "RU"}});
  Transport({"21 | A1", "18 | A1", "18 | B2", "18 | A1", "26 | | | | | | 30"});
  Run();
  ASSERT_EQ(On({"NTRANS"}).size(), 1u);
  for (int i = 0; i < Findings(); ++i)
    if (Finding(i).FieldPath == "NTRANS") {
      EXPECT_EQ(Finding(i).RecordNo, 4);
      EXPECT_EQ(Finding(i).FileName, "DBRTRANS.DBF");
    }
}

// A rail wagon's number is named beside the box as its box value, in capitals.
TEST_F(TransitTest, WagonLabelQuotesTheBoxValue) {
  Reset();
  Select("18");
  SetAll({{"G180", "1"}, {"G182", "RU"}});
  Transport({"18 | ab1", "26 | | | | | | 20"});
  Run();
  ASSERT_EQ(On({"NTRANS"}).size(), 1u);
  for (int i = 0; i < Findings(); ++i)
    if (Finding(i).FieldPath == "NTRANS") {
      EXPECT_EQ(Finding(i).Code, 68);
      EXPECT_EQ(Finding(i).GoodsLabel, "Вагон № AB1"_w);
    }
}

// Many records: a number is reported on each record of box 18 that follows
// one of the same box with that number (a record of box 21 before it does
// not count).
TEST_F(TransitTest, RepeatedVehicleNumbersOverManyRecords) {
  Reset();
  Select("18");
  std::vector<std::string> rows;
  std::vector<int> expected;
  std::vector<std::string> seen;
  for (int r = 0; r < 300; ++r) {
    const bool box21 = r % 7 == 3;
    const std::string number = "N" + std::to_string(r % 41);
    rows.push_back(std::string(box21 ? "21" : "18") + " | " + number);
    if (box21) continue;
    if (std::find(seen.begin(), seen.end(), number) != seen.end())
      expected.push_back(r + 1);
    else
      seen.push_back(number);
  }
  rows.push_back("26 | | | | | | 30");
  std::string text = kTransportLayout;
  for (const std::string& row : rows) text += "row " + row + "\n";
  SubTable("DBRTRANS.DBF", text);
  SetAll({{"G180", std::to_string(300 - 43)}, {"G182", "RU"}});
  Run();
  std::vector<int> found;
  for (int i = 0; i < Findings(); ++i)
    if (Finding(i).FieldPath == "NTRANS" && Finding(i).Code == 126) found.push_back(Finding(i).RecordNo);
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
}

TEST_F(TransitTest, SerbiaGetsItsLegalActLink) {
  Reset();
  Select("15");
  SetAll({{"G07", "ИМ"_w}, {"G15A", "CS"}, {"G15", "СЕРБИЯ"_w}});
  Run();
  ASSERT_EQ(On({"G15A"}).size(), 1u);
  for (int i = 0; i < Findings(); ++i)
    if (Finding(i).FieldPath == "G15A") {
      ASSERT_NE(Finding(i).Order, nullptr);
      EXPECT_EQ(Finding(i).Order->Code, "06tr0316");
    }
}

TEST_F(TransitTest, Box50CarrierAndDriver) {
  Reset();
  Select("50");
  SetAll({{"G0931", "DE"}, {"G091", "123"}});
  Transport({"26 | | | | | | 30"});
  Run();
  EXPECT_EQ(On({"G091", "G0931"}),
            (TLines{"G091 124 {"s + "перевозчик"_w + "}", "G0931 124 {"s + "перевозчик"_w + "}"}));
  EXPECT_EQ(On({"DRV41", "DRV41NM", "DRV4CC"}), (TLines{"DRV41 1", "DRV41NM 1", "DRV4CC 1"}));
}

TEST_F(TransitTest, Box52Guarantee) {
  struct Case {
    std::string stepCtrl;
    std::vector<std::string> docs;
    TLines expected;
  } cases[] = {
      {"ТД"_w, {}, {"52_1 901"}},
      {"", {}, {}},
      {"", {"1 | 7 | | ABC"}, {"52_2 903"}},                     // no "|": three characters are the kind
      {"", {"1 | 7 | | 00"}, {"52_2 912"}},
      {"", {"1 | 7 | | 12345\\|"}, {"52_2 903"}},
      {"", {"1 | 7 | | \\|10"}, {"52_1 901"}},
      {"", {"1 | 7 | | 12\\|10"}, {"52_1 902"}},
      {"", {"1 | 7 | | 10702020/200126/0000001\\|10"}, {}},
      {"", {"1 | 7 | | 5 "s + "ОТ"_w + " 01.01.2026\\|10"}, {}},
      {"", {"1 | 7 | | 5 "s + "от"_w + " 01.01.2026\\|10"}, {}},  // " ОТ " is looked for in the box value
      {"", {"1 | 7 | | X\\|05"}, {}},                                // a kind without payment
      {"", {"1 | 7 | | \\|61"}, {}},
      {"", {"2 | 7 | | 00"}, {}},                                  // goods item 2 only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.docs.empty() ? c.stepCtrl : c.docs.front());
    Reset();
    Select("52");
    SetAll({{"STEPCTRL", c.stepCtrl}});
    if (!c.docs.empty()) {
      std::string text = "field G32 N 3\nfield G4402 C 2\nfield G44020 C 1\nfield G444 C 60\n";
      for (const std::string& row : c.docs) text += "row " + row + "\n";
      SubTable("DBRTECHD.DBF", text);
    }
    Run();
    EXPECT_EQ(On({"52_1", "52_2"}), c.expected);
  }
}

TEST_F(TransitTest, Box53Offices) {
  struct Case {
    std::vector<std::string> docs;
    TLines expected;
  } cases[] = {
      {{}, {"53 905", "53 907"}},
      {{"1 | 8 | 1 | 99999999", "1 | 8 | 2 | 10130010"}, {"53 906"}},
      {{"1 | 8 | 1 | 10702020", "1 | 8 | 2 | 10130010"}, {}},
      {{"1 | 8 | 1 |", "1 | 8 | 2 | 10130010"}, {"53 905"}},
  };
  for (const Case& c : cases) {
    Reset();
    Select("53");
    std::string text = "field G32 N 3\nfield G4402 C 2\nfield G44020 C 1\nfield G444 C 60\n";
    for (const std::string& row : c.docs) text += "row " + row + "\n";
    SubTable("DBRTECHD.DBF", text);
    Run();
    EXPECT_EQ(On({"53"}), c.expected);
  }
}

TEST_F(TransitTest, Box54Filler) {
  RefTable("Tampred.dbf", "field BKTLIC C 10\nfield ST C 2\nrow 0001 | RU\n");
  struct Case {
    TFields fields;
    std::vector<std::string_view> watch;
    TLines expected;
    const char* lacking = "";  // a header field the table lacks (an older format)
  } cases[] = {
      {{{"G541D", "01.01.2026"}}, {"G541D"}, {"G541D 2 <clear>"}},
      {{{"G5442", "123"}}, {"G5442"}, {"G5442 2 <clear>"}},
      {{{"STEPCTRL", "ТД"_w}, {"G5447", "ДИРЕКТОР"_w}, {"G5443", "УСТАВ"_w}}, {"G5446"}, {}},
      {{{"STEPCTRL", "ТД"_w}, {"G5447", "ИНСПЕКТОР"_w}, {"G5443", "УСТАВ"_w}}, {"G5446"}, {"G5446 1"}},
      {{{"STEPCTRL", "ТД"_w}, {"G5447", "ДИРЕКТОР"_w}, {"G5443", "ДОВЕРЕННОСТЬ"_w}}, {"G5446"}, {"G5446 1"}},
      {{{"STEPCTRL", "ТД"_w}, {"G5445", "21.01.2026"}}, {"G5445"}, {"G5445 157 20.01.2026"}},
      {{{"STEPCTRL", "ТД"_w}, {"G5445", "10.01.2026"}, {"G5446", "19.01.2026"}}, {"G5446"},
       {"G5446 201 20.01.2026 {"s + "документа подтв. полномочия"_w + "}"}},
      {{{"STEPCTRL", "ТД"_w}, {"G5445", "10.01.2026"}, {"G5446", "01.01.2026"}}, {"G5446"},
       // One finding per place: the expiry before the issue is not added.
       {"G5446 201 20.01.2026 {"s + "документа подтв. полномочия"_w + "}"}},
      {{{"STEPCTRL", "ТД"_w}, {"G5445", "10.01.2026"}, {"G5446", "05.01.2026"}, {"G072", "02.01.2026"}}, {"G5446"},
       {"G5446 203"}},
      {{{"STEPCTRL", "ТД"_w}, {"G542", "19.01.2026"}}, {"G542"}, {"G542 141 20.01.2026"}},
      {{{"STEPCTRL", "ТД"_w}}, {"G542"}, {"G542 1 20.01.2026"}},
      // A header without the date of signing has nothing of it to check.
      {{{"STEPCTRL", "ТД"_w}}, {"G542"}, {}, "G542"},
      {{{"G541", "0002"}, {"G5411", "1"}, {"G5411D", "01.01.2026"}}, {"G541"}, {"G541 4"}},
      {{{"G541", "0001"}, {"G5411", "1"}, {"G5411D", "21.01.2026"}}, {"G541", "G5411D"}, {"G5411D 157 20.01.2026"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.empty() ? std::string() : c.expected.front());
    Reset();
    Select("54");
    SetAll(c.fields);
    headerFields.erase(c.lacking);
    Run();
    std::vector<std::string> found;
    for (std::string_view field : c.watch)
      for (const std::string& line : On({field})) found.push_back(line);
    std::sort(found.begin(), found.end());
    TLines expected = c.expected;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
  }
}

TEST_F(TransitTest, Box54AuthorityDocumentDatesAsEveryKindReadsThem) {
  // The same cases as box 54 of a goods declaration and the release
  // application's signatory.
  for (const TAuthorityDateCase& c : kAuthorityDateCases) {
    Reset();
    Select("54");
    SetAll({{"STEPCTRL", "ТД"_w}, {"G5445", c.issue}, {"G5446", c.validity}});
    Run();
    bool ended = false, beforeIssue = false;
    for (const std::string& line : On({"G5446"})) {
      ended = ended || line.rfind("G5446 201", 0) == 0;
      beforeIssue = beforeIssue || line.rfind("G5446 203", 0) == 0;
    }
    EXPECT_EQ(ended, c.ended) << c.issue << " " << c.validity;
    EXPECT_EQ(beforeIssue, c.beforeIssue) << c.issue << " " << c.validity;
  }
}

namespace {

// A declaration database that notes what the filler's names are compared with.
class TCertNameAsked : public TDisconnectedDeclDatabase {
 public:
  explicit TCertNameAsked(std::vector<std::string>& log) : asked(log) {}
  void CheckCertName(TRuntime&, std::string_view surname, std::string_view name, std::string_view middle,
                     TDBFFile* table) override {
    asked = {std::string(surname), std::string(name), std::string(middle), table ? "table" : "none"};
  }
  std::vector<std::string>& asked;
};

}  // namespace

TEST_F(TransitTest, Box54FillerNamesComparedWithNoTable) {
  // As box 54 of a goods declaration and the release application's
  // signatory: the names' own boxes, no table, so that the names are tested
  // (a table of the declaration itself would compare each box with itself).
  std::vector<std::string> asked;
  Reset();
  rt.DeclDatabase = std::make_unique<TCertNameAsked>(asked);
  Select("54");
  SetAll({{"STEPCTRL", "ТД"_w}});
  Run();
  rt.DeclDatabase.reset();
  EXPECT_EQ(asked, (std::vector<std::string>{"G5441", "G5441NM", "G5441MDNM", "none"}));
}

// The country of departure of an export written by its name, as every kind
// compares the name of Russia.
TEST_F(TransitTest, Box15RussiaByNameInAnyCase) {
  for (const TRussiaNameCase& c : RussiaNameCases()) {
    SCOPED_TRACE(U8(c.name));
    Reset();
    Select("15");
    SetAll({{"G07", "ЭК"_w}, {"G15A", "DE"}, {"G15", Utf8ToWin1251(U8(c.name))}});
    Run();
    EXPECT_EQ(On({"G15"}), c.russia ? TLines{} : TLines{"G15 101 "s + "РОССИЯ"_w});
  }
}

// A director acting on the charter needs no end date of his authority, as
// every kind reads the post.
TEST_F(TransitTest, Box54DirectorOnTheCharter) {
  RefTable("Tampred.dbf", "field BKTLIC C 10\nfield ST C 2\nrow 0001 | RU\n");
  for (const TDirectorCase& c : DirectorCases()) {
    SCOPED_TRACE(U8(c.post) + " / " + U8(c.document));
    Reset();
    Select("54");
    SetAll({{"STEPCTRL", "ТД"_w}, {"G5447", Utf8ToWin1251(U8(c.post))}, {"G5443", Utf8ToWin1251(U8(c.document))}});
    Run();
    EXPECT_EQ(On({"G5446"}), c.onCharter ? TLines{} : TLines{"G5446 1"});
  }
}

TEST_F(TransitTest, ParticipantsList) {
  struct Case {
    TFields fields;
    std::string list;       // rows "NAME | KEYWORD | INN | CARNUM"
    std::vector<std::string> transport;
    TLines expected;
  } cases[] = {
      // The principal when the carrier is empty, by tax number.
      {{{"G141", "7701234567"}}, "row | | 7701234567 |\n", {}, {"G141 910 {c "s + "ИНН"_w + " 7701234567}"}},
      // Tax numbers that differ: no name comparison, only the vehicle.
      {{{"G091", "7700000001"}, {"G092", "РОМАШКА"_w}}, "row "s + "РОМАШКА"_w + " | " + "РОМАШКА"_w + " | 7700000002 |\n",
       {}, {}},
      {{{"G091", "7700000001"}, {"G092", "РОМАШКА"_w}},
       "row "s + "РОМАШКА"_w + " | " + "РОМАШКА"_w + " | 7700000002 | A123BC77\n", {"18 | A123BC77"},
       {"18 911 {A123BC77}"}},
      // The name without its quotes.
      {{{"G092", "ООО \"РОМАШКА\""_w}}, "row "s + "ООО РОМАШКА"_w + " | " + "ЛЮТИК"_w + " | |\n", {},
       {"G092 910 {"s + "ООО РОМАШКА"_w + "}"}},
      // A phrase of the keyword from the name's second word.
      {{{"G092", "ООО ЗЕЛЕНЫЙ ЛУГ ПЛЮС"_w}}, "row | "s + "ЗЕЛЕНЫЙ ЛУГ"_w + " | |\n", {},
       {"G092 910 {"s + "ООО ЗЕЛЕНЫЙ ЛУГ ПЛЮС"_w + "}"}},
      // One word equal to the name's first word.
      {{{"G092", "РОГА КОПЫТА"_w}}, "row | "s + "РОГА"_w + " | |\n", {}, {"G092 910 {"s + "РОГА КОПЫТА"_w + "}"}},
      // A keyword listing words with commas is compared whole.
      {{{"G092", "РОГА КОПЫТА"_w}}, "row | "s + "РОГА,КОПЫТА"_w + " | |\n", {}, {}},
      // Vehicle and trailer written in Cyrillic look-alikes.
      {{}, "row | | | "s + "А123ВС77/ВА1234"_w + "\n", {"18 | BA1234"}, {"18 911 {BA1234}"}},
      {{}, "row | | | "s + "А123ВС77/ВА1234"_w + "\n", {"18 | a123bc77"}, {"18 911 {a123bc77}"}},
      // A second number of fewer than three characters: the whole text.
      {{}, "row | | | "s + "А123ВС77/12"_w + "\n", {"18 | A123BC77"}, {}},
      {{}, "row | | | "s + "А123ВС77/12"_w + "\n", {"18 | A123BC77/12"}, {"18 911 {A123BC77/12}"}},
      // Only box 18 counts.
      {{}, "row | | | A1\n", {"21 | A1"}, {}},
      // The first matching entry ends the walk.
      {{{"G092", "РОГА"_w}}, "row | | | A1\nrow | "s + "РОГА"_w + " | |\n", {"18 | A1"}, {"18 911 {A1}"}},
      // Of the entry's two numbers, the one of the earlier record is named.
      {{}, "row | | | A1/B22\n", {"18 | C3", "18 | B22", "18 | A1"}, {"18 911 {B22}"}},
      {{}, "row | | | B22/A11\n", {"18 | A11", "18 | B22", "18 | a11"}, {"18 911 {A11}"}},
      // The number as the first record of the vehicle gives it.
      {{}, "row | | | X9\n", {"18 | x9", "18 | X9"}, {"18 911 {x9}"}},
      // Entries in small letters are compared in capitals.
      {{}, "row | | | a123bc77/t77\n", {"18 | A123BC77"}, {"18 911 {A123BC77}"}},
      {{{"G092", "РОГА КОПЫТА"_w}}, "row | "s + "копыта"_w + " | |\n", {}, {"G092 910 {"s + "РОГА КОПЫТА"_w + "}"}},
  };
  // Box 50 alone reads the box-18 numbers in a pass of its own; after box 18
  // it asks the index that box 18's walk noted.
  for (const char* boxes : {"50", "18,50"}) {
    SCOPED_TRACE(boxes);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.expected.empty() ? c.list : c.expected.front());
      Reset();
      Select(boxes);
      SetAll(c.fields);
      RefTable1251("pblist.dbf", "field NAME C 60\nfield KEYWORD C 60\nfield INN C 12\nfield CARNUM C 40\n" + c.list);
      if (!c.transport.empty()) {
        std::string text = kTransportLayout;
        for (const std::string& row : c.transport) text += "row " + row + "\n";
        SubTable("DBRTRANS.DBF", text);
      }
      rt.RefCache.Free({});
      Run();
      EXPECT_EQ(WithCodes({910, 911}), c.expected);
    }
  }
}

TEST_F(TransitTest, SwitchesUserCriteriaOnlyAndLinkedDocumentsOnly) {
  Reset();
  SetAll({{"ID", "1"}, {"G05", "x"}});
  CriterionOn("DBR");
  rt.ParamString = "/U";
  Run();
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).FieldPath, "ID");

  Reset();
  SetAll({{"ID", "1"}, {"G05", "x"}, {"G221", "USD"}});
  rt.ParamString = "/ED2";
  Run();
  EXPECT_EQ(Findings(), 0);
  EXPECT_EQ(Info().CurrencyCode, "USD");
}

// A stop while box 7 is checked: no later box, no goods, no user criteria.
TEST_F(TransitTest, StopDuringBox7EndsTheCheck) {
  Reset();
  SetAll({{"ID", "1"}, {"G07", "ИМ"_w}});
  CriterionOn("DBR");
  rt.pump = std::make_unique<TStopInBox>(rt, "7");
  Run();
  const std::string log = NewLog();
  EXPECT_NE(log.find(" Графа 7 Начали проверять..."_w), std::string::npos);
  EXPECT_EQ(log.find(" Графа 8 "_w), std::string::npos);
  EXPECT_TRUE(On({"G0831", "ID", "G15A"}).empty());
  rt.pump.reset();
  rt.CheckAborted = false;
}

// Outside input that is missing or malformed gives findings or log lines.
// A field read by its position gives what the reader gives, as is and in
// capitals; a plain value (ASCII, and for capitals without a small letter)
// is a view into the record, whatever the place of the byte that is not;
// as is, so are Windows letters of a table not read as DOS text.
TEST_F(TransitTest, FieldViewReadsAsTheReader) {
  struct Case {
    std::string value;
    bool plain, plainInCapitals;
  } cases[] = {
      {"", true, true},
      {"ABC", true, true},
      {"abc", true, false},
      {"ABCDEFGH", true, true},
      {"ABCDEFGHa", true, false},
      {"aBCDEFGHI", true, false},
      {"ABCDEFGHIJKLMNOz", true, false},
      {"ABCDEFGHIJKLMNOPQ", true, true},
      {"`{@[`{@[", true, true},
      {"  PADDED", true, true},
      {"A1 b2", true, false},
      {"12345678/x9", true, false},
      {"ЖУК"_w, true, false},
      {"ABCDEFGH"s + "Ж"_w, true, false},
      {"ABCDEFGHIJKLMNO"s + "ж"_w, true, false},
  };
  std::string description = "field V C 24\n";
  for (const Case& c : cases) description += "row " + c.value + "\n";
  const std::string path = Table("docs/VIEWS.DBF", Win1251ToUtf8(description));
  TDBFFile table(rt);
  ASSERT_TRUE(table.OpenTable(path, false));
  const TFieldRec* field = table.FindFieldRec("V");
  ASSERT_NE(field, nullptr);
  int recNo = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    ASSERT_TRUE(table.GoToRecord(++recNo));
    const std::string_view record = table.CurrentRecordBytes();
    for (const bool upper : {false, true}) {
      std::string room;
      const std::string_view view = FieldViewTD(table, field, upper, room);
      EXPECT_EQ(view, table.GetFieldText(*field, upper));
      const bool inRecord = view.empty() || (view.data() >= record.data() && view.data() < record.data() + record.size());
      EXPECT_EQ(inRecord, upper ? c.plainInCapitals : c.plain) << (upper ? "in capitals" : "as is");
    }
  }
}

TEST_F(TransitTest, BadInputNeitherCrashesNorStops) {
  Reset();
  SetAll({{"G072", "31.02.2026"}, {"G23", "abc"}, {"G221", "ZZZ"}});
  Goods({"1 | 1 | 1 | 0"});
  Run();
  EXPECT_NE(NewLog().find("Нет таблицы DBRTRANS.DBF"_w), std::string::npos);
  EXPECT_NE(NewLog().find("Нет таблицы DBRTECHD.DBF"_w), std::string::npos);
  EXPECT_EQ(Info().DeclDate, "20.01.2026");
  EXPECT_EQ(On({"18"}).size(), 1u);

  // An empty header: no record at all.
  Reset();
  header = "field G072 C 10\n";
  Open();
  CheckTDDocument(rt, doc);
  EXPECT_EQ(Info().DeclDate, "20.01.2026");

  // A long participants list without a match, and none at all.
  Reset();
  Select("50");
  std::string list = "field NAME C 60\nfield KEYWORD C 60\nfield INN C 12\nfield CARNUM C 40\n";
  for (int n = 0; n < 50000; ++n) list += "row N" + IntToStr(n) + " | K" + IntToStr(n) + " | | C" + IntToStr(n) + "\n";
  RefTable("pblist.dbf", list);
  SetAll({{"G092", "ООО ЗЕЛЕНЫЙ ЛУГ"_w}});
  Transport({"18 | A1"});
  Run();
  EXPECT_TRUE(WithCodes({910, 911}).empty());
}

// The rules of 01.04.2025: by the declaration's date, or brought forward by
// the switch of the declaration program. Under them box 4 is reported when
// filled, boxes 23 and 25 are not gated and the rules of 3, 19 and 21 do not
// run although 19 and 21 are gated.
TEST_F(TransitTest, NewRulesByDateOrSwitch) {
  struct Case {
    const char* date;
    bool intelW;
    bool newRules;
  } cases[] = {{"31.03.2025", false, false}, {"01.04.2025", false, true}, {"31.03.2025", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.date) + (c.intelW ? " IntelW" : ""));
    Reset();
    rt.GTDSetup.IntelW = c.intelW;
    SetAll({{"G072", c.date}, {"G04", "2"}, {"G040", "1"}, {"G19", "1"}, {"G210", "1"}});
    Run();
    const std::string log = NewLog();
    EXPECT_EQ(!On({"G04"}).empty(), c.newRules);
    EXPECT_EQ(log.find(" Графа 23 Начали"_w) == std::string::npos, c.newRules);
    EXPECT_EQ(log.find(" Графа 25 Начали"_w) == std::string::npos, c.newRules);
    EXPECT_NE(log.find(" Графа 21 Начали"_w), std::string::npos);
    EXPECT_EQ(On({"G19"}).empty(), c.newRules);   // 340: no containers
    EXPECT_EQ(On({"G210"}).empty(), c.newRules);  // 2: no records of box 21
  }
}

// The goods items: one goods item record per goods record in the holder's
// list, the goods boxes through their gate, 17 on "32" without goods.
TEST_F(TransitTest, GoodsItemsAndTheirBoxes) {
  Reset();
  Select("32,35,42");
  Run();
  EXPECT_EQ(On({"32"}), (TLines{"32 17"}));
  EXPECT_TRUE(Info().Goods.empty());

  Reset();
  Select("32,35,42");
  SetAll({{"G15A", "CS"}});
  SubTable("DBRTOVAR.DBF", "field G32 N 3\nfield G31_1 C 100\nfield G33 C 10\nfield G35 C 10\nfield G42 C 17\n"
                           "row 1 | A | 8471300000 | 10 | 100\nrow 5 | B | 8471300000 | | 200\n"
                           "row 3 | C | 8471300000 | x | \n");
  SubTable("DBRDINFO.DBF", "field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\nfield G32G N 3\nfield TEXT1 C 100\n"
                           "row 2 | 31 | 01 | 0 | EXTRA\n");
  Run();
  ASSERT_EQ(Info().Goods.size(), 3u);
  EXPECT_EQ(Info().Goods[1]->GoodsNo, 2);
  EXPECT_EQ(Info().Goods[1]->Description, "B EXTRA");
  EXPECT_EQ(Info().Goods[0]->Description, "A ");  // G31_1, a blank and ": " less its last two characters
  EXPECT_DOUBLE_EQ(Info().Goods[1]->InvoicePrice, 200);
  EXPECT_EQ(Info().Goods[2]->IsSerbian, 1);
  std::vector<std::string> found;
  for (int i = 0; i < Findings(); ++i)
    found.push_back(IntToStr(Finding(i).GoodsNo) + " " + Line(Finding(i)));
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (TLines{"2 G32 211 2", "2 G35 1", "3 G35 8", "3 G42 1"}));

  // Under the rules for postal items one goods item only: 715 from the first
  // rule of box 32 (the error recording keeps one finding on the box).
  Reset();
  Select("32");
  SetAll({{"G0121", "МПО"_w}});
  Goods({"1 | 1 | 1 | 0", "1 | 1 | 1 | 0"});
  Run();
  EXPECT_EQ(On({"G32"}), (TLines{"G32 715 {"s + "МПО"_w + "}"}));

  // Box 40 on export: an item without previous documents.
  Reset();
  Select("40");
  SetAll({{"G07", "ЭК"_w}});
  Goods({"1 | 1 | 1 | 0", "1 | 1 | 1 | 0"});
  SubTable("DBRPREDD.DBF", "field G32 N 3\nfield G40_2 C 10\nrow 2 | 01.01.2026\n");
  Run();
  std::vector<std::string> box40;
  for (int i = 0; i < Findings(); ++i)
    if (Finding(i).Code == 225) box40.push_back(IntToStr(Finding(i).GoodsNo) + " " + Line(Finding(i)));
  EXPECT_EQ(box40, (TLines{"1 40 225"}));
  EXPECT_EQ(Info().Goods[1]->PrevDocDate, "01.01.2026");
}

// A stop during the goods items: the end steps still run.
TEST_F(TransitTest, StopDuringTheGoodsItems) {
  Reset();
  SetAll({{"ID", "1"}});
  CriterionOn("DBR");
  Goods({"1 | 1 | 1 | 0", "1 | 1 | 1 | 0"});
  rt.pump = std::make_unique<TStopInBox>(rt, "35");
  Run();
  EXPECT_EQ(rt.CheckState.GoodsNo, 0);
  EXPECT_EQ(rt.CheckState.CurrentTable, doc.Tables->MainTable());
  EXPECT_EQ(Info().Goods.size(), 1u);
  EXPECT_TRUE(On({"ID"}).empty());
  rt.pump.reset();
  rt.CheckAborted = false;
}

namespace {

// Goods items "G31_1 | G31_2 | G31_20 | G31_2PART | G31_3 | G33 | G41A | G31_7 | G31_71".
constexpr const char* kGoodsLayout =
    "field G32 N 3\nfield G31_1 C 100\nfield G31_2 C 6\nfield G31_20 C 1\nfield G31_2PART C 6\nfield G31_3 C 4\n"
    "field G33 C 10\nfield G41A C 3\nfield G31_7 C 12\nfield G31_71 C 10\n";

// A table of an older format: the layout without a field and each row
// without that field's column (the record number "row N |" not counted).
std::string WithoutColumn(std::string row, std::size_t column) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < column; ++i) at = row.find('|', at) + 1;
  const std::size_t end = row.find('|', at);
  return row.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}
std::string WithoutFieldRows(const std::string& table, std::string_view field) {
  if (field.empty()) return table;
  std::string out;
  std::size_t column = 0, index = 0;
  bool found = false;
  for (std::size_t at = 0; at < table.size();) {
    std::size_t end = table.find('\n', at);
    if (end == std::string::npos) end = table.size();
    std::string line = table.substr(at, end - at);
    at = end + 1;
    if (line.rfind("field ", 0) == 0) {
      if (line.compare(6, field.size() + 1, std::string(field) + " ") == 0) {
        column = index;
        found = true;
        continue;
      }
      ++index;
    } else if (found && line.rfind("row ", 0) == 0) {
      line = "row " + WithoutColumn(line.substr(4), column);
    }
    out += line + "\n";
  }
  return out;
}

class TransitGoodsTest : public TransitTest {
 protected:
  TransitGoodsTest() {
    RefTable("CargNKTC.dbf", "field CODE C 2\nfield NAME C 20\nrow CT | a\nrow BX | b\nrow VR | c\nrow NA | d\n"
                             "row PX | e\nrow 45 | f\nrow NE | g\n");
    RefTable1251("Units.Dbf", "field CODE C 3\nfield NAME10 C 10\nrow 796 | "s + "шт"_w + "\nrow 166 | " + "кг"_w +
                                  "\nrow 008 | x\n");
  }
  void GoodsRows(std::initializer_list<std::string> rows) {
    std::string text = kGoodsLayout;
    int n = 0;
    for (const std::string& row : rows) text += "row " + IntToStr(++n) + " | " + row + "\n";
    SubTable("DBRTOVAR.DBF", text);
  }
  // Packaging rows "G32 | PKSIGN | PKVID | PKKOLVO | PKINF".
  void Packages(std::initializer_list<std::string> rows) {
    std::string text = "field G32 N 3\nfield PKSIGN C 1\nfield PKVID C 2\nfield PKKOLVO C 6\nfield PKINF C 40\n";
    for (const std::string& row : rows) text += "row " + row + "\n";
    SubTable("DBRPK.DBF", text);
  }
  // Container rows "G32 | CONTAINER | CONTTYPE | CONTSTAT".
  void Containers(std::initializer_list<std::string> rows) {
    std::string text = "field G32 N 3\nfield CONTAINER C 17\nfield CONTTYPE C 2\nfield CONTSTAT C 1\n";
    for (const std::string& row : rows) text += "row " + row + "\n";
    SubTable("DBRCONT.DBF", text);
  }
  int LevelOf(int code) const {
    for (int i = 0; i < Findings(); ++i)
      if (Finding(i).Code == code) return Finding(i).Level;
    return -1;
  }
};

}  // namespace

// Box 31 item 2: the places against the packaging rows of the item, through
// the goods loop.
TEST_F(TransitGoodsTest, Box31PlacesAgainstThePackagingRows) {
  const std::string military = "ПРОДУКЦИЯ ВОЕННОГО НАЗНАЧЕНИЯ"_w;
  const std::string item2 = " {\"2-\" "s + "графы 31"_w + "}";
  const struct {
    const char* name;
    std::string goods;                 // "G31_1 | G31_2 | G31_20 | G31_2PART"
    std::vector<std::string> packages;  // "G32 | PKSIGN | PKVID | PKKOLVO | PKINF"
    const char* transportKind;
    TLines expected;                   // on G31_2, G31_20, G31_2PART, PKVID, PKKOLVO, PKSIGN, PKINF
    const char* lacking = "";          // a field the goods table lacks (an older format)
  } cases[] = {
      {"pipeline", "A | 5 | 1 | 2", {"1 | 0 | CT | 5 |"}, "71",
       {"G31_2 510", "G31_2PART 510", "G31_20 511 0", "PKVID 510"}},
      {"military", military + " | 5 | 1 |", {"1 | 0 | CT | 5 |"}, "30",
       {"G31_2 254" + item2, "G31_20 254 0" + item2, "PKVID 254" + item2}},
      {"sum of counts", "A | 8 | 1 |", {"1 | 0 | CT | 3 |", "1 | 0 | BX | 5 |"}, "30", {}},
      {"one of the counts", "A | 5 | 1 |", {"1 | 0 | CT | 3 |", "1 | 0 | BX | 5 |"}, "30", {}},
      {"neither", "A | 4 | 1 |", {"1 | 0 | CT | 3 |", "1 | 0 | BX | 5 |"}, "30", {"G31_2 760"}},
      {"single count", "A | 4 | 1 |", {"1 | 0 | CT | 3 |"}, "30", {"G31_2 760 3"}},
      {"no places", "A | | 1 |", {"1 | 0 | CT | 3 |"}, "30", {"G31_2 1"}},
      {"packed, sign 2", "A | 3 | 2 | 1", {"1 | 0 | CT | 3 |"}, "30", {"G31_20 101 1", "G31_2PART 908"}},
      {"sign not 0-2", "A | 3 | 7 |", {"1 | 0 | CT | 3 |"}, "30", {"G31_20 101 1"}},
      {"no rows, places", "A | 5 | 1 |", {}, "30", {"G31_2 509"}},
      {"no rows, sign", "A | | 1 |", {}, "30", {"G31_20 511 0"}},
      {"tank", "A | | 0 |", {"1 | 0 | VR | |"}, "30", {"G31_20 101 2"}},
      {"tank on pallets", "A | | 2 |", {"1 | 0 | VR | |", "1 | 3 | PX | 4 | 1000 KG"}, "30", {"G31_20 502"}},
      {"bulk", "A | | 1 |", {"1 | 0 | NE | |", "1 | 2 | 45 | |"}, "30", {"G31_20 101 0"}},
      {"row rules", "A | 2 | 1 |",
       {"1 | 7 | CT | |", "1 | 0 | NA | |", "1 | 0 | CT | |", "1 | 0 | CT | 2 |", "2 | 0 | CT | 1 |"}, "30",
       {"PKSIGN 101", "PKVID 499", "PKKOLVO 1", "PKVID 126 {"s + "кода видов упаковки"_w + "}"}},
      {"other codes counted", "A | 3 | 1 |", {"1 | 5 | CT | 3 |"}, "30",
       {"PKSIGN 101", "PKKOLVO 566 {"s + "кодов груза"_w + "}"}},
      // The words of military products and the kind "NA" are read in the box values.
      {"military words in small letters", "продукция военного назначения"_w + " | 5 | 1 |"s, {"1 | 0 | CT | 5 |"}, "30",
       {"G31_2 254" + item2, "G31_20 254 0" + item2, "PKVID 254" + item2}},
      {"kind na in small letters", "A | 2 | 1 |", {"1 | 0 | na | |", "1 | 0 | CT | 2 |"}, "30", {"PKVID 499"}},
      // A goods table without the places' box or the count: nothing of it is checked.
      {"pipeline, no places' box", "A | 5 | 1 | 2", {"1 | 0 | CT | 5 |"}, "71",
       {"G31_2 510", "G31_2PART 510", "PKVID 510"}, "G31_20"},
      {"no rows, no places' box", "A | 5 | 1 |", {}, "30", {"G31_2 509"}, "G31_20"},
      {"no rows, no count", "A | 5 | 0 |", {}, "30", {}, "G31_2"},
      {"sign not 0-2, no places' box", "A | 3 | 7 |", {"1 | 0 | CT | 3 |"}, "30", {}, "G31_20"},
      // A packaging table without the count: no finding on it.
      {"other codes, no count", "A | 3 | 1 |", {"1 | 5 | CT |"}, "30", {"PKSIGN 101", "G31_2 760"}, "PKKOLVO"},
      {"tank, no count", "A | | 2 |", {"1 | 0 | VR |"}, "30", {}, "PKKOLVO"},
  };
  for (const auto& c : cases) {
    Reset();
    Select("31");
    GoodsRows({c.goods + " | | 8471300000 | | |", "B | | 0 | | | 8471300000 | | |"});
    if (*c.lacking && std::string_view(c.lacking).substr(0, 2) != "PK") {
      std::string goods = kGoodsLayout;
      goods += "row 1 | " + c.goods + " | | 8471300000 | | |\nrow 2 | B | | 0 | | | 8471300000 | | |\n";
      SubTable("DBRTOVAR.DBF", WithoutFieldRows(goods, c.lacking));
    }
    std::string pk = "field G32 N 3\nfield PKSIGN C 1\nfield PKVID C 2\nfield PKKOLVO C 6\nfield PKINF C 40\n";
    for (const std::string& row : c.packages) pk += "row " + row + "\n";
    if (!c.packages.empty()) SubTable("DBRPK.DBF", WithoutFieldRows(pk, c.lacking));
    Transport({"26 | | | | | | "s + c.transportKind});
    Run();
    TLines found;
    for (int i = 0; i < Findings(); ++i)
      if (Finding(i).GoodsNo == 1) {
        const std::string id = IdOf(Finding(i));
        for (const char* field : {"G31_2", "G31_20", "G31_2PART", "PKVID", "PKKOLVO", "PKSIGN", "PKINF", ""})
          if (id == field) found.push_back(Line(Finding(i)));
      }
    EXPECT_EQ(found, c.expected) << c.name;
  }
}

// The packaging rows' counts: a tank row while the goods are in one place,
// pallets lighter than the least weight, individual packaging.
TEST_F(TransitGoodsTest, PackagingCountsAndPalletWeight) {
  Reset();
  Select("31");
  rt.settings.CheckPWeigth = true;
  rt.settings.MinPWeigth = 300;
  GoodsRows({"A | 4 | 1 | | | 8471300000 | | |"});
  Packages({"1 | 0 | VR | 4 |", "1 | 3 | PX | 4 | 1000 "s + "КГ"_w, "1 | 1 | BX | 2 |"});
  Transport({"26 | | | | | | 30"});
  Run();
  EXPECT_EQ(On({"PKKOLVO", "PKINF"}),
            (TLines{"PKKOLVO 566 {"s + "оборудованной емкости"_w + "}", "PKINF 764 {250.00}",
                    "PKKOLVO 566 {"s + "индивидуальной упаковки"_w + "}"}));
  EXPECT_EQ(LevelOf(566), 2);
  EXPECT_TRUE(On({"G31_2", "G31_20"}).empty());  // counts 4 and 4: G31_2 4 is one of them

  // Individual packaging with the count required by the settings.
  Reset();
  Select("31");
  rt.settings.FillUPK = true;
  GoodsRows({"A | 2 | 1 | | | 8471300000 | | |"});
  Packages({"1 | 0 | CT | 2 |", "1 | 1 | BX | |"});
  Transport({"26 | | | | | | 30"});
  Run();
  // The empty count is no number either (the two codes differ, so both stay).
  EXPECT_EQ(On({"PKKOLVO"}), (TLines{"PKKOLVO 739", "PKKOLVO 8"}));
  rt.settings.FillUPK = false;
  rt.settings.CheckPWeigth = false;
}

// Box 31 item 3: the containers of the item against header G19, and the
// container rows' own rules.
TEST_F(TransitGoodsTest, Box31Containers) {
  const struct {
    const char* g19;
    const char* declared;
    std::vector<std::string> rows;
    TLines expected;
    const char* lacking = "";  // a field the table lacks (an older format)
  } cases[] = {
      {"1", "3", {"1 | CSQU3054383 | 45 | 1", "1 | CSQU3054383 | 45 | 3", "2 | X | 45 | 1"},
       {"G31_3 341 2", "CONTSTAT 101"}},
      {"1", "2", {"1 | | | 1"}, {"G31_3 341 1", "CONTAINER 1", "CONTTYPE 1"}},
      {"1", "2", {"1 | CSQU3054383 | 99 | 2"}, {"G31_3 341 1", "CONTTYPE 4"}},
      {"0", "2", {"1 | CSQU3054383 | 45 | 1"}, {"G31_3 339"}},
      {"1", "", {}, {"G31_3 150"}},
      {"0", "", {}, {}},
      // A table without the loading state: nothing of it.
      {"1", "1", {"1 | CSQU3054383 | 45 | 1"}, {}, "CONTSTAT"},
  };
  for (const auto& c : cases) {
    Reset();
    Select("31");
    SetAll({{"G19", c.g19}});
    GoodsRows({"A | | | | "s + c.declared + " | 8471300000 | | |"});
    std::string text = "field G32 N 3\nfield CONTAINER C 17\nfield CONTTYPE C 2\nfield CONTSTAT C 1\n";
    for (const std::string& row : c.rows) text += "row " + row + "\n";
    if (*c.lacking) text = WithoutFieldRows(text, c.lacking);
    if (!c.rows.empty()) SubTable("DBRCONT.DBF", text);
    Run();
    TLines found;
    for (const std::string& line : On({"G31_3", "CONTAINER", "CONTTYPE", "CONTSTAT", ""}))
      found.push_back(line.substr(0, line.find(" {")));
    EXPECT_EQ(found, c.expected) << c.g19 << " " << c.declared;
  }
  // The label names the container's number as its box value, in capitals.
  Reset();
  Select("31");
  SetAll({{"G19", "1"}});
  GoodsRows({"A | | | | 1 | 8471300000 | | |"});
  SubTable("DBRCONT.DBF", "field G32 N 3\nfield CONTAINER C 17\nfield CONTTYPE C 2\nfield CONTSTAT C 1\n"
                          "row 1 | csqu3054383 | 99 | 2\n");
  Run();
  bool labelled = false;
  for (int i = 0; i < Findings(); ++i)
    if (Finding(i).FieldPath == "CONTTYPE") {
      labelled = true;
      EXPECT_EQ(Finding(i).GoodsLabel, "Контейнер № CSQU3054383"_w);
    }
  EXPECT_TRUE(labelled);
}

// Box 41: the additional unit the nomenclature requires for the code.
TEST_F(TransitGoodsTest, Box41AdditionalUnit) {
  std::string nomenclature, image, error;
  ASSERT_TRUE(ReadWholeFile(std::string(FERIAN_SOURCE_DIR) + "/samples/zorvel/Ref/TN2.TNF.nom", nomenclature));
  ASSERT_TRUE(BuildNomenclatureFromText(nomenclature, image, error)) << error;
  ASSERT_FALSE(dir.Write("ref/TN2.TNF", image).empty());
  const std::string pieces = "шт"_w;
  const struct {
    std::string goods;  // "G33 | G41A | G31_7 | G31_71"
    TLines expected;
    bool noUnits = false;  // the reference of units is missing
    bool older = false;    // a goods table without G41A, G31_7 and G31_71
  } cases[] = {
      {"8471300000 | | |", {"G41A 1 796", "G31_7 1", "G31_71 1 " + pieces}},
      {"8471300000 | 166 | 2 | " + pieces, {"G41A 101 796"}},
      {"8471300000 | 999 | x | " + pieces, {"G41A 4 796", "G31_7 8"}},
      {"8471300000 | 796 | 2 | "s + "кг"_w, {"G31_71 5 "s + "ШТ"_w}},
      {"8471300000 | 796 | 2 | " + pieces, {}},
      {"1111111111 | 796 | 2 |", {"G31_7 334 <clear>", "G41A 334 <clear>"}},
      // A missing reference has its own finding; the unit is not called unknown.
      {"8471300000 | 999 | 2 | " + pieces, {"G31_71 3"}, true},
      // A goods table without the unit's boxes: nothing to ask, look up or
      // compare, and no finding on a box it lacks.
      {"8471300000", {}, false, true},
  };
  for (const auto& c : cases) {
    if (c.noUnits) {
      std::remove(dir.File("ref/Units.Dbf").c_str());
      FreeReferences(rt);
    }
    Reset();
    Select("33,41");
    GoodsRows({"A | | | | | " + c.goods});
    if (c.older) {
      const std::string layout = kGoodsLayout;
      SubTable("DBRTOVAR.DBF", layout.substr(0, layout.find("field G41A")) + "row 1 | A | | | | | " + c.goods + "\n");
    }
    Run();
    TLines found;
    for (std::string line : On({"G41A", "G31_7", "G31_71"})) {
      line = line.substr(0, line.find(" {"));
      const std::size_t clear = line.find("<"s + "очистить"_w + ">");
      if (clear != std::string::npos) line = line.substr(0, clear) + "<clear>";
      found.push_back(line);
    }
    EXPECT_EQ(found, c.expected) << c.goods;
  }
}

// Box 40: the previous-document rows of the item.
TEST_F(TransitGoodsTest, Box40PreviousDocumentRows) {
  RefTable("Doc_44.Dbf", "field COD5 C 5\nfield NAME C 20\nrow 09023 | a\nrow 08999 | b\n");
  const struct {
    std::string movement;
    std::string row;  // "G40_0 | G40_1 | G40_2 | G40_3 | G40_DocTyp"
    TLines expected;
    const char* lacking = "";  // a field the table lacks (an older format)
  } cases[] = {
      {"ИМ"_w, "| | | | 00000", {"G40_DOCTYP 422 09999"}},
      {"ИМ"_w, "| | | |", {"G40_DOCTYP 1 09999"}},
      {"ЭК"_w, "| | | |", {"G40_3 1", "G40_DOCTYP 1"}},
      {"ИМ"_w, "| | | 123 |", {"G40_DOCTYP 1"}},
      {"ИМ"_w, "20 | | | 123 | 09023", {"G40_DOCTYP 1 08999"}},
      {"ИМ"_w, "20 | | | 123 | 08999", {}},
      {"ИМ"_w, "| 99999999 | 21.01.2026 | 123 | 77777", {"G40_1 4", "G40_2 157 20.01.2026", "G40_DOCTYP 4"}},
      {"ИМ"_w, "| 10702020 | 20.01.2026 | 123 | 09023", {}},
      // A table without the date: it reads no date, none later than the declaration's.
      {"ИМ"_w, "| 10702020 | 123 | 09023", {}, "G40_2"},
      // Without the document's number none is given: an empty kind on import is a warning.
      {"ИМ"_w, "| | |", {"G40_DOCTYP 1 09999"}, "G40_3"},
  };
  for (const auto& c : cases) {
    Reset();
    Select("40");
    SetAll({{"G07", c.movement}});
    GoodsRows({"A | | | | | 8471300000 | | |"});
    std::string layout = "field G32 N 3\nfield G40_0 C 2\nfield G40_1 C 8\nfield G40_2 C 10\nfield G40_3 C 20\n"
                         "field G40_DOCTYP C 5\n";
    if (*c.lacking) layout = WithoutFieldRows(layout, c.lacking);
    SubTable("DBRPREDD.DBF", layout + "row 1 | " + c.row + "\n");
    Run();
    TLines found;
    for (const std::string& line : On({"G40_1", "G40_2", "G40_3", "G40_DOCTYP", ""}))
      found.push_back(line.substr(0, line.find(" {")));
    EXPECT_EQ(found, c.expected) << c.row;
  }
}

// Box 31: the additional-information rows of the item.
TEST_F(TransitGoodsTest, Box31AdditionalInformationRows) {
  RefTable("Units.dbf", "field CODE C 3\nfield NAME10 C 10\nrow 246 | CELL\n");
  const struct {
    std::string row;  // "NGR | TYP_NGR | G32G | TEXT1 | TEXT2 | IND_TEXT | KOLVO | TYP_IZM | CODE_EDI | NAME_EDI"
    TLines expected;
    std::vector<const char*> lacking = {};  // fields the table lacks (an older format)
  } cases[] = {
      {"44 | XX | | | | | | | |", {"NGR 101 31"}},
      {"31 | XX | | T | | | | | |", {"TYP_NGR 101 01"}},
      {"31 | G1 | 2 | | | | | | |", {"TEXT1 534 :"}},
      {"31 | G1 | 3 | T | X | 201 | | | |", {"G32G 535", "IND_TEXT 2", "TEXT2 2"}},
      {"31 | G1 | 2 | T | | | | | |", {}},
      // The kind is read as its box value: "g1" is a group row.
      {"31 | g1 | 2 | | | | | | |", {"TEXT1 534 :"}},
      {"31 | 01 | | | | | 1 | | |", {"TEXT1 1", "KOLVO 2"}},
      {"31 | 02 | | T | X | 204 | | 4 | 247 |",
       {"IND_TEXT 101", "KOLVO 1", "TYP_IZM 101 5", "CODE_EDI 101 246"}},
      {"31 | 02 | | T | X | 201 | x | 5 | 246 | CELL", {"TEXT2 101 "s + "ПРИНЯТО"_w, "KOLVO 8"}},
      {"31 | 02 | | T | "s + "ОТДАНО"_w + " | 202 | 1 | 5 | 246 | BOX", {"NAME_EDI 5 CELL"}},
      // The mark is read as its box value: in small letters it is the mark.
      {"31 | 02 | | T | "s + "ПРИНЯТО"_w + " | 201 | 1 | 5 | 246 | CELL", {}},
      {"31 | 02 | | T | "s + "принято"_w + " | 201 | 1 | 5 | 246 | CELL", {}},
      {"31 | 02 | | T | "s + "Отдано"_w + " | 202 | 1 | 5 | 246 | CELL", {}},
      {"31 | 02 | | T | "s + "отдано"_w + " | 201 | 1 | 5 | 246 | CELL", {"TEXT2 101 "s + "ПРИНЯТО"_w}},
      // The kit's layout without the second text and the unit's code, and
      // one without the unit's kind: nothing of them.
      {"31 | 02 | | T | 201 | 1 | 5 | CELL", {}, {"TEXT2", "CODE_EDI"}},
      {"31 | 02 | | T | "s + "ПРИНЯТО"_w + " | 201 | 1 | 246 | CELL", {}, {"TYP_IZM"}},
  };
  for (const auto& c : cases) {
    Reset();
    Select("31");
    Set({{"G072", "20.01.2025"}});  // the rows are checked under the rules before 01.04.2025
    GoodsRows({"A | | | | | 8471300000 | | |"});
    // A description row of group 2 without details (not checked itself).
    SubTable("DBRTOVG.DBF", "field G32 N 3\nfield G32G N 3\nfield G31_10 C 4\nfield NAME_EDI C 10\nrow 1 | 2 | |\n");
    std::string layout = "field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\nfield G32G C 3\nfield TEXT1 C 40\n"
                         "field TEXT2 C 20\nfield IND_TEXT C 3\nfield KOLVO C 6\nfield TYP_IZM C 1\n"
                         "field CODE_EDI C 3\nfield NAME_EDI C 10\n";
    for (const char* field : c.lacking) layout = WithoutFieldRows(layout, field);
    SubTable("DBRDINFO.DBF", layout + "row 1 | " + c.row + "\n");
    Run();
    TLines found;
    for (const std::string& line :
         On({"NGR", "TYP_NGR", "G32G", "TEXT1", "TEXT2", "IND_TEXT", "KOLVO", "TYP_IZM", "CODE_EDI", "NAME_EDI", ""}))
      found.push_back(line.substr(0, line.find(" {")));
    EXPECT_EQ(found, c.expected) << c.row;
  }
}

namespace {

// Goods-description rows "G32 | G32G | G31_10 | G31_11 | G31_12 | G31_14 | G31_15_MOD | G31_15 | G31_16 | G31_18 |
// G31_19 | KOLVO | CODE_EDI | NAME_EDI".
constexpr const char* kDescriptionLayout =
    "field G32 N 3\nfield G32G C 3\nfield G31_10 C 4\nfield G31_11 C 20\nfield G31_12 C 20\nfield G31_14 C 10\n"
    "field G31_15_MOD C 10\nfield G31_15 C 10\nfield G31_16 C 10\nfield G31_18 C 5\nfield G31_19 C 5\n"
    "field KOLVO C 8\nfield CODE_EDI C 3\nfield NAME_EDI C 10\n";

// The goods items' description rows, tariff measures and box-44 entries,
// with the nomenclature of the kit (8471300000 asks for pieces, 796).
class TransitItemTest : public TransitGoodsTest {
 protected:
  TransitItemTest() {
    std::string nomenclature, image, error;
    if (ReadWholeFile(std::string(FERIAN_SOURCE_DIR) + "/samples/zorvel/Ref/TN2.TNF.nom", nomenclature) &&
        BuildNomenclatureFromText(nomenclature, image, error))
      dir.Write("ref/TN2.TNF", image);
    for (int code : {0,   26,  709, 536, 259, 517, 738, 235, 215, 647, 692, 690, 691, 620, 913, 333, 278, 205,
                     281, 356, 178, 602, 603, 575, 731, 909, 629, 609, 639, 607, 608, 601})
      AddCatalogue(code, "[%S]%TXT");
    rt.ErrorStrings.ReindexCodes();
  }
  void Description(const std::vector<std::string>& rows) {
    std::string text = kDescriptionLayout;
    for (const std::string& row : rows) text += "row " + row + "\n";
    SubTable("DBRTOVG.DBF", text);
  }
  // The lines on the fields without their message.
  TLines Bare(std::initializer_list<std::string_view> fields) const {
    TLines found;
    for (const std::string& line : On(fields)) found.push_back(line.substr(0, line.find(" {")));
    return found;
  }
  // A tariff table of the kit's layout: the act, and the code row of the
  // goods code answering yes (2) or possibly (1).
  void Measure(const std::string& name, const std::string& code, int answer, const std::string& act = "A1") {
    std::string text =
        "field MinCode C 12\nfield MaxCode C 12\nfield Name C 120\nfield Order C 20\nfield Ref C 30\n"
        "field _date1 D\nfield _date2 D\nfield Condition C 60\nfield MSG C 20\nfield Code C 10\n"
        "field Stavka1 C 20\nfield Stavka2 C 20\n";
    // Every act of the tests in every list: a list's acts are read once per run.
    for (const char* each : {"A1", "A2", "U1", "S1", "V1", "I1", "E1", "X1", "25sr0048", "22bn0065"})
      text += "row * | "s + each + " | Act " + each + " | " + each + "\n";
    text += "row " + code + " | " + code + " | Goods | " + act + "\n";
    if (answer == 1) text += "row - | * | Yes | " + act + "\nrow - | - | No | A2\n";
    RefTable(name, text);
  }
  const TDocError* FindingOf(int code) const {
    for (int i = 0; i < Findings(); ++i)
      if (Finding(i).Code == code) return &Finding(i);
    return nullptr;
  }
};

}  // namespace

// Box 31: the goods-description rows of the item and the quantity they give
// box 41.
TEST_F(TransitItemTest, GoodsDescriptionRows) {
  const std::string pieces = "шт"_w;
  const std::string unit = " | 796 | " + pieces;
  const struct {
    const char* name;
    std::string declared;  // G31_7
    std::vector<std::string> rows;
    TLines expected;  // on the rows' fields and G31_7
    const char* lacking = "";  // a field the table lacks (an older format)
    std::string groupText = "Описание"_w;  // of the group's additional-information row
  } cases[] = {
      {"two rows in the unit", "5", {"1 | 1 | | M | T | B | | | | | | 2" + unit, "1 | 1 | | M | T | B | | | | | | 3" + unit},
       {}},
      {"sum differs", "4", {"1 | 1 | | M | T | B | | | | | | 2" + unit, "1 | 1 | | M | T | B | | | | | | 3" + unit},
       {"G31_7 720 5"}},
      {"row given twice", "4", {"1 | 1 | | M | T | B | | | | | | 2" + unit, "1 | 1 | | M | T | B | | | | | | 2" + unit},
       {"G32G 709"}},
      {"another unit", "2", {"1 | 1 | | M | T | B | | | | | | 2 | 166 | "s + "кг"_w}, {"G31_7 719"}},
      {"no quantity nor unit", "1", {"1 | 1 | | M | T | B | | | | | | | |"},
       {"KOLVO 0", "CODE_EDI 0 796", "NAME_EDI 0 " + pieces}},
      {"quantity without unit", "2", {"1 | 1 | | M | T | B | | | | | | 2 | |"},
       {"CODE_EDI 1 796", "NAME_EDI 1 " + pieces}},
      {"unit without quantity", "1", {"1 | 1 | | M | T | B | | | | | | " + unit}, {"KOLVO 1"}},
      {"group without description", "2", {"1 | 2 | | M | T | B | | | | | | 2" + unit}, {"G32G 536", "G32G 535"}},
      {"blank row", "1", {"1 | 1 | | | | | | | | | | | |"}, {}},
      {"maker and marks missing", "2", {"1 | 1 | | | | | | | | | | 2" + unit}, {"G31_11 0", "G31_12 0"}},
      {"category and sizes", "2", {"1 | 1 | 01 | M | T | B | | | | 10 | | 2" + unit}, {"G31_10 2", "G31_18 517"}},
      {"fractional pieces", "2.5", {"1 | 1 | | M | T | B | | | | | | 2.5" + unit}, {"KOLVO 171 3", "G31_7 171 3"}},
      {"unit 008", "2", {"1 | 1 | | M | T | B | | | | | | 2 | 008 | x"}, {"CODE_EDI 452", "G31_7 719"}},
      {"non-numeric group", "2", {"1 | x | | M | T | B | | | | | | 2" + unit}, {"G32G 8", "G32G 535"}},
      // No details and a group text of ":": the detail rules do not run,
      // with the property field or without it.
      {"no details", "2", {"1 | 1 | | M | T | | | | | | | 2 | |"}, {}, "", ":"},
      {"no details, older table", "2", {"1 | 1 | | M | T | | | | | | 2 | |"}, {}, "G31_16", ":"},
  };
  for (const auto& c : cases) {
    Reset();
    Select("31,33,41");
    Set({{"G072", "20.01.2025"}});  // the rows are checked under the rules before 01.04.2025
    GoodsRows({"A | | | | | 8471300000 | 796 | " + c.declared + " | " + pieces});
    if (*c.lacking) {
      std::string text = kDescriptionLayout;
      for (const std::string& row : c.rows) text += "row " + row + "\n";
      SubTable("DBRTOVG.DBF", WithoutFieldRows(text, c.lacking));
    } else {
      Description(c.rows);
    }
    SubTable("DBRDINFO.DBF", "field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\nfield G32G C 3\nfield TEXT1 C 40\n"
                             "row 1 | 31 | G1 | 1 | " + c.groupText + "\n");
    Run();
    EXPECT_EQ(Bare({"G32G", "G31_10", "G31_11", "G31_12", "G31_18", "KOLVO", "CODE_EDI", "NAME_EDI", "G31_7", ""}),
              c.expected)
        << c.name;
  }
  // A row given twice names its particulars as box values, in capitals.
  Reset();
  Select("31,33,41");
  Set({{"G072", "20.01.2025"}});
  GoodsRows({"A | | | | | 8471300000 | 796 | 4 | " + pieces});
  const std::string twice = "1 | 1 | | acme | T | m1 | mod1 | a1 | | | | 2" + unit;
  Description({twice, twice});
  SubTable("DBRDINFO.DBF",
           "field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\nfield G32G C 3\nfield TEXT1 C 40\n"
           "row 1 | 31 | G1 | 1 | "s + "Описание"_w + "\n");
  Run();
  ASSERT_NE(FindingOf(709), nullptr);
  const std::string details = BuildGoodsDetailsText("A1", "MOD1", "M1", "ACME");
  EXPECT_NE(FindingOf(709)->Message.find(details), std::string::npos) << FindingOf(709)->Message;
}

// The description rows of military goods: the category is required; under
// the rules from 01.04.2025 the rows are not checked.
TEST_F(TransitItemTest, GoodsDescriptionOfMilitaryGoodsAndNewRules) {
  Reset();
  Select("31");
  Set({{"G072", "20.01.2025"}});
  GoodsRows({std::string("ПРОДУКЦИЯ ВОЕННОГО НАЗНАЧЕНИЯ"_w) + " | | | | | 8471300000 | | |"});
  Description({"1 | 1 | | M | T | B | | | | | | 2 | 796 | x"});
  Run();
  EXPECT_EQ(Bare({"G31_10"}), (TLines{"G31_10 259"}));
  Reset();
  Select("31");
  GoodsRows({"A | | | | | 8471300000 | | |"});
  Description({"1 | 1 | | | | | | | | 10 | | |"});
  Run();
  EXPECT_TRUE(Bare({"G32G", "G31_11", "G31_18"}).empty());
}

// Bad description rows: a missing or non-numeric G32 and a text of 20,000
// characters give no crash; rows of another item are not the item's.
TEST_F(TransitItemTest, GoodsDescriptionBadInput) {
  Reset();
  Select("31,33,41");
  Set({{"G072", "20.01.2025"}});
  GoodsRows({"A | | | | | 8471300000 | 796 | 2 | "s + "шт"_w});
  SubTable("DBRTOVG.DBF", "field G32 C 3\nfield G32G C 3\nfield G31_10 C 4\nfield KOLVO C 8\nfield NAME_EDI C 10\n"
                          "row | 1 | | 5 |\nrow x | 1 | | 7 |\nrow 2 | 1 | | 9 |\n");
  std::string rows;
  for (int i = 0; i < 100; ++i) rows += "row 1 | 31 | 01 | " + std::string(200, 'W') + "\n";
  SubTable("DBRDINFO.DBF", "field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\nfield TEXT1 C 254\n" + rows);
  Run();
  ASSERT_EQ(Info().Goods.size(), 1u);
  // The first 1000 characters of the gathered text begin with a blank.
  EXPECT_EQ(Info().Goods[0]->Description.size(), std::string("A ").size() + 999 + std::string("...").size());
  EXPECT_EQ(Bare({"KOLVO", "G31_7"}), TLines{}) << ::testing::PrintToString(All());
}

// A stop during the walk over the description rows: the walk ends after the
// row, the end steps still run.
TEST_F(TransitItemTest, StopDuringTheDescriptionRows) {
  Reset();
  Select("31");
  Set({{"G072", "20.01.2025"}});
  GoodsRows({"A | | | | | 8471300000 | | |", "B | | | | | 8471300000 | | |"});
  Description({"1 | 1 | | M | T | B | | | | 10 | | 1 | 796 | x", "1 | 1 | | M | T | B | | | | 20 | | 1 | 796 | x",
               "2 | 1 | | M | T | B | | | | 30 | | 1 | 796 | x"});
  rt.pump = std::make_unique<TStopInBox>(rt, "31");
  Run();
  EXPECT_EQ(Bare({"G31_18"}), (TLines{"G31_18 517"}));
  EXPECT_EQ(Info().Goods.size(), 1u);
  EXPECT_EQ(rt.CheckState.GoodsNo, 0);
  EXPECT_EQ(rt.CheckState.CurrentTable, doc.Tables->MainTable());
  rt.pump.reset();
  rt.CheckAborted = false;
}

// Box 33: the measures of import and export by the lists of the kit.
TEST_F(TransitItemTest, Box33Measures) {
  const struct {
    const char* name;
    std::string movement, country, dispatch, kind;  // G07, G15A, G17A, transport kind of box 26
    std::string code;
    std::vector<std::tuple<std::string, int, std::string>> tables;  // name, answer, act
    TLines expected;
    int level;  // of the first finding
    std::string act;
  } cases[] = {
      {"spirits", "ИМ"_w, "CN", "", "30", "8471300000", {{"Spirt.dbf", 2, "A1"}}, {"G33 235"}, 1, "A1"},
      {"spirits possibly, Ukraine yes elsewhere", "ИМ"_w, "CN", "", "30", "8471300000",
       {{"Spirt.dbf", 1, "A1"}, {"CTRL_UA.dbf", 2, "U1"}}, {"G33 235"}, 2, "A2"},
      {"Ukraine control from UA", "ИМ"_w, "UA", "", "10", "8471300000", {{"CTRL_UA.dbf", 2, "U1"}}, {"G33 235"}, 1,
       "U1"},
      {"Ukraine control by road", "ИМ"_w, "DE", "", "30", "8471300000", {{"CTRL_UA.dbf", 2, "U1"}}, {"G33 215"}, 1,
       "U1"},
      {"Ukraine control by sea", "ИМ"_w, "DE", "", "10", "8471300000", {{"CTRL_UA.dbf", 2, "U1"}}, {}, 0, ""},
      // The country is read as its box value: "ua" is "UA".
      {"Ukraine control from \"ua\" by sea", "ИМ"_w, "ua", "", "10", "8471300000", {{"CTRL_UA.dbf", 2, "U1"}},
       {"G33 235"}, 1, "U1"},
      {"permits", "ИМ"_w, "CN", "", "30", "8471300000",
       {{"Sankontr.dbf", 2, "S1"}, {"veterin.dbf", 1, "V1"}, {"inspect.dbf", 2, "I1"}},
       {"G33 647", "G33 690", "G33 620"}, 1, "S1"},
      {"seals, tobacco by road", "ИМ"_w, "CN", "", "20", "2404110000", {{"NAV_PLOMB.DBF", 2, "25sr0048"}},
       {"G33 913"}, 1, "22bn0065"},
      {"seals by sea", "ИМ"_w, "CN", "", "31", "2404110000", {{"NAV_PLOMB.DBF", 2, "25sr0048"}}, {"G33 913"}, 1,
       "25sr0048"},
      {"seals, other goods by road", "ИМ"_w, "CN", "", "20", "8471300000", {{"NAV_PLOMB.DBF", 2, "25sr0048"}}, {}, 0,
       ""},
      {"export spirits", "ЭК"_w, "CN", "", "30", "8471300000", {{"Spirt_ex.dbf", 2, "E1"}, {"Spirt.dbf", 2, "A1"}},
       {"G33 333"}, 1, "E1"},
      {"export to Ukraine", "ЭК"_w, "CN", "UA", "30", "8471300000",
       {{"Spirt_ex.dbf", 1, "E1"}, {"CTRL_EX_UA.dbf", 2, "X1"}}, {"G33 333"}, 1, "X1"},
  };
  int index = 0;
  for (const auto& c : cases) {
    // A code of its own per case: the run keeps the answers of the lists.
    // (a code of the nomenclature, but for the tobacco of the seals).
    static const char* const kCodes[] = {"0101210000", "0101300000", "0101900000", "0103100000",
                                         "0102211000", "0102291000", "0102310000", "0102390000",
                                         "0102900000", "0103100000", "0103910000", "0103920000"};
    const std::string code = c.code.rfind("2404", 0) == 0 ? c.code.substr(0, 8) + "0" + IntToStr(index % 10)
                                                          : std::string(kCodes[index]);
    ++index;
    Reset();
    Select("33");
    SetAll({{"G07", c.movement}, {"G15A", c.country}, {"G17A", c.dispatch}});
    GoodsRows({"A | | | | | " + code + " | | |"});
    Transport({"26 | | | | | | " + c.kind});
    for (const char* table : {"Spirt.dbf", "CTRL_UA.dbf", "Sankontr.dbf", "San_epid.dbf", "veterin.dbf",
                              "fitosan.dbf", "inspect.dbf", "NAV_PLOMB.DBF", "Spirt_ex.dbf", "CTRL_EX_UA.dbf"})
      Measure(table, "0000000000", 2);
    for (const auto& [table, answer, act] : c.tables) Measure(table, code, answer, act);
    FreeReferences(rt);  // the lists are written anew for each case
    Run();
    TLines found;
    for (const std::string& line : Bare({"G33"}))
      for (const char* measure : {"G33 235", "G33 215", "G33 647", "G33 690", "G33 620", "G33 913", "G33 333"})
        if (line == measure) found.push_back(line);
    EXPECT_EQ(found, c.expected) << c.name;
    if (c.expected.empty()) continue;
    const TDocError* first = FindingOf(std::stoi(c.expected.front().substr(4)));
    ASSERT_NE(first, nullptr) << c.name;
    EXPECT_EQ(first->Level, c.level) << c.name;
    if (c.act.empty()) continue;
    ASSERT_TRUE(first->Order) << c.name;
    EXPECT_EQ(first->Order->Code, c.act) << c.name;
    if (c.act == "22bn0065") {
      EXPECT_EQ(first->Order->Title, "Соглашение б/н от 19.04.22 (перечень)"_w);
    }
  }
}

// A stop during box 33's measures: the later measures and boxes are not
// run, the end steps are.
TEST_F(TransitItemTest, StopDuringBox33Measures) {
  Reset();
  Select("33,35");
  GoodsRows({"A | | | | | 8471300000 | | |", "B | | | | | 8471300000 | | |"});
  Transport({"26 | | | | | | 30"});
  Measure("Spirt.dbf", "8471300000", 2);
  Measure("Sankontr.dbf", "8471300000", 2);
  rt.pump = std::make_unique<TStopInBox>(rt, "33");
  Run();
  EXPECT_EQ(Bare({"G33"}), (TLines{"G33 235"}));
  EXPECT_TRUE(Bare({"G35"}).empty());
  EXPECT_EQ(Info().Goods.size(), 1u);
  EXPECT_EQ(rt.CheckState.GoodsNo, 0);
  EXPECT_EQ(rt.CheckState.CurrentTable, doc.Tables->MainTable());
  rt.pump.reset();
  rt.CheckAborted = false;
}

namespace {

// Box-44 entries "G32 | G441 | G441A | G442 | G443 | G444 | G440 | G4402 | G4403 | ED_ID".
class TransitDocsTest : public TransitItemTest {
 protected:
  TransitDocsTest() {
    RefTable("doc_44.dbf", "field COD5 C 5\nfield NAME C 20\nfield MYCOUNTRY C 20\n"
                           "row 02015 | a |\nrow 02011 | b |\nrow 04021 | c |\nrow 03011 | d |\nrow 09999 | e | KZ\n"
                           "row 01101 | f |\nrow 10011 | g |\nrow 11001 | h |\nrow 11003 | i |\nrow 03031 | j |\n");
  }
  // lacking: a field the table lacks (an older format), its column left out of the rows.
  void Entries(std::initializer_list<std::string> rows, std::string_view lacking = {}) {
    const std::vector<std::string> fields = {"G32 N 3", "G441 C 5", "G441A C 1", "G442 C 30", "G443 C 10",
                                             "G444 C 40", "G440 C 4", "G4402 C 2", "G4403 C 1", "ED_ID C 120"};
    std::string text;
    std::size_t column = fields.size();
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!lacking.empty() && fields[i].substr(0, fields[i].find(' ')) == lacking) {
        column = i;
        continue;
      }
      text += "field " + fields[i] + "\n";
    }
    for (std::string row : rows) {
      if (column < fields.size()) {
        std::size_t at = 0;
        for (std::size_t i = 0; i < column; ++i) at = row.find('|', at) + 1;
        const std::size_t end = row.find('|', at);
        row.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
      }
      text += "row " + row + "\n";
    }
    SubTable("DBRTECHD.DBF", text);
  }
  TLines Codes(std::initializer_list<int> codes) const {
    TLines found;
    for (const std::string& line : WithCodes(codes)) found.push_back(line.substr(0, line.find(" {")));
    return found;
  }
};

constexpr const char* kDoc1 = "11111111-2222-3333-4444-555555555555";
constexpr const char* kDoc2 = "66666666-7777-8888-9999-000000000000";

}  // namespace

// Box 44: the documents the transit procedure requires of a goods item.
TEST_F(TransitDocsTest, RequiredDocuments) {
  const std::string n = " N документа от XX-XX-XXXX"_w;
  const struct {
    const char* name;
    std::string stepCtrl, date, attorney, contract;  // STEPCTRL, G072, G5443, G5411
    std::vector<std::string> entries;
    TLines expected;
  } cases[] = {
      {"nothing", "", "20.01.2026", "", "", {},
       {"44 278 02??? N трансп. док-та от XX-XX-XXXX"_w, "44 281 04021 № Счета(инвойса) от XX-XX-XXXX"_w}},
      {"carrier's documents", "", "20.01.2026", "", "", {"1 | 02015 | | 1 | | | | | |", "1 | 04021 | | 2 | | | | | |"},
       {}},
      {"declarant with a letter of attorney", "ТД"_w, "20.01.2026", "ДОВЕРЕННОСТЬ"_w, "ТП-1"_w,
       {"1 | 02015 | | 1 | | | | | |", "1 | 04021 | | 2 | | | | | |"},
       {"44 205 03???" + n, "44 205 11001" + n, "44 205 11004" + n, "44 205 11002 "s + "ТП-1 от 01.01.2026"_w}},
      // The contract is named by its number as its box value, in capitals.
      {"a contract number in small letters", "ТД"_w, "20.01.2026", "ДОВЕРЕННОСТЬ"_w, "тп-1"_w,
       {"1 | 02015 | | 1 | | | | | |", "1 | 04021 | | 2 | | | | | |", "1 | 03011 | | 3 | | | | | |",
        "1 | 11001 | | 4 | | | | | |", "1 | 11004 | | 5 | | | | | |"},
       {"44 205 11002 "s + "ТП-1 от 01.01.2026"_w}},
      // G5443 is compared with the word as written, so a power of attorney
      // typed in small letters asks for 11003, not 11004.
      {"attorney in small letters", "ТД"_w, "20.01.2026", "Доверенность"_w, "",
       {"1 | 02015 | | 1 | | | | | |", "1 | 04021 | | 2 | | | | | |", "1 | 03011 | | 3 | | | | | |",
        "1 | 11001 | | 4 | | | | | |"},
       {"44 205 11003" + n}},
      {"attorney among other words", "ПТД"_w, "15.11.2019", "ДОВЕРЕННОСТЬ ОТ"_w, "",
       {"1 | 02015 | | 1 | | | | | |", "1 | 04021 | | 2 | | | | | |", "1 | 03011 | | 3 | | | | | |",
        "1 | 11001 | | 4 | | | | | |"},
       {"44 205 11003" + n}},
      {"before the code of its own", "ТД"_w, "01.11.2019", "ДОВЕРЕННОСТЬ"_w, "",
       {"1 | 02015 | | 1 | | | | | |", "1 | 04021 | | 2 | | | | | |", "1 | 03011 | | 3 | | | | | |",
        "1 | 11001 | | 4 | | | | | |", "1 | 11004 | | 5 | | | | | |"},
       {"44 205 11003" + n}},
      {"letter of attorney given", "ТД"_w, "20.01.2026", "", "",
       {"1 | 02015 | | 1 | | | | | |", "1 | 04021 | | 2 | | | | | |", "1 | 03011 | | 3 | | | | | |",
        "1 | 11001 | | 4 | | | | | |", "1 | 11004 | | 5 | | | | | |"},
       {}},
  };
  for (const auto& c : cases) {
    Reset();
    Select("44");
    SetAll({{"STEPCTRL", c.stepCtrl}, {"G072", c.date}, {"G5443", c.attorney}, {"G5411", c.contract},
            {"G5411D", c.contract.empty() ? "" : "01.01.2026"}});
    GoodsRows({"A | | | | | 8471300000 | | |"});
    std::vector<std::string> rows(c.entries.begin(), c.entries.end());
    std::string text = "field G32 N 3\nfield G441 C 5\nfield G441A C 1\nfield G442 C 30\nfield G443 C 10\n"
                       "field G444 C 40\nfield G440 C 4\nfield G4402 C 2\nfield G4403 C 1\nfield ED_ID C 120\n";
    for (const std::string& row : rows) text += "row " + row + "\n";
    SubTable("DBRTECHD.DBF", text);
    Run();
    TLines found;
    for (const std::string& line : WithCodes({278, 205, 281})) found.push_back(line.substr(0, line.find(" {")));
    EXPECT_EQ(found, c.expected) << c.name;
  }
  // Goods items after the first are not asked for the declarant's documents.
  Reset();
  Select("44");
  SetAll({{"STEPCTRL", "ТД"_w}});
  GoodsRows({"A | | | | | 8471300000 | | |", "B | | | | | 8471300000 | | |"});
  Entries({"1 | 02015 | | 1 | | | | | |", "1 | 04021 | | 2 | | | | | |", "1 | 03011 | | 3 | | | | | |",
           "1 | 11001 | | 4 | | | | | |", "1 | 11003 | | 5 | | | | | |", "2 | 02015 | | 1 | | | | | |",
           "2 | 04021 | | 2 | | | | | |", "2 | 03011 | | 3 | | | | | |"});
  Run();
  EXPECT_TRUE(Codes({278, 205, 281}).empty());
  // The link of the finding on the document of the right to the goods.
  Reset();
  Select("44");
  SetAll({{"STEPCTRL", "ТД"_w}});
  GoodsRows({"A | | | | | 8471300000 | | |"});
  Run();
  const TDocError* right = FindingOf(205);
  ASSERT_TRUE(right && right->Order);
  EXPECT_EQ(right->Order->Code.rfind("https://", 0), 0u);
  EXPECT_EQ(right->Order->Title, "О технологии автовыпуска электронных транзитных деклараций"_w);
}

// An entry repeated in other letters (number and name) is a repeat: the
// earlier entries are compared in capitals.
TEST_F(TransitDocsTest, EntryRepeatedInOtherLetters) {
  Select("44");
  SetAll({{"G07", "ТР"_w}});
  GoodsRows({"A | | | | | 8471300000 | | |"});
  Transport({"26 | | | | | | 30"});
  Entries({"1 | 02015 | | 1 | 01.01.2026 | | | | |", "1 | 04021 | | ab-2 | 01.01.2026 | Invoice | | | |",
           "1 | 04021 | | AB-2 | 01.01.2026 | INVOICE | | | |"});
  Run();
  EXPECT_EQ(Bare({"G441", "G442", "G443", "G440", "G4403"}), (TLines{"G442 356"}));
}

// Box 44: each entry of the goods item.
TEST_F(TransitDocsTest, EntryRules) {
  const std::string base = "1 | 02015 | | 1 | 01.01.2026 | | | | |";
  const struct {
    const char* name;
    std::string movement;
    std::string entry;
    TLines expected;
    int level;
    const char* lacking = "";  // a field the table lacks (an older format)
  } cases[] = {
      {"in order", "ТР"_w, "1 | 04021 | | 3 | 01.01.2026 | | | | |", {}, 0},
      {"given twice", "ТР"_w, base, {"G442 356"}, 1},
      {"another country's document", "ТР"_w, "1 | 09999 | | 5 | 01.01.2026 | | | | |", {"G441 178 09999"}, 1},
      {"unknown code", "ТР"_w, "1 | 77777 | | 5 | 01.01.2026 | | | | |", {"G441 4"}, 1},
      {"not on import", "ИМ"_w, "1 | 01101 | | 5 | 01.01.2026 | | | | |", {"G441 603"}, 1},
      {"transport document of the sea", "ТР"_w, "1 | 02011 | | 3 | 01.01.2026 | | | | |",
       {"G441 575 02015,02016"}, 2},
      {"date of an identity document", "ТР"_w, "1 | 10011 | | 6 | 01.01.2026 | | | | |", {"G443 629"}, 1},
      {"later date", "ТР"_w, "1 | 04021 | | 7 | 21.01.2026 | | | | |", {"G443 157 19.01.2026"}, 1},
      {"payment code", "ТР"_w, "1 | 04021 | | 8 | 01.01.2026 | | 1234 | | |", {"G440 2"}, 1},
      {"presentation sign", "ТР"_w, "1 | 04021 | | 8 | 01.01.2026 | | | | 1 |", {"G4403 909"}, 1},
      {"entry passed over", "ТР"_w, "1 | 77777 | | 9 | | | | 1 | |", {}, 0},
      // A table without the number or the date: nothing of it is checked.
      {"given twice, no number", "ТР"_w, base, {}, 0, "G442"},
      {"identity document, no date", "ТР"_w, "1 | 10011 | | 6 | 01.01.2026 | | | | |", {}, 0, "G443"},
  };
  for (const auto& c : cases) {
    Reset();
    Select("44");
    SetAll({{"G07", c.movement}});
    GoodsRows({"A | | | | | 8471300000 | | |"});
    Transport({"26 | | | | | | 30"});
    Entries({base, "1 | 04021 | | 2 | 01.01.2026 | | | | |", c.entry}, c.lacking);
    Run();
    const TLines found = Bare({"G441", "G442", "G443", "G440", "G4403"});
    EXPECT_EQ(found, c.expected) << c.name;
    if (!found.empty() && c.level == 2) {
      const TDocError* e = FindingOf(std::stoi(found.front().substr(found.front().find(' ') + 1)));
      ASSERT_NE(e, nullptr);
      EXPECT_EQ(e->Level, 2) << c.name;
    }
  }
  // The document of goods item 1 on the later items.
  Reset();
  Select("44");
  GoodsRows({"A | | | | | 8471300000 | | |", "B | | | | | 8471300000 | | |", "C | | | | | 8471300000 | | |"});
  Transport({"26 | | | | | | 30"});
  Entries({base, "1 | 04021 | | 2 | 01.01.2026 | | | | |", "1 | 03011 | | K-1 | 05.01.2026 | | | | |",
           "2 | 02015 | | 1 | 01.01.2026 | | | | |", "2 | 04021 | | 2 | 01.01.2026 | | | | |",
           "2 | 03011 | | K-1 | 06.01.2026 | | | | |", "3 | 02015 | | 1 | 01.01.2026 | | | | |",
           "3 | 04021 | | 2 | 01.01.2026 | | | | |", "3 | 03011 | | K-3 | | | | | |"});
  Run();
  EXPECT_EQ(Bare({"G442", "G443"}), (TLines{"G442 101 05.01.2026", "G442 731 K-1", "G443 1 05.01.2026"}));
  // Goods item 1's number and the entry's label quoted as box values, in capitals.
  Reset();
  Select("44");
  GoodsRows({"A | | | | | 8471300000 | | |", "B | | | | | 8471300000 | | |"});
  Transport({"26 | | | | | | 30"});
  Entries({base, "1 | 04021 | | 2 | 01.01.2026 | | | | |", "1 | 03011 | | k-1 | 05.01.2026 | | | | |",
           "2 | 02015 | | 1 | 01.01.2026 | | | | |", "2 | 04021 | | 2 | 01.01.2026 | | | | |",
           "2 | 03011 | | k-3 | 05.01.2026 | contract | | | |"});
  Run();
  EXPECT_EQ(Bare({"G442", "G443"}), (TLines{"G442 731 K-1"}));
  ASSERT_NE(FindingOf(731), nullptr);
  EXPECT_EQ(FindingOf(731)->GoodsLabel, "03011 CONTRACT K-3 от 05.01.2026"_w);
}

// A transport document that does not fit the air transport of box 25: the
// code expected by the postal mark G32_1 of the goods record, read as its
// box value.
TEST_F(TransitDocsTest, TransportDocumentByThePostalMark) {
  const struct {
    std::string mark;
    TLines expected;
  } cases[] = {
      {"МПО"_w, {"G441 575 02019"}},
      {"ЭКГ"_w, {"G441 575 02020"}},
      {"мпо"_w, {"G441 575 02019"}},
      {"ABC", {"G441 575 02017"}},
      {"", {"G441 575 02017"}},
  };
  for (const auto& c : cases) {
    Reset();
    Select("44");
    SetAll({{"G07", "ТР"_w}});
    SubTable("DBRTOVAR.DBF", std::string(kGoodsLayout) + "field G32_1 C 3\nrow 1 | A | | | | | 8471300000 | | | | " +
                                 c.mark + "\n");
    Transport({"25 | | | | | | 40"});
    Entries({"1 | 02011 | | 1 | 01.01.2026 | | | | |", "1 | 04021 | | 2 | 01.01.2026 | | | | |"});
    Run();
    EXPECT_EQ(Codes({575}), c.expected) << c.mark;
  }
}

// Box 44 with the declaration program's database: the electronic documents
// the entries link by GUID-named files.
TEST_F(TransitDocsTest, LinkedElectronicDocuments) {
  const std::string doc1 = kDoc1, doc2 = kDoc2;
  const auto run = [&] {
    Reset();
    Select("44");
    GoodsRows({"A | | | | | 8471300000 | | |", "B | | | | | 8471300000 | | |"});
    Transport({"26 | | | | | | 30"});
    Entries({"1 | 02015 | | 1 | 01.01.2026 | | | | | ../../etc/" + doc1 + ".xml",
             "1 | 04021 | | 2 | 01.01.2026 | | | | |",
             "1 | 03031 | | 3 | 01.01.2026 | | | | |",
             "1 | 11003 | 3 | 4 | 01.01.2026 | | | | | " + doc2,
             "1 | 04021 | | 1 | 01.01.2026 | | | | | " + doc1 + ".xml",
             "2 | 02015 | | 1 | 01.01.2026 | | | | | " + doc1 + ".xml",
             "2 | 04021 | | 4 | 01.01.2026 | | | | | " + doc2});
    // The documents as a check run earlier has seen them.
    rt.Ed2DocsSeen = {doc1 + ".xml=0|1|1|01.01.2026|CMR", doc2 + "=0|4|4|01.01.2026|Passport"};
    Run();
    return Codes({609, 639, 607, 608, 601});
  };
  rt.GTDSetup.SqlMode = true;
  EXPECT_EQ(run(), (TLines{"G442 607", "G442 609", "G441 639 11001", "G442 607", "G442 601", "G442 601"}));
  // The archive identifier of each document is checked once in the run.
  EXPECT_EQ(rt.Ed2DocsSeen, (TLines{doc1 + ".xml=0|1|1|01.01.2026|CMR|Arch", doc2 + "=0|4|4|01.01.2026|Passport|Arch"}));
  // With the list of document kinds, a kind the list does not give the code.
  RefTable("D44SFOIV.DBF", "field KOD C 5\nfield DOCNAME C 60\nrow 04021 | CMR\nrow 02015 | Invoice\n"
                           "row 04021 | Passport\n");
  EXPECT_EQ(run(), (TLines{"G441 639", "G442 607", "G442 609", "G441 639 11001", "G442 607", "G442 601", "G441 639",
                           "G442 601"}));
  rt.settings.NotUseEd2Doc = true;
  EXPECT_TRUE(run().empty());
  rt.settings.NotUseEd2Doc = false;
  rt.GTDSetup.SqlMode = false;
  EXPECT_TRUE(run().empty());
}

// One electronic document linked from two entries that differ: the second
// entry's 601 names the first as code, name and number joined by blanks (two
// blanks where the name is empty), with its date when it has one.
TEST_F(TransitDocsTest, OneDocumentForSeveralEntries) {
  const std::string doc1 = kDoc1;
  const struct {
    const char* first;  // "G441 | G441A | G442 | G443 | G444" of the entry that linked the document first
    std::string text;
  } cases[] = {
      {"02015 | | 1 | 01.01.2026 | CMR", "02015 CMR 1 от 01.01.2026"_w},
      {"02015 | | 1 | 01.01.2026 |", "02015  1 от 01.01.2026"_w},
      {"02015 | | 1 | | CMR", "02015 CMR 1"},
      {"02015 | | 1 | |", "02015  1"},
      // Named by its box values, in capitals.
      {"02015 | | k1 | 01.01.2026 | cmr", "02015 CMR K1 от 01.01.2026"_w},
  };
  rt.GTDSetup.SqlMode = true;
  for (const auto& c : cases) {
    Reset();
    Select("44");
    GoodsRows({"A | | | | | 8471300000 | | |"});
    Transport({"26 | | | | | | 30"});
    Entries({"1 | " + std::string(c.first) + " | | | | " + doc1, "1 | 04021 | | 1 | 01.01.2026 | | | | | " + doc1});
    rt.Ed2DocsSeen = {doc1 + "=0|1|1|01.01.2026|CMR|Arch"};
    Run();
    EXPECT_EQ(WithCodes({601}), TLines{"G442 601 {" + c.text + "}"}) << c.first;
  }
}

// Bad input of the goods items: a pallet row whose weight text holds no
// kilograms, tariff lists missing from the reference folder.
TEST_F(TransitItemTest, BadInputOfTheGoodsItems) {
  Reset();
  Select("31,33");
  rt.settings.CheckPWeigth = true;
  rt.settings.MinPWeigth = 300;
  GoodsRows({"A | 4 | 1 | | | 8471300000 | | |"});
  Packages({"1 | 3 | PX | 4 | 1000 LB"});
  Transport({"26 | | | | | | 30"});
  Run();
  EXPECT_TRUE(Bare({"PKINF"}).empty());
  // No measure list in the folder: each missing list is a finding on box 33,
  // the check goes on.
  int missing = 0;
  for (int i = 0; i < Findings(); ++i)
    if (Finding(i).Code == 26) ++missing;
  EXPECT_GT(missing, 0);
  EXPECT_EQ(Info().Goods.size(), 1u);
  rt.settings.CheckPWeigth = false;
}

// The goods number, a row's group number and its quantity are tested as
// numbers even when they are empty. With the findings of each box kept apart
// (not merged into the first of its place), both codes show.
TEST_F(TransitGoodsTest, EmptyNumberBoxesOfAnItemAreNoNumberEither) {
  RefTable("Units.dbf", "field CODE C 3\nfield NAME10 C 10\nrow 246 | CELL\n");
  const struct {
    const char* name;
    const char* box;
    std::string goods;  // "G32 | G31_1 | G33"
    std::string row;    // "NGR | TYP_NGR | G32G | TEXT1 | TEXT2 | IND_TEXT | KOLVO | TYP_IZM | CODE_EDI | NAME_EDI"
    const char* watch;
    TLines expected;
  } cases[] = {
      {"goods number empty", "32", " | A | 8471300000", "", "G32", {"G32 1", "G32 8"}},
      {"group number empty", "31", "1 | A | 8471300000", "31 | G1 | | T | | | | | |", "G32G", {"G32G 1", "G32G 8"}},
      {"quantity empty", "31", "1 | A | 8471300000", "31 | 02 | | T | "s + "ПРИНЯТО"_w + " | 201 | | 5 | 246 | CELL",
       "KOLVO", {"KOLVO 1", "KOLVO 8"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset();
    Select(c.box);
    Set({{"G072", "20.01.2025"}});  // the rows are checked under the rules before 01.04.2025
    SubTable("DBRTOVAR.DBF", "field G32 C 3\nfield G31_1 C 100\nfield G33 C 10\nrow " + c.goods + "\n");
    if (!c.row.empty())
      SubTable("DBRDINFO.DBF", "field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\nfield G32G C 3\nfield TEXT1 C 40\n"
                               "field TEXT2 C 20\nfield IND_TEXT C 3\nfield KOLVO C 6\nfield TYP_IZM C 1\n"
                               "field CODE_EDI C 3\nfield NAME_EDI C 10\nrow 1 | " + c.row + "\n");
    rt.NoMergeBoxes += ",G32,G32G,KOLVO";
    Run();
    TLines found;
    for (const std::string& line : On({c.watch})) found.push_back(line.substr(0, line.find(" {")));
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, c.expected);
  }
}
