// The windows of script forms offscreen: "RunForm" shows a window titled
// with the form's caption; closing it runs the form's close handling and
// frees the form, or keeps it when OnCloseQuery refuses.
#include "ui/main/scriptforms.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QInputDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/startup/runtime.h"
#include "script/bindings/units.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/engine.h"
#include "script/engine/formfile.h"
#include "script/engine/runner.h"
#include "ui/main/qtui.h"
#include "tests/ui/qt_environment.h"
#include "tests/support/test_paths.h"

namespace ferian {
namespace {

// Registered before main, because the widgets in these tests need a running QApplication.
const auto* const kQtEnvironment = ::testing::AddGlobalTestEnvironment(new ferian::testing::TQtEnvironment);

using namespace script;

// Keeps its property values in a map, where the accessors registered by the fixture read and write
// them. ScriptFormsTest thus needs none of the real bindings.
class TCaptionForm : public TScriptForm {
 public:
  using TScriptForm::TScriptForm;
  // Keyed by the bare property name, such as "Caption", without the class in front.
  std::map<std::string, Variant> Props;
};

class TCaptionButton : public TComponent {
 public:
  using TComponent::TComponent;
  std::map<std::string, Variant> Props;
};

// Finds the map behind a script object. The object must be a live component of one of the two
// classes above: the cast to a reference throws std::bad_cast for another type, and a null
// component must not get that far.
std::map<std::string, Variant>& PropsOf(TScriptEngine& engine, TObjectRef self) {
  TComponent* c = ComponentOf(engine, self);
  if (auto* f = dynamic_cast<TCaptionForm*>(c)) return f->Props;
  return dynamic_cast<TCaptionButton&>(*c).Props;
}

class ScriptFormsTest : public ::testing::Test {
 protected:
  // Registers just enough for Form1.dfm to load: the two classes, their Caption and Tag, and the
  // properties and events a form file may set. The classes come first, since the later
  // registrations use their TClassInfo.
  ScriptFormsTest() {
    engine.Components.Runtime = &rt;
    const TClassInfo& form = engine.Classes.Register("TForm", "TComponent");
    const TClassInfo& button = engine.Classes.Register("TButton", "TComponent");
    for (const char* name : {"TForm.Caption", "TForm.Tag", "TButton.Caption", "TButton.Tag"}) {
      // Takes the part after the dot: in "TForm.Caption" the dot is at 5, so the key is "Caption".
      // The lambdas hold the key by value because they outlive this loop. Reading a property that
      // was never set creates an empty Variant in the map.
      const std::string key = std::string(name).substr(std::string(name).find('.') + 1);
      RegisterProperty(
          engine.Functions, name,
          [this, key](TObjectRef self, std::string&, TArgs&, Variant& r) { r = PropsOf(engine, self)[key]; },
          [this, key](TObjectRef self, std::string&, TArgs& a, Variant&) { PropsOf(engine, self)[key] = a[0]; });
    }
    engine.Components.Classes.Register(
        form,
        {{"Caption", "String"},
         {"OnCreate", "TNotifyEvent", true},
         {"OnClose", "TCloseEvent", true},
         {"OnCloseQuery", "TCloseQueryEvent", true},
         {"OnHelp", "THelpEvent", true}},
        [](TScriptEngine& e, const TClassInfo& c) -> std::unique_ptr<TComponent> {
          // The factory has to make this very type, or PropsOf could not find the form's map.
          return std::make_unique<TCaptionForm>(e, c);
        });
    engine.Components.Classes.Register(
        button,
        {{"Caption", "String"},
         {"OnClick", "TNotifyEvent", true},
         {"OnDblClick", "TNotifyEvent", true},
         {"OnKeyPress", "TKeyPressEvent", true}},
        [](TScriptEngine& e, const TClassInfo& c) -> std::unique_ptr<TComponent> {
          return std::make_unique<TCaptionButton>(e, c);
        });
  }

  // Members are destroyed in reverse order: the windows go first, then the engine, and last the
  // runtime that the engine points to.
  TRuntime rt;
  TScriptEngine engine;
  std::unique_ptr<TQtScriptForms> forms = UseQtScriptForms();
};

const std::string kForm1 = std::string(FERIAN_TEST_DATA) + "/script/forms/Form1.dfm";

TEST_F(ScriptFormsTest, RunFormShowsAWindowAndClosingItFreesTheForm) {
  TScriptForm& form = RunFormFile(engine, kForm1);
  QWidget* window = forms->WindowOf(form);
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QString("Form one"));
  EXPECT_TRUE(window->close());
  // The close only posts the deletion, and no event loop runs here to carry it out, so it is
  // flushed by hand. After this neither form nor window may be used.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(ScriptApplication(engine).ComponentCount(), 0);
}

TEST_F(ScriptFormsTest, RefusedCloseQueryKeepsTheWindow) {
  TScriptForm& form = RunFormFile(engine, kForm1);
  TEventValue refuse;
  // A native handler takes the place of script code. The first event value is the answer to
  // whether the form may close, and writing False there refuses it.
  refuse.Native = [](TComponent*, TEventArgs& a) { a.Values[0] = Variant::Bool(false); };
  form.SetEvent("OnCloseQuery", refuse);
  QWidget* window = forms->WindowOf(form);
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(ScriptApplication(engine).ComponentCount(), 1);
}

TEST_F(ScriptFormsTest, WithoutTheWindowsThereIsNoDisplay) {
  // Destroying the object also takes back the display it installed, so RunFormFile throws instead
  // of making a form that nobody can see.
  forms.reset();
  EXPECT_EQ(ScriptFormUi(), nullptr);
  EXPECT_THROW(RunFormFile(engine, kForm1), EScriptRunError);
}

// Answers the next question box that opens: types the text and confirms,
// or cancels when the text is empty. Returns what the box showed.
void AnswerNextQuestion(const QString& typed, QString* label, QString* title, QString* shown) {
  // Must be called before the script runs, because the box blocks its caller. The timer fires
  // inside the box's own event loop and looks every 10 ms until an input dialog is there. The
  // three pointers are written only then, so their strings must live that long.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [=] {
    auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    // Stopped before the dialog is answered, so that no later tick answers another one.
    // deleteLater is used because this code runs inside the timer's own signal.
    timer->stop();
    timer->deleteLater();
    *label = dialog->labelText();
    *title = dialog->windowTitle();
    *shown = dialog->textValue();
    if (typed.isEmpty()) {
      dialog->reject();
    } else {
      // This replaces the text, so the value the box opened with has been saved above.
      dialog->setTextValue(typed);
      dialog->accept();
    }
  });
  timer->start(10);
}

// A script's questions for a line of text open a box and take its answer.
TEST(ScriptQuestions, InputQueryAndInputBoxAskInABox) {
  TRuntime rt;
  TScriptEngine engine;
  bindings::StartBindingUnits(engine);
  RegisterLanguageBuiltins(engine, rt);
  engine.Components.Runtime = &rt;
  std::unique_ptr<TQtScriptForms> forms = UseQtScriptForms();
  // A script component runs under a form.
  const TClassInfo& formClass = engine.Classes.Register("TForm", "TWinControl");
  TScriptForm& form = ScriptApplication(engine).Insert(std::make_unique<TScriptForm>(engine, formClass));
  // Runs one script in a new component, which the form then owns, and returns its Result as a
  // string.
  auto run = [&](std::vector<std::string> script) {
    THalComp& comp = form.Insert(std::make_unique<THalComp>(engine));
    comp.SetScript(std::move(script));
    Variant value;
    comp.EvaluateScript(value);
    return value.AsString();
  };
  QString label, title, shown;
  AnswerNextQuestion(QString::fromUtf8(u8"Пётр"), &label, &title, &shown);
  // The script's strings are in the program's encoding, so the expected name goes through
  // FromQtText too. S starts as 'old', which the box must offer as its text.
  EXPECT_EQ(run({"var S: String;", "begin", "  S := 'old';", "  if InputQuery('Who', 'Name:', S) then",
                 "    Result := S", "  else", "    Result := 'cancelled';", "end."}),
            FromQtText(QString::fromUtf8(u8"Пётр")));
  EXPECT_EQ(label, QString("Name:"));
  EXPECT_EQ(title, QString("Who"));
  EXPECT_EQ(shown, QString("old"));
  // An empty answer rejects the dialog, and InputBox then gives back its default.
  AnswerNextQuestion(QString(), &label, &title, &shown);
  EXPECT_EQ(run({"begin", "  Result := InputBox('Box', 'Value:', 'dflt');", "end."}), "dflt");
  EXPECT_EQ(title, QString("Box"));
}

// A script's message box opens as a window with the listed buttons; the
// button the person presses is the script's answer.
TEST(ScriptQuestions, MessageDlgOpensABoxAndGivesThePressedButton) {
  TRuntime rt;
  // Gives the runtime the Qt message boxes, so the script's question opens as a real window that
  // the timer can find.
  UseQtMessages(rt);
  TScriptEngine engine;
  bindings::StartBindingUnits(engine);
  RegisterLanguageBuiltins(engine, rt);
  engine.Components.Runtime = &rt;
  const TClassInfo& formClass = engine.Classes.Register("TForm", "TWinControl");
  TScriptForm& form = ScriptApplication(engine).Insert(std::make_unique<TScriptForm>(engine, formClass));
  QStringList captions;
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [&captions, timer] {
    QWidget* box = QApplication::activeModalWidget();
    if (!box) return;
    timer->stop();
    timer->deleteLater();
    QPushButton* no = nullptr;
    // The captions of all buttons are collected before the click, while the box still has them.
    for (QPushButton* button : box->findChildren<QPushButton*>()) {
      captions << button->text();
      if (button->text() == QString::fromUtf8(u8"Нет")) no = button;
    }
    if (no) no->click();
  });
  timer->start(10);
  THalComp& comp = form.Insert(std::make_unique<THalComp>(engine));
  // Result starts as 'yes', so 'no' can only come from an answer equal to mrNo.
  comp.SetScript({"begin", "  Result := 'yes';",
                  "  if MessageDlg('Save?', mtConfirmation, [mbYes, mbNo], 0) = mrNo then", "    Result := 'no';",
                  "end."});
  Variant value;
  comp.EvaluateScript(value);
  EXPECT_EQ(value.AsString(), "no");
  // Sorted so that the order of the buttons in the box does not matter. Comparing the whole list
  // also shows that there is no third button.
  captions.sort();
  EXPECT_EQ(captions, (QStringList{QString::fromUtf8(u8"Да"), QString::fromUtf8(u8"Нет")}));
}

}  // namespace
}  // namespace ferian
