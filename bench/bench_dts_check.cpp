// A customs value declaration DTS-1 checked alone ("DS1", no main goods
// declaration) with N goods records and N rows of additional information
// (SBRDINFO.DBF: the terms of delivery, an invoice, a contract and N - 3 rows
// of the documents of the deal, each of its own number; no finding), then
//   BM_CheckDts1Alone/N  CheckDtsDocument on the declaration: the main
//                        parameters, the general section, the totals of the
//                        goods table and the check of every information row;
//   BM_PlainDtsWalk/N    one pass over the goods records and the information
//                        rows reading the fields the check reads, the
//                        yardstick of the check's cost per row.
// Ten times the rows are to take about ten times as long.
//   BM_CheckDtsGoods/N   the kit's sample DTS-1 made into a declaration of N
//                        goods items (three currency rows each, faults kept)
//                        and checked as the program checks it, run log off:
//                        the method-1 goods loop with its value sections;
//                        the cost per goods item must stay flat (O(N)).
//   BM_CheckDtsOtherMethods/N  the kit's sample DTS-2 of goods items valued
//                        by methods 2 to 6 (docs/dts2m, ten items, faults
//                        kept) made into N goods items and checked the same
//                        way: the goods loop of the other methods with their
//                        boxes; flat per item, within twice the method-1
//                        loop's cost per item.
// Needs the built sample kit (<build>/samples) for BM_CheckDtsGoods.
#include <benchmark/benchmark.h>

#include <cstdio>

#include <memory>
#include <string>
#include <vector>

#include "bench/benchkit.h"
#include "core/run/checkrun.h"
#include "core/run/progress.h"
#include "core/startup/settings.h"
#include "core/zorvel/errcatalog.h"
#include "core/zorvel/zrvsetup.h"
#include "tools/kitbuild/goodskit/goodskit.h"
#include "checks/transit_value/dts/dts.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"

using namespace ferian;

namespace {

constexpr const char* kBoxes = "NGTD,NMET,FORM,1,2A,2B,3,4,5,6,7A,7B,7C,8A,8B,9A,9B,10A,10B,G,DD";

// A UTF-8 text of the kit builder.
std::string Utf8(const char8_t* text) {
  return reinterpret_cast<const char*>(text);
}

bool WriteTable(const std::string& path, const std::string& description) {
  std::string bytes, error;
  if (!BuildDbfFromText(description, bytes, error)) {
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  ForceDirectories(ExtractFilePath(path));
  return WriteFileAtomic(path, bytes);
}

// The references the general section reads, made once.
const std::string& RefFolder() {
  static const std::string folder = [] {
    const std::string dir = bench::WorkFolder() + "dtsref/";
    WriteTable(dir + "tam.dbf", "field CODE C 8\nrow 10000000\n");
    WriteTable(dir + "post.dbf", "field ACODE C 3\nrow EXW\nrow FCA\nrow CIF\n");
    WriteTable(dir + "doc_44.dbf", "field COD5 C 5\nrow 04021\nrow 03011\nrow 03012\nrow 03031\nrow 09023\n");
    WriteTable(dir + "ns_dul.dbf",
               Utf8(u8"field KOD C 2\nfield CODE7 C 7\nfield KRNAME C 60\nfield ABBREV C 10\n"
                    u8"row 21 | RU01001 | Паспорт гражданина Российской Федерации | ПАСПОРТ\n"));
    WriteTable(dir + "Valuta.dbf",
               "field BUK C 3\nfield DATA D\nfield KOL N 6\nfield OKURS N 12 4\n"
               "row USD | 16.01.2026 | 1 | 77.1000\nrow USD | 20.01.2026 | 1 | 78.5000\n");
    WriteTable(dir + "Currency.dbf",
               "field VNM C 3\nfield DATE D\nfield NUM N 6\nfield M_RATE N 12 4\n"
               "row USD | 21.01.2026 | 1 | 79.0000\n");
    return dir;
  }();
  return folder;
}

// The declaration's tables with n goods records and n information rows.
struct TDts1 {
  explicit TDts1(int rows) {
    const std::string folder = bench::WorkFolder() + "dts" + IntToStr(rows) + "/";
    rt.RefDir = RefFolder();
    rt.ZrvPath = folder + "zrv/";
    ForceDirectories(rt.ZrvPath);
    rt.clock.Fix(EncodeDate(2026, 1, 20) + EncodeTime(10, 11, 12, 0));
    rt.GTDSetup.RoundMethod = 1;
    rt.GTDSetup.DS1.RoundRub = 2;
    rt.GTDSetup.DS1.RoundVal1 = 2;
    kind.Code = "DS1";
    for (const std::string& id : SplitText(kBoxes, ",")) kind.Boxes.push_back({id, "", ""});
    bench::AddDefaultRegime(kind);

    // Box 10A: the additional sheets of the goods, three items a sheet.
    const std::string header =
        Utf8(
            u8"field G071 C 8\nfield G072 D\nfield G073 C 7\nfield NMET C 2\nfield NMET6 C 2\nfield FORMADTC "
            u8"C 1\n"
            u8"field D07A C 1\nfield D07B C 1\nfield D07C C 1\nfield D08A C 1\nfield D08B C 1\nfield D09A C "
            u8"1\n"
            u8"field D09B C 1\nfield KOLDOPL C 8\nfield G542 D\nfield G5441 C 30\nfield G5441NM C 30\n"
            u8"field G5441MDNM C 30\nfield G5451 C 7\nfield G5451A C 10\nfield G5451B C 10\nfield G5452 C "
            u8"20\n"
            u8"field G5453 D\nfield G5454 C 40\nfield VALDAT D\nfield TAMST_KODV C 3\nfield TAMST_KURS N 12 "
            u8"4\n"
            u8"row 10000000 | 20.01.2026 | 0000001 | 1 | \\s | 1 | 0 | \\s | \\s | 0 | 0 | 0 | 0 | ") +
        IntToStr((rows - 1) / 3) + " | 20.01.2026 | " +
        Utf8(
            u8"ИВАНОВ | ИВАН | ИВАНОВИЧ | RU01001 | ПАСПОРТ | 45 00 | 123456 | 01.02.2020 | ОВД | 20.01.2026 "
            u8"| USD | "
            u8"78.5\n");
    std::string goods =
        "field G32 N 5\nfield D11_R N 15 2\nfield D11B_R N 15 2\nfield D15 N 15 2\nfield D_BRUTTO N 15 6\n";
    for (int i = 1; i <= rows; ++i) goods += "row " + IntToStr(i) + " | 1000 | 0 | 0 | 10.5\n";
    std::string info = Utf8(
        u8"field G32 N 5\nfield NPOZ C 3\nfield DINF01 C 5\nfield DINF02 C 20\nfield DINF03 D\nfield TERMS C "
        u8"3\n"
        u8"field TEXT1 C 60\n"
        u8"row 0 | 3 | \\s | \\s | \\s | FCA | МОСКВА\n"
        u8"row 0 | 4 | 04021 | INV-1 | 10.01.2026 | \\s | \\s\n"
        u8"row 0 | 5 | 03011 | K-1 | 01.01.2025 | \\s | \\s\n");
    for (int i = 3; i < rows; ++i)
      info += "row 0 | 6 | 09023 | D-" + IntToStr(i) + " | 10.01.2026 | \\s | \\s\n";
    paths = {folder + "SBRHEAD.DBF", folder + "SBRSSTC.DBF", folder + "SBRSSCV.DBF", folder + "SBRDINFO.DBF",
             folder + "SBRDDTC.DBF"};
    ok = WriteTable(paths[0], header) && WriteTable(paths[1], goods) &&
         WriteTable(paths[2], "field G32 N 5\nfield NPOZ C 3\nfield VALSUM N 15 2\n") &&
         WriteTable(paths[3], info) && WriteTable(paths[4], "field G32 N 5\nfield TEXT1 C 60\n");
  }

  // A fresh context of the declaration (the holder and findings of the last
  // check go with it).
  void Open() {
    rt.CheckState.StartDocument(nullptr);
    doc = std::make_unique<TCheckDoc>();
    doc->Kind = &kind;
    doc->KindCode = kind.Code;
    doc->Tables = MakeOwned<TDBFBase>(rt);
    ok = ok && doc->Tables->OpenTables(false, paths, "G32");
    rt.CheckState.StartDocument(doc.get());
  }

  TRuntime rt;
  TDocInfo kind;
  std::unique_ptr<TCheckDoc> doc;
  std::vector<std::string> paths;
  bool ok = false;
};

void BM_CheckDts1Alone(benchmark::State& state) {
  TDts1 dts(static_cast<int>(state.range(0)));
  int findings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    dts.Open();
    state.ResumeTiming();
    CheckDtsDocument(dts.rt, 0, 1, *dts.doc);
    findings = dts.doc->Errors.DocErrorCount();
  }
  if (!dts.ok) state.SkipWithError("the tables were not made");
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["findings"] = findings;
}

void BM_PlainDtsWalk(benchmark::State& state) {
  TDts1 dts(static_cast<int>(state.range(0)));
  dts.Open();
  TDBFFile* goods = dts.doc->Tables->FindTable("SBRSSTC.DBF");
  TDBFFile* info = dts.doc->Tables->FindTable("SBRDINFO.DBF");
  if (!goods || !info) dts.ok = false;
  std::size_t read = 0;
  for (auto _ : state) {
    if (!dts.ok) break;
    for (int recNo = 1; recNo <= goods->RecordCount(); ++recNo) {
      if (!goods->GoToRecord(recNo)) continue;
      for (const char* field : {"G32", "D11_R", "D11B_R", "D15", "D_BRUTTO"})
        read += goods->GetFieldText(field, true).size();
    }
    for (int recNo = 1; recNo <= info->RecordCount(); ++recNo) {
      if (!info->GoToRecord(recNo)) continue;
      for (const char* field : {"G32", "NPOZ", "DINF01", "DINF02", "DINF03", "TERMS", "TEXT1"})
        read += info->GetFieldText(field, true).size();
    }
    benchmark::DoNotOptimize(read);
  }
  if (!dts.ok) state.SkipWithError("the tables were not made");
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

// A value declaration of the kit (DTS-1 unless told) with n goods items,
// made once, loaded as the program loads it.
struct TKitDts {
  explicit TKitDts(int goodsCount, const std::string& sample = "dts1", const char* kindCode = "DS1") {
    const std::string zorvel = bench::kKit + "zorvel/";
    const std::string folder = bench::WorkFolder() + "kit" + sample + "_" + IntToStr(goodsCount) + "/";
    TGoodsKitOptions options;
    options.GoodsCount = goodsCount;
    std::string error;
    if (!ExpandGoodsDeclaration(bench::kKit + "docs/" + sample + "/", folder, options, error)) {
      std::fprintf(stderr, "benchmark: %s\n", error.c_str());
      return;
    }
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
    rt.DocBaseDir = folder;
    const TDocInfo* kind = rt.DocsList.FindDocKind(kindCode);
    ok = kind && PrepareCheckDoc(rt, *kind, nullptr, doc, 1);
    if (ok) rt.CheckState.StartDocument(doc.get());
    rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  }
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  bool ok = false;
};

void BM_CheckDtsGoods(benchmark::State& state) {
  const int goodsCount = static_cast<int>(state.range(0));
  TKitDts dts(goodsCount);
  if (!dts.ok) {
    state.SkipWithError("the kit's value declaration could not be loaded (build the target samplekit)");
    return;
  }
  int findings = 0;
  for (auto _ : state) {
    dts.doc->Errors.ClearDocErrors();
    dts.rt.CheckAborted = false;
    CheckDtsDocument(dts.rt, 0, 1, *dts.doc);
    findings = dts.doc->Errors.DocErrorCount();
  }
  state.SetComplexityN(goodsCount);
  state.counters["findings"] = findings;
  state.counters["us_per_item"] = benchmark::Counter(
      static_cast<double>(goodsCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CheckDtsOtherMethods(benchmark::State& state) {
  const int goodsCount = static_cast<int>(state.range(0));
  TKitDts dts(goodsCount, "dts2m", "DS2");
  if (!dts.ok) {
    state.SkipWithError("the kit's value declaration could not be loaded (build the target samplekit)");
    return;
  }
  int findings = 0;
  for (auto _ : state) {
    dts.doc->Errors.ClearDocErrors();
    dts.rt.CheckAborted = false;
    CheckDtsDocument(dts.rt, 0, 0, *dts.doc);
    findings = dts.doc->Errors.DocErrorCount();
  }
  state.SetComplexityN(goodsCount);
  state.counters["findings"] = findings;
  state.counters["us_per_item"] = benchmark::Counter(
      static_cast<double>(goodsCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Argument: goods records and information rows.
BENCHMARK(BM_CheckDts1Alone)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainDtsWalk)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->UseRealTime();
// Argument: goods items of the kit's declaration.
BENCHMARK(BM_CheckDtsGoods)
    ->Arg(100)->Arg(333)->Arg(999)
    ->ArgName("items")
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_CheckDtsOtherMethods)
    ->Arg(100)->Arg(333)->Arg(999)
    ->ArgName("items")
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
