/*
 * Turns a tariff question and its answers into what a selection window draws, with no state kept
 * between calls. A caller first filters the answers, then picks the starting line or closes at
 * once from that filtered list, so line numbers count shown answers only. Text width comes in
 * through a callback, which keeps the line breaking free of any drawing code. Labels and acts are
 * looked up in the order list passed in, and the detail page is put together from .mem entries,
 * its links being sorted by their prefix.
 */
#include "checklib/tariff/refselect.h"

#include "checklib/tariff/tariff.h"
#include "core/files/fileio.h"
#include "core/refs/refs.h"
#include "core/startup/legalacts.h"
#include "core/startup/runtime.h"
#include "core/text/text.h"
#include "core/text/w1251.h"

namespace ferian {

namespace {

constexpr int kLineHeight = 16;
constexpr std::size_t kMaxLines = 5;

bool IsBreakChar(char c) {
  return c == ' ' || c == '-' || c == ',' || c == '.' || c == '/' || c == '\\' || c == '?';
}

// One step of the line breaking: the longest prefix that fits, cut back after
// its last break character; the line trimmed, the rest trimmed.
void BreakStep(std::string& rest, int width, const TTextWidth& measure, std::vector<std::string>& lines) {
  // Binary search for the longest fitting prefix; it relies on the measured width not shrinking as
  // the prefix grows.
  std::size_t fits = 1;  // at least one character, so that every step moves on
  std::size_t lo = 1;
  std::size_t hi = rest.size();
  while (lo <= hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (measure(std::string_view(rest).substr(0, mid)) <= width) {
      fits = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  std::size_t cut = fits;
  // The break character stays on the line: "abc def-gh" with nine characters fitting is cut at 8,
  // giving "abc def-" and "gh". Without a break character the word itself is split at the last
  // fitting character.
  for (std::size_t at = fits; at > 0; --at) {
    if (IsBreakChar(rest[at - 1])) {
      cut = at;
      break;
    }
  }
  lines.push_back(Trim(std::string_view(rest).substr(0, cut)));
  rest = Trim(std::string_view(rest).substr(cut));
}

// Text of the page escaped for HTML.
std::string HtmlText(std::string_view text) {
  // One pass over the source, so the ampersand of an inserted entity is not escaped again.
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

const char* const kStyleSheet =
    "<STYLE type=\"text/css\">\r\n"
    "body {background: white}\r\n"
    "table.test {background: #A0A8B8; width: 99%}\r\n"
    "tr.H1 {font-weight: bold; text-decoration: none; text-align: center; background: #C8C8E0}\r\n"
    "tr.H2 {font-weight: bold; text-decoration: none; text-align: center; background: #D0CCFF}\r\n"
    "tr.H3 {font-weight: bold; text-decoration: none; text-align: center; background: #E8E6FF}\r\n"
    "tr.H4 {font-weight: bold; text-decoration: none; text-align: center; background: #EFEFFF}\r\n"
    "td.S1 {font-weight: bold; text-decoration: none; text-align: center; vertical-align: top; "
    "background: ghostwhite}\r\n"
    "tr.B, td.B {background: #FFFFFF}\r\n"
    "tr.HL {background: #CEFFCE}\r\n"
    ".headfh {font-family: \"Times New Roman\", serif; font-weight: bold; text-align: center; "
    "font-size: 14pt}\r\n"
    ".headfhhint {font-family: serif; font-weight: normal; font-size: 11pt}\r\n"
    ".PunktTitle {font-family: Arial, sans-serif; font-weight: bold; font-size: 12pt; "
    "text-align: rigth}\r\n"
    ".infotext {font-family: serif; font-weight: normal; font-size: 12pt; text-align: rigth}\r\n"
    ".note {font-size: 80%; color: gray}\r\n"
    "a {text-decoration: none; color: blue}\r\n"
    "a.TNVED {text-decoration: none; color: green}\r\n"
    "a.OKP {text-decoration: none; color: #CC6600}\r\n"
    ".alert {border: 1px solid; background: #FFFFE0}\r\n"
    "</STYLE>\r\n";

}  // namespace

// The pointers refer into the given vector, which must outlive the result and not be resized
// meanwhile.
std::vector<const TAnswer*> ShownAnswers(const std::vector<TAnswer>& answers) {
  std::vector<const TAnswer*> shown;
  for (const TAnswer& answer : answers)
    if (answer.Enabled) shown.push_back(&answer);
  return shown;
}

// An empty list also gives 1, so the result is not proof that such a line exists.
int InitialAnswerLine(const std::vector<const TAnswer*>& shown) {
  for (std::size_t i = 0; i < shown.size(); ++i)
    if (shown[i]->MaxCode == "-") return static_cast<int>(i) + 1;
  return 1;
}

bool SelectionClosesAtOnce(const std::vector<const TAnswer*>& shown) { return shown.size() < 2; }

// A text that fits, or an empty one, comes back as a single line, untrimmed.
std::vector<std::string> BreakAnswerLines(std::string_view text, int width, const TTextWidth& measure) {
  std::vector<std::string> lines;
  std::string rest(text);
  while (!rest.empty() && measure(rest) > width && lines.size() <= kMaxLines)
    BreakStep(rest, width, measure, lines);
  if (lines.size() < kMaxLines) lines.push_back(rest);
  return lines;
}

int AnswerRowHeight(std::string_view text, int width, const TTextWidth& measure) {
  std::vector<std::string> lines;
  std::string rest(text);
  while (!rest.empty() && measure(rest) > width && lines.size() < kMaxLines)
    BreakStep(rest, width, measure, lines);
  // The added line stands for the rest left after the loop: a text that fits gives 16, and five
  // broken-off lines give 16 * 6 = 96.
  return kLineHeight * static_cast<int>(lines.size() + 1);
}

TAnswerLabels SelectedAnswerLabels(const TTarifOrdList* orders, const TAnswer& answer) {
  TAnswerLabels labels;
  if (!orders) return labels;
  int act = orders->IndexOfOrderByName(answer.Order);
  if (act < 0) act = orders->IndexOfOrder(answer.Order);
  if (act >= 0) labels.OrderTitle = orders->GetOrder(act)->Title;
  int comment = orders->IndexOfOrderComment(answer.CommentKey);
  // A key such as "12A" not found whole is tried again as "A". The empty test matters: size() - 1
  // would wrap around and substr would throw.
  if (comment < 0 && !answer.CommentKey.empty())
    comment = orders->IndexOfOrderComment(answer.CommentKey.substr(answer.CommentKey.size() - 1));
  if (comment >= 0) labels.Comment = orders->GetOrderComment(comment)->Text;
  return labels;
}

// Unlike the title label, there is no fallback to the code, so an act found only by its code shows
// a title but gives null here.
const TOrder* ActToOpen(const TTarifOrdList* orders, const TAnswer& answer) {
  if (!orders) return nullptr;
  const int act = orders->IndexOfOrderByName(answer.Order);
  return act < 0 ? nullptr : orders->GetOrder(act);
}

std::string BuildDetailPage(TRuntime& rt, const TRefRowQuestion& question) {
  // With mark "A1" and Ref "x, y" the keys are "A1;x" and "A1;y"; without a mark they are the bare
  // words.
  std::string mark = question.OrderMark;
  if (!mark.empty()) mark += ";";
  if (question.Ref.empty()) return {};
  std::string memPath = ChangeFileExt(question.RefName, ".mem");
  if (!FindReferenceFile(rt, memPath)) return {};
  std::string texts;
  for (const std::string& word : SplitText(question.Ref, ",")) {
    if (Trim(word).empty()) continue;
    // A word without an entry adds nothing, so the page is dropped only when no word yields text.
    texts += ReadMemText(memPath, mark + Trim(word));
  }
  if (texts.empty()) return {};
  // The .mem texts go in as stored, so their markup takes effect, while caption and goods texts
  // are escaped.
  return "<HTML><HEAD><META http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\r\n" +
         std::string(kStyleSheet) + "<TITLE>" + HtmlText(question.Caption) + "</TITLE></HEAD>\r\n" +
         "<BODY><TABLE class=test cellspacing=1 cellpadding=5>" + "<TR class=B><TD BGColor=#FFFFE0><B>" +
         HtmlText(question.GoodsLine) + "</B><BR>" + "<BR><B>" + HtmlText(question.GoodsDescription) +
         "</B></TD></TR></TABLE><BR>" + texts + "</BODY></HTML>";
}

TDetailLink RouteDetailLink(std::string_view link, std::string& target) {
  if (StartsStr("Order:", link) || StartsStr("Ord:", link)) {
    // Both prefixes contain a colon, so find succeeds; "Order:12" gives the target "12".
    target = std::string(link.substr(link.find(':') + 1, 255));
    return TDetailLink::Act;
  }
  target = std::string(link);
  return TDetailLink::Web;
}

}  // namespace ferian
