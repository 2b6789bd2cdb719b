// Countries, rates by date, price references and the archive identifier.
#include "checklib/declaration/countries.h"

#include <gtest/gtest.h>

#include "checklib/declaration/holders.h"
#include "core/dbf/dbf.h"
#include "core/refs/refdb.h"
#include "core/refs/reflookup.h"
#include "tests/core/refs/refs_fixture.h"

using namespace ferian;
using ferian::testing::RefsFixture;
using ferian::testing::U8;

namespace {

// The tests write small reference tables as text rows through the refs fixture, run the country,
// rate date, price limit and archive identifier checks on them, and compare the results or the
// findings left in the document. For countries the words of DESCR decide the group and the flags,
// so the wording of these rows is part of the expected values. The price tests replace the tariff
// lookup with a lambda over tn2price.dbf, and each call looks at the errors it has added itself.
// The archive test swaps a recording database into the runtime. Findings need their catalogue
// messages added and reindexed before the check runs.
const char8_t* const kCountries =
    u8"field CODE C 3\n"
    u8"field ALFA2 C 2\n"
    u8"field DESCR C 40\n"
    u8"row 156 | CN | развив офшор\n"
    u8"row 344 | HK | ОФФШОР\n"
    u8"row 276 | DE | EU НЕДРУЖ\n"
    u8"row 112 | BY | ТС ЕЭК СНГ РНБ\n"
    u8"row 050 | BD | НЕРАЗВ РНБ\n";

class Countries : public RefsFixture {
 protected:
  void SetUp() override { Table("ref/Countrs.dbf", U8(kCountries)); }
  // Looks the code up without a declaration header on one fixed date, so that the cases differ in
  // the code alone.
  TCountry Country(std::string_view code) {
    TCountry country;
    GetCountryInfo(rt, nullptr, code, "01.03.2024", country);
    return country;
  }
};

TEST_F(Countries, GroupsAndFlags) {
  // With the setting on, each country would come back as Rnb and the rnb column below would no
  // longer depend on the word РНБ in DESCR.
  rt.GTDSetup.RnbAll = false;
  struct Case {
    const char* code;
    const char* digital;
    int group;
    bool rnb, ts, eek, offshore, eu, unfriendly;
  };
  // РАЗВИВ gives group 3 and НЕРАЗВ group 2, while the row with СНГ gives group 1. HK has ОФФШОР
  // in its own row and still expects no offshore flag, because its groups are those of CN. XX has
  // no row: its code is kept, and the digital code, group and flags stay empty.
  const Case cases[] = {
      {"CN", "156", 3, false, false, false, false, false, false},  // lower case read upper
      {"HK", "344", 3, false, false, false, false, false, false},  // the groups of CN, its own code
      {"DE", "276", 0, false, false, false, false, true, true},
      {"BY", "112", 1, true, true, true, false, false, false},
      {"BD", "050", 2, true, false, false, false, false, false},
      {"XX", "", 0, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    const TCountry country = Country(c.code);
    EXPECT_EQ(country.Code, c.code);
    EXPECT_EQ(country.DigitalCode, c.digital) << c.code;
    EXPECT_EQ(country.Group, c.group) << c.code;
    EXPECT_EQ(country.Rnb, c.rnb) << c.code;
    EXPECT_EQ(country.Ts, c.ts) << c.code;
    EXPECT_EQ(country.Eek, c.eek) << c.code;
    EXPECT_EQ(country.Offshore, c.offshore) << c.code;
    EXPECT_EQ(country.Eu, c.eu) << c.code;
    EXPECT_EQ(country.Unfriendly, c.unfriendly) << c.code;
  }
  // An empty code is no error: the code stays empty and the country counts as Rnb even though
  // RnbAll is off.
  const TCountry none = Country("");
  EXPECT_EQ(none.Code, "");
  EXPECT_TRUE(none.Rnb);
}

// The setting wins over DESCR (DE has no РНБ) and over a missing row (XX).
TEST_F(Countries, RnbAllMarksEveryCountry) {
  rt.GTDSetup.RnbAll = true;
  EXPECT_TRUE(Country("DE").Rnb);
  EXPECT_TRUE(Country("XX").Rnb);
}

TEST_F(Countries, BoxAndDateFromTheHeaderTable) {
  Document("field G11 C 2\nfield G072 D\nfield G15A C 2\nrow HK | 15.03.2024 |\n");
  TCountry country;
  // With a header the two names are fields of it: the code HK is read from G11 and the date from
  // G072.
  GetCountryInfo(rt, docTable.get(), "G11", "G072", country);
  EXPECT_EQ(country.Code, "HK");
  EXPECT_EQ(country.DigitalCode, "344");
  // A field the header lacks holds no code; without a header the argument is the code.
  GetCountryInfo(rt, docTable.get(), "G17A", "G999", country);
  // The same object still held HK and 344 from the call before, so the empty values show that a
  // lookup without a code clears the earlier result.
  EXPECT_EQ(country.Code, "");
  EXPECT_EQ(country.DigitalCode, "");
  GetCountryInfo(rt, nullptr, "BY", "", country);
  EXPECT_EQ(country.DigitalCode, "112");
  GetCountryInfo(rt, docTable.get(), "G15A", "", country);    // an empty box
  EXPECT_EQ(country.Code, "");
  EXPECT_EQ(country.DigitalCode, "");
}

TEST(CountryRules, VatRateAndDates) {
  EXPECT_EQ(GetVatRateText("31.12.2018"), "18%");
  EXPECT_EQ(GetVatRateText("01.01.2019"), "18%");
  EXPECT_EQ(GetVatRateText("02.01.2019"), "20%");
  TRuntime rt;
  // The standard rate is state of the runtime: it is empty until SetVatRateText has been called
  // with a date, and is then read back without one.
  EXPECT_EQ(StandardVatRate(rt), "");
  SetVatRateText(rt, "15.03.2024");
  EXPECT_EQ(StandardVatRate(rt), "20%");

  // The new rules begin on 01.04.2025, that day included. IntelW switches them on for earlier
  // dates too, as the same 31.03.2025 shows after the setting is changed.
  EXPECT_FALSE(IsNewRulesDate(rt, "31.03.2025"));
  EXPECT_TRUE(IsNewRulesDate(rt, "01.04.2025"));
  rt.GTDSetup.IntelW = true;
  EXPECT_TRUE(IsNewRulesDate(rt, "31.03.2025"));

  // The word for assembly is not enough: the second text has it too, but does not say that the
  // assembly is industrial.
  EXPECT_TRUE(IsIndustrialAssembly("части для промышленной сборки моторных средств"_w));
  EXPECT_FALSE(IsIndustrialAssembly("для сборки"_w));
  // The two lists differ: 022 belongs to list B and is refused by list A.
  EXPECT_TRUE(IsFeatureCodeListA("031"));
  EXPECT_FALSE(IsFeatureCodeListA("022"));
  EXPECT_TRUE(IsFeatureCodeListB("022"));
  EXPECT_FALSE(IsFeatureCodeListB("018"));
}

// tn2price.dbf answered by commodity code, as the tariff lookups answer it.
const char8_t* const kTn2Price =
    u8"field CODE C 10\n"
    u8"field PRICE C 30\n"
    u8"field PRICE2 C 30\n"
    u8"row 0101000000 | <=100 ЕВРО/ШТ |\n"
    u8"row 0202000000 | | <2 ЕВРО/КГ\n"
    u8"row 0303000000 | <=1 КГ/ШТ |\n"
    u8"row 0404000000 | >=5 ДОЛЛ/КГ.Б. |\n"
    u8"row 0505000000 | 5 ЕВРО/КГ |\n"
    u8"row 0606000000 | <3 РУБ/Л.СП. |\n"
    u8"row 0707000000 | >=1 КГ/ШТ |\n";

// Prepares a document with one box G45, the five messages the price check can record here, round
// currency rates and a lookup over the table above. Findings then runs the check on one goods
// item.
class Tn2Price : public RefsFixture {
 protected:
  void SetUp() override {
    Table("ref/tn2price.dbf", U8(kTn2Price));
    Document("field G45 N 12 2\nrow 0\n");
    rt.NoMergeBoxes = "G45";  // every finding of the item stays for the test to read
    AddCatalogue(737, "Стоимость %S: %TXT"_w, "1");
    AddCatalogue(741, "Нет количества %S"_w, "1");
    AddCatalogue(762, "Нет количества в %TXT"_w, "2");
    AddCatalogue(781, "Стоимость %S: %TXT"_w, "2");
    AddCatalogue(821, "Масса %TXT"_w, "1");
    // Runs after the last AddCatalogue so that the index covers all five messages.
    rt.ErrorStrings.ReindexCodes();
    info.DeclDate = "15.03.2024";
    // Rates of 100 for one euro and 90 for one dollar let the limits be worked out by hand: 2 euro
    // per kg for 100 kg is 2 * 100 * 100 = 20000.
    info.EurRate = 100;
    info.EurUnits = 1;
    info.UsdRate = 90;
    info.UsdUnits = 1;
    // Stands in for the tariff lookup. It reads the asked field from the row of the commodity code
    // and returns 0 for an empty text and 2 otherwise. The order is filled in both cases, so
    // whether a finding has one is decided by the check and not by this lookup.
    lookup = [](TRuntime& r, std::string_view refName, const TGtdTovar& goods, std::string_view date,
                std::string_view field, std::string& value, TOrderPtr& order) {
      value = GetRefFieldValue(r, refName, {"Code"}, {LiteralKey(goods.TnvedCode)}, field, date);
      order = std::make_unique<TOrder>(TOrder{"21kr0001", "", "Act"});
      return value.empty() ? 0 : 2;
    };
  }
  // The codes and messages recorded for the goods item.
  std::vector<std::pair<int, std::string>> Findings(const TGtdTovar& goods) {
    // The errors of a test pile up in one document. The count taken before the call separates the
    // findings of this call from those of earlier ones.
    const std::size_t before = doc.Errors.DocErrors().size();
    CheckTn2Price(rt, info, goods, "G45", lookup);
    std::vector<std::pair<int, std::string>> found;
    for (std::size_t i = before; i < doc.Errors.DocErrors().size(); ++i)
      found.emplace_back(doc.Errors.DocErrors()[i]->Code, doc.Errors.DocErrors()[i]->Message);
    return found;
  }
  TGtdInfo info;
  TTariffValueLookup lookup;
};

// The mass per piece is written as the program writes a float: at most 15
// significant digits, however small the mass.
TEST_F(Tn2Price, MassPerPieceAsAFloatText) {
  struct TCase {
    double netMass;
    double pieces;
    const char* text;
  };
  // Leading zeros are not significant digits, so 0.01 / 3 is written with fifteen threes after
  // "0.00". 0.9 / 7 = 0.1285714285714285... is rounded in its fifteenth digit to
  // 0.128571428571429. All four masses are below 1 kg and break the limit.
  const TCase cases[] = {
      {0.5, 1, "0.5"},
      {0.01, 3, "0.00333333333333333"},
      {0.001, 3, "0.000333333333333333"},
      {0.9, 7, "0.128571428571429"},
  };
  for (const TCase& c : cases) {
    TGtdTovar goods;
    goods.TnvedCode = "0707000000";  // at least 1 kg per piece
    goods.NetMass = c.netMass;
    goods.AddQty = c.pieces;
    const auto found = Findings(goods);
    // An ASSERT, because the lines below read found[0], which does not exist when nothing was
    // found.
    ASSERT_EQ(found.size(), 1u) << c.text;
    EXPECT_EQ(found[0].first, 821);
    EXPECT_NE(found[0].second.find(">=1 КГ/ШТ, в товаре - "_w + std::string(c.text) + "КГ/ШТ"_w), std::string::npos)
        << Win1251ToUtf8(found[0].second);
  }
}

// Walks through the rows of the price table. The goods item is reused between steps, and is reset
// to an empty one where quantities of the step before would disturb the next.
TEST_F(Tn2Price, LimitsAndTheirTexts) {
  TGtdTovar goods;
  goods.TnvedCode = "0101000000";
  goods.CustomsValue = 5000;
  goods.NetMass = 10;
  goods.Qty2 = 3;
  // The item has a quantity of 3, but in unit 112 and not in pieces, so a limit per piece cannot
  // be worked out and 762 is recorded instead of a price finding.
  goods.Unit2 = "112";
  auto found = Findings(goods);  // no quantity in pieces
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, 762);
  EXPECT_NE(found[0].second.find("ШТ"_w), std::string::npos);
  // Finding 762 keeps the order that the lookup supplied, unlike 737 further down.
  ASSERT_NE(doc.Errors.DocErrors().back()->Order, nullptr);

  goods.Unit2 = "796";  // 3 pieces: limit 100 * 100 * 3 = 30000, 5000 is below it
  EXPECT_TRUE(Findings(goods).empty());
  // One above the limit of 30000 is enough to break "<=100 ЕВРО/ШТ".
  goods.CustomsValue = 30001;
  found = Findings(goods);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, 737);
  EXPECT_NE(found[0].second.find("<=100 ЕВРО/ШТ"_w), std::string::npos);
  EXPECT_EQ(doc.Errors.DocErrors().back()->Order, nullptr);  // 737 carries no link

  goods = TGtdTovar{};
  // The limit stands in PRICE2 and PRICE is empty, which is why the finding is 781 and not 737.
  goods.TnvedCode = "0202000000";  // Price2: 2 euro per kg of 100 kg = 20000
  goods.NetMass = 100;
  goods.CustomsValue = 25000;
  found = Findings(goods);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, 781);
  // "2.5978" is two values side by side: 25000 for 100 kg is 250 per kg, or 2.5 euro at the rate
  // of 100, and the currency code 978 follows without a blank.
  EXPECT_NE(found[0].second.find("<2 ЕВРО/КГ, в товаре - 2.5978/КГ"_w), std::string::npos);
  goods.CustomsValue = 19999.99;
  EXPECT_TRUE(Findings(goods).empty());

  goods = TGtdTovar{};
  goods.TnvedCode = "0303000000";  // 1 kg per piece at most
  // 10 kg in 5 pieces is 2 kg per piece, above the limit of 1. No customs value is set, so a limit
  // on mass does not depend on one.
  goods.NetMass = 10;
  goods.AddQty = 5;
  found = Findings(goods);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, 821);
  EXPECT_NE(found[0].second.find("<=1 КГ/ШТ, в товаре - 2КГ/ШТ"_w), std::string::npos);
  goods.NetMassNoPack = 4;  // the second net mass counts: 0.8 per piece
  EXPECT_TRUE(Findings(goods).empty());
  // Without a number of pieces there is no mass per piece to compare, and 741 is recorded instead
  // of 821.
  goods.AddQty = 0;
  found = Findings(goods);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, 741);

  goods = TGtdTovar{};
  goods.TnvedCode = "0404000000";  // at least 5 dollars per kg gross: 5 * 90 * 20 = 9000
  goods.GrossMass = 20;
  // One below the 9000 that the row demands. The unit КГ.Б. takes the gross mass, since no net
  // mass is set here.
  goods.CustomsValue = 8999;
  found = Findings(goods);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, 737);

  goods.TnvedCode = "0505000000";  // no operator never breaks the limit
  goods.NetMass = 1;
  // 5 euro for 1 kg would be 500, far from the value of 1, and still nothing is found.
  goods.CustomsValue = 1;
  EXPECT_TRUE(Findings(goods).empty());

  goods = TGtdTovar{};
  goods.TnvedCode = "0606000000";  // litres of pure alcohol in the third quantity
  goods.Qty3 = 10;
  goods.Unit3 = "831";
  // The limit is 3 roubles * 10 litres = 30, with no rate applied. The value equals it, and "<"
  // does not allow equality, so the limit is broken.
  goods.CustomsValue = 30;
  found = Findings(goods);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].first, 737);

  goods.TnvedCode = "9999999999";  // no row
  EXPECT_TRUE(Findings(goods).empty());
  // The customs value is tested before the quantity: the item has no pieces either, yet 762 is not
  // recorded.
  goods.CustomsValue = 0;
  goods.TnvedCode = "0101000000";  // no customs value: nothing to compare
  EXPECT_TRUE(Findings(goods).empty());

  // The tariff lookup gives the row's text as written: "кг/шт" in small
  // letters is no mass per piece, nor a limit (it names no currency).
  lookup = [](TRuntime&, std::string_view, const TGtdTovar&, std::string_view, std::string_view field,
              std::string& value, TOrderPtr& order) {
    // This lookup ignores the commodity code, so the item below can leave it empty. For the second
    // price field it answers with an empty text.
    value = field == "Price" ? "<=1 кг/шт"_w : "";
    order = std::make_unique<TOrder>(TOrder{"21kr0001", "", "Act"});
    return value.empty() ? 0 : 2;
  };
  goods = TGtdTovar{};
  // 10 kg in 5 pieces is 2 kg per piece, which would break "<=1" if the text were read as a mass
  // limit. The empty result therefore shows that it is not.
  goods.NetMass = 10;
  goods.AddQty = 5;
  goods.CustomsValue = 100;
  EXPECT_TRUE(Findings(goods).empty());
}

// A database whose answer the test sets beforehand. It keeps the last question as
// "document.field", so the test can see which identifier and which field were asked for.
class ArchiveDatabase : public TDisconnectedDeclDatabase {
 public:
  std::string GetDocsField(TRuntime&, std::string_view docId, std::string_view field) override {
    asked = std::string(docId) + "." + std::string(field);
    return answer;
  }
  std::string answer;
  std::string asked;
};

TEST_F(Countries, ArchiveIdentifier) {
  Document("field G442 C 40\nrow 1\n");
  rt.NoMergeBoxes = "G442";
  AddCatalogue(607, "Нет архивного идентификатора"_w, "1");
  AddCatalogue(608, "Неверный архивный идентификатор"_w, "1");
  rt.ErrorStrings.ReindexCodes();
  const std::string guid = "0f8fad5b-d9cb-469f-a165-70867728950e";
  EXPECT_EQ(CheckArchDocId(rt, true, guid + ".xml"), 607);  // disconnected: no identifier
  auto database = std::make_unique<ArchiveDatabase>();
  // The reference is taken before the pointer is moved into the runtime. The move hands over
  // ownership but leaves the object where it is, so the test can go on setting answers.
  ArchiveDatabase& archive = *database;
  rt.DeclDatabase = std::move(database);
  archive.answer = "123";
  EXPECT_EQ(CheckArchDocId(rt, true, "{" + guid + "}.xml"), 608);
  // The braces and the ".xml" are removed from the name before the database is asked.
  EXPECT_EQ(archive.asked, guid + ".ARCHDOCID");
  archive.answer = "{7c9e6679-7425-40de-944b-e07fc1f90ae7}";
  EXPECT_EQ(CheckArchDocId(rt, true, guid), 0);
  archive.answer = "";
  // With false as the second argument the code is returned but no finding is recorded: four calls
  // were made, and the document holds the two findings of the first two.
  EXPECT_EQ(CheckArchDocId(rt, false, guid), 607);
  ASSERT_EQ(doc.Errors.DocErrors().size(), 2u);
  EXPECT_EQ(doc.Errors.DocError(0).Code, 607);
  // The finding holds the bare identifier, although the call was given the name with ".xml".
  EXPECT_EQ(doc.Errors.DocError(0).Ed2Id, guid);
  EXPECT_EQ(doc.Errors.DocError(1).Code, 608);
}

TEST(CheckContext, LinkedDocuments) {
  TRuntime rt;
  EXPECT_FALSE(IsLinkedDocCheck(rt));
  TCheckDoc main;
  main.KindCode = "GTD";
  TCheckDoc linked;
  linked.Parent = &main;
  rt.CheckState.CurrentDoc = &main;
  // A current document without a parent is a main document. The first check above shows that
  // having no current document at all also counts as not linked.
  EXPECT_FALSE(IsLinkedDocCheck(rt));
  rt.CheckState.CurrentDoc = &linked;
  EXPECT_TRUE(IsLinkedDocCheck(rt));
  EXPECT_TRUE(IsLinkedToGtd(rt));
  // The kind is read from the parent at the time of the call, so changing it turns the answer for
  // the same linked document.
  main.KindCode = "TD1";
  EXPECT_FALSE(IsLinkedToGtd(rt));
}

}  // namespace
