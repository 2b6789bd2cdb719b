// The goods items of the transit declaration: one goods item record per
// record of DBRTOVAR.DBF in the holder's list, then the goods boxes in their
// order, each through the gate, and the user criteria of the goods record
// and of its rows in the sub-tables.
#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "checklib/criteria/usercriteria.h"
#include "checklib/declaration/holders.h"
#include "checklib/declaration/payments.h"
#include "checklib/goods/goodstexts.h"
#include "checklib/numbers/chartests.h"
#include "checklib/goods/transportdocs.h"
#include "checklib/nomenclature/tnved.h"
#include "checklib/tariff/tarifflookup.h"
#include "core/refs/refhost.h"
#include "core/refs/refinfo.h"
#include "checks/transit_value/frame/frame.h"
#include "checks/transit_value/transit/tdunit.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/numdates.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// What one goods item's boxes share beside its record.
struct TGoodsWorkTD {
  int GoodsNo = 0;
  // Not owned: the holder's list Info->Goods keeps the item, so the pointer stays good while the
  // list grows.
  TGtdTovar* Goods = nullptr;
  // Stays 0 until CheckBox31 hands it to CheckGoodsDescriptionTD, and is read by CheckBox41, so
  // box 31 has to come first. Above 0 it is compared with the declared quantity, -1 gives finding
  // 719, and 0 compares nothing.
  double AddUnitQuantity = 0;
};

using TGoodsBody = void (*)(TRuntime&, TTdUnit&, TGoodsWorkTD&);

// What follows a goods box: nothing, or a progress step with a stop test.
enum class TGoodsAfter : std::uint8_t { Nothing, Step };

// Box goes to the gate BeginBoxTD; Body runs only when the gate lets the box through, but the step
// in After is taken either way.
struct TGoodsRow {
  const char* Box;
  TGoodsBody Body;
  TGoodsAfter After;
};

// Adds finding 8 itself when the test fails, so callers only need the answer to decide whether to
// go on.
bool Integer(TRuntime& rt, std::string_view field) {
  return CheckNumericBoxes(rt, true, {field}, TNumericMode::IntegerOnly, 8);
}

// Holds only under the new rules. CheckBox42 compares the transit type directly, so there "МПО"
// counts under the old rules as well.
bool Mpo(const TTdUnit& unit) { return unit.NewRules && unit.Info->TransitType == "МПО"_w; }

// Box 32, the first rule: one goods item in a declaration of postal items.
void CheckFirstBox32(TRuntime& rt, TTdUnit& unit, TGoodsWorkTD& work) {
  if (Mpo(unit) && work.GoodsNo > 1) AddErrorTD(rt, "G32", 715, "МПО"_w);
}

// One measure lookup of the goods item: its answer (0 not listed, 1
// possibly, 2 listed) and legal act. A reference whose messages are off is
// not asked and answers 0.
struct TMeasureTD {
  std::uint8_t State = 0;
  TOrderPtr Act;
};

// After the lookup the goods table and the item's record are made current again, so the findings a
// caller adds next belong to the goods item. The goods number serves as the record number here.
TMeasureTD AskMeasure(TRuntime& rt, TTdUnit& unit, const TGtdTovar& goods, std::string_view reference) {
  TMeasureTD answer;
  if (!IsRefMessageEnabled(rt, reference)) return answer;
  answer.State = IsGoodsInRef(rt, reference, goods, unit.Info->DeclDate, answer.Act, kTariffModeNormal);
  rt.CheckState.CurrentTable = unit.Tovar;
  unit.Tovar->GoToRecord(goods.GoodsNo);
  return answer;
}

// Spirits, and the controls on goods coming from Ukraine.
void CheckSpiritsAndUkraine(TRuntime& rt, TTdUnit& unit, const TGtdTovar& goods) {
  TCheckState& state = rt.CheckState;
  // Read from the header table by name, since the goods table is the current one at this point.
  const bool ukraine = FieldTD(unit.Header, "G15A") == "UA";
  TMeasureTD spirit = AskMeasure(rt, unit, goods, "Spirt.dbf");
  TMeasureTD control;
  // Goods from Ukraine are asked about whatever the transport; other goods only when the transport
  // kinds are not in the list 10,40. A control not asked keeps State 0 and drops out of the tests
  // below.
  if (ukraine || !InListTD(unit.GoodsTransportKinds, "10,40")) control = AskMeasure(rt, unit, goods, "CTRL_UA.dbf");
  // One chain, so the item gets at most one finding here. A listed answer goes before a possible
  // one: for goods from UA with spirit 1 and control 2, this branch is taken and the control's act
  // is quoted, because the spirit is not at 2.
  if (spirit.State == 2 || (control.State == 2 && ukraine)) {
    state.ObjectText.clear();
    AddError(rt, "G33", 235, {}, CopyOrder(spirit.State == 2 ? spirit.Act : control.Act));
  } else if (spirit.State == 1 || (control.State != 0 && ukraine)) {
    state.ObjectText = "Возможно "_w;
    AddError(rt, "G33", 235, {}, CopyOrder(spirit.State == 1 ? spirit.Act : control.Act), 2);
  } else if (control.State == 2) {
    AddError(rt, "G33", 215, {}, CopyOrder(control.Act));
  } else if (control.State == 1) {
    state.ObjectText = "Возможно "_w;
    AddError(rt, "G33", 215, {}, CopyOrder(control.Act));
  }
}

// Navigation seals on the inland transport: the act of the list, with the
// agreement of 19.04.22 for tobacco carried by sea.
void CheckNavigationSeals(TRuntime& rt, TTdUnit& unit, const TGtdTovar& goods) {
  if (!IsRefMessageEnabled(rt, "NAV_PLOMB.DBF")) return;
  const std::string kinds = TransportKindsTD(unit, "26");
  if (!InListTD(kinds, "20,30,31,32")) return;
  TMeasureTD seals = AskMeasure(rt, unit, goods, "NAV_PLOMB.DBF");
  if (seals.State == 0 || !seals.Act || !InListTD(seals.Act->Code, "25sr0048,22bn0065")) return;
  // This rewrite has to precede the last test, which looks at the code again. Code 2404... carried
  // by 20 alone leaves here with 22bn0065 whichever of the two acts the list gave.
  if (goods.TnvedCode.rfind("2404", 0) == 0 && kinds == "20") {
    seals.Act->Code = "22bn0065";
    seals.Act->Title = "Соглашение б/н от 19.04.22 (перечень)"_w;
  }
  // Act 25sr0048 is reported only for the kinds 30, 31 and 32, act 22bn0065 for 20 as well. With
  // kind 20 and act 25sr0048, goods of 2402 get nothing, while goods of 2404 were switched to
  // 22bn0065 above and get the finding.
  if (seals.Act->Code != "25sr0048" || InListTD(kinds, "30,31,32"))
    AddError(rt, "G33", 913, {}, std::move(seals.Act));
}

// Spirits and the controls on goods for Ukraine, on export.
void CheckExportMeasures(TRuntime& rt, TTdUnit& unit, const TGtdTovar& goods) {
  TCheckState& state = rt.CheckState;
  TMeasureTD spirit = AskMeasure(rt, unit, goods, "Spirt_ex.dbf");
  // The title is copied now because CurrentRefInfo follows the latest lookup, and the control's
  // lookup below may replace it.
  std::string heading = spirit.State != 0 ? CurrentRefInfo(rt).GroupTitle : std::string();
  if (IsRefMessageEnabled(rt, "CTRL_EX_UA.dbf") && FieldTD(unit.Header, "G17A") == "UA") {
    TMeasureTD control = AskMeasure(rt, unit, goods, "CTRL_EX_UA.dbf");
    // The control takes the spirit's place only with a stronger answer. Spirit 1 and control 2
    // give the control's act; spirit 1 and control 1 keep the spirit's; a spirit at 2 is not
    // replaced.
    if ((control.State == 2 && spirit.State != 2) || (control.State == 1 && spirit.State == 0)) {
      spirit = std::move(control);
      heading = CurrentRefInfo(rt).GroupTitle;
    }
  }
  const std::string headed = heading.empty() ? std::string() : " |- " + heading;
  if (spirit.State == 2) {
    state.ObjectText = headed;
    AddError(rt, "G33", 333, {}, CopyOrder(spirit.Act));
  } else if (spirit.State == 1) {
    state.ObjectText = "Возможно"_w + headed;
    AddError(rt, "G33", 333, {}, CopyOrder(spirit.Act), 2);
  }
}

// Box 33: the goods code against the nomenclature, then the measures of
// import and export, each followed by a stop poll.
void CheckBox33(TRuntime& rt, TTdUnit& unit, TGoodsWorkTD& work) {
  TGtdTovar& goods = *work.Goods;
  // A declaration of postal items must leave the goods code empty, so the nomenclature check is
  // replaced by a test for emptiness.
  if (Mpo(unit)) {
    rt.CheckState.ObjectText = "МПО"_w;
    CheckEmptyBoxes(rt, true, {"G33"}, 14, 0, nullptr, {});
  } else {
    CheckTnvedCode(rt, BoxKey("G33"), unit.Info->DeclDate, work.Goods, rt.settings.TNVEDLen, true, TMergeFinding::Allowed);
  }
  rt.CheckState.CurrentTable = unit.Tovar;
  // Runs one check, then puts the goods table and record back, since a check may leave others
  // current. The answer is false when the run is to stop, and the body then returns at once.
  const auto measure = [&](auto&& check) {
    check();
    rt.CheckState.CurrentTable = unit.Tovar;
    unit.Tovar->GoToRecord(work.GoodsNo);
    return !PollAbort(rt);
  };
  const std::string& movement = unit.Info->MovementKind;
  // The two tests on the movement are independent: "ЭК" skips the import measures, "ИМ" skips the
  // export ones, and another kind, such as "ТР", goes through both.
  if (movement != "ЭК"_w) {
    if (!measure([&] { CheckSpiritsAndUkraine(rt, unit, goods); })) return;
    for (const auto& [reference, code] : {std::pair<const char*, int>{"Sankontr.dbf", 647}, {"San_epid.dbf", 692},
                                          {"veterin.dbf", 690}, {"fitosan.dbf", 691}, {"inspect.dbf", 620}}) {
      const bool going = measure([&] {
        TMeasureTD permit = AskMeasure(rt, unit, goods, reference);
        // Possible and listed answers (1 and 2) are reported alike here, unlike the spirits, where
        // a possible answer is worded differently.
        if (permit.State != 0) AddError(rt, "G33", code, {}, std::move(permit.Act));
      });
      if (!going) return;
    }
    if (!measure([&] { CheckNavigationSeals(rt, unit, goods); })) return;
  }
  if (movement != "ИМ"_w && !measure([&] { CheckExportMeasures(rt, unit, goods); })) return;
  if (goods.Description.empty()) goods.Description = goods.TnvedText;
}

// Box 31, item 1: the description of the goods.
void CheckDescription(TRuntime& rt, TTdUnit& unit, TGoodsWorkTD& work) {
  // The nomenclature's text is offered as the replacement, which is one reason box 33, where the
  // code is checked, stands before box 31 in kGoodsOrder. An empty description ends the test here
  // and Military keeps its value.
  if (!FilledTD(rt, "G31_1")) {
    AddError(rt, "G31_1", 1, work.Goods->TnvedText);
    return;
  }
  // CheckPlaces and CheckContainers branch on this mark, so the description has to be checked
  // before them.
  work.Goods->Military = FieldTD(unit.Tovar, "G31_1").find("ПРОДУКЦИЯ ВОЕННОГО НАЗНАЧЕНИЯ"_w) != std::string::npos;
  if (!unit.DInfo || !unit.Tovar) return;
  const std::string text = GetGoodsGroupText(work.GoodsNo, *unit.Tovar, *unit.DInfo, 0, 0);
  // The group text was gathered from two tables; finding 181 belongs to the goods record, so its
  // table is made current first.
  rt.CheckState.CurrentTable = unit.Tovar;
  if (ContainsWholeWord("ПРОЧЕЕ"_w, text) || ContainsWholeWord("ПРОЧИЕ"_w, text)) AddError(rt, "G31_1", 181);
}

// A finding on the item's every row of a sub-table, that table current.
void OnEveryRow(TRuntime& rt, TTdUnit& unit, TDBFFile* table, int goodsNo, std::string_view field, int code,
                std::string_view objectText) {
  if (!table) return;
  for (int recNo : unit.Frame.RowsOfGoods(*table, goodsNo)) {
    if (!table->GoToRecord(recNo)) continue;
    rt.CheckState.CurrentTable = table;
    AddErrorTD(rt, field, code, objectText);
  }
  // The walk moved the current table to the sub-table; the goods record is put back for the checks
  // that follow.
  rt.CheckState.CurrentTable = unit.Tovar;
  unit.Tovar->GoToRecord(goodsNo);
}

// True when the field is empty. With report false it only asks, and the caller words its own
// finding.
bool EmptyBox(TRuntime& rt, bool report, std::string_view field, int code, std::string_view text = {}) {
  return CheckEmptyBoxes(rt, report, {field}, code, 0, nullptr, text);
}

// G31_2 against the package counts: one of the counts, or their sum.
bool PlacesAgree(long long places, const std::string& counts) {
  // For counts "3,4" the places 3, 4 and 7 agree and 5 does not: 3 and 4 match a single count
  // inside the loop, 7 matches the sum at the end. Without counts the loop is skipped and the sum
  // stays 0, so only 0 agrees.
  long long sum = 0;
  if (places > 0 && !counts.empty()) {
    for (const std::string& item : SplitText(counts, ",")) {
      const long long count = StrToIntDef(item, 0);
      sum += count;
      if (count != 0 && count == places) return true;
    }
  }
  return places == sum;
}

// Box 31, item 2: the places and packages of the goods.
void CheckPlaces(TRuntime& rt, TTdUnit& unit, TGoodsWorkTD& work) {
  TCheckState& state = rt.CheckState;
  const std::string places = FieldTD(unit.Tovar, "G31_20");
  // A "0" counts as not given, so in the two cases below, where packages must be absent, both an
  // empty field and "0" pass.
  const bool placesGiven = FilledTD(rt, "G31_20") && places != "0";
  // For these kinds of transport the package fields and the PkVid of each package row must be
  // empty; a places value other than 0 is answered with "0" as the replacement.
  if (InListTD(unit.GoodsTransportKinds, "71,72")) {
    EmptyBox(rt, true, "G31_2", 510);
    EmptyBox(rt, true, "G31_2PART", 510);
    if (placesGiven) AddError(rt, "G31_20", 511, "0");
    OnEveryRow(rt, unit, unit.Pk, work.GoodsNo, "PkVid", 510, {});
    return;
  }
  if (work.Goods->Military) {
    const std::string item2 = "\"2-\" графы 31"_w;
    for (const char* field : {"G31_2", "G31_2PART"}) {
      state.ObjectText = item2;
      EmptyBox(rt, true, field, 254);
    }
    // The findings below receive the item's name as an argument, so the shared text is cleared
    // rather than left for a later finding.
    state.ObjectText.clear();
    if (placesGiven) AddErrorTD(rt, "G31_20", 254, item2, "0");
    OnEveryRow(rt, unit, unit.Pk, work.GoodsNo, "PkVid", 254, item2);
    return;
  }
  // No package table and no rows for the item are treated alike. A filled G31_2 gives 509;
  // otherwise G31_20 has to be exactly "0", so an empty one gets finding 511 too.
  if (!unit.Pk || unit.Frame.RowsOfGoods(*unit.Pk, work.GoodsNo).empty()) {
    if (FilledTD(rt, "G31_2"))
      AddError(rt, "G31_2", 509);
    else if (places != "0")
      AddError(rt, "G31_20", 511, "0");
    EmptyBox(rt, true, "G31_2PART", 2);
    return;
  }
  std::string counts;
  // The flags sum up the item's package rows: here 1 calls for "1" in G31_20, 2 for "2" and 4 for
  // "0". The lowest set bit wins, so flags 6 suggest "2". The counts come back as a list separated
  // by commas.
  const int flags = CheckPackagesTableTD(rt, unit, work.GoodsNo, counts);
  const double placesNumber = TextToFloat(places);
  if (!InListTD(places, "0,1,2")) {
    const char* expected = (flags & 1) ? "1" : (flags & 2) ? "2" : (flags & 4) ? "0" : "";
    AddError(rt, "G31_20", 101, expected);
  }
  // Flag 8 alone is handled like flag 1. Together with 2 it falls to the next branch and adds
  // finding 502; together with 4 it changes nothing.
  if ((flags & 1) || flags == 8) {
    if (placesNumber != 1) AddError(rt, "G31_20", 101, "1");
    // The quiet test lets an empty G31_2 be reported as missing. A filled one must agree with the
    // counts, and a replacement is offered only when there is a single count: "5" is suggested as
    // it stands, "3,4" gives no suggestion.
    if (EmptyBox(rt, false, "G31_2", 2))
      AddError(rt, "G31_2", 1);
    else if (!PlacesAgree(StrToIntDef(FieldTD(unit.Tovar, "G31_2"), 0), counts))
      AddError(rt, "G31_2", 760, counts.find(',') == std::string::npos ? counts : std::string());
  } else if (flags & 2) {
    if (placesNumber != 2) AddError(rt, "G31_20", 101, "2");
    if (flags & 8) AddError(rt, "G31_20", 502);
  } else if (flags & 4) {
    if (placesNumber != 0) AddError(rt, "G31_20", 101, "0");
  }
  // G31_2PART has to be empty on every way through this method; only the finding's code differs:
  // 510, 254, 2 or 908.
  EmptyBox(rt, true, "G31_2PART", 908);
}

// Box 31, item 3: the containers of the goods.
void CheckContainers(TRuntime& rt, TTdUnit& unit, TGoodsWorkTD& work) {
  if (work.Goods->Military) {
    const std::string item3 = "\"3-\" графы 31"_w;
    rt.CheckState.ObjectText = item3;
    EmptyBox(rt, true, "G31_3", 254);
    rt.CheckState.ObjectText.clear();
    OnEveryRow(rt, unit, unit.Cont, work.GoodsNo, "CONTAINER", 254, item3);
    return;
  }
  // A missing container table counts as no rows, so the cases below need no further test for null.
  const int count = unit.Cont ? static_cast<int>(unit.Frame.RowsOfGoods(*unit.Cont, work.GoodsNo).size()) : 0;
  const bool containers = HeaderTD(unit, "G19") == "1";
  // The item's rows are weighed against the header's G19. Rows with "1" lead to a comparison: 3
  // rows and "2" in G31_3 give finding 341 with "3" suggested, while an empty G31_3 passes. Rows
  // without "1" require G31_3 to be empty, "1" without rows gives 150, and neither gives nothing.
  if (count > 0 && containers) {
    if (FilledTD(rt, "G31_3") && Integer(rt, "G31_3") && StrToIntDef(FieldTD(unit.Tovar, "G31_3"), 0) != count)
      AddError(rt, "G31_3", 341, IntToStr(count));
    CheckContainersTableTD(rt, unit, work.GoodsNo);
  } else if (count > 0) {
    EmptyBox(rt, true, "G31_3", 339);
  } else if (containers) {
    AddError(rt, "G31_3", 150);
  }
}

// Box 31: the description, its additional information, then places and
// containers.
void CheckBox31(TRuntime& rt, TTdUnit& unit, TGoodsWorkTD& work) {
  CheckDescription(rt, unit, work);
  rt.CheckState.CurrentTable = unit.Tovar;
  // Under the new rules the additional quantity is not worked out, so it remains 0 and CheckBox41
  // makes no comparison with it.
  if (!unit.NewRules) {
    CheckGoodsDescriptionTD(rt, unit, *work.Goods, work.AddUnitQuantity);
    CheckAddInfoTableTD(rt, unit, work.GoodsNo);
  }
  CheckPlaces(rt, unit, work);
  // CheckPlaces may have walked the package table, and the container tests read their fields from
  // the current table.
  rt.CheckState.CurrentTable = unit.Tovar;
  CheckContainers(rt, unit, work);
}

void CheckBox3(TRuntime& rt, TTdUnit& unit, TGoodsWorkTD& work) {
  // Only the body is skipped: the gate has already run for the box, and the progress step still
  // follows.
  if (unit.NewRules) return;
  CheckSheetNumber(rt, TSheetGoods{RecordCountTD(unit.Tovar), work.GoodsNo, 3}, "G031");
}

void CheckBox32(TRuntime& rt, TTdUnit& unit, TGoodsWorkTD& work) {
  // Both tests run: an empty goods number is no whole number either.
  const bool filled = CheckRequiredBoxes(rt, true, {"G32"}, 1, 0, nullptr);
  // Integer stands first because || stops at the first true operand; in the other order an empty
  // number would skip it.
  if (!Integer(rt, "G32") || !filled) return;
  // Apart from later postal items, the number must equal the record's position: "2" in the third
  // record gives 211 with "3" suggested.
  if (Mpo(unit) && work.GoodsNo > 1)
    AddErrorTD(rt, "G32", 715, "МПО"_w, "1");
  else if (TextToFloat(FieldTD(unit.Tovar, "G32")) != work.GoodsNo)
    AddError(rt, "G32", 211, IntToStr(work.GoodsNo));
}

void CheckBox35(TRuntime& rt, TTdUnit&, TGoodsWorkTD&) {
  // An empty mass is reported as missing and then not tested as a number, so it gets one finding,
  // not two.
  if (CheckRequiredBoxes(rt, true, {"G35"}, 1, 0, nullptr))
    CheckNumericBoxes(rt, true, {"G35"}, TNumericMode::AnyNumber, 8);
}

void CheckBox42(TRuntime& rt, TTdUnit& unit, TGoodsWorkTD&) {
  const TTDInfo& info = *unit.Info;
  // In these three cases the price must be empty; in the others it is required and must be a
  // number. For "ТР" the inland transport has to be exactly "20", so a list of several kinds does
  // not qualify.
  if ((unit.NewRules && info.MovementKind == "ТС"_w) ||
      (info.MovementKind == "ТР"_w && TransportKindsTD(unit, "26") == "20") || info.TransitType == "МПО"_w) {
    CheckEmptyBoxes(rt, true, {"G42"}, 2, 0, nullptr, {});
    return;
  }
  if (CheckRequiredBoxes(rt, true, {"G42"}, 1, 0, nullptr))
    CheckNumericBoxes(rt, true, {"G42"}, TNumericMode::AnyNumber, 8);
}

// Box 40: the previous documents of the item; on export they are required.
void CheckBox40(TRuntime& rt, TTdUnit& unit, TGoodsWorkTD& work) {
  if (unit.PredD && !unit.Frame.RowsOfGoods(*unit.PredD, work.GoodsNo).empty())
    CheckPrevDocsTableTD(rt, unit, work.GoodsNo);
  else if (unit.Info->MovementKind == "ЭК"_w)
    AddError(rt, "40", 225);
}

// Box 41: the quantity in the additional unit the goods code requires.
void CheckBox41(TRuntime& rt, TTdUnit& unit, TGoodsWorkTD& work) {
  const TGtdTovar& goods = *work.Goods;
  // TnvedUnits holds two pairs of code and name, at 0 and 1 and at 2 and 3. The second pair is
  // used only when the first has no code.
  const bool firstSet = !goods.TnvedUnits[0].empty();
  const std::string& unitCode = firstSet ? goods.TnvedUnits[0] : goods.TnvedUnits[2];
  const std::string& unitName = firstSet ? goods.TnvedUnits[1] : goods.TnvedUnits[3];
  // The nomenclature requires no unit, so for a code of ten characters the quantity, unit name and
  // unit code must all be empty. For a code of another length nothing is reported.
  if (goods.TnvedUnits[0].empty() && goods.TnvedUnits[2].empty()) {
    if (FieldTD(unit.Tovar, "G33").size() == 10)
      CheckEmptyBoxes(rt, true, {"G31_7", "G31_71", "G41A"}, 334, 0, nullptr, "<очистить>"_w);
    return;
  }
  const std::string& date = unit.Info->DeclDate;
  const std::string given = FieldTD(unit.Tovar, "G41A");
  if (FilledTD(rt, "G41A")) {
    // The lookup is kept quiet so that an unknown unit can be reported below together with the
    // code that should stand there.
    TRefCheckOptions quiet;
    quiet.Report = false;
    const bool known = CheckRefValues(rt, "Units.Dbf", {"Code"}, {BoxKey("G41A")}, date, quiet);
    // A reference that could not be read has already had its own finding.
    const bool missing = CurrentRefInfo(rt).RefMissing;
    rt.CheckState.CurrentTable = unit.Tovar;
    // A known unit can get both findings: "008" where another unit is required is reported as
    // different and again with 452.
    if (known) {
      if (given != unitCode) AddError(rt, "G41A", 101, unitCode);
      if (given == "008") AddError(rt, "G41A", 452);
    } else if (!missing) {
      AddError(rt, "G41A", 4, unitCode);
    }
  } else {
    AddError(rt, "G41A", 1, unitCode);
  }
  const double quantity = work.AddUnitQuantity;
  // Only a positive quantity is offered as a replacement; for 0 and -1 the findings carry an empty
  // text.
  const std::string quantityText = quantity > 0 ? FloatToText(quantity) : std::string();
  if (FilledTD(rt, "G31_7")) {
    if (CheckNumericBoxes(rt, false, {"G31_7"}, TNumericMode::AnyNumber, 8)) {
      if (quantity > 0) {
        // Both quantities pass through the same rounding and are compared as text, so a difference
        // the rounding removes gives no finding.
        const auto mode = static_cast<TRoundMode>(rt.GTDSetup.RoundMethod);
        std::string computed = FloatToText(quantity), declared = FloatToText(goods.AddQty);
        RoundValueText(computed, mode, 6);
        RoundValueText(declared, mode, 6);
        if (computed != declared) {
          AddError(rt, "G31_7", 720, quantityText);
        } else if (InListTD(given, "796,715") && goods.AddQty != std::trunc(goods.AddQty)) {
          // Reached only when the quantities agree but the unit needs a whole number. 2.5 suggests
          // 3; 0.2 rounds to 0 and is raised to 1.
          const long long whole = std::llround(goods.AddQty);
          AddError(rt, "G31_7", 171, IntToStr(whole < 1 ? 1 : whole));
        }
      } else if (quantity == -1) {
        AddError(rt, "G31_7", 719);
      }
    } else {
      AddError(rt, "G31_7", 8, quantityText);
    }
  } else {
    AddError(rt, "G31_7", 1, quantityText);
  }
  rt.CheckState.CurrentTable = unit.Tovar;
  // The name is looked up together with the required unit's code, not the declared G41A, so a name
  // that fits a wrongly declared unit does not pass.
  if (FilledTD(rt, "G31_71"))
    CheckRefValues(rt, "Units.dbf", {"Code", "Name10"}, {LiteralKey(unitCode), BoxKey("G31_71")}, date, TRefCheckOptions{});
  else
    AddError(rt, "G31_71", 1, unitName);
}

// Box 44: the documents presented for the item.
void CheckBox44(TRuntime& rt, TTdUnit& unit, TGoodsWorkTD& work) { CheckPresentedDocsTD(rt, unit, *work.Goods); }

// The boxes of a goods item in their order.
constexpr TGoodsRow kGoodsOrder[] = {
    {"32", CheckFirstBox32, TGoodsAfter::Nothing}, {"33", CheckBox33, TGoodsAfter::Step},
    {"31", CheckBox31, TGoodsAfter::Step},         {"3", CheckBox3, TGoodsAfter::Step},
    {"32", CheckBox32, TGoodsAfter::Step},         {"35", CheckBox35, TGoodsAfter::Step},
    {"40", CheckBox40, TGoodsAfter::Step},            {"41", CheckBox41, TGoodsAfter::Step},
    {"42", CheckBox42, TGoodsAfter::Step},         {"44", CheckBox44, TGoodsAfter::Step},
};

// The country of the goods items: header G15A with its code and groups in
// Countrs.dbf, read once per declaration.
TCountry GoodsCountry(TRuntime& rt, TTdUnit& unit) {
  TCountry country;
  country.Code = HeaderTD(unit, "G15A");
  country.Group = 0;
  country.Rnb = true;
  // Without a code the defaults stand: group 0 and Rnb true, with no lookup.
  if (country.Code.empty()) return country;
  const TRefKey key = LiteralKey(country.Code);
  country.DigitalCode = Trim(GetRefFieldValue(rt, "Countrs.dbf", {"Alfa2"}, {key}, "Code"));
  const std::string description = AnsiUpperCase(GetRefFieldValue(rt, "Countrs.dbf", {"Alfa2"}, {key}, "Descr"));
  // The first match decides. A text with "НЕРАЗВИВ" also contains "РАЗВИВ", so group 2 has to be
  // tested before group 3. A description with none of the marks keeps group 0.
  if (description.find("СНГ"_w) != std::string::npos)
    country.Group = 1;
  else if (description.find("НЕРАЗВ"_w) != std::string::npos)
    country.Group = 2;
  else if (description.find("РАЗВИВ"_w) != std::string::npos)
    country.Group = 3;
  // With RnbAll set, Rnb keeps its true for every country; otherwise the description must carry
  // the mark.
  if (!rt.GTDSetup.RnbAll) country.Rnb = description.find("РНБ"_w) != std::string::npos;
  return country;
}

// A text of at most 1000 characters, trimmed, with "..." and the separator
// when it was longer than 1003; else the trimmed text and the separator.
std::string Shortened(const std::string& text, std::string_view separator) {
  // The limit is 1000 plus the three dots, so cutting does not lengthen a text: 1003 characters
  // stay whole, 1004 become 1000 and "...".
  if (text.size() > 1003) return Trim(text.substr(0, 1000)) + "..." + std::string(separator);
  return Trim(text) + std::string(separator);
}

// The description of a goods item: G31_1, the general and group texts of
// DBRDINFO.DBF, article, brand and model of the item's first group in
// DBRTOVG.DBF.
std::string GoodsDescription(TTdUnit& unit, int goodsNo) {
  int group = 0;
  std::string article, brand, model;
  if (TDBFFile* groups = unit.TovG) {
    const bool indexed = groups->GroupIndexOn();
    for (int recNo : unit.Frame.RowsOfGoods(*groups, goodsNo)) {
      if (!groups->GoToRecord(recNo)) continue;
      const double rowGroup = TextToFloat(FieldTD(groups, "G32G"));
      // The first row read fixes the group, and later rows count only if they belong to it. When
      // several do, the values of the last one remain.
      if (group == 0 || rowGroup == group) {
        group = static_cast<int>(std::trunc(rowGroup));
        // The description's parts as typed: a question of the tariff lookups quotes them.
        article = TypedFieldTD(groups, "G31_15");
        brand = TypedFieldTD(groups, "G31_14");
        model = TypedFieldTD(groups, "G31_15_MOD");
      } else if (indexed && rowGroup > group) {
        // With the group index on, a higher group is taken as the end of the wanted one, and the
        // remaining rows are not read.
        break;
      }
    }
  }
  // This pass needs the group found above: "01" rows are taken for the whole item, "G1" rows only
  // when their G32G equals that group.
  std::string general, groupText;
  if (TDBFFile* info = unit.DInfo) {
    for (int recNo : unit.Frame.RowsOfGoods(*info, goodsNo)) {
      if (!info->GoToRecord(recNo) || FieldTD(info, "NGR") != "31") continue;
      const std::string kind = FieldTD(info, "TYP_NGR");
      const std::string text = info->GetFieldText("Text1");
      if (kind == "01")
        general += " " + text;
      else if (kind == "G1" && TextToFloat(FieldTD(info, "G32G")) == group)
        groupText += " " + text;
    }
  }
  std::string description = TypedFieldTD(unit.Tovar, "G31_1") + " " + Shortened(general, ": ");
  const std::string trimmedGroup = Trim(groupText);
  if (!trimmedGroup.empty() && trimmedGroup != ":") description += Shortened(trimmedGroup, "- ");
  if (!article.empty()) description += "Арт."_w + article + ", ";
  if (!brand.empty()) description += "Марка "_w + brand + ", ";
  if (!model.empty()) description += "Модель "_w + model + ", ";
  // Each part ends in a separator of two characters, so cutting two removes whichever came last:
  // "X a: " becomes "X a", and "X a: Марка B, " becomes "X a: Марка B".
  return description.size() >= 2 ? description.substr(0, description.size() - 2) : std::string();
}

// The goods item record of the current goods record.
std::unique_ptr<TGtdTovar> BuildGoodsItem(TTdUnit& unit, int goodsNo, const TCountry& country) {
  TDBFFile* goods = unit.Tovar;
  auto item = std::make_unique<TGtdTovar>();
  item->GoodsNo = goodsNo;
  item->TnvedCode = FieldTD(goods, "G33");
  item->Code333 = FieldTD(goods, "G333");
  item->Description = GoodsDescription(unit, goodsNo);
  // Building the description walked other tables, so the goods record is selected again before its
  // fields are read.
  goods->GoToRecord(goodsNo);
  // The origin comes from the header's G15A, the same for every item, and not from the goods
  // record; the next field marks that.
  item->Origin = country;
  item->OriginIsDispatch = 1;
  item->GrossMass = TextToFloat(FieldTD(goods, "G35"));
  item->InvoicePrice = TextToFloat(FieldTD(goods, "G42"));
  item->CustomsValue = TextToFloat(FieldTD(goods, "G45"));
  item->StatValue = TextToFloat(FieldTD(goods, "G46"));
  item->AddQty = TextToFloat(FieldTD(goods, "G31_7"));
  item->AddUnit = FieldTD(goods, "G41A");
  item->Qty2 = TextToFloat(FieldTD(goods, "G31_8"));
  item->Unit2 = FieldTD(goods, "G31_82");
  item->Qty3 = TextToFloat(FieldTD(goods, "G31_9"));
  item->Unit3 = FieldTD(goods, "G31_92");
  if (TDBFFile* prev = unit.PredD) {
    const auto rows = unit.Frame.RowsOfGoods(*prev, goodsNo);
    // Only the item's first row supplies the date, and a text that is no valid date leaves
    // PrevDocDate unset.
    if (!rows.empty() && prev->GoToRecord(rows.front())) {
      const std::string date = FieldTD(prev, "G40_2");
      if (IsValidDateText(date)) item->PrevDocDate = date;
    }
  }
  item->IsSerbian = InListTD(country.Code, "ME,CS,RS") ? 1 : 0;
  item->SerbiaState = 2;
  goods->GoToRecord(goodsNo);
  return item;
}

}  // namespace

// Builds each item before its boxes run, because they read and complete that record. Box 33 works
// before boxes 31 and 41, which use what the nomenclature gave, and a stop at any box ends the
// whole walk.
void CheckGoodsTD(TRuntime& rt, TTdUnit& unit) {
  TCheckState& state = rt.CheckState;
  TDBFFile* goods = unit.Tovar;
  // With no goods record to attach it to, the finding is placed on the header. The return also
  // spares the code below a null table.
  if (RecordCountTD(goods) == 0) {
    UseHeaderTD(rt, unit);
    AddError(rt, "32", 17);
    return;
  }
  state.CurrentTable = goods;
  rt.WriteLog("Анализ таблицы "_w + ExtractFileName(goods->FileName()) + "(Товары), записей "_w +
              IntToStr(goods->RecordCount()));
  const TCountry country = GoodsCountry(rt, unit);
  // Set before the loop because boxes 33 and 31 read it for each item.
  unit.GoodsTransportKinds = TransportKindsTD(unit, "");
  bool stopped = false;
  for (int goodsNo = 1; goodsNo <= goods->RecordCount() && !stopped; ++goodsNo) {
    // An unreadable record is skipped without an item, so a position in Info->Goods need not equal
    // the goods number less one.
    if (!goods->GoToRecord(goodsNo)) continue;
    state.BoxLabel.clear();
    SetCheckLabel3(rt, "Товар №"_w + IntToStr(goodsNo));
    rt.WriteLog("");
    rt.WriteLog("--- Товар №"_w + IntToStr(goodsNo) + " ---");
    state.GoodsNo = goodsNo;
    unit.Info->Goods.push_back(BuildGoodsItem(unit, goodsNo, country));
    TGoodsWorkTD work{goodsNo, unit.Info->Goods.back().get(), 0};
    for (const TGoodsRow& row : kGoodsOrder) {
      // Table and record are set before each gate and again after each body, since bodies walk
      // sub-tables and references and the next step reads the current record.
      state.CurrentTable = goods;
      goods->GoToRecord(goodsNo);
      if (BeginBoxTD(rt, unit.Frame, row.Box, true) && row.Body) row.Body(rt, unit, work);
      state.CurrentTable = goods;
      goods->GoToRecord(goodsNo);
      // A body may have stopped halfway, as CheckBox33 does between measures, so this is tested
      // even for a row without a step.
      if (rt.CheckAborted) {
        stopped = true;
        break;
      }
      // Nine of the ten rows take a step, which matches the 9 per goods record in the gauge's
      // maximum set by CheckTDDocument. Adding or removing a row with a step means changing that
      // number too.
      if (row.After == TGoodsAfter::Step) {
        StepCheckProgress(rt, 1);
        if (PollAbort(rt)) {
          stopped = true;
          break;
        }
      }
    }
    // A stopped item gets neither the "Ok" line nor the user criteria.
    if (stopped) break;
    rt.WriteLog(LogNowText(rt) + " Графа "_w + state.BoxLabel + " Ok");
    CheckUserErrors(rt);
  }
  // Runs after a stop as well: the header becomes current and the goods number returns to 0, so
  // later findings are not tied to the last item.
  UseHeaderTD(rt, unit);
  SetCheckLabel3(rt, "Основные сведения"_w);
  state.GoodsNo = 0;
}

}  // namespace ferian
