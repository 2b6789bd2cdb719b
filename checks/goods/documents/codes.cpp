// The document code G441 of one present box-44 entry: whether the document
// kind belongs in this declaration at all, and then the code against the
// reference of document kinds, the conformity number, the transport, the
// delivery terms, the origin and the procedure.
#include <string>
#include <string_view>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/goods/conformity.h"
#include "checks/goods/documents/docs44.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/other/codemasks.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/checkstate.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

using docs44::In;
// substr stops at the end of the text, so a text shorter than the head compares unequal instead of
// throwing.
bool Begins(std::string_view text, std::string_view head) { return text.substr(0, head.size()) == head; }

// Whether the goods item shows a preference that a preference document
// ("07011", "07012") confirms.
bool PreferencePresent(const TGtdInfo& info, const TGtdTovar& goods) {
  // The code is read by position: characters 1-2, then 3-4 for the duty, 5 for the excise and 6-7
  // for the VAT. Where a bit of PrefFindingBits is set (2 duty, 4 excise, 8 VAT), the Pref of the
  // first rate of that kind is judged in place of the characters.
  const std::string& pc = goods.PreferenceCode;
  const unsigned bits = goods.PrefFindingBits;
  const char* none2 = "ОО,--"_w;
  // The guard keeps substr from throwing when the code ends before the asked position; such a part
  // comes back empty.
  auto part = [&](std::size_t from, std::size_t count) {
    return from < pc.size() ? pc.substr(from, count) : std::string();
  };
  auto firstRate = [&](std::string_view kinds) -> const TStavka* {
    for (const TStavka& rate : goods.Rates)
      if (In(rate.Kind, kinds)) return &rate;
    return nullptr;
  };
  // A code of fewer than two characters also counts as a preference shown, so the document is then
  // accepted.
  if (pc.size() < 2 || !In(part(0, 2), none2)) return true;
  // With the bit set and no duty rate on the item, nothing is decided here and the later parts
  // still get their turn.
  if (bits & 2) {
    const TStavka* duty = firstRate(kDutyPaymentCodes);
    if (duty && !In(duty->Pref, none2)) return true;
  } else if (pc.size() >= 4 && !In(part(2, 2), none2)) {
    return true;
  }
  // Excise and VAT count on import only; elsewhere the first two parts have already settled the
  // answer.
  if (info.Direction != "ИМ"_w) return false;
  if (bits & 4) {
    const TStavka* excise = firstRate(kExcisePaymentCodes);
    if (excise && !In(excise->Pref, "О,-"_w)) return true;
  } else if (pc.size() >= 6 && !In(part(4, 1), "О,-"_w)) {
    return true;
  }
  // The last part gives the answer outright. On import with no bits set, "ОООО-ОО" shows no
  // preference in any part and returns false, while "ОООО-ОБ" returns true through its VAT part.
  if (bits & 8) {
    const TStavka* vat = firstRate("5010");
    return vat && !In(vat->Pref, none2);
  }
  return pc.size() >= 7 && !In(part(5, 2), none2);
}

}  // namespace

// The first branch that takes the code decides, so the order matters: a country restriction comes
// before the direction lists, and those before the rules of single kinds. A code that no branch
// takes is expected. A branch that sets no failCode of its own refuses with 275, and without Info
// nothing is judged.
bool IsDocCodeExpectedGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const std::string& code) {
  if (!unit.Info) return true;
  const TGtdInfo& info = *unit.Info;
  const bool import = info.Direction == "ИМ"_w;
  const bool exportDir = info.Direction == "ЭК"_w;
  TCheckStateKeeper keepState(rt.CheckState);
  // The searches below walk the box-44 table, while the caller's entry is its current record; the
  // keeper puts that record back on every return.
  TRecordKeeper keepDocs(unit.Table(TGtdTable::TechD));
  auto procOrPrev = [&](std::string_view list) { return In(info.Procedure, list) || In(info.PrevProcedure, list); };
  rt.CheckState.ObjectText = code;
  bool expected = true;
  int failCode = 275;
  std::string extra;
  TOrderPtr link;

  const std::string countries =
      GetRefFieldValue(rt, "doc_44.dbf", {"Cod5"}, {LiteralKey(code)}, "MYCOUNTRY", info.DeclDate);
  // Set after the reference lookup, so that a finding is written against the box-44 table whatever
  // table the lookup used.
  rt.CheckState.CurrentTable = unit.Table(TGtdTable::TechD);
  // A blank country list means no restriction; a filled one must contain "RU".
  if (!Trim(countries).empty() && countries.find("RU") == std::string::npos) {
    expected = false;
    failCode = 178;
    rt.CheckState.ObjectText = "документа \""_w + code + "\"";
    // The finding offers the catch-all code of the same group: for "03031" this gives "03999".
    extra = code.substr(0, 2) + "999";
  } else if (exportDir && In(code, "01041,01061,01065,01081,01202,01209,01410,01416,01418,01419,04091,05019,05020,"
                                   "05022,05024,05026,05027,05028,05996,05997,05998,07021,07022,10050,10064,13003,"
                                   "13006")) {
    // Direction refusals come first, so on export 01410 and 10064 never reach their own branches
    // below, which test the feature code and the goods code.
    expected = false;
    failCode = 602;
  } else if (import && In(code, "01101,01111,01121,01125,01203,01311,01332")) {
    expected = false;
    failCode = 603;
  } else if (In(code, "07011,07012")) {
    expected = PreferencePresent(info, goods);
    failCode = 319;
  } else if (code == "03031") {
    const TContractAmounts amounts = ContractAmountsGTD(rt, info);
    // The contract document is accepted when the deal needs a contract number and neither the
    // procedure, the deal nature nor the declaration type rules it out.
    expected = info.Procedure != "80" && DealNeedsContractNumberGTD(info, amounts) &&
               !In(info.DealNature, "011,019,028,05?,060") && !In(info.DeclType, "ЗПК,ППК,ЗПЗ"_w);
  } else if (In(code, "10011,10012,10020")) {
    expected = procOrPrev("53,23");
  } else if (In(code, "10017,10018")) {
    expected = In(info.PrevProcedure, "53,23");
  } else if (In(code, "10013,10015")) {
    failCode = 323;
    expected = procOrPrev("21,51,91");
    if (expected) {
      // The processing document that goes with the procedure, tried in the order 21, 51, 91. With
      // procedure 51 after 21 the first test already holds, so 08012 is looked for and not 08011.
      const char* processing = procOrPrev("21") ? "08012" : procOrPrev("51") ? "08011" : "08013";
      const bool d = TDocs44Search(unit, goods.GoodsNo).Has(processing);
      if (code == "10015") {
        // 10015 is refused only when three things meet: no processing document, a previous
        // procedure outside 21, 51 and 91, and feature 044. 10013 asks for nearly the opposite.
        // With procedure 51 after 00, feature 044 and no 08011, 10015 fails with 410 and 10013
        // passes.
        expected = d || In(info.PrevProcedure, "21,51,91") || goods.FeatureCode != "044";
        failCode = 410;
      } else {
        expected = In(info.Procedure, "21,51,91") && !d && goods.FeatureCode == "044";
        failCode = 666;
      }
    }
  } else if (code == "10014") {
    expected = info.Procedure == "40" && info.PrevProcedure == "21";
  } else if (code == "08034") {
    expected = import && procOrPrev("78");
  } else if (code == "08033") {
    expected = procOrPrev("77");
  } else if (In(code, "08011,08012,08013")) {
    expected = procOrPrev("21,51,91");
  } else if (code == "10041") {
    expected = import && info.Procedure == "93";
  } else if (In(code, "10042,10053,10054,10055,10056")) {
    expected = import && info.Procedure == "70";
  } else if (code == "10057") {
    expected = info.Procedure == "96";
  } else if (In(code, "01011,01151,01251,10052,01191,0140?,01261,01271,01201,01205,01206,01411,01207,09032,01017")) {
    // These kinds are judged by the item's own list Docs44: an entry in state 1 or 2 makes the
    // document expected, while a missing entry or another state refuses it. The order is copied
    // because AddError takes over the link it is given, and the entry keeps its own.
    const TDoc44* doc = FindDoc44(goods.Docs44, code, kDoc44AnyState, 0);
    expected = doc && (doc->State == 1 || doc->State == 2);
    if (doc) link = CopyOrder(doc->Order);
  } else if (code == "01410") {
    expected = In(goods.FeatureCode, "061,064");
    failCode = 187;
  } else if (import && In(code, "02024,09013")) {
    // Outside import these two codes skip this branch and stay expected.
    expected = info.BorderTransit;
    failCode = 329;
  } else if (code == "10064") {
    const TGTDSetup& setup = rt.GTDSetup;
    // One match among the three mask lists is enough.
    expected = MatchCodeMasks(goods.TnvedCode, setup.TSCodes22) || MatchCodeMasks(goods.TnvedCode, setup.SMCodes22) ||
               MatchCodeMasks(goods.TnvedCode, setup.SHCodes22);
    failCode = 346;
  }
  if (expected) {
    rt.CheckState.ObjectText.clear();
    return true;
  }
  // The link is null except for a kind that was found in Docs44 with a state that refuses it.
  AddError(rt, "G441", failCode, extra, std::move(link));
  return false;
}

namespace {

// The conformity document's code against its number (from 29.08.2021).
void CheckConformityCode(TRuntime& rt, const std::string& code, const std::string& number) {
  const TOrderPtr link = MakeLinkGTD("21kr0090", "Решение 90 от 27.07.21 (Изменение кодов документов)"_w);
  // Each finding gets its own copy of the link. An empty expected code reports the mismatch
  // without proposing a replacement.
  auto wrong = [&](std::string_view expected) { AddError(rt, "G441", 90, expected, CopyOrder(link), 1); };
  const int type = GetConformityDocType(number);
  // The classifier takes its text by reference and may change it, so it works on a copy and the
  // number as entered stays available for the test by position below.
  std::string classified = number;
  if (type == 1 || type == 2) {
    const int scheme = ClassifyConformityNumber(classified, TConformityStrip::Restore);
    // Despite the name, these are the codes that do not fit the type. A number of type 1 with
    // 01402 is reported, with 01401 it passes; type 2 is the mirror case.
    const char* own = type == 1 ? "01402,01404" : "01401,01403";
    const char* union7 = type == 1 ? "01408,01402,01404" : "01408,01401,01403";
    // These three schemes accept 01408 alone. For kSchemeUnion the same code is among the refused
    // ones, so the two lists must stay apart.
    if (scheme == kSchemeUnionNoPrefix || scheme == kSchemeNational || scheme == kSchemeNationalUnion) {
      if (code != "01408") wrong("01408");
    } else if (scheme == kSchemeUnion) {
      if (In(code, union7)) wrong({});
    } else if (In(code, own)) {
      wrong({});
    }
    return;
  }
  const int scheme = ClassifyConformityNumber(classified, TConformityStrip::KeepStripped);
  if (scheme == kSchemeUnionNoPrefix || scheme == kSchemeTypeApproval) {
    // The letter may be typed in Cyrillic or in Latin, which look the same, so both are tried. A
    // number that starts with "К-" under code 01401 is reported with 01406 as the expected code.
    if (Begins(classified, "А-"_w) || Begins(classified, "A-")) {
      if (code != "01407") wrong("01407");
    } else if (Begins(classified, "К-"_w) || Begins(classified, "K-")) {
      if (code != "01406") wrong("01406");
    } else if (Begins(classified, "Е-"_w) || Begins(classified, "E-")) {
      if (code != "01405") wrong("01405");
    } else if (In(code, "01401,01402,01403,01404")) {
      wrong({});
    }
  } else if (scheme == kSchemeNational) {
    // The fourteenth character is read only when the number is that long; a shorter number yields
    // 0 and passes without a finding.
    const char c14 = number.size() >= 14 ? number[13] : 0;
    if ((c14 == "Е"_w[0] || c14 == 'E') && code != "01405") wrong("01405");
  } else if (In(code, "01401,01402,01403,01404")) {
    wrong({});
  }
}

// The transport kinds that fit a transport document's code; empty for a
// code that never mismatches.
const char* TransportKindsOf(std::string_view code) {
  if (In(code, "02011,02012")) return "10,80,90";
  if (code == "02013") return "20,90";
  if (In(code, "02015,02016")) return "30,31,32,90";
  if (In(code, "02017,02019")) return "40,50";
  if (In(code, "02020,02021")) return "30,31,32,40";
  if (code == "02018") return "71,72";
  return "";
}

// One fitting kind, from box 25 or box 26, is enough to accept the code; the proposal for a
// mismatch is then built from box 25 alone.
void CheckTransportDocCode(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const std::string& code) {
  TDBFFile* transport = unit.Table(TGtdTable::Trans);
  std::string k25 = GetTransportKinds(transport, "25");
  std::string k26 = GetTransportKinds(transport, "26");
  // An empty box borrows the kind of the other. With box 25 empty, box 26 "20" and code 02015,
  // both become "20", nothing fits and 02013 is proposed.
  if (k25.empty()) k25 = k26;
  if (k26.empty()) k26 = k25;
  const char* fits = TransportKindsOf(code);
  // With no transport kind at all, or a code for which TransportKindsOf returns the empty string,
  // there is nothing to compare.
  if (k25.empty() || !*fits || In(k25, fits) || In(k26, fits)) return;
  std::string expected;
  if (k25 == "10") {
    expected = "02011";
  } else if (k25 == "20") {
    expected = "02013";
  } else if (In(k25, "30,31,32")) {
    expected = "02015,02016";
  } else if (k25 == "40") {
    std::string kind;
    if (TDBFFile* goodsTable = unit.Table(TGtdTable::Tovar)) {
      // Kind 40 has three possible documents, told apart by G32_1 in the item's first goods row.
      // This moves the goods table; the keeper in CheckDocCodeGTD restores it.
      const auto rows = unit.GoodsRowsOf(TGtdTable::Tovar, goods.GoodsNo);
      if (!rows.empty() && goodsTable->GoToRecord(rows.front()))
        kind = Trim(GetRowFieldValue(*goodsTable, "G32_1", ""));
    }
    expected = kind == "МПО"_w ? "02019" : kind == "ЭКГ"_w ? "02020" : "02017";
  } else if (k25 == "50") {
    expected = "02019";
  } else if (In(k25, "71,72")) {
    expected = "02018";
  }
  // expected can hold two codes, as in "02015,02016", hence the list search. The finding gets
  // level 2 when a fitting document is already among the item's entries. Kinds without a proposal,
  // such as 90, are reported with an empty one.
  const bool has = !expected.empty() && TDocs44Search(unit, goods.GoodsNo).Has(expected, kDocs44CodeList);
  AddError(rt, "G441", 575, expected, nullptr, has ? 2 : 0);
}

// Origin group 1 is tested before the single countries, so it wins over them. Only codes in
// wrongCodes are reported: for RS, 06018 brings a finding that proposes 06017, while 06013 passes.
// An origin that no branch names has 06013 as its proposal.
void CheckOriginDocCode(TRuntime& rt, const TGtdTovar& goods, const std::string& code) {
  const std::string& origin = goods.Origin.Code;
  if (origin == "RU") return;
  const char* wrongCodes = "06011,06017,06018,06019";
  const char* required = "06013";
  if (goods.Origin.Group == 1) {
    wrongCodes = "06017,06018,06019";
    required = "06011";
  } else if (origin == "RS") {
    wrongCodes = "06011,06018,06019";
    required = "06017";
  } else if (origin == "VN") {
    wrongCodes = "06011,06017,06019";
    required = "06018";
  } else if (origin == "IR") {
    wrongCodes = "06011,06017,06018";
    required = "06019";
  }
  if (In(code, wrongCodes)) AddError(rt, "G441", 101, required);
}

void CheckProcedureDocCode(TRuntime& rt, const TGtdInfo& info, const std::string& code) {
  auto procOrPrev = [&](std::string_view p) { return info.Procedure == p || info.PrevProcedure == p; };
  // 10011 and 10012 are tied to the current or the previous procedure, 10017 and 10018 to the
  // previous one alone. With previous procedure 23, code 10017 is reported and 10018 proposed.
  const struct {
    bool When;
    const char* Codes;
    const char* Required;
  } rules[] = {
      {procOrPrev("23"), "10011", "10012"},       {procOrPrev("53"), "10012", "10011"},
      {info.PrevProcedure == "53", "10018", "10017"}, {info.PrevProcedure == "23", "10017", "10018"},
      {procOrPrev("51"), "08012,08013", "08011"}, {procOrPrev("21"), "08011,08013", "08012"},
      {procOrPrev("91"), "08011,08012", "08013"},
  };
  // The first rule that applies ends the search, so an entry gets at most one finding here.
  for (const auto& rule : rules)
    if (rule.When && In(code, rule.Codes)) {
      AddError(rt, "G441", 101, rule.Required);
      return;
    }
}

}  // namespace

void CheckDocCodeGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods) {
  if (!unit.Info) return;
  const TGtdInfo& info = *unit.Info;
  TCheckStateKeeper keepState(rt.CheckState);
  // The transport check below moves the goods table and reads the transport table, so the caller's
  // records in these are kept as well as the box-44 one.
  TRecordKeeper keepGoods(unit.Table(TGtdTable::Tovar));
  TRecordKeeper keepTransport(unit.Table(TGtdTable::Trans));
  TRecordKeeper keepDocs(unit.Table(TGtdTable::TechD));
  rt.CheckState.CurrentTable = unit.Table(TGtdTable::TechD);
  if (rt.log.IsOn()) rt.WriteLog(LogTimeText(rt.clock.Now()) + " G441");
  const std::string code = Docs44FieldGTD(unit, "G441");
  const std::string declYmd = DateTextToYmd(info.DeclDate);
  // The result tells whether the reference accepts the code; the main path stops on a refusal,
  // since rules by kind make no sense for an unknown code.
  auto checkRef = [&] {
    return CheckRefValues(rt, "doc_44.dbf", {"Cod5"}, {BoxKey("G441")}, info.DeclDate, TRefCheckOptions{});
  };
  if (In(code, "01191,0140?")) {
    // Dates in year-month-day form compare correctly as text. A declaration of 28.08.2021 gives
    // "20210828", which is below the limit, and goes to the reference; one day later 01191 is
    // reported and 0140? is checked against its number instead.
    if (code == "01191" && declYmd >= "20210829")
      AddError(rt, "G441", 422, "0140X",
               MakeLinkGTD("21kr0090", "Решение 90 от 27.07.21 (Изменение кодов документов)"_w));
    else if (MatchesMask(code, "0140?") && declYmd >= "20210829")
      CheckConformityCode(rt, code, Docs44FieldGTD(unit, "G442"));
    else
      checkRef();
    return;
  }
  if (!checkRef()) return;
  // 02099 names no particular transport and is left out; it falls through to the procedure rules,
  // none of which lists it.
  if (Begins(code, "020") && code != "02099") {
    CheckTransportDocCode(rt, unit, goods, code);
  } else if (IsFeatureCodeListA(info.DealNature) && In(code, "04021,04022")) {
    rt.CheckState.ObjectText = code + "|возмездных поставках"_w;
    AddError(rt, "G441", 163, "04025", nullptr, 2);
  } else if (code == "04031") {
    if (info.Direction == "ИМ"_w && In(info.DeliveryTermsCode, "DDP,DAT,DPU,DEQ,DDU")) {
      rt.CheckState.ObjectText = "возможно "_w;
      AddError(rt, "G441", 379, {}, nullptr, 2);
    }
  } else if (code == "04111") {
    if (info.Direction == "ИМ"_w && In(info.DeliveryTermsCode, "CIF,CIP")) AddError(rt, "G441", 498);
  } else if (Begins(code, "050")) {
    // The inner test stands apart from the branch condition, so an 050 code that passes it ends
    // here and does not go on to the procedure rules.
    if (!info.ComponentsDelivery && In(code, "05012,05014,05031")) AddError(rt, "G441", 548);
  } else if (Begins(code, "06") && goods.Origin.Code != "RU") {
    CheckOriginDocCode(rt, goods, code);
  } else {
    CheckProcedureDocCode(rt, info, code);
  }
}

}  // namespace ferian
