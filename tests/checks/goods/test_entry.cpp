#include <gtest/gtest.h>

#include "checklib/declaration/holders.h"
#include "checklib/online/onlinestate.h"
#include "checks/goods/frame/frame.h"
#include "checks/goods/register.h"
#include "core/refs/refdb.h"
#include "core/run/checkdriver.h"
#include "core/startup/settings.h"
#include "core/run/progress.h"
#include "tests/checks/goods/goods_fixture.h"

using namespace ferian;
using namespace ferian::testing;

namespace {

class EntryTest : public GoodsFixture {
 protected:
  EntryTest() {
    SubTable("DBRTOVAR.DBF", "field G32 N 3\nfield G33 C 10\nrow 1 | 1\nrow 2 | 2\nrow 3 | 3\n");
    SubTable("DBRTOVG.DBF", "field G32 N 3\nrow 1\nrow 2\n");
    SubTable("DBRTECHD.DBF",
             "field G32 N 3\nfield G441 C 5\nfield G442 C 10\nfield G443 D\n"
             "row 1 | 02015 | A | 01.01.2026\nrow 2 | 02015 | B | 01.01.2026\n");
    SubTable("DBRDOG.DBF", "field G32 N 3\nrow 1\nrow 1\nrow 1\n");  // not counted
  }
  void Run() {
    Open();
    rt.CheckProgressForm = std::make_unique<TCheckForm>(rt);
    MarkLog();
    RegisterGoodsDeclarationChecks(rt);
    const TDocChecker* checker = rt.Checkers.Find("GTD");
    ASSERT_NE(checker, nullptr);
    (*checker)(rt, doc);
  }
};

}  // namespace

TEST_F(EntryTest, GaugeCountsGoodsAndSubTableRows) {
  Run();
  EXPECT_EQ(rt.CheckProgressForm->GaugeMax(), 93);
  EXPECT_NE(NewLog().find("Всего проверяемых граф по всем товарам :93\r\n"_w), std::string::npos);
  EXPECT_EQ(rt.CheckProgressForm->Label2(), std::string("НЕИЗВЕСТНЫЙ"_w));
}

TEST_F(EntryTest, TablesAbsentFromTheSetCountNothing) {
  subTables.clear();
  Run();
  EXPECT_EQ(rt.CheckProgressForm->GaugeMax(), 29);
}

TEST_F(EntryTest, TransportDocumentsCountedOnlyWithPrefNS44) {
  Open();
  struct Case {
    bool prefNs44;
    bool documents;
    int count;
  } cases[] = {{false, true, 1}, {true, true, 2}, {true, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prefNs44);
    if (!c.documents) {
      subTables.erase("DBRTECHD.DBF");
      Open();
    }
    rt.GTDSetup.PrefNS44 = c.prefNs44;
    TGtdUnit prepared;
    PrepareGtdUnit(rt, doc, prepared);
    EXPECT_EQ(prepared.TransportDocCount, c.count);
  }
}

TEST_F(EntryTest, ProcedureChosenByTheBoxesWithTheConditionEvaluator) {
  AddRegime("Выпуск"_w, "QV_ИМ40"_w, "1_1=ИМ,1_1=ИМ"_w);
  AddRegime("Экспорт"_w, "QV_ЭК10"_w, "1_1=ЭК"_w);
  AddRegime("Неизвестно"_w, "QV_ZZ"_w, "NOSUCH_7=1|=|&&");  // operands that cannot be evaluated
  Open();
  TGtdUnit prepared;
  PrepareGtdUnit(rt, doc, prepared);
  ASSERT_NE(prepared.ChosenRegime, nullptr);
  EXPECT_EQ(prepared.ChosenRegime->Key, std::string("QV_ИМ40"_w));
  ASSERT_NE(GtdInfoOf(doc), nullptr);
  EXPECT_EQ(prepared.Info, GtdInfoOf(doc));
}

namespace {

// The declaration database of the test: counts the loads of the register.
struct TCountingDeclDatabase : TDisconnectedDeclDatabase {
  int* loads;
  explicit TCountingDeclDatabase(int* counter) : loads(counter) {}
  void LoadRoisMarks(TRuntime&, TRoisMarks& marks) override {
    ++*loads;
    marks = TRoisMarks{};
    marks.Entries.resize(1);
  }
};

}  // namespace

// The registry caches and failure flags of the online checks live for one
// declaration: what an earlier declaration left is gone when the check
// starts, and what this one gathers is released when it ends.
TEST_F(EntryTest, RegistryStateLivesForOneDeclaration) {
  TRegistryRunState& registry = RegistryRunState(rt);
  registry.RegistryFailed[kRegistryCertificates] = true;
  registry.RegistryCache["RU C-DE.AB12.B.00001|01.01.2026"] = TRegistryCacheEntry{1, "01.01.2026", "", "", nullptr};
  registry.CertBodyCache["AB12"] = 1;
  Run();
  EXPECT_FALSE(registry.RegistryFailed[kRegistryCertificates]);
  EXPECT_TRUE(registry.RegistryCache.empty());
  EXPECT_TRUE(registry.CertBodyCache.empty());
}

// The driver loads the intellectual-property register from the declaration
// database before the goods loop, only while CheckROIS is on.
TEST_F(EntryTest, RegisterLoadedOnlyWithCheckROIS) {
  int loads = 0;
  rt.DeclDatabase = std::make_unique<TCountingDeclDatabase>(&loads);
  for (const bool checkRois : {true, false}) {
    rt.settings.CheckROIS = checkRois;
    loads = 0;
    Run();
    EXPECT_EQ(loads, checkRois ? 1 : 0) << checkRois;
  }
}
