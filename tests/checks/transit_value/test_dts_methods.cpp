// The boxes of DTS-2 and DTS-4 goods items valued by methods 2 to 6, run
// through the kind's entry: the invoice price, the customs value in roubles
// and dollars, the quantity units, the computed sums, the positions paid in
// a currency, the closing boxes and the boxes each method leaves empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "checklib/nomenclature/tnfkit.h"
#include "checks/transit_value/dts/dts.h"
#include "core/startup/userio.h"
#include "core/text/w1251.h"
#include "tests/checks/transit_value/dts_fixture.h"

using namespace ferian;
using ferian::testing::DtsFixture;
using ferian::testing::Utf8;

namespace {

using TFound = std::vector<std::string>;
using TValues = std::map<std::string, std::string>;

bool Has(const TFound& found, const std::string& item) {
  return std::find(found.begin(), found.end(), item) != found.end();
}

std::string Joined(const TFound& found) {
  std::string text;
  for (const std::string& item : found) text += item + " ";
  return text;
}

constexpr const char* kBoxes =
    "NGTD,NMET,FORM,1,2A,2B,3,4,5,6,7A,7B,7C,8A,8B,9A,9B,10A,10B,NTOV,KTOV,BRUTTO,NETTO,11,12,13,14,15,16,17,"
    "18,G,DD";

// Every box of a goods item the method sections read, each a text field.
constexpr const char* kFields[] = {
    "G32",      "CH",     "CH1",     "D_TNVED", "D_COD4",    "NMET",      "NMET6", "D11_V",    "D11_KODV",
    "D11_KURS", "D11",    "D11_R",   "D11B_R",  "D11B_KODV", "D11B_KURS", "D12",   "D12A",     "D12B",
    "D12C",     "D12D",   "D12E",    "D12F",    "D_MPIO",    "D13",       "D13A",  "D13B",     "D13C",
    "D14",      "D14A",   "D14B",    "D14C",    "D14D",      "D14E",      "D_MP",  "D15",      "D16",
    "D16A",     "D16B",   "D16C",    "D16D",    "D17",       "D17MV",     "D17A",  "D17B",     "D17C",
    "D_MPMN",   "D_EI",   "D_EIIO",  "D18",     "D19",       "D20",       "D21",   "D22",      "D23",
    "D24",      "D24A",   "D24A_EI", "D24B",    "D24B_EI",   "D25",       "D26",   "D_BRUTTO", "D_NETTO",
    "TAMST_R",  "TAMST_V"};

// Sets the stop flag once a box of a goods item is under check.
class TStopInBox : public IMessagePump {
 public:
  TStopInBox(TRuntime& rt, std::string box) : rt_(rt), box_(std::move(box)) {}
  void ProcessMessages() override {
    if (rt_.CheckState.BoxLabel == box_ && rt_.CheckState.GoodsNo > 0) rt_.CheckAborted = true;
  }

 private:
  TRuntime& rt_;
  std::string box_;
};

class DtsMethodTest : public DtsFixture {
 public:
  DtsMethodTest() {
    UseKind("DS2");
    rt.GTDSetup.DS2.RoundRub = 2;
    rt.GTDSetup.DS2.RoundVal1 = 2;
    AddCatalogue(14, "Графа заполняется не при %TXT"_w);
    rt.ErrorStrings.ReindexCodes();
    Ref("Currency.Dbf",
        u8"field VNM C 3\nfield DATE D\nfield NUM N 6\nfield M_RATE N 12 4\n"
        u8"row USD | 21.01.2026 | 1 | 79.0000\nrow RUB | 21.01.2026 | 1 | 1\n"
        u8"row JPY | 21.01.2026 | 100 | 50.0000\n");
    Ref("Valuta.dbf",
        u8"field BUK C 3\nfield DATA D\nfield KOL N 6\nfield OKURS N 12 4\nfield KOD C 3\n"
        u8"row USD | 20.01.2026 | 1 | 78.5000 | 840\nrow JPY | 20.01.2026 | 100 | 50.0000 | 392\n");
    Ref("Units.dbf",
        u8"field CODE C 3\nfield NAME C 20\nrow 796 | ШТ\nrow 715 | ПАР\nrow 008 | -\nrow 166 | КГ\n");
    Ref("DTS_FLD2.Dbf", u8"field Code C 5\nfield DIST C 1\nrow 11 |\n");
    Ref("tnved14.dbf",
        u8"field MinCode C 10\nfield MaxCode C 10\nfield Name C 100\nfield Cod4 C 10\n"
        u8"row 2204210000 | 2204219999 | Вина | 1100\n");
    std::string image, error;
    EXPECT_TRUE(
        BuildNomenclatureFromText("section | XVI\n  chapter 84 | Machines\n    heading 8471 | Machines\n"
                                  "      leaf 8471300000 | - portable\n",
                                  image, error))
        << error;
    dir.Write("ref/TN2.TNF", image);
    currencyRows = "field G32 N 5\nfield NPOZ C 3\nfield VALKOD C 3\nfield VALSUM C 15\nfield VALKURS C 12\n";
    Set("FORMADTC", "2");
    Method("2");
  }

  void UseKind(const char* code) {
    SetKind(code);
    kind.Boxes.clear();
    for (const std::string& id : SplitText(kBoxes, ",")) kind.Boxes.push_back({id, "", ""});
    kind.Regimes.front().Boxes = kind.AllBoxes();
    form4 = std::string(code) == "DS4";
  }
  void Method(const char* method, const char* sub = "") {
    Set("NMET", method);
    Set("NMET6", sub);
  }

  // A well-filled item of method 2 or 3 in DTS-2: price 1000 roubles, one
  // piece, customs value 1000 roubles, 12.74 dollars at 78.5.
  static TValues Item(int n, const char* method = "2") {
    return {{"G32", IntToStr(n)},
            {"CH", IntToStr((n - 1) / 3 + 2)},
            {"CH1", IntToStr((n - 1) % 3 + 1)},
            {"D_TNVED", "8471300000"},
            {"NMET", method},
            {"D11", "1000"},
            {"D16", "1000"},
            {"D17A", "1"},
            {"D17B", "1"},
            {"D_EI", "796"},
            {"D_EIIO", "796"},
            {"D_BRUTTO", "10"},
            {"D_NETTO", "9"},
            {"TAMST_R", "1000"},
            {"TAMST_V", "12.74"}};
  }
  // The same for DTS-4: box 15 holds the price, box 16 the quantities.
  static TValues Item4(int n, const char* method = "2") {
    return {{"G32", IntToStr(n)},
            {"CH", IntToStr((n - 1) / 3 + 2)},
            {"CH1", IntToStr((n - 1) % 3 + 1)},
            {"D_TNVED", "8471300000"},
            {"NMET", method},
            {"D11", "1000"},
            {"D15", "1000"},
            {"D16A", "1"},
            {"D16B", "1"},
            {"D_EI", "796"},
            {"D_EIIO", "796"},
            {"D_BRUTTO", "10"},
            {"D_NETTO", "9"},
            {"TAMST_R", "1000"},
            {"TAMST_V", "12.74"}};
  }
  static TValues With(TValues item, const TValues& changes) {
    for (const auto& [field, value] : changes) item[field] = value;
    return item;
  }
  // The goods table of the items; without the field lacking (a table of an
  // older layout) when one is named.
  void Items(const std::vector<TValues>& items, std::string_view lacking = {}) {
    goods.clear();
    for (const char* field : kFields)
      if (field != lacking) goods += std::string("field ") + field + " C 15\n";
    for (const TValues& item : items) {
      goods += "row ";
      bool first = true;
      for (const char* field : kFields) {
        if (field == lacking) continue;
        const auto value = item.find(field);
        goods += (first ? "" : " | ") + (value == item.end() ? std::string() : value->second);
        first = false;
      }
      goods += "\n";
    }
  }
  void CurrencyRow(const std::string& goodsNo, const std::string& position, const std::string& amount = "1") {
    currencyRows += "row " + goodsNo + " | " + position + " | RUB | " + amount + " | 1\n";
  }

  void CheckAlone() {
    checked = &OpenAlone();
    rt.CheckState.StartDocument(checked);
    CheckDtsDocument(rt, form4 ? 1 : 0, 0, *checked);
  }
  void CheckLinked() {
    checked = &OpenLinked();
    rt.CheckState.StartDocument(checked);
    CheckDtsDocument(rt, form4 ? 1 : 0, 0, *checked);
  }

  // The goods findings as "TABLE.FIELD:code=required"; "[box]:code" for a
  // finding on a box that is no field.
  TFound GoodsFound() const {
    TFound found;
    for (int i = 0; i < checked->Errors.DocErrorCount(); ++i) {
      const TDocError& e = checked->Errors.DocError(i);
      if (e.GoodsNo == 0 && e.FieldPath.find("G073") == std::string::npos) continue;
      const std::string table = e.FileName.substr(0, e.FileName.find('.'));
      std::string item =
          (e.FieldPath.empty() ? "[" + e.BoxLabel + "]" : table + "." + AnsiUpperCase(e.FieldPath)) + ":" +
          IntToStr(e.Code);
      if (!e.RequiredValue.empty()) item += "=" + e.RequiredValue;
      found.push_back(item);
    }
    return found;
  }
  // The fields of the findings of box "?", in order.
  std::vector<std::string> EmptyBoxFindings() const {
    std::vector<std::string> fields;
    for (int i = 0; i < checked->Errors.DocErrorCount(); ++i) {
      const TDocError& e = checked->Errors.DocError(i);
      if (e.BoxLabel == "?" && e.Code == 14) fields.push_back(AnsiUpperCase(e.FieldPath));
    }
    return fields;
  }

  bool form4 = false;
};

struct TCase {
  const char* name;
  const char* kind;    // "DS2" or "DS4"
  const char* method;  // the header's method and sub-method
  const char* sub;
  std::vector<TValues> items;
  std::vector<std::string> currency;  // positions of goods item 1 paid in a currency
  std::vector<std::string> expected;
  std::vector<std::string> absent;
  int ds2Places = 2;  // [DS2] RoundVal
  const char* lacking = "";  // a field the goods table lacks: read as blank, nothing on it
};

}  // namespace

// A well-filled item of each method and form gives no goods finding.
TEST_F(DtsMethodTest, WellFilledItems) {
  struct TWell {
    const char* kind;
    const char* method;
    TValues item;
  };
  const std::vector<TWell> cases = {
      {"DS2", "2", Item(1)},
      {"DS2", "3", Item(1, "3")},
      {"DS2", "4",
       With(Item(1, "4"), {{"D12", "200"},
                           {"D16", "200"},
                           {"D17", "1"},
                           {"D11", "1200"},
                           {"TAMST_R", "1000"},
                           {"D17A", ""},
                           {"D17B", ""}})},
      {"DS2", "5",
       With(Item(1, "5"),
            {{"D16", ""}, {"D17", "1000"}, {"D17A", ""}, {"D17B", ""}, {"D_EI", ""}, {"D_EIIO", ""}})},
      {"DS4", "2", Item4(1)},
      {"DS4", "5",
       With(Item4(1, "5"), {{"D12", "1000"},
                            {"D11", ""},
                            {"D15", ""},
                            {"D16A", ""},
                            {"D16B", ""},
                            {"D_EI", ""},
                            {"D_EIIO", ""}})},
  };
  for (const TWell& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " method " + c.method);
    UseKind(c.kind);
    Method(c.method);
    Items({c.item});
    CheckAlone();
    EXPECT_TRUE(GoodsFound().empty()) << Joined(GoodsFound());
  }
}

// The edge cases of the value blocks and the method boxes.
TEST_F(DtsMethodTest, Rules) {
  const std::vector<TCase> cases = {
      // Box 11 (block A) with prices in roubles.
      {"price empty",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D11", ""}, {"D16", ""}, {"TAMST_R", ""}, {"TAMST_V", ""}})},
       {},
       {"SBRSSTC.D11:1"},
       {}},
      {"currency boxes without currency prices",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D11_V", "10"}})},
       {},
       {"SBRSSTC.D11_V:14"},
       {}},
      // Boxes 12 and 13.
      {"box 13 is the sum of 12",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D12A", "100"},
                       {"D12C", "50"},
                       {"D_MPIO", "X"},
                       {"D13", "150"},
                       {"D16", "850"},
                       {"TAMST_R", "850"},
                       {"TAMST_V", "10.83"}})},
       {},
       {},
       {"SBRSSTC.D13:101=150"}},
      {"box 13 differs",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D12A", "100"}, {"D12C", "50"}, {"D_MPIO", "X"}, {"D13", "160"}})},
       {},
       {"SBRSSTC.D13:101=150"},
       {}},
      {"box 13 without amounts",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D13", "5"}})},
       {},
       {"SBRSSTC.D13:412"},
       {}},
      // A sum below the places of the settings is a sum all the same; only
      // amounts that cancel each other out sum to 0.
      {"box 13 of 0.40 at whole places",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D12A", "0.40"}, {"D_MPIO", "X"}, {"D13", "0.40"}})},
       {},
       {},
       {"SBRSSTC.D13:412", "SBRSSTC.D13:101=0.4"},
       0},
      {"box 13 empty with 0.40 at whole places",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D12A", "0.40"}, {"D_MPIO", "X"}})},
       {},
       {"SBRSSTC.D13:1=0.4"},
       {},
       0},
      {"box 13 of amounts that cancel out",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D12A", "0.1"}, {"D12B", "0.2"}, {"D12C", "-0.3"}, {"D_MPIO", "X"}, {"D13", "5"}})},
       {},
       {"SBRSSTC.D13:412"},
       {}},
      {"box 13 empty with amounts that cancel out",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D12A", "0.1"}, {"D12B", "0.2"}, {"D12C", "-0.3"}, {"D_MPIO", "X"}})},
       {},
       {},
       {"SBRSSTC.D13:1", "SBRSSTC.D13:1=0", "SBRSSTC.D13:1=0.00"}},
      {"row of 12C without its boxes", "DS2", "2", "", {Item(1)}, {"12C"}, {"SBRSSCV.NPOZ:385"}, {}},
      {"12C amount without its place",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D12C", "5"}})},
       {},
       {"SBRSSTC.D_MPIO:1"},
       {}},
      {"14C place without amount",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D_MP", "X"}})},
       {},
       {"SBRSSTC.D14C:1"},
       {}},
      {"box 16 differs",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D12A", "150"}, {"D13", "150"}, {"D14A", "50"}, {"D15", "50"}, {"D16", "950"}})},
       {},
       {"SBRSSTC.D16:101=900"},
       {}},
      {"box 16 of nothing",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D11", "0"}, {"D16", ""}})},
       {},
       {"SBRSSTC.D16:99"},
       {}},
      // Box 17 (block C).
      {"3.5 pieces", "DS2", "2", "", {With(Item(1), {{"D17A", "3.5"}})}, {}, {"SBRSSTC.D17A:171=4"}, {}},
      {"0.4 pieces", "DS2", "2", "", {With(Item(1), {{"D17A", "0.4"}})}, {}, {"SBRSSTC.D17A:171=1"}, {}},
      {"unit 008",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D_EI", "008"}, {"D_EIIO", "008"}})},
       {},
       {"SBRSSTC.D_EI:452", "SBRSSTC.D_EIIO:452"},
       {}},
      {"units differ",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D_EIIO", "166"}})},
       {},
       {"SBRSSTC.D_EI:414=166"},
       {}},
      // Box 18 (block B).
      {"quantities of 0 count as 1",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D17A", "0"}, {"D17B", "0"}, {"TAMST_R", "900"}})},
       {},
       {"SBRSSTC.TAMST_R:101=1000"},
       {}},
      {"dollar value differs",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"TAMST_V", "12.8"}})},
       {},
       {"SBRSSTC.TAMST_V:388=12.74"},
       {}},
      {"dollar value empty",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"TAMST_V", ""}})},
       {},
       {"SBRSSTC.TAMST_V:1=12.74"},
       {}},
      {"value of nothing",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D11", "0"}, {"D16", "0"}})},
       {},
       {"SBRSSTC.TAMST_R:99", "SBRSSTC.TAMST_V:99"},
       {}},
      {"box left for another method",
       "DS2",
       "2",
       "",
       {With(Item(1), {{"D12", "5"}})},
       {},
       {"SBRSSTC.D12:14"},
       {}},
      // Method 4.
      {"method 4: price not above the deductions",
       "DS2",
       "4",
       "",
       {With(Item(1, "4"), {{"D12", "1000"}, {"D16", "1000"}, {"D17", "1"}, {"D17A", ""}, {"D17B", ""}})},
       {},
       {"SBRSSTC.D16:399", "SBRSSTC.TAMST_R:99"},
       {}},
      {"method 4: value of three",
       "DS2",
       "4",
       "",
       {With(Item(1, "4"), {{"D11", "1200"},
                            {"D12", "200"},
                            {"D16", "200"},
                            {"D17", "3"},
                            {"TAMST_R", "3000"},
                            {"D17A", ""},
                            {"D17B", ""}})},
       {},
       {"SBRSSTC.TAMST_V:388=38.22"},
       {"SBRSSTC.TAMST_R:101=3000"}},
      {"method 4: rows paid in a currency",
       "DS2",
       "4",
       "",
       {With(Item(1, "4"), {{"D17", "1"}})},
       {"12A", "13"},
       {"SBRSSCV.NPOZ:56"},
       {}},
      {"method 4: unit 008",
       "DS2",
       "4",
       "",
       {With(Item(1, "4"), {{"D_EIIO", "008"}})},
       {},
       {"SBRSSTC.D_EIIO:452"},
       {}},
      {"method 4: sum of no number",
       "DS2",
       "4",
       "",
       {With(Item(1, "4"), {{"D13", "x"}})},
       {},
       {"SBRSSTC.D13:8"},
       {}},
      // Method 5 of DTS-2.
      {"method 5: no converted price",
       "DS2",
       "5",
       "",
       {With(Item(1, "5"), {{"D11", "900"}, {"D12E", "500"}, {"D12F", "500"}})},
       {},
       {},
       {"SBRSSTC.D11:441"}},
      {"method 5: price no number",
       "DS2",
       "5",
       "",
       {With(Item(1, "5"), {{"D11", "x"}, {"D12E", "100"}})},
       {},
       {"SBRSSTC.D11:8=100"},
       {}},
      {"method 5: value of the sum",
       "DS2",
       "5",
       "",
       {With(Item(1, "5"),
             {{"D11", "1000"}, {"D13", "500"}, {"D16", ""}, {"D17", "0"}, {"TAMST_R", "1400"}})},
       {},
       {"SBRSSTC.TAMST_R:101=1500"},
       {}},
      {"method 5: transport row without both boxes",
       "DS2",
       "5",
       "",
       {With(Item(1, "5"), {{"D_MPMN", "X"}})},
       {"14"},
       {"SBRSSCV.NPOZ:385"},
       {}},
      {"method 5: box 12 not the sum",
       "DS2",
       "5",
       "",
       {With(Item(1, "5"), {{"D12", "10"}})},
       {},
       {"SBRSSTC.D12:441"},
       {}},
      {"method 5: quantity boxes left",
       "DS2",
       "5",
       "",
       {With(Item(1, "5"), {{"D_EI", "796"}})},
       {},
       {"SBRSSTC.D_EI:14"},
       {}},
      // Method 6 of DTS-2.
      {"method 6",
       "DS2",
       "6",
       "",
       {With(Item(1, "6"), {{"D11_R", "1000"}, {"D16", ""}, {"D17A", ""}, {"D17B", ""}})},
       {"12A"},
       {"[12]:420", "SBRSSTC.D11:14", "SBRSSCV.NPOZ:56", "SBRSSTC.D11_R:99"},
       {}},
      // Method 6 on the basis of method 1 among items of other sub-methods:
      // the value sections of the record number (1), not of the goods
      // number G32 gives (5).
      {"method 6 on method 1 of record 1, goods number 5",
       "DS2",
       "6",
       "",
       {With(Item(1, "6"), {{"NMET6", "1"}, {"G32", "5"}}), With(Item(2, "6"), {{"NMET6", "2"}})},
       {"13A"},
       {"SBRSSTC.D13A:384=1"},
       {}},
      // DTS-4, methods 2 and 5.
      {"DTS-4: no additions", "DS4", "2", "", {Item4(1)}, {}, {}, {"SBRSSTC.D14:425", "SBRSSTC.D14:1"}},
      {"DTS-4: box 15 empty",
       "DS4",
       "2",
       "",
       {With(Item4(1), {{"D15", ""}})},
       {},
       {"SBRSSTC.D15:1=1000"},
       {}},
      {"DTS-4: additions without box 14",
       "DS4",
       "2",
       "",
       {With(Item4(1), {{"D13A", "10"}})},
       {},
       {"SBRSSTC.D14:1=10"},
       {}},
      {"DTS-4 method 5: box 12 empty",
       "DS4",
       "5",
       "",
       {With(Item4(1, "5"), {{"D12A", "100"}, {"D12B", "50"}})},
       {},
       {"SBRSSTC.D12:1=150"},
       {}},
      {"DTS-4 method 5: box 12 of nothing", "DS4", "5", "", {Item4(1, "5")}, {}, {"SBRSSTC.D12:1"}, {}},
      // A goods table of an older layout reads as one with the field blank.
      // Without the customs value in roubles the value in dollars is given
      // without one (99), as with the box empty.
      {"customs value without its field",
       "DS2",
       "2",
       "",
       {Item(1)},
       {},
       {"SBRSSTC.TAMST_V:99"},
       {},
       2,
       "TAMST_R"},
      // Items without a method of their own, the declaration's method 0: each
      // item is valued by method 6 (DTS-2) or by method 6 on the basis of
      // method 5 (DTS-4), as items with the box empty are.
      {"DTS-2 items without the method field",
       "DS2",
       "*",
       "",
       {Item(1, "")},
       {},
       {"SBRSSTC.NMET6:358", "[12]:420"},
       {},
       2,
       "NMET"},
      {"DTS-4 items without the method field",
       "DS4",
       "*",
       "",
       {With(Item4(1, ""), {{"D13", "1"}})},
       {},
       {"SBRSSTC.NMET6:1", "SBRSSTC.D13:14"},
       {},
       2,
       "NMET"},
      // Without the goods code its additional code is one of no code (589),
      // as with the box empty.
      {"additional code without the goods code field", "DS2", "2", "", {With(Item(1), {{"D_COD4", "1100"}})}, {},
       {"SBRSSTC.D_COD4:589"}, {}, 2, "D_TNVED"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseKind(c.kind);
    Method(c.method, c.sub);
    rt.GTDSetup.DS2.RoundVal1 = c.ds2Places;
    Items(c.items, c.lacking);
    currencyRows = "field G32 N 5\nfield NPOZ C 3\nfield VALKOD C 3\nfield VALSUM C 15\nfield VALKURS C 12\n";
    for (const std::string& position : c.currency) CurrencyRow("1", position);
    CheckAlone();
    const TFound found = GoodsFound();
    for (const std::string& item : c.expected)
      EXPECT_TRUE(Has(found, item)) << item << " in " << Joined(found);
    for (const std::string& item : c.absent)
      EXPECT_FALSE(Has(found, item)) << item << " in " << Joined(found);
    if (*c.lacking) {
      for (const std::string& item : found)
        EXPECT_NE(item.rfind("SBRSSTC." + std::string(c.lacking) + ":", 0), 0u) << item;
    }
  }
}

// Prices declared in a currency: the converted price against box 11.
TEST_F(DtsMethodTest, PricesInCurrency) {
  rt.GTDSetup.DS2.Valuta = true;
  const TValues usd = {{"D11_V", "100"}, {"D11_KODV", "USD"}, {"D11_KURS", "78.5"}};
  struct TPrice {
    const char* name;
    TValues changes;
    std::vector<std::string> expected;
    std::vector<std::string> absent;
  };
  const std::vector<TPrice> cases = {
      {"price agrees", {{"D11", "7850"}}, {}, {"SBRSSTC.D11:101=7850"}},
      {"price differs", {{"D11", "7850.01"}}, {"SBRSSTC.D11:101=7850"}, {}},
      {"rate per 100 units",
       {{"D11_KODV", "JPY"}, {"D11_KURS", "50"}, {"D11", "50"}},
       {},
       {"SBRSSTC.D11:101=50"}},
      {"rate differs from the tables",
       {{"D11_KURS", "80"}, {"D11", "8000"}},
       {"SBRSSTC.D11_KURS:140=78.5"},
       {}},
      {"national currency at 1",
       {{"D11_KODV", "RUB"}, {"D11_KURS", "1.0000"}, {"D11", "100"}},
       {},
       {"SBRSSTC.D11_KURS:101=1.0000"}},
      {"national currency at 1.5",
       {{"D11_KODV", "RUB"}, {"D11_KURS", "1.5"}, {"D11", "150"}},
       {"SBRSSTC.D11_KURS:101=1.0000"},
       {}},
      {"currency unknown",
       {{"D11_KODV", "XYZ"}, {"D11_KURS", "2"}, {"D11", "200"}},
       {},
       {"SBRSSTC.D11:101=200"}},
      {"price empty", {{"D11", ""}}, {"SBRSSTC.D11:1=7850"}, {}},
      {"rate no number", {{"D11_KURS", "abc"}}, {"SBRSSTC.D11_KURS:8"}, {}},
      // Empty, the price or the rate is no number either.
      {"price in the currency empty", {{"D11_V", ""}}, {"SBRSSTC.D11_V:1", "SBRSSTC.D11_V:8"}, {}},
      {"rate empty", {{"D11_KURS", ""}}, {"SBRSSTC.D11_KURS:1", "SBRSSTC.D11_KURS:8"}, {}},
  };
  // The findings of the boxes kept apart (not merged into the first of their
  // place), so that each code shows.
  rt.NoMergeBoxes += ",D11_V,D11_KURS";
  for (const TPrice& c : cases) {
    SCOPED_TRACE(c.name);
    Items({With(With(Item(1), usd), c.changes)});
    CheckAlone();
    const TFound found = GoodsFound();
    for (const std::string& item : c.expected)
      EXPECT_TRUE(Has(found, item)) << item << " in " << Joined(found);
    for (const std::string& item : c.absent)
      EXPECT_FALSE(Has(found, item)) << item << " in " << Joined(found);
  }
  // Method 5 with a converted price of 900 below the other payments.
  Method("5");
  Items({With(Item(1, "5"), {{"D11_V", "900"},
                             {"D11_KODV", "RUB"},
                             {"D11_KURS", "1"},
                             {"D11", "900"},
                             {"D12E", "500"},
                             {"D12F", "500"}})});
  CheckAlone();
  EXPECT_TRUE(Has(GoodsFound(), "SBRSSTC.D11:441")) << Joined(GoodsFound());
}

// A customs value that is no number: the check's own 8 and the block's 8
// with the expected value.
TEST_F(DtsMethodTest, CustomsValueNoNumberGivesTwoFindings) {
  Items({With(Item(1), {{"TAMST_R", "abc"}})});
  CheckAlone();
  const TFound found = GoodsFound();
  EXPECT_TRUE(Has(found, "SBRSSTC.TAMST_R:8")) << Joined(found);
  EXPECT_TRUE(Has(found, "SBRSSTC.TAMST_R:8=1000")) << Joined(found);
  EXPECT_TRUE(Has(found, "SBRSSTC.TAMST_V:99")) << Joined(found);
}

// Each list of boxes a method leaves empty, walked in its order.
TEST_F(DtsMethodTest, EmptyBoxListsInOrder) {
  struct TList {
    const char* kind;
    const char* method;
    std::vector<std::string> boxes;
  };
  const std::vector<TList> lists = {
      {"DS2", "2", {"D11B_R", "D11B_KODV", "D11B_KURS", "D11_R",   "D12",  "D12F", "D13A",  "D13B",
                    "D14",    "D16A",      "D16B",      "D16C",    "D16D", "D17",  "D17MV", "D17C",
                    "D_MPMN", "D18",       "D19",       "D20",     "D21",  "D22",  "D23",   "D24",
                    "D24A",   "D24A_EI",   "D24B",      "D24B_EI", "D25",  "D26"}},
      {"DS4", "3", {"D11B_R", "D11B_KODV", "D11B_KURS", "D11_R", "D12",    "D12A", "D12B",
                    "D12C",   "D12D",      "D12E",      "D12F",  "D13",    "D13C", "D14A",
                    "D14B",   "D14C",      "D14D",      "D14E",  "D16",    "D16C", "D16D",
                    "D17",    "D17MV",     "D17A",      "D17B",  "D17C",   "D18",  "D19",
                    "D20",    "D21",       "D22",       "D23",   "D24",    "D24A", "D24A_EI",
                    "D24B",   "D24B_EI",   "D25",       "D26",   "D_MPMN", "D_MP", "D_MPIO"}},
      {"DS2", "4", {"D11B_R", "D11B_KODV", "D11B_KURS", "D11_R",   "D12A",  "D12B", "D12C", "D12D", "D12E",
                    "D12F",   "D13A",      "D13B",      "D13C",    "D14A",  "D14B", "D14C", "D14D", "D14E",
                    "D16A",   "D16B",      "D16C",      "D16D",    "D17MV", "D17A", "D17B", "D17C", "D_MPMN",
                    "D_MP",   "D_MPIO",    "D18",       "D19",     "D20",   "D21",  "D22",  "D23",  "D24",
                    "D24A",   "D24A_EI",   "D24B",      "D24B_EI", "D25",   "D26"}},
      {"DS2", "5", {"D11B_R", "D11B_KODV", "D11B_KURS", "D11_R", "D13A",    "D13B", "D13C",    "D14A",
                    "D14B",   "D14C",      "D14D",      "D14E",  "D16A",    "D16B", "D16C",    "D16D",
                    "D17A",   "D17B",      "D17C",      "D17MV", "D18",     "D19",  "D20",     "D21",
                    "D22",    "D23",       "D24",       "D24A",  "D24A_EI", "D24B", "D24B_EI", "D25",
                    "D26",    "D_EI",      "D_MPIO",    "D_EIIO"}},
      {"DS4", "5", {"D11B_R", "D11B_KODV", "D11B_KURS", "D11_R",  "D12C",   "D12D",    "D12E",  "D12F",
                    "D13",    "D13A",      "D13B",      "D13C",   "D14",    "D14A",    "D14B",  "D14C",
                    "D14D",   "D14E",      "D15",       "D16",    "D16A",   "D16B",    "D16C",  "D16D",
                    "D17",    "D17A",      "D17B",      "D17C",   "D17MV",  "D18",     "D19",   "D20",
                    "D21",    "D22",       "D23",       "D24",    "D24A",   "D24A_EI", "D24B",  "D24B_EI",
                    "D25",    "D26",       "D_EI",      "D_EIIO", "D_MPMN", "D_MP",    "D_MPIO"}},
      {"DS2", "6", {"D11B_R", "D11B_KODV", "D11B_KURS", "D11",  "D12A", "D12B", "D12C",   "D12D",   "D12E",
                    "D12F",   "D_MPIO",    "D13",       "D13A", "D13B", "D13C", "D14",    "D14A",   "D14B",
                    "D14C",   "D14D",      "D14E",      "D15",  "D16",  "D16A", "D16B",   "D16C",   "D16D",
                    "D17",    "D17MV",     "D17A",      "D17B", "D17C", "D_EI", "D_EIIO", "D_MPMN", "D18",
                    "D_MP",   "D19",       "D20",       "D21",  "D22",  "D23",  "D24",    "D24A"}},
  };
  for (const TList& list : lists) {
    SCOPED_TRACE(std::string(list.kind) + " method " + list.method);
    UseKind(list.kind);
    Method(list.method);
    TValues item = {{"G32", "1"}, {"NMET", list.method}, {"D_TNVED", "8471300000"}, {"D_BRUTTO", "1"}};
    for (const std::string& box : list.boxes) item[box] = "7";
    Items({item});
    CheckAlone();
    EXPECT_EQ(EmptyBoxFindings(), list.boxes);
  }
}

// The method of the goods item against the header's; method 6 with a basis
// method is checked as that method and named with both.
TEST_F(DtsMethodTest, ItemMethods) {
  // Header method 0, an item of method 3: the method-3 boxes, nothing on NMET.
  Method("0");
  Items({With(Item(1, "3"), {{"D12", "1"}})});
  CheckAlone();
  TFound found = GoodsFound();
  EXPECT_TRUE(Has(found, "SBRSSTC.D12:14")) << Joined(found);
  for (const std::string& item : found) EXPECT_EQ(item.rfind("SBRSSTC.NMET", 0), std::string::npos) << item;

  // NMet "1" and "7" in DTS-2: 101 with "6", then the method-6 boxes.
  for (const char* bad : {"1", "7"}) {
    Items({Item(1, bad)});
    CheckAlone();
    found = GoodsFound();
    EXPECT_TRUE(Has(found, "SBRSSTC.NMET:101=6")) << bad << ": " << Joined(found);
    EXPECT_TRUE(Has(found, "[12]:420")) << bad << ": " << Joined(found);
  }

  // The declaration's method 2 (from its goods items), an item declaring it
  // as "02": 101 with "2", checked as method 2.
  Method("2");
  Items({Item(1, "02")});
  CheckAlone();
  EXPECT_TRUE(Has(GoodsFound(), "SBRSSTC.NMET:101=2")) << Joined(GoodsFound());

  // Method 6 on the basis of method 2: the method-2 boxes, named "методе 2(2)".
  Method("6", "2");
  Items({With(Item(1, "6"), {{"NMET6", "2"}, {"D12", "1"}})});
  CheckAlone();
  found = GoodsFound();
  ASSERT_TRUE(Has(found, "SBRSSTC.D12:14")) << Joined(found);
  for (int i = 0; i < checked->Errors.DocErrorCount(); ++i) {
    const TDocError& e = checked->Errors.DocError(i);
    if (e.Code == 14 && e.FieldPath == "D12") {
      EXPECT_NE(e.Message.find("методе 2(2)"_w), std::string::npos) << e.Message;
    }
  }

  // DTS-4 of items of different methods (the declaration's method 0), an
  // item without a method: method 6 on the basis of method 5.
  UseKind("DS4");
  Method("*");
  Items({With(Item4(1, ""), {{"D13", "1"}}), Item4(2, "2")});
  CheckAlone();
  found = GoodsFound();
  EXPECT_TRUE(Has(found, "SBRSSTC.NMET:1=6")) << Joined(found);
  EXPECT_TRUE(Has(found, "SBRSSTC.NMET6:1")) << Joined(found);
  EXPECT_TRUE(Has(found, "SBRSSTC.D13:14")) << Joined(found);

  // DTS-4 items of different basis methods, one of them "1": not a basis
  // method of DTS-4; method 6 has no boxes there.
  Method("6");
  Items({With(Item4(1, "6"), {{"NMET6", "1"}, {"D13", "1"}}), With(Item4(2, "6"), {{"NMET6", "2"}})});
  CheckAlone();
  found = GoodsFound();
  EXPECT_TRUE(Has(found, "SBRSSTC.NMET6:101")) << Joined(found);
  EXPECT_FALSE(Has(found, "SBRSSTC.D13:14")) << Joined(found);
}

// Positions paid in a currency in the declaration program's protocol: the
// finding names the form's box (Cyrillic letter), not the row.
TEST_F(DtsMethodTest, AbsentPositionInProtocolMode) {
  AddCatalogue(385, "%S: суммы в валюте без графы"_w);
  rt.ErrorStrings.ReindexCodes();
  rt.GtProtocolMode = true;
  Items({Item(1)});
  CurrencyRow("1", "12C");
  CheckAlone();
  const TDocError* finding = nullptr;
  for (int i = 0; i < checked->Errors.DocErrorCount(); ++i)
    if (checked->Errors.DocError(i).Code == 385) finding = &checked->Errors.DocError(i);
  ASSERT_NE(finding, nullptr);
  EXPECT_EQ(finding->Message.rfind("12С"_w, 0), 0u) << finding->Message;
  EXPECT_EQ(finding->BoxLabel, "12");
  EXPECT_TRUE(finding->FieldPath.empty()) << finding->FieldPath;
  EXPECT_EQ(finding->FileName.find("SBRSSCV"), std::string::npos) << finding->FileName;
}

// Linked checks: DTS-2 compares with the main goods item only as the primary
// value declaration; DTS-4 always.
TEST_F(DtsMethodTest, MainGoodsItemComparisons) {
  DefaultMain();
  mainInfo.Goods.resize(1);
  mainInfo.Goods.front()->TnvedCode = "8471300000";
  mainInfo.Goods.front()->CustomsValue = 990;
  mainInfo.Goods.front()->StatValue = 12.6L;
  Items({Item(1)});
  CheckLinked();
  TFound found = GoodsFound();
  EXPECT_TRUE(Has(found, "SBRSSTC.TAMST_R:53=990")) << Joined(found);

  // A second value declaration linked to the same goods declaration is not
  // the primary one: DTS-2 skips the comparison, DTS-4 makes it.
  mainInfo = TGtdInfo();
  DefaultMain();
  mainInfo.Goods.resize(1);
  mainInfo.Goods.front()->CustomsValue = 990;
  checked = nullptr;
  OpenLinked(2);
  checked = main->Linked[0].get();
  rt.CheckState.StartDocument(checked);
  CheckDtsDocument(rt, 0, 0, *checked);
  EXPECT_FALSE(Has(GoodsFound(), "SBRSSTC.TAMST_R:53=990")) << Joined(GoodsFound());

  UseKind("DS4");
  Items({Item4(1)});
  mainInfo = TGtdInfo();
  DefaultMain();
  mainInfo.Goods.resize(1);
  mainInfo.Goods.front()->CustomsValue = 990;
  OpenLinked(2);
  checked = main->Linked[0].get();
  rt.CheckState.StartDocument(checked);
  CheckDtsDocument(rt, 1, 0, *checked);
  EXPECT_TRUE(Has(GoodsFound(), "SBRSSTC.TAMST_R:53=990")) << Joined(GoodsFound());
}

// A stop after NMET, BRUTTO or NETTO returns at once (no closing step); a
// stop in a method box ends the loop and the closing step runs.
TEST_F(DtsMethodTest, StopRules) {
  struct TStop {
    const char* box;
    bool closing;
  };
  const TStop stops[] = {{"NMET", false}, {"BRUTTO", false}, {"NETTO", false}, {"13", true}, {"DD", true}};
  for (const TStop& stop : stops) {
    SCOPED_TRACE(stop.box);
    mainInfo = TGtdInfo();
    DefaultMain();
    auto third = std::make_unique<TGtdTovar>();
    third->GoodsNo = 3;
    mainInfo.Goods.push_back(std::move(third));
    Items({With(Item(1), {{"D12", "5"}}), Item(2)});
    rt.pump = std::make_unique<TStopInBox>(rt, stop.box);
    CheckLinked();
    rt.pump.reset();
    rt.CheckAborted = false;
    const TFound found = GoodsFound();
    EXPECT_EQ(Has(found, "SBRHEAD.G073:57"), stop.closing) << Joined(found);
    EXPECT_FALSE(Has(found, "SBRSSTC.D12:14")) << Joined(found);
  }
}

// Bad input: no dollar rate, a rate that is no number, Units.dbf missing,
// a thousand currency rows of one position; findings, no crash.
TEST_F(DtsMethodTest, BadInput) {
  // No dollar rate anywhere: the value in dollars cannot be computed.
  Ref("Valuta.dbf", u8"field BUK C 3\nfield DATA D\nfield KOL N 6\nfield OKURS N 12 4\nfield KOD C 3\n");
  Ref("Currency.Dbf",
      u8"field VNM C 3\nfield DATE D\nfield NUM N 6\nfield M_RATE C 12\nrow RUB | 21.01.2026 | 1 | 1\n");
  Set("TAMST_KURS", "0");
  Items({Item(1)});
  CheckAlone();
  EXPECT_TRUE(Has(GoodsFound(), "SBRSSTC.TAMST_V:99")) << Joined(GoodsFound());

  // A thousand rows of one position in methods 2 and 4.
  for (int i = 0; i < 1000; ++i) CurrencyRow("1", "12A", "1");
  Items({With(Item(1), {{"D12A", "1000"}})});
  CheckAlone();
  EXPECT_FALSE(Has(GoodsFound(), "SBRSSTC.D12A:380=1000")) << Joined(GoodsFound());
  Method("4");
  Items({With(Item(1, "4"), {{"D17", "1"}})});
  CheckAlone();
  const TFound found = GoodsFound();
  EXPECT_EQ(std::count(found.begin(), found.end(), "SBRSSCV.NPOZ:56"), 1000);
}

// Units.dbf missing: the unit lookups report it, no comparison of units.
TEST_F(DtsMethodTest, UnitsReferenceMissing) {
  std::remove(dir.File("ref/Units.dbf").c_str());
  Items({With(Item(1), {{"D_EIIO", "166"}})});
  CheckAlone();
  const TFound found = GoodsFound();
  EXPECT_FALSE(Has(found, "SBRSSTC.D_EI:414=166")) << Joined(found);
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [](const std::string& item) {
    return item.rfind("SBRSSTC.D_EIIO:", 0) == 0;
  })) << Joined(found);
}

// Box KTOV of the wine codes: DTS-4 takes the lists of allowed additional
// codes (592), DTS-2 the validity of the reference row.
TEST_F(DtsMethodTest, WineCodesAdditionalCode) {
  Ref("tnved14.dbf",
      u8"field MinCode C 10\nfield MaxCode C 10\nfield Name C 100\nfield Cod4 C 10\n"
      u8"row 2204210000 | 2204219999 | Вина | 1100\nrow 2204290000 | 2204299999 | Вина | 9100\n");
  struct TWine {
    const char* kind;
    const char* goodsCode;
    const char* code;
    bool listed;
  };
  const TWine cases[] = {{"DS4", "2204210000", "1100", false},
                         {"DS4", "2204290000", "9100", true},
                         {"DS2", "2204210000", "1100", true}};
  for (const TWine& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.code);
    UseKind(c.kind);
    Method("2");
    Items({With(c.kind == std::string("DS4") ? Item4(1) : Item(1),
                {{"D_TNVED", c.goodsCode}, {"D_COD4", c.code}})});
    CheckAlone();
    const TFound found = GoodsFound();
    EXPECT_EQ(Has(found, "SBRSSTC.D_COD4:592"), !c.listed) << Joined(found);
    for (const std::string& item : found)
      EXPECT_EQ(item.rfind("SBRSSTC.D_COD4:101", 0), std::string::npos) << item;
  }
}

// A dollar rate that is no number ("abc" in the last resort of the rates):
// no value in dollars can be computed, no crash.
TEST_F(DtsMethodTest, DollarRateNoNumber) {
  Ref("Valuta.dbf", u8"field BUK C 3\nfield DATA D\nfield KOL N 6\nfield OKURS N 12 4\nfield KOD C 3\n");
  Ref("Currency.Dbf",
      u8"field VNM C 3\nfield DATE D\nfield NUM N 6\nfield M_RATE C 12\nrow USD | 21.01.2026 | 1 | abc\n");
  Set("TAMST_KURS", "0");
  Items({Item(1)});
  CheckAlone();
  const TFound found = GoodsFound();
  EXPECT_TRUE(Has(found, "SBRSSTC.TAMST_V:99")) << Joined(found);
  EXPECT_FALSE(Has(found, "SBRSSTC.TAMST_R:101=1000")) << Joined(found);
}
