// The boxes of a DTS-2 or DTS-4 goods item valued by method 2, 3, 4, 5 or 6
// (method 6 without a basis method): per form and method an ordered list of
// boxes, each either a value block with its parameters or a rule of its own,
// closed by the boxes DD, G and "?" (the boxes the method leaves empty).
//
// The blocks: the invoice price with its currency conversion (A), the
// customs value in roubles and in dollars (B), the quantity units (C), a box
// holding a computed sum (D), the amounts of a position paid in a currency
// (E) and the closing boxes (F).
#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/numbers/chartests.h"
#include "checks/transit_value/dts/dts.h"
#include "checks/transit_value/dts/goodsloop.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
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

// The boxes each method leaves empty, checked in this order.
constexpr std::array kEmpty2Method23 = {
    "D11B_R", "D11B_KODV", "D11B_KURS", "D11_R", "D12",   "D12F",    "D13A",   "D13B",    "D14", "D16A",
    "D16B",   "D16C",      "D16D",      "D17",   "D17MV", "D17C",    "D_MPMN", "D18",     "D19", "D20",
    "D21",    "D22",       "D23",       "D24",   "D24A",  "D24A_EI", "D24B",   "D24B_EI", "D25", "D26"};
// D13A, D13B, D14, D15, D16A and D16B are left out because the DTS-4 rules for methods 2 and 3
// read them. A field moved into a rule must leave this list, or a correct value would be reported
// as out of place.
constexpr std::array kEmpty4Method23 = {
    "D11B_R", "D11B_KODV", "D11B_KURS", "D11_R",   "D12",  "D12A", "D12B",   "D12C", "D12D",  "D12E", "D12F",
    "D13",    "D13C",      "D14A",      "D14B",    "D14C", "D14D", "D14E",   "D16",  "D16C",  "D16D", "D17",
    "D17MV",  "D17A",      "D17B",      "D17C",    "D18",  "D19",  "D20",    "D21",  "D22",   "D23",  "D24",
    "D24A",   "D24A_EI",   "D24B",      "D24B_EI", "D25",  "D26",  "D_MPMN", "D_MP", "D_MPIO"};
// Method 4 uses the undivided boxes D12 to D17, so these are missing here while their lettered
// parts are listed.
constexpr std::array kEmpty2Method4 = {
    "D11B_R", "D11B_KODV", "D11B_KURS", "D11_R", "D12A",    "D12B", "D12C",    "D12D", "D12E", "D12F", "D13A",
    "D13B",   "D13C",      "D14A",      "D14B",  "D14C",    "D14D", "D14E",    "D16A", "D16B", "D16C", "D16D",
    "D17MV",  "D17A",      "D17B",      "D17C",  "D_MPMN",  "D_MP", "D_MPIO",  "D18",  "D19",  "D20",  "D21",
    "D22",    "D23",       "D24",       "D24A",  "D24A_EI", "D24B", "D24B_EI", "D25",  "D26"};
constexpr std::array kEmpty2Method5 = {
    "D11B_R", "D11B_KODV", "D11B_KURS", "D11_R",   "D13A", "D13B", "D13C", "D14A",   "D14B",
    "D14C",   "D14D",      "D14E",      "D16A",    "D16B", "D16C", "D16D", "D17A",   "D17B",
    "D17C",   "D17MV",     "D18",       "D19",     "D20",  "D21",  "D22",  "D23",    "D24",
    "D24A",   "D24A_EI",   "D24B",      "D24B_EI", "D25",  "D26",  "D_EI", "D_MPIO", "D_EIIO"};
constexpr std::array kEmpty4Method5 = {
    "D11B_R", "D11B_KODV", "D11B_KURS", "D11_R",  "D12C",   "D12D", "D12E",  "D12F",    "D13",   "D13A",
    "D13B",   "D13C",      "D14",       "D14A",   "D14B",   "D14C", "D14D",  "D14E",    "D15",   "D16",
    "D16A",   "D16B",      "D16C",      "D16D",   "D17",    "D17A", "D17B",  "D17C",    "D17MV", "D18",
    "D19",    "D20",       "D21",       "D22",    "D23",    "D24",  "D24A",  "D24A_EI", "D24B",  "D24B_EI",
    "D25",    "D26",       "D_EI",      "D_EIIO", "D_MPMN", "D_MP", "D_MPIO"};
constexpr std::array kEmpty2Method6 = {
    "D11B_R", "D11B_KODV", "D11B_KURS", "D11",  "D12A", "D12B", "D12C",  "D12D", "D12E", "D12F", "D_MPIO",
    "D13",    "D13A",      "D13B",      "D13C", "D14",  "D14A", "D14B",  "D14C", "D14D", "D14E", "D15",
    "D16",    "D16A",      "D16B",      "D16C", "D16D", "D17",  "D17MV", "D17A", "D17B", "D17C", "D_EI",
    "D_EIIO", "D_MPMN",    "D18",       "D_MP", "D19",  "D20",  "D21",   "D22",  "D23",  "D24",  "D24A"};
// The array sizes are deduced from the initialisers, so a field dropped or added by accident would
// compile unnoticed without these counts. Change the count together with the list.
static_assert(kEmpty2Method23.size() == 30 && kEmpty4Method23.size() == 42 && kEmpty2Method4.size() == 42 &&
              kEmpty2Method5.size() == 36 && kEmpty4Method5.size() == 47 && kEmpty2Method6.size() == 44);

// Declared ahead because the box table entries hold pointers to its member functions, while the
// class itself takes a section made of those entries.
class TMethodBoxes;
using TBoxRule = void (TMethodBoxes::*)();

// One box of a method section: numbered boxes run behind their gate and step
// the gauge; the closing boxes (DD, G, "?") gate themselves.
struct TMethodBox {
  // Run passes this to Gate for a numbered box. For a closing box Run does not read it; the rule
  // names its own box.
  const char* Box;
  TBoxRule Rule;
  bool Numbered = true;
};

// Both spans only point at the constant tables of this file, which live as long as the program, so
// a section can be copied freely.
struct TMethodSection {
  std::span<const TMethodBox> Boxes;
  std::span<const char* const> EmptyBoxes;
};

// What the customs-value block compares with the main declaration's goods item.
struct TMainComparison {
  // Value sets the expected roubles against the item's CustomsValue, Dollars the expected dollars
  // against its StatValue. Both report 53, and a main value of 0 is not compared.
  bool Value = false;
  bool Dollars = false;
};

// Checks one goods item. Run takes the boxes of a section in table order, and each rule reads the
// declared boxes of the current goods record, reports what differs and leaves the goods table
// selected for the next one. The blocks A to E are shared by the methods; the box rules only
// choose fields, rounding places and finding codes.
class TMethodBoxes : public TDtsGoodsLoop {
 public:
  TMethodBoxes(TDtsUnit& unit, int recNo, int goodsNo, const TGtdTovar* mainGoods, const TGtdTovar& goods,
               bool form4)
      : TDtsGoodsLoop(unit), goods_(goods), form4_(form4) {
    // These three belong to the base class, whose constructor takes only the unit, so they are
    // assigned here and not in the initialiser list.
    recNo_ = recNo;
    goodsNo_ = goodsNo;
    mainGoods_ = mainGoods;
  }

  // False when the user stopped the check.
  bool Run(const TMethodSection& section) {
    // Set before the loop because the closing box "?" reads it.
    empty_ = section.EmptyBoxes;
    for (const TMethodBox& box : section.Boxes) {
      UseGoods();
      if (box.Numbered) {
        if (!Gate(box.Box, [&] { (this->*box.Rule)(); })) return false;
      } else {
        (this->*box.Rule)();
        UseGoods();
        // A box rule returns nothing, so a closing box passes the user's stop on through stopped_;
        // numbered boxes get it from Gate.
        if (stopped_) return false;
      }
    }
    return true;
  }

  // ---- method 2 and 3 ----------------------------------------------------------------

  void Price11() { PriceBox("D11", false); }

  // Position 12C needs currency rows only when D_MPIO or D12C is filled. With both empty the check
  // turns round, and a row for 12C is itself the error.
  void Box12Method23() {
    Sum("12A", false);
    Sum("12B", false);
    if (BothEmpty("D_MPIO", "D12C")) {
      // The first text is compared with NPOZ and has a Latin C; the second names the box in
      // findings and has a Cyrillic letter. They look alike but cannot be swapped.
      Absent("12C", "12С"_w);
    } else {
      RequiredBox("D_MPIO");
      Sum("12C", true);
    }
    Sum("12D", false);
    Sum("12E", false);
  }
  void Box13Method23() {
    BlockD("D13", Add({"D12A", "D12B", "D12C", "D12D", "D12E"}), Ds1(), "в гр.12"_w, 412);
  }
  void Box14Method23() {
    // Unlike box 12, one filled box of the pair D_MP and D14C makes both of them required.
    Sum("14A", false);
    Sum("14B", false);
    if (BothEmpty("D_MP", "D14C")) {
      Absent("14C", "14С"_w);
    } else {
      RequiredBox("D_MP");
      RequiredBox("D14C");
      Sum("14C", true);
    }
    Sum("14D", false);
    Sum("14E", false);
  }
  void Box15Method23() {
    BlockD("D15", Add({"D14A", "D14B", "D14C", "D14D", "D14E"}), Ds1(), "в гр.14"_w, 412);
  }
  // With D11 = 1000, D13 = 50 and D15 = 120 the box must hold 1070. The declared D13 and D15 are
  // used, not the sums worked out for them, so an error there is not reported again here. A result
  // of 0 gives finding 99 instead of the test for an empty box.
  void Box16Method23() { BlockD("D16", Num("D11") - Num("D13") + Num("D15"), Ds1(), {}, 0, 99); }
  void Box17Method23() {
    BlockC({{"D17A", "D_EIIO"}, {"D17B", "D_EI"}}, "D_EIIO", "D_EI", true, 414, "17А"_w);
  }
  void Box18Method23() {
    // The value is scaled by the ratio of the two quantities: D16 = 1070, D17B = 50 and D17A = 100
    // give 535. A quantity that is empty or 0 counts as 1, which also avoids a division by zero.
    BlockB(true, Num("D16") * OneForZero(Num("D17B")) / OneForZero(Num("D17A")), Ds1(), {true, true});
  }

  void Box13Dts4Method23() {
    Sum("13A", false);
    Sum("13B", false);
  }
  void Box14Dts4Method23() { BlockD("D14", Add({"D13A", "D13B"}), Ds1(), {}, 425); }
  // ComputedBox, not BlockD: the box must be filled even when the sum is 0.
  void Box15Dts4Method23() { ComputedBox("D15", Num("D11") + Num("D14"), Ds1(), Ds2()); }
  void Box16Dts4Method23() {
    BlockC({{"D16A", "D_EIIO"}, {"D16B", "D_EI"}}, "D_EIIO", "D_EI", true, 414, "16А"_w);
  }
  void Box17Dts4Method23() {
    BlockB(true, Num("D15") * OneForZero(Num("D16B")) / OneForZero(Num("D16A")), Ds2(), {true, true});
  }

  // ---- method 4 (DTS-2) ------------------------------------------------------------------

  void Box11Method4() {
    PriceBox("D11", false);
    // The code 008 is looked at only after the unit was found, so an unknown unit gets one finding
    // and not two.
    if (Unit("D_EIIO", true) && G("D_EIIO") == "008") AddError(rt_, "D_EIIO", 452);
  }
  void Box12Method4() { NumberIfFilled("D12"); }
  void Box13Method4() { NumberIfFilled("D13"); }
  void Box14Method4() { NumberIfFilled("D14"); }
  void Box15Method4() { NumberIfFilled("D15"); }
  void Box16Method4() {
    const bool passed = BlockD("D16", Add({"D12", "D13", "D14", "D15"}), Ds1(), "в гр.12-15"_w, 412);
    // Compared only when D16 is filled and agrees with its own sum; deductions that reach or
    // exceed the price leave no value and give 399.
    if (passed && R(Ds2(), Num("D11")) <= R(Ds2(), Num("D16"))) AddError(rt_, "D16", 399);
  }
  // D_EIIO is looked up without report, because box 11 of this method has already reported a bad
  // one.
  void Box17Method4() { BlockC({{"D17", "D_EI"}}, "D_EI", "D_EIIO", false, 411, {}); }
  void Box18Method4() {
    const double price = Num("D11");
    const double deducted = Num("D16");
    // A price of 1000 less 200, times a quantity of 5, gives 4000. When the deductions use up the
    // price the expected value is 0, and BlockB then reports filled value boxes with 99.
    const double e = R(Ds2(), price) > R(Ds2(), deducted) ? (price - deducted) * Num("D17") : 0;
    BlockB(true, e, Ds1(), {true, false});
  }

  // ---- method 5 ----------------------------------------------------------------------

  void Box11Method5() {
    // The converted invoice price comes first. If there is one, D11 must equal it, and only an
    // equal D11 is then tested against D12E + D12F, which it may not fall below. Without a
    // converted price a numeric D11 is accepted as it stands.
    const double p = BlockA();
    Sum("12E", false);
    Sum("12F", false);
    const double other = Num("D12E") + Num("D12F");
    UseGoods();
    const std::string pt = FloatToText(R(Price(), p));
    const std::string ot = FloatToText(R(Price(), other));
    const bool filled = Filled("D11");
    if (filled && IsNumber("D11")) {
      if (p == 0) return;
      if (R(Price(), Num("D11")) != R(Price(), p))
        AddError(rt_, "D11", 101, pt, nullptr, 1);
      else if (Num("D11") < other)
        AddError(rt_, "D11", 441);
      return;
    }
    // Finding 8 is for a filled box that holds no number, 1 for an empty one. The suggested value
    // is the converted price, else the sum of D12E and D12F, else none.
    const int code = filled ? 8 : 1;
    if (p != 0)
      AddError(rt_, "D11", code, pt);
    else if (other != 0)
      AddError(rt_, "D11", code, ot);
    else
      AddError(rt_, "D11", code);
  }
  void Box12Method5() {
    for (const char* position : {"12A", "12B", "12C", "12D"}) Sum(position, false);
    // The sum of the amounts as declared; a difference within the last
    // places of the floating-point sum is no difference.
    const double sum = Add({"D12A", "D12B", "D12C", "D12D"});
    if (DiffersByMore(Num("D12"), sum, 0)) AddError(rt_, "D12", 441);
  }
  void Box13Method5() { Sum("13", false); }
  void Box14Method5() {
    // Both boxes must be filled before currency rows are demanded. With either one empty, a row
    // for position 14 is reported instead; box 15 below differs, as there one filled box is enough
    // to require both.
    if (FilledBox("D_MPMN") && FilledBox("D14"))
      Sum("14", true);
    else
      Absent("14", "14");
  }
  void Box15Method5() {
    if (BothEmpty("D_MP", "D15")) {
      Absent("15", "15");
      return;
    }
    RequiredBox("D_MP");
    RequiredBox("D15");
    Sum("15", true);
  }
  void Box16Method5() { Sum("16", false); }
  void Box17Method5() {
    BlockD("D17", Add({"D11", "D12", "D13", "D14", "D15", "D16"}), Ds1(), "в гр.11-16"_w, 412);
  }
  void Box18Method5() {
    // The declared D17 is preferred, since box 17 has already reported a wrong one: with 900
    // declared and boxes adding up to 950, the customs value is expected to be 900. Only when D17
    // is not above 0 is the sum built again.
    const double d17 = Num("D17");
    BlockB(true, d17 > 0 ? d17 : Add({"D11", "D12", "D13", "D14", "D15", "D16"}), Ds2(), {true, false});
  }

  void Box11Dts4Method5() {
    if (rt_.GTDSetup.DS2.Valuta) return;
    CurrencyBoxesEmpty();
  }
  void Box12Dts4Method5() {
    Sum("12A", false);
    Sum("12B", false);
    // When the parts give a sum, D12 must match it; when they give 0, D12 need only be filled with
    // a number.
    const double s = Add({"D12A", "D12B"});
    if (s != 0) {
      ComputedBox("D12", s, Ds2(), Ds1());
      return;
    }
    ReportedNumber("D12");
  }
  void Box17Dts4Method5() { BlockB(true, Num("D12"), Ds2(), {true, true}); }

  // ---- method 6 (DTS-2) ------------------------------------------------------------------

  void Box11Method6() { PriceBox("D11_R", true); }
  // Method 6 needs a row for position 12 among the goods item's rows of the information table. A
  // declaration without that table gets the same finding 420 as one without the row.
  void Box12Method6() {
    bool found = false;
    if (TDBFFile* rows = u_.Info44)
      for (int recNo : u_.Frame.RowsOfGoods(*rows, goodsNo_))
        if (rows->GoToRecord(recNo) && Trim(rows->GetFieldText("NPOZ")) == "12") {
          found = true;
          break;
        }
    UseGoods();
    if (!found) AddError(rt_, "12", 420);
  }
  // The 0 is a placeholder that BlockB replaces with the declared TAMST_R.
  void Box13Method6() { BlockB(false, 0, Ds1(), {true, false}); }

  // ---- the closing boxes (block F) ---------------------------------------------------

  void ClosingDD() {
    if (BeginBoxDts(rt_, u_.Frame, "DD", true)) {
      CheckDtsGoodsExtraData(u_, goodsNo_);
      CheckDtsGoodsInfo(u_, goodsNo_);
      UseGoods();
      rt_.WriteLog(LogNowText(rt_) + " Графа "_w + st_.BoxLabel + " Ok");
    }
    // Polled outside the condition, so a stop is noticed even when the gate keeps the box closed.
    stopped_ = PollAbort(rt_);
  }
  void ClosingPayments() {
    if (BeginBoxDts(rt_, u_.Frame, "G", true)) {
      UseGoods();
      CheckDtsCurrencyPayments(u_, goods_);
      UseGoods();
      rt_.WriteLog(LogNowText(rt_) + " Графа "_w + st_.BoxLabel + " Ok");
    }
    stopped_ = PollAbort(rt_);
  }
  // Methods 4 and 6 pay nothing in a currency: every currency row of the
  // goods item is out of place.
  void ClosingNoPayments() {
    // There is no gate here, so the label is set by hand for the findings below.
    st_.BoxLabel = "G";
    TDBFFile* rows = u_.Currency;
    const std::span<const int> own = rows ? u_.Frame.RowsOfGoods(*rows, goodsNo_) : std::span<const int>();
    if (!own.empty()) {
      st_.CurrentTable = rows;
      const std::string label = "ДТС – суммы оплат в валюте"_w;
      SetCheckLabel3(rt_, label);
      rt_.WriteLog("Анализ таблицы "_w + ExtractFileName(rows->FileName()) + "(" + label + "), записей "_w +
                   IntToStr(rows->RecordCount()));
      for (int recNo : own) {
        if (!rows->GoToRecord(recNo)) continue;
        // Selected again for each row so that the finding is placed on the currency row and not on
        // the goods record.
        st_.CurrentTable = rows;
        AddError(rt_, "NPoz", 56);
        if (PollAbort(rt_)) {
          stopped_ = true;
          break;
        }
      }
      UseGoods();
      SetCheckLabel3(rt_, "Составляющие там.стоимости Товар №"_w + IntToStr(goodsNo_));
      // Leaves before the poll at the end, whose result would overwrite the stop already noted.
      if (stopped_) return;
    }
    stopped_ = PollAbort(rt_);
  }
  // Has no stop poll: stopped_ is still false here, as Run would have left after the previous
  // closing box otherwise. The object text is set before each field and cleared at the end, so
  // that it does not show up in later findings.
  void ClosingEmptyBoxes() {
    st_.BoxLabel = "?";
    for (const char* field : empty_) {
      st_.ObjectText = MethodTextDts(rt_);
      MustBeEmpty(field, 14);
    }
    st_.ObjectText.clear();
    st_.BoxLabel.clear();
  }

 private:
  // ---- reading and rounding ------------------------------------------------------------

  double Num(std::string_view field) const { return DtsNumberOfText(G(field)); }
  // A sum of boxes as decimals: amounts that cancel each other out give 0.
  double Add(std::initializer_list<const char*> fields) const {
    TDecimalSum sum;
    for (const char* field : fields) sum += Num(field);
    return sum.Value();
  }
  // Makes a missing quantity neutral in a product or a quotient.
  static double OneForZero(double value) { return value == 0 ? 1 : value; }

  TRoundMode Mode() const { return RoundModeFromSetting(rt_.GTDSetup.RoundMethod); }
  int Ds1() const { return rt_.GTDSetup.DS1.RoundVal1; }
  int Ds2() const { return rt_.GTDSetup.DS2.RoundVal1; }
  // Invoice prices in roubles are rounded to places of their own, apart from the two settings
  // above. Callers often show a value at one setting and compare it at another, so the three must
  // not be interchanged.
  int Price() const { return rt_.GTDSetup.DS2.RoundRub; }
  double R(int decimals, double value) const { return RoundValue(Mode(), decimals, value); }
  std::string Text(int decimals, double value) const { return FloatToText(R(decimals, value)); }

  // The box checks on boxes the goods table has.
  bool FilledBox(const std::string& field) { return Filled(field); }
  bool RequiredBox(const std::string& field) { return Required(field); }
  bool NumberBox(const std::string& field) { return IsNumber(field); }
  // Filled and a number, both with report: an empty box is no number either.
  bool ReportedNumber(const std::string& field) {
    return RequiredNumber(field);
  }
  void NumberIfFilled(const std::string& field) {
    if (FilledBox(field)) CheckNumericBoxes(rt_, true, {field}, TNumericMode::AnyNumber, 8);
  }
  bool BothEmpty(const std::string& a, const std::string& b) {
    return CheckEmptyBoxes(rt_, false, {a, b}, 2, 0, nullptr, {});
  }

  void Sum(std::string_view position, bool mustFill) {
    // The check is given the position and the goods number and may work on another table;
    // selecting the goods again here lets the rules read goods boxes straight after a call.
    CheckDtsBoxCurrencySum(u_, position, goodsNo_, mustFill, 1);
    UseGoods();
  }

  // A unit of measure in Units.dbf on the declaration's date.
  bool Unit(const std::string& field, bool report) {
    TRefCheckOptions options;
    options.Report = report;
    const bool found = CheckRefValues(rt_, "Units.dbf", {"Code"}, {BoxKey(field)}, info_.DeclDate, options);
    UseGoods();
    return found;
  }

  // A box that holds a computed value: 101 when it differs at the places of
  // the comparison, 8 when it is no number, 1 when empty.
  void ComputedBox(const std::string& box, double value, int textPlaces, int comparePlaces) {
    const std::string text = Text(textPlaces, value);
    if (!Filled(box))
      AddError(rt_, box, 1, text);
    else if (!IsNumber(box))
      AddError(rt_, box, 8, text);
    else if (R(comparePlaces, Num(box)) != R(comparePlaces, value))
      AddError(rt_, box, 101, text);
  }

  // ---- block A: the invoice price ------------------------------------------------------

  void CurrencyBoxesEmpty() {
    for (const char* field : {"D11_V", "D11_KODV", "D11_KURS"}) {
      st_.ObjectText = MethodTextDts(rt_);
      MustBeEmpty(field, 14);
    }
    st_.ObjectText.clear();
  }

  // The price in roubles: converted from the invoice currency when prices are
  // declared in one, else 0.
  double BlockA() {
    // Without prices in a currency the three currency boxes must be empty, and the result 0 tells
    // the callers that there is no converted price.
    if (!rt_.GTDSetup.DS2.Valuta) {
      CurrencyBoxesEmpty();
      return 0;
    }
    UseHeader();
    // VALDAT is a header field, hence the change of table around this line. The date must be set
    // before RateOfInvoice and the rate lookup below, which both read it.
    st_.DateText = SkipBackRestDays(rt_, F("VALDAT"));
    UseGoods();
    ReportedNumber("D11_V");
    if (RequiredBox("D11_KODV")) {
      CheckRefValues(rt_, "Currency.Dbf", {"Vnm"}, {BoxKey("D11_KODV")}, {}, {});
      UseGoods();
    }
    const std::string currency = AnsiUpperCase(G("D11_KODV"));
    const double declared = Num("D11_KURS");
    if (ReportedNumber("D11_KURS")) RateOfInvoice(currency, declared);
    double rate = 0;
    int units = 1;
    // The lookup is made for the number of units the rate is quoted for; the rate it finds is not
    // used in the price.
    GetCurrencyRate(rt_, currency, st_.DateText, rate, declared, units);
    UseGoods();
    // A currency the rate tables lack gives one unit: the price follows the
    // declared rate.
    if (units < 1) units = 1;
    // The result is not rounded: 500 at a declared rate of 60 for 100 units gives 500 * 60 / 100 =
    // 300. If either box is empty or holds no number there is no price, and 0 is returned.
    if (FilledBox("D11_V") && NumberBox("D11_V") && FilledBox("D11_KURS") && NumberBox("D11_KURS"))
      return Num("D11_V") * declared / units;
    return 0;
  }

  // The source of the expected rate depends on the currency. The national one must have rate 1;
  // the main declaration's own currency must have its rate (53). For another currency in a linked
  // check DTS-2 stops, while DTS-4 goes on to the rate tables (140), as a declaration checked
  // alone does.
  void RateOfInvoice(const std::string& currency, double declared) {
    if (currency == rt_.GTDSetup.NationalCurrency) {
      if (declared != 1) AddError(rt_, "D11_KURS", 101, "1.0000");
      return;
    }
    const TGtdInfo* main = u_.MainInfo;
    if (IsLinkedDocCheck(rt_) && main) {
      if (currency == main->CurrencyCode) {
        if (!DtsSameRate(rt_, declared, main->CurrencyRate))
          AddError(rt_, "D11_KURS", 53, DtsRateText(rt_, main->CurrencyRate));
        return;
      }
      if (!form4_) return;
    }
    double rate = 0;
    int units = 1;
    GetCurrencyRate(rt_, currency, st_.DateText, rate, declared, units);
    UseGoods();
    // A rate of 0 means that the tables gave none, so there is nothing to compare.
    if (rate != 0 && !DtsSameRate(rt_, declared, rate))
      AddError(rt_, "D11_KURS", 140, DtsRateText(rt_, rate));
  }

  // Block A with its price box; in method 6 (box D11_R) a price of 0 leaves
  // nothing to fill the box from.
  void PriceBox(const std::string& box, bool method6) {
    // A price of 0 gives an empty suggestion, so an empty box is reported without a value to
    // enter. A filled numeric box without a converted price is accepted, except in method 6, where
    // it gets 99.
    const double p = BlockA();
    UseGoods();
    const std::string pt = p != 0 ? Text(Price(), p) : std::string();
    if (!Filled(box)) {
      AddError(rt_, box, 1, pt);
    } else if (!IsNumber(box)) {
      AddError(rt_, box, 8, pt);
    } else if (p != 0) {
      if (R(Price(), Num(box)) != R(Price(), p)) AddError(rt_, box, 101, pt);
    } else if (method6) {
      AddError(rt_, box, 99);
    }
  }

  // ---- block B: the customs value ------------------------------------------------------

  // withExpected false: method 6, whose declared customs value is its own
  // expected value.
  void BlockB(bool withExpected, double e, int textPlaces, TMainComparison compare) {
    // The declared TAMST_R is taken as the expected value, so it is not compared with itself; only
    // the main goods item and the dollar value are left to check. Without a usable number the
    // dollar box is merely tested for a number.
    if (!withExpected) {
      if (!ReportedNumber("TAMST_R")) {
        ReportedNumber("TAMST_V");
        return;
      }
      e = Num("TAMST_R");
      ValueInDollars(e, {}, compare, false);
      return;
    }
    // With nothing to expect, any filled value box is an error: 99 on each, while an empty one is
    // left to the required-box test.
    if (e == 0) {
      if (RequiredBox("TAMST_R")) AddError(rt_, "TAMST_R", 99);
      if (RequiredBox("TAMST_V")) AddError(rt_, "TAMST_V", 99);
      return;
    }
    const std::string et = Text(textPlaces, e);
    if (!Filled("TAMST_R")) {
      AddError(rt_, "TAMST_R", 1, et);
    } else if (!CheckNumericBoxes(rt_, true, {"TAMST_R"}, TNumericMode::AnyNumber, 8)) {
      AddError(rt_, "TAMST_R", 8, et);
    } else {
      ValueInDollars(e, et, compare, true);
      return;
    }
    // Reached when TAMST_R is empty or no number. The dollar value then has no basis, so a filled
    // TAMST_V is reported as well.
    if (RequiredBox("TAMST_V")) AddError(rt_, "TAMST_V", 99);
  }

  // The declared customs value (a number) against the expected one and the
  // main goods item, then the value in dollars.
  void ValueInDollars(double e, const std::string& et, TMainComparison compare, bool compareDeclared) {
    // DTS-4 may be compared with the main goods item at any time, DTS-2 only when IsPrimaryDts24
    // says so.
    const bool mainAllowed = form4_ || IsPrimaryDts24(rt_);
    UseGoods();
    // The main goods item is consulted only if the declared value passed, so TAMST_R gets one
    // finding at most here. By then the declared and the expected value are equal when rounded,
    // and comparing e is enough.
    if (compareDeclared && R(Ds2(), Num("TAMST_R")) != R(Ds2(), e)) {
      AddError(rt_, "TAMST_R", 101, et);
    } else if (compare.Value && mainAllowed && mainGoods_ && mainGoods_->CustomsValue != 0 &&
               R(Ds2(), e) != R(Ds2(), static_cast<double>(mainGoods_->CustomsValue))) {
      AddError(rt_, "TAMST_R", 53, Text(Ds2(), static_cast<double>(mainGoods_->CustomsValue)));
    }
    const double rate = DtsNumberOfText(st_.UsdText);
    // The roubles are rounded before the division: 90500 at a rate of 90.5 gives 1000 dollars. A
    // missing rate gives 0, which below counts as no expected dollar value.
    double u = rate != 0 ? R(Ds2(), e) / rate : 0;
    if (!std::isfinite(u)) u = 0;
    const std::string ut = Text(Ds1(), u);
    TGtdInfo* main = u_.MainInfo;
    // Sets the date that goes with the dollar rate before the TAMST_V findings: the item's own
    // date for a "ВДТ" declaration with differing dates, else the main declaration's rate date,
    // else that of this declaration.
    if (IsLinkedToGtd(rt_) && mainGoods_ && main)
      st_.DateText =
          main->DeclType == "ВДТ"_w && main->PrevDocDatesDiffer ? mainGoods_->PrevDocDate : main->RateDate;
    else
      st_.DateText = info_.RateDate;
    UseGoods();
    if (u == 0) {
      if (RequiredBox("TAMST_V")) AddError(rt_, "TAMST_V", 99);
      return;
    }
    if (!Filled("TAMST_V")) {
      AddError(rt_, "TAMST_V", 1, ut);
      return;
    }
    if (!CheckNumericBoxes(rt_, true, {"TAMST_V"}, TNumericMode::AnyNumber, 8)) {
      AddError(rt_, "TAMST_V", 8, ut);
      return;
    }
    if (R(Ds2(), Num("TAMST_V")) != R(Ds2(), u)) {
      AddError(rt_, "TAMST_V", 388, ut);
      return;
    }
    if (!compare.Dollars || !mainAllowed || !mainGoods_ || mainGoods_->StatValue == 0) return;
    // The expected dollars, not the declared ones, are compared with the main item; TAMST_V has
    // already been found equal to them when rounded.
    const int places = form4_ ? Ds2() : Ds1();
    const double v = static_cast<double>(mainGoods_->StatValue);
    if (R(places, v) != R(places, u)) AddError(rt_, "TAMST_V", 53, Text(places, v));
  }

  // ---- block C: the quantity units ---------------------------------------------------------

  void BlockC(std::initializer_list<std::pair<const char*, const char*>> pairs, const std::string& m1,
              const std::string& m2, bool reportM2, int mismatchCode, const std::string& text) {
    for (const auto& [quantity, unit] : pairs) {
      if (!ReportedNumber(quantity) || !InList(G(unit), "796,715")) continue;
      const double q = Num(quantity);
      if (q == std::floor(q)) continue;
      const double whole = std::round(q);
      // Quantities in these two units must be whole. The suggestion is the nearest whole number
      // but at least 1: 2.4 suggests 2, and 0.3, which rounds to 0, suggests 1.
      AddError(rt_, quantity, 171, whole >= 1 ? FloatToText(whole) : std::string("1"));
    }
    st_.ObjectText = text;
    // The second unit is looked up only if the first was found, and the units are compared only if
    // both were. The order of m1 and m2 decides which one is reported first; the comparison itself
    // is the same for every caller.
    if (Unit(m1, true) && Unit(m2, reportM2)) {
      if (G("D_EI") != G("D_EIIO")) AddError(rt_, "D_EI", mismatchCode, G("D_EIIO"));
      if (G("D_EI") == "008") AddError(rt_, "D_EI", 452);
      if (G("D_EIIO") == "008") AddError(rt_, "D_EIIO", 452);
    }
    st_.ObjectText.clear();
  }

  // ---- block D: a box holding a computed sum -----------------------------------------------

  // True when the box is filled with the sum. At a sum of 0 the box must be
  // empty (emptyCode), or it gets the fixed finding zeroCode.
  bool BlockD(const std::string& box, double s, int textPlaces, const std::string& text, int emptyCode,
              int zeroCode = 0) {
    // The suggestion is shown at textPlaces, but the comparison uses the DS2 places, so a box can
    // pass although it differs from the suggested text in later places.
    if (s != 0) {
      const std::string st = Text(textPlaces, s);
      st_.ObjectText.clear();
      if (!Filled(box)) {
        AddError(rt_, box, 1, st);
      } else if (!IsNumber(box)) {
        AddError(rt_, box, 8, st);
      } else if (R(Ds2(), Num(box)) != R(Ds2(), s)) {
        AddError(rt_, box, 101, st);
      } else {
        return true;
      }
      return false;
    }
    // A sum of 0 returns false even when the box is rightly empty, so a caller such as box 16 of
    // method 4 skips its follow-up comparison.
    if (zeroCode != 0) {
      AddError(rt_, box, zeroCode);
    } else {
      st_.ObjectText = text;
      MustBeEmpty(box, emptyCode);
      st_.ObjectText.clear();
    }
    return false;
  }

  // ---- block E: a position paid in a currency that the item does not declare -------------

  void Absent(const std::string& position, const std::string& boxId) {
    TDBFFile* rows = u_.Currency;
    if (!rows) return;
    // Upper-casing lets a position typed as "12c" match. Only the first matching row is reported,
    // as one is enough to show the contradiction.
    for (int recNo : u_.Frame.RowsOfGoods(*rows, goodsNo_)) {
      if (!rows->GoToRecord(recNo) ||
          AnsiUpperCase(Trim(rows->GetFieldText("NPOZ"))) != position)
        continue;
      // In this mode the finding goes to the goods item's box, otherwise to the position field of
      // the currency row itself.
      if (rt_.GtProtocolMode) {
        UseGoods();
        AddError(rt_, boxId, 385);
      } else {
        st_.CurrentTable = rows;
        AddError(rt_, "NPOZ", 385);
      }
      break;
    }
    UseGoods();
  }

  // A reference to the caller's record, which must outlive this object; CheckDtsMethodBoxes uses
  // the object within one call.
  const TGtdTovar& goods_;
  bool form4_;
  bool stopped_ = false;
  std::span<const char* const> empty_;
};

// ---- the method sections --------------------------------------------------------------

constexpr TMethodBox kDd = {"DD", &TMethodBoxes::ClosingDD, false};
constexpr TMethodBox kG = {"G", &TMethodBoxes::ClosingPayments, false};
constexpr TMethodBox kNoG = {"G", &TMethodBoxes::ClosingNoPayments, false};
constexpr TMethodBox kEmpty = {"?", &TMethodBoxes::ClosingEmptyBoxes, false};

constexpr TMethodBox kDts2Method23[] = {{"11", &TMethodBoxes::Price11},
                                        {"12", &TMethodBoxes::Box12Method23},
                                        {"13", &TMethodBoxes::Box13Method23},
                                        {"14", &TMethodBoxes::Box14Method23},
                                        {"15", &TMethodBoxes::Box15Method23},
                                        {"16", &TMethodBoxes::Box16Method23},
                                        {"17", &TMethodBoxes::Box17Method23},
                                        {"18", &TMethodBoxes::Box18Method23},
                                        kDd,
                                        kG,
                                        kEmpty};
// There is no box 12 here: D12 and its parts are in the list of boxes DTS-4 leaves empty for these
// methods.
constexpr TMethodBox kDts4Method23[] = {{"11", &TMethodBoxes::Price11},
                                        {"13", &TMethodBoxes::Box13Dts4Method23},
                                        {"14", &TMethodBoxes::Box14Dts4Method23},
                                        {"15", &TMethodBoxes::Box15Dts4Method23},
                                        {"16", &TMethodBoxes::Box16Dts4Method23},
                                        {"17", &TMethodBoxes::Box17Dts4Method23},
                                        kDd,
                                        kG,
                                        kEmpty};
constexpr TMethodBox kDts2Method4[] = {{"11", &TMethodBoxes::Box11Method4},
                                       {"12", &TMethodBoxes::Box12Method4},
                                       {"13", &TMethodBoxes::Box13Method4},
                                       {"14", &TMethodBoxes::Box14Method4},
                                       {"15", &TMethodBoxes::Box15Method4},
                                       {"16", &TMethodBoxes::Box16Method4},
                                       {"17", &TMethodBoxes::Box17Method4},
                                       {"18", &TMethodBoxes::Box18Method4},
                                       kDd,
                                       kNoG,
                                       kEmpty};
constexpr TMethodBox kDts2Method5[] = {{"11", &TMethodBoxes::Box11Method5},
                                       {"12", &TMethodBoxes::Box12Method5},
                                       {"13", &TMethodBoxes::Box13Method5},
                                       {"14", &TMethodBoxes::Box14Method5},
                                       {"15", &TMethodBoxes::Box15Method5},
                                       {"16", &TMethodBoxes::Box16Method5},
                                       {"17", &TMethodBoxes::Box17Method5},
                                       {"18", &TMethodBoxes::Box18Method5},
                                       kDd,
                                       kG,
                                       kEmpty};
// Boxes 13 to 16 have no rule in this section; their fields are all in kEmpty4Method5 and are
// tested by the closing box "?".
constexpr TMethodBox kDts4Method5[] = {{"11", &TMethodBoxes::Box11Dts4Method5},
                                       {"12", &TMethodBoxes::Box12Dts4Method5},
                                       {"17", &TMethodBoxes::Box17Dts4Method5},
                                       kDd,
                                       kG,
                                       kEmpty};
constexpr TMethodBox kDts2Method6[] = {{"11", &TMethodBoxes::Box11Method6},
                                       {"12", &TMethodBoxes::Box12Method6},
                                       {"13", &TMethodBoxes::Box13Method6},
                                       kDd,
                                       kNoG,
                                       kEmpty};

// The section of a form and method; none for a method the form has no boxes for.
const TMethodSection* SectionOf(bool form4, int method) {
  // Static because the function returns pointers into these arrays. The switch picks entries by
  // position, so a new section goes at the end or the indexes change with it.
  static const TMethodSection dts2[] = {{kDts2Method23, kEmpty2Method23},
                                        {kDts2Method4, kEmpty2Method4},
                                        {kDts2Method5, kEmpty2Method5},
                                        {kDts2Method6, kEmpty2Method6}};
  static const TMethodSection dts4[] = {{kDts4Method23, kEmpty4Method23}, {kDts4Method5, kEmpty4Method5}};
  switch (method) {
    case 2:
    case 3:
      return form4 ? &dts4[0] : &dts2[0];
    case 4:
      return form4 ? nullptr : &dts2[1];
    case 5:
      return form4 ? &dts4[1] : &dts2[2];
    case 6:
      return form4 ? nullptr : &dts2[3];
    default:
      return nullptr;
  }
}

}  // namespace

bool CheckDtsMethodBoxes(TDtsUnit& unit, int recNo, int goodsNo, const TGtdTovar* mainGoods,
                         const TGtdTovar& goods, int method, bool form4) {
  const TMethodSection* section = SectionOf(form4, method);
  // A form without boxes for the method, such as DTS-4 with method 4 or 6, returns true: nothing
  // is reported, and the caller must not take it for a stop by the user.
  if (!section) return true;
  return TMethodBoxes(unit, recNo, goodsNo, mainGoods, goods, form4).Run(*section);
}

}  // namespace ferian
