// The goods boxes 39 to 46 and the price references through the goods loop
// over kit-built tables: each case a declaration of its own.
#include <gtest/gtest.h>

#include <memory>

#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "core/refs/refdb.h"
#include "tests/checks/goods/goodsloop_fixture.h"
#include "tests/support/served_operator_register.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

using TFound = std::vector<std::string>;

std::string W(const char8_t* text) { return Utf8ToWin1251(U8(text)); }

// The minimum-price test of the declaration database, remembered.
class TPriceDeclDatabase : public TDisconnectedDeclDatabase {
 public:
  bool CheckMinPrice(TRuntime&, const TMinPriceItem& item) override {
    asked.push_back(item);
    return answer;
  }
  std::vector<TMinPriceItem> asked;
  bool answer = false;
};

class ValueBoxesTest : public GoodsLoopFixture {
 protected:
  ValueBoxesTest() {
    for (int code : {4, 116, 125, 137, 140, 171, 196, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 267, 273,
                     274, 326, 332, 334, 354, 390, 427, 493, 506, 514, 526, 539, 551, 618, 625, 657, 708, 719, 720, 730})
      AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    RefTable("Units.dbf", U8(u8"field Code C 3\nfield Name10 C 20\nrow 796 | ШТ\nrow 166 | КГ\nrow 715 | ПАР\n"));
    RefTable("Currency.dbf", "field Code C 3\nfield ShName C 3\nrow 840 | USD\nrow 643 | RUB\n");
    RefTable("T_Doc.Dbf", U8(u8"field Kod C 2\nfield Naim C 40\nrow 01 | Декларация на товары\n"
                             u8"row 20 | Временная декларация\n"));
    RefTable("N_Method.dbf", "field Code C 1\nrow 1\nrow 2\nrow 3\nrow 6\n");
    auto database = std::make_unique<TPriceDeclDatabase>();
    prices = database.get();
    rt.DeclDatabase = std::move(database);
    info.CurrencyCode = "USD";
    info.CurrencyRate = 80;
    info.UsdRate = 80;
    info.DeliveryTermsCode = "CIF";
    rt.GTDSetup.RoundG42 = 2;
  }

  // A fresh run over the goods table (kit description, UTF-8) and the sub-tables set.
  TFound Run(const std::string& goods, std::initializer_list<std::string_view> fields,
             const TGtdCheckList* checks = nullptr) {
    subTables.erase("DBRTOVAR.DBF");
    info.Goods.clear();
    doc.Errors.ClearDocErrors();
    Goods(goods);
    RunLoop(checks);
    return Lines(fields);
  }

  // "goods field code [w] [required] [object text]": w for a warning.
  TFound Lines(std::initializer_list<std::string_view> fields) const {
    TFound found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      // A finding on a box rather than a field lies on the box label.
      const std::string& place = e.FieldPath.empty() ? e.BoxLabel : e.FieldPath;
      for (std::string_view field : fields)
        if (place == field) {
          std::string line = IntToStr(e.GoodsNo) + " " + place + " " + IntToStr(e.Code);
          if (e.Level == 2) line += " w";
          if (!e.RequiredValue.empty()) line += " " + e.RequiredValue;
          if (!e.Message.empty()) line += " [" + e.Message + "]";
          found.push_back(line);
        }
    }
    return found;
  }

  TPriceDeclDatabase* prices = nullptr;
};

// ---- box 39 ------------------------------------------------------------------------

const char* const kQuota = "field G32 N 3\nfield G39 C 12\nfield G3911 C 3\nfield G3912 C 3\nfield G392 C 10\n";

TEST_F(ValueBoxesTest, Box39Quota) {
  SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\nrow 1 | 01011\n");
  struct TCase {
    const char8_t* row;  // G39 | G3911 | G3912 | G392
    TFound found;
  };
  const TCase cases[] = {
      // The licence without a quota state: nothing while the box is empty, a warning when filled.
      {u8"| | |", {}},
      {u8"10 | | 166 | КГ", {"1 G39 274 w", "1 G3912 274 w", "1 G392 274 w"}},
      // Pieces are whole: 2.6 gives 3, 0.4 gives 1 (its rounded value 0 is
      // not above 0); the warning on the same box gives way to the error.
      {u8"2.6 | | 796 | ШТ", {"1 G39 171 3", "1 G3912 274 w", "1 G392 274 w"}},
      {u8"0.4 | | 796 | ШТ", {"1 G39 171 1", "1 G3912 274 w", "1 G392 274 w"}},
      {u8"abc | | 796 | ШТ", {"1 G39 8", "1 G3912 274 w", "1 G392 274 w"}},
      {u8"| | 796 | ШТ", {"1 G39 1", "1 G3912 274 w", "1 G392 274 w"}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(Run(std::string(kQuota) + "row 1 | " + U8(c.row) + "\n", {"G39", "G3911", "G3912", "G392"}), c.found)
        << W(c.row);
  // No licence, no quota: every filled part is too much.
  SubTable("DBRTECHD.DBF", "field G32 N 3\nfield G441 C 5\nrow 1 | 03011\n");
  EXPECT_EQ(Run(std::string(kQuota) + "row 1 | 10 | | 166 |\n", {"G39", "G3912"}), (TFound{"1 G39 274", "1 G3912 274"}));
  // A procedure without quotas, and procedure 00 for export.
  info.Procedure = "31";
  EXPECT_EQ(Run(std::string(kQuota) + "row 1 | 10 | | |\n", {"G39"}), (TFound{"1 G39 274"}));
}

// ---- box 40 ------------------------------------------------------------------------

const char* const kPrevDocs = "field G32 N 3\nfield G40_3 C 30\nfield G40_DOCTYP C 5\n";

TEST_F(ValueBoxesTest, Box40PreviousDocuments) {
  // Import after procedure 40: no kind is expected; a later item's rows are too much.
  SubTable("DBRPREDD.DBF", std::string(kPrevDocs) + "row 2 | 10000000/200126/0000001 |\n");
  EXPECT_EQ(Run("field G32 N 3\nfield G37 C 7\nrow 1 | 4040000\nrow 2 | 4040000\n", {"G40_3"}),
            (TFound{"2 G40_3 332"}));
  // A table of an older layout (G401 and G402, as the kit's own), the first
  // item after processing expecting previous documents, the second not: the
  // second item's rows are reported on its row without a field, whether or
  // not the first item's rows were checked before.
  for (const char* rows : {"row 2 | 01 | 10000000/200126/0000001\n",
                           "row 1 | 01 | 10000000/200126/0000001\nrow 2 | 01 | 10000000/200126/0000002\n"}) {
    SubTable("DBRPREDD.DBF", std::string("field G32 N 3\nfield G401 C 2\nfield G402 C 50\n") + rows);
    Run("field G32 N 3\nfield G37 C 7\nrow 1 | 4051000\nrow 2 | 4000000\n", {});
    int rowFindings = 0;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      if (e.Code != 332) continue;
      ++rowFindings;
      EXPECT_EQ(e.GoodsNo, 2) << rows;
      EXPECT_EQ(e.FileName, "DBRPREDD.DBF") << rows;
      EXPECT_EQ(e.FieldPath + e.FieldValue, "") << rows;
    }
    EXPECT_EQ(rowFindings, 1) << rows;
  }
  // A temporary declaration's final one without rows: the kind's name from T_Doc.Dbf.
  subTables.erase("DBRPREDD.DBF");
  info.DeclType = "ВДТ"_w;
  info.Procedure = "40";
  EXPECT_EQ(Run("field G32 N 3\nfield G37 C 7\nrow 1 | 4000000\n", {"40"}),
            (TFound{"1 40 225 " + W(u8"ВРЕМЕННАЯ ДЕКЛАРАЦИЯ")}));
  // Re-export under a neutral previous procedure: the kind "01" as a warning.
  info.DeclType = "ЭК"_w;
  info.Direction = "ЭК"_w;
  info.Procedure = "31";
  EXPECT_EQ(Run("field G32 N 3\nfield G37 C 7\nrow 1 | 3100000\n", {"40"}),
            (TFound{"1 40 225 w " + W(u8"ДЕКЛАРАЦИЯ НА ТОВАРЫ")}));
}

// The reference of document kinds served by the declaration program's
// database gives the kind's name padded to the column's width: the finding
// tells the name without the padding.
TEST_F(ValueBoxesTest, Box40KindNameOfAReferenceServedByTheDatabase) {
  rt.GTDSetup.SqlRef = "T_Doc";
  rt.RefDatabase = std::make_unique<TServedRegister>(
      "T_Doc", TServedRegister::TRow{{"Naim", W(u8"ВРЕМЕННАЯ ДЕКЛАРАЦИЯ      ")}});
  info.DeclType = "ВДТ"_w;
  info.Procedure = "40";
  EXPECT_EQ(Run("field G32 N 3\nfield G37 C 7\nrow 1 | 4000000\n", {"40"}),
            (TFound{"1 40 225 " + W(u8"ВРЕМЕННАЯ ДЕКЛАРАЦИЯ")}));
}

// ---- box 41 ------------------------------------------------------------------------

TEST_F(ValueBoxesTest, Box41QuantityInTheAdditionalUnit) {
  struct TCase {
    const char* unit;     // the code's additional unit
    double rowsQuantity;  // the description rows' quantity in the unit "796"
    const char8_t* row;   // G31_7 | G41A | G31_71 | G39 | G3912
    TFound found;
    bool lastComponent = false;  // the last component of a components delivery
    const char* lacking = "";    // a field the goods table lacks (an older format)
  };
  const TCase cases[] = {
      {"796", 0, u8"5 | 166 | ШТ", {"1 G41A 101 796"}},
      {"796", 0, u8"5 | 999 | ШТ", {"1 G41A 4 796"}},
      {"796", 0, u8"5.5 | 796 | ШТ", {"1 G31_7 171 6"}},
      {"796", 0, u8"0.4 | 796 | ШТ", {"1 G31_7 171 1"}},
      // One finding per box: the count of pieces gives way to the decimals.
      {"796", 0, u8"5.123 | 796 | ШТ", {std::string("1 G31_7 214 5.12 [") + "2-х"_w + "]"}},
      {"796", 6, u8"5 | 796 | ШТ", {"1 G31_7 720 6"}},
      {"796", 6, u8"| 796 |", {"1 G31_7 1 6", std::string("1 G31_71 1 ") + "ШТ"_w}},
      {"796", -1, u8"5 | 796 | ШТ", {"1 G31_7 719"}},
      {"", 0, u8"5 | 796 | ШТ", {"1 G31_7 334 <", "1 G41A 334 <", "1 G31_71 334 <"}},
      // The last component: the quantity required and a number, an empty one
      // no number either (both codes show with the box's findings kept apart).
      {"796", 0, u8"| 796 | ШТ", {"1 G31_7 1", "1 G31_7 8"}, true},
      // A goods table without the quantity's box: nothing of it is checked.
      {"796", 6, u8"796 | ШТ", {}, false, "G31_7"},
      {"796", 0, u8"796 | ШТ", {}, true, "G31_7"},
      // A quota below the quantity in the same unit, here no unit: a goods
      // table without the quota's unit reads as one with it blank.
      {"796", 0, u8"5 | | | 1", {"1 G41A 1 796", "1 G31_7 551", std::string("1 G31_71 1 ") + "ШТ"_w}, false,
       "G3912"},
  };
  const std::string noMerge = rt.NoMergeBoxes;
  const std::string fields = "field G32 N 3\nfield G33 C 10\nfield G31_7 C 12\nfield G41A C 3\nfield G31_71 C 10\n"
                             "field G39 C 12\nfield G3912 C 3\n";
  for (const TCase& c : cases) {
    info.ComponentsDelivery = c.lastComponent;
    info.LastComponent = c.lastComponent;
    rt.NoMergeBoxes = c.lastComponent ? noMerge + ",G31_7" : noMerge;
    TGtdCheckList checks = ItemChecksWithoutTariff();
    checks.AddItemBox("41", [&](TRuntime& run, TGtdUnit& u, TGtdTovar& goods, TGoodsLoopState& loop) {
      goods.TnvedUnits[0] = c.unit;
      goods.TnvedUnits[1] = *c.unit ? "ШТ"_w : "";
      loop.Work.RowsQuantity = c.rowsQuantity;
      loop.Work.RowsUnit = "796";
      CheckAddUnitBox41GTD(run, u, goods, loop);
    });
    std::string layout = fields;
    if (*c.lacking) {
      const std::size_t at = layout.find(std::string("field ") + c.lacking + " ");
      layout.erase(at, layout.find('\n', at) + 1 - at);
    }
    TFound found =
        Run(layout + "row 1 | 8471300000 | " + U8(c.row) + "\n", {"G31_7", "G41A", "G31_71", "41"}, &checks);
    for (std::string& line : found)
      if (line.size() > 2 && line.substr(line.size() - 2) == " \x01") line.replace(line.size() - 1, 1, "<");
    EXPECT_EQ(found, c.found) << W(c.row);
  }
  info.ComponentsDelivery = false;
  info.LastComponent = false;
  rt.NoMergeBoxes = noMerge;
  // The first item of a list declaration keeps the box empty.
  info.ListDeclaring = true;
  EXPECT_EQ(Run(fields + "row 1 | 8471300000 | 5 | 796 |\n", {"G31_7", "G41A"}), (TFound{"1 G31_7 618", "1 G41A 618"}));
}

// A goods table of an older format without the unit's name (G31_71): the
// missing field is neither filled nor reported.
TEST_F(ValueBoxesTest, Box41WithoutTheUnitNameField) {
  TGtdCheckList checks = ItemChecksWithoutTariff();
  checks.AddItemBox("41", [&](TRuntime& run, TGtdUnit& u, TGtdTovar& goods, TGoodsLoopState& loop) {
    goods.TnvedUnits[0] = "796";
    goods.TnvedUnits[1] = "ШТ"_w;
    CheckAddUnitBox41GTD(run, u, goods, loop);
  });
  const std::string fields = "field G32 N 3\nfield G33 C 10\nfield G31_7 C 12\nfield G41A C 3\n";
  EXPECT_EQ(Run(fields + "row 1 | 8471300000 | 5 | 796\n", {"G31_7", "G41A", "G31_71"}, &checks), (TFound{}));
  EXPECT_EQ(Run(fields + "row 1 | 8471300000 | 5 | 166\n", {"G31_7", "G41A", "G31_71"}, &checks), (TFound{"1 G41A 101 796"}));
  // The last component with both boxes empty is checked as any goods item.
  info.ComponentsDelivery = true;
  info.LastComponent = true;
  EXPECT_EQ(Run(fields + "row 1 | 8471300000 | | \n", {"G31_7", "G41A", "G31_71"}, &checks), (TFound{"1 G41A 1 796", "1 G31_7 1"}));
  // Filled, its quantity is required and its unit looked up by the code alone.
  EXPECT_EQ(Run(fields + "row 1 | 8471300000 | 5 | 796\n", {"G31_7", "G41A", "G31_71"}, &checks), (TFound{}));
  EXPECT_EQ(Run(fields + "row 1 | 8471300000 | 5 | 999\n", {"G31_7", "G41A", "G31_71"}, &checks), (TFound{"1 G41A 4"}));
  info.ComponentsDelivery = false;
  info.LastComponent = false;
  // Without the unit's code either: nothing is asked or looked up on a box
  // the table lacks (a finding on it would stand on no field, ""); the
  // quantity it has is checked, and against no quota (no G39, G3912).
  const std::string noUnit = "field G32 N 3\nfield G33 C 10\nfield G31_7 C 12\n";
  EXPECT_EQ(Run(noUnit + "row 1 | 8471300000 | 5\n", {"G31_7", "G41A", "G31_71", ""}, &checks), (TFound{}));
  EXPECT_EQ(Run(noUnit + "row 1 | 8471300000 | 5.123\n", {"G31_7", "G41A", "G31_71", ""}, &checks),
            (TFound{std::string("1 G31_7 214 5.12 [") + "2-х"_w + "]"}));
  info.ComponentsDelivery = true;
  info.LastComponent = true;
  EXPECT_EQ(Run(noUnit + "row 1 | 8471300000 | 5\n", {"G31_7", "G41A", "G31_71", ""}, &checks), (TFound{}));
  info.ComponentsDelivery = false;
  info.LastComponent = false;
}

// ---- box 42 ------------------------------------------------------------------------

const char* const kInvoice = "field G32 N 3\nfield G42 C 20\nfield G42CURR C 3\nfield G42RATE C 12\n";

TEST_F(ValueBoxesTest, Box42AgainstTheDescriptionRows) {
  // Item 1's rows fall short of its price, item 2's match: the finding stays.
  std::vector<int> states;
  TGtdCheckList checks = ItemChecksWithoutTariff();
  checks.AddItemBox("42", [&](TRuntime& run, TGtdUnit& u, TGtdTovar& goods, TGoodsLoopState& loop) {
    loop.Work.RowsInvoiceCost = goods.GoodsNo == 1 ? 90 : 100;
    CheckInvoiceBox42GTD(run, u, goods, loop);
    states.push_back(loop.Box42State);
  });
  EXPECT_EQ(Run(std::string(kInvoice) + "row 1 | 100\nrow 2 | 100\n", {"G42"}, &checks), (TFound{"1 G42 493 90.00"}));
  EXPECT_EQ(states, (std::vector<int>{4, 6}));
  // Only items whose rows fall short: the loop drops the findings at its end.
  states.clear();
  EXPECT_EQ(Run(std::string(kInvoice) + "row 1 | 100\n", {"G42"}, &checks), (TFound{}));
  EXPECT_EQ(states, (std::vector<int>{4}));
}

TEST_F(ValueBoxesTest, Box42RowsComparedWheneverTheComponentsRecordNo730) {
  // A components delivery: the rows are compared unless the components' total
  // itself differs from the price.
  info.ComponentsDelivery = true;
  info.LastComponent = true;
  struct TCase {
    double components[2];
    double rows[2];
    TFound found;
  };
  const TCase cases[] = {
      // The components agree with the price, the rows fall short and exceed it.
      {{100, 100}, {90, 110}, {"1 G42 493 90.00", "2 G42 493 110.00"}},
      // Item 1 agrees everywhere, item 2's rows fall short: item 2's finding stays.
      {{100, 100}, {100, 90}, {"2 G42 493 90.00"}},
      // The components differ: 730 only, the rows are not compared.
      {{120, 120}, {90, 100}, {"1 G42 730 120.00", "2 G42 730 120.00"}},
      // No components' total: the rows alone.
      {{0, 0}, {100, 90}, {"2 G42 493 90.00"}},
  };
  for (const TCase& c : cases) {
    TGtdCheckList checks = ItemChecksWithoutTariff();
    checks.AddItemBox("42", [&](TRuntime& run, TGtdUnit& u, TGtdTovar& goods, TGoodsLoopState& loop) {
      loop.Work.ComponentsPrice = c.components[goods.GoodsNo - 1];
      loop.Work.RowsInvoiceCost = c.rows[goods.GoodsNo - 1];
      CheckInvoiceBox42GTD(run, u, goods, loop);
    });
    EXPECT_EQ(Run(std::string(kInvoice) + "row 1 | 100\nrow 2 | 100\n", {"G42"}, &checks), c.found)
        << c.components[0] << " " << c.rows[0] << " " << c.rows[1];
  }
}

TEST_F(ValueBoxesTest, Box42BadPrices) {
  struct TCase {
    const char* g42;
    TFound found;
  };
  const TCase cases[] = {
      {"abc", {"1 G42 8"}}, {"1,5", {}}, {"-0", {"1 G42 116"}}, {"-5", {"1 G42 116"}},
      // Required and a number: an empty price is no number either (both
      // codes show with the box's findings kept apart).
      {"", {"1 G42 1", "1 G42 8"}},
  };
  rt.NoMergeBoxes += ",G42";
  for (const TCase& c : cases)
    EXPECT_EQ(Run(std::string(kInvoice) + "row 1 | " + c.g42 + "\n", {"G42"}), c.found) << c.g42;
  // A deal without payment with the box hidden.
  rt.GTDSetup.Dog = true;
  rt.GTDSetup.DogF = "42_1";
  info.DealNature = "018";
  EXPECT_EQ(Run(std::string(kInvoice) + "row 1 | 100\n", {"G42"}), (TFound{"1 G42 514"}));
  // A deal code of list B: the invoice price is asked for only when given,
  // whether or not the settings hide the box.
  info.DealNature = "022";
  EXPECT_EQ(Run(std::string(kInvoice) + "row 1 | \n", {"G42"}), TFound{});
  rt.GTDSetup.Dog = false;
  EXPECT_EQ(Run(std::string(kInvoice) + "row 1 | \n", {"G42"}), TFound{});
  // A goods table without the quota's boxes (G39, G3911) states no quota
  // the invoice could exceed (code 506); with them, a quota in the invoice's
  // currency below the invoice total is told.
  info.DealNature.clear();
  info.InvoiceTotal = 100;
  EXPECT_EQ(Run(std::string(kInvoice) + "row 1 | 100\n", {"G42"}), TFound{});
  EXPECT_EQ(Run(std::string(kInvoice) + "field G39 C 10\nfield G3911 C 3\nrow 1 | 100 | | | 50 |\n", {"G42"}),
            TFound{"1 G42 506"});
  // Without the quota's currency it reads as blank: the invoice's currency
  // not stated either, the quota is in it.
  EXPECT_EQ(Run(std::string(kInvoice) + "field G39 C 10\nrow 1 | 100 | | | 50\n", {"G42"}), TFound{"1 G42 506"});
  info.InvoiceTotal = 0;
}

TEST_F(ValueBoxesTest, Box42ComponentsRoundedAsTheProgramRounds) {
  // Values exact in decimal but not in binary, per rounding mode and decimals of box 42.
  struct TCase {
    int method;
    int decimals;
    double total;
    const char* g42;
    TFound found;
  };
  const TCase cases[] = {
      {1, 2, 100.125, "100.13", {}},
      {2, 2, 100.125, "100.13", {"1 G42 730 100.12"}},
      {3, 2, 100.125, "100.12", {"1 G42 730 100.13"}},
      {4, 2, 100.125, "100", {"1 G42 730 101"}},
      {1, 0, 2.675, "3", {}},
      {1, 1, 2.675, "2.7", {}},
      {1, 2, 2.675, "2.68", {}},
      {1, 3, 2.675, "2.68", {"1 G42 730 2.675"}},
      {1, 4, 2.675, "2.68", {"1 G42 730 2.6750"}},
      {1, 2, 0.285, "0.29", {}},
      {2, 2, 1.005, "1.01", {"1 G42 730 1.00"}},
  };
  info.ComponentsDelivery = true;
  info.LastComponent = true;
  for (const TCase& c : cases) {
    rt.GTDSetup.RoundMethod = c.method;
    rt.GTDSetup.RoundG42 = c.decimals;
    TGtdCheckList checks = ItemChecksWithoutTariff();
    checks.AddItemBox("42", [&](TRuntime& run, TGtdUnit& u, TGtdTovar& goods, TGoodsLoopState& loop) {
      loop.Work.ComponentsPrice = c.total;
      CheckInvoiceBox42GTD(run, u, goods, loop);
    });
    EXPECT_EQ(Run(std::string(kInvoice) + "row 1 | " + c.g42 + "\n", {"G42"}, &checks), c.found)
        << c.method << " " << c.decimals << " " << c.total;
  }
}

TEST_F(ValueBoxesTest, Box42RateOfTheItemAgainstTheDeclaredRate) {
  // The current rates of 20.01.2026 and the rates of 15.01.2026: the yen is
  // quoted for 100, the euro twice for the day.
  RefTable(
      "Currency.dbf",
      "field Code C 3\nfield ShName C 3\nfield VNM C 3\nfield DATE D\nfield NUM C 10\nfield M_RATE C 20\n"
      "row 840 | USD | USD | 20.01.2026 | 1 | 80\nrow 643 | RUB | RUB | 20.01.2026 | 1 | 1\n"
      "row 392 | JPY | JPY | 20.01.2026 | 100 | 56\nrow 978 | EUR | EUR | 20.01.2026 | 1 | 92\n");
  RefTable("Valuta.dbf",
           "field BUK C 3\nfield DATA D\nfield KOL C 10\nfield OKURS C 20\n"
           "row JPY | 15.01.2026 | 100 | 55\n"
           "row EUR | 15.01.2026 | 1 | 90\nrow EUR | 15.01.2026 | 1 | 91\n");
  // A temporary declaration whose items have box-40 dates of their own.
  info.DeclType = "ВДТ"_w;
  info.PrevDocDatesDiffer = true;
  info.DeclPrevDocDate = "15.01.2026";
  struct TCase {
    const char* currency;
    const char* rate;  // G42RATE
    TFound found;
    const char* given = nullptr;  // G42CURR, when not the invoice currency itself
  };
  const TCase cases[] = {
      // The item's currency is read as its box value: "eur" is the invoice's "EUR".
      {"EUR", "90", {}, "eur"},
      {"EUR", "90", {"1 G42CURR 125 EUR"}, "usd"},
      // The yen per single unit, and as quoted for 100.
      {"JPY", "0.55", {}},
      {"JPY", "55", {}},
      // A rate per single unit that is not the day's: the day's, per single unit.
      {"JPY", "0.6", {"1 G42RATE 140 0.55"}},
      // Without a declared rate the rate as quoted.
      {"JPY", "", {"1 G42RATE 1 55"}},
      // Of the day's two euro rates the declared one, either of them; the
      // one found last when the declared rate is neither or none is declared.
      {"EUR", "90", {}},
      {"EUR", "91", {}},
      {"EUR", "95", {"1 G42RATE 140 90"}},
      {"EUR", "", {"1 G42RATE 1 90"}},
  };
  for (const TCase& c : cases) {
    info.CurrencyCode = c.currency;
    EXPECT_EQ(Run(std::string(kInvoice) + "row 1 | 100 | " + (c.given ? c.given : c.currency) + " | " + c.rate + "\n",
                  {"G42CURR", "G42RATE"}),
              c.found)
        << c.currency << " " << c.rate;
  }
}

// ---- box 45 ------------------------------------------------------------------------

const char* const kValues = "field G32 N 3\nfield G42 N 15 3\nfield G45 N 15 2\nfield G46 N 15 2\n";

TEST_F(ValueBoxesTest, Box45ByDeliveryTerms) {
  struct TCase {
    const char* terms;
    const char* row;  // G42 | G45 | G46 (rate 80 for both currencies)
    TFound found;
  };
  const TCase cases[] = {
      {"FOB", "12.5 | 1000 | 12.5", {std::string("1 G45 228 [") + "Там.стоимость"_w + "]"}},
      {"FOB", "12.5 | 1100 | 13.75", {}},
      {"CFR", "12.4999375 | 1000 | 12.5", {"1 G45 526"}},
      {"CFR", "12.4 | 1000 | 12.5", {}},
      {"DAF", "12.5 | 999 | 12.49", {"1 G45 625 1000"}},
      {"CIF", "12.5 | 990 | 12.38", {"1 G45 230 1000"}},
      {"CIF", "31.25 | 1000 | 12.5", {"1 G45 230 2500", "1 G45 229 w"}},
      {"EXW", "1 | 1000 | 12.5", {"1 G45 229 w"}},
  };
  for (const TCase& c : cases) {
    info.DeliveryTermsCode = c.terms;
    EXPECT_EQ(Run(std::string(kValues) + "row 1 | " + c.row + "\n", {"G45"}), c.found) << c.terms << " " << c.row;
  }
}

TEST_F(ValueBoxesTest, Box45AndBox43AgainstTheLinkedValueDeclaration) {
  // DS2 of the kit builder: goods 1 with the value 250 by method 1.
  const std::string dtsGoods = Table("dts/sbrsstc.dbf", "field G32 N 3\nfield TAMST_R N 15 2\nfield NMET C 1\n"
                                                        "field NMET6 C 1\nrow 1 | 250 | 1 |\nrow 2 | 100 | 6 | 3\n");
  const std::string dtsHead = Table("dts/sbrhead.dbf", "field NMET C 1\nrow 1\n");
  auto linked = std::make_unique<TCheckDoc>();
  linked->KindCode = "DS2";
  linked->Tables = MakeOwned<TDBFBase>(rt);
  ASSERT_TRUE(linked->Tables->OpenTables(false, {dtsHead, dtsGoods}, ""));
  doc.Linked.push_back(std::move(linked));
  rt.GTDSetup.DS2.G452Method6x = false;
  const std::string goods = std::string(kValues) + "field G430 C 1\n";
  // Item 1: 100 against 250 of the value declaration (234), and the ratio
  // as an error under method 1; item 2: the method 6 by its sub-method 3.
  EXPECT_EQ(Run(goods + "row 1 | 3.125 | 100 | 1.25 | 2\nrow 2 | 1.25 | 100 | 1.25 | 6\n", {"G45", "G430"}),
            (TFound{"1 G45 234 250", "1 G45 229", "1 G430 226 1", "2 G430 226 3"}));
  // Method 1 under a deal without payment: no comparison at all.
  info.DealNature = "028";
  EXPECT_EQ(Run(goods + "row 1 | 1.25 | 100 | 1.25 | 1\n", {"G430"}), (TFound{"1 G430 354"}));
}

TEST_F(ValueBoxesTest, Box43TakesTheValueDeclarationOfEachItem) {
  // Two DS2: the later one serves the items it holds, the first the others;
  // box 45 reads the later one for every item.
  auto addDs2 = [&](const char* dir, const char* rows) {
    const std::string dtsGoods =
        Table(std::string(dir) + "/sbrsstc.dbf",
              std::string("field G32 N 3\nfield TAMST_R N 15 2\nfield NMET C 1\nfield NMET6 C 1\n") + rows);
    const std::string dtsHead = Table(std::string(dir) + "/sbrhead.dbf", "field NMET C 1\nrow 1\n");
    auto linked = std::make_unique<TCheckDoc>();
    linked->KindCode = "DS2";
    linked->Tables = MakeOwned<TDBFBase>(rt);
    ASSERT_TRUE(linked->Tables->OpenTables(false, {dtsHead, dtsGoods}, ""));
    doc.Linked.push_back(std::move(linked));
  };
  addDs2("dtsa", "row 1 | 100 | 1 |\nrow 2 | 100 | 3 |\n");
  addDs2("dtsb", "row 2 | 100 | 2 |\n");
  const std::string goods = std::string(kValues) + "field G430 C 1\n";
  EXPECT_EQ(Run(goods + "row 1 | 1.25 | 100 | 1.25 | 2\nrow 2 | 1.25 | 100 | 1.25 | 3\n", {"G430"}),
            (TFound{"1 G430 226 1", "2 G430 226 2"}));
}

TEST_F(ValueBoxesTest, Box43WithoutValueDeclaration) {
  const std::string goods = std::string(kValues) + "field G430 C 1\n";
  info.DealNature = "010";
  EXPECT_EQ(Run(goods + "row 1 | 1.25 | 100 | 1.25 | 2\n", {"G430"}), (TFound{"1 G430 390"}));
  EXPECT_EQ(Run(goods + "row 1 | 1.25 | 100 | 1.25 |\n", {"G430"}), (TFound{"1 G430 1"}));
  // Export without an ad valorem duty: no customs value, no method.
  info.Direction = "ЭК"_w;
  info.Procedure = "10";
  EXPECT_EQ(Run(goods + "row 1 | 1.25 | 0 | 1.25 | 2\n", {"G430"}), (TFound{"1 G430 708"}));
}

// ---- box 46 ------------------------------------------------------------------------

TEST_F(ValueBoxesTest, Box46StatisticalValue) {
  struct TCase {
    const char8_t* direction;
    const char* terms;
    const char* row;  // G42 | G45 | G46
    TFound found;
  };
  const TCase cases[] = {
      {u8"ИМ", "CIF", "12.5 | 1000 | 12.5", {}},
      {u8"ИМ", "CIF", "12.5 | 1000 | 20", {"1 G46 232 12.5"}},
      {u8"ИМ", "CIF", "12.5 | 1000 | 12.7", {"1 G46 227 12.5"}},
      {u8"ИМ", "CIF", "12.5 | 1000 |", {"1 G46 1 12.5"}},
      {u8"ИМ", "FOB", "12.5 | 1000 |", {"1 G46 1 12.5"}},
      // A value below 0 gives no value to write: the box is left to the
      // finding on the customs value (116 on G45).
      {u8"ИМ", "CIF", "12.5 | -1000 |", {}},
      {u8"ЭК", "FOB", "12.5 | 0 | 20", {"1 G46 232 12.5"}},
      {u8"ЭК", "CIF", "12.5 | 0 | 15", {}},
      {u8"ЭК", "CIF", "12.5 | 0 | 20", {"1 G46 231"}},
      {u8"ЭК", "CIF", "12.5 | 0 | 12.5", {"1 G46 427"}},
      {u8"ИМ", "FOB", "12.5 | 0 | 12.5", {std::string("1 G46 228 [") + "Стат.стоимость"_w + "]"}},
  };
  for (const TCase& c : cases) {
    info.Direction = W(c.direction);
    info.DeliveryTermsCode = c.terms;
    EXPECT_EQ(Run(std::string(kValues) + "row 1 | " + c.row + "\n", {"G46"}), c.found) << c.terms << " " << c.row;
  }
  // No dollar rate: nothing to compare, code 233.
  info.Direction = "ИМ"_w;
  info.UsdRate = 0;
  EXPECT_EQ(Run(std::string(kValues) + "row 1 | 12.5 | 1000 | 12.5\n", {"G46"}), (TFound{"1 G46 233"}));
}

// ---- the price references -----------------------------------------------------------

TEST_F(ValueBoxesTest, PriceReferencesAskTheDeclarationDatabase) {
  header = U8(u8"field G071 C 8\nfield G072 D\nfield G073 C 7\nfield G3012 C 8\nfield G301 C 20\n"
              u8"row 10000000 | 20.01.2026 | 0000001 | 00000000 | 10130/ПОСТ\n");
  const std::string goods =
      "field G32 N 3\nfield G33 C 10\nfield G333 C 4\nfield G34 C 2\nfield G31_7 N 12 3\nfield G38 N 15 3\n" +
      std::string("field G45 N 15 2\nfield G46 N 15 2\nrow 1 | 8471300000 | 0000 | CN | 2 | 20 | 8000 | 100\n");
  Run(goods, {});
  ASSERT_EQ(prices->asked.size(), 1u);
  const TMinPriceItem& item = prices->asked.front();
  EXPECT_EQ(item.Direction, "ИМ"_w);
  EXPECT_EQ(item.GoodsCode, "8471300000");
  EXPECT_EQ(item.ExtCode, "0000");
  EXPECT_EQ(item.UsdRate, 80);
  EXPECT_EQ(item.StatValue, "G46");
  EXPECT_EQ(item.CustomsValue, "G45");
  EXPECT_EQ(item.Quantity, "2");
  EXPECT_EQ(item.NetMass, "20");
  EXPECT_EQ(item.CustomsCode, "10130000");
  EXPECT_EQ(item.Country1, "CN");
  EXPECT_EQ(item.Country2, "156");
  // Box 45 not checked in the procedure: its value as a text; event goods: no question.
  fillBoxes = "1,2,3,31,32,33,34,35,37,38,46";
  prices->asked.clear();
  Run(goods, {});
  ASSERT_EQ(prices->asked.size(), 1u);
  EXPECT_EQ(prices->asked.front().CustomsValue, "8000");
  info.Procedure = "90";
  prices->asked.clear();
  Run("field G32 N 3\nfield G37 C 7\nrow 1 | 9000099\n", {});
  EXPECT_TRUE(prices->asked.empty());
}

}  // namespace
