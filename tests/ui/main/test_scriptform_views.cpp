// The views of script forms offscreen, over the real bindings: a form file
// whose controls show at their places inside the form's window, clicks,
// focus and keys that run the controls' handlers, Tab in the file's tab
// order, a modal run that a handler ends, and a common dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "core/startup/runtime.h"
#include "script/bindings/dialogs.h"
#include "script/bindings/units.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/controls.h"
#include "script/engine/engine.h"
#include "script/engine/events.h"
#include "script/engine/formfile.h"
#include "script/engine/runner.h"
#include "tests/ui/qt_environment.h"
#include "ui/main/qtui.h"
#include "ui/main/scriptforms.h"
#include "tests/support/test_paths.h"

namespace ferian {
namespace {

const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

using namespace script;

const std::string kWindow = std::string(FERIAN_TEST_DATA) + "/script/forms/Window.dfm";

class ScriptFormViewTest : public ::testing::Test {
 protected:
  ScriptFormViewTest() {
    bindings::StartBindingUnits(engine);
    RegisterLanguageBuiltins(engine, rt);
    engine.Components.Runtime = &rt;
  }
  Variant Var(TComponent& form, const char* name) {
    for (int i = 0; i < form.ComponentCount(); ++i)
      if (auto* s = dynamic_cast<THalComp*>(&form.Components(i))) return GetScriptVariable(*s->Runner(), name);
    return Variant();
  }
  TControl& Control(TComponent& form, const char* name) { return dynamic_cast<TControl&>(*form.FindComponent(name)); }

  TRuntime rt;
  TScriptEngine engine;
  std::unique_ptr<TQtScriptForms> forms = UseQtScriptForms();
};

TEST_F(ScriptFormViewTest, ControlsShowInTheFormAndRunTheirHandlers) {
  TScriptForm& form = RunFormFile(engine, kWindow);
  QWidget* window = forms->WindowOf(form);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->size(), QSize(320, 200));
  QWidget* box1 = forms->ViewOf(Control(form, "Box1"));
  QWidget* box2 = forms->ViewOf(Control(form, "Box2"));
  QWidget* mark = forms->ViewOf(Control(form, "Mark1"));
  ASSERT_TRUE(box1 && box2 && mark);
  EXPECT_EQ(box1->parentWidget(), window);
  EXPECT_EQ(mark->parentWidget(), box1);
  EXPECT_EQ(mark->geometry(), QRect(4, 4, 50, 20));
  EXPECT_EQ(box2->geometry(), QRect(8, 120, 200, 40));
  // The picture of the window holds its controls.
  const QPixmap shot = window->grab();
  EXPECT_EQ(shot.size(), window->size());

  // A click runs the handler; the model's change reaches the view.
  QTest::mouseClick(mark, Qt::LeftButton);
  EXPECT_EQ(Var(form, "Clicks").AsInteger(), 1);
  EXPECT_EQ(Control(form, "Mark1").Caption(), "Clicked");
  // A script that moves a control moves its view.
  Control(form, "Box2").SetBounds(10, 130, 150, 30);
  EXPECT_EQ(box2->geometry(), QRect(10, 130, 150, 30));

  // Tab follows the file's tab order: Box2, then Box1 (which runs OnEnter).
  QApplication::setActiveWindow(window);
  box2->setFocus();
  EXPECT_EQ(QApplication::focusWidget(), box2);
  const int entered = Var(form, "Entered").AsInteger();
  QTest::keyClick(box2, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), box1);
  EXPECT_EQ(Var(form, "Entered").AsInteger(), entered + 1);
  EXPECT_TRUE(dynamic_cast<TWinControl&>(Control(form, "Box1")).Focused());
  // Keys go to the focused control's OnKeyPress.
  box2->setFocus();
  QTest::keyClick(box2, Qt::Key_A, Qt::NoModifier);
  EXPECT_EQ(Var(form, "Keys").AsString(), "a");

  // The mark's click let the form close: closing the window frees it.
  EXPECT_TRUE(window->close());
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ScriptApplication(engine).ComponentCount(), 0);
}

TEST_F(ScriptFormViewTest, ShowModalRunsUntilAHandlerSetsTheModalResult) {
  std::unique_ptr<TComponent> made = engine.Components.Classes.Create(engine, *engine.Classes.Find("TForm"));
  auto& form = dynamic_cast<TScriptForm&>(ScriptApplication(engine).InsertComponent(std::move(made)));
  LoadFormFile(kWindow, form);
  // The person tries to close the window first (refused: the run goes on),
  // then clicks the mark, whose handler gives mrOk.
  int step = 0;
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    QWidget* window = forms->WindowOf(form);
    if (!window || !window->isVisible()) return;
    if (step++ == 0) {
      window->close();
      return;
    }
    timer->stop();
    timer->deleteLater();
    QTest::mouseClick(forms->ViewOf(Control(form, "Mark1")), Qt::LeftButton);
  });
  timer->start(10);
  EXPECT_EQ(form.ShowModal(), kMrOk);
  EXPECT_GE(step, 2);
  EXPECT_FALSE(form.Visible());
  EXPECT_FALSE(forms->WindowOf(form)->isVisible());
}

TEST_F(ScriptFormViewTest, OpenDialogTakesTheChosenFile) {
  TScriptForm& form = ScriptApplication(engine).Insert(std::make_unique<TScriptForm>(engine, *engine.Classes.Find("TForm")));
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    timer->stop();
    timer->deleteLater();
    dialog->selectFile("/tmp/ferian-chosen.txt");
    QMetaObject::invokeMethod(dialog, "accept");
  });
  timer->start(10);
  // A save dialog as a form file puts it on a form (a script's
  // TSaveDialog.Create is its ancestor's, which makes an open dialog).
  std::unique_ptr<TComponent> dialog = engine.Components.Classes.Create(engine, *engine.Classes.Find("TSaveDialog"));
  dialog->SetName("SaveDialog1");
  form.InsertComponent(std::move(dialog));
  THalComp& comp = form.Insert(std::make_unique<THalComp>(engine));
  comp.SetScript({"begin", "  SaveDialog1.Filter := 'Text|*.txt|All|*.*';", "  Result := '';",
                  "  if SaveDialog1.Execute then Result := SaveDialog1.FileName;", "end."});
  Variant value;
  comp.EvaluateScript(value);
  EXPECT_EQ(value.AsString(), "/tmp/ferian-chosen.txt");
}

}  // namespace
}  // namespace ferian
