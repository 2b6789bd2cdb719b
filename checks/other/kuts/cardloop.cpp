// The entry of the vehicle-card check and its loop over the cards: the main
// parameters, the goods items that need a card, each card's set-up (its
// goods item, the declaration's vehicle row, the kind of vehicle and its
// category), the gated boxes in the form's order and, after the last card,
// the goods items left without a card. Below them, the card's reads and the
// box tests every box is built of.
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/countries.h"
#include "checklib/declaration/holders.h"
#include "checklib/numbers/chartests.h"
#include "checks/other/codemasks.h"
#include "checks/other/kuts/kuts.h"
#include "checks/transit_value/frame/frame.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/adderror.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/cmdline.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/numdates.h"
#include "core/text/searchkey.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"

namespace ferian {

namespace {

// The gated boxes of a card in the form's order, each with its rules.
struct TCardBox {
  const char* Box;
  void (*Body)(TKutsCheck&);
};

constexpr TCardBox kCardBoxes[] = {
    {"NGTD", CheckBoxNGTD}, {"HOMEP", CheckBoxHOMEP}, {"NTOV", CheckBoxNTOV}, {"1", CheckBox1},   {"2", CheckBox2},
    {"3", CheckBox3},       {"4", CheckBox4},         {"5", CheckBox5},       {"6", CheckBox6},   {"7", CheckBox7},
    {"8", CheckBox8},       {"9", CheckBox9},         {"10", CheckBox10},     {"11", CheckBox11}, {"12", CheckBox12},
    {"13", CheckBox13},     {"14", CheckBox14},       {"15", CheckBox15},     {"16", CheckBox16}, {"17", CheckBox17},
    {"18", CheckBox18},     {"19", CheckBox19},       {"20", CheckBox20},     {"23", CheckBox23}, {"D", CheckBoxD},
};

// A commodity code of zeros only counts as empty.
std::string CodeOrEmpty(std::string_view code) {
  const std::string trimmed = Trim(code);
  return trimmed.find_first_not_of('0') == std::string::npos ? std::string() : trimmed;
}

bool MatchesVehicleMasks(const TRuntime& rt, std::string_view code) {
  const TGTDSetup& setup = rt.GTDSetup;
  return MatchCodeMasks(code, setup.TSCodes22) || MatchCodeMasks(code, setup.SHCodes22) ||
         MatchCodeMasks(code, setup.SMCodes22);
}

bool Listed(const std::vector<std::string>& list, std::string_view goodsNo) {
  return std::find(list.begin(), list.end(), goodsNo) != list.end();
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
  std::string text = GetRefFieldValue(rt, "Valuta.Dbf", {"Kod", "Data"}, {LiteralKey(numCode), LiteralKey(rateDate)}, "OKurs",
                                      {}, TRefDirection::Backward);
  if (TextToFloat(text) == 0) text = GetRefFieldValue(rt, "Currency.Dbf", {"Vnm"}, {LiteralKey(letterCode)}, "M_Rate");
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
      const std::string code = CodeOrEmpty(goods->TnvedCode);
      const std::string goodsNo = IntToStr(goods->GoodsNo);
      if (!code.empty() && MatchesVehicleMasks(rt, code) && !Listed(check.cardGoodsNeeded, goodsNo))
        check.cardGoodsNeeded.push_back(goodsNo);
    }
    return;
  }
  for (int recNo = 1; recNo <= CardCount(check); ++recNo) {
    if (!check.cardTable->GoToRecord(recNo)) continue;
    const std::string g32 = check.Field("G32");
    if (g32.empty()) continue;
    // A whole number is kept as each card's set-up reads it, so that a card
    // whose G32 reads "01" is the card of goods item 1; any other G32 is kept
    // as written.
    double value = 0;
    const bool whole = TryTextToFloatEitherSeparator(g32, value) && std::isfinite(value) &&
                       value == std::trunc(value) && std::fabs(value) <= 1e15;
    const std::string goodsNo = whole ? CardGoodsNumber(g32) : g32;
    if (Listed(check.cardGoodsNeeded, goodsNo)) {
      AddError(rt, "G32", 450, IntToStr(recNo));
      continue;
    }
    const std::string code = CodeOrEmpty(check.Field("G33"));
    if (!code.empty() && MatchesVehicleMasks(rt, code)) check.cardGoodsNeeded.push_back(goodsNo);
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

// The first goods item of the main declaration of the card's goods number.
TGtdTovar* GoodsItemOfCard(const TKutsCheck& check) {
  if (!check.mainInfo) return nullptr;
  // (The card's goods number is a whole number as IntToStr writes it.)
  const long long number = StrToIntDef(check.goodsNo, 0);
  for (const auto& goods : check.mainInfo->Goods)
    if (goods->GoodsNo == number) return goods.get();
  return nullptr;
}

// The declaration's vehicle row of the card: by goods number for an item of
// one vehicle, else by the first field set that finds a row; 0 for none.
int DeclVehicleRowOfCard(TKutsCheck& check) {
  TDBFFile* table = check.declRowTable;
  if (!table) return 0;
  if (check.cardGoodsItem && check.cardGoodsItem->CarCount == 1)
    return table->LocateValue("G32", check.goodsNo, false) ? table->RecNo() : 0;
  if (check.cardGoodsItem && check.cardGoodsItem->CarCount <= 0) return 0;
  // The vehicle table's fields with the card's values, in the field sets.
  using TPair = std::pair<const char*, std::string>;
  const TPair id{"ID", check.Field("VIN")}, engine{"NDV", check.Field("NUMDVIG")},
      chassis{"NSH", check.Field("SHASSI")}, body{"NKUZ", check.Field("KUZOV")};
  const std::vector<TPair> sets[] = {{id, engine, chassis, body}, {id, engine, chassis}, {id, engine, body},
                                     {id, body},                 {id, chassis},          {id}};
  for (const std::vector<TPair>& set : sets) {
    std::vector<std::string> fields, values;
    if (check.cardGoodsItem) {
      fields.push_back("G32");
      values.push_back(check.goodsNo);
    }
    for (const auto& [field, value] : set) {
      fields.push_back(field);
      values.push_back(value);
    }
    if (table->Locate(fields, values, false, -1)) return table->RecNo();
  }
  return 0;
}

// Steps 1 to 8 of a card's set-up.
void SetUpCard(TKutsCheck& check, int recNo) {
  TRuntime& rt = check.rt;
  TKUTSInfo& info = *check.info;
  check.cardNo = recNo;
  check.goodsNo = CardGoodsNumber(check.Field("G32"));
  rt.CheckState.GoodsNo = recNo;
  SetCheckLabel3(rt, "Товар №"_w + check.goodsNo + ", Карточка №"_w + IntToStr(recNo));

  check.cardGoodsItem = nullptr;
  check.declVehicleRow = 0;
  if (check.linked) {
    check.cardGoodsItem = GoodsItemOfCard(check);
    check.declVehicleRow = DeclVehicleRowOfCard(check);
  }

  check.cardCode.clear();
  if (check.goodsNo != "0" && check.cardGoodsItem) check.cardCode = CodeOrEmpty(check.cardGoodsItem->TnvedCode);
  if (check.cardCode.empty()) check.cardCode = check.Field("G33");
  info.VehicleKind = KindOfCode(rt, check.cardCode);

  if (check.goodsNo != "0" && !Listed(check.cardGoodsNeeded, check.goodsNo)) {
    rt.CheckState.BoxLabel = "NTOV";
    const std::string group = check.cardCode.substr(0, 2);
    const bool vehicleGroup = group == "84" || group == "86" || group == "87";
    AddError(rt, "G32", 451, {}, nullptr, vehicleGroup ? 2 : 0);
  }
  if (!Listed(check.cardGoodsPresent, check.goodsNo)) check.cardGoodsPresent.push_back(check.goodsNo);

  info.VehicleType = check.Field("TIPTS");
  // In capitals, as the reference of categories finds it: "e" is a trailer.
  info.Category = SearchKey(check.Field("KATEGTS"));
  if (info.Category.empty()) info.Category = CategoryOfCode(check.cardCode);

  rt.CheckState.BoxLabel.clear();
  rt.WriteLog("");
  rt.WriteLog("--- Карточка №"_w + IntToStr(recNo) + " ---");
}

// The gated boxes of one card; false when the user stopped the check.
bool CheckCardBoxes(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  for (const TCardBox& box : kCardBoxes) {
    if (BeginBoxKUTS(rt, check.unit, box.Box, true)) {
      box.Body(check);
      // The box may have read other tables or records: the card is current again.
      rt.CheckState.CurrentTable = check.cardTable;
      check.cardTable->GoToRecord(check.cardNo);
    }
    StepCheckProgress(rt, 1);
    if (PollAbort(rt)) return false;
  }
  return true;
}

// Goods items of the declaration (or of the cards) left without a card.
void ReportGoodsWithoutCard(TKutsCheck& check) {
  TRuntime& rt = check.rt;
  rt.CheckState.BoxLabel = "NGTD";
  if (check.cardGoodsNeeded.empty()) return;
  if (CardCount(check) == 0) {
    AddError(rt, "G073", 70);
    return;
  }
  check.cardTable->GoToRecord(1);
  for (const std::string& goodsNo : check.cardGoodsNeeded) {
    if (Listed(check.cardGoodsPresent, goodsNo)) continue;
    rt.CheckState.ObjectText = goodsNo;
    AddError(rt, "G073", 71);
  }
}

}  // namespace

std::string_view CategoryOfCode(std::string_view code) {
  if (code.starts_with("8702")) return "D";
  if (code.starts_with("87031") || code.starts_with("8711")) return "A";
  if (code.starts_with("8703")) return "B";
  if (code.starts_with("8704")) return "C";
  if (code.starts_with("8716")) return "E";
  return {};
}

std::string TKutsCheck::Field(std::string_view name) {
  return cardTable ? Trim(GetRowFieldValue(*cardTable, name, "")) : std::string();
}

std::string TKutsCheck::DeclField(std::string_view name) {
  if (!declRowTable || declVehicleRow <= 0 || !declRowTable->GoToRecord(declVehicleRow)) return {};
  return Trim(GetRowFieldValue(*declRowTable, name, ""));
}

TDBFFile* TKutsCheck::MainHeader() const {
  return linked && doc.Parent && doc.Parent->Tables ? doc.Parent->Tables->MainTable() : nullptr;
}

std::string TKutsCheck::Participant(std::string_view suffix) {
  TDBFFile* header = MainHeader();
  if (!header || !header->GoToRecord(1)) return {};
  return Trim(GetRowFieldValue(*header, "G" + ownerBox + std::string(suffix)));
}

namespace {

// The fields of the repeat tests.
constexpr const char* kRepeatFields[] = {"NUMCARD", "VIN", "EPTS", "NUMPTS"};

// A field's value as the earlier cards' values are kept: upper-cased, as
// the table search compares values.
std::string EarlierKey(std::string_view field, std::string_view value) {
  return std::string(field) + "=" + AnsiUpperCase(value);
}

// The card's values that the later cards' repeat tests look for.
void RememberCard(TKutsCheck& check) {
  const std::string g32 = check.Field("G32");
  for (const char* field : kRepeatFields)
    if (const std::string value = check.Field(field); !value.empty())
      check.earlierCards[EarlierKey(field, value)] = g32;
}

}  // namespace

bool TKutsCheck::EarlierCardWithSame(std::string_view field, std::string& priorG32) {
  const auto earlier = earlierCards.find(EarlierKey(field, Field(field)));
  if (earlier == earlierCards.end()) return false;
  priorG32 = earlier->second;
  return true;
}

bool Required(TKutsCheck& check, TReport report, std::string_view box, int code) {
  return CheckRequiredBoxes(check.rt, report == TReport::Report, {box}, code, 0, nullptr);
}

bool Empty(TKutsCheck& check, TReport report, std::string_view box, int code) {
  return CheckEmptyBoxes(check.rt, report == TReport::Report, {box}, code, 0, nullptr, {});
}

bool Numeric(TKutsCheck& check, TReport report, std::string_view box, TNumericMode mode) {
  return CheckNumericBoxes(check.rt, report == TReport::Report, {box}, mode, 8);
}

bool FilledAndNumeric(TKutsCheck& check, std::string_view box, TNumericMode mode) {
  return CheckRequiredNumberBox(check.rt, box, 1, mode);
}

bool InReference(TKutsCheck& check, TReport report, const std::vector<std::string>& boxes, std::string_view ref,
                 const std::vector<std::string>& keyFields) {
  TRefCheckOptions options;
  options.Report = report == TReport::Report;
  TRefKeys keys;
  for (const std::string& box : boxes) keys.push_back(BoxKey(box));
  return CheckRefValues(check.rt, ref, keyFields, keys, "", options);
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
    check.declRowTable = check.doc.Parent->Tables->FindTable("DBRAVTMB.DBF");
    if (!check.declRowTable)
      rt.WriteLog("В декларации нет таблицы DBRAVTMB.DBF: сведения об автомобилях не сверяются"_w);
    if (!check.doc.Parent->Tables->FindTable("DBRTECHD.DBF"))
      rt.WriteLog("В декларации нет таблицы DBRTECHD.DBF: документы об одобрении типа не сверяются"_w);
  }
  check.ownerBox = OwnerBoxNumber(check);

  BeginBoxKUTS(rt, check.unit, "NTOV", true);
  GatherCardGoodsNeeded(check);

  for (int recNo = 1; recNo <= count; ++recNo) {
    rt.CheckState.CurrentTable = check.cardTable;
    if (!check.cardTable->GoToRecord(recNo)) continue;
    SetUpCard(check, recNo);
    if (!CheckCardBoxes(check)) return;
    rt.WriteLog(LogNowText(rt) + " Графа "_w + rt.CheckState.BoxLabel + " Ok");
    rt.CheckState.BoxLabel.clear();
    CheckUserErrors(rt);
    RememberCard(check);
  }
  ReportGoodsWithoutCard(check);
}

}  // namespace ferian
