// The express cargo declaration through the XML document driver: the holder
// it fills, the declaration level, the house waybills and the goods items,
// over the kit's register (docs/ecd1) edited per case.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "checklib/declaration/holders.h"
#include "checks/other/xml/express.h"
#include "core/startup/userio.h"
#include "core/zorvel/errcatalog.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "tests/checks/other/xmldoc_fixture.h"
#include "tests/support/express_register.h"
#include "tests/support/served_operator_register.h"
#include "tests/support/temp_dir.h"

using namespace ferian;
using ferian::testing::FindingSet;
using ferian::testing::TServedRegister;
using ferian::testing::TXmlEdit;

namespace {

constexpr const char* kKind = "EXPRESSCARGODECLARATION";
constexpr const char* kRoot = "VORNEXPRESSCARGODECLARATION";

std::string KitRegister() {
  std::string text;
  EXPECT_TRUE(ReadWholeFile(ferian::testing::SampleKitDir() + "docs/ecd1/register.xml", text));
  return text;
}

// Raises the stop flag at the first poll once the gauge has made its step
// stopAt (0: never); tables that load pump messages too, so the gauge, not
// the number of polls, says where the check stands.
struct TStopAtStep : IMessagePump {
  long long stopAt = 0;
  TRuntime* rt = nullptr;
  void ProcessMessages() override {
    if (stopAt != 0 && rt->CheckProgressForm->Progress() >= stopAt) rt->CheckAborted = true;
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
  EXPECT_EQ(info.DealFeature, "00");
  EXPECT_EQ(info.DealNature, "010");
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
      // Codes are compared as box values, in capitals.
      {"register customs currency in small letters", {{"GoodsShipment_CustomsCost_CurrencyCode", "rub"}}, {}},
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
      {"waybill currency roubles", {{"CAValueAmount_CurrencyCode", "RUB"}},
       {"137@CAVALUEAMOUNT_CURRENCYQUANTITY=10925.04"}},
      {"waybill currency roubles in small letters", {{"CAValueAmount_CurrencyCode", "rub"}},
       {"137@CAVALUEAMOUNT_CURRENCYQUANTITY=10925.04"}},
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

// A finding on a party's address country stands on the path the country is
// read by ("=1\\CountryCode") and shows the value written there.
TEST_F(ExpressCheckTest, AddressCountryFindingsShowTheAddressValue) {
  for (const auto& [value, occurrence] : {std::pair<const char*, int>{"RU", 3}, {"KZ", 4}}) {
    SCOPED_TRACE(value);
    CheckRegister({{"CountryCode", value, occurrence}});
    const TDocError* finding = FindingOf(101);
    ASSERT_NE(finding, nullptr);
    EXPECT_EQ(finding->FieldValue, value);
    EXPECT_EQ(finding->FieldPath.substr(finding->FieldPath.rfind("_SUBJECTADDRESSDETAILS")),
              "_SUBJECTADDRESSDETAILS\\1\\COUNTRYCODE");
  }
}

TEST_F(ExpressCheckTest, GoodsItemRules) {
  const std::string longText(131, 'A');
  const std::vector<TCase> cases = {
      {"description of 130 characters", {{"GoodsDescription", longText.substr(1)}}, {}},
      {"description of 131 characters", {{"GoodsDescription", longText}}, {"856@GOODSDESCRIPTION="}},
      {"no description", {{"GoodsDescription", std::nullopt}}, {"1@GOODSDESCRIPTION="}},
      // Net and gross weights compared at three decimals.
      {"net weight rounding to the gross", {{"NetWeightQuantity_GoodsQuantity", "2.5004"}}, {}},
      {"net weight above the gross", {{"NetWeightQuantity_GoodsQuantity", "2.502"}},
       {"216@GROSSWEIGHTQUANTITY_GOODSQUANTITY=2.502"}},
      {"net weight not a number", {{"NetWeightQuantity_GoodsQuantity", "abc"}},
       {"8@NETWEIGHTQUANTITY_GOODSQUANTITY="}},
      {"net weight and its unit empty",
       {{"NetWeightQuantity_GoodsQuantity", std::nullopt},
        {"NetWeightQuantity_MeasureUnitQualifierCode", std::nullopt},
        {"NetWeightQuantity_MeasureUnitQualifierName", std::nullopt}},
       {}},
      {"net weight empty beside its unit", {{"NetWeightQuantity_GoodsQuantity", std::nullopt}},
       {"1@NETWEIGHTQUANTITY_GOODSQUANTITY="}},
      {"gross weight in litres",
       {{"GrossWeightQuantity_MeasureUnitQualifierCode", "112"},
        {"GrossWeightQuantity_MeasureUnitQualifierName", "Л"_w}},
       {"322@GROSSWEIGHTQUANTITY_MEASUREUNITQUALIFIERCODE=166"}},
      {"gross weight in grams",
       {{"GrossWeightQuantity_MeasureUnitQualifierCode", "163"},
        {"GrossWeightQuantity_MeasureUnitQualifierName", "Г"_w}},
       {}},
      // The second amount is the first at the rates of the day: 60 EUR = 5462.52 RUB.
      {"second amount differs", {{"CurrencyQuantity", "5500", 2}}, {"101@CURRENCYQUANTITY=5462.52"}},
      // Tenge are quoted for 100 units; a unit count of 0 (the kit's Belarusian rouble) counts as 1.
      {"second amount in tenge", {{"CurrencyQuantity", "36197.2", 2}, {"CurrencyCode", "KZT", 2}}, {}},
      {"second amount in tenge off", {{"CurrencyQuantity", "362", 2}, {"CurrencyCode", "KZT", 2}},
       {"101@CURRENCYQUANTITY=36197.2"}},
      {"second amount at a unit count of 0", {{"CurrencyQuantity", "202.32", 2}, {"CurrencyCode", "BYN", 2}}, {}},
      {"second amount in a currency without rate", {{"CurrencyQuantity", "1", 2}, {"CurrencyCode", "XBA", 2}}, {}},
      {"both amounts empty", {{"CurrencyQuantity", std::nullopt, 1}, {"CurrencyQuantity", std::nullopt, 1}},
       {"1@CURRENCYQUANTITY=", "137@CAVALUEAMOUNT_CURRENCYQUANTITY=60"}},
      {"first amount not a number", {{"CurrencyQuantity", "6O", 1}},
       {"8@CURRENCYQUANTITY=", "137@CAVALUEAMOUNT_CURRENCYQUANTITY=60"}},
      {"customs value empty", {{"CustomsCost_CurrencyQuantity", "", 2}},
       {"1@CUSTOMSCOST_CURRENCYQUANTITY=", "137@CUSTOMSCOST_CURRENCYQUANTITY=5462.52"}},
      {"customs value in dollars", {{"CustomsCost_CurrencyCode", "USD", 2}}, {"101@CUSTOMSCOST_CURRENCYCODE=RUB"}},
      {"no supplementary quantity", {{"SupplementaryQuantity_GoodsQuantity", std::nullopt}},
       {"1@SUPPLEMENTARYQUANTITY_GOODSQUANTITY="}},
      {"presented document without name", {{"PrDocumentName", std::nullopt}}, {"1@PRDOCUMENTNAME="}},
      {"presented goods declaration with a bad number",
       {{"DocKindCode", "09031"}, {"PrDocumentNumber", "12345"}},
       {"32@PRDOCUMENTNUMBER=00000000/000000/0000000"}},
  };
  RunCases(*this, cases, [&](const std::vector<TXmlEdit>& edits) {
    CheckRegister(edits);
    return Findings();
  });
}

namespace {

// The base register as an export: the parties' roles exchanged, the
// Russian parties now the consignors.
std::vector<TXmlEdit> AsExport(std::vector<TXmlEdit> edits) {
  edits.insert(edits.begin(), {{"DeclarationKindCode", "ЭК"_w}, {"CustomsModeCode", "10"}});
  return edits;
}

std::string SwapParties(const std::string& text) {
  std::string out = ReplaceText(text, "ConsignorDetails", "#PARTY#");
  out = ReplaceText(out, "ConsigneeDetails", "ConsignorDetails");
  return ReplaceText(out, "#PARTY#", "ConsigneeDetails");
}

// A presented document of the first goods item, inserted after its code.
TXmlEdit PresentedDoc(const char* code) {
  return {"+GoodsTNVEDCode",
          std::string("<PresentedDocDetails><DocKindCode>") + code +
              "</DocKindCode><PrDocumentName>DOC</PrDocumentName><PrDocumentNumber>1</PrDocumentNumber>"
              "</PresentedDocDetails>"};
}

}  // namespace

// The findings of the goods code of the first goods item alone (the edits
// name the parties as the import names them; an export exchanges them).
class ExpressTariffTest : public ExpressCheckTest {
 protected:
  std::set<std::string> CodeFindings(const std::vector<TXmlEdit>& edits, bool exportRegister) {
    std::string text = Register(exportRegister ? AsExport(edits) : edits);
    if (exportRegister) text = SwapParties(text);
    EXPECT_TRUE(Check(kKind, text));
    std::set<std::string> out;
    for (const std::string& f : Findings())
      if (f.find("@GOODSTNVEDCODE") != std::string::npos) out.insert(f);
    return out;
  }
};

TEST_F(ExpressTariffTest, AnExportOfTheBaseRegisterHasNoFinding) {
  ASSERT_TRUE(Check(kKind, SwapParties(Register(AsExport({})))));
  EXPECT_TRUE(Findings().empty());
  EXPECT_EQ(Info().Direction, "ЭК"_w);
  EXPECT_EQ(Info().Procedure, "10");
}

TEST_F(ExpressTariffTest, ImportListsByRegistryKind) {
  const char* const ptdeg = "ПТДЭГ"_w;
  const std::vector<TCase> cases = {
      {"fish under the kind DTEG", {{"GoodsTNVEDCode", "0303841000"}}, {}},
      {"fish under the kind PTDEG", {{"GoodsTNVEDCode", "0303841000"}, {"ExpressRegistryKindCode", ptdeg}},
       {"851@GOODSTNVEDCODE=", "235@GOODSTNVEDCODE=", "852@GOODSTNVEDCODE="}},
      {"protected species under either kind", {{"GoodsTNVEDCode", "0303901000"}}, {"331@GOODSTNVEDCODE="}},
      // A cryptographic code needs no licence of the lists as well.
      {"cryptography", {{"GoodsTNVEDCode", "0303849000"}}, {"850@GOODSTNVEDCODE="}},
      {"cryptography under the kind PTDEG", {{"GoodsTNVEDCode", "0303849000"}, {"ExpressRegistryKindCode", ptdeg}},
       {"850@GOODSTNVEDCODE="}},
      {"protected species under the kind PTDEG", {{"GoodsTNVEDCode", "0303901000"}, {"ExpressRegistryKindCode", ptdeg}},
       {"331@GOODSTNVEDCODE="}},
  };
  for (const TCase& c : cases) EXPECT_EQ(CodeFindings(c.edits, false), c.findings) << c.name;
}

TEST_F(ExpressTariffTest, ASwitchedOffTableIsSkippedAlone) {
  rt.ErrorStrings.RefCodes.push_back("LIC_IM_FZ");
  rt.ErrorStrings.RefMsgFlags.push_back("0");
  EXPECT_EQ(CodeFindings({{"GoodsTNVEDCode", "0303841000"}, {"ExpressRegistryKindCode", "ПТДЭГ"_w}}, false),
            FindingSet({"235@GOODSTNVEDCODE=", "852@GOODSTNVEDCODE="}));
}

TEST_F(ExpressTariffTest, SpiritsOfAnImportCarryTheHeading) {
  // A catalogue that shows the object text alone.
  user.Write("Parvek/Errors.Chk", "[ErrText]\r\n235=[%TXT]\r\n");
  rt.ParvekDir = user.File("Parvek/");
  ReadErrorTexts(rt);
  CodeFindings({{"GoodsTNVEDCode", "0303841000"}, {"ExpressRegistryKindCode", "ПТДЭГ"_w}}, false);
  const TDocError* spirit = FindingOf(235);
  ASSERT_NE(spirit, nullptr);
  EXPECT_EQ(spirit->Message, "[ |- Группа 03. Рыба в спиртовой заливке]"_w);
  ASSERT_TRUE(spirit->Order);
  EXPECT_EQ(spirit->Order->Code, "24fz0003");
  // The goods record keeps its restriction and a link of its own.
  const TGtdTovar& goods = *Info().Goods[0];
  EXPECT_EQ(goods.ControlListState, 1);
  ASSERT_TRUE(goods.ControlListOrder);
  EXPECT_EQ(goods.ControlListOrder->Code, "24fz0003");
}

TEST_F(ExpressTariffTest, APossibleAnswerOfTheListsIsAWarning) {
  // The kit's "possibly" rows offer two answers and nobody chooses: the
  // lookup answers "possibly yes" (1), recorded at level 2; "yes" keeps the
  // catalogue's level.
  user.Write("Parvek/Errors.Chk", "[ErrText]\r\n235=[%TXT]\r\n850=crypt\r\n");
  rt.ParvekDir = user.File("Parvek/");
  ReadErrorTexts(rt);
  struct TLevelCase {
    const char* name;
    const char* goodsCode;
    int code;
    bool possible;
    const char* objectText;  // the finding's text with the catalogue above
  };
  const TLevelCase cases[] = {
      {"cryptography possibly", "0102310000", 850, true, "crypt"},
      {"cryptography", "0303849000", 850, false, "crypt"},
      // The kit's spirits list has no heading rows above its codes.
      {"spirits possibly", "0105140000", 235, true, "[Возможно]"_w},
      {"spirits", "0105130000", 235, false, "[]"},
  };
  for (const TLevelCase& c : cases) {
    const std::set<std::string> found = CodeFindings({{"GoodsTNVEDCode", c.goodsCode}}, false);
    EXPECT_EQ(found, FindingSet({c.code == 850 ? "850@GOODSTNVEDCODE=" : "235@GOODSTNVEDCODE="})) << c.name;
    const TDocError* finding = FindingOf(c.code);
    ASSERT_NE(finding, nullptr) << c.name;
    EXPECT_EQ(finding->Level == 2, c.possible) << c.name << " level " << int(finding->Level);
    EXPECT_EQ(finding->Message, c.objectText) << c.name;
    // The goods record keeps the restriction of a spirits finding either way.
    if (c.code == 235) {
      EXPECT_EQ(Info().Goods[0]->ControlListState, 1) << c.name;
    }
  }
}

TEST_F(ExpressTariffTest, ExportOfSpiritsAndItsExemptions) {
  const std::vector<TCase> cases = {
      {"act 311 to China", {{"GoodsTNVEDCode", "0303891000"}}, {"333@GOODSTNVEDCODE="}},
      {"act 311 to Kazakhstan",
       {{"GoodsTNVEDCode", "0303891000"}, {"ConsignorDetails_CountryA2Code", "KZ"}, {"CountryCode", "KZ", 3}}, {}},
      {"act 311 with a permit presented", {{"GoodsTNVEDCode", "0303891000"}, PresentedDoc("01153")}, {}},
      {"act 312 without documents", {{"GoodsTNVEDCode", "0303899000"}}, {"269@GOODSTNVEDCODE="}},
      {"act 312 with a permit presented", {{"GoodsTNVEDCode", "0303899000"}, PresentedDoc("01151")}, {}},
      {"act 313 outside procedure 00", {{"GoodsTNVEDCode", "0303849000"}}, {"333@GOODSTNVEDCODE="}},
      {"lists of the kind PTDEG", {{"GoodsTNVEDCode", "0303841000"}, {"ExpressRegistryKindCode", "ПТДЭГ"_w}},
       {"851@GOODSTNVEDCODE=", "333@GOODSTNVEDCODE=", "852@GOODSTNVEDCODE="}},
  };
  for (const TCase& c : cases) EXPECT_EQ(CodeFindings(c.edits, true), c.findings) << c.name;
}

TEST_F(ExpressTariffTest, TheCodeLengthFollowsTheValueInDollars) {
  // 15663 roubles at 78.315 are 200 dollars: ten digits are required.
  const auto withValue = [](const char* value) {
    return std::vector<TXmlEdit>{{"GoodsTNVEDCode", "84713000"}, {"CustomsCost_CurrencyQuantity", value, 2}};
  };
  const std::set<std::string> below = CodeFindings(withValue("15662"), false);
  const std::set<std::string> at = CodeFindings(withValue("15663"), false);
  EXPECT_TRUE(below.empty()) << *below.begin();
  EXPECT_EQ(at, FindingSet({"20@GOODSTNVEDCODE="}));
}

TEST_F(ExpressCheckTest, CustomsTotalAgainstTheEuroLimits) {
  const auto withCustomsValue = [](const char* item, const char* total) {
    return std::vector<TXmlEdit>{{"CustomsCost_CurrencyQuantity", item, 2},
                                 {"CustomsCost_CurrencyQuantity", total, 1},
                                 {"GoodsShipment_CustomsCost_CurrencyQuantity", total}};
  };
  // 25462.52 roubles at 91.042 are 279.68 euros: a warning.
  CheckRegister(withCustomsValue("20000", "25462.52"));
  EXPECT_EQ(Findings(), FindingSet({"853@CUSTOMSCOST_CURRENCYQUANTITY="}));
  ASSERT_NE(FindingOf(853), nullptr);
  EXPECT_EQ(FindingOf(853)->Level, 2);
  // 105462.52 roubles are 1158.39 euros: an error at the catalogue's level.
  CheckRegister(withCustomsValue("100000", "105462.52"));
  EXPECT_EQ(Findings(), FindingSet({"853@CUSTOMSCOST_CURRENCYQUANTITY="}));
  ASSERT_NE(FindingOf(853), nullptr);
  EXPECT_NE(FindingOf(853)->Level, 2);
  // Under 200 euros nothing.
  CheckRegister(withCustomsValue("6000", "11462.52"));
  EXPECT_TRUE(Findings().empty());
}

TEST_F(ExpressCheckTest, ARegisterWithoutWaybillsGivesOnly855) {
  CheckRegister({{"GoodsShipment_HouseShipment", std::nullopt},
                 {"GoodsShipment_CAValueAmount_CurrencyQuantity", "0"},
                 {"GoodsShipment_CustomsCost_CurrencyQuantity", "0"},
                 {"GoodsShipment_UnifiedGrossWeightQuantity_GoodsQuantity", "0"}});
  EXPECT_EQ(Findings(), FindingSet({"855@NUM="}));
  EXPECT_TRUE(Info().Goods.empty());
  EXPECT_EQ(model->CurrentBlock(), model->Root());
}

TEST_F(ExpressCheckTest, GoodsAreNumberedAcrossWaybills) {
  // The waybill twice: its second copy's goods follow on as 4 to 6, and a
  // finding there carries the second waybill's number.
  std::string text = Register({{"GoodsShipment_CAValueAmount_CurrencyQuantity", "240"},
                               {"GoodsShipment_CustomsCost_CurrencyQuantity", "21850.08"},
                               {"GoodsShipment_UnifiedGrossWeightQuantity_GoodsQuantity", "9"}});
  const std::size_t begin = text.find("<GoodsShipment_HouseShipment>");
  const std::string close = "</GoodsShipment_HouseShipment>";
  const std::size_t end = text.find(close) + close.size();
  std::string copy = ReplaceText(text.substr(begin, end - begin), "<ObjectOrdinal>1<", "<ObjectOrdinal>2<");
  const std::string described = "НОУТБУК МОДЕЛИ SB-11"_w;
  copy.erase(copy.find(described), described.size());
  text.insert(end, "\n" + copy);
  ASSERT_TRUE(Check(kKind, text));
  EXPECT_EQ(Findings(), FindingSet({"1@GOODSDESCRIPTION="}));
  ASSERT_NE(FindingOf(1), nullptr);
  EXPECT_EQ(FindingOf(1)->GoodsNo, 2);
  ASSERT_EQ(Info().Goods.size(), 6u);
  for (int n = 1; n <= 6; ++n) EXPECT_EQ(Info().Goods[n - 1]->GoodsNo, n);
}

TEST_F(ExpressCheckTest, TheGaugeCountsEveryStep) {
  CheckRegister();
  // Nine sections, five steps of the waybill, six of each goods item and the presented document.
  EXPECT_EQ(rt.CheckProgressForm->GaugeMax(), 9 + 5 + 3 * 6 + 1);
  EXPECT_EQ(rt.CheckProgressForm->Progress(), 9 + 5 + 3 * 6 + 1);
}

TEST_F(ExpressCheckTest, TheStopFlagEndsTheCheckAfterTheSection) {
  struct TStopCase {
    long long stopAt;
    std::set<std::string> findings;
  };
  const std::vector<TXmlEdit> faults = {{"Carrier", std::nullopt},
                                        {"ObjectOrdinal", "1.5"},
                                        {"GoodsDescription", std::nullopt, 3},
                                        {"CAValueAmount_CurrencyQuantity", "121"}};
  const TStopCase cases[] = {
      // The declaration level's nine sections, then the waybill data.
      {9, {"1@CARRIER="}},
      {10, {"1@CARRIER=", "98@OBJECTORDINAL="}},
      // A stop in the goods still lets the waybill's value total run.
      // (the first goods item's value counted, the third item's description not reached).
      {16, {"1@CARRIER=", "98@OBJECTORDINAL=", "137@CAVALUEAMOUNT_CURRENCYQUANTITY=60"}},
      {0, {"1@CARRIER=", "98@OBJECTORDINAL=", "1@GOODSDESCRIPTION=", "137@CAVALUEAMOUNT_CURRENCYQUANTITY=120"}},
  };
  for (const TStopCase& c : cases) {
    auto counter = std::make_unique<TStopAtStep>();
    counter->stopAt = c.stopAt;
    counter->rt = &rt;
    rt.pump = std::move(counter);
    rt.CheckAborted = false;
    CheckRegister(faults);
    // The register's value total adds the waybill's stated value at the declaration level.
    std::set<std::string> expected = c.findings;
    expected.insert("137@GOODSSHIPMENT_CAVALUEAMOUNT_CURRENCYQUANTITY=121");
    EXPECT_EQ(Findings(), expected) << c.stopAt;
    EXPECT_EQ(model->CurrentBlock(), model->Root()) << c.stopAt;
    rt.pump.reset();
    rt.CheckAborted = false;
  }
}

TEST_F(ExpressCheckTest, GoodsLocationOfAPtdegRegister) {
  const std::string place = "GoodsShipment_GoodsLocationDetails_";
  const TXmlEdit ptdeg{"ExpressRegistryKindCode", "ПТДЭГ"_w};
  const std::vector<TXmlEdit> address = {{place + "SubjectAddressDetails_CountryCode", "RU"},
                                         {place + "SubjectAddressDetails_CounryName", "РОССИЯ"_w},
                                         {place + "SubjectAddressDetails_Town", "ПУШКИН"_w},
                                         {place + "SubjectAddressDetails_StreetHouse", "УЛ. ПОРТОВАЯ, 1"_w}};
  const auto with = [&](std::vector<TXmlEdit> edits) {
    edits.push_back(ptdeg);
    edits.insert(edits.end(), address.begin(), address.end());
    return edits;
  };
  const std::vector<TCase> cases = {
      {"nothing of the location",
       {ptdeg},
       {"1@GOODSSHIPMENT_GOODSLOCATIONDETAILS_GOODSLOCATIONPLACECODE=",
        "1@GOODSSHIPMENT_GOODSLOCATIONDETAILS_CUSTOMSCONTROLZONEID=",
        "1@GOODSSHIPMENT_GOODSLOCATIONDETAILS_CUSTOMSOFFICECODE=",
        "1@GOODSSHIPMENT_GOODSLOCATIONDETAILS_SUBJECTADDRESSDETAILS_COUNTRYCODE=",
        "1@GOODSSHIPMENT_GOODSLOCATIONDETAILS_SUBJECTADDRESSDETAILS_COUNRYNAME=",
        "1@GOODSSHIPMENT_GOODSLOCATIONDETAILS_SUBJECTADDRESSDETAILS_CITY=",
        "1@GOODSSHIPMENT_GOODSLOCATIONDETAILS_SUBJECTADDRESSDETAILS_STREETHOUSE="}},
      {"a warehouse and its office",
       with({{place + "GoodsLocationPlaceCode", "11"},
             {place + "CustomsControlZoneID", "10216/100120"},
             {place + "CustomsOfficeCode", "10216100"}}),
       {}},
      {"a warehouse of another office",
       with({{place + "GoodsLocationPlaceCode", "11"},
             {place + "CustomsControlZoneID", "10216/100120"},
             {place + "CustomsOfficeCode", "10130010"}}),
       {"153@GOODSSHIPMENT_GOODSLOCATIONDETAILS_CUSTOMSOFFICECODE=10216100"}},
      {"a warehouse without office",
       with({{place + "GoodsLocationPlaceCode", "11"}, {place + "CustomsControlZoneID", "10216/100120"}}),
       {"1@GOODSSHIPMENT_GOODSLOCATIONDETAILS_CUSTOMSOFFICECODE=10216100"}},
      {"another place by its zone and office",
       with({{place + "GoodsLocationPlaceCode", "21"},
             {place + "CustomsControlZoneID", "10216/999999"},
             {place + "CustomsOfficeCode", "10216100"}}),
       {}},
      // Another registry kind has no location steps at all.
      {"another kind", {{"ExpressRegistryKindCode", "ЭГ"_w}}, {}},
  };
  RunCases(*this, cases, [&](const std::vector<TXmlEdit>& edits) {
    CheckRegister(edits);
    return Findings();
  });
}

// The warehouse register served by the declaration program's database gives
// the warehouse's customs office padded to the column's width: it is the
// office written in the register all the same.
TEST_F(ExpressCheckTest, GoodsLocationOfAWarehouseRegisterServedByTheDatabase) {
  rt.GTDSetup.SqlRef = "Skl_vh";
  rt.RefDatabase = std::make_unique<TServedRegister>("Skl_vh", TServedRegister::TRow{{"Kodt", "10216100  "}});
  const std::string place = "GoodsShipment_GoodsLocationDetails_";
  const auto with = [&](std::vector<TXmlEdit> edits) {
    edits.insert(edits.end(), {{"ExpressRegistryKindCode", "ПТДЭГ"_w},
                               {place + "SubjectAddressDetails_CountryCode", "RU"},
                               {place + "SubjectAddressDetails_CounryName", "РОССИЯ"_w},
                               {place + "SubjectAddressDetails_Town", "ПУШКИН"_w},
                               {place + "SubjectAddressDetails_StreetHouse", "УЛ. ПОРТОВАЯ, 1"_w},
                               {place + "GoodsLocationPlaceCode", "11"},
                               {place + "CustomsControlZoneID", "10216/100120"}});
    return edits;
  };
  const std::vector<TCase> cases = {
      {"the warehouse's office", with({{place + "CustomsOfficeCode", "10216100"}}), {}},
      {"another office", with({{place + "CustomsOfficeCode", "10130010"}}),
       {"153@GOODSSHIPMENT_GOODSLOCATIONDETAILS_CUSTOMSOFFICECODE=10216100"}},
      {"no office", with({}), {"1@GOODSSHIPMENT_GOODSLOCATIONDETAILS_CUSTOMSOFFICECODE=10216100"}},
  };
  RunCases(*this, cases, [&](const std::vector<TXmlEdit>& edits) {
    CheckRegister(edits);
    return Findings();
  });
}

// The register of identity documents served by the database gives the
// kind's name and abbreviation padded to the column's width: the signatory's
// and the parties' cards are compared with the texts the register holds, and
// a card of another kind is told the name without the padding.
TEST_F(ExpressCheckTest, IdentityCardsOfARegisterServedByTheDatabase) {
  rt.GTDSetup.SqlRef = "ns_dul";
  // Every kind asked is the passport, kept as typed and padded to the column's
  // width; it answers as the reference file does, in capitals.
  rt.RefDatabase = std::make_unique<TServedRegister>(
      "ns_dul",
      TServedRegister::TRow{{"KrName", "Паспорт гражданина РФ     "_w}, {"ABBREV", "Паспорт   "_w}});
  const std::string name = "ПАСПОРТ ГРАЖДАНИНА РФ"_w;
  const std::string signatory = "SignatoryPerson_SignatoryPersonIdentityDetails_IdentityCardName";
  const std::string consignee = "ConsigneeDetails_IdentityCard_IdentityCardName";
  const std::vector<TCase> cases = {
      {"the parties' cards", {{consignee, "ПАСПОРТ"_w}}, {}},
      {"by the kind's name", {{consignee, name}, {signatory, name}}, {}},
      {"a card of another kind", {}, {"5@CONSIGNEEDETAILS_IDENTITYCARD_IDENTITYCARDNAME=" + name}},
      {"the signatory's card of another kind", {{consignee, "ПАСПОРТ"_w}, {signatory, "ВНЖ"_w}},
       {"5@SIGNATORYPERSON_SIGNATORYPERSONIDENTITYDETAILS_IDENTITYCARDNAME=" + name}},
      {"no card name", {{consignee, std::nullopt}, {signatory, std::nullopt}},
       {"1@CONSIGNEEDETAILS_IDENTITYCARD_IDENTITYCARDNAME=" + name,
        "1@SIGNATORYPERSON_SIGNATORYPERSONIDENTITYDETAILS_IDENTITYCARDNAME=" + name}},
  };
  RunCases(*this, cases, [&](const std::vector<TXmlEdit>& edits) {
    CheckRegister(edits);
    return Findings();
  });
}

TEST_F(ExpressCheckTest, MadeRegistersHoldNoFaultOfTheirOwn) {
  const std::string text = ferian::testing::MakeExpressRegister(KitRegister(), 3, 4);
  ASSERT_FALSE(text.empty());
  ASSERT_TRUE(Check(kKind, text));
  EXPECT_TRUE(Findings().empty());
  ASSERT_EQ(Info().Goods.size(), 12u);
  EXPECT_EQ(Info().Goods[11]->GoodsNo, 12);
  EXPECT_EQ(rt.CheckProgressForm->GaugeMax(), 9 + 3 * 5 + 12 * 6);
}

TEST_F(ExpressCheckTest, MadeRegistersWithFaultsShowThemOnEveryFaultyWaybill) {
  // Six waybills of three goods items, every third one faulty: waybills 3 and 6.
  const std::string text = ferian::testing::MakeExpressRegister(KitRegister(), 6, 3, 3);
  ASSERT_TRUE(Check(kKind, text));
  std::multiset<std::string> found;
  for (const auto& e : ctx->Errors.DocErrors()) found.insert(std::to_string(e->Code) + "/" + std::to_string(e->Level));
  const TDocError* crypt = FindingOf(850);
  ASSERT_NE(crypt, nullptr);
  EXPECT_EQ(crypt->Level, 2);
  // The two waybills' weights and the register's, stated for goods that add up.
  EXPECT_EQ(found.count("137/" + std::to_string(FindingOf(137)->Level)), 3u);
  EXPECT_EQ(found.count("331/" + std::to_string(FindingOf(331)->Level)), 2u);
  EXPECT_EQ(found.count("850/2"), 2u);
}

TEST_F(ExpressCheckTest, ALargerRegisterIsCheckedWithoutFault) {
  // 1,000 goods items: 200 waybills of 5 items (the benchmark takes larger ones).
  const std::string text = ferian::testing::MakeExpressRegister(KitRegister(), 200, 5);
  ASSERT_TRUE(Check(kKind, text));
  EXPECT_TRUE(Findings().empty());
  EXPECT_EQ(Info().Goods.size(), 1000u);
  EXPECT_EQ(Info().Goods.back()->GoodsNo, 1000);
}

TEST_F(ExpressTariffTest, WaybillPartiesOfAnExport) {
  // The edits name the parties as the import does: its consignee is the export's consignor.
  const auto findings = [&](const std::vector<TXmlEdit>& edits) {
    EXPECT_TRUE(Check(kKind, SwapParties(Register(AsExport(edits)))));
    return Findings();
  };
  const std::vector<TCase> cases = {
      // A Russian person without registration number under "ДТЭГ": code 1 for it, then the identity document.
      {"consignor person with a Russian card", {{"ConsigneeDetails_IdentityCard_CountryCode", "RU"}},
       {"1@CONSIGNORDETAILS_RFORGANIZATIONFEATURES_OGRN=", "1@CONSIGNORDETAILS_IDENTITYCARD_IDENTITYCARDSERIES="}},
      {"consignor's card name of another kind", {{"ConsigneeDetails_IdentityCard_IdentityCardName", "ВНЖ"_w}},
       {"5@CONSIGNORDETAILS_IDENTITYCARD_IDENTITYCARDNAME=" + AnsiUpperCase("Паспорт иностранного гражданина"_w)}},
      // A foreign consignee's address in another country than its own.
      {"consignee in France with an address in Germany",
       {{"ConsignorDetails_CountryA2Code", "FR"}, {"CountryCode", "DE", 3}}, {"101@COUNTRYCODE=FR"}},
      // Its country cleared, the address abroad has nothing to differ from.
      {"consignee in Russia", {{"ConsignorDetails_CountryA2Code", "RU"}}, {"101@CONSIGNEEDETAILS_COUNTRYA2CODE="}},
      // Under another registry kind the person's taxpayer number is not required.
      {"another kind", {{"ExpressRegistryKindCode", "ЭГ"_w}, {"ConsigneeDetails_IdentityCard_CountryCode", "RU"}},
       {"1@CONSIGNORDETAILS_IDENTITYCARD_IDENTITYCARDSERIES="}},
  };
  for (const TCase& c : cases) EXPECT_EQ(findings(c.edits), c.findings) << c.name;
}

// Without a readable type.dbf the procedure of the register is not judged: a
// procedure 10 of an import is kept (not cleared and put right to 40), and
// the one finding names the missing table.
TEST_F(ExpressCheckTest, MissingTypeTableKeepsTheProcedure) {
  ferian::testing::TempDir ref;
  std::filesystem::copy(rt.RefDir, ref.Path(),
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
  for (const auto& entry : std::filesystem::directory_iterator(ref.Path()))
    if (AnsiUpperCase(entry.path().filename().string()) == "TYPE.DBF") std::filesystem::remove(entry.path());
  rt.RefDir = ref.Path();
  CheckRegister({{"CustomsModeCode", "10"}});
  EXPECT_EQ(Findings(), FindingSet({"3@CUSTOMSMODECODE="}));
  EXPECT_EQ(Info().Procedure, "10");
}
