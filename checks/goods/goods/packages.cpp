// The packages (DBRPK.DBF) and containers (DBRCONT.DBF) of a goods item in
// box 31: the packaging sign and kind of every package row with its count
// and weight, summed up in the bits and counts that box 31 compares with its
// own parts; the number, kind and loading state of every container.
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "checklib/declaration/holders.h"
#include "checklib/goods/goodstexts.h"
#include "checklib/goods/transportdocs.h"
#include "checks/goods/goods/box31.h"
#include "checks/goods/goods/goodsboxes.h"
#include "checks/goods/goods/tables.h"
#include "checks/goods/header/headerboxes.h"
#include "core/dbf/dbf.h"
#include "core/findings/adderror.h"
#include "core/findings/boxchecks.h"
#include "core/refs/reflookup.h"
#include "core/startup/runtime.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/searchkey.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/dcfkinds.h"

namespace ferian {

namespace {

constexpr int kNotPacked = 1;
constexpr int kPlacesNotMarked = 2;
constexpr int kNoCount = 4;
constexpr int kMaterial = 8;
constexpr int kCounted = 16;
constexpr int kIndividual = 32;

// A box of the current row as its box value, in capitals; blank for a field
// the table lacks.
std::string RowField(TDBFFile& table, std::string_view name) { return Trim(GetRowFieldValue(table, name)); }

// The goods item's G31_20, read from its goods record.
std::string PackageIndicator(TGtdUnit& unit, int goodsNo) {
  TDBFFile* goods = unit.Table(TGtdTable::Tovar);
  if (!goods) return {};
  const int saved = goods->RecNo();
  std::string value;
  if (goods->GoToRecord(goodsNo)) value = Trim(GetRowFieldValue(*goods, "G31_20"));
  if (saved >= 1) goods->GoToRecord(saved);
  return value;
}

class TPackagesCheck {
 public:
  TPackagesCheck(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods)
      : rt_(rt), unit_(unit), info_(*unit.Info), goods_(goods) {
    newSigns_ = GetEdVersionNumber(rt.EdVersion) >= 5140;
    indicator_ = PackageIndicator(unit, goods.GoodsNo);
    exportNoDuty_ = info_.Direction == "ЭК"_w && info_.Procedure == "10" && goods.ExportDutyKind < 2;
  }

  int Run(std::string& counts) {
    counts.clear();
    WalkGoodsTableGTD(rt_, unit_, TGtdTable::Pk, goods_.GoodsNo, " Информация об упаковках"_w,
                      [&](TDBFFile& t, int) {
                        Row(t, counts);
                        return TGoodsRowOutcome::Examined;
                      });
    if (!counts.empty() && counts.back() == ',') counts.pop_back();
    if (exportNoDuty_) bits_ |= kIndividual;
    return bits_;
  }

 private:
  void Row(TDBFFile& t, std::string& counts) {
    const std::string sign = RowField(t, "PKSIGN");
    // The kind as the reference, the lists and the search of earlier rows
    // read it: in capitals ("na" is "NA").
    const std::string kind = RowField(t, "PKVid");
    // 1. The packaging sign.
    if (CheckRequiredBoxes(rt_, true, {"PKSIGN"}, 1, 0, nullptr) && !(IsOneOfGTD(sign, {"0", "1", "2", "3"}) || (newSigns_ && sign == "4")))
      AddError(rt_, "PKSIGN", 101);
    // 2. The kind of package, and a kind repeated under the same sign.
    if (CheckRefValues(rt_, "CargNKTC.dbf", {"Code"}, {BoxKey("PKVid")}, {}, {})) {
      if (kind == "NA") {
        AddError(rt_, "PKVid", 499);
      } else if (seen_.count(sign + '\x01' + kind) != 0) {
        rt_.CheckState.ObjectText = "кода видов упаковки"_w;
        AddError(rt_, "PKVid", 126);
      }
    }
    seen_.insert(sign + '\x01' + kind);
    if (IsOneOfGTD(sign, {"1", "4"})) {
      Individual();
    } else if (sign == "3") {
      Material();
    } else {
      OtherSign(sign, kind);
    }
    // 6. The counts of the packages, individual packaging left out.
    if (sign != (newSigns_ ? "4" : "1")) {
      const std::int64_t count = WholeNumberOfBoxGTD(rt_, "PKKolvo");
      if (count != 0) counts += (sign == "3" ? "!" : "") + IntToStr(count) + ",";
    }
  }

  // 3. Individual packaging.
  void Individual() {
    bits_ |= kIndividual;
    if (exportNoDuty_) {
      rt_.CheckState.ObjectText = "индивидуальная упаковка"_w;
      AddError(rt_, "PkVid", 146, {},
               MakeLinkGTD("10sr0257", "Решение 257 от 20.05.10 (Инструкции по заполнению ДТ)"_w));
      return;
    }
    if (rt_.GTDSetup.CBCalcDvaOdin || rt_.settings.FillUPK) {
      if (CheckRequiredBoxes(rt_, true, {"PKKolvo"}, 739, 0, nullptr))
        CheckNumericBoxes(rt_, true, {"PKKolvo"}, TNumericMode::AnyNumber, 8);
    } else if (IsCurrentFieldFilledGTD(rt_, "PKKolvo")) {
      rt_.CheckState.ObjectText = "индивидуальной упаковки"_w;
      AddError(rt_, "PKKolvo", 566);
    }
  }

  // 4. Packaging material with its weight.
  void Material() {
    bits_ |= kMaterial;
    double count = 0;
    if (CheckRequiredBoxes(rt_, true, {"PKKolvo"}, 1, 0, nullptr) &&
        CheckNumericBoxes(rt_, true, {"PKKolvo"}, TNumericMode::AnyNumber, 8))
      count = RoundHalfEven(TextToFloat(GetFieldValue(rt_, "PKKolvo")));
    double weight = 0;
    if (CheckRequiredBoxes(rt_, true, {"PKINF"}, 564, 0, nullptr))
      weight = KilogramsFromText(GetFieldValue(rt_, "PKINF"));
    if (!rt_.settings.CheckPWeigth || !(weight > 0) || !(count > 0)) return;
    const double each = weight / count;
    if (static_cast<double>(rt_.settings.MinPWeigth) > each) {
      rt_.CheckState.ObjectText = FormatRounded(2, TRoundMode::HalfUp, TTrailingZeros::Strip, each);
      AddError(rt_, "PKINF", 764);
    }
  }

  // 5. The other signs: equipped places, unpacked goods and the rest.
  void OtherSign(const std::string& sign, const std::string& kind) {
    const bool marked = indicator_ == "1";
    if (!kind.empty() && ListMatch(kind, rt_.GTDSetup.VQPlaces, BlankCommaSemicolon())) {
      if (IsCurrentFieldFilledGTD(rt_, "PKKolvo")) {
        rt_.CheckState.ObjectText = "оборудованной емкости"_w;
        AddError(rt_, "PKKolvo", 566, {}, nullptr, marked ? 2 : 0);
      }
      bits_ |= marked ? kCounted : kPlacesNotMarked;
    } else if (!IsOneOfGTD(kind, {"NA", "NE", "NG", "NF", "LG"}) && sign == "0") {
      CheckRequiredBoxes(rt_, true, {"PKKolvo"}, 1, 0, nullptr);
      bits_ |= kNotPacked;
    } else {
      // The cargo-count test of this branch names no box of the package
      // rows and never holds: a count always counts.
      bits_ |= IsCurrentFieldFilledGTD(rt_, "PKKolvo") ? kCounted : kNoCount;
    }
  }

  TRuntime& rt_;
  TGtdUnit& unit_;
  const TGtdInfo& info_;
  const TGtdTovar& goods_;
  bool newSigns_ = false;
  bool exportNoDuty_ = false;
  std::string indicator_;
  int bits_ = 0;
  // Sign and kind of the item's rows so far.
  std::unordered_set<std::string> seen_;
};

// The rows of every container number in the containers table (a number in
// any letter case is the same container), counted once
// per content of the table for all goods items (counted per item, the
// check would cost the square of the table). A content version is never
// given twice in a run (TDBFFile::ContentVersion), so the counts of one
// table are never taken for another one read at the same address.
struct TContainerCounts {
  const TDBFFile* Table = nullptr;
  std::uint64_t Version = 0;
  std::unordered_map<std::string, int> Rows;
};

const std::unordered_map<std::string, int>& ContainerCounts(TRuntime& rt, TDBFFile& table) {
  TContainerCounts& counts = rt.State<TContainerCounts>();
  if (counts.Table == &table && counts.Version == table.ContentVersion()) return counts.Rows;
  counts.Rows.clear();
  if (table.HasField("CONTAINER")) {
    const int saved = table.RecNo();
    for (int recNo = 1; recNo <= table.RecordCount(); ++recNo)
      if (table.GoToRecord(recNo)) ++counts.Rows[SearchKey(table.GetFieldText("CONTAINER"))];
    if (saved >= 1) table.GoToRecord(saved);
  }
  counts.Table = &table;
  counts.Version = table.ContentVersion();
  return counts.Rows;
}

}  // namespace

int CheckPackagesTableGTD(TRuntime& rt, TGtdUnit& unit, const TGtdTovar& goods, std::string& counts) {
  counts.clear();
  if (!unit.Info) return 0;
  return TPackagesCheck(rt, unit, goods).Run(counts);
}

void CheckContainersTableGTD(TRuntime& rt, TGtdUnit& unit, int goodsNo) {
  TDBFFile* table = unit.Table(TGtdTable::Cont);
  if (!table) return;
  const auto& counts = ContainerCounts(rt, *table);
  std::unordered_set<std::string> seen;  // the item's numbers so far, by SearchKey
  WalkGoodsTableGTD(rt, unit, TGtdTable::Cont, goodsNo, " Информация о контейнерах"_w, [&](TDBFFile& t, int) {
    TCheckState& state = rt.CheckState;
    // A table without the number states no container: nothing to ask for,
    // to repeat or to count (its rows' kinds and states are still checked).
    // The number as its box value for the labels, its key for the repeats.
    const bool numbered = t.HasField("CONTAINER");
    const std::string number = numbered ? RowField(t, "CONTAINER") : std::string();
    const std::string key = SearchKey(number);
    if (numbered && CheckRequiredBoxes(rt, true, {"CONTAINER"}, 1, 0, nullptr)) {
      state.GoodsLabel = "Контейнер № "_w + number;
      if (CheckContainerNumber(rt, true, "CONTAINER") && seen.count(key) != 0) {
        state.ObjectText = "номера контейнера "_w + number;
        AddError(rt, "CONTAINER", 126);
      }
    }
    seen.insert(key);
    if (CheckRequiredBoxes(rt, true, {"CONTTYPE"}, 1, 0, nullptr))
      CheckRefValues(rt, "CargNKTC.dbf", {"Code"}, {BoxKey("CONTTYPE")}, {}, {});
    const std::string loading = RowField(t, "CONTSTAT");
    if (!IsOneOfGTD(loading, {"1", "2"})) {
      AddError(rt, "CONTSTAT", 101);
    } else if (!number.empty()) {
      const auto rows = counts.find(key);
      if (rows != counts.end() && rows->second > 1 && loading != "2") AddError(rt, "CONTSTAT", 378, "2");
    }
    state.GoodsLabel.clear();
    return TGoodsRowOutcome::Examined;
  });
}

}  // namespace ferian
