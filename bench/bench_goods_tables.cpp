// The overlap search of the excise stamps table: 20,000 stamp ranges of one
// series over 2,000 goods items (ten rows an item, in goods order, every
// tenth range overlapping an earlier one), through the ranges painted in
// record order against the walk comparing every row with all earlier rows.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "checks/goods/goods/tables.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"

using namespace ferian;

namespace {

struct TStampsScene {
  std::string folder;
  TRuntime rt;
  std::unique_ptr<TDBFFile> table;

  explicit TStampsScene(int rows) {
    folder = (std::filesystem::temp_directory_path() / "ferian_bench_goods_tables").string() + "/";
    ForceDirectories(folder);
    std::mt19937 random(20261213);
    std::string description =
        "field G32 N 6\nfield Series C 3\nfield NumStart C 8\nfield NumEnd C 8\nfield KOLVOAM N 9\n";
    for (int r = 0; r < rows; ++r) {
      const int goods = 1 + r / 10;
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

TStampsScene& Scene() {
  static TStampsScene scene(20000);
  return scene;
}

void BM_StampOverlapsIndexed(benchmark::State& state) {
  TStampsScene& scene = Scene();
  for (auto _ : state) benchmark::DoNotOptimize(FindStampOverlapsGTD(*scene.table));
}
BENCHMARK(BM_StampOverlapsIndexed)->Unit(benchmark::kMillisecond);

void BM_StampOverlapsByWalk(benchmark::State& state) {
  TStampsScene& scene = Scene();
  for (auto _ : state) benchmark::DoNotOptimize(FindStampOverlapsByWalkGTD(*scene.table));
}
BENCHMARK(BM_StampOverlapsByWalk)->Unit(benchmark::kMillisecond);

}  // namespace
