// Box 6 and the country boxes 11, 15, 16 and 17 over kit-built headers, goods
// and packages tables and the country reference.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>

#include "core/dbf/dbfbase.h"
#include "core/text/numdates.h"
#include "tests/checks/goods/header/header_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

// Each expected value is a whole number that a double holds exactly, so the plain EXPECT_EQ is
// right here and a tolerance would hide a wrong neighbour.
TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
  struct TCase {
    double value;
    double rounded;
  };
  // The ties come on both sides of an even number: 2.5 goes down to 2 while 3.5 goes up to 4, and
  // -2.5 and -7.5 mirror this below zero. 2.4999999999999 has only 14 digits, so it stays under
  // the tie. 4503599627370497 is odd and already whole, so it must come back unchanged;
  // 1234567890123456.5 is held exactly and goes to the even 1234567890123456.
  const TCase cases[] = {{2.5, 2},   {3.5, 4},      {-2.5, -2},  {2.4999999999999, 2}, {2.51, 3},     {0.5, 0},
                         {1.5, 2},   {0.1 + 0.2, 0}, {4 + 0.5, 4}, {1e300, 1e300},       {-7.5, -8},   {0, 0},
                         // Past 15 digits the units are kept: rounded as held.
                         {4503599627370497.0, 4503599627370497.0}, {1234567890123456.5, 1234567890123456.0},
                         {-1234567890123457.5, -1234567890123458.0}};
  for (const TCase& c : cases) EXPECT_EQ(RoundHalfEven(c.value), c.rounded) << c.value;
  // 2.675 is held as 2.67499999…: the decimal text of 15 digits decides, as for money.
  EXPECT_EQ(RoundHalfEven(1.0e15 + 0.5), 1.0e15);
}

// Runs box 6 alone over tables rebuilt at each call. What a test sets in info, and a table it adds
// to subTables itself, lasts until the test undoes it, so the steps of one test depend on their
// order.
class PackagesTest : public HeaderBoxesTest {
 protected:
  // Without international carriage the box has to be empty and a filled one gets 114, so the count
  // cases below would never reach the comparison of numbers.
  PackagesTest() { info.InternationalCarriage = true; }
  // Goods rows "packages | parts | code", the declared count, the packages rows "kind | count".
  // lacking: a header without the box (an older format).
  TFound Box6(const std::vector<std::string>& goods, const std::string& declared,
              const std::vector<std::string>& packages = {}, bool lacking = false) {
    // A goods row such as "2 | 4 |" means two packages, four parts and an empty G33; the last bar
    // is needed to keep the columns in place.
    std::string goodsTable = "field G32 N 3\nfield G31_2 N 6\nfield G31_2Part N 6\nfield G33 C 10\n";
    int no = 0;
    // The item number is the row's position counted from 1, so the first string given is goods
    // item 1, which is the summary record in the list cases.
    for (const std::string& row : goods) goodsTable += "row " + IntToStr(++no) + " | " + row + "\n";
    SubTable("DBRTOVAR.DBF", goodsTable);
    // The table is removed, not merely left alone, because subTables outlives the call and the
    // packages of an earlier Box6 would otherwise count in this one.
    if (packages.empty()) {
      subTables.erase("DBRPK.DBF");
    } else {
      std::string table = "field G32 N 3\nfield PKSIGN C 1\nfield PKKOLVO N 6\nfield PKINF C 60\n";
      // Each packages row is tied to goods item 1, whatever number of goods rows the call has.
      for (const std::string& row : packages) table += "row 1 | " + row + "\n";
      SubTable("DBRPK.DBF", table);
    }
    // The header keeps one field, since a table needs some structure; the declared count passed in
    // is ignored on this path.
    if (lacking) return Run("field G07 C 3\nrow \n", {CheckPackagesBox6GTD});
    // G06 is a character field, so a case can declare text such as "abc" or "2.5" that a numeric
    // field could not hold. The row gives no value for G07, which stays empty.
    return Run("field G06 C 40\nfield G07 C 3\nrow " + declared + "\n", {CheckPackagesBox6GTD});
  }
};

// The whole list of findings is compared, so an unexpected extra finding fails a case just as a
// missing one does.
TEST_F(PackagesTest, DeclaredCountAgainstTheGoodsItems) {
  struct TCase {
    std::vector<std::string> goods;
    const char* declared;
    bool list;
    TFound found;
  };
  // The rows 2, 3 and 0 add up to 5, the number that both 6 and 4 are answered with. For "5 | 2"
  // and "3 | 1" the whole packages are 3 and 2, and the larger parts count, 2, is added once: 7.
  // Three parts with no packages expect 1. In a list the first row, 5, already sums up 2 and 3, so
  // 10 is refused.
  const TCase cases[] = {
      {{"2 | 0 |", "3 | 0 |", "0 | 0 |"}, "5", false, {}},
      {{"2 | 0 |", "3 | 0 |", "0 | 0 |"}, "6", false, {U8(u8"G06 137 5 [Общее кол-во мест]")}},
      {{"2 | 0 |", "3 | 0 |", "0 | 0 |"}, "4", false, {U8(u8"G06 137 5 [Общее кол-во мест]")}},
      // Parts of packages: two parts make a package.
      {{"2 | 4 |"}, "4", false, {}},
      {{"2 | 4 |"}, "3", false, {}},
      {{"2 | 4 |"}, "5", false, {"G06 174 2"}},
      // Fewer parts than packages: the parts count once, as their largest.
      {{"5 | 2 |", "3 | 1 |"}, "7", false, {}},
      // The list's summary record is not counted twice.
      {{"5 | 0 |", "2 | 0 |", "3 | 0 |"}, "5", true, {}},
      {{"5 | 0 |", "2 | 0 |", "3 | 0 |"}, "10", true, {U8(u8"G06 137 5 [Общее кол-во мест]")}},
      // Empty: the expected count.
      {{"2 | 0 |", "3 | 0 |"}, "", false, {"G06 1 5"}},
      {{"0 | 3 |"}, "", false, {"G06 1 1"}},
      {{"2 | 0 |"}, "abc", false, {"G06 8"}},
      {{"2 | 0 |"}, "2.5", false, {"G06 98"}},
      {{"2 | 0 |"}, "1e300", false, {U8(u8"G06 137 2 [Общее кол-во мест]")}},
      {{"0 | 0 |"}, "3", false, {"G06 567 0"}},
  };
  // The failure message shows just the declared count, and several cases share one ("5" occurs
  // three times), so tell them apart by the expected findings.
  for (const TCase& c : cases) {
    info.ListDeclaring = c.list;
    EXPECT_EQ(Box6(c.goods, c.declared), Win(c.found)) << c.declared;
  }
}

// One sequence over shared info and tables: each exemption is switched on, tried and switched off
// again before the next, so a new step has to restore what it changes.
TEST_F(PackagesTest, PackagesTableAndExemptions) {
  // No packages declared and a record of kind "0": the count is asked for without a number.
  EXPECT_EQ(Box6({"0 | 0 |"}, "", {"0 | 0 |"}), TFound{"G06 1"});
  EXPECT_EQ(Box6({"0 | 0 |"}, "", {"2 | 0 |"}), TFound{});
  // A count without goods counts is accepted where the packages table holds packages.
  EXPECT_EQ(Box6({"0 | 0 |"}, "3", {"1 | 0 |"}), TFound{});
  // The packages' text is a note on the box, never merged.
  const TFound withText = Box6({"2 | 0 |"}, "2", {U8(u8"3 | 2 | БРУТТО 5.5КГ")});
  // The weight of 5.5 in the expected text is taken out of the wording in PKINF; the packages
  // table has no weight column.
  EXPECT_EQ(withText, Win({U8(u8"G06 761 [общее количество (2 шт) и общий вес (5.5 кг)]")}));
  // A header without the box has nothing of it to check.
  EXPECT_EQ(Box6({"2 | 0 |"}, "", {U8(u8"3 | 2 | БРУТТО 5.5КГ")}, true), TFound{});
  // Without international carriage the box is cleared.
  info.InternationalCarriage = false;
  // The required value here is the single character \x01, not an empty text. Run leaves out an
  // empty required value but prints this one, so the expected string must carry it.
  EXPECT_EQ(Box6({"2 | 0 |"}, "2"), TFound{"G06 114 \x01"});
  info.InternationalCarriage = true;
  // Pipelines carry no packages.
  SubTable("DBRTRANS.DBF", "field NGR C 2\nfield VIDTRANS C 2\nrow 25 | 71\n");
  // With this transport row the count itself must be zero: 2 is answered with a required 0, and a
  // declared "0" passes.
  EXPECT_EQ(Box6({"2 | 0 |"}, "2"), TFound{"G06 673 0"});
  EXPECT_EQ(Box6({"2 | 0 |"}, "0"), TFound{});
  // Without this the transport row would stay in force and the cases below would meet the pipeline
  // rule instead of their own.
  subTables.erase("DBRTRANS.DBF");
  // Ship's supplies of oil products.
  info.Features = "010";
  // The exemption needs both the feature 010 and the goods code in the third column; the other
  // calls leave that column empty.
  EXPECT_EQ(Box6({"2 | 0 | 2710198100"}, "2"), TFound{"G06 2 \x01"});
  // Finding reads the errors of the latest run, so this has to stand before the next Box6, which
  // clears them. The assertion stops the test before a null Order is dereferenced.
  ASSERT_NE(Finding(0).Order, nullptr);
  EXPECT_EQ(Finding(0).Order->Code, "08pr1004");
  EXPECT_EQ(Box6({"2 | 0 | 2710198100"}, ""), TFound{});
  info.Features = "000";
  // "НВТ" may leave the box empty; event goods clear it.
  info.DeclType = "НВТ"_w;
  // The type is taken from info: the header's G07 is empty in this call too.
  EXPECT_EQ(Box6({"2 | 0 |"}, ""), TFound{});
  // The type must go first, as "НВТ" has its own exemption. Procedure and feature are then set
  // together for the event goods; nothing is restored after this, since each test gets a new
  // fixture.
  info.DeclType.clear();
  info.Procedure = "90";
  info.Features = "099";
  EXPECT_EQ(Box6({"2 | 0 |"}, "2"), Win({U8(u8"G06 14 \x01 [декларировании товаров FIFA/UEFA 2017-2020]")}));
}

// ---- countries ------------------------------------------------------------------------------

class CountriesTest : public HeaderBoxesTest {
 protected:
  // Replaces the country reference of the base fixture, which has no KRNAME column, because boxes
  // 15, 16 and 17 compare country names as well as codes.
  CountriesTest() {
    // RS has no row here, although the cases for CS expect it as the replacement code. A country
    // added to the cases below needs its row with KRNAME, or it is reported as unknown, as XX and
    // ZZ are.
    RefTable("Countrs.dbf", U8(u8"field CODE C 3\nfield ALFA2 C 2\nfield KRNAME C 30\nfield DESCR C 40\n"
                               u8"row 156 | CN | КИТАЙ | РАЗВИВ\nrow 643 | RU | РОССИЯ | ТС ЕЭК\nrow 276 | DE | ГЕРМАНИЯ | EU\n"
                               u8"row 398 | KZ | КАЗАХСТАН | ТС ЕЭК\nrow 826 | GB | ВЕЛИКОБРИТАНИЯ | НЕДРУЖ\n"
                               u8"row 891 | CS | СЕРБИЯ И ЧЕРНОГОРИЯ |\nrow 408 | KP | КНДР |\nrow  | EU | ЕВРОСОЮЗ | EU\n"
                               u8"row  | 00 | НЕИЗВЕСТНА |\nrow  | 99 | РАЗНЫЕ |\n"));
    rt.EdVersion = "5_22_0";
  }
  // The header fields (UTF-8 values), every other field of the country boxes empty.
  // lacking: a field the header lacks (an older format).
  TFound Box(const TBox& box, const std::map<std::string, std::string>& values, std::string_view lacking = {}) {
    // The pointers refer to string literals, so they stay valid after the loop that collects them.
    std::vector<const char*> fields;
    // The comparison is by content, and the default empty name matches no field, so all eight are
    // kept unless a case names one.
    for (const char* field : {"G07", "G11", "G15", "G15A", "G16", "G16A", "G17A", "G17B"})
      if (field != lacking) fields.push_back(field);
    // HeaderOfFields looks values up by the fields it is given, so a value passed for the lacking
    // field is silently dropped.
    return Run(HeaderOfFields(fields, values), {box});
  }
};

TEST_F(CountriesTest, Box11TradingCountry) {
  struct TCase {
    bool exportDir;
    const char* procedure;
    const char* prev;
    const char* deal;
    const char* g11;
    bool unfriendly;
    TFound found;
  };
  // The "RU" rows differ in one input at a time: it is refused on import even with deal 052,
  // accepted on export under 10 with 052, refused there with 010, and accepted under procedure 96.
  // An empty box is a finding with deal 010 but not with 052.
  const TCase cases[] = {
      {false, "40", "00", "010", "CN", false, {}},
      {false, "40", "00", "010", "XX", false, {"G11 4"}},
      {false, "40", "00", "010", "00", false, {"G11 101"}},
      {false, "40", "00", "010", "CS", false, {"G11 101 RS"}},
      {false, "40", "00", "010", "KP", false, {"G11 152"}},
      {false, "40", "00", "010", "EU", false, {"G11 118"}},
      {false, "40", "00", "010", "RU", false, {"G11 101"}},
      {false, "40", "00", "052", "RU", false, {"G11 101"}},
      {true, "10", "00", "052", "RU", false, {}},
      {true, "10", "00", "010", "RU", false, {"G11 101"}},
      {false, "96", "00", "052", "RU", false, {}},
      {false, "40", "00", "010", "GB", true, {U8(u8"G11 188 [Торгующая страна]")}},
      {true, "78", "00", "010", "CN", false, {"G11 197 \x01"}},
      {false, "40", "77", "010", "CN", false, {"G11 196 \x01"}},
      {false, "40", "00", "010", "", false, {"G11 1 DE"}},
      {false, "40", "00", "052", "", false, {}},
      {true, "77", "00", "010", "", false, {}},
  };
  // Info lasts from case to case, so the loop sets each input anew; a column added to TCase must
  // be assigned here too.
  for (const TCase& c : cases) {
    info.Direction = c.exportDir ? "ЭК"_w : "ИМ"_w;
    info.Procedure = c.procedure;
    info.PrevProcedure = c.prev;
    info.DealNature = c.deal;
    // The flag is given by the case and not derived from the reference, so a case for an
    // unfriendly country has to set it along with the code.
    info.TradingCountry.Unfriendly = c.unfriendly;
    // This is the source of the "DE" that an empty box 11 is answered with.
    info.DispatchCountry.Code = "DE";
    EXPECT_EQ(Box(CheckTradingCountryBox11GTD, {{"G11", c.g11}}), Win(c.found))
        << c.exportDir << " " << c.procedure << " " << c.g11;
  }
  // The last case of the table leaves an export under 77, so the ordinary import is set up again,
  // under which "CN" gives no finding; what follows is then due to the one switch being tried.
  info.Direction = "ИМ"_w;
  info.Procedure = "40";
  info.PrevProcedure = "00";
  info.DealNature = "010";
  info.TradingCountry.Unfriendly = false;
  info.MoneyDeclaring = true;
  EXPECT_EQ(Box(CheckTradingCountryBox11GTD, {{"G11", "CN"}}), TFound{"G11 571 \x01"});
  info.MoneyDeclaring = false;
  info.DeclType = "НВТ"_w;
  // The same empty box under the same deal gives "G11 1 DE" in the table above; the declaration
  // type alone makes the difference.
  EXPECT_EQ(Box(CheckTradingCountryBox11GTD, {}), TFound{});
  info.DeclType = "ЗПЗ"_w;
  EXPECT_EQ(Box(CheckTradingCountryBox11GTD, {{"G11", "CN"}}),
            Win({U8(u8"G11 14 \x01 [поставке компонентов (итоговая ДТ)]")}));
}

// Import compares box 11 with D0121, here DE, so CN is reported and DE passes. Export reads
// D02A21, whose RU leaves nothing to compare with.
TEST_F(CountriesTest, Box11AgainstTheLinkedValueDeclaration) {
  // A linked DS1 whose importing country differs from the trading country.
  auto linked = std::make_unique<TCheckDoc>();
  linked->KindCode = "DS1";
  const std::string path = Table("docs/ds/sbrhead.dbf", "field D0121 C 2\nfield D02A21 C 2\nrow DE | RU\n");
  linked->Tables = MakeOwned<TDBFBase>(rt);
  // If the table failed to open, the later checks that expect no finding could pass for the wrong
  // reason, so the test stops here.
  ASSERT_TRUE(linked->Tables->OpenTables(false, {path}, ""));
  // The document takes ownership and the local pointer is null afterwards, so the kind and the
  // tables have to be set before this.
  doc.Linked.push_back(std::move(linked));
  info.DealNature = "010";
  EXPECT_EQ(Box(CheckTradingCountryBox11GTD, {{"G11", "CN"}}), TFound{"G11 386 DE"});
  EXPECT_EQ(Box(CheckTradingCountryBox11GTD, {{"G11", "DE"}}), TFound{});
  // Export reads the exporting country: "RU" counts as none.
  info.Direction = "ЭК"_w;
  info.Procedure = "10";
  EXPECT_EQ(Box(CheckTradingCountryBox11GTD, {{"G11", "CN"}}), TFound{});
}

// Tables is left unset on purpose: the box must get through a linked document that has none open
// and report nothing, as it does for CN without any link.
TEST_F(CountriesTest, Box11WithALinkedValueDeclarationWithoutItsTable) {
  auto linked = std::make_unique<TCheckDoc>();
  linked->KindCode = "DS2";
  doc.Linked.push_back(std::move(linked));
  info.DealNature = "010";
  EXPECT_EQ(Box(CheckTradingCountryBox11GTD, {{"G11", "CN"}}), TFound{});
}

TEST_F(CountriesTest, Box15DispatchCountry) {
  struct TCase {
    bool exportDir;
    const char* procedure;
    const char* prev;
    bool carriage;
    const char8_t* code;
    const char8_t* name;
    TFound found;
  };
  // Findings are compared in the order they are made: mostly the code G15A before the name G15,
  // but the name first where the box has to be empty. Names match regardless of case, as "Китай"
  // shows. For 51 after 77, KZ passes while CN is answered with RU.
  const TCase cases[] = {
      {true, "10", "00", true, u8"RU", u8"Россия", {}},
      {true, "10", "00", true, u8"", u8"", {"G15A 1 RU", U8(u8"G15 1 РОССИЯ")}},
      {true, "10", "00", true, u8"CN", u8"КИТАЙ", {"G15A 101 RU", U8(u8"G15 101 РОССИЯ")}},
      {false, "40", "00", true, u8"CN", u8"Китай", {}},
      {false, "40", "00", true, u8"CN", u8"ГЕРМАНИЯ", {U8(u8"G15 5 КИТАЙ")}},
      {false, "40", "00", true, u8"", u8"", {"G15A 1", "G15 1"}},
      {false, "40", "21", false, u8"CN", u8"КИТАЙ", {"G15 114 \x01", "G15A 114 \x01"}},
      {false, "40", "78", true, u8"CN", u8"КИТАЙ", {"G15 196 \x01", "G15A 196 \x01"}},
      {false, "51", "77", true, u8"KZ", u8"КАЗАХСТАН", {}},
      {false, "51", "77", true, u8"CN", u8"КИТАЙ", {U8(u8"G15A 119 RU [отправления]"), U8(u8"G15 101 РОССИЯ")}},
      {false, "60", "00", true, u8"KZ", u8"КАЗАХСТАН", {U8(u8"G15A 138 [Страна отправления]")}},
      {false, "40", "00", true, u8"RU", u8"РОССИЯ", {U8(u8"G15A 119 [отправления]")}},
      {false, "40", "00", true, u8"EU", u8"ЕВРОСОЮЗ", {"G15A 118"}},
      {false, "40", "00", true, u8"CS", u8"СЕРБИЯ И ЧЕРНОГОРИЯ", {U8(u8"G15A 119 RS [отправления]")}},
      {false, "40", "00", true, u8"KP", u8"КНДР", {"G15A 152"}},
      {false, "40", "00", true, u8"GB", u8"ВЕЛИКОБРИТАНИЯ", {U8(u8"G15A 188 [Страна отправления]")}},
  };
  for (const TCase& c : cases) {
    info.Direction = c.exportDir ? "ЭК"_w : "ИМ"_w;
    info.Procedure = c.procedure;
    info.PrevProcedure = c.prev;
    info.InternationalCarriage = c.carriage;
    // Box 15 reads the flag from info, so it is raised for the GB case and lowered again for the
    // others.
    info.DispatchCountry.Unfriendly = U8(c.code) == "GB";
    EXPECT_EQ(Box(CheckDispatchCountryBox15GTD, {{"G15A", U8(c.code)}, {"G15", U8(c.name)}}), Win(c.found))
        << c.procedure << " " << U8(c.code);
  }
}

TEST_F(CountriesTest, Box16OriginCountry) {
  struct TCase {
    const char* version;
    const char* origin;
    const char* procedure;
    const char* features;
    const char8_t* name;
    const char8_t* code;
    TFound found;
  };
  // The goods' origin from info decides what the header must say: an empty one asks for РАЗНЫЕ
  // with 00, feature 009 asks for RU. Under 5_13_0 only the name is checked, so CN beside РАЗНЫЕ
  // passes. НЕИЗВЕСТНО is accepted for 00 although the reference spells it НЕИЗВЕСТНА.
  const TCase cases[] = {
      {"5_22_0", "", "40", "000", u8"РАЗНЫЕ", u8"00", {}},
      {"5_22_0", "", "40", "000", u8"КИТАЙ", u8"CN", {U8(u8"G16 101 РАЗНЫЕ"), "G16A 101 00"}},
      {"5_13_0", "", "40", "000", u8"РАЗНЫЕ", u8"CN", {}},
      {"5_22_0", "00", "40", "000", u8"НЕИЗВЕСТНО", u8"00", {}},
      {"5_22_0", "CN", "40", "000", u8"Китай", u8"CN", {}},
      {"5_22_0", "CN", "40", "000", u8"Китай", u8"DE", {U8(u8"G16A 119 CN [происхождения]")}},
      {"5_22_0", "CN", "40", "000", u8"ГЕРМАНИЯ", u8"CN", {U8(u8"G16 101 КИТАЙ")}},
      {"5_22_0", "RU", "40", "000", u8"РОССИЯ", u8"RU", {"G16 101", U8(u8"G16A 119 [происхождения]")}},
      {"5_22_0", "RU", "51", "000", u8"РОССИЯ", u8"RU", {}},
      {"5_22_0", "CN", "40", "009", u8"КИТАЙ", u8"CN", {U8(u8"G16 101 РОССИЯ"), "G16A 101 RU"}},
      {"5_22_0", "CS", "40", "000", u8"СЕРБИЯ И ЧЕРНОГОРИЯ", u8"CS",
       {U8(u8"G16 101 СЕРБИЯ"), U8(u8"G16A 119 RS [происхождения]")}},
      {"5_22_0", "KP", "40", "000", u8"КНДР", u8"KP", {"G16 152"}},
      {"5_22_0", "ZZ", "40", "000", u8"НИГДЕ", u8"ZZ", {"G16A 4", "G16 4"}},
      {"5_13_0", "ZZ", "40", "000", u8"НИГДЕ", u8"", {"G16 4"}},
  };
  for (const TCase& c : cases) {
    rt.EdVersion = c.version;
    info.OriginCountry = c.origin;
    info.Procedure = c.procedure;
    info.Features = c.features;
    EXPECT_EQ(Box(CheckOriginCountryBox16GTD, {{"G16", U8(c.name)}, {"G16A", U8(c.code)}}), Win(c.found))
        << c.version << " " << c.origin << " " << U8(c.name);
  }
  // Goods of one's own returned under 60: warnings.
  rt.EdVersion = "5_22_0";
  // The loop ended with the old format and the unknown origin ZZ, so version and origin are set
  // back before this step.
  info.OriginCountry = "CN";
  info.Procedure = "60";
  info.Features = "009";
  Box(CheckOriginCountryBox16GTD, {{"G16", U8(u8"КИТАЙ")}, {"G16A", "CN"}});
  // The same header under procedure 40 also gives two findings, so the count alone proves little;
  // it guards the index, and the level below is what tells the two procedures apart.
  ASSERT_EQ(Findings(), 2);
  EXPECT_EQ(Finding(0).Level, 2);
}

TEST_F(CountriesTest, Box17DestinationCountry) {
  struct TCase {
    bool exportDir;
    const char* procedure;
    const char8_t* type;
    const char8_t* code;
    const char8_t* name;
    bool unfriendly;
    TFound found;
    // The default lets the cases with a complete header leave this column out, and an empty name
    // removes no field.
    const char* lacking = "";  // a field the header lacks (an older format)
  };
  // Import has to name RU. On export the country is free, but 96 and 00 ask for 00 with
  // НЕИЗВЕСТНА, while under 10 the code 99 passes with type ВТД and 00 with НТД. When code and
  // name disagree the finding falls on the code, with the code that fits the name: DE beside КИТАЙ
  // gives "G17A 5 CN".
  const TCase cases[] = {
      {false, "40", u8"", u8"RU", u8"Россия", false, {}},
      {false, "40", u8"", u8"", u8"", false, {"G17A 1 RU", U8(u8"G17B 1 РОССИЯ")}},
      {false, "40", u8"НВТ", u8"", u8"", false, {}},
      {false, "40", u8"", u8"KZ", u8"КАЗАХСТАН", false, {"G17A 101 RU", U8(u8"G17B 101 РОССИЯ")}},
      {true, "10", u8"", u8"DE", u8"ГЕРМАНИЯ", false, {}},
      {true, "10", u8"", u8"DE", u8"КИТАЙ", false, {"G17A 5 CN"}},
      {true, "10", u8"", u8"", u8"", false, {"G17A 1", "G17B 1"}},
      {true, "77", u8"", u8"DE", u8"ГЕРМАНИЯ", false, {"G17A 197 \x01", "G17B 197 \x01"}},
      {true, "31", u8"", u8"KZ", u8"КАЗАХСТАН", false, {U8(u8"G17A 138 [Страна назнаяения]")}},
      {true, "10", u8"", u8"RU", u8"РОССИЯ", false, {U8(u8"G17A 119 [назначения]")}},
      {true, "10", u8"", u8"EU", u8"ЕВРОСОЮЗ", false, {"G17A 118"}},
      {true, "96", u8"", u8"DE", u8"", false, {"G17A 101 00", U8(u8"G17B 1 НЕИЗВЕСТНА")}},
      {true, "96", u8"", u8"00", u8"НЕИЗВЕСТНА", false, {}},
      {true, "00", u8"", u8"00", u8"КИТАЙ", false, {U8(u8"G17B 101 НЕИЗВЕСТНА")}},
      {true, "10", u8"", u8"CS", u8"СЕРБИЯ И ЧЕРНОГОРИЯ", false, {U8(u8"G17A 119 RS [назначения]")}},
      {true, "10", u8"", u8"99", u8"РАЗНЫЕ", false, {"G17A 101"}},
      {true, "10", u8"ВТД", u8"99", u8"РАЗНЫЕ", false, {}},
      {true, "10", u8"", u8"00", u8"НЕИЗВЕСТНА", false, {"G17A 101"}},
      {true, "10", u8"НТД", u8"00", u8"НЕИЗВЕСТНА", false, {}},
      {true, "10", u8"", u8"GB", u8"ВЕЛИКОБРИТАНИЯ", true, {U8(u8"G17A 188 [Страна назначения]")}},
      {false, "80", u8"", u8"KZ", u8"КАЗАХСТАН", false, {}},
      // A header without the country's code: nothing of it is checked.
      {false, "40", u8"", u8"", u8"РОССИЯ", false, {}, "G17A"},
      {true, "96", u8"", u8"", u8"НЕИЗВЕСТНА", false, {}, "G17A"},
      {true, "10", u8"", u8"", u8"ВЕЛИКОБРИТАНИЯ", true, {}, "G17A"},
  };
  for (const TCase& c : cases) {
    info.Direction = c.exportDir ? "ЭК"_w : "ИМ"_w;
    info.Procedure = c.procedure;
    // The type goes both into info, in the program's Windows-1251, and into the header's G07 as
    // UTF-8 for the kit, so that the two agree.
    info.DeclType = Utf8ToWin1251(U8(c.type));
    info.DispatchCountry.Unfriendly = c.unfriendly;
    EXPECT_EQ(Box(CheckDestinationCountryBox17GTD, {{"G07", U8(c.type)}, {"G17A", U8(c.code)}, {"G17B", U8(c.name)}}, c.lacking),
              Win(c.found))
        << c.exportDir << " " << c.procedure << " " << U8(c.code);
  }
}

}  // namespace
