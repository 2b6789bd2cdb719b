// The goods loop: the goods items built from the goods records and their
// sub-table rows, the order of an item's checks, a stop, an empty goods table.
#include "checks/goods/goods/goodsloop.h"

#include <gtest/gtest.h>

#include <climits>

#include "checklib/goods/pricelimits.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "core/run/progress.h"
#include "tests/checks/goods/goodsloop_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

// A test that runs the loop several times clears subTables and info.Goods before each further run,
// so that Item(1) and the item count speak of the latest table and not of an earlier case.
class GoodsLoopTest : public GoodsLoopFixture {};

// The rows of the goods table are positional: the values between the bars follow the order of
// these fields. A field added in the middle shifts the later values of both rows in the test
// below, so new fields are easier to add at the end, with a value in each row.
const char* const kGoodsFields =
    "field G32 N 3\nfield G31_1 C 250\nfield G33 C 10\nfield G333 C 4\nfield G34 C 2\nfield G35 N 16 3\n"
    "field G36 C 4\nfield G37 C 7\nfield G38 N 16 3\nfield G38_1 N 16 3\nfield G42 N 17 2\nfield G45 N 17 2\n"
    "field G46 N 17 2\nfield G31_7 N 14 3\nfield G41A C 3\nfield G331 C 1\nfield G332 C 1\n";

TEST_F(GoodsLoopTest, ItemsAreBuiltFromTheGoodsRecords) {
  // The declaration's own features differ from the "000" that ends item 1's G37, so the test can
  // tell an item's own code from the fallback that item 2 takes.
  info.Features = "001";
  Goods(std::string(kGoodsFields) + U8(u8"row 1 | Ноутбуки | 8471300000 | АБВ | CN | 420.5 | ОООО | 4000000 | 360 | 350 | "
                                       u8"36000 | 2819340 | 36000 | 120 | 796 | 1 | М\n"
                                       u8"row 2 | Телефоны | 8517130000 | | HK | 95.2 | | | 80 | | 13870 | | | | | |\n"));
  // Item 2's rows stand on both sides of item 1's, so the rows must be picked by G32 and not by
  // position. For item 2 the range 1 to 10 gives ten stamps and the pair of zeros none; for item 1
  // the range 5 to 5 gives one.
  SubTable("DBRAMNUM.DBF", "field G32 N 3\nfield NUMSTART N 8\nfield NUMEND N 8\nrow 2 | 1 | 10\nrow 1 | 5 | 5\nrow 2 | 0 | 0\n");
  // Item 2 has a row with quantity 0 and a row with a blank one. One row that holds a value is
  // enough for HasRowQuantity.
  SubTable("DBRTOVG.DBF", "field G32 N 3\nfield G32G N 3\nfield G31_10 N 10 2\nrow 1 | 1 | 0\nrow 2 | 1 | 0\nrow 2 | 1 | \n");
  // The previous document's date is given for item 2 alone, so item 1 must keep an empty date.
  SubTable("DBRPREDD.DBF", "field G32 N 3\nfield G40_2 D\nrow 2 | 15.01.2026\n");
  RunLoop();
  // A fatal check, since the reads of items 1 and 2 below need both to exist.
  ASSERT_EQ(info.Goods.size(), 2u);
  const TGtdTovar& first = Item(1);
  EXPECT_EQ(first.GoodsNo, 1);
  EXPECT_EQ(first.TnvedCode, "8471300000");
  EXPECT_EQ(first.Code333, "АБВ"_w);
  EXPECT_EQ(first.Origin.Code, "CN");
  // The record holds the letters CN only; the numeric code is looked up from them while the item
  // is built.
  EXPECT_EQ(first.Origin.DigitalCode, "156");
  EXPECT_DOUBLE_EQ(first.GrossMass, 420.5);
  EXPECT_DOUBLE_EQ(first.NetMass, 360);
  EXPECT_DOUBLE_EQ(first.NetMassNoPack, 350);
  EXPECT_DOUBLE_EQ(first.CustomsValue, 2819340);
  EXPECT_DOUBLE_EQ(first.AddQty, 120);
  EXPECT_EQ(first.AddUnit, "796");
  EXPECT_EQ(first.ProcedureCode, "4000000");
  // The feature code is the last three characters of G37: "4000000" gives "000".
  EXPECT_EQ(first.FeatureCode, "000");
  EXPECT_EQ(first.PreferenceCode, "ОООО"_w);
  EXPECT_EQ(first.HasG331, 1);
  // The mark letter is kept as a single Windows-1251 character, hence the comparison with the
  // first byte. An item without a mark holds 0, as item 2 shows.
  EXPECT_EQ(first.MarkLetter, "М"_w[0]);
  EXPECT_EQ(first.ExciseStampCount, 1);
  EXPECT_EQ(first.HasRowQuantity, 1);  // zero is a value
  EXPECT_EQ(first.SerbiaState, 2);
  EXPECT_EQ(first.ExportDutyKind, 1);  // no St_exp.dbf: no export duty
  EXPECT_EQ(first.PrevDocDate, "");
  const TGtdTovar& second = Item(2);
  EXPECT_EQ(second.FeatureCode, "001");  // G37 empty: the declaration's features
  EXPECT_EQ(second.Origin.Code, "HK");
  EXPECT_EQ(second.HasG331, 0);
  EXPECT_EQ(second.MarkLetter, 0);
  EXPECT_EQ(second.ExciseStampCount, 10);
  EXPECT_EQ(second.HasRowQuantity, 1);
  EXPECT_EQ(second.PrevDocDate, "15.01.2026");
  // The duty kinds of the items are combined bit by bit, not added: two items of kind 1 leave 1,
  // not 2.
  EXPECT_EQ(info.ExportDutyBits, 1);
  // After the loop: the header again, no goods item.
  EXPECT_EQ(rt.CheckState.GoodsNo, 0);
  EXPECT_EQ(rt.CheckState.CurrentTable, doc.Tables->MainTable());
  const std::string log = Log();
  EXPECT_NE(log.find("Анализ таблицы DBRTOVAR.DBF(Товары), записей 2"_w), std::string::npos);
  EXPECT_NE(log.find("--- Товар №2 ---"_w), std::string::npos);
}

// A goods table of an older format without the preference, procedure,
// unit and mark fields: the item holds them empty, not the text of a missing
// field, and takes the declaration's features.
TEST_F(GoodsLoopTest, ItemsOfAGoodsTableWithoutSomeFields) {
  info.Features = "001";
  // G36, G37, G41A, G331, G332 and the second and third unit fields are left out of the table
  // altogether, which is a different case from a field that exists and is blank.
  Goods("field G32 N 3\nfield G31_1 C 250\nfield G33 C 10\nfield G34 C 2\nfield G38 N 16 3\n"
        "row 1 | X | 8471300000 | CN | 360\n");
  RunLoop();
  ASSERT_EQ(info.Goods.size(), 1u);
  const TGtdTovar& item = Item(1);
  // The values are references into the item, so they hold only while info.Goods is unchanged. The
  // field name is carried along to tell in a failure which of the five went wrong.
  const struct {
    const char* Field;
    const std::string& Value;
  } empties[] = {{"G36", item.PreferenceCode}, {"G37", item.ProcedureCode}, {"G41A", item.AddUnit},
                 {"G31_82", item.Unit2},       {"G31_92", item.Unit3}};
  for (const auto& e : empties) EXPECT_EQ(e.Value, "") << e.Field;
  EXPECT_EQ(item.MarkLetter, 0);  // G332
  EXPECT_EQ(item.HasG331, 0);
  // A missing G37 falls back to the declaration's features just as a blank one does.
  EXPECT_EQ(item.FeatureCode, "001");
}

TEST_F(GoodsLoopTest, DescriptionOfTheItem) {
  const std::string longRow(250, 'x');
  std::string manyRows;
  // Fifty rows of 250 characters make the 12,500 characters of the length check further down.
  for (int i = 0; i < 50; ++i) manyRows += "row 1 | 31 | 01 | 0 | " + longRow + "\n";
  struct TCase {
    const char* name;
    const char8_t* rows;      // DBRTOVG.DBF: G32, G32G, G31_15, G31_14, G31_15_MOD
    const char8_t* infoRows;  // DBRDINFO.DBF: G32, NGR, TYP_NGR, G32G, Text1
    const char8_t* expected;
  };
  // In the case "every part" the item's first DBRTOVG.DBF row has G32G 2. Its article, mark and
  // model end the text, and the G1 row with the same G32G 2 supplies "пластик"; the G1 row with
  // G32G 3 and the article A9 stay out. The 01 rows are joined by blanks in table order, before
  // the colon. Rows of item 2 or with NGR 32 do not appear, and a group text that is just a colon
  // adds nothing.
  const TCase cases[] = {
      {"nothing else", u8"", u8"", u8"Ноутбук "},
      {"an article", u8"row 1 | 1 | A-15 | | \n", u8"", u8"Ноутбук : Арт.A-15"},
      {"every part", u8"row 1 | 2 | A1 | TM | M1\nrow 1 | 3 | A9 | | \nrow 2 | 2 | B | | \n",
       u8"row 1 | 31 | 01 | 0 | серый\nrow 1 | 31 | G1 | 2 | пластик\nrow 1 | 31 | G1 | 3 | нет\n"
       u8"row 1 | 32 | 01 | 0 | чужой\nrow 2 | 31 | 01 | 0 | другой\nrow 1 | 31 | 01 | 0 | 2 шт\n",
       u8"Ноутбук серый 2 шт: пластик- Арт.A1, Марка TM, Модель M1"},
      {"a colon only", u8"", u8"row 1 | 31 | G1 | 0 | :\n", u8"Ноутбук "},
  };
  for (const TCase& c : cases) {
    subTables.clear();
    info.Goods.clear();
    doc.Errors.ClearDocErrors();
    // The second goods item is there so that rows with G32 2 have an owner and would show up in
    // item 1's text if the rows were not separated by item.
    Goods(U8(u8"field G32 N 3\nfield G31_1 C 250\nrow 1 | Ноутбук\nrow 2 | Другое\n"));
    SubTable("DBRTOVG.DBF", "field G32 N 3\nfield G32G N 3\nfield G31_15 C 20\nfield G31_14 C 20\nfield G31_15_MOD C 20\n" +
                                U8(c.rows));
    SubTable("DBRDINFO.DBF", "field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\nfield G32G N 3\nfield Text1 C 250\n" +
                                 U8(c.infoRows));
    RunLoop();
    ASSERT_EQ(info.Goods.size(), 2u) << c.name;
    // The table of cases is written in UTF-8 while the description is held in Windows-1251, so the
    // expected text is converted first.
    EXPECT_EQ(Item(1).Description, Utf8ToWin1251(U8(c.expected))) << c.name;
  }
  // Rows adding up to 12,500 characters: the first 1000 and "...".
  subTables.clear();
  info.Goods.clear();
  Goods(U8(u8"field G32 N 3\nfield G31_1 C 250\nrow 1 | Ноутбук\n"));
  SubTable("DBRDINFO.DBF", "field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\nfield G32G N 3\nfield Text1 C 250\n" +
                               manyRows);
  RunLoop();
  // Taken as a copy, because the next run empties info.Goods. It is compared only after that run.
  const std::string description = Item(1).Description;
  // A character field of 10,000 bytes reads as its first 255.
  subTables.clear();
  info.Goods.clear();
  Goods("field G32 N 3\nfield G31_1 C 10000\nrow 1 | " + std::string(10000, 'y') + "\n");
  RunLoop();
  EXPECT_EQ(Item(1).Description, std::string(255, 'y') + " ");
  // Three rows of 250 with a blank after each make 753 characters, and 246 of the fourth row bring
  // it to 999. The blank before the first row is the thousandth, which is why the last piece is
  // 246 and not 247.
  EXPECT_EQ(description, "Ноутбук "_w + std::string(250, 'x') + " " + std::string(250, 'x') + " " +
                             std::string(250, 'x') + " " + std::string(246, 'x') + "...");
  // Four rows of 250 characters: the gathered text, with the blank before its
  // first row, is 1004 characters long and is cut although its trimmed form
  // is 1003. The rows of the group are measured and cut trimmed.
  const std::string dinfo = "field G32 N 3\nfield NGR C 2\nfield TYP_NGR C 2\nfield G32G N 3\nfield Text1 C 250\n";
  std::string fourRows, groupRows;
  for (int i = 0; i < 4; ++i) fourRows += "row 1 | 31 | 01 | 0 | " + longRow + "\n";
  for (int i = 0; i < 5; ++i) groupRows += "row 1 | 31 | G1 | 0 | " + std::string(250, 'y') + "\n";
  // Runs the loop over one goods item with the given DBRDINFO.DBF rows. The description is
  // returned by value, so it outlives the clearing done by the next call.
  const auto descriptionWith = [&](const std::string& rows) {
    subTables.clear();
    info.Goods.clear();
    Goods(U8(u8"field G32 N 3\nfield G31_1 C 250\nrow 1 | Ноутбук\n"));
    SubTable("DBRDINFO.DBF", dinfo + rows);
    RunLoop();
    return Item(1).Description;
  };
  EXPECT_EQ(descriptionWith(fourRows), "Ноутбук "_w + std::string(250, 'x') + " " + std::string(250, 'x') + " " +
                                           std::string(250, 'x') + " " + std::string(246, 'x') + "...");
  // Here the text is trimmed before it is measured, so no leading blank is counted: 753 characters
  // and 247 of the fourth row make the 1000, one more than for the 01 rows above.
  EXPECT_EQ(descriptionWith(groupRows), "Ноутбук : "_w + std::string(250, 'y') + " " + std::string(250, 'y') + " " +
                                            std::string(250, 'y') + " " + std::string(247, 'y') + "...");
}

TEST_F(GoodsLoopTest, ExciseStampsCounted) {
  struct TCase {
    const char* rows;  // NUMSTART | NUMEND
    std::int32_t count;
  };
  // A proper range counts both ends, so 1 to 10 is ten stamps. A reversed range, or one with a
  // zero or unreadable end, counts as one stamp, and two zeros as none. In the case with three
  // rows, 7 to 7 gives 1 and 1 to 2 gives 2, together 3; the hundred stamps of item 2 are left
  // out.
  const TCase cases[] = {
      {"row 1 | 1 | 10\n", 10},    {"row 1 | 10 | 1\n", 1},   {"row 1 | 0 | 0\n", 0},
      {"row 1 | 0 | 5\n", 1},      {"row 1 | 5 | 0\n", 1},    {"row 1 | 7 | 7\nrow 2 | 1 | 100\nrow 1 | 1 | 2\n", 3},
      {"row 1 | abc | 4\n", 1},    {"", 0},
  };
  for (const TCase& c : cases) {
    subTables.clear();
    info.Goods.clear();
    Goods("field G32 N 3\nrow 1\nrow 2\n");
    // The numbers are character fields here so that a row can hold text such as "abc".
    SubTable("DBRAMNUM.DBF", std::string("field G32 N 3\nfield NUMSTART C 12\nfield NUMEND C 12\n") + c.rows);
    RunLoop();
    EXPECT_EQ(Item(1).ExciseStampCount, c.count) << c.rows;
  }
  // Ranges beyond the 32-bit count: the largest count, with a log line.
  subTables.clear();
  info.Goods.clear();
  std::string rows;
  // Thirty ranges of 99,999,999 stamps add up to 2,999,999,970, above the 32-bit limit of
  // 2,147,483,647. Up to 21 such rows would still fit.
  for (int i = 0; i < 30; ++i) rows += "row 1 | 1 | 99999999\n";
  Goods("field G32 N 3\nrow 1\n");
  SubTable("DBRAMNUM.DBF", "field G32 N 3\nfield NUMSTART N 8\nfield NUMEND N 8\n" + rows);
  RunLoop();
  // The sum must stop at the limit; a wrapped sum would come out negative here.
  EXPECT_EQ(Item(1).ExciseStampCount, INT32_MAX);
  EXPECT_NE(Log().find("число акцизных марок больше"_w), std::string::npos);
}

TEST_F(GoodsLoopTest, OriginAgainstTradingAndDispatchCountries) {
  struct TCase {
    const char8_t* direction;
    const char* origin;
    const char* trading;
    const char* dispatch;
    int isTrading, isDispatch;
  };
  // HK as origin agrees with CN as trading country, and an empty dispatch country counts as
  // agreement. In the export rows the origin stays RU, yet OriginIsTrading changes with the other
  // two countries: DE with no dispatch country gives 1, DE with CN gives 0, and TW with CN gives
  // 1.
  const TCase cases[] = {
      {u8"ИМ", "HK", "CN", "", 1, 1},  {u8"ИМ", "CN", "DE", "DE", 0, 0}, {u8"ИМ", "DE", "DE", "CN", 1, 0},
      {u8"ЭК", "RU", "DE", "", 1, 1},  {u8"ЭК", "RU", "DE", "CN", 0, 1}, {u8"ЭК", "RU", "TW", "CN", 1, 1},
  };
  for (const TCase& c : cases) {
    subTables.clear();
    info.Goods.clear();
    info.Direction = Utf8ToWin1251(U8(c.direction));
    info.TradingCountry.Code = c.trading;
    info.DispatchCountry.Code = c.dispatch;
    Goods(std::string("field G32 N 3\nfield G34 C 2\nrow 1 | ") + c.origin + "\n");
    RunLoop();
    EXPECT_EQ(Item(1).OriginIsTrading, c.isTrading) << Item(1).Origin.Code << "/" << info.TradingCountry.Code << "/" << info.DispatchCountry.Code << " " << c.origin << c.trading << c.dispatch;
    EXPECT_EQ(Item(1).OriginIsDispatch, c.isDispatch) << c.origin << c.trading << c.dispatch;
  }
}

TEST_F(GoodsLoopTest, ExportDutyKindAndTheFee) {
  // One code for each form a rate can take: zero, the word for duty-free, a percentage, an amount
  // in a currency, and a choice between two answers. Code 5555555555 of the cases is deliberately
  // absent from the table.
  Table("ref/St_exp.dbf", std::string(kTariffLayout) +
                              "row * | 1001 | Act | D1\n"
                              "row 1111111111 | 1111111111 | Zero | D1 | | | | | | | 0\n" +
                              U8(u8"row 2222222222 | 2222222222 | Free | D1 | | | | | | | беспошлинно\n") +
                              "row 3333333333 | 3333333333 | Ad valorem | D1 | | | | | | | 5%\n"
                              "row 4444444444 | 4444444444 | Specific | D1 | | | | | | | 10 | EUR\n"
                              // Two answers scored against the declared payment
                              // (none): the zero rate wins over the first answer.
                              "row 6666666666 | 6666666666 | Choice | D1\n"
                              "row - | * | Ten | D1 | | | | | | | 10%\n"
                              "row - | * | Zero | D1 | | | | | | | 0\n");
  // The fee table has a rate for 3333333333 alone, so the other codes show that no fee is set
  // without a matching row.
  Table("ref/sbor2023.dbf", std::string(kTariffLayout) + "row * | 1001 | Act | D1\n"
                                                         "row 3333333333 | 3333333333 | Fee | D1 | | | | | | | 7\n");
  struct TCase {
    const char* code;
    const char* date;
    bool allEx0;
    int kind;
  };
  // Kind 1 is no duty, 2 a percentage and 4 a specific amount. A zero rate has no form of its own,
  // so its kind depends on the date: 2 from 01.08.2020 and 4 on the day before. With AllEx0 it
  // becomes 1. The choice 6666666666 gives the same three results as the plain zero rate
  // 1111111111.
  const TCase cases[] = {
      {"1111111111", "01.08.2020", false, 2}, {"1111111111", "31.07.2020", false, 4},
      {"1111111111", "01.08.2020", true, 1},  {"2222222222", "01.08.2020", false, 1},
      {"3333333333", "31.07.2020", false, 2}, {"4444444444", "01.08.2020", false, 4},
      {"5555555555", "01.08.2020", false, 1}, {"6666666666", "01.08.2020", false, 2},
      {"6666666666", "31.07.2020", false, 4},  {"6666666666", "01.08.2020", true, 1},
  };
  for (const TCase& c : cases) {
    subTables.clear();
    info.Goods.clear();
    // The loop ORs into these bits, so kinds left from the previous case would stay set and spoil
    // the exact comparison below.
    info.ExportDutyBits = 0;
    info.Fee2023Rate.clear();
    info.Direction = "ЭК"_w;
    info.DeclDate = c.date;
    rt.GTDSetup.AllEx0 = c.allEx0;
    rt.GTDSetup.sbor2025bp = 0;
    Goods(std::string("field G32 N 3\nfield G33 C 10\nrow 1 | ") + c.code + "\n");
    RunLoop();
    EXPECT_EQ(Item(1).ExportDutyKind, c.kind) << c.code << " " << c.date << " " << c.allEx0;
    const bool fee = std::string(c.code) == "3333333333";
    EXPECT_EQ(Item(1).HasFee2023, fee ? 1 : 0) << c.code;
    // The fee has its own bit of value 8 beside the duty kind: 3333333333 gives 2 and 8, together
    // 10.
    EXPECT_EQ(info.ExportDutyBits, c.kind | (fee ? 8 : 0)) << c.code;
    EXPECT_EQ(info.Fee2023Rate, fee ? "7" : "") << c.code;
  }
  // The fee table never consulted.
  subTables.clear();
  info.Goods.clear();
  info.ExportDutyBits = 0;
  // With 0, as in the cases above, the same code gets its fee; with 3 the bit of value 8 must stay
  // clear.
  rt.GTDSetup.sbor2025bp = 3;
  // Direction, date and AllEx0 remain from the last case, where AllEx0 is true. That setting does
  // not touch a rate of 5%, so the kind is still 2.
  Goods("field G32 N 3\nfield G33 C 10\nrow 1 | 3333333333\n");
  RunLoop();
  EXPECT_EQ(Item(1).HasFee2023, 0);
  EXPECT_EQ(info.ExportDutyBits, 2);
}

// The fill list of the procedure without the boxes named.
std::string FillBoxesWithout(std::initializer_list<std::string_view> boxes) {
  // Rebuilds the list in its original order. Names are compared whole, so dropping "33" leaves a
  // box "3" in place.
  std::string fill;
  for (const std::string& box : SplitText(kGtdBoxes, ",")) {
    bool dropped = false;
    for (std::string_view name : boxes) dropped = dropped || box == name;
    // The comma goes before a box and is skipped for the first one kept, so the list has no empty
    // entry even when its first box is dropped.
    if (!dropped) fill += (fill.empty() ? "" : ",") + box;
  }
  return fill;
}

TEST_F(GoodsLoopTest, EveryRowOpensItsGateAtItsPlace) {
  // Box 33 opens at rows 1 and 3 (marking letter), box 31 at rows 2 and 4
  // (register numbers) and once more for the processing table; a filled box
  // that the procedure does not fill is reported at each opening.
  const std::string gate = " [" + std::string("данном таможенном режиме"_w) + "]";
  const std::string event = " [" + EventGoodsText() + "]";
  struct TCase {
    const char* name;
    std::initializer_list<std::string_view> notFilled;
    const char* features;  // the movement feature of G37
    std::vector<std::string> found;
    std::vector<std::string> log;  // in this order
  };
  // The repeated findings are intended: box 33 appears twice and box 31 three times, once for each
  // opening. A change that reports a box only once, or moves a row, breaks the lists, since the
  // order of the findings is compared too.
  const TCase cases[] = {
      {"both filled", {}, "000", {},
       {" Графа 33 Начали проверять..."_w, " Графа 33 Ok"_w, " Графа 31 Начали проверять..."_w, " Графа 31 Ok"_w,
        " Графа 33 Начали проверять..."_w, " Графа 33 Ok"_w, " Графа 31 Начали проверять..."_w}},
      {"box 33 not filled", {"33"}, "000", {"1 G33 14" + gate, "1 G33 14" + gate},
       {" Графа 31 Начали проверять..."_w, " Графа 31 Ok"_w, " Графа 31 Начали проверять..."_w}},
      {"box 31 not filled", {"31"}, "000", {"1 G31_1 14" + gate, "1 G31_1 14" + gate, "1 G31_1 14" + gate},
       {" Графа 33 Начали проверять..."_w, " Графа 33 Ok"_w, " Графа 33 Начали проверять..."_w, " Графа 33 Ok"_w,
        " Графа 3 Начали проверять..."_w}},
      {"neither", {"33", "31"}, "000",
       {"1 G33 14" + gate, "1 G31_1 14" + gate, "1 G33 14" + gate, "1 G31_1 14" + gate, "1 G31_1 14" + gate},
       {" Графа 33 Ok"_w, " Графа 31 Ok"_w, " Графа 33 Ok"_w, " Графа 31 Ok"_w, " Графа 3 Начали проверять..."_w}},
      // Event goods: box 33 by the loop's own rule, then its gate for the marking letter.
      {"event goods", {"33"}, "099", {"1 G33 14" + event, "1 G33 14" + gate}, {}},
  };
  for (const TCase& c : cases) {
    subTables.clear();
    info.Goods.clear();
    doc.Errors.ClearDocErrors();
    // A label left from the previous case must not pass for a box opened in this one.
    rt.CheckState.BoxLabel.clear();
    // The features 099 go with procedure 90 in the declaration, while G37 becomes "4000099".
    info.Procedure = std::string(c.features) == "099" ? "90" : "40";
    fillBoxes = FillBoxesWithout(c.notFilled);
    Goods(U8(u8"field G32 N 3\nfield G31_1 C 250\nfield G33 C 10\nfield G37 C 7\n"
             u8"row 1 | Ноутбук | 8471300000 | 4000") + c.features + "\n");
    // Set after the tables are prepared and right before the run, so that NewLog() returns the
    // lines of this run and not those of earlier cases.
    MarkLog();
    RunLoop();
    EXPECT_EQ(On({"G33", "G31_1"}), c.found) << c.name;
    const std::string log = NewLog();
    // The search resumes behind the line found last. Other lines may stand in between, but a line
    // expected twice needs two occurrences, and a wrong order fails.
    std::size_t at = 0;
    for (const std::string& line : c.log) {
      const std::size_t found = log.find(line, at);
      ASSERT_NE(found, std::string::npos) << c.name << ": " << Win1251ToUtf8(line) << "\n" << Win1251ToUtf8(log);
      at = found + line.size();
    }
  }
}

TEST_F(GoodsLoopTest, AdValoremExportDutyNeedsTheValueDeclaration) {
  // The export-duty kinds the loop ORs into the declaration are what the
  // value-declaration question reads (the bit of value 2).
  Table("ref/St_exp.dbf", std::string(kTariffLayout) +
                              "row * | 1001 | Act | D1\n"
                              "row 3333333333 | 3333333333 | Ad valorem | D1 | | | | | | | 5%\n"
                              "row 4444444444 | 4444444444 | Specific | D1 | | | | | | | 10 | EUR\n");
  struct TCase {
    const char* codes;  // G33 of the goods items
    std::uint8_t bits;
    bool required;
  };
  // The last case has a specific and a percentage duty on two items: 4 and 2 combine to 6, and the
  // one percentage item is enough to require the value declaration.
  const TCase cases[] = {
      {"3333333333", 2, true},
      {"4444444444", 4, false},
      {"5555555555", 1, false},
      {"4444444444,3333333333", 6, true},
  };
  for (const TCase& c : cases) {
    subTables.clear();
    info.Goods.clear();
    info.ExportDutyBits = 0;
    info.Direction = "ЭК"_w;
    info.Procedure = "10";
    info.DeclDate = "20.01.2026";
    // Keeps the fee's bit of value 8 out, so the bits compared below are duty kinds alone.
    rt.GTDSetup.sbor2025bp = 3;
    std::string rows;
    int goodsNo = 0;
    // The items are numbered from 1 in the order of the codes: "4444444444,3333333333" becomes row
    // 1 and row 2.
    for (const std::string& code : SplitText(c.codes, ",")) rows += "row " + IntToStr(++goodsNo) + " | " + code + "\n";
    Goods("field G32 N 3\nfield G33 C 10\n" + rows);
    RunLoop();
    EXPECT_EQ(info.ExportDutyBits, c.bits) << c.codes;
    // The context holds the declaration's parameters as the entry leaves them.
    doc.Holder = std::make_unique<TGtdInfo>(std::move(info));
    EXPECT_EQ(DtsDataRequired(rt, &doc), c.required) << c.codes;
    // The parameters were moved into the holder for the question above. They have to be moved back
    // before the holder is reset, which destroys what it owns, because the next case works on info
    // again.
    info = std::move(*GtdInfoOf(doc));
    doc.Holder.reset();
  }
}

TEST_F(GoodsLoopTest, EmptyGoodsTableGivesOneFinding) {
  Goods("field G32 N 3\nfield G33 C 10\n");
  // A label from the header stands here on purpose: a finding that kept it would point to box 48
  // instead of 32.
  rt.CheckState.BoxLabel = "48";  // the header box checked last
  RunLoop();
  EXPECT_TRUE(info.Goods.empty());
  // Fatal, because Finding(0) is read next.
  ASSERT_EQ(Findings(), 1);
  EXPECT_EQ(Finding(0).Code, 17);
  EXPECT_EQ(Finding(0).FieldPath, "");  // no field of the header
  EXPECT_EQ(Finding(0).BoxLabel, "32");  // whatever header box was checked before
}

TEST_F(GoodsLoopTest, StopDuringBox38OfTheSecondItem) {
  Goods("field G32 N 3\nfield G33 C 10\nrow 1 | 1\nrow 2 | 2\nrow 3 | 3\n");
  TGtdCheckList checks = GoodsDeclarationChecks();
  std::vector<std::string> ran;
  // The two added checks note their item number in ran, which shows both their order and where the
  // loop stopped.
  checks.AddItemBox("38", [&](TRuntime& run, TGtdUnit&, TGtdTovar& goods, TGoodsLoopState&) {
    ran.push_back("38:" + IntToStr(goods.GoodsNo));
    // The stop is raised inside a check, in the middle of an item's list, and not between two
    // items.
    if (goods.GoodsNo == 2) run.CheckAborted = true;
  });
  checks.AddItemBox("PRICES", [&](TRuntime&, TGtdUnit&, TGtdTovar& goods, TGoodsLoopState&) {
    ran.push_back("prices:" + IntToStr(goods.GoodsNo));
  });
  rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  RunLoop(&checks);
  // "prices:2" is missing, so the stop flag is looked at between the checks of one item; item 3
  // does not start at all.
  EXPECT_EQ(ran, (std::vector<std::string>{"38:1", "prices:1", "38:2"}));
  // Item 2 is already in the list when its checks begin, so a stop leaves it there, while item 3
  // is not built.
  EXPECT_EQ(info.Goods.size(), 2u);
  EXPECT_EQ(rt.CheckState.GoodsNo, 0);
  EXPECT_EQ(rt.CheckState.CurrentTable, doc.Tables->MainTable());
  EXPECT_EQ(rt.CheckProgressForm->Label3(), std::string("Основные сведения"_w));
  // 16 steps for item 1, 9 for item 2 (up to box 38).
  EXPECT_EQ(rt.CheckProgressForm->Progress(), 16 + 9);
}

TEST_F(GoodsLoopTest, RowsOfAnItemWithoutGroupIndex) {
  // Unsorted rows, goods numbers that are no whole number, a negative one.
  Goods("field G32 N 3\nrow 1\nrow 2\nrow 3\n");
  // A character field lets the rows hold numbers that a numeric field would not show as written.
  // Records count from 1, so the three that mean item 2 are 1, 3 and 7.
  SubTable("DBRTOVG.DBF", "field G32 C 5\nrow 2\nrow 1\nrow 2\nrow 1.5\nrow -1\nrow abc\nrow 2.0\n");
  Open();
  const auto rows1 = unit.GoodsRowsOf(TGtdTable::TovG, 1);
  const auto rows2 = unit.GoodsRowsOf(TGtdTable::TovG, 2);
  // "1.5" is not cut down to 1, so record 2 stands alone.
  EXPECT_EQ(std::vector<int>(rows1.begin(), rows1.end()), (std::vector<int>{2}));
  // "2.0" is a whole number and counts as 2. The record numbers come in table order.
  EXPECT_EQ(std::vector<int>(rows2.begin(), rows2.end()), (std::vector<int>{1, 3, 7}));
  EXPECT_TRUE(unit.GoodsRowsOf(TGtdTable::TovG, 3).empty());
  // Unreadable text such as "abc" must not pass for goods number 0.
  EXPECT_TRUE(unit.GoodsRowsOf(TGtdTable::TovG, 0).empty());
  EXPECT_TRUE(unit.GoodsRowsOf(TGtdTable::AmNum, 1).empty());  // no such table
}

}  // namespace
