// The protocol window over large protocols: the kit's sample declaration made
// into a declaration of 999 goods items, checked with user criteria that fire
// on every goods item, until its protocol holds about 10,000 or 50,000
// findings; then
//   BM_CopySortedDocErrors   the landed sort of the protocol's findings;
//   BM_BuildErrorItems       the tree built over the sorted findings (group
//                            heads by key), each grouping; it must cost at
//                            most the sort;
//   BM_BuildErrorTree        the window's whole rebuild: sort, tree, indexes;
//   BM_ProtocolWindowDown    offscreen, the window showing 10,000 findings
//                            answers the Down key (one iteration: one key),
//                            and BM_ProtocolWindowOpen opens it (built
//                            with the windows only).
// Needs the built sample kit (<build>/samples).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/benchkit.h"
#include "checks/goods/frame/frame.h"
#include "core/files/fileio.h"
#include "core/files/inifile.h"
#include "core/findings/checkdoc.h"
#include "core/run/checkrun.h"
#include "core/run/progress.h"
#include "core/run/protocolview.h"
#include "core/startup/runtime.h"
#include "core/text/datetime.h"
#include "core/text/text.h"
#include "core/zorvel/docslist.h"
#include "core/zorvel/errcatalog.h"
#include "core/zorvel/zrvsetup.h"

#if FERIAN_BENCH_WINDOWS
#include <QApplication>
#include <QKeyEvent>
#include <QTreeView>

#include "ui/protocol/protocolform.h"
#include "tests/support/test_paths.h"
#endif

using namespace ferian;

namespace {

using bench::Declaration;
using bench::kKit;
using bench::WorkFolder;

constexpr int kGoodsCount = 999;

// The checked declaration with criteria enough for about `findings` findings:
// each criterion fires on every goods item, on a box of its own.
struct TCheckedDeclaration {
  explicit TCheckedDeclaration(int findings) {
    const std::string zorvel = kKit + "zorvel/";
    rt.ZrvPath = zorvel;
    rt.ZrvIniPath = zorvel + "Zrv.ini";
    rt.settings.RefFromZrvIni = true;
    ReadDeclProgramSettings(rt);
    rt.ParvekDir = std::string(FERIAN_SOURCE_DIR) + "/data/Parvek/";
    ReadErrorTexts(rt);
    ReadErrorLevels(rt);
    rt.clock.Fix(EncodeDate(2026, 1, 20) + EncodeTime(9, 0, 0, 0));
    LoadDocKinds(rt);
    rt.DocBaseDir = Declaration(kGoodsCount);
    const TDocInfo* gtd = rt.DocsList.FindDocKind("GTD");
    if (!gtd || !PrepareCheckDoc(rt, *gtd, nullptr, doc, 1)) return;
    rt.CheckState.StartDocument(doc.get());
    rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
    CheckGTDDocument(rt, *doc);
    const int own = doc->Errors.DocErrorCount();
    const char* const fields[] = {"G31_1", "G31_2", "G33", "G34", "G35", "G36", "G37", "G38", "G32_1", "G31_7"};
    std::string lines = "[UserErr.GTD]\r\n";
    for (int c = 0; c * kGoodsCount + own < findings; ++c) {
      const std::string field = fields[c % 10];
      lines += "DBRTOVAR." + field + "#" + IntToStr(c) + "=" + "Критерий пользователя "_w + IntToStr(c) + "|" +
               IntToStr(c % 3) + "|-1|DBRTOVAR.G32 > 0\r\n";
    }
    rt.UserErrFile = WorkFolder() + "UsrErrInf" + IntToStr(findings) + ".Chk";
    WriteFileAtomic(rt.UserErrFile, lines);
    ReadUserErrors(rt, {"GTD"}, std::make_unique<TIniFile>(rt.UserErrFile));
    doc->Errors.ClearDocErrors();
    rt.CheckAborted = false;
    CheckGTDDocument(rt, *doc);
    rt.CheckProgressForm.reset();
    ok = true;
  }
  TRuntime rt;
  std::unique_ptr<TCheckDoc> doc;
  bool ok = false;
};

TCheckedDeclaration& Checked(int findings) {
  static std::map<int, std::unique_ptr<TCheckedDeclaration>> made;
  auto& slot = made[findings];
  if (!slot) slot = std::make_unique<TCheckedDeclaration>(findings);
  return *slot;
}

bool Ready(benchmark::State& state, TCheckedDeclaration& c) {
  if (!c.ok) state.SkipWithError("the kit's declaration could not be checked (build the target samplekit)");
  return c.ok;
}

void BM_CopySortedDocErrors(benchmark::State& state) {
  TCheckedDeclaration& c = Checked(static_cast<int>(state.range(0)));
  if (!Ready(state, c)) return;
  std::vector<const TDocError*> sorted;
  for (auto _ : state) {
    sorted.clear();
    c.doc->Errors.CopySortedDocErrors(sorted, TSortOptions{});
    benchmark::DoNotOptimize(sorted.data());
  }
  state.counters["findings"] = static_cast<double>(sorted.size());
}
BENCHMARK(BM_CopySortedDocErrors)->Arg(10000)->Arg(50000)->ArgName("findings")->Unit(benchmark::kMillisecond);

void BM_BuildErrorItems(benchmark::State& state) {
  TCheckedDeclaration& c = Checked(static_cast<int>(state.range(0)));
  if (!Ready(state, c)) return;
  std::vector<const TDocError*> sorted;
  c.doc->Errors.CopySortedDocErrors(sorted, TSortOptions{});
  const int groupId = static_cast<int>(state.range(1));
  std::size_t items = 0;
  for (auto _ : state) {
    const std::vector<TErrorTreeItem> tree = BuildErrorItems(sorted, groupId);
    items = tree.size();
    benchmark::DoNotOptimize(tree.data());
  }
  state.counters["findings"] = static_cast<double>(sorted.size());
  state.counters["top_items"] = static_cast<double>(items);
}
BENCHMARK(BM_BuildErrorItems)
    ->ArgsProduct({{10000, 50000}, {0, 1, 2, 3}})
    ->ArgNames({"findings", "group"})
    ->Unit(benchmark::kMillisecond);

void BM_BuildErrorTree(benchmark::State& state) {
  TCheckedDeclaration& c = Checked(static_cast<int>(state.range(0)));
  if (!Ready(state, c)) return;
  TProtocolView view(c.rt, c.doc.get(), nullptr);
  view.ChooseDocument(0);
  for (auto _ : state) {
    view.BuildErrorTree();
    benchmark::DoNotOptimize(view.Tree.data());
  }
  state.counters["findings"] = static_cast<double>(view.ShownErrors.size());
}
BENCHMARK(BM_BuildErrorTree)->Arg(10000)->Arg(50000)->ArgName("findings")->Unit(benchmark::kMillisecond);

#if FERIAN_BENCH_WINDOWS
// One application object for the window benchmarks, offscreen.
QApplication& Application() {
  static int argc = 1;
  static char name[] = "bench_protocol_tree";
  static char* argv[] = {name, nullptr};
  if (!QApplication::instance()) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    new QApplication(argc, argv);  // lives until the program ends
  }
  return *static_cast<QApplication*>(QApplication::instance());
}

void BM_ProtocolWindowOpen(benchmark::State& state) {
  TCheckedDeclaration& c = Checked(10000);
  if (!Ready(state, c)) return;
  Application();
  c.rt.settings.GroupId = static_cast<int>(state.range(0));
  for (auto _ : state) {
    TProtocolForm form(c.rt, c.doc.get(), nullptr);
    form.resize(1000, 700);
    form.show();
    QApplication::processEvents();
  }
}
BENCHMARK(BM_ProtocolWindowOpen)->Arg(0)->Arg(3)->ArgName("group")->Unit(benchmark::kMillisecond);

void BM_ProtocolWindowDown(benchmark::State& state) {
  TCheckedDeclaration& c = Checked(10000);
  if (!Ready(state, c)) return;
  Application();
  c.rt.settings.GroupId = 0;
  TProtocolForm form(c.rt, c.doc.get(), nullptr);
  form.resize(1000, 700);
  form.show();
  QApplication::processEvents();
  for (auto _ : state) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(form.ErrorTreeView, &press);
    QApplication::processEvents();
  }
  state.counters["findings"] = static_cast<double>(form.View().ShownErrors.size());
  state.counters["shown_index"] = form.View().ShownErrorIndex;
}
// Fewer Downs than findings: every key moves to the next finding.
BENCHMARK(BM_ProtocolWindowDown)->Iterations(2000)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
