/*
 * Builds the table that ties box keys to the check functions of a goods declaration, and enters
 * CheckGTDDocument under "GTD" in the runtime's checker registry. The table keeps declaration-wide
 * checks, checks of one goods item and passes over the goods apart, and carries two callables: one
 * runs the goods loop, the other loads the register marks. The goods loop is handed the very table
 * it is stored in. Registration builds nothing; the first call of GoodsDeclarationChecks does, and
 * later calls share that one const object.
 */
#include "checks/goods/register.h"

#include "checks/goods/documents/docs44.h"
#include "checks/goods/frame/checklist.h"
#include "checks/goods/frame/frame.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/header/paymentboxes.h"
#include "checks/goods/payments/box47.h"
#include "checks/goods/tariff/box33.h"
#include "checks/goods/tariff/box36.h"
#include "core/refs/refdb.h"
#include "core/run/checkdriver.h"
#include "core/startup/runtime.h"

namespace ferian {

namespace {

// Every box check of the goods declaration adds its line here.
TGtdCheckList BuildGoodsDeclarationChecks() {
  TGtdCheckList checks;
  // The header boxes, in the driver's order.
  checks.AddBox("1", CheckDeclarationBox1GTD);
  checks.AddBox("2", CheckSenderBox2GTD);
  checks.AddBox("3", CheckFormsBox3GTD);
  checks.AddBox("4", CheckSpecificationsBox4GTD);
  checks.AddBox("5", CheckGoodsCountBox5GTD);
  checks.AddBox("6", CheckPackagesBox6GTD);
  checks.AddBox("7", CheckFeaturesBox7GTD);
  checks.AddBox("8", CheckRecipientBox8GTD);
  checks.AddBox("9", CheckFinancialBox9GTD);
  checks.AddBox("11", CheckTradingCountryBox11GTD);
  checks.AddBox("14", CheckDeclarantBox14GTD);
  checks.AddBox("15", CheckDispatchCountryBox15GTD);
  checks.AddBox("16", CheckOriginCountryBox16GTD);
  checks.AddBox("17", CheckDestinationCountryBox17GTD);
  checks.AddBox("18", CheckDepartureVehiclesBox18GTD);
  checks.AddBox("19", CheckContainerBox19GTD);
  checks.AddBox("20", CheckDeliveryTermsBox20GTD);
  checks.AddBox("21", CheckBorderVehicleBox21GTD);
  checks.AddBox("22", CheckInvoiceBox22GTD);
  checks.AddBox("23", CheckRateBox23GTD);
  checks.AddBox("24", CheckDealBox24GTD);
  checks.AddBox("25", CheckBorderTransportKindBox25GTD);
  checks.AddBox("26", CheckInlandTransportKindBox26GTD);
  checks.AddBox("30", CheckGoodsLocationBox30GTD);
  // The goods loop, with the box checks of a goods item.
  checks.GoodsLoop = [](TRuntime& rt, TGtdUnit& unit, const TRoisMarks* registerList) {
    // GoodsDeclarationChecks() is called when the loop runs, not while the table is being built.
    // Calling it directly in this builder would re-enter the initialization of its static.
    CheckGoodsGTD(rt, unit, registerList, GoodsDeclarationChecks());
  };
  // The intellectual-property register, from the declaration database (an
  // empty list while it is not connected).
  checks.LoadRegister = [](TRuntime& rt) {
    // Each call makes a new list and hands its ownership to the caller; the table keeps no marks
    // between calls.
    auto marks = std::make_unique<TRoisMarks>();
    DeclDatabaseOf(rt).LoadRoisMarks(rt, *marks);
    return marks;
  };
  // Key "3" also stands among the header boxes with another function, so a key identifies a check
  // only together with the kind of entry.
  checks.AddItemBox("3", CheckSheetNumberBox3GTD);
  checks.AddItemBox("32", CheckGoodsNumberBox32GTD);
  checks.AddItemBox("34", CheckOriginBox34GTD);
  checks.AddItemBox("35", CheckGrossMassBox35GTD);
  checks.AddItemBox("37", CheckProcedureBox37GTD);
  checks.AddItemBox("38", CheckNetMassBox38GTD);
  // Box 33 stands ahead of box 31 because its opening rules write the nomenclature's name into an
  // empty goods.Description.
  checks.AddItemBox("33", CheckCommodityBox33GTD);
  checks.AddItemBox("31", CheckDescriptionBox31GTD);
  checks.AddItemBox("332", CheckMarkLetterBox332GTD);
  checks.AddItemBox("31ROIS", CheckRegisterNumbersGTD);
  checks.AddItemBox("39", CheckQuotaBox39GTD);
  checks.AddItemBox("40", CheckPrevDocsBox40GTD);
  checks.AddItemBox("41", CheckAddUnitBox41GTD);
  checks.AddItemBox("42", CheckInvoiceBox42GTD);
  checks.AddItemBox("45", CheckCustomsValueBox45GTD);
  checks.AddItemBox("43", CheckMethodBox43GTD);
  checks.AddItemBox("46", CheckStatValueBox46GTD);
  checks.AddItemBox("PRICES", CheckPriceReferencesGTD);
  checks.AddItemBox("PROCESSING", CheckProcessingInfoGTD);
  // After the goods loop.
  checks.AddBox("NGTD", CheckDeclNumberGTD);
  checks.AddBox("29", CheckBorderOfficeBox29GTD);
  checks.AddBox("SHIPFEE", CheckShipFeeAndListGTD);
  checks.AddBox("UN2023", CheckUn2023AnswerGTD);
  // The goods-item passes after the goods loop.
  checks.AddGoodsPass("36", CheckPreferencesPassGTD);
  // Shares key "36" with the pass above but is added as ungated, so the two entries are not
  // interchangeable.
  checks.AddUngatedGoodsPass("36", AddPreferenceDocsGTD);
  checks.AddGoodsPass("34", CheckPreferenceOriginPassGTD);
  checks.AddGoodsPass("44", CheckPresentedDocsPassGTD);
  checks.AddGoodsPass("47", CheckAccruedPaymentsPassGTD);
  checks.AddBox("12", CheckCustomsValueBox12GTD);
  // Box 48 after the header boxes; box B (its gate rules, then the box) and
  // box 54 at the end of the driver.
  checks.AddBox("48", CheckDeferralsGTD);
  checks.AddBox("B", CheckBoxBGateGTD);
  checks.AddBox("54", CheckBox54GTD);
  return checks;
}

}  // namespace

void RegisterGoodsDeclarationChecks(TRuntime& rt) { rt.Checkers.Register("GTD", CheckGTDDocument); }

const TGtdCheckList& GoodsDeclarationChecks() {
  // The language initializes a local static once, even under concurrent first calls, so the
  // returned reference stays valid until the program's static objects are destroyed.
  static const TGtdCheckList checks = BuildGoodsDeclarationChecks();
  return checks;
}

}  // namespace ferian
