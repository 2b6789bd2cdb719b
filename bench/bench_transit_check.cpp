// The transport table and the participants list of a transit declaration: N
// vehicle records of box 18 (every tenth number given twice) and 5·N entries
// of pblist.dbf that match no participant and no vehicle, then
//   BM_TransitBoxes18And50  the check of boxes 18 and 50 through the entry
//                           (CheckTDDocument): box 18's kinds and counts by
//                           the table's searches, its walk with the repeat
//                           test of every number, the list of box 50;
//   BM_TransitPart          each of the two boxes alone.
// The budget: a declaration of 100,000 records is checked in a time that
// grows linearly with N (us_per_record about the same at 10,000 and 100,000).
//   BM_CheckTransitGoods    the kit's transit declaration made into 100, 333
//                           and 999 goods items (kitbuild --goods), checked
//                           whole through the entry with the run log off:
//                           the cost per goods item must stay flat.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "checks/transit_value/transit/tdunit.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/refs/refs.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/text.h"
#include "core/zorvel/docslist.h"
#include "core/run/checkrun.h"
#include "core/run/progress.h"
#include "core/startup/settings.h"
#include "core/zorvel/errcatalog.h"
#include "core/zorvel/zrvsetup.h"
#include "tools/kitbuild/goodskit/goodskit.h"
#include "bench/benchkit.h"

using namespace ferian;

namespace {

bool WriteTable(const std::string& path, const std::string& description) {
  std::string bytes, error;
  if (!BuildDbfFromText(description, bytes, error)) return false;
  ForceDirectories(ExtractFilePath(path));
  return WriteFileAtomic(path, bytes);
}

// A vehicle number of the Latin look-alike letters: "A" + six digits + "BC".
std::string Vehicle(int n) {
  std::string digits = IntToStr(1000000 + n);
  return "A" + digits.substr(1) + "BC";
}

// A transit declaration with records vehicle records of box 18 and a list
// of 5 · records entries, loaded into a check context; only boxes 18 and 50
// are selected.
struct TTransitDeclaration {
  explicit TTransitDeclaration(int records) {
    const std::string folder = bench::WorkFolder() + "td" + IntToStr(records) + "/";
    rt.RefDir = folder + "ref/";
    rt.clock.Fix(EncodeDate(2026, 1, 20) + EncodeTime(9, 0, 0, 0));
    rt.GTDSetup.CheckPBlist = true;
    rt.EdVersion = "5_22_0";
    std::string trans = "field NGR C 2\nfield NTRANS C 40\nfield NTRANS1 C 40\nfield NTRANS2 C 40\n"
                        "field ACTIVEID C 40\nfield MTHTRANS C 1\nfield VIDTRANS C 2\nfield G32 N 3\n";
    for (int r = 0; r < records; ++r) trans += "row 18 | " + Vehicle(r % 10 == 9 ? r - 1 : r) + "\n";
    trans += "row 26 | | | | | | 30\n";
    std::string list = "field NAME C 60\nfield KEYWORD C 60\nfield INN C 12\nfield CARNUM C 40\n";
    for (int e = 0; e < 5 * records; ++e)
      list += "row NAME" + IntToStr(e) + " | WORD" + IntToStr(e) + " | | X" + IntToStr(e) + "YZ/T" + IntToStr(e) + "\n";
    const std::vector<std::string> paths = {folder + "docs/DBR.DBF", folder + "docs/DBRTRANS.DBF"};
    ok = WriteTable(rt.RefDir + "pblist.dbf", list) && WriteTable(rt.RefDir + "Countrs.dbf", "field ALFA2 C 2\nrow RU\n") &&
         WriteTable(paths[0], "field G072 C 10\nfield G180 C 6\nfield G182 C 2\nfield G091 C 12\nfield G092 C 60\n"
                              "row 20.01.2026 | " + IntToStr(records) + " | RU | 7701234560 | OOO VEKTOR\n") &&
         WriteTable(paths[1], trans);
    if (!ok) return;
    kind.Code = "TD1";
    for (const char* box : {"18", "50"}) kind.Boxes.push_back({box, "", ""});
    bench::AddDefaultRegime(kind, "18,50");
    doc.Kind = &kind;
    doc.KindCode = "TD1";
    doc.Tables = MakeOwned<TDBFBase>(rt);
    ok = doc.Tables->OpenTables(false, paths, "G32");
    // The references are opened once, as a run opens them for its first
    // document: no timed pass reads a file.
    if (ok) Check();
  }

  void Check(const char* boxes = "18,50") {
    kind.Regimes.front().Boxes = boxes;
    doc.Errors.ClearDocErrors();
    rt.CheckState.StartDocument(&doc);
    CheckTDDocument(rt, doc);
  }

  TRuntime rt;
  TDocInfo kind;
  TCheckDoc doc;
  bool ok = false;
};

TTransitDeclaration& Declaration(int records) {
  static std::map<int, std::unique_ptr<TTransitDeclaration>> made;
  auto& slot = made[records];
  if (!slot) slot = std::make_unique<TTransitDeclaration>(records);
  return *slot;
}

// The time per transport record (and its five list entries).
benchmark::Counter PerRecord(const benchmark::State& state) {
  return benchmark::Counter(static_cast<double>(state.range(0)),
                            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_TransitBoxes18And50(benchmark::State& state) {
  TTransitDeclaration& td = Declaration(static_cast<int>(state.range(0)));
  if (!td.ok) {
    state.SkipWithError("the declaration could not be written");
    return;
  }
  for (auto _ : state) {
    td.Check();
    benchmark::DoNotOptimize(td.doc.Errors.DocErrorCount());
  }
  state.counters["findings"] = td.doc.Errors.DocErrorCount();
  state.counters["us_per_record"] = PerRecord(state);
}

// The two parts on their own: the walk of box 18, the list of box 50.
void BM_TransitPart(benchmark::State& state, const char* boxes) {
  TTransitDeclaration& td = Declaration(static_cast<int>(state.range(0)));
  if (!td.ok) {
    state.SkipWithError("the declaration could not be written");
    return;
  }
  for (auto _ : state) td.Check(boxes);
  state.counters["us_per_record"] = PerRecord(state);
}

// The kit's transit declaration made into declarations of n goods items (its
// goods records and sub-table rows repeated), loaded as the start-up loads
// it, all boxes selected; each iteration checks it with a fresh protocol.
struct TKitTransit {
  explicit TKitTransit(int goodsCount) {
    const std::string zorvel = bench::kKit + "zorvel/";
    rt.ZrvPath = zorvel;
    rt.ZrvIniPath = zorvel + "Zrv.ini";
    rt.settings.RefFromZrvIni = true;
    ReadDeclProgramSettings(rt);
    rt.ParvekDir = bench::kBuild + "/app/Parvek/";
    ReadErrorTexts(rt);
    ReadErrorLevels(rt);
    rt.UserErrFile = bench::WorkFolder() + "UsrErrInf.Chk";
    rt.clock.Fix(EncodeDate(2026, 1, 20) + EncodeTime(9, 0, 0, 0));
    LoadDocKinds(rt);
    const std::string folder = bench::WorkFolder() + "td1x" + IntToStr(goodsCount) + "/";
    TGoodsKitOptions options;
    options.GoodsCount = goodsCount;
    std::string error;
    if (!ExpandGoodsDeclaration(bench::kKit + "docs/td1/", folder, options, error)) {
      std::fprintf(stderr, "benchmark: %s\n", error.c_str());
      return;
    }
    rt.DocBaseDir = folder;
    const TDocInfo* td = rt.DocsList.FindDocKind("TD1");
    ok = td && PrepareCheckDoc(rt, *td, nullptr, doc, 1);
    if (ok) rt.CheckState.StartDocument(doc.get());
    rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  }
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  bool ok = false;
};

// The goods items of the kit's transit declaration (100, 333, 999 items):
// the cost per goods item must stay flat (O(N)).
void BM_CheckTransitGoods(benchmark::State& state) {
  const int goodsCount = static_cast<int>(state.range(0));
  TKitTransit loaded(goodsCount);
  if (!loaded.ok) {
    state.SkipWithError("the kit's transit declaration could not be loaded (build the target samplekit)");
    return;
  }
  int findings = 0;
  for (auto _ : state) {
    loaded.doc->Errors.ClearDocErrors();
    loaded.rt.CheckAborted = false;
    CheckTDDocument(loaded.rt, *loaded.doc);
    findings = CountDocErrors(*loaded.doc);
  }
  state.SetComplexityN(goodsCount);
  state.counters["findings"] = findings;
  state.counters["us_per_item"] = benchmark::Counter(
      static_cast<double>(goodsCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(BM_TransitBoxes18And50)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransitPart, box18, "18")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TransitPart, box50, "50")->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckTransitGoods)
    ->Arg(100)->Arg(333)->Arg(999)
    ->ArgName("items")
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
