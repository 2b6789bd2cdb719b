#include "checks/goods/frame/gtdunit.h"

#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/zorvel/docslist.h"

namespace ferian {

namespace {

constexpr std::array<const char*, kGtdTableCount> kFileNames = {
    "",             "DBRTOVAR.DBF", "DBRTOVG.DBF",  "DBRTOVS.DBF",  "DBRPK.DBF",    "DBRCONT.DBF",
    "DBRAMNUM.DBF", "DBRTERMS.DBF", "DBRDOG.DBF",   "DBRDOGA.DBF",  "DBRDOGT.DBF",  "DBRKMP.DBF",
    "DBRKMPK.DBF",  "DBRPLATR.DBF", "DBRPLATV.DBF", "DBRTRANS.DBF", "DBRTECHD.DBF", "DBRPREDD.DBF",
    "DBRAVTMB.DBF", "DBRSUMPP.DBF", "DBRDINFO.DBF", "DBRUSLT.DBF",  "DBRWOOD.DBF",  "DBRDOP48.DBF"};

}  // namespace

const char* GtdTableFileName(TGtdTable slot) { return kFileNames[static_cast<std::size_t>(slot)]; }

int TGtdUnit::RecordCount(TGtdTable slot) const {
  const TDBFFile* table = Table(slot);
  return table ? table->RecordCount() : 0;
}

void TGtdUnit::SetFillBoxes(std::string boxes) {
  FillBoxes = std::move(boxes);
  FillBoxList = TWordList(FillBoxes, BlankCommaSemicolon());
}

void TGtdUnit::SetChosenRegime(const TRegim* regim) {
  ChosenRegime = regim;
  CheckedBoxes = TWordList(regim ? regim->Boxes : std::string(), BlankCommaSemicolon());
}

void BindGtdTables(TGtdUnit& unit, const TDBFBase* tables) {
  unit.Tables.fill(nullptr);
  if (!tables) return;
  unit.Tables[0] = tables->MainTable();
  for (std::size_t slot = 1; slot < kGtdTableCount; ++slot)
    unit.Tables[slot] = tables->FindTable(kFileNames[slot]);
}

}  // namespace ferian
