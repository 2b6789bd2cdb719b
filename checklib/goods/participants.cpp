/*
 * Checks a participant box on the current header record and reports broken rules as coded findings
 * on the fields concerned. Two entry points, one for a participant registered in the country and
 * one for a foreign one, build a TParticipantBox, which turns the box number into field names and
 * keeps its table as the runtime's current one while it lives. The domestic path first settles
 * whether the box merely refers to box 14 and stops there if so; otherwise it branches into person
 * or organisation and then runs the checks common to both. The foreign path compares the address
 * country with the declaration's foreign country and wants the domestic numbers blank.
 */
#include "checklib/goods/participants.h"

#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/numbers/numbercheck.h"
#include "checklib/numbers/taxnumbers.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/findings/checkdoc.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/zorvel/dcfkinds.h"

namespace ferian {

bool IsFederalCity(std::string_view city) {
  const std::string upper = AnsiUpperCase(city);
  for (const std::string_view word : {"МОСКВА"_w, "ПЕТЕРБУРГ"_w, "СПБ"_w, "СП-Б"_w, "СЕВАСТОПОЛЬ"_w})
    if (upper.find(word) != std::string::npos) return true;
  return false;
}

bool IsDirectorOnCharter(std::string_view post, std::string_view documentName) {
  // The post is searched for the word, while the document name is compared whole, so a blank
  // document name also gives true when the post fits.
  return AnsiUpperCase(post).find("ДИРЕКТОР"_w) != std::string::npos &&
         AnsiUpperCase(documentName) != "ДОВЕРЕННОСТЬ"_w;
}

namespace {

// The versions of the electronic formats that changed the participant boxes.
constexpr int kVersionMark14 = 5120;     // the mark "the participant of box 14"
constexpr int kVersionBuildings = 5140;  // the building fields of the addresses

// A blank item is answered false before the list is consulted, so callers can pass an unfilled
// field as it is.
bool InCommaList(std::string_view item, std::string_view list) {
  return !item.empty() && ListMatch(item, list, TCharSet(","), TMatchItems::Any, TMatchMasks::Exact);
}

// The participant of one box on the current record of the header table.
class TParticipantBox {
 public:
  // savedTable_ takes the old current table in the initialiser list, before the body replaces it.
  // The destructor puts it back, so the early returns of the entry points need no clean-up of
  // their own.
  TParticipantBox(TRuntime& rt, std::string_view boxNumber, TDBFFile* table, bool report)
      : rt_(rt), table_(table), report_(report), savedTable_(rt.CheckState.CurrentTable) {
    number_ = Trim(boxNumber);
    // Field names carry two digits: box "9" gives "09", so F("1") is "G091", while box "14" gives
    // "G141".
    digits_ = number_.size() == 1 ? "0" + number_ : number_;
    rt.CheckState.CurrentTable = table;
    version_ = GetEdVersionNumber(rt.EdVersion);
    TCheckDoc* doc = rt.CheckState.CurrentDoc;
    // Without a current document gtd_ stays false and both holder pointers stay null; info_ is
    // also null when the holder is of another type. Uses of the pointers therefore test them
    // first.
    gtd_ = doc != nullptr && GetCheckedDocKindOf(*doc) == "GTD";
    if (doc) {
      info_ = dynamic_cast<TGtdTdInfo*>(doc->Holder.get());
      gtdInfo_ = GtdInfoOf(*doc);
    }
    link_ = MakeActLink("", "Решение N 146 от 15.11.16 г. (Изменения в инстукцию по заполнению ДТ)"_w);
  }
  ~TParticipantBox() { rt_.CheckState.CurrentTable = savedTable_; }
  // Not copyable: the destructor of a copy would restore the saved table while the first object
  // was still reading through the current one.
  TParticipantBox(const TParticipantBox&) = delete;
  TParticipantBox& operator=(const TParticipantBox&) = delete;

  // The field of the box: "G", the two digits and the suffix.
  std::string F(std::string_view suffix) const { return "G" + digits_ + std::string(suffix); }
  // The value of a field (trimmed; blank for a field the table lacks).
  std::string Value(const std::string& field) const { return Trim(GetFieldValue(rt_, field)); }
  // V, Filled and F take a suffix, Value and Has a full field name. Mixing them up still compiles.
  std::string V(std::string_view suffix) const { return Value(F(suffix)); }
  bool Filled(std::string_view suffix) const { return !V(suffix).empty(); }
  // The table has the field: the mark of box 14 (SM14) tells the format.
  bool Has(const std::string& field) const { return HasBox(rt_, field); }
  // Compares with the number as the caller wrote it, trimmed but not padded, so the boxes are
  // named "2" or "8" here and not "02" or "08".
  bool Is(std::initializer_list<const char*> boxes) const {
    for (const char* box : boxes)
      if (number_ == box) return true;
    return false;
  }

  // The country fields of the addresses (box 8 names two of them otherwise).
  std::string LegalCountry() const { return F("31"); }
  // The same suffix means different things: "31A" is the country code of the actual address in the
  // other boxes, but G0831A is the country name of the legal address in box 8. Take the names from
  // these four methods instead of building them with F.
  std::string LegalCountryName() const { return digits_ == "08" ? "G0831A" : F("31N"); }
  std::string ActualCountry() const { return digits_ == "08" ? "G0831AA" : F("31A"); }
  std::string ActualCountryName() const { return F("31AN"); }

  std::vector<std::string> IdentityFields() const {
    return {F("81"), F("81A"), F("821"), F("822"), F("823"), F("83")};
  }
  std::vector<std::string> ActualAddressFields(bool withCountry) const {
    std::vector<std::string> fields = {F("2A"), F("3APOST"), F("3ASUBD"), F("3ACITY"), F("3ASTREE")};
    if (version_ >= kVersionBuildings) fields.push_back(F("3ABUILD"));
    if (withCountry) {
      fields.push_back(ActualCountry());
      fields.push_back(ActualCountryName());
    }
    return fields;
  }
  // A field the table lacks reads as blank, so it does not count as filled.
  bool AnyFilled(const std::vector<std::string>& fields) const {
    for (const std::string& field : fields)
      if (!Value(field).empty()) return true;
    return false;
  }

  // With always set the finding is made even when the caller asked for no report. The
  // participant's name and the 2A field of a started actual address are demanded that way.
  void Required(const std::vector<std::string>& fields, int code = 1, bool always = false) {
    CheckRequiredBoxes(rt_, report_ || always, fields, code, 0, nullptr);
  }
  void Empty(const std::vector<std::string>& fields) { CheckEmptyBoxes(rt_, report_, fields, 2, 0, nullptr, ""); }
  void Error(const std::string& field, int code, std::string_view text = {}, std::uint8_t level = 0) {
    if (report_) AddError(rt_, field, code, text, nullptr, level);
  }
  // The finding gets a copy of the link, so link_ remains for the next one; CheckReferenceTo14 can
  // report several fields in a row.
  void ErrorWithLink(const std::string& field, int code, std::string_view text = {}) {
    if (report_) AddError(rt_, field, code, text, CopyOrder(link_));
  }
  // A country pair against Countrs.dbf.
  void CheckCountryPair(const std::string& code, const std::string& name) {
    CheckRefValues(rt_, "Countrs.dbf", {"ALFA2", "KRNAME"}, {BoxKey(code), BoxKey(name)}, "", TRefCheckOptions{report_});
  }
  // The same lookup as CheckCountryPair, reporting under the same option, but it hands back the
  // result so that the caller compares further only when the pair is known.
  bool FoundCountryPair(const std::string& code, const std::string& name) {
    return CheckRefValues(rt_, "Countrs.dbf", {"ALFA2", "KRNAME"}, {BoxKey(code), BoxKey(name)}, "",
                          TRefCheckOptions{report_});
  }

  TRuntime& rt_;
  TDBFFile* table_;
  bool report_;
  TDBFFile* savedTable_;
  std::string number_;
  std::string digits_;
  int version_ = 0;
  bool gtd_ = false;
  TGtdTdInfo* info_ = nullptr;
  TGtdInfo* gtdInfo_ = nullptr;
  TOrderPtr link_;
};

// The length is exact and leading zeros count: "0123456789" fits length 10, "123456789" does not.
bool IsWholeNumberOfLength(std::string_view value, std::size_t length) {
  return value.size() == length && AllDigits(value);
}

// ---- the participant of box 14 named in another box -------------------------------------------

bool RefersToBox14(const TParticipantBox& p) {
  if (!p.gtd_ || p.Is({"14"})) return false;
  // The mark or the wording in the name counts only while the box has no number of its own. A
  // marked box with its number filled goes on to the ordinary checks, where CheckParticipant
  // reports the mark with 143.
  if (!p.Filled("1") && (p.V("SM14") == "1" || NameRefersToBox14(p.V("2")))) return true;
  if (p.version_ < kVersionMark14) return false;
  // Two blanks are not a match; otherwise empty boxes would pass for a reference.
  auto same = [&](const char* box14, std::string_view suffix) {
    const std::string value = p.Value(box14);
    return !value.empty() && value == p.V(suffix);
  };
  // From version 5120 a box that repeats all three values of box 14 is treated as a reference too,
  // and CheckReferenceTo14 then reports the repeated fields with 145.
  return same("G141", "1") && same("G147", "7") && same("G147A", "7A");
}

// A participant written as "see box 14": the reference in its form, and no
// other field filled. A table without the mark field (an older format) makes
// the reference by the name, as before the mark.
void CheckReferenceTo14(TParticipantBox& p) {
  const bool byMark = p.version_ >= kVersionMark14 && p.Has(p.F("SM14"));
  if (!byMark) {
    if (!NameRefersToBox14(p.V("2"))) p.ErrorWithLink(p.F("2"), 144, "СМ. ГРАФУ 14 ДТ"_w);
  } else if (p.V("SM14") != "1") {
    p.ErrorWithLink(p.F("SM14"), 144);
  }
  const std::string lead = "G" + p.digits_;
  // The whole record is walked by the prefix, so a field added to the table under this box is
  // covered without a change here.
  for (const TFieldRec& field : p.table_->Fields()) {
    if (!StartsText(lead, field.Name)) continue;
    // The prefix takes three characters, so the suffix starts at the fourth: "G02SM14" gives
    // "SM14". The mark was judged above and must not count as a filled field.
    if (Copy(field.Name, 4, 4) == "SM14") continue;
    // Without the mark the name itself carries the reference, so it may be filled; with the mark a
    // filled name is reported like the rest.
    if (!byMark && field.Name == p.F("2")) continue;
    const std::string value = p.Value(field.Name);
    bool filled = !value.empty();
    // A numeric field holding zero counts as blank: "0.00" reads as 0 and gives no finding.
    if (filled && field.Type == 'N') filled = StrToFloatDef(value, 0) != 0;
    if (filled) p.ErrorWithLink(field.Name, 145);
  }
}

// ---- registers ------------------------------------------------------------------------------

// The register of legal entities and entrepreneurs: the row of the INN and
// KPP as written, with the compared fields; when the pair is not there the
// check runs on the boxes so that the missing pair is reported on them.
void CheckRegTi(TParticipantBox& p, bool fullAddress) {
  TRuntime& rt = p.rt_;
  const TRefKey inn = LiteralKey(p.V("1"));
  const TRefKey kpp = LiteralKey(p.V("7"));
  // This first lookup is silent; it only decides which kind of key the reporting lookup below gets
  // for the number pair.
  const bool pairKnown = CheckRefValues(rt, "Reg_TI.dbf", {"INN", "KPP"}, {inn, kpp}, "", TRefCheckOptions{false});
  // Columns and values pair off by position, so whatever is added to one list must be added to the
  // other at the same place.
  std::vector<std::string> fields = {"INN", "KPP", "OGRN", "ZAYV"};
  TRefKeys values = {pairKnown ? inn : BoxKey(p.F("1")), pairKnown ? kpp : BoxKey(p.F("7")), BoxKey(p.F("0")),
                     BoxKey(p.F("2"))};
  if (fullAddress) {
    for (const auto& [column, suffix] : std::vector<std::pair<const char*, const char*>>{
             {"POST9", "3POST"}, {"SUBCNTRY", "3SUBD"}, {"CITY", "3CITY"}, {"STREET", "3STREET"}}) {
      fields.push_back(column);
      values.push_back(BoxKey(p.F(suffix)));
    }
    if (p.version_ >= kVersionBuildings) {
      fields.push_back("BUILD");
      values.push_back(BoxKey(p.F("3BUILD")));
    }
  }
  CheckRefValues(rt, "Reg_TI.dbf", fields, values, "", TRefCheckOptions{p.report_});
}

void CheckFizlic(TParticipantBox& p) {
  // The columns match the suffixes below in order, SER_UD with 821 and DATE_UD with 83, for
  // example. Unlike CheckRegTi, the lookup goes by the box fields at once, with no silent try of
  // the number first.
  std::vector<std::string> fields = {"INN",   "OGRN",    "FIO",      "SER_UD", "N_UD", "ORG_V_UD",
                                     "DATE_UD", "SUBCNTRY", "CITY", "STREET"};
  TRefKeys values;
  for (const char* suffix : {"1", "0", "2", "821", "822", "823", "83", "3SUBD", "3CITY", "3STREET"})
    values.push_back(BoxKey(p.F(suffix)));
  if (p.version_ >= kVersionBuildings) {
    fields.push_back("BUILD");
    values.push_back(BoxKey(p.F("3BUILD")));
  }
  CheckRefValues(p.rt_, "Fizlic.dbf", fields, values, "", TRefCheckOptions{p.report_});
}

// ---- natural persons and organisations ---------------------------------------------------------

std::string FirstWord(std::string_view text) {
  // Trimming comes first, as a leading blank would make the first word empty. Text without a blank
  // is returned whole, since find then gives npos.
  const std::string trimmed = Trim(text);
  return trimmed.substr(0, trimmed.find(' '));
}

void CheckPerson(TParticipantBox& p) {
  // A name that starts with "ИП" makes an entrepreneur even when field 0 is blank, and field 0 is
  // then demanded below. This choice also decides the register, whether the taxpayer number is
  // required and how the identity document is treated.
  const bool entrepreneur = p.Filled("0") || InCommaList(FirstWord(p.V("2")), "ИП,ЧП,ИЧП"_w);
  const std::string inn = p.V("1");
  // Called directly, not through Required, to narrow the report to entrepreneurs: another person
  // may leave the number blank.
  CheckRequiredBoxes(p.rt_, p.report_ && entrepreneur, {p.F("1")}, 1, 0, nullptr);
  if (!inn.empty() && AllDigits(inn)) {
    if (inn.size() == 12)
      CheckInn(p.rt_, p.report_, p.F("1"));
    else
      p.Error(p.F("1"), 105);
  }
  if (!inn.empty()) {
    if (entrepreneur)
      CheckRegTi(p, true);
    else
      CheckFizlic(p);
  }
  if (entrepreneur) {
    p.Required({p.F("0")});
    const std::string ogrnip = p.V("0");
    if (!ogrnip.empty() && !IsWholeNumberOfLength(ogrnip, 15)) p.Error(p.F("0"), 106);
  } else {
    p.Empty({p.F("0")});
  }
  const std::string kpp = p.V("7");
  // A person has no such number, so the field may be blank or hold nine zeros; anything else is
  // reported with the zeros as the expected value.
  if (!kpp.empty() && kpp != "000000000") p.Error(p.F("7"), 101, "000000000");
  // An entrepreneur may leave out the identity document. 81A and 83 are not part of the test, so
  // when just one of those is filled, Empty reports it.
  if (entrepreneur && !p.Filled("81") && !p.Filled("821") && !p.Filled("822") && !p.Filled("823")) {
    p.Empty(p.IdentityFields());
  } else {
    const std::string date = p.info_ ? p.info_->DeclDate : std::string();
    CheckIdentityDocument(p.rt_, {p.F("81"), p.F("81A"), p.F("821"), p.F("822"), p.F("823"), p.F("83"), ""}, date);
  }
  p.Empty(p.ActualAddressFields(true));
}

void CheckOrganisation(TParticipantBox& p) {
  p.Empty(p.IdentityFields());
  const std::string inn = p.V("1");
  p.Required({p.F("1")});
  if (!inn.empty()) {
    if (IsWholeNumberOfLength(inn, 10))
      CheckInn(p.rt_, p.report_, p.F("1"));
    else
      p.Error(p.F("1"), 111);
    // The address joins the register comparison only when region, city, street and country are all
    // filled; otherwise the row is compared by INN, KPP, OGRN and name.
    const bool addressFilled = p.Filled("3SUBD") && p.Filled("3CITY") && p.Filled("3STREET") && p.Filled("31");
    CheckRegTi(p, addressFilled);
  }
  // A branch of a foreign organisation has no OGRN.
  if (inn.size() == 11 || StartsStr("9909", inn)) {
    p.Empty({p.F("0")});
  } else {
    p.Required({p.F("0")});
    const std::string ogrn = p.V("0");
    // A blank value already had its finding from Required, so 115 is kept for a filled value of
    // the wrong form. The KPP below follows the same pattern.
    if (IsWholeNumberOfLength(ogrn, 13))
      CheckOgrn(p.rt_, p.report_, p.F("0"));
    else if (!ogrn.empty())
      p.Error(p.F("0"), 115);
  }
  p.Required({p.F("7")});
  const std::string kpp = p.V("7");
  if (IsWholeNumberOfLength(kpp, 9)) {
    // The first four digits are looked up as an office code, "770401001" giving "7704". The lookup
    // itself is silent; an unknown office is reported here as 110 with level 2.
    const bool office = CheckRefValues(p.rt_, "sono.dbf", {"CODE"}, {LiteralKey(kpp.substr(0, 4))}, "",
                                       TRefCheckOptions{false});
    if (!office) p.Error(p.F("7"), 110, {}, 2);
  } else if (!kpp.empty()) {
    p.Error(p.F("7"), 115);
  }
  // A wholly blank actual address is accepted, but one filled field makes the others due, the
  // region excepted when the city is a federal one.
  if (p.AnyFilled(p.ActualAddressFields(true))) {
    p.Required({p.F("2A")}, 1, true);
    p.Required({p.F("3ACITY")});
    p.Required({p.F("3APOST"), p.F("3ASTREE")}, 0);
    if (!IsFederalCity(p.V("3ACITY"))) p.Required({p.F("3ASUBD")}, 0);
    if (p.Value(p.ActualCountry()).empty() && p.Value(p.ActualCountryName()).empty())
      p.Required({p.ActualCountry(), p.ActualCountryName()});
    else
      p.CheckCountryPair(p.ActualCountry(), p.ActualCountryName());
  }
}

// The registration number of a participant that shares its INN with the
// participant of box 9 or 14 is that participant's, and the other way round.
void CheckSharedNumbers(TParticipantBox& p) {
  const std::string inn = p.V("1");
  if (inn.empty()) return;
  const std::string ogrn = p.V("0");
  const bool box28 = p.Is({"2", "8"});
  const bool box289 = p.Is({"2", "8", "9"});
  const std::string inn9 = p.Value("G091"), ogrn9 = p.Value("G090");
  const std::string inn14 = p.Value("G141"), ogrn14 = p.Value("G140");
  // At most one finding comes out of this chain. The first two cases have equal INNs but different
  // numbers, and the other participant's number is given as the expected value; a blank number
  // counts as different. The last two have equal numbers under different INNs, where no expected
  // value can be named. Boxes 2 and 8 are compared with 9 and then 14, box 9 with 14 only, and box
  // 14 with none.
  if (box28 && inn == inn9 && ogrn != ogrn9)
    p.Error(p.F("0"), 101, ogrn9);
  else if (box289 && inn == inn14 && ogrn != ogrn14)
    p.Error(p.F("0"), 101, ogrn14);
  else if (box28 && !inn9.empty() && inn9 != inn && !ogrn.empty() && ogrn == ogrn9)
    p.Error(p.F("0"), 101);
  else if (box289 && !inn14.empty() && inn14 != inn && !ogrn.empty() && ogrn == ogrn14)
    p.Error(p.F("0"), 101);
}

// The address in the country, with the country "RU", "РОССИЯ".
void CheckLegalAddress(TParticipantBox& p, bool person) {
  // An organisation in these boxes may leave the address out altogether. The postcode is not part
  // of the test, so a postcode alone still counts as no address. For a person the address is due
  // in any case.
  const bool addressEmpty = !p.Filled("3SUBD") && !p.Filled("3CITY") && !p.Filled("3STREET") && !p.Filled("31");
  if (!person && p.Is({"2", "8", "9", "14"}) && addressEmpty) return;
  p.Required({p.F("3CITY")});
  p.Required({p.F("3POST"), p.F("3STREET")}, 0);
  if (!IsFederalCity(p.V("3CITY"))) p.Required({p.F("3SUBD")}, 0);
  if (!p.Is({"2", "8", "9", "14"})) return;
  const std::string code = p.Value(p.LegalCountry());
  const std::string name = p.Value(p.LegalCountryName());
  const std::string russia = "РОССИЯ"_w;
  if (code.empty() && name.empty()) {
    p.Error(p.LegalCountry(), 1, "RU");
    p.Error(p.LegalCountryName(), 1, russia);
    return;
  }
  // Code and name are judged separately: "RU" with a blank name gives one finding, 1 on the name,
  // while "BY" with "РОССИЯ" gives 101 on the code alone.
  if (code.empty())
    p.Error(p.LegalCountry(), 1, "RU");
  else if (code != "RU")
    p.Error(p.LegalCountry(), 101, "RU");
  if (name.empty())
    p.Error(p.LegalCountryName(), 1, russia);
  else if (name != russia)
    p.Error(p.LegalCountryName(), 101, russia);
}

void CheckPhoneAndEmail(TParticipantBox& p) {
  if (!p.gtd_ || !p.report_) return;
  TRuntime& rt = p.rt_;
  const std::string phone = p.V("PHONE");
  const std::string email = p.V("EMAIL");
  // One contact is enough, and the phone goes first: when it is filled, the e-mail is not looked
  // at.
  if (phone.empty() && email.empty()) {
    rt.CheckState.ObjectText = p.number_;
    AddError(rt, p.F("PHONE"), 212);
    return;
  }
  if (!phone.empty()) {
    // Only digits are counted, so punctuation is free: "+7 (000) 000-00-00" has 11 and passes.
    int digits = 0;
    for (char c : phone)
      if (c >= '0' && c <= '9') ++digits;
    if (digits != 11) {
      rt.CheckState.ObjectText = "Номера телефона"_w;
      AddError(rt, p.F("PHONE"), 15);
    }
    return;
  }
  const std::size_t at = email.find('@');
  // The dot must come after the "@"; one in the part before it does not help.
  if (at == std::string::npos || email.find('.', at + 1) == std::string::npos) {
    rt.CheckState.ObjectText = "электронной почты"_w;
    AddError(rt, p.F("EMAIL"), 15);
  }
}

}  // namespace

void CheckParticipant(TRuntime& rt, std::string_view boxNumber, TDBFFile* table, bool report) {
  if (!table || table->RecordCount() == 0) return;
  TParticipantBox p(rt, boxNumber, table, report);
  // This must come first: a reference leaves its own fields blank, and the checks below would
  // report them as missing.
  if (RefersToBox14(p)) {
    CheckReferenceTo14(p);
    return;
  }
  if (p.gtd_ && !p.Is({"14"}) && p.V("SM14") == "1") p.ErrorWithLink(p.F("SM14"), 143);
  const bool person = IsPersonParticipant(p.number_, table);
  if (person)
    CheckPerson(p);
  else
    CheckOrganisation(p);
  CheckSharedNumbers(p);
  // Field 9 must be blank for a domestic participant; CheckParticipantAddress accepts 0 or 1 in it
  // for a foreign one.
  if (p.Is({"2", "8"})) p.Empty({p.F("9")});
  p.Required({p.F("2")}, 1, true);
  CheckLegalAddress(p, person);
  CheckPhoneAndEmail(p);
}

namespace {

// The country pair of an address of a foreign participant that is empty:
// for boxes 2 and 8 the declaration's foreign country is the required value.
void RequireForeignCountry(TParticipantBox& p, const std::string& codeField, const std::string& nameField,
                           const std::string& foreignCode, const std::string& countryName) {
  if (!p.report_) return;
  // Error can carry the expected country, which Required cannot. Both values may be blank here,
  // when the declaration gives no usable country.
  if (p.Is({"2", "8"})) {
    p.Error(codeField, 1, foreignCode);
    p.Error(nameField, 1, countryName);
  } else {
    p.Required({codeField, nameField});
  }
}

// "00" and "99" are treated like a blank code, so no expected country is drawn from them.
bool UsableCountry(std::string_view code) { return !code.empty() && code != "00" && code != "99"; }

}  // namespace

void CheckParticipantAddress(TRuntime& rt, std::string_view boxNumber, TDBFFile* table, bool report) {
  if (!table || table->RecordCount() == 0) return;
  TParticipantBox p(rt, boxNumber, table, report);
  const std::string direction = p.gtdInfo_ ? p.gtdInfo_->Direction : std::string();
  // The foreign side is the consignor for "ИМ" and the consignee for "ЭК"; only there is the
  // address country held against the declaration's.
  const bool foreignSide =
      p.gtd_ && ((direction == "ИМ"_w && p.Is({"2"})) || (direction == "ЭК"_w && p.Is({"8"})));
  const std::string foreignCode = p.info_ ? Trim(p.info_->DispatchCountry.Code) : std::string();
  const std::string usableCode = UsableCountry(foreignCode) ? foreignCode : std::string();
  std::string countryName;
  if (foreignSide && !usableCode.empty())
    // Trimmed: a reference served by the database pads it to the column's width.
    countryName = Trim(GetRefFieldValue(rt, "Countrs.dbf", {"ALFA2"}, {LiteralKey(usableCode)}, "KRNAME"));

  p.Required({p.F("2")}, 1, true);
  p.Required({p.F("3CITY")});
  p.Required({p.F("3STREET")}, 0);

  const std::string code = p.Value(p.LegalCountry());
  const std::string name = p.Value(p.LegalCountryName());
  if (code.empty() && name.empty()) {
    // FoundCountryPair must stay first in this condition: it also reports an unknown pair, and a
    // test placed before it could skip that for boxes 9 and 14.
    RequireForeignCountry(p, p.LegalCountry(), p.LegalCountryName(), usableCode, countryName);
  } else if (p.FoundCountryPair(p.LegalCountry(), p.LegalCountryName()) && !usableCode.empty() &&
             p.Is({"2", "8"}) && foreignSide && (p.info_ ? p.info_->Features : std::string()) != "009" &&
             code != usableCode) {
    // The country of the address differs from the declaration's foreign
    // country: a warning when it is the trading country of box 11.
    const int countryCode = p.Is({"2"}) ? 685 : 686;
    // With foreign country "DE" and address "CN" in box 2, trading country "CN" gives a single 685
    // at level 2 on the code. With another trading country 685 comes at level 0, and again on the
    // name if that differs from the known one.
    const bool trading = p.info_ && code == Trim(p.info_->TradingCountry.Code);
    p.Error(p.LegalCountry(), countryCode, usableCode, trading ? 2 : 0);
    if (!trading && !countryName.empty() && name != countryName) p.Error(p.LegalCountryName(), countryCode, countryName);
  }

  const std::vector<std::string> actual = {p.F("2A"),          p.F("3APOST"),  p.ActualCountry(), p.ActualCountryName(),
                                           p.F("3ASUBD"),      p.F("3ACITY"),  p.F("3ASTREE")};
  if (p.AnyFilled(actual)) {
    p.Required({p.F("2A")}, 1, true);
    p.Required({p.F("3ACITY")});
    p.Required({p.F("3ASTREE")}, 0);
    if (p.Value(p.ActualCountry()).empty() && p.Value(p.ActualCountryName()).empty())
      RequireForeignCountry(p, p.ActualCountry(), p.ActualCountryName(), usableCode, countryName);
    else
      p.CheckCountryPair(p.ActualCountry(), p.ActualCountryName());
  }

  // A foreign declarant may give the number of its own country from April 2021.
  const std::string declYmd = p.info_ ? DateTextToYmd(p.info_->DeclDate) : std::string();
  // The dates are compared as year, month, day text, which sorts in calendar order. A blank
  // declaration date takes the other branch, where the number must be empty.
  if (p.Is({"14"}) && !declYmd.empty() && declYmd >= "20210401" && code != "RU") {
    const std::string foreignNumber = p.Value("G141");
    if (foreignNumber.size() > 20) p.Error("G141", 135);
  } else {
    p.Empty({p.F("1")});
  }
  p.Empty({p.F("0"), p.F("7"), p.F("81"), p.F("81A"), p.F("821"), p.F("822"), p.F("823"), p.F("83"), p.F("7A")});
  if (p.Is({"2", "8"})) {
    const std::string flag = p.V("9");
    if (!flag.empty() && !InCommaList(flag, "0,1")) p.Error(p.F("9"), 101);
  }
}

}  // namespace ferian
