// The general section of DTS-2 and DTS-4: the header box by box in the order
// of the form. The valuation method and sub-method come from the goods
// items; boxes 4 to 10 carry the documents, the reasons why the earlier
// methods do not apply, the additional sheets and the signature block.
#include <cmath>
#include <string>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/goods/pricelimits.h"
#include "checklib/numbers/chartests.h"
#include "checks/transit_value/dts/dts.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/currency.h"
#include "core/run/progress.h"
#include "core/startup/cmdline.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

// Finding number for a date that differs from the main declaration; SignatureBlock uses it for
// both G542 and VALDAT.
int MainDeclMismatchCode() {
  return 53;
}

void AssignText(std::string_view text, std::string& target) {
  target.assign(text);
}

namespace {

// The integer part of a method text; 0 for a text that is no number.
int MethodValue(const std::string& text) {
  const std::string trimmed = Trim(text);
  double value = 0;
  if (trimmed.empty() || !TryTextToFloatEitherSeparator(trimmed, value)) return 0;
  // The bound also keeps the cast to int defined. The fraction is cut, not rounded, so "6.9" gives
  // 6, while 2000000 gives 0, the same answer as for a text that is no number.
  if (!std::isfinite(value) || std::fabs(value) > 1e6) return 0;
  return static_cast<int>(value);
}

// Zero stands for an unknown method, so the finding then gets an empty text instead of "0".
std::string TextOf(int value) {
  return value != 0 ? IntToStr(value) : std::string();
}

// Run goes through the boxes in order, and a Box call that returns false normally ends the whole
// section. MethodBox settles method_ and sub_ first, because the terms row, the layout of boxes 4
// and 5, the sheet count and the goods step all depend on them. SetMethod copies both into the
// shared state st_, where code outside the class can read them. The field helpers work on the
// header, so UseHeader comes before header reads that follow work on other tables.
class TGeneral24 : public TDtsSection {
 public:
  explicit TGeneral24(TDtsUnit& unit) : TDtsSection(unit) {}

  void Run() {
    SetDtsMainParams(u_);
    // With this switch only the main parameters are set; no box is checked.
    if (HasSwitch(rt_, "/ED2")) return;
    UseHeader();
    const long long records = u_.Header ? u_.Header->RecordCount() : 0;
    const std::uint8_t level = rt_.SiblingPresent ? 5 : 0;

    // A linked form goes through this box even with no header record, since that is where the
    // absence is reported. A form checked alone without records leaves silently at the next line.
    if (u_.Linked() && !Box("NGTD", [&] { LinkedDeclarationBox(level); })) return;
    if (records == 0) return;
    if (!u_.Linked() && !Box("NGTD", [&] { CheckDtsNumberAlone(u_); })) return;
    // Provisional values from the header; MethodBox replaces both with what the goods items say.
    method_ = MethodValue(F("NMET"));
    sub_ = MethodValue(F("NMET6"));
    SetMethod();
    if (!Box("NMET", [&] { MethodBox(); })) return;
    // After MethodBox the method is 0 or 2 to 6, so the narrowing loses nothing. Zero means that
    // the items use different methods or that no method could be settled.
    info_.MethodNo = static_cast<std::uint8_t>(method_);
    if (!Box("FORM", [&] { CheckDtsFormCode(u_, IsDts4() ? "4" : "2"); })) return;
    info_.FormNo = IsDts4() ? 4 : 2;
    for (const char* box : {"1", "2A"})
      if (!Box(box, [&] { CheckPartyBoxesDts(u_, box); })) return;
    // The declarant and the terms of delivery take one gauge step together.
    Box("2B", [&] { CheckPartyBoxesDts(u_, "2B"); }, TBoxPace::SharedWithNext);
    if (!Box("3", [&] { CheckDtsTermsBox(u_, TermsRow(), true); })) return;
    if (!Box("4", [&] { Box4(); })) return;
    if (!Box("5", [&] { Box5(); })) return;
    if (!Box("7", [&] { RowOrMissing("7", "7 ДТС (причины по которым предш.методы не применимы)"_w); }))
      return;
    if (!Box("8", [&] { RowOrMissing("8", "8 ДТС (документы)"_w); })) return;
    if (!Box("9", [&] { SheetsBox(); })) return;
    if (!Box("10", [&] {
          SignatureBlock();
          CheckDtsCurrencyCode(u_);
          // RateBox reads header fields, so the header is selected again after the currency check.
          UseHeader();
          RateBox();
        }))
      return;

    // Reached only when no step above has ended the section.
    rt_.WriteLog(LogNowText(rt_) + " Графа "_w + st_.BoxLabel + " Ok");
    UseHeader();
    FieldsOfDts1Layout();
    CheckAdditionalInfoDts(u_, "");
    UseHeader();
    CheckUserErrors(rt_);
    GoodsStep();
  }

 private:
  bool IsDts4() const { return u_.FormFlag == 1; }
  int Fill() const { return rt_.GTDSetup.DS2.FillG4G5; }

  // Has to follow each change of method_ or sub_, otherwise st_ keeps the earlier pair while
  // findings are written and other sections run.
  void SetMethod() {
    st_.MethodNo = method_;
    st_.MethodSubNo = sub_;
  }

  // ---- box "NGTD" ----------------------------------------------------------------

  void LinkedDeclarationBox(std::uint8_t level) {
    // When no form is needed, its absence is no finding, so the header test is skipped. Otherwise
    // a missing or empty header gives G073, after which Run stops on its record count.
    if (!DtsDataRequired(rt_, u_.Main)) {
      ReportDtsNotRequired(u_, level);
      return;
    }
    if (!u_.Header || u_.Header->RecordCount() == 0) AddError(rt_, "G073", 50);
  }

  // ---- box "NMET" ------------------------------------------------------------------

  bool MethodOutOfRange(int m) const { return m < 2 || m > 6 || (IsDts4() && m == 4); }

  // The goods items decide and the header is compared with them. Items with different methods need
  // an asterisk in the header; items with one method need that number. Only when the items give no
  // usable method does the header's own number count.
  void MethodBox() {
    // The goods items: the first one's method and sub-method, and whether
    // the others differ from them.
    TDBFFile* goods = u_.Goods;
    std::string firstMethod, firstSub;
    bool mixed = false;
    mixedSubs_ = false;
    if (goods && goods->RecordCount() > 0 && goods->GoToRecord(1)) {
      firstMethod = GoodsField(*goods, "NMET");
      firstSub = GoodsField(*goods, "NMET6");
      for (int recNo = 2; recNo <= goods->RecordCount(); ++recNo) {
        if (!goods->GoToRecord(recNo)) continue;
        // Compared before the method, so that the flag is complete when the loop reaches the end,
        // which it does only if all readable items share one method.
        if (GoodsField(*goods, "NMET6") != firstSub) mixedSubs_ = true;
        if (GoodsField(*goods, "NMET") != firstMethod) {
          mixed = true;
          // Once the methods differ the sub-methods no longer matter: both values are set to 0
          // below.
          break;
        }
      }
    }
    UseHeader();
    if (mixed) {
      const std::string header = F("NMET");
      // Either one or two asterisks are accepted for mixed methods, and the sub-method box has to
      // stay empty with them.
      if (header != "*" && header != "**") AddError(rt_, "Nmet", 59, "*");
      MustBeEmpty("NMET6", 72);
      method_ = sub_ = 0;
      SetMethod();
      return;
    }
    // Without goods, or with an empty first item, this gives 0 and the header's number is used
    // below.
    method_ = MethodValue(firstMethod);
    // Differing sub-methods also give 0; mixedSubs_ tells that case apart from a sub-method that
    // is simply absent.
    sub_ = mixedSubs_ ? 0 : MethodValue(firstSub);
    // A method this form does not cover counts as unknown. For example, method 1 in the goods
    // gives 0, and so does method 4 on a DTS-4.
    if (MethodOutOfRange(method_)) method_ = 0;
    if (sub_ < 1 || sub_ > 5) sub_ = 0;
    SetMethod();

    if (Filled("NMET")) {
      const std::string header = F("NMET");
      if (IsNumber("NMET")) {
        if (method_ != 0) {
          // Compared as text, so "06" does not match method 6.
          if (header != IntToStr(method_)) AddError(rt_, "NMET", 101, IntToStr(method_));
        } else {
          method_ = MethodValue(header);
          if (MethodOutOfRange(method_)) {
            // The check goes on with method 6, so that the later boxes still have a method to work
            // with.
            AddError(rt_, "NMet", 101, "6");
            method_ = 6;
          }
        }
      } else if (header == "*" || header == "**") {
        AddError(rt_, "NMET", 76, IntToStr(method_));
      } else {
        AddError(rt_, "NMET", 8, TextOf(method_));
      }
    } else {
      AddError(rt_, "NMET", 1, TextOf(method_));
    }
    // Needed before the branch so that findings on the sub-method see the settled method, and
    // again after it because SubMethodBox can change sub_.
    SetMethod();

    if (method_ == 6) {
      SubMethodBox();
    } else {
      st_.ObjectText = "методе "_w + IntToStr(method_);
      MustBeEmpty("NMET6", 14);
    }
    SetMethod();
  }

  // Entered only for method 6. A sub-method shared by the items is the expected value; if the
  // items differ the box should be empty; if they give none, the header's own number is tested and
  // kept.
  void SubMethodBox() {
    if (!Filled("NMET6")) {
      // An empty box is accepted only when the items have different sub-methods.
      if (sub_ != 0)
        AddError(rt_, "NMET6", 1, IntToStr(sub_));
      else if (!mixedSubs_)
        AddError(rt_, "NMET6", 358);
      return;
    }
    const std::string header = F("NMET6");
    if (!IsNumber("NMET6")) {
      AddError(rt_, "NMET6", 8, TextOf(sub_));
      return;
    }
    if (sub_ != 0) {
      if (header != IntToStr(sub_)) AddError(rt_, "NMET6", 101, IntToStr(sub_));
      return;
    }
    // One number cannot stand for items with different sub-methods, so a filled box is reported
    // and sub_ stays 0.
    if (mixedSubs_) {
      AddError(rt_, "NMET6", 72);
      return;
    }
    sub_ = MethodValue(header);
    if (sub_ < 1 || sub_ > 5 || (IsDts4() && (sub_ == 1 || sub_ == 4))) {
      AddError(rt_, "NMet6", 101);
      sub_ = 1;
    }
  }

  static std::string GoodsField(TDBFFile& goods, std::string_view field) {
    return Trim(goods.GetFieldText(field));
  }

  // ---- boxes "4", "5", "7", "8" ----------------------------------------------------

  // The row whose presence tells a declaration checked alone without rows
  // of box 3 that the box is missing: the invoice's or the contract's.
  std::string_view TermsRow() const { return Fill() == 2 || (Fill() == 1 && method_ == 6) ? "5" : "4"; }

  // True when box 4 holds the invoice and box 5 the contract. Setting 2 always chooses this
  // layout, setting 1 only for method 6 without a sub-method. In the other cases box 4 holds the
  // contract.
  bool InvoiceLayout() const { return Fill() == 2 || (Fill() == 1 && method_ == 6 && sub_ == 0); }

  // "code number от date" of the main declaration's first box-44 record of the code.
  std::string MainDocText(std::string_view code) const {
    // A form without a main declaration, or one whose main has no such table, gets an empty text,
    // and the callers then put in a placeholder.
    TDBFFile* docs = u_.Main && u_.Main->Tables ? u_.Main->Tables->FindTable("DBRTECHD.DBF") : nullptr;
    if (!docs) return {};
    for (int recNo = 1; recNo <= docs->RecordCount(); ++recNo) {
      if (!docs->GoToRecord(recNo) || Trim(docs->GetFieldText("G441")) != code) continue;
      const auto field = [&](std::string_view name) {
        return Trim(docs->GetFieldText(name));
      };
      // For code 04021 and a G442 of "15" the text is "04021 15 от " followed by G443. It is never
      // empty once a record is found, even if both fields are blank.
      return std::string(code) + " " + field("G442") + " от "_w + field("G443");
    }
    return {};
  }

  // An existing row has its contents checked. A missing one is reported with a suggested text,
  // taken from the main declaration's documents where possible. Only the suggestion and the object
  // text depend on the layout.
  void Box4() {
    if (HasRow("4")) {
      CheckAdditionalInfoDts(u_, "4");
      return;
    }
    std::string text;
    if (InvoiceLayout()) {
      text = MainDocText("04021");
      if (text.empty()) text = "№ Счета от XX-XX-XXXX"_w;
      st_.ObjectText = "4 ДТС (Номер и дата счета)"_w;
    } else {
      text = MainDocText("03011");
      st_.ObjectText = "4 ДТС (Номер и дата контракта)"_w;
      if (text.empty())
        text = HasRow("3") ? "№ Контракта от XX-XX-XXXX"_w
                           : "№ Документа основания поставки (Контракт) от XX-XX-XXXX"_w;
    }
    AddError(rt_, "4", 123, text);
  }

  void Box5() {
    if (HasRow("5")) {
      CheckAdditionalInfoDts(u_, "5");
      return;
    }
    // In the contract layout box 4 already asks for the contract, so a missing box 5 is no
    // finding.
    if (!InvoiceLayout()) return;
    std::string text = MainDocText("03011");
    if (text.empty()) text = "№ Контракта от XX-XX-XXXX"_w;
    st_.ObjectText = "5 ДТС (номер и дата контракта)"_w;
    AddError(rt_, "5", 123, text, nullptr, 2);
  }

  void RowOrMissing(const char* position, const char* objectText) {
    if (HasRow(position)) {
      CheckAdditionalInfoDts(u_, position);
      return;
    }
    // Set before AddError so that the box name is in place when the finding is raised.
    st_.ObjectText = objectText;
    AddError(rt_, position, 123);
  }

  // ---- box "9": additional sheets ----------------------------------------------------

  void SheetsBox() {
    const long long goods = u_.Goods ? u_.Goods->RecordCount() : 0;
    // Three items fit on each sheet, the main one included, and the division drops the remainder:
    // 4 to 6 items need 1 additional sheet, 7 need 2. Up to 3 items need none.
    if ((method_ >= 2 && method_ <= 5) || (method_ == 6 && sub_ != 0)) {
      // The lower limit of 4 also keeps an empty goods table from reaching the comparison with a
      // meaningless count.
      Sheets(goods, 4, (goods - 1) / 3);
    } else if (method_ == 6 && sub_ == 0 && Filled("NMET6") && IsNumber("NMET6")) {
      // Without a common sub-method each item takes a sheet of its own, so 2 items need 1
      // additional sheet and 5 need 4.
      Sheets(goods, 2, goods - 1);
    }
  }

  // Below the limit the box has to be empty. From the limit on it needs the expected count, and
  // the tests run from missing to not a number to wrong, so at most one of these findings is
  // given.
  void Sheets(long long goods, long long from, long long expected) {
    if (goods < from) {
      MustBeEmpty("KOLDOPL");
      return;
    }
    const std::string text = IntToStr(expected);
    if (!Filled("KOLDOPL")) {
      AddError(rt_, "KOLDOPL", 1, text);
    } else if (!IsNumber("KOLDOPL")) {
      // Compared as numbers, so "1.0" would match 1. This relies on the number test before it.
      AddError(rt_, "KOLDOPL", 8, text);
    } else if (TextToFloat(F("KOLDOPL")) != static_cast<double>(expected)) {
      AddError(rt_, "KOLDOPL", 373, text);
    }
  }

  // ---- box "10": the signature block and the dollar rate ------------------------------

  bool LinkedToMain() const { return IsLinkedDocCheck(rt_) && u_.MainHeader() != nullptr; }

  // A form checked alone has its own signature rules. A linked one repeats the main declaration:
  // first the date, then the signature fields, last the date of the rates.
  void SignatureBlock() {
    if (!LinkedToMain()) {
      CheckDtsSignatureAlone(u_);
      UseHeader();
      return;
    }
    const std::string& mainDate = info_.DeclDate;
    if (Filled("G542")) {
      const std::string date = F("G542");
      // A primary form has to carry the main declaration's date. In the other case a later date is
      // accepted and only an earlier one is reported.
      if (IsPrimaryDts13(rt_)) {
        if (!DtsSameDate(date, mainDate)) AddError(rt_, "G542", MainDeclMismatchCode(), mainDate);
      } else if (DtsEarlierDate(date, mainDate)) {
        AddError(rt_, "G542", 96, mainDate);
      }
    } else {
      AddError(rt_, "G542", 1, mainDate);
    }
    // This form's field on the left, the main declaration's on the right. The names differ in
    // three pairs, such as G5451B against G54521, so one list of names would not do.
    static const char* const kPairs[][2] = {
        {"G5441", "G5441"},  {"G5441NM", "G5441NM"}, {"G5441MDNM", "G5441MDNM"},
        {"G5451", "G5451"},  {"G5451A", "G5451A"},   {"G5451B", "G54521"},
        {"G5452", "G54522"}, {"G5453", "G5453"},     {"G5454", "G54523"}};
    std::string mainField;
    for (const auto& pair : kPairs) {
      AssignText(pair[1], mainField);
      CompareWithMain(pair[0], u_.MainField(mainField));
    }
    UseHeader();
    std::string expected = u_.MainInfo ? u_.MainInfo->RateDate : std::string();
    // Without a rate date in the main declaration its own date is expected. If that is empty too,
    // a filled VALDAT passes without comparison.
    if (expected.empty()) expected = mainDate;
    if (Filled("VALDAT")) {
      if (!expected.empty() && !DtsSameDate(F("VALDAT"), expected))
        AddError(rt_, "VALDAT", MainDeclMismatchCode(), expected);
    } else {
      AddError(rt_, "VALDAT", 1, expected);
    }
  }

  std::string RateText(double rate) const { return DtsRateText(rt_, rate); }
  bool SameRate(double a, double b) const { return DtsSameRate(rt_, a, b); }

  // A linked form is compared with the dollar rate held for the main declaration; a form checked
  // alone looks the rate up for its own rate date. DateText is filled for the findings raised
  // meanwhile and cleared afterwards, so that the date does not carry over into later ones.
  void RateBox() {
    if (LinkedToMain()) {
      const double rate = u_.MainInfo ? u_.MainInfo->UsdRate : 0;
      const std::string rateDate = u_.MainInfo ? u_.MainInfo->UsdRateDate : std::string();
      const std::string ratesDate = u_.MainInfo ? u_.MainInfo->RateDate : std::string();
      st_.DateText = rateDate;
      const std::string expected = RateText(rate);
      // A rate of 0 means none is known, so no value is suggested for an empty or unreadable box.
      const std::string missing = rate != 0 ? expected : std::string();
      if (!Filled("TAMST_KURS")) {
        AddError(rt_, "TAMST_KURS", 1, missing);
      } else if (!IsNumber("TAMST_KURS")) {
        AddError(rt_, "TAMST_KURS", 8, missing);
      } else if (!DtsSameDate(ratesDate, rateDate)) {
        // If the dollar rate belongs to another day than the main declaration's rate date, that is
        // the finding, and the amounts are not compared.
        AddError(rt_, "TAMST_KURS", 109, expected);
      } else if (!SameRate(TextToFloat(F("TAMST_KURS")), rate)) {
        AddError(rt_, "TAMST_KURS", 140, expected);
      }
      st_.DateText.clear();
      return;
    }
    // Without a rate date there is nothing to look up, so the box only has to hold a number.
    if (!Filled("VALDAT")) {
      RequiredNumber("TAMST_KURS");
      return;
    }
    st_.DateText = info_.RateDate;
    double rate = 0;
    int units = 1;
    GetCurrencyRate(rt_, "USD", info_.RateDate, rate, TextToFloat(F("TAMST_KURS")), units);
    UseHeader();
    // Brings a rate quoted for several units down to one: 900 for 10 units becomes 90, which is
    // then compared with the box.
    if (units > 1) rate /= units;
    if (rate != 0) {
      const std::string found = RateText(rate);
      // The rates are compared only if the text passes the number check, so an unreadable text
      // does not also count as a wrong rate.
      if (!Filled("TAMST_KURS"))
        AddError(rt_, "TAMST_KURS", 1, found);
      else if (CheckNumericBoxes(rt_, true, {"TAMST_KURS"}, TNumericMode::AnyNumber, 8) &&
               !SameRate(TextToFloat(F("TAMST_KURS")), rate))
        AddError(rt_, "TAMST_KURS", 140, found);
    } else {
      RequiredNumber("TAMST_KURS");
    }
    st_.DateText.clear();
  }

  // ---- the closing steps -------------------------------------------------------------

  // The fields of the DTS-1 layout stay empty in this form.
  void FieldsOfDts1Layout() {
    // The first entry of each group is the box label, so the field loop starts at 1 and ends at a
    // null or at the end of the row.
    static const char* const kGroups[][4] = {
        {"7", "D07A", "D07B", "D07C"}, {"8", "D08A", "D08B", nullptr}, {"9", "D09A", "D09B", nullptr}};
    for (const auto& group : kGroups) {
      st_.BoxLabel = group[0];
      for (int i = 1; i < 4 && group[i]; ++i) {
        st_.ObjectText = MethodTextDts(rt_);
        MustBeEmpty(group[i], 14);
      }
    }
  }

  // The goods check of the sub-method: the method-1 goods loop (which reads
  // the ten totals) for sub-method 1, else the loop of the other methods.
  void GoodsStep() {
    if (sub_ != 1) {
      if (IsDts4())
        CheckDtsOtherMethodGoods4(u_);
      else
        CheckDtsOtherMethodGoods2(u_);
      UseHeader();
      return;
    }
    // The totals have to be computed before either loop below starts.
    ComputeDtsTotals(u_);
    if (IsDts4())
      CheckDtsMethod1Goods34(u_, 0);
    else
      CheckDtsMethod1Goods12(u_, 0);
    UseHeader();
  }

  // 0 while unknown, and also when the goods items have different methods.
  int method_ = 0;
  int sub_ = 0;
  // Set when a later item's NMET6 differs from the first one's; it explains a sub_ of 0 to
  // SubMethodBox.
  bool mixedSubs_ = false;
};

}  // namespace

void CheckDtsGeneral24(TDtsUnit& unit) {
  TGeneral24(unit).Run();
}

}  // namespace ferian
