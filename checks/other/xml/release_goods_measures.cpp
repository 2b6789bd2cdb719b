// The tariff measures of a goods item of the application for release before
// the declaration that follow the marking and traceability lists: spirits
// and the controls on goods from Ukraine, the controls of release for home
// use, inspection at the border, the box-44 documents the goods code asks
// (kept in the item's requirement list), the price limits, the additional
// code and the description list of procedure 40.
#include <string>
#include <utility>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/tariff/tarifflookup.h"
#include "checks/other/xml/release.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/currency.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

constexpr const char* kGoodsCode = "GoodsTNVEDCode";
constexpr const char* kAddCode = "CommodityAddCode";
// Serves both as the default code of a licence requirement and as the list that Licences tests the
// final code against, so a change here affects both.
constexpr const char* kLicenceCodes = "01011,01151,01251";

// Codes are compared whole, without masks, so this helper must not be given a list with patterns
// such as "02*".
bool InList(std::string_view value, std::string_view list) {
  return ListMatch(value, list, BlankCommaSemicolon(), TMatchItems::Any, TMatchMasks::Exact);
}

// One tariff lookup for the item and what the lookup state told right after it.
struct TTableAnswer {
  std::uint8_t State = 0;
  TOrderPtr Act;
  // Kept apart from State because a row may exist while its condition is not met. The requirement
  // is then still recorded, with state 0.
  bool RowFound = false;   // a row for the goods code, whatever its condition
  bool ActLinked = false;  // the link came from the table's act list
  std::string Msg;         // MSG of the row taken
};

// Copies what the shared lookup state says about the lookup just made. It must be called before
// the next lookup, which overwrites that state.
TTableAnswer Remember(TRuntime& rt, std::uint8_t state, TOrderPtr act) {
  const TRefInfo& info = CurrentRefInfo(rt);
  return TTableAnswer{state, std::move(act), info.RowFound, info.ActLinked, info.MsgText};
}

TTableAnswer Ask(TReleaseCheck& check, const TGtdTovar& item, std::string_view table) {
  TOrderPtr act;
  // The lookup stands in a statement of its own so that it is finished, with its act and shared
  // state set, before Remember reads them.
  const std::uint8_t state = IsGoodsInRef(check.rt, table, item, check.DocDate(), act, kTariffModeNormal);
  return Remember(check.rt, state, std::move(act));
}

TTableAnswer AskValue(TReleaseCheck& check, const TGtdTovar& item, std::string_view table,
                      std::string_view field, std::string& value) {
  TOrderPtr act;
  const std::uint8_t state =
      GetRefValue(check.rt, table, item, check.DocDate(), field, value, act, kTariffModeNormal);
  return Remember(check.rt, state, std::move(act));
}

// Takes the tariff question mode to 0 for one lookup and gives it back
// however the lookup ends.
class TQuestionsOff {
 public:
  // The old mode is saved even when nothing is switched, so the destructor can write it back
  // without a condition.
  TQuestionsOff(TRuntime& rt, bool active) : rt_(rt), saved_(rt.settings.RefAskId) {
    if (active) rt.settings.RefAskId = 0;
  }
  ~TQuestionsOff() { rt_.settings.RefAskId = saved_; }
  // A copy would write the saved mode back a second time, possibly after the setting had changed
  // again.
  TQuestionsOff(const TQuestionsOff&) = delete;
  TQuestionsOff& operator=(const TQuestionsOff&) = delete;

 private:
  TRuntime& rt_;
  int saved_;
};

// ---- spirits, Ukraine and the controls of imports ----------------------------------------

void CheckSpiritAndUkraine(TReleaseCheck& check, TGtdTovar& item) {
  // Joins two lookups into a single finding 235. A sure answer of the spirits list comes first,
  // then a sure one of the Ukraine list over a merely possible spirits answer, then the possible
  // spirits answer, and last whatever the Ukraine list said.
  TRuntime& rt = check.rt;
  TTableAnswer spirit;
  if (IsRefMessageEnabled(rt, "Spirt.dbf")) spirit = Ask(check, item, "Spirt.dbf");
  // Copied now because the second lookup replaces the message. If the spirits list is switched
  // off, this is the message of an earlier lookup, but it is then not used, as spirit.State stays
  // 0.
  const std::string spiritMsg = CurrentRefInfo(rt).MsgText;
  // One of the three countries is enough: dispatch, trading or the origin of the item.
  const bool ukraine = check.info.DispatchCountry.Code == "UA" || check.info.TradingCountry.Code == "UA" ||
                       item.Origin.Code == "UA";
  TTableAnswer control;
  if (IsRefMessageEnabled(rt, "CTRL_UA.dbf") && ukraine) control = Ask(check, item, "CTRL_UA.dbf");
  // Used below only where control.State is not 0, that is, when the Ukraine list was really asked
  // and left this message.
  const std::string lastMsg = CurrentRefInfo(rt).MsgText;
  // Records only whether one of the lists answered; a possible and a sure answer both give 1.
  item.ControlListState = spirit.State != 0 || control.State != 0 ? 1 : 0;

  std::string text;
  const TOrder* act = nullptr;
  std::uint8_t level = 0;
  if (spirit.State == 2) {
    if (!spiritMsg.empty()) text = " |- " + spiritMsg;
    act = spirit.Act.get();
  } else if (spirit.State == 1 && control.State == 2) {
    if (!lastMsg.empty()) text = " |- " + lastMsg;
    act = control.Act.get();
  } else if (spirit.State == 1) {
    text = "Возможно"_w;
    if (!spiritMsg.empty()) text += " |- " + spiritMsg;
    act = spirit.Act.get();
    level = 2;
  } else if (control.State != 0) {
    if (control.State == 1) text = "Возможно"_w;
    if (!lastMsg.empty()) text += " |- " + lastMsg;
    act = control.Act.get();
  } else {
    return;
  }
  // The pointer leads into the local answers, which end with this routine. The item record and the
  // finding therefore each get a copy of their own.
  item.ControlListOrder = CopyOrder(act);
  rt.CheckState.ObjectText = text;
  AddError(rt, kGoodsCode, 235, {}, CopyOrder(act), level);
}

// A listed answer records the code with the lookup's act.
void RecordAnswer(TRuntime& rt, TTableAnswer& answer, int code) {
  // The act passes to the finding when there is one. For an unlisted code it is still held by the
  // answer and is released by the next line.
  if (answer.State != 0) AddError(rt, kGoodsCode, code, {}, std::move(answer.Act));
  FreeOrder(answer.Act);
}

// The controls of release for home use; false when the stop flag was raised.
bool CheckHomeUseControls(TReleaseCheck& check, TGtdTovar& item) {
  TRuntime& rt = check.rt;
  // A table whose messages are switched off is not asked and counts as not listing the code, so
  // the result alone does not tell the two cases apart.
  const auto measure = [&](const char* table, int code) {
    if (!IsRefMessageEnabled(rt, table)) return false;
    TTableAnswer answer = Ask(check, item, table);
    const bool listed = answer.State != 0;
    RecordAnswer(rt, answer, code);
    return listed;
  };
  static const struct {
    const char* Table;
    int Code;
  } kBefore[] = {{"Sankontr.dbf", 647}, {"Grosctrl.dbf", 236}, {"soglasov.dbf", 237}, {"clasctrl.dbf", 238}};
  for (const auto& row : kBefore) {
    measure(row.Table, row.Code);
    if (PollAbort(rt)) return false;
  }
  if (IsRefMessageEnabled(rt, "counctrl.dbf")) {
    // A row of group "01" concerns goods of the countries of group 1 only.
    std::string group;
    TTableAnswer answer = AskValue(check, item, "counctrl.dbf", "Group", group);
    group = Trim(group);
    // An empty group keeps the answer, and so does "01" for an origin of group 1. A row of "01"
    // for another origin, or of a group such as "02", is turned into not listed.
    if (!(group.empty() || (group == "01" && item.Origin.Group == 1))) answer.State = 0;
    RecordAnswer(rt, answer, 239);
  }
  if (PollAbort(rt)) return false;
  for (const auto& row : {std::pair{"ecctrl.dbf", 240}, std::pair{"usctrl.dbf", 241}}) {
    measure(row.first, row.second);
    if (PollAbort(rt)) return false;
  }
  // The second table is a fallback: it is asked only when the messages of the first are on and the
  // first did not list the code. One item thus gets 242 or 243, not both.
  if (IsRefMessageEnabled(rt, "costctrl.dbf") && !measure("costctrl.dbf", 242)) measure("cost_an.dbf", 243);
  if (PollAbort(rt)) return false;
  measure("tam_lab.dbf", 244);
  return !PollAbort(rt);
}

// ---- the box-44 requirements --------------------------------------------------------------

// A requirement of a table's answer: its state and act, the document code of
// the row's message or the default.
TDoc44 Requirement(TRuntime& rt, TTableAnswer& answer, std::string_view defaultCode, std::string text = {}) {
  // The document code is derived from the message of the last lookup, so this must run before
  // another table is asked. The act is moved out of the answer, while its state and flags stay
  // readable.
  TDoc44 doc;
  doc.State = answer.State;
  doc.Code = RefMsgDocCode(rt, defaultCode);
  doc.Text2 = std::move(text);
  doc.Order = std::move(answer.Act);
  return doc;
}

// The family of tables of one requirement: a table's answer is taken over
// when the table is the first to list the code, or answers 2, or answers 1
// while the requirement says 0.
bool TakesOver(const TTableAnswer& answer, bool listedSoFar, std::uint8_t state) {
  // Suppose the first table has a row but answers 0: it is taken. A second answering 1 replaces
  // it, a third answering 1 changes nothing, and one answering 2 would win in any case.
  return (answer.RowFound && !listedSoFar) || answer.State == 2 || (answer.State == 1 && state == 0);
}

// One run serves one item. The steps are not independent: some read the item's list as earlier
// steps left it, and two answers are carried from step to step in the fields at the end.
struct TRequirementsRun {
  TReleaseCheck& check;
  TGtdTovar& item;
  TRuntime& rt;

  bool Presented(std::string_view codes) const { return HasPresentedDocVornDoc(rt, check.unit, codes); }
  void RaiseIfPresented(TDoc44& doc, std::string_view codes) const {
    // Only a possible requirement is raised to a sure one by a presented document. States 0 and 2
    // stay as the tables gave them.
    if (doc.State == 1) SetDoc44StateIfPresented(rt, check.unit, doc, codes, 2);
  }

  // 1. Military and dual-use goods.
  void Military() {
    // The setting steers the whole step: 0 skips it, 1 keeps the tariff questions on, 2 reports
    // the code but records the requirement with state 0, and 3 records it as sure without the
    // finding 311.
    const int licMil = rt.GTDSetup.LicMil;
    if (licMil == 0) return;
    std::string category;
    TTableAnswer answer;
    {
      // The inner block ends the switched-off mode right after this lookup, so the tables asked
      // later follow the user's setting again.
      TQuestionsOff off(rt, licMil != 1);
      answer = AskValue(check, item, "LicMilit.dbf", "Kateg", category);
    }
    if (!answer.RowFound) return;
    const bool actLinked = answer.ActLinked;
    TDoc44 doc = Requirement(rt, answer, "01161", category);
    if (licMil != 3) AddError(rt, kGoodsCode, 311, {}, CopyOrder(doc.Order));
    if (licMil == 2) doc.State = 0;
    if (licMil == 3) doc.State = 2;
    // Presented documents decide a possible answer only when the act did not come from the table's
    // act list. 01161 or 01162 raises it to 2; failing that, 01163 lowers it to 0.
    if (doc.State == 1 && !actLinked) {
      RaiseIfPresented(doc, "01161,01162");
      if (doc.State == 1) SetDoc44StateIfPresented(rt, check.unit, doc, "01163", 0);
    }
    item.Docs44.push_back(std::move(doc));
  }

  // A table of one requirement with the default code and the presence list
  // that raises a possible requirement; false when no row lists the code.
  bool Simple(const char* table, const char* defaultCode, const std::string& presence,
              TDoc44* out = nullptr) {
    TTableAnswer answer = Ask(check, item, table);
    // A row is what counts, not the state: a row whose condition is not met still adds a
    // requirement with state 0 and gives true.
    if (!answer.RowFound) return false;
    TDoc44 doc = Requirement(rt, answer, defaultCode);
    if (!presence.empty()) RaiseIfPresented(doc, presence);
    if (out) {
      *out = std::move(doc);
    } else {
      item.Docs44.push_back(std::move(doc));
    }
    return true;
  }

  // 3. Veterinary control.
  void Veterinary() {
    TTableAnswer answer = Ask(check, item, "veterin.dbf");
    if (!answer.RowFound) return;
    TDoc44 doc = Requirement(rt, answer, "01201");
    // The row's own code is added to the fixed ones, so a document the table names specially also
    // counts as presented.
    RaiseIfPresented(doc, "01201,01202,09028," + doc.Code);
    if (doc.State != 0) AddError(rt, kGoodsCode, 690, {}, CopyOrder(doc.Order));
    item.Docs44.push_back(std::move(doc));
  }

  // 5. Licences and the quota of imports; cryptoFound: the cryptography
  // table listed the code.
  void Licences(bool cryptoFound) {
    // Builds one licence requirement out of several tables. The strongest answer supplies the
    // state, code and act, and the search of the licence tables ends at the first sure one.
    TDoc44 doc;
    // An earlier step, such as the cryptography table with its default "10052,01011", may already
    // have left a requirement with this code. It is taken out of the list and continued here, so
    // that the item does not end up with two.
    if (TDoc44* found = FindDoc44(item.Docs44, "01011", kDoc44AnyState, 0)) {
      // The index is worked out first and the entry moved out before the erase, since the pointer
      // leads into the list and is no longer usable afterwards.
      const int index = IndexOfDoc44(item.Docs44, found);
      doc = std::move(*found);
      item.Docs44.erase(item.Docs44.begin() + index);
    } else {
      doc.Code = kLicenceCodes;
    }
    // When the cryptography table listed the code, a licence table is no longer the first to do
    // so, and a row with state 0 cannot replace the earlier answer.
    bool listed = cryptoFound;
    const auto offer = [&](TTableAnswer& answer) {
      if (TakesOver(answer, listed, doc.State)) {
        doc.State = answer.State;
        doc.Code = RefMsgDocCode(rt, kLicenceCodes);
        doc.Order = CopyOrder(answer.Act);
      }
    };
    for (const char* table : {"Lic_IMP.dbf", "Lic_Ozon.dbf", "Li_Waste.dbf"}) {
      if (doc.State == 2) break;
      TTableAnswer answer = Ask(check, item, table);
      offer(answer);
      listed = listed || answer.RowFound;
    }
    // The quota is asked even after a sure licence answer, because its state and act are kept in
    // the item record for themselves.
    TTableAnswer quota = Ask(check, item, "Quot_Imp.dbf");
    quotaAnswer = quota.State;
    if (quota.State != 0) {
      item.QuotaState = quota.State;
      item.QuotaOrder = CopyOrder(quota.Act);
    }
    // Counted before the quota is offered, so the quota takes over only with a sure answer or with
    // a possible one over state 0.
    listed = listed || quota.RowFound;
    if (doc.State != 2) offer(quota);
    // A sure answer becomes a possible one when its codes are all licence codes: "01011" goes down
    // to 1, while "10052,01011" stays at 2 because 10052 is not among them.
    if (doc.State == 2 &&
        ListMatch(doc.Code, kLicenceCodes, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Exact))
      doc.State = 1;
    if (listed) item.Docs44.push_back(std::move(doc));
  }

  // 7. Technical regulations; sets the answer the registrations test.
  void TechnicalRegulations() {
    // The default document depends on the application's date: 01191 up to and including
    // 28.08.2021, 0140? from the next day on.
    const char* defaultCode =
        CompareDateTexts(check.DocDate(), "28.08.2021", TDateOrder::LessOrEqual) ? "01191" : "0140?";
    TTableAnswer first = Ask(check, item, "TSREGULM.DBF");
    TDoc44 doc;
    doc.State = first.State;
    doc.Code = RefMsgDocCode(rt, defaultCode);
    doc.Order = std::move(first.Act);
    bool listed = first.RowFound;
    lastGroupAnswer = quotaAnswer;
    for (const char* table : {"Techregm.dbf", "safe_m.dbf", "sootv_m.dbf"}) {
      if (doc.State == 2) break;
      TTableAnswer answer = Ask(check, item, table);
      lastGroupAnswer = answer.State;
      if (TakesOver(answer, listed, doc.State)) {
        doc.State = answer.State;
        // The code found so far is the default, so a table without a document code in its message
        // keeps the earlier one.
        doc.Code = RefMsgDocCode(rt, doc.Code);
        doc.Order = CopyOrder(answer.Act);
        listed = answer.RowFound;
      }
    }
    RaiseIfPresented(doc, "01191,0140?");
    if (listed) item.Docs44.push_back(std::move(doc));
  }

  // 8, 9. A registration that a document of the technical regulations makes needless.
  void Registration(const char* table, const char* defaultCode, int code, bool reported) {
    TTableAnswer answer = Ask(check, item, table);
    if (!answer.RowFound) return;
    TDoc44 doc = Requirement(rt, answer, defaultCode);
    // Without an answer left by the preceding group the requirement is recorded just as its table
    // gave it, and presented documents are not looked at.
    if (lastGroupAnswer != 0) {
      // It is enough that a needed requirement of the technical regulations is already in the
      // item's list or that such a document is presented. The list is filled by
      // TechnicalRegulations, which therefore has to run first.
      const bool regulated = FindDoc44(item.Docs44, "01191,0140?", kDoc44Needed, 0) != nullptr ||
                             Presented("01191,0140?,01410,01416");
      if (regulated && reported)
        AddError(rt, kGoodsCode, code, {}, CopyOrder(doc.Order));
      else
        RaiseIfPresented(doc, doc.Code);
    }
    item.Docs44.push_back(std::move(doc));
  }

  // 10. Plant health.
  void PlantHealth() {
    TTableAnswer answer = Ask(check, item, "fitosan.dbf");
    if (!answer.RowFound) return;
    TDoc44 doc = Requirement(rt, answer, "01207");
    RaiseIfPresented(doc, "01207,09029," + doc.Code);
    // Tested after the presence check, so the finding is for a requirement that is still only
    // possible; one raised to 2 by a presented document goes without it.
    if (doc.State == 1) AddError(rt, kGoodsCode, 691, {}, CopyOrder(doc.Order));
    item.Docs44.push_back(std::move(doc));
  }

  // 11. The account of marked goods.
  void MarkedAccount() {
    TTableAnswer answer = Ask(check, item, "Mark_acc.dbf");
    if (!answer.RowFound) return;
    const bool actLinked = answer.ActLinked;
    TDoc44 doc = Requirement(rt, answer, "01261", "М"_w);
    if (!actLinked) {
      // A presented 01271 lifts the requirement. The raise on the next line touches only state 1,
      // so a lifted requirement is not brought back.
      if (doc.State != 0) SetDoc44StateIfPresented(rt, check.unit, doc, "01271", 0);
      RaiseIfPresented(doc, doc.Code);
    }
    item.Docs44.push_back(std::move(doc));
  }

  // Left by Licences for TechnicalRegulations, which starts lastGroupAnswer from it.
  std::uint8_t quotaAnswer = 0;
  // Left by TechnicalRegulations for the two registrations, which use it to decide whether
  // documents of the regulations are considered.
  std::uint8_t lastGroupAnswer = 0;
};

}  // namespace

bool CheckReleaseImportControls(TReleaseCheck& check, TGtdTovar& item) {
  TRuntime& rt = check.rt;
  CheckSpiritAndUkraine(check, item);
  if (PollAbort(rt)) return false;
  // The home-use controls run for procedure 40 alone. A false from them means a stop and is passed
  // on at once, before the inspection table is asked.
  if (check.info.Procedure == "40" && !CheckHomeUseControls(check, item)) return false;
  if (IsRefMessageEnabled(rt, "inspect.dbf")) {
    TTableAnswer answer = Ask(check, item, "inspect.dbf");
    // A presented veterinary or plant health document turns the answer into not listed, so 620 is
    // not recorded.
    if (HasPresentedDocVornDoc(rt, check.unit, "01201,09028,01207,09029")) answer.State = 0;
    RecordAnswer(rt, answer, 620);
  }
  return !PollAbort(rt);
}

bool CheckReleaseRequirements(TReleaseCheck& check, TGtdTovar& item) {
  TRuntime& rt = check.rt;
  // The calls below must keep their order: cryptography before licences, licences before the
  // technical regulations, and these before the registrations. The stop flag is polled after each
  // step, and a stop leaves the item's list with the requirements gathered so far.
  TRequirementsRun run{check, item, rt};
  run.Military();
  if (PollAbort(rt)) return false;
  run.Simple("DREVESINA.DBF", "09032", "09032");
  if (PollAbort(rt)) return false;
  run.Veterinary();
  if (PollAbort(rt)) return false;
  // Whether the table had a row is handed to Licences, which goes on with the requirement recorded
  // here.
  const bool cryptoFound = run.Simple("LIC_CRYPT.DBF", "10052,01011", "10052,01011");
  if (PollAbort(rt)) return false;
  run.Licences(cryptoFound);
  if (PollAbort(rt)) return false;
  {
    std::string organ;
    TTableAnswer answer = AskValue(check, item, "Classif.dbf", "Organ", organ);
    if (answer.RowFound) item.Docs44.push_back(Requirement(rt, answer, "0501?", organ));
  }
  if (PollAbort(rt)) return false;
  run.TechnicalRegulations();
  if (PollAbort(rt)) return false;
  run.Registration("Gos_reg.dbf", "01206", 693, true);
  if (PollAbort(rt)) return false;
  // The setting decides only whether 692 may be recorded. With it off, a presented document of the
  // registration itself can still raise the requirement.
  run.Registration("San_epid.dbf", "01205", 692, rt.GTDSetup.SanEpCheckSert);
  if (PollAbort(rt)) return false;
  run.PlantHealth();
  if (PollAbort(rt)) return false;
  run.MarkedAccount();
  return !PollAbort(rt);
}

void CheckReleaseTn2Price(TReleaseCheck& check, TGtdTovar& item) {
  // The price rules live in a shared check that receives the tariff lookup as a function. The
  // lambda fits GetRefValue to that form, with the normal mode fixed and the answer widened to
  // int.
  CheckTn2Price(
      check.rt, check.info, item, kGoodsCode,
      [](TRuntime& r, std::string_view refName, const TGtdTovar& g, std::string_view date,
         std::string_view field, std::string& value, TOrderPtr& order) {
        return static_cast<int>(GetRefValue(r, refName, g, date, field, value, order, kTariffModeNormal));
      });
}

namespace {

// The additional code a wine's price per unit asks, with the finding's code.
std::pair<const char*, int> WineAddCode(const TReleaseCheck& check, const TGtdTovar& item) {
  // The price is the statistical value per unit of the traceability quantity: 100 for 100 units
  // gives 1.0. Without a quantity the whole value serves as the price, which also avoids dividing
  // by zero.
  const double price = item.TraceQty > 0 ? item.StatValue / item.TraceQty : item.StatValue;
  // A price of 1.0 in unit "112" leads to 1110, or to 1190 when a listed country is both origin
  // and dispatch. A price of 2.0, or another unit, leads to 1900.
  if (item.TraceUnit == "112" && price <= 1.1) {
    if (item.Origin.Code == check.info.DispatchCountry.Code && InList(item.Origin.Code, "IT,ES,ZA,CL,US"))
      return {"1190", 595};
    return {"1110", 594};
  }
  return {"1900", 593};
}

}  // namespace

void CheckReleaseAddCode(TReleaseCheck& check, TGtdTovar& item) {
  TRuntime& rt = check.rt;
  std::string listed;
  TOrderPtr act;
  const std::uint8_t answer =
      GetRefValue(rt, "tnved14.dbf", item, check.DocDate(), "Cod4", listed, act, kTariffModeNormal);
  listed = Trim(listed);
  const std::string code = check.Value(kAddCode);
  // A value beginning with "TRU" names pipe groups rather than a code, so it is handled before the
  // answer is looked at and never compared with the box directly. The box code is first turned
  // into its group: an empty box gives 1, a code without a group 4, a wrong group 461.
  if (StartsStr("TRU", listed)) {
    // Pipes: the additional code names the pipe's group.
    if (code.empty()) {
      AddError(rt, kAddCode, 1, {}, std::move(act));
      return;
    }
    const std::string group = Trim(GetRefFieldValue(rt, "Truba4.Dbf", {"Cod4"}, {BoxKey(kAddCode)}, "Cod"));
    if (group.empty())
      AddError(rt, kAddCode, 4);
    else if (!ListMatch(group, listed, BlankCommaSemicolon()))
      AddError(rt, kAddCode, 461, {}, std::move(act));
    return;
  }
  if (answer == 2) {
    // The wine rule below is reached only when the box agrees with the table; a differing code
    // gets 101 and nothing more.
    if (code != listed) {
      AddError(rt, kAddCode, 101, listed, std::move(act));
      return;
    }
    const std::string& goodsCode = item.TnvedCode;
    // Under 220421 the code 9000 is exempt from the price rule, under 220429 the codes 9100 and
    // 9900. Other goods codes end here with no finding.
    const bool wine = (StartsStr("220421", goodsCode) && code != "9000") ||
                      (StartsStr("220429", goodsCode) && !InList(code, "9100,9900"));
    if (!wine) return;
    const auto [required, finding] = WineAddCode(check, item);
    if (code != required) AddError(rt, kAddCode, finding, required, std::move(act));
    return;
  }
  // Goods without a row must leave the box empty. A possible answer gives 1 for an empty box and 4
  // for a filled one, with the table's code as the expected text.
  if (answer == 0 && !code.empty())
    AddError(rt, kAddCode, 589, "<очистить>"_w, std::move(act));
  else if (answer == 1)
    AddError(rt, kAddCode, code.empty() ? 1 : 4, listed, std::move(act));
}

void CheckReleaseDescriptionList(TReleaseCheck& check, TGtdTovar& item) {
  if (check.info.Procedure != "40") return;
  TRuntime& rt = check.rt;
  std::string name;
  TOrderPtr act;
  const std::uint8_t answer =
      GetRefValue(rt, "GR31_dl.dbf", item, check.DocDate(), "NM", name, act, kTariffModeNormal);
  // The answer and a copy of the act are kept in the item record even when messages of this table
  // are switched off; the switch governs only the finding. The copy is needed because the act
  // itself is moved into that finding.
  item.DetailsState = answer;
  item.DetailsOrder = CopyOrder(act);
  if (IsRefMessageEnabled(rt, "GR31_dl.dbf") && answer != 0)
    AddError(rt, "GoodsDescription", 255, Trim(name), std::move(act));
}

}  // namespace ferian
