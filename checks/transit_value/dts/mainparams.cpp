// The main parameters of a value declaration: the date, the rate date, the
// terms of delivery, the totals of the goods table and the state of licence
// payments, taken from the main goods declaration in a linked check and from
// the value declaration itself when it is checked alone.
#include <string>
#include <unordered_map>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/countries.h"
#include "checks/transit_value/dts/dts.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/adderror.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

std::string FieldOf(TDBFFile* table, std::string_view field) {
  if (!table || !table->HasCurrentRecord()) return {};
  return Trim(table->GetFieldText(field));
}

TDTSInfo& NewHolder(TCheckDoc& doc) {
  auto holder = std::make_unique<TDTSInfo>();
  TDTSInfo& info = *holder;
  doc.Holder = std::move(holder);
  return info;
}

TDBFFile* FindTableOf(TCheckDoc& doc, std::string_view name) {
  return doc.Tables ? doc.Tables->FindTable(name) : nullptr;
}

std::string TodayText(const TRuntime& rt) { return DateToDisplayText(rt.clock.Today()); }

double SumRounded(TDBFFile* goods, std::string_view field, TRoundMode mode, int decimals) {
  if (!goods) return 0;
  return RoundValue(mode, decimals, goods->SumFieldWhere({}, {}, true, field));
}

// The licence state of a linked check: the first goods item of the main
// declaration that names a document on intellectual-property rights, or
// whose value declaration's goods record declares licence payments (D15).
std::uint8_t LinkedLicenceState(TDtsUnit& unit) {
  if (!unit.MainInfo) return 0;
  // D15 of the goods records by goods number, read once.
  std::unordered_map<long long, double> licencePayments;
  if (unit.Goods) {
    for (int recNo = 1; recNo <= unit.Goods->RecordCount(); ++recNo) {
      if (!unit.Goods->GoToRecord(recNo)) continue;
      const double goodsNo = TextToFloat(unit.Goods->GetFieldText("G32"));
      const double d15 = TextToFloat(unit.Goods->GetFieldText("D15"));
      if (goodsNo >= 1 && goodsNo <= 1e9) licencePayments.try_emplace(static_cast<long long>(goodsNo), d15);
    }
  }
  long long goodsNo = 0;
  for (const auto& goods : unit.MainInfo->Goods) {
    ++goodsNo;
    const std::string code = goods ? goods->IpRightsDocCode : std::string();
    if (ListMatch(code, "03021,01420", BlankCommaSemicolon(), TMatchItems::All)) return 2;
    const auto payment = licencePayments.find(goodsNo);
    if (payment != licencePayments.end() && payment->second != 0) return 2;
    if (!code.empty()) return 1;
  }
  return 0;
}

}  // namespace

TDtsUnit::TDtsUnit(TRuntime& run, TCheckDoc& doc, std::uint8_t formFlag, std::uint8_t variantFlag)
    : rt(run), Doc(doc), Frame(TFrameKind::Dts), Info(NewHolder(doc)), FormFlag(formFlag), VariantFlag(variantFlag) {
  Header = doc.Tables ? doc.Tables->MainTable() : nullptr;
  Goods = FindTableOf(doc, "SBRSSTC.DBF");
  Currency = FindTableOf(doc, "SBRSSCV.DBF");
  Info44 = FindTableOf(doc, "SBRDINFO.DBF");
  Data = FindTableOf(doc, "SBRDDTC.DBF");
  if (doc.Parent) {
    Main = doc.Parent;
    MainInfo = GtdInfoOf(*Main);
  }
}

TDBFFile* TDtsUnit::MainHeader() const { return Main && Main->Tables ? Main->Tables->MainTable() : nullptr; }

std::string TDtsUnit::MainField(std::string_view field) const {
  TDBFFile* header = MainHeader();
  if (header && !header->HasCurrentRecord()) header->GoToRecord(1);
  return FieldOf(header, field);
}

std::string TDtsUnit::Field(std::string_view field) const {
  if (!Header || !Header->HasCurrentRecord()) return {};
  return Trim(GetRowFieldValue(*Header, field, ""));
}

void ComputeDtsTotals(TDtsUnit& unit) {
  TRuntime& rt = unit.rt;
  TDTSInfo& info = unit.Info;
  const TRoundMode mode = RoundModeFromSetting(rt.GTDSetup.RoundMethod);
  const int rub = rt.GTDSetup.DS1.RoundRub;
  TDBFFile* goods = unit.Goods;
  info.TotalD11R = SumRounded(goods, "D11_R", mode, rt.GTDSetup.DS1.RoundVal1);
  info.TotalD15 = SumRounded(goods, "D15", mode, rub);
  info.TotalD16 = SumRounded(goods, "D16", mode, rub);
  info.TotalD17 = unit.FormFlag == 1 ? 0 : SumRounded(goods, "D17", mode, rub);
  info.TotalD18 = SumRounded(goods, "D18", mode, rub);
  info.TotalD19 = SumRounded(goods, "D19", mode, rub);
  info.TotalD21 = SumRounded(goods, "D21", mode, rub);
  info.TotalD22 = SumRounded(goods, "D22", mode, rub);
  info.TotalD23 = SumRounded(goods, "D23", mode, rub);
  info.TotalBrutto = SumRounded(goods, "D_BRUTTO", mode, 6);
  if (info.TotalBrutto == 0 && unit.MainInfo) {
    info.TotalBrutto = unit.MainInfo->GrossMassTotal;
    if (rt.settings.DTSPalWAdd) info.TotalBrutto += unit.MainInfo->PalletWeight;
  }
}

void SetDtsMainParams(TDtsUnit& unit) {
  TRuntime& rt = unit.rt;
  TCheckState& state = rt.CheckState;
  TDTSInfo& info = unit.Info;
  state.CurrentTable = unit.Header;
  if (unit.Header && unit.Header->RecordCount() > 0) unit.Header->GoToRecord(1);
  unit.Caption2 = "Общие сведения"_w;
  SetCheckLabel2(rt, unit.Caption2);
  rt.WriteLog("");
  rt.WriteLog(LogNowText(rt) + " Устанавливаем осн. пар-ры ДТС"_w);

  state.GoodsNo = 0;
  if (unit.VariantFlag == 1) {
    state.MethodNo = 1;
    info.MethodNo = 1;
  }

  if (unit.Linked()) {
    if (!unit.MainInfo) rt.WriteLog("   Нет основных параметров ДТ: сведения ДТ не сравниваются"_w);
    // The main declaration's date: its G072, else G542, else the day of the
    // check (not the date the goods declaration's own check settled on,
    // which is today's when the maker's companion program is present).
    std::string date = unit.MainField("G072");
    if (!IsValidDateText(date)) date = unit.MainField("G542");
    if (!IsValidDateText(date)) date = TodayText(rt);
    info.DeclDate = date;
    info.RateDate = unit.MainInfo ? unit.MainInfo->RateDate : std::string();
    info.TermsText = unit.MainInfo ? unit.MainInfo->DeliveryTerms : std::string();
    info.TermsCode = unit.MainInfo ? unit.MainInfo->DeliveryTermsCode : std::string();
  } else {
    info.DeclDate = TodayText(rt);
    info.RateDate = unit.Field("VALDAT");
    if (unit.Info44 && unit.Info44->LocateValue("NPOZ", "3", false)) {
      info.TermsText = FieldOf(unit.Info44, "TERMS");
      info.TermsCode = info.TermsText;
    }
  }

  if (unit.VariantFlag == 1) {
    ComputeDtsTotals(unit);
    info.LicenceState = 0;
    if (unit.Linked())
      info.LicenceState = LinkedLicenceState(unit);
    else if (info.TotalD15 > 0)
      info.LicenceState = 2;
  } else {
    info.LicenceState = 0;
  }
  if (unit.Header && unit.Header->RecordCount() > 0) unit.Header->GoToRecord(1);

  rt.WriteLog(LogNowText(rt) + " Установка основных параметров ДТС завершена"_w);
  rt.WriteLog(" ");
  state.GoodsLabel.clear();
}

}  // namespace ferian
