/*
 * Builds the program's splash, about and file viewing windows. The splash and about windows share
 * a picture painted in code and a year taken from a file date, and both adapt to larger fonts, one
 * by shrinking its letter and the other by growing. Links in the about window are labels whose
 * clicks are caught by event filters. The file window is filled separately from its construction:
 * its file name is set first, then ShowFile loads the text and, if asked, runs the dialog. Each
 * constructor ends by logging that its form was created.
 */
#include "ui/main/startforms.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QFont>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTextOption>
#include <algorithm>
#include <functional>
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

// Only the year of the decoded date is used, so the captions follow the file's date and no year
// has to be kept up in the code.
std::string ProgramYear() {
  int y = 0, m = 0, d = 0;
  DecodeDate(GetFileDate(""), y, m, d);
  return IntToStr(y);
}

// The maker's web page and support address, behind the about window's links.
constexpr const char* kMakerWebPage = "https://www.vorn.example/";
constexpr const char* kMakerMailLink = "mailto:support@vorn.example";

// The program's picture: a document with a check mark, drawn at any size.
QPixmap ProgramPicture(int width, int height, bool withBackground) {
  QPixmap picture(width, height);
  // A new QPixmap has undefined contents, so it is filled even when no background is wanted.
  picture.fill(withBackground ? QColor(0x1f, 0x4e, 0x79) : QColor(Qt::transparent));
  QPainter p(&picture);
  p.setRenderHint(QPainter::Antialiasing);
  const int side = std::min(width, height);
  // All measures follow the shorter side, so the sheet keeps its shape in any frame. For 312 by
  // 200 the side is 200: a sheet 120 wide and 156 high at x = (312 - 120) / 2 = 96, y = 20.
  const QRectF sheet((width - side * 0.6) / 2, side * 0.1, side * 0.6, side * 0.78);
  // The lower bounds on the pen widths keep strokes visible in small pictures; this one takes
  // effect below a side of 45.
  p.setPen(QPen(QColor(0x1f, 0x4e, 0x79), std::max(1.0, side / 45.0)));
  p.setBrush(QColor(0xf4, 0xf6, 0xfa));
  p.drawRoundedRect(sheet, side / 30.0, side / 30.0);
  p.setPen(QPen(QColor(0x9a, 0xa8, 0xb8), std::max(1.0, side / 60.0)));
  // Five lines at 1/7 to 5/7 of the sheet's height, which leaves the lowest part blank.
  for (int line = 1; line <= 5; ++line) {
    const double y = sheet.top() + sheet.height() * line / 7.0;
    p.drawLine(QPointF(sheet.left() + sheet.width() * 0.15, y), QPointF(sheet.right() - sheet.width() * 0.15, y));
  }
  p.setPen(QPen(QColor(0x1e, 0x8c, 0x3c), std::max(2.0, side / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  QPolygonF tick;
  // The tick's last point lies 5% of the sheet's width past its right edge: on the splash the edge
  // is at 216 and the tick ends at 222.
  tick << QPointF(sheet.left() + sheet.width() * 0.25, sheet.top() + sheet.height() * 0.62)
       << QPointF(sheet.left() + sheet.width() * 0.45, sheet.top() + sheet.height() * 0.8)
       << QPointF(sheet.right() + sheet.width() * 0.05, sheet.top() + sheet.height() * 0.38);
  p.drawPolyline(tick);
  // Painting has to be finished before the pixmap is returned, since the painter would otherwise
  // still be active on it at that moment.
  p.end();
  return picture;
}

// Gives only the look of a link; the action comes from a TClickFilter installed on the label.
QLabel* LinkLabel(QWidget* parent, const char* name, const std::string& text, const std::string& hint) {
  auto* label = PlainLabel(QtText(text), parent);
  label->setObjectName(name);
  label->setStyleSheet("color: blue;");
  label->setCursor(Qt::PointingHandCursor);
  label->setToolTip(QtText(hint));
  return label;
}

// A label that acts on a click.
class TClickFilter : public QObject {
 public:
  // The parent owns the filter. Passing the watched label as parent makes both go together, so
  // nobody has to delete the filter.
  TClickFilter(QObject* parent, std::function<void()> onClick) : QObject(parent), onClick_(std::move(onClick)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease) {
      // Runs on the release of any mouse button, and the event goes no further to the label.
      onClick_();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> onClick_;
};

}  // namespace

TSplashForm::TSplashForm(TRuntime& rt) {
  setObjectName("SplashForm");
  setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
  setFixedSize(312, 200);
  auto* image1 = PlainLabel(this);
  image1->setObjectName("Image1");
  image1->setGeometry(0, 0, 312, 200);
  image1->setPixmap(ProgramPicture(312, 200, true));
  Label1 = PlainLabel(QtText("Фериан: проверка таможенных документов, "_w + ProgramYear()), this);
  Label1->setObjectName("Label1");
  QFont bold = Label1->font();
  bold.setBold(true);
  // One line ending with the year: a smaller letter where the line would be
  // wider than the splash.
  const int room = width() - 16;
  // The width available is 312 - 16 = 296 pixels, 8 on each side. At most 40 steps are made, so a
  // point size drops by 20 at the most and the loop ends even if the text never fits.
  for (int step = 0; step < 40 && QFontMetrics(bold).horizontalAdvance(Label1->text()) > room; ++step) {
    // A font set in pixels reports a point size of -1 and is reduced by whole pixels instead, not
    // below 6.
    if (bold.pointSizeF() > 0)
      bold.setPointSizeF(bold.pointSizeF() - 0.5);
    else
      bold.setPixelSize(std::max(6, bold.pixelSize() - 1));
  }
  Label1->setFont(bold);
  Label1->setStyleSheet("background: white; color: black;");
  // The label must take its final size before it is moved, because its place is reckoned up from
  // the bottom edge by its height.
  Label1->adjustSize();
  Label1->move(8, height() - Label1->height() - 8);
  // The available geometry leaves out task bars and the like. Without a screen the window stays
  // where the system puts it.
  if (QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  LogFormCreated(rt, "TSplashForm", "SplashForm");
}

TAboutForm::TAboutForm(TRuntime& rt, QWidget* parent) : QDialog(parent) {
  setObjectName("AboutForm");
  setWindowTitle(QtText("О программе..."_w));
  setFixedSize(306, 263);
  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  auto* image1 = PlainLabel(this);
  image1->setObjectName("Image1");
  image1->setFixedSize(90, 90);
  image1->setPixmap(ProgramPicture(90, 90, false));
  top->addWidget(image1, 0, Qt::AlignTop);
  auto* label1 = PlainLabel(QtText("Программа проверки\nтаможенных документов\nФериан, "_w + ProgramYear()), this);
  label1->setObjectName("Label1");
  QFont bold = label1->font();
  bold.setBold(true);
  label1->setFont(bold);
  label1->setAlignment(Qt::AlignRight | Qt::AlignTop);
  top->addWidget(label1, 1);
  layout->addLayout(top);
  Label6 = PlainLabel(
      QtText("Версия "_w + GetFileVersionText(rt, "") + " от "_w + LogDateText(GetFileDate(""), true)), this);
  Label6->setObjectName("Label6");
  Label6->setAlignment(Qt::AlignCenter);
  layout->addWidget(Label6);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setFocusPolicy(Qt::NoFocus);
  // The text cursor shape belongs to the viewport, so setting it on the edit itself would not
  // change what is seen over the text.
  Memo1->viewport()->setCursor(Qt::ArrowCursor);
  Memo1->setFont(bold);
  Memo1->setStyleSheet("background: palette(button);");
  std::string address;
  std::string text;
  // An address.txt in the work directory replaces the built-in text and is converted from the OEM
  // code page. The name is appended directly, so WorkDir has to end with a separator.
  if (ReadWholeFile(rt.WorkDir + "address.txt", address)) {
    text = OemToAnsiText(address);
  } else {
    text = "ООО \"Ворн\""_w + std::string("\n\n") + "Служба поддержки пользователей"_w;
  }
  Memo1->setPlainText(QtText(text));
  // QPlainTextEdit has no alignment setting of its own, so the text is centred through its
  // document.
  Memo1->document()->setDefaultTextOption(QTextOption(Qt::AlignCenter));
  layout->addWidget(Memo1, 1);
  auto* links = new QGridLayout;
  auto* label2 = PlainLabel("WWW", this);
  label2->setObjectName("Label2");
  QLabel* label4 = LinkLabel(this, "Label4", kMakerWebPage, "Посетите нашу страничку"_w);
  // The action keeps a reference to the runtime, which must therefore outlive this window.
  label4->installEventFilter(new TClickFilter(label4, [&rt] { OpenWebAddress(rt, kMakerWebPage); }));
  auto* label3 = PlainLabel("E-Mail", this);
  label3->setObjectName("Label3");
  // Cuts off the seven characters of "mailto:" so that only the address is shown; a link with
  // another scheme would need another count.
  QLabel* label5 = LinkLabel(this, "Label5", std::string(kMakerMailLink).substr(7), "Отправить сообщение"_w);
  // A fixed mail link of our own goes to the desktop's mail program.
  label5->installEventFilter(new TClickFilter(label5, [] { QDesktopServices::openUrl(QUrl(kMakerMailLink)); }));
  links->addWidget(label2, 0, 0);
  links->addWidget(label4, 0, 1);
  links->addWidget(label3, 1, 0);
  links->addWidget(label5, 1, 1);
  layout->addLayout(links);
  CheckBox1 = new QCheckBox(QtText("Показывать окно при запуске"_w), this);
  CheckBox1->setObjectName("CheckBox1");
  // The constructor only reads the setting and connects nothing to the box, so ticking it does not
  // by itself change rt.settings.
  CheckBox1->setChecked(rt.settings.ShowAbout);
  layout->addWidget(CheckBox1);
  auto* button1 = new QPushButton(QtText("Закрыть"_w), this);
  button1->setObjectName("Button1");
  connect(button1, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(button1, 0, Qt::AlignRight);
  button1->setDefault(true);
  button1->setFocus();
  // Its size, or what its rows need where that is more (a larger letter):
  // rows squeezed below their need would be drawn over each other.
  setFixedSize(QSize(306, 263).expandedTo(layout->totalMinimumSize()));
  LogFormCreated(rt, "TAboutForm", "AboutForm");
}

TShowFileForm::TShowFileForm(TRuntime& rt, QWidget* parent) : QDialog(parent), rt_(rt) {
  setObjectName("ShowFileForm");
  resize(731, 414);
  if (QScreen* screen = QApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  auto* layout = new QVBoxLayout(this);
  RichEdit1 = new QPlainTextEdit(this);
  RichEdit1->setObjectName("RichEdit1");
  RichEdit1->setReadOnly(true);
  // Long lines scroll sideways instead of wrapping, and the Monospace hint below asks for a
  // fixed-width substitute where Courier is absent, so text laid out in columns stays aligned.
  RichEdit1->setLineWrapMode(QPlainTextEdit::NoWrap);
  QFont courier("Courier");
  courier.setStyleHint(QFont::Monospace);
  courier.setPixelSize(15);
  RichEdit1->setFont(courier);
  layout->addWidget(RichEdit1, 1);
  auto* button1 = new QPushButton(QtText("Закрыть"_w), this);
  button1->setObjectName("Button1");
  connect(button1, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(button1, 0, Qt::AlignRight);
  // finished comes however the dialog is closed, by button, Escape or window frame. The name is
  // dropped then, so it has to be set again before the next ShowFile.
  connect(this, &QDialog::finished, this, [this](int) { FileName.clear(); });
  LogFormCreated(rt, "TShowFileForm", "ShowFileForm");
}

// FileName must be set before the call. A file that cannot be read brings up an error message,
// after which the window still opens, empty, if modal is true. With modal false the text is only
// loaded and showing the window is left to the caller.
void TShowFileForm::ShowFile(bool modal) {
  // The form can be used again, so the old text goes first; after a failed read it would otherwise
  // appear as the new file's.
  RichEdit1->clear();
  std::string bytes;
  if (!ReadWholeFile(FileName, bytes)) {
    ShowMessageBox(rt_, "Файл "_w + FileName + " не найден!"_w, TMsgKind::Error);
  } else {
    RichEdit1->setPlainText(QtText(bytes));
  }
  // Puts the cursor at the start so that a long file is shown from its top.
  RichEdit1->moveCursor(QTextCursor::Start);
  if (modal) exec();
}

}  // namespace ferian
