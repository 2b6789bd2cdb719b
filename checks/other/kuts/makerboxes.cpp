// Boxes 16 to 18 of a vehicle card: the country of manufacture and the maker
// with the maker's address (16), the approval document of the vehicle type
// (17) and the country of export (18), held against the goods item's origin,
// the declaration's box-44 documents and its country of departure.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checklib/goods/conformity.h"
#include "checklib/numbers/numbercheck.h"
#include "checklib/numbers/chartests.h"
#include "checks/other/kuts/boxcheck.h"
#include "checks/other/kuts/kuts.h"
#include "core/dbf/dbf.h"
#include "core/dbf/lastfield.h"
#include "core/findings/adderror.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textview.h"
#include "core/text/w1251.h"

namespace ferian {

bool IsFederalCity(std::string_view city) {
  static constexpr std::string_view kNames[] = {"МОСКВА"_w, "ПЕТЕРБУРГ"_w, "СПБ"_w, "СП-Б"_w, "СЕВАСТОПОЛЬ"_w};
  // Each name begins with М, П or С: a city without one of these letters in
  // either case (Windows-1251 0xCC/0xEC, 0xCF/0xEF, 0xD1/0xF1; no other byte
  // upper-cases to them) holds none of the names.
  bool firstLetter = false;
  for (const char c : city) {
    const unsigned char u = static_cast<unsigned char>(c) & 0xDF;  // the capital's byte of a small letter
    if (u == 0xCC || u == 0xCF || u == 0xD1) {
      firstLetter = true;
      break;
    }
  }
  if (!firstLetter) return false;
  for (const std::string_view name : kNames)
    if (FindUpperCased(city, name) != std::string_view::npos) return true;
  return false;
}

void TApprovalDocs::Build(TDBFFile* table) {
  first_.clear();
  if (!table) return;
  for (int recNo = 1; recNo <= table->RecordCount(); ++recNo) {
    if (!table->GoToRecord(recNo)) continue;
    const std::string code = Trim(table->GetFieldText("G441", true));
    if (!ListMatch(code, "01191,0140?", BlankCommaSemicolon())) continue;
    const std::string goodsNo = Trim(table->GetFieldText("G32"));
    first_.try_emplace(goodsNo, TApprovalDoc{Trim(table->GetFieldText("G442")), Trim(table->GetFieldText("G443"))});
  }
}

const TApprovalDoc* TApprovalDocs::Find(const std::string& goodsNo) const {
  const auto it = first_.find(goodsNo);
  return it == first_.end() ? nullptr : &it->second;
}

namespace {

bool InCountries(TKutsCheck& check, TFieldName box) {
  return InReference(check, TReport::Silent, box, "Countrs.dbf", "Alfa2");
}

// The stored bytes of the field of that number (-1: none) in a record's bytes.
std::string_view StoredBytesOf(const TDBFFile& table, std::string_view record, int at) {
  if (at < 0) return {};
  const TFieldRec& field = table.Fields()[static_cast<std::size_t>(at)];
  if (field.Offset >= record.size()) return {};
  return {record.data() + field.Offset, std::min<std::size_t>(field.Length, record.size() - field.Offset)};
}

int FieldNumberOf(const TDBFFile& table, std::string_view name) {
  const TFieldRec* field = table.FindFieldRec(name);
  return field ? static_cast<int>(field - table.Fields().data()) : -1;
}

void CheckConformity(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  std::vector<TDoc44> noDocs;
  const std::string& origin = check.Field("STRIZG");
  // With the run log on (its line comes before the reads) or off the card
  // under check, the conformity check reads the boxes itself.
  if (rt.log.IsOn() || !check.OnTestedRecord()) {
    CheckConformityDocNumber(rt, "NUMODOB", "DATODOB", origin, check.cardCode, check.info->DeclDate, noDocs);
    return;
  }
  // The number and the date read as the check reads them (the card table is
  // the table under check), or kept from the card before when the card
  // holds the same bytes in the same table and code page.
  TKutsCheck::TApprovalRead& read = check.approvalRead;
  const TDBFFile& table = *check.cardTable;
  const std::string_view record = table.CurrentRecordBytes();
  if (read.table == &table && read.dosText == table.IsDosCodePage() &&
      StoredBytesOf(table, record, read.numberAt) == read.numberBytes &&
      StoredBytesOf(table, record, read.dateAt) == read.dateBytes) {
    // Noted for the crash report as the reads leave it: the date's field,
    // read last, else the number's.
    if (const int at = read.dateAt >= 0 ? read.dateAt : read.numberAt; at >= 0)
      NoteLastFieldName(rt.CheckState.LastField, table.Fields()[static_cast<std::size_t>(at)].Name);
  } else {
    const TNumberCheck number(rt, true, "NUMODOB");
    const TNumberCheck date(rt, false, "DATODOB");
    read.number = number.Value();
    read.numberBox = number.BoxId();
    read.date = date.Value();
    read.table = &table;
    read.dosText = table.IsDosCodePage();
    read.numberAt = FieldNumberOf(table, "NUMODOB");
    read.dateAt = FieldNumberOf(table, "DATODOB");
    const std::string_view bytes = table.CurrentRecordBytes();
    read.numberBytes.assign(StoredBytesOf(table, bytes, read.numberAt));
    read.dateBytes.assign(StoredBytesOf(table, bytes, read.dateAt));
  }
  CheckConformityDocNumberOf(rt, read.number, read.numberBox, read.date, origin, check.cardCode,
                             check.info->DeclDate, noDocs);
}

// The card's number completed as the declaration writes it: the union or
// national prefix, or the missing beginning of the declaration's number.
std::string CompletedNumber(const std::string& entered, const std::string& expected) {
  std::string completed = entered;
  if (StartsWithAny(expected, {"РОСС"_w}))
    completed = "РОСС "_w + entered;
  else if (StartsWithAny(expected, {"ТС"_w}))
    completed = "ТС "_w + entered;
  if (completed != expected && entered.size() < expected.size())
    completed = expected.substr(0, expected.size() - entered.size()) + entered;
  return completed;
}

// The approval's date on or before the declaration's; the same two texts as
// the card before's answer alike.
bool ApprovedByDeclDate(TKutsCheck& check, const std::string& approved, const std::string& declDate) {
  TKutsCheck::TApprovalDate& last = check.approvalDate;
  if (!last.asked || last.approved != approved || last.declDate != declDate) {
    last.notLater = CompareDateTexts(approved, declDate, TDateOrder::LessOrEqual);
    last.approved = approved;
    last.declDate = declDate;
    last.asked = true;
  }
  return last.notLater;
}

}  // namespace

void CheckBox16(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  // The goods item's origin where the item keeps it: no copy per card.
  const std::string_view expected = check.cardGoodsItem ? std::string_view(check.cardGoodsItem->Origin.Code) : "";
  // The country of manufacture as the card keeps it, for both of its tests.
  const std::string& made = check.Field("STRIZG");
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
    InReference(check, TReport::Report, {"KODIZGOT", "IZGOTOV"}, "izgot.dbf", {"Ski", "Name"});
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
  const TApprovalDoc* declared = check.linked ? check.approvalDocs.Find(check.goodsNo) : nullptr;
  // The approval's organisation is asked for when a number is declared or given.
  bool numberGiven = true;
  if (declared) {
    const std::string& expected = declared->Number;
    if (!Required(check, TReport::Silent, "NUMODOB")) {
      AddError(rt, "NUMODOB", 1, expected);
    } else if (const std::string& entered = check.Field("NUMODOB"); entered != expected) {
      if (ReplaceLatinLookalikes(CompletedNumber(entered, expected), TLookalikeWords::All) !=
          ReplaceLatinLookalikes(expected, TLookalikeWords::All))
        AddError(rt, "NUMODOB", 53, expected);
      else
        CheckConformity(check);
    }
    if (!Required(check, TReport::Silent, "DATODOB"))
      AddError(rt, "DATODOB", 1, declared->Date);
    else if (check.Field("DATODOB") != declared->Date)
      AddError(rt, "DATODOB", 53, declared->Date);
  } else {
    numberGiven = Required(check, TReport::Report, "NUMODOB");
    if (numberGiven) CheckConformity(check);
    const std::string& declDate = check.info->DeclDate;
    if (Required(check, TReport::Report, "DATODOB") && !ApprovedByDeclDate(check, check.Field("DATODOB"), declDate))
      AddError(rt, "DATODOB", 467, SubtractDays(declDate, 1));
  }
  Required(check, numberGiven ? TReport::Report : TReport::Silent, "ORGODOB");
}

void CheckBox18(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  const std::string_view expected = check.mainInfo ? std::string_view(check.mainInfo->DispatchCountry.Code) : "";
  if (!Required(check, TReport::Silent, "STRVYVOZ")) {
    AddError(rt, "STRVYVOZ", 1, expected);
    return;
  }
  const std::string& exported = check.Field("STRVYVOZ");
  if (!InCountries(check, "STRVYVOZ")) {
    if (!rt.CheckState.RefInfo.RefMissing) AddError(rt, "STRVYVOZ", 4, expected);
    return;
  }
  if (!expected.empty()) {
    if (exported != expected) AddError(rt, "STRVYVOZ", 53, expected);
    return;
  }
  const std::string& made = check.Field("STRIZG");
  if (!made.empty() && made != exported) AddError(rt, "STRVYVOZ", 469, made);
}

}  // namespace ferian
