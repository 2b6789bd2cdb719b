// The box-44 documents a goods item needs by the tariff tables (box 33):
// licences of military and dual-use goods, timber, veterinary, cryptography,
// the conclusion on the purpose of the goods, licences and quotas, plant
// health, technical regulations, state registrations, marking accounts and
// the utilisation fee. Each requirement goes into the item's list (Docs44)
// that box 44 compares with the documents presented; some carry a finding.
#include <string>
#include <tuple>
#include <utility>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/numbers/chartests.h"
#include "checklib/declaration/condition.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsloop.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/tariff/measures.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/currency.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

constexpr const char* kLicenceCodes = "01011,01151,01251";

// A requirement of a table's answer: state, the document code of the row's
// message (or the default), the row's link.
TDoc44 Requirement(TRuntime& rt, TMeasureAnswer& answer, std::string_view defaultCodes) {
  // Call this straight after the lookup: the document code comes from the row message held in the
  // runtime, and another lookup would replace it. The link moves from the answer into the
  // requirement, so findings raised later must copy doc.Order.
  TDoc44 doc;
  doc.State = answer.State;
  doc.Code = RefMsgDocCode(rt, defaultCodes);
  doc.Order = std::move(answer.Link);
  return doc;
}

TDoc44 FixedRequirement(std::string code, std::string title) {
  TDoc44 doc;
  // State 2 makes the document required outright. No table row stands behind it, so it carries no
  // link.
  doc.State = 2;
  doc.Code = std::move(code);
  doc.Text2 = std::move(title);
  return doc;
}

// A column of a record of a reference table; empty when the table, the
// record or the column cannot be read.
std::string RefRecordField(TRuntime& rt, std::string_view tableName, std::int32_t recordNo, std::string_view column) {
  std::string path(tableName);
  TDBFFile* table = nullptr;
  if (!FindReferenceFile(rt, path) || !OpenReference(rt, path, table) || !table) return {};
  // The number is checked against the table's range before the move, so a record number of 0 from
  // a lookup without a match gives an empty text.
  if (recordNo < 1 || recordNo > table->RecordCount() || !table->GoToRecord(recordNo)) return {};
  return table->GetFieldText(column);
}

// Takes the question mode of the tariff lookups to 0 for one lookup and
// gives it back however the lookup ends.
class TNoQuestions {
 public:
  // The mode is saved even when the guard is inactive, so the destructor can restore it without
  // knowing whether it was changed.
  TNoQuestions(TRuntime& rt, bool active) : rt_(rt), saved_(rt.settings.RefAskId) {
    if (active) rt.settings.RefAskId = 0;
  }
  ~TNoQuestions() { rt_.settings.RefAskId = saved_; }
  TNoQuestions(const TNoQuestions&) = delete;
  TNoQuestions& operator=(const TNoQuestions&) = delete;

 private:
  TRuntime& rt_;
  int saved_;
};

// 1. Military and dual-use goods.
void CheckMilitary(TBox33Item& item) {
  // LicMil selects the behaviour: 0 skips the step, 2 records the finding and leaves a requirement
  // of state 0, 3 requires the document without a finding, and other values record the finding and
  // settle an answer of 1 from the item's own data. Questions are allowed only for 1.
  TRuntime& rt = item.rt;
  TGtdTovar& goods = item.goods;
  const int licMil = rt.GTDSetup.LicMil;
  if (licMil == 0) return;
  std::string category;
  TMeasureAnswer answer;
  {
    TNoQuestions noQuestions(rt, licMil != 1);
    answer = ConsultTableValue(item, "LicMilit.dbf", "Kateg", category, TRefGate::Always);
  }
  // Read before any other lookup can replace the details. A choice made by the user is not
  // overruled by the documents found in box 44.
  const bool userChoice = CurrentRefInfo(rt).AnswerChosen;
  TDoc44 doc = Requirement(rt, answer, "01161");
  doc.Text2 = category;
  if (!answer.Listed) return;
  // The finding gets a copy because the requirement keeps its own link when it moves into Docs44.
  if (licMil != 3) AddError(rt, "G33", 311, {}, CopyOrder(doc.Order));
  if (licMil == 2) {
    doc.State = 0;
  } else if (licMil == 3) {
    doc.State = 2;
  } else if (doc.State == 1) {
    // An answer of 1 is settled in order: a row quantity makes it 2; otherwise 01161 or 01162 in
    // box 44 makes it 2 and 01163 makes it 0. If it is still 1, HasG331 makes it 0.
    if (goods.HasRowQuantity) {
      doc.State = 2;
    } else {
      if (!userChoice) {
        MarkDoc44GTD(item, doc.State, "01161,01162", 2);
        if (doc.State == 1) MarkDoc44GTD(item, doc.State, "01163", 0);
      }
      if (doc.State == 1 && goods.HasG331) doc.State = 0;
    }
  }
  goods.Docs44.push_back(std::move(doc));
}

// 2. Timber.
void CheckTimber(TBox33Item& item) {
  TRuntime& rt = item.rt;
  TMeasureAnswer answer = ConsultTable(item, "DREVESINA.DBF", TRefGate::Always);
  if (!answer.Listed) return;
  // The row number is taken while this lookup is the latest one; the group is read from the same
  // row further down.
  const std::int32_t recordNo = CurrentRefInfo(rt).FirstRow;
  TDoc44 doc = Requirement(rt, answer, "09032");
  if (doc.State == 1) MarkDoc44GTD(item, doc.State, "09032", 2);
  item.goods.Docs44.push_back(std::move(doc));
  const std::string group = RefRecordField(rt, "DREVESINA.DBF", recordNo, "GR31");
  // Only the first two characters after trimming are kept, so " 1012" gives "10". An unreadable
  // record gives an empty group.
  item.loop.Work.TimberGroup = Trim(group).substr(0, 2);
}

// 3. Veterinary control on import.
void CheckVeterinary(TBox33Item& item) {
  TRuntime& rt = item.rt;
  TMeasureAnswer answer = ConsultTable(item, "veterin.dbf", TRefGate::Always);
  if (!answer.Listed) return;
  TDoc44 doc = Requirement(rt, answer, "01201");
  // The code named by the table row joins the fixed ones, so a document that only this row asks
  // for also turns a possible requirement into a definite one.
  if (doc.State == 1) MarkDoc44GTD(item, doc.State, "01201,01202,09028," + doc.Code, 2);
  if (doc.State != 0) AddError(rt, "G33", 690, {}, CopyOrder(doc.Order));
  // A listed code leaves a requirement even with state 0. CheckExportDocuments looks for this
  // record and may raise it.
  item.goods.Docs44.push_back(std::move(doc));
}

// 4. Cryptography; true when the table lists the code.
bool CheckCryptography(TBox33Item& item) {
  TRuntime& rt = item.rt;
  TMeasureAnswer answer = ConsultTable(item, "LIC_CRYPT.DBF", TRefGate::Always);
  // The result tells CheckLicences on import that a table has already listed the code, so the
  // first licence table cannot take the record over merely by listing it.
  if (!answer.Listed) return false;
  TDoc44 doc = Requirement(rt, answer, "10052,01011");
  if (doc.State == 1) MarkDoc44GTD(item, doc.State, "10052,01011", 2);
  item.goods.Docs44.push_back(std::move(doc));
  return true;
}

// 5. The conclusion on the purpose of the goods: the footnote number that
// ends the nomenclature text of the code.
void CheckPurposeConclusion(TBox33Item& item) {
  const std::string& text = item.goods.TnvedText;
  if (text.size() <= 3) return;
  // The last three characters hold a note of one or two digits. "... 12)" stays "12)", while "...
  // 3)" first yields " 3)" and loses its leading blank.
  std::string note = text.substr(text.size() - 3);
  if (!IsDigitChar(note[0])) note.erase(0, 1);
  if (note.back() != ')') return;
  if (!IsFloatText(note.substr(0, note.size() - 1), TFraction::Allowed)) return;
  // These four notes need no conclusion, so the step ends here for them.
  if (InExactListGTD(note, "1),2),7),11)")) return;
  // The scan runs backwards from the third character from the end, which leaves out the closing
  // bracket of the note itself. Meeting "(" first means the number closes a bracketed phrase, as
  // in "(3)", and is no footnote. Meeting ")" first means the earlier brackets are complete.
  for (std::size_t i = text.size() - 3 + 1; i-- > 0;) {
    if (text[i] == ')') break;
    if (text[i] == '(') return;
  }
  const bool import = item.Import();
  std::string code;
  // A note without its own branch, such as "15)", falls to 05023 in both directions. Note "10)"
  // gives no document on import but 05025 on export, and notes 3 to 6, 12 and 14 matter on import
  // only.
  if (import) {
    if (note == "3)") code = "05019";
    else if (note == "4)") code = "05020";
    else if (note == "5)") code = "05022";
    else if (note == "6)") code = "05024";
    else if (note == "12)") code = "05026";
    else if (note == "14)") code = "05027";
    else if (note == "8)" || note == "9)") code = "05025";
    else if (note == "13)") code = "05028";
    else if (note != "10)") code = "05023";
  } else {
    if (InExactListGTD(note, "8),9),10)"))
      code = "05025";
    else if (note == "13)") code = "05028";
    else if (!InExactListGTD(note, "3),4),5),6),12),14)"))
      code = "05023";
  }
  if (!code.empty())
    item.goods.Docs44.push_back(FixedRequirement(code, "Заключение о целевом назначении товара"_w));
  // This comes on top of the conclusion and is reached only when the text ends in an accepted
  // footnote. Note "10)" can therefore still lead to it although it gives no code.
  if (import && IsIndustrialAssembly(text))
    item.goods.Docs44.push_back(FixedRequirement("05996", "Соглашение о ввозе товаров для промышленной сборки"_w));
}

// One record for a family of tables: a table takes the record over when it
// is the first to list the code, or answers 2, or answers 1 while the record
// says 0.
struct TMergedRequirement {
  TDoc44 Doc;
  // Decides whether the record is kept at the end, which state alone cannot tell: a listed code
  // may have state 0.
  bool ListedSoFar = false;

  // State 2 cannot be raised further, so callers stop consulting the remaining tables of the
  // family.
  bool Open() const { return Doc.State < 2; }
  // The table's answer, right after its lookup; true when it took the record over.
  bool Offer(TRuntime& rt, TMeasureAnswer& answer, std::string_view familyCodes, const TOrder* link) {
    // With successive answers 0 (listed), 1, 1 and 2, the first, second and fourth take the record
    // over. The third does not, so the link and codes of the earlier 1 stay.
    const bool take = (answer.Listed && !ListedSoFar) || answer.State == 2 || (answer.State == 1 && Doc.State == 0);
    if (take) {
      Doc.State = answer.State;
      Doc.Code = RefMsgDocCode(rt, familyCodes);
      // The link is copied, so the caller's answer keeps its own and may use or free it
      // afterwards.
      Doc.Order = CopyOrder(link);
    }
    ListedSoFar = ListedSoFar || answer.Listed;
    return take;
  }
};

// 6. Licences and quotas.
void CheckLicences(TBox33Item& item, bool cryptoListed) {
  TRuntime& rt = item.rt;
  TGtdTovar& goods = item.goods;
  TMergedRequirement merged;
  bool existing = false;
  // An earlier requirement for 01011 is taken out of the list and built upon, so that the licence
  // tables add to one record instead of creating a second. It is moved out before the erase
  // because found points into the vector.
  if (TDoc44* found = FindDoc44(goods.Docs44, "01011", kDoc44AnyState, 0)) {
    const int index = IndexOfDoc44(goods.Docs44, found);
    merged.Doc = std::move(*found);
    goods.Docs44.erase(goods.Docs44.begin() + index);
    existing = true;
  } else {
    merged.Doc.Code = kLicenceCodes;
  }
  const auto consult = [&](std::string_view table) {
    if (!merged.Open()) return;
    TMeasureAnswer answer = ConsultTable(item, table, TRefGate::Always);
    merged.Offer(rt, answer, kLicenceCodes, answer.Link.get());
  };
  if (!item.Import()) {
    // On export the record found above counts as already listed, so a licence table replaces it
    // only with a higher answer.
    merged.ListedSoFar = existing;
    if (merged.Open()) {
      TMeasureAnswer answer = ConsultTable(item, "Lic_EXP.dbf", TRefGate::Always);
      // For goods of Russian origin with document 06011 presented, a definite answer under this
      // act is treated as if the table did not list the code. Clearing both fields matters, since
      // Offer would still take the record over on either of them.
      if (answer.State == 2 && answer.Link && answer.Link->Code == "22ps0312" && goods.Origin.Code == "RU" &&
          HasDoc44GTD(item, "06011", false)) {
        answer.State = 0;
        answer.Listed = false;
      }
      merged.Offer(rt, answer, kLicenceCodes, answer.Link.get());
    }
    {
      TMeasureAnswer quota = ConsultTable(item, "Quoted.dbf", TRefGate::Always);
      // The quota result is stored on the goods item as well as in the licence record. The record
      // receives a copy of the link because the item keeps the original.
      goods.QuotaState = quota.State;
      goods.QuotaOrder = std::move(quota.Link);
      // The export quota is asked whatever the licence tables said, and its
      // answer 2 takes the record over even from a licence answering 2: the
      // quota row's act is the one box 44 must show.
      if (quota.State == 2 || (quota.State == 1 && merged.Doc.State == 0)) {
        merged.Doc.State = quota.State;
        merged.Doc.Code = RefMsgDocCode(rt, kLicenceCodes);
        merged.Doc.Order = CopyOrder(goods.QuotaOrder);
      }
      merged.ListedSoFar = merged.ListedSoFar || quota.Listed;
    }
    // Both calls do nothing once the licence or quota answer has reached 2.
    consult("Lic_Ozon.dbf");
    consult("Lic_Dubl.dbf");
  } else {
    merged.ListedSoFar = cryptoListed;
    consult("Lic_IMP.dbf");
    consult("Lic_Ozon.dbf");
    consult("Li_Waste.dbf");
    // The import quota is consulted even when a licence table has answered 2, because the item's
    // quota state has to be set too.
    TMeasureAnswer quota = ConsultTable(item, "Quot_Imp.dbf", TRefGate::Always);
    std::uint8_t state = quota.State;
    // A quota state of 2 already on the item stands together with its link, and the table's own
    // answer cannot lower it.
    if (goods.QuotaState == 2) {
      state = 2;
    } else {
      // The operand kinds belong to the quota lookup, so they are read before the box check that
      // follows.
      goods.QuotaByCountry = CurrentRefInfo(rt).HasOperandKind(kCondKindOrigin) ? 1 : 0;
      // A true result for G39 turns a possible quota into a definite one; an answer of 0 is left
      // alone.
      if (state != 0 && CheckRequiredBoxes(rt, false, {"G39"}, 0, 0, nullptr)) state = 2;
      if (state == 2 || (state == 1 && goods.QuotaState == 0)) {
        goods.QuotaState = state;
        goods.QuotaOrder = CopyOrder(quota.Link);
      }
    }
    // The quota table lists like every table before it; its answer 2 counts
    // as listed too.
    merged.ListedSoFar = merged.ListedSoFar || quota.Listed || state == 2;
    // Unlike on export, a licence record that already says 2 is not replaced by the quota.
    if (merged.Open() && (state == 2 || (state == 1 && merged.Doc.State == 0))) {
      merged.Doc.State = state;
      merged.Doc.Code = RefMsgDocCode(rt, kLicenceCodes);
      // The link comes from the goods item, not from this answer, since the state may have been
      // settled before this lookup.
      merged.Doc.Order = CopyOrder(goods.QuotaOrder);
    }
    FreeOrder(quota.Link);
    // A definite licence that names only the general codes drops to 1 unless the quota is
    // definite. A record with codes "01011,01151,01251" and state 2 ends as 1; one naming another
    // code stays 2.
    if (merged.Doc.State == 2 && goods.QuotaState != 2 &&
        ListMatch(merged.Doc.Code, kLicenceCodes, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Exact))
      merged.Doc.State = 1;
  }
  // The condition is listing, not state, so a code that is listed but not subject to a licence
  // still leaves a record of state 0.
  if (merged.ListedSoFar) goods.Docs44.push_back(std::move(merged.Doc));
}

// 7. The documents of export.
void CheckExportDocuments(TBox33Item& item) {
  TRuntime& rt = item.rt;
  TGtdTovar& goods = item.goods;
  // Veterinary export: the import's requirement, or a new one.
  TDoc44* vet = FindDoc44(goods.Docs44, "01201", kDoc44AnyState, 0);
  // CheckVeterinary has run before for both directions. If it left a definite requirement, the
  // export table is not consulted.
  if (!vet || vet->State != 2) {
    TMeasureAnswer answer = ConsultTable(item, "veterin_ex.dbf", TRefGate::Always);
    if (answer.Listed) {
      if (!vet) {
        TDoc44 doc;
        doc.Code = "01201";
        goods.Docs44.push_back(std::move(doc));
        // The pointer leads into the vector, so nothing more may be added to Docs44 until the last
        // use of vet below.
        vet = &goods.Docs44.back();
      }
      // The export row replaces state, code and link only when it raises the requirement; an
      // earlier 1 is kept against a new 1.
      if (answer.State == 2 || (answer.State == 1 && vet->State == 0)) {
        vet->State = answer.State;
        vet->Code = RefMsgDocCode(rt, vet->Code);
        vet->Order = CopyOrder(answer.Link);
      }
      if (vet->State == 1) MarkDoc44GTD(item, vet->State, "01201,01202,09028," + vet->Code, 2);
      // The finding carries the link of the export row even when the requirement has kept the link
      // of the earlier one.
      if (vet->State != 0) AddError(rt, "G33", 690, {}, CopyOrder(answer.Link));
    }
    FreeOrder(answer.Link);
  }
  // Leaving early is enough here: CheckRequirementsBox33 polls again after this step and reports
  // the stop.
  if (PollAbort(rt)) return;
  // Plant health.
  {
    TMeasureAnswer answer = ConsultTable(item, "fitosan.dbf", TRefGate::Always);
    if (answer.Listed) {
      TDoc44 doc = Requirement(rt, answer, "01207");
      if (doc.State != 0) {
        // On export, plant health never becomes definite: an answer of 2 is lowered to 1, and the
        // finding appears only when box 44 lacks the document.
        doc.State = 1;
        if (!HasDoc44GTD(item, doc.Code, true)) AddError(rt, "G33", 691, {}, CopyOrder(doc.Order));
      }
      goods.Docs44.push_back(std::move(doc));
    }
  }
  if (PollAbort(rt)) return;
  // Radio-electronic means, resources.
  for (const auto& [table, code] : {std::pair{"radiosf.dbf", "01999"}, std::pair{"resurs.dbf", "10023"}}) {
    TMeasureAnswer answer = ConsultTable(item, table, TRefGate::Always);
    if (answer.Listed) goods.Docs44.push_back(Requirement(rt, answer, code));
    if (PollAbort(rt)) return;
  }
}

// Whether a conformity document of a technical regulation is required or presented.
bool HasTechRegDocument(TBox33Item& item) {
  // A requirement still needed in the list counts as much as a document presented. The presented
  // codes include 01410 and 01416, which the first search does not cover.
  return FindDoc44(item.goods.Docs44, "01191,0140?", kDoc44Needed, 0) != nullptr ||
         HasDoc44GTD(item, "01191,0140?,01410,01416", true);
}

// 8. The documents of import.
void CheckImportDocuments(TBox33Item& item) {
  TRuntime& rt = item.rt;
  TGtdTovar& goods = item.goods;
  // Classifier of goods under the control of an authority.
  {
    std::string organ;
    TMeasureAnswer answer = ConsultTableValue(item, "Classif.dbf", "Organ", organ, TRefGate::Always);
    if (answer.Listed) {
      TDoc44 doc = Requirement(rt, answer, "0501?");
      doc.Text2 = organ;
      goods.Docs44.push_back(std::move(doc));
    }
  }
  if (PollAbort(rt)) return;
  // Technical regulations: Techregm.DBF and its chain.
  bool underTechReg = false;
  {
    TMergedRequirement merged;
    TMeasureAnswer answer = ConsultTable(item, "Techregm.DBF", TRefGate::Always);
    const bool before = CompareDateTexts(item.DeclDate, "28.08.2021", TDateOrder::LessOrEqual);
    // The date only chooses the default. A code named by the row's message takes precedence, and
    // the chosen code is passed on as the default of the chain tables.
    merged.Doc = Requirement(rt, answer, before ? "01191" : "0140?");
    merged.ListedSoFar = answer.Listed;
    bool chainConsulted = false;
    std::uint8_t lastChainAnswer = 0;
    for (const char* table : {"Safe_m.dbf", "Sootv_m.dbf", "SafeFire.dbf", "Tsregulm.dbf"}) {
      if (!merged.Open()) break;
      TMeasureAnswer chain = ConsultTable(item, table, TRefGate::Always);
      chainConsulted = true;
      lastChainAnswer = chain.State;
      const std::string codes = merged.Doc.Code;
      const bool listedBefore = merged.ListedSoFar;
      // A table that takes the record over also replaces the listing flag with its own, where
      // Offer would have combined the two.
      if (merged.Offer(rt, chain, codes, chain.Link.get()))
        merged.ListedSoFar = chain.Listed;
      else
        merged.ListedSoFar = listedBefore;
    }
    // Once the chain has been consulted, its last answer decides alone. Techregm.DBF answering 1
    // and the four tables 0 gives false, although the record still says 1. When Techregm.DBF
    // answers 2, the chain is skipped and the result is true.
    underTechReg = chainConsulted ? lastChainAnswer != 0 : merged.Doc.State != 0;
    if (merged.Doc.State == 1) MarkDoc44GTD(item, merged.Doc.State, "01191,0140?", 2);
    if (merged.ListedSoFar) {
      // Only these procedures put the requirement into the list. Under the others, a non-zero
      // answer gives finding 320, and only when no conformity document is presented.
      if (InExactListGTD(item.Procedure(), "40,78,90,94")) {
        goods.Docs44.push_back(std::move(merged.Doc));
      } else if (merged.Doc.State != 0 && !HasDoc44GTD(item, "01191,0140?,01416", true)) {
        AddError(rt, "G33", 320, {}, CopyOrder(merged.Doc.Order));
      }
    }
  }
  if (PollAbort(rt)) return;
  // State registration and sanitary control.
  for (const auto& [table, defaultCode, code] :
       {std::tuple{"Gos_reg.dbf", "01206", 693}, std::tuple{"San_epid.dbf", "01205", 692}}) {
    TMeasureAnswer answer = ConsultTable(item, table, TRefGate::Always);
    if (answer.Listed) {
      TDoc44 doc = Requirement(rt, answer, defaultCode);
      // Registration is always weighed against the conformity document; the sanitary check only
      // when SanEpCheckSert is on.
      const bool asked = code == 693 || rt.GTDSetup.SanEpCheckSert;
      // When the goods fall under a regulation and its document is required or presented, the
      // finding is recorded and the state stays as the table gave it. Otherwise a possible
      // requirement becomes definite if its document is in box 44.
      if (underTechReg && asked && HasTechRegDocument(item))
        AddError(rt, "G33", code, {}, CopyOrder(doc.Order));
      else if (doc.State == 1)
        MarkDoc44GTD(item, doc.State, doc.Code, 2);
      goods.Docs44.push_back(std::move(doc));
    }
    if (PollAbort(rt)) return;
  }
  // Plant health.
  {
    TMeasureAnswer answer = ConsultTable(item, "fitosan.dbf", TRefGate::Always);
    if (answer.Listed) {
      TDoc44 doc = Requirement(rt, answer, "01207");
      if (doc.State == 1) MarkDoc44GTD(item, doc.State, "01207,09029," + doc.Code, 2);
      // Tested after the search in box 44, so the finding is left for an answer that is still only
      // possible. A presented document or a table answer of 2 gives none.
      if (doc.State == 1) AddError(rt, "G33", 691, {}, CopyOrder(doc.Order));
      goods.Docs44.push_back(std::move(doc));
    }
  }
  if (PollAbort(rt)) return;
  // Marking accounts.
  {
    TMeasureAnswer answer = ConsultTable(item, "Mark_acc.dbf", TRefGate::Always);
    const bool userChoice = CurrentRefInfo(rt).AnswerChosen;
    if (answer.Listed) {
      TDoc44 doc = Requirement(rt, answer, "01261");
      doc.Text2 = "М"_w;
      // Without a user's choice box 44 decides: 01271 sets the state to 0, which the next test
      // turns into a definite requirement for 01271. Otherwise the row's own document turns 1 into
      // 2.
      if (!userChoice) {
        if (doc.State != 0) MarkDoc44GTD(item, doc.State, "01271", 0);
        if (doc.State == 1) MarkDoc44GTD(item, doc.State, doc.Code, 2);
      }
      // With answer 1 and neither document presented, procedure "40" keeps the state 1 and the
      // row's code, while procedure "96" ends with 01271 required.
      if (doc.State == 0 || (doc.State == 1 && item.Procedure() == "96")) {
        doc.State = 2;
        doc.Code = "01271";
        // The link belongs to the row that asked for the marking document and does not apply to
        // 01271.
        FreeOrder(doc.Order);
      }
      goods.Docs44.push_back(std::move(doc));
    }
  }
  if (PollAbort(rt)) return;
  // Utilisation fee.
  TGoodsWork& work = item.loop.Work;
  if (work.UtilFeeState != 0) {
    TDoc44 doc;
    doc.State = work.UtilFeeState;
    doc.Code = "10064";
    doc.Order = CopyOrder(work.UtilFeeLink);
    if (doc.State == 1) MarkDoc44GTD(item, doc.State, "10064", 2);
    goods.Docs44.push_back(std::move(doc));
  }
  // The requirement has its own copy, so the working link is released whether or not a fee
  // requirement was added.
  FreeOrder(work.UtilFeeLink);
}

}  // namespace

// The order matters: the licence step builds on the cryptography result, and the export step on
// the veterinary requirement. The purpose conclusion consults no table, so no poll follows it.
bool CheckRequirementsBox33(TBox33Item& item) {
  TRuntime& rt = item.rt;
  CheckMilitary(item);
  if (PollAbort(rt)) return false;
  CheckTimber(item);
  if (PollAbort(rt)) return false;
  CheckVeterinary(item);
  if (PollAbort(rt)) return false;
  const bool cryptoListed = CheckCryptography(item);
  if (PollAbort(rt)) return false;
  CheckPurposeConclusion(item);
  CheckLicences(item, cryptoListed);
  if (PollAbort(rt)) return false;
  if (!item.Import())
    CheckExportDocuments(item);
  else
    CheckImportDocuments(item);
  // The last poll also covers the export and import steps, which return early on a stop without
  // reporting it.
  return !PollAbort(rt);
}

}  // namespace ferian
