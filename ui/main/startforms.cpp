#include "ui/main/startforms.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "core/files/fileio.h"
#include "core/startup/legalacts.h"
#include "core/startup/msgbox.h"
#include "core/startup/runtime.h"
#include "core/startup/settings.h"
#include "core/text/text.h"
#include "ui/main/qtui.h"

namespace ferian {

namespace {

std::string ProgramYear() {
  int y = 0, m = 0, d = 0;
  DecodeDate(GetFileDate(""), y, m, d);
  return IntToStr(y);
}

}  // namespace

TSplashForm::TSplashForm(TRuntime& rt) {
  setObjectName("SplashForm");
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  setFixedSize(312, 200);
  setStyleSheet("background: #1f4e79;");
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(QtText("Фериан"_w), this);
  QFont big = title->font();
  big.setPointSize(24);
  big.setBold(true);
  title->setFont(big);
  title->setStyleSheet("color: white;");
  title->setAlignment(Qt::AlignCenter);
  layout->addWidget(title, 1);
  Label1 = new QLabel(QtText("Проверка таможенных документов, "_w + ProgramYear()), this);
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  Label1->setStyleSheet("background: white; color: black;");
  layout->addWidget(Label1, 0, Qt::AlignLeft | Qt::AlignBottom);
  LogFormCreated(rt, "TSplashForm", "SplashForm");
}

TAboutForm::TAboutForm(TRuntime& rt, QWidget* parent) : QDialog(parent) {
  setObjectName("AboutForm");
  setWindowTitle(QtText("О программе..."_w));
  resize(306, 263);
  auto* layout = new QVBoxLayout(this);
  auto* label1 = new QLabel(QtText("Программа проверки\nтаможенных документов\nФериан, "_w + ProgramYear()), this);
  QFont bold = label1->font();
  bold.setBold(true);
  label1->setFont(bold);
  label1->setAlignment(Qt::AlignRight);
  layout->addWidget(label1);
  Label6 = new QLabel(
      QtText("Версия "_w + GetFileVersionText(rt, "") + " от "_w + LogDateText(GetFileDate(""), true)), this);
  Label6->setAlignment(Qt::AlignCenter);
  layout->addWidget(Label6);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setFocusPolicy(Qt::NoFocus);
  std::string address;
  std::string text;
  if (ReadWholeFile(rt.WorkDir + "address.txt", address)) {
    text = OemToAnsiText(address);
  } else {
    text = "ООО \"Ворн\""_w + std::string("\n\n") + "Служба поддержки пользователей"_w;
  }
  Memo1->setPlainText(QtText(text));
  layout->addWidget(Memo1, 1);
  CheckBox1 = new QCheckBox(QtText("Показывать окно при запуске"_w), this);
  CheckBox1->setChecked(rt.settings.ShowAbout);
  layout->addWidget(CheckBox1);
  auto* button1 = new QPushButton(QtText("Закрыть"_w), this);
  connect(button1, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(button1, 0, Qt::AlignRight);
  button1->setFocus();
  LogFormCreated(rt, "TAboutForm", "AboutForm");
}

TShowFileForm::TShowFileForm(TRuntime& rt, QWidget* parent) : QDialog(parent), rt_(rt) {
  setObjectName("ShowFileForm");
  resize(731, 414);
  auto* layout = new QVBoxLayout(this);
  RichEdit1 = new QPlainTextEdit(this);
  RichEdit1->setReadOnly(true);
  RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont courier("Courier");
  courier.setStyleHint(QFont::Monospace);
  courier.setPixelSize(15);
  RichEdit1->setFont(courier);
  layout->addWidget(RichEdit1, 1);
  auto* button1 = new QPushButton(QtText("Закрыть"_w), this);
  connect(button1, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(button1, 0, Qt::AlignRight);
  connect(this, &QDialog::finished, this, [this](int) { FileName.clear(); });
  LogFormCreated(rt, "TShowFileForm", "ShowFileForm");
}

void TShowFileForm::ShowFile(bool modal) {
  RichEdit1->clear();
  std::string bytes;
  if (!ReadWholeFile(FileName, bytes)) {
    ShowMessageBox(rt_, "Файл "_w + FileName + " не найден!"_w, TMsgKind::Error);
  } else {
    RichEdit1->setPlainText(QtText(bytes));
  }
  RichEdit1->moveCursor(QTextCursor::Start);
  if (modal) exec();
}

}  // namespace ferian
