// The header boxes 1 to 8, 15 and 17 of the transit declaration.
#include <string>

#include "checklib/goods/participants.h"
#include "checklib/goods/transportdocs.h"
#include "checks/transit_value/frame/frame.h"
#include "checks/transit_value/transit/tdunit.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// Tests the header record of a transit declaration box by box: presence, number format, reference
// rows and agreement with the movement kind and the goods tables. Values come from the unit's
// tables and its holder, and findings go out through the runtime against the current table, so the
// header is made current again after lookups. Box 1 may replace the movement kind in the holder,
// and boxes 2, 8, 15 and 17 branch on that kind, so box 1 has to run before them. The two party
// boxes share one routine and the two country boxes another, each driven by a small record of
// fields, kinds and codes.
constexpr std::string_view kCountries = "Countrs.dbf";

bool Required(TRuntime& rt, std::string_view field) {
  return CheckRequiredBoxes(rt, true, {field}, 1, 0, nullptr);
}

bool Integer(TRuntime& rt, std::string_view field) {
  return CheckNumericBoxes(rt, true, {field}, TNumericMode::IntegerOnly, 8);
}

// Required and a whole number, both with report: an empty box is no number
// either. True when both hold.
bool FilledInteger(TRuntime& rt, std::string_view field) {
  return CheckRequiredNumberBox(rt, field, 1, TNumericMode::IntegerOnly);
}

// A reference check with its findings, the row valid on the date when one is given.
bool Reference(TRuntime& rt, std::string_view ref, const std::vector<std::string>& fields, const TRefKeys& values,
               std::string_view validOn = {}) {
  TRefCheckOptions options;
  // Without a date the row's validity is not required: the country boxes pass none, while the
  // transit type and the customs office are tested on the declaration date.
  options.ValidityRequired = !validOn.empty();
  return CheckRefValues(rt, ref, fields, values, validOn, options);
}

bool Participant(const TTDInfo& info) { return InListTD(info.StepCtrl, "ТД,ПТД"_w); }

// Boxes 2 and 8: a participant registered in Russia, or a foreign one whose
// country is tested against the movement kind.
struct TPartyBox {
  const char* Box;
  const char* CountryField;
  const char* RussianKinds;     // kinds in which a participant in "RU" is checked as registered
  bool RussianWhenEmpty;        // an empty country counts as "RU" in those kinds
  const char* MemberKinds;      // kinds in which the country must be a member state
  const char* MemberText;       // %TXT of 119
  const char* ForeignText;      // %TXT of 138 (transit: no member state)
  const char* CountryBox;       // the box the country must equal otherwise
  int DifferCode;
};

// A Russian participant in the listed kinds ends at the register check; any other gets the address
// check and then at most one country finding. Example for box 2: kind "ИМ", G0231 "DE", G15A "PL"
// passes the first two tests and gives 685 with the text "PL".
void CheckPartyBox(TRuntime& rt, TTdUnit& unit, const TPartyBox& box) {
  const TTDInfo& info = *unit.Info;
  const bool flag = Participant(info);
  const std::string country = HeaderTD(unit, box.CountryField);
  // Only box 8 lets an empty country count as Russian; an empty sender's country in box 2 takes
  // the address path.
  const bool russian = country == "RU" || (box.RussianWhenEmpty && country.empty());
  if (InListTD(info.MovementKind, box.RussianKinds) && russian) {
    CheckParticipant(rt, box.Box, unit.Header, flag);
    return;
  }
  CheckParticipantAddress(rt, box.Box, unit.Header, flag);
  // FilledTD and the findings below work on the current table, which must be the header here.
  UseHeaderTD(rt, unit);
  const bool member = InListTD(country, kMemberCountriesTD);
  const std::string other = HeaderTD(unit, box.CountryBox);
  // The first test that fits wins. "ВТ" is no member kind for box 2, so a foreign sender there is
  // only compared with G15A, while for box 8 the same kind demands a member state.
  if (InListTD(info.MovementKind, box.MemberKinds) && !member)
    AddErrorTD(rt, box.CountryField, 119, box.MemberText);
  else if (info.MovementKind == "ТР"_w && member)
    AddErrorTD(rt, box.CountryField, 138, box.ForeignText);
  else if (FilledTD(rt, box.CountryBox) && country != other)
    AddError(rt, box.CountryField, box.DifferCode, other);
}

// Boxes 15 and 17: the country of dispatch or destination.
struct TCountryBox {
  const char* CodeField;
  const char* NameField;
  const char* Text;         // %TXT of 119
  const char* RussianKinds; // kinds in which the country is Russia or a member state
  const char* MemberKinds;  // other kinds in which a member state is wrong
};

// Builds a new order on each call, since the finding takes the pointer over.
TOrderPtr SerbiaLink() {
  return std::make_unique<TOrder>(
      TOrder{"06tr0316", "", "Изменения 7/2006 ОКСМ от 01.02.07 (в отношении Сербии и Черногории)"_w});
}

// The name is always keyed by its box; the code goes in either as the text already read or as its
// box.
bool CountryPair(TRuntime& rt, const TCountryBox& box, bool literalCode, const std::string& code) {
  return Reference(rt, kCountries, {"Alfa2", "KRNAME"},
                   {literalCode ? LiteralKey(code) : BoxKey(box.CodeField), BoxKey(box.NameField)});
}

// Kinds in RussianKinds leave through the first branch, the others go on to the general tests.
// Example for box 17: kind "ИМ" with code "DE" gives 119 proposing "RU", and the name is then held
// to "РОССИЯ".
void CheckCountryBox(TRuntime& rt, TTdUnit& unit, const TCountryBox& box) {
  const TTDInfo& info = *unit.Info;
  const std::string code = HeaderTD(unit, box.CodeField);
  const bool codeFilled = FilledTD(rt, box.CodeField);
  const bool nameFilled = FilledTD(rt, box.NameField);
  const bool member = InListTD(code, kMemberCountriesTD);
  if (InListTD(info.MovementKind, box.RussianKinds)) {
    // A member code returns early, so "KZ" is tested with its own name in the reference and not
    // against "РОССИЯ".
    if (codeFilled && member) {
      CountryPair(rt, box, true, code);
      return;
    }
    if (codeFilled)
      AddErrorTD(rt, box.CodeField, 119, box.Text, "RU");
    else
      AddError(rt, box.CodeField, 1, "RU");
    if (nameFilled) {
      if (HeaderTD(unit, box.NameField) != "РОССИЯ"_w) AddError(rt, box.NameField, 101, "РОССИЯ"_w);
    } else {
      AddError(rt, box.NameField, 1, "РОССИЯ"_w);
    }
    return;
  }
  // Only when both boxes are empty are they reported as missing; with one filled, the pair goes to
  // the tests below.
  if (!codeFilled && !nameFilled) {
    AddError(rt, box.CodeField, 1);
    AddError(rt, box.NameField, 1);
    return;
  }
  // These codes are settled before the reference is asked, so they bring one finding and no
  // lookup. "CS" is replaced by "RS" only after its pair was found in the reference.
  if ((InListTD(info.MovementKind, box.MemberKinds) && member) || code == "00") {
    AddErrorTD(rt, box.CodeField, 119, box.Text);
  } else if (code == "EU") {
    AddError(rt, box.CodeField, 118);
  } else if (CountryPair(rt, box, false, code) && code == "CS") {
    UseHeaderTD(rt, unit);
    AddErrorTD(rt, box.CodeField, 119, box.Text, "RS", SerbiaLink());
  }
}

}  // namespace

void CheckBox1TD(TRuntime& rt, TTdUnit& unit) {
  TTDInfo& info = *unit.Info;
  bool known = false;
  if (Required(rt, "G07")) known = Reference(rt, "TYPE_DST.Dbf", {"Code"}, {BoxKey("G07")});
  // An empty or unknown G07 leaves the later boxes with "ИМ" as their kind; only the holder
  // changes, not the declaration's record.
  if (!known) info.MovementKind = "ИМ"_w;
  UseHeaderTD(rt, unit);
  // Any value that begins with the Cyrillic "Т" passes; "ТТ" is merely the text proposed. An empty
  // box has already failed Required and gets no second finding.
  if (Required(rt, "G011") && FieldTD(unit.Header, "G011").rfind("Т"_w, 0) != 0) AddError(rt, "G011", 101, "ТТ"_w);
  if (info.TransitType != "ПТД"_w && FilledTD(rt, "G0121"))
    Reference(rt, "TYP_TD2.Dbf", {"Type"}, {BoxKey("G0121")}, info.DeclDate);
}

void CheckBox2TD(TRuntime& rt, TTdUnit& unit) {
  CheckPartyBox(rt, unit,
                {"2", "G0231", "ЭК,ТС,ВТ"_w, false, "ЭК,ТС"_w, "отправителя"_w, "Код страны отправителя"_w, "G15A", 685});
}

void CheckBox8TD(TRuntime& rt, TTdUnit& unit) {
  CheckPartyBox(rt, unit,
                {"8", "G0831", "ИМ,ТС,ВТ"_w, true, "ИМ,ТС,ВТ"_w, "получателя"_w, "Код страны получателя"_w, "G17A", 686});
}

void CheckBox3TD(TRuntime& rt, TTdUnit& unit) {
  // Under the new rules the sheet count is not compared with the goods at all.
  if (unit.NewRules) return;
  CheckSheetTotal(rt, TSheetGoods{RecordCountTD(unit.Tovar), 1, 3}, "G032");
}

void CheckBox4TD(TRuntime& rt, TTdUnit& unit) {
  if (unit.NewRules) {
    rt.CheckState.ObjectText = "4";
    ReportFilledBoxTD(rt, unit.Frame, "4", 124, nullptr, {});
    return;
  }
  // Both parts may be empty, but one filled makes the other required: G04 "3" with an empty G040
  // is reported on G040.
  if (!FilledTD(rt, "G040") && !FilledTD(rt, "G04")) return;
  for (const char* field : {"G040", "G04"}) {
    if (!FilledInteger(rt, field)) continue;
    if (TextToFloat(FieldTD(unit.Header, field)) < 0) AddError(rt, field, 116);
  }
}

void CheckBox5TD(TRuntime& rt, TTdUnit& unit) {
  if (!FilledInteger(rt, "G05")) return;
  const double value = TextToFloat(FieldTD(unit.Header, "G05"));
  // Under the new rules "МПО" must state 1 whatever the number of goods records, hence the return
  // before the count.
  if (unit.NewRules && unit.Info->TransitType == "МПО"_w) {
    if (value != 1) AddErrorTD(rt, "G05", 715, "МПО"_w, "1");
    return;
  }
  const int goods = RecordCountTD(unit.Tovar);
  if (value != goods) AddError(rt, "G05", 101, IntToStr(goods));
}

void CheckBox6TD(TRuntime& rt, TTdUnit& unit) {
  if (InListTD(TransportKindsTD(unit, ""), "71,72")) {
    // Compared as text, so an empty box or "00" fails as well.
    if (FieldTD(unit.Header, "G06") != "0") AddError(rt, "G06", 673, "0");
    return;
  }
  const double sum =
      unit.Tovar ? unit.Tovar->SumFieldWhere({}, {}, true, "G31_2") : 0.0;
  // The goods sum is rounded to whole places before it is compared: 12.5 counts as 13.
  const long long places = static_cast<long long>(RoundValue(TRoundMode::HalfUp, 0, sum));
  // True when some packaging record bears one of the signs, false without the table. The walk
  // moves the packaging table and leaves it on the matching record.
  auto packages = [&](std::string_view signs) {
    if (!unit.Pk) return false;
    for (int recNo = 1; recNo <= unit.Pk->RecordCount(); ++recNo)
      if (unit.Pk->GoToRecord(recNo) && InListTD(FieldTD(unit.Pk, "Pksign"), signs)) return true;
    return false;
  };
  // An empty box is an error if the goods give places, and their sum is proposed; with no places,
  // a packaging sign 0 or 1 still makes it required, but no value can be offered.
  if (!FilledTD(rt, "G06")) {
    if (places != 0)
      AddError(rt, "G06", 1, IntToStr(places));
    else if (packages("0,1"))
      AddError(rt, "G06", 1);
    return;
  }
  if (!Integer(rt, "G06")) return;
  const long long declared = static_cast<long long>(TextToFloat(FieldTD(unit.Header, "G06")));
  if (places > 0) {
    if (declared != places) AddErrorTD(rt, "G06", 137, "Общее кол-во мест"_w, IntToStr(places));
  } else if (!packages("0,1,3")) {
    AddError(rt, "G06", 567, "0");
  }
}

void CheckBox7TD(TRuntime& rt, TTdUnit& unit) {
  const TTDInfo& info = *unit.Info;
  CheckRequiredBoxes(rt, true, {"G071", "G073"}, 1, 0, nullptr);
  const std::string office = FieldTD(unit.Header, "G071");
  if (office != "00000000") Reference(rt, "tam.dbf", {"CODE"}, {BoxKey("G071")}, info.DeclDate);
  UseHeaderTD(rt, unit);
  if (FieldTD(unit.Header, "G073").size() != 7) AddError(rt, "G073", 115);
  if (FilledTD(rt, "G072")) {
    const std::string today = DateToDisplayText(rt.clock.Today());
    // Both dates are brought to one form first, so the comparison is of days and not of spelling.
    // The day is the runtime clock's, not the holder's date.
    if (DateTextToYmd(FieldTD(unit.Header, "G072")) != DateTextToYmd(today)) AddError(rt, "G072", 335, today);
  } else {
    // The date proposed is the one the main parameters chose when they found no valid G072.
    AddError(rt, "G072", 1, info.DeclDate);
  }
}

void CheckBox15TD(TRuntime& rt, TTdUnit& unit) {
  // "ВТ" stands in neither list here, so a member state is accepted and goes on to the reference
  // pair; for box 17 the same kind belongs to the Russian ones.
  CheckCountryBox(rt, unit, {"G15A", "G15", "отправления"_w, "ЭК,ТС"_w, "ИМ,ТР"_w});
}

void CheckBox17TD(TRuntime& rt, TTdUnit& unit) {
  CheckCountryBox(rt, unit, {"G17A", "G17B", "назначения"_w, "ИМ,ТС,ВТ"_w, "ЭК,ТР"_w});
}

}  // namespace ferian
