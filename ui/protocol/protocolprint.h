// The printed protocol: the HTML protocol file as a text document that loads
// nothing from outside, laid out on the printer's pages by one routine, so
// that the preview, the printer and a PDF file get the same pages.
#pragma once

#include <QTextDocument>
#include <memory>
#include <string>

class QPrinter;

namespace ferian {

// The HTML protocol file (Windows-1251) as a document; images, style sheets
// and other resources it names are not loaded.
std::unique_ptr<QTextDocument> LoadProtocolDocument(const std::string& htmlFile);

// Lays the document out on the printer's pages and prints them; the number of pages.
int PrintProtocolPages(QTextDocument& document, QPrinter& printer);

}  // namespace ferian
