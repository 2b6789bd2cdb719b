// The views of data-aware controls offscreen: a form with a grid, an edit,
// a navigator and a lookup combo over a kit reference. The navigator's Next
// moves the edit and the grid, typing and Post change the data set's row,
// and the grid fetches its rows as it scrolls. A memo, an image, a check
// box, a radio group, a list box, a label, a combo box and a lookup list
// over a query of a small SQLite file show the current record, follow the
// query and store what a person does.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <string>

#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "db/connect/connectinfo.h"
#include "db/connect/dbconnection.h"
#include "db/connect/vorndm.h"
#include "script/bindings/dbcontrols.h"
#include "script/bindings/dbobjects.h"
#include "script/bindings/strings.h"
#include "script/bindings/units.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/controls.h"
#include "script/engine/engine.h"
#include "script/engine/runner.h"
#include "tests/support/kit_table.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/qt_environment.h"
#include "ui/main/qtui.h"
#include "ui/main/scriptforms.h"
#include "tests/support/test_paths.h"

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

// A tiny picture of one colour, as PNG bytes.
std::string Png(Qt::GlobalColor colour) {
  QImage image(4, 3, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

std::string Hex(const std::string& bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())).toHex().toStdString();
}

// A form with a memo, an image, a check box, a radio group and a list box
// over a query of three cards: the first and second filled, the third empty
// but for an unreadable picture.
class DataControlViews : public ::testing::Test {
 protected:
  DataControlViews() {
    StartBindingUnits(engine);
    RegisterLanguageBuiltins(engine, rt);
    engine.Components.Runtime = &rt;
    auto info = std::make_unique<db::TConnectInfo>(rt, nullptr, false);
    info->DBType = db::dbSqlite;
    info->DBFile = dir.File("cards.db");
    auto c = db::CreateDbConnection(db::TDbEngine::SQLite);
    db::TDbOpenParams p;
    p.Engine = db::TDbEngine::SQLite;
    p.File = info->DBFile;
    p.CreateFile = true;
    c->Open(p);
    c->Execute(
        "CREATE TABLE cards (id INTEGER, notes TEXT, pic BLOB, kind VARCHAR(2), ok BOOLEAN, colour "
        "VARCHAR(10))");
    c->Execute("INSERT INTO cards VALUES (1, 'first line' || char(13, 10) || 'second', X'" +
               Hex(Png(Qt::red)) + "', 'B', 1, 'green')");
    c->Execute("INSERT INTO cards VALUES (2, 'other', X'" + Hex(Png(Qt::blue)) + "', 'C', 0, 'red')");
    c->Execute("INSERT INTO cards VALUES (3, NULL, X'00010203', NULL, NULL, NULL)");
    c->Execute("CREATE TABLE kinds (code VARCHAR(2), title VARCHAR(10))");
    c->Execute("INSERT INTO kinds VALUES ('A', 'Alpha'), ('B', 'Beta'), ('C', 'Gamma')");
    c->Close();
    rt.Service<db::TSqlConnections>().DeclConnection = std::move(info);

    form = &ScriptApplication(engine).Insert(
        std::make_unique<TScriptForm>(engine, *engine.Classes.Find("TForm")));
    form->SetName("Form1");
    form->SetBounds(0, 0, 500, 640);
    query = &form->Insert(std::make_unique<TScriptQuery>(engine, *engine.Classes.Find("TQuery")));
    query->SetName("Query1");
    query->Sql().SetText("SELECT id, notes, pic, kind, ok, colour FROM cards ORDER BY id");
    source = &form->Insert(std::make_unique<TScriptDataSource>(engine, *engine.Classes.Find("TDataSource")));
    source->SetName("Source1");
    source->SetDataSet(query);
    query->Open();
    kinds = &form->Insert(std::make_unique<TScriptQuery>(engine, *engine.Classes.Find("TQuery")));
    kinds->Sql().SetText("SELECT code, title FROM kinds ORDER BY code");
    kindSource =
        &form->Insert(std::make_unique<TScriptDataSource>(engine, *engine.Classes.Find("TDataSource")));
    kindSource->SetDataSet(kinds);
    kinds->Open();
    memo = &Control("TDBMemo", "Memo1", "NOTES", 8, 80);
    image = &Control("TDBImage", "Image1", "PIC", 96, 40);
    check = &Control("TDBCheckBox", "Check1", "OK", 144, 24);
    check->SetCaption("Paid");
    radio = &Control("TDBRadioGroup", "Radio1", "KIND", 176, 90);
    radio->SetCaption("Kind");
    for (const char* item : {"Alpha", "Beta", "Gamma"}) radio->Items().Add(item);
    for (const char* value : {"A", "B", "C"}) radio->Values().Add(value);
    list = &Control("TDBListBox", "List1", "COLOUR", 274, 90);
    for (const char* item : {"red", "green", "blue"}) list->Items().Add(item);
    label = &Control("TDBText", "Text1", "COLOUR", 372, 20);
    combo = &Control("TDBComboBox", "Combo1", "COLOUR", 400, 24);
    for (const char* item : {"red", "green", "blue"}) combo->Items().Add(item);
    lookup = &Control("TDBLookupListBox", "Lookup1", "KIND", 432, 90);
    lookup->SetListSource(kindSource);
    lookup->KeyField = "CODE";
    lookup->ListField = "TITLE";
    lookup->Invalidate();
    grid = &Control("TDBGrid", "Grid1", "", 530, 100);
    form->Show();
    window = forms->WindowOf(*form);
    text = forms->ViewOf(*memo)->findChild<QPlainTextEdit*>();
    picture = forms->ViewOf(*image)->findChild<QWidget*>();
    box = forms->ViewOf(*check)->findChild<QCheckBox*>();
    group = forms->ViewOf(*radio)->findChild<QGroupBox*>();
    lines = forms->ViewOf(*list)->findChild<QListWidget*>();
    shown = forms->ViewOf(*label)->findChild<QLabel*>();
    choice = forms->ViewOf(*combo)->findChild<QComboBox*>();
    titles = forms->ViewOf(*lookup)->findChild<QListWidget*>();
  }
  ~DataControlViews() override {
    if (form) ScriptApplication(engine).FreeComponent(*form);
    rt.DropService<db::TSqlConnections>();
  }

  TDbControl& Control(const char* cls, const char* name, const char* field, int top, int height) {
    auto& c = form->Insert(std::make_unique<TDbControl>(engine, *engine.Classes.Find(cls)));
    c.SetName(name);
    c.SetParent(form);
    c.SetBounds(8, top, 300, height);
    c.DataField = field;
    c.SetDataSource(source);
    return c;
  }
  // The colour the image view shows at its top left corner.
  QColor ImageColour() const { return picture->grab().toImage().pixelColor(1, 1); }
  QRadioButton* Button(int index) const {
    return group->findChild<QRadioButton*>(QString("Radio1_%1").arg(index));
  }
  int CheckedButton() const {
    for (int i = 0; i < 3; ++i)
      if (Button(i) && Button(i)->isChecked()) return i;
    return -1;
  }
  std::string Stored(int recNo, const char* field) const {
    return query->RecordText(recNo, query->FieldByName(field).Index());
  }
  void RunScript(std::vector<std::string> script) {
    THalComp& comp = form->Insert(std::make_unique<THalComp>(engine));
    comp.SetScript(std::move(script));
    Variant value;
    comp.EvaluateScript(value);
    form->FreeComponent(comp);
  }

  ferian::testing::TempDir dir;
  TRuntime rt;
  TScriptEngine engine;
  std::unique_ptr<TQtScriptForms> forms = UseQtScriptForms();
  TScriptForm* form = nullptr;
  TScriptQuery* query = nullptr;
  TScriptDataSource* source = nullptr;
  TScriptQuery* kinds = nullptr;
  TScriptDataSource* kindSource = nullptr;
  TDbControl *memo = nullptr, *image = nullptr, *check = nullptr, *radio = nullptr, *list = nullptr;
  TDbControl *label = nullptr, *combo = nullptr, *lookup = nullptr, *grid = nullptr;
  QWidget* window = nullptr;
  QPlainTextEdit* text = nullptr;
  QWidget* picture = nullptr;
  QCheckBox* box = nullptr;
  QGroupBox* group = nullptr;
  QListWidget* lines = nullptr;
  QLabel* shown = nullptr;
  QComboBox* choice = nullptr;
  QListWidget* titles = nullptr;
};

TEST_F(DataControlViews, EachShowsItsFieldOfTheCurrentRecordAndFollowsTheQuery) {
  ASSERT_TRUE(window && text && picture && box && group && lines && shown && choice && titles);
  EXPECT_EQ(query->FieldByName("PIC").DataType, ftBlob);
  struct TCase {
    const char* Memo;
    QColor Image;
    Qt::CheckState Check;
    int Radio;
    int List;
    const char* Colour;
    int Lookup;
  };
  const TCase cases[] = {{"first line\nsecond", QColor(Qt::red), Qt::Checked, 1, 1, "green", 1},
                         {"other", QColor(Qt::blue), Qt::Unchecked, 2, 0, "red", 2},
                         // Empty fields: nothing checked, the check box grayed, the unreadable picture none.
                         {"", QColor(), Qt::PartiallyChecked, -1, -1, "", -1}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Memo);
    EXPECT_EQ(text->toPlainText(), QString(c.Memo));
    if (c.Image.isValid())
      EXPECT_EQ(ImageColour(), c.Image);
    else
      EXPECT_TRUE(ImageColour() != QColor(Qt::red) && ImageColour() != QColor(Qt::blue));
    EXPECT_EQ(box->checkState(), c.Check);
    EXPECT_EQ(CheckedButton(), c.Radio);
    EXPECT_EQ(lines->currentRow(), c.List);
    EXPECT_EQ(shown->text(), QString(c.Colour));
    EXPECT_EQ(choice->currentText(), QString(c.Colour));
    EXPECT_EQ(titles->count(), 3);
    EXPECT_EQ(titles->currentRow(), c.Lookup);
    query->Next();
  }
  // Back to the first record by the data set's own moves.
  query->First();
  EXPECT_EQ(ImageColour(), QColor(Qt::red));
  EXPECT_EQ(CheckedButton(), 1);
  EXPECT_FALSE(window->grab().isNull());
}

TEST_F(DataControlViews, WhatAPersonDoesGoesToTheRecord) {
  ASSERT_TRUE(text && picture && box && group && lines);
  // Typing in the memo puts the query into edit mode; lines end in CR LF.
  text->moveCursor(QTextCursor::End);
  QTest::keyClick(text, Qt::Key_Return);
  QTest::keyClicks(text, "third");
  EXPECT_EQ(query->State(), dsEdit);
  EXPECT_EQ(query->FieldByName("NOTES").Text(), "first line\r\nsecond\r\nthird");
  // A click on a radio button stores the button's value; on an item of the
  // list, the item; on the check box, ValueUnchecked.
  QTest::mouseClick(Button(0), Qt::LeftButton, {}, QPoint(4, Button(0)->height() / 2));
  EXPECT_EQ(query->FieldByName("KIND").Text(), "A");
  lines->setCurrentRow(2);
  EXPECT_EQ(query->FieldByName("COLOUR").Text(), "blue");
  EXPECT_EQ(choice->currentText(), QString("blue"));
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
  EXPECT_EQ(query->FieldByName("OK").Text(), "False");
  EXPECT_EQ(box->checkState(), Qt::Unchecked);
  // The lookup list sets the key; the radio group and the label follow.
  titles->setCurrentRow(2);
  EXPECT_EQ(query->FieldByName("KIND").Text(), "C");
  EXPECT_EQ(CheckedButton(), 2);
  titles->setCurrentRow(0);
  EXPECT_EQ(query->FieldByName("KIND").Text(), "A");
  // A typed colour in the combo box goes to the field as typed; a chosen
  // item too.
  choice->lineEdit()->selectAll();
  QTest::keyClicks(choice->lineEdit(), "teal");
  EXPECT_EQ(query->FieldByName("COLOUR").Text(), "teal");
  EXPECT_EQ(shown->text(), QString("teal"));
  EXPECT_EQ(lines->currentRow(), -1);
  QTest::keyClick(choice, Qt::Key_Up);
  EXPECT_EQ(query->FieldByName("COLOUR").Text(), "green");
  EXPECT_EQ(lines->currentRow(), 1);
  // A picture pasted into the image is stored as PNG.
  QImage green(2, 2, QImage::Format_RGB32);
  green.fill(Qt::green);
  QGuiApplication::clipboard()->setImage(green);
  picture->setFocus();
  QTest::keyClick(picture, Qt::Key_V, Qt::ControlModifier);
  QImage stored;
  const std::string bytes = query->FieldByName("PIC").Text();
  ASSERT_TRUE(
      stored.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<int>(bytes.size())));
  EXPECT_EQ(stored.pixelColor(0, 0), QColor(Qt::green));
  EXPECT_EQ(ImageColour(), QColor(Qt::green));
  query->Post();
  EXPECT_EQ(Stored(1, "NOTES"), "first line\r\nsecond\r\nthird");
  EXPECT_EQ(Stored(1, "KIND"), "A");
  EXPECT_EQ(Stored(1, "COLOUR"), "green");
  EXPECT_EQ(Stored(1, "OK"), "False");
  EXPECT_EQ(Stored(1, "PIC"), bytes);
  // Delete clears the picture.
  picture->setFocus();
  QTest::keyClick(picture, Qt::Key_Delete);
  EXPECT_TRUE(query->FieldByName("PIC").IsNull());
  query->Cancel();
  EXPECT_EQ(ImageColour(), QColor(Qt::green));
}

TEST_F(DataControlViews, ScriptPropertiesReachTheWidgetsAndReadOnlyKeepsTheRecord) {
  ASSERT_TRUE(text && picture && box && group && lines);
  RunScript({"begin", "  Radio1.Caption := 'Sort';", "  Radio1.Columns := 3;",
             "  Radio1.Items[2] := 'Third';", "  List1.Items[0] := 'crimson';",
             "  Check1.Caption := 'Settled';", "  Memo1.WordWrap := False;", "  Memo1.ScrollBars := 3;",
             "  Image1.Stretch := True;", "  Memo1.ReadOnly := True;", "  Radio1.ReadOnly := True;", "end."});
  EXPECT_EQ(group->title(), QString("Sort"));
  EXPECT_EQ(Button(2)->text(), QString("Third"));
  // Three columns: the buttons side by side.
  QCoreApplication::processEvents();
  EXPECT_EQ(Button(0)->y(), Button(2)->y());
  EXPECT_LT(Button(0)->x(), Button(2)->x());
  EXPECT_EQ(lines->item(0)->text(), QString("crimson"));
  EXPECT_EQ(box->text(), QString("Settled"));
  EXPECT_EQ(text->lineWrapMode(), QPlainTextEdit::NoWrap);
  EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_TRUE(text->isReadOnly());
  // The stretched picture fills the view.
  EXPECT_EQ(picture->grab().toImage().pixelColor(picture->width() - 2, picture->height() - 2),
            QColor(Qt::red));
  // Read-only: a click leaves the record and the view shows the field again.
  QTest::mouseClick(Button(0), Qt::LeftButton, {}, QPoint(4, Button(0)->height() / 2));
  EXPECT_EQ(query->State(), dsBrowse);
  EXPECT_EQ(query->FieldByName("KIND").Text(), "B");
  EXPECT_EQ(CheckedButton(), 1);
  // Without AutoEdit the list's choice is not stored either.
  source->AutoEdit = false;
  lines->setCurrentRow(2);
  EXPECT_EQ(query->FieldByName("COLOUR").Text(), "green");
  EXPECT_EQ(lines->currentRow(), 1);
}

// The grid over the cards; a script frees the form while its window still
// has events to handle: the views, which go later, no longer reach the
// freed controls.
TEST_F(DataControlViews, ViewsOfAFreedFormLetGoOfTheirControls) {
  auto* table = forms->ViewOf(*grid)->findChild<QTableView*>();
  ASSERT_TRUE(table && forms->ViewOf(*memo));
  QAbstractItemModel* model = table->model();
  EXPECT_EQ(model->rowCount(), 3);
  // The grid names a blob's kind instead of showing its bytes.
  EXPECT_EQ(model->data(model->index(0, 2)).toString(), QString("(BLOB)"));
  EXPECT_EQ(model->data(model->index(1, 1)).toString(), QString("other"));
  QPointer<QTableView> alive(table);
  table->scrollToBottom();
  ScriptApplication(engine).FreeComponent(*form);
  form = nullptr;
  ASSERT_TRUE(alive);
  EXPECT_EQ(model->rowCount(), 0);
  EXPECT_FALSE(model->canFetchMore(QModelIndex()));
  QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(alive);
}

}  // namespace
}  // namespace ferian
