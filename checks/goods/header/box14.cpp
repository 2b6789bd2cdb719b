// Box 14 of the goods declaration: the declarant, the authorised economic
// operator's certificate against UEO.DBF, the agreement of the declarant with
// the participant of box 8 (import) or box 2 (export), and the declarant's
// contract in the register of customs representatives, which box 54 compares.
#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/goods/participants.h"
#include "checklib/numbers/taxnumbers.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/headerboxes.h"
#include "core/findings/adderror.h"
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

constexpr std::string_view kUeo = "UEO.DBF";
constexpr std::string_view kRegTi = "Reg_TI.dbf";

// The certificate number as the register writes it: the first two words of
// the box joined (blank, comma and semicolon delimit them).
std::string NormalisedAeoNumber(std::string_view number) {
  return GetWordAt(1, number, BlankCommaSemicolon(), TWordDelims::Strip) +
         GetWordAt(2, number, BlankCommaSemicolon(), TWordDelims::Strip);
}

// The certificate of a declarant who holds a valid one in the register.
void CheckValidCertificate(TRuntime& rt, TGtdUnit& unit, const TGtdInfo& info, const std::string& found) {
  if (!IsCurrentFieldFilledGTD(rt, "AEONUM")) {
    AddError(rt, "AEONUM", 1, found);
    return;
  }
  const std::string number = NormalisedAeoNumber(HeaderFieldGTD(rt, "AEONUM"));
  if (number != UpperText(found) &&
      !HasDeclarantRegisterRowGTD(rt, unit, kUeo, {"STATUS", "NLIC"}, {LiteralKey("ДЕЙСТВУЕТ"_w), LiteralKey(number)},
                                  info.DeclDate))
    AddError(rt, "AEONUM", 101, found);
  CheckAeoHolderFieldsGTD(rt, "AEOROWNER", "AEOCNTRY", "AEOKIND");
}

// A certificate number written by a declarant without a valid certificate.
void CheckForeignCertificate(TRuntime& rt) {
  const TRefKey number = LiteralKey(NormalisedAeoNumber(HeaderFieldGTD(rt, "AEONUM")));
  const std::string holder = Trim(GetRefFieldValue(rt, kUeo, {"NLIC"}, {number}, "INN"));
  if (holder.empty()) {
    if (rt.CheckState.RefInfo.RowFound)
      CheckEmptyBoxes(rt, true, {"AEONUM", "AEOROWNER", "AEOCNTRY", "AEOKIND", "AEOREGCOD"}, 2, 0, nullptr, {});
    else
      AddError(rt, "AEONUM", 4);
    return;
  }
  if (UpperText(holder) == HeaderFieldGTD(rt, "G141")) {
    const std::string status = Trim(GetRefFieldValue(rt, kUeo, {"NLIC"}, {number}, "STATUS"));
    if (!status.empty() && UpperText(status) != "ДЕЙСТВУЕТ"_w) {
      rt.CheckState.ObjectText = status;
      AddError(rt, "AEONUM", 396);
    }
    return;
  }
  rt.CheckState.ObjectText = "свидетельства УЭО|"_w + holder;
  AddError(rt, "AEONUM", 193);
}

void CheckAeoFields(TRuntime& rt, TGtdUnit& unit, const TGtdInfo& info) {
  const std::string found =
      DeclarantRegisterValueGTD(rt, unit, kUeo, {"STATUS"}, {LiteralKey("ДЕЙСТВУЕТ"_w)}, "NLIC", info.DeclDate);
  if (!found.empty())
    CheckValidCertificate(rt, unit, info, found);
  else if (IsCurrentFieldFilledGTD(rt, "AEONUM"))
    CheckForeignCertificate(rt);
  else
    CheckEmptyBoxes(rt, true, {"AEOROWNER", "AEOCNTRY", "AEOKIND", "AEOREGCOD"}, 2, 0, nullptr, {});
}

// The suffixes of the agreement table's fields after the box number
// ("G14" + suffix, "G08" + suffix, ...); "3BUILD" only from format 5140 on.
constexpr const char* kAgreementSuffixes[] = {"0", "1", "2", "3", "Post", "SubD", "Sity", "Street", "3BUILD",
                                              "7", "81", "81A", "821", "822", "823", "83"};

// A name standing for the declarant ("см. гр. 14"), whatever the case.
bool RefersToBox14(TRuntime& rt, std::string_view nameField) {
  return NameRefersToBox14(HeaderFieldGTD(rt, nameField));
}

// The text between the first two straight double quotes, trimmed; the whole
// text with fewer than two quotes.
std::string QuotedName(std::string_view text) {
  const std::size_t open = text.find('"');
  const std::size_t close = open == std::string_view::npos ? open : text.find('"', open + 1);
  if (close == std::string_view::npos) return Trim(text);
  return Trim(text.substr(open + 1, close - open - 1));
}

void CheckAgreement(TRuntime& rt, const TGtdInfo& info) {
  const bool import = info.Direction == "ИМ"_w;
  if (!import && info.Procedure == "96") return;
  const std::string partner = import ? "G08" : "G02";
  const std::string declarantNo = HeaderFieldGTD(rt, "G141");
  // A tie through numbers needs a declarant's number: two empty numbers
  // prove nothing.
  const bool sameNumber =
      IsCurrentFieldFilledGTD(rt, "G141") &&
      (declarantNo == HeaderFieldGTD(rt, partner + "1") || declarantNo == HeaderFieldGTD(rt, "G091"));
  const bool referred = RefersToBox14(rt, partner + "2") || HeaderFieldGTD(rt, partner + "SM14") == "1" ||
                        RefersToBox14(rt, "G092") || HeaderFieldGTD(rt, "G09SM14") == "1";
  if (!sameNumber && !referred) {
    if (!IsCurrentFieldFilledGTD(rt, partner + "2") && !IsCurrentFieldFilledGTD(rt, "G092")) return;
    const std::string declarant = HeaderFieldGTD(rt, "G142");
    const std::string partnerName = QuotedName(HeaderFieldGTD(rt, partner + "2"));
    const std::string box9Name = QuotedName(HeaderFieldGTD(rt, "G092"));
    const auto contains = [&](const std::string& name) {
      return !name.empty() && declarant.find(name) != std::string::npos;
    };
    if (!contains(partnerName) && !contains(box9Name)) {
      rt.CheckState.ObjectText.clear();
      AddError(rt, "G142", 117, HeaderFieldGTD(rt, partner + "2"));
    }
    return;
  }
  if (referred) return;
  const bool withBuilding = GetEdVersionNumber(rt.EdVersion) >= 5140;
  for (const char* suffix : kAgreementSuffixes) {
    if (!withBuilding && std::string_view(suffix) == "3BUILD") continue;
    const std::string own = HeaderFieldGTD(rt, std::string("G14") + suffix);
    const std::string partnerValue = HeaderFieldGTD(rt, partner + suffix);
    if (own != partnerValue && own != HeaderFieldGTD(rt, std::string("G09") + suffix)) {
      rt.CheckState.ObjectText.clear();
      AddError(rt, std::string("G14") + suffix, 117, partnerValue);
    }
  }
}

// The declarant's contract in the register of customs representatives, by
// taxpayer number and KPP, else by the number alone.
void FindRepresentativeContract(TRuntime& rt, TGtdUnit& unit, TGtdInfo& info) {
  std::vector<std::string> fields = {"KPP"};
  TRefKeys values = {BoxKey("G147")};
  info.RepContractNumber = DeclarantRegisterValueGTD(rt, unit, kRegTi, fields, values, "NUM_DOG");
  if (info.RepContractNumber.empty()) {
    fields.clear();
    values.clear();
    info.RepContractNumber = DeclarantRegisterValueGTD(rt, unit, kRegTi, fields, values, "NUM_DOG");
    if (info.RepContractNumber.empty()) {
      info.RepContractDate.clear();
      return;
    }
  }
  info.RepContractDate = YmdToDisplayDate(
      DateTextToYmd(DeclarantRegisterValueGTD(rt, unit, kRegTi, fields, values, "DATE_DOG")));
}

}  // namespace

void CheckDeclarantBox14GTD(TRuntime& rt, TGtdUnit& unit) {
  UseHeaderGTD(rt, unit);
  TGtdInfo& info = *unit.Info;
  TDBFFile* header = unit.Table(TGtdTable::Header);
  if (info.Procedure == "80" || HeaderFieldGTD(rt, "G1431") != "RU") {
    CheckParticipantAddress(rt, "14", header, true);
  } else {
    CheckParticipant(rt, "14", header, true);
    CheckAeoFields(rt, unit, info);
  }
  CheckAgreement(rt, info);
  FindRepresentativeContract(rt, unit, info);
}

void CheckAeoHolderFieldsGTD(TRuntime& rt, const char* owner, const char* country, const char* kind) {
  if (CheckRequiredBoxes(rt, true, {owner}, 1, 0, nullptr) && !InListGTD(HeaderFieldGTD(rt, owner), "1,2"))
    AddError(rt, owner, 101);
  if (!IsCurrentFieldFilledGTD(rt, country))
    AddError(rt, country, 1, "RU");
  else if (HeaderFieldGTD(rt, country) != "RU")
    AddError(rt, country, 101, "RU");
  if (CheckRequiredBoxes(rt, true, {kind}, 1, 0, nullptr) && !InListGTD(HeaderFieldGTD(rt, kind), "1,2,3"))
    AddError(rt, kind, 101);
}

}  // namespace ferian
