// What the answer selection window shows, without the window: the answers
// listed and the line selected first, closing at once, the labels of the
// selected answer, line breaking and row heights, the detail page.
#include <gtest/gtest.h>

#include "checklib/tariff/refselect.h"
#include "core/startup/legalacts.h"
#include "tests/checklib/tariff_fixture.h"

using namespace ferian;
using ferian::testing::TariffFixture;

namespace {

// Builds an answer as a table row would give it. A maxCode of "-" marks the no-answer row, which
// decides the line selected first; "*" is used for the others.
TAnswer Answer(const char* text, const char* maxCode, bool enabled, const char* order = "",
               const char* commentKey = "") {
  TAnswer answer;
  answer.Text = text;
  answer.MaxCode = maxCode;
  answer.Enabled = enabled ? 1 : 0;
  answer.Order = order;
  answer.CommentKey = commentKey;
  return answer;
}

// Ten pixels a character.
int TenPixels(std::string_view text) { return static_cast<int>(text.size()) * 10; }

TEST(RefSelect, ShownAnswersAndTheLineSelectedFirst) {
  const std::vector<TAnswer> answers = {Answer("Off", "*", false), Answer("Yes", "*", true),
                                        Answer("No", "-", true)};
  // Disabled answers are dropped and the order is kept, so of the three given "Yes" and "No"
  // remain.
  const auto shown = ShownAnswers(answers);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0]->Text, "Yes");
  // Lines count from 1. The no-answer row is preferred wherever it stands, here second; without
  // one, as in noNo below, the first line is taken.
  EXPECT_EQ(InitialAnswerLine(shown), 2);
  EXPECT_FALSE(SelectionClosesAtOnce(shown));
  const std::vector<TAnswer> oneEnabled = {Answer("Yes", "*", true), Answer("No", "-", false)};
  // Closing at once depends on the answers left after filtering: "No" is disabled, one answer
  // remains, and there is nothing to choose.
  EXPECT_TRUE(SelectionClosesAtOnce(ShownAnswers(oneEnabled)));
  const std::vector<TAnswer> noNo = {Answer("A", "*", true), Answer("B", "*", true)};
  EXPECT_EQ(InitialAnswerLine(ShownAnswers(noNo)), 1);
}

TEST(RefSelect, LabelsOfTheSelectedAnswer) {
  TTarifOrdList orders;
  orders.AddOrder("1001", "Act by mark", "M1");
  orders.AddOrder("CODE2", "Act by code", "OTHER");
  orders.AddOrderComment("Comment of P", "P");
  orders.AddOrderComment("Comment of +", "+");
  // The order text is matched against an act's mark as well as its code. "M1" is the mark of act
  // 1001, so this answer gets the title and can also open the act.
  const TAnswerLabels byMark = SelectedAnswerLabels(&orders, Answer("a", "*", true, "M1", "P"));
  EXPECT_EQ(byMark.OrderTitle, "Act by mark");
  EXPECT_EQ(byMark.Comment, "Comment of P");
  // By code only: the title is shown, but a click opens no act.
  const TAnswer byCode = Answer("a", "*", true, "CODE2", "M1+");
  EXPECT_EQ(SelectedAnswerLabels(&orders, byCode).OrderTitle, "Act by code");
  EXPECT_EQ(SelectedAnswerLabels(&orders, byCode).Comment, "Comment of +");  // the key's last character
  EXPECT_EQ(ActToOpen(&orders, byCode), nullptr);
  ASSERT_NE(ActToOpen(&orders, Answer("a", "*", true, "M1")), nullptr);
  EXPECT_EQ(ActToOpen(&orders, Answer("a", "*", true, "M1"))->Code, "1001");
  // Neither an unknown order nor an empty comment key is an error: both labels just stay empty.
  const TAnswerLabels none = SelectedAnswerLabels(&orders, Answer("a", "*", true, "X", ""));
  EXPECT_EQ(none.OrderTitle, "");
  EXPECT_EQ(none.Comment, "");
}

TEST(RefSelect, LineBreakingAndRowHeights) {
  struct TCase {
    const char* text;
    int width;
    std::vector<std::string> lines;
    int height;
  };
  // With ten pixels a character, a width of 100 holds ten characters: "first second" needs 120 and
  // is broken. The space at a break disappears, but a comma or slash stays at the end of its line.
  // Height is 16 per line, so three lines make 48, and the cap of six makes 96 while g, h and i
  // are cut off.
  const TCase cases[] = {
      {"short", 100, {"short"}, 16},
      {"first second third", 100, {"first", "second", "third"}, 48},
      {"one,two/three", 60, {"one,", "two/", "three"}, 48},
      {"abcdefghijkl", 50, {"abcde", "fghij", "kl"}, 48},  // no break character: cut at the width
      {"a b c d e f g h i", 10, {"a", "b", "c", "d", "e", "f"}, 96},  // at most six lines
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(BreakAnswerLines(c.text, c.width, TenPixels), c.lines) << c.text;
    EXPECT_EQ(AnswerRowHeight(c.text, c.width, TenPixels), c.height) << c.text;
  }
}

TEST(RefSelect, LinksOfTheDetailPage) {
  struct TCase {
    const char* link;
    TDetailLink route;
    const char* target;
  };
  // An act link loses its prefix and keeps only the mark or code as target; a link routed to the
  // web keeps its full text.
  const TCase cases[] = {
      {"Order:1001", TDetailLink::Act, "1001"},
      {"Ord:R30", TDetailLink::Act, "R30"},
      {"ord:R30", TDetailLink::Web, "ord:R30"},  // the prefixes are written as they stand
      {"https://example.org/act", TDetailLink::Web, "https://example.org/act"},
      {"file:///etc/passwd", TDetailLink::Web, "file:///etc/passwd"},  // refused by the desktop routine
  };
  for (const TCase& c : cases) {
    std::string target;
    EXPECT_EQ(RouteDetailLink(c.link, target), c.route) << c.link;
    EXPECT_EQ(target, c.target) << c.link;
  }
  std::string target;
  RouteDetailLink("Order:" + std::string(300, 'A'), target);
  // The target is cut to 255 characters, counted after the prefix is removed.
  EXPECT_EQ(target.size(), 255u);
}

TEST_F(TariffFixture, DetailPageFromTheMemTexts) {
  // The texts stand beside the table under its name with .mem. A section head pairs an order mark
  // with one word of Ref, so "TR" and "1,2" look for [TR;1] and [TR;2], and only the second
  // exists.
  dir.Write("ref/SOOTV_M.mem", "[TR;2]<p>Second text</p>\r\n[OTHER;1]x\r\n");
  TRefRowQuestion question;
  question.RefName = "SOOTV_M.DBF";
  question.OrderMark = "TR";
  question.Ref = "1,2";
  question.Caption = "Conformity";
  question.GoodsLine = "Goods 1 <code>";
  question.GoodsDescription = "Laptops & tablets";
  const std::string page = BuildDetailPage(rt, question);
  EXPECT_NE(page.find("<p>Second text</p></BODY></HTML>"), std::string::npos) << page;
  EXPECT_NE(page.find("charset=windows-1251"), std::string::npos);
  EXPECT_NE(page.find("<TITLE>Conformity</TITLE>"), std::string::npos);
  // Goods line and description are plain text and get escaped, whereas the .mem text above goes
  // into the page as HTML.
  EXPECT_NE(page.find("<B>Goods 1 &lt;code&gt;</B><BR><BR><B>Laptops &amp; tablets</B>"), std::string::npos);
  EXPECT_NE(page.find("table.test {background: #A0A8B8; width: 99%}"), std::string::npos);
  // The section of another mark must stay out of the page, though it is in the same file.
  EXPECT_EQ(page.find("x</BODY>"), std::string::npos);
  // No texts of the row's words, no Ref, no file: no page (the button stays hidden).
  question.Ref = "3";
  EXPECT_EQ(BuildDetailPage(rt, question), "");
  question.Ref = "";
  EXPECT_EQ(BuildDetailPage(rt, question), "");
  // Ref gets back a word that has a text, so the missing file is the only reason left for the
  // empty page.
  question.Ref = "2";
  question.RefName = "NONE.DBF";
  EXPECT_EQ(BuildDetailPage(rt, question), "");
}

}  // namespace
