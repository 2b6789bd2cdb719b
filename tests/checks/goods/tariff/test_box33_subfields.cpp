// The sub-fields of box 33 through the goods loop: the list number G330 and
// the traceability mark G335.
#include <gtest/gtest.h>

#include "checks/goods/goods/goodsloop.h"
#include "tests/checks/goods/tariff/duty_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

class Box33SubfieldsTest : public DutyFixture {
 protected:
  Box33SubfieldsTest() {
    for (int code : {37, 772}) AddCatalogue(code, "%TXT");
    rt.ErrorStrings.ReindexCodes();
    unit.FillPayments = "10/ИУ"_w;
  }
  // Goods items with their G330 and G335.
  void Items(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string text =
        "field G32 N 3\nfield G33 C 10\nfield G34 C 2\nfield G330 C 1\nfield G335 C 1\nfield G37 C 7\n";
    for (std::size_t i = 0; i < rows.size(); ++i)
      text += "row " + std::to_string(i + 1) + " | 8471300000 | DE | " + rows[i].first + " | " + rows[i].second +
              " | 4000000\n";
    Goods(text);
  }
  // Goods item 1 with its G334 and G31_101 (UTF-8); a table of an older
  // format has no G334.
  void Marked(const std::string& g334, const std::string& g31_101, bool withG334 = true) {
    if (!withG334) {
      Goods("field G32 N 3\nfield G33 C 10\nfield G34 C 2\nfield G31_101 C 20\nfield G37 C 7\n"
            "row 1 | 8471300000 | DE | " + g31_101 + " | 4000000\n");
      return;
    }
    Goods("field G32 N 3\nfield G33 C 10\nfield G34 C 2\nfield G334 C 1\nfield G31_101 C 20\nfield G37 C 7\n"
          "row 1 | 8471300000 | DE | " + g334 + " | " + g31_101 + " | 4000000\n");
  }
  // The findings on G334, and those of its codes that lost their field.
  TLines MarkFindings() {
    TLines found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      const bool markCode = e.Code == 2 || e.Code == 779 || e.Code == 780 || e.Code == 783;
      if (e.FieldPath != "G334" && !(e.FieldPath.empty() && markCode)) continue;
      found.push_back(IntToStr(e.Code) + " " + Win1251ToUtf8(e.RequiredValue));
    }
    return found;
  }
};

TEST_F(Box33SubfieldsTest, MarkingMarkByTheMarkingStateAndTheMarkingInformation) {
  for (int code : {779, 780, 783}) AddCatalogue(code, "%TXT");
  rt.ErrorStrings.ReindexCodes();
  struct TCase {
    const char* direction;
    const char* procedure;
    bool exportList;  // MRK_EXPR.dbf lists the code
    std::string g334;
    std::string g31_101;
    TLines findings;
    bool listed = false;   // MARK_ID.dbf lists the code: marking required
    bool withG334 = true;  // the goods table has the mark's field
  };
  const TCase cases[] = {
      // Goods without marking: "М" is a fault where the mark may stand, else the box is empty.
      {"ИМ"_w, "40", false, U8(u8"М"), "", {U8(u8"779 <очистить>")}},
      // The mark is read as its box value: "м" is "М".
      {"ИМ"_w, "40", false, U8(u8"м"), "", {U8(u8"779 <очистить>")}},
      {"ИМ"_w, "51", false, U8(u8"М"), "", {U8(u8"2 <очистить>")}},
      {"ИМ"_w, "40", false, "", "", {}},
      // Export of goods of the export list with their marking information:
      // a Latin "M" reads as "М", which is not needed then.
      {"ЭК"_w, "10", true, "M", "0104600000000001", {U8(u8"780 <очистить>")}},
      {"ЭК"_w, "10", true, "", "0104600000000001", {}},
      // Export of marked goods without their marking information asks for "М";
      // a goods table without the mark's field gets no finding on it.
      {"ЭК"_w, "10", false, "", "", {U8(u8"783 М")}, true},
      {"ЭК"_w, "10", false, "", "", {}, true, false},
  };
  for (const TCase& c : cases) {
    info.Direction = c.direction;
    info.Procedure = c.procedure;
    Rates("MRK_EXPR.dbf", c.exportList ? u8"row * | M1 | Маркировка | M1\n"
                                         u8"row 8471300000 | 8471300000 | Машины | M1 | | 01.01.2020\n"
                                       : u8"row * | M1 | Маркировка | M1\n");
    RefTable("MARK_ID.dbf",
             std::string(kRateLayout) + "field GR31 C 5\nfield prznk C 1\n" +
                 U8(c.listed ? u8"row * | M1 | Маркировка | M1\n"
                               u8"row 8471300000 | 8471300000 | Машины | M1 | | 01.01.2020 | | | | | | | | | | | | | 13 | 0\n"
                             : u8"row * | M1 | Маркировка | M1\n"));
    Marked(c.g334, c.g31_101, c.withG334);
    doc.Errors.ClearDocErrors();
    info.Goods.clear();
    rt.RefCache.Free(rt.TempDir);
    rt.LookupCache.Clear();
    Run();
    EXPECT_EQ(MarkFindings(), c.findings) << c.procedure << " " << c.g334;
  }
}

TEST_F(Box33SubfieldsTest, AdditionalCodeOfTheNomenclatureAndOfWines) {
  for (int code : {4, 589, 592, 593, 594, 595}) AddCatalogue(code, "%TXT");
  rt.ErrorStrings.ReindexCodes();
  RefTable("TNVED14.DBF",
           U8(u8"field MinCode C 12\nfield MaxCode C 12\nfield Name C 120\nfield Order C 20\nfield Ref C 30\n"
              u8"field _date1 D\nfield _date2 D\nfield Condition C 60\nfield MSG C 20\nfield Code C 10\n"
              u8"field Cod4 C 4\n"
              u8"row * | T14 | Дополнительные коды | T14\n"
              u8"row 8471300000 | 8471300000 | Машины | T14 | | 01.01.2020 | | | | | 0000\n"
              u8"row 2204210000 | 2204219999 | Вина | T14 | | 01.01.2020 | | | | | 1110\n"));
  struct TCase {
    std::string code;
    std::string g333;
    std::string origin;
    std::string direction;
    TLines findings;
  };
  const TCase cases[] = {
      {"8471300000", "0000", "DE", "ИМ"_w, {}},
      {"8471300000", "1234", "DE", "ИМ"_w, {"101 0000 T14"}},
      {"8471400000", "1234", "DE", "ИМ"_w, {U8(u8"589 <очистить> ")}},
      {"8471400000", "", "DE", "ИМ"_w, {}},
      // Wine of 0.9 per litre (value 900 for 1000 litres): by the countries.
      {"2204210000", "1110", "IT", "ИМ"_w, {"595 1190 T14"}},
      {"2204210000", "1110", "DE", "ИМ"_w, {}},
      {"2204210000", "1110", "DE", "ЭК"_w, {"592 1900 T14"}},
  };
  for (const TCase& c : cases) {
    info.Direction = c.direction;
    info.Procedure = c.direction == "ЭК"_w ? "10" : "40";
    info.DispatchCountry.Code = "IT";
    Goods("field G32 N 3\nfield G33 C 10\nfield G34 C 2\nfield G333 C 4\nfield G37 C 7\nfield G41A C 3\n"
          "field G31_7 N 16 3\nfield G46 N 17 2\nrow 1 | " + c.code + " | " + c.origin + " | " + c.g333 +
          " | 4000000 | 112 | 1000 | 900\n");
    doc.Errors.ClearDocErrors();
    info.Goods.clear();
    rt.RefCache.Free(rt.TempDir);
    rt.LookupCache.Clear();
    Run();
    TLines found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      if (e.FieldPath != "G333") continue;
      found.push_back(IntToStr(e.Code) + " " + Win1251ToUtf8(e.RequiredValue) + " " +
                      (e.Order ? e.Order->Code : std::string()));
    }
    EXPECT_EQ(found, c.findings) << c.code << " " << c.g333 << " " << c.origin;
  }
  // A goods table without G333: nothing to report on.
  Goods("field G32 N 3\nfield G33 C 10\nfield G34 C 2\nfield G37 C 7\nrow 1 | 8471300000 | DE | 4000000\n");
  doc.Errors.ClearDocErrors();
  info.Goods.clear();
  Run();
  for (int i = 0; i < Findings(); ++i) EXPECT_NE(Finding(i).FieldPath, "G333");
}

TEST_F(Box33SubfieldsTest, ListNumberOfEachItem) {
  struct TCase {
    bool list;
    std::vector<std::pair<std::string, std::string>> rows;
    TLines findings;
  };
  const TCase cases[] = {
      {true, {{"1", ""}, {"2", ""}, {"1", ""}}, {"3 G330 101 2"}},
      {true, {{"", ""}, {"", ""}}, {"1 G330 1 1", "2 G330 1 2"}},
      {true, {{"2", ""}}, {"1 G330 101 1"}},
      {false, {{"1", ""}, {"", ""}}, {"1 G330 37"}},
  };
  for (const TCase& c : cases) {
    Items(c.rows);
    doc.Errors.ClearDocErrors();
    info.Goods.clear();
    info.ListDeclaring = c.list;
    Run();
    TLines found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      if (e.FieldPath != "G330") continue;
      std::string line = IntToStr(e.GoodsNo) + " G330 " + IntToStr(e.Code);
      if (!e.RequiredValue.empty()) line += " " + e.RequiredValue;
      found.push_back(line);
    }
    EXPECT_EQ(found, c.findings) << c.list << " " << c.rows.size();
  }
}

TEST_F(Box33SubfieldsTest, TraceabilityMarkOnlyOnReleaseForHomeUse) {
  // Export goods with "П": 14 with its object text.
  info.Direction = "ЭК"_w;
  info.Procedure = "10";
  Items({{"", U8(u8"П")}});
  Run();
  EXPECT_EQ(On({"G335"}), TLines{U8(u8"1 G335 14 [") + "режиме отличном от ИМ40"_w + "]"});
  // Release for home use without traceability: the mark must be empty.
  doc.Errors.ClearDocErrors();
  info.Goods.clear();
  info.Direction = "ИМ"_w;
  info.Procedure = "40";
  Run();
  EXPECT_EQ(On({"G335"}), TLines{"1 G335 2"});
  // Goods subject to traceability: "П" or nothing.
  Rates("PROSLEZH.DBF", u8"row * | T1 | Прослеживаемость | T1\n"
                        u8"row 8471300000 | 8471300000 | Машины | T1 | | 01.01.2020\n");
  struct TCase {
    std::string mark;
    TLines findings;
  };
  const TCase cases[] = {
      {U8(u8"П"), {}},
      {U8(u8"п"), {}},
      {"", {"1 G335 1"}},
      {"X", {U8(u8"1 G335 772 П")}},
  };
  for (const TCase& c : cases) {
    Items({{"", c.mark}});
    doc.Errors.ClearDocErrors();
    info.Goods.clear();
    rt.RefCache.Free(rt.TempDir);
    rt.LookupCache.Clear();
    Run();
    TLines found = On({"G335"});
    for (std::string& line : found) line = Win1251ToUtf8(line);
    EXPECT_EQ(found, c.findings) << c.mark;
  }
}

}  // namespace

namespace {

// The mark "С" of G331 by the licences of box 44, the item's requirements
// and the control lists; each finding with its extra text and link.
TEST_F(Box33SubfieldsTest, LicenceMarkByBox44AndTheRequirements) {
  for (int code : {251, 252, 253, 254, 317, 573, 584, 585, 668}) AddCatalogue(code, "%TXT");
  rt.ErrorStrings.ReindexCodes();
  struct TCase {
    const char* procedure;
    std::string box44;
    std::string requirement;  // code of the item's requirement, empty for none
    std::uint8_t state;
    bool controlList;         // Spirt.dbf lists the code
    std::string g331;
    std::string origin;
    TLines findings;
  };
  const TCase cases[] = {
      {"40", "row 1 | 01011\n", "", 0, false, U8(u8"С"), "CN", {U8(u8"584 <очистить> ")}},
      {"40", "row 1 | 01163\n", "", 0, false, "X", "CN", {U8(u8"253 С ")}},
      {"40", "row 1 | 01163\n", "", 0, false, U8(u8"с"), "CN", {}},
      // (The licence step of box 33 rebuilds an "01011" requirement from its
      // tables: the possible requirement here is of another licence code.)
      {"40", "", "01151", 1, false, "", "CN", {U8(u8"585 С ")}},
      {"40", "", "01151", 1, false, "", "RU", {}},
      {"40", "", "01151", 1, false, U8(u8"С"), "CN", {"317  L1"}},
      {"40", "", "01151", 1, false, U8(u8"с"), "CN", {"317  L1"}},
      {"40", "", "01161", 2, false, U8(u8"С"), "CN", {U8(u8"254 <очистить> L1")}},
      {"40", "", "01151", 2, false, "X", "CN", {U8(u8"253 С ")}},
      {"40", "", "01151", 2, false, "", "CN", {}},
      {"40", "", "01999", 2, false, U8(u8"С"), "CN", {U8(u8"252 <очистить> L1")}},
      {"40", "", "", 0, true, "", "CN", {U8(u8"668 С S1")}},
      {"40", "", "", 0, false, U8(u8"С"), "CN", {U8(u8"251 <очистить> ")}},
      {"80", "row 1 | 01011\n", "", 0, false, U8(u8"С"), "CN", {U8(u8"573 <очистить> ")}},
  };
  for (const TCase& c : cases) {
    info.Procedure = c.procedure;
    Box44(c.box44);
    Rates("Spirt.dbf", c.controlList ? u8"row * | S1 | Спирт | S1\n"
                                       u8"row 8471300000 | 8471300000 | Машины | S1 | | 01.01.2020\n"
                                     : u8"row * | S1 | Спирт | S1\n");
    const std::string requirement = c.requirement;
    const std::uint8_t state = c.state;
    checks.AddItemBox("33", [requirement, state](TRuntime& r, TGtdUnit& u, TGtdTovar& g, TGoodsLoopState& l) {
      if (!requirement.empty())
        g.Docs44.push_back(TDoc44{state, requirement, "", 0, std::make_unique<TOrder>(TOrder{"L1", "", "L1"})});
      CheckCommodityBox33GTD(r, u, g, l);
    });
    Goods("field G32 N 3\nfield G33 C 10\nfield G34 C 2\nfield G331 C 1\nfield G37 C 7\nrow 1 | 8471300000 | " +
          c.origin + " | " + c.g331 + " | " + c.procedure + "00000\n");
    doc.Errors.ClearDocErrors();
    info.Goods.clear();
    rt.RefCache.Free(rt.TempDir);
    rt.LookupCache.Clear();
    Run();
    TLines found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      if (e.FieldPath != "G331") continue;
      found.push_back(IntToStr(e.Code) + " " + Win1251ToUtf8(e.RequiredValue) + " " +
                      (e.Order ? e.Order->Code : std::string()));
    }
    EXPECT_EQ(found, c.findings) << c.requirement << " " << c.box44 << " " << c.g331;
  }
}

// The period of an additional code in the name of its row, and the pipe
// groups of Truba4.Dbf.
TEST_F(Box33SubfieldsTest, AdditionalCodeValidityAndPipes) {
  for (int code : {3, 4, 461, 598}) AddCatalogue(code, "%TXT");
  for (int code : {596, 597}) AddCatalogue(code, "%D");
  rt.ErrorStrings.ReindexCodes();
  RefTable("Truba4.Dbf", "field Cod4 C 4\nfield Cod C 10\nrow 0001 | TRU1\nrow 0003 | TRU3\n");
  struct TCase {
    std::string name;   // of the row of 8471300000 (UTF-8)
    std::string code;
    std::string g333;
    TLines findings;
  };
  const TCase cases[] = {
      {U8(u8"<ПО 31.12.2025> Машины"), "8471300000", "0000", {U8(u8"596 <очистить> T14 31.12.2025")}},
      {U8(u8"<С 01.02.2026> Машины"), "8471300000", "0000", {U8(u8"597 <очистить> T14 01.02.2026")}},
      {U8(u8"Машины С 1 апреля ПО 30 сентября"), "8471300000", "0000", {U8(u8"598 <очистить> T14 С 1 АПРЕЛЯ ПО 30 СЕНТЯБРЯ")}},
      // A period end that is no calendar date is compared as written.
      {U8(u8"<ПО 31.02.2024> Машины"), "8471300000", "0000", {U8(u8"596 <очистить> T14 31.02.2024")}},
      {U8(u8"Машины"), "7304191000", "0001", {}},
      {U8(u8"Машины"), "7304191000", "0003", {"461  T14"}},
      {U8(u8"Машины"), "7304191000", "0009", {"4  "}},
      {U8(u8"Машины"), "7304191000", "", {"1  T14"}},
  };
  for (const TCase& c : cases) {
    RefTable("TNVED14.DBF",
             U8(u8"field MinCode C 12\nfield MaxCode C 12\nfield Name C 120\nfield Order C 20\nfield Ref C 30\n"
                u8"field _date1 D\nfield _date2 D\nfield Condition C 60\nfield MSG C 20\nfield Code C 10\n"
                u8"field Cod4 C 20\nrow * | T14 | Дополнительные коды | T14\n") +
                 "row 8471300000 | 8471300000 | " + c.name + " | T14 | | 01.01.2020 | | | | | 0000\n" +
                 U8(u8"row 7304191000 | 7304191000 | Трубы | T14 | | 01.01.2020 | | | | | TRU1,TRU2\n"));
    Goods("field G32 N 3\nfield G33 C 10\nfield G34 C 2\nfield G333 C 4\nfield G37 C 7\nrow 1 | " + c.code +
          " | DE | " + c.g333 + " | 4000000\n");
    doc.Errors.ClearDocErrors();
    info.Goods.clear();
    rt.RefCache.Free(rt.TempDir);
    rt.LookupCache.Clear();
    Run();
    TLines found;
    for (int i = 0; i < Findings(); ++i) {
      const TDocError& e = Finding(i);
      if (e.FieldPath != "G333") continue;
      std::string line = IntToStr(e.Code) + " " + Win1251ToUtf8(e.RequiredValue) + " " +
                         (e.Order ? e.Order->Code : std::string());
      if (!e.Message.empty()) line += " " + Win1251ToUtf8(e.Message);
      found.push_back(line);
    }
    EXPECT_EQ(found, c.findings) << c.name << " " << c.g333;
  }
}

}  // namespace
