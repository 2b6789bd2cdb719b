// Box 30 of the goods declaration: the location of the goods. A group of
// header fields (kind of place, licence or certificate with its date, customs
// office, address, operator data), checked against the warehouse licence
// registers and the register of authorised economic operators; the transport
// rows of box 30 go to the transport table check.
#include "checks/goods/header/box30.h"

#include <string>
#include <vector>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/goods/participants.h"
#include "checklib/goods/transportdocs.h"
#include "checklib/numbers/taxnumbers.h"
#include "checks/goods/frame/gate.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/header/headerboxes.h"
#include "checks/goods/header/transport.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"

namespace ferian {

namespace {

// The box reads the header and the declaration's main parameters.
class TBox30 {
 public:
  // Dereferences unit.Info, so the caller must have ruled out null. kind_ is computed from
  // transport_, so transport_ has to stay declared before it.
  TBox30(TRuntime& rt, TGtdUnit& unit)
      : rt_(rt),
        unit_(unit),
        info_(*unit.Info),
        transport_(unit.Table(TGtdTable::Trans)),
        kind_(GetTransportKinds(transport_, "")),
        version_(GetEdVersionNumber(rt.EdVersion)) {}

  // The order matters: CheckOffice sets country_, which CheckOfficeCountry, CheckAddress and
  // CheckPlaceKind then use. An exempted declaration or an alternative place ends the run early,
  // so the address and licence rules never see either.
  void Run() {
    UseHeaderGTD(rt_, unit_);
    if (Exempted()) return;
    CheckOffice();
    CheckOfficeCountry();
    if (AlternativePlaceGiven()) {
      CheckAlternativePlace();
      return;
    }
    CheckAddress();
    // The licence layout proposes a kind first. CheckPlaceKind then weighs it against G300, and
    // its result alone picks the branch below.
    std::string place = PlaceKindOfLicence();
    place = CheckPlaceKind(place);
    if (InListGTD(place, "11,41,21,25,22,60"))
      CheckLicensedPlace(place);
    else
      CheckOtherPlace(place);
  }

 private:
  // Reads the current table, so the header must be selected. This is why UseHeaderGTD is repeated
  // after reference lookups and calls into other checks.
  bool Filled(std::string_view field) { return IsCurrentFieldFilledGTD(rt_, field); }
  std::string Field(std::string_view field) { return HeaderFieldGTD(rt_, field); }
  bool AllEmpty(std::initializer_list<const char*> fields) {
    for (const char* field : fields)
      if (Filled(field)) return false;
    return true;
  }
  bool OperatorFieldsEmpty() {
    for (const char* field : kBox30OperatorFields)
      if (Filled(field)) return false;
    return true;
  }
  // The alternative indication of the place.
  bool AlternativePlaceGiven() {
    const TDBFFile* header = rt_.CheckState.CurrentTable;
    return header && Filled("G30122");
  }
  // Callers whose message names a declaration type or event set ObjectText before this call.
  void ReportFilled(int code, const TOrder* link = nullptr) {
    ReportFilledBoxGTD(rt_, unit_, "30", code, link, {});
  }

  // Steps 1 to 6: declarations that leave the box empty.
  bool Exempted() {
    // Returns true for an exempted declaration whatever ReportFilled finds, so no later step runs
    // for it.
    const bool exportDir = info_.Direction == "ЭК"_w;
    const std::string& type = info_.DeclType;
    if (InListGTD(kind_, "71,72")) {
      ReportFilled(695);
      return true;
    }
    if (type == "ВДТ"_w) {
      ReportFilled(696);
      return true;
    }
    // The listed types are exempt in both directions, НТД only on export, and ПДТ only on export
    // when the declaration date does not fall under the new rules.
    if (InListGTD(type, "ППД,ВТД,ДВД,ПВД,ПДЗ"_w) || (exportDir && type == "НТД"_w) ||
        (exportDir && type == "ПДТ"_w && !IsNewRulesDate(rt_, info_.DeclDate))) {
      rt_.CheckState.ObjectText = "\"" + type + "\"";
      ReportFilled(113);
      return true;
    }
    if (exportDir && InListGTD(info_.PrevProcedure, "21,23")) {
      if (AllEmpty({"G300", "G301", "G30CITY", "G30STREET", "G30LNAME"}) ||
          (version_ >= kBox30OperatorVersion && OperatorFieldsEmpty())) {
        ReportFilled(2);
        return true;
      }
    }
    // These imports may leave the box empty but need not. One filled field among those tested,
    // such as G30CITY, sends the box through the full check. Operator fields count only from
    // kBox30OperatorVersion on.
    if (info_.Direction == "ИМ"_w && (info_.Procedure == "93" || InListGTD(type, "НТД,ПДТ"_w))) {
      if (AllEmpty({"G300", "G301", "G3012", "G30SUBD", "G30CITY", "G30STREET", "G30LNAME"}) &&
          (version_ < kBox30OperatorVersion || OperatorFieldsEmpty())) {
        ReportFilled(2);
        return true;
      }
    }
    if (IsEventDeclarationGTD(info_)) {
      rt_.CheckState.ObjectText = EventGoodsText();
      // The local pointer keeps the order alive while ReportFilled uses the raw pointer taken from
      // it.
      const TOrderPtr link = EventGoodsLink();
      ReportFilled(27, link.get());
      return true;
    }
    return false;
  }

  // Step 7: the customs office of the place and its country.
  void CheckOffice() {
    // An office that fails the lookup ends the step with country_ still at its default "RU", and
    // the later steps compare against that.
    if (!CheckRefValues(rt_, "tam.dbf", {"Code"}, {BoxKey("G3012")}, info_.DeclDate, TRefCheckOptions{})) return;
    const std::string office = Field("G3012");
    // The length test comes first because compare throws when the start position lies beyond the
    // end of the text. "10702000" has "000" at positions 5 to 7 and gets 162; "10702030" has "030"
    // and passes. "10000010" has "010" there, so it is named separately.
    if ((office.size() >= 8 && office.compare(5, 3, "000") == 0) || office == "10000010")
      AddError(rt_, "G3012", 162);
    const std::string name =
        UpperText(GetRefFieldValue(rt_, "tam.dbf", {"Code"}, {BoxKey("G3012")}, "NAME100", info_.DeclDate));
    if (name.find("ЦЕНТР ЭЛЕКТРОННОГО ДЕКЛАРИРОВАНИЯ"_w) != std::string::npos ||
        name.find("ЭЛЕКТРОННАЯ ТАМОЖНЯ"_w) != std::string::npos)
      AddError(rt_, "G3012", 101);
    // A box-44 document 09026 fixes the office: G3012 must repeat it, and the expected code goes
    // into the finding. An empty result means there is nothing to compare.
    const std::string declOffice = OfficeOfDeclaration("09026");
    if (!declOffice.empty() && declOffice != office) AddError(rt_, "G3012", 160, declOffice);
    // May replace the default "RU" with an empty text when the office row names no country; the
    // users of country_ test for that.
    country_ = Trim(GetRefFieldValue(rt_, "tam.dbf", {"Code"}, {BoxKey("G3012")}, "STRANA2", info_.DeclDate));
  }

  // The office of the first box-44 document of the code whose number is a
  // declaration number of a known office; empty otherwise.
  std::string OfficeOfDeclaration(std::string_view code) {
    const std::string number = FirstDoc44NumberGTD(unit_, code);
    if (number.empty()) return {};
    // The part before the first slash is the office: "10702030/150124/0001234" gives "10702030".
    // Without a slash the whole number is taken, and the checks below decide whether it counts.
    const std::string office = number.substr(0, number.find('/'));
    UseHeaderGTD(rt_, unit_);
    if (!CheckDtNumber(rt_, false, number)) return {};
    TRefCheckOptions silent;
    // The lookup only answers yes or no here. An unknown office in a box-44 document must not
    // appear as a finding of box 30.
    silent.Report = false;
    if (!CheckRefValues(rt_, "tam.dbf", {"Code"}, {LiteralKey(office)}, info_.DeclDate, silent)) return {};
    return office;
  }

  // Step 8.
  void CheckOfficeCountry() {
    UseHeaderGTD(rt_, unit_);
    // An empty G30121 is always reported, with country_ as the suggestion. A filled one is
    // compared only when the country of the office is known.
    if (!Filled("G30121"))
      AddError(rt_, "G30121", 1, country_);
    else if (!country_.empty() && Field("G30121") != country_)
      AddError(rt_, "G30121", 101, country_);
  }

  // Step 9: an alternative indication of the place leaves the address empty.
  void CheckAlternativePlace() {
    // G300, G3012 and G30121 are not in the list, so they may stay filled beside the alternative
    // indication.
    CheckEmptyBoxes(
        rt_, true,
        {"G301", "G3011", "G30", "G30A", "G30AN", "G30POST", "G30SUBD", "G30CITY", "G30STREET", "G30LNAME"},
        674, 0, nullptr, {});
    if (version_ >= kBox30OperatorVersion)
      CheckEmptyBoxes(
          rt_, true,
          std::vector<std::string>(std::begin(kBox30OperatorFields), std::end(kBox30OperatorFields)), 674, 0,
          nullptr, {});
  }

  // Step 10.1: the address.
  void CheckAddress() {
    // Features "010" lowers the finding code from 1 to 0 for the region, city, street and country
    // fields alike.
    const bool plainPlace = info_.Features == "010";
    const bool addressGiven = !AllEmpty({"G30A", "G30AN", "G30SUBD", "G30CITY", "G30STREET"});
    const bool remotePlace = InListGTD(Field("G300"), "95,96,97");
    // Kinds 95, 96 and 97 may go without an address, but once one of the five fields is filled,
    // the city, street and country are checked as usual.
    if (remotePlace && !addressGiven) return;
    const std::string city = Field("G30CITY");
    const bool federalCity = IsFederalCity(city);
    // The region gets code 1 only for an ordinary place outside a federal city, because such a
    // city needs no region.
    CheckRequiredBoxes(rt_, true, {"G30SUBD"}, !plainPlace && !remotePlace && !federalCity ? 1 : 0, 0,
                       nullptr);
    const int code = plainPlace ? 0 : 1;
    CheckRequiredBoxes(rt_, true, {"G30CITY", "G30STREET"}, code, 0, nullptr);
    // Code and name are looked up together, so a valid code with the name of another country fails
    // as a pair. Both fields are then reported, each with the value expected from the office.
    if (CheckRefValues(rt_, "Countrs.dbf", {"Alfa2", "KRNAME"}, {BoxKey("G30A"), BoxKey("G30AN")}, {}, TRefCheckOptions{}))
      return;
    UseHeaderGTD(rt_, unit_);
    // An office whose reference row names no country tells none.
    std::string name;
    if (!country_.empty()) {
      name = Trim(GetRefFieldValue(rt_, "Countrs.dbf", {"Alfa2"}, {LiteralKey(country_)}, "KRNAME"));
      UseHeaderGTD(rt_, unit_);
    }
    AddError(rt_, "G30A", code, country_);
    AddError(rt_, "G30AN", code, name);
  }

  // Step 10.2: the kind of place the licence number's layout gives.
  std::string PlaceKindOfLicence() {
    // Layouts 1 and 2 give "11", 3 and 4 give "21". Any other result gives an empty text, which
    // leaves the choice to G300.
    const int layout = VerifyWarehouseLicence(rt_, true, WarehouseDocKindOf(Field("G300")), "G301");
    UseHeaderGTD(rt_, unit_);
    if (layout == 1 || layout == 2) return "11";
    if (layout == 3 || layout == 4) return "21";
    return {};
  }

  // Step 10.3: the kind of place against 27_type.dbf; the kind the rules go on with.
  std::string CheckPlaceKind(std::string place) {
    // A kind derived from the licence outranks the declared one. With a licence of kind "11" and
    // "21" in G300, code 1 suggests "11" and the rules go on with "11". With no licence kind, a
    // known G300 that passes the tests is used.
    const std::string kind = Field("G300");
    TRefCheckOptions silent;
    silent.Report = false;
    const bool known = CheckRefValues(rt_, "27_type.dbf", {"Code"}, {BoxKey("G300")}, info_.DeclDate, silent);
    // RefInfo describes the latest lookup, so the flag is saved before anything else can run one.
    const bool refMissing = rt_.CheckState.RefInfo.RefMissing;
    UseHeaderGTD(rt_, unit_);
    const std::string shown = place.empty() ? std::string("99") : place;
    if (known) {
      if (InListGTD(kind, "41,52") && country_ != "KZ") {
        AddError(rt_, "G300", 345, shown);
      } else if (kind == "52" && !InListGTD(kind_, "20,30,31,32")) {
        AddError(rt_, "G300", 756, shown);
      } else if (!place.empty() && place != kind) {
        AddError(rt_, "G300", 1, place);
      } else if (place.empty()) {
        place = kind;
      }
      return place;
    }
    // With neither a licence kind nor a known G300, the place is treated as "99", which leads to
    // CheckOtherPlace.
    if (place.empty()) {
      AddError(rt_, "G300", 1, "99");
      return "99";
    }
    if (refMissing)
      AddError(rt_, "G300", 3);
    else
      AddError(rt_, "G300", 4, place);
    return place;
  }

  // The date field, filled and later than the declaration date: code 157.
  void NotLaterThanDeclaration(std::string_view field) {
    // A date equal to the declaration date passes, and an unreadable date is not reported here.
    if (Filled(field) && IsLaterThanDeclDateGTD(Field(field), info_.DeclDate))
      AddError(rt_, field, 157, info_.DeclDate);
  }

  // Step 10.4: a licensed warehouse, a free zone, an operator's place.
  void CheckLicensedPlace(const std::string& place) {
    // After previous procedure 70 only kind "21" is accepted.
    if (info_.PrevProcedure == "70" && place != "21") AddError(rt_, "G300", 147, "21");
    if (place == "11" || place == "21") {
      CheckWarehouseLicence(place == "11" ? "Skl_vh.dbf" : "Skl_ts.dbf");
    } else if (place == "60") {
      CheckOperatorPlaceBox30GTD(rt_, unit_);
    } else {
      // Kinds 41, 25 and 22 are not looked up in a register here; the number must be present and
      // its date not later than the declaration.
      CheckRequiredBoxes(rt_, true, {"G301"}, 1, 0, nullptr);
      NotLaterThanDeclaration("G3011");
    }
    UseHeaderGTD(rt_, unit_);
    CheckEmptyBoxes(rt_, true, {"G30122"}, 752, 0, nullptr, {});
    if (HasTransportRows("30")) AddError(rt_, "30", 753, {}, nullptr, 2);
  }

  void CheckWarehouseLicence(std::string_view table) {
    // Without a valid register row there is nothing to compare with, so only the date of the
    // licence is still tested.
    if (!CheckRefValues(rt_, table, {"NLIC"}, {BoxKey("G301")}, info_.DeclDate, TRefCheckOptions{})) {
      UseHeaderGTD(rt_, unit_);
      NotLaterThanDeclaration("G3011");
      return;
    }
    auto licence = [&](std::string_view column) {
      return Trim(GetRefFieldValue(rt_, table, {"NLIC"}, {BoxKey("G301")}, column, info_.DeclDate));
    };
    const std::string begin = licence("DBegin");
    const std::string office = licence("Kodt");
    std::string allowed = licence("VidTrans");
    UseHeaderGTD(rt_, unit_);
    // Compared as dates rather than as text. An empty date on either side gives no finding.
    if (!begin.empty() && Filled("G3011") &&
        DateTextToYmd(Field("G3011")) != DateTextToYmd(begin))
      AddError(rt_, "G3011", 101, begin);
    const std::string placeOffice = Field("G3012");
    // Only the first five characters must agree: "10702030" and "10702020" share "10702" and pass.
    if (!office.empty() && !placeOffice.empty() && office.substr(0, 5) != placeOffice.substr(0, 5))
      AddError(rt_, "G3012", 153, office);
    // A licence that allows 30 also covers 31 and 32. They are added to the local list, so a
    // declared "31" passes against a register value of "30".
    if (InListGTD("30", allowed)) AddMissingWords("31,32", allowed, ',');
    // The inland kind decides; the border kind stands in only when box 26 gives none. If the
    // declaration or the licence names no kind, the test is skipped.
    std::string kinds = GetTransportKinds(transport_, "26");
    if (kinds.empty()) kinds = GetTransportKinds(transport_, "25");
    if (!kinds.empty() && !allowed.empty() && !InListGTD(kinds, allowed)) AddError(rt_, "G301", 154);
  }

  bool HasTransportRows(std::string_view box) {
    // The null test must come first, since a declaration may have no transport table.
    return transport_ && transport_->RecordCount() > 0 && transport_->CountRecordsWithValue("NGR", box) > 0;
  }

  // Step 10.5: any other place.
  void CheckOtherPlace(const std::string& place) {
    // G30 is demanded only for an import with place "99" and kind "10" both at the border and
    // inland. Elsewhere it is optional, but filling it makes the date in G3011 required.
    const bool required = place == "99" && info_.Direction == "ИМ"_w &&
                          GetTransportKinds(transport_, "25") == "10" &&
                          GetTransportKinds(transport_, "26") == "10";
    UseHeaderGTD(rt_, unit_);
    const bool addressText = Filled("G30");
    CheckRequiredBoxes(rt_, required, {"G30"}, 1, 0, nullptr);
    CheckRequiredBoxes(rt_, required || addressText, {"G3011"}, 1, 0, nullptr);
    NotLaterThanDeclaration("G3011");
    // Kept for the last test of this method: kind "52" must have transport rows of box 30.
    const bool rows = HasTransportRows("30");
    if (rows) CheckTransportTableGTD(rt_, unit_, "30");
    UseHeaderGTD(rt_, unit_);
    CheckEmptyBoxes(rt_, true, {"G30122"}, 752, 0, nullptr, {});
    if (InListGTD(place, "95,97")) CheckRequiredBoxes(rt_, true, {"G30LNAME"}, 1, 0, nullptr);
    if (place == "52" && !rows) AddError(rt_, "30", 754);
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  const TGtdInfo& info_;
  TDBFFile* transport_;
  std::string kind_;
  int version_;
  // Stays "RU" until CheckOffice finds the office, and can become empty afterwards.
  std::string country_ = "RU";
};

}  // namespace

// Strictly later: equal dates give false, and so does an invalid date on either side, so callers
// report nothing for a date they cannot compare.
bool IsLaterThanDeclDateGTD(std::string_view date, std::string_view declDate) {
  if (!IsValidDateText(date) || !IsValidDateText(declDate)) return false;
  return DateTextToYmd(date) > DateTextToYmd(declDate);
}

void CheckGoodsLocationBox30GTD(TRuntime& rt, TGtdUnit& unit) {
  // Must precede the construction of TBox30, which binds a reference to *unit.Info.
  if (!unit.Info) return;
  TBox30(rt, unit).Run();
}

}  // namespace ferian
