#include "checks/goods/frame/mainparams.h"

#include <string>

#include "checks/goods/frame/gtdunit.h"
#include "core/dbf/dbf.h"
#include "core/files/fileio.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

void SetMainParametersGTD(TRuntime& rt, TGtdUnit& unit) {
  TCheckState& state = rt.CheckState;
  state.CurrentTable = unit.Table(TGtdTable::Header);
  SetCheckLabel3(rt, "Основные сведения"_w);
  rt.WriteLog("");
  rt.WriteLog(LogNowText(rt) + " Устанавливаем осн. пар-ры ДТ"_w);
  state.GoodsNo = 0;
  unit.ExportFeeCode.clear();

  rt.WriteLog(LogNowText(rt) + " Установка основных параметров ДТ завершена"_w);
  rt.WriteLog(" ");
  state.GoodsLabel.clear();
}

void SetFeePreferenceGTD(TRuntime& rt, TGtdUnit& unit) {
  (void)rt;
  (void)unit;
}

void LogHeaderTableGTD(TRuntime& rt, TGtdUnit& unit) {
  const TDBFFile* table = rt.CheckState.CurrentTable;
  if (!table) return;
  const TCheckForm* form = CurrentCheckForm(rt);
  rt.WriteLog("Анализ таблицы "_w + ExtractFileName(table->FileName()) + "(" + (form ? form->Label3() : std::string()) +
              "), записей "_w + IntToStr(table->RecordCount()));
  (void)unit;
}

}  // namespace ferian
