// The transport boxes 18, 19, 21, 25 and 26 of the transit declaration and
// the walk over their records of DBRTRANS.DBF; boxes 22 and 23 (invoice
// total, currency and rate) with them.
#include <cmath>
#include <string>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/payments.h"
#include "checklib/goods/goodstexts.h"
#include "checklib/goods/transportdocs.h"
#include "checklib/numbers/chartests.h"
#include "checks/transit_value/frame/frame.h"
#include "checks/transit_value/transit/tdunit.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfview.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/searchkey.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

constexpr std::string_view kCountries = "Countrs.dbf";

// Gives only the yes or no; the callers add error 8 themselves, with the expected value as the
// hint.
bool IsNumber(TRuntime& rt, std::string_view field) {
  return CheckNumericBoxes(rt, false, {field}, TNumericMode::AnyNumber, 8);
}

bool HasTransportRecords(TTdUnit& unit, std::string_view box) {
  return unit.Trans && TransportRecordsTD(unit, box) > 0;
}

// G180 or G210: the count of the box's vehicles.
void CheckVehicleCount(TRuntime& rt, TTdUnit& unit, std::string_view box, const std::string& kinds,
                       std::string_view countField) {
  // From format 5140 on, kinds 30, 31 and 32 are counted by CountTransportNumbers; other kinds and
  // older formats count one vehicle per record of the box.
  const int count = unit.EdVersion >= 5140 && InListTD(kinds, "30,31,32")
                        ? TransportNumbersTD(unit, box)
                        : TransportRecordsTD(unit, box);
  // FilledTD is given no table, so the header has to be selected before its boxes are tested.
  UseHeaderTD(rt, unit);
  // A count of zero becomes a blank hint and switches off the comparison below. With three
  // vehicles, a blank box gets error 1 with the hint "3", and a box holding 2 gets error 101 with
  // the same hint.
  const std::string countText = count == 0 ? std::string() : IntToStr(count);
  if (!FilledTD(rt, countField))
    AddError(rt, countField, 1, countText);
  else if (!IsNumber(rt, countField))
    AddError(rt, countField, 8, countText);
  else if (count != 0 && TextToFloat(FieldTD(unit.Header, countField)) != count)
    AddError(rt, countField, 101, IntToStr(count));
}

// G182 or G212: the country of registration of the vehicles.
void CheckVehicleCountry(TRuntime& rt, TTdUnit& unit, std::string_view field, bool needed) {
  UseHeaderTD(rt, unit);
  // Where the kind of transport calls for no country, the box has to be blank: a filled one gets
  // error 516.
  if (!needed) {
    CheckEmptyBoxes(rt, true, {field}, 516, 0, nullptr, "<очистить>"_w);
    return;
  }
  if (!FilledTD(rt, field)) {
    AddError(rt, field, 1, "00");
    return;
  }
  // "99" is accepted without a lookup; any other code has to stand in the Alfa2 column of the
  // country table.
  if (HeaderTD(unit, field) != "99")
    CheckRefValues(rt, kCountries, {"Alfa2"}, {BoxKey(field)}, {}, TRefCheckOptions{});
}

// One walk over the records of a box.
class TTransportWalk {
 public:
  // Dereferences unit.Trans at once, so the table has to exist; CheckTransportTableTD tests that
  // before it builds a walk.
  TTransportWalk(TRuntime& rt, TTdUnit& unit, std::string_view box)
      : rt_(rt), unit_(unit), table_(*unit.Trans), box_(box) {}

  // Goes through the whole table and checks the records whose NGR is this box, then leaves the
  // header selected for the caller. A walk object serves one run: the ordinal, the seen numbers
  // and the cached values are not reset.
  void Run() {
    TCheckState& state = rt_.CheckState;
    state.CurrentTable = &table_;
    const std::string caption = "Трансп. ср-ва (гр. "_w + box_ + ")";
    SetCheckLabel3(rt_, caption);
    rt_.WriteLog("Анализ таблицы "_w + ExtractFileName(table_.FileName()) + "(" + caption + "), записей "_w +
                 IntToStr(table_.RecordCount()));
    const bool vehicles = box_ == "18" || box_ == "21";
    // The kinds depend on the table only: taken once per walk.
    if (vehicles) {
      // Box 18, and box 21 under the new rules, take their kinds from the box 26 records; box 21
      // of the old rules takes them from box 25.
      kinds_ = TransportKindsTD(unit_, box_ == "18" || unit_.NewRules ? "26" : "25");
      fixedLine_ = InListTD(kinds_, "71,72");
      withTrailers_ = InListTD(kinds_, "31,32");
    }
    const TFieldRec* boxField = table_.FindFieldToRead("NGR");
    // The vehicle numbers are noted as the walk passes them: the repeat test
    // of a record asks only the records of the box before it.
    const bool repeats = vehicles && !fixedLine_;
    // The list's index of box-18 numbers (box 50) is noted here too, when
    // the list is checked: no pass of its own.
    TTdUnit::TBox18Vehicles* listIndex =
        box_ == "18" && rt_.GTDSetup.CheckPBlist && !unit_.Box18Vehicles.Built ? &unit_.Box18Vehicles : nullptr;
    // Stays null when neither the repeat test nor the list index needs the numbers, and the loop
    // then skips reading them.
    const TFieldRec* numberField = repeats || listIndex ? table_.FindFieldToRead("NTRANS") : nullptr;
    // The record count of the whole table is an upper bound, since only the records of one box are
    // noted.
    if (repeats) seen_.Reserve(static_cast<std::size_t>(table_.RecordCount()));
    if (listIndex) listIndex->Numbers.Reserve(static_cast<std::size_t>(table_.RecordCount()));
    std::string numberRoom, boxRoom;
    bool ranThrough = true;
    for (int recNo = 1; recNo <= table_.RecordCount(); ++recNo) {
      // A table without the NGR field has no record that matches, so the walk then checks nothing.
      if (!boxField || !table_.GoToRecord(recNo) || FieldViewTD(table_, boxField, true, boxRoom) != box_) continue;
      state.CurrentTable = &table_;
      if (numberField) {
        const std::string_view number = FieldViewTD(table_, numberField, false, numberRoom);
        // Has to run once per record and before CheckVehicle: the call also notes the number, so a
        // second call for the same record would report it as its own repeat. Blank numbers are
        // noted too, but CheckVehicle looks at repeated_ only when the number is filled.
        if (repeats) repeated_ = IsRepeatedTransportValue(seen_, number, recNo);
        if (listIndex) NoteBox18Vehicle(*listIndex, number, recNo);
      }
      if (vehicles)
        CheckVehicle();
      else
        CheckKind();
      // Raised after the checks, so that the first record of the box is checked with ordinal 1.
      ++ordinal_;
      // The checks may move the table or select another one; the record and the table are set
      // again so that the user's criteria run on the record just checked.
      table_.GoToRecord(recNo);
      state.CurrentTable = &table_;
      CheckUserErrors(rt_);
      StepCheckProgress(rt_, 1);
      if (PollAbort(rt_)) {
        ranThrough = false;
        break;
      }
    }
    // An index from an interrupted walk would lack the later vehicles, so it is emptied instead of
    // finished.
    if (listIndex) {
      if (ranThrough)
        FinishBox18Vehicles(*listIndex);
      else
        *listIndex = {};
    }
    UseHeaderTD(rt_, unit_);
    SetCheckLabel3(rt_, "Основные сведения"_w);
  }

 private:
  // Checks one record of box 18 or 21. Kinds 71 and 72 are identified by MTHTRANS and need no
  // vehicle number; the other kinds need NTRANS and have to leave MTHTRANS blank.
  void CheckVehicle() {
    const bool fixedLine = fixedLine_;
    const bool numberFilled = FilledTD(rt_, "NTRANS");
    if (numberFilled && !fixedLine) {
      // For kind 20 a box 21 number is always tested as a wagon number; in box 18 a number that
      // passes as a container number is spared that test.
      if (kinds_ == "20" && (box_ == "21" || !CheckContainerNumber(rt_, false, "NTRANS"))) {
        // The label is set for the wagon test alone and cleared after it, so that later errors do
        // not carry this wagon's number.
        rt_.CheckState.GoodsLabel = "Вагон № "_w + FieldTD(&table_, "NTRANS");
        VerifyWagonNumber(rt_, true, "NTRANS");
        rt_.CheckState.GoodsLabel.clear();
      }
      if (repeated_) AddErrorTD(rt_, "NTRANS", 126, "номера транспортного средства"_w);
    }
    if (!numberFilled && !fixedLine) AddError(rt_, "NTRANS", 1);
    if (fixedLine) {
      const std::string hint = kinds_ == "72" ? "4-линия электропередачи"_w
                                              : "1-газопровод, 2-нефтепровод, 3-нефтепродуктопровод"_w;
      if (FilledTD(rt_, "MTHTRANS")) {
        const std::string method = FieldTD(&table_, "MTHTRANS");
        // Kind 72 goes with method 4 alone and kind 71 with 1, 2 or 3: kind 71 with method 4 gets
        // error 101.
        if ((kinds_ == "72" && method != "4") || (kinds_ == "71" && !InListTD(method, "1,2,3")))
          AddError(rt_, "MTHTRANS", 101, hint);
      } else {
        AddError(rt_, "MTHTRANS", 1, hint);
      }
    } else {
      CheckEmptyBoxes(rt_, true, {"MTHTRANS"}, 694, 0, nullptr, {});
    }
    // In formats 5140 to 5219 ACTIVEID has to be blank in every record of the box. In the other
    // formats only the first record is tested, and not for kinds 31 and 32: in format 5220 a first
    // record of kind 30 with ACTIVEID filled gets error 2, one of kind 31 does not.
    if (unit_.EdVersion >= 5140 && unit_.EdVersion <= 5219)
      CheckEmptyBoxes(rt_, true, {"ACTIVEID"}, 2, 0, nullptr, {});
    else if (!withTrailers_ && ordinal_ == 1)
      CheckEmptyBoxes(rt_, true, {"ACTIVEID"}, 2, 0, nullptr, {});
  }

  // The trailer number of box 18: the first box-18 record that gives one
  // (NTRANS1 and NTRANS2 before format 5220, ACTIVEID from it on); the
  // marker "NO_TRANS" without box-18 records. Taken once per walk.
  const std::string& Box18Trailer() {
    // A flag of its own is needed because a blank trailer is a valid answer: it means that box 18
    // has records but none of them gives a trailer.
    if (trailerTaken_) return trailer_;
    trailerTaken_ = true;
    trailer_ = "NO_TRANS";
    // The caller is in the middle of its own walk over this same table, so the position is put
    // back after the search.
    const int current = table_.RecNo();
    for (int recNo = 1; recNo <= table_.RecordCount(); ++recNo) {
      if (!table_.GoToRecord(recNo) || FieldTD(&table_, "NGR") != "18") continue;
      // Overwrites the marker even with a blank value, so "NO_TRANS" survives only when no box 18
      // record was read.
      trailer_ = unit_.EdVersion < 5220 ? Trim(FieldTD(&table_, "NTRANS1") + FieldTD(&table_, "NTRANS2"))
                                        : FieldTD(&table_, "ACTIVEID");
      if (!trailer_.empty()) break;
    }
    table_.GoToRecord(current);
    return trailer_;
  }

  // Checks one record of box 25 or 26: the kind has to be in the reference table and, in box 26,
  // agree with the trailer of box 18. A blank kind ends the check without an error here.
  void CheckKind() {
    // Box 25 may have one record only: each further one gets error 581.
    if (box_ == "25" && ordinal_ > 1) AddError(rt_, "NGR", 581);
    if (!FilledTD(rt_, "VIDTRANS")) return;
    const bool known = CheckRefValues(rt_, "transp.dbf", {"Code"}, {BoxKey("VIDTRANS")}, {}, TRefCheckOptions{});
    rt_.CheckState.CurrentTable = &table_;
    if (!known) return;
    const std::string kind = FieldTD(&table_, "VIDTRANS");
    // With this code in the first goods record 72 is the only kind accepted, and the trailer
    // comparison is skipped.
    if (FirstGoodsCode() == "2716000000") {
      if (kind != "72") AddError(rt_, "VIDTRANS", 101, "72");
      return;
    }
    if (box_ != "26") return;
    const std::string& trailer = Box18Trailer();
    if (trailer == "NO_TRANS") return;
    // Kind 30 goes without a trailer, 31 and 32 with one. Kind 30 beside a filled trailer gets the
    // hint "31"; kind 32 beside a blank one gets the hint "30".
    if (kind == "30" && !trailer.empty())
      AddError(rt_, "VIDTRANS", 101, "31");
    else if (InListTD(kind, "31,32") && trailer.empty())
      AddError(rt_, "VIDTRANS", 101, "30");
  }

  // Reads G33 of the first goods record once per walk and puts the goods table back where it
  // stood. Without goods records the code stays blank and so matches no goods code.
  const std::string& FirstGoodsCode() {
    if (!goodsCodeTaken_) {
      goodsCodeTaken_ = true;
      if (unit_.Tovar && unit_.Tovar->RecordCount() > 0) {
        const int current = unit_.Tovar->RecNo();
        if (unit_.Tovar->GoToRecord(1)) goodsCode_ = FieldTD(unit_.Tovar, "G33");
        if (current > 0) unit_.Tovar->GoToRecord(current);
      }
    }
    return goodsCode_;
  }

  TRuntime& rt_;
  TTdUnit& unit_;
  TDBFFile& table_;
  std::string box_;
  std::string kinds_;
  bool fixedLine_ = false;     // kinds 71, 72
  bool withTrailers_ = false;  // kinds 31, 32
  // Number of the box's record under check, counted from 1; not the record number in the table.
  int ordinal_ = 1;
  TFirstRecordIndex seen_;  // the box's vehicle numbers so far
  bool repeated_ = false;   // the current record's number is one of them
  bool trailerTaken_ = false;
  std::string trailer_;
  bool goodsCodeTaken_ = false;
  std::string goodsCode_;
};

// Box 26 (after box 18) or box 25 (after box 21) of the old rules.
void CheckKindBox(TRuntime& rt, TTdUnit& unit, const char* box, const char* vehicleBox, const char* countField,
                  const char* countryField, const char* otherBox, const char* caption) {
  TCheckState& state = rt.CheckState;
  UseHeaderTD(rt, unit);
  state.BoxLabel = box;
  state.ObjectText = otherBox;
  const bool hasRecords = HasTransportRecords(unit, box);
  // The vehicle box counts as unused when it has no records and both its count and its country are
  // blank; kind records are then error 148. Any one of the three makes kind records required, and
  // their absence is error 123.
  if (!HasTransportRecords(unit, vehicleBox) && !FilledTD(rt, countField) && !FilledTD(rt, countryField)) {
    state.ObjectText = std::string(vehicleBox) + "|" + otherBox;
    if (hasRecords) AddError(rt, box, 148);
  } else if (!hasRecords) {
    AddErrorTD(rt, box, 123, caption);
  } else {
    CheckTransportTableTD(rt, unit, box);
  }
}

}  // namespace

// Notes the value and tells whether it had been noted before, in one step. After "ab12" the value
// "AB12" is a repeat.
bool IsRepeatedTransportValue(TFirstRecordIndex& seen, std::string_view value, int recNo) {
  // The search for an earlier record compares capitals, as LocatePrior does.
  const std::string capitals = SearchKey(value);
  bool added = false;
  seen.Note(capitals, TFirstRecordIndex::Hash(capitals), recNo, added);
  return !added;
}

std::string TransportKindsTD(TTdUnit& unit, std::string_view box) { return GetTransportKinds(unit.Trans, box); }

int TransportRecordsTD(TTdUnit& unit, std::string_view box) {
  return unit.Trans ? unit.Trans->CountRecordsWithValue("NGR", box) : 0;
}

int TransportNumbersTD(TTdUnit& unit, std::string_view box) {
  return unit.Trans ? CountTransportNumbers(*unit.Trans, box) : 0;
}

// Builds a new walk for each call, so nothing cached for one box reaches the next. Without a
// transport table it does nothing.
void CheckTransportTableTD(TRuntime& rt, TTdUnit& unit, std::string_view box) {
  if (!unit.Trans) return;
  TTransportWalk(rt, unit, box).Run();
}

void CheckBox18TD(TRuntime& rt, TTdUnit& unit) {
  rt.CheckState.ObjectText = "18 \"ТРАНСПОРТНОЕ СРЕДСТВО ПРИ ОТПРАВЛЕНИИ/ПРИБЫТИИ\""_w;
  const std::string kinds = TransportKindsTD(unit, "26");
  const bool hasRecords = HasTransportRecords(unit, "18");
  if (!hasRecords)
    AddErrorTD(rt, "18", 123, "18 (Номера ТС при отправлении/прибытии)"_w);
  else
    CheckVehicleCount(rt, unit, "18", kinds, "G180");
  // The new rules ask for the country for kinds 30, 31 and 32 only, the old ones for every kind
  // except 20. Kind 40 thus needs G182 under the old rules and has to leave it blank under the
  // new.
  const bool countryNeeded =
      unit.NewRules ? InListTD(kinds, "30,31,32") : !InListTD(kinds, "20");
  CheckVehicleCountry(rt, unit, "G182", countryNeeded);
  if (hasRecords) CheckTransportTableTD(rt, unit, "18");
}

void CheckBox19TD(TRuntime& rt, TTdUnit& unit) {
  if (unit.NewRules) return;
  // G19 has to be "1" when Cont has records and "0" when it has none; a wrong value gets error 338
  // in the first case and 340 in the second.
  const std::string expected = RecordCountTD(unit.Cont) > 0 ? "1" : "0";
  if (!FilledTD(rt, "G19"))
    AddError(rt, "G19", 1, expected);
  else if (FieldTD(unit.Header, "G19") != expected)
    AddError(rt, "G19", expected == "1" ? 338 : 340, expected);
}

void CheckBox21TD(TRuntime& rt, TTdUnit& unit) {
  if (unit.NewRules) return;
  rt.CheckState.ObjectText = "21 \"ТРАНСПОРТНОЕ СРЕДСТВО НА ГРАНИЦЕ\""_w;
  std::string kinds = TransportKindsTD(unit, "25");
  // Without a kind in box 25 the kind of box 26 decides how the vehicles are counted and whether a
  // country is needed.
  if (kinds.empty()) kinds = TransportKindsTD(unit, "26");
  // Box 21 may be absent altogether, but its count and country then have to be blank too.
  if (!HasTransportRecords(unit, "21")) {
    CheckEmptyBoxes(rt, true, {"G210", "G212"}, 2, 0, nullptr, "<очистить>"_w);
    return;
  }
  CheckVehicleCount(rt, unit, "21", kinds, "G210");
  CheckVehicleCountry(rt, unit, "G212", kinds != "20");
  CheckTransportTableTD(rt, unit, "21");
}

void CheckBox22TD(TRuntime& rt, TTdUnit& unit) {
  const TTDInfo& info = *unit.Info;
  std::string total = FloatToText(info.InvoiceTotal);
  // The rounded text serves as the hint only; the comparison below uses the unrounded total.
  RoundValueText(total, static_cast<TRoundMode>(rt.GTDSetup.RoundMethod), rt.GTDSetup.RoundG42);
  const std::string totalText = info.InvoiceTotal == 0 ? std::string() : total;
  // Called only after the box has passed as a number. An invoice total of zero compares as no
  // difference, so any number is then accepted.
  auto differs = [&] {
    return info.InvoiceTotal != 0 &&
           DiffersByMore(TextToFloat(FieldTD(unit.Header, "G222")), info.InvoiceTotal, 0.001);
  };
  const bool transitOnly = InListTD(info.MovementKind, "ТС,ТР"_w);
  if (unit.NewRules) {
    // In these cases the new rules want box 22 left blank, so its content is reported and neither
    // the sum nor the currency is checked.
    if (info.MovementKind == "ТС"_w || (info.MovementKind == "ТР"_w && TransportKindsTD(unit, "26") == "20") ||
        info.TransitType == "МПО"_w) {
      ReportFilledBoxTD(rt, unit.Frame, "22", 14, nullptr, {});
      return;
    }
    if (CheckRequiredNumberBox(rt, "G222", 1, TNumericMode::AnyNumber) && differs())
      AddErrorTD(rt, "G222", 137, "Общая стоимость"_w, total);
    UseHeaderTD(rt, unit);
    CheckRefValues(rt, "Currency.Dbf", {"Vnm"}, {BoxKey("G221")}, {}, TRefCheckOptions{});
    return;
  }
  if (FilledTD(rt, "G222")) {
    if (!IsNumber(rt, "G222"))
      AddError(rt, "G222", 8, totalText);
    else if (differs())
      AddErrorTD(rt, "G222", 137, "Общая стоимость"_w, total);
  } else if (!transitOnly) {
    AddError(rt, "G222", 1, totalText);
  }
  UseHeaderTD(rt, unit);
  if (CheckRequiredBoxes(rt, !transitOnly, {"G221"}, 1, 0, nullptr))
    CheckRefValues(rt, "Currency.Dbf", {"Vnm"}, {BoxKey("G221")}, {}, TRefCheckOptions{});
}

void CheckBox23TD(TRuntime& rt, TTdUnit& unit) {
  TTDInfo& info = *unit.Info;
  const std::string rateText = FloatToText(info.RefCurrencyRate);
  // A reference rate of exactly 1 is shown as a blank hint.
  const std::string shownRate = info.RefCurrencyRate == 1.0 ? std::string() : rateText;
  if (!FilledTD(rt, "G23")) {
    AddError(rt, "G23", 1, shownRate);
    return;
  }
  if (!IsNumber(rt, "G23")) {
    AddError(rt, "G23", 8, shownRate);
    return;
  }
  // Compares the two rates held in Info, exactly and without a tolerance; the text of G23 was
  // tested above only for being a filled number.
  if (info.CurrencyRate == info.RefCurrencyRate) return;
  rt.CheckState.DateText = info.RateDate;
  // The reference rate is offered as the hint only when it belongs to the same date as the
  // declaration's rate; with different dates error 109 goes out without one.
  if (info.RateDate == info.RefRateDate)
    AddError(rt, "G23", 140, rateText);
  else
    AddError(rt, "G23", 109);
}

// Checks both kind boxes, each against its own vehicle box: 26 with 18 and its G180 and G182, then
// 25 with 21 and its G210 and G212.
void CheckBox25TD(TRuntime& rt, TTdUnit& unit) {
  CheckKindBox(rt, unit, "26", "18", "G180", "G182", "25", "26 (Вид транспорта)"_w);
  CheckKindBox(rt, unit, "25", "21", "G210", "G212", "26", "25 (Вид транспорта)"_w);
}

}  // namespace ferian
