// The entry of the transit declaration's check: the holder, the tables, the
// frame's choices, the gauge and the driver.
#include <memory>
#include <string>

#include "checks/transit_value/frame/frame.h"
#include "checks/transit_value/transit/tdunit.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/findings/checkdoc.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

// The tables of the declaration beside the header, with their slots.
struct TTableSlot {
  const char* FileName;
  TDBFFile* TTdUnit::*Slot;
};

constexpr TTableSlot kTables[] = {
    {"DBRTOVAR.DBF", &TTdUnit::Tovar}, {"DBRTOVG.DBF", &TTdUnit::TovG},   {"DBRTOVS.DBF", &TTdUnit::TovS},
    {"DBRDINFO.DBF", &TTdUnit::DInfo}, {"DBRPK.DBF", &TTdUnit::Pk},       {"DBRCONT.DBF", &TTdUnit::Cont},
    {"DBRTRANS.DBF", &TTdUnit::Trans}, {"DBRTECHD.DBF", &TTdUnit::TechD}, {"DBRPREDD.DBF", &TTdUnit::PredD},
};

// The bound tables; a table the set lacks is logged and counts as one
// without records in every rule.
void BindTables(TRuntime& rt, TTdUnit& unit) {
  unit.Header = unit.Frame.Header;
  if (!unit.Header) rt.WriteLog("   Нет основной таблицы документа"_w);
  for (const TTableSlot& slot : kTables) {
    unit.*slot.Slot = unit.Frame.Table(slot.FileName);
    if (!(unit.*slot.Slot)) rt.WriteLog(std::string("   Нет таблицы "_w) + slot.FileName);
  }
}

}  // namespace

void CheckTDDocument(TRuntime& rt, TCheckDoc& doc) {
  TTdUnit unit;
  auto info = std::make_unique<TTDInfo>();
  unit.Info = info.get();
  doc.Holder = std::move(info);
  unit.Frame.Holder = unit.Info;
  // The frame binds the document and its header, then chooses the procedure
  // and reads the boxes it fills.
  unit.Frame.Doc = &doc;
  unit.Frame.Kind = doc.Kind;
  unit.Frame.Header = doc.Tables ? doc.Tables->MainTable() : nullptr;
  BindTables(rt, unit);
  ChooseRegimeTD(rt, unit.Frame);
  ReadFillBoxesTD(rt, unit.Frame);

  long long maximum = 9LL * RecordCountTD(unit.Tovar) + 21;
  for (const TDBFFile* table :
       {unit.TovG, unit.TovS, unit.DInfo, unit.Pk, unit.Cont, unit.Trans, unit.TechD, unit.PredD})
    maximum += RecordCountTD(table);
  if (TCheckForm* form = CurrentCheckForm(rt)) form->SetGaugeMax(maximum);
  rt.WriteLog("");
  rt.WriteLog("Всего проверяемых граф по всем товарам :"_w + IntToStr(maximum));

  RunChecksTD(rt, unit);
}

}  // namespace ferian
