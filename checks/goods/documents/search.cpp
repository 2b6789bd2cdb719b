// The searches among a goods item's box-44 records, the record keeper and
// the contract amounts that the situation rules and the code checks share.
#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checks/goods/documents/docs44.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace docs44 {

// Searches one goods item's TechD rows for document records and works out the contract amounts
// that decide whether a contract number is needed. Each search moves the table's current record
// under a TRecordKeeper, which puts it back on leaving, so results come out as record numbers, 0
// meaning nothing found, and FieldOf turns a number into text. The two Docs44 field functions
// instead read whichever record is current, so their caller must position the table first.
// ContractAmountsGTD must run before DealNeedsContractNumberGTD, which compares its amounts with
// its threshold.
bool In(std::string_view value, std::string_view list) {
  return InListGTD(value, list);
}

// An unreadable date on either side gives false, so false does not prove that a is the earlier or
// the same day.
bool After(std::string_view a, std::string_view b) {
  return IsValidDateText(a) && IsValidDateText(b) && DateTextToYmd(a) > DateTextToYmd(b);
}

}  // namespace docs44

TDocs44Search::TDocs44Search(TGtdUnit& unit, int goodsNo)
    : unit_(unit), table_(unit.Table(TGtdTable::TechD)), goodsNo_(goodsNo) {}

int TDocs44Search::Find(std::string_view codes, int bits, std::string_view field, std::string_view pattern,
                        int after) const {
  if (!table_) return 0;
  std::vector<std::string> fields = {"G441"};
  std::vector<std::string> values = {std::string(codes)};
  if (!field.empty()) {
    fields.emplace_back(field);
    values.emplace_back(pattern);
  }
  // The bits count the goods number as pair 0; the goods item's own records
  // need no goods-number pattern, so the code is pair 0 here.
  const int mask = bits < 0 ? -1 : bits >> 1;
  TRecordKeeper keep(table_);
  for (int recNo : unit_.GoodsRowsOf(TGtdTable::TechD, goodsNo_)) {
    // A caller passes the record number of an earlier hit as after to look beyond it.
    if (recNo <= after || !table_->GoToRecord(recNo)) continue;
    if (table_->CurrentRecordMatches(fields, values, mask)) return recNo;
  }
  return 0;
}

int TDocs44Search::FindBy(std::string_view field, std::string_view pattern, int bits) const {
  if (!table_) return 0;
  const std::vector<std::string> fields = {std::string(field)};
  const std::vector<std::string> values = {std::string(pattern)};
  // The shift moves each pair's bit down by one, so bits 2 becomes mask 1; a negative value stays
  // -1.
  const int mask = bits < 0 ? -1 : bits >> 1;
  TRecordKeeper keep(table_);
  for (int recNo : unit_.GoodsRowsOf(TGtdTable::TechD, goodsNo_)) {
    if (!table_->GoToRecord(recNo)) continue;
    if (table_->CurrentRecordMatches(fields, values, mask)) return recNo;
  }
  return 0;
}

std::string TDocs44Search::FieldOf(int recNo, std::string_view field) const {
  if (!table_) return {};
  TRecordKeeper keep(table_);
  if (!table_->GoToRecord(recNo)) return {};
  return Trim(GetRowFieldValue(*table_, field));
}

std::string TDocs44Search::LabelOf(int recNo) const {
  return Doc44EntryLabel(FieldOf(recNo, "G441"), FieldOf(recNo, "G444"), FieldOf(recNo, "G442"),
                         FieldOf(recNo, "G443"));
}

TRecordKeeper::TRecordKeeper(TDBFFile* table) : table_(table), recNo_(table ? table->RecNo() : 0) {}

TRecordKeeper::~TRecordKeeper() {
  // A number below 1 means there was no table or no record to return to, and the position is then
  // left alone.
  if (table_ && recNo_ >= 1) table_->GoToRecord(recNo_);
}

std::string Docs44FieldGTD(TGtdUnit& unit, std::string_view field) {
  TDBFFile* table = unit.Table(TGtdTable::TechD);
  if (!table || !table->HasCurrentRecord()) return {};
  return Trim(GetRowFieldValue(*table, field, ""));
}

std::string Docs44TypedFieldGTD(TGtdUnit& unit, std::string_view field) {
  TDBFFile* table = unit.Table(TGtdTable::TechD);
  if (!table || !table->HasCurrentRecord()) return {};
  return Trim(table->GetFieldText(field));
}

TContractAmounts ContractAmountsGTD(TRuntime& rt, const TGtdInfo& info) {
  TContractAmounts amounts;
  // A missing unit count becomes 1, which keeps the division below from dividing by zero. An
  // invoice of 1000 at 650 per 10 units gives 65000.
  const int units = info.ContractRateUnits > 0 ? info.ContractRateUnits : 1;
  amounts.A = info.ContractAmountRub;
  amounts.B = info.InvoiceTotal * info.ContractRate / units;
  const std::string changed = DateTextToYmd(info.AmountChangeDate);
  if (changed < "20180301") {
    amounts.DealPassport = true;
    // This threshold is in dollars, hence the divisions below: 3000000 roubles at a rate of 60
    // give exactly 50000.
    amounts.T = 50000;
    if (info.ContractUsdRate > 0) {
      amounts.A /= info.ContractUsdRate;
      amounts.B /= info.ContractUsdRate;
    } else {
      // Without the dollar's rate no amount can reach the threshold.
      rt.WriteLog("   Курс доллара на дату контракта не найден: суммы контракта не сравниваются с порогом"_w);
      amounts.A = amounts.B = 0;
    }
  } else if (info.Direction == "ИМ"_w) {
    amounts.T = 3000000;
  } else {
    // The text comparison puts 30.05.2022 under 6000000 and 31.05.2022 under 10000000.
    amounts.T = changed < "20220531" ? 6000000 : 10000000;
  }
  return amounts;
}

bool DealNeedsContractNumberGTD(const TGtdInfo& info, const TContractAmounts& amounts) {
  // A feature outside the list needs the number whatever the amounts; of the listed ones only 06
  // goes on to the threshold.
  if (!ListMatch(info.DealFeature, "01,02,05,06,07,08,09,10,12", BlankCommaSemicolon())) return true;
  if (info.DealFeature != "06") return false;
  // Reaching the threshold exactly is enough, and so is a contract number already declared.
  return amounts.A >= amounts.T || amounts.B >= amounts.T || !info.ContractNumber.empty();
}

}  // namespace ferian
