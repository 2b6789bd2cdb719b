// Checking large declarations for goods: the kit's sample declaration made
// into declarations of 100, 333 and 999 goods items (its goods records and
// sub-table rows repeated, faults kept), then
//   BM_CheckGoodsDeclaration     CheckGTDDocument on a loaded context, a
//   BM_CheckGoodsDeclarationLog  fresh protocol per run, with the run log off
//                                and on; the cost per goods item must stay
//                                flat (O(N));
//   BM_CheckGoodsWithCodes       the same with five identification codes
//                                (DBRDINFO.DBF rows of kind "13") in every
//                                goods item beside its packages and
//                                containers, and the smartphones' marking
//                                row naming them: box 31 checks the codes
//                                of every copy of goods item 2;
//   BM_BatchRun999               the whole batch run of the program on 999
//                                goods items with "/Log" and a text protocol,
//                                as the declaration program starts it;
//   BM_CheckFullSizeTariff       the check of 100, 333 and 999 goods items of
//                                distinct commodity codes against the kit's
//                                tariff tables generated at full size (rate
//                                tables 20,000 code rows, measure tables
//                                2,000): every goods item consults every
//                                measure table of box 33; each table is read
//                                once (counted), the cost per item stays flat;
//                                the duty rates of step 6 with a Pref.Dbf of
//                                300 rows.
//   BM_Box44Rules                the rules of box 44 over the 100, 333 and
//                                999 goods items (the sample's box-44
//                                records repeated, about seven per item):
//                                per item the situation rules, per record
//                                the code, number and date checks; the cost
//                                per item stays flat.
// Needs the built sample kit and program (<build>/samples, <build>/app/ferian).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "checklib/declaration/holders.h"
#include "checks/goods/documents/docs44.h"
#include "checks/goods/frame/frame.h"
#include "checks/goods/frame/gtdunit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/run/checkrun.h"
#include "core/run/progress.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/datetime.h"
#include "core/text/text.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/errcatalog.h"
#include "core/zorvel/zrvsetup.h"
#include "bench/benchkit.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfkit.h"
#include "tests/support/run_program.h"
#include "tests/support/tariff_gen.h"

using namespace ferian;

namespace {

using bench::Declaration;
using bench::kBuild;
using bench::kKit;
using bench::WorkFolder;

// A runtime set up as the start-up sets it up for the kit, with the
// declaration loaded into its check context.
struct TLoadedDeclaration {
  TLoadedDeclaration(int goodsCount, bool log, const std::string& zorvel = kKit + "zorvel/",
                     const std::string& documents = {}) {
    rt.ZrvPath = zorvel;
    rt.ZrvIniPath = zorvel + "Zrv.ini";
    rt.settings.RefFromZrvIni = true;
    ReadDeclProgramSettings(rt);
    rt.ParvekDir = kBuild + "/app/Parvek/";
    ReadErrorTexts(rt);
    ReadErrorLevels(rt);
    rt.UserErrFile = WorkFolder() + "UsrErrInf.Chk";
    if (log) rt.log.Open(WorkFolder() + "Dolmex" + IntToStr(goodsCount) + ".log");
    rt.clock.Fix(EncodeDate(2026, 1, 20) + EncodeTime(9, 0, 0, 0));
    LoadDocKinds(rt);
    rt.DocBaseDir = documents.empty() ? Declaration(goodsCount) : documents;
    const TDocInfo* gtd = rt.DocsList.FindDocKind("GTD");
    ok = gtd && PrepareCheckDoc(rt, *gtd, nullptr, doc, 1);
    if (ok) rt.CheckState.StartDocument(doc.get());
    rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
  }
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  bool ok = false;
};

// Checks the loaded declaration once an iteration, its findings cleared
// before each; the findings of the last check.
int CheckEachIteration(benchmark::State& state, TLoadedDeclaration& loaded) {
  int findings = 0;
  for (auto _ : state) {
    loaded.doc->Errors.ClearDocErrors();
    loaded.rt.CheckAborted = false;
    CheckGTDDocument(loaded.rt, *loaded.doc);
    findings = CountDocErrors(*loaded.doc);
  }
  return findings;
}

void CheckGoodsDeclaration(benchmark::State& state, bool log) {
  const int goodsCount = static_cast<int>(state.range(0));
  TLoadedDeclaration loaded(goodsCount, log);
  if (!loaded.ok) {
    state.SkipWithError("the kit's declaration could not be loaded (build the target samplekit)");
    return;
  }
  const int findings = CheckEachIteration(state, loaded);
  state.SetComplexityN(goodsCount);
  state.counters["findings"] = findings;
  state.counters["us_per_item"] = benchmark::Counter(
      static_cast<double>(goodsCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The run log off and on, each with its own O(N) fit.
void BM_CheckGoodsDeclaration(benchmark::State& state) { CheckGoodsDeclaration(state, false); }
void BM_CheckGoodsDeclarationLog(benchmark::State& state) { CheckGoodsDeclaration(state, true); }
BENCHMARK(BM_CheckGoodsDeclaration)
    ->Arg(100)->Arg(333)->Arg(999)
    ->ArgName("items")
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_CheckGoodsDeclarationLog)
    ->Arg(100)->Arg(333)->Arg(999)
    ->ArgName("items")
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// ---- identification codes ---------------------------------------------------------------

constexpr int kCodesPerItem = 5;

// The declaration of n goods items whose DBRDINFO.DBF also holds five
// identification codes of each goods item (level 1, kind 301, each code
// seen once in the declaration, one NumRec each), beside the rows the kit's
// items have; its goods items keep their packages and containers.
std::string CodesDeclaration(int goodsCount) {
  const std::string folder = WorkFolder() + "codes" + IntToStr(goodsCount) + "/";
  if (DirectoryExists(folder)) return folder;
  ForceDirectories(folder);
  std::filesystem::copy(Declaration(goodsCount), folder, std::filesystem::copy_options::recursive);
  std::string description =
      "codepage 866\nheader 34\nfield G071 C 8\nfield G072 D\nfield G073 C 7\nfield G32 N 3\nfield NGR C 2\n"
      "field TYP_NGR C 2\nfield TEXT1 C 250\nfield G32G N 3\nfield TYP_IZM C 2\nfield IND_TEXT C 3\n"
      "field NumRec N 6\n";
  TRuntime rt;
  auto info = std::make_unique<TDBFFile>(rt);
  if (!info->OpenTable(folder + "DBRDINFO.DBF", false)) return folder;
  const auto field = [&info](std::string_view name) { return Win1251ToUtf8(Trim(info->GetFieldText(name))); };
  int numRec = 0;
  int lastGoods = 0;
  std::string key;
  const auto addCodes = [&](int goodsNo) {
    for (int code = 1; code <= kCodesPerItem; ++code)
      description += "row " + key + " | " + IntToStr(goodsNo) + " | 31 | 13 | 0104600000" + IntToStr(100000 + goodsNo) +
                     "21CODE" + IntToStr(code) + " | | 1 | 301 | " + IntToStr(++numRec) + "\n";
  };
  for (int recNo = 1; recNo <= info->RecordCount() && info->GoToRecord(recNo); ++recNo) {
    key = field("G071") + " | " + info->GetFieldText("G072") + " | " + field("G073");
    const int goodsNo = static_cast<int>(StrToIntDef(field("G32"), 0));
    if (goodsNo != lastGoods && lastGoods != 0) addCodes(lastGoods);
    lastGoods = goodsNo;
    description += "row " + key + " | " + field("G32") + " | " + field("NGR") + " | " + field("TYP_NGR") + " | " +
                   field("TEXT1") + " | " + field("G32G") + " | | | " + IntToStr(++numRec) + "\n";
  }
  if (lastGoods != 0) addCodes(lastGoods);
  info.reset();
  std::string bytes;
  std::string error;
  if (BuildDbfFromText(description, bytes, error))
    WriteFileAtomic(folder + "DBRDINFO.DBF", bytes);
  else
    std::fprintf(stderr, "benchmark: DBRDINFO.DBF: %s\n", error.c_str());
  return folder;
}

// The kit's declaration program folder with the marking row of the
// smartphones (goods item 2 and its copies) naming the identification codes
// (group "13"), so that box 31 checks their codes; the kit's row names
// another group, whose rows the declaration has none of.
const std::string& CodesKit() {
  static std::string zorvel;
  if (!zorvel.empty()) return zorvel;
  zorvel = WorkFolder() + "codeskit/zorvel/";
  ForceDirectories(zorvel);
  std::filesystem::copy(kKit + "zorvel/", zorvel, std::filesystem::copy_options::recursive);
  TRuntime rt;
  TDBFFile marking(rt);
  if (!marking.OpenTable(zorvel + "Ref/MARK_ID.dbf", false)) return zorvel;
  for (int recNo = 1; recNo <= marking.RecordCount() && marking.GoToRecord(recNo); ++recNo)
    if (Trim(marking.GetFieldText("MinCode")) == "8517130000") marking.SetFieldText("GR31", "13");
  marking.SaveTable();
  return zorvel;
}

void BM_CheckGoodsWithCodes(benchmark::State& state) {
  const int goodsCount = static_cast<int>(state.range(0));
  TLoadedDeclaration loaded(goodsCount, false, CodesKit(), CodesDeclaration(goodsCount));
  if (!loaded.ok) {
    state.SkipWithError("the kit's declaration could not be loaded (build the target samplekit)");
    return;
  }
  const int findings = CheckEachIteration(state, loaded);
  state.SetComplexityN(goodsCount);
  state.counters["findings"] = findings;
  state.counters["us_per_item"] = benchmark::Counter(
      static_cast<double>(goodsCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CheckGoodsWithCodes)
    ->Arg(100)->Arg(333)->Arg(999)
    ->ArgName("items")
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

void BM_BatchRun999(benchmark::State& state) {
  const std::string program = kBuild + "/app/ferian";
  const std::string documents = Declaration(999);
  const std::string data = WorkFolder() + "data/";
  const std::string cache = WorkFolder() + "cache/";
  ForceDirectories(data + "Vorn/Zrv/");
  ForceDirectories(cache);
  int findings = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = testing::RunWithoutDisplay(
        program, {documents, WorkFolder() + "protocol.txt", "/ZORV" + kKit + "zorvel/", "/TXT", "/Log"}, data, cache,
        120);
    const auto end = std::chrono::steady_clock::now();
    if (status != 0 || !FileExists(WorkFolder() + "protocol.txt")) {
      state.SkipWithError("the program failed or wrote no protocol");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    // Each run writes the protocol anew.
    std::string protocol;
    ReadWholeFile(WorkFolder() + "protocol.txt", protocol);
    findings = static_cast<int>(CountOf(protocol, "\r\n--------------------------------\r\n"));
    std::filesystem::remove(WorkFolder() + "protocol.txt");
  }
  state.counters["findings"] = findings;
}
BENCHMARK(BM_BatchRun999)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---- box 44 -------------------------------------------------------------------------------

void BM_Box44Rules(benchmark::State& state) {
  const int goodsCount = static_cast<int>(state.range(0));
  TLoadedDeclaration loaded(goodsCount, false);
  if (!loaded.ok) {
    state.SkipWithError("the kit's declaration could not be loaded (build the target samplekit)");
    return;
  }
  TRuntime& rt = loaded.rt;
  // The whole check once: the declaration's data and its goods items.
  CheckGTDDocument(rt, *loaded.doc);
  TGtdInfo* info = GtdInfoOf(*loaded.doc);
  if (!info || static_cast<int>(info->Goods.size()) != goodsCount) {
    state.SkipWithError("the goods items were not built");
    return;
  }
  int records = 0;
  int findings = 0;
  for (auto _ : state) {
    loaded.doc->Errors.ClearDocErrors();
    rt.CheckState.StartDocument(loaded.doc.get());
    TGtdUnit unit;
    BindGtdTables(unit, loaded.doc->Tables.get());
    unit.Doc = loaded.doc.get();
    unit.Info = info;
    for (int goodsNo = 1; goodsNo <= goodsCount; ++goodsNo) {
      rt.CheckState.GoodsNo = goodsNo;
      CheckSituationDocsGTD(rt, unit, *info->GoodsItem(goodsNo));
    }
    TDBFFile* docs = unit.Table(TGtdTable::TechD);
    records = 0;
    for (int recNo = 1; docs && recNo <= docs->RecordCount(); ++recNo) {
      if (!docs->GoToRecord(recNo)) continue;
      TGtdTovar* goods = info->GoodsItem(static_cast<int>(StrToIntDef(Trim(docs->GetFieldText("G32")), 0)));
      if (!goods) continue;
      rt.CheckState.GoodsNo = goods->GoodsNo;
      rt.CheckState.CurrentTable = docs;
      const std::string code = Docs44FieldGTD(unit, "G441");
      CheckDocCodeGTD(rt, unit, *goods);
      docs->GoToRecord(recNo);
      CheckDocNumberGTD(rt, unit, *goods, code);
      docs->GoToRecord(recNo);
      CheckDocDateGTD(rt, unit, *goods, code);
      ++records;
    }
    findings = CountDocErrors(*loaded.doc);
  }
  state.SetComplexityN(goodsCount);
  state.counters["records"] = records;
  state.counters["findings"] = findings;
  state.counters["us_per_item"] = benchmark::Counter(
      static_cast<double>(goodsCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Box44Rules)
    ->Arg(100)->Arg(333)->Arg(999)
    ->ArgName("items")
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// ---- full-size tariff tables ------------------------------------------------------------

// The rate tables of the kit; every other table with code ranges is a measure table.
bool IsRateTable(const std::string& name) {
  for (const char* rate : {"ST_IMP.DBF", "ST_EXP.DBF", "ST_ACC.DBF", "SERBIA.DBF", "PREFER.DBF", "ST_SBOR.DBF",
                           "SBOR2023.DBF", "ST_IMP_MAX.DBF", "OSV_ST_IMP.DBF", "ST_VIETN.DBF", "ST_IRAN.DBF"})
    if (SameText(name, rate)) return true;
  return false;
}

// The bytes of a UTF-8 literal.
std::string U8Rows(const char8_t* rows) { return reinterpret_cast<const char*>(rows); }

// Pref.Dbf of 300 rows: marks of the four payment types, every third row
// with procedure masks that match the goods, conditions on an origin no goods
// item has, so that every preference lookup walks all rows of its type;
// beside them the no-preference rows of box 36's four elements.
void WritePrefTable(const std::string& ref) {
  std::string description =
      "field Type C 1\nfield Code C 2\nfield Name C 40\nfield 37_1 C 60\nfield Cond C 100\n"
      "field _date1 D\nfield _date2 D\nfield MYCOUNTRY C 40\n";
  // The no-preference values of the four elements of box 36.
  description += U8Rows(u8"row 1 | ОО | none | | | 01.01.2010 |\nrow 2 | ОО | none | | | 01.01.2010 |\n"
                        u8"row 3 | О | none | | | 01.01.2010 |\nrow 4 | ОО | none | | | 01.01.2010 |\n");
  for (int row = 0; row < 300; ++row) {
    const std::string code = std::string(1, static_cast<char>('A' + row % 26)) + static_cast<char>('0' + row % 10);
    description += "row " + IntToStr(1 + row % 4) + " | " + code + " | mark " + IntToStr(row) + " | " +
                   (row % 3 == 0 ? "4000???, 1000???" : "") + " | 34_1=Z" + static_cast<char>('A' + row % 26) +
                   "&33_1=" + IntToStr(1000 + row) + "* | 01.01.2020 |\n";
  }
  std::string bytes;
  std::string error;
  if (BuildDbfFromText(description, bytes, error))
    WriteFileAtomic(ref + "Pref.Dbf", bytes);
  else
    std::fprintf(stderr, "benchmark: Pref.Dbf: %s\n", error.c_str());
}

// The kit's declaration program folder with every tariff table of its
// reference folder generated anew at full size, keeping the table's own
// columns (empty in the generated rows); the codes the goods items take.
struct TFullSizeKit {
  std::string Zorvel;
  std::vector<std::string> Codes;
  int Tables = 0;
};

const TFullSizeKit& FullSizeKit() {
  static TFullSizeKit kit;
  if (!kit.Zorvel.empty()) return kit;
  kit.Zorvel = WorkFolder() + "fullkit/zorvel/";
  ForceDirectories(kit.Zorvel);
  std::filesystem::copy(kKit + "zorvel/", kit.Zorvel, std::filesystem::copy_options::recursive);
  const std::string ref = kit.Zorvel + "Ref/";
  TRuntime rt;
  std::uint32_t seed = 33;
  for (const std::string& name : ListFiles(ref)) {
    if (!EndsText(".DBF", name)) continue;
    TDBFFile original(rt);
    if (!original.OpenTable(ref + name, false) || !original.HasField("MINCODE") || !original.HasField("MAXCODE"))
      continue;
    const bool rate = IsRateTable(name);
    testing::TGeneratedTariff table = testing::GenerateTariffTable(rate ? 20000 : 2000, ++seed, rate ? 2000 : 0, 90);
    std::string description = table.Description;
    for (const TFieldRec& field : original.Fields()) {
      if (description.find("field " + field.Name + " ") != std::string::npos ||
          AnsiUpperCase(description).find("FIELD " + field.Name + " ") != std::string::npos)
        continue;
      std::string line = "field " + field.Name + " " + std::string(1, field.Type);
      if (field.Type != 'D' && field.Type != 'L' && field.Type != 'M') line += " " + IntToStr(field.Length);
      if (field.Type == 'N') line += " " + IntToStr(field.Decimals);
      const std::size_t rows = description.find("\nrow ");
      description.insert(rows + 1, line + "\n");
    }
    std::string bytes;
    std::string error;
    if (!BuildDbfFromText(description, bytes, error)) {
      std::fprintf(stderr, "benchmark: %s: %s\n", name.c_str(), error.c_str());
      continue;
    }
    WriteFileAtomic(ref + name, bytes);
    ++kit.Tables;
    if (SameText(name, "ST_IMP.DBF"))
      for (const std::string& code : table.Codes)
        if (std::find(kit.Codes.begin(), kit.Codes.end(), code) == kit.Codes.end()) kit.Codes.push_back(code);
  }
  WritePrefTable(ref);
  return kit;
}

// The declaration of n goods items, each of its own commodity code.
std::string DistinctCodesDeclaration(int goodsCount) {
  const TFullSizeKit& kit = FullSizeKit();
  const std::string folder = WorkFolder() + "distinct" + IntToStr(goodsCount) + "/";
  if (DirectoryExists(folder)) return folder;
  ForceDirectories(folder);
  std::filesystem::copy(Declaration(goodsCount), folder, std::filesystem::copy_options::recursive);
  TRuntime rt;
  TDBFFile goods(rt);
  if (!goods.OpenTable(folder + "DBRTOVAR.DBF", false)) return folder;
  for (int recNo = 1; recNo <= goods.RecordCount() && goods.GoToRecord(recNo); ++recNo)
    if (!kit.Codes.empty()) goods.SetFieldText("G33", kit.Codes[static_cast<std::size_t>(recNo - 1) % kit.Codes.size()]);
  goods.SaveTable();
  return folder;
}

void BM_CheckFullSizeTariff(benchmark::State& state) {
  const int goodsCount = static_cast<int>(state.range(0));
  const TFullSizeKit& kit = FullSizeKit();
  TLoadedDeclaration loaded(goodsCount, false, kit.Zorvel, DistinctCodesDeclaration(goodsCount));
  if (!loaded.ok) {
    state.SkipWithError("the kit's declaration could not be loaded (build the target samplekit)");
    return;
  }
  // A first run reads the tables and builds their range indexes; the timed
  // runs find them in the run's caches.
  CheckGTDDocument(loaded.rt, *loaded.doc);
  const int openedFirst = loaded.rt.RefCache.OpenCount();
  const int findings = CheckEachIteration(state, loaded);
  state.SetComplexityN(goodsCount);
  state.counters["findings"] = findings;
  state.counters["tables"] = kit.Tables;
  state.counters["opened_first"] = openedFirst;
  // Tables read from disk over all runs: each once, on the first run.
  state.counters["opened"] = loaded.rt.RefCache.OpenCount();
  state.counters["us_per_item"] = benchmark::Counter(
      static_cast<double>(goodsCount), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CheckFullSizeTariff)
    ->Arg(100)->Arg(333)->Arg(999)
    ->ArgName("items")
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

}  // namespace
