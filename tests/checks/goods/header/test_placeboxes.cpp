// Boxes 25, 26 (the kinds of transport) and 30 (the location of the goods)
// over kit-built headers, transport and documents tables and the registers
// of warehouses and authorised economic operators.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/run/progress.h"
#include "tests/checks/goods/header/header_fixture.h"
#include "tests/support/families.h"
#include "tests/support/served_operator_register.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

const char* const kTransportFields =
    "field NGR C 2\nfield NTRANS C 40\nfield NTRANS1 C 40\nfield NTRANS2 C 40\nfield ACTIVEID C 40\n"
    "field MTHTRANS C 1\nfield VIDTRANS C 2\nfield G29 C 8\nfield G291 C 2\n";

using TValues = std::map<std::string, std::string>;

class PlaceBoxesTest : public HeaderBoxesTest {
 protected:
  PlaceBoxesTest() {
    RefTable("transp.dbf",
             "field Code C 2\nrow 10\nrow 20\nrow 30\nrow 31\nrow 32\nrow 40\nrow 50\nrow 71\nrow 72\n");
    RefTable("tam.dbf",
             U8(u8"field Code C 8\nfield STRANA2 C 2\nfield NAME100 C 100\nfield _date1 D\nfield _date2 D\n"
                u8"row 10216100 | RU | Т/П МОРСКОЙ ПОРТ | |\nrow 10216000 | RU | ТАМОЖНЯ | |\n"
                u8"row 10130090 | RU | ЦЕНТР ЭЛЕКТРОННОГО ДЕКЛАРИРОВАНИЯ | |\n"
                u8"row 10009100 | RU | Т/П ВОСТОЧНЫЙ | |\nrow 55301010 | KZ | КОСТАНАЙ | |\n"
                u8"row 10130091 | | Центр электронного декларирования | |\n"));
    RefTable("Countrs.dbf",
             U8(u8"field ALFA2 C 2\nfield KRNAME C 20\nrow RU | РОССИЯ\nrow KZ | КАЗАХСТАН\n"));
    RefTable("27_type.dbf",
             "field Code C 2\nfield _date1 D\nfield _date2 D\n"
             "row 11 | |\nrow 21 | |\nrow 22 | |\nrow 25 | |\nrow 41 | |\nrow 52 | |\nrow 60 | |\n"
             "row 95 | |\nrow 99 | |\n");
    RefTable("Skl_vh.dbf",
             "field NLIC C 20\nfield DBegin D\nfield Kodt C 8\nfield VidTrans C 20\nfield _date1 D\n"
             "field _date2 D\nrow 10216/100120 | 10.01.2020 | 10216100 | 30 | |\n"
             "row 10009/100120 | 10.01.2020 | 10009100 | 10 | |\n");
    RefTable("Skl_ts.dbf",
             "field NLIC C 20\nfield DBegin D\nfield Kodt C 8\nfield VidTrans C 20\nfield _date1 D\n"
             "field _date2 D\nrow 10216/0001 | 01.02.2021 | 10216100 | 10 | |\n");
    RefTable("UEO.DBF", U8(u8"field INN C 12\nfield STATUS C 20\nfield NLIC C 20\nfield D_BEGIN D\n"
                           u8"row 7701234560 | ДЕЙСТВУЕТ | 100000011 | 01.03.2020\n"
                           u8"row 5029876544 | ДЕЙСТВУЕТ | 100000022 | 15.06.2026\n"
                           u8"row 7722334453 | ПРИОСТАНОВЛЕНО | 100000033 | 01.02.2019\n"));
    for (int code : {0,   3,   4,   5,   27,  32,  94,  123, 124, 147, 148, 151, 153, 154, 157, 160,
                     162, 184, 193, 194, 195, 345, 362, 396, 581, 674, 695, 696, 752, 753, 754, 756})
      AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    rt.EdVersion = "5_22_0";
    info.InternationalCarriage = true;
    info.DeclType.clear();
    rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
    Rows({"25 |||||| 30", "26 |||||| 30"});
  }
  // Transport rows "NGR | NTRANS | NTRANS1 | NTRANS2 | ACTIVEID | MTHTRANS | VIDTRANS | G29 | G291".
  void Rows(const std::vector<std::string>& rows) {
    std::string table = kTransportFields;
    for (const std::string& row : rows) table += "row " + row + "\n";
    SubTable("DBRTRANS.DBF", table);
  }
  // lacking: fields the header lacks (an older format).
  TFound Box(const TBox& box, const TValues& values, int licenceWidth = 30,
             const std::vector<std::string>& lacking = {}) {
    std::vector<const char*> fields;
    for (const char* field :
         {"G07",      "G16",       "G141",       "AEONUM",     "G180",       "G182",    "G210",
          "G212",     "G300",      "G301",       "G3011",      "G3012",      "G30121",  "G30122",
          "G30",      "G30A",      "G30AN",      "G30POST",    "G30SUBD",    "G30CITY", "G30STREET",
          "G30LNAME", "G30AEOOWN", "G30AEOCNTR", "G30AEOKIND", "G30AEORCOD", "G30D",    "G30BUILD"})
      if (std::find(lacking.begin(), lacking.end(), field) == lacking.end()) fields.push_back(field);
    std::string header = HeaderOfFields(fields, values);
    const std::string field = "field G301 C 30\n";
    if (const std::size_t at = header.find(field); at != std::string::npos)
      header.replace(at, field.size(), "field G301 C " + std::to_string(licenceWidth) + "\n");
    return Run(header, {box});
  }
  // A warehouse of the office of the place, by road: nothing to report.
  static TValues Warehouse(const TValues& changes = {}) {
    TValues values = {{"G300", "11"},
                      {"G301", "10216/100120"},
                      {"G3011", "10.01.2020"},
                      {"G3012", "10216100"},
                      {"G30121", "RU"},
                      {"G30A", "RU"},
                      {"G30AN", U8(u8"РОССИЯ")},
                      {"G30SUBD", U8(u8"ПРИМОРСКИЙ")},
                      {"G30CITY", U8(u8"НАХОДКА")},
                      {"G30STREET", U8(u8"ПОРТОВАЯ 1")}};
    for (const auto& [field, value] : changes) values[field] = value;
    return values;
  }
};

TEST_F(PlaceBoxesTest, Box25) {
  struct TCase {
    std::vector<std::string> rows;
    const char8_t* direction;
    const char* procedure;
    const char* previous;
    bool carriage;
    TValues header;
    TFound found;
  };
  const TCase cases[] = {
      // Required: the rows are walked, a second row is one too many.
      {{"25 |||||| 30", "26 |||||| 30"}, u8"ИМ", "40", "00", true, {}, {}},
      {{"25 |||||| 30", "25 |||||| 30", "26 |||||| 30"}, u8"ИМ", "40", "00", true, {}, {"NGR 581"}},
      // Required and missing: the kind of box 26 is the one expected.
      {{"26 |||||| 30"}, u8"ИМ", "40", "00", true, {}, {U8(u8" 123 30 [25 (Вид транспорта)]")}},
      {{"26 |||||| 30"}, u8"ИМ", "40", "00", true, {{"G07", U8(u8"ПДТ")}}, {}},
      // By air only with the vehicle of box 21.
      {{"25 |||||| 40"}, u8"ИМ", "40", "00", true, {}, {" 148 [21|25]"}},
      {{"25 |||||| 40"}, u8"ИМ", "40", "00", true, {{"G210", "1"}}, {}},
      // Not required: the reason of the first line that applies.
      {{"25 |||||| 30"}, u8"ИМ", "40", "00", false, {}, {U8(u8" 124 [25 (Вид транспорта)]")}},
      {{"25 |||||| 30"}, u8"ЭК", "78", "00", true, {}, {" 195 [25]"}},
      {{"25 |||||| 30"}, u8"ИМ", "40", "78", true, {}, {" 194 [25]"}},
      {{"25 |||||| 30"},
       u8"ИМ",
       "96",
       "00",
       true,
       {{"G16", U8(u8"РОССИЯ")}},
       {U8(u8" 27 [режиме беспошлинной торговли]")}},
      {{"25 |||||| 30"}, u8"ИМ", "96", "00", true, {{"G16", U8(u8"КИТАЙ")}}, {}},
  };
  for (const TCase& c : cases) {
    info.Direction = Utf8ToWin1251(U8(c.direction));
    info.Procedure = c.procedure;
    info.PrevProcedure = c.previous;
    info.InternationalCarriage = c.carriage;
    const auto type = c.header.find("G07");
    info.DeclType = type == c.header.end() ? std::string() : Utf8ToWin1251(type->second);
    Rows(c.rows);
    EXPECT_EQ(Box(CheckBorderTransportKindBox25GTD, c.header), Win(c.found))
        << c.rows.front() << " " << c.procedure;
  }
}

TEST_F(PlaceBoxesTest, Box25And26OfFinalComponentsAndEventGoods) {
  Rows({"25 |||||| 30", "26 |||||| 30"});
  info.DeclType = "ЗПЗ"_w;
  EXPECT_EQ(Box(CheckBorderTransportKindBox25GTD, {{"G07", U8(u8"ЗПЗ")}}),
            Win({U8(u8"NGR 27 [поставке компонентов (итоговая ДТ)]")}));
  EXPECT_EQ(LinkOf(0), std::string("11pr0206 ") + "Приказ 206 от 04.02.11 (Поставка компонентов)"_w);
  info.DeclType.clear();
  info.Procedure = "90";
  info.Features = "099";
  EXPECT_EQ(Box(CheckInlandTransportKindBox26GTD, {}),
            Win({U8(u8"NGR 27 [декларировании товаров FIFA/UEFA 2017-2020]")}));
  EXPECT_EQ(Finding(0).Order->Code, "17kr0043");
  // A declaration of type НВТ checks the box only when it has rows.
  info.Procedure = "40";
  info.Features = "000";
  info.DeclType = "НВТ"_w;
  Rows({"26 |||||| 30"});
  EXPECT_EQ(Box(CheckBorderTransportKindBox25GTD, {{"G07", U8(u8"НВТ")}}), TFound{});
}

TEST_F(PlaceBoxesTest, Box26) {
  // Without rows, transit and box 18 the box is not required.
  Rows({"25 |||||| 30"});
  EXPECT_EQ(Box(CheckInlandTransportKindBox26GTD, {}), TFound{});
  info.BorderTransit = true;
  EXPECT_EQ(Box(CheckInlandTransportKindBox26GTD, {}), Win({U8(u8" 123 30 [26 (Вид транспорта)]")}));
  EXPECT_EQ(Box(CheckInlandTransportKindBox26GTD, {{"G07", U8(u8"НТД")}}),
            Win({U8(u8" 123 30 [26 (Вид транспорта)]")}));
  info.DeclType = "НТД"_w;
  EXPECT_EQ(Box(CheckInlandTransportKindBox26GTD, {{"G07", U8(u8"НТД")}}), TFound{});
  info.DeclType.clear();
  info.BorderTransit = false;
  // By air only with the vehicle of box 18.
  Rows({"26 |||||| 40"});
  EXPECT_EQ(Box(CheckInlandTransportKindBox26GTD, {}), TFound{" 148 [18|26]"});
  EXPECT_EQ(Box(CheckInlandTransportKindBox26GTD, {{"G180", "1"}}), TFound{});
  // An export under 00 declares no inland transport.
  info.Direction = "ЭК"_w;
  info.Procedure = "00";
  Rows({"26 |||||| 30"});
  EXPECT_EQ(Box(CheckInlandTransportKindBox26GTD, {}), TFound{" 184 [26]"});
}

TEST_F(PlaceBoxesTest, Box30Exemptions) {
  struct TCase {
    std::vector<std::string> rows;
    const char8_t* direction;
    const char* previous;
    const char8_t* type;
    const char* version;
    TValues header;
    TFound found;
  };
  const TCase cases[] = {
      {{"25 |||||| 71"},
       u8"ИМ",
       "00",
       u8"",
       "5_22_0",
       {{"G30CITY", "X"}},
       {U8(u8"G30CITY 695 [данном таможенном режиме]")}},
      {{"25 |||||| 30"},
       u8"ИМ",
       "00",
       u8"ВДТ",
       "5_22_0",
       {{"G300", "11"}},
       {U8(u8"G300 696 [данном таможенном режиме]")}},
      {{"25 |||||| 30"}, u8"ИМ", "00", u8"ДВД", "5_22_0", {{"G300", "11"}}, {U8(u8"G300 113 [\"ДВД\"]")}},
      {{"25 |||||| 30"}, u8"ЭК", "00", u8"НТД", "5_22_0", {{"G300", "11"}}, {U8(u8"G300 113 [\"НТД\"]")}},
      // Export after processing: the operator fields make the box.
      {{"25 |||||| 30"},
       u8"ЭК",
       "21",
       u8"",
       "5_22_0",
       {{"G3012", "10216100"}},
       {U8(u8"G3012 2 [данном таможенном режиме]")}},
      {{"25 |||||| 30"},
       u8"ЭК",
       "21",
       u8"",
       "5_22_0",
       {{"G30CITY", "X"}},
       {U8(u8"G30CITY 2 [данном таможенном режиме]")}},
      // Import under a incomplete declaration with an empty place.
      {{"25 |||||| 30"},
       u8"ИМ",
       "00",
       u8"НТД",
       "5_22_0",
       {{"G30121", "RU"}},
       {U8(u8"G30121 2 [данном таможенном режиме]")}},
  };
  for (const TCase& c : cases) {
    info.Direction = Utf8ToWin1251(U8(c.direction));
    info.PrevProcedure = c.previous;
    info.DeclType = Utf8ToWin1251(U8(c.type));
    rt.EdVersion = c.version;
    Rows(c.rows);
    EXPECT_EQ(Box(CheckGoodsLocationBox30GTD, c.header), Win(c.found)) << U8(c.type) << " " << c.rows.front();
  }
}

TEST_F(PlaceBoxesTest, Box30Warehouse) {
  struct TCase {
    TValues changes;
    TFound found;
    std::vector<std::string> lacking = {};  // fields the header lacks (an older format)
  };
  const TCase cases[] = {
      {{}, {}},
      // A licence of another customs office, its date, the kinds of transport.
      {{{"G301", "10009/100120"}, {"G3011", "11.01.2020"}},
       {"G3011 101 10.01.2020", "G3012 153 10009100", "G301 154"}},
      // An unknown licence dated after the declaration.
      {{{"G301", "10216/999999"}, {"G3011", "21.01.2026"}}, {"G301 4", "G3011 157 20.01.2026"}},
      // A licence that fits no layout of the kind.
      // (One finding per field: the first one stands for the others.)
      {{{"G301", "////"}}, {U8(u8"G301 32 [лицензии/свидетельства склада]")}},
      // The customs office: a customs house, an electronic centre, unknown.
      {{{"G3012", "10216000"}, {"G301", "10216/0001"}, {"G300", "21"}, {"G3011", "01.02.2021"}},
       {"G3012 162", "G301 154"}},
      {{{"G3012", "10130090"}}, {"G3012 101"}},
      {{{"G3012", "99999999"}}, {"G3012 4"}},
      {{{"G3012", "10009100"}}, {"G3012 153 10216100"}},
      {{{"G30121", ""}}, {"G30121 1 RU"}},
      {{{"G30121", "KZ"}}, {"G30121 101 RU"}},
      // A field the header lacks gets no finding on itself.
      {{}, {}, {"G30121"}},
      {{{"G301", "10009/100120"}}, {"G3012 153 10009100", "G301 154"}, {"G3011"}},
      // The country's name lacking reads blank, for the pair's look-up too:
      // the code's finding is that of a blank name; nothing stands on the name.
      {{}, {"G30A 1 RU"}, {"G30AN"}},
      // The kind of place against the licence's layout.
      {{{"G301", "10216/0001"}}, {"G301 4"}},
      {{{"G300", "21"}}, {"G301 4"}},
      {{{"G300", ""}}, {"G300 4 11"}},
      // Any other kind gives no layout: the declared kind is the kind of place.
      {{{"G300", "22"}}, {}},
      {{{"G300", "25"}, {"G301", "10216/0001"}}, {}},
      {{{"G300", "77"}}, {"G300 1 99"}},
      {{{"G300", ""}, {"G301", ""}}, {"G300 1 99"}},
      // The address.
      {{{"G30SUBD", ""}}, {"G30SUBD 1"}},
      {{{"G30SUBD", ""}, {"G30CITY", U8(u8"Г. МОСКВА")}}, {"G30SUBD 0"}},
      {{{"G30A", "KZ"}}, {"G30A 5 RU", U8(u8"G30AN 1 РОССИЯ")}},
      // An office without a country: the address's finding names none either
      // (the code 5 names the code of the name "РОССИЯ"). The office's name,
      // as a database may serve it, is read in capitals.
      {{{"G3012", "10130091"}, {"G30A", "KZ"}}, {"G3012 101", "G30A 5 RU", "G30AN 1"}},
      // An alternative indication of the place leaves the address empty.
      {{{"G30122", "X"}},
       {"G301 674", "G3011 674", "G30A 674", "G30AN 674", "G30SUBD 674", "G30CITY 674", "G30STREET 674"}},
  };
  for (const TCase& c : cases) {
    const TFound found = Box(CheckGoodsLocationBox30GTD, Warehouse(c.changes), 30, c.lacking);
    std::string label;
    for (const auto& [field, value] : c.changes) label += field + "=" + value + " ";
    for (const std::string& field : c.lacking) label += "without " + field + " ";
    EXPECT_EQ(found, Win(c.found)) << label;
  }
}

// The region of the address in a federal city, in any letter case, as every
// kind's address reads the city.
TEST_F(PlaceBoxesTest, Box30RegionInTheFederalCities) {
  for (const TFederalCityCase& c : FederalCityCases()) {
    const TFound found = Box(CheckGoodsLocationBox30GTD, Warehouse({{"G30SUBD", ""}, {"G30CITY", U8(c.city)}}));
    EXPECT_EQ(found, TFound{c.federal ? "G30SUBD 0" : "G30SUBD 1"}) << U8(c.city);
  }
}

TEST_F(PlaceBoxesTest, Box30PlaceKinds) {
  struct TCase {
    TValues changes;
    std::vector<std::string> rows;
    TFound found;
  };
  const TCase cases[] = {
      // A free warehouse in Russia, or a kind 52 outside the road and rail.
      {{{"G300", "41"}, {"G301", "123"}}, {"25 |||||| 30"}, {"G300 345 99"}},
      {{{"G300", "41"}, {"G301", "123"}, {"G3012", "55301010"}, {"G30121", "KZ"}}, {"25 |||||| 30"}, {}},
      {{{"G300", "52"}, {"G301", "123"}, {"G3012", "55301010"}, {"G30121", "KZ"}},
       {"25 |||||| 10"},
       {"G300 756 99"}},
      // Kind 41 in Kazakhstan: a certificate dated after the declaration.
      {{{"G300", "41"}, {"G301", "123"}, {"G3011", "21.01.2026"}, {"G3012", "55301010"}, {"G30121", "KZ"}},
       {"25 |||||| 30"},
       {"G3011 157 20.01.2026"}},
      {{{"G300", "41"}, {"G301", ""}, {"G3011", "20.01.2026"}, {"G3012", "55301010"}, {"G30121", "KZ"}},
       {"25 |||||| 30"},
       {"G301 1"}},
      // A licensed place with transport rows of its own: a warning.
      {{}, {"25 |||||| 30", "30 | A1 |||||30"}, {" 753"}},
      // Any other place: kind 99 on an import by sea.
      {{{"G300", "99"}, {"G301", ""}, {"G3011", ""}}, {"25 |||||| 10", "26 |||||| 10"}, {"G30 1", "G3011 1"}},
      {{{"G300", "99"}, {"G301", ""}, {"G3011", ""}}, {"25 |||||| 30"}, {}},
      {{{"G300", "95"}, {"G301", ""}, {"G3011", ""}, {"G30", "X"}},
       {"25 |||||| 30", "30 | |||||30"},
       {"G3011 1", "NTRANS 1", "G30LNAME 1"}},
  };
  for (const TCase& c : cases) {
    Rows(c.rows);
    std::string label;
    for (const auto& [field, value] : c.changes) label += field + "=" + value + " ";
    EXPECT_EQ(Box(CheckGoodsLocationBox30GTD, Warehouse(c.changes)), Win(c.found)) << label;
  }
  // After a free zone only a temporary storage warehouse.
  Rows({"25 |||||| 30"});
  info.PrevProcedure = "70";
  EXPECT_EQ(Box(CheckGoodsLocationBox30GTD, Warehouse()), TFound{"G300 147 21"});
}

TEST_F(PlaceBoxesTest, Box30Operator) {
  struct TCase {
    TValues changes;
    TFound found;
    // A register served by the database (holder, status as the server gives
    // them) instead of the register's file; empty: the file.
    std::pair<std::string, std::string> served = {};
    std::vector<std::string> lacking = {};  // fields the header lacks (an older format)
  };
  const TValues place = {{"G300", "60"},         {"G301", "1000/00011"}, {"G3011", "01.03.2020"},
                         {"G141", "7701234560"}, {"G30AEOOWN", "1"},     {"G30AEOCNTR", "RU"},
                         {"G30AEOKIND", "2"}};
  const TCase cases[] = {
      {{}, {}},
      // The declarant's own certificate differs from the one of the place.
      {{{"AEONUM", "1000/00022"}}, {"G301 362 1000/00022"}},
      // The active certificate of the declarant is another one.
      {{{"G301", "1000/00022"}}, {"G301 101 100000011"}},
      // A number of a warehouse certificate's form is no certificate of a
      // warehouse here: the operator's rules take its key.
      {{{"G301", "10000/0011"}}, {}},
      // A certificate that starts after the declaration.
      {{{"AEONUM", "1000/00022"}, {"G301", "1000/00022"}}, {"G301 151", "G3011 101 15.06.2026"}},
      {{{"G301", ""}}, {"G301 1 100000011"}},
      // Nobody's certificate active: the holder and the status of the one named.
      {{{"G141", "7722334453"}, {"G301", "1000/00033"}, {"G3011", "01.02.2019"}},
       {U8(u8"G301 396 [ПРИОСТАНОВЛЕНО]")}},
      {{{"G141", "7799999999"}, {"G301", "1000/00033"}, {"G3011", "01.02.2019"}},
       {U8(u8"G301 193 [свидетельства УЭО|7722334453]")}},
      {{{"G141", "7799999999"}, {"G301", "1000/00099"}}, {"G301 4"}},
      // A register served by the database: its texts as typed, padded to the
      // column's width, read trimmed and in capitals.
      {{{"G141", "7722334453"}, {"G301", "1000/00061"}, {"G3011", ""}},
       {},
       {"7722334453  ", U8(u8"Действует  ")}},
      {{{"G141", "7722334453"}, {"G301", "1000/00062"}, {"G3011", ""}},
       {U8(u8"G301 396 [Приостановлено]")},
       {"7722334453", U8(u8"Приостановлено  ")}},
      // The operator fields; the owner sign is reported on its own field.
      {{{"G30AEOOWN", "7"}, {"G30AEOCNTR", "KZ"}, {"G30AEOKIND", "9"}},
       {"G30AEOOWN 101", "G30AEOCNTR 101 RU", "G30AEOKIND 101"}},
      {{{"G30AEOOWN", ""}, {"G30AEOCNTR", ""}, {"G30AEOKIND", ""}},
       {"G30AEOOWN 1", "G30AEOCNTR 1 RU", "G30AEOKIND 1"}},
      // Fields the header lacks get no finding on themselves.
      {{}, {}, {}, {"G30AEOOWN", "G30AEOCNTR", "G30AEOKIND"}},
      {{{"AEONUM", "1000/00022"}, {"G301", "1000/00022"}}, {"G301 151"}, {}, {"G3011"}},
      // Without the certificate's box: nothing of it, the operator's fields checked.
      {{{"AEONUM", "1000/00022"}}, {}, {}, {"G301"}},
      {{{"G141", "7799999999"}, {"G30AEOCNTR", "KZ"}}, {"G30AEOCNTR 101 RU"}, {}, {"G301"}},
  };
  for (const TCase& c : cases) {
    TValues values = Warehouse(place);
    for (const auto& [field, value] : c.changes) values[field] = value;
    std::string label;
    for (const auto& [field, value] : c.changes) label += field + "=" + value + " ";
    if (!c.served.first.empty()) {
      rt.GTDSetup.SqlRef = "UEO";
      rt.RefDatabase = std::make_unique<TServedOperatorRegister>(Utf8ToWin1251(c.served.first),
                                                                 Utf8ToWin1251(c.served.second));
    }
    for (const std::string& field : c.lacking) label += "without " + field + " ";
    EXPECT_EQ(Box(CheckGoodsLocationBox30GTD, values, 30, c.lacking), Win(c.found)) << label;
    rt.GTDSetup.SqlRef.clear();
    rt.RefDatabase.reset();
  }
}

TEST_F(PlaceBoxesTest, Box30OfAFormatWithoutTheAlternativePlace) {
  // A header without G30122: the address is checked, not cleared.
  const TValues values = Warehouse();
  EXPECT_EQ(Run(HeaderOfFields({"G07", "G141", "G300", "G301", "G3011", "G3012", "G30121", "G30A", "G30AN",
                                "G30SUBD", "G30CITY", "G30STREET"},
                               values),
                {CheckGoodsLocationBox30GTD}),
            TFound{});
}

TEST_F(PlaceBoxesTest, Box30WithoutRegisters) {
  // Missing registers: the lookups report the missing table, nothing breaks.
  for (const char* name : {"27_type.dbf", "Skl_vh.dbf", "UEO.DBF"}) std::remove((rt.RefDir + name).c_str());
  EXPECT_EQ(Box(CheckGoodsLocationBox30GTD, Warehouse({{"G3011", "31.02.2026"}})), Win({"G300 3", "G301 3"}));
  EXPECT_EQ(Box(CheckGoodsLocationBox30GTD, Warehouse({{"G301", std::string(255, '7')}}), 255),
            Win({"G300 3", "G301 3"}));
}

}  // namespace
