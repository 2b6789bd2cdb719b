// Typed search in the configuration window's catalogue grid: a catalogue of
// 10,000 codes (a generated Errors.Chk read by the catalogue's own reader).
// Each keystroke filters the rows; it must stay within 3 times a plain
// substring pass over the 10,000 texts (compare BM_Keystroke with
// BM_PlainSubstringPass).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/benchkit.h"
#include "core/files/fileio.h"
#include "core/startup/configview.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/textutil.h"
#include "core/zorvel/errcatalog.h"

using namespace ferian;

namespace {

struct Scene {
  bench::TWorkFolder folder;
  TRuntime rt;
  Scene() {
    std::string text = "[ErrText]\r\n";
    for (int code = 1; code <= 10000; ++code)
      text += std::to_string(code) + "=" + "Графа %S: значение не соответствует справочнику "_w +
              std::to_string(code * 7919 % 100000) + " (%F)\r\n";
    text += "[ErrType]\r\nWarnings=\r\nOff=\r\n";
    rt.ParvekDir = folder.Path() + "Parvek/";
    ForceDirectories(rt.ParvekDir);
    WriteFileAtomic(rt.ParvekDir + "Errors.Chk", text);
    ReadErrorTexts(rt);
    ReadErrorLevels(rt);
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

// A keystroke on a full list: the typed character narrows all 10,000 rows.
void BM_Keystroke(benchmark::State& state) {
  Scene& scene = TheScene();
  TErrorRowsView view(scene.rt);
  view.FilterErrorRows(false);
  for (auto _ : state) {
    view.Backspace();  // back to every row
    view.TypeChar('7');
    benchmark::DoNotOptimize(view.RowCount());
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_Keystroke);

// The plain pass: each text upper-cased and searched once.
void BM_PlainSubstringPass(benchmark::State& state) {
  Scene& scene = TheScene();
  const std::string wanted = UpperText("7");
  for (auto _ : state) {
    int found = 0;
    for (const std::string& text : scene.rt.ErrorStrings.Templates)
      if (UpperText(text).find(wanted) != std::string::npos) ++found;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_PlainSubstringPass);

}  // namespace
