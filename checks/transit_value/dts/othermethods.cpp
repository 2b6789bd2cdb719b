// The goods loop of DTS-2 and DTS-4 for the valuation methods other than
// method 1 on its own: every goods item's method and sub-method (from the
// header's pair, saved once), its number, code and gross mass, then the boxes
// of its method; the closing step reports the main declaration's goods items
// without a line. An item of method 6 on the basis of method 1 (DTS-2) runs
// the value sections of method 1.
#include <cmath>
#include <string>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checks/transit_value/dts/dts.h"
#include "checks/transit_value/dts/goodsloop.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

std::string TextOfNumber(int value) { return IntToStr(value); }

class TOtherMethodGoods : public TDtsGoodsLoop {
 public:
  TOtherMethodGoods(TDtsUnit& unit, bool form4) : TDtsGoodsLoop(unit), form4_(form4) {}

  void Run() {
    const int count = StartGoodsTable();
    if (count == 0) {
      st_.BoxLabel = "NTOV";
      AddError(rt_, "NTOV", 17);
    } else {
      SetRates(true);
      savedMethod_ = st_.MethodNo;
      savedSub_ = st_.MethodSubNo;
      if (Walk(count) == TDtsStep::Return) {
        st_.GoodsNo = 0;
        return;
      }
    }
    Closing();
    st_.GoodsNo = 0;
  }

 private:
  TDtsStep Walk(int count) {
    TDBFFile& goods = *u_.Goods;
    for (int r = 1; r <= count; ++r) {
      if (!goods.GoToRecord(r)) continue;
      recNo_ = r;
      UseGoods();
      goodsNo_ = r;
      if (Filled("G32") && CheckNumericBoxes(rt_, false, {"G32"}, TNumericMode::IntegerOnly, 8)) {
        const double number = DtsNumberOfText(G("G32"));
        if (std::fabs(number) < 1e9) goodsNo_ = static_cast<int>(std::lround(number));
      }
      st_.GoodsNo = goodsNo_;
      seen_.insert(goodsNo_);
      st_.BoxLabel.clear();
      const std::string label = "Составляющие там.стоимости Товар №"_w + IntToStr(goodsNo_);
      if (!form4_) SetCheckLabel3(rt_, label);
      rt_.WriteLog("");
      rt_.WriteLog("--- Товар №"_w + IntToStr(goodsNo_) + " ---");
      if (form4_) SetCheckLabel3(rt_, label);
      mainGoods_ = FindMainGoods();
      UseGoods();
      ClearGoodsRecord(record_);
      FillRecord(goodsNo_);
      record_.InvoicePrice = DtsNumberOfText(G("D11"));

      st_.MethodNo = savedMethod_;
      st_.MethodSubNo = savedSub_;
      if (BeginBoxDts(rt_, u_.Frame, "NMET", true)) {
        UseGoods();
        MethodBox();
      }
      if (st_.MethodNo == 6 && st_.MethodSubNo != 0) st_.MethodNo = st_.MethodSubNo;
      StepCheckProgress(rt_, 1);
      if (PollAbort(rt_)) return TDtsStep::Return;

      if (!Gate("NTOV", [&] {
            for (const char* field : {"G32", "CH", "CH1"}) WholeNumber(field);
          }))
        return TDtsStep::EndWalk;
      if (!Gate("KTOV", [&] { KtovBox(form4_); })) return TDtsStep::EndWalk;
      if (!Gate("BRUTTO", [&] { BruttoBox(); })) return TDtsStep::Return;
      if (!Gate("NETTO", [] {})) return TDtsStep::Return;

      const bool goOn = MethodSection();
      UseGoods();
      if (!goOn || PollAbort(rt_)) return TDtsStep::EndWalk;
      rt_.WriteLog("Графа "_w + st_.BoxLabel + " Ok");
      st_.BoxLabel.clear();
      if (form4_) CheckUserErrors(rt_);
    }
    return TDtsStep::Go;
  }

  // The main declaration's goods item of the goods number: the first of a
  // list declaration. A "ВДТ" declaration with dates per goods item gives the
  // dollar rate of the item's date.
  const TGtdTovar* FindMainGoods() {
    TGtdInfo* main = u_.MainInfo;
    if (!IsLinkedDocCheck(rt_) || !main) return nullptr;
    const TGtdTovar* item = main->GoodsItem(main->ListDeclaring ? 1 : goodsNo_);
    if (!item) {
      AddError(rt_, "G32", 57);
      return nullptr;
    }
    if (main->DeclType == "ВДТ"_w && main->PrevDocDatesDiffer) SetItemRate(*item, true);
    return item;
  }

  // The method of the goods item against the header's (the saved pair).
  // A goods table without NMET reads as one with NMET blank: the item falls
  // back on the header's method, or on method 6 when the header gives none.
  void MethodBox() {
    const int m = savedMethod_;
    const std::string text = G("NMET");
    const std::uint8_t fallbackSub = form4_ ? 5 : 0;
    int method = m;
    int sub = savedSub_;
    if (!Filled("NMET") || !CheckNumericBoxes(rt_, false, {"NMET"}, TNumericMode::AnyNumber, 8)) {
      const int code = Filled("NMET") ? 8 : 1;
      if (m != 0) {
        AddError(rt_, "NMet", code, TextOfNumber(m));
      } else {
        AddError(rt_, "NMet", code, "6");
        method = 6;
        sub = fallbackSub;
      }
    } else if (text != TextOfNumber(m)) {
      if (m != 0) {
        AddError(rt_, "NMET", 101, TextOfNumber(m));
      } else {
        const double value = DtsNumberOfText(text);
        method = std::fabs(value) < 1e6 ? static_cast<int>(value) : 0;
        const bool valid = form4_ ? (method == 2 || method == 3 || method == 5 || method == 6)
                                  : (method >= 2 && method <= 6);
        if (!valid) {
          AddError(rt_, "NMet", 101, "6");
          method = 6;
        }
      }
    }
    st_.MethodNo = static_cast<std::uint8_t>(method);
    st_.MethodSubNo = static_cast<std::uint8_t>(sub);
    if (method == 6) {
      SubMethodBox();
      return;
    }
    st_.ObjectText = "методе "_w + TextOfNumber(method);
    MustBeEmpty("NMET6", 14);
    st_.ObjectText.clear();
  }

  void SubMethodBox() {
    const int s = savedSub_;
    const std::string text = G("NMET6");
    if (!Filled("NMET6")) {
      if (s != 0)
        AddError(rt_, "NMET6", 1, TextOfNumber(s));
      else if (form4_)
        AddError(rt_, "NMET6", 1);
      else
        AddError(rt_, "NMET6", 358);
      return;
    }
    if (!CheckNumericBoxes(rt_, false, {"NMET6"}, TNumericMode::AnyNumber, 8)) {
      AddError(rt_, "NMET6", 8, s != 0 ? TextOfNumber(s) : std::string());
      return;
    }
    if (text == TextOfNumber(s)) return;
    if (s != 0) {
      AddError(rt_, "NMET6", 101, TextOfNumber(s));
      return;
    }
    const double value = DtsNumberOfText(text);
    int sub = std::fabs(value) < 1e6 ? static_cast<int>(value) : 0;
    const bool valid = form4_ ? (sub == 2 || sub == 3 || sub == 5) : (sub >= 1 && sub <= 5);
    if (!valid) {
      AddError(rt_, "NMet6", 101);
      sub = 0;
    }
    st_.MethodSubNo = static_cast<std::uint8_t>(sub);
  }

  // The boxes of the goods item's method. Method 1 (an item of method 6 on
  // the basis of method 1 in DTS-2) has the value sections of method 1, run
  // for the record number as the method-1 loop numbers its goods records.
  // False when the user stopped the check.
  bool MethodSection() {
    const int method = st_.MethodNo;
    if (method == 1) {
      if (!form4_) CheckDtsValueSections12(u_, recNo_, mainGoods_, record_, 0);
      return true;
    }
    return CheckDtsMethodBoxes(u_, recNo_, goodsNo_, mainGoods_, record_, method, form4_);
  }

  void Closing() {
    UseHeader();
    SetCheckLabel3(rt_, "Общие сведения"_w);
    TGtdInfo* main = IsLinkedDocCheck(rt_) ? u_.MainInfo : nullptr;
    if (main && IsPrimaryDts13(rt_))
      for (int number = 1; number <= static_cast<int>(main->Goods.size()); ++number) MissingItem(number, true);
  }

  bool form4_;
  std::uint8_t savedMethod_ = 0;
  std::uint8_t savedSub_ = 0;
};

}  // namespace

void CheckDtsOtherMethodGoods2(TDtsUnit& unit) { TOtherMethodGoods(unit, false).Run(); }

void CheckDtsOtherMethodGoods4(TDtsUnit& unit) { TOtherMethodGoods(unit, true).Run(); }

}  // namespace ferian
