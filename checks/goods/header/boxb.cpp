// Box B of the goods declaration: per kind of payment the amount actually
// paid, its currency and rate and the payment feature, compared with the
// payments of box 47 of all goods items; then the payment documents with
// their payer.
#include <cmath>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/numbers/chartests.h"
#include "checklib/numbers/taxnumbers.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/header/paymentboxes.h"
#include "checks/other/ed2lookup.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/currency.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/zrvsetup.h"

namespace ferian {

namespace {

// A field of the declaration's main table, trimmed and upper-cased; empty
// for a field the table lacks. The table under check stays as it is.
std::string HeaderValue(const TGtdUnit& unit, std::string_view field) {
  TDBFFile* header = unit.Table(TGtdTable::Header);
  if (!header) return {};
  return Trim(header->GetFieldText(field, true));
}

// A field of a sub-table's current record, trimmed and upper-cased; empty
// for a field the table lacks.
std::string RowValue(TDBFFile& table, std::string_view field) {
  return Trim(GetRowFieldValue(table, field, ""));
}

// An amount as a number: 0 for a text that is none (the box's own check
// reports it).
double AmountOf(std::string_view text) {
  // A text that parses to infinity or NaN is also taken as 0, so that one such line cannot spoil
  // the whole sum of its kind.
  double value = 0;
  if (!TryStrToFloat(Trim(text), value) || !std::isfinite(value)) return 0;
  return value;
}

// Rounds to two places by the RoundMethod setting. Two amounts or two rates are compared with !=
// only after both went through here: sums of doubles carry binary remainders (0.1 + 0.2 is not
// exactly 0.3), which would otherwise be reported as differences.
double Money(const TRuntime& rt, double value) {
  return RoundValue(RoundModeFromSetting(rt.GTDSetup.RoundMethod), 2, value);
}

// The date a is later than the date b; false when either is no date.
bool IsLaterDate(std::string_view a, std::string_view b) {
  // The comparison uses year, month, day order, where text order is the order in time: 02.01.2021
  // is later than 31.12.2020, though as written it sorts before it.
  return IsValidDateText(a) && IsValidDateText(b) && DateTextToYmd(a) > DateTextToYmd(b);
}

// Only asks; a caller that needs the box adds its own finding with the value it expects. No table
// is passed, so the field is that of state.CurrentTable, which has to stand on the record under
// check.
bool Filled(TRuntime& rt, std::string_view field) {
  return CheckRequiredBoxes(rt, false, {field}, 1, 0, nullptr);
}

void LogTableWalk(TRuntime& rt, const TDBFFile& table, const std::string& caption) {
  rt.WriteLog("Анализ таблицы "_w + ExtractFileName(table.FileName()) + "(" + caption + "), записей "_w +
              IntToStr(table.RecordCount()));
}

const std::string& BoxBCaption() {
  static const std::string caption = "Платежи, графа В"_w;
  return caption;
}

}  // namespace

// A filled ELS in the register decides alone: "0" is no, anything else is yes. Without it the
// declaration is the evidence: one document number, one document date or one payment feature in
// box B means that the account is not unified, and a declaration with none of them, or without
// these tables, counts as unified. The walks move the current record of both tables.
bool IsUnifiedAccountGTD(TRuntime& rt, TGtdUnit& unit) {
  const std::string els = DeclarantRegisterValueGTD(rt, unit, "Reg_TI.dbf", {}, {}, "ELS");
  if (!els.empty()) return els != "0";
  if (TDBFFile* docs = unit.Table(TGtdTable::SumPP)) {
    for (int recNo = 1; recNo <= docs->RecordCount(); ++recNo) {
      if (!docs->GoToRecord(recNo)) continue;
      if (!RowValue(*docs, "NUMPDOK").empty() || !RowValue(*docs, "DATPDOK").empty()) return false;
    }
  }
  if (TDBFFile* rows = unit.Table(TGtdTable::PlatV)) {
    for (int recNo = 1; recNo <= rows->RecordCount(); ++recNo) {
      if (!rows->GoToRecord(recNo)) continue;
      if (!RowValue(*rows, "GB5").empty()) return false;
    }
  }
  return true;
}

namespace {

// Shared by the Payable sums and the search for missing rows, so that both mean the same box 47
// lines.
bool IsPayableFeature(std::string_view feature) { return InListGTD(feature, "ИУ,УМ,ВВ,ТР,ВУ"_w); }

// Box 47 kinds that are payable but have no box B row: 312 on "B", once per kind.
void CheckMissingKinds(TRuntime& rt, TGtdUnit& unit, const TBoxBSums& sums) {
  TDBFFile* lines = unit.Table(TGtdTable::PlatR);
  if (!lines) return;
  std::unordered_set<std::string> reported;
  for (int recNo = 1; recNo <= lines->RecordCount(); ++recNo) {
    if (!lines->GoToRecord(recNo)) continue;
    const std::string kind = RowValue(*lines, "G471");
    // Paid has an entry for each kind with a box B row, even one whose amount is 0 or unreadable,
    // so this tests that the row exists; its amount is judged by CheckPaymentRowBGTD.
    if (kind.empty() || reported.count(kind) || sums.Paid.count(kind)) continue;
    // Judged line by line, and the kind is marked as reported only after all tests: a first line
    // with another feature or a zero amount does not hide a payable second line of the same kind.
    if (!IsPayableFeature(RowValue(*lines, "G475")) || AmountOf(lines->GetFieldText("G474")) == 0) continue;
    if (!CheckPaymentCodeRef(rt, TRefCheckOptions{false}, LiteralKey(kind), unit.Info->DeclDate)) continue;
    reported.insert(kind);
    const std::string name = GetPaymentName(rt, kind);
    AddError(rt, "B", 312, name.empty() ? "Вид платежа: "_w + kind : kind + "- " + name);
  }
}

// The expected payer of a payment document.
struct TPayer {
  // Empty when no payer was found. Kpp can be empty beside a filled Inn; the document's KPP is
  // then checked on its own.
  std::string Inn;
  std::string Kpp;
};

}  // namespace

// Reduces three tables to lookups by kind, which the row and document checks then share. Box 47
// lines of one kind with 100 under a payable feature and 50 under another give Total 150 and
// Payable 100. The walks move the current records, so the sums are gathered before the row loops
// and not inside them.
TBoxBSums GatherBoxBSumsGTD(TRuntime& rt, TGtdUnit& unit) {
  (void)rt;
  TBoxBSums sums;
  if (TDBFFile* lines = unit.Table(TGtdTable::PlatR)) {
    for (int recNo = 1; recNo <= lines->RecordCount(); ++recNo) {
      if (!lines->GoToRecord(recNo)) continue;
      const std::string kind = RowValue(*lines, "G471");
      const double amount = AmountOf(lines->GetFieldText("G474"));
      sums.Total[kind] += amount;
      // The entry is created even for a line that is not payable, so each kind in Total is also in
      // Payable, possibly with 0.
      double& payable = sums.Payable[kind];
      if (IsPayableFeature(RowValue(*lines, "G475"))) payable += amount;
    }
  }
  if (TDBFFile* rows = unit.Table(TGtdTable::PlatV)) {
    for (int recNo = 1; recNo <= rows->RecordCount(); ++recNo) {
      if (!rows->GoToRecord(recNo)) continue;
      // Repeated rows of one kind add up, and each of them is later compared through this sum:
      // rows of 60 and 40 both agree with 100 due.
      sums.Paid[RowValue(*rows, "GB1")] += AmountOf(rows->GetFieldText("GB2"));
    }
  }
  if (TDBFFile* docs = unit.Table(TGtdTable::SumPP)) {
    // The kind counts as documented by the record alone, even when its number and date are empty;
    // those are judged in CheckPaymentDocsGTD.
    for (int recNo = 1; recNo <= docs->RecordCount(); ++recNo)
      if (docs->GoToRecord(recNo)) sums.DocKinds.insert(RowValue(*docs, "GB1"));
  }
  return sums;
}

// The two special declarations must leave box B empty, so a filled box is the only thing looked
// for and the full check does not run. The components type is tested first and wins when both
// would apply.
void CheckBoxBGateGTD(TRuntime& rt, TGtdUnit& unit) {
  const TGtdInfo& info = *unit.Info;
  if (info.DeclType == "ЗКТ"_w) {
    const TOrderPtr link = ComponentsOrderLink();
    ReportFilledBoxGTD(rt, unit, "B", 713, link.get(), {});
    return;
  }
  if (IsEventDeclarationGTD(info)) {
    rt.CheckState.ObjectText = EventGoodsText();
    const TOrderPtr link = EventGoodsLink();
    ReportFilledBoxGTD(rt, unit, "B", 27, link.get(), {});
    return;
  }
  CheckBoxBGTD(rt, unit);
}

void CheckBoxBGTD(TRuntime& rt, TGtdUnit& unit) {
  TCheckState& state = rt.CheckState;
  TDBFFile* rows = unit.Table(TGtdTable::PlatV);
  SetCheckLabel3(rt, BoxBCaption());
  if (rows) {
    state.CurrentTable = rows;
    LogTableWalk(rt, *rows, BoxBCaption());
  }
  // Both calls walk the box B rows and the payment documents themselves, so they come before the
  // loop, which then sets its own position. The same two results go to the rows and to the
  // documents, so both are judged alike.
  const bool unified = IsUnifiedAccountGTD(rt, unit);
  const TBoxBSums sums = GatherBoxBSumsGTD(rt, unit);
  CheckMissingKinds(rt, unit, sums);

  for (int recNo = 1; rows && recNo <= rows->RecordCount(); ++recNo) {
    if (!rows->GoToRecord(recNo)) continue;
    state.CurrentTable = rows;
    CheckPaymentRowBGTD(rt, unit, sums, unified);
    StepCheckProgress(rt, 1);
    if (PollAbort(rt)) break;
    // CheckUserErrors gets only the runtime, so the table and the record it is meant for are set
    // again after the row's checks and lookups.
    rows->GoToRecord(recNo);
    state.CurrentTable = rows;
    CheckUserErrors(rt);
  }
  // The payment documents follow; after a stop their own loop ends at once.
  CheckPaymentDocsGTD(rt, unit, sums, unified);
  UseHeaderGTD(rt, unit);
  SetCheckLabel3(rt, "Основные сведения"_w);
}

// Expects state.CurrentTable to be the box B table, not null, standing on the row to check. Only
// the currency, rate and feature are judged from this row alone; the amount is judged by the sums
// of the whole kind.
void CheckPaymentRowBGTD(TRuntime& rt, TGtdUnit& unit, const TBoxBSums& sums, bool unified) {
  TCheckState& state = rt.CheckState;
  TDBFFile& row = *state.CurrentTable;
  const TGtdInfo& info = *unit.Info;
  const std::string kind = RowValue(row, "GB1");
  const std::string& national = rt.GTDSetup.NationalCurrencyCode;
  // This fee may stand in box B without a box 47 line: it escapes 313, and its currency and rate
  // are checked although its payable sum may be 0.
  const bool moneyFee = kind == "1010" && info.MoneyDeclaring;
  state.GoodsLabel = "Платеж: "_w + kind;

  const auto totalIt = sums.Total.find(kind);
  // Without a box 47 line there is nothing to compare the row with, so 313 is its only finding
  // here.
  if (totalIt == sums.Total.end() && !moneyFee) {
    state.ObjectText = "\"В\""_w;
    AddError(rt, "GB1", 313);
    state.GoodsLabel.clear();
    return;
  }
  const double total = totalIt == sums.Total.end() ? 0 : totalIt->second;
  const auto payableIt = sums.Payable.find(kind);
  const double payable = payableIt == sums.Payable.end() ? 0 : payableIt->second;

  // Currency, rate and the units the rate is given for.
  std::string currency = national;
  // Rate and units stay 1 for the national currency and for a code that fails the reference; the
  // amount due is then the payable sum itself.
  double rate = 1;
  int units = 1;
  if (payable != 0 || moneyFee) {
    if (Filled(rt, "GB3")) {
      if (CheckRefValues(rt, "Currency.dbf", {"Code"}, {BoxKey("GB3")}, {}, TRefCheckOptions{})) {
        currency = RowValue(row, "GB3");
        if (currency != national) {
          // The box holds the code, but the rate is asked for by the Vnm value of the reference.
          const std::string letters = GetRefFieldValue(rt, "Currency.dbf", {"Code"}, {LiteralKey(currency)}, "Vnm");
          double found = 0;
          GetCurrencyRate(rt, letters, info.DeclDate, found, 0, units);
          // A currency without a rate on the day counts at 1 for one unit:
          // the stated rate then differs (140), which shows the rate missing.
          rate = found > 0 && std::isfinite(found) ? found : 1;
          // The amount due is multiplied by the units; 0 would turn a real debt into none.
          if (units < 1) units = 1;
        }
      }
    } else {
      AddError(rt, "GB3", 1, national);
    }
    // The rate box must be filled for a foreign currency, and for the national one only when
    // GBNoEmptyK is set, then with 1; otherwise it must be empty. An empty or unreadable rate
    // counts as 0 and so differs. Only two places are compared, so 75.4571 and 75.4579 are equal,
    // while finding 140 is given the unrounded rate.
    if (rt.GTDSetup.GBNoEmptyK || currency != national) {
      if (Money(rt, AmountOf(row.GetFieldText("GB4"))) != Money(rt, rate)) {
        if (currency != national) {
          state.DateText = info.DeclDate;
          AddError(rt, "GB4", 140, FloatToText(rate));
        } else {
          AddError(rt, "GB4", 101, "1.00");
        }
      }
    } else {
      CheckEmptyBoxes(rt, true, {"GB4"}, 2, 0, nullptr, {});
    }
  } else {
    CheckEmptyBoxes(rt, true, {"GB3", "GB4"}, 2, 0, nullptr, {});
  }

  // The payable sum converted to the row's currency. With 15000 payable, a rate of 75 for one unit
  // gives 200, and a rate of 50 for 100 units gives 30000. The rate is above 0 here, since a rate
  // that was not found was replaced by 1.
  const double amount = payable / rate * units;
  // An amount that is no number counts as 0 paid.
  if (!Filled(rt, "GB2")) {
    if (amount != 0) AddError(rt, "GB2", 1, FloatToText(Money(rt, amount)));
  } else if (amount != 0) {
    // The paid side is the sum over all rows of the kind, not this row's GB2.
    const auto paidIt = sums.Paid.find(kind);
    const double paid = paidIt == sums.Paid.end() ? 0 : paidIt->second;
    if (Money(rt, amount) != Money(rt, paid)) AddError(rt, "GB2", 683, FloatToText(Money(rt, amount)));
  } else if (total != 0) {
    // Nothing is due, yet GB2 is filled: 318 when box 47 has an amount of the kind that is not
    // payable, 591 when its total is 0 as well.
    AddError(rt, "GB2", 318, "0");
  } else {
    AddError(rt, "GB2", 591);
  }

  const std::string noFeature = "БН"_w;
  if (Filled(rt, "GB5")) {
    // Without an ELS in the register a filled GB5 already makes the account not unified, so 73
    // arises when the register itself names a unified account.
    if (unified) {
      AddError(rt, "GB5", 73, noFeature);
    } else if (CheckRefValues(rt, "GB_Plat.dbf", {"CODE"}, {BoxKey("GB5")}, info.DeclDate, TRefCheckOptions{})) {
      const std::string countries = GetRefFieldValue(rt, "GB_Plat.dbf", {"Cod5"}, {BoxKey("GB5")}, "MYCOUNTRY", info.DeclDate);
      // An empty country list sets no limit; a filled one has to contain RU.
      if (!countries.empty() && countries.find("RU") == std::string::npos) {
        state.ObjectText = std::string("особенностей уплаты "_w) + "\"" + RowValue(row, "GB5") + "\"";
        AddError(rt, "GB5", 178, noFeature);
      }
    }
  } else if (!unified) {
    AddError(rt, "GB5", 1, noFeature);
  }

  if (!sums.DocKinds.count(kind)) AddError(rt, "GB1", unified ? 630 : 684);
  state.GoodsLabel.clear();
}

// Each document is checked for its kind, its number and date, and its payer, who is searched for
// in boxes 14 and 9, then with the representative, then by the INN_KPP_PLAT setting. The INNs met
// are collected by kind for the last walk. On leaving, the table under check is the box B table
// again, if there is one.
void CheckPaymentDocsGTD(TRuntime& rt, TGtdUnit& unit, const TBoxBSums& sums, bool unified) {
  TCheckState& state = rt.CheckState;
  TDBFFile* docs = unit.Table(TGtdTable::SumPP);
  const TGtdInfo& info = *unit.Info;
  const std::string caption = "Платёжные документы"_w;
  SetCheckLabel3(rt, caption);
  if (!docs) {
    SetCheckLabel3(rt, BoxBCaption());
    return;
  }
  state.CurrentTable = docs;
  LogTableWalk(rt, *docs, caption);

  // The payer boxes in their search order: INN, KPP (the second KPP is the
  // KPP field with "A").
  struct TPayerBox {
    const char* Inn;
    const char* Kpp;
    const char* SecondKpp;
  };
  static constexpr TPayerBox kPayerBoxes[] = {{"G141", "G147", "G147A"}, {"G091", "G097", "G097A"}};
  const std::string plat = AnsiUpperCase(Trim(rt.GTDSetup.INN_KPP_PLAT));
  const std::string representative = HeaderValue(unit, "G541");
  // The representative's numbers by its licence and from the electronic
  // contract: the same for every document, read when first needed.
  bool representativeRead = false;
  TPayer representativePayer;
  auto representativeNumbers = [&]() -> const TPayer& {
    if (representativeRead) return representativePayer;
    // Set before reading, so that a search without a result is not repeated for the next document.
    representativeRead = true;
    representativePayer = {HeaderValue(unit, "G541_INN"), HeaderValue(unit, "G541_KPP")};
    // A later source is asked only while the INN is empty, and it replaces both numbers, so that
    // the INN of one source is not paired with the KPP of another.
    if (representativePayer.Inn.empty()) {
      representativePayer.Inn = Trim(GetRefFieldValue(rt, "TAMPRED.DBF", {"BKTLIC"}, {LiteralKey(representative)}, "BROKINN"));
      representativePayer.Kpp = Trim(GetRefFieldValue(rt, "TAMPRED.DBF", {"BKTLIC"}, {LiteralKey(representative)}, "BROKKPP"));
    }
    if (representativePayer.Inn.empty() && !HeaderValue(unit, "G5411").empty()) {
      const std::string edFile = LinkedEdFileGTD(rt, unit, "2");
      if (!edFile.empty()) {
        representativePayer.Inn =
            AnsiUpperCase(Trim(GetEd2DocField(rt, edFile, "CustomsRepresentative_RFOrganizationFeatures_INN")));
        representativePayer.Kpp =
            AnsiUpperCase(Trim(GetEd2DocField(rt, edFile, "CustomsRepresentative_RFOrganizationFeatures_KPP")));
      }
      // The rest of the document's checks read from the table under check, so it is set back after
      // the electronic document was read.
      state.CurrentTable = docs;
    }
    return representativePayer;
  };
  const std::string payerText = representative.empty() ? "9 или 14"_w : "9, 14 или 54"_w;
  const std::string declarantKpp = HeaderValue(unit, "G147");

  // Payers by kind: the distinct INNs of each kind.
  std::unordered_map<std::string, std::unordered_set<std::string>> payers;
  const TNumericMode whole = TNumericMode::IntegerOnly;

  for (int recNo = 1; recNo <= docs->RecordCount(); ++recNo) {
    if (!docs->GoToRecord(recNo)) continue;
    state.CurrentTable = docs;
    if (!CheckPaymentCodeRef(rt, TRefCheckOptions{}, BoxKey("GB1"), info.DeclDate)) continue;
    const std::string kind = RowValue(*docs, "GB1");
    state.GoodsLabel = "Платежное поручение к платежу "_w + kind;
    const auto paidIt = sums.Paid.find(kind);
    // A paid sum of 0 counts as no payment: the document gets 528, and its number and payer are
    // not looked at.
    if (paidIt == sums.Paid.end() || paidIt->second == 0) {
      AddError(rt, "GB1", 528);
      state.GoodsLabel.clear();
      continue;
    }
    CheckRefValues(rt, "Currency.dbf", {"Code"}, {BoxKey("GB3")}, {}, TRefCheckOptions{});

    const bool numbered = Filled(rt, "NUMPDOK");
    if (!numbered && !Filled(rt, "DATPDOK")) {
      if (!unified) AddError(rt, "NUMPDOK", 684, {}, nullptr, kind == "1010" ? 1 : 0);
    } else if (unified) {
      CheckEmptyBoxes(rt, true, {"NUMPDOK", "DATPDOK"}, 73, 0, nullptr, {});
    } else {
      // One of the two boxes filled is enough to ask for both.
      CheckRequiredBoxes(rt, true, {"NUMPDOK"}, 1, 0, nullptr);
      // A document dated after the declaration is refused, except under the three listed types,
      // where this holds for kind 1010 alone.
      if (CheckRequiredBoxes(rt, true, {"DATPDOK"}, 1, 0, nullptr) &&
          (!InListGTD(info.DeclType, "ПТД,ПКТ,ППК"_w) || kind == "1010") &&
          IsLaterDate(RowValue(*docs, "DATPDOK"), info.DeclDate))
        AddError(rt, "DATPDOK", 157, info.DeclDate);
    }
    CheckRefValues(rt, "Currency.dbf", {"Code"}, {BoxKey("VALPDOK")}, {}, TRefCheckOptions{});

    const std::string inn = RowValue(*docs, "INNPLAT");
    // A document without number and INN is left without a payer check when no setting names a
    // payer. Under a unified account, for kind 1010 or with a number given, the empty INN goes on
    // and is reported below.
    if (!unified && plat.empty() && inn.empty() && kind != "1010" && !numbered) {
      state.GoodsLabel.clear();
      continue;
    }

    TPayer expected;
    const std::string kpp = RowValue(*docs, "KPPPLAT");
    if (!inn.empty()) {
      for (const TPayerBox& box : kPayerBoxes) {
        const std::string boxInn = HeaderValue(unit, box.Inn);
        if (boxInn.empty() || boxInn != inn) continue;
        const std::string second = HeaderValue(unit, box.SecondKpp);
        // The second KPP is expected only when the document states it. In all other cases the
        // first one is, so a KPP equal to neither is reported with the first as the right value.
        expected = {boxInn, !second.empty() && second == kpp ? second : HeaderValue(unit, box.Kpp)};
        break;
      }
      if (expected.Inn.empty() && !representative.empty()) {
        expected = representativeNumbers();
        // The representative counts only when the INN is its own; otherwise the result is emptied,
        // so that the setting can still name a payer.
        if (expected.Inn != inn) expected = {};
      }
      if (expected.Inn.empty()) {
        if (plat == "14_4")
          expected = {HeaderValue(unit, "G141"), declarantKpp};
        else if (plat == "9_4")
          expected = {HeaderValue(unit, "G091"), HeaderValue(unit, "G097")};
      }
      // A payer found by search has the document's INN by construction, so a difference here comes
      // from the payer that the setting names.
      if (!expected.Inn.empty() && expected.Inn != inn) {
        AddError(rt, "INNPLAT", 101, expected.Inn);
      } else if (expected.Inn.empty()) {
        state.ObjectText = payerText;
        // No payer is known, so the INN is tested by itself: digits, length of 10 or 12, then
        // CheckInn. One that passes them all still belongs to none of the boxes and gets 117, with
        // the declarant's INN as the expected value when there is no representative.
        if (CheckNumericBoxes(rt, true, {"INNPLAT"}, whole, 8)) {
          if (inn.size() != 10 && inn.size() != 12) {
            AddError(rt, "INNPLAT", 115);
          } else if (CheckInn(rt, true, "INNPLAT")) {
            state.ObjectText = payerText;
            AddError(rt, "INNPLAT", 117, representative.empty() ? HeaderValue(unit, "G141") : std::string());
          }
        }
        state.ObjectText.clear();
      }
      // Wrong INNs are collected too, since the last walk asks only whether they differ.
      payers[kind].insert(inn);
    } else {
      AddError(rt, "INNPLAT", 1);
    }

    if (!kpp.empty() && !expected.Kpp.empty()) {
      if (kpp != expected.Kpp) AddError(rt, "KPPPLAT", 101, expected.Kpp);
    } else if (!kpp.empty()) {
      state.ObjectText = payerText;
      if (CheckNumericBoxes(rt, true, {"KPPPLAT"}, whole, 8)) {
        if (kpp.size() != 9) {
          AddError(rt, "KPPPLAT", 115);
        } else {
          const bool known =
              CheckRefValues(rt, "sono.dbf", {"CODE"}, {LiteralKey(kpp.substr(0, 4))}, {}, TRefCheckOptions{false});
          // The first four digits of the KPP are the tax office. When the reference is missing the
          // office cannot be refuted, so the KPP is treated like one with a known office.
          if (known || rt.CheckState.RefInfo.RefMissing) {
            state.ObjectText = payerText;
            AddError(rt, "KPPPLAT", 117, representative.empty() ? declarantKpp : std::string());
          } else {
            AddError(rt, "KPPPLAT", 110, {}, nullptr, 2);
          }
        }
      }
      state.ObjectText.clear();
    } else if (!unified && !inn.empty() && inn.size() != 12) {
      // A 12-digit INN belongs to a natural person, who has no KPP, so the box is asked for only
      // beside other lengths.
      AddError(rt, "KPPPLAT", 1, expected.Kpp);
    }

    StepCheckProgress(rt, 1);
    // A stop ends the loop before the document's user criteria.
    const bool stop = PollAbort(rt);
    state.GoodsLabel.clear();
    if (stop) break;
    docs->GoToRecord(recNo);
    state.CurrentTable = docs;
    CheckUserErrors(rt);
  }

  // Several payers of one kind: one finding, on the kind's first document.
  if (!payers.empty()) {
    // This also runs after a stop, with the payers collected so far. Two documents with the same
    // INN are one payer; two different INNs give the finding, and erasing the kind keeps its later
    // documents from repeating it.
    for (int recNo = 1; recNo <= docs->RecordCount(); ++recNo) {
      if (!docs->GoToRecord(recNo)) continue;
      const std::string kind = RowValue(*docs, "GB1");
      const auto it = payers.find(kind);
      if (it == payers.end() || it->second.size() < 2) continue;
      state.CurrentTable = docs;
      state.GoodsLabel = "Платеж "_w + kind;
      AddError(rt, "GB1", 344);
      payers.erase(it);
    }
  }
  state.GoodsLabel.clear();
  if (TDBFFile* rows = unit.Table(TGtdTable::PlatV)) state.CurrentTable = rows;
  SetCheckLabel3(rt, BoxBCaption());
}

}  // namespace ferian
