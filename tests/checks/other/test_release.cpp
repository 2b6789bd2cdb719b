// The application for release before the declaration through the XML
// document driver: the holder it fills, the rates, the main data and the
// parties, over an application of our own edited per case.
#include <gtest/gtest.h>

#include "checklib/declaration/holders.h"
#include "checklib/numbers/chartests.h"
#include "core/refs/refdb.h"
#include "checks/other/xml/release.h"
#include "core/startup/userio.h"
#include "core/text/datetime.h"
#include "core/text/textutil.h"
#include "core/zorvel/zrvsetup.h"
#include "tests/checks/other/release_fixture.h"
#include "tests/support/authority_date_cases.h"
#include "tests/support/phone_cases.h"
#include "tests/support/representative_cases.h"
#include "tests/support/served_operator_register.h"
#include "tests/support/families.h"
#include "tests/support/u8_text.h"

using namespace ferian;
using ferian::testing::FederalCityCases;
using ferian::testing::FindingSet;
using ferian::testing::DirectorCases;
using ferian::testing::TDirectorCase;
using ferian::testing::TFederalCityCase;
using ferian::testing::U8;
using ferian::testing::TXmlEdit;
using ferian::testing::TServedOperatorRegister;
using ferian::testing::TServedRegister;

using ferian::testing::ReleaseCheckTest;
using ferian::testing::TCase;
using ferian::testing::kKind;

TEST_F(ReleaseCheckTest, TheKitsApplicationHasItsTwoFaults) {
  std::string text;
  // The kit's file is read into text, and both steps are ASSERTs because the findings compared
  // below mean nothing if the file could not be read or the document was not checked.
  ASSERT_TRUE(ReadWholeFile(ferian::testing::SampleKitDir() + "docs/arg1/application.xml", text));
  ASSERT_TRUE(Check(kKind, text));
  // Each finding is written as its code, "@", the box and, after "=", the value the check
  // required, so 101@GOODSQUANTITY=2 says that a quantity of 2 was wanted. The text after "="
  // stays empty where the check names no required value. The whole set is compared, so an
  // unexpected finding fails the test just as a missing one does, while two equal findings would
  // count as one.
  EXPECT_EQ(Findings(), FindingSet({"101@GOODSQUANTITY=2",
                                    "157@SIGNATORYREPRESENTATIVEDETAILS_REPRESENTATIVECONTRACTDETAILS_PRDOCUMENTDATE="
                                    "20.01.2026",
                                    "211@GOODSNUMERIC=2", "157@PRDOCUMENTDATE=19.01.2026"}));
}

TEST_F(ReleaseCheckTest, HolderOfAnImportInUsDollars) {
  CheckApplication();
  // The unedited application has to pass without a finding. The case tables below rest on this:
  // what they expect comes from a case's edits alone, so a change to the base application that
  // adds a finding breaks nearly all of them at once.
  EXPECT_TRUE(Findings().empty());
  const TGtdInfo& info = Info();
  // The direction is worked out from the countries and is no element of its own: departure from
  // China gives an import here, and the export test below gets the other value by making Russia
  // the country of departure.
  EXPECT_EQ(info.Direction, "ИМ"_w);
  EXPECT_EQ(info.Procedure, "40");
  EXPECT_EQ(info.DeclDate, "20.01.2026");
  EXPECT_EQ(info.DeliveryTermsCode, "FOB");
  EXPECT_EQ(info.DispatchCountry.Code, "CN");
  EXPECT_EQ(info.TradingCountry.Code, "CN");
  // EXPECT_DOUBLE_EQ allows the few last bits that reading a decimal text into a double may cost,
  // so 12500.5 and 78.315 are compared as numbers and not as texts.
  EXPECT_DOUBLE_EQ(info.InvoiceTotal, 12500.5);
  EXPECT_DOUBLE_EQ(info.GrossMassTotal, 1500.5);
  EXPECT_DOUBLE_EQ(info.NetMassTotal, 1380);
  EXPECT_EQ(info.CurrencyCode, "USD");
  EXPECT_EQ(info.CurrencyNumCode, "840");
  // CurrencyRate is the rate the application declares and RefCurrencyRate the one of the
  // reference. They agree here only because the application declares the reference's own 78.315;
  // the rate cases below show each of them standing in for the other.
  EXPECT_DOUBLE_EQ(info.CurrencyRate, 78.315);
  EXPECT_DOUBLE_EQ(info.RefCurrencyRate, 78.315);
  EXPECT_EQ(info.RefRateDate, "20.01.2026");
  EXPECT_DOUBLE_EQ(info.UsdRate, 78.315);
  EXPECT_DOUBLE_EQ(info.EurRate, 91.042);
  EXPECT_EQ(info.EurRateDate, "20.01.2026");
  // The sections ran on the root block and left it current.
  EXPECT_EQ(model->CurrentBlock(), model->Root());
}

// The currency is taken from the invoice value first, then from the exchange rate, and falls back
// to RUB when the code is unknown. The declared and the reference rate fill in for each other, and
// 1 is left when there is neither.
TEST_F(ReleaseCheckTest, RatesOfTheCurrencies) {
  struct TRateCase {
    const char* name;
    // An edit pairs an element's path, its levels joined by underscores, with the new text.
    // std::nullopt in place of the text makes the element absent, which the checks tell apart from
    // a wrong value.
    std::vector<TXmlEdit> edits;
    const char* currency;
    double rate;
    double refRate;
    const char* rateDate;
    const char* refRateDate;
  };
  // The rouble case edits the currency code only and leaves the rate elements as they are, yet
  // both rates must come out as 1: the currency decides, not the declared rate. For XBA, which has
  // no reference rate, the declared 12.5 is expected in both fields. With QQQ the unknown code is
  // replaced by RUB before the rates are chosen, so that case ends with the same figures as the
  // rouble one.
  const TRateCase cases[] = {
      // The national currency: every rate 1 on the document date.
      {"rouble", {{"InvoiceValueDetails_ValueAmount_CurrencyCode", "RUB"}}, "RUB", 1, 1, "20.01.2026", "20.01.2026"},
      // No rate declared: the reference rate on the document date.
      {"no declared rate", {{"InvoiceValueDetails_ExchangeRate_CurrencyRate", std::nullopt}}, "USD", 78.315, 78.315,
       "20.01.2026", "20.01.2026"},
      // A currency without reference rates: the declared rate serves both.
      {"declared only", {{"InvoiceValueDetails_ValueAmount_CurrencyCode", "XBA"},
                         {"InvoiceValueDetails_ExchangeRate_CurrencyA3Code", "XBA"},
                         {"InvoiceValueDetails_ExchangeRate_CurrencyRate", "12.5"}},
       "XBA", 12.5, 12.5, "20.01.2026", "20.01.2026"},
      // Neither: both 1, both dates the document date (never the currency number).
      {"no rate at all", {{"InvoiceValueDetails_ValueAmount_CurrencyCode", "XBA"},
                          {"InvoiceValueDetails_ExchangeRate_CurrencyA3Code", "XBA"},
                          {"InvoiceValueDetails_ExchangeRate_CurrencyRate", std::nullopt}},
       "XBA", 1, 1, "20.01.2026", "20.01.2026"},
      // An unknown currency: the national one.
      {"unknown currency", {{"InvoiceValueDetails_ValueAmount_CurrencyCode", "QQQ"}}, "RUB", 1, 1, "20.01.2026",
       "20.01.2026"},
      // Only the rate's currency given.
      {"rate currency only", {{"InvoiceValueDetails_ValueAmount_CurrencyCode", std::nullopt},
                              {"InvoiceValueDetails_ExchangeRate_CurrencyA3Code", "EUR"},
                              {"InvoiceValueDetails_ExchangeRate_CurrencyRate", "91.042"}},
       "EUR", 91.042, 91.042, "20.01.2026", "20.01.2026"},
  };
  for (const TRateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The edits go onto the base application anew for each case and do not pile up, so the cases
    // can be reordered or taken out without touching their neighbours.
    CheckApplication(c.edits);
    // The holder is read after the check of this case, since it is the check that fills it.
    const TGtdInfo& info = Info();
    EXPECT_EQ(info.CurrencyCode, c.currency);
    EXPECT_DOUBLE_EQ(info.CurrencyRate, c.rate);
    EXPECT_DOUBLE_EQ(info.RefCurrencyRate, c.refRate);
    EXPECT_EQ(info.RateDate, c.rateDate);
    EXPECT_EQ(info.RefRateDate, c.refRateDate);
    // The dollar rate and its units are filled whatever the invoice currency is, so they are
    // asserted for the rouble and unknown currency cases too. Units below 1 or a rate of 0 would
    // spoil any conversion into dollars.
    EXPECT_GE(info.UsdUnits, 1);
    EXPECT_GT(info.UsdRate, 0);
  }
}

// The end date falls in the month after the declaration: on the 15th for category 01 or an empty
// category, on the 10th for the other categories tried. Only the month and year of the date count.
// 31.12.2024 rolls over into 15.01.2025, and 31.01.2024 gives 10.02.2024 although February has no
// 31st. The function is called directly, without an application.
TEST_F(ReleaseCheckTest, ExpectedEndDate) {
  EXPECT_EQ(ReleaseExpectedEndDate("10.01.2024", "01"), "15.02.2024");
  EXPECT_EQ(ReleaseExpectedEndDate("10.01.2024", ""), "15.02.2024");
  EXPECT_EQ(ReleaseExpectedEndDate("10.01.2024", "02"), "10.02.2024");
  EXPECT_EQ(ReleaseExpectedEndDate("31.12.2024", "01"), "15.01.2025");
  EXPECT_EQ(ReleaseExpectedEndDate("31.01.2024", "03"), "10.02.2024");
}

TEST_F(ReleaseCheckTest, MainData) {
  // A case carries its edits and the full set of findings they cause. Code 1 goes with a missing
  // element, 8 with a text that is no number, 4 with a code the reference does not hold, and 101
  // with a value other than the required one. Where one change would upset a second box, the case
  // edits that box as well: the unknown category 09 also moves the end date to the 10th, and a new
  // departure country brings its own name, so that a single finding is left.
  const TCase cases[] = {
      {"goods quantity compared as a text", {{"GoodsQuantity", "02"}}, {"101@GOODSQUANTITY=2"}},
      {"goods quantity missing", {{"GoodsQuantity", std::nullopt}}, {"1@GOODSQUANTITY="}},
      {"goods quantity no number", {{"GoodsQuantity", "два"_w}}, {"8@GOODSQUANTITY="}},
      {"paper document", {{"EDocIndicatorCode", "БД"_w}}, {"101@EDOCINDICATORCODE=ЭД"_w}},
      {"no document form", {{"EDocIndicatorCode", std::nullopt}}, {"1@EDOCINDICATORCODE=ЭД"_w}},
      {"procedure not of an import", {{"CustomsModeCode", "10"}}, {"101@CUSTOMSMODECODE=40"}},
      {"previous procedure unknown", {{"PreviousCustomsModeCode", "99"}}, {"4@PREVIOUSCUSTOMSMODECODE="}},
      {"previous procedure known", {{"PreviousCustomsModeCode", "70"}}, {}},
      {"no category", {{"CategoryCode", std::nullopt}}, {"1@CATEGORYCODE=01"}},
      {"category unknown", {{"CategoryCode", "09"}, {"EndDate", "2026-02-10"}}, {"4@CATEGORYCODE="}},
      {"other category ends on the 10th", {{"CategoryCode", "02"}}, {"101@ENDDATE=10.02.2026"}},
      {"no end date", {{"EndDate", std::nullopt}}, {"1@ENDDATE=15.02.2026"}},
      {"gross mass differs", {{"UnifiedGrossMassMeasure", "1500.6"}}, {"137@UNIFIEDGROSSMASSMEASURE=1500.500"}},
      {"gross mass missing", {{"UnifiedGrossMassMeasure", std::nullopt}}, {"1@UNIFIEDGROSSMASSMEASURE=1500.500"}},
      {"gross mass no number", {{"UnifiedGrossMassMeasure", "abc"}}, {"8@UNIFIEDGROSSMASSMEASURE="}},
      {"value differs", {{"InvoiceValueDetails_ValueAmount_Amount", "12500.49"}},
       {"137@INVOICEVALUEDETAILS_VALUEAMOUNT_AMOUNT=12500.50"}},
      {"value missing", {{"InvoiceValueDetails_ValueAmount_Amount", std::nullopt}},
       {"1@INVOICEVALUEDETAILS_VALUEAMOUNT_AMOUNT=12500.50"}},
      {"currency missing", {{"InvoiceValueDetails_ValueAmount_CurrencyCode", std::nullopt}},
       {"1@INVOICEVALUEDETAILS_VALUEAMOUNT_CURRENCYCODE=USD"}},
      // A rate of 0 gives way to the reference rate, which it then differs from.
      {"rate 0", {{"InvoiceValueDetails_ExchangeRate_CurrencyRate", "0"}},
       {"101@INVOICEVALUEDETAILS_EXCHANGERATE_CURRENCYRATE=78.315"}},
      {"rate currency differs", {{"InvoiceValueDetails_ExchangeRate_CurrencyA3Code", "EUR"}},
       {"101@INVOICEVALUEDETAILS_EXCHANGERATE_CURRENCYA3CODE=USD"}},
      {"rate date differs", {{"DateCurrencyRate", "2026-01-19"}}, {"101@DATECURRENCYRATE=20.01.2026"}},
      {"rate date missing", {{"DateCurrencyRate", std::nullopt}}, {"1@DATECURRENCYRATE=20.01.2026"}},
      {"delivery terms unknown", {{"DeliveryTerms_DeliveryTermsStringCode", "XYZ"}},
       {"4@DELIVERYTERMS_DELIVERYTERMSSTRINGCODE="}},
      {"no delivery place", {{"DeliveryTerms_DeliveryPlace", std::nullopt}}, {"1@DELIVERYTERMS_DELIVERYPLACE="}},
      // The country acts of an import.
      {"departure unknown", {{"DepartureCountry_CountryCode", "00"}, {"DepartureCountry_CountryName", "НЕИЗВЕСТНА"_w}},
       {"119@G15A="}},
      {"departure EU", {{"DepartureCountry_CountryCode", "EU"}, {"DepartureCountry_CountryName", "ЕВРОСОЮЗ"_w}},
       {"118@G15A="}},
      {"departure Serbia and Montenegro",
       {{"DepartureCountry_CountryCode", "CS"}, {"DepartureCountry_CountryName", "СЕРБИЯ И ЧЕРНОГОРИЯ"_w}},
       {"119@G15A=RS"}},
      {"departure North Korea",
       {{"DepartureCountry_CountryCode", "KP"}, {"DepartureCountry_CountryName", "СЕВЕРНАЯ КОРЕЯ"_w}}, {"152@G15A="}},
      {"departure name not of the code", {{"DepartureCountry_CountryName", "ГЕРМАНИЯ"_w}},
       {"5@DEPARTURECOUNTRY_COUNTRYNAME=КИТАЙ"_w}},
      {"destination Russia in small letters", {{"DestinationCountry_CountryCode", "ru"}}, {}},
      {"destination not Russia",
       {{"DestinationCountry_CountryCode", "DE"}, {"DestinationCountry_CountryName", "ГЕРМАНИЯ"_w}},
       {"101@DESTINATIONCOUNTRY_COUNTRYCODE=RU", "101@DESTINATIONCOUNTRY_COUNTRYNAME=РОССИЯ"_w}},
      {"trading Russia", {{"TradeCountry_CountryCode", "00"}}, {"101@TRADECOUNTRY_COUNTRYCODE="}},
      {"trading EU", {{"TradeCountry_CountryCode", "EU"}}, {"118@TRADECOUNTRY_COUNTRYCODE="}},
      {"trading Serbia and Montenegro", {{"TradeCountry_CountryCode", "CS"}}, {"101@TRADECOUNTRY_COUNTRYCODE=RS"}},
      {"trading North Korea", {{"TradeCountry_CountryCode", "KP"}}, {"152@TRADECOUNTRY_COUNTRYCODE="}},
      {"trading unfriendly", {{"TradeCountry_CountryCode", "US"}}, {"188@TRADECOUNTRY_COUNTRYCODE="}},
      {"trading unknown", {{"TradeCountry_CountryCode", "ZZ"}}, {"4@TRADECOUNTRY_COUNTRYCODE="}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The required values follow from the base application. Its date of 20.01.2026 with category
    // 01 asks for 15.02.2026, and category 02 for 10.02.2026. The totals it is held against are
    // 1500.5 and 12500.5, reported with three decimals for the mass (1500.500) and two for the
    // value (12500.50). A quantity of "02" is reported although it equals 2 as a number, because
    // texts are compared.
    CheckApplication(c.edits);
    // The same country can give different codes in different boxes: CS is 119 as the country of
    // departure but 101 as the trading country, and both name RS as the successor. A change to one
    // country check should therefore not be assumed to cover the other.
    EXPECT_EQ(Findings(), c.findings);
  }
}

TEST_F(ReleaseCheckTest, LinksOfTheCountryActs) {
  // Two country acts are set off in one check, North Korea by the departure country and US by the
  // trading country. Each gives a code of its own, 152 and 188, so FindingOf can pick them out by
  // code alone.
  CheckApplication({{"DepartureCountry_CountryCode", "KP"}, {"DepartureCountry_CountryName", "СЕВЕРНАЯ КОРЕЯ"_w},
                    {"TradeCountry_CountryCode", "US"}});
  const TDocError* unfriendly = FindingOf(188);
  // The ASSERTs stop the test before the next lines follow the pointers: FindingOf gives null when
  // no finding has the code, and Order is itself a pointer that may be null.
  ASSERT_NE(unfriendly, nullptr);
  ASSERT_NE(unfriendly->Order, nullptr);
  EXPECT_EQ(unfriendly->Order->Code, "22rs0430");
  // The label names the section of the application in which the finding arose, here the main data,
  // and not the single box.
  EXPECT_EQ(unfriendly->BoxLabel, "Основные сведения"_w);
  const TDocError* korea = FindingOf(152);
  ASSERT_NE(korea, nullptr);
  ASSERT_NE(korea->Order, nullptr);
  EXPECT_EQ(korea->Order->Code, "07ukp665");
}

TEST_F(ReleaseCheckTest, AnExportFromRussia) {
  // Departure from Russia makes an export: the departure country must be
  // Russia's, the destination need not be; the consignor stands for the
  // applicant, the consignee is named.
  const std::vector<TXmlEdit> exportEdits = {
      {"DepartureCountry_CountryCode", "RU"},     {"DepartureCountry_CountryName", "РОССИЯ"_w},
      {"DestinationCountry_CountryCode", "CN"},   {"DestinationCountry_CountryName", "КИТАЙ"_w},
      {"ConsignorDetails_EqualIndicator", "1"},   {"CustomsModeCode", "10"},
  };
  // The export edits are checked by themselves first. They must give no finding, since the cases
  // below add their own edits to them and expect only what those cause.
  CheckApplication(exportEdits);
  EXPECT_EQ(Info().Direction, "ЭК"_w);
  // In an export the holder's DispatchCountry does not follow the departure element: with
  // departure RU and destination CN it reads CN, the country on the foreign side, as it does for
  // the import above.
  EXPECT_EQ(Info().DispatchCountry.Code, "CN");
  EXPECT_EQ(Findings(), FindingSet({}));

  // The first case gives up the equal indicator, so the consignor needs numbers of its own and
  // both INN and OGRN are asked for. Once a ten-digit INN is given, the KPP is asked for as well;
  // in the first case, without an INN, it is not.
  const TCase cases[] = {
      {"consignor of its own without numbers",
       {{"ConsignorDetails_EqualIndicator", "0"}},
       {"1@CONSIGNORDETAILS_RFORGANIZATIONFEATURES_INN=", "1@CONSIGNORDETAILS_RFORGANIZATIONFEATURES_OGRN="}},
      {"consignor with a ten-digit number needs its reason code",
       {{"ConsignorDetails_EqualIndicator", "0"},
        {"ConsignorDetails_RFOrganizationFeatures_INN", "5029876544"},
        {"ConsignorDetails_RFOrganizationFeatures_OGRN", "1155020011222"}},
       {"1@CONSIGNORDETAILS_RFORGANIZATIONFEATURES_KPP="}},
      {"consignee is the applicant", {{"ConsigneeDetails_EqualIndicator", "1"}},
       {"101@CONSIGNEEDETAILS_EQUALINDICATOR="}},
      {"consignee without a name", {{"ConsigneeDetails_OrganizationName", std::nullopt}},
       {"1@CONSIGNEEDETAILS_ORGANIZATIONNAME="}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TXmlEdit> edits = exportEdits;
    // The case's edits have to come after the export's. ConsignorDetails_EqualIndicator stands in
    // both lists, "1" for the export and "0" in the consignor cases, and the expected findings
    // need the later one to win.
    edits.insert(edits.end(), c.edits.begin(), c.edits.end());
    CheckApplication(edits);
    EXPECT_EQ(Findings(), c.findings);
  }
}

TEST_F(ReleaseCheckTest, ApplicantAndItsRegisterEntry) {
  // The certificate number is edited in many of the cases, so its long path is kept under a short
  // name.
  constexpr const char* number = "DeclarantDetails_RegisterDocumentIdDetails_RegistrationNumberId";
  // The applicant's INN leads to its entry in the operator register, and the certificate boxes are
  // judged by that entry. For an operating applicant the number must match: 10000/000066 is
  // answered with 10000000055, the register's number written without the slash. For the suspended
  // one, INN 7722334453, the boxes should be empty, so a leftover country gives 2, its own
  // suspended certificate 396 and an unknown number 4. The INN and OGRN are edited together there,
  // as they belong to one organisation.
  const TCase cases[] = {
      {"bad check digits", {{"DeclarantDetails_RFOrganizationFeatures_INN", "7810123452"}},
       // The register knows no operator of that number: its certificate then is not in it.
       {"9@DECLARANTDETAILS_RFORGANIZATIONFEATURES_INN=", "193@DECLARANTDETAILS_REGISTERDOCUMENTIDDETAILS_"
                                                          "REGISTRATIONNUMBERID="}},
      {"no name", {{"DeclarantDetails_OrganizationName", std::nullopt}},
       {"1@DECLARANTDETAILS_ORGANIZATIONNAME="}},
      {"bad registration number", {{"DeclarantDetails_RFOrganizationFeatures_OGRN", "1027800123451"}},
       {"9@DECLARANTDETAILS_RFORGANIZATIONFEATURES_OGRN="}},
      // A ten-digit applicant needs the consignee's reason code, whatever the direction.
      {"consignee's reason code", {{"ConsigneeDetails_RFOrganizationFeatures_KPP", std::nullopt}},
       {"1@CONSIGNEEDETAILS_RFORGANIZATIONFEATURES_KPP="}},
      // An operator in the register: the number is required, compared as 100000055.
      {"no certificate number", {{number, std::nullopt}},
       {"1@DECLARANTDETAILS_REGISTERDOCUMENTIDDETAILS_REGISTRATIONNUMBERID=10000000055"}},
      {"another certificate number", {{number, "10000/000066"}},
       {"101@DECLARANTDETAILS_REGISTERDOCUMENTIDDETAILS_REGISTRATIONNUMBERID=10000000055"}},
      {"certificate of another country", {{"DeclarantDetails_RegisterDocumentIdDetails_CountryA2Code", "BY"}},
       {"101@DECLARANTDETAILS_REGISTERDOCUMENTIDDETAILS_COUNTRYA2CODE=RU"}},
      {"no certificate kind", {{"DeclarantDetails_RegisterDocumentIdDetails_AEORegistryKindCode", std::nullopt}},
       {"1@DECLARANTDETAILS_REGISTERDOCUMENTIDDETAILS_AEOREGISTRYKINDCODE="}},
      {"certificate kind 4", {{"DeclarantDetails_RegisterDocumentIdDetails_AEORegistryKindCode", "4"}},
       {"101@DECLARANTDETAILS_REGISTERDOCUMENTIDDETAILS_AEOREGISTRYKINDCODE="}},
      // The kind is one kind: neither a list of kinds nor a mask stands for one.
      {"certificate kinds listed", {{"DeclarantDetails_RegisterDocumentIdDetails_AEORegistryKindCode", "1,2"}},
       {"101@DECLARANTDETAILS_REGISTERDOCUMENTIDDETAILS_AEOREGISTRYKINDCODE="}},
      {"certificate kind as a mask", {{"DeclarantDetails_RegisterDocumentIdDetails_AEORegistryKindCode", "*"}},
       {"101@DECLARANTDETAILS_REGISTERDOCUMENTIDDETAILS_AEOREGISTRYKINDCODE="}},
      // A suspended operator: the certificate boxes stay empty.
      {"suspended operator without certificate",
       {{"DeclarantDetails_RFOrganizationFeatures_INN", "7722334453"},
        {"DeclarantDetails_RFOrganizationFeatures_OGRN", "1177746005557"},
        {number, std::nullopt},
        {"DeclarantDetails_RegisterDocumentIdDetails_AEORegistryKindCode", std::nullopt}},
       {"2@DECLARANTDETAILS_REGISTERDOCUMENTIDDETAILS_COUNTRYA2CODE="}},
      {"suspended operator's certificate",
       {{"DeclarantDetails_RFOrganizationFeatures_INN", "7722334453"},
        {"DeclarantDetails_RFOrganizationFeatures_OGRN", "1177746005557"},
        {number, "10000/000033"}},
       {"396@DECLARANTDETAILS_REGISTERDOCUMENTIDDETAILS_REGISTRATIONNUMBERID="}},
      {"certificate unknown to the register",
       {{"DeclarantDetails_RFOrganizationFeatures_INN", "7722334453"},
        {"DeclarantDetails_RFOrganizationFeatures_OGRN", "1177746005557"},
        {number, "10000/000099"}},
       {"4@DECLARANTDETAILS_REGISTERDOCUMENTIDDETAILS_REGISTRATIONNUMBERID="}},
      {"certificate of an entry without a taxpayer",
       {{"DeclarantDetails_RFOrganizationFeatures_INN", "7722334453"},
        {"DeclarantDetails_RFOrganizationFeatures_OGRN", "1177746005557"},
        {number, "10000/000077"}},
       {"2@DECLARANTDETAILS_REGISTERDOCUMENTIDDETAILS_REGISTRATIONNUMBERID=",
        "2@DECLARANTDETAILS_REGISTERDOCUMENTIDDETAILS_COUNTRYA2CODE=",
        "2@DECLARANTDETAILS_REGISTERDOCUMENTIDDETAILS_AEOREGISTRYKINDCODE="}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the applicant cases that name another INN leave the base operator; the others keep it,
    // so a missing or different certificate number is held against that operator's own entry.
    CheckApplication(c.edits);
    EXPECT_EQ(Findings(), c.findings);
  }
}

// The register's status and holder are read as a reference row is, trimmed
// and in capitals: an operating certificate of the applicant is not reported
// as suspended (396) or as another operator's (193) for the way the register
// keeps its texts.
TEST_F(ReleaseCheckTest, RegisterTextsServedByTheDatabase) {
  struct TServedCase {
    const char* name;
    const char* number;  // a number of its own, as the lookups are cached for the run
    // The texts exactly as the database will hand them out, padding and letter case included. The
    // application's INN stays unpadded in all cases, so only the register's side varies.
    std::string holder, status;
    std::set<std::string> findings;
  };
  const TServedCase cases[] = {
      {"status in small letters", "10000/000033", "7722334453", "Действует"_w, {}},
      {"status padded", "10000/000034", "7722334453", "ДЕЙСТВУЕТ   "_w, {}},
      {"holder padded", "10000/000035", "7722334453  ", "ДЕЙСТВУЕТ"_w, {}},
      {"suspended", "10000/000036", "7722334453", "Приостановлен  "_w,
       {"396@DECLARANTDETAILS_REGISTERDOCUMENTIDDETAILS_REGISTRATIONNUMBERID="}},
  };
  // The setting carries the name of the register to be read through the database; the database
  // object that answers for it is put in place for each case below.
  rt.GTDSetup.SqlRef = "UEO";
  for (const TServedCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case installs a database with its own holder and status, and the assignment frees the
    // previous one. That alone would not be enough: with a certificate number used before, the
    // cached answer of the earlier case would come back and the new texts would go unread.
    rt.RefDatabase = std::make_unique<TServedOperatorRegister>(c.holder, c.status);
    CheckApplication({{"DeclarantDetails_RFOrganizationFeatures_INN", "7722334453"},
                      {"DeclarantDetails_RFOrganizationFeatures_OGRN", "1177746005557"},
                      {"DeclarantDetails_RegisterDocumentIdDetails_RegistrationNumberId", c.number}});
    // The padded "suspended" status must still give 396. This guards the other side of the
    // trimming: reading the texts more loosely must not make a suspended certificate pass.
    EXPECT_EQ(Findings(), c.findings);
  }
}

TEST_F(ReleaseCheckTest, CategoryOtherThanOperatorMayOmitTheCertificate) {
  // The end date is edited along with the category, because category 02 ends on the 10th;
  // otherwise 101@ENDDATE=10.02.2026 would appear. With the base category the same missing number
  // gives a finding of code 1, as the applicant cases show.
  CheckApplication({{"CategoryCode", "02"},
                    {"EndDate", "2026-02-10"},
                    {"DeclarantDetails_RegisterDocumentIdDetails_RegistrationNumberId", std::nullopt}});
  EXPECT_EQ(Findings(), FindingSet({}));
}

TEST_F(ReleaseCheckTest, GoodsLocation) {
  // The warehouse's number in its register. It is checked together with the office, the transport
  // mode and the kind of place, so the cases that change it mostly change those elements too.
  constexpr const char* warehouse = "GoodsShipmentDetails_GoodsLocationDetails_RegisterDocumentIdDetails_DocId";
  // 153@G3012=10216100 is the warehouse's own office speaking: the base warehouse belongs to
  // 10216100, so another office can bring this second finding beside the one about the office
  // itself. The case of the warehouse out of its term avoids it by moving the office to 10130010
  // and the transport mode to 30, which leaves 151 alone. A country name that does not fit the
  // address is reported on the country code, so the name for China asks for CN.
  const TCase cases[] = {
      {"an office that is no post", {{"GoodsLocationDetails_CustomsOfficeCode", "10216000"}},
       {"162@GOODSLOCATIONDETAILS_CUSTOMSOFFICECODE="}},
      {"an electronic office",
       {{"GoodsLocationDetails_CustomsOfficeCode", "10130090"}},
       {"101@GOODSLOCATIONDETAILS_CUSTOMSOFFICECODE=", "153@G3012=10216100"}},
      {"office unknown, country Russia", {{"GoodsLocationDetails_CustomsOfficeCode", "99999999"}},
       {"4@GOODSLOCATIONDETAILS_CUSTOMSOFFICECODE=", "153@G3012=10216100"}},
      {"country of the office", {{"GoodsLocationDetails_CountryCode", "BY"}},
       {"101@GOODSLOCATIONDETAILS_COUNTRYCODE=RU"}},
      {"no country", {{"GoodsLocationDetails_CountryCode", std::nullopt}}, {"1@GOODSLOCATIONDETAILS_COUNTRYCODE=RU"}},
      {"no transport mode",
       {{"GoodsLocationDetails_GoodLocationTransportMeansDetails_UnifiedTransportModeCode", std::nullopt}},
       {"1@GOODSLOCATIONDETAILS_GOODLOCATIONTRANSPORTMEANSDETAILS_UNIFIEDTRANSPORTMODECODE="}},
      // Road transport "30" of the register admits the road trains 31 and 32.
      {"road train at a road warehouse", {{"GoodsLocationDetails_GoodLocationTransportMeansDetails_UnifiedTransportModeCode", "31"}},
       {}},
      {"railway at a port warehouse",
       {{"GoodsLocationDetails_GoodLocationTransportMeansDetails_UnifiedTransportModeCode", "20"}},
       {"154@GOODSSHIPMENTDETAILS_GOODSLOCATIONDETAILS_REGISTERDOCUMENTIDDETAILS_DOCID="}},
      {"warehouse not in the register", {{warehouse, "10216/100120/99999/1"}},
       {"4@GOODSSHIPMENTDETAILS_GOODSLOCATIONDETAILS_REGISTERDOCUMENTIDDETAILS_DOCID="}},
      {"warehouse out of its term", {{warehouse, "10130/010318/10005/1"},
                                     {"GoodsLocationDetails_CustomsOfficeCode", "10130010"},
                                     {"GoodsLocationDetails_GoodLocationTransportMeansDetails_UnifiedTransportModeCode", "30"}},
       {"151@GOODSSHIPMENTDETAILS_GOODSLOCATIONDETAILS_REGISTERDOCUMENTIDDETAILS_DOCID="}},
      {"customs warehouse 21", {{"GoodsLocationDetails_GoodsLocationCode", "21"}, {warehouse, "10216/200219/10021/2"},
                                {"GoodsLocationDetails_GoodLocationTransportMeansDetails_UnifiedTransportModeCode", "20"}},
       {}},
      {"another place needs its document", {{"GoodsLocationDetails_GoodsLocationCode", "99"}},
       {"1@GOODSLOCATIONDETAILS_GOODSLOCATIONDOCDETAILS_PRDOCUMENTNUMBER=",
        "1@GOODSLOCATIONDETAILS_GOODSLOCATIONDOCDETAILS_PRDOCUMENTDATE="}},
      {"kind of place out of use", {{"GoodsLocationDetails_GoodsLocationCode", "12"},
                                    {"GoodsLocationDetails_GoodsLocationDocDetails_PrDocumentNumber", "1"},
                                    {"GoodsLocationDetails_GoodsLocationDocDetails_PrDocumentDate", "2026-01-10"}},
       {"87@GOODSLOCATIONDETAILS_GOODSLOCATIONCODE="}},
      {"no region in a federal city", {{"GoodsLocationDetails_UnifiedAddressDetails_Region", std::nullopt}},
       {"0@GOODSLOCATIONDETAILS_UNIFIEDADDRESSDETAILS_REGION="}},
      {"no region elsewhere", {{"GoodsLocationDetails_UnifiedAddressDetails_Region", std::nullopt},
                               {"GoodsLocationDetails_UnifiedAddressDetails_Town", "КРОНШТАДТ"_w}},
       {"1@GOODSLOCATIONDETAILS_UNIFIEDADDRESSDETAILS_REGION="}},
      {"the city in place of the town", {{"GoodsLocationDetails_UnifiedAddressDetails_Town", std::nullopt},
                                         {"GoodsLocationDetails_UnifiedAddressDetails_City", "МОСКВА"_w}},
       {}},
      {"neither town nor city", {{"GoodsLocationDetails_UnifiedAddressDetails_Town", std::nullopt}},
       {"1@GOODSLOCATIONDETAILS_UNIFIEDADDRESSDETAILS_TOWN="}},
      {"no street", {{"GoodsLocationDetails_UnifiedAddressDetails_StreetHouse", std::nullopt}},
       {"1@GOODSLOCATIONDETAILS_UNIFIEDADDRESSDETAILS_STREETHOUSE="}},
      {"address country name", {{"GoodsLocationDetails_UnifiedAddressDetails_CounryName", "КИТАЙ"_w}},
       {"5@GOODSLOCATIONDETAILS_UNIFIEDADDRESSDETAILS_COUNTRYCODE=CN"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A missing region is 0 when the town is a federal city and 1 elsewhere, and the city element
    // is read when there is no town. The case with neither reports the town only.
    CheckApplication(c.edits);
    EXPECT_EQ(Findings(), c.findings);
  }
}

// The region of the goods' location in a federal city, as every kind's
// address reads the city.
TEST_F(ReleaseCheckTest, GoodsLocationRegionInTheFederalCities) {
  for (const TFederalCityCase& c : FederalCityCases()) {
    SCOPED_TRACE(U8(c.city));
    // The region is taken out and the town set to the city under test, so the town alone decides
    // the outcome. The city is held as UTF-8 and converted, because the edits take Windows-1251
    // text; the trace above keeps the UTF-8 form for the test's output.
    CheckApplication({{"GoodsLocationDetails_UnifiedAddressDetails_Region", std::nullopt},
                      {"GoodsLocationDetails_UnifiedAddressDetails_Town", Utf8ToWin1251(U8(c.city))}});
    // A missing region is reported in either event; only the code differs, 0 for a federal city
    // and 1 for any other place. The std::string around the choice is needed, since two character
    // pointers cannot be added.
    EXPECT_EQ(Findings(), (std::set<std::string>{std::string(c.federal ? "0" : "1") +
                                                 "@GOODSLOCATIONDETAILS_UNIFIEDADDRESSDETAILS_REGION="}));
  }
}

TEST_F(ReleaseCheckTest, CustomsRepresentative) {
  // The prefix shared by the elements of the contract with the representative; the cases append
  // the last part of the path to it.
  const std::string contract = "SignatoryRepresentativeDetails_RepresentativeContractDetails_";
  const std::string certificate =
      "SignatoryRepresentativeDetails_BrokerRegistryDocDetails_RegisterDocumentDetails_RegistrationNumberId";
  // The certificate number finds the representative in its register, and the register's INN,
  // 7712345671, is what the contract's INN is held against, also when it is missing. The older
  // form 1234/56 is answered with the part before the slash, 1234. The dates are edited as
  // year-month-day but reported as day.month.year: a contract of 2026-01-21 is one day later than
  // the application's 20.01.2026.
  const TCase cases[] = {
      {"old form of the certificate number", {{certificate, "1234/56"}},
       {"283@SIGNATORYREPRESENTATIVEDETAILS_BROKERREGISTRYDOCDETAILS_REGISTERDOCUMENTDETAILS_REGISTRATIONNUMBERID=1234"}},
      {"not in the register", {{certificate, "4321"}},
       {"4@SIGNATORYREPRESENTATIVEDETAILS_BROKERREGISTRYDOCDETAILS_REGISTERDOCUMENTDETAILS_REGISTRATIONNUMBERID="}},
      {"another taxpayer than the register's", {{contract + "INN", "7701234560"}},
       {"5@SIGNATORYREPRESENTATIVEDETAILS_REPRESENTATIVECONTRACTDETAILS_INN=7712345671"}},
      {"no taxpayer number", {{contract + "INN", std::nullopt}},
       {"1@SIGNATORYREPRESENTATIVEDETAILS_REPRESENTATIVECONTRACTDETAILS_INN=7712345671"}},
      {"reason code of an unknown office", {{contract + "KPP", "999901001"}},
       {"110@SIGNATORYREPRESENTATIVEDETAILS_REPRESENTATIVECONTRACTDETAILS_KPP="}},
      {"short reason code", {{contract + "KPP", "77120100"}},
       {"115@SIGNATORYREPRESENTATIVEDETAILS_REPRESENTATIVECONTRACTDETAILS_KPP="}},
      {"contract of another kind", {{contract + "DocKindCode", "11001"}},
       {"101@SIGNATORYREPRESENTATIVEDETAILS_REPRESENTATIVECONTRACTDETAILS_DOCKINDCODE=11002"}},
      {"broker document of another kind",
       {{"SignatoryRepresentativeDetails_BrokerRegistryDocDetails_DocKindCode", "09035"}},
       {"101@SIGNATORYREPRESENTATIVEDETAILS_BROKERREGISTRYDOCDETAILS_DOCKINDCODE=09034"}},
      {"contract after the application", {{contract + "PrDocumentDate", "2026-01-21"}},
       {"157@SIGNATORYREPRESENTATIVEDETAILS_REPRESENTATIVECONTRACTDETAILS_PRDOCUMENTDATE=20.01.2026"}},
      // No representative: nothing of it may be filled.
      {"no representative", {{certificate, std::nullopt}, {contract + "PrDocumentNumber", std::nullopt}},
       {"2@SIGNATORYREPRESENTATIVEDETAILS_BROKERREGISTRYDOCDETAILS_DOCKINDCODE=",
        "2@SIGNATORYREPRESENTATIVEDETAILS_BROKERREGISTRYDOCDETAILS_REGISTERDOCUMENTDETAILS_COUNTRYA2CODE=",
        "2@SIGNATORYREPRESENTATIVEDETAILS_REPRESENTATIVECONTRACTDETAILS_INN=",
        "2@SIGNATORYREPRESENTATIVEDETAILS_REPRESENTATIVECONTRACTDETAILS_KPP=",
        "2@SIGNATORYREPRESENTATIVEDETAILS_REPRESENTATIVECONTRACTDETAILS_DOCKINDCODE=",
        "2@SIGNATORYREPRESENTATIVEDETAILS_REPRESENTATIVECONTRACTDETAILS_PRDOCUMENTNAME=",
        "2@SIGNATORYREPRESENTATIVEDETAILS_REPRESENTATIVECONTRACTDETAILS_PRDOCUMENTDATE="}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Taking out both the certificate number and the contract number means that there is no
    // representative. The seven elements still filled are then each reported with code 2, so an
    // element newly added to that check, if the base application fills it, has to be added to this
    // case's findings.
    CheckApplication(c.edits);
    EXPECT_EQ(Findings(), c.findings);
  }
}

TEST_F(ReleaseCheckTest, RepresentativeTaxpayerNumberAgainstTheRegister) {
  // The same cases as box 54 of a goods declaration: one finding each; a
  // number that is no whole number gets the numeric test's own finding,
  // without a text.
  const std::string inn = "SignatoryRepresentativeDetails_RepresentativeContractDetails_INN";
  for (const auto& c : ferian::testing::kRepresentativeInnCases) {
    CheckApplication({{inn, c.inn}});
    // The expected code and the presence of the register's number both come from the shared case.
    // As the loop sets no trace, the INN is streamed to tell which case failed.
    EXPECT_EQ(Findings(), std::set<std::string>{std::to_string(c.releaseCode) +
                                                "@SIGNATORYREPRESENTATIVEDETAILS_REPRESENTATIVECONTRACTDETAILS_INN=" +
                                                (c.releaseWithText ? "7712345671" : "")})
        << c.inn;
  }
  // The counterpart to the loop: the register's own number gives no finding, so the findings above
  // come from the differing numbers and not from the edit as such.
  CheckApplication({{inn, "7712345671"}});
  EXPECT_EQ(Findings(), FindingSet({}));
}

// The register's taxpayer number is read trimmed: the representative's own
// number is not reported for the padding a server gives it.
TEST_F(ReleaseCheckTest, RepresentativeRegisterServedByTheDatabase) {
  // The register's name is given twice, here and to the served register below, and has to be the
  // same in both places for this test.
  rt.GTDSetup.SqlRef = "Tampred";
  // Every licence asked is registered, its taxpayer number padded to the column's width.
  rt.RefDatabase =
      std::make_unique<TServedRegister>("Tampred", TServedRegister::TRow{{"BROKINN", "7712345671  "}});
  // The application's number has no padding while the served one ends in two spaces. Compared
  // untrimmed they would differ and give the finding for another taxpayer, code 5.
  CheckApplication({{"SignatoryRepresentativeDetails_RepresentativeContractDetails_INN", "7712345671"}});
  EXPECT_EQ(Findings(), FindingSet({}));
}

// The warehouse register served by the database gives the warehouse's
// customs office padded to the column's width: the office of another post is
// reported with the office as the register writes it.
TEST_F(ReleaseCheckTest, WarehouseRegisterServedByTheDatabase) {
  rt.GTDSetup.SqlRef = "Skl_vh";
  // The served row holds the warehouse's office with two trailing spaces, while the application
  // writes the plain eight digits.
  rt.RefDatabase = std::make_unique<TServedRegister>("Skl_vh", TServedRegister::TRow{{"Kodt", "10216100  "}});
  // The base application's office is 10216100, so it must agree with the padded text; without
  // trimming, this check would report 153.
  CheckApplication({});
  EXPECT_EQ(Findings(), FindingSet({}));
  CheckApplication({{"GoodsLocationDetails_CustomsOfficeCode", "10130010"}});
  // The required office appears in the finding without the padding. Since the texts are compared
  // whole, trailing spaces left in it would fail the test.
  EXPECT_EQ(Findings(), FindingSet({"153@G3012=10216100"}));
}

// The register of customs offices served by the database gives the office's
// country padded to the column's width: the country of the goods' location
// is compared with the country the register holds.
TEST_F(ReleaseCheckTest, OfficeRegisterServedByTheDatabase) {
  rt.GTDSetup.SqlRef = "tam";
  // The served country is "RU" with two spaces after it. The base application's RU must match it,
  // and BY must be answered with a plain RU.
  rt.RefDatabase = std::make_unique<TServedRegister>("tam", TServedRegister::TRow{{"STRANA2", "RU  "}});
  CheckApplication({});
  EXPECT_EQ(Findings(), FindingSet({}));
  CheckApplication({{"GoodsLocationDetails_CountryCode", "BY"}});
  EXPECT_EQ(Findings(), FindingSet({"101@GOODSLOCATIONDETAILS_COUNTRYCODE=RU"}));
}

TEST_F(ReleaseCheckTest, AuthorityDocumentDatesAsEveryKindReadsThem) {
  // The same cases as box 54 of a goods and of a transit declaration.
  const std::string attorney = "SignatoryPersonDetails_PowerOfAttorneyDetails_";
  for (const auto& c : ferian::testing::kAuthorityDateCases) {
    // The shared cases give the dates in another form, so IsoDate turns them into the form the
    // application's elements use. Both dates are set each time, so neither is left over from the
    // base application.
    CheckApplication({{attorney + "PrDocumentDate", ferian::testing::IsoDate(c.issue)},
                      {attorney + "DocValidityDate", ferian::testing::IsoDate(c.validity)}});
    // Only the two findings on the validity date matter here: 201 for a document that has ended
    // and 203 for a validity before the issue. The cases may cause others, such as an issue date
    // after the application, and those are passed over.
    bool ended = false, beforeIssue = false;
    for (const std::string& finding : Findings()) {
      // Searching backwards from position 0 can match at the very start only, so this asks whether
      // the finding begins with the given text. The required value behind "=" is left out of the
      // comparison.
      ended = ended || finding.rfind("201@SIGNATORYPERSONDETAILS_POWEROFATTORNEYDETAILS_DOCVALIDITYDATE", 0) == 0;
      beforeIssue =
          beforeIssue || finding.rfind("203@SIGNATORYPERSONDETAILS_POWEROFATTORNEYDETAILS_DOCVALIDITYDATE", 0) == 0;
    }
    EXPECT_EQ(ended, c.ended) << c.issue << " " << c.validity;
    EXPECT_EQ(beforeIssue, c.beforeIssue) << c.issue << " " << c.validity;
  }
}

// The authority document's kind follows from the post, as every kind reads
// it: the charter (11003) for a director acting on it, else a power of
// attorney (11004).
TEST_F(ReleaseCheckTest, DirectorOnTheCharter) {
  const std::string attorney = "SignatoryPersonDetails_PowerOfAttorneyDetails_";
  for (const TDirectorCase& c : DirectorCases()) {
    SCOPED_TRACE(U8(c.post) + " / " + U8(c.document));
    // The post and the name of the document are set together, since the kind follows from both: a
    // director whose document is not the charter still acts on a power of attorney.
    CheckApplication({{"SignatoryPersonDetails_SigningDetails_PersonPost", Utf8ToWin1251(U8(c.post))},
                      {attorney + "PrDocumentName", Utf8ToWin1251(U8(c.document))}});
    // The application declares 11004, so a director on the charter shows up as a finding that
    // requires 11003, and its absence means that the power of attorney was accepted. The set holds
    // a finding at most once, hence a count of 1 or 0. Other findings the edits may cause are not
    // looked at.
    EXPECT_EQ(Findings().count("101@SIGNATORYPERSONDETAILS_POWEROFATTORNEYDETAILS_DOCKINDCODE=11003"),
              c.onCharter ? 1u : 0u);
  }
}

TEST_F(ReleaseCheckTest, PersonWhoFilledInTheApplication) {
  const std::string attorney = "SignatoryPersonDetails_PowerOfAttorneyDetails_";
  const std::string signing = "SignatoryPersonDetails_SigningDetails_";
  // A missing authority kind is answered with the required kind, 101 with 11004, and not with the
  // plain code 1. A validity of 2025-11-30 gives only 201, as the document has already ended on
  // 20.01.2026. The validity may be absent for the charter but not for a power of attorney; the
  // charter case therefore also sets the kind to 11003, or the kind itself would be reported. The
  // short phone passes because the normalising of phone numbers is off by default.
  const TCase cases[] = {
      {"a director on the charter", {{signing + "PersonPost", "ГЕНЕРАЛЬНЫЙ ДИРЕКТОР"_w},
                                     {attorney + "PrDocumentName", "УСТАВ"_w}},
       {"101@SIGNATORYPERSONDETAILS_POWEROFATTORNEYDETAILS_DOCKINDCODE=11003"}},
      {"a director on a power of attorney", {{signing + "PersonPost", "ДИРЕКТОР ФИЛИАЛА"_w}}, {}},
      {"no authority kind", {{attorney + "DocKindCode", std::nullopt}},
       {"101@SIGNATORYPERSONDETAILS_POWEROFATTORNEYDETAILS_DOCKINDCODE=11004"}},
      {"power of attorney after the application", {{attorney + "PrDocumentDate", "2026-01-21"}},
       {"157@SIGNATORYPERSONDETAILS_POWEROFATTORNEYDETAILS_PRDOCUMENTDATE=20.01.2026"}},
      {"power of attorney expired", {{attorney + "DocValidityDate", "2026-01-19"}},
       {"201@SIGNATORYPERSONDETAILS_POWEROFATTORNEYDETAILS_DOCVALIDITYDATE=20.01.2026"}},
      {"validity before issue", {{attorney + "DocValidityDate", "2025-11-30"}},
       {"201@SIGNATORYPERSONDETAILS_POWEROFATTORNEYDETAILS_DOCVALIDITYDATE=20.01.2026"}},
      {"no validity of a power of attorney", {{attorney + "DocValidityDate", std::nullopt}},
       {"1@SIGNATORYPERSONDETAILS_POWEROFATTORNEYDETAILS_DOCVALIDITYDATE="}},
      {"no validity of the charter", {{signing + "PersonPost", "ДИРЕКТОР"_w}, {attorney + "PrDocumentName", "УСТАВ"_w},
                                      {attorney + "DocKindCode", "11003"}, {attorney + "DocValidityDate", std::nullopt}},
       {}},
      {"no post", {{signing + "PersonPost", std::nullopt}}, {"1@SIGNATORYPERSONDETAILS_SIGNINGDETAILS_PERSONPOST="}},
      {"no phone", {{signing + "CommunicationDetails_Phone", std::nullopt}},
       {"1@SIGNATORYPERSONDETAILS_SIGNINGDETAILS_COMMUNICATIONDETAILS_PHONE="}},
      {"a short phone is not checked by default", {{signing + "CommunicationDetails_Phone", "555-12-34"}}, {}},
      {"signed on another day", {{signing + "SigningDate", "2026-01-19"}},
       {"141@SIGNATORYPERSONDETAILS_SIGNINGDETAILS_SIGNINGDATE=20.01.2026"}},
      {"not signed", {{signing + "SigningDate", std::nullopt}},
       {"1@SIGNATORYPERSONDETAILS_SIGNINGDETAILS_SIGNINGDATE=20.01.2026"}},
      {"identity document issued later",
       {{"SignatoryPersonDetails_SignatoryPersonIdentityDetails_IdentityCardDate", "2026-02-01"}},
       {"157@SIGNATORYPERSONDETAILS_SIGNATORYPERSONIDENTITYDETAILS_IDENTITYCARDDATE=20.01.2026"}},
      {"identity document without issuer",
       {{"SignatoryPersonDetails_SignatoryPersonIdentityDetails_OrganizationName", std::nullopt}},
       {"1@SIGNATORYPERSONDETAILS_SIGNATORYPERSONIDENTITYDETAILS_ORGANIZATIONNAME="}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    CheckApplication(c.edits);
    EXPECT_EQ(Findings(), c.findings);
  }
}

TEST_F(ReleaseCheckTest, PhoneListWhenNumbersAreNormalised) {
  // The phone lists of the goods declaration's box 54, with the
  // application's own reading of an extension (it holds digits).
  rt.GTDSetup.NormPhoneNums = true;
  const std::string phonePath = "SignatoryPersonDetails_SigningDetails_CommunicationDetails_Phone";
  for (const auto& c : ferian::testing::kPhoneCases) {
    // The case holds its text as UTF-8 bytes. The cast only views them as char, and the conversion
    // then gives the Windows-1251 text that both the function and the edit take.
    const std::string phones = Utf8ToWin1251(reinterpret_cast<const char*>(c.phones));
    // Each list is tried twice, once on the function itself and once through the whole application
    // below, so a failure shows whether the reading of the list or its use in the section is at
    // fault.
    EXPECT_EQ(PhoneListValid(phones, TPhoneExtension::WithDigits), c.releaseValid) << Win1251ToUtf8(phones);
    CheckApplication({{phonePath, phones}});
    EXPECT_EQ(Findings(), c.releaseValid
                              ? FindingSet({})
                              : FindingSet({"404@SIGNATORYPERSONDETAILS_SIGNINGDETAILS_COMMUNICATIONDETAILS_PHONE="}))
        << Win1251ToUtf8(phones);
  }
  // An empty list counts as valid in form. A phone that is missing altogether is reported
  // separately with code 1.
  EXPECT_TRUE(PhoneListValid("", TPhoneExtension::WithDigits));

  rt.GTDSetup.NormPhoneNums = true;
  const std::string phone = "SignatoryPersonDetails_SigningDetails_CommunicationDetails_Phone";
  // One number without an area code spoils the whole list, though the second is complete, and the
  // list still gives a single finding.
  CheckApplication({{phone, "123-45-67, (495) 123-45-67"}});
  EXPECT_EQ(Findings(), FindingSet({"404@SIGNATORYPERSONDETAILS_SIGNINGDETAILS_COMMUNICATIONDETAILS_PHONE="}));
  // With the application's reading of extensions, digits after the number are accepted as its
  // extension and are not taken for a second, too short number.
  CheckApplication({{phone, "(495) 123-45-67, доб. 12"_w}});
  EXPECT_EQ(Findings(), FindingSet({}));
  CheckApplication({{phone, "8 912 123-45-67, (495) 123-45-67"}});
  EXPECT_EQ(Findings(), FindingSet({}));
}

namespace {

// A declaration database that notes the signer's boxes it is asked about.
class TCertNameDatabase : public TDisconnectedDeclDatabase {
 public:
  // The log is held by reference, so the caller's vector has to outlive this object.
  explicit TCertNameDatabase(std::vector<std::string>& log) : asked(log) {}
  void CheckCertName(TRuntime&, std::string_view surname, std::string_view name, std::string_view middle,
                     TDBFFile* table) override {
    // The assignment replaces the log on each call, so it shows the last call only. The table
    // pointer is noted merely as given or not and is not followed.
    asked = {std::string(surname), std::string(name), std::string(middle), table ? "table" : "none"};
  }
  std::vector<std::string>& asked;
};

}  // namespace

TEST_F(ReleaseCheckTest, SignerNamesGoToTheCertificateCheck) {
  std::vector<std::string> asked;
  // The database has to be in place before the check, and it writes into the local vector above.
  rt.DeclDatabase = std::make_unique<TCertNameDatabase>(asked);
  CheckApplication();
  // The runtime belongs to the fixture and outlives this test's local variables, so the database
  // is dropped here, before the vector it refers to goes away.
  rt.DeclDatabase.reset();
  // The call gets the paths of the signer's elements and not the names written in them, in the
  // order surname, name, middle name, and no table is passed.
  EXPECT_EQ(asked, (std::vector<std::string>{"SignatoryPersonDetails_SigningDetails_PersonSurname",
                                             "SignatoryPersonDetails_SigningDetails_PersonName",
                                             "SignatoryPersonDetails_SigningDetails_PersonMiddleName", "none"}));
}

TEST_F(ReleaseCheckTest, TheStopFlagEndsTheEntryAfterItsSection) {
  // A stop raised while the applicant is checked: no finding of a later section.
  struct TStopInApplicant : IMessagePump {
    TRuntime& rt;
    explicit TStopInApplicant(TRuntime& run) : rt(run) {}
    // The pump is called while the check is running, which lets it look at the current section's
    // label and raise the stop in the middle of the applicant.
    void ProcessMessages() override {
      if (rt.CheckState.BoxLabel == "Заявитель"_w) rt.CheckAborted = true;
    }
  };
  // The runtime owns the pump, and the pump keeps only a reference back to the runtime.
  rt.pump = std::make_unique<TStopInApplicant>(rt);
  // Two faults are planted, one in the applicant's section and one in the signer's, which comes
  // later. Run to the end, the check would report both.
  CheckApplication({{"DeclarantDetails_OrganizationName", std::nullopt},
                    {"SignatoryPersonDetails_SigningDetails_SigningDate", std::nullopt}});
  // The applicant's finding is kept although the stop was raised within that section, and the
  // missing signing date is not reported because its section is no longer entered.
  EXPECT_EQ(Findings(), FindingSet({"1@DECLARANTDETAILS_ORGANIZATIONNAME="}));
}

TEST_F(ReleaseCheckTest, AnApplicationNumberWithoutADateTakesToday) {
  // The clock is fixed so that "today" is known; the hour plays no part in the date expected
  // below.
  rt.clock.Fix(EncodeDate(2026, 3, 5) + EncodeTime(9, 0, 0, 0));
  // A full number carries its date in the middle: 10216100/200126/0000001 stands for 20.01.2026.
  // This one has no such part, so the day comes from the clock.
  CheckApplication({{"Num", "0000001"}});
  EXPECT_EQ(Info().DeclDate, "05.03.2026");
  // The dates of the application are judged against that day.
  EXPECT_EQ(FindingOf(141)->RequiredValue, "05.03.2026");
  EXPECT_EQ(FindingOf(101) != nullptr, true);  // the end date of the 15th of April
}

TEST_F(ReleaseCheckTest, BadInputGivesFindingsAndNoCrash) {
  // No element at all but the number.
  ASSERT_TRUE(Check(kKind, "<?xml version=\"1.0\"?><VORNAPPRELEASEGOODSBEFOREDT USER=\"x\">"
                           "<Num>10216100/200126/0000001</Num></VORNAPPRELEASEGOODSBEFOREDT>"));
  // With so many elements absent, only two of the findings are picked out, one from the main data
  // and one from the applicant, to show that the sections ran on. The currency falls back to RUB,
  // as no currency is given anywhere.
  EXPECT_TRUE(Findings().count("1@GOODSQUANTITY="));
  EXPECT_TRUE(Findings().count("1@DECLARANTDETAILS_ORGANIZATIONNAME="));
  EXPECT_EQ(Info().CurrencyCode, "RUB");

  // A phone text of a megabyte: one finding.
  rt.GTDSetup.NormPhoneNums = true;
  // The loop adds 17 characters at a time until 1048576 is reached, so it ends after 61681 numbers
  // with 1048577 characters. The text ends in a separator, and the list has to be valid all the
  // same.
  std::string phones;
  while (phones.size() < (1u << 20)) phones += "(495) 123-45-67, ";
  EXPECT_TRUE(PhoneListValid(phones, TPhoneExtension::WithDigits));
  // The short "12" in front makes the huge list invalid, and the expected result is still one
  // finding and not one for each number.
  CheckApplication({{"SignatoryPersonDetails_SigningDetails_CommunicationDetails_Phone", "12, " + phones}});
  EXPECT_EQ(Findings(), FindingSet({"404@SIGNATORYPERSONDETAILS_SIGNINGDETAILS_COMMUNICATIONDETAILS_PHONE="}));
  // The setting is put back, so the checks that follow run with phone numbers not normalised.
  rt.GTDSetup.NormPhoneNums = false;

  // A thousand payment guarantees are walked for the gauge only.
  std::string guarantees;
  for (int i = 0; i < 1000; ++i) guarantees += "<PaymentGuaranteeDetails><PaymentWayCode>01</PaymentWayCode></PaymentGuaranteeDetails>";
  std::string text = Application();
  // The guarantees go in just before the closing tag of the root, which keeps the document
  // well-formed. The tag must be found: inserting at the "not found" position would throw.
  text.insert(text.find("</VORNAPPRELEASEGOODSBEFOREDT>"), guarantees);
  ASSERT_TRUE(Check(kKind, text));
  EXPECT_TRUE(Findings().empty());
  // Walking the thousand blocks must leave the root current again, just as the ordinary sections
  // do.
  EXPECT_EQ(model->CurrentBlock(), model->Root());

  // A text that is not well-formed is not read; an application is no form.
  EXPECT_FALSE(Check(kKind, "<?xml version=\"1.0\"?><VORNAPPRELEASEGOODSBEFOREDT USER=\"x\"><Num>1</Num>"));
  EXPECT_FALSE(Check(kKind, "<?xml version=\"1.0\"?><VORNSTATICFORM USER=\"x\"><NUMBER>1</NUMBER></VORNSTATICFORM>"));
}
