// Boxes 16 to 18 of a vehicle card: the country of manufacture and the maker
// with the maker's address (16), the approval document of the vehicle type
// (17) and the country of export (18), held against the goods item's origin,
// the declaration's box-44 documents and its country of departure.
#include <string>
#include <string_view>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/goods/conformity.h"
#include "checklib/goods/participants.h"
#include "checklib/numbers/chartests.h"
#include "checks/other/kuts/kuts.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/adderror.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

bool InCountries(TKutsCheck& check, std::string_view box) {
  return InReference(check, TReport::Silent, box, "Countrs.dbf", "Alfa2");
}

void CheckConformity(TKutsCheck& check) {
  std::vector<TDoc44> noDocs;
  CheckConformityDocNumber(check.rt, "NUMODOB", "DATODOB", check.Field("STRIZG"), check.cardCode,
                           check.info->DeclDate, noDocs);
}

// The approval document of box 44 for the card's goods item (codes 01191
// and 0140?) in the declaration's DbrTechD.Dbf: its number and date.
bool DeclaredApproval(TKutsCheck& check, std::string& number, std::string& date) {
  if (!check.linked || !check.doc.Parent || !check.doc.Parent->Tables) return false;
  TDBFFile* table = check.doc.Parent->Tables->FindTable("DBRTECHD.DBF");
  if (!table || !table->Locate({"G32", "G441"}, {check.goodsNo, "01191,0140?"}, false, 0b10)) return false;
  number = Trim(GetRowFieldValue(*table, "G442"));
  date = Trim(GetRowFieldValue(*table, "G443"));
  return true;
}

// The card's number completed as the declaration writes it: the union or
// national prefix, or the missing beginning of the declaration's number.
std::string CompletedNumber(const std::string& entered, const std::string& expected) {
  std::string completed = entered;
  if (expected.starts_with("РОСС"_w))
    completed = "РОСС "_w + entered;
  else if (expected.starts_with("ТС"_w))
    completed = "ТС "_w + entered;
  if (completed != expected && entered.size() < expected.size())
    completed = expected.substr(0, expected.size() - entered.size()) + entered;
  return completed;
}

}  // namespace

void CheckBox16(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const std::string expected = check.cardGoodsItem ? check.cardGoodsItem->Origin.Code : "";
  const std::string made = check.Field("STRIZG");
  if (Required(check, TReport::Silent, "STRIZG")) {
    if (InCountries(check, "STRIZG")) {
      if (!expected.empty() && expected != made) AddError(rt, "STRIZG", 53, expected);
    } else if (!rt.CheckState.RefInfo.RefMissing) {
      AddError(rt, "STRIZG", 4, expected);
    }
  } else {
    AddError(rt, "STRIZG", 1, expected);
  }

  if (Required(check, TReport::Silent, "KODIZGOT")) {
    InReference(check, TReport::Report, std::vector<std::string>{"KODIZGOT", "IZGOTOV"}, "izgot.dbf",
                std::vector<std::string>{"Ski", "Name"});
  } else {
    Required(check, TReport::Report, "IZGOTOV");
  }
  // The boxes of the maker's address that are always asked for.
  Required(check, TReport::Report, "izgpost", 0);
  Required(check, TReport::Report, "IzgCity", 0);
  Required(check, TReport::Report, "IzgStreet", 0);
  if (!IsFederalCity(check.Field("IzgCity"))) Required(check, TReport::Report, "IzgSubD", 0);

  if (Required(check, TReport::Report, "IZGSTR") && InCountries(check, "IZGSTR")) {
    if (!made.empty() && made != check.Field("IZGSTR")) AddError(rt, "IZGSTR", 470, made);
  }
}

void CheckBox17(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  std::string expected, expectedDate;
  const bool declared = DeclaredApproval(check, expected, expectedDate);
  // The approval's organisation is asked for when a number is given on the
  // card or expected from the declaration (a box-44 row without a number
  // expects none).
  bool numberGiven = false;
  if (declared) {
    numberGiven = Required(check, TReport::Silent, "NUMODOB");
    if (!numberGiven) {
      AddError(rt, "NUMODOB", 1, expected);
    } else if (const std::string entered = check.Field("NUMODOB"); entered != expected) {
      if (ReplaceLatinLookalikes(CompletedNumber(entered, expected), TLookalikeWords::All) !=
          ReplaceLatinLookalikes(expected, TLookalikeWords::All))
        AddError(rt, "NUMODOB", 53, expected);
      else
        CheckConformity(check);
    }
    if (!Required(check, TReport::Silent, "DATODOB"))
      AddError(rt, "DATODOB", 1, expectedDate);
    else if (check.Field("DATODOB") != expectedDate)
      AddError(rt, "DATODOB", 53, expectedDate);
  } else {
    numberGiven = Required(check, TReport::Report, "NUMODOB");
    if (numberGiven) CheckConformity(check);
    const std::string& declDate = check.info->DeclDate;
    if (Required(check, TReport::Report, "DATODOB") &&
        !CompareDateTexts(check.Field("DATODOB"), declDate, TDateOrder::LessOrEqual))
      AddError(rt, "DATODOB", 467, SubtractDays(declDate, 1));
  }
  Required(check, numberGiven || !expected.empty() ? TReport::Report : TReport::Silent, "ORGODOB");
}

void CheckBox18(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const std::string expected = check.mainInfo ? check.mainInfo->DispatchCountry.Code : "";
  if (!Required(check, TReport::Silent, "STRVYVOZ")) {
    AddError(rt, "STRVYVOZ", 1, expected);
    return;
  }
  const std::string exported = check.Field("STRVYVOZ");
  if (!InCountries(check, "STRVYVOZ")) {
    if (!rt.CheckState.RefInfo.RefMissing) AddError(rt, "STRVYVOZ", 4, expected);
    return;
  }
  if (!expected.empty()) {
    if (exported != expected) AddError(rt, "STRVYVOZ", 53, expected);
    return;
  }
  const std::string made = check.Field("STRIZG");
  if (!made.empty() && made != exported) AddError(rt, "STRVYVOZ", 469, made);
}

}  // namespace ferian
