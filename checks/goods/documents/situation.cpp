// The documents that the declaration's situation requires of a goods item in
// box 44: a fixed sequence of rules, each deciding from the declaration data
// and the goods item whether a document kind must appear among the item's
// box-44 records, and recording a finding on box "44" when it does not. The
// rules of one form (a condition, a code pattern, a finding) are rows of one
// table; the others are routines of their own, called from their rows.
#include <string>
#include <string_view>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/goods/pricelimits.h"
#include "checklib/tariff/tarifflookup.h"
#include "checks/goods/documents/docs44.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/other/codemasks.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/adderror.h"
#include "core/findings/checkdoc.h"
#include "core/findings/checkstate.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

using docs44::In;

// What the rules of one goods item share.
struct TSituation {
  // The rules write through these references into the unit, the goods item and the check state, so
  // what one rule stores there is seen by the rules after it. The structure lives for one call of
  // CheckSituationDocsGTD.
  TRuntime& rt;
  TGtdUnit& unit;
  TGtdInfo& info;
  TGtdTovar& goods;
  TDocs44Search docs;
  // InvoiceRule reads this to drop its level 2 finding, so the contract row has to run before the
  // invoice row.
  bool ownership = false;  // rule 3 found a document of ownership
  // Amounts of the linked value declaration, filled by ValueDeclarationRule and left at zero when
  // there is no usable record. FreightRule and InsuranceRule depend on them and must come later in
  // the table.
  double d15 = 0, d17 = 0, d18 = 0, d19 = 0;

  bool Import() const { return info.Direction == "ИМ"_w; }
  const std::string& proc() const { return info.Procedure; }
  const std::string& prev() const { return info.PrevProcedure; }
  const std::string& type() const { return info.DeclType; }
  const std::string& feat3() const { return info.DealNature; }
  const std::string& feat2() const { return info.DealFeature; }
  const std::string& feature() const { return goods.FeatureCode; }
  bool ProcOrPrev(std::string_view list) const { return In(proc(), list) || In(prev(), list); }
  // True when none of the item's own box-44 records matches. The bits tell whether codes is one
  // pattern or a comma-separated list, so a list needs kDocs44CodeList; a field given as well must
  // match in the same record.
  bool Missing(std::string_view codes, int bits = kDocs44Exact, std::string_view field = {},
               std::string_view pattern = {}) const {
    return !docs.Has(codes, bits, field, pattern);
  }
  // The kinds of the first transport record (box 25, else box 26).
  std::string TransportKinds() const { return GetTransportKinds(unit.Table(TGtdTable::Trans), ""); }
  void Finding(int code, std::string_view extra, std::uint8_t level = 0, TOrderPtr link = nullptr) const {
    AddError(rt, "44", code, extra, std::move(link), level);
  }
  // The object text goes into the shared check state before the finding is added and is not
  // cleared afterwards. Rules without a text therefore pass {}, which selects this overload and
  // wipes what an earlier rule left.
  void Finding(std::string_view objectText, int code, std::string_view extra, std::uint8_t level = 0,
               TOrderPtr link = nullptr) const {
    rt.CheckState.ObjectText = std::string(objectText);
    Finding(code, extra, level, std::move(link));
  }
};

const char* const kNeeded = "необходимый документ"_w;

// ---- the rules of their own ----

// Rule 3: the contract, or the document that gives the right to the goods.
void ContractRule(TSituation& s) {
  const std::string contractMissing = "03011 № Контракта(договора) от XX-XX-XXXX"_w;
  if (const int contract = s.docs.Find("03011")) {
    // This return comes before the contract text is stored, so for these declaration types with
    // transport kinds 71 or 72 Box44ContractText stays empty, as the entry function set it.
    if (In(s.type(), "ВТД,ДВД"_w) && In(s.TransportKinds(), "71,72")) return;
    s.unit.Box44ContractText = s.docs.FieldOf(contract, "G442");
    const std::string date = s.docs.FieldOf(contract, "G443");
    // Number 15 with date 01.02.2024 gives "15 ОТ 01.02.2024"; without a date the number stands
    // alone.
    if (!date.empty()) s.unit.Box44ContractText += " ОТ "_w + date;
    // The search resumes behind the first contract, so a hit here is a further 03011 record of the
    // same goods item. It is reported at level 1 and does not change the stored contract text.
    if (const int second = s.docs.Find("03011", kDocs44Exact, {}, {}, contract)) {
      TRecordKeeper keep(s.docs.Table());
      // The further record is current while its finding is added, and the keeper then restores the
      // position.
      s.docs.Table()->GoToRecord(second);
      s.rt.CheckState.GoodsLabel = s.docs.LabelOf(second);
      AddError(s.rt, "G442", 740, {}, nullptr, 1);
      // Without this the label would stick to the findings of later rules, which concern the goods
      // item as a whole.
      s.rt.CheckState.GoodsLabel.clear();
    }
  } else if (const int other = s.docs.Find("03012")) {
    // A 03012 record without any 03011 is taken as a contract under a wrong code. The finding is a
    // level 2 remark on that record, and the missing contract itself is not reported.
    TRecordKeeper keep(s.docs.Table());
    s.docs.Table()->GoToRecord(other);
    s.rt.CheckState.GoodsLabel = s.docs.LabelOf(other);
    s.rt.CheckState.ObjectText = "контракт, возможно указан неверный код вида док-та"_w;
    AddError(s.rt, "G441", 205, "03011", nullptr, 2);
    s.rt.CheckState.GoodsLabel.clear();
  } else if (!s.Missing("03031")) {
    // A contract number record (03031) implies a contract, so its presence without one is reported
    // whatever the nature of the deal.
    s.Finding({}, 279, contractMissing);
  } else if (!In(s.feat3(), "019,024,028,029,038,039,048,049,05?,060") && s.type() != "НВТ"_w) {
    // Natures outside the list need a contract, unless the declaration type is НВТ. What falls
    // through to the next branch may show a document of ownership instead.
    s.Finding({}, 279, contractMissing);
  } else if (!s.Missing("03013,03014,03999", kDocs44CodeList)) {
    s.ownership = true;
  } else {
    // Natures 028, 05? and 060 get level 2 here and the others level 0, so the same gap weighs
    // differently by nature.
    s.Finding({}, 279, "03XXX № документа на право владения товаром от XX-XX-XXXX"_w,
              In(s.feat3(), "028,05?,060") ? 2 : 0);
  }
}

// Rule 4: the invoice.
void InvoiceRule(TSituation& s) {
  // Procedure 80 and these declaration types need no invoice at all, unlike the exempt cases
  // below, which may still get a remark.
  if (s.proc() == "80" || In(s.type(), "ВТД,ДВД,ПТД,ПКТ,ППК"_w)) return;
  if (!s.Missing("04021,04022,04025", kDocs44CodeList)) return;
  // Exempt deals get only a level 2 finding, and none when the contract rule has found a document
  // of ownership. Nature 028 without invoice or ownership document is thus reported at level 2,
  // while a deal that is not exempt gets level 0.
  const bool exempt = In(s.feat3(), "028,05?,060") || In(s.proc(), "23,31,53,60,93,94");
  if (!exempt)
    s.Finding({}, 281, IsFeatureCodeListA(s.feat3()) ? "04025 № Счета-проформы от XX-XX-XXXX"_w
                                                     : "04021 № Счета(инвойса) от XX-XX-XXXX"_w);
  else if (!s.ownership)
    s.Finding({}, 281, "04021 № Счета(инвойса) от XX-XX-XXXX"_w, 2);
}

// The goods record of the linked value declaration for the goods item, when
// it declares the method of valuation 1.
TDBFFile* LinkedValueRecord(TSituation& s) {
  // Relies on the link set by ValueDeclarationRule for this goods item; before that row has run it
  // is null and so is the result. The value and the intellectual-property rules both read through
  // here.
  TCheckDoc* linked = s.unit.Box44LinkedDts;
  if (!linked || !linked->Tables) return nullptr;
  TDBFFile* values = s.unit.LinkedDtsIndex().GoodsRow(linked, s.goods.GoodsNo);
  if (!values) return nullptr;
  auto field = [&](std::string_view name) { return Trim(GetRowFieldValue(*values, name, "")); };
  // Either field may declare method 1. For any other method the record is withheld, so callers see
  // no amounts rather than amounts of another kind.
  return field("NMET") == "1" || field("NMET6") == "1" ? values : nullptr;
}

// Rule 5: the amounts of the linked value declaration.
void ValueDeclarationRule(TSituation& s) {
  // The zeros matter when no record is found: the freight and insurance rules take them as "no
  // such cost declared".
  s.d15 = s.d17 = s.d18 = s.d19 = 0;
  // The link is kept on the unit rather than in the situation, and is reset to null when the unit
  // has no document.
  s.unit.Box44LinkedDts = s.unit.Doc ? s.unit.LinkedDtsIndex().Find(s.goods.GoodsNo, kDtsOrderFirst) : nullptr;
  if (TDBFFile* values = LinkedValueRecord(s)) {
    auto amount = [&](std::string_view name) {
      return TextToFloat(values->GetFieldText(name));
    };
    s.d15 = amount("D15");
    s.d17 = amount("D17");
    s.d18 = amount("D18");
    s.d19 = amount("D19");
  }
}

// Rule 6: the freight invoice.
void FreightRule(TSituation& s) {
  // Transport kind 90 in box 25, or a freight invoice already present, ends the rule for both
  // findings below.
  if (GetTransportKinds(s.unit.Table(TGtdTable::Trans), "25") == "90" || !s.Missing("04031")) return;
  const char* text = "04031 № Счета за перевозку(погрузку) от XX-XX-XXXX"_w;
  // A positive D17 gives level 0; when only D18 is positive the level is 2. With D17 = 0 and D18 =
  // 1200 the sum passes the test and the finding gets level 2.
  if (s.d17 + s.d18 > 0)
    s.Finding({}, 280, text, s.d17 > 0 ? 0 : 2);
  else if (s.Import() && In(s.info.DeliveryTermsCode, "EXW,FCA,FAS,FOB"))
    s.Finding({}, 376, text);
}

// Rule 7: the insurance invoice.
void InsuranceRule(TSituation& s) {
  // Any one of the three codes satisfies the rule, and without a declared D19 nothing is asked
  // for.
  if (s.d19 > 0 && s.Missing("04111,04113,04115", kDocs44CodeList))
    s.Finding({}, 290, "04111 № Счета за страхование груза от XX-XX-XXXX"_w);
}

// Rule 8: the unique number of the contract (the deal passport before 01.03.2018).
void ContractNumberRule(TSituation& s) {
  // The amounts are computed before the exits below, so the log line about a missing dollar rate
  // can appear even for a deal that needs no number.
  const TContractAmounts amounts = ContractAmountsGTD(s.rt, s.info);
  if (s.proc() == "80" || !s.info.PaidContract || !DealNeedsContractNumberGTD(s.info, amounts)) return;
  if (In(s.feat3(), "011,019,028,05?,060") || In(s.type(), "ЗПК,ППК,ЗПЗ,НВТ"_w) || s.feature() == "010") return;
  // The amounts tell which wording fits the date. Trim removes the trailing blank that remains
  // when no contract number is declared.
  const std::string text = Trim((amounts.DealPassport ? "номер паспорта сделки "_w : "уникальный номер контракта "_w) +
                                s.info.ContractNumber);
  if (s.Missing("03031")) s.Finding(kNeeded, 205, "03031 "_w + text);
}

// Rule 9: the transfer of intellectual-property rights.
void IntellectualPropertyRule(TSituation& s) {
  const char mark = s.goods.MarkLetter;
  // Bits equal to 8 demand the document whatever the mark letter, and bits equal to 4 switch the
  // letter off. With bits 4 and mark W the need can still arise from a positive D15 below. The
  // index 0 takes the one byte of the converted letter, which compares with a char.
  bool needed = s.goods.TradeMarkBits == 8 ||
                (s.goods.TradeMarkBits != 4 && (mark == 'W' || mark == "И"_w[0]));
  if (!needed)
    if (TDBFFile* values = LinkedValueRecord(s))
      needed = TextToFloat(values->GetFieldText("D15")) > 0;
  // Emptied first so that an item needing no document does not keep an older code. Afterwards it
  // holds either the code found in box 44 or the expected code pattern.
  s.goods.IpRightsDocCode.clear();
  // Both groups of codes are accepted on any date; the declaration date only chooses which group
  // the finding names.
  if (const int found = s.docs.Find("03021,03022,14010,14020,14030", kDocs44CodeList)) {
    s.goods.IpRightsDocCode = s.docs.FieldOf(found, "G441");
    // For mark L it is the presence of a rights document that is reported, not its absence.
    if (mark == 'L')
      s.Finding({}, 667, {}, 0,
                MakeLinkGTD("23a02701", "Приказ № 2701 от 21.07.23 (Перечень товаров параллельного импорта)"_w));
  } else if (needed) {
    // A declaration of 17.12.2022 is asked for 0302X, one of 18.12.2022 for 140XX.
    const std::string code = DateTextToYmd(s.info.DeclDate) < "20221218" ? "0302X" : "140XX";
    s.goods.IpRightsDocCode = code;
    s.Finding({}, 572, code + " Док-т о передаче прав на инт. собственность"_w);
  }
}

// Rule 17: the term of processing.
void ProcessingTermRule(TSituation& s) {
  if (!s.ProcOrPrev("21,51,91")) return;
  // The order settles mixed cases: with procedure 51 and previous procedure 21 the code is 08012.
  const char* code = s.ProcOrPrev("21") ? "08012" : s.ProcOrPrev("51") ? "08011" : "08013";
  // Without the conditions document, feature 044 and no earlier processing procedure mean that the
  // term is still being requested, so 10013 is wanted. Procedure 21 with feature 044 and no 08012
  // takes this branch; once 08012 is present, 10015 is wanted instead.
  if (s.Missing(code) && !In(s.prev(), "21,51,91") && s.feature() == "044") {
    if (s.Missing("10013"))
      s.Finding("запрашиваемый срок переработки товаров"_w, 205, "10013 Запрашиваемый срок переработки"_w);
  } else if (s.Missing("10015")) {
    s.Finding("заявленный срок переработки товаров"_w, 205, "10015 Заявленный срок переработки"_w);
  }
}

// Rule 21: the record of excise goods in the state's alcohol accounting system.
void AlcoholAccountingRule(TSituation& s) {
  if (s.proc() == "96") return;
  bool excise = false;
  // One rate of a listed kind is enough to treat the whole goods item as excise goods.
  for (const TStavka& rate : s.goods.Rates)
    if (In(rate.Kind, "4010,4020,4090,4200,4120,4130")) excise = true;
  if (!excise) return;
  TOrderPtr link;
  const std::uint8_t r = IsGoodsInRef(s.rt, "ST_ACC_EXCL.DBF", s.goods, s.info.DeclDate, link, kTariffModeNormal);
  // Set again after the reference lookup, so the finding below is made with the documents' table
  // as current whatever the lookup left there.
  s.rt.CheckState.CurrentTable = s.docs.Table();
  // A result of 2 ends the rule, as does a 01271 entry already among the item's documents. Of the
  // other results, 1 gives finding 284 and the rest 205.
  if (r == 2 || FindDoc44(s.goods.Docs44, "01271", kDoc44AnyState, 0)) return;
  if (s.Missing("01281"))
    s.Finding(kNeeded, r == 1 ? 284 : 205, "01281 Документ о фиксации сведений в ЕГАИС"_w, 0, CopyOrder(link));
}

// The first rate of the goods item whose kind is in the list.
const TStavka* FirstRate(const TGtdTovar& goods, std::string_view kinds) {
  // The pointer refers into the item's own rates and holds only while that collection is
  // unchanged; null means no rate of these kinds.
  for (const TStavka& rate : goods.Rates)
    if (In(rate.Kind, kinds)) return &rate;
  return nullptr;
}

// Gives an empty text instead of the exception substr throws for a start beyond the end.
// Part("abcd", 2, 2) is "cd", and a start of 4 gives nothing.
std::string Part(const std::string& text, std::size_t from, std::size_t count) {
  return from < text.size() ? text.substr(from, count) : std::string();
}

// Rule 23: the documents of a preference.
void PreferenceRule(TSituation& s) {
  // The code is read by position: characters 0-1, then duty at 2-3, excise at 4 and VAT at 5-6. An
  // import with "ОООО-ЛМ" has no preference in the first three parts, but "ЛМ" sets both p and m.
  const std::string& pc = s.goods.PreferenceCode;
  // Bits 2, 4 and 8 make the rule take the duty, excise or VAT part from the item's rates instead
  // of from the code's text.
  const unsigned bits = s.goods.PrefFindingBits;
  const char* none2 = "ОО,--"_w;
  bool p = pc.size() >= 2 && !In(Part(pc, 0, 2), none2);
  if (bits & 2) {
    const TStavka* duty = FirstRate(s.goods, kDutyPaymentCodes);
    p = p || (duty && !In(duty->Pref, none2));
  } else {
    p = p || (pc.size() >= 4 && !In(Part(pc, 2, 2), none2));
  }
  bool m = false;
  TOrderPtr link;
  if (s.Import()) {
    // Excise is looked at only when the code has at least six characters, even if bit 4 directs
    // the rule to the rates.
    if (pc.size() >= 6) {
      if (bits & 4) {
        const TStavka* excise = FirstRate(s.goods, kExcisePaymentCodes);
        p = p || (excise && !In(excise->Pref, "О,-"_w));
      } else {
        p = p || !In(Part(pc, 4, 1), "О,-"_w);
      }
    }
    const TStavka* vat = FirstRate(s.goods, "5010");
    std::string vatCode;
    if (bits & 8) {
      if (vat) {
        p = p || !In(vat->Pref, none2);
        vatCode = vat->Pref;
      } else {
        // Without a VAT rate the part counts as no preference, so m stays false.
        vatCode = "--";
      }
    } else {
      p = p || (pc.size() >= 7 && !In(Part(pc, 5, 2), none2));
      vatCode = Part(pc, 5, 2);
    }
    m = In(vatCode, "ЛЛ,ЛМ,ХТ"_w);
    // The order is attached only if the VAT rate carries the very preference that was judged; a
    // code read from the text may differ from the rate's.
    if (m && vat && vat->Pref == vatCode && vat->Order) link = CopyOrder(vat->Order);
  }
  // Both sources must lack the document: the item's collected Docs44 and its box-44 records. The
  // two findings are independent, so one item can get both.
  if (p && !FindDoc44(s.goods.Docs44, "0701?", kDoc44AnyState, 0) && s.Missing("0701?"))
    s.Finding({}, 282, "0701? XX № документа от XX-XX-XXXX"_w);
  if (m && !FindDoc44(s.goods.Docs44, "07012", kDoc44AnyState, 4) && s.Missing("07012"))
    s.Finding("рег.удостоверение (НДС на лекарства/медизделия)"_w, 205, "07012 № документа от XX-XX-XXXX"_w, 0,
              std::move(link));
}

// Rule 30: the documents that stand in for a conformity document.
void ConformityAlternativesRule(TSituation& s) {
  if (!s.Import() || !In(s.proc(), "40,78,90,94")) return;
  // Alternatives are considered only when a conformity document is possibly needed, and the next
  // line drops the case where box 44 already has one.
  if (!FindDoc44(s.goods.Docs44, "01191,0140?", kDoc44PossiblyNeeded, 0)) return;
  if (!s.Missing("01191,0140?", kDocs44CodeList)) return;
  const TOrderPtr link = MakeLinkGTD("21sr0130", "Решение 130 от 12.11.21"_w);
  const std::string& f = s.feature();
  // Feature 064 can produce two findings, for the contract 01410 here and for the notice 01416
  // below. The link is copied for each, since the constant original may serve several.
  if (f == "064" && s.Missing("01410"))
    s.Finding("договор с аккредитованным органом по сертификации"_w, 205, "01410 № договора от XX-XX-XXXX"_w, 0,
              CopyOrder(link));
  if (In(f, "061,064") && s.Missing("01416"))
    s.Finding("уведомление декларанта о целях использования продукции"_w, 205,
              "01416 № уведомления от XX-XX-XXXX"_w, 0, CopyOrder(link));
  // Any listed code satisfies these four features, even one belonging to another of them. If none
  // is present, 002 asks for 01420, 004 for 01419, and 003 and 066 for 01416.
  if (In(f, "002,003,004,066") && s.Missing("01191,0140?,01416,01419,01420", kDocs44CodeList)) {
    std::string code = "01416";
    std::string text = "уведомление декларанта о целях использования продукции"_w;
    if (f == "002") {
      code = "01420";
      text = "решение о принадлежности к гум.помощи"_w;
    } else if (f == "004") {
      code = "01419";
      text = "подтверждение о предназначении товаров"_w;
    }
    s.Finding(text, 205, code + " № докуента от XX-XX-XXXX"_w, 0, CopyOrder(link));
  }
}

// ---- the table of rules ----

using TWhen = bool (*)(const TSituation&);
using TExtra = std::string (*)(const TSituation&);
using TLink = TOrderPtr (*)(const TSituation&);
using TOwn = void (*)(TSituation&);

// One rule: a rule of its own (Own), or a condition, the code pattern that
// must be present (with its list bits and a third field's pattern), and the
// finding when it is missing: object text, code, extra text (fixed, or made
// by Extra), level and link.
struct TSituationRule {
  // When this is set the remaining members are ignored. When it is null, When must be set, because
  // RunRule calls it without a test.
  TOwn Own = nullptr;
  TWhen When = nullptr;
  // An empty pattern makes RunRule search by Field alone, so such a row must name a field.
  const char* Pattern = "";
  int Bits = kDocs44Exact;
  const char* Field = "";
  const char* FieldPattern = "";
  const char* ObjectText = "";
  int Code = 0;
  const char* Extra = "";
  // Takes precedence over Extra when set, for texts that depend on the procedure.
  TExtra MakeExtra = nullptr;
  std::uint8_t Level = 0;
  TLink Link = nullptr;
};

TSituationRule Own(TOwn own) {
  TSituationRule rule;
  rule.Own = own;
  return rule;
}

TSituationRule Rule(TWhen when, const char* pattern, int bits, const char* objectText, int code,
                    const char* extra, TLink link = nullptr, std::uint8_t level = 0) {
  TSituationRule rule;
  rule.When = when;
  rule.Pattern = pattern;
  rule.Bits = bits;
  rule.ObjectText = objectText;
  rule.Code = code;
  rule.Extra = extra;
  rule.Link = link;
  rule.Level = level;
  return rule;
}

// Works on a copy and returns it, so it can be wrapped around Rule inside the table's initialiser.
TSituationRule WithField(TSituationRule rule, const char* field, const char* pattern) {
  rule.Field = field;
  rule.FieldPattern = pattern;
  return rule;
}

TSituationRule WithExtra(TSituationRule rule, TExtra extra) {
  rule.MakeExtra = extra;
  return rule;
}

bool TransportDocNeeded(const TSituation& s) {
  return s.info.InternationalCarriage && !In(s.type(), "ВТД,ДВД,ПТД,ПКТ,ППК,НВТ"_w) && !s.info.MoneyDeclaring &&
         s.feature() != "010";
}

// Narrower than the transport document's condition: only imports with border transit, outside
// procedure 80 and transport kinds 71 and 72. Declaration type НВТ is not excluded here.
bool TransitDocNeeded(const TSituation& s) {
  return s.Import() && s.proc() != "80" && s.info.InternationalCarriage && s.info.BorderTransit &&
         !In(s.type(), "ВТД,ДВД,ПТД,ПКТ,ППК"_w) && !s.info.MoneyDeclaring && !In(s.TransportKinds(), "71,72") &&
         s.feature() != "010";
}

// An 05012 entry in the item's collected documents already satisfies the rule; otherwise RunRule
// goes on to search box 44.
bool ComponentsDecisionNeeded(const TSituation& s) {
  return s.info.ComponentsDelivery && !FindDoc44(s.goods.Docs44, "05012", kDoc44AnyState, 0);
}

TOrderPtr ComponentsDecisionLink(const TSituation& s) {
  return s.info.Direction == "ЭК"_w ? ComponentsOrderLink() : InstructionX2Link();
}

// A goods code matching any one of the three mask sets of the setup is enough, but only under
// procedure 40.
bool UtilFeeNeeded(const TSituation& s) {
  const TGTDSetup& setup = s.rt.GTDSetup;
  return s.proc() == "40" && (MatchCodeMasks(s.goods.TnvedCode, setup.TSCodes22) ||
                              MatchCodeMasks(s.goods.TnvedCode, setup.SHCodes22) ||
                              MatchCodeMasks(s.goods.TnvedCode, setup.SMCodes22));
}

// A previous processing procedure demands the document outright. A current one does not when
// feature 044 is declared and the unit has at least one Uslt record.
bool ProcessingConditionsNeeded(const TSituation& s) {
  if (In(s.prev(), "21,51,91")) return true;
  return In(s.proc(), "21,51,91") && !(s.feature() == "044" && s.unit.RecordCount(TGtdTable::Uslt) > 0);
}

// The last text is reached only for 91, because the condition lets through nothing but 21, 51 and
// 91. If both 51 and 21 are involved, 51 wins.
std::string ProcessingConditionsText(const TSituation& s) {
  if (s.ProcOrPrev("51")) return "08011 Документ об условиях переработки на таможенной территории"_w;
  if (s.ProcOrPrev("21")) return "08012 Документ об условиях переработки вне таможенной территории"_w;
  return "08013 Документ об условиях переработки для внутреннего потребления"_w;
}

bool SecurityGiven(const TSituation& s) {
  // This import type counts as secured without a look at the payments, so it holds even when the
  // payment table is absent.
  if (s.Import() && s.type() == "ЗКТ"_w) return true;
  TDBFFile* payments = s.unit.Table(TGtdTable::PlatR);
  if (!payments) return false;
  // The loop moves the payment table's current record; the keeper restores it on the early return
  // as well.
  TRecordKeeper keep(payments);
  for (int recNo : s.unit.GoodsRowsOf(TGtdTable::PlatR, s.goods.GoodsNo))
    if (payments->GoToRecord(recNo) && In(Trim(GetRowFieldValue(*payments, "G471")), "9080,9090")) return true;
  return false;
}

TOrderPtr SecurityLink(const TSituation& s) {
  return s.Import() && s.type() == "ЗКТ"_w ? ComponentsOrderLink() : nullptr;
}

bool WarehouseNeeded(const TSituation& s) { return s.Import() && MainHeaderFieldGTD(s.unit, "G300") == "11"; }

bool StorageTermNeeded(const TSituation& s) { return s.Import() && s.proc() == "70"; }
bool StoragePostNeeded(const TSituation& s) { return StorageTermNeeded(s) && IsNewRulesDate(s.rt, s.info.DeclDate); }

// The order of the rows is part of the logic: 3 sets the ownership flag for 4, and 5 sets the link
// and amounts that 6, 7 and 9 read. The table is built on the first call and reused; count is
// handed back because the pointer carries no length.
const TSituationRule* Rules(std::size_t& count) {
  static const TSituationRule rules[] = {
      // 1: the transport document.
      Rule(TransportDocNeeded, "020*", kDocs44Exact, "", 278, "02??? N трансп. док-та От XX-XX-XXXX"_w),
      // 2: the transit declaration or the TIR carnet.
      Rule(TransitDocNeeded, "02024,09013", kDocs44CodeList, "", 330, "09013 N транзитной декл./02024 N Книжки МДП"_w),
      Own(ContractRule),             // 3
      Own(InvoiceRule),              // 4
      Own(ValueDeclarationRule),     // 5
      Own(FreightRule),              // 6
      Own(InsuranceRule),            // 7
      Own(ContractNumberRule),       // 8
      Own(IntellectualPropertyRule), // 9
      // 10: the classification decision of a components delivery.
      Rule(ComponentsDecisionNeeded, "05012", kDocs44Exact, kNeeded, 205, "05012 Решение о классификации от XX-XX-XXXX"_w,
           ComponentsDecisionLink),
      // 11 to 14: free economic zone, free warehouse, duty-free shop.
      Rule([](const TSituation& s) { return s.Import() && s.ProcOrPrev("78"); }, "08034", kDocs44Exact, kNeeded, 284,
           "08034 № свид-ва, удостоверяющего регистрацию резидента ОЭЗ"_w),
      Rule([](const TSituation& s) { return s.ProcOrPrev("77"); }, "08033", kDocs44Exact, kNeeded, 284,
           "08033 № свидетельства на учреждение свободного склада"_w),
      Rule([](const TSituation& s) { return s.ProcOrPrev("96"); }, "08999", kDocs44Exact, kNeeded, 284,
           "08999 № письма таможни о сроке открытия магазина бесп. торговли"_w),
      Rule([](const TSituation& s) { return s.proc() == "96"; }, "10057", kDocs44Exact,
           "свидетельство магазина бесп.торговли"_w, 284, "10057 № свидетельства "_w),
      // 15: the calculation of the recycling fee.
      Rule(UtilFeeNeeded, "10064", kDocs44Exact, "Расчет утилизационного сбора"_w, 205,
           "10064 Расчет утилизационного сбора"_w),
      // 16: the conditions of processing.
      WithExtra(Rule(ProcessingConditionsNeeded, "0801?", kDocs44Exact, kNeeded, 205, ""), ProcessingConditionsText),
      Own(ProcessingTermRule),  // 17
      // 18: the post where the products of processing will be declared.
      WithField(Rule([](const TSituation& s) {
                       // The condition itself looks for 08012, so the post is asked for only while
                       // the conditions document is absent.
                       return s.proc() == "21" && s.feature() == "044" && s.Missing("08012");
                     },
                     "10023", kDocs44Exact, "код поста, где будут декларироваться продукты переработки"_w, 205,
                     "10023 Код поста"_w,
                     [](const TSituation&) {
                       return MakeLinkGTD("20a00007", "Приказ 7н от 14.01.20 (Порядок выдачи разрешения на переработку)"_w);
                     }),
                "G44_CUST", "?*"),
      // 19: the cost of the processing operations.
      Rule([](const TSituation& s) { return s.proc() == "40" && s.prev() == "21"; }, "10014", kDocs44Exact,
           "информация о стоимости операций по переработке товаров"_w, 205, "10014 Стоимость переработки"_w),
      // 20: the security of the customs payments.
      Rule(SecurityGiven, "07031,07032,07033,07034,07042", kDocs44CodeList, kNeeded, 205,
           "07031 Документ обеспечения уплаты там. платежей"_w, SecurityLink),
      Own(AlcoholAccountingRule),  // 21
      // 22: the placing in a temporary storage warehouse.
      Rule(WarehouseNeeded, "09026", kDocs44Exact, "документ о размещении на СВХ(ДО1)"_w, 205,
           "09026 Документ о размещении на ВХ(ДО1)"_w, nullptr, 3),
      Own(PreferenceRule),  // 23
      // 24, 25: the declared and the actual terms of temporary import and export.
      WithExtra(Rule([](const TSituation& s) { return In(s.proc(), "53,23"); }, "10011,10012", kDocs44CodeList, "",
                     527, ""),
                [](const TSituation& s) {
                  // Either code satisfies the search; the procedure only decides which one the
                  // finding names.
                  return std::string(s.ProcOrPrev("53") ? "10011 Заявленный срок временного ввоза"_w
                                                        : "10012 Заявленный срок временного вывоза"_w);
                }),
      WithExtra(Rule([](const TSituation& s) { return In(s.prev(), "53,23"); }, "10017,10018", kDocs44CodeList, "",
                     501, ""),
                [](const TSituation& s) {
                  return std::string(s.prev() == "53" ? "10017 фактический срок временного ввоза"_w
                                                      : "10018 фактический срок временного вывоза"_w);
                }),
      // 26: the stores of a vessel or aircraft (searched by the kind of term).
      WithField(Rule([](const TSituation& s) { return s.feature() == "010"; }, "", kDocs44CodeList, "", 580,
                     "10023 Зксплуатационные/Потребительские/Продаваемые припасы"_w),
                "G4493", "41,42,43"),
      // 27: the term of the special customs procedure.
      WithField(Rule([](const TSituation& s) { return s.proc() == "90" && s.feature() == "099"; }, "10023",
                     kDocs44Exact, "заявляемый срок действия специальной таможенной процедуры"_w, 205,
                     "10023 Срок действия процедуры"_w, [](const TSituation&) { return EventGoodsLink(); }),
                "G4492", "*"),
      // 28: the customs warehouse.
      Rule(StorageTermNeeded, "10042", kDocs44Exact, "срок хранения на там. складе"_w, 205,
           "10042 Заявленный срок хранения товаров на там.складе"_w),
      Rule(StoragePostNeeded, "10053", kDocs44Exact, "код поста в регионе деятельности которого находится там.склад"_w,
           205, "10053 Код поста"_w),
      Rule(StoragePostNeeded, "10054,10055,10056", kDocs44CodeList, "Номер свидетельства там.склада/разрешения на хранение"_w,
           205, "1005X Номер свридетельства/разрешения"_w),
      // 29: the term of destruction.
      Rule([](const TSituation& s) { return s.Import() && s.proc() == "93"; }, "10041", kDocs44Exact,
           "заявленный срок уничтожения товаров"_w, 205, "10041 Заявленный срок уничтожения"_w),
      Own(ConformityAlternativesRule),  // 30
  };
  count = std::size(rules);
  return rules;
}

void RunRule(TSituation& s, const TSituationRule& rule) {
  if (rule.Own) {
    rule.Own(s);
    return;
  }
  // The condition comes before the search, so box 44 is not scanned for rules that do not apply.
  if (!rule.When(s)) return;
  // Rule 26 searches by the kind of term alone.
  const bool present = *rule.Pattern ? s.docs.Has(rule.Pattern, rule.Bits, rule.Field, rule.FieldPattern)
                                     : s.docs.FindBy(rule.Field, rule.FieldPattern, kDocs44CodeList) != 0;
  if (present) return;
  // Text and link are made only once a finding is certain, so their makers may rely on the rule's
  // condition being true.
  const std::string extra = rule.MakeExtra ? rule.MakeExtra(s) : std::string(rule.Extra);
  s.Finding(rule.ObjectText, rule.Code, extra, rule.Level, rule.Link ? rule.Link(s) : nullptr);
}

}  // namespace

// Runs the rules for one goods item. Nothing happens without declaration data or a documents
// table, and then the unit's contract text and link keep their former values.
void CheckSituationDocsGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods) {
  if (!unit.Info || !unit.Table(TGtdTable::TechD)) return;
  TCheckStateKeeper keepState(rt.CheckState);
  // The rules and their helpers move these tables; the keepers put both positions back on every
  // exit. A missing transport table is allowed, since the keeper accepts null.
  TRecordKeeper keepDocs(unit.Table(TGtdTable::TechD));
  TRecordKeeper keepTransport(unit.Table(TGtdTable::Trans));
  rt.CheckState.CurrentTable = unit.Table(TGtdTable::TechD);
  // Cleared before the return for declarations by list, so items after the first end with no
  // contract text and no link instead of those of the item checked before.
  unit.Box44ContractText.clear();
  unit.Box44LinkedDts = nullptr;
  // The situation of a declaration by list is that of its first goods item.
  if (goods.GoodsNo != 1 && unit.Info->ListDeclaring) return;
  // A new situation for each item starts the ownership flag and the amounts at their defaults, so
  // nothing in them carries over to the next item.
  TSituation s{rt, unit, *unit.Info, goods, TDocs44Search(unit, goods.GoodsNo)};
  std::size_t count = 0;
  const TSituationRule* rules = Rules(count);
  for (std::size_t i = 0; i < count; ++i) RunRule(s, rules[i]);
}

}  // namespace ferian
