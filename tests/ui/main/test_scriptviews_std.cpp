// The views of the standard controls offscreen, over the every-control form
// file: each control shows as its Qt widget with the model's properties, a
// script's change reaches the widget, a person's typing, picking, clicking
// and scrolling run the handlers, and Enter and Escape press the default
// and cancel buttons of a modal run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <memory>
#include <tuple>
#include <string>

#include "core/startup/runtime.h"
#include "script/bindings/stdctrls.h"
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

// The namespace-scope constant makes the registration run during static initialization, before any
// test starts; GoogleTest then owns the environment object.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

using namespace script;

const std::string kEveryControl = std::string(FERIAN_TEST_DATA) + "/script/forms/EveryControl.dfm";

// GoogleTest builds a new fixture for each test, so runtime, engine and forms are not shared
// between tests. The members are initialized in their declared order before the constructor body
// runs: the Qt forms are already in use when the binding units start. Destruction goes the other
// way, forms first and the runtime last, which keeps rt alive for as long as the engine points to
// it.
class StdViewTest : public ::testing::Test {
 protected:
  StdViewTest() {
    bindings::StartBindingUnits(engine);
    RegisterLanguageBuiltins(engine, rt);
    engine.Components.Runtime = &rt;
  }
  // Reads the script variable Log through the runner of the first THalComp among the form's
  // components. The handlers append to it, so it holds the whole history since the form was
  // loaded. A form without such a component gives an empty string, the same as an empty log.
  std::string Log(TComponent& form) {
    for (int i = 0; i < form.ComponentCount(); ++i)
      if (auto* s = dynamic_cast<THalComp*>(&form.Components(i))) return GetScriptVariable(*s->Runner(), "Log").AsString();
    return {};
  }
  // Null means that the name is unknown, that the component is no control, or that its widget is
  // not a W, so a non-null result also proves the widget's class.
  template <class W>
  W* View(TComponent& form, const char* name) {
    auto* control = dynamic_cast<TControl*>(form.FindComponent(name));
    return control ? dynamic_cast<W*>(forms->ViewOf(*control)) : nullptr;
  }
  // The name must exist, since the found pointer is dereferenced unchecked; a component of another
  // type throws std::bad_cast.
  template <class T>
  T& Model(TComponent& form, const char* name) {
    return dynamic_cast<T&>(*form.FindComponent(name));
  }

  TRuntime rt;
  TScriptEngine engine;
  std::unique_ptr<TQtScriptForms> forms = UseQtScriptForms();
};

TEST_F(StdViewTest, PropertiesReachTheWidgets) {
  TScriptForm& form = RunFormFile(engine, kEveryControl);
  QWidget* window = forms->WindowOf(form);
  ASSERT_NE(window, nullptr);
  auto* group = View<QGroupBox>(form, "Group1");
  auto* label = View<QLabel>(form, "Label1");
  auto* edit = View<QLineEdit>(form, "Edit1");
  auto* memo = View<QPlainTextEdit>(form, "Memo1");
  auto* check = View<QCheckBox>(form, "Check1");
  auto* radio1 = View<QRadioButton>(form, "Radio1");
  auto* combo = View<QComboBox>(form, "Combo1");
  auto* list = View<QListWidget>(form, "List1");
  auto* scroll = View<QScrollBar>(form, "Scroll1");
  auto* ok = View<QPushButton>(form, "OkButton");
  ASSERT_TRUE(group && label && edit && memo && check && radio1 && combo && list && scroll && ok);
  // Places 1:1, nested as in the file.
  EXPECT_EQ(group->geometry(), QRect(8, 8, 220, 160));
  EXPECT_EQ(edit->parentWidget(), group);
  // Geometry is relative to the parent widget: with the group at 8,8 the edit's corner lies at
  // 68,24 in the coordinates of the group's parent.
  EXPECT_EQ(edit->geometry(), QRect(60, 16, 150, 21));
  EXPECT_EQ(ok->geometry(), QRect(296, 248, 75, 25));
  EXPECT_EQ(group->title(), "Group");
  EXPECT_TRUE(label->font().bold());
  // Pending events run first, so a buddy set by a posted event counts too.
  QApplication::processEvents();
  EXPECT_EQ(label->buddy(), edit);
  EXPECT_EQ(edit->text(), "Edit");
  EXPECT_EQ(edit->maxLength(), 20);
  EXPECT_EQ(memo->toPlainText(), "First line\nSecond line");
  EXPECT_EQ(check->checkState(), Qt::Checked);
  EXPECT_TRUE(check->isTristate());
  EXPECT_TRUE(radio1->isChecked());
  EXPECT_FALSE(combo->isEditable());
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(list->count(), 3);
  EXPECT_EQ(scroll->maximum(), 50);
  EXPECT_EQ(scroll->value(), 5);
  EXPECT_EQ(scroll->pageStep(), 10);
  EXPECT_EQ(ok->text(), "OK");

  // A script's changes reach the widgets.
  auto& editModel = Model<bindings::TCustomEdit>(form, "Edit1");
  editModel.SetCaption("Changed");
  editModel.SetPasswordChar('*');
  EXPECT_EQ(edit->text(), "Changed");
  EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
  // The null character stands for no masking and brings the plain echo mode back.
  editModel.SetPasswordChar('\0');
  EXPECT_EQ(edit->echoMode(), QLineEdit::Normal);
  Model<bindings::TCustomListBox>(form, "List1").Items().Add("Four");
  EXPECT_EQ(list->count(), 4);
  // Indexes count from 0, so 1 picks the second item.
  Model<bindings::TCustomComboBox>(form, "Combo1").SetItemIndex(1);
  EXPECT_EQ(combo->currentText(), "Beta");
  Model<bindings::TScrollBar>(form, "Scroll1").SetPosition(40);
  EXPECT_EQ(scroll->value(), 40);
  Model<bindings::TCustomMemo>(form, "Memo1").Lines().Add("Third");
  EXPECT_EQ(memo->toPlainText(), "First line\nSecond line\nThird");
  Model<TControl>(form, "Label1").SetVisible(false);
  // isHidden tells the label's own state; isVisible would also be false merely because a parent is
  // not shown.
  EXPECT_TRUE(label->isHidden());
}

TEST_F(StdViewTest, APersonsActionsRunTheHandlers) {
  TScriptForm& form = RunFormFile(engine, kEveryControl);
  QWidget* window = forms->WindowOf(form);
  ASSERT_NE(window, nullptr);
  // Keyboard focus needs an active window; without one, focusWidget below would have nothing to
  // report.
  QApplication::setActiveWindow(window);
  std::string expected;
  // Typing: OnKeyPress may change the key ('!' becomes '?'), each edit OnChange.
  auto* edit = View<QLineEdit>(form, "Edit1");
  ASSERT_NE(edit, nullptr);
  edit->setFocus();
  // Moves the cursor to the end with nothing selected, so the keys extend "Edit" to "Editx" and
  // then "Editx?" instead of replacing it.
  edit->end(false);
  QTest::keyClicks(edit, "x!");
  EXPECT_EQ(edit->text(), "Editx?");
  EXPECT_EQ(Model<bindings::TCustomEdit>(form, "Edit1").Text(), "Editx?");
  EXPECT_TRUE(Model<bindings::TCustomEdit>(form, "Edit1").Modified);
  expected += "edit:Editx;edit:Editx?;";
  EXPECT_EQ(Log(form), expected);

  // The box is tristate and starts checked; Qt's cycle goes from checked to unchecked, so one
  // click is enough.
  QTest::mouseClick(View<QCheckBox>(form, "Check1"), Qt::LeftButton);
  EXPECT_EQ(Model<bindings::TCustomCheckBox>(form, "Check1").State(), bindings::stdc::cbUnchecked);
  expected += "check:off;";
  // Radio1 loses its mark as a result, but adds no entry to the log.
  QTest::mouseClick(View<QRadioButton>(form, "Radio2"), Qt::LeftButton);
  EXPECT_FALSE(View<QRadioButton>(form, "Radio1")->isChecked());
  expected += "radio2;";
  auto* combo = View<QComboBox>(form, "Combo1");
  // Qt emits activated for a user's choice, not for an index set by code. Emitting it directly
  // leaves the widget's own index alone, so the model's ItemIndex of 2 checked below comes from
  // the signal's argument.
  QMetaObject::invokeMethod(combo, "activated", Q_ARG(int, 2));
  expected += "combo:Gamma;";
  auto* list = View<QListWidget>(form, "List1");
  // Item views take mouse events on their viewport, and visualItemRect answers in the viewport's
  // coordinates.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
  expected += "list:1;";
  auto* scroll = View<QScrollBar>(form, "Scroll1");
  // One single step from the stored position 5 gives the logged 6.
  scroll->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  expected += "scroll:6;";
  QTest::mouseClick(View<QLabel>(form, "Label1"), Qt::LeftButton);
  expected += "label;";
  EXPECT_EQ(Log(form), expected);
  EXPECT_EQ(Model<bindings::TCustomComboBox>(form, "Combo1").ItemIndex(), 2);
  EXPECT_EQ(Model<bindings::TCustomListBox>(form, "List1").ItemIndex(), 1);

  // Tab follows the tab order: from the scroll bar to the Show button.
  scroll->setFocus();
  QTest::keyClick(scroll, Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), View<QWidget>(form, "ShowButton"));
  EXPECT_TRUE(Model<TWinControl>(form, "ShowButton").Focused());
}

TEST_F(StdViewTest, EnterAndEscapePressTheDefaultAndCancelButtons) {
  for (const auto& [key, result, log] :
       {std::tuple{Qt::Key_Return, kMrOk, std::string("ok;")}, std::tuple{Qt::Key_Escape, kMrCancel, std::string()}}) {
    SCOPED_TRACE(key);
    // Ownership passes to the script application at the insert; the reference stays usable until
    // FreeComponent at the end of the pass. Each key gets a newly loaded form, so its log starts
    // afresh.
    std::unique_ptr<TComponent> made = engine.Components.Classes.Create(engine, *engine.Classes.Find("TForm"));
    auto& form = dynamic_cast<TScriptForm&>(ScriptApplication(engine).InsertComponent(std::move(made)));
    LoadFormFile(kEveryControl, form);
    // A plain copy for the lambda, as C++ before C++20 does not let a lambda capture a structured
    // binding.
    const int pressed = key;
    // Queued before ShowModal because that call blocks: the timer fires inside the modal event
    // loop, when the form is up and can take the key.
    QTimer::singleShot(0, [&, pressed] {
      QWidget* edit = View<QWidget>(form, "Edit1");
      ASSERT_NE(edit, nullptr);
      edit->setFocus();
      QTest::keyClick(edit, static_cast<Qt::Key>(pressed));
    });
    EXPECT_EQ(form.ShowModal(), result);
    // The log lives in a component of the form, so it has to be read before the form is freed.
    EXPECT_EQ(Log(form), log);
    ScriptApplication(engine).FreeComponent(form);
  }
}

}  // namespace
}  // namespace ferian
