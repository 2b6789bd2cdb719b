// The RTF protocol: A4 landscape, a table per section. Every inserted text is
// escaped (\ { } and the bytes above 127); the fixed markup is written as is.
#include "core/files/fileio.h"
#include "core/run/protocol_common.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"

namespace ferian {

namespace {

// Row properties: \trowd resets them, and the rest sets the cell gap and thin borders. Measures
// are in twips, 1440 to the inch.
constexpr const char* kRowLine =
    "\\trowd\\trgaph108\\trleft-108\\trbrdrt\\brdrs\\brdrw10\\trbrdrl\\brdrs\\brdrw10"
    "\\trbrdrb\\brdrs\\brdrw10\\trbrdrr\\brdrs\\brdrw10\\trbrdrh\\brdrs\\brdrw10"
    "\\trbrdrv\\brdrs\\brdrw10";
// Ends in \cellx without its number, so the edge must be appended directly, with no blank between.
constexpr const char* kCellDef =
    "\\clvertalc\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
    "\\clbrdrr\\brdrs\\brdrw10\\cellx";
// \pard drops the in-table property of the paragraph, and the empty paragraph keeps the next table
// from joining this one.
constexpr const char* kSectionEnd = "\\pard{\\par}";

// Writes tables and titles to a file it does not own. Edges are the right borders of the columns
// and must ascend: 3000, 4500, 15735 makes columns 3000, 1500 and 11235 wide. Row escapes its
// cells itself, while TableStart and Title take finished markup.
class TRtfWriter {
 public:
  explicit TRtfWriter(TProtocolFile& f) : f_(f) {}

  void CellDefs(const std::vector<int>& edges) {
    for (int e : edges) f_.WriteLine(kCellDef + IntToStr(e));
  }
  // Starts a table: the row line once, the cell definitions, the header row.
  void TableStart(const std::vector<int>& edges, std::string_view headerRow) {
    // Row does not repeat this line, so a table must begin with TableStart.
    f_.WriteLine(kRowLine);
    CellDefs(edges);
    f_.WriteLine(headerRow);
  }
  // Needs as many cells as edges, since each \cell closes one defined column. Cells are passed
  // raw; text escaped beforehand would be escaped twice.
  void Row(const std::vector<int>& edges, const std::vector<std::string>& cells) {
    CellDefs(edges);
    std::string line = "\\pard\\plain\\ql\\f0\\fs16\\intbl{";
    for (const auto& c : cells) line += RtfEscape(c) + "\\cell ";
    line += "}{\\row }";
    f_.WriteLine(line);
  }
  void Title(std::string_view escapedTitle) {
    // The title follows \qc directly, so it must begin with a character that ends a control word,
    // as the Cyrillic letters of the titles here do. Sizes are in half points: 24 is 12 pt.
    f_.WriteLine("\\f1\\fs24\\b\\qc" + std::string(escapedTitle) + "\\par");
    // Undoes the title's font, bold and centring, which would otherwise carry over to the text
    // after it.
    f_.WriteLine("\\f0\\fs20\\b0\\ql\\par");
  }

 private:
  TProtocolFile& f_;
};

}  // namespace

// Write errors are not checked along the way: the file remembers the first one and Close reports
// it. Sections without entries are left out altogether.
bool SaveRtfProtocol(TRuntime& rt, const TProtocolDoc& root, const std::string& fileName,
                     const TProtocolOptions& options) {
  TProtocolFile f;
  if (!CreateMarkupProtocol(rt, f, fileName)) return false;
  TRtfWriter rtf(f);
  // This opening brace spans the whole document and is closed by the last line written.
  f.WriteLine("{\\rtf1\\ansi\\ansicpg1251\\deff0");
  f.WriteLine("{\\fonttbl{\\f0\\fmodern Courier New Cyr;}{\\f1\\froman\\ Times New Roman Cyr;}}");
  // 16838 by 11906 twips is 297 by 210 mm, and 567 is a margin of 1 cm.
  f.WriteLine("\\paperw16838\\paperh11906\\landscape\\margl567\\margr567");

  // A save cut short that stays: the document may be saved in part.
  const std::vector<std::string> notices = SaveNoticeLines(root);
  if (!notices.empty()) {
    // The tables of this protocol all end at 15735, so they share one right border.
    const std::vector<int> edges = {15735};
    rtf.Title("Прерванное сохранение исправлений"_w);
    rtf.TableStart(edges, "\\pard\\plain\\ql\\f0\\fs16\\b\\intbl{Сообщение\\cell \\b0}{\\row }"_w);
    for (const std::string& notice : notices) rtf.Row(edges, {notice});
    f.WriteLine(kSectionEnd);
  }
  std::vector<const THdrError*> hdr;
  CollectHdrErrors(root, hdr);
  if (!hdr.empty()) {
    const std::vector<int> edges = {3000, 4500, 15735};
    rtf.Title("Проверка структуры"_w);
    rtf.TableStart(edges,
                   "\\pard\\plain\\ql\\f0\\fs16\\b\\intbl{Файл\\cell Поле\\cell Сообщение\\cell \\b0}{\\row }"_w);
    for (const THdrError* e : hdr)
      rtf.Row(edges, {ExtractFileName(e->FileName), e->FieldName, e->Message});
    f.WriteLine(kSectionEnd);
  }
  std::vector<const TXMLError*> xml;
  CollectXmlErrors(root, xml);
  if (!xml.empty()) {
    const std::vector<int> edges = {3000, 15735};
    rtf.Title("Проверка XML файла по XSD схеме"_w);
    rtf.TableStart(edges,
                   "\\pard\\plain\\ql\\f0\\fs16\\b\\intbl{Документ\\cell Сообщение\\cell \\b0}{\\row }"_w);
    for (const TXMLError* e : xml) rtf.Row(edges, {e->DocKind, e->Message});
    f.WriteLine(kSectionEnd);
  }

  // Seven edges for the seven header cells and the seven values of a finding; a new column must be
  // added in all three places.
  const std::vector<int> docEdges = {4500, 5250, 6950, 7800, 9500, 12900, 15735};
  TProtocolWalker walker(rt, root, options.Sort, false);
  walker.ShowProgress();
  walker.Walk(
      [&](const TProtocolDoc& doc, bool, int count) {
        // Title does not escape, so the document's own texts are escaped here.
        rtf.Title("Проверка документа "_w + RtfEscape(doc.ShortName) + " " +
                  RtfEscape(doc.NumberText));
        // Without findings a plain paragraph stands in for the table, so no row is opened.
        if (count == 0) {
          f.WriteLine("\\f1\\fs20В документе ошибок не обнаружено\\f0\\fs20\\par"_w);
          return;
        }
        rtf.TableStart(docEdges,
                       "\\pard\\plain\\ql\\f0\\fs16\\b\\intbl{Сообщение\\cell Товар\\cell Графа\\cell Поле\\cell Уровень\\cell Рекомендуемое значение\\cell Приказ\\cell \\b0}{\\row }"_w);
      },
      [&](const TProtocolDoc&, const TDocError& e) {
        // An unknown level and a missing order both print a blank, which keeps the cell count at
        // seven.
        const std::string level = LevelWord(e.Level);
        // The goods number as stored (0 for the header), as in the HTML form.
        rtf.Row(docEdges, {e.Message, IntToStr(e.GoodsNo), ProtocolBoxText(e),
                           e.FieldPath, level.empty() ? std::string(" ") : level,
                           ProtocolRequiredText(e.RequiredValue),
                           e.Order ? e.Order->Title : std::string(" ")});
      },
      [&](const TProtocolDoc&, int count) {
        // Only a section that opened a table has one to leave; the count is the same as at the
        // start, even after a stop.
        if (count > 0) f.WriteLine(kSectionEnd);
      });

  // The second closing brace ends the document group, so this line must come last, also after a
  // walk cut short.
  f.WriteLine("\\pard{\\par}}");
  // Until this succeeds there is no protocol under its name, so "OK" is logged only afterwards.
  if (!f.Close(options.RunsOwnProtocol)) {
    ReportProtocolError(rt, fileName, f.Error());
    return false;
  }
  rt.WriteLog("OK");
  return true;
}

}  // namespace ferian
