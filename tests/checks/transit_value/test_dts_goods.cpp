// The method-1 goods loop of the value declarations, run through the kind's
// entry: the goods items' numbering, code, masses and methods, the value
// sections with their currency rows, and the closing checks, alone and
// linked to a goods declaration.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "checklib/nomenclature/tnfkit.h"
#include "checks/transit_value/dts/dts.h"
#include "core/startup/userio.h"
#include "tests/checks/transit_value/dts_fixture.h"

using namespace ferian;
using ferian::testing::DtsFixture;
using ferian::testing::Utf8;

namespace {

using TFound = std::vector<std::string>;

bool Has(const TFound& found, const std::string& item) {
  return std::find(found.begin(), found.end(), item) != found.end();
}

std::string Joined(const TFound& found) {
  std::string text;
  for (const std::string& item : found) text += item + " ";
  return text;
}

constexpr const char* kGoodsBoxes =
    "NGTD,NMET,FORM,1,2A,2B,3,4,5,6,7A,7B,7C,8A,8B,9A,9B,10A,10B,NTOV,KTOV,BRUTTO,NETTO,11,11A,11B,12,13,14,15,16,"
    "17,18,19,20,21,22,23,24,25,G,DD";

// The goods fields of the tests, each goods record one map of values.
constexpr const char* kGoodsLayout =
    "field G32 C 5\nfield CH C 3\nfield CH1 C 3\nfield D_TNVED C 10\nfield D_COD4 C 4\nfield NMET C 2\n"
    "field NMET6 C 2\nfield D11_V C 15\nfield D11_KODV C 3\nfield D11_KURS C 12\nfield D11_R N 15 2\n"
    "field D11B_R N 15 2\nfield D12 C 15\nfield D13A N 15 2\nfield D15 N 15 2\nfield D17 N 15 2\nfield D_MPMN C 20\n"
    "field D19 N 15 2\nfield D20 N 15 2\nfield D22 N 15 2\nfield D_BRUTTO N 15 6\nfield D_NETTO N 15 6\n"
    "field TAMST_R C 15\nfield TAMST_V C 15\nfield D25 C 5\n";
constexpr const char* kGoodsFields[] = {"G32", "CH",   "CH1", "D_TNVED", "D_COD4", "NMET",     "NMET6",
                                        "D11_V", "D11_KODV", "D11_KURS", "D11_R", "D11B_R", "D12", "D13A",
                                        "D15",   "D17",  "D_MPMN", "D19", "D20", "D22", "D_BRUTTO", "D_NETTO",
                                        "TAMST_R", "TAMST_V", "D25"};

using TItem = std::vector<std::pair<std::string, std::string>>;

// Sets the stop flag once a box is under check.
class TStopInBox : public IMessagePump {
 public:
  TStopInBox(TRuntime& rt, std::string box) : rt_(rt), box_(std::move(box)) {}
  void ProcessMessages() override {
    if (rt_.CheckState.BoxLabel == box_) rt_.CheckAborted = true;
  }

 private:
  TRuntime& rt_;
  std::string box_;
};

class DtsGoodsTest : public DtsFixture {
 public:
  DtsGoodsTest() {
    SetGoodsKind("DS1");
    Ref("DTS_FLD.Dbf", u8"field Code C 5\nfield DIST C 1\nrow 11A |\nrow 13А | 0\nrow 17 | 1\nrow 19 | 0\n");
    Ref("Currency.Dbf", u8"field VNM C 3\nfield DATE D\nfield NUM N 6\nfield M_RATE N 12 4\n"
                        u8"row USD | 21.01.2026 | 1 | 79.0000\nrow RUB | 21.01.2026 | 1 | 1\n");
    currencyRows = "field G32 N 5\nfield NPOZ C 3\nfield VALKOD C 3\nfield VALSUM C 15\nfield VALKURS C 12\n";
    infoRows = {InfoRow("3", "", "", "", "CIF", Utf8(u8"МОСКВА")), InfoRow("4", "04021", "INV-1", "10.01.2026"),
                InfoRow("5", "03011", "K-1", "01.01.2025")};
    Ref("tnved14.dbf", u8"field MinCode C 10\nfield MaxCode C 10\nfield Name C 100\nfield Cod4 C 10\n"
                       u8"row 8471410000 | 8471410000 | <ПО 31.12.2025> Прочие машины | 1000\n");
    std::string image, error;
    EXPECT_TRUE(BuildNomenclatureFromText("section | XVI\n  chapter 84 | Machines\n    heading 8471 | Machines\n"
                                          "      leaf 8471300000 | - portable\n      leaf 8471410000 | - other\n",
                                          image, error))
        << error;
    dir.Write("ref/TN2.TNF", image);
    Items({Item(1)});
  }

  void SetGoodsKind(const char* code) {
    SetKind(code);
    kind.Boxes.clear();
    for (const std::string& id : SplitText(kGoodsBoxes, ",")) kind.Boxes.push_back({id, "", ""});
    kind.Regimes.front().Boxes = kind.AllBoxes();
  }

  // A well-filled goods item of method 1: 10 USD at 78.5 (785 roubles), no
  // additions, customs value 785 roubles, 10 dollars.
  static TItem Item(int n) {
    const int t = n - 1;
    return {{"G32", IntToStr(n)}, {"D_TNVED", "8471300000"}, {"CH", IntToStr(t / 3 + 2)}, {"CH1", IntToStr(t % 3 + 1)}, {"NMET", "1"},
            {"D11_V", "10"}, {"D11_KODV", "USD"}, {"D11_KURS", "78.5"}, {"D11_R", "785"}, {"D11B_R", "0"},
            {"D12", "785"}, {"D_BRUTTO", "10"}, {"D_NETTO", "9"}, {"TAMST_R", "785"}, {"TAMST_V", "10"}};
  }
  static TItem With(TItem item, const std::vector<std::pair<std::string, std::string>>& changes) {
    for (const auto& [field, value] : changes) {
      bool set = false;
      for (auto& pair : item)
        if (pair.first == field) {
          pair.second = value;
          set = true;
        }
      if (!set) item.push_back({field, value});
    }
    return item;
  }
  void Items(const std::vector<TItem>& items) {
    goods = kGoodsLayout;
    for (const TItem& item : items) {
      goods += "row ";
      bool first = true;
      for (const char* field : kGoodsFields) {
        std::string value;
        for (const auto& pair : item)
          if (pair.first == field) value = pair.second;
        goods += (first ? "" : " | ") + value;
        first = false;
      }
      goods += "\n";
    }
  }
  void CurrencyRow(const std::string& goodsNo, const std::string& position, const std::string& currency,
                   const std::string& amount, const std::string& rate) {
    currencyRows += "row " + goodsNo + " | " + position + " | " + currency + " | " + amount + " | " + rate + "\n";
  }
  // A DTS-3 linked to a declaration of five goods items (items 3 to 5 added
  // to the default two, with an export duty).
  void Dts3OverFiveItems() {
    DefaultMain();
    for (int n = 3; n <= 5; ++n) {
      auto item = std::make_unique<TGtdTovar>();
      item->GoodsNo = n;
      item->ExportDutyKind = 2;
      mainInfo.Goods.push_back(std::move(item));
    }
    SetGoodsKind("DS3");
    Set("FORMADTC", "3");
  }
  void Terms(const char* terms) { infoRows.front() = InfoRow("3", "", "", "", terms, Utf8(u8"МОСКВА")); }

  // The goods findings of a check (those of a goods item, and G073).
  TFound GoodsFound() const {
    TFound found;
    for (int i = 0; i < checked->Errors.DocErrorCount(); ++i) {
      const TDocError& e = checked->Errors.DocError(i);
      if (e.GoodsNo == 0 && e.FieldPath.find("G073") == std::string::npos &&
          e.FieldPath.find("NTOV") == std::string::npos && e.BoxLabel != "NTOV" &&
          e.FieldPath.find("TAMST_KURS") == std::string::npos)
        continue;
      const std::string table = e.FileName.substr(0, e.FileName.find('.'));
      std::string item = (e.FieldPath.empty() ? "[" + e.BoxLabel + "]" : table + "." + AnsiUpperCase(e.FieldPath)) +
                         ":" + IntToStr(e.Code);
      if (!e.RequiredValue.empty()) item += "=" + e.RequiredValue;
      found.push_back(item);
    }
    return found;
  }
};

struct TCase {
  const char* name;
  std::vector<TItem> items;
  std::vector<std::vector<std::string>> currency;  // goods, position, currency, amount, rate
  const char* terms;
  std::vector<std::string> expected;
  std::vector<std::string> absent;
};

}  // namespace

// A well-filled DTS-1 of one goods item gives no goods finding.
TEST_F(DtsGoodsTest, WellFilledItemAlone) {
  Check(OpenAlone());
  EXPECT_TRUE(GoodsFound().empty()) << Joined(GoodsFound());
  EXPECT_NE(Log().find("--- Товар №1 ---"_w), std::string::npos);
}

// The rules of the goods loop and the value sections on a DTS-1 checked alone.
TEST_F(DtsGoodsTest, RulesAlone) {
  const std::vector<TCase> cases = {
      {"price in roubles differs", {With(Item(1), {{"D11_R", "785.02"}, {"D12", "785.02"}})}, {}, "CIF",
       {"SBRSSTC.D11_R:101=785"}, {}},
      {"price in roubles empty", {With(Item(1), {{"D11_R", ""}})}, {}, "CIF", {"SBRSSTC.D11_R:1=785"}, {}},
      {"national currency at 1", {With(Item(1), {{"D11_KODV", "RUB"}, {"D11_KURS", "1.0000"}, {"D11_V", "785"}})},
       {}, "CIF", {}, {"SBRSSTC.D11_KURS:101=1.0000"}},
      {"national currency at 0.9999",
       {With(Item(1), {{"D11_KODV", "RUB"}, {"D11_KURS", "0.9999"}, {"D11_V", "785"}})}, {}, "CIF",
       {"SBRSSTC.D11_KURS:101=1.0000"}, {}},
      {"rate differs from the reference", {With(Item(1), {{"D11_KURS", "80"}, {"D11_R", "800"}, {"D12", "800"}})},
       {}, "CIF", {"SBRSSTC.D11_KURS:140=78.5"}, {}},
      {"insurance under CIF", {With(Item(1), {{"D19", "5"}, {"D20", "5"}, {"TAMST_R", "790"}})}, {}, "CIF",
       {"SBRSSTC.D19:498"}, {}},
      {"transport after arrival under FOB", {With(Item(1), {{"D22", "5"}, {"D_MPMN", "X"}})}, {}, "FOB",
       {"SBRSSTC.D22:381"}, {}},
      {"transport under DDP", {With(Item(1), {{"D17", "5"}, {"D_MPMN", "X"}})}, {{"1", "17", "USD", "1", "78.5"}},
       "DDP", {"SBRSSTC.D17:379", "SBRSSTC.D_MPMN:379", "SBRSSCV.NPOZ:379"}, {}},
      {"transport missing under FCA", {Item(1)}, {}, "FCA", {"SBRSSTC.D_MPMN:1", "SBRSSTC.D17:376"}, {}},
      {"total of additions with none", {With(Item(1), {{"D20", "5"}})}, {}, "CIF", {"SBRSSTC.D20:412"}, {}},
      {"customs value differs", {With(Item(1), {{"TAMST_R", "786"}})}, {}, "CIF", {"SBRSSTC.TAMST_R:101=785"}, {}},
      {"dollar value differs", {With(Item(1), {{"TAMST_V", "11"}})}, {}, "CIF", {"SBRSSTC.TAMST_V:388=10"}, {}},
      {"value left for another method", {With(Item(1), {{"D25", "1"}})}, {}, "CIF", {"SBRSSTC.D25:14"}, {}},
      {"rows of one position twice",
       {Item(1)},
       {{"1", "11A", "USD", "10", "78.5"}, {"1", "11A", "USD", "10", "78.5"}, {"1", "11A", "USD", "10", "78.5"}},
       "CIF", {"SBRSSCV.NPOZ:199"}, {}},
      {"position missing from the reference", {Item(1)}, {{"1", "12A", "USD", "10", "78.5"}}, "CIF",
       {"SBRSSCV.NPOZ:4"}, {}},
      {"amount no number", {Item(1)}, {{"1", "11A", "USD", "x", "78.5"}}, "CIF", {"SBRSSCV.VALSUM:8"}, {}},
      {"rate 0", {Item(1)}, {{"1", "11A", "USD", "10", "0"}}, "CIF", {"SBRSSCV.VALKURS:140=78.5"}, {}},
      {"national currency row at 1.5", {Item(1)}, {{"1", "11A", "RUB", "10", "1.5"}}, "CIF",
       {"SBRSSCV.VALKURS:101=1.0000"}, {}},
      {"national currency row in small letters at 1.5", {Item(1)}, {{"1", "11A", "rub", "10", "1.5"}}, "CIF",
       {"SBRSSCV.VALKURS:101=1.0000"}, {}},
      {"box 13A against its rows", {With(Item(1), {{"D13A", "500"}})},
       {{"1", "13A", "RUB", "500.004", "1"}}, "CIF", {}, {"SBRSSTC.D13A:380=500", "SBRSSTC.D13A:384=500"}},
      {"box 13A empty with rows", {Item(1)}, {{"1", "13A", "RUB", "10", "1"}}, "CIF", {"SBRSSTC.D13A:384=10"}, {}},
      // A position in small letters is the position: in the reference and in the box's sum.
      {"box 13A against its rows in small letters", {With(Item(1), {{"D13A", "500"}})},
       {{"1", "13a", "RUB", "500", "1"}}, "CIF", {},
       {"SBRSSCV.NPOZ:4", "SBRSSTC.D13A:380=500", "SBRSSTC.D13A:384=500"}},
      {"box 13A differs from its rows", {With(Item(1), {{"D13A", "20"}})}, {{"1", "13A", "RUB", "10", "1"}}, "CIF",
       {"SBRSSTC.D13A:380=10"}, {}},
      {"numbering of four records",
       {Item(1), Item(2), Item(3), Item(4)}, {}, "CIF", {}, {"SBRSSTC.CH:13=2", "SBRSSTC.CH:13=3", "SBRSSTC.CH1:101=1"}},
      {"wrong sheet and place", {Item(1), With(Item(2), {{"CH", "3"}, {"CH1", "1"}})}, {}, "CIF",
       {"SBRSSTC.CH:13=2", "SBRSSTC.CH1:101=2"}, {}},
      {"goods number 0", {With(Item(1), {{"G32", "0"}})}, {}, "CIF", {"SBRSSTC.G32:211=1"}, {}},
      {"goods number -1", {With(Item(1), {{"G32", "-1"}})}, {}, "CIF", {"SBRSSTC.G32:211=1"}, {}},
      {"additional code out of its period", {With(Item(1), {{"D_TNVED", "8471410000"}, {"D_COD4", "1000"}})}, {},
       "CIF", {"SBRSSTC.D_COD4:596"}, {}},
      {"additional code differs", {With(Item(1), {{"D_TNVED", "8471410000"}, {"D_COD4", "2000"}})}, {}, "CIF",
       {"SBRSSTC.D_COD4:101=1000"}, {}},
      {"additional code not given to the code", {With(Item(1), {{"D_COD4", "5000"}})}, {}, "CIF",
       {"SBRSSTC.D_COD4:589"}, {}},
      {"goods code not in the nomenclature", {With(Item(1), {{"D_TNVED", "8471900000"}})}, {}, "CIF",
       {"SBRSSTC.D_TNVED:22"}, {}},
      {"method of DTS-1", {With(Item(1), {{"NMET", "2"}, {"NMET6", "1"}})}, {}, "CIF",
       {"SBRSSTC.NMET:101=1", "SBRSSTC.NMET6:14"}, {}},
      // An empty box asked as a number is no number either (the findings of
      // the boxes kept apart below).
      {"invoice price empty", {With(Item(1), {{"D11_V", ""}})}, {}, "CIF",
       {"SBRSSTC.D11_V:1", "SBRSSTC.D11_V:8"}, {}},
      {"invoice rate empty", {With(Item(1), {{"D11_KURS", ""}})}, {}, "CIF",
       {"SBRSSTC.D11_KURS:1", "SBRSSTC.D11_KURS:8"}, {}},
      {"amount empty", {Item(1)}, {{"1", "11A", "USD", "", "78.5"}}, "CIF",
       {"SBRSSCV.VALSUM:1", "SBRSSCV.VALSUM:8"}, {}},
      {"rate of a row empty", {Item(1)}, {{"1", "11A", "USD", "10", ""}}, "CIF",
       {"SBRSSCV.VALKURS:1", "SBRSSCV.VALKURS:8"}, {}},
      {"goods number empty", {With(Item(1), {{"G32", ""}})}, {}, "CIF", {"SBRSSTC.G32:1", "SBRSSTC.G32:8"}, {}},
      {"sheet empty", {With(Item(1), {{"CH", ""}})}, {}, "CIF", {"SBRSSTC.CH:1", "SBRSSTC.CH:8"}, {}},
      {"place empty", {With(Item(1), {{"CH1", ""}})}, {}, "CIF", {"SBRSSTC.CH1:1", "SBRSSTC.CH1:8"}, {}},
  };
  // The findings of the boxes kept apart (not merged into the first of their
  // place), so that each code shows.
  rt.NoMergeBoxes += ",G32,D11_V,D11_KURS";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Items(c.items);
    Terms(c.terms);
    currencyRows = "field G32 N 5\nfield NPOZ C 3\nfield VALKOD C 3\nfield VALSUM C 15\nfield VALKURS C 12\n";
    for (const auto& row : c.currency) CurrencyRow(row[0], row[1], row[2], row[3], row[4]);
    Check(OpenAlone());
    const TFound found = GoodsFound();
    for (const std::string& item : c.expected) EXPECT_TRUE(Has(found, item)) << item << " in " << Joined(found);
    for (const std::string& item : c.absent) EXPECT_FALSE(Has(found, item)) << item << " in " << Joined(found);
  }
}

// The position reference missing: no finding on the position.
TEST_F(DtsGoodsTest, PositionReferenceMissing) {
  Items({Item(1)});
  CurrencyRow("1", "12A", "USD", "10", "78.5");
  std::remove(dir.File("ref/DTS_FLD.Dbf").c_str());
  Check(OpenAlone());
  EXPECT_FALSE(Has(GoodsFound(), "SBRSSCV.NPOZ:4")) << Joined(GoodsFound());
}

// An amount spread by gross mass: 0.01 off passes, more gives 453 with the share.
TEST_F(DtsGoodsTest, DistributionOfTransport) {
  Terms("DAP");
  Items({With(Item(1), {{"D17", "100"}, {"D_MPMN", "X"}, {"D20", "100"}, {"TAMST_R", "885"}, {"D_BRUTTO", "10"}}),
         With(Item(2), {{"D17", "300"}, {"D_MPMN", "X"}, {"D20", "300"}, {"TAMST_R", "1085"}, {"D_BRUTTO", "10"}})});
  Check(OpenAlone());
  // Box 17 of 400 in total over equal masses: 200 each.
  EXPECT_TRUE(Has(GoodsFound(), "SBRSSTC.D17:453=200")) << Joined(GoodsFound());

  // Currency rows of position 17 spread by mass: 100.00 against a share of 100.01 passes.
  Items({With(Item(1), {{"D_BRUTTO", "10.001"}}), With(Item(2), {{"D_BRUTTO", "9.999"}})});
  currencyRows = "field G32 N 5\nfield NPOZ C 3\nfield VALKOD C 3\nfield VALSUM C 15\nfield VALKURS C 12\n";
  CurrencyRow("1", "17", "USD", "100.00", "78.5");
  CurrencyRow("2", "17", "USD", "100.02", "78.5");
  Check(OpenAlone());
  const TFound found = GoodsFound();
  EXPECT_FALSE(Has(found, "SBRSSCV.VALSUM:453=100.01")) << Joined(found);
  EXPECT_FALSE(Has(found, "SBRSSCV.VALSUM:453=99.99")) << Joined(found);

  // The currency is named as its box value, in capitals.
  Items({With(Item(1), {{"D_BRUTTO", "10"}}), With(Item(2), {{"D_BRUTTO", "10"}})});
  currencyRows = "field G32 N 5\nfield NPOZ C 3\nfield VALKOD C 3\nfield VALSUM C 15\nfield VALKURS C 12\n";
  CurrencyRow("1", "17", "usd", "150.00", "78.5");
  CurrencyRow("2", "17", "usd", "50.00", "78.5");
  AddCatalogue(453, "%TXT");
  rt.ErrorStrings.ReindexCodes();
  Check(OpenAlone());
  int named = 0;
  for (int i = 0; i < checked->Errors.DocErrorCount(); ++i) {
    const TDocError& e = checked->Errors.DocError(i);
    if (e.Code != 453 || AnsiUpperCase(e.FieldPath) != "VALSUM") continue;
    ++named;
    EXPECT_NE(e.Message.find(", валюта USD"_w), std::string::npos) << e.Message;
  }
  EXPECT_EQ(named, 2) << Joined(GoodsFound());

  // The currency of a row in small letters is the same currency: the two
  // rows share one total of 200, 100 for each item.
  Items({With(Item(1), {{"D_BRUTTO", "10"}}), With(Item(2), {{"D_BRUTTO", "10"}})});
  currencyRows = "field G32 N 5\nfield NPOZ C 3\nfield VALKOD C 3\nfield VALSUM C 15\nfield VALKURS C 12\n";
  CurrencyRow("1", "17", "usd", "100", "78.5");
  CurrencyRow("2", "17", "USD", "100", "78.5");
  Check(OpenAlone());
  for (const std::string& line : GoodsFound()) EXPECT_EQ(line.find("VALSUM:453"), std::string::npos) << line;
}

// A DTS-2 under method 6 on the basis of method 1 runs the loop with its own
// method rules and no distribution test.
TEST_F(DtsGoodsTest, Dts2OnTheBasisOfMethod1) {
  SetGoodsKind("DS2");
  Set("NMET", "6");
  Set("NMET6", "1");
  Set("FORMADTC", "2");
  Items({With(Item(1), {{"NMET", "1"}})});
  checked = &OpenAlone();
  rt.CheckState.StartDocument(checked);
  CheckDtsDocument(rt, 0, 0, *checked);
  const TFound found = GoodsFound();
  EXPECT_TRUE(Has(found, "SBRSSTC.NMET:101=6")) << Joined(found);
  EXPECT_TRUE(Has(found, "SBRSSTC.NMET6:101=1")) << Joined(found);
}

// An empty goods table: 17 on NTOV.
TEST_F(DtsGoodsTest, EmptyGoodsTable) {
  goods = kGoodsLayout;
  Check(OpenAlone());
  EXPECT_TRUE(Has(GoodsFound(), "[NTOV]:17") || Has(GoodsFound(), "NTOV:17")) << Joined(GoodsFound());
}

// Additional data saying the customs value equals the price: 389 on DTS-1.
TEST_F(DtsGoodsTest, CostEqualsPriceOnDts1) {
  dataRows = "row 0 | " + Utf8(u8"ТАМОЖЕННАЯ СТОИМОСТЬ РАВНА ЦЕНЕ") + "\n";
  Check(OpenAlone());
  EXPECT_TRUE(Has(GoodsFound(), "SBRHEAD.G073:389")) << Joined(GoodsFound());
}

// Every rule that asks for the row "customs value equals the price" finds it
// by the whole text against the mask, whatever commas, hyphens or brackets
// the text holds: 389 on DTS-1, no 377 and no 57 on a linked DTS-3, no sheet
// count in box 10A of a DTS-3.
TEST_F(DtsGoodsTest, CostEqualsPriceRowOfAnyWording) {
  const struct {
    const char8_t* text;
    bool equals;
  } cases[] = {
      {u8"ТАМОЖЕННАЯ СТОИМОСТЬ РАВНА ЦЕНЕ", true},
      {u8"ТАМОЖЕННАЯ СТОИМОСТЬ РАВНА ЦЕНЕ ДОГОВОРА КУПЛИ-ПРОДАЖИ", true},
      {u8"Таможенная стоимость, равна цене [договора]", true},
      {u8"ЦЕНА ДОГОВОРА КУПЛИ-ПРОДАЖИ", false},
  };
  const auto saved = header;
  for (const auto& c : cases) {
    const std::string text = Utf8(c.text);
    SCOPED_TRACE(text);
    dataRows = "row 0 | " + text + "\n";
    header = saved;
    SetGoodsKind("DS1");
    Items({Item(1)});
    Check(OpenAlone());
    EXPECT_EQ(Has(GoodsFound(), "SBRHEAD.G073:389"), c.equals) << "DTS-1: " << Joined(GoodsFound());

    mainInfo = TGtdInfo();
    Dts3OverFiveItems();
    Check(OpenLinked(), 1);
    EXPECT_EQ(Has(GoodsFound(), "SBRHEAD.G073:377"), !c.equals) << "DTS-3: " << Joined(GoodsFound());
    EXPECT_EQ(Has(GoodsFound(), "SBRHEAD.G073:57"), !c.equals) << "DTS-3: " << Joined(GoodsFound());

    mainInfo = TGtdInfo();
    Items({Item(1), Item(2), Item(3), Item(4)});
    Set("KOLDOPL", "");
    Check(OpenAlone(), 1);
    bool sheetsAsked = false;
    for (const std::string& item : Found()) sheetsAsked = sheetsAsked || item.rfind("KOLDOPL:1", 0) == 0;
    EXPECT_EQ(sheetsAsked, !c.equals) << "DTS-3 box 10A: " << Joined(Found());
  }
  header = saved;
}

// A stop during box 14: no later box and no last step.
TEST_F(DtsGoodsTest, StopDuringBox14) {
  Items({With(Item(1), {{"D19", "5"}, {"D25", "1"}})});
  rt.pump = std::make_unique<TStopInBox>(rt, "14");
  Check(OpenAlone());
  rt.pump.reset();
  rt.CheckAborted = false;
  const TFound found = GoodsFound();
  EXPECT_FALSE(Has(found, "SBRSSTC.D19:498")) << Joined(found);
  EXPECT_FALSE(Has(found, "SBRSSTC.D25:14")) << Joined(found);
}

// Many currency rows of one goods item: each repeat is found once, no crash.
TEST_F(DtsGoodsTest, FiveThousandCurrencyRows) {
  for (int i = 0; i < 5000; ++i) CurrencyRow("1", "11A", i % 2 ? "USD" : "RUB", "1", i % 2 ? "78.5" : "1");
  Check(OpenAlone());
  int repeats = 0;
  for (const std::string& item : GoodsFound()) repeats += item == "SBRSSCV.NPOZ:199";
  EXPECT_EQ(repeats, 4998);
}

// Linked to a goods declaration: the main goods items against the lines.
TEST_F(DtsGoodsTest, LinkedToMainDeclaration) {
  DefaultMain();
  for (int n = 3; n <= 4; ++n) {
    auto item = std::make_unique<TGtdTovar>();
    item->GoodsNo = n;
    mainInfo.Goods.push_back(std::move(item));
  }
  for (auto& item : mainInfo.Goods) {
    item->TnvedCode = "8471300000";
    item->GrossMass = 100;
  }
  mainPackages = "field G32 N 5\nfield PKSIGN C 1\nfield PKINF C 40\nrow 1 | 3 | " + Utf8(u8"20 КГ") + "\n";
  Terms("FCA");
  Items({With(Item(1), {{"D_TNVED", "8471300000"}, {"D_BRUTTO", "110"}}),
         With(Item(2), {{"D_TNVED", "8471300000"}, {"D_BRUTTO", "100"}}),
         With(Item(3), {{"D_TNVED", "8471410000"}, {"D_BRUTTO", "100"}})});
  Check(OpenLinked());
  const TFound found = GoodsFound();
  EXPECT_TRUE(Has(found, "SBRSSTC.D_BRUTTO:53=100")) << Joined(found);
  EXPECT_TRUE(Has(found, "SBRSSTC.D_TNVED:53=8471300000")) << Joined(found);
  EXPECT_TRUE(Has(found, "SBRHEAD.G073:57")) << Joined(found);
  const TDocError* missing = FindingOf(57);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GoodsNo, 4);

  // A list declaration: only item 1 is looked for, record 2 is numbered 1.
  mainInfo = TGtdInfo();
  DefaultMain();
  mainInfo.ListDeclaring = true;
  Items({Item(1), Item(2)});
  Check(OpenLinked());
  const TFound list = GoodsFound();
  EXPECT_TRUE(Has(list, "SBRSSTC.G32:211=2")) << Joined(list);
  EXPECT_FALSE(Has(list, "SBRHEAD.G073:57")) << Joined(list);
}

// Linked beside the main declaration's other documents: a currency row takes
// the main declaration's rate of its currency, written in either letter case.
TEST_F(DtsGoodsTest, LinkedCurrencyRowsInEitherLetterCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"USD", "SBRSSCV.VALKURS:140=78.5"}, {"usd", "SBRSSCV.VALKURS:140=78.5"},
      {"RUB", "SBRSSCV.VALKURS:140=1"},    {"rub", "SBRSSCV.VALKURS:140=1"}};
  rt.SiblingPresent = true;
  // Two items linked to a declaration in dollars at 78.5, one currency row
  // of goods item 1 at 70.
  const auto checkOneRow = [&](const char* position, const char* currency) {
    mainInfo = TGtdInfo();
    DefaultMain();
    mainInfo.CurrencyCode = "USD";
    mainInfo.CurrencyRate = 78.5;
    Items({Item(1), Item(2)});
    currencyRows = "field G32 N 5\nfield NPOZ C 3\nfield VALKOD C 3\nfield VALSUM C 15\nfield VALKURS C 12\n";
    CurrencyRow("1", position, currency, "10", "70");
    Check(OpenLinked());
  };
  for (const auto& [currency, finding] : cases) {
    SCOPED_TRACE(currency);
    checkOneRow("11A", currency);
    EXPECT_TRUE(Has(GoodsFound(), finding)) << Joined(GoodsFound());
  }
  // The row's label names its position as its box value, in capitals.
  checkOneRow("11a", "usd");
  ASSERT_NE(FindingOf(140), nullptr) << Joined(GoodsFound());
  EXPECT_EQ(FindingOf(140)->GoodsLabel, "Позиция: 11A"_w);
  rt.SiblingPresent = false;
}

// Linked with fewer goods items in the main declaration: 57 on G32.
TEST_F(DtsGoodsTest, MainDeclarationWithFewerItems) {
  DefaultMain();
  Items({Item(1), Item(2), Item(3)});
  Check(OpenLinked());
  EXPECT_TRUE(Has(GoodsFound(), "SBRSSTC.G32:57")) << Joined(GoodsFound());
}

// A DTS-3 whose only line covers a declaration of five goods items: 377.
TEST_F(DtsGoodsTest, Dts3OneLineForFiveItems) {
  Dts3OverFiveItems();
  Items({Item(1)});
  Check(OpenLinked(), 1);
  EXPECT_TRUE(Has(GoodsFound(), "SBRHEAD.G073:377")) << Joined(GoodsFound());

  dataRows = "row 0 | " + Utf8(u8"ТАМОЖЕННАЯ СТОИМОСТЬ РАВНА ЦЕНЕ") + "\n";
  Check(OpenLinked(), 1);
  EXPECT_FALSE(Has(GoodsFound(), "SBRHEAD.G073:377")) << Joined(GoodsFound());
  EXPECT_FALSE(Has(GoodsFound(), "SBRHEAD.G073:57")) << Joined(GoodsFound());
}

// The position labels and the reset of the goods record.
TEST(DtsSubTables, PositionLabels) {
  const std::pair<const char*, std::string> cases[] = {
      {"12A", "12А"_w}, {"12F", "12Е"_w}, {"13B", "13Б"_w}, {"14E", "14Д"_w}, {"17", "17"}, {"11A", "11A"}};
  for (const auto& [code, label] : cases) EXPECT_EQ(DtsPositionLabel(code), label) << code;
}

TEST(DtsSubTables, ClearGoodsRecordKeepsWhatTheLoopReads) {
  TGtdTovar goods;
  goods.GoodsNo = 5;
  goods.TnvedCode = "8471300000";
  goods.Code333 = "1000";
  goods.Origin.Code = "CN";
  goods.Origin.Group = 3;
  goods.Origin.Rnb = false;
  goods.Origin.Eu = true;
  goods.GrossMass = 1;
  goods.NetMass = 1;
  goods.InvoicePrice = 1;
  goods.IpRightsDocCode = "03021";
  goods.PrevDocDate = "01.01.2026";
  goods.ItemRate = 90;
  goods.ItemRateUnits = 10;
  goods.Docs44.push_back({});
  goods.MarkOrder = std::make_unique<TOrder>();
  ClearGoodsRecord(goods);
  EXPECT_EQ(goods.GoodsNo, 0);
  EXPECT_TRUE(goods.TnvedCode.empty());
  EXPECT_TRUE(goods.Code333.empty());
  EXPECT_TRUE(goods.Origin.Code.empty());
  EXPECT_EQ(goods.Origin.Group, 0);
  EXPECT_TRUE(goods.Origin.Rnb);
  EXPECT_TRUE(goods.Origin.Eu);
  EXPECT_EQ(goods.GrossMass, 0);
  EXPECT_EQ(goods.NetMass, 0);
  EXPECT_EQ(goods.InvoicePrice, 0);
  EXPECT_TRUE(goods.IpRightsDocCode.empty());
  EXPECT_EQ(goods.MarkOrder, nullptr);
  EXPECT_EQ(goods.PrevDocDate, "01.01.2026");
  EXPECT_EQ(goods.ItemRate, 90);
  EXPECT_EQ(goods.ItemRateUnits, 10);
  EXPECT_EQ(goods.Docs44.size(), 1u);
}

// Insurance of one goods item spread by the invoice price over both.
TEST_F(DtsGoodsTest, DistributionOfInsuranceByPrice) {
  Terms("DAP");
  Items({Item(1), With(Item(2), {{"D19", "5000"}, {"D20", "5000"}, {"TAMST_R", "5785"}})});
  Check(OpenAlone());
  EXPECT_TRUE(Has(GoodsFound(), "SBRSSTC.D19:453=2500")) << Joined(GoodsFound());
}

// A currency row of a position the terms forbid: on the row outside the
// declaration program's protocol mode, on the box in it.
TEST_F(DtsGoodsTest, ForbiddenRowInProtocolMode) {
  Terms("DDP");
  CurrencyRow("1", "17", "USD", "1", "78.5");
  Check(OpenAlone());
  EXPECT_TRUE(Has(GoodsFound(), "SBRSSCV.NPOZ:379")) << Joined(GoodsFound());
  rt.GtProtocolMode = true;
  Check(OpenAlone());
  rt.GtProtocolMode = false;
  EXPECT_TRUE(Has(GoodsFound(), "[17]:379")) << Joined(GoodsFound());
  EXPECT_FALSE(Has(GoodsFound(), "SBRSSCV.NPOZ:379")) << Joined(GoodsFound());
}

// Form 1 (DTS-3): the additions 13 to 16 total in D20, the customs value is
// D12 + D17.
TEST_F(DtsGoodsTest, Dts3ValueSections) {
  SetGoodsKind("DS3");
  Set("FORMADTC", "3");
  Items({With(Item(1), {{"D13A", "5"}, {"D20", "5"}, {"D17", "5"}, {"TAMST_R", "790"}})});
  Check(OpenAlone(), 1);
  TFound found = GoodsFound();
  EXPECT_FALSE(Has(found, "SBRSSTC.D20:101=5")) << Joined(found);
  EXPECT_FALSE(Has(found, "SBRSSTC.TAMST_R:101=790")) << Joined(found);
  Items({With(Item(1), {{"D13A", "5"}, {"D20", "6"}, {"D17", "5"}, {"TAMST_R", "785"}})});
  Check(OpenAlone(), 1);
  found = GoodsFound();
  EXPECT_TRUE(Has(found, "SBRSSTC.D20:101=5")) << Joined(found);
  EXPECT_TRUE(Has(found, "SBRSSTC.TAMST_R:101=790")) << Joined(found);
}

// A temporary declaration whose goods items carry dates of their own: the
// dollar rate of the item's date, and the finding names that date, in both
// forms.
TEST_F(DtsGoodsTest, TemporaryDeclarationGoodsDate) {
  AddCatalogue(388, "%D");
  rt.ErrorStrings.ReindexCodes();
  const struct {
    const char* kind;
    const char* form;
    std::uint8_t formFlag;
  } cases[] = {{"DS1", "1", 0}, {"DS3", "3", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    mainInfo = TGtdInfo();
    DefaultMain();
    mainInfo.DeclType = "ВДТ"_w;
    mainInfo.PrevDocDatesDiffer = true;
    for (auto& item : mainInfo.Goods) item->PrevDocDate = "16.01.2026";
    SetGoodsKind(c.kind);
    Set("FORMADTC", c.form);
    Items({Item(1), Item(2)});
    Check(OpenLinked(), c.formFlag);
    const TFound found = GoodsFound();
    // 785 roubles at 77.1 on the item's date.
    EXPECT_TRUE(Has(found, "SBRSSTC.TAMST_V:388=10.18")) << Joined(found);
    for (int i = 0; i < checked->Errors.DocErrorCount(); ++i)
      if (checked->Errors.DocError(i).Code == 388) {
        EXPECT_EQ(checked->Errors.DocError(i).Message, "16.01.2026");
      }
  }
}

// Without TNVED14.DBF the additional code has nothing to be checked against:
// the reference is reported missing (3), not the code as not given (589).
TEST_F(DtsGoodsTest, AdditionalCodeReferenceMissing) {
  std::remove(dir.File("ref/tnved14.dbf").c_str());
  Items({With(Item(1), {{"D_TNVED", "8471410000"}, {"D_COD4", "1000"}})});
  Check(OpenAlone());
  const TFound found = GoodsFound();
  EXPECT_FALSE(Has(found, "SBRSSTC.D_COD4:596")) << Joined(found);
  EXPECT_FALSE(Has(found, "SBRSSTC.D_COD4:101=1000")) << Joined(found);
  EXPECT_TRUE(Has(found, "SBRSSTC.D_COD4:3")) << Joined(found);
  EXPECT_FALSE(Has(found, "SBRSSTC.D_COD4:589")) << Joined(found);
}

// The gross mass against the main item's 100 with 20 of pallets: without the
// pallet setting 100 and 120 pass, with it only 120.
TEST_F(DtsGoodsTest, GrossMassWithPallets) {
  struct TMassCase {
    bool pallets;
    const char* mass;
    const char* expected;  // the finding, or none
  };
  const TMassCase cases[] = {{false, "100", nullptr}, {false, "120", nullptr}, {false, "110", "SBRSSTC.D_BRUTTO:53=100"},
                             {true, "120", nullptr},  {true, "100", "SBRSSTC.D_BRUTTO:53=120"}};
  for (const TMassCase& c : cases) {
    SCOPED_TRACE(std::string(c.mass) + (c.pallets ? " with pallets" : ""));
    mainInfo = TGtdInfo();
    DefaultMain();
    for (auto& item : mainInfo.Goods) item->GrossMass = 100;
    mainPackages = "field G32 N 5\nfield PKSIGN C 1\nfield PKINF C 40\nrow 1 | 3 | " + Utf8(u8"20 КГ") + "\n";
    rt.settings.DTSPalWAdd = c.pallets;
    Terms("FCA");
    Items({With(Item(1), {{"D_BRUTTO", c.mass}})});
    Check(OpenLinked());
    const TFound found = GoodsFound();
    const bool massFinding = std::any_of(found.begin(), found.end(), [](const std::string& item) {
      return item.rfind("SBRSSTC.D_BRUTTO:", 0) == 0;
    });
    if (c.expected)
      EXPECT_TRUE(Has(found, c.expected)) << Joined(found);
    else
      EXPECT_FALSE(massFinding) << Joined(found);
  }
  rt.settings.DTSPalWAdd = false;
}

// A dollar rate of 0: the value in dollars comes out as 0, so a filled
// TAMST_V gives 99 and an empty one 1.
TEST_F(DtsGoodsTest, DollarRateOfZero) {
  DefaultMain();
  mainInfo.UsdRate = 0;
  Items({Item(1), With(Item(2), {{"TAMST_V", ""}})});
  Check(OpenLinked());
  const TFound found = GoodsFound();
  EXPECT_TRUE(Has(found, "SBRSSTC.TAMST_V:99")) << Joined(found);
  EXPECT_TRUE(Has(found, "SBRSSTC.TAMST_V:1")) << Joined(found);
}

// DTS-2 under method 6: no spread of an amount over the goods items.
TEST_F(DtsGoodsTest, Dts2HasNoDistribution) {
  SetGoodsKind("DS2");
  Set("NMET", "6");
  Set("NMET6", "1");
  Set("FORMADTC", "2");
  Terms("DAP");
  Items({With(Item(1), {{"NMET", "6"}, {"NMET6", "1"}, {"D17", "100"}, {"D_MPMN", "X"}, {"D20", "100"}}),
         With(Item(2), {{"NMET", "6"}, {"NMET6", "1"}, {"D17", "300"}, {"D_MPMN", "X"}, {"D20", "300"}})});
  checked = &OpenAlone();
  rt.CheckState.StartDocument(checked);
  CheckDtsDocument(rt, 0, 0, *checked);
  for (const std::string& item : GoodsFound()) EXPECT_EQ(item.find(":453"), std::string::npos) << item;
}

// The boxes the value sections leave empty name the valuation method alone:
// the items' method 6 of sub-method 1 (the method-1 goods loop), the same
// sub-method with no valid method anywhere, and an item's method 6 on the basis of
// method 1 among items of other sub-methods (the goods loop of the other
// methods, where the basis replaces the method).
TEST_F(DtsGoodsTest, EmptyBoxesNameTheMethodAlone) {
  AddCatalogue(14, "%TXT");
  rt.ErrorStrings.ReindexCodes();
  SetGoodsKind("DS2");
  Set("FORMADTC", "2");
  const struct {
    const char* header;  // the declaration's NMET
    const char* method;  // NMET and NMET6 of goods item 1
    const char* sub;
    const char* secondSub;  // NMET6 of a goods item 2 of method 6, none when empty
    std::string text;
  } cases[] = {
      {"6", "6", "1", "", "методе 6"_w},
      {"", "1", "1", "", "методе 0"_w},
      {"6", "6", "1", "2", "методе 1"_w},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + "/" + c.sub + " " + c.secondSub);
    Set("NMET", c.header);
    Set("NMET6", c.sub);
    std::vector<TItem> items = {With(Item(1), {{"NMET", c.method}, {"NMET6", c.sub}, {"D25", "X"}})};
    if (*c.secondSub) items.push_back(With(Item(2), {{"NMET", "6"}, {"NMET6", c.secondSub}}));
    Items(items);
    checked = &OpenAlone();
    rt.CheckState.StartDocument(checked);
    CheckDtsDocument(rt, 0, 0, *checked);
    const TDocError* empty = nullptr;
    for (int i = 0; i < checked->Errors.DocErrorCount(); ++i)
      if (checked->Errors.DocError(i).FieldPath == "D25") empty = &checked->Errors.DocError(i);
    ASSERT_NE(empty, nullptr) << Joined(GoodsFound());
    EXPECT_EQ(empty->Code, 14);
    EXPECT_EQ(empty->Message, c.text);
  }
}

// DTS-2 goods items of the other methods: an item's method text that is no
// number gets 8 with the declaration's method; items of different methods
// (the declaration's method 0) keep their own without a finding; the item's
// number boxes run.
TEST_F(DtsGoodsTest, OtherMethodItemAgainstHeader) {
  SetGoodsKind("DS2");
  Set("NMET", "3");
  Set("FORMADTC", "2");
  Items({With(Item(1), {{"NMET", "ab"}, {"CH", ""}})});
  checked = &OpenAlone();
  rt.CheckState.StartDocument(checked);
  CheckDtsDocument(rt, 0, 0, *checked);
  TFound found = GoodsFound();
  EXPECT_TRUE(Has(found, "SBRSSTC.NMET:8=3")) << Joined(found);
  EXPECT_TRUE(Has(found, "SBRSSTC.CH:1")) << Joined(found);

  Set("NMET", "0");
  Items({With(Item(1), {{"NMET", "2"}}), With(Item(2), {{"NMET", "3"}})});
  checked = &OpenAlone();
  rt.CheckState.StartDocument(checked);
  CheckDtsDocument(rt, 0, 0, *checked);
  found = GoodsFound();
  for (const std::string& item : found) EXPECT_EQ(item.rfind("SBRSSTC.NMET", 0), std::string::npos) << item;
}

// Goods numbers 1 and 3 against a main declaration of three items: one 57
// on G073 for item 2.
TEST_F(DtsGoodsTest, OtherMethodMissingMainItem) {
  DefaultMain();
  auto third = std::make_unique<TGtdTovar>();
  third->GoodsNo = 3;
  mainInfo.Goods.push_back(std::move(third));
  SetGoodsKind("DS2");
  Set("NMET", "2");
  Set("FORMADTC", "2");
  Items({With(Item(1), {{"NMET", "2"}}), With(Item(2), {{"NMET", "2"}, {"G32", "3"}})});
  checked = &OpenLinked();
  rt.CheckState.StartDocument(checked);
  CheckDtsDocument(rt, 0, 0, *checked);
  const TFound found = GoodsFound();
  EXPECT_EQ(std::count(found.begin(), found.end(), "SBRHEAD.G073:57"), 1) << Joined(found);
  const TDocError* missing = FindingOf(57);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->GoodsNo, 2);
}
