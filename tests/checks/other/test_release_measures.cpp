// The tariff measures of the goods items of the application for release
// before the declaration: the box-44 requirements with their states, the
// military-goods setting and the question mode, spirits and goods from
// Ukraine, the controls of release for home use, inspection, the
// description list, the additional code (pipes, wines), and bad input,
// over the kit's application and the kit's tariff tables (codes of the
// kit's own rows).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "checks/other/xml/release.h"
#include "core/files/fileio.h"
#include "core/text/text.h"
#include "tests/checks/other/release_fixture.h"
#include "tests/support/kit_table.h"
#include "tests/support/temp_dir.h"
#include "tests/support/u8_text.h"
#include "tools/kitbuild/goodskit/releasekit.h"

using namespace ferian;
using ferian::testing::FindingSet;
using ferian::testing::ReleaseCheckTest;
using ferian::testing::TXmlEdit;

namespace {

// A document presented for the first goods item (an empty date leaves the element out).
TXmlEdit Presented(const std::string& code, const std::string& date = "2026-01-10",
                   const std::string& number = "77") {
  return {"+PresentedDocDetails",
          "<PresentedDocDetails><Code>" + code + "</Code><PrDocumentName>" + "ДОКУМЕНТ"_w +
              "</PrDocumentName><PrDocumentNumber>" + number + "</PrDocumentNumber>" +
              (date.empty() ? std::string() : "<PrDocumentDate>" + date + "</PrDocumentDate>") +
              "</PresentedDocDetails>"};
}

TXmlEdit GoodsCode(const char* code) {
  return {"GoodsTNVEDCode", code};
}
TXmlEdit AddCode(const char* code) {
  return {"+GoodsTNVEDCode", std::string("<CommodityAddCode>") + code + "</CommodityAddCode>"};
}

// The requirements of a goods item as "code:state:text".
std::vector<std::string> Requirements(const TGtdTovar& item) {
  std::vector<std::string> out;
  for (const TDoc44& doc : item.Docs44)
    out.push_back(doc.Code + ":" + std::to_string(doc.State) + ":" + doc.Text2);
  return out;
}

struct TRequirementCase {
  const char* name;
  std::vector<TXmlEdit> edits;
  std::set<std::string> findings;
  std::vector<std::string> docs;
  int licMil = 1;
  bool sanEpCheck = false;
};

}  // namespace

TEST_F(ReleaseCheckTest, RequirementsOfTheGoodsCode) {
  const TRequirementCase cases[] = {
      // Military and dual-use goods, by the setting.
      {"dual-use goods", {GoodsCode("0101210000")}, {"311@GOODSTNVEDCODE="}, {"01161:2:ДН"_w}},
      {"dual-use goods, check off", {GoodsCode("0101210000")}, {}, {}, 0},
      {"dual-use goods, no licence asked",
       {GoodsCode("0101210000")},
       {"311@GOODSTNVEDCODE="},
       {"01161:0:ДН"_w},
       2},
      {"dual-use goods, licence asked silently", {GoodsCode("0101210000")}, {}, {"01161:2:ДН"_w}, 3},
      // A possible answer takes no value of the row.
      {"possibly dual-use goods", {GoodsCode("0101290000")}, {"311@GOODSTNVEDCODE="}, {"01161:1:"}},
      {"possibly dual-use goods with a permit",
       {GoodsCode("0101290000"), Presented("01162")},
       {"311@GOODSTNVEDCODE="},
       {"01161:2:"}},
      {"possibly dual-use goods with a conclusion",
       {GoodsCode("0101290000"), Presented("01163")},
       {"311@GOODSTNVEDCODE="},
       {"01161:0:"}},
      // A possible requirement of an act stays as it is.
      {"possibly dual-use goods by an act",
       {GoodsCode("0105940000"), Presented("01161")},
       {"311@GOODSTNVEDCODE="},
       {"01161:1:"}},
      // Timber, veterinary control, plant health.
      {"timber", {GoodsCode("0101300000")}, {}, {"09032:2:"}},
      {"possibly timber", {GoodsCode("0101900000")}, {}, {"09032:1:"}},
      {"possibly timber with its document", {GoodsCode("0101900000"), Presented("09032")}, {}, {"09032:2:"}},
      {"veterinary goods", {GoodsCode("0102211000")}, {"690@GOODSTNVEDCODE="}, {"01201:2:"}},
      // A row for the code whose condition does not hold answers 0 and is kept.
      {"veterinary row of exports", {GoodsCode("0106190000")}, {}, {"01201:0:"}},
      {"possibly veterinary goods", {GoodsCode("0102291000")}, {"690@GOODSTNVEDCODE="}, {"01201:1:"}},
      {"possibly veterinary goods with a permit",
       {GoodsCode("0102291000"), Presented("01202")},
       {"690@GOODSTNVEDCODE="},
       {"01201:2:"}},
      {"possibly plant health", {GoodsCode("0104200000")}, {"691@GOODSTNVEDCODE="}, {"01207:1:"}},
      {"possibly plant health with its certificate",
       {GoodsCode("0104200000"), Presented("01207")},
       {},
       {"01207:2:"}},
      // Licences and quotas: a cryptography requirement continued by the licence.
      {"cryptography under licence", {GoodsCode("0102310000")}, {}, {"01011,01151,01251:1:"}},
      {"possibly under licence", {GoodsCode("0102390000")}, {}, {"01011,01151,01251:1:"}},
      {"under quota", {GoodsCode("0102900000")}, {}, {"01011,01151,01251:1:"}},
      {"organ's control", {GoodsCode("0103100000")}, {}, {"0501?:2:МИНПРОМТОРГ"_w}},
      // Technical regulations and the registrations they make needless.
      {"technical regulation", {GoodsCode("0103910000")}, {}, {"0140?:2:"}},
      {"possibly technical regulation", {GoodsCode("0103920000")}, {}, {"0140?:1:"}},
      {"possibly technical regulation with a certificate",
       {GoodsCode("0103920000"), Presented("01401")},
       {},
       {"0140?:2:"}},
      {"registrations of regulated goods",
       {GoodsCode("0104101000")},
       {"693@GOODSTNVEDCODE="},
       {"0140?:2:", "01206:2:", "01205:2:"}},
      {"registrations of regulated goods, sanitary check on",
       {GoodsCode("0104101000")},
       {"693@GOODSTNVEDCODE=", "692@GOODSTNVEDCODE="},
       {"0140?:2:", "01206:2:", "01205:2:"},
       1,
       true},
      {"registration without regulations", {GoodsCode("0104109000")}, {}, {"01206:2:"}},
      // The account of marked goods.
      {"possibly marked goods to account", {GoodsCode("0105110000")}, {}, {"01261:1:М"_w}},
      {"marked goods taken off the account",
       {GoodsCode("0105110000"), Presented("01271")},
       {},
       {"01261:0:М"_w}},
      {"marked goods on the account", {GoodsCode("0105110000"), Presented("01261")}, {}, {"01261:2:М"_w}},
      {"marked goods by an act", {GoodsCode("0105120000"), Presented("01261")}, {}, {"01261:1:М"_w}},
  };
  for (const TRequirementCase& c : cases) {
    SCOPED_TRACE(c.name);
    rt.GTDSetup.LicMil = c.licMil;
    rt.GTDSetup.SanEpCheckSert = c.sanEpCheck;
    CheckApplication(c.edits);
    EXPECT_EQ(Findings(), c.findings);
    ASSERT_FALSE(Info().Goods.empty());
    EXPECT_EQ(Requirements(*Info().Goods[0]), c.docs);
  }
}

TEST_F(ReleaseCheckTest, TheMilitaryListAsksNoQuestionUnlessTheCheckIsOn) {
  for (int licMil : {1, 2}) {
    SCOPED_TRACE(licMil);
    rt.settings.RefAskId = 1;
    rt.GTDSetup.LicMil = licMil;
    CheckApplication({GoodsCode("0101290000")});
    // The question mode comes back after the lookup.
    EXPECT_EQ(rt.settings.RefAskId, 1);
  }
}

TEST_F(ReleaseCheckTest, QuotaAndSpiritAnswersStayInTheItem) {
  CheckApplication({GoodsCode("0102900000")});
  ASSERT_FALSE(Info().Goods.empty());
  EXPECT_EQ(Info().Goods[0]->QuotaState, 2);
  ASSERT_NE(Info().Goods[0]->QuotaOrder, nullptr);
  EXPECT_EQ(Info().Goods[0]->QuotaOrder->Code, "20ps0001");

  CheckApplication({GoodsCode("0105130000")});
  EXPECT_EQ(Info().Goods[0]->ControlListState, 1);
  ASSERT_NE(Info().Goods[0]->ControlListOrder, nullptr);
  EXPECT_EQ(Info().Goods[0]->ControlListOrder->Code, "SP0001");
}

TEST_F(ReleaseCheckTest, SpiritsUkraineAndTheControlsOfImports) {
  const ferian::testing::TCase cases[] = {
      {"spirits", {GoodsCode("0105130000")}, {"235@GOODSTNVEDCODE="}},
      {"possibly spirits", {GoodsCode("0105140000")}, {"235@GOODSTNVEDCODE="}},
      {"goods of the Ukrainian list from China", {GoodsCode("0105150000")}, {}},
      {"goods of the Ukrainian list from Ukraine",
       {GoodsCode("0105150000"),
        {"OriginCountryDetails_CountryCode", "UA"},
        {"OriginCountryDetails_CountryName", "УКРАИНА"_w}},
       {"235@GOODSTNVEDCODE="}},
      {"controls of home use",
       {GoodsCode("0106110000")},
       {"647@GOODSTNVEDCODE=", "236@GOODSTNVEDCODE=", "237@GOODSTNVEDCODE=", "238@GOODSTNVEDCODE=",
        "239@GOODSTNVEDCODE=", "240@GOODSTNVEDCODE=", "241@GOODSTNVEDCODE=", "242@GOODSTNVEDCODE=",
        "244@GOODSTNVEDCODE=", "620@GOODSTNVEDCODE="}},
      {"controls of home use, veterinary certificate presented",
       {GoodsCode("0106110000"), Presented("01201")},
       {"647@GOODSTNVEDCODE=", "236@GOODSTNVEDCODE=", "237@GOODSTNVEDCODE=", "238@GOODSTNVEDCODE=",
        "239@GOODSTNVEDCODE=", "240@GOODSTNVEDCODE=", "241@GOODSTNVEDCODE=", "242@GOODSTNVEDCODE=",
        "244@GOODSTNVEDCODE="}},
      // A country row of group 01 concerns goods of the CIS only; the value
      // analysis is asked when the value control is silent.
      {"value analysis", {GoodsCode("0106120000")}, {"243@GOODSTNVEDCODE="}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckApplication(c.edits);
    EXPECT_EQ(Findings(), c.findings);
  }
  // The object text of the finding, as the message shows it.
  rt.ErrorStrings.Codes.push_back("235");
  rt.ErrorStrings.Templates.push_back("%TXT");
  rt.ErrorStrings.Levels.push_back("1");
  rt.ErrorStrings.Enabled.push_back("1");
  rt.ErrorStrings.ReindexCodes();
  CheckApplication({GoodsCode("0105130000")});
  ASSERT_NE(FindingOf(235), nullptr);
  EXPECT_NE(FindingOf(235)->Message.find("СПИРТ"_w), std::string::npos);
  ASSERT_NE(FindingOf(235)->Order, nullptr);
  EXPECT_EQ(FindingOf(235)->Order->Code, "SP0001");
  const std::uint8_t certain = FindingOf(235)->Level;
  CheckApplication({GoodsCode("0105140000")});
  ASSERT_NE(FindingOf(235), nullptr);
  EXPECT_EQ(FindingOf(235)->Message.rfind("Возможно"_w, 0), 0u);
  EXPECT_EQ(FindingOf(235)->Level, 2);
  EXPECT_NE(certain, 2);
  CheckApplication({GoodsCode("0105150000"),
                    {"OriginCountryDetails_CountryCode", "UA"},
                    {"OriginCountryDetails_CountryName", "УКРАИНА"_w}});
  ASSERT_NE(FindingOf(235), nullptr);
  EXPECT_NE(FindingOf(235)->Message.find("УКРАИНА"_w), std::string::npos);
  EXPECT_EQ(FindingOf(235)->Order->Code, "UA0001");
}

TEST_F(ReleaseCheckTest, ExportsSkipTheControlsOfImports) {
  const std::vector<TXmlEdit> exportEdits = {
      {"DepartureCountry_CountryCode", "RU"},   {"DepartureCountry_CountryName", "РОССИЯ"_w},
      {"DestinationCountry_CountryCode", "CN"}, {"DestinationCountry_CountryName", "КИТАЙ"_w},
      {"ConsignorDetails_EqualIndicator", "1"}, {"CustomsModeCode", "10"}};
  const ferian::testing::TCase cases[] = {
      {"controls of home use", {GoodsCode("0106110000")}, {}},
      {"spirits", {GoodsCode("0105130000")}, {}},
      {"permit lists", {GoodsCode("0702000001")}, {"198@GOODSTNVEDCODE="}},
      {"requirements", {GoodsCode("0102211000")}, {"690@GOODSTNVEDCODE="}},
      {"additional code", {GoodsCode("7304191000")}, {"1@COMMODITYADDCODE="}},
      // The description list belongs to procedure 40.
      {"description list", {GoodsCode("0106130000")}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TXmlEdit> edits = exportEdits;
    edits.insert(edits.end(), c.edits.begin(), c.edits.end());
    CheckApplication(edits);
    EXPECT_EQ(Findings(), c.findings);
  }
}

TEST_F(ReleaseCheckTest, DescriptionListAndAdditionalCode) {
  // A wine at a price per litre: value 90 US dollars for 100 litres, or 150.
  const auto wine = [](const char* origin, const char* originName, const char* value, const char* addCode) {
    return std::vector<TXmlEdit>{
        GoodsCode("2204210600"),
        AddCode(addCode),
        {"DepartureCountry_CountryCode", "IT"},
        {"DepartureCountry_CountryName", "ИТАЛИЯ"_w},
        {"OriginCountryDetails_CountryCode", origin},
        {"OriginCountryDetails_CountryName", originName},
        {"ValueAmount_Amount", value},
        {"InvoiceValueDetails_ValueAmount_Amount", std::string(value) == "90" ? "2590.50" : "2650.50"},
        {"+GoodsNumeric",
         "<GoodsTraceabilityMeasureDetails_GoodsQuantity>100</GoodsTraceabilityMeasureDetails_GoodsQuantity>"
         "<GoodsTraceabilityMeasureDetails_MeasureUnitQualifierCode>112"
         "</GoodsTraceabilityMeasureDetails_MeasureUnitQualifierCode>"}};
  };
  // The traceability quantity of a ten-digit code is itself a finding.
  const std::set<std::string> units = {
      "334@GOODSTRACEABILITYMEASUREDETAILS_GOODSQUANTITY=<очистить>"_w,
      "334@GOODSTRACEABILITYMEASUREDETAILS_MEASUREUNITQUALIFIERCODE=<очистить>"_w};
  const auto with = [&](std::initializer_list<const char*> more) {
    std::set<std::string> out = units;
    out.insert(more.begin(), more.end());
    return out;
  };
  const ferian::testing::TCase cases[] = {
      {"description list", {GoodsCode("0106130000")}, {"255@GOODSDESCRIPTION=ПОРОДА, ВОЗРАСТ"_w}},
      {"additional code of a listed choice missing",
       {GoodsCode("0106140000")},
       {"1@COMMODITYADDCODE=1000,2000"}},
      {"additional code of a listed choice given",
       {GoodsCode("0106140000"), AddCode("1000")},
       {"4@COMMODITYADDCODE=1000,2000"}},
      {"additional code of an unlisted code",
       {GoodsCode("0303909000"), AddCode("1234")},
       {"589@COMMODITYADDCODE=<очистить>"_w}},
      {"pipes without additional code", {GoodsCode("7304191000")}, {"1@COMMODITYADDCODE="}},
      {"pipes of their group", {GoodsCode("7304191000"), AddCode("0001")}, {}},
      {"pipes of another group", {GoodsCode("7304191000"), AddCode("0003")}, {"461@COMMODITYADDCODE="}},
      {"pipes of no group", {GoodsCode("7304191000"), AddCode("0009")}, {"4@COMMODITYADDCODE="}},
      {"wine of another additional code",
       {GoodsCode("2204210600"), AddCode("1110")},
       {"101@COMMODITYADDCODE=1190"}},
      {"cheap wine of the dispatch country", wine("IT", "ИТАЛИЯ"_w, "90", "1190"), units},
      {"cheap wine of another country", wine("FR", "ФРАНЦИЯ"_w, "90", "1190"),
       with({"594@COMMODITYADDCODE=1110"})},
      {"dearer wine", wine("IT", "ИТАЛИЯ"_w, "150", "1190"), with({"593@COMMODITYADDCODE=1900"})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckApplication(c.edits);
    EXPECT_EQ(Findings(), c.findings);
  }
  CheckApplication({GoodsCode("0106130000")});
  EXPECT_EQ(Info().Goods[0]->DetailsState, 2);
  ASSERT_NE(FindingOf(255), nullptr);
  ASSERT_NE(FindingOf(255)->Order, nullptr);
  EXPECT_EQ(FindingOf(255)->Order->Code, "19ps0001");
}

// The traceability quantity of an item is no quantity in pieces: a limit of
// the net mass per piece finds no pieces (741), however many litres are
// traced, while the wine's price per litre still divides by the litres. The
// price limits are a table of the test's own.
TEST_F(ReleaseCheckTest, TraceabilityQuantityIsNoQuantityInPieces) {
  ferian::testing::TempDir ref;
  std::filesystem::copy(rt.RefDir, ref.Path(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  ASSERT_TRUE(ferian::testing::TKitTable(
                  ferian::testing::U8(u8"codepage 866\nfield MinCode C 10\nfield MaxCode C 10\nfield Name C 200\n"
                                      u8"field Order C 20\nfield Ref C 40\nfield _date1 D\nfield _date2 D\n"
                                      u8"field Condition C 100\nfield MSG C 20\nfield Code C 10\n"
                                      u8"field Price C 40\nfield Price2 C 40\n"
                                      u8"row * | TNP | Ограничения цен и масс (тест) | TNP\n"
                                      u8"row 8471300000 | 8471300000 | Машины | TNP | | 01.01.2020 | | | | | "
                                      u8"<=0.5 КГ/ШТ |\n"))
                  .WriteDbf(ref.File("tn2price.dbf")));
  rt.RefDir = ref.Path();
  const auto traced = [](const std::string& quantity) {
    return TXmlEdit{"+GoodsNumeric",
                    "<GoodsTraceabilityMeasureDetails_GoodsQuantity>" + quantity +
                        "</GoodsTraceabilityMeasureDetails_GoodsQuantity>"
                        "<GoodsTraceabilityMeasureDetails_MeasureUnitQualifierCode>112"
                        "</GoodsTraceabilityMeasureDetails_MeasureUnitQualifierCode>"};
  };
  // The kit's first item (8471300000, net mass 1100 kg).
  for (const char* quantity : {"1000", "100000000"}) {
    SCOPED_TRACE(quantity);
    CheckApplication({GoodsCode("8471300000"), traced(quantity)});
    ASSERT_FALSE(Info().Goods.empty());
    const TGtdTovar& item = *Info().Goods[0];
    EXPECT_DOUBLE_EQ(item.TraceQty, std::stod(quantity));
    EXPECT_EQ(item.TraceUnit, "112");
    EXPECT_EQ(item.AddQty, 0);
    EXPECT_EQ(item.AddUnit, "");
    EXPECT_EQ(Findings().count("741@GOODSTNVEDCODE="), 1u);
    EXPECT_EQ(FindingOf(821), nullptr);
  }
  // Wines: 100 litres for 90 or 150 US dollars.
  const auto wine = [&](const char* value) {
    return std::vector<TXmlEdit>{GoodsCode("2204210600"),
                                 AddCode("1190"),
                                 {"DepartureCountry_CountryCode", "IT"},
                                 {"DepartureCountry_CountryName", "ИТАЛИЯ"_w},
                                 {"OriginCountryDetails_CountryCode", "IT"},
                                 {"OriginCountryDetails_CountryName", "ИТАЛИЯ"_w},
                                 {"ValueAmount_Amount", value},
                                 traced("100")};
  };
  CheckApplication(wine("90"));
  EXPECT_EQ(FindingOf(593), nullptr);
  EXPECT_EQ(FindingOf(594), nullptr);
  CheckApplication(wine("150"));
  EXPECT_EQ(Findings().count("593@COMMODITYADDCODE=1900"), 1u);
  EXPECT_EQ(FindingOf(741), nullptr);
}

TEST_F(ReleaseCheckTest, BadInputEndsInFindings) {
  // No goods items.
  CheckApplication(
      {{"GoodsItemDetails", std::nullopt}, {"GoodsItemDetails", std::nullopt}, {"GoodsQuantity", "0"}});
  EXPECT_EQ(FindingOf(17) != nullptr, true);
  EXPECT_TRUE(Info().Goods.empty());

  // A traceability quantity of 0 leaves the price per unit to the value.
  CheckApplication(
      {GoodsCode("2204210600"),
       AddCode("1190"),
       {"+GoodsNumeric",
        "<GoodsTraceabilityMeasureDetails_GoodsQuantity>0</GoodsTraceabilityMeasureDetails_GoodsQuantity>"}});
  EXPECT_EQ(Findings().count("334@GOODSTRACEABILITYMEASUREDETAILS_GOODSQUANTITY=<очистить>"_w), 1u);

  // 500 presented documents on one item: each is checked.
  std::string many;
  for (int i = 0; i < 500; ++i)
    many += "<PresentedDocDetails><Code>04021</Code><PrDocumentName>INV</PrDocumentName><PrDocumentNumber>" +
            std::to_string(i) +
            "</PrDocumentNumber><PrDocumentDate>2026-01-22</PrDocumentDate></PresentedDocDetails>";
  CheckApplication({{"+PresentedDocDetails", many}});
  std::size_t late = 0;
  for (const auto& e : ctx->Errors.DocErrors())
    if (e->Code == 157) ++late;
  EXPECT_EQ(late, 500u);
}

TEST_F(ReleaseCheckTest, TariffTablesMissingGiveFindings) {
  ferian::testing::TempDir empty;
  rt.RefDir = empty.Path();
  rt.AddRefDir.clear();
  CheckApplication({GoodsCode("0106110000")});
  // The lookups report the missing tables; the check goes through every item.
  EXPECT_NE(FindingOf(26), nullptr);
  EXPECT_EQ(Info().Goods.size(), 2u);
}

TEST_F(ReleaseCheckTest, AnApplicationMadeLargeChecksEveryItem) {
  std::string text;
  std::string error;
  ASSERT_TRUE(ExpandReleaseApplication(Application(), 7, text, error)) << error;
  ASSERT_TRUE(Check(ferian::testing::kKind, text));
  EXPECT_EQ(Info().Goods.size(), 7u);
  EXPECT_EQ(FindingOf(211), nullptr);
  EXPECT_EQ(Info().Goods[6]->GoodsNo, 7);
}

TEST_F(ReleaseCheckTest, PresentedDocumentsOfNoDateAndLicences) {
  const ferian::testing::TCase cases[] = {
      // The codes that need no date, masks included ("02*", "*99").
      {"a waybill of no kind without date", {Presented("02019", "")}, {"4@CODE="}},
      {"a document of no kind ending 99 without date", {Presented("01099", "")}, {"4@CODE="}},
      {"a document of no kind without date", {Presented("01098", "")}, {"4@CODE=", "1@PRDOCUMENTDATE="}},
      {"a dated licence of activity", {Presented("10012", "2025-01-10")}, {"4@CODE=", "629@PRDOCUMENTDATE="}},
      // A licence of the user's list, dated as there or otherwise.
      {"a licence of its date", {Presented("01011", "2025-12-15", "ЛЦ-118/2025"_w)}, {}},
      {"a licence of another date",
       {Presented("01011", "2025-12-16", "ЛЦ-118/2025"_w)},
       {"5@PRDOCUMENTDATE=15.12.2025"}},
      {"a licence not in the list", {Presented("01011", "2025-12-16", "ЛЦ-1/2025"_w)}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CheckApplication(c.edits);
    EXPECT_EQ(Findings(), c.findings);
  }
}

// A reference that cannot be read judges nothing: a missing type.dbf does
// not make the kit's procedure one of no import, a missing UEO.DBF does not
// deny the applicant's certificate; the one finding names the missing table.
// Each table in a run of its own, as the lookups are cached for the run.
namespace {

void UseRefsWithout(TRuntime& rt, const char* table, ferian::testing::TempDir& ref) {
  std::filesystem::copy(rt.RefDir, ref.Path(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  for (const auto& entry : std::filesystem::directory_iterator(ref.Path()))
    if (AnsiUpperCase(entry.path().filename().string()) == AnsiUpperCase(table)) std::filesystem::remove(entry.path());
  rt.RefDir = ref.Path();
}

}  // namespace

TEST_F(ReleaseCheckTest, MissingTypeTableLeavesTheProcedureUnjudged) {
  ferian::testing::TempDir ref;
  UseRefsWithout(rt, "type.dbf", ref);
  CheckApplication();
  EXPECT_EQ(Findings(), FindingSet({"3@CUSTOMSMODECODE="}));
}

TEST_F(ReleaseCheckTest, MissingOperatorRegisterLeavesTheCertificateUnjudged) {
  ferian::testing::TempDir ref;
  UseRefsWithout(rt, "ueo.dbf", ref);
  CheckApplication();
  EXPECT_EQ(Findings(), FindingSet({"3@DECLARANTDETAILS_REGISTERDOCUMENTIDDETAILS_REGISTRATIONNUMBERID="}));
}
