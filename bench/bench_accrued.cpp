// Box 47 of a declaration for goods: the accrued payments of every goods
// item, checked from the item's group of the payment table read once per
// item, then
//   BM_AccruedPaymentsItems    CheckAccruedPaymentsGTD over N goods items of
//                              four rows each (duty, excise, VAT and one more
//                              duty row, the fee on item 1): the cost per row
//                              stays flat (O(N)) from 333 to 999 items;
//   BM_AccruedPaymentsOneItem  one goods item of N rows (1,000 and 10,000):
//                              the rows before and after the row under check
//                              are counted from the item's index, O(N);
//   BM_TableWalkPerRow         what a count of the earlier rows of a code by a
//                              walk of the table per row costs on the same
//                              item (CountPriorMatches), O(N²): the ratio of
//                              its time to BM_AccruedPaymentsOneItem's is the
//                              figure of the README.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/payments/box47.h"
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
#include "bench/benchkit.h"

using namespace ferian;

namespace {

// The texts of the tables are written in UTF-8.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

bool WriteTable(const std::string& path, const std::string& description) {
  std::string bytes, error;
  if (!BuildDbfFromText(description, bytes, error)) return false;
  ForceDirectories(ExtractFilePath(path));
  return WriteFileAtomic(path, bytes);
}

constexpr const char* kLayout =
    "field G32 N 5\nfield G471 C 4\nfield G472 C 17\nfield G4721 C 3\nfield G473 C 30\nfield G4731 C 1\n"
    "field G474 C 17\nfield G4741 C 3\nfield G475 C 2\nfield G4730 C 10\n";

std::string Row(int goodsNo, const char* code, const char* base, const char* rate, const char* kind,
                const char* amount) {
  return "row " + IntToStr(goodsNo) + " | " + code + " | " + base + " | 643 | " + rate + " | " + kind + " | " +
         amount + " | 643 | " + U8(u8"ИУ") + " | 20.01.2026\n";
}

// A declaration of goods items with their box-47 rows and rates.
struct TAccruedDeclaration {
  // items goods items of four rows each, or (oneItem) one item of rows rows.
  TAccruedDeclaration(int items, int rows, bool oneItem) {
    const std::string folder =
        bench::WorkFolder() + "accrued" + IntToStr(items) + "_" + IntToStr(rows) + "/";
    rt.RefDir = folder + "ref/";
    rt.ZrvPath = folder + "zrv/";
    rt.clock.Fix(EncodeDate(2026, 1, 20) + EncodeTime(9, 0, 0, 0));
    rt.GTDSetup.RoundMethod = 1;
    rt.GTDSetup.RoundBase2 = true;
    rt.GTDSetup.RoundStavka = true;
    rt.GTDSetup.G47Line2Code = "ИУ"_w;
    std::string platr = kLayout;
    if (oneItem) {
      for (int r = 0; r < rows; ++r) platr += Row(1, "2010", "1000", "10", "%", "100.00");
    } else {
      platr += Row(1, "1010", "", "", "", "");
      for (int n = 1; n <= items; ++n) {
        platr += Row(n, "2010", "1000", "10", "%", "100.00");
        platr += Row(n, "4010", "1100", "5", "%", "55.00");
        platr += Row(n, "5010", "1155", "20", "%", "231.00");
        if (n > 1) platr += Row(n, "2010", "1000", "10", "%", "100.00");
      }
    }
    ForceDirectories(rt.ZrvPath);
    ok = WriteFileAtomic(rt.ZrvPath + "Taxinfo.dat",
                         AnsiToOemText("[NewCodes]\r\n1010=1;Fee\r\n2010=3;Duty\r\n4010=5;Excise\r\n5010=7;VAT\r\n")) &&
         WriteTable(rt.RefDir + "47_1.Dbf",
                    "field CODE C 4\nfield NAME C 20\nrow 1010 | a\nrow 2010 | b\nrow 4010 | c\nrow 5010 | d\n") &&
         WriteTable(rt.RefDir + "47_5.Dbf", "field CODE C 2\nrow " + U8(u8"ИУ") + "\n") &&
         WriteTable(rt.RefDir + "St_Sbor.Dbf", "field MinCost N 15 2\nfield MaxCost N 15 2\nfield _date1 D\n"
                                               "field _date2 D\nfield Prim C 1\nfield Rate C 20\n"
                                               "row 0 | | 01.01.2025 | | | 30000\n");
    std::vector<std::string> paths = {folder + "docs/DBR.DBF", folder + "docs/DBRPLATR.DBF"};
    ok = ok && WriteTable(paths[0], "field G011 C 2\nrow " + U8(u8"ИМ") + "\n") && WriteTable(paths[1], platr);
    if (!ok) return;
    kind.Code = "GTD";
    doc.Kind = &kind;
    doc.KindCode = "GTD";
    doc.Tables = MakeOwned<TDBFBase>(rt);
    ok = doc.Tables->OpenTables(false, paths, "G32");
    rt.CheckState.StartDocument(&doc);
    BindGtdTables(unit, doc.Tables.get());
    info.DeclDate = "20.01.2026";
    info.Procedure = "40";
    info.CustomsValueTotal = 1000.0 * items;
    unit.Info = &info;
    unit.Doc = &doc;
    unit.FillPayments = "10/ИУ 20/ИУ 01/ИУ 30/ИУ"_w;
    for (int n = 1; n <= items; ++n) {
      auto goods = std::make_unique<TGtdTovar>();
      goods->GoodsNo = n;
      goods->CustomsValue = 1000;
      goods->PreferenceCode = "ООООООО"_w;
      for (const auto& [code, rate] : {std::pair{"2010", "10%"}, {"4010", "5%"}, {"5010", "20%"}}) {
        TStavka stavka;
        stavka.Kind = code;
        stavka.Rate1 = rate;
        goods->Rates.push_back(std::move(stavka));
      }
      info.Goods.push_back(std::move(goods));
    }
  }
  TRuntime rt;
  TDocInfo kind;
  TCheckDoc doc;
  TGtdUnit unit;
  TGtdInfo info;
  bool ok = false;
};

void CheckAll(benchmark::State& state, TAccruedDeclaration& declaration, int rows) {
  int findings = 0;
  for (auto _ : state) {
    declaration.doc.Errors.ClearDocErrors();
    for (auto& goods : declaration.info.Goods) CheckAccruedPaymentsGTD(declaration.rt, declaration.unit, *goods);
    findings = declaration.doc.Errors.DocErrorCount();
  }
  state.SetComplexityN(rows);
  state.counters["findings"] = findings;
  state.counters["us_per_row"] = benchmark::Counter(
      static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_AccruedPaymentsItems(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  TAccruedDeclaration declaration(items, 0, false);
  if (!declaration.ok) return state.SkipWithError("the tables could not be written");
  CheckAll(state, declaration, items * 4);
}
BENCHMARK(BM_AccruedPaymentsItems)->Arg(333)->Arg(999)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_AccruedPaymentsOneItem(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TAccruedDeclaration declaration(1, rows, true);
  if (!declaration.ok) return state.SkipWithError("the tables could not be written");
  CheckAll(state, declaration, rows);
}
BENCHMARK(BM_AccruedPaymentsOneItem)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

void BM_TableWalkPerRow(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TAccruedDeclaration declaration(1, rows, true);
  if (!declaration.ok) return state.SkipWithError("the tables could not be written");
  TDBFFile& table = *declaration.unit.Table(TGtdTable::PlatR);
  long long prior = 0;
  for (auto _ : state) {
    prior = 0;
    for (int r = 1; r <= table.RecordCount(); ++r) {
      table.GoToRecord(r);
      prior += table.CountPriorMatches({"G32", "G471"}, {"1", "2010"});
    }
  }
  state.SetComplexityN(rows);
  state.counters["prior"] = static_cast<double>(prior);
}
BENCHMARK(BM_TableWalkPerRow)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oNSquared);

}  // namespace
