// The entry of the vehicle-card check and its loop over the cards: the main
// parameters, the goods items that need a card, each card's set-up (its
// goods item, the declaration's vehicle row, the kind of vehicle and its
// category), the gated boxes in the form's order and, after the last card,
// the goods items left without a card.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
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
#include "checks/transit_value/frame/frame.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfview.h"
#include "core/dbf/lastfield.h"
#include "core/findings/adderror.h"
#include "core/refs/lookupstate.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/cmdline.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/numdates.h"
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
    for (const auto& goods : check.mainInfo->Goods) {
      const std::string_view code = CodeOrEmpty(goods->TnvedCode);
      if (!code.empty() && MatchesVehicleMasks(rt, code)) check.cardGoodsNeeded.Add(IntToStr(goods->GoodsNo));
    }
    return;
  }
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
  check.goodsNo = CardGoodsNumber(check.cardG32);
  rt.CheckState.GoodsNo = recNo;
  // The label formed in its kept room.
  std::string& label = check.labelRoom;
  // (The record number's digits written in place, as IntToStr writes them.)
  char digits[16];
  const char* digitsEnd = std::to_chars(digits, digits + sizeof digits, recNo).ptr;
  label.assign("Товар №"_w).append(check.goodsNo).append(", Карточка №"_w);
  label.append(digits, static_cast<std::size_t>(digitsEnd - digits));
  SetCheckLabel3(rt, label);

  check.cardGoodsItem = nullptr;
  check.declVehicleRow = 0;
  if (check.linked) {
    if (const auto item = check.mainGoodsByNumber.find(check.goodsNo); item != check.mainGoodsByNumber.end())
      check.cardGoodsItem = item->second;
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

// The gated boxes of one card; false when the user stopped the check.
bool CheckCardBoxes(TKutsCheck& check) {
  for (const TCardBox& box : kCardBoxes) {
    if (BeginBoxKUTS(check.rt, check.unit, box.Box, true) && box.Body) {
      box.Body(check);
      check.rt.CheckState.CurrentTable = check.cardTable;
      check.cardTable->GoToRecord(check.cardNo);
    }
    StepCheckProgress(check.rt, 1);
    if (PollAbort(check.rt)) return false;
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

namespace {

// Whether n bytes at a and at b are alike: up to sixteen by two overlapping
// words or halves, in line.
inline bool SameBytes(const char* a, const char* b, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::uint64_t a1, a2, b1, b2;
    std::memcpy(&a1, a, 8);
    std::memcpy(&b1, b, 8);
    std::memcpy(&a2, a + n - 8, 8);
    std::memcpy(&b2, b + n - 8, 8);
    return ((a1 ^ b1) | (a2 ^ b2)) == 0;
  }
  if (n >= 4 && n < 8) {
    std::uint32_t a1, a2, b1, b2;
    std::memcpy(&a1, a, 4);
    std::memcpy(&b1, b, 4);
    std::memcpy(&a2, a + n - 4, 4);
    std::memcpy(&b2, b + n - 4, 4);
    return ((a1 ^ b1) | (a2 ^ b2)) == 0;
  }
  if (n < 4) {
    for (std::size_t i = 0; i < n; ++i)
      if (a[i] != b[i]) return false;
    return true;
  }
  return std::memcmp(a, b, n) == 0;
}

// The stored bytes of a field of a record's bytes.
[[gnu::always_inline]] inline std::string_view StoredBytes(std::string_view record, const TFieldRec& field) {
  if (field.Offset >= record.size()) return {};
  return {record.data() + field.Offset, std::min<std::size_t>(field.Length, record.size() - field.Offset)};
}

}  // namespace

const std::string& TFieldTexts::Read(TRuntime& rt, TDBFFile* table, std::size_t at) {
  const std::vector<TFieldRec>& fields = table->Fields();
  if (table != table_ || table->RecNo() != recNo_ || table->ContentVersion() != version_) {
    // Another table, or the table's records changed: every text and place
    // is stale. Another record: every text is of an earlier visit.
    if (table != table_ || table->ContentVersion() != version_) {
      texts_.assign(fields.size(), TText());
      table_ = table;
      version_ = table->ContentVersion();
    }
    // The same bytes read as DOS text or not read differently.
    if (table->IsDosCodePage() != dosText_) {
      for (TText& kept : texts_) kept.storedAt = nullptr;
      dosText_ = table->IsDosCodePage();
    }
    recNo_ = table->RecNo();
    ++visit_;
  }
  TText& kept = texts_[at];
  if (kept.readIn == visit_) return kept.text;
  const TFieldRec& field = fields[at];
  const std::string_view stored = StoredBytes(table->CurrentRecordBytes(), field);
  kept.readIn = visit_;
  if (kept.storedAt && !stored.empty() && SameBytes(kept.storedAt, stored.data(), stored.size())) {
    // The text of the same bytes, noted for the crash report as the table
    // notes a field it reads.
    const TDBFFile* underCheck = rt.CheckState.CurrentTable;
    if (underCheck && (underCheck == table || underCheck->FileName() == table->FileName()))
      NoteLastFieldName(rt.CheckState.LastField, field.Name);
    return kept.text;
  }
  // The text as GetFieldText gives it, into the kept text.
  const std::string_view read = GetFieldView(rt, *table, field, false, room_);
  // A view of the record's bytes is trimmed already; a formed text may not be.
  const std::string_view value = read.data() == room_.data() ? TrimmedView(read) : read;
  // (Cleared and appended: the kept storage takes it without assign's
  // general steps.)
  kept.text.clear();
  kept.text.append(value.data(), value.size());
  kept.storedAt = stored.empty() ? nullptr : stored.data();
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

// A number field's trimmed text of digits alone (up to 64) reads as 0
// exactly when no digit is 1 to 9, as the empty test reads it: 1 for a
// number not 0, 0 for 0, -1 for any other text (read by the empty test).
int DigitsNumberSign(std::string_view text) {
  if (text.empty() || text.size() > 64) return -1;
  bool nonZero = false;
  for (const char c : text) {
    if (c < '0' || c > '9') return -1;
    nonZero = nonZero || c != '0';
  }
  return nonZero ? 1 : 0;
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

// The tests' bodies, in line in each entry (the boxes' own names and the
// names formed at run time).
[[gnu::always_inline]] inline bool RequiredOf(TKutsCheck& check, TReport report, std::string_view box, int at,
                                              int code) {
  if (at < 0) return false;
  if (OnCardUnderCheck(check)) {
    // The card's text is trimmed: a text field is empty when the text is.
    const TFieldRec& field = check.cardTable->Fields()[static_cast<std::size_t>(at)];
    const std::string& value = check.TextOf(static_cast<std::size_t>(at));
    if (field.Type != 'N') {
      if (!value.empty()) return PassedBoxTest(check, field);
    } else if (const int sign = DigitsNumberSign(value);
               sign > 0 || (sign < 0 && NumberCharsOnly(value) && !IsEmptyBoxValue(value, true))) {
      return PassedBoxTest(check, field);
    }
  }
  return CheckRequiredBoxes(check.rt, report == TReport::Report, {box}, code, 0, nullptr);
}

[[gnu::always_inline]] inline bool EmptyOf(TKutsCheck& check, TReport report, std::string_view box, int at,
                                           int code) {
  if (at < 0) return true;
  if (OnCardUnderCheck(check)) {
    const TFieldRec& field = check.cardTable->Fields()[static_cast<std::size_t>(at)];
    const std::string& value = check.TextOf(static_cast<std::size_t>(at));
    if (field.Type != 'N') {
      if (value.empty()) return PassedBoxTest(check, field);
    } else if (const int sign = DigitsNumberSign(value);
               sign == 0 || (sign < 0 && NumberCharsOnly(value) && IsEmptyBoxValue(value, true))) {
      return PassedBoxTest(check, field);
    }
  }
  return CheckEmptyBoxes(check.rt, report == TReport::Report, {box}, code, 0, nullptr, {});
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
  return CheckNumericBoxes(check.rt, report == TReport::Report, {box}, mode, 8);
}

}  // namespace

bool Required(TKutsCheck& check, TReport report, TFieldName box, int code) {
  return RequiredOf(check, report, box.View(), check.FieldNumber(box), code);
}

bool Empty(TKutsCheck& check, TReport report, TFieldName box, int code) {
  return EmptyOf(check, report, box.View(), check.FieldNumber(box), code);
}

bool Numeric(TKutsCheck& check, TReport report, TFieldName box, TNumericMode mode) {
  return NumericOf(check, report, box.View(), check.FieldNumber(box), mode);
}

bool RequiredAt(TKutsCheck& check, TReport report, std::string_view box, int at, int code) {
  return RequiredOf(check, report, box, at, code);
}

bool EmptyAt(TKutsCheck& check, TReport report, std::string_view box, int at, int code) {
  return EmptyOf(check, report, box, at, code);
}

bool NumericAt(TKutsCheck& check, TReport report, std::string_view box, int at, TNumericMode mode) {
  return NumericOf(check, report, box, at, mode);
}

namespace {

// The kept question of the reference, key fields and boxes: first the
// questions last asked from the same texts (from the one after the question
// last asked on, as a card asks them in the same order), then every
// question, then a new one (with its answer kept beside it). No two kept
// questions are alike, so the one found does not hang on where the search
// starts.
std::size_t RefQuestionOf(TKutsCheck& check, std::initializer_list<std::string_view> boxes, std::string_view ref,
                          std::initializer_list<std::string_view> keyFields, bool literalNames) {
  std::vector<TRefBoxQuestion>& questions = check.refQuestions;
  std::vector<TKutsCheck::TRefAnswer>& answers = check.refAnswers;
  const char* const boxAt = boxes.begin()->data();
  const char* const keyFieldAt = keyFields.size() ? keyFields.begin()->data() : nullptr;
  const std::size_t count = answers.size();
  std::size_t i = check.refAnswerNext < count ? check.refAnswerNext : 0;
  for (std::size_t left = count; left > 0; --left) {
    const TKutsCheck::TRefAnswer& answer = answers[i];
    if (answer.refAt == ref.data() && answer.boxAt == boxAt && answer.keyFieldAt == keyFieldAt &&
        ((literalNames && answer.literalNames) || questions[i].Is(ref, keyFields, boxes))) {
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
  answer.literalNames = literalNames;
  return at;
}

// Whether the question reads the card's record under check (as every box
// test of a card does), with the run log off.
bool OnCardRecord(TKutsCheck& check) { return !RefLogOn(check.rt) && OnCardUnderCheck(check); }

// Whether the boxes' fields hold the bytes the answer was kept for, with the
// table read in the same code page (the same bytes then read the same). The
// question's boxes are the kept answer's (Is): their fields are the ones
// found for them in the same table.
bool SameBoxBytes(TKutsCheck& check, const TKutsCheck::TRefAnswer& answer) {
  const TDBFFile& table = *check.cardTable;
  if (answer.table != &table || answer.dosText != table.IsDosCodePage()) return false;
  const std::string_view record = table.CurrentRecordBytes();
  const std::vector<TFieldRec>& fields = table.Fields();
  for (const TKutsCheck::TRefAnswer::TBoxBytes& kept : answer.boxes) {
    if (kept.At < 0) continue;
    const std::string_view stored = StoredBytes(record, fields[static_cast<std::size_t>(kept.At)]);
    if (kept.Bytes.size() != stored.size() || !SameBytes(kept.Bytes.data(), stored.data(), stored.size()))
      return false;
  }
  return true;
}

void KeepBoxBytes(TKutsCheck& check, TKutsCheck::TRefAnswer& answer, std::initializer_list<std::string_view> boxes) {
  const std::string_view record = check.cardTable->CurrentRecordBytes();
  const TFieldRec* const first = check.cardTable->Fields().data();
  answer.table = check.cardTable;
  answer.dosText = check.cardTable->IsDosCodePage();
  answer.boxes.resize(boxes.size());
  TKutsCheck::TRefAnswer::TBoxBytes* kept = answer.boxes.data();
  for (const std::string_view box : boxes) {
    const TFieldRec* field = check.CardField(box);
    kept->At = field ? static_cast<int>(field - first) : -1;
    if (field)
      kept->Bytes.assign(StoredBytes(record, *field));
    else
      kept->Bytes.clear();
    ++kept;
  }
}

}  // namespace

namespace {

bool InReferenceOf(TKutsCheck& check, TReport report, std::initializer_list<std::string_view> boxes,
                   std::string_view ref, std::initializer_list<std::string_view> keyFields, bool literalNames) {
  TRuntime& rt = check.rt;
  const std::size_t at = RefQuestionOf(check, boxes, ref, keyFields, literalNames);
  TKutsCheck::TRefAnswer& answer = check.refAnswers[at];
  // A passing answer of a reference check records no finding (none that the
  // cache could replay), whether the question reports or not. The run log
  // (which logs every question), an emptied cache and a reference served
  // from the database go the question's way.
  const bool onCard = OnCardRecord(check);
  if (onCard && answer.pass.Ready(rt.LookupCache.Generation()) && SameBoxBytes(check, answer)) {
    answer.pass.Restore(CurrentRefInfo(rt));
    return true;
  }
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

bool InReference(TKutsCheck& check, TReport report, std::initializer_list<std::string_view> boxes,
                 std::string_view ref, std::initializer_list<std::string_view> keyFields) {
  return InReferenceOf(check, report, boxes, ref, keyFields, false);
}

bool InReference(TKutsCheck& check, TReport report, TFieldName box, TFieldName ref, TFieldName keyField) {
  return InReferenceOf(check, report, {box.View()}, ref.View(), {keyField.View()}, true);
}

namespace {

// Two texts of a few bytes alike, byte by byte (a box number, a suffix).
inline bool SameShortText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i]) return false;
  return true;
}

}  // namespace

const std::string& TKutsCheck::Participant(std::string_view suffix) {
  // The suffixes asked for the owner box, each with its text in header.
  if (!SameShortText(participantsOf_, ownerBox)) {
    participants_.clear();
    participantsOf_ = ownerBox;
  }
  for (const TParticipantField& known : participants_)
    if (SameShortText(known.Suffix, suffix)) return *known.Value;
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
  participants_.push_back(TParticipantField{std::string(suffix), &cached->second});
  return cached->second;
}

const std::string& TKutsCheck::DeclField(std::string_view name) {
  TDBFFile* table = declRows.Table();
  if (!table || declVehicleRow <= 0 || !table->GoToRecord(declVehicleRow)) return NoText();
  // FieldOf's text.
  const TFieldRec* field = declRows.FieldOfName(name);
  if (!field) return NoText();
  return declTexts_.WrittenText(rt, table, static_cast<std::size_t>(field - table->Fields().data()));
}

std::uint64_t TTextIndex::HashOf(std::string_view text) {
  // Eight bytes at a time, the hash begun with the length; the bytes after
  // the last whole word in one load that overlaps the words before (a
  // shorter text in two loads of four bytes, or three of its bytes: all
  // of a text of up to three).
  const char* p = text.data();
  const std::size_t n = text.size();
  std::uint64_t hash = 0x9E3779B97F4A7C15ULL ^ n;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + i, 8);
    hash = (hash ^ word) * 0xFF51AFD7ED558CCDULL;
    hash ^= hash >> 32;
  }
  std::uint64_t last = 0;
  if (i < n) {
    if (n >= 8) {
      std::memcpy(&last, p + n - 8, 8);
    } else if (n >= 4) {
      std::uint32_t first = 0, end = 0;
      std::memcpy(&first, p, 4);
      std::memcpy(&end, p + n - 4, 4);
      last = first | std::uint64_t{end} << 32;
    } else {
      last = std::uint64_t{static_cast<unsigned char>(p[0])} |
             std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
             std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
    }
  }
  hash ^= last;
  hash = (hash ^ (hash >> 33)) * 0xFF51AFD7ED558CCDULL;
  hash = (hash ^ (hash >> 33)) * 0xC4CEB9FE1A85EC53ULL;
  return hash ^ (hash >> 33);
}

int TTextIndex::Find(std::string_view text) const {
  const std::uint32_t n =
      numbers_.Find(HashOf(text), [&](std::uint32_t entry) { return Text(entry) == text; });
  return n == TFlatTable<>::kNone ? -1 : static_cast<int>(n);
}

int TTextIndex::Add(std::string_view text) {
  bool added = false;
  const std::uint32_t n = numbers_.Insert(HashOf(text), static_cast<std::uint32_t>(places_.size()),
                                          [&](std::uint32_t entry) { return Text(entry) == text; }, added);
  if (added) {
    places_.push_back(TPlace{static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(text.size())});
    texts_.append(text);
  }
  return static_cast<int>(n);
}

const TFieldRec* TDeclVehicleRows::FieldOfName(std::string_view name) const {
  return table_ ? table_->FindFieldRec(name) : nullptr;
}

void TDeclVehicleRows::Build(TDBFFile* table) {
  table_ = table;
  rows_.clear();
  texts_.clear();
  firstOfGoods_.clear();
  byId_.clear();
  goodsMapped_ = idsMapped_ = false;
  if (!table) return;
  // The fields looked up once; a value read upper-cased and trimmed (FieldOf's
  // text, upper-cased) into the row texts.
  const TFieldRec* const g32 = table->FindFieldRec("G32");
  const TFieldRec* const ndv = table->FindFieldRec("NDV");
  const TFieldRec* const nsh = table->FindFieldRec("NSH");
  const TFieldRec* const nkuz = table->FindFieldRec("NKUZ");
  const TFieldRec* const id = table->FindFieldRec("ID");
  std::string room;
  const auto upper = [&](const TFieldRec* field) {
    if (!field) return TText{static_cast<std::uint32_t>(texts_.size()), 0};
    const std::string_view value = TrimmedView(GetFieldView(*table, *field, true, room));
    const TText text{static_cast<std::uint32_t>(texts_.size()), static_cast<std::uint32_t>(value.size())};
    texts_.append(value);
    return text;
  };
  const auto count = static_cast<std::size_t>(std::max(table->RecordCount(), 0));
  rows_.reserve(count);
  std::size_t rowBytes = 0;
  for (const TFieldRec* field : {g32, ndv, nsh, nkuz, id})
    if (field) rowBytes += field->Length;
  texts_.reserve(count * std::min<std::size_t>(rowBytes, 256));
  for (int recNo = 1; recNo <= table->RecordCount(); ++recNo) {
    if (!table->GoToRecord(recNo)) continue;
    TRow& row = rows_.emplace_back();
    row.RecNo = recNo;
    row.G32 = upper(g32);
    row.NDV = upper(ndv);
    row.NSH = upper(nsh);
    row.NKUZ = upper(nkuz);
    row.ID = upper(id);
  }
}

// The maps are made when first asked (a declaration usually asks for one of
// them only); the texts stay where they are from Build on: the maps hold
// views of them.
void TDeclVehicleRows::MapGoods() const {
  goodsMapped_ = true;
  firstOfGoods_.reserve(rows_.size());
  for (const TRow& row : rows_) firstOfGoods_.try_emplace(Text(row.G32), row.RecNo);
}

void TDeclVehicleRows::MapIds() const {
  idsMapped_ = true;
  byId_.reserve(rows_.size());
  for (std::size_t at = 0; at < rows_.size(); ++at) {
    // The rows of an identification number chained in record order.
    const auto [ends, added] = byId_.try_emplace(Text(rows_[at].ID), TIdRows{at, at});
    if (!added) {
      rows_[ends->second.Last].NextOfId = at;
      ends->second.Last = at;
    }
  }
}

int TDeclVehicleRows::FirstOfGoods(const std::string& goodsNo) const {
  if (!goodsMapped_) MapGoods();
  const auto it = firstOfGoods_.find(std::string_view(goodsNo));
  return it == firstOfGoods_.end() ? 0 : it->second;
}

int TDeclVehicleRows::Find(const std::string* goodsNo, const std::string& vin, const std::string& engineNo,
                           const std::string& chassisNo, const std::string& bodyNo) const {
  // Every field set holds the identification number: the rows of that
  // number are the only candidates.
  const auto upper = [](std::string& kept, const std::string& text) -> const std::string& {
    kept.assign(text);
    AnsiUpperCaseInPlace(kept);
    return kept;
  };
  if (!idsMapped_) MapIds();
  const auto candidates = byId_.find(std::string_view(upper(vin_, vin)));
  if (candidates == byId_.end()) return 0;
  const std::string& engine = upper(engine_, engineNo);
  const std::string& chassis = upper(chassis_, chassisNo);
  const std::string& body = upper(body_, bodyNo);
  enum : unsigned { kEngine = 1, kChassis = 2, kBody = 4 };
  constexpr unsigned kSets[] = {kEngine | kChassis | kBody, kEngine | kChassis, kEngine | kBody, kBody, kChassis, 0};
  for (const unsigned set : kSets) {
    for (std::size_t index = candidates->second.First; index != kNoRow; index = rows_[index].NextOfId) {
      const TRow& row = rows_[index];
      if (goodsNo && Text(row.G32) != *goodsNo) continue;
      if ((set & kEngine) && Text(row.NDV) != engine) continue;
      if ((set & kChassis) && Text(row.NSH) != chassis) continue;
      if ((set & kBody) && Text(row.NKUZ) != body) continue;
      return row.RecNo;
    }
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
  check.mainGoodsByNumber.clear();
  if (check.mainInfo)
    for (const auto& goods : check.mainInfo->Goods)
      check.mainGoodsByNumber.try_emplace(IntToStr(goods->GoodsNo), goods.get());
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

  BeginBoxKUTS(rt, check.unit, "NTOV", true);
  GatherCardGoodsNeeded(check);
  // The repeat tests keep at most a value a card: their room made at once
  // (up to a bound, should the table's header claim too many records).
  const auto seenRoom = static_cast<std::size_t>(std::clamp(count, 0, 1 << 16));
  for (TSeenValues* seen : {&check.seenNumCard, &check.seenVin, &check.seenEpts, &check.seenNumPts})
    seen->Reserve(seenRoom);

  for (int recNo = 1; recNo <= count; ++recNo) {
    rt.CheckState.CurrentTable = check.cardTable;
    if (!check.cardTable->GoToRecord(recNo)) continue;
    SetUpCard(check, recNo);
    if (!CheckCardBoxes(check)) return;
    if (rt.log.IsOn()) rt.WriteLog(LogNowText(rt) + " Графа "_w + rt.CheckState.BoxLabel + " Ok");
    rt.CheckState.BoxLabel.clear();
    CheckUserErrors(rt);
    RememberCard(check);
  }
  ReportGoodsWithoutCard(check);
}

}  // namespace ferian
