// The transport table's rows and the header boxes 18 to 21 over kit-built
// headers, transport, goods and containers tables and their references.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "checks/goods/header/transport.h"
#include "core/run/progress.h"
#include "tests/checks/goods/header/header_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

const char* const kTransportFields =
    "field NGR C 2\nfield NTRANS C 40\nfield NTRANS1 C 40\nfield NTRANS2 C 40\nfield ACTIVEID C 40\n"
    "field MTHTRANS C 1\nfield VIDTRANS C 2\nfield G29 C 8\nfield G291 C 2\n";

class TransportTest : public HeaderBoxesTest {
 protected:
  TransportTest() {
    RefTable("transp.dbf", "field Code C 2\nrow 10\nrow 20\nrow 30\nrow 31\nrow 32\nrow 40\nrow 50\nrow 71\nrow 72\nrow 80\n");
    RefTable("tam.dbf", U8(u8"field Code C 8\nfield STRANA2 C 2\nfield NAME100 C 100\nfield _date1 D\nfield _date2 D\n"
                           u8"row 10216100 | RU | Т/П МОРСКОЙ ПОРТ | |\nrow 10216000 | RU | ТАМОЖНЯ | |\n"
                           u8"row 10130090 | RU | ЦЕНТР ЭЛЕКТРОННОГО ДЕКЛАРИРОВАНИЯ | |\nrow 11200000 | BY | БРЕСТ | |\n"));
    RefTable("Countrs.dbf", "field ALFA2 C 2\nfield KRNAME C 20\nrow RU | R\nrow CN | C\nrow DK | D\n");
    RefTable("post.dbf", "field ACODE C 3\nrow FOB\nrow CIF\nrow DAF\nrow EXW\n");
    for (int code : {0, 7, 9, 68, 69, 94, 121, 123, 124, 126, 130, 131, 192, 194, 195, 338, 340, 516, 556, 557, 558, 581,
                     586, 627, 687, 694, 695, 728})
      AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    rt.EdVersion = "5_22_0";
    info.InternationalCarriage = true;
    info.DeliveryTerms = "FOB";
    info.PaidContract = true;
    rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  }
  // Transport rows "NGR | NTRANS | NTRANS1 | NTRANS2 | ACTIVEID | MTHTRANS | VIDTRANS | G29 | G291".
  void Rows(const std::vector<std::string>& rows) {
    std::string table = kTransportFields;
    for (const std::string& row : rows) table += "row " + row + "\n";
    SubTable("DBRTRANS.DBF", table);
  }
  TFound Walk(const std::string& box) {
    return Run("field G07 C 3\nrow \n", {[&](TRuntime& r, TGtdUnit& u) { CheckTransportTableGTD(r, u, box); }});
  }
  // lacking: a field the header lacks (an older format).
  TFound Box(const TBox& box, const std::map<std::string, std::string>& values, std::string_view lacking = {}) {
    std::vector<const char*> fields;
    for (const char* field : {"G07", "G180", "G182", "G19", "G202", "G2021", "G210", "G212"})
      if (field != lacking) fields.push_back(field);
    return Run(HeaderOfFields(fields, values), {box});
  }
};

TEST_F(TransportTest, VehicleNumberRows) {
  struct TCase {
    const char* version;
    bool exportDir;
    std::vector<std::string> rows;
    const char8_t* type;
    TFound found;
  };
  const TCase cases[] = {
      // The same vehicle twice; not for periodic declarations.
      {"5_22_0", false, {"18 | A1 |||||30", "18 | A1 |||||30", "26 |||||| 30"}, u8"", {U8(u8"NTRANS 126 [номера транспортного средства]")}},
      {"5_22_0", false, {"18 | A1 |||||30", "18 | A1 |||||30", "26 |||||| 30"}, u8"ПВД", {}},
      // A repeat is found in any letter case, a wildcard is no mask.
      {"5_22_0", false, {"18 | ab123 |||||30", "18 | AB123 |||||30", "26 |||||| 30"}, u8"", {U8(u8"NTRANS 126 [номера транспортного средства]")}},
      {"5_22_0", false, {"18 | A* |||||30", "18 | AB |||||30", "26 |||||| 30"}, u8"", {}},
      // An empty number: code 0 on an export by sea, code 1 by road.
      {"5_22_0", true, {"18 | |||||10", "26 |||||| 10"}, u8"", {"NTRANS 0"}},
      {"5_22_0", true, {"18 | |||||30", "26 |||||| 30"}, u8"", {"NTRANS 1"}},
      // Pipelines: the line's kind.
      {"5_22_0", false, {"18 | P1 |||| 4 | 71", "26 |||||| 71"}, u8"",
       {U8(u8"MTHTRANS 101 1-газопровод, 2-нефтепровод, 3-нефтепродуктопровод")}},
      {"5_22_0", false, {"18 | P1 |||| | 71", "26 |||||| 71"}, u8"",
       {U8(u8"MTHTRANS 1 1-газопровод, 2-нефтепровод, 3-нефтепродуктопровод")}},
      {"5_22_0", false, {"18 | A1 |||| 2 | 30", "26 |||||| 30"}, u8"", {"MTHTRANS 694"}},
      // Trailers by format version.
      {"5_14_0", false, {"18 | A1 | A1 |||| 30", "26 |||||| 30"}, u8"", {U8(u8"NTRANS 126 [номера транспортного средства A1]")}},
      // The numbers compared and quoted as box values, in capitals.
      {"5_14_0", false, {"18 | A1 | a1 |||| 30", "26 |||||| 30"}, u8"", {U8(u8"NTRANS 126 [номера транспортного средства A1]")}},
      {"5_14_0", false, {"18 | A1 | T1 | t1 ||| 30", "26 |||||| 30"}, u8"", {U8(u8"NTRANS 126 [номера транспортного средства T1]")}},
      {"5_22_0", false, {"18 | A1 |||||31", "18 | B1 ||| b1 || 31", "26 |||||| 31"}, u8"ПВД",
       {U8(u8"NTRANS 126 [номера транспортного средства B1]")}},
      {"5_22_0", false, {"18 | A1 |||||31", "18 | b1 ||| B1 || 31", "26 |||||| 31"}, u8"ПВД",
       {U8(u8"NTRANS 126 [номера транспортного средства B1]")}},
      {"5_22_0", false, {"18 | A1 | A1 |||| 30", "26 |||||| 30"}, u8"", {}},
      {"5_22_0", false, {"21 | A1 | T1 |||| 30", "25 |||||| 30"}, u8"", {"NTRANS1 687"}},
      {"5_22_0", false, {"18 | A1 ||| X ||30", "26 |||||| 30"}, u8"", {"ACTIVEID 2"}},
  };
  for (const TCase& c : cases) {
    rt.EdVersion = c.version;
    info.Direction = c.exportDir ? "ЭК"_w : "ИМ"_w;
    info.DeclType = Utf8ToWin1251(U8(c.type));
    Rows(c.rows);
    const std::string box = c.rows.front().substr(0, 2);
    EXPECT_EQ(Walk(box), Win(c.found)) << c.version << " " << c.rows.front();
  }
}

// A rail wagon's number is named beside the box as its box value, in capitals.
TEST_F(TransportTest, WagonLabelQuotesTheBoxValue) {
  Rows({"18 | ab1 |||||20", "26 |||||| 20"});
  ASSERT_EQ(Walk("18"), Win({U8(u8"NTRANS 68 [номер вагона]")}));
  EXPECT_EQ(Finding(0).GoodsLabel, "Вагон № AB1"_w);
  EXPECT_EQ(rt.CheckState.GoodsLabel, "");
}

TEST_F(TransportTest, KindRowsAndBorderOffices) {
  // A second row of box 25, unknown kinds, box 26 against the trailers of box 18.
  Rows({"25 |||||| 30", "25 |||||| 99", "26 |||||| 30"});
  EXPECT_EQ(Walk("25"), (TFound{"NGR 581", "VIDTRANS 4"}));
  Rows({"18 | A1 | T1 |||| 30", "26 |||||| 30"});
  rt.EdVersion = "5_14_0";
  EXPECT_EQ(Walk("26"), TFound{"VIDTRANS 101 31"});
  Rows({"18 | A1 ||||| 31", "26 |||||| 31"});
  EXPECT_EQ(Walk("26"), TFound{"VIDTRANS 101 30"});
  // Electric energy goes by power line.
  SubTable("DBRTOVAR.DBF", "field G32 N 3\nfield G33 C 10\nrow 1 | 2716000000\n");
  Rows({"26 |||||| 10"});
  EXPECT_EQ(Walk("26"), TFound{"VIDTRANS 101 72"});
  SubTable("DBRTOVAR.DBF", "field G32 N 3\nrow 1\n");
  // Border offices: a post, a customs house, an e-declaration centre, abroad, twice.
  Rows({"29 ||||||| 10216100 | RU", "29 ||||||| 10216000 | RU", "29 ||||||| 10130090 |", "29 ||||||| 11200000 | RU",
        "29 ||||||| 10216100 | RU", "29 ||||||| 99999999 | DE"});
  EXPECT_EQ(Walk("29"), Win({"G29 94 [10216000]", "G29 94 [10130090]", "G291 1 RU", "G291 101 BY",
                             U8(u8"G29 126 [кода таможни в гр.29]"), "G29 4", "G291 101 RU"}));
  // The office's country is read as its box value: "ru" is the office's "RU".
  Rows({"29 ||||||| 10216100 | ru", "29 ||||||| 11200000 | by"});
  EXPECT_EQ(Walk("29"), TFound{});
  // The walk leaves the header table under check, the data line back.
  EXPECT_EQ(rt.CheckState.CurrentTable, doc.Tables->MainTable());
  EXPECT_EQ(rt.CheckProgressForm->Label3(), "Основные сведения"_w);
}

// A transport table of an older structure without the trailer fields: its
// rows state no trailer, as rows with the fields blank do, so no two missing
// trailers are one vehicle (126) and a kind with trailers in box 26 is the
// vehicle alone ("30").
TEST_F(TransportTest, ATableWithoutTheTrailerFields) {
  const std::string fields = "field NGR C 2\nfield NTRANS C 40\nfield MTHTRANS C 1\nfield VIDTRANS C 2\n";
  struct TCase {
    const char* kind;  // of both rows
    const char* box;
    TFound found;
  };
  const TCase cases[] = {
      {"30", "18", {}},
      {"30", "26", {}},
      {"31", "26", {"VIDTRANS 101 30"}},
      {"32", "26", {"VIDTRANS 101 30"}},
  };
  for (const char* version : {"5_13_0", "5_14_0", "5_21_9", "5_22_0"}) {
    rt.EdVersion = version;
    for (const TCase& c : cases) {
      const std::string kind = c.kind;
      SubTable("DBRTRANS.DBF", fields + "row 18 | A1 || " + kind + "\nrow 26 ||| " + kind + "\n");
      EXPECT_EQ(Walk(c.box), c.found) << version << " " << c.kind << " " << c.box;
    }
  }
}

// A transport table without the field of the kind of line (MTHTRANS) or of
// the border office's country (G291): no finding on the field it lacks.
TEST_F(TransportTest, AFieldTheTransportTableLacks) {
  SubTable("DBRTRANS.DBF", "field NGR C 2\nfield NTRANS C 40\nfield VIDTRANS C 2\n"
                           "row 18 | P1 | 72\nrow 18 | P2 | 71\nrow 26 || 72\n");
  EXPECT_EQ(Walk("18"), TFound{});
  SubTable("DBRTRANS.DBF", "field NGR C 2\nfield G29 C 8\nrow 29 | 10216100\nrow 29 | 99999999\n");
  EXPECT_EQ(Walk("29"), TFound{"G29 4"});
  // Without the vehicle's number: no number repeated, no wagon's number.
  for (const char* kind : {"30", "20"}) {
    const std::string k = kind;
    SubTable("DBRTRANS.DBF", "field NGR C 2\nfield VIDTRANS C 2\nrow 18 | " + k + "\nrow 18 | " + k + "\nrow 26 | " + k + "\n");
    EXPECT_EQ(Walk("18"), TFound{}) << kind;
  }
}

TEST_F(TransportTest, TransitDeclarationOfTheBorderOffice) {
  info.BorderTransit = true;
  Rows({"29 ||||||| 10216100 | RU"});
  SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\nfield G442 C 40\nrow 1 | 09013 | 10216*/150126/0000001\n");
  EXPECT_EQ(Walk("29"), TFound{"G29 627 [10216100]"});
  SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\nfield G442 C 40\nrow 1 | 09013 | 10216100/150126/0000001\n");
  EXPECT_EQ(Walk("29"), TFound{});
}

TEST_F(TransportTest, AStopLeavesTheHeaderTable) {
  Rows({"18 | A1 |||||30", "18 | A2 |||||30", "26 |||||| 30"});
  rt.CheckAborted = true;
  Walk("18");
  EXPECT_EQ(rt.CheckState.CurrentTable, doc.Tables->MainTable());
  rt.CheckAborted = false;
}

TEST_F(TransportTest, Box18) {
  // Import by road with international carriage and no rows.
  Rows({"26 |||||| 30"});
  info.BorderTransit = true;
  EXPECT_EQ(Box(CheckDepartureVehiclesBox18GTD, {}),
            Win({U8(u8" 123 [18 (Номера ТС при отправлении/прибытии)]"), "G180 1", "G182 1 00"}));
  info.DeclType = "ПТД"_w;
  EXPECT_EQ(Box(CheckDepartureVehiclesBox18GTD, {{"G07", U8(u8"ПТД")}}), TFound{});
  info.DeclType.clear();
  // Three rows against a count of 2; from 5140 to 5219 trailers count too.
  Rows({"18 | A1 | T1 | T2 ||| 30", "18 | A2 ||||| 30", "18 | A3 ||||| 30", "26 |||||| 30"});
  EXPECT_EQ(Box(CheckDepartureVehiclesBox18GTD, {{"G180", "2"}, {"G182", "RU"}}), TFound{"G180 101 3"});
  // A header without the count has nothing of it to check.
  EXPECT_EQ(Box(CheckDepartureVehiclesBox18GTD, {{"G182", "RU"}}, "G180"), TFound{});
  rt.EdVersion = "5_14_0";
  EXPECT_EQ(Box(CheckDepartureVehiclesBox18GTD, {{"G180", "2"}, {"G182", "RU"}}), TFound{"G180 101 5"});
  // A transport table without the second trailer's field: one tractor with
  // a trailer and one without are three vehicles.
  SubTable("DBRTRANS.DBF", "field NGR C 2\nfield NTRANS C 40\nfield NTRANS1 C 40\nfield VIDTRANS C 2\n"
                           "row 18 | A1 | T1 | 30\nrow 18 | A2 | | 30\nrow 26 ||| 30\n");
  EXPECT_EQ(Box(CheckDepartureVehiclesBox18GTD, {{"G180", "2"}, {"G182", "RU"}}), TFound{"G180 101 3"});
  rt.EdVersion = "5_22_0";
  // An export by rail before the new rules with type ПТД: not required.
  info.Direction = "ЭК"_w;
  info.Procedure = "10";
  info.DeclType = "ПТД"_w;
  info.DeclDate = "20.01.2025";
  Rows({"18 | 51234565 |||||20", "26 |||||| 20"});
  const TFound rail = Box(CheckDepartureVehiclesBox18GTD, {{"G07", U8(u8"ПТД")}, {"G180", "1"}});
  EXPECT_EQ(rail, Win({U8(u8"G180 516 \x01 [18 \"ТРАНСПОРТНОЕ СРЕДСТВО ПРИ ОТПРАВЛЕНИИ/ПРИБЫТИИ\"]"),
                       U8(u8"NGR 516 [данном таможенном режиме]")}));
  ASSERT_NE(Finding(0).Order, nullptr);
  EXPECT_EQ(Finding(0).Order->Code, "10sr0257");
  Rows({"26 |||||| 20"});
  EXPECT_EQ(Box(CheckDepartureVehiclesBox18GTD, {{"G07", U8(u8"ПТД")}, {"G180", "1"}}),
            Win({U8(u8"G180 2 \x01 [18 \"ТРАНСПОРТНОЕ СРЕДСТВО ПРИ ОТПРАВЛЕНИИ/ПРИБЫТИИ\"]")}));
}

TEST_F(TransportTest, Box19And20) {
  // Box 19 by the containers table.
  EXPECT_EQ(Box(CheckContainerBox19GTD, {}), TFound{"G19 1 0"});
  SubTable("DBRCONT.DBF", "field G32 N 3\nfield NCONT C 11\nrow 1 | MSKU1234567\n");
  EXPECT_EQ(Box(CheckContainerBox19GTD, {}), TFound{"G19 1 1"});
  EXPECT_EQ(Box(CheckContainerBox19GTD, {{"G19", "0"}}), TFound{"G19 338 1"});
  subTables.erase("DBRCONT.DBF");
  EXPECT_EQ(Box(CheckContainerBox19GTD, {{"G19", "1"}}), TFound{"G19 340 0"});
  EXPECT_EQ(Box(CheckContainerBox19GTD, {}, "G19"), TFound{});
  info.Direction = "ЭК"_w;
  info.Procedure = "10";
  EXPECT_EQ(Box(CheckContainerBox19GTD, {}), TFound{"G19 1"});
  EXPECT_EQ(Box(CheckContainerBox19GTD, {{"G19", "1"}}), TFound{});
  info.Procedure = "00";
  EXPECT_EQ(Box(CheckContainerBox19GTD, {{"G19", "1"}}), TFound{"G19 342 \x01"});
  info.Direction = "ИМ"_w;
  info.Procedure = "40";
  // Box 20: the terms against the transport.
  Rows({"25 |||||| 30", "26 |||||| 30"});
  EXPECT_EQ(Box(CheckDeliveryTermsBox20GTD, {{"G202", "FOB"}, {"G2021", "SHANGHAI"}}), TFound{"G202 131"});
  ASSERT_NE(Finding(0).Order, nullptr);
  EXPECT_EQ(Finding(0).Order->Code, "incoterm");
  info.DeliveryTerms = "DAF";
  EXPECT_EQ(Box(CheckDeliveryTermsBox20GTD, {{"G202", "DAF"}, {"G2021", "BREST"}}), TFound{});
  EXPECT_EQ(Box(CheckDeliveryTermsBox20GTD, {{"G202", "CIF"}, {"G2021", U8(u8"РАЗНЫЕ")}}), (TFound{"G202 558 DAF", "G2021 586"}));
  info.DeliveryTerms = "РАЗНЫЕ"_w;
  EXPECT_EQ(Box(CheckDeliveryTermsBox20GTD, {{"G202", "CIF"}, {"G2021", "X"}}),
            Win({"G202 556", U8(u8"G2021 557 РАЗНЫЕ")}));
  EXPECT_EQ(Box(CheckDeliveryTermsBox20GTD, {}), Win({U8(u8"G2021 1 РАЗНЫЕ")}));
  info.DeliveryTerms = "FOB";
  EXPECT_EQ(Box(CheckDeliveryTermsBox20GTD, {}), (TFound{"G202 1 FOB", "G2021 1"}));
  EXPECT_EQ(Box(CheckDeliveryTermsBox20GTD, {{"G202", U8(u8"ФОБ")}, {"G2021", "X"}}), TFound{"G202 7"});
  info.PaidContract = false;
  EXPECT_EQ(Box(CheckDeliveryTermsBox20GTD, {{"G202", "FOB"}, {"G2021", "X"}}),
            Win({U8(u8"G202 130 [данном таможенном режиме]"), U8(u8"G2021 130 [данном таможенном режиме]")}));
}

TEST_F(TransportTest, Box21) {
  // An import in transit with border rows: 192 on NGR and G212, the rows not walked.
  info.BorderTransit = true;
  Rows({"21 | A1 |||||10", "25 |||||| 10"});
  EXPECT_EQ(Box(CheckBorderVehicleBox21GTD, {{"G210", "1"}, {"G212", "DK"}}), (TFound{"NGR 192", "G212 192 \x01"}));
  info.BorderTransit = false;
  // Counted and walked; the country.
  Rows({"21 | A1 |||||10", "21 | A1 |||||10", "25 |||||| 10"});
  EXPECT_EQ(Box(CheckBorderVehicleBox21GTD, {{"G210", "1"}, {"G212", "99"}}),
            Win({"G210 101 2", U8(u8"NTRANS 126 [номера транспортного средства]")}));
  EXPECT_EQ(Box(CheckBorderVehicleBox21GTD, {{"G210", "2"}, {"G212", "XX"}}),
            Win({"G212 4", U8(u8"NTRANS 126 [номера транспортного средства]")}));
  // A count that is no number, or none: 8 or 1, without object text (the
  // filled test of the count has ended the box's).
  EXPECT_EQ(Box(CheckBorderVehicleBox21GTD, {{"G210", "A"}, {"G212", "99"}}),
            Win({"G210 8", U8(u8"NTRANS 126 [номера транспортного средства]")}));
  EXPECT_EQ(Box(CheckBorderVehicleBox21GTD, {{"G210", ""}, {"G212", "99"}}),
            Win({"G210 1 2", U8(u8"NTRANS 126 [номера транспортного средства]")}));
  // No rows: required unless the type says otherwise.
  Rows({"25 |||||| 10"});
  EXPECT_EQ(Box(CheckBorderVehicleBox21GTD, {}), Win({U8(u8" 123 [21 (Номера ТС на границе)]"), "G212 1 00"}));
  // No rows of an import in transit: the count required and a number, an
  // empty one no number either (both codes show with the box's findings kept
  // apart; the first carries the box's object text).
  info.BorderTransit = true;
  rt.NoMergeBoxes += ",G210";
  EXPECT_EQ(Box(CheckBorderVehicleBox21GTD, {}), Win({U8(u8"G210 1 [21 \"ТРАНСПОРТНОЕ СРЕДСТВО НА ГРАНИЦЕ\"]"), "G210 8"}));
  info.BorderTransit = false;
  info.DeclType = "ПТД"_w;
  EXPECT_EQ(Box(CheckBorderVehicleBox21GTD, {{"G07", U8(u8"ПТД")}}), TFound{});
  info.DeclType.clear();
  // Not required by rail: the box's fields and rows are reported (the rows once, on NGR).
  Rows({"21 | A1 |||||20", "25 |||||| 20"});
  EXPECT_EQ(Box(CheckBorderVehicleBox21GTD, {{"G210", "1"}}),
            Win({U8(u8"G210 516 \x01 [21 \"ТРАНСПОРТНОЕ СРЕДСТВО НА ГРАНИЦЕ\"]"),
                 U8(u8"NGR 516 [данном таможенном режиме]")}));
}

}  // namespace
