// An inventory of a goods declaration with N rows reconciled against the
// declaration's N/2 box-44 documents: mixed (half of them listed, a tenth
// listed by their number alone, some by a number two rows share, the rest
// not at all) or listed (every row names a document of box 44, each
// document listed twice; checked with and without the declaration's table
// of box-44 documents, so that the difference is the reconciliation), then
//   BM_ReconcileInventory  CheckOPNDocument on the inventory: the row rules
//                          and the search of every box-44 document among
//                          the rows;
//   BM_ReconcileAlone      ReconcileInventoryDocsOPN alone on the unit the
//                          entry sets up (the set-up outside the timing):
//                          the row rules and parts A, B and C.
// The tables of those inventories hold only the fields the rows name: the
// declaration's header lacks the box-54 fields, so the check searches the
// rows for the text a missing field reads as and records one finding (the
// contract "NOT_FOUND"), and the rows and documents lack FileName, G4403 and
// G44DD. Complete: the listed inventory with every field the check reads,
// the signatory's passport in box 54 and listed as the last row (no finding).
// The budget: an inventory of 20,000 rows is checked in under a second, and
// the time grows linearly with N (us_per_row about the same at 2,000 and
// 20,000 rows).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/benchkit.h"
#include "checklib/declaration/holders.h"
#include "checks/other/opn/opn.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/findings/checkdoc.h"
#include "core/startup/runtime.h"
#include "core/startup/startup.h"
#include "core/text/datetime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"

using namespace ferian;

namespace {

bool WriteTable(const std::string& path, const std::string& description) {
  std::string bytes, error;
  if (!BuildDbfFromText(description, bytes, error)) return false;
  ForceDirectories(ExtractFilePath(path));
  return WriteFileAtomic(path, bytes);
}

std::string Code(int n) {
  return n % 2 == 0 ? "03011" : "04021";
}

// The inventory of rows documents and its goods declaration.
struct TInventory {
  // listed: every row names a box-44 document with its code, number and
  // date (no finding); otherwise the mixed inventory described above.
  // withBox44: the declaration has its table of box-44 documents.
  // complete: see above (listed only).
  TInventory(int rows, bool listed, bool withBox44, bool complete = false) {
    const std::string folder =
        bench::WorkFolder() + "opn" + IntToStr(rows) + (listed ? "l" : "m") + (complete ? "c" : "") + "/";
    rt.RefDir = folder + "ref/";
    rt.clock.Fix(EncodeDate(2026, 1, 20) + EncodeTime(9, 0, 0, 0));
    std::string rowTable =
        "field TLIST C 5\nfield LRAZDEL C 1\nfield LREC C 6\nfield G441 C 5\nfield G442 C 30\nfield G443 D\n"
        "field G444 C 30\n";
    std::string techTable = "field G32 N 5\nfield G441 C 5\nfield G442 C 30\nfield G443 D\nfield G444 C 30\n";
    // The fields a complete table holds besides; every row of it leaves them empty.
    const std::string rowsMore = complete ? " | " : "", docsMore = complete ? " |  | " : "";
    if (complete) {
      rowTable += "field FILENAME C 100\n";
      techTable += "field G4403 C 1\nfield G44DD C 10\n";
    }
    const int docs = rows / 2;
    for (int d = 0; d < docs; ++d) {
      const std::string number = "N" + IntToStr(d);
      techTable += "row " + IntToStr(d / 5 + 1) + " | " + Code(d) + " | " + number + " | 05.01.2026 | DOC" +
                   docsMore + "\n";
    }
    for (int r = 0; r < rows && listed; ++r) {
      const int d = r % docs;
      rowTable += "row 1 | 1 | " + IntToStr(r + 1) + " | " + Code(d) + " | N" + IntToStr(d) +
                  " | 05.01.2026 | DOC" + IntToStr(r / docs) + rowsMore + "\n";
    }
    if (complete) {
      // The passport is a document of box 44 as well.
      rowTable += "row 1 | 1 | " + IntToStr(rows + 1) + " | 11001 | 45 01 123456 | 01.02.2010 | " +
                  "ПАСПОРТ"_w + rowsMore + "\n";
      techTable += std::string("row 1 | 11001 | 45 01 123456 | 01.02.2010 | ") + "ПАСПОРТ"_w + docsMore + "\n";
    }
    // The signatory's passport; no document of authority, no contract.
    const std::string header =
        complete ? std::string(
                       "field G54521 C 10\nfield G54522 C 20\nfield G5451A C 30\nfield G5453 D\n"
                       "field G5443 C 50\nfield G5444 C 10\nfield G5445 D\nfield G5411 C 30\n"
                       "field G5411D D\nrow 45 01 | 123456 | ") +
                       "ПАСПОРТ"_w + " | 01.02.2010 |  |  |  |  | \n"
                 : "field G5444 C 10\nrow \n";
    for (int r = 0; r < rows && !listed; ++r) {
      const int d = r % docs;
      std::string number = "R" + IntToStr(r);
      std::string date = "06.01.2026";
      if (r < docs / 2) {
        number = "N" + IntToStr(d);  // listed with its code, number and date
        date = "05.01.2026";
      } else if (r < docs / 2 + docs / 10) {
        number = "N" + IntToStr(d);  // listed by its number alone
      } else if (r < docs / 2 + docs / 5) {
        number = "N" + IntToStr(docs / 2 + docs / 10 + (r - docs / 2 - docs / 10) / 2);  // two rows share it
      }
      rowTable +=
          "row 1 | 1 | " + IntToStr(r + 1) + " | " + Code(r) + " | " + number + " | " + date + " | DOC\n";
    }
    std::vector<std::string> paths = {folder + "docs/DCLLIST.DBF", folder + "docs/DCLLISTL.DBF",
                                      folder + "docs/DCLLISTD.DBF"};
    mainPaths = {folder + "main/DBR.DBF", folder + "main/DBRTECHD.DBF"};
    ok = WriteTable(rt.RefDir + "doc_44.dbf",
                    "field COD5 C 5\nfield VID C 20\nrow 03011 | A\nrow 04021 | B\n" +
                        std::string(complete ? "row 11001 | P\n" : "")) &&
         WriteTable(paths[0], "field HLIST C 5\nrow 1\n") &&
         WriteTable(paths[1], "field TLIST C 5\nfield L52 C 10\nrow 1 | 1\n") &&
         WriteTable(paths[2], rowTable) && WriteTable(mainPaths[0], header) &&
         WriteTable(mainPaths[1], techTable);
    kind.Code = "OPN";
    for (const char* box : {"HOMEP", "NGTD", "1", "2", "4", "5", "REC", "CODE", "DOC"})
      kind.Boxes.push_back({box, "", ""});
    bench::AddDefaultRegime(kind);
    mainKind.Code = "GTD";
    this->paths = paths;
    if (!withBox44) mainPaths.pop_back();
  }

  // A fresh context of the inventory and of its declaration.
  void Open() {
    rt.CheckState.StartDocument(nullptr);
    doc = std::make_unique<TCheckDoc>();
    main = std::make_unique<TCheckDoc>();
    main->Kind = &mainKind;
    main->KindCode = "GTD";
    main->Tables = MakeOwned<TDBFBase>(rt);
    ok = ok && main->Tables->OpenTables(false, mainPaths, "G32");
    auto info = std::make_unique<TGtdInfo>();
    info->DeclDate = "20.01.2026";
    main->Holder = std::move(info);
    doc->Kind = &kind;
    doc->KindCode = "OPN";
    doc->Parent = main.get();
    doc->Tables = MakeOwned<TDBFBase>(rt);
    ok = ok && doc->Tables->OpenTables(false, paths, "");
    rt.CheckState.StartDocument(doc.get());
  }

  TRuntime rt;
  TDocInfo kind, mainKind;
  std::unique_ptr<TCheckDoc> main, doc;
  std::vector<std::string> paths, mainPaths;
  bool ok = false;
};

void BM_ReconcileInventory(benchmark::State& state) {
  TuneHeapForRun();  // the program's own heap settings
  TInventory inventory(static_cast<int>(state.range(0)), state.range(1) != 0, state.range(2) != 0);
  int findings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    inventory.Open();
    state.ResumeTiming();
    CheckOPNDocument(inventory.rt, *inventory.doc);
    findings = inventory.doc->Errors.DocErrorCount();
  }
  if (!inventory.ok) state.SkipWithError("the tables were not made");
  state.counters["findings"] = findings;
  state.counters["us_per_row"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_ReconcileAlone(benchmark::State& state) {
  TuneHeapForRun();  // the program's own heap settings
  TInventory inventory(static_cast<int>(state.range(0)), state.range(1) != 0, true, state.range(2) != 0);
  int findings = 0;
  for (auto _ : state) {
    state.PauseTiming();
    inventory.Open();
    TOPNUnit unit;
    PrepareOPNUnit(inventory.rt, *inventory.doc, unit);
    unit.Info->DeclDate = "20.01.2026";
    const std::string listNumber = FieldOPN(unit.InventoryHeader, "Hlist");
    state.ResumeTiming();
    ReconcileInventoryDocsOPN(inventory.rt, unit, listNumber);
    findings = inventory.doc->Errors.DocErrorCount();
  }
  if (!inventory.ok) state.SkipWithError("the tables were not made");
  state.counters["findings"] = findings;
  state.counters["us_per_row"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

}  // namespace

// Arguments: rows, listed (1) or mixed (0), with (1) or without (0) the
// declaration's box-44 documents.
BENCHMARK(BM_ReconcileInventory)
    ->Args({2000, 0, 1})
    ->Args({20000, 0, 1})
    ->Args({2000, 1, 1})
    ->Args({2000, 1, 0})
    ->Args({20000, 1, 1})
    ->Args({20000, 1, 0})
    ->Unit(benchmark::kMillisecond);
// Arguments: rows, listed (1) or mixed (0), complete tables (1; listed only).
BENCHMARK(BM_ReconcileAlone)
    ->Args({2000, 0, 0})
    ->Args({20000, 0, 0})
    ->Args({2000, 1, 0})
    ->Args({20000, 1, 0})
    ->Args({2000, 1, 1})
    ->Args({20000, 1, 1})
    ->Unit(benchmark::kMillisecond);
