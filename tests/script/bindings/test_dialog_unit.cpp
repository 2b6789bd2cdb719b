// The unit of dialogs: its free routines and constants, and scripts whose
// message boxes and questions reach the runtime's message interface (a
// recording one here, the headless one of a batch run).
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/startup/runtime.h"
#include "core/startup/userio.h"
#include "script/bindings/units.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/component.h"
#include "script/engine/controls.h"
#include "script/engine/engine.h"
#include "script/engine/runner.h"

namespace ferian::script::bindings {
namespace {

// Records every box and answers it with `answer` (none: the batch answer).
class TRecordingMessages : public IMessageUi {
 public:
  // The parameter `answer` hides the member of the same name, so this form gives back whatever its
  // caller proposed and ignores the answer a test has set. It adds to `texts` but not to
  // `requests`, which lets a test tell the two forms of box apart.
  TMsgResult Show(TMsgKind, std::string_view text, TMsgResult answer) override {
    texts.emplace_back(text);
    return answer;
  }
  int ShowRequest(TMsgRequest& request) override {
    requests.push_back(request);
    texts.push_back(request.text);
    // kMrNone doubles as "not set": with it the headless rule picks the answer from the request's
    // own buttons. A test that wants a certain answer sets `answer` before it runs the script.
    return answer != kMrNone ? answer : HeadlessMsgResult(request);
  }
  std::vector<TMsgRequest> requests;
  std::vector<std::string> texts;
  int answer = kMrNone;
};

// The windows of script forms, answering a question with `typed` when it is
// set, else cancelling.
class TAnsweringForms : public IScriptFormUi {
 public:
  bool HasDisplay() const override { return true; }
  void ShowForm(TScriptForm&) override {}
  void FormFreed(TScriptForm&) override {}
  // The value is logged before it is overwritten, so the third part of an entry is what the
  // question started with, as in "Cap/Name/old". On a cancel `value` is left untouched, which the
  // callers' checks of the old text depend on.
  bool InputQuery(std::string_view caption, std::string_view prompt, std::string& value) override {
    asked.push_back(std::string(caption) + "/" + std::string(prompt) + "/" + value);
    if (typed.empty()) return false;
    value = typed;
    return true;
  }
  std::vector<std::string> asked;
  std::string typed;
};

TEST(DialogUnit, RegistersItsRoutinesAndConstants) {
  TScriptEngine engine;
  const TBindingUnit unit = DialogUnit(engine);
  std::vector<std::string> names;
  for (const TBinding& b : unit.Members) names.push_back(b.Name);
  // The nine dialog classes, then the free routines.
  std::map<TBindingForm, int> forms;
  for (const TBinding& b : unit.Members) ++forms[b.Form];
  // The counts of the three forms, 4 + 17 + 31, add up to these 52, so no member of another form
  // can slip in unnoticed.
  EXPECT_EQ(unit.Members.size(), 52U);
  EXPECT_EQ(forms[TBindingForm::Proc], 4);
  EXPECT_EQ(forms[TBindingForm::Func], 17);
  EXPECT_EQ(forms[TBindingForm::Property], 31);
  EXPECT_EQ(names.front(), "TCOMMONDIALOG.CREATE");
  EXPECT_EQ(names[3], "TOPENDIALOG.CREATE");
  EXPECT_EQ(names[44], "TREPLACEDIALOG.REPLACETEXT");
  // The last seven of 52 names are the indexes 45 to 51, right behind the last class member
  // checked at 44. A routine added at the end shifts this window and fails the test.
  EXPECT_EQ(std::vector<std::string>(names.end() - 7, names.end()),
            (std::vector<std::string>{"CREATEMESSAGEDIALOG", "MESSAGEDLG", "MESSAGEDLGPOS", "SHOWMESSAGE",
                                      "SHOWMESSAGEPOS", "INPUTBOX", "INPUTQUERY"}));
  std::vector<std::string> classes;
  // Class and parent are joined into one text so that a single comparison checks both names and
  // their order. A parent from this unit stands before its children: TOpenDialog before
  // TSaveDialog, TFindDialog before TReplaceDialog.
  for (const auto& [cls, parent] : unit.Classes) classes.push_back(cls + "<" + parent);
  EXPECT_EQ(classes, (std::vector<std::string>{"TCommonDialog<TComponent", "TOpenDialog<TCommonDialog",
                                               "TSaveDialog<TOpenDialog", "TColorDialog<TCommonDialog",
                                               "TFontDialog<TCommonDialog", "TPrinterSetupDialog<TCommonDialog",
                                               "TPrintDialog<TCommonDialog", "TFindDialog<TCommonDialog",
                                               "TReplaceDialog<TFindDialog"}));
  EXPECT_EQ(unit.Constants.size(), 29U);
  StartBindingUnits(engine);
  // Lookup ignores case: the unit lists this routine as INPUTQUERY. Its third parameter has to be
  // a var one, or the typed text could not get back into the script's variable.
  const TFunListItem* query = engine.Functions.Find("InputQuery");
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(query->ParamKinds[2], pkVar);
  EXPECT_EQ(engine.Functions.Find("MESSAGEDLG")->ParamKinds[2], pkOpenList);
  EXPECT_EQ(engine.Functions.Find("SHOWMESSAGE")->ProcFlag, 1);
  EXPECT_EQ(engine.Constants.Find("MBHELP")->Value.AsInteger(), 10);
  // The stored type counts as well as the number, since a script's values carry it: a button is a
  // Byte, a colour an Integer.
  EXPECT_EQ(engine.Constants.Find("MBOK")->Value.Type(), varByte);
  EXPECT_EQ(engine.Constants.Find("CLBLUE")->Value.Type(), varInteger);
  EXPECT_EQ(engine.Constants.Find("PRPAGENUMS")->Value.AsInteger(), 2);
}

TEST(DialogUnit, StartsAfterTheControlsAndBeforeTheForms) {
  TScriptEngine engine;
  std::vector<std::string> names;
  for (const TBindingUnit& unit : BindingUnits(engine)) names.push_back(unit.Name);
  // The whole list is compared, so a new unit has to be entered here at its place in the starting
  // order.
  EXPECT_EQ(names, (std::vector<std::string>{"h_class", "h_contr", "h_db", "h_dbct", "h_dbtab", "h_dlg", "h_exct", "h_forms", "h_stdct"}));
}

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() {
    StartBindingUnits(engine);
    RegisterLanguageBuiltins(engine, rt);
    engine.Components.Runtime = &rt;
    const TClassInfo& formClass = engine.Classes.Register("TForm", "TWinControl");
    form = &ScriptApplication(engine).Insert(std::make_unique<TScriptForm>(engine, formClass));
  }
  // Tests that skip this keep the messages the runtime came with, and `ui` stays null. The runtime
  // owns the recorder; `ui` is a plain pointer into it, good as long as `rt.messages` is not
  // replaced.
  void UseRecorder() {
    auto made = std::make_unique<TRecordingMessages>();
    ui = made.get();
    rt.messages = std::move(made);
  }
  // A fresh script component is put on the form for each call and stays there until the fixture
  // ends. Run errors are not caught here, which is what lets a test expect EScriptRunError from a
  // call.
  Variant Run(std::vector<std::string> script) {
    THalComp& comp = form->Insert(std::make_unique<THalComp>(engine));
    comp.SetScript(std::move(script));
    Variant value;
    comp.EvaluateScript(value);
    return value;
  }
  // Declared before the engine, and so destroyed after it: the engine's components hold a pointer
  // to this runtime.
  TRuntime rt;
  TScriptEngine engine;
  TScriptForm* form = nullptr;
  TRecordingMessages* ui = nullptr;
};

TEST_F(DialogTest, MessageDlgShowsTheListedButtonsAndGivesTheAnswer) {
  UseRecorder();
  ui->answer = kMrNo;
  const Variant v =
      Run({"begin", "  Result := MessageDlg('Save?', mtConfirmation, [mbYes, mbNo], 7);", "end."});
  EXPECT_EQ(v.Type(), varInteger);
  EXPECT_EQ(v.AsInteger(), kMrNo);
  ASSERT_EQ(ui->requests.size(), 1U);
  const TMsgRequest& request = ui->requests[0];
  EXPECT_EQ(request.text, "Save?");
  EXPECT_EQ(request.type, TMsgDlgType::Confirmation);
  // The script's list arrives as a bit mask, one bit for a button, so the order of the buttons in
  // the list is lost on the way.
  EXPECT_EQ(request.buttons, MsgButton(TMsgDlgBtn::Yes) | MsgButton(TMsgDlgBtn::No));
  EXPECT_EQ(request.helpContext, 7);
}

TEST_F(DialogTest, TheAnswerEqualsTheModalResultConstants) {
  UseRecorder();
  ui->answer = kMrYes;
  const Variant v =
      Run({"begin", "  Result := '';", "  if MessageDlg('q', mtConfirmation, [mbYes, mbNo], 0) = mrYes then",
           "    Result := 'yes';", "  if mrOk = 1 then Result := Result + ' ok';", "end."});
  // Each half of the text proves one comparison. The box's Integer answer kMrYes equals the
  // script's mrYes and gives "yes"; mrOk equals the literal 1 and adds " ok". A missing word shows
  // which one failed.
  EXPECT_EQ(v.AsString(), "yes ok");
  const TBindingUnit forms = FormUnit(engine);
  EXPECT_EQ(forms.Constants.size(), 25U);
  EXPECT_EQ(engine.Constants.Find("MRALL")->Value.Type(), varByte);
  EXPECT_EQ(engine.Constants.Find("BSSINGLE")->Value.AsInteger(), 1);
}

TEST_F(DialogTest, ButtonListsAndDialogTypes) {
  UseRecorder();
  struct TCase {
    const char* call;
    TMsgDlgButtons buttons;
    TMsgDlgType type;
    int left = -1;  // where the box's corner goes; -1: centred
    int top = -1;
  };
  // In the second row 15 is the last number with a bit and is kept, while 16 and -1 lie just
  // outside on either side. The last row pairs -1 with 0 to show that the two coordinates are
  // handed on separately, not replaced as a pair.
  const std::vector<TCase> cases = {
      {"MessageDlg('a', mtError, [], 0)", 0, TMsgDlgType::Error},
      // Numbers outside the set's 16 bits add nothing; a type beyond the
      // types is a custom box.
      {"MessageDlg('a', 9, [mbOK, 16, -1, 15], 0)", MsgButton(TMsgDlgBtn::Ok) | (1u << 15),
       TMsgDlgType::Custom},
      {"MessageDlg('a', -1, [mbOK], 0)", MsgButton(TMsgDlgBtn::Ok), TMsgDlgType::Custom},
      {"MessageDlg('a', mtCustom, [mbOK], 0)", MsgButton(TMsgDlgBtn::Ok), TMsgDlgType::Custom},
      {"MessageDlgPos('a', mtWarning, [mbHelp, mbCancel], 0, 10, 20)",
       MsgButton(TMsgDlgBtn::Help) | MsgButton(TMsgDlgBtn::Cancel), TMsgDlgType::Warning, 10, 20},
      {"MessageDlgPos('a', mtError, [mbOK], 0, -1, 0)", MsgButton(TMsgDlgBtn::Ok), TMsgDlgType::Error, -1, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.call);
    // One recorder serves the whole table, so it is emptied before each run; otherwise index 0
    // would still hold the first row's box.
    ui->requests.clear();
    Run({"begin", std::string("  Result := ") + c.call + ";", "end."});
    ASSERT_EQ(ui->requests.size(), 1U);
    EXPECT_EQ(ui->requests[0].buttons, c.buttons);
    EXPECT_EQ(ui->requests[0].type, c.type);
    EXPECT_EQ(ui->requests[0].position.Left, c.left);
    EXPECT_EQ(ui->requests[0].position.Top, c.top);
  }
  ui->requests.clear();
  Run({"begin", "  ShowMessagePos('b', 5, 6);", "  ShowMessage('c');", "end."});
  // Finding both boxes in `requests` shows that the two message routines go through ShowRequest,
  // as Show would have filled `texts` alone. The plain ShowMessage has no position and leaves both
  // coordinates at -1.
  ASSERT_EQ(ui->requests.size(), 2U);
  EXPECT_EQ(ui->requests[0].position.Left, 5);
  EXPECT_EQ(ui->requests[0].position.Top, 6);
  EXPECT_EQ(ui->requests[1].position.Left, -1);
  EXPECT_EQ(ui->requests[1].position.Top, -1);
  // A list longer than the routine takes is a run error; nothing is shown.
  ui->requests.clear();
  // The text starts with one zero and the loop adds 51 more, giving 52 elements. Zero is a valid
  // button number, so the length alone causes the error.
  std::string longList = "0";
  for (int i = 1; i < 52; ++i) longList += ", 0";
  EXPECT_THROW(Run({"begin", "  Result := MessageDlg('a', mtError, [" + longList + "], 0);", "end."}),
               EScriptRunError);
  EXPECT_TRUE(ui->requests.empty());
}

TEST_F(DialogTest, BatchRunAnswersWithTheDefaultButton) {
  // The runtime's own headless messages: OK before Yes, Yes before No, none
  // for no buttons; ShowMessage is a box with OK.
  const Variant v = Run({"begin", "  ShowMessage('hello');", "  ShowMessagePos('there', 5, 6);",
                         "  Result := IntToStr(MessageDlg('q', mtConfirmation, [mbNo, mbYes], 0)) + ' ' +",
                         "    IntToStr(MessageDlg('q', mtInformation, [mbOK, mbCancel], 0)) + ' ' +",
                         "    IntToStr(MessageDlg('q', mtInformation, [], 0));", "end."});
  // Traced: [mbNo, mbYes] gives 6, Yes, although No is listed first; [mbOK, mbCancel] gives 1; the
  // empty list gives 0.
  EXPECT_EQ(v.AsString(), "6 1 0");
  // UseRecorder was not called, so the cast finds the runtime's own headless messages. The size is
  // checked as a minimum because only the two leading texts matter here, whatever the questions
  // add after them.
  auto* headless = dynamic_cast<THeadlessMessages*>(rt.messages.get());
  ASSERT_NE(headless, nullptr);
  ASSERT_GE(headless->Shown().size(), 2U);
  EXPECT_EQ(headless->Shown()[0], "hello");
  EXPECT_EQ(headless->Shown()[1], "there");
}

TEST_F(DialogTest, QuestionsForALineOfText) {
  // Without a person: InputBox gives its default, InputQuery False with the
  // variable as it was.
  const Variant batch = Run({"var S: String;", "begin", "  S := 'old';",
                             "  if InputQuery('Cap', 'Name', S) then", "    Result := 'yes ' + S", "  else",
                             "    Result := InputBox('Cap', 'Name', 'dflt') + ' ' + S;", "end."});
  // InputQuery returned False, so the else branch ran: "dflt" is InputBox's default and "old"
  // shows that S was not changed.
  EXPECT_EQ(batch.AsString(), "dflt old");
  // A person types a value and confirms; then cancels.
  TAnsweringForms forms;
  // The setter takes no engine, so the pointer is not bound to the fixture. It refers to a local
  // object and must be set back to nullptr before `forms` goes out of scope.
  SetScriptFormUi(&forms);
  forms.typed = "typed";
  const Variant person =
      Run({"var S: String;", "begin", "  S := 'old';", "  if InputQuery('Cap', 'Name', S) then",
           "    Result := S + ' ' + InputBox('C2', 'P2', 'dflt');", "end."});
  // An empty `typed` turns the next questions into cancelled ones.
  forms.typed.clear();
  const Variant cancelled =
      Run({"var S: String;", "begin", "  S := 'old';",
           "  if InputQuery('Cap', 'Name', S) then Result := 'yes' else Result := 'no';",
           "  Result := Result + ' ' + S + ' ' + InputBox('C3', 'P3', 'dflt');", "end."});
  SetScriptFormUi(nullptr);
  EXPECT_EQ(person.AsString(), "typed typed");
  // InputBox hands its default over as the starting value, hence "C2/P2/dflt". The batch run left
  // no entry, as `forms` was not installed yet.
  EXPECT_EQ(forms.asked,
            (std::vector<std::string>{"Cap/Name/old", "C2/P2/dflt", "Cap/Name/old", "C3/P3/dflt"}));
  EXPECT_EQ(cancelled.AsString(), "no old dflt");
}

}  // namespace
}  // namespace ferian::script::bindings
