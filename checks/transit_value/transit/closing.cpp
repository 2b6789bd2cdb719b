// The closing boxes of the transit declaration: box 50 (principal, carrier,
// the participants list, the vehicle's driver), the guarantee of box 52, the
// offices of box 53 and the filler of box 54.
#include <string>
#include <vector>

#include "checklib/goods/participants.h"
#include "checklib/numbers/chartests.h"
#include "checklib/numbers/taxnumbers.h"
#include "checks/transit_value/frame/frame.h"
#include "checks/transit_value/transit/tdunit.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/refdb.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The reporting twin of FilledTD: a missing value becomes a finding, and the result tells the
// caller whether tests on the value make sense.
bool Required(TRuntime& rt, std::string_view field) {
  return CheckRequiredBoxes(rt, true, {field}, 1, 0, nullptr);
}

// A lookup without findings, the row valid on the date.
bool Lookup(TRuntime& rt, std::string_view ref, const std::vector<std::string>& fields, const TRefKeys& values,
            std::string_view validOn) {
  TRefCheckOptions options;
  options.Report = false;
  options.ValidityRequired = true;
  return CheckRefValues(rt, ref, fields, values, validOn, options);
}

// a is a later day than b; false when either is no date.
bool IsLater(std::string_view a, std::string_view b) {
  // The days compare as year-first text, so 20231231 sorts before 20240101. Equal days are not
  // later.
  return IsValidDateText(a) && IsValidDateText(b) && DateTextToYmd(a) > DateTextToYmd(b);
}

// The first box-44 record of goods item 1 whose fields hold the values.
bool LocateDoc(TTdUnit& unit, std::initializer_list<std::pair<const char*, const char*>> values) {
  // On success the table stays on the record found, and callers read G444 from it before the next
  // search moves it. G32 is compared as a number, the given fields as trimmed text, so "7" does
  // not match "07".
  TDBFFile* docs = unit.TechD;
  if (!docs) return false;
  for (int recNo = 1; recNo <= docs->RecordCount(); ++recNo) {
    if (!docs->GoToRecord(recNo) || TextToFloat(FieldTD(docs, "G32")) != 1) continue;
    bool all = true;
    for (const auto& [field, value] : values) all = all && FieldTD(docs, field) == value;
    if (all) return true;
  }
  return false;
}

// The StepCtrl values that make box 14 checked with box 50, a missing guarantee a finding, and the
// filler's data in box 54 required.
bool ProfessionalControl(const TTDInfo& info) { return InListTD(info.StepCtrl, "ТД,ПТД"_w); }

}  // namespace

// The header must be current on entry, because FilledTD tests the current table. It is made
// current again after the participant checks for the same reason.
void CheckBox50TD(TRuntime& rt, TTdUnit& unit) {
  const TTDInfo& info = *unit.Info;
  const bool flag = ProfessionalControl(info);
  if (flag) {
    const std::string country = HeaderTD(unit, "G1431");
    // An empty country counts as RU. A foreign participant gets the full check only when G140 is
    // filled, otherwise just the address check.
    if (country.empty() || country == "RU" || FilledTD(rt, "G140"))
      CheckParticipant(rt, "14", unit.Header, true);
    else
      CheckParticipantAddress(rt, "14", unit.Header, true);
    UseHeaderTD(rt, unit);
  }
  const std::string carrierCountry = HeaderTD(unit, "G0931");
  // The carrier is checked whatever StepCtrl says; the flag is only passed on to the participant
  // checks.
  if (carrierCountry.empty() || carrierCountry == "RU" || FilledTD(rt, "G090")) {
    CheckParticipant(rt, "9", unit.Header, flag);
  } else if (!FilledTD(rt, "G092") && !FilledTD(rt, "G093CITY")) {
    // A foreign carrier with neither G092 nor G093CITY goes to the filled-box report instead of
    // the address check. ObjectText is set first so that it names the carrier there.
    rt.CheckState.ObjectText = "перевозчик"_w;
    ReportFilledBoxTD(rt, unit.Frame, "9", 124, nullptr, {});
  } else {
    CheckParticipantAddress(rt, "9", unit.Header, flag);
  }
  UseHeaderTD(rt, unit);
  if (rt.GTDSetup.CheckPBlist) CheckParticipantsTD(rt, unit);
  UseHeaderTD(rt, unit);
  // Transport of kind 30, 31 or 32 in box 26 calls for a driver, and so does one filled driver
  // field: DRV47 alone already makes DRV41 and DRV41NM required.
  bool driver = InListTD(TransportKindsTD(unit, "26"), "30,31,32");
  for (const char* field : {"DRV41", "DRV41NM", "DRV41MDNM", "DRV47", "DRV4CC"})
    driver = driver || FilledTD(rt, field);
  if (!driver) return;
  CheckRequiredBoxes(rt, true, {"DRV41", "DRV41NM"}, 1, 0, nullptr);
  if (Required(rt, "DRV4CC"))
    CheckRefValues(rt, "Countrs.dbf", {"Alfa2"}, {BoxKey("DRV4CC")}, {}, TRefCheckOptions{});
}

// The guarantee comes from the first entry of goods item 1 with G4402 "7". Its kind decides the
// rest: one in GAR_DKD.DBF needs a number, one in NO_PAY.DBF passes without, and one in neither
// gives 903.
void CheckBox52TD(TRuntime& rt, TTdUnit& unit) {
  const TTDInfo& info = *unit.Info;
  if (!LocateDoc(unit, {{"G4402", "7"}})) {
    UseHeaderTD(rt, unit);
    if (ProfessionalControl(info)) AddError(rt, "52_1", 901);
    return;
  }
  // "number|kind"; a lone text of two or three characters is the kind.
  const std::string value = FieldTD(unit.TechD, "G444");
  // "12345|02" splits into number 12345 and kind 02. Without a bar the whole text is first taken
  // as the number: "02" then moves over to the kind, while "12345" leaves the kind empty and ends
  // in 903.
  const std::size_t bar = value.find('|');
  std::string number = Trim(value.substr(0, bar));
  std::string kind = bar == std::string::npos ? std::string() : Trim(value.substr(bar + 1));
  if (kind.empty() && (number.size() == 2 || number.size() == 3)) {
    kind = number;
    number.clear();
  }
  UseHeaderTD(rt, unit);
  if (kind.empty()) {
    AddError(rt, "52_2", 903);
    return;
  }
  // Tested before the references, so "00" gives 912 whatever they hold.
  if (kind == "00") {
    AddError(rt, "52_2", 912);
    return;
  }
  if (Lookup(rt, "GAR_DKD.DBF", {"CODE"}, {LiteralKey(kind)}, info.DeclDate)) {
    // These kinds pass without a number. For the others, a number containing " ОТ " is exempt from
    // the layout test.
    if (InListTD(kind, "61,62,63")) return;
    if (number.empty())
      AddError(rt, "52_1", 901);
    else if (number.find(" ОТ "_w) == std::string::npos &&
             CheckDeclNumberLayout(number, kDeclLayoutRegNumber) != 0)
      AddError(rt, "52_1", 902);
    return;
  }
  if (!Lookup(rt, "NO_PAY.DBF", {"CODE"}, {LiteralKey(kind)}, info.DeclDate)) AddError(rt, "52_2", 903);
}

// Two entries with G4402 "8" are expected. The one with G44020 "1" must hold an office code valid
// on the declaration date; the one with "2" only has to exist.
void CheckBox53TD(TRuntime& rt, TTdUnit& unit) {
  const TTDInfo& info = *unit.Info;
  const bool found = LocateDoc(unit, {{"G4402", "8"}, {"G44020", "1"}});
  // Copied before the second search moves the table. A missing entry and an empty code both end in
  // 905.
  const std::string office = found ? FieldTD(unit.TechD, "G444") : std::string();
  UseHeaderTD(rt, unit);
  if (office.empty())
    AddError(rt, "53", 905);
  else if (!Lookup(rt, "tam.dbf", {"Code"}, {LiteralKey(office)}, info.DeclDate))
    AddError(rt, "53", 906);
  const bool second = LocateDoc(unit, {{"G4402", "8"}, {"G44020", "2"}});
  UseHeaderTD(rt, unit);
  if (!second) AddError(rt, "53", 907);
}

// Two independent parts, the representative and then the filler: a sign of either makes its other
// boxes required, and no sign means its listed boxes must be empty. The header must be current on
// entry.
void CheckBox54TD(TRuntime& rt, TTdUnit& unit) {
  const TTDInfo& info = *unit.Info;
  const std::string& date = info.DeclDate;
  if (FilledTD(rt, "G541") || FilledTD(rt, "G5411")) {
    if (Required(rt, "G541")) {
      CheckRepresentativeCertificate(rt, true, "G541");
      UseHeaderTD(rt, unit);
      const std::string certificate = HeaderTD(unit, "G541");
      // The part before the first slash, or the whole text without one: "0123/45" gives "0123".
      const std::string register_ = Trim(certificate.substr(0, certificate.find('/')));
      if (!Lookup(rt, "Tampred.dbf", {"BKTLIC", "ST"}, {LiteralKey(register_), LiteralKey("RU")}, date)) {
        // A reference into the live state, so no other lookup may come before its flags are read.
        // A missing reference table gives no finding; a row outside its validity gives 394, no row
        // 4.
        const TRefInfo& found = rt.CheckState.RefInfo;
        UseHeaderTD(rt, unit);
        if (!found.RefMissing) AddError(rt, "G541", found.OutOfValidity ? 394 : 4, {}, nullptr, 2);
      }
    }
    UseHeaderTD(rt, unit);
    Required(rt, "G5411");
    if (Required(rt, "G5411D") && IsLater(FieldTD(unit.Header, "G5411D"), date)) AddError(rt, "G5411D", 157, date);
  } else {
    CheckEmptyBoxes(rt, true, {"G541D", "G5411D"}, 2, 0, nullptr, "<очистить>"_w);
  }

  bool filler = ProfessionalControl(info);
  for (const char* field : {"G5441", "G5441NM", "G5441MDNM"}) filler = filler || FilledTD(rt, field);
  if (filler) {
    // No table to compare with, as for box 54 of a goods declaration: the
    // names are required and tested for Latin letters and stray characters.
    DeclDatabaseOf(rt).CheckCertName(rt, "G5441", "G5441NM", "G5441MDNM", nullptr);
    UseHeaderTD(rt, unit);
    CheckRequiredBoxes(rt, true, {"G5442", "G5443", "G5444"}, 1, 0, nullptr);
    if (Required(rt, "G5445") && IsLater(FieldTD(unit.Header, "G5445"), date)) AddError(rt, "G5445", 157, date);
    // A director acting on the charter may leave the end date G5446 empty; a date that is given is
    // tested all the same.
    const bool director = IsDirectorOnCharter(HeaderTD(unit, "G5447"), HeaderTD(unit, "G5443"));
    if (FilledTD(rt, "G5446")) {
      // An end date on the declaration day itself still passes.
      if (IsLater(date, FieldTD(unit.Header, "G5446")))
        AddErrorTD(rt, "G5446", 201, "документа подтв. полномочия"_w, date);
    } else if (!director) {
      AddError(rt, "G5446", 1);
    }
    if (FilledTD(rt, "G5445") && FilledTD(rt, "G5446") &&
        IsLater(FieldTD(unit.Header, "G5445"), FieldTD(unit.Header, "G5446")))
      AddError(rt, "G5446", 203);
    CheckIdentityDocument(rt, {"G5451", "G5451A", "G54521", "G54522", "G54523", "G5453", ""}, date);
    UseHeaderTD(rt, unit);
    if (!FilledTD(rt, "G542"))
      AddError(rt, "G542", 1, date);
    else if (DateTextToYmd(FieldTD(unit.Header, "G542")) != DateTextToYmd(date))
      AddError(rt, "G542", 141, date);
  } else {
    CheckEmptyBoxes(rt, true,
                    {"G5447", "G5442", "G5443", "G5444", "G5445", "G5446", "G5451", "G5451A", "G54521", "G54522",
                     "G54523", "G5453"},
                    2, 0, nullptr, "<очистить>"_w);
  }
  rt.WriteLog(LogNowText(rt) + " Графа 54 Ok"_w);
}

}  // namespace ferian
