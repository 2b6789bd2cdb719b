// The HTML protocol: a title table and a grid per section. Every inserted
// text is escaped; the fixed markup is written as the declaration program's
// users know it.
#include "core/files/fileio.h"
#include "core/run/protocol_common.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

namespace ferian {

namespace {

constexpr const char* kNbsp = "&nbsp";

struct THtmlColumn {
  const char* width;
  const char* header;  // Windows-1251
};

class THtmlWriter {
 public:
  explicit THtmlWriter(TProtocolFile& f) : f_(f) {}

  void TitleTable(std::string_view titlePart) {
    f_.WriteLine("<TABLE WIDTH=980><TD" + std::string(titlePart) + "</TD></TABLE>");
  }
  void GridStart() { f_.WriteLine("<TABLE BORDER CELLSPACING=1 CELLPADDING=1 WIDTH=980>"); }
  void GridEnd() { f_.WriteLine("</TABLE>"); }
  void Cell(std::string_view width, std::string_view content) {
    f_.WriteLine("<TD Width=" + std::string(width) + "><span style='font-size:10pt'>" +
                 std::string(content) + "</TD>");
  }
  // A row of texts, escaped; an empty text stays empty.
  void Row(const std::vector<THtmlColumn>& cols, const std::vector<std::string>& cells) {
    f_.WriteLine("<TR>");
    for (std::size_t i = 0; i < cols.size(); ++i) Cell(cols[i].width, HtmlEscape(cells[i]));
    f_.WriteLine("</TR>");
  }
  // A row of cells already made (RowCell, NbspCell).
  void MadeRow(const std::vector<THtmlColumn>& cols, const std::vector<std::string>& cells) {
    f_.WriteLine("<TR>");
    for (std::size_t i = 0; i < cols.size(); ++i) Cell(cols[i].width, cells[i]);
    f_.WriteLine("</TR>");
  }
  void HeaderRow(const std::vector<THtmlColumn>& cols) {
    f_.WriteLine("<TR>");
    for (const auto& c : cols) Cell(c.width, std::string("<b>") + c.header + "</b>");
    f_.WriteLine("</TR>");
  }

 private:
  TProtocolFile& f_;
};

// A finding's cell: the text escaped.
std::string RowCell(std::string_view text) { return HtmlEscape(text); }
// A finding's cell that is "&nbsp" when its text is empty.
std::string NbspCell(std::string_view text) { return text.empty() ? std::string(kNbsp) : HtmlEscape(text); }

std::string CenteredTitle(std::string_view lead, std::string_view boldText) {
  return std::string(lead) + "<P ALIGN=\"CENTER\"><b>" + std::string(boldText) + "</b></P><P></P>";
}

}  // namespace

bool SaveHtmlProtocol(TRuntime& rt, const TProtocolDoc& root, const std::string& fileName,
                      const TProtocolOptions& options) {
  TProtocolFile f;
  if (!CreateMarkupProtocol(rt, f, fileName)) return false;
  THtmlWriter html(f);
  f.WriteLine("<HTML><BODY>");
  f.WriteLine("<HEAD>");
  f.WriteLine("<META CONTENT=\"text/html; charset=windows-1251\">");
  f.WriteLine("</HEAD>");

  // A save cut short that stays: the document may be saved in part.
  const std::vector<std::string> notices = SaveNoticeLines(root);
  if (!notices.empty()) {
    const char* const message = "Сообщение"_w;
    const std::vector<THtmlColumn> cols = {{"980", message}};
    html.TitleTable(CenteredTitle(">", "Прерванное сохранение исправлений"_w));
    html.GridStart();
    html.HeaderRow(cols);
    for (const std::string& notice : notices) html.Row(cols, {notice});
    html.GridEnd();
  }
  std::vector<const THdrError*> hdr;
  CollectHdrErrors(root, hdr);
  if (!hdr.empty()) {
    const char* const file = "Файл"_w;
    const char* const field = "Поле"_w;
    const char* const message = "Сообщение"_w;
    const std::vector<THtmlColumn> cols = {{"90", file}, {"90", field}, {"800", message}};
    html.TitleTable(CenteredTitle(">", "Проверка структуры"_w));
    html.GridStart();
    html.HeaderRow(cols);
    for (const THdrError* e : hdr)
      html.Row(cols, {ExtractFileName(e->FileName), e->FieldName, e->Message});
    html.GridEnd();
  }
  std::vector<const TXMLError*> xml;
  CollectXmlErrors(root, xml);
  if (!xml.empty()) {
    const char* const document = "Документ"_w;
    const char* const message = "Сообщение"_w;
    const std::vector<THtmlColumn> cols = {{"490", document}, {"490", message}};
    html.TitleTable(CenteredTitle(">", "Проверка XML файла по XSD схеме"_w));
    html.GridStart();
    html.HeaderRow(cols);
    for (const TXMLError* e : xml) html.Row(cols, {e->DocKind, e->Message});
    html.GridEnd();
  }

  // The headers are named first: clang 14 crashes on _w literals inside a
  // braced table of structures.
  const char* const headers[] = {"Сообщение"_w, "Товар"_w,   "Графа"_w, "Поле"_w,
                                 "Уровень"_w,   "Необходимое значение"_w, "Приказ"_w};
  const std::vector<THtmlColumn> docCols = {{"400", headers[0]}, {"40", headers[1]},
                                            {"120", headers[2]}, {"40", headers[3]},
                                            {"80", headers[4]},  {"150", headers[5]},
                                            {"150", headers[6]}};
  TProtocolWalker walker(rt, root, options.Sort, false);
  walker.ShowProgress();
  walker.Walk(
      [&](const TProtocolDoc& doc, bool, int count) {
        html.TitleTable(CenteredTitle("><P>&nbsp</P>", "Проверка документа "_w +
                                                           HtmlEscape(doc.ShortName) + " " +
                                                           HtmlEscape(doc.NumberText)));
        html.GridStart();
        if (count == 0) {
          f.WriteLine("<TR>");
          html.Cell("980", "В документе ошибок не обнаружено"_w);
          f.WriteLine("</TR>");
        } else {
          html.HeaderRow(docCols);
        }
      },
      [&](const TProtocolDoc&, const TDocError& e) {
        // The goods number as stored: a finding of the header is goods 0, as
        // the text and machine-readable forms say, not goods item 1.
        // "&nbsp" stands for an empty message, box, field path or required
        // value, a level outside 1 to 5 and a missing link; a link without a
        // title is an empty cell.
        const bool knownLevel = e.Level >= 1 && e.Level <= 5;
        html.MadeRow(docCols, {NbspCell(e.Message), RowCell(IntToStr(e.GoodsNo)), NbspCell(ProtocolBoxText(e)),
                               NbspCell(e.FieldPath), knownLevel ? RowCell(LevelWord(e.Level)) : std::string(kNbsp),
                               NbspCell(ProtocolRequiredText(e.RequiredValue)),
                               e.Order ? RowCell(e.Order->Title) : std::string(kNbsp)});
      },
      [&](const TProtocolDoc&, int) { html.GridEnd(); });

  f.WriteLine("</BODY></HTML>");
  if (!f.Close(options.RunsOwnProtocol)) {
    ReportProtocolError(rt, fileName, f.Error());
    return false;
  }
  rt.WriteLog("OK");
  return true;
}

}  // namespace ferian
