// The unit of forms and the dialog classes: registrations, the form as the
// parent of its controls, modal runs through the windows of script forms,
// the application and screen objects, and the common dialogs, through
// scripts, without Qt.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/startup/userio.h"
#include "script/bindings/dialogs.h"
#include "script/bindings/forms.h"
#include "script/bindings/units.h"
#include "script/engine/builtins_sys.h"
#include "script/engine/compiler.h"
#include "script/engine/controls.h"
#include "script/engine/engine.h"
#include "script/engine/runner.h"

namespace ferian::script::bindings {
namespace {

TEST(FormUnit, RegistersItsMembersConstantsAndClassesInOrder) {
  TScriptEngine engine;
  const TBindingUnit unit = FormUnit(engine);
  std::map<TBindingForm, int> forms;
  std::vector<std::string> names;
  for (const TBinding& b : unit.Members) {
    ++forms[b.Form];
    names.push_back(b.Name);
  }
  EXPECT_EQ(unit.Members.size(), 60U);
  EXPECT_EQ(forms[TBindingForm::Proc], 15);
  EXPECT_EQ(forms[TBindingForm::Func], 7);
  EXPECT_EQ(forms[TBindingForm::Property], 37);
  EXPECT_EQ(forms[TBindingForm::IndexedProperty], 1);
  EXPECT_EQ(names.front(), "TFORM.ARRANGEICONS");
  EXPECT_EQ(names[10], "TFORM.FOCUSCONTROL");
  EXPECT_EQ(names[29], "TDATAMODULE.CREATE");
  EXPECT_EQ(names[30], "TSCREEN.CURSOR");
  EXPECT_EQ(names[39], "TAPPLICATION.BRINGTOFRONT");
  EXPECT_EQ(names[58], "TAPPLICATION.MAINFORM");
  EXPECT_EQ(names.back(), "TSCREEN.FORMS");
  EXPECT_EQ(unit.Constants.size(), 25U);

  StartBindingUnits(engine);
  // Mixed case finds them; the form is a windowed control, so the members
  // of controls reach it too.
  EXPECT_NE(engine.Functions.Find("tForm.ShowModal"), nullptr);
  EXPECT_EQ(engine.Functions.Find("TFORM.ACTIVE_SET"), nullptr);
  EXPECT_NE(engine.Functions.Find("TSCREEN.FORMS"), nullptr);
  EXPECT_TRUE(TClassTable::InheritsFrom(engine.Classes.Find("TForm"), engine.Classes.Find("TWinControl")));
  EXPECT_TRUE(TClassTable::InheritsFrom(engine.Classes.Find("TScrollBox"), engine.Classes.Find("TScrollingWinControl")));
  EXPECT_TRUE(TClassTable::InheritsFrom(engine.Classes.Find("TReplaceDialog"), engine.Classes.Find("TCommonDialog")));
  EXPECT_EQ(FindMemberEntry(engine, engine.Classes.Find("TForm"), "TABORDER"),
            engine.Functions.IndexOf("TWINCONTROL.TABORDER"));
  // bsSingle comes twice with one value; the modal results are bytes here.
  EXPECT_EQ(engine.Constants.Find("BSSINGLE")->Value.AsInteger(), 1);
  EXPECT_EQ(engine.Constants.Find("MRNO")->Value.AsInteger(), 7);
  // The application object of the engine is of its class now.
  EXPECT_NE(dynamic_cast<TApplication*>(&ScriptApplication(engine)), nullptr);
}

// The windows of script forms: a display, and a modal run that does what
// the test asks (a person pressing a button) and then asks the form to end.
class TModalForms : public IScriptFormUi {
 public:
  bool HasDisplay() const override { return true; }
  void ShowForm(TScriptForm& form) override { shown.push_back(form.Name()); }
  void FormFreed(TScriptForm& form) override { freed.push_back(form.Name()); }
  void RunModal(TScriptForm& form) override {
    ++runs;
    for (int step = 0; step < 4; ++step) {
      if (person) person(form);
      if (form.ModalResult() != kMrNone && form.EndModal()) return;
    }
    form.SetModalResult(kMrCancel);
  }
  void ReleaseForm(TScriptForm& form) override { released.push_back(form.Name()); }
  bool ExecuteDialog(TComponent& dialog) override {
    auto* common = dynamic_cast<TCommonDialog*>(&dialog);
    dialogs.push_back(common ? common->RunClass().Name : dialog.Class().Name);
    if (auto* open = dynamic_cast<TOpenDialog*>(&dialog); open && open->Saving()) dialogs.back() += " saving";
    if (common && common->PrinterSetup()) dialogs.back() += " printer set-up";
    if (auto* print = dynamic_cast<TPrintDialog*>(&dialog); print && !common->PrinterSetup())
      dialogs.back() += " copies " + std::to_string(print->Copies);
    if (auto* open = dynamic_cast<TOpenDialog*>(&dialog)) {
      open->FileName = "/tmp/chosen.txt";
      open->Files().Clear();
      open->Files().Add(open->FileName);
    }
    if (auto* colour = dynamic_cast<TColorDialog*>(&dialog)) colour->Color = 0x0000FF;
    return true;
  }
  TScriptForm* ActiveForm() const override { return active; }
  int ScreenWidth() const override { return 1024; }
  int ScreenHeight() const override { return 768; }
  std::vector<std::string> FontFamilies() const override { return {"Times", "Arial"}; }
  std::function<void(TScriptForm&)> person;
  std::vector<std::string> shown, freed, released, dialogs;
  TScriptForm* active = nullptr;
  int runs = 0;
};

class FormUnitTest : public ::testing::Test {
 protected:
  FormUnitTest() {
    StartBindingUnits(engine);
    RegisterLanguageBuiltins(engine, rt);
    engine.Components.Runtime = &rt;
    form = &ScriptApplication(engine).Insert(std::make_unique<TScriptForm>(engine, *engine.Classes.Find("TForm")));
    form->SetName("Form1");
    edit = &form->Insert(std::make_unique<TWinControl>(engine, *engine.Classes.Find("TWinControl")));
    edit->SetName("Edit1");
    edit->SetParent(form);
  }
  ~FormUnitTest() override { SetScriptFormUi(nullptr); }
  void UseWindows() { SetScriptFormUi(&windows); }
  Variant Run(std::vector<std::string> script) {
    THalComp& comp = form->Insert(std::make_unique<THalComp>(engine));
    comp.SetScript(std::move(script));
    Variant value;
    comp.EvaluateScript(value);
    return value;
  }
  TRuntime rt;
  TScriptEngine engine;
  TModalForms windows;
  TScriptForm* form = nullptr;
  TWinControl* edit = nullptr;
};

TEST_F(FormUnitTest, TheFormIsTheParentOfItsControls) {
  EXPECT_EQ(edit->Parent(), form);
  EXPECT_EQ(edit->TabOrder(), 0);
  EXPECT_FALSE(form->Visible());
  // A hidden form's controls take no focus; a visible one's do.
  EXPECT_THROW(Run({"begin", "  Edit1.SetFocus;", "end."}), EScriptRunError);
  // Made visible, a form shows as Show does: not without a display.
  EXPECT_THROW(Run({"begin", "  Self.Visible := True;", "end."}), EScriptRunError);
  EXPECT_FALSE(form->Visible());
  UseWindows();
  Run({"begin", "  Self.Visible := True;", "end."});
  EXPECT_EQ(windows.shown, std::vector<std::string>{"Form1"});
  Run({"begin", "  Self.ActiveControl := Edit1;", "  Self.FocusControl(Edit1);", "  Self.Caption := 'One';",
       "  Self.Left := 5;", "  Self.Color := clRed;", "end."});
  EXPECT_TRUE(edit->Focused());
  EXPECT_EQ(form->ActiveControl(), edit);
  EXPECT_EQ(form->Caption(), "One");
  EXPECT_EQ(form->Left(), 5);
  EXPECT_EQ(form->Color, 255);
  // A control of another form is no active control; a freed one leaves.
  TWinControl other(engine, *engine.Classes.Find("TWinControl"));
  EXPECT_THROW(form->SetActiveControl(&other), EScriptRunError);
  form->FreeComponent(*edit);
  EXPECT_EQ(form->ActiveControl(), nullptr);
  EXPECT_EQ(form->ControlCount(), 0);
}

TEST_F(FormUnitTest, ShowModalGivesTheModalResultAsAnInteger) {
  UseWindows();
  windows.person = [](TScriptForm& f) { f.SetModalResult(kMrYes); };
  const Variant v = Run({"var F: TForm;", "begin", "  F := TForm.Create(Self);", "  F.Caption := 'Ask';",
                         "  Result := '';", "  if F.ShowModal = mrYes then Result := 'yes';",
                         "  if F.ModalResult = mrYes then Result := Result + ' kept';",
                         "  if F.FormStyle = fsNormal then Result := Result + ' style';",
                         "  if F.Visible then Result := Result + ' visible';", "end."});
  EXPECT_EQ(v.AsString(), "yes kept");
  EXPECT_EQ(windows.runs, 1);
  const Variant type = Run({"begin", "  Result := Self.ModalResult;", "end."});
  EXPECT_EQ(type.Type(), varInteger);
}

TEST_F(FormUnitTest, ModalRunsEndOnlyWhenTheFormMayClose) {
  UseWindows();
  // OnCloseQuery refuses the first time: the modal result is cleared and
  // the run goes on until the second press.
  int asked = 0;
  form->Event("OnCloseQuery").Native = [&asked](TComponent*, TEventArgs& a) { a.Values[0] = Variant::Bool(++asked > 1); };
  windows.person = [](TScriptForm& f) { f.SetModalResult(kMrOk); };
  EXPECT_EQ(form->ShowModal(), kMrOk);
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(form->Visible());
  EXPECT_FALSE(form->Modal());
  // Close from a handler of a modal form cancels it.
  windows.person = [](TScriptForm& f) { f.Close(); };
  EXPECT_EQ(form->ShowModal(), kMrCancel);
  // A visible form cannot be made modal; nor can one without a display.
  form->Show();
  EXPECT_THROW(form->ShowModal(), EScriptRunError);
  form->Hide();
  SetScriptFormUi(nullptr);
  EXPECT_THROW(Run({"begin", "  Result := Self.ShowModal;", "end."}), EScriptRunError);
  EXPECT_THROW(Run({"begin", "  Self.Show;", "end."}), EScriptRunError);
  EXPECT_FALSE(form->Modal());
}

TEST_F(FormUnitTest, FormsWorkWithoutADisplayUntilShown) {
  // A form made by CREATE: its owner, its properties and its closing.
  const Variant v = Run({"var F: TForm;", "begin", "  F := TForm.Create(Self);", "  F.Name := 'Made';",
                         "  F.ClientWidth := 300;", "  F.KeyPreview := True;", "  F.FormStyle := fsStayOnTop;",
                         "  Result := IntToStr(F.Width) + ' ' + IntToStr(F.MDIChildCount);",
                         "  if F.CloseQuery then Result := Result + ' may close';", "  if not F.Active then Result := Result + ' inactive';",
                         "end."});
  EXPECT_EQ(v.AsString(), "300 0 may close inactive");
  auto* made = dynamic_cast<TScriptForm*>(form->FindComponent("Made"));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->FormStyle, 3);
  EXPECT_TRUE(made->KeyPreview);
  // Printing needs a printer; release hides the form and leaves it to the owner.
  EXPECT_THROW(Run({"begin", "  Self.Print;", "end."}), EScriptRunError);
  Run({"var F: TForm;", "begin", "  F := Self.FindComponent('Made');", "  F.Release;", "end."});
  EXPECT_TRUE(made->Released());
  // A data module made without an owner is the script's.
  const Variant module = Run({"var D: TDataModule;", "begin", "  D := TDataModule.Create(nil);", "  Result := D;", "end."});
  EXPECT_TRUE(engine.VariantToObject(module));
}

TEST_F(FormUnitTest, ApplicationAndScreenKnowTheScriptsForms) {
  UseWindows();
  windows.active = form;
  TScriptForm& second = ScriptApplication(engine).Insert(std::make_unique<TScriptForm>(engine, *engine.Classes.Find("TForm")));
  second.SetName("Form2");
  form->SetActiveControl(edit);
  const Variant v = Run({"var A: TApplication; F: TForm;", "begin", "  A := Self.Owner;", "  A.Title := 'Checks';",
                         "  F := A.MainForm;", "  Result := A.Title + ' ' + F.Name;",
                         "  if A.Active then Result := Result + ' active';",
                         "  if not A.HelpJump('x') then Result := Result + ' nohelp';", "end."});
  EXPECT_EQ(v.AsString(), "Checks Form1 active nohelp");
  EXPECT_EQ(ApplicationOf(engine).Title, "Checks");
  EXPECT_EQ(ApplicationOf(engine).ExeName().empty(), false);

  TScreen& screen = ScreenOf(engine);
  EXPECT_EQ(screen.FormCount(), 2);
  EXPECT_EQ(&screen.Forms(1), &second);
  EXPECT_THROW(screen.Forms(2), EScriptRunError);
  EXPECT_EQ(screen.ActiveForm(), form);
  EXPECT_EQ(screen.ActiveControl(), edit);
  EXPECT_EQ(screen.Width(), 1024);
  EXPECT_EQ(screen.Fonts().Get(0), "Arial");
  // Through a script: the screen's members on an object of its class.
  RegisterFunc(engine.Functions, "TheScreen",
               [this](TObjectRef, std::string&, TArgs&, Variant& r) { r = ScreenOf(engine).AsVariant(); }, {pkNone}, 0);
  const Variant s = Run({"var S: TScreen; F: TForm; L: TStringList;", "begin", "  S := TheScreen;", "  F := S.Forms[1];",
                         "  L := S.Fonts;",
                         "  S.Cursor := crHourglass;",
                         "  Result := F.Name + IntToStr(S.FormCount) + IntToStr(S.Height) + L.Strings[1];", "end."});
  EXPECT_EQ(s.AsString(), "Form22768Times");
  EXPECT_EQ(screen.Cursor, -11);
}

TEST_F(FormUnitTest, CommonDialogsRunThroughTheWindows) {
  // Without a display the objects work, running one is a run error.
  const std::vector<std::string> open = {
      "var D: TOpenDialog; L: TStringList;", "begin", "  D := TOpenDialog.Create(Self);", "  D.Filter := 'Text|*.txt';",
      "  D.FilterIndex := 2;", "  L := D.HistoryList;", "  L.Add('one');", "  Result := '';",
      "  if D.Execute then begin", "    L := D.Files;", "    Result := D.FileName + ' ' + IntToStr(L.Count);", "  end;",
      "end."};
  EXPECT_THROW(Run(open), EScriptRunError);
  UseWindows();
  EXPECT_EQ(Run(open).AsString(), "/tmp/chosen.txt 1");
  const Variant colour = Run({"var D: TColorDialog;", "begin", "  D := TColorDialog.Create(Self);",
                              "  if D.Execute then Result := D.Color;", "end."});
  EXPECT_EQ(colour.AsInteger(), 255);
  // Save and replace dialogs come through their ancestors' CREATE; a find
  // dialog has no window handle here.
  const Variant find = Run({"var F: TReplaceDialog;", "begin", "  F := TReplaceDialog.Create(Self);",
                            "  F.FindText := 'a';", "  F.ReplaceText := 'b';", "  F.Execute;", "  F.CloseDialog;",
                            "  Result := F.Handle;", "end."});
  EXPECT_EQ(find.Type(), varLongWord);
  EXPECT_EQ(windows.dialogs, (std::vector<std::string>{"TOpenDialog", "TColorDialog", "TReplaceDialog"}));
  const Variant font = Run({"var D: TFontDialog;", "begin", "  D := TFontDialog.Create(Self);",
                            "  Edit1.Font := D.Font;", "  D.Font := Edit1.Font;", "  D.Device := fdBoth;", "  Result := D;", "end."});
  auto* fontDialog = dynamic_cast<TFontDialog*>(ComponentOf(engine, engine.VariantToObject(font)));
  ASSERT_NE(fontDialog, nullptr);
  EXPECT_EQ(fontDialog->Device, fdBoth);
  EXPECT_EQ(fontDialog->Font().Size, 8);
  EXPECT_FALSE(edit->ParentFont);
  // A wrong receiver is a run error, not a wrong object's memory.
  EXPECT_THROW(Run({"var D: TOpenDialog;", "begin", "  D := Edit1;", "  Result := D.FileName;", "end."}),
               EScriptRunError);
}

// The save, printer set-up and print dialogs have no CREATE of their own:
// what their ancestors' CREATE makes runs as the dialog the script named,
// with what the script set.
TEST_F(FormUnitTest, DialogsMadeByAnAncestorsCreateRunAsTheirOwnClass) {
  UseWindows();
  const struct {
    std::vector<std::string> Script;
    const char* Ran;
  } cases[] = {
      {{"var D: TSaveDialog;", "begin", "  D := TSaveDialog.Create(Self);", "  D.Execute;", "end."},
       "TSaveDialog saving"},
      {{"var D: TPrintDialog;", "begin", "  D := TPrintDialog.Create(Self);", "  D.Copies := 3;", "  D.Execute;",
        "end."},
       "TPrintDialog copies 3"},
      {{"var D: TPrinterSetupDialog;", "begin", "  D := TPrinterSetupDialog.Create(Self);", "  D.Execute;", "end."},
       "TPrinterSetupDialog printer set-up"},
      // Made by their own CREATE, or reached through an ancestor's member,
      // they run as their class.
      {{"var D: TOpenDialog;", "begin", "  D := TOpenDialog.Create(Self);", "  D.Execute;", "end."},
       "TOpenDialog"},
      {{"var D: TFindDialog;", "begin", "  D := TReplaceDialog.Create(Self);", "  D.Execute;", "end."},
       "TReplaceDialog"},
  };
  for (const auto& c : cases) {
    windows.dialogs.clear();
    EXPECT_NO_THROW(Run(c.Script)) << c.Ran;
    EXPECT_EQ(windows.dialogs, std::vector<std::string>{c.Ran});
  }
}

TEST_F(FormUnitTest, PrinterSetupExecuteIsAProcedure) {
  THalComp& comp = form->Insert(std::make_unique<THalComp>(engine));
  comp.SetScript({"var D: TPrinterSetupDialog;", "begin", "  D := TPrinterSetupDialog.Create(Self);",
                  "  Result := D.Execute;", "end."});
  Variant value;
  try {
    comp.EvaluateScript(value);
    FAIL() << "compiled";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("Invalid procedure usage"), std::string::npos) << e.what();
  }
}

TEST_F(FormUnitTest, CreateMessageDialogMakesABoxThatRunsModally) {
  // Without a person the box gives the batch answer (the default button).
  const Variant v = Run({"var F: TForm;", "begin", "  F := CreateMessageDialog('Go on?', mtConfirmation, [mbYes, mbNo]);",
                         "  Result := '';", "  if F.ShowModal = mrYes then Result := 'yes';",
                         "  Result := Result + IntToStr(F.ModalResult);", "  F.Free;", "end."});
  EXPECT_EQ(v.AsString(), "yes6");
  // The box has the caption of its type, as a script reads it.
  const Variant caption = Run({"var F: TForm;", "begin", "  F := CreateMessageDialog('i', mtInformation, [mbOK]);",
                               "  Result := F.Caption;", "  F.Free;", "end."});
  EXPECT_EQ(caption.AsString(), MsgDlgCaption(TMsgDlgType::Information));
  EXPECT_FALSE(caption.AsString().empty());
}

}  // namespace
}  // namespace ferian::script::bindings
