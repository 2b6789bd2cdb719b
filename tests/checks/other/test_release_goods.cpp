// The goods items of the application for release before the declaration:
// the item records, the item number, the marking and traceability codes,
// the descriptions, units, value, origin and masses, and the preceding and
// presented documents, over the kit's application edited per case.
#include <gtest/gtest.h>

#include "checks/other/xml/release.h"
#include "core/startup/userio.h"
#include "tests/checks/other/release_fixture.h"

using namespace ferian;
using ferian::testing::FindingSet;
using ferian::testing::ReleaseCheckTest;
using ferian::testing::TCase;
using ferian::testing::TXmlEdit;

namespace {

// Rows are compared by set equality, so a finding the row does not list fails it just as a missing
// one does, and a row with an empty set asserts that the edited application raises nothing. The
// set holds distinct strings: the same code, field and value raised on two items counts once.
void RunCases(ReleaseCheckTest& test, const TCase* begin, const TCase* end,
              const std::function<void(const std::vector<TXmlEdit>&)>& check,
              const std::function<std::set<std::string>()>& findings) {
  for (const TCase* c = begin; c != end; ++c) {
    // The comparison below is one statement shared by all rows, so the trace is what tells which
    // row failed.
    SCOPED_TRACE(c->name);
    check(c->edits);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch. The findings are
    // those of the run just made, so the check has to come first.
    EXPECT_EQ(findings(), c->findings);
  }
}

}  // namespace

// Usable only inside a ReleaseCheckTest body, as both lambdas capture this. The argument must be a
// real array in scope: std::begin and std::end do not accept a bare pointer.
#define RUN_CASES(cases)                                                                                 \
  RunCases(*this, std::begin(cases), std::end(cases),                                                     \
           [this](const std::vector<TXmlEdit>& edits) { CheckApplication(edits); }, [this] { return Findings(); })

// The application goes in unedited, so the values below are the kit's own. A change to the kit's
// first item has to be followed here and in the cases that recompute header totals from it.
TEST_F(ReleaseCheckTest, ItemRecordsInTheHolder) {
  CheckApplication();
  // Fatal on purpose: the lines below index both items.
  ASSERT_EQ(Info().Goods.size(), 2u);
  const TGtdTovar& first = *Info().Goods[0];
  EXPECT_EQ(first.GoodsNo, 1);
  EXPECT_EQ(first.TnvedCode, "8471300000");
  EXPECT_EQ(first.Origin.Code, "CN");
  EXPECT_TRUE(first.OriginIsTrading);
  EXPECT_TRUE(first.OriginIsDispatch);
  EXPECT_DOUBLE_EQ(first.GrossMass, 1200.5);
  EXPECT_DOUBLE_EQ(first.NetMass, 1100);
  EXPECT_DOUBLE_EQ(first.InvoicePrice, 10000);
  // 10000 US dollars at 78.315: 783150 roubles, 10000 dollars again.
  EXPECT_DOUBLE_EQ(first.CustomsValue, 783150);
  EXPECT_DOUBLE_EQ(first.StatValue, 10000);
  EXPECT_EQ(Info().Goods[1]->GoodsNo, 2);
  // The walk over the items moves the document's current block, and the check has to hand it back
  // at the root.
  EXPECT_EQ(model->CurrentBlock(), model->Root());
  EXPECT_EQ(rt.CheckProgressForm->Label3(), "Основные сведения"_w);
}

TEST_F(ReleaseCheckTest, ItemNumberCodeMarkingAndTraceability) {
  // An edit names an element and its new value; nullopt removes the element, a leading "+" inserts
  // the fragment next to the named one, and a third number picks the occurrence, the first if left
  // out. A finding reads code@FIELD=proposed value: with the first item numbered 2,
  // "211@GOODSNUMERIC=1" proposes 1. Nothing after the equals sign means no proposal, and
  // "<очистить>" proposes emptying the field.
  const TCase cases[] = {
      {"second number in the first item", {{"GoodsNumeric", "2"}}, {"211@GOODSNUMERIC=1"}},
      {"no item number", {{"GoodsNumeric", std::nullopt}}, {"1@GOODSNUMERIC="}},
      {"code not in the nomenclature", {{"GoodsTNVEDCode", "8471309999"}}, {"22@GOODSTNVEDCODE="}},
      // A Latin M reads as the Cyrillic one: marking asked of goods that are not marked.
      {"marking of unmarked goods", {{"+GoodsNumeric", "<CIMSignCode>M</CIMSignCode>"}}, {"779@CIMSIGNCODE=<очистить>"_w}},
      {"another marking letter", {{"+GoodsNumeric", "<CIMSignCode>A</CIMSignCode>"}}, {"2@CIMSIGNCODE=<очистить>"_w}},
      {"traceability of goods not traced", {{"+GoodsNumeric", "<GoodsTraceabilityCode>П</GoodsTraceabilityCode>"_w}},
       {"2@GOODSTRACEABILITYCODE="}},
      {"units of a ten-digit code",
       {{"+GoodsNumeric",
         "<GoodsTraceabilityMeasureDetails_GoodsQuantity>5</GoodsTraceabilityMeasureDetails_GoodsQuantity>"}},
       {"334@GOODSTRACEABILITYMEASUREDETAILS_GOODSQUANTITY=<очистить>"_w}},
      {"a group with an empty description", {{"GoodsDescription", "", 2}}, {"1@GOODSDESCRIPTION="}},
      {"no description", {{"GoodsDescription", std::nullopt}}, {"1@GOODSDESCRIPTION="}},
  };
  RUN_CASES(cases);
}

TEST_F(ReleaseCheckTest, TraceabilityCodeOutsideProcedure40) {
  // The countries, the consignor's sign and the procedure are changed together to make a
  // consistent export. The same sign "П" gives finding 2 in the kit's own procedure and finding 14
  // here.
  CheckApplication({{"DepartureCountry_CountryCode", "RU"},
                    {"DepartureCountry_CountryName", "РОССИЯ"_w},
                    {"DestinationCountry_CountryCode", "CN"},
                    {"DestinationCountry_CountryName", "КИТАЙ"_w},
                    {"ConsignorDetails_EqualIndicator", "1"},
                    {"CustomsModeCode", "10"},
                    {"+GoodsNumeric", "<GoodsTraceabilityCode>П</GoodsTraceabilityCode>"_w}});
  // Equality with the single finding also shows that the export edits raise nothing themselves.
  EXPECT_EQ(Findings(), FindingSet({"14@GOODSTRACEABILITYCODE="}));
  ASSERT_NE(FindingOf(14)->Order, nullptr);
  EXPECT_EQ(FindingOf(14)->Order->Code, "19bn0037");
}

TEST_F(ReleaseCheckTest, ValueOriginAndMasses) {
  // The header's totals follow the first item's masses (10 and the second item's 300).
  const TCase cases[] = {
      {"value not above 0", {{"ValueAmount_Amount", "0"}, {"InvoiceValueDetails_ValueAmount_Amount", "2500.50"}},
       {"116@VALUEAMOUNT_AMOUNT="}},
      {"value in another currency", {{"ValueAmount_CurrencyCode", "EUR"}}, {"101@VALUEAMOUNT_CURRENCYCODE=USD"}},
      {"origin Russia", {{"OriginCountryDetails_CountryCode", "RU"}, {"OriginCountryDetails_CountryName", "РОССИЯ"_w}},
       {"119@ORIGINCOUNTRYDETAILS_COUNTRYCODE="}},
      {"origin name of another country", {{"OriginCountryDetails_CountryName", "ГЕРМАНИЯ"_w}},
       {"5@ORIGINCOUNTRYDETAILS_COUNTRYNAME=КИТАЙ"_w}},
      {"gross mass finer than grams",
       {{"UnifiedGrossMassMeasure", "10.1234", 2}, {"UnifiedNetMassMeasure", "9"}, {"UnifiedGrossMassMeasure", "310.1234"}},
       {"214@UNIFIEDGROSSMASSMEASURE=10.123"}},
      {"gross mass in milligrams",
       {{"UnifiedGrossMassMeasure", "0.000123", 2}, {"UnifiedNetMassMeasure", "0.0001"},
        {"UnifiedGrossMassMeasure", "300.000123"}},
       {}},
      {"gross mass finer than milligrams",
       {{"UnifiedGrossMassMeasure", "0.0001234", 2}, {"UnifiedNetMassMeasure", "0.0001"},
        {"UnifiedGrossMassMeasure", "300.0001234"}},
       {"214@UNIFIEDGROSSMASSMEASURE=0.000123"}},
      {"net mass under 80 percent",
       {{"UnifiedGrossMassMeasure", "10", 2}, {"UnifiedNetMassMeasure", "7.5"}, {"UnifiedGrossMassMeasure", "310"}},
       {"321@UNIFIEDGROSSMASSMEASURE="}},
      {"net mass at 80 percent",
       {{"UnifiedGrossMassMeasure", "10", 2}, {"UnifiedNetMassMeasure", "8"}, {"UnifiedGrossMassMeasure", "310"}}, {}},
      {"net mass above the gross mass",
       {{"UnifiedGrossMassMeasure", "10", 2}, {"UnifiedNetMassMeasure", "12"}, {"UnifiedGrossMassMeasure", "310"}},
       {"216@UNIFIEDGROSSMASSMEASURE=12.000", "217@UNIFIEDNETMASSMEASURE=10.000"}},
      {"net mass finer than grams", {{"UnifiedNetMassMeasure", "1100.0004"}},
       {"214@UNIFIEDNETMASSMEASURE=1100.000"}},
      // Without a net mass the kit's price limit per kilogram of laptops
      // (tn2price.dbf) has no quantity.
      {"masses that are no numbers",
       {{"UnifiedGrossMassMeasure", "abc", 2}, {"UnifiedNetMassMeasure", "0"}, {"UnifiedGrossMassMeasure", "300"}},
       {"8@UNIFIEDGROSSMASSMEASURE=", "762@GOODSTNVEDCODE="}},
  };
  RUN_CASES(cases);
}

TEST_F(ReleaseCheckTest, PrecedingAndPresentedDocuments) {
  // A missing date has three outcomes by document code: accepted for 10011, finding 813 for 02011
  // and finding 1 for 01191. For 10011 a date that is present is itself the finding. The year of a
  // certificate of origin ends between two neighbouring days: 2025-01-20 is refused, 2025-01-21
  // passes. A declaration's date is read from the middle of its number, so 10216100/150126/0000123
  // proposes 15.01.2026. An operator's certificate number carries no date, and the register
  // supplies 01.06.2023.
  const TCase cases[] = {
      {"no preceding document", {{"PrecedingDocDetails", std::nullopt}}, {"857@GOODSNUMERIC="}},
      {"transit declaration without its number", {{"CustomsDocIdDetails_GTDNumber", std::nullopt}},
       {"1@CUSTOMSDOCIDDETAILS_GTDNUMBER="}},
      {"transit declaration number of another layout", {{"PrecedingDocumentNum", "10216100-150126"}},
       {"32@PRECEDINGDOCUMENTNUM=00000000/000000/0000000"}},
      {"TIR carnet", {{"PrecedingDocumentModeCode", "02024"}, {"PrecedingDocumentNum", "XA12345678"}},
       {"1@TIRIDDETAILS_TIRSERIES=", "1@TIRIDDETAILS_TIRID="}},
      {"preceding document of no kind", {{"PrecedingDocumentModeCode", "99999"}},
       {"4@PRECEDINGDOCUMENTMODECODE="}},
      {"a licence of activity is not dated", {{"Code", "10011"}}, {"629@PRDOCUMENTDATE="}},
      {"a licence of activity without date", {{"Code", "10011"}, {"PrDocumentDate", std::nullopt}}, {}},
      {"a waybill without date", {{"Code", "02011"}, {"PrDocumentDate", std::nullopt}}, {"813@PRDOCUMENTDATE="}},
      {"a conformity document without date", {{"Code", "01191"}, {"PrDocumentDate", std::nullopt}},
       {"1@PRDOCUMENTDATE="}},
      {"dated after the application", {{"PrDocumentDate", "2026-01-21"}}, {"157@PRDOCUMENTDATE=19.01.2026"}},
      {"dated after the application, presented later",
       {{"PrDocumentDate", "2026-01-21"},
        {"+PrDocumentDate", "<DocumentPresentingDetails_DocPresentKindCode>3</DocumentPresentingDetails_DocPresentKindCode>"}},
       {}},
      {"certificate of origin a year old", {{"Code", "06011"}, {"PrDocumentDate", "2025-01-20"}},
       {"640@PRDOCUMENTDATE="}},
      {"certificate of origin within its year", {{"Code", "06011"}, {"PrDocumentDate", "2025-01-21"}}, {}},
      {"declaration dated otherwise than its number",
       {{"Code", "09031"}, {"PrDocumentNumber", "10216100/150126/0000123"}, {"PrDocumentDate", "2026-01-16"}},
       {"792@PRDOCUMENTDATE=15.01.2026"}},
      {"operator's certificate of its register date",
       {{"Code", "09011"}, {"PrDocumentNumber", "10000/000055"}, {"PrDocumentDate", "2023-06-01"}}, {}},
      {"operator's certificate of another date",
       {{"Code", "09011"}, {"PrDocumentNumber", "10000/000055"}, {"PrDocumentDate", "2023-06-02"}},
       {"5@PRDOCUMENTDATE=01.06.2023"}},
      {"no document name", {{"PrDocumentName", std::nullopt}}, {"1@PRDOCUMENTNAME="}},
  };
  RUN_CASES(cases);
}

TEST_F(ReleaseCheckTest, PrecedingDocumentsLeaveThePresentedBlockToTheLaterTests) {
  // A full run first, to fill the model and the context that the step below is called on by hand.
  CheckApplication();
  // The two names tell later lookups which block and field hold the presented documents.
  TReleaseCheck check{rt, *model, model->Root(), *GtdInfoOf(*ctx), {"PresentedDocDetails", "Code"}};
  rt.CheckState.StartDocument(ctx.get());
  model->SelectBlock(model->Root(), "GoodsItemDetails", 1);
  // Kept to show that the step returns to the item it was called on, not to the root.
  TDataBlock* item = model->CurrentBlock();
  EXPECT_TRUE(CheckReleasePrecedingDocs(check));
  // The step reads documents of another block, yet has to leave these names as given; otherwise
  // the lookup of 04021 below would search the wrong block.
  EXPECT_EQ(check.unit.PresentedBlockName, "PresentedDocDetails");
  EXPECT_EQ(check.unit.PresentedCodeField, "Code");
  EXPECT_EQ(model->CurrentBlock(), item);
  EXPECT_TRUE(HasPresentedDocVornDoc(rt, check.unit, "04021"));
}

TEST_F(ReleaseCheckTest, AStopInTheGoodsLoopKeepsTheItemsBuilt) {
  struct TStopInSecondItem : IMessagePump {
    // A local struct cannot reach the fixture's members, so the runtime is passed in. The runtime
    // owns the pump, so the reference stays valid as long as the pump does.
    TRuntime& rt;
    explicit TStopInSecondItem(TRuntime& run) : rt(run) {}
    void ProcessMessages() override {
      // This is the loop's own count, not the number written in the document: the items are
      // numbered 7 and 5 below, and the stop still comes at the second.
      if (rt.CheckState.GoodsNo == 2) rt.CheckAborted = true;
    }
  };
  // The pump must be in place before the run, since the check calls it while working.
  rt.pump = std::make_unique<TStopInSecondItem>(rt);
  CheckApplication({{"GoodsNumeric", "5", 2}, {"GoodsNumeric", "7"}});
  // The first item is checked whole, the second up to its number.
  EXPECT_EQ(Findings(), FindingSet({"211@GOODSNUMERIC=1", "211@GOODSNUMERIC=2"}));
  // The record of the second item exists although its check was cut short.
  EXPECT_EQ(Info().Goods.size(), 2u);
  // A stopped run restores the root block as a finished one does.
  EXPECT_EQ(model->CurrentBlock(), model->Root());
}

TEST_F(ReleaseCheckTest, MarkingPermitAndTraceabilityLists) {
  const char* const dti = "<DTI><Mark>0104600000000000</Mark></DTI>";
  // Smartphones are also under state control of imports (Grosctrl.dbf), the
  // kit's additional-unit table offers them two answers, so the additional
  // code is possibly asked, and the kit's limit of mass per piece
  // (tn2price.dbf) finds no number of pieces in the application.
  const auto Smartphone = [](std::initializer_list<std::string> more) {
    std::set<std::string> out = {"236@GOODSTNVEDCODE=", "1@COMMODITYADDCODE=", "741@GOODSTNVEDCODE="};
    // The row's own findings join the three that this code raises anyway; an empty list means that
    // marking adds nothing.
    out.insert(more.begin(), more.end());
    return out;
  };
  // For marked goods the identification decides. Without it the finding is 778, or 776 once a sign
  // is given, and a wrong sign adds 783 proposing "М". With it the sign is superfluous and 780
  // asks to clear it. Goods of the traceability experiment may lack the sign, but a wrong one
  // still gives 772, as for goods traced in full.
  const TCase cases[] = {
      // Smartphones are marked (MARK_ID.dbf): procedure 40 asks their means of identification.
      {"marked goods without identification", {{"GoodsTNVEDCode", "8517130000"}}, Smartphone({"778@GOODSTNVEDCODE="})},
      {"marked goods with the marking sign", {{"GoodsTNVEDCode", "8517130000"}, {"+GoodsNumeric", "<CIMSignCode>M</CIMSignCode>"}},
       Smartphone({"776@GOODSTNVEDCODE="})},
      {"marked goods with another sign", {{"GoodsTNVEDCode", "8517130000"}, {"+GoodsNumeric", "<CIMSignCode>A</CIMSignCode>"}},
       Smartphone({"776@GOODSTNVEDCODE=", "783@CIMSIGNCODE=М"_w})},
      {"marked goods with identification", {{"GoodsTNVEDCode", "8517130000"}, {"+GoodsNumeric", dti}}, Smartphone({})},
      {"identified goods with the marking sign",
       {{"GoodsTNVEDCode", "8517130000"}, {"+GoodsNumeric", std::string(dti) + "<CIMSignCode>М</CIMSignCode>"_w}},
       Smartphone({"780@CIMSIGNCODE=<очистить>"_w})},
      // A row with the sign "1" leaves the goods to the marking code's rules.
      {"goods marked by their sign", {{"GoodsTNVEDCode", "8517140000"}}, {}},
      {"goods of the marking experiment", {{"GoodsTNVEDCode", "0303841000"}}, {}},
      {"identified goods of the experiment with the sign",
       {{"GoodsTNVEDCode", "0303841000"}, {"+GoodsNumeric", std::string(dti) + "<CIMSignCode>М</CIMSignCode>"_w}},
       {"780@CIMSIGNCODE=<очистить>"_w}},
      {"goods needing a permit", {{"GoodsTNVEDCode", "0702000001"}}, {"198@GOODSTNVEDCODE="}},
      {"goods of the decree 226", {{"GoodsTNVEDCode", "0303899000"}}, {"285@GOODSTNVEDCODE="}},
      {"goods of CITES", {{"GoodsTNVEDCode", "0303901000"}}, {"331@GOODSTNVEDCODE="}},
      // Traced goods need the traceability sign "П".
      {"traced goods without the sign", {{"GoodsTNVEDCode", "0303891000"}}, {"1@GOODSTRACEABILITYCODE="}},
      {"traced goods with the sign",
       {{"GoodsTNVEDCode", "0303891000"}, {"+GoodsNumeric", "<GoodsTraceabilityCode>П</GoodsTraceabilityCode>"_w}}, {}},
      {"traced goods with another sign",
       {{"GoodsTNVEDCode", "0303891000"}, {"+GoodsNumeric", "<GoodsTraceabilityCode>X</GoodsTraceabilityCode>"}},
       {"772@GOODSTRACEABILITYCODE=П"_w}},
      {"goods of the traceability experiment without the sign", {{"GoodsTNVEDCode", "0303849000"}}, {}},
      {"goods of the traceability experiment with another sign",
       {{"GoodsTNVEDCode", "0303849000"}, {"+GoodsNumeric", "<GoodsTraceabilityCode>X</GoodsTraceabilityCode>"}},
       {"772@GOODSTRACEABILITYCODE=П"_w}},
  };
  RUN_CASES(cases);
  // The findings now held are those of the table's last row, so the smartphone case is run again
  // before its act is looked up.
  CheckApplication({{"GoodsTNVEDCode", "8517130000"}});
  // Guards the dereference in the next line.
  ASSERT_NE(FindingOf(778), nullptr);
  ASSERT_NE(FindingOf(778)->Order, nullptr);
  EXPECT_EQ(FindingOf(778)->Order->Code, "19mk0001");
}
