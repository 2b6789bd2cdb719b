// The identification codes of a goods declaration at size: N codes (DBRDINFO.DBF
// rows of kind "13") over N/50 goods items, checked item by item against the
// declaration's register of codes (hashed sets), and N codes of one goods
// item, beside the register kept as one text of TAB-enclosed keys searched
// for every code (what a search of the growing text costs).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/box31.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/zorvel/docslist.h"

using namespace ferian;

namespace {

constexpr int kCodesPerItem = 50;

std::string CodeOf(int n) { return "0104600000" + std::to_string(1000000 + n) + "21ABCDEFGHIJKLM"; }

struct TCodesScene {
  std::string folder;
  TRuntime rt;
  TDocInfo kind;
  TCheckDoc doc;
  TGtdInfo info;
  TGtdUnit unit;
  int items = 0;

  explicit TCodesScene(int codes, int perItem = kCodesPerItem) {
    folder = (std::filesystem::temp_directory_path() /
              ("ferian_bench_identcodes_" + std::to_string(codes) + "_" + std::to_string(perItem)))
                 .string() + "/";
    ForceDirectories(folder + "ref/");
    items = (codes + perItem - 1) / perItem;
    Write("ref/DTI_LEVEL.DBF", "field CODE C 1\nrow A\nrow 0\nrow 1\nrow 2\nrow 3\nrow 4\nrow Y\n");
    Write("ref/DTI_CODE.DBF", "field CODE C 3\nrow 301\nrow 302\n");
    Write("DBR.DBF", "field G071 C 8\nrow 10000000\n");
    std::string goods = "field G32 N 6\n";
    for (int g = 1; g <= items; ++g) goods += "row " + std::to_string(g) + "\n";
    Write("DBRTOVAR.DBF", goods);
    std::string rows =
        "field G32 N 6\nfield NGR C 2\nfield TYP_NGR C 2\nfield NumRec N 6\nfield TEXT1 C 60\nfield TYP_IZM C 1\n"
        "field IND_TEXT C 3\n";
    for (int n = 0; n < codes; ++n)
      rows += "row " + std::to_string(1 + n / perItem) + " | 31 | 13 | " + std::to_string(1 + n % perItem) + " | " +
              CodeOf(n) + " | 0 | 301\n";
    Write("DBRDINFO.DBF", rows);
    rt.RefDir = folder + "ref/";
    kind.Code = "GTD";
    doc.Kind = &kind;
    doc.KindCode = "GTD";
    doc.Tables = MakeOwned<TDBFBase>(rt);
    doc.Tables->OpenTables(false, {folder + "DBR.DBF", folder + "DBRTOVAR.DBF", folder + "DBRDINFO.DBF"}, "G32");
    rt.CheckState.StartDocument(&doc);
    BindGtdTables(unit, doc.Tables.get());
    info.DeclDate = "20.01.2026";
    unit.Info = &info;
    unit.Doc = &doc;
    for (int g = 1; g <= items; ++g) {
      info.Goods.push_back(std::make_unique<TGtdTovar>());
      info.Goods.back()->GoodsNo = g;
    }
  }
  void Write(const std::string& name, const std::string& description) {
    std::string bytes, error;
    BuildDbfFromText(description, bytes, error);
    WriteFileAtomic(folder + name, bytes);
  }
  ~TCodesScene() {
    doc.Tables.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

// Every goods item's codes, the register empty at the start as for a new check.
void BM_IdentCodesHashedRegister(benchmark::State& state) {
  TCodesScene scene(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    scene.unit.IdentCodeRegister.Clear();
    scene.doc.Errors.ClearDocErrors();
    std::int64_t counted = 0;
    for (const auto& goods : scene.info.Goods)
      counted += CheckIdentCodesGTD(scene.rt, scene.unit, *goods, {}, {}).Individual;
    benchmark::DoNotOptimize(counted);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IdentCodesHashedRegister)->Arg(12500)->Arg(25000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One goods item of N codes: the walk of a single item's rows at size.
void BM_IdentCodesOneGoodsItem(benchmark::State& state) {
  const int codes = static_cast<int>(state.range(0));
  TCodesScene scene(codes, codes);
  for (auto _ : state) {
    scene.unit.IdentCodeRegister.Clear();
    scene.doc.Errors.ClearDocErrors();
    benchmark::DoNotOptimize(CheckIdentCodesGTD(scene.rt, scene.unit, *scene.info.Goods.front(), {}, {}).Individual);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IdentCodesOneGoodsItem)->Arg(100000)->Unit(benchmark::kMillisecond);

// The register as a growing text of keys, searched before every append.
void BM_IdentCodesTextSearch(benchmark::State& state) {
  const int codes = static_cast<int>(state.range(0));
  for (auto _ : state) {
    std::string keys;
    int repeats = 0;
    for (int n = 0; n < codes; ++n) {
      const std::string key = "\t" + CodeOf(n) + "\t";
      if (keys.find(key) != std::string::npos) {
        ++repeats;
      } else {
        keys += keys.empty() ? key : key.substr(1);
      }
    }
    benchmark::DoNotOptimize(repeats);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_IdentCodesTextSearch)->Arg(12500)->Arg(25000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
