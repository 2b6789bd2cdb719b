// The checks after the goods loop: the declaration number, box 29, the ship
// fee and list declaring of box 33, and the answer to the 2023 fee question,
// over kit-built headers, transport, documents and payments tables and the
// tariff layout of shipsbor.dbf.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "checklib/libstate.h"
#include "core/run/progress.h"
#include "core/startup/userio.h"
#include "tests/checks/goods/header/header_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

const char* const kTransportFields =
    "field NGR C 2\nfield NTRANS C 40\nfield NTRANS1 C 40\nfield NTRANS2 C 40\nfield ACTIVEID C 40\n"
    "field MTHTRANS C 1\nfield VIDTRANS C 2\nfield G29 C 8\nfield G291 C 2\n";

using TValues = std::map<std::string, std::string>;

// Answers every question about a boat with its first line ("Yes"), counting them.
class TCountingChooser : public IRefRowChooser {
 public:
  explicit TCountingChooser(int& asked) : asked_(asked) {}
  int ChooseAnswerRow(const TRefRowQuestion&) override {
    ++asked_;
    return 1;
  }

 private:
  int& asked_;
};

class DeclWideTest : public HeaderBoxesTest {
 protected:
  DeclWideTest() {
    RefTable("transp.dbf", "field Code C 2\nrow 10\nrow 20\nrow 30\nrow 40\nrow 71\n");
    RefTable("tam.dbf",
             U8(u8"field Code C 8\nfield STRANA2 C 2\nfield NAME100 C 100\nfield _date1 D\nfield _date2 D\n"
                u8"row 10216100 | RU | Т/П МОРСКОЙ ПОРТ | |\nrow 10216000 | RU | ТАМОЖНЯ | |\n"
                u8"row 10009100 | RU | Т/П ВОСТОЧНЫЙ | |\nrow 11200001 | BY | БРЕСТ | |\n"));
    RefTable("Check_Pt.DBf",
             "field TCode C 8\nfield _date1 D\nfield _date2 D\nrow 10216100 | 01.01.2010 |\n"
             "row 10009100 | 01.01.2010 | 31.12.2020\n");
    RefTable("St_Sbor.Dbf",
             U8(u8"field MinCost N 15 2\nfield MaxCost N 15 2\nfield _date1 D\nfield _date2 D\n"
                u8"field Prim C 1\nfield Rate C 20\nfield MSG C 20\n"
                u8"row | | 01.01.2010 | | С | 20000 | SBS\n"));
    // A vessel, a boat that may be one (two answers), anything else is none.
    RefTable("shipsbor.dbf", std::string(kTariffLayout) +
                                 "row * | 1001 | Act | D1\n"
                                 "row 8906100000 | 8906100000 | Vessel | D1\n"
                                 "row 8903000000 | 8903999999 | Boat | D1\n"
                                 "row - | * | Yes | D1\nrow - | - | No | D1\n");
    for (int code : {1, 4, 26, 94, 113, 115, 123, 124, 146, 194, 335, 632, 633, 634, 635, 774})
      AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    rt.EdVersion = "5_22_0";
    info.InternationalCarriage = true;
    info.DeclType.clear();
    rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
    Rows({"25 |||||| 10", "29 ||||||| 10216100 | RU"});
  }
  void Rows(const std::vector<std::string>& rows) {
    std::string table = kTransportFields;
    for (const std::string& row : rows) table += "row " + row + "\n";
    SubTable("DBRTRANS.DBF", table);
  }
  // lacking: a field the header lacks (an older format).
  TFound Box(const TBox& box, const TValues& values = {}, std::string_view lacking = {}) {
    std::vector<const char*> fields;
    for (const char* field : {"G071", "G072", "G073", "G07"})
      if (field != lacking) fields.push_back(field);
    return Run(HeaderOfFields(fields, values), {box});
  }
  // Goods items of the codes, each with the rates "kind rate1 [rate2]".
  void Items(const std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>>& items) {
    info.Goods.clear();
    std::string table = "field G32 N 3\nfield G33 C 10\n";
    int goodsNo = 0;
    for (const auto& [code, rates] : items) {
      auto goods = std::make_unique<TGtdTovar>();
      goods->GoodsNo = ++goodsNo;
      goods->TnvedCode = code;
      for (const std::vector<std::string>& rate : rates) {
        TStavka stavka;
        stavka.Kind = rate.at(0);
        stavka.Rate1 = rate.size() > 1 ? rate[1] : "";
        stavka.Rate2 = rate.size() > 2 ? rate[2] : "";
        goods->Rates.push_back(std::move(stavka));
      }
      info.Goods.push_back(std::move(goods));
      table += "row " + std::to_string(goodsNo) + " | " + code + "\n";
    }
    SubTable("DBRTOVAR.DBF", table);
  }
};

TEST_F(DeclWideTest, DeclarationNumber) {
  struct TCase {
    TValues header;
    TFound found;
    const char* lacking = "";  // a field the header lacks (an older format)
  };
  const TCase cases[] = {
      {{{"G071", "10216100"}, {"G072", "20.01.2026"}, {"G073", "1234567"}}, {}},
      {{{"G071", "10216100"}, {"G072", "20.01.2026"}, {"G073", "123456"}}, {"G073 115"}},
      // Numbered on another day: today's date is required.
      {{{"G071", "10216100"}, {"G072", "19.01.2026"}, {"G073", "1234567"}}, {"G072 335 20.01.2026"}},
      {{{"G071", "10216100"}, {"G073", "1234567"}}, {"G072 1 20.01.2026"}},
      // An empty serial number is not of seven characters either.
      {{{"G072", "20.01.2026"}}, {"G071 1", "G073 1", "G073 115"}},
      {{{"G071", "10216100"}, {"G072", "20.01.2026"}}, {"G073 1", "G073 115"}},
      {{{"G071", "99999999"}, {"G072", "20.01.2026"}, {"G073", "1234567"}}, {"G071 4"}},
      {{{"G071", "00000000"}, {"G072", "20.01.2026"}, {"G073", "1234567"}}, {}},
      // A box the header lacks gets no finding on itself.
      {{{"G071", "10216100"}, {"G072", "20.01.2026"}}, {}, "G073"},
      {{{"G071", "10216100"}, {"G073", "1234567"}}, {}, "G072"},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Box(CheckDeclNumberGTD, c.header, c.lacking), c.found) << c.header.size() << c.lacking;
  // A day later the same declaration is one of yesterday.
  rt.clock.Fix(EncodeDate(2026, 1, 21));
  EXPECT_EQ(Box(CheckDeclNumberGTD, cases[0].header), TFound{"G072 335 21.01.2026"});
}

TEST_F(DeclWideTest, Box29Required) {
  // Import: the row is walked.
  EXPECT_EQ(Box(CheckBorderOfficeBox29GTD), TFound{});
  Rows({"25 |||||| 10", "29 ||||||| 10216000 | RU"});
  EXPECT_EQ(Box(CheckBorderOfficeBox29GTD), TFound{"G29 94 [10216000]"});
  // Export under 10: only for goods that pay an export duty.
  info.Direction = "ЭК"_w;
  info.Procedure = "10";
  info.ExportDutyBits = 2;
  Rows({"25 |||||| 10", "29 ||||||| 10216100 | RU"});
  EXPECT_EQ(Box(CheckBorderOfficeBox29GTD), TFound{});
  // Missing on an export by sea or air: a warning with the office of the declaration.
  Rows({"25 |||||| 40"});
  EXPECT_EQ(Box(CheckBorderOfficeBox29GTD, {{"G071", "10009100"}}),
            Win({U8(u8" 123 10009100 [29 \"ТАМОЖНЯ НА ГРАНИЦЕ\"]")}));
  EXPECT_EQ(Finding(0).Level, 2);
  EXPECT_EQ(Box(CheckBorderOfficeBox29GTD, {{"G071", "1000910"}}),
            Win({U8(u8" 123 [29 \"ТАМОЖНЯ НА ГРАНИЦЕ\"]")}));
  Rows({"25 |||||| 30"});
  EXPECT_EQ(Box(CheckBorderOfficeBox29GTD, {{"G071", "10009100"}}), TFound{});
}

TEST_F(DeclWideTest, Box29MissingOnImport) {
  Rows({"25 |||||| 10"});
  const char* const docs = "field G32 N 3\nfield G441 C 5\nfield G442 C 40\n";
  struct TCase {
    std::string rows;
    const char8_t* type;
    TFound found;
  };
  const TCase cases[] = {
      // The office of the transit declaration, a border checkpoint.
      {"row 1 | 09013 | 10009100/150126/0000001\nrow 1 | 09013 | 10216100/150126/0000002\n",
       u8"",
       {U8(u8" 123 10216100 [29 \"ТАМОЖНЯ НА ГРАНИЦЕ\"]")}},
      // An office abroad passes; a Russian office that is no checkpoint on
      // the transit declaration's date does not (10009100 was one until 2020).
      {"row 1 | 09013 | 11200001/150126/0000001\n",
       u8"",
       {U8(u8" 123 11200001 [29 \"ТАМОЖНЯ НА ГРАНИЦЕ\"]")}},
      {"row 1 | 09013 | 10009100/150126/0000001\n", u8"", {U8(u8" 123 [29 \"ТАМОЖНЯ НА ГРАНИЦЕ\"]")}},
      {"row 1 | 09013 | 10009100/150126/0000001\n", u8"ПТД", {}},
      {"row 1 | 09013 | 10009100/150120/0000001\n", u8"ПТД", {U8(u8" 123 10009100 [29 \"ТАМОЖНЯ НА ГРАНИЦЕ\"]")}},
      {"row 1 | 09013 | 10216100/150126/0000001\n",
       u8"ПТД",
       {U8(u8" 123 10216100 [29 \"ТАМОЖНЯ НА ГРАНИЦЕ\"]")}},
  };
  for (const TCase& c : cases) {
    SubTable("DBRTECHD.DBF", docs + c.rows);
    info.DeclType = Utf8ToWin1251(U8(c.type));
    EXPECT_EQ(Box(CheckBorderOfficeBox29GTD, {{"G07", U8(c.type)}}), Win(c.found)) << c.rows;
  }
  // By pipeline the box is not declared.
  Rows({"25 |||||| 71"});
  EXPECT_EQ(Box(CheckBorderOfficeBox29GTD), TFound{});
}

TEST_F(DeclWideTest, Box29NotRequired) {
  struct TCase {
    const char8_t* direction;
    const char* procedure;
    const char* previous;
    const char* features;
    const char8_t* type;
    bool carriage;
    TFound found;
    std::string link;
  };
  const TCase cases[] = {
      {u8"ИМ", "40", "00", "000", u8"ВТД", true, {U8(u8" 113 [\"ВТД\"]")}, "19kr0223"},
      {u8"ИМ",
       "90",
       "00",
       "099",
       u8"",
       true,
       {U8(u8"NGR 27 [декларировании товаров FIFA/UEFA 2017-2020]")},
       "17kr0043"},
      {u8"ИМ", "40", "78", "000", u8"", true, {"NGR 194"}, ""},
      {u8"ЭК", "10", "00", "000", u8"", true, {U8(u8"NGR 146 [Графа 29 \"ТАМОЖНЯ НА ГРАНИЦЕ\"]")}, " "},
      {u8"ЭК", "31", "00", "000", u8"", false, {U8(u8"NGR 124 [29 \"ТАМОЖНЯ НА ГРАНИЦЕ\"]")}, ""},
  };
  for (const TCase& c : cases) {
    info.Direction = Utf8ToWin1251(U8(c.direction));
    info.Procedure = c.procedure;
    info.PrevProcedure = c.previous;
    info.Features = c.features;
    info.DeclType = Utf8ToWin1251(U8(c.type));
    info.InternationalCarriage = c.carriage;
    info.ExportDutyBits = 0;
    const TFound found = Box(CheckBorderOfficeBox29GTD, {{"G07", U8(c.type)}});
    EXPECT_EQ(found, Win(c.found)) << c.procedure;
    if (!found.empty()) {
      EXPECT_EQ(LinkOf(0).substr(0, c.link.size()), c.link) << c.procedure;
    }
  }
  EXPECT_EQ(rt.CheckState.CurrentTable, doc.Tables->MainTable());
}

TEST_F(DeclWideTest, ShipFee) {
  const TFound mixed = {"G33 774"};
  struct TCase {
    const char* procedure;
    const char* previous;
    std::vector<std::string> codes;
    bool paid;
    TFound found;
    int shipFeeGoods;
    std::vector<int> marks;
  };
  const TCase cases[] = {
      {"53", "00", {"8906100000", "1111111111"}, false, mixed, 1, {1, 0}},
      {"53", "00", {"8906100000", "8906100000"}, false, {}, 2, {1, 1}},
      // A boat that may be a vessel counts only with the fee paid.
      {"53", "00", {"8903100000", "1111111111"}, false, {}, -1, {0, 0}},
      {"53", "00", {"8903100000", "1111111111"}, true, mixed, 1, {1, 0}},
      {"53", "00", {"8903100000", "8906100000"}, false, {}, 2, {1, 1}},
      // Other procedures do not ask.
      {"40", "00", {"8906100000", "1111111111"}, false, {}, 0, {0, 0}},
      {"40", "21", {"8906100000", "1111111111"}, false, mixed, 1, {1, 0}},
      // One goods item alone.
      {"53", "00", {"8906100000"}, false, {}, 1, {1}},
  };
  rt.settings.RefAskId = 1;
  for (const TCase& c : cases) {
    info.Procedure = c.procedure;
    info.PrevProcedure = c.previous;
    info.ShipFeeGoods = 0;
    std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>> items;
    for (const std::string& code : c.codes) items.push_back({code, {}});
    Items(items);
    SubTable("DBRPLATR.DBF", std::string("field G32 N 3\nfield G471 C 4\nfield G473 C 20\nrow 1 | 1010 | ") +
                                 (c.paid ? "20000" : "775") + "\n");
    const std::string label = std::string(c.procedure) + " " + c.codes.front() + (c.paid ? " paid" : "");
    EXPECT_EQ(Box(CheckShipFeeAndListGTD), c.found) << label;
    if (!c.found.empty()) {
      EXPECT_EQ(Finding(0).GoodsNo, 1) << label;
    }
    EXPECT_EQ(info.ShipFeeGoods, c.shipFeeGoods) << label;
    for (std::size_t i = 0; i < c.marks.size(); ++i)
      EXPECT_EQ(info.Goods[i]->ShipFeeItem, c.marks[i]) << label;
    EXPECT_EQ(rt.settings.RefAskId, 1);
  }
  // Before 01.08.2020 mixed goods are reported on an export with an ad valorem duty only.
  info.Procedure = "53";
  info.PrevProcedure = "00";
  info.DeclDate = "31.07.2020";
  Items({{"8906100000", {}}, {"1111111111", {}}});
  EXPECT_EQ(Box(CheckShipFeeAndListGTD), TFound{});
  info.Direction = "ЭК"_w;
  info.ExportDutyBits = 3;
  EXPECT_EQ(Box(CheckShipFeeAndListGTD), mixed);
}

TEST_F(DeclWideTest, ShipFeeQuestionsOnlyInTheFirstPass) {
  // The user is asked about the boat once, in the first pass; the second
  // pass keeps the setting at "no questions" and gives it back.
  int asked = 0;
  rt.refChooser = std::make_unique<TCountingChooser>(asked);
  rt.settings.RefAskId = 1;
  rt.settings.RefAskOnce = false;
  rt.settings.UseZrvAsk = false;
  info.Procedure = "53";
  Items({{"8903100000", {}}, {"1111111111", {}}});
  EXPECT_EQ(Box(CheckShipFeeAndListGTD), TFound{"G33 774"});
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(rt.settings.RefAskId, 1);
  EXPECT_EQ(info.Goods[0]->ShipFeeItem, 1);
  // Without the user's questions the boat stays a possible vessel.
  asked = 0;
  rt.settings.RefAskId = 0;
  EXPECT_EQ(Box(CheckShipFeeAndListGTD), TFound{});
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(info.ShipFeeGoods, -1);
}

TEST_F(DeclWideTest, TheCheckersListRunsTheBodies) {
  // The driver's rows find their bodies in the checker's own list.
  const TGtdCheckList& checks = GoodsDeclarationChecks();
  for (const char* name : {"25", "26", "30", "NGTD", "29", "SHIPFEE", "UN2023"})
    EXPECT_NE(checks.FindBox(name), nullptr) << name;
  info.Procedure = "53";
  Items({{"8906100000", {}}, {"1111111111", {}}});
  EXPECT_EQ(Box(*checks.FindBox("SHIPFEE")), TFound{"G33 774"});
  info.Direction = "ЭК"_w;
  info.ExportDutyBits = 2;
  info.Fee2023Rate = "7";
  rt.State<TCheckLibState>().Marks = {"\\@UN2023=0"};
  Box(*checks.FindBox("UN2023"));
  EXPECT_EQ(info.ExportDutyBits, 10);
}

TEST_F(DeclWideTest, ShipFeeWithoutItsTable) {
  std::remove((rt.RefDir + "shipsbor.dbf").c_str());
  info.Procedure = "53";
  Items({{"8906100000", {}}, {"1111111111", {}}});
  const TFound found = Box(CheckShipFeeAndListGTD);
  ASSERT_FALSE(found.empty());
  EXPECT_EQ(found.front(), " 26");
  EXPECT_EQ(info.ShipFeeGoods, 0);
}

TEST_F(DeclWideTest, ListDeclaring) {
  using TItems = std::vector<std::pair<std::string, std::vector<std::vector<std::string>>>>;
  struct TCase {
    const char8_t* direction;
    TItems items;
    TFound found;
  };
  const TCase cases[] = {
      // No item of the list repeats the summary's code.
      {u8"ИМ", {{"1111111111", {}}, {"2222222222", {{"2010", "5%"}}}}, {"G33 632"}},
      // Special duties and excises are not declared by list.
      {u8"ИМ", {{"1111111111", {}}, {"1111111111", {{"2040", "5%"}}}}, {"G33 635"}},
      {u8"ИМ", {{"1111111111", {}}, {"1111111111", {{"4110", "5%"}}}}, {"G33 635"}},
      // Duty rates: ad valorem only; the summary takes the code of the highest.
      {u8"ИМ",
       {{"1111111111", {}}, {"1111111111", {{"2010", "5%"}}}, {"2222222222", {{"2010", "10%"}}}},
       {"G33 633 2222222222"}},
      {u8"ИМ",
       {{"1111111111", {}}, {"1111111111", {{"2010", "10%"}}}, {"2222222222", {{"2010", "10%"}}}},
       {}},
      {u8"ИМ", {{"1111111111", {}}, {"1111111111", {{"2010", "5"}}}}, {"G33 634"}},
      {u8"ИМ", {{"1111111111", {}}, {"1111111111", {{"2010", "5%", "2 EUR"}}}}, {"G33 634"}},
      {u8"ИМ", {{"1111111111", {}}, {"1111111111", {{"2010", "5%+0,2"}}}}, {"G33 634"}},
      {u8"ИМ",
       {{"1111111111", {}}, {"1111111111", {{"2010", "+"}}}, {"2222222222", {{"2010", "abc%"}}}},
       {"G33 634"}},
      // Without duties nothing to compare.
      {u8"ИМ", {{"1111111111", {}}, {"1111111111", {{"5010", "20%"}}}}, {}},
      // Export duties on an export.
      {u8"ЭК",
       {{"1111111111", {}}, {"1111111111", {{"3010", "5%"}}}, {"2222222222", {{"3710", "7%"}}}},
       {"G33 633 2222222222"}},
  };
  info.ListDeclaring = true;
  for (const TCase& c : cases) {
    info.Direction = Utf8ToWin1251(U8(c.direction));
    Items(c.items);
    const TFound found = Box(CheckShipFeeAndListGTD);
    EXPECT_EQ(found, c.found) << c.items.size() << " " << c.items.back().first;
    if (!found.empty()) {
      EXPECT_EQ(Finding(0).GoodsNo, 1);
    }
  }
  // A list of 999 items.
  info.Direction = "ИМ"_w;
  TItems items = {{"1111111111", {}}};
  for (int i = 2; i <= 999; ++i)
    items.push_back({i % 2 ? "1111111111" : "2222222222", {{"2010", i == 500 ? "12%" : "5%"}}});
  Items(items);
  EXPECT_EQ(Box(CheckShipFeeAndListGTD), TFound{"G33 633 2222222222"});
  info.ListDeclaring = false;
  EXPECT_EQ(Box(CheckShipFeeAndListGTD), TFound{});
}

TEST_F(DeclWideTest, Un2023Answer) {
  struct TCase {
    const char* mark;
    bool setting;
    std::string rate;
    std::uint8_t bits;
    std::uint8_t after;
  };
  const TCase cases[] = {
      {"\\@UN2023=0", false, "7", 2, 10},
      {"\\@UN2023=1", false, "7", 2, 2},
      {"", false, "7", 2, 10},
      {"", true, "7", 2, 2},
      {"\\@UN2023=0", false, "", 2, 2},
      {"\\@UN2023=0", false, "7", 1, 1},
      {"\\@UN2023=1", false, "7", 10, 10},
  };
  for (const TCase& c : cases) {
    rt.State<TCheckLibState>().Marks = {c.mark};
    rt.GTDSetup.UN2023 = c.setting;
    info.Fee2023Rate = c.rate;
    info.ExportDutyBits = c.bits;
    Box(CheckUn2023AnswerGTD);
    EXPECT_EQ(info.ExportDutyBits, c.after)
        << c.mark << " " << c.setting << " " << c.rate << " " << int(c.bits);
  }
}

}  // namespace
