#include "ui/protocol/protocolprint.h"

#include <QAbstractTextDocumentLayout>
#include <QPrinter>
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
  document->setHtml(QtText(bytes));
  return document;
}

int PrintProtocolPages(QTextDocument& document, QPrinter& printer) {
  // The pages are the printer's paint rectangle in its own pixels: the
  // layout is made for the device it is printed on, page for page.
  document.documentLayout()->setPaintDevice(&printer);
  document.setPageSize(QSizeF(printer.width(), printer.height()));
  document.print(&printer);
  return document.pageCount();
}

}  // namespace ferian
