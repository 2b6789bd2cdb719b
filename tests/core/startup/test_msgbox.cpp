#include "core/startup/msgbox.h"

#include <gtest/gtest.h>

#include "core/startup/runtime.h"
#include "core/text/text.h"

using namespace ferian;

namespace {

// Records what would be shown and answers as told.
class TRecordingMessages : public IMessageUi {
 public:
  TMsgResult answer = TMsgResult::No;
  std::vector<std::pair<TMsgKind, std::string>> shown;
  TMsgResult Show(TMsgKind kind, std::string_view text, TMsgResult) override {
    shown.emplace_back(kind, std::string(text));
    return kind == TMsgKind::YesNo || kind == TMsgKind::YesNoCancel ? answer : TMsgResult::Ok;
  }
};

}  // namespace

TEST(MessageBox, KindsByNumberAndAnswers) {
  TRuntime rt;
  auto ui = std::make_unique<TRecordingMessages>();
  TRecordingMessages* rec = ui.get();
  rt.messages = std::move(ui);
  EXPECT_EQ(ShowMessageBox(rt, "w", 0), kIdOk);
  EXPECT_EQ(ShowMessageBox(rt, "e", 1), kIdOk);
  EXPECT_EQ(ShowMessageBox(rt, "i", 2), kIdOk);
  EXPECT_EQ(ShowMessageBox(rt, "q", 3), kIdNo);
  rec->answer = TMsgResult::Cancel;
  EXPECT_EQ(ShowMessageBox(rt, "c", 4), kIdCancel);
  EXPECT_EQ(ShowMessageBox(rt, "other", 7), kIdOk);
  const std::vector<TMsgKind> kinds = {TMsgKind::Warning, TMsgKind::Error, TMsgKind::Information,
                                       TMsgKind::YesNo, TMsgKind::YesNoCancel, TMsgKind::Plain};
  ASSERT_EQ(rec->shown.size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(rec->shown[i].first, kinds[i]);
}

TEST(MessageBox, Captions) {
  EXPECT_EQ(MessageCaption(TMsgKind::Warning), std::string("Предупреждение"_w));
  EXPECT_EQ(MessageCaption(TMsgKind::Error), std::string("Ошибка"_w));
  EXPECT_EQ(MessageCaption(TMsgKind::Information), std::string("Информация"_w));
  EXPECT_EQ(MessageCaption(TMsgKind::YesNo), std::string("Подтверждение"_w));
  EXPECT_EQ(MessageCaption(TMsgKind::YesNoCancel), std::string("Подтверждение"_w));
  EXPECT_EQ(MessageCaption(TMsgKind::Plain), std::string("Фериан"_w));  // any other kind: the program's title
}

TEST(MessageBox, HeadlessQuestionsTakeTheDefaultButton) {
  TRuntime rt;
  EXPECT_EQ(ShowMessageBox(rt, "q", TMsgKind::YesNo), TMsgResult::Yes);
  EXPECT_EQ(ShowMessageBox(rt, "q", TMsgKind::YesNo, TMsgResult::No), TMsgResult::No);
}

TEST(MessageBox, OwnerStackRemembersOneLevel) {
  TRuntime rt;
  int app = 0, form = 0, progress = 0;
  rt.msgOwners = {&app, &app};
  PushMsgOwner(rt, &form);
  EXPECT_EQ(rt.msgOwners.current, &form);
  PopMsgOwner(rt);
  EXPECT_EQ(rt.msgOwners.current, &app);
  PushMsgOwner(rt, &form);
  PushMsgOwner(rt, &progress);  // a second push forgets the first owner
  PopMsgOwner(rt);
  EXPECT_EQ(rt.msgOwners.current, &form);
}
