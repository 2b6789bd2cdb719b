// The value sections of one goods item of a value declaration: the price in
// the invoice currency and in national currency (box 11, its total 12), the
// additions (13 to 19, total 20), the deductions (21 to 23, total 24) and the
// customs value (25) of form 0; form 1 has the additions 13 to 16 with their
// total under box 17 and the customs value under box 22. Each section runs
// behind its box gate, then steps the gauge and polls the stop flag.
#include <cmath>
#include <functional>
#include <string>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/numbers/chartests.h"
#include "checks/transit_value/dts/dts.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/currency.h"
#include "core/refs/reflookup.h"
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

// The adjacent literals join into one string that Run splits at the commas, so a line that is
// followed by another must end in its comma.
constexpr const char* kEmptyFields12 =
    "D11,D12A,D12B,D12C,D12D,D12E,D12F,D_MPIO,D13,D13C,D14,D14E,D16A,D16B,D16C,D16D,D17MV,D17A,D17B,D17C,D_EI,"
    "D_EIIO,D24A,D24A_EI,D24B,D24B_EI,D25,D26";
// Form 1 has no sections for the boxes behind D_MPMN, D_MP, D22, D23 and D24, so these five join
// the fields that must stay empty.
constexpr const char* kEmptyFields34 =
    "D11,D12A,D12B,D12C,D12D,D12E,D12F,D_MPIO,D13,D13C,D14,D14E,D16A,D16B,D16C,D16D,D17MV,D17A,D17B,D17C,D_EI,"
    "D_EIIO,D_MPMN,D_MP,D22,D23,D24,D24A,D24A_EI,D24B,D24B_EI,D25,D26";

// Checks the value boxes of one goods item. Run goes through the sections in the order of the
// form, and each one compares boxes with values computed from other boxes, the currency rows or
// the main declaration. Findings go to the current table, so a rule that looks elsewhere calls
// UseGoods before it goes on. Build one object per item and run it once.
class TValueSections : public TDtsSection {
 public:
  TValueSections(TDtsUnit& unit, int goodsNo, const TGtdTovar* mainGoods, const TGtdTovar& goods,
                 std::uint8_t variant, bool form1)
      : TDtsSection(unit), goodsNo_(goodsNo), main_(mainGoods), goods_(goods), variant_(variant), form1_(form1) {}

  void Run() {
    licence_ = LicenceState();
    // Section gives false when the user stops, and then the rest of the item is left out, the
    // empty-field test at the end included. A closed gate does not end the run.
    if (!Section(variant_ == 1 ? "11A" : "11", [&] { Box11A(); })) return;
    if (!Section(variant_ == 1 ? "11B" : "11", [&] { Box11B(); })) return;
    if (!Section("12", [&] { Computed("D12", Sum({"D11_R", "D11B_R"}), Val(), true); })) return;
    if (!Section("13", [&] {
          // With mustFill false the code 1 is not used: an empty box without currency rows is
          // accepted.
          CurrencySum("13A", false, 1);
          CurrencySum("13B", false, 1);
        }))
      return;
    if (!Section("14", [&] {
          for (const char* position : {"14A", "14B", "14C", "14D"}) CurrencySum(position, false, 1);
        }))
      return;
    if (!Section("15", [&] { Box15(); })) return;
    if (!Section("16", [&] { Box16(); })) return;
    if (form1_) {
      if (!Section("17", [&] {
            st_.ObjectText = "в гр.13-16"_w;
            Total("D20", Sum({"D13A", "D13B", "D14A", "D14B", "D14C", "D14D", "D15", "D16"}));
          }))
        return;
      if (!Section("22", [&] { CustomsValue(Sum({"D12", "D17"})); })) return;
    } else {
      if (!Section("17", [&] { Box17(); })) return;
      if (!Section("18", [&] { Box18(); })) return;
      if (!Section("19", [&] { Box19(); })) return;
      if (!Section("20", [&] {
            st_.ObjectText = "в гр.13-19"_w;
            Total("D20", Sum({"D13A", "D13B", "D14A", "D14B", "D14C", "D14D", "D15", "D16", "D17", "D18", "D19"}));
          }))
        return;
      if (!Section("21", [&] {
            // The two tests exclude each other by position: Distribution steps back when currency
            // rows give the amounts of box 21.
            CurrencySum("21", false, 1);
            Distribution("21", info_.TotalD21);
          }))
        return;
      if (!Section("22", [&] { Box22(); })) return;
      if (!Section("23", [&] {
            CurrencySum("23", false, 1);
            Distribution("23", info_.TotalD23);
          }))
        return;
      if (!Section("24", [&] {
            st_.ObjectText = "в гр.21-23"_w;
            Total("D24", Sum({"D21", "D22", "D23"}));
          }))
        return;
      if (!Section("25", [&] {
            // CustomsValue asks whether the sum is exactly 0. In binary 0.1 + 0.2 - 0.3 leaves a
            // tiny rest, as decimals it is 0. With D12 at 1000, D20 at 200 and D24 at 50 the value
            // is 1150.
            TDecimalSum value;  // the additions less the deductions, as decimals
            value += Sum({"D12", "D20"});
            value -= Num("D24");
            CustomsValue(value.Value());
          }))
        return;
    }
    if (!Section("DD", [&] {
          CheckDtsGoodsExtraData(u_, goodsNo_);
          CheckDtsGoodsInfo(u_, goodsNo_);
          // The sub-table walks make the goods table current again but do not look at its record;
          // this call sets both.
          UseGoods();
          rt_.WriteLog(LogNowText(rt_) + " Графа "_w + st_.BoxLabel + " Ok");
        }))
      return;
    if (!Section("G", [&] {
          CheckDtsCurrencyPayments(u_, goods_);
          UseGoods();
          rt_.WriteLog(LogNowText(rt_) + " Графа "_w + st_.BoxLabel + " Ok");
        }))
      return;
    // The boxes this method leaves empty name the method alone, without its
    // basis, and method 0 as it is.
    st_.BoxLabel = "?";
    // Runs outside Section, so no box gate applies to these fields.
    for (const std::string& field : SplitText(form1_ ? kEmptyFields34 : kEmptyFields12, ",")) {
      st_.ObjectText = "методе "_w + IntToStr(st_.MethodNo);
      MustBeEmpty(field, 14);
    }
    st_.ObjectText.clear();
    st_.BoxLabel.clear();
  }

 private:
  // ---- the frame of a section and the goods record ----------------------------

  bool Section(const char* box, const std::function<void()>& rules) {
    // The gate decides whether the rules run at all. The rules start on the goods record, and the
    // record is set again after them for whatever follows.
    if (BeginBoxDts(rt_, u_.Frame, box, true)) {
      UseGoods();
      rules();
      UseGoods();
    }
    // The gauge steps for a closed gate too, so the number of steps does not depend on which boxes
    // are checked.
    StepCheckProgress(rt_, 1);
    return !PollAbort(rt_);
  }

  void UseGoods() {
    st_.CurrentTable = u_.Goods;
    // The record is read again only if something moved it. Without a goods table the current table
    // becomes null.
    if (u_.Goods && u_.Goods->RecNo() != recNo_) u_.Goods->GoToRecord(recNo_);
  }

  // A box of the goods record that the table has and that is filled.
  bool FilledG(const std::string& field) { return Filled(field); }

  std::string G(std::string_view field) const {
    TDBFFile* goods = u_.Goods;
    if (!goods) return {};
    return Trim(goods->GetFieldText(field));
  }
  // Empty, unreadable and infinite texts all give 0. Where a bad text needs its own finding,
  // IsNumber is asked first.
  double Num(std::string_view field) const {
    double value = 0;
    const std::string text = G(field);
    if (text.empty() || !TryTextToFloatEitherSeparator(text, value) || !std::isfinite(value)) return 0;
    return value;
  }
  // A sum of boxes as decimals: amounts that cancel each other out give 0.
  double Sum(std::initializer_list<const char*> fields) const {
    TDecimalSum sum;
    for (const char* field : fields) sum += Num(field);
    return sum.Value();
  }

  TRoundMode Mode() const { return RoundModeFromSetting(rt_.GTDSetup.RoundMethod); }
  int Rub() const { return rt_.GTDSetup.DS1.RoundRub; }
  int Val() const { return rt_.GTDSetup.DS1.RoundVal1; }
  double R(int decimals, double value) const { return RoundValue(Mode(), decimals, value); }
  std::string Text(int decimals, double value) const { return FloatToText(R(decimals, value)); }

  // ---- the main declaration ---------------------------------------------------

  bool Linked() const { return IsLinkedDocCheck(rt_); }
  const std::string& ContractCurrency() const {
    // The function returns a reference, so the empty string has to outlive the call.
    static const std::string none;
    return u_.MainInfo ? u_.MainInfo->CurrencyCode : none;
  }
  // The goods date applies: a temporary declaration whose goods items carry
  // dates of their own.
  bool GoodsDateApplies() const {
    // A true answer also guarantees that main_ and MainInfo are set, and callers use both without
    // a further test.
    return IsLinkedToGtd(rt_) && main_ && u_.MainInfo && u_.MainInfo->DeclType == "ВДТ"_w &&
           u_.MainInfo->PrevDocDatesDiffer;
  }
  // The goods item's own contract-currency rate replaces the declaration's in
  // box 11; form 1 takes the declaration's rate there always.
  bool OwnRateApplies() const { return !form1_ && GoodsDateApplies() && main_->ItemRate != 0; }
  // Gives 0 without a main declaration, so a caller that divides by it has to test it first.
  double MainRate() const {
    if (OwnRateApplies()) return main_->ItemRate;
    return u_.MainInfo ? u_.MainInfo->CurrencyRate : 0;
  }
  double MainUnits() const {
    // Takes the units from the same source as MainRate takes the rate. Mixed sources would read a
    // rate given for 100 units as the rate of one. A count below 1 becomes 1, as the result is
    // used as a divisor.
    const int units = OwnRateApplies() ? main_->ItemRateUnits : (u_.MainInfo ? u_.MainInfo->CurrencyUnits : 1);
    return units < 1 ? 1 : units;
  }

  // The unit count a currency's rate is given for (1 when nothing says more).
  int UnitsOf(const std::string& currency, const std::string& date, double declared) {
    double rate = 0;
    int units = 1;
    GetCurrencyRate(rt_, currency, date, rate, declared, units);
    // The rate lookup may leave another table current, hence the return to the goods record here
    // and in RateOf.
    UseGoods();
    return units < 1 ? 1 : units;
  }
  double RateOf(const std::string& currency, const std::string& date, double declared) {
    double rate = 0;
    int units = 1;
    GetCurrencyRate(rt_, currency, date, rate, declared, units);
    UseGoods();
    // 0 means that no rate was found; callers treat it as nothing to compare.
    return rate;
  }

  // Sorts the item for Box15. 2 stands for a document code 03021 or 01420, or for a filled D15; 1
  // for some other code with D15 empty; 0 for neither. Without a linked main declaration or a
  // matching item in it, D15 alone decides between 2 and 0.
  std::uint8_t LicenceState() {
    UseGoods();
    TGtdInfo* main = u_.MainInfo;
    // Goods numbers count from 1. The lower bound is tested before the cast, because a negative
    // number would turn into a huge unsigned one.
    if (Linked() && main && goodsNo_ >= 1 && static_cast<std::size_t>(goodsNo_) <= main->Goods.size()) {
      const TGtdTovar* item = main->GoodsItem(goodsNo_);
      const std::string code = item ? item->IpRightsDocCode : std::string();
      if (InList(code, "03021,01420")) return 2;
      if (FilledG("D15")) return 2;
      return code.empty() ? 0 : 1;
    }
    return FilledG("D15") ? 2 : 0;
  }

  // Whether the main declaration's box-44 table has a row of this goods item
  // with one of the codes; none without a linked declaration.
  bool MainDocOfItem(std::string_view codes) { return Linked() && DtsMainDocOfGoods(u_, goodsNo_, codes); }

  // ---- the shared rules ---------------------------------------------------------

  void CurrencySum(std::string_view position, bool mustFill, int emptyCode) {
    CheckDtsBoxCurrencySum(u_, position, goodsNo_, mustFill, emptyCode);
    UseGoods();
  }

  // A currency row of the position is forbidden here.
  void ForbiddenRows(const std::string& position, int code) {
    // Reports the first row of the position and stops there, so several forbidden rows give one
    // finding. The row's text is put in capitals but the argument is not, so callers pass
    // capitals.
    TDBFFile* rows = u_.Currency;
    if (!rows) return;
    for (int recNo : u_.Frame.RowsOfGoods(*rows, goodsNo_)) {
      if (!rows->GoToRecord(recNo) || AnsiUpperCase(Trim(rows->GetFieldText("NPOZ"))) != position) continue;
      // In protocol mode the finding names the position and the goods table stays current.
      // Otherwise the currency table is made current first, so that the finding points at the row
      // itself.
      if (rt_.GtProtocolMode) {
        AddError(rt_, position, code);
      } else {
        st_.CurrentTable = rows;
        AddError(rt_, position == "17" || position == "18" ? "NPoz" : "NPOZ", code);
        UseGoods();
      }
      return;
    }
  }
  // Moves the record of the currency table while searching. As in ForbiddenRows, the position has
  // to come in capitals.
  bool HasRows(const std::string& position) {
    TDBFFile* rows = u_.Currency;
    if (!rows) return false;
    for (int recNo : u_.Frame.RowsOfGoods(*rows, goodsNo_))
      if (rows->GoToRecord(recNo) && AnsiUpperCase(Trim(rows->GetFieldText("NPOZ"))) == position) {
        UseGoods();
        return true;
      }
    UseGoods();
    return false;
  }

  // A box computed from others: 101 when it differs, 8 when it is no
  // number, 1 when empty (the texts left off at a sum of 0 when told).
  void Computed(const std::string& box, double sum, int decimals, bool noTextAtZero) {
    // Both sides are rounded alike before they are compared: with D11_R at 1000.50 and D11B_R at
    // 499.50, box D12 must hold 1500. The quiet text serves findings 8 and 1, while 101 always
    // names the computed value.
    const std::string text = Text(decimals, sum);
    const std::string quietText = noTextAtZero && sum == 0 ? std::string() : text;
    if (Filled(box)) {
      if (IsNumber(box)) {
        if (R(decimals, Num(box)) != R(decimals, sum)) AddError(rt_, box, 101, text);
      } else {
        AddError(rt_, box, 8, quietText);
      }
    } else {
      AddError(rt_, box, 1, quietText);
    }
  }
  // A total: computed when the sum is not 0, else it must be empty (412).
  void Total(const std::string& box, double sum) {
    if (sum != 0)
      Computed(box, sum, Val(), false);
    else
      MustBeEmpty(box, 412);
    // Callers set the object text just before the call to name the boxes that were added. It is
    // cleared here on both paths.
    st_.ObjectText.clear();
  }

  // The spread of a box's total over the goods items, when no currency rows
  // give the box's amounts.
  void Distribution(const std::string& box, double total) {
    const std::string field = "D" + box;
    // Positions listed in CurrencySumPositions are left to the amount test of the currency rows,
    // so one deviation is not reported twice. An empty box is not tested either.
    if (!FilledG(field) || u_.CurrencySumPositions.count(box) || (info_.FormNo != 1 && info_.FormNo != 2) ||
        info_.MethodNo != 1)
      return;
    st_.ObjectText = box;
    const int dist = DtsDistribution(rt_, "DTS_FLD.Dbf", box);
    UseGoods();
    // Stays 0 when the way of spreading is unknown or a needed total is missing, and then nothing
    // is reported. Spread by mass, a total of 900 with 20 of 300 in gross mass gives 900 * 20 /
    // 300 = 60.
    double expected = 0;
    if (dist == 0 && info_.TotalD11R > 0 && goods_.InvoicePrice > 0)
      expected = R(Rub(), total * goods_.InvoicePrice / info_.TotalD11R);
    else if (dist == 1 && info_.TotalBrutto > 0 && goods_.GrossMass > 0)
      expected = R(Rub(), total * goods_.GrossMass / info_.TotalBrutto);
    if (expected > 0 && DiffersByMore(R(Rub(), std::fabs(Num(field) - expected)), 0, 0.014))
      AddError(rt_, field, 453, FloatToText(expected));
    st_.ObjectText.clear();
  }

  // ---- box 11 ---------------------------------------------------------------------

  void Box11A() {
    // Checks price, currency and rate before the amount in national currency, which is computed
    // from them. The price meets box 42 of the main declaration only if it is a number and that
    // box is not 0.
    const bool priceNumber = RequiredNumber("D11_V");
    const std::string currency = AnsiUpperCase(G("D11_KODV"));
    const std::string& national = rt_.GTDSetup.NationalCurrency;
    const bool linkedMain = form1_ ? Linked() : IsLinkedToGtd(rt_);
    if (priceNumber && main_ && main_->InvoicePrice != 0 && linkedMain && IsPrimaryDts24(rt_))
      CompareWithBox42(currency);
    // Form 1 takes the rate of the VALDAT day, moved back over rest days. The date must be set
    // before the rate test and the unit count below, which both read it.
    if (form1_) st_.DateText = SkipBackRestDays(rt_, F("VALDAT"));
    UseGoods();
    if (Required("D11_KODV")) {
      CheckRefValues(rt_, "Currency.Dbf", {"Vnm"}, {BoxKey("D11_KODV")}, {}, {});
      UseGoods();
    }
    const double declared = Num("D11_KURS");
    if (RequiredNumber("D11_KURS")) {
      // The expected rate depends on the currency. The national one must have 1, and the contract
      // currency of a linked declaration must repeat that declaration's rate, else finding 53. The
      // remaining cases go to the currency reference, where a deviation gets 140.
      if (currency == national) {
        if (!DtsSameRate(rt_, declared, 1)) AddError(rt_, "D11_KURS", 101, "1.0000");
      } else if (form1_) {
        if (Linked() && u_.MainInfo && currency == ContractCurrency()) {
          if (!DtsSameRate(rt_, declared, u_.MainInfo->CurrencyRate))
            AddError(rt_, "D11_KURS", 53, DtsRateText(rt_, u_.MainInfo->CurrencyRate));
        } else {
          RateAgainstReference(currency, st_.DateText, declared);
        }
      } else if (IsLinkedToGtd(rt_) && main_) {
        if (currency != ContractCurrency()) {
          // The reference day follows the goods item when its own date applies, else the rate date
          // of the main declaration.
          st_.DateText = GoodsDateApplies() ? main_->PrevDocDate : u_.MainInfo->RateDate;
          RateAgainstReference(currency, st_.DateText, declared);
        } else if (!DtsSameRate(rt_, declared, MainRate())) {
          AddError(rt_, "D11_KURS", 53, DtsRateText(rt_, MainRate()));
        }
      } else {
        st_.DateText = info_.RateDate;
        RateAgainstReference(currency, info_.RateDate, declared);
      }
    }
    // Box 11(а) in national currency.
    const int units = UnitsOf(currency, form1_ ? st_.DateText : info_.RateDate, declared);
    // Both factors must be filled and numeric, else the sum stays 0. A price of 100 at a rate of
    // 450 for 10 units gives 100 * 450 / 10 = 4500.
    const bool both = FilledG("D11_V") && IsNumber("D11_V") && FilledG("D11_KURS") && IsNumber("D11_KURS");
    const double sum = both ? Num("D11_V") * declared / units : 0;
    const std::string text = sum != 0 ? Text(Rub(), sum) : std::string();
    if (Filled("D11_R")) {
      if (IsNumber("D11_R")) {
        // A number in D11_R with nothing to compute it from gets 99 instead of a comparison with
        // 0.
        if (sum == 0)
          AddError(rt_, "D11_R", 99);
        else if (R(Rub(), Num("D11_R")) != R(Rub(), sum))
          AddError(rt_, "D11_R", 101, text);
      } else {
        AddError(rt_, "D11_R", 8, text);
      }
    } else {
      AddError(rt_, "D11_R", 1, text);
    }
  }

  void RateAgainstReference(const std::string& currency, const std::string& date, double declared) {
    const double rate = RateOf(currency, date, declared);
    // A missing reference rate gives no finding here, unlike in the currency rows, where it gets
    // 109.
    if (rate != 0 && !DtsSameRate(rt_, declared, rate)) AddError(rt_, "D11_KURS", 140, DtsRateText(rt_, rate));
  }

  // The invoice price against the main declaration's box 42.
  void CompareWithBox42(const std::string& currency) {
    // In the contract currency the two prices are compared directly. Otherwise the price is
    // converted into the contract currency through the national one, and on a difference box 42 is
    // converted back. A finding needs a difference both ways.
    const TRoundMode mode = Mode();
    const int decimals = rt_.GTDSetup.RoundG42;
    const double box42 = main_->InvoicePrice;
    const double price = Num("D11_V");
    if (currency == ContractCurrency()) {
      if (RoundValue(mode, decimals, box42) != RoundValue(mode, decimals, price))
        AddError(rt_, "D11_V", 53, FloatToText(RoundValue(mode, decimals, box42)));
      return;
    }
    double k = Num("D11_KURS");
    // The back conversion divides by this rate. An empty or bad rate has its own finding in
    // Box11A.
    if (k == 0) k = 1;
    std::string date = OwnRateApplies() ? main_->PrevDocDate : info_.RateDate;
    if (form1_) date = info_.RateDate;
    const double n = UnitsOf(currency, SkipBackRestDays(rt_, date), Num("D11_KURS"));
    const double mainRate = MainRate();
    // Without a main rate there is no conversion, and the next line would divide by 0.
    if (mainRate == 0) return;
    const double x = price * k / n * MainUnits() / mainRate;
    if (!std::isfinite(x) || RoundValue(mode, decimals, x) == RoundValue(mode, decimals, box42)) return;
    // The way back allows for the rounding of the price. With a price of 1.00, a rate of 500 and a
    // main rate of 1, x is 500 and differs from a box 42 of 500.50. But 500.50 / 500 is 1.001,
    // which rounds to 1.00 at two decimals, so nothing is reported.
    const double y = box42 * mainRate / MainUnits() * n / k;
    if (std::isfinite(y) && RoundValue(mode, decimals, price) != RoundValue(mode, decimals, y))
      AddError(rt_, "D11_V", 400, FloatToText(RoundValue(mode, decimals, y)));
  }

  void Box11B() {
    // The two forms read D08B the opposite way: form 0 checks box 11(б) when it is "1", form 1
    // when it is anything else. If the box does not apply, its three fields must be empty.
    const bool checked = form1_ ? F("D08B") != "1" : F("D08B") == "1";
    UseGoods();
    if (!checked) {
      for (const char* field : {"D11B_R", "D11B_KodV", "D11B_Kurs"}) MustBeEmpty(field, 2);
      return;
    }
    // An empty amount ends the section, so currency and rate are not asked for without it.
    if (!FilledG("D11B_R")) return;
    CheckNumericBoxes(rt_, true, {"D11B_R"}, TNumericMode::AnyNumber, 8);
    if (Required("D11B_KODV")) {
      CheckRefValues(rt_, "Currency.Dbf", {"Vnm"}, {BoxKey("D11B_KODV")}, {}, {});
      UseGoods();
    }
    if (!RequiredNumber("D11B_KURS")) return;
    const std::string currency = AnsiUpperCase(G("D11B_KODV"));
    const double declared = Num("D11B_KURS");
    if (currency == rt_.GTDSetup.NationalCurrency) {
      if (!DtsSameRate(rt_, declared, 1)) AddError(rt_, "D11B_KURS", 101, "1.0000");
      return;
    }
    st_.DateText = SkipBackRestDays(rt_, F("VALDAT"));
    UseGoods();
    const double rate = RateOf(currency, st_.DateText, declared);
    if (rate != 0 && !DtsSameRate(rt_, declared, rate))
      AddError(rt_, "D11B_KURS", 140, DtsRateText(rt_, rate), nullptr, form1_ ? 0 : 2);
  }

  // ---- boxes 15 to 22 --------------------------------------------------------------

  void Box15() {
    // Without a linked declaration licence_ is not used: the box is compared with its currency
    // rows and may stay empty.
    if (!Linked()) {
      CurrencySum("15", false, 1);
      return;
    }
    // State 0 forbids both the box and its rows with 447. The other two demand the box and differ
    // in the finding for an empty one, 449 or 448.
    switch (licence_) {
      case 0:
        MustBeEmpty("D15", 447);
        ForbiddenRows("15", 447);
        break;
      case 1:
        CurrencySum("15", true, 449);
        break;
      default:
        CurrencySum("15", true, 448);
        break;
    }
  }

  void Box16() {
    // Variant 1 knows two cases: D09B at "1" makes box 16 compulsory, anything else forbids it
    // together with its rows. In the other variants the box may stay empty.
    const bool noIncome = variant_ == 1 && F("D09B") != "1";
    UseGoods();
    if (noIncome) {
      MustBeEmpty("D16", 2);
      ForbiddenRows("16", 443);
    } else {
      CurrencySum("16", variant_ == 1, 1);
    }
  }

  void Box17() {
    st_.ObjectText.clear();
    const std::string& terms = info_.TermsCode;
    // Under these terms the buyer pays the main carriage, so its cost has to appear as an
    // addition. Under the terms of the next branch the seller delivers to the destination, so the
    // box and its rows must be empty.
    if (InList(terms, "EXW,FCA,FAS,FOB")) {
      Required("D_MPMN");
      CurrencySum("17", true, 376);
    } else if (InList(terms, "DDP,DAT,DPU,DEQ,DDU")) {
      MustBeEmpty("D17", 379);
      MustBeEmpty("D_MPMN", 379);
      ForbiddenRows("17", 379);
    } else if (MainDocOfItem("04031")) {
      // Reached by terms on neither list: a document 04031 of the item demands D17 with finding
      // 416, and the currency rows are not summed in this branch.
      CheckRequiredBoxes(rt_, true, {"D17"}, 416, 0, nullptr);
    } else if (FilledG("D17") || FilledG("D_MPMN") || HasRows("17")) {
      // Nothing demands the box here, but one of its parts is filled, so the others must follow. A
      // filled D17 also gets 379 worded as a possibility.
      Required("D_MPMN");
      CurrencySum("17", true, 1);
      if (FilledG("D17")) {
        st_.ObjectText = "возможно "_w;
        AddError(rt_, "D17", 379, {}, nullptr, 2);
      }
    }
    Distribution("17", info_.TotalD17);
  }

  void Box18() {
    // Mirrors Box17, with DAP among the terms that forbid the box. There are no terms that demand
    // it: it becomes compulsory once D18, D_MP or a currency row of position 18 exists.
    if (InList(info_.TermsCode, "DDP,DAT,DPU,DAP,DEQ,DDU")) {
      MustBeEmpty("D18", 379);
      MustBeEmpty("D_MP", 379);
      ForbiddenRows("18", 379);
    } else if (FilledG("D18") || FilledG("D_MP") || HasRows("18")) {
      Required("D_MP");
      CurrencySum("18", true, 1);
    }
    Distribution("18", info_.TotalD18);
  }

  void Box19() {
    // Document 04111 takes precedence: it demands the box with 417 and also makes it compulsory
    // for the currency sum. The other three codes ask with 413 and are not looked at when 04111 is
    // there.
    const bool insurance = MainDocOfItem("04111");
    if (insurance)
      CheckRequiredBoxes(rt_, true, {"D19"}, 417, 0, nullptr);
    else if (MainDocOfItem("04112,04113,04115"))
      CheckRequiredBoxes(rt_, true, {"D19"}, 413, 0, nullptr);
    CurrencySum("19", insurance, 1);
    // Under CIF and CIP the seller already pays the insurance, so a filled box 19 is reported.
    if (FilledG("D19") && InList(info_.TermsCode, "CIF,CIP")) AddError(rt_, "D19", 498);
    Distribution("19", info_.TotalD19);
  }

  void Box22() {
    const std::string& terms = info_.TermsCode;
    // False without a main declaration, and then CPT and CIP do not forbid the deduction.
    const bool noTransit = u_.MainInfo && !u_.MainInfo->BorderTransit;
    if (InList(terms, "EXW,FCA,FAS,FOB") || (IsLinkedToGtd(rt_) && InList(terms, "CPT,CIP") && noTransit)) {
      MustBeEmpty("D22", 381);
      ForbiddenRows("22", 381);
    } else {
      CurrencySum("22", false, 1);
    }
    Distribution("22", info_.TotalD22);
  }

  // ---- the customs value -------------------------------------------------------------

  void CustomsValue(double sum) {
    const int decimals = Val();
    const double r = R(decimals, sum);
    // Without a base neither box can be right: an empty one is reported as missing and a filled
    // one gets 99.
    if (sum == 0) {
      if (Required("TAMST_R")) AddError(rt_, "TAMST_R", 99);
      if (Required("TAMST_V")) AddError(rt_, "TAMST_V", 99);
      return;
    }
    const std::string text = Text(decimals, sum);
    bool valueNumber = false;
    if (Filled("TAMST_R")) {
      if (IsNumber("TAMST_R")) {
        // Set even if the value proves wrong below; it only says that the box holds a number.
        valueNumber = true;
        if (R(decimals, Num("TAMST_R")) != r)
          AddError(rt_, "TAMST_R", 101, text);
        else if (IsPrimaryDts24(rt_) && main_ && main_->CustomsValue != 0 && R(decimals, main_->CustomsValue) != r)
          AddError(rt_, "TAMST_R", 53, Text(decimals, main_->CustomsValue));
      } else {
        AddError(rt_, "TAMST_R", 8, text);
      }
    } else {
      AddError(rt_, "TAMST_R", 1, text);
    }
    double usdRate = 0;
    // A failed conversion may leave something in the variable, so the rate is set back to 0
    // explicitly.
    if (!TryTextToFloatEitherSeparator(Trim(st_.UsdText), usdRate) || !std::isfinite(usdRate)) usdRate = 0;
    // Form 1 divides the rounded customs value, form 0 the unrounded one. At a rate of 450 a value
    // of 45000 gives 100.
    const double v = usdRate != 0 ? (form1_ ? r : sum) / usdRate : 0;
    if (valueNumber) {
      if (GoodsDateApplies())
        st_.DateText = main_->PrevDocDate;
      else if (IsLinkedToGtd(rt_) && main_ && u_.MainInfo)
        st_.DateText = u_.MainInfo->RateDate;
      else
        st_.DateText = info_.RateDate;
    }
    const double rv = R(decimals, v);
    // Mostly the case without a dollar rate. As for the value above, a filled box gets 99 and an
    // empty one is reported as missing.
    if (v == 0) {
      if (Required("TAMST_V")) AddError(rt_, "TAMST_V", 99);
      return;
    }
    const std::string usdText = Text(decimals, v);
    if (Filled("TAMST_V")) {
      if (IsNumber("TAMST_V")) {
        // Same order as for TAMST_R: first the computed amount with 388, then the statistical
        // value of the main declaration with 53.
        if (R(decimals, Num("TAMST_V")) != rv)
          AddError(rt_, "TAMST_V", 388, usdText);
        else if (IsPrimaryDts24(rt_) && main_ && main_->StatValue != 0 && R(decimals, main_->StatValue) != rv)
          AddError(rt_, "TAMST_V", 53, Text(decimals, main_->StatValue));
      } else {
        AddError(rt_, "TAMST_V", 8, usdText);
      }
    } else {
      AddError(rt_, "TAMST_V", 1, usdText);
    }
  }

  int goodsNo_;
  const TGtdTovar* main_;
  const TGtdTovar& goods_;
  std::uint8_t variant_;
  bool form1_;
  std::uint8_t licence_ = 0;
  // Taken when the object is built, and UseGoods returns to this record throughout. The goods
  // table must therefore stand on the item's record before the constructor runs.
  int recNo_ = u_.Goods ? u_.Goods->RecNo() : 0;
};

}  // namespace

bool DtsMainDocOfGoods(TDtsUnit& unit, int goodsNo, std::string_view codes) {
  if (!unit.MainDocsRead) {
    // Set before the table is looked for, so a missing table or declaration is not searched for
    // again with every goods item.
    unit.MainDocsRead = true;
    TDBFFile* docs = unit.Main && unit.Main->Tables ? unit.Main->Tables->FindTable("DBRTECHD.DBF") : nullptr;
    if (docs) {
      for (int recNo = 1; recNo <= docs->RecordCount(); ++recNo) {
        if (!docs->GoToRecord(recNo)) continue;
        const double number = TextToFloat(docs->GetFieldText("G32"));
        // Keeps the cast below within range. A number that is not finite would make it undefined.
        if (!std::isfinite(number) || std::fabs(number) > 1e9) continue;
        unit.MainDocCodes[static_cast<long long>(number)].push_back(Trim(docs->GetFieldText("G441")));
      }
    }
  }
  // Searched with find, because indexing would add an empty entry for every item without
  // documents.
  const auto found = unit.MainDocCodes.find(goodsNo);
  if (found == unit.MainDocCodes.end()) return false;
  for (const std::string& code : found->second)
    if (InList(code, codes)) return true;
  return false;
}

// The goods table has to stand on the record of this goods item when the call is made.
void CheckDtsValueSections12(TDtsUnit& unit, int goodsNo, const TGtdTovar* mainGoods, const TGtdTovar& goods,
                             std::uint8_t variant) {
  TValueSections(unit, goodsNo, mainGoods, goods, variant, false).Run();
}

// Runs the same class with form 1 switched on, which changes the sections after box 16, the rate
// sources and the fields that must be empty.
void CheckDtsValueSections34(TDtsUnit& unit, int goodsNo, const TGtdTovar* mainGoods, const TGtdTovar& goods,
                             std::uint8_t variant) {
  TValueSections(unit, goodsNo, mainGoods, goods, variant, true).Run();
}

}  // namespace ferian
