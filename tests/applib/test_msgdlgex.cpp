/*
 * Checks the message dialog that can remember its answer: which replies are written to the
 * settings file, when a stored reply stands in for the dialog, and how button lists are parsed.
 * The fixture puts a scripted message UI into the runtime, so a test queues the answers, calls
 * MessageDlgEx, then looks at the result, the requests that reached the UI and the ini contents.
 * An answer and its button signature are stored separately, and the tests change one without the
 * other. The last tests need no fixture and call the text helpers or run without a UI.
 */
#include "applib/msgdlgex.h"

#include <gtest/gtest.h>

#include <deque>

#include "core/files/inifile.h"
#include "core/startup/runtime.h"
#include "core/text/w1251.h"
#include "tests/support/temp_dir.h"

namespace ferian::applib {
namespace {

// Answers each dialog with the next scripted result and ticks the box as told.
class TScriptedDialogs : public IMessageUi {
 public:
  struct Answer {
    int result;
    bool tick;
  };
  std::deque<Answer> answers;
  std::vector<TMsgRequest> shown;
  TMsgResult Show(TMsgKind, std::string_view, TMsgResult def) override { return def; }
  int ShowRequest(TMsgRequest& request) override {
    // The request is copied before its box is overwritten below, so shown[i].checked holds the
    // state the dialog opened with, not the user's answer. The "^" caption test depends on this
    // order.
    shown.push_back(request);
    // With no script left, the reply is the headless default and an unticked box. The answer is
    // copied out because pop_front destroys the queue's front element.
    const Answer answer = answers.empty() ? Answer{HeadlessMsgResult(request), false} : answers.front();
    if (!answers.empty()) answers.pop_front();
    request.checked = answer.tick;
    return answer.result;
  }
};

struct MessageDlgExFixture : ::testing::Test {
  testing::TempDir dir;
  TRuntime rt;
  TScriptedDialogs* dialogs = nullptr;
  std::unique_ptr<TIniFile> settings;
  void SetUp() override {
    auto scripted = std::make_unique<TScriptedDialogs>();
    // The raw pointer has to be taken before the move, which leaves scripted null. From then on
    // rt.messages owns the object and dialogs only borrows it.
    dialogs = scripted.get();
    rt.messages = std::move(scripted);
    settings = std::make_unique<TIniFile>(dir.File("answers.ini"));
  }
  TMsgDlgEx YesNo() {
    TMsgDlgEx d;
    d.message = "Удалить?\r\nВсе файлы"_w;
    d.type = TMsgDlgType::Confirmation;
    d.buttons = MsgButton(TMsgDlgBtn::Yes) | MsgButton(TMsgDlgBtn::No);
    d.showCheckBox = true;
    d.settings = settings.get();
    return d;
  }
};

TEST_F(MessageDlgExFixture, RememberedAnswerUntilTheButtonsChange) {
  dialogs->answers = {{kMrYes, true}};
  EXPECT_EQ(MessageDlgEx(rt, YesNo()), kMrYes);
  // The stored key has a bare line feed where the message had CR LF, while the signature writes
  // the same break as #13#10.
  const std::string key = "Удалить?\nВсе файлы"_w;
  EXPECT_EQ(settings->ReadInteger("ANSWERS", key, 0), kMrYes);
  EXPECT_EQ(settings->ReadString("MessageDlgEx", "ANSWERS|" + key, ""),
            std::string("Удалить?#13#10Все файлы"_w) + "|mbYes=6|mbNo=7");
  EXPECT_EQ(MessageDlgEx(rt, YesNo()), kMrYes);  // no dialog
  // The count is the real proof here: the script is empty by now, so a second dialog could also
  // have answered Yes through the headless default.
  EXPECT_EQ(dialogs->shown.size(), 1u);
  TMsgDlgEx changed = YesNo();
  // Swapping No for Cancel changes the signature, so the stored Yes no longer applies and the
  // dialog appears again.
  changed.buttons = MsgButton(TMsgDlgBtn::Yes) | MsgButton(TMsgDlgBtn::Cancel);
  dialogs->answers = {{kMrCancel, true}};
  EXPECT_EQ(MessageDlgEx(rt, changed), kMrCancel);
  EXPECT_EQ(dialogs->shown.size(), 2u);
  EXPECT_EQ(settings->ReadInteger("ANSWERS", key, 0), kMrYes);  // Cancel is never stored
}

TEST_F(MessageDlgExFixture, NotRememberedAnswersAndStarSignatures) {
  TMsgDlgEx dialog = YesNo();
  // A button listed here is not saved even when the box is ticked. It is also left out of the
  // signature, which becomes "m|mbYes=6" with no mbNo part.
  dialog.notRemembered = "mbNo";
  dialog.answerKey = "Purge";
  dialogs->answers = {{kMrNo, true}};
  EXPECT_EQ(MessageDlgEx(rt, dialog), kMrNo);
  EXPECT_FALSE(settings->ValueExists("ANSWERS", "Purge"));
  EXPECT_EQ(ButtonSignature("m", dialog.buttons, "", ParseNotRemembered("mbNo")), "m|mbYes=6");

  // A signature that begins with "*" is accepted although its text differs from the message. The
  // stored Yes is returned without a second dialog, and the signature is not rewritten.
  settings->WriteString("MessageDlgEx", "ANSWERS|Purge", "*fixed|mbYes=6");
  settings->WriteInteger("ANSWERS", "Purge", kMrYes);
  EXPECT_EQ(MessageDlgEx(rt, dialog), kMrYes);
  EXPECT_EQ(settings->ReadString("MessageDlgEx", "ANSWERS|Purge", ""), "*fixed|mbYes=6");
  EXPECT_EQ(dialogs->shown.size(), 1u);
}

// With nowhere to store the answer, the ticked box is reported through the sign: OK comes back as
// -kMrOk, and as plain kMrOk when the box is left clear. An empty button set becomes OK, and an
// empty box caption gets the standard one.
TEST_F(MessageDlgExFixture, WithoutSettingsATickedBoxNegatesTheResult) {
  TMsgDlgEx dialog;
  dialog.message = "Готово"_w;
  dialog.showCheckBox = true;
  dialogs->answers = {{kMrOk, true}};
  EXPECT_EQ(MessageDlgEx(rt, dialog), -kMrOk);
  ASSERT_EQ(dialogs->shown.size(), 1u);
  EXPECT_EQ(dialogs->shown[0].buttons, MsgButton(TMsgDlgBtn::Ok));
  EXPECT_EQ(dialogs->shown[0].checkCaption, "Не задавать больше этот вопрос"_w);
  dialog.checkCaption = "^Помнить"_w;
  dialogs->answers = {{kMrOk, false}};
  EXPECT_EQ(MessageDlgEx(rt, dialog), kMrOk);
  EXPECT_TRUE(dialogs->shown[1].checked);  // "^" ticks the box at the start
  EXPECT_EQ(dialogs->shown[1].checkCaption, "Помнить"_w);
}

TEST(MessageDlgExText, UserButtons) {
  // "!" marks the cancel button and "~" the default one, and both are stripped from the caption.
  // The second button has no explicit result, so it gets 11 plus its index 1, which is 12.
  TUserButtons user = ParseUserButtons("!~ОK|Копировать в буфер обмена"_w);
  ASSERT_EQ(user.buttons.size(), 2u);
  EXPECT_EQ(user.buttons[0].caption, "ОK"_w);
  EXPECT_EQ(user.buttons[0].result, kMrCancel);
  EXPECT_TRUE(user.buttons[0].isDefault);
  EXPECT_TRUE(user.buttons[0].isCancel);
  EXPECT_EQ(user.buttons[1].result, 12);
  EXPECT_FALSE(user.onNewRow);

  // A leading "#" sets onNewRow, and a later one moves the buttons after it to the next row. The
  // empty piece between "#" and "|" makes no button, so the last one has index 3 and result 14.
  user = ParseUserButtons("#Да=6|Нет|@Позже=1,5#|Ещё"_w);
  EXPECT_TRUE(user.onNewRow);
  ASSERT_EQ(user.buttons.size(), 4u);
  EXPECT_EQ(user.buttons[0].result, 6);
  EXPECT_EQ(user.buttons[1].result, kMrCancel);  // "Нет" cancels
  EXPECT_EQ(user.buttons[2].caption, "Позже"_w);
  EXPECT_EQ(user.buttons[2].result, 2);  // 1,5 read tolerantly, half to even
  EXPECT_EQ(user.buttons[3].caption, "Ещё"_w);
  EXPECT_EQ(user.buttons[3].row, 1);
  EXPECT_EQ(user.buttons[3].result, 14);  // 11 + its index among the buttons
  // Text after "=" that is not a number stays part of the caption.
  EXPECT_EQ(ParseUserButtons("a=b").buttons[0].caption, "a=b");

  // Numbers, mb names, mr names and caption=number pairs may be mixed. The unknown mbBogus is
  // dropped, not turned into 0.
  EXPECT_EQ(ParseNotRemembered("7|mbOK|mrYesToAll|Потом=20|mbBogus"_w), (std::vector<int>{7, 1, 10, 20}));
  EXPECT_EQ(ModalResultByName("MRNO"), 7);
  EXPECT_EQ(ModalResultByName("mrMaybe"), 0);
  // A lone CR and a lone LF each become #13#10, which keeps the signature on one ini line. User
  // buttons follow the standard ones with their results.
  EXPECT_EQ(ButtonSignature("a\rb\nc", MsgButton(TMsgDlgBtn::Ok), "!Закрыть#Далее=30"_w, {}),
            std::string("a#13#10b#13#10c|mbOK=1|") + "Закрыть=2|Далее=30"_w);
}

TEST(MessageDlgExText, DialogCopyText) {
  const std::string dashes = std::string(27, '-') + "\r\n";
  EXPECT_EQ(DialogCopyText("Cap", "Msg", {"&Да"_w, "Нет"_w}, true, true, "Box"),
            dashes + "Cap\r\n" + dashes + "Msg\r\n" + dashes + "Да   Нет   "_w + "\r\n" + dashes + "[V] Box\r\n" + dashes);
  // With no buttons, the button row is still written as an empty line between its dashes.
  EXPECT_EQ(DialogCopyText("C", "M", {}, false, false, ""), dashes + "C\r\n" + dashes + "M\r\n" + dashes + "\r\n" + dashes);
}

TEST(MessageDlgExText, HeadlessRunTakesTheDefaultButton) {
  TRuntime rt;
  TMsgDlgEx dialog;
  dialog.message = "?";
  dialog.buttons = MsgButton(TMsgDlgBtn::Yes) | MsgButton(TMsgDlgBtn::No);
  EXPECT_EQ(MessageDlgEx(rt, dialog), kMrYes);
  // A user button marked "~" wins over the standard Yes and gives 11 + 1 = 12. With no mark and no
  // standard buttons, the first user button is taken, giving 11.
  dialog.userButtons = "Раз|~Два"_w;
  EXPECT_EQ(MessageDlgEx(rt, dialog), 12);
  dialog.buttons = 0;
  dialog.userButtons = "Раз|Два"_w;
  EXPECT_EQ(MessageDlgEx(rt, dialog), 11);
}

}  // namespace
}  // namespace ferian::applib
