// The contract data of a declaration from its electronic contract and the
// contract's specifications named in box 44.
#include "checks/goods/frame/contract.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/other/ed2lookup.h"
#include "core/dbf/dbf.h"
#include "core/documents/document.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"

namespace ferian {

namespace {

// A field of the current record as typed, trimmed; empty when the table lacks
// it or has no current record.
std::string FieldOf(TDBFFile& table, std::string_view field) {
  // The record test comes first, so a table that is empty or not positioned yields an empty string
  // instead of a field read.
  return table.HasCurrentRecord() ? Trim(table.GetFieldText(field)) : std::string();
}

// The later of two dates; an invalid one counts as none.
std::string LaterDate(const std::string& first, const std::string& second) {
  // The result is either a valid date or empty, never the invalid text itself. That lets the
  // specification loop feed ContractTerm back in as the first argument again and again.
  if (!IsValidDateText(second)) return IsValidDateText(first) ? first : std::string();
  if (!IsValidDateText(first)) return second;
  return CompareDateTexts(first, second, TDateOrder::GreaterOrEqual) ? first : second;
}

// A currency given by its numeric or letter code: the letter code and the numeric one.
void CompleteCurrency(TRuntime& rt, const std::string& code, std::string& letters, std::string& digits) {
  // Both outputs are cleared before the code is looked at, so an empty code wipes what the caller
  // had there, and code must not refer to either output string.
  letters.clear();
  digits.clear();
  if (code.empty()) return;
  // Digits alone, such as "643", are kept as the numeric code and the letters are looked up by
  // Code. Anything else, such as "usd", becomes "USD" and the digits are looked up by Vnm.
  if (!code.empty() && std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    digits = code;
    letters = GetRefFieldValue(rt, "Currency.dbf", {"Code"}, {LiteralKey(code)}, "Vnm");
  } else {
    letters = AnsiUpperCase(code);
    digits = GetRefFieldValue(rt, "Currency.dbf", {"Vnm"}, {LiteralKey(letters)}, "Code");
  }
}

// The extension of a document reference, without "." and a trailing "@".
std::string ExtractDocExt(std::string_view reference) {
  // Both ends are stripped, so "17.SCH@" and "17.SCH" both give "SCH" and compare equal to the
  // kind that Specifications looks for.
  std::string ext = ExtractFileExt(std::string(reference));
  if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
  if (!ext.empty() && ext.back() == '@') ext.pop_back();
  return ext;
}

// One row of box 44, copied out of the table so that the rows can be sorted and their documents
// opened without depending on the table's current record.
struct TSpecification {
  std::string Date;       // G443 of the box-44 row
  std::string Reference;  // ed_id
};

// What one specification says about the contract. An empty Currency means that it names none, and
// an empty Term that it has no valid date.
struct TSpecData {
  double Amount = 0;
  std::string Currency;
  std::string CurrencyNum;
  std::string Term;
  bool AddsGoods = false;
};

// The amount is rounded here to two decimals in the configured mode, because the caller compares
// it with the contract amount rounded the same way.
TSpecData ReadSpecification(TRuntime& rt, TDocument& doc) {
  TSpecData data;
  data.Amount = RoundValue(RoundModeFromSetting(rt.GTDSetup.RoundMethod), 2,
                           TextToFloat(doc.GetValueByPath("ContractDescription_Amount", true)));
  CompleteCurrency(rt, Trim(doc.GetValueByPath("ContractDescription_CurrencyCode", true)), data.Currency,
                   data.CurrencyNum);
  data.Term = LaterDate(Trim(doc.GetValueByPath("ContractDescription_ContractTime", true)),
                        Trim(doc.GetValueByPath("ContractDescription_AdditionalContractTime", true)));
  // A specification that adds goods holds "AddSpecificationGoods" in its
  // "ContractSpecification" block, as a value or as a block of its own.
  if (doc.GetBlockCount("ContractSpecification") > 0) {
    // The value form is tried first. The block form selects the first ContractSpecification block,
    // which is done only after all the reads by path are finished.
    data.AddsGoods = !doc.GetValueByPath("ContractSpecification\\AddSpecificationGoods", true).empty();
    if (!data.AddsGoods) {
      doc.SelectBlock(nullptr, "ContractSpecification", 1);
      data.AddsGoods = doc.GetBlockCount("AddSpecificationGoods") > 0;
    }
  }
  return data;
}

// The specifications of goods item 1 (box 44 code 03012, kind "SCH"), by date.
std::vector<TSpecification> Specifications(TDBFFile& docs) {
  std::vector<TSpecification> specs;
  const std::vector<std::string> fields = {"G32", "G441"};
  const std::vector<std::string> values = {"1", "03012"};
  for (bool found = docs.Locate(fields, values, false, -1); found; found = docs.LocateNext(fields, values, -1, false)) {
    const std::string reference = FieldOf(docs, "ed_id");
    // The kind is compared without regard to case, and rows of any other kind are passed over even
    // though their code is 03012.
    if (!AnsiSameText(ExtractDocExt(reference), "SCH")) continue;
    specs.push_back({FieldOf(docs, "G443"), reference});
  }
  // The order matters because the caller applies the specifications one after another and later
  // ones override earlier ones. The stable sort keeps rows of equal date in their table order.
  std::stable_sort(specs.begin(), specs.end(), [](const TSpecification& a, const TSpecification& b) {
    return DateTextToYmd(a.Date) < DateTextToYmd(b.Date);
  });
  return specs;
}

// A specification without a currency is taken to be in the contract's. The comparison is with the
// currency reached so far, which an earlier specification may have changed.
bool SameCurrency(const TGtdInfo& info, const TSpecData& spec) {
  return spec.Currency.empty() || AnsiSameText(spec.Currency, info.ContractCurrency);
}

}  // namespace

// Fills the contract fields of info from the contract document first, then applies the
// specifications to them in date order. Without a 03011 row the specifications are not read
// either; with a row whose document does not open, they are applied to whatever info already
// holds.
void ReadElectronicContractGTD(TRuntime& rt, TGtdUnit& unit, TGtdInfo& info) {
  if (!rt.GTDSetup.SqlMode || rt.settings.NotUseEd2Doc) return;
  TDBFFile* docs = unit.Table(TGtdTable::TechD);
  if (!docs || !docs->LocateValue("G441", "03011", false)) return;
  // Both fields are copied now, since Specifications later moves the same table to other rows.
  const std::string contract = FieldOf(*docs, "ed_id");
  const std::string contractNo = FieldOf(*docs, "G442");
  if (!contract.empty() && OpenEd2Doc(rt, contract)) {
    info.ContractNumber = GetEd2ContractNumber(rt, contract);
    // A date already present in info wins; the document's date fills the gap only when it is
    // valid.
    if (info.ContractDate.empty()) {
      const std::string date = Trim(GetEd2DocField(rt, contract, "ContractRegistration_PrDocumentDate"));
      if (IsValidDateText(date)) info.ContractDate = date;
    }
    info.ContractTerm = LaterDate(Trim(GetEd2DocField(rt, contract, "ContractTerms_ContractTime")),
                                  Trim(GetEd2DocField(rt, contract, "ContractTerms_AdditionalContractTime")));
    CompleteCurrency(rt, Trim(GetEd2DocField(rt, contract, "ContractTerms_CurrencyCode")), info.ContractCurrency,
                     info.ContractCurrencyNum);
    info.ContractAmount = TextToFloat(GetEd2DocField(rt, contract, "ContractTerms_Amount"));
    // The turnover is asked for last because it takes the contract date and currency set just
    // above. The hook may be unset, and then UsedContractAmount stays as it was.
    if (unit.SumContractTurnover) {
      const std::string dealSign = Trim(GetEd2DocField(rt, contract, "ContractTerms_DealSign"));
      TDBFFile* header = unit.Table(TGtdTable::Header);
      const std::string declarant = header ? FieldOf(*header, "G141") : std::string();
      info.UsedContractAmount = unit.SumContractTurnover(rt, contractNo, info.ContractDate, declarant,
                                                         dealSign == "1", info.ContractCurrency, info.DeclDate);
    }
  }

  // The amounts are rounded as the declaration program rounds its money.
  const TRoundMode mode = RoundModeFromSetting(rt.GTDSetup.RoundMethod);
  // Example in one currency, starting from a contract of 1000.00: a specification of 800.00
  // changes no amount, one of 1500.00 raises the amount and sets AmountChangeDate, and a later one
  // of 1200.00 leaves 1500.00 in place.
  for (const TSpecification& spec : Specifications(*docs)) {
    std::unique_ptr<TDocument> doc = OpenEdDocumentByReference(rt, spec.Reference);
    if (!doc) continue;
    const TSpecData data = ReadSpecification(rt, *doc);
    // A specification that adds goods within the current amount is skipped whole, so its term does
    // not extend the contract's either.
    if (data.AddsGoods && SameCurrency(info, data) && data.Amount <= RoundValue(mode, 2, info.ContractAmount))
      continue;
    info.ContractTerm = LaterDate(info.ContractTerm, data.Term);
    // With neither an amount nor a currency, the specification contributes its term and nothing
    // more.
    if (data.Amount < 0.01 && data.Currency.empty()) continue;
    // Decided before ContractCurrency is overwritten below, since both the change date and the
    // choice of branch depend on the old currency.
    const bool otherCurrency = !SameCurrency(info, data);
    // A change of currency counts as a change of amount even when the new figure is smaller, as
    // amounts in two currencies are not comparable.
    if ((otherCurrency || data.Amount > RoundValue(mode, 2, info.ContractAmount)) &&
        IsValidDateText(spec.Date))
      info.AmountChangeDate = spec.Date;
    if (otherCurrency) {
      // A new currency without an amount leaves the previous figure standing.
      if (data.Amount >= 0.01) info.ContractAmount = data.Amount;
      info.ContractCurrency = data.Currency;
      info.ContractCurrencyNum = data.CurrencyNum;
    } else if (data.Amount > info.ContractAmount) {
      info.ContractAmount = data.Amount;
    }
  }
}

}  // namespace ferian
