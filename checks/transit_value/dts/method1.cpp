// The goods loop of a value declaration valued by method 1: the currency
// sums of the position rows, the exchange rates, then for every goods record
// the main declaration's goods item it describes, its numbering, goods code,
// gross mass and method boxes, the value sections and the user criteria; it
// closes with the goods items of the main declaration that have no line.
// Form 0 serves DTS-1 and DTS-2, form 1 DTS-3 and DTS-4.
#include <cmath>
#include <functional>
#include <string>
#include <unordered_set>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/nomenclature/tnved.h"
#include "checklib/numbers/chartests.h"
#include "checklib/tariff/tarifflookup.h"
#include "checks/transit_value/dts/dts.h"
#include "core/dbf/dbf.h"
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
  return ListMatch(value, list, BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Exact);
}

double NumberOfText(const std::string& text) {
  double value = 0;
  if (Trim(text).empty() || !TryTextToFloatEitherSeparator(Trim(text), value) || !std::isfinite(value)) return 0;
  return value;
}

// How a step of the walk ended.
enum class TStep { Go, EndWalk, Return };

class TMethod1Goods : public TDtsSection {
 public:
  TMethod1Goods(TDtsUnit& unit, std::uint8_t variant, bool form1)
      : TDtsSection(unit), variant_(variant), form1_(form1) {}

  void Run() {
    TDBFFile* goods = u_.Goods;
    st_.CurrentTable = goods;
    const int count = goods ? goods->RecordCount() : 0;
    rt_.WriteLog("Анализ таблицы "_w + (goods ? ExtractFileName(goods->FileName()) : std::string("SBRSSTC.DBF")) +
                 "(Товары), записей "_w + IntToStr(count));
    if (count == 0) {
      st_.BoxLabel = "NTOV";
      AddError(rt_, "NTOV", 17);
    } else {
      if (!form1_) FillCurrencySums();
      SetRates();
      if (Walk(count) == TStep::Return) {
        st_.GoodsNo = 0;
        return;
      }
    }
    Closing(count);
    st_.GoodsNo = 0;
  }

 private:
  // ---- before the walk ------------------------------------------------------------

  void FillCurrencySums() {
    u_.CurrencySums.clear();
    u_.CurrencySumPositions.clear();
    TDBFFile* rows = u_.Currency;
    if (!rows) return;
    const TFieldRec* position = rows->FindFieldRec("NPOZ");
    const TFieldRec* currency = rows->FindFieldRec("VALKOD");
    const TFieldRec* amount = rows->FindFieldRec("VALSUM");
    for (int recNo = 1; recNo <= rows->RecordCount(); ++recNo) {
      if (!rows->GoToRecord(recNo)) continue;
      const std::string pos = position ? Trim(rows->GetFieldText(*position)) : std::string();
      const std::string name = pos + "|" + (currency ? Trim(rows->GetFieldText(*currency)) : std::string());
      if (name.size() <= 4) continue;
      u_.CurrencySums[name] += amount ? NumberOfText(rows->GetFieldText(*amount)) : 0;
      u_.CurrencySumPositions.insert(pos);
    }
  }

  std::string ValutaRate(const char* code, const std::string& date) {
    return GetRefFieldValue(rt_, "Valuta.Dbf", {"Kod", "Data"}, {std::string("%%") + code, "%%" + SkipBackRestDays(rt_, date)},
                            "OKurs");
  }

  void SetRates() {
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
      UseHeader();
      const double usd = NumberOfText(st_.UsdText);
      if (usd > 0) {
        if (RoundValue(halfUp, 4, NumberOfText(F("TAMST_KURS"))) != RoundValue(halfUp, 4, usd))
          AddError(rt_, "TAMST_KURS", 140, st_.UsdText);
      } else {
        AddError(rt_, "TAMST_KURS", 109);
        st_.UsdText = F("TAMST_KURS");
        if (!(NumberOfText(st_.UsdText) > 0)) {
          st_.UsdText = GetRefFieldValue(rt_, "Currency.Dbf", {"Vnm"}, {"%%USD"}, "M_Rate");
          if (form1_) st_.DateText = GetRefFieldValue(rt_, "Currency.Dbf", {"Vnm"}, {"%%USD"}, "Date");
        }
      }
      if (!(NumberOfText(st_.EurText) > 0))
        st_.EurText = GetRefFieldValue(rt_, "Currency.Dbf", {"Vnm"}, {"%%EUR"}, "M_Rate");
    }
    RoundValueText(st_.UsdText, halfUp, 4);
    RoundValueText(st_.EurText, halfUp, 4);
    UseHeader();
  }

  // ---- the walk --------------------------------------------------------------------

  TStep Walk(int count) {
    TDBFFile& goods = *u_.Goods;
    place_ = 1;
    for (int t = 1; t <= count; ++t) {
      if (!goods.GoToRecord(t)) continue;
      recNo_ = t;
      UseGoods();
      goodsNo_ = t;
      if (form1_ && Filled("G32") && CheckNumericBoxes(rt_, false, {"G32"}, TNumericMode::IntegerOnly, 8)) {
        const double number = NumberOfText(G("G32"));
        if (std::fabs(number) < 1e9) goodsNo_ = static_cast<int>(std::lround(number));
      }
      st_.BoxLabel.clear();
      SetCheckLabel3(rt_, "Составляющие там.стоимости Товар №"_w + IntToStr(goodsNo_));
      rt_.WriteLog("");
      rt_.WriteLog("--- Товар №"_w + IntToStr(goodsNo_) + " ---");
      st_.GoodsNo = goodsNo_;
      seen_.insert(goodsNo_);
      mainGoods_ = FindMainGoods(t);
      UseGoods();
      ClearGoodsRecord(record_);
      FillRecord();
      if (!Gate("NTOV", [&] { NtovBox(t); })) return TStep::EndWalk;
      if (!Gate("KTOV", [&] { KtovBox(); })) return TStep::EndWalk;
      if (!Gate("BRUTTO", [&] { BruttoBox(); })) return TStep::Return;
      if (!Gate("NETTO", [] {})) return TStep::Return;
      if (!Gate("NMET", [&] { NmetBox(); })) return TStep::Return;
      if (form1_)
        CheckDtsValueSections34(u_, goodsNo_, mainGoods_, record_, variant_);
      else
        CheckDtsValueSections12(u_, goodsNo_, mainGoods_, record_, variant_);
      UseGoods();
      CheckUserErrors(rt_);
      if (PollAbort(rt_)) return TStep::EndWalk;
    }
    return TStep::Go;
  }

  bool Gate(const char* box, const std::function<void()>& rules) {
    if (BeginBoxDts(rt_, u_.Frame, box, true)) {
      UseGoods();
      rules();
      UseGoods();
    }
    StepCheckProgress(rt_, 1);
    return !PollAbort(rt_);
  }

  void UseGoods() {
    st_.CurrentTable = u_.Goods;
    if (u_.Goods && u_.Goods->RecNo() != recNo_) u_.Goods->GoToRecord(recNo_);
  }

  std::string G(std::string_view field) const {
    TDBFFile* goods = u_.Goods;
    if (!goods || !goods->HasField(field)) return {};
    return Trim(goods->GetFieldText(field));
  }

  // The main declaration's goods item of the record: the first of a list
  // declaration, else the one whose number G32 gives (the record number when
  // G32 is below 1). A "ВДТ" declaration with dates per goods item gives the
  // dollar rate of the item's date.
  const TGtdTovar* FindMainGoods(int t) {
    TGtdInfo* main = u_.MainInfo;
    if (!IsLinkedDocCheck(rt_) || !main) return nullptr;
    int number = 1;
    if (!main->ListDeclaring) {
      const double g32 = NumberOfText(G("G32"));
      number = g32 < 1 || g32 > 1e9 ? t : static_cast<int>(std::lround(g32));
    }
    const TGtdTovar* item = main->GoodsItem(number);
    if (!item) {
      st_.ObjectText = "ДТ"_w;
      AddError(rt_, "G32", 57);
      st_.ObjectText.clear();
      return nullptr;
    }
    if (main->DeclType == "ВДТ"_w && main->PrevDocDatesDiffer) {
      st_.DateText = item->PrevDocDate;
      st_.UsdText = ValutaRate("840", item->PrevDocDate);
      if (!(NumberOfText(st_.UsdText) > 0)) {
        UseHeader();
        AddError(rt_, "TAMST_KURS", 109);
        st_.UsdText = F("TAMST_KURS");
      }
    }
    return item;
  }

  void FillRecord() {
    record_.GoodsNo = goodsNo_;
    record_.TnvedCode = G("D_TNVED");
    record_.Code333 = G("D_COD4");
    record_.InvoicePrice = NumberOfText(G("D11_R"));
    record_.CustomsValue = NumberOfText(G("TAMST_R"));
    record_.StatValue = NumberOfText(G("TAMST_V"));
    record_.GrossMass = NumberOfText(G("D_BRUTTO"));
    record_.NetMass = NumberOfText(G("D_NETTO"));
    record_.NetMassNoPack = record_.NetMass;
  }

  // ---- the gates ----------------------------------------------------------------------

  bool Has(std::string_view field) const { return u_.Goods && u_.Goods->HasField(field); }

  // A box the table has, filled with a whole number.
  bool WholeNumber(const std::string& field) {
    return Has(field) && Required(field) && CheckNumericBoxes(rt_, true, {field}, TNumericMode::IntegerOnly, 8);
  }

  void NtovBox(int t) {
    if (WholeNumber("G32")) {
      const double number = NumberOfText(G("G32"));
      const bool list = IsLinkedDocCheck(rt_) && u_.MainInfo && u_.MainInfo->ListDeclaring;
      if (list) {
        if (number != 1) AddError(rt_, "G32", 211, IntToStr(record_.GoodsNo));
      } else if (number != record_.GoodsNo) {
        AddError(rt_, "G32", 211, IntToStr(record_.GoodsNo));
      }
    }
    if (form1_ && mainGoods_ && mainGoods_->ExportDutyKind != 2 && rt_.GTDSetup.DS1.Pr500ex)
      AddError(rt_, "G32", 158);
    if (WholeNumber("CH")) {
      const long long sheet = (t - 1) / 3 + 2;
      if (NumberOfText(G("CH")) != static_cast<double>(sheet)) AddError(rt_, "CH", 13, IntToStr(sheet));
    }
    if (WholeNumber("CH1") && NumberOfText(G("CH1")) != static_cast<double>(place_))
      AddError(rt_, "CH1", 101, IntToStr(place_));
    place_ = place_ % 3 + 1;
  }

  void KtovBox() {
    if (!Has("D_TNVED")) return;
    if (mainGoods_ && !mainGoods_->TnvedCode.empty() && G("D_TNVED") != mainGoods_->TnvedCode)
      AddError(rt_, "D_tnved", 53, mainGoods_->TnvedCode);
    else
      CheckTnvedCode(rt_, "D_tnved", info_.DeclDate, &record_, 10, true, TMergeFinding::Allowed);
    UseGoods();
    if (!Has("D_COD4")) return;
    const std::string declared = G("D_COD4");
    if (mainGoods_) {
      if (declared != mainGoods_->Code333) AddError(rt_, "D_COD4", 53, mainGoods_->Code333);
      return;
    }
    AdditionalCode(declared);
  }

  // The additional code against TNVED14.DBF on the declaration's date.
  void AdditionalCode(const std::string& declared) {
    std::string value = declared;
    TOrderPtr link;
    const std::uint8_t answer =
        GetRefValue(rt_, "tnved14.dbf", record_, info_.DeclDate, "Cod4", value, link, kTariffModeNormal);
    value = Trim(value);
    const std::int32_t row = st_.RefInfo.ChosenRow != 0 ? st_.RefInfo.ChosenRow : st_.RefInfo.FirstRow;
    UseGoods();
    if (answer == 2) {
      if (declared != value) {
        AddError(rt_, "D_COD4", 101, value, std::move(link));
        return;
      }
      const std::string_view heading = std::string_view(record_.TnvedCode).substr(0, 6);
      if (heading == "220421" || heading == "220429") {
        if (!InList(declared, heading == "220421" ? "1900,9000" : "1900,9100,9900"))
          AddError(rt_, "D_COD4", 592, {}, std::move(link));
        return;
      }
      ValidityOfRow(row, std::move(link));
      return;
    }
    if (answer == 1) {
      AddError(rt_, "D_COD4", declared.empty() ? 1 : 4, value, std::move(link));
      return;
    }
    if (!declared.empty()) AddError(rt_, "D_COD4", 589, {}, std::move(link));
  }

  // The validity of the reference row that gave the additional code.
  void ValidityOfRow(std::int32_t row, TOrderPtr link) {
    std::string name = "tnved14.dbf";
    TDBFFile* table = nullptr;
    if (!FindReferenceFile(rt_, name) || !OpenReference(rt_, name, table) || !table || row < 1 ||
        !table->GoToRecord(row)) {
      st_.RefInfo.RefMissing = true;
      UseGoods();
      AddError(rt_, "D_COD4", 3);
      return;
    }
    const std::string text = table->HasField("NAME") ? Trim(table->GetFieldText("NAME")) : std::string();
    std::string period;
    const int validity = CheckValidityPeriod(info_.DeclDate, text, period);
    UseGoods();
    if (validity == 24 || validity == 25) {
      st_.DateText = period;
      AddError(rt_, "D_COD4", validity == 24 ? 596 : 597, {}, std::move(link));
    } else if (validity == 43) {
      st_.ObjectText = period;
      AddError(rt_, "D_COD4", 598, {}, std::move(link));
    }
  }

  void BruttoBox() {
    const TRoundMode mode = RoundModeFromSetting(rt_.GTDSetup.RoundMethod);
    auto r = [&](double value) { return RoundValue(mode, 6, value); };
    if (IsPrimaryDts24(rt_) && mainGoods_ && mainGoods_->GrossMass != 0) {
      TDBFFile* packages = u_.Main && u_.Main->Tables ? u_.Main->Tables->FindTable("DBRPK.DBF") : nullptr;
      const double pallets = packages ? SumPackagingWeight(packages, st_.GoodsNo) : 0;
      UseGoods();
      const double box35 = mainGoods_->GrossMass;
      const double declared = NumberOfText(G("D_BRUTTO"));
      if (!Has("D_BRUTTO")) return;
      const bool withPallets = rt_.settings.DTSPalWAdd;
      if (r(declared) == r(box35 + pallets) || (!withPallets && r(declared) == r(box35))) return;
      const std::string text = FloatToText(r(withPallets ? box35 + pallets : box35));
      AddError(rt_, "D_BRUTTO", Filled("D_BRUTTO") ? 53 : 1, text);
      return;
    }
    if (Has("D_BRUTTO") && Required("D_BRUTTO")) CheckNumericBoxes(rt_, true, {"D_BRUTTO"}, TNumericMode::AnyNumber, 8);
  }

  void NmetBox() {
    const std::string method = G("NMET");
    if (Has("NMET") && Required("NMET")) {
      if (variant_ == 0 && method != "6") AddError(rt_, "Nmet", 101, "6");
      if (variant_ == 1 && (form1_ ? method != "1" : !InList(method, "0,1"))) AddError(rt_, "Nmet", 101, "1");
    }
    if (variant_ == 1) {
      st_.ObjectText = MethodTextDts(rt_);
      MustBeEmpty("Nmet6", 14);
      st_.ObjectText.clear();
    } else if (Has("NMET6") && G("NMET6") != "1") {
      AddError(rt_, "Nmet6", 101, "1");
    }
  }

  // ---- after the walk ----------------------------------------------------------------

  void Closing(int count) {
    UseHeader();
    SetCheckLabel3(rt_, "Общие сведения"_w);
    const bool equalsPrice = DtsCostEqualsPriceRow(u_);
    UseHeader();
    TGtdInfo* main = IsLinkedDocCheck(rt_) ? u_.MainInfo : nullptr;
    if (!form1_) {
      if (equalsPrice) AddError(rt_, "G073", 389);
      if (!main) return;
      const int items = main->ListDeclaring ? 1 : static_cast<int>(main->Goods.size());
      for (int number = 1; number <= items; ++number) MissingItem(number, true);
      return;
    }
    const int total = main ? (main->ListDeclaring ? 1 : static_cast<int>(main->Goods.size())) : count;
    if (main && count <= 1 && total != count && !equalsPrice) AddError(rt_, "G073", 377);
    if (equalsPrice || !main) return;
    for (int number = 1; number <= static_cast<int>(main->Goods.size()); ++number) {
      const TGtdTovar* item = main->GoodsItem(number);
      MissingItem(number, (item && item->ExportDutyKind == 2) || !rt_.GTDSetup.DS1.Pr500ex);
    }
  }

  void MissingItem(int number, bool wanted) {
    if (!wanted || seen_.count(number)) return;
    st_.GoodsNo = number;
    st_.ObjectText = "ДТС"_w;
    AddError(rt_, "G073", 57);
    st_.ObjectText.clear();
  }

  std::uint8_t variant_;
  bool form1_;
  int place_ = 1;
  int recNo_ = 0;
  int goodsNo_ = 0;
  const TGtdTovar* mainGoods_ = nullptr;
  TGtdTovar record_;
  std::unordered_set<int> seen_;
};

}  // namespace

void CheckDtsMethod1Goods12(TDtsUnit& unit, std::uint8_t variant) { TMethod1Goods(unit, variant, false).Run(); }

void CheckDtsMethod1Goods34(TDtsUnit& unit, std::uint8_t variant) { TMethod1Goods(unit, variant, true).Run(); }

}  // namespace ferian
