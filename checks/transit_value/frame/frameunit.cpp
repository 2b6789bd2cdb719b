#include "checks/transit_value/frame/frameunit.h"

#include <cmath>

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/checkdoc.h"
#include "core/text/listmatch.h"
#include "core/text/numdates.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"

namespace ferian {

namespace {

// The kinds as their checkers differ. The vehicle card's always-fillable
// "НОМЕР" is written in Cyrillic letters: the card loop gates the card number
// as "HOMEP" in Latin ones, which only the procedure's fill list lets pass.
const TFrameKindTraits kTraits[] = {
    {TFrameKind::TD, "Выбор режима ТД"_w, "DBRTOVAR.DBF", false, nullptr, TFillListSource::ShortenedKey, true, "7",
     false, true, 14, TFilledBoxReport::Transit, TWalkRows::OfGoodsItem, "DBRTOVAR.DBF",
     {"DBRTRANS.DBF", "DBRTOVAR.DBF"},
     {"DBRTOVG.DBF", "DBRTOVS.DBF", "DBRPK.DBF", "DBRCONT.DBF", "DBRDINFO.DBF", "DBRPREDD.DBF", "DBRTECHD.DBF"}},
    {TFrameKind::Dts, "Выбор режима ДТС"_w, "SBRSSTC.DBF", false, nullptr, TFillListSource::AllBoxes, false,
     "NGTD,NMET,NTOV", false, true, 14, TFilledBoxReport::ValueDeclaration, TWalkRows::OfGoodsItem, "SBRSSTC.DBF",
     {"SBRDINFO.DBF", "SBRDDTC.DBF", "SBRSSTC.DBF"},
     {"SBRSSCV.DBF"}},
    {TFrameKind::OPN, "Выбор режима Описи"_w, nullptr, false, "OPN", TFillListSource::TwoCharKey, true, "NGTD",
     true, false, 54, TFilledBoxReport::None, TWalkRows::All, nullptr,
     {"DCLLISTL.DBF", "DCLLISTD.DBF"},
     {}},
    {TFrameKind::KUTS, "Выбор режима КТС"_w, nullptr, true, "KUT", TFillListSource::TwoCharKey, true,
     "NGTD,НОМЕР,NTOV"_w, false, true, 54, TFilledBoxReport::None, TWalkRows::NoWalk, nullptr, {}, {}},
};

// The goods number a row names: G32 read as a number (a missing field reads
// as 0); a value that is no whole number names no goods item.
bool RowGoodsNo(TDBFFile& table, bool hasGoodsNo, long long& goodsNo) {
  const double value = hasGoodsNo ? TextToFloat(table.GetFieldText("G32")) : 0;
  if (!std::isfinite(value) || std::fabs(value) > 1e15 || value != std::floor(value)) return false;
  goodsNo = static_cast<long long>(value);
  return true;
}

}  // namespace

const TFrameKindTraits& FrameKindTraits(TFrameKind kind) { return kTraits[static_cast<std::size_t>(kind)]; }

TFrameUnit::TFrameUnit(TFrameKind kind) : Traits(FrameKindTraits(kind)) {}

TDBFFile* TFrameUnit::Table(std::string_view fileName) const {
  if (!Doc || !Doc->Tables) return nullptr;
  return Doc->Tables->FindTable(fileName);
}

std::span<const int> TFrameUnit::RowsOfGoods(TDBFFile& table, int goodsNo) {
  auto [it, added] = rowIndex_.try_emplace(&table);
  if (added) {
    const bool hasGoodsNo = table.HasField("G32");
    for (int recNo = 1; recNo <= table.RecordCount(); ++recNo) {
      long long rowGoodsNo = 0;
      if (table.GoToRecord(recNo) && RowGoodsNo(table, hasGoodsNo, rowGoodsNo))
        it->second.Rows[rowGoodsNo].push_back(recNo);
    }
  }
  const auto rows = it->second.Rows.find(goodsNo);
  if (rows == it->second.Rows.end()) return {};
  return rows->second;
}

void TFrameUnit::SetChosenRegime(const TRegim* regim) { ChosenRegime = regim; }

void TFrameUnit::SetFillBoxes(std::string boxes) { FillBoxes = std::move(boxes); }

TFrameUnit::TBoxLists TFrameUnit::BoxInLists(std::string_view box) const {
  auto inList = [&](std::string_view list) {
    return ListMatch(box, list, BlankCommaSemicolon(), TMatchItems::All, TMatchMasks::Allowed);
  };
  return {ChosenRegime && inList(ChosenRegime->Boxes), inList(Traits.AlwaysFillable) || inList(FillBoxes)};
}

}  // namespace ferian
