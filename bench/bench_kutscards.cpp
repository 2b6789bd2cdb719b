// Vehicle cards linked to a declaration of 999 vehicle goods items with two
// vehicle rows each; every third card repeats the card number and the VIN
// of the card before it. The measure is the user's wait: 999 cards under
// 50 ms, the cost per card flat from 100 to 999 cards.
//   BM_CheckVehicleCards/N   the check of N complete cards (CheckKUTSDocument):
//                            the goods items that need a card, each card's
//                            goods item and vehicle row, the 25 boxes and
//                            the repeat tests; each repeating card records
//                            the repeated number (455) and VIN (464), the
//                            other cards nothing; with fewer cards than
//                            goods items each item left without a card
//                            records 71;
//   BM_CheckVehicleCards_Incomplete/N
//                            the same over cards of 27 fields, without the
//                            owner, maker, approval and passport boxes and
//                            against fewer references: about eleven
//                            findings per card.
// The counter per_card is the check's time per card.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>

#include <memory>
#include <string>
#include <vector>

#include "bench/benchkit.h"
#include "checklib/declaration/holders.h"
#include "checklib/nomenclature/tnfkit.h"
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

std::string Digits(int value, int width) { return IntToStr(static_cast<long long>(std::pow(10, width)) + value).substr(1); }

// The declaration's vehicle table: two vehicles per goods item.
std::string VehicleRows() {
  std::string rows =
      "field G32 N 4\nfield ID C 17\nfield NDV C 20\nfield NSH C 20\nfield NKUZ C 20\nfield KABINA C 20\n"
      "field YEAR C 4\nfield PRIM N 8 2\nfield OBEM N 8\n";
  for (int goodsNo = 1; goodsNo <= kGoodsItems; ++goodsNo)
    for (int row = 0; row < 2; ++row) {
      const std::string vin = VinOf(goodsNo * 2 + row);
      rows += "row " + IntToStr(goodsNo) + " | " + vin + " | " + IntToStr(7000000 + goodsNo) + " | \\s | " + vin +
              " | \\s | 2007 | 55.2 | 1500\n";
    }
  return rows;
}

// A vehicle code reference of 500 rows (engine kinds, mass, volume and age
// ranges of cars, buses and lorries) where one row fits the complete cards.
std::string VehicleCodeRows() {
  std::string rows =
      "field TYP C 2\nfield FUEL C 1\nfield WEIGTH1 C 6\nfield WEIGTH2 C 6\nfield VOL1 C 5\nfield VOL2 C 5\n"
      "field AGE1 C 2\nfield AGE2 C 2\nfield SEAT1 C 2\nfield SEAT2 C 2\nfield ECO1 C 1\nfield ECO2 C 1\n"
      "field HYBRID C 1\nfield TNVED C 10\n";
  rows += "row 20 | 1 | - | - | 1000 | 1500 | 7 | 99 | - | - | - | - | 0 | 8703239013\n";
  for (int row = 1; row < 500; ++row) {
    const int volume = 500 * (row % 10);
    rows += "row " + IntToStr(1 + row % 4) + " | " + IntToStr(1 + row % 5) + " | " + IntToStr(1000 * (row % 7)) +
            " | " + IntToStr(1000 * (row % 7) + 2500) + " | " + IntToStr(volume) + " | " + IntToStr(volume + 499) +
            " | " + IntToStr(row % 3 * 3) + " | " + IntToStr(row % 3 * 3 + 2) + " | - | - | - | - | " +
            IntToStr(row % 2) + " | " + IntToStr(8701000000LL + 1000LL * row) + "\n";
  }
  return rows;
}

// The references, the declaration's vehicle table and the card tables of
// cards without the owner, maker, approval and passport boxes.
const std::string& IncompleteFolder() {
  static const std::string folder = [] {
    const std::string dir = bench::WorkFolder() + "kutscards/";
    ForceDirectories(dir + "ref/");
    Table(dir + "ref/tam.dbf", "field CODE C 8\nrow 10130010\n");
    Table(dir + "ref/AvtoMark.Dbf", "field Code C 3\nfield NAMEMRKCAR C 30\nfield NAMEMRKRUS C 30\nrow 001 | LADA | LADA\n");
    Table(dir + "ref/TipTS.Dbf", "field KOD C 2\nrow 20\n");
    Table(dir + "ref/TSKAT.Dbf", "field KOD C 2\nrow B\n");
    Table(dir + "ref/Zvet.dbf", "field Kod C 2\nrow 01\n");
    Table(dir + "ref/Tipdv.dbf", "field kod C 1\nrow 1\n");
    Table(dir + "DBRAVTMB.DBF", VehicleRows());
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

// The same cards complete: the owner (the declarant of the main
// declaration), the maker, the approval document, the electronic passport
// and the card form filled, every code in the references, the goods code in
// the nomenclature, the vehicle code reference of 500 rows asked for each
// card's code. Apart from the repeats each card matches its goods item and
// its vehicle row.
const std::string& CompleteFolder() {
  static const std::string folder = [] {
    const std::string dir = bench::WorkFolder() + "kutscomplete/";
    ForceDirectories(dir + "ref/");
    Table(dir + "ref/tam.dbf", "field CODE C 8\nrow 10130010\n");
    Table(dir + "ref/AvtoMark.Dbf", std::string("field Code C 3\nfield NAMEMRKCAR C 30\nfield NAMEMRKRUS C 30\n") +
                                        "row 001 | LADA | " + "ЛАДА"_w + "\nrow 999 | OTHER | " + "ПРОЧИЕ"_w + "\n");
    Table(dir + "ref/TipTS.Dbf", "field KOD C 2\nrow 09\nrow 20\nrow 40\nrow 99\n");
    Table(dir + "ref/TSKAT.Dbf", "field KOD C 2\nrow A\nrow B\nrow C\nrow D\nrow E\n");
    Table(dir + "ref/Kateg3.Dbf", "field Kateg C 3\nrow M1\nrow N1\n");
    Table(dir + "ref/Zvet.dbf", "field Kod C 2\nrow 01\nrow 02\n");
    Table(dir + "ref/Tipdv.dbf", "field kod C 1\nrow 1\nrow 2\nrow 3\nrow 4\n");
    Table(dir + "ref/Countrs.dbf", "field Alfa2 C 2\nrow RU\nrow JP\nrow DE\n");
    Table(dir + "ref/AVTOCODE.DBF", VehicleCodeRows());
    Table(dir + "ref/Izgot.dbf",
          std::string("field MKI C 3\nfield Ski C 5\nfield Name C 30\nrow XTA | 00001 | ") + "АВТОВАЗ"_w + "\n");
    std::string image, error;
    if (!BuildNomenclatureFromText("section | XVII\n  chapter 87 | Vehicles\n    heading 8703 | Vehicles\n"
                                   "      leaf 8703239013 | - x\n",
                                   image, error))
      std::fprintf(stderr, "%s\n", error.c_str());
    WriteFileAtomic(dir + "ref/TN2.TNF", image);
    Table(dir + "DBRAVTMB.DBF", VehicleRows());
    // The declarant (box 9) and the consignee (box 8) are the owner.
    std::string header = "field G071 C 8\nfield G011 C 2\n";
    for (const char* box : {"08", "09"})
      for (const char* field : {"1 C 12", "2 C 60", "7 C 9", "3POST C 9", "3SUBD C 30", "3CITY C 30", "3STREET C 40"})
        header += std::string("field G") + box + field + "\n";
    std::string participant = std::string(" | 7701234560 | ") + "ООО ВЕКТОР"_w + " | 770101001 | 101000 | \\s | " +
                              "МОСКВА"_w + " | " + "УЛ. МЯСНИЦКАЯ"_w;
    Table(dir + "DBR.DBF", header + "row 10130010 | " + "ИМ"_w + participant + participant + "\n");
    const std::string maker = std::string("А"_w) + " | RU | 00001 | " + "АВТОВАЗ"_w + " | 445024 | " +
                              "САМАРСКАЯ ОБЛ."_w + " | " + "ТОЛЬЯТТИ"_w + " | " + "ЮЖНОЕ ШОССЕ 36"_w + " | RU | " +
                              "ТС RU Е-RU.МТ02.00001"_w + " | 01.02.2020 | " + "НАМИ"_w + " | RU";
    const std::string owner = std::string("Ю"_w) + " | 7701234560 | 770101001 | " + "ООО ВЕКТОР"_w +
                              " | 101000 | \\s | " + "МОСКВА"_w + " | " + "УЛ. МЯСНИЦКАЯ, Д. 1"_w + " | RU";
    for (int cards : {100, 300, 999}) {
      std::string description =
          "field G071 C 8\nfield G072 C 10\nfield G073 C 7\nfield NUMCARD C 23\nfield G32 N 4\nfield G33 C 10\n"
          "field VIN C 17\nfield MODEL C 20\nfield KODMRK C 3\nfield NAMEMRKCAR C 20\nfield TIPTS C 2\n"
          "field KATEGTS C 1\nfield KATEG3 C 3\nfield MEST N 3\nfield GOD N 4\nfield MODDVIG C 10\n"
          "field NUMDVIG C 10\nfield SHASSI C 20\nfield KUZOV C 20\nfield KABINA C 20\nfield ZVET C 2\n"
          "field POWERLS N 8 1\nfield POWERKW N 8 1\nfield OBDVIG N 6\nfield TIPDV C 1\nfield EKOCLASS N 1\n"
          "field MAXMASS N 8\nfield MINMASS N 8\nfield EPTS C 15\nfield NUMPTS C 10\nfield DATPTS C 10\n"
          "field P_TS C 1\nfield STRIZG C 2\nfield KODIZGOT C 5\nfield IZGOTOV C 40\nfield IZGPOST C 9\n"
          "field IZGSUBD C 40\nfield IZGCITY C 40\nfield IZGSTREET C 60\nfield IZGSTR C 2\nfield NUMODOB C 40\n"
          "field DATODOB C 10\nfield ORGODOB C 60\nfield STRVYVOZ C 2\nfield LIC C 1\nfield INN C 12\n"
          "field KPP C 9\nfield NAMESOB C 100\nfield SOBPOST C 9\nfield SOBSUBD C 40\nfield SOBCITY C 40\n"
          "field SOBSTREET C 60\nfield SOBSTR C 2\n";
      for (int card = 1; card <= cards; ++card) {
        // Every third card repeats the number and the VIN of the card before it.
        const int source = card % 3 == 0 ? card - 1 : card;
        const std::string vin = VinOf(card * 2);
        description += "row 10130010 | 15.06.2024 | 0001234 | 10130010/150624/" + Digits(source, 7) + " | " +
                       IntToStr(card) + " | 8703239013 | " + (source == card ? vin : VinOf(source * 2)) +
                       " | 2109 | 001 | LADA | 20 | B | M1 | 5 | 2007 | 21083 | " + IntToStr(7000000 + card) + " | " +
                       "ОТСУТСТВУЕТ"_w + " | " + vin + " | " + "ОТСУТСТВУЕТ"_w +
                       " | 01 | 75.1 | 55.2 | 1500 | 1 | 5 | 1500 | 1000 | 1643010" + Digits(card, 8) +
                       " | \\s | \\s | " + maker + " | " + owner + "\n";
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
  TCardRun(int cards, bool complete) {
    const std::string& folder = complete ? CompleteFolder() : IncompleteFolder();
    rt.RefDir = folder + "ref/";
    kind.Code = "KUT";
    for (const char* box : {"NGTD", "HOMEP", "NTOV", "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9", "10",
                            "11",   "12",    "13",   "14", "15", "16", "17", "18", "19", "20", "23", "D"})
      kind.Boxes.push_back({box, "", ""});
    bench::AddDefaultRegime(kind);
    rt.GTDSetup.TSCodes22 = "8703*";
    rt.GTDSetup.kvt2 = "1.35962";
    rt.GTDSetup.PowerFormat = rt.GTDSetup.PowerFormat2 = 1;
    // The complete cards: the vehicle rows give the power in kilowatts, as
    // the declaration program's default has it.
    if (complete) rt.GTDSetup.AvtoKvt = true;

    auto info = std::make_unique<TGtdInfo>();
    info->DeclDate = "15.06.2024";
    if (complete) info->DispatchCountry.Code = "RU";
    for (int goodsNo = 1; goodsNo <= kGoodsItems; ++goodsNo) {
      auto goods = std::make_unique<TGtdTovar>();
      goods->GoodsNo = goodsNo;
      goods->TnvedCode = complete ? "8703239013" : "8703231983";
      if (complete) goods->Origin.Code = "RU";
      goods->CarCount = 2;
      info->Goods.push_back(std::move(goods));
    }
    main.Holder = std::move(info);
    main.KindCode = "GTD";
    main.Tables = MakeOwned<TDBFBase>(rt);
    main.Tables->OpenTables(true, {folder + "DBR.DBF", folder + "DBRAVTMB.DBF"}, "G32");
    doc.Kind = &kind;
    doc.KindCode = "KUT";
    doc.Parent = &main;
    doc.Tables = MakeOwned<TDBFBase>(rt);
    doc.Tables->OpenTables(false, {folder + "KUTS" + IntToStr(cards) + ".DBF"}, "G32");
  }
  TRuntime rt;
  TDocInfo kind;
  TCheckDoc main;
  TCheckDoc doc;
};

void CheckCards(benchmark::State& state, bool complete) {
  TCardRun run(static_cast<int>(state.range(0)), complete);
  for (auto _ : state) {
    run.doc.Errors.ClearDocErrors();
    run.rt.CheckState.StartDocument(&run.doc);
    CheckKUTSDocument(run.rt, run.doc);
    benchmark::DoNotOptimize(run.doc.Errors.DocErrorCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["per_card"] = benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["findings"] = run.doc.Errors.DocErrorCount();
  // The findings of the repeats (455 the card number, 464 the VIN); at 100
  // and 300 cards the declaration's goods items left without a card (71)
  // make the rest.
  int repeats = 0;
  for (const auto& e : run.doc.Errors.DocErrors()) repeats += e->Code == 455 || e->Code == 464;
  state.counters["repeat_findings"] = repeats;
}

void BM_CheckVehicleCards(benchmark::State& state) { CheckCards(state, true); }
void BM_CheckVehicleCards_Incomplete(benchmark::State& state) { CheckCards(state, false); }
BENCHMARK(BM_CheckVehicleCards)->Arg(100)->Arg(300)->Arg(999)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CheckVehicleCards_Incomplete)->Arg(100)->Arg(300)->Arg(999)->Unit(benchmark::kMillisecond);

}  // namespace
