// The main parameters of the declaration ("Основные сведения"), gathered
// before the first box: what every later check reads instead of the boxes.
#pragma once

namespace ferian {

class TRuntime;
struct TGtdUnit;

// The main parameters and the declaration program's tariff answers.
void SetMainParametersGTD(TRuntime& rt, TGtdUnit& unit);
// The expected preference code of the customs fee.
void SetFeePreferenceGTD(TRuntime& rt, TGtdUnit& unit);
// "Анализ таблицы " + the header table's file name, the data line and its record count.
void LogHeaderTableGTD(TRuntime& rt, TGtdUnit& unit);

}  // namespace ferian
