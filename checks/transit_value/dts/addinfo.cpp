// The additional information rows of a value declaration (SBRDINFO.DBF):
// the rows of one position when the general section reaches its box, and
// every row once at the end of the section. In a linked check invoice and
// contract rows are compared with the box-44 documents of the main goods
// declaration, the terms row with its terms of delivery.
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "checklib/criteria/usercriteria.h"
#include "checks/transit_value/dts/dts.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/searchkey.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian {

namespace {

// A row's code among the codes of a list (every word of a value of several
// words one of them); a value that looks like a mask is no code and matches
// nothing.
bool InList(std::string_view value, std::string_view list) {
  return ListMatch(value, list, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Exact);
}

std::string DateKey(const std::string& date) {
  const std::string ymd = DateTextToYmd(date);
  return ymd.empty() ? Trim(date) : ymd;
}

// A date later than the declaration's date (both dates).
bool LaterThan(const std::string& date, const std::string& declDate) {
  const std::string a = DateTextToYmd(date), b = DateTextToYmd(declDate);
  return !a.empty() && !b.empty() && a > b;
}

TOrderPtr Letter47983() {
  return std::make_unique<TOrder>(
      TOrder{"12p47983", "", "Письмо ФТС №05-162/47983 от 25.09.2012 (Алгоритм проверки граф 4 и 5 ДТС-1)"_w});
}

// The box-44 documents of the main declaration, indexed once per walk: by
// code, number and date, and by code and number (the first record of each).
class TMainDocs {
 public:
  explicit TMainDocs(TDBFFile* table) {
    if (!table) return;
    present_ = true;
    for (int recNo = 1; recNo <= table->RecordCount(); ++recNo) {
      if (!table->GoToRecord(recNo)) continue;
      const std::string code = Value(*table, "G441"), number = Value(*table, "G442"), date = Value(*table, "G443");
      byDate_.try_emplace(Key(code, number) + '\x01' + DateKey(date), date);
      byNumber_.try_emplace(Key(code, number), date);
    }
  }
  bool Present() const { return present_; }
  // The found document's G443, or false.
  bool Find(const std::string& code, const std::string& number, const std::string& date, std::string& docDate) const {
    auto it = byDate_.find(Key(code, number) + '\x01' + DateKey(date));
    if (it == byDate_.end()) {
      it = byNumber_.find(Key(code, number));
      if (it == byNumber_.end()) return false;
    }
    docDate = it->second;
    return true;
  }

 private:
  static std::string Value(TDBFFile& table, std::string_view field) {
    return Trim(table.GetFieldText(field));
  }
  static std::string Key(const std::string& code, const std::string& number) {
    return AnsiUpperCase(code) + '\x01' + AnsiUpperCase(number);
  }
  bool present_ = false;
  std::unordered_map<std::string, std::string> byDate_;
  std::unordered_map<std::string, std::string> byNumber_;
};

// Invoice and contract rows as their checks differ.
struct TDocRowKind {
  const char* DocName;      // %TXT of 360
  const char* DefaultCode;  // the required value of 1 on DINF01
  bool Contract;
};
const TDocRowKind kInvoice = {"Счет(Инвойс)"_w, "04021", false};
const TDocRowKind kContract = {"Договор(контракт)"_w, "03011", true};

class TAdditionalInfo {
 public:
  TAdditionalInfo(TDtsUnit& unit, std::string_view position)
      : u_(unit), rt_(unit.rt), st_(unit.rt.CheckState), info_(unit.Info), position_(position) {}

  void Run() {
    TDBFFile* rows = u_.Info44;
    if (u_.Linked() && position_ != "3" && !position_.empty() && u_.Main && u_.Main->Tables)
      mainDocs_ = std::make_unique<TMainDocs>(u_.Main->Tables->FindTable("DBRTECHD.DBF"));
    st_.CurrentTable = rows;
    u_.Caption2 = "Дополнительная информация"_w;
    SetCheckLabel2(rt_, u_.Caption2);
    rt_.WriteLog("Анализ таблицы "_w + (rows ? ExtractFileName(rows->FileName()) : std::string()) + "(" +
                 u_.Caption2 + "), записей "_w + IntToStr(rows ? rows->RecordCount() : 0));
    if (rows) Walk(*rows);
    st_.CurrentTable = rows;
    if (position_ == "3" && !u_.Linked() && termsRows_ > 1) AddError(rt_, "3", 557);
    if (position_ == "8" && st_.MethodNo != 1 && IsPrimaryDts13(rt_)) GoodsWithoutDocuments();
    st_.CurrentTable = u_.Header;
    u_.Caption2 = "Общие сведения"_w;
    SetCheckLabel2(rt_, u_.Caption2);
  }

 private:
  void Walk(TDBFFile& rows) {
    for (int recNo = 1; recNo <= rows.RecordCount(); ++recNo) {
      if (!rows.GoToRecord(recNo)) continue;
      st_.CurrentTable = &rows;
      if (position_.empty()) {
        CheckAnyRow();
        CheckUserErrors(rt_);
        continue;
      }
      // A row is of the position as the search for it finds it: in capitals.
      if (!SameSearchKey(F("NPOZ"), position_)) continue;
      CheckRowOfPosition();
      st_.CurrentTable = &rows;
      StepCheckProgress(rt_, 1);
      if (PollAbort(rt_)) return;
      CheckUserErrors(rt_);
    }
  }

  std::string F(std::string_view field) const {
    TDBFFile* rows = u_.Info44;
    return rows ? Trim(rows->GetFieldText(field)) : std::string();
  }
  // The box value of a field of the row (capitals), empty for a field the
  // table lacks.
  std::string BoxValue(std::string_view field) const {
    return u_.Info44 ? Trim(GetRowFieldValue(*u_.Info44, field, "")) : std::string();
  }
  bool Filled(const std::string& field) { return CheckRequiredBoxes(rt_, false, {field}, 0, 0, nullptr); }
  bool Required(const std::string& field) { return CheckRequiredBoxes(rt_, true, {field}, 1, 0, nullptr); }
  bool IsInteger(const std::string& field) {
    return CheckNumericBoxes(rt_, false, {field}, TNumericMode::IntegerOnly, 8);
  }

  // ---- the rows of one position ----------------------------------------------------

  void CheckRowOfPosition() {
    const int method = st_.MethodNo;
    const int fill = rt_.GTDSetup.DS2.FillG4G5;
    const bool ownDocs = fill == 2 || (fill == 1 && method == 6 && st_.MethodSubNo == 0);
    if (position_ == "3") {
      ++termsRows_;
      CheckTermsRowDts();
    } else if (position_ == "4") {
      if (method == 1 || ownDocs)
        CheckDocRow(kInvoice);
      else
        CheckDocRow(kContract);
    } else if (position_ == "5") {
      if (method == 1 || ownDocs)
        CheckDocRow(kContract);
      else
        CheckRelatedDocRowDts();
    } else if (position_ == "6") {
      if (method == 1)
        CheckRelatedDocRowDts();
      else
        CheckOtherRowDts();
    } else if (position_ == "8" && method != 1) {
      NoteCoveredGoods();
      CheckDocumentRowDts();
    } else if (method == 1) {
      CheckOtherRowMethod1Dts();
    } else {
      CheckOtherRowDts();
    }
  }

  // G32 of a row of the whole declaration must be the integer 0.
  void GoodsNoRule() {
    if (!IsInteger("G32"))
      AddError(rt_, "G32", 8, "0");
    else if (TextToFloat(F("G32")) != 0)
      AddError(rt_, "G32", 101, "0");
  }

  void CheckTermsRowDts() {
    GoodsNoRule();
    std::string terms, code, place;
    if (u_.Linked()) {
      terms = info_.TermsText;
      if (terms != "РАЗНЫЕ"_w) {
        code = terms;
        if (!terms.empty()) place = u_.MainField("G2021");
      } else {
        place = terms;
      }
    } else {
      code = F("TERMS");
      place = F("TEXT1");
      terms = BoxValue("TEXT1");
    }
    if (terms != "РАЗНЫЕ"_w) {
      const bool found = CheckRefValues(rt_, "post.dbf", {"ACODE"}, {BoxKey("TERMS")}, {}, {});
      if (found && !code.empty() && !SameSearchKey(F("TERMS"), code)) AddError(rt_, "TERMS", 53, code);
      PlaceRule(place);
    } else {
      PlaceRule(place);
      CheckEmptyBoxes(rt_, true, {"Terms"}, 2, 0, nullptr, {});
    }
    CheckEmptyBoxes(rt_, true, {"DINF01", "DINF02", "DINF03"}, 359, 0, nullptr, {});
  }

  // The terms row against the main declaration reads as the signature block
  // does: the same text in another letter case is the same place.
  void PlaceRule(const std::string& place) {
    if (!Filled("TEXT1"))
      AddError(rt_, "TEXT1", 1, place);
    else if (!place.empty() && !SameSearchKey(F("TEXT1"), place))
      AddError(rt_, "TEXT1", 53, place);
  }

  // The document as its label names it: its box values, in capitals.
  std::string DocLabel() {
    std::string label = BoxValue("DINF01") + " " + BoxValue("DINF02");
    if (!BoxValue("DINF03").empty()) label += " от "_w + BoxValue("DINF03");
    return label;
  }

  // CheckInvoiceRowDts and CheckContractRowDts.
  void CheckDocRow(const TDocRowKind& kind) {
    GoodsNoRule();
    bool found = false;
    std::string docDate;
    const std::string code = F("DINF01"), number = F("DINF02"), date = F("DINF03");
    if (Required("DINF02")) {
      st_.GoodsLabel = DocLabel();
      // The same document given earlier in the position.
      if (!seenDocs_.emplace(AnsiUpperCase(code), AnsiUpperCase(number), DateKey(date)).second) {
        st_.ObjectText = BoxValue("NPOZ") + " ДТС"_w;
        AddError(rt_, "DINF02", 356);
      }
      if (mainDocs_ && mainDocs_->Present()) {
        found = mainDocs_->Find(code, number, date, docDate);
        if (!found) {
          st_.ObjectText = kind.DocName;
          AddError(rt_, "DINF02", 360);
        }
      }
    }
    if (Filled("DINF01")) {
      if (CheckDocCode()) DocCodeRules(kind, code);
    } else {
      AddError(rt_, "DINF01", 1, kind.DefaultCode);
    }
    if (Filled("DINF03")) {
      if (LaterThan(date, info_.DeclDate))
        AddError(rt_, "DINF03", 157, SubtractDays(info_.DeclDate, 1));
      else if (found && !docDate.empty() && DateKey(date) != DateKey(docDate))
        AddError(rt_, "DINF03", 53, docDate);
    } else {
      AddError(rt_, "DINF03", 1, found ? docDate : std::string());
    }
    st_.GoodsLabel.clear();
  }

  bool CheckDocCode() { return CheckRefValues(rt_, "doc_44.dbf", {"Cod5"}, {BoxKey("DINF01")}, {}, {}); }

  void DocCodeRules(const TDocRowKind& kind, const std::string& code) {
    const int method = st_.MethodNo;
    if (!kind.Contract) {
      if (info_.FormNo == 1 && method == 1 && !InList(code, "04021"))
        AddError(rt_, "DINF01", 361, "04021", Letter47983(), 2);
      return;
    }
    if (code == "03031")
      AddError(rt_, "DINF01", 689, {}, Letter47983(), 0);
    else if (method == 1 && !InList(code, "03011,03012"))
      AddError(rt_, "DINF01", 361, "03011", Letter47983(), 2);
  }

  void CheckRelatedDocRowDts() {
    GoodsNoRule();
    if (Required("DINF02")) st_.GoodsLabel = DocLabel();
    const std::string code = F("DINF01");
    if (!code.empty() && code != "00000") CheckDocCode();
    if (Required("DINF03") && LaterThan(F("DINF03"), info_.DeclDate))
      AddError(rt_, "DINF03", 157, SubtractDays(info_.DeclDate, 1));
    st_.GoodsLabel.clear();
  }

  void NoteCoveredGoods() {
    const std::string goodsNo = F("G32");
    if (!goodsNo.empty() && !IsInteger("G32")) return;
    const std::string number = goodsNo.empty() ? std::string("0") : IntToStr(static_cast<long long>(TextToFloat(goodsNo)));
    coveredGoods_.insert(number);
  }

  void CheckDocumentRowDts() {
    st_.GoodsLabel = DocLabel();
    if (CheckNumericBoxes(rt_, true, {"G32"}, TNumericMode::IntegerOnly, 8)) {
      const double goodsNo = TextToFloat(F("G32"));
      if (goodsNo != 0 && (!u_.Goods || u_.Frame.RowsOfGoods(*u_.Goods, static_cast<int>(goodsNo)).empty()))
        AddError(rt_, "G32", 211);
      st_.CurrentTable = u_.Info44;
    }
    CheckDocCode();
    Required("DINF02");
    Required("Text1");
    if (Required("DINF03") && LaterThan(F("DINF03"), info_.DeclDate))
      AddError(rt_, "DINF03", 157, SubtractDays(info_.DeclDate, 1));
    st_.GoodsLabel.clear();
  }

  void CheckOtherRowMethod1Dts() {
    GoodsNoRule();
    Required("TEXT1");
  }

  void CheckOtherRowDts() {
    GoodsNoRule();
    const std::string code = F("DINF01");
    if (!code.empty() && code != "00000") CheckDocCode();
    if (Filled("DINF03") && LaterThan(F("DINF03"), info_.DeclDate))
      AddError(rt_, "DINF03", 157, SubtractDays(info_.DeclDate, 1));
  }

  // ---- every row ---------------------------------------------------------------

  void CheckAnyRow() {
    if (Required("NPOZ")) {
      const int method = st_.MethodNo;
      const char* positions = method == 1                  ? "3, 4, 5, 6, 7C, 8B, 9A, 9B"
                              : method == 0 || method == 6 ? "3, 4, 5, 7, 8, 12"
                                                           : "3, 4, 5, 7, 8";
      if (!InList(F("NPOZ"), positions)) AddError(rt_, "NPOZ", 419);
    }
    if (Filled("DInf01")) CheckDocCode();
    if (F("NPOZ") != "3")
      CheckEmptyBoxes(rt_, true, {"TERMS"}, 359, 0, nullptr, {});
    else
      CheckEmptyBoxes(rt_, true, {"DInf01"}, 359, 0, nullptr, {});
  }

  // Position 8: every goods item needs a document row (goods number 0 covers all).
  // Each uncovered item is told on its own goods record: recorded on the rows'
  // table, the findings of one box would stand at one place and merge into
  // the first, hiding every other item that lacks its documents.
  void GoodsWithoutDocuments() {
    TDBFFile* goods = u_.Goods;
    if (!goods || coveredGoods_.count("0")) return;
    st_.CurrentTable = goods;
    for (int recNo = 1; recNo <= goods->RecordCount(); ++recNo) {
      if (!goods->GoToRecord(recNo)) continue;
      const std::string goodsNo = Trim(goods->GetFieldText("G32"));
      if (coveredGoods_.count(IntToStr(static_cast<long long>(TextToFloat(goodsNo))))) continue;
      st_.ObjectText = "№ "_w + goodsNo;
      AddError(rt_, "8", 353);
    }
  }

  TDtsUnit& u_;
  TRuntime& rt_;
  TCheckState& st_;
  TDTSInfo& info_;
  std::string position_;
  std::unique_ptr<TMainDocs> mainDocs_;
  std::set<std::tuple<std::string, std::string, std::string>> seenDocs_;
  std::set<std::string> coveredGoods_;
  int termsRows_ = 0;
};

}  // namespace

void CheckAdditionalInfoDts(TDtsUnit& unit, std::string_view position) { TAdditionalInfo(unit, position).Run(); }

}  // namespace ferian
