// The participants of a value declaration: the seller (box "1"), the buyer
// ("2A") and the declarant ("2B"), compared with the primary value
// declaration of the same goods declaration or with the main declaration's
// participant, then checked as a foreign or a Russian party.
#include <string>
#include <vector>

#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/goods/participants.h"
#include "checklib/goods/pricelimits.h"
#include "checklib/numbers/taxnumbers.h"
#include "checks/transit_value/dts/dts.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/adderror.h"
#include "core/text/searchkey.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"

namespace ferian {

namespace {

// The building box joins the comparison with the main declaration and the Reg_TI.dbf lookup from
// this version number on; both tests use >=, so 5140 itself counts.
constexpr int kVersionBuildings = 5140;

// Moves to record 1 only when the table has no current record, so a position set earlier decides
// which record is read. A null table and an empty one give an empty string, which callers can't
// tell from a blank field.
std::string FieldOf(TDBFFile* table, const std::string& field) {
  if (!table) return {};
  if (!table->HasCurrentRecord() && table->RecordCount() > 0) table->GoToRecord(1);
  return table->HasCurrentRecord() ? Trim(table->GetFieldText(field)) : std::string();
}

// The field names of one participant box.
struct TPartyFields {
  // X and Y differ for box "2A" alone: D("21") gives "D02A21", while T("_INN") gives "D02_INN".
  // For "2B" both prefixes are "D02B", for "1" both are "D01".
  explicit TPartyFields(std::string_view box) : X(box), Y(box == "2A" ? "2" : std::string(box)) {}
  std::string X, Y;
  std::string D(std::string_view suffix) const { return "D0" + X + std::string(suffix); }
  std::string T(std::string_view suffix) const { return "D0" + Y + std::string(suffix); }
  // The suffix is cut for two-character boxes so that the name stays within the ten characters a
  // DBF field name can have: "D012STREET" and "D02A2STREE" are both exactly ten.
  std::string Street() const { return X.size() == 1 ? D("2STREET") : D("2STREE"); }
  // The field name a street finding shows.
  std::string StreetShown() const { return X.size() == 1 ? D("2Street") : D("2Stree"); }
  // Same limit as in Street(): "D011ASTREE" for box "1", "D02A1ASTRE" for "2A".
  std::string SecondStreet() const { return X.size() == 2 ? D("1ASTRE") : D("1ASTREE"); }
  // The identity document's boxes as one group: foreign parties and organisations must leave them
  // empty, and a person's go through the document check.
  std::vector<std::string> Identity() const {
    return {D("81"), D("81A"), D("821"), D("822"), D("823"), D("83")};
  }
};

// Works on one participant box of one declaration and keeps nothing between calls beyond
// references to the unit, which must outlive it. Findings go through the shared check state, so
// methods call UseHeader() after touching another table or a reference and before they read or
// report header boxes again.
class TParty {
 public:
  TParty(TDtsUnit& unit, std::string_view box) : u_(unit), rt_(unit.rt), st_(unit.rt.CheckState), p_(box) {}

  // True means that the comparison was made, not that the boxes agree; CheckPartyBoxesDts then
  // skips its other checks. False means there was no primary declaration to compare with.
  bool ComparePrimary(std::uint8_t level) {
    if (!u_.Linked() || !IsPrimaryDts24(rt_)) return false;
    TCheckDoc* primary = FindLinkedDts(u_.Main, 0, kDtsOrderFirst);
    // The search may return the declaration being checked. Compared with itself it would show no
    // difference, and the true result would also suppress the party's own checks.
    if (!primary || primary == &u_.Doc || !primary->Tables) return false;
    TDBFFile* other = primary->Tables->MainTable();
    const std::vector<std::string> fields = {p_.D("1"),     p_.D("2POST"), p_.D("21"),  p_.D("2SUBD"),
                                             p_.D("2CITY"), p_.Street(),   "D0121",     p_.T("_OGRN"),
                                             p_.T("_INN"),  p_.T("_KPP"),  p_.D("81"),  p_.D("81A"),
                                             p_.D("821"),   p_.D("822"),   p_.D("823"), p_.D("83")};
    for (const std::string& field : fields) {
      const std::string theirs = FieldOf(other, field);
      UseHeader();
      if (SameSearchKey(V(field), theirs)) continue;
      // The street is looked up by its real field name but reported under the mixed-case one, so
      // the two must be kept apart here.
      Report(field == p_.Street() ? p_.StreetShown() : field, 83, theirs, level);
    }
    UseHeader();
    return true;
  }

  // With level 0 every listed box is compared and differences are reported at once. With another
  // level the two parties must first prove to be the same; if they don't, the method ends without
  // a finding.
  void CompareMain(std::string_view mainBox, std::uint8_t level) {
    TDBFFile* main = u_.MainHeader();
    if (!main) return;
    std::string n(mainBox);
    // Field names of the main declaration carry a two-digit box number: box "9" becomes "09", and
    // its name field is "G092".
    if (n.size() < 2) n = "0" + n;
    const auto g = [&](std::string_view suffix) { return FieldOf(main, "G" + n + std::string(suffix)); };
    // The box may only point to box 14, by its flag or by the wording of its name. The lambda g
    // holds n by reference, so from here on it reads the "G14" fields.
    if (n != "14" && (g("SM14") == "1" || NameRefersToBox14(g("2")))) n = "14";
    UseHeader();
    if (level != 0) {
      const std::string direction = u_.MainInfo ? u_.MainInfo->Direction : std::string();
      // Decides how sameness is judged. For direction "ИМ", box "8" becomes "08" and is matched by
      // numbers, while box "2" becomes "02", is not in the list and is matched by name, street and
      // country. Without MainInfo the direction is empty, which also leads to the name comparison.
      const bool byNumbers =
          (direction == "ИМ"_w && InList(n, "08,09,14")) || (direction == "ЭК"_w && InList(n, "02,09,14"));
      bool same;
      if (byNumbers) {
        // A person is recognised by the identity document number. For others a match of either INN
        // or KPP is enough, so that an error in one of them is still reported below as a
        // difference instead of making the parties look unrelated.
        if (IsPersonParticipant(n, main))
          same = SameSearchKey(V(p_.D("821")), g("821"));
        else
          same = SameSearchKey(V(p_.T("_INN")), g("1")) || SameSearchKey(V(p_.T("_KPP")), g("7"));
      } else {
        // Without numbers to go by, name, street and country must all agree.
        same = SameSearchKey(V(p_.D("1")), g("2")) && SameSearchKey(V(p_.Street()), g("3STREET")) &&
               SameSearchKey(V(p_.D("21")), g("31"));
      }
      UseHeader();
      if (!same) return;
      // Once the parties are known to be the same, differences are reported with level 1 whatever
      // non-zero level the caller passed, for example 2.
      level = 1;
    }
    // Left is this declaration's field, right the suffix that g() puts after the main box: for box
    // "1" against "9", "D012POST" is compared with "G093POST".
    std::vector<std::pair<std::string, std::string>> pairs = {
        {p_.D("1"), "2"},         {p_.D("2POST"), "3POST"}, {p_.D("21"), "31"},
        {p_.D("2SUBD"), "3SUBD"}, {p_.D("2CITY"), "3CITY"}, {p_.Street(), "3STREET"}};
    if (GetEdVersionNumber(rt_.EdVersion) >= kVersionBuildings) pairs.push_back({p_.D("2BUILD"), "3BUILD"});
    for (const auto& pair : std::vector<std::pair<std::string, std::string>>{{p_.T("_OGRN"), "0"},
                                                                             {p_.T("_INN"), "1"},
                                                                             {p_.T("_KPP"), "7"},
                                                                             {p_.D("81"), "81"},
                                                                             {p_.D("81A"), "81A"},
                                                                             {p_.D("821"), "821"},
                                                                             {p_.D("822"), "822"},
                                                                             {p_.D("823"), "823"},
                                                                             {p_.D("83"), "83"}})
      pairs.push_back(pair);
    for (const auto& [field, suffix] : pairs) {
      const std::string theirs = g(suffix);
      UseHeader();
      if (SameSearchKey(V(field), theirs)) continue;
      Report(field == p_.Street() ? p_.StreetShown() : field, 53, theirs, level);
    }
    UseHeader();
  }

  void Foreign() {
    UseHeader();
    for (const std::string& field : {p_.D("1"), p_.D("2CITY"), p_.Street()}) Required(field);
    std::string expected;
    // The trading country applies to the seller on forms 1 and 2 and to the buyer on the higher
    // form numbers. Other foreign parties have no expected country and go to the plain reference
    // check below.
    const bool countryOfTrade =
        u_.Linked() && ((u_.Info.FormNo < 3 && p_.X == "1") || (u_.Info.FormNo > 2 && p_.X == "2A"));
    if (countryOfTrade) {
      expected = u_.MainField("G11");
      // An empty G11 is read as Russia when the previous procedure is "78"; with any other
      // procedure the expected country stays empty.
      if (expected.empty() && u_.MainInfo && u_.MainInfo->PrevProcedure == "78") expected = "RU";
    }
    if (!expected.empty()) {
      // Trimmed: a reference served by the database pads it to the column's width.
      const std::string shortName =
          Trim(GetRefFieldValue(rt_, "Countrs.dbf", {"ALFA2"}, {LiteralKey(expected)}, "KRNAME"));
      // Besides the trading country the party may be of the goods
      // declaration's one country of dispatch (import) or destination
      // (export); the other of G15A and G17A is Russia's side of the deal.
      const std::string dispatch = u_.MainInfo ? u_.MainInfo->DispatchCountry.Code : std::string();
      UseHeader();
      const std::string country = V(p_.D("21"));
      // Either country is accepted: with "CN" expected and "HK" as dispatch country the list is
      // "CN,HK". The finding below still names just the expected "CN".
      const std::string countries = dispatch.empty() ? expected : expected + "," + dispatch;
      if (!ListMatch(country, countries, BlankCommaSemicolon(), TMatchItems::All)) {
        Report(p_.D("21"), 672, expected);
        // The country name is examined only after the code has failed, and only if the reference
        // supplied a short name to compare with.
        if (!shortName.empty() && !SameSearchKey(V(p_.D("21N")), shortName)) Report(p_.D("21N"), 672, shortName);
      }
    } else {
      // With no expected country, code and short name are looked up together, so they must belong
      // to the same reference record.
      CheckRefValues(rt_, "Countrs.dbf", {"ALFA2", "KRNAME"}, {BoxKey(p_.D("21")), BoxKey(p_.D("21N"))}, "",
                     TRefCheckOptions{});
    }
    UseHeader();
    // Russian registration numbers and identity document boxes have no place with a foreign party;
    // each filled one is reported.
    std::vector<std::string> russian = {p_.T("_OGRN"), p_.T("_INN"), p_.T("_KPP")};
    for (const std::string& field : p_.Identity()) russian.push_back(field);
    for (const std::string& field : russian) MustBeEmpty(field);
  }

  // The order of tests matters. A KPP of nine zeros settles it for a person before the INN is
  // looked at. Next comes the INN length: 12 is a person, 10 or 11 an organisation. With no INN, a
  // 15-character OGRN makes a person, so a party with all three numbers blank counts as an
  // organisation. An INN of another length leaves the decision to the OGRN, or to box 822 if that
  // is blank too.
  bool Individual() {
    UseHeader();
    const std::string kpp = V(p_.T("_KPP")), inn = V(p_.T("_INN")), ogrn = V(p_.T("_OGRN"));
    if (kpp == "000000000") return true;
    if (inn.empty()) return !ogrn.empty() && ogrn.size() == 15;
    if (inn.size() == 12) return true;
    if (inn.size() == 10 || inn.size() == 11) return false;
    if (ogrn.empty()) return !V(p_.D("822")).empty();
    return ogrn.size() == 15;
  }

  void Russian() {
    UseHeader();
    const bool person = Individual();
    const std::string innField = p_.T("_INN"), kppField = p_.T("_KPP"), ogrnField = p_.T("_OGRN");
    if (person)
      Person(innField, kppField, ogrnField);
    else
      Organisation(innField, kppField, ogrnField);
    UseHeader();
    const std::string inn = V(innField);
    bool skipAddress = false;
    if (!inn.empty() && InList(p_.X, "1,2")) {
      // INN and OGRN must agree with the declarant's as a pair. The same INN with another OGRN is
      // reported with the declarant's OGRN as the expected value, and the name and address checks
      // are then skipped. A different INN with the same OGRN is reported too, but the checks go
      // on; the test for an empty OGRN keeps two blank boxes from counting as shared.
      const std::string declarantInn = V("D02B_INN"), declarantOgrn = V("D02B_OGRN");
      if (inn == declarantInn && V(ogrnField) != declarantOgrn) {
        Report(ogrnField, 101, declarantOgrn);
        skipAddress = true;
      } else if (inn != declarantInn && V(ogrnField) == declarantOgrn && !declarantOgrn.empty()) {
        Report(ogrnField, 101);
      }
    }
    if (skipAddress) return;
    Required(p_.D("1"));
    const std::string town = V(p_.D("2CITY"));
    // On forms 1 and 2 an organisation may leave its address incomplete: if town, postcode or
    // street is blank, neither the address nor the country boxes are demanded.
    if (u_.Info.FormNo < 3 && !person && (town.empty() || V(p_.D("2POST")).empty() || V(p_.Street()).empty()))
      return;
    for (const std::string& field : {p_.D("2POST"), p_.D("2CITY"), p_.Street()}) Required(field);
    // A federal city is its own region, so the region box is required for other towns only, and
    // with code 0 instead of 1.
    if (!IsFederalCity(town)) Required(p_.D("2SUBD"), 0);
    MustEqual(p_.D("21"), "RU");
    MustEqual(p_.D("21N"), "РОССИЯ"_w);
  }

 private:
  // Restores both the current table and record 1. A missing or empty header has no record to go
  // to, so its position is left alone.
  void UseHeader() {
    st_.CurrentTable = u_.Header;
    if (u_.Header && u_.Header->RecordCount() > 0 && u_.Header->RecNo() != 1) u_.Header->GoToRecord(1);
  }
  // A box of the declaration's header as its box value, in capitals.
  std::string V(const std::string& field) const { return u_.Field(field); }
  // A finding of the party's own rules.
  void Report(const std::string& field, int code, std::string_view text = {}, std::uint8_t level = 0) {
    AddError(rt_, field, code, text, nullptr, level);
  }
  bool Required(const std::string& field, int code = 1) {
    return CheckRequiredBoxes(rt_, true, {field}, code, 0, nullptr);
  }
  bool MustBeEmpty(const std::string& field) {
    return CheckEmptyBoxes(rt_, true, {field}, 2, 0, nullptr, {});
  }
  bool IsInteger(const std::string& field) {
    return CheckNumericBoxes(rt_, true, {field}, TNumericMode::IntegerOnly, 8);
  }
  // Required and a whole number, both with report: an empty box is no number
  // either. True when both hold.
  bool RequiredInteger(const std::string& field) {
    return CheckRequiredNumberBox(rt_, field, 1, TNumericMode::IntegerOnly);
  }
  static bool InList(std::string_view value, std::string_view list) {
    return ListMatch(value, list, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Exact);
  }
  // 101 with the value when it differs, 0 with it when empty. The header's
  // box value is compared, as every kind compares the country of a Russian
  // party: "Россия" is "РОССИЯ".
  void MustEqual(const std::string& field, const std::string& value) {
    const std::string actual = V(field);
    if (actual.empty())
      Report(field, 0, value);
    else if (actual != value)
      Report(field, 101, value);
  }

  // The INN and KPP keys of a register lookup: the literal values when the
  // pair stands in Reg_TI.dbf, else the fields.
  std::pair<TRefKey, TRefKey> RegTiKeys(const std::string& innField, const std::string& kppField) {
    // This lookup just chooses the form of the keys; the caller makes the actual check with them.
    // It may change the current table, hence the UseHeader() before the fields are used again.
    TRefKey inn = LiteralKey(V(innField)), kpp = LiteralKey(V(kppField));
    const bool known =
        CheckRefValues(rt_, "Reg_TI.dbf", {"INN", "KPP"}, {inn, kpp}, "", TRefCheckOptions{false});
    UseHeader();
    if (!known) return {BoxKey(innField), BoxKey(kppField)};
    return {std::move(inn), std::move(kpp)};
  }

  void FullRegisterCheck(const std::string& innField, const std::string& kppField,
                         const std::string& ogrnField, bool withBuilding) {
    const auto [inn, kpp] = RegTiKeys(innField, kppField);
    // Keys and values are matched by position, so a field added to one list needs its counterpart
    // at the same place in the other, as with the building below.
    std::vector<std::string> keys = {"INN", "KPP", "OGRN", "Zayv", "Post9", "SUBCNTRY", "CITY", "STREET"};
    TRefKeys values = {inn,
                       kpp,
                       BoxKey(ogrnField),
                       BoxKey(p_.D("1")),
                       BoxKey(p_.D("2POST")),
                       BoxKey(p_.D("2SUBD")),
                       BoxKey(p_.D("2CITY")),
                       BoxKey(p_.Street())};
    if (withBuilding) {
      keys.push_back("BUILD");
      values.push_back(BoxKey(p_.D("2BUILD")));
    }
    CheckRefValues(rt_, "Reg_TI.dbf", keys, values, "", TRefCheckOptions{});
    UseHeader();
  }

  void Person(const std::string& innField, const std::string& kppField, const std::string& ogrnField) {
    const std::string name = V(p_.D("1"));
    // A name without a space is taken whole, since find() then gives npos. An OGRN or a first word
    // of "ИП", "ЧП" or "ИЧП" marks an entrepreneur, who must have an INN; other persons may leave
    // it blank.
    const std::string firstWord = name.substr(0, name.find(' '));
    const bool entrepreneur = !V(ogrnField).empty() || InList(firstWord, "ИП,ЧП,ИЧП"_w);
    if (entrepreneur) Required(innField);
    const std::string inn = V(innField);
    if (!inn.empty() && IsInteger(innField)) {
      // The length is tested first, so CheckInn sees a 12-digit number here and a wrong length
      // gives a single finding, 105.
      if (inn.size() != 12)
        Report(innField, 105);
      else
        CheckInn(rt_, true, innField);
    }
    UseHeader();
    if (!inn.empty()) {
      // Entrepreneurs are looked up in the register of participants without the building, other
      // persons in Fizlic.dbf by INN, name and identity document.
      if (entrepreneur) {
        FullRegisterCheck(innField, kppField, ogrnField, false);
      } else if (V(ogrnField).empty()) {
        CheckRefValues(rt_, "Fizlic.dbf", {"INN", "Ogrn", "FIO", "Ser_ud", "N_Ud", "org_v_ud", "Date_Ud"},
                       {BoxKey(innField), BoxKey(ogrnField), BoxKey(p_.D("1")), BoxKey(p_.D("821")), BoxKey(p_.D("822")), BoxKey(p_.D("823")), BoxKey(p_.D("83"))},
                       "", TRefCheckOptions{});
        UseHeader();
      }
    }
    if (entrepreneur) {
      if (RequiredInteger(ogrnField) && V(ogrnField).size() != 15)
        Report(ogrnField, 106);
    } else {
      MustBeEmpty(ogrnField);
    }
    const std::string kpp = V(kppField);
    // A person's KPP may be blank or nine zeros, the same value by which Individual() recognises a
    // person.
    if (!kpp.empty() && kpp != "000000000") Report(kppField, 101, "000000000");
    const std::vector<std::string> identity = p_.Identity();
    // An entrepreneur may omit the identity document altogether. If the four main boxes are blank,
    // the remaining two, 81A and 83, must be blank as well; one filled main box brings the full
    // document check.
    if (entrepreneur && V(p_.D("81")).empty() && V(p_.D("821")).empty() && V(p_.D("822")).empty() &&
        V(p_.D("823")).empty()) {
      for (const std::string& field : identity) MustBeEmpty(field);
      return;
    }
    CheckIdentityDocument(rt_, {p_.D("81"), p_.D("81A"), p_.D("821"), p_.D("822"), p_.D("823"), p_.D("83"), ""},
                          u_.Info.DeclDate);
    UseHeader();
  }

  void Organisation(const std::string& innField, const std::string& kppField, const std::string& ogrnField) {
    for (const std::string& field : p_.Identity()) MustBeEmpty(field);
    const std::string inn = V(innField);
    if (RequiredInteger(innField)) {
      if (inn.size() != 10)
        Report(innField, 111);
      else
        CheckInn(rt_, true, innField);
    }
    UseHeader();
    if (!inn.empty()) {
      const bool version5140 = GetEdVersionNumber(rt_.EdVersion) >= kVersionBuildings;
      // The address counts as complete with postcode, region, town and street all filled. A
      // complete address, or a form number above 2, is checked against the register; otherwise the
      // lookup is limited to the numbers and the name, so blank address boxes cause no mismatch.
      const bool address = !V(p_.D("2POST")).empty() && !V(p_.D("2SUBD")).empty() &&
                           !V(p_.D("2CITY")).empty() && !V(p_.Street()).empty();
      if ((version5140 && address && !V(p_.D("2BUILD")).empty()) || address || u_.Info.FormNo > 2) {
        FullRegisterCheck(innField, kppField, ogrnField, version5140);
      } else {
        const auto [innKey, kppKey] = RegTiKeys(innField, kppField);
        CheckRefValues(rt_, "Reg_TI.dbf", {"INN", "KPP", "OGRN", "Zayv"},
                       {innKey, kppKey, BoxKey(ogrnField), BoxKey(p_.D("1"))}, "", TRefCheckOptions{});
        UseHeader();
      }
    }
    if (RequiredInteger(ogrnField)) {
      if (V(ogrnField).size() == 13)
        CheckOgrn(rt_, true, ogrnField);
      else
        Report(ogrnField, 115);
    }
    UseHeader();
    const std::string kpp = V(kppField);
    if (RequiredInteger(kppField)) {
      if (kpp.size() == 9) {
        // The first four digits of a KPP are the tax office code: "770101001" is looked up as
        // "7701".
        const bool office =
            CheckRefValues(rt_, "sono.dbf", {"CODE"}, {LiteralKey(kpp.substr(0, 4))}, "", TRefCheckOptions{false});
        // A missing reference also makes the lookup fail. Without this flag every nine-digit KPP
        // would be reported as having an unknown office.
        const bool unavailable = st_.RefInfo.RefMissing;
        UseHeader();
        if (!office && !unavailable) Report(kppField, 110, {}, 2);
      } else {
        Report(kppField, 115);
      }
    }
    UseHeader();
    // The second name and address are optional as a group. One filled box is enough to demand
    // name, town, street and Russia as the country; KPP, postcode and region are not demanded.
    const std::vector<std::string> second = {p_.D("1A"),   p_.D("1AKPP"),  p_.D("1APOST"), p_.D("1AALF"),
                                             p_.D("1AKN"), p_.D("1ASUBD"), p_.D("1ACITY"), p_.SecondStreet()};
    bool anyFilled = false;
    for (const std::string& field : second) anyFilled = anyFilled || !V(field).empty();
    if (!anyFilled) return;
    for (const std::string& field : {p_.D("1A"), p_.D("1ACITY"), p_.SecondStreet()}) Required(field);
    MustEqual(p_.D("1AALF"), "RU");
    MustEqual(p_.D("1AKN"), "РОССИЯ"_w);
  }

  TDtsUnit& u_;
  TRuntime& rt_;
  TCheckState& st_;
  TPartyFields p_;
};

}  // namespace

bool ComparePartyWithPrimaryDts(TDtsUnit& unit, std::string_view box, std::uint8_t level) {
  return TParty(unit, box).ComparePrimary(level);
}

void ComparePartyWithMainDecl(TDtsUnit& unit, std::string_view box, std::string_view mainBox,
                              std::uint8_t level) {
  TParty(unit, box).CompareMain(mainBox, level);
}

void CheckForeignPartyDts(TDtsUnit& unit, std::string_view box) {
  TParty(unit, box).Foreign();
}

void CheckRussianPartyDts(TDtsUnit& unit, std::string_view box) {
  TParty(unit, box).Russian();
}

bool IsIndividualPartyDts(TDtsUnit& unit, std::string_view box) {
  return TParty(unit, box).Individual();
}

// Chooses the main declaration's box to compare with and then the foreign or Russian rules. A
// comparison with the primary value declaration replaces all of this. Level 0 means that the main
// box must hold the same party; level 2 compares the details only if the parties turn out to be
// the same.
void CheckPartyBoxesDts(TDtsUnit& unit, std::string_view box) {
  if (ComparePartyWithPrimaryDts(unit, box, 0)) return;
  const bool dts34 = unit.FormFlag == 1;
  const bool first = unit.VariantFlag == 1;
  const TGTDSetup::TDtsOptions& options = first ? unit.rt.GTDSetup.DS1 : unit.rt.GTDSetup.DS2;
  const bool linked = unit.Linked();
  const bool procedure78 = linked && unit.MainInfo && unit.MainInfo->PrevProcedure == "78";
  // A blank country is not foreign, so such a party gets the Russian rules, where a country other
  // than "RU" or a blank one is reported.
  const auto foreignCountry = [&](std::string_view field) {
    const std::string country = unit.Field(field);
    return !country.empty() && AnsiUpperCase(country) != "RU";
  };
  if (box == "1") {
    if (!dts34) {
      if (linked) {
        // Under procedure "78" the seller is held to box 9 even without the copy option, and is
        // then checked as a Russian party whatever its country box says.
        if (options.CopyG1FromG9 || procedure78)
          ComparePartyWithMainDecl(unit, "1", "9", 0);
        else
          ComparePartyWithMainDecl(unit, "1", "2", 2);
      }
      if (procedure78)
        CheckRussianPartyDts(unit, "1");
      else
        CheckForeignPartyDts(unit, "1");
    } else {
      if (linked)
        ComparePartyWithMainDecl(unit, "1", options.CopyG1FromG9Ek ? "9" : "2",
                                 options.CopyG1FromG9Ek ? 0 : 2);
      if (foreignCountry("D0121"))
        CheckForeignPartyDts(unit, "1");
      else
        CheckRussianPartyDts(unit, "1");
    }
  } else if (box == "2A") {
    if (!dts34) {
      if (linked) {
        // For the buyer procedure "78" works the other way: it overrides the copy option, and box
        // 8 is used.
        if (options.CopyG2FromG9 && !procedure78)
          ComparePartyWithMainDecl(unit, "2A", "9", 0);
        else
          ComparePartyWithMainDecl(unit, "2A", "8", 2);
      }
      if (foreignCountry("D02A21"))
        CheckForeignPartyDts(unit, "2A");
      else
        CheckRussianPartyDts(unit, "2A");
    } else {
      if (linked)
        ComparePartyWithMainDecl(unit, "2A", options.CopyG2FromG9Ek ? "9" : "8",
                                 options.CopyG2FromG9Ek ? 0 : 2);
      // The buyer on these forms is checked as foreign without looking at its country box, so "RU"
      // there does not switch to the Russian rules.
      CheckForeignPartyDts(unit, "2A");
    }
  } else {
    // The declarant is compared with box 14 at level 0, so every difference is reported.
    if (linked) ComparePartyWithMainDecl(unit, "2B", "14", 0);
    if (foreignCountry("D02B21"))
      CheckForeignPartyDts(unit, "2B");
    else
      CheckRussianPartyDts(unit, "2B");
  }
}

}  // namespace ferian
