#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "checklib/criteria/usercriteria.h"
#include "core/refs/refs.h"
#include "core/run/progress.h"
#include "core/startup/userio.h"
#include "core/zorvel/errcatalog.h"
#include "checks/other/kuts/boxcheck.h"
#include "core/findings/boxchecks.h"
#include "tests/checks/other/kuts/kuts_fixture.h"

using namespace ferian;
using namespace std::string_literals;
using ferian::testing::CleanCar;
using ferian::testing::FindingsByCard;
using ferian::testing::KutsFixture;
using ferian::testing::TCard;
using ferian::testing::NumberedCar;
using ferian::testing::TMainGoods;
using ferian::testing::W8;

namespace {

using ::testing::IsEmpty;

class CardLoopTest : public KutsFixture {
 protected:
  // A second card of its own goods number, card number and VIN.
  static TCard SecondCar(std::string goodsNo = "2") {
    TCard card = CleanCar();
    card["G32"] = goodsNo;
    card["NUMCARD"] = "10130010/150624/0000002";
    card["VIN"] = card["KUZOV"] = "XTA21099073000002";
    card["EPTS"] = "16430101234567" + goodsNo.substr(0, 1);
    return card;
  }
  bool Has(const std::string& finding) const {
    const auto all = Findings();
    return std::find(all.begin(), all.end(), finding) != all.end();
  }
};

// A stop flag set at the poll after one box.
class StopAfterBox : public IMessagePump {
 public:
  StopAfterBox(TRuntime& rt, std::string box) : rt_(rt), box_(std::move(box)) {}
  void ProcessMessages() override {
    if (rt_.CheckState.BoxLabel == box_) rt_.CheckAborted = true;
  }

 private:
  TRuntime& rt_;
  std::string box_;
};

// The card field names of kCardFieldNames as literals of their own, as the
// boxes write them.
template <std::size_t N>
struct TNameChars {
  char Text[N];
};
template <std::size_t I>
constexpr auto kKnownNameChars = [] {
  TNameChars<kCardFieldNames[I].size() + 1> chars{};
  for (std::size_t k = 0; k < kCardFieldNames[I].size(); ++k) chars.Text[k] = kCardFieldNames[I][k];
  return chars;
}();
template <std::size_t... I>
std::vector<TFieldName> KnownFieldNames(std::index_sequence<I...>) {
  return {TFieldName(kKnownNameChars<I>.Text)...};
}

}  // namespace

// A clean car alone: nothing found; the log names the card table and the card.
TEST_F(CardLoopTest, CleanCardAloneHasNoFinding) {
  TCheckFormScope form(rt, false, "doc", "mode", "data", 1);
  Run();
  EXPECT_THAT(Findings(), IsEmpty());
  const std::string log = Log();
  EXPECT_NE(log.find("Анализ таблицы KUTS.DBF(Карточи учета ТС), записей 1"_w), std::string::npos);
  EXPECT_NE(log.find("--- Карточка №1 ---"_w), std::string::npos);
  EXPECT_NE(log.find(" Графа D Ok"_w), std::string::npos);
  EXPECT_EQ(form.Form().GaugeMax(), 25);
  EXPECT_EQ(form.Form().Progress(), 25);
  EXPECT_EQ(form.Form().Label3(), "Товар №1, Карточка №1"_w);
  // Alone, the rates of the placeholders come from the references of the last working day.
  EXPECT_EQ(rt.CheckState.UsdText, "89.0499");
  EXPECT_EQ(rt.CheckState.EurText, "95.4461");
}

// Alone, a goods number given twice among vehicle cards: 450 with the second card's record.
TEST_F(CardLoopTest, RepeatedGoodsNumberAlone) {
  cards.push_back(SecondCar("1"));
  Run();
  EXPECT_TRUE(Has("2:G32:450:2"));
  EXPECT_FALSE(Has("1:G32:450:1"));
}

// Linked: the rates, the date and the goods items of the main declaration.
TEST_F(CardLoopTest, LinkedCardTakesTheMainDeclaration) {
  linked = true;
  mainDeclDate = "10.06.2024";
  cards[0]["G072"] = "01.01.2000";  // box NGTD is not checked for a linked card
  Run();
  EXPECT_THAT(Findings(), IsEmpty());
  EXPECT_EQ(rt.CheckState.UsdText, "90.5000");
  EXPECT_EQ(rt.CheckState.EurText, "98.2500");
  EXPECT_EQ(static_cast<TKUTSInfo*>(doc.Holder.get())->DeclDate, "10.06.2024");
}

// 451: a goods number that needs no card; a warning for codes of groups 84,
// 86 and 87, at the catalogue's level otherwise. The mask list is the
// case's own, since the default lists name 8703.
TEST_F(CardLoopTest, GoodsItemThatNeedsNoCard) {
  Settings("TSCodes22=8702*\r\n");
  linked = true;
  struct Case {
    const char* code;
    std::uint8_t level;
  } cases[] = {{"8703239013", 2}, {"8509400000", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    mainGoods = {TMainGoods{1, c.code}};
    Run();
    const TDocError* finding = FindingOf("G32", 451);
    ASSERT_NE(finding, nullptr);
    EXPECT_EQ(finding->Level, c.level);
    EXPECT_EQ(finding->BoxLabel, "NTOV");
  }
}

// Two vehicle items and a card for the first only: 71 for the second on G073
// under box NGTD; no card at all: 70.
TEST_F(CardLoopTest, VehicleItemsWithoutCard) {
  linked = true;
  mainGoods = {TMainGoods{1}, TMainGoods{2}};
  Run();
  const TDocError* missing = FindingOf("G073", 71);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->BoxLabel, "NGTD");
  EXPECT_NE(missing->Message.find("№ 2"_w), std::string::npos) << missing->Message;
  EXPECT_EQ(rt.CheckState.BoxLabel, "NGTD");

  cards.clear();
  Run();
  EXPECT_NE(FindingOf("G073", 70), nullptr);
  EXPECT_EQ(FindingOf("G073", 71), nullptr);
}

// The items that need a card are those of a vehicle code, in their order,
// whatever the code of the item before: runs of one code, codes of zeros
// or none, a code after another and back. A card for the first only: 71
// for each of the others, named in the order of the items.
TEST_F(CardLoopTest, ItemsThatNeedACardByTheirOwnCodes) {
  linked = true;
  mainGoods.clear();
  const char* codes[] = {"8703239013", "8703239013", "8509400000", "8509400000", "0000000000", "",
                         "8703239013", "8509400000", "8703231983", " 8703231983", "8703239013"};
  int goodsNo = 0;
  for (const char* code : codes) mainGoods.push_back(TMainGoods{++goodsNo, code});
  Run();
  std::vector<std::string> missing;
  for (const auto& e : doc.Errors.DocErrors())
    if (e->Code == 71) missing.push_back(e->Message);
  const std::vector<std::string> expected = {"2", "7", "9", "10", "11"};
  ASSERT_EQ(missing.size(), expected.size());
  for (std::size_t n = 0; n < missing.size(); ++n) {
    const std::string named = "№ "_w + expected[n];
    const std::size_t at = missing[n].find(named);
    ASSERT_NE(at, std::string::npos) << missing[n];
    const std::size_t after = at + named.size();
    EXPECT_TRUE(after == missing[n].size() || !std::isdigit(static_cast<unsigned char>(missing[n][after])))
        << missing[n];
  }
}

// "/U": the criteria once per card, one gauge step each, no box rule;
// "/ED2": nothing at all.
TEST_F(CardLoopTest, SwitchesUAndEd2) {
  rt.UserErrList.Ensure("KUT").push_back(TUserError{"KUTS", "G32", "Карточка"_w, 0, "KUTS.G32 > 0", true});
  cards[0]["GOD"] = "2030";
  cards.push_back(SecondCar());
  cards.push_back(SecondCar("3"));
  {
    rt.ParamString = "/U";
    TCheckFormScope form(rt, false, "doc", "mode", "data", 1);
    Run();
    EXPECT_EQ(Findings().size(), 3u);
    EXPECT_EQ(FindingOf("GOD", 157), nullptr);
    EXPECT_EQ(form.Form().GaugeMax(), 3);
    EXPECT_EQ(form.Form().Progress(), 3);
  }
  rt.ParamString = "/ED2";
  Run();
  EXPECT_THAT(Findings(), IsEmpty());
}

// Without a switch the criteria run once per card after its boxes.
TEST_F(CardLoopTest, CriteriaAfterEachCard) {
  rt.UserErrList.Ensure("KUT").push_back(TUserError{"KUTS", "G32", "Карточка"_w, 0, "KUTS.G32 > 0", true});
  cards.push_back(SecondCar());
  Run();
  EXPECT_EQ(Findings().size(), 2u);
}

// A stop after box 6: box 6's finding stays, nothing later of that card,
// no criteria, no later card and no test of the goods without a card.
TEST_F(CardLoopTest, StopAfterBoxSixEndsTheCheck) {
  rt.UserErrList.Ensure("KUT").push_back(TUserError{"KUTS", "G32", "Карточка"_w, 0, "KUTS.G32 > 0", true});
  linked = true;
  mainGoods = {TMainGoods{1}, TMainGoods{2}};
  cards[0]["GOD"] = "2030";
  cards[0]["MODDVIG"] = "";
  rt.pump = std::make_unique<StopAfterBox>(rt, "6");
  Run();
  // The year is wrong for the VIN too (box 1); nothing after box 6.
  EXPECT_THAT(Findings(), ::testing::ElementsAre("1:VIN:460", "1:GOD:157:2024"));
}

namespace {

// A row of the main declaration's vehicle table.
std::string VehicleRow(const std::string& g32, const std::string& id, const std::string& engine,
                       const std::string& chassis, const std::string& body, const std::string& year) {
  auto value = [](const std::string& text) { return text.empty() ? std::string("\\s") : text; };
  return "row " + g32 + " | " + value(id) + " | " + value(engine) + " | " + value(chassis) + " | " + value(body) +
         " | \\s | " + year + " | 0 | 0\n";
}

}  // namespace

// The declaration's vehicle row of a card: one row per item by goods
// number; several rows by the field sets in order; none without the table.
TEST_F(CardLoopTest, DeclarationVehicleRowOfTheCard) {
  linked = true;
  const std::string header =
      "field G32 N 3\nfield ID C 17\nfield NDV C 20\nfield NSH C 20\nfield NKUZ C 20\nfield KABINA C 20\n"
      "field YEAR C 4\nfield PRIM N 8 2\nfield OBEM N 8\n";
  const std::string vin = "XTA21099073000001", engine = "7654321", none = "ОТСУТСТВУЕТ"_w;
  struct Case {
    const char* name;
    int goodsNo;
    int carCount;
    std::string rows;
    const char* expectedYear;  // the row's year that box 6 reports; none: no row
  } cases[] = {
      {"one row by goods number", 1, 1, VehicleRow("1", "OTHERVIN000000001", "1", "", "", "2001"), "2001"},
      {"second set: VIN and engine, body differs", 1, 3,
       VehicleRow("1", vin, "0000000", none, "OTHER", "2001") + VehicleRow("1", vin, engine, none, "OTHER", "2002") +
           VehicleRow("1", "XTA21099073000009", engine, none, vin, "2003"),
       "2002"},
      {"last set: VIN alone", 1, 2, VehicleRow("2", vin, "1", "", "", "2004") + VehicleRow("1", vin, "1", "", "", "2005"),
       "2005"},
      {"no goods item: the sets without G32", 5, 2, VehicleRow("7", vin, engine, none, vin, "2006"), "2006"},
      {"no row of the goods item", 1, 0, VehicleRow("1", vin, engine, none, vin, "2001"), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mainGoods = {TMainGoods{c.goodsNo}};
    mainGoods[0].CarCount = c.carCount;
    vehicleRows = header + c.rows;
    Run();
    const TDocError* year = FindingOf("GOD", 53);
    if (c.expectedYear) {
      ASSERT_NE(year, nullptr);
      EXPECT_EQ(year->RequiredValue, c.expectedYear);
    } else {
      EXPECT_EQ(year, nullptr);
    }
  }
  // A main declaration without its vehicle table: a log line, nothing compared.
  mainGoods = {TMainGoods{1}};
  vehicleRows.clear();
  Run();
  EXPECT_THAT(Findings(), IsEmpty());
  EXPECT_NE(Log().find("В декларации нет таблицы DBRAVTMB.DBF"_w), std::string::npos);
}

// The set-up of a card: the category of the code when KATEGTS is empty
// ("87031" before "8703"), the kind of vehicle by the mask lists, the goods
// number of an empty or non-numeric G32.
TEST_F(CardLoopTest, CardSetUp) {
  struct Case {
    const char* name;
    TCard edits;
    std::vector<std::string> expected;
  } cases[] = {
      {"motorcycle code: category A", {{"KATEGTS", ""}, {"G33", "8703101100"}}, {"1:KATEGTS:1:A"}},
      {"bus code: category D", {{"KATEGTS", ""}, {"G33", "8702109900"}, {"TIPTS", "40"}}, {"1:KATEGTS:1:D"}},
      // No code: no kind of vehicle, so an empty VIN is 468 and any type but 99 a warning.
      {"empty code", {{"G33", ""}, {"VIN", ""}, {"KATEGTS", ""}},
       {"1:VIN:468", "1:TIPTS:461:99"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cards = {CleanCar()};
    for (const auto& [field, value] : c.edits) cards[0][field] = value;
    Run();
    std::vector<std::string> found = Findings();
    for (const std::string& expected : c.expected) EXPECT_TRUE(Has(expected)) << expected;
  }
}

// Bad goods numbers: an empty or non-numeric G32 gives the goods number 0,
// which is never tested for a card; the box reports the value itself.
TEST_F(CardLoopTest, EmptyOrNonNumericGoodsNumber) {
  linked = true;
  for (const char* g32 : {"", "abc"}) {
    SCOPED_TRACE(g32);
    cards = {CleanCar()};
    cards[0]["G32"] = g32;
    Run();
    EXPECT_EQ(FindingOf("G32", 451), nullptr);
    EXPECT_TRUE(FindingOf("G32", *g32 ? 8 : 1) != nullptr);
    EXPECT_NE(FindingOf("G073", 71), nullptr);  // goods item 1 stays without a card
  }
}

// The card's goods number (its label shows it) is G32 truncated to a whole
// number, "0" for an empty or non-numeric G32: plain digits stand for
// themselves, any other text is read as a number.
TEST_F(CardLoopTest, GoodsNumberOfTheCardLabel) {
  fieldTypes["G32"] = "C 20";
  const std::pair<const char*, const char*> cases[] = {
      {"1", "1"},        {"12", "12"},     {"012", "12"},     {"0", "0"},          {"00", "0"},
      {"1.5", "1"},      {"1,9", "1"},     {"-3", "-3"},      {"-0", "0"},         {"+5", "5"},
      {"1e3", "1000"},   {"abc", "0"},     {"", "0"},         {"12a", "0"},        {"9.99", "9"},
      {"999999999999999", "999999999999999"},  {"0999999999999999", "999999999999999"},
      {"1000000000000000", "1000000000000000"}, {"1000000000000001", "0"},
      {"123456789012345678", "0"},
  };
  for (const auto& [g32, goodsNo] : cases) {
    SCOPED_TRACE(g32);
    cards = {CleanCar()};
    cards[0]["G32"] = g32;
    TCheckFormScope form(rt, false, "doc", "mode", "data", 1);
    Run();
    EXPECT_EQ(form.Form().Label3(), "Товар №"_w + std::string(goodsNo) + ", Карточка №1"_w);
  }
}

// The card's box tests answer from the card's field text where the shared box
// tests pass: the answer and the object text left behind are the shared
// tests' own, for text and numeric fields, blank, zero, numbers, letters and
// separators; away from the table under check the shared tests answer.
TEST_F(CardLoopTest, BoxTestsAnswerAsTheSharedTests) {
  cards = {CleanCar()};
  Run();
  const std::vector<std::string> values = {"",   "0",   "0.00", "-0",  "00",  "12",  "1.5", "1,5", "12.5",
                                           ".",  ",",   "+",    "-",   "1e3", "0e5", "abc", "nan", "1 2",
                                           "-3", "+0",  "0,0",  "1.",  "inf", "0X1", "x",
                                           "АБВ"_w, "абв"_w, "ё"_w, "1 руб"_w, "0123456789", "9999999999",
                                           "000", "10",  "0000000001"};
  std::string description = "field TEXT C 10\nfield NUMBER N 10 2\n";
  for (const std::string& value : values) {
    const std::string text = value.empty() ? "\\s" : value;
    description += "row " + text + " | " + text + "\n";
  }
  TDBFBase tables(rt);
  ASSERT_TRUE(tables.OpenTables(false, {Table("docs/BOXES.DBF", description)}, ""));
  TDBFFile* table = tables.MainTable();
  ASSERT_NE(table, nullptr);
  rt.CheckState.StartDocument(&doc);
  for (int recNo = 1; recNo <= table->RecordCount(); ++recNo) {
    for (const bool underCheck : {true, false}) {
      ASSERT_TRUE(table->GoToRecord(recNo));
      TKutsCheck check(rt, doc);
      check.cardTable = table;
      rt.CheckState.CurrentTable = underCheck ? table : nullptr;
      for (const std::string box : {"TEXT", "NUMBER"}) {
        SCOPED_TRACE(box + " " + IntToStr(recNo) + " [" + table->GetFieldText(box) + "]");
        const auto same = [&](const auto& card, const auto& shared) {
          rt.CheckState.ObjectText = "before";
          const bool cardAnswer = card();
          const std::string cardText = rt.CheckState.ObjectText;
          rt.CheckState.ObjectText = "before";
          EXPECT_EQ(cardAnswer, shared());
          EXPECT_EQ(cardText, rt.CheckState.ObjectText);
        };
        same([&] { return Required(check, TReport::Silent, box); },
             [&] { return CheckRequiredBoxes(rt, false, {box}, 1, 0, nullptr); });
        same([&] { return Empty(check, TReport::Silent, box); },
             [&] { return CheckEmptyBoxes(rt, false, {box}, 2, 0, nullptr, {}); });
        for (const TNumericMode mode : {TNumericMode::AnyNumber, TNumericMode::IntegerOnly})
          same([&] { return Numeric(check, TReport::Silent, box, mode); },
               [&] { return CheckNumericBoxes(rt, false, {box}, mode, 8); });
      }
    }
  }
  // A field the card lacks: not filled, empty, no finding.
  TKutsCheck check(rt, doc);
  check.cardTable = table;
  rt.CheckState.CurrentTable = table;
  const std::size_t findings = Findings().size();
  EXPECT_FALSE(Required(check, TReport::Report, "MISSING"));
  EXPECT_TRUE(Empty(check, TReport::Report, "MISSING"));
  EXPECT_EQ(Findings().size(), findings);
}

// One check over record after record (each value's record twice in a row,
// then the next value's: kept texts of the same bytes and texts read anew),
// the fields named by literals and by formed names: every test answers as
// the shared test, leaving the same object text and the same last field.
TEST_F(CardLoopTest, BoxTestsOfOneCheckAnswerAsTheSharedTests) {
  cards = {CleanCar()};
  Run();
  const std::vector<std::string> values = {"",    "0",    "0.00", "12",   "1.5",   "1,5",  "1.",  ".5",  "0.",
                                           ",",   ".",    "1.2.3", "1,2,3", "0,0", ".,1", "00.000", "abc", "1 2",
                                           "-3",  "+0",   "1e3",  "АБВ"_w, "0000000001", "9999999999", "000"};
  std::string description = "field TEXT C 10\nfield NUMBER N 10 2\n";
  for (const std::string& value : values) {
    const std::string text = value.empty() ? "\\s" : value;
    for (int twice = 0; twice < 2; ++twice) description += "row " + text + " | " + text + "\n";
  }
  TDBFBase tables(rt);
  ASSERT_TRUE(tables.OpenTables(false, {Table("docs/BOXES.DBF", description)}, ""));
  TDBFFile* table = tables.MainTable();
  ASSERT_NE(table, nullptr);
  rt.CheckState.StartDocument(&doc);
  rt.CheckState.CurrentTable = table;
  TKutsCheck check(rt, doc);
  check.cardTable = table;
  const auto same = [&](const auto& card, const auto& shared) {
    rt.CheckState.ObjectText = "before";
    rt.CheckState.LastField = "-";
    const bool cardAnswer = card();
    const std::string cardText = rt.CheckState.ObjectText;
    const std::string cardLast(rt.CheckState.LastField.View());
    rt.CheckState.ObjectText = "before";
    rt.CheckState.LastField = "-";
    EXPECT_EQ(cardAnswer, shared());
    EXPECT_EQ(cardText, rt.CheckState.ObjectText);
    EXPECT_EQ(cardLast, rt.CheckState.LastField);
  };
  for (int recNo = 1; recNo <= table->RecordCount(); ++recNo) {
    ASSERT_TRUE(table->GoToRecord(recNo));
    SCOPED_TRACE(IntToStr(recNo) + " [" + table->GetFieldText("NUMBER") + "]");
    // The tests in turn from one that differs from record to record (each
    // test reads a field first on some record), twice round.
    const std::string text = "TEXT", number = "NUMBER";
    std::vector<std::function<void()>> tests = {
        [&] {
          same([&] { return Required(check, TReport::Silent, "TEXT"); },
               [&] { return CheckRequiredBoxes(rt, false, {text}, 1, 0, nullptr); });
        },
        [&] {
          same([&] { return Required(check, TReport::Silent, "NUMBER"); },
               [&] { return CheckRequiredBoxes(rt, false, {number}, 1, 0, nullptr); });
        },
        [&] {
          same([&] { return Empty(check, TReport::Silent, "NUMBER"); },
               [&] { return CheckEmptyBoxes(rt, false, {number}, 2, 0, nullptr, {}); });
        },
        [&] {
          same([&] { return Empty(check, TReport::Silent, "TEXT"); },
               [&] { return CheckEmptyBoxes(rt, false, {text}, 2, 0, nullptr, {}); });
        },
    };
    for (const TNumericMode mode : {TNumericMode::AnyNumber, TNumericMode::IntegerOnly}) {
      tests.push_back([&, mode] {
        same([&] { return Numeric(check, TReport::Silent, "NUMBER", mode); },
             [&] { return CheckNumericBoxes(rt, false, {number}, mode, 8); });
      });
      tests.push_back([&, mode] {
        same([&] { return Numeric(check, TReport::Silent, "TEXT", mode); },
             [&] { return CheckNumericBoxes(rt, false, {text}, mode, 8); });
      });
    }
    for (const std::string* box : {&text, &number}) {
      tests.push_back([&, box] {
        same([&] { return Required(check, TReport::Silent, *box); },
             [&] { return CheckRequiredBoxes(rt, false, {*box}, 1, 0, nullptr); });
      });
      tests.push_back([&, box] {
        same([&] { return Empty(check, TReport::Silent, *box); },
             [&] { return CheckEmptyBoxes(rt, false, {*box}, 2, 0, nullptr, {}); });
      });
      tests.push_back([&, box] {
        same([&] { return Numeric(check, TReport::Silent, *box, TNumericMode::AnyNumber); },
             [&] { return CheckNumericBoxes(rt, false, {*box}, TNumericMode::AnyNumber, 8); });
      });
    }
    for (std::size_t k = 0; k < 2 * tests.size(); ++k) {
      SCOPED_TRACE(k);
      tests[(static_cast<std::size_t>(recNo) + k) % tests.size()]();
    }
  }
  // A field the card lacks, named by a literal and by a formed name: not
  // filled, empty, no finding.
  const std::size_t findings = Findings().size();
  for (int round = 0; round < 2; ++round) {
    EXPECT_FALSE(Required(check, TReport::Report, "MISSING"));
    EXPECT_TRUE(Empty(check, TReport::Report, "MISSING"));
    EXPECT_FALSE(Required(check, TReport::Report, std::string("MISSING")));
    EXPECT_TRUE(Empty(check, TReport::Report, std::string("MISSING")));
  }
  EXPECT_EQ(Findings().size(), findings);
}

// Field names asked from many places at once: names whose places share a
// kept slot (with 600 places some must) still answer their own field, in
// whatever order they come, and a place that now holds another name answers
// that name.
TEST_F(CardLoopTest, FieldNumbersOfManyNamePlaces) {
  cards = {CleanCar()};
  Run();
  std::string description;
  for (int k = 0; k < 40; ++k) description += "field F" + IntToStr(k) + " C 4\n";
  description += "row";
  for (int k = 0; k < 40; ++k) description += (k ? " | " : " ") + IntToStr(k);
  description += "\n";
  TDBFBase tables(rt);
  ASSERT_TRUE(tables.OpenTables(false, {Table("docs/NAMES.DBF", description)}, ""));
  TDBFFile* table = tables.MainTable();
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(table->GoToRecord(1));
  TKutsCheck check(rt, doc);
  check.cardTable = table;
  // 600 copies of names, each at a place of its own; every fifth a name the
  // table lacks.
  std::vector<std::string> places;
  for (int k = 0; k < 600; ++k) places.push_back(k % 5 == 4 ? "NONE" + IntToStr(k) : "F" + IntToStr(k % 40));
  const auto expected = [&](const std::string& name) {
    const TFieldRec* field = table->FindFieldRec(name);
    return field ? static_cast<int>(field - table->Fields().data()) : -1;
  };
  for (int round = 0; round < 3; ++round) {
    for (std::size_t k = 0; k < places.size(); ++k) {
      const std::size_t at = round == 1 ? places.size() - 1 - k : (k * 7) % places.size();
      SCOPED_TRACE(places[at]);
      ASSERT_EQ(check.FieldNumber(places[at]), expected(places[at]));
      if (expected(places[at]) >= 0) {
        EXPECT_EQ(check.Field(places[at]), Trim(table->GetFieldText(places[at])));
      }
    }
  }
  // A place ("F0") rewritten with another name of the same length.
  places[0] = "F7";
  EXPECT_EQ(check.FieldNumber(places[0]), expected("F7"));
}

// The repeat tests over many cards: every value seen stays known for the
// rest of the run (the kept values grow many times over), and a later card
// that repeats one finds it with the goods number of the last card that
// held it.
TEST_F(CardLoopTest, RepeatsFoundAmongManyCards) {
  cards.clear();
  for (int n = 1; n <= 60; ++n) {
    TCard card = CleanCar();
    const std::string tail = IntToStr(100 + n).substr(1);
    card["G32"] = IntToStr(n);
    card["NUMCARD"] = "10130010/150624/00000" + tail;
    card["VIN"] = card["KUZOV"] = "XTA210990730000" + tail;
    card["EPTS"] = "1643010123456" + tail;
    cards.push_back(card);
  }
  // Card 50 repeats the card number of card 7; cards 55 and 60 the VIN of
  // card 12, which card 55 holds last when card 60 comes.
  cards[49]["NUMCARD"] = cards[6]["NUMCARD"];
  cards[54]["VIN"] = cards[54]["KUZOV"] = cards[11]["VIN"];
  cards[59]["VIN"] = cards[59]["KUZOV"] = cards[11]["VIN"];
  Run();
  std::vector<std::string> repeats, messages;
  for (const auto& e : doc.Errors.DocErrors()) {
    if (e->Code != 455 && e->Code != 464) continue;
    repeats.push_back(std::to_string(e->RecordNo) + ":" + AnsiUpperCase(e->FieldPath) + ":" + IntToStr(e->Code));
    messages.push_back(e->Message);
  }
  EXPECT_THAT(repeats, ::testing::ElementsAre("50:NUMCARD:455", "55:VIN:464", "60:VIN:464"));
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_NE(messages[0].find("№ 7"_w), std::string::npos) << messages[0];
  EXPECT_NE(messages[1].find("№ 12"_w), std::string::npos) << messages[1];
  EXPECT_NE(messages[2].find("№ 55"_w), std::string::npos) << messages[2];
}

// The card's gates follow the procedure's selection of boxes on every card:
// a box runs (its start line logged) exactly when the gate answers it for
// the selection; each card steps the gauge by all 25 gates.
TEST_F(CardLoopTest, GatesOfEveryCardFollowTheSelection) {
  const std::vector<std::string> all = SplitText(kAllBoxes, ",");
  struct Case {
    const char* selection;
    const char* started;  // the boxes started on each card
  } cases[] = {
      {kAllBoxes, "NGTD,HOMEP,NTOV,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,23,D,"},
      {"1,5,16,D", "1,5,16,D,"},
      {"1*,NTOV", "NTOV,1,10,11,12,13,14,15,16,17,18,19,"},
      {"HOMEP,2?,23", "HOMEP,20,23,"},
      {"", ""},
  };
  for (const auto& [selection, startedOnEach] : cases) {
    SCOPED_TRACE(selection);
    kind.Regimes[0].Boxes = selection;
    cards = {CleanCar(), SecondCar()};
    TCheckFormScope form(rt, false, "doc", "mode", "data", 1);
    const std::size_t logStart = Log().size();
    Run();
    // The boxes the gate passes, asked of a unit of the same lists.
    TFrameUnit unit(TFrameKind::KUTS);
    unit.SetChosenRegime(&kind.Regimes[0]);
    unit.SetFillBoxes(kAllBoxes);
    std::string expected;
    for (const std::string& box : all)
      if (unit.BoxInLists(box).Checked) expected += box + ",";
    EXPECT_EQ(expected, startedOnEach);
    const std::string log = Log().substr(logStart);
    for (int card = 1; card <= 2; ++card) {
      const std::string head = "--- Карточка №"_w + IntToStr(card) + " ---";
      const std::size_t from = log.find(head);
      ASSERT_NE(from, std::string::npos);
      const std::size_t to = card == 1 ? log.find("--- Карточка №2"_w) : log.size();
      std::string started;
      for (const std::string& box : all)
        if (log.substr(from, to - from).find(" Графа "_w + box + " Начали проверять"_w) != std::string::npos)
          started += box + ",";
      EXPECT_EQ(started, expected) << "card " << card;
    }
    EXPECT_EQ(form.Form().Progress(), 50);
  }
}

// A card's value is kept for the later cards' repeat tests upper-cased,
// whatever its letters (Latin or Cyrillic) and length: the second card's
// passport number repeats the first one's in either case, and only then.
TEST_F(CardLoopTest, RepeatsOfValuesInEitherCase) {
  struct Case {
    std::string first, second;
    bool repeat;
  } cases[] = {
      {"77ab123456", "77AB123456", true},        {"77AB123456", "77ab123456", true},
      {"77уа123456"_w, "77УА123456"_w, true},    {"77УА123456"_w, "77уа123456"_w, true},
      {"x7уа"_w, "X7УА"_w, true},                {"ab1", "AB1", true},
      {"abcdef", "ABCDEF", true},                {"abcdefghijklmnopqrst", "ABCDEFGHIJKLMNOPQRST", true},
      {"77ab123456", "77ab123457", false},       {"77уа123456"_w, "77уб123456"_w, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second);
    cards = {CleanCar(), SecondCar()};
    cards[0]["EPTS"] = cards[1]["EPTS"] = "";
    cards[0]["NUMPTS"] = c.first;
    cards[1]["NUMPTS"] = c.second;
    Run();
    EXPECT_FALSE(Has("1:NUMPTS:464"));
    EXPECT_EQ(Has("2:NUMPTS:464"), c.repeat);
  }
}

// Field names written as literals answer by their place: among literals and
// names formed at run time of the same bytes, in a card table and in another
// one put in its place (other field numbers, a field missing) and back, each
// name answers its own field, and the box tests read it.
TEST_F(CardLoopTest, LiteralFieldNamesAnswerTheirOwnFields) {
  cards = {CleanCar()};
  Run();
  TDBFBase firstTables(rt), secondTables(rt);
  ASSERT_TRUE(firstTables.OpenTables(
      false, {Table("docs/FIRST.DBF", "field F0 C 4\nfield F1 C 4\nfield F2 C 4\nfield F3 C 4\nfield F4 N 4\n"
                                      "row a0 | a1 | \\s | a3 | 4\n")},
      ""));
  ASSERT_TRUE(secondTables.OpenTables(
      false, {Table("docs/SECOND.DBF", "field F4 N 4\nfield F2 C 4\nfield F1 C 4\nfield F0 C 4\n"
                                       "row 0 | b2 | \\s | b0\n")},
      ""));
  TDBFFile* first = firstTables.MainTable();
  TDBFFile* second = secondTables.MainTable();
  ASSERT_TRUE(first && second);
  const TFieldName literals[] = {"F0", "F1", "F2", "F3", "F4", "NONE"};
  TKutsCheck check(rt, doc);
  for (TDBFFile* table : {first, second, first}) {
    check.cardTable = table;
    rt.CheckState.CurrentTable = table;
    ASSERT_TRUE(table->GoToRecord(1));
    for (int round = 0; round < 2; ++round) {
      for (const TFieldName name : literals) {
        SCOPED_TRACE(table->FileName() + " " + std::string(name.View()));
        const TFieldRec* field = table->FindFieldRec(name.View());
        const std::string expected = field ? Trim(table->GetFieldText(name.View())) : std::string();
        const std::string formed(name.View());
        EXPECT_EQ(check.FieldNumber(formed), field ? static_cast<int>(field - table->Fields().data()) : -1);
        EXPECT_EQ(check.Field(name), expected);
        EXPECT_EQ(check.Field(formed), expected);
        const bool filled = field && !expected.empty() && expected != "0";
        EXPECT_EQ(Required(check, TReport::Silent, name), filled);
        EXPECT_EQ(Required(check, TReport::Silent, formed), filled);
        EXPECT_EQ(Empty(check, TReport::Silent, name), !filled);
      }
    }
  }
  // The literals themselves, as the boxes write them.
  check.cardTable = second;
  rt.CheckState.CurrentTable = second;
  ASSERT_TRUE(second->GoToRecord(1));
  EXPECT_EQ(check.Field("F0"), "b0");
  EXPECT_EQ(check.Field("F3"), "");
  EXPECT_FALSE(Required(check, TReport::Silent, "F1"));
  EXPECT_TRUE(Numeric(check, TReport::Silent, "F4", TNumericMode::IntegerOnly));
}

// Every card field name the boxes write as a literal answers, by its place
// in the check's table of field numbers, the field the card table itself
// finds for it: in a table holding every other name (in reverse order, one
// of two names alike but for case), in a table holding the rest, and back;
// the box tests read the fields so found.
TEST_F(CardLoopTest, KnownFieldNamesAnswerTheirOwnFields) {
  cards = {CleanCar()};
  Run();
  const std::vector<TFieldName> known = KnownFieldNames(std::make_index_sequence<std::size(kCardFieldNames)>());
  ASSERT_EQ(known.size(), std::size(kCardFieldNames));
  // Each name at its own place (no two names of the same bytes).
  for (std::size_t n = 0; n < known.size(); ++n) {
    EXPECT_EQ(known[n].Index(), n) << kCardFieldNames[n];
    EXPECT_EQ(known[n].View(), kCardFieldNames[n]);
  }
  EXPECT_EQ(TFieldName("NONE").Index(), kNoCardField);
  EXPECT_EQ(TFieldName("vin").Index(), kNoCardField);
  const auto describe = [&](std::size_t half) {
    std::string description, row = "row";
    std::set<std::string> upper;
    for (std::size_t n = known.size(); n-- > 0;) {
      if (n % 2 != half) continue;
      const std::string name(kCardFieldNames[n]);
      if (!upper.insert(AnsiUpperCase(name)).second) continue;
      description += "field " + name + " C 8\n";
      row += (row == "row" ? " " : " | ") + (n % 3 == 0 ? std::string("\\s") : "v" + IntToStr(static_cast<int>(n)));
    }
    return description + row + "\n";
  };
  TDBFBase evenTables(rt), oddTables(rt);
  ASSERT_TRUE(evenTables.OpenTables(false, {Table("docs/EVEN.DBF", describe(0))}, ""));
  ASSERT_TRUE(oddTables.OpenTables(false, {Table("docs/ODD.DBF", describe(1))}, ""));
  TDBFFile* even = evenTables.MainTable();
  TDBFFile* odd = oddTables.MainTable();
  ASSERT_TRUE(even && odd);
  TKutsCheck check(rt, doc);
  for (TDBFFile* table : {even, odd, even}) {
    check.cardTable = table;
    rt.CheckState.CurrentTable = table;
    ASSERT_TRUE(table->GoToRecord(1));
    for (int round = 0; round < 2; ++round) {
      for (const TFieldName name : known) {
        SCOPED_TRACE(table->FileName() + " " + std::string(name.View()));
        const TFieldRec* field = table->FindFieldRec(name.View());
        const std::string expected = field ? Trim(table->GetFieldText(name.View())) : std::string();
        EXPECT_EQ(check.FieldNumber(name), field ? static_cast<int>(field - table->Fields().data()) : -1);
        EXPECT_EQ(check.Field(name), expected);
        EXPECT_EQ(Required(check, TReport::Silent, name), field && !expected.empty());
        EXPECT_EQ(Empty(check, TReport::Silent, name), !field || expected.empty());
      }
    }
  }
}

// Reference questions named by literals and by texts formed at run time:
// the same question asked both ways, and a formed text rewritten in place to
// name another reference, each answers as its own question over the card's
// bytes, asked again or not.
TEST_F(CardLoopTest, LiteralAndFormedReferenceQuestions) {
  cards = {CleanCar()};
  Run();
  rt.log.Close();  // the run log has every question asked
  TDBFBase tables(rt);
  ASSERT_TRUE(tables.OpenTables(false, {Table("docs/CODES.DBF", "field CODE C 2\nrow 01\nrow 20\nrow 01\n")}, ""));
  TDBFFile* table = tables.MainTable();
  ASSERT_NE(table, nullptr);
  rt.CheckState.StartDocument(&doc);
  rt.CheckState.CurrentTable = table;
  TKutsCheck check(rt, doc);
  check.cardTable = table;
  std::string box = "CODE", ref = "Zvet.dbf", key = "Kod";
  const char* const refPlace = ref.data();
  for (int recNo = 1; recNo <= 3; ++recNo) {
    SCOPED_TRACE(recNo);
    ASSERT_TRUE(table->GoToRecord(recNo));
    const bool colour = recNo != 2;
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(InReference(check, TReport::Silent, "CODE", "Zvet.dbf", "Kod"), colour);
      ref = "Zvet.dbf";
      key = "Kod";
      EXPECT_EQ(InReference(check, TReport::Silent, box, ref, key), colour);
      ref = "TipTS.Dbf";
      key = "KOD";
      ASSERT_EQ(ref.data(), refPlace);
      EXPECT_EQ(InReference(check, TReport::Silent, box, ref, key), !colour);
      EXPECT_EQ(InReference(check, TReport::Silent, "CODE", "TipTS.Dbf", "KOD"), !colour);
    }
  }
  EXPECT_THAT(Findings(), IsEmpty());
}

// A two-box reference question asked again on record after record answers
// as asked afresh, its boxes' fields side by side, apart, or in the other
// order in the card table: a change in either box is a new question, a
// change in a field between them is not. It is named by lists of literals
// and by texts formed at run time, in turn with the one-box question of its
// first box and key field (the same literals).
TEST_F(CardLoopTest, TwoBoxReferenceQuestionFollowsBothBoxes) {
  cards = {CleanCar()};
  Run();
  rt.log.Close();  // the run log has every question asked
  struct TRecord {
    const char* Code;
    const char* Between;
    const char* Name;
    bool Found;
  };
  const TRecord records[] = {
      {"00002", "a", "TOYOTA", true}, {"00002", "a", "TOYOTA", true},  {"00002", "b", "TOYOTA", true},
      {"00002", "b", "TOYOTX", false}, {"00002", "c", "TOYOTA", true}, {"00001", "c", "TOYOTA", false},
      {"00002", "c", "TOYOTA", true},  {"00003", "c", "TOYOTA", false}, {"00002", "d", "TOYOTA", true},
  };
  // The card table's fields, and the places of the code, the field between
  // and the name in a row.
  struct TLayout {
    const char* Fields;
    int At[3];
  };
  const TLayout layouts[] = {{"field KOD C 5\nfield NAME C 30\nfield MID C 3\n", {0, 2, 1}},
                             {"field KOD C 5\nfield MID C 3\nfield NAME C 30\n", {0, 1, 2}},
                             {"field NAME C 30\nfield MID C 3\nfield KOD C 5\n", {2, 1, 0}}};
  for (const TLayout& layout : layouts) {
    SCOPED_TRACE(layout.Fields);
    std::string description = layout.Fields;
    for (const TRecord& record : records) {
      std::string cells[3];
      cells[layout.At[0]] = record.Code;
      cells[layout.At[1]] = record.Between;
      cells[layout.At[2]] = record.Name;
      description += "row " + cells[0] + " | " + cells[1] + " | " + cells[2] + "\n";
    }
    TDBFBase tables(rt);
    ASSERT_TRUE(tables.OpenTables(false, {Table("docs/MAKERS.DBF", description)}, ""));
    TDBFFile* table = tables.MainTable();
    ASSERT_NE(table, nullptr);
    rt.CheckState.StartDocument(&doc);
    rt.CheckState.CurrentTable = table;
    TKutsCheck check(rt, doc);
    check.cardTable = table;
    const std::string code = "KOD", name = "NAME", ref = "Izgot.dbf", codeKey = "Ski", nameKey = "Name";
    for (std::size_t recNo = 1; recNo <= std::size(records); ++recNo) {
      SCOPED_TRACE(recNo);
      ASSERT_TRUE(table->GoToRecord(static_cast<int>(recNo)));
      const TRecord& record = records[recNo - 1];
      for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(InReference(check, TReport::Silent, {"KOD", "NAME"}, "Izgot.dbf", {"Ski", "Name"}), record.Found);
        EXPECT_EQ(InReference(check, TReport::Silent, "KOD", "Izgot.dbf", "Ski"),
                  std::string_view(record.Code) != "00003");
        EXPECT_EQ(InReference(check, TReport::Silent, {std::string_view(code), std::string_view(name)}, ref,
                              {std::string_view(codeKey), std::string_view(nameKey)}),
                  record.Found);
      }
    }
  }
  EXPECT_THAT(Findings(), IsEmpty());
}

// The card's field texts on record after record: a value of the same stored
// bytes as on an earlier record reads as it read there, noted as the last
// field read; the table's code page settled as DOS text in between, a
// record written or another table read it anew, as the table reads it.
TEST_F(CardLoopTest, FieldTextsFollowTheRecordBytes) {
  cards = {CleanCar()};
  Run();
  // In code page 866 without a language byte: "рст" holds no letter of
  // either code page and reads as Windows text ("абв") until the "АБВ" of
  // record 3 settles the table as DOS text.
  const std::string description = "codepage 866\nfield TEXT C 10\nfield SUMS N 8 2\nfield FLIP C 10\nrow "s +
                                   "рст"_w + " | 1.5 | x\nrow " + "рст"_w + " | 1.5 | x\nrow " + "рст"_w + " | 2 | " +
                                   "АБВ"_w + "\nrow " + "рст"_w + " | 1.5 | x\n";
  TDBFBase tables(rt), others(rt);
  ASSERT_TRUE(tables.OpenTables(false, {Table("docs/TEXTS.DBF", description)}, ""));
  ASSERT_TRUE(
      others.OpenTables(false, {Table("docs/OTHER.DBF", "field TEXT C 10\nfield SUMS N 8 2\nrow abc | 7\n")}, ""));
  TDBFFile* table = tables.MainTable();
  TDBFFile* other = others.MainTable();
  ASSERT_TRUE(table && other);
  TKutsCheck check(rt, doc);
  check.cardTable = table;
  rt.CheckState.CurrentTable = table;
  const auto reads = [&](int recNo, const std::string& text, const std::string& number) {
    SCOPED_TRACE(recNo);
    ASSERT_TRUE(check.cardTable->GoToRecord(recNo));
    EXPECT_EQ(check.Field("SUMS"), number);
    EXPECT_EQ(check.Field("TEXT"), text);
    EXPECT_EQ(rt.CheckState.LastField, "TEXT");
    EXPECT_EQ(text, Trim(check.cardTable->GetFieldText("TEXT")));
    EXPECT_EQ(number, Trim(check.cardTable->GetFieldText("SUMS")));
  };
  reads(1, "абв"_w, "1.50");
  reads(2, "абв"_w, "1.50");
  ASSERT_TRUE(table->GoToRecord(3));
  EXPECT_EQ(check.Field("FLIP"), "АБВ"_w);
  ASSERT_TRUE(table->IsDosCodePage());
  reads(4, "рст"_w, "1.50");
  // Record 1 written after it was read, then visited again.
  ASSERT_TRUE(table->GoToRecord(1));
  ASSERT_TRUE(table->SetFieldValue(*table->FindFieldRec("SUMS"), "3.25"));
  reads(1, "рст"_w, "3.25");
  reads(4, "рст"_w, "1.50");
  // Another table under check, then this one again.
  check.cardTable = other;
  rt.CheckState.CurrentTable = other;
  reads(1, "abc", "7.00");
  check.cardTable = table;
  rt.CheckState.CurrentTable = table;
  reads(2, "рст"_w, "1.50");
}

// The code page settled as DOS text by a field read on a record: a field
// read after it on the same record reads as the table now reads it, though
// its bytes are those of a record read before.
TEST_F(CardLoopTest, FieldTextsAfterTheCodePageSettlesOnTheRecord) {
  cards = {CleanCar()};
  Run();
  const std::string description = "codepage 866\nfield TEXT C 10\nfield FLIP C 10\nrow "s + "рст"_w +
                                  " | x\nrow " + "рст"_w + " | " + "АБВ"_w + "\n";
  TDBFBase tables(rt);
  ASSERT_TRUE(tables.OpenTables(false, {Table("docs/FLIPS.DBF", description)}, ""));
  TDBFFile* table = tables.MainTable();
  ASSERT_NE(table, nullptr);
  TKutsCheck check(rt, doc);
  check.cardTable = table;
  rt.CheckState.CurrentTable = table;
  ASSERT_TRUE(table->GoToRecord(1));
  EXPECT_EQ(check.Field("TEXT"), "абв"_w);
  ASSERT_TRUE(table->GoToRecord(2));
  EXPECT_EQ(check.Field("FLIP"), "АБВ"_w);
  ASSERT_TRUE(table->IsDosCodePage());
  EXPECT_EQ(check.Field("TEXT"), Trim(table->GetFieldText("TEXT")));
  EXPECT_EQ(check.Field("TEXT"), "рст"_w);
}

// Long values (17 to 40 bytes) on record after record: a value that differs
// from the one read on the record before in any single byte reads anew, one
// of the same bytes as it read there; each as the table reads it.
TEST_F(CardLoopTest, LongFieldTextsFollowEveryByte) {
  cards = {CleanCar()};
  Run();
  const std::vector<int> lengths = {17, 24, 31, 32, 33, 40};
  std::string description;
  for (const int length : lengths)
    description += "field L" + IntToStr(length) + " C " + IntToStr(length) + "\n";
  // Row 1 of x's; then per position one row with a 'y' there and one of x's
  // again (positions past a field's length leave it as the row before).
  const auto row = [&](int changed) {
    std::string text = "row";
    for (std::size_t k = 0; k < lengths.size(); ++k) {
      std::string value(static_cast<std::size_t>(lengths[k]), 'x');
      if (changed >= 0 && changed < lengths[k]) value[static_cast<std::size_t>(changed)] = 'y';
      text += (k ? " | " : " ") + value;
    }
    return text + "\n";
  };
  description += row(-1);
  for (int at = 0; at < 40; ++at) description += row(at) + row(-1);
  TDBFBase tables(rt);
  ASSERT_TRUE(tables.OpenTables(false, {Table("docs/LONG.DBF", description)}, ""));
  TDBFFile* table = tables.MainTable();
  ASSERT_NE(table, nullptr);
  TKutsCheck check(rt, doc);
  check.cardTable = table;
  rt.CheckState.CurrentTable = table;
  for (int recNo = 1; recNo <= table->RecordCount(); ++recNo) {
    ASSERT_TRUE(table->GoToRecord(recNo));
    for (const int length : lengths) {
      const std::string name = "L" + IntToStr(length);
      SCOPED_TRACE(name + " " + IntToStr(recNo));
      EXPECT_EQ(check.Field(name), Trim(table->GetFieldText(name)));
      EXPECT_EQ(rt.CheckState.LastField, name);
    }
  }
}

// A record made current by its number, then none (a number past the last
// record leaves the number as it was), then again: a field not read before
// reads as the table reads it each time, whether the visit began with the
// record current or not.
TEST_F(CardLoopTest, FieldTextsWithoutACurrentRecord) {
  cards = {CleanCar()};
  Run();
  TDBFBase tables(rt);
  ASSERT_TRUE(tables.OpenTables(false,
                                {Table("docs/SOME.DBF",
                                       "field F0 C 4\nfield F1 C 4\nfield F2 C 4\nfield F3 C 4\n"
                                       "row a0 | a1 | a2 | a3\nrow b0 | b1 | b2 | b3\n")},
                                ""));
  TDBFFile* table = tables.MainTable();
  ASSERT_NE(table, nullptr);
  TKutsCheck check(rt, doc);
  check.cardTable = table;
  rt.CheckState.CurrentTable = table;
  const auto reads = [&](const char* name, const std::string& expected) {
    SCOPED_TRACE(name);
    EXPECT_EQ(check.Field(name), expected);
    EXPECT_EQ(expected, Trim(table->GetFieldText(name)));
  };
  // The visit begins with record 2 current.
  ASSERT_TRUE(table->GoToRecord(2));
  reads("F0", "b0");
  ASSERT_FALSE(table->GoToRecord(3));
  ASSERT_EQ(table->RecNo(), 2);
  reads("F1", "NOT_FOUND");
  ASSERT_TRUE(table->GoToRecord(2));
  reads("F2", "b2");
  // The visit of record 1 begins with no record current.
  ASSERT_TRUE(table->GoToRecord(1));
  ASSERT_FALSE(table->GoToRecord(0));
  ASSERT_EQ(table->RecNo(), 1);
  reads("F0", "NOT_FOUND");
  ASSERT_TRUE(table->GoToRecord(1));
  reads("F1", "a1");
  reads("F3", "a3");
}

// The declaration's vehicle row read beside the card: row after row, each
// field reads as the table reads it, whether its bytes are those of the row
// read before or not, with the card's own fields read in between; a row
// written reads anew.
TEST_F(CardLoopTest, DeclarationRowFieldsFollowTheRowBytes) {
  cards = {CleanCar()};
  Run();
  TDBFBase declTables(rt), cardTables(rt);
  ASSERT_TRUE(declTables.OpenTables(
      false,
      {Table("docs/ROWS.DBF", "field G32 N 4\nfield NDV C 10\nfield OBEM N 8\nfield PRIM N 8 2\n"
                              "row 1 | a1 | 1500 | 55.2\nrow 1 | a2 | 1500 | 55.2\nrow 2 | a2 | 1600 | \\s\n"
                              "row 3 | "s + "ДВИГ"_w + " | 1600 | 1\n")},
      ""));
  ASSERT_TRUE(cardTables.OpenTables(false, {Table("docs/CARDS.DBF", "field NDV C 10\nrow card\n")}, ""));
  TDBFFile* rows = declTables.MainTable();
  TDBFFile* card = cardTables.MainTable();
  ASSERT_TRUE(rows && card && card->GoToRecord(1));
  TKutsCheck check(rt, doc);
  check.cardTable = card;
  rt.CheckState.CurrentTable = card;
  check.declRows.Build(rows);
  const auto reads = [&](int row) {
    SCOPED_TRACE(row);
    check.declVehicleRow = row;
    for (const char* name : {"G32", "NDV", "OBEM", "PRIM", "NONE"}) {
      const std::string text = check.DeclField(name);
      ASSERT_TRUE(rows->GoToRecord(row));
      EXPECT_EQ(text, rows->HasField(name) ? Trim(rows->GetFieldText(name)) : std::string()) << name;
      EXPECT_EQ(check.Field("NDV"), "card");
    }
  };
  for (const int row : {1, 2, 3, 4, 2, 1, 1})
    reads(row);
  // A name written as a literal, at another place, or formed: the same field.
  static constexpr char kEngineName[] = "NDV";
  for (const int row : {1, 3, 2}) {
    check.declVehicleRow = row;
    ASSERT_TRUE(rows->GoToRecord(row));
    const std::string engine = Trim(rows->GetFieldText("NDV"));
    EXPECT_EQ(check.DeclField("NDV"), engine);
    EXPECT_EQ(check.DeclField(kEngineName), engine);
    EXPECT_EQ(check.DeclField(std::string("ND") + "V"), engine);
    EXPECT_EQ(check.DeclField("OBEM"), Trim(rows->GetFieldText("OBEM")));
    EXPECT_EQ(check.DeclField("NONE"), "");
  }
  ASSERT_TRUE(rows->GoToRecord(1));
  ASSERT_TRUE(rows->SetFieldValue(*rows->FindFieldRec("NDV"), "b1"));
  reads(1);
  EXPECT_EQ(check.DeclField("NDV"), "b1");
  check.declVehicleRow = 0;
  EXPECT_EQ(check.DeclField("NDV"), "");
}

// A name asked from one place reads the field of that name in the table the
// rows were last built of: tables whose fields lie in another order, a
// table without it, none at all.
TEST_F(CardLoopTest, DeclarationRowFieldOfTheTableBuiltLast) {
  cards = {CleanCar()};
  Run();
  TDBFBase first(rt), second(rt), third(rt);
  ASSERT_TRUE(first.OpenTables(false, {Table("docs/ROWSA.DBF", "field NDV C 10\nfield NSH C 10\nrow a1 | b1\n")}, ""));
  ASSERT_TRUE(second.OpenTables(false, {Table("docs/ROWSB.DBF", "field NSH C 10\nfield X C 2\nfield NDV C 10\nrow b2 | x | a2\n")}, ""));
  ASSERT_TRUE(third.OpenTables(false, {Table("docs/ROWSC.DBF", "field NSH C 10\nrow b3\n")}, ""));
  TKutsCheck check(rt, doc);
  check.declVehicleRow = 1;
  const auto engineAndChassis = [&] { return check.DeclField("NDV") + "/" + check.DeclField("NSH"); };
  const struct {
    TDBFFile* table;
    const char* expected;
  } cases[] = {{first.MainTable(), "a1/b1"}, {second.MainTable(), "a2/b2"}, {third.MainTable(), "/b3"},
               {nullptr, "/"},           {second.MainTable(), "a2/b2"}, {first.MainTable(), "a1/b1"}};
  for (const auto& c : cases) {
    check.declRows.Build(c.table);
    for (int ask = 0; ask < 2; ++ask) EXPECT_EQ(engineAndChassis(), c.expected);
  }
}

// The declaration's vehicle rows answer as the rows' texts read upper-cased
// (GetFieldText's, trimmed) and compared with the card's values upper-cased,
// in the field sets' order: a sweep of cards made of every row's values (as
// stored, lower-cased, mixed with another row's) over tables in the Windows
// and DOS code pages and one whose code page is guessed as it is read, with
// Latin and Cyrillic letters in either case, control characters, a byte of
// no code page, numbers stored in another form, more rows of one VIN than
// are weighed at once, and formed texts longer than their fields.
TEST_F(CardLoopTest, VehicleRowsAnswerAsTheRowTextsUpperCased) {
  cards = {CleanCar()};
  Run();
  std::string rows;
  const auto row = [&](const std::string& g32, const std::string& id, const std::string& ndv,
                       const std::string& nsh, const std::string& nkuz) {
    const auto cell = [](const std::string& v) { return v.empty() ? std::string("\\s") : v; };
    rows += "row " + cell(g32) + " | " + cell(id) + " | " + cell(ndv) + " | " + cell(nsh) + " | " +
            cell(nkuz) + "\n";
  };
  row("1", "xta21099073000001", "abc123", "", "xta21099073000001");
  row("1", "XTA21099073000001", "ABC123", "ш1"_w, "XTA21099073000001");
  row("2", "ёжик"_w, "Ёж"_w, "ё"_w, "ЁЖИК"_w);
  row("02", "XTA21099073000002", "7000002", "", "XTA21099073000002");
  row("3", "ab\\x01cd", "\\x01x", "x\\x01", "\\x7Fy");
  row("3", "\\xFFZ", "ffz", "\\xFF", "z");
  row("4", "", "", "", "");
  row("4", "Вин4"_w, "двиг"_w, "", "");
  for (int i = 0; i < 10; ++i) row("5", "SAMEVIN", "E" + std::to_string(i % 3), "c", i == 9 ? "LAST" : "b");
  row("6", "Ab", "x", "y", "z");
  const std::string fields =
      "field G32 N 4\nfield ID C 17\nfield NDV C 10\nfield NSH C 10\nfield NKUZ C 20\n";
  const std::string tables[] = {
      fields + rows,
      "codepage 866\nlanguage 26\n" + fields + rows,
      "codepage 866\n" + fields + rows,
      "field G32 N 4\nfield ID C 17\nfield NDV D\nfield NSH C 2\nfield NKUZ C 2\n"
      "row 1000 | XTA21099073000001 | 01.02.2003 | \\s | \\s\nrow 1000 | XTA21099073000002 | 04.05.2006 | a "
      "| b\n"
      "row 1001 | xta21099073000001 | 04.05.2006 | a | b\n",
  };
  // (Read in the order the rows are built of.)
  const std::vector<std::string> names = {"G32", "NDV", "NSH", "NKUZ", "ID"};
  int n = 0;
  for (const std::string& description : tables) {
    SCOPED_TRACE(description.substr(0, 40));
    const std::string path = Table("docs/ROWS" + std::to_string(++n) + ".DBF", description);
    // The rows built of one opening of the table, the texts read of another
    // (the code page guessed alike in both).
    TDBFBase built(rt), read(rt);
    ASSERT_TRUE(built.OpenTables(false, {path}, ""));
    ASSERT_TRUE(read.OpenTables(false, {path}, ""));
    TKutsCheck check(rt, doc);
    check.declRows.Build(built.MainTable());
    TDBFFile& table = *read.MainTable();
    struct TRow {
      int recNo;
      std::vector<std::string> texts;  // by names
    };
    std::vector<TRow> expected;
    for (int recNo = 1; recNo <= table.RecordCount(); ++recNo) {
      ASSERT_TRUE(table.GoToRecord(recNo));
      TRow r{recNo, {}};
      for (const std::string& name : names) r.texts.push_back(Trim(table.GetFieldText(name, true)));
      expected.push_back(r);
    }
    // The general route: the card's values upper-cased, the rows of its VIN
    // weighed set by set in record order.
    const auto find = [&](const std::string* goodsNo, const std::vector<std::string>& card) {
      std::vector<std::string> upper;
      for (const std::string& value : card) upper.push_back(AnsiUpperCase(value));
      const unsigned sets[] = {7, 3, 5, 4, 2, 0};
      for (const unsigned set : sets)
        for (const TRow& r : expected) {
          if (r.texts[4] != upper[0] || (goodsNo && r.texts[0] != *goodsNo)) continue;
          if ((set & 1) && r.texts[1] != upper[1]) continue;
          if ((set & 2) && r.texts[2] != upper[2]) continue;
          if ((set & 4) && r.texts[3] != upper[3]) continue;
          return r.recNo;
        }
      return 0;
    };
    int found = 0;
    for (const TRow& r : expected) {
      const std::string& goodsNo = r.texts[0];
      int first = 0;
      for (const TRow& other : expected)
        if (!first && other.texts[0] == goodsNo) first = other.recNo;
      EXPECT_EQ(check.declRows.FirstOfGoods(goodsNo), first) << goodsNo;
      const TRow& next = expected[static_cast<std::size_t>(r.recNo) % expected.size()];
      // VIN, engine, chassis, body.
      const std::vector<std::string> values = {r.texts[4], r.texts[1], r.texts[2], r.texts[3]};
      const std::vector<std::vector<std::string>> variants = {
          values,
          {AnsiLowerCase(values[0]), AnsiLowerCase(values[1]), values[2], AnsiLowerCase(values[3])},
          {values[0], "OTHER", AnsiLowerCase(values[2]), values[3]},
          {AnsiLowerCase(values[0]), values[1], next.texts[2], next.texts[3]},
          {values[0], next.texts[1], next.texts[2], values[3]},
          {values[0], "", "", ""},
      };
      const std::string otherGoods = "999";
      for (const auto& card : variants)
        for (const std::string* goods : {&goodsNo, static_cast<const std::string*>(nullptr), &otherGoods}) {
          const int answer = check.declRows.Find(goods, card[0], card[1], card[2], card[3]);
          EXPECT_EQ(answer, find(goods, card))
              << "row " << r.recNo << " " << card[0] << "/" << card[1] << "/" << card[2] << "/" << card[3]
              << " goods " << (goods ? *goods : "-");
          found += answer > 0;
        }
    }
    EXPECT_GT(found, 0);
    EXPECT_EQ(check.declRows.FirstOfGoods("77"), 0);
    EXPECT_EQ(check.declRows.Find(nullptr, "NOSUCHVIN", "", "", ""), 0);
  }
}

// The vehicle rows answer as the table was when they were built: values
// read when first asked (the identification numbers, engine, chassis and
// body numbers) are those of the rows then, whatever is written to the
// table after.
TEST_F(CardLoopTest, VehicleRowsAnswerAsTheTableWasWhenBuilt) {
  cards = {CleanCar()};
  Run();
  TDBFBase tables(rt);
  ASSERT_TRUE(tables.OpenTables(
      false,
      {Table("docs/ROWSW.DBF", "field G32 N 4\nfield ID C 17\nfield NDV C 10\nfield NSH C 10\nfield NKUZ C 20\n"
                               "row 1 | vin1 | e1 | c1 | b1\nrow 1 | VIN2 | E2 | C2 | B2\nrow 2 | VIN3 | E3 | \\s | \\s\n")},
      ""));
  TDBFFile* rows = tables.MainTable();
  ASSERT_TRUE(rows);
  TKutsCheck check(rt, doc);
  check.declRows.Build(rows);
  for (const int recNo : {1, 2, 3}) {
    ASSERT_TRUE(rows->GoToRecord(recNo));
    for (const char* name : {"ID", "NDV", "NSH", "NKUZ"}) ASSERT_TRUE(rows->SetFieldValue(*rows->FindFieldRec(name), "NEW"));
  }
  const std::string one = "1", two = "2";
  EXPECT_EQ(check.declRows.Find(&one, "VIN1", "E1", "C1", "B1"), 1);
  EXPECT_EQ(check.declRows.Find(&one, "vin2", "e2", "c2", "b2"), 2);
  EXPECT_EQ(check.declRows.Find(&two, "VIN3", "E3", "", ""), 3);
  EXPECT_EQ(check.declRows.Find(&two, "VIN3", "NEW", "NEW", "NEW"), 3);  // by the VIN alone
  EXPECT_EQ(check.declRows.Find(nullptr, "NEW", "NEW", "NEW", "NEW"), 0);
  EXPECT_EQ(check.declRows.FirstOfGoods("2"), 3);
}

// A pump that empties the lookup cache once, after a box of a card.
class EmptyCacheAfterBox : public IMessagePump {
 public:
  EmptyCacheAfterBox(TRuntime& rt, int card, std::string box) : rt_(rt), card_(card), box_(std::move(box)) {}
  void ProcessMessages() override {
    if (done_ || rt_.CheckState.GoodsNo != card_ || rt_.CheckState.BoxLabel != box_) return;
    rt_.LookupCache.Clear();
    done_ = true;
  }

 private:
  TRuntime& rt_;
  int card_;
  std::string box_;
  bool done_ = false;
};

// A pump that puts a table into its place once, at the first look from a
// card on.
class WriteTableFromCard : public IMessagePump {
 public:
  WriteTableFromCard(TRuntime& rt, int card, std::function<void()> write)
      : rt_(rt), card_(card), write_(std::move(write)) {}
  void ProcessMessages() override {
    if (done_ || rt_.CheckState.GoodsNo < card_) return;
    write_();
    done_ = true;
  }

 private:
  TRuntime& rt_;
  int card_;
  std::function<void()> write_;
  bool done_ = false;
};

// A reference not found on the first cards of a run (the vehicle tariff
// codes, asked on every card) and put into the reference folder in the
// middle of the run is found from the card it appears at: each card of the
// run finds what it finds checked alone with the table there or not yet
// there. The table's one row fits every card with another code than the
// cards', so the cards from there on have a finding the first cards lack.
TEST_F(CardLoopTest, AReferenceThatAppearsInARunIsFoundFromThatCard) {
  rt.log.Close();  // the run log has every question asked
  const std::string table = "ref/AVTOCODE.DBF";
  const auto write = [&] {
    Table(table,
          "field TYP C 2\nfield FUEL C 2\nfield WEIGTH1 C 6\nfield WEIGTH2 C 6\nfield VOL1 C 5\nfield VOL2 C 5\n"
          "field AGE1 C 2\nfield AGE2 C 2\nfield SEAT1 C 2\nfield SEAT2 C 2\nfield ECO1 C 2\nfield ECO2 C 2\n"
          "field HYBRID C 1\nfield TNVED C 10\n"
          "row - | - | - | - | - | - | - | - | - | - | - | - | - | 9999999999\n");
  };
  const std::size_t count = 9;
  for (const int from : {4, 1, 9}) {
    SCOPED_TRACE("from card " + IntToStr(from));
    FreeReferences(rt);
    std::remove(dir.File(table).c_str());
    cards.clear();
    for (std::size_t i = 0; i < count; ++i) cards.push_back(NumberedCar(i));
    rt.pump = std::make_unique<WriteTableFromCard>(rt, from, write);
    Run();
    rt.pump.reset();
    const auto run = FindingsByCard(doc, count);
    std::size_t withCode = 0;
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE("card " + IntToStr(static_cast<long long>(i) + 1));
      FreeReferences(rt);
      if (static_cast<int>(i) + 1 >= from)
        write();
      else
        std::remove(dir.File(table).c_str());
      cards = {NumberedCar(i)};
      Run();
      const auto alone = FindingsByCard(doc, 1);
      EXPECT_EQ(run[i], alone[0]);
      const bool coded = std::any_of(run[i].begin(), run[i].end(),
                                     [](const std::string& f) { return f.find(":488:9999999999:") != std::string::npos; });
      EXPECT_EQ(coded, static_cast<int>(i) + 1 >= from);
      withCode += coded;
    }
    EXPECT_EQ(withCode, count + 1 - static_cast<std::size_t>(from));
  }
}

// The card tests read the card's fields by their places, and a reference
// question asked again over the same card bytes is answered from its kept
// answer: each card of a run finds what it finds checked alone (the field,
// code, required value and message of every finding). The run's cards pass,
// fail, change and come back to their references' values (a two-box maker
// reference with Cyrillic names among them), blank and zero numbers; in a
// card table of text fields, of numeric fields, and of an older form that
// lacks fields (one box of the two-box reference among them); and with the
// lookup cache emptied in the middle of the run.
TEST_F(CardLoopTest, EachCardOfARunFindsWhatItFindsAlone) {
  rt.log.Close();  // the run log has every question asked
  const std::vector<TCard> edits = {
      {},
      {},
      {{"ZVET", "99"}},
      {},
      {{"TIPTS", "40"}},
      {{"IZGOTOV", "ТОЙОТА"_w}},
      {{"KODIZGOT", "00002"}, {"IZGOTOV", "TOYOTA"}},
      {},
      {{"KATEGTS", "b"}, {"NAMESOB", "ооо вектор"_w}},
      {{"MEST", "0"}, {"GOD", "0"}},
      {{"MEST", ""}, {"OBDVIG", "0"}},
      {{"TIPDV", "7"}, {"EKOCLASS", "0"}},
      {},
      {{"G071", "10130011"}, {"KODMRK", "999"}},
      {{"IZGOTOV", "АВТОВАЗ"_w}, {"KATEG3", "N1"}},
      {},
  };
  const auto card = [&](std::size_t i) {
    TCard made = NumberedCar(i);
    made["KATEG3"] = "M1";
    for (const auto& [field, value] : edits[i]) made[field] = value;
    return made;
  };
  const auto byCard = [&](std::size_t count) { return FindingsByCard(doc, count); };
  const std::map<std::string, std::string> numeric = {{"G32", "N 5"},     {"MEST", "N 3"},    {"GOD", "N 4"},
                                                       {"OBDVIG", "N 10"}, {"EKOCLASS", "N 3"}, {"MAXMASS", "N 10"},
                                                       {"MINMASS", "N 10"}};
  struct TForm {
    const char* Name;
    std::map<std::string, std::string> Types;
    std::set<std::string> Dropped;
    bool EmptyCache;
  };
  const std::vector<TForm> forms = {{"text", {}, {}, false},
                                    {"numeric", numeric, {}, false},
                                    {"older", {}, {"IZGOTOV", "KATEG3", "EKOCLASS", "ZVET"}, false},
                                    {"cache emptied", numeric, {}, true}};
  for (const TForm& form : forms) {
    SCOPED_TRACE(form.Name);
    fieldTypes = form.Types;
    droppedFields = form.Dropped;
    cards.clear();
    for (std::size_t i = 0; i < edits.size(); ++i) cards.push_back(card(i));
    if (form.EmptyCache) rt.pump = std::make_unique<EmptyCacheAfterBox>(rt, 8, "9");
    Run();
    rt.pump.reset();
    const auto run = byCard(edits.size());
    std::size_t total = 0;
    for (std::size_t i = 0; i < edits.size(); ++i) {
      SCOPED_TRACE("card " + IntToStr(static_cast<long long>(i) + 1));
      cards = {card(i)};
      Run();
      const auto alone = byCard(1);
      EXPECT_EQ(run[i], alone[0]);
      total += alone[0].size();
    }
    EXPECT_GE(total, 10u);
  }
}


// The main declaration's goods items by number answer every text as a map
// keyed by each item's IntToStr(GoodsNo) (the first item of a number kept)
// does: the numbers from -3 to 1100 written as IntToStr writes them, and
// texts that only read as a number (signs, leading zeros, spaces, too many
// digits) name none.
TEST(KutsGoodsByNumber, AnswersAsAMapOfTheNumbersTexts) {
  std::vector<std::unique_ptr<TGtdTovar>> goods;
  const std::vector<std::int32_t> numbers = {1, 2, 3, 7, 7, 0, -1, 1000, 2147483647, -2147483647 - 1, 5, 1};
  for (std::int32_t n = 10; n <= 60; ++n) goods.push_back(std::make_unique<TGtdTovar>()), goods.back()->GoodsNo = n;
  for (const std::int32_t n : numbers) goods.push_back(std::make_unique<TGtdTovar>()), goods.back()->GoodsNo = n;
  std::unordered_map<std::string, TGtdTovar*> map;
  for (const auto& item : goods) map.try_emplace(IntToStr(item->GoodsNo), item.get());
  TGoodsByNumber byNumber;
  byNumber.Build(goods);

  std::vector<std::string> texts = {"", "-", "+1", "01", "-0", "00", "-01", " 1", "1 ", "1.0", "1e3", "2147483648",
                                    "-2147483649", "99999999999", "2147483647", "-2147483648", "abc", "0x1"};
  for (int n = -3; n <= 1100; ++n) texts.push_back(IntToStr(n));
  for (const std::string& text : texts) {
    const auto expected = map.find(text);
    EXPECT_EQ(byNumber.Find(text), expected == map.end() ? nullptr : expected->second) << text;
  }
  // Built again of other items: none of the first ones is left.
  byNumber.Build({});
  EXPECT_EQ(byNumber.Find("1"), nullptr);
  EXPECT_EQ(TGoodsByNumber().Find("1"), nullptr);
}

namespace {

// The check window's card label as it stands after each card's first box.
class CardLabels : public IMessagePump {
 public:
  explicit CardLabels(TRuntime& rt) : rt_(rt) {}
  void ProcessMessages() override {
    if (rt_.CheckState.BoxLabel == "NGTD") Labels.push_back(CurrentCheckForm(rt_)->Label3());
  }
  std::vector<std::string> Labels;

 private:
  TRuntime& rt_;
};

}  // namespace

// Each card's label names its own goods number and card, after cards of
// goods numbers longer and shorter than its own.
TEST_F(CardLoopTest, EachCardsLabelNamesItsGoodsAndCard) {
  fieldTypes["G32"] = "C 20";
  const std::vector<std::string> numbers = {"7", "12345", "1", "", "31", "1000000000"};
  cards.clear();
  for (const std::string& g32 : numbers) {
    cards.push_back(CleanCar());
    cards.back()["G32"] = g32;
  }
  TCheckFormScope form(rt, false, "doc", "mode", "data", 1);
  auto pump = std::make_unique<CardLabels>(rt);
  CardLabels& labels = *pump;
  rt.pump = std::move(pump);
  Run();
  std::vector<std::string> expected;
  for (std::size_t n = 0; n < numbers.size(); ++n)
    expected.push_back("Товар №"_w + (numbers[n].empty() ? "0" : numbers[n]) + ", Карточка №"_w + IntToStr(n + 1));
  EXPECT_EQ(labels.Labels, expected);
  rt.pump.reset();
}
