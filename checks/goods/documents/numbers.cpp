// The number G442 and the name G444 of one present box-44 entry: conformity
// documents against the online registries and their layouts, licences
// against the user's licence table, certificates of authorised economic
// operators against their register, transit declarations against the
// customs offices and the office of box 29, the layouts of other numbers;
// then the number masks, the user's certificate base and the registry
// outcome.
#include <string>
#include <string_view>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/goods/conformity.h"
#include "checklib/goods/transportdocs.h"
#include "checklib/numbers/permitnumbers.h"
#include "checklib/online/onlinecheck.h"
#include "checks/goods/documents/docs44.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/findings/checkstate.h"
#include "core/refs/refdb.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/searchkey.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

using docs44::In;

// A licence of the user's licence table held by another taxpayer than the
// importer (recipient) or exporter (sender).
void CheckLicenceHolder(TRuntime& rt, TGtdUnit& unit, const std::string& number, const std::string& dateBox) {
  // The table is read in two directions: the entry's number gives the INN of its holder here, and
  // the declaring party's own INN gives a licence number below. The second value serves only as
  // the expected number shown with finding 193.
  const std::string holder = Trim(GetRefFieldValue(rt, "my_lic.Dbf", {"NOMLIC"}, {LiteralKey(number)}, "INN"));
  rt.CheckState.ObjectText = holder;
  // Direction "ИМ" compares the holder with G081; every other direction takes G021.
  const std::string own = MainHeaderFieldGTD(unit, unit.Info->Direction == "ИМ"_w ? "G081" : "G021");
  const std::string registered = Trim(GetRefFieldValue(rt, "my_lic.Dbf", {"INN"}, {LiteralKey(own)}, "NOMLIC"));
  // The lookups work on another table, so box 44 is made current again before a finding or a
  // layout check names its fields.
  rt.CheckState.CurrentTable = unit.Table(TGtdTable::TechD);
  // An empty holder is not a mismatch: a licence for which the user's table gives no INN goes on
  // to the layout check, just like one held by the party itself.
  if (!holder.empty() && holder != own) {
    rt.CheckState.ObjectText = "лицензии|"_w + holder;
    AddError(rt, "G442", 193, registered);
  } else {
    CheckLicenceNumber(rt, "G442", dateBox);
  }
  rt.CheckState.ObjectText.clear();
}

// Conformity, sanitary and state registration documents: the registries,
// then the layout when no registry found the document. Returns the
// registry outcome (0 when no registry was asked).
int CheckConformityNumber(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const std::string& code,
                          const std::string& number, const std::string& dateBox) {
  // The mask 0140? covers one further character, so 01401 is a conformity code here while 01411 is
  // not and gets the state registration layout below.
  const bool conformity = In(code, "01191,0140?");
  int r = 0;
  if (IsRegistryCheckable(rt, code, number)) {
    const std::string label = "Товар №"_w + IntToStr(goods.GoodsNo) + " Представленные документы"_w;
    SetCheckLabel3(rt, label + " (проверка номера по реестрам)"_w);
    // The country of origin goes along only for the conformity codes; the other kinds pass an
    // empty text.
    r = CheckDocInRegistry(rt, true, code, BoxKey("G442"), BoxKey("G443"), BoxKey("G447"), conformity ? goods.Origin.DigitalCode : "");
    // This needs the registry outcome, so it has to follow the query that sets r.
    if (conformity && rt.settings.CheckOrgan) CheckCertificationBody(rt, BoxKey("G442"), r);
    SetCheckLabel3(rt, label);
  }
  // Only an outcome of 1 or more spares the number its layout check. Both 0 and a negative outcome
  // go on to it, and r is returned unchanged because the caller reports on it at its end.
  if (r >= 1) return r;
  if (code == "01205")
    CheckSanitaryConclusionNumber(rt, "G442", dateBox);
  else if (In(code, "01206,01411"))
    CheckStateRegistrationNumber(rt, "G442", dateBox);
  else
    CheckConformityDocNumber(rt, "G442", "G443", goods.Origin.Code, goods.TnvedCode, unit.Info->DeclDate,
                             goods.Docs44);
  return r;
}

// The office and date of a transit declaration's number.
struct TTransitOffice {
  std::string Office;
  std::string Date;
};

// Splits the number at its first slash: 10113110/010220/0001234 gives the office 10113110. A
// number without a slash becomes the office as a whole. If no valid date can be taken from the
// number, the declaration's date stands in, so that the office is looked up as of that day.
TTransitOffice TransitOfficeOf(TRuntime& rt, const std::string& number, const std::string& declDate) {
  TTransitOffice t;
  t.Office = number.substr(0, number.find('/'));
  t.Date = GetDeclNumberDate(rt, number);
  if (!IsValidDateText(t.Date)) t.Date = declDate;
  return t;
}

// A foreign office, or an office that is a border checkpoint.
bool IsBorderOffice(TRuntime& rt, const TTransitOffice& t) {
  // A country other than RU settles the answer, and an empty one counts as other than RU. Only a
  // Russian office is then looked for among the checkpoints.
  const std::string country = Trim(GetRefFieldValue(rt, "tam.dbf", {"Code"}, {LiteralKey(t.Office)}, "STRANA2", t.Date));
  if (country != "RU") return true;
  TRefCheckOptions silent;
  // The lookup only answers a question, so a missing row must not become a finding.
  silent.Report = false;
  return CheckRefValues(rt, "Check_Pt.DBf", {"TCode"}, {LiteralKey(t.Office)}, t.Date, silent);
}

// The transit declaration "09013": its layout, its office, and the office of
// box 29 against the office of entry.
void CheckTransitDeclaration(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const std::string& number) {
  TDBFFile* docsTable = unit.Table(TGtdTable::TechD);
  // Everything below relies on the number's parts, so a number that fails its layout goes no
  // further.
  if (!CheckTransitDeclNumber(rt, true, "G442", TTransitNumberForm::ShortOnly)) return;
  const TGtdInfo& info = *unit.Info;
  TTransitOffice office = TransitOfficeOf(rt, number, info.DeclDate);
  TRefCheckOptions silent;
  silent.Report = false;
  // With validity required, a row outside its dates fails the lookup, which lets the branch below
  // tell it from an office with no row.
  silent.ValidityRequired = true;
  const bool found = CheckRefValues(rt, "tam.dbf", {"Code"}, {LiteralKey(office.Office)}, office.Date, silent);
  // Taken as a copy, since CheckState is shared and a later lookup may overwrite its RefInfo.
  const TRefInfo lookup = rt.CheckState.RefInfo;
  rt.CheckState.CurrentTable = docsTable;
  // One finding at most, tested from the widest cause to the narrowest: the table is missing (3),
  // the office has no row (120), the row is outside its validity (134).
  if (!found) {
    if (lookup.RefMissing)
      AddError(rt, "G442", 3);
    else if (!lookup.RowFound)
      AddError(rt, "G442", 120);
    else if (lookup.OutOfValidity)
      AddError(rt, "G442", 134);
    return;
  }
  if (info.Direction != "ИМ"_w) return;
  // The flag and the counter live in the unit and outlast this entry. The scan starts only from
  // goods item 1 while the counter is 1; once it has examined another declaration the counter is
  // higher and a later entry does not repeat it.
  if (goods.GoodsNo == 1 && !unit.TransitBorderOffice && unit.TransitDocsExamined == 1) {
    unit.TransitBorderOffice = IsBorderOffice(rt, office);
    // The further transit declarations of the goods item, until one crosses the border.
    TDocs44Search docs(unit, goods.GoodsNo);
    // The search continues from the entry's own record, so docsTable must still stand on it here.
    for (int recNo = docs.Find("09013", kDocs44Exact, {}, {}, docsTable->RecNo());
         recNo != 0 && !unit.TransitBorderOffice; recNo = docs.Find("09013", kDocs44Exact, {}, {}, recNo)) {
      const std::string other = docs.FieldOf(recNo, "G442");
      // A repeat of the same number is neither examined nor counted.
      if (other == number) continue;
      // This replaces the office of the entry under check. If the entry's office is inland and the
      // next declaration's office is at the border, the counter goes from 1 to 2 and box 29 is
      // compared with that next office.
      office = TransitOfficeOf(rt, other, info.DeclDate);
      unit.TransitBorderOffice = IsBorderOffice(rt, office);
      ++unit.TransitDocsExamined;
    }
  }
  rt.CheckState.CurrentTable = docsTable;
  // Box 29 is compared when a border office is known, or when a single declaration was examined
  // and the carriage is international. Two examined declarations with no border office among them
  // end here without a finding.
  if (!unit.TransitBorderOffice && !(unit.TransitDocsExamined == 1 && info.InternationalCarriage)) return;
  // The office of box 29 that equals the office, else the last one.
  std::string box29;
  if (TDBFFile* transport = unit.Table(TGtdTable::Trans)) {
    TRecordKeeper keep(transport);
    for (int recNo = 1; recNo <= transport->RecordCount(); ++recNo) {
      if (!transport->GoToRecord(recNo) || Trim(GetRowFieldValue(*transport, "NGR")) != "29") continue;
      box29 = Trim(GetRowFieldValue(*transport, "G29"));
      if (box29 == office.Office) break;
    }
  }
  // No transport table, or no filled row for box 29, leaves the text empty and gives no finding.
  if (!box29.empty() && box29 != office.Office)
    AddError(rt, "G442", 628, {}, nullptr, unit.TransitBorderOffice ? 0 : 2);
}

// The certificate of an authorised economic operator "09011".
void CheckAeoCertificate(TRuntime& rt, TGtdUnit& unit, const std::string& value) {
  TDBFFile* docsTable = unit.Table(TGtdTable::TechD);
  const std::string& declDate = unit.Info->DeclDate;
  const std::string declarant = MainHeaderFieldGTD(unit, "G141");
  // The number of a certificate in force for the declarant; it steers the rest of the check and is
  // the expected value in the findings.
  const std::string registered =
      DeclarantRegisterValueGTD(rt, unit, "UEO.DBF", {"STATUS"}, {LiteralKey("ДЕЙСТВУЕТ"_w)}, "NLIC", declDate);
  rt.CheckState.CurrentTable = docsTable;
  if (value.empty()) {
    AddError(rt, "G442", 1, registered);
    return;
  }
  std::string number = value;
  // Only the first slash is dropped: AB/12/3 becomes AB12/3.
  if (const std::size_t slash = number.find('/'); slash != std::string::npos) number.erase(slash, 1);
  if (!registered.empty()) {
    if (SameSearchKey(registered, number)) return;
    // The declarant may have more than one row in force, so a number differing from the first one
    // found is looked up itself before it is reported.
    const bool valid = HasDeclarantRegisterRowGTD(rt, unit, "UEO.DBF", {"STATUS", "NLIC"},
                                                  {LiteralKey("ДЕЙСТВУЕТ"_w), LiteralKey(number)}, declDate);
    rt.CheckState.CurrentTable = docsTable;
    if (!valid) AddError(rt, "G442", 101, registered);
    return;
  }
  // With nothing in force for the declarant, the number alone is looked up to find the reason: no
  // holder (4), another holder (193), or the declarant's own certificate with a different status
  // (396).
  const std::string holder = Trim(GetRefFieldValue(rt, "UEO.DBF", {"NLIC"}, {LiteralKey(number)}, "INN"));
  rt.CheckState.CurrentTable = docsTable;
  if (holder.empty()) {
    AddError(rt, "G442", 4);
  } else if (holder != declarant) {
    rt.CheckState.ObjectText = "свидетельства УЭО|"_w + holder;
    AddError(rt, "G442", 193);
  } else {
    const std::string status = Trim(GetRefFieldValue(rt, "UEO.DBF", {"NLIC"}, {LiteralKey(number)}, "STATUS"));
    rt.CheckState.CurrentTable = docsTable;
    // In capitals: a register served by the database keeps the status as typed.
    if (!status.empty() && UpperText(status) != "ДЕЙСТВУЕТ"_w) {
      rt.CheckState.ObjectText = status;
      AddError(rt, "G442", 396);
    }
  }
}

}  // namespace

// Works in stages: the check chosen by the document code, the number masks, the user's certificate
// base, the registry outcome. The value r links them: the conformity branch sets it, and the last
// two stages read it. The two keepers restore the check state and the table's record on leaving.
void CheckDocNumberGTD(TRuntime& rt, TGtdUnit& unit, TGtdTovar& goods, const std::string& code) {
  TDBFFile* docsTable = unit.Table(TGtdTable::TechD);
  if (!unit.Info || !docsTable) return;
  const TGtdInfo& info = *unit.Info;
  TCheckStateKeeper keepState(rt.CheckState);
  TRecordKeeper keepDocs(docsTable);
  rt.CheckState.CurrentTable = docsTable;
  if (rt.log.IsOn()) rt.WriteLog(LogTimeText(rt.clock.Now()) + " G442");
  const std::string number = Docs44FieldGTD(unit, "G442");
  // Picks the box, not the date: G443 if filled, else G446 if filled, else G443 again, so the
  // checks always have a box to name.
  const std::string dateBox = !Docs44FieldGTD(unit, "G443").empty()   ? "G443"
                              : !Docs44FieldGTD(unit, "G446").empty() ? "G446"
                                                                      : "G443";
  int r = 0;
  if (code == "01011") {
    CheckLicenceHolder(rt, unit, number, dateBox);
  } else if (In(code, "01191,0140?,01205,01206,01411")) {
    r = CheckConformityNumber(rt, unit, goods, code, number, dateBox);
  } else if (In(code, "01092,10052")) {
    DeclDatabaseOf(rt).CheckFsbNotification(rt, "G442", "G446", "G447");
  } else if (code == "03031") {
    // The numbers are compared only if both are present; the deal passport check follows either
    // way.
    if (!info.ContractNumber.empty() && !number.empty() && !SameSearchKey(info.ContractNumber, number))
      AddError(rt, "G442", 495, info.ContractNumber);
    CheckDealPassportNumber(rt, "G442", info);
  } else if (code == "02024") {
    CheckTirCarnetNumber(rt, true, "G442");
  } else if (code == "09013") {
    CheckTransitDeclaration(rt, unit, goods, number);
  } else if (In(code, "09031,09035")) {
    CheckDtNumber(rt, true, "G442");
  } else if (In(code, "07031,07035,07042")) {
    CheckCustomsReceiptNumber(rt, true, "G442");
  } else if (code == "02017") {
    CheckAirWaybillNumber(rt, true, "G442");
  } else if (code == "02011") {
    CheckNoCyrillic(rt, true, {"G442"}, 7);
  } else if (code == "09011") {
    CheckAeoCertificate(rt, unit, number);
  } else if (code == "07011") {
    // The number is optional for this code, so an empty one passes.
    if (!number.empty()) CheckDocNumberHasNoDate(rt, "G442");
  } else if (In(code, "10011,10012,10013,10014,10015,10017,10018,10020,10041,10042,10053") ||
             (code == "10023" && !Docs44FieldGTD(unit, "G4493").empty())) {
    // These kinds must leave the number empty. Code 10023 belongs here only with G4493 filled;
    // otherwise it falls to the last branch, where a number is required.
    CheckEmptyBoxes(rt, true, {"G442"}, 2, 2, nullptr, {});
  } else if (CheckRequiredBoxes(rt, true, {"G442"}, 1, 0, nullptr)) {
    CheckDocNumberHasNoDate(rt, "G442");
  }
  rt.CheckState.CurrentTable = docsTable;
  CheckDocNumberByMasks(rt, info.Direction, goods.TnvedCode, code, "G442", Docs44FieldGTD(unit, "G443"));
  rt.CheckState.CurrentTable = docsTable;
  // The user's certificate base.
  if (!rt.GTDSetup.NoSert && rt.settings.CheckSertBase && ListMatch(code, rt.GTDSetup.SertTypes2, BlankCommaSemicolon()) &&
      !unit.Box44ContractText.empty() && (!In(code, "01191,0140?") || r < 1)) {
    // The codes 01191 and 0140? get here only with r below 1, so a registry's confirmation
    // replaces this comparison. Other codes, such as 01205, are compared even with r at 1.
    CheckOwnCertificates(rt, goods.TnvedCode, unit.Box44ContractText, code, {"G442", "G443", "G446", "G447"});
    rt.CheckState.CurrentTable = docsTable;
  }
  // The registry outcome.
  if (IsRegistryCheckable(rt, code, number)) {
    // The conformity branch asks the registries under this same condition, so for its codes 0 is
    // their answer and not just the starting value. A positive r gives no finding.
    if (r == 0) {
      rt.CheckState.ObjectText = "интернет-реестре"_w;
      AddError(rt, "G442", 773, {}, nullptr, 0, {}, true);
    } else if (r < 0) {
      AddError(rt, "G442", 787, {}, nullptr, 0, {}, true);
    }
  }
}

// Concerns two codes only. A document accepted by the archive ends the check; otherwise the name
// must contain one of the word stems set for its code, or finding 112 lists them.
void CheckDocNameGTD(TRuntime& rt, TGtdUnit& unit, const std::string& code) {
  if (!In(code, "09021,09022")) return;
  TCheckStateKeeper keepState(rt.CheckState);
  rt.CheckState.CurrentTable = unit.Table(TGtdTable::TechD);
  // A valid archive document names itself; only the file-name part of the
  // identifier goes to the archive, never a path.
  const std::string edId = Docs44TypedFieldGTD(unit, "ED_ID");
  if (!edId.empty()) {
    const std::size_t slash = edId.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? edId : edId.substr(slash + 1);
    // Any result other than 0 falls through to the test of the name.
    if (CheckArchDocId(rt, false, name) == 0) return;
  }
  // The masks are in capitals, so the name is raised to match. An empty name is not reported here.
  const std::string name = AnsiUpperCase(Docs44FieldGTD(unit, "G444"));
  if (name.empty()) return;
  auto matchesAny = [&](std::initializer_list<const char*> masks) {
    for (const char* mask : masks)
      if (MatchesMask(name, mask)) return true;
    return false;
  };
  if (code == "09021") {
    // The asterisks let a stem stand anywhere, so ЭЛЕКТРИЧЕСКАЯ СХЕМА passes by *СХЕМ*. Е and Ё
    // are different characters, hence two masks for one word.
    if (matchesAny({"*СХЕМ*"_w, "*ЧЕРТЕЖ*"_w, "*ЧЕРТЁЖ*"_w, "*РИСУН*"_w})) return;
    rt.CheckState.ObjectText = "“схем”,“чертеж”,\"чертёж”,“рисун”"_w;
  } else {
    if (matchesAny({"*ТЕХНИЧ*"_w, "*ТЕХНОЛОГИЧ*"_w, "*КАТАЛОГ*"_w})) return;
    rt.CheckState.ObjectText = "“технич”,“технологич”,“каталог”"_w;
  }
  AddError(rt, "G444", 112);
}

}  // namespace ferian
