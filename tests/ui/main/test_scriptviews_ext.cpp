// The views of the extra controls offscreen, over the real bindings: the
// form with every extra control shows each at its place with its values,
// changes of the models reach the widgets, a click on a radio button and on
// a shape runs their handlers, and a timer ticks as a QTimer (a handler that
// runs past the time limit ends with its error box).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>

#include "core/files/fileio.h"
#include "core/startup/runtime.h"
#include "script/bindings/extctrls.h"
#include "script/bindings/units.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/controls.h"
#include "script/engine/engine.h"
#include "script/engine/events.h"
#include "script/engine/formfile.h"
#include "script/engine/runner.h"
#include "tests/support/temp_dir.h"
#include "tests/ui/qt_environment.h"
#include "ui/main/qtui.h"
#include "ui/main/scriptforms.h"
#include "ui/main/scriptviews_ext.h"
#include "tests/support/test_paths.h"

namespace ferian {
namespace {

// GoogleTest takes ownership of the environment. The constant exists so that the registration runs
// during static initialization, before the tests start.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

using namespace script;
namespace b = script::bindings;

// The slash at the end lets the tests append a bare file name.
const std::string kForms = std::string(FERIAN_TEST_DATA) + "/script/forms/";

// Fixture with one engine per test. Members are built in declaration order and before the
// constructor body, so the Qt forms are already in place when the binding units start. They are
// destroyed in reverse: the forms go first, then the engine, then the runtime that the engine's
// components point to.
class ExtraViewTest : public ::testing::Test {
 protected:
  ExtraViewTest() {
    bindings::StartBindingUnits(engine);
    RegisterLanguageBuiltins(engine, rt);
    engine.Components.Runtime = &rt;
  }
  // Reads a variable from the running script of the form. The loop stops at the first THalComp
  // among the form's components, so a second one would not be searched; a form without one gives
  // an empty Variant.
  Variant Var(TComponent& form, const char* name) {
    for (int i = 0; i < form.ComponentCount(); ++i)
      if (auto* s = dynamic_cast<THalComp*>(&form.Components(i)))
        return GetScriptVariable(*s->Runner(), name);
    return Variant();
  }
  // The name must belong to a component of the form, because the result of the search is
  // dereferenced without a check. A component of another type throws std::bad_cast, which fails
  // the test.
  template <class T>
  T& Child(TComponent& form, const char* name) {
    return dynamic_cast<T&>(*form.FindComponent(name));
  }

  TRuntime rt;
  TScriptEngine engine;
  std::unique_ptr<TQtScriptForms> forms = UseQtScriptForms();
};

TEST_F(ExtraViewTest, EveryExtraControlShowsAndItsModelReachesTheWidget) {
  TScriptForm& form = RunFormFile(engine, kForms + "ExtraControls.dfm");
  QWidget* window = forms->WindowOf(form);
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  auto& shape = Child<b::TShape>(form, "Shape1");
  auto& panel = Child<b::TCustomPanel>(form, "Panel1");
  auto& book = Child<b::TNotebook>(form, "Notebook1");
  auto& header = Child<b::THeader>(form, "Header1");
  auto& group = Child<b::TCustomRadioGroup>(form, "RadioGroup1");
  auto& image = Child<b::TImage>(form, "Image1");
  for (const char* name : {"Shape1", "Bevel1", "PaintBox1", "Image1", "Panel1", "Shape2", "Notebook1",
                           "Bevel2", "Panel2", "Header1", "RadioGroup1"}) {
    // Checks the mapping both ways: from the control to its widget, and from that widget back to
    // the same control.
    QWidget* view = forms->ViewOf(Child<TControl>(form, name));
    ASSERT_NE(view, nullptr) << name;
    EXPECT_EQ(ExtraViewControl(view), &Child<TControl>(form, name)) << name;
  }
  EXPECT_EQ(forms->ViewOf(shape)->geometry(), QRect(8, 8, 60, 40));
  EXPECT_EQ(forms->ViewOf(Child<TControl>(form, "Shape2"))->parentWidget(), forms->ViewOf(panel));
  // The notebook is a stack of its pages showing the second.
  auto* stack = qobject_cast<QStackedWidget*>(forms->ViewOf(book));
  ASSERT_NE(stack, nullptr);
  ASSERT_EQ(stack->count(), 2);
  // The page is identified through its model, not by the stack's index, so a stack with its pages
  // in the wrong order would fail here.
  EXPECT_EQ(ExtraViewControl(stack->currentWidget()), book.Pages()[1]);
  EXPECT_EQ(forms->ViewOf(Child<TControl>(form, "Panel2"))->parentWidget(), stack->currentWidget());
  auto* sections = qobject_cast<QHeaderView*>(forms->ViewOf(header));
  ASSERT_NE(sections, nullptr);
  EXPECT_EQ(sections->count(), 3);
  EXPECT_EQ(sections->model()->headerData(1, Qt::Horizontal).toString(), "Name");
  EXPECT_EQ(sections->sectionResizeMode(0), QHeaderView::Fixed);
  auto* box = qobject_cast<QGroupBox*>(forms->ViewOf(group));
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->title(), "Colour");
  QList<QRadioButton*> buttons = box->findChildren<QRadioButton*>();
  ASSERT_EQ(buttons.size(), 3);
  // A button's object name is the group's name, an underscore and the index from zero, so
  // RadioGroup1_1 is the second of the three.
  EXPECT_TRUE(box->findChild<QRadioButton*>("RadioGroup1_1")->isChecked());
  // The picture of the window.
  const QPixmap shot = window->grab();
  EXPECT_EQ(shot.size(), window->size());

  // Changes of the models reach the widgets.
  book.SetPageIndex(0);
  EXPECT_EQ(ExtraViewControl(stack->currentWidget()), book.Pages()[0]);
  header.Sections().Add("Note");
  header.AllowResize = true;
  // AllowResize is a plain assignment, so the view is told to read the model again before the
  // widget is checked.
  header.Invalidate();
  EXPECT_EQ(sections->count(), 4);
  EXPECT_EQ(sections->sectionResizeMode(0), QHeaderView::Interactive);
  group.Items().Add("Black");
  group.SetItemIndex(3);
  // The list is fetched again because the earlier one holds only the three buttons found before
  // the new item.
  buttons = box->findChildren<QRadioButton*>();
  ASSERT_EQ(buttons.size(), 4);
  EXPECT_TRUE(box->findChild<QRadioButton*>("RadioGroup1_3")->isChecked());
  // Index -1 means no choice. Qt does not let setChecked(false) clear the checked button of an
  // auto-exclusive group, so this state needs care in the view, and every button is checked for
  // it.
  group.SetItemIndex(-1);
  for (QRadioButton* button : buttons)
    EXPECT_FALSE(button->isChecked()) << button->objectName().toStdString();
  group.SetCaption("Paint");
  EXPECT_EQ(box->title(), "Paint");
  shape.SetBounds(10, 12, 30, 20);
  EXPECT_EQ(forms->ViewOf(shape)->geometry(), QRect(10, 12, 30, 20));
  panel.SetVisible(false);
  EXPECT_FALSE(forms->ViewOf(panel)->isVisible());
  // An image shows its picture, stretched over the control: the file's
  // blue bitmap, then a red one.
  EXPECT_EQ(forms->ViewOf(image)->grab().toImage().pixelColor(30, 20), QColor(Qt::blue));
  QImage red(2, 2, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  // The picture is handed over as encoded PNG bytes, not as raw pixels.
  red.save(&buffer, "PNG");
  image.Picture().SetData(std::string(png.constData(), static_cast<std::size_t>(png.size())));
  const QImage drawn = forms->ViewOf(image)->grab().toImage();
  // The source is only 2 by 2 pixels, so the point (30, 20) is red only if the picture was
  // stretched.
  EXPECT_EQ(drawn.pixelColor(30, 20), QColor(Qt::red));
  EXPECT_TRUE(window->close());
}

TEST_F(ExtraViewTest, ClicksOnARadioButtonAndAShapeRunTheirHandlers) {
  TScriptForm& form = RunFormFile(engine, kForms + "ExtraControls.dfm");
  QApplication::processEvents();
  auto& group = Child<b::TCustomRadioGroup>(form, "RadioGroup1");
  auto& book = Child<b::TNotebook>(form, "Notebook1");
  QWidget* box = forms->ViewOf(group);
  auto* blue = box->findChild<QRadioButton*>("RadioGroup1_2");
  ASSERT_NE(blue, nullptr);
  // The click goes near the left edge, at half the height, where the indicator is. A radio button
  // reacts only on its indicator and label, so the centre of a wide button could miss.
  QTest::mouseClick(blue, Qt::LeftButton, Qt::NoModifier, QPoint(5, blue->height() / 2));
  EXPECT_EQ(group.ItemIndex(), 2);
  EXPECT_EQ(Var(form, "Clicks").AsInteger(), 1);
  EXPECT_EQ(Var(form, "Chosen").AsString(), "Blue");
  EXPECT_EQ(Child<b::TCustomPanel>(form, "Panel1").Caption(), "Blue");
  // The form starts on its second page, so page 0 shows that the click had an effect beyond the
  // group itself.
  EXPECT_EQ(book.PageIndex(), 0);
  auto* stack = qobject_cast<QStackedWidget*>(forms->ViewOf(book));
  EXPECT_EQ(ExtraViewControl(stack->currentWidget()), book.Pages()[0]);
  auto& shape = Child<b::TShape>(form, "Shape1");
  QTest::mouseClick(forms->ViewOf(shape), Qt::LeftButton);
  EXPECT_EQ(Var(form, "ShapeClicks").AsInteger(), 1);
  EXPECT_EQ(shape.Shape(), b::stRectangle);
}

TEST_F(ExtraViewTest, ATimerTicksAsAQTimerAndFollowsItsModel) {
  TScriptForm& form = RunFormFile(engine, kForms + "ExtraControls.dfm");
  auto& timer = Child<b::TTimer>(form, "Timer1");
  QTimer* qt = forms->Timers().QtTimerOf(timer);
  ASSERT_NE(qt, nullptr);
  EXPECT_TRUE(qt->isActive());
  // At 20 ms, three ticks take about 60 ms. The 60000 ms below is only a ceiling for slow
  // machines, as the wait ends once the condition holds.
  EXPECT_EQ(qt->interval(), 20);
  // The handler counts three ticks and then switches the timer off.
  EXPECT_TRUE(QTest::qWaitFor([&] { return Var(form, "Ticks").AsInteger() >= 3; }, 60000));
  EXPECT_FALSE(timer.Enabled());
  EXPECT_FALSE(qt->isActive());
  // The new interval is set while the timer is off and must be in force once it is enabled.
  // Nothing here waits on the event loop, so no further tick interferes.
  timer.SetInterval(50);
  timer.SetEnabled(true);
  EXPECT_TRUE(qt->isActive());
  EXPECT_EQ(qt->interval(), 50);
  // A QTimer with interval 0 would fire on each pass of the event loop; for the model, 0 means
  // stopped, even while enabled.
  timer.SetInterval(0);
  EXPECT_FALSE(qt->isActive());
  // A freed timer's QTimer goes.
  form.FreeComponent(timer);
  EXPECT_EQ(forms->Timers().QtTimerOf(timer), nullptr);
}

// A timer's handler that loops ends at the time limit with its error in a box.
TEST_F(ExtraViewTest, ALoopingTimerHandlerEndsWithItsErrorBox) {
  // The script is changed in a temporary copy. Only the form's path is passed on, so the script is
  // written beside it under the same base name.
  ferian::testing::TempDir dir;
  std::string formBytes, script;
  ASSERT_TRUE(ReadWholeFile(kForms + "ExtraControls.dfm", formBytes));
  ASSERT_TRUE(ReadWholeFile(kForms + "ExtraControls.PAS", script));
  // The text must match the script file exactly, indentation included; the assertion below stops
  // the test if that line is reworded.
  const std::string tick = "  Ticks := Ticks + 1;";
  const std::size_t at = script.find(tick);
  ASSERT_NE(at, std::string::npos);
  script.replace(at, tick.size(), "  Ticks := Ticks + 1;\n  while True do Ticks := Ticks + 1;");
  const std::string path = dir.Write("ExtraControls.dfm", formBytes);
  dir.Write("ExtraControls.PAS", script);
  // Set before the form runs, so that the limit already holds at the first tick.
  rt.settings.ScriptTimeLimit = 1;
  TScriptForm& form = RunFormFile(engine, path);
  auto& timer = Child<b::TTimer>(form, "Timer1");
  QString boxText;
  // The error box is modal and runs its own event loop, which keeps control from returning here.
  // This timer fires inside that loop, looks for the box every 20 ms and closes it.
  auto* closer = new QTimer;
  QObject::connect(closer, &QTimer::timeout, [&, closer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    // The text is copied before the box closes; it also ends the wait below.
    boxText = box->text();
    // No more ticks: the box is the end of it.
    timer.SetEnabled(false);
    closer->stop();
    // The timer is still emitting the signal that runs this lambda, so its deletion is left to the
    // event loop.
    closer->deleteLater();
    box->close();
  });
  closer->start(20);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !boxText.isEmpty(); }, 60000));
  EXPECT_TRUE(boxText.contains("time limit")) << boxText.toStdString();
  // The aborted handler must leave the run count balanced: back at zero, as with no script
  // running.
  EXPECT_EQ(engine.RunDepth, 0);
}

}  // namespace
}  // namespace ferian
