// The header boxes of the goods declaration: box 1 (direction, procedure,
// electronic form), 3 (forms), 4 (loading specifications), 5 (number of
// goods items), 7 (declaration features) and the participants of boxes 2, 8,
// 9 and 14. Each is the body of its row of the driver, run after the row's
// box gate; all read the declaration's main table and main parameters.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/findings/order.h"
#include "core/refs/refkey.h"

namespace ferian {

class TRuntime;
class TGtdInfo;
struct TGtdUnit;

void CheckDeclarationBox1GTD(TRuntime& rt, TGtdUnit& unit);
void CheckFormsBox3GTD(TRuntime& rt, TGtdUnit& unit);
void CheckSpecificationsBox4GTD(TRuntime& rt, TGtdUnit& unit);
void CheckGoodsCountBox5GTD(TRuntime& rt, TGtdUnit& unit);
void CheckFeaturesBox7GTD(TRuntime& rt, TGtdUnit& unit);
void CheckSenderBox2GTD(TRuntime& rt, TGtdUnit& unit);
void CheckRecipientBox8GTD(TRuntime& rt, TGtdUnit& unit);
void CheckFinancialBox9GTD(TRuntime& rt, TGtdUnit& unit);
void CheckDeclarantBox14GTD(TRuntime& rt, TGtdUnit& unit);
void CheckPackagesBox6GTD(TRuntime& rt, TGtdUnit& unit);
void CheckTradingCountryBox11GTD(TRuntime& rt, TGtdUnit& unit);
void CheckDispatchCountryBox15GTD(TRuntime& rt, TGtdUnit& unit);
void CheckOriginCountryBox16GTD(TRuntime& rt, TGtdUnit& unit);
void CheckDestinationCountryBox17GTD(TRuntime& rt, TGtdUnit& unit);
void CheckDepartureVehiclesBox18GTD(TRuntime& rt, TGtdUnit& unit);
void CheckContainerBox19GTD(TRuntime& rt, TGtdUnit& unit);
void CheckDeliveryTermsBox20GTD(TRuntime& rt, TGtdUnit& unit);
void CheckBorderVehicleBox21GTD(TRuntime& rt, TGtdUnit& unit);
void CheckInvoiceBox22GTD(TRuntime& rt, TGtdUnit& unit);
void CheckRateBox23GTD(TRuntime& rt, TGtdUnit& unit);
void CheckDealBox24GTD(TRuntime& rt, TGtdUnit& unit);
void CheckBorderTransportKindBox25GTD(TRuntime& rt, TGtdUnit& unit);
void CheckInlandTransportKindBox26GTD(TRuntime& rt, TGtdUnit& unit);
void CheckGoodsLocationBox30GTD(TRuntime& rt, TGtdUnit& unit);
// After the goods loop: the declaration number (pseudo-box "NGTD"), box 29,
// the ship fee and list declaring (block "SHIPFEE") and the answer to the
// question of the 2023 fee (block "UN2023").
void CheckDeclNumberGTD(TRuntime& rt, TGtdUnit& unit);
void CheckBorderOfficeBox29GTD(TRuntime& rt, TGtdUnit& unit);
void CheckShipFeeAndListGTD(TRuntime& rt, TGtdUnit& unit);
void CheckUn2023AnswerGTD(TRuntime& rt, TGtdUnit& unit);

// ---- the goods-item passes after the declaration-wide rules, and box 12 ----

// Box 36's pass, run whether or not box 36 is checked: the box-44 documents
// ("0701?") that the preferences of goods item goodsNo require (Pref.dbf,
// column 44_71), added to its required-document list.
void AddPreferenceDocsGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo);
// Box 34's pass: the origin field G34_2C that a duty preference of goods
// item goodsNo asks for, else empty.
void CheckPreferenceOriginPassGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo);
// Box 12: the total customs value, its components field and currency.
void CheckCustomsValueBox12GTD(TRuntime& rt, TGtdUnit& unit);

// ---- the boxes the declaration program's forms hide ----

// The switches of Zrv.ini section "GTDHide", each with its list of form items.
enum class THideSwitch { Dog, Kalinin, E95, PPim2, IM7090, One1, Rub, List };
// Item x hidden by the switch: the switch is on and its list holds x or x + "Э".
bool IsItemHiddenGTD(const TRuntime& rt, THideSwitch hideSwitch, std::string_view item);
// The deal is one without payment: its nature (G28221) in list A, or in list B
// with no invoice amount (G222 empty). Boxes 22 and 23 read it.
bool IsNoPaymentDealGTD(TRuntime& rt, const TGtdInfo& info);
// Goods of a supplies warehouse brought back (procedure 40 or 60 after 77 or
// 78, movement feature 11x) with the item hidden by "Kalinin".
bool IsHiddenAfterSuppliesGTD(const TRuntime& rt, const TGtdInfo& info, std::string_view item);
// Ship's supplies (movement feature 010) with the item hidden for their
// direction: by "E95" for export, by "PPim2" for import.
bool IsHiddenSuppliesGTD(const TRuntime& rt, const TGtdInfo& info, std::string_view item);
// The rules of a money box (22, 23) that clear it for a class of declarations:
// event goods (code 14, EventExtra required), a deal without payment with
// DogItem hidden (514, a warning), supplies brought back (196), ship's
// supplies (342), procedures 70, 90, 93, 94 (14), each with Item hidden by
// its switch and no value required. True when one applied.
struct TMoneyBoxRules {
  std::string_view Field;
  std::string_view DogItem;
  std::string_view Item;
  std::string_view EventExtra;  // the required value of the event-goods finding
};
bool ClearHiddenMoneyBoxGTD(TRuntime& rt, const TGtdInfo& info, const TMoneyBoxRules& rules);
// A declaration of event goods: procedure "90" with movement feature "099".
bool IsEventDeclarationGTD(const TGtdInfo& info);
// An export under a supplies procedure (77, 78).
bool IsExportResupplyGTD(const TGtdInfo& info);
// An import under 40 or 60 after a supplies procedure (77, 78).
bool IsImportAfterResupplyGTD(const TGtdInfo& info);
// A field of the first goods record, trimmed and upper-cased; false without
// a goods record. The goods table's current record stays.
bool FirstGoodsFieldGTD(TGtdUnit& unit, std::string_view field, std::string& value);
// The first goods record's mark of international mail (G32_1 "МПО").
bool IsInternationalMailGTD(TGtdUnit& unit);
// The box-44 documents of the code in record order: the trimmed number G442
// of each goes to take until take says true; true when it did. The box-44
// table's current record stays.
bool WalkDoc44NumbersGTD(TGtdUnit& unit, std::string_view code,
                         const std::function<bool(const std::string&)>& take);
// The number G442 of the first box-44 document of the code; empty when none.
std::string FirstDoc44NumberGTD(TGtdUnit& unit, std::string_view code);
// The country of a transport box (G182, G212): filled and not "99", it must
// stand in Countrs.dbf; empty, code 1 with "00".
void CheckTransportCountryGTD(TRuntime& rt, std::string_view field);
// The line of a transport box's exemption (18, 21) that applies: the code on
// the header fields that must be empty and on the box's transport rows, the
// link, and the object texts (an empty report text: the gate's default).
struct TExemptionLine {
  int Both = 2;
  int Report = 124;
  TOrderPtr Link;
  std::string Text;
  std::string ReportText;
};
// The fields must be empty with the clear value; with reportRows the box's
// transport rows are reported too.
void ReportExemptionGTD(TRuntime& rt, TGtdUnit& unit, std::string_view box, const std::vector<std::string>& fields,
                        const TExemptionLine& line, bool reportRows);
// The field must be empty: the code on it when filled, the clear value required.
void MustBeEmptyGTD(TRuntime& rt, std::string_view field, int code, std::uint8_t level = 0,
                    const TOrder* link = nullptr);
// A money box (22, 23) that a rule of its class of declarations says must be
// empty: the code on it when filled, with no required value, so that the
// declaration program is not asked to clear it.
void HiddenMustBeEmptyGTD(TRuntime& rt, std::string_view field, int code, std::uint8_t level = 0);

// ---- what the header boxes share ----

// Makes the declaration's main table the table under check, on its record.
void UseHeaderGTD(TRuntime& rt, TGtdUnit& unit);
// A field of the table under check: trimmed, upper case, blank for a field
// the table lacks.
std::string HeaderFieldGTD(TRuntime& rt, std::string_view field);
// The silent filled test of the box checks on a field of the table under
// check (the header or a sub-table's current row): a trimmed value, not 0 in
// a numeric field. A field the table lacks is not filled.
bool IsCurrentFieldFilledGTD(TRuntime& rt, std::string_view field);
// The value in a comma list: blank, comma and semicolon delimit the list's
// items; any item matching is enough, masks allowed. Empty is in no list.
bool InListGTD(std::string_view value, std::string_view list);
// The value in a comma list, the list's items taken as they are (no masks):
// any item equal to the value is enough. Empty is in no list.
bool InExactListGTD(std::string_view value, std::string_view list);
// A legal-act link made for one finding.
TOrderPtr MakeLinkGTD(std::string_view code, std::string_view title);
// "Приказ 206 от 04.02.11 (Поставка компонентов)".
TOrderPtr ComponentsOrderLink();
// The required value of a box that must be cleared: the protocols print it
// as "<Очистить>".
inline constexpr std::string_view kClearValue = "\x01";
// The fields must be empty under the event-goods rule (procedure "90",
// movement feature "099"): code 14, the event's text and link; true when the
// rule applied, and nothing else of the box is checked then.
bool CheckEventGoodsFieldsGTD(TRuntime& rt, const TGtdInfo& info, const std::vector<std::string>& fields);
// The fields of the final declaration of a components delivery must be empty
// (code 14, its text and link).
void CheckFinalComponentsFieldsGTD(TRuntime& rt, const std::vector<std::string>& fields, std::string_view extra);

// The authorised operator's fields beside a certificate (box 14's, box 30's
// operator): the owner's kind "1" or "2", the country "RU", the kind "1" to
// "3", each required, reported on its own field (code 1 or 101); a field the
// header lacks (an older format) has nothing of it to check.
void CheckAeoHolderFieldsGTD(TRuntime& rt, const char* owner, const char* country, const char* kind);

// A box of the declaration's header (its main table) as its box value,
// trimmed, whatever table is under check; empty for a field it lacks.
std::string MainHeaderFieldGTD(TGtdUnit& unit, std::string_view field);

// ---- the declarant's rows in the registers ----

// A column of the declarant's row in a register (the customs representatives'
// Reg_TI.dbf, the authorised operators' UEO.DBF): the row whose INN is the
// taxpayer number of box 14 (`G141`) and whose further key fields hold the
// keys given (boxes of the table under check or literals), trimmed.
// Empty when box 14 has no taxpayer number: a register row without one
// belongs to nobody and is no declarant's.
std::string DeclarantRegisterValueGTD(TRuntime& rt, TGtdUnit& unit, std::string_view refName,
                                      std::vector<std::string> keyFields, TRefKeys keyValues,
                                      std::string_view column, std::string_view validityDate = {});
// Whether the declarant's row with the further keys stands in the register,
// valid on the date (tested silently); false when box 14 has no taxpayer
// number.
bool HasDeclarantRegisterRowGTD(TRuntime& rt, TGtdUnit& unit, std::string_view refName,
                                std::vector<std::string> keyFields, TRefKeys keyValues,
                                std::string_view validityDate);

}  // namespace ferian
