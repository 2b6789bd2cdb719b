// Boxes 19 (the owner) and 20 (the owner's address) of a vehicle card. A card
// linked to a declaration names as its owner the declaration's participant
// that the setting Owner chooses, and its owner fields follow that
// participant's boxes in the declaration's header; a card checked on its own
// is checked for completeness and form.
#include <string>
#include <string_view>
#include <utility>

#include "checklib/declaration/holders.h"
#include "checklib/goods/participants.h"
#include "checklib/numbers/taxnumbers.h"
#include "checks/other/kuts/kuts.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/adderror.h"
#include "core/text/searchkey.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/listmatch.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The person fields of a card that a legal entity leaves empty.
constexpr std::string_view kPersonFields[] = {"FAM",     "IMA",     "OTC",     "kod_dul", "Abbrev_dul",
                                        "Ser_dul", "Nom_dul", "Dat_dul", "Org_dul"};

// A card's field with the participant's suffix of the same value.
struct TFieldOfSuffix {
  std::string_view Field;
  std::string_view Suffix;
};

// The identity-document fields of a card with the participant's suffix.
constexpr TFieldOfSuffix kIdentityFields[] = {{"kod_dul", "81"},  {"Abbrev_dul", "81A"}, {"Ser_dul", "821"},
                                              {"Nom_dul", "822"}, {"Dat_dul", "83"},     {"Org_dul", "823"}};

// The owner's address fields of a card with the participant's suffix.
constexpr TFieldOfSuffix kAddressFields[] = {
    {"SOBPOST", "3POST"}, {"SOBSUBD", "3SUBD"}, {"SOBCITY", "3CITY"}};

void CheckIdentity(TKutsCheck& check) {
  CheckIdentityDocument(check.rt, {"kod_dul", "Abbrev_dul", "Ser_dul", "Nom_dul", "Org_dul", "Dat_dul", ""},
                        check.info->DeclDate);
}

// The card's taxpayer number, reason code or name against the participant's.
void CompareWithParticipant(TKutsCheck& check, std::string_view field, std::string_view suffix) {
  const std::string expected = check.Participant(suffix);
  if (!Required(check, TReport::Silent, field))
    AddError(check.rt, field, 1, expected);
  else if (!expected.empty() && !SameSearchKey(expected, check.Field(field)))
    AddError(check.rt, field, 53, expected);
}

void CheckLegalEntityOwner(TKutsCheck& check) {
  if (check.Field("Lic") != "Ю"_w) AddError(check.rt, "Lic", 101, "Ю"_w);
  CompareWithParticipant(check, "INN", "1");
  CompareWithParticipant(check, "KPP", "7");
  CompareWithParticipant(check, "NAMESOB", "2");
  for (const std::string_view field : kPersonFields) Empty(check, TReport::Report, field);
}

void CheckPersonOwner(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  if (check.Field("Lic") != "Ф"_w) AddError(rt, "Lic", 101, "Ф"_w);
  CompareWithParticipant(check, "INN", "1");
  CompareWithParticipant(check, "KPP", "7");
  const std::string name = check.Participant("2");
  const std::string fullName = Trim(check.Field("FAM") + " " + check.Field("IMA") + " " + check.Field("OTC"));
  if (fullName.empty())
    AddError(rt, "FAM", 1, name);
  else if (!name.empty() && !SameSearchKey(name, fullName))
    AddError(rt, "Fam", 53, name);
  const std::vector<std::string> words = SplitText(Trim(name), " ");
  const bool entrepreneur = !check.Participant("0").empty() ||
                            (!words.empty() && ListMatch(words.front(), "ИП,ЧП,ИЧП"_w, BlankCommaSemicolon()));
  if (entrepreneur) {
    for (const char* field : {"INN", "FAM", "IMA"}) Required(check, TReport::Report, field);
    CheckIdentity(check);
  } else {
    for (const auto& [field, suffix] : kIdentityFields) {
      const std::string expected = check.Participant(suffix);
      if (!SameSearchKey(check.Field(field), expected)) AddError(rt, field, 53, expected);
    }
  }
  Empty(check, TReport::Report, "NAMESOB");
}

void CheckOwnerAlone(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  if (Required(check, TReport::Report, "INN")) CheckInn(rt, true, "INN");
  if (check.Field("Lic") == "Ф"_w) {
    Required(check, TReport::Report, "FAM");
    Required(check, TReport::Report, "IMA");
    CheckIdentity(check);
    Empty(check, TReport::Report, "NAMESOB");
    return;
  }
  if (check.Field("Lic") != "Ю"_w) AddError(rt, "Lic", 101, "Ю"_w);
  Required(check, TReport::Report, "KPP");
  Required(check, TReport::Report, "NAMESOB");
  for (const std::string_view field : kPersonFields) Empty(check, TReport::Report, field);
}

}  // namespace

std::string OwnerBoxNumber(TKutsCheck& check) {
  if (!check.linked) return {};
  int owner = check.rt.GTDSetup.Owner;
  std::string box;
  TDBFFile* header = check.MainHeader();
  if (owner == 0) {
    // The declaration's direction as its own check set it; without that
    // holder, read from its box G011 the same way.
    const TGtdInfo* info = dynamic_cast<const TGtdInfo*>(check.mainInfo);
    const std::string direction =
        info ? info->Direction
             : DeclDirectionOf(header && header->GoToRecord(1) ? header->GetFieldText("G011") : std::string());
    box = direction == "ИМ"_w ? "08" : "02";
  } else {
    box = owner == 2 ? "14" : "09";
  }
  check.ownerBox = box;
  if (box != "14" && (NameRefersToBox14(check.Participant("2")) || check.Participant("SM14") == "1"))
    box = "14";
  return box;
}

void CheckBox19(TKutsCheck& check) {
  if (check.ownerBox.empty()) {
    CheckOwnerAlone(check);
    return;
  }
  TDBFFile* header = check.MainHeader();
  if (header) header->GoToRecord(1);
  if (IsPersonParticipant(check.ownerBox, header))
    CheckPersonOwner(check);
  else
    CheckLegalEntityOwner(check);
}

void CheckBox20(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  if (!check.ownerBox.empty()) {
    for (const auto& [field, suffix] : kAddressFields) {
      const std::string expected = check.Participant(suffix);
      if (!SameSearchKey(check.Field(field), expected)) AddError(rt, field, 53, expected);
    }
    const std::string street = check.Participant("3STREET");
    if (!street.empty() && !check.Field("SOBSTREET").starts_with(SearchKey(street)))
      AddError(rt, "SOBSTREET", 53, street);
  } else {
    Required(check, TReport::Report, "SOBCITY");
    Required(check, TReport::Report, "SOBPOST", 0);
    Required(check, TReport::Report, "SOBSTREET", 0);
    if (!IsFederalCity(check.Field("SOBCITY"))) Required(check, TReport::Report, "SOBSUBD", 0);
  }
  if (Required(check, TReport::Silent, "SOBSTR"))
    InReference(check, TReport::Report, "SOBSTR", "Countrs.dbf", "Alfa2");
  else if (rt.GTDSetup.RU)
    AddError(rt, "SOBSTR", 1, "RU");
}

}  // namespace ferian
