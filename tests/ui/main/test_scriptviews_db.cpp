// The views of data-aware controls offscreen: a form with a grid, an edit,
// a navigator and a lookup combo over a kit reference. The navigator's Next
// moves the edit and the grid, typing and Post change the data set's row,
// and the grid fetches its rows as it scrolls.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLineEdit>
#include <QPixmap>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>

#include "core/startup/runtime.h"
#include "script/bindings/dbcontrols.h"
#include "script/bindings/dbobjects.h"
#include "script/bindings/units.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/controls.h"
#include "script/engine/engine.h"
#include "tests/support/kit_table.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/qt_environment.h"
#include "ui/main/qtui.h"
#include "ui/main/scriptforms.h"

namespace ferian {
namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

using namespace script;
using namespace script::bindings;

TEST(ScriptDataViews, GridEditNavigatorAndLookupFollowTheDataSet) {
  ferian::testing::TempDir dir;
  TRuntime rt;
  TScriptEngine engine;
  StartBindingUnits(engine);
  RegisterLanguageBuiltins(engine, rt);
  engine.Components.Runtime = &rt;
  std::unique_ptr<TQtScriptForms> forms = UseQtScriptForms();
  const std::string file = dir.File("Currency.dbf");
  ASSERT_TRUE(ferian::testing::TKitTable::FromFile(std::string(FERIAN_SOURCE_DIR) + "/samples/zorvel/Ref/Currency.dbf.txt")
                  .WriteDbf(file));
  TScriptForm& form = ScriptApplication(engine).Insert(std::make_unique<TScriptForm>(engine, *engine.Classes.Find("TForm")));
  form.SetName("Form1");
  form.SetBounds(0, 0, 500, 400);
  auto& table = form.Insert(std::make_unique<TScriptTable>(engine, *engine.Classes.Find("TTable")));
  table.TableName = file;
  table.SetIndexFieldNames("VNM");
  auto& source = form.Insert(std::make_unique<TScriptDataSource>(engine, *engine.Classes.Find("TDataSource")));
  source.SetDataSet(&table);
  table.Open();
  auto control = [&](const char* cls, const char* name, int top, int height) -> TDbControl& {
    auto& c = form.Insert(std::make_unique<TDbControl>(engine, *engine.Classes.Find(cls)));
    c.SetName(name);
    c.SetParent(&form);
    c.SetBounds(8, top, 480, height);
    c.SetDataSource(&source);
    return c;
  };
  TDbControl& grid = control("TDBGrid", "Grid1", 8, 200);
  TDbControl& edit = control("TDBEdit", "Edit1", 216, 24);
  edit.DataField = "VNM";
  edit.DataChanged();
  TDbControl& navigator = control("TDBNavigator", "Nav1", 248, 28);
  TDbControl& lookup = control("TDBLookupComboBox", "Look1", 284, 24);
  lookup.SetDataSource(nullptr);
  lookup.SetListSource(&source);
  lookup.KeyField = "VNM";
  lookup.ListField = "NAME";
  form.Show();
  QWidget* window = forms->WindowOf(form);
  ASSERT_NE(window, nullptr);

  auto* table1 = forms->ViewOf(grid)->findChild<QTableView*>();
  auto* line = forms->ViewOf(edit)->findChild<QLineEdit*>();
  auto* next = forms->ViewOf(navigator)->findChild<QToolButton*>("nb2");
  auto* post = forms->ViewOf(navigator)->findChild<QToolButton*>("nb7");
  auto* combo = forms->ViewOf(lookup)->findChild<QComboBox*>();
  ASSERT_TRUE(table1 && line && next && post && combo);

  // The grid fetches a page, not every row, and no widget per row.
  QAbstractItemModel* model = table1->model();
  EXPECT_EQ(model->rowCount(), 100);
  EXPECT_EQ(table.RecordCount(), 182);
  EXPECT_TRUE(window->findChildren<QLineEdit*>().size() == 1);
  const std::string first = table.FieldByName("VNM").Text();
  EXPECT_EQ(FromQtText(line->text()), first);

  // Next moves the edit and the grid's current row.
  QTest::mouseClick(next, Qt::LeftButton);
  const std::string second = table.FieldByName("VNM").Text();
  EXPECT_NE(second, first);
  EXPECT_EQ(FromQtText(line->text()), second);
  EXPECT_EQ(table1->currentIndex().row(), 1);

  // Typing edits the record; Post keeps it in the data set's row.
  line->selectAll();
  QTest::keyClicks(line, "QQQ");
  EXPECT_EQ(table.State(), dsEdit);
  EXPECT_TRUE(post->isEnabled());
  QTest::mouseClick(post, Qt::LeftButton);
  EXPECT_EQ(table.State(), dsBrowse);
  EXPECT_EQ(table.RecordText(2, table.FieldByName("VNM").Index()), "QQQ");
  EXPECT_EQ(model->data(model->index(1, table.FieldByName("VNM").Index())).toString(), QString("QQQ"));

  // The grid scrolls to its end: the rows come as it goes.
  table1->scrollToBottom();
  while (model->canFetchMore(QModelIndex())) model->fetchMore(QModelIndex());
  EXPECT_EQ(model->rowCount(), 182);
  table.Last();
  EXPECT_EQ(table1->currentIndex().row(), 181);

  // The lookup combo lists the list source and shows the key's row.
  EXPECT_EQ(combo->count(), 182);
  lookup.SetKeyValue(Variant::Str("EUR"));
  EXPECT_EQ(combo->currentData().toString(), QString("EUR"));
  EXPECT_FALSE(window->grab().isNull());
  ScriptApplication(engine).FreeComponent(form);
}

}  // namespace
}  // namespace ferian
