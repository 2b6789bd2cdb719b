// The electronic view over a large declaration: a header, N goods items and
// five box-44 rows per goods item, laid out as the protocol window does it;
//   BM_LayoutDocStruct  the places of every record (children by key);
//   BM_PlainWalk        a plain walk over the same records reading the key
//                       and the fields the form shows: the layout should cost
//                       at most about three times this walk;
//   BM_VisiblePlaces    one scroll step of the viewer: the places meeting a
//                       window-sized view, found by binary search (flat in N).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchkit.h"
#include "core/dbf/dbf.h"
#include "core/dbf/dbfbase.h"
#include "core/dbf/dbfkit.h"
#include "core/files/fileio.h"
#include "core/run/docview.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"
#include "core/zorvel/docslist.h"

using namespace ferian;

namespace {

const char* const kDcf = R"(
[GTDVIEW.Header]
MainBlock = goods

[GTDVIEW.Files]
MAIN=dhead.dbf
GOODS[G32]=dbr2.dbf
G44[G32]=dbr44.dbf
)";

const char* const kForm = R"(
[MAIN]
600X100 `Header
DATA 10 10 100 20 G071
DATA 120 10 100 20 G072
/
[main\GOODS]
600x50 `Item %D
DATA 10 5 50 20 G32
DATA 70 5 50 20 G33
DATA 130 5 200 20 G312
/
[GOODS\G44]
600X30 `Documents
DATA 10 5 80 20 G441
DATA 100 5 200 20 G442
/
)";

struct TSet {
  std::string folder;
  std::vector<std::string> files;
};

bool WriteTable(const std::string& path, const std::string& description) {
  std::string bytes, error;
  if (!BuildDbfFromText(description, bytes, error) || !WriteFileAtomic(path, bytes)) {
    std::fprintf(stderr, "benchmark: %s: %s\n", path.c_str(), error.c_str());
    return false;
  }
  return true;
}

// The tables of a declaration of n goods items, made once per n.
const TSet& Declaration(int n) {
  static std::map<int, TSet> made;
  auto it = made.find(n);
  if (it != made.end()) return it->second;
  TSet set;
  set.folder = bench::WorkFolder() + "view" + IntToStr(n) + "/";
  ForceDirectories(set.folder);
  std::string head = "field G071 C 8\nfield G072 C 10\nrow 10130010 | 01.12.2026\n";
  std::string goods = "field G32 N 5\nfield G33 C 10\nfield G312 C 100\n";
  std::string docs = "field G32 N 5\nfield G441 C 5\nfield G442 C 50\n";
  for (int i = 1; i <= n; ++i) {
    goods += "row " + IntToStr(i) + " | 8471300000 | goods item " + IntToStr(i) + "\n";
    for (int d = 1; d <= 5; ++d)
      docs += "row " + IntToStr(i) + " | 0" + IntToStr(d) + "011 | document " + IntToStr(i * 10 + d) + "\n";
  }
  for (const auto& [name, text] : {std::pair<std::string, std::string>{"DHEAD.DBF", head},
                                   {"DBR2.DBF", goods}, {"DBR44.DBF", docs}}) {
    WriteTable(set.folder + name, text);
    set.files.push_back(set.folder + name);
  }
  return made[n] = set;
}

struct TViewFixture {
  TRuntime rt;
  TDBFBase tables{rt};
  TDocStruct ds;
  explicit TViewFixture(int n) {
    TDocInfo gtd;
    gtd.Code = "GTD";
    gtd.Files = {"DHEAD.DBF", "DBR2.DBF", "DBR44.DBF"};
    gtd.ArmShowId = "GTDVIEW";
    rt.DocsList.Kinds = {gtd};
    const TSet& set = Declaration(n);
    tables.OpenTables(false, set.files, "");
    const std::vector<std::string> form = SplitFileLines(kForm);
    ds.LoadDocStruct(rt, SplitFileLines(kDcf), "GTD", 100, 100, &form);
  }
};

void BM_LayoutDocStruct(benchmark::State& state) {
  TViewFixture f(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    LayoutDocStruct(f.ds, f.tables, 100);
    benchmark::DoNotOptimize(f.ds.Places.size());
  }
  state.counters["places"] = static_cast<double>(f.ds.Places.size());
}
BENCHMARK(BM_LayoutDocStruct)->Arg(333)->Arg(999)->Arg(9990)->Unit(benchmark::kMillisecond);

void BM_PlainWalk(benchmark::State& state) {
  TViewFixture f(static_cast<int>(state.range(0)));
  const char* const fields[][3] = {{"G071", "G072", nullptr}, {"G32", "G33", "G312"}, {"G32", "G441", "G442"}};
  for (auto _ : state) {
    std::size_t total = 0;
    int t = 0;
    for (const std::string& file : Declaration(static_cast<int>(state.range(0))).files) {
      TDBFFile* table = f.tables.FindTable(ExtractFileName(file));
      if (table == nullptr) continue;
      for (int r = 1; r <= table->RecordCount(); ++r) {
        table->GoToRecord(r);
        for (const char* field : fields[t])
          if (field != nullptr) total += table->GetFieldText(field).size();
      }
      ++t;
    }
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_PlainWalk)->Arg(333)->Arg(999)->Arg(9990)->Unit(benchmark::kMillisecond);

void BM_VisiblePlaces(benchmark::State& state) {
  TViewFixture f(static_cast<int>(state.range(0)));
  LayoutDocStruct(f.ds, f.tables, 100);
  const std::int32_t height = PageHeight(f.ds, 100);
  std::int32_t top = 0;
  for (auto _ : state) {
    top = (top + 8 * 37) % height;
    benchmark::DoNotOptimize(VisiblePlaces(f.ds, top, 800, 100));
  }
}
BENCHMARK(BM_VisiblePlaces)->Arg(999)->Arg(9990);

}  // namespace
