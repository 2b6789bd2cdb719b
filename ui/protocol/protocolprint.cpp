#include "ui/protocol/protocolprint.h"

#include <QAbstractTextDocumentLayout>
#include <QPrinter>
#include <QRegularExpression>
#include <QVariant>

#include "core/files/fileio.h"
#include "ui/main/qtui.h"

namespace ferian {

namespace {

// A protocol is printed from its own text only: whatever the markup names
// (an image, a style sheet) stays unloaded.
class TSelfContainedDocument : public QTextDocument {
 protected:
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

}  // namespace

std::unique_ptr<QTextDocument> LoadProtocolDocument(const std::string& htmlFile) {
  auto document = std::make_unique<TSelfContainedDocument>();
  std::string bytes;
  ReadWholeFile(htmlFile, bytes);
  // The protocol writes the blank cell "&nbsp" without its semicolon, as
  // browsers read it; the text document needs the semicolon.
  QString html = QtText(bytes);
  html.replace(QRegularExpression("&nbsp(?!;)"), "&nbsp;");
  document->setHtml(html);
  return document;
}

int PrintProtocolPages(QTextDocument& document, QPrinter& printer) {
  // The pages are the printer's paint rectangle in its own pixels: the
  // layout is made for the device it is printed on, page for page.
  document.documentLayout()->setPaintDevice(&printer);
  const QSizeF page(printer.width(), printer.height());
  document.setPageSize(page);
  // The protocol's tables are made for a screen 980 pixels wide: on a page
  // narrower than they are, the pages are laid out as wide as the tables, in
  // the page's proportions, and printed smaller.
  const qreal wide = document.idealWidth();
  if (wide > page.width()) document.setPageSize(QSizeF(wide, wide * page.height() / page.width()));
  document.print(&printer);
  return document.pageCount();
}

}  // namespace ferian
