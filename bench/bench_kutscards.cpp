// Vehicle cards linked to a declaration of 999 vehicle goods items with two
// vehicle rows each; every third card repeats the card number and the VIN
// of an earlier one.
//   BM_CheckVehicleCards/N   the check of N cards (CheckKUTSDocument): the
//                            goods items that need a card, each card's
//                            goods item and vehicle row, the 25 boxes and
//                            the repeat tests; the cost per card must stay
//                            flat from 100 to 999 cards;
//   BM_PlainCardWalk/N       a walk over the same cards reading every field
//                            of every card, the yardstick of the check's
//                            cost per card (the check within three times it).
#include <benchmark/benchmark.h>

#include <cstdio>

#include <memory>
#include <string>
#include <vector>

#include "bench/benchkit.h"
#include "checklib/declaration/holders.h"
#include "checks/other/kuts/kuts.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"

using namespace ferian;

namespace {

constexpr int kGoodsItems = 999;

std::string VinOf(int n) { return "XTA2109907" + IntToStr(10000000 + n).substr(1); }

std::string Table(const std::string& path, const std::string& description) {
  std::string bytes, error;
  if (!BuildDbfFromText(Win1251ToUtf8(description), bytes, error)) std::fprintf(stderr, "%s\n", error.c_str());
  WriteFileAtomic(path, bytes);
  return path;
}

// The references, the declaration's vehicle table and the card tables.
const std::string& Folder() {
  static const std::string folder = [] {
    const std::string dir = bench::WorkFolder() + "kutscards/";
    ForceDirectories(dir + "ref/");
    Table(dir + "ref/tam.dbf", "field CODE C 8\nrow 10130010\n");
    Table(dir + "ref/AvtoMark.Dbf", "field Code C 3\nfield NAMEMRKCAR C 30\nfield NAMEMRKRUS C 30\nrow 001 | LADA | LADA\n");
    Table(dir + "ref/TipTS.Dbf", "field KOD C 2\nrow 20\n");
    Table(dir + "ref/TSKAT.Dbf", "field KOD C 2\nrow B\n");
    Table(dir + "ref/Zvet.dbf", "field Kod C 2\nrow 01\n");
    Table(dir + "ref/Tipdv.dbf", "field kod C 1\nrow 1\n");
    std::string rows =
        "field G32 N 4\nfield ID C 17\nfield NDV C 20\nfield NSH C 20\nfield NKUZ C 20\nfield KABINA C 20\n"
        "field YEAR C 4\nfield PRIM N 8 2\nfield OBEM N 8\n";
    for (int goodsNo = 1; goodsNo <= kGoodsItems; ++goodsNo)
      for (int row = 0; row < 2; ++row) {
        const std::string vin = VinOf(goodsNo * 2 + row);
        rows += "row " + IntToStr(goodsNo) + " | " + vin + " | " + IntToStr(7000000 + goodsNo) + " | \\s | " + vin +
                " | \\s | 2007 | 55.2 | 1500\n";
      }
    Table(dir + "DBRAVTMB.DBF", rows);
    Table(dir + "DBR.DBF", "field G071 C 8\nrow 10130010\n");
    for (int cards : {100, 300, 999}) {
      std::string description =
          "field G071 C 8\nfield G072 C 10\nfield G073 C 7\nfield NUMCARD C 23\nfield G32 N 4\nfield G33 C 10\n"
          "field VIN C 17\nfield MODEL C 20\nfield KODMRK C 3\nfield NAMEMRKCAR C 20\nfield TIPTS C 2\n"
          "field KATEGTS C 1\nfield MEST N 3\nfield GOD N 4\nfield MODDVIG C 10\nfield NUMDVIG C 10\n"
          "field SHASSI C 20\nfield KUZOV C 20\nfield KABINA C 20\nfield ZVET C 2\nfield POWERLS N 8 1\n"
          "field POWERKW N 8 1\nfield OBDVIG N 6\nfield TIPDV C 1\nfield EKOCLASS N 1\nfield MAXMASS N 8\n"
          "field MINMASS N 8\n";
      for (int card = 1; card <= cards; ++card) {
        // Every third card repeats the number and the VIN of the card before it.
        const int source = card % 3 == 0 ? card - 1 : card;
        const std::string vin = VinOf(card * 2);
        description += "row 10130010 | 15.06.2024 | 0001234 | 10130010/150624/" + IntToStr(10000000 + source).substr(1) +
                       " | " + IntToStr(card) + " | 8703231983 | " + (source == card ? vin : VinOf(source * 2)) +
                       " | 2109 | 001 | LADA | 20 | B | 5 | 2007 | 21083 | " + IntToStr(7000000 + card) +
                       " | \\s | " + vin + " | \\s | 01 | 75 | 55.2 | 1500 | 1 | 5 | 1500 | 1000\n";
      }
      Table(dir + "KUTS" + IntToStr(cards) + ".DBF", description);
    }
    return dir;
  }();
  return folder;
}

// A run with the main declaration (999 vehicle items, two rows each) and
// its card document of n cards.
struct TCardRun {
  explicit TCardRun(int cards) {
    rt.RefDir = Folder() + "ref/";
    kind.Code = "KUT";
    for (const char* box : {"NGTD", "HOMEP", "NTOV", "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9", "10",
                            "11",   "12",    "13",   "14", "15", "16", "17", "18", "19", "20", "23", "D"})
      kind.Boxes.push_back({box, "", ""});
    bench::AddDefaultRegime(kind);
    rt.GTDSetup.TSCodes22 = "8703*";
    rt.GTDSetup.kvt2 = "1.35962";
    rt.GTDSetup.PowerFormat = rt.GTDSetup.PowerFormat2 = 1;

    auto info = std::make_unique<TGtdInfo>();
    info->DeclDate = "15.06.2024";
    for (int goodsNo = 1; goodsNo <= kGoodsItems; ++goodsNo) {
      auto goods = std::make_unique<TGtdTovar>();
      goods->GoodsNo = goodsNo;
      goods->TnvedCode = "8703231983";
      goods->CarCount = 2;
      info->Goods.push_back(std::move(goods));
    }
    main.Holder = std::move(info);
    main.KindCode = "GTD";
    main.Tables = MakeOwned<TDBFBase>(rt);
    main.Tables->OpenTables(true, {Folder() + "DBR.DBF", Folder() + "DBRAVTMB.DBF"}, "G32");
    doc.Kind = &kind;
    doc.KindCode = "KUT";
    doc.Parent = &main;
    doc.Tables = MakeOwned<TDBFBase>(rt);
    doc.Tables->OpenTables(false, {Folder() + "KUTS" + IntToStr(cards) + ".DBF"}, "G32");
  }
  TRuntime rt;
  TDocInfo kind;
  TCheckDoc main;
  TCheckDoc doc;
};

void BM_CheckVehicleCards(benchmark::State& state) {
  TCardRun run(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    run.doc.Errors.ClearDocErrors();
    run.rt.CheckState.StartDocument(&run.doc);
    CheckKUTSDocument(run.rt, run.doc);
    benchmark::DoNotOptimize(run.doc.Errors.DocErrorCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["findings"] = run.doc.Errors.DocErrorCount();
}
BENCHMARK(BM_CheckVehicleCards)->Arg(100)->Arg(300)->Arg(999)->Unit(benchmark::kMillisecond);

void BM_PlainCardWalk(benchmark::State& state) {
  TCardRun run(static_cast<int>(state.range(0)));
  TDBFFile& cards = *run.doc.Tables->MainTable();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (int recNo = 1; recNo <= cards.RecordCount(); ++recNo) {
      if (!cards.GoToRecord(recNo)) continue;
      for (const TFieldRec& field : cards.Fields()) bytes += cards.GetFieldText(field).size();
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainCardWalk)->Arg(100)->Arg(300)->Arg(999)->Unit(benchmark::kMillisecond);

}  // namespace
