// Recording findings: 100,000 findings over 10,000 places of one table, with
// the catalogue's levels, so that merging removes and drops findings as a real
// check does. The time per finding must not grow with the number of findings
// (compare the runs over 10,000, 50,000 and 100,000 findings).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/findings/adderror.h"
#include "core/findings/checkdoc.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfkit.h"
#include "core/zorvel/errcatalog.h"
#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

using namespace ferian;

namespace {

struct Scene {
  std::string folder;
  TRuntime rt;
  TCheckDoc doc;
  std::unique_ptr<TDBFFile> table;

  explicit Scene(int records) {
    folder = (std::filesystem::temp_directory_path() / "ferian_bench_adderror").string() + "/";
    ForceDirectories(folder + "Parvek/");
    WriteFileAtomic(folder + "Parvek/Errors.Chk",
                    "[ErrText]\r\n10=Error in %S: %F\r\n11=Warning in %S (%TXT)\r\n12=Remark %S\r\n"
                    "[ErrType]\r\nWarnings=11\r\nNote=12\r\n");
    WriteFileAtomic(folder + "Parvek/Fields.Chk", "[GOODS.DBF]\r\nG33=box 33\r\nG34=box 34\r\n");
    std::string description = "field G32 N 6\nfield G33 C 10\nfield G34 C 3\n";
    for (int i = 1; i <= records; ++i) description += "row " + std::to_string(i) + " | 8471300000 | 156\n";
    std::string bytes, error;
    BuildDbfFromText(description, bytes, error);
    WriteFileAtomic(folder + "GOODS.DBF", bytes);
    rt.ParvekDir = folder + "Parvek/";
    ReadUserErrorTexts(rt);
    rt.NoMergeBoxes = "";
    doc.KindCode = "GTD";
    rt.CheckState.StartDocument(&doc);
    table = std::make_unique<TDBFFile>(rt);
    table->OpenTable(folder + "GOODS.DBF", false);
    rt.CheckState.CurrentTable = table.get();
  }
  ~Scene() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

// 10,000 places: 5,000 records times two boxes; every place gets findings of
// all three levels in turn.
void BM_AddError(benchmark::State& state) {
  const int findings = static_cast<int>(state.range(0));
  constexpr int kRecords = 5000;
  Scene scene(kRecords);
  static const char* const kBoxes[] = {"G33", "G34"};
  static const int kCodes[] = {12, 11, 10};
  for (auto _ : state) {
    scene.doc.Errors.ClearDocErrors();
    for (int i = 0; i < findings; ++i) {
      const int place = i % (2 * kRecords);
      scene.table->GoToRecord(place / 2 + 1);
      scene.rt.CheckState.ObjectText = "text";
      AddError(scene.rt, kBoxes[place % 2], kCodes[(i / (2 * kRecords)) % 3]);
    }
    benchmark::DoNotOptimize(scene.doc.Errors.DocErrorCount());
  }
  state.SetItemsProcessed(state.iterations() * findings);
}
BENCHMARK(BM_AddError)->Arg(10000)->Arg(50000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Sorting a protocol's findings: the argument's count recorded in a mixed
// order (goods and boxes scattered), and (BM_SortDocErrorsByItem) recorded goods
// item by goods item as a declaration's check records them, each item's boxes
// out of order and every third finding on goods 0. The time must grow about as
// n log n: compare 10,000 with 100,000.
// The protocol's sort of the list, once per iteration.
void SortEveryIteration(benchmark::State& state, const TErrorsList& list, int findings) {
  for (auto _ : state) {
    std::vector<const TDocError*> sorted;
    list.CopySortedDocErrors(sorted, TSortOptions{});
    benchmark::DoNotOptimize(sorted.data());
  }
  state.SetItemsProcessed(state.iterations() * findings);
}

void BM_SortDocErrors(benchmark::State& state) {
  const int findings = static_cast<int>(state.range(0));
  TErrorsList list;
  for (int i = 0; i < findings; ++i)
    list.AddDocError("F", std::to_string(i), (i * 7919) % 300, std::to_string((i * 31) % 54 + 1), 1, 1, "m",
                     static_cast<std::uint8_t>(i % 3 + 1), "", "", "", nullptr, "");
  SortEveryIteration(state, list, findings);
}
BENCHMARK(BM_SortDocErrors)->Arg(10000)->Arg(100000)->ArgName("findings")->Unit(benchmark::kMillisecond);

void BM_SortDocErrorsByItem(benchmark::State& state) {
  const int findings = static_cast<int>(state.range(0));
  static const char* const kLabels[] = {"44", "33", "31", "8", "47", "", "45", "33", "15", "36"};
  TErrorsList list;
  for (int i = 0; i < findings; ++i) {
    const int goods = i % 3 == 0 ? 0 : i / 20 + 1;
    list.AddDocError("F", std::to_string(i), goods, kLabels[(i * 7) % 10], 1, 1, "m",
                     static_cast<std::uint8_t>(i % 3 + 1), "", "", "", nullptr, "");
  }
  SortEveryIteration(state, list, findings);
}
BENCHMARK(BM_SortDocErrorsByItem)->Arg(10000)->Arg(100000)->ArgName("findings")->Unit(benchmark::kMillisecond);

}  // namespace
