// The dates, the payment code and the sign of presentation of one present
// box-44 entry: the document date G443, the dates of validity G446 and G447,
// the payment code G440 of a document that confirms a preference, and the
// sign G4403 that tells how the document is presented.
#include <string>
#include <string_view>

#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/goods/conformity.h"
#include "checklib/goods/transportdocs.h"
#include "checklib/numbers/chartests.h"
#include "checks/goods/documents/docs44.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/findings/checkstate.h"
#include "core/refs/refdb.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

using docs44::After;
using docs44::In;

// Both are dates of different days.
bool DifferentDays(std::string_view a, std::string_view b) {
  // A reference that yields no date must not count as a mismatch, so both texts have to be valid.
  // Comparing the converted days ignores differences in how the dates are written.
  return IsValidDateText(a) && IsValidDateText(b) && DateTextToYmd(a) != DateTextToYmd(b);
}

// The box-44 table is the table under check while a check of an entry runs.
struct TEntryScope {
  // The member initialiser saves the check state before the body changes the table, so what the
  // keeper holds is the caller's state.
  explicit TEntryScope(TRuntime& rt, TGtdUnit& unit) : keep(rt.CheckState) {
    rt.CheckState.CurrentTable = unit.Table(TGtdTable::TechD);
  }
  TCheckStateKeeper keep;
};

}  // namespace

// A missing date, a date that must not be there and a wrong date are handled in that order. The
// first two end the check; a usable date is then compared with the declaration date and, by kind,
// with one more source.
void CheckDocDateGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const std::string& code) {
  if (!unit.Info) return;
  const TGtdInfo& info = *unit.Info;
  TEntryScope scope(rt, unit);
  TDBFFile* docsTable = unit.Table(TGtdTable::TechD);
  auto field = [&](std::string_view name) { return Docs44FieldGTD(unit, name); };
  if (rt.log.IsOn()) rt.WriteLog(LogTimeText(rt.clock.Now()) + " G443");
  // Codes in this list may leave G443 empty without the general finding; some of them get a rule
  // of their own below.
  const bool report = !In(code, "02*,*99,08011,08012,08013,09013,09020,09021,09022,09023,10011,10012,10013,10014,"
                                "10015,10017,10018,10020,10041,10042,10053,10023");
  CheckRequiredBoxes(rt, report, {"G443"}, 1, 0, nullptr);
  const std::string g443 = field("G443");
  if (g443.empty()) {
    if (code == "10023" && field("G44_CUST").empty()) {
      // For 10023 the first eight characters of the number are tried as a customs post code.
      const std::string post = field("G442").substr(0, 8);
      TRefCheckOptions silent;
      // The lookup only asks a question here, so a miss must not raise a finding of its own.
      silent.Report = false;
      const bool found = CheckRefValues(rt, "Tam.dbf", {"Code"}, {LiteralKey(post)}, info.DeclDate, silent);
      rt.CheckState.CurrentTable = docsTable;
      // A number that is no post's code is a term, whose date should be given.
      if (!found && !rt.CheckState.RefInfo.RefMissing && field("G4493").empty() && field("G447").empty())
        AddError(rt, "G443", 0);
    } else if (In(code, "02011,02013,02015,02017")) {
      // These transport codes fall under "02*" in the list above, so this is their only finding
      // for an empty date.
      AddError(rt, "G443", 813);
    }
    return;
  }
  rt.CheckState.ObjectText = code;
  // For these kinds a filled date is itself the error, and for 10023 it is one when G4493 already
  // gives the term.
  if (In(code, "10011,10012,10013,10014,10015,10017,10018,10020,10041,10042") ||
      (code == "10023" && !field("G4493").empty())) {
    AddError(rt, "G443", 629);
    return;
  }
  std::string date;
  // A text that cannot be read as a date ends the check, because the comparisons below need the
  // normalised form.
  if (!NormalizeDateText(g443, date)) {
    rt.CheckState.ObjectText.clear();
    return;
  }
  // The declaration day itself is allowed. For a declaration of 10.03.2022 a document of
  // 11.03.2022 is reported and 09.03.2022 proposed. Sign 3 lifts the rule. The check goes on
  // afterwards, so a rule by kind can add a second finding.
  if (field("G4403") != "3" && After(date, info.DeclDate)) AddError(rt, "G443", 157, SubtractDays(info.DeclDate, 1));
  if (In(code, "02*,03012,03031,04021,04022,04025,04131")) {
    // After is false unless both texts are dates, so a missing contract date brings no finding.
    if (After(info.ContractDate, date)) AddError(rt, "G443", 626, info.ContractDate);
  } else if (In(code, "06011,06013,06017")) {
    const std::string later = OneYearLater(date);
    // The anniversary already counts as expired: if the year ends on 10.03.2022, a declaration of
    // that day is reported, one of the day before is not.
    if (!later.empty() && DateTextToYmd(later) <= DateTextToYmd(info.DeclDate)) AddError(rt, "G443", 640);
  } else if (code == "01011") {
    const std::string licence =
        Trim(GetRefFieldValue(rt, "my_lic.Dbf", {"NOMLIC"}, {LiteralKey(field("G442"))}, "DATLIC"));
    // Set again after the lookup, so that the finding is written against the box-44 table.
    rt.CheckState.CurrentTable = docsTable;
    if (DifferentDays(licence, date)) AddError(rt, "G443", 5, licence);
  } else if (In(code, "09013,09031,09035,09037,07031,07035,07042,09026")) {
    // The date is taken from the declaration number in G442; when that yields no date,
    // DifferentDays stays false.
    const std::string inNumber = GetDeclNumberDate(rt, field("G442"));
    if (DifferentDays(inNumber, date)) AddError(rt, "G443", 792, inNumber);
  } else if (code == "09011") {
    std::string number = field("G442");
    // Only the first slash is removed before the search: "A/1/2" is looked up as "A1/2".
    if (const std::size_t slash = number.find('/'); slash != std::string::npos) number.erase(slash, 1);
    std::string start = DeclarantRegisterValueGTD(
        rt, unit, "UEO.DBF", {"STATUS", "NLIC"}, {LiteralKey("ДЕЙСТВУЕТ"_w), LiteralKey(number)}, "D_BEGIN", info.DeclDate);
    // The second search drops the status and date conditions, so a record that is not in force can
    // still supply the start date for the comparison.
    if (start.empty()) start = Trim(GetRefFieldValue(rt, "UEO.DBF", {"NLIC"}, {LiteralKey(number)}, "D_BEGIN"));
    rt.CheckState.CurrentTable = docsTable;
    if (DifferentDays(start, date)) AddError(rt, "G443", 5, start);
  }
  rt.CheckState.ObjectText.clear();
  (void)goods;
}

void CheckDocValidityGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const std::string& code,
                         bool validityRequired) {
  if (!unit.Info) return;
  const TGtdInfo& info = *unit.Info;
  TEntryScope scope(rt, unit);
  auto field = [&](std::string_view name) { return Docs44FieldGTD(unit, name); };
  if (rt.log.IsOn()) rt.WriteLog(LogTimeText(rt.clock.Now()) + " G446,G447");
  const std::string g443 = field("G443");
  const std::string g446 = field("G446");
  // With reporting off, the call serves as a test of whether the box is filled; an empty G446 is
  // reported below only when the caller says it is required.
  if (CheckRequiredBoxes(rt, false, {"G446"}, 1, 0, nullptr)) {
    // Two rules of their own: where both hold, the protocol keeps the more
    // severe finding, and 157 where the catalogue switches 204 off.
    if (After(g443, g446)) AddError(rt, "G446", 204);
    if (After(g446, info.DeclDate)) AddError(rt, "G446", 157);
  } else if (validityRequired) {
    AddError(rt, "G446", 1);
  }
  // How G447 is required: with a report and at which level, or not at all.
  bool report = false;
  std::uint8_t level = 0;
  if (In(code, "01011,01151,01161,01251")) {
    report = true;
  } else if (In(code, "01191,0140?")) {
    const std::string number = field("G442");
    std::string stripped = number;
    // The classifier works on a copy: the first letter is taken from the stripped text, while the
    // tests by position below need the number as entered.
    const int scheme = ClassifyConformityNumber(stripped, TConformityStrip::KeepStripped);
    const bool declaration = !stripped.empty() && stripped.substr(0, 1) == "Д"_w;
    // Positions count from 1, and a number that is too short yields a null character, which
    // matches no letter.
    auto at = [&](const std::string& text, std::size_t position) {
      return text.size() >= position ? text[position - 1] : '\0';
    };
    // A refusal letter needs no end date, but one that is given is still compared below.
    if (scheme == kSchemeRefusalLetter) {
      report = false;
    } else if (scheme == kSchemeUnionNoPrefix || scheme == kSchemeUnion || scheme == kSchemeNationalUnion ||
               scheme == kSchemeVp) {
      report = true;
      level = declaration ? 2 : 0;
    } else if (scheme == kSchemeNational) {
      // This letter in position 14 turns the rule round: G447 must be empty, and the return skips
      // the date comparisons.
      if (at(number, 14) == "А"_w[0]) {
        CheckEmptyBoxes(rt, true, {"G447"}, 86, 0, nullptr, {});
        return;
      }
      report = true;
      // Level 2 needs the letter in position 14 and at least one more character after it.
      level = number.size() >= 15 && at(number, 14) == "Д"_w[0] ? 2 : 0;
    } else if (scheme == kSchemeRailway) {
      report = true;
      // Here the letter counts only as the last of exactly 22 characters.
      level = number.size() == 22 && at(number, 22) == "Д"_w[0] ? 2 : 0;
    } else {
      report = true;
    }
  }
  if (!CheckRequiredBoxes(rt, report, {"G447"}, 85, level, nullptr)) return;
  const std::string g447 = field("G447");
  // At most one finding on G447, the plainest contradiction first: ending before the issue, then
  // before the declaration, then too soon after it.
  if (After(g443, g447)) {
    AddError(rt, "G447", 204);
  } else if (After(info.DeclDate, g447)) {
    AddError(rt, "G447", 156);
  } else {
    rt.CheckState.ObjectText = IntToStr(rt.settings.MinSertDays);
    // With MinSertDays 10 and a declaration of 01.03.2022, an end on 05.03.2022 is reported
    // because it falls before 11.03.2022; an end on 11.03.2022 passes. The object text holds the
    // number of days for this finding alone and is cleared again.
    if (After(AddDays(info.DeclDate, rt.settings.MinSertDays), g447)) AddError(rt, "G447", 207);
    rt.CheckState.ObjectText.clear();
  }
  (void)goods;
}

void CheckPreferencePaymentGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const std::string& code) {
  if (!unit.Info) return;
  const TGtdInfo& info = *unit.Info;
  TEntryScope scope(rt, unit);
  TDBFFile* docsTable = unit.Table(TGtdTable::TechD);
  // Outside these three groups the payment code has no place, so a filled G440 is the error.
  if (!In(code, "0701*,0702*,0703*")) {
    CheckEmptyBoxes(rt, true, {"G440"}, 2, 0, nullptr, {});
    return;
  }
  // 0703* may leave the box empty, but a filled one goes through the same tests as the others.
  if (!CheckRequiredBoxes(rt, In(code, "0701*,0702*"), {"G440"}, 1, 0, nullptr)) return;
  const std::string payment = Docs44FieldGTD(unit, "G440");
  if (payment.size() != 4) {
    AddError(rt, "G440", 590);
    return;
  }
  if (!CheckPaymentCodeRef(rt, TRefCheckOptions{}, BoxKey("G440"), info.DeclDate)) return;
  rt.CheckState.CurrentTable = docsTable;
  const bool import = info.Direction == "ИМ"_w;
  // These payments need not appear among the item's charges. The direction matters: 2010 is exempt
  // on import, but on export it must be found below.
  const bool exempt = payment == "1010" || (import && In(payment, kImportDutyPaymentCodes)) ||
                      (info.Direction == "ЭК"_w && In(payment, kExportDutyPaymentCodes));
  if (!exempt) {
    bool charged = false;
    // In a declaration by list the payment rows are read under goods item 1.
    const int goodsNo = info.ListDeclaring ? 1 : goods.GoodsNo;
    if (TDBFFile* payments = unit.Table(TGtdTable::PlatR); payments) {
      TRecordKeeper keep(payments);
      for (int recNo : unit.GoodsRowsOf(TGtdTable::PlatR, goodsNo))
        if (payments->GoToRecord(recNo) && Trim(GetRowFieldValue(*payments, "G471")) == payment) charged = true;
    }
    // Either source is enough: a payment row of the table or a rate of the goods item.
    for (const TStavka& rate : goods.Rates)
      if (rate.Kind == payment) charged = true;
    if (!charged) {
      AddError(rt, "G440", 298);
      return;
    }
  }
  // The preference code is compared for these two kinds only, and in a declaration by list once,
  // on goods item 1.
  if (!In(code, "07011,07012") || (info.ListDeclaring && goods.GoodsNo != 1)) return;
  const std::string& pc = goods.PreferenceCode;
  auto part = [&](std::size_t from, std::size_t count) {
    return from < pc.size() ? pc.substr(from, count) : std::string();
  };
  const char* what = nullptr;
  // The document names a payment for which the preference code shows no preference. With code
  // "ОООО-ОО" and payment 2010, characters 3-4 are "ОО", so the finding speaks of "пошлине". The
  // branches pair each payment group with its own part of the code.
  if (payment == "1010" && part(0, 2) == "ОО"_w)
    what = "сборам"_w;
  else if (In(payment, kDutyPaymentCodes) && part(2, 2) == "ОО"_w)
    what = "пошлине"_w;
  else if (In(payment, kExcisePaymentCodes) && In(part(4, 1), "О,-"_w))
    what = "акцизу"_w;
  else if (payment == "5010" && In(part(5, 2), "ОО,--"_w))
    what = "НДС"_w;
  if (!what) return;
  rt.CheckState.ObjectText = what;
  AddError(rt, "G440", 286);
}

// The rules run from the kind of document to the state of the database, and the first one broken
// gives the only finding of this function after the reference check.
void CheckPresentationSignGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const std::string& code,
                              const std::string& n) {
  if (!unit.Info) return;
  const TGtdInfo& info = *unit.Info;
  TEntryScope scope(rt, unit);
  TDBFFile* docsTable = unit.Table(TGtdTable::TechD);
  if (rt.log.IsOn()) rt.WriteLog(LogTimeText(rt.clock.Now()) + " G4403");
  const bool known = CheckRefValues(rt, "44_pre.dbf", {"Code"}, {BoxKey("G4403")}, {}, TRefCheckOptions{});
  rt.CheckState.CurrentTable = docsTable;
  if (!known) return;
  const std::string sign = Docs44FieldGTD(unit, "G4403");
  // These kinds must carry sign 0; for 07011 a deviation has level 2, for the others 0. With sign
  // 0 the later rules still apply.
  if (In(code, "07011,10011,10012,10013,10014,10015,10017,10018,10020,10041,10042")) {
    if (sign != "0") {
      AddError(rt, "G4403", 612, "0", nullptr, code == "07011" ? 2 : 0);
      return;
    }
  }
  const bool electronic = info.FormKind == "ЭД"_w;
  if (electronic && In(code, "01191,03031,0140?") && In(sign, "1,2,3")) {
    // 03031 counts without looking at its number; a conformity document must first be recognised
    // by the start of its number.
    bool online = code == "03031";
    if (!online) {
      const std::string number = Docs44FieldGTD(unit, "G442");
      std::string prefix;
      // Latin letters that look Cyrillic are replaced first, so "POCC" typed in Latin still
      // matches "РОСС".
      const std::string head = ReplaceLatinLookalikes(number.substr(0, 4), TLookalikeWords::All);
      online = SplitConformityPrefix(number, prefix) || In(head, "РОСС,ССПБ"_w) ||
               In(number.substr(0, 2), "С-,Д-,Е-"_w);
    }
    if (online) {
      AddError(rt, "G4403", 612, "0", nullptr, 2);
      return;
    }
  }
  // A document is taken as deferred when G44DD is filled or its number contains "ОБЯЗ" in either
  // case; it must then carry sign 3.
  const bool deferred = !Docs44FieldGTD(unit, "G44DD").empty() ||
                        AnsiUpperCase(Docs44FieldGTD(unit, "G442")).find("ОБЯЗ"_w) != std::string::npos;
  if (deferred && sign != "3") {
    AddError(rt, "G4403", 611, "3");
    return;
  }
  // Without a connection an empty n does not show that the document is absent, so neither rule
  // that relies on n is applied.
  const bool connected = DeclDatabaseOf(rt).IsConnected(rt);
  if (connected && !n.empty() && sign != "2") {
    rt.CheckState.ObjectText = n + "|признак /2"_w;
    AddError(rt, "G4403", 604, "2");
  } else if (connected && n.empty() && sign == "2") {
    AddError(rt, "G4403", 605, "0");
  } else if (electronic && sign == "1") {
    AddError(rt, "G4403", 610, "0",
             MakeLinkGTD("19a09610", "Письмо ЦИТТУ N 25-10/09610 от 25.09.19 (Контроль признаков предоставления документов)"_w));
  }
  (void)goods;
}

}  // namespace ferian
