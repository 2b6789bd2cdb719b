// The parts of the value declarations' goods loops that both loops share.
#include "checks/transit_value/dts/goodsloop.h"

#include <cmath>
#include <string>

#include "checklib/declaration/countries.h"
#include "checklib/nomenclature/tnved.h"
#include "checklib/numbers/chartests.h"
#include "checklib/tariff/tarifflookup.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/currency.h"
#include "core/refs/reflookup.h"
#include "core/refs/refs.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

bool InList(std::string_view value, std::string_view list) {
  return ListMatch(value, list, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Exact);
}

}  // namespace

// Empty, unreadable and infinite texts all give 0, so callers cannot tell them from a real zero.
// The rate code therefore tests for a value above 0 to decide whether it has a rate.
double DtsNumberOfText(const std::string& text) {
  double value = 0;
  const std::string trimmed = Trim(text);
  if (trimmed.empty() || !TryTextToFloatEitherSeparator(trimmed, value) || !std::isfinite(value)) return 0;
  return value;
}

// A missing goods table counts as empty: the log names the default file and the returned count of
// 0 leaves nothing to loop over.
int TDtsGoodsLoop::StartGoodsTable() {
  TDBFFile* goods = u_.Goods;
  st_.CurrentTable = goods;
  const int count = goods ? goods->RecordCount() : 0;
  rt_.WriteLog("Анализ таблицы "_w + (goods ? ExtractFileName(goods->FileName()) : std::string("SBRSSTC.DBF")) +
               "(Товары), записей "_w + IntToStr(count));
  return count;
}

// The date goes back over rest days first, so a rate asked for on such a day is looked up under an
// earlier one.
std::string TDtsGoodsLoop::ValutaRate(const char* code, const std::string& date) {
  return GetRefFieldValue(rt_, "Valuta.Dbf", {"Kod", "Data"},
                          {LiteralKey(code), LiteralKey(SkipBackRestDays(rt_, date))}, "OKurs");
}

// Leaves the dollar and euro rates as texts rounded to 4 places in st_. A linked check takes them
// from the main declaration without comparing the header; otherwise the reference gives them and
// the header's dollar rate is checked against it.
void TDtsGoodsLoop::SetRates(bool dateOfFallback) {
  UseHeader();
  const TRoundMode halfUp = TRoundMode::HalfUp;
  if (IsLinkedDocCheck(rt_)) {
    const TGtdInfo* main = u_.MainInfo;
    st_.DateText = main ? main->UsdRateDate : std::string();
    st_.UsdText = FloatToText(main ? main->UsdRate : 0);
    st_.EurText = FloatToText(main ? main->EurRate : 0);
  } else {
    st_.DateText = info_.RateDate;
    st_.UsdText = ValutaRate("840", info_.RateDate);
    st_.EurText = ValutaRate("978", info_.RateDate);
    // The lookups come first, so the header is selected again before TAMST_KURS is read.
    UseHeader();
    const double usd = DtsNumberOfText(st_.UsdText);
    if (usd > 0) {
      // Both sides are rounded to 4 places, so 90.12341 and 90.1234 count as equal.
      if (RoundValue(halfUp, 4, DtsNumberOfText(F("TAMST_KURS"))) != RoundValue(halfUp, 4, usd))
        AddError(rt_, "TAMST_KURS", 140, st_.UsdText);
    } else {
      // With no reference rate for the day, the declared rate is used, and if that is not above 0
      // either, the one in Currency.Dbf. DateText moves to that table's date only if the caller
      // asks for it.
      AddError(rt_, "TAMST_KURS", 109);
      st_.UsdText = F("TAMST_KURS");
      if (!(DtsNumberOfText(st_.UsdText) > 0)) {
        st_.UsdText = GetRefFieldValue(rt_, "Currency.Dbf", {"Vnm"}, {LiteralKey("USD")}, "M_Rate");
        if (dateOfFallback) st_.DateText = GetRefFieldValue(rt_, "Currency.Dbf", {"Vnm"}, {LiteralKey("USD")}, "Date");
      }
    }
    // No header field is consulted for the euro: a missing rate goes straight to Currency.Dbf,
    // without a finding and without changing DateText.
    if (!(DtsNumberOfText(st_.EurText) > 0))
      st_.EurText = GetRefFieldValue(rt_, "Currency.Dbf", {"Vnm"}, {LiteralKey("EUR")}, "M_Rate");
  }
  RoundValueText(st_.UsdText, halfUp, 4);
  RoundValueText(st_.EurText, halfUp, 4);
  UseHeader();
}

// Uses the rate on the item's own previous-document date. If there is none, the header's rate
// stands in after a finding; unlike SetRates there is no further fallback. The item's row is
// selected again at the end.
void TDtsGoodsLoop::SetItemRate(const TGtdTovar& item, bool roundRate) {
  st_.DateText = item.PrevDocDate;
  st_.UsdText = ValutaRate("840", item.PrevDocDate);
  if (!(DtsNumberOfText(st_.UsdText) > 0)) {
    UseHeader();
    AddError(rt_, "TAMST_KURS", 109);
    st_.UsdText = F("TAMST_KURS");
  }
  if (roundRate) RoundValueText(st_.UsdText, TRoundMode::HalfUp, 4);
  UseGoods();
}

// Reads whichever goods row is current, so the loop has to be on the item already. The tariff
// lookups in KtovBox work from this record.
void TDtsGoodsLoop::FillRecord(int goodsNo) {
  record_.GoodsNo = goodsNo;
  record_.TnvedCode = G("D_TNVED");
  record_.Code333 = G("D_COD4");
  record_.InvoicePrice = DtsNumberOfText(G("D11_R"));
  record_.CustomsValue = DtsNumberOfText(G("TAMST_R"));
  record_.StatValue = DtsNumberOfText(G("TAMST_V"));
  record_.GrossMass = DtsNumberOfText(G("D_BRUTTO"));
  record_.NetMass = DtsNumberOfText(G("D_NETTO"));
  // Both net masses start from the same goods field.
  record_.NetMassNoPack = record_.NetMass;
}

// Runs one box's rules on the item's row and puts that row back afterwards. The progress step
// counts even if the box is skipped, which keeps the gauge even. False means that the user's abort
// was seen and the loop should stop.
bool TDtsGoodsLoop::Gate(const char* box, const std::function<void()>& rules) {
  if (BeginBoxDts(rt_, u_.Frame, box, true)) {
    UseGoods();
    rules();
    UseGoods();
  }
  StepCheckProgress(rt_, 1);
  return !PollAbort(rt_);
}

void TDtsGoodsLoop::UseGoods() {
  st_.CurrentTable = u_.Goods;
  // Moves only if the row has changed, so repeated calls cost no extra read. Lookups and sums may
  // have left the table elsewhere.
  if (u_.Goods && u_.Goods->RecNo() != recNo_) u_.Goods->GoToRecord(recNo_);
}

// Reads the goods table directly, so it works while the header is selected, but the value belongs
// to whatever row is current.
std::string TDtsGoodsLoop::G(std::string_view field) const {
  TDBFFile* goods = u_.Goods;
  if (!goods) return {};
  return Trim(goods->GetFieldText(field));
}

bool TDtsGoodsLoop::WholeNumber(const std::string& field) {
  return RequiredNumber(field, TNumericMode::IntegerOnly);
}

void TDtsGoodsLoop::KtovBox(bool wineLists) {
  // An item of the main declaration sets the expected goods code. If that code is empty, or there
  // is no such item, the declared one is checked in full.
  if (mainGoods_ && !mainGoods_->TnvedCode.empty() && G("D_TNVED") != mainGoods_->TnvedCode)
    AddError(rt_, "D_tnved", 53, mainGoods_->TnvedCode);
  else
    CheckTnvedCode(rt_, BoxKey("D_tnved"), info_.DeclDate, &record_, 10, true, TMergeFinding::Allowed);
  UseGoods();
  const std::string declared = G("D_COD4");
  if (mainGoods_) {
    // Here the main item's code is the only measure, even when it is empty; the reference is not
    // consulted.
    if (declared != mainGoods_->Code333) AddError(rt_, "D_COD4", 53, mainGoods_->Code333);
    return;
  }
  AdditionalCode(declared, wineLists);
}

// The additional code against TNVED14.DBF on the declaration's date.
void TDtsGoodsLoop::AdditionalCode(const std::string& declared, bool wineLists) {
  std::string value = declared;
  TOrderPtr link;
  const std::uint8_t answer =
      GetRefValue(rt_, "tnved14.dbf", record_, info_.DeclDate, "Cod4", value, link, kTariffModeNormal);
  value = Trim(value);
  // Taken before any other lookup, since RefInfo is shared and may be overwritten. Without a
  // chosen row the first one found is used.
  const std::int32_t row = st_.RefInfo.ChosenRow != 0 ? st_.RefInfo.ChosenRow : st_.RefInfo.FirstRow;
  UseGoods();
  // A reference that cannot be found answers nothing about the code: it is
  // reported as missing, not as a code the goods code lacks. Looked for once
  // per goods loop.
  if (additionalCodesFound_ < 0) {
    std::string name = "tnved14.dbf";
    additionalCodesFound_ = FindReferenceFile(rt_, name) ? 1 : 0;
    UseGoods();
  }
  if (additionalCodesFound_ == 0) {
    AddError(rt_, "D_COD4", 3);
    return;
  }
  if (answer == 2) {
    if (declared != value) {
      AddError(rt_, "D_COD4", 101, value, std::move(link));
      return;
    }
    const std::string_view heading = std::string_view(record_.TnvedCode).substr(0, 6);
    // Reached only when the declared code equals the reference's. For these two headings a fixed
    // list replaces the validity test: 9000 passes under 220421 but gives finding 592 under
    // 220429.
    if (wineLists && (heading == "220421" || heading == "220429")) {
      if (!InList(declared, heading == "220421" ? "1900,9000" : "1900,9100,9900"))
        AddError(rt_, "D_COD4", 592, {}, std::move(link));
      return;
    }
    ValidityOfRow(row, std::move(link));
    return;
  }
  if (answer == 1) {
    // The reference has an answer but the declared code does not satisfy it: an empty box is
    // reported as missing, a filled one as wrong.
    AddError(rt_, "D_COD4", declared.empty() ? 1 : 4, value, std::move(link));
    return;
  }
  // For the remaining answers an empty box is right and only a filled one is reported.
  if (!declared.empty()) AddError(rt_, "D_COD4", 589, {}, std::move(link));
}

// The validity of the reference row that gave the additional code.
void TDtsGoodsLoop::ValidityOfRow(std::int32_t row, TOrderPtr link) {
  std::string name = "tnved14.dbf";
  TDBFFile* table = nullptr;
  // Rows count from 1, so a row below that means none was found. It ends like a table that cannot
  // be opened: marked and reported as a missing reference.
  if (!FindReferenceFile(rt_, name) || !OpenReference(rt_, name, table) || !table || row < 1 ||
      !table->GoToRecord(row)) {
    st_.RefInfo.RefMissing = true;
    UseGoods();
    AddError(rt_, "D_COD4", 3);
    return;
  }
  const std::string text = Trim(table->GetFieldText("NAME"));
  std::string period;
  const int validity = CheckValidityPeriod(info_.DeclDate, text, period);
  UseGoods();
  // The period goes into DateText for results 24 and 25 but into ObjectText for 43. Other results
  // give no finding.
  if (validity == 24 || validity == 25) {
    st_.DateText = period;
    AddError(rt_, "D_COD4", validity == 24 ? 596 : 597, {}, std::move(link));
  } else if (validity == 43) {
    st_.ObjectText = period;
    AddError(rt_, "D_COD4", 598, {}, std::move(link));
  }
}

void TDtsGoodsLoop::BruttoBox() {
  const TRoundMode mode = RoundModeFromSetting(rt_.GTDSetup.RoundMethod);
  // Rounding both sides to 6 places keeps the small errors of binary sums from counting as a
  // difference.
  auto r = [&](double value) { return RoundValue(mode, 6, value); };
  if (IsPrimaryDts24(rt_) && mainGoods_ && mainGoods_->GrossMass != 0) {
    TDBFFile* packages = u_.Main && u_.Main->Tables ? u_.Main->Tables->FindTable("DBRPK.DBF") : nullptr;
    // Without a packaging table the pallets weigh 0 and only box 35 counts.
    const double pallets = packages ? SumPackagingWeight(packages, st_.GoodsNo) : 0;
    UseGoods();
    const double box35 = mainGoods_->GrossMass;
    const double declared = DtsNumberOfText(G("D_BRUTTO"));
    const bool withPallets = rt_.settings.DTSPalWAdd;
    // With 100 in box 35 and pallets of 5, a declared 105 always passes; 100 passes only while the
    // setting that adds pallets is off. The suggested value follows the same setting.
    if (r(declared) == r(box35 + pallets) || (!withPallets && r(declared) == r(box35))) return;
    const std::string text = FloatToText(r(withPallets ? box35 + pallets : box35));
    AddError(rt_, "D_BRUTTO", Filled("D_BRUTTO") ? 53 : 1, text);
    return;
  }
  RequiredNumber("D_BRUTTO");
}

void TDtsGoodsLoop::MissingItem(int number, bool wanted) {
  // Items already met in the loop, and those the caller does not want, give no finding.
  if (!wanted || seen_.count(number)) return;
  st_.GoodsNo = number;
  st_.ObjectText = "ДТС"_w;
  AddError(rt_, "G073", 57);
  // Only the object text is cleared; st_.GoodsNo keeps the missing item's number.
  st_.ObjectText.clear();
}

}  // namespace ferian
