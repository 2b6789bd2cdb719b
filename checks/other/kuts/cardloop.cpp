// The entry of the vehicle-card check and its loop over the cards: the main
// parameters, the goods items that need a card, each card's set-up (its
// goods item, the declaration's vehicle row, the kind of vehicle and its
// category), the gated boxes in the form's order and, after the last card,
// the goods items left without a card.
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/numbers/chartests.h"
#include "checklib/numbers/numbercheck.h"
#include "checks/other/codemasks.h"
#include "checks/other/kuts/boxcheck.h"
#include "checks/other/kuts/kuts.h"
#include "checks/transit_value/frame/boxgate.h"
#include "checks/transit_value/frame/frame.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfview.h"
#include "core/dbf/dbfvalues.h"
#include "core/dbf/lastfield.h"
#include "core/findings/adderror.h"
#include "core/refs/lookupstate.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/run/steppoll.h"
#include "core/startup/cmdline.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/keyhash.h"
#include "core/text/numdates.h"
#include "core/text/samebytes.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/textview.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"

namespace ferian {

namespace {

// The gated boxes of a card in the form's order, each with its rules.
struct TCardBox {
  std::string_view Box;
  void (*Body)(TKutsCheck&);
};

constexpr TCardBox kCardBoxes[] = {
    {"NGTD", CheckBoxNGTD}, {"HOMEP", CheckBoxHOMEP}, {"NTOV", CheckBoxNTOV}, {"1", CheckBox1},
    {"2", CheckBox2},       {"3", CheckBox3},         {"4", CheckBox4},       {"5", CheckBox5},
    {"6", CheckBox6},       {"7", CheckBox7},         {"8", CheckBox8},       {"9", CheckBox9},
    {"10", CheckBox10},     {"11", CheckBox11},       {"12", CheckBox12},     {"13", CheckBox13},
    {"14", CheckBox14},     {"15", CheckBox15},       {"16", CheckBox16},        {"17", CheckBox17},
    {"18", CheckBox18},        {"19", CheckBox19},          {"20", CheckBox20},        {"23", CheckBox23},
    {"D", CheckBoxD},
};

// The field's text (GetFieldText's), trimmed; empty when the table lacks
// the field. The field is looked up once and its text read as a view.
std::string FieldOf(TRuntime& rt, TDBFFile* table, std::string_view name) {
  const TFieldRec* field = table ? table->FindFieldRec(name) : nullptr;
  if (!field) return {};
  std::string room;
  const std::string_view text = TrimmedView(GetFieldView(rt, *table, *field, false, room));
  if (text.data() == room.data() && text.size() == room.size()) return room;
  return std::string(text);
}

// A commodity code of zeros only counts as empty.
std::string_view CodeOrEmpty(std::string_view code) {
  code = TrimmedView(code);
  return code.find_first_not_of('0') == std::string_view::npos ? std::string_view() : code;
}

bool MatchesVehicleMasks(const TRuntime& rt, std::string_view code) {
  const TGTDSetup& setup = rt.GTDSetup;
  return MatchCodeMasks(code, setup.TSCodes22) || MatchCodeMasks(code, setup.SHCodes22) ||
         MatchCodeMasks(code, setup.SMCodes22);
}

// The goods number of a card: G32 truncated to a whole number, "0" for an
// empty or non-numeric G32.
std::string CardGoodsNumber(const std::string& g32) {
  double value = 0;
  if (!TryTextToFloatEitherSeparator(g32, value) || !std::isfinite(value) || std::fabs(value) > 1e15) return "0";
  return IntToStr(static_cast<long long>(std::trunc(value)));
}

// A whole number's digits as IntToStr writes them: 1 to 15 digits (exact
// as a double), no leading zero but in "0" itself.
bool IsPlainWholeNumber(std::string_view text) {
  if (text.empty() || text.size() > 15 || (text[0] == '0' && text.size() > 1)) return false;
  return AllDigits(text);
}

// CardGoodsNumber into the card's kept text: a G32 of plain digits is its
// own goods number.
void SetCardGoodsNumber(std::string& goodsNo, const std::string& g32) {
  if (IsPlainWholeNumber(g32))
    goodsNo.assign(g32);
  else
    goodsNo = CardGoodsNumber(g32);
}

// A rate as the placeholders show it: rounded half up to 4 decimals.
std::string RateText(double rate) { return FormatRounded(4, TRoundMode::HalfUp, TTrailingZeros::Keep, rate); }

// A rate of the day from Valuta.Dbf, else the current one of Currency.Dbf.
std::string ReferenceRateText(TRuntime& rt, const std::string& numCode, const std::string& letterCode,
                              const std::string& rateDate) {
  std::string text = GetRefFieldValue(rt, "Valuta.Dbf", {"Kod", "Data"}, {"%%" + numCode, "%%" + rateDate}, "OKurs",
                                      {}, TRefDirection::Backward);
  if (TextToFloat(text) == 0) text = GetRefFieldValue(rt, "Currency.Dbf", {"Vnm"}, {"%%" + letterCode}, "M_Rate");
  RoundValueText(text, TRoundMode::HalfUp, 4);
  return text;
}

TGtdTdInfo* MainDeclarationInfo(const TCheckDoc& doc) {
  return doc.Parent ? dynamic_cast<TGtdTdInfo*>(doc.Parent->Holder.get()) : nullptr;
}

void SetMainParameters(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  TKUTSInfo& info = *check.info;
  rt.CheckState.CurrentTable = check.cardTable;
  if (check.mainInfo) {
    info.DeclDate = check.mainInfo->DeclDate;
    rt.CheckState.UsdText = RateText(check.mainInfo->UsdRate);
    rt.CheckState.EurText = RateText(check.mainInfo->EurRate);
  } else {
    info.DeclDate = DateToDisplayText(rt.clock.Today());
    const std::string rateDate = SkipBackRestDays(rt, info.DeclDate);
    rt.CheckState.UsdText = ReferenceRateText(rt, "840", "USD", rateDate);
    rt.CheckState.EurText = ReferenceRateText(rt, "978", "EUR", rateDate);
  }
  rt.CheckState.GoodsLabel.clear();
  // The settings as numbers, for this check.
  check.edVersionNumber = GetEdVersionNumber(rt.EdVersion);
  const double kvt2 = TextToFloat(rt.GTDSetup.kvt2);
  check.horsePowerPerKilowatt = kvt2 == 0 ? 1.35962 : kvt2;
}

int CardCount(const TKutsCheck& check) { return check.cardTable ? check.cardTable->RecordCount() : 0; }

// "/U": the user criteria once per card, one gauge step each.
void WalkCardCriteria(TKutsCheck& check) {
  if (TCheckForm* form = CurrentCheckForm(check.rt)) form->SetGaugeMax(CardCount(check));
  for (int recNo = 1; recNo <= CardCount(check); ++recNo) {
    if (!check.cardTable->GoToRecord(recNo)) continue;
    check.rt.CheckState.GoodsNo = recNo;
    if (!WalkUserCriteriaRecord(check.rt)) return;
  }
}

// The goods numbers that need a card: the vehicle items of the main
// declaration, or the cards' own goods numbers with a vehicle code.
void GatherCardGoodsNeeded(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  if (check.linked) {
    if (!check.mainInfo) return;
    check.cardGoodsNeeded.Reserve(check.mainInfo->Goods.size());
    // The items of a declaration mostly share their code: the masks are
    // matched again only for a code other than the one before.
    std::string_view lastCode;
    bool lastMatched = false;
    for (const auto& goods : check.mainInfo->Goods) {
      const std::string_view code = CodeOrEmpty(goods->TnvedCode);
      if (code.empty()) continue;
      if (!lastCode.data() || code != lastCode) {
        lastCode = code;
        lastMatched = MatchesVehicleMasks(rt, code);
      }
      if (!lastMatched) continue;
      // (The number's digits as IntToStr writes them.)
      char digits[24];
      const char* end = std::to_chars(digits, digits + sizeof digits, goods->GoodsNo).ptr;
      check.cardGoodsNeeded.Add(std::string_view(digits, static_cast<std::size_t>(end - digits)));
    }
    return;
  }
  check.cardGoodsNeeded.Reserve(static_cast<std::size_t>(CardCount(check)));
  for (int recNo = 1; recNo <= CardCount(check); ++recNo) {
    if (!check.cardTable->GoToRecord(recNo)) continue;
    const std::string g32 = FieldOf(rt, check.cardTable, "G32");
    if (g32.empty()) continue;
    if (check.cardGoodsNeeded.Has(g32)) {
      AddError(rt, "G32", 450, IntToStr(recNo));
      continue;
    }
    const std::string code(CodeOrEmpty(FieldOf(rt, check.cardTable, "G33")));
    if (!code.empty() && MatchesVehicleMasks(rt, code)) check.cardGoodsNeeded.Add(g32);
  }
}

// The kind of vehicle by the three mask lists, in this order.
TCardVehicleKind KindOfCode(const TRuntime& rt, const std::string& code) {
  if (IsEmptyValue(code, TZeroIsEmpty::No)) return TCardVehicleKind::None;
  if (MatchCodeMasks(code, rt.GTDSetup.TSCodes22)) return TCardVehicleKind::Vehicle;
  if (MatchCodeMasks(code, rt.GTDSetup.SMCodes22)) return TCardVehicleKind::Machine;
  if (MatchCodeMasks(code, rt.GTDSetup.SHCodes22)) return TCardVehicleKind::Chassis;
  return TCardVehicleKind::None;
}

// Steps 1 to 8 of a card's set-up.
void SetUpCard(TKutsCheck& check, int recNo) {
  TRuntime& rt = check.rt;
  TKUTSInfo& info = *check.info;
  check.cardNo = recNo;
  check.cardG32 = check.Field("G32");
  SetCardGoodsNumber(check.goodsNo, check.cardG32);
  rt.CheckState.GoodsNo = recNo;
  // The label formed in its kept room.
  std::string& label = check.labelRoom;
  // (The record number's digits written in place, as IntToStr writes them.)
  char digits[16];
  const char* digitsEnd = std::to_chars(digits, digits + sizeof digits, recNo).ptr;
  constexpr std::string_view kGoodsWord = "Товар №"_w, kCardWord = ", Карточка №"_w;
  // The goods word stays from the card before (nothing else writes here).
  if (label.size() < kGoodsWord.size())
    label.assign(kGoodsWord);
  else
    label.erase(kGoodsWord.size());
  label.append(check.goodsNo).append(kCardWord);
  label.append(digits, static_cast<std::size_t>(digitsEnd - digits));
  SetCheckLabel3(rt, label);

  check.cardGoodsItem = nullptr;
  check.declVehicleRow = 0;
  if (check.linked) {
    check.cardGoodsItem = check.mainGoodsByNumber.Find(check.goodsNo);
    if (check.declRows.Table()) {
      const int rows = check.cardGoodsItem ? check.cardGoodsItem->CarCount : -1;
      if (rows == 1) {
        check.declVehicleRow = check.declRows.FirstOfGoods(check.goodsNo);
      } else if (rows > 1 || !check.cardGoodsItem) {
        check.declVehicleRow =
            check.declRows.Find(check.cardGoodsItem ? &check.goodsNo : nullptr, check.Field("VIN"),
                                check.Field("NUMDVIG"), check.Field("SHASSI"), check.Field("KUZOV"));
      }
    }
  }

  check.cardCode.clear();
  if (check.goodsNo != "0" && check.cardGoodsItem)
    check.cardCode.assign(CodeOrEmpty(check.cardGoodsItem->TnvedCode));
  if (check.cardCode.empty()) check.cardCode = check.Field("G33");
  info.VehicleKind = KindOfCode(rt, check.cardCode);

  if (check.goodsNo != "0" && !check.cardGoodsNeeded.Has(check.goodsNo)) {
    rt.CheckState.BoxLabel = "NTOV";
    const std::string group = check.cardCode.substr(0, 2);
    const bool vehicleGroup = group == "84" || group == "86" || group == "87";
    AddError(rt, "G32", 451, {}, nullptr, vehicleGroup ? 2 : 0);
  }
  check.cardGoodsPresent.Add(check.goodsNo);

  info.VehicleType = check.Field("TIPTS");
  info.Category = check.Field("KATEGTS");
  if (info.Category.empty()) info.Category = CategoryOfCode(check.cardCode);

  rt.CheckState.BoxLabel.clear();
  if (rt.log.IsOn()) {
    rt.WriteLog("");
    rt.WriteLog("--- Карточка №"_w + IntToStr(recNo) + " ---");
  }
}

// The card's values that later cards' repeat tests look for.
void RememberCard(TKutsCheck& check) {
  // Each value upper-cased (the value itself when that changes nothing): a
  // key is kept only for a value not seen before.
  const auto remember = [&](const std::string& value, TSeenValues& seen) {
    const std::string_view key = check.UpperKey(value);
    if (!key.empty()) seen.Put(key, check.cardG32);
  };
  if (check.numCardKeptOn != check.cardNo) remember(check.Field("NUMCARD"), check.seenNumCard);
  if (check.vinKeptOn != check.cardNo) remember(check.Field("VIN"), check.seenVin);
  remember(check.Field("EPTS"), check.seenEpts);
  remember(check.Field("NUMPTS"), check.seenNumPts);
}

// The answers of the procedure's lists for each gated box, in kCardBoxes'
// order. The lists are set before the loop (PrepareFrameUnit) and no box
// changes them: found once for the check, they answer every card's gates.
using TCardGateLists = std::array<TFrameUnit::TBoxLists, std::size(kCardBoxes)>;

TCardGateLists FindCardGateLists(TFrameUnit& unit) {
  TCardGateLists lists;
  for (std::size_t n = 0; n < lists.size(); ++n) lists[n] = unit.BoxInLists(kCardBoxes[n].Box);
  return lists;
}

// The gated boxes of one card; false when the user stopped the check.
// cardVersion is the card table's content version when the card's record
// was selected: after each box the record is selected again unless it
// still is. While no record of the table was added, removed or moved (the
// version unchanged), a table on the card's number with a current record
// stands on the card's record, just as GoToRecord would set it.
bool CheckCardBoxes(TKutsCheck& check, const TCardGateLists& gateLists, std::uint64_t cardVersion) {
  TDBFFile& table = *check.cardTable;
  for (std::size_t n = 0; n < std::size(kCardBoxes); ++n) {
    const TCardBox& box = kCardBoxes[n];
    if (BeginBoxFrameWithLists(check.rt, check.unit, box.Box, true, gateLists[n]) && box.Body) {
      box.Body(check);
      check.rt.CheckState.CurrentTable = &table;
      if (table.ContentVersion() != cardVersion || table.RecNo() != check.cardNo || !table.HasCurrentRecord())
        table.GoToRecord(check.cardNo);
    }
    StepCheckProgressInLine(check.rt, 1);
    if (PollAbortInLine(check.rt)) return false;
  }
  return true;
}

// Goods items of the declaration (or of the cards) left without a card.
void ReportGoodsWithoutCard(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  rt.CheckState.BoxLabel = "NGTD";
  if (check.cardGoodsNeeded.Empty()) return;
  if (CardCount(check) == 0) {
    AddError(rt, "G073", 70);
    return;
  }
  check.cardTable->GoToRecord(1);
  for (std::size_t n = 0; n < check.cardGoodsNeeded.Size(); ++n) {
    const std::string_view goodsNo = check.cardGoodsNeeded.Item(n);
    if (check.cardGoodsPresent.Has(goodsNo)) continue;
    rt.CheckState.ObjectText.assign(goodsNo);
    AddError(rt, "G073", 71);
  }
}

}  // namespace

std::string_view CategoryOfCode(std::string_view code) {
  // The headings 8702, 8703 (87031 motorcycles), 8704, 8711 and 8716, told
  // apart by their third and fourth characters.
  if (code.size() < 4 || code[0] != '8' || code[1] != '7') return {};
  const char third = code[2], fourth = code[3];
  if (third == '0') {
    if (fourth == '2') return "D";
    if (fourth == '3') return code.size() > 4 && code[4] == '1' ? "A" : "B";
    if (fourth == '4') return "C";
  } else if (third == '1') {
    if (fourth == '1') return "A";
    if (fourth == '6') return "E";
  }
  return {};
}

int TKutsCheck::FindFieldNumber(std::string_view name) {
  if (!cardTable) return -1;
  if (namesTable_ != cardTable) {
    fieldOfName_.clear();
    nameSlots_.assign(kNameSlots, TNameSlot());
    knownAt_.fill(kNotLookedUp);
    namesTable_ = cardTable;
  }
  const std::vector<TFieldRec>& fields = cardTable->Fields();
  const std::size_t slotAt = NameSlotOf(name.data());
  if (SlotNames(nameSlots_[slotAt], name)) return nameSlots_[slotAt].at;
  if (SlotNames(nameSlots_[slotAt ^ 1], name)) return nameSlots_[slotAt ^ 1].at;
  // The slot of the address, or its neighbour when another name holds the
  // slot and the neighbour is free.
  TNameSlot* slot = &nameSlots_[slotAt];
  if (slot->data && slot->data != name.data() && !nameSlots_[slotAt ^ 1].data) slot = &nameSlots_[slotAt ^ 1];
  int at = -1;
  if (const auto kept = fieldOfName_.find(name); kept != fieldOfName_.end()) {
    at = kept->second;
  } else {
    const TFieldRec* field = cardTable->FindFieldRec(name);
    at = field ? static_cast<int>(field - fields.data()) : -1;
    fieldOfName_.emplace(std::string(name), at);
  }
  slot->data = name.data();
  slot->name.assign(name);
  slot->words = NameWords(name);
  slot->at = at;
  return at;
}

int TKutsCheck::FindFieldNumber(TFieldName name) {
  const int at = FindFieldNumber(name.View());
  // (FindFieldNumber made namesTable_ the card table, if there is one.)
  if (cardTable && name.Index() != kNoCardField) knownAt_[name.Index()] = at;
  return at;
}

namespace {

// The stored bytes of a field of a record's bytes.
[[gnu::always_inline]] inline std::string_view StoredBytes(std::string_view record, const TFieldRec& field) {
  if (field.Offset >= record.size()) return {};
  return {record.data() + field.Offset, std::min<std::size_t>(field.Length, record.size() - field.Offset)};
}

// A kept text of a field of a table that is not the one under check, its
// field noted as the last one read when the table under check is of the
// same file (out of the usual read's way, which then calls it last).
[[gnu::noinline]] const std::string& NotedTextOfFile(TRuntime& rt, const TDBFFile& table,
                                                     const TFieldRec& field, const std::string& text) {
  const TDBFFile* underCheck = rt.CheckState.CurrentTable;
  if (underCheck && underCheck->FileName() == table.FileName())
    NoteLastFieldName(rt.CheckState.LastField, field.Name);
  return text;
}

}  // namespace

const std::string& TFieldTexts::ReadSettled(TRuntime& rt, TDBFFile* table, std::size_t at) {
  if (table != table_ || table->RecNo() != recNo_ || table->ContentVersion() != version_) {
    // Another table, or the table's records changed: every text and place
    // is stale. Another record: every text is of an earlier visit.
    if (table != table_ || table->ContentVersion() != version_) {
      texts_.assign(table->Fields().size(), TText());
      table_ = table;
      version_ = table->ContentVersion();
    }
    recNo_ = table->RecNo();
    ++visit_;
    recordTaken_ = false;
  }
  // The same bytes read as DOS text or not read differently (the code page
  // guess settles on whichever value shows it, on this record too).
  if (table->IsDosCodePage() != dosText_) {
    for (TText& kept : texts_) kept.storedAt = nullptr;
    dosText_ = table->IsDosCodePage();
  }
  if (!recordTaken_ && table->HasCurrentRecord()) {
    record_ = table->CurrentRecordBytes();
    recordTaken_ = true;
  }
  return Read(rt, table, at);
}

const std::string& TFieldTexts::Read(TRuntime& rt, TDBFFile* table, std::size_t at) {
  if (table != table_ || table->RecNo() != recNo_ || table->ContentVersion() != version_) [[unlikely]]
    return ReadSettled(rt, table, at);
  return ReadOnRecord(rt, table, at);
}

// The usual read: the kept text of the same bytes, noted. What lies off its
// way (a new visit, a value read anew, a field of another table) is called
// in its last step.
const std::string& TFieldTexts::ReadOnRecord(TRuntime& rt, TDBFFile* table, std::size_t at) {
  if (table->ContentVersion() != version_ || table->IsDosCodePage() != dosText_ ||
      (!recordTaken_ && table->HasCurrentRecord())) [[unlikely]]
    return ReadSettled(rt, table, at);
  TText& kept = texts_[at];
  if (kept.readIn == visit_) return kept.text;
  kept.readIn = visit_;
  // Kept bytes were read in this content version of the table, where every
  // record's bytes of the field lie at the same place and count.
  if (!kept.storedAt || !table->HasCurrentRecord()) [[unlikely]]
    return ReadAnew(rt, table, at);
  const TFieldRec& field = table->Fields()[at];
  if (!SameBytes(kept.storedAt, record_.data() + field.Offset, kept.storedSize)) [[unlikely]]
    return ReadAnew(rt, table, at);
  // The text of the same bytes, noted for the crash report as the table
  // notes a field it reads.
  if (rt.CheckState.CurrentTable != table) [[unlikely]]
    return NotedTextOfFile(rt, *table, field, kept.text);
  NoteLastFieldName(rt.CheckState.LastField, field.Name);
  return kept.text;
}

// (Text's first test and ReadOnRecord's way to the kept text, in the same
// order, changing nothing until the kept text is found.)
[[gnu::always_inline]] inline const std::string* TFieldTexts::UsualText(TRuntime& rt, TDBFFile* table,
                                                                      std::size_t at) {
  if (table != table_ || table->RecNo() != recNo_) return nullptr;
  TText& kept = texts_[at];
  if (kept.readIn == visit_) return &kept.text;
  if (table->ContentVersion() != version_ || table->IsDosCodePage() != dosText_ || !recordTaken_ ||
      !table->HasCurrentRecord() || !kept.storedAt || rt.CheckState.CurrentTable != table)
    return nullptr;
  const TFieldRec& field = table->Fields()[at];
  if (!SameBytes(kept.storedAt, record_.data() + field.Offset, kept.storedSize)) return nullptr;
  kept.readIn = visit_;
  NoteLastFieldName(rt.CheckState.LastField, field.Name);
  return &kept.text;
}

[[gnu::noinline]] const std::string& TFieldTexts::ReadAnew(TRuntime& rt, TDBFFile* table, std::size_t at) {
  TText& kept = texts_[at];
  const TFieldRec& field = table->Fields()[at];
  const std::string_view stored =
      StoredBytes(table->HasCurrentRecord() ? record_ : std::string_view(), field);
  // The text as GetFieldText gives it, into the kept text.
  const std::string_view read = GetFieldView(rt, *table, field, false, room_);
  // A view of the record's bytes is trimmed already; a formed text may not be.
  const std::string_view value = read.data() == room_.data() ? TrimmedView(read) : read;
  // (Cleared and appended: the kept storage takes it without assign's
  // general steps.)
  kept.text.clear();
  kept.text.append(value.data(), value.size());
  kept.storedAt = stored.empty() ? nullptr : stored.data();
  kept.storedSize = stored.size();
  return kept.text;
}

namespace {

// OnTestedRecord's test, in line in the box tests.
[[gnu::always_inline]] inline bool OnCardUnderCheck(const TKutsCheck& check) {
  const TCheckState& state = check.rt.CheckState;
  const TDBFFile* table = check.cardTable;
  return table && state.CurrentDoc && state.CurrentTable == table && table->RecordCount() > 0 && table->RecNo() != 0 &&
         table->HasCurrentRecord();
}

}  // namespace

bool TKutsCheck::OnTestedRecord() const { return OnCardUnderCheck(*this); }

std::string_view TKutsCheck::UpperKey(std::string_view value) {
  if (IsPlainText(value, true)) return value;
  keyRoom.assign(value);
  AnsiUpperCaseInPlace(keyRoom);
  return keyRoom;
}

namespace {

// A text of the characters a number is written with, which upper-casing
// leaves as they are.
bool NumberCharsOnly(std::string_view text) {
  for (const char c : text)
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',')) return false;
  return true;
}

// A number field's trimmed text of digits with at most one decimal
// separator (up to 64 characters, a digit among them) reads as 0 exactly
// when no digit is 1 to 9, as the empty test reads it: 1 for a number not 0,
// 0 for 0, -1 for any other text (read by the empty test).
int DigitsNumberSign(std::string_view text) {
  if (text.size() > 64) return -1;
  const TPlainDecimal scan = ScanPlainDecimal(text);
  return !scan.Plain ? -1 : scan.NonZero ? 1 : 0;
}

// What a shared box test leaves behind when its box passes: the object text
// cleared and the field noted as the last one read.
[[gnu::always_inline]] inline bool PassedBoxTest(TKutsCheck& check, const TFieldRec& field) {
  check.rt.CheckState.ObjectText.clear();
  // Usually the field just read, noted already: noted again in place.
  NoteLastFieldName(check.rt.CheckState.LastField, field.Name);
  return true;
}

}  // namespace

// The shared tests read the field upper-cased and trimmed: a card's text
// answers as they would through their own rules, the number rules only for
// texts that upper-casing leaves alone.
namespace {

// The shared tests, out of the entries' line: the entries' answers from the
// card's text need no room of their own then.
[[gnu::noinline, gnu::cold]] bool SharedRequired(TRuntime& rt, TReport report, std::string_view box, int code) {
  return CheckRequiredBoxes(rt, report == TReport::Report, {box}, code, 0, nullptr);
}
[[gnu::noinline, gnu::cold]] bool SharedEmpty(TRuntime& rt, TReport report, std::string_view box, int code) {
  return CheckEmptyBoxes(rt, report == TReport::Report, {box}, code, 0, nullptr, {});
}
[[gnu::noinline, gnu::cold]] bool SharedNumeric(TRuntime& rt, TReport report, std::string_view box,
                                                TNumericMode mode) {
  return CheckNumericBoxes(rt, report == TReport::Report, {box}, mode, 8);
}

// The tests' bodies, in line in each general route (the boxes' own names
// and the names formed at run time).
[[gnu::always_inline]] inline bool RequiredOf(TKutsCheck& check, TReport report, std::string_view box, int at,
                                              int code) {
  if (at < 0) return false;
  if (OnCardUnderCheck(check)) {
    // The card's text is trimmed: a text field is empty when the text is.
    const std::string& value = check.TextOf(static_cast<std::size_t>(at));
    const TFieldRec& field = check.cardTable->Fields()[static_cast<std::size_t>(at)];
    if (field.Type != 'N') {
      if (!value.empty()) return PassedBoxTest(check, field);
    } else if (const int sign = DigitsNumberSign(value);
               sign > 0 || (sign < 0 && NumberCharsOnly(value) && !IsEmptyBoxValue(value, true))) {
      return PassedBoxTest(check, field);
    }
  }
  return SharedRequired(check.rt, report, box, code);
}

[[gnu::always_inline]] inline bool EmptyOf(TKutsCheck& check, TReport report, std::string_view box, int at,
                                           int code) {
  if (at < 0) return true;
  if (OnCardUnderCheck(check)) {
    const std::string& value = check.TextOf(static_cast<std::size_t>(at));
    const TFieldRec& field = check.cardTable->Fields()[static_cast<std::size_t>(at)];
    if (field.Type != 'N') {
      if (value.empty()) return PassedBoxTest(check, field);
    } else if (const int sign = DigitsNumberSign(value);
               sign == 0 || (sign < 0 && NumberCharsOnly(value) && IsEmptyBoxValue(value, true))) {
      return PassedBoxTest(check, field);
    }
  }
  return SharedEmpty(check.rt, report, box, code);
}

[[gnu::always_inline]] inline bool NumericOf(TKutsCheck& check, TReport report, std::string_view box, int at,
                                             TNumericMode mode) {
  if (at >= 0 && OnCardUnderCheck(check)) {
    const std::string& value = check.TextOf(static_cast<std::size_t>(at));
    // Up to 15 digits read as a whole number (the number rule reads them
    // exactly), in either mode.
    if ((!value.empty() && value.size() <= 15 && AllDigits(value)) ||
        (NumberCharsOnly(value) && IsNumericBoxValue(value, mode)))
      return PassedBoxTest(check, check.cardTable->Fields()[static_cast<std::size_t>(at)]);
  }
  return SharedNumeric(check.rt, report, box, mode);
}

// The general routes of the tests (the entries' usual answers, in line in
// them, leave these for anything else).
[[gnu::noinline]] bool RequiredRoute(TKutsCheck& check, TReport report, std::string_view box, int at, int code) {
  return RequiredOf(check, report, box, at, code);
}
[[gnu::noinline]] bool EmptyRoute(TKutsCheck& check, TReport report, std::string_view box, int at, int code) {
  return EmptyOf(check, report, box, at, code);
}
[[gnu::noinline]] bool NumericRoute(TKutsCheck& check, TReport report, std::string_view box, int at,
                                    TNumericMode mode) {
  return NumericOf(check, report, box, at, mode);
}
[[gnu::noinline]] bool RequiredNamed(TKutsCheck& check, TReport report, TFieldName box, int code) {
  return RequiredOf(check, report, box.View(), check.FieldNumber(box), code);
}
[[gnu::noinline]] bool EmptyNamed(TKutsCheck& check, TReport report, TFieldName box, int code) {
  return EmptyOf(check, report, box.View(), check.FieldNumber(box), code);
}
[[gnu::noinline]] bool NumericNamed(TKutsCheck& check, TReport report, TFieldName box, TNumericMode mode) {
  return NumericOf(check, report, box.View(), check.FieldNumber(box), mode);
}

// The usual answers of the tests, in line in the entries: the card's text of
// the field read by the usual read, a text field tested by its text alone, a
// number field by its digits. The general route answers where these do not
// (false: not answered), as it answers these too.
[[gnu::always_inline]] inline const std::string* UsualCardText(TKutsCheck& check, int at) {
  if (at < 0 || !OnCardUnderCheck(check)) return nullptr;
  return check.UsualTextOf(static_cast<std::size_t>(at));
}
[[gnu::always_inline]] inline bool UsualRequired(TKutsCheck& check, int at) {
  const std::string* value = UsualCardText(check, at);
  if (!value) return false;
  const TFieldRec& field = check.cardTable->Fields()[static_cast<std::size_t>(at)];
  if (field.Type != 'N' ? value->empty() : DigitsNumberSign(*value) <= 0) return false;
  return PassedBoxTest(check, field);
}
[[gnu::always_inline]] inline bool UsualEmpty(TKutsCheck& check, int at) {
  const std::string* value = UsualCardText(check, at);
  if (!value) return false;
  const TFieldRec& field = check.cardTable->Fields()[static_cast<std::size_t>(at)];
  if (field.Type != 'N' ? !value->empty() : DigitsNumberSign(*value) != 0) return false;
  return PassedBoxTest(check, field);
}
[[gnu::always_inline]] inline bool UsualNumeric(TKutsCheck& check, int at) {
  const std::string* value = UsualCardText(check, at);
  if (!value || value->empty() || value->size() > 15 || !AllDigits(*value)) return false;
  return PassedBoxTest(check, check.cardTable->Fields()[static_cast<std::size_t>(at)]);
}

}  // namespace

// (A field the card table lacks: Required false, Empty true.)
bool Required(TKutsCheck& check, TReport report, TFieldName box, int code) {
  const int at = check.KnownFieldNumber(box);
  if (at == -1) return false;
  if (UsualRequired(check, at)) return true;
  return RequiredNamed(check, report, box, code);
}

bool Empty(TKutsCheck& check, TReport report, TFieldName box, int code) {
  const int at = check.KnownFieldNumber(box);
  if (at == -1) return true;
  if (UsualEmpty(check, at)) return true;
  return EmptyNamed(check, report, box, code);
}

bool Numeric(TKutsCheck& check, TReport report, TFieldName box, TNumericMode mode) {
  if (UsualNumeric(check, check.KnownFieldNumber(box))) return true;
  return NumericNamed(check, report, box, mode);
}

bool RequiredAt(TKutsCheck& check, TReport report, std::string_view box, int at, int code) {
  if (at < 0) return false;
  if (UsualRequired(check, at)) return true;
  return RequiredRoute(check, report, box, at, code);
}

bool EmptyAt(TKutsCheck& check, TReport report, std::string_view box, int at, int code) {
  if (at < 0) return true;
  if (UsualEmpty(check, at)) return true;
  return EmptyRoute(check, report, box, at, code);
}

bool NumericAt(TKutsCheck& check, TReport report, std::string_view box, int at, TNumericMode mode) {
  if (UsualNumeric(check, at)) return true;
  return NumericRoute(check, report, box, at, mode);
}

namespace {

using TViews = std::span<const std::string_view>;

inline const char* PlaceOf(std::string_view text) { return text.data(); }
inline const char* PlaceOf(TFieldName name) { return name.Data(); }

// The places of a question of lists of literals beyond its first box and
// key field (TRefAnswer::moreAt) are those of these boxes and key fields.
template <class TBoxes, class TKeyFields>
bool SameMorePlaces(const std::vector<const char*>& moreAt, const TBoxes& boxes, const TKeyFields& keyFields) {
  const std::size_t moreKeyFields = keyFields.size() == 0 ? 0 : keyFields.size() - 1;
  if (moreAt.size() != boxes.size() + moreKeyFields) return false;
  std::size_t at = 0;
  for (std::size_t i = 1; i < boxes.size(); ++i)
    if (moreAt[at++] != PlaceOf(boxes.begin()[i])) return false;
  if (moreAt[at++] != nullptr) return false;
  for (std::size_t i = 1; i < keyFields.size(); ++i)
    if (moreAt[at++] != PlaceOf(keyFields.begin()[i])) return false;
  return true;
}

// The kept question of the reference, key fields and boxes: first the
// questions last asked from the same texts (from the one after the question
// last asked on, as a card asks them in the same order), then every
// question, then a new one (with its answer kept beside it). No two kept
// questions are alike, so the one found does not hang on where the search
// starts.
std::size_t RefQuestionOf(TKutsCheck& check, TViews boxes, std::string_view ref, TViews keyFields,
                          std::uint8_t names) {
  using TAnswer = TKutsCheck::TRefAnswer;
  std::vector<TRefBoxQuestion>& questions = check.refQuestions;
  std::vector<TKutsCheck::TRefAnswer>& answers = check.refAnswers;
  const char* const boxAt = boxes.front().data();
  const char* const keyFieldAt = keyFields.size() ? keyFields.front().data() : nullptr;
  const std::size_t count = answers.size();
  std::size_t i = check.refAnswerNext < count ? check.refAnswerNext : 0;
  for (std::size_t left = count; left > 0; --left) {
    const TKutsCheck::TRefAnswer& answer = answers[i];
    if (answer.refAt == ref.data() && answer.boxAt == boxAt && answer.keyFieldAt == keyFieldAt &&
        ((names != TAnswer::kFormedNames && answer.names == names &&
          (names == TAnswer::kLiteralNames || SameMorePlaces(answer.moreAt, boxes, keyFields))) ||
         questions[i].Is(ref, keyFields, boxes))) {
      check.refAnswerNext = i + 1;
      return i;
    }
    if (++i == count) i = 0;
  }
  std::size_t at = 0;
  while (at < questions.size() && !questions[at].Is(ref, keyFields, boxes)) ++at;
  if (at == questions.size()) {
    questions.emplace_back(ref, keyFields, boxes);
    answers.emplace_back();
  }
  check.refAnswerNext = at + 1;
  TKutsCheck::TRefAnswer& answer = answers[at];
  answer.refAt = ref.data();
  answer.boxAt = boxAt;
  answer.keyFieldAt = keyFieldAt;
  answer.names = names;
  answer.moreAt.clear();
  if (names == TAnswer::kLiteralLists) {
    for (std::size_t b = 1; b < boxes.size(); ++b) answer.moreAt.push_back(boxes[b].data());
    answer.moreAt.push_back(nullptr);
    for (std::size_t k = 1; k < keyFields.size(); ++k) answer.moreAt.push_back(keyFields[k].data());
  }
  return at;
}

// Whether the question reads the card's record under check (as every box
// test of a card does), with the run log off (RefLogOn, in line).
[[gnu::always_inline]] inline bool OnCardRecord(TKutsCheck& check) {
  return !check.rt.log.IsOn() && OnCardUnderCheck(check);
}

// Whether the boxes' fields hold the bytes the answer was kept for, with the
// table read in the same code page (the same bytes then read the same). The
// question's boxes are the kept answer's (Is): their fields are the ones
// found for them in the same table, at the same places of a record of the
// same size.
[[gnu::always_inline]] inline bool SameBoxBytes(TKutsCheck& check, const TKutsCheck::TRefAnswer& answer) {
  const TDBFFile& table = *check.cardTable;
  if (answer.table != &table || answer.dosText != table.IsDosCodePage()) return false;
  const std::string_view record = table.CurrentRecordBytes();
  if (record.size() != answer.recordSize) return false;
  const char* kept = answer.bytes.data();
  if (answer.oneSpan)
    return SameBytes(kept, record.data() + (answer.places.empty() ? 0 : answer.places[0].Offset),
                     answer.bytes.size());
  for (const TKutsCheck::TRefAnswer::TBoxPlace& place : answer.places) {
    if (!SameBytes(kept, record.data() + place.Offset, place.Size)) return false;
    kept += place.Size;
  }
  return true;
}

void KeepBoxBytes(TKutsCheck& check, TKutsCheck::TRefAnswer& answer, TViews boxes) {
  const std::string_view record = check.cardTable->CurrentRecordBytes();
  answer.table = check.cardTable;
  answer.dosText = check.cardTable->IsDosCodePage();
  answer.recordSize = record.size();
  answer.bytes.clear();
  answer.places.clear();
  answer.oneSpan = true;
  for (const std::string_view box : boxes) {
    const TFieldRec* field = check.CardField(box);
    if (!field) continue;
    const std::string_view stored = StoredBytes(record, *field);
    if (stored.empty()) continue;
    const auto offset = static_cast<std::uint32_t>(stored.data() - record.data());
    if (!answer.places.empty() && answer.places.back().Offset + answer.places.back().Size != offset)
      answer.oneSpan = false;
    answer.places.push_back({offset, static_cast<std::uint32_t>(stored.size())});
    answer.bytes.append(stored.data(), stored.size());
  }
}

// A question that passed on the card under check before passes again: its
// kept answer is ready for the cache of now and the boxes hold the same
// bytes. The lookup state is then the one the answer left.
[[gnu::always_inline]] inline bool PassesAgain(TKutsCheck& check, const TKutsCheck::TRefAnswer& answer) {
  TRuntime& rt = check.rt;
  if (!(OnCardRecord(check) && answer.pass.Ready(rt.LookupCache.Generation()) && SameBoxBytes(check, answer)))
    return false;
  answer.pass.Restore(rt.CheckState.RefInfo);  // CurrentRefInfo, in line
  return true;
}

}  // namespace

namespace {

[[gnu::noinline]] bool InReferenceOf(TKutsCheck& check, TReport report, TViews boxes, std::string_view ref,
                                     TViews keyFields, std::uint8_t names) {
  TRuntime& rt = check.rt;
  const std::size_t at = RefQuestionOf(check, boxes, ref, keyFields, names);
  TKutsCheck::TRefAnswer& answer = check.refAnswers[at];
  // A passing answer of a reference check records no finding (none that the
  // cache could replay), whether the question reports or not. The run log
  // (which logs every question), an emptied cache and a reference served
  // from the database go the question's way.
  if (PassesAgain(check, answer)) return true;
  const bool onCard = OnCardRecord(check);
  TRefCheckOptions options;
  options.Report = report == TReport::Report;
  const bool result = check.refQuestions[at].Check(rt, options);
  const TRefInfo& info = CurrentRefInfo(rt);
  if (!onCard || !result || StartsStr("SQL:", info.RefName)) {
    answer.pass.Drop();
    return result;
  }
  if (answer.pass.PassedAlike(info, rt.LookupCache.Generation()) && SameBoxBytes(check, answer)) {
    answer.pass.Confirm();
    return result;
  }
  answer.pass.Keep(info, rt.LookupCache.Generation());
  KeepBoxBytes(check, answer, boxes);
  return result;
}

}  // namespace

template <class>
bool InReference(TKutsCheck& check, TReport report, std::initializer_list<std::string_view> boxes,
                 std::string_view ref, std::initializer_list<std::string_view> keyFields) {
  return InReferenceOf(check, report, TViews(boxes.begin(), boxes.size()), ref,
                       TViews(keyFields.begin(), keyFields.size()), TKutsCheck::TRefAnswer::kFormedNames);
}
template bool InReference(TKutsCheck& check, TReport report, std::initializer_list<std::string_view> boxes,
                          std::string_view ref, std::initializer_list<std::string_view> keyFields);

namespace {

// The kept answer of the question named by these literals (as RefQuestionOf
// finds it: no other question is named by the same places), or none.
[[gnu::always_inline]] inline TKutsCheck::TRefAnswer* LiteralAnswer(TKutsCheck& check, TFieldName box, TFieldName ref,
                                                                   TFieldName keyField) {
  std::vector<TKutsCheck::TRefAnswer>& answers = check.refAnswers;
  const std::size_t count = answers.size();
  std::size_t i = check.refAnswerNext < count ? check.refAnswerNext : 0;
  for (std::size_t left = count; left > 0; --left) {
    TKutsCheck::TRefAnswer& answer = answers[i];
    if (answer.refAt == ref.Data() && answer.boxAt == box.Data() && answer.keyFieldAt == keyField.Data() &&
        answer.names == TKutsCheck::TRefAnswer::kLiteralNames) {
      check.refAnswerNext = i + 1;
      return &answer;
    }
    if (++i == count) i = 0;
  }
  return nullptr;
}

[[gnu::noinline]] bool InReferenceOfLiterals(TKutsCheck& check, TReport report, TFieldName box, TFieldName ref,
                                             TFieldName keyField) {
  const std::string_view boxes[] = {box.View()};
  const std::string_view keyFields[] = {keyField.View()};
  return InReferenceOf(check, report, boxes, ref.View(), keyFields, TKutsCheck::TRefAnswer::kLiteralNames);
}

// The literals' texts, for the question's way.
[[gnu::noinline, gnu::cold]] bool InReferenceOfLiteralLists(TKutsCheck& check, TReport report,
                                                 std::initializer_list<TFieldName> boxes, TFieldName ref,
                                                 std::initializer_list<TFieldName> keyFields) {
  std::vector<std::string_view> boxViews, keyFieldViews;
  for (const TFieldName box : boxes) boxViews.push_back(box.View());
  for (const TFieldName keyField : keyFields) keyFieldViews.push_back(keyField.View());
  return InReferenceOf(check, report, boxViews, ref.View(), keyFieldViews, TKutsCheck::TRefAnswer::kLiteralLists);
}

}  // namespace

bool InReference(TKutsCheck& check, TReport report, TFieldName box, TFieldName ref, TFieldName keyField) {
  // A question asked again that passes again: no lists formed, no texts
  // compared.
  if (const TKutsCheck::TRefAnswer* answer = LiteralAnswer(check, box, ref, keyField);
      answer && PassesAgain(check, *answer))
    return true;
  return InReferenceOfLiterals(check, report, box, ref, keyField);
}

bool InReference(TKutsCheck& check, TReport report, std::initializer_list<TFieldName> boxes, TFieldName ref,
                 std::initializer_list<TFieldName> keyFields) {
  // As for one box: the kept answer found by the literals' places.
  if (boxes.size() > 0) {
    std::vector<TKutsCheck::TRefAnswer>& answers = check.refAnswers;
    const char* const keyFieldAt = keyFields.size() ? keyFields.begin()->Data() : nullptr;
    const std::size_t count = answers.size();
    std::size_t i = check.refAnswerNext < count ? check.refAnswerNext : 0;
    for (std::size_t left = count; left > 0; --left) {
      TKutsCheck::TRefAnswer& answer = answers[i];
      if (answer.refAt == ref.Data() && answer.boxAt == boxes.begin()->Data() && answer.keyFieldAt == keyFieldAt &&
          answer.names == TKutsCheck::TRefAnswer::kLiteralLists && SameMorePlaces(answer.moreAt, boxes, keyFields)) {
        check.refAnswerNext = i + 1;
        if (PassesAgain(check, answer)) return true;
        break;
      }
      if (++i == count) i = 0;
    }
  }
  return InReferenceOfLiteralLists(check, report, boxes, ref, keyFields);
}

const std::string& TKutsCheck::FindParticipant(std::string_view suffix, const char* literal) {
  // The suffixes asked for the owner box, each with its text in header.
  if (!SameOwnerBox()) {
    participants_.clear();
    participantsOf_ = ownerBox;
  }
  for (TParticipantField& known : participants_)
    if (SameShortText(known.Suffix, suffix)) {
      // A literal of the same bytes at another place is known by its own
      // place from now on.
      const std::string* const value = known.Value;
      if (literal && known.At != literal) {
        if (!known.At)
          known.At = literal;
        else
          participants_.push_back(TParticipantField{std::string(suffix), value, literal});
      }
      return *value;
    }
  std::string name;
  name.reserve(1 + ownerBox.size() + suffix.size());
  name.append(1, 'G').append(ownerBox).append(suffix);
  auto cached = header.find(name);
  if (cached == header.end()) {
    std::string value;
    if (TDBFFile* table = MainHeader(); table && table->HasField(name) && table->GoToRecord(1))
      value = Trim(table->GetFieldText(name));
    cached = header.emplace(name, std::move(value)).first;
  }
  participants_.push_back(TParticipantField{std::string(suffix), &cached->second, literal});
  return cached->second;
}

int TTextIndex::Find(std::string_view text) const {
  // (The kept texts are short: compared in line.)
  const std::uint32_t n = numbers_.Find(KeyHash(text), [&](std::uint32_t entry) {
    return places_[entry].Size == text.size() && SameBytes(texts_.data() + places_[entry].At, text.data(), text.size());
  });
  return n == TFlatTable<>::kNone ? -1 : static_cast<int>(n);
}

int TTextIndex::Add(std::string_view text) {
  bool added = false;
  const std::uint32_t n = numbers_.Insert(
      KeyHash(text), static_cast<std::uint32_t>(places_.size()),
      [&](std::uint32_t entry) {
        return places_[entry].Size == text.size() &&
               SameBytes(texts_.data() + places_[entry].At, text.data(), text.size());
      },
      added);
  if (added) {
    places_.push_back(TPlace{static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(text.size())});
    texts_.append(text);
  }
  return static_cast<int>(n);
}

namespace {

std::uint64_t HashOfGoodsNo(long long number) {
  std::uint64_t hash = static_cast<std::uint64_t>(number) * 0x9E3779B97F4A7C15ULL;
  return hash ^ (hash >> 29);
}

}  // namespace

void TGoodsByNumber::Build(const std::vector<std::unique_ptr<TGtdTovar>>& goods) {
  items_.clear();
  numbers_.Reset(goods.size());
  items_.reserve(goods.size());
  for (const auto& item : goods) {
    const std::int32_t number = item->GoodsNo;
    bool added = false;
    numbers_.Insert(HashOfGoodsNo(number), static_cast<std::uint32_t>(items_.size()),
                    [&](std::uint32_t entry) { return items_[entry]->GoodsNo == number; }, added);
    if (added) items_.push_back(item.get());
  }
}

TGtdTovar* TGoodsByNumber::Find(std::string_view goodsNo) const {
  // Only the digits IntToStr writes name a number: an optional minus, no
  // leading zero (but in "0" itself), at most ten digits.
  const std::size_t sign = !goodsNo.empty() && goodsNo[0] == '-' ? 1 : 0;
  const std::string_view digits = goodsNo.substr(sign);
  if (digits.empty() || digits.size() > 10 || (digits[0] == '0' && (digits.size() > 1 || sign != 0))) return nullptr;
  long long number = 0;
  const auto [end, error] = std::from_chars(goodsNo.data(), goodsNo.data() + goodsNo.size(), number);
  if (error != std::errc() || end != goodsNo.data() + goodsNo.size()) return nullptr;
  const std::uint32_t entry =
      numbers_.Find(HashOfGoodsNo(number), [&](std::uint32_t at) { return items_[at]->GoodsNo == number; });
  return entry == TFlatTable<>::kNone ? nullptr : items_[entry];
}

const TFieldRec* TDeclVehicleRows::FieldOfLiteral(TFieldName name) const {
  const TFieldRec* field = nullptr;
  bool known = false;
  for (const TNamedField& named : named_)
    if (named.At == name.Data() && named.Name.size() == name.Size()) {
      field = named.Field;
      known = true;
      break;
    }
  if (!known) field = FieldOfName(name.View(), name.Data());
  // (Without a table nothing is known of the name yet.)
  if (table_) {
    const std::size_t at = NameSlotOf(name.Data());
    TNameSlot& slot = nameSlots_[at].At && !nameSlots_[at ^ 1].At ? nameSlots_[at ^ 1] : nameSlots_[at];
    slot = TNameSlot{name.Data(), name.Size(), field};
  }
  return field;
}

const TFieldRec* TDeclVehicleRows::FieldOfName(std::string_view name, const char* literal) const {
  if (!table_) return nullptr;
  for (TNamedField& known : named_)
    if (known.Name == name) {
      // A literal of the same bytes at another place is known by its own
      // place from now on.
      const TFieldRec* const field = known.Field;
      if (literal && known.At != literal) {
        if (!known.At)
          known.At = literal;
        else
          named_.push_back(TNamedField{literal, std::string(name), field});
      }
      return field;
    }
  const TFieldRec* const field = table_->FindFieldRec(name);
  named_.push_back(TNamedField{literal, std::string(name), field});
  return field;
}

namespace {

// The n bytes at from upper-cased (AnsiUpperCase) at to, eight (or four)
// at a time, the last word overlapping the one before, when every byte is
// ASCII (whose only letters to upper-case are a to z); false, with to's
// bytes undefined, when one is not. from and to may be the same place.
[[gnu::always_inline]] inline bool UpperCaseAscii(const char* from, std::size_t n, char* to) {
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  // Below 0x80 each sum stays within its byte: the high bit of each marks a
  // byte from 'a' on, and one beyond 'z'.
  const auto upper = [](std::uint64_t w) {
    return w - (((w + 0x1F1F1F1F1F1F1F1FULL) & ~(w + 0x0505050505050505ULL) & kHigh) >> 2);
  };
  std::uint64_t high = 0;
  if (n >= 8) {
    std::uint64_t last;
    std::memcpy(&last, from + n - 8, 8);
    for (std::size_t i = 0; i + 8 < n; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, from + i, 8);
      high |= w;
      w = upper(w);
      std::memcpy(to + i, &w, 8);
    }
    high |= last;
    last = upper(last);
    std::memcpy(to + n - 8, &last, 8);
  } else if (n >= 4) {
    std::uint32_t first, last;
    std::memcpy(&first, from, 4);
    std::memcpy(&last, from + n - 4, 4);
    high = first | last;
    first = static_cast<std::uint32_t>(upper(first));
    last = static_cast<std::uint32_t>(upper(last));
    std::memcpy(to, &first, 4);
    std::memcpy(to + n - 4, &last, 4);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      const auto c = static_cast<unsigned char>(from[i]);
      high |= c;
      to[i] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
  }
  return (high & kHigh) == 0;
}

// The n bytes at from copied to to, eight at a time (the last word
// overlapping the one before); whether every byte is ASCII.
[[gnu::always_inline]] inline bool CopyAscii(const char* from, std::size_t n, char* to) {
  std::uint64_t high = 0;
  if (n >= 8) {
    std::uint64_t w;
    std::size_t i = 0;
    // (Two words a step.)
    for (; i + 16 < n; i += 16) {
      std::uint64_t w2;
      std::memcpy(&w, from + i, 8);
      std::memcpy(&w2, from + i + 8, 8);
      high |= w | w2;
      std::memcpy(to + i, &w, 8);
      std::memcpy(to + i + 8, &w2, 8);
    }
    if (i + 8 < n) {
      std::memcpy(&w, from + i, 8);
      high |= w;
      std::memcpy(to + i, &w, 8);
    }
    std::memcpy(&w, from + n - 8, 8);
    high |= w;
    std::memcpy(to + n - 8, &w, 8);
  } else {
    for (std::size_t i = 0; i < n; ++i) {
      high |= static_cast<unsigned char>(from[i]);
      to[i] = from[i];
    }
  }
  return (high & 0x8080808080808080ULL) == 0;
}

}  // namespace

// A value of the record as GetFieldView reads it upper-cased, into the row
// texts. A text or number field of plain ASCII is its trimmed bytes (ASCII
// letters upper-cased; a number stored as the rounding writes it as it
// is): no code page reads those bytes otherwise. Any other value is read
// by GetFieldView itself.
// (In line in Build; the formed read kept out of its way.)
[[gnu::always_inline]] inline TDeclVehicleRows::TText TDeclVehicleRows::ReadUpper(TDBFFile& table,
                                                                                  std::string_view record,
                                                                                  const TFieldRec* field,
                                                                                  std::string& room, bool* plain) {
  const auto at = static_cast<std::uint32_t>(used_);
  if (!field) return TText{at, 0};
  if ((field->Type == 'C' || field->Type == 'N') && field->Offset < record.size()) {
    const std::string_view value =
        TrimmedViewInLine(std::string_view(record.data() + field->Offset,
                                           std::min<std::size_t>({field->Length, 255, record.size() - field->Offset})));
    // (A rounded number holds no letter: upper-casing leaves it as it is.
    // Up to eight bytes of it are copied as a word where the room has one.)
    if (field->Type == 'N' && value.size() <= 8 && used_ + 8 <= room_ && value.data() + 8 <= record.data() + record.size() &&
        dbfvalues::IsRoundedForm(value, field->Decimals)) {
      std::memcpy(texts_.get() + at, value.data(), 8);
      used_ += value.size();
      if (plain) *plain = true;
      return TText{at, static_cast<std::uint32_t>(value.size())};
    }
    if ((field->Type == 'C' || dbfvalues::IsRoundedForm(value, field->Decimals)) &&
        used_ + value.size() <= room_ && UpperCaseAscii(value.data(), value.size(), texts_.get() + at)) {
      used_ += value.size();
      if (plain) *plain = true;
      return TText{at, static_cast<std::uint32_t>(value.size())};
    }
  }
  return ReadFormed(table, *field, room);
}

[[gnu::noinline]] TDeclVehicleRows::TText TDeclVehicleRows::ReadFormed(TDBFFile& table,
                                                                       const TFieldRec& field,
                                                                       std::string& room) {
  const auto at = static_cast<std::uint32_t>(used_);
  std::string_view value = GetFieldView(table, field, true, room);
  // A view of the record's bytes is trimmed already; a formed text may not be.
  if (value.data() == room.data()) value = TrimmedView(value);
  if (used_ + value.size() > room_) {
    room_ = std::max(2 * room_, used_ + value.size());
    auto wider = std::make_unique_for_overwrite<char[]>(room_);
    if (used_ > 0) std::memcpy(wider.get(), texts_.get(), used_);
    texts_ = std::move(wider);
  }
  if (!value.empty()) std::memcpy(texts_.get() + at, value.data(), value.size());
  used_ += value.size();
  return TText{at, static_cast<std::uint32_t>(value.size())};
}

void TDeclVehicleRows::Build(TDBFFile* table) {
  table_ = table;
  rows_.clear();
  used_ = 0;
  idRows_.clear();
  named_.clear();
  nameSlots_.fill(TNameSlot());
  goodsMapped_ = idsMapped_ = false;
  for (std::size_t value = 0; value < kValues; ++value) {
    fields_[value] = nullptr;
    copiedAt_[value] = copiedSize_[value] = 0;
  }
  if (!table) return;
  // The fields looked up once; a value read upper-cased and trimmed (FieldOf's
  // text, upper-cased) into the row texts.
  static constexpr std::string_view kNames[kValues] = {"G32", "NDV", "NSH", "NKUZ", "ID"};
  for (std::size_t value = 0; value < kValues; ++value) fields_[value] = table->FindFieldRec(kNames[value]);
  // The text fields within the record are read when first asked, of a copy
  // of their stored bytes taken now: the bytes from the first of them to the
  // end of the last are copied for each row. (A row with a byte beyond ASCII
  // there has every value read at once, as any value of another kind.)
  const std::size_t recordSize = table->RecordLength() > 0 ? table->RecordLength() - 1u : 0u;
  std::size_t copyFrom = recordSize, copyTo = 0, rowBytes = 0;
  for (std::size_t value = 0; value < kValues; ++value) {
    const TFieldRec* field = fields_[value];
    if (!field) continue;
    rowBytes += std::min<std::size_t>(field->Length, 255);
    if (field->Type != 'C' || field->Offset >= recordSize) continue;
    const std::size_t size = std::min<std::size_t>({field->Length, 255, recordSize - field->Offset});
    copiedSize_[value] = static_cast<std::uint32_t>(size);
    copyFrom = std::min<std::size_t>(copyFrom, field->Offset);
    copyTo = std::max<std::size_t>(copyTo, field->Offset + size);
  }
  const std::size_t copied = copyTo > copyFrom ? copyTo - copyFrom : 0;
  // A row of copied bytes: the values read when asked, and those read at once.
  TRow copiedRow;
  TValue readNow[kValues];
  std::size_t readNowCount = 0;
  for (std::size_t value = 0; value < kValues; ++value) {
    if (copiedSize_[value]) {
      copiedAt_[value] = static_cast<std::uint32_t>(fields_[value]->Offset - copyFrom);
      copiedRow.Values[value].Size = kUnread;
    } else {
      readNow[readNowCount++] = static_cast<TValue>(value);
    }
  }
  std::string room;
  const auto count = static_cast<std::size_t>(std::max(table->RecordCount(), 0));
  rows_.reserve(count);
  rowBytes += copied;
  if (count * rowBytes > room_) {
    room_ = count * rowBytes;
    texts_ = std::make_unique_for_overwrite<char[]>(room_);
  }
  // Of each value read at once on those rows, the stored bytes of the row
  // before when they were plain ASCII, and their text: a row of the same
  // bytes (the rows of one goods item) has the same text.
  const char* plainBefore[kValues] = {};
  TText textBefore[kValues];
  for (int recNo = 1; recNo <= table->RecordCount(); ++recNo) {
    if (!table->GoToRecord(recNo)) continue;
    const std::string_view record = table->CurrentRecordBytes();
    if (copied > 0 && record.size() == recordSize && used_ + copied <= room_ &&
        CopyAscii(record.data() + copyFrom, copied, texts_.get() + used_)) {
      TRow& row = rows_.emplace_back(copiedRow);
      row.RecNo = recNo;
      row.Copy = static_cast<std::uint32_t>(used_);
      used_ += copied;
      for (std::size_t n = 0; n < readNowCount; ++n) {
        const TValue value = readNow[n];
        const TFieldRec* field = fields_[value];
        // (The bytes of a field within the record, as ReadUpper reads them.)
        const bool within = field && field->Offset < recordSize;
        const char* stored = within ? record.data() + field->Offset : nullptr;
        const std::size_t storedSize =
            within ? std::min<std::size_t>({field->Length, 255, recordSize - field->Offset}) : 0;
        if (stored && plainBefore[value] && SameBytes(stored, plainBefore[value], storedSize)) {
          row.Values[value] = textBefore[value];
          continue;
        }
        bool plain = false;
        row.Values[value] = ReadUpper(*table, record, field, room, &plain);
        plainBefore[value] = plain ? stored : nullptr;
        textBefore[value] = row.Values[value];
      }
    } else {
      TRow& row = rows_.emplace_back();
      row.RecNo = recNo;
      for (std::size_t value = 0; value < kValues; ++value)
        row.Values[value] = ReadUpper(*table, record, fields_[value], room);
    }
  }
}

[[gnu::always_inline]] inline void TDeclVehicleRows::ReadCopiedInLine(TRow& row, TValue value) const {
  // As ReadUpper reads the stored bytes of a text of plain ASCII, in place.
  const std::uint32_t at = row.Copy + copiedAt_[value];
  char* const stored = texts_.get() + at;
  const std::string_view trimmed = TrimmedViewInLine(std::string_view(stored, copiedSize_[value]));
  const auto skipped = static_cast<std::uint32_t>(trimmed.data() - stored);
  UpperCaseAscii(stored + skipped, trimmed.size(), stored + skipped);
  row.Values[value] = TText{at + skipped, static_cast<std::uint32_t>(trimmed.size())};
}

void TDeclVehicleRows::ReadCopied(TRow& row, TValue value) const { ReadCopiedInLine(row, value); }

// The maps are made when first asked (a declaration usually asks for one of
// them only), each key hashed once; the texts stay where they are from Build
// on.
void TDeclVehicleRows::MapGoods() const {
  goodsMapped_ = true;
  firstOfGoods_.Reset(rows_.size());
  for (std::size_t at = 0; at < rows_.size(); ++at) {
    const std::string_view goodsNo = Value(rows_[at], kG32);
    bool added = false;
    firstOfGoods_.Insert(
        KeyHash(goodsNo), static_cast<std::uint32_t>(at),
        [&](std::uint32_t entry) { return SameBytes(Value(rows_[entry], kG32), goodsNo); }, added);
  }
}

void TDeclVehicleRows::MapIds() const {
  idsMapped_ = true;
  idRows_.clear();
  idRows_.reserve(rows_.size());
  byId_.Reset(rows_.size());
  for (std::size_t at = 0; at < rows_.size(); ++at) {
    // The rows of an identification number chained in record order (each
    // number read here, in line, when not read yet).
    TRow& row = rows_[at];
    if (row.Values[kId].Size == kUnread) ReadCopiedInLine(row, kId);
    const std::string_view id = Text(row.Values[kId]);
    bool added = false;
    const std::uint32_t n = byId_.Insert(
        KeyHash(id), static_cast<std::uint32_t>(idRows_.size()),
        [&](std::uint32_t entry) { return SameBytes(Value(rows_[idRows_[entry].First], kId), id); }, added);
    if (added) {
      idRows_.push_back(TIdRows{at, at});
    } else {
      rows_[idRows_[n].Last].NextOfId = at;
      idRows_[n].Last = at;
    }
  }
}

int TDeclVehicleRows::FirstOfGoods(std::string_view goodsNo) const {
  if (!goodsMapped_) MapGoods();
  const std::uint32_t at = firstOfGoods_.Find(
      KeyHash(goodsNo), [&](std::uint32_t entry) { return SameBytes(Value(rows_[entry], kG32), goodsNo); });
  return at == TFlatTable<>::kNone ? 0 : rows_[at].RecNo;
}

int TDeclVehicleRows::Find(const std::string* goodsNo, std::string_view vin, std::string_view engineNo,
                           std::string_view chassisNo, std::string_view bodyNo) const {
  // Every field set holds the identification number: the rows of that
  // number are the only candidates. The row texts are upper-cased: the VIN
  // upper-cased is looked up by its bytes (a plain ASCII one upper-cased in
  // place here, any other by AnsiUpperCase).
  char upperVin[64];
  std::string upperRoom;
  std::string_view key;
  if (vin.size() <= sizeof upperVin && UpperCaseAscii(vin.data(), vin.size(), upperVin)) {
    key = std::string_view(upperVin, vin.size());
  } else {
    upperRoom = AnsiUpperCase(vin);
    key = upperRoom;
  }
  if (!idsMapped_) MapIds();
  const std::uint32_t candidates = byId_.Find(
      KeyHash(key), [&](std::uint32_t entry) { return SameBytes(Value(rows_[idRows_[entry].First], kId), key); });
  if (candidates == TFlatTable<>::kNone) return 0;
  // What each candidate row holds of the card's values, worked out once
  // (for the first rows of the number; a row past them is compared set by
  // set). A row's text is the card's value upper-cased when the two are
  // alike without regard to case (upper-casing the row's text again leaves
  // it as it is).
  enum : unsigned { kEngine = 1, kChassis = 2, kBody = 4, kOtherGoods = 8 };
  // (Usually the card's value is upper-case already: its bytes alike.)
  const auto sameUpper = [](std::string_view row, std::string_view value) {
    return row.size() == value.size() && (SameBytes(row.data(), value.data(), row.size()) || TUpperCasedEqual{}(row, value));
  };
  const auto otherGoods = [&](TRow& row) { return goodsNo && !SameBytes(Value(row, kG32), *goodsNo); };
  const auto holds = [&](TRow& row, unsigned set) {
    if (otherGoods(row)) return false;
    if ((set & kEngine) && !sameUpper(Value(row, kNdv), engineNo)) return false;
    if ((set & kChassis) && !sameUpper(Value(row, kNsh), chassisNo)) return false;
    if ((set & kBody) && !sameUpper(Value(row, kNkuz), bodyNo)) return false;
    return true;
  };
  constexpr std::size_t kKept = 8;
  unsigned kept[kKept];
  std::size_t keptRow[kKept];
  int keptRecNo[kKept];
  std::size_t keptCount = 0, ofGoods = 0, lastOfGoods = 0;
  std::size_t rest = idRows_[candidates].First;
  for (; rest != kNoRow && keptCount < kKept; rest = rows_[rest].NextOfId) {
    TRow& row = rows_[rest];
    const bool other = otherGoods(row);
    if (!other) {
      ++ofGoods;
      lastOfGoods = keptCount;
    }
    keptRow[keptCount] = rest;
    keptRecNo[keptCount] = row.RecNo;
    kept[keptCount++] = other ? kOtherGoods : 0;
  }
  // The only row of the number for the goods item holds the last field set
  // (none of the card's values) and answers whatever set it holds first.
  if (rest == kNoRow && ofGoods <= 1) return ofGoods ? keptRecNo[lastOfGoods] : 0;
  for (std::size_t n = 0; n < keptCount; ++n) {
    if (kept[n] == kOtherGoods) continue;
    TRow& row = rows_[keptRow[n]];
    if (sameUpper(Value(row, kNdv), engineNo)) kept[n] |= kEngine;
    if (sameUpper(Value(row, kNsh), chassisNo)) kept[n] |= kChassis;
    if (sameUpper(Value(row, kNkuz), bodyNo)) kept[n] |= kBody;
  }
  constexpr unsigned kSets[] = {kEngine | kChassis | kBody, kEngine | kChassis, kEngine | kBody, kBody, kChassis, 0};
  for (const unsigned set : kSets) {
    for (std::size_t n = 0; n < keptCount; ++n)
      if ((kept[n] & (set | kOtherGoods)) == set) return keptRecNo[n];
    for (std::size_t index = rest; index != kNoRow; index = rows_[index].NextOfId)
      if (holds(rows_[index], set)) return rows_[index].RecNo;
  }
  return 0;
}

void CheckKUTSDocument(TRuntime& rt, TCheckDoc& doc) {
  TKutsCheck check(rt, doc);
  auto info = std::make_unique<TKUTSInfo>();
  check.info = info.get();
  doc.Holder = std::move(info);
  check.unit.Holder = check.info;
  check.cardTable = doc.Tables ? doc.Tables->MainTable() : nullptr;
  PrepareFrameUnit(rt, doc, check.unit);
  if (TCheckForm* form = CurrentCheckForm(rt)) form->SetGaugeMax(25LL * CardCount(check));
  CheckVehicleCardsKUTS(check);
}

void CheckVehicleCardsKUTS(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  if (!check.cardTable) return;
  check.linked = IsLinkedDocCheck(rt);
  check.mainInfo = check.linked ? MainDeclarationInfo(check.doc) : nullptr;
  if (check.mainInfo)
    check.mainGoodsByNumber.Build(check.mainInfo->Goods);
  else
    check.mainGoodsByNumber.Build({});
  SetMainParameters(check);

  if (HasSwitch(rt, "/U")) {
    WalkCardCriteria(check);
    return;
  }
  if (HasSwitch(rt, "/ED2")) return;

  const int count = CardCount(check);
  rt.WriteLog("Анализ таблицы "_w + ExtractFileName(check.cardTable->FileName()) +
              "(Карточи учета ТС), записей "_w + IntToStr(count));
  if (check.linked && check.doc.Parent && check.doc.Parent->Tables) {
    TDBFFile* declTable = check.doc.Parent->Tables->FindTable("DBRAVTMB.DBF");
    if (!declTable) rt.WriteLog("В декларации нет таблицы DBRAVTMB.DBF: сведения об автомобилях не сверяются"_w);
    check.declRows.Build(declTable);
    TDBFFile* docsTable = check.doc.Parent->Tables->FindTable("DBRTECHD.DBF");
    if (!docsTable) rt.WriteLog("В декларации нет таблицы DBRTECHD.DBF: документы об одобрении типа не сверяются"_w);
    check.approvalDocs.Build(docsTable);
  }
  check.ownerBox = OwnerBoxNumber(check);
  // A card adds at most one text to each of these.
  const auto cards = static_cast<std::size_t>(count);
  check.cardGoodsPresent.Reserve(cards);
  for (TSeenValues* seen : {&check.seenNumCard, &check.seenVin, &check.seenEpts, &check.seenNumPts})
    seen->Reserve(cards);

  BeginBoxKUTS(rt, check.unit, "NTOV", true);
  GatherCardGoodsNeeded(check);
  const TCardGateLists gateLists = FindCardGateLists(check.unit);

  for (int recNo = 1; recNo <= count; ++recNo) {
    rt.CheckState.CurrentTable = check.cardTable;
    if (!check.cardTable->GoToRecord(recNo)) continue;
    const std::uint64_t cardVersion = check.cardTable->ContentVersion();
    SetUpCard(check, recNo);
    if (!CheckCardBoxes(check, gateLists, cardVersion)) return;
    if (rt.log.IsOn()) rt.WriteLog(LogNowText(rt) + " Графа "_w + rt.CheckState.BoxLabel + " Ok");
    rt.CheckState.BoxLabel.clear();
    CheckUserErrors(rt);
    RememberCard(check);
  }
  ReportGoodsWithoutCard(check);
}

}  // namespace ferian
