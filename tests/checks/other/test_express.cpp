// The express cargo declaration through the XML document driver: the holder
// it fills, the declaration level, the house waybills and the goods items,
// over the kit's register (docs/ecd1) edited per case.
#include <gtest/gtest.h>

#include <functional>

#include "checklib/declaration/holders.h"
#include "checks/other/xml/express.h"
#include "core/startup/userio.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "tests/checks/other/xmldoc_fixture.h"

using namespace ferian;
using ferian::testing::FindingSet;
using ferian::testing::TXmlEdit;

namespace {

constexpr const char* kKind = "EXPRESSCARGODECLARATION";
constexpr const char* kRoot = "VORNEXPRESSCARGODECLARATION";

std::string KitRegister() {
  std::string text;
  EXPECT_TRUE(ReadWholeFile(ferian::testing::SampleKitDir() + "docs/ecd1/register.xml", text));
  return text;
}

// Counts the polls of the stop flag: every gauge step of the check polls once.
struct TPollCounter : IMessagePump {
  int polls = 0;
  int stopAt = 0;  // the poll that raises the stop flag; 0: none
  TRuntime* rt = nullptr;
  void ProcessMessages() override {
    ++polls;
    if (stopAt != 0 && polls == stopAt) rt->CheckAborted = true;
  }
};

class ExpressCheckTest : public ferian::testing::XmlDocCheckTest {
 protected:
  // The kit's register without its two faults: the first waybill's weight
  // put right and the waybill without goods removed (with the register's
  // totals), then the edits.
  std::string Register(const std::vector<TXmlEdit>& edits = {}) const {
    std::string text = ReplaceText(Utf8ToWin1251(KitRegister()), "encoding=\"UTF-8\"", "encoding=\"windows-1251\"");
    std::vector<TXmlEdit> all = {{"GoodsShipment_HouseShipment", std::nullopt, 2},
                                 {"UnifiedGrossWeightQuantity_GoodsQuantity", "4.5"},
                                 {"GoodsShipment_UnifiedGrossWeightQuantity_GoodsQuantity", "4.5"},
                                 {"GoodsShipment_CAValueAmount_CurrencyQuantity", "120"},
                                 {"GoodsShipment_CustomsCost_CurrencyQuantity", "10925.04"}};
    all.insert(all.end(), edits.begin(), edits.end());
    return ferian::testing::EditXml(text, all, kRoot);
  }
  void CheckRegister(const std::vector<TXmlEdit>& edits = {}) { ASSERT_TRUE(Check(kKind, Register(edits))); }
  const TGtdInfo& Info() const { return *GtdInfoOf(*ctx); }
};

struct TCase {
  const char* name;
  std::vector<TXmlEdit> edits;
  std::set<std::string> findings;
};

}  // namespace

TEST_F(ExpressCheckTest, TheKitsRegisterHasItsTwoFaults) {
  ASSERT_TRUE(Check(kKind, KitRegister()));
  EXPECT_EQ(Findings(), FindingSet({"137@UNIFIEDGROSSWEIGHTQUANTITY_GOODSQUANTITY=4.5", "854@OBJECTORDINAL="}));
}

TEST_F(ExpressCheckTest, HolderOfAnImportRegister) {
  CheckRegister();
  EXPECT_TRUE(Findings().empty());
  const TGtdInfo& info = Info();
  EXPECT_EQ(info.Direction, "ИМ"_w);
  EXPECT_EQ(info.Procedure, "40");
  EXPECT_EQ(info.DeclDate, "20.01.2026");
  EXPECT_EQ(info.PrevProcedure, "00");
  EXPECT_EQ(info.Features, "000");
  EXPECT_EQ(info.TradingCountry.Code, "CN");
  EXPECT_EQ(info.DispatchCountry.Code, "CN");
  EXPECT_EQ(info.DealNature, "00");
  EXPECT_EQ(info.DealFeature, "010");
  EXPECT_EQ(info.FeePreference, "ОО"_w);
  ASSERT_EQ(info.Goods.size(), 3u);
  EXPECT_EQ(info.Goods[2]->GoodsNo, 3);
  EXPECT_EQ(info.Goods[0]->TnvedCode, "8471300000");
  EXPECT_DOUBLE_EQ(info.Goods[0]->GrossMass, 2.5);
  EXPECT_DOUBLE_EQ(info.Goods[0]->InvoicePrice, 60);
  EXPECT_DOUBLE_EQ(info.Goods[0]->CustomsValue, 5462.52);
  EXPECT_EQ(info.Goods[0]->ProcedureCode, "ИМ00000"_w);
  EXPECT_EQ(info.Goods[0]->Origin.Code, "CN");
  EXPECT_EQ(model->CurrentBlock(), model->Root());
  EXPECT_EQ(rt.CheckProgressForm->Label3(), "Основные сведения"_w);
}

namespace {

// The findings of each case against its expected set.
void RunCases(ExpressCheckTest& test, const std::vector<TCase>& cases,
              const std::function<std::set<std::string>(const std::vector<TXmlEdit>&)>& run) {
  for (const TCase& c : cases) EXPECT_EQ(run(c.edits), c.findings) << c.name;
}

}  // namespace

TEST_F(ExpressCheckTest, DeclarationLevelRules) {
  // The required value reads as the protocol keeps it, upper-cased.
  const std::string passportName = AnsiUpperCase("Паспорт гражданина Российской Федерации"_w);
  const std::vector<TCase> cases = {
      {"a direction of neither kind is an import", {{"DeclarationKindCode", "XX"}}, {}},
      {"procedure not listed for the direction", {{"CustomsModeCode", "10"}}, {"102@CUSTOMSMODECODE="}},
      {"register value rounds to the sum", {{"GoodsShipment_CAValueAmount_CurrencyQuantity", "120.004"}}, {}},
      {"register value empty", {{"GoodsShipment_CAValueAmount_CurrencyQuantity", ""}},
       {"8@GOODSSHIPMENT_CAVALUEAMOUNT_CURRENCYQUANTITY=120"}},
      {"register value differs", {{"GoodsShipment_CAValueAmount_CurrencyQuantity", "121"}},
       {"137@GOODSSHIPMENT_CAVALUEAMOUNT_CURRENCYQUANTITY=120"}},
      {"register customs value differs", {{"GoodsShipment_CustomsCost_CurrencyQuantity", "10925.05"}},
       {"137@GOODSSHIPMENT_CUSTOMSCOST_CURRENCYQUANTITY=10925.04"}},
      {"register customs value not a number", {{"GoodsShipment_CustomsCost_CurrencyQuantity", "abc"}},
       {"8@GOODSSHIPMENT_CUSTOMSCOST_CURRENCYQUANTITY=10925.04"}},
      {"register customs currency not roubles", {{"GoodsShipment_CustomsCost_CurrencyCode", "USD"}},
       {"101@GOODSSHIPMENT_CUSTOMSCOST_CURRENCYCODE=RUB"}},
      {"register customs currency empty", {{"GoodsShipment_CustomsCost_CurrencyCode", ""}},
       {"1@GOODSSHIPMENT_CUSTOMSCOST_CURRENCYCODE="}},
      {"another registry kind skips the customs totals",
       {{"ExpressRegistryKindCode", "ЭГ"_w}, {"GoodsShipment_CustomsCost_CurrencyQuantity", "1"}}, {}},
      {"register weight differs", {{"GoodsShipment_UnifiedGrossWeightQuantity_GoodsQuantity", "4.6"}},
       {"137@GOODSSHIPMENT_UNIFIEDGROSSWEIGHTQUANTITY_GOODSQUANTITY=4.5"}},
      {"register weight not a number", {{"GoodsShipment_UnifiedGrossWeightQuantity_GoodsQuantity", "4,5 кг"_w}},
       {"8@GOODSSHIPMENT_UNIFIEDGROSSWEIGHTQUANTITY_GOODSQUANTITY=4.5"}},
      {"consignee of an import without reason code",
       {{"GoodsShipment_ConsigneeDetails_RFOrganizationFeatures_KPP", std::nullopt}},
       {"1@GOODSSHIPMENT_CONSIGNEEDETAILS_RFORGANIZATIONFEATURES_KPP="}},
      {"a person with a registration number needs no reason code",
       {{"GoodsShipment_ConsigneeDetails_RFOrganizationFeatures_KPP", std::nullopt},
        {"GoodsShipment_ConsigneeDetails_RFOrganizationFeatures_INN", "771234567859"}},
       {}},
      {"consignor of an import with a taxpayer number",
       {{"GoodsShipment_ConsignorDetails_RFOrganizationFeatures_INN", "5029876544"}},
       {"2@GOODSSHIPMENT_CONSIGNORDETAILS_RFORGANIZATIONFEATURES_INN="}},
      {"consignee of an import abroad", {{"GoodsShipment_ConsigneeDetails_CountryA2Code", "CN"}},
       {"101@GOODSSHIPMENT_CONSIGNEEDETAILS_COUNTRYA2CODE=RU"}},
      {"consignor of an import in Russia", {{"GoodsShipment_ConsignorDetails_CountryA2Code", "RU"}},
       {"101@GOODSSHIPMENT_CONSIGNORDETAILS_COUNTRYA2CODE="}},
      {"signatory's surname in Latin letters", {{"SignatoryPerson_SigningDetails_PersonSurname", "IVANOV"}},
       {"6@SIGNATORYPERSON_SIGNINGDETAILS_PERSONSURNAME="}},
      {"signatory's phone missing", {{"SignatoryPerson_SigningDetails_CommunicationDetails_Phone", std::nullopt}},
       {"1@SIGNATORYPERSON_SIGNINGDETAILS_COMMUNICATIONDETAILS_PHONE="}},
      {"identity card name of another kind",
       {{"SignatoryPerson_SignatoryPersonIdentityDetails_IdentityCardName", "ВНЖ"_w}},
       {"5@SIGNATORYPERSON_SIGNATORYPERSONIDENTITYDETAILS_IDENTITYCARDNAME=" + passportName}},
      {"identity card name empty",
       {{"SignatoryPerson_SignatoryPersonIdentityDetails_IdentityCardName", std::nullopt}},
       {"1@SIGNATORYPERSON_SIGNATORYPERSONIDENTITYDETAILS_IDENTITYCARDNAME=" + passportName}},
      {"identity card by its two-digit code",
       {{"SignatoryPerson_SignatoryPersonIdentityDetails_IdentityCardCode", "21"}}, {}},
      {"no carrier", {{"Carrier", std::nullopt}}, {"1@CARRIER="}},
      {"no registry kind", {{"ExpressRegistryKindCode", std::nullopt}}, {"1@EXPRESSREGISTRYKINDCODE="}},
  };
  RunCases(*this, cases, [&](const std::vector<TXmlEdit>& edits) {
    CheckRegister(edits);
    return Findings();
  });
}

TEST_F(ExpressCheckTest, WaybillRules) {
  const std::vector<TCase> cases = {
      {"ordinal with a fraction", {{"ObjectOrdinal", "1.5"}}, {"98@OBJECTORDINAL="}},
      {"no ordinal", {{"ObjectOrdinal", std::nullopt}}, {"1@OBJECTORDINAL="}},
      {"no house waybill number", {{"HouseWaybillDetails_PrDocumentNumber", std::nullopt}},
       {"1@HOUSEWAYBILLDETAILS_PRDOCUMENTNUMBER="}},
      {"waybill weight not a number", {{"UnifiedGrossWeightQuantity_GoodsQuantity", ""}},
       {"8@UNIFIEDGROSSWEIGHTQUANTITY_GOODSQUANTITY=4.5", "137@GOODSSHIPMENT_UNIFIEDGROSSWEIGHTQUANTITY_GOODSQUANTITY=0"}},
      {"waybill value differs", {{"CAValueAmount_CurrencyQuantity", "121"}},
       {"137@CAVALUEAMOUNT_CURRENCYQUANTITY=120", "137@GOODSSHIPMENT_CAVALUEAMOUNT_CURRENCYQUANTITY=121"}},
      {"waybill value empty", {{"CAValueAmount_CurrencyQuantity", ""}},
       {"8@CAVALUEAMOUNT_CURRENCYQUANTITY=120", "137@GOODSSHIPMENT_CAVALUEAMOUNT_CURRENCYQUANTITY=0"}},
      // Without a currency the waybill counts in roubles: the goods' rouble values add up.
      {"waybill currency empty", {{"CAValueAmount_CurrencyCode", ""}},
       {"1@CAVALUEAMOUNT_CURRENCYCODE=RUB", "137@CAVALUEAMOUNT_CURRENCYQUANTITY=10925.04"}},
      {"waybill currency the reference lacks", {{"CAValueAmount_CurrencyCode", "QQQ"}},
       {"4@CAVALUEAMOUNT_CURRENCYCODE=RUB", "137@CAVALUEAMOUNT_CURRENCYQUANTITY=10925.04"}},
      {"waybill customs total differs", {{"CustomsCost_CurrencyQuantity", "10925"}},
       {"137@CUSTOMSCOST_CURRENCYQUANTITY=10925.04", "137@GOODSSHIPMENT_CUSTOMSCOST_CURRENCYQUANTITY=10925"}},
      {"waybill customs currency empty", {{"CustomsCost_CurrencyCode", std::nullopt, 1}},
       {"1@CUSTOMSCOST_CURRENCYCODE="}},
      // A person whose identity document is Russian needs a registration number under "ДТЭГ".
      {"consignee person with a Russian card", {{"ConsigneeDetails_IdentityCard_CountryCode", "RU"}},
       {"1@CONSIGNEEDETAILS_RFORGANIZATIONFEATURES_OGRN=", "1@CONSIGNEEDETAILS_IDENTITYCARD_IDENTITYCARDSERIES="}},
      {"consignee's card name in small letters", {{"ConsigneeDetails_IdentityCard_IdentityCardName", "ин.пасп"_w}},
       {}},
      {"consignee's card name of another kind", {{"ConsigneeDetails_IdentityCard_IdentityCardName", "ВНЖ"_w}},
       {"5@CONSIGNEEDETAILS_IDENTITYCARD_IDENTITYCARDNAME=" + AnsiUpperCase("Паспорт иностранного гражданина"_w)}},
      {"consignee person without phone", {{"ConsigneeDetails_CommunicationDetails_Phone", std::nullopt}},
       {"1@CONSIGNEEDETAILS_COMMUNICATIONDETAILS_PHONE="}},
      // The finding stands on the address's own element (the "=1\\" path).
      {"foreign consignor's address in Russia", {{"CountryCode", "RU", 3}}, {"101@COUNTRYCODE=CN"}},
      {"foreign consignor in Russia", {{"ConsignorDetails_CountryA2Code", "RU"}},
       {"101@CONSIGNORDETAILS_COUNTRYA2CODE="}},
      {"Russian consignee's address abroad", {{"CountryCode", "KZ", 4}}, {"101@COUNTRYCODE=RU"}},
      {"foreign consignor with a taxpayer number", {{"ConsignorDetails_RFOrganizationFeatures_INN", "5029876544"}},
       {"2@CONSIGNORDETAILS_RFORGANIZATIONFEATURES_INN="}},
  };
  RunCases(*this, cases, [&](const std::vector<TXmlEdit>& edits) {
    CheckRegister(edits);
    return Findings();
  });
}
