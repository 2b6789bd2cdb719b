// The per-goods tables of a goods declaration at size:
//   - the overlap search of the excise stamps table: 2,000 and 20,000 stamp
//     ranges of one series, ten rows a goods item (in goods order, or with
//     the goods numbers shuffled), every tenth range overlapping an earlier
//     one. The search compares a range with the earlier ones through a tree
//     of the series' numbers: its time must grow about as the number of
//     ranges (us_per_range about the same at both sizes), where comparing
//     every range with all earlier ones grows with the square (680 ms at
//     20,000 ranges when it was measured, against 15 ms);
//   - the components of one goods item: 1,000 functional blocks of 10
//     components each, checked with the item's components grouped by block
//     once, beside what a walk of the item's whole group per block reads on
//     top (every component row's goods and block number, once per block).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/goods/tables.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/text/numdates.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"

using namespace ferian;

namespace {

struct TStampsScene {
  std::string folder;
  TRuntime rt;
  std::unique_ptr<TDBFFile> table;

  TStampsScene(int rows, bool shuffled) {
    folder = (std::filesystem::temp_directory_path() /
              ("ferian_bench_goods_tables" + std::to_string(rows) + (shuffled ? "s" : "")))
                 .string() +
             "/";
    ForceDirectories(folder);
    std::mt19937 random(20261213);
    std::string description =
        "field G32 N 6\nfield Series C 3\nfield NumStart C 8\nfield NumEnd C 8\nfield KOLVOAM N 9\n";
    for (int r = 0; r < rows; ++r) {
      const int goods = shuffled ? 1 + static_cast<int>(random() % static_cast<unsigned>(rows / 10)) : 1 + r / 10;
      // Ranges of 100 stamps one after the other; every tenth starts inside an earlier one.
      int start = 1 + r * 100;
      if (r % 10 == 9) start = 1 + static_cast<int>(random() % static_cast<unsigned>(r)) * 100 + 50;
      description += "row " + std::to_string(goods) + " | ABC | " + std::to_string(start) + " | " +
                     std::to_string(start + 99) + " | 100\n";
    }
    std::string bytes, error;
    BuildDbfFromText(description, bytes, error);
    WriteFileAtomic(folder + "DBRAMNUM.DBF", bytes);
    table = std::make_unique<TDBFFile>(rt);
    table->OpenTable(folder + "DBRAMNUM.DBF", false);
  }
  ~TStampsScene() {
    table.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

void BM_StampOverlaps(benchmark::State& state) {
  TStampsScene scene(static_cast<int>(state.range(0)), state.range(1) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(FindStampOverlapsGTD(*scene.table));
  state.counters["us_per_range"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}
// Arguments: ranges, goods numbers in order (0) or shuffled (1).
BENCHMARK(BM_StampOverlaps)->Args({2000, 0})->Args({20000, 0})->Args({20000, 1})->Unit(benchmark::kMillisecond);

// One goods item of a components delivery with its blocks and components.
struct TComponentsScene {
  std::string folder;
  TRuntime rt;
  TDocInfo kind;
  TCheckDoc doc;
  TGtdInfo info;
  TGtdUnit unit;

  TComponentsScene(int blocks, int perBlock) {
    folder = (std::filesystem::temp_directory_path() / "ferian_bench_components").string() + "/";
    ForceDirectories(folder + "ref/");
    Write("ref/Currency.Dbf", "field VNM C 3\nrow USD\n");
    Write("DBR.DBF", "field G071 C 8\nfield G221 C 3\nrow 10000000 | USD\n");
    Write("DBRTOVAR.DBF", "field G32 N 3\nrow 1\n");
    std::string kmp =
        "field G32 N 3\nfield KMPFB N 6\nfield KMPNM C 50\nfield KMPQK N 5\nfield KMPQMAIN N 17 6\n"
        "field KMPPRVAL C 3\nfield KMPPR N 17 2\n";
    std::string kmpk =
        "field G32 N 3\nfield KMPFB N 6\nfield KMPK N 5\nfield KMPNM C 50\nfield KMPQMAIN N 17 6\n"
        "field KMPPRVAL C 3\nfield KMPPR N 17 2\n";
    for (int b = 1; b <= blocks; ++b) {
      kmp += "row 1 | " + std::to_string(b) + " | B | " + std::to_string(perBlock) + " | " +
             std::to_string(perBlock) + " | USD | " + std::to_string(perBlock * 10) + "\n";
    }
    // The components interleaved across blocks, as a table filled component by component.
    for (int k = 1; k <= perBlock; ++k)
      for (int b = 1; b <= blocks; ++b)
        kmpk += "row 1 | " + std::to_string(b) + " | " + std::to_string(k) + " | C | 1 | USD | 10\n";
    Write("DBRKMP.DBF", kmp);
    Write("DBRKMPK.DBF", kmpk);
    rt.RefDir = folder + "ref/";
    kind.Code = "GTD";
    doc.Kind = &kind;
    doc.KindCode = "GTD";
    doc.Tables = MakeOwned<TDBFBase>(rt);
    doc.Tables->OpenTables(false, {folder + "DBR.DBF", folder + "DBRTOVAR.DBF", folder + "DBRKMP.DBF",
                                   folder + "DBRKMPK.DBF"}, "G32");
    rt.CheckState.StartDocument(&doc);
    BindGtdTables(unit, doc.Tables.get());
    info.ComponentsDelivery = true;
    info.DeclType = "ЗПК"_w;
    info.DeclDate = "20.01.2019";
    unit.Info = &info;
    unit.Doc = &doc;
  }
  void Write(const std::string& name, const std::string& description) {
    std::string bytes, error;
    BuildDbfFromText(description, bytes, error);
    WriteFileAtomic(folder + name, bytes);
  }
  ~TComponentsScene() {
    doc.Tables.reset();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

void BM_ComponentsGroupedByBlock(benchmark::State& state) {
  TComponentsScene scene(static_cast<int>(state.range(0)), 10);
  for (auto _ : state) {
    double quantity = 0, price = 0;
    scene.doc.Errors.ClearDocErrors();
    CheckComponentsGTD(scene.rt, scene.unit, 1, scene.info.DeclDate, quantity, price);
    benchmark::DoNotOptimize(quantity);
  }
}
BENCHMARK(BM_ComponentsGroupedByBlock)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// What a walk of the item's group per block reads besides the block's own rows.
void BM_ComponentsBlockWalkReads(benchmark::State& state) {
  TComponentsScene scene(static_cast<int>(state.range(0)), 10);
  TDBFFile& table = *scene.unit.Table(TGtdTable::KmpK);
  const auto rows = scene.unit.GoodsRowsOf(TGtdTable::KmpK, 1);
  for (auto _ : state) {
    long long matched = 0;
    for (int block = 1; block <= state.range(0); ++block)
      for (int recNo : rows) {
        table.GoToRecord(recNo);
        if (TextToFloat(table.GetFieldText("G32")) == 1 && TextToFloat(table.GetFieldText("KMPFB")) == block)
          ++matched;
      }
    benchmark::DoNotOptimize(matched);
  }
}
BENCHMARK(BM_ComponentsBlockWalkReads)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
