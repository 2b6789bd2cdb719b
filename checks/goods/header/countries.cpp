// The country boxes of the goods declaration: 11 (trading country), 15
// (country of dispatch), 16 (country of origin) and 17 (country of
// destination), each against the country reference, the direction, the
// procedure and the declaration type.
#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/findings/checkdoc.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"

namespace ferian {

namespace {

// Tests each country box by a chain of special cases drawn from the declaration info, where an
// early case that applies handles the box and returns, so the order of the cases decides which
// rule a box answers to. A box that gets past them is looked up in the country reference, and
// codes found there can still be refused for the box at hand. Every public check selects the goods
// header first, and selects it again after reading a linked document or a reference row. The text
// for a finding travels in rt.CheckState, set just before the finding is added.
constexpr std::string_view kCountries = "Countrs.dbf";

TOrderPtr SerbiaLink() {
  return MakeLinkGTD("06tr0316", "Изменения 7/2006 ОКСМ от 01.02.07 (в отношении Сербии и Черногории)"_w);
}
TOrderPtr NorthKoreaLink() {
  return MakeLinkGTD("07ukp665", "О мерах по выполнению резолюции Совета Безопасности ООН 1718"_w);
}
TOrderPtr UnfriendlyLink() { return MakeLinkGTD("22rs0430", "Распоряжение 430-р от 05.03.22 (недружественные страны)"_w); }
// The article is passed as bare digits and closed with the bracket here: "235" ends the link text
// with "(Статья 235)".
TOrderPtr CustomsCodeLink(std::string_view article) {
  return MakeLinkGTD("16bn0124", "Таможенный кодекс ЕАЭС (Статья "_w + std::string(article) + ")");
}

// The code and the short name stand together in the country reference.
bool CheckCountryPair(TRuntime& rt, const std::string& codeField, const std::string& nameField) {
  // Columns and boxes pair up by position, Alfa2 with the code box and KRNAME with the name box,
  // so the two lists must keep the same order.
  return CheckRefValues(rt, kCountries, {"Alfa2", "KRNAME"}, {BoxKey(codeField), BoxKey(nameField)}, {}, TRefCheckOptions{});
}

void AddWithText(TRuntime& rt, std::string_view field, int code, std::string_view objectText,
                 std::string_view extra = {}, TOrderPtr link = nullptr, std::uint8_t level = 0) {
  // The object text is not an argument of AddError, so it has to be in CheckState before the call.
  rt.CheckState.ObjectText = std::string(objectText);
  AddError(rt, field, code, extra, std::move(link), level);
}

// A value that must be the one given: code 101 with it when another, code 1
// with it when empty (unless empty is allowed).
void RequireValue(TRuntime& rt, std::string_view field, std::string_view value, bool emptyAllowed = false) {
  if (IsCurrentFieldFilledGTD(rt, field)) {
    // Only the box text is upper-cased, so callers must pass the value in capitals: "ru" in the
    // box passes against "RU", but a lower-case value could never match.
    if (UpperText(HeaderFieldGTD(rt, field)) != value) AddError(rt, field, 101, value);
  } else if (!emptyAllowed) {
    AddError(rt, field, 1, value);
  }
}

// Any direction other than "ИМ", an empty one included, takes the non-import branches below.
bool IsImport(const TGtdInfo& info) { return info.Direction == "ИМ"_w; }
bool IsResupplyProcedure(std::string_view procedure) { return procedure == "77" || procedure == "78"; }

// The country of the linked value declaration: the importing country (import)
// or the exporting country (export) of its first DS1 or DS2; "RU" counts as none.
std::string ValueDeclarationCountry(TGtdUnit& unit, const TGtdInfo& info) {
  if (!unit.Doc) return {};
  for (const std::unique_ptr<TCheckDoc>& linked : unit.Doc->Linked) {
    const std::string kind = GetCheckedDocKindOf(*linked);
    if (kind != "DS1" && kind != "DS2") continue;
    TDBFFile* head = linked->Tables ? linked->Tables->FindTable("sbrhead.dbf") : nullptr;
    // The first DS1 or DS2 decides alone: if its head table is absent or has no first record the
    // result is empty, and later linked documents are not tried.
    if (!head || !head->GoToRecord(1)) return {};
    const std::string country = Trim(head->GetFieldText(IsImport(info) ? "D0121" : "D02A21", true));
    return country == "RU" ? std::string() : country;
  }
  return {};
}

// Steps after a trading country that stands in the reference.
void CheckTradingCountry(TRuntime& rt, TGtdUnit& unit, const TGtdInfo& info, const std::string& code) {
  const std::string declared = ValueDeclarationCountry(unit, info);
  // The value declaration's table was just read, so the header is selected again before box 11 is
  // checked further.
  UseHeaderGTD(rt, unit);
  if (!declared.empty()) {
    TRefCheckOptions silent;
    silent.Report = false;
    // The declared country counts only if it stands in the reference itself; the lookup has
    // reporting off, so an unknown one adds no finding and the comparison is skipped. With "DE"
    // declared and "FR" in the box, 386 is reported with "DE" and the later steps are left out.
    if (CheckRefValues(rt, kCountries, {"Alfa2"}, {LiteralKey(declared)}, {}, silent) && declared != code) {
      AddError(rt, "G11", 386, declared);
      return;
    }
  }
  // "RU" passes only with deal nature "052", and on import only if the procedure is also "96". So
  // "052" on import under procedure "40" gives 101, while "052" on a non-import declaration does
  // not.
  if (code == "RU" && (info.DealNature != "052" || (IsImport(info) && info.Procedure != "96"))) {
    AddError(rt, "G11", 101);
    return;
  }
  if (info.TradingCountry.Unfriendly) AddWithText(rt, "G11", 188, "Торгующая страна"_w, {}, UnfriendlyLink());
}

}  // namespace

void CheckTradingCountryBox11GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  const TGtdInfo& info = *unit.Info;
  const bool filled = IsCurrentFieldFilledGTD(rt, "G11");
  // For this type an empty box is accepted at once, but a filled one still goes through all the
  // cases below.
  if (info.DeclType == "НВТ"_w && !filled) return;
  if (info.MoneyDeclaring) {
    CheckEmptyBoxes(rt, true, {"G11"}, 571, 0, nullptr, kClearValue);
    return;
  }
  if (info.DeclType == "ЗПЗ"_w) {
    CheckFinalComponentsFieldsGTD(rt, {"G11"}, kClearValue);
    return;
  }
  if (CheckEventGoodsFieldsGTD(rt, info, {"G11"})) return;
  const bool exportResupply = IsExportResupplyGTD(info);
  if (filled) {
    if (exportResupply) {
      CheckEmptyBoxes(rt, true, {"G11"}, 197, 0, nullptr, kClearValue);
    } else if (IsImportAfterResupplyGTD(info)) {
      CheckEmptyBoxes(rt, true, {"G11"}, 196, 0, nullptr, kClearValue);
    } else if (CheckRefValues(rt, kCountries, {"Alfa2"}, {BoxKey("G11")}, {}, TRefCheckOptions{})) {
      // The lookup only proves that the code exists. These four codes get their own finding even
      // so, and the other codes go on to the comparison with the value declaration.
      const std::string code = HeaderFieldGTD(rt, "G11");
      if (code == "00")
        AddError(rt, "G11", 101);
      else if (code == "CS")
        AddError(rt, "G11", 101, "RS", SerbiaLink());
      else if (code == "KP")
        AddError(rt, "G11", 152, {}, NorthKoreaLink());
      else if (code == "EU")
        AddError(rt, "G11", 118);
      else
        CheckTradingCountry(rt, unit, info, code);
    }
    return;
  }
  // Reached only with an empty box. The dispatch country's code goes along with the finding as its
  // extra text.
  if (!exportResupply && !IsImportAfterResupplyGTD(info) && info.DealNature != "052" && info.Features != "009")
    AddError(rt, "G11", 1, info.DispatchCountry.Code);
}

void CheckDispatchCountryBox15GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  const TGtdInfo& info = *unit.Info;
  const bool codeFilled = IsCurrentFieldFilledGTD(rt, "G15A");
  const bool nameFilled = IsCurrentFieldFilledGTD(rt, "G15");
  if (info.DeclType == "НВТ"_w && !codeFilled && !nameFilled) return;
  // This stands before the money case, so outside import the boxes must name Russia even when
  // MoneyDeclaring is set.
  if (!IsImport(info)) {
    RequireValue(rt, "G15A", "RU");
    RequireValue(rt, "G15", "РОССИЯ"_w);
    return;
  }
  if (info.MoneyDeclaring) {
    CheckEmptyBoxes(rt, true, {"G15", "G15A"}, 571, 0, nullptr, kClearValue);
    return;
  }
  if (!IsNeutralPrevProcedure(info.Procedure, info.PrevProcedure) && !info.InternationalCarriage) {
    CheckEmptyBoxes(rt, true, {"G15", "G15A"}, 114, 0, nullptr, kClearValue);
    return;
  }
  if (IsImportAfterResupplyGTD(info)) {
    CheckEmptyBoxes(rt, true, {"G15", "G15A"}, 196, 0, nullptr, kClearValue);
    return;
  }
  if (info.DeclType == "ЗПЗ"_w) {
    CheckFinalComponentsFieldsGTD(rt, {"G15", "G15A"}, kClearValue);
    return;
  }
  // Only two empty boxes end here; if just one is filled, the checks go on with the other one
  // empty.
  if (!codeFilled && !nameFilled) {
    AddError(rt, "G15A", 1);
    AddError(rt, "G15", 1);
    return;
  }
  const std::string code = HeaderFieldGTD(rt, "G15A");
  // Five codes need only a matching name. Any other is answered with "RU" expected: "DE" with
  // "ГЕРМАНИЯ" gives 119 on the code and 101 on the name. The return keeps the later code tests
  // from running for this previous procedure.
  if (info.PrevProcedure == "77") {
    if (InListGTD(code, "KG,AM,KZ,BY,RU")) {
      CheckCountryPair(rt, "G15A", "G15");
    } else {
      AddWithText(rt, "G15A", 119, "отправления"_w, "RU");
      if (UpperText(HeaderFieldGTD(rt, "G15")) != "РОССИЯ"_w) AddError(rt, "G15", 101, "РОССИЯ"_w);
    }
    return;
  }
  // Tested before the pair lookup, so the name is not checked in this case. "RU" is not in this
  // list and is refused further down with 119.
  if (info.Procedure == "60" && InListGTD(code, "KG,AM,KZ,BY")) {
    AddWithText(rt, "G15A", 138, "Страна отправления"_w, {}, CustomsCodeLink("235"));
    return;
  }
  if (!CheckCountryPair(rt, "G15A", "G15")) return;
  // One chain, so a code gets at most one finding here, and the unfriendly mark counts only if no
  // special code matched.
  if (code == "RU" || code == "00")
    AddWithText(rt, "G15A", 119, "отправления"_w);
  else if (code == "EU")
    AddError(rt, "G15A", 118);
  else if (code == "CS")
    AddWithText(rt, "G15A", 119, "отправления"_w, "RS", SerbiaLink());
  else if (code == "KP")
    AddError(rt, "G15A", 152, {}, NorthKoreaLink());
  else if (info.DispatchCountry.Unfriendly)
    AddWithText(rt, "G15A", 188, "Страна отправления"_w, {}, UnfriendlyLink());
}

void CheckOriginCountryBox16GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  const TGtdInfo& info = *unit.Info;
  // Box G16A is checked from format number 5140 on; at 5139 only the name in G16 is.
  const bool withCode = GetEdVersionNumber(rt.EdVersion) >= 5140;
  const std::vector<std::string> fields = withCode ? std::vector<std::string>{"G16", "G16A"} : std::vector<std::string>{"G16"};
  if (info.MoneyDeclaring) {
    CheckEmptyBoxes(rt, true, fields, 571, 0, nullptr, kClearValue);
    return;
  }
  if (IsExportResupplyGTD(info)) {
    CheckEmptyBoxes(rt, true, fields, 197, 0, nullptr, kClearValue);
    return;
  }
  if (CheckEventGoodsFieldsGTD(rt, info, fields)) return;
  const std::string& origin = info.OriginCountry;
  const std::string name = UpperText(HeaderFieldGTD(rt, "G16"));
  // The expected name follows from the origin held in the info, not from the boxes: empty asks for
  // "РАЗНЫЕ", "00" for "НЕИЗВЕСТНО". Both ask for "00" in G16A, and neither has a country row to
  // look up.
  if (origin.empty() || origin == "00") {
    const std::string expected = origin.empty() ? "РАЗНЫЕ"_w : "НЕИЗВЕСТНО"_w;
    if (name != expected) AddError(rt, "G16", 101, expected);
    if (withCode && HeaderFieldGTD(rt, "G16A") != "00") AddError(rt, "G16A", 101, "00");
    return;
  }
  // No return after this finding, since the name is still checked against the same origin.
  if (withCode && HeaderFieldGTD(rt, "G16A") != origin) AddWithText(rt, "G16A", 119, "происхождения"_w, origin);
  const std::string shortName = UpperText(Trim(GetRefFieldValue(rt, kCountries, {"Alfa2"}, {LiteralKey(origin)}, "KrName")));
  // RowFound is shared state that belongs to the last lookup, so it is copied before anything else
  // can run one.
  const bool found = rt.CheckState.RefInfo.RowFound;
  UseHeaderGTD(rt, unit);
  if (found && name == shortName) {
    // Under these features the goods must be of Russian origin, so a correct name of another
    // country is still refused.
    const bool ownGoods = (IsImport(info) && info.Features == "009") ||
                          (info.PrevProcedure == "78" && InListGTD(info.Features, "112,113,114,115"));
    if (ownGoods) {
      if (name != "РОССИЯ"_w) {
        // The same two findings are given level 2 under procedure "60" and level 0 otherwise.
        const std::uint8_t level = info.Procedure == "60" ? 2 : 0;
        AddError(rt, "G16", 101, "РОССИЯ"_w, nullptr, level);
        if (withCode) AddError(rt, "G16A", 101, "RU", nullptr, level);
      }
    } else if (IsImport(info) && !InListGTD(info.Procedure, "51,60") && info.PrevProcedure != "51" &&
               info.Features != "010" && name == "РОССИЯ"_w) {
      // The reverse case: on import a Russian origin is refused, except under procedures "51" and
      // "60", after "51", or with feature "010". Feature "009" never gets here, as the branch
      // above takes it.
      AddError(rt, "G16", 101);
      if (withCode) AddWithText(rt, "G16A", 119, "происхождения"_w);
    } else if (origin == "CS") {
      AddError(rt, "G16", 101, "СЕРБИЯ"_w, SerbiaLink());
      if (withCode) AddWithText(rt, "G16A", 119, "происхождения"_w, "RS", SerbiaLink());
    } else if (origin == "KP") {
      AddError(rt, "G16", 152, {}, NorthKoreaLink());
    }
    return;
  }
  // The row gives the right name, so it is reported as the expected value. Without a row, or with
  // a blank name in it, there is nothing to suggest, and the boxes as written are looked up
  // instead.
  if (found && !shortName.empty()) {
    AddError(rt, "G16", 101, shortName);
  } else if (withCode) {
    CheckCountryPair(rt, "G16A", "G16");
  } else {
    CheckRefValues(rt, kCountries, {"KRNAME"}, {BoxKey("G16")}, {}, TRefCheckOptions{});
  }
}

void CheckDestinationCountryBox17GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  const TGtdInfo& info = *unit.Info;
  if (info.MoneyDeclaring) {
    CheckEmptyBoxes(rt, true, {"G17A", "G17B"}, 571, 0, nullptr, kClearValue);
    return;
  }
  if (IsImport(info) && info.Procedure != "80") {
    // For this type the boxes may stay empty, but a filled one must still name Russia.
    const bool nvt = info.DeclType == "НВТ"_w;
    RequireValue(rt, "G17A", "RU", nvt);
    RequireValue(rt, "G17B", "РОССИЯ"_w, nvt);
    return;
  }
  const std::string code = HeaderFieldGTD(rt, "G17A");
  if (IsResupplyProcedure(info.Procedure)) {
    CheckEmptyBoxes(rt, true, {"G17A", "G17B"}, 197, 0, nullptr, kClearValue);
    return;
  }
  // Import gets past the first case only with procedure "80", so here the test on the procedure
  // alone already leaves import out.
  if (!IsImport(info) && info.Procedure != "80" && info.DeclType == "ЗПЗ"_w) {
    CheckFinalComponentsFieldsGTD(rt, {"G17A", "G17B"}, {});
    return;
  }
  if (info.Procedure == "31" && InListGTD(code, "KG,AM,KZ,BY")) {
    AddWithText(rt, "G17A", 138, "Страна назнаяения"_w, {}, CustomsCodeLink("238"));
    return;
  }
  if (!IsCurrentFieldFilledGTD(rt, "G17A") && !IsCurrentFieldFilledGTD(rt, "G17B")) {
    AddError(rt, "G17A", 1);
    AddError(rt, "G17B", 1);
    return;
  }
  // No return here: "RU" or "EU" is reported and the name is still checked below, so one
  // declaration can get findings on both boxes.
  if (code == "RU")
    AddWithText(rt, "G17A", 119, "назначения"_w);
  else if (code == "EU")
    AddError(rt, "G17A", 118);
  // Procedure "96" demands "00" as the code, while procedure "00" comes here only if the code is
  // "00" already. Both then need "НЕИЗВЕСТНА", with a different ending from box 16, and return
  // before the pair lookup.
  if (info.Procedure == "96" || (info.Procedure == "00" && code == "00")) {
    if (info.Procedure == "96" && code != "00") AddError(rt, "G17A", 101, "00");
    RequireValue(rt, "G17B", "НЕИЗВЕСТНА"_w);
    return;
  }
  // A header without the country's code (an older format): nothing of the
  // code to check, nor a pair to look up.
  if (!HasBox(rt, "G17A")) return;
  if (!CheckCountryPair(rt, "G17A", "G17B")) return;
  if (code == "CS") {
    AddWithText(rt, "G17A", 119, "назначения"_w, "RS", SerbiaLink());
  } else if (code != "00" || InListGTD(info.DeclType, "НТД,ПДТ,ВТД,ДВД"_w)) {
    // "99" is accepted for two declaration types only; "00" reaches this line for four, these two
    // among them.
    if (code == "99" && !InListGTD(info.DeclType, "ВТД,ДВД"_w))
      AddError(rt, "G17A", 101);
    else if (info.DispatchCountry.Unfriendly)
      AddWithText(rt, "G17A", 188, "Страна назначения"_w, {}, UnfriendlyLink());
  } else {
    // Left for "00" with any other declaration type; under procedure "00" that code was already
    // dealt with above.
    AddError(rt, "G17A", 101);
  }
}

}  // namespace ferian
