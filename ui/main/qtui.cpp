#include "ui/main/qtui.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"

namespace ferian {

QString QtText(std::string_view w1251) { return QString::fromStdString(Win1251ToUtf8(w1251)); }

std::string FromQtText(const QString& text) { return Utf8ToWin1251(text.toStdString()); }

TMsgResult TQtMessages::Show(TMsgKind kind, std::string_view text, TMsgResult defaultAnswer) {
  QWidget* owner = owners_ ? static_cast<QWidget*>(const_cast<void*>(owners_->current)) : nullptr;
  QMessageBox box(owner);
  box.setText(QtText(text));
  box.setWindowTitle(QtText(MessageCaption(kind)));
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (kind) {
    case TMsgKind::Warning: box.setIcon(QMessageBox::Warning); break;
    case TMsgKind::Error: box.setIcon(QMessageBox::Critical); break;
    case TMsgKind::Information: box.setIcon(QMessageBox::Information); break;
    case TMsgKind::Plain: box.setIcon(QMessageBox::NoIcon); break;
    case TMsgKind::YesNo:
      box.setIcon(QMessageBox::Question);
      buttons = QMessageBox::Yes | QMessageBox::No;
      break;
    case TMsgKind::YesNoCancel:
      box.setIcon(QMessageBox::Question);
      buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
      break;
  }
  box.setStandardButtons(buttons);
  if (auto* b = box.button(QMessageBox::Yes)) b->setText(QtText("Да"_w));
  if (auto* b = box.button(QMessageBox::No)) b->setText(QtText("Нет"_w));
  if (auto* b = box.button(QMessageBox::Cancel)) b->setText(QtText("Отмена"_w));
  if (auto* b = box.button(QMessageBox::Ok)) b->setText("OK");
  (void)defaultAnswer;  // a person answers
  switch (box.exec()) {
    case QMessageBox::Yes: return TMsgResult::Yes;
    case QMessageBox::No: return TMsgResult::No;
    case QMessageBox::Cancel: return TMsgResult::Cancel;
    default: break;
  }
  // A question closed by the window's close button counts as its last button.
  if (kind == TMsgKind::YesNo) return TMsgResult::No;
  if (kind == TMsgKind::YesNoCancel) return TMsgResult::Cancel;
  return TMsgResult::Ok;
}

int TQtMessages::ShowRequest(const TMsgRequest& request) {
  struct TButtonText {
    TMsgDlgBtn button;
    QMessageBox::StandardButton standard;
    const char* text;  // Windows-1251
  };
  static const std::string kTexts[] = {"Да"_w, "Нет"_w, "OK", "Отмена"_w, "Прервать"_w, "Повтор"_w,
                                       "Пропустить"_w, "Все"_w, "Нет для всех"_w, "Да для всех"_w, "Справка"_w};
  static const TButtonText kButtons[] = {
      {TMsgDlgBtn::Yes, QMessageBox::Yes, kTexts[0].c_str()},
      {TMsgDlgBtn::No, QMessageBox::No, kTexts[1].c_str()},
      {TMsgDlgBtn::Ok, QMessageBox::Ok, kTexts[2].c_str()},
      {TMsgDlgBtn::Cancel, QMessageBox::Cancel, kTexts[3].c_str()},
      {TMsgDlgBtn::Abort, QMessageBox::Abort, kTexts[4].c_str()},
      {TMsgDlgBtn::Retry, QMessageBox::Retry, kTexts[5].c_str()},
      {TMsgDlgBtn::Ignore, QMessageBox::Ignore, kTexts[6].c_str()},
      {TMsgDlgBtn::All, QMessageBox::YesToAll, kTexts[7].c_str()},
      {TMsgDlgBtn::NoToAll, QMessageBox::NoToAll, kTexts[8].c_str()},
      {TMsgDlgBtn::YesToAll, QMessageBox::SaveAll, kTexts[9].c_str()},
      {TMsgDlgBtn::Help, QMessageBox::Help, kTexts[10].c_str()},
  };
  QWidget* owner = owners_ ? static_cast<QWidget*>(const_cast<void*>(owners_->current)) : nullptr;
  QMessageBox box(owner);
  box.setText(QtText(request.text));
  box.setWindowTitle(QtText(request.caption.empty() ? MsgDlgCaption(request.type) : request.caption));
  switch (request.type) {
    case TMsgDlgType::Warning: box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::Error: box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::Information: box.setIcon(QMessageBox::Information); break;
    case TMsgDlgType::Confirmation: box.setIcon(QMessageBox::Question); break;
    case TMsgDlgType::Custom: box.setIcon(QMessageBox::NoIcon); break;
  }
  for (const TButtonText& b : kButtons)
    if (request.buttons & MsgButton(b.button)) box.addButton(b.standard)->setText(QtText(b.text));
  const int closed = box.exec();
  for (const TButtonText& b : kButtons)
    if (closed == b.standard) return MsgButtonResult(b.button);
  return kMrCancel;
}

void UseQtMessages(TRuntime& rt) { rt.messages = std::make_unique<TQtMessages>(&rt.msgOwners); }

TMsgOwnerScope::TMsgOwnerScope(TRuntime& rt, const QWidget* owner) : rt_(rt) { PushMsgOwner(rt, owner); }

TMsgOwnerScope::~TMsgOwnerScope() { PopMsgOwner(rt_); }

void LogFormCreated(TRuntime& rt, std::string_view className, std::string_view windowName) {
  rt.WriteLog(std::string(className) + " " + std::string(windowName));
  LogStartLine(rt);
  rt.WriteLog("Ok");
  LogStopLine(rt);
  rt.WriteLog("");
}

}  // namespace ferian
