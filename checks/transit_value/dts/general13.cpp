// The general section of DTS-1 and DTS-3: the header of the declaration box
// by box in the order of the form, then the additional information rows, the
// user criteria of the header and the goods step.
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/goods/pricelimits.h"
#include "checklib/numbers/chartests.h"
#include "checklib/numbers/taxnumbers.h"
#include "checks/transit_value/dts/dts.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/currency.h"
#include "core/refs/refdb.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/cmdline.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/searchkey.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// A box's code among the codes of a list (every word of a value of several
// words one of them: "1 7" is no method of "0,1"); a value that looks like a
// mask ("**") is no code and matches nothing.
bool InList(std::string_view value, std::string_view list) {
  return ListMatch(value, list, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Exact);
}

// Boxes 4 and 5 as their scheme differs.
struct TDocBoxScheme {
  const char* Box;
  const char* RowField;       // the field a position finding names outside the protocol mode
  // These patterns decide just whether the box is needed; RowCodes below is what the rows are
  // compared by.
  const char* MainPatterns;   // G441 of the main declaration that makes the box needed
  const char* RowCodes;       // the box-44 codes that stand for the box
  const char* DefaultCode;    // the code of the text without a row
  // Suggested text when the main declaration has no document with DefaultCode.
  const char* Placeholder;
  const char* ObjectText;
  // Code of the finding for a row that is present although the box is not needed.
  int NotNeededCode;
  bool KeyWithCode;           // the key of a main record holds its G441
};

const TDocBoxScheme kBox4 = {"4", "Npoz", "0301?,0402?", "04021", "04021", "№ Счета от XX-XX-XXXX"_w,
                             "4 ДТС (Номер и дата счета)"_w, 355, false};
const TDocBoxScheme kBox5 = {"5", "NPoz", "03011,03012", "03011,03012", "03011", "№ Контракта от XX-XX-XXXX"_w,
                             "5 ДТС (номер и дата контракта)"_w, 363, true};

// The section keeps no state of its own: everything lives in the unit and in CheckState. That is
// why the free functions near the end can build a temporary object to run a single rule. The rules
// they use are the public ones.
class TGeneral13 : public TDtsSection {
 public:
  explicit TGeneral13(TDtsUnit& unit) : TDtsSection(unit) {}

  // Runs the boxes in form order and stops as soon as Box reports an abort. The main parameters
  // are set first because the rules compare against the declaration data; with "/ED2" nothing else
  // is done.
  void Run() {
    SetDtsMainParams(u_);
    if (HasSwitch(rt_, "/ED2")) return;
    UseHeader();
    const long long records = u_.Header ? u_.Header->RecordCount() : 0;
    rt_.WriteLog("Анализ таблицы "_w + (u_.Header ? ExtractFileName(u_.Header->FileName()) : std::string()) + "(" +
                 u_.Caption2 + "), записей "_w + IntToStr(records));
    const std::uint8_t level = rt_.SiblingPresent ? 5 : 0;

    // The linked variant of this box runs before the stop on an empty header, because one of its
    // findings is that the form is missing altogether. After it, a header without records has
    // nothing left to check.
    if (u_.Linked() && !Box("NGTD", [&] { LinkedDeclarationBox(level); })) return;
    if (records == 0) return;
    if (!u_.Linked() && !Box("NGTD", [&] { DeclarationBoxAlone(); })) return;
    if (!Box("NMET", [&] { MethodBox(); })) return;
    if (!Box("FORM", [&] { FormBox(IsDts3() ? "3" : "1"); })) return;
    // FormNo is set from FormFlag and not from the FORMADTC text, so a wrong form code in the
    // header does not change it for the boxes that follow.
    info_.FormNo = u_.FormFlag == 1 ? 3 : 1;
    for (const char* box : {"1", "2A", "2B"})
      if (!Box(box, [&] { CheckPartyBoxesDts(u_, box); })) return;
    if (!Box("3", [&] { TermsBox("5", false); })) return;
    if (!Box("4", [&] { DocumentBox(kBox4); })) return;
    if (!Box("5", [&] { DocumentBox(kBox5); })) return;
    if (!Box("6", [&] {
          if (HasRow("6")) CheckAdditionalInfoDts(u_, "6");
        }))
      return;
    if (!Box("7A", [&] { Box7A(); })) return;
    if (!Box("7B", [&] { Box7B(); })) return;
    if (!Box("7C", [&] { Box7C(); })) return;
    if (!Box("8A", [&] { Box8A(); })) return;
    if (!Box("8B", [&] { Box8B(); })) return;
    if (!Box("9A", [&] { Box9A(); })) return;
    if (!Box("9B", [&] { Box9B(); })) return;
    if (!Box("10A", [&] { Box10A(); })) return;
    // Signature, currency code and rate share one box and therefore one gauge step. The signature
    // block comes first, as it judges VALDAT, the date RateBox may look the rate up by.
    if (!Box("10B", [&] {
          SignatureBlock();
          CurrencyBox();
          RateBox();
        }))
      return;

    rt_.WriteLog(LogNowText(rt_) + " Графа "_w + st_.BoxLabel + " Ok");
    CheckAdditionalInfoDts(u_, "");
    // The additional rows are checked in another table, so the header is made current again before
    // the user criteria and before NMET is read below.
    UseHeader();
    CheckUserErrors(rt_);
    // For DTS-3 the last argument is 0 when NMET is "6" and 1 for any other value; DTS-1 passes 1.
    if (IsDts3())
      CheckDtsMethod1Goods34(u_, F("NMET") != "6" ? 1 : 0);
    else
      CheckDtsMethod1Goods12(u_, 1);
    UseHeader();
  }

 private:
  bool IsDts3() const { return u_.FormFlag == 1; }

  // ---- box "NGTD" ----------------------------------------------------------------

  void LinkedDeclarationBox(std::uint8_t level) {
    // Two opposite findings share this box: 51, filed by ReportDtsNotRequired, for a form that is
    // there but not needed, and 50 for a needed form without header records.
    if (!DtsDataRequired(rt_, u_.Main)) {
      ReportDtsNotRequired(u_, level);
      return;
    }
    if (u_.Header && u_.Header->RecordCount() > 0) return;
    const TGtdInfo* main = u_.MainInfo;
    if (!main) return;
    // The exemption depends on the direction: for "ЭК" the declaration type decides, otherwise the
    // previous procedure. A main declaration of another direction with PrevProcedure "40" gets no
    // finding for the missing form, one with "00" gets 50.
    const bool missing = main->Direction == "ЭК"_w ? !InList(main->DeclType, "ВТД,ДВД"_w)
                                                      : !InList(main->PrevProcedure, "40,53");
    if (missing) AddError(rt_, "G073", 50);
  }

  // The rules the general section of DTS-2 and DTS-4 shares.
 public:
  void DeclarationBoxAlone() {
    Required("G071");
    Required("G073");
    const std::string office = F("G071");
    // An office of eight zeros is let through without a look in the reference table, as is an
    // empty one, which Required has already dealt with.
    if (!office.empty() && office != "00000000") CheckRefValues(rt_, "tam.dbf", {"CODE"}, {BoxKey("G071")}, {}, {});
    const std::string number = F("G073");
    // The length of the text is tested, not its value, so leading zeros count: "0001234" passes
    // and "1234" does not.
    if (number.size() != 7) AddError(rt_, "G073", 115);
    const std::string date = F("G072");
    // The expected declaration date goes with the finding both when G072 differs and when it is
    // empty.
    if (!date.empty()) {
      if (!DtsSameDate(date, info_.DeclDate)) AddError(rt_, "G072", 335, info_.DeclDate);
    } else {
      AddError(rt_, "G072", 1, info_.DeclDate);
    }
  }


 private:
  // ---- box "NMET" and "FORM" ---------------------------------------------------

  void MethodBox() {
    if (u_.Linked() && u_.MainInfo) {
      const std::string& feature = u_.MainInfo->DealNature;
      // For these features the method rules are skipped altogether. DTS-1 then gets finding 421
      // and DTS-3 gets none. Features 052 and 053 count here only while G222 of the main
      // declaration is empty.
      const bool notChecked =
          IsFeatureCodeListA(feature) || (InList(feature, "052,053") && u_.MainField("G222").empty());
      if (notChecked) {
        if (!IsDts3()) AddError(rt_, "NMET", 421);
        return;
      }
    }
    if (Filled("NMET")) {
      const std::string method = F("NMET");
      // DTS-3 takes 1 or 6, DTS-1 takes 0 or 1. After a value outside the list NMET6 is not
      // judged, since what it must hold depends on the method.
      if (!InList(method, IsDts3() ? "1,6" : "0,1")) {
        AddError(rt_, "Nmet", 101, "1");
        return;
      }
      // NMET6 must be "1" when a DTS-3 states method 6 and empty in the other cases. So NMET "1"
      // with NMET6 "1" is a finding on NMET6, and an empty NMET also calls for an empty NMET6.
      if (IsDts3() && method == "6") {
        if (F("NMET6") != "1") AddError(rt_, "Nmet6", 101, "1");
      } else {
        MustBeEmpty("NMET6");
      }
    } else {
      AddError(rt_, "Nmet", 1, "1");
      MustBeEmpty("NMET6");
    }
  }

 public:
  void FormBox(std::string_view expected) {
    if (Filled("FORMADTC")) {
      if (F("FORMADTC") != expected) AddError(rt_, "FORMADTC", 101, std::string(expected));
    } else {
      AddError(rt_, "FORMADTC", 1, std::string(expected));
    }
  }

  // ---- box "3" -----------------------------------------------------------------

  void TermsBox(std::string_view contractRow, bool quietWithoutTerms) {
    // A row for position 3 settles whether the box is filled and just its content is checked.
    // Without one, a linked form is reported with the terms of the main declaration as the
    // suggestion, and a form on its own is reported only if it has the contract row.
    if (HasRow("3")) {
      CheckAdditionalInfoDts(u_, "3");
      return;
    }
    if (u_.Linked()) {
      const std::string& terms = info_.TermsText;
      std::string text;
      // "РАЗНЫЕ" stands alone; other terms are followed by G2021, so "CIP" gives "CIP " and then
      // that field's text.
      if (terms == "РАЗНЫЕ"_w)
        text = terms;
      else if (!terms.empty())
        text = terms + " " + u_.MainField("G2021");
      // With quietWithoutTerms a linked form is not reported when the main declaration has no
      // terms to suggest. Run passes false, so there the finding comes with an empty text.
      if (quietWithoutTerms && text.empty()) return;
      st_.ObjectText = "3 ДТС (условия поставки)"_w;
      AddError(rt_, "3", 123, text);
    } else if (HasRow(contractRow)) {
      st_.ObjectText = "3 ДТС (условия поставки)"_w;
      AddError(rt_, "3", 123);
    }
  }

 private:
  // ---- boxes "4" and "5" ---------------------------------------------------------

  TDBFFile* MainDocs() const {
    // Null when there is no main declaration, it has no tables, or the documents table is not
    // among them. DocumentBox then treats the box as needed.
    return u_.Main && u_.Main->Tables ? u_.Main->Tables->FindTable("DBRTECHD.DBF") : nullptr;
  }

  static std::string FieldOfDoc(TDBFFile& table, std::string_view field) {
    return Trim(table.GetFieldText(field));
  }

  void DocumentBox(const TDocBoxScheme& scheme) {
    TDBFFile* docs = MainDocs();
    // The box can be ruled out only when the form is linked and the main documents table was
    // searched without a match. In that case a row is itself the finding, and its content is not
    // checked.
    const bool needed = !u_.Linked() || !docs ||
                        docs->Locate({"G441"}, {scheme.MainPatterns}, false, 0);
    const bool hasRow = HasRow(scheme.Box);
    if (!needed) {
      if (hasRow) AddPositionError(u_, scheme.Box, scheme.RowField, scheme.NotNeededCode);
      return;
    }
    if (hasRow) {
      CheckAdditionalInfoDts(u_, scheme.Box);
      // The form's own rows have been checked by now; this goes the other way, from the main
      // declaration's documents to the rows.
      if (u_.Linked() && docs) MissingRowsOfMainDocs(scheme, *docs);
      return;
    }
    // The suggestion starts as the placeholder and is replaced by the first main record whose code
    // equals DefaultCode: code "04021" and number "15" give "04021 15 от " and the date.
    std::string text = scheme.Placeholder;
    if (docs) {
      for (int recNo = 1; recNo <= docs->RecordCount(); ++recNo) {
        if (!docs->GoToRecord(recNo) || FieldOfDoc(*docs, "G441") != scheme.DefaultCode) continue;
        text = std::string(scheme.DefaultCode) + " " + FieldOfDoc(*docs, "G442") + " от "_w +
               FieldOfDoc(*docs, "G443");
        break;
      }
    }
    st_.ObjectText = scheme.ObjectText;
    // Level 2 applies to box 5 alone, on a form that is not linked and has no row for position 3.
    // It matches TermsBox, which is silent about position 3 while the contract row is missing.
    const std::uint8_t level = scheme.KeyWithCode && !u_.Linked() && !HasRow("3") ? 2 : 0;
    AddError(rt_, scheme.Box, 123, text, nullptr, level);
  }

  // Every invoice or contract of the main declaration's box 44 needs its row.
  void MissingRowsOfMainDocs(const TDocBoxScheme& scheme, TDBFFile& docs) {
    // The rows of the position, read once: code, number and date.
    std::set<std::tuple<std::string, std::string, std::string>> rows;
    if (TDBFFile* infoRows = u_.Info44) {
      for (int recNo = 1; recNo <= infoRows->RecordCount(); ++recNo) {
        if (!infoRows->GoToRecord(recNo) || FieldOfDoc(*infoRows, "NPOZ") != scheme.Box) continue;
        // Code and number are stored in upper case and the date as DateKey gives it, so case and
        // date notation do not count as differences. The lookup below must build its key the same
        // way.
        rows.emplace(AnsiUpperCase(FieldOfDoc(*infoRows, "DINF01")), AnsiUpperCase(FieldOfDoc(*infoRows, "DINF02")),
                     DateKey(FieldOfDoc(*infoRows, "DINF03")));
      }
    }
    std::set<std::string> seen;
    for (int recNo = 1; recNo <= docs.RecordCount(); ++recNo) {
      if (!docs.GoToRecord(recNo)) continue;
      const std::string code = FieldOfDoc(docs, "G441");
      if (code.empty() || !ListMatch(code, scheme.RowCodes, BlankCommaSemicolon(), TMatchItems::All,
                                     TMatchMasks::Exact))
        continue;
      const std::string number = FieldOfDoc(docs, "G442");
      const std::string date = FieldOfDoc(docs, "G443");
      // The \x01 marks keep neighbouring parts apart: without them number "1" with date "23" would
      // equal "12" with "3". For box 5 the code is part of the key, so one number and date under
      // 03011 and 03012 is looked for twice; a repeat of the same key is skipped.
      const std::string key = (scheme.KeyWithCode ? code : std::string()) + '\x01' + number + '\x01' + date;
      if (!seen.insert(key).second) continue;
      st_.ObjectText = scheme.Box;
      // Without KeyWithCode the whole RowCodes text serves as the code. This works because box 4
      // lists a single one; a second code there would make the lookup fail.
      const std::string rowCode = scheme.KeyWithCode ? code : std::string(scheme.RowCodes);
      if (rows.count({AnsiUpperCase(rowCode), AnsiUpperCase(number), DateKey(date)})) {
        // ObjectText was set ahead of a possible finding. The row was found, so it is cleared and
        // cannot cling to a later finding.
        st_.ObjectText.clear();
        continue;
      }
      AddError(rt_, scheme.Box, 444, rowCode + " " + number + " от "_w + date);
    }
  }

  static std::string DateKey(const std::string& date) {
    const std::string ymd = DateTextToYmd(date);
    // A date that cannot be read is compared by its trimmed text, so two equal unreadable dates
    // still match.
    return ymd.empty() ? Trim(date) : ymd;
  }

  // ---- boxes "7A" to "10A" -------------------------------------------------------

  void Box7A() {
    // The answer in D07A steers the two boxes after it: 7B picks its finding code by it, and 7C
    // changes its rules altogether when it is "1".
    if (Filled("D07A")) {
      if (!InList(F("D07A"), "0,1")) AddError(rt_, "D07A", 101, "0");
    } else {
      AddError(rt_, "D07A", 1, "0");
    }
  }

  void Box7B() {
    // The box may stay empty, but a filled one must hold "0". An answer of "1" gives 350 when D07A
    // is also "1" and 101 otherwise.
    if (!Filled("D07B")) return;
    const std::string answer = F("D07B");
    if (F("D07A") == "1" && answer == "1")
      AddError(rt_, "D07B", 350, "0");
    else if (answer != "0")
      AddError(rt_, "D07B", 101, "0");
  }

  void Box7C() {
    const std::string answer = F("D07C");
    // Unless D07A is "1", 7C has nothing to answer: it may be empty or "0", and a row for the
    // position is reported with 365.
    if (F("D07A") != "1") {
      if (Filled("D07C") && answer != "0") AddError(rt_, "D07C", 101, "0");
      if (HasRow("7C")) AddPositionError(u_, "7C", "Npoz", 365);
      return;
    }
    if (!Filled("D07C")) return;
    // With D07A "1" the expected answer is "1". A "0" gets its own code and ends the box, while
    // another wrong value gets 101 and the row for 7C is still looked at.
    if (answer == "0") {
      AddError(rt_, "D07C", 351, "1");
      return;
    }
    if (answer != "1") AddError(rt_, "D07C", 101, "1");
    if (HasRow("7C"))
      CheckAdditionalInfoDts(u_, "7C");
    else
      AddError(rt_, "D07C", 364);
  }

  void Box8A() {
    if (!Filled("D08A")) {
      AddError(rt_, "D08A", 1, "0");
      return;
    }
    const std::string answer = F("D08A");
    // "1" has a code of its own, apart from the 101 for values that are no answer at all; both
    // suggest "0".
    if (answer == "1")
      AddError(rt_, "D08A", 352, "0");
    else if (answer != "0")
      AddError(rt_, "D08A", 101, "0");
  }

  void Box8B() {
    // The expected answer comes from the goods, not from the header: D11B_R is summed over the
    // goods table and rounded by the settings. Without a goods table, or when the sum rounds to 0,
    // the answer must be "0" and a row for 8B is a finding.
    double indirect = 0;
    if (u_.Goods)
      indirect = RoundValue(RoundModeFromSetting(rt_.GTDSetup.RoundMethod), rt_.GTDSetup.DS1.RoundRub,
                            u_.Goods->SumFieldWhere({}, {}, true, "D11B_R"));
    const std::string answer = F("D08B");
    if (indirect > 0) {
      if (answer != "1") AddError(rt_, "D08B", 101, "1");
      if (HasRow("8B"))
        CheckAdditionalInfoDts(u_, "8B");
      else
        AddError(rt_, "D08B", 367);
    } else {
      if (answer != "0") AddError(rt_, "D08B", 101, "0");
      if (HasRow("8B")) AddPositionError(u_, "8B", "NPOZ", 366);
    }
  }

  void Box9A() {
    const std::string answer = F("D09A");
    const bool row = HasRow("9A");
    // LicenceState sets how firm the rule is. With 2 the answer must be "1" and the row is looked
    // at whatever the answer. With 1 another answer gets just 446, and the row matters only after
    // "1". In the other states "0" without a row is expected.
    switch (info_.LicenceState) {
      case 2:
        if (answer != "1") AddError(rt_, "D09A", 101, "1");
        if (row)
          CheckAdditionalInfoDts(u_, "9A");
        else
          AddError(rt_, "D09A", 369);
        break;
      case 1:
        if (answer != "1")
          AddError(rt_, "D09A", 446);
        else if (row)
          CheckAdditionalInfoDts(u_, "9A");
        else
          AddError(rt_, "D09A", 369);
        break;
      default:
        // When a row is present, a wrong answer gets no finding of its own: the answer and the row
        // contradict each other, and 368 on the row reports that once.
        if (answer != "0" && !row) AddError(rt_, "D09A", 101, "0");
        if (row) AddPositionError(u_, "9A", "NPOZ", 368);
        break;
    }
  }

  void Box9B() {
    const std::string answer = F("D09B");
    if (!Filled("D09B")) {
      AddError(rt_, "D09B", 1, "0");
      // An empty answer does not hide the row: it is reported as not belonging here, as it is
      // after "0".
      if (HasRow("9B")) AddPositionError(u_, "9B", "NPOZ", 370);
      return;
    }
    if (!InList(answer, "0,1")) {
      AddError(rt_, "D09B", 101, "0");
      // With an answer outside 0 and 1 there is no telling whether a row is due, so the row is not
      // judged.
      return;
    }
    if (answer == "1") {
      if (HasRow("9B"))
        CheckAdditionalInfoDts(u_, "9B");
      else
        AddError(rt_, "D09B", 371);
    } else if (HasRow("9B")) {
      AddPositionError(u_, "9B", "NPOZ", 370);
    }
  }

  void Box10A() {
    const long long goods = u_.Goods ? u_.Goods->RecordCount() : 0;
    // Three goods or fewer need no additional sheets, so the count must be empty. The same holds
    // for a DTS-3 whose data table has the row DtsCostEqualsPriceRow looks for, however many goods
    // it has.
    if (goods < 4 || (IsDts3() && DtsCostEqualsPriceRow(u_))) {
      MustBeEmpty("KOLDOPL");
      return;
    }
    if (!RequiredNumber("KOLDOPL", TNumericMode::IntegerOnly)) return;
    // Whole division gives one sheet for each further three goods: 4 to 6 goods give 1, 7 goods
    // give (7 - 1) / 3 = 2. The numbers are compared, so "02" equals 2.
    const long long sheets = (goods - 1) / 3;
    if (TextToFloat(F("KOLDOPL")) != static_cast<double>(sheets)) AddError(rt_, "KOLDOPL", 373, IntToStr(sheets));
  }

  // ---- box "10B" -------------------------------------------------------------

  bool RatesOfPrecedingDocs() const {
    // When this holds there is no single rate date to compare with. SignatureLinked then leaves
    // VALDAT alone, and RateBox looks the rate up by the stated VALDAT instead of taking it from
    // the main declaration.
    return u_.MainInfo && u_.MainInfo->DeclType == "ВДТ"_w && u_.MainInfo->PrevDocDatesDiffer;
  }

  void SignatureBlock() {
    if (IsLinkedToGtd(rt_)) {
      SignatureLinked();
      return;
    }
    SignatureAlone();
  }

 public:
  void SignatureAlone() {
    // The date is compared only if the box is filled, so an empty G542 does not get a second
    // finding for a mismatch. The names below follow the same pattern with the test for Latin
    // letters.
    if (Required("G542") && !DtsSameDate(F("G542"), info_.DeclDate))
      AddError(rt_, "G542", 100, info_.DeclDate);
    for (const char* field : {"G5441", "G5441NM", "G5441MDNM"})
      if (Required(field)) CheckNoLatin(rt_, true, {field}, 6);
    CheckIdentityDocument(rt_, {"G5451", "G5451A", "G5451B", "G5452", "G5454", "G5453", ""}, info_.DeclDate);
    // The identity document check may leave another table current, and VALDAT has to be read from
    // the header.
    UseHeader();
    if (Filled("VALDAT")) {
      if (!DtsSameDate(F("VALDAT"), info_.DeclDate)) AddError(rt_, "VALDAT", 100, info_.DeclDate);
    } else {
      AddError(rt_, "VALDAT", 1, info_.DeclDate);
    }
  }


 private:
  void SignatureLinked() {
    const std::string& mainDate = info_.DeclDate;
    if (Filled("G542")) {
      const std::string date = F("G542");
      // A form that is not the primary one may be signed later than the main declaration, so just
      // an earlier date is a finding, 96. The primary form must carry the same date, 53, unless a
      // sibling is present.
      if (!IsPrimaryDts13(rt_)) {
        if (DtsEarlierDate(date, mainDate)) AddError(rt_, "G542", 96, mainDate);
      } else if (!rt_.SiblingPresent && !DtsSameDate(date, mainDate)) {
        AddError(rt_, "G542", 53, mainDate);
      }
    } else {
      AddError(rt_, "G542", 1, mainDate);
    }
    TDBFFile* mainHeader = u_.MainHeader();
    // The main header may not stand on a record yet; it is moved to the first one before the name
    // check gets it to compare with.
    if (mainHeader && !mainHeader->HasCurrentRecord()) mainHeader->GoToRecord(1);
    DeclDatabaseOf(rt_).CheckCertName(rt_, "G5441", "G5441NM", "G5441MDNM", mainHeader);
    UseHeader();
    // Left is the field of this form, right the field of the main header it must equal. The two
    // number the document fields differently, so G5452 here is compared with G54522 there.
    static const char* const kPairs[][2] = {{"G5451", "G5451"},   {"G5451A", "G5451A"}, {"G5451B", "G54521"},
                                            {"G5452", "G54522"}, {"G5453", "G5453"},   {"G5454", "G54523"}};
    for (const auto& pair : kPairs) CompareWithMain(pair[0], u_.MainField(pair[1]));
    if (RatesOfPrecedingDocs()) return;
    // The expected date is the main declaration's rate date, or the declaration date if there is
    // none. With a sibling present a differing VALDAT is not reported, but an empty one still is.
    std::string expected = u_.MainInfo ? u_.MainInfo->RateDate : std::string();
    if (expected.empty()) expected = mainDate;
    if (Filled("VALDAT")) {
      if (!rt_.SiblingPresent && !expected.empty() && !DtsSameDate(F("VALDAT"), expected))
        AddError(rt_, "VALDAT", 53, expected);
    } else {
      AddError(rt_, "VALDAT", 1, expected);
    }
  }


 public:
  void CurrencyBox() {
    if (Filled("TAMST_KODV")) {
      if (F("TAMST_KODV") != "USD") AddError(rt_, "TAMST_KODV", 101, "USD");
    } else {
      AddError(rt_, "TAMST_KODV", 1, "USD");
    }
  }


 private:
  std::string RateText(double rate) const { return DtsRateText(rt_, rate); }
  bool SameRate(double a, double b) const { return DtsSameRate(rt_, a, b); }

  // The stated rate against the expected one: 140 when it differs, 8 when it
  // is no number, 1 when it is missing.
  void CompareRate(double expectedRate, const std::string& expectedText, const std::string& missingText) {
    // Two texts are needed because the suggestion for a missing or unreadable rate may have to be
    // empty while the comparison still has its own: for a linked form with an expected rate of 0,
    // RateBox passes an empty missingText.
    if (Filled("TAMST_KURS")) {
      if (IsNumber("TAMST_KURS")) {
        if (!SameRate(TextToFloat(F("TAMST_KURS")), expectedRate)) AddError(rt_, "TAMST_KURS", 140, expectedText);
      } else {
        AddError(rt_, "TAMST_KURS", 8, missingText);
      }
    } else {
      AddError(rt_, "TAMST_KURS", 1, missingText);
    }
  }

  void RateBox() {
    if (IsLinkedToGtd(rt_) && !RatesOfPrecedingDocs()) {
      const double rate = u_.MainInfo ? u_.MainInfo->UsdRate : 0;
      // DateText carries the day of the rate for the findings filed below and is cleared on
      // leaving, so that later findings do not show it.
      st_.DateText = u_.MainInfo ? u_.MainInfo->UsdRateDate : std::string();
      const std::string expected = RateText(rate);
      CompareRate(rate, expected, rate != 0 ? expected : std::string());
      st_.DateText.clear();
      return;
    }
    // Without a rate date there is no day to look up, so all that can be asked is that the rate is
    // a number.
    if (!Filled("VALDAT")) {
      RequiredNumber("TAMST_KURS");
      return;
    }
    // The rate is looked up for the day SkipBackRestDays returns, not for VALDAT itself, and the
    // finding names that same day.
    const std::string day = SkipBackRestDays(rt_, F("VALDAT"));
    st_.DateText = day;
    double rate = 0;
    int units = 1;
    GetCurrencyRate(rt_, "USD", day, rate, TextToFloat(F("TAMST_KURS")), units);
    UseHeader();
    // The table may quote the rate for several units, while the box is compared per unit: 450 for
    // 100 units becomes 4.5.
    if (units > 1) rate /= units;
    if (rate != 0) {
      const std::string found = RateText(rate);
      // A rate still at 0 means the lookup brought nothing to compare with. Then a stated number
      // gets 109, and a missing or unreadable one gets just the finding of RequiredNumber.
      CompareRate(rate, found, found);
    } else if (RequiredNumber("TAMST_KURS")) {
      AddError(rt_, "TAMST_KURS", 109);
    }
    st_.DateText.clear();
  }
};

}  // namespace

// The section holds references into the unit, so the unit must outlive it.
TDtsSection::TDtsSection(TDtsUnit& unit) : u_(unit), rt_(unit.rt), st_(unit.rt.CheckState), info_(unit.Info) {}

// Runs one box and tells the caller whether to go on. Rules that BeginBoxDts rules out are
// skipped, but the gauge still steps, which keeps it in line with the maximum set beforehand. The
// header is restored on both sides of the rules, since they may switch tables. A box that shares
// its pace with the next neither steps nor asks for an abort.
bool TDtsSection::Box(const char* box, const std::function<void()>& rules, TBoxPace pace) {
  if (BeginBoxDts(rt_, u_.Frame, box, true)) {
    UseHeader();
    rules();
    UseHeader();
  }
  if (pace == TBoxPace::SharedWithNext) return true;
  StepCheckProgress(rt_, 1);
  return !PollAbort(rt_);
}

void TDtsSection::UseHeader() {
  st_.CurrentTable = u_.Header;
  // The rules read the header from record 1. An empty or absent table is not moved, and an absent
  // one leaves the current table null.
  if (u_.Header && u_.Header->RecordCount() > 0 && u_.Header->RecNo() != 1) u_.Header->GoToRecord(1);
}

void TDtsSection::CompareWithMain(const std::string& field, const std::string& mainValue) {
  UseHeader();
  // An empty box is reported even if the main value is empty too. A filled one is compared only
  // when there is a main value to compare with.
  if (!Filled(field)) {
    AddError(rt_, field, 1, mainValue);
    return;
  }
  if (!mainValue.empty() && !DtsSameAsMain(F(field), mainValue)) AddError(rt_, field, MainDeclMismatchCode(), mainValue);
}

// The second argument separates asking from reporting: Filled passes false and leaves the finding
// to its caller, Required passes true with code 1. IsNumber below asks in the same quiet way.
bool TDtsSection::Filled(const std::string& field) { return CheckRequiredBoxes(rt_, false, {field}, 0, 0, nullptr); }
bool TDtsSection::Required(const std::string& field) { return CheckRequiredBoxes(rt_, true, {field}, 1, 0, nullptr); }
bool TDtsSection::RequiredNumber(const std::string& field, TNumericMode mode) {
  return CheckRequiredNumberBox(rt_, field, 1, mode);
}
bool TDtsSection::MustBeEmpty(const std::string& field, int code, std::string_view text) {
  return CheckEmptyBoxes(rt_, true, {field}, code, 0, nullptr, text);
}
bool TDtsSection::IsNumber(const std::string& field) {
  return CheckNumericBoxes(rt_, false, {field}, TNumericMode::AnyNumber, 8);
}
bool TDtsSection::HasRow(std::string_view position) { return HasInfoRow(u_, position); }

void CheckDtsGeneral13(TDtsUnit& unit) { TGeneral13(unit).Run(); }
// These entries skip Box, so no gauge step, abort test or switch to the header happens here. The
// caller must have the header current beforehand.
void CheckDtsNumberAlone(TDtsUnit& unit) { TGeneral13(unit).DeclarationBoxAlone(); }
void CheckDtsSignatureAlone(TDtsUnit& unit) { TGeneral13(unit).SignatureAlone(); }
void CheckDtsCurrencyCode(TDtsUnit& unit) { TGeneral13(unit).CurrencyBox(); }
void CheckDtsFormCode(TDtsUnit& unit, std::string_view expected) { TGeneral13(unit).FormBox(expected); }
void CheckDtsTermsBox(TDtsUnit& unit, std::string_view contractRow, bool quietWithoutTerms) {
  TGeneral13(unit).TermsBox(contractRow, quietWithoutTerms);
}

bool DtsSameDate(const std::string& a, const std::string& b) {
  const std::string ya = DateTextToYmd(a), yb = DateTextToYmd(b);
  // If either date cannot be read, the trimmed texts decide. Two empty dates are therefore equal,
  // and a readable date never equals an empty one.
  if (ya.empty() || yb.empty()) return Trim(a) == Trim(b);
  return ya == yb;
}

bool DtsSameAsMain(const std::string& value, const std::string& mainValue) {
  // Values are compared as dates only if both are valid ones, so a difference in notation is no
  // mismatch. Anything else goes by search key.
  if (IsValidDateText(value) && IsValidDateText(mainValue)) return DtsSameDate(value, mainValue);
  return SameSearchKey(value, mainValue);
}

bool DtsEarlierDate(const std::string& a, const std::string& b) {
  const std::string ya = DateTextToYmd(a), yb = DateTextToYmd(b);
  // Text order is date order here because the year comes first, then month and day. A date that
  // cannot be read is not earlier than anything, so no finding rests on it.
  return !ya.empty() && !yb.empty() && ya < yb;
}

std::string DtsRateText(const TRuntime& rt, double rate) {
  return FloatToText(RoundValue(RoundModeFromSetting(rt.GTDSetup.RoundMethod), 4, rate));
}

bool DtsSameRate(const TRuntime& rt, double a, double b) {
  const TRoundMode mode = RoundModeFromSetting(rt.GTDSetup.RoundMethod);
  // Both rates are rounded to four places first, and the tolerance of half the last place absorbs
  // floating-point noise: 90.12341 and 90.12344 are the same rate, 90.1234 and 90.1235 differ by
  // 0.0001 and are not.
  return std::fabs(RoundValue(mode, 4, a) - RoundValue(mode, 4, b)) < 0.00005;
}

bool DtsCostEqualsPriceRow(TDtsUnit& unit) {
  TDBFFile* data = unit.Data;
  if (!data) return false;
  // The whole text against the mask, as a table search matches it: a text
  // holding commas or hyphens ("КУПЛИ-ПРОДАЖИ") is no list of words.
  return data->LocateValue("TEXT1", "ТАМ*СТОИМ* РАВНА*"_w, false);
}

void ReportDtsNotRequired(TDtsUnit& unit, std::uint8_t level) {
  TRuntime& rt = unit.rt;
  // Without header records there is no form to call unneeded, so nothing is filed.
  if (!unit.Header || unit.Header->RecordCount() == 0) return;
  TCheckState& state = rt.CheckState;
  const TGtdInfo* main = unit.MainInfo;
  // Without main data the values fall back to an import with features "000" and, further down,
  // previous procedure "00". That leads to decision 160 and the text that no duties arise.
  const std::string direction = main ? main->Direction : "ИМ"_w;
  const std::string procedure = main ? main->Procedure : std::string();
  const std::string features = main ? main->Features : std::string("000");
  TOrderPtr link;
  if (direction != "ИМ"_w) {
    link = std::make_unique<TOrder>(TOrder{
        "11pr0152", "", "Приказ 152 от 27.01.11 (порядок декларирования таможенной стоимости вывозимых товаров)"_w});
    // The more specific reasons come first and the last text is the general one. Procedure "90"
    // needs features "099" as well; alone it falls through to the general text.
    if (procedure == "00")
      state.ObjectText = "(Оформление припасов)"_w;
    else if (procedure == "90" && features == "099")
      state.ObjectText = "(Оформление товаров Fifa/Uefa)"_w;
    else
      state.ObjectText = "(В товарах ДТ нет эк.пошлин зависящих от таможеннной стоимости)"_w;
  } else if (features != "028") {
    link = std::make_unique<TOrder>(
        TOrder{"18kr0160", "", "Решение 160 от 16.10.2018 (порядок заполнения ДТС-1 и ДТС-2)"_w});
    const std::string prev = main ? main->PrevProcedure : std::string("00");
    state.ObjectText = InList(prev, "40,53") ? "(Таможенная стоимость заявлялась в предшествующей ДТ)"_w
                                             : "(Обязанности по уплате пошлин, налогов не возникает)"_w;
    // Procedure "78" replaces the level passed in, so even the 5 that Run gives when a sibling is
    // present becomes 2.
    if (procedure == "78") level = 2;
  } else {
    // For features "028" no order is attached, so link stays null.
    state.ObjectText = "(Ввоз товаров не связанных с осуществлением предпринимательской деятельности)"_w;
  }
  AddError(rt, "G073", 51, {}, std::move(link), level);
}

}  // namespace ferian
