// Box B of a declaration with many payment lines: N box 47 rows (100 kinds of
// payment, each payable), one box B row per kind and N payment documents, each
// with a payer of its own, then
//   BM_CheckBoxB   CheckBoxBGTD over the kit-built tables; the box 47 sums
//                  per kind, the box B amounts per kind and the payers per kind
//                  are each taken in one pass, so the cost per row must stay
//                  flat (O(N)) from 1,000 to 10,000 rows.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "checklib/declaration/holders.h"
#include "checks/goods/frame/gtdunit.h"
#include "checks/goods/header/paymentboxes.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/text.h"
#include "core/zorvel/docslist.h"
#include "bench/benchkit.h"

using namespace ferian;

namespace {

constexpr int kKinds = 100;

std::string Kind(int n) { return IntToStr(6000 + n); }

// The payment feature "ИУ" (paid in the usual way), as the table texts are written: UTF-8.
const std::string kFeature = reinterpret_cast<const char*>(u8"ИУ");

bool WriteTable(const std::string& path, const std::string& description) {
  std::string bytes, error;
  if (!BuildDbfFromText(description, bytes, error)) return false;
  ForceDirectories(ExtractFilePath(path));
  return WriteFileAtomic(path, bytes);
}

// A declaration of rows box 47 lines and payment documents, with its
// references, loaded into a check context.
struct TPaymentDeclaration {
  explicit TPaymentDeclaration(int rows) {
    const std::string folder = bench::WorkFolder() + "boxb" + IntToStr(rows) + "/";
    rt.RefDir = folder + "ref/";
    rt.clock.Fix(EncodeDate(2026, 1, 20) + EncodeTime(9, 0, 0, 0));
    rt.GTDSetup.RoundMethod = 1;
    std::string kinds = "field CODE C 4\nfield NAME C 20\n", platr = "field G32 N 5\nfield G471 C 4\nfield G474 N 17 2\nfield G475 C 2\n";
    std::string platv = "field GB1 C 4\nfield GB2 N 17 2\nfield GB3 C 3\nfield GB4 N 12 4\nfield GB5 C 2\n";
    std::string sumpp = "field GB1 C 4\nfield GB3 C 3\nfield NUMPDOK C 20\nfield DATPDOK D\nfield VALPDOK C 3\n"
                        "field INNPLAT C 12\nfield KPPPLAT C 9\n";
    std::vector<double> paid(kKinds, 0);
    for (int n = 0; n < kKinds; ++n) kinds += "row " + Kind(n) + " | x\n";
    for (int r = 0; r < rows; ++r) {
      platr += "row " + IntToStr(r / 10 + 1) + " | " + Kind(r % kKinds) + " | 10.00 | " + kFeature + "\n";
      paid[r % kKinds] += 10;
      sumpp += "row " + Kind(r % kKinds) + " | 643 | " + IntToStr(r + 1) + " | 19.01.2026 | 643 | " +
               IntToStr(7700000000LL + r) + " | 770101001\n";
    }
    for (int n = 0; n < kKinds; ++n) platv += "row " + Kind(n) + " | " + IntToStr(static_cast<long long>(paid[n])) + " | 643 | | " + kFeature + "\n";
    ok = WriteTable(rt.RefDir + "47_1.Dbf", kinds) &&
         WriteTable(rt.RefDir + "Currency.dbf", "field CODE C 3\nfield VNM C 3\nrow 643 | RUB\n") &&
         WriteTable(rt.RefDir + "GB_Plat.dbf", "field CODE C 2\nfield COD5 C 2\nfield MYCOUNTRY C 20\nrow " + kFeature + " | " + kFeature + " | RU\n") &&
         WriteTable(rt.RefDir + "Reg_TI.dbf", "field INN C 12\nfield ELS C 1\n") &&
         WriteTable(rt.RefDir + "sono.dbf", "field CODE C 4\nrow 7701\n");
    std::vector<std::string> paths = {folder + "docs/DBR.DBF", folder + "docs/DBRPLATR.DBF",
                                      folder + "docs/DBRPLATV.DBF", folder + "docs/DBRSUMPP.DBF"};
    ok = ok && WriteTable(paths[0], "field G141 C 12\nfield G147 C 9\nrow 5029876544 | 502901001\n") &&
         WriteTable(paths[1], platr) && WriteTable(paths[2], platv) && WriteTable(paths[3], sumpp);
    if (!ok) return;
    kind.Code = "GTD";
    doc.Kind = &kind;
    doc.KindCode = "GTD";
    doc.Tables = MakeOwned<TDBFBase>(rt);
    ok = doc.Tables->OpenTables(false, paths, "G32");
    rt.CheckState.StartDocument(&doc);
    BindGtdTables(unit, doc.Tables.get());
    info.DeclDate = "20.01.2026";
    unit.Info = &info;
    unit.Doc = &doc;
  }
  TRuntime rt;
  TDocInfo kind;
  TCheckDoc doc;
  TGtdUnit unit;
  TGtdInfo info;
  bool ok = false;
};

void BM_CheckBoxB(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  TPaymentDeclaration declaration(rows);
  if (!declaration.ok) {
    state.SkipWithError("the tables could not be written");
    return;
  }
  int findings = 0;
  for (auto _ : state) {
    declaration.doc.Errors.ClearDocErrors();
    declaration.rt.CheckState.CurrentTable = declaration.doc.Tables->MainTable();
    CheckBoxBGTD(declaration.rt, declaration.unit);
    findings = declaration.doc.Errors.DocErrorCount();
  }
  state.SetComplexityN(rows);
  state.counters["findings"] = findings;
  state.counters["us_per_row"] = benchmark::Counter(
      static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CheckBoxB)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

}  // namespace
