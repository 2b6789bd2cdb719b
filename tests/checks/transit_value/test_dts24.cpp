// The general section of DTS-2 and DTS-4: the method read from the goods
// items, the form, boxes 3 to 10 alone and linked, the closing steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "checks/transit_value/dts/dts.h"
#include "checks/transit_value/register.h"
#include "core/run/checkdriver.h"
#include "core/run/progress.h"
#include "core/startup/userio.h"
#include "tests/checks/transit_value/dts_fixture.h"

using namespace ferian;
using ferian::testing::DtsFixture;
using ferian::testing::TDtsRow;
using ferian::testing::Utf8;

namespace {

using TFound = std::vector<std::string>;
using namespace std::string_literals;

bool Has(const TFound& found, const std::string& item) {
  return std::find(found.begin(), found.end(), item) != found.end();
}

std::string Joined(const TFound& found) {
  std::string text;
  for (const std::string& item : found) text += item + " ";
  return text;
}

constexpr const char* kDts24Boxes = "NGTD,NMET,FORM,1,2A,2B,3,4,5,7,8,9,10,G,DD";

class Dts24Test : public DtsFixture {
 public:
  Dts24Test() {
    SetKind24("DS2");
    // The header of the form: no fields of the DTS-1 layout but those a test fills.
    TDtsRow kept;
    for (const auto& f : header)
      if (f.Name.rfind("D0", 0) != 0) kept.push_back(f);
    header = kept;
    header.push_back({"D07A", "C 1", ""});
    Set("NMET", "2");
    Set("FORMADTC", "2");
    ItemMethods({{"2", ""}, {"2", ""}});
    infoRows = {InfoRow("3", "", "", "", "FCA", Utf8(u8"МОСКВА")), InfoRow("4", "03011", "K-1", "01.01.2025"),
                InfoRow("7", "", "", "", "", Utf8(u8"НЕТ СВЕДЕНИЙ О СДЕЛКАХ")),
                InfoRow("8", "09023", "D-1", "10.01.2026", "", Utf8(u8"ДОГОВОР"))};
  }

  void SetKind24(const char* code) {
    SetKind(code);
    kind.Boxes.clear();
    for (const std::string& id : SplitText(kDts24Boxes, ",")) kind.Boxes.push_back({id, "", ""});
    kind.Regimes.front().Boxes = kind.AllBoxes();
  }

  // The goods items by their method and sub-method.
  void ItemMethods(const std::vector<std::pair<std::string, std::string>>& methods) {
    goods = "field G32 N 5\nfield NMET C 3\nfield NMET6 C 3\nfield D_BRUTTO N 15 6\n";
    int n = 0;
    for (const auto& [method, sub] : methods)
      goods += "row " + IntToStr(++n) + " | " + method + " | " + sub + " | 1.5\n";
  }

  void Check24(TCheckDoc& dts, std::uint8_t formFlag = 0) {
    checked = &dts;
    rt.CheckState.StartDocument(&dts);
    CheckDtsDocument(rt, formFlag, 0, dts);
  }
};

struct TCase {
  const char* name;
  std::uint8_t formFlag;
  std::vector<std::pair<std::string, std::string>> items;
  std::vector<std::pair<const char*, std::string>> set;
  std::vector<std::string> expected;
  std::vector<std::string> absent;
  int method;  // the declaration's method at the end (-1: not looked at)
};

}  // namespace

// A well-filled DTS-2 of method 2 checked alone gives no finding of its own.
TEST_F(Dts24Test, WellFilledDeclarationAlone) {
  Check24(OpenAlone());
  EXPECT_TRUE(Found().empty()) << Joined(Found());
  const TDTSInfo* info = DtsInfoOf(*alone);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->FormNo, 2);
  EXPECT_EQ(info->MethodNo, 2);
  EXPECT_EQ(Log().find("Анализ таблицы SBRHEAD"_w), std::string::npos);
}

// The method and sub-method from the goods items against the header, the
// form, the sheets and the fields of the DTS-1 layout.
TEST_F(Dts24Test, MethodBoxesAlone) {
  const TCase cases[] = {
      {"mixed methods", 0, {{"2", ""}, {"3", ""}}, {}, {"NMET:59=*"}, {}, 0},
      {"mixed methods, header says **",
       0,
       {{"2", ""}, {"3", ""}},
       {{"NMET", "**"}},
       {},
       {"NMET:59=*", "NMET:76"},
       0},
      {"mixed methods with a sub-method",
       0,
       {{"2", ""}, {"3", ""}},
       {{"NMET6", "1"}},
       {"NMET:59=*", "NMET6:72"},
       {},
       0},
      {"header differs from the items", 0, {{"3", ""}}, {}, {"NMET:101=3"}, {}, 3},
      {"DTS-4 of method 4",
       1,
       {{"4", ""}, {"4", ""}},
       {{"NMET", "4"}, {"FORMADTC", "4"}},
       {"NMET:101=6"},
       {},
       6},
      {"NMet abc on the items", 0, {{"abc", ""}}, {{"NMET", "3"}}, {}, {"NMET:101=3"}, 3},
      {"header not a number", 0, {{"2", ""}}, {{"NMET", "x"}}, {"NMET:8=2"}, {}, 2},
      {"header as mixed", 0, {{"2", ""}}, {{"NMET", "*"}}, {"NMET:76=2"}, {}, 2},
      // 76 names the method even when the items give none (0), unlike 8 and 1.
      {"stars, items of no method", 0, {{"1", ""}}, {{"NMET", "*"}}, {"NMET:76=0"}, {}, 0},
      {"header empty", 0, {{"2", ""}}, {{"NMET", ""}}, {"NMET:1=2"}, {}, 2},
      {"sub-method on method 2", 0, {{"2", ""}}, {{"NMET6", "1"}}, {"NMET6:14"}, {}, 2},
      {"method 6 without sub-method", 0, {{"6", ""}}, {{"NMET", "6"}}, {"NMET6:358"}, {}, 6},
      {"method 6, sub-method 1 on the items",
       0,
       {{"6", "1"}},
       {{"NMET", "6"}, {"NMET6", "1"}},
       {},
       {"NMET6:101"},
       6},
      {"method 6, header sub-method differs",
       0,
       {{"6", "2"}},
       {{"NMET", "6"}, {"NMET6", "3"}},
       {"NMET6:101=2"},
       {},
       6},
      {"method 6, sub-method wanted", 0, {{"6", "2"}}, {{"NMET", "6"}}, {"NMET6:1=2"}, {}, 6},
      {"NMET6 0 on the header", 0, {{"6", ""}}, {{"NMET", "6"}, {"NMET6", "0"}}, {"NMET6:101"}, {}, 6},
      {"DTS-4 sub-method 4",
       1,
       {{"6", ""}},
       {{"NMET", "6"}, {"NMET6", "4"}, {"FORMADTC", "4"}},
       {"NMET6:101"},
       {},
       6},
      {"mixed sub-methods",
       0,
       {{"6", "1"}, {"6", "2"}},
       {{"NMET", "6"}, {"NMET6", "1"}},
       {"NMET6:72"},
       {},
       6},
      {"form of DTS-2", 0, {{"2", ""}}, {{"FORMADTC", "1"}}, {"FORMADTC:101=2"}, {}, 2},
      {"form missing", 1, {{"2", ""}}, {{"FORMADTC", ""}}, {"FORMADTC:1=4"}, {}, 2},
      {"method 3 with five records",
       0,
       {{"3", ""}, {"3", ""}, {"3", ""}, {"3", ""}, {"3", ""}},
       {{"NMET", "3"}},
       {"KOLDOPL:1=1"},
       {},
       3},
      {"method 3, wrong sheets",
       0,
       {{"3", ""}, {"3", ""}, {"3", ""}, {"3", ""}, {"3", ""}},
       {{"NMET", "3"}, {"KOLDOPL", "2"}},
       {"KOLDOPL:373=1"},
       {},
       3},
      {"method 3, three records",
       0,
       {{"3", ""}, {"3", ""}, {"3", ""}},
       {{"NMET", "3"}, {"KOLDOPL", "1"}},
       {"KOLDOPL:2"},
       {},
       3},
      {"method 6(0), five records",
       0,
       {{"6", "1"}, {"6", "2"}, {"6", "2"}, {"6", "2"}, {"6", "2"}},
       {{"NMET", "6"}, {"NMET6", "2"}, {"KOLDOPL", "1"}},
       {"KOLDOPL:373=4"},
       {},
       6},
      {"D07A filled", 0, {{"2", ""}}, {{"D07A", "1"}}, {"D07A:14"}, {}, 2},
      // Last: the currency of the rate stays set for the rows after it.
      {"dollar in small letters", 0, {{"2", ""}}, {{"TAMST_KODV", "usd"}}, {}, {"TAMST_KODV:101"}, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetKind24(c.formFlag == 1 ? "DS4" : "DS2");
    Set("NMET", "2");
    Set("NMET6", "");
    Set("FORMADTC", c.formFlag == 1 ? "4" : "2");
    Set("KOLDOPL", "");
    Set("D07A", "");
    for (const auto& [field, value] : c.set) Set(field, value);
    ItemMethods(c.items);
    Check24(OpenAlone(), c.formFlag);
    const TFound found = Found();
    for (const std::string& item : c.expected)
      EXPECT_TRUE(Has(found, item)) << item << " in " << Joined(found);
    for (const std::string& item : c.absent) {
      for (const std::string& f : found) EXPECT_NE(f.rfind(item, 0), 0u) << item << " in " << Joined(found);
    }
    if (c.method >= 0) {
      EXPECT_EQ(DtsInfoOf(*alone)->MethodNo, c.method);
    }
  }
}

// The ObjectText of a DTS-1 field names the method.
TEST_F(Dts24Test, Dts1FieldNamesTheMethod) {
  AddCatalogue(14, "Заполнена %S, которая не заполняется в %TXT"_w);
  rt.ErrorStrings.ReindexCodes();
  Set("D07A", "1");
  Check24(OpenAlone());
  const TDocError* error = FindingOf(14);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->BoxLabel, "7");
  EXPECT_NE(error->Message.find("методе 2"_w), std::string::npos) << error->Message;
}

// Boxes 3 to 8 of a declaration checked alone.
TEST_F(Dts24Test, DocumentBoxesAlone) {
  struct Case {
    const char* name;
    std::vector<const char*> dropPositions;
    int fill;
    std::vector<std::string> expected;
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"no terms row, a row of position 4", {"3"}, 0, {"[3]:123"}, {}},
      {"no terms row, fill 2 looks for 5",
       {"3"},
       2,
       {"[5]:123="s + "№ Контракта от XX-XX-XXXX"_w},
       {"[3]:123"}},
      {"no reasons", {"7"}, 0, {"[7]:123"}, {}},
      {"no documents", {"8"}, 0, {"[8]:123"}, {}},
      {"no contract", {"4"}, 0, {"[4]:123="s + "№ Контракта от XX-XX-XXXX"_w}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rt.GTDSetup.DS2.FillG4G5 = c.fill;
    const auto saved = infoRows;
    for (const char* position : c.dropPositions)
      infoRows.erase(std::remove_if(infoRows.begin(), infoRows.end(),
                                    [&](const TDtsRow& row) { return row[1].Value == position; }),
                     infoRows.end());
    Check24(OpenAlone());
    const TFound found = Found();
    for (const std::string& item : c.expected)
      EXPECT_TRUE(Has(found, item)) << item << " in " << Joined(found);
    for (const std::string& item : c.absent)
      EXPECT_FALSE(Has(found, item)) << item << " in " << Joined(found);
    infoRows = saved;
  }
}

// The dollar rate kept as a text: with no rate found for the rate date, or
// with no rate date, an empty rate is asked and is no number either.
TEST_F(Dts24Test, EmptyRateAsTextIsNoNumberEither) {
  for (const char* valdat : {"22.01.2026", ""}) {
    SCOPED_TRACE(valdat);
    const auto saved = header;
    for (auto& f : header)
      if (f.Name == "TAMST_KURS") f.Type = "C 12";
    SetKind24("DS2");
    Set("VALDAT", valdat);
    Set("TAMST_KURS", "");
    Check24(OpenAlone(), 0);
    const TFound found = Found();
    for (const char* item : {"TAMST_KURS:1", "TAMST_KURS:8"})
      EXPECT_TRUE(Has(found, item)) << item << " in " << Joined(found);
    header = saved;
  }
}

// The box-4 text of a linked check from the main declaration's contract, and
// the signature block compared field by field.
TEST_F(Dts24Test, LinkedBoxesAgainstTheMainDeclaration) {
  struct Case {
    const char* name;
    void (*prepare)(Dts24Test&);
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"signed another day", [](Dts24Test& t) { t.Set("G542", "19.01.2026"); }, {"G542:53=20.01.2026"}},
      {"other signatory name", [](Dts24Test& t) { t.Set("G5441NM", Utf8(u8"ПЕТР")); }, {"G5441NM:53="s + "ИВАН"_w}},
      {"no signatory document", [](Dts24Test& t) { t.Set("G5452", ""); }, {"G5452:1=123456"}},
      {"rate date differs", [](Dts24Test& t) { t.Set("VALDAT", "19.01.2026"); }, {"VALDAT:53=20.01.2026"}},
      {"rate differs", [](Dts24Test& t) { t.Set("TAMST_KURS", "70"); }, {"TAMST_KURS:140=78.5"}},
      {"main rate of another day",
       [](Dts24Test& t) { t.mainInfo.UsdRateDate = "17.01.2026"; },
       {"TAMST_KURS:109=78.5"}},
      {"rate missing", [](Dts24Test& t) { t.Set("TAMST_KURS", ""); }, {"TAMST_KURS:1=78.5"}},
      {"no contract row",
       [](Dts24Test& t) { t.infoRows.erase(t.infoRows.begin() + 1); },
       {"[4]:123=03011 K-1 от 01.01.2025"_w}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto savedHeader = header;
    const auto savedRows = infoRows;
    DefaultMain();
    c.prepare(*this);
    Check24(OpenLinked());
    const TFound found = Found();
    for (const std::string& item : c.expected)
      EXPECT_TRUE(Has(found, item)) << item << " in " << Joined(found);
    header = savedHeader;
    infoRows = savedRows;
    mainInfo = TGtdInfo();
  }
}

// A header of an older form without one of the fields of box "10" (the
// signatory, the rate date, the currency and the dollar rate), or without the
// method or the form, gets no finding on that field, alone or linked, in DTS-2
// and DTS-4: there is nothing the user could fill. Without the rate date the dollar rate is asked as with an
// empty one, and the goods check finds no rate of no day (109), as it does
// for an empty rate date.
TEST_F(Dts24Test, SignatureBlockWithoutAFieldOfTheHeader) {
  const char* const fields[] = {"G542",  "G5441",  "G5441NM", "G5441MDNM", "G5451",      "G5451A",    "G5451B",
                                "G5452", "G5453",  "G5454",   "VALDAT",    "TAMST_KODV", "TAMST_KURS", "NMET",
                                "FORMADTC"};
  for (const bool linked : {false, true}) {
    for (const std::uint8_t formFlag : {0, 1}) {
      const auto setUp = [&] {
        Set("FORMADTC", formFlag == 1 ? "4" : "2");
        SetKind24(formFlag == 1 ? "DS4" : "DS2");
        if (linked) DefaultMain();
      };
      const auto check = [&] { Check24(linked ? OpenLinked() : OpenAlone(), formFlag); };
      for (const char* field : fields) {
        SCOPED_TRACE(std::string(field) + (linked ? " linked" : " alone") + (formFlag == 1 ? " DTS-4" : " DTS-2"));
        const bool noRateDay = !linked && std::string(field) == "VALDAT";
        EXPECT_EQ(AddedWithoutField(field, setUp, check), noRateDay ? "TAMST_KURS:109 " : "");
      }
    }
  }
}

// The sub-method of method 6 and the number of additional sheets of a header
// of an older form without NMET6 or KOLDOPL: nothing on the missing field,
// which read as a text of its own would count as filled and be no number.
TEST_F(Dts24Test, SubMethodAndSheetsWithoutAFieldOfTheHeader) {
  struct Case {
    const char* lacking;
    std::vector<std::pair<std::string, std::string>> items;
    const char* method;
    const char* box;  // the box a finding on the missing field would show
  };
  const Case cases[] = {
      {"NMET6", {{"6", ""}}, "6", "[NMET]"},
      {"NMET6", {{"6", "1"}, {"6", "2"}}, "6", "[NMET]"},
      {"KOLDOPL", {{"3", ""}, {"3", ""}, {"3", ""}, {"3", ""}, {"3", ""}}, "3", "[9]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lacking);
    const auto saved = header;
    Set("NMET", c.method);
    header.erase(std::remove_if(header.begin(), header.end(),
                                [&](const ferian::testing::TDtsField& f) { return f.Name == c.lacking; }),
                 header.end());
    ItemMethods(c.items);
    Check24(OpenAlone());
    for (const std::string& item : Found()) EXPECT_NE(item.rfind(c.box, 0), 0u) << Joined(Found());
    EXPECT_EQ(DtsInfoOf(*alone)->MethodNo, std::stoi(c.method));
    header = saved;
  }
}

// The signature block against the main declaration reads alike in DTS-2 and
// DTS-4 as in DTS-1 and DTS-3: a text in another letter case is the same
// text, another text is not.
TEST_F(Dts24Test, SignatureBlockInAnotherLetterCaseIsTheMainDeclarations) {
  for (std::uint8_t formFlag : {0, 1}) {
    SCOPED_TRACE(formFlag);
    const auto savedHeader = header;
    DefaultMain();
    Set("G5454", Utf8(u8"овд"));
    Set("G5441NM", Utf8(u8"Иван"));
    Check24(OpenLinked(), formFlag);
    TFound found = Found();
    EXPECT_FALSE(Has(found, "G5454:53="s + "ОВД"_w)) << Joined(found);
    EXPECT_FALSE(Has(found, "G5441NM:53="s + "ИВАН"_w)) << Joined(found);
    DefaultMain();
    Set("G5454", Utf8(u8"мвд"));
    Check24(OpenLinked(), formFlag);
    found = Found();
    EXPECT_TRUE(Has(found, "G5454:53="s + "ОВД"_w)) << Joined(found);
    header = savedHeader;
    mainInfo = TGtdInfo();
  }
}

// A second linked value declaration is no primary one: its signature date
// only may not be earlier than the main declaration's.
TEST_F(Dts24Test, SecondLinkedDeclarationSignedLater) {
  DefaultMain();
  Set("G542", "21.01.2026");
  OpenLinked(2);
  Check24(*main->Linked[1]);
  EXPECT_FALSE(Has(Found(), "G542:53=20.01.2026")) << Joined(Found());
  Set("G542", "19.01.2026");
  DefaultMain();
  OpenLinked(2);
  Check24(*main->Linked[1]);
  EXPECT_TRUE(Has(Found(), "G542:96=20.01.2026")) << Joined(Found());
}

// A linked DTS-2 whose main declaration needs no value declaration reports 51.
TEST_F(Dts24Test, NotRequiredLinked) {
  DefaultMain();
  mainInfo.Goods.clear();
  Check24(OpenLinked());
  EXPECT_TRUE(Has(Found(), "G073:51")) << Joined(Found());
}

// The registered entries of DS2 and DS4 run through the check driver.
TEST_F(Dts24Test, RegisteredEntriesRunThroughTheDriver) {
  TKindEntries entries;
  AddValueDeclarationEntries(entries);
  RegisterKindEntries(rt, entries);
  ASSERT_NE(rt.Checkers.Find("DS2"), nullptr);
  ASSERT_NE(rt.Checkers.Find("DS4"), nullptr);
  Set("FORMADTC", "4");
  TCheckDoc& dts = OpenAlone();
  checked = &dts;
  CheckOneDocument(rt, dts, true);
  EXPECT_TRUE(Has(Found(), "FORMADTC:101=2")) << Joined(Found());
}

// Sub-method 1 reads the ten totals for the method-1 goods loop; any other
// sub-method leaves them untouched.
TEST_F(Dts24Test, SubMethodOneComputesTheTotals) {
  Set("NMET", "6");
  Set("NMET6", "1");
  ItemMethods({{"6", "1"}, {"6", "1"}});
  Check24(OpenAlone());
  EXPECT_DOUBLE_EQ(DtsInfoOf(*alone)->TotalBrutto, 3);
  Set("NMET6", "2");
  ItemMethods({{"6", "2"}, {"6", "2"}});
  Check24(OpenAlone());
  EXPECT_DOUBLE_EQ(DtsInfoOf(*alone)->TotalBrutto, 0);
}

// FillG4G5 1 with method 6 and no sub-method puts the invoice in box 4 and
// the contract in box 5 (level 2).
TEST_F(Dts24Test, InvoiceLayoutOfMethodSix) {
  rt.GTDSetup.DS2.FillG4G5 = 1;
  Set("NMET", "6");
  Set("NMET6", "");
  ItemMethods({{"6", ""}});
  infoRows.erase(infoRows.begin() + 1);  // no row of position 4
  Check24(OpenAlone());
  const TFound found = Found();
  EXPECT_TRUE(Has(found, "[4]:123="s + "№ Счета от XX-XX-XXXX"_w)) << Joined(found);
  const TDocError* contract = nullptr;
  for (int i = 0; i < checked->Errors.DocErrorCount(); ++i)
    if (checked->Errors.DocError(i).BoxLabel == "5") contract = &checked->Errors.DocError(i);
  ASSERT_NE(contract, nullptr) << Joined(found);
  EXPECT_EQ(contract->Level, 2);
}

// Boxes "2B" and "3" take one gauge step together: from the end of box "2A"
// to the end of box "3" the gauge moves by the one row of position 3 and the
// one step of the two boxes.
TEST_F(Dts24Test, DeclarantAndTermsShareOneStep) {
  class TGaugeByBox : public IMessagePump {
   public:
    explicit TGaugeByBox(TRuntime& rt) : rt_(rt) {}
    void ProcessMessages() override {
      if (TCheckForm* form = CurrentCheckForm(rt_)) last[rt_.CheckState.BoxLabel] = form->Progress();
    }
    std::map<std::string, long long> last;

   private:
    TRuntime& rt_;
  };
  for (const char* code : {"DS2", "DS4"}) {
    SCOPED_TRACE(code);
    SetKind24(code);
    Set("FORMADTC", code == "DS4"s ? "4" : "2");
    TCheckFormScope form(rt, false, "", "", "", 0);
    auto pump = std::make_unique<TGaugeByBox>(rt);
    TGaugeByBox& gauge = *pump;
    rt.pump = std::move(pump);
    Check24(OpenAlone(), code == "DS4"s ? 1 : 0);
    ASSERT_TRUE(gauge.last.count("2A") && gauge.last.count("3"));
    EXPECT_EQ(gauge.last["3"] - gauge.last["2A"], 2);
    rt.pump.reset();
  }
}

// Position 8 of a method other than 1: each goods item without a document
// row is told once, on its own goods record, also in DTS-4 whose box "8"
// findings would merge at one place of the rows' table.
TEST_F(Dts24Test, GoodsWithoutDocumentRows) {
  struct Case {
    const char* kind;
    std::vector<const char*> covered;  // goods numbers of the position-8 rows
    std::vector<std::string> expected;  // "record:object text" of each 353
  };
  AddCatalogue(353, "Нет документов по товару %TXT"_w);
  rt.ErrorStrings.ReindexCodes();
  const Case cases[] = {
      {"DS2", {"1", "2"}, {"3:"s + "№ 3"_w}},
      {"DS4", {"1"}, {"2:"s + "№ 2"_w, "3:"s + "№ 3"_w}},
      {"DS4", {"1", "0"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + IntToStr(static_cast<long long>(c.covered.size())));
    SetKind24(c.kind);
    Set("FORMADTC", c.kind == "DS4"s ? "4" : "2");
    ItemMethods({{"2", ""}, {"2", ""}, {"2", ""}});
    infoRows.resize(3);
    for (const char* goodsNo : c.covered)
      infoRows.push_back(InfoRow("8", "09023", "D-1", "10.01.2026", "", Utf8(u8"ДОГОВОР"), goodsNo));
    Check24(OpenAlone(), c.kind == "DS4"s ? 1 : 0);
    std::vector<std::string> told;
    for (int i = 0; i < checked->Errors.DocErrorCount(); ++i) {
      const TDocError& e = checked->Errors.DocError(i);
      if (e.Code != 353) continue;
      EXPECT_EQ(e.FileName.rfind("SBRSSTC", 0), 0u) << e.FileName;
      told.push_back(IntToStr(e.RecordNo) + ":" + e.Message.substr(e.Message.find("№"_w)));
    }
    EXPECT_EQ(told, c.expected);
  }
}
