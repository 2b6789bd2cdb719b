#include "checklib/rates.h"

#include "checklib/chartests.h"
#include "checklib/declinfo.h"
#include "checklib/holders.h"
#include "checklib/payments.h"
#include "checklib/tariff.h"
#include "checklib/tarifflookup.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

std::string FileNameOf(const TDBFFile& table) { return AnsiUpperCase(ExtractFileName(table.FileName())); }

// The rate of a row: Stavka1, or Stavka2 in a table without Stavka1.
std::string RowRate(TDBFFile& table) {
  return TariffField(table, table.HasField("Stavka1") ? "Stavka1" : "Stavka2", false);
}

// Switches the questions and the recorded answers off for a lookup and back
// however it ends.
class TNoQuestions {
 public:
  explicit TNoQuestions(TRuntime& rt)
      : rt_(rt), useZrvAsk_(rt.settings.UseZrvAsk), refAskId_(rt.settings.RefAskId) {
    rt.settings.UseZrvAsk = false;
    rt.settings.RefAskId = 0;
  }
  ~TNoQuestions() {
    rt_.settings.UseZrvAsk = useZrvAsk_;
    rt_.settings.RefAskId = refAskId_;
  }
  TNoQuestions(const TNoQuestions&) = delete;
  TNoQuestions& operator=(const TNoQuestions&) = delete;

 private:
  TRuntime& rt_;
  bool useZrvAsk_;
  int refAskId_;
};

constexpr std::uint8_t kOriginMode = 14;

// The row with the highest rate among the code rows found and their answer
// rows (the first of equal ones); 0 when no row has a rate.
std::int32_t HighestRateRow(TRuntime& rt, std::string_view refName, const TGtdTovar& goods,
                            std::string_view date, TStavka& rate, double& highest) {
  TNoQuestions noQuestions(rt);
  ResetLookupState(rt, refName);
  if (!OpenTariffTable(rt, refName)) return 0;
  ShowRefQueryText(rt, goods.GoodsNo, GetReferenceTitle(rt, ExtractFileName(refName)));
  LoadTarifOrders(rt);
  TTariffQuery query;
  query.Header = GetDeclarationHeader(rt);
  query.Goods = &goods;
  query.GoodsNo = goods.GoodsNo;
  query.GoodsCode = goods.TnvedCode;
  query.Description = goods.Description;
  query.Date = std::string(date);
  query.Mode = kOriginMode;
  std::vector<std::int32_t> codeRows;
  std::vector<std::int32_t> chosenRows;
  SearchTariffTable(rt, query, rate.Order, codeRows, chosenRows);
  TDBFFile& table = *CurrentTariffTable(rt);
  std::int32_t best = 0;
  const auto consider = [&](std::int32_t row) {
    if (!table.GoToRecord(row)) return;
    const std::string text = RowRate(table);
    if (text.empty()) return;
    const double number = ParseNumber(rt, text);
    if (best == 0 || number > highest) {
      best = row;
      highest = number;
    }
  };
  for (std::int32_t codeRow : codeRows) {
    if (table.GoToRecord(codeRow) && !RowRate(table).empty()) {
      consider(codeRow);
      continue;
    }
    for (std::int32_t row = codeRow + 1; table.GoToRecord(row); ++row) {
      const std::string minCode = TariffField(table, "MinCode", true);
      if (!StartsStr("-", minCode)) break;
      if (row == codeRow + 1 ||
          IsNewAnswerRow(minCode, TariffRowName(table), TariffField(table, "MaxCode", true)))
        consider(row);
    }
  }
  if (best == 0) RefLogPlain(rt, "Ставка в справочнике не найдена!"_w);
  return best;
}

}  // namespace

std::string DefaultPreference(TRuntime& rt, std::string_view fileName, std::string_view rate1,
                              bool ettIsARate) {
  const bool excise = AnsiUpperCase(fileName) == "ST_ACC.DBF";
  const std::string normalised = ReplaceLatinLookalikes(Trim(rate1), TLookalikeWords::All);
  const bool zero = (ettIsARate || normalised != "ЕТТ"_w) && ParseNumber(rt, rate1) == 0 &&
                    (!rt.GTDSetup.PrefZerOO || !StartsStr("0", Trim(rate1)));
  if (excise) return zero ? "-" : "О"_w;
  return zero ? "--" : "ОО"_w;
}

void ReadRateRow(TRuntime& rt, TDBFFile& table, std::string_view givenKind, TStavka& rate,
                 TRateRowParts parts) {
  const std::string fileName = FileNameOf(table);
  std::string kind = givenKind.empty() ? TariffField(table, "TaxCode", false) : std::string(givenKind);
  if (kind.size() != 4) kind = OldToNewPaymentCode(rt, kind);
  if (fileName == "ST_ACC.DBF") kind = MapExcisePaymentCode(rt, kind);
  rate.Kind = kind;
  if (table.HasField("Stavka1")) {
    rate.Rate1 = TariffField(table, "Stavka1", false);
    rate.Rate2 = TariffField(table, "Stavka2", false);
  } else {
    rate.Rate1 = TariffField(table, "Stavka2", false);
    rate.Rate2 = TariffField(table, "Stavka4", false);
  }
  rate.Rate3 = TariffField(table, "Stavka3", false);
  rate.BaseSpecifics = TariffField(table, "Prim", false);
  rate.BaseLetter = TariffField(table, "Base", false);
  if (parts == TRateRowParts::Full) {
    rate.BasePrice = TariffField(table, "BasePrice", false);
    rate.ValidFrom = TariffField(table, "_Date1", false);
  }
  rate.Pref = TariffField(table, "Pref", false);
  if (rate.Pref.empty())
    rate.Pref = DefaultPreference(rt, fileName, rate.Rate1, parts == TRateRowParts::WithoutBaseAndDate);
}

void GetRefRate(TRuntime& rt, std::string_view refName, const TGtdTovar& goods, std::string_view date,
                TStavka& rate, std::string_view givenKind) {
  ClearStavka(rate);
  rate.Order.reset();
  double highest = 0;
  const std::int32_t row = HighestRateRow(rt, refName, goods, date, rate, highest);
  if (row > 0 && CurrentTariffTable(rt)->GoToRecord(row))
    ReadRateRow(rt, *CurrentTariffTable(rt), givenKind, rate, TRateRowParts::WithoutBaseAndDate);
  RefLogPlain(rt, "");
}

bool FindRefRate(TRuntime& rt, std::string_view refName, const TGtdTovar& goods, std::string_view date,
                 TStavka& rate) {
  double highest = 0;
  const std::int32_t row = HighestRateRow(rt, refName, goods, date, rate, highest);
  RefLogPlain(rt, "");
  return row > 0 && highest > ParseNumber(rt, rate.Rate1);
}

std::uint8_t GetDutyRate(TRuntime& rt, std::string_view refName, const TGtdTovar& goods, std::string_view date,
                         TStavka& rate, std::string_view defaultKind) {
  ClearStavka(rate);
  rate.Order.reset();
  ResetLookupState(rt, refName);
  if (!OpenTariffTable(rt, refName)) return 0;
  ShowRefQueryText(rt, goods.GoodsNo, GetReferenceTitle(rt, ExtractFileName(refName)));
  LoadTarifOrders(rt);
  TTariffQuery query;
  query.Header = GetDeclarationHeader(rt);
  query.Goods = &goods;
  query.GoodsNo = goods.GoodsNo;
  query.GoodsCode = goods.TnvedCode;
  query.Description = goods.Description;
  query.Quantity[0] = goods.AddQty;
  query.Unit[0] = goods.AddUnit;
  query.Quantity[1] = goods.Qty2;
  query.Unit[1] = goods.Unit2;
  query.Date = std::string(date);
  std::vector<std::int32_t> codeRows;
  std::vector<std::int32_t> chosenRows;
  const std::uint8_t outcome = SearchTariffTable(rt, query, rate.Order, codeRows, chosenRows);
  TDBFFile& table = *CurrentTariffTable(rt);
  const std::int32_t row = !chosenRows.empty() ? chosenRows.front() : codeRows.empty() ? 0 : codeRows.front();
  if (outcome != 0 && row > 0 && table.GoToRecord(row)) {
    ReadRateRow(rt, table, defaultKind, rate, TRateRowParts::Full);
    rate.Possibly = outcome == 1 ? 1 : 0;
    RefLogPlain(rt, "Получено значение ставки: "_w);
    RefLogPlain(rt, "Вид "_w, rate.Kind);
    RefLogPlain(rt, "Ставка1 "_w, rate.Rate1);
    RefLogPlain(rt, "Ставка2 "_w, rate.Rate2);
  }
  RefLogPlain(rt, "");
  return outcome;
}

void GetPrice2Rate(TRuntime& rt, const TGtdTovar& goods, std::string_view date, TStavka& rate,
                   bool stopAtPossible) {
  ClearStavka(rate);
  rate.Order.reset();
  ResetLookupState(rt, "Price2.dbf");
  if (!OpenTariffTable(rt, "Price2.dbf")) return;
  ShowRefQueryText(rt, goods.GoodsNo, GetReferenceTitle(rt, "Price2.dbf"));
  LoadTarifOrders(rt);
  TTariffQuery query;
  query.Header = GetDeclarationHeader(rt);
  query.Goods = &goods;
  query.GoodsNo = goods.GoodsNo;
  query.GoodsCode = goods.TnvedCode;
  query.Description = goods.Description;
  query.Date = std::string(date);
  query.StopAtPossible = stopAtPossible;
  std::vector<std::int32_t> codeRows;
  std::vector<std::int32_t> chosenRows;
  const std::uint8_t outcome = SearchTariffTable(rt, query, rate.Order, codeRows, chosenRows);
  TDBFFile& table = *CurrentTariffTable(rt);
  if (outcome != 0 && !chosenRows.empty() && table.GoToRecord(chosenRows.front())) {
    rate.Kind = "Price2";
    rate.Rate1 = TariffField(table, "Lim", false);
    rate.Rate2 = TariffField(table, "Lim2", false);
    rate.BaseSpecifics = TariffField(table, "Prim", false);
    rate.BaseLetter = TariffField(table, "Base", false);
    RefLogPlain(rt, "Получено значение ставки: "_w);
    RefLogPlain(rt, "Вид "_w, rate.Kind);
    RefLogPlain(rt, "Ставка1 "_w, rate.Rate1);
    RefLogPlain(rt, "Ставка2 "_w, rate.Rate2);
    RefLogPlain(rt, "Prim ", rate.BaseSpecifics);
    RefLogPlain(rt, "Base ", rate.BaseLetter, "(", rate.OtherBases, ")");
  }
  RefLogPlain(rt, "");
}

double GetCustomsFeeRate(TRuntime& rt, std::string_view date, TFeeReduced reduced,
                         std::string_view letter, double value) {
  double fee = 0;
  ResetLookupState(rt, "St_Sbor.Dbf");
  if (value == 0 && letter.empty()) return 0;
  std::string path = "St_Sbor.Dbf";
  TDBFFile* table = nullptr;
  if (!FindReferenceFile(rt, path) || !OpenReference(rt, path, table) || !table) {
    CurrentRefInfo(rt).RefMissing = true;
    return 0;
  }
  for (std::int32_t row = 1; table->GoToRecord(row); ++row) {
    if (!DateInRange(TariffField(*table, "_date1", false), TariffField(*table, "_date2", false), date))
      continue;
    if (TariffField(*table, "Prim", false) != letter) continue;
    const std::string minCost = TariffField(*table, "MinCost", false);
    // A blank number field reads as 0: no upper bound either.
    const std::string maxCost = TariffField(*table, "MaxCost", false);
    bool counts = false;
    if (IsEmptyValue(maxCost, TZeroIsEmpty::Yes))
      counts = minCost.empty() ? !TariffField(*table, "Rate", false).empty() : TextToFloat(minCost) <= value;
    else
      counts = TextToFloat(minCost) <= value && value <= TextToFloat(maxCost);
    if (!counts) continue;
    fee = ParseLeadingNumber(TariffField(*table, "Rate", false));
    TRefInfo& info = CurrentRefInfo(rt);
    info.RowFound = true;
    info.FirstRow = row;
    info.ChosenRow = row;
    info.MsgText = TariffField(*table, "MSG", false);
    break;
  }
  if (reduced == TFeeReduced::Yes) fee *= 0.75;
  return fee;
}

}  // namespace ferian
