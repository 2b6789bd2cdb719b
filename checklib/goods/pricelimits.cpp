/*
 * Tests declared goods values against reference price records and finds, among the value
 * declarations linked to a goods declaration, the one that serves a goods item. The price file is
 * opened on first use and kept in the goods run state. FindLinkedDts and TLinkedDtsIndex share one
 * selection routine and differ in how they test a candidate: the first searches its tables each
 * time, the second uses rows gathered at construction. The index therefore relies on the linked
 * documents and their goods rows staying as they were.
 */
#include "checklib/goods/pricelimits.h"

#include <cstdint>

#include "checklib/declaration/holders.h"
#include "checklib/goods/state.h"
#include "checklib/declaration/payments.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/adderror.h"
#include "core/findings/checkdoc.h"
#include "core/refs/refdb.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The declaration program's own rounding: half up, two decimals.
double Round2(double value) { return RoundValue(TRoundMode::HalfUp, 2, value); }
// Trailing zeros are kept, so 2.5 is written "2.50".
std::string Format2(double value) { return FormatRounded(2, TRoundMode::HalfUp, TTrailingZeros::Keep, value); }

// A whole number of decimal digits only, as a 64-bit value.
bool ReadWholeNumber(std::string_view text, std::uint64_t& value) {
  const std::string trimmed = Trim(text);
  // Nineteen digits cannot overflow the 64-bit value, whose maximum has twenty. After a false
  // result value may hold a partial number and must not be used.
  if (trimmed.empty() || trimmed.size() > 19) return false;
  value = 0;
  for (char c : trimmed) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

IPriceFile& PriceFileOf(TRuntime& rt) {
  // A reference to the stored pointer, so the reader opened here stays for later calls. When none
  // opens, a TMissingPriceFile is stored instead: callers get a valid object and the opening is
  // not tried again.
  std::unique_ptr<IPriceFile>& reader = GoodsRunState(rt).PriceFile;
  if (!reader) {
    reader = DeclDatabaseOf(rt).OpenPriceFile(rt, rt.RefDir + "Price.Ind", rt.RefDir + "Price.Dat");
    if (!reader) reader = std::make_unique<TMissingPriceFile>();
  }
  return *reader;
}

}  // namespace

bool PriceRecordMatchesDirection(char directionType, std::string_view direction) {
  // Any type other than '1' or 'E' counts as an import price.
  const bool exportPrice = directionType == '1' || directionType == 'E';
  return direction == (exportPrice ? "ЭК"_w : "ИМ"_w);
}

void CheckPriceLimits(TRuntime& rt, std::string_view direction, std::string_view tnvedCode,
                      std::string_view originDigitalCode, std::string_view valueBox1, std::string_view valueBox2,
                      double netMass, double quantity, double usdRate) {
  double value = 0;
  std::string box;
  bool inRoubles = false;
  const double a = TextToFloat(GetFieldValue(rt, valueBox1));
  // The first box is taken as roubles and divided by the rate; if it or the rate is too small, the
  // second box is used as it stands, with a rate of 1. The findings go to the box that supplied
  // the value.
  if (a > 0.01 && usdRate > 0.01) {
    value = Round2(a / usdRate);
    box = std::string(valueBox1);
    inRoubles = true;
  }
  if (!inRoubles) {
    value = TextToFloat(GetFieldValue(rt, valueBox2));
    box = std::string(valueBox2);
  }

  std::uint64_t code = 0;
  if (!ReadWholeNumber(tnvedCode, code)) return;  // no price records for such a code
  IPriceFile& prices = PriceFileOf(rt);
  TPriceRecord record;
  std::uint8_t count = 0;
  if (!prices.FindFirst(code, record, count) || count == 0) return;
  long long origin = 0;
  // An unreadable origin becomes 0 and then matches only records whose country code is 0.
  if (!TryStrToInt(Trim(originDigitalCode), origin)) origin = 0;
  const double rate = inRoubles ? usdRate : 1.0;

  for (int i = 0; i < count; ++i) {
    // FindFirst has already loaded the first record, so reading on starts with the second pass. It
    // must precede the filter below, whose continue would otherwise leave the same record in
    // place.
    if (i > 0 && !prices.ReadNext(record)) break;
    if (!PriceRecordMatchesDirection(record.Direction, direction) || origin != record.CountryCode) continue;
    // For example, 90000 roubles at a rate of 90 are 1000 dollars; over 500 kg that is 2.00 per
    // kg. Against a record of 2.50 this gives 750 with 2.50 * 500 * 90 = "112500.00" as the
    // required value. Both sides are rounded, so 2.499 does not fall below 2.50. The mass test
    // also prevents a division by zero.
    if (netMass > 0.000001 && record.PricePerKg > 0 && Round2(value / netMass) < Round2(record.PricePerKg)) {
      rt.CheckState.ObjectText = Format2(record.PricePerKg) + "$/кг"_w;
      const double required = record.PricePerKg * netMass * rate;
      AddError(rt, box, 750, required > 0 ? Format2(required) : std::string());
      // A record that failed by weight is not tested by unit as well, but the records after it
      // still are.
      continue;
    }
    if (quantity > 0.000001 && record.PricePerUnit > 0 &&
        Round2(value / quantity) < Round2(record.PricePerUnit)) {
      rt.CheckState.ObjectText = Format2(record.PricePerUnit) + "$ за ед."_w;
      const double required = record.PricePerUnit * quantity * rate;
      AddError(rt, box, 751, required > 0 ? Format2(required) : std::string());
    }
  }
}

// ---- linked value declarations ------------------------------------------------------

bool DtsDataRequired(TRuntime& rt, const TCheckDoc* doc) {
  if (!doc) return true;
  if (GetCheckedDocKindOf(*doc) != "GTD") return false;
  const auto* info = dynamic_cast<const TGtdInfo*>(doc->Holder.get());
  if (!info) return false;
  const TCharSet& delims = BlankCommaSemicolon();
  if (info->Direction == "ИМ"_w) {
    if (!ListMatch(info->Procedure, "40,53", delims, TMatchItems::All)) return false;
    for (const auto& goods : info->Goods) {
      if (!goods) continue;
      for (const TGoodsPayment& payment : goods->Payments) {
        // One payment is enough to require the data. A qualifying one of kind 3 or 7 does not
        // decide by itself unless FeePreference is "ОО"; the search then goes on to the next.
        const bool qualifies = ListMatch(payment.Specifics, "ИУ,ТР"_w, delims, TMatchItems::All) ||
                               (info->Procedure == "53" && payment.Pref == "ОО"_w);
        if (!qualifies) continue;
        if (info->FeePreference == "ОО"_w) return true;
        const int kind = GetPaymentKind(rt, payment.Code);
        if (kind != 3 && kind != 7) return true;
      }
    }
    return false;
  }
  if (info->Procedure == "00") return false;
  if (info->Procedure == "90" && info->Features == "099") return false;
  // Only the bit of value 2 matters: 3 requires the data, 1 does not.
  return (info->ExportDutyBits & 2) != 0;
}

namespace {

const char* const kDtsGroups[2] = {"DS1,DS3", "DS2,DS4"};

bool MatchesGroup(const TCheckDoc& linked, int group) {
  const std::string kind = GetCheckedDocKindOf(linked);
  return !kind.empty() && ListMatch(kind, kDtsGroups[group], BlankCommaSemicolon(), TMatchItems::All);
}

bool Qualifies(const TCheckDoc& linked, int goodsNo) {
  if (!linked.Tables) return false;
  const TDBFFile* main = linked.Tables->MainTable();
  if (!main || main->RecordCount() < 1) return false;
  // Goods number 0 asks for no particular item, so a main table with a record is enough.
  if (goodsNo == 0) return true;
  TDBFFile* goods = linked.Tables->FindTable("sbrsstc.dbf");
  return goods && goods->LocateValue("G32", IntToStr(goodsNo), false);
}

// The choice among the linked contexts, with the test whether one serves
// the goods item given by the caller.
template <typename TQualifies>
TCheckDoc* FindLinkedDtsBy(const TCheckDoc* doc, int order, const TQualifies& qualifies) {
  if (!doc || doc->Linked.empty()) return nullptr;
  const auto& linked = doc->Linked;
  // This order takes the first qualifying candidate, group DS1,DS3 before DS2,DS4.
  if (order == kDtsOrderFirst) {
    for (int group : {0, 1})
      for (const auto& candidate : linked)
        if (candidate && MatchesGroup(*candidate, group) && qualifies(*candidate)) return candidate.get();
    return nullptr;
  }
  // Any other order reverses the groups and keeps the first member of a group as its last resort.
  // With DS2, DS4 and DS1 linked in that order, DS4 is tried first, then DS2, then DS1.
  for (int group : {1, 0}) {
    std::size_t first = linked.size();
    for (std::size_t i = 0; i < linked.size(); ++i)
      if (linked[i] && MatchesGroup(*linked[i], group)) {
        first = i;
        break;
      }
    if (first == linked.size()) continue;
    for (std::size_t i = first + 1; i < linked.size(); ++i)
      if (linked[i] && MatchesGroup(*linked[i], group) && qualifies(*linked[i])) return linked[i].get();
    if (qualifies(*linked[first])) return linked[first].get();
  }
  return nullptr;
}

}  // namespace

TCheckDoc* FindLinkedDts(const TCheckDoc* doc, int goodsNo, int order) {
  return FindLinkedDtsBy(doc, order, [goodsNo](const TCheckDoc& linked) { return Qualifies(linked, goodsNo); });
}

TLinkedDtsIndex::TLinkedDtsIndex(const TCheckDoc* doc) : doc_(doc) {
  if (!doc) return;
  for (const auto& linked : doc->Linked) {
    if (!linked || !linked->Tables) continue;
    TEntry& entry = entries_[linked.get()];
    const TDBFFile* main = linked->Tables->MainTable();
    entry.HasMain = main && main->RecordCount() >= 1;
    entry.Goods = linked->Tables->FindTable("sbrsstc.dbf");
    if (!entry.Goods) continue;
    // The first row of each goods number, by the text the search by goods
    // number compares.
    const int current = entry.Goods->RecNo();
    // emplace keeps the first row of a repeated goods number. The walk moves the table's current
    // record, which is put back afterwards for whoever else reads the table.
    for (int recNo = 1; recNo <= entry.Goods->RecordCount(); ++recNo)
      if (entry.Goods->GoToRecord(recNo)) entry.Rows.emplace(entry.Goods->GetFieldText("G32", true), recNo);
    entry.Goods->GoToRecord(current);
  }
}

const TLinkedDtsIndex::TEntry* TLinkedDtsIndex::EntryOf(const TCheckDoc* linked) const {
  const auto found = entries_.find(linked);
  return found == entries_.end() ? nullptr : &found->second;
}

// Record numbers start at 1, so 0 can stand for "no such row".
int TLinkedDtsIndex::RowOf(const TEntry& entry, int goodsNo) {
  const auto row = entry.Rows.find(IntToStr(goodsNo));
  return row == entry.Rows.end() ? 0 : row->second;
}

TCheckDoc* TLinkedDtsIndex::Find(int goodsNo, int order) const {
  return FindLinkedDtsBy(doc_, order, [this, goodsNo](const TCheckDoc& linked) {
    const TEntry* entry = EntryOf(&linked);
    if (!entry || !entry->HasMain) return false;
    return goodsNo == 0 || (entry->Goods && RowOf(*entry, goodsNo) != 0);
  });
}

// Moves the shared goods table to the row and returns it, so its fields must be read before
// anything else moves the table. Null means no entry, no goods table or no such row.
TDBFFile* TLinkedDtsIndex::GoodsRow(const TCheckDoc* linked, int goodsNo) const {
  const TEntry* entry = linked ? EntryOf(linked) : nullptr;
  if (!entry || !entry->Goods) return nullptr;
  const int row = RowOf(*entry, goodsNo);
  return row != 0 && entry->Goods->GoToRecord(row) ? entry->Goods : nullptr;
}

bool IsFoundLinkedDts1(const TCheckDoc* doc, const TCheckDoc* linked) {
  return !doc || FindLinkedDts(doc, 0, kDtsOrderFirst) == linked;
}

bool IsFoundLinkedDts2(const TCheckDoc* doc, const TCheckDoc* linked) {
  return !doc || FindLinkedDts(doc, 0, kDtsOrderSecond) == linked;
}

double GetGoodsCustomsValue(TRuntime& rt, TCheckDoc* doc, int goodsNo, int order) {
  if (!doc || GetCheckedDocKindOf(*doc) != "GTD") return 0;
  double value = 0;
  if (TGtdInfo* info = GtdInfoOf(*doc))
    if (const TGtdTovar* goods = info->GoodsItem(goodsNo)) value = goods->CustomsValue;
  // The declaration's own value wins from 0.01 up. Below that TAMST_R of the linked goods row is
  // taken, rounded as the setup says; if no such row is found, the small or zero value is returned
  // unchanged.
  if (value >= 0.01) return value;
  const TCheckDoc* linked = FindLinkedDts(doc, goodsNo, order);
  if (!linked || !linked->Tables) return value;
  TDBFFile* goodsTable = linked->Tables->FindTable("sbrsstc.dbf");
  if (!goodsTable || !goodsTable->LocateValue("G32", IntToStr(goodsNo), false)) return value;
  const std::string text = goodsTable->GetFieldText("TAMST_R");
  return RoundValue(RoundModeFromSetting(rt.GTDSetup.RoundMethod), 2, TextToFloat(text));
}

// ---- column buffer ---------------------------------------------------------------

void AllocColumnBuffer(TColumnBuffer& buffer, const TDBFFile& table, std::string_view field) {
  // An existing buffer is kept whatever its size, so it must be freed before it is used for
  // another field or table. A field 10 wide with 3 records gives 11 * 3 + 2 = 35 zero bytes; an
  // unknown field counts as width 0.
  if (buffer) return;
  const TFieldRec* rec = table.FindFieldRec(field);
  const std::size_t width = rec ? static_cast<std::size_t>(rec->Length) : 0;
  buffer = std::make_unique<std::string>((width + 1) * static_cast<std::size_t>(table.RecordCount()) + 2, '\0');
}

void FreeColumnBuffer(TColumnBuffer& buffer) { buffer.reset(); }

}  // namespace ferian
